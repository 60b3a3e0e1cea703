// The program's own time per keystroke operation, beyond its fixed sleeps: SetFunction (Ctrl-E, the
// code, its echo, Enter, the pause after it) against a local mctc-sim over real telnet, measured as
// this process's CPU time, so the sleeps and the host's own work do not count. CPU time includes the
// kernel's share of the fixed number of sleeps and event-loop polls every call makes (about 45 of
// each), so the user-space part is shown on its own too. Prints medians and 99th percentiles (goal:
// median under 1 ms), and the wall time of the same calls against the sum of their scaled fixed waits.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  {
    fendrix::clsTelnet session;
    if (session.Connessione("OPER000001", "PASSWD01", "AG01", false) != 0) {
      std::fprintf(stderr, "login failed: %s\n", fendrix::GL_STATUS.c_str());
      return 1;
    }
    for (int i = 0; i < kCalls; ++i) {
      const char* code = (i % 2 == 0) ? "MPAS" : "AGTP";
      auto w0 = std::chrono::steady_clock::now();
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
    }
  }
  fendrix::frmViewTelnet::Scarica();

  double fixed = kFixedWaitMs * kTimeScale;
  std::printf("SetFunction x %d against mctc-sim, time scale %.2f\n", kCalls, kTimeScale);
  std::printf("own CPU time per call (user+kernel): median %.3f ms, p99 %.3f ms (goal: median < 1 ms)\n",
              Percentile(cpu, 0.5), Percentile(cpu, 0.99));
  std::printf("own user time per call:              median %.3f ms, p99 %.3f ms\n", Percentile(user, 0.5),
              Percentile(user, 0.99));
  std::printf("wall time per call:    median %.2f ms, p99 %.2f ms; scaled fixed waits %.2f ms\n",
              Percentile(wall, 0.5), Percentile(wall, 0.99), fixed);
  return 0;
}
