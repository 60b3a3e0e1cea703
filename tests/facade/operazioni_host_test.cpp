// Cancel, view, reprint, end-of-day lists, the password change and the emulator window against
// mctc-sim over real telnet: the keystrokes the host receives, and round trips through its case store
// (what is viewed is what was typed, a reprint is the original printout, a cancelled case leaves the
// day's list of issued documents).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "facade/clsFineGiornata.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;
using fendrix::test::ReadAll;
using fendrix::test::Source;

namespace {

// The same factor goes to SetTimeScale and to MctcSim in Start, so the facade's waits and the
// simulator's timing are shrunk alike.
constexpr double kScala = 0.1;
const std::string kSchemas = Source("examples/schemas/");
// Day in DDMMYYYY form, the same day as the --clock that Start gives the simulator; the end-of-day
// requests and their expected rows use it.
const std::string kGiorno = "15012030";  // the host's clock in these tests
// Sixteen blanks that sit between the operator code and the parameter in the AGTP keystroke lines.
const std::string kBlank16(16, ' ');

class OperazioniOnHost : public ::testing::Test {
 protected:
  // The order matters here. The simulator must exist before its port can be written into the
  // registry config, and FENDRIX_REGISTRY must be set before any clsPrenota connects. Caller
  // arguments come first, and the journal directory and fixed clock are appended after them.
  void Start(std::vector<std::string> args = {}) {
    char tmpl[] = "/tmp/fendrix-operazioni-XXXXXX";
    // mkdtemp fills in the XXXXXX of tmpl in place, and the resulting path is copied into dir_.
    dir_ = ::mkdtemp(tmpl);
    fendrix::platform::SetTimeScale(kScala);
    args.insert(args.end(), {"--journal", dir_ + "/journal", "--clock", "2030-01-15T10:00"});
    sim_ = std::make_unique<fendrix::testing::MctcSim>(args, kScala);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  // The simulator is destroyed before the directory is removed, so nothing is still writing
  // journal files while they are deleted. dir_ stays empty if Start never ran.
  void TearDown() override {
    sim_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Everything connection `n` sent to the host, once it holds `atteso` (journals are written as the
  // bytes arrive).
  std::string Journal(const std::string& atteso, int n = 1) {
    // One raw journal per connection, numbered from 1. Connection 2 is the next Connessione after
    // a StopGlink.
    const std::string path = dir_ + "/journal/" + std::to_string(n) + ".raw";
    // The file is polled every 20 ms for up to 10 seconds. Whatever was read is returned even if
    // atteso never shows up, so the caller's find fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string bytes = ReadAll(path);
    while (bytes.find(atteso) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      bytes = ReadAll(path);
    }
    return bytes;
  }
  // The ASSERT only returns from this helper, so a test whose connection fails goes on running its
  // own body.
  void Connetti(clsPrenota& p, const char* password = "PASSWD01") {
    ASSERT_EQ(p.Connessione("OPER000001", password, "AG01", false), 0) << p.GL_STATUS();
  }

  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

// A reprint is the original printout under a title that says so.
std::string SenzaRistampa(const std::string& stampa) {
  // Every occurrence is removed, so a reprint compares equal to the original only when the two
  // differ by nothing else.
  return fendrix::text::ReplaceAll(stampa, " (RISTAMPA)", "");
}

TEST_F(OperazioniOnHost, AgtpCaseViewedReprintedListedAndCancelled) {
  Start();
  clsPrenota p;
  Connetti(p);
  ASSERT_EQ(p.XML_Read_And_Send(false, kSchemas, Source("examples/agtp/persona.xml"), true, 0), 0)
      << p.GL_ESITO();
  // The original printout is captured before any view or reprint overwrites BufferStampa.
  const std::string originale = p.BufferStampa();
  ASSERT_NE(originale.find("AB123CD"), std::string::npos);

  std::string schermata, cf;
  EXPECT_EQ(p.VisualizzaPratica("AGTP", "AAB123CD", schermata, cf), 0) << p.GL_ESITO();
  // The values the case document typed, read back from the view screen.
  EXPECT_EQ(schermata.substr(0, 50), "RSSMRA80A01H501U#A#AB123CD#12122026#ROSSI#MARIO#M#");

  EXPECT_EQ(p.RigeneraBuffer(false, "AAB123CD", "AGTP"), 0) << p.GL_ESITO();
  // Without the title the reprint would equal the original, which the next check proves once the
  // title is stripped.
  EXPECT_NE(p.BufferStampa(), originale);
  EXPECT_EQ(SenzaRistampa(p.BufferStampa()), originale);

  // The list is asked for 12122026, the date that also appears among the viewed fields.
  EXPECT_EQ(p.getFineGiornata(false, fendrix::TargheProva, "12122026", fendrix::tutte), 0) << p.GL_ESITO();
  EXPECT_NE(p.BufferStampa().find("AB123CD"), std::string::npos) << p.BufferStampa();
  EXPECT_NE(p.BufferStampa().find("EMESSA"), std::string::npos) << p.BufferStampa();

  // A second cancel is refused, a reprint of the cancelled case is refused and empties the buffer,
  // and the day's list then shows it as ANNULLATA.
  EXPECT_EQ(p.AnnullaPratica(false, "AAB123CD", "AGTP", true), 0) << p.GL_ESITO();
  EXPECT_EQ(p.GL_ESITO(), "ANNULLAMENTO EFFETTUATO  PRATICA TP000.01");
  EXPECT_EQ(p.AnnullaPratica(false, "AAB123CD", "AGTP", true), 1);
  EXPECT_EQ(p.GL_ESITO(), "PRATICA GIA' ANNULLATA");
  EXPECT_EQ(p.RigeneraBuffer(false, "AAB123CD", "AGTP"), 1);
  EXPECT_EQ(p.GL_ESITO(), "PRATICA ANNULLATA  RISTAMPA NON CONSENTITA");
  EXPECT_EQ(p.BufferStampa(), "");
  EXPECT_EQ(p.getFineGiornata(false, fendrix::TargheProva, "12122026", fendrix::tutte), 0) << p.GL_ESITO();
  EXPECT_NE(p.BufferStampa().find("ANNULLATA"), std::string::npos) << p.BufferStampa();
  // The session is stopped before the journal of connection 1 is read.
  p.StopGlink();

  // The cancel is the last keystroke line sent, so once the journal holds it, the view, reprint
  // and list lines typed earlier are already there too.
  const std::string cancel =
      "\x05"
      "AGTP\r\x05*GTPAAOPER0000" +
      kBlank16 + "AAB123CD\r";
  const std::string journal = Journal(cancel);
  // Each line is \x05 plus the function, CR, then \x05 and the transaction with its two-letter
  // code: VV for view, RS for reprint, RP for the list (24 blanks and the date), and AA for
  // cancel.
  for (const std::string& tasti : {"\x05"
                                   "AGTP\r\x05*GTPVVOPER0000" +
                                       kBlank16 + "AAB123CD\r",
                                   "\x05"
                                   "AGTP\r\x05*GTPRSOPER0000" +
                                       kBlank16 + "AAB123CD\r",
                                   "\x05"
                                   "AGTP\r\x05*GTPRPOPER0000" +
                                       std::string(24, ' ') + "12122026\r",
                                   cancel})
    EXPECT_NE(journal.find(tasti), std::string::npos) << tasti;
}

TEST_F(OperazioniOnHost, PdccRequestViewedReprintedCancelledAndGoneFromTheIssuedList) {
  Start();
  clsPrenota p;
  Connetti(p);
  ASSERT_EQ(p.XML_Read_And_Send(false, kSchemas, Source("examples/pdcc/stampa.xml"), true, 2), 0)
      << p.GL_ESITO();
  const std::string originale = p.BufferStampa();

  std::string schermata = "vecchia", cf;
  EXPECT_EQ(p.VisualizzaPratica("PDCC", "TP00001", schermata, cf), 0) << p.GL_ESITO();
  // schermata starts non-empty to show that the PDCC view clears it; the screen text itself is
  // checked through TestoSchermo instead.
  EXPECT_EQ(schermata, "");  // the PDCC driver reads nothing back, and nothing old is left
  EXPECT_NE(fendrix::TestoSchermo.find("FG789KL"), std::string::npos) << fendrix::TestoSchermo;

  // The case number, and after "/" the plate, four fields further on.
  EXPECT_EQ(p.RigeneraBuffer(false, "TP00001/FG789KL", "PDCC"), 0) << p.GL_ESITO();
  EXPECT_EQ(SenzaRistampa(p.BufferStampa()), originale);

  EXPECT_EQ(p.getFineGiornata(false, fendrix::CarteDiCircolazione, kGiorno, fendrix::EMESSA), 0)
      << p.GL_ESITO();
  // A row holds the case code, C plus the plate, the date, the type and the status, ending in
  // CRLF.
  EXPECT_EQ(p.BufferStampa(), "TP00001    CFG789KL    15/01/2030 PDCC  EMESSA\r\n");

  EXPECT_EQ(p.AnnullaPratica(false, "TP00001", "PDCC", true), 0) << p.GL_ESITO();
  // After the cancel the EMESSA list is empty and returns 1. The case is found again only by
  // asking for annullata with the extra "TO".
  EXPECT_EQ(p.getFineGiornata(false, fendrix::CarteDiCircolazione, kGiorno, fendrix::EMESSA), 1);
  EXPECT_EQ(p.GL_ESITO(), "NON CI SONO PRATICHE DA VISUALIZZARE");
  EXPECT_EQ(p.BufferStampa(), "");
  EXPECT_EQ(p.getFineGiornata(false, fendrix::CarteDiCircolazione, kGiorno, fendrix::annullata, "TO"), 0);
  EXPECT_EQ(p.BufferStampa(), "TP00001    CFG789KL    15/01/2030 PDCC  ANNULLATA\r\n");
  // Nothing on a day without cases, and nothing of the kinds no case issues.
  EXPECT_EQ(p.getFineGiornata(false, fendrix::CarteDiCircolazione, "16012030", fendrix::tutte), 1);
  EXPECT_EQ(p.GL_ESITO(), "Non ci sono pratiche da visualizzare");
  EXPECT_EQ(p.getFineGiornata(false, fendrix::ciclomotoriCdC, kGiorno, fendrix::tutte), 1);
  EXPECT_EQ(p.GL_ESITO(), "Non ci sono pratiche da visualizzare");
  p.StopGlink();

  // The request given "TO" types TO in the place where the requests without it type ER, as the
  // fourth expected line shows.
  const std::string lista = "\x05PRSU\rQQOPER0000TO" + kGiorno + kGiorno + "\r";
  const std::string journal = Journal(lista);
  // The reprint line carries the part after "/" four tabs after the case number.
  for (const std::string& tasti : {std::string("\x05PDCC\r\x05*DCCVV  OPER0000TP00001\r"),
                                   std::string("\x05PDCC\r\x05*DCCRP  OPER0000TP00001\t\t\t\tFG789KL\r"),
                                   std::string("\x05PDCC\r\x05*DCCAA  OPER0000TP00001\r"),
                                   "\x05PRSU\rQQOPER0000ER" + kGiorno + kGiorno + "\r", lista})
    EXPECT_NE(journal.find(tasti), std::string::npos) << fendrix::text::ReplaceAll(tasti, "\t", "<TAB>");
}

TEST_F(OperazioniOnHost, AimvVehicleViewedAndReprintedButNotCancelledHere) {
  Start();
  clsPrenota p;
  Connetti(p);
  ASSERT_EQ(p.XML_Read_And_Send(false, kSchemas, Source("examples/aimv/ii_privato.xml"), true, 0), 0)
      << p.GL_ESITO();
  const std::string originale = p.BufferStampa();
  // The parameter is 24 characters long: "MI1234A" followed by the 17-character vehicle code.
  const std::string veicolo = "MI1234AZFA31200000123456";

  std::string schermata, cf;
  EXPECT_EQ(p.VisualizzaPratica("AIMV", veicolo, schermata, cf), 0) << p.GL_ESITO();
  EXPECT_NE(schermata.find("ZFA31200000123456#"), std::string::npos) << schermata;
  EXPECT_EQ(p.RigeneraBuffer(false, veicolo, "AIMV"), 0) << p.GL_ESITO();
  EXPECT_EQ(SenzaRistampa(p.BufferStampa()), originale);
  // The cancel is refused locally. The journal checks below list only the view and reprint lines.
  EXPECT_EQ(p.AnnullaPratica(false, veicolo, "AIMV", true), 1);
  EXPECT_EQ(p.GL_ESITO(), "Pratica annullabile allo sportello");
  p.StopGlink();

  // Traced from veicolo, the line is the first six characters, then 178 blanks, then the 17
  // characters after the seventh, three blanks, and finally the seventh character "A".
  const std::string reprint =
      "\x05"
      "AIMV\r\x05*IMVRSMI1234" +
      std::string(178, ' ') + "ZFA31200000123456   A\r";
  // The reprint is sent after the view, so waiting for it covers both lines.
  const std::string journal = Journal(reprint);
  EXPECT_NE(journal.find("\x05"
                         "AIMV\r\x05*IMVVVMI1234" +
                         std::string(178, ' ') + "ZFA31200000123456   A\r"),
            std::string::npos);
  EXPECT_NE(journal.find(reprint), std::string::npos);
}

// The store of a busy day: `n` goods-transport requests, every fifth one cancelled.
std::string GiornoAffollato(const std::string& dir, int n) {
  const std::string path = dir + "/store.tsv";
  std::ofstream out(path);
  for (int i = 1; i <= n; ++i) {
    char codice[16], targa[16];
    std::snprintf(codice, sizeof codice, "TP-000.%02d", i);
    std::snprintf(targa, sizeof targa, "FG%03dKL", i);
    out << "PDCC\t" << codice << "\t510000" << i << "\tOPER000001\t15/01/2030\t09:00\t"
        << (i % 5 == 0 ? "ANNULLATA" : "EMESSA") << "\tTipoVeicolo=C\tTarga=" << targa << "\n";
  }
  return path;
}

TEST_F(OperazioniOnHost, ThreePageListIsReadPageByPage) {
  char tmpl[] = "/tmp/fendrix-store-XXXXXX";
  // The store directory is made apart from dir_ because its file must exist before Start, which
  // receives its path as a simulator argument. The test removes it itself at the end.
  const std::string storeDir = ::mkdtemp(tmpl);
  Start({"--store", GiornoAffollato(storeDir, 30)});
  clsPrenota p;
  Connetti(p);
  const struct {
    std::int32_t stato;
    // An empty casi list means every row from 1 to 30 is expected.
    std::vector<int> casi;
  } rows[] = {
      {fendrix::tutte, {}},  // every one of the 30
      {fendrix::annullata, {5, 10, 15, 20, 25, 30}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(p.getFineGiornata(false, fendrix::CarteDiCircolazione, kGiorno, r.stato), 0) << p.GL_ESITO();
    std::string atteso;
    for (int i = 1; i <= 30; ++i) {
      if (!r.casi.empty() && std::find(r.casi.begin(), r.casi.end(), i) == r.casi.end()) continue;
      char riga[128];
      // For i=5 the row is "  TP00005    CFG005KL    15/01/2030 PDCC  ANNULLATA": the store's
      // "TP-000.05" appears as "TP00005", and the status is padded to nine characters.
      std::snprintf(riga, sizeof riga, "  TP000%02d    CFG%03dKL    15/01/2030 PDCC  %-9s", i, i,
                    i % 5 == 0 ? "ANNULLATA" : "EMESSA");
      std::string s = riga;
      s.resize(80, ' ');  // rows of a page are kept whole
      atteso += s + "\r\n";
    }
    EXPECT_EQ(p.BufferStampa(), atteso) << r.stato;
  }
  p.StopGlink();
  // The request, then one Enter per page.
  const std::string richiesta = "\x05PRSU\rQQOPER0000ER" + kGiorno + kGiorno + "\r";
  // Both list requests type the same line, so the wait is for the first request followed by its
  // three Enters.
  const std::string journal = Journal(richiesta + "\r\r\r");
  // The next \x05PRSU comes straight after the third Enter, which shows no fourth Enter was typed
  // before the second request.
  EXPECT_NE(journal.find(richiesta + "\r\r\r\x05PRSU"), std::string::npos);
  fs::remove_all(storeDir);
}

TEST_F(OperazioniOnHost, PasswordChangedOnTheHost) {
  Start();
  {
    // Without a connection the host refuses the MPAS function.
    clsPrenota p;  // never connected
    EXPECT_EQ(p.ChangePasswordDTT("NEWPASS9", "PASSWD01"), 1);
    EXPECT_EQ(p.GL_ESITO(), "ERRORE SU CODICE FUNZIONE");
  }
  clsPrenota p;
  Connetti(p);
  // A wrong current password is refused by the host, and the real change follows on the same
  // connection.
  EXPECT_EQ(p.ChangePasswordDTT("NEWPASS9", "WRONGPWD"), 1);
  EXPECT_EQ(p.GL_ESITO(), "PASSWORD ATTUALE ERRATA");
  EXPECT_EQ(p.ChangePasswordDTT("NEWPASS9", "PASSWD01"), 0) << p.GL_ESITO();
  EXPECT_EQ(p.GL_ESITO(), "VARIAZIONE PASSWORD EFFETTUATA");
  p.StopGlink();
  // After the change the old password no longer opens a session and the new one does.
  EXPECT_NE(p.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  EXPECT_EQ(p.Connessione("OPER000001", "NEWPASS9", "AG01", false), 0) << p.GL_STATUS();
  p.StopGlink();
  // The line is the MPAS function, then *PAS, the old password and the new one typed twice.
  EXPECT_NE(Journal("*PASPASSWD01NEWPASS9NEWPASS9\r").find("\x05MPAS\r\x05*PASPASSWD01NEWPASS9NEWPASS9\r"),
            std::string::npos);
}

TEST_F(OperazioniOnHost, ClosingTheWindowEndsTheConnectionUntilTheNextConnessione) {
  Start();
  clsPrenota p;
  std::string schermata, cf;
  // Start has set the registry, but with no Connessione the view reports the configuration error.
  EXPECT_EQ(p.VisualizzaPratica("AGTP", "AAB123CD", schermata, cf), 1);
  EXPECT_EQ(p.GL_ESITO(), "Configurazione non corretta. Contattare Assistenza.");

  Connetti(p);
  ASSERT_EQ(p.XML_Read_And_Send(false, kSchemas, Source("examples/agtp/persona.xml"), true, 0), 0)
      << p.GL_ESITO();
  p.VisualizzaEmulatore();
  // Hiding the window ends the connection: FlagConnesso drops to 0 and views fail with the system
  // error until the next Connessione.
  p.NascondiEmulatore();
  EXPECT_EQ(fendrix::FlagConnesso, 0);
  EXPECT_EQ(p.VisualizzaPratica("AGTP", "AAB123CD", schermata, cf), 1);
  EXPECT_EQ(p.GL_ESITO(), "ERRORE DI SISTEMA");

  Connetti(p);
  EXPECT_EQ(p.VisualizzaPratica("AGTP", "AAB123CD", schermata, cf), 0) << p.GL_ESITO();
  EXPECT_EQ(schermata.substr(0, 27), "RSSMRA80A01H501U#A#AB123CD#");
  p.StopGlink();
}

}  // namespace
