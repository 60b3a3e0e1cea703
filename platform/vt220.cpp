// The VT220 screen model over libvterm. libvterm runs in UTF-8 mode (its 8-bit mode drops the high
// bit of the host's accented letters); the host's 8-bit stream is converted byte by byte on the way
// in, so chunked input needs no state of ours: libvterm keeps the parser state between writes.
#include "platform/vt220.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

// Whatever a cell holds that is no printable character shows as one blank.
std::uint32_t Printable(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return ' ';
  return cp;
}

}  // namespace

struct Vt220::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  Vt220Guard guard;  // keeps hostile sequences away from libvterm, converts the host's bytes
  // The screen text and its upper-case copy, built once per change of the screen.
  mutable std::string text;
  mutable bool dirty = true;  // the screen may have changed since `text` was built
  mutable std::string upper;
  mutable bool upperStale = true;

  // Drawing: the cells changed since the last TakeDamage, collected from libvterm only while a
  // window draws the view, so the headless session pays nothing for them.
  bool tracking = false;
  bool cursorShown = true;
  bool told = false;           // `changed` was called since the last TakeDamage
  VTermPos drawnCursor{0, 0};  // where the cursor was at the last TakeDamage
  std::function<void()> changed;
  std::vector<ScreenDamage::Span> damage;

  void Changed() {
    if (told) return;
    told = true;
    if (changed) changed();
  }
  void Damage(int row, int first, int end) {
    if (row < 0 || row >= static_cast<int>(damage.size()) || first >= end) return;
    ScreenDamage::Span& s = damage[static_cast<std::size_t>(row)];
    if (s.first >= s.end) {
      s = {first, end};
    } else {
      s.first = std::min(s.first, first);
      s.end = std::max(s.end, end);
    }
    Changed();
  }
  void DamageAll() {
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    damage.assign(static_cast<std::size_t>(rows), ScreenDamage::Span{0, cols});
    Changed();
  }
  static int OnDamage(VTermRect r, void* user) {
    auto* self = static_cast<Impl*>(user);
    for (int row = r.start_row; row < r.end_row; ++row) self->Damage(row, r.start_col, r.end_col);
    return 1;
  }
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      self->cursorShown = val->boolean != 0;
      VTermPos pos;
      vterm_state_get_cursorpos(self->state, &pos);
      self->Damage(pos.row, pos.col, pos.col + 1);
    }
    return 1;
  }
  static int OnResize(int, int, void* user) {
    static_cast<Impl*>(user)->DamageAll();
    return 1;
  }
  static constexpr VTermScreenCallbacks kHeadless{nullptr, nullptr, nullptr, &Impl::OnTermProp,
                                                  nullptr, nullptr, nullptr, nullptr};
  static constexpr VTermScreenCallbacks kDrawn{&Impl::OnDamage, nullptr,         nullptr, &Impl::OnTermProp,
                                               nullptr,         &Impl::OnResize, nullptr, nullptr};

  // Replies the terminal would send (device attributes, cursor reports): the session has no use
  // for them, so they are dropped rather than piling up in libvterm's buffer.
  static void OnOutput(const char*, std::size_t, void*) {}

  Impl() {
    vt = vterm_new(kDefaultRows, kDefaultCols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Impl::OnOutput, this);
    screen = vterm_obtain_screen(vt);
    state = vterm_obtain_state(vt);
    vterm_screen_set_callbacks(screen, &kHeadless, this);
    vterm_screen_reset(screen, 1);
  }
  ~Impl() { vterm_free(vt); }

  // Any input may change the screen; the session reads the text after every write anyway, so a
  // plain flag costs less than libvterm's damage tracking. Called by the guard with what passes.
  static void Input(void* self, const char* bytes, std::size_t size) {
    static_cast<Impl*>(self)->Input(std::string_view(bytes, size));
  }
  void Input(std::string_view bytes) {
    if (bytes.empty()) return;
    dirty = true;
    vterm_input_write(vt, bytes.data(), bytes.size());
    // Once a drawing is asked for, what follows is collected at the drawing; until then any change
    // (a pending row of libvterm's, a cursor that moved) asks for one.
    if (tracking && !told) {
      vterm_screen_flush_damage(screen);
      VTermPos pos;
      vterm_state_get_cursorpos(state, &pos);
      if (pos.row != drawnCursor.row || pos.col != drawnCursor.col) Changed();
    }
  }

  const std::string& Text() const {
    if (!dirty) return text;
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    text.clear();
    text.reserve(static_cast<std::size_t>(rows) * (cols + 2));
    VTermScreenCell cell;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        std::uint32_t cp = 0;
        if (vterm_screen_get_cell(screen, VTermPos{r, c}, &cell)) cp = cell.chars[0];
        // Empty cells, the right half of a wide character and anything that is no printable
        // character count as one blank, so every row keeps its full width.
        AppendUtf8(text, Printable(cp));
      }
      text += "\r\n";
    }
    dirty = false;
    upperStale = true;
    return text;
  }
};

Vt220::Vt220() : impl_(std::make_unique<Impl>()) {}
Vt220::~Vt220() = default;

void Vt220::Reset() {
  impl_->guard.Reset();
  vterm_screen_reset(impl_->screen, 1);
  impl_->dirty = true;
  if (impl_->tracking) impl_->DamageAll();
}

void Vt220::SetSize(int rows, int cols) {
  if (rows < 1 || cols < 1 || rows > kMaxSide || cols > kMaxSide) return;
  vterm_set_size(impl_->vt, rows, cols);
  impl_->dirty = true;
  if (impl_->tracking) impl_->DamageAll();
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

ScreenCell Vt220::Cell(int row, int col) const {
  ScreenCell out;
  VTermScreenCell cell;
  if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return out;
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, col}, &cell)) return out;
  out.ch = Printable(cell.chars[0]);
  out.bold = cell.attrs.bold != 0;
  out.underline = cell.attrs.underline != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

int Vt220::CursorRow0() const { return CursorRow() - 1; }
int Vt220::CursorCol0() const { return CursorCol() - 1; }

bool Vt220::CursorShown() const { return impl_->cursorShown; }

void Vt220::TrackDamage(std::function<void()> changed) {
  impl_->changed = std::move(changed);
  if (!impl_->tracking) {
    impl_->tracking = true;
    vterm_screen_set_damage_merge(impl_->screen, VTERM_DAMAGE_ROW);
    vterm_screen_set_callbacks(impl_->screen, &Impl::kDrawn, impl_.get());
  }
  impl_->told = false;
  impl_->DamageAll();
}

void Vt220::StopTrackingDamage() {
  if (!impl_->tracking) return;
  vterm_screen_flush_damage(impl_->screen);
  vterm_screen_set_callbacks(impl_->screen, &Impl::kHeadless, impl_.get());
  vterm_screen_set_damage_merge(impl_->screen, VTERM_DAMAGE_CELL);
  impl_->tracking = false;
  impl_->changed = nullptr;
  impl_->damage.clear();
}

ScreenDamage Vt220::TakeDamage() {
  ScreenDamage out;
  if (!impl_->tracking) return out;
  vterm_screen_flush_damage(impl_->screen);
  int rows = Rows();
  // The cell the cursor left and the one it stands on are drawn again (no new notice: this is the
  // drawing).
  impl_->told = true;
  VTermPos pos;
  vterm_state_get_cursorpos(impl_->state, &pos);
  if (pos.row != impl_->drawnCursor.row || pos.col != impl_->drawnCursor.col) {
    impl_->Damage(impl_->drawnCursor.row, impl_->drawnCursor.col, impl_->drawnCursor.col + 1);
    impl_->Damage(pos.row, pos.col, pos.col + 1);
    impl_->drawnCursor = pos;
  }
  out.rows = std::move(impl_->damage);
  out.rows.resize(static_cast<std::size_t>(rows));
  impl_->damage.assign(static_cast<std::size_t>(rows), ScreenDamage::Span{});
  impl_->told = false;
  return out;
}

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
  impl_->Input("\x1b[2J\x1b[H");
  impl_->dirty = true;
}

}  // namespace fendrix::platform
