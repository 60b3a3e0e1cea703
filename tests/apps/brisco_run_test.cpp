// `brisco run` as a user runs it, against mctc-sim: one JSON line per operation with every property,
// the exit status, and a quiet standard error when it is not a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

// What one run of brisco leaves behind. The status is -1 unless the process exited normally, for
// instance when a signal killed it. The lines are standard output parsed one JSON value per line,
// and err is standard error as plain text.
struct Outcome {
  int status = -1;
  std::vector<Json> lines;
  std::string err;
};

// Each test gets a fresh temporary folder and its own simulator, and the host configuration in
// that folder names the simulator's port. Run then starts brisco once per call against that setup,
// so cases inside one test share the simulator but not their output files.
class BriscoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The template must be a writable array because mkdtemp fills in the six X characters in
    // place.
    char tmpl[] = "/tmp/fendrix-brisco-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // The simulator starts with no extra arguments and 0.1, which is the same value Run gives
    // brisco as FENDRIX_TIME_SCALE.
    sim_ = std::make_unique<fendrix::testing::MctcSim>(std::vector<std::string>{}, 0.1);
    // Run points brisco's FENDRIX_REGISTRY at fendrix.reg inside this folder.
    fendrix::test::WriteHostConfig(dir_, sim_->port());
  }
  void TearDown() override {
    // The simulator is stopped before its folder is removed.
    sim_.reset();
    fs::remove_all(dir_);
  }

  // Builds the command line as prefix_, then the brisco binary and "run", then the test's
  // arguments. With an empty prefix_, argv[0] is brisco itself; under xvfb it is the wrapper
  // script. The parent waits for the child to exit before reading both output files, so they are
  // complete when parsed.
  Outcome Run(std::vector<std::string> args) {
    // The prefix is inserted in front afterwards, so a wrapper program ends up ahead of the brisco
    // path.
    args.insert(args.begin(), {Binary("apps/brisco/brisco"), "run"});
    args.insert(args.begin(), prefix_.begin(), prefix_.end());
    const std::string out = dir_ + "/out.jsonl", err = dir_ + "/err.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
      // Standard output and standard error are redirected in the child only, into files, so
      // neither is a terminal. The first test relies on this when it expects an empty standard
      // error.
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      ::setenv("FENDRIX_REGISTRY", (dir_ + "/fendrix.reg").c_str(), 1);
      ::setenv("FENDRIX_TIME_SCALE", "0.1", 1);
      // Applied after the two fixed variables, so a test may override them as well. An empty value
      // removes the variable from brisco's environment instead of setting it to "".
      for (const auto& [name, value] : env_) {
        if (value.empty()) {
          ::unsetenv(name.c_str());
        } else {
          ::setenv(name.c_str(), value.c_str(), 1);
        }
      }
      // The pointers come from the child's copy of args, which stays alive until execv replaces
      // the process. execv needs the list to end with nullptr.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Outcome o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A process that execv could not start exits 127 through _exit; one that ended by a signal
    // reads as -1.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(ReadAll(out));
    // Every line brisco prints must be one JSON document. Json::parse throws on a malformed or
    // empty line, and that fails the test.
    for (std::string line; std::getline(lines, line);) o.lines.push_back(Json::parse(line));
    o.err = ReadAll(err);
    return o;
  }

  // The per-test folder that holds out.jsonl, err.txt, traces and the host configuration.
  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
  std::vector<std::string> prefix_;         // a program brisco runs under (xvfb-run)
  std::map<std::string, std::string> env_;  // set in brisco's environment; "" unsets
};

// The property names that every output line must carry under "properties", whatever its operation.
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

// StopGlink answers 1 on a normal stop, and the login-only case still exits 0. A 1 from any
// earlier operation makes the exit status 1, as the refused case and the wrong password show.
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
      // A refused submission does not keep the PO89 cases from being worked, each on its own line.
      {"a refused case, then PO89 cases through the driver alone",
       {"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd", xsd, "--submit",
        Source("examples/agtp/targa_non_valida.xml"), "--po89",
        Source("examples/po89/due_comproprietari.xml"), "--po89",
        Source("examples/po89/comproprietario_senza_cf.xml")},
       1,
       {"Connessione", "XML_Read_And_Send", "Work_PO89", "Work_PO89", "StopGlink"},
       {0, 1, 0, 1, 1}},
      {"wrong password: nothing submitted",
       {"--matricola", "OPER000001", "--password", "SBAGLIAT", "--agenzia", "AG01", "--xsd", xsd, "--submit",
        Source("examples/agtp/persona.xml")},
       1,
       {"Connessione", "StopGlink"},
       {1, 1}},
  };
  // Each case is a separate brisco run against the same simulator.
  for (const auto& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << c.name;
    // This is an ASSERT because the loop below indexes c.operations by the printed line count.
    ASSERT_EQ(o.lines.size(), c.operations.size()) << c.name;
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
      EXPECT_EQ(o.lines[i]["operation"], c.operations[i]) << c.name;
      // The dump prints the whole line, so a wrong result shows the message that came with it.
      EXPECT_EQ(o.lines[i]["result"], c.results[i]) << c.name << " " << o.lines[i].dump();
      for (const char* key : kProperties)
        EXPECT_TRUE(o.lines[i]["properties"].contains(key)) << c.name << " " << key;
    }
    // Holds in every case, the failing ones included.
    EXPECT_EQ(o.err, "") << c.name << ": no progress lines when standard error is not a terminal";
  }
}

// The three lines are Connessione, the submission and StopGlink, so index 1 is the submission.
TEST_F(BriscoRun, SubmissionCarriesTheOutcome) {
  Outcome o =
      Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
           Source("examples/schemas/"), "--submit", Source("examples/agtp/ente_sede_secondaria.xml")});
  ASSERT_EQ(o.status, 0) << o.err;
  // Checked first because index 2 is read below.
  ASSERT_EQ(o.lines.size(), 3u);
  const Json& p = o.lines[1]["properties"];
  EXPECT_EQ(p["TipoPratica"], "AGTP");
  EXPECT_EQ(p["GL_BLOCCO"], "AGTP");
  EXPECT_EQ(p["TargaDiRitorno"], "CEZ456KL");
  EXPECT_NE(p["GL_ESITO"].get<std::string>().find("AGTP EFFETTUATA"), std::string::npos);
  EXPECT_NE(p["BufferStampa"].get<std::string>().find("AUTOTRASPORTI VERDI S.R.L."), std::string::npos);
  EXPECT_EQ(o.lines[2]["properties"]["GL_STATUS"], "Disconnesso OK");
}

// Thirteen lines are expected, one per operation in argument order, plus Connessione at the start
// and StopGlink at the end.
TEST_F(BriscoRun, EveryOperationRunsInCommandLineOrder) {
  const std::string xsd = Source("examples/schemas/");
  Outcome o = Run({"--matricola",
                   "OPER000001",
                   "--password",
                   "PASSWD01",
                   "--agenzia",
                   "AG01",
                   "--xsd",
                   xsd,
                   "--visualizza",
                   "AGTP",
                   "AAB123CD",
                   "--submit",
                   Source("examples/agtp/persona.xml"),
                   "--visualizza",
                   "AGTP",
                   "AAB123CD",
                   "--rigenera",
                   "AGTP",
                   "AAB123CD",
                   "--mostra",
                   "--fine-giornata",
                   "1,12122026",
                   "--annulla",
                   "AGTP",
                   "AAB123CD",
                   "--fine-giornata",
                   "2,12122026,1,MI",
                   "--cambia-password",
                   "NEWPASS9",
                   "--nascondi",
                   "--annulla",
                   "PDCC",
                   "TP00001"});
  // The inputs are keys that must appear at the top level of the line with exactly these values.
  // An empty object checks none, and keys not listed may hold anything.
  const struct {
    const char* operation;
    int result;  // -1: none (the window operations answer nothing)
    Json inputs;
  } expected[] = {
      {"Connessione", 0, Json::object()},
      // Not booked yet: the host does not show it.
      {"VisualizzaPratica",
       1,
       {{"StringTipoPratica", "AGTP"}, {"parametro", "AAB123CD"}, {"strSchermata", ""}}},
      {"XML_Read_And_Send", 0, Json::object()},
      {"VisualizzaPratica", 0, {{"StringTipoPratica", "AGTP"}, {"CodiceFiscale", ""}}},
      {"RigeneraBuffer", 0, {{"parTipoPratica", "AGTP"}, {"parametro", "AAB123CD"}}},
      {"VisualizzaEmulatore", -1, Json::object()},
      {"getFineGiornata", 0, {{"FineGiornataType", 1}, {"Data_GGMMAAAA", "12122026"}, {"PStatoPratica", 0}}},
      {"AnnullaPratica", 0, {{"parTipoPratica", "AGTP"}, {"parametro", "AAB123CD"}}},
      {"getFineGiornata", 1, {{"FineGiornataType", 2}, {"PStatoPratica", 1}, {"CodUP", "MI"}}},
      {"ChangePasswordDTT", 0, Json::object()},
      {"NascondiEmulatore", -1, Json::object()},
      // The window took the connection with it.
      {"AnnullaPratica", 1, {{"parTipoPratica", "PDCC"}}},
      {"StopGlink", 1, Json::object()},
  };
  // The exit status is 1 because the first VisualizzaPratica and the final AnnullaPratica both
  // answer 1.
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(o.lines.size(), std::size(expected)) << o.err;
  for (std::size_t i = 0; i < o.lines.size(); ++i) {
    const Json& line = o.lines[i];
    EXPECT_EQ(line["operation"], expected[i].operation) << i;
    // The window operations, VisualizzaEmulatore and NascondiEmulatore, must print no "result" key
    // at all, not merely a zero.
    if (expected[i].result >= 0)
      EXPECT_EQ(line["result"], expected[i].result) << line.dump();
    else
      EXPECT_FALSE(line.contains("result")) << line.dump();
    // Only the listed keys are compared.
    for (const auto& [key, value] : expected[i].inputs.items()) EXPECT_EQ(line[key], value) << line.dump();
    EXPECT_TRUE(line["properties"].contains("BufferStampa"));
  }
  EXPECT_EQ(o.lines[3]["strSchermata"].get<std::string>().substr(0, 27), "RSSMRA80A01H501U#A#AB123CD#");
  EXPECT_NE(o.lines[6]["properties"]["BufferStampa"].get<std::string>().find("AB123CD"), std::string::npos);
  EXPECT_EQ(o.lines[11]["properties"]["GL_ESITO"], "Errore su codice funzione");
  // Neither password is ever printed.
  for (const Json& line : o.lines) {
    // The whole serialized line is searched, covering inputs and properties alike.
    EXPECT_EQ(line.dump().find("NEWPASS9"), std::string::npos);
    EXPECT_EQ(line.dump().find("PASSWD01"), std::string::npos);
  }
}

// Each argument is malformed in its own way. brisco must exit non-zero, name the option on
// standard error, and print no line, not even Connessione.
TEST_F(BriscoRun, MalformedEndOfDayRequestIsRefusedBeforeConnecting) {
  for (const char* arg :
       {"1", "X,12122026", "2,12122026,Y", "-,12122026", "2,12122026,5-3", "9999999999,1"}) {
    Outcome o = Run(
        {"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--fine-giornata", arg});
    EXPECT_NE(o.status, 0) << arg;
    EXPECT_NE(o.err.find("--fine-giornata"), std::string::npos) << o.err;
    EXPECT_TRUE(o.lines.empty()) << arg;
  }
}

// A PO89 case worked by its driver alone: its own fields, nothing left of the case before it.
TEST_F(BriscoRun, Po89DriverLineCarriesItsOutcome) {
  // The printed lines are Connessione, the submission, the PO89 case and StopGlink, so index 2 is
  // the PO89 driver's line.
  Outcome o = Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
                   Source("examples/schemas/"), "--prenota", "2", "--submit",
                   Source("examples/agtp/ente_sede_secondaria.xml"), "--po89",
                   Source("examples/po89/senza_terzo.xml")});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 4u);
  // The line names the document it worked.
  EXPECT_EQ(o.lines[2]["document"], Source("examples/po89/senza_terzo.xml"));
  const Json& p = o.lines[2]["properties"];
  EXPECT_EQ(p["TipoPratica"], "PO89");
  EXPECT_EQ(p["GL_BLOCCO"], "PO89");
  EXPECT_EQ(p["GL_ESITO"], "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00002");
  EXPECT_EQ(p["CodicePrenotazione"], "TP00002");
  // Compared character for character: exactly two tab characters.
  EXPECT_EQ(p["TargaDiRitorno"], "\t\t");
  // An empty printout and CIC show that nothing of the earlier AGTP submission carried over.
  EXPECT_EQ(p["BufferStampa"], "");
  EXPECT_EQ(p["CICdiRitorno"], "");
}

// Without --xsd, the PO89 request is refused before any operation runs.
TEST_F(BriscoRun, Po89NeedsTheSchemaFolder) {
  Outcome o = Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--po89",
                   Source("examples/po89/senza_terzo.xml")});
  EXPECT_NE(o.status, 0);
  EXPECT_TRUE(o.lines.empty());
  EXPECT_NE(o.err.find("--xsd"), std::string::npos) << o.err;
}

// The emulator window shown: drawn on a display (a virtual one here) or headless without one, the
// caller gets the same outcome.
TEST_F(BriscoRun, VisibleWindowWithOrWithoutADisplayGivesTheSameOutcome) {
  // Checked once. The display case is skipped and reported, rather than failed, when xvfb-run is
  // absent.
  const bool xvfb = ::access("/usr/bin/xvfb-run", X_OK) == 0;
  const struct {
    const char* name;
    bool display;
  } cases[] = {{"headless", false}, {"under xvfb-run", true}};
  for (const auto& c : cases) {
    if (c.display && !xvfb) {
      std::printf("skipped %s: xvfb-run is not installed (scripts/install-deps.sh adds it)\n", c.name);
      continue;
    }
    // Cleared first so the headless case never inherits a wrapper.
    prefix_.clear();
    // The script runs brisco under a virtual display of its own.
    if (c.display) prefix_ = {Source("scripts/xvfb-run-any.sh")};
    // Both display variables are unset through Run's empty-value rule. The headless case then has
    // no display, and the xvfb case has only the one its wrapper sets. The three toolkit variables
    // are the same in both cases, so the display is the only difference.
    env_ = {{"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"GSK_RENDERER", "cairo"},
            {"GTK_A11Y", "none"},
            {"GSETTINGS_BACKEND", "memory"}};
    Outcome o = Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--visibile",
                     "--xsd", Source("examples/schemas/"), "--submit", Source("examples/agtp/persona.xml")});
    // The standard error is printed on failure, since that is where any window problem would show.
    ASSERT_EQ(o.status, 0) << c.name << "\n" << o.err;
    ASSERT_EQ(o.lines.size(), 3u) << c.name;
    const Json& p = o.lines[1]["properties"];
    EXPECT_EQ(p["TargaDiRitorno"], "AAB123CD") << c.name;
    EXPECT_NE(p["GL_ESITO"].get<std::string>().find("AGTP EFFETTUATA"), std::string::npos) << c.name;
    // Neither case may report that it could not draw the window.
    EXPECT_EQ(o.err.find("emulator window not drawn"), std::string::npos) << c.name << "\n" << o.err;
  }
}

// A registry acquisition read back after the submissions, one line per key in the order given: a
// vehicle the host knows gives its values, one it does not gives result 1 and makes the exit status 1.
TEST_F(BriscoRun, RegisteredVehicleReadsBackAfterTheSubmissions) {
  // Six lines: Connessione, the submission, two registry reads, the plate status and StopGlink.
  Outcome o =
      Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
           Source("examples/schemas/"), "--submit", Source("examples/st00/solo_st.xml"), "--registro",
           "AAB123CD", "--registro", "AZZ999ZZ", "--stato-targa", "AAB123CD", "--cf", "RSSMRA70A01F205Z"});
  // The status is 1 because the unknown vehicle's read answers 1.
  EXPECT_EQ(o.status, 1) << o.err;
  ASSERT_EQ(o.lines.size(), 6u) << o.err;
  EXPECT_EQ(o.lines[1]["result"], 0);
  EXPECT_EQ(o.lines[2]["operation"], "EstraiDatiST10");
  EXPECT_EQ(o.lines[2]["key"], "AAB123CD");
  EXPECT_EQ(o.lines[2]["result"], 0);
  // The full screen string is compared, fields and empty separators included.
  EXPECT_EQ(o.lines[2]["strSchermata"],
            "A#AB123CD#MI1#AG01#ZFA31200000123456#OMA312000017#X12345678#S#15032024###############0#M1P####");
  EXPECT_EQ(o.lines[3]["result"], 1);
  // A refused read leaves strSchermata empty.
  EXPECT_EQ(o.lines[3]["strSchermata"], "");
  EXPECT_EQ(o.lines[3]["properties"]["GL_ESITO"], "VEICOLO NON PRESENTE IN ARCHIVIO");
  // No person was acquired: the plate's status is refused for any fiscal code.
  EXPECT_EQ(o.lines[4]["operation"], "EstraiDatiST20");
  EXPECT_EQ(o.lines[4]["result"], 1);
  EXPECT_EQ(o.lines[4]["properties"]["GL_ESITO"], "CODICE FISCALE NON CORRISPONDENTE ALL'ASSEGNATARIO");
  EXPECT_EQ(o.lines[5]["operation"], "StopGlink");
}

// clsST63 and clsST64 called straight, on the session brisco opened, after the submissions: each
// printout is awaited, or the next operation would meet it halfway through its typing.
TEST_F(BriscoRun, RegistryUpdatesCalledDirectly) {
  // Five lines: Connessione, the submission, ST63, ST64 and StopGlink, so the direct calls sit at
  // indices 2 and 3.
  Outcome o = Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
                   Source("examples/schemas/"), "--submit", Source("examples/st00/completo.xml"), "--st63",
                   Source("examples/registro/st63.xml"), "--st64", Source("examples/registro/st64.xml")});
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.lines.size(), 5u) << o.err;
  const struct {
    const char* operation;
    const char* blocco;
  } attesi[] = {{"Work_ST63", "ST63"}, {"Work_ST64", "ST64"}};
  // Both direct calls are checked against the same rules.
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& l = o.lines[2 + i];
    EXPECT_EQ(l["operation"], attesi[i].operation);
    EXPECT_EQ(l["result"], 0) << l.dump();
    for (const char* key : kProperties) EXPECT_TRUE(l["properties"].contains(key)) << key;
    EXPECT_EQ(l["properties"]["GL_BLOCCO"], attesi[i].blocco);
    // Fields of the earlier submission do not leak into a direct call; its own printout is collected.
    EXPECT_EQ(l["properties"]["CICdiRitorno"], "");
    // The CIC field stays empty while the printout still holds a CIC number. This shows the
    // printout belongs to this call and is not taken from the earlier submission's fields.
    EXPECT_NE(l["properties"]["BufferStampa"].get<std::string>().find("NUMERO (CIC) 51000007"),
              std::string::npos);
  }
}

// --trace: the whole host dialogue for support, readable, private, and without the password.
TEST_F(BriscoRun, TraceHoldsTheDialogueAndNoPassword) {
  // Kept inside the test folder, so TearDown removes it.
  const std::string trace = dir_ + "/trace.txt";
  Outcome o =
      Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--xsd",
           Source("examples/schemas/"), "--submit", Source("examples/agtp/persona.xml"), "--trace", trace});
  ASSERT_EQ(o.status, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(::stat(trace.c_str(), &st), 0);
  // Only the owner's read and write bits may be set.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string t = ReadAll(trace);
  // The password must not appear anywhere in the trace, masked or otherwise.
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
    // Each fragment is searched separately, so their order in the trace is not checked.
    EXPECT_NE(t.find(wanted), std::string::npos) << wanted;
  }
}

// Each refused path makes brisco exit 2 with its reason on standard error, before any operation
// runs. A plain earlier file of the user's own is accepted, emptied and narrowed to 0600.
TEST_F(BriscoRun, TraceGoesOnlyIntoAPrivateRegularFileOfTheUsersOwn) {
  const std::string victim = dir_ + "/victim.txt";
  // Its content is checked at the end, to show that neither link was written through.
  std::ofstream(victim) << "keep me";
  const std::string link = dir_ + "/link.txt";
  fs::create_symlink(victim, link);
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string linked = dir_ + "/linked.txt";
  // The hard link gives the victim a link count of two.
  fs::create_hard_link(victim, linked);
  const std::string old = dir_ + "/old.txt";
  std::ofstream(old) << "an earlier trace";
  // Made 0644 so the test can see the permissions change to 0600.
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
  // Every case runs a separate brisco against the same folder.
  for (const auto& c : cases) {
    Outcome o =
        Run({"--matricola", "OPER000001", "--password", "PASSWD01", "--agenzia", "AG01", "--trace", c.path});
    EXPECT_EQ(o.status, c.status) << c.path << " " << o.err;
    if (c.status == 2) {
      EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
      EXPECT_TRUE(o.lines.empty()) << c.path << ": nothing is done without the trace asked for";
    } else {
      // Reads the accepted trace file after brisco has finished.
      const std::string t = ReadAll(c.path);
      EXPECT_EQ(t.find("an earlier trace"), std::string::npos);
      EXPECT_NE(t.find("EVENT operation Connessione"), std::string::npos);
      EXPECT_EQ(fs::status(c.path).permissions() & fs::perms::all, fs::perms(0600));
    }
  }
  // The symbolic link and the hard link both lead here.
  EXPECT_EQ(ReadAll(victim), "keep me");
}

}  // namespace
