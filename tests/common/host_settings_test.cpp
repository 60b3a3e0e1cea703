// The host session's settings start-up: registry, then Fendrix.ini, then defaults.
#include "common/host_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/ReadWrite.h"
#include "common/message_box.h"
#include "temp_dir.h"

namespace fendrix {
namespace {

using testing::TempDir;

// Routes message boxes into `boxes_` so a test can check how many were shown. TearDown clears
// FENDRIX_REGISTRY and the global IniFilePath, so no path carries into the next test.
class HostSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxSink([this](const ShownBox& box) { boxes_.push_back(box); });
  }
  void TearDown() override {
    SetMessageBoxSink(nullptr);
    ::unsetenv("FENDRIX_REGISTRY");
    IniFilePath.clear();
  }
  // Writes a REGEDIT4 export whose RootPath value is `root` and points FENDRIX_REGISTRY at it.
  // Backslashes and quotes are escapes inside a quoted .reg string, so each one gets a backslash
  // first: `a\b` is written `a\\b`.
  void RootPath(const std::string& root) {
    std::string escaped;
    for (char c : root) escaped += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
    ::setenv("FENDRIX_REGISTRY",
             dir_.Write("registry.reg",
                        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\"" +
                            escaped + "\"\n")
                 .c_str(),
             1);
  }

  TempDir dir_;
  std::vector<ShownBox> boxes_;
};

// Each case deletes the INI file and writes it again only when `ini` is set. An empty HostPort and
// a missing or empty file all fall back to port "23". IniFilePath is always the registry root
// joined with "/Fendrix.ini".
TEST_F(HostSettingsTest, IniValuesAndDefaults) {
  struct Case {
    const char* name;
    const char* ini;  // nullptr: no Fendrix.ini
    const char* address;
    const char* port;
  };
  const Case cases[] = {
      {"both set", "[PRENOTA]\nHostAddress=10.0.0.5\nHostPort=2323\n", "10.0.0.5", "2323"},
      {"empty port", "[PRENOTA]\nHostAddress=mctc.local\nHostPort=\n", "mctc.local", "23"},
      {"empty file", "", kDefaultMctcHost, "23"},
      {"no file", nullptr, kDefaultMctcHost, "23"},
  };
  RootPath(dir_.path().string());
  for (const Case& c : cases) {
    // Removing a file that is not there just returns false, so the "no file" case needs no special
    // step. Without the removal, an earlier case's file would stay for the next one.
    std::filesystem::remove(dir_.File("Fendrix.ini"));
    if (c.ini) dir_.Write("Fendrix.ini", c.ini);
    HostSettings s = LoadHostSettings();
    EXPECT_EQ(s.HostAddress, c.address) << c.name;
    EXPECT_EQ(s.HostPort, c.port) << c.name;
    EXPECT_EQ(IniFilePath, dir_.File("Fendrix.ini")) << c.name;
  }
  EXPECT_TRUE(boxes_.empty());
}

// With no registry file the root reads as empty, so the INI path is only the separator and the
// file name.
TEST_F(HostSettingsTest, MissingRegistryValueLeavesTheBareFileName) {
  ::setenv("FENDRIX_REGISTRY", dir_.File("absent.reg").c_str(), 1);
  HostSettings s = LoadHostSettings();
  EXPECT_EQ(IniFilePath, "/Fendrix.ini");
  EXPECT_EQ(s.HostAddress, kDefaultMctcHost);
  EXPECT_EQ(s.HostPort, "23");
}

TEST_F(HostSettingsTest, FileSystemFailureShowsTheSystemErrorBoxAndKeepsWhatWasSet) {
  // One path component of 300 characters is longer than the 255-byte name limit of common Linux
  // file systems, so the file system call fails.
  RootPath(dir_.path().string() + "/" + std::string(300, 'x'));  // a name the file system refuses
  HostSettings s = LoadHostSettings();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Errore di sistema");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::kStop);
  EXPECT_EQ(boxes_[0].text.rfind("[36]", 0), 0u) << boxes_[0].text;  // ENAMETOOLONG
  // After the failure, address and port stay empty instead of taking the defaults. IniFilePath
  // keeps the full path it was given before the failure.
  EXPECT_EQ(s.HostAddress, "");
  EXPECT_EQ(s.HostPort, "");
  EXPECT_EQ(IniFilePath, dir_.path().string() + "/" + std::string(300, 'x') + "/Fendrix.ini");
}

}  // namespace
}  // namespace fendrix
