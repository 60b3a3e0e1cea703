// The per-user settings store and the emulator window's settings.
#include "platform/user_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../common/temp_dir.h"

namespace fendrix::platform {
namespace {

using fendrix::testing::TempDir;

// Points XDG_CONFIG_HOME at a per-test temporary folder and creates its fendrix subfolder, so
// every load reads only what Store wrote. TearDown unsets the variable again.
class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    std::filesystem::create_directories(dir_.path() / "fendrix");
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }
  // Writes the ini file that the emulator window's settings are loaded from.
  void Store(const std::string& content) { dir_.Write("fendrix/Emulatore Telnet Velmoria.ini", content); }
  TempDir dir_;
};

TEST_F(UserSettingsTest, FileLivesUnderTheUserConfigFolder) {
  EXPECT_EQ(UserSettingsFile("Emulatore Telnet Velmoria"),
            dir_.File("fendrix/Emulatore Telnet Velmoria.ini"));
  // The slash in "../x" becomes an underscore, so the name cannot climb out of the settings
  // folder.
  EXPECT_EQ(UserSettingsFile("../x"), dir_.File("fendrix/.._x.ini"));
  ::unsetenv("XDG_CONFIG_HOME");
  // Without XDG_CONFIG_HOME the path falls back to HOME/.config. HOME is saved first and put back
  // at the end.
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("HOME", "/home/operatore", 1);
  EXPECT_EQ(UserSettingsFile("App"), "/home/operatore/.config/fendrix/App.ini");
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(UserSettingsTest, EmptyOrMissingStoreGivesTheDefaults) {
  // A missing file and an empty file must both give the same defaults.
  for (bool withFile : {false, true}) {
    if (withFile) Store("");
    EmulatorSettings s = LoadEmulatorSettings();
    EXPECT_EQ(s.ForeColor, 0xFFFFFFu);
    EXPECT_EQ(s.BackColor, 0x800000u);
    EXPECT_EQ(s.BoldColor, 0x00FFFFu);
    EXPECT_EQ(s.NationalCharSet, 0);
    EXPECT_EQ(s.Top, 0);
    EXPECT_EQ(s.Left, 0);
    EXPECT_EQ(s.FontName, "VT220_ascii");
    EXPECT_EQ(s.FontSize, 12);
  }
}

TEST_F(UserSettingsTest, StoredValuesAreReadAndBadNumbersKeepTheirDefault) {
  // The keys are matched regardless of case (forecolor), and &H marks hex. A negative color, a
  // non-number and an out-of-range Left each keep their default, while a negative Top is accepted.
  // Keys under [Other] do not leak into [settings].
  Store(
      "[settings]\nforecolor=255\nBackColor=&H00FF00\nBoldColor=-1\nNationalCharSet=abc\nTop=-120\n"
      "Left=99999999999\nFontName=Courier New\nFontSize=14\n[Other]\nTop=5\n");
  EmulatorSettings s = LoadEmulatorSettings();
  EXPECT_EQ(s.ForeColor, 255u);
  EXPECT_EQ(s.BackColor, 0x00FF00u);
  EXPECT_EQ(s.BoldColor, 0x00FFFFu);
  EXPECT_EQ(s.NationalCharSet, 0);
  EXPECT_EQ(s.Top, -120);
  EXPECT_EQ(s.Left, 0);
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_EQ(s.FontSize, 14);
  // A missing key or a missing application file returns the given default.
  EXPECT_EQ(GetUserSetting("Emulatore Telnet Velmoria", "Other", "Top", "d"), "5");
  EXPECT_EQ(GetUserSetting("Emulatore Telnet Velmoria", "Other", "Left", "d"), "d");
  EXPECT_EQ(GetUserSetting("Altra applicazione", "Settings", "Top", "d"), "d");
}

}  // namespace
}  // namespace fendrix::platform
