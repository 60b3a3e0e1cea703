// Field padding, label look-up, row cleaning and row numbering: all count characters, not bytes.
#include "session/text_align.h"

#include <gtest/gtest.h>

#include "session/screen_rows.h"

namespace fendrix {
namespace {

// The width is in characters: "NICOLÒ" is 6 characters padded to 7, and "ÈÀÙ" is cut to 2 whole
// characters. A zero or negative width gives an empty string.
TEST(AllineaTesto, PadsAndCutsToTheWidthInCharacters) {
  struct Case {
    const char* text;
    std::int16_t width;
    const char* expected;
  } cases[] = {
      {"ROSSI", 8, "ROSSI   "}, {"ROSSIMARIO", 5, "ROSSI"}, {"", 3, "   "}, {"ABC", 3, "ABC"},
      {"NICOLÒ", 7, "NICOLÒ "}, {"ÈÀÙ", 2, "ÈÀ"},           {"ABC", 0, ""}, {"ABC", -4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AllineaTesto(c.text, c.width), c.expected) << c.text << "/" << c.width;
}

// The label is matched case-insensitively, accented letters included (CITTÀ against città). The
// value is the next length characters, upper-cased and counted in characters; if the label is
// missing the result is empty.
TEST(ValoreDopoEtichetta, TakesTheCharactersAfterTheFirstLabelUpperCased) {
  struct Case {
    const char* text;
    const char* label;
    std::int16_t length;
    const char* expected;
  } cases[] = {
      {"TARGA: ab123cd  TELAIO: x", "TARGA: ", 7, "AB123CD"},
      {"targa: ab123cd", "TARGA: ", 7, "AB123CD"},         // label found case-insensitively
      {"TARGA: AB1", "TARGA: ", 7, "AB1"},                 // text ends sooner
      {"TELAIO: X TARGA: B TARGA: C", "TARGA: ", 1, "B"},  // first occurrence
      {"NOME: perù e così", "NOME: ", 10, "PERÙ E COS"},   // accented letters, one column each
      {"CITTÀ: roma", "città: ", 4, "ROMA"},
      {"TARGA: AB", "TELAIO", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValoreDopoEtichetta(c.text, c.label, c.length), c.expected) << c.text;
  }
}

// Removes '*', '_', '-', '>' and '+', keeps '<', then trims blanks only.
TEST(PulisciRiga, RemovesTheHostsDecorationsAndTrims) {
  EXPECT_EQ(PulisciRiga("  *** DATI_ERRATI -> + RIPROVARE *** "), "DATIERRATI   RIPROVARE");
  EXPECT_EQ(PulisciRiga("<MPAS> SCADENZA"), "<MPAS SCADENZA");
  EXPECT_EQ(PulisciRiga("\tTAB"), "\tTAB");  // a TAB is not a blank
}

// Riga numbers the CRLF-separated rows from 1, while Elemento counts from 0, so Elemento 23 is row
// 24. Element 24 is what follows the last CRLF, empty here, and an index past the end gives "".
TEST(ScreenRows, NumbersRowsFromOneAndElement24IsTheRemainder) {
  std::string screen;
  for (int r = 1; r <= 24; ++r) screen += "R" + std::to_string(r) + "\r\n";
  EXPECT_EQ(Riga(screen, 1), "R1");
  EXPECT_EQ(Riga(screen, 24), "R24");
  EXPECT_EQ(Elemento(screen, 23), "R24");
  EXPECT_EQ(Elemento(screen, 24), "");
  EXPECT_EQ(Elemento(screen, 30), "");
  EXPECT_EQ(Elemento("A\r\nB", 1), "B");
}

}  // namespace
}  // namespace fendrix
