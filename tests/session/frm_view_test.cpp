// The emulator window model: its fixed texts, appearance from the user's settings, toolbar,
// export of the screen and the failure box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vt220.h"
#include "tests/session/fake_telnet.h"
#include "tests/session/session_fixture.h"

namespace fendrix::testing {
namespace {

// Each test gets the window through Load, which hands Carica a fake telnet over a fresh fake host;
// the fixture's TearDown unloads the window afterwards.
class FrmViewTest : public SessionTest {
 protected:
  frmViewTelnet& Load() {
    return frmViewTelnet::Carica(std::make_unique<FakeTelnet>(std::make_shared<FakeHost>()));
  }
};

TEST_F(FrmViewTest, LoadsOnceWithCaptionToolbarAndHiddenInput) {
  frmViewTelnet& view = Load();
  // Carica keeps one loaded window: a second call, even with a null telnet, returns the same
  // object, so its argument matters only on the first load.
  EXPECT_EQ(&frmViewTelnet::Carica(nullptr), &view);
  EXPECT_EQ(view.Caption(), "Emulatore Telnet Velmoria");
  ASSERT_EQ(view.Toolbar1().size(), 3u);
  EXPECT_EQ(view.Toolbar1()[0].key, "export");
  // The leading spaces in the export caption are part of the expected text.
  EXPECT_EQ(view.Toolbar1()[0].caption, "   Esporta");
  EXPECT_EQ(view.Toolbar1()[1].caption, "Stampa");
  EXPECT_EQ(view.Toolbar1()[2].caption, "Nascondi");
  EXPECT_EQ(view.Timer1Intervallo(), 1000);
  EXPECT_FALSE(view.Vt1().InputEnabled());
  // The window loads hidden; only Show makes it visible.
  EXPECT_FALSE(view.Visibile());
}

TEST_F(FrmViewTest, AppearanceComesFromTheUserSettingsButTheFontIsFixed) {
  std::filesystem::create_directories(root_ + "/config/fendrix");
  // The settings file lies in a fendrix folder under the XDG_CONFIG_HOME that the fixture points
  // at root_/config, and it is named after the window caption.
  dir_.Write("config/fendrix/Emulatore Telnet Velmoria.ini",
             "[Settings]\r\nForeColor=255\r\nBackColor=0\r\nTop=120\r\nLeft=40\r\nFontName=Arial\r\nFontSize="
             "20\r\n");
  frmViewTelnet& view = Load();
  const platform::VtAppearance& a = view.Vt1().Appearance();
  EXPECT_EQ(a.foreColor, 255u);
  EXPECT_EQ(a.backColor, 0u);
  EXPECT_EQ(a.boldColor, 65535u);  // default
  EXPECT_EQ(view.Top(), 120);
  EXPECT_EQ(view.Left(), 40);
  // FontName and FontSize in the file are ignored: the font stays courier new at size 10.
  EXPECT_EQ(a.fontName, "courier new");
  EXPECT_EQ(a.fontSize, 10);
  // a refers to the live appearance, so it sees this change; Form_Paint then puts the size back to
  // 10.
  view.Vt1().Appearance().fontSize = 30;
  view.Form_Paint();
  EXPECT_EQ(a.fontSize, 10);
}

TEST_F(FrmViewTest, ExportWritesTheScreenInLatin1ReplacingTheFile) {
  frmViewTelnet& view = Load();
  view.Vt1().Write("CITT\xc0 DI ROMA");
  // The target is pre-filled with 5000 bytes so the size check below proves the file is replaced
  // rather than appended to or partly overwritten.
  std::string file = dir_.Write("schermo.txt", std::string(5000, 'v'));
  view.ChiediNomeFile = [&] { return file; };
  view.Toolbar1_ButtonClick("export");
  std::string written = TempDir::Read(file);
  // The file holds 24 rows of 80 characters, each followed by CR LF: 24 × 82 = 1968 bytes.
  EXPECT_EQ(written.size(), 24u * 82u);
  // The written byte above 0x7F comes back as a single byte, and the fourteenth byte is the
  // padding space after the 13 written ones.
  EXPECT_EQ(written.substr(0, 14), "CITT\xc0 DI ROMA ");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrmViewTest, ExportWithoutANameWritesNothing) {
  frmViewTelnet& view = Load();
  // Both an empty name and an all-blank name count as no name.
  for (const char* name : {"", "   "}) {
    view.ChiediNomeFile = [name] { return std::string(name); };
    view.Toolbar1_ButtonClick("export");
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(view.EsportaSchermata(std::string("  ")));
}

TEST_F(FrmViewTest, ExportFailureShowsTheSystemErrorBox) {
  frmViewTelnet& view = Load();
  // The folder manca does not exist, so opening the file fails.
  EXPECT_FALSE(view.EsportaSchermata(root_ + "/manca/schermo.txt"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Errore di sistema");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::kStop);
  EXPECT_EQ(boxes_[0].text.rfind("[2] ", 0), 0u) << boxes_[0].text;
}

TEST_F(FrmViewTest, PrintCancelledIsSilentAndHideKeepsTheConnection) {
  auto host = std::make_shared<FakeHost>();
  frmViewTelnet& view = frmViewTelnet::Carica(std::make_unique<FakeTelnet>(host));
  view.Show();
  view.Toolbar1_ButtonClick("print");  // headless: the print dialog answers cancel
  EXPECT_TRUE(boxes_.empty());
  // Marking the host connected gives hide a live connection that it must keep.
  host->state = platform::kTelnetConnected;
  view.Toolbar1_ButtonClick("hide");
  EXPECT_FALSE(view.Visibile());
  EXPECT_EQ(host->closes, 0);
  // Only unloading the window closes the connection, and it does so once.
  frmViewTelnet::Scarica();
  EXPECT_EQ(host->closes, 1);
}

TEST_F(FrmViewTest, ShownWithoutADrawnWindowTheModelWorksHeadless) {
  // Where a window cannot be drawn (no display; a display but no usable window module) the window
  // is shown as a model only; the operator's note says why when a display was there.
  const char* display = std::getenv("DISPLAY");
  // DISPLAY is saved here and restored after the loop, because the cases overwrite it for the rest
  // of the process.
  const std::string saved = display != nullptr ? display : "";
  const struct {
    const char* display;
    bool note;
  } cases[] = {{"", false}, {":97", true}};
  // Each case clears WAYLAND_DISPLAY and points FENDRIX_WINDOW_MODULE at a file that does not
  // exist, so no window can be drawn; only the case with a display set expects a note.
  for (const auto& c : cases) {
    ::setenv("DISPLAY", c.display, 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("FENDRIX_WINDOW_MODULE", (root_ + "/no-such-module.so").c_str(), 1);
    std::vector<std::string> notes;
    SetAvvisoSink([&](const std::string& n) { notes.push_back(n); });
    frmViewTelnet& view = Load();
    view.Show();
    EXPECT_TRUE(view.Visibile()) << c.display;
    EXPECT_EQ(view.Display(), nullptr) << c.display;
    EXPECT_EQ(!notes.empty() && notes[0].rfind("emulator window not drawn: ", 0) == 0, c.note) << c.display;
    view.Vt1().Write("AGTP");
    EXPECT_EQ(view.Vt1().ScreenText().substr(0, 4), "AGTP");
    // The sink is cleared before notes goes out of scope, since the lambda holds notes by
    // reference; Scarica then unloads the window so the next case's Load builds a new one instead
    // of returning this one.
    SetAvvisoSink(nullptr);
    frmViewTelnet::Scarica();
  }
  ::unsetenv("FENDRIX_WINDOW_MODULE");
  if (saved.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", saved.c_str(), 1);
  }
}

}  // namespace
}  // namespace fendrix::testing
