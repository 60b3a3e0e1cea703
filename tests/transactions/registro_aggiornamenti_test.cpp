// The registry update drivers on a scripted host: each transaction's menu key and screens with their
// echo texts, functions and steps, the cut identifiers, the mode text, and the outcome rules.
#include "transactions/registro_aggiornamenti.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

using namespace fendrix;
using fendrix::test::SessioneFinta;
using fendrix::test::Source;

namespace {

const std::string kSchemas = Source("examples/schemas/");
// The 300 ms pauses a hundred times shorter.
const bool kScala = (platform::SetTimeScale(0.01), true);

// Cuts or pads the text with spaces to exactly width characters, so F("ROMA", 25) is "ROMA"
// followed by 21 spaces, and longer text loses its tail to substr.
std::string F(const std::string& t, std::size_t width) {
  std::string out = t.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// A scripted host that records GL_BLOCCO at each send, delegates the send to SessioneFinta, then
// returns the next scripted result, or 1 once the script is used up.
class Host : public SessioneFinta {
 public:
  // Results for successive sends, consumed front first; 88 is what the outcome cases use for a
  // refused send.
  std::deque<std::int16_t> esitiInvio;
  // The GL_BLOCCO value in force as each send began, in send order.
  std::vector<std::string> blocchi;
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    // Captured before delegating, so the entry shows the block the driver had set before this
    // send, not anything changed by it.
    blocchi.push_back(GL_BLOCCO);
    SessioneFinta::InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit);
    if (esitiInvio.empty()) return 1;
    std::int16_t r = esitiInvio.front();
    esitiInvio.pop_front();
    return r;
  }
};

using Lavoro = std::function<std::int32_t(Host&, const std::string& xml, bool fSend)>;

// Resets the globals each driver writes and sets TargaDiRitorno to "kept", so a case can tell
// whether a driver cleared the plate; the document is resolved under examples/registro/.
std::int32_t Avvia(Host& h, const std::string& documento, const Lavoro& lavoro, bool fSend = true) {
  GL_ESITO.clear();
  GL_BLOCCO.clear();
  TargaDiRitorno = "kept";
  return lavoro(h, Source("examples/registro/" + documento), fSend);
}

// Builds a Lavoro for drivers whose Work method takes document, schema directory and fSend; a
// fresh driver is built on the host at each call, and local copies of the paths are passed.
template <typename C, typename M>
Lavoro Tre(M metodo) {
  return [metodo](Host& h, const std::string& xml, bool fSend) {
    std::string x = xml, xsd = kSchemas;
    return (C(h).*metodo)(x, xsd, fSend);
  };
}
// Like Tre, for drivers that also take the mode string; every case here passes "ST" or "AA", and
// it appears as the tail of the last screen.
template <typename C, typename M>
Lavoro Quattro(M metodo, const char* tipoInvio) {
  return [metodo, tipoInvio](Host& h, const std::string& xml, bool fSend) {
    std::string x = xml, xsd = kSchemas;
    return (C(h).*metodo)(x, xsd, fSend, tipoInvio);
  };
}

// The person of the examples, as the registry screens take her.
const std::string kCognome = F("BIANCHI", 40), kNome = F("ANNA", 35);
// The person block of the screens: 40 + 35 + 8 + 2 + 25 + 3 + 1 + 60 + 16 + 4 = 194 characters,
// with the date as DDMMYYYY and the province before the town.
const std::string kBreve = kCognome + kNome + "01021975" + "RM" + F("ROMA", 25) + "   " + "F" +
                           std::string(60, ' ') + "BNCNNA75B41H501Y" + "    ";
const std::string kM8 = "OPER0000";          // the operator code's first 8 characters
const std::string kIdPratica = "AG01-0020";  // cut one short of its width of 10

// One transaction run; blocchi, stringhe, eco and funzioni are compared element by element with
// the sends the host recorded.
struct Caso {
  const char* name;
  const char* documento;
  Lavoro lavoro;
  std::string messaggio;  // what the host answers
  std::vector<std::string> blocchi;
  std::vector<std::string> stringhe;
  std::vector<std::string> eco;
  std::vector<std::string> funzioni;  // function of each keystroke send
  std::string letto;                  // the message read for
};

// Each driver, given the success text as its only host message, returns 0 after exactly two sends:
// the menu key, then the single screen.
TEST(RegistroAggiornamentiTest, EachTransactionTypesItsMenuKeyAndScreens) {
  const std::string premere = "AGGIORNAMENTO EFFETTUATO - PREMERE INVIO PER PROSEGUIRE";
  // The ST40 row alone expects its read under "ST00" rather than under its own type.
  const Caso casi[] = {
      {"ST30",
       "st30.xml",
       Tre<clsST30>(&clsST30::Work_ST30),
       premere,
       {"SET", "ST30"},
       {"*T0003\t\t51000007 ", "*T30" + kM8 + "MI1" + "AG01" + kIdPratica + "03" + "ST"},
       {"51000007 ", "COD.CAUSALE 03"},
       {"", "ST30"},
       "ST30"},
      {"ST40",
       "st40.xml",
       Tre<clsST40>(&clsST40::Work_ST40),
       premere,
       {"SET", "ST40"},
       {"*T0004AFG678HK 51000007 ", "*T40" + kM8 + "MI1" + "AG01" + kIdPratica + "03" + "M1T" +
                                        F("TAXI0042", 14) + "01022026" + F("MILANO", 30) + "ST"},
       {"04", "ACQUISIZIONE "},
       {"", "ST40"},
       "ST00"},
      {"ST60",
       "st60.xml",
       Quattro<clsST60>(&clsST60::Work_ST60, "ST"),
       premere,
       {"SET", "ST60"},
       {"*T0008AFG678HK 51000007 ", "*T60" + kBreve + "03" + "AG01" + "MI1" + "ST"},
       {"08", "UFF.OPERATIVO MI1"},
       {"", "ST60"},
       "ST60"},
      {"ST60-A",
       "st60_a.xml",
       Quattro<clsST60>(&clsST60::Work_ST60, "AA"),
       premere,
       {"SET", "ST60"},
       {"*T0008AFG678HK 51000007 ", "*T60" + kBreve + "03" + "AG01" + "MI1" + "AA"},
       {"08", "UFF.OPERATIVO MI1"},
       {"", "ST60"},
       "ST60"},
      {"ST62",
       "st62.xml",
       Tre<clsST62>(&clsST62::Work_ST62),
       premere,
       {"SET", "ST62"},
       {"*T0010\t\t51000007 ", "*T62" + kBreve + kM8 + "MI1" + "AG01" + kIdPratica + "ST"},
       {"51000007 ", "PRATICA " + kIdPratica},
       {"", "ST62"},
       "ST62"},
      {"ST63",
       "st63.xml",
       Tre<clsST63>(&clsST63::Work_ST63),
       premere,
       {"SET", "ST63"},
       {"*T0013\t\t51000007 ", "*T63" + kM8 + "AG01" + "MI1" + "ST"},
       {"51000007 ", "OPERATIVO MI1"},
       {"", "ST63"},
       "ST63"},
      {"ST64",
       "st64.xml",
       Tre<clsST64>(&clsST64::Work_ST64),
       premere,
       {"SET", "ST64"},
       {"*T0014\t\t51000007 ", "*T64ST"},
       {"51000007 ", "TELAIO " + F("ZFA31200000123456", 20)},
       {"", "ST64"},
       "ST64"},
      {"ST70",
       "st70.xml",
       Quattro<clsST70>(&clsST70::Work_ST70, "ST"),
       premere,
       {"SET", "ST70"},
       {"*T0011AFG678HK ", "*T70" + kBreve + "03" + "AG01" + "MI1" + "\t" + "ST"},
       {"FG678HK ", "CODICE AGENZIA AG01"},
       {"", "ST70"},
       "ST70"},
      {"ST71-A",
       "st71_a.xml",
       Quattro<clsST71>(&clsST71::Work_ST71, "AA"),
       premere,
       {"SET", "ST71"},
       {"*T0012AFG678HK ",
        "*T71" + kBreve + "TO" + F("TORINO", 30) + "CORSO" + F("FRANCIA", 34) + F("21", 6) + "AA"},
       {"FG678HK ", "CODICE ACQUISIZIONE AA"},
       {"", "ST71"},
       "ST71"},
  };
  // A fresh Host for each case, so recorded sends never carry over; the globals are reset inside
  // Avvia.
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.name);
    Host h;
    h.messaggi = {c.messaggio};
    EXPECT_EQ(Avvia(h, c.documento, c.lavoro), 0) << GL_ESITO;
    // Every driver selects the function exactly once, before any send.
    EXPECT_EQ(h.funzioni, std::vector<std::string>{"ST00"});  // whatever the case type
    EXPECT_EQ(h.blocchi, c.blocchi);
    std::vector<std::string> stringhe, eco, funzioni;
    // Flattens the recorded sends into parallel lists; in these cases every send must be
    // transmitted and start a new input.
    for (const auto& i : h.invii) {
      stringhe.push_back(i.stringa);
      eco.push_back(i.eco);
      funzioni.push_back(i.funzione);
      EXPECT_TRUE(i.fSend);
      EXPECT_TRUE(i.inizio);
    }
    EXPECT_EQ(stringhe, c.stringhe);
    EXPECT_EQ(eco, c.eco);
    EXPECT_EQ(funzioni, c.funzioni);
    // Exactly one read, after the last send.
    EXPECT_EQ(h.letture, std::vector<std::string>{c.letto});
    EXPECT_EQ(GL_ESITO, c.messaggio);
  }
}

// ST50: the first person on ST50 (mode "02" with two or more persons, acquisition code the mode), the
// second on ST51, then "ST"; with one person the ST50 screen alone ending with "ST".
TEST(RegistroAggiornamentiTest, PersonsScreensByNumberOfPersons) {
  // The person with address: the 194-character block, 6 blanks, province, town 30, street type 5,
  // street name 34 and house number 6.
  const std::string soggetto =
      kBreve + "      " + "TO" + F("TORINO", 30) + "CORSO" + F("FRANCIA", 34) + F("21", 6);
  // The second person uses the same layout as soggetto, here with "M", a different tax code and a
  // 5-character street type "VIA  ".
  const std::string secondo = F("VERDI", 40) + F("LUCA", 35) + "12031968" + "TO" + F("TORINO", 25) + "   " +
                              "M" + std::string(60, ' ') + "VRDLCU68C12L219K" + "    " + "      " + "TO" +
                              F("TORINO", 30) + "VIA  " + F("PO", 34) + F("3", 6);
  // The vehicle tail that follows the person count on ST50: type, licence 14, date 8 and town 30.
  const std::string coda = "M1T" + F("TAXI0042", 14) + "01022026" + F("MILANO", 30);
  // TipoPratica is process-wide state, so it stays set for whatever runs later in the same
  // process.
  TipoPratica = "ST50";
  Host due;
  due.messaggi = {"ACQUISIZIONE SOGGETTI EFFETTUATA - PREMERE INVIO PER PROSEGUIRE"};
  EXPECT_EQ(Avvia(due, "st50_due_persone.xml", Tre<clsST50>(&clsST50::Work_ST50)), 0) << GL_ESITO;
  // With two persons the block ends as "ST50_KO" even though the result is 0; the first entry is
  // the "" that Avvia left.
  EXPECT_EQ(due.blocchi,
            (std::vector<std::string>{"", "ST50", "ST51", "ST50_KO"}));  // the menu keeps GL_BLOCCO
  ASSERT_EQ(due.invii.size(), 4u);
  EXPECT_EQ(due.invii[0].stringa, "*T0005\t\t51000007 ");
  EXPECT_EQ(due.invii[0].eco, "05");
  // The person count "2" comes before the vehicle tail, and the mode "02" closes the screen in
  // place of the mode.
  EXPECT_EQ(due.invii[1].stringa, "*T50" + kM8 + "MI1AG01" + kIdPratica + soggetto + "2" + coda + "02");
  EXPECT_EQ(due.invii[1].eco, "ACQUISIZIONE 02");
  EXPECT_EQ(due.invii[1].acquisizione, "02");
  EXPECT_EQ(due.invii[1].funzione, "ST50");
  EXPECT_EQ(due.invii[2].stringa, "*T51" + secondo + "        ");  // no mode: the host returns to ST50
  EXPECT_EQ(due.invii[2].eco, "ACQUISIZIONE  01");
  EXPECT_EQ(due.invii[2].acquisizione, "01");
  // The closing mode is sent with no function and without starting a new input, so it completes
  // the ST50 input.
  EXPECT_EQ(due.invii[3].stringa, "ST");
  EXPECT_EQ(due.invii[3].eco, "ACQUISIZIONE ");
  EXPECT_EQ(due.invii[3].funzione, "");
  EXPECT_FALSE(due.invii[3].inizio);
  EXPECT_EQ(due.letture, std::vector<std::string>{"ST50"});

  Host una;
  una.messaggi = {"ACQUISIZIONE SOGGETTI EFFETTUATA - PREMERE INVIO PER PROSEGUIRE"};
  // With fSend false, only the screen send is left untransmitted.
  EXPECT_EQ(Avvia(una, "st50_una_persona.xml", Tre<clsST50>(&clsST50::Work_ST50), false), 0);
  ASSERT_EQ(una.invii.size(), 2u);
  // One person: count "1", and the screen itself ends with "ST".
  EXPECT_EQ(una.invii[1].stringa, "*T50" + kM8 + "MI1AG01" + kIdPratica + soggetto + "1" + coda + "ST");
  EXPECT_FALSE(una.invii[1].fSend);  // the screen follows FSend; the menu is always transmitted
  EXPECT_TRUE(una.invii[0].fSend);
}

// ST61: the menu key by the three-way rule (CIC; else plate then type; else nothing), five blocks of
// one screen with their extra tabs, the first four typed only, the fifth with the mode.
TEST(RegistroAggiornamentiTest, FiveBlocksAndTheKeyRule) {
  // The four documents differ only in which key they carry, and so in the menu string typed.
  const struct {
    const char* documento;
    const char* tipoInvio;
    std::string menu;
  } casi[] = {
      {"st61.xml", "ST", "*T0009\t\t51000007 "},
      {"st61_a.xml", "AA", "*T0009\t\t51000007 "},
      {"st61_targa.xml", "ST", "*T0009FG678HK A"},
      {"st61_senza_chiave.xml", "ST", "*T0009"},
  };
  TipoPratica = "ST61";
  for (const auto& c : casi) {
    SCOPED_TRACE(c.documento);
    Host h;
    h.messaggi = {"VARIAZIONE EFFETTUATA - PREMERE INVIO PER PROSEGUIRE"};
    EXPECT_EQ(Avvia(h, c.documento, Quattro<clsST61>(&clsST61::Work_ST61, c.tipoInvio)), 0) << GL_ESITO;
    // Six sends: the menu key, then one per block.
    ASSERT_EQ(h.invii.size(), 6u);
    EXPECT_EQ(h.invii[0].stringa, c.menu);
    EXPECT_EQ(h.invii[0].eco, "09");
    // Each block carries its own trailing tabs; the fifth is the mode alone.
    const std::vector<std::string> blocchi = {
        "*T61" + kCognome + kNome + "01021975RM" + F("ROMA", 25) + "   F" + std::string(60, ' ') + "\t",
        "BNCNNA75B41H501Y\t    \t", "AG01\t", "MI1\t", c.tipoInvio};
    const std::vector<std::string> eco = {"COGNOME " + kCognome, "PART.IVA BNCNNA75B41H501Y", "RAG.SOC.     ",
                                          "UFF.OPER MI1", std::string("ACQUISIZIONE ") + c.tipoInvio};
    // Functions run "ST61-1" to "ST61-5"; only block 0 starts an input, and only block 4 (b == 4)
    // is transmitted.
    for (std::size_t b = 0; b < 5; ++b) {
      EXPECT_EQ(h.invii[b + 1].stringa, blocchi[b]) << b;
      EXPECT_EQ(h.invii[b + 1].eco, eco[b]) << b;
      EXPECT_EQ(h.invii[b + 1].funzione, "ST61-" + std::to_string(b + 1));
      EXPECT_EQ(h.invii[b + 1].fSend, b == 4);
      EXPECT_EQ(h.invii[b + 1].inizio, b == 0);
    }
    // The block stays "ST61" after a successful run.
    EXPECT_EQ(GL_BLOCCO, "ST61");
    EXPECT_EQ(h.letture, std::vector<std::string>{"ST61"});
  }
}

// The outcome rules: a blank message fails with "Timeout di funzione" where a message is required; a
// message without a key request gives 1 where one is required, keeping the message and returning no
// plate; a refused menu stops at "SET" with the host's text.
TEST(RegistroAggiornamentiTest, OutcomeRules) {
  struct Caso {
    const char* name;
    const char* documento;
    Lavoro lavoro;
    std::deque<std::int16_t> esitiInvio;
    std::string messaggio;
    std::int32_t risultato;
    std::string esito, blocco, targa;
  };
  // For example, "  " counts as blank just like "", and ST30 accepts any non-blank text with 0.
  // With {1, 88} the menu passes and the screen is refused, yet the key request in the message
  // still gives 0. With {88} at the menu, the run stops at "SET", keeping the host's text or, when
  // that is blank, the timeout text.
  const Caso casi[] = {
      {"ST30 blank",
       "st30.xml",
       Tre<clsST30>(&clsST30::Work_ST30),
       {},
       "  ",
       1,
       "Timeout di funzione",
       "ST30",
       "kept"},
      {"ST64 blank",
       "st64.xml",
       Tre<clsST64>(&clsST64::Work_ST64),
       {},
       "",
       1,
       "Timeout di funzione",
       "ST64",
       "kept"},
      {"ST30 done",
       "st30.xml",
       Tre<clsST30>(&clsST30::Work_ST30),
       {},
       "CAUSALE VARIATA",
       0,
       "CAUSALE VARIATA",
       "ST30",
       "kept"},
      {"ST40 no key request",
       "st40.xml",
       Tre<clsST40>(&clsST40::Work_ST40),
       {},
       "*** LICENZA ERRATA ***",
       1,
       "*** LICENZA ERRATA ***",
       "ST40",
       ""},
      {"ST40 screen refused: the message decides",
       "st40.xml",
       Tre<clsST40>(&clsST40::Work_ST40),
       {1, 88},
       "AGGIORNAMENTO EFFETTUATO - PREMERE INVIO",
       0,
       "AGGIORNAMENTO EFFETTUATO - PREMERE INVIO",
       "ST40",
       "kept"},
      {"ST70 menu refused",
       "st70.xml",
       Quattro<clsST70>(&clsST70::Work_ST70, "ST"),
       {88},
       "*** VEICOLO NON PRESENTE IN ARCHIVIO ***",
       1,
       "*** VEICOLO NON PRESENTE IN ARCHIVIO ***",
       "SET",
       "kept"},
      {"ST62 menu refused silently",
       "st62.xml",
       Tre<clsST62>(&clsST62::Work_ST62),
       {88},
       " ",
       1,
       "Timeout di funzione",
       "SET",
       "kept"},
  };
  // Each case scripts both the send results and the single message.
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.name);
    Host h;
    h.esitiInvio = c.esitiInvio;
    h.messaggi = {c.messaggio};
    EXPECT_EQ(Avvia(h, c.documento, c.lavoro), c.risultato);
    EXPECT_EQ(GL_ESITO, c.esito);
    EXPECT_EQ(GL_BLOCCO, c.blocco);
    // "kept" means the driver left the plate alone; only the ST40 case without a key request
    // clears it.
    EXPECT_EQ(TargaDiRitorno, c.targa);
  }
  // A refused function selection fails before any send with its own text.
  Host rifiuto;
  rifiuto.esitoFunzione = 88;
  EXPECT_EQ(Avvia(rifiuto, "st63.xml", Tre<clsST63>(&clsST63::Work_ST63)), 1);
  EXPECT_EQ(GL_ESITO, "Errore su codice funzione");
  EXPECT_TRUE(rifiuto.invii.empty());
}

}  // namespace
