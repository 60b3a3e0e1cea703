// The telnet client over real sockets: against Debian's telnetd running a fixed program, and
// against scripted hostile servers for the error paths.
#include "platform/telnet_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/telnet_errors.h"

// The process environment, passed on unchanged to each spawned telnetd.
extern char** environ;

namespace fendrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Lets the loop run until cond holds or ms (real time) pass.
bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (Clock::now() > deadline) return false;
    // Runs whatever the loop has ready, then sleeps 1 ms. With a condition that is always false,
    // this is a pumped pause lasting ms.
    Pump();
    ::usleep(1000);
  }
  return true;
}

// A listening socket on 127.0.0.1 with a free port; each accepted connection goes to onAccept.
class Listener {
 public:
  explicit Listener(std::function<void(int)> onAccept) : onAccept_(std::move(onAccept)) {
    // Non-blocking, so a wake-up with nothing to accept makes accept4 fail instead of stalling the
    // loop.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads back
    // below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    watch_ = WatchFd(fd_, kIoIn, [this](unsigned) {
      // The accepted socket is blocking, and its ownership passes to onAccept_. A failed accept is
      // simply skipped, and the watch stays in place.
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) onAccept_(c);
      return true;
    });
  }
  ~Listener() {
    // The watch is removed before the socket closes, so the loop never polls a closed descriptor.
    RemoveSource(watch_);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::function<void(int)> onAccept_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  SourceId watch_ = 0;
};

// Debian's telnetd serving each connection (inetd style: the socket is its standard input and
// output) with the echo_line.sh program instead of a login.
class TelnetdServer {
 public:
  TelnetdServer() : listener_([this](int fd) { Spawn(fd); }) {}
  ~TelnetdServer() {
    // Each child is asked to end and then waited for, so none is left behind as a zombie.
    for (pid_t pid : children_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::uint16_t port() const { return listener_.port(); }

 private:
  void Spawn(int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket becomes the child's standard input and output, inetd style, while stderr goes to
    // /dev/null.
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string program = std::string(FENDRIX_TELNET_TEST_DIR) + "/echo_line.sh";
    const char* argv[] = {"telnetd", "-h", "-E", program.c_str(), nullptr};
    pid_t pid = 0;
    const char* telnetd = std::getenv("FENDRIX_TELNETD");  // e.g. a wrapper that traces it
    // A non-empty FENDRIX_TELNETD replaces the default path. A spawn that fails records no child.
    if (posix_spawn(&pid, telnetd && *telnetd ? telnetd : "/usr/sbin/telnetd", &actions, nullptr,
                    const_cast<char**>(argv), environ) == 0)
      children_.push_back(pid);
    // The parent then closes its copy of the socket; the child keeps its duplicates.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
  }
  Listener listener_;
  std::vector<pid_t> children_;
};

// What the client raised, in order.
struct Events {
  std::vector<int> states;
  std::vector<std::pair<std::int32_t, std::string>> errors;
  std::string data;
  explicit Events(TelnetClient& c) {
    // Records State() at the moment of each event, so the sequence can be compared afterwards.
    c.OnState = [this, &c] { states.push_back(c.State()); };
    // Data is taken out of the client as soon as it is announced and appended in arrival order.
    c.OnReceive = [this, &c] { data += c.Receive(); };
    c.OnError = [this](std::int32_t n, const std::string& d) { errors.emplace_back(n, d); };
  }
  bool Has(const std::string& s) const { return data.find(s) != std::string::npos; }
};

class TelnetClientTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeScale(1.0); }
};

TEST_F(TelnetClientTest, TalksToARealTelnetServer) {
  TelnetdServer server;
  // One literal address and one name that must be resolved.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto client = MakeTelnetClient();
    Events ev(*client);
    client->SetTerminalType("VT220");
    client->Connect(host, server.port());
    // Connect only starts the attempt. The state is Connecting at once, and the callbacks come
    // later from the loop.
    EXPECT_EQ(client->State(), kTelnetConnecting);
    EXPECT_TRUE(ev.states.empty()) << "events come from the loop, not from Connect";
    // The greeting repeats the terminal type the client negotiated.
    ASSERT_TRUE(WaitFor([&] { return ev.Has("FENDRIX READY TERM=vt220\r\n"); })) << ev.data;
    EXPECT_EQ(client->State(), kTelnetConnected);
    // telnetd lower-cases the type it was told. Its terminal strips the 8th bit (7-bit NVT), so
    // the 8-bit path is checked against the scripted server below.
    client->Send("ciao mondo\r");
    ASSERT_TRUE(WaitFor([&] { return ev.Has("ECHO:[ciao mondo]\r\n"); }))
        << ::testing::PrintToString(ev.data);
    // The server's program ends on this line, so the connection is closed from the server side.
    client->Send("fine\r");
    ASSERT_TRUE(WaitFor([&] { return client->State() == kTelnetClosed; })) << "the program ended";
    // Exactly these three states in order, and the server's ordinary close raises no error.
    EXPECT_EQ(ev.states, (std::vector<int>{kTelnetConnecting, kTelnetConnected, kTelnetClosed}));
    EXPECT_TRUE(ev.errors.empty()) << ev.errors.front().first << " " << ev.errors.front().second;
  }
}

TEST_F(TelnetClientTest, CloseEndsTheConnectionAndLaterSendsAreRefused) {
  TelnetdServer server;
  auto client = MakeTelnetClient();
  Events ev(*client);
  client->Connect("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return ev.Has("FENDRIX READY"); }));
  // Close changes the state at once, without waiting for the loop.
  client->Close();
  EXPECT_EQ(client->State(), kTelnetClosed);
  client->Send("dopo\r");
  EXPECT_TRUE(ev.errors.empty()) << "raised from the loop, not from Send";
  // The loop later delivers the Closed state event and the not-open error for the refused Send.
  // The three states are Connecting, Connected and Closed.
  ASSERT_TRUE(WaitFor([&] { return !ev.errors.empty() && ev.states.size() == 3; }));
  EXPECT_EQ(ev.states.back(), kTelnetClosed);
  EXPECT_EQ(ev.errors.front().first, kTelnetErrNotOpen);
  client->Close();  // closing twice changes nothing
  WaitFor([] { return false; }, 50);
  // Still 3 after 50 ms of pumping, so the second Close raised nothing.
  EXPECT_EQ(ev.states.size(), 3u);
}

TEST_F(TelnetClientTest, ConnectFailuresRaiseErrorThenFailedState) {
  int closedPort;
  {
    // The listener is destroyed at once, leaving a port that was free a moment ago and now has no
    // listener, so a connection there is refused.
    Listener probe([](int fd) { ::close(fd); });
    closedPort = probe.port();
  }  // nobody listens there any more
  struct Case {
    const char* host;
    int port;
    std::int32_t error;
  };
  // A refused port, a name under the reserved .invalid domain (which never resolves) and an empty
  // host name. The last two share the host-not-found error.
  const Case cases[] = {
      {"127.0.0.1", closedPort, kTelnetErrRefused},
      {"no-such-host.invalid", 23, kTelnetErrHostNotFound},
      {"", 23, kTelnetErrHostNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    auto client = MakeTelnetClient();
    Events ev(*client);
    client->Connect(c.host, static_cast<std::uint16_t>(c.port));
    // Allows up to 10 s, because resolving a name can take time.
    ASSERT_TRUE(WaitFor([&] { return client->State() == kTelnetFailed && ev.states.size() == 2; }, 10000));
    EXPECT_EQ(ev.states, (std::vector<int>{kTelnetConnecting, kTelnetFailed}));
    ASSERT_EQ(ev.errors.size(), 1u);
    EXPECT_EQ(ev.errors[0].first, c.error) << ev.errors[0].second;
  }
}

// A host whose accept queue is full drops our SYN: the attempt gives up after its time-out
// (30 s of program time, here scaled down) instead of waiting for the kernel's minutes.
TEST_F(TelnetClientTest, SilentHostTimesOut) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // A backlog of 0 and no accept, so the four connections below fill the queue and the client's
  // handshake gets no answer.
  ASSERT_EQ(::listen(fd, 0), 0);  // never accepted
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {  // fill the accept queue
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  // A 50 ms pumped pause lets the filler connections settle before the client tries.
  WaitFor([] { return false; }, 50);
  // At scale 0.01 the 30 s limit becomes about 0.3 s (30 × 0.01), well inside the 5 s wait below.
  SetTimeScale(0.01);
  auto client = MakeTelnetClient();
  Events ev(*client);
  client->Connect("127.0.0.1", ntohs(a.sin_port));
  EXPECT_TRUE(WaitFor([&] { return client->State() == kTelnetFailed; }, 5000));
  ASSERT_EQ(ev.errors.size(), 1u);
  EXPECT_EQ(ev.errors[0].first, kTelnetErrConnectFailed) << ev.errors[0].second;
  EXPECT_EQ(ev.errors[0].second, "Connection timed out");
  // Restored before cleanup; SetUp also resets the scale to 1.0 for every test.
  SetTimeScale(1.0);
  for (int c : fillers) ::close(c);
  ::close(fd);
}

// A server of our own that plays a fixed script on each connection.
class ScriptedServer {
 public:
  // The script may close the connection itself (and then sets the fd to -1).
  explicit ScriptedServer(std::function<void(int&)> script)
      : listener_([this, script = std::move(script)](int fd) {
          // The script runs inside the accept callback, before the fd is stored. It may close the
          // fd and set it to -1.
          script(fd);
          fds_.push_back(fd);
        }) {}
  ~ScriptedServer() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  std::uint16_t port() const { return listener_.port(); }
  // The descriptor of the latest connection; each server here serves one connection per test.
  int& fd() { return fds_.back(); }
  // What the client sent, read without blocking.
  std::string Drain() {
    std::string out;
    char buf[4096];
    // MSG_DONTWAIT returns only what is already queued. The loop ends at the first read that finds
    // nothing or fails.
    for (ssize_t n; (n = ::recv(fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0;) out.append(buf, n);
    return out;
  }

 private:
  Listener listener_;
  std::vector<int> fds_;
};

void Put(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
}

TEST_F(TelnetClientTest, SendPutsLatin1OnTheWireWithIacDoubled) {
  ScriptedServer server([](int& fd) { Put(fd, "PRONTO"); });
  auto client = MakeTelnetClient();
  Events ev(*client);
  client->Connect("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return ev.Has("PRONTO"); }));
  // à becomes the single Latin-1 byte E0, and ÿ becomes FF, doubled so it is sent as data rather
  // than as a command. The euro sign has no Latin-1 form and becomes ?.
  client->Send("città ÿ€\r");
  std::string wire;
  // Ten bytes are expected: c, i, t, t, E0, space, FF, FF, ? and \r.
  ASSERT_TRUE(WaitFor([&] { return (wire += server.Drain()).size() >= 10; }));
  EXPECT_EQ(wire, "citt\xE0 \xFF\xFF?\r") << "no Latin-1 form for the euro sign";
}

TEST_F(TelnetClientTest, IacSplitAcrossReadsIsReassembled) {
  ScriptedServer server([](int& fd) {
    // A hex escape swallows every hex digit that follows it, so the literals are split to keep A
    // to F as plain characters.
    Put(fd,
        "\xE8"
        "AB\xff");
  });
  auto client = MakeTelnetClient();
  Events ev(*client);
  client->Connect("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return ev.Has("AB"); }));
  // 30 ms of pumping lets the client read this chunk alone. It ends in a lone IAC that the client
  // must hold back.
  WaitFor([] { return false; }, 30);  // the client has read the lone IAC
  // The held FF and this chunk's first FF form one escaped data byte, 255. The chunk then ends in
  // IAC WILL, whose option byte is still to come.
  Put(server.fd(), std::string("\xff"
                               "CD\xff\xfb",
                               5));
  WaitFor([] { return false; }, 30);
  // The option byte 01 completes WILL ECHO, which the client answers with DO ECHO (FF FD 01). EF
  // is ordinary data.
  Put(server.fd(), std::string("\x01"
                               "EF",
                               3));
  ASSERT_TRUE(WaitFor([&] { return ev.Has("EF"); }));
  EXPECT_EQ(ev.data,
            "\xE8"
            "AB\xff"
            "CDEF");
  std::string reply;
  ASSERT_TRUE(WaitFor([&] { return (reply += server.Drain()).find("\xff\xfd\x01") != std::string::npos; }))
      << "DO ECHO answers the split WILL ECHO";
  EXPECT_TRUE(ev.errors.empty());
}

TEST_F(TelnetClientTest, HostileStreamsGiveErrorsNotCrashes) {
  struct Case {
    const char* name;
    std::function<void(int&)> script;  // on accept
    std::function<void(int&)> then;    // once the client has the data
    std::int32_t error;                // 0: none expected
    int finalState;
  };
  const auto nothing = [](int&) {};
  // A subnegotiation of about 200000 bytes followed by data. The client reports a protocol error
  // but stays connected and still delivers VIVO.
  const std::string oversized =
      std::string("\xff\xfa\x18", 3) + std::string(200000, 'x') + "\xff\xf0" + "VIVO";
  // Each case sends VIVO, or data ending in it, before then() acts. The 25-byte compressed case is
  // VIVO, a 5-byte subnegotiation and 16 bytes that do not inflate. SHUT_WR gives an orderly end
  // that closes without any error.
  const Case cases[] = {
      {"oversized subnegotiation", [&](int& fd) { Put(fd, oversized); }, nothing, kTelnetErrProtocol,
       kTelnetConnected},
      {"abrupt reset", [](int& fd) { Put(fd, "VIVO"); },
       [](int& fd) {
         linger l{1, 0};  // close with RST
         ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
         ::close(fd);
         // Set to -1 so that ScriptedServer does not close the descriptor a second time.
         fd = -1;
       },
       kTelnetErrReset, kTelnetClosed},
      {"compressed stream that does not inflate",
       [](int& fd) { Put(fd, std::string("VIVO\xff\xfa\x56\xff\xf0garbage!garbage!", 25)); }, nothing,
       kTelnetErrProtocol, kTelnetClosed},
      {"orderly close after data", [](int& fd) { Put(fd, "VIVO"); }, [](int& fd) { ::shutdown(fd, SHUT_WR); },
       0, kTelnetClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    auto client = MakeTelnetClient();
    Events ev(*client);
    client->Connect("127.0.0.1", server.port());
    // Waits for the data first, so then() acts on a connection the client is already reading.
    ASSERT_TRUE(WaitFor([&] { return ev.Has("VIVO"); })) << ev.data.size() << " bytes";
    c.then(server.fd());
    // Both the live state and the last recorded event must match, so the final state's event has
    // really been delivered.
    ASSERT_TRUE(WaitFor([&] { return client->State() == c.finalState && ev.states.back() == c.finalState; }))
        << "state " << client->State();
    if (c.error != 0) {
      ASSERT_TRUE(WaitFor([&] { return !ev.errors.empty(); }));
      EXPECT_EQ(ev.errors.front().first, c.error) << ev.errors.front().second;
    } else {
      // With no error expected, 50 more ms of pumping give a late error the chance to appear.
      WaitFor([] { return false; }, 50);
      EXPECT_TRUE(ev.errors.empty());
    }
    EXPECT_EQ(ev.states.back(), c.finalState);
  }
}

TEST_F(TelnetClientTest, DestroyingTheClientInsideItsOwnEventIsSafe) {
  ScriptedServer server([](int& fd) { Put(fd, "X"); });
  auto client = MakeTelnetClient();
  bool received = false;
  client->OnReceive = [&] {
    received = true;
    // The client is destroyed while its own OnReceive runs. The test then pumps 50 ms more and
    // checks that the pointer is null.
    client.reset();
  };
  client->Connect("127.0.0.1", server.port());
  ASSERT_TRUE(WaitFor([&] { return received; }));
  WaitFor([] { return false; }, 50);
  EXPECT_EQ(client, nullptr);
}

}  // namespace
}  // namespace fendrix::platform
