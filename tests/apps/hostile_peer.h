// A hostile peer on 127.0.0.1 for the command-line tests: a thread that accepts connections and runs
// one personality on each (flood, never read, trickle), until the fixture is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace fendrix::testing {

class HostilePeer {
 public:
  // The personality gets the connection and a flag that turns true when it must stop.
  using Personality = std::function<void(int fd, const std::atomic<bool>& stop)>;

  explicit HostilePeer(Personality personality) : personality_(std::move(personality)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("hostile peer: cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostilePeer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  int port() const { return port_; }

  // Writes `bytes` again and again (as fast as the peer takes them) until told to stop; never reads.
  static Personality Flood(std::string bytes, std::string greeting = "") {
    return [bytes, greeting](int fd, const std::atomic<bool>& stop) {
      if (!greeting.empty()) WriteAll(fd, greeting, stop);
      while (!stop && WriteAll(fd, bytes, stop)) {
      }
    };
  }

  // Sends all of `bytes`; false when the peer went away or stop was asked.
  static bool WriteAll(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      pollfd p{fd, POLLOUT, 0};
      if (stop) return false;
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      personality_(fd, stop_);
      ::close(fd);
    }
  }

  Personality personality_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace fendrix::testing
