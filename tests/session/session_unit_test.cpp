// The session against a scripted telnet component: connection codes and texts, keystroke rules,
// the component events and disconnection.
#include <gtest/gtest.h>

#include <memory>

#include "platform/vt220.h"
#include "session/screen_rows.h"
#include "tests/session/fake_telnet.h"
#include "tests/session/session_fixture.h"

namespace fendrix::testing {
namespace {

// The fake host plays these screens: each clears the display and homes the cursor with the
// standard VT sequences, then shows the prompt text the login dialogue waits for.
const char kLogin[] = "\x1b[2J\x1b[1;1Hlogin: ";
const char kMatricolaScreen[] = "\x1b[2J\x1b[1;1HMATRICOLA:            PASSWORD:";
const char kApplicationScreen[] = "\x1b[2J\x1b[1;1HCODICE APPLICAZIONE: ";

class SessionUnitTest : public SessionTest {
 protected:
  // Shared by the fixture and every FakeTelnet made by NewSession, so a test can set the host's
  // behaviour before a session exists and read sent bytes, connects and closes after the session
  // has used it.
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();

  // Each session gets a fresh FakeTelnet bound to the same host_, so host settings made earlier in
  // the test take effect for it.
  std::unique_ptr<clsTelnet> NewSession() {
    return std::make_unique<clsTelnet>(std::make_unique<FakeTelnet>(host_));
  }

  // A session logged in through the whole dialogue.
  std::unique_ptr<clsTelnet> LoggedIn() {
    // The greeting is written on connection, and onEnter holds the replies to the Enters typed, in
    // order: first the matricola and password screen, then the application-code screen.
    host_->greeting = kLogin;
    host_->onEnter = {kMatricolaScreen, kApplicationScreen};
    auto session = NewSession();
    // EXPECT rather than ASSERT because the helper returns a value; GL_STATUS is printed so that a
    // failed login shows why.
    EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", false), 0) << GL_STATUS;
    return session;
  }

  // Valid only while the session still holds its component; after another session takes over the
  // window, Telnet() returns null, as the takeover test shows.
  FakeTelnet& Fake(clsTelnet& s) { return static_cast<FakeTelnet&>(*s.Telnet()); }
};

TEST_F(SessionUnitTest, LoginTypesTheDialogueAndReportsSuccess) {
  auto session = LoggedIn();
  EXPECT_EQ(GL_STATUS, "CONNESSIONE AVVENUTA CON SUCCESSO");
  EXPECT_EQ(FlagConnesso, 1);
  EXPECT_EQ(host_->terminalType, "VT220");
  EXPECT_EQ(host_->host, "127.0.0.1");
  EXPECT_EQ(host_->port, 2323);
  // The first reply follows the login prompt and ends in Enter; then matricola and password go as
  // one run with a single Enter. The agency code does not appear among the typed bytes.
  EXPECT_EQ(host_->sent, "tjbgr\rOPER000001PASSWORD\r");
  // Panel 2 holds the connection state and panel 1 the server message; the last argument false
  // keeps the emulator window hidden, while the timeout test passes true and finds it visible.
  EXPECT_EQ(frmViewTelnet::Caricata()->Pannello(2), "Connesso.");
  EXPECT_EQ(frmViewTelnet::Caricata()->Pannello(1), "Server raggiunto con successo.");
  EXPECT_FALSE(frmViewTelnet::Caricata()->Visibile());
}

// The matricola must be 10 characters and the password 8 after trimming, counted in characters,
// not bytes: "OPER00000È1" is 11 characters but 12 bytes in UTF-8. An empty host, an empty port or
// port "0" are also refused.
TEST_F(SessionUnitTest, BadParametersAnswer101WithoutConnecting) {
  struct Case {
    const char* matricola;
    const char* password;
    const char* host;
    const char* port;
  } cases[] = {
      {"OPER00001", "PASSWORD", "127.0.0.1", "2323"},    // 9 characters
      {"OPER000001", "PASSWOR", "127.0.0.1", "2323"},    // 7 characters
      {"OPER000001", "PASSWO  ", "127.0.0.1", "2323"},   // 6 after trimming
      {"OPER00000È1", "PASSWORD", "127.0.0.1", "2323"},  // 11 characters, 12 bytes
      {"OPER000001", "PASSWORD", "", "2323"},            // no host
      {"OPER000001", "PASSWORD", "127.0.0.1", ""},       // no port
      {"OPER000001", "PASSWORD", "127.0.0.1", "0"},      // no port either
  };
  for (const Case& c : cases) {
    auto session = NewSession();
    session->SetHostAddress(c.host);
    session->SetHostPort(c.port);
    EXPECT_EQ(session->Connessione(c.matricola, c.password, "AG01", false), 101)
        << c.matricola << "/" << c.port;
    EXPECT_EQ(GL_STATUS, "Errore nei parametri inseriti. Controllare e riprovare.");
    // No connection attempt shows that every check runs before the component is asked to connect.
    EXPECT_EQ(host_->connects_attempted, 0);
  }
}

// A port text that does not convert is a conversion failure of its own (99, with the number and
// description), not a missing parameter; ports above 32767 are ports like any other.
TEST_F(SessionUnitTest, PortThatDoesNotConvertAnswers99WithoutConnecting) {
  struct Case {
    const char* port;
    const char* status;
  } cases[] = {
      {"porta", "Errore di sistema. Contattare Assistenza.\r\n13Tipo non corrispondente"},
      {"23a", "Errore di sistema. Contattare Assistenza.\r\n13Tipo non corrispondente"},
      {"70000", "Errore di sistema. Contattare Assistenza.\r\n6Overflow"},
      {"-1", "Errore di sistema. Contattare Assistenza.\r\n6Overflow"},
      {"99999999999999999999", "Errore di sistema. Contattare Assistenza.\r\n6Overflow"},
  };
  for (const Case& c : cases) {
    auto session = NewSession();
    session->SetHostAddress("127.0.0.1");
    session->SetHostPort(c.port);
    EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", false), 99) << c.port;
    EXPECT_EQ(GL_STATUS, c.status);
    EXPECT_EQ(host_->connects_attempted, 0);
  }
}

// "  OPERATÒRE1 " trims to 10 characters but 11 bytes, so it passes only if the length is counted
// in characters.
TEST_F(SessionUnitTest, MatricolaIsTrimmedAndCountedInCharacters) {
  host_->greeting = kLogin;
  host_->onEnter = {kMatricolaScreen, kApplicationScreen};
  auto session = NewSession();
  EXPECT_EQ(session->Connessione("  OPERATÒRE1 ", "PASSWORD", "AG01", false), 0) << GL_STATUS;
  EXPECT_EQ(session->Matricola(), "OPERATÒRE1");
  // substr(6) skips the 6 bytes of the first login reply, leaving the matricola, password and
  // Enter.
  EXPECT_EQ(host_->sent.substr(6), "OPERATÒRE1PASSWORD\r");
}

// The code is kept only at exactly 4 characters: "ÀB12" is 4 characters but 5 bytes and is kept,
// while " AB1 " with its blanks, "12345" and "" become "0000".
TEST_F(SessionUnitTest, AgencyCodeOfOtherThanFourCharactersBecomesZeros) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"12345", "0000"}, {"", "0000"}, {" AB1 ", "0000"}, {"AB12", "AB12"}, {"ÀB12", "ÀB12"}};
  for (const Case& c : cases) {
    auto session = NewSession();
    session->Connessione("OPER0001", "PASSWORD", c.given, false);  // refused (101), code still stored
    EXPECT_EQ(session->CodiceAgenzia(), c.stored) << c.given;
  }
}

// With connects false the component never reaches the connected state; code 2 differs from code 1,
// which is used when the host connects but stays silent.
TEST_F(SessionUnitTest, ServerThatNeverConnectsTimesOutWithCode2) {
  host_->connects = false;
  auto session = NewSession();
  EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", true), 2);
  EXPECT_EQ(GL_STATUS, "Connessione in timeout");
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_TRUE(frmViewTelnet::Caricata()->Visibile());
  EXPECT_EQ(frmViewTelnet::Caricata()->Pannello(2), "Non Connesso");
}

// The row-24 text is cleaned of '*', '-', '>', '_' and '+' and then trimmed, so "-> " leaves two
// blanks between the words. The result is code 1, with no message box and no close.
TEST_F(SessionUnitTest, HostErrorOnRow24EndsTheLoginWithTheCleanedMessage) {
  host_->greeting = kLogin;
  host_->onEnter = {kMatricolaScreen, "\x1b[24;1H*** PASSWORD ERRATA -> RIPROVARE_+"};
  auto session = NewSession();
  EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", false), 1);
  EXPECT_EQ(GL_STATUS, "PASSWORD ERRATA  RIPROVARE");
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(host_->closes, 0);  // the caller decides whether to disconnect
}

// A row-24 notice beginning "<MPAS>" is not a refusal. The login completes even though no
// application screen is queued, and one exclamation box shows "Attenzione!" with CRLF and the
// cleaned notice, in which '>' is removed and '<' is kept.
TEST_F(SessionUnitTest, PasswordExpiryNoticeWarnsAndLogsIn) {
  host_->greeting = kLogin;
  host_->onEnter = {kMatricolaScreen, "\x1b[24;1H<MPAS> LA PASSWORD SCADE TRA 5 GIORNI"};
  auto session = NewSession();
  EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", false), 0);
  EXPECT_EQ(GL_STATUS, "CONNESSIONE AVVENUTA CON SUCCESSO");
  EXPECT_EQ(FlagConnesso, 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Attenzione: Scadenza password DTT");
  EXPECT_EQ(boxes_[0].icon, BoxIcon::kExclamation);
  EXPECT_EQ(boxes_[0].text, "Attenzione!\r\n<MPAS LA PASSWORD SCADE TRA 5 GIORNI");
}

TEST_F(SessionUnitTest, SilentHostAfterConnectingGivesTheTimeoutText) {
  // By default the fake host accepts the connection; with no greeting the prompt wait runs out.
  auto session = NewSession();  // connects, never writes anything
  EXPECT_EQ(session->Connessione("OPER000001", "PASSWORD", "AG01", false), 1);
  EXPECT_EQ(GL_STATUS, "Errore di timeout. Contattare Assistenza.");
}

// Without a completed login the call fails before typing anything.
TEST_F(SessionUnitTest, SetFunctionBeforeLoginSendsNothing) {
  auto session = NewSession();
  EXPECT_EQ(session->SetFunction("PR67"), kFallito);
  EXPECT_EQ(GL_STATUS, "Errore in fase di connessione");
  EXPECT_EQ(host_->sent, "");
}

TEST_F(SessionUnitTest, SetFunctionTypesTheCodeAtTheFunctionField) {
  auto session = LoggedIn();
  host_->sent.clear();
  EXPECT_EQ(session->SetFunction("PR67"), kEseguito);
  // Ctrl-E comes first, then the function code and Enter.
  EXPECT_EQ(host_->sent, "\x05PR67\r");
}

// The fields mirror InviaStringa's arguments. "nostringa" sends nothing and fails. atStart adds
// Ctrl-E before the text. send adds Enter unless noTransmit is set, but acquisition "st" sends
// Enter anyway. The echo is awaited before Enter, so without it the call fails having typed only
// "ABC".
TEST_F(SessionUnitTest, InviaStringaSendsByItsFlags) {
  auto session = LoggedIn();
  struct Case {
    const char* name;
    std::string text;
    bool send;
    bool atStart;
    const char* acquisition;
    bool noTransmit;
    bool echo;
    std::int16_t result;
    std::string sent;
  } cases[] = {
      {"no string", "nostringa", true, false, "", false, true, kFallito, ""},
      {"type only", "ABC", false, false, "", false, true, kEseguito, "ABC"},
      {"typed trimmed", "  ABC ", false, false, "", false, true, kEseguito, "ABC"},
      {"from the start", "ABC", false, true, "", false, true, kEseguito,
       "\x05"
       "ABC"},
      {"transmit", "ABC", true, false, "", false, true, kEseguito, "ABC\r"},
      {"no transmit", "ABC", true, false, "", true, true, kEseguito, "ABC"},
      {"registry screens transmit anyway", "ABC", true, false, "st", true, true, kEseguito, "ABC\r"},
      {"echo missing", "ABC", true, false, "", false, false, kFallito, "ABC"},
  };
  for (Case& c : cases) {
    host_->sent.clear();
    host_->echo = c.echo;
    // Fresh locals each round, so every case starts from its own table values and the same
    // expected echo.
    bool atStart = c.atStart;
    std::string echo = "ABC";
    int during = 1;
    EXPECT_EQ(session->InviaStringa(c.text, c.send, atStart, echo, "", during, c.acquisition, c.noTransmit),
              c.result)
        << c.name;
    EXPECT_EQ(host_->sent, c.sent) << c.name;
    // Clearing the screen keeps text left by the previous case from answering this case's echo
    // wait.
    session->Terminale()->Write("\x1b[2J\x1b[H");  // next case starts from a blank screen
  }
}

// Finding the echo resets both globals, whatever values they held before.
TEST_F(SessionUnitTest, EchoFoundResetsTheConnectionIndicatorAndStatus) {
  auto session = LoggedIn();
  StatoSessione = "qualcosa";
  IndicatoreConnessione = 7;
  bool atStart = false;
  std::string echo = "XYZ";
  int during = 1;
  ASSERT_EQ(session->InviaStringa("XYZ", false, atStart, echo, "", during, "", false), kEseguito);
  EXPECT_EQ(StatoSessione, "");
  EXPECT_EQ(IndicatoreConnessione, 0);
}

// The generic check: a message of 1 to 79 characters is a refusal; none, or a full-width notice of
// 80 or more, is not.
TEST_F(SessionUnitTest, GenericMessageCheckByLength) {
  // "XX01" in the function-code position has no outcome reader of its own, so the generic row-24
  // length check decides: 79 characters is a refusal, 80 is not.
  auto session = LoggedIn();
  struct Case {
    std::string message;
    std::int16_t result;
  } cases[] = {
      {std::string(79, 'E'), kFallito}, {std::string(80, 'E'), kEseguito}, {"DATI ERRATI", kFallito}};
  for (const Case& c : cases) {
    host_->onEnter = {"\x1b[24;1H" + c.message};
    bool atStart = false;
    std::string echo = "DATI";
    int during = 0;
    EXPECT_EQ(session->InviaStringa("DATI", true, atStart, echo, "XX01", during, "", false), c.result)
        << c.message.size();
    session->Terminale()->Write("\x1b[2J\x1b[H");
    // TestoSchermo is cleared as well as the terminal, so the next case reads only its own
    // message.
    TestoSchermo.clear();
  }
  // No message at all: the read runs out and the transmission counts as accepted.
  host_->onEnter = {"\x1b[1;1HDATI"};
  bool atStart = false;
  std::string echo = "DATI";
  int during = 0;
  EXPECT_EQ(session->InviaStringa("DATI", true, atStart, echo, "XX01", during, "", false), kEseguito);
  EXPECT_EQ(UltimoErrore, "Errore di timeout. Contattare Assistenza.");
}

TEST_F(SessionUnitTest, FunctionCodeChoosesTheOutcomeReader) {
  auto session = LoggedIn();
  // ST20 waits for the menu label and leaves the host's message in GL_ESITO.
  host_->onEnter = {"\x1b[2J\x1b[3;1H00-RITORNO MENU\x1b[24;1HVEICOLO AGGIORNATO"};
  bool atStart = false;
  std::string echo = "TARGA";
  int during = 0;
  EXPECT_EQ(session->InviaStringa("TARGA", true, atStart, echo, "ST20", during, "", false), kEseguito);
  EXPECT_EQ(GL_ESITO, "VEICOLO AGGIORNATO");
  // PO89 succeeds on a booking code even with a message.
  host_->onEnter = {"\x1b[24;1HCODICE PRENOTAZIONE ASSEGNATO: AB-123.45*"};
  EXPECT_EQ(session->InviaStringa("TARGA", true, atStart, echo, "PO89", during, "", false), kEseguito);
  EXPECT_EQ(CodicePrenotazione, ":AB12345");
}

// glTRANSMIT sends only Enter and blanks row 24 on the local screen. Row 23 and the cursor at row
// 7, column 12 stay as they were.
TEST_F(SessionUnitTest, GlTransmitBlanksRow24LocallyAndKeepsTheCursor) {
  auto session = LoggedIn();
  platform::Vt220& vt = *session->Terminale();
  vt.Write("\x1b[24;1HMESSAGGIO VECCHIO\x1b[23;5HRIGA 23\x1b[7;12H");
  host_->sent.clear();
  session->glTRANSMIT();
  EXPECT_EQ(host_->sent, "\r");
  std::string screen = vt.ScreenText();
  EXPECT_EQ(text::Trim(Riga(screen, 24)), "");
  EXPECT_EQ(text::Trim(Riga(screen, 23)), "RIGA 23");
  EXPECT_EQ(vt.CursorRow(), 7);
  EXPECT_EQ(vt.CursorCol(), 12);
}

// FlagConnesso drops to 0 for each of the four states, even connected and connecting. Only closed
// and failed set the indicator to 99, and only connected and connecting keep input enabled.
TEST_F(SessionUnitTest, StateEventsSetIndicatorFlagPanelsAndInput) {
  auto session = NewSession();
  session->MostraEmulatore();
  frmViewTelnet& view = *frmViewTelnet::Caricata();
  struct Case {
    int state;
    std::int32_t indicator;
    const char* panel1;
    const char* panel2;
    bool input;
  } cases[] = {
      {platform::kTelnetConnected, 1, "Server raggiunto con successo.", "", true},
      {platform::kTelnetConnecting, 1, "Connessione in corso...", "", true},
      {platform::kTelnetClosed, 99, "", "Disconnesso", false},
      {platform::kTelnetFailed, 99, "", "Non Connesso", false},
  };
  for (const Case& c : cases) {
    view.SetPannello(1, "");
    view.SetPannello(2, "");
    // Set to 1 before each case so that the reset is visible in every case.
    FlagConnesso = 1;
    host_->state = c.state;
    session->glTelnet_State();
    EXPECT_EQ(IndicatoreConnessione, c.indicator) << c.state;
    EXPECT_EQ(FlagConnesso, 0) << c.state;
    EXPECT_EQ(view.Pannello(1), c.panel1) << c.state;
    EXPECT_EQ(view.Pannello(2), c.panel2) << c.state;
    EXPECT_EQ(session->Terminale()->InputEnabled(), c.input) << c.state;
  }
  // The status left by the last case, the failed one.
  EXPECT_EQ(GL_STATUS, "Non connesso");
  // An unknown state changes nothing.
  FlagConnesso = 1;
  // State 7 matches none of the four, so the flag stays at 1 and the indicator keeps the 99 left
  // by the failed case.
  host_->state = 7;
  session->glTelnet_State();
  EXPECT_EQ(FlagConnesso, 1);
  EXPECT_EQ(IndicatoreConnessione, 99);
}

// Error 11103 leaves the screen as it was; any other error is written as "ERROR #", the number, ":
// " and the text, and input is disabled.
TEST_F(SessionUnitTest, ErrorEventsAreWrittenIntoTheViewExcept11103) {
  auto session = NewSession();
  session->MostraEmulatore();
  session->Terminale()->Write("SCHERMO");
  std::string before = session->ScreenText();
  session->glTelnet_Error(11103, "Connessione chiusa");
  EXPECT_EQ(session->ScreenText(), before);
  session->glTelnet_Error(10061, "Connessione rifiutata");
  EXPECT_NE(session->ScreenText().find("ERROR #10061: Connessione rifiutata"), std::string::npos);
  EXPECT_FALSE(session->Terminale()->InputEnabled());
}

// Each arrival adds one to the indicator: from 0, two arrivals give 2. Pump delivers the queued
// data, which ends up in TestoSchermo in order.
TEST_F(SessionUnitTest, EveryDataArrivalRaisesTheIndicator) {
  auto session = LoggedIn();
  IndicatoreConnessione = 0;
  Fake(*session).HostWrites("A");
  platform::Pump();
  Fake(*session).HostWrites("B");
  platform::Pump();
  EXPECT_EQ(IndicatoreConnessione, 2);
  EXPECT_NE(TestoSchermo.find("AB"), std::string::npos);
}

// StopGlink answers 1 in all three cases; only GL_STATUS tells whether a connection was actually
// closed.
TEST_F(SessionUnitTest, StopGlinkReportsWhetherAConnectionWasClosed) {
  {
    auto session = NewSession();
    EXPECT_EQ(session->StopGlink(), 1);
    EXPECT_EQ(GL_STATUS, "Non connesso");
  }
  auto session = LoggedIn();
  host_->sent.clear();
  EXPECT_EQ(session->StopGlink(), 1);
  EXPECT_EQ(GL_STATUS, "Disconnesso OK");
  // Logged in, the session types Ctrl-E, DISC and Enter, then closes the component once.
  EXPECT_EQ(host_->sent,
            "\x05"
            "DISC\r");
  EXPECT_EQ(host_->closes, 1);
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_EQ(session->StopGlink(), 1);
  EXPECT_EQ(GL_STATUS, "Non connesso");
}

// When the host hangs up on DISC, the session makes no close call of its own but still reports the
// disconnection and clears the flag.
TEST_F(SessionUnitTest, StopGlinkWhenTheHostHangsUpOnDiscStillReportsTheDisconnection) {
  auto session = LoggedIn();
  host_->onEnter = {FakeHost::kHangUp};
  EXPECT_EQ(session->StopGlink(), 1);
  EXPECT_EQ(GL_STATUS, "Disconnesso OK");
  EXPECT_EQ(host_->closes, 0);
  EXPECT_EQ(FlagConnesso, 0);
}

// Closing the window unloads the view and closes the connection, so later function calls fail and
// StopGlink finds nothing to close.
TEST_F(SessionUnitTest, ClosingTheWindowEndsTheConnection) {
  auto session = LoggedIn();
  session->ChiudiEmulatore();
  EXPECT_EQ(frmViewTelnet::Caricata(), nullptr);
  EXPECT_EQ(host_->closes, 1);
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_EQ(session->SetFunction("PR67"), kFallito);
  EXPECT_EQ(session->StopGlink(), 1);
  EXPECT_EQ(GL_STATUS, "Non connesso");
}

// Showing the second session's window takes the component from the first. Destroying the first
// then sends and closes nothing, and host data reaches the second session's screen.
TEST_F(SessionUnitTest, ALaterSessionTakesOverTheWindowAndTheEarlierOneLeavesItAlone) {
  auto first = LoggedIn();
  auto second = NewSession();
  second->MostraEmulatore();
  EXPECT_EQ(first->Telnet(), nullptr);
  ASSERT_NE(second->Telnet(), nullptr);
  host_->sent.clear();
  first.reset();
  EXPECT_EQ(host_->sent, "");
  EXPECT_EQ(host_->closes, 0);
  Fake(*second).HostWrites("\x1b[10;1HDOPO");
  platform::Pump();
  EXPECT_NE(TestoSchermo.find("DOPO"), std::string::npos);
}

// With the echo missing and the line dropped, the wait fails with the flag and indicator at the
// values of a closed state.
TEST_F(SessionUnitTest, DroppedLineDuringAnEchoWaitFailsWithinTheWait) {
  auto session = LoggedIn();
  host_->echo = false;
  Fake(*session).Drop();
  bool atStart = false;
  std::string echo = "ABC";
  int during = 0;
  EXPECT_EQ(session->InviaStringa("ABC", true, atStart, echo, "PR67", during, "12", false), kFallito);
  EXPECT_EQ(FlagConnesso, 0);
  EXPECT_EQ(IndicatoreConnessione, 99);
}

// "True" and "true" both read back as "True"; any other word, "sì" included, reads back as
// "False".
TEST_F(SessionUnitTest, EmuVisibileReadsAndWritesTheWords) {
  auto session = NewSession();
  for (auto [in, out] : {std::pair{"True", "True"}, {"true", "True"}, {"False", "False"}, {"sì", "False"}}) {
    session->SetEmuVisibile(in);
    EXPECT_EQ(session->EmuVisibile(), out) << in;
  }
}

}  // namespace
}  // namespace fendrix::testing
