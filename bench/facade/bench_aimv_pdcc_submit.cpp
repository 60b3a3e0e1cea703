// One case of each multi-screen type through the facade against mctc-sim at time scale 1: AIMV
// (operation II, two screens), PDCC (booked), PO89 (two further holders), PR89 (main screen alone)
// and PR67 (licence, descriptive lines, one co-owner), all booked.
//
// The fixed waits each flow must spend (the host dialogue's own pacing, not ours to cut):
//   SetFunction, and every screen typed:  11 x 20 ms before typing, one 50 ms pass for the echo (it
//                                          cannot be on the screen the instant the text leaves), 31 x
//                                          50 ms after the transmission                     = 1820 ms
//   AIMV: SetFunction (its code already on the application screen: no echo pass, 1770 ms) + first
//         screen + its follow-up screen awaited (one 100 ms pass) + second screen + its message read
//         (one 50 ms pass) + the esito read (one 50 ms pass)
//         = 1770 + 1920 + 1820 + 50 + 50                                                    = 5610 ms
//   PDCC: SetFunction + the screen + the message read of the send, the esito read and the booking
//         read (one 50 ms pass each) = 1820 + 1820 + 150                                    = 3790 ms
//   PO89: SetFunction + the main screen and two PO16 screens (each left to the host, its message
//         read in one 50 ms pass) + the 3000 ms pause + the esito read and the booking read
//         = 1820 + 3 x 1870 + 3000 + 100                                                   = 10530 ms
//   PR89: SetFunction + the main screen + its message read, the esito read, the booking read
//         = 1820 + 1820 + 150                                                               = 3790 ms
//   PR67: SetFunction + main screen (its follow-up awaited in one 100 ms pass) + PR12 (its echo, the
//         screen's own label, needs no pass) + PR13 + the co-owner group: "*R16" (on the screen
//         already) and its two pieces typed without transmission (11 x 20 ms, one echo pass), the
//         200 and 300 + 300 ms pauses, the last piece with its message read; then the co-owner
//         message, the esito and the booking reads
//         = 1820 + 1920 + 1870 + 1920 + 220 + 2 x 270 + 800 + 1870 + 150                  = 11110 ms
// The registration screens are taken on by the host 1 s after they are typed, inside the 31 x 50 ms
// that follow each one.
// The host answers and prints at once (--print-delay-ms 0), so anything above the fixed waits is our
// own overhead: wall / fixed waits should stay within 1.02, the CPU time under 10 ms per case. Each
// case runs once per round on a fresh host; the medians of three rounds are reported.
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

namespace {

std::string Source(const std::string& rel) {
  return std::string(std::getenv("FENDRIX_SOURCE_DIR")) + "/" + rel;
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The fixed waits as (passes, ms per pass): SetFunction and every screen are 11 x 20 ms, the echo
// passes, then 31 x 50 ms; then the reads.
using Attese = std::vector<std::pair<int, int>>;

double Nominal(const Attese& a) {
  double ms = 0;
  for (auto [passes, each] : a) ms += passes * each;
  return ms;
}

// The same waits slept here and now, each pass letting pending events run: the baseline of this
// machine's clock under its present load.
double Slept(const Attese& a) {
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
bool Round(std::vector<Caso>& cases) {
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  ::setenv("FENDRIX_SOURCE_DIR", FENDRIX_SOURCE_DIR_DEFAULT, 0);
  ::setenv("FENDRIX_BINARY_DIR", FENDRIX_BINARY_DIR_DEFAULT, 0);
  fendrix::platform::SetTimeScale(1.0);
  // The application screen lists "AIMV", so the echo of SetFunction("AIMV") needs no pass; the PDCC
  // case follows on the AIMV screen, where "PDCC" must be echoed first.
  const Attese schermata = {{11, 20}, {1, 50}, {31, 50}};
  auto piu = [](Attese a, const Attese& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Attese funzioneGiaVisibile = {{11, 20}, {31, 50}};
  std::vector<Caso> cases = {
      {"AIMV (II)",
       "examples/aimv/ii_privato.xml",
       0,
       piu(piu(piu(funzioneGiaVisibile, schermata), {{1, 100}}), piu(schermata, {{2, 50}})),
       {},
       {},
       {}},
      {"PDCC (FD)",
       "examples/pdcc/prenotazione.xml",
       1,
       piu(piu(schermata, schermata), {{3, 50}}),
       {},
       {},
       {}},
      // Each registration's code is absent from the screen the case before it left, so every
      // SetFunction needs its echo pass.
      {"PO89 (two further holders)",
       "examples/po89/due_comproprietari.xml",
       1,
       piu(piu(piu(piu(schermata, schermata), {{1, 50}}),
               piu(piu(schermata, {{1, 50}}), piu(schermata, {{1, 50}}))),
           {{1, 3000}, {2, 50}}),
       {},
       {},
       {}},
      {"PR89 (main screen, FD)",
       "examples/pr89/solo_principale.xml",
       1,
       piu(piu(schermata, schermata), {{3, 50}}),
       {},
       {},
       {}},
      {"PR67 (licence, lines, co-owner, FD)",
       "examples/pr67/licenza_descrittive_due_soggetti.xml",
       1,
       piu(piu(piu(schermata, piu(schermata, {{1, 100}})),
               piu(piu(funzioneGiaVisibile, {{1, 100}}), piu(schermata, {{1, 100}}))),
           piu(piu({{11, 20}, {1, 200}, {11, 20}, {1, 50}, {1, 300}, {11, 20}, {1, 50}, {1, 300}}, schermata),
               {{4, 50}})),
       {},
       {},
       {}}};
  constexpr int kRounds = 3;
  for (int r = 0; r < kRounds; ++r)
    if (!Round(cases)) return 1;
  for (const Caso& c : cases) {
    std::vector<double> nominal, slept;
    for (std::size_t i = 0; i < c.walls.size(); ++i) {
      nominal.push_back(c.walls[i] / Nominal(c.attese));
      slept.push_back(c.walls[i] / c.slept[i]);
    }
    std::printf("%s submission, median of %d:\n", c.name, kRounds);
    std::printf("  wall / fixed waits %.0f ms = ratio %.3f (goal <= 1.02)\n", Nominal(c.attese),
                Median(nominal));
    std::printf("  wall / the same waits slept in this run (median %.0f ms) = ratio %.3f\n", Median(c.slept),
                Median(slept));
    std::printf("  CPU time of the submission %.1f ms (goal < 10 ms)\n", Median(c.cpus));
    fendrix::bench::Summary(std::string(c.name) + " submission wall / mandated waits (median)",
                            Median(nominal), 1.02, fendrix::bench::Goal::kAtMost, "x", 3);
    fendrix::bench::Summary(std::string(c.name) + " CPU per submission (median)", Median(c.cpus), 10,
                            fendrix::bench::Goal::kBelow, " ms");
  }
  return 0;
}
