// The end-of-day reports on a scripted host: the keystrokes of each kind, the one-screen and paged
// lists with their state filter, the trial-plate printout and every failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "facade/clsFineGiornata.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::clsFineGiornata;
using fendrix::clsPrenota;
using fendrix::test::SessioneFinta;

namespace {

// A host that shows `schermi[i]` with message `messaggi[i]` after the request and after each Enter;
// past the last screen it keeps showing the last one.
class HostElenco : public SessioneFinta {
 public:
  // The screens in order; `at` selects the one shown.
  std::vector<std::string> schermi;
  // The message GetMessage returns while screen `at` is shown.
  std::vector<std::string> risposte;
  // Index of the screen shown. It advances on each transmission and never goes past the last
  // screen.
  std::size_t at = 0;

  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& f, int& during, const std::string& acq,
                            bool noTransmit) override {
    // The base records the send in `invii`. The first screen is then shown and 1 returned.
    SessioneFinta::InviaStringa(s, send, start, echo, f, during, acq, noTransmit);
    Mostra();
    return 1;
  }
  void glTRANSMIT() override {
    ++trasmissioni;
    // Stays on the last screen, so a list that never ends keeps showing the same page.
    if (at + 1 < schermi.size()) ++at;
    Mostra();
  }
  std::string GetMessage(std::int16_t, const std::string& tipo) override {
    // Records each kind of read in `letture`. Past the end of `risposte` it returns "", which is
    // how a silent host is scripted.
    letture.push_back(tipo);
    return at < risposte.size() ? risposte[at] : "";
  }

 private:
  void Mostra() { fendrix::TestoSchermo = at < schermi.size() ? schermi[at] : ""; }
};

// A 24-row screen (each row + CR LF) with `righe` from row 9 on and `riga22` on row 22.
std::string Schermo(const std::vector<std::string>& righe, const std::string& riga22 = "") {
  // Row 1 holds the title, rows 9 onward the given lines, and row 22 `riga22`, which overrides any
  // line placed there. Thirteen lines fill rows 9 to 21.
  std::string s;
  for (int r = 1; r <= 24; ++r) {
    std::string riga;
    if (r == 1) riga = "____ MCTC  PRSU - ELENCO DOCUMENTI EMESSI";
    if (r >= 9 && static_cast<std::size_t>(r - 9) < righe.size())
      riga = righe[static_cast<std::size_t>(r - 9)];
    if (r == 22) riga = riga22;
    s += riga + "\r\n";
  }
  return s;
}

// A document row: its state at column 43.
std::string Doc(const std::string& numero, const std::string& stato) {
  // Padding to 42 characters puts the state at column 43: "  TP00001" gets 33 blanks. The four
  // trailing blanks make a trimmed row differ from an untrimmed one.
  std::string r = "  " + numero;
  r.resize(42, ' ');
  return r + stato + "    ";
}

// Trim removes spaces only, matching how one-screen lists store their rows.
std::string Pulita(const std::string& riga) { return fendrix::text::Trim(riga); }

class FineGiornataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fendrix::platform::SetTimeScale(0.01);
    fendrix::GL_ESITO.clear();
    // The buffer is preset so each test shows it was replaced or emptied, not left as it was.
    fendrix::BufferStampa = "vecchio";
    fendrix::TestoSchermo.clear();
  }
};

TEST_F(FineGiornataTest, EachKindTypesItsListCodeWithTheOfficeAndTheDayTwice) {
  const struct {
    std::int32_t tipo;
    std::string codUP;
    std::string tasti;
  } rows[] = {
      {fendrix::CarteDiCircolazione, "", "QQOPER0000ER1501203015012030"},  // office from Matricola
      {fendrix::Tagliandi, "  ", "VVOPER0000ER1501203015012030"},
      {fendrix::ciclomotoriCdC, "MI", "PCOPER0000MI1501203015012030"},
      {fendrix::ciclomotoriTag, "MI", "RCOPER0000MI1501203015012030"},
      {fendrix::ciclomotoriSos, "MI", "SCOPER0000MI1501203015012030"},
      {fendrix::ciclomotoriRad, "MI", "BCOPER0000MI1501203015012030"},
      {fendrix::ciclomotoriCes, "MI", "FCOPER0000MI1501203015012030"},
  };
  for (const auto& r : rows) {
    HostElenco host;
    host.schermi = {Schermo({Doc("TP00001", "EMESSA")})};
    host.risposte = {"VISUALIZZAZIONE TERMINATA"};
    EXPECT_EQ(clsFineGiornata(host).Work_FineGiornata(r.tipo, "15012030", fendrix::tutte, r.codUP), 0)
        << r.tasti;
    EXPECT_EQ(host.funzioni, std::vector<std::string>{"PRSU"});
    ASSERT_EQ(host.invii.size(), 1u);
    EXPECT_EQ(host.invii[0].stringa, r.tasti);
    EXPECT_EQ(host.invii[0].eco, "OPER0000");
    EXPECT_FALSE(host.invii[0].inizio);
    EXPECT_TRUE(host.invii[0].fSend);
  }
}

TEST_F(FineGiornataTest, OneScreenListFilteredByState) {
  // The blank row is skipped, and the state matches in any case ("emessa"). TP00004 has no state,
  // so it is left out even for `tutte`. Rows are trimmed, and one screen needs no transmission.
  const std::vector<std::string> righe = {Doc("TP00001", "EMESSA"), Doc("TP00002", "ANNULLATA"), "",
                                          Doc("TP00003", "emessa"), Doc("TP00004", "")};
  const struct {
    std::int32_t stato;
    std::int16_t risultato;
    std::string buffer;
    std::string esito;
  } rows[] = {
      {fendrix::tutte, 0,
       Pulita(Doc("TP00001", "EMESSA")) + "\r\n" + Pulita(Doc("TP00002", "ANNULLATA")) + "\r\n" +
           Pulita(Doc("TP00003", "emessa")) + "\r\n",
       "VISUALIZZAZIONE TERMINATA"},
      {fendrix::EMESSA, 0,
       Pulita(Doc("TP00001", "EMESSA")) + "\r\n" + Pulita(Doc("TP00003", "emessa")) + "\r\n",
       "VISUALIZZAZIONE TERMINATA"},
      {fendrix::annullata, 0, Pulita(Doc("TP00002", "ANNULLATA")) + "\r\n", "VISUALIZZAZIONE TERMINATA"},
  };
  for (const auto& r : rows) {
    HostElenco host;
    host.schermi = {Schermo(righe)};
    host.risposte = {"VISUALIZZAZIONE TERMINATA"};
    EXPECT_EQ(clsFineGiornata(host).Work_FineGiornata(fendrix::CarteDiCircolazione, "15012030", r.stato, ""),
              r.risultato);
    EXPECT_EQ(fendrix::BufferStampa, r.buffer) << r.stato;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.stato;
    EXPECT_EQ(host.trasmissioni, 0);
  }
}

TEST_F(FineGiornataTest, PagedListIsTurnedPageByPageAndKeepsRowsUntrimmed) {
  // Each page puts 12 or fewer rows on rows 9 to 20 and a row on 21 that must not be collected.
  auto pagina = [](int n, int righe) {
    std::vector<std::string> r;
    for (int i = 0; i < righe; ++i)
      r.push_back(Doc("P" + std::to_string(n) + "-" + std::to_string(i), "EMESSA"));
    r.resize(13, "");
    r[12] = Doc("RIGA21", "EMESSA");  // row 21 is not part of a page
    return r;
  };
  HostElenco host;
  host.schermi = {Schermo(pagina(1, 12), "PAG. 1/3"), Schermo(pagina(2, 12), "PAG. 2/3"),
                  Schermo(pagina(3, 5), "PAG. 3/3")};
  // The first three messages belong to the three pages and the fourth to the screen after the last
  // page. Three transmissions turn to pages 2 and 3 and then past the last page. Rows keep their
  // trailing blanks, and GL_ESITO ends as the final message.
  host.risposte = {"ALTRI DOCUMENTI", "ALTRI DOCUMENTI", "ULTIMA PAGINA", "FINE ELENCO"};
  // Row 20 of the last page is blank: the request form after it shows its legend there.
  host.schermi.push_back(Schermo({"", "", "", "", "", "", "", "", "", "", "", "Codici: QQ VV"}));
  EXPECT_EQ(
      clsFineGiornata(host).Work_FineGiornata(fendrix::CarteDiCircolazione, "15012030", fendrix::tutte, "MI"),
      0)
      << fendrix::GL_ESITO;
  EXPECT_EQ(host.trasmissioni, 3);
  std::string atteso;
  for (int p = 1; p <= 3; ++p)
    for (int i = 0; i < (p == 3 ? 5 : 12); ++i)
      atteso += Doc("P" + std::to_string(p) + "-" + std::to_string(i), "EMESSA") + "\r\n";
  EXPECT_EQ(fendrix::BufferStampa, atteso);
  EXPECT_EQ(fendrix::GL_ESITO, "FINE ELENCO");
}

TEST_F(FineGiornataTest, ListFailuresEmptyTheBuffer) {
  const std::string pieno = Schermo({Doc("TP00001", "ANNULLATA")}, "PAG. 1/2");
  const struct {
    const char* nome;
    std::vector<std::string> schermi;
    std::vector<std::string> risposte;
    std::int32_t stato;
    std::int16_t esitoFunzione;
    std::string esito;
  } rows[] = {
      {"nothing that day",
       {pieno},
       {"NON CI SONO PRATICHE DA VISUALIZZARE"},
       fendrix::tutte,
       1,
       "Non ci sono pratiche da visualizzare"},
      {"no match for the filter",
       {pieno},
       {"VISUALIZZAZIONE TERMINATA"},
       fendrix::EMESSA,
       1,
       "NON CI SONO PRATICHE DA VISUALIZZARE"},
      {"host refuses the request",
       {pieno},
       {"*** DATA INIZIO ERRATA ***"},
       fendrix::tutte,
       1,
       "*** DATA INIZIO ERRATA ***"},
      {"page never turns", {pieno}, {"ALTRI DOCUMENTI"}, fendrix::tutte, 1, "Errore di Timeout di Stampa"},
      {"no screen to read",
       {""},
       {"VISUALIZZAZIONE TERMINATA"},
       fendrix::tutte,
       1,
       "Errore su ritorno MCTC."},
      {"not logged in",
       {pieno},
       {"VISUALIZZAZIONE TERMINATA"},
       fendrix::tutte,
       88,
       "Errore su codice funzione"},
  };
  for (const auto& r : rows) {
    HostElenco host;
    host.schermi = r.schermi;
    host.risposte = r.risposte;
    host.esitoFunzione = r.esitoFunzione;
    EXPECT_EQ(clsFineGiornata(host).Work_FineGiornata(fendrix::Tagliandi, "15012030", r.stato, ""), 1)
        << r.nome;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.nome;
    EXPECT_EQ(fendrix::BufferStampa, "") << r.nome;
  }
}

TEST_F(FineGiornataTest, SilentHostEndsTheWaitForTheAnswer) {
  HostElenco host;
  host.schermi = {Schermo({})};
  // GetMessage always returns "", so the answer is read at least twice before the connection
  // timeout is reported.
  host.risposte = {""};
  EXPECT_EQ(clsFineGiornata(host).Work_FineGiornata(fendrix::Tagliandi, "15012030", fendrix::tutte, ""), 1);
  EXPECT_EQ(fendrix::GL_ESITO, "Errore di timeout sulla connessione");
  EXPECT_GE(host.letture.size(), 2u);
}

TEST_F(FineGiornataTest, ParametersOutsideTheEnumerations) {
  const struct {
    std::int32_t tipo, stato;
    // A state outside the enumeration gives "Parametro non valido" and a kind outside it
    // "Parametro non corretto". Both are caught before any host function is opened.
    const char* esito;
  } rows[] = {
      {fendrix::Tagliandi, 3, "Parametro non valido"},
      {fendrix::Tagliandi, -1, "Parametro non valido"},
      {9, fendrix::tutte, "Parametro non corretto"},
      {0, fendrix::tutte, "Parametro non corretto"},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    EXPECT_EQ(clsFineGiornata(host).Work_FineGiornata(r.tipo, "15012030", r.stato, ""), 1);
    EXPECT_EQ(fendrix::GL_ESITO, r.esito);
    EXPECT_TRUE(host.funzioni.empty());
  }
}

TEST_F(FineGiornataTest, TrialPlatePrintout) {
  const struct {
    const char* nome;
    std::string messaggio;
    bool stampa;
    std::int16_t risultato;
    std::string esito;
  } rows[] = {
      {"printed", "STAMPA TABULATO EFFETTUATA", true, 0, "STAMPA TABULATO EFFETTUATA"},
      {"no message, then the printout", "", true, 0, ""},
      {"refused", "*** NESSUNA PRATICA PER LA DATA RICHIESTA ***", true, 1,
       "*** NESSUNA PRATICA PER LA DATA RICHIESTA ***"},
      {"no printout", "STAMPA TABULATO EFFETTUATA", false, 1, "Timeout di stampa"},
  };
  for (const auto& r : rows) {
    SessioneFinta host;
    host.messaggi = {r.messaggio};
    host.stampa = r.stampa;
    host.testoStampa = "TABULATO TARGHE PROVA\r\n";
    clsPrenota facade(host);
    // Trial plates go through the booking facade instead. It opens AGTP, sends with start true,
    // and types a prefix, the operator field, 24 blanks and the day.
    EXPECT_EQ(facade.getFineGiornata(true, fendrix::TargheProva, "15012030", fendrix::tutte), r.risultato)
        << r.nome;
    EXPECT_EQ(fendrix::GL_ESITO, r.esito) << r.nome;
    EXPECT_EQ(host.visibile, 1);
    EXPECT_EQ(host.funzioni, std::vector<std::string>{"AGTP"});
    ASSERT_EQ(host.invii.size(), 1u);
    EXPECT_EQ(host.invii[0].stringa, "*GTPRPOPER0000" + std::string(24, ' ') + "15012030");
    EXPECT_EQ(host.invii[0].eco, "OPER0000");
    EXPECT_TRUE(host.invii[0].inizio);
    // A print wait happens after success or when no printout comes, but not after the host refuses
    // the request. An empty message followed by a printout counts as success, with an empty esito.
    EXPECT_EQ(host.attesaStampa, r.risultato == 0 || !r.stampa ? 1 : 0) << r.nome;
    if (r.risultato == 0) {
      EXPECT_EQ(fendrix::BufferStampa, "TABULATO TARGHE PROVA\r\n");
    }
  }
}

}  // namespace
