// `gorvin` as a user runs it, with the stand-in emulator and mctc-sim: one JSON line per operation,
// the emulator's events on standard error, the exit status, and a signal during a wait.
#include <signal.h>

#include <filesystem>

#include "tests/apps/program_run.h"
#include "tests/glinkdriver/gorvin_fixture.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fendrix::gorvin {
namespace {

namespace fs = std::filesystem;
using fendrix::testing::ProgramRun;
using fendrix::testing::RunProgram;
using fendrix::testing::TempDir;

// Each test gets the fixture's installation plus a copy of the emulator program as gl.exe; SetUp
// then clears the emulator keys so that WalkThrough must register it.
class GorvinCliTest : public fendrix::testing::GorvinTest {
 protected:
  void SetUp() override {
    GorvinTest::SetUp();
    fs::copy_file(FENDRIX_GLINK_SIM, cartella_ + "gl.exe");
    ScriviRegistro("", "");  // registered by the walk-through itself
  }
  void AvviaHost(std::vector<std::string> args = {}) {
    sim_ = std::make_unique<fendrix::testing::MctcSim>(args, 0.05);
    ScriviHost("127.0.0.1", std::to_string(sim_->port()));
  }
  ProgramRun Gorvin(std::vector<std::string> args) {
    ProgramRun r;
    // Operator and agency go on the command line, the password only through the environment, so
    // WalkThrough can check that standard output never shows it.
    r.argv = {fendrix::test::Binary("apps/gorvin/gorvin"), "--matricola", "OPER000001", "--agenzia", "AG01"};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.env = {{"FENDRIX_PASSWORD", "PASSWD01"}};
    // A run still alive after 60 s is killed and flagged killedAtDeadline.
    r.deadline = std::chrono::seconds(60);
    return r;
  }
  // Processes still running the emulator program of this installation.
  int EmulatoriInEsecuzione() const {
    int n = 0;
    // Counts /proc entries whose exe link resolves to this installation's gl.exe; with the
    // error_code overload, unreadable or non-process entries give an empty path and do not throw.
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      if (fs::read_symlink(e.path() / "exe", ec) == fs::path(cartella_ + "gl.exe")) ++n;
    }
    return n;
  }

  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_F(GorvinCliTest, WalkThrough) {
  AvviaHost();
  // The installation is found when the object is made: registered in one run, used in the next.
  auto reg = RunProgram(Gorvin({"GL_RegServer", cartella_}), root_);
  EXPECT_EQ(reg.status, 0) << reg.err;
  ASSERT_EQ(reg.lines.size(), 1u);
  EXPECT_EQ(reg.lines[0]["result"], "OK");
  EXPECT_EQ(reg.lines[0]["properties"]["GL_REGPATH_FOUND"], "");
  EXPECT_NE(TempDir::Read(dir_.File("registry.reg")).find(cartella_ + "gl.exe"), std::string::npos);

  // In this run the object finds the folder when made; after the refused SetFunction ABCDE, which
  // answers 88, the list goes on, StopGlink still runs and the exit status is 1.
  auto o = RunProgram(Gorvin({"ReConfigGlink", "3", "Connessione", "SetFunction", "AGTP", "SetFunction",
                              "ABCDE", "StopGlink"}),
                      root_);
  ASSERT_FALSE(o.killedAtDeadline);
  EXPECT_EQ(o.status, 1) << o.err;  // the five-letter code is refused
  struct Riga {
    const char* operazione;
    nlohmann::json risultato;
    const char* stato;
  };
  // ReConfigGlink reports no result, hence null.
  const std::vector<Riga> attese = {{"ReConfigGlink", nullptr, ""},
                                    {"Connessione", 0, "Connessione avvenuta con successo"},
                                    {"SetFunction", 1, "Connessione avvenuta con successo"},
                                    {"SetFunction", 88, "Connessione avvenuta con successo"},
                                    {"StopGlink", 1, "Disconnesso OK"}};
  ASSERT_EQ(o.lines.size(), attese.size()) << o.out;
  for (std::size_t i = 0; i < attese.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.lines[i]["operation"], attese[i].operazione);
    EXPECT_EQ(o.lines[i]["result"], attese[i].risultato);
    EXPECT_EQ(o.lines[i]["properties"]["GL_STATUS"], attese[i].stato);
  }
  EXPECT_EQ(o.lines[0]["properties"]["GL_REGPATH_FOUND"], cartella_);
  // Emulator events reach standard error as code, number and text.
  EXPECT_NE(o.err.find("onGlinkEvent: 3 0 CONNECTED"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("onGlinkEvent: 7 0 TURNO OK"), std::string::npos);
  EXPECT_EQ(o.out.find("PASSWD01"), std::string::npos);
  // After StopGlink no process of this installation's emulator remains.
  EXPECT_EQ(EmulatoriInEsecuzione(), 0);
}

TEST_F(GorvinCliTest, ASignalEndsTheWaitAndTheEmulator) {
  // The silent-start host never hands over the first turn; the registry names gl.exe so
  // Connessione can start the emulator.
  AvviaHost({"--fault", "silent-start"});
  ScriviRegistro(cartella_ + "gl.exe", cartella_ + "gl.exe");
  ::setenv("FENDRIX_TIME_SCALE", "1", 1);  // the first turn's wait would take 15 s
  auto r = Gorvin({"Connessione", "SetFunction", "AGTP"});
  // SIGTERM is sent once an emulator process appears, while Connessione is waiting for the turn.
  r.signalWhen = [this](pid_t) { return EmulatoriInEsecuzione() > 0 ? SIGTERM : 0; };
  auto inizio = std::chrono::steady_clock::now();
  auto o = RunProgram(r, root_);
  // At scale 1 the wait would last 15 s, so ending under 10 s shows the signal cut it short.
  EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(10));
  // 128 + 15 = 143; only Connessione is reported, with result 1 and the signal name, and
  // SetFunction never runs.
  EXPECT_EQ(o.status, 128 + SIGTERM) << o.err;
  ASSERT_EQ(o.lines.size(), 1u) << o.out;
  EXPECT_EQ(o.lines[0]["operation"], "Connessione");
  EXPECT_EQ(o.lines[0]["result"], 1);
  EXPECT_EQ(o.lines[0]["interrupted"], "SIGTERM");
  EXPECT_EQ(EmulatoriInEsecuzione(), 0);
}

TEST_F(GorvinCliTest, AWrongListRunsNothing) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"Connessione", "Boh"}, {"SetFunction"}, {"ConfiguraGlink", "glStampante"}}) {
    // Status 2 with no JSON line means the whole list is checked before any operation runs.
    auto o = RunProgram(Gorvin(args), root_);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(o.lines.empty());
  }
}

}  // namespace
}  // namespace fendrix::gorvin
