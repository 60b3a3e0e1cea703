// The session's data-arrival path (print capture + screen update) fed host chunks: the input is a
// series of records, a control byte then that many bytes of host output (low 6 bits + 1). Bit 6 of
// the control byte starts a new transmission cycle first (as InviaStringa does), bit 7 toggles the
// ST50 case type. Whatever arrives: no crash, the capture ends only at an end sequence, the printout
// never holds it, and memory stays bounded.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/message_box.h"
#include "common/text.h"
#include "platform/telnet_client.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"

namespace {

// A telnet component with nobody on the line: the chunks come from the fuzzer.
class NullTelnet : public fendrix::platform::TelnetClient {
 public:
  void SetTerminalType(const std::string& t) override { type_ = t; }
  std::string TerminalType() const override { return type_; }
  int State() const override { return fendrix::platform::kTelnetClosed; }
  void Connect(const std::string&, std::uint16_t) override {}
  void Close() override {}
  void Send(const std::string&) override {}
  std::string Receive() override { return ""; }

 private:
  std::string type_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char dir[] = "/tmp/fendrix-fuzz-session-XXXXXX";
  if (::mkdtemp(dir) != nullptr) ::setenv("FENDRIX_CAPTURE_DIR", dir, 1);
  ::setenv("FENDRIX_REGISTRY", "/nonexistent/fendrix-registry.reg", 1);
  fendrix::SetMessageBoxSink([](const fendrix::ShownBox&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // A fresh window and session per input, so every run stands on its own.
  fendrix::BufferStampa.clear();
  fendrix::TipoPratica.clear();
  fendrix::TestoSchermo.clear();
  fendrix::clsTelnet session(std::make_unique<NullTelnet>());
  session.MostraEmulatore();

  const char* data = reinterpret_cast<const char*>(bytes);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t control = bytes[i++];
    const std::size_t length = std::min<std::size_t>(1 + (control & 0x3f), size - i);
    if (control & 0x40) {
      session.SetStampaInCorso(0);
      session.SetStampaTerminata(0);
    }
    if (control & 0x80) fendrix::TipoPratica = fendrix::TipoPratica == "ST50" ? "" : "ST50";
    const bool ended = session.StampaTerminata() != 0;
    session.ElaboraDatiRicevuti(std::string(data + i, length));
    i += length;

    if (session.StampaInCorso() != 0 && session.StampaInCorso() != 1) std::abort();
    if (!ended && session.StampaTerminata() == 1 &&
        fendrix::BufferStampa.find("\x1b[4i") != std::string::npos) {
      std::abort();  // the printout ends before its end sequence
    }
    if (fendrix::BufferStampa.size() > 2 * fendrix::clsTelnet::kMaxStampa) std::abort();
    if (fendrix::text::Split(fendrix::TestoSchermo, "\r\n").size() > 25) std::abort();
  }
  session.ChiudiEmulatore();
  return 0;
}
