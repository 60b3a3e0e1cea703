/*
 * Keeps one emulator window model per process in a function-local static: Carica creates it and
 * Scarica tears it down after muting telnet events. On the first Show it tries to open the drawn
 * window through ApriDisplay, giving it a Modello adapter that forwards reads and button presses
 * back here and routing message boxes to that window. Export and print use the drawn window's
 * dialogs when it exists; headless, they use the ChiediNomeFile and ScegliStampante hooks, writing
 * with open/write or piping to lp.
 */
#include "session/frmViewTelnet.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/message_box.h"
#include "common/text.h"
#include "platform/telnet_client.h"
#include "platform/user_settings.h"
#include "platform/vt220.h"
#include "session/display_loader.h"
#include "session/emulator_display.h"

namespace fendrix {
namespace {

std::unique_ptr<frmViewTelnet>& Istanza() {
  static std::unique_ptr<frmViewTelnet> form;
  return form;
}

void ErroreDiSistema(int number, const std::string& description) {
  MessageBox("[" + std::to_string(number) + "] " + description, "Errore di sistema", BoxIcon::kStop);
}

// Sends the text to the printer through the spooler (lp), in a fixed-pitch face.
bool Stampa(const std::string& printer, const std::string& text, std::string& error) {
  GError* err = nullptr;
  // lp reads the text from standard input; -d picks the printer and cpi=10 the pitch.
  const char* argv[] = {"lp", "-d", printer.c_str(), "-o", "cpi=10", nullptr};
  GSubprocess* proc = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDIN_PIPE, &err);
  if (proc == nullptr) {
    error = err != nullptr ? err->message : "lp";
    g_clear_error(&err);
    return false;
  }
  GBytes* input = g_bytes_new(text.data(), text.size());
  // Success needs the pipe exchange, a normal exit and status 0; when lp ran but failed, err stays
  // null and the fallback text is used.
  bool ok = g_subprocess_communicate(proc, input, nullptr, nullptr, nullptr, &err) &&
            g_subprocess_get_if_exited(proc) && g_subprocess_get_exit_status(proc) == 0;
  if (!ok) error = err != nullptr ? err->message : "lp non ha stampato";
  g_clear_error(&err);
  g_bytes_unref(input);
  g_object_unref(proc);
  return ok;
}

// What the drawn window reads from the model and asks of it.
class Modello : public EmulatorModel {
 public:
  // The form owns this adapter through modello_, so the reference lives as long as the adapter.
  explicit Modello(frmViewTelnet& form) : form_(form) {}
  std::string Caption() const override { return form_.Caption(); }
  std::vector<Pulsante> Pulsanti() const override {
    std::vector<Pulsante> out;
    for (const frmViewTelnet::Pulsante& p : form_.Toolbar1()) out.push_back({p.key, p.caption});
    return out;
  }
  std::string Pannello(int n) const override { return form_.Pannello(n); }
  int Top() const override { return form_.Top(); }
  int Left() const override { return form_.Left(); }
  platform::ScreenSource& Schermo() override { return form_.Vt1(); }
  void PulsantePremuto(const std::string& key) override { form_.Toolbar1_ButtonClick(key); }
  bool Esporta(const std::string& fileName) override { return form_.EsportaSchermata(fileName); }
  void ErroreDiSistema(int number, const std::string& description) override {
    fendrix::ErroreDiSistema(number, description);
  }
  // The title bar's close hides the window like "Nascondi": the unattended session is never ended
  // by a click; the facade closes the window when it means to end the connection.
  void ChiusaDallOperatore() override { form_.Hide(); }

 private:
  frmViewTelnet& form_;
};

}  // namespace

frmViewTelnet* frmViewTelnet::Caricata() { return Istanza().get(); }

frmViewTelnet& frmViewTelnet::Carica(std::unique_ptr<platform::TelnetClient> telnet) {
  if (!Istanza()) {
    // Null means the platform default; a client passed when the window already exists is dropped
    // with the argument.
    if (!telnet) telnet = platform::MakeTelnetClient();
    Istanza().reset(new frmViewTelnet(std::move(telnet)));
  }
  return *Istanza();
}

void frmViewTelnet::Scarica() {
  // Istanza is emptied first, so Caricata returns null during teardown and late dialog callbacks
  // do nothing. The form itself is destroyed when `form` leaves scope, after Close.
  std::unique_ptr<frmViewTelnet> form = std::move(Istanza());
  if (!form) return;
  // No event may reach the session while the components are torn down.
  form->telnet_->OnState = nullptr;
  form->telnet_->OnReceive = nullptr;
  form->telnet_->OnError = nullptr;
  if (form->OnScarica) form->OnScarica();
  form->telnet_->Close();
  if (form->display_) SetBoxPresenter(nullptr);
}

frmViewTelnet::frmViewTelnet(std::unique_ptr<platform::TelnetClient> telnet)
    : caption_("Emulatore Telnet Velmoria"),
      toolbar_{{"export", "   Esporta"}, {"print", "Stampa"}, {"hide", "Nascondi"}},
      telnet_(std::move(telnet)),
      vt_(std::make_unique<platform::Vt220>()) {
  vt_->SetInputEnabled(false);
  ApplicaAspetto();
  Form_Paint();
}

// The box presenter holds a raw pointer to the drawn window, so it is cleared before display_ is
// destroyed.
frmViewTelnet::~frmViewTelnet() {
  if (display_) {
    SetBoxPresenter(nullptr);
    display_.reset();
    vt_->StopTrackingDamage();
  }
}

void frmViewTelnet::ApplicaAspetto() {
  platform::EmulatorSettings s = platform::LoadEmulatorSettings();
  auto& a = vt_->Appearance();
  a.foreColor = s.ForeColor;
  a.backColor = s.BackColor;
  a.boldColor = s.BoldColor;
  a.nationalCharSet = s.NationalCharSet;
  top_ = s.Top;
  left_ = s.Left;
}

void frmViewTelnet::Form_Paint() {
  vt_->Appearance().fontName = "courier new";
  vt_->Appearance().fontSize = 10;
}

void frmViewTelnet::Toolbar1_ButtonClick(const std::string& key) {
  if (key == "export") {
    EsportaSchermata();
  } else if (key == "print") {
    StampaSchermata();
  } else if (key == "hide") {
    Hide();
  }
}

const std::string& frmViewTelnet::Pannello(int n) const {
  static const std::string none;
  // Any other n yields a static empty string, so the returned reference stays valid.
  return (n == 1 || n == 2) ? pannelli_[n - 1] : none;
}

void frmViewTelnet::SetPannello(int n, const std::string& text) {
  if (n != 1 && n != 2) return;
  pannelli_[n - 1] = text;
  // The drawn window redraws caption and panels only when told through Aggiorna.
  if (display_) display_->Aggiorna();
}

void frmViewTelnet::Show() {
  visibile_ = true;
  Form_Paint();
  // The display is tried only once; if it fails, the form stays headless and later Shows do not
  // retry.
  if (!displayTentato_) {
    displayTentato_ = true;
    modello_ = std::make_unique<Modello>(*this);
    display_ = ApriDisplay(*modello_);
    if (display_) {
      EmulatorDisplay* display = display_.get();
      SetBoxPresenter([display](const ShownBox& box) { display->MostraBox(box); });
    }
  }
  if (display_) display_->Mostra();
}

void frmViewTelnet::Hide() {
  visibile_ = false;
  if (display_) display_->Nascondi();
}

void frmViewTelnet::EsportaSchermata() {
  if (display_) {
    // The dialog answers later; the window may be gone by then.
    display_->ChiediNomeFile([](const std::string& name) {
      if (frmViewTelnet* form = Caricata()) form->EsportaSchermata(name);
    });
    return;
  }
  // Without a hook the name is empty, and the one-argument overload returns without writing.
  std::string name = ChiediNomeFile ? ChiediNomeFile() : std::string();
  EsportaSchermata(name);
}

bool frmViewTelnet::EsportaSchermata(const std::string& fileName) {
  if (text::Trim(fileName).empty()) return false;
  std::string data = text::Utf8ToLatin1(vt_->ScreenText());
  // O_TRUNC replaces an existing file; mode 0644 applies only when the file is created.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    int e = errno;
    ErroreDiSistema(e, std::strerror(e));
    return false;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // An interrupted write is retried, and a short write continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      ErroreDiSistema(e, std::strerror(e));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Close can report a failure of data already written, so its result is checked too.
  if (::close(fd) != 0) {
    int e = errno;
    ErroreDiSistema(e, std::strerror(e));
    return false;
  }
  return true;
}

void frmViewTelnet::StampaSchermata() {
  if (display_) {
    // The drawn window gets the UTF-8 text as it is; only the headless lp path converts to
    // Latin-1.
    display_->Stampa(vt_->ScreenText());
    return;
  }
  std::optional<std::string> printer = ScegliStampante ? ScegliStampante() : std::nullopt;
  if (!printer) return;
  std::string error;
  // lp gives no errno, so print failures are shown with the fixed number 482.
  if (!Stampa(*printer, text::Utf8ToLatin1(vt_->ScreenText()), error)) ErroreDiSistema(482, error);
}

}  // namespace fendrix
