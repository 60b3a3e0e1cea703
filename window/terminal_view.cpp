/*
 * A drawing area that keeps a device-pixel image of the screen and repaints only the cells that
 * changed. Damage tracking calls Cambiato, which queues a draw at once, or arms a single timeout
 * when the last frame is within kFrameGap. Disegna takes the source's damage, narrows it with
 * Diverse against shown_, paints those cells onto image_ through the painter, and scales the image
 * onto the widget. ImpostaScala rebuilds the painter and the content size when the scale factor
 * changes, and drops the image so the next frame repaints everything.
 */
#include "window/terminal_view.h"

#include <algorithm>

#include "platform/screen_source.h"

namespace fendrix::window {

// ImpostaScala runs before the draw function is set, so painter_ exists whenever Disegna runs.
TerminalView::TerminalView(platform::ScreenSource& screen) : screen_(screen) {
  ImpostaScala();
  property_scale_factor().signal_changed().connect(sigc::mem_fun(*this, &TerminalView::ImpostaScala));
  set_draw_func(sigc::mem_fun(*this, &TerminalView::Disegna));
  // Called at the first change after a frame: one frame is asked for, whatever the host sends.
  screen_.TrackDamage([this] { Cambiato(); });
}

// The pending timeout is disconnected and tracking is stopped before the image goes, so neither
// can call into the view afterwards.
TerminalView::~TerminalView() {
  later_.disconnect();
  screen_.StopTrackingDamage();
  if (image_ != nullptr) cairo_surface_destroy(image_);
}

// The painter for the screen's density; a new density draws everything again.
void TerminalView::ImpostaScala() {
  // The scale is at least 1. The content size is the painter's device pixels divided by the scale,
  // rounded up; for example, 641 pixels at scale 2 give 321.
  scale_ = std::max(1, get_scale_factor());
  painter_ = std::make_unique<ScreenPainter>(
      screen_.Look().fontName + " " + std::to_string(screen_.Look().fontSize), scale_);
  set_content_width((painter_->Width(screen_) + scale_ - 1) / scale_);
  set_content_height((painter_->Height(screen_) + scale_ - 1) / scale_);
  if (image_ != nullptr) {
    cairo_surface_destroy(image_);
    image_ = nullptr;
  }
  queue_draw();
}

void TerminalView::Cambiato() {
  // The wait is the last frame plus the gap minus now. With a last frame at 1,000,000 µs, a gap of
  // 40,000 and now at 1,025,000, the wait is 15,000 µs, giving a 16 ms timeout. While a timeout is
  // armed, later changes just join it.
  const std::int64_t gapUs = std::chrono::microseconds(kFrameGap).count();
  const std::int64_t waitUs = lastFrameUs_ + gapUs - g_get_monotonic_time();
  if (waitUs <= 0) {
    queue_draw();
  } else if (!later_.connected()) {
    later_ = Glib::signal_timeout().connect(
        [this] {
          queue_draw();
          return false;
        },
        static_cast<unsigned>(waitUs / 1000 + 1));
  }
}

platform::ScreenDamage TerminalView::Diverse(const platform::ScreenDamage& damage) {
  const int rows = screen_.Rows(), cols = screen_.Cols();
  // A size mismatch happens on the first frame or after Disegna cleared shown_. It resets the
  // record and counts every damaged cell as changed.
  const bool fresh = shown_.size() != static_cast<std::size_t>(rows * cols);
  if (fresh) shown_.assign(static_cast<std::size_t>(rows * cols), Mostrata{});
  const bool cursorShown = screen_.CursorShown();
  const int cursorRow = screen_.CursorRow0(), cursorCol = screen_.CursorCol0();
  platform::ScreenDamage out;
  out.rows.resize(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows && r < static_cast<int>(damage.rows.size()); ++r) {
    const platform::ScreenDamage::Span& s = damage.rows[static_cast<std::size_t>(r)];
    platform::ScreenDamage::Span& o = out.rows[static_cast<std::size_t>(r)];
    for (int c = std::max(0, s.first); c < std::min(cols, s.end); ++c) {
      const Mostrata now{screen_.Cell(r, c), cursorShown && r == cursorRow && c == cursorCol};
      Mostrata& was = shown_[static_cast<std::size_t>(r * cols + c)];
      // The comparison covers the character, its attributes and whether the cursor is on it. These
      // are the per-cell inputs PaintRun reads besides the screen-wide Look.
      if (!fresh && was.cursor == now.cursor && was.cell.ch == now.cell.ch &&
          was.cell.bold == now.cell.bold && was.cell.underline == now.cell.underline &&
          was.cell.reverse == now.cell.reverse)
        continue;
      was = now;
      // A row's span grows from its first to its last differing cell, so unchanged cells between
      // them are repainted too. An empty span (first >= end) is restarted at this cell.
      if (o.first >= o.end) o = {c, c + 1};
      o.end = c + 1;
    }
  }
  return out;
}

void TerminalView::Disegna(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  lastFrameUs_ = g_get_monotonic_time();
  const int w = painter_->Width(screen_);
  const int h = painter_->Height(screen_);
  // The damage is taken on every frame, even when the image is about to be rebuilt, so the
  // source's record is always consumed.
  platform::ScreenDamage damage = screen_.TakeDamage();
  // A missing or resized image is replaced. Because the new surface starts empty, shown_ is
  // cleared and every cell is marked as damaged.
  if (image_ == nullptr || cairo_image_surface_get_width(image_) != w ||
      cairo_image_surface_get_height(image_) != h) {
    if (image_ != nullptr) cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    shown_.clear();
    damage = ScreenPainter::Tutto(screen_);
  }
  damage = Diverse(damage);
  if (damage.Any()) {
    cairo_t* icr = cairo_create(image_);
    painter_->Paint(icr, screen_, damage);
    cairo_destroy(icr);
    cairo_surface_flush(image_);
  }
  // Around the cells (a window larger than the view) the background colour.
  const Rgb back = ColoreImpostazioni(screen_.Look().backColor);
  cairo_t* c = cr->cobj();
  cairo_set_source_rgb(c, back.r, back.g, back.b);
  // The background fill uses the widget's own size in logical pixels.
  cairo_rectangle(c, 0, 0, width, height);
  cairo_fill(c);
  // The image is in device pixels: one image pixel to one pixel of the screen.
  cairo_save(c);
  // Scaling down by scale_ maps the image's device pixels one to one onto the screen. At scale 2,
  // a 1282-pixel-wide image covers 641 logical pixels.
  cairo_scale(c, 1.0 / scale_, 1.0 / scale_);
  cairo_set_source_surface(c, image_, 0, 0);
  cairo_paint(c);
  cairo_restore(c);
}

}  // namespace fendrix::window
