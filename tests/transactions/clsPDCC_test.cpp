// The PDCC driver on a scripted host: the one type-ahead screen with the caller's sending mode, the
// three success words, the returned fields on each kind of failure, and its screen reader that reads
// nothing.
#include "transactions/clsPDCC.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::clsPDCC;
using fendrix::test::SessioneFinta;
using fendrix::test::Source;

namespace {

// Schemas directory passed as the xsd argument, and the example booking used as the default
// document by every test except the bad-document ones.
const std::string kSchemas = Source("examples/schemas/");
const std::string kPrenotazione = Source("examples/pdcc/prenotazione.xml");

// Pads text on the right with spaces up to width, counting with fendrix::text::Length rather than
// size(): F("EF456GH", 8) gives the seven letters plus one space. The text must not be longer than
// width.
std::string F(const std::string& text, std::size_t width) {
  return text + std::string(width - fendrix::text::Length(text), ' ');
}

// Resets every global the driver writes before each case, so a value left by an earlier case
// cannot satisfy an assertion; TipoPratica is set back to "PDCC" for the same reason.
void ClearFields() {
  for (std::string* f : {&fendrix::GL_ESITO, &fendrix::GL_BLOCCO, &fendrix::CausaleDiRitorno,
                         &fendrix::DomandaDiRitorno, &fendrix::TargaDiRitorno, &fendrix::TipoVeicoloPratica})
    f->clear();
  fendrix::TipoPratica = "PDCC";
}

// Copies the paths into locals because Work_PDCC takes them by non-const reference; a fresh driver
// is built on the given host for each call.
std::int32_t Work(SessioneFinta& host, bool fSend, std::string tipoInvio,
                  const std::string& document = kPrenotazione, const std::string& schemas = kSchemas) {
  std::string xml = document, xsd = schemas;
  return clsPDCC(host).Work_PDCC(xml, xsd, fSend, tipoInvio);
}

TEST(clsPDCCTest, TypesTheScreenWithTheSendingModeOperatorAndAgency) {
  // The sending mode, including two blanks, must appear unchanged right after "*DCCII" in the
  // typed screen.
  for (const std::string mode : {"FD", "ST", "  "}) {
    SCOPED_TRACE("[" + mode + "]");
    ClearFields();
    SessioneFinta host;
    // The answer carries the success words "DOMANDA ACCETTATA", so the call returns 0 whatever
    // else follows them.
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(Work(host, true, mode), 0) << fendrix::GL_ESITO;
    ASSERT_EQ(host.funzioni, std::vector<std::string>{"PDCC"});
    ASSERT_EQ(host.invii.size(), 1u);
    const auto& sent = host.invii[0];
    // The whole screen is typed as one string: fixed-width fields from the example document, with
    // empty ones sent as spaces of their width, e.g. F("", 8) is eight spaces.
    EXPECT_EQ(sent.stringa, "*DCC" + std::string("II") + mode + "OPER0000" + F("AG01-00051", 10) +
                                std::string(7, ' ') + "C" + F("EF456GH", 8) + "DC" + "001" + "MI01" + "AG01" +
                                "01092026" + F("OMC35A000051", 16) + F("ZCFC35A0005123456", 20) + F("", 8) +
                                "01" + "P" + F("", 10) + F("", 2) + F("", 6));
    EXPECT_TRUE(sent.fSend);
    EXPECT_TRUE(sent.inizio);
    // The echo the host waits for is the plate padded to its 8-character field.
    EXPECT_EQ(sent.eco, F("EF456GH", 8));
    EXPECT_EQ(sent.funzione, "");
    EXPECT_EQ(sent.inConnessione, 0);
    EXPECT_EQ(sent.acquisizione, "");
    EXPECT_FALSE(sent.noTransmit);
    // Exactly one message read follows the send, with an empty type.
    EXPECT_EQ(host.letture, std::vector<std::string>{""});
    EXPECT_EQ(fendrix::GL_BLOCCO, "PDCC");
    EXPECT_EQ(fendrix::TipoVeicoloPratica, "C");
  }
}

// Which host answers count as accepted, and what the caller finds after each kind of failure.
TEST(clsPDCCTest, OutcomesAndReturnedFields) {
  // funzione and invio script the host's answers to opening the function and to the keystroke
  // send; 1 is success and 88 stands for a refusal in these cases.
  struct Caso {
    const char* name;
    bool fSend;
    std::int16_t funzione, invio;
    std::string messaggio;
    std::int32_t result;
    std::string esito;
    bool ritorno;  // CausaleDiRitorno, DomandaDiRitorno, TargaDiRitorno filled
  };
  // Only the upper-case words decide success. An empty message turns GL_ESITO into "Timeout di
  // funzione", and the return fields are filled whenever the function was opened, even on failure.
  const Caso cases[] = {
      {"accepted", true, 1, 1, "DOMANDA ACCETTATA", 0, "DOMANDA ACCETTATA", true},
      {"done", true, 1, 1, "OPERAZIONE EFFETTUATA", 0, "OPERAZIONE EFFETTUATA", true},
      {"booking alone", true, 1, 1, "PRENOTAZIONE N. 123", 0, "PRENOTAZIONE N. 123", true},
      // The keystroke answer is not judged; the message is.
      {"booking after a refused send", true, 1, 88, "CODICE PRENOTAZIONE 77", 0, "CODICE PRENOTAZIONE 77",
       true},
      {"refused by the host", true, 1, 1, "*** TARGA MANCANTE ***", 1, "*** TARGA MANCANTE ***", true},
      {"lower-case words are not the host's", true, 1, 1, "domanda accettata", 1, "domanda accettata", true},
      {"silence", true, 1, 88, "", 1, "Timeout di funzione", true},
      {"typed, not transmitted", false, 1, 1, "", 1, "Timeout di funzione", true},
      {"function code refused", true, 88, 1, "DOMANDA ACCETTATA", 1, "Errore su codice funzione", false},
  };
  for (const Caso& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFields();
    SessioneFinta host;
    host.esitoFunzione = c.funzione;
    host.esitoInvio = c.invio;
    host.messaggi = {c.messaggio};
    EXPECT_EQ(Work(host, c.fSend, "FD"), c.result);
    EXPECT_EQ(fendrix::GL_ESITO, c.esito);
    EXPECT_EQ(fendrix::GL_BLOCCO, "PDCC");
    EXPECT_EQ(fendrix::CausaleDiRitorno, c.ritorno ? "001" : "");
    EXPECT_EQ(fendrix::DomandaDiRitorno, c.ritorno ? "DC" : "");
    EXPECT_EQ(fendrix::TargaDiRitorno, c.ritorno ? F("EF456GH", 8) : "");
    // A refused function code stops before anything is typed, so no send is recorded.
    EXPECT_EQ(host.invii.size(), c.funzione == 1 ? 1u : 0u);
    if (!host.invii.empty()) {
      EXPECT_EQ(host.invii[0].fSend, c.fSend);
    }
    // Every message read uses an empty type.
    for (const auto& l : host.letture) EXPECT_EQ(l, "");
  }
}

TEST(clsPDCCTest, BadDocumentsTypeNothing) {
  const std::string dir = ::testing::TempDir();
  const std::string nonNumeric = dir + "/pdcc_tipo.xml";
  // Turns the numeric TipoPratica 5 into P5 so that reading the element as a number fails with the
  // text checked below.
  std::ofstream(nonNumeric) << fendrix::text::ReplaceAll(fendrix::test::ReadAll(kPrenotazione),
                                                         "<TipoPratica>5<", "<TipoPratica>P5<");
  const std::string missing = dir + "/pdcc_manca.xml";
  // A minimal document with no Causale, refused by the schema.
  std::ofstream(missing) << "<Pratica><TipoPratica>5</TipoPratica><TipoDomanda>DC</TipoDomanda></Pratica>";
  const struct {
    std::string document, esito;
  } cases[] = {
      {nonNumeric, "Valore non numerico nell'elemento <TipoPratica>: \"P5\""},
      {missing, "Causale"},  // refused by the schema, which names what is missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    ClearFields();
    SessioneFinta host;
    EXPECT_EQ(Work(host, true, "FD", c.document), 1);
    // Only a substring is checked, since the validation message holds more text than the element
    // name.
    EXPECT_NE(fendrix::GL_ESITO.find(c.esito), std::string::npos) << fendrix::GL_ESITO;
    // Neither failure opens a function or types anything.
    EXPECT_TRUE(host.funzioni.empty());
    EXPECT_TRUE(host.invii.empty());
    EXPECT_EQ(fendrix::CausaleDiRitorno, "");
    EXPECT_EQ(fendrix::TargaDiRitorno, "");
  }
}

TEST(clsPDCCTest, ScreenReaderReadsNothing) {
  SessioneFinta host;
  clsPDCC driver(host);
  fendrix::TestoSchermo = "PDCC SCREEN\r\n";
  std::string schermata = "left as it was";
  // With a screen text set, the reader still returns 0 and leaves its output string as it was.
  EXPECT_EQ(driver.EstraiDatiPDCC(schermata, "TP00001"), 0);
  EXPECT_EQ(schermata, "left as it was");
}

}  // namespace
