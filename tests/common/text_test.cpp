/*
 * Checks the text helpers that treat std::string as UTF-8: trimming, positions counted in
 * characters, Latin-1 case folding and search, Latin-1 and CP1252 conversion, splitting and XML
 * escaping.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace t = fendrix::text;

TEST(Text, TrimRemovesBlanksOnlyNotTabs) {
  EXPECT_EQ(t::Trim("  ab c  "), "ab c");
  // Only spaces are trimmed; tabs stay.
  EXPECT_EQ(t::Trim("\tx\t"), "\tx\t");
  EXPECT_EQ(t::Trim("    "), "");
}

TEST(Text, PositionsCountCharactersNotBytes) {
  // Nine characters but eleven bytes, since È and ì take two bytes each. Positions are zero-based:
  // P0 E1 R2 C3 H4 È5. A start past the end gives "".
  const std::string s = "PERCHÈ sì";
  EXPECT_EQ(t::Length(s), 9u);
  EXPECT_EQ(t::Mid(s, 5, 1), "È");
  EXPECT_EQ(t::Left(s, 6), "PERCHÈ");
  EXPECT_EQ(t::Right(s, 2), "sì");
  EXPECT_EQ(t::Mid(s, 20), "");
}

TEST(Text, CaseFoldingCoversLatin1) {
  EXPECT_EQ(t::Upper("città è"), "CITTÀ È");
  EXPECT_TRUE(t::ContainsNoCase("Codice Applicazione: ÈX", "codice APPLICAZIONE: èx"));
  // With the last argument true, matching ignores case, so both "B" and "b" are removed.
  EXPECT_EQ(t::ReplaceAll("a-B-b", "b", "", true), "a--");
  // Byte offsets of the first match, with letters of two bytes before it, for ASCII and Latin-1 needles.
  const struct {
    const char* haystack;
    const char* needle;
    std::size_t at;
  } finds[] = {
      {"perché ok", "OK", 8}, {"PERCHÉ Ok", "ok", 8},         {"città", "TTÀ", 2},
      {"okok", "KO", 1},      {"o", "ok", std::string::npos}, {"città", "citta", std::string::npos},
      {"abc", "", 0},
  };
  for (const auto& f : finds)
    EXPECT_EQ(t::FindNoCase(f.haystack, f.needle), f.at) << f.haystack << " / " << f.needle;
}

TEST(Text, Latin1RoundTripAndUnmappable) {
  EXPECT_EQ(t::Latin1ToUtf8("\xE0\xC8"), "àÈ");
  // € has no Latin-1 byte and becomes '?'. Cp1252Byte maps it to 0x80 and gives -1 for a character
  // with no CP1252 byte.
  EXPECT_EQ(t::Utf8ToLatin1("àÈ€"), "\xE0\xC8?");
  EXPECT_EQ(t::Cp1252Byte(U'€'), 0x80);
  EXPECT_EQ(t::Cp1252Byte(U'à'), 0xE0);
  EXPECT_EQ(t::Cp1252Byte(U'Ā'), -1);
}

TEST(Text, SplitKeepsTrailingEmptyPiece) {
  // The trailing separator leaves a third, empty piece.
  auto parts = t::Split("a\r\nb\r\n", "\r\n");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2], "");
}

TEST(Text, EscapeXmlTouchesOnlyTheThreeSpecials) {
  // Quotes and apostrophes are left as they are.
  EXPECT_EQ(t::EscapeXml("P&w<1>\"'è"), "P&amp;w&lt;1&gt;\"'è");
}
