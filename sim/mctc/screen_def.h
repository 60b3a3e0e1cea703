// A host screen as data: the picture a person sees (24 rows of 80 columns, Latin-1) and the fields
// typed into it or filled in by the host. Loaded from sim/mctc/screens/*.screen.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fendrix::mctc {

inline constexpr int kRows = 24;
inline constexpr int kCols = 80;

// One contiguous run of cells; a date has three (day, month, year) separated on screen by '/'.
struct FieldPart {
  int row = 0;  // 1-based
  int col = 0;  // 1-based
  int width = 0;
};

struct FieldDef {
  std::string name;
  std::vector<FieldPart> parts;
  bool secret = false;   // echoes '*' (passwords)
  bool display = false;  // written by the host only; not a typing stop
  int Width() const;
};

struct ScreenDef {
  std::string name;  // file name without extension ("agtp")
  std::string code;  // four-character screen code typed at the function field ("*GTP"), may be empty
  // A follow-up screen the host shows after another one: typing this code at its function field keeps
  // it (with empty fields) instead of going back to the transaction's first screen.
  std::string continues;
  std::vector<std::string> rows;  // kRows rows of exactly kCols Latin-1 characters
  std::vector<FieldDef> fields;   // in typing order
  bool hasFunctionField = true;   // row 1, columns 1 to 4
  // Worked in character mode: the host takes the form on by itself once the typist has reached its
  // last field, unless its "Seguito" field asks for a printout ("ST"), which waits for INVIO.
  bool typeAhead = false;

  const FieldDef* Field(const std::string& fieldName) const;
  // Index of the first field a person types into, or -1 when there is none.
  int FirstInputField() const;
};

// Parses one screen file (UTF-8 text). Throws std::runtime_error with the file and line on a mistake.
ScreenDef ParseScreen(const std::string& text, const std::string& name);
ScreenDef LoadScreenFile(const std::string& path);

// Every *.screen file of a folder, by name.
class ScreenLibrary {
 public:
  void LoadFolder(const std::string& folder);
  void Add(ScreenDef def);
  const ScreenDef* ByName(const std::string& name) const;
  const ScreenDef* ByCode(const std::string& code) const;

 private:
  std::map<std::string, ScreenDef> screens_;
};

}  // namespace fendrix::mctc
