// A three-page end-of-day document list (30 documents, pages of 12) through the facade against
// mctc-sim at time scale 1.
//
// The fixed waits of the list (the host dialogue's own pacing, not ours to cut):
//   SetFunction("PRSU"):  11 x 20 ms before typing, one 50 ms pass for the echo, 31 x 50 ms after the
//                         transmission                                                       = 1820 ms
//   the request screen:   the same, and the message read that judges it (one 50 ms pass)    = 1870 ms
//   the answer read:      one 50 ms pass                                                     =   50 ms
//   each of 3 pages:      150 ms after its transmission, the next page already there (no 30 ms pass),
//                         its message read (one 50 ms pass) = 200 ms                         =  600 ms
// so 4340 ms. The host answers at once, so anything above the fixed waits is our own overhead: wall /
// fixed waits should stay within 1.02. The same waits are also slept in this run as a baseline of the
// machine's clock under its present load. Each round runs on a fresh host; medians of three rounds.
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

#include "facade/clsFineGiornata.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/session/mctc_sim_process.h"

namespace {

using Attese = std::vector<std::pair<int, int>>;  // (passes, ms per pass)

const Attese kAttese = {{11, 20}, {1, 50}, {31, 50}, {11, 20}, {1, 50},
                        {31, 50}, {1, 50}, {1, 50},  {3, 150}, {3, 50}};

double Nominal() {
  double ms = 0;
  for (auto [passes, each] : kAttese) ms += passes * each;
  return ms;
}

double Slept() {
  auto start = std::chrono::steady_clock::now();
  for (auto [passes, each] : kAttese)
    for (int i = 0; i < passes; ++i) {
      fendrix::platform::Pump();
      fendrix::platform::Sleep(each);
    }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One round on a fresh host whose store holds 30 documents of the day; false when it failed.
bool Round(std::vector<double>& walls, std::vector<double>& slept, std::vector<double>& cpus) {
  char tmpl[] = "/tmp/fendrix-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  bool ok = true;
  {
    std::ofstream store(dir + "/store.tsv");
    for (int i = 1; i <= 30; ++i)
      store << "PDCC\tTP-000." << (i < 10 ? "0" : "") << i << "\t5100000" << i
            << "\tOPER000001\t15/01/2030\t09:00\tEMESSA\tTipoVeicolo=C\tTarga=FG" << (100 + i) << "KL\n";
    store.close();
    fendrix::testing::MctcSim sim({"--store", dir + "/store.tsv", "--clock", "2030-01-15T10:00"}, 1.0);
    std::ofstream(dir + "/fendrix.reg")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\"" << dir << "\"\n";
    std::ofstream(dir + "/Fendrix.ini")
        << "[PRENOTA]\nHostAddress=127.0.0.1\nHostPort=" << sim.port() << "\n";
    ::setenv("FENDRIX_REGISTRY", (dir + "/fendrix.reg").c_str(), 1);

    fendrix::clsPrenota prenota;
    if (prenota.Connessione("OPER000001", "PASSWD01", "AG01", false) != 0) {
      std::printf("login failed: %s\n", prenota.GL_STATUS().c_str());
      ok = false;
    } else {
      auto start = std::chrono::steady_clock::now();
      double cpu0 = CpuMs();
      std::int16_t result =
          prenota.getFineGiornata(false, fendrix::CarteDiCircolazione, "15012030", fendrix::tutte);
      cpus.push_back(CpuMs() - cpu0);
      walls.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      const std::string lista = prenota.BufferStampa();
      if (result != 0 || std::count(lista.begin(), lista.end(), '\n') != 30) {
        std::printf("list: result %d (%s)\n", result, prenota.GL_ESITO().c_str());
        ok = false;
      }
      slept.push_back(Slept());
      prenota.StopGlink();
    }
  }
  std::filesystem::remove_all(dir);
  return ok;
}

}  // namespace

int main() {
  ::setenv("FENDRIX_SOURCE_DIR", FENDRIX_SOURCE_DIR_DEFAULT, 0);
  ::setenv("FENDRIX_BINARY_DIR", FENDRIX_BINARY_DIR_DEFAULT, 0);
  fendrix::platform::SetTimeScale(1.0);
  constexpr int kRounds = 3;
  std::vector<double> walls, slept, cpus;
  for (int r = 0; r < kRounds; ++r)
    if (!Round(walls, slept, cpus)) return 1;
  std::vector<double> nominal, baseline;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    nominal.push_back(walls[i] / Nominal());
    baseline.push_back(walls[i] / slept[i]);
  }
  std::printf("three-page end-of-day list (30 documents), median of %d:\n", kRounds);
  std::printf("  wall / fixed waits %.0f ms = ratio %.3f (goal <= 1.02)\n", Nominal(), Median(nominal));
  std::printf("  wall / the same waits slept in this run (median %.0f ms) = ratio %.3f\n", Median(slept),
              Median(baseline));
  std::printf("  CPU time of the list %.1f ms\n", Median(cpus));
  return 0;
}
