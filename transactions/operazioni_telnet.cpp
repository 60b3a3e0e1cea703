// The seam over the real host session.
#include "session/clsTelnet.h"
#include "transactions/operazioni_sessione.h"

namespace fendrix {
namespace {

// When fixed_ is null, each call looks up SessioneHost again, so the instance follows whichever
// session is current. With no session, calls return failure values instead of reaching the host.
class OperazioniTelnet final : public OperazioniSessione {
 public:
  explicit OperazioniTelnet(clsTelnet* fixed) : fixed_(fixed) {}

  std::int16_t Connessione(const std::string& m, const std::string& p, const std::string& a,
                           bool v) override {
    // 99 when there is no session to connect.
    return T() ? T()->Connessione(m, p, a, v) : std::int16_t{99};
  }
  std::int16_t StopGlink() override { return T() ? T()->StopGlink() : std::int16_t{1}; }
  std::string Matricola() const override { return T() ? T()->Matricola() : std::string(); }
  std::string CodiceAgenzia() const override { return T() ? T()->CodiceAgenzia() : std::string(); }
  // kFallito, the same answer as a refused keystroke.
  std::int16_t SetFunction(const std::string& c) override { return T() ? T()->SetFunction(c) : kFallito; }
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    return T() ? T()->InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit) : kFallito;
  }
  void glTRANSMIT() override {
    if (T()) T()->glTRANSMIT();
  }
  std::string GetMessage(std::int16_t e, const std::string& t) override {
    return T() ? T()->GetMessage(e, t) : std::string();
  }
  bool FineStampa() override {
    if (T()) return T()->FineStampa();
    // With no session, the print is reported as timed out in GL_ESITO.
    GL_ESITO = "Timeout di stampa";
    return false;
  }
  void MostraEmulatore() override {
    if (T()) T()->MostraEmulatore();
  }
  void NascondiEmulatore() override {
    if (T()) T()->NascondiEmulatore();
  }
  void ChiudiEmulatore() override {
    if (T()) T()->ChiudiEmulatore();
  }

 private:
  // A fixed session, or whichever SessioneHost is current at the time of the call.
  clsTelnet* T() const { return fixed_ ? fixed_ : SessioneHost; }
  clsTelnet* fixed_;
};

}  // namespace

std::unique_ptr<OperazioniSessione> OperazioniDi(clsTelnet& telnet) {
  // The instance keeps only a pointer, so telnet must outlive the returned object.
  return std::make_unique<OperazioniTelnet>(&telnet);
}

OperazioniSessione& OperazioniSessioneHost() {
  // A single static instance with no fixed session, created on first use, which forwards to
  // whatever SessioneHost is current.
  static OperazioniTelnet current(nullptr);
  return current;
}

}  // namespace fendrix
