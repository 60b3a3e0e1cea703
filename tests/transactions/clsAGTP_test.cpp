// The AGTP driver on a scripted host: what it types, in which order and width, what it refuses before
// typing, how it reads the host's answer, and how it reads a displayed case back.
#include "transactions/clsAGTP.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

namespace fs = std::filesystem;
using fendrix::clsAGTP;
using fendrix::test::SessioneFinta;

namespace {

using fendrix::test::Source;

// The trailing "/" matters: the schema file name is joined straight onto this folder, which is why
// the case given "examples/schemas" expects an esito naming "schemasAGTP.xsd".
const std::string kSchemas = Source("examples/schemas/");

// Blank-padded to a field width, as the host form expects.
std::string F(const std::string& text, std::size_t width) {
  // Padding counts characters with text::Length, not bytes, so an accented letter stored in two
  // bytes takes one column; "SRL" padded to 4 gives "SRL ".
  return text + std::string(width - fendrix::text::Length(text), ' ');
}

// The driver reports through process-wide globals that outlive each test, so they are emptied
// first; otherwise an earlier test's esito or plate could satisfy these checks. TipoPratica is set
// to the case type the driver works under.
void ClearFields() {
  fendrix::GL_ESITO.clear();
  fendrix::GL_BLOCCO.clear();
  fendrix::TargaDiRitorno.clear();
  fendrix::TipoPratica = "AGTP";
}

// The entity case, field by field in the form's order, from the widths of the host's AGTP form.
TEST(clsAGTPTest, TypesTheEntityCaseFieldByFieldWithTheIssueDateAfterLineOne) {
  ClearFields();
  SessioneFinta host;
  // The scripted host answers the single read with this message, and GL_ESITO must carry it word
  // for word.
  host.messaggi = {"AGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO: AB-123.45"};
  std::string xml = Source("examples/agtp/ente_sede_secondaria.xml"), xsd = kSchemas;
  clsAGTP driver(host);
  ASSERT_EQ(driver.Work_AGTP(xml, xsd, true), 0) << fendrix::GL_ESITO;

  // Each field is padded to its screen width and laid in form order, with the issue date placed
  // after the first description line and before the other two; the widths add up to the 437
  // columns checked below.
  const std::string expected =
      "*GTP" + F("I", 1) + "OPER0000" + F("01234567890", 16) + F("C", 1) + F("EZ456KL", 8) +
      F("12122026", 8) + F("AUTOTRASPORTI VERDI S.R.L.", 40) + F("", 30) + F("", 1) + F("SRL", 4) + F("", 8) +
      F("", 2) + F("", 20) + F("", 15) + F("MI", 2) + F("MILANO", 25) + F("VIALE", 5) + F("MONZA", 34) +
      F("120/B", 6) + F("BG", 2) + F("BERGAMO", 25) + F("VIA", 5) + F("DEI MILLE", 34) + F("7", 6) +
      F("01", 2) + F("N", 1) + F("AUTOCARRO PER TRASPORTO MERCI", 36) + F("11122026", 8) +
      F("CONTO PROPRIO", 36) + F("SEDE OPERATIVA DI BERGAMO", 36) + F("31122030", 8);
  ASSERT_EQ(host.funzioni, std::vector<std::string>{"AGTP"});
  ASSERT_EQ(host.invii.size(), 1u);
  const auto& sent = host.invii[0];
  EXPECT_EQ(sent.stringa, expected);
  EXPECT_EQ(expected.size(), 437u);
  EXPECT_TRUE(sent.fSend);
  EXPECT_TRUE(sent.inizio);
  // The awaited echo is the fiscal code unpadded, unlike AIMV, whose echo is its chassis padded to
  // 20.
  EXPECT_EQ(sent.eco, "01234567890");
  EXPECT_EQ(sent.funzione, "");
  EXPECT_EQ(sent.inConnessione, 0);
  EXPECT_EQ(sent.acquisizione, "");
  EXPECT_FALSE(sent.noTransmit);
  // The answer is read once, under an empty function name.
  EXPECT_EQ(host.letture, std::vector<std::string>{""});
  EXPECT_EQ(fendrix::GL_ESITO, "AGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO: AB-123.45");
  EXPECT_EQ(fendrix::GL_BLOCCO, "AGTP");
  // The returned plate is the plate type followed by the plate: "C" + "EZ456KL" gives "CEZ456KL".
  EXPECT_EQ(fendrix::TargaDiRitorno, "CEZ456KL");
}

// Widths count characters: an accented name takes one column per letter.
TEST(clsAGTPTest, Latin1CaseIsPaddedInCharacters) {
  ClearFields();
  SessioneFinta host;
  std::string xml = Source("examples/agtp/persona_latin1.xml"), xsd = kSchemas;
  clsAGTP driver(host);
  // With fSend false the case is still typed in full.
  ASSERT_EQ(driver.Work_AGTP(xml, xsd, false), 0) << fendrix::GL_ESITO;
  ASSERT_EQ(host.invii.size(), 1u);
  const std::string& s = host.invii[0].stringa;
  // The accented letters make the byte count exceed 437, but the character count is still the
  // form's 437.
  EXPECT_EQ(fendrix::text::Length(s), 437u);
  // Surname padded to 40 and first name to 30, followed directly by the sex "M".
  EXPECT_NE(s.find(F("DELL'\xC3\x80RCO", 40) + F("NICCOL\xC3\x92", 30) + "M"), std::string::npos);
  EXPECT_FALSE(host.invii[0].fSend) << "FSend false reaches the session: typed and echoed, not transmitted";
}

// Every outcome of one submission, from refusals before typing to the host's answers.
TEST(clsAGTPTest, OutcomesOfOneSubmission) {
  // Each row fixes what the scripted host returns from SetFunction (1 accepts) and from the send,
  // then whether the function was entered, whether anything was typed, and the returned plate. The
  // plate check, the schema and a missing document refuse before the function is entered. After a
  // send answered 88 the message decides: one reporting the operation done gives 0, while a blank
  // one becomes "Timeout di funzione".
  const struct {
    const char* name;
    std::string document;
    std::string schemas;
    std::int16_t setFunction;
    std::int16_t invio;
    std::deque<std::string> messages;
    std::int32_t result;
    std::string esitoHas;  // the esito text contains this (exact when `exact`)
    bool exact;
    bool functionEntered;
    bool typed;
    std::string targa;
  } cases[] = {
      // clang-format off
      {"accepted", "persona.xml", kSchemas, 1, 1, {"AGTP EFFETTUATA"},
       0, "AGTP EFFETTUATA", true, true, true, "AAB123CD"},
      {"lower-case o in the plate", "targa_non_valida.xml", kSchemas, 1, 1, {},
       1, "Formato targa non valido", true, false, false, ""},
      {"schema violated", "non_conforme.xml", kSchemas, 1, 1, {},
       1, "Targa", false, false, false, ""},
      {"schema folder without separator", "persona.xml", Source("examples/schemas"), 1, 1, {},
       1, "schemasAGTP.xsd", false, false, false, ""},
      {"function refused", "persona.xml", kSchemas, 88, 1, {},
       1, "Errore su codice funzione", true, true, false, ""},
      {"refused send reported done", "persona.xml", kSchemas, 1, 88, {"OPERAZIONE EFFETTUATA"},
       0, "OPERAZIONE EFFETTUATA", true, true, true, "AAB123CD"},
      {"refused send", "persona.xml", kSchemas, 1, 88, {"DATA NASCITA ERRATA"},
       1, "DATA NASCITA ERRATA", true, true, true, "AAB123CD"},
      {"refused send, silent host", "persona.xml", kSchemas, 1, 88, {"   "},
       1, "Timeout di funzione", true, true, true, "AAB123CD"},
      {"missing document", "manca.xml", kSchemas, 1, 1, {},
       1, "manca.xml", false, false, false, ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    ClearFields();
    // Preset so that each case entering the function shows the driver overwrites the returned
    // plate, with "" when the function code is refused.
    fendrix::TargaDiRitorno = "STALE";
    SessioneFinta host;
    host.esitoFunzione = c.setFunction;
    host.esitoInvio = c.invio;
    host.messaggi = c.messages;
    std::string xml = Source("examples/agtp/" + c.document), xsd = c.schemas;
    clsAGTP driver(host);
    EXPECT_EQ(driver.Work_AGTP(xml, xsd, true), c.result) << c.name;
    if (c.exact)
      EXPECT_EQ(fendrix::GL_ESITO, c.esitoHas) << c.name;
    else
      EXPECT_NE(fendrix::GL_ESITO.find(c.esitoHas), std::string::npos) << c.name << ": " << fendrix::GL_ESITO;
    // Whether the function was entered is read from the calls the host recorded.
    EXPECT_EQ(!host.funzioni.empty(), c.functionEntered) << c.name;
    EXPECT_EQ(!host.invii.empty(), c.typed) << c.name;
    if (c.functionEntered) {
      EXPECT_EQ(fendrix::TargaDiRitorno, c.targa) << c.name;
    }
    // Every case but "accepted" leaves Dati().Targa empty, including "refused send reported done",
    // which returns 0.
    if (std::string(c.name) != "accepted") {
      EXPECT_EQ(driver.Dati().Targa, "") << c.name << ": the error path resets the record";
    }
  }
}

TEST(clsAGTPTest, PlateCheckRefusesForbiddenLettersInEitherCase) {
  SessioneFinta host;
  clsAGTP driver(host);
  const struct {
    const char* plate;
    std::int16_t ok;
  } cases[] = {{"AB123CD ", 1}, {"AO123CD ", 0}, {"ao123cd ", 0}, {"Q1", 0}, {"u", 0}, {"i", 0}, {"", 1}};
  for (const auto& c : cases) {
    driver.Dati().Targa = c.plate;
    EXPECT_EQ(driver.ControllaTarga(), c.ok) << c.plate;
  }
}

// Layout of the host's case view: 24 rows of 80 columns.
class Schermo {
 public:
  // A blank screen of 24 rows by 80 columns.
  Schermo() : rows_(24, std::string(80, ' ')) {}
  // Row and column are 1-based; text overwrites in place, so a row keeps its 80 columns while the
  // text fits.
  Schermo& At(int row, int col, const std::string& text) {
    rows_[row - 1].replace(col - 1, text.size(), text);
    return *this;
  }
  // Each row is followed by "\r\n".
  std::string Text() const {
    std::string out;
    for (const auto& r : rows_) out += r + "\r\n";
    return out;
  }

 private:
  std::vector<std::string> rows_;
};

// Labels and values sit at the columns the driver reads; lower-case values such as "Mario" and
// "via" come back upper-case, while the description lines keep their case.
Schermo VistaAGTP() {
  Schermo s;
  s.At(1, 1, "*GTP  VISUALIZZAZIONE PRATICA AGTP")
      .At(3, 1, "Codice fiscale RSSMRA80A01H501U")
      .At(4, 1, "Targa         A /AB123CD")
      .At(4, 40, "Data Stampa Tabulato 12/12/2026")
      .At(5, 1, "Denominazione" + std::string(36, ' ') + "ROSSI")
      .At(7, 1, "Nome Mario")
      .At(7, 50, " Sesso M")
      .At(7, 65, " Rag SRL")
      .At(9, 1, "Data e luogo di nascita 01/01/1980")
      .At(11, 40, "RM/Roma/ITALIA")
      .At(12, 1, "Sede primaria RM/ROMA")
      .At(13, 25, "via")
      .At(13, 31, "DEL CORSO")
      .At(13, 66, "12")
      .At(14, 1, "Sede secondaria BG/BERGAMO")
      .At(15, 25, "VIA")
      .At(15, 31, "DEI MILLE")
      .At(15, 66, "7")
      .At(17, 1, "Tipo ente   01/ENTE PUBBLICO")
      .At(17, 40, "Forzatura N")
      .At(18, 1, "Data Rilascio 12/12/2026")
      .At(18, 40, "Data cessazione 31/12/2030")
      .At(19, 1, "Descrizione  Autovettura uso proprio")
      .At(20, 14, "SECONDA RIGA")
      .At(22, 1, "Data Stampa 13/12/2026");
  return s;
}

TEST(clsAGTPTest, ReadsTheDisplayedCaseBack) {
  SessioneFinta host;
  clsAGTP driver(host);
  // EstraiDatiAGTP reads the global TestoSchermo, set here to the trimmed screen text.
  fendrix::TestoSchermo = fendrix::text::Trim(VistaAGTP().Text());
  // Preset so the check shows the output is replaced, not appended to.
  std::string out = "stale";
  ASSERT_EQ(driver.EstraiDatiAGTP(out), 0);
  auto values = fendrix::text::Split(out, "#");
  ASSERT_EQ(values.size(), 31u) << out;  // 30 values, each followed by "#"
  // Dates lose their slashes ("12/12/2026" gives "12122026"), type and plate split at "/", and
  // both print dates are read: "Data Stampa Tabulato" fourth and "Data Stampa" last.
  const std::vector<std::string> expected = {"RSSMRA80A01H501U",
                                             "A",
                                             "AB123CD",
                                             "12122026",
                                             "ROSSI",
                                             "MARIO",
                                             "M",
                                             "SRL",
                                             "01011980",
                                             "RM",
                                             "ROMA",
                                             "",
                                             "RM",
                                             "ROMA",
                                             "VIA",
                                             "DEL CORSO",
                                             "12",
                                             "BG",
                                             "BERGAMO",
                                             "VIA",
                                             "DEI MILLE",
                                             "7",
                                             "01",
                                             "N",
                                             "Autovettura uso proprio",
                                             "SECONDA RIGA",
                                             "",
                                             "12122026",
                                             "31122030",
                                             "13122026"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Index 11 is the twelfth value, the state of birth.
    if (i == 11) {
      // The state of birth runs past the row end into the next one, as the host's field is read.
      EXPECT_EQ(values[i].rfind("ITALIA", 0), 0u) << values[i];
      continue;
    }
    EXPECT_EQ(values[i], expected[i]) << "value " << i + 1;
  }
  // The last split piece is empty, so the output ends with "#".
  EXPECT_EQ(values[30], "");
}

TEST(clsAGTPTest, ReadBackStopsAtAPlateWithoutSeparator) {
  SessioneFinta host;
  clsAGTP driver(host);
  // The type and plate are written with no "/" between them.
  fendrix::TestoSchermo = fendrix::text::Trim(VistaAGTP().At(4, 1, "Targa         AAB123CD  ").Text());
  std::string out;
  // Reading stops at the plate with result 1; what was read stays in the output, the type and
  // plate as one value.
  EXPECT_EQ(driver.EstraiDatiAGTP(out), 1);
  EXPECT_EQ(out, "RSSMRA80A01H501U#AAB123CD#");
}

}  // namespace
