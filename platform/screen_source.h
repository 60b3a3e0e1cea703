// What a drawing layer reads from the VT220 view: the cells of the screen with their attributes, the
// cursor, the appearance, and which cells changed since it last drew. Virtual, so a window drawn by
// a separately loaded module reads the very screen the session reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fendrix::platform {

// How the view looks: colours 0x00BBGGRR, the national character set, the font.
struct VtAppearance {
  std::uint32_t foreColor = 0xFFFFFF;  // 0x00BBGGRR
  std::uint32_t backColor = 0x800000;
  std::uint32_t boldColor = 0x00FFFF;
  int nationalCharSet = 0;
  std::string fontName = "courier new";
  int fontSize = 10;
};

struct ScreenCell {
  std::uint32_t ch = ' ';  // code point; blank for empty cells and anything unprintable
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

// Changed cells: for each row, the columns [first, end) to draw again (first >= end: none).
struct ScreenDamage {
  struct Span {
    int first = 0;
    int end = 0;
  };
  std::vector<Span> rows;
  bool Any() const {
    for (const Span& s : rows)
      if (s.first < s.end) return true;
    return false;
  }
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  virtual int Rows() const = 0;
  virtual int Cols() const = 0;
  // 0-based row and column; out of range gives a blank cell.
  virtual ScreenCell Cell(int row, int col) const = 0;
  // 0-based cursor position and whether the host shows it.
  virtual int CursorRow0() const = 0;
  virtual int CursorCol0() const = 0;
  virtual bool CursorShown() const = 0;
  virtual const VtAppearance& Look() const = 0;
  virtual const std::string& ScreenText() const = 0;

  // Starts collecting changed cells; the whole screen counts as changed. `changed` is called at the
  // first change after each TakeDamage (at most once per drawing), never from inside a drawing.
  virtual void TrackDamage(std::function<void()> changed) = 0;
  virtual void StopTrackingDamage() = 0;
  // The cells changed since the last call, and forgets them.
  virtual ScreenDamage TakeDamage() = 0;
};

}  // namespace fendrix::platform
