// sta-sim: the simulated STA web service over HTTP, for tests, the demo and training.
//   sta-sim [--port N] [--user U] [--password P] [--record DIR] [--fault NAME] [--delay-ms MS]
// Prints the bound port on the first line of standard output; stops on SIGTERM or SIGINT.
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/event_loop.h"
#include "sim/sta/sta_service.h"

namespace {

using fendrix::stasim::StaService;

// Fault switches: how every reply misbehaves.
enum class Fault { kNone, kStatus500, kNoBody, kSlow, kTruncated, kMalformed, kSilent, kHuge, kNoHeaders };

const std::map<std::string, Fault> kFaults = {
    {"none", Fault::kNone},     {"status500", Fault::kStatus500}, {"nobody", Fault::kNoBody},
    {"slow", Fault::kSlow},     {"truncated", Fault::kTruncated}, {"malformed", Fault::kMalformed},
    {"silent", Fault::kSilent}, {"huge", Fault::kHuge},           {"noheaders", Fault::kNoHeaders},
};

constexpr std::size_t kHugeBytes = 100u << 20;
constexpr const char* kContentType = "text/xml; charset=ISO-8859-1";

std::mutex g_stopMutex;
std::condition_variable g_stopped;
std::atomic<bool> g_stop{false};

// Waits `ms` of program time, or less when the simulator stops.
void Delay(int ms) {
  std::unique_lock lock(g_stopMutex);
  g_stopped.wait_for(lock, fendrix::platform::Scaled(ms), [] { return g_stop.load(); });
}

class Recorder {
 public:
  explicit Recorder(std::string dir) : dir_(std::move(dir)) {}
  void Write(const std::string& body) {
    if (dir_.empty()) return;
    std::lock_guard lock(mutex_);
    std::ofstream(dir_ + "/" + std::to_string(++count_) + ".body", std::ios::binary) << body;
  }

 private:
  std::string dir_;
  std::mutex mutex_;
  int count_ = 0;
};

// The "noheaders" personality: reads a request and answers with a bare body, no status line, no headers.
void ServeWithoutHeaders(int listener, Recorder& recorder) {
  while (!g_stop) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::string request;
    char buf[4096];
    pollfd c{fd, POLLIN, 0};
    while (poll(&c, 1, 200) > 0) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t split = request.find("\r\n\r\n");
    recorder.Write(split == std::string::npos ? "" : request.substr(split + 4));
    static const char kBody[] = "<esito>OK</esito>";
    (void)!write(fd, kBody, sizeof kBody - 1);
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated STA cooperative web service"};
  int port = 0;
  std::string faultName = "none";
  std::string recordDir;
  int delayMs = 3000;
  fendrix::stasim::ServiceOptions options;
  app.add_option("--port", port, "TCP port (0: any free port, printed on the first line)");
  app.add_option("--user", options.user, "accepted user code");
  app.add_option("--password", options.password, "accepted user password");
  app.add_option("--record", recordDir, "folder where each request body is written as N.body");
  app.add_option("--fault", faultName,
                 "status500, nobody, slow, truncated, malformed, silent, huge, noheaders");
  app.add_option("--delay-ms", delayMs, "delay of the slow fault (program time)");
  app.add_flag("--outside-hours", options.outsideHours, "refuse insertions as outside the permitted hours");
  CLI11_PARSE(app, argc, argv);
  auto fault = kFaults.find(faultName);
  if (fault == kFaults.end()) {
    std::cerr << "sta-sim: unknown fault " << faultName << "\n";
    return 2;
  }

  // SIGTERM and SIGINT are taken by a thread of their own.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Recorder recorder(recordDir);
  StaService service(options);
  httplib::Server server;
  server.set_tcp_nodelay(true);  // replies go out at once, not held back for the next ACK
  server.set_keep_alive_max_count(1000);
  std::function<void()> stopServer = [&] { server.stop(); };

  std::thread rawThread;
  int rawListener = -1;
  if (fault->second == Fault::kNoHeaders) {
    rawListener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(rawListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (bind(rawListener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(rawListener, 16) != 0 ||
        getsockname(rawListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("sta-sim");
      return 1;
    }
    std::cout << ntohs(addr.sin_port) << std::endl;
    rawThread = std::thread(ServeWithoutHeaders, rawListener, std::ref(recorder));
    stopServer = [] {};
  } else {
    server.Post(R"(/Gestionale/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
      recorder.Write(req.body);
      std::string reply =
          service.Handle(req.matches[1].str(), fendrix::stasim::FormField(req.body, "XMLRequest"));
      switch (fault->second) {
        case Fault::kStatus500:
          res.status = 500;
          res.set_content("<errore>Errore interno del servizio</errore>", kContentType);
          return;
        case Fault::kNoBody:
          res.set_content("", kContentType);
          return;
        case Fault::kSlow:
          Delay(delayMs);
          break;
        case Fault::kSilent:
          Delay(24 * 3600 * 1000);
          return;
        case Fault::kMalformed:
          // The reply's last end tag is missing: the markers are there, the document does not parse.
          reply = reply.substr(0, reply.rfind("</"));
          break;
        case Fault::kTruncated: {
          std::size_t full = reply.size();
          res.set_content_provider(full, kContentType,
                                   [reply](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write(reply.data(), reply.size() / 2);
                                     return false;  // connection closed halfway through the promised length
                                   });
          return;
        }
        case Fault::kHuge: {
          std::string head = reply.substr(0, reply.rfind("</"));
          res.set_content_provider(kHugeBytes, kContentType,
                                   [head](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     static const std::string filler(64 * 1024, ' ');
                                     if (offset == 0) return sink.write(head.data(), head.size());
                                     std::size_t n = std::min(filler.size(), kHugeBytes - offset);
                                     return !g_stop && sink.is_writable() && sink.write(filler.data(), n);
                                   });
          return;
        }
        default:
          break;
      }
      res.set_content(reply, kContentType);
    });
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
      std::cerr << "sta-sim: cannot bind port " << port << "\n";
      return 1;
    }
    std::cout << bound << std::endl;
  }

  std::thread signalThread([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    {
      std::lock_guard lock(g_stopMutex);
      g_stop = true;
    }
    g_stopped.notify_all();
    stopServer();
    // Connections kept alive by clients would hold the server's threads for seconds: every request
    // body is already on disk, so end here.
    std::_Exit(0);
  });
  signalThread.detach();

  if (fault->second == Fault::kNoHeaders) {
    rawThread.join();
    close(rawListener);
  } else {
    server.listen_after_bind();
  }
  return 0;
}
