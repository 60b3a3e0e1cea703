// The telnet side of the simulated host: a listening socket on the GLib main loop, one connection per
// client, libtelnet in server mode (WILL ECHO, WILL SGA, DO TTYPE, then SB TTYPE SEND), and an ordered
// output queue whose pauses are timers of the loop (scaled by FENDRIX_TIME_SCALE).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

class Connection;

class TelnetServer {
 public:
  TelnetServer(HostConfig& config, std::string journalDir);
  ~TelnetServer();

  // Binds and listens; returns the bound port. Throws std::runtime_error on failure.
  int Listen(const std::string& address, int port);
  // Closes every connection (flushing their journals) and the listening socket.
  void Shutdown();

  size_t OpenConnections() const { return connections_.size(); }

 private:
  friend class Connection;
  bool OnAccept();
  void Forget(int id);

  HostConfig& config_;
  std::string journalDir_;
  int listenFd_ = -1;
  unsigned listenWatch_ = 0;
  int nextNumber_ = 1;
  std::map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace fendrix::mctc
