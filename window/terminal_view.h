// The VT220 view on the window: the session's own screen, drawn from libvterm's damage. Changes only
// ask for a frame of the window's frame clock; at the frame the changed cells are painted onto the
// view's image and the image is shown, so the host dialogue never waits for drawing. While the host
// floods the screen, frames are at least kFrameGap apart: an eye sees no difference, the session
// keeps its time.
#pragma once

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/screen_source.h"
#include "window/screen_painter.h"

namespace fendrix::window {

class TerminalView : public Gtk::DrawingArea {
 public:
  static constexpr std::chrono::milliseconds kFrameGap{40};

  explicit TerminalView(platform::ScreenSource& screen);
  ~TerminalView() override;

  // The view's image as last drawn (null before the first frame).
  cairo_surface_t* Immagine() const { return image_; }

 private:
  void Disegna(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
  void Cambiato();
  // Narrows libvterm's damage to the cells that look different from what the image shows (a host
  // that clears and writes the same form again changes nothing on the window).
  platform::ScreenDamage Diverse(const platform::ScreenDamage& damage);

  platform::ScreenSource& screen_;
  void ImpostaScala();

  std::unique_ptr<ScreenPainter> painter_;
  int scale_ = 1;  // device pixels per logical pixel of the painter and the image
  cairo_surface_t* image_ = nullptr;
  struct Mostrata {
    platform::ScreenCell cell;
    bool cursor = false;
  };
  std::vector<Mostrata> shown_;   // what the image shows, row by row
  std::int64_t lastFrameUs_ = 0;  // monotonic time of the last drawing
  sigc::connection later_;        // a frame asked for after the gap
};

}  // namespace fendrix::window
