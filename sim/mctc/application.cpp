// The standard host application: the function table (AGTP, AIMV, PDCC, the registry, MPAS, DISC) and the
// password change.
#include "common/text.h"
#include "sim/mctc/agtp.h"
#include "sim/mctc/aimv.h"
#include "sim/mctc/host_session.h"
#include "sim/mctc/messages.h"
#include "sim/mctc/pdcc.h"
#include "sim/mctc/prsu.h"
#include "sim/mctc/registrazioni.h"
#include "sim/mctc/registro.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

constexpr int kPasswordValidityDays = 90;

// Checks run in a fixed order and the first failure is the answer: the old password must match
// exactly after trimming the typed text; the new one must be 8 characters once trimmed; the
// confirmation must equal it untrimmed; and it must differ from the stored password. The inputs
// are emptied whether the change fails or succeeds.
void ChangePassword(HostSession& s) {
  Form& f = s.Screen();
  Operator* op = s.MutableOperatore();
  std::string old = Trim(f.Value("PasswordAttuale"));
  std::string fresh = f.Value("NuovaPassword");
  std::string confirm = f.Value("ConfermaPassword");
  std::string error;
  if (old != op->password) {
    error = msg::kOldPasswordWrong;
  } else if (Trim(fresh).size() != 8) {
    error = msg::kNewPasswordLength;
  } else if (fresh != confirm) {
    error = msg::kConfirmMismatch;
  } else if (fresh == op->password) {
    error = msg::kNewPasswordSame;
  }
  f.ClearInputs();
  if (!error.empty()) {
    s.Answer(error);
    return;
  }
  op->password = fresh;
  // A successful change restarts validity: the new expiry is today plus 90 days.
  op->expiryDay = Today() + kPasswordValidityDays;
  s.Answer(msg::kPasswordChanged);
  f.FocusFunctionField();
}

}  // namespace

// Function codes map to handlers, and screen names map to transmission handlers. MPAS opens the
// "mpas" screen with code *PAS, and its transmission reaches ChangePassword.
HostApplication MakeStandardApplication() {
  HostApplication app;
  app.functions["DISC"] = [](HostSession& s) { s.Disconnect(msg::kDisconnect); };
  app.functions["MPAS"] = [](HostSession& s) { s.ShowScreen("mpas", "*PAS"); };
  app.transmissions["mpas"] = ChangePassword;
  RegisterAgtp(app);
  RegisterAimv(app);
  RegisterPdcc(app);
  RegisterPrsu(app);
  RegisterRegistrazioni(app);
  RegisterRegistro(app);
  return app;
}

}  // namespace fendrix::mctc
