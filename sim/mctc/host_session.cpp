#include "sim/mctc/host_session.h"

#include "common/text.h"
#include "sim/mctc/messages.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {
// Terminal sequences that a host in trouble may emit: oversized parameter lists, unknown controls,
// long strings. None of them prints a character or moves text on the screen.
std::string Garbage() {
  std::string g = "\x1b[";
  for (int i = 0; i < 2000; ++i) g += "1;";
  g += "0m";
  g += "\x1b[?12345;67890$~";
  g += "\x1b]2;" + std::string(3000, 'G') + "\x07";
  g += "\x1bPgarbage\x1b\\";
  g += "\x9b?25h";
  g += "\x90x\x9c";
  g += "\x1b[99999999999999999999m";
  g += "\x07\x1b[0m";
  return g;
}

// How long the terminal stays quiet after typing a character-mode form to its last field before the
// host takes it on: longer than a program needs to see the echo of what it typed.
constexpr int kTypeAheadQuietMs = 1000;

void PremereAgain(HostSession& s) {
  s.Answer(msg::kPremere);
  s.AwaitEnter(PremereAgain);
}
}  // namespace

HostSession::HostSession(HostConfig& config, HostOutput& output, Journal* journal)
    : config_(config), out_(output), journal_(journal), form_(canvas_) {}

void HostSession::Start() {
  faults_ = config_.faults.Global();
  if (faults_.silentStart) {
    silent_ = true;
    return;
  }
  ShowLoginPrompt("");
  Flush();
}

bool HostSession::DropsAt(const std::string& place) {
  if (faults_.dropAt != place) return false;
  Disconnect("");
  return true;
}

void HostSession::Flush() {
  std::string bytes = canvas_.TakePending();
  if (silent_ || closed_ || bytes.empty()) return;
  out_.Send(std::move(bytes));
}

void HostSession::Disconnect(const std::string& latin1Message) {
  if (closed_) return;
  if (!latin1Message.empty()) form_.Message(24, latin1Message);
  Flush();
  state_ = State::kClosed;
  closed_ = true;
  if (journal_) journal_->Note("host closes the connection");
  out_.Close();
}

void HostSession::ShowLoginPrompt(const std::string& notice) {
  if (DropsAt("login")) return;
  canvas_.ClearScreen();
  canvas_.WriteAt(1, 1, msg::kBanner1);
  canvas_.WriteAt(2, 1, msg::kBanner2);
  if (!notice.empty()) canvas_.WriteAt(4, 1, notice);
  canvas_.WriteAt(6, 1, "login: ");
  loginLine_.clear();
  state_ = State::kLogin;
}

void HostSession::Receive(std::string_view bytes) {
  if (journal_) journal_->Received(bytes);
  if (closed_) return;
  for (unsigned char c : bytes) {
    if (closed_) break;
    HandleByte(c);
  }
  // A character-mode form typed to its last field is taken on once the terminal falls quiet; any
  // further key (INVIO included) comes first.
  if (TypedAhead()) {
    out_.AfterQuiet(kTypeAheadQuietMs, [this] { TakeOnTypedAhead(); });
  } else {
    out_.AfterQuiet(0, nullptr);
  }
  Flush();
}

bool HostSession::TypedAhead() const {
  const ScreenDef* def = form_.Screen();
  if (state_ != State::kLoggedIn || closed_ || silent_ || !def || !def->typeAhead) return false;
  // A printout ("ST") is only started by INVIO.
  return form_.LastFieldReached() && form_.Value("Seguito") != "ST";
}

void HostSession::TakeOnTypedAhead() {
  if (!TypedAhead()) return;
  if (journal_) journal_->Note("host takes the form on without INVIO");
  tookOn_ = true;
  TransmitScreen();
  Flush();
}

void HostSession::HandleByte(unsigned char c) {
  if (skipAfterCr_) {
    skipAfterCr_ = false;
    if (c == '\n' || c == '\0') return;  // CR LF / CR NUL from a person's telnet: one Enter
  }
  // Keys that send escape sequences (arrows, function keys) are not part of the dialogue.
  if (escState_ == 1) {
    escState_ = (c == '[' || c == 'O') ? 2 : 0;
    return;
  }
  if (escState_ == 2) {
    if (c >= 0x40 && c <= 0x7e) escState_ = 0;
    return;
  }
  if (c == 0x1b) {
    escState_ = 1;
    return;
  }
  if (c == '\r') {
    skipAfterCr_ = true;
    OnEnter();
    return;
  }
  tookOn_ = false;
  if (state_ == State::kLogin) {
    LoginKey(c);
    return;
  }
  bool printable = (c >= 0x20 && c < 0x7f) || c >= 0xa0;
  if (printable && faults_.echoDelayMs > 0) {
    Flush();
    if (!silent_) out_.Pause(faults_.echoDelayMs);
  }
  // On a character-mode form the message line empties as the typist starts on the form: what
  // stands there afterwards is the answer to this form.
  if ((printable || c == '\t') && messageStands_ && state_ == State::kLoggedIn && !form_.InFunctionField() &&
      form_.Screen() && form_.Screen()->typeAhead) {
    form_.Message(24, "");
    messageStands_ = false;
  }
  switch (c) {
    case 0x05:  // Ctrl-E: back to the function field
      onEnter_ = nullptr;
      if (state_ == State::kLoggedIn) form_.ToFunctionField();
      return;
    case '\t':
      form_.Tab();
      return;
    case 0x08:
    case 0x7f:
      form_.Backspace();
      return;
    default:
      break;
  }
  if (!printable) return;
  if (form_.Type(static_cast<char>(c)) && state_ == State::kLoggedIn) {
    const std::string& code = form_.FunctionText();
    if (code[0] == '*') SelectScreenByCode(code);
  }
}

void HostSession::LoginKey(unsigned char c) {
  if (c == 0x08 || c == 0x7f) {
    if (loginLine_.empty()) return;
    loginLine_.pop_back();
    int col = canvas_.CursorCol() - 1;
    canvas_.WriteAt(canvas_.CursorRow(), col, " ");
    canvas_.MoveTo(canvas_.CursorRow(), col);
    return;
  }
  bool printable = (c >= 0x20 && c < 0x7f) || c >= 0xa0;
  if (!printable || loginLine_.size() >= 32) return;
  if (faults_.echoDelayMs > 0) {
    Flush();
    if (!silent_) out_.Pause(faults_.echoDelayMs);
  }
  loginLine_ += static_cast<char>(c);
  canvas_.Write(std::string(1, static_cast<char>(c)));
}

void HostSession::OnEnter() {
  if (journal_) journal_->Transmission(canvas_.Text());
  if (silent_) return;
  if (tookOn_) {
    // The form was taken on as it was typed; this INVIO only confirms it.
    tookOn_ = false;
    return;
  }
  switch (state_) {
    case State::kLogin:
      CheckApplicationName();
      return;
    case State::kMatricola:
      CheckOperator();
      return;
    case State::kClosed:
      return;
    case State::kLoggedIn:
      break;
  }
  if (onEnter_) {
    Handler next = std::move(onEnter_);
    onEnter_ = nullptr;
    next(*this);
    return;
  }
  if (!form_.InFunctionField()) {
    TransmitScreen();
    return;
  }
  std::string code = Upper(Trim(form_.FunctionText()));
  if (code.empty()) {
    const ScreenDef* def = form_.Screen();
    if (def && def->FirstInputField() >= 0) {
      TransmitScreen();
    } else {
      form_.Message(24, "");
      form_.Message(23, msg::kPrompt);
    }
    return;
  }
  auto fn = config_.app.functions.find(code);
  if (fn == config_.app.functions.end()) {
    Answer(msg::kUnknownFunction);
    return;
  }
  fn->second(*this);
}

void HostSession::CheckApplicationName() {
  std::string name = Trim(loginLine_);
  if (EqualsNoCase(name, msg::kApplicationName)) {
    if (DropsAt("matricola")) return;
    ShowScreen("matricola");
    state_ = State::kMatricola;
    return;
  }
  ShowLoginPrompt(name.empty() ? "" : msg::kLoginIncorrect);
}

void HostSession::CheckOperator() {
  std::string code = Trim(form_.Value("Matricola"));
  std::string password = Trim(form_.Value("Password"));
  Operator* op = config_.users.Find(code);
  Faults faults = config_.faults.For(code);
  std::string error;
  long today = Today();
  if (faults.refuseLogin) {
    error = msg::kLoginRefused;
  } else if (!op || op->password != password) {
    error = msg::kLoginWrong;
  } else if (op->expiryDay && *op->expiryDay < today) {
    error = msg::kPasswordExpired;
  }
  if (!error.empty()) {
    form_.ClearInputs();
    form_.Message(24, error);
    if (++loginFailures_ >= config_.maxLoginFailures) Disconnect("");
    return;
  }
  operator_ = op;
  faults_ = faults;
  if (journal_) journal_->Note("operator " + code + " logged in");
  std::optional<long> daysLeft;
  if (faults.expireDays)
    daysLeft = *faults.expireDays;
  else if (op->expiryDay && *op->expiryDay - today <= config_.expiryWarnDays)
    daysLeft = *op->expiryDay - today;
  if (daysLeft) {
    std::string notice = msg::PasswordExpiring(static_cast<int>(*daysLeft));
    form_.Message(24, notice);
    Flush();
    out_.Pause(config_.expiryNoticeMs);
    ShowMenu(notice);
    return;
  }
  ShowMenu("");
}

void HostSession::ShowMenu(const std::string& row24) {
  if (!ShowScreen("menu")) return;
  state_ = State::kLoggedIn;
  form_.SetValue("Operatore", operator_->code);
  form_.Message(23, msg::kPrompt);
  if (!row24.empty()) form_.Message(24, row24);
  form_.FocusFunctionField();
}

bool HostSession::ShowScreen(const std::string& name, const std::string& functionText) {
  if (DropsAt(name)) return false;
  const ScreenDef* def = config_.screens.ByName(name);
  if (!def) {
    Answer(msg::kScreenMissing);
    return false;
  }
  form_.Open(*def, functionText);
  return true;
}

void HostSession::SelectScreenByCode(const std::string& code) {
  const ScreenDef* def = config_.screens.ByCode(code);
  if (!def || !config_.app.transmissions.count(def->name)) {
    form_.Message(24, msg::kUnknownScreen);
    return;
  }
  const ScreenDef* current = form_.Screen();
  if (current == def || (current && current->continues == code)) {
    // Same screen, or a follow-up screen of this code: a new request starts from empty fields.
    form_.Message(23, "");
    form_.Message(24, "");
    form_.ClearInputs();
    return;
  }
  ShowScreen(def->name, code);
}

void HostSession::TransmitScreen() {
  const ScreenDef* def = form_.Screen();
  auto it = def ? config_.app.transmissions.find(def->name) : config_.app.transmissions.end();
  if (it == config_.app.transmissions.end()) {
    form_.Message(24, "");
    form_.Message(23, msg::kPrompt);
    form_.FocusFunctionField();
    return;
  }
  if (faults_.silentAfterTransmit) {
    Flush();  // the echoes typed before Enter still go out
    silent_ = true;
    if (journal_) journal_->Note("host falls silent");
    return;
  }
  if (faults_.premereForever) {
    // The work is reported done, then every Enter only asks for another.
    Answer(msg::kPremereAfterWork);
    AwaitEnter(PremereAgain);
    return;
  }
  it->second(*this);
}

void HostSession::Answer(const std::string& latin1) {
  form_.Message(24, latin1);
  messageStands_ = !latin1.empty();
  if (faults_.garbage) {
    canvas_.Raw(Garbage());
    canvas_.ForgetCursor();
    form_.PlaceCursor();
  }
}

void HostSession::Print(const std::string& latin1) {
  Flush();
  if (silent_ || closed_) return;
  if (journal_) {
    journal_->Note("printout:");
    for (const auto& line : Split(latin1, "\r\n")) journal_->Note("  " + Latin1ToUtf8(line));
  }
  out_.Pause(config_.printDelayMs);
  const std::string start = "\x1b[5i";
  if (faults_.dropAt == "print") {
    out_.Send(start + latin1.substr(0, latin1.size() / 2));
    Disconnect("");
    return;
  }
  if (faults_.printNeverEnds) {
    out_.Send(start + latin1);
    return;
  }
  if (faults_.splitPrintMs >= 0) {
    out_.Send(start + latin1 + "\x1b[");
    out_.Pause(faults_.splitPrintMs);
    out_.Send("4i");
    RepaintAfterPrint();
    return;
  }
  out_.Send(start + latin1 + "\x1b[4i");
  RepaintAfterPrint();
}

void HostSession::RepaintAfterPrint() {
  // A terminal without a printer shows the printout on screen; the host then draws its screen again.
  // A client that captures the printout ignores this output until its next request.
  canvas_.Repaint();
  Flush();
}

}  // namespace fendrix::mctc
