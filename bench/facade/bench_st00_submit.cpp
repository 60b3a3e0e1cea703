// The longest registry acquisition (owner and lessee, last test, technical data: ST10 in two halves,
// ST11, ST12, 04, ST13, ST), then the registry updates ST50 with two persons and ST61, through the
// facade against mctc-sim at time scale 1.
//
// The fixed waits of the flow (the host dialogue's own pacing, not ours to cut):
//   every screen typed: 11 x 20 ms before typing, one 50 ms pass for the echo when the text is not on
//   the screen before it is typed, 31 x 50 ms after the transmission, then one 100 ms pass of the
//   reader awaiting the follow-up screen.
//   SetFunction("ST10")                     220 + 50 + 1550                               = 1820 ms
//   menu "*T0001" ("01" already listed)     220 + 1550 + 100                              = 1870 ms
//   ST10 first half, typed only             220 + 50                                      =  270 ms
//   pause between the halves                                                              =  150 ms
//   ST10 second half, ST11, ST13            3 x (220 + 50 + 1550 + 100)                   = 5760 ms
//   ST12, "04", "ST" (echo already shown)   3 x (220 + 1550 + 100)                        = 5610 ms
//   the driver's message read, the key press the host asks for (message read + 50 ms)     =  150 ms
//                                                                                   total = 15630 ms
//
// Then, on the vehicle just acquired, the registry updates ST50 (two persons) and ST61:
//   ST50: SetFunction 1820; menu "*T0005" (echo after typing, the host's notice read once) 1870;
//         ST50 screen (echo, "leasing" awaited) 1920; ST51 (its echo already shown, "dente" awaited)
//         1870; "ST" (echo shown, the host's notice read once) 1820; message, key press 150 = 9450 ms
//   ST61: SetFunction 1820; menu "*T0009" 1870; four blocks typed only, each 220 + echo pass + 300
//         (the third's echo already shown) 570 + 570 + 520 + 570; the fifth transmitted with the
//         host's notice read once 1870; message, key press 150                           = 7940 ms
// The host answers and prints at once (--print-delay-ms 0), so anything above the fixed waits is our
// own overhead: wall / fixed waits should stay within 1.02, the CPU time under 10 ms. Each round runs
// on a fresh host; the medians of three rounds are reported.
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
    for (int i = 0; i < passes; ++i) {
      fendrix::platform::Pump();
      fendrix::platform::Sleep(each);
    }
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
  const Attese completo = {
      {11, 20}, {1, 50},  {31, 50},            // SetFunction
      {11, 20}, {31, 50}, {1, 100},            // registry menu
      {11, 20}, {1, 50},                       // ST10, first half
      {1, 150},                                // pause
      {11, 20}, {1, 50},  {31, 50}, {1, 100},  // ST10, second half
      {11, 20}, {1, 50},  {31, 50}, {1, 100},  // ST11
      {11, 20}, {31, 50}, {1, 100},            // ST12
      {11, 20}, {31, 50}, {1, 100},            // 04
      {11, 20}, {1, 50},  {31, 50}, {1, 100},  // ST13
      {11, 20}, {31, 50}, {1, 100},            // ST
      {1, 50},  {1, 50},  {1, 50},             // message, key press
  };
  const Attese st50 = {
      {11, 20}, {1, 50},  {31, 50},            // SetFunction
      {11, 20}, {1, 50},  {31, 50}, {1, 50},   // menu 05
      {11, 20}, {1, 50},  {31, 50}, {1, 100},  // ST50
      {11, 20}, {31, 50}, {1, 100},            // ST51
      {11, 20}, {31, 50}, {1, 50},             // ST
      {1, 50},  {1, 50},  {1, 50},             // message, key press
  };
  const Attese st61 = {
      {11, 20}, {1, 50},  {31, 50},           // SetFunction
      {11, 20}, {1, 50},  {31, 50}, {1, 50},  // menu 09
      {11, 20}, {1, 50},  {1, 300},           // block 1
      {11, 20}, {1, 50},  {1, 300},           // block 2
      {11, 20}, {1, 300},                     // block 3
      {11, 20}, {1, 50},  {1, 300},           // block 4
      {11, 20}, {1, 50},  {31, 50}, {1, 50},  // block 5
      {1, 50},  {1, 50},  {1, 50},            // message, key press
  };
  std::vector<Caso> cases = {
      {"ST00 (longest path)", "examples/st00/completo.xml", 0, completo, {}, {}, {}},
      {"ST50 (two persons)", "examples/registro/st50_due_persone.xml", 0, st50, {}, {}, {}},
      {"ST61", "examples/registro/st61.xml", 0, st61, {}, {}, {}}};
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
  }
  return 0;
}
