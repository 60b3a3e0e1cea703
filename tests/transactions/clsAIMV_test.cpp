// The AIMV driver on a scripted host: both screens of each sub-operation with their widths, zero-filled
// amounts and dates and acquisition codes, the host's answers, bad documents, and the screen read-back.
#include "transactions/clsAIMV.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "session/process_state.h"
#include "session/text_align.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::clsAIMV;
using fendrix::test::SessioneFinta;
using fendrix::test::Source;

namespace {

// The same trailing-separator rule as for AGTP: without it the esito names "schemasAIMV.xsd".
const std::string kSchemas = Source("examples/schemas/");

// Pads by characters to a width, as in the AGTP tests.
std::string F(const std::string& text, std::size_t width) {
  return text + std::string(width - fendrix::text::Length(text), ' ');
}

// A scripted host whose successive keystroke sends answer as listed (then as esitoInvio).
class HostAIMV : public SessioneFinta {
 public:
  // Return codes for successive sends, taken from the front; once empty, sends return the base
  // host's esitoInvio. For example {1, 88} accepts the first screen and answers 88 to the second.
  std::deque<std::int16_t> esitiInvio;
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    // The base call runs first so the send is handled as usual; only its return value is replaced.
    std::int16_t r = SessioneFinta::InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit);
    if (esitiInvio.empty()) return r;
    r = esitiInvio.front();
    esitiInvio.pop_front();
    return r;
  }
};

// Empties the returned-field globals checked here, since they persist between tests.
void ClearFields() {
  for (std::string* f : {&fendrix::GL_ESITO, &fendrix::GL_BLOCCO, &fendrix::CausaleDiRitorno,
                         &fendrix::CodiceImpresaDiRitorno, &fendrix::TelaioDiRitorno})
    f->clear();
  fendrix::TipoPratica = "AIMV";
}

// A fresh driver per call, built on the given host.
std::int32_t Work(HostAIMV& host, const std::string& document, const std::string& schemas = kSchemas) {
  std::string xml = document, xsd = schemas;
  return clsAIMV(host).Work_AIMV(xml, xsd);
}

// The first screen: company, 52 blanks over the holder's names, fiscal code, 99 blanks over the company
// name and seat, VAT number, chassis, vehicle type.
std::string Prima(const std::string& op, const std::string& prov, const std::string& code,
                  const std::string& cf, const std::string& vat, const std::string& chassis,
                  const std::string& type) {
  // 4 + 2 + 2 + 4 + 52 + 16 + 99 + 11 + 20 + 1 = 211 columns; op is two characters, so no
  // operation is typed as "  ".
  return "*IMV" + op + F(prov, 2) + F(code, 4) + std::string(52, ' ') + F(cf, 16) + std::string(99, ' ') +
         F(vat, 11) + F(chassis, 20) + F(type, 1);
}

TEST(clsAIMVTest, PrivatePurchaseTypesBothScreensWithZeroFilledDigits) {
  ClearFields();
  HostAIMV host;
  host.messaggi = {"ACQUISIZIONE EFFETTUATA - STAMPA IN CORSO"};
  ASSERT_EQ(Work(host, Source("examples/aimv/ii_privato.xml")), 0) << fendrix::GL_ESITO;

  ASSERT_EQ(host.funzioni, std::vector<std::string>{"AIMV"});
  ASSERT_EQ(host.invii.size(), 2u);
  const auto& first = host.invii[0];
  EXPECT_EQ(first.stringa,
            Prima("II", "MI", "1234", "RSSMRA70A01F205Z", "01234567890", "ZFA31200000123456", "A"));
  EXPECT_EQ(first.stringa.size(), 4u + 2 + 2 + 4 + 52 + 16 + 99 + 11 + 20 + 1);
  EXPECT_TRUE(first.fSend);
  EXPECT_TRUE(first.inizio);
  // The awaited echo is the chassis padded to its 20 columns.
  EXPECT_EQ(first.eco, F("ZFA31200000123456", 20));
  EXPECT_EQ(first.funzione, "AIMV");
  EXPECT_EQ(first.inConnessione, 0);
  // The first screen's acquisition code is the operation, "II".
  EXPECT_EQ(first.acquisizione, "II");
  EXPECT_FALSE(first.noTransmit);

  // The seller's code is 16 wide under <Venditore> while the company's is 4 under <Impresa>: each
  // occurrence is padded to its own declaration. Empty seller fields go as blanks to their width.
  const auto& second = host.invii[1];
  // After chassis, type and new-vehicle flag come the registration code, two dates as day, month,
  // year zero-filled without separators (07 03 2019, 05 11 2026), the invoice, the amount as 8
  // integer digits then 2 cents, the seller's code, first name then surname at 26 each, blanks,
  // and the closing "S": 265 columns in all.
  EXPECT_EQ(second.stringa, "*IMV" + F("ZFA31200000123456", 20) + "A" + "N" + F("OMA312000017", 16) + "07" +
                                "03" + "2019" + "05" + "11" + "2026" + F("FT 2026/118", 20) + "00012500" +
                                "05" + "BRNGPP60D15F205W" + F("GIUSEPPE", 26) + F("BRUNO", 26) +
                                std::string(70, ' ') + std::string(35, ' ') + std::string(3, ' ') + "S");
  EXPECT_EQ(second.stringa.find('\t'), std::string::npos);
  EXPECT_TRUE(second.fSend);
  EXPECT_TRUE(second.inizio);
  // The second screen awaits the seller's code as its echo.
  EXPECT_EQ(second.eco, "BRNGPP60D15F205W");
  EXPECT_EQ(second.funzione, "AIMV");
  // The second screen's acquisition code follows the operation: "01" for II, "02" for IA, "03" for
  // CI.
  EXPECT_EQ(second.acquisizione, "01");

  // One read of the answer, under the function name "AIMV", where AGTP reads under an empty name.
  EXPECT_EQ(host.letture, std::vector<std::string>{"AIMV"});
  EXPECT_EQ(fendrix::GL_ESITO, "ACQUISIZIONE EFFETTUATA - STAMPA IN CORSO");
  EXPECT_EQ(fendrix::GL_BLOCCO, "AIMV-II");
  EXPECT_EQ(fendrix::CausaleDiRitorno, "II");
  EXPECT_EQ(fendrix::CodiceImpresaDiRitorno, "MI1234");
  // The returned chassis is the vehicle type followed by the chassis padded to 20, 21 characters;
  // with the 6-character company code it makes the 27 the view test on the simulated host checks.
  EXPECT_EQ(fendrix::TelaioDiRitorno, "A" + F("ZFA31200000123456", 20));
}

// IA's second screen carries the seller company "MI" + "1234", its fiscal code and VAT number
// instead of names; CI's is "*IMVS" alone, awaiting "CONFERMA"; the enquiry has none and its block
// has no suffix.
TEST(clsAIMVTest, EachSubOperationHasItsSecondScreen) {
  const struct {
    const char* document;
    std::string primo;
    std::vector<std::string> seconda;  // empty: no second screen
    std::string eco, acquisizione, blocco, causale;
  } cases[] = {
      {"ia_impresa.xml",
       Prima("IA", "RM", "0042", "BNCNNA75B41H501Y", "09876543210", "WV1ZZZ7HZ8H012345", "C"),
       {"*IMV" + F("WV1ZZZ7HZ8H012345", 20) + "C" + F("OMC7H0000042", 16) + "21" + "09" + "2018" + "01" +
        "12" + "2026" + F("2026/A/77", 20) + "00008900" + "00" + "MI" + "1234" + "RSSMRA70A01F205Z" +
        "01234567890" + "S"},
       "1234",
       "02",
       "AIMV-IA",
       "IA"},
      {"ci_cancellazione.xml",
       Prima("CI", "MI", "1234", "RSSMRA70A01F205Z", "01234567890", "ZFA31200000123456", "A"),
       {"*IMVS"},
       "CONFERMA",
       "03",
       "AIMV-CI",
       "CI"},
      // 180 names no operation: the first screen alone, its operation two blanks.
      {"interrogazione.xml",
       Prima("  ", "TO", "0777", "", "", "ZDM1234567890", "M"),
       {},
       "",
       "",
       "AIMV",
       "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    ClearFields();
    HostAIMV host;
    ASSERT_EQ(Work(host, Source(std::string("examples/aimv/") + c.document)), 0) << fendrix::GL_ESITO;
    // One first-screen send, plus one when a second screen is listed.
    ASSERT_EQ(host.invii.size(), 1 + c.seconda.size());
    EXPECT_EQ(host.invii[0].stringa, c.primo);
    // The first screen's acquisition code equals the cause: "IA", "CI", or two blanks.
    EXPECT_EQ(host.invii[0].acquisizione, c.causale);
    if (!c.seconda.empty()) {
      EXPECT_EQ(host.invii[1].stringa, c.seconda[0]);
      EXPECT_EQ(host.invii[1].eco, c.eco);
      EXPECT_EQ(host.invii[1].acquisizione, c.acquisizione);
      EXPECT_EQ(host.invii[1].funzione, "AIMV");
    }
    EXPECT_EQ(fendrix::GL_BLOCCO, c.blocco);
    EXPECT_EQ(fendrix::CausaleDiRitorno, c.causale);
  }
}

TEST(clsAIMVTest, ZeroFillingOfNumericFields) {
  const struct {
    std::string text;
    std::int16_t width;
    std::string typed;
  } cases[] = {
      {"", 2, "  "},             // blank stays spaces
      {"7", 2, "07"},            //
      {" 7", 2, "07"},           // surrounding blanks are not digits
      {"12", 2, "12"},           //
      {"0", 2, "00"},            //
      {"123", 2, "12"},          // longer than the field: cut to it first
      {"12500", 8, "00012500"},  //
      {"7", 1, "7"},             //
  };
  // Aligning runs before filling, so an over-long value is cut first: "123" at width 2 becomes
  // "12", and a blank value stays blanks.
  for (const auto& c : cases)
    EXPECT_EQ(fendrix::RiempiZeri(fendrix::AllineaTesto(c.text, c.width)), c.typed) << '"' << c.text << '"';
}

TEST(clsAIMVTest, HostAnswers) {
  const std::string ii = Source("examples/aimv/ii_privato.xml");
  // Per case: SetFunction's return, the queued send returns, the host's messages, then the
  // expected result, esito, block and number of sends made.
  struct Caso {
    const char* name;
    std::int16_t funzione;
    std::deque<std::int16_t> invii;
    std::deque<std::string> messaggi;
    std::int32_t result;
    std::string esito, blocco;
    std::size_t inviiFatti;
  };
  const Caso cases[] = {
      {"first screen refused with a message",
       1,
       {88},
       {"*** IMPRESA NON ISCRITTA AL REGISTRO ***"},
       1,
       "*** IMPRESA NON ISCRITTA AL REGISTRO ***",
       "AIMV",
       1},
      {"first screen refused in silence", 1, {88}, {""}, 1, "Timeout di funzione.", "AIMV", 1},
      {"function code refused", 88, {}, {"MESSAGGIO"}, 1, "Errore su codice funzione", "", 0},
      // The second screen's answer is not judged: its message goes to the caller with result 0.
      {"second screen answered 88",
       1,
       {1, 88},
       {"*** DATA ACQUISTO ERRATA ***"},
       0,
       "*** DATA ACQUISTO ERRATA ***",
       "AIMV-II",
       2},
  };
  for (const Caso& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFields();
    HostAIMV host;
    host.esitoFunzione = c.funzione;
    host.esitiInvio = c.invii;
    host.messaggi = c.messaggi;
    EXPECT_EQ(Work(host, ii), c.result);
    // A silent refusal yields "Timeout di funzione." with a full stop, where AGTP's has none.
    EXPECT_EQ(fendrix::GL_ESITO, c.esito);
    // GL_BLOCCO gains the "-II" suffix only once the first screen is accepted; a refused first
    // screen leaves "AIMV" and a refused function code leaves it empty.
    EXPECT_EQ(fendrix::GL_BLOCCO, c.blocco);
    EXPECT_EQ(host.invii.size(), c.inviiFatti);
    // The returned fields are set before the host is asked anything.
    EXPECT_EQ(fendrix::CausaleDiRitorno, "II");
    EXPECT_EQ(fendrix::CodiceImpresaDiRitorno, "MI1234");
    // Each read of the answer is made under "AIMV".
    for (const auto& l : host.letture) EXPECT_EQ(l, "AIMV");
  }
}

TEST(clsAIMVTest, BadDocumentsTypeNothing) {
  const std::string dir = ::testing::TempDir();
  // A copy of the good document with only <TipoPratica> changed, so the esito must quote "XX".
  const std::string wrongType = dir + "/aimv_tipo.xml";
  std::ofstream(wrongType) << fendrix::text::ReplaceAll(
      fendrix::test::ReadAll(Source("examples/aimv/ii_privato.xml")), "<TipoPratica>18<", "<TipoPratica>XX<");
  // Each bad document fails before SetFunction: a missing second <Codice>, a non-numeric type
  // quoted in the esito, a schema folder without separator.
  const struct {
    std::string document, schemas, esito;
  } cases[] = {
      {Source("examples/aimv/venditore_mancante.xml"), kSchemas,
       "Elemento <Codice> (occorrenza 2) mancante nel documento"},
      {Source("examples/aimv/tipo_non_numerico.xml"), kSchemas,
       "Valore non numerico nell'elemento <TipoPratica>: \"18X\""},
      {wrongType, kSchemas, "Valore non numerico nell'elemento <TipoPratica>: \"XX\""},
      {Source("examples/aimv/ii_privato.xml"), Source("examples/schemas"), "schemasAIMV.xsd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    ClearFields();
    HostAIMV host;
    EXPECT_EQ(Work(host, c.document, c.schemas), 1);
    EXPECT_NE(fendrix::GL_ESITO.find(c.esito), std::string::npos) << fendrix::GL_ESITO;
    EXPECT_TRUE(host.funzioni.empty());
    EXPECT_TRUE(host.invii.empty());
    EXPECT_EQ(fendrix::GL_BLOCCO, "");
  }
}

// A view screen laid out as the host shows a registered vehicle.
std::string Schermo(const std::string& impresa) {
  // A blank 24-by-80 screen; put writes at 1-based row and column, overwriting in place.
  std::vector<std::string> rows(24, std::string(80, ' '));
  auto put = [&](int r, int c, const std::string& s) { rows[r - 1].replace(c - 1, s.size(), s); };
  // Labels and values sit at the columns the driver reads; row 3 takes the company label under
  // test.
  put(1, 1, "*IMV MCTC  AIMV - VISUALIZZAZIONE VEICOLO IN REGISTRO");
  put(3, 1, impresa);
  put(3, 27, "OPERAZIONE: II");
  put(4, 1, "NOME: MARIO");
  put(4, 35, "COGNOME: ROSSI");
  put(5, 1, "CODICE FISCALE: RSSMRA70A01F205Z");
  put(5, 37, "CODICE FISCALE SOCIETA': 01234567890");
  put(7, 1, "TELAIO: ZFA31200000123456");
  put(7, 32, "TIPO: A");
  put(7, 42, "VEICOLO NUOVO(S/N) N");
  put(8, 1, "CODICE IMMATRICOLAZIONE: OMA312000017");
  put(10, 1, "DATA ACQUISTO: 05/11/2026");
  put(10, 29, "FATTURA: FT 2026/118");
  put(10, 61, "IMPORTO: 00012500,05");
  put(12, 1, "VENDITORE: BRNGPP60D15F205W");
  put(14, 1, "DENOMINAZIONE: Societa' di prova");
  put(16, 1, "TIPO SOCIETA': SRL");
  put(16, 54, "STATO: ch");
  put(18, 1, "NOMINATIVO DEL VENDITORE");
  put(18, 42, "bruno giuseppe");
  put(19, 1, "IMPRESA: ROSSI AUTOMOBILI S.R.L.");
  // Each row is followed by "\r\n", and the text is not trimmed, unlike the AGTP screen.
  std::string text;
  for (const auto& r : rows) text += r + "\r\n";
  return text;
}

TEST(clsAIMVTest, ReadsTheDisplayedVehicleBack) {
  HostAIMV host;
  clsAIMV driver(host);
  std::string letto = "stale";
  // The company label "MI/1234" splits at "/" into "MI" and "1234".
  fendrix::TestoSchermo = Schermo("CODICE IMPRESA  MI/1234");
  // The output order is not the screen's: surname before name, the seller's name and company after
  // the seller's code, then denomination, company type and state; lower-case values come back
  // upper-case, and the date keeps its slashes.
  ASSERT_EQ(driver.EstraiDatiAIMV(letto), 0);
  // The denomination runs past its row: the row break is dropped from it.
  EXPECT_EQ(letto,
            "MI#1234#ROSSI#MARIO#RSSMRA70A01F205Z#01234567890#ZFA31200000123456#A#N#OMA312000017#05/11/2026#"
            "FT 2026/118#00012500,05#BRNGPP60D15F205W#BRUNO GIUSEPPE#ROSSI AUTOMOBILI S.R.L.#"
            "SOCIETA' DI PROVA#SRL#CH#");

  // No company label: nothing can be read; a code without "/" gives its first part only.
  const struct {
    std::string riga3, letto;
  } guasti[] = {{"", ""}, {"CODICE IMPRESA  MI 1234", "MI1234#"}, {"CODICE IMPRESA         ", ""}};
  for (const auto& g : guasti) {
    fendrix::TestoSchermo = Schermo(g.riga3);
    // Reset each time to show that a failed read replaces the output, leaving it empty when the
    // label yields nothing.
    letto = "stale";
    EXPECT_EQ(driver.EstraiDatiAIMV(letto), 1) << g.riga3;
    EXPECT_EQ(letto, g.letto) << g.riga3;
  }
}

}  // namespace
