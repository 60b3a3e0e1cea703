// One host session per telnet connection: the login dialogue ("login:", application name, operator
// code and password), the function prompt, and the function and screen handlers of the application.
// Bytes in (already telnet-decoded), VT220 bytes out through HostOutput; no sockets here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sim/mctc/canvas.h"
#include "sim/mctc/case_store.h"
#include "sim/mctc/faults.h"
#include "sim/mctc/form.h"
#include "sim/mctc/journal.h"
#include "sim/mctc/screen_def.h"
#include "sim/mctc/users.h"

namespace fendrix::mctc {

// Where a session's output goes, in order. Pause delays what follows (the server scales it by
// FENDRIX_TIME_SCALE); Close ends the connection once everything before it has been written.
class HostOutput {
 public:
  virtual ~HostOutput() = default;
  virtual void Send(std::string bytes) = 0;
  virtual void Pause(int ms) = 0;
  virtual void Close() = 0;
  // Calls `fn` once after `ms` (scaled) unless called again first: a later call replaces the pending
  // one, an empty `fn` only cancels it. An output without a clock never calls it.
  virtual void AfterQuiet(int /*ms*/, std::function<void()> /*fn*/) {}
};

class HostSession;
using Handler = std::function<void(HostSession&)>;

// The host application as tables: function code -> what it does (usually: open a screen), and screen
// name -> what a transmission of that screen does. A new transaction is a screen file plus entries here.
struct HostApplication {
  std::map<std::string, Handler> functions;
  std::map<std::string, Handler> transmissions;
};

// Everything the connections of one server share.
struct HostConfig {
  ScreenLibrary screens;
  UserTable users;
  FaultTable faults;
  CaseStore store;
  HostApplication app;
  int printDelayMs = 3000;   // from the answer on the message line to the start of the printout
  int expiryWarnDays = 15;   // a password expiring within this many days gets the <MPAS> notice
  int expiryNoticeMs = 500;  // the notice stands alone this long before the application screen
  int maxLoginFailures = 3;  // then the host hangs up
};

// The standard application: AGTP, MPAS, DISC.
HostApplication MakeStandardApplication();

class HostSession {
 public:
  HostSession(HostConfig& config, HostOutput& output, Journal* journal);

  void Start();
  void Receive(std::string_view bytes);

  // --- for the handlers ---
  HostConfig& Config() { return config_; }
  Form& Screen() { return form_; }
  const Canvas& Picture() const { return canvas_; }
  const Operator* Operatore() const { return operator_; }
  Operator* MutableOperatore() { return operator_; }
  const Faults& ActiveFaults() const { return faults_; }
  bool Closed() const { return closed_; }
  // What a transaction spread over several screens has gathered so far on this connection.
  std::map<std::string, std::string>& InCorso() { return inCorso_; }

  // Opens a screen by name; false when the connection was dropped instead (fault drop-at).
  bool ShowScreen(const std::string& name, const std::string& functionText = "");
  // The answer to a transmission on row 24 (the host's message line), followed by garbage when that
  // fault is on.
  void Answer(const std::string& latin1);
  // Sends what is drawn so far, waits the print delay, then sends the printout between the printer
  // controller sequences (Latin-1, lines ending CR LF).
  void Print(const std::string& latin1);
  // The next Enter runs `next` instead of a normal transmission ("PREMERE INVIO").
  void AwaitEnter(Handler next) { onEnter_ = std::move(next); }
  // The request being built across the screens of a multi-screen transaction (main screen, then its
  // follow-up screens); its `transaction` is empty when none is under way.
  StoredCase& Draft() { return draft_; }
  void Disconnect(const std::string& latin1Message);
  void Flush();

 private:
  enum class State { kLogin, kMatricola, kLoggedIn, kClosed };

  void HandleByte(unsigned char c);
  void OnEnter();
  void LoginKey(unsigned char c);
  void ShowLoginPrompt(const std::string& notice);
  void CheckApplicationName();
  void CheckOperator();
  void ShowMenu(const std::string& row24);
  void SelectScreenByCode(const std::string& code);
  void TransmitScreen();
  bool DropsAt(const std::string& place);
  void RepaintAfterPrint();
  bool TypedAhead() const;
  void TakeOnTypedAhead();

  HostConfig& config_;
  HostOutput& out_;
  Journal* journal_;
  Canvas canvas_;
  Form form_;
  State state_ = State::kLogin;
  std::string loginLine_;
  Operator* operator_ = nullptr;
  Faults faults_;
  int loginFailures_ = 0;
  bool skipAfterCr_ = false;
  int escState_ = 0;  // 0 none, 1 after ESC, 2 inside a control sequence
  bool silent_ = false;
  bool closed_ = false;
  Handler onEnter_;
  StoredCase draft_;
  bool tookOn_ = false;         // the host took the form on by itself: the INVIO that follows is absorbed
  bool messageStands_ = false;  // an answer stands on row 24
  std::map<std::string, std::string> inCorso_;
};

}  // namespace fendrix::mctc
