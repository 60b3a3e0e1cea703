// What the host has drawn on the terminal: a 24x80 image of Latin-1 cells and the cursor, kept in step
// with the VT220 bytes it produces (cursor position, erase, SGR). The journal shows this image.
#pragma once

#include <string>
#include <string_view>

#include "sim/mctc/screen_def.h"

namespace fendrix::mctc {

class Canvas {
 public:
  Canvas();

  // Each call appends VT220 bytes to Pending() and updates the image.
  void ClearScreen();
  void MoveTo(int row, int col);
  // Writes Latin-1 text at the cursor (no wrapping past column 80), the cursor follows.
  void Write(std::string_view text, bool bold = false);
  void WriteAt(int row, int col, std::string_view text, bool bold = false);
  void ClearRow(int row);
  // Draws the whole image again (after output that may have disturbed the terminal).
  void Repaint();
  // Raw bytes the image does not follow (printer-controller data, garbage).
  void Raw(std::string_view bytes);

  // The terminal's cursor is unknown (after raw bytes): the next MoveTo is always sent.
  void ForgetCursor() { row_ = col_ = 0; }

  std::string TakePending();
  bool HasPending() const { return !pending_.empty(); }

  // Row r (1-based), 80 Latin-1 characters.
  const std::string& Row(int r) const { return cells_[r - 1]; }
  // The image as UTF-8, each row followed by LF.
  std::string Text() const;
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }

 private:
  std::string cells_[kRows];
  int row_ = 1;
  int col_ = 1;
  std::string pending_;
};

}  // namespace fendrix::mctc
