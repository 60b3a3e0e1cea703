/*
 * Draws terminal cells onto a cairo context. The constructor builds a regular and a bold font
 * description, scales both by the density, and measures one cell by laying out 80 'M' characters
 * on a scratch image. Paint clips each damaged row span to the screen and passes it to PaintRun.
 * PaintRun works out each cell's ink and paper colours, fills runs of equal background, then
 * paints the ink through cached glyph masks and draws underlines. A glyph is rendered into a
 * cell-sized alpha mask the first time it is asked for and kept in glyphs_ until the cache reaches
 * 4096 entries, when the whole cache is emptied.
 */
#include "window/screen_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/screen_source.h"

namespace fendrix::window {
namespace {

// Encodes a code point as 1 to 4 UTF-8 bytes. For example, U+00E9 is below 0x800, so it gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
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

}  // namespace

// Settings colours keep red in the low byte, so 0x0000FF gives r=1, g=0, b=0, and 0xFF0000 gives
// pure blue.
Rgb ColoreImpostazioni(std::uint32_t c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

ScreenPainter::ScreenPainter(const std::string& font, int scale)
    : font_(pango_font_description_from_string(font.c_str())) {
  // Pango sizes are integers in pango units, and multiplying them keeps the unit: absolute sizes
  // stay in pixels and point sizes stay in points. With a scale of 2, "Courier New 10" becomes 20
  // points.
  if (scale > 1) {
    const int size = pango_font_description_get_size(font_);
    if (pango_font_description_get_size_is_absolute(font_)) {
      pango_font_description_set_absolute_size(font_, static_cast<double>(size) * scale);
    } else {
      pango_font_description_set_size(font_, size * scale);
    }
  }
  // The bold copy is taken after scaling, so both faces share the same size.
  bold_ = pango_font_description_copy(font_);
  pango_font_description_set_weight(bold_, PANGO_WEIGHT_BOLD);
  // The cell is the advance of the face's characters (averaged over a row, rounded to whole pixels:
  // each character is drawn in its own cell), measured on an image, as the view is drawn on one.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font_);
  const std::string row(80, 'M');
  pango_layout_set_text(layout, row.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  // The cell width is the logical width of the 80 characters divided by 80, rounded, with a
  // minimum of 1. For example, a width of 641 pixels gives 8.0125, which rounds to 8. The height
  // is rounded up. ascent_ is the baseline's distance from the top of the cell, and underlines are
  // placed from it.
  cellWidth_ = std::max(1.0, std::round(static_cast<double>(logical.width) / PANGO_SCALE / 80.0));
  cellHeight_ = std::max(1.0, std::ceil(static_cast<double>(logical.height) / PANGO_SCALE));
  ascent_ = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

ScreenPainter::~ScreenPainter() {
  // The painter owns every cached glyph surface and destroys them here together with both font
  // descriptions.
  for (auto& [key, glyph] : glyphs_) cairo_surface_destroy(glyph);
  pango_font_description_free(bold_);
  pango_font_description_free(font_);
}

// The column count times the cell width, rounded up to whole pixels.
int ScreenPainter::Width(const platform::ScreenSource& s) const {
  return static_cast<int>(std::ceil(cellWidth_ * s.Cols()));
}

int ScreenPainter::Height(const platform::ScreenSource& s) const {
  return static_cast<int>(std::ceil(cellHeight_ * s.Rows()));
}

platform::ScreenDamage ScreenPainter::Tutto(const platform::ScreenSource& s) {
  platform::ScreenDamage d;
  // Each row gets the span [0, Cols).
  d.rows.assign(static_cast<std::size_t>(s.Rows()), platform::ScreenDamage::Span{0, s.Cols()});
  return d;
}

void ScreenPainter::Paint(cairo_t* cr, const platform::ScreenSource& screen,
                          const platform::ScreenDamage& damage) const {
  // Rows beyond either the screen or the damage list are skipped. Spans are clipped to [0, Cols),
  // so a span with first >= end paints nothing.
  const int rows = std::min<int>(screen.Rows(), static_cast<int>(damage.rows.size()));
  for (int r = 0; r < rows; ++r) {
    const platform::ScreenDamage::Span& s = damage.rows[static_cast<std::size_t>(r)];
    const int first = std::max(0, s.first);
    const int end = std::min(screen.Cols(), s.end);
    if (first < end) PaintRun(cr, screen, r, first, end);
  }
}

cairo_surface_t* ScreenPainter::Glyph(std::uint32_t ch, bool bold) const {
  // The key is the code point shifted left one bit, with the weight in the lowest bit. For
  // example, 'A' (0x41) in bold gives 0x83. Widening to 64 bits keeps every 32-bit code point
  // distinct.
  const std::uint64_t key = (static_cast<std::uint64_t>(ch) << 1) | (bold ? 1 : 0);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  if (glyphs_.size() >= 4096) {  // a host that shows every character there is
    for (auto& [k, glyph] : glyphs_) cairo_surface_destroy(glyph);
    glyphs_.clear();
  }
  // The mask has the cell's whole-pixel size. The text is drawn in opaque black at the origin, so
  // only its alpha matters; the colour comes from the source at the moment the mask is used.
  const int w = static_cast<int>(cellWidth_), h = static_cast<int>(cellHeight_);
  cairo_surface_t* glyph = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(glyph);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, bold ? bold_ : font_);
  std::string text;
  AppendUtf8(text, ch);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Flushed so that cairo reads the finished pixels when the surface is used as a mask.
  cairo_surface_flush(glyph);
  glyphs_.emplace(key, glyph);
  return glyph;
}

void ScreenPainter::PaintRun(cairo_t* cr, const platform::ScreenSource& screen, int row, int first,
                             int end) const {
  const platform::VtAppearance& look = screen.Look();
  const bool cursorHere = screen.CursorShown() && screen.CursorRow0() == row;
  const int cursorCol = screen.CursorCol0();
  const double y = row * cellHeight_;
  struct Tinta {
    std::uint32_t ink, paper;
  };
  // Colours of each cell: bold text in the bold colour, reverse video and the cursor swap them.
  std::vector<platform::ScreenCell> cells(static_cast<std::size_t>(end - first));
  std::vector<Tinta> tinte(cells.size());
  for (int col = first; col < end; ++col) {
    const std::size_t i = static_cast<std::size_t>(col - first);
    cells[i] = screen.Cell(row, col);
    Tinta t{cells[i].bold ? look.boldColor : look.foreColor, look.backColor};
    // The colours are swapped when exactly one of reverse and cursor holds, so the cursor over
    // reverse text shows normal colours.
    if (cells[i].reverse != (cursorHere && col == cursorCol)) std::swap(t.ink, t.paper);
    tinte[i] = t;
  }
  // Backgrounds first, one rectangle per run of the same colour; then the characters and underlines,
  // the source colour set only when it changes (each cairo call costs more than a cell's pixels).
  for (std::size_t i = 0; i < cells.size();) {
    // j extends over cells with the same paper. For example, papers A A B give a two-cell
    // rectangle and then a one-cell rectangle.
    std::size_t j = i + 1;
    while (j < cells.size() && tinte[j].paper == tinte[i].paper) ++j;
    const Rgb paper = ColoreImpostazioni(tinte[i].paper);
    cairo_set_source_rgb(cr, paper.r, paper.g, paper.b);
    cairo_rectangle(cr, (first + static_cast<int>(i)) * cellWidth_, y,
                    static_cast<double>(j - i) * cellWidth_, cellHeight_);
    cairo_fill(cr);
    i = j;
  }
  std::uint32_t source = 0xFFFFFFFF;  // none yet
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const platform::ScreenCell& cell = cells[i];
    // A blank cell without underline needs nothing beyond the background already filled.
    if (cell.ch == ' ' && !cell.underline) continue;
    if (tinte[i].ink != source) {
      source = tinte[i].ink;
      const Rgb ink = ColoreImpostazioni(source);
      cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
    }
    const double x = (first + static_cast<int>(i)) * cellWidth_;
    // The current ink is painted through the glyph's alpha, with the glyph's corner at the cell's
    // corner.
    if (cell.ch != ' ') cairo_mask_surface(cr, Glyph(cell.ch, cell.bold), x, y);
    if (cell.underline) {
      // The underline is a one-pixel line one pixel below the rounded baseline, kept inside the
      // cell. With height 16 and ascent 12.4 it sits at y+13; with ascent 15.6, min(15, 17) keeps
      // it at y+15.
      cairo_rectangle(cr, x, y + std::min(cellHeight_ - 1, std::round(ascent_) + 1), cellWidth_, 1);
      cairo_fill(cr);
    }
  }
}

}  // namespace fendrix::window
