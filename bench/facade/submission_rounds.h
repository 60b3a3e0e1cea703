// What the multi-screen submission benchmarks share: cases submitted through the facade to a fresh
// mctc-sim per round at time scale 1, each measured against the fixed waits its flow must spend (and
// the same waits slept in the run), and the medians reported with their summary lines.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/session/mctc_sim_process.h"

namespace fendrix::bench {

inline std::string Source(const std::string& rel) {
  return std::string(std::getenv("FENDRIX_SOURCE_DIR")) + "/" + rel;
}

inline double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The fixed waits as (passes, ms per pass): SetFunction and every screen are 11 x 20 ms, the echo
// passes, then 31 x 50 ms; then the reads.
using Attese = std::vector<std::pair<int, int>>;

inline double Nominal(const Attese& a) {
  double ms = 0;
  for (auto [passes, each] : a) ms += passes * each;
  return ms;
}

// The same waits slept here and now, each pass letting pending events run: the baseline of this
// machine's clock under its present load.
inline double Slept(const Attese& a) {
  auto start = std::chrono::steady_clock::now();
  for (auto [passes, each] : a)
    for (int i = 0; i < passes; ++i) fendrix::platform::PumpFor(each);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Caso {
  const char* name;
  const char* document;
  std::int16_t prenota;
  Attese attese;
  std::vector<double> walls, slept, cpus;
};

// One round on a fresh host: login, then each case once. False when the login or a case failed.
inline bool Round(std::vector<Caso>& cases) {
  char tmpl[] = "/tmp/fendrix-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  bool ok = true;
  {
    fendrix::testing::MctcSim sim({"--print-delay-ms", "0"}, 1.0);
    std::ofstream(dir + "/fendrix.reg")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\"" << dir << "\"\n";
    std::ofstream(dir + "/Fendrix.ini")
        << "[PRENOTA]\nHostAddress=127.0.0.1\nHostPort=" << sim.port() << "\n";
    ::setenv("FENDRIX_REGISTRY", (dir + "/fendrix.reg").c_str(), 1);

    fendrix::clsPrenota prenota;
    if (prenota.Connessione("OPER000001", "PASSWD01", "AG01", false) != 0) {
      std::printf("login failed: %s\n", prenota.GL_STATUS().c_str());
      ok = false;
    }
    for (Caso& c : cases) {
      if (!ok) break;
      auto start = std::chrono::steady_clock::now();
      double cpu0 = CpuMs();
      std::int32_t result =
          prenota.XML_Read_And_Send(false, Source("examples/schemas/"), Source(c.document), true, c.prenota);
      double cpu = CpuMs() - cpu0;
      double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (result != 0) {
        std::printf("%s submission: result %d (%s)\n", c.name, result, prenota.GL_ESITO().c_str());
        ok = false;
      }
      c.walls.push_back(wall);
      c.slept.push_back(Slept(c.attese));
      c.cpus.push_back(cpu);
    }
    prenota.StopGlink();
  }
  std::filesystem::remove_all(dir);
  return ok;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `rounds` rounds and prints each case's medians with their summary lines; 1 when a round failed.
inline int RunAndReport(std::vector<Caso>& cases, int rounds = 3) {
  for (int r = 0; r < rounds; ++r)
    if (!Round(cases)) return 1;
  for (const Caso& c : cases) {
    std::vector<double> nominal, slept;
    for (std::size_t i = 0; i < c.walls.size(); ++i) {
      nominal.push_back(c.walls[i] / Nominal(c.attese));
      slept.push_back(c.walls[i] / c.slept[i]);
    }
    std::printf("%s submission, median of %d:\n", c.name, rounds);
    std::printf("  wall / fixed waits %.0f ms = ratio %.3f (goal <= 1.02)\n", Nominal(c.attese),
                Median(nominal));
    std::printf("  wall / the same waits slept in this run (median %.0f ms) = ratio %.3f\n", Median(c.slept),
                Median(slept));
    std::printf("  CPU time of the submission %.1f ms (goal < 10 ms)\n", Median(c.cpus));
    Summary(std::string(c.name) + " submission wall / mandated waits (median)", Median(nominal), 1.02,
            Goal::kAtMost, "x", 3);
    Summary(std::string(c.name) + " CPU per submission (median)", Median(c.cpus), 10, Goal::kBelow, " ms");
  }
  return 0;
}

}  // namespace fendrix::bench
