/*
 * Loads a case document validated against a schema named after the transaction code, and reads its
 * elements as text padded to the width the schema declares. Every read goes through Allineato, so
 * a missing element and an undeclared width end in the same failure 91. The readers differ only in
 * which occurrence they pick and which declaration gives the width; CampoIntero adds a numeric
 * parse on top of Campo.
 */
#include "transactions/documento_pratica.h"

#include <charconv>

#include "common/text.h"
#include "session/text_align.h"
#include "transactions/errore_driver.h"

namespace fendrix {

DocumentoPratica::DocumentoPratica(const std::string& XMLFilePath, const std::string& ResXSDPath,
                                   const std::string& codice) {
  std::string error;
  schema_ = platform::XmlSchema::Load(ResXSDPath + codice + ".xsd", error);
  // Failure 75, carrying the loader's own message.
  if (!schema_) throw ErroreDriver(kErroreSchema, error);
  // Failure 100 when the document fails to load, parse or validate against the schema.
  if (!doc_.Load(XMLFilePath, *schema_)) throw ErroreDriver(kErroreProprio, doc_.Error());
  // Every text is typed into a host form: a CR would transmit it mid-field, a TAB or a line break
  // would shift every later field. Such a document is refused whole, before anything is typed.
  auto controllo = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
  // The character found is reported by its code in decimal together with its element; a tab, for
  // example, reads as codice 9.
  if (auto found = doc_.FindLeafCharacter(controllo))
    throw ErroreDriver(kErroreProprio, "Carattere di controllo (codice " +
                                           std::to_string(static_cast<std::uint32_t>(found->character)) +
                                           ") nell'elemento <" + found->element + ">: documento non inviato");
}

namespace {

// The element's text padded to `width`; raises the driver's failure when either is missing.
std::string Allineato(const std::optional<std::string>& text, const std::optional<int>& width,
                      const std::string& tag, std::size_t occurrence) {
  if (!text) {
    // The occurrence is shown 1-based and only past the first: occurrence 2 reads (occorrenza 3).
    std::string which = occurrence == 0 ? "" : " (occorrenza " + std::to_string(occurrence + 1) + ")";
    throw ErroreDriver(kErroreElemento, "Elemento <" + tag + ">" + which + " mancante nel documento");
  }
  // An element that is present but whose declaration has no maxLength is also failure 91.
  if (!width)
    throw ErroreDriver(kErroreElemento,
                       "Lo schema non dichiara la lunghezza massima dell'elemento <" + tag + ">");
  return AllineaTesto(*text, static_cast<std::int16_t>(*width));
}

}  // namespace

std::string DocumentoPratica::Campo(const std::string& tag, std::size_t occurrence) const {
  auto text = doc_.Text(tag, occurrence);
  // The width is looked up only when the text exists, from the schema-wide declaration of that
  // name, whatever parent holds the element.
  return Allineato(text, text ? doc_.Schema()->MaxLength(tag) : std::nullopt, tag, occurrence);
}

std::string DocumentoPratica::CampoDelNodo(const std::string& tag, std::size_t occurrence) const {
  auto text = doc_.Text(tag, occurrence);
  // The width comes from the declaration governing this occurrence, so same-named elements under
  // different parents may pad differently.
  return Allineato(text, text ? doc_.MaxLength(tag, occurrence) : std::nullopt, tag, occurrence);
}

std::string DocumentoPratica::CampoFacoltativo(const std::string& tag) const {
  auto text = doc_.Text(tag, 0);
  auto width = doc_.Schema()->MaxLength(tag);
  // A missing element counts as empty text and comes back as blanks; a missing width still raises
  // 91.
  return Allineato(text ? *text : std::string(), width, tag, 0);
}

std::size_t DocumentoPratica::Conta(const std::string& tag) const { return doc_.Count(tag); }

std::string DocumentoPratica::Figlio(const std::string& parent, std::size_t occurrence, std::size_t index,
                                     const std::string& widthTag) const {
  auto children = doc_.Children(parent, occurrence);
  // A missing parent and an index past its children both raise 91, the index shown 1-based: index
  // 0 reads Elemento n. 1.
  if (!children || index >= children->size()) {
    std::string which = occurrence == 0 ? "" : " (occorrenza " + std::to_string(occurrence + 1) + ")";
    throw ErroreDriver(kErroreElemento, "Elemento n. " + std::to_string(index + 1) + " di <" + parent + ">" +
                                            which + " mancante nel documento");
  }
  // The child is taken by position, not by name; both the width and any error message use
  // widthTag.
  return Allineato((*children)[index].text, doc_.Schema()->MaxLength(widthTag), widthTag, 0);
}

std::optional<std::string> DocumentoPratica::FiglioDi(const std::string& parent, std::size_t occurrence,
                                                      const std::string& child) const {
  auto children = doc_.Children(parent, occurrence);
  if (!children) return std::nullopt;
  for (const auto& c : *children)
    if (c.name == child) return Allineato(c.text, doc_.Schema()->MaxLength(child), child, 0);
  // No child of that name gives an empty result, not a failure.
  return std::nullopt;
}

std::int16_t DocumentoPratica::CampoIntero(const std::string& tag) const {
  // Campo pads, so blanks are trimmed before parsing; a missing element raises before this point.
  std::string t = text::Trim(Campo(tag));
  // A leading "+" is a number's sign, as for the facade reading the case type.
  const char* begin = t.data() + (t.size() > 1 && t[0] == '+' && t[1] != '-' ? 1 : 0);
  std::int16_t value = 0;
  // from_chars accepts a leading minus but not a plus, hence the skip above: "+12" parses as 12,
  // while "+" alone and "+-5" keep the plus and fail.
  auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
  // Empty text, an out-of-range value such as 40000, or trailing characters such as "12a" all
  // raise failure 13.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw ErroreDriver(kErroreConversione, "Valore non numerico nell'elemento <" + tag + ">: \"" + t + "\"");
  return value;
}

}  // namespace fendrix
