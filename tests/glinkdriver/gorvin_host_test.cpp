// Gorvin with the real stand-in emulator process (gl.exe over its D-Bus peer connection) and
// mctc-sim over real telnet: login outcomes, function codes, disconnection, the emulator's end.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/text.h"
#include "glinkdriver/glink_api.h"
#include "glinkdriver/glink_bus.h"
#include "glinkdriver/gorvin_impl.h"
#include "gorvin/Gorvin.h"
#include "tests/glinkdriver/gorvin_fixture.h"
#include "tests/session/mctc_sim_process.h"

namespace fendrix::gorvin {
namespace {

namespace fs = std::filesystem;
using fendrix::testing::TempDir;

// The emulator processes started by this test process (children whose program is gl.exe).
std::vector<pid_t> EmulatoriFigli() {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    // A process that ends between the directory listing and this read sets ec and is skipped. Only
    // the executable's file name is compared, so any copy named gl.exe counts.
    if (fs::read_symlink(e.path() / "exe", ec).filename() != "gl.exe" || ec) continue;
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state;
    pid_t ppid = 0;
    // The stat fields are read in order: pid, command, state, then parent pid. Zombies (state Z)
    // are left out because they have ended but have not yet been reaped.
    stat >> pid >> comm >> state >> ppid;
    if (ppid == ::getpid() && state != "Z") out.push_back(std::stoi(pid));
  }
  return out;
}

// Signal 0 only checks that the process exists. An unreaped zombie still passes, so false means
// the process has ended and has also been reaped.
bool Vivo(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

class GorvinHostTest : public fendrix::testing::GorvinTest {
 protected:
  void SetUp() override {
    GorvinTest::SetUp();
    // Puts the simulator where the installation expects the emulator. cartella_ is joined without
    // a separator, so it already ends in one.
    fs::copy_file(FENDRIX_GLINK_SIM, cartella_ + "gl.exe");
  }

  void AvviaHost(std::vector<std::string> args = {}) {
    // Every host started here writes its journal into root_/journal, which Journal() reads back.
    args.insert(args.end(), {"--journal", root_ + "/journal"});
    // Assigning a new simulator destroys the previous one, so each loop case in a test gets a
    // fresh host.
    sim_ = std::make_unique<fendrix::testing::MctcSim>(args, 0.05);
    // Points the product configuration at the simulator's port, which is known only once the
    // simulator has started.
    ScriviHost("127.0.0.1", std::to_string(sim_->port()));
  }

  // The file numbered 1 belongs to the first session. The raw extension holds what was typed to
  // the host; log holds the simulator's own account of the session.
  std::string Journal(const std::string& ext = "raw") { return TempDir::Read(root_ + "/journal/1." + ext); }

  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_F(GorvinHostTest, LoginOutcomes) {
  struct Caso {
    const char* nome;
    std::vector<std::string> faults;
    const char* password;
    std::int16_t risultato;
    const char* stato;
    // StatoSessione after the attempt: 1 when logged in, 555 when the host answered with a
    // refusal, and 0 when no session came about.
    std::int16_t sessione;
  };
  for (const Caso& c :
       {Caso{"accepted", {}, "PASSWD01", 0, "Connessione avvenuta con successo", 1},
        Caso{"host's message",
             {"--fault", "refuse-login"},
             "PASSWD01",
             1,
             "ACCESSO NON CONSENTITO - UTENZA SOSPESA",
             555},
        Caso{"wrong password", {}, "WRONGPWD", 1, "MATRICOLA O PASSWORD ERRATA", 555},
        Caso{
            "silent host", {"--fault", "silent-start"}, "PASSWD01", 1, "Errore in fase di connessione", 0}}) {
    SCOPED_TRACE(c.nome);
    // Each case starts its own host with its own --fault arguments, so no host answers for another
    // case.
    AvviaHost(c.faults);
    Gorvin g;
    auto inizio = std::chrono::steady_clock::now();
    // Connessione returns 0 on success and 1 in every failing case here. Only the status text
    // tells the failures apart.
    EXPECT_EQ(g.Connessione("OPER000001", c.password, "AG01", false), c.risultato);
    EXPECT_EQ(g.GL_STATUS(), c.stato);
    EXPECT_EQ(g.StatoSessione(), c.sessione);
    // The silent host costs the first turn's bound, no more.
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(5));
    // Only a host that answered received the login, so the silent host's journal is not checked.
    if (c.sessione != 0) {
      EXPECT_EQ(g.GL_STATO_CONNESSIONE(), "Connesso");
      // The first 25 journal bytes are the login screen: the 6-byte tjbgr\r, the 10-character
      // operator, the 8-character password and the transmit \r (6 + 10 + 8 + 1 = 25).
      EXPECT_EQ(Journal().substr(0, 25), "tjbgr\rOPER000001" + std::string(c.password) + "\r");
    }
  }
}

TEST_F(GorvinHostTest, FunctionCodesAndDisconnection) {
  AvviaHost();
  Gorvin g;
  ASSERT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", true), 0);
  // Kept to show that the second Connessione below does not start another emulator.
  const pid_t pid = g.EmulatorePid();

  // A second connection while connected answers at once and leaves the emulator alone.
  EXPECT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  EXPECT_EQ(g.EmulatorePid(), pid);
  // Registration is refused while connected, and the refusal comes back as a text rather than a
  // result code.
  EXPECT_EQ(g.GL_RegServer(cartella_), "Impossibile registrare. Connessione Attiva.");

  struct Caso {
    const char* codice;
    std::int16_t risultato;
  };
  for (const Caso& c :
       {Caso{"AGTP", 1}, Caso{"ZZZZ", 88}, Caso{"ABCDE", 88}, Caso{"", 88}, Caso{"MPAS", 1}}) {
    SCOPED_TRACE(c.codice);
    EXPECT_EQ(g.SetFunction(c.codice), c.risultato);
  }
  // After the 25 login bytes the journal holds ZZZZ but not ABCDE or the empty code. So the
  // unknown four-letter code reached the host and was refused there, while the wrong-length codes
  // never went out. The literal is split after \x05 because A is a hex digit and would otherwise
  // extend the escape.
  EXPECT_EQ(Journal().substr(25),
            "\x05"
            "AGTP\r\x05ZZZZ\r\x05MPAS\r");

  // StopGlink returns 1 when it ended a connection and 0 when there was none. A function sent
  // after the stop returns 0 without reaching the host.
  EXPECT_EQ(g.StopGlink(), 1);
  EXPECT_EQ(g.GL_STATUS(), "Disconnesso OK");
  EXPECT_EQ(g.GL_STATO_CONNESSIONE(), "Disconnesso");
  EXPECT_EQ(g.SetFunction("AGTP"), 0);
  EXPECT_EQ(g.StopGlink(), 0);
  EXPECT_EQ(g.GL_STATUS(), "Glink non risulta connesso");
}

TEST_F(GorvinHostTest, ManualConnectionWithoutAgencyUsesZeros) {
  AvviaHost();
  Gorvin g;
  EXPECT_EQ(g.ConnessioneManuale("OPER000002", "PASSWD02"), 0);
  EXPECT_EQ(g.GL_STATUS(), "Connessione avvenuta con successo");
  // The stored credentials serve the check of the operator too.
  EXPECT_EQ(g.StopGlink(), 1);
  EXPECT_EQ(g.ControlloMatricola(), 0);
}

TEST_F(GorvinHostTest, HostDroppingTheLineDuringAFunctionWait) {
  // The drop-at=agtp option makes the host close the line when AGTP arrives, while Gorvin waits
  // for the answer.
  AvviaHost({"--fault", "drop-at=agtp"});
  Gorvin g;
  ASSERT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  // A line lost during the wait returns 0, the same as when not connected. The object is left
  // fully disconnected, so the later StopGlink finds nothing to stop.
  EXPECT_EQ(g.SetFunction("AGTP"), 0);
  EXPECT_EQ(g.GL_STATUS(), "Disconnesso dal server");
  EXPECT_EQ(g.GL_STATO_CONNESSIONE(), "Disconnesso");
  EXPECT_EQ(g.StatoSessione(), 0);
  EXPECT_EQ(g.StopGlink(), 0);
}

// With GL_DEBUG the transmit key of the login is the operator's: Gorvin types and waits for whatever
// event comes next (here the host going away), never pressing the key itself.
TEST_F(GorvinHostTest, DebugLeavesTheTransmitKeyToTheOperator) {
  AvviaHost();
  // Polls the journal up to 1000 times, 5 ms apart (5 s in all), for the typed login. It then
  // waits 100 ms more so Gorvin is already waiting for the next event.
  std::thread host([this] {
    for (int i = 0; i < 1000 && Journal().find("tjbgr") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Destroying the simulator ends the host, and that is the event that releases the waiting
    // Connessione.
    sim_.reset();
  });
  Gorvin g;
  g.GL_DEBUG(true);
  auto inizio = std::chrono::steady_clock::now();
  // Returns 1 because the host went away before any login was transmitted.
  EXPECT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 1);
  host.join();
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(5));
  EXPECT_EQ(g.GL_STATUS(), "Errore in fase di connessione");
  EXPECT_EQ(g.GL_STATO_CONNESSIONE(), "Disconnesso");
  // The journal holds exactly the five typed bytes with no trailing \r, so Gorvin never pressed
  // transmit.
  EXPECT_EQ(Journal(), "tjbgr");
}

TEST_F(GorvinHostTest, TheEmulatorEndsWithTheObject) {
  AvviaHost();
  pid_t pid = 0;
  {
    Gorvin g;
    ASSERT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
    pid = g.EmulatorePid();
    ASSERT_TRUE(Vivo(pid));
    // A new connection releases the old automation object; its emulator goes by itself.
    EXPECT_EQ(g.StopGlink(), 1);
    ASSERT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
    EXPECT_NE(g.EmulatorePid(), pid);
    pid = g.EmulatorePid();
  }
  // Leaving the scope destroys the object, which must end its emulator. The empty child list below
  // shows that the first emulator also ended and was reaped.
  EXPECT_FALSE(Vivo(pid));
  EXPECT_TRUE(EmulatoriFigli().empty());
}

TEST_F(GorvinHostTest, AnEmulatorThatDiesMidWait) {
  AvviaHost({"--fault", "silent-start"});
  std::atomic<bool> ucciso{false};
  // Killed while the connection waits for the host's first turn (which the silent host never
  // gives: the turn would be lost after 0.75 s at this time scale).
  std::thread killer([&] {
    // Polls every 5 ms, for up to 500 rounds, for an emulator child. When one appears it waits 300
    // ms, so Connessione is inside its wait for the first turn, and then kills it. ucciso is
    // checked only by the outer loop, so every child found in that round gets the kill.
    for (int i = 0; i < 500 && !ucciso; ++i) {
      for (pid_t p : EmulatoriFigli()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ucciso = ::kill(p, SIGKILL) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Gorvin g;
  auto inizio = std::chrono::steady_clock::now();
  EXPECT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 1);
  killer.join();
  ASSERT_TRUE(ucciso);
  EXPECT_EQ(g.GL_STATUS(), "Errore in fase di connessione");
  EXPECT_EQ(g.StatoSessione(), 0);
  // Under 700 ms, which is below the 0.75 s turn limit. So the failure comes from noticing the
  // emulator's death, not from the turn timing out.
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::milliseconds(700));
  EXPECT_EQ(g.GL_STATO_CONNESSIONE(), "Disconnesso");
  // The death is also reported as a warning, which the fixture gathers in avvisi_.
  EXPECT_TRUE(Avvisato("l'emulatore è terminato")) << ::testing::PrintToString(avvisi_);
}

TEST_F(GorvinHostTest, BadInstallationsGiveClearTexts) {
  AvviaHost();
  struct Caso {
    const char* nome;
    // Changes the installation before the attempt. The cases run in order on one installation, so
    // each case must set what it relies on.
    std::function<void()> prepara;
    const char* avviso;
  };
  for (const Caso& c :
       {Caso{"program missing", [&] { ScriviRegistro(cartella_ + "gl.exe", root_ + "/missing/gl.exe"); },
             "/missing/gl.exe: No such file or directory"},
        Caso{"not a program",
             [&] {
               dir_.Write("notes.txt", "hello");
               ::chmod(dir_.File("notes.txt").c_str(), 0755);
               ScriviRegistro(cartella_ + "gl.exe", dir_.File("notes.txt"));
             },
             "notes.txt"},
        Caso{"session file of the wrong size",
             [&] {
               // Restores the real registered emulator, so in this case only the session file is
               // wrong.
               ScriviRegistro(cartella_ + "gl.exe", cartella_ + "gl.exe");
               // One byte short of the 3217 bytes the warning expects the session file to have.
               dir_.Write("glink/GLWINC.FENDRIX", std::string(3216, '\0'));
             },
             "3216 byte invece di 3217"}}) {
    SCOPED_TRACE(c.nome);
    c.prepara();
    // Drops warnings from earlier cases so that Avvisato sees only this attempt's.
    avvisi_.clear();
    Gorvin g;
    EXPECT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 1);
    EXPECT_EQ(g.GL_STATUS(), "Errore in fase di connessione");
    EXPECT_TRUE(Avvisato(c.avviso)) << ::testing::PrintToString(avvisi_);
  }
}

TEST_F(GorvinHostTest, PrintTypeOfTheRunningEmulator) {
  AvviaHost();
  Gorvin g;
  g.GL_TERMINAL_TYPE_RESPONSE("VT220-FENDRIX");
  // Applied before connecting, so the emulator starts with the terminal-type answer set just
  // above.
  g.ReConfigGlink(TypeFileText);
  ASSERT_EQ(g.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  // The session file's terminal-type answer is what the host was told.
  EXPECT_NE(Journal("log").find("terminal type VT220-FENDRIX"), std::string::npos);
  EXPECT_EQ(g.CheckPrinterConfig(), "2");
  for (int tipo : {TypeGlAPI_Text, TypeWindowsGUI, TypeWindowsText}) {
    SCOPED_TRACE(tipo);
    // Each change returns 0. The new type then shows, as its decimal text, both in
    // CheckPrinterConfig and in the glTipoStampa setting.
    EXPECT_EQ(g.CambiaTipoStampa(tipo), 0);
    EXPECT_EQ(g.CheckPrinterConfig(), std::to_string(tipo));
    EXPECT_EQ(g.PrelevaConfGlink(glTipoStampa), std::to_string(tipo));
  }
  // A value the emulator refuses leaves the print type as it was.
  EXPECT_EQ(g.CambiaTipoStampa(300), 0);
  EXPECT_EQ(g.CheckPrinterConfig(), "1");
}

TEST_F(GorvinHostTest, RegistrationThroughTheEmulatorProgram) {
  // Empties both registry entries, so no emulator path is found before registering.
  ScriviRegistro("", "");
  Gorvin g;
  ASSERT_EQ(g.GL_REGPATH_FOUND(), "");
  EXPECT_EQ(g.GL_RegServer(cartella_), "OK");
  auto scadenza = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The registration is written by the emulator program, so it is polled with a new Gorvin each
  // time, every 10 ms for at most 10 s.
  while (Gorvin().GL_REGPATH_FOUND() != cartella_ && std::chrono::steady_clock::now() < scadenza)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Gorvin().GL_REGPATH_FOUND(), cartella_);
}

// The emulator's automation interface on its own: a booking typed through it (the keystrokes the
// host session sends for the AGTP example case) gets its printout back as a data event.
TEST_F(GorvinHostTest, PrintoutsComeAsDataEvents) {
  AvviaHost();
  // Drives the emulator directly, without Gorvin. Events are collected into eventi, and attendi
  // polls them (Attendi(2000, 10, ...)) for one with a given code.
  auto api = GlinkApi::Create(cartella_ + "gl.exe");
  std::vector<GlinkEvent> eventi;
  api->onEvent = [&](const GlinkEvent& e) { eventi.push_back(e); };
  auto attendi = [&](int codice) {
    return Attendi(2000, 10, [&] {
      return std::any_of(eventi.begin(), eventi.end(), [&](const GlinkEvent& e) { return e.code == codice; });
    });
  };
  // The host is given as address:port in the session description. The print.type=GlinkApi setting
  // is what sends printouts through the automation interface.
  auto id = api->CreateSessionDescription("", 1, 1, "127.0.0.1:" + std::to_string(sim_->port()));
  api->AddSetting(id, "print.type=GlinkApi");
  api->ApplySessionDescription(id);
  api->Start();
  api->SetEventMask(0);
  api->Connect();
  ASSERT_TRUE(attendi(glink::kEventTurnOk));
  // 1920 cells is the whole 80 by 24 screen, searched from row 1, column 1. The host's login
  // prompt is on row 6.
  EXPECT_EQ(api->FindText("login", {1, 1}, 1920).value().row, 6);

  // The recorded session ends with DISC: everything before it.
  std::string tasti =
      TempDir::Read(std::string(FENDRIX_SOURCE_DIR_DEFAULT) + "/tests/transactions/golden/persona.raw");
  // The recording must end with the 6 bytes \x05DISC\r. They are cut off so the session is not
  // closed before the printout is checked.
  ASSERT_EQ(tasti.substr(tasti.size() - 6),
            "\x05"
            "DISC\r");
  tasti.resize(tasti.size() - 6);
  // Splitting on \r gives one piece per screen, each followed by its own transmit.
  std::vector<std::string> schermate = text::Split(tasti, "\r");
  schermate.pop_back();  // after the last transmit key
  for (const std::string& s : schermate) {
    eventi.clear();
    // An empty piece stands for a screen answered with transmit alone.
    if (!s.empty()) api->Type(s);
    api->PressKey(glink::kKeyTransmit);
    // eventi is cleared before each transmit, so only the host's new turn lets the next screen be
    // typed.
    ASSERT_TRUE(attendi(glink::kEventTurnOk)) << s;
  }
  EXPECT_NE(api->GetText({1, 24}, {80, 24}).find("AGTP EFFETTUATA"), std::string::npos);
  // The printout can come after the turn, so it is waited for on its own.
  ASSERT_TRUE(attendi(glink::kEventData));
  auto stampa = std::find_if(eventi.begin(), eventi.end(), [](const GlinkEvent& e) { return e.code == 11; });
  EXPECT_NE(stampa->text.find("INTESTATARIO   ROSSI MARIO"), std::string::npos) << stampa->text;
  // number counts the printout in Latin-1 bytes while text is UTF-8. For example, an à takes two
  // bytes in text but counts as one.
  EXPECT_EQ(stampa->number, static_cast<int>(text::Utf8ToLatin1(stampa->text).size()));
  // The journal holds exactly the typed keys, final transmit \r included and DISC excluded, with
  // no login bytes before them.
  EXPECT_EQ(TempDir::Read(root_ + "/journal/1.raw"), tasti);
}

}  // namespace
}  // namespace fendrix::gorvin
