/*
 * values_ holds one Latin-1 string per field of the open ScreenDef, as wide as the field, and
 * every change to it is drawn through the shared Canvas. A field may span several parts, each with
 * its own row, column and width. The cursor is kept as field index, part index and offset within
 * that part. Type, Advance, Tab and Backspace move this cursor, and PlaceCursor puts the terminal
 * cursor there. The function field is separate text of up to four characters on row 1. Until Open
 * has run, every method returns without effect.
 */
#include "sim/mctc/form.h"

namespace fendrix::mctc {

namespace {
// Cuts or pads to exactly `width`: "AB" at width 4 becomes "AB  ".
std::string Fit(const std::string& s, int width) {
  std::string out = s.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}
}  // namespace

void Form::Open(const ScreenDef& def, const std::string& functionText) {
  def_ = &def;
  values_.assign(def.fields.size(), std::string());
  // Every value starts as blanks, which DrawField shows as underscores on input fields.
  for (size_t i = 0; i < def.fields.size(); ++i) values_[i].assign(def.fields[i].Width(), ' ');
  canvas_.ClearScreen();
  for (int r = 1; r <= kRows; ++r) {
    const std::string& row = def.rows[r - 1];
    size_t end = row.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    canvas_.WriteAt(r, 1, row.substr(0, end + 1));
  }
  for (size_t i = 0; i < def.fields.size(); ++i) DrawField(static_cast<int>(i));
  function_.clear();
  // The function text is drawn after the screen's rows, so it covers columns 1 to 4 of row 1
  // whatever the definition put there.
  if (def.hasFunctionField) {
    std::string shown =
        functionText.empty() ? std::string(kFunctionWidth, '_') : Fit(functionText, kFunctionWidth);
    canvas_.WriteAt(1, 1, shown);
  }
  int first = def.FirstInputField();
  if (first >= 0) {
    FocusField(first);
  } else {
    FocusFunctionField();
  }
}

void Form::ClearInputs() {
  if (!def_) return;
  for (size_t i = 0; i < def_->fields.size(); ++i) {
    // Display fields keep their values; only input fields are emptied and redrawn.
    if (def_->fields[i].display) continue;
    values_[i].assign(def_->fields[i].Width(), ' ');
    DrawField(static_cast<int>(i));
  }
  int first = def_->FirstInputField();
  if (first >= 0) FocusField(first);
}

std::string Form::Value(const std::string& name) const {
  if (!def_) return "";
  for (size_t i = 0; i < def_->fields.size(); ++i)
    if (def_->fields[i].name == name) return values_[i];
  return "";
}

void Form::SetValue(const std::string& name, const std::string& latin1) {
  if (!def_) return;
  for (size_t i = 0; i < def_->fields.size(); ++i) {
    if (def_->fields[i].name != name) continue;
    values_[i] = Fit(latin1, def_->fields[i].Width());
    DrawField(static_cast<int>(i));
    PlaceCursor();
    return;
  }
}

void Form::DrawField(int index) {
  const FieldDef& f = def_->fields[index];
  size_t pos = 0;
  for (const auto& p : f.parts) {
    // Each part shows its own slice of the value. With parts 2 and 4 wide, part 0 shows characters
    // 0-1 and part 1 shows characters 2-5.
    std::string shown = values_[index].substr(pos, p.width);
    pos += p.width;
    if (!f.display) {
      // Empty cells of an input field show as '_'; typed blanks stay blank only while typed.
      bool blank = shown.find_first_not_of(' ') == std::string::npos;
      if (blank) shown.assign(p.width, '_');
      if (f.secret && !blank)
        for (auto& ch : shown)
          if (ch != ' ') ch = '*';
    }
    canvas_.WriteAt(p.row, p.col, shown);
  }
}

void Form::ToFunctionField() {
  function_.clear();
  if (def_ && def_->hasFunctionField) canvas_.WriteAt(1, 1, std::string(kFunctionWidth, '_'));
  FocusFunctionField();
}

void Form::FocusFunctionField() {
  inFunction_ = true;
  atEnd_ = false;
  PlaceCursor();
}

void Form::FocusField(int index) {
  inFunction_ = false;
  field_ = index;
  part_ = 0;
  offset_ = 0;
  atEnd_ = false;
  PlaceCursor();
}

void Form::PlaceCursor() {
  if (!def_) return;
  if (inFunction_) {
    // The cursor sits after the typed function text and stays on column 4 once four characters are
    // in.
    canvas_.MoveTo(1, static_cast<int>(function_.size()) + 1 > kFunctionWidth
                          ? kFunctionWidth
                          : static_cast<int>(function_.size()) + 1);
    return;
  }
  if (field_ < 0) return;
  const FieldPart& p = def_->fields[field_].parts[part_];
  // An offset equal to the width (the last field full) parks the cursor on the part's last column
  // rather than past it.
  int col = p.col + (offset_ < p.width ? offset_ : p.width - 1);
  canvas_.MoveTo(p.row, col);
}

bool Form::LastFieldReached() const {
  if (!def_ || inFunction_ || field_ < 0) return false;
  if (atEnd_) return true;
  // Without atEnd_, the last field counts as reached once something was typed in it or a later
  // part of it was entered.
  return NextInputField(field_) < 0 && (offset_ > 0 || part_ > 0);
}

int Form::NextInputField(int from) const {
  for (size_t i = static_cast<size_t>(from + 1); i < def_->fields.size(); ++i)
    if (!def_->fields[i].display) return static_cast<int>(i);
  return -1;
}

bool Form::Type(char c) {
  if (!def_) return false;
  if (inFunction_) {
    // A fifth character is refused. The return is true only on the fourth character, the moment
    // the field fills.
    if (!def_->hasFunctionField || function_.size() >= static_cast<size_t>(kFunctionWidth)) return false;
    canvas_.WriteAt(1, static_cast<int>(function_.size()) + 1, std::string(1, c));
    function_ += c;
    return function_.size() == static_cast<size_t>(kFunctionWidth);
  }
  if (field_ < 0 || atEnd_) return false;
  const FieldDef& f = def_->fields[field_];
  const FieldPart& p = f.parts[part_];
  int pos = offset_;
  // The position in the value is the offset plus the widths of earlier parts. For example, with
  // parts 3 and 5 wide, part 1 at offset 2 gives 5.
  for (int i = 0; i < part_; ++i) pos += f.parts[i].width;
  values_[field_][pos] = c;
  char shown = (f.secret && c != ' ') ? '*' : c;
  canvas_.WriteAt(p.row, p.col + offset_, std::string(1, shown));
  ++offset_;
  // Filling a part moves on at once, with no TAB needed.
  if (offset_ >= p.width) Advance();
  return false;
}

void Form::Advance() {
  const FieldDef& f = def_->fields[field_];
  if (part_ + 1 < static_cast<int>(f.parts.size())) {
    ++part_;
    offset_ = 0;
    PlaceCursor();
    return;
  }
  int next = NextInputField(field_);
  // With no input field after this one, atEnd_ makes Type ignore characters until Backspace clears
  // it.
  if (next < 0) {
    atEnd_ = true;
    offset_ = f.parts[part_].width;
    PlaceCursor();
    return;
  }
  FocusField(next);
}

void Form::Tab() {
  if (!def_) return;
  if (inFunction_) {
    int first = def_->FirstInputField();
    if (first >= 0) FocusField(first);
    return;
  }
  if (field_ < 0) return;
  Advance();
}

void Form::Backspace() {
  if (!def_) return;
  if (inFunction_) {
    if (function_.empty()) return;
    function_.pop_back();
    canvas_.WriteAt(1, static_cast<int>(function_.size()) + 1, "_");
    PlaceCursor();
    return;
  }
  // Backspace stays within the current part: at offset 0 it does nothing, even in a later part of
  // a multi-part field.
  if (field_ < 0 || offset_ == 0) return;
  atEnd_ = false;
  --offset_;
  const FieldDef& f = def_->fields[field_];
  int pos = offset_;
  for (int i = 0; i < part_; ++i) pos += f.parts[i].width;
  values_[field_][pos] = ' ';
  const FieldPart& p = f.parts[part_];
  canvas_.WriteAt(p.row, p.col + offset_, "_");
  PlaceCursor();
}

void Form::Message(int row, const std::string& latin1) {
  canvas_.ClearRow(row);
  // The message is cut to 80 columns and drawn bold, then the cursor goes back to its field.
  if (!latin1.empty()) canvas_.WriteAt(row, 1, latin1.substr(0, kCols), true);
  PlaceCursor();
}

}  // namespace fendrix::mctc
