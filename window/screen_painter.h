// Draws the VT220 view's cells with cairo and pango: no toolkit and no display needed, so the drawing
// is the same on a window, on an offscreen image and in a test.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/screen_source.h"

namespace fendrix::window {

// 0x00BBGGRR colour of the settings as cairo's red, green and blue.
struct Rgb {
  double r, g, b;
};
Rgb ColoreImpostazioni(std::uint32_t bbggrr);

class ScreenPainter {
 public:
  // `font` is a pango description, e.g. "Courier New 10": fontconfig gives the closest installed face.
  // `scale` device pixels make one logical pixel (2 on a high-density screen): everything is measured
  // and drawn in device pixels, so the text stays sharp.
  explicit ScreenPainter(const std::string& font, int scale = 1);
  ~ScreenPainter();
  ScreenPainter(const ScreenPainter&) = delete;
  ScreenPainter& operator=(const ScreenPainter&) = delete;

  // One cell in whole pixels (the font's advance and line height, rounded).
  double CellWidth() const { return cellWidth_; }
  double CellHeight() const { return cellHeight_; }
  // The whole view of `screen` in whole pixels.
  int Width(const platform::ScreenSource& screen) const;
  int Height(const platform::ScreenSource& screen) const;

  // Paints the cells named by `damage` (background, character, underline, cursor) at the context's
  // origin; cells not named are left as they were. Meant for an image surface (the view's own).
  void Paint(cairo_t* cr, const platform::ScreenSource& screen, const platform::ScreenDamage& damage) const;

  // Every cell of `screen` as changed.
  static platform::ScreenDamage Tutto(const platform::ScreenSource& screen);

 private:
  void PaintRun(cairo_t* cr, const platform::ScreenSource& screen, int row, int first, int end) const;
  // The character's shape as an alpha mask of one cell, drawn with pango once and kept.
  cairo_surface_t* Glyph(std::uint32_t ch, bool bold) const;

  PangoFontDescription* font_ = nullptr;
  PangoFontDescription* bold_ = nullptr;
  mutable std::unordered_map<std::uint64_t, cairo_surface_t*> glyphs_;
  double cellWidth_ = 8;
  double cellHeight_ = 16;
  double ascent_ = 12;
};

}  // namespace fendrix::window
