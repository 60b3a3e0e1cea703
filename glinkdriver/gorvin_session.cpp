// Gorvin's session: credentials, the connection through the emulator (start, login by watching its
// screen and events), function codes and the disconnection.
#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "common/host_settings.h"
#include "common/message_box.h"
#include "common/text.h"
#include "glinkdriver/glink_bus.h"
#include "glinkdriver/gorvin_impl.h"

namespace fendrix::gorvin {

namespace {

// The login waits the host's own pace: no fixed limit is meant, but an emulator or host that never
// comes must not hold the caller for ever (5 minutes of program time; the operator's own transmit
// key in debug mode gets the same).
constexpr int kPassiSenzaLimite = 3000;

const GlPosition kInizio{1, 1};
// 24 rows × 80 columns: FindText searches the whole screen from kInizio.
constexpr int kCelle = 1920;

bool UnoDi(std::int16_t evento, std::initializer_list<int> codici) {
  return std::find(codici.begin(), codici.end(), evento) != codici.end();
}

// The cast makes UTF-8 bytes (0x80 and above) pass; only bytes below 0x20 and DEL are refused.
bool HaControlli(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

std::string Gorvin::Impl::IndirizzoHost() const {
  HostSettings host = LoadHostSettings();
  return text::Trim(host.HostPort) == "23" ? host.HostAddress
                                           : host.HostAddress + ":" + text::Trim(host.HostPort);
}

GlinkApi& Gorvin::Impl::Api() {
  // Released by a "STOPPED" event that arrived during a wait.
  if (!glapi) throw GlinkError("Emulatore non disponibile");
  return *glapi;
}

std::string Gorvin::Impl::CampoFunzione() {
  // Columns 1..4 of row 1, with the underscores of the empty field removed: "DI__" gives "DI".
  // Throws GlinkError through Api() when there is no automation object.
  return text::Trim(text::ReplaceAll(Api().GetText(kInizio, GlPosition{4, 1}), "_", ""));
}

std::string Gorvin::Impl::RigheMessaggi() {
  if (!glapi) return "";
  // Rows 23..24 in full, with the asterisks removed. Unlike CampoFunzione, this returns empty when
  // there is no automation object.
  return text::Trim(text::ReplaceAll(glapi->GetText(GlPosition{1, 23}, GlPosition{80, 24}), "*", ""));
}

std::int16_t Gorvin::GL_Init(const std::string& TCodiceAgenzia, const std::string& TMatricola,
                             const std::string& TPassword) {
  // Credentials are typed into the host as they stand: a control character would be a keystroke.
  if (HaControlli(TCodiceAgenzia) || HaControlli(TMatricola) || HaControlli(TPassword)) {
    // Resetting the flag makes the next Connetti refuse with 666 rather than log in with older
    // credentials.
    impl_->inizializzato = 0;
    Avviso("credenziali con caratteri di controllo rifiutate");
    return 1;
  }
  impl_->agenzia = TCodiceAgenzia;
  impl_->matricola = TMatricola;
  impl_->password = TPassword;
  impl_->inizializzato = 1;
  return 0;
}

std::int16_t Gorvin::Connessione(const std::string& TMatricola, const std::string& TPassword,
                                 const std::string& TCodiceAgenzia, bool GLVisibile) {
  // GL_Init's result is not checked; a rejection shows up as Connetti's 666, which maps to 1.
  GL_Init(TCodiceAgenzia, TMatricola, TPassword);
  // Only 1 (logged in) maps to 0; a host message (555), a failure (0) and missing parameters (666)
  // all map to 1.
  return impl_->Connetti(GLVisibile) == 1 ? 0 : 1;
}

std::int16_t Gorvin::ConnessioneManuale(const std::string& TMatricola, const std::string& TPassword) {
  std::string agenzia = impl_->agenzia;
  // An agency shorter than 4 characters becomes "0000", so Connetti's length check passes.
  if (text::Length(text::Trim(agenzia)) < 4) agenzia = "0000";
  GL_Init(agenzia, TMatricola, TPassword);
  return impl_->Connetti(true) == 1 ? 0 : 1;
}

// Uses the credentials already stored, with the emulator hidden.
std::int16_t Gorvin::ControlloMatricola() { return impl_->Connetti(false) == 1 ? 0 : 1; }

// Returns 1 when logged in, 0 when the login failed, 555 when the host answered with a message,
// and 666 for missing parameters or an exception.
std::int16_t Gorvin::Impl::Connetti(bool visibile) {
  rilasciati.clear();
  if (inizializzato != 1 || text::Length(text::Trim(agenzia)) < 4) {
    GL_STATUS = "Parametri fondamentali assenti";
    return 666;
  }
  // A caller-set GL_STATO_CONNESSIONE of "Connesso", in any case, skips the whole login.
  if (text::EqualsNoCase(GL_STATO_CONNESSIONE, "Connesso")) return 1;
  GL_STATUS = "CONNESSIONE INTERROTTA";

  auto fallita = [this] {
    GL_STATUS = "Errore in fase di connessione";
    statoSessione = kNonConnesso;
    return std::int16_t{0};
  };
  try {
    // Reset so that an event from an earlier session cannot end the first wait.
    ultimoEvento = 0;
    NuovoGlapi();
    std::uint32_t descrizione = glapi->CreateSessionDescription("", 1, 1, IndirizzoHost());
    glapi->AddSetting(descrizione, "print.type=");
    glapi->ApplySessionDescription(descrizione);
    GlPosition inizio = GlinkApi::MakePosition(1, 1);
    // The "FENDRIX" configuration is selected only when ReConfigGlink's session file exists; its
    // INI is created first when it is missing.
    if (!text::Trim(GL_REGPATH_FOUND).empty() &&
        std::filesystem::exists(GL_REGPATH_FOUND + "GLWINC.FENDRIX")) {
      if (!std::filesystem::exists(GL_REGPATH_FOUND + "GLWINC.FENDRIX.INI")) ScriviIniFendrix();
      glapi->SelectConfiguration("FENDRIX");
    }
    glapi->Start();
    glapi->SetEventMask(0);
    glapi->Connect();
    glapi->Show(visibile);

    // The host's first turn. Only the turn lets the login go on: a lost turn, a stop or a broken line
    // is a failed connection, not a silent success.
    Attendi(200, 100, [this] { return UnoDi(ultimoEvento, {99, 6, 4, 2, 7}); });
    if (ultimoEvento != glink::kEventTurnOk) return fallita();

    // True only when the text appears before a disconnection, stop or broken line. It is false on
    // the 5-minute bound or on an interruption.
    auto aspettaTesto = [&](const char* testo) {
      return Attendi(kPassiSenzaLimite, 100,
                     [&] {
                       return UnoDi(ultimoEvento, {4, 2, 99}) ||
                              (glapi && glapi->FindText(testo, inizio, kCelle).has_value());
                     }) &&
             !UnoDi(ultimoEvento, {4, 2, 99});
    };
    // Returns nothing: the callers read ultimoEvento afterwards.
    auto trasmetti = [&] {
      if (!GL_DEBUG) {
        Api().PressKey(glink::kKeyTransmit);
        Attendi(kPassiSenzaLimite, 100, [this] { return UnoDi(ultimoEvento, {2, 7, 4, 6, 99}); });
      } else {
        // The operator presses the transmit key on the emulator.
        Attendi(kPassiSenzaLimite, 100, [this] { return ultimoEvento != 0; });
      }
    };

    if (!aspettaTesto("login")) return fallita();
    Api().Type("tjbgr");
    // Cleared before transmitting so that only the answer to this keystroke counts.
    ultimoEvento = 0;
    trasmetti();

    // Without the turn back (for example 6, turn lost), the wait at the next check ends at once
    // and the login fails.
    if (ultimoEvento == glink::kEventTurnOk) {
      if (!aspettaTesto("MATRICOLA")) return fallita();
      // Matricola and password go in one field run, with no separator, and one transmit.
      Api().Type(matricola + password);
      ultimoEvento = 0;
      trasmetti();
    }

    Attendi(200, 100, [this] { return UnoDi(ultimoEvento, {2, 99, 6, 4, 7}); });
    if (ultimoEvento != glink::kEventTurnOk) return fallita();

    // Up to 20 × 100 ms for the application screen.
    bool applicazione =
        Attendi(20, 100,
                [&] {
                  return UnoDi(ultimoEvento, {4, 2}) ||
                         (glapi && glapi->FindText("APPLICAZIONE", inizio, kCelle).has_value());
                }) &&
        !UnoDi(ultimoEvento, {4, 2});

    std::string righe = RigheMessaggi();
    // No application screen but text in the message rows: the host refused or warned, and that
    // text becomes GL_STATUS with state 555.
    if (!applicazione && !righe.empty()) {
      statoSessione = kRispostaHost;
      GL_STATUS = righe;
      return kRispostaHost;
    }
    if (UnoDi(ultimoEvento, {4, 2, 99})) return fallita();
    GL_STATUS = "Connessione avvenuta con successo";
    statoSessione = kConnesso;
    return kConnesso;
  } catch (const std::exception& e) {
    Avviso(std::string("connessione tramite emulatore non riuscita: ") + e.what());
    GL_STATUS = "Errore in fase di connessione";
    return 666;
  }
}

// Returns 1 on success; 0 when not connected, on a time-out or on a disconnection; and 88 for a
// bad command, a host message or an exception.
std::int16_t Gorvin::SetFunction(const std::string& strCommand) {
  Impl& s = *impl_;
  s.rilasciati.clear();
  try {
    Pausa(101, 10);
    if (s.statoSessione == kNonConnesso) return 0;
    // The result is discarded; the call throws, and so returns 88, when the automation object is
    // gone.
    s.CampoFunzione();
    // Function codes have 1 to 4 characters: "DISC" passes, while "" or "ABCDE" give 88.
    if (strCommand.empty() || text::Length(strCommand) > 4) return 88;

    s.Api().ExecuteCommand("keys ctrl-e");
    GlPosition cursore = s.Api().GetCursor();
    std::string campo = s.CampoFunzione();
    // A field with text counts as busy only when the cursor is off column 36, column 1, row 10 and
    // row 1. For example "AB" with the cursor at column 20, row 5 is busy.
    const bool occupato =
        !campo.empty() && cursore.col != 36 && cursore.col != 1 && cursore.row != 10 && cursore.row != 1;
    if (occupato) {
      // Up to 400 × 50 ms (20 s) for the field to clear; a time-out is recorded as a lost turn.
      if (!Attendi(400, 50, [&] { return s.CampoFunzione().empty(); })) {
        s.ultimoEvento = glink::kEventTurnKo;
        return 0;
      }
    } else {
      Pausa(36, 10);
    }

    s.Api().Type(strCommand);
    s.ultimoEvento = 0;
    if (!occupato) {
      Pausa(36, 10);
    } else if (!Attendi(200, 100, [&] { return text::EqualsNoCase(s.CampoFunzione(), strCommand); })) {
      return 0;
    }
    s.Api().PressKey(glink::kKeyTransmit);

    if (!occupato) {
      // A broken line (99) or a stopped emulator (2) ends the wait as a disconnection does.
      if (!Attendi(400, 50, [&] { return UnoDi(s.ultimoEvento, {6, 7, 4, 99, 2}); })) {
        s.ultimoEvento = glink::kEventTurnKo;
        return 0;
      }
      // The turn came back: 1 only when the message rows are empty, otherwise 88.
      if (s.ultimoEvento == glink::kEventTurnOk) return s.RigheMessaggi().empty() ? 1 : 88;
      if (UnoDi(s.ultimoEvento, {6, 4, 99, 2})) return 0;
      return 88;
    }
    // When the field was busy, success is a "*" in cell (1,1) within 20 s.
    if (!Attendi(400, 50,
                 [&] { return s.glapi && text::EqualsNoCase(s.glapi->GetText(kInizio, kInizio), "*"); })) {
      s.ultimoEvento = glink::kEventTurnKo;
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    return 88;
  }
}

std::int16_t Gorvin::StopGlink() {
  try {
    if (impl_->statoSessione == kRispostaHost || impl_->statoSessione == kConnesso) {
      // SetFunction's result is not checked: the status and the 1 below follow whatever the host
      // answered, and statoSessione is left unchanged.
      SetFunction("DISC");
      impl_->GL_STATUS = "Disconnesso OK";
      return 1;
    }
    impl_->GL_STATUS = "Glink non risulta connesso";
    return 0;
  } catch (const std::exception&) {
    impl_->GL_STATUS = "Errore in fase di disconnessione";
    return 666;
  }
}

}  // namespace fendrix::gorvin
