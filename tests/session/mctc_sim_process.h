// mctc-sim as a child process on a free port, for integration tests: started with a small time
// scale, its bound port read from the first line it prints (with a deadline), stopped at the end.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace fendrix::testing {

// Owns one child simulator process and the read end of its stdout pipe; the port is known once the
// constructor returns, and the destructor stops the process.
class MctcSim {
 public:
  // The program the build made (FENDRIX_MCTC_SIM), else the one under FENDRIX_BINARY_DIR.
  static std::string Binary() {
#ifdef FENDRIX_MCTC_SIM
    return FENDRIX_MCTC_SIM;
#else
    const char* dir = std::getenv("FENDRIX_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/sim/mctc/mctc-sim";
#endif
  }

  explicit MctcSim(const std::vector<std::string>& args, double timeScale = 0.05) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    // Port 0 lets the system pick a free port; the simulator must print the port it bound as the
    // first line of its output.
    std::vector<std::string> argv = {Binary(), "--port", "0", "--bind", "127.0.0.1"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string scale = std::to_string(timeScale);
    pid_ = ::fork();
    // In the child, stdout goes to the pipe and the time scale travels as FENDRIX_TIME_SCALE;
    // _exit(127) runs only if execv fails.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("FENDRIX_TIME_SCALE", scale.c_str(), 1);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its write end just above, so the read end reports end of file once the
    // child exits, and ReadPort turns that into an error.
    out_ = out[0];
    port_ = ReadPort();
  }

  // The destructor sends SIGTERM first, then calls a non-blocking waitpid every 10 ms; after 5
  // seconds the process gets SIGKILL and a blocking wait.
  ~MctcSim() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        ::usleep(10000);
      }
    }
    if (out_ >= 0) ::close(out_);
  }
  // Copying is deleted because two owners would signal the same process and close the same
  // descriptor.
  MctcSim(const MctcSim&) = delete;
  MctcSim& operator=(const MctcSim&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  int ReadPort() {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (line.find('\n') == std::string::npos) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("mctc-sim printed no port");
      pollfd p{out_, POLLIN, 0};
      // A poll timeout or interruption just loops back to the deadline check.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[64];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("mctc-sim ended before printing its port");
      line.append(buf, static_cast<std::size_t>(n));
    }
    // stoi parses the leading digits of the first line; any bytes read past the newline are
    // dropped.
    return std::stoi(line);
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

}  // namespace fendrix::testing
