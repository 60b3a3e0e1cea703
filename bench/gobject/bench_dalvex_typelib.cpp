// validaPratica round trips against sta-sim through the Dalvex typelib from Python, against the same
// round trips through the C++ clsSTA, in one run. Rounds of each side are taken in turn, so that the
// load of a busy machine falls on both alike; prints the median of the per-round ratios.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sta/clsSTA.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 21;
constexpr int kPerRound = 100;

// A child process with its standard input and output on pipes; the first line of its output is read.
struct Child {
  pid_t pid = -1;
  FILE* in = nullptr;   // to the child
  FILE* out = nullptr;  // from the child

  Child(const std::vector<std::string>& argv) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::exit(1);
    pid = fork();
    if (pid == 0) {
      dup2(down[0], STDIN_FILENO);
      dup2(up[1], STDOUT_FILENO);
      close(down[1]);
      close(up[0]);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    in = fdopen(down[1], "w");
    out = fdopen(up[0], "r");
  }
  std::string Line() {
    char buf[256];
    if (std::fgets(buf, sizeof buf, out) == nullptr) return "";
    return buf;
  }
  void Stop() {
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace

int main() {
  Child sim({STA_SIM_PATH, "--port", "0"});
  int port = std::atoi(sim.Line().c_str());
  if (port <= 0) {
    std::cerr << "sta-sim did not start\n";
    return 1;
  }
  fs::path root = fs::temp_directory_path() / ("dalvex-typelib-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  std::ofstream(root / "registry.reg")
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
      << "\"RootPath\"=\"" << root.string() << "\"\r\n";
  std::ofstream(root / "Fendrix.ini") << "[STA]\r\nHost=127.0.0.1\r\nPort=" << port << "\r\n";
  setenv("FENDRIX_REGISTRY", (root / "registry.reg").c_str(), 1);
  setenv("GI_TYPELIB_PATH", DALVEX_TYPELIB_DIR, 1);
  setenv("LD_LIBRARY_PATH", DALVEX_TYPELIB_DIR, 1);

  fendrix::sta::clsSTA sta;
  sta.Username("AGENZIA01");
  sta.Password("Segreto1");
  sta.OnCambioStato([](const std::string&) {});
  if (sta.inviaXML(std::string(FENDRIX_SOURCE_DIR) + "/examples/sta/pratica.xml") != 0) {
    std::cerr << "inviaXML failed\n";
    return 1;
  }
  Child python({PYTHON_PATH, FENDRIX_SOURCE_DIR "/bench/gobject/bench_dalvex_typelib_peer.py"});
  if (python.Line() != "ready\n") {
    std::cerr << "the Python side did not start (is python3-gi installed?)\n";
    return 1;
  }

  std::vector<double> ratios;
  double pythonTotal = 0, cppTotal = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::fprintf(python.in, "%d\n", kPerRound);
    std::fflush(python.in);
    double pythonSeconds = std::atof(python.Line().c_str());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      if (sta.validaPratica() != 0) {
        std::cerr << "validaPratica failed\n";
        return 1;
      }
    }
    double cppSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pythonSeconds <= 0) {
      std::cerr << "the Python side failed\n";
      return 1;
    }
    ratios.push_back(pythonSeconds / cppSeconds);
    pythonTotal += pythonSeconds;
    cppTotal += cppSeconds;
  }
  python.Stop();
  sim.Stop();
  fs::remove_all(root);

  std::sort(ratios.begin(), ratios.end());
  const double calls = static_cast<double>(kRounds) * kPerRound;
  std::printf("validaPratica round trip: Python through the typelib %.1f us, C++ clsSTA %.1f us per call\n",
              pythonTotal / calls * 1e6, cppTotal / calls * 1e6);
  std::printf("ratio Python (typelib) / C++ (median of %d interleaved rounds of %d): %.2f\n", kRounds,
              kPerRound, ratios[ratios.size() / 2]);
  return 0;
}
