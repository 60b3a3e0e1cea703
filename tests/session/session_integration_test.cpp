// The session against mctc-sim over real telnet: every outcome of Connessione, the exact keystrokes
// the host receives, printouts in one or two writes, and the bounded waits when the host misbehaves.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>

#include "session/capture_file.h"
#include "session/screen_rows.h"
#include "session/session_trace.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/session/session_fixture.h"

namespace fendrix::testing {
namespace {

// Holds one stored case for the simulator's --store file, tab-separated; its plate AB123CD and its
// name with a non-ASCII letter are what the reprint tests look for.
const char kStoredCase[] =
    "AGTP\tTP-000.01\t12345678\tOPER000001\t12/12/2026\t10:00\tEMESSA\tTipoVeicolo=A\tTarga=AB123CD\t"
    "CognomeDenominazione=NICOLÒ SRL\n";

class SessionIntegrationTest : public SessionTest {
 protected:
  // The simulator runs at time scale 0.05 here; users.txt lists operator:password pairs, and the
  // journal folder receives the simulator's .raw files.
  void SetUp() override {
    SessionTest::SetUp();
    platform::SetTimeScale(0.05);
    users_ = dir_.Write("users.txt", "OPER000001:PASSWD01\nOPER000002:PASSWD02\nOPER000003:PASSWD03\n");
    std::filesystem::create_directories(root_ + "/journal");
  }

  // A simulator with the given faults per operator ("OPERATOR fault ..." lines).
  std::unique_ptr<MctcSim> Sim(const std::string& faults = "", std::vector<std::string> extra = {},
                               double scale = 0.05) {
    // The users, journal and store arguments are always passed; the fault file is passed only when
    // faults are given, and extra goes last.
    std::vector<std::string> args = {"--users",          users_,    "--journal",
                                     root_ + "/journal", "--store", dir_.Write("store.tsv", kStoredCase)};
    if (!faults.empty()) {
      args.push_back("--faults");
      args.push_back(dir_.Write("faults.txt", faults));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    auto sim = std::make_unique<MctcSim>(args, scale);
    // Fendrix.ini is rewritten with the simulator's port, so the tests call Sim before making a
    // clsTelnet; the test that reconnects an existing session sets its port with SetHostPort
    // instead.
    WriteConfig("127.0.0.1", std::to_string(sim->port()));
    return sim;
  }

  // Everything the host received on its first connection.
  std::string Journal() {
    // Returns the first .raw file found, or empty text when there is none.
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/journal")) {
      if (entry.path().extension() == ".raw") return TempDir::Read(entry.path().string());
    }
    return "";
  }

  // The journal once it ends with `tail` (the host writes it as bytes arrive), or as it stands
  // after the deadline.
  std::string JournalEndingWith(const std::string& tail) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string journal = Journal();
    // Polls every 10 ms for up to 5 seconds, because the simulator writes its journal as the bytes
    // arrive.
    while (!journal.ends_with(tail) && std::chrono::steady_clock::now() < until) {
      ::usleep(10000);
      journal = Journal();
    }
    return journal;
  }

  // Asks the host to reprint the stored case: the AGTP screen with function R and the plate.
  std::int16_t Reprint(clsTelnet& session) {
    // The function screen is set first, and the plate is passed as the echo to wait for.
    EXPECT_EQ(session.SetFunction("AGTP"), kEseguito);
    bool atStart = false;
    std::string echo = "AB123CD";
    int during = 1;
    return session.InviaStringa("R\t\tAAB123CD", true, atStart, echo, "", during, "", false);
  }

  std::string users_;
};

TEST_F(SessionIntegrationTest, LoginFunctionAndDisconnectSendExactlyTheirKeystrokes) {
  auto sim = Sim();
  {
    // The session lives in a block so it is destroyed before the journal is compared; anything it
    // sent on the way out would appear there too.
    clsTelnet session;
    ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
    EXPECT_EQ(GL_STATUS, "CONNESSIONE AVVENUTA CON SUCCESSO");
    EXPECT_EQ(FlagConnesso, 1);
    EXPECT_EQ(session.SetFunction("MPAS"), kEseguito);
    EXPECT_NE(TestoSchermo.find("VARIAZIONE PASSWORD"), std::string::npos);
    EXPECT_EQ(session.StopGlink(), 1);
    EXPECT_EQ(GL_STATUS, "Disconnesso OK");
  }
  // The journal must match byte for byte: the opening line, operator and password typed together
  // with one CR, the 0x05 byte before each function code, and DISC with its CR, with nothing else.
  EXPECT_EQ(JournalEndingWith("DISC\r"),
            "tjbgr\rOPER000001PASSWD01\r\x05MPAS\r\x05"
            "DISC\r");
}

// The passwords of a password change (current, new, confirmation) never reach the trace: neither the
// typed text nor an echo of it; the screen code and the host's answer do.
TEST_F(SessionIntegrationTest, ThePasswordChangeScreenIsTracedWithItsPasswordsMasked) {
  auto sim = Sim();
  std::string why;
  // When Apri cannot open the file, it reports why in its second argument.
  auto trace = TracciaSessione::Apri(root_ + "/trace.txt", why);
  ASSERT_NE(trace, nullptr) << why;
  ImpostaTraccia(std::move(trace));
  {
    clsTelnet session;
    ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
    ASSERT_EQ(session.SetFunction("MPAS"), kEseguito);
    bool atStart = true;
    std::string echo = "NUOVA PASSWORD";
    int during = 0;
    // The text carries *PAS followed by the current, new and confirming passwords, eight
    // characters each.
    session.InviaStringa("*PASPASSWD01NUOVAPW1NUOVAPW1", true, atStart, echo, "MPAS", during, "", false);
    EXPECT_NE(session.GetMessage(1, "MPAS").find("VARIAZIONE PASSWORD EFFETTUATA"), std::string::npos);
    session.StopGlink();
  }
  // Tracing is removed before the file is read, so later tests trace nothing.
  ImpostaTraccia(nullptr);
  EXPECT_NE(JournalEndingWith("DISC\r").find("*PASPASSWD01NUOVAPW1NUOVAPW1\r"), std::string::npos)
      << "the host got the passwords";
  const std::string t = TempDir::Read(root_ + "/trace.txt");
  EXPECT_EQ(t.find("PASSWD01"), std::string::npos) << t;
  EXPECT_EQ(t.find("NUOVAPW1"), std::string::npos) << t;
  // The 24 asterisks stand for the three eight-character passwords, while the *PAS screen code
  // stays readable.
  EXPECT_NE(t.find("SEND \"*PAS************************\""), std::string::npos) << t;
  EXPECT_NE(t.find("MESSAGE GetMessage(MPAS) \"VARIAZIONE PASSWORD EFFETTUATA"), std::string::npos) << t;
}

TEST_F(SessionIntegrationTest, ConnessioneWhileConnectedStartsAFreshLogin) {
  auto sim = Sim();
  clsTelnet session;
  ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
  // The second login replaces the first: the operator changes, and the simulator records a second
  // connection with its own .raw journal.
  ASSERT_EQ(session.Connessione("OPER000002", "PASSWD02", "AG02", false), 0) << GL_STATUS;
  EXPECT_EQ(session.Matricola(), "OPER000002");
  EXPECT_EQ(session.SetFunction("MPAS"), kEseguito);
  int journals = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/journal")) {
    journals += entry.path().extension() == ".raw";
  }
  EXPECT_EQ(journals, 2);
}

TEST_F(SessionIntegrationTest, RefusedLoginsReportTheHostsCleanedMessage) {
  // The simulator's fault file refuses OPER000002, while OPER000001 simply gives the wrong
  // password; both cases return 1 and leave FlagConnesso at 0.
  auto sim = Sim("OPER000002 refuse-login\n");
  struct Case {
    const char* matricola;
    const char* password;
    const char* status;
  } cases[] = {
      {"OPER000001", "SBAGLIAT", "MATRICOLA O PASSWORD ERRATA"},
      {"OPER000002", "PASSWD02", "ACCESSO NON CONSENTITO  UTENZA SOSPESA"},
  };
  for (const Case& c : cases) {
    clsTelnet session;
    EXPECT_EQ(session.Connessione(c.matricola, c.password, "AG01", false), 1) << c.matricola;
    EXPECT_EQ(GL_STATUS, c.status);
    EXPECT_EQ(FlagConnesso, 0);
  }
}

TEST_F(SessionIntegrationTest, PasswordExpiryNoticeWarnsAndConnects) {
  // The host at its own pace: the notice stands alone for half a second before the menu.
  auto sim = Sim("OPER000003 expire-days=5\n", {}, 1.0);
  clsTelnet session;
  EXPECT_EQ(session.Connessione("OPER000003", "PASSWD03", "AG01", false), 0) << GL_STATUS;
  EXPECT_EQ(GL_STATUS, "CONNESSIONE AVVENUTA CON SUCCESSO");
  EXPECT_EQ(FlagConnesso, 1);
  // The expiry notice gives exactly one exclamation box, and the login still succeeds.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Attenzione: Scadenza password DTT");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::kExclamation);
  EXPECT_EQ(boxes_[0].text.rfind("Attenzione!\r\nPASSWORD IN SCADENZA TRA 5 GIORNI", 0), 0u)
      << boxes_[0].text;
}

TEST_F(SessionIntegrationTest, NoServerGivesTheConnectionTimeout) {
  // A port that is bound but not listening: every attempt is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  WriteConfig("127.0.0.1", std::to_string(ntohs(addr.sin_port)));
  clsTelnet session;
  // A refused connection returns 2 with the timeout status.
  EXPECT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 2);
  EXPECT_EQ(GL_STATUS, "Connessione in timeout");
  ::close(fd);
}

TEST_F(SessionIntegrationTest, HostThatNeverSpeaksEndsTheLoginWithTheTimeoutText) {
  // silent-start keeps the host quiet; Connessione returns 1, and the 10-second check bounds its
  // wait in real time.
  auto sim = Sim("", {"--fault", "silent-start"});
  clsTelnet session;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 1);
  EXPECT_EQ(GL_STATUS, "Errore di timeout. Contattare Assistenza.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(SessionIntegrationTest, EchoNotFoundLeavesTheTextUntransmitted) {
  // The simulator delays its echo, so the session never sees PR67 come back.
  auto sim = Sim("OPER000001 echo-delay=20000\n");
  {
    clsTelnet session;
    ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
    EXPECT_EQ(session.SetFunction("PR67"), kFallito);
    std::string journal = JournalEndingWith("PR67");
    // The journal ends with PR67 and no CR: the text was typed but never confirmed.
    EXPECT_TRUE(journal.ends_with("PASSWD01\r\x05PR67")) << journal;
  }
}

TEST_F(SessionIntegrationTest, PrintoutIsCapturedInOneOrTwoWrites) {
  // -1 and 200 are the simulator's --split-print-ms values, giving the printout in one write and
  // in two.
  for (const char* split : {"-1", "200"}) {
    auto sim = Sim("", {"--split-print-ms", split});
    clsTelnet session;
    ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
    ASSERT_EQ(Reprint(session), kEseguito) << split;
    // FineStampa must succeed after a reprint; GL_ESITO explains any failure.
    ASSERT_TRUE(session.FineStampa()) << split << ": " << GL_ESITO;
    EXPECT_EQ(BufferStampa.rfind("MOTORIZZAZIONE CIVILE - AUTORIZZAZIONE CIRCOLAZIONE PROVA (RISTAMPA)", 0),
              0u)
        << BufferStampa;
    EXPECT_NE(BufferStampa.find("NUMERO CIC 12345678"), std::string::npos);
    EXPECT_NE(BufferStampa.find("NICOLÒ SRL"), std::string::npos);
    // No escape byte reaches BufferStampa, while the raw capture keeps the start sequence and the
    // host's single-byte form of the name.
    EXPECT_EQ(BufferStampa.find("\x1b"), std::string::npos);
    EXPECT_EQ(text::Trim(Riga(TestoSchermo, 24)), "**STAMPA EFFETTUATA**");
    std::string raw = TempDir::Read(FileCattura::Percorso());
    EXPECT_NE(raw.find("\x1b[5i"), std::string::npos);
    EXPECT_NE(raw.find("NICOL\xd2 SRL"), std::string::npos);

    // Host output after the print stays off the screen until the next transmission.
    std::string frozen = TestoSchermo;
    // This is sent straight over the telnet, bypassing InviaStringa, so no new cycle starts and
    // the host's answer must stay off the screen; 300 ms of pumping gives it time to arrive.
    session.Telnet()->Send(
        "\x05"
        "ZZZZ");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) platform::Pump();
    EXPECT_EQ(TestoSchermo, frozen);
    EXPECT_EQ(session.ScreenText().find("ZZZZ"), std::string::npos);
  }
}

TEST_F(SessionIntegrationTest, PrintThatNeverEndsTimesOut) {
  auto sim = Sim("OPER000001 print-never-ends\n");
  clsTelnet session;
  ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
  ASSERT_EQ(Reprint(session), kEseguito);
  // A smaller time scale shortens the print wait.
  platform::SetTimeScale(0.01);  // 130 s of waiting
  EXPECT_FALSE(session.FineStampa());
  EXPECT_EQ(GL_ESITO, "Timeout di stampa");
  // The print stays in progress after the timeout.
  EXPECT_EQ(session.StampaInCorso(), 1);
}

TEST_F(SessionIntegrationTest, LineDroppedInTheMiddleOfAPrintEndsTheWaitWithinItsBound) {
  // The simulator drops the line partway through the print.
  auto sim = Sim("OPER000001 drop-at=print\n");
  clsTelnet session;
  ASSERT_EQ(session.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << GL_STATUS;
  ASSERT_EQ(Reprint(session), kEseguito);
  platform::SetTimeScale(0.01);
  EXPECT_FALSE(session.FineStampa());
  EXPECT_EQ(GL_ESITO, "Timeout di stampa");
  // The drop clears FlagConnesso, so SetFunction fails and StopGlink reports Non connesso.
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_EQ(session.SetFunction("AGTP"), kFallito);
  EXPECT_EQ(session.StopGlink(), 1);
  EXPECT_EQ(GL_STATUS, "Non connesso");
  // The unfinished print belongs to the dropped line: a new connection shows the host's screens.
  platform::SetTimeScale(0.05);
  auto fresh = Sim();
  // SetHostPort points the existing session at the new simulator.
  session.SetHostPort(std::to_string(fresh->port()));
  EXPECT_EQ(session.Connessione("OPER000002", "PASSWD02", "AG01", false), 0) << GL_STATUS;
  // The new login clears the print left in progress, and the host's login screen is drawn again.
  EXPECT_EQ(session.StampaInCorso(), 0);
  EXPECT_NE(TestoSchermo.find("CODICE APPLICAZIONE"), std::string::npos);
}

}  // namespace
}  // namespace fendrix::testing
