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
#include <vector>

#include "bench/facade/submission_rounds.h"

using fendrix::bench::Attese;
using fendrix::bench::Caso;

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
  return fendrix::bench::RunAndReport(cases);
}
