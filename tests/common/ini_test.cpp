// The INI module with the Windows profile rules.
#include <gtest/gtest.h>

#include <vector>

#include "common/ReadWrite.h"
#include "common/message_box.h"
#include "temp_dir.h"

namespace fendrix {
namespace {

using testing::TempDir;

// ReadFromFile and WriteToFile work on the global IniFilePath, so SetUp points it at a fresh
// temporary file before each test. Message boxes are collected so each test can check them.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IniFilePath = dir_.File("Fendrix.ini");
    SetMessageBoxSink([this](const ShownBox& box) { boxes_.push_back(box); });
  }
  void TearDown() override {
    SetMessageBoxSink(nullptr);
    IniFilePath.clear();
  }
  // Reads the raw bytes so tests can compare CR LF and LF endings exactly.
  std::string Content() const { return TempDir::Read(IniFilePath); }

  TempDir dir_;
  std::vector<ShownBox> boxes_;
};

TEST_F(IniTest, ReadsCaseInsensitivelyWithProfileRules) {
  // The file mixes a comment, a key in an earlier section, a lower-case section name, blanks
  // around the key and the value, a quoted value, a non-ASCII key and a second PRENOTA header.
  dir_.Write(
      "Fendrix.ini",
      "; settings\r\n[Altro]\r\nHostPort=1\r\n[prenota]\r\n  hostaddress =  mctc.example  \r\n"
      "Quoted=\"  spazi  \"\r\nEmpty=\r\nCittà=è\r\n[PRENOTA]\r\nLater=second section is not read\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Section and key names match in any case, including à against À. Blanks around a value are
  // trimmed, while one pair of quotes is removed and keeps the blanks inside. Only the first
  // matching section is read, so Later gives "".
  const Case cases[] = {
      {"PRENOTA", "HostAddress", "mctc.example"},
      {"Prenota", "HOSTADDRESS", "mctc.example"},
      {"PRENOTA", "Quoted", "  spazi  "},
      {"PRENOTA", "Empty", ""},
      {"PRENOTA", "CITTÀ", "è"},
      {"PRENOTA", "HostPort", ""},  // belongs to another section
      {"PRENOTA", "Later", ""},
      {"PRENOTA", "Missing", ""},
      {"Nessuna", "HostAddress", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadFromFile(c.section, c.key), c.expected) << c.section << "/" << c.key;
  // A file that does not exist reads as the empty string, with no message box.
  IniFilePath = dir_.File("absent.ini");
  EXPECT_EQ(ReadFromFile("PRENOTA", "HostAddress"), "");
}

// A 255-character value is written whole, but a read returns at most 254 characters. The accented
// case shows characters are counted, not bytes: 254 'a' plus 'è' is 255 characters (256 bytes), so
// it is accepted, and the read drops the è.
TEST_F(IniTest, TheLimitIs255CharactersAndReadsReturnAt254) {
  const std::string v255(255, 'v');
  EXPECT_NE(WriteToFile("PRENOTA", "Lungo", v255), 0);
  EXPECT_NE(Content().find("Lungo=" + v255 + "\n"), std::string::npos);
  EXPECT_EQ(ReadFromFile("PRENOTA", "Lungo"), std::string(254, 'v'));
  // characters, not bytes, count
  EXPECT_NE(WriteToFile("PRENOTA", "Accenti", std::string(254, 'a') + "è"), 0);
  EXPECT_EQ(ReadFromFile("PRENOTA", "Accenti"), std::string(254, 'a'));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(IniTest, OverTheLimitIsRefusedWithTheMessageAndNothingWritten) {
  ASSERT_NE(WriteToFile("PRENOTA", "HostPort", "23"), 0);
  const std::string before = Content();
  struct Case {
    std::string key, value;
  };
  // One case per side of the limit: a 256-character value and a 256-character key. Each must
  // return -1, show exactly one box and leave the file byte for byte as before.
  const Case cases[] = {{"HostPort", std::string(256, '9')}, {std::string(256, 'k'), "1"}};
  for (const Case& c : cases) {
    boxes_.clear();
    EXPECT_EQ(WriteToFile("PRENOTA", c.key, c.value), -1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Can't write more than 255 characters for key or value.");
    EXPECT_EQ(Content(), before);
  }
}

// The first write creates the file with LF endings. Later writes into the CR LF file keep CR LF
// and replace the value under the caller's spelling of the key (HOSTADDRESS). New keys go at the
// end of their section, before its blank line, and a new section goes at the end. The unterminated
// last line gains an ending.
TEST_F(IniTest, WritesCreateReplaceAndKeepOtherLines) {
  ASSERT_NE(WriteToFile("PRENOTA", "HostAddress", "uno"), 0);  // creates the file
  EXPECT_EQ(Content(), "[PRENOTA]\nHostAddress=uno\n");

  dir_.Write("Fendrix.ini",
             "; commento\r\n[PRENOTA]\r\nHostAddress=vecchio\r\nHostPort=23\r\n\r\n[GLINK]\r\nPath=/opt");
  ASSERT_NE(WriteToFile("prenota", "HOSTADDRESS", "nuovo"), 0);
  ASSERT_NE(WriteToFile("PRENOTA", "Timeout", "30"), 0);
  ASSERT_NE(WriteToFile("GLINK", "Exe", "gl"), 0);
  ASSERT_NE(WriteToFile("Nuova", "Chiave", "valore"), 0);
  EXPECT_EQ(Content(),
            "; "
            "commento\r\n[PRENOTA]\r\nHOSTADDRESS=nuovo\r\nHostPort=23\r\nTimeout=30\r\n\r\n[GLINK]\r\nPath=/"
            "opt\r\n"
            "Exe=gl\r\n[Nuova]\r\nChiave=valore\r\n");
  EXPECT_EQ(ReadFromFile("PRENOTA", "HostAddress"), "nuovo");
}

// A value with a newline or a key with a CR would add lines of their own; both return 0, with no
// box and the file unchanged. A missing folder and a folder used as the path also return 0, and
// reading from a folder gives "".
TEST_F(IniTest, UnwritableOrUnsafeWritesReturnZeroAndChangeNothing) {
  dir_.Write("Fendrix.ini", "[PRENOTA]\nHostPort=23\n");
  EXPECT_EQ(WriteToFile("PRENOTA", "HostPort", "23\n[ALTRO]\nx=1"), 0);
  EXPECT_EQ(WriteToFile("PRENOTA", "Host\rPort", "1"), 0);
  EXPECT_EQ(Content(), "[PRENOTA]\nHostPort=23\n");
  IniFilePath = dir_.File("no-such-folder/Fendrix.ini");
  EXPECT_EQ(WriteToFile("PRENOTA", "HostPort", "23"), 0);
  IniFilePath = dir_.path().string();  // a folder
  EXPECT_EQ(WriteToFile("PRENOTA", "HostPort", "23"), 0);
  EXPECT_EQ(ReadFromFile("PRENOTA", "HostPort"), "");
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace fendrix
