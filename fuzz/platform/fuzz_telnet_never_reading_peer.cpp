// The telnet client against a host that never reads what we send: the input is the host's stream
// (negotiations, subnegotiation requests, text), written again and again into a real loopback
// connection whose far end never reads. Our replies to the negotiations pile up on our side. Whatever
// the stream, the client must not crash, must not hand the session more data than the host sent, and
// once far more replies are due than the host could ever have taken, it must have ended the connection
// with the reset error instead of holding them all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/telnet_client.h"
#include "platform/telnet_errors.h"
#include "platform/telnet_protocol.h"

namespace {

using namespace fendrix::platform;

// Replies due beyond this must have ended the connection: far above the client's own queue bound plus
// what the kernel buffers of a loopback connection hold when the far end keeps its window small.
constexpr std::size_t kRepliesThatMustEnd = 4u << 20;
constexpr std::size_t kMaxHostBytes = 16u << 20;  // the most one input writes
constexpr std::size_t kLightCopies = 16;          // copies of a stream that asks for no reply

// A listening socket on 127.0.0.1 whose accepted connections keep a small receive window.
int ListeningSocket(std::uint16_t& port) {
  static int fd = -1;
  static std::uint16_t bound = 0;
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) std::abort();
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
  }
  port = bound;
  return fd;
}

// How many copies of the stream to write, and whether that many are bound to overflow our side:
// the protocol alone, offline, counts the replies the copies ask for.
struct Plan {
  std::size_t copies = kLightCopies;
  bool mustEnd = false;
};

Plan PlanFor(std::string_view stream) {
  TelnetProtocol probe;
  std::size_t replies = 0;
  probe.onData = [](std::string_view) {};
  probe.onSend = [&replies](std::string_view s) { replies += s.size(); };
  probe.onError = [](bool, const std::string&) {};
  Plan plan;
  std::size_t copies = 0, repliesHalfway = 0;
  while (copies * stream.size() < kMaxHostBytes && !probe.Broken()) {
    probe.Receive(stream);
    ++copies;
    if (replies >= kRepliesThatMustEnd) {
      plan.copies = copies;
      plan.mustEnd = true;
      return plan;
    }
    if (copies == kLightCopies / 2) repliesHalfway = replies;
    if (copies == kLightCopies) {
      // Replies that settled (options agreed) or grow too slowly to overflow within the bytes one
      // input may write: a light run is enough.
      const std::size_t perCopy = (replies - repliesHalfway) / (kLightCopies / 2);
      if (perCopy == 0) break;
      const std::size_t needed = copies + (kRepliesThatMustEnd - replies) / perCopy;
      if (needed > kMaxHostBytes / stream.size()) break;
    }
  }
  plan.copies = copies < kLightCopies ? copies : kLightCopies;
  return plan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(bytes), size);
  const Plan plan = PlanFor(stream);

  std::uint16_t port = 0;
  const int listener = ListeningSocket(port);
  auto client = MakeTelnetClient();
  std::int32_t error = 0;
  std::size_t received = 0;
  client->OnError = [&error](std::int32_t number, const std::string&) {
    if (error == 0) error = number;
  };
  client->OnReceive = [&] { received += client->Receive().size(); };
  client->Connect("127.0.0.1", port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int host = -1;
  while ((host = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
    if (std::chrono::steady_clock::now() > deadline) std::abort();  // our connect never came
    Pump();
    ::usleep(200);
  }
  std::size_t copiesWritten = 0, offset = 0, written = 0;
  bool hostGone = false;
  int quietPasses = 0;
  while (error == 0 && quietPasses < 50) {
    if (std::chrono::steady_clock::now() > deadline) std::abort();  // a never-reading host held us
    bool progress = false;
    while (!hostGone && copiesWritten < plan.copies) {
      ssize_t n = ::send(host, stream.data() + offset, stream.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) hostGone = true;
        break;
      }
      progress = true;
      written += static_cast<std::size_t>(n);
      offset += static_cast<std::size_t>(n);
      if (offset == stream.size()) offset = 0, ++copiesWritten;
    }
    Pump();
    const bool allWritten = hostGone || copiesWritten == plan.copies;
    quietPasses = allWritten && !progress ? quietPasses + 1 : 0;
    if (client->State() != kTelnetConnected && client->State() != kTelnetConnecting) break;
  }
  ::close(host);
  client->Close();
  client.reset();
  for (int i = 0; i < 4; ++i) Pump();

  if (received > written) std::abort();  // data only ever shrinks (commands removed)
  if (error != 0 && error != kTelnetErrReset && error != kTelnetErrProtocol) std::abort();
  if (plan.mustEnd && error == 0) std::abort();  // the replies were held without bound
  return 0;
}
