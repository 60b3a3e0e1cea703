/*
 * Simulates the STA web service in-process. Each request document is parsed with libxml2 into a
 * Request and checked against the configured organisation, then the user credentials. The answer
 * is an ISO-8859-1 reply document. Inserted cases live in a map keyed by DTT protocol and guarded
 * by a mutex. Processing, printing and error lookups find a case by both protocols and then change
 * or report it. FormField decodes the url-encoded form field that carries the request.
 */
#include "sim/sta/sta_service.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <climits>
#include <ctime>
#include <memory>

#include "common/text.h"
#include "sim/sta/pdf_writer.h"

namespace fendrix::stasim {

// What the simulator reads of a request document.
struct Request {
  // Set only when libxml2 yields a root element; otherwise every other field keeps its default.
  bool wellFormed = false;
  std::string user, password, organisation, organisationPassword, lavorazione, targa, tipo;
  // These hold 0 when the element is missing, not a number, or outside 32 bits, so Handle treats 0
  // as "not given".
  int32_t idPratica = 0, idProtocolloDTT = 0;
  int32_t agenziaDa = 0, agenziaA = 0, dttDa = 0, dttA = 0;
};

namespace {

// Blanks around the text are trimmed; "abc" makes stoll throw and "9999999999" exceeds INT32_MAX,
// and both give 0.
int32_t Number(const std::string& text) {
  try {
    std::size_t used = 0;
    long long v = std::stoll(text::Trim(text), &used);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
  } catch (...) {
    return 0;
  }
}

// Searches depth-first in document order over node, its later siblings and all their descendants,
// and the first match wins. libxml2 keeps the prefix apart from the name, so "stalib:lavorazione"
// matches "lavorazione".
const xmlNode* FindLocal(const xmlNode* node, std::string_view name) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name == reinterpret_cast<const char*>(node->name)) return node;
    if (const xmlNode* found = FindLocal(node->children, name)) return found;
  }
  return nullptr;
}

std::string TextOf(const xmlNode* root, std::string_view name) {
  const xmlNode* node = FindLocal(root, name);
  if (node == nullptr) return "";
  // xmlNodeGetContent joins the text of all descendants into a newly allocated string, which is
  // released with xmlFree.
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return out;
}

Request ParseRequest(std::string_view document) {
  Request r;
  // The unique_ptr frees the tree on every return path. NONET stops network fetches, and NOERROR
  // and NOWARNING silence diagnostics for malformed requests.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (root == nullptr) return r;
  r.wellFormed = true;
  r.user = TextOf(root, "codiceUtente");
  r.password = TextOf(root, "passwordUtente");
  r.organisation = TextOf(root, "codiceOrganizzazione");
  r.organisationPassword = TextOf(root, "passwordOrganizzazione");
  r.lavorazione = TextOf(root, "lavorazione");
  r.targa = TextOf(root, "targa");
  r.tipo = TextOf(root, "tipoPratica");
  r.idPratica = Number(TextOf(root, "idPratica"));
  r.idProtocolloDTT = Number(TextOf(root, "idProtocolloDTT"));
  r.agenziaDa = Number(TextOf(root, "protocolloAgenziaDa"));
  r.agenziaA = Number(TextOf(root, "protocolloAgenziaA"));
  r.dttDa = Number(TextOf(root, "protocolloDTTDa"));
  r.dttA = Number(TextOf(root, "protocolloDTTA"));
  return r;
}

// Element text for the reply: XML specials escaped, in the reply's ISO-8859-1.
std::string Escaped(std::string_view utf8) { return text::EscapeXml(text::Utf8ToLatin1(utf8)); }

// Returns local time to the second with no zone suffix, as stored in a case's dates.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// value goes in as given, so callers escape it first. xmlns="" takes the element out of the reply
// root's default namespace.
std::string Field(std::string_view name, const std::string& value) {
  return "<" + std::string(name) + " xmlns=\"\">" + value + "</" + std::string(name) + ">";
}

}  // namespace

// Example: "XMLRequest=a+b%2Fc&x=1" with name "XMLRequest" gives "a b/c". Only the first matching
// pair is decoded, and a "%" without two hex digits after it stays literal.
std::string FormField(std::string_view body, std::string_view name) {
  std::string key = std::string(name) + "=";
  for (auto& pair : text::Split(body, "&")) {
    if (pair.rfind(key, 0) != 0) continue;
    std::string out;
    for (std::size_t i = key.size(); i < pair.size(); ++i) {
      if (pair[i] == '+') {
        out += ' ';
      } else if (pair[i] == '%' && i + 2 < pair.size() &&
                 std::isxdigit(static_cast<unsigned char>(pair[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(pair[i + 2]))) {
        out += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += pair[i];
      }
    }
    return out;
  }
  return "";
}

StaService::StaService(ServiceOptions options) : options_(std::move(options)) {}

// The root is "risposta" plus the service name, in namespace base/apista/Risposta plus the
// service. The prefix stalib names the Library namespace, and every reply carries codiceEsito OK
// or KO.
std::string StaService::Handle(std::string_view service, std::string_view request) {
  std::string root = "risposta" + std::string(service);
  std::string rootType = "Risposta" + std::string(service);
  auto reply = [&](bool ok, const std::string& description, const std::string& content) {
    std::string base = options_.namespaceBase + "/apista/";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<" + root + " xmlns:stalib=\"" + base +
           "Library\" xmlns=\"" + base + rootType + "\">\r\n\t<stalib:esito>\r\n\t\t" +
           Field("codiceEsito", ok ? "OK" : "KO") + "\r\n\t\t" + Field("descrizioneEsito", description) +
           "\r\n\t</stalib:esito>\r\n" + content + "</" + root + ">\r\n";
  };

  Request r = ParseRequest(request);
  if (!r.wellFormed) {
    if (service == "InserimentoPratica") return reply(false, "Tracciato XML non conforme allo schema", "");
    return reply(false, "Richiesta non leggibile", "");
  }
  // Credentials are checked before the lock, so a refusal never waits on other requests.
  if (r.organisation != options_.organisation || r.organisationPassword != options_.organisationPassword) {
    return reply(false, "Organizzazione non riconosciuta", "");
  }
  if (r.user != options_.user || r.password != options_.password) {
    return reply(false, "Credenziali utente non valide", "");
  }

  // Every read and write of cases_ and nextDtt_ below happens under this lock.
  std::lock_guard lock(mutex_);
  std::string content;
  std::string failure;
  if (service == "ListaPratica") {
    for (auto& [dtt, c] : cases_) {
      // A range counts only when its lower bound is non-zero, so connetti's search for DTT 0 to 0
      // matches no case yet still answers OK.
      bool byAgency = r.agenziaDa != 0 && c.agenzia >= r.agenziaDa && c.agenzia <= r.agenziaA;
      bool byDtt = r.dttDa != 0 && c.dtt >= r.dttDa && c.dtt <= r.dttA;
      if (!byAgency && !byDtt) continue;
      content += "\t<listaPratica>\r\n\t\t<stalib:identificativoPratica>" +
                 Field("idProtocolloDTT", std::to_string(c.dtt)) + Field("protocolloAci", Escaped(c.aci)) +
                 Field("idPratica", std::to_string(c.agenzia)) + "</stalib:identificativoPratica>\r\n\t\t" +
                 Field("tipoPratica", Escaped(c.tipo)) + Field("targa", Escaped(c.targa)) +
                 Field("statoPratica", c.stato) + Field("dataLavorazione", c.dataLavorazione) +
                 Field("dataPresentazione", c.dataPresentazione) + "\r\n\t</listaPratica>\r\n";
    }
    return reply(true, "Ricerca eseguita", content);
  }

  if (service == "InserimentoPratica") {
    if (options_.outsideHours) {
      return reply(false, "Le richieste non rientrano nell'orario di servizio", "");
    }
    if (r.idPratica == 0 || r.tipo.empty()) {
      return reply(false, "Inserimento Fallito: protocollo o tipo pratica assente", "");
    }
    // The agency protocol must be unique among all stored cases, cancelled ones included.
    for (auto& [dtt, c] : cases_) {
      if (c.agenzia == r.idPratica) {
        return reply(false, "Protocollo pratica " + std::to_string(r.idPratica) + " in uso", "");
      }
    }
    Case c;
    c.agenzia = r.idPratica;
    // DTT protocols are handed out in order from 7000001, and the ACI protocol follows from it,
    // e.g. "AC7000001".
    c.dtt = nextDtt_++;
    c.aci = "AC" + std::to_string(c.dtt);
    c.tipo = r.tipo;
    c.targa = r.targa;
    c.stato = "INSERITA";
    c.dataLavorazione = Now();
    cases_[c.dtt] = c;
    return reply(true, "Pratica inserita con successo",
                 "\t<stalib:identificativoPratica>" + Field("idProtocolloDTT", std::to_string(c.dtt)) +
                     Field("idPratica", std::to_string(c.agenzia)) + "</stalib:identificativoPratica>\r\n");
  }

  // Every service below needs an existing case, so an unknown service with no matching case
  // answers "Pratica non trovata", not "Servizio sconosciuto".
  Case* c = Find(r.idProtocolloDTT, r.idPratica);
  if (c == nullptr) return reply(false, "Pratica non trovata", "");

  if (service == "LavorazionePratica") {
    if (r.lavorazione == "01") {
      // A case without a plate gets state ERRATA and error class E01, which ErrorePratica later
      // reports.
      if (c->targa.empty()) {
        c->stato = "ERRATA";
        // Stored already as a character reference, because ErrorePratica writes this text without
        // Escaped.
        c->errore = "Targa assente: identit&#xe0; del veicolo non verificabile";
        c->classe = "E01";
        return reply(false, "Pratica non valida: consultare l'errore", "");
      }
      c->stato = "VALIDATA";
      c->dataLavorazione = Now();
      return reply(true, "Pratica validata", "");
    }
    if (r.lavorazione == "02") {
      // Only a successful "01" sets VALIDATA, so presentation must follow validation.
      if (c->stato != "VALIDATA") return reply(false, "La pratica deve essere validata prima", "");
      c->stato = "PRESENTATA";
      c->dataPresentazione = Now();
      return reply(true, "Pratica presentata", "");
    }
    if (r.lavorazione == "06") {
      if (c->stato == "PRESENTATA")
        return reply(false, "Pratica presentata: cancellazione non consentita", "");
      c->stato = "CANCELLATA";
      return reply(true, "Pratica cancellata", "");
    }
    return reply(false, "Codice di lavorazione sconosciuto", "");
  }

  if (service == "StampaPratica") {
    std::vector<std::string> lines = {
        "Protocollo agenzia: " + std::to_string(c->agenzia), "Protocollo DTT: " + std::to_string(c->dtt),
        "Protocollo ACI: " + c->aci, "Targa: " + c->targa, "Stato: " + c->stato};
    // Line breaks inside the Base64 text go as character references, so they survive XML parsing.
    auto encode = [](const std::string& pdf) {
      return text::ReplaceAll(Base64Lines(pdf), "\r\n", "&#13;&#10;");
    };
    return reply(true, "Documenti disponibili",
                 "\t" + Field("documentoAci", encode(MakePdf("Certificato di proprieta' ACI", lines))) +
                     "\r\n\t" + Field("documentoDTT", encode(MakePdf("Ricevuta DTT", lines))) + "\r\n");
  }

  if (service == "ErrorePratica") {
    // A case with no error still answers OK, with no error elements.
    if (c->errore.empty()) return reply(true, "Nessun errore per la pratica", "");
    return reply(
        true, "Errore della pratica",
        "\t" + Field("descrizioneErrore", c->errore) + "\r\n\t" + Field("classe", c->classe) + "\r\n");
  }
  return reply(false, "Servizio sconosciuto", "");
}

// The DTT protocol is the map key, and the agency protocol must match too, so a right DTT with a
// wrong agency finds nothing.
StaService::Case* StaService::Find(int32_t dtt, int32_t agenzia) {
  auto it = cases_.find(dtt);
  if (it == cases_.end() || it->second.agenzia != agenzia) return nullptr;
  return &it->second;
}

}  // namespace fendrix::stasim
