#include "window/terminal_view.h"

#include "platform/screen_source.h"

namespace fendrix::window {

TerminalView::TerminalView(platform::ScreenSource& screen)
    : screen_(screen), painter_(screen.Look().fontName + " " + std::to_string(screen.Look().fontSize)) {
  set_content_width(painter_.Width(screen_));
  set_content_height(painter_.Height(screen_));
  set_draw_func(sigc::mem_fun(*this, &TerminalView::Disegna));
  // Called at the first change after a frame: one frame is asked for, whatever the host sends.
  screen_.TrackDamage([this] { queue_draw(); });
}

TerminalView::~TerminalView() {
  screen_.StopTrackingDamage();
  if (image_ != nullptr) cairo_surface_destroy(image_);
}

void TerminalView::Disegna(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  const int w = painter_.Width(screen_);
  const int h = painter_.Height(screen_);
  platform::ScreenDamage damage = screen_.TakeDamage();
  if (image_ == nullptr || cairo_image_surface_get_width(image_) != w ||
      cairo_image_surface_get_height(image_) != h) {
    if (image_ != nullptr) cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    damage = ScreenPainter::Tutto(screen_);
  }
  if (damage.Any()) {
    cairo_t* icr = cairo_create(image_);
    painter_.Paint(icr, screen_, damage);
    cairo_destroy(icr);
    cairo_surface_flush(image_);
  }
  // Around the cells (a window larger than the view) the background colour.
  const Rgb back = ColoreImpostazioni(screen_.Look().backColor);
  cairo_t* c = cr->cobj();
  cairo_set_source_rgb(c, back.r, back.g, back.b);
  cairo_rectangle(c, 0, 0, width, height);
  cairo_fill(c);
  cairo_set_source_surface(c, image_, 0, 0);
  cairo_paint(c);
}

}  // namespace fendrix::window
