/*
 * Parses and edits INI text in memory. Lines splits the content into offset triples, and
 * SectionName and Entry classify each line. Lookup and Set walk those lines, tracking whether they
 * are inside the wanted section and comparing names with text::EqualsNoCase. Set rebuilds the text
 * by splicing at line offsets, so lines it does not touch keep their exact bytes. ReadFileText is
 * the only file access: it reads the whole file through files::ReadRegular under a size cap.
 */
#include "common/ini_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "common/regular_file.h"
#include "common/text.h"

namespace fendrix::ini {
namespace {

// This is 16,777,216 bytes; ReadRegular refuses the file as soon as the bytes read pass this.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;  // a profile file is small; refuse absurd ones

// Leading blanks and tabs are removed, and trailing ones plus a CR, so a CR LF line compares like
// an LF one.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Line {
  std::size_t begin;  // offset of the line in the content
  std::size_t end;    // offset of its end, before the line break
  std::size_t next;   // offset of the next line
};

// For "a\r\nb" this gives {0,1,3} and {3,4,4}. A final "\n" adds no empty last line, and empty
// content gives no lines.
std::vector<Line> Lines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? content.size() : nl;
    std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    if (end > pos && content[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimSpace(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // For "[ Net ]x" this gives "Net"; anything after the first ']' is ignored.
  return TrimSpace(line.substr(1, close - 1));
}

// Key and raw value of a "key=value" line (comments and lines without '=' give nullopt).
std::optional<std::pair<std::string_view, std::string_view>> Entry(std::string_view line) {
  std::string_view t = TrimSpace(line);
  // A '[' line that SectionName rejected (no ']') is not taken as an entry either.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the key is trimmed here. Lookup trims the value itself, while Set replaces the whole
  // line.
  return std::make_pair(TrimSpace(t.substr(0, eq)), t.substr(eq + 1));
}

bool SameName(std::string_view a, std::string_view b) { return text::EqualsNoCase(a, b); }

}  // namespace

std::optional<std::string> Lookup(std::string_view content, std::string_view section, std::string_view key) {
  bool inSection = false;
  bool seenSection = false;
  const std::string_view wantKey = TrimSpace(key);
  for (const Line& l : Lines(content)) {
    std::string_view line = content.substr(l.begin, l.end - l.begin);
    if (auto name = SectionName(line)) {
      // Reaching any header while inside the first matching section ends the search, so a later
      // section with the same name is never read.
      if (seenSection && inSection) return std::nullopt;  // only the first matching section counts
      inSection = SameName(*name, TrimSpace(section));
      seenSection = seenSection || inSection;
      continue;
    }
    if (!inSection) continue;
    auto entry = Entry(line);
    if (!entry || !SameName(entry->first, wantKey)) continue;
    std::string_view value = TrimSpace(entry->second);
    // One pair of matching quotes is dropped, so "\"a b\"" gives "a b". A value with mismatched
    // quotes, or a lone quote of size 1, is kept as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

std::string Set(std::string_view content, std::string_view section, std::string_view key,
                std::string_view value) {
  // CR LF is used if it appears anywhere in the content; otherwise LF.
  const std::string eol = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string_view wantSection = TrimSpace(section);
  const std::string_view wantKey = TrimSpace(key);
  const std::string newLine = std::string(wantKey) + "=" + std::string(value);
  const std::vector<Line> lines = Lines(content);

  bool inSection = false;
  std::optional<std::size_t> insertAt;  // after the last entry of the matching section
  for (const Line& l : lines) {
    std::string_view line = content.substr(l.begin, l.end - l.begin);
    if (auto name = SectionName(line)) {
      // After the first matching section, the next header stops the scan. This keeps edits in the
      // same section Lookup reads.
      if (insertAt) break;
      inSection = SameName(*name, wantSection);
      // Starting just after the header puts a new key directly below the header when the section
      // is empty.
      if (inSection) insertAt = l.next;
      continue;
    }
    if (!inSection) continue;
    auto entry = Entry(line);
    if (entry && SameName(entry->first, wantKey)) {
      // The splice keeps the old line's ending, because content from l.end onward is kept. The key
      // is written as the caller gave it (trimmed), so its case replaces the file's.
      return std::string(content.substr(0, l.begin)) + newLine + std::string(content.substr(l.end));
    }
    // Blank lines do not move the insertion point, so a new key goes after the last non-blank line
    // (comments count) and before blank lines that separate sections.
    if (!TrimSpace(line).empty()) insertAt = l.next;
  }

  std::string out(content);
  if (insertAt) {
    std::string add = newLine + eol;
    // A last line without a line break gets one before the new entry.
    if (*insertAt == content.size() && !content.empty() && content.back() != '\n') add = eol + add;
    out.insert(*insertAt, add);
    return out;
  }
  // A missing section is appended at the end, with a line break first when the last line lacks
  // one.
  if (!out.empty() && out.back() != '\n') out += eol;
  out += '[';
  out.append(wantSection);
  out += ']';
  out += eol;
  out += newLine;
  out += eol;
  return out;
}

std::optional<std::string> ReadFileText(const std::string& path, std::string* why) {
  std::string reason;
  auto data = files::ReadRegular(path, kMaxFileSize, reason);
  // why is written only on failure; a successful read leaves it untouched.
  if (!data && why != nullptr) *why = reason;
  return data;
}

}  // namespace fendrix::ini
