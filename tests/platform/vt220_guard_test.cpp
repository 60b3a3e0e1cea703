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

// What the screen model reads: the guarded bytes with the host's 8-bit bytes converted (C1 controls
// to ESC + letter, Latin-1 letters to UTF-8). Feed does both in one pass; it must hand over exactly
// what the guard's rules and the conversion give one after the other, however the stream is cut.
std::string Converted(const std::string& host) {
  std::string out;
  for (char ch : host) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      out += '\x1b';
      out += static_cast<char>(b - 0x40);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string Fed(Vt220Guard& guard, std::string_view chunk) {
  std::string out;
  guard.Feed(
      chunk, [](void* into, const char* p, std::size_t n) { static_cast<std::string*>(into)->append(p, n); },
      &out);
  return out;
}

TEST(Vt220Guard, FeedConvertsWhatTheGuardPassesInOnePass) {
  const std::string streams[] = {
      "CITT\xc0 FORL\xcc \x1b[1;1H\x9b"
      "2J\x9b"
      "5;10H\xe8\xe9\x1b[0m\x0f\x1b[J",
      "\x1b[" + Params(40) + "m\xe0\x9b" + Params(30) +
          "H\x1b[3b\x9b"
          "2b\xfftesto",
      "\x1b\xe8[3bB\x1b(\x9b"
      "1;2H\x1b\x85\x84\x90\x1b\\\x1b[1\x08;2H\x18\x1a\x7f",
      std::string("A\x1b\x08", 3) + std::string(1, '\0') + "[3bB\x1b%[3bX\x1b(B\x1b\x1b[2J\x1b",
  };
  for (const std::string& stream : streams) {
    Vt220Guard reference;
    const std::string expected = Converted(reference.Filter(stream));
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      Vt220Guard guard;
      std::string out = Fed(guard, std::string_view(stream).substr(0, cut));
      out += Fed(guard, std::string_view(stream).substr(cut));
      ASSERT_EQ(out, expected) << "cut at " << cut;
    }
  }
  // A pseudo-random byte soup, fed in uneven pieces to both.
  std::string soup;
  unsigned x = 12345;
  for (int i = 0; i < 4000; ++i) {
    x = x * 1103515245u + 12345u;
    const unsigned char pick[] = {0x1b, '[',  ';',  'b',  'H', 'm', '5', 0x9b,
                                  0xe8, 0x85, 0x18, 0x08, 'A', ' ', 0x7f};
    soup += static_cast<char>(pick[(x >> 16) % sizeof pick]);
  }
  Vt220Guard reference;
  Vt220Guard guard;
  std::string expected;
  std::string out;
  for (std::size_t at = 0, n = 1; at < soup.size(); at += n, n = n % 37 + 1) {
    expected += Converted(reference.Filter(std::string_view(soup).substr(at, n)));
    out += Fed(guard, std::string_view(soup).substr(at, n));
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace fendrix::platform
