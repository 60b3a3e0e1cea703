// Case documents: an XML file loaded with validation against a schema file, its elements read by tag
// name and the field widths read from the schema's declarations (the maxLength of each element's
// simple type), over libxml2.
//
// Safe by default: no network access, no DTD loading, no entity expansion; a document carrying a
// DOCTYPE is refused before its internal subset is read, and a document over kMaxXmlDocumentBytes is
// refused without being read whole. Texts come out UTF-8 whatever the document's encoding.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fendrix::platform {

// Largest case document (and schema file) accepted: 10 MiB.
inline constexpr std::size_t kMaxXmlDocumentBytes = 10u * 1024u * 1024u;

// A schema file, parsed and compiled once; also answers the declared field widths.
class XmlSchema {
 public:
  ~XmlSchema();
  XmlSchema(const XmlSchema&) = delete;
  XmlSchema& operator=(const XmlSchema&) = delete;

  // Reads and compiles the schema at `path` (taken as given: no separator is added). Null on failure,
  // with the loader's or compiler's own description in `error`. The file is read every time; when its
  // bytes are those of a schema compiled before (and it includes no other file), that compiled form
  // is used again rather than compiled anew: each case of a day reads the same schema.
  static std::unique_ptr<XmlSchema> Load(const std::string& path, std::string& error);

  // The maxLength facet of the simple type declared for the element named `tagName`: an anonymous
  // type, a named type, a restriction of a named type, or through a `ref` to a global element. A
  // global declaration is preferred over a local one. Empty when the element or the facet is missing.
  std::optional<int> MaxLength(std::string_view tagName) const;

  struct Impl;

 private:
  friend class XmlDocument;
  explicit XmlSchema(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
  mutable std::map<std::string, std::optional<int>, std::less<>> widths_;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Loads the document at `documentPath`, validating it against the schema file `schemaPath` (compiled
  // for this load). False with the reason in Error() when the schema cannot be loaded, the document
  // is too large, carries a DOCTYPE, is not well formed or is not valid.
  bool Load(const std::string& documentPath, const std::string& schemaPath);
  // The same against a schema compiled earlier (kept alive by the caller for this document's life).
  bool Load(const std::string& documentPath, const XmlSchema& schema);
  // The same from bytes in memory (`name` names the document in the reasons).
  bool LoadBytes(std::string_view bytes, const XmlSchema& schema, const std::string& name = "documento");

  const std::string& Error() const { return error_; }

  // Text (UTF-8) of the occurrence-th (0-based) element named `tagName` below the document element,
  // in document order; empty when there is no such occurrence.
  std::optional<std::string> Text(std::string_view tagName, std::size_t occurrence = 0) const;

  // The child elements of the occurrence-th (0-based) element named `tagName`, in document order,
  // each with its name and text (UTF-8); empty when there is no such occurrence.
  struct Child {
    std::string name;
    std::string text;
  };
  std::optional<std::vector<Child>> Children(std::string_view tagName, std::size_t occurrence = 0) const;
  // How many elements named `tagName` the document holds below its document element.
  std::size_t Count(std::string_view tagName) const;

  // The first element without child elements (in document order) whose text holds a character for
  // which `refused` is true: its name and that character. Empty when there is none.
  struct Found {
    std::string element;
    char32_t character;
  };
  std::optional<Found> FindLeafCharacter(const std::function<bool(char32_t)>& refused) const;

  // The maxLength of the declaration that governs that very element: followed from the document
  // element's global declaration down the content models of its ancestors, so elements of one name
  // declared apart under different parents each get their own width. When the path cannot be followed
  // (a wildcard, a substitution) the width declared for the name (XmlSchema::MaxLength) is answered.
  // Empty when there is no such occurrence or no facet.
  std::optional<int> MaxLength(std::string_view tagName, std::size_t occurrence) const;

  // The schema this document was validated against (null before a successful Load).
  const XmlSchema* Schema() const { return schema_; }

  struct Impl;

 private:
  bool Parse(int fd, std::string_view bytes, bool fromFd, const XmlSchema& schema, const std::string& name);

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<XmlSchema> ownSchema_;
  const XmlSchema* schema_ = nullptr;
  std::string error_;
};

}  // namespace fendrix::platform
