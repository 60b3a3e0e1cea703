// Connection, login dialogue, disconnection and the telnet component's events.
#include "session/clsTelnet.h"

#include <charconv>

#include "common/ReadWrite.h"
#include "common/host_settings.h"
#include "common/message_box.h"
#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/telnet_client.h"
#include "platform/vt220.h"
#include "session/capture_file.h"
#include "session/error_info.h"
#include "session/frmViewTelnet.h"
#include "session/session_trace.h"

namespace fendrix {
namespace {

const char kParametriErrati[] = "Errore nei parametri inseriti. Controllare e riprovare.";
const char kErroreSistema[] = "Errore di sistema. Contattare Assistenza.";
const char kSuccesso[] = "CONNESSIONE AVVENUTA CON SUCCESSO";

std::string ErroreDiSistema(const ErrorInfo& e) {
  return std::string(kErroreSistema) + "\r\n" + std::to_string(e.number) + e.description;
}

// The session bound to the window's components: a later session takes them over.
clsTelnet* g_associata = nullptr;

// The TCP port of its text form; 0 for an empty text. A text that is not a number, or a number
// outside 1 to 65535 other than 0, does not convert: an error of its own, as for any conversion.
std::uint16_t Porta(const std::string& text) {
  std::string t = text::Trim(text);
  if (t.empty()) return 0;
  long value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec == std::errc::result_out_of_range) throw ErroreSessione(6, "Overflow");
  if (ec != std::errc() || end != t.data() + t.size()) throw ErroreSessione(13, "Tipo non corrispondente");
  if (value < 0 || value > 65535) throw ErroreSessione(6, "Overflow");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

clsTelnet::clsTelnet(std::unique_ptr<platform::TelnetClient> telnet)
    : injected_(std::move(telnet)), file_(std::make_unique<FileCattura>()) {
  LeggiConfigurazione();
}

clsTelnet::clsTelnet(TelnetFactory factory)
    : factory_(std::move(factory)), file_(std::make_unique<FileCattura>()) {
  LeggiConfigurazione();
}

void clsTelnet::LeggiConfigurazione() {
  HostSettings settings = LoadHostSettings();
  hostAddress_ = settings.HostAddress;
  hostPort_ = settings.HostPort;
}

clsTelnet::~clsTelnet() {
  try {
    StopGlink();
  } catch (...) {
  }
  Rilascia();
  if (SessioneHost == this) SessioneHost = nullptr;
}

std::string clsTelnet::EmuVisibile() const { return emuVisibile_ ? "True" : "False"; }

void clsTelnet::SetEmuVisibile(const std::string& v) {
  emuVisibile_ = text::EqualsNoCase(text::Trim(v), "True");
}

// --- emulator window -------------------------------------------------------------------------

frmViewTelnet& clsTelnet::CaricaVista() {
  frmViewTelnet* view = frmViewTelnet::Caricata();
  if (view == nullptr) {
    std::unique_ptr<platform::TelnetClient> telnet;
    if (injected_) {
      telnet = std::move(injected_);
    } else if (factory_) {
      telnet = factory_();
    }
    view = &frmViewTelnet::Carica(std::move(telnet));
  }
  if (vista_ != view) Associa(*view);
  return *view;
}

void clsTelnet::Associa(frmViewTelnet& view) {
  if (g_associata != nullptr && g_associata != this) g_associata->Scollega();
  g_associata = this;
  vista_ = &view;
  glTelnet_ = &view.Telnet1();
  vt_ = &view.Vt1();
  glTelnet_->OnState = [this] { glTelnet_State(); };
  glTelnet_->OnReceive = [this] { glTelnet_Receive(); };
  glTelnet_->OnError = [this](std::int32_t n, const std::string& d) { glTelnet_Error(n, d); };
  view.OnScarica = [this] {
    // The window takes its components with it: the connection is over.
    Scollega();
    IndicatoreConnessione = 99;
    FlagConnesso = 0;
  };
}

void clsTelnet::Rilascia() {
  if (g_associata == this && vista_ != nullptr) {
    vista_->OnScarica = nullptr;
    glTelnet_->OnState = nullptr;
    glTelnet_->OnReceive = nullptr;
    glTelnet_->OnError = nullptr;
  }
  Scollega();
}

void clsTelnet::Scollega() {
  if (g_associata == this) g_associata = nullptr;
  vista_ = nullptr;
  glTelnet_ = nullptr;
  vt_ = nullptr;
  serverRaggiunto_ = false;
}

void clsTelnet::MostraEmulatore() { CaricaVista().Show(); }

void clsTelnet::NascondiEmulatore() {
  if (vista_ != nullptr) vista_->Hide();
}

void clsTelnet::ChiudiEmulatore() { frmViewTelnet::Scarica(); }

bool clsTelnet::EmulatoreCaricato() const { return vista_ != nullptr; }

bool clsTelnet::EsportaSchermata(const std::string& fileName) {
  if (vista_ == nullptr) return false;
  return vista_->EsportaSchermata(fileName);
}

// --- connection ------------------------------------------------------------------------------

std::int16_t clsTelnet::Connessione(std::string TMatricola, std::string TPassword, std::string TCodiceAgenzia,
                                    bool GLVisibile) {
  FlagConnesso = 0;
  matricola_ = std::move(TMatricola);
  password_ = std::move(TPassword);
  codiceAgenzia_ = std::move(TCodiceAgenzia);
  emuVisibile_ = GLVisibile;
  if (TracciaSessione* trace = TracciaAttiva()) {
    trace->Segreto(password_);
    trace->Segreto(text::Trim(password_));
  }
  if (text::Length(text::Trim(codiceAgenzia_)) != 4) codiceAgenzia_ = "0000";
  std::int16_t code = ApriConnessione(GLVisibile);
  if (code == 0) FlagConnesso = 1;
  GL_STATUS = StatoSessione;
  return code;
}

std::int16_t clsTelnet::ApriConnessione(bool GLVisibile) {
  try {
    frmViewTelnet& view = CaricaVista();
    if (GLVisibile) {
      view.Show();
    } else {
      view.Hide();
    }
    matricola_ = text::Trim(matricola_);
    if (text::Length(matricola_) != 10 || text::Length(text::Trim(password_)) != 8) {
      StatoSessione = kParametriErrati;
      return 101;
    }
    connHost_ = hostAddress_;
    try {
      connPort_ = Porta(hostPort_);
    } catch (const ErroreSessione& e) {
      Avviso("HostPort \"" + hostPort_ + "\" of " + IniFilePath + " is not a TCP port");
      throw;
    }
    if (text::Trim(connHost_).empty() || connPort_ == 0) {
      StatoSessione = kParametriErrati;
      return 101;
    }
    vt_->Reset();
    vt_->SetSize(24, 80);
    // The new line starts on a blank screen: a print the old line left unfinished, a screen frozen
    // after its last print or its last screen text must not hide or stand in for this host's output.
    stampaInCorso_ = 0;
    stampaTerminata_ = 0;
    rawStampa_.clear();
    codaStampa_.clear();
    codaFuori_.clear();
    file_->Chiudi();
    TestoSchermo.clear();
    if (glTelnet_->State() == platform::kTelnetConnected) glTelnet_->Close();
    glTelnet_->SetTerminalType("VT220");
    // The server-reached wait below looks for a fresh connected report of this connection.
    IndicatoreConnessione = 0;
    serverRaggiunto_ = false;
    vista_->SetTimer1Attivo(true);
    if (TracciaSessione* trace = TracciaAttiva())
      trace->Evento("connecting to " + connHost_ + ":" +
                    std::to_string(static_cast<std::uint16_t>(connPort_)) + " as " + matricola_);
    glTelnet_->Connect(connHost_, connPort_);
    return EseguiLogin(matricola_, password_, 30000);
  } catch (...) {
    StatoSessione = ErroreDiSistema(ErroreCorrente());
    return 99;
  }
}

std::int16_t clsTelnet::EseguiLogin(const std::string& matricola, const std::string& password,
                                    int timeoutMs) {
  if (timeoutMs == 0) timeoutMs = 30000;
  StatoSessione = "";

  // The connected report sets IndicatoreConnessione to 1 and every data arrival raises it, so a
  // host that greets at once can move it past 1 within one dispatch: the report itself counts.
  bool raggiunto = false;
  const platform::WaitBound bound(200, 50);
  for (int pass = 0; pass < 200 && !bound.Over(); ++pass) {
    if (IndicatoreConnessione == 1 || serverRaggiunto_) {
      raggiunto = true;
      break;
    }
    platform::PumpFor(50);
  }
  if (!raggiunto) {
    StatoSessione = "Connessione in timeout";
    return 2;
  }

  ErrorInfo pending;
  try {
    bool ok = false;
    if (AttendiTesto("login:", timeoutMs)) {
      bool start = false;
      std::string echo = "tjbgr";
      int during = 1;
      ok = InviaStringa("tjbgr", true, start, echo, "", during, "", false) == kEseguito;
    }
    if (ok) {
      StatoSessione = "TJBGR INVIATO + TRANSMIT";
      ok = AttendiTesto("MATRICOLA", timeoutMs);
    }
    if (ok) {
      StatoSessione = "SCHERMATA MATRICOLA RAGGIUNTA";
      bool start = false;
      std::string echo = matricola;
      int during = 1;
      ok = InviaStringa(matricola + password, true, start, echo, "", during, "", false) == kEseguito;
    }
    if (ok) ok = AttendiTesto("CODICE APPLICAZIONE", timeoutMs);
    if (ok) {
      StatoSessione = kSuccesso;
      if (vista_ != nullptr) vista_->SetPannello(2, "Connesso.");
      FlagConnesso = 1;
      return 0;
    }
  } catch (...) {
    pending = ErroreCorrente();
  }

  if (TracciaSessione* trace = TracciaAttiva())
    trace->Evento("login did not reach the application screen; last step: " + StatoSessione);
  // The host did not lead to the application screen: find out why from its message lines.
  GL_STATUS = GetMessage(1, "");
  std::vector<std::string> rows = text::Split(TestoSchermo, "\r\n");
  bool scadenza = text::ContainsNoCase(GL_STATUS, "<MPAS>");
  for (std::size_t r = 22; r < rows.size() && r <= 24; ++r)
    scadenza = scadenza || text::ContainsNoCase(rows[r], "<MPAS>");
  if (scadenza) {
    MessageBox("Attenzione!\r\n" + GL_STATUS, "Attenzione: Scadenza password DTT", BoxIcon::kExclamation);
    StatoSessione = kSuccesso;
    FlagConnesso = 1;
    return 0;
  }
  if (!UltimoErrore.empty()) {
    StatoSessione = UltimoErrore;
  } else if (text::Trim(GL_STATUS).empty()) {
    StatoSessione = ErroreDiSistema(pending);
  } else {
    StatoSessione = GL_STATUS;
  }
  return 1;
}

std::int16_t clsTelnet::StopGlink() {
  try {
    // The host may hang up on DISC itself: what counts is whether a connection was open.
    bool aperta = glTelnet_ != nullptr && glTelnet_->State() != platform::kTelnetClosed;
    SetFunction("DISC");
    if (glTelnet_ != nullptr && glTelnet_->State() != platform::kTelnetClosed) {
      glTelnet_->Close();
      // Closing is a change of state whether or not the component reports it itself.
      glTelnet_State();
    }
    GL_STATUS = aperta ? "Disconnesso OK" : "Non connesso";
    return 1;
  } catch (...) {
    GL_STATUS = "Errore in fase di disconnessione";
    return 666;
  }
}

// --- component events ------------------------------------------------------------------------

void clsTelnet::glTelnet_State() {
  if (glTelnet_ == nullptr) return;
  if (TracciaSessione* trace = TracciaAttiva())
    trace->Evento("telnet state " + std::to_string(glTelnet_->State()));
  switch (glTelnet_->State()) {
    case platform::kTelnetClosed:
      // serverRaggiunto_ stays: a host that accepted and hung up at once was reached all the same,
      // and the login dialogue reports what it left behind.
      IndicatoreConnessione = 99;
      FlagConnesso = 0;
      if (vista_ != nullptr) vista_->SetPannello(2, "Disconnesso");
      if (vt_ != nullptr) vt_->SetInputEnabled(false);
      break;
    case platform::kTelnetConnecting:
      FlagConnesso = 0;
      if (vista_ != nullptr) vista_->SetPannello(1, "Connessione in corso...");
      break;
    case platform::kTelnetConnected:
      IndicatoreConnessione = 1;
      FlagConnesso = 0;
      serverRaggiunto_ = true;
      if (vista_ != nullptr) {
        vista_->SetPannello(1, "Server raggiunto con successo.");
        vista_->SetTimer1Attivo(false);
      }
      if (vt_ != nullptr) vt_->SetInputEnabled(true);
      break;
    case platform::kTelnetFailed:
      IndicatoreConnessione = 99;
      FlagConnesso = 0;
      if (vista_ != nullptr) vista_->SetPannello(2, "Non Connesso");
      GL_STATUS = "Non connesso";
      break;
    default:
      break;
  }
}

void clsTelnet::glTelnet_Error(std::int32_t Number, const std::string& Description) {
  if (TracciaSessione* trace = TracciaAttiva())
    trace->Evento("telnet error " + std::to_string(Number) + ": " + Description);
  // 11103: something was sent while no connection was open; the wait that follows reports it.
  if (Number == 11103) return;
  // The caller sees a connection code and its fixed text; the cause goes where a person looks.
  Avviso("host " + connHost_ + ":" + std::to_string(static_cast<std::uint16_t>(connPort_)) +
         ": telnet error " + std::to_string(Number) + ": " + Description);
  if (vt_ == nullptr) return;
  vt_->SetInputEnabled(true);
  // Bottom row, default attributes, line cleared: the notice stands apart from the host's screen.
  vt_->Write("\x1b[24;1H\x1b[0m\x0f\x1b[2K");
  vt_->Write(text::Utf8ToLatin1("ERROR #" + std::to_string(Number) + ": " + Description));
  vt_->SetInputEnabled(false);
}

void clsTelnet::glTelnet_Receive() {
  if (glTelnet_ == nullptr) return;
  std::string data = glTelnet_->Receive();
  if (TracciaSessione* trace = TracciaAttiva()) trace->Ricevuto(data);
  ElaboraDatiRicevuti(data);
  platform::Pump();
  IndicatoreConnessione += 1;
}

}  // namespace fendrix
