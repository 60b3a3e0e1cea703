/*
 * Turns the text of a screen file into a ScreenDef and keeps a set of them looked up by name or by
 * code. ParseScreen reads line by line in three modes: head lines set the code and flags, a
 * "screen" line opens a picture block whose lines are taken verbatim until "end", and a "fields"
 * line opens a block of field declarations until "end". Picture rows become Latin-1 and are padded
 * to kCols columns, and the picture is padded to kRows rows. Each field is checked to lie on the
 * screen and to have a unique name. ScreenLibrary::LoadFolder runs LoadScreenFile on each *.screen
 * file and stores the results through Add.
 */
#include "sim/mctc/screen_def.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

// Sums only the cells typed into, not the separator columns between parts: parts 2/2/4 give 8.
int FieldDef::Width() const {
  int w = 0;
  for (const auto& p : parts) w += p.width;
  return w;
}

// Linear search returning the first match; the parser rejects repeated names, so a parsed screen
// has at most one.
const FieldDef* ScreenDef::Field(const std::string& fieldName) const {
  for (const auto& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

// Scans in declaration order, which is the typing order, skipping host-only display fields.
int ScreenDef::FirstInputField() const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (!fields[i].display) return static_cast<int>(i);
  return -1;
}

namespace {

[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
  throw std::runtime_error("screen " + name + ", line " + std::to_string(line) + ": " + what);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// std::stoi stops at the first non-digit, so comparing the consumed length rejects text such as
// "12a"; overflow also throws and becomes a Fail.
int ToInt(const std::string& s, const std::string& name, int line) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    Fail(name, line, "not a number: " + s);
  }
}

// "2/2/4": parts laid out left to right, one separator column between them.
std::vector<FieldPart> Parts(int row, int col, int width, const std::string& spec, const std::string& name,
                             int line) {
  // Example: row 5, column 10, width 8, spec "2/2/4" gives parts at columns 10, 13 and 16,
  // spanning columns 10 to 19 because each separator takes a column, while the summed widths must
  // still equal 8.
  std::vector<FieldPart> parts;
  int c = col;
  int total = 0;
  for (const auto& w : Split(spec, "/")) {
    int pw = ToInt(w, name, line);
    parts.push_back({row, c, pw});
    c += pw + 1;
    total += pw;
  }
  if (total != width) Fail(name, line, "parts do not add up to the width");
  return parts;
}

}  // namespace

ScreenDef ParseScreen(const std::string& text, const std::string& name) {
  ScreenDef def;
  def.name = name;
  enum class Section { kHead, kPicture, kFields } section = Section::kHead;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool sawPicture = false;
  // Picture lines are handled before trimming, so blank lines and lines starting with '#' inside a
  // picture are rows too; only a line that is exactly "end" closes the block.
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops the carriage return of CRLF files so "end" and the row width compare correctly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (section == Section::kPicture) {
      if (line == "end") {
        section = Section::kHead;
        continue;
      }
      // Width is checked after conversion, so a two-byte UTF-8 letter counts as one column.
      std::string row = Utf8ToLatin1(line);
      if (row.size() > static_cast<size_t>(kCols)) Fail(name, lineNo, "row wider than 80 columns");
      // Checked before the push, so the 24th row passes and the 25th fails.
      if (def.rows.size() >= static_cast<size_t>(kRows)) Fail(name, lineNo, "more than 24 rows");
      row.resize(kCols, ' ');
      def.rows.push_back(row);
      continue;
    }
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    auto words = Words(trimmed);
    if (section == Section::kFields) {
      // Safe to index: lines that trim to empty were skipped above.
      if (words[0] == "end") {
        section = Section::kHead;
        continue;
      }
      if (words.size() < 4) Fail(name, lineNo, "field needs row, column, width and name");
      FieldDef f;
      int row = ToInt(words[0], name, lineNo);
      int col = ToInt(words[1], name, lineNo);
      int width = ToInt(words[2], name, lineNo);
      f.name = words[3];
      // One part covering the declared width unless a later parts= option replaces it.
      f.parts = {{row, col, width}};
      for (size_t i = 4; i < words.size(); ++i) {
        if (words[i] == "secret") {
          f.secret = true;
        } else if (words[i] == "display") {
          f.display = true;
        } else if (words[i].rfind("parts=", 0) == 0) {
          f.parts = Parts(row, col, width, words[i].substr(6), name, lineNo);
        } else {
          Fail(name, lineNo, "unknown field option " + words[i]);
        }
      }
      // The last cell col + width - 1 may be column 80 at most: column 77 with width 4 fits.
      for (const auto& p : f.parts)
        if (p.row < 1 || p.row > kRows || p.col < 1 || p.width < 1 || p.col + p.width - 1 > kCols)
          Fail(name, lineNo, "field " + f.name + " lies outside the screen");
      if (def.Field(f.name)) Fail(name, lineNo, "field " + f.name + " declared twice");
      def.fields.push_back(std::move(f));
      continue;
    }
    // A second "screen" block appends its rows to the same picture, still limited to kRows in
    // total.
    if (words[0] == "screen") {
      section = Section::kPicture;
      sawPicture = true;
    } else if (words[0] == "fields") {
      section = Section::kFields;
    } else if (words[0] == "code" && words.size() == 2) {
      def.code = words[1];
      if (Length(def.code) != 4) Fail(name, lineNo, "a screen code has four characters");
    } else if (words[0] == "continues" && words.size() == 2) {
      def.continues = words[1];
      if (Length(def.continues) != 4) Fail(name, lineNo, "a screen code has four characters");
    } else if (words[0] == "typeahead" && words.size() == 2) {
      // Any value other than "yes" turns the flag off.
      def.typeAhead = words[1] == "yes";
    } else if (words[0] == "function-field" && words.size() == 2) {
      def.hasFunctionField = words[1] == "yes";
    } else {
      Fail(name, lineNo, "unknown line: " + trimmed);
    }
  }
  if (!sawPicture) Fail(name, lineNo, "no screen picture");
  while (def.rows.size() < static_cast<size_t>(kRows)) def.rows.emplace_back(kCols, ' ');
  return def;
}

// Read in binary mode, leaving carriage returns for the parser to strip. The screen name is the
// path after its last '/' and before ".screen": "screens/agtp.screen" gives "agtp".
ScreenDef LoadScreenFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read screen file " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string base = path.substr(path.find_last_of('/') + 1);
  base = base.substr(0, base.rfind(".screen"));
  return ParseScreen(buf.str(), base);
}

// File names are collected and the directory closed before parsing, so a file that fails to parse
// throws after earlier files in readdir order are already added. A name must be longer than
// ".screen" itself.
void ScreenLibrary::LoadFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) throw std::runtime_error("cannot open screen folder " + folder);
  std::vector<std::string> files;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 7 && n.substr(n.size() - 7) == ".screen") files.push_back(folder + "/" + n);
  }
  closedir(dir);
  for (const auto& f : files) Add(LoadScreenFile(f));
}

// A later screen with the same name replaces the earlier one.
void ScreenLibrary::Add(ScreenDef def) { screens_[def.name] = std::move(def); }

const ScreenDef* ScreenLibrary::ByName(const std::string& name) const {
  auto it = screens_.find(name);
  return it == screens_.end() ? nullptr : &it->second;
}

// Walks screens in name order; screens without a code never match, and if two share a code the
// first by name is returned.
const ScreenDef* ScreenLibrary::ByCode(const std::string& code) const {
  for (const auto& [n, def] : screens_)
    if (!def.code.empty() && def.code == code) return &def;
  return nullptr;
}

}  // namespace fendrix::mctc
