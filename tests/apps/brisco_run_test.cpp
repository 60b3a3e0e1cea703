// `brisco run` as a user runs it, against mctc-sim: one JSON line per operation with every property,
// the exit status, and a quiet standard error when it is not a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using fendrix::test::Binary;
using fendrix::test::Source;

using fendrix::test::ReadAll;

struct Outcome {
  int status = -1;
  std::vector<Json> lines;
  std::string err;
};

class BriscoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-brisco-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(std::vector<std::string>{}, 0.1);
    fendrix::test::WriteHostConfig(dir_, sim_->port());
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {Binary("apps/brisco/brisco"), "run"});
    const std::string out = dir_ + "/out.jsonl", err = dir_ + "/err.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      ::setenv("FENDRIX_REGISTRY", (dir_ + "/fendrix.reg").c_str(), 1);
      ::setenv("FENDRIX_TIME_SCALE", "0.1", 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Outcome o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(ReadAll(out));
    for (std::string line; std::getline(lines, line);) o.lines.push_back(Json::parse(line));
    o.err = ReadAll(err);
    return o;
  }

  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

const char* kProperties[] = {"GL_ESITO",
                             "GL_STATUS",
                             "GL_BLOCCO",
                             "TipoPratica",
                             "CodicePrenotazione",
                             "CausaleDiRitorno",
                             "TargaDiRitorno",
                             "CFdiRitorno",
                             "CICdiRitorno",
                             "DomandaDiRitorno",
                             "CodiceImpresaDiRitorno",
                             "TelaioDiRitorno",
                             "BufferStampa"};

TEST_F(BriscoRun, OneLinePerOperationWithEveryPropertyAndExitStatus) {
  const std::string xsd = Source("examples/schemas/");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> operations;
    std::vector<int> results;
  } cases[] = {
      {"login only",
       {"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01"},
       0,
       {"Connessione", "StopGlink"},
       {0, 1}},
      {"two cases, one refused",
       {"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd", xsd, "--submit",
        Source("examples/agtp/persona.xml"), "--submit", Source("examples/agtp/targa_non_valida.xml")},
       1,
       {"Connessione", "XML_Read_And_Send", "XML_Read_And_Send", "StopGlink"},
       {0, 0, 1, 1}},
      {"wrong password: nothing submitted",
       {"--matricola", "OPER000001", "--password", "SBAGLIAT", "--agenzia", "AG01", "--xsd", xsd, "--submit",
        Source("examples/agtp/persona.xml")},
       1,
       {"Connessione", "StopGlink"},
       {1, 1}},
  };
  for (const auto& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.name;
    ASSERT_EQ(o.lines.size(), c.operations.size()) << c.name;
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
      EXPECT_EQ(o.lines[i]["operation"], c.operations[i]) << c.name;
      EXPECT_EQ(o.lines[i]["result"], c.results[i]) << c.name << " " << o.lines[i].dump();
      for (const char* key : kProperties)
        EXPECT_TRUE(o.lines[i]["properties"].contains(key)) << c.name << " " << key;
    }
    EXPECT_EQ(o.err, "") << c.name << ": no progress lines when standard error is not a terminal";
  }
}

TEST_F(BriscoRun, SubmissionCarriesTheOutcome) {
  Outcome o =
      Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
           Source("examples/schemas/"), "--submit", Source("examples/agtp/ente_sede_secondaria.xml")});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 3u);
  const Json& p = o.lines[1]["properties"];
  EXPECT_EQ(p["TipoPratica"], "AGTP");
  EXPECT_EQ(p["GL_BLOCCO"], "AGTP");
  EXPECT_EQ(p["TargaDiRitorno"], "CEZ456KL");
  EXPECT_NE(p["GL_ESITO"].get<std::string>().find("AGTP EFFETTUATA"), std::string::npos);
  EXPECT_NE(p["BufferStampa"].get<std::string>().find("AUTOTRASPORTI VERDI S.R.L."), std::string::npos);
  EXPECT_EQ(o.lines[2]["properties"]["GL_STATUS"], "Disconnesso OK");
}

// --trace: the whole host dialogue for support, readable, private, and without the password.
TEST_F(BriscoRun, TraceHoldsTheDialogueAndNoPassword) {
  const std::string trace = dir_ + "/trace.txt";
  Outcome o =
      Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
           Source("examples/schemas/"), "--submit", Source("examples/agtp/persona.xml"), "--trace", trace});
  ASSERT_EQ(o.status, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(::stat(trace.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string t = ReadAll(trace);
  EXPECT_EQ(t.find("PASSWD01"), std::string::npos) << t;
  for (const char* wanted : {
           "SEND \"OPER000001********\"",                                 // the login, password masked
           "SEND \"*GTPIOPER0000RSSMRA80A01H501UAAB123CD 12122026ROSSI",  // the typed form
           "SCREEN transmitted",                                          // the screen at transmission
           "    |Cognome/Denominazione ROSSI ",                           // ... with the form on it
           "RECV \"\\x1b[24;1H\\x1b[2K\\x1b[1mAGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO",  // answer
           "MESSAGE GetMessage() \"AGTP EFFETTUATA",  // the message read
           "EVENT printout begins",
           "SEND \"DISC\"",
       }) {
    EXPECT_NE(t.find(wanted), std::string::npos) << wanted;
  }
}

TEST_F(BriscoRun, TraceGoesOnlyIntoAPrivateRegularFileOfTheUsersOwn) {
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "keep me";
  const std::string link = dir_ + "/link.txt";
  fs::create_symlink(victim, link);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string linked = dir_ + "/linked.txt";
  fs::create_hard_link(victim, linked);
  const std::string old = dir_ + "/old.txt";
  std::ofstream(old) << "an earlier trace";
  fs::permissions(old, fs::perms(0644));

  const struct {
    std::string path;
    int status;
    const char* reason;
  } cases[] = {
      {link, 2, "symbolic link"},
      {fifo, 2, "not a regular file"},
      {dir_, 2, "not a regular file"},
      {linked, 2, "hard links"},
      {dir_ + "/missing/trace.txt", 2, "No such file"},
      {old, 0, ""},  // an earlier trace of the user's: emptied and made private
  };
  for (const auto& c : cases) {
    Outcome o =
        Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--trace", c.path});
    EXPECT_EQ(o.status, c.status) << c.path << " " << o.err;
    if (c.status == 2) {
      EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
      EXPECT_TRUE(o.lines.empty()) << c.path << ": nothing is done without the trace asked for";
    } else {
      const std::string t = ReadAll(c.path);
      EXPECT_EQ(t.find("an earlier trace"), std::string::npos);
      EXPECT_NE(t.find("EVENT operation Connessione"), std::string::npos);
      EXPECT_EQ(fs::status(c.path).permissions() & fs::perms::all, fs::perms(0600));
    }
  }
  EXPECT_EQ(ReadAll(victim), "keep me");
}

}  // namespace
