// The telnet client over a non-blocking socket that is a source of the event loop. Names are
// resolved asynchronously (GResolver); numeric addresses need no resolver. Every event (State,
// Receive, Error) is raised from the loop: from the socket's watch, or from a posted callback for
// what Connect, Close and Send start. Error numbers are listed in the README ("Telnet error numbers").
#include "platform/telnet_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/event_loop.h"
#include "platform/telnet_errors.h"
#include "platform/telnet_protocol.h"

namespace fendrix::platform {
namespace {

constexpr int kConnectTimeoutMs = 30000;  // program time: a silent address gives up after this
constexpr std::size_t kReadChunk = 64 * 1024;
// One read per wake: a host that sends faster than we process gets a bounded share of each pass.
constexpr std::size_t kMaxReadPerWake = kReadChunk;
// Bytes waiting to go out (negotiation replies, keystrokes) while the host does not read: past this
// the host is not taking what we send, and the connection is ended.
constexpr std::size_t kMaxOutbox = 1024 * 1024;

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

class SocketTelnetClient;

// The connection's state, shared with the loop's callbacks so that a callback arriving after the
// client is gone (or that destroys the client) never touches freed memory.
struct Core : std::enable_shared_from_this<Core> {
  SocketTelnetClient* owner = nullptr;
  int state = kTelnetClosed;
  unsigned generation = 0;  // bumped by every teardown: stale callbacks of an old attempt do nothing
  int fd = -1;
  SourceId ioWatch = 0;
  SourceId writeWatch = 0;
  SourceId timer = 0;
  GCancellable* lookup = nullptr;
  std::vector<Address> candidates;
  std::size_t nextCandidate = 0;
  int lastConnectErrno = 0;
  std::uint16_t port = 0;
  std::string terminalType = "VT220";
  std::unique_ptr<TelnetProtocol> protocol;
  std::string inbox;   // host data not yet taken by Receive()
  std::string outbox;  // bytes not yet written to the socket
  std::deque<std::function<void()>> pending;
  bool drainPosted = false;

  // --- events -----------------------------------------------------------------------------
  void Queue(std::function<void()> fn);
  void Drain();
  void EmitState();
  void EmitReceive();
  void EmitError(std::int32_t number, const std::string& description);

  // --- connection ---------------------------------------------------------------------------
  void Start(const std::string& host);
  void TryNextCandidate();
  void OnConnectReady();
  void Connected();
  void Fail(std::int32_t number, const std::string& description);
  void Teardown();
  bool OnIo(unsigned conditions);
  void Flush();
  void LostConnection(int err, bool report);
  void LostConnection(const std::string& why);
};

class SocketTelnetClient final : public TelnetClient {
 public:
  SocketTelnetClient() : core_(std::make_shared<Core>()) { core_->owner = this; }
  ~SocketTelnetClient() override {
    core_->owner = nullptr;
    core_->Teardown();
    core_->pending.clear();
  }

  void SetTerminalType(const std::string& type) override { core_->terminalType = type; }
  std::string TerminalType() const override { return core_->terminalType; }
  int State() const override { return core_->state; }

  void Connect(const std::string& host, std::uint16_t port) override {
    core_->Teardown();
    core_->inbox.clear();
    core_->port = port;
    core_->state = kTelnetConnecting;
    core_->EmitState();
    // The attempt starts from the loop, after the State event of "connecting" went out.
    const unsigned generation = core_->generation;
    std::weak_ptr<Core> weak = core_;
    core_->Queue([weak, generation, host] {
      if (auto core = weak.lock(); core && core->generation == generation) core->Start(host);
    });
  }

  void Close() override {
    if (core_->state == kTelnetClosed) return;
    core_->Flush();
    core_->Teardown();
    core_->state = kTelnetClosed;
    core_->EmitState();
  }

  void Send(const std::string& text) override {
    if (core_->state != kTelnetConnected || !core_->protocol) {
      core_->EmitError(kTelnetErrNotOpen, kTelnetErrNotOpenText);
      return;
    }
    core_->protocol->SendData(text::Utf8ToLatin1(text));
    core_->Flush();
  }

  std::string Receive() override { return std::exchange(core_->inbox, std::string()); }

 private:
  std::shared_ptr<Core> core_;
};

// ---- events ---------------------------------------------------------------------------------

void Core::Queue(std::function<void()> fn) {
  pending.push_back(std::move(fn));
  if (drainPosted) return;
  drainPosted = true;
  std::weak_ptr<Core> weak = shared_from_this();
  Post([weak] {
    if (auto core = weak.lock()) {
      core->drainPosted = false;
      core->Drain();
    }
  });
}

// Runs queued events in order. A handler may close, reconnect or destroy the client, or let the
// loop run (and so drain from inside): each item is taken off the queue before it runs.
void Core::Drain() {
  auto self = shared_from_this();
  while (!pending.empty()) {
    auto fn = std::move(pending.front());
    pending.pop_front();
    fn();
  }
}

void Core::EmitState() {
  Queue([weak = weak_from_this()] {
    if (auto core = weak.lock(); core && core->owner && core->owner->OnState) core->owner->OnState();
  });
}

void Core::EmitReceive() {
  Queue([weak = weak_from_this()] {
    if (auto core = weak.lock(); core && core->owner && core->owner->OnReceive) core->owner->OnReceive();
  });
}

void Core::EmitError(std::int32_t number, const std::string& description) {
  Queue([weak = weak_from_this(), number, description] {
    if (auto core = weak.lock(); core && core->owner && core->owner->OnError)
      core->owner->OnError(number, description);
  });
}

// ---- connecting -----------------------------------------------------------------------------

bool ToAddress(GInetAddress* inet, std::uint16_t port, Address& out) {
  GSocketAddress* sa = g_inet_socket_address_new(inet, port);
  bool ok = g_socket_address_to_native(sa, &out.storage, sizeof out.storage, nullptr);
  out.length = static_cast<socklen_t>(g_socket_address_get_native_size(sa));
  g_object_unref(sa);
  return ok;
}

void Core::Start(const std::string& host) {
  const unsigned gen = generation;
  std::weak_ptr<Core> weak = shared_from_this();
  timer = AddTimer(kConnectTimeoutMs, [weak, gen] {
    if (auto core = weak.lock(); core && core->generation == gen) {
      core->timer = 0;
      core->Fail(kTelnetErrConnectFailed, "Connection timed out");
      core->Drain();
    }
    return false;
  });

  candidates.clear();
  nextCandidate = 0;
  lastConnectErrno = 0;
  if (host.empty()) {
    Fail(kTelnetErrHostNotFound, "Host not found: no host name given");
    return;
  }
  if (GInetAddress* numeric = g_inet_address_new_from_string(host.c_str())) {
    Address a;
    if (ToAddress(numeric, port, a)) candidates.push_back(a);
    g_object_unref(numeric);
    TryNextCandidate();
    return;
  }
  lookup = g_cancellable_new();
  struct LookupToken {
    std::weak_ptr<Core> core;
    unsigned generation;
  };
  auto* token = new LookupToken{weak, gen};
  GResolver* resolver = g_resolver_get_default();
  g_resolver_lookup_by_name_async(
      resolver, host.c_str(), lookup,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<LookupToken> token(static_cast<LookupToken*>(data));
        GError* error = nullptr;
        GList* list = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, &error);
        auto core = token->core.lock();
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (core && !cancelled && core->generation == token->generation) {
          g_clear_object(&core->lookup);
          if (list == nullptr) {
            core->Fail(kTelnetErrHostNotFound,
                       std::string("Host not found: ") + (error ? error->message : "no address"));
          } else {
            for (GList* it = list; it != nullptr; it = it->next) {
              Address a;
              if (ToAddress(G_INET_ADDRESS(it->data), core->port, a)) core->candidates.push_back(a);
            }
            core->TryNextCandidate();
          }
          core->Drain();
        }
        if (error) g_error_free(error);
        g_resolver_free_addresses(list);
      },
      token);
  g_object_unref(resolver);
}

void Core::TryNextCandidate() {
  while (nextCandidate < candidates.size()) {
    const Address& a = candidates[nextCandidate++];
    int s = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
      lastConnectErrno = errno;
      continue;
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0 || errno == EINPROGRESS) {
      fd = s;
      const unsigned gen = generation;
      std::weak_ptr<Core> weak = shared_from_this();
      ioWatch = WatchFd(fd, kIoOut | kIoErr | kIoHup, [weak, gen](unsigned) {
        auto core = weak.lock();
        if (!core || core->generation != gen) return false;
        core->ioWatch = 0;
        core->OnConnectReady();
        core->Drain();
        return false;
      });
      return;
    }
    lastConnectErrno = errno;
    ::close(s);
  }
  if (lastConnectErrno == ECONNREFUSED)
    Fail(kTelnetErrRefused, "Connection refused");
  else if (candidates.empty())
    Fail(kTelnetErrHostNotFound, "Host not found");
  else
    Fail(kTelnetErrConnectFailed, std::string("Connection failed: ") + std::strerror(lastConnectErrno));
}

void Core::OnConnectReady() {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err == 0) {
    Connected();
    return;
  }
  lastConnectErrno = err;
  ::close(fd);
  fd = -1;
  TryNextCandidate();
}

void Core::Connected() {
  RemoveSource(timer);
  timer = 0;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keystrokes go out at once
  protocol = std::make_unique<TelnetProtocol>();
  protocol->SetTerminalType(terminalType);
  protocol->onData = [this](std::string_view data) { inbox.append(data); };
  protocol->onSend = [this](std::string_view bytes) { outbox.append(bytes); };
  // On a fatal fault the parser is still running: the connection is ended once it has returned.
  protocol->onError = [this](bool, const std::string& message) {
    EmitError(kTelnetErrProtocol, "Telnet protocol error: " + message);
  };
  const unsigned gen = generation;
  std::weak_ptr<Core> weak = shared_from_this();
  // Reentrant: the Receive handler lets the loop run, and the next bytes may be read from there (each
  // read is done before the handlers run); the loop's nesting bound keeps that finite.
  ioWatch = WatchFd(
      fd, kIoIn | kIoErr | kIoHup,
      [weak, gen](unsigned conditions) {
        auto core = weak.lock();
        if (!core || core->generation != gen) return false;
        bool keep = core->OnIo(conditions);
        if (!keep && core->generation == gen) core->ioWatch = 0;
        core->Drain();
        return keep && core->generation == gen;
      },
      true);
  state = kTelnetConnected;
  EmitState();
}

void Core::Fail(std::int32_t number, const std::string& description) {
  Teardown();
  EmitError(number, description);
  state = kTelnetFailed;
  EmitState();
}

// Releases the socket, its watches, the timer and a running lookup; raises nothing.
void Core::Teardown() {
  ++generation;
  if (lookup != nullptr) {
    g_cancellable_cancel(lookup);
    g_clear_object(&lookup);
  }
  RemoveSource(ioWatch);
  RemoveSource(writeWatch);
  RemoveSource(timer);
  ioWatch = writeWatch = timer = 0;
  if (fd >= 0) ::close(fd);
  fd = -1;
  outbox.clear();
  candidates.clear();
  protocol.reset();
}

// ---- connected ------------------------------------------------------------------------------

// Reads what the host sent; false when the connection is over.
bool Core::OnIo(unsigned) {
  const unsigned gen = generation;
  const std::size_t before = inbox.size();
  std::size_t total = 0;
  char buf[kReadChunk];
  while (total < kMaxReadPerWake) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      protocol->Receive(std::string_view(buf, static_cast<std::size_t>(n)));
      // A read that did not fill the buffer took all there was: what comes later wakes the watch
      // again, so no second read is spent to learn that nothing more is there.
      if (!protocol->Broken() && static_cast<std::size_t>(n) < sizeof buf) break;
      if (!protocol->Broken()) continue;
      if (inbox.size() > before) EmitReceive();
      LostConnection(0, false);
      return false;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    const int err = n == 0 ? 0 : errno;
    if (inbox.size() > before) EmitReceive();
    LostConnection(err, err != 0);
    return false;
  }
  if (inbox.size() > before) EmitReceive();
  Flush();  // negotiation replies
  return generation == gen;
}

// Writes what is waiting; what the socket cannot take now goes out when it is writable again.
void Core::Flush() {
  if (outbox.size() > kMaxOutbox) {
    LostConnection("the host does not read what is sent (" + std::to_string(outbox.size()) +
                   " bytes waiting)");
    return;
  }
  while (fd >= 0 && !outbox.empty()) {
    ssize_t n = ::send(fd, outbox.data(), outbox.size(), MSG_NOSIGNAL);
    if (n > 0) {
      outbox.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (writeWatch == 0) {
        const unsigned gen = generation;
        std::weak_ptr<Core> weak = shared_from_this();
        writeWatch = WatchFd(fd, kIoOut, [weak, gen](unsigned) {
          auto core = weak.lock();
          if (!core || core->generation != gen) return false;
          core->writeWatch = 0;
          core->Flush();
          core->Drain();
          return false;
        });
      }
      return;
    }
    LostConnection(errno, true);
    return;
  }
}

// The host closed the connection, or it broke (reported with an Error first): state 0.
void Core::LostConnection(int err, bool report) {
  if (state != kTelnetConnected) return;
  if (report) {
    LostConnection(std::strerror(err));
    return;
  }
  Teardown();
  state = kTelnetClosed;
  EmitState();
}

void Core::LostConnection(const std::string& why) {
  if (state != kTelnetConnected) return;
  Teardown();
  EmitError(kTelnetErrReset, "Connection lost: " + why);
  state = kTelnetClosed;
  EmitState();
}

}  // namespace

std::unique_ptr<TelnetClient> MakeTelnetClient() { return std::make_unique<SocketTelnetClient>(); }

}  // namespace fendrix::platform
