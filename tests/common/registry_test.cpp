// Registry values read from a regedit export file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ModRegReadWrite.h"
#include "temp_dir.h"

namespace fendrix {
namespace {

using testing::TempDir;

// Use writes `content` as registry.reg in the test folder and points FENDRIX_REGISTRY at it.
// TearDown removes the variable, so later tests fall back to the default path.
class RegistryTest : public ::testing::Test {
 protected:
  void Use(const std::string& content) {
    ::setenv("FENDRIX_REGISTRY", dir_.Write("registry.reg", content).c_str(), 1);
  }
  void TearDown() override { ::unsetenv("FENDRIX_REGISTRY"); }
  TempDir dir_;
};

// UTF-16LE as version 5 exports store strings and whole files.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    // Low byte first, then high byte: u'à' (0x00E0) becomes E0 00.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The export covers quoted strings with escapes, the default value (@), dwords, hex(1) strings
// with trailing and embedded terminators, and a hex line continued with a backslash. It also has
// unsupported types, malformed lines, a value deleted with =-, and a key deleted with [-…] after
// its own subkey.
const char* const kExport = R"(Windows Registry Editor Version 5.00

; product folder written at installation
[HKEY_LOCAL_MACHINE\SOFTWARE\Velmoria\Fendrix]
"RootPath"="/opt/fendrix"
"Escaped"="C:\\Programmi\\Fendrix \"nuovo\""
@="predefinito"
"Count"=dword:0000002a
"Max"=dword:ffffffff
"Padded"=hex(1):61,00,62,00,63,00,00,00,00,00
"Inner"=hex(1):61,00,00,00,62,00
"Long"=hex(1):43,00,49,00,54,00,54,00,c0,00,\
  20,00,e8,00,00,00
"Blob"=hex:01,02,03
"Expand"=hex(2):25,00,00,00
"Small"=hex(4):2a,00,00,00
"Quad"=hex(b):01,00,00,00,00,00,00,00
"BadDword"=dword:xyz
"Unclosed"="no end
"Removed"="x"
"Removed"=-

[HKEY_CLASSES_ROOT\Glink.Api\CLSID]
@="{0000-1111}"

[HKEY_CLASSES_ROOT\Gone]
"Value"="x"
[HKEY_CLASSES_ROOT\Gone\Sub]
"Value"="y"
[-HKEY_CLASSES_ROOT\Gone]
)";

TEST_F(RegistryTest, ValuesOfAnExport) {
  struct Case {
    const char* hive;
    const char* key;
    const char* name;
    RegValue expected;
  };
  // Hive, key and value names compare without case. Leading, trailing and doubled backslashes in
  // the key path are ignored, and the name "" reads the @ value. Dword data is hex (0000002a gives
  // 42), and hex(4) is little-endian. A hex(1) string ends at its first terminator, so Padded
  // gives "abc" and Inner gives "a". The later "Removed"=- line overrides the earlier assignment.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath", std::string("/opt/fendrix")},
      {"hkey_local_machine", "software\\VELMORIA\\fendrix\\", "rootpath", std::string("/opt/fendrix")},
      {"HKEY_LOCAL_MACHINE", "\\SOFTWARE\\\\Velmoria\\Fendrix", "RootPath", std::string("/opt/fendrix")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Escaped",
       std::string("C:\\Programmi\\Fendrix \"nuovo\"")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "", std::string("predefinito")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Count", std::uint32_t{42}},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Max", std::uint32_t{0xFFFFFFFF}},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Padded", std::string("abc")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Inner", std::string("a")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Long", std::string("CITTÀ è")},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Small", std::uint32_t{42}},
      // Other types, malformed data, removed or missing values and keys: the empty string.
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Blob", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Expand", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Quad", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "BadDword", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Unclosed", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Removed", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "Missing", std::string()},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria", "RootPath", std::string()},
      {"HKEY_CURRENT_USER", "SOFTWARE\\Velmoria\\Fendrix", "RootPath", std::string()},
      {"HKEY_CLASSES_ROOT", "Glink.Api\\CLSID", "", std::string("{0000-1111}")},
      {"HKEY_CLASSES_ROOT", "Gone", "Value", std::string()},
      {"HKEY_CLASSES_ROOT", "Gone\\Sub", "Value", std::string()},
  };
  // RegValue is built either from a string or from a uint32_t. A failed read compares equal to the
  // empty string, not to 0.
  Use(kExport);
  for (const Case& c : cases)
    EXPECT_EQ(RegReadValue(c.hive, c.key, c.name), c.expected) << c.hive << "\\" << c.key << " " << c.name;
}

// A UTF-16LE file with the FF FE byte-order mark and CR LF endings. The non-ASCII character in the
// value comes back as UTF-8.
TEST_F(RegistryTest, Utf16ExportAsRegeditSavesIt) {
  std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
      u"\"RootPath\"=\"/srv/città\"\r\n";
  Use("\xFF\xFE" + Utf16(text));
  EXPECT_EQ(RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath"),
            RegValue("/srv/città"));
}

// In a REGEDIT4 file, hex(1) data has one byte per character instead of UTF-16 pairs. The value
// therefore ends at the first single 00, and its last non-ASCII character comes from one byte.
TEST_F(RegistryTest, Regedit4StringDataIsEightBit) {
  Use("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=hex(1):2f,6f,70,74,e0,00,"
      "00\n");
  EXPECT_EQ(RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath"), RegValue("/optà"));
}

TEST_F(RegistryTest, UnusableFilesGiveTheEmptyString) {
  const std::string body =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\"/opt/fendrix\"\n";
  // Every unusable file, whether headerless, with an unknown header, empty, binary or with an
  // unclosed key line, gives the empty string rather than an error. So do a missing path and a
  // folder.
  const std::string files[] = {
      body,                                                                                 // no header
      "REGEDIT5\n" + body,                                                                  // unknown header
      "",                                                                                   // empty
      std::string("\0\xFF\x01[\\\"=", 8),                                                   // binary junk
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix\n\"RootPath\"=\"/x\"\n",  // unclosed key
  };
  for (const std::string& content : files) {
    Use(content);
    EXPECT_EQ(RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath"), RegValue(""))
        << content;
  }
  ::setenv("FENDRIX_REGISTRY", dir_.File("absent.reg").c_str(), 1);
  EXPECT_EQ(RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath"), RegValue(""));
  ::setenv("FENDRIX_REGISTRY", dir_.path().c_str(), 1);  // a folder
  EXPECT_EQ(RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath"), RegValue(""));
}

// An unset variable and an empty one both give the default path; any other value is used as it
// stands.
TEST_F(RegistryTest, FileComesFromTheEnvironmentWithADefault) {
  ::unsetenv("FENDRIX_REGISTRY");
  EXPECT_EQ(RegistryFilePath(), "/etc/fendrix/registry.reg");
  ::setenv("FENDRIX_REGISTRY", "", 1);
  EXPECT_EQ(RegistryFilePath(), "/etc/fendrix/registry.reg");
  ::setenv("FENDRIX_REGISTRY", "/tmp/x.reg", 1);
  EXPECT_EQ(RegistryFilePath(), "/tmp/x.reg");
}

}  // namespace
}  // namespace fendrix
