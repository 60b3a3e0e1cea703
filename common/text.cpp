/*
 * UTF-8 helpers that count in code points. ToCodePoints and CharOffsets share SequenceLength to
 * step through the bytes, each taking an invalid byte as one Latin-1 character, and FromCodePoints
 * encodes code points back through AppendUtf8. Upper and Lower decode, map the ASCII and Latin-1
 * letter ranges, and re-encode; the case-insensitive search, comparison and replacement build on
 * Upper. The remaining helpers are byte-level transforms (trim, split, XML escape) plus the
 * Latin-1 and code page 1252 conversions.
 */
#include "common/text.h"

#include <algorithm>

namespace fendrix::text {
namespace {

// This is the standard UTF-8 encoding: U+00C8 (È) gives 0xC0|3 = 0xC3, then 0x80|0x08 = 0x88.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid sequence.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xC3 has 110 on top, so it starts a 2-byte sequence;
  // a continuation byte or 0xF8 and above gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text counts as invalid, so callers step over just one
  // byte.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

char32_t FoldUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // 0xE0–0xFE map down by 32 to 0xC0–0xDE (à 0xE0 becomes À 0xC0). 0xF7 is excluded, and 0xFF (ÿ)
  // stays as it is, because its uppercase is not in this range.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

char32_t FoldLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Byte offsets of each character start, plus the end.
std::vector<std::size_t> CharOffsets(std::string_view s) {
  std::vector<std::size_t> offsets;
  offsets.reserve(s.size() + 1);
  std::size_t i = 0;
  while (i < s.size()) {
    offsets.push_back(i);
    std::size_t n = SequenceLength(s, i);
    // An invalid byte advances by one, as in ToCodePoints, so Length and Mid count each stray byte
    // as one character.
    i += n == 0 ? 1 : n;
  }
  offsets.push_back(s.size());
  return offsets;
}

}  // namespace

std::u32string ToCodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = SequenceLength(s, i);
    auto b = static_cast<unsigned char>(s[i]);
    if (n == 0) {
      // A stray byte such as a lone 0xE8 becomes U+00E8, which FromCodePoints writes back as two
      // bytes.
      out += static_cast<char32_t>(b);
      ++i;
      continue;
    }
    // Only the payload bits of the lead byte are kept; each continuation byte then adds 6 bits.
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

std::string FromCodePoints(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) AppendUtf8(out, c);
  return out;
}

std::string Trim(std::string_view s) {
  // Only spaces are trimmed: "\t a " gives "\t a".
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// The end offset is subtracted: "È" (2 bytes) has offsets {0,2}, giving length 1.
std::size_t Length(std::string_view s) { return CharOffsets(s).size() - 1; }

std::string Mid(std::string_view s, std::size_t start, std::size_t count) {
  auto offsets = CharOffsets(s);
  std::size_t chars = offsets.size() - 1;
  if (start >= chars) return {};
  // A count past the end is clamped: Mid("abc", 1, 10) gives "bc".
  std::size_t end = count == std::string::npos || count > chars - start ? chars : start + count;
  return std::string(s.substr(offsets[start], offsets[end] - offsets[start]));
}

std::string Left(std::string_view s, std::size_t count) { return Mid(s, 0, count); }

std::string Right(std::string_view s, std::size_t count) {
  std::size_t n = Length(s);
  // Right("abc", 2) has n = 3 and returns Mid(s, 1), which is "bc".
  return count >= n ? std::string(s) : Mid(s, n - count);
}

std::string Upper(std::string_view s) {
  auto cps = ToCodePoints(s);
  for (auto& c : cps) c = FoldUpper(c);
  return FromCodePoints(cps);
}

std::string Lower(std::string_view s) {
  auto cps = ToCodePoints(s);
  for (auto& c : cps) c = FoldLower(c);
  return FromCodePoints(cps);
}

std::size_t FindNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  // An ASCII needle can only match ASCII bytes, and folding keeps every other character's bytes
  // apart from them: compared byte by byte, without folding copies of both.
  if (std::all_of(needle.begin(), needle.end(), [](char c) { return (c & 0x80) == 0; })) {
    // Only ASCII lowercase is folded here, because an ASCII needle cannot match the bytes of any
    // other character.
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    const char first = fold(needle.front());
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
      if (fold(haystack[at]) != first) continue;
      std::size_t k = 1;
      while (k < needle.size() && fold(haystack[at + k]) == fold(needle[k])) ++k;
      if (k == needle.size()) return at;
    }
    return std::string::npos;
  }
  // Folding keeps every character's UTF-8 length (Latin-1 letters stay two bytes), so offsets match.
  std::string h = Upper(haystack);
  std::string n = Upper(needle);
  return h.find(n);
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  return FindNoCase(haystack, needle) != std::string::npos;
}

// Both sides are folded to upper case, so "bücher" equals "BÜCHER".
bool EqualsNoCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with, bool noCase) {
  if (what.empty()) return std::string(s);
  std::string out;
  // Matches are found in the folded copy but copied from the original s. For valid UTF-8 the
  // offsets line up, because folding keeps each character's byte length.
  std::string hay = noCase ? Upper(s) : std::string(s);
  std::string pat = noCase ? Upper(what) : std::string(what);
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = hay.find(pat, pos);
    if (hit == std::string::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(with);
    // The search resumes after the match, so replaced text is never scanned again: replacing "aa"
    // in "aaa" gives one replacement and a trailing "a".
    pos = hit + pat.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string EscapeXml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator returns the whole text as a single piece.
  if (separator.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(separator, pos);
    if (hit == std::string_view::npos) break;
    parts.emplace_back(s.substr(pos, hit - pos));
    pos = hit + separator.size();
  }
  // The rest after the last separator is always added: Split("a,b,", ",") gives "a", "b" and "".
  parts.emplace_back(s.substr(pos));
  return parts;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() + latin1.size() / 8);
  for (char ch : latin1) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Code points above 0xFF have no Latin-1 byte and are written as '?'.
  for (char32_t c : ToCodePoints(utf8)) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

int Cp1252Byte(char32_t c) {
  // ASCII and 0xA0–0xFF keep their value. Other code points are looked up in the table by linear
  // search, and a code point in 0x80–0x9F itself, or any code point not in the table, gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  static constexpr std::pair<char32_t, int> kHigh[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (auto [cp, byte] : kHigh) {
    if (cp == c) return byte;
  }
  return -1;
}

}  // namespace fendrix::text
