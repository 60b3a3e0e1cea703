/*
 * Implements the STA client behind a private Impl that holds the credentials, protocols, results,
 * HTTP transfer, cancel flag and event handlers. Each public operation passes a body to Impl::Run.
 * Run reloads the settings, sets the deadline, runs the body, and turns any exception into a
 * number and an errore event, or raises Completato. A body checks its inputs, clears the cancel
 * flag, builds the request and posts it through eseguiRichiesta. It then checks the reply's
 * success marker and copies results into Impl.
 */
#include "sta/clsSTA.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>

#include "common/message_box.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/http_client.h"
#include "platform/xml_document.h"
#include "sta/sta_protocol.h"
#include "sta/sta_reply_xml.h"
#include "sta/sta_rewrite.h"
#include "sta/sta_settings.h"

namespace fendrix::sta {
namespace {

// How a reply body is read: chunk size, at most two chunks (limited), line breaks kept (raw).
struct ReadingMode {
  // Bytes asked of the transfer per GetChunk call.
  std::size_t chunk;
  // When set, eseguiRichiesta stops after two chunks and bounds the transfer with
  // kLimitedReplyBytes.
  bool limited;
  // Raw replies keep their line breaks and let the event loop run between chunks; the others go
  // through RemoveLineBreaks.
  bool raw;
};
constexpr ReadingMode kFull1024{1024, false, false};
constexpr ReadingMode kFull512{512, false, false};
constexpr ReadingMode kLimited512{512, true, false};
constexpr ReadingMode kRaw512{512, false, true};

// The limited mode reads two chunks: the transfer stops once they have arrived.
constexpr std::size_t kLimitedReplyBytes = 1024;
// Longest reply the other modes accept (a fetched document in Base64 is well below): a longer one
// fails instead of filling the memory.
constexpr std::size_t kFullReplyCap = 32u << 20;

// Sent with every request, because the body is a url-encoded form whose only field is XMLRequest.
constexpr const char* kHeaderBlock =
    "Accept-Language: it\r\nConnection: Keep-Alive\r\nContent-Type: application/x-www-form-urlencoded\r\n";

// Every check the client makes itself fails with number 100.
[[noreturn]] void Fail(const std::string& text) { throw StaError(100, text); }

// The case document: a regular file within the case-document limit (a FIFO or a device is refused,
// never waited on).
std::string ReadWholeFile(const std::string& path) {
  std::string why;
  // On failure, why describes the cause for Avviso, while the caller sees only error 75.
  auto data = files::ReadRegular(path, platform::kMaxXmlDocumentBytes, why);
  if (!data) {
    Avviso("case document not read: " + why);
    throw StaError(75, "Errore di accesso al percorso/file");
  }
  return std::move(*data);
}

}  // namespace

struct clsSTA::Impl {
  std::unique_ptr<platform::HttpTransfer> transfer;
  ServiceSettings settings;
  std::string username, password;
  int32_t protocolloAgenzia = 0;
  int32_t protocolloDTT = 0;
  std::string protocolloACI, tipoPratica, targa, statoPratica, dataLavorazione, dataPresentazione;
  std::string documentoPDF, errorePratica;
  // Atomic because annulla may run on another thread. annulla sets it, each operation body clears
  // it, and eseguiRichiesta polls it.
  std::atomic<bool> annullamentoRichiesto{false};
  int tempoMassimoSecondi = 0;                     // set by the caller; 0: the configured bound
  // Run sets it before each body, and eseguiRichiesta compares against it while waiting.
  std::chrono::steady_clock::time_point scadenza;  // of the running operation
  std::function<void(const std::string&)> onCambioStato;
  std::function<void()> onCompletato;
  std::function<void(const std::string&)> onErrore;

  void CambioStato(const std::string& text) {
    if (onCambioStato) onCambioStato(text);
  }

  // Runs one operation: Completato after success, errore with the failure's text otherwise.
  template <typename Body>
  int32_t Run(Body&& body) {
    int32_t number = 0;
    std::string description;
    try {
      // Settings are reloaded for every operation, so a changed configuration applies from the
      // next call.
      settings = LoadServiceSettings();
      if (tempoMassimoSecondi > 0) settings.tempoMassimoSecondi = tempoMassimoSecondi;
      // The bound is capped at 86400 seconds before the conversion, so the int product stays
      // small: 86400 * 1000 is 86,400,000 ms.
      scadenza = std::chrono::steady_clock::now() +
                 platform::Scaled(static_cast<int>(std::min(settings.tempoMassimoSecondi, 86400) * 1000));
      body();
    } catch (const StaError& e) {
      number = e.Number();
      description = e.what();
    } catch (const std::bad_alloc&) {
      number = 7;
      description = "Memoria esaurita";
    } catch (const std::exception& e) {
      number = 100;
      description = e.what();
    } catch (...) {
      number = 100;
      description = "Errore imprevisto";
    }
    if (number == 0) {
      if (onCompletato) onCompletato();
      return 0;
    }
    // A failed operation cancels the transfer, so an abandoned reply cannot linger into the next
    // post.
    if (transfer) transfer->Cancel();
    if (onErrore) onErrore(description);
    return number;
  }

  void RequireCredentials() const {
    if (username.empty()) Fail("Username non inserita");
    if (password.empty()) Fail("Password non inserita");
  }

  void RequireCase() const {
    // Both protocols must be non-zero, since 0 is their value before they are set or found.
    RequireCredentials();
    if (protocolloAgenzia == 0) Fail("Protocollo agenzia non inserito");
    if (protocolloDTT == 0) Fail("Procollo DTT non inserito");
  }

  std::string Request(std::string_view root, std::string_view declaration, Layout layout,
                      const std::vector<RequestLine>& content) const {
    // Uses the namespace base from the settings Run has just loaded, so it belongs inside a Run
    // body.
    return BuildRequest(root, declaration, layout, settings.namespaceBase, username, password, content);
  }

  // The case's two protocols, one level below `depth`.
  std::vector<RequestLine> IdentificativoPratica(int depth) const {
    return {
        {depth, "<stalib:identificativoPratica>"},
        {depth + 1, "<idProtocolloDTT xmlns=\"\">" + std::to_string(protocolloDTT) + "</idProtocolloDTT>"},
        {depth + 1, "<idPratica xmlns=\"\">" + std::to_string(protocolloAgenzia) + "</idPratica>"},
        {depth, "</stalib:identificativoPratica>"}};
  }

  // Posts the request to the service and waits for the whole reply, letting the loop run meanwhile.
  std::string eseguiRichiesta(std::string_view service, const std::string& request, ReadingMode mode) {
    // A cancel asked for before the request goes out (from a handler of an earlier step) sends nothing.
    if (annullamentoRichiesto) Fail("Operazione annullata");
    // Created on first use unless the test constructor supplied one; later operations reuse it.
    if (!transfer) transfer = platform::MakeHttpTransfer();
    // Full modes bound the transfer one byte past kFullReplyCap, and BodyCapped is checked after
    // the wait.
    transfer->StartPost(ServiceUrl(settings, service), "XMLRequest=" + codificaUrl(request), kHeaderBlock,
                        mode.limited ? kLimitedReplyBytes : kFullReplyCap + 1);
    // Each StillExecuting is a pass of the event loop: the caller's events (annulla) run in it.
    while (transfer->StillExecuting()) {
      if (annullamentoRichiesto) Fail("Operazione annullata");
      // On timeout the transfer is cancelled here, and Run cancels it again when it handles the
      // failure.
      if (std::chrono::steady_clock::now() >= scadenza) {
        transfer->Cancel();
        Fail("Tempo massimo dell'operazione superato (" + std::to_string(settings.tempoMassimoSecondi) +
             " s)");
      }
    }
    CambioStato("Verifica risposta in corso...");
    std::string headers = transfer->HeaderBlock();
    std::string code = codiceRisposta(headers);
    // A header code other than "0" ends the operation before any body is read.
    if (code != "0") Fail("Errore su server remoto (ErrorCode: " + code + ")");
    if (std::string broken = transfer->FailureText(); !broken.empty()) {
      Fail("Risposta del server interrotta (" + broken + ")");
    }
    // A limited read is cut short on purpose, so capping is an error only in the other modes.
    if (!mode.limited && transfer->BodyCapped()) Fail("Risposta del server troppo lunga");

    std::string body;
    std::string chunk;
    std::size_t appended = 0;
    // Example in limited mode: the first 512-byte chunk makes appended 1 and the loop goes on; the
    // second makes it 2 and stops, matching the 1024-byte bound. An empty chunk ends any mode.
    do {
      chunk = transfer->GetChunk(mode.chunk);
      body += chunk;
      ++appended;
      if (mode.raw) platform::Pump();
    } while (!chunk.empty() && !annullamentoRichiesto && (!mode.limited || appended < 2));
    if (annullamentoRichiesto) Fail("Operazione annullata");
    std::string reply = ReplyText(body, headers);
    // Only the raw mode, which vediDocumento uses, keeps the reply's line breaks.
    return mode.raw ? reply : RemoveLineBreaks(reply);
  }

  // validaPratica, presentaPratica, cancellaPratica: one processing request with the operation's code.
  int32_t Lavorazione(const char* code, const char* startText, const char* doneText) {
    // "01" validates, "02" presents and "06" cancels, as the three public calls below pass them.
    return Run([&] {
      RequireCase();
      annullamentoRichiesto = false;
      CambioStato(startText);
      std::vector<RequestLine> content{{1, "<lavorazionePratica>"}};
      for (auto& line : IdentificativoPratica(2)) content.push_back(line);
      content.push_back({2, std::string("<stalib:lavorazione>") + code + "</stalib:lavorazione>"});
      content.push_back({1, "</lavorazionePratica>"});
      // A limited read is enough here because only the outcome marker is checked.
      std::string reply = eseguiRichiesta(
          "LavorazionePratica",
          Request("richiestaLavorazionePratica", kDeclaration, Layout::kIndented, content), kLimited512);
      if (!HasMarker(reply, "OK")) Fail(testoEsito(reply));
      CambioStato(doneText);
    });
  }
};

clsSTA::clsSTA() : impl_(std::make_unique<Impl>()) {}

// The given transfer serves every request; the default constructor creates one on first use
// instead.
clsSTA::clsSTA(std::unique_ptr<platform::HttpTransfer> transfer) : impl_(std::make_unique<Impl>()) {
  impl_->transfer = std::move(transfer);
}

clsSTA::~clsSTA() = default;

std::string clsSTA::Username() const { return impl_->username; }
void clsSTA::Username(std::string_view value) { impl_->username = text::Trim(value); }
std::string clsSTA::Password() const { return impl_->password; }
void clsSTA::Password(std::string_view value) { impl_->password = text::Trim(value); }
std::string clsSTA::ProtocolloAgenzia() const { return std::to_string(impl_->protocolloAgenzia); }
// ToInt32 throws outside Run, so bad text reaches the caller as an exception, not as a result
// number or errore event.
void clsSTA::ProtocolloAgenzia(std::string_view value) { impl_->protocolloAgenzia = ToInt32(value); }
std::string clsSTA::ProtocolloACI() const { return impl_->protocolloACI; }
std::string clsSTA::ProtocolloDTT() const { return std::to_string(impl_->protocolloDTT); }
void clsSTA::ProtocolloDTT(std::string_view value) { impl_->protocolloDTT = ToInt32(value); }
const std::string& clsSTA::DocumentoPDF() const { return impl_->documentoPDF; }
std::string clsSTA::TipoPratica() const { return impl_->tipoPratica; }
std::string clsSTA::Targa() const { return impl_->targa; }
std::string clsSTA::statoPratica() const { return impl_->statoPratica; }
std::string clsSTA::DataLavorazione() const { return impl_->dataLavorazione; }
std::string clsSTA::DataPresentazione() const { return impl_->dataPresentazione; }
std::string clsSTA::ErrorePratica() const { return impl_->errorePratica; }

void clsSTA::OnCambioStato(std::function<void(const std::string&)> handler) {
  impl_->onCambioStato = std::move(handler);
}
void clsSTA::OnCompletato(std::function<void()> handler) { impl_->onCompletato = std::move(handler); }
void clsSTA::OnErrore(std::function<void(const std::string&)> handler) {
  impl_->onErrore = std::move(handler);
}

int32_t clsSTA::connetti() {
  Impl& s = *impl_;
  return s.Run([&] {
    s.RequireCredentials();
    // Cleared before the first step is raised, so that a handler cancelling at that step is heard.
    s.annullamentoRichiesto = false;
    s.CambioStato("Login STA cooperante in corso...");
    // A search for DTT protocols 0 to 0: any answer with "OK" means the credentials hold.
    std::string reply =
        s.eseguiRichiesta("ListaPratica",
                          s.Request("richiestaListaPratica", kSearchDeclaration, Layout::kIndented,
                                    {{1, "<parametriRicercaPratica>"},
                                     {2, "<protocolloDTTDa xmlns=\"\">0</protocolloDTTDa>"},
                                     {2, "<protocolloDTTA xmlns=\"\">0</protocolloDTTA>"},
                                     {1, "</parametriRicercaPratica>"}}),
                          kFull1024);
    if (!HasMarker(reply, "OK")) Fail("Login e/o password errata");
    s.CambioStato("Login completata");
  });
}

int32_t clsSTA::inviaXML(const std::string& parStrPathFile) {
  Impl& s = *impl_;
  return s.Run([&] {
    s.RequireCredentials();
    std::error_code ec;
    // These error_code overloads report trouble through ec instead of throwing, so a path that
    // cannot be examined counts as missing.
    if (!std::filesystem::exists(parStrPathFile, ec) || std::filesystem::is_directory(parStrPathFile, ec)) {
      Fail("File non esistente");
    }
    s.annullamentoRichiesto = false;
    s.CambioStato("Lettura file XML in corso...");
    // The case document is in the agency's single-byte code page.
    std::string document = Cp1252ToUtf8(ReadWholeFile(parStrPathFile));
    std::string request =
        RichiestaInserimento(document, InsertionHead(s.settings.namespaceBase, s.username, s.password));
    s.CambioStato("Trasmissione file XML in corso...");
    std::string reply = s.eseguiRichiesta("InserimentoPratica", request, kFull1024);
    // Insertion is judged by the full success text, not by the bare "OK" marker the other
    // operations check.
    if (!HasMarker(reply, "Pratica inserita con successo")) Fail(esitoInserimento(reply));
    leggiIdentificativi(reply, s.protocolloAgenzia, s.protocolloDTT);
    s.CambioStato("Invio file XML completato");
  });
}

int32_t clsSTA::validaPratica() {
  return impl_->Lavorazione("01", "Validazione pratica in corso...", "Validazione completata");
}

int32_t clsSTA::presentaPratica() {
  return impl_->Lavorazione("02", "Presentazione pratica in corso...", "Presentazione completata");
}

int32_t clsSTA::cancellaPratica() {
  return impl_->Lavorazione("06", "Cancellazione pratica in corso...", "Cancellazione completata");
}

int32_t clsSTA::vediDocumento(int tipoDocumento) {
  Impl& s = *impl_;
  return s.Run([&] {
    s.RequireCase();
    s.annullamentoRichiesto = false;
    // Cleared before the exchange, so any failure leaves DocumentoPDF empty rather than holding an
    // earlier document.
    s.documentoPDF.clear();
    s.CambioStato("Richiesta documento in corso...");
    // The raw read keeps the line breaks inside the Base64 text.
    std::string reply = s.eseguiRichiesta(
        "StampaPratica",
        s.Request("richiestaStampaPratica", kDeclaration, Layout::kOneLine, s.IdentificativoPratica(1)),
        kRaw512);
    if (!HasMarker(reply, "OK")) Fail(testoEsito(reply));
    // The type is checked only now, after the exchange, as the service's clients always did.
    s.documentoPDF = Base64Decode(TestoDocumento(reply, tipoDocumento));
    s.CambioStato("Richiesta documento completata");
  });
}

int32_t clsSTA::ricercaPratica() {
  Impl& s = *impl_;
  return s.Run([&] {
    s.RequireCredentials();
    // One protocol is enough. Each given protocol is sent as a range from itself to itself; agency
    // 42 sends both protocolloAgenziaDa and protocolloAgenziaA as 42.
    if (s.protocolloAgenzia == 0 && s.protocolloDTT == 0) Fail("Parametro di ricerca non inserito");
    s.annullamentoRichiesto = false;
    s.documentoPDF.clear();
    s.CambioStato("Ricerca pratica in corso...");
    std::vector<RequestLine> content{{1, "<parametriRicercaPratica>"}};
    if (s.protocolloAgenzia != 0) {
      std::string v = std::to_string(s.protocolloAgenzia);
      content.push_back({2, "<protocolloAgenziaDa xmlns=\"\">" + v + "</protocolloAgenziaDa>"});
      content.push_back({2, "<protocolloAgenziaA xmlns=\"\">" + v + "</protocolloAgenziaA>"});
    }
    if (s.protocolloDTT != 0) {
      std::string v = std::to_string(s.protocolloDTT);
      content.push_back({2, "<protocolloDTTDa xmlns=\"\">" + v + "</protocolloDTTDa>"});
      content.push_back({2, "<protocolloDTTA xmlns=\"\">" + v + "</protocolloDTTA>"});
    }
    content.push_back({1, "</parametriRicercaPratica>"});
    std::string reply = s.eseguiRichiesta(
        "ListaPratica", s.Request("richiestaListaPratica", kSearchDeclaration, Layout::kIndented, content),
        kFull512);
    if (!HasMarker(reply, "OK")) Fail(testoEsito(reply));
    // A reply that parses empties the results first; one that then fails halfway leaves what it read.
    RisultatoRicerca r{s.protocolloAgenzia, s.protocolloDTT,   s.protocolloACI,    s.tipoPratica, s.targa,
                       s.statoPratica,      s.dataLavorazione, s.dataPresentazione};
    bool read = true;
    try {
      leggiListaPratica(reply, r);
    } catch (const StaError&) {
      read = false;
    }
    s.protocolloAgenzia = r.protocolloAgenzia;
    s.protocolloDTT = r.protocolloDTT;
    s.protocolloACI = r.protocolloACI;
    s.tipoPratica = r.tipoPratica;
    s.targa = r.targa;
    s.statoPratica = r.statoPratica;
    s.dataLavorazione = r.dataLavorazione;
    s.dataPresentazione = r.dataPresentazione;
    // A reading failure is reported with this general text; the StaError from leggiListaPratica is
    // not passed on.
    if (!read) Fail("Errore durante la lettura della risposta");
    s.CambioStato("Ricerca completata");
  });
}

int32_t clsSTA::visualizzaErrore() {
  Impl& s = *impl_;
  return s.Run([&] {
    s.RequireCase();
    s.annullamentoRichiesto = false;
    s.CambioStato("Visualizzazione errore in corso...");
    std::string reply = s.eseguiRichiesta(
        "ErrorePratica",
        s.Request("richiestaErrorePratica", kDeclaration, Layout::kIndented, s.IdentificativoPratica(1)),
        kFull512);
    if (!HasMarker(reply, "OK")) Fail(testoEsito(reply));
    // errorePratica changes only after an OK reply; a failed lookup leaves the earlier text.
    s.errorePratica.clear();
    s.errorePratica = EstraiErrorePratica(reply);
    s.CambioStato("Visualizzazione errore completata");
  });
}

// Zero and negative values both mean the configured bound, since Run applies only values above 0.
void clsSTA::TempoMassimo(int secondi) { impl_->tempoMassimoSecondi = secondi > 0 ? secondi : 0; }

void clsSTA::annulla() {
  // The flag is read before posting, in every pass of the wait and between chunks.
  impl_->annullamentoRichiesto = true;
  platform::Post([] {});  // wakes a wait that blocks in the event loop
}

}  // namespace fendrix::sta
