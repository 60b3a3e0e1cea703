// The facade's own host session: kept apart so that tests on a scripted host link without it.
#include "facade/clsPrenota.h"
#include "session/clsTelnet.h"

namespace fendrix {
namespace {
void Rilascia(clsTelnet* sessione) { delete sessione; }
}  // namespace

clsPrenota::clsPrenota() : clsPrenota(std::make_unique<clsTelnet>()) {}

clsPrenota::clsPrenota(std::unique_ptr<clsTelnet> sessione) : telnet_(sessione.release(), &Rilascia) {
  SessioneHost = telnet_.get();
  ownOps_ = OperazioniDi(*telnet_);
  ops_ = ownOps_.get();
}

}  // namespace fendrix
