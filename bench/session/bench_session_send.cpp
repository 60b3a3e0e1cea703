// The program's own time per keystroke operation, beyond its fixed sleeps: SetFunction (Ctrl-E, the
// code, its echo, Enter, the pause after it) against a local mctc-sim over real telnet, measured as
// this process's CPU time, so the sleeps and the host's own work do not count. CPU time includes the
// kernel's share of the fixed number of passes every call makes (about 43: the waits the host dialogue
// mandates), so after each call the same number of bare sleeps of the same lengths is run and timed
// as the baseline: what a call costs beyond it is the program's own work (goal: median under 0.5 ms).
// Prints medians and 99th percentiles, and the wall time of the calls against their scaled fixed waits.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/frmViewTelnet.h"
#include "tests/common/temp_dir.h"
#include "tests/session/mctc_sim_process.h"

namespace {

constexpr int kCalls = 200;
constexpr double kTimeScale = 0.01;
constexpr double kFixedWaitMs = 11 * 20 + 31 * 50;  // before typing, after Enter

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The floor of a call: `passes` bare sleeps (the first 11 of 20 ms, the rest of 50 ms, scaled), as
// the call's passes sleep, with nothing else done.
double BareSleepsCpuMs(unsigned long long passes) {
  const double c0 = CpuMs();
  for (unsigned long long i = 0; i < passes; ++i) {
    const long long ns = (i < 11 ? 20 : 50) * 1000000LL * kTimeScale;
    timespec ts{static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
  }
  return CpuMs() - c0;
}

double UserMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

}  // namespace

int main() {
  fendrix::testing::TempDir dir;
  std::string users = dir.Write("users.txt", "OPER000001:PASSWD01\n");
  fendrix::testing::MctcSim sim({"--users", users}, kTimeScale);
  dir.Write("registry.reg",
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n\"RootPath\"=\"" +
                dir.path().string() + "\"\r\n");
  dir.Write("Fendrix.ini",
            "[PRENOTA]\r\nHostAddress=127.0.0.1\r\nHostPort=" + std::to_string(sim.port()) + "\r\n");
  ::setenv("FENDRIX_REGISTRY", dir.File("registry.reg").c_str(), 1);
  ::setenv("FENDRIX_CAPTURE_DIR", dir.File("capture").c_str(), 1);
  fendrix::platform::SetTimeScale(kTimeScale);

  std::vector<double> cpu;
  std::vector<double> user;
  std::vector<double> wall;
  std::vector<double> floor;
  std::vector<double> beyond;
  std::vector<double> passes;
  {
    fendrix::clsTelnet session;
    if (session.Connessione("OPER000001", "PASSWD01", "AG01", false) != 0) {
      std::fprintf(stderr, "login failed: %s\n", fendrix::GL_STATUS.c_str());
      return 1;
    }
    for (int i = 0; i < kCalls; ++i) {
      const char* code = (i % 2 == 0) ? "MPAS" : "AGTP";
      auto w0 = std::chrono::steady_clock::now();
      const unsigned long long p0 = fendrix::platform::PassCount();
      double c0 = CpuMs();
      double u0 = UserMs();
      if (session.SetFunction(code) != fendrix::kEseguito) {
        std::fprintf(stderr, "SetFunction(%s) failed\n", code);
        return 1;
      }
      cpu.push_back(CpuMs() - c0);
      user.push_back(UserMs() - u0);
      wall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
      const unsigned long long n = fendrix::platform::PassCount() - p0;
      passes.push_back(static_cast<double>(n));
      floor.push_back(BareSleepsCpuMs(n));
      beyond.push_back(cpu.back() - floor.back());
    }
  }
  fendrix::frmViewTelnet::Scarica();

  double fixed = kFixedWaitMs * kTimeScale;
  std::printf("SetFunction x %d against mctc-sim, time scale %.2f\n", kCalls, kTimeScale);
  std::printf("CPU time per call (user+kernel):     median %.3f ms, p99 %.3f ms\n", Percentile(cpu, 0.5),
              Percentile(cpu, 0.99));
  std::printf("baseline: the call's %.0f passes as bare sleeps: median %.3f ms\n", Percentile(passes, 0.5),
              Percentile(floor, 0.5));
  std::printf("own CPU beyond the sleeps per call:  median %.3f ms, p99 %.3f ms (goal: median < 0.5 ms)\n",
              Percentile(beyond, 0.5), Percentile(beyond, 0.99));
  std::printf("own user time per call:              median %.3f ms, p99 %.3f ms\n", Percentile(user, 0.5),
              Percentile(user, 0.99));
  std::printf("wall time per call:    median %.2f ms, p99 %.2f ms; scaled fixed waits %.2f ms\n",
              Percentile(wall, 0.5), Percentile(wall, 0.99), fixed);
  fendrix::bench::Summary("own CPU per SetFunction beyond its sleeps (median)", Percentile(beyond, 0.5), 0.5,
                          fendrix::bench::Goal::kBelow, " ms", 3);
  fendrix::bench::Info("CPU per SetFunction with its sleeps (median)", Percentile(cpu, 0.5), " ms", 3);
  fendrix::bench::Info("the same passes as bare sleeps (median)", Percentile(floor, 0.5), " ms", 3);
  return 0;
}
