// clsSTA against sta-sim over real HTTP: exact request bytes, the case's life, faults and cancelling.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "sta/clsSTA.h"
#include "tests/sta/sta_sim_process.h"

namespace fendrix::sta {
namespace {

using testing::InstallFor;
using testing::StaSimProcess;
namespace fs = std::filesystem;

// Reads the whole file as bytes. A missing file yields an empty string, which then fails the
// comparison it feeds.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Source(const std::string& relative) {
  const char* root = std::getenv("FENDRIX_SOURCE_DIR");
  return std::string(root ? root : FENDRIX_SOURCE_DIR_DEFAULT) + "/" + relative;
}

// Peak resident memory of this process, in kB.
long PeakKb() {
  // On Linux, VmHWM is the peak resident set size in kB. atol skips the spaces after the label and
  // reads the digits. The function returns 0 when the line is absent.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Each test calls Start at least once. Some call it again to run against a fresh simulator, while
// the same clsSTA object and event list carry over.
class StaSimTest : public ::testing::Test {
 protected:
  // Setting the scale in this process shrinks the client's own waits as well. For example, the 60
  // s idle time-out becomes 60 × 0.05 = 3 s.
  static void SetUpTestSuite() { setenv("FENDRIX_TIME_SCALE", "0.05", 1); }

  // make_unique builds the new simulator before the old one is destroyed on assignment, so the two
  // briefly run on different ports. InstallFor then points the client at the new port.
  void Start(std::vector<std::string> args) {
    sim = std::make_unique<StaSimProcess>(std::move(args));
    root = InstallFor(sim->Port());
    sta.Username("AGENZIA01");
    sta.Password("Segreto1");
    // Events are kept as text with a prefix, so each test compares whole event strings through
    // LastEvent.
    sta.OnCambioStato([this](const std::string& s) { events.push_back("CambioStato: " + s); });
    sta.OnCompletato([this] { events.push_back("Completato"); });
    sta.OnErrore([this](const std::string& s) { events.push_back("errore: " + s); });
  }
  // Removes the install folder only when Start ran, since root stays empty otherwise.
  void TearDown() override {
    if (!root.empty()) fs::remove_all(root);
  }
  // Returns an empty string when no event was raised, so prefix checks fail instead of reading
  // past the end.
  std::string LastEvent() const { return events.empty() ? "" : events.back(); }

  std::unique_ptr<StaSimProcess> sim;
  fs::path root;
  clsSTA sta;
  std::vector<std::string> events;
};

// Each operation posts exactly the bytes of its golden file; the case goes through its whole life.
TEST_F(StaSimTest, OperationsPostTheGoldenBytes) {
  // The simulator records each request body as 1.body, 2.body and so on, in order, in this
  // directory. Clearing it first keeps stale files from an earlier run out of the comparison.
  fs::path record = fs::temp_directory_path() / ("sta-rec-" + std::to_string(getpid()));
  fs::remove_all(record);
  fs::create_directories(record);
  Start({"--record", record.string()});

  // The steps run in order against one case: it is inserted, validated, presented and then refused
  // cancellation once presented.
  struct Step {
    std::string golden;
    std::function<int32_t()> run;
    int32_t result;
    std::string last;
  } steps[] = {
      {"connetti", [&] { return sta.connetti(); }, 0, "Completato"},
      {"inviaXML", [&] { return sta.inviaXML(Source("examples/sta/pratica.xml")); }, 0, "Completato"},
      {"validaPratica", [&] { return sta.validaPratica(); }, 0, "Completato"},
      {"vediDocumento", [&] { return sta.vediDocumento(tpCDP); }, 0, "Completato"},
      {"visualizzaErrore", [&] { return sta.visualizzaErrore(); }, 0, "Completato"},
      {"ricercaPratica", [&] { return sta.ricercaPratica(); }, 0, "Completato"},
      {"presentaPratica", [&] { return sta.presentaPratica(); }, 0, "Completato"},
      {"cancellaPratica", [&] { return sta.cancellaPratica(); }, 100,
       "errore: Pratica presentata: cancellazione non consentita"},
  };
  // n numbers the recorded bodies, which assumes each step posts exactly one request.
  int n = 0;
  for (const auto& step : steps) {
    ++n;
    EXPECT_EQ(step.run(), step.result) << step.golden;
    EXPECT_EQ(LastEvent(), step.last) << step.golden;
    EXPECT_EQ(ReadFile(record / (std::to_string(n) + ".body")),
              ReadFile(Source("tests/sta/golden/" + step.golden + ".body")))
        << step.golden;
    // The reply to the insertion sets both protocol numbers on the object.
    if (step.golden == "inviaXML") {
      EXPECT_EQ(sta.ProtocolloAgenzia(), "4711");
      EXPECT_EQ(sta.ProtocolloDTT(), "7000001");
    }
    if (step.golden == "ricercaPratica") {
      EXPECT_EQ(sta.Targa(), "AB123CD");
      EXPECT_EQ(sta.TipoPratica(), "TP");
      EXPECT_EQ(sta.statoPratica(), "VALIDATA");
      EXPECT_EQ(sta.ProtocolloACI(), "AC7000001");
      // Only the length is checked, since the date's value is not fixed by the test.
      EXPECT_EQ(sta.DataLavorazione().size(), 10u);
    }
  }
  fs::remove_all(record);
}

TEST_F(StaSimTest, FetchedDocumentIsAPdfThatPdfinfoReads) {
  Start({});
  ASSERT_EQ(sta.inviaXML(Source("examples/sta/pratica.xml")), 0);
  for (int tipo : {tpCDR, tpTAG}) {
    ASSERT_EQ(sta.vediDocumento(tipo), 0);
    fs::path pdf = root / ("doc" + std::to_string(tipo) + ".pdf");
    std::ofstream(pdf, std::ios::binary) << sta.DocumentoPDF();
    // "2>&1" puts pdfinfo's errors and warnings into the output checked below. A pclose status of
    // 0 means pdfinfo exited normally with code 0.
    FILE* p = popen(("pdfinfo '" + pdf.string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Pages: +1\n"))) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;  // nothing repaired, e.g. the xref table
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  }
}

// The simulator expects this exact password. The correct one must succeed and one differing in a
// single character must fail with 100, so the special characters arrive intact, neither mangled
// nor left unescaped.
TEST_F(StaSimTest, PasswordWithXmlSpecialsReachesTheService) {
  Start({"--password", "P&w<1>"});
  sta.Password("P&w<1>");
  EXPECT_EQ(sta.connetti(), 0) << LastEvent();
  sta.Password("P&w<2>");
  EXPECT_EQ(sta.connetti(), 100);
  EXPECT_EQ(LastEvent(), "errore: Login e/o password errata");
}

TEST_F(StaSimTest, RefusedInsertionsAndCaseErrors) {
  Start({});
  std::string example = Source("examples/sta/pratica.xml");
  ASSERT_EQ(sta.inviaXML(example), 0);
  // Sending the same case again reuses its agency protocol, which the service refuses.
  EXPECT_EQ(sta.inviaXML(example), 100);
  EXPECT_EQ(LastEvent(), "errore: Il Protocollo Pratica risulta già in uso");

  // A case without a plate fails validation; its error then reads back with class and accents.
  fs::path noPlate = root / "senza-targa.xml";
  std::ofstream(noPlate)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Pratica "
         "xsi:noNamespaceSchemaLocation=\"Pratica.xsd\">\r\n<IdentificativoPratica>\r\n"
         "<IdPratica>4712</IdPratica>\r\n</IdentificativoPratica>\r\n<TipoPratica>TP</TipoPratica>"
         "\r\n</Pratica>\r\n";
  // The insertion is accepted, and the next DTT number, 7000002, follows the first case's 7000001.
  ASSERT_EQ(sta.inviaXML(noPlate.string()), 0);
  EXPECT_EQ(sta.ProtocolloDTT(), "7000002");
  EXPECT_EQ(sta.validaPratica(), 100);
  EXPECT_EQ(LastEvent(), "errore: Pratica non valida: consultare l'errore");
  EXPECT_EQ(sta.visualizzaErrore(), 0);
  // The two spaces before "Classe" are part of the expected text.
  EXPECT_EQ(sta.ErrorePratica(), "Targa assente: identita' del veicolo non verificabile  Classe Errore: E01");

  // Without a case type the service refuses the insertion outright.
  fs::path noType = root / "senza-tipo.xml";
  // The schema attribute is present, so the local rewrite passes and the refusal comes from the
  // service.
  std::ofstream(noType)
      << "<?xml version=\"1.0\"?>\r\n<Pratica x=\"Pratica.xsd\">\r\n<IdentificativoPratica>\r\n"
         "<IdPratica>4713</IdPratica>\r\n</IdentificativoPratica>\r\n</Pratica>\r\n";
  EXPECT_EQ(sta.inviaXML(noType.string()), 100);
  EXPECT_EQ(LastEvent(), "errore: Inserimento Fallito");
}

TEST_F(StaSimTest, InsertionOutsideHoursIsRefused) {
  Start({"--outside-hours"});
  EXPECT_EQ(sta.inviaXML(Source("examples/sta/pratica.xml")), 100);
  EXPECT_EQ(LastEvent(), "errore: Inserimento XML fuori orario consentito");
  // A refused insertion leaves ProtocolloDTT at "0".
  EXPECT_EQ(sta.ProtocolloDTT(), "0");
}

// Each case restarts the simulator with one fault and compares a prefix of the last event, because
// the truncated message continues with details. The "slow" reply must still complete.
TEST_F(StaSimTest, FaultyRepliesGiveTheirTexts) {
  struct Case {
    std::string fault;
    std::string last;  // a prefix of the last event
  } cases[] = {
      {"status500", "errore: Errore su server remoto (ErrorCode: 500)"},
      {"noheaders", "errore: Errore su server remoto (ErrorCode: 404)"},
      {"nobody", "errore: Errore generico"},
      {"malformed", "errore: Errore durante la lettura della risposta"},
      {"truncated", "errore: Risposta del server interrotta ("},
      {"slow", "Completato"},
  };
  for (const auto& c : cases) {
    events.clear();
    Start({"--fault", c.fault});
    // Gives ricercaPratica a case number to send, so the request reaches the server.
    sta.ProtocolloDTT("1");
    sta.ricercaPratica();
    EXPECT_EQ(LastEvent().rfind(c.last, 0), 0u) << c.fault << ": " << LastEvent();
  }
}

// Every fault of the service met by every operation: each ends by itself with its own last event.
TEST_F(StaSimTest, EveryFaultMeetsEveryOperation) {
  using Operation = std::function<int32_t(clsSTA&)>;
  const std::string pratica = Source("examples/sta/pratica.xml");
  const std::vector<std::pair<std::string, Operation>> operations = {
      {"connetti", [](clsSTA& s) { return s.connetti(); }},
      {"inviaXML", [&](clsSTA& s) { return s.inviaXML(pratica); }},
      {"validaPratica", [](clsSTA& s) { return s.validaPratica(); }},
      {"presentaPratica", [](clsSTA& s) { return s.presentaPratica(); }},
      {"cancellaPratica", [](clsSTA& s) { return s.cancellaPratica(); }},
      {"vediDocumento", [](clsSTA& s) { return s.vediDocumento(0); }},
      {"ricercaPratica", [](clsSTA& s) { return s.ricercaPratica(); }},
      {"visualizzaErrore", [](clsSTA& s) { return s.visualizzaErrore(); }},
  };
  // The last event each fault leaves, whatever the operation (a prefix).
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"status500", "errore: Errore su server remoto (ErrorCode: 500)"},
      {"noheaders", "errore: Errore su server remoto (ErrorCode: 404)"},
      {"silent", "errore: Errore su server remoto (ErrorCode: 404)"},
      {"nobody", "errore: "},
      {"malformed", "errore: "},
      {"truncated", "errore: "},
      {"huge", "errore: "},
  };
  // connetti and inviaXML judge a reply by its "OK" alone: a malformed reply that carries it succeeds.
  const std::set<std::pair<std::string, std::string>> succeed = {{"malformed", "connetti"},
                                                                 {"malformed", "inviaXML"}};
  // Each fault gets a fresh simulator, and every operation then runs against it with cleared
  // events. Both protocol numbers are set to "1" so operations that need them reach the server
  // instead of stopping on a local check.
  for (const auto& [fault, last] : faults) {
    Start({"--fault", fault});
    for (const auto& [name, operation] : operations) {
      events.clear();
      sta.ProtocolloAgenzia("1");
      sta.ProtocolloDTT("1");
      // Only the listed fault and operation pairs expect 0 with "Completato". Every other pair
      // expects 100 with the fault's prefix.
      const bool ok = succeed.count({fault, name}) > 0;
      EXPECT_EQ(operation(sta), ok ? 0 : 100) << fault << " x " << name << ": " << LastEvent();
      EXPECT_EQ(LastEvent().rfind(ok ? "Completato" : last, 0), 0u)
          << fault << " x " << name << ": " << LastEvent();
    }
  }
}

TEST_F(StaSimTest, NoServerListeningIsA404) {
  Start({});
  int port = sim->Port();
  // Destroying the simulator stops the child, so the port has no listener.
  sim.reset();  // nobody listens there any more
  // The port and the process are unchanged, so the same folder is rewritten and the registry
  // variable is set again.
  InstallFor(port);
  EXPECT_EQ(sta.connetti(), 100);
  EXPECT_EQ(LastEvent(), "errore: Errore su server remoto (ErrorCode: 404)");
}

// The silent server never replies. annulla from another thread after 200 ms must come before the
// idle time-out, which is 3 s at scale 0.05.
TEST_F(StaSimTest, ServerThatNeverAnswersIsCancelledFromAnotherThread) {
  Start({"--fault", "silent"});
  sta.ProtocolloAgenzia("1");
  sta.ProtocolloDTT("1");
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sta.annulla();
  });
  EXPECT_EQ(sta.presentaPratica(), 100);
  canceller.join();
  // The distinct text proves cancellation ended the wait and the time-out did not.
  EXPECT_EQ(LastEvent(), "errore: Operazione annullata");  // not the idle time-out's 404
}

TEST_F(StaSimTest, ServerThatNeverAnswersTimesOut) {
  Start({"--fault", "silent"});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sta.connetti(), 100);  // idle time-out: 60 s at time scale 0.05
  EXPECT_EQ(LastEvent(), "errore: Errore su server remoto (ErrorCode: 404)");
  // Finishing well under 10 s shows the scaled 3 s time-out took effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// before is the peak so far, so the checks below bound only the growth caused by these calls.
TEST_F(StaSimTest, HundredMegabyteReplyDoesNotFillTheMemory) {
  Start({"--fault", "huge"});
  sta.ProtocolloAgenzia("1");
  sta.ProtocolloDTT("1");
  long before = PeakKb();
  // An 8 MiB bound on growth shows the 100 MB reply was not kept in memory.
  EXPECT_EQ(sta.validaPratica(), 100);  // two chunks read: the service's refusal is in the first 1024
  EXPECT_EQ(LastEvent(), "errore: Pratica non trovata");
  EXPECT_LT(PeakKb() - before, 8 * 1024);

  // The 48 MiB bound leaves room for the 32 MiB cap held once, plus overhead.
  EXPECT_EQ(sta.ricercaPratica(), 100);  // the unlimited mode stops at its cap
  EXPECT_EQ(LastEvent(), "errore: Risposta del server troppo lunga");
  EXPECT_LT(PeakKb() - before, 48 * 1024);  // the 32 MiB cap, taken once
}

// The command line: events on standard error as raised, one JSON object on standard output.
TEST_F(StaSimTest, DalvexCommandLine) {
  Start({});
  std::string dalvex = DALVEX_PATH;
  // Standard error goes to a file and standard output comes through the pipe. WEXITSTATUS extracts
  // dalvex's exit code from pclose's status.
  auto run = [&](const std::string& args, std::string& err) {
    fs::path errFile = root / "stderr.txt";
    FILE* p = popen((dalvex + " " + args + " 2>'" + errFile.string() + "'").c_str(), "r");
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    int status = pclose(p);
    err = ReadFile(errFile);
    return std::make_pair(WEXITSTATUS(status), out);
  };
  std::string err;
  // The events must reach standard error in the order they were raised, one per line.
  auto [status, out] = run(
      "inviaXML '" + Source("examples/sta/pratica.xml") + "' --Username AGENZIA01 --Password Segreto1", err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(
      err,
      "CambioStato: Lettura file XML in corso...\nCambioStato: Trasmissione file XML in corso...\n"
      "CambioStato: Verifica risposta in corso...\nCambioStato: Invio file XML completato\nCompletato\n");
  EXPECT_NE(out.find("\"operation\":\"inviaXML\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"ProtocolloDTT\":\"7000001\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"result\":0"), std::string::npos) << out;

  fs::path pdf = root / "cli.pdf";
  // The protocol numbers from the insertion above are passed in, and the fetched PDF must be
  // written to the --out path.
  std::tie(status, out) = run("vediDocumento 2 --out '" + pdf.string() +
                                  "' --Username AGENZIA01 --Password Segreto1 --ProtocolloAgenzia 4711 "
                                  "--ProtocolloDTT 7000001",
                              err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(ReadFile(pdf).rfind("%PDF-1.4", 0), 0u);

  // No ProtocolloAgenzia is given, so the operation fails locally. Exit code 1 pairs with result
  // 100 in the JSON.
  std::tie(status, out) = run("validaPratica --Username AGENZIA01 --Password Segreto1", err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "errore: Protocollo agenzia non inserito\n");
  EXPECT_NE(out.find("\"result\":100"), std::string::npos) << out;
}

// A signal to a waiting dalvex (SIGTERM here; Ctrl-C alike) cancels the operation through annulla.
TEST_F(StaSimTest, DalvexInterruptedWhileWaiting) {
  Start({"--fault", "silent"});
  fs::path err = root / "stderr.txt";
  // Starts dalvex in the background and polls standard error up to about 200 × 20 ms for "Login
  // STA", the sign the operation is underway. It then sends SIGTERM. The final wait makes dalvex's
  // exit code the shell's, and so pclose's.
  std::string script =
      "'" + std::string(DALVEX_PATH) + "' connetti --Username AGENZIA01 --Password Segreto1 2>'" +
      err.string() + "' & pid=$!; i=0; until grep -q 'Login STA' '" + err.string() +
      "' 2>/dev/null || [ $i -gt 200 ]; do sleep 0.02; i=$((i+1)); done; kill -TERM $pid; wait $pid";
  FILE* p = popen(script.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  int status = pclose(p);
  // The interrupted run ends like any failed operation: exit code 1 and result 100.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(err).find("errore: Operazione annullata\n"), std::string::npos) << ReadFile(err);
  EXPECT_NE(out.find("\"result\":100"), std::string::npos) << out;
}

}  // namespace
}  // namespace fendrix::sta
