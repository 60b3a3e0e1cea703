/*
 * Turns a case document into the body of an insertion request, line by line. InsertionHead builds
 * the request's opening: declaration, root, identification and the start of the case element.
 * RichiestaInserimento replaces the document's own declaration and root with that head. Each
 * remaining line passes through completaData and then normalizzaRiga, which strips comments,
 * lowers element initials and adds the "pr:" prefix. A fixed trailer closes the request.
 */
#include "sta/sta_rewrite.h"

#include <vector>

#include "common/text.h"
#include "sta/clsSTA.h"
#include "sta/sta_protocol.h"

namespace fendrix::sta {
namespace {

// Splits on LF only, dropping a CR before it. A final LF adds no empty line, while empty lines in
// between stay as empty strings.
std::vector<std::string> SplitLines(std::string_view document) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < document.size()) {
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) end = document.size();
    std::string_view line = document.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Comments "<!-- ... -->" removed. The end of a comment is looked for after its start; a comment not
// closed on the line takes the rest of the line with it.
std::string RemoveComments(std::string line) {
  std::size_t open;
  // "<!" starts a comment whatever follows it, and the end is searched from two characters after
  // the start.
  while ((open = line.find("<!")) != std::string::npos) {
    std::size_t close = line.find("-->", open + 2);
    if (close == std::string::npos) return line.substr(0, open);
    line = line.substr(0, open) + line.substr(close + 3);
  }
  return line;
}

// The first character of every element name (start or end tag) in lower case.
std::string LowerElementInitials(std::string_view line) {
  std::u32string cps = text::ToCodePoints(line);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] != '<') continue;
    // For "</x" the character after '/' is lowered, and "<?xml" keeps its "?". The lowered result
    // is used only when it is a single character.
    std::size_t name = i + 1 < cps.size() && cps[i + 1] == '/' ? i + 2 : i + 1;
    if (name < cps.size()) {
      std::u32string lowered = text::ToCodePoints(text::Lower(text::FromCodePoints(cps.substr(name, 1))));
      if (lowered.size() == 1) cps[name] = lowered[0];
    }
  }
  return text::FromCodePoints(cps);
}

}  // namespace

std::string completaData(std::string_view line) {
  // "<DataNascita>1980-05-12</DataNascita>" becomes
  // "<DataNascita>1980-05-12T00:00:00.000</DataNascita>". A line already holding the suffix, with
  // no '>' after the name, or with an empty value stays as it is. A value with no '<' after it is
  // error 5.
  std::size_t data = text::FindNoCase(line, "<Data");
  if (data == std::string_view::npos || line.find("T00:00:00.000") != std::string_view::npos) {
    return std::string(line);
  }
  std::size_t gt = line.find('>', data);
  if (gt == std::string_view::npos) return std::string(line);
  std::size_t lt = line.find('<', gt + 1);
  if (lt == std::string_view::npos) throw StaError(5, "Chiamata di routine o argomento non valido");
  std::string_view value = line.substr(gt + 1, lt - gt - 1);
  if (value.empty()) return std::string(line);
  // Replaces every occurrence of the value text in the line, not only the one inside the element.
  return text::ReplaceAll(line, value, std::string(value) + "T00:00:00.000");
}

std::string normalizzaRiga(std::string_view line) {
  std::string out = LowerElementInitials(RemoveComments(std::string(line)));
  // Order matters: the first rule prefixes every tag, turning "</targa>" into "<pr:/targa>", which
  // the second puts right. So "<Targa>AB1</Targa>" ends as "<pr:targa>AB1</pr:targa>". Later rules
  // rename single prefixed elements and replace the ListaNote tags with nothing.
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"<", "<pr:"},
      {"<pr:/", "</pr:"},
      {"pr:IdentificativoPratica", "stalib:identificativoPratica"},
      {"pr:idPratica", "idPratica"},
      {"pr:rpPresentazioneAutocertificazione", "pr:RPPresentazioneAutocertificazione"},
      {"pr:protocolloDttPresentazioneAutocertificazione", "pr:protocolloDTTPresentazioneAutocertificazione"},
      {"<pr:ListaNote>", ""},
      {"</pr:ListaNote>", ""},
      {"<pr:ListaNote/>", ""},
      {"<pr:Nota>", "<pr:noteAsteriscate>"},
      {"</pr:Nota>", "</pr:noteAsteriscate>"},
  };
  for (auto [what, with] : kNames) out = text::ReplaceAll(out, what, with, true);
  return out;
}

std::string InsertionHead(std::string_view namespaceBase, std::string_view user, std::string_view password) {
  std::string head = std::string(kDeclaration) + "\r\n";
  head += RootStartTag("richiestaInserimentoPratica", namespaceBase) + "\r\n";
  auto blocks = IdentificationBlocks(user, password);
  for (auto& line : blocks) head += line.text + "\r\n";
  head += "<pr:praticaConLavorazione>\r\n<pr:pratica>\r\n";
  // The first four identification lines are the user block, repeated inside the case element.
  for (std::size_t i = 0; i < 4; ++i) head += blocks[i].text + "\r\n";  // the user block again
  return head;
}

std::string RichiestaInserimento(std::string_view document, std::string_view head) {
  std::vector<std::string> lines = SplitLines(document);
  std::string request;
  for (std::size_t i = 0; i < lines.size();) {
    std::string line = lines[i++];
    // Skipping also covers the line that names the schema, and the head then replaces everything
    // built so far; a document without such a line gets no head at all. The end tag "</Pratica>"
    // does not contain "<Pratica", so it passes through as "</pr:pratica>", closing the element
    // the head opened.
    if (text::ContainsNoCase(line, "<?xml") || text::ContainsNoCase(line, "<Pratica")) {
      // The case document's own declaration and root: skipped up to the line naming its schema.
      while (!text::ContainsNoCase(line, "Pratica.xsd")) {
        // Running out of lines before "Pratica.xsd" is error 62.
        if (i >= lines.size()) throw StaError(62, "Input oltre la fine del file");
        line = lines[i++];
      }
      request = head;
      continue;
    }
    if (text::ContainsNoCase(line, "ListaSoggetti")) {
      line = text::ReplaceAll(line, "<ListaSoggetti>", "", true);
      line = text::ReplaceAll(line, "</ListaSoggetti>", "", true);
    }
    line = normalizzaRiga(completaData(line));
    // Lines emptied by the rewriting, such as removed comments or wrappers, are left out.
    if (!line.empty()) request += line + "\r\n";
  }
  // Fixed trailer: lavorazione 10, then the end tags of praticaConLavorazione and of the root.
  request += "<stalib:lavorazione>10</stalib:lavorazione>\r\n</pr:praticaConLavorazione>\r\n";
  request += "</richiestaInserimentoPratica>";
  return request;
}

}  // namespace fendrix::sta
