// The session's data-arrival path with the emulator window shown on a display against the same path
// headless (nothing drawn), in one run: the host's stream in TCP-segment-sized chunks,
// the event loop let run after each chunk as the session's waits do, so the window draws its frames
// in between. Prints both rates and their ratio (headless time / shown time; goal >= 0.8: drawing must
// not eat the session's time). Needs a display (make bench runs it under xvfb-run).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/event_loop.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"
#include "session/display_loader.h"
#include "session/frmViewTelnet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStreamSize = 1024 * 1024;
constexpr std::size_t kChunk = 1460;
constexpr int kPasses = 3;
constexpr int kRounds = 5;

// MCTC-like form screens with messages on row 24, bold values and accented letters (Latin-1).
std::string HostStream() {
  const char* labels[] = {"TARGA", "TELAIO", "COGNOME", "NOME", "COMUNE DI NASCITA", "INDIRIZZO"};
  const char* values[] = {"AB123CD",    "ZFA19900000123456", "ROSSI",
                          "NICCOL\xd2", "FORL\xcc",          "VIA DELL'UNIT\xc0 12"};
  std::string s;
  unsigned n = 0;
  while (s.size() < kStreamSize) {
    s += "\x1b[H\x1b[2J\x1b[1;1HPR67 MCTC - SISTEMA INFORMATIVO MOTORIZZAZIONE CIVILE";
    for (int row = 3; row <= 21; ++row) {
      s += "\x1b[" + std::to_string(row) + ";2H" + labels[(row + n) % 6] + ": ";
      s += "\x1b[" + std::to_string(row) + ";30H\x1b[1m" + values[(row * 7 + n) % 6] + "\x1b[0m\x1b[K";
    }
    s += "\x1b[24;1H*** PRATICA ACCETTATA - CODICE PRENOTAZIONE ASSEGNATO: AB-123.45* ***";
    ++n;
  }
  return s;
}

struct Seconds {
  double wall = 1e9;
  double cpu = 1e9;  // of this thread: what the session itself spent
};

double ThreadCpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best passes over `host`, with the window shown on the display or headless (the same window
// model with no display to draw on), kept in `best`.
void Measure(const std::string& host, bool onDisplay, Seconds& best) {
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  const std::string wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "";
  if (!onDisplay) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  fendrix::clsTelnet session;
  session.MostraEmulatore();
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  if (onDisplay && fendrix::frmViewTelnet::Caricata()->Display() == nullptr) {
    std::printf("the window could not be drawn\n");
    std::exit(1);
  }
  // The window settles (mapped, first frame) before anything is timed.
  for (auto end = Clock::now() + std::chrono::milliseconds(300); Clock::now() < end;) {
    fendrix::platform::Pump();
    ::usleep(2000);
  }
  for (int pass = 0; pass < kPasses; ++pass) {
    const double cpu0 = ThreadCpu();
    const auto start = Clock::now();
    fendrix::frmViewTelnet::Caricata()->Vt1().Reset();
    for (std::size_t i = 0; i < host.size(); i += kChunk) {
      session.ElaboraDatiRicevuti(host.substr(i, kChunk));
      fendrix::platform::Pump();
    }
    best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - start).count());
    best.cpu = std::min(best.cpu, ThreadCpu() - cpu0);
  }
  fendrix::frmViewTelnet::Scarica();
}

}  // namespace

int main() {
  if (!fendrix::DisplayPresente()) {
    std::printf("skipped: no display (run under xvfb-run; make bench does)\n");
    return 0;
  }
  const std::string host = HostStream();
  // Rounds alternate, so both sides meet the same load of a shared machine.
  Seconds headless, shown;
  for (int round = 0; round < kRounds; ++round) {
    Measure(host, false, headless);
    Measure(host, true, shown);
  }
  const double mib = static_cast<double>(host.size()) / (1024.0 * 1024.0);
  std::printf("%.2f MiB of host screens in %zu-byte chunks, the event loop run after each\n", mib, kChunk);
  std::printf("  headless:     %8.1f MiB/s (thread CPU %.1f ms)\n", mib / headless.wall, headless.cpu * 1e3);
  std::printf("  window shown: %8.1f MiB/s (thread CPU %.1f ms)\n", mib / shown.wall, shown.cpu * 1e3);
  std::printf("  ratio (headless time / shown time): %.2f (goal >= 0.80); of the thread's CPU: %.2f\n",
              headless.wall / shown.wall, headless.cpu / shown.cpu);
  return 0;
}
