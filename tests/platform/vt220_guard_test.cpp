// The guard before the screen model: over-long CSI parameter lists are cut to 16 parameters and
// CSI b (repeat) is dropped, in one chunk or split anywhere; everything else passes unchanged.
#include "platform/vt220_guard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fendrix::platform {
namespace {

std::string Params(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ";" : "") + std::to_string(i % 10);
  return s;
}

TEST(Vt220Guard, CutsParameterListsAtSixteenAndPassesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"TESTO \x1b[24;1H\x1b[0m\x0f\x1b[J\xe8", "TESTO \x1b[24;1H\x1b[0m\x0f\x1b[J\xe8"},
      {"\x1b[" + Params(16) + "m", "\x1b[" + Params(16) + "m"},
      {"\x1b[" + Params(40) + "mX", "\x1b[" + Params(16) + "mX"},
      {"\x9b" + Params(20) + "H", "\x9b" + Params(16) + "H"},
      {"\x1b[" + std::string(30, ':') + "m", "\x1b[" + std::string(15, ':') + "m"},
      {"\x1b[" + Params(20) + "\x1b[" + Params(3) + "H", "\x1b[" + Params(3) + "H"},  // abandoned
      {"\x1b[" + Params(20) + "\x18;;;", "\x18;;;"},  // CAN cancels the sequence
      {"\x1b(\x1b[4b[", "["},                         // nothing left half-way for the screen model
      {"\x1b%[3bX\x1b(B", "X\x1b(B"},                 // intermediates before [ still open a sequence
      {"A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R", "A;B;C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R"},
      {"\x1b[bA\x1b[12bB\x9b"
       "3b",
       "AB"},                                                           // repeat: not a VT220 sequence
      {"\x1b[1\x08;2H", "\x08\x1b[1;2H"},                               // a control inside acts at once
      {std::string("A\x1b\x08\0[3bB", 8), std::string("A\x08\0B", 4)},  // also between ESC and [
      {"A\x1b\xa5[3bB\x1b[\xe8"
       "5b",
       "A\xa5"
       "B"},  // letters after ESC or inside are ignored
      {"\x1b\x1b[2J\x1b"
       "c\x1b",
       "\x1b[2J\x1b"
       "c"},  // ESC ESC is one escape; a trailing ESC waits for more
  };
  for (const Case& c : cases) {
    Vt220Guard guard;
    EXPECT_EQ(guard.Filter(c.in), c.out) << c.in;
  }
}

TEST(Vt220Guard, SplitSequencesAreCutTheSameWay) {
  const std::string stream = "AB\x1b[" + Params(30) + "mCD\x9b" + Params(18) + "HEF";
  Vt220Guard whole;
  const std::string expected(whole.Filter(stream));
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Vt220Guard guard;
    std::string out(guard.Filter(stream.substr(0, cut)));
    out += guard.Filter(stream.substr(cut));
    EXPECT_EQ(out, expected) << cut;
  }
  EXPECT_EQ(std::count(expected.begin(), expected.end(), ';'), 2 * Vt220Guard::kMaxSeparators);
}

}  // namespace
}  // namespace fendrix::platform
