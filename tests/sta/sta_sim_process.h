// sta-sim as a child process on a free port, and an installation (registry + Fendrix.ini) that points
// the client at it.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fendrix::sta::testing {

// Keeps one sta-sim child alive for the object's lifetime. The constructor blocks until the child
// prints its port, and the destructor stops and reaps it.
class StaSimProcess {
 public:
  explicit StaSimProcess(std::vector<std::string> args) {
    std::string exe = STA_SIM_PATH;
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    // This branch runs only in the child: standard output goes into the pipe and both original
    // pipe ends are closed.
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // "--port 0" lets the child bind any free port, which it reports on its first output line.
      // The caller's arguments follow.
      setenv("FENDRIX_TIME_SCALE", "0.05", 1);
      std::vector<char*> argv{exe.data(), const_cast<char*>("--port"), const_cast<char*>("0")};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      // Reached only when execv fails. _exit ends the child at once without running the copied
      // test process's destructors or atexit handlers. The parent then reads end of file, gets
      // port 0 and throws.
      _exit(127);
    }
    // Closing the write end in the parent lets read return 0 once the child exits, instead of
    // waiting for a writer that is still itself.
    close(out[1]);
    // The first line is the bound port; wait for it with a deadline.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in 100 ms steps until a newline arrives or 10 s pass. A read of 0 or an error ends the
    // wait early.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // atoi reads the leading digits of what arrived. No digits, for example empty text, give 0 and
    // the constructor throws.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("sta-sim did not report its port");
  }

  // Sends SIGTERM, then checks up to 100 times at 20 ms intervals, about 2 s in all, before
  // SIGKILL and a blocking wait. Either way the child is reaped.
  ~StaSimProcess() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A product folder whose Fendrix.ini sends the client to 127.0.0.1:port; FENDRIX_REGISTRY names it.
inline std::filesystem::path InstallFor(int port) {
  // The folder name combines this process's id and the port, so each simulator port gets its own
  // folder. Calling again for the same port reuses and rewrites it.
  auto root = std::filesystem::temp_directory_path() /
              ("sta-it-" + std::to_string(getpid()) + "-" + std::to_string(port));
  std::filesystem::create_directories(root);
  std::ofstream(root / "registry.reg")
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
      << "\"RootPath\"=\"" << root.string() << "\"\r\n";
  std::ofstream(root / "Fendrix.ini") << "[STA]\r\nHost=127.0.0.1\r\nPort=" << port << "\r\n";
  // setenv overwrites, so the most recent install is the one the whole process uses.
  setenv("FENDRIX_REGISTRY", (root / "registry.reg").c_str(), 1);
  return root;
}

}  // namespace fendrix::sta::testing
