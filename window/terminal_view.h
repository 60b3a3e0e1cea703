// The VT220 view on the window: the session's own screen, drawn from libvterm's damage. Changes only
// ask for a frame; at the frame the changed cells are painted onto the view's image and the image is
// shown, so the host dialogue never waits for drawing.
#pragma once

#include <gtkmm/drawingarea.h>

#include "platform/screen_source.h"
#include "window/screen_painter.h"

namespace fendrix::window {

class TerminalView : public Gtk::DrawingArea {
 public:
  explicit TerminalView(platform::ScreenSource& screen);
  ~TerminalView() override;

  // The view's image as last drawn (null before the first frame).
  cairo_surface_t* Immagine() const { return image_; }

 private:
  void Disegna(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

  platform::ScreenSource& screen_;
  ScreenPainter painter_;
  cairo_surface_t* image_ = nullptr;
};

}  // namespace fendrix::window
