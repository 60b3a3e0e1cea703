// The PR67 and PR89 case view readers on a scripted host that shows the case's screens as the
// view commands ask for them: the values of every screen, the commands sent, and where a reading
// stops.
#include "transactions/lettura_pr67.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::test::SessioneFinta;

namespace {

using Posti = std::vector<std::pair<int, std::string>>;  // column (1-based) -> text

// A screen of 24 rows of 80 columns, each followed by CR LF, with texts placed on some rows.
std::string Schermo(const std::map<int, Posti>& righe) {
  // 24 rows, each 80 characters plus CR LF, give a screen text of 24 × 82 = 1968 characters
  // whatever texts are placed.
  std::string s;
  for (int r = 1; r <= 24; ++r) {
    std::string riga(80, ' ');
    auto it = righe.find(r);
    // replace writes over testo.size() characters from column col. A text running past column 80
    // lengthens the row, and the substr below cuts it back to 80.
    if (it != righe.end())
      for (const auto& [col, testo] : it->second)
        riga.replace(static_cast<std::size_t>(col - 1), testo.size(), testo);
    s += riga.substr(0, 80) + "\r\n";
  }
  return s;
}

// The host: the main screen is on show; each view command brings up the screen of its acquisition
// code ("16" by co-owner number, the last character of the command).
class HostPratica : public SessioneFinta {
 public:
  // Stored for reference only; the screen on show is whatever fendrix::TestoSchermo holds, which
  // Host sets to this text first.
  std::string principale;
  std::map<std::string, std::string> videate;  // "12", "13", "16-1", "16-2", "16" (the list)
  std::string videataMancante;                 // this screen never comes

  // The base records the send, which the tests read back through invii and funzioni. The screen
  // for the send's acquisition code is then put on show, or a blank one when the map has none.
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& f, int& during, const std::string& acq,
                            bool noTransmit) override {
    SessioneFinta::InviaStringa(s, send, start, echo, f, during, acq, noTransmit);
    // The missing screen returns 88 and leaves TestoSchermo as it was, so the reader finds the
    // previous screen still showing.
    if (acq == videataMancante) return 88;
    std::string chiave = acq;
    // "VV16OPER0000012345       1" is 26 characters, so its key becomes "16-1". The list command
    // "VV16OPER00000012345" is 19 characters and keeps the plain key "16".
    if (acq == "16" && s.size() > 20) chiave += "-" + s.substr(s.size() - 1);
    fendrix::TestoSchermo = videate.count(chiave) ? videate[chiave] : Schermo({});
    return 1;
  }
};

// Labels and values sit at fixed columns. The COMPR count on row 6 at column 72 decides how many
// co-owner screens are asked for.
const std::string kPrincipalePR67 = Schermo({
    {1, {{1, "PR67 VISUALIZZAZIONE PRATICA"}}},
    {3, {{1, "TARGA   AB/123 CD"}, {25, "TG 12345"}, {40, "TIPO DOMANDA I"}}},
    {4, {{1, "OPERAZIONE 01"}, {20, "OPERATIVO  MI1"}, {40, "AGENZIA      AG0001"}, {65, "/RINNOVO 2030"}}},
    {5, {{1, "COGNOME  ROSSI"}}},
    {6, {{1, "NOME     MARIO"}, {50, "DENOMINAZIONE  ABCDE"}, {72, "COMPR 2"}}},
    {7, {{1, "DATA NAS  01/02/1980"}, {30, "STATO NASCITA ITA"}}},
    {8, {{1, "LUOGO NASCITA RM/ROMA"}, {45, "SESSO    M"}}},
    {9, {{1, "RESIDENZA MI/MILANO"}}},
    {10, {{1, "INDIRIZZO VIA ROMA 1"}}},
    {11, {{1, "CODICE FISCALE RSSMRA80A01H501U"}, {40, "OMOLOGAZ  OM123456"}}},
    {12, {{1, "TELAIO ZFA31200000123456"}, {30, "COD VEICOLO 123456789/USO  PROP"}}},
    {13, {{1, "CARROZZERIA AA/TIPO BERLINA"}}},
    {14, {{1, "TARGA PREC   XY/987 ZW"}, {30, "STATO TARGA PREC D"}}},
    {15, {{1, "PRIMA IMMATRICOLAZIONE  SI"}, {35, "NUMERO BOLLA 12345/678"}, {60, "DATA BOLLA  01/01/30"}}},
    {16, {{1, "LUOGO SDOGANAMENTO GENOVA"}, {35, "IMPORT.PRIVATO (S/N) N"}, {60, "VEICOLO NUOVO(S/N) S"}}},
    {17, {{1, "COD.FISC.IMP.  01234567890"}, {35, "DATA ACQUISTO 10/01/2030"}}},
    {18, {{1, "NUMERO FATTURA F-2030/15"}, {30, "NATURA GIURIDICA (F/G) F"}}},
    {19, {{1, "DATA INIZIO PROPRIETA' 15/01/2030"}}},
});

// The reader's expected output for kPrincipalePR67, '#'-separated and ending with CR LF. "AB/123
// CD" becomes "AB#123CD" with its blank dropped, while "XY/987 ZW" keeps "987 ZW". Dates lose
// their slashes ("01/02/1980" gives "01021980"), except the start-of-ownership date, which keeps
// them.
const std::string kValoriPR67 =
    "AB#123CD#12345#I#01#MI1#AG0001#2030#ROSSI#MARIO#ABCDE#2#01021980#ITA#RM#ROMA#MI#MILANO#VIA ROMA 1#M#"
    "RSSMRA80A01H501U#OM123456#ZFA31200000123456#123456789#PROP#AA#BERLINA#XY#987 ZW#D#SI#12345#678#010130#"
    "GENOVA#N#S#01234567890#10012030#F-2030/15#F#15/01/2030#\r\n";

const std::string kLicenza = Schermo({
    {5, {{1, "AUTORIZZAZIONE/LICENZA  MI1234567890X"}}},
    {6, {{1, "DATA AUTORIZZAZIONE/LICENZA  01/02/29"}}},
    {7, {{1, "ELENCO CONTO TERZI"}}},
});
// "01/02/29" is read as "010229", and of "ELENCO CONTO TERZI" only "CONTO TERZI" is kept.
const std::string kValoriLicenza = "MI1234567890X#010229#CONTO TERZI#\r\n";

// Descriptive rows: PR67 reads 15, 16, 17, 10, 11 in halves and 12 whole; PR89 one row lower.
std::string Descrittiva(int scarto) {
  // scarto is 0 for PR67 and 1 for PR89. Trailing underscores are not part of the values: "A2_/B2"
  // gives A2 and "DESCRIZIONE____" gives DESCRIZIONE.
  return Schermo({{10 + scarto, {{1, "A1/B1"}}},
                  {11 + scarto, {{1, "A2_/B2"}}},
                  {12 + scarto, {{1, "DESCRIZIONE____"}}},
                  {15 + scarto, {{1, "A3/B3__"}}},
                  {16 + scarto, {{1, "A4/B4"}}},
                  {17 + scarto, {{1, "A5/B5"}}}});
}
// No CR LF here; the rows append "\r\n" after these values themselves.
const std::string kValoriDescrittiva = "A3#B3#A4#B4#A5#B5#A1#B1#A2#B2#DESCRIZIONE#";

// n goes into the surname so the screens "16-1" and "16-2" can be told apart in the output.
std::string Comproprietario(int n) {
  return Schermo({
      {3, {{1, "COGNOME   BIANCHI" + std::to_string(n)}}},
      {4, {{1, "NOME      LUCA"}, {50, "SESSO M"}}},
      {5, {{1, "DENOMINAZIONE   ABC"}, {30, "DATA NAS  02/03/1990"}, {55, "STATO NAS ITA"}}},
      {6, {{1, "LUOGO NASCITA TO/TORINO"}}},
      {7, {{1, "RESIDENZA TO/TORINO"}}},
      {8, {{1, "INDIRIZZO VIA PO 2"}}},
      {9, {{1, "CODICE FISCALE BNCLCU90C02L219X"}, {40, "LEASING  NO"}}},
  });
}
// Each co-owner's values end with the "@@COMPR@@" marker and no CR LF, so two co-owners follow
// each other directly.
std::string ValoriComproprietario(int n) {
  return "BIANCHI" + std::to_string(n) +
         "#LUCA#M#ABC#02/03/1990#ITA#TO#TORINO#TO#TORINO#VIA PO 2#BNCLCU90C02L219X#NO#@@COMPR@@";
}

std::string Sostituisci(std::string s, const std::string& da, const std::string& a) {
  // Only the first occurrence is replaced. da must be present, since replace at npos throws
  // std::out_of_range and ends the test with an exception.
  return s.replace(s.find(da), da.size(), a);
}

class LetturaTest : public ::testing::Test {
 protected:
  void SetUp() override { fendrix::platform::SetTimeScale(0.01); }
  // Each row gets its own host, so the sends recorded for one row never mix with another's.
  HostPratica Host(const std::string& principale, int scarto) {
    HostPratica h;
    h.principale = principale;
    h.videate = {{"12", kLicenza},
                 {"13", Descrittiva(scarto)},
                 {"16", Schermo({{3, {{1, "ELENCO COMPROPRIETARI"}}}})},
                 {"16-1", Comproprietario(1)},
                 {"16-2", Comproprietario(2)}};
    // The reader starts on the main screen without sending anything, so it must already be on show
    // before EstraiDatiPR67/89 runs.
    fendrix::TestoSchermo = principale;
    return h;
  }
};

TEST_F(LetturaTest, PR67ReadsEveryScreenOfTheCase) {
  const std::string nonNuova = Sostituisci(kPrincipalePR67, "TIPO DOMANDA I", "TIPO DOMANDA R");
  // The R request reads the same main screen with "I" changed to "R" and the count changed from 2
  // to 1.
  const std::string main1 = Sostituisci(Sostituisci(kValoriPR67, "#I#", "#R#"), "#2#01021980", "#1#01021980");
  // Row 1 asks for licence (12), descriptive (13) and one PR16 screen per co-owner, indexed 1 and
  // 2; PR67 sends no list command. Row 2, an R request with one co-owner, asks for the licence
  // only, yet still appends the CR LF that ends the descriptive part. Row 3 keeps "X" as the count
  // and asks for no co-owner screen.
  const struct {
    const char* nome;
    std::string principale;
    std::string atteso;
    std::vector<std::string> comandi;
  } rows[] = {
      {"new registration, two co-owners",
       kPrincipalePR67,
       kValoriPR67 + kValoriLicenza + kValoriDescrittiva + "\r\n" + ValoriComproprietario(1) +
           ValoriComproprietario(2),
       {"VV12OPER00000012345", "VV13OPER00000012345", "VV16OPER0000012345       1",
        "VV16OPER0000012345       2"}},
      // Not a new registration, one co-owner: no descriptive values, no co-owner screens.
      {"other request, one co-owner",
       Sostituisci(nonNuova, "COMPR 2", "COMPR 1"),
       main1 + kValoriLicenza + "\r\n",
       {"VV12OPER00000012345"}},
      {"co-owner count not a number",
       Sostituisci(kPrincipalePR67, "COMPR 2", "COMPR X"),
       Sostituisci(kValoriPR67, "#2#01021980", "#X#01021980") + kValoriLicenza + kValoriDescrittiva + "\r\n",
       {"VV12OPER00000012345", "VV13OPER00000012345"}},
  };
  for (const auto& r : rows) {
    HostPratica host = Host(r.principale, 0);
    // Seeded with a text, so the test shows the reader replaces the output rather than appending
    // to it.
    std::string letto = "vecchio";
    // The case number "0012345" appears zero-padded in the commands: 11 digits after OPER in 12,
    // 13 and the list command, and 10 digits followed by seven blanks and the index in each
    // co-owner command.
    EXPECT_EQ(fendrix::EstraiDatiPR67(host, letto, "0012345"), 0) << r.nome;
    EXPECT_EQ(letto, r.atteso) << r.nome;
    std::vector<std::string> comandi;
    for (const auto& i : host.invii) {
      comandi.push_back(i.stringa);
      EXPECT_EQ(i.eco, "OP/ER00");
      EXPECT_FALSE(i.inizio);
      EXPECT_TRUE(i.fSend);
      EXPECT_EQ(i.funzione, "PR67");
      // Characters 2 and 3 of each command are its screen code, and the same code is passed as the
      // acquisition.
      EXPECT_EQ(i.acquisizione, i.stringa.substr(2, 2));
    }
    EXPECT_EQ(comandi, r.comandi) << r.nome;
    // One function code is given per command, so the function is set again for every view.
    EXPECT_EQ(host.funzioni, std::vector<std::string>(r.comandi.size(), "PR67")) << r.nome;
  }
}

// On any failure the reader returns 1 and keeps, in its output, the values read up to that point.
// When the function is refused or the licence never comes, that is the whole main screen, so the
// main screen is read before the first command.
TEST_F(LetturaTest, ReadingStopsAtTheFirstErrorKeepingWhatItRead) {
  const struct {
    const char* nome;
    std::string principale;
    std::int16_t esitoFunzione;
    std::string mancante;
    std::string atteso;
  } rows[] = {
      {"function refused", kPrincipalePR67, 88, "", kValoriPR67},
      {"licence screen never comes", kPrincipalePR67, 1, "12", kValoriPR67},
      {"co-owner screen never comes", kPrincipalePR67, 1, "16",
       kValoriPR67 + kValoriLicenza + kValoriDescrittiva + "\r\n"},
      {"plate without its \"/\"", Sostituisci(kPrincipalePR67, "AB/123 CD", "AB 123 CD"), 1, "",
       "AB 123 CD#"},
      {"previous plate without its second part", Sostituisci(kPrincipalePR67, "XY/987 ZW", "XY 987 ZW"), 1,
       "", kValoriPR67.substr(0, kValoriPR67.find("XY#")) + "XY 987 ZW#"},
  };
  for (const auto& r : rows) {
    HostPratica host = Host(r.principale, 0);
    host.esitoFunzione = r.esitoFunzione;
    host.videataMancante = r.mancante;
    // Here the output starts empty, so everything in it was written by this reading.
    std::string letto;
    EXPECT_EQ(fendrix::EstraiDatiPR67(host, letto, "0012345"), 1) << r.nome;
    EXPECT_EQ(letto, r.atteso) << r.nome;
  }
}

const std::string kPrincipalePR89 = Schermo({
    {1, {{1, "PR89 VISUALIZZAZIONE PRATICA"}}},
    {2, {{1, "TARGA AB/123 CD"}, {20, "TIPO SRL"}, {30, "TIPO DOMANDA I"}, {55, "OPERAZIONE 02"}}},
    {3, {{1, "OPERATIVO MI1"}, {20, "AGENZIA AG0001"}, {40, "/RINNOVO 2030"}}},
    // The company's name runs to the right margin: its value ends with the row.
    {4, {{1, "AZIENDA    ROSSI TRASPORTI SPA"}}},
    {5, {{1, "TITOLAERIETA' PR/12345"}, {30, "DATA TIT. 01/02/20"}}},
    {6, {{1, "SEDE MI/MILANO"}}},
    {7, {{1, "INDIRIZZO VIA TORINO 10"}}},
    {8, {{1, "COGNOME  ROSSI"}}},
    {9, {{1, "NOME     MARIO"}, {50, "DENOMINAZIONE ABCDE"}}},
    {10, {{1, "COMPR. S"}, {15, "COMPR 1"}, {30, "DATA NAS. 01/02/1980"}, {55, "STATO NASC ITA"}}},
    {11, {{1, "LUOGO NASC. RM/ROMA"}}},
    {12, {{1, "RESIDENZA MI/MILANO"}}},
    // The owner's address, past the 1000th character of the screen text.
    {13, {{1, "SESSO M"}}},
    {14, {{1, "INDIRIZZO VIA ROMA 1"}}},
    {15, {{1, "CODICE FISCALE RSSMRA80A01H501U"}, {40, "OMOLOGAZIONE OM123456"}}},
    {16, {{1, "TELAIO ZFA31200000123456"}, {30, "COD VEICOLO 123456789"}, {55, "CATEGORIA M1"}}},
    {17, {{1, "CARROZZERIA AA/TIPO BERLINA"}}},
    {18, {{1, "TARGA PRECEDENTE XY987ZW"}, {30, "STATO TARGA PRECEDENTE D"}}},
    {19, {{1, "PRIMA IMMATRICOLAZIONE  SI"}, {30, "NUM.BOLLA 12345/678"}, {55, "DATA BOLLA 01/01/30"}}},
    {20, {{1, "SDOGANAM. GENOVA"}}},
});

// "VIA TORINO 10" is split between two literals only; the values stay contiguous. "TITOLAERIETA'
// PR/12345" gives "PR#12345" and "COMPR. S" with "COMPR 1" gives "S#1".
const std::string kValoriPR89 =
    "AB#123CD#I#02#MI1#AG0001#2030#ROSSI TRASPORTI SPA#SRL#PR#12345#010220#MI#MILANO#VIA TORINO "
    "10#ROSSI#MARIO#"
    "ABCDE#S#1#01021980#ITA#RM#ROMA#MI#MILANO#VIA ROMA 1#M#RSSMRA80A01H501U#OM123456#ZFA31200000123456#"
    "123456789#M1#AA#BERLINA#XY987ZW#D#SI#12345#678#010130#GENOVA#\r\n";

// PR89 always sends the list command "VV16...", even with a count of 0, and then at most one
// co-owner command.
TEST_F(LetturaTest, PR89ReadsTheCompanyTheOwnerAndItsCoOwners) {
  const struct {
    const char* nome;
    std::string principale;
    std::string atteso;
    std::vector<std::string> comandi;
  } rows[] = {
      // One co-owner is read (the count only has to be above 0), after the list command.
      {"one co-owner",
       kPrincipalePR89,
       kValoriPR89 + kValoriLicenza + kValoriDescrittiva + "\r\n" + ValoriComproprietario(1),
       {"VV12OPER00000012345", "VV13OPER00000012345", "VV16OPER00000012345", "VV16OPER0000012345       1"}},
      {"no co-owner",
       Sostituisci(kPrincipalePR89, "COMPR 1", "COMPR 0"),
       Sostituisci(kValoriPR89, "#S#1#", "#S#0#") + kValoriLicenza + kValoriDescrittiva + "\r\n",
       {"VV12OPER00000012345", "VV13OPER00000012345", "VV16OPER00000012345"}},
  };
  for (const auto& r : rows) {
    // scarto 1 moves the descriptive rows one row lower, as PR89's descriptive screen has them.
    HostPratica host = Host(r.principale, 1);
    std::string letto;
    EXPECT_EQ(fendrix::EstraiDatiPR89(host, letto, "0012345"), 0) << r.nome;
    EXPECT_EQ(letto, r.atteso) << r.nome;
    std::vector<std::string> comandi;
    for (const auto& i : host.invii) {
      comandi.push_back(i.stringa);
      EXPECT_EQ(i.funzione, "PR89");
    }
    EXPECT_EQ(comandi, r.comandi) << r.nome;
    EXPECT_EQ(host.funzioni, std::vector<std::string>(r.comandi.size(), "PR89")) << r.nome;
  }
}

}  // namespace
