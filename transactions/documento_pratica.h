// The common loading of every driver: the case document validated against the transaction's schema
// file (schema folder immediately followed by the code and ".xsd": no separator is added), and its
// elements read padded to the width the schema declares for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/xml_document.h"

namespace fendrix {

class DocumentoPratica {
 public:
  // Raises ErroreDriver: the loader's own description when the schema cannot be loaded, number 100
  // with the parser's reason when the document does not load, parse or validate.
  DocumentoPratica(const std::string& XMLFilePath, const std::string& ResXSDPath, const std::string& codice);

  // The occurrence-th (0-based) element's text padded to its declared width (AllineaTesto). Raises
  // ErroreDriver when the element is missing or its declaration carries no maxLength.
  std::string Campo(const std::string& tag, std::size_t occurrence = 0) const;
  // The same, padded to the width of the declaration that governs that very element (elements of one
  // name declared apart under different parents each keep their own width).
  std::string CampoDelNodo(const std::string& tag, std::size_t occurrence) const;
  // An element the case may leave out: its padded text, or blanks of its declared width when missing.
  std::string CampoFacoltativo(const std::string& tag) const;
  // How many elements named `tag` the document holds.
  std::size_t Conta(const std::string& tag) const;
  // The index-th (0-based) child element of the occurrence-th `parent`, whatever its name, padded to
  // the width declared for `widthTag`. Raises ErroreDriver when the parent or that child is missing.
  std::string Figlio(const std::string& parent, std::size_t occurrence, std::size_t index,
                     const std::string& widthTag) const;
  // The child named `child` of the occurrence-th `parent`, padded to the width declared for `child`;
  // empty when the parent or the child is missing (raises only for a missing width).
  std::optional<std::string> FiglioDi(const std::string& parent, std::size_t occurrence,
                                      const std::string& child) const;
  // Whether the document holds an occurrence-th (0-based) element of that name.
  bool Presente(const std::string& tag, std::size_t occurrence = 0) const {
    return doc_.Text(tag, occurrence).has_value();
  }
  // The padded text converted to a 16-bit integer, surrounding blanks ignored.
  std::int16_t CampoIntero(const std::string& tag) const;

 private:
  std::unique_ptr<platform::XmlSchema> schema_;  // compiled once for this load
  platform::XmlDocument doc_;
};

}  // namespace fendrix
