#include "window/screen_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/screen_source.h"

namespace fendrix::window {
namespace {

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

// How a cell looks: the attributes that change its colours or its face.
struct Aspetto {
  bool bold, underline, inverse;
  bool operator==(const Aspetto&) const = default;
};

}  // namespace

Rgb ColoreImpostazioni(std::uint32_t c) {
  return {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

ScreenPainter::ScreenPainter(const std::string& font)
    : font_(pango_font_description_from_string(font.c_str())), bold_(pango_font_description_copy(font_)) {
  pango_font_description_set_weight(bold_, PANGO_WEIGHT_BOLD);
  // The cell is the advance of the face's characters, measured over a whole row so that a run of
  // characters drawn at once lands on the same columns as single cells; measured on an image, as
  // the view is drawn on one.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font_);
  const std::string row(80, 'M');
  pango_layout_set_text(layout, row.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  cellWidth_ = static_cast<double>(logical.width) / PANGO_SCALE / 80.0;
  cellHeight_ = std::ceil(static_cast<double>(logical.height) / PANGO_SCALE);
  ascent_ = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

ScreenPainter::~ScreenPainter() {
  pango_font_description_free(bold_);
  pango_font_description_free(font_);
}

int ScreenPainter::Width(const platform::ScreenSource& s) const {
  return static_cast<int>(std::ceil(cellWidth_ * s.Cols()));
}

int ScreenPainter::Height(const platform::ScreenSource& s) const {
  return static_cast<int>(std::ceil(cellHeight_ * s.Rows()));
}

platform::ScreenDamage ScreenPainter::Tutto(const platform::ScreenSource& s) {
  platform::ScreenDamage d;
  d.rows.assign(static_cast<std::size_t>(s.Rows()), platform::ScreenDamage::Span{0, s.Cols()});
  return d;
}

void ScreenPainter::Paint(cairo_t* cr, const platform::ScreenSource& screen,
                          const platform::ScreenDamage& damage) const {
  const int rows = std::min<int>(screen.Rows(), static_cast<int>(damage.rows.size()));
  for (int r = 0; r < rows; ++r) {
    const platform::ScreenDamage::Span& s = damage.rows[static_cast<std::size_t>(r)];
    const int first = std::max(0, s.first);
    const int end = std::min(screen.Cols(), s.end);
    if (first < end) PaintRun(cr, screen, r, first, end);
  }
}

void ScreenPainter::PaintRun(cairo_t* cr, const platform::ScreenSource& screen, int row, int first,
                             int end) const {
  const platform::VtAppearance& look = screen.Look();
  const bool cursorHere = screen.CursorShown() && screen.CursorRow0() == row;
  const int cursorCol = screen.CursorCol0();
  const double y = row * cellHeight_;
  // Column edges in whole pixels, so neighbouring cells meet without seams.
  auto edge = [this](int col) { return std::round(col * cellWidth_); };

  PangoLayout* layout = pango_cairo_create_layout(cr);
  int col = first;
  while (col < end) {
    // A run of cells that look alike, drawn as one piece of text.
    platform::ScreenCell cell = screen.Cell(row, col);
    const Aspetto a{cell.bold, cell.underline, cell.reverse != (cursorHere && col == cursorCol)};
    std::string text;
    int stop = col;
    for (; stop < end; ++stop) {
      platform::ScreenCell c = stop == col ? cell : screen.Cell(row, stop);
      if (!(Aspetto{c.bold, c.underline, c.reverse != (cursorHere && stop == cursorCol)} == a)) break;
      AppendUtf8(text, c.ch);
    }
    Rgb ink = ColoreImpostazioni(a.bold ? look.boldColor : look.foreColor);
    Rgb paper = ColoreImpostazioni(look.backColor);
    if (a.inverse) std::swap(ink, paper);
    const double x0 = edge(col);
    const double x1 = edge(stop);
    cairo_set_source_rgb(cr, paper.r, paper.g, paper.b);
    cairo_rectangle(cr, x0, y, x1 - x0, cellHeight_);
    cairo_fill(cr);
    if (text.find_first_not_of(' ') != std::string::npos) {
      cairo_save(cr);
      cairo_rectangle(cr, x0, y, x1 - x0, cellHeight_);
      cairo_clip(cr);
      cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
      pango_layout_set_font_description(layout, a.bold ? bold_ : font_);
      pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
      cairo_move_to(cr, col * cellWidth_, y);
      pango_cairo_show_layout(cr, layout);
      cairo_restore(cr);
    }
    if (a.underline) {
      cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
      cairo_rectangle(cr, x0, y + std::min(cellHeight_ - 1, std::round(ascent_) + 1), x1 - x0, 1);
      cairo_fill(cr);
    }
    col = stop;
  }
  g_object_unref(layout);
}

}  // namespace fendrix::window
