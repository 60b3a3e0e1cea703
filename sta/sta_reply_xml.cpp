/*
 * Reads the service's XML replies into plain values using libxml2. Parse builds a document owned
 * by Doc, which frees it on every return and throw. The helpers walk elements by their prefixed
 * names, either over the direct children of a node or depth first through the whole tree.
 * leggiListaPratica fills a RisultatoRicerca from a search reply, and TestoDocumento returns the
 * text of one document element; both throw StaError 100 when the reply does not parse. Numbers go
 * through ToInt32, and Significant skips empty and zero values.
 */
#include "sta/sta_reply_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "common/text.h"
#include "sta/clsSTA.h"
#include "sta/sta_protocol.h"

namespace fendrix::sta {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The reply is UTF-8 by now, whatever its declaration says. libxml2's default limits stay on (no
// XML_PARSE_HUGE): they keep entity expansion of a hostile reply in check, and allow a document text
// of up to 10 MB of Base64.
Doc Parse(std::string_view reply) {
  // The "UTF-8" argument overrides whatever encoding the reply declares. XML_PARSE_NONET stops
  // network fetches, and parse messages are not printed. A reply that does not parse gives an
  // empty Doc.
  return Doc(xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// The element's name as the document writes it, prefix included.
std::string QualifiedName(const xmlNode* node) {
  std::string name = reinterpret_cast<const char*>(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    // A node named "identificativoPratica" in a namespace with prefix "stalib" gives
    // "stalib:identificativoPratica"; an element in a default namespace has no prefix and keeps
    // its bare name.
    return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  }
  return name;
}

std::string Text(const xmlNode* node) {
  // xmlNodeGetContent joins the text of every descendant, and the copy it returns is freed here.
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return out;
}

template <typename F>
void ForEachChildElement(const xmlNode* parent, F&& f) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) f(child);
  }
}

// A value of the reply counts when it says something: not empty and not the number 0.
bool Significant(const std::string& value) {
  std::string trimmed = text::Trim(value);
  if (trimmed.empty()) return false;
  try {
    // Example: "", " 0 " and "000" are not significant, while "12" is; "AB123CD" makes ToInt32
    // throw and so counts.
    return ToInt32(trimmed) != 0;
  } catch (const StaError&) {
    return true;  // plates and case types hold letters
  }
}

const xmlNode* FirstElementNamed(const xmlNode* node, std::string_view name) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    // Depth first in document order: a node is tested before its children, and its children before
    // its later siblings.
    if (QualifiedName(node) == name) return node;
    if (const xmlNode* found = FirstElementNamed(node->children, name)) return found;
  }
  return nullptr;
}

}  // namespace

std::string DataItaliana(std::string_view serviceDate) {
  // The time part from 'T' on is dropped, and blank dates give "". The parts are taken as
  // year-month-day without checking, so "2005-03" throws error 9.
  std::string_view date = serviceDate.substr(0, serviceDate.find('T'));
  if (text::Trim(date).empty()) return "";
  auto parts = text::Split(date, "-");
  if (parts.size() < 3) throw StaError(9, "Indice non compreso nell'intervallo");
  return parts[2] + "/" + parts[1] + "/" + parts[0];
}

void leggiListaPratica(std::string_view reply, RisultatoRicerca& r) {
  Doc doc = Parse(reply);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr) throw StaError(100, "Errore durante la lettura della risposta");
  // Reset only after the parse succeeded, so a parse failure leaves r as it was.
  r = RisultatoRicerca{};
  ForEachChildElement(root, [&](const xmlNode* lista) {
    if (QualifiedName(lista) != "listaPratica") return;
    ForEachChildElement(lista, [&](const xmlNode* field) {
      std::string name = QualifiedName(field);
      std::string value = Text(field);
      if (name == "stalib:identificativoPratica" || name == "identificativoPratica") {
        ForEachChildElement(field, [&](const xmlNode* id) {
          std::string idName = QualifiedName(id);
          std::string idValue = Text(id);
          // Empty or zero ids are skipped. idProtocolloDTT and idPratica still go through ToInt32,
          // which can throw midway and leave the fields read so far.
          if (!Significant(idValue)) return;
          if (idName == "idProtocolloDTT") r.protocolloDTT = ToInt32(idValue);
          if (idName == "protocolloAci") r.protocolloACI = idValue;
          if (idName == "idPratica") r.protocolloAgenzia = ToInt32(idValue);
        });
      } else if (name == "dataLavorazione") {
        r.dataLavorazione = DataItaliana(value);
      } else if (name == "dataPresentazione") {
        r.dataPresentazione = DataItaliana(value);
      } else if (Significant(value)) {
        if (name == "tipoPratica") r.tipoPratica = value;
        if (name == "targa") r.targa = value;
        if (name == "statoPratica") r.statoPratica = value;
      }
    });
  });
}

std::string TestoDocumento(std::string_view reply, int tipoDocumento) {
  Doc doc = Parse(reply);
  if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    throw StaError(100, "Errore durante la lettura del file XML");
  }
  std::string_view element;
  // Any other type throws before the element is searched for.
  switch (tipoDocumento) {
    case tpCDP:
    case tpCDR:
      element = "documentoAci";
      break;
    case tpCDC:
    case tpTAG:
      element = "documentoDTT";
      break;
    default:
      throw StaError(100, "Errore sulla tipologia di documento");
  }
  // The search covers the whole tree from the root and takes the first match in document order.
  const xmlNode* node = FirstElementNamed(xmlDocGetRootElement(doc.get()), element);
  if (node == nullptr) {
    throw StaError(91, "Elemento " + std::string(element) + " assente nella risposta");
  }
  return Text(node);
}

}  // namespace fendrix::sta
