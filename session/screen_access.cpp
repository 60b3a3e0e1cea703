// Screen access and keystrokes: function codes, typing with echo check, transmission, the host's
// message line and the booking code in it.
#include <map>

#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/telnet_client.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"
#include "session/error_info.h"
#include "session/screen_rows.h"
#include "session/session_trace.h"

namespace fendrix {
namespace {

const char kCtrlE[] = "\x05";  // cursor back to the function field
const char kEnter[] = "\r";    // transmit

// Passes of a message read before it gives up (about 10 s), and a hard bound for a screen that never
// showed anything at all.
constexpr int kPassiMessaggio = 200;
constexpr int kPassiMessaggioMassimi = 400;

using Lettore = std::int16_t (*)(clsTelnet&, const std::string& acquisizione);

// Which outcome reader judges a transmission, by function code (exact).
const std::map<std::string, Lettore>& Lettori() {
  static const std::map<std::string, Lettore> table = {
      {"PR67", [](clsTelnet& s, const std::string& a) { return s.EsitoPR67(a); }},
      {"PR89", [](clsTelnet& s, const std::string& a) { return s.EsitoPR67(a); }},
      {"PO89", [](clsTelnet& s, const std::string&) { return s.EsitoPO89(); }},
      {"ST50", [](clsTelnet& s, const std::string& a) { return s.EsitoST50(a); }},
      {"ST20", [](clsTelnet& s, const std::string&) { return s.EsitoST20(); }},
      {"ST20-1", [](clsTelnet& s, const std::string&) { return s.EsitoST20Bis(); }},
      {"ST00", [](clsTelnet& s, const std::string& a) { return s.EsitoST00(a); }},
      {"AIMV", [](clsTelnet& s, const std::string& a) { return s.EsitoAIMV(a); }},
  };
  return table;
}

void Attendi(int passes, int ms) {
  const platform::WaitBound bound(passes, ms);
  for (int i = 0; i < passes && !bound.Over(); ++i) {
    platform::PumpFor(ms);
  }
}

}  // namespace

void clsTelnet::Send(const std::string& text, bool password, std::size_t visiblePrefix) {
  if (glTelnet_ == nullptr) throw ErroreSessione(91, "Componente telnet non disponibile");
  if (TracciaSessione* trace = TracciaAttiva()) trace->Inviato(text, password, visiblePrefix);
  glTelnet_->Send(text);
}

std::string clsTelnet::ScreenText() const { return vt_ != nullptr ? vt_->ScreenText() : std::string(); }

bool clsTelnet::AttendiTesto(const std::string& text, int timeoutMs) {
  try {
    if (vt_ == nullptr) return false;
    // Compared with the screen's upper-case copy, built once per change of the screen. The screen's
    // leading and trailing blanks cannot make a difference: the awaited text is trimmed.
    const std::string awaited = text::Upper(text::Trim(text::ReplaceAll(text, "\t", "")));
    const bool applicationScreen = awaited.find("CODICE APPLICAZIONE") != std::string::npos;
    auto found = [&] { return vt_->ScreenTextUpper().find(awaited) != std::string::npos; };
    int maxPasses = timeoutMs / 50;
    const platform::WaitBound bound(maxPasses, 50);
    int passes = 0;
    while (!found()) {
      platform::PumpFor(50);
      ++passes;
      if (vt_ == nullptr) return false;  // the window closed during the wait
      if (passes >= maxPasses || bound.Over()) return found();
      // The host reports login errors on row 24 instead of showing the next screen.
      if (applicationScreen && !text::Trim(Riga(vt_->ScreenText(), 24)).empty()) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

void clsTelnet::glTRANSMIT() {
  TracciaSessione* trace = TracciaAttiva();
  if (trace != nullptr && vt_ != nullptr)
    trace->Schermo("transmitted", vt_->ScreenText(), vt_->CursorRow(), vt_->CursorCol());
  if (vt_ != nullptr) {
    // Blank row 24 locally and put the cursor back, so a host message after Enter is new.
    std::string restore =
        "\x1b[" + std::to_string(vt_->CursorRow()) + ";" + std::to_string(vt_->CursorCol()) + "H";
    vt_->Write("\x1b[24;1H\x1b[0m\x0f\x1b[J\x1b[J" + restore);
  }
  // Without a connection there is nothing to transmit; the message read that follows reports it.
  if (glTelnet_ != nullptr) {
    if (trace != nullptr) trace->Inviato(kEnter);
    glTelnet_->Send(kEnter);
  }
}

void clsTelnet::InviaDigitato(const std::string& typed, const std::string& strFunzione) {
  TracciaSessione* trace = TracciaAttiva();
  // The password-change screen: after its screen code ("*PAS") the current password and the new one
  // twice, 8 characters each. None of it may reach the trace, nor any later echo of it.
  const bool cambioPassword =
      text::EqualsNoCase(strFunzione, "MPAS") || text::EqualsNoCase(funzioneScelta_, "MPAS");
  if (trace == nullptr || !cambioPassword) {
    Send(typed);
    return;
  }
  const std::size_t prefix = text::EqualsNoCase(text::Left(typed, 4), "*PAS") ? 4 : 0;
  const std::string passwords = text::Mid(typed, prefix);
  trace->Segreto(passwords);
  for (std::size_t at = 0; at < text::Length(passwords); at += 8) {
    const std::string one = text::Trim(text::Mid(passwords, at, 8));
    if (text::Length(one) >= 4) trace->Segreto(one);
  }
  Send(typed, true, prefix);
}

std::int16_t clsTelnet::SetFunction(const std::string& strCommand) {
  if (FlagConnesso != 1) {
    GL_STATUS = "Errore in fase di connessione";
    return kFallito;
  }
  try {
    funzioneScelta_ = strCommand;
    Send(kCtrlE);
    bool start = false;
    std::string echo = strCommand;
    int during = 1;
    return InviaStringa(strCommand, true, start, echo, "", during, "", false);
  } catch (...) {
    return kFallito;
  }
}

std::int16_t clsTelnet::InviaStringa(const std::string& parStrStringa, bool parBlnFSend,
                                     bool& parBlnAtStartPosition, std::string& strParametroRicerca,
                                     const std::string& strFunzione, int& DuringConnection,
                                     const std::string& strAcquisizione, bool blnNoTransmit) {
  try {
    if (text::EqualsNoCase(parStrStringa, "NoStringa")) return kFallito;
    // A new transmission cycle: host output reaches the screen again.
    stampaTerminata_ = 0;
    stampaInCorso_ = 0;
    if (parBlnAtStartPosition) Send(kCtrlE);
    Attendi(11, 20);
    // Interrupted: nothing more is typed or transmitted.
    if (platform::Interrupted()) return kFallito;
    InviaDigitato(text::Trim(parStrStringa), strFunzione);
    if (!AttendiTesto(strParametroRicerca, 8000)) return kFallito;
    StatoSessione = "";
    IndicatoreConnessione = 0;
    if (!parBlnFSend) return kEseguito;
    if (platform::Interrupted()) return kFallito;
    if (text::EqualsNoCase(strAcquisizione, "ST") || !blnNoTransmit) glTRANSMIT();
    Attendi(31, 50);

    auto reader = Lettori().find(strFunzione);
    if (reader != Lettori().end()) {
      const std::int16_t code = reader->second(*this, strAcquisizione);
      if (TracciaSessione* trace = TracciaAttiva())
        trace->Messaggio("outcome reader " + strFunzione + " answered " + std::to_string(code) + ", GL_ESITO",
                         GL_ESITO);
      return code;
    }

    if (DuringConnection != 0) return kEseguito;
    // A message of 80 characters or more is a full-row notice, not an error.
    std::size_t length = text::Length(text::Trim(GetMessage(1, strFunzione)));
    return (length >= 1 && length <= 79) ? kFallito : kEseguito;
  } catch (...) {
    return kFallito;
  }
}

std::string clsTelnet::GetMessage(std::int16_t FEsito, const std::string& TipoParametro) {
  std::string msg;
  UltimoErrore = "";
  CodicePrenotazione = "";
  int passes = 0;
  bool scaduto = false;
  if (FEsito == 1) {
    const platform::WaitBound bound(kPassiMessaggio, 50);
    const platform::WaitBound boundMassimo(kPassiMessaggioMassimi, 50);
    bool st = text::ContainsNoCase(TipoParametro, "ST");
    bool mpas = text::ContainsNoCase(TipoParametro, "MPAS");
    while (msg.empty()) {
      platform::PumpFor(50);
      const std::string& screen = TestoSchermo;
      if (st) {
        msg = PulisciRiga(Elemento(screen, 24));
        if (msg.empty()) msg = PulisciRiga(Riga(screen, 24));
        if (msg.empty()) msg = PulisciRiga(Riga(screen, 23));
      } else if (mpas) {
        msg = text::Trim(text::ReplaceAll(Riga(screen, 23), "_", "")) +
              text::Trim(text::ReplaceAll(Riga(screen, 24), "_", ""));
      } else {
        msg = PulisciRiga(Elemento(screen, 24));
        if (msg.empty()) msg = PulisciRiga(Riga(screen, 24));
      }
      if (!msg.empty()) break;
      ++passes;
      scaduto = passes >= kPassiMessaggio || bound.Over();
      if (scaduto && !TestoSchermo.empty()) break;
      // A screen that never showed anything must not hold the caller for ever.
      if (passes >= kPassiMessaggioMassimi || boundMassimo.Over()) break;
    }
  }
  if (text::EqualsNoCase(TipoParametro, "PO89")) {
    msg = text::ReplaceAll(msg, "DIGITARE LA FUNZIONE", "");
    msg = text::ReplaceAll(msg, "VISUALIZZAZIONE EFFETTUATA", "");
  }
  if (scaduto && msg.empty()) UltimoErrore = kErroreTimeoutMessaggio;
  EstraiCodice(msg);
  if (TracciaSessione* trace = TracciaAttiva(); trace != nullptr && FEsito == 1)
    trace->Messaggio("GetMessage(" + TipoParametro + ")", msg.empty() ? "(none: " + UltimoErrore + ")" : msg);
  return msg;
}

void clsTelnet::EstraiCodice(const std::string& message) {
  std::string code = message;
  if (text::ContainsNoCase(message, "CODICE PRENOTAZIONE")) {
    for (const char* word : {"CODICE", "PRENOTAZIONE", "ASSEGNATO", "DOMANDA", "OMANDA", "ACCETTATA", "*",
                             "<", ">", " ", "-", "."}) {
      code = text::ReplaceAll(code, word, "", true);
    }
    code = text::Trim(code);
    CodicePrenotazione = code;
  }
  // PRFR cases: the host's answer is the code that follows "CODICE MARCA OPERATIVA".
  if (text::EqualsNoCase(TipoPratica, "PRFR") && !message.empty()) {
    for (const char* word : {"CODICE", "MARCA", "OPERATIVA"}) code = text::ReplaceAll(code, word, "", true);
    CodicePrenotazione = text::Trim(code);
  }
}

}  // namespace fendrix
