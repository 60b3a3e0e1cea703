// The host logic without sockets: a HostSession fed keystrokes, its output collected by a fake.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "sim/mctc/faults.h"
#include "sim/mctc/host_session.h"
#include "sim/mctc/screen_def.h"
#include "sim/mctc/users.h"
#include "tests/sim/sim_client.h"

namespace fendrix::mctc {
namespace {

using testing::AgtpCase;

// Returns the folder that the screen definitions and the AGTP schema are loaded from.
std::string Source() { return testing::SimProcess::SourceDir(); }

// Stands in for the connection: every byte is appended to sent, every pause is recorded and a
// close only sets a flag, so tests can check the order of output, the number of pauses and the
// hang-up.
class FakeOutput : public HostOutput {
 public:
  void Send(std::string bytes) override { sent += bytes; }
  void Pause(int ms) override { pauses.push_back(ms); }
  void Close() override { closed = true; }
  std::string sent;
  std::vector<int> pauses;
  bool closed = false;
};

class HostTest : public ::testing::Test {
 protected:
  // Builds only the configuration: two users, the screens and the standard application. No session
  // is made here, so a test can still add users or faults before it first types.
  HostTest() {
    config.screens.LoadFolder(Source() + "/sim/mctc/screens");
    config.users.Parse("OPER000001:PASSWD01\nOPER000002:PASSWD02\n", "test");
    config.app = MakeStandardApplication();
  }
  // Creates and starts the session on first use. Any change a test makes to config before its
  // first Type or Login is therefore seen by the session.
  HostSession& Session() {
    if (!session) {
      session = std::make_unique<HostSession>(config, out, nullptr);
      session->Start();
    }
    return *session;
  }
  void Type(const std::string& keys) { Session().Receive(keys); }
  std::string Row(int r) { return testing::Trimmed(Session().Picture().Row(r)); }
  bool OnScreen(const std::string& text) {
    return Session().Picture().Text().find(text) != std::string::npos;
  }
  // Types the opening sequence and then the operator code and password run together, 10 plus 8
  // characters, each followed by CR.
  void Login(const std::string& op = "OPER000001PASSWD01") { Type("tjbgr\r" + op + "\r"); }

  HostConfig config;
  FakeOutput out;
  std::unique_ptr<HostSession> session;
};

// Three refused attempts on the same session: a wrong password, an unknown operator and an
// operator suspended by a fault. Each one must leave the login screen with its message on row 24,
// and only the third may hang up.
TEST_F(HostTest, RefusedLoginsLeaveTheErrorOnRow24AndHangUpAfterThree) {
  config.users.Parse("OLDPASS001:PASSWD01:2001-01-01\n", "test");
  // Marks OPER000002 as refused even though its password is right, so the third case gets the
  // suspension message.
  config.faults.Parse("OPER000002 refuse-login\n", "test");
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"OPER000001WRONGPWD", "*** MATRICOLA O PASSWORD ERRATA ***"},
      {"NOSUCHUSERPASSWD01", "*** MATRICOLA O PASSWORD ERRATA ***"},
      {"OPER000002PASSWD02", "*** ACCESSO NON CONSENTITO - UTENZA SOSPESA ***"},
  };
  Type("tjbgr\r");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Checked before each attempt, so the session is still open after the first and second
    // refusals.
    EXPECT_FALSE(out.closed);
    Type(std::string(c.typed) + "\r");
    EXPECT_EQ(Row(24), c.message);
    EXPECT_TRUE(OnScreen("MATRICOLA"));
    EXPECT_FALSE(OnScreen("CODICE APPLICAZIONE"));
  }
  EXPECT_TRUE(out.closed);

  // A new session on the same config sees the user with the long-past expiry date. It shares out,
  // whose closed flag is already set, so only its picture is checked.
  HostSession second(config, out, nullptr);
  second.Start();
  second.Receive("tjbgr\rOLDPASS001PASSWD01\r");
  EXPECT_NE(second.Picture().Row(24).find("PASSWORD SCADUTA"), std::string::npos);
}

TEST_F(HostTest, PasswordNearExpiryShowsTheMpasNoticeThenTheApplicationScreen) {
  // Three days from now as a day number. The lines below turn it into a calendar date, so the
  // notice must say 3 days whatever the date of the run.
  long in3 = Today() + 3;
  // Back from a day number to YYYY-MM-DD.
  long z = in3 + 719468, era = z / 146097, doe = z - era * 146097;
  // Year within the 400-year era, correcting for leap days. Worked example: day 0 gives z=719468,
  // era=4, doe=135080, yoe=369, doy=306.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365,
       doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, so mp 0..9 maps to months 3..12 and mp 10..11 to 1..2. With
  // doy=306: mp=10, d=1, m=1.
  long mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, so day 0 ends as 1970-01-01.
  long y = yoe + era * 400 + (m <= 2);
  char line[128];
  std::snprintf(line, sizeof line, "SCADE00001:PASSWD01:%04ld-%02ld-%02ld\n", y, m, d);
  config.users.Parse(line, "test");
  Login("SCADE00001PASSWD01");
  EXPECT_EQ(Row(24), "PASSWORD IN SCADENZA TRA 3 GIORNI - DIGITARE <MPAS> PER CAMBIARLA");
  EXPECT_TRUE(OnScreen("CODICE APPLICAZIONE"));
  EXPECT_EQ(Row(23), "DIGITARE LA FUNZIONE");
  // The notice stands alone for a moment before the application screen is drawn.
  size_t notice = out.sent.find("<MPAS>");
  size_t menu = out.sent.find("CODICE APPLICAZIONE");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_LT(notice, menu);
  // Only the pause that lets the expiry notice stand alone is expected. A second pause would mean
  // an extra wait in the session.
  EXPECT_EQ(out.pauses.size(), 1u);
}

// Each case spoils one field of the default AgtpCase, which the next test shows is otherwise
// booked. Each case must be refused with its own row-24 message and no printout.
TEST_F(HostTest, AgtpValidationRefusesWithAMessageAndBooksNothing) {
  struct Case {
    const char* what;
    void (*change)(AgtpCase&);
    const char* message;
  } cases[] = {
      {"unknown vehicle type", [](AgtpCase& c) { c.tipoVeicolo = "X"; },
       "*** TIPO VEICOLO ERRATO (A/M/C/R) ***"},
      {"plate with O", [](AgtpCase& c) { c.targa = "AB1O3CD"; },
       "*** TARGA ERRATA - LETTERE I O Q U NON AMMESSE ***"},
      {"plate with u", [](AgtpCase& c) { c.targa = "ab123cu"; },
       "*** TARGA ERRATA - LETTERE I O Q U NON AMMESSE ***"},
      {"plate missing", [](AgtpCase& c) { c.targa = ""; }, "*** TARGA MANCANTE ***"},
      {"no fiscal code", [](AgtpCase& c) { c.codiceFiscale = ""; }, "*** CODICE FISCALE MANCANTE ***"},
      {"short fiscal code", [](AgtpCase& c) { c.codiceFiscale = "RSSMRA80"; },
       "*** CODICE FISCALE ERRATO ***"},
      {"31 February", [](AgtpCase& c) { c.dataNascita = "31021980"; }, "*** DATA DI NASCITA ERRATA ***"},
      {"date with letters", [](AgtpCase& c) { c.dataRilascio = "12AB2026"; }, "*** DATA RILASCIO ERRATA ***"},
      {"month 13", [](AgtpCase& c) { c.dataStampaTabulato = "01132026"; },
       "*** DATA STAMPA TABULATO ERRATA ***"},
      {"no name", [](AgtpCase& c) { c.cognome = ""; }, "*** COGNOME O DENOMINAZIONE MANCANTE ***"},
      {"sex", [](AgtpCase& c) { c.sesso = "X"; }, "*** SESSO ERRATO (M/F) ***"},
      {"forcing flag", [](AgtpCase& c) { c.forzatura = "Y"; }, "*** FORZATURA CIN ERRATA (S/N) ***"},
      {"requested function", [](AgtpCase& c) { c.funzione = "Z"; },
       "*** FUNZIONE RICHIESTA ERRATA (I/A/V/R) ***"},
      {"other operator", [](AgtpCase& c) { c.matricola8 = "OPER9999"; },
       "*** MATRICOLA NON CORRISPONDENTE ALL'OPERATORE ***"},
  };
  Login();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AgtpCase agtp;
    c.change(agtp);
    // Cleared so that the check below sees only the bytes of this attempt.
    out.sent.clear();
    // The Ctrl-E byte and "AGTP" are split into two literals. Otherwise the hex escape would also
    // swallow the following A and make a different character.
    Type(
        "\x05"
        "AGTP\r" +
        agtp.Keystrokes() + "\r");
    EXPECT_EQ(Row(24), c.message);
    // The message must fit on the 80-column row with room to spare after trimming.
    EXPECT_LT(Row(24).size(), 80u);
    // ESC [ 5 i is the terminal sequence that turns printer pass-through on. Its absence means
    // nothing was printed.
    EXPECT_EQ(out.sent.find("\x1b[5i"), std::string::npos);
  }
  // After all the refusals the shared store must still be empty.
  EXPECT_EQ(config.store.Size(), 0u);
}

// Two sessions share one config and so one store. A case booked by OPER000001 can be cancelled by
// OPER000002, and later requests see that state.
TEST_F(HostTest, CasesBookedOnOneSessionAreSeenFromAnother) {
  Login();
  Type(
      "\x05"
      "AGTP\r" +
      AgtpCase{}.Keystrokes() + "\r");
  EXPECT_EQ(Row(24), "AGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO: TP-000.01*");
  ASSERT_EQ(config.store.Size(), 1u);

  FakeOutput out2;
  HostSession other(config, out2, nullptr);
  other.Start();
  // Logs in as the second operator, opens AGTP, then jumps straight to the *GTP form with function
  // A and the booked plate AB123CD.
  other.Receive(
      "tjbgr\rOPER000002PASSWD02\r\x05"
      "AGTP\r\x05*GTPAAOPER0000" +
      std::string(16, ' ') + "AB123CD\r");
  EXPECT_EQ(testing::Trimmed(other.Picture().Row(24)), "ANNULLAMENTO EFFETTUATO - PRATICA TP-000.01");
  // The same cancellation a second time must be refused, because the case already carries its
  // cancelled state.
  other.Receive(
      "\x05"
      "AGTP\r\x05*GTPAAOPER0000" +
      std::string(16, ' ') + "AB123CD\r");
  EXPECT_EQ(testing::Trimmed(other.Picture().Row(24)), "*** PRATICA GIA' ANNULLATA ***");
  // A reprint (function R) of a cancelled case is refused.
  other.Receive(
      "\x05"
      "AGTP\r\x05*GTPRSOPER0000" +
      std::string(16, ' ') + "AB123CD\r");
  EXPECT_EQ(testing::Trimmed(other.Picture().Row(24)), "*** PRATICA ANNULLATA - RISTAMPA NON CONSENTITA ***");
  // Function V on a plate never booked finds no case.
  other.Receive(
      "\x05"
      "AGTP\r\x05*GTPVVOPER0000" +
      std::string(16, ' ') + "ZZ999ZZ\r");
  EXPECT_EQ(testing::Trimmed(other.Picture().Row(24)), "*** PRATICA NON TROVATA ***");
}

TEST_F(HostTest, StoreFileKeepsCasesAcrossRuns) {
  // The process id keeps the file apart from other runs. Removing it first makes sure the store
  // starts empty.
  std::string path = ::testing::TempDir() + "/mctc-store-" + std::to_string(::getpid());
  std::remove(path.c_str());
  config.store.AttachFile(path);
  Login();
  AgtpCase c;
  c.cognome = "D'ANNUNZIO";
  // The apostrophe and the byte above 0x7F check that the store file keeps such characters as they
  // were typed.
  c.nome = "NICOL\xd2";
  Type(
      "\x05"
      "AGTP\r" +
      c.Keystrokes() + "\r");
  Type(
      "\x05"
      "AGTP\r\x05*GTPAAOPER0000" +
      std::string(16, ' ') + "AB123CD\r");
  // A new store reading the same file must rebuild both the booking and its later cancellation.
  CaseStore again;
  again.AttachFile(path);
  ASSERT_EQ(again.Size(), 1u);
  // Cases are looked up by vehicle type followed by plate, here A and AB123CD.
  StoredCase* stored = again.Find("AGTP", "AAB123CD");
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(stored->cancelled);
  EXPECT_EQ(stored->bookingCode, "TP-000.01");
  EXPECT_EQ(stored->Get("CodiceFiscale"), "RSSMRA80A01H501U");
  EXPECT_EQ(stored->Get("Nome"), "NICOL\xd2");
  // The next booking does not reuse a code.
  EXPECT_EQ(again.Book(*stored).bookingCode, "TP-000.02");
  std::remove(path.c_str());
}

// Each attempt types the current, new and confirmation passwords, 8 characters each. The refusals
// come before the accepted change, so they are all checked against the unchanged PASSWD01.
TEST_F(HostTest, PasswordChangeChecksAndTakesEffectForLaterLogins) {
  struct Case {
    std::string typed;
    const char* message;
  } cases[] = {
      {"WRONGPWDNEWPASS1NEWPASS1", "*** PASSWORD ATTUALE ERRATA ***"},
      {"PAFHEY23TVURVVJ4JUKUHOJ0", "*** CONFERMA PASSWORD NON CORRISPONDENTE ***"},
      {"PASSWD01NEW", "*** LA NUOVA PASSWORD DEVE AVERE 8 CARATTERI ***"},
      {"PASSWD01PASSWD01PASSWD01", "*** LA NUOVA PASSWORD DEVE ESSERE DIVERSA DALLA ATTUALE ***"},
      {"PAYUOB65OPLCQFB0MTAMQQY1", "VARIAZIONE PASSWORD EFFETTUATA"},
  };
  Login();
  Type("\x05MPAS\r");
  EXPECT_TRUE(OnScreen("NUOVA PASSWORD"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type("\x05*PAS" + c.typed + "\r");
    EXPECT_EQ(Row(24), c.message);
    // Row 23 must be blank under every message.
    EXPECT_EQ(Row(23), "");  // the agency software reads rows 23 and 24 together
  }
  // A later session on the same config must accept the new password, so the change is held in the
  // shared user table.
  FakeOutput out2;
  HostSession later(config, out2, nullptr);
  later.Start();
  later.Receive("tjbgr\rOPER000001NEWPASS1\r");
  EXPECT_NE(later.Picture().Text().find("CODICE APPLICAZIONE"), std::string::npos);
}

TEST_F(HostTest, FormTypingFollowsFieldsPartsAndTab) {
  Login();
  Type(
      "\x05"
      "AGTP\r");
  // A full field or part moves on by itself; TAB skips the rest of a field or part.
  Type("I\tRSSMRA80A01H501UA\t05\t2026");
  EXPECT_EQ(Session().Screen().Value("CodiceFiscale"), "RSSMRA80A01H501U");
  EXPECT_EQ(Session().Screen().Value("TipoVeicolo"), "A");
  EXPECT_EQ(Session().Screen().Value("DataStampaTabulato"), "05  2026");
  // Ctrl-E and an unknown function code.
  Type("\x05XXXX\r");
  EXPECT_EQ(Row(24), "*** FUNZIONE INESISTENTE O NON ABILITATA ***");
  // A screen code is judged after its four characters, with no CR typed.
  Type("\x05*ZZZ");
  EXPECT_EQ(Row(24), "*** CODICE VIDEATA INESISTENTE ***");
  // Characters past the last field are ignored, not wrapped into the first.
  Type("\x05*GTP" + std::string(600, 'Z'));
  EXPECT_EQ(Session().Screen().Value("FunzioneRichiesta"), "Z");
  EXPECT_EQ(Session().Screen().Value("DataCessazione"), "ZZZZZZZZ");
}

// Fixed-seed random input, so any failure can be repeated. The loop stops early if the session
// hangs up.
TEST_F(HostTest, ArbitraryBytesNeverBreakTheSession) {
  Login();
  std::uint32_t seed = 12345;
  // Linear congruential step. Bits 16 to 23 of the new seed become the byte.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<unsigned char>(seed >> 16); };
  // Bursts of random bytes, with the keys that change state (Ctrl-E, CR, TAB, ESC) made frequent.
  const char keys[] = {'\x05', '\r', '\t', '\x1b', '\x7f', '*', 'A', 'G', 'T', 'P', 'I', 'V', 'R'};
  for (int burst = 0; burst < 400 && !out.closed; ++burst) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
      unsigned char b = next();
      // An odd draw picks one of the listed keys. An even draw takes a second raw byte, which may
      // be any value.
      bytes += (b & 1) ? keys[b % sizeof keys] : static_cast<char>(next());
    }
    Type(bytes);
    // However the bytes land, every row of the picture stays exactly 80 characters.
    for (int r = 1; r <= 24; ++r) ASSERT_EQ(Session().Picture().Row(r).size(), 80u);
  }
  // Output stays bounded, at no more than 50 MiB over all bursts.
  EXPECT_LE(out.sent.size(), 50u * 1024 * 1024);
}

TEST(ScreenFiles, InputFieldsLieOnTheirPlaceholdersAndAgtpWidthsFollowTheSchema) {
  ScreenLibrary lib;
  lib.LoadFolder(Source() + "/sim/mctc/screens");
  for (const char* name : {"matricola", "menu", "agtp", "agtp-view", "mpas"}) {
    const ScreenDef* def = lib.ByName(name);
    ASSERT_NE(def, nullptr) << name;
    for (const auto& f : def->fields) {
      // Display fields are skipped. Every input part must lie on a run of underscores exactly as
      // wide as the part, with rows and columns counted from 1.
      if (f.display) continue;
      for (const auto& p : f.parts)
        EXPECT_EQ(def->rows[p.row - 1].substr(p.col - 1, p.width), std::string(p.width, '_'))
            << name << " " << f.name;
    }
  }
  // Widths of the AGTP form in typing order against the schema's maxLength values.
  std::ifstream xsd(Source() + "/examples/schemas/AGTP.xsd");
  std::stringstream buf;
  buf << xsd.rdbuf();
  std::string text = buf.str();
  // Each element's maxLength: the first facet after its declaration, or 8 for the shared date type.
  std::map<std::string, int> widths;
  const std::string decl = "<xs:element name=\"";
  for (size_t at = text.find(decl); at != std::string::npos; at = text.find(decl, at + 1)) {
    size_t nameStart = at + decl.size();
    std::string name = text.substr(nameStart, text.find('"', nameStart) - nameStart);
    size_t tagEnd = text.find('>', at);
    // The shared date type carries no facet of its own, so its elements are given 8 directly.
    if (text.substr(at, tagEnd - at).find("type=\"Data8\"") != std::string::npos) {
      widths[name] = 8;
      continue;
    }
    // A maxLength counts only if it comes before the next element declaration. Otherwise it
    // belongs to a later element.
    size_t ml = text.find("maxLength value=\"", at);
    size_t next = text.find("<xs:element", at + 1);
    // Adding 17 skips maxLength value=" and std::stoi stops at the closing quote.
    if (ml != std::string::npos && ml < next) widths[name] = std::stoi(text.substr(ml + 17));
  }
  const char* order[] = {"FunzioneRichiesta",
                         "Matricola",
                         "CodiceFiscale",
                         "TipoVeicolo",
                         "Targa",
                         "DataStampaTabulato",
                         "CognomeDenominazione",
                         "Nome",
                         "Sesso",
                         "CodiceRagioneSociale",
                         "DataNascita",
                         "ProvinciaNascita",
                         "ComuneNascita",
                         "StatoNascitaEstero",
                         "ProvinciaSedePrimaria",
                         "ComuneSedePrimaria",
                         "Toponimo",
                         "Indirizzo",
                         "NumeroCivico",
                         "ProvinciaSedeSecondaria",
                         "ComuneSedeSecondaria",
                         "ToponimoSecondaria",
                         "IndirizzoSecondaria",
                         "NumeroCivicoSecondaria",
                         "TipoEnte",
                         "ForzaturaCIN",
                         "RigaDescrittiva1",
                         "DataRilascio",
                         "RigaDescrittiva2",
                         "RigaDescrittiva3",
                         "DataCessazione"};
  const ScreenDef* agtp = lib.ByCode("*GTP");
  ASSERT_NE(agtp, nullptr);
  // Same count as the list, so each field is checked against the schema by its position in typing
  // order.
  ASSERT_EQ(agtp->fields.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    std::string name = order[i];
    EXPECT_EQ(agtp->fields[i].name, name);
    // The secondary seat's street fields share the declarations of the primary seat's.
    std::string schemaName = name;
    if (name == "ToponimoSecondaria" || name == "IndirizzoSecondaria" || name == "NumeroCivicoSecondaria")
      schemaName = name.substr(0, name.size() - std::string("Secondaria").size());
    // The operator code is fixed at 8. For the other fields, at() throws if a name is missing from
    // the schema, and the test then fails.
    int expected = name == "Matricola" ? 8 : widths.at(schemaName);
    EXPECT_EQ(agtp->fields[i].Width(), expected) << name;
  }
}

TEST(ConfigFiles, MistakesAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    std::function<void()> load;
    const char* says;
  } cases[] = {
      {"screen row too wide", [] { ParseScreen("screen\n" + std::string(81, 'x') + "\nend\n", "s"); },
       "line 2"},
      {"field off screen", [] { ParseScreen("screen\nend\nfields\n24 75 10 X\nend\n", "s"); }, "outside"},
      {"parts not adding up", [] { ParseScreen("screen\nend\nfields\n2 1 8 D parts=2/2/3\nend\n", "s"); },
       "parts"},
      {"unknown option", [] { ParseScreen("screen\nend\nfields\n2 1 8 D bold\nend\n", "s"); },
       "unknown field option"},
      {"no picture", [] { ParseScreen("code *ABC\n", "s"); }, "no screen picture"},
      {"short operator code", [] { UserTable().Parse("OPER1:PASSWD01\n", "u"); }, "u:1"},
      {"long password", [] { UserTable().Parse("# c\nOPER000001:PASSWORD1\n", "u"); }, "u:2"},
      {"bad expiry", [] { UserTable().Parse("OPER000001:PASSWD01:2026-02-30\n", "u"); }, "no such date"},
      {"unknown fault", [] { FaultTable().Parse("OPER000001 explode\n", "f"); }, "f:1"},
      {"fault without value", [] { FaultTable().Parse("* echo-delay\n", "f"); }, "needs a value"},
      {"unknown drop place", [] { FaultTable().Parse("* drop-at=moon\n", "f"); }, "moon"},
  };
  for (const auto& c : cases) {
    try {
      c.load();
      // Reached only when the loader accepted the mistake.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace fendrix::mctc
