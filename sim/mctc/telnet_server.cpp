/*
 * Serves each accepted telnet client from the event loop: TelnetServer accepts sockets and owns
 * one Connection per client, keyed by an increasing number. A Connection feeds received bytes
 * through libtelnet to its HostSession, and the session answers through the HostOutput calls,
 * which queue bytes, pauses and a close in order. Drain moves the queue into libtelnet, libtelnet
 * hands encoded bytes back into out_, and WriteOut pushes out_ onto the non-blocking socket,
 * waiting on writability when it is full. A connection that fails or finishes marks itself dead
 * and posts a Forget to the server, so it is destroyed later by the loop, outside its own
 * callbacks.
 */
#include "sim/mctc/telnet_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "platform/event_loop.h"

namespace fendrix::mctc {

namespace {
// libtelnet option table: per option, the answer to the client's DO (WILL or WONT) and to its WILL
// (DO or DONT), ending with the -1 entry.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Errors from fcntl are ignored.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }
}  // namespace

class Connection : public HostOutput {
 public:
  // The journal is used only when a folder was configured and opening succeeds; otherwise the
  // session gets no journal. Start must be called after construction to negotiate and start the
  // session.
  Connection(TelnetServer& server, int fd, int number, const std::string& peer)
      : server_(server), fd_(fd), number_(number) {
    if (!server.journalDir_.empty() && journal_.Open(server.journalDir_, number))
      journal_.Note("connection " + std::to_string(number) + " from " + peer);
    session_ = std::make_unique<HostSession>(server.config_, *this, journal_.IsOpen() ? &journal_ : nullptr);
    telnet_ = telnet_init(kOptions, &Connection::OnTelnetEvent, 0, this);
    readWatch_ = platform::WatchFd(fd_, platform::kIoIn | platform::kIoHup | platform::kIoErr,
                                   [this](unsigned) { return OnReadable(); });
  }

  // Removes every loop source still registered so none fires on a freed object; handlers zero an
  // id when their one-shot source ends, so no source is removed twice.
  ~Connection() override {
    if (readWatch_) platform::RemoveSource(readWatch_);
    if (writeWatch_) platform::RemoveSource(writeWatch_);
    if (timer_) platform::RemoveSource(timer_);
    if (quietTimer_) platform::RemoveSource(quietTimer_);
    if (telnet_) telnet_free(telnet_);
    journal_.Close();
    if (fd_ >= 0) ::close(fd_);
  }

  // Negotiation replies from libtelnet go straight into out_, ahead of anything the session queues
  // after it starts.
  void Start() {
    if (!server_.config_.faults.Global().silentStart) {
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
    }
    session_->Start();
  }

  // --- HostOutput ---
  void Send(std::string bytes) override {
    // Bytes leave in queue order, so bytes after a pending pause wait for its timer.
    queue_.push_back({0, std::move(bytes), false});
    Drain();
  }
  // Zero or negative pauses are dropped instead of arming a timer.
  void Pause(int ms) override {
    if (ms <= 0) return;
    queue_.push_back({ms, {}, false});
    Drain();
  }
  // Once Drain reaches this item, anything queued after it is discarded, and the socket is shut
  // down when out_ is empty.
  void Close() override {
    queue_.push_back({0, {}, true});
    Drain();
  }
  // Each call cancels the earlier wait, so repeated calls push fn back until ms pass with no newer
  // call; an empty fn only cancels.
  void AfterQuiet(int ms, std::function<void()> fn) override {
    if (quietTimer_) platform::RemoveSource(quietTimer_);
    quietTimer_ = 0;
    if (!fn || dead_) return;
    quietTimer_ = platform::AddTimer(ms, [this, fn = std::move(fn)] {
      quietTimer_ = 0;
      if (!dead_) fn();
      return false;
    });
  }

  // Used by TelnetServer::Shutdown, which destroys the connection right after, so no Forget is
  // posted.
  void Shutdown() {
    journal_.Close();
    dead_ = true;
  }

 private:
  // Exactly one of pauseMs > 0, non-empty bytes or close is meaningful for a queued item.
  struct Item {
    int pauseMs;
    std::string bytes;
    bool close;
  };

  // Static trampoline for libtelnet; the user pointer is the Connection given to telnet_init. When
  // the client agrees to TTYPE, the terminal type is asked for, and its answer is only journaled.
  static void OnTelnetEvent(telnet_t*, telnet_event_t* ev, void* user) {
    auto* self = static_cast<Connection*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        self->session_->Receive(std::string_view(ev->data.buffer, ev->data.size));
        break;
      case TELNET_EV_SEND:
        // A host that never answers stays mute even to option negotiation.
        if (!self->server_.config_.faults.Global().silentStart)
          self->out_.append(ev->data.buffer, ev->data.size);
        break;
      case TELNET_EV_WILL:
        if (ev->neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(self->telnet_);
        break;
      case TELNET_EV_TTYPE:
        if (ev->ttype.cmd == TELNET_TTYPE_IS && self->journal_.IsOpen())
          self->journal_.Note(std::string("terminal type ") + (ev->ttype.name ? ev->ttype.name : ""));
        break;
      case TELNET_EV_ERROR:
        self->Die();
        break;
      default:
        break;
    }
  }

  // Reads until the socket would block; recv returning 0 means the peer closed and ends the
  // connection. WriteOut follows because negotiation replies produced by telnet_recv land in out_
  // without passing through Drain. Returning false removes the read watch, so its id is zeroed for
  // the destructor.
  bool OnReadable() {
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        telnet_recv(telnet_, buf, static_cast<size_t>(n));
        if (dead_) break;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0 && errno == EINTR) continue;
      Die();  // peer closed or failed
      break;
    }
    WriteOut();
    if (dead_) {
      readWatch_ = 0;
      ScheduleForget();
      return false;
    }
    return true;
  }

  // Example: Send("A"), Pause(500), Send("B") hands A to libtelnet, flushes it, and arms a 500 ms
  // timer; the pause item stays at the front with pauseMs zeroed, so when the timer calls Drain
  // again it is popped as empty bytes and B follows. While the timer runs, new items only queue.
  void Drain() {
    while (!queue_.empty() && !timer_ && !dead_) {
      Item& item = queue_.front();
      if (item.pauseMs > 0) {
        int ms = item.pauseMs;
        item.pauseMs = 0;
        WriteOut();
        timer_ = platform::AddTimer(ms, [this] {
          timer_ = 0;
          Drain();
          return false;
        });
        return;
      }
      // Moved out before pop_front, which invalidates the item reference.
      Item done = std::move(item);
      queue_.pop_front();
      if (done.close) {
        closing_ = true;
        queue_.clear();
        break;
      }
      if (!done.bytes.empty()) telnet_send(telnet_, done.bytes.data(), done.bytes.size());
    }
    WriteOut();
  }

  // Partial sends drop only what went out. On a full socket a single write watch is armed and the
  // rest waits. MSG_NOSIGNAL turns a closed peer into an error return, handled by Die, instead of
  // SIGPIPE.
  void WriteOut() {
    while (!out_.empty() && !dead_) {
      ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (n > 0) {
        out_.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!writeWatch_)
          writeWatch_ = platform::WatchFd(fd_, platform::kIoOut, [this](unsigned) {
            writeWatch_ = 0;
            WriteOut();  // arms a new watch when the socket is still full
            return false;
          });
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      Die();
      return;
    }
    if (out_.empty() && closing_ && !dead_) {
      ::shutdown(fd_, SHUT_RDWR);
      Die();
    }
  }

  // Idempotent; the object stays alive until the posted Forget runs.
  void Die() {
    if (dead_) return;
    dead_ = true;
    journal_.Close();
    ScheduleForget();
  }

  // The post carries the server and the number rather than this, and runs after the current
  // callback returns, so the Connection is not destroyed while its own code is on the stack; the
  // flag makes sure only one Forget is posted.
  void ScheduleForget() {
    if (forgetScheduled_) return;
    forgetScheduled_ = true;
    TelnetServer* server = &server_;
    int id = number_;
    platform::Post([server, id] { server->Forget(id); });
  }

  TelnetServer& server_;
  int fd_;
  int number_;
  Journal journal_;
  std::unique_ptr<HostSession> session_;
  telnet_t* telnet_ = nullptr;
  std::string out_;
  std::deque<Item> queue_;
  unsigned readWatch_ = 0;
  unsigned writeWatch_ = 0;
  unsigned timer_ = 0;
  unsigned quietTimer_ = 0;  // a typed-ahead form waiting for the terminal to fall quiet
  bool closing_ = false;
  bool dead_ = false;
  bool forgetScheduled_ = false;
};

TelnetServer::TelnetServer(HostConfig& config, std::string journalDir)
    : config_(config), journalDir_(std::move(journalDir)) {}

TelnetServer::~TelnetServer() { Shutdown(); }

// With port 0 the kernel picks a free port, and getsockname reads it back so the caller learns the
// real one.
int TelnetServer::Listen(const std::string& address, int port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + address);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
    throw std::runtime_error("bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
  if (::listen(listenFd_, 128) < 0) throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  SetNonBlocking(listenFd_);
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  listenWatch_ = platform::WatchFd(listenFd_, platform::kIoIn, [this](unsigned) { return OnAccept(); });
  return ntohs(addr.sin_port);
}

// Accepts until accept fails, which on the non-blocking listener means no client is left, and
// keeps the watch by returning true. Numbers start at 1 and are never reused. The connection is
// stored before Start so the server already owns it when the session first speaks.
bool TelnetServer::OnAccept() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) break;
    SetNonBlocking(fd);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof one);
    // Stays "?" if inet_ntop cannot format the address.
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
    int number = nextNumber_++;
    auto conn = std::make_unique<Connection>(*this, fd, number,
                                             std::string(host) + ":" + std::to_string(ntohs(peer.sin_port)));
    Connection* raw = conn.get();
    connections_[number] = std::move(conn);
    raw->Start();
  }
  return true;
}

// Erasing destroys the Connection; an id already gone is a no-op.
void TelnetServer::Forget(int id) { connections_.erase(id); }

// Connections are marked dead first so their pending callbacks do nothing, then destroyed. Running
// it again, as the destructor does, finds nothing left to close.
void TelnetServer::Shutdown() {
  for (auto& [id, c] : connections_) c->Shutdown();
  connections_.clear();
  if (listenWatch_) platform::RemoveSource(listenWatch_);
  listenWatch_ = 0;
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

}  // namespace fendrix::mctc
