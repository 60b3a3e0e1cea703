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
#include <vector>

#include "bench/facade/submission_rounds.h"

using fendrix::bench::Attese;
using fendrix::bench::Caso;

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
  return fendrix::bench::RunAndReport(cases);
}
