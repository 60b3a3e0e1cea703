// The view's cells drawn on an offscreen image, no display needed: colours from the settings, bold,
// underline, reverse video, the cursor, and only the changed cells drawn again.
#include "window/screen_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vt220.h"

namespace fendrix::window {
namespace {

constexpr std::uint32_t kFore = 0x0000FF;  // settings are 0x00BBGGRR: red
constexpr std::uint32_t kBack = 0x000000;  // black
constexpr std::uint32_t kBold = 0x00FF00;  // green

// An RGB24 pixel (0x00RRGGBB) close to the settings' 0x00BBGGRR colour: the edges of letters are
// blended with the background, so each channel may be a little off.
bool Near(std::uint32_t rgb, std::uint32_t setting) {
  const int pixel[] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
  const int want[] = {int(setting & 0xFF), int((setting >> 8) & 0xFF), int((setting >> 16) & 0xFF)};
  for (int i = 0; i < 3; ++i)
    if (std::abs(pixel[i] - want[i]) > 48) return false;
  return true;
}

class Drawn : public ::testing::Test {
 protected:
  Drawn() : painter_("Courier New 10") {
    vt_.Appearance().foreColor = kFore;
    vt_.Appearance().backColor = kBack;
    vt_.Appearance().boldColor = kBold;
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, painter_.Width(vt_), painter_.Height(vt_));
  }
  ~Drawn() override { cairo_surface_destroy(image_); }

  void Paint(const platform::ScreenDamage& damage) {
    cairo_t* cr = cairo_create(image_);
    painter_.Paint(cr, vt_, damage);
    cairo_destroy(cr);
    cairo_surface_flush(image_);
  }
  void PaintAll() { Paint(ScreenPainter::Tutto(vt_)); }

  // How many pixels of the cell (0-based) have the setting colour; `lowerHalf` looks at the
  // cell's lower half only.
  int Count(int row, int col, std::uint32_t setting, bool lowerHalf = false) const {
    const unsigned char* data = cairo_image_surface_get_data(image_);
    const int stride = cairo_image_surface_get_stride(image_);
    const int x0 = static_cast<int>(col * painter_.CellWidth() + 0.5);
    const int x1 = static_cast<int>((col + 1) * painter_.CellWidth() + 0.5);
    const int y0 =
        static_cast<int>(row * painter_.CellHeight() + (lowerHalf ? painter_.CellHeight() / 2 : 0));
    const int y1 = static_cast<int>((row + 1) * painter_.CellHeight());
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      const auto* line = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = x0; x < x1; ++x) n += Near(line[x] & 0xFFFFFF, setting);
    }
    return n;
  }
  int Area() const {
    return static_cast<int>(painter_.CellWidth() + 0.5) * static_cast<int>(painter_.CellHeight());
  }

  platform::Vt220 vt_;
  ScreenPainter painter_;
  cairo_surface_t* image_;
};

TEST_F(Drawn, CellsTakeTheColoursOfTheSettingsAndTheirAttributes) {
  vt_.Write("\x1b[2;1HN\x1b[1mB\x1b[0;7mR\x1b[0;4m  \x1b[0m\x1b[10;40H");
  PaintAll();
  const struct {
    const char* name;
    int row, col;
    std::uint32_t ink;    // must be there
    std::uint32_t paper;  // the cell's dominant colour
    std::uint32_t absent;
  } cases[] = {
      {"plain letter", 1, 0, kFore, kBack, kBold},
      {"bold letter in the bold colour", 1, 1, kBold, kBack, kFore},
      {"reverse video swaps the colours", 1, 2, kBack, kFore, kBold},
      {"blank cell", 5, 5, kBack, kBack, kFore},
      {"the cursor shows as a reversed cell", 9, 39, kFore, kFore, kBold},
  };
  for (const auto& c : cases) {
    EXPECT_GT(Count(c.row, c.col, c.ink), 0) << c.name;
    EXPECT_GT(Count(c.row, c.col, c.paper) * 2, Area()) << c.name;
    EXPECT_EQ(Count(c.row, c.col, c.absent), 0) << c.name;
  }
  // An underlined blank has its line in the lower half; a blank without it has none.
  EXPECT_GT(Count(1, 4, kFore, true), 3);
  EXPECT_EQ(Count(1, 5, kFore), 0);
}

TEST_F(Drawn, AHiddenCursorLeavesItsCellAsItIs) {
  vt_.Write("\x1b[?25l\x1b[10;40H");
  PaintAll();
  EXPECT_EQ(Count(9, 39, kFore), 0);
}

TEST_F(Drawn, OnlyTheChangedCellsAreDrawnAgain) {
  vt_.Write("\x1b[1;1HAGTP\x1b[24;1HDIGITARE LA FUNZIONE");
  vt_.TrackDamage(nullptr);
  PaintAll();
  (void)vt_.TakeDamage();
  // Paint the whole image a marker colour, then draw only what changes next.
  cairo_t* cr = cairo_create(image_);
  cairo_set_source_rgb(cr, 0, 0, 1);  // blue: 0xFF0000 as a setting
  cairo_paint(cr);
  cairo_destroy(cr);
  vt_.Write("\x1b[12;20HTARGA");
  Paint(vt_.TakeDamage());
  const std::uint32_t kMarker = 0xFF0000;
  EXPECT_EQ(Count(11, 19, kMarker), 0) << "the new text is drawn";
  EXPECT_GT(Count(11, 19, kFore), 0);
  EXPECT_EQ(Count(11, 24, kMarker), 0) << "the cursor's new cell is drawn";
  EXPECT_EQ(Count(0, 0, kMarker), Area()) << "the old cursor cell was drawn before; nothing changed there";
  EXPECT_EQ(Count(23, 0, kMarker), Area()) << "row 24 did not change";
  EXPECT_EQ(Count(11, 18, kMarker), Area()) << "the cell before the text did not change";
}

TEST_F(Drawn, TheViewHoldsTwentyFourRowsOfEightyCellsOfAFixedPitchFace) {
  EXPECT_GT(painter_.CellWidth(), 4.0);
  EXPECT_GT(painter_.CellHeight(), painter_.CellWidth());
  EXPECT_EQ(painter_.Width(vt_), static_cast<int>(std::ceil(80 * painter_.CellWidth())));
  // A fixed-pitch face: a row of narrow letters is as wide as a row of wide ones.
  vt_.Write("\x1b[1;1Hiiiiiiiiii\x1b[2;1HWWWWWWWWWW\x1b[5;1H");
  PaintAll();
  EXPECT_EQ(Count(0, 10, kFore), 0) << "narrow letters stay in their cells";
  EXPECT_EQ(Count(1, 10, kFore), 0) << "wide letters stay in their cells";
  // On a high-density screen the same view in twice the pixels, drawn at that density.
  ScreenPainter dense("Courier New 10", 2);
  EXPECT_NEAR(dense.CellWidth(), 2 * painter_.CellWidth(), 1.0);
  EXPECT_NEAR(dense.CellHeight(), 2 * painter_.CellHeight(), 2.0);
}

}  // namespace
}  // namespace fendrix::window
