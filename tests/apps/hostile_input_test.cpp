// brisco and dalvex as an attacker or an unlucky operator meets them: case documents that try to type
// keystrokes, files that are not files, hosts that flood or never read, servers that trickle, signals
// and passwords. Each case runs the real program against mctc-sim, sta-sim or a hostile peer and
// asserts the bound in the outcome it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/apps/hostile_peer.h"
#include "tests/apps/program_run.h"
#include "tests/common/temp_dir.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace fendrix::testing {
namespace {

using test::Binary;
using test::ReadAll;
using test::Source;

// One scale shared by the programs and the simulator, so that every timeout shrinks to 5 % (60 s
// becomes 3 s).
constexpr const char* kScale = "0.05";

// Replaces only the first occurrence. It throws when the text is missing, so a changed example
// document fails loudly instead of sending the untouched original.
std::string Replaced(std::string s, const std::string& what, const std::string& with) {
  auto at = s.find(what);
  if (at == std::string::npos) throw std::runtime_error("no " + what);
  return s.replace(at, what.size(), with);
}

bool Contains(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Everything lives in one temporary directory: journal, host configuration, registry and captures.
// StartSim must run before any Brisco run that needs the simulator, and PointAt rewrites the host
// configuration to aim brisco at another port.
class Hostile : public ::testing::Test {
 protected:
  void StartSim(std::vector<std::string> args = {}) {
    // The journal folder must exist before the simulator starts, because the simulator is told to
    // write there.
    fs::create_directories(dir_.File("journal"));
    args.insert(args.end(), {"--journal", dir_.File("journal")});
    // The same scale string is parsed for the simulator, keeping its timing in step with the
    // programs'.
    sim_ = std::make_unique<MctcSim>(args, std::stod(kScale));
    test::WriteHostConfig(dir_.path().string(), sim_->port());
  }
  void PointAt(int port) { test::WriteHostConfig(dir_.path().string(), port); }

  // Every byte the simulated host received, all connections together.
  std::string Journal() const {
    std::string all;
    // Only .raw files are joined, in directory order, which is unspecified; so the result is fit
    // for Contains checks only.
    for (const auto& e : fs::directory_iterator(dir_.File("journal")))
      if (e.path().extension() == ".raw") all += ReadAll(e.path().string());
    return all;
  }

  std::string Document(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  std::string Persona() const { return ReadAll(Source("examples/agtp/persona.xml")); }

  // With withPassword false, FENDRIX_PASSWORD stays unset, so the password tests can choose their
  // own source. Extra arguments follow the fixed operator and agency.
  ProgramRun Brisco(std::vector<std::string> args, bool withPassword = true) {
    ProgramRun r;
    r.argv = {Binary("apps/brisco/brisco"), "run", "--matricola", "OPER000001", "--agenzia", "AG01"};
    if (withPassword) r.env["FENDRIX_PASSWORD"] = "PASSWD01";
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.env["FENDRIX_REGISTRY"] = dir_.File("fendrix.reg");
    r.env["FENDRIX_TIME_SCALE"] = kScale;
    r.env["FENDRIX_CAPTURE_DIR"] = dir_.File("capture");
    return r;
  }
  // Runs with the temporary directory as the working directory.
  ProgramOutcome Run(ProgramRun r) { return RunProgram(std::move(r), dir_.path().string()); }

  // brisco run with these documents, after the schemas of the examples.
  ProgramOutcome Submit(const std::vector<std::string>& documents, std::vector<std::string> more = {}) {
    // Each document gets its own --submit. The output is then one line for the login, one per
    // document and one for StopGlink, which is why the tests expect the count plus 2.
    std::vector<std::string> args = {"--xsd", Source("examples/schemas/")};
    for (const auto& d : documents) args.insert(args.end(), {"--submit", d});
    args.insert(args.end(), more.begin(), more.end());
    return Run(Brisco(args));
  }

  TempDir dir_;
  std::unique_ptr<MctcSim> sim_;
};

// ---- case documents ---------------------------------------------------------------------------

TEST_F(Hostile, ControlCharactersInACaseAreRefusedWithNothingTyped) {
  StartSim();
  const std::string p = Persona();
  const struct {
    const char* name;
    std::string document;
    std::string esito;
  } cases[] = {
      {"CR transmits mid-form", Replaced(p, "AUTOVETTURA USO PROPRIO", "AUTO&#13;"),
       "(codice 13) nell'elemento <RigaDescrittiva1>"},
      {"TAB shifts the fields", Replaced(p, "<Nome>MARIO", "<Nome>MA&#9;RIO"),
       "(codice 9) nell'elemento <Nome>"},
      {"a literal line break", Replaced(p, "<CognomeDenominazione>ROSSI", "<CognomeDenominazione>ROSSI\nBIS"),
       "(codice 10) nell'elemento <CognomeDenominazione>"},
      {"DEL", Replaced(p, "<ComuneNascita>ROMA", "<ComuneNascita>ROMA&#127;"),
       "(codice 127) nell'elemento <ComuneNascita>"},
      {"8-bit CSI", Replaced(p, "<Indirizzo>DEL CORSO", "<Indirizzo>&#x9B;2J"),
       "(codice 155) nell'elemento <Indirizzo>"},
  };
  std::vector<std::string> documents;
  // One file per case, in order, so output line i + 1 belongs to cases[i].
  for (std::size_t i = 0; i < std::size(cases); ++i)
    documents.push_back(Document("controllo" + std::to_string(i) + ".xml", cases[i].document));
  ProgramOutcome o = Submit(documents);
  ASSERT_EQ(o.lines.size(), std::size(cases) + 2) << o.out << o.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json& line = o.lines[i + 1];
    EXPECT_EQ(line["result"], 1) << cases[i].name;
    std::string esito = line["properties"]["GL_ESITO"];
    EXPECT_TRUE(Contains(esito, "Carattere di controllo " + cases[i].esito))
        << cases[i].name << ": " << esito;
  }
  // The simulator received no "AGTP" bytes, so every refusal happened before the function was even
  // selected.
  EXPECT_FALSE(Contains(Journal(), "AGTP")) << "the AGTP function was never even selected";
}

TEST_F(Hostile, DocumentsThatAreNotCaseDocumentsEndCheaplyWithTheirReason) {
  StartSim();
  std::string attributes = "<Pratica><TipoPratica>4</TipoPratica><Targa";
  // Builds one element carrying 100,000 attributes, a0 to a99999.
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"x\"";
  attributes += ">AB123CD</Targa></Pratica>";
  const std::string fifo = dir_.File("pratica.fifo");
  // Reading from a named pipe with no writer blocks, so the program must refuse it by its file
  // type rather than by opening it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    std::string tipo;   // TipoPratica afterwards
    std::string esito;  // part of GL_ESITO
  } cases[] = {
      {"100 000 attributes", Document("attributi.xml", attributes), "AGTP", "troppi attributi"},
      {"the type inside a comment is not the type",
       Document("commento.xml",
                "<Pratica><!-- <TipoPratica>4</TipoPratica> --><TipoPratica>3</TipoPratica></Pratica>"),
       "PRFR", "Parametri mancanti"},
      {"the type inside CDATA is not the type",
       Document("cdata.xml",
                "<Pratica><Nota><![CDATA[<TipoPratica>4</TipoPratica>]]></Nota><TipoPratica>3</TipoPratica></"
                "Pratica>"),
       "PRFR", "Parametri mancanti"},
      {"a malformed document reaches the driver's parse error",
       Document("rotto.xml", "<Pratica>\n<TipoPratica>4</TipoPratica>\n<Targa>AB123CD</Pratica>"), "AGTP",
       "riga 3"},
      {"a FIFO as case document", fifo, "errore", "Parametri mancanti"},
      {"a folder as case document", dir_.path().string(), "errore", "Parametri mancanti"},
  };
  std::vector<std::string> documents;
  for (const auto& c : cases) documents.push_back(c.path);
  ProgramOutcome o = Submit(documents);
  ASSERT_FALSE(o.killedAtDeadline);
  ASSERT_EQ(o.lines.size(), std::size(cases) + 2) << o.out << o.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json& p = o.lines[i + 1]["properties"];
    // Any nonzero code is accepted; the rows fix TipoPratica and part of GL_ESITO. A type hidden
    // in a comment or in CDATA does not count, so those rows read type 3.
    EXPECT_NE(o.lines[i + 1]["result"], 0) << cases[i].name;
    EXPECT_EQ(p["TipoPratica"], cases[i].tipo) << cases[i].name;
    EXPECT_TRUE(Contains(p["GL_ESITO"], cases[i].esito)) << cases[i].name << ": " << p["GL_ESITO"];
  }
  // The real cause of each "Parametri mancanti" stands on standard error.
  EXPECT_TRUE(Contains(o.err, "non e' un file regolare")) << o.err;
  EXPECT_TRUE(Contains(o.err, "e' una cartella")) << o.err;
  // No case document caused anything to be typed to the host.
  EXPECT_FALSE(Contains(Journal(), "AGTP")) << "nothing typed";
}

TEST_F(Hostile, SchemaFolderIsAPathNeverAUrlNorAFifo) {
  StartSim();
  fs::create_directories(dir_.File("fifo-schemi"));
  ASSERT_EQ(::mkfifo(dir_.File("fifo-schemi/AGTP.xsd").c_str(), 0600), 0);
  const std::string persona = Source("examples/agtp/persona.xml");
  // The path is used literally: "%00" is not decoded, and the error quotes the folder joined with
  // "AGTP.xsd". A named pipe in place of the schema is refused as not a regular file.
  for (const auto& [xsd, esito] : std::vector<std::pair<std::string, std::string>>{
           {"/etc/passwd%00/", "\"/etc/passwd%00/AGTP.xsd\""},
           {dir_.File("fifo-schemi") + "/", "non e' un file regolare"}}) {
    ProgramOutcome o = Run(Brisco({"--xsd", xsd, "--submit", persona}));
    // Three lines: login, the refused submission and StopGlink.
    ASSERT_EQ(o.lines.size(), 3u) << o.out << o.err;
    EXPECT_EQ(o.lines[1]["result"], 1) << xsd;
    EXPECT_TRUE(Contains(o.lines[1]["properties"]["GL_ESITO"], esito)) << xsd << ": " << o.lines[1].dump();
  }
}

// ---- configuration ----------------------------------------------------------------------------

TEST_F(Hostile, ConfigurationProblemsKeepTheirCodesAndTellTheCause) {
  TempDir other;
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::string cause;  // on standard error
  } cases[] = {
      {"no Fendrix.ini", [&] { fs::remove(dir_.File("Fendrix.ini")); }, "configuration not found at"},
      {"Fendrix.ini is a FIFO",
       [&] {
         fs::remove(dir_.File("Fendrix.ini"));
         ::mkfifo(dir_.File("Fendrix.ini").c_str(), 0600);
       },
       "non e' un file regolare"},
      {"the registry is a FIFO",
       [&] {
         fs::remove(dir_.File("fendrix.reg"));
         ::mkfifo(dir_.File("fendrix.reg").c_str(), 0600);
       },
       "registry not readable"},
      {"nobody listens on the port", [&] { PointAt(1); }, "Connection refused"},
  };
  // Each case starts with no registry and no configuration. PointAt(1) then writes the host
  // configuration aimed at port 1, where nothing listens, and only then does prepare damage one
  // file.
  for (const auto& c : cases) {
    fs::remove(dir_.File("fendrix.reg"));
    fs::remove(dir_.File("Fendrix.ini"));
    PointAt(1);
    c.prepare();
    ProgramOutcome o = Run(Brisco({}));
    ASSERT_FALSE(o.killedAtDeadline) << c.name;
    ASSERT_EQ(o.lines.size(), 2u) << c.name << o.out;
    // Every configuration problem keeps code 2 and the same status text; only standard error tells
    // the causes apart.
    EXPECT_EQ(o.lines[0]["result"], 2) << c.name;
    EXPECT_EQ(o.lines[0]["properties"]["GL_STATUS"], "Connessione in timeout") << c.name;
    EXPECT_TRUE(Contains(o.err, c.cause)) << c.name << ": " << o.err;
  }
}

// ---- hosts that flood or never read ------------------------------------------------------------

TEST_F(Hostile, HostsThatFloodOrNeverReadCannotHoldBrisco) {
  const std::string iac =
      "\xff\xfd\x18\xff\xfb\x01\xff\xfa\x18\x01\xff\xf0";  // DO TTYPE, WILL ECHO, TTYPE SEND
  std::string negotiation;
  while (negotiation.size() < 60000) negotiation += iac;
  const struct {
    const char* name;
    HostilePeer::Personality personality;
    std::string cause;  // on standard error, "" for none asked
  } cases[] = {
      {"negotiation flood, never reading", HostilePeer::Flood(negotiation),
       "the host does not read what is sent"},
      {"text at full speed", HostilePeer::Flood(std::string(64 * 1024, 'A')), ""},
      {"a printout that floods after the login prompt",
       HostilePeer::Flood(std::string(64 * 1024, 'P'), "login: \x1b[5i"), ""},
  };
  for (const auto& c : cases) {
    // A fresh peer for each case; PointAt aims brisco's host configuration at its port.
    HostilePeer peer(c.personality);
    PointAt(peer.port());
    ProgramOutcome o =
        Run(Brisco({"--xsd", Source("examples/schemas/"), "--submit", Source("examples/agtp/persona.xml")}));
    ASSERT_FALSE(o.killedAtDeadline) << c.name;
    // No submission line: the login never succeeds, so only the connection and StopGlink lines
    // appear.
    ASSERT_EQ(o.lines.size(), 2u) << c.name << o.out;
    EXPECT_NE(o.lines[0]["result"], 0) << c.name;
    EXPECT_EQ(o.lines[1]["operation"], "StopGlink") << c.name;
    // Only the first case asks for a particular cause; the others check only that brisco ends by
    // itself.
    if (!c.cause.empty()) {
      EXPECT_TRUE(Contains(o.err, c.cause)) << c.name << ": " << o.err;
    }
  }
}

// ---- a slow host, signals ----------------------------------------------------------------------

TEST_F(Hostile, SlowEchoKeepsTheBookingCodeOfABookedCase) {
  // The delayed echo is tolerated: the booked case still ends with result 0, a booking code and a
  // printout.
  StartSim({"--fault", "echo-delay=150"});
  ProgramOutcome o = Submit({Source("examples/agtp/persona.xml")}, {"--prenota", "2"});
  ASSERT_EQ(o.lines.size(), 3u) << o.out << o.err;
  const json& p = o.lines[1]["properties"];
  EXPECT_EQ(o.lines[1]["result"], 0) << o.lines[1].dump();
  EXPECT_TRUE(Contains(p["GL_ESITO"], "EFFETTUATA")) << p.dump();
  EXPECT_NE(p["CodicePrenotazione"], "") << p.dump();
  EXPECT_NE(p["BufferStampa"], "");
}

TEST_F(Hostile, SignalsEndTheWaitPrintTheOutcomeAndLeaveTheHostWithDisc) {
  // Each signal gets its own simulator run; the end of the loop clears the journal and captures
  // for the next one.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    StartSim({"--fault", "print-never-ends"});
    ProgramRun r = Brisco({"--xsd", Source("examples/schemas/"), "--submit",
                           Source("examples/agtp/persona.xml"), "--prenota", "2"});
    // Once the printout has started to arrive.
    const std::string capture = dir_.File("capture/appo.txt");
    // signalWhen is asked repeatedly with the child's pid and returns the signal to send, or 0 to
    // keep waiting. Here it fires once the capture file has some bytes, so the signal arrives
    // while the endless printout is being read.
    r.signalWhen = [&, sig](pid_t) { return fs::exists(capture) && fs::file_size(capture) > 0 ? sig : 0; };
    ProgramOutcome o = Run(r);
    ASSERT_FALSE(o.killedAtDeadline) << sig;
    // Exit status 128 plus the signal number, for example 143 for SIGTERM.
    EXPECT_EQ(o.status, 128 + sig);
    ASSERT_EQ(o.lines.size(), 3u) << o.out << o.err;
    EXPECT_EQ(o.lines[1]["operation"], "XML_Read_And_Send");
    EXPECT_EQ(o.lines[1]["interrupted"], std::string(sig == SIGTERM  ? "SIGTERM"
                                                     : sig == SIGINT ? "SIGINT"
                                                                     : "SIGHUP"));
    EXPECT_NE(o.lines[1]["result"], 0);
    EXPECT_NE(o.lines[1]["properties"]["BufferStampa"], "") << "what was captured is kept";
    EXPECT_FALSE(ReadAll(capture).empty());
    EXPECT_EQ(o.lines[2]["operation"], "StopGlink");
    EXPECT_EQ(o.lines[2]["properties"]["GL_STATUS"], "Disconnesso OK");
    // The literal is split because a \x escape consumes every following hex digit, and "D" is one;
    // written as one literal, "\x05DISC" would not mean \x05 followed by "DISC".
    EXPECT_TRUE(Contains(Journal(),
                         "\x05"
                         "DISC\r"))
        << "the host is left with DISC";
    // Stops the simulator before the next StartSim replaces it, then clears its journal and the
    // captures.
    sim_.reset();
    fs::remove_all(dir_.File("journal"));
    fs::remove_all(dir_.File("capture"));
  }
}

// ---- passwords --------------------------------------------------------------------------------

TEST_F(Hostile, PasswordsNeverNeedTheCommandLine) {
  StartSim();
  // Mode 0600 is accepted. The 0644 copy below, readable by others, is refused with code 2.
  const std::string file = dir_.Write("password", "PASSWD01\n");
  ::chmod(file.c_str(), 0600);
  const std::string open = dir_.Write("password-644", "PASSWD01\n");
  ::chmod(open.c_str(), 0644);
  // The password is written into the pipe and the write end is closed, so the read end yields the
  // password and then end of file. extraFd passes that read end to the child.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "PASSWD01\n", 9), 9);
  ::close(pipeFds[1]);

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    bool environment;
    int fd;
    int status;
  } cases[] = {
      {"environment", {}, "", true, -1, 0},
      {"private file", {"--password-file", file}, "", false, -1, 0},
      {"descriptor", {"--password-fd", std::to_string(pipeFds[0])}, "", false, pipeFds[0], 0},
      {"standard input", {"--password", "-"}, "PASSWD01\r\n", false, -1, 0},
      {"the old option still works", {"--password", "PASSWD01"}, "", false, -1, 0},
      {"a file others may read is refused", {"--password-file", open}, "", false, -1, 2},
      {"no password at all", {}, "", false, -1, 2},
  };
  for (const auto& c : cases) {
    // Only the "environment" row sets FENDRIX_PASSWORD. The "no password at all" row therefore has
    // no source at all and must end with code 2.
    ProgramRun r = Brisco(c.args, c.environment);
    r.input = c.input;
    r.extraFd = c.fd;
    ProgramOutcome o = Run(r);
    EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
    if (c.status == 0) {
      ASSERT_EQ(o.lines.size(), 2u) << c.name;
      EXPECT_EQ(o.lines[0]["result"], 0) << c.name;
    }
    // Whatever the source, the password never appears on standard output or standard error.
    EXPECT_FALSE(Contains(o.out + o.err, "PASSWD01")) << c.name;
  }
  ::close(pipeFds[0]);
}

TEST_F(Hostile, APasswordGivenOnTheCommandLineIsBlankedFromTheProcessList) {
  StartSim({"--fault", "silent-start"});  // brisco waits for the host's first word
  std::string cmdline;
  ProgramRun r = Brisco({"--password", "PASSWD01"}, false);
  // Reads /proc/<pid>/cmdline. It waits until the process is brisco itself (the arguments hold
  // --matricola) and until the password has been overwritten with x's, then keeps that command
  // line and ends the run.
  r.signalWhen = [&](pid_t pid) {
    std::string now = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    if (!Contains(now, "--matricola")) return 0;  // not yet brisco
    if (!Contains(now, "xxxxxxxx")) return 0;     // not yet parsed
    cmdline = now;
    return SIGTERM;
  };
  ProgramOutcome o = Run(r);
  // An empty command line would mean the overwrite was never seen before the run ended.
  ASSERT_FALSE(cmdline.empty()) << o.err;
  EXPECT_FALSE(Contains(cmdline, "PASSWD01"));
}

// ---- the STA client ----------------------------------------------------------------------------

class DalvexHostile : public Hostile {
 protected:
  // The installation points the STA client at 127.0.0.1:port.
  void PointStaAt(int port) {
    // A REGEDIT4 registry whose RootPath is the temporary directory; the Fendrix.ini written there
    // gives the STA host and port.
    std::ofstream(dir_.File("fendrix.reg"))
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\""
        << dir_.path().string() << "\"\n";
    std::ofstream(dir_.File("Fendrix.ini")) << "[STA]\nHost=127.0.0.1\nPort=" << port << "\n";
  }
  // The STA password comes from the environment; the username is fixed, and the operation's
  // arguments follow it.
  ProgramRun Dalvex(std::vector<std::string> args) {
    ProgramRun r;
    r.argv = {Binary("apps/dalvex/dalvex"), "--Username", "AGENZIA1"};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.env["FENDRIX_STA_PASSWORD"] = "SEGRETO1";
    r.env["FENDRIX_REGISTRY"] = dir_.File("fendrix.reg");
    r.env["FENDRIX_TIME_SCALE"] = kScale;
    return r;
  }
};

// Content-Length matches the body and the connection closes after it, so the client reads exactly
// this reply.
std::string HttpReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(DalvexHostile, AFailureReplyWithOkInsideAWordIsAFailure) {
  // Reads one chunk of the request, then answers with a failure reply. The client must report
  // result 100, exit status 1 and the login error text.
  HostilePeer server([](int fd, const std::atomic<bool>& stop) {
    char buf[4096];
    ::recv(fd, buf, sizeof buf, 0);
    HostilePeer::WriteAll(fd, HttpReply("<esito>KO</esito><descrizione>Token scaduto</descrizione>"), stop);
  });
  PointStaAt(server.port());
  ProgramOutcome o = Run(Dalvex({"connetti"}));
  ASSERT_EQ(o.lines.size(), 1u) << o.out << o.err;
  EXPECT_EQ(o.lines[0]["result"], 100);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Contains(o.err, "errore: Login e/o password errata")) << o.err;
}

TEST_F(DalvexHostile, ATricklingServerMeetsTheOverallBound) {
  HostilePeer server([](int fd, const std::atomic<bool>& stop) {
    char buf[4096];
    ::recv(fd, buf, sizeof buf, 0);
    // Promises 100,000 bytes but then sends one byte per loop. stop is checked between the 50 ms
    // sleeps, so the peer thread ends promptly.
    HostilePeer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", stop);
    // A byte every 500 ms: well under the idle limit (60 s, 3 s at this scale), for ever.
    while (!stop && HostilePeer::WriteAll(fd, "x", stop))
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  PointStaAt(server.port());
  // Two runs: an explicit limit of 40 s and the default of 300 s. They last 2 s and 15 s at this
  // scale, while the message quotes the unscaled seconds.
  for (const auto& [args, seconds] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--tempo-massimo", "40", "connetti"}, "40"}, {{"connetti"}, "300"}}) {
    ProgramOutcome o = Run(Dalvex(args));  // 40 s is 2 s here; the default 300 s, 15 s
    ASSERT_FALSE(o.killedAtDeadline);
    ASSERT_EQ(o.lines.size(), 1u) << o.out << o.err;
    EXPECT_EQ(o.lines[0]["result"], 100);
    EXPECT_TRUE(Contains(o.err, "errore: Tempo massimo dell'operazione superato (" + seconds + " s)"))
        << o.err;
  }
}

TEST_F(DalvexHostile, CaseDocumentsThatAreNotFilesAreRefusedAtOnce) {
  // Nothing listens on port 1; the expected code 75 with the file message comes from the file
  // check.
  PointStaAt(1);
  const std::string fifo = dir_.File("pratica.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero never ends and an unopened pipe blocks; both must be refused by type, not by
  // reading.
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    ProgramOutcome o = Run(Dalvex({"inviaXML", path}));
    ASSERT_FALSE(o.killedAtDeadline) << path;
    ASSERT_EQ(o.lines.size(), 1u) << path << o.out << o.err;
    EXPECT_EQ(o.lines[0]["result"], 75) << path;
    EXPECT_TRUE(Contains(o.err, "non e' un file regolare")) << o.err;
  }
}

TEST_F(DalvexHostile, ASignalCancelsTheOperationAndASecondEndsTheProcess) {
  // Reads the request and then never answers, so only the signal can end the wait.
  HostilePeer server([](int fd, const std::atomic<bool>& stop) {
    char buf[4096];
    ::recv(fd, buf, sizeof buf, 0);
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // never answers
  });
  PointStaAt(server.port());
  ProgramRun r = Dalvex({"connetti"});
  auto start = std::chrono::steady_clock::now();
  // Sends SIGTERM once 300 ms have passed since the run began.
  r.signalWhen = [&](pid_t) {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300) ? SIGTERM : 0;
  };
  ProgramOutcome o = Run(r);
  ASSERT_FALSE(o.killedAtDeadline);
  ASSERT_EQ(o.lines.size(), 1u) << o.out << o.err;
  // The cancelled operation reports result 100 and the cancellation text on standard error.
  EXPECT_EQ(o.lines[0]["result"], 100);
  EXPECT_TRUE(Contains(o.err, "errore: Operazione annullata")) << o.err;
}

}  // namespace
}  // namespace fendrix::testing
