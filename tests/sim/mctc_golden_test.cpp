// A scripted operator session against a real mctc-sim over telnet: the screen after each step equals
// its golden 24x80 file, the printouts equal theirs, and the journal holds exactly the bytes typed.
// FENDRIX_UPDATE_GOLDEN=1 rewrites the golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/sim/sim_client.h"

namespace fendrix::testing {
namespace {

namespace fs = std::filesystem;

std::string GoldenDir() { return SimProcess::SourceDir() + "/tests/sim/golden"; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rows with trailing blanks removed, one per line.
std::string Normalise(const std::string& screen) {
  std::istringstream in(screen);
  std::string line, out;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

void CheckGolden(const std::string& name, const std::string& actual) {
  std::string path = GoldenDir() + "/" + name;
  if (std::getenv("FENDRIX_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(ReadFile(path), actual) << "golden file " << name;
}

struct Step {
  const char* name;     // golden file stem
  std::string keys;     // typed, Latin-1
  const char* awaited;  // text on screen when the host has answered
  int printouts;        // printouts expected so far
  bool closes = false;
};

const std::string kM8 = "OPER0000";
const std::string kCaseId = "AAB123CD";  // vehicle type + plate

std::vector<Step> Script() {
  return {
      {"01-login", "", "login:", 0},
      {"02-matricola", "tjbgr\r", "MATRICOLA", 0},
      {"03-menu", "OPER000001PASSWD01\r", "DIGITARE LA FUNZIONE", 0},
      {"04-agtp",
       "\x05"
       "AGTP\r",
       "Riga descrittiva 3", 0},
      {"05-agtp-booked", AgtpCase{}.Keystrokes() + "\r", "CODICE PRENOTAZIONE ASSEGNATO", 1},
      {"06-agtp-view",
       "\x05"
       "AGTP\r\x05*GTPVV" +
           kM8 + std::string(16, ' ') + kCaseId + "\r",
       "VISUALIZZAZIONE EFFETTUATA", 1},
      {"07-agtp-reprint",
       "\x05"
       "AGTP\r\x05*GTPRS" +
           kM8 + std::string(16, ' ') + kCaseId + "\r",
       "RISTAMPA EFFETTUATA", 2},
      {"08-agtp-list",
       "\x05"
       "AGTP\r\x05*GTPRP" +
           kM8 + std::string(24, ' ') + "12122026\r",
       "STAMPA TABULATO EFFETTUATA", 3},
      {"09-agtp-cancel",
       "\x05"
       "AGTP\r\x05*GTPAA" +
           kM8 + std::string(16, ' ') + kCaseId + "\r",
       "ANNULLAMENTO EFFETTUATO", 3},
      {"10-mpas", "\x05MPAS\r", "NUOVA PASSWORD", 3},
      {"11-mpas-done", "\x05*PASPASSWD01NEWPASS1NEWPASS1\r", "VARIAZIONE PASSWORD EFFETTUATA", 3},
      {"12-disc",
       "\x05"
       "DISC\r",
       "", 3, true},
  };
}

TEST(MctcGolden, OperatorSessionScreensPrintoutsAndJournal) {
  fs::path journal = fs::temp_directory_path() / ("mctc-golden-" + std::to_string(::getpid()));
  fs::remove_all(journal);
  SimProcess sim({"--journal", journal.string(), "--clock", "2026-12-12T09:30", "--print-delay-ms", "200"});
  SimClient client(sim.Port());
  std::string typed;
  for (const Step& step : Script()) {
    SCOPED_TRACE(step.name);
    client.Send(step.keys);
    typed += step.keys;
    if (step.closes) {
      EXPECT_TRUE(client.WaitForClose());
    } else {
      ASSERT_TRUE(client.WaitForText(step.awaited)) << client.Screen();
      ASSERT_TRUE(client.WaitForPrintouts(step.printouts)) << client.Screen();
      // The answer is complete once the host has drawn the screen again after a printout.
      client.Drain(150);
      ASSERT_FALSE(client.PrintOpen());
    }
    CheckGolden(std::string(step.name) + ".screen", Normalise(client.Screen()));
  }
  ASSERT_EQ(client.Printouts().size(), 3u);
  CheckGolden("05-agtp-booked.print", client.Printouts()[0]);
  CheckGolden("07-agtp-reprint.print", client.Printouts()[1]);
  CheckGolden("08-agtp-list.print", client.Printouts()[2]);

  // The journal: exactly the bytes typed, and a readable log with a screen per transmission.
  ASSERT_TRUE(client.WaitUntil([&] { return ReadFile((journal / "1.raw").string()) == typed; }, 3000));
  std::string log = ReadFile((journal / "1.log").string());
  EXPECT_NE(log.find("> \\x05*GTPIOPER0000RSSMRA80A01H501UAAB123CD 12122026ROSSI"), std::string::npos);
  EXPECT_NE(log.find("|Matricola/Codice fiscale OPER0000RSSMRA80A01H501U"), std::string::npos);
  EXPECT_NE(log.find("CODICE IDENTIFICATIVO (CIC)"), std::string::npos);
  fs::remove_all(journal);
}

// What the agency software reads back from the view screen: the characters after a label (searched
// case-insensitively in the whole screen, or in one row), or at a row and column.
std::string AfterLabel(const std::string& text, const std::string& label, size_t n) {
  std::string upper = text, ulabel = label;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto& c : ulabel) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t p = upper.find(ulabel);
  if (p == std::string::npos) return "<missing>";
  return upper.substr(p + label.size(), n);
}

std::string WithoutCrLf(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

TEST(MctcGolden, ViewScreenHoldsTheCaseWhereTheAgencySoftwareReadsIt) {
  SimProcess sim({"--clock", "2026-12-12T09:30", "--print-delay-ms", "50"});
  SimClient client(sim.Port());
  client.Send("tjbgr\rOPER000002PASSWD02\r");
  ASSERT_TRUE(client.WaitForText("DIGITARE LA FUNZIONE"));
  AgtpCase c;
  c.matricola8 = "OPER0000";
  c.cognome = "COSTRUZIONI ALPINE SPA";
  c.nome = "";
  c.sesso = "";
  c.ragione = "SPA1";
  c.provSede2 = "MI";
  c.comuneSede2 = "MILANO";
  c.toponimo2 = "CORSO";
  c.indirizzo2 = "BUENOS AIRES";
  c.civico2 = "7B";
  c.tipoEnte = "SO";
  c.riga2 = "SECONDA RIGA";
  c.riga3 = "TERZA RIGA";
  c.dataCessazione = "31122027";
  c.statoEstero = "SVIZZERA";
  client.Send(
      "\x05"
      "AGTP\r" +
      c.Keystrokes() + "\r");
  ASSERT_TRUE(client.WaitForPrintouts(1));
  client.Send(
      "\x05"
      "AGTP\r\x05*GTPVVOPER0000" +
      std::string(16, ' ') + "AAB123CD\r");
  ASSERT_TRUE(client.WaitForText("VISUALIZZAZIONE EFFETTUATA"));
  // The screen text as the agency software sees it: rows of 80 columns, each followed by CR LF.
  std::string text;
  for (int r = 1; r <= 24; ++r) text += client.Row(r) + "\r\n";
  auto row = [&](int r, int col, size_t n) { return client.Row(r).substr(col - 1, n); };
  struct Read {
    const char* what;
    std::string got;
    std::string expected;
  } reads[] = {
      {"fiscal code", Trimmed(AfterLabel(text, "Codice fiscale ", 16)), "RSSMRA80A01H501U"},
      {"type/plate", Trimmed(AfterLabel(text, "Targa         ", 11)), "A/AB123CD"},
      {"list print date", Trimmed(AfterLabel(text, "Data Stampa Tabulato ", 10)), "12/12/2026"},
      {"name", Trimmed(WithoutCrLf(AfterLabel(text, "Denominazione" + std::string(36, ' '), 100))),
       "COSTRUZIONI ALPINE SPA"},
      {"first name", Trimmed(WithoutCrLf(AfterLabel(text, "Nome ", 37))), ""},
      {"company code", Trimmed(WithoutCrLf(AfterLabel(text, " Rag ", 4))), "SPA1"},
      {"birth date", Trimmed(AfterLabel(text, "Data e luogo di nascita ", 10)), "01/01/1980"},
      {"birth place", Trimmed(client.Row(11).substr(39)), "RM/ROMA/SVIZZERA"},
      {"primary seat", Trimmed(AfterLabel(text, "Sede primaria ", 32)), "RM/ROMA"},
      {"street type", Trimmed(row(13, 25, 5)), "VIA"},
      {"street", Trimmed(row(13, 31, 34)), "DEL CORSO"},
      {"number", Trimmed(row(13, 66, 6)), "12"},
      {"secondary seat", Trimmed(AfterLabel(text, "Sede secondaria ", 32)), "MI/MILANO"},
      {"street type 2", Trimmed(row(15, 25, 5)), "CORSO"},
      {"street 2", Trimmed(row(15, 31, 34)), "BUENOS AIRES"},
      {"number 2", Trimmed(row(15, 66, 6)), "7B"},
      {"entity type", Trimmed(AfterLabel(text, "Tipo ente   ", 20)).substr(0, 3), "SO/"},
      {"forcing", Trimmed(AfterLabel(text, "Forzatura ", 2)), "N"},
      {"line 1", Trimmed(row(19, 14, 36)), "AUTOVETTURA USO PROPRIO"},
      {"line 2", Trimmed(row(20, 14, 36)), "SECONDA RIGA"},
      {"line 3", Trimmed(row(21, 14, 36)), "TERZA RIGA"},
      {"issue date", Trimmed(AfterLabel(text, "Data Rilascio ", 15)), "12/12/2026"},
      {"cessation date", Trimmed(AfterLabel(text, "Data cessazione ", 15)), "31/12/2027"},
      {"print date", Trimmed(AfterLabel(client.Row(22), "Data Stampa ", 15)), "12/12/2026"},
  };
  for (const auto& r : reads) EXPECT_EQ(r.got, r.expected) << r.what << "\n" << client.Screen();
}

TEST(MctcTelnet, NegotiatesAsAHostAndCarriesLatin1BothWays) {
  fs::path journal = fs::temp_directory_path() / ("mctc-telnet-" + std::to_string(::getpid()));
  fs::remove_all(journal);
  SimProcess sim({"--journal", journal.string(), "--print-delay-ms", "50"});
  SimClient client(sim.Port());
  ASSERT_TRUE(client.WaitForText("login:"));
  const std::string iac = "\xff";
  for (const std::string& offer :
       {iac + "\xfb\x01", iac + "\xfb\x03", iac + "\xfd\x18"})  // WILL ECHO, WILL SGA, DO TTYPE
    EXPECT_NE(client.Wire().find(offer), std::string::npos);
  client.SendWire(iac + "\xfb\x18");  // WILL TTYPE
  ASSERT_TRUE(client.WaitUntil(
      [&] { return client.Wire().find(iac + "\xfa\x18\x01" + iac + "\xf0") != std::string::npos; }));
  client.SendWire(iac + std::string("\xfa\x18\x00VT220", 8) + iac + "\xf0");  // TTYPE IS
  // A name with accented letters, and a 0xFF byte (doubled on the wire) in a descriptive line.
  AgtpCase c;
  c.nome = "NICOL\xd2";
  c.riga1 = "PROVA \xff \xe8";
  client.Send(
      "tjbgr\rOPER000001PASSWD01\r\x05"
      "AGTP\r" +
      c.Keystrokes() + "\r");
  ASSERT_TRUE(client.WaitForPrintouts(1)) << client.Screen();
  EXPECT_NE(client.Screen().find("Nome NICOLÒ"), std::string::npos) << client.Screen();
  EXPECT_NE(client.Screen().find("PROVA ÿ è"), std::string::npos) << client.Screen();
  EXPECT_NE(client.Printouts()[0].find("NICOL\xd2"), std::string::npos);
  ASSERT_TRUE(client.WaitUntil([&] {
    return ReadFile((journal / "1.log").string()).find("terminal type VT220") != std::string::npos;
  }));
  // The journal holds the application bytes: telnet commands gone, the doubled IAC single again.
  std::string raw = ReadFile((journal / "1.raw").string());
  EXPECT_EQ(raw.find("\xff\xfb"), std::string::npos);
  EXPECT_NE(raw.find("PROVA \xff \xe8"), std::string::npos);
  fs::remove_all(journal);
}

// The day's document list of function PRSU: 14 documents are two pages (12, then 2), each Enter turns a
// page and the last one brings the request back; a day without documents says so. Every state stands
// at column 43, where the agency software reads it.
TEST(MctcGolden, DocumentListPagesAndTheirStateColumn) {
  fs::path store = fs::temp_directory_path() / ("mctc-prsu-" + std::to_string(::getpid()));
  {
    std::ofstream out(store);
    for (int i = 1; i <= 14; ++i)
      out << "PDCC\tTP-000." << (i < 10 ? "0" : "") << i << "\t5100000" << i
          << "\tOPER000001\t15/01/2030\t09:00\t" << (i == 3 ? "ANNULLATA" : "EMESSA")
          << "\tTipoVeicolo=C\tTarga=FG" << (100 + i) << "KL\n";
  }
  SimProcess sim({"--store", store.string(), "--clock", "2030-01-15T10:00"});
  SimClient client(sim.Port());
  client.Send("tjbgr\rOPER000001PASSWD01\r");
  ASSERT_TRUE(client.WaitForText("DIGITARE LA FUNZIONE"));
  const struct {
    const char* name;
    std::string keys;
    const char* awaited;
  } steps[] = {
      {"13-prsu", "\x05PRSU\r", "Codici: QQ"},
      {"14-prsu-page1", "QQOPER0000MI1501203015012030\r", "PAG. 1/2"},
      {"15-prsu-page2", "\r", "PAG. 2/2"},
      {"16-prsu-end", "\r", "FINE ELENCO DOCUMENTI"},
      {"17-prsu-none", "QQOPER0000MI1601203016012030\r", "NON CI SONO PRATICHE DA VISUALIZZARE"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    client.Send(step.keys);
    ASSERT_TRUE(client.WaitForText(step.awaited)) << client.Screen();
    client.Drain(100);
    CheckGolden(std::string(step.name) + ".screen", Normalise(client.Screen()));
    if (std::string(step.name) == "14-prsu-page1") {
      EXPECT_EQ(client.Row(9).substr(42, 6), "EMESSA");
      EXPECT_EQ(client.Row(11).substr(42, 9), "ANNULLATA");
      EXPECT_EQ(Trimmed(client.Row(21)), "");  // a page has 12 rows
    }
  }
  fs::remove_all(store);
}

}  // namespace
}  // namespace fendrix::testing
