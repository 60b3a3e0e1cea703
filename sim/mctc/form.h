// The form engine: one screen on the terminal, its field values and the cursor. Typed characters fill
// the current field part and move on when it is full; TAB skips to the next part or field; the
// function field (row 1, columns 1 to 4) takes function codes and screen codes.
#pragma once

#include <string>
#include <vector>

#include "sim/mctc/canvas.h"
#include "sim/mctc/screen_def.h"

namespace fendrix::mctc {

inline constexpr int kFunctionWidth = 4;

class Form {
 public:
  explicit Form(Canvas& canvas) : canvas_(canvas) {}

  // Draws the screen afresh with empty fields; the cursor goes to the first input field, or to the
  // function field when there is none. The function field shows `functionText`.
  void Open(const ScreenDef& def, const std::string& functionText = "");
  // Empties every input field on screen and puts the cursor on the first one.
  void ClearInputs();
  const ScreenDef* Screen() const { return def_; }

  // Field values, Latin-1, padded with blanks to the field's width ("" for an unknown field).
  std::string Value(const std::string& name) const;
  // Sets and draws a field (display fields too); the text is padded or cut to the width.
  void SetValue(const std::string& name, const std::string& latin1);

  // Cursor to the function field, which is emptied.
  void ToFunctionField();
  bool InFunctionField() const { return inFunction_; }
  const std::string& FunctionText() const { return function_; }
  // Types one printable character at the cursor and echoes it. Returns true when the function field
  // has just become full (the caller decides what the code means).
  bool Type(char c);
  void Tab();
  void Backspace();
  // Cursor to field `index` (first part) and on screen.
  void FocusField(int index);
  void FocusFunctionField();
  void PlaceCursor();
  // The typist has typed into (or tabbed past) the form's last input field.
  bool LastFieldReached() const;

  // Message lines: row 23 and row 24, bold; an empty text clears the row.
  void Message(int row, const std::string& latin1);

 private:
  void DrawField(int index);
  void Advance();  // after filling a part
  int NextInputField(int from) const;

  Canvas& canvas_;
  const ScreenDef* def_ = nullptr;
  std::vector<std::string> values_;
  bool inFunction_ = true;
  std::string function_;
  int field_ = -1;
  int part_ = 0;
  int offset_ = 0;
  bool atEnd_ = false;  // the last field is full: further characters are ignored
};

}  // namespace fendrix::mctc
