/*
 * Implements clsPrenota's operations on the process-wide fields it exposes as read-only properties
 * (GL_ESITO, BufferStampa, the return codes, TestoSchermo). A submission runs in a fixed order:
 * XML_Read_And_Send clears the return fields, LeggiTipoPratica maps the document's type number to
 * a transaction code, and the route's driver fills and sends the host form. Then
 * AttendiMessaggioTardivo waits for a late answer, AnalizzaMessaggio interprets the message line
 * (pressing keys or calling LeggiPrenotazione for the booking code), and for "ST" submissions
 * ElaboraStampa extracts the CIC, plate or protocol number from the printout before cleaning it.
 */
#include "facade/clsPrenota.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "common/message_box.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "facade/instradamento.h"
#include "facade/pulizia_stampa.h"
#include "platform/event_loop.h"
#include "platform/xml_document.h"
#include "session/process_state.h"
#include "session/screen_rows.h"
#include "transactions/errore_driver.h"

namespace fendrix {

namespace g = ::fendrix;  // the process-wide fields, where a property of the same name would hide them
using text::ContainsNoCase;
using text::Trim;

namespace {

constexpr std::int32_t kErroreInatteso = 51;  // a failure the program did not foresee
// Upper bound on transmits while the host keeps asking for a key press.
constexpr int kRipetizioniPremere = 20;
// At 50 ms a pass, 400 passes bound the booking-code read to 20 s.
constexpr int kPassiPrenotazione = 400;
constexpr int kPassiStampa = 2600;  // the print bound: 130 s in 50 ms passes

// The number in the case document's "<TipoPratica>" element -> transaction code.
constexpr std::array<std::string_view, 26> kTipiPratica = {
    "",     "PR67", "PR89", "PRFR",   "AGTP",   "PDCC",   "ST00", "ST30",   "ST40",
    "ST50", "ST60", "ST61", "ST61-A", "ST62",   "ST62-A", "ST70", "ST70-A", "ST60-A",
    "AIMV", "AIMV", "AIMV", "ST71",   "ST71-A", "PO89",   "ST63", "ST64"};

// Parses an optional sign and decimal digits only: "+7" gives 7 and "-3" gives -3, while "", "-",
// "12a" or " 5" give nullopt. The bound is checked after each digit, so the value is at most
// 100000 and never overflows.
std::optional<long> Numero(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > 100000) return std::nullopt;
  }
  return s[0] == '-' ? -v : v;
}

// The case document's type element, found whatever the case of its name.
constexpr std::string_view kEtichetta = "<TipoPratica>";

// Folds only ASCII a-z, so other bytes must match exactly; false when fewer than cercato.size()
// bytes remain after `at`, which callers keep below testo.size().
bool UgualeSenzaMaiuscole(std::string_view testo, std::size_t at, std::string_view cercato) {
  if (testo.size() - at < cercato.size()) return false;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < cercato.size(); ++i)
    if (up(testo[at + i]) != up(cercato[i])) return false;
  return true;
}

// Byte offset of the type element's start tag in `testo`, or npos. Comments, CDATA sections and
// processing instructions are stepped over whole: a tag written inside them is not the element.
std::size_t CercaEtichetta(std::string_view testo) {
  struct Salto {
    std::string_view apre, chiude;
  };
  static constexpr Salto kSalti[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  // The tag test comes before the skip test because no skip opener can also match "<TipoPratica>".
  for (std::size_t at = testo.find('<'); at != std::string_view::npos; at = testo.find('<', at + 1)) {
    if (UgualeSenzaMaiuscole(testo, at, kEtichetta)) return at;
    for (const Salto& salto : kSalti) {
      if (testo.compare(at, salto.apre.size(), salto.apre) != 0) continue;
      std::size_t fine = testo.find(salto.chiude, at + salto.apre.size());
      // An unterminated comment, CDATA section or instruction hides everything after it.
      if (fine == std::string_view::npos) return std::string_view::npos;
      // Moves to the last byte of the closer, so the next find starts past it: in "<!--
      // <TipoPratica> -->" the inner tag is never tested.
      at = fine + salto.chiude.size() - 1;
      break;
    }
  }
  return std::string_view::npos;
}

// Text a booking message leaves once its words and marks are removed.
std::string SoloCodice(const std::string& msg) {
  // Example: "*PRENOTAZIONE ASSEGNATO AB12-34.*" loses its words, then "*", spaces, "-" and "." to
  // leave "AB1234". "DOMANDA" is removed before "OMANDA", so a full word leaves no stray "D".
  std::string s = msg;
  for (const char* w : {"CODICE", "PRENOTAZIONE", "ASSEGNATO", "DOMANDA", "OMANDA", "ACCETTATA", "*", "<",
                        ">", " ", "-", "."})
    s = text::ReplaceAll(s, w, "", true);
  return Trim(s);
}

}  // namespace

clsPrenota::clsPrenota(OperazioniSessione& sessione) : ops_(&sessione) {}

clsPrenota::~clsPrenota() {
  // Clears SessioneHost only while it still points at this object's session; a later clsPrenota
  // may have replaced it.
  if (telnet_ && g::SessioneHost == telnet_.get()) g::SessioneHost = nullptr;
  // ownOps_ was built from *telnet_, so it is released before the session.
  ownOps_.reset();
  telnet_.reset();
}

std::string clsPrenota::GL_ESITO() const { return Trim(text::ReplaceAll(g::GL_ESITO, "*", "")); }
std::string clsPrenota::GL_STATUS() const { return g::GL_STATUS; }
std::string clsPrenota::GL_BLOCCO() const { return g::GL_BLOCCO; }
std::string clsPrenota::TipoPratica() const { return g::TipoPratica; }
std::string clsPrenota::CodicePrenotazione() const { return g::CodicePrenotazione; }
std::string clsPrenota::CausaleDiRitorno() const { return g::CausaleDiRitorno; }
std::string clsPrenota::TargaDiRitorno() const { return g::TargaDiRitorno; }
std::string clsPrenota::CFdiRitorno() const { return g::CFdiRitorno; }
std::string clsPrenota::CICdiRitorno() const { return g::CICdiRitorno; }
std::string clsPrenota::DomandaDiRitorno() const { return g::DomandaDiRitorno; }
std::string clsPrenota::CodiceImpresaDiRitorno() const { return g::CodiceImpresaDiRitorno; }
std::string clsPrenota::TelaioDiRitorno() const { return g::TelaioDiRitorno; }
std::string clsPrenota::BufferStampa() const { return g::BufferStampa; }

std::int16_t clsPrenota::Connessione(const std::string& TMatricola, const std::string& TPassword,
                                     const std::string& TCodiceAgenzia, bool GLVisibile) {
  return ops_->Connessione(TMatricola, TPassword, TCodiceAgenzia, GLVisibile);
}

std::int16_t clsPrenota::StopGlink() { return ops_->StopGlink(); }

std::string clsPrenota::LeggiTipoPratica(const std::string& XMLFilePath) {
  // Cleared first: a failed read leaves it empty, which Numero rejects, giving "errore".
  g::TipoPratica.clear();
  std::string motivo;
  int fd = files::OpenRegular(XMLFilePath, motivo);
  if (fd >= 0) {
    // Never more than the loading limit: past it the driver's loader refuses the document itself.
    std::string testo;
    char blocco[64 * 1024];
    // Reads whole 64 KiB blocks, so the text may pass the limit by at most one block before the
    // loop stops.
    while (testo.size() < platform::kMaxXmlDocumentBytes) {
      ssize_t n = ::read(fd, blocco, sizeof blocco);
      if (n < 0 && errno == EINTR) continue;
      // End of file or a read error ends reading; whatever was read is still searched.
      if (n <= 0) break;
      testo.append(blocco, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t at = CercaEtichetta(testo);
    if (at != std::string::npos)
      g::TipoPratica =
          Trim(text::ReplaceAll(text::Left(testo.substr(at + kEtichetta.size(), 8), 2), "<", ""));
    else
      motivo = "no <TipoPratica> element in \"" + XMLFilePath + "\"" +
               (testo.size() >= 2 && (testo[0] == '\xFF' || testo[0] == '\xFE' || testo[1] == '\0')
                    ? " (UTF-16 text: case documents are read as UTF-8 or single-byte text)"
                    : "");
  }
  if (!motivo.empty()) Avviso("case type not read: " + motivo);
  auto n = Numero(g::TipoPratica);
  // Index 0 and anything from 26 up have no transaction code.
  if (!n || *n < 1 || *n >= static_cast<long>(kTipiPratica.size())) {
    // Warns here only when no reason was reported above, so one failure gives one warning.
    if (motivo.empty())
      Avviso("case type \"" + g::TipoPratica + "\" of \"" + XMLFilePath + "\" is not known");
    return "errore";
  }
  return std::string(kTipiPratica[static_cast<std::size_t>(*n)]);
}

std::int32_t clsPrenota::XML_Read_And_Send(bool parBlnGLVisibile, const std::string& parStrResXSDPath,
                                           const std::string& XMLFilePath, bool FSend, std::int16_t Prenota) {
  // Thrown rather than returned: the one failure reported as an error instead of a result.
  if (text::Length(Trim(ops_->CodiceAgenzia())) < 4)
    throw ErroreAutomazione(kErroreProprio, "Mancata inizializzazione");

  // Cleared up front so a failure never leaves an earlier case's values; TipoPratica is reset
  // inside LeggiTipoPratica.
  for (std::string* campo :
       {&g::CodicePrenotazione, &g::CausaleDiRitorno, &g::TargaDiRitorno, &g::CFdiRitorno, &g::CICdiRitorno,
        &g::DomandaDiRitorno, &g::CodiceImpresaDiRitorno, &g::TelaioDiRitorno, &g::GL_BLOCCO, &g::GL_ESITO,
        &g::BufferStampa})
    campo->clear();

  try {
    if (parBlnGLVisibile)
      ops_->MostraEmulatore();
    else
      ops_->NascondiEmulatore();

    // Any other Prenota leaves two spaces; the route may override it.
    std::string tipoInvio = Prenota == 1 ? "FD" : Prenota == 2 ? "ST" : "  ";
    const std::string codice = LeggiTipoPratica(XMLFilePath);
    g::TipoPratica = codice;

    const Instradamento* via = TrovaInstradamento(codice);
    // Without a route or a driver the case fails, but TipoPratica still shows the route's own name
    // when it has one.
    if (via == nullptr || via->lavoro == nullptr) {
      if (via != nullptr && via->tipoPratica != nullptr) g::TipoPratica = via->tipoPratica;
      throw ErroreDriver(kErroreProprio, "Parametri mancanti");
    }
    if (via->tipoInvio != nullptr) tipoInvio = via->tipoInvio;
    g::TipoPratica = via->tipoPratica != nullptr ? via->tipoPratica : codice;

    std::string xml = XMLFilePath, xsd = parStrResXSDPath;
    Lavoro lavoro{*ops_, xml, xsd, codice, FSend, tipoInvio};
    std::int32_t esito = via->lavoro(lavoro);
    // A driver's failure is returned as it is, without message analysis or printout.
    if (esito != 0) return esito;

    // Nothing was transmitted when the form was only filled in: no printout can come, and no key may
    // be pressed for the host (it would transmit the form the caller kept back).
    const bool trasmesso = FSend || via->sempreTrasmesso;
    // Waits only for a transmitted form whose answer is still empty because the driver's message
    // read timed out.
    if (trasmesso && Trim(g::GL_ESITO).empty() && g::UltimoErrore == kErroreTimeoutMessaggio)
      AttendiMessaggioTardivo();
    AnalizzaMessaggio(trasmesso);

    if (text::EqualsNoCase(tipoInvio, "ST") && trasmesso) ElaboraStampa(codice);
    return 0;
  } catch (const ErroreDriver& e) {
    g::GL_ESITO = e.Numero() == kErroreProprio ? e.Descrizione()
                                               : "[" + std::to_string(e.Numero()) + "]" + e.Descrizione();
    return e.Numero();
  } catch (const std::exception& e) {
    g::GL_ESITO = "[" + std::to_string(kErroreInatteso) + "]" + e.what();
    return kErroreInatteso;
  } catch (...) {
    g::GL_ESITO = "[" + std::to_string(kErroreInatteso) + "]Errore imprevisto";
    return kErroreInatteso;
  }
}

void clsPrenota::AnalizzaMessaggio(bool trasmesso) {
  const std::string& esito = g::GL_ESITO;
  auto ha = [&](const char* w) { return ContainsNoCase(esito, w); };
  // Each pair means the host accepted the case and printed or assigned it: nothing more to read.
  if ((ha("STAMPA") && ha("ASSE")) || (ha("EFFETTU") && ha("STAMPA")) || (ha("ACCETTATA") && ha("STAMPA")))
    return;
  // "PRENOTABILE" contains "PRENOT", so it is tested apart; none of these messages carries a
  // booking code.
  if (ha("NON DISPONIBILE") || !ha("PRENOT") || ha("PRENOTABILE")) {
    // The host asks for a key press: transmit until it gives its real answer.
    if (ha("PREMERE") && trasmesso) {
      // Each transmit is followed by a fresh read of the message and 50 ms of event pumping; an
      // interruption stops the loop early.
      for (int i = 0;
           i < kRipetizioniPremere && ContainsNoCase(g::GL_ESITO, "PREMERE") && !platform::Interrupted();
           ++i) {
        ops_->glTRANSMIT();
        g::GL_ESITO = ops_->GetMessage(1, "ST00");
        platform::PumpFor(50);
      }
      // Still asking for a key after 20 transmits, or after an interruption, is a failure.
      if (ContainsNoCase(g::GL_ESITO, "PREMERE"))
        throw ErroreDriver(kErroreProprio, "Messaggio di ritorno mancante");
    }
    return;
  }
  LeggiPrenotazione();
}

void clsPrenota::AttendiMessaggioTardivo() {
  // A slow host may still be echoing the form when the driver's message read gives up; its answer
  // follows the echo, and the printout follows the answer, so it is awaited as long as a printout is.
  const platform::WaitBound limite(kPassiStampa, 50);
  while (Trim(g::GL_ESITO).empty() && !limite.Over()) g::GL_ESITO = ops_->GetMessage(1, "");
}

void clsPrenota::LeggiPrenotazione() {
  g::UltimoErrore.clear();
  g::CodicePrenotazione.clear();
  const platform::WaitBound limite(kPassiPrenotazione, 50);
  for (int passo = 0; passo < kPassiPrenotazione && !limite.Over(); ++passo) {
    platform::PumpFor(50);
    // Polls row 24 every 50 ms, falling back to Riga when Elemento yields nothing.
    std::string msg = Trim(Elemento(g::TestoSchermo, 24));
    if (msg.empty()) msg = Trim(Riga(g::TestoSchermo, 24));
    if (!msg.empty()) {
      // The whole message goes to UltimoErrore and its remaining text becomes the booking code.
      g::CodicePrenotazione = SoloCodice(msg);
      g::UltimoErrore = msg;
      return;
    }
  }
  // On timeout GL_ESITO is cleared, so the caller sees no stale message.
  g::UltimoErrore = "Errore di timeout";
  g::GL_ESITO.clear();
}

void clsPrenota::ElaboraStampa(const std::string& codice) {
  if (!ops_->FineStampa()) throw ErroreDriver(kErroreProprio, "Timeout di stampa");
  g::CICdiRitorno.clear();
  const std::string& stampa = g::BufferStampa;
  // `chars` characters starting at byte offset `byteAt` of the raw printout.
  auto dopo = [&](std::size_t byteAt, std::size_t chars) {
    return text::Left(std::string_view(stampa).substr(byteAt), chars);
  };

  bool conTarga = false;
  for (const char* c : {"PR89", "PR67", "ST00", "ST50"})
    conTarga = conTarga || codice.find(c) != std::string::npos;
  if (!conTarga) {
    // Matches every ST6 code, such as ST60, ST61-A or ST64.
    if (codice.find("ST6") != std::string::npos) {
      std::size_t p = text::FindNoCase(stampa, "(CIC)");
      if (p != std::string::npos) {
        // p + 5 skips "(CIC)"; the next 12 characters, trimmed, are both the CIC number and the
        // booking code.
        g::CICdiRitorno = Trim(dopo(p + 5, 12));
        g::CodicePrenotazione = g::CICdiRitorno;
      }
    } else if (codice.find("AIMV") != std::string::npos) {
      std::size_t p = stampa.find("Prot. n. ");
      // "Prot. n. " is 9 bytes and case-sensitive; the next 8 characters are kept untrimmed.
      if (p != std::string::npos) g::CodicePrenotazione = dopo(p + 9, 8);
    }
  } else {
    // The plate ends the printout's second line; a printout of one line has none.
    g::TargaDiRitorno = Trim(text::Right(Elemento(stampa, 1), 20));
    std::size_t p = text::FindNoCase(stampa, " CIC ");
    if (p != std::string::npos) {
      // " CIC " is 5 bytes; 8 characters follow, untrimmed.
      g::CICdiRitorno = dopo(p + 5, 8);
      g::CodicePrenotazione = g::CICdiRitorno;
    }
  }

  // Cleaned only after extraction, so every offset above refers to the raw printout.
  g::BufferStampa = PulisciStampa(stampa);
}

}  // namespace fendrix
