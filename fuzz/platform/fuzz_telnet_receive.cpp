// The receive path of the telnet client without a socket: the input is a host stream cut into reads
// (the first byte picks the read size), with our own sends mixed in. Whatever arrives, the parser
// must not crash, must not invent data, and must keep giving the same data for any split, up to a
// fatal fault (after which the connection is dropped and where the stream stops is split-dependent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/telnet_protocol.h"

namespace {

struct Run {
  std::string data, sent;
  explicit Run(fendrix::platform::TelnetProtocol& p) {
    p.onData = [this](std::string_view d) { data.append(d); };
    p.onSend = [this](std::string_view s) { sent.append(s); };
    p.onError = [](bool, const std::string&) {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + bytes[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);

  fendrix::platform::TelnetProtocol whole;
  Run a(whole);
  whole.Receive(stream);

  fendrix::platform::TelnetProtocol pieces;
  Run b(pieces);
  for (std::size_t i = 0; i < stream.size(); i += chunk) {
    pieces.Receive(stream.substr(i, chunk));
    if (i % (3 * chunk) == 0) pieces.SendData(stream.substr(i, 2));  // keystrokes between reads
  }
  if (a.data.size() > stream.size()) std::abort();  // data only ever shrinks (commands removed)
  if (!whole.Broken() && !pieces.Broken() && a.data != b.data) std::abort();  // the split changes nothing
  return 0;
}
