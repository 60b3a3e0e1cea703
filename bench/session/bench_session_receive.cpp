// The session's data-arrival path (print capture, screen update and the TestoSchermo snapshot)
// against raw libvterm on the same recorded host stream: MCTC-like screens with a printout now and
// then, in TCP-segment-sized chunks. The baseline writes each chunk with vterm_input_write and reads
// every cell of the screen after it, as the session reads its screen text after each arrival.
// Prints both rates and their ratio (raw time / our time; goal >= 0.8), for the stream with its
// printouts (which the session keeps off the screen) and for the screens alone. Best of several passes.
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "bench/bench_summary.h"
#include "common/text.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"
#include "session/frmViewTelnet.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStreamSize = 1024 * 1024;
constexpr std::size_t kChunk = 1460;
constexpr int kPasses = 5;

// A recorded-like host stream (Latin-1): form screens, messages on row 24 and, every eighth screen,
// a printout through the printer controller.
std::string HostStream(bool printouts) {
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
    if (++n % 8 == 0 && printouts) {
      s += "\x1b[5i";
      for (int line = 0; line < 40; ++line)
        s += "RICEVUTA PR67  RIGA " + std::to_string(line) + "  INTESTATARIO NICCOL\xd2 ROSSI\r\n";
      s += "\x1b[4i";
    }
  }
  return s;
}

template <typename Feed>
double BestSeconds(Feed feed) {
  double best = 1e9;
  for (int pass = 0; pass < kPasses; ++pass) {
    auto start = Clock::now();
    feed();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Seconds per pass of the session's path and of raw libvterm over `host`.
std::pair<double, double> Measure(const std::string& host, std::size_t& sink) {
  fendrix::clsTelnet session;
  session.MostraEmulatore();
  const double ours = BestSeconds([&] {
    session.Terminale()->Reset();
    for (std::size_t i = 0; i < host.size(); i += kChunk) {
      session.ElaboraDatiRicevuti(host.substr(i, kChunk));
      // The next transmission lets host output reach the screen again.
      if (session.StampaTerminata() != 0) session.SetStampaTerminata(0);
    }
    sink += fendrix::TestoSchermo.size() + fendrix::BufferStampa.size();
  });
  fendrix::frmViewTelnet::Scarica();

  const double raw = BestSeconds([&] {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::u32string cells;
    for (std::size_t i = 0; i < host.size(); i += kChunk) {
      std::size_t len = std::min(kChunk, host.size() - i);
      vterm_input_write(vt, host.data() + i, len);
      cells.clear();
      VTermScreenCell cell;
      for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 80; ++c) {
          vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
          cells.push_back(cell.chars[0] != 0 ? cell.chars[0] : U' ');
        }
      }
      sink += cells.size();
    }
    vterm_free(vt);
  });
  return {ours, raw};
}

}  // namespace

int main() {
  std::size_t sink = 0;
  for (bool printouts : {true, false}) {
    const std::string host = HostStream(printouts);
    auto [ours, raw] = Measure(host, sink);
    const double mib = static_cast<double>(host.size()) / (1024.0 * 1024.0);
    std::printf("%s: %.2f MiB in %zu-byte chunks\n", printouts ? "screens and printouts" : "screens only",
                mib, kChunk);
    std::printf("  session receive path: %8.1f MiB/s\n", mib / ours);
    std::printf("  raw libvterm + cells: %8.1f MiB/s\n", mib / raw);
    std::printf("  ratio (raw time / session time): %.2f (goal >= 0.80)\n", raw / ours);
    fendrix::bench::Summary(std::string("receive path / raw libvterm + cells, ") +
                                (printouts ? "screens and printouts" : "screens only"),
                            raw / ours, 0.8, fendrix::bench::Goal::kAtLeast, "x");
  }
  return sink == 0 ? 1 : 0;
}
