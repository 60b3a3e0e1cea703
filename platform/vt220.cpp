// The VT220 screen model over libvterm. libvterm runs in UTF-8 mode (its 8-bit mode drops the high
// bit of the host's accented letters); the guard converts the host's 8-bit stream in the same pass
// that keeps hostile sequences out, handing libvterm the unchanged stretches of each chunk as they
// are. libvterm reports which rows changed, so the screen text reads only those again.
#include "platform/vt220.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vt220_guard.h"

namespace fendrix::platform {

namespace {

constexpr int kDefaultRows = 24;
constexpr int kDefaultCols = 80;
constexpr int kMaxSide = 1000;  // a sane bound for SetSize: libvterm allocates rows * cols cells

// Appends one code point as UTF-8 (code points of a screen cell are at most U+10FFFF).
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The text with ASCII and Latin-1 letters folded to upper case (as text::Upper folds them), byte by
// byte: the screen text is well-formed UTF-8 and folding keeps every character's length.
std::string UpperUtf8(const std::string& text) {
  std::string out(text);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 'a' && b <= 'z') {
      out[i] = static_cast<char>(b - 32);
    } else if (b == 0xC3 && i + 1 < n) {
      // U+00E0..U+00FE (but U+00F7, the division sign) fold to U+00C0..U+00DE.
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace

struct Vt220::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  Vt220Guard guard;  // keeps hostile sequences away from libvterm, converts the host's bytes

  // The screen text, built row by row: a row is read again from libvterm only after libvterm
  // reported a change in it, and the whole text and its upper-case copy once per change.
  std::vector<std::string> rows;
  std::vector<char> rowChanged;
  bool anyRowChanged = true;
  mutable std::string text;
  mutable bool textStale = true;
  mutable std::string upper;
  mutable bool upperStale = true;

  // Replies the terminal would send (device attributes, cursor reports): the session has no use
  // for them, so they are dropped rather than piling up in libvterm's buffer.
  static void OnOutput(const char*, std::size_t, void*) {}

  static int OnDamage(VTermRect rect, void* self) {
    static_cast<Impl*>(self)->Changed(rect.start_row, rect.end_row);
    return 1;
  }

  static void Input(void* self, const char* bytes, std::size_t size) {
    vterm_input_write(static_cast<Impl*>(self)->vt, bytes, size);
  }

  Impl() {
    vt = vterm_new(kDefaultRows, kDefaultCols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Impl::OnOutput, this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.damage = &Impl::OnDamage;  // only which rows changed matters here
      return c;
    }();
    vterm_screen_set_callbacks(screen, &callbacks, this);
    // Changes are merged into the rows they span and reported when the text is read: one report per
    // read rather than one per character (a typed echo spans one row, a new screen all of them).
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_reset(screen, 1);
    Resized();
  }
  ~Impl() { vterm_free(vt); }

  void Changed(int firstRow, int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, static_cast<int>(rows.size()));
    for (int r = firstRow; r < endRow; ++r) rowChanged[static_cast<std::size_t>(r)] = 1;
    anyRowChanged = true;
  }

  void Resized() {
    int height = 0, width = 0;
    vterm_get_size(vt, &height, &width);
    rows.assign(static_cast<std::size_t>(height), std::string());
    rowChanged.assign(static_cast<std::size_t>(height), 1);
    anyRowChanged = true;
  }

  void ReadRow(int r, int width) {
    std::string& out = rows[static_cast<std::size_t>(r)];
    out.clear();
    VTermScreenCell cell;
    for (int c = 0; c < width; ++c) {
      std::uint32_t cp = 0;
      if (vterm_screen_get_cell(screen, VTermPos{r, c}, &cell)) cp = cell.chars[0];
      // Empty cells, the right half of a wide character and anything that is no printable
      // character count as one blank, so every row keeps its full width.
      if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = ' ';
      AppendUtf8(out, cp);
    }
  }

  const std::string& Text() {
    vterm_screen_flush_damage(screen);
    if (anyRowChanged) {
      int height = 0, width = 0;
      vterm_get_size(vt, &height, &width);
      for (int r = 0; r < height; ++r) {
        if (rowChanged[static_cast<std::size_t>(r)] == 0) continue;
        ReadRow(r, width);
        rowChanged[static_cast<std::size_t>(r)] = 0;
      }
      anyRowChanged = false;
      textStale = upperStale = true;
    }
    if (textStale) {
      text.clear();
      for (const std::string& row : rows) {
        text += row;
        text += "\r\n";
      }
      textStale = false;
    }
    return text;
  }
};

Vt220::Vt220() : impl_(std::make_unique<Impl>()) {}
Vt220::~Vt220() = default;

void Vt220::Reset() {
  impl_->guard.Reset();
  vterm_screen_reset(impl_->screen, 1);
  impl_->Changed(0, static_cast<int>(impl_->rows.size()));
}

void Vt220::SetSize(int rows, int cols) {
  if (rows < 1 || cols < 1 || rows > kMaxSide || cols > kMaxSide) return;
  vterm_set_size(impl_->vt, rows, cols);
  impl_->Resized();
}

int Vt220::Rows() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return rows;
}

int Vt220::Cols() const {
  int rows = 0, cols = 0;
  vterm_get_size(impl_->vt, &rows, &cols);
  return cols;
}

void Vt220::DropPendingSequence() { impl_->guard.Reset(); }

void Vt220::Write(std::string_view bytes) { impl_->guard.Feed(bytes, &Impl::Input, impl_.get()); }

const std::string& Vt220::ScreenText() const { return impl_->Text(); }

const std::string& Vt220::ScreenTextUpper() const {
  const std::string& text = impl_->Text();
  if (impl_->upperStale) {
    impl_->upper = UpperUtf8(text);
    impl_->upperStale = false;
  }
  return impl_->upper;
}

int Vt220::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.row + 1;
}

int Vt220::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  return pos.col + 1;
}

void Vt220::Clear() {
  // Erase the whole screen and home the cursor; modes, pen and character sets stay as they are.
  vterm_input_write(impl_->vt, "\x1b[2J\x1b[H", 7);
}

}  // namespace fendrix::platform
