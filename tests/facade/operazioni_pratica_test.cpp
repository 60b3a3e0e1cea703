// Cancel, password change, view and reprint of the facade on a scripted host: the keystrokes of every
// row of their tables, the host answers that decide the outcome, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::clsPrenota;
using fendrix::test::Invio;
using fendrix::test::SessioneFinta;

namespace {

// Sixteen blanks between the operator code and the parameter in AGTP lines.
const std::string kBlank16(16, ' ');

// Matricola "OPER000001": M8 "OPER0000", M2 "OP", M4 "ER00".
class OperazioniTest : public ::testing::Test {
 protected:
  // These are process-wide values that the facade reads and writes. They are cleared so that one
  // test's leftovers cannot satisfy the next test's checks.
  void SetUp() override {
    fendrix::platform::SetTimeScale(0.01);
    fendrix::GL_ESITO.clear();
    fendrix::BufferStampa.clear();
    fendrix::TipoPratica.clear();
    fendrix::TestoSchermo.clear();
  }
};

// The expected fields of one Invio. inConnessione and noTransmit are absent because Confronta
// always requires 0 and false for them.
struct Atteso {
  std::string stringa;
  bool fSend;
  bool inizio;
  std::string eco;
  std::string funzione;
  std::string acquisizione;
};

// where labels every failure with the row it came from.
void Confronta(const Invio& got, const Atteso& want, const std::string& where) {
  EXPECT_EQ(got.stringa, want.stringa) << where;
  EXPECT_EQ(got.fSend, want.fSend) << where;
  EXPECT_EQ(got.inizio, want.inizio) << where;
  EXPECT_EQ(got.eco, want.eco) << where;
  EXPECT_EQ(got.funzione, want.funzione) << where;
  EXPECT_EQ(got.inConnessione, 0) << where;
  EXPECT_EQ(got.acquisizione, want.acquisizione) << where;
  EXPECT_FALSE(got.noTransmit) << where;
}

TEST_F(OperazioniTest, CancelTypesEachRowOfTheTable) {
  // ST rows put their parameter after six tabs, or after two for a plate, as the ST30 and lettered
  // ST50 rows show.
  const std::string tab6(6, '\t'), tab2(2, '\t');
  const struct {
    const char* tipo;
    std::string parametro;
    const char* funzione;
    std::vector<Atteso> invii;
  } rows[] = {
      {"PR67", "123456", "PR67", {{"AA  OPER0000123456", true, true, "123456", "", ""}}},
      {"PR89", "123456", "PR89", {{"*R89AA  OPER0000123456", true, true, "123456", "", ""}}},
      {"PDCC", "TP00001", "PDCC", {{"*DCCAA  OPER0000TP00001", true, true, "TP00001", "", ""}}},
      {"PO89", "654321", "PO89", {{"*O89AA  OPER0000654321", true, true, "654321", "", ""}}},
      {"AGTP",
       "AAB123CD",
       "AGTP",
       {{"*GTPAAOPER0000" + kBlank16 + "AAB123CD", true, true, "OPER0000", "", ""}}},
      {"ST10",
       "7788",
       "ST00",
       {{"*T0001" + tab6 + "7788", true, true, "7788", "ST00", "01"},
        {"AN", true, true, "ACQUISIZIONE ", "", ""}}},
      {"ST30",
       "AB123CD",
       "ST00",
       {{"*T0003" + tab2 + "AB123CD", true, true, "AB123CD", "ST00", "01"},
        {"AA", true, true, "ACQUISIZIONE ", "", ""}}},
      {"ST40",
       "99",
       "ST00",
       {{"*T0004" + tab6 + "99", true, true, "99", "ST00", "01"},
        {"AA", true, true, "ACQUISIZIONE ", "", ""}}},
      // ST50: a registry number in its own field, a plate (letters) two fields earlier.
      {"ST50",
       "123456",
       "ST00",
       {{"*T0005" + tab6 + "123456", true, true, "123456", "ST00", "01"},
        {"AA", true, true, "ACQUISIZIONE ", "", ""}}},
      {"ST50",
       "AB123CD",
       "ST00",
       {{"*T0005" + tab2 + "AB123CD", true, true, "AB123CD", "ST00", "01"},
        {"AA", true, true, "ACQUISIZIONE ", "", ""}}},
      {"ST62",
       "42",
       "ST00",
       {{"*T0010" + tab6 + "42", true, true, "42", "ST00", "01"},
        {"AA", true, true, "ACQUISIZIONE ", "", ""}}},
      {"ST63",
       "43",
       "ST00",
       {{"*T0013" + tab6 + "43", true, true, "43", "ST00", "01"},
        {"AN", true, true, "ACQUISIZIONE ", "", ""}}},
  };
  // TipoPratica is set to AGTP beforehand so the final check can show that only rows with function
  // ST00 change it, to ST00.
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {"ANNULLAMENTO EFFETTUATO"};
    clsPrenota facade(host);
    fendrix::TipoPratica = "AGTP";
    // Each ST row sends two lines. The first is *T00 plus a two-digit number (ST62 gives *T0010,
    // ST63 gives *T0013) with function ST00 and acquisition "01". The second is a bare AN or AA
    // echoed as "ACQUISIZIONE ".
    EXPECT_EQ(facade.AnnullaPratica(false, r.parametro, r.tipo, true), 0) << r.tipo;
    const std::string where = std::string(r.tipo) + " " + r.parametro;
    EXPECT_EQ(host.funzioni, std::vector<std::string>{r.funzione}) << where;
    ASSERT_EQ(host.invii.size(), r.invii.size()) << where;
    for (std::size_t i = 0; i < r.invii.size(); ++i) Confronta(host.invii[i], r.invii[i], where);
    // The facade reads the outcome back once, under the type it was given rather than the function
    // it opened.
    EXPECT_EQ(host.letture, std::vector<std::string>{r.tipo}) << where;
    EXPECT_EQ(fendrix::TipoPratica, std::string(r.funzione) == "ST00" ? "ST00" : "AGTP") << where;
  }
}

TEST_F(OperazioniTest, CancelOutcomeIsTheHostsFinalMessage) {
  const struct {
    const char* messaggio;
    std::int16_t risultato;
  } rows[] = {
      {"ANNULLAMENTO EFFETTUATO - PRATICA TP00001", 0},
      {"cancellazione effettuata", 0},
      {"PRATICA ANNULLATA - OPERAZIONE EFFETTUATA", 0},
      {"ELABORAZIONE EFFETTUATA", 1},  // done, but not a cancellation
      {"*** PRATICA GIA' ANNULLATA ***", 1},
      {"", 1},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {r.messaggio};
    // A keystroke result of 88 must not change the outcome, which comes only from the host's last
    // message.
    host.esitoInvio = 88;  // the keystroke results do not decide
    clsPrenota facade(host);
    EXPECT_EQ(facade.AnnullaPratica(true, "TP00001", "PDCC", true), r.risultato) << r.messaggio;
    // GL_ESITO is the host message verbatim, asterisks included, e.g. "*** PRATICA GIA' ANNULLATA
    // ***"; views, by contrast, strip them.
    EXPECT_EQ(fendrix::GL_ESITO, r.messaggio);
  }
}

// The ST60, ST61, ST70 and ST71 types point to the XML route. Any other unknown type, including
// lowercase "pr67" and "ST60-A", points to the counter. None of these rows types or reads
// anything.
TEST_F(OperazioniTest, CancelRefusalsAndFailuresSendNothingAndSayWhy) {
  const struct {
    const char* tipo;
    std::int16_t esitoFunzione;
    const char* esito;
  } rows[] = {
      {"ST60", 1, "Pratica annullabile tramite tracciato XML"},
      {"ST61", 1, "Pratica annullabile tramite tracciato XML"},
      {"ST70", 1, "Pratica annullabile tramite tracciato XML"},
      {"ST71", 1, "Pratica annullabile tramite tracciato XML"},
      {"AIMV", 1, "Pratica annullabile allo sportello"},
      {"pr67", 1, "Pratica annullabile allo sportello"},  // the type is compared exactly
      {"ST60-A", 1, "Pratica annullabile allo sportello"},
      {"PR67", 88, "Errore su codice funzione"},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.esitoFunzione = r.esitoFunzione;
    host.messaggi = {"ANNULLAMENTO EFFETTUATO"};
    fendrix::GL_ESITO = "precedente";
    clsPrenota facade(host);
    // A prior GL_ESITO of "precedente" must be replaced on every refusal path.
    EXPECT_EQ(facade.AnnullaPratica(false, "123", r.tipo, true), 1) << r.tipo;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.tipo;
    EXPECT_TRUE(host.invii.empty()) << r.tipo;
    EXPECT_TRUE(host.letture.empty()) << r.tipo;
  }
}

TEST_F(OperazioniTest, RegistryCancelNotTransmittedTypesNoSecondCode) {
  SessioneFinta host;
  host.messaggi = {""};
  clsPrenota facade(host);
  // With the last argument false, the first line goes out unsent and the AN/AA line never follows.
  // The empty host message then gives result 1.
  EXPECT_EQ(facade.AnnullaPratica(false, "7788", "ST10", false), 1);
  ASSERT_EQ(host.invii.size(), 1u);
  EXPECT_FALSE(host.invii[0].fSend);
  EXPECT_EQ(fendrix::TipoPratica, "ST00");
}

// Each password field is eight characters wide. For old "OLD" and new "NUOVA1" the line is *PAS,
// then "OLD" padded to eight, then "NUOVA1" padded to eight, twice.
TEST_F(OperazioniTest, PasswordChangeFillsTheThreeFieldsAndReadsRows23And24) {
  const struct {
    std::string nuova, vecchia;
    std::int16_t esitoFunzione;
    const char* messaggio;
    std::int16_t risultato;
    std::string tasti;  // empty: nothing typed
    std::string esito;
  } rows[] = {
      {"NEWPASS2", "PASSWD01", 1, "VARIAZIONE PASSWORD EFFETTUATA", 0, "*PASPASSWD01NEWPASS2NEWPASS2",
       "VARIAZIONE PASSWORD EFFETTUATA"},
      {"NEWPASS2", "PASSWD01", 1, "*** PASSWORD ATTUALE ERRATA ***", 1, "*PASPASSWD01NEWPASS2NEWPASS2",
       "*** PASSWORD ATTUALE ERRATA ***"},
      // A shorter password keeps its own field: the next one does not slide into it.
      {"NUOVA1", "OLD", 1, "VARIAZIONE PASSWORD EFFETTUATA", 0, "*PASOLD     NUOVA1  NUOVA1  ",
       "VARIAZIONE PASSWORD EFFETTUATA"},
      // Not logged in: the function is refused; an earlier operation's text does not stand in.
      {"NEWPASS2", "PASSWD01", 88, "", 1, "", "ERRORE SU CODICE FUNZIONE"},
      // Longer than the host's field: refused before anything is typed.
      {"NEWPASSWORD", "PASSWD01", 1, "", 1, "", "LA PASSWORD NON PUO' SUPERARE 8 CARATTERI"},
      // No answer from the host: the failure is the empty message, kept as it is.
      {"NEWPASS2", "PASSWD01", 1, "", 1, "*PASPASSWD01NEWPASS2NEWPASS2", ""},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.esitoFunzione = r.esitoFunzione;
    host.messaggi = {r.messaggio};
    fendrix::GL_ESITO = "precedente";
    clsPrenota facade(host);
    // r.tasti labels each row because it is the one field that differs between most rows.
    EXPECT_EQ(facade.ChangePasswordDTT(r.nuova, r.vecchia), r.risultato) << r.tasti;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.tasti;
    if (r.tasti.empty()) {
      EXPECT_TRUE(host.invii.empty());
      continue;
    }
    EXPECT_EQ(host.funzioni, std::vector<std::string>{"MPAS"});
    ASSERT_EQ(host.invii.size(), 1u);
    // The echo awaited is the host's "NUOVA PASSWORD" prompt, under function MPAS.
    Confronta(host.invii[0], {r.tasti, true, true, "NUOVA PASSWORD", "MPAS", ""}, r.tasti);
    EXPECT_EQ(host.letture, std::vector<std::string>{"MPAS"});
  }
}

TEST_F(OperazioniTest, EmulatorWindowShownAndClosed) {
  SessioneFinta host;
  clsPrenota facade(host);
  facade.VisualizzaEmulatore();
  // Showing and hiding only flip the scripted host's visibility flag here.
  EXPECT_EQ(host.visibile, 1);
  facade.NascondiEmulatore();
  EXPECT_EQ(host.visibile, 0);
}

// --- view ---

// A reader that ran leaves its mark in strSchermata; the scripted host shows this screen.
const std::string kSchermoAGTP =
    "AGTP VISUALIZZAZIONE\r\n\r\n\r\nTarga         A/AB123CD  Codice fiscale RSSMRA80A01H501U\r\n";

TEST_F(OperazioniTest, ViewTypesEachRowOfTheTable) {
  // The parameter is "MI1234A", the 17-character code and three blanks. Its echo is the code plus
  // the blanks, under function AIMV with acquisition "II".
  const std::string aimv = "MI1234A" + std::string("ZFA31200000123456") + "   ";
  const struct {
    const char* tipo;
    std::string parametro;
    const char* funzione;
    Atteso invio;
  } rows[] = {
      {"PR67", "0012345", "PR67", {"VV  OPER00000012345", true, true, "OP/ER00", "", ""}},
      {"PR89", "0012345", "PR89", {"*R89VV  OPER00000012345", true, true, "OP/ER00", "", ""}},
      {"PDCC", "TP00001", "PDCC", {"*DCCVV  OPER0000TP00001", true, true, "OP/ER00", "", ""}},
      {"PO89", "654321", "PO89", {"*O89VV  OPER0000654321", true, true, "OP/ER00", "", ""}},
      {"AGTP", "AAB123CD", "AGTP", {"*GTPVVOPER0000" + kBlank16 + "AAB123CD", true, true, "OPER00", "", ""}},
      {"AIMV",
       aimv,
       "AIMV",
       {"*IMVVVMI1234" + std::string(178, ' ') + "ZFA31200000123456   A", true, true, "ZFA31200000123456   ",
        "AIMV", "II"}},
  };
  // The PR rows and PDCC echo "OP/ER00", the M2 and M4 parts of the operator; AGTP echoes
  // "OPER00". The PR67 line has no *R67 prefix, unlike PR89.
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {"**VISUALIZZAZIONE EFFETTUATA*"};
    fendrix::TestoSchermo = kSchermoAGTP;
    clsPrenota facade(host);
    std::string schermata = "vecchia", cf;
    facade.VisualizzaPratica(r.tipo, r.parametro, schermata, cf);
    EXPECT_EQ(host.funzioni.front(), r.funzione) << r.tipo;
    ASSERT_FALSE(host.invii.empty()) << r.tipo;
    Confronta(host.invii[0], r.invio, r.tipo);
    // Views read the outcome back under an empty type.
    EXPECT_EQ(host.letture.front(), "") << r.tipo;
    // From its third character on, without asterisks.
    EXPECT_EQ(fendrix::GL_ESITO, "VISUALIZZAZIONE EFFETTUATA") << r.tipo;
  }
}

TEST_F(OperazioniTest, ViewReadsTheScreenOnlyWhenTheHostShowsTheCase) {
  const struct {
    const char* messaggio;
    bool mostrata;
  } rows[] = {
      {"VISUALIZZAZIONE EFFETTUATA", true},
      {"PRATICA EVASA", true},
      {"CODICE PRENOTAZIONE TP00001", true},
      {"DOCUMENTO EMESSO", true},
      {"visualizzazione terminata", true},
      {"*** PRATICA NON TROVATA ***", false},
      {"", false},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {r.messaggio};
    fendrix::TestoSchermo = kSchermoAGTP;
    clsPrenota facade(host);
    // A message that does not show the case must still clear the "vecchia" left in schermata.
    std::string schermata = "vecchia", cf;
    const std::int16_t esito = facade.VisualizzaPratica("AGTP", "AAB123CD", schermata, cf);
    if (r.mostrata) {
      EXPECT_EQ(schermata.substr(0, 27), "RSSMRA80A01H501U#A#AB123CD#") << r.messaggio;
    } else {
      EXPECT_EQ(esito, 1) << r.messaggio;
      EXPECT_EQ(schermata, "") << r.messaggio;
    }
  }
}

TEST_F(OperazioniTest, ViewRefusals) {
  const struct {
    const char* tipo;
    std::string parametro;
    std::string agenzia;
    std::int16_t esitoFunzione;
    std::int16_t risultato;
    const char* esito;
    bool funzioneChiesta;
  } rows[] = {
      {"PR67", "1", "", 1, 1, "Configurazione non corretta. Contattare Assistenza.",
       false},  // no Connessione
      {"PR67", "1", "AB ", 1, 1, "Configurazione non corretta. Contattare Assistenza.", false},
      {"AGTP", "AAB123CD", "AG01", 88, 1, "ERRORE DI SISTEMA", true},
      {"XXXX", "1", "AG01", 1, 0, "", false},  // no row: nothing done
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.codiceAgenzia = r.agenzia;
    host.esitoFunzione = r.esitoFunzione;
    host.messaggi = {"VISUALIZZAZIONE EFFETTUATA"};
    fendrix::GL_ESITO.clear();
    clsPrenota facade(host);
    std::string schermata, cf;
    EXPECT_EQ(facade.VisualizzaPratica(r.tipo, r.parametro, schermata, cf), r.risultato) << r.tipo;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.tipo;
    EXPECT_EQ(!host.funzioni.empty(), r.funzioneChiesta) << r.tipo;
    EXPECT_TRUE(host.invii.empty()) << r.tipo;
  }
  // 19 characters for AIMV is one short.
  SessioneFinta host;
  clsPrenota facade(host);
  std::string schermata, cf;
  // The AIMV length is checked before the function is requested.
  EXPECT_EQ(facade.VisualizzaPratica("AIMV", "MI1234AZFA312000001", schermata, cf), 1);
  EXPECT_EQ(fendrix::GL_ESITO, "ERRORE DI SISTEMA");
  EXPECT_TRUE(host.funzioni.empty());
}

TEST_F(OperazioniTest, RegistryViewOutcomeWithoutAFiscalCode) {
  const struct {
    std::int16_t esitoLettore;
    std::string codiceFiscale;
    std::string esitoPrima;  // GL_ESITO the reader left
    std::string messaggio;   // the host's message line
    std::int16_t risultato;
    std::string esito;
  } rows[] = {
      {1, "RSSMRA80A01H501U", "", "qualunque", 1, ""},  // a fiscal code: the reader decides
      {0, "RSSMRA80A01H501U", "", "qualunque", 0, ""},
      {1, "", "", "DIGITARE CODICE FISCALE ASSEGNATARIO", 0, "DIGITARE CODICE FISCALE ASSEGNATARIO"},
      {0, "", "", "*** TARGA NON TROVATA ***", 1, "*** TARGA NON TROVATA ***"},
      {0, "", "digitare codice fiscale assegnatario", "altro", 0, "digitare codice fiscale assegnatario"},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {r.messaggio};
    fendrix::GL_ESITO = r.esitoPrima;
    clsPrenota facade(host);
    EXPECT_EQ(facade.EsitoVistaST20(r.esitoLettore, r.codiceFiscale), r.risultato) << r.messaggio;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.messaggio;
  }
}

// --- reprint ---

// FineStampa as the real capture does it: a blank printout is no printout.
class SessioneStampa : public SessioneFinta {
 public:
  // attesaStampa counts the waits. A blank printout is still copied into BufferStampa before it is
  // rejected, as the "blank printout" row expects.
  bool FineStampa() override {
    ++attesaStampa;
    if (!stampa) {
      fendrix::GL_ESITO = "Timeout di stampa";
      return false;
    }
    fendrix::BufferStampa = testoStampa;
    // Only spaces, CR and LF count as blank, so "   \r\n  " fails while "x" passes.
    if (testoStampa.find_first_not_of(" \r\n") == std::string::npos) {
      fendrix::GL_ESITO = "Errore su buffer stampa";
      return false;
    }
    return true;
  }
};

TEST_F(OperazioniTest, ReprintTypesEachRowOfTheTable) {
  const std::string aimv = "MI1234A" + std::string("ZFA31200000123456");
  const struct {
    const char* tipo;
    std::string parametro;
    const char* tipoPratica;  // the facade's case type at the time
    Atteso invio;
  } rows[] = {
      {"PR67", "AB123456", "", {"RP  OPER0000AB123456", true, false, "23456", "", ""}},
      {"PR89", "AB123456", "PR89", {"*R89RP  OPER0000AB123456", true, false, "23456", "", ""}},
      {"PR89", "AB123456", "AGTP", {"*R89RP  OPER0000AB123456", true, true, "23456", "", ""}},
      {"PDCC", "TP00001/FG789KL", "", {"*DCCRP  OPER0000TP00001\t\t\t\tFG789KL", true, true, "0001", "", ""}},
      {"PDCC", "TP00001", "", {"*DCCRP  OPER0000TP00001\t\t\t\t", true, true, "0001", "", ""}},
      {"AGTP", "AAB123CD", "", {"*GTPRSOPER0000" + kBlank16 + "AAB123CD", true, true, "123CD", "", ""}},
      {"ST00", "X1234", "", {"06CX1234", true, false, "1234", "", ""}},
      {"AIMV",
       aimv,
       "",
       {"*IMVRSMI1234" + std::string(178, ' ') + "ZFA31200000123456   A", true, true, "ZFA31200000123456   ",
        "", ""}},
      {"ST30", "AB123456", "", {"", true, true, "23456", "", ""}},  // no lookup of its own
  };
  for (const auto& r : rows) {
    SessioneStampa host;
    host.messaggi = {"RISTAMPA EFFETTUATA"};
    host.testoStampa = "RIGA 1\r\nRIGA 2";
    fendrix::TipoPratica = r.tipoPratica;
    clsPrenota facade(host);
    // The capture "RIGA 1\r\nRIGA 2" comes back with a final CRLF added. With the first argument
    // false the window stays hidden.
    EXPECT_EQ(facade.RigeneraBuffer(false, r.parametro, r.tipo), 0) << r.tipo << " " << r.parametro;
    EXPECT_EQ(host.funzioni, std::vector<std::string>{r.tipo});
    ASSERT_EQ(host.invii.size(), 1u) << r.tipo;
    Confronta(host.invii[0], r.invio, std::string(r.tipo) + " " + r.parametro);
    EXPECT_EQ(host.visibile, 0);
    EXPECT_EQ(fendrix::BufferStampa, "RIGA 1\r\nRIGA 2\r\n");
  }
}

TEST_F(OperazioniTest, ReprintOutcomes) {
  const struct {
    const char* nome;
    std::int16_t esitoFunzione;
    std::string parametro;
    const char* messaggio;
    bool stampa;
    std::string testo;
    std::int32_t risultato;
    std::string esito;
    std::string buffer;
  } rows[] = {
      {"collected and cleaned", 1, "AAB123CD", "RISTAMPA EFFETTUATA", true,
       "TITOLO\r\nTARGA\r\n\r\n  \r\n\r\nFINE STAMPA", 0, "RISTAMPA EFFETTUATA",
       "TITOLO\r\nTARGA\r\n\r\nFINE STAMPA\r\n"},
      {"refused by the host", 1, "AAB123CD", "*** PRATICA NON TROVATA ***", true, "x", 1,
       "*** PRATICA NON TROVATA ***", ""},
      {"no printout", 1, "AAB123CD", "RISTAMPA EFFETTUATA", false, "", 1, "Timeout di stampa", ""},
      {"blank printout", 1, "AAB123CD", "RISTAMPA EFFETTUATA", true, "   \r\n  ", 1,
       "Errore su buffer stampa", "   \r\n  "},
      {"function refused", 88, "AAB123CD", "", true, "x", 1, "Errore su codice funzione", ""},
  };
  for (const auto& r : rows) {
    SessioneStampa host;
    host.esitoFunzione = r.esitoFunzione;
    host.messaggi = {r.messaggio};
    host.stampa = r.stampa;
    host.testoStampa = r.testo;
    fendrix::GL_ESITO = "precedente";
    clsPrenota facade(host);
    EXPECT_EQ(facade.RigeneraBuffer(true, r.parametro, "AGTP"), r.risultato) << r.nome;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.nome;
    EXPECT_EQ(fendrix::BufferStampa, r.buffer) << r.nome;
    // With the first argument true the window is shown, whatever the outcome.
    EXPECT_EQ(host.visibile, 1);
  }
  SessioneStampa host;
  clsPrenota facade(host);
  // The AIMV length check comes before anything is sent, and its message is the lowercase one, not
  // the view's "ERRORE DI SISTEMA".
  EXPECT_EQ(facade.RigeneraBuffer(false, "MI1234AZFA312000001", "AIMV"), 1);  // 19 characters
  EXPECT_EQ(fendrix::GL_ESITO, "si è verificato un errore di sistema.");
  EXPECT_TRUE(host.invii.empty());
}

}  // namespace
