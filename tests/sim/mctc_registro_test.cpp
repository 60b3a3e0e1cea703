// The registry host logic without sockets: screens laid out where the driver types and its readers
// look, each follow-up label on its own screen only, the widths against ST00.xsd, and the screens an
// acquisition crosses with its data kept between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/xml_document.h"
#include "sim/mctc/host_session.h"
#include "sim/mctc/registro.h"
#include "sim/mctc/screen_def.h"
#include "tests/sim/sim_client.h"

namespace fendrix::mctc {
namespace {

std::string Source() { return testing::SimProcess::SourceDir(); }

std::string Text(const ScreenDef& def) {
  std::string t;
  for (const auto& r : def.rows) t += r + "\n";
  return t;
}

// Every input field stands on its placeholder and every display field on blanks; the labels the
// outcome reader awaits after a transmission stand on their follow-up screen and on no other screen
// of the acquisition, or the reader would go on before the host has answered.
TEST(RegistroScreens, LabelsOnTheirOwnScreenAndWidthsOfTheSchema) {
  ScreenLibrary lib;
  lib.LoadFolder(Source() + "/sim/mctc/screens");
  const char* screens[] = {"registro",  "st10",      "st11",      "st12",      "st13",
                           "st10-pag1", "st10-pag2", "st10-pag3", "st10-pag4", "st20"};
  for (const char* name : screens) {
    const ScreenDef* def = lib.ByName(name);
    ASSERT_NE(def, nullptr) << name;
    for (const auto& f : def->fields)
      for (const auto& p : f.parts)
        EXPECT_EQ(def->rows[p.row - 1].substr(p.col - 1, p.width),
                  std::string(p.width, f.display ? ' ' : '_'))
            << name << " " << f.name;
  }
  const struct {
    const char* label;
    const char* screen;
  } follow[] = {{"concedente", "st10"},
                {"leasing", "st11"},
                {"revisione", "st12"},
                {"velocita", "st13"},
                {"00-RITORNO MENU", "st20"}};
  // ST50's reader awaits "leasing" after ST50 and "dente" after ST51.
  EXPECT_TRUE(text::ContainsNoCase(Text(*lib.ByName("st50")), "dente"));
  EXPECT_FALSE(text::ContainsNoCase(Text(*lib.ByName("st50")), "leasing"));
  EXPECT_TRUE(text::ContainsNoCase(Text(*lib.ByName("st51")), "leasing"));
  EXPECT_FALSE(text::ContainsNoCase(Text(*lib.ByName("st51")), "dente"));
  for (const auto& l : follow)
    for (const char* name : {"registro", "st10", "st11", "st12", "st13", "st20"})
      EXPECT_EQ(text::ContainsNoCase(Text(*lib.ByName(name)), l.label), std::string(name) == l.screen)
          << l.label << " on " << name;

  // Widths of the typed fields: the schema's, the second person's by the same declarations.
  std::string error;
  auto schema = platform::XmlSchema::Load(Source() + "/examples/schemas/ST00.xsd", error);
  ASSERT_TRUE(schema) << error;
  for (const char* name : {"registro", "st10", "st11", "st12", "st13", "st30", "st40", "st50", "st51", "st60",
                           "st61", "st62", "st63", "st64", "st70", "st71"})
    for (const auto& f : lib.ByName(name)->fields) {
      std::string element = f.name.rfind("P2.", 0) == 0 ? f.name.substr(3) : f.name;
      if (element == "InizioCircolazione") element = "inizioCircolazione";
      if (f.display || element == "Codice" || element == "Modo" || element == "Chiave" ||
          element == "Agenzia" || element == "NumeroPersone" || element == "Note" ||
          element.rfind("Var", 0) == 0)
        continue;
      // The operator code: characters 3 to 8 on the acquisition, the first 8 on the updates; the case
      // number of the updates one short of its width.
      int width = element == "Matricola" ? (std::string(name) == "st10" ? 6 : 8)
                                         : schema->MaxLength(element).value_or(-1);
      if (element == "IdPratica" && std::string(name) != "st10") --width;
      EXPECT_EQ(width, f.Width()) << name << " " << f.name;
    }
}

class NullOutput : public HostOutput {
 public:
  void Send(std::string bytes) override { sent += bytes; }
  void Pause(int) override {}
  void Close() override {}
  std::string sent;
};

class RegistroHost : public ::testing::Test {
 protected:
  RegistroHost() {
    config.screens.LoadFolder(Source() + "/sim/mctc/screens");
    config.users.Parse("OPER000001:PASSWD01\n", "test");
    config.app = MakeStandardApplication();
    session = std::make_unique<HostSession>(config, out, nullptr);
    session->Start();
    Type("tjbgr\rOPER000001PASSWD01\r\x05ST00\r");
  }
  void Type(const std::string& keys) { session->Receive(keys); }
  std::string Row(int r) { return testing::Trimmed(session->Picture().Row(r)); }
  std::string Screen() const { return session->Screen().Screen() ? session->Screen().Screen()->name : ""; }

  HostConfig config;
  NullOutput out;
  std::unique_ptr<HostSession> session;
};

// ST10 asks for the second person; ST11 goes back with 01 and ST10 shows again with everything typed
// so far and the cursor on its code; ST acquires, and the key press brings the printout.
TEST_F(RegistroHost, AcquisitionKeepsItsDataAcrossTheScreens) {
  Type("\x05*T0001AXY123ZZ\r");
  ASSERT_EQ(Screen(), "st10");
  EXPECT_EQ(session->Screen().Value("Targa").substr(0, 9), "A/XY123ZZ");
  Type(std::string("\x05*T10ER0000MI1AG01PRATICA001TELAIO00000000000001") + std::string(16 + 9, ' ') +
       "S01012020" + "VERDI" + std::string(35, ' ') + "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t" + "1" +
       "\t\t\t\t02\r");
  ASSERT_EQ(Screen(), "st11") << Row(24);
  Type("\x05*T11" + std::string(17, '\t') + "01\r");
  ASSERT_EQ(Screen(), "st10");
  EXPECT_EQ(text::Trim(session->Screen().Value("Cognome")), "VERDI");
  EXPECT_EQ(text::Trim(session->Screen().Value("Telaio")), "TELAIO00000000000001");
  Type("ST\r");
  EXPECT_EQ(Row(24), msg::kRegistroAcquired);
  ASSERT_NE(config.store.Find("ST00", "AXY123ZZ"), nullptr);
  EXPECT_EQ(config.store.Find("ST00", "AXY123ZZ")->Get("Cognome"), "VERDI");
  EXPECT_EQ(out.sent.find("\x1b[5i"), std::string::npos);
  Type("\r");
  EXPECT_EQ(Row(24), msg::kRegistroPrinting);
  EXPECT_NE(out.sent.find("\x1b[5i"), std::string::npos);
  EXPECT_NE(out.sent.find("XY123ZZ"), std::string::npos);

  // The same plate again, and an acquisition screen typed without the menu step.
  Type("\x05ST00\r\x05*T0001AXY123ZZ\r");
  EXPECT_EQ(Row(24), msg::kRegistroAlreadyThere);
  Type("\x05ST00\r\x05*T10\r");
  EXPECT_EQ(Row(24), msg::kRegistroOutOfSequence);
}

}  // namespace
}  // namespace fendrix::mctc
