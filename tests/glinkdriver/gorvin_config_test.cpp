// Gorvin's installation work (registry, session file, INI files) and its answers without an emulator.
#include <filesystem>
#include <fstream>

#include "common/ini_file.h"
#include "glinkdriver/session_layout.h"
#include "gorvin/Gorvin.h"
#include "tests/glinkdriver/gorvin_fixture.h"

namespace fendrix::gorvin {
namespace {

using fendrix::testing::GorvinTest;
using fendrix::testing::TempDir;

// The whole file as bytes, for comparison with the session template.
std::vector<std::uint8_t> Bytes(const std::string& file) {
  std::string s = TempDir::Read(file);
  return {s.begin(), s.end()};
}

using GorvinConfigTest = GorvinTest;

// The folder is the registered path minus its file name, trimmed, with the name matched in any
// case; the type library wins over the class, and with neither the folder is empty.
TEST_F(GorvinConfigTest, InstallationFolderFromTheRegistryWhateverTheCase) {
  struct Caso {
    const char* nome;
    std::string typeLib, localServer, atteso;
  };
  for (const Caso& c : {Caso{"type library", "/opt/glink/gl.exe", "/other/gl.exe", "/opt/glink/"},
                        Caso{"upper case", "/opt/glink/GL.EXE", "", "/opt/glink/"},
                        Caso{"mixed case, blanks", "  /opt/Glink/Gl.Exe  ", "", "/opt/Glink/"},
                        Caso{"class when no type library", "", "/srv/emu/gl.exe", "/srv/emu/"},
                        Caso{"nothing registered", "", "", ""}}) {
    SCOPED_TRACE(c.nome);
    ScriviRegistro(c.typeLib, c.localServer);
    // A new Gorvin per case, since it finds the folder when made.
    EXPECT_EQ(Gorvin().GL_REGPATH_FOUND(), c.atteso);
  }
}

// Each value lands under its key in [init] of GLWINC.DEF.INI and reads back: the printer is
// trimmed and gets ",winspool,Ne01:", which reading strips, and an empty or blank print path
// writes c:\GLSTA.TXT.
TEST_F(GorvinConfigTest, SettingsOfTheDefaultIniRoundTrip) {
  Gorvin g;
  ASSERT_EQ(g.GL_REGPATH_FOUND(), cartella_);
  struct Caso {
    glConfigType tipo;
    std::string valore, chiave, scritto, riletto;
  };
  for (const Caso& c :
       {Caso{glStampante, " HP LaserJet 4 ", "PI", "HP LaserJet 4,winspool,Ne01:", "HP LaserJet 4"},
        Caso{glServer, " mctc.example ", "SN", "mctc.example", "mctc.example"},
        Caso{glPrintFilePath, "", "PD", "c:\\GLSTA.TXT", "c:\\GLSTA.TXT"},
        Caso{glPrintFilePath, "   ", "PD", "c:\\GLSTA.TXT", "c:\\GLSTA.TXT"},
        Caso{glPrintFilePath, "/var/spool/mctc.txt", "PD", "/var/spool/mctc.txt", "/var/spool/mctc.txt"}}) {
    SCOPED_TRACE(c.chiave + "=" + c.valore);
    EXPECT_GT(g.ConfiguraGlink(c.tipo, c.valore), 0);
    auto ini = ini::ReadFileText(cartella_ + "GLWINC.DEF.INI");
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini::Lookup(*ini, "init", c.chiave), c.scritto);
    EXPECT_EQ(g.PrelevaConfGlink(c.tipo), c.riletto);
  }
  // The print type is not an INI setting: nothing written, nothing read.
  std::string prima = TempDir::Read(cartella_ + "GLWINC.DEF.INI");
  EXPECT_EQ(g.ConfiguraGlink(glTipoStampa, "3"), 0);
  // 7 is no handled setting: result 0, file unchanged, empty read.
  EXPECT_EQ(g.ConfiguraGlink(static_cast<glConfigType>(7), "x"), 0);
  EXPECT_EQ(TempDir::Read(cartella_ + "GLWINC.DEF.INI"), prima);
  EXPECT_EQ(g.PrelevaConfGlink(static_cast<glConfigType>(7)), "");
}

TEST_F(GorvinConfigTest, ValuesOver255CharactersAreRefusedWhole) {
  Gorvin g;
  struct Caso {
    glConfigType tipo;
    std::size_t lunghezza;
    bool scritto;
  };
  // The printer name gets ",winspool,Ne01:" (15 characters) after it.
  for (const Caso& c : {Caso{glServer, 255, true}, Caso{glServer, 256, false}, Caso{glStampante, 240, true},
                        Caso{glStampante, 241, false}}) {
    SCOPED_TRACE(std::to_string(c.tipo) + "/" + std::to_string(c.lunghezza));
    boxes_.clear();
    // The limit is 255 on the written value: server 255 passes and 256 fails, printer 240 + 15 =
    // 255 passes and 241 + 15 = 256 fails; a refusal returns -1, shows one box and leaves the key
    // without that value.
    const std::string valore(c.lunghezza, 'a');
    const std::string chiave = c.tipo == glServer ? "SN" : "PI";
    const std::string scritto = c.tipo == glServer ? valore : valore + ",winspool,Ne01:";
    long r = g.ConfiguraGlink(c.tipo, valore);
    auto ini = ini::ReadFileText(cartella_ + "GLWINC.DEF.INI").value_or("");
    if (c.scritto) {
      EXPECT_GT(r, 0);
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(ini::Lookup(ini, "init", chiave), scritto);
    } else {
      EXPECT_EQ(r, -1);
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, "Can't write more than 255 characters for key or value.");
      EXPECT_NE(ini::Lookup(ini, "init", chiave), scritto);
    }
  }
  // Reading keeps the INI module's 254 characters.
  EXPECT_EQ(g.PrelevaConfGlink(glServer), std::string(254, 'a'));
  EXPECT_EQ(g.PrelevaConfGlink(glStampante), std::string(240, 'a'));
}

TEST_F(GorvinConfigTest, SessionFileFromTheTemplate) {
  const auto modello = glink::DefaultSessionBytes();
  ASSERT_EQ(modello.size(), 3217u);
  // The first eleven template bytes, compared exactly as listed.
  const std::vector<std::uint8_t> firma = {250, 0, 1, 1, 4, 1, 1, 55, 56, 48, 52};
  EXPECT_TRUE(std::equal(firma.begin(), firma.end(), modello.begin()));
  auto testo = [&](std::size_t at, std::size_t n) {
    return std::string(modello.begin() + at, modello.begin() + at + n);
  };
  EXPECT_EQ(modello[1535], 13);
  EXPECT_EQ(testo(1571, 5), "\x04tsm8");
  // The terminal type sits at 1730 as a length byte of 5 and its letters; from 1731 on is the
  // 15-character field that the response overwrites.
  EXPECT_EQ(testo(1730, 6), "\x05VT220");
  EXPECT_EQ(modello[2433], 2);

  struct Caso {
    const char* nome;
    std::string risposta;
    int tipo;
    std::string attesoA1731;  // 15 characters; empty: as the template
  };
  // Empty or blank answers keep the template's field; VT100 is padded with blanks to 15; a longer
  // name is cut at 15; the type goes into byte 2433.
  for (const Caso& c : {Caso{"no answer", "", 3, ""}, Caso{"blank answer", "   ", 0, ""},
                        Caso{"five letters", "VT100", 1, "VT100          "},
                        Caso{"cut to fifteen", "VT220-FENDRIX-LONG", 2, "VT220-FENDRIX-L"}}) {
    SCOPED_TRACE(c.nome);
    Gorvin g;
    g.GL_TERMINAL_TYPE_RESPONSE(c.risposta);
    // A longer file left from before is replaced, not overwritten at its start.
    dir_.Write("glink/GLWINC.FENDRIX", std::string(5000, 'x'));
    g.ReConfigGlink(c.tipo);
    EXPECT_EQ(g.GL_STATUS(), "");
    auto scritto = Bytes(cartella_ + "GLWINC.FENDRIX");
    ASSERT_EQ(scritto.size(), 3217u);
    auto atteso = modello;
    atteso[2433] = static_cast<std::uint8_t>(c.tipo);
    std::copy(c.attesoA1731.begin(), c.attesoA1731.end(), atteso.begin() + 1731);
    EXPECT_EQ(scritto, atteso);
    // The length byte stays 5 whatever length the written name has.
    EXPECT_EQ(scritto[1730], 5);
    // Once a name is written, the response reads back empty; when none was written it keeps the
    // value given.
    EXPECT_EQ(g.GL_TERMINAL_TYPE_RESPONSE(), c.attesoA1731.empty() ? c.risposta : "");
  }
}

TEST_F(GorvinConfigTest, SessionIniKeysInOrder) {
  // The host and port from Fendrix.ini become host:port under both PI and SN, AD is the
  // installation folder, and keys must come in this exact order with LF line ends.
  ScriviHost("10.1.2.3", "2323");
  Gorvin g;
  g.ReConfigGlink(2);
  std::string ini = TempDir::Read(cartella_ + "GLWINC.FENDRIX.INI");
  EXPECT_EQ(ini, "[init]\nPN=\nPD=C:\\FileAppo.txt\nPN1=\nPN2=\nAD=" + cartella_ +
                     "\nTSM=TSM8\nTS2=\nTCS=TCS\nHW=\nGW=\nXW=\nCW=\nBW=\nPI=10.1.2.3:2323\nDD=\nUD=\nDC="
                     "\nSN=10.1.2.3:2323\nAN=\n");
}

TEST_F(GorvinConfigTest, ReConfigFailuresGoToTheStatus) {
  ScriviRegistro("/nonexistent/folder/gl.exe", "");
  Gorvin g;
  // The registered folder does not exist, so writing fails and the status names the session file
  // path.
  g.ReConfigGlink(2);
  EXPECT_NE(g.GL_STATUS().find("/nonexistent/folder/GLWINC.FENDRIX"), std::string::npos) << g.GL_STATUS();
  Gorvin h;
  // 256 does not fit the session byte, giving "Overflow".
  h.ReConfigGlink(256);
  EXPECT_EQ(h.GL_STATUS(), "Overflow");
}

TEST_F(GorvinConfigTest, NoInstallationNoFilesAnywhere) {
  ScriviRegistro("", "");
  const auto prima = std::filesystem::current_path();
  // Running in the temp folder means any file written relative to the working directory is caught
  // by the checks below; the directory is restored before them.
  std::filesystem::current_path(dir_.path());
  Gorvin g;
  g.ReConfigGlink(2);
  EXPECT_EQ(g.GL_STATUS(), "Installazione di Glink non trovata nel registro");
  // With no installation, configuring returns 0, reading gives empty, and an operator notice is
  // raised.
  EXPECT_EQ(g.ConfiguraGlink(glServer, "mctc"), 0);
  EXPECT_EQ(g.PrelevaConfGlink(glServer), "");
  std::filesystem::current_path(prima);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("GLWINC.FENDRIX")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("GLWINC.DEF.INI")));
  EXPECT_TRUE(Avvisato("Installazione di Glink non trovata"));
}

TEST_F(GorvinConfigTest, WithoutAnEmulator) {
  Gorvin g;
  // Empty, blank, and a folder without gl.exe all answer "Error"; this fixture does not copy the
  // program.
  EXPECT_EQ(g.GL_RegServer(""), "Error");
  EXPECT_EQ(g.GL_RegServer("  "), "Error");
  EXPECT_EQ(g.GL_RegServer(cartella_), "Error");  // no gl.exe there
  // With no emulator the printer check returns error text 91, and reading the print type returns
  // that same text.
  EXPECT_EQ(g.CheckPrinterConfig(), "91 - Variabile oggetto o variabile del blocco With non impostata");
  EXPECT_EQ(g.PrelevaConfGlink(glTipoStampa), g.CheckPrinterConfig());
  EXPECT_EQ(g.CambiaTipoStampa(3), 0);
  EXPECT_EQ(g.SetFunction("AGTP"), 0);
  EXPECT_EQ(g.StopGlink(), 0);
  // All three calls answer 0, and StopGlink leaves a status saying it is not connected.
  EXPECT_EQ(g.GL_STATUS(), "Glink non risulta connesso");
  EXPECT_EQ(Gorvin::TestoTipoStampa(TypeGlAPI_Text), "Stampa GLAPI");
  // 4 is no known print type, so the text is empty.
  EXPECT_EQ(Gorvin::TestoTipoStampa(4), "");
}

TEST_F(GorvinConfigTest, ParametersAreCheckedBeforeAnyEmulatorStarts) {
  struct Caso {
    const char* nome;
    std::string agenzia, matricola, password;
  };
  for (const Caso& c : {Caso{"no agency", "", "OPER000001", "PASSWD01"},
                        Caso{"short agency", " AB ", "OPER000001", "PASSWD01"},
                        Caso{"control character", "AG01", "OPER000001", "PASS\rWD"}}) {
    SCOPED_TRACE(c.nome);
    Gorvin g;
    // Each case fails with 1 and the same status before any emulator starts, so EmulatorePid stays
    // 0: empty agency, " AB " agency, CR in the password.
    EXPECT_EQ(g.Connessione(c.matricola, c.password, c.agenzia, false), 1);
    EXPECT_EQ(g.GL_STATUS(), "Parametri fondamentali assenti");
    EXPECT_EQ(g.EmulatorePid(), 0);
  }
  Gorvin g;
  // Before GL_Init, ControlloMatricola fails the same way; GL_Init then refuses a password with an
  // escape character.
  EXPECT_EQ(g.ControlloMatricola(), 1);  // no GL_Init
  EXPECT_EQ(g.GL_STATUS(), "Parametri fondamentali assenti");
  EXPECT_EQ(g.GL_Init("AG01", "OPER000001", "PASS\x1b"), 1);
}

}  // namespace
}  // namespace fendrix::gorvin
