/*
 * Reads one value from a regedit export file. DecodeFile turns the raw bytes into UTF-8 text,
 * Parse builds a map from normalised key names to lower-cased value names and their entries, and
 * ValueOf turns the chosen entry into a string or a number. Each RegReadValue call reads and
 * parses the file afresh and keeps no state between calls. Parse also reports whether the header
 * was the version 5 one, which ValueOf needs in order to decode hex(1) strings as UTF-16LE rather
 * than 8-bit text. Key and value deletions are applied in file order as the lines are read.
 */
#include "common/ModRegReadWrite.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "common/ini_file.h"
#include "common/text.h"

namespace fendrix {
namespace {

// These are the numbers regedit writes inside hex(N), so hex(1) and hex(4) land in the string and
// dword cases of ValueOf.
constexpr int kRegSz = 1;
constexpr int kRegBinary = 3;
constexpr int kRegDword = 4;

// type decides which field holds the value; fromHex marks a value given as hex bytes, even when
// its type is a string or a dword.
struct RegEntry {
  int type = 0;
  std::string text;                 // quoted string values
  std::vector<unsigned char> data;  // hex(...) values
  std::uint32_t number = 0;         // dword: values
  bool fromHex = false;
};

// Values of every key, by normalised "hive\path" and lower-cased value name.
using Store = std::map<std::string, std::map<std::string, RegEntry>>;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to eight hex digits as a number; nullopt when empty, too long or not hex.
std::optional<std::uint32_t> ParseHex32(std::string_view digits) {
  // Eight digits at most keeps v within 32 bits: "FFFFFFFF" gives 4294967295, while a ninth digit
  // could overflow, so it is refused.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

std::string_view TrimWs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void AppendUtf8(std::string& out, char32_t c) { out += text::FromCodePoints(std::u32string_view(&c, 1)); }

// UTF-16LE bytes to UTF-8, up to the first NUL unit; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const unsigned char* p, std::size_t n, bool stopAtNul) {
  std::string out;
  // The i + 1 < n bound drops an odd trailing byte.
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    char32_t u = p[i] | (p[i + 1] << 8);
    if (u == 0 && stopAtNul) break;
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
      char32_t lo = p[i + 2] | (p[i + 3] << 8);
      if (lo >= 0xDC00 && lo < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Any other surrogate, such as a lone low one or a high one not followed by a low one, becomes
    // U+FFFD.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// The file as UTF-8 text: version 5 exports are UTF-16LE with a byte order mark, REGEDIT4 ones are
// 8-bit (taken as UTF-8 where valid, Latin-1 otherwise).
std::string DecodeFile(const std::string& raw) {
  // The bytes after FF FE are decoded whole, because stopAtNul is false, so a NUL unit inside the
  // file does not end the text.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE)
    return Utf16LeToUtf8(reinterpret_cast<const unsigned char*>(raw.data()) + 2, raw.size() - 2, false);
  std::string_view body(raw);
  // A UTF-8 byte order mark is dropped so it cannot spoil the header match in Parse.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  return text::FromCodePoints(text::ToCodePoints(body));
}

// "hive\a\\b\" -> "hive\a\b", lower-cased: the form keys are stored and looked up by.
std::string NormaliseKey(std::string_view hive, std::string_view path) {
  std::string out = text::Lower(TrimWs(hive));
  // Empty parts are skipped, so doubled or trailing backslashes collapse: "HKEY_LOCAL_MACHINE"
  // with "\Software\\X\" gives "hkey_local_machine\software\x".
  for (const std::string& part : text::Split(path, "\\")) {
    std::string_view p = TrimWs(part);
    if (p.empty()) continue;
    out += '\\';
    out += text::Lower(p);
  }
  return out;
}

// A quoted string at the start of s with regedit's escapes (\\ and \"); s is advanced past it.
std::optional<std::string> TakeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
    out += c;
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::vector<unsigned char>> ParseHexBytes(std::string_view s) {
  std::vector<unsigned char> bytes;
  s = TrimWs(s);
  // An empty hex list is a valid value of zero bytes.
  if (s.empty()) return bytes;
  for (const std::string& part : text::Split(s, ",")) {
    std::string_view h = TrimWs(part);
    // Each part may hold at most two hex digits, so every byte fits; "1FF" rejects the whole
    // value.
    auto v = h.size() <= 2 ? ParseHex32(h) : std::nullopt;
    if (!v) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(*v));
  }
  return bytes;
}

// The data after '=': a quoted string, dword:, hex: or hex(N):. nullopt when malformed.
std::optional<RegEntry> ParseData(std::string_view s) {
  s = TrimWs(s);
  RegEntry e;
  if (!s.empty() && s.front() == '"') {
    auto str = TakeQuoted(s);
    // Anything other than whitespace after the closing quote rejects the value.
    if (!str || !TrimWs(s).empty()) return std::nullopt;
    e.type = kRegSz;
    e.text = std::move(*str);
    return e;
  }
  const std::string lower = text::Lower(s);
  // The prefix is matched on the lower-cased copy, but the digits are taken from s; both have the
  // same length, so offset 6 agrees.
  if (lower.rfind("dword:", 0) == 0) {
    auto v = ParseHex32(TrimWs(s.substr(6)));
    if (!v) return std::nullopt;
    e.type = kRegDword;
    e.number = *v;
    return e;
  }
  std::size_t colon = lower.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string_view tag = std::string_view(lower).substr(0, colon);
  if (tag == "hex") {
    e.type = kRegBinary;
  } else if (tag.size() > 5 && tag.substr(0, 4) == "hex(" && tag.back() == ')') {
    // The size > 5 check leaves at least one digit between the parentheses; "hex(7)" gives type 7,
    // and "hex(4)" gives a dword held as bytes.
    auto t = ParseHex32(tag.substr(4, tag.size() - 5));
    if (!t || *t > 0xFFFF) return std::nullopt;
    e.type = static_cast<int>(*t);
  } else {
    return std::nullopt;
  }
  auto bytes = ParseHexBytes(s.substr(colon + 1));
  if (!bytes) return std::nullopt;
  e.data = std::move(*bytes);
  e.fromHex = true;
  return e;
}

// Parses the export; a file without one of the two headers gives an empty store.
Store Parse(const std::string& text, bool& unicode) {
  Store store;
  // TrimWs strips a trailing '\r' from each line, so CRLF files split on '\n' parse the same way.
  std::vector<std::string> lines = text::Split(text, "\n");
  std::size_t i = 0;
  while (i < lines.size() && TrimWs(lines[i]).empty()) ++i;
  if (i == lines.size()) return store;
  const std::string_view header = TrimWs(lines[i]);
  if (header == "Windows Registry Editor Version 5.00") {
    unicode = true;
  } else if (header == "REGEDIT4") {
    unicode = false;
  } else {
    return store;
  }
  // A null key makes value lines be ignored: before the first key, after a malformed header, and
  // after a deleting header.
  std::map<std::string, RegEntry>* key = nullptr;
  for (++i; i < lines.size(); ++i) {
    std::string line(TrimWs(lines[i]));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      key = nullptr;
      if (line.back() != ']') continue;
      std::string_view path = std::string_view(line).substr(1, line.size() - 2);
      // A header such as "[-HKEY_LOCAL_MACHINE\X]" deletes the key instead of opening it.
      const bool remove = !path.empty() && path.front() == '-';
      if (remove) path.remove_prefix(1);
      std::size_t slash = path.find('\\');
      std::string name =
          NormaliseKey(path.substr(0, slash), slash == std::string_view::npos ? "" : path.substr(slash));
      if (remove) {
        // A deleted key takes its subkeys with it.
        for (auto it = store.begin(); it != store.end();) {
          // Matching name + "\" keeps "...\foo" from removing "...\foobar".
          bool under = it->first == name || it->first.rfind(name + "\\", 0) == 0;
          it = under ? store.erase(it) : std::next(it);
        }
      } else {
        // operator[] creates the key, so a key with no values still exists, and a repeated header
        // adds to the same key.
        key = &store[name];
      }
      continue;
    }
    if (!key) continue;
    // Hex data runs on over lines ending in a backslash.
    while (line.back() == '\\' && i + 1 < lines.size() && line.find("=hex") != std::string::npos) {
      line.pop_back();
      line += TrimWs(lines[++i]);
    }
    std::string_view rest(line);
    std::string name;
    // "@" names the default value with an empty name, which is what an empty valueName becomes
    // when lower-cased in RegReadValue.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (auto quoted = TakeQuoted(rest)) {
      name = text::Lower(*quoted);
    } else {
      continue;
    }
    rest = TrimWs(rest);
    if (rest.empty() || rest.front() != '=') continue;
    rest.remove_prefix(1);
    // "=-" deletes the value from the current key.
    if (TrimWs(rest) == "-") {
      key->erase(name);
      continue;
    }
    // Malformed data is skipped and keeps any earlier value, while a later valid line replaces it.
    if (auto entry = ParseData(rest)) (*key)[name] = std::move(*entry);
  }
  return store;
}

std::string CutAtNul(std::string s) {
  std::size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

RegValue ValueOf(const RegEntry& e, bool unicode) {
  if (e.type == kRegSz) {
    // Quoted strings are cut at a NUL too, so every string type ends at its first NUL.
    if (!e.fromHex) return CutAtNul(e.text);
    // A hex(1) string is UTF-16LE in version 5 files and 8-bit text in REGEDIT4 files.
    if (unicode) return Utf16LeToUtf8(e.data.data(), e.data.size(), true);
    std::string bytes = CutAtNul(std::string(e.data.begin(), e.data.end()));
    return text::FromCodePoints(text::ToCodePoints(bytes));
  }
  if (e.type == kRegDword) {
    if (!e.fromHex) return e.number;
    // A hex(4) dword needs exactly four little-endian bytes, so 01,00,00,00 gives 1; any other
    // length gives the empty string.
    if (e.data.size() != 4) return std::string();
    // data[3] is widened before its 24-bit shift so the top byte never shifts into int's sign bit.
    return static_cast<std::uint32_t>(e.data[0] | (e.data[1] << 8) | (e.data[2] << 16) |
                                      (static_cast<std::uint32_t>(e.data[3]) << 24));
  }
  return std::string();
}

}  // namespace

std::string RegistryFilePath() {
  const char* env = std::getenv("FENDRIX_REGISTRY");
  // An empty variable counts as unset.
  return env && *env ? env : kDefaultRegistryFile;
}

RegValue RegReadValue(const std::string& hive, const std::string& keyPath, const std::string& valueName) {
  auto raw = ini::ReadFileText(RegistryFilePath());
  if (!raw) return std::string();
  bool unicode = false;
  const Store store = Parse(DecodeFile(*raw), unicode);
  // The key is normalised exactly as Parse stored it, so case and stray backslashes do not matter.
  auto key = store.find(NormaliseKey(hive, keyPath));
  if (key == store.end()) return std::string();
  auto value = key->second.find(text::Lower(valueName));
  if (value == key->second.end()) return std::string();
  return ValueOf(value->second, unicode);
}

}  // namespace fendrix
