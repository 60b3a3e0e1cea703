// The outcome readers and the message line, on scripted screens: each reader's accept and refuse
// cases, the booking code, and the bounded waits.
#include <gtest/gtest.h>

#include <functional>

#include "tests/session/session_fixture.h"

namespace fendrix::testing {
namespace {

using Reader = std::function<std::int16_t(clsTelnet&)>;

// Holds one scripted screen for a reader: Schermo lays out the rows (1-based), blocco goes into
// GL_BLOCCO, and esito, when not null, is the GL_ESITO the reader must leave.
struct ReaderCase {
  const char* name;
  Reader reader;
  std::map<int, std::string> rows;
  std::int16_t result;
  const char* blocco = "";
  const char* esito = nullptr;  // expected GL_ESITO when given
};

// Each factory binds a screen code to the reader that takes one; the lambda stores the pointer,
// and every call here passes a string literal.
Reader PR67(const char* code) {
  return [code](clsTelnet& s) { return s.EsitoPR67(code); };
}
Reader ST00(const char* code) {
  return [code](clsTelnet& s) { return s.EsitoST00(code); };
}
Reader ST50(const char* code) {
  return [code](clsTelnet& s) { return s.EsitoST50(code); };
}
Reader AIMV(const char* code) {
  return [code](clsTelnet& s) { return s.EsitoAIMV(code); };
}
const Reader kPO89 = [](clsTelnet& s) { return s.EsitoPO89(); };
const Reader kST20 = [](clsTelnet& s) { return s.EsitoST20(); };
const Reader kST20Bis = [](clsTelnet& s) { return s.EsitoST20Bis(); };

// Pads head with X up to length, for example a 28-character head to 80 for a full row; length must
// be at least head.size().
std::string Long(const std::string& head, std::size_t length) {
  return head + std::string(length - head.size(), 'X');
}

class OutcomeReadersTest : public SessionTest {};

TEST_F(OutcomeReadersTest, EachReaderAcceptsAndRefusesByTheHostsAnswer) {
  // A code notice filling all 80 columns of row 24 counts as done, while the same notice cut at 40
  // counts as failed; an empty row 24 means done for PR67 with an empty code but failed for code
  // 12 when no follow-up screen shows; with GL_BLOCCO set, in either letter case, the lessor
  // screen that passes ST00 01 without it no longer does.
  const ReaderCase cases[] = {
      {"PR67 follow-up screen", PR67("12"), {{6, "Marca Operativa .....:"}}, kEseguito},
      {"PR67 message before the follow-up", PR67("12"), {{24, "TARGA NON VALIDA"}}, kFallito},
      {"PR67 dangerous goods screen", PR67("13"), {{8, "Trasporto merci pericolose: _"}}, kEseguito},
      {"PR67 co-owner screen", PR67("16"), {{4, "DATI COMPROPRIETARIO"}}, kEseguito},
      {"PR67 no screen, no message", PR67("12"), {{1, "PR67"}}, kFallito},
      {"PR67 printed", PR67(""), {{24, "**STAMPA EFFETTUATA**"}}, kEseguito},
      {"PR67 accepted with code",
       PR67(""),
       {{24, "DOMANDA ACCETTATA CODICE PRENOTAZIONE AB12345"}},
       kEseguito},
      {"PR67 full-row notice with code",
       PR67(""),
       {{24, Long("CODICE PRENOTAZIONE AB12345 ", 80)}},
       kEseguito},
      {"PR67 short notice with code", PR67(""), {{24, Long("CODICE PRENOTAZIONE AB12345 ", 40)}}, kFallito},
      {"PR67 error", PR67(""), {{24, "DATA NASCITA ERRATA"}}, kFallito},
      {"PR67 silence", PR67(""), {{1, "PR67"}}, kEseguito},
      {"PO89 booking code", kPO89, {{24, "CODICE PRENOTAZIONE ASSEGNATO: XY-99"}}, kEseguito},
      {"PO89 function prompt only", kPO89, {{24, "DIGITARE LA FUNZIONE"}}, kEseguito},
      {"PO89 error", kPO89, {{24, "PRATICA INESISTENTE"}}, kFallito},
      {"ST00 lessor screen", ST00("01"), {{5, "Dati concedente"}}, kEseguito},
      {"ST00 key press asked", ST00("01"), {{24, "PREMERE INVIO"}}, kEseguito},
      {"ST00 error", ST00("03"), {{24, "REVISIONE NON REGISTRABILE"}}, kFallito},
      {"ST00 no table code, error", ST00("99"), {{24, "TARGA INESISTENTE"}}, kFallito},
      {"ST00 no table code, silence", ST00("99"), {{1, "ST00"}}, kEseguito},
      {"ST00 speed block waits for velocita", ST00("01"), {{5, "Dati concedente"}}, kFallito, "st_ko04"},
      {"ST00 speed block screen", ST00("02"), {{7, "Limite di velocita"}}, kEseguito, "ST_KO04"},
      {"ST50 lessor screen", ST50("01"), {{5, "Dati concedente"}}, kEseguito},
      {"ST50 leasing screen", ST50("02"), {{5, "LEASING"}}, kEseguito},
      {"ST50 other code, message on row 23", ST50("09"), {{23, "-- DATI ERRATI --"}}, kFallito},
      {"ST50 other code, key press", ST50("09"), {{24, "PREMERE INVIO"}}, kEseguito},
      {"AIMV status screen", AIMV("ii"), {{3, "STATO DEL VEICOLO"}}, kEseguito},
      {"AIMV confirm screen with a message", AIMV("IA"), {{3, "CONFERMA"}, {24, "ERRORE"}}, kFallito},
      {"AIMV other code, full-row notice", AIMV("XX"), {{24, Long("OPERAZIONE ESEGUITA ", 80)}}, kEseguito},
      {"AIMV other code, error", AIMV("XX"), {{24, "ERRORE"}}, kFallito},
      {"ST20 menu reached",
       kST20,
       {{3, "00-RITORNO MENU"}, {24, "VARIAZIONE REGISTRATA"}},
       kEseguito,
       "",
       "VARIAZIONE REGISTRATA"},
      {"ST20 menu never shown", kST20, {{1, "ST20"}}, kFallito},
      {"ST20-1 status row drawn", kST20Bis, {{16, "  IN CIRCOLAZIONE"}}, kEseguito, "", ""},
      {"ST20-1 key press", kST20Bis, {{16, "  IN CIRCOLAZIONE"}, {24, "PREMERE INVIO"}}, kEseguito},
      {"ST20-1 error",
       kST20Bis,
       {{16, "  RADIATO"}, {24, "VEICOLO RADIATO D'UFFICIO"}},
       kFallito,
       "",
       "VEICOLO RADIATO D'UFFICIO"},
      {"ST20-1 nothing drawn", kST20Bis, {{1, "ST20"}}, kFallito},
  };
  clsTelnet session;
  for (const ReaderCase& c : cases) {
    // The reset comes before GL_BLOCCO is set, so no case inherits fields written by the previous
    // reader.
    ResetProcessState();
    GL_BLOCCO = c.blocco;
    // TestoSchermo is trimmed, as the session keeps it.
    TestoSchermo = text::Trim(Schermo(c.rows));
    EXPECT_EQ(c.reader(session), c.result) << c.name;
    if (c.esito != nullptr) {
      EXPECT_EQ(GL_ESITO, c.esito) << c.name;
    }
  }
}

TEST_F(OutcomeReadersTest, GetMessageReadsTheRowsEachCallerExpects) {
  // tipo picks which rows are read and how they are cleaned; runsOut marks the cases where nothing
  // is found and GetMessage must end with the timeout text.
  struct Case {
    const char* tipo;
    std::map<int, std::string> rows;
    const char* message;
    bool runsOut = false;
  } cases[] = {
      {"", {{23, "RIGA 23"}, {24, "*** DATI -> ERRATI ***"}}, "DATI  ERRATI"},
      {"PR67", {{23, "RIGA 23"}}, "", true},                  // only row 24 counts
      {"ST00", {{23, "** DATI -ERRATI **"}}, "DATI ERRATI"},  // empty row 24: row 23, cleaned
      {"st50", {{23, "RIGA 23"}, {24, "RIGA 24"}}, "RIGA 24"},
      {"MPAS", {{23, "NUOVA_PASSWORD: __"}, {24, "CONFERMA ___ -*"}}, "NUOVAPASSWORD:CONFERMA  -*"},
      {"PO89", {{24, "VISUALIZZAZIONE EFFETTUATA"}}, ""},  // the host's routine notices removed
  };
  // For an empty tipo, row 24 '*** DATI -> ERRATI ***' loses its asterisks, '-' and '>' and is
  // trimmed, leaving 'DATI  ERRATI' with two spaces; for MPAS both rows lose their underscores and
  // are joined with no separator, giving 'NUOVAPASSWORD:CONFERMA  -*'.
  clsTelnet session;
  for (const Case& c : cases) {
    ResetProcessState();
    TestoSchermo = text::Trim(Schermo(c.rows));
    // A first argument of 1 makes GetMessage read the screen; the next test passes 0.
    EXPECT_EQ(session.GetMessage(1, c.tipo), c.message) << c.tipo;
    EXPECT_EQ(UltimoErrore, c.runsOut ? "Errore di timeout. Contattare Assistenza." : "") << c.tipo;
  }
}

// With 0, GetMessage returns empty text and clears UltimoErrore and CodicePrenotazione without
// reading the screen, even though row 24 holds text.
TEST_F(OutcomeReadersTest, GetMessageWithoutReadingClearsTheFieldsOnly) {
  clsTelnet session;
  TestoSchermo = text::Trim(Schermo({{24, "ERRORE"}}));
  UltimoErrore = "vecchio";
  CodicePrenotazione = "vecchio";
  EXPECT_EQ(session.GetMessage(0, ""), "");
  EXPECT_EQ(UltimoErrore, "");
  EXPECT_EQ(CodicePrenotazione, "");
}

// An empty screen still returns, with empty text and the timeout message, under the fixture's
// small time scale.
TEST_F(OutcomeReadersTest, GetMessageOnAScreenThatNeverShowedAnythingIsBounded) {
  clsTelnet session;
  TestoSchermo.clear();
  EXPECT_EQ(session.GetMessage(1, "PR67"), "");
  EXPECT_EQ(UltimoErrore, "Errore di timeout. Contattare Assistenza.");
}

TEST_F(OutcomeReadersTest, BookingCodeIsTakenFromTheMessage) {
  // For PR67 the code follows 'CODICE PRENOTAZIONE' in any letter case, and for PRFR (tipo in any
  // case) it follows 'CODICE MARCA OPERATIVA'; from ': AB-123.45*' the spaces, '-', '.' and '*'
  // are dropped but the colon stays, giving ':AB12345'.
  struct Case {
    const char* tipoPratica;
    const char* message;
    const char* code;
  } cases[] = {
      {"PR67", "CODICE PRENOTAZIONE ASSEGNATO: AB-123.45*", ":AB12345"},
      {"PR67", "Domanda accettata - codice prenotazione <XY 9.9>", "XY99"},
      {"PR67", "DATI ERRATI", ""},
      {"prfr", "CODICE MARCA OPERATIVA  MO1234", "MO1234"},
      {"PRFR", "", ""},
  };
  clsTelnet session;
  for (const Case& c : cases) {
    TipoPratica = c.tipoPratica;
    // The field is cleared before each call, so an empty expectation shows that no code was set.
    CodicePrenotazione.clear();
    session.EstraiCodice(c.message);
    EXPECT_EQ(CodicePrenotazione, c.code) << c.message;
  }
}

}  // namespace
}  // namespace fendrix::testing
