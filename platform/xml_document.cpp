/*
 * Loads XML schemas and case documents with libxml2, checks each document against a compiled
 * schema, and answers queries about element text, children, counts, declared maximum lengths and
 * refused characters. XmlSchema::Load reads the schema file and reuses an entry from a
 * process-wide cache keyed by path when the bytes are identical and the schema pulls in no other
 * file; otherwise it parses and compiles the schema. Both XmlDocument loaders go through Parse,
 * which counts attributes, feeds 64 KiB chunks to a push parser, stops at a DOCTYPE, and keeps the
 * tree only if it is well formed and valid. Queries walk the tree with NextInOrder. Width lookups
 * walk the schema's own parsed tree, kept beside the compiled form.
 */
#include "platform/xml_document.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/regular_file.h"
#include "common/text.h"

namespace fendrix::platform {
namespace {

// IsXs compares a node's namespace href with this URI, so the prefix a schema uses (xs:, xsd:,
// none) makes no difference.
constexpr const char* kXsNamespace = "http://www.w3.org/2001/XMLSchema";
// Once five messages are kept, Collect only counts the rest, and Text reports them as a trailing
// total.
constexpr std::size_t kMaxReportedErrors = 5;
constexpr int kMaxTypeDepth = 16;  // ref and base chains followed at most this far (cycles end here)

// libxml2's structured errors gathered into one text: "riga N: message; ...".
struct ErrorCollector {
  std::vector<std::string> messages;
  std::size_t dropped = 0;

  static void Collect(void* data, xmlErrorPtr err) {
    auto* self = static_cast<ErrorCollector*>(data);
    if (err == nullptr || err->message == nullptr) return;
    if (self->messages.size() >= kMaxReportedErrors) {
      ++self->dropped;
      return;
    }
    std::string m = err->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    if (err->line > 0) m = "riga " + std::to_string(err->line) + ": " + m;
    self->messages.push_back(std::move(m));
  }

  // Text joins the kept messages with "; " and uses `fallback` only when nothing was collected.
  // With seven errors it gives five messages and then "; (altri 2 errori)".
  std::string Text(const std::string& fallback) const {
    if (messages.empty()) return fallback;
    std::string out;
    for (const auto& m : messages) {
      if (!out.empty()) out += "; ";
      out += m;
    }
    if (dropped > 0) out += "; (altri " + std::to_string(dropped) + " errori)";
    return out;
  }
};

// Swallows libxml2's unstructured messages, so they never reach stderr.
void Silent(void*, const char*, ...) {}

// Routes libxml2's errors of this thread to a collector for the guard's life, nothing to stderr.
class ErrorGuard {
 public:
  // The destructor sets both handlers back to null, which is libxml2's default handling. Errors
  // raised after the guard's scope are therefore no longer collected.
  explicit ErrorGuard(ErrorCollector& c) {
    xmlSetStructuredErrorFunc(&c, &ErrorCollector::Collect);
    xmlSetGenericErrorFunc(nullptr, &Silent);
  }
  ~ErrorGuard() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
  }
  // Copying is forbidden because a copy's destructor would clear the handlers while the original
  // guard is still in use.
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
};

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Matches only element nodes in the XML Schema namespace whose local name is `local`.
bool IsXs(const xmlNode* n, const char* local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && n->ns != nullptr && n->ns->href != nullptr &&
         xmlStrEqual(n->ns->href, X(kXsNamespace)) && xmlStrEqual(n->name, X(local));
}

// Reads an attribute without a namespace. It copies libxml2's allocated value and frees it.
// Returning nullopt keeps an absent attribute apart from an empty one.
std::optional<std::string> Attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetNoNsProp(n, X(name));
  if (v == nullptr) return std::nullopt;
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

// Drops any prefix without resolving it to a namespace: "xs:string" gives "string", and "code"
// stays "code".
std::string LocalPart(const std::string& qname) {
  auto colon = qname.rfind(':');
  return colon == std::string::npos ? qname : qname.substr(colon + 1);
}

// Looks only at direct children, never at deeper descendants.
const xmlNode* FirstXsChild(const xmlNode* parent, const char* local) {
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next)
    if (IsXs(c, local)) return c;
  return nullptr;
}

// The next node in document order below `root` (children first), or null past the last one.
const xmlNode* NextInOrder(const xmlNode* n, const xmlNode* root) {
  // Descent happens only into element nodes. Without a child, the walk climbs until some ancestor
  // has a next sibling, and it stops at `root` so that siblings of root are never visited.
  if (n->type == XML_ELEMENT_NODE && n->children != nullptr) return n->children;
  while (n != nullptr && n != root) {
    if (n->next != nullptr) return n->next;
    n = n->parent;
  }
  return nullptr;
}

bool NameIs(const xmlNode* n, std::string_view name) {
  auto attr = Attr(n, "name");
  return attr && *attr == name;
}

// Only direct children of the schema root, that is global declarations, are searched. `kind` is a
// local name such as "element" or "simpleType".
const xmlNode* GlobalDecl(const xmlNode* schemaRoot, const char* kind, std::string_view name) {
  for (const xmlNode* c = schemaRoot->children; c != nullptr; c = c->next)
    if (IsXs(c, kind) && NameIs(c, name)) return c;
  return nullptr;
}

// A global declaration wins. Otherwise the first local declaration with that name in document
// order is used, whatever element it sits in.
const xmlNode* AnyElementDecl(const xmlNode* schemaRoot, std::string_view name) {
  if (const xmlNode* g = GlobalDecl(schemaRoot, "element", name)) return g;
  for (const xmlNode* n = schemaRoot->children; n != nullptr; n = NextInOrder(n, schemaRoot))
    if (IsXs(n, "element") && NameIs(n, name)) return n;
  return nullptr;
}

// Surrounding whitespace is trimmed, and only decimal digits are accepted: " 35 " gives 35, while
// "-1", "3.5" and "40000" give nullopt.
std::optional<int> ParseWidth(const std::string& value) {
  std::size_t b = value.find_first_not_of(" \t\r\n");
  std::size_t e = value.find_last_not_of(" \t\r\n");
  // An empty or all-whitespace value has no width. When b is found, e is found too, so the loop
  // below stays within the string.
  if (b == std::string::npos) return std::nullopt;
  long v = 0;
  for (std::size_t i = b; i <= e; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    v = v * 10 + (value[i] - '0');
    // The check runs after each digit, so `v` never grows past 327679 before it is refused.
    if (v > 32767) return std::nullopt;  // the host's field widths are 16-bit
  }
  return static_cast<int>(v);
}

// Declared ahead because SimpleTypeWidth and NamedTypeWidth call each other.
std::optional<int> SimpleTypeWidth(const xmlNode* schemaRoot, const xmlNode* simpleType, int depth);

// A named type is looked up among the global simpleTypes by its local part, and the step adds one
// to the depth.
std::optional<int> NamedTypeWidth(const xmlNode* schemaRoot, const std::string& qname, int depth) {
  const xmlNode* named = GlobalDecl(schemaRoot, "simpleType", LocalPart(qname));
  if (named == nullptr) return std::nullopt;  // a built-in type, or a complex one: no width
  return SimpleTypeWidth(schemaRoot, named, depth + 1);
}

// A maxLength facet on the restriction wins. Failing that, an inner anonymous simpleType is
// followed, then the restriction's base. For example, a type restricting base "B" with no facet,
// where B restricts with maxLength 10, yields 10 at depth 1.
std::optional<int> SimpleTypeWidth(const xmlNode* schemaRoot, const xmlNode* simpleType, int depth) {
  if (depth > kMaxTypeDepth) return std::nullopt;
  const xmlNode* restriction = FirstXsChild(simpleType, "restriction");
  if (restriction == nullptr) return std::nullopt;
  // A maxLength without a usable value gives nullopt here; the base is not consulted.
  if (const xmlNode* facet = FirstXsChild(restriction, "maxLength")) {
    auto value = Attr(facet, "value");
    return value ? ParseWidth(*value) : std::nullopt;
  }
  if (const xmlNode* inner = FirstXsChild(restriction, "simpleType"))
    return SimpleTypeWidth(schemaRoot, inner, depth + 1);
  if (auto base = Attr(restriction, "base")) return NamedTypeWidth(schemaRoot, *base, depth);
  return std::nullopt;
}

// A `ref` is followed first, then a `type` attribute, then an anonymous simpleType. A complex or
// built-in type yields nullopt, because NamedTypeWidth finds no global simpleType for it.
std::optional<int> ElementWidth(const xmlNode* schemaRoot, const xmlNode* decl, int depth) {
  // Every ref, type or base step adds one to the depth. An element that refers to itself ends here
  // after 17 calls instead of recursing without end.
  if (depth > kMaxTypeDepth) return std::nullopt;
  if (auto ref = Attr(decl, "ref")) {
    const xmlNode* target = GlobalDecl(schemaRoot, "element", LocalPart(*ref));
    return target ? ElementWidth(schemaRoot, target, depth + 1) : std::nullopt;
  }
  if (auto type = Attr(decl, "type")) return NamedTypeWidth(schemaRoot, *type, depth);
  if (const xmlNode* anonymous = FirstXsChild(decl, "simpleType"))
    return SimpleTypeWidth(schemaRoot, anonymous, depth + 1);
  return std::nullopt;
}

// libxml2 checks each attribute of an element against those before it, so thousands of attributes
// cost quadratic time. A case document has a handful: the bytes are counted before they are parsed
// and a document past these limits is refused without parsing it.
constexpr std::size_t kMaxAttributesPerElement = 256;
// Applies to the whole document. The per-element limit is checked first for each "=".
constexpr std::size_t kMaxAttributes = 10000;

// Counts the "=" of start tags outside quoted values, chunk by chunk. Comments, declarations and
// end tags count nothing; markup inside them can only make the count larger, never hide attributes.
class AttributeCount {
 public:
  // False once a limit is passed.
  bool Feed(std::string_view bytes) {
    // The state carries over between calls, so a tag split across two chunks is still counted as
    // one tag.
    for (char c : bytes) {
      switch (state_) {
        case State::kText:
          if (c == '<') state_ = State::kTagStart;
          break;
        case State::kTagStart:
          // The byte after '<' decides the state: '!' (comments, CDATA, DOCTYPE), '?' and '/' lead
          // to kOther until the next '>'. The per-element count restarts at every new tag.
          state_ = (c == '!' || c == '?' || c == '/') ? State::kOther : State::kTag;
          inElement_ = 0;
          break;
        case State::kTag:
          if (c == '"' || c == '\'') {
            quote_ = c;
            state_ = State::kQuoted;
          } else if (c == '=') {
            // Because of short-circuiting, the total is not raised when the per-element limit
            // fails. The 257th "=" inside one tag returns false, and the shown callers then stop
            // feeding.
            if (++inElement_ > kMaxAttributesPerElement || ++total_ > kMaxAttributes) return false;
          } else if (c == '>') {
            state_ = State::kText;
          }
          break;
        case State::kQuoted:
          // Only the opening quote character closes the value. An '=' or '>' inside the quotes is
          // ignored.
          if (c == quote_) state_ = State::kTag;
          break;
        case State::kOther:
          if (c == '>') state_ = State::kText;
          break;
      }
    }
    return true;
  }

 private:
  enum class State { kText, kTagStart, kTag, kQuoted, kOther };
  State state_ = State::kText;
  // Which quote opened the current value.
  char quote_ = 0;
  // Attributes counted in the current start tag.
  std::size_t inElement_ = 0;
  // Attributes counted across all chunks fed so far.
  std::size_t total_ = 0;
};

std::string TooManyAttributes() {
  return "Documento con troppi attributi (oltre " + std::to_string(kMaxAttributesPerElement) +
         " in un elemento o " + std::to_string(kMaxAttributes) + " in tutto): non e' un documento di pratica";
}

// Parse reaches this through ctxt->_private, which lets OnDoctype report back to it.
struct DoctypeWatch {
  bool seen = false;
};

// A DOCTYPE ends the parse before its internal subset (entities, external references) is read.
void OnDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<DoctypeWatch*>(ctxt->_private)->seen = true;
  xmlStopParser(ctxt);
}

// The limit is shown in whole megabytes, using integer division.
std::string TooLarge() {
  return "Documento troppo grande: il limite e' di " + std::to_string(kMaxXmlDocumentBytes / (1024 * 1024)) +
         " MB";
}

}  // namespace

// The parsed schema tree is kept after compiling because the width and declaration lookups walk
// it. The compiled form is freed before the tree, in reverse order of creation.
struct XmlSchema::Impl {
  xmlDocPtr doc = nullptr;
  xmlSchemaPtr compiled = nullptr;
  ~Impl() {
    if (compiled != nullptr) xmlSchemaFree(compiled);
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

struct XmlDocument::Impl {
  xmlDocPtr doc = nullptr;
  ~Impl() {
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

// The Impl is shared, so a cached schema and every XmlSchema returned for it use one compiled
// form.
XmlSchema::XmlSchema(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

namespace {

// Schemas compiled before, by path, with the bytes they were compiled from.
struct CompiledSchema {
  // Compared on each Load, so a file edited on disk is compiled anew.
  std::string bytes;
  std::shared_ptr<const XmlSchema::Impl> impl;
};
// When 32 paths are cached and a new path arrives, the whole map is cleared instead of evicting a
// single entry.
constexpr std::size_t kSchemasKept = 32;
// The lookup and the insert each hold the lock on their own, so compiling happens without it. Two
// threads loading the same path can both compile it, and the later insert stays in the cache.
std::mutex g_schemasMutex;
std::map<std::string, CompiledSchema>& Schemas() {
  static std::map<std::string, CompiledSchema> schemas;
  return schemas;
}

// A schema that pulls in other files may change without its own bytes changing: compiled anew.
bool StandsAlone(std::string_view bytes) {
  // This is a plain byte search: any of these strings, even inside a comment or text, makes the
  // schema be compiled afresh every time.
  return bytes.find(":include") == std::string_view::npos &&
         bytes.find(":import") == std::string_view::npos &&
         bytes.find(":redefine") == std::string_view::npos &&
         bytes.find("<include") == std::string_view::npos &&
         bytes.find("<import") == std::string_view::npos && bytes.find("<redefine") == std::string_view::npos;
}

}  // namespace
XmlSchema::~XmlSchema() = default;

std::unique_ptr<XmlSchema> XmlSchema::Load(const std::string& path, std::string& error) {
  ErrorCollector errors;
  ErrorGuard guard(errors);
  // Read as a plain path (never as a URL: "%00" in a folder name is three characters), a regular file
  // within the size limit.
  std::string why;
  auto bytes = files::ReadRegular(path, kMaxXmlDocumentBytes, why);
  if (!bytes) {
    error = "Schema " + path + ": " + why;
    return nullptr;
  }
  // Only a schema that stands alone is looked up in the cache or stored in it.
  const bool reusable = StandsAlone(*bytes);
  if (reusable) {
    std::lock_guard<std::mutex> lock(g_schemasMutex);
    auto it = Schemas().find(path);
    // A hit requires the same path and byte-identical content. It returns at once, with no parsing
    // and no collected errors.
    if (it != Schemas().end() && it->second.bytes == *bytes)
      return std::unique_ptr<XmlSchema>(new XmlSchema(it->second.impl));
  }
  // The base for xs:include / xs:import is the file's own path, its "%" kept literal.
  const std::string base = text::ReplaceAll(path, "%", "%25");
  auto impl = std::make_unique<Impl>();
  // A folder named "a%b" gives the base "a%25b". XML_PARSE_NONET stops included or imported
  // schemas from being fetched over the network.
  impl->doc =
      xmlReadMemory(bytes->data(), static_cast<int>(bytes->size()), base.c_str(), nullptr, XML_PARSE_NONET);
  // A file that parses but has no root element counts as a failure too. The message is built from
  // the collected errors, or from the fallback if there are none.
  if (impl->doc == nullptr || xmlDocGetRootElement(impl->doc) == nullptr) {
    error = errors.Text("Impossibile caricare lo schema \"" + path + "\"");
    return nullptr;
  }
  // Compiles from the tree already parsed above, so the file is not read a second time.
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewDocParserCtxt(impl->doc);
  if (pctxt == nullptr) {
    error = errors.Text("Impossibile leggere lo schema \"" + path + "\"");
    return nullptr;
  }
  // Errors raised while compiling go to the same collector as the parse errors.
  xmlSchemaSetParserStructuredErrors(pctxt, &ErrorCollector::Collect, &errors);
  impl->compiled = xmlSchemaParse(pctxt);
  // The parser context is freed whether or not compiling succeeded.
  xmlSchemaFreeParserCtxt(pctxt);
  if (impl->compiled == nullptr) {
    error = errors.Text("Schema \"" + path + "\" non valido");
    return nullptr;
  }
  // From this point the cache entry and the returned schema share ownership.
  std::shared_ptr<const Impl> shared = std::move(impl);
  if (reusable) {
    std::lock_guard<std::mutex> lock(g_schemasMutex);
    // Clears the map only when the path is new; replacing an existing path never clears it.
    if (Schemas().size() >= kSchemasKept && Schemas().find(path) == Schemas().end()) Schemas().clear();
    Schemas()[path] = CompiledSchema{std::move(*bytes), shared};
  }
  return std::unique_ptr<XmlSchema>(new XmlSchema(std::move(shared)));
}

// Looks up the width by tag name alone, with no context. Results are cached in widths_, nullopt
// included, so a tag that has no declaration is searched only once.
std::optional<int> XmlSchema::MaxLength(std::string_view tagName) const {
  auto cached = widths_.find(tagName);
  if (cached != widths_.end()) return cached->second;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  std::optional<int> width;
  if (const xmlNode* decl = AnyElementDecl(root, tagName)) width = ElementWidth(root, decl, 0);
  widths_.emplace(std::string(tagName), width);
  return width;
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

// The schema is stored in ownSchema_, and schema_ later points at it. If it fails, error_ already
// holds XmlSchema::Load's message.
bool XmlDocument::Load(const std::string& documentPath, const std::string& schemaPath) {
  // Clears the previous document first, so a failed load leaves nothing that can be queried.
  impl_.reset();
  schema_ = nullptr;
  ownSchema_ = XmlSchema::Load(schemaPath, error_);
  if (!ownSchema_) return false;
  return Load(documentPath, *ownSchema_);
}

// schema_ keeps the address of `schema`, so the schema must outlive this document's queries.
bool XmlDocument::Load(const std::string& documentPath, const XmlSchema& schema) {
  impl_.reset();
  schema_ = nullptr;
  std::string why;
  int fd = files::OpenRegular(documentPath, why);
  if (fd < 0) {
    error_ = why;
    return false;
  }
  struct stat st {};
  // This is an early refusal based on the file size. If fstat fails, Parse still counts the bytes
  // it reads and enforces the same limit.
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > kMaxXmlDocumentBytes) {
    ::close(fd);
    error_ = TooLarge();
    return false;
  }
  bool ok = Parse(fd, {}, true, schema, documentPath);
  ::close(fd);
  return ok;
}

bool XmlDocument::LoadBytes(std::string_view bytes, const XmlSchema& schema, const std::string& name) {
  impl_.reset();
  schema_ = nullptr;
  // The size is checked before parsing. `name` serves only as the parser's document name in
  // messages.
  if (bytes.size() > kMaxXmlDocumentBytes) {
    error_ = TooLarge();
    return false;
  }
  return Parse(-1, bytes, false, schema, name);
}

bool XmlDocument::Parse(int fd, std::string_view bytes, bool fromFd, const XmlSchema& schema,
                        const std::string& name) {
  ErrorCollector errors;
  ErrorGuard guard(errors);
  DoctypeWatch doctype;

  // Push parser with no SAX handler of its own, so bytes can be checked chunk by chunk before
  // libxml2 sees them.
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, name.c_str());
  if (ctxt == nullptr) {
    error_ = "Memoria insufficiente per leggere il documento";
    return false;
  }
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  // Lets OnDoctype find the watch. With the externalSubset callback cleared, no external subset is
  // loaded through the SAX handler.
  ctxt->_private = &doctype;
  ctxt->sax->internalSubset = &OnDoctype;
  ctxt->sax->externalSubset = nullptr;

  std::size_t total = 0;
  bool tooLarge = false;
  AttributeCount attributes;
  bool tooManyAttributes = false;
  std::string readError;
  if (fromFd) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      // A read interrupted by a signal is retried, not reported as an error.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readError = std::string("Errore di lettura del documento: ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      // The bytes are counted as they are read, so a file that grew after fstat is still stopped
      // at the limit.
      total += static_cast<std::size_t>(n);
      if (total > kMaxXmlDocumentBytes) {
        tooLarge = true;
        break;
      }
      // The attributes are counted before libxml2 sees the chunk, so an over-limit chunk is never
      // parsed.
      if (!attributes.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
        tooManyAttributes = true;
        break;
      }
      xmlParseChunk(ctxt, buffer.data(), static_cast<int>(n), 0);
      // Stops after a DOCTYPE or once the parser has stopped, since further chunks would not be
      // parsed.
      if (doctype.seen || ctxt->disableSAX) break;
    }
  } else {
    constexpr std::size_t kChunk = 64 * 1024;
    // Same chunking for bytes in memory. The loop condition checks the DOCTYPE watch and the
    // parser state before each chunk.
    for (std::size_t at = 0; at < bytes.size() && !doctype.seen && !ctxt->disableSAX; at += kChunk) {
      std::size_t n = std::min(kChunk, bytes.size() - at);
      if (!attributes.Feed(bytes.substr(at, n))) {
        tooManyAttributes = true;
        break;
      }
      xmlParseChunk(ctxt, bytes.data() + at, static_cast<int>(n), 0);
    }
  }
  // Input is ended only after a complete, accepted read. This final call lets libxml2 report
  // errors found at the end of input, such as unclosed elements.
  if (!doctype.seen && !tooLarge && !tooManyAttributes && readError.empty())
    xmlParseChunk(ctxt, nullptr, 0, 1);

  // The tree is taken from the context and wellFormed read before the context is freed, so both
  // survive it.
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  bool wellFormed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  // The Impl owns the tree from here, so every early return below frees it.
  auto impl = std::make_unique<Impl>();
  impl->doc = doc;

  // The checks run in a fixed order: size, attributes, read error, emptiness, DOCTYPE,
  // well-formedness, then the schema.
  if (tooLarge) {
    error_ = TooLarge();
    return false;
  }
  if (tooManyAttributes) {
    error_ = TooManyAttributes();
    return false;
  }
  if (!readError.empty()) {
    error_ = readError;
    return false;
  }
  if ((fromFd && total == 0) || (!fromFd && bytes.empty())) {
    error_ = "Il documento e' vuoto";
    return false;
  }
  // A DOCTYPE is refused whether the hook fired or the parsed tree carries a subset.
  if (doctype.seen || (doc != nullptr && (doc->intSubset != nullptr || doc->extSubset != nullptr))) {
    error_ = "Il documento contiene una dichiarazione DOCTYPE, non ammessa nei documenti di pratica";
    return false;
  }
  if (!wellFormed || doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
    error_ = errors.Text("Documento XML non leggibile");
    return false;
  }

  // Validation messages go to the collector after any kept earlier, so Text reports them in that
  // order.
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema.impl_->compiled);
  if (vctxt == nullptr) {
    error_ = "Memoria insufficiente per validare il documento";
    return false;
  }
  xmlSchemaSetValidStructuredErrors(vctxt, &ErrorCollector::Collect, &errors);
  int rc = xmlSchemaValidateDoc(vctxt, doc);
  xmlSchemaFreeValidCtxt(vctxt);
  // Zero means valid. A positive code (invalid document) and a negative one (internal failure) are
  // both refused.
  if (rc != 0) {
    error_ = errors.Text("Documento non conforme allo schema");
    return false;
  }
  // The tree and the schema are set only on success, together, and the previous error is cleared.
  impl_ = std::move(impl);
  schema_ = &schema;
  error_.clear();
  return true;
}

namespace {

// Builds "prefix:name" as written in the document and compares it with tagName, so "a:Nome" does
// not match "Nome". `scratch` is reused across calls to avoid allocating for every node.
bool QualifiedNameIs(const xmlNode* n, std::string_view tagName, std::string& scratch) {
  scratch.clear();
  if (n->ns != nullptr && n->ns->prefix != nullptr) {
    scratch = reinterpret_cast<const char*>(n->ns->prefix);
    scratch += ':';
  }
  scratch += reinterpret_cast<const char*>(n->name);
  return scratch == tagName;
}

// The occurrence-th (0-based) element named `tagName` below `root`, in document order, or null.
const xmlNode* FindElement(const xmlNode* root, std::string_view tagName, std::size_t occurrence) {
  std::size_t seen = 0;
  std::string qname;
  for (const xmlNode* n = root->children; n != nullptr; n = NextInOrder(n, root)) {
    if (n->type != XML_ELEMENT_NODE || !QualifiedNameIs(n, tagName, qname)) continue;
    if (seen++ == occurrence) return n;
  }
  return nullptr;
}

// The declaration a `ref` points to, or the declaration itself.
const xmlNode* Resolved(const xmlNode* schemaRoot, const xmlNode* decl) {
  // A `ref` whose target is not a global element yields null.
  auto ref = Attr(decl, "ref");
  return ref ? GlobalDecl(schemaRoot, "element", LocalPart(*ref)) : decl;
}

// The complex type of an element declaration: its anonymous type or the named one it gives.
const xmlNode* ComplexTypeOf(const xmlNode* schemaRoot, const xmlNode* decl) {
  // An anonymous complexType wins over a `type` attribute. A simple or built-in type yields null.
  if (const xmlNode* anonymous = FirstXsChild(decl, "complexType")) return anonymous;
  auto type = Attr(decl, "type");
  return type ? GlobalDecl(schemaRoot, "complexType", LocalPart(*type)) : nullptr;
}

// The declaration of child `name` in a content model (sequences, choices, groups, extensions), not
// looking inside the children's own declarations.
const xmlNode* ChildDecl(const xmlNode* schemaRoot, const xmlNode* model, std::string_view name, int depth) {
  // Elements match by name, or by a ref's local part. Compositors and complexContent are searched
  // recursively, and a group ref follows the global group.
  if (model == nullptr || depth > kMaxTypeDepth) return nullptr;
  for (const xmlNode* c = model->children; c != nullptr; c = c->next) {
    if (IsXs(c, "element")) {
      if (NameIs(c, name)) return c;
      auto ref = Attr(c, "ref");
      if (ref && LocalPart(*ref) == name) return Resolved(schemaRoot, c);
      continue;
    }
    const xmlNode* inner = nullptr;
    if (IsXs(c, "sequence") || IsXs(c, "choice") || IsXs(c, "all") || IsXs(c, "complexContent")) {
      inner = ChildDecl(schemaRoot, c, name, depth + 1);
    } else if (IsXs(c, "extension")) {
      auto base = Attr(c, "base");
      if (base)
        inner =
            ChildDecl(schemaRoot, GlobalDecl(schemaRoot, "complexType", LocalPart(*base)), name, depth + 1);
      // An extension's own particles are searched only when its base type does not declare the
      // child.
      if (inner == nullptr) inner = ChildDecl(schemaRoot, c, name, depth + 1);
    } else if (IsXs(c, "group")) {
      auto ref = Attr(c, "ref");
      inner = ref ? ChildDecl(schemaRoot, GlobalDecl(schemaRoot, "group", LocalPart(*ref)), name, depth + 1)
                  : ChildDecl(schemaRoot, c, name, depth + 1);
    }
    if (inner != nullptr) return inner;
  }
  return nullptr;
}

// The declaration that governs `node`: the document element's global declaration, then each
// ancestor's content model down to the node. Null when the path cannot be followed.
const xmlNode* DeclarationOf(const xmlNode* schemaRoot, const xmlNode* node) {
  std::vector<const xmlNode*> path;
  // The path runs from the node up to the document element, using local names without prefixes.
  for (const xmlNode* n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) path.push_back(n);
  // Paths deeper than 64 elements are not followed.
  if (path.empty() || path.size() > 64) return nullptr;
  std::string_view rootName = reinterpret_cast<const char*>(path.back()->name);
  const xmlNode* decl = GlobalDecl(schemaRoot, "element", rootName);
  for (auto it = path.rbegin() + 1; decl != nullptr && it != path.rend(); ++it) {
    std::string_view name = reinterpret_cast<const char*>((*it)->name);
    // Each step resolves a ref, takes the complex type and finds the child. A null at any step
    // ends the loop with null.
    decl = ChildDecl(schemaRoot, ComplexTypeOf(schemaRoot, Resolved(schemaRoot, decl)), name, 0);
  }
  return decl;
}

}  // namespace

std::optional<std::string> XmlDocument::Text(std::string_view tagName, std::size_t occurrence) const {
  if (!impl_ || impl_->doc == nullptr) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  if (root == nullptr) return std::nullopt;
  const xmlNode* n = FindElement(root, tagName, occurrence);
  if (n == nullptr) return std::nullopt;
  // The content is all descendant text joined together. An empty element gives "", not nullopt.
  xmlChar* content = xmlNodeGetContent(n);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// Returns only direct element children, each with its local name and full text. A missing element
// gives nullopt; an element without element children gives an empty vector.
std::optional<std::vector<XmlDocument::Child>> XmlDocument::Children(std::string_view tagName,
                                                                     std::size_t occurrence) const {
  if (!impl_ || impl_->doc == nullptr) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  const xmlNode* n = root ? FindElement(root, tagName, occurrence) : nullptr;
  if (n == nullptr) return std::nullopt;
  std::vector<Child> children;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    xmlChar* content = xmlNodeGetContent(c);
    children.push_back(
        {reinterpret_cast<const char*>(c->name), content ? reinterpret_cast<const char*>(content) : ""});
    xmlFree(content);
  }
  return children;
}

// Uses the same walk and name matching as FindElement, so occurrences 0 to Count-1 can be used
// with Text and MaxLength.
std::size_t XmlDocument::Count(std::string_view tagName) const {
  if (!impl_ || impl_->doc == nullptr) return 0;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  if (root == nullptr) return 0;
  std::size_t count = 0;
  std::string qname;
  for (const xmlNode* n = root->children; n != nullptr; n = NextInOrder(n, root))
    if (n->type == XML_ELEMENT_NODE && QualifiedNameIs(n, tagName, qname)) ++count;
  return count;
}

std::optional<int> XmlDocument::MaxLength(std::string_view tagName, std::size_t occurrence) const {
  if (!impl_ || impl_->doc == nullptr || schema_ == nullptr) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  const xmlNode* n = root ? FindElement(root, tagName, occurrence) : nullptr;
  if (n == nullptr) return std::nullopt;
  const xmlNode* schemaRoot = xmlDocGetRootElement(schema_->impl_->doc);
  // The declaration reached through the node's ancestors comes first, so the same tag under
  // different parents can have different widths. If that declaration exists but gives no width,
  // nullopt is returned without the name-only fallback.
  if (const xmlNode* decl = DeclarationOf(schemaRoot, n)) return ElementWidth(schemaRoot, decl, 0);
  return schema_->MaxLength(tagName);
}

// Checks leaf elements, the root included, in document order, and returns the first refused code
// point together with its element's local name.
std::optional<XmlDocument::Found> XmlDocument::FindLeafCharacter(
    const std::function<bool(char32_t)>& refused) const {
  if (!impl_ || impl_->doc == nullptr) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(impl_->doc);
  for (const xmlNode* n = root; n != nullptr; n = NextInOrder(n, root)) {
    if (n->type != XML_ELEMENT_NODE) continue;
    bool leaf = true;
    for (const xmlNode* c = n->children; c != nullptr && leaf; c = c->next)
      leaf = c->type != XML_ELEMENT_NODE;
    if (!leaf) continue;
    xmlChar* content = xmlNodeGetContent(n);
    std::u32string text = text::ToCodePoints(content ? reinterpret_cast<const char*>(content) : "");
    xmlFree(content);
    // An empty container (declared with child elements, here without any) holds only the line
    // breaks and indentation of the document's layout: nothing of it is ever typed.
    const bool layout = std::all_of(
        text.begin(), text.end(), [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    // Whitespace is skipped only for an element declared with a complex type without
    // simpleContent. Whitespace in a simple-typed or undeclared leaf is still checked.
    if (layout && !text.empty() && schema_ != nullptr) {
      const xmlNode* schemaRoot = xmlDocGetRootElement(schema_->impl_->doc);
      const xmlNode* decl = DeclarationOf(schemaRoot, n);
      const xmlNode* type = decl ? ComplexTypeOf(schemaRoot, Resolved(schemaRoot, decl)) : nullptr;
      if (type != nullptr && FirstXsChild(type, "simpleContent") == nullptr) continue;
    }
    for (char32_t c : text)
      if (refused(c)) return Found{reinterpret_cast<const char*>(n->name), c};
  }
  return std::nullopt;
}

}  // namespace fendrix::platform
