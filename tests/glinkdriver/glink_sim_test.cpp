// The stand-in emulator's session over a scripted telnet component: the turn rule, printouts as data
// events, the command language, session files and the registration it writes.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <variant>

#include "common/ModRegReadWrite.h"
#include "glinkdriver/glink_bus.h"
#include "glinkdriver/session_layout.h"
#include "platform/event_loop.h"
#include "sim/glink/emulator.h"
#include "sim/glink/registration.h"
#include "sim/glink/session_file.h"
#include "tests/common/temp_dir.h"
#include "tests/session/fake_telnet.h"

namespace fendrix::glinksim {
namespace {

using fendrix::testing::FakeHost;
using fendrix::testing::FakeTelnet;
using fendrix::testing::TempDir;

// Each test builds one emulator that keeps its files in a temp folder; its factory hands out a
// FakeTelnet sharing host_ and stores a raw pointer, so tests can drive the component that the
// emulator owns.
class EmulatoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A scale of 0.01 shortens the emulator's waits a hundredfold, so silence and turn timeouts
    // finish inside the test deadlines.
    platform::SetTimeScale(0.01);
    host_ = std::make_shared<FakeHost>();
    emulatore_ = std::make_unique<Emulatore>(dir_.path().string(), [this] {
      auto t = std::make_unique<FakeTelnet>(host_);
      telnet_ = t.get();
      return t;
    });
    emulatore_->OnEvento = [this](const Evento& e) { eventi_.push_back(e); };
  }

  // Events until `code` arrives (or the deadline).
  bool AttendiEvento(int code, int ms = 2000) {
    // Events are delivered only from Pump, so the loop pumps, then scans every event collected so
    // far; an event that came before the call also counts.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      platform::Pump();
      for (const Evento& e : eventi_)
        if (e.code == code) return true;
      g_usleep(1000);
    }
    return false;
  }
  // Codes in arrival order, so a test can compare the whole sequence.
  std::vector<int> Codici() const {
    std::vector<int> out;
    for (const Evento& e : eventi_) out.push_back(e.code);
    return out;
  }
  void Connetti(const std::string& host = "127.0.0.1:2323") {
    auto id = emulatore_->CreateSessionDescription("", 1, 1, host);
    emulatore_->ApplySessionDescription(id);
    emulatore_->Start();
    emulatore_->Connect();
  }

  TempDir dir_;
  std::shared_ptr<FakeHost> host_;
  FakeTelnet* telnet_ = nullptr;  // the emulator's own
  std::unique_ptr<Emulatore> emulatore_;
  std::vector<Evento> eventi_;
};

TEST_F(EmulatoreTest, TheHostHandsTheTurnBackAfterWritingAndFallingSilent) {
  // Clear screen, then cursor to row 6 column 1, so FindText reports the pair (column 1, row 6);
  // the answer's cursor move gives (12, 11) in the same way.
  host_->greeting = "\x1b[2J\x1b[6;1Hlogin: ";
  host_->onEnter = {"\x1b[2J\x1b[11;12HMATRICOLA"};
  Connetti();
  ASSERT_TRUE(AttendiEvento(glink::kEventTurnOk));
  EXPECT_EQ(Codici(), (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(host_->host, "127.0.0.1");
  EXPECT_EQ(host_->port, 2323);
  EXPECT_EQ(emulatore_->FindText("login", 1, 1, 1920), std::make_pair(1, 6));

  // Typing and its echo leave the turn where it is; the transmit key gives it to the host.
  eventi_.clear();
  emulatore_->Type("tjbgr");
  // Fifty 1 ms pumps leave time for the echo to come back; no event may arrive, because typing
  // keeps the turn.
  for (int i = 0; i < 50; ++i) platform::Pump(), g_usleep(1000);
  EXPECT_TRUE(eventi_.empty());
  emulatore_->PressKey(glink::kKeyTransmit);
  ASSERT_TRUE(AttendiEvento(glink::kEventTurnOk));
  // Transmit sends the typed text ended by a carriage return.
  EXPECT_EQ(host_->sent, "tjbgr\r");
  EXPECT_EQ(emulatore_->FindText("MATRICOLA", 1, 1, 1920), std::make_pair(12, 11));
  // Columns 12 to 20 of row 11 are nine cells, which hold exactly the nine letters.
  EXPECT_EQ(emulatore_->GetText(12, 11, 20, 11), "MATRICOLA");
}

TEST_F(EmulatoreTest, AHostThatNeverAnswersLosesTheTurn) {
  // host_ is left as made, so nothing answers, and the turn-lost event must come inside the longer
  // 5 s deadline.
  Connetti();
  ASSERT_TRUE(AttendiEvento(glink::kEventTurnKo, 5000));
  // The start matches the good connection, but the sequence ends in the lost-turn code rather than
  // 7.
  EXPECT_EQ(Codici(), (std::vector<int>{1, 3, 6}));
}

TEST_F(EmulatoreTest, LineEndsAreReportedByHowTheyEnded) {
  // Refused: the component reports the error, then the failed state.
  host_->connects = false;
  Connetti();
  // With connects false, the error is raised on the component by hand; the broken-line event must
  // carry that number and that text.
  telnet_->OnError(11001, "Connection refused");
  ASSERT_TRUE(AttendiEvento(glink::kEventLineBroken));
  EXPECT_EQ(eventi_.back().number, 11001);
  EXPECT_EQ(eventi_.back().text, "Connection refused");
  host_->connects = true;
  eventi_.clear();
  // The same emulator can connect again after a failed line, with no new session description.
  emulatore_->Connect();
  ASSERT_TRUE(AttendiEvento(glink::kEventConnected));
  // The host hangs up on the next transmit; after the disconnected event Type throws, so typing
  // needs a live line.
  host_->onEnter = {FakeHost::kHangUp};
  emulatore_->PressKey(glink::kKeyTransmit);
  ASSERT_TRUE(AttendiEvento(glink::kEventDisconnected));
  EXPECT_THROW(emulatore_->Type("x"), ErroreEmulatore);
}

TEST_F(EmulatoreTest, PrintoutsArriveAsDataEventsWhateverTheReadsSplit) {
  // The template's print type is 2, which sends printouts to the print file as the next test
  // shows; 3 turns them into data events.
  ASSERT_EQ(glink::DefaultSessionBytes()[glink::kPrintTypeAt], 2);
  emulatore_->SetConfigByte(glink::kPrintTypeAt, 3);
  Connetti();
  ASSERT_TRUE(AttendiEvento(glink::kEventConnected));
  // Start and end sequences cut across host writes, 8-bit CSI form too, Latin-1 letters.
  for (std::string piece : {std::string("ROW\x1b["), std::string("5iCIC N. 123\r\nCITT\xC0\x1b"),
                            std::string("[4iAFTER \x9b"
                                        "5iSECOND\x9b"
                                        "4"),
                            std::string("i")})
    telnet_->HostWrites(piece), platform::Pump();
  // Starts are ESC[5i or 5i after the 8-bit CSI byte 0x9B, and ends are ESC[4i or 4i after it;
  // each sequence is cut across writes, and the last write's lone "i" completes the second end.
  std::vector<std::string> stampe;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The list is rebuilt from all events on each pass, so the loop stops at two printouts or after
  // 2 s.
  while (stampe.size() < 2 && std::chrono::steady_clock::now() < until) {
    platform::Pump();
    stampe.clear();
    for (const Evento& e : eventi_)
      if (e.code == glink::kEventData) stampe.push_back(e.text);
  }
  // Latin-1 0xC0 from the host arrives as À in UTF-8, and the CR LF inside the printout is kept.
  ASSERT_EQ(stampe, (std::vector<std::string>{"CIC N. 123\r\nCITTÀ", "SECOND"}));
  // Only text outside the printouts reaches the screen: nine cells of row 1 hold ROW, AFTER and a
  // blank.
  EXPECT_EQ(emulatore_->GetText(1, 1, 9, 1), "ROWAFTER ");
}

TEST_F(EmulatoreTest, OtherPrintTypesAppendThePrintoutToThePrintFile) {
  Connetti();
  ASSERT_TRUE(AttendiEvento(glink::kEventConnected));
  // With print type 2 the text between the sequences, without them, lands in GLSTA.TXT in the
  // emulator's folder.
  telnet_->HostWrites("\x1b[5iPAGE 1\x1b[4i");
  for (int i = 0; i < 20; ++i) platform::Pump(), g_usleep(1000);
  EXPECT_EQ(TempDir::Read(dir_.File("GLSTA.TXT")), "PAGE 1");
  for (const Evento& e : eventi_) EXPECT_NE(e.code, glink::kEventData);
}

TEST_F(EmulatoreTest, CommandLanguage) {
  Connetti();
  ASSERT_TRUE(AttendiEvento(glink::kEventConnected));
  const std::string file = dir_.File("glVar.dat");
  // CFIX sets session byte 2433, the print type position checked at the end, to 3; CRDB reads it
  // into %1, fopen opens file #1, and fwtblock writes it as the text "3"; semicolons separate the
  // commands, extra blanks allowed.
  emulatore_->ExecuteCommand("CFIX 2433 3");
  emulatore_->ExecuteCommand("CRDB %1 2433; fopen #1 IO \"" + file + "\";  fwtblock #1 %1");
  EXPECT_EQ(TempDir::Read(file), "3");
  // ctrl-e goes to the host as the single byte 0x05.
  emulatore_->ExecuteCommand("keys ctrl-e");
  EXPECT_EQ(host_->sent, "\x05");

  struct Rifiuto {
    const char* comando;
    const char* testo;
  };
  // Each refusal throws with a message holding the fragment: 3217 is past the last position of a
  // 3217-byte session, 256 does not fit a byte, #2 was never opened, ctrl-1 names no key.
  for (const Rifiuto& r :
       {Rifiuto{"CFIX 3217 1", "Posizione fuori"}, Rifiuto{"CFIX 2433 256", "fuori da un byte"},
        Rifiuto{"CRDB %1 x", "Numero non valido"}, Rifiuto{"fwtblock #2 %1", "non aperto"},
        Rifiuto{"keys ctrl-1", "Tasto sconosciuto"}, Rifiuto{"FORMAT C:", "Comando sconosciuto"},
        Rifiuto{"fopen #1 IO \"/nonexistent/dir/f\"", "No such file"},
        Rifiuto{"fopen #1 IO \"unterminated", "Virgolette"}}) {
    try {
      emulatore_->ExecuteCommand(r.comando);
      ADD_FAILURE() << r.comando << " accepted";
    } catch (const ErroreEmulatore& e) {
      EXPECT_NE(std::string(e.what()).find(r.testo), std::string::npos) << r.comando << ": " << e.what();
    }
  }
  // The refused CFIX left the byte at the 3 that the first CFIX wrote.
  EXPECT_EQ(emulatore_->ConfigByte(glink::kPrintTypeAt), 3);
}

TEST_F(EmulatoreTest, SessionFilesAreCheckedAndGiveTheTerminalType) {
  auto bytes = glink::DefaultSessionBytes();
  // Fifteen characters ending in two blanks go after the length byte; the read gives the 13
  // letters, so it trims blanks and does not stop after the length byte's 5.
  std::string tt = "VT220-FENDRIX  ";
  std::copy(tt.begin(), tt.end(), bytes.begin() + glink::kTerminalTypeAt + 1);  // length byte stays 5
  // A full good file, one a byte short at 3216, and one of the right size whose content is not a
  // session.
  dir_.Write("GLWINC.BUONO", std::string(bytes.begin(), bytes.end()));
  dir_.Write("GLWINC.CORTO", std::string(bytes.begin(), bytes.end() - 1));
  dir_.Write("GLWINC.ALTRO", std::string(glink::kSessionFileSize, 'x'));

  emulatore_->SelectConfiguration("BUONO");
  EXPECT_EQ(emulatore_->TerminalType(), "VT220-FENDRIX");
  struct Caso {
    const char* nome;
    const char* motivo;
  };
  // MANCANTE has no file, and its error must name GLWINC.MANCANTE.
  for (const Caso& c : {Caso{"CORTO", "3216 byte invece di 3217"}, Caso{"ALTRO", "non è un file di sessione"},
                        Caso{"MANCANTE", "GLWINC.MANCANTE"}}) {
    try {
      emulatore_->SelectConfiguration(c.nome);
      ADD_FAILURE() << c.nome << " accepted";
    } catch (const ErroreEmulatore& e) {
      EXPECT_NE(std::string(e.what()).find(c.motivo), std::string::npos) << e.what();
    }
  }
  // These free functions read the terminal type and host straight from raw session bytes.
  EXPECT_EQ(TerminalTypeOf(glink::DefaultSessionBytes()), "VT220");
  EXPECT_EQ(HostOf(glink::DefaultSessionBytes()), "mctc.velmoria");
}

// Registration is tried against three registry files: none yet, a REGEDIT4 text file, and a UTF-16
// little-endian file that starts with its byte order mark.
TEST(RegistrazioneTest, TheTwoKeysNameTheProgramInEitherEncoding) {
  TempDir dir;
  struct Caso {
    const char* nome;
    std::string contenuto;  // empty: no file yet
  };
  // Each ASCII byte of the header is followed by a zero byte, which makes UTF-16 little-endian
  // text.
  const std::string utf16 = std::string("\xFF\xFE", 2) + [] {
    std::string s;
    for (char c : std::string("Windows Registry Editor Version 5.00\r\n")) s += c, s += '\0';
    return s;
  }();
  for (const Caso& c :
       {Caso{"nuovo", ""}, Caso{"regedit4", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"a\"=\"b\""},
        Caso{"utf16", utf16}}) {
    SCOPED_TRACE(c.nome);
    std::string file = dir.File(std::string(c.nome) + ".reg");
    if (!c.contenuto.empty()) dir.Write(std::string(c.nome) + ".reg", c.contenuto);
    ::setenv("FENDRIX_REGISTRY", file.c_str(), 1);
    std::string why;
    // On failure, why holds the reason that goes into the assertion message.
    ASSERT_TRUE(RegisterServer("/opt/glink/gl.exe", why)) << why;
    for (const char* key : {glink::kTypeLibKey, glink::kLocalServerKey})
      EXPECT_EQ(std::get<std::string>(RegReadValue("HKEY_CLASSES_ROOT", key, "")), "/opt/glink/gl.exe");
    // Registering again the same program adds nothing; another folder replaces it.
    std::string prima = TempDir::Read(file);
    // Registering the same path again must leave the file byte for byte unchanged.
    ASSERT_TRUE(RegisterServer("/opt/glink/gl.exe", why));
    EXPECT_EQ(TempDir::Read(file), prima);
    // A path in a different folder, with a blank in it, replaces the value.
    ASSERT_TRUE(RegisterServer("/srv/glink 2/gl.exe", why));
    EXPECT_EQ(std::get<std::string>(RegReadValue("HKEY_CLASSES_ROOT", glink::kLocalServerKey, "")),
              "/srv/glink 2/gl.exe");
  }
  ::unsetenv("FENDRIX_REGISTRY");
}

}  // namespace
}  // namespace fendrix::glinksim
