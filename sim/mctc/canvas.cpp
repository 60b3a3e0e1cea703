/*
 * Keeps a kRows by kCols image of Latin-1 rows in step with the VT220 bytes that reach the
 * terminal. Each drawing call both edits cells_ and appends the matching escape sequence to
 * pending_, and TakePending hands over the collected bytes and empties the buffer. The tracked
 * cursor lets MoveTo skip positioning that is already in effect, so it must match the real
 * terminal cursor.
 */
#include "sim/mctc/canvas.h"

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

Canvas::Canvas() {
  for (auto& r : cells_) r.assign(kCols, ' ');
}

void Canvas::ClearScreen() {
  for (auto& r : cells_) r.assign(kCols, ' ');
  pending_ += "\x1b[0m\x1b[H\x1b[2J";
  row_ = col_ = 1;
}

void Canvas::MoveTo(int row, int col) {
  // No bytes are sent when the tracked cursor is already there, which is why ForgetCursor sets it
  // to 0,0.
  if (row == row_ && col == col_) return;
  row_ = row;
  col_ = col;
  pending_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void Canvas::Write(std::string_view text, bool bold) {
  // Text is clipped at column 80. For example, at col_ 75 there is room for 6 characters, so a
  // 10-character text keeps 6 and col_ becomes 81.
  if (text.empty() || col_ > kCols) return;
  size_t room = static_cast<size_t>(kCols - col_ + 1);
  if (text.size() > room) text = text.substr(0, room);
  if (bold) pending_ += "\x1b[1m";
  pending_.append(text);
  if (bold) pending_ += "\x1b[0m";
  cells_[row_ - 1].replace(col_ - 1, text.size(), text);
  col_ += static_cast<int>(text.size());
  // After the last column a VT220 waits to wrap: the next move must be explicit.
  if (col_ > kCols) col_ = kCols + 1;
}

void Canvas::WriteAt(int row, int col, std::string_view text, bool bold) {
  MoveTo(row, col);
  Write(text, bold);
}

void Canvas::ClearRow(int row) {
  MoveTo(row, 1);
  pending_ += "\x1b[2K";
  cells_[row - 1].assign(kCols, ' ');
}

void Canvas::Repaint() {
  int row = row_, col = col_;
  pending_ += "\x1b[0m\x1b[H\x1b[2J";
  row_ = col_ = 1;
  for (int r = 1; r <= kRows; ++r) {
    size_t end = cells_[r - 1].find_last_not_of(' ');
    if (end == std::string::npos) continue;
    // Only up to the last non-blank cell of each row is resent, and blank rows are skipped after
    // the full clear.
    pending_ += "\x1b[" + std::to_string(r) + ";1H" + cells_[r - 1].substr(0, end + 1);
  }
  ForgetCursor();
  // The saved column is clamped to 1..kCols, so a cursor parked at kCols+1 comes back on column
  // 80.
  MoveTo(row < 1 ? 1 : row, col < 1 ? 1 : (col > kCols ? kCols : col));
}

void Canvas::Raw(std::string_view bytes) { pending_.append(bytes); }

std::string Canvas::TakePending() {
  std::string out;
  out.swap(pending_);
  return out;
}

std::string Canvas::Text() const {
  std::string out;
  for (const auto& r : cells_) out += Latin1ToUtf8(r) + "\n";
  return out;
}

}  // namespace fendrix::mctc
