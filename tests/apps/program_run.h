// Runs one of the built command lines as a user would: its own environment, standard input,
// standard output and error captured, optionally a signal sent once a condition holds. A program
// that outlives the deadline is killed and reported as such (the test then fails on its status).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/transactions/percorsi.h"

namespace fendrix::testing {

struct ProgramOutcome {
  int status = -1;  // exit status; 128 + n when ended by signal n (as a shell reports it)
  bool killedAtDeadline = false;
  std::string out, err;
  std::vector<nlohmann::json> lines;  // standard output, one JSON object a line
};

struct ProgramRun {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  std::string input;  // standard input ("" : /dev/null)
  int extraFd = -1;   // handed to the child under the same number
  std::chrono::seconds deadline{90};
  // Polled every 20 ms while the program runs; when it answers a signal number, that signal is sent (once).
  std::function<int(pid_t)> signalWhen;
};

inline ProgramOutcome RunProgram(ProgramRun r, const std::string& dir) {
  const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt", in = dir + "/stdin.txt";
  { std::ofstream(in, std::ios::binary) << r.input; }
  pid_t pid = ::fork();
  if (pid == 0) {
    int i = ::open(in.c_str(), O_RDONLY);
    ::dup2(i, STDIN_FILENO);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    if (r.extraFd >= 0) ::fcntl(r.extraFd, F_SETFD, 0);
    for (auto& [k, v] : r.env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : r.argv) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ProgramOutcome o;
  int status = 0;
  bool signalled = false;
  const auto end = std::chrono::steady_clock::now() + r.deadline;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      o.killedAtDeadline = true;
      break;
    }
    if (r.signalWhen && !signalled) {
      if (int sig = r.signalWhen(pid); sig != 0) {
        ::kill(pid, sig);
        signalled = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  o.out = test::ReadAll(out);
  o.err = test::ReadAll(err);
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '{') o.lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return o;
}

}  // namespace fendrix::testing
