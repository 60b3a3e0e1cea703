/*
 * Builds the XML requests sent to the service and reads the text of its replies, with no network
 * work of its own. BuildRequest wraps caller content between a declaration, RootStartTag and
 * IdentificationBlocks, and codificaUrl then form-encodes the finished document, using
 * CodePageByte for characters outside printable ASCII. On the way back, ReplyText turns the raw
 * body into UTF-8. HasMarker, testoEsito, esitoInserimento, leggiIdentificativi and
 * EstraiErrorePratica then search that text, and both description readers share DescrizioneEsito.
 * Failures surface as StaError with a numeric code, and ToInt32 parses the numbers the readers
 * take out.
 */
#include "sta/sta_protocol.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "common/text.h"
#include "sta/clsSTA.h"

namespace fendrix::sta {
namespace {

// The standard Base64 alphabet; a character's index here is its 6-bit value in Base64Decode.
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Code page 1252 bytes 0x80 to 0x9F; the five bytes the code page leaves undefined keep their code.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Two upper-case hex digits of the low 8 bits, e.g. 0xE9 gives "E9". codificaUrl passes '?' (0x3F)
// for an unmappable character, giving "3F".
std::string Hex2(int byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
}

// The code page 1252 byte of a character, -1 when it has none. The five bytes the code page leaves
// undefined read as the control characters of the same code (Cp1252ToUtf8) and go back to their byte.
int CodePageByte(char32_t c) {
  if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return static_cast<int>(c);
  return text::Cp1252Byte(c);
}

// Whether the bytes are well-formed UTF-8 (no stray continuation bytes, no truncated, overlong or
// surrogate sequences).
bool IsUtf8(std::string_view s) {
  // Walks one sequence at a time, and the lead byte fixes its length n. Lead bytes 0xC0, 0xC1 and
  // 0xF5 and up get n = 0 and are rejected outright.
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the payload bits of the lead byte, and each continuation byte then shifts in six more;
    // e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // Two-byte overlongs are already excluded by the lead range. Three- and four-byte ones are
    // caught here by value, along with surrogates and anything past U+10FFFF.
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (n == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      return false;
    }
    i += n;
  }
  return true;
}

// Error 5, thrown by DescrizioneEsito and EstraiErrorePratica for an unclosed element.
// leggiIdentificativi also throws it and turns it into error 100.
[[noreturn]] void InvalidArgument() { throw StaError(5, "Chiamata di routine o argomento non valido"); }

// The text of a descrizioneEsito element; throws StaError 5 when the element is not closed.
std::string DescrizioneEsito(std::string_view reply, std::size_t start) {
  // Starts at the element's name and skips to just past the first '>', so attributes are dropped;
  // with no '>' the search runs from the name itself. Example: "<descrizioneEsito
  // xmlns=\"\">Dato\t non\n valido</descrizioneEsito>" gives "Dato non valido"; TABs and LFs go,
  // but a CR stays.
  std::string_view rest = reply.substr(start);
  std::size_t gt = rest.find('>');
  if (gt != std::string_view::npos) rest = rest.substr(gt + 1);
  std::size_t end = text::FindNoCase(rest, "</descrizioneEsito>");
  if (end == std::string_view::npos) InvalidArgument();
  std::string description(rest.substr(0, end));
  description = text::ReplaceAll(description, "\t", "");
  return text::ReplaceAll(description, "\n", "");
}

}  // namespace

std::string ServiceUrl(const ServiceSettings& settings, std::string_view service) {
  return "http://" + settings.host + ":" + settings.port + std::string(kApplicationPath) + "/" +
         std::string(service);
}

std::vector<RequestLine> IdentificationBlocks(std::string_view user, std::string_view password) {
  // The user credentials are XML-escaped, while the organisation code and password are fixed
  // constants put in verbatim. InsertionHead relies on the user block being the first four
  // entries.
  return {
      {1, "<stalib:identificativoUtente>"},
      {2, "<codiceUtente xmlns=\"\">" + text::EscapeXml(user) + "</codiceUtente>"},
      {2, "<passwordUtente xmlns=\"\">" + text::EscapeXml(password) + "</passwordUtente>"},
      {1, "</stalib:identificativoUtente>"},
      {1, "<stalib:identificativoOrganizzazione>"},
      {2, "<codiceOrganizzazione xmlns=\"\">" + std::string(kOrganisationCode) + "</codiceOrganizzazione>"},
      {2, "<passwordOrganizzazione xmlns=\"\">" + std::string(kOrganisationPassword) +
              "</passwordOrganizzazione>"},
      {1, "</stalib:identificativoOrganizzazione>"},
  };
}

std::string RootStartTag(std::string_view root, std::string_view namespaceBase) {
  // The capitalised copy names the schema and the default namespace, while the tag itself keeps
  // root as given. So "richiestaListaPratica" opens "<richiestaListaPratica" but points at
  // ".../apista/RichiestaListaPratica" and "RichiestaListaPratica.xsd".
  std::string r(root);
  if (!r.empty()) r[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
  std::string base(namespaceBase);
  return "<" + std::string(root) + " xsi:schemaLocation=\"" + base + "/apista/" + r + " " + r + ".xsd\"" +
         " xmlns:stalib=\"" + base + "/apista/Library\"" + " xmlns:pr=\"" + base + "/apista/Pratica\"" +
         " xmlns=\"" + base + "/apista/" + r + "\"" +
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
}

std::string BuildRequest(std::string_view root, std::string_view declaration, Layout layout,
                         std::string_view namespaceBase, std::string_view user, std::string_view password,
                         const std::vector<RequestLine>& content) {
  // The declaration and the root start and end tags are level 0, so they never get TABs; content
  // lines keep the depth the caller set.
  std::vector<RequestLine> lines;
  lines.push_back({0, std::string(declaration)});
  lines.push_back({0, RootStartTag(root, namespaceBase)});
  for (auto& line : IdentificationBlocks(user, password)) lines.push_back(line);
  for (auto& line : content) lines.push_back(line);
  lines.push_back({0, "</" + std::string(root) + ">"});

  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Separators go only between lines, so no layout ends with CR LF. kOneLine joins the texts
    // directly, and kLineByLine separates them but adds no TABs.
    if (i > 0 && layout != Layout::kOneLine) out += "\r\n";
    if (layout == Layout::kIndented) out.append(static_cast<std::size_t>(lines[i].depth), '\t');
    out += lines[i].text;
  }
  return out;
}

std::string codificaUrl(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::u32string decoded;
  // ASCII text is copied in runs straight from the input. Any byte at or above 0x80 switches to
  // decoded code points, so each character maps to one code page byte.
  bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) decoded = text::ToCodePoints(text);
  std::size_t count = ascii ? text.size() : decoded.size();
  std::size_t run = 0;  // start of the pending run of characters sent unchanged (ASCII text only)
  // Appends the pending unchanged run up to i (ASCII path only) and moves the run start past i, so
  // the character at i is written by the loop and never copied twice. The final flush(count)
  // writes the tail.
  auto flush = [&](std::size_t i) {
    if (ascii && i > run) out.append(text.substr(run, i - run));
    run = i + 1;
  };
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = ascii ? static_cast<char32_t>(text[i]) : decoded[i];
    // Only "!" to "~" pass through, and "&" is the one exception. Example: "a b&c" gives
    // "a+b%26c", and U+0081 gives "%81" through CodePageByte.
    if (c >= 33 && c <= 126 && c != '&') {
      if (!ascii) out += static_cast<char>(c);
      continue;
    }
    flush(i);
    if (c == ' ') {
      out += '+';
    } else if (c == '&') {
      out += "%26";
    } else {
      // A character without a code page byte goes out as "%3F", the encoded "?".
      int byte = CodePageByte(c);
      out += '%';
      out += Hex2(byte < 0 ? '?' : byte);
    }
  }
  flush(count);
  return out;
}

bool HasMarker(std::string_view reply, std::string_view marker) {
  if (marker.empty()) return true;
  // Letters of an ASCII marker can only match ASCII letters, so ASCII folding is the whole story.
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // The marker counts as a word of its own: "OK" inside "Token" or "OKAY" is not the service's answer.
  auto wordChar = [](char c) {
    // Any byte 0x80 and up counts as part of a word, so a UTF-8 letter next to the marker rejects
    // the match.
    auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           u >= 0x80;
  };
  // An empty marker counts as found. After a rejected match the search resumes one character past
  // its start. For "TOKEN OK" with marker "ok", the "OK" inside "TOKEN" is skipped (preceded by
  // "T") and the later one is accepted, since the text ends after it.
  for (auto it = reply.begin();; ++it) {
    it = std::search(it, reply.end(), marker.begin(), marker.end(),
                     [&](char a, char b) { return fold(a) == fold(b); });
    if (it == reply.end()) return false;
    const auto end = it + static_cast<std::ptrdiff_t>(marker.size());
    if ((it == reply.begin() || !wordChar(*(it - 1))) && (end == reply.end() || !wordChar(*end))) return true;
  }
}

std::string codiceRisposta(std::string_view headerBlock) {
  // Fewer than 10 characters counts as no reply at all; otherwise only the status line, up to the
  // first CR, is read.
  if (text::Length(headerBlock) < 10) return "404";
  std::size_t cr = headerBlock.find('\r');
  if (cr == std::string_view::npos) throw StaError(13, "Tipo non corrispondente");
  // Split on blanks: "HTTP/1.1 200 OK" gives "0" and "HTTP/1.1 500 Internal Server Error" gives
  // "500". A status that is not a number throws through ToInt32 (13 or 6).
  auto words = text::Split(headerBlock.substr(0, cr), " ");
  if (words.size() < 2) throw StaError(13, "Tipo non corrispondente");
  int32_t status = ToInt32(words[1]);
  return status == 200 ? "0" : std::to_string(status);
}

std::string testoEsito(std::string_view reply) {
  // A missing element gives a fixed text, and an unclosed one gives the StaError's message instead
  // of throwing, so callers always get a string.
  std::size_t start = text::FindNoCase(reply, "<descrizioneEsito");
  if (start == std::string_view::npos) return "Errore generico";
  try {
    return DescrizioneEsito(reply, start);
  } catch (const StaError& e) {
    return e.what();
  }
}

std::string esitoInserimento(std::string_view reply) {
  std::size_t start = text::FindNoCase(reply, "<descrizioneEsito");
  // Unlike testoEsito, an unclosed description yields an empty string rather than an error text.
  if (start == std::string_view::npos) return "Errore su invio File XML";
  std::string description;
  try {
    description = DescrizioneEsito(reply, start);
  } catch (const StaError&) {
    return "";
  }
  // Checked in order, case-insensitively, and the first phrase contained wins. A description
  // matching none is reported as an error in the XML layout.
  static constexpr std::pair<std::string_view, std::string_view> kClasses[] = {
      {"in uso", "Il Protocollo Pratica risulta già in uso"},
      {"non rientrano nell'orario", "Inserimento XML fuori orario consentito"},
      {"Inserimento Fallito", "Inserimento Fallito"},
  };
  for (auto [contains, failure] : kClasses) {
    if (text::ContainsNoCase(description, contains)) return std::string(failure);
  }
  return "Errore sul tracciato XML";
}

std::string Base64Decode(std::string_view input) {
  // Only CR LF pairs are removed, so a lone LF or CR still counts as a bad character and throws
  // error 2. The length check counts code points after cleaning.
  std::string cleaned = text::ReplaceAll(input, "\r\n", "");
  cleaned = text::ReplaceAll(cleaned, "\t", "");
  cleaned = text::ReplaceAll(cleaned, " ", "");
  std::u32string chars = text::ToCodePoints(cleaned);
  if (chars.size() % 4 != 0) throw StaError(1, "Bad Base64 string.", "Base64Decode");

  std::string out;
  out.reserve(chars.size() / 4 * 3);
  // Each group of four characters gives 24 bits, and each "=" adds zero and drops one output byte.
  // Example: "TWE=" is 19, 22, 4 and 0, value 0x4D6100, so two bytes "Ma" come out.
  for (std::size_t group = 0; group < chars.size(); group += 4) {
    int bytes = 3;
    uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char32_t c = chars[group + k];
      uint32_t count = 0;
      if (c == '=') {
        --bytes;
      } else {
        std::size_t pos = c < 0x80 ? kBase64Alphabet.find(static_cast<char>(c)) : std::string_view::npos;
        if (pos == std::string_view::npos) {
          throw StaError(2, "Bad character In Base64 string.", "Base64Decode");
        }
        count = static_cast<uint32_t>(pos);
      }
      value = value * 64 + count;
    }
    // Bytes come from the top of the value: shifts of 16, 8 and 0 for the first, second and third
    // byte.
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (16 - 8 * b)) & 0xFF);
  }
  return out;
}

void leggiIdentificativi(std::string_view reply, int32_t& protocolloAgenzia, int32_t& protocolloDTT) {
  // Both outputs are zeroed first, so a missing name leaves 0. Each read takes the first
  // case-insensitive match of the name, then the text between the next '>' and the following '<'.
  // Any failure, including a missing '<' or a value ToInt32 rejects, becomes StaError 100.
  protocolloAgenzia = 0;
  protocolloDTT = 0;
  auto read = [&](std::string_view name, int32_t& into) {
    std::size_t at = text::FindNoCase(reply, name);
    if (at == std::string_view::npos) return;
    std::size_t gt = reply.find('>', at);
    std::size_t lt = gt == std::string_view::npos ? gt : reply.find('<', gt + 1);
    try {
      if (lt == std::string_view::npos) InvalidArgument();
      into = ToInt32(reply.substr(gt + 1, lt - gt - 1));
    } catch (const StaError&) {
      throw StaError(100, "Errore durante la lettura della risposta");
    }
  };
  read("idPratica", protocolloAgenzia);
  read("idProtocolloDTT", protocolloDTT);
}

std::string EstraiErrorePratica(std::string_view reply) {
  // Counted in characters: the description may hold accented letters.
  std::u32string r = text::ToCodePoints(reply);
  // This search is case-sensitive, unlike the other readers.
  std::size_t at = r.find(U"descrizioneErrore");
  if (at == std::u32string::npos) return "";
  // Past the name, a blank, the empty xmlns attribute and ">": 27 characters.
  std::size_t start = std::min(r.size(), at + 27);
  // The description runs to the next "</", whatever element it closes; a missing one throws error
  // 5.
  std::size_t end = r.find(U"</", start);
  if (end == std::u32string::npos) InvalidArgument();
  std::u32string error = r.substr(start, end - start);
  // The class is looked for only after the description. Offset 16 skips `classe xmlns=""` and its
  // ">", and the class text is appended after two blanks.
  std::size_t cls = r.find(U"classe xmlns=\"\"", end);
  if (cls != std::u32string::npos) {
    std::size_t clsStart = std::min(r.size(), cls + 16);
    std::size_t clsEnd = r.find(U"</", clsStart);
    if (clsEnd == std::u32string::npos) InvalidArgument();
    error += U"  Classe Errore: " + r.substr(clsStart, clsEnd - clsStart);
  }
  std::string out = text::FromCodePoints(error);
  // Accents are rewritten only on a non-empty result.
  return out.empty() ? out : togliAccenti(out);
}

std::string togliAccenti(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kAccents[] = {
      {"&#xe0;", "a'"}, {"&#xe8;", "e'"}, {"&#xec;", "i'"}, {"&#xf2;", "o'"}, {"&#xf9;", "u'"},
      {"à", "a'"},      {"è", "e'"},      {"ì", "i'"},      {"ò", "o'"},      {"ù", "u'"},
  };
  std::string out(text);
  // Entity forms are replaced first, then the UTF-8 letters, e.g. "perch&#xe8;" and "città" become
  // "perche'" and "citta'". Only the lower-case vowels are listed.
  for (auto [what, with] : kAccents) out = text::ReplaceAll(out, what, with);
  return out;
}

int32_t ToInt32(std::string_view value) {
  // Surrounding blanks are trimmed, then one optional sign is taken. Any other non-digit, or no
  // digits at all, is error 13.
  std::string trimmed = text::Trim(value);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    throw StaError(13, "Tipo non corrispondente");
  }
  int64_t number = 0;
  for (char c : digits) {
    number = number * 10 + (c - '0');
    // Accumulating in 64 bits and stopping once past 2147483648 keeps long digit strings from
    // overflowing. That bound is one above the int32 maximum, so "-2147483648" parses, while
    // "2147483648" is caught by the final range check as error 6.
    if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) throw StaError(6, "Overflow");
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<int32_t>::max() || number < std::numeric_limits<int32_t>::min()) {
    throw StaError(6, "Overflow");
  }
  return static_cast<int32_t>(number);
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) {
    auto byte = static_cast<unsigned char>(b);
    // Only bytes 0x80 to 0x9F go through the table; every other byte has the same value as its
    // code point. Example: 0xE9 becomes C3 A9, and 0x80 becomes U+20AC, E2 82 AC.
    char32_t c = byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char32_t>(byte);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : text::ToCodePoints(utf8)) {
    int byte = CodePageByte(c);
    out += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return out;
}

std::string ReplyText(std::string_view body, std::string_view headerBlock) {
  // The header block is split on CR LF, and only a line that starts with "content-type:" (any
  // case) and names charset=utf-8 decides. Other Content-Type lines are passed over.
  for (auto& line : text::Split(headerBlock, "\r\n")) {
    if (text::FindNoCase(line, "content-type:") == 0 && text::ContainsNoCase(line, "charset=utf-8")) {
      // A body that is not UTF-8 after all is read as single-byte text like any other reply.
      if (IsUtf8(body)) return std::string(body);
      break;
    }
  }
  return Cp1252ToUtf8(body);
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace fendrix::sta
