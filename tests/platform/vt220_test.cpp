// The VT220 screen model: golden host screens, chunked input, the host's 8-bit letters and controls,
// and the session's own local sequences.
#include "platform/vt220.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"

namespace fendrix::platform {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The samples are found at build-time discovery too, when the test environment is not set yet.
fs::path GoldenDir() { return FENDRIX_VT220_GOLDEN_DIR; }

// A screen as golden files keep it: each row framed by '|' so trailing blanks show, then the cursor.
std::string Framed(const Vt220& vt) {
  std::string out;
  std::string text = vt.ScreenText();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out += "|" + text.substr(start, end - start) + "|\n";
  out += "cursor " + std::to_string(vt.CursorRow()) + " " + std::to_string(vt.CursorCol()) + "\n";
  return out;
}

std::string Row(const Vt220& vt, int row) {
  std::string text = vt.ScreenText();
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

std::vector<std::string> GoldenNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(GoldenDir(), ec))
    if (entry.path().extension() == ".in") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Vt220Golden : public ::testing::TestWithParam<std::string> {};

// FENDRIX_UPDATE_GOLDEN=1 rewrites the .screen files (review the diff before committing).
TEST_P(Vt220Golden, ScreenAndCursorMatch) {
  const fs::path base = GoldenDir() / GetParam();
  Vt220 vt;
  vt.Write(ReadAll(base.string() + ".in"));
  const std::string got = Framed(vt);
  if (std::getenv("FENDRIX_UPDATE_GOLDEN")) std::ofstream(base.string() + ".screen", std::ios::binary) << got;
  EXPECT_EQ(got, ReadAll(base.string() + ".screen"));
}

// Every split point of every sample: two writes give the screen of one write, also when the screen
// was read between them (the cached text must follow the change).
TEST_P(Vt220Golden, SplitWritesEqualOneWrite) {
  const std::string in = ReadAll((GoldenDir() / GetParam()).string() + ".in");
  Vt220 whole;
  whole.Write(in);
  const std::string expected = Framed(whole);
  for (std::size_t cut = 1; cut < in.size(); ++cut) {
    Vt220 vt;
    vt.Write(std::string_view(in).substr(0, cut));
    (void)vt.ScreenText();
    vt.Write(std::string_view(in).substr(cut));
    ASSERT_EQ(Framed(vt), expected) << "split at byte " << cut;
  }
  Vt220 bytewise;
  for (char c : in) bytewise.Write(std::string_view(&c, 1));
  EXPECT_EQ(Framed(bytewise), expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, Vt220Golden, ::testing::ValuesIn(GoldenNames()),
                         [](const auto& info) { return info.param; });

TEST(Vt220, ScreenIs24RowsOf80CharactersEachEndingInCrLf) {
  Vt220 vt;
  vt.Write("\x1b[24;80H\xE8");  // one Latin-1 letter in the very last cell: no scroll, no wrap yet
  const std::string text = vt.ScreenText();
  std::string blankRow(80, ' ');
  std::string expected;
  for (int r = 1; r <= 23; ++r) expected += blankRow + "\r\n";
  expected += std::string(79, ' ') + "\xC3\xA8\r\n";
  EXPECT_EQ(text, expected);
}

TEST(Vt220, Latin1LettersShowAsTheSameLetters) {
  struct Case {
    char byte;
    const char* utf8;
  };
  const Case cases[] = {{'\xE0', "à"}, {'\xE8', "è"},        {'\xEC', "ì"}, {'\xF2', "ò"}, {'\xF9', "ù"},
                        {'\xC8', "È"}, {'\xA0', "\xC2\xA0"}, {'\xFF', "ÿ"}, {'\xB0', "°"}};
  for (const Case& c : cases) {
    Vt220 vt;
    vt.Write(std::string("\x1b[3;7H") + c.byte + "x");
    EXPECT_EQ(Row(vt, 3), "      " + std::string(c.utf8) + "x" + std::string(72, ' ')) << c.utf8;
    EXPECT_EQ(vt.CursorCol(), 9) << "a Latin-1 letter takes one column: " << c.utf8;
  }
}

TEST(Vt220, EightBitControlsActLikeTheirSevenBitForms) {
  struct Case {
    const char* name;
    std::string bytes;
    int row, col;
  };
  const Case cases[] = {
      {"CSI positions",
       "\x9b"
       "12;34H",
       12, 34},
      {"CSI with SGR then text",
       "\x9b"
       "1m\x9b"
       "2;2Habc",
       2, 5},
      {"IND moves down keeping the column", "\x1b[5;9H\x84", 6, 9},
      {"NEL moves to the next line start", "\x1b[5;9H\x85", 6, 1},
      {"RI moves up", "\x1b[5;9H\x8d", 4, 9},
      {"split C1 CSI",
       "\x9b"
       "7;",
       1, 1},  // incomplete: waits for the final byte
  };
  for (const Case& c : cases) {
    Vt220 vt;
    vt.Write(c.bytes);
    EXPECT_EQ(vt.CursorRow(), c.row) << c.name;
    EXPECT_EQ(vt.CursorCol(), c.col) << c.name;
  }
  Vt220 vt;
  vt.Write(
      "\x9b"
      "7;");
  vt.Write("3H");
  EXPECT_EQ(vt.CursorRow(), 7);
  EXPECT_EQ(vt.CursorCol(), 3);
}

// The session blanks row 24 (or writes its notice there) and puts the cursor back where the host
// form expects it, with a pending shift-out to line drawing undone by SI.
TEST(Vt220, SessionLocalSequencesBlankRow24AndRestoreTheCursor) {
  struct Case {
    std::string local;
    std::string row24;
  };
  const Case cases[] = {
      {"\x1b[24;1H\x1b[0m\x0f\x1b[J\x1b[J\x1b[5;64H", std::string(80, ' ')},
      {"\x1b[24;1H\x1b[0m\x0f**STAMPA EFFETTUATA**\x1b[J\x1b[J\x1b[5;64H",
       "**STAMPA EFFETTUATA**" + std::string(59, ' ')},
  };
  for (const Case& c : cases) {
    Vt220 vt;
    vt.Write("\x1b[2J\x1b[1;1HRIGA UNO\x1b[23;1HRIGA 23\x1b[24;1H\x1b[1;7mERRORE DAL HOST");
    vt.Write("\x1b)0\x0e");  // host left G1 line drawing shifted in
    const std::string before = vt.ScreenText();
    vt.Write(c.local);
    EXPECT_EQ(Row(vt, 24), c.row24);
    EXPECT_EQ(vt.ScreenText().substr(0, 23 * 82), before.substr(0, 23 * 82)) << "rows 1-23 untouched";
    EXPECT_EQ(vt.CursorRow(), 5);
    EXPECT_EQ(vt.CursorCol(), 64);
    vt.Write("lqk");
    EXPECT_EQ(Row(vt, 5).substr(63, 3), "lqk") << "SI brought back ASCII";
  }
}

// The screen text is rebuilt only in the rows the screen model reports as changed: after every kind
// of change (scrolling, insertions, erasures, the alternate screen) it must equal the text of a fresh
// screen model fed the same bytes at once, and its upper-case copy must follow.
TEST(Vt220, ScreenTextFollowsEveryKindOfChange) {
  std::string base;
  for (int r = 1; r <= 24; ++r)
    base += "\x1b[" + std::to_string(r) + ";1Hriga " + std::to_string(r) + " citt\xe0";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"line feeds scroll the whole screen", "\x1b[24;1H\n\n\nnuova"},
      {"a scrolling region scrolls part of it", "\x1b[5;10r\x1b[10;1H\n\nX\x1b[r"},
      {"reverse index at the top scrolls down", "\x1b[1;1H\x1bM\x1bMin cima"},
      {"inserted and deleted lines", "\x1b[3;1H\x1b[2L\x1b[20;1H\x1b[3M"},
      {"inserted and deleted characters", "\x1b[7;3H\x1b[4@\x1b[8;1H\x1b[2P"},
      {"erase below, above, in line", "\x1b[12;5H\x1b[J\x1b[3;5H\x1b[1J\x1b[2;4H\x1b[K"},
      {"the alternate screen and back", "\x1b[?1049hALT\x1b[5;5Hqui\x1b[?1049l"},
      {"the alternate screen left open", "\x1b[?1049hALT\x1b[5;5Hqu\xec"},
      {"full reset",
       "\x1b"
       "cdopo"},
  };
  for (const auto& c : cases) {
    Vt220 vt;
    vt.Write(base);
    (void)vt.ScreenText();
    (void)vt.ScreenTextUpper();
    vt.Write(c.bytes);
    Vt220 fresh;
    fresh.Write(base + c.bytes);
    EXPECT_EQ(vt.ScreenText(), fresh.ScreenText()) << c.what;
    EXPECT_EQ(vt.ScreenTextUpper(), text::Upper(fresh.ScreenText())) << c.what;
  }
}

TEST(Vt220, ResetClearAndSize) {
  Vt220 vt;
  EXPECT_EQ(vt.Rows(), 24);
  EXPECT_EQ(vt.Cols(), 80);
  vt.Write("\x1b(0\x1b[10;10Hqqq");
  vt.Clear();
  EXPECT_EQ(Row(vt, 10), std::string(80, ' '));
  EXPECT_EQ(vt.CursorRow(), 1);
  EXPECT_EQ(vt.CursorCol(), 1);
  vt.Write("q");
  EXPECT_EQ(Row(vt, 1).substr(0, 3), "─") << "Clear keeps the character set";

  vt.Write("\x1b[10;10Hqqq");
  vt.Reset();
  EXPECT_EQ(Row(vt, 10), std::string(80, ' '));
  vt.Write("q");
  EXPECT_EQ(Row(vt, 1).substr(0, 1), "q") << "Reset restores ASCII";

  vt.SetSize(0, 80);  // refused
  vt.SetSize(-5, 1);
  EXPECT_EQ(vt.Rows(), 24);
  vt.SetSize(25, 132);
  EXPECT_EQ(vt.Rows(), 25);
  EXPECT_EQ(vt.Cols(), 132);
  EXPECT_EQ(vt.ScreenText().size(), 25u * 134u);
  vt.SetSize(24, 80);
  EXPECT_EQ(vt.ScreenText().size(), 24u * 82u);
}

}  // namespace
}  // namespace fendrix::platform

namespace {

// The changed columns of each row as "row:first-end" (0-based, end exclusive), for readable checks.
std::string Spans(const fendrix::platform::ScreenDamage& d) {
  std::string out;
  for (std::size_t r = 0; r < d.rows.size(); ++r) {
    if (d.rows[r].first < d.rows[r].end) {
      if (!out.empty()) out += ' ';
      out += std::to_string(r) + ":" + std::to_string(d.rows[r].first) + "-" + std::to_string(d.rows[r].end);
    }
  }
  return out;
}

}  // namespace

TEST(Vt220Damage, OnlyTheChangedCellsAndTheCursorAreDrawnAgain) {
  const struct {
    const char* name;
    std::string before;  // written before the frame that is checked
    std::string bytes;
    std::string changed;
  } cases[] = {
      {"text on one row", "", "\x1b[5;11HTARGA", "0:0-1 4:10-16"},  // the cursor leaves home, ends after it
      {"cursor moved only", "\x1b[1;1H", "\x1b[3;5H", "0:0-1 2:4-5"},
      {"erase to end of row", "\x1b[24;1HPREMERE INVIO", "\x1b[24;1H\x1b[K", "23:0-80"},
      {"latin-1 letter", "\x1b[2;1H", "CITT\xc0", "1:0-6"},
      {"nothing", "\x1b[1;1H", "", ""},
  };
  for (const auto& c : cases) {
    fendrix::platform::Vt220 vt;
    vt.TrackDamage(nullptr);
    vt.Write(c.before);
    (void)vt.TakeDamage();
    vt.Write(c.bytes);
    EXPECT_EQ(Spans(vt.TakeDamage()), c.changed) << c.name;
    EXPECT_EQ(Spans(vt.TakeDamage()), "") << c.name << ": taken once";
  }
}

TEST(Vt220Damage, OneNoticePerFrameAndNothingCollectedWhenNotDrawn) {
  fendrix::platform::Vt220 vt;
  int notices = 0;
  vt.TrackDamage([&] { ++notices; });
  EXPECT_EQ(Spans(vt.TakeDamage()).substr(0, 7), "0:0-80 ") << "the first frame draws everything";
  vt.Write("\x1b[1;1HAGTP");
  vt.Write("\x1b[24;1HEFFETTUATA");
  EXPECT_EQ(notices, 2);  // the start, then the first change after the frame
  (void)vt.TakeDamage();
  vt.Write("X");
  EXPECT_EQ(notices, 3);
  vt.Reset();
  EXPECT_EQ(vt.TakeDamage().rows.size(), 24u);

  vt.StopTrackingDamage();
  vt.Write("\x1b[2;1HALTRO");
  EXPECT_EQ(notices, 3);
  EXPECT_TRUE(vt.TakeDamage().rows.empty());
}

TEST(Vt220Damage, CellsCarryTheirAttributesAndTheCursorItsVisibility) {
  fendrix::platform::Vt220 vt;
  vt.Write("\x1b[1;1HA\x1b[1mB\x1b[0;4mC\x1b[0;7mD\x1b[0m\x1b[1;10H");
  const struct {
    int col;
    std::uint32_t ch;
    bool bold, underline, reverse;
  } cells[] = {{0, 'A', false, false, false},
               {1, 'B', true, false, false},
               {2, 'C', false, true, false},
               {3, 'D', false, false, true},
               {4, ' ', false, false, false}};
  for (const auto& c : cells) {
    fendrix::platform::ScreenCell cell = vt.Cell(0, c.col);
    EXPECT_EQ(cell.ch, c.ch) << c.col;
    EXPECT_EQ(cell.bold, c.bold) << c.col;
    EXPECT_EQ(cell.underline, c.underline) << c.col;
    EXPECT_EQ(cell.reverse, c.reverse) << c.col;
  }
  EXPECT_EQ(vt.Cell(24, 0).ch, static_cast<std::uint32_t>(' ')) << "outside the screen";
  EXPECT_EQ(vt.CursorCol0(), 9);
  vt.TrackDamage(nullptr);
  EXPECT_TRUE(vt.CursorShown());
  vt.Write("\x1b[?25l");
  EXPECT_FALSE(vt.CursorShown());
}
