// The facade on a scripted host: the initialisation guard, the case-type and dispatch tables, the
// message analysis, the booking read, the print stage and the printout clean-up.
#include "facade/clsPrenota.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;
using fendrix::ErroreAutomazione;
using fendrix::test::SessioneFinta;

namespace {

using fendrix::test::Source;

const std::string kSchemas = Source("examples/schemas/");
const std::string kPersona = Source("examples/agtp/persona.xml");

// Each test gets its own mkdtemp folder, removed with all its contents on teardown. TestoSchermo
// is a global that outlives a test, so it is cleared first. The time scale is set to 0.01 before
// every test.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fendrix::platform::SetTimeScale(0.01);
    char tmpl[] = "/tmp/fendrix-facade-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fendrix::TestoSchermo.clear();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string dir_;
};

TEST_F(FacadeTest, RefusesToRunBeforeConnessioneAndTouchesNothing) {
  // For an empty, a blank and a short agency code, the call throws error 100 before doing
  // anything. The globals keep the values set just before it, and no host function is opened.
  for (const char* agenzia : {"", "   ", "AB1"}) {
    SessioneFinta host;
    host.codiceAgenzia = agenzia;
    clsPrenota facade(host);
    fendrix::GL_ESITO = "precedente";
    fendrix::TargaDiRitorno = "AB123CD";
    try {
      facade.XML_Read_And_Send(false, kSchemas, kPersona, true, 0);
      ADD_FAILURE() << "no error for agency \"" << agenzia << "\"";
    } catch (const ErroreAutomazione& e) {
      EXPECT_EQ(e.Numero(), 100);
      EXPECT_STREQ(e.what(), "Mancata inizializzazione");
    }
    EXPECT_EQ(fendrix::GL_ESITO, "precedente");
    EXPECT_EQ(fendrix::TargaDiRitorno, "AB123CD");
    EXPECT_TRUE(host.funzioni.empty());
  }
}

// Documents of every kind of case type: the code the table gives and what the dispatch does with it.
TEST_F(FacadeTest, CaseTypeTableAndDispatch) {
  const struct {
    std::string content;  // empty: no file at all
    std::int32_t result;
    std::string esito;
    std::string tipoPratica;
  } cases[] = {
      {"<Pratica><TipoPratica>3</TipoPratica></Pratica>", 100, "Parametri mancanti", "PRFR"},
      {"<Pratica><TipoPratica>14</TipoPratica></Pratica>", 100, "Parametri mancanti", "ST62-A"},
      {"<Pratica><tipopratica> 4</tipopratica></Pratica>", 1, "", "AGTP"},  // found whatever the case
      {"<Pratica><Targa>AB123CD</Targa></Pratica>", 100, "Parametri mancanti", "errore"},
      {"<Pratica><TipoPratica>X</TipoPratica></Pratica>", 100, "Parametri mancanti", "errore"},
      {"<Pratica><TipoPratica>26</TipoPratica></Pratica>", 100, "Parametri mancanti", "errore"},
      {"<Pratica><TipoPratica>0</TipoPratica></Pratica>", 100, "Parametri mancanti", "errore"},
      // Latin-1 bytes ahead of the element do not shift where its value is read.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- citt\xE0 \xE8 --><Pratica><TipoPratica>3"
       "</TipoPratica></Pratica>",
       100, "Parametri mancanti", "PRFR"},
      {"", 100, "Parametri mancanti", "errore"},
      // Valid against ST00.xsd, but the acquisition needs the vehicle's elements.
      {"<Pratica><TipoPratica>6</TipoPratica></Pratica>", 1,
       "Elemento <UfficioOperativo> mancante nel documento", "ST10"},
      {"<Pratica><TipoPratica>16</TipoPratica></Pratica>", 1,
       "Elemento <UfficioOperativo> mancante nel documento", "ST70-A"},
      {"<Pratica><TipoPratica>19</TipoPratica></Pratica>", 1, "", "AIMV"},  // refused by AIMV.xsd
      {"<Pratica><TipoPratica>23</TipoPratica></Pratica>", 1, "", "PO89"},  // refused by PO89.xsd
  };
  int n = 0;
  for (const auto& c : cases) {
    SessioneFinta host;
    clsPrenota facade(host);
    std::string path =
        c.content.empty() ? dir_ + "/manca.xml" : Write("caso" + std::to_string(n++) + ".xml", c.content);
    EXPECT_EQ(facade.XML_Read_And_Send(false, kSchemas, path, true, 2), c.result) << c.content;
    // An empty `esito` in the table leaves the message unchecked.
    if (!c.esito.empty()) {
      EXPECT_EQ(facade.GL_ESITO(), c.esito) << c.content;
    }
    EXPECT_EQ(facade.TipoPratica(), c.tipoPratica) << c.content;
    // In none of these cases is anything sent to the host.
    EXPECT_TRUE(host.invii.empty()) << c.content;
  }
}

// A large document is read once: the type element found past megabytes of other data without delay.
TEST_F(FacadeTest, CaseTypeFoundQuicklyInALargeDocument) {
  std::string filler;
  // 200000 lines of 47 bytes each make about 9 MB before the type element. The ten-second bound
  // fails if the document is read more than once.
  for (int i = 0; i < 200000; ++i) filler += "<Nota>riga di riempimento della pratica</Nota>\n";
  const std::string path =
      Write("grande.xml", "<Pratica>" + filler + "<TipoPratica>14</TipoPratica></Pratica>");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(clsPrenota::LeggiTipoPratica(path), "ST62-A");
  // The call returns the case-type code, while the global keeps the raw number from the document.
  EXPECT_EQ(fendrix::TipoPratica, "14");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
      << "the document is rescanned";
}

// AGTP end to end on the scripted host: from the host's answer to the collected printout.
TEST_F(FacadeTest, MessageAnalysisAndPrintStage) {
  // The printout has blank and blank-only lines, a line with trailing spaces and an unterminated
  // last line "X". The expected buffer drops the blank lines, keeps the trailing spaces and ends
  // "X" with CR LF.
  const std::string stampa =
      "CERTIFICATO AGTP\r\nINTESTATARIO ROSSI MARIO         AAB123CD  \r\n \r\n\r\n  \r\nFINE\r\nX";
  const struct {
    const char* name;
    std::deque<std::string> messages;  // the first answers the send, the rest the re-transmissions
    std::string row24;                 // the host's message row, for a booking answer
    bool print;
    bool fSend;
    std::int32_t result;
    std::string esito;
    int transmissions;
    int printWaits;
    std::string codice;
  } cases[] = {
      // clang-format off
      {"print announced", {"AGTP EFFETTUATA - STAMPA IN CORSO"}, "", true, true,
       0, "AGTP EFFETTUATA - STAMPA IN CORSO", 0, 1, ""},
      {"key press asked, then the answer",
       {"AGTP EFFETTUATA - PREMERE INVIO", "PREMERE INVIO", "PREMERE INVIO", "OPERAZIONE CONCLUSA"}, "", true, true,
       0, "OPERAZIONE CONCLUSA", 3, 1, ""},
      {"endless key press", {"PREMERE INVIO"}, "", true, true,
       100, "Messaggio di ritorno mancante", 20, 0, ""},
      {"booking answer", {"CODICE PRENOTAZIONE ASSEGNATO"}, "*** CODICE PRENOTAZIONE ASSEGNATO: AB-123.45* ***", true, true,
       0, "CODICE PRENOTAZIONE ASSEGNATO", 0, 1, ":AB12345"},
      {"no printout", {"AGTP EFFETTUATA - STAMPA IN CORSO"}, "", false, true,
       100, "Timeout di stampa", 0, 1, ""},
      {"filled in only", {""}, "", true, false,
       0, "", 0, 0, ""},
      // A form only filled in is never transmitted, not even to answer a key request on the screen.
      {"filled in only, key asked", {"PREMERE INVIO"}, "", true, false,
       0, "PREMERE INVIO", 0, 0, ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SessioneFinta host;
    host.messaggi = c.messages;
    host.stampa = c.print;
    host.testoStampa = stampa;
    fendrix::TestoSchermo.clear();
    // Twenty-three empty rows come first, so `row24` lands on the screen's row 24.
    for (int row = 1; row <= 23; ++row) fendrix::TestoSchermo += "\r\n";
    fendrix::TestoSchermo += c.row24 + "\r\n";
    clsPrenota facade(host);
    EXPECT_EQ(facade.XML_Read_And_Send(true, kSchemas, kPersona, c.fSend, 0), c.result) << c.name;
    EXPECT_EQ(facade.GL_ESITO(), c.esito) << c.name;
    EXPECT_EQ(host.trasmissioni, c.transmissions) << c.name;
    EXPECT_EQ(host.attesaStampa, c.printWaits) << c.name;
    EXPECT_EQ(facade.CodicePrenotazione(), c.codice) << c.name;
    EXPECT_EQ(facade.TipoPratica(), "AGTP") << c.name;
    EXPECT_EQ(host.visibile, 1) << c.name;
    // The printout and the values taken from it are checked only when the run succeeded after a
    // print wait.
    if (c.result == 0 && c.printWaits == 1) {
      EXPECT_EQ(facade.BufferStampa(),
                "CERTIFICATO AGTP\r\nINTESTATARIO ROSSI MARIO         AAB123CD  \r\nFINE\r\nX\r\n")
          << c.name;
      EXPECT_EQ(facade.TargaDiRitorno(), "AAB123CD") << c.name << ": the driver's plate, not the printout's";
      EXPECT_EQ(facade.CICdiRitorno(), "") << c.name;
    }
  }
}

TEST_F(FacadeTest, PrintStageExtractsByCaseType) {
  const struct {
    const char* codice;
    std::string stampa;
    std::string targa, cic, prenotazione;
  } cases[] = {
      {"PR67", "RICEVUTA\r\nVEICOLO TARGA:              AB123CD    \r\nNUMERO CIC 12345678 DEL 12/12/2026",
       "AB123CD", "12345678", "12345678"},
      {"ST00", "RICEVUTA\r\nSOLA RIGA", "SOLA RIGA", "", ""},
      {"ST50", "UNA RIGA SOLA", "", "", ""},
      {"ST60", "CERTIFICATO\r\nNUMERO (cic) 12345678901 RILASCIATO", "", "12345678901", "12345678901"},
      {"AIMV", "ESITO\r\nProt. n. 87654321XYZ", "", "", "87654321"},
      {"AGTP", "CERTIFICATO\r\nTARGA AB123CD\r\n CIC 11111111", "", "", ""},
  };
  for (const auto& c : cases) {
    SessioneFinta host;
    host.testoStampa = c.stampa;
    fendrix::TargaDiRitorno.clear();
    fendrix::CodicePrenotazione.clear();
    // Preset to a non-empty value, so each case shows the CIC is cleared even when none is found.
    fendrix::CICdiRitorno = "stale";
    clsPrenota facade(host);
    facade.ElaboraStampa(c.codice);
    EXPECT_EQ(facade.TargaDiRitorno(), c.targa) << c.codice;
    EXPECT_EQ(facade.CICdiRitorno(), c.cic) << c.codice;
    EXPECT_EQ(facade.CodicePrenotazione(), c.prenotazione) << c.codice;
  }
}

TEST_F(FacadeTest, EsitoReadsBackWithoutAsterisksAndBlanks) {
  SessioneFinta host;
  clsPrenota facade(host);
  // The getter strips asterisks and surrounding blanks but leaves the global as the host set it.
  fendrix::GL_ESITO = " ** ACCETTATA ** ";
  EXPECT_EQ(facade.GL_ESITO(), "ACCETTATA");
  EXPECT_EQ(fendrix::GL_ESITO, " ** ACCETTATA ** ") << "the field itself keeps the host's text";
}

}  // namespace
