// Peak resident memory of the programs as an agency runs them: `brisco run` booking one AGTP case
// against mctc-sim (the kernel's peak resident size of the child, ru_maxrss), and mctc-sim idle
// (VmHWM right after it started listening). Goal: under 15 MB each. For scale, the same of
// `brisco --help` (the program and its libraries loaded, nothing done) measured in the same run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_summary.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace {

// Runs the program with the environment given and returns its peak resident size in MB (-1 when
// it could not run or failed).
double PeakOfChild(std::vector<std::string> argv, const std::vector<std::string>& env, int& status) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  if (::wait4(pid, &wstatus, 0, &usage) != pid) return -1;
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
}

double VmHwmMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/fendrix-bench-mem-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  int failures = 0;
  {
    fendrix::testing::MctcSim sim({}, 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double simIdle = VmHwmMb(sim.pid());
    const std::string registry = fendrix::test::WriteHostConfig(dir, sim.port());
    const std::vector<std::string> env = {"FENDRIX_TIME_SCALE=0.05", "FENDRIX_REGISTRY=" + registry,
                                          "FENDRIX_PASSWORD=PASSWD01",
                                          "FENDRIX_CAPTURE_DIR=" + dir + "/capture"};
    const std::string brisco = fendrix::test::Binary("apps/brisco/brisco");
    int status = -1;
    const double loaded = PeakOfChild({brisco, "--help"}, env, status);
    const double booking = PeakOfChild({brisco, "run", "--matricola", "OPER000001", "--agenzia", "AG01",
                                        "--xsd", fendrix::test::Source("examples/schemas/"), "--submit",
                                        fendrix::test::Source("examples/agtp/persona.xml")},
                                       env, status);
    if (status != 0) {
      std::printf("brisco run did not book the case (exit status %d)\n", status);
      ++failures;
    }
    std::printf("brisco --help (libraries loaded):      %6.1f MB\n", loaded);
    std::printf("brisco run, one AGTP case booked:      %6.1f MB (goal < 15 MB)\n", booking);
    std::printf("mctc-sim idle:                         %6.1f MB (goal < 15 MB)\n", simIdle);
    fendrix::bench::Summary("peak memory of brisco run, one AGTP case", booking, 15,
                            fendrix::bench::Goal::kBelow, " MB", 1);
    fendrix::bench::Summary("peak memory of mctc-sim, idle", simIdle, 15, fendrix::bench::Goal::kBelow, " MB",
                            1);
    fendrix::bench::Info("peak memory of brisco --help (libraries only)", loaded, " MB", 1);
  }
  std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
