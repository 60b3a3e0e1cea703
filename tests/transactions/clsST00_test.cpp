// The registry driver on a scripted host: the screen mode and its precedence, zero-filled figures, the
// steps of each path with their echo texts, start positions and acquisition codes, the step a refusal
// stops at, the final message rule, and the two readers on scripted screens.
#include "transactions/clsST00.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"

using fendrix::clsST00;
using fendrix::test::ReadAll;
using fendrix::test::SessioneFinta;
using fendrix::test::Source;

namespace {

// Schemas directory passed as the xsd argument of every run and load.
const std::string kSchemas = Source("examples/schemas/");

// The 150 ms between the halves of ST10, a hundred times shorter.
const bool kScala = (fendrix::platform::SetTimeScale(0.01), true);

// A scripted host that records GL_BLOCCO at each keystroke send and answers as listed (then 1).
class HostST00 : public SessioneFinta {
 public:
  // Scripted send results used front to back; once the queue is empty every send answers 1.
  std::deque<std::int16_t> esitiInvio;
  // GL_BLOCCO at each send, so a test can tell which step of the driver typed which screen.
  std::vector<std::string> blocchi;
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    // Recorded before delegating, so the entry at index i always belongs to invii[i].
    blocchi.push_back(fendrix::GL_BLOCCO);
    SessioneFinta::InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit);
    if (esitiInvio.empty()) return 1;
    std::int16_t r = esitiInvio.front();
    esitiInvio.pop_front();
    return r;
  }
};

void ClearFields() {
  for (std::string* f :
       {&fendrix::GL_ESITO, &fendrix::GL_BLOCCO, &fendrix::CFdiRitorno, &fendrix::TargaDiRitorno})
    f->clear();
  fendrix::TipoPratica = "ST10";
}

// An example case with some elements changed; written to a temporary file.
class Documento {
 public:
  // Loads an example and replaces the text of the first element with each given tag, e.g.
  // {"Posti", "00"} turns the first <Posti>..</Posti> into <Posti>00</Posti>. A tag that is absent
  // leaves the document unchanged.
  Documento(const std::string& esempio, const std::map<std::string, std::string>& valori) {
    std::string xml = ReadAll(Source("examples/st00/" + esempio));
    for (const auto& [tag, value] : valori)
      xml = std::regex_replace(xml, std::regex("<" + tag + ">[^<]*</" + tag + ">"),
                               "<" + tag + ">" + value + "</" + tag + ">",
                               std::regex_constants::format_first_only);
    // mkstemp needs a writable array ending in XXXXXX, which it replaces with a unique name; the
    // created file is closed and then rewritten through ofstream.
    char name[] = "/tmp/fendrix-st00-doc-XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    path_ = name;
    std::ofstream(path_) << xml;
  }
  // Removes the temporary file, so every case cleans up after itself.
  ~Documento() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// As in the PDCC tests, the paths are copied because Work_ST00 takes non-const references; fSend
// defaults to transmitting.
std::int32_t Work(HostST00& host, const std::string& path, bool fSend = true) {
  std::string xml = path, xsd = kSchemas;
  return clsST00(host).Work_ST00(xml, xsd, fSend);
}

// The only final message counted as success by these tests.
const std::string kPremere = "ACQUISIZIONE EFFETTUATA - PREMERE INVIO PER PROSEGUIRE";

// --- mode and flags ---

struct CasoModo {
  const char* name;
  const char* esempio;
  std::map<std::string, std::string> valori;
  // Expected screen mode after loading, compared with driver.Dati().Modo.
  const char* modo;
  bool tecnico;
  bool revisione;
};

// The cases fix the precedence "02" persons, then "03" last test, then "04" technical, then "ST".
// The flags keep their own value even when a higher mode wins, as in "persons over everything".
TEST(clsST00Test, ModeFollowsTheLastRuleThatHoldsAndTheFlagsStay) {
  const CasoModo casi[] = {
      {"nothing to add", "solo_st.xml", {}, "ST", false, false},
      {"technical", "tecnico.xml", {}, "04", true, false},
      {"seats 00 is no technical screen", "tecnico.xml", {{"Posti", "00"}}, "ST", false, false},
      {"seats 0 zero-filled to 00", "tecnico.xml", {{"Posti", "0"}}, "ST", false, false},
      {"blank seats", "tecnico.xml", {{"Posti", "  "}}, "ST", false, false},
      {"type approval given", "tecnico.xml", {{"Omologazione", "OMA312000017"}}, "ST", false, false},
      {"blank make and type", "tecnico.xml", {{"FabbricaTipo", " "}}, "ST", false, false},
      {"last test by its date alone", "solo_st.xml", {{"DataRevisione", "10052025"}}, "03", false, true},
      {"last test by its outcome alone", "solo_st.xml", {{"EsitoRevisione", "01"}}, "03", false, true},
      {"last test over technical", "tecnico.xml", {{"CodiceRevisione", "AF1"}}, "03", true, true},
      {"persons over everything", "completo.xml", {}, "02", true, true},
      {"persons alone", "persone.xml", {}, "02", false, false},
  };
  for (const CasoModo& c : casi) {
    SCOPED_TRACE(c.name);
    Documento doc(c.esempio, c.valori);
    HostST00 host;
    clsST00 driver(host);
    // Loads and validates only; nothing is typed, so the host needs no script.
    driver.CaricaPratica(doc.Path(), kSchemas);
    EXPECT_EQ(driver.Dati().Modo, c.modo);
    EXPECT_EQ(driver.Dati().FlagTecnico, c.tecnico);
    EXPECT_EQ(driver.Dati().FlagRevisione, c.revisione);
  }
}

TEST(clsST00Test, ZeroFillingKeepsTheFieldWidth) {
  struct Caso {
    std::string padded, zeri, atteso;
  };
  // Trailing blanks are dropped and the digits are right-aligned with zeros, keeping the padded
  // field's width: "7  " becomes "007" even with a two-zero mask, and an all-blank field stays
  // blank.
  const Caso casi[] = {
      {"1242 ", "00000", "01242"}, {"51   ", "00000", "00051"}, {"5500  ", "000000", "005500"},
      {"80  ", "0000", "0080"},    {"5 ", "00", "05"},          {"12345", "00000", "12345"},
      {"  ", "00", "  "},          {"7  ", "00", "007"},        {" 9  ", "0000", "0009"},
  };
  for (const Caso& c : casi)
    EXPECT_EQ(fendrix::RiempiZeriST(c.padded, c.zeri), c.atteso) << "[" << c.padded << "]";

  // From the document: every zero-filled figure of the technical group, the others padded.
  HostST00 host;
  clsST00 driver(host);
  driver.CaricaPratica(Source("examples/st00/tecnico.xml"), kSchemas);
  const auto& r = driver.Dati();
  EXPECT_EQ(r.Cilindrata, "01242");
  EXPECT_EQ(r.Potenza, "00051");
  EXPECT_EQ(r.PotenzaMin, "005500");
  EXPECT_EQ(r.DBControllo, "0080");
  EXPECT_EQ(r.Posti, "05");
  // Figures outside the zero-filled set keep their padding: Massa as given, a blank
  // CondAspirazioneMin as four spaces, Motore padded to 12.
  EXPECT_EQ(r.Massa, "1420");
  EXPECT_EQ(r.CondAspirazioneMin, "    ");
  EXPECT_EQ(r.Motore, "169A4000    ");
}

// The principal person is the one whose Ruolo is 1, wherever it stands; its fiscal code is returned.
TEST(clsST00Test, PrincipalPersonIsTheOneWithRoleOne) {
  ClearFields();
  // Only the first Ruolo is replaced, so the first person gets role 2.
  Documento doc("persone.xml", {{"Ruolo", "2"}});  // the first person becomes the second role
  std::string xml = ReadAll(doc.Path());
  // Then every role 2 followed by an empty Nome, the company's record here, becomes role 1, so the
  // principal person is no longer the first one.
  xml = std::regex_replace(xml, std::regex("<Ruolo>2</Ruolo>(\\s*<Nome></Nome>)"), "<Ruolo>1</Ruolo>$1");
  std::ofstream(doc.Path()) << xml;
  HostST00 host;
  host.messaggi = {kPremere};
  ASSERT_EQ(Work(host, doc.Path()), 0) << fendrix::GL_ESITO;
  EXPECT_EQ(fendrix::CFdiRitorno, "01234567890");
  // ST10 carries the leasing company as principal person, ST11 the document's second person.
  EXPECT_NE(host.invii[2].stringa.find("LEASING ITALIA S.P.A."), std::string::npos);
  // invii[3] is ST11, whose echo is the second person's identifier.
  EXPECT_EQ(host.invii[3].eco, "PART.IVA 01234567890     ");
}

// --- the steps of each path ---

struct Passo {
  const char* blocco;
  bool inizio;
  const char* eco;
  const char* acquisizione;
};

TEST(clsST00Test, LongestPathStepsEchoTextsAndAcquisitionCodes) {
  ClearFields();
  HostST00 host;
  host.messaggi = {kPremere};
  ASSERT_EQ(Work(host, Source("examples/st00/completo.xml")), 0) << fendrix::GL_ESITO;
  // The function is opened once under the case type, while each send names "ST00".
  EXPECT_EQ(host.funzioni, std::vector<std::string>{"ST10"});  // the facade's case type
  const std::vector<Passo> attesi = {
      {"SET", true, "01", "01"},
      {"ST10-01", true, "AG01-00101", "02"},
      {"ST10-02", false, "ROSSI", "02"},
      {"ST11", true, "PART.IVA 01234567890     ", "03"},
      {"ST12", true, "REVISIONE  ", "01"},
      {"ST_KO04", false, "ACQUISIZIONE", "01"},
      {"ST13", true, "ACQUISIZIONE 01", "01"},
      {"ST_KO", false, "ACQUISIZIONE ", "01"},
  };
  ASSERT_EQ(host.invii.size(), attesi.size());
  for (std::size_t i = 0; i < attesi.size(); ++i) {
    SCOPED_TRACE(attesi[i].blocco);
    EXPECT_EQ(host.blocchi[i], attesi[i].blocco);
    EXPECT_EQ(host.invii[i].inizio, attesi[i].inizio);
    EXPECT_EQ(host.invii[i].eco, attesi[i].eco);
    EXPECT_EQ(host.invii[i].acquisizione, attesi[i].acquisizione);
    EXPECT_EQ(host.invii[i].funzione, "ST00");
    // invii[1] is ST10-01, typed without transmitting.
    EXPECT_EQ(host.invii[i].fSend, i != 1);  // the first half of ST10 is never transmitted
  }
  // Each screen ends with the mode current when it was composed.
  EXPECT_EQ(host.invii[2].stringa.substr(host.invii[2].stringa.size() - 2), "02");
  EXPECT_EQ(host.invii[3].stringa.substr(host.invii[3].stringa.size() - 2), "03");
  EXPECT_EQ(host.invii[4].stringa,
            "*T12AF123456789001MI001234567810052025"
            "01");
  EXPECT_EQ(host.invii[6].stringa.substr(host.invii[6].stringa.size() - 2), "01");
  // The operator code contributes its characters 3 to 8 after "*T10".
  EXPECT_EQ(host.invii[1].stringa.substr(0, 10), "*T10ER0000");  // characters 3 to 8 of the operator code
  EXPECT_EQ(fendrix::GL_ESITO, kPremere);
}

TEST(clsST00Test, EachPathTypesItsScreensInOrder) {
  struct Caso {
    const char* esempio;
    std::vector<std::string> blocchi;
    std::vector<std::string> eco;  // from the third step on
  };
  // Echo texts start at index 2, after SET and ST10-01; "\t" marks an echo on a field typed as a
  // tab.
  const Caso casi[] = {
      {"solo_st.xml", {"SET", "ST10-01", "ST10-02"}, {"\t"}},
      {"persone.xml",
       {"SET", "ST10-01", "ST10-02", "ST11", "ST_KO"},
       {"ROSSI", "PART.IVA 01234567890     ", "ACQUISIZIONE "}},
      {"persone_revisione.xml",
       {"SET", "ST10-01", "ST10-02", "ST11", "ST12", "ST_KO"},
       {"ROSSI", "PART.IVA \t", "ANTIF. AF1234567890 COD. 01", "ACQUISIZIONE "}},
      {"revisione.xml",
       {"SET", "ST10-01", "ST10-02", "ST12", "ST_KO"},
       {"\t", "ANTIF. AF1234567890 COD. 01", "ACQUISIZIONE "}},
      {"tecnico.xml",
       {"SET", "ST10-01", "ST10-02", "ST13", "ST_KO"},
       {"\t", "ACQUISIZIONE 01", "ACQUISIZIONE "}},
      {"persone_tecnico.xml",
       {"SET", "ST10-01", "ST10-02", "ST11", "ST_KO04", "ST13", "ST_KO"},
       {"ROSSI", "PART.IVA \t", "ACQUISIZIONE", "ACQUISIZIONE 01", "ACQUISIZIONE "}},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.esempio);
    ClearFields();
    HostST00 host;
    host.messaggi = {kPremere};
    EXPECT_EQ(Work(host, Source(std::string("examples/st00/") + c.esempio)), 0);
    EXPECT_EQ(host.blocchi, c.blocchi);
    std::vector<std::string> eco;
    for (std::size_t i = 2; i < host.invii.size(); ++i) eco.push_back(host.invii[i].eco);
    EXPECT_EQ(eco, c.eco);
  }
}

// A vehicle without persons: the principal person's fields are single tabs and the count is 0; the
// second person's screen of a case with one person is tabs too.
TEST(clsST00Test, MissingPersonsAreTypedAsTabs) {
  ClearFields();
  HostST00 host;
  host.messaggi = {kPremere};
  ASSERT_EQ(Work(host, Source("examples/st00/revisione.xml")), 0);
  // With no persons, each of the 16 principal-person fields is one tab, followed by a count of 0,
  // then blanks and the mode "03".
  EXPECT_EQ(host.invii[2].stringa,
            "S15032024" + std::string(16, '\t') + "0M1P" + std::string(14 + 8 + 30, ' ') + "03");

  HostST00 uno;
  uno.messaggi = {kPremere};
  ASSERT_EQ(Work(uno, Source("examples/st00/persone_revisione.xml")), 0);
  // With one person, ST11 is 17 tabs plus the mode.
  EXPECT_EQ(uno.invii[3].stringa, "*T11" + std::string(17, '\t') + "03");
}

// --- refusals and the final message ---

TEST(clsST00Test, RefusalStopsAtItsStepWithTheHostText) {
  const std::vector<std::string> passi = {"SET",  "ST10-01", "ST10-02", "ST11",
                                          "ST12", "ST_KO04", "ST13",    "ST_KO"};
  for (std::size_t k = 0; k < passi.size(); ++k) {
    SCOPED_TRACE(passi[k]);
    for (const std::string& messaggio : {std::string("*** TELAIO MANCANTE ***"), std::string("   ")}) {
      ClearFields();
      fendrix::TargaDiRitorno = "kept";
      HostST00 host;
      // k successes and then 88, so step k is refused and exactly k+1 sends are recorded.
      host.esitiInvio.assign(k, 1);
      host.esitiInvio.push_back(88);
      host.messaggi = {messaggio};
      EXPECT_EQ(Work(host, Source("examples/st00/completo.xml")), 1);
      EXPECT_EQ(host.invii.size(), k + 1);
      EXPECT_EQ(fendrix::GL_BLOCCO, passi[k]);
      // A blank host message falls back to "Timeout di funzione"; a non-blank one is kept.
      EXPECT_EQ(fendrix::GL_ESITO, messaggio == "   " ? "Timeout di funzione" : messaggio);
      // A refusal leaves TargaDiRitorno as it was, while CFdiRitorno is already filled.
      EXPECT_EQ(fendrix::TargaDiRitorno, "kept");
      EXPECT_EQ(fendrix::CFdiRitorno, "RSSMRA70A01F205Z");
    }
  }
}

TEST(clsST00Test, FinalMessageWithoutKeyRequestIsAFailureOutsideTheErrorPath) {
  struct Caso {
    std::string messaggio;
    std::int32_t risultato;
    std::string targa;
  };
  // Only kPremere succeeds. Any other final message, empty included, returns 1, empties
  // TargaDiRitorno and becomes GL_ESITO verbatim.
  const Caso casi[] = {{kPremere, 0, "kept"}, {"ACQUISIZIONE NON EFFETTUATA", 1, ""}, {"", 1, ""}};
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.messaggio);
    ClearFields();
    fendrix::TargaDiRitorno = "kept";
    HostST00 host;
    host.messaggi = {c.messaggio};
    EXPECT_EQ(Work(host, Source("examples/st00/solo_st.xml")), c.risultato);
    EXPECT_EQ(fendrix::GL_ESITO, c.messaggio);  // the message as read, no fallback text
    // solo_st's path ends at ST10-02, so a final-message failure reports that step.
    EXPECT_EQ(fendrix::GL_BLOCCO, "ST10-02");
    EXPECT_EQ(fendrix::TargaDiRitorno, c.targa);
    EXPECT_EQ(host.letture.size(), 1u);
  }
}

TEST(clsST00Test, NothingIsTypedForABadDocumentOrARefusedFunction) {
  ClearFields();
  HostST00 host;
  // A chassis number too long for the schema; the error names Telaio and no function is opened.
  Documento doc("solo_st.xml", {{"Telaio", "ZFA31200000123456XXXXXXXXX"}});
  EXPECT_EQ(Work(host, doc.Path()), 1);
  EXPECT_NE(fendrix::GL_ESITO.find("Telaio"), std::string::npos) << fendrix::GL_ESITO;
  EXPECT_TRUE(host.funzioni.empty());

  ClearFields();
  HostST00 rifiuto;
  // A refused function code stops before the first keystroke send.
  rifiuto.esitoFunzione = 88;
  EXPECT_EQ(Work(rifiuto, Source("examples/st00/solo_st.xml")), 1);
  EXPECT_EQ(fendrix::GL_ESITO, "Errore su codice funzione");
  EXPECT_TRUE(rifiuto.invii.empty());
}

TEST(clsST00Test, WithoutSendingNothingIsTransmitted) {
  ClearFields();
  HostST00 host;
  host.messaggi = {""};
  // All eight screens are still typed; the call returns 1 because the final message is empty.
  EXPECT_EQ(Work(host, Source("examples/st00/completo.xml"), false), 1);
  ASSERT_EQ(host.invii.size(), 8u);
  EXPECT_TRUE(host.invii[0].fSend);  // the registry menu is always transmitted
  for (std::size_t i = 1; i < host.invii.size(); ++i) EXPECT_FALSE(host.invii[i].fSend) << i;
}

// --- readers ---

// A 24-row screen text with the given rows (1-based) and blanks elsewhere.
std::string Schermo(const std::map<int, std::string>& righe) {
  // 24 rows, each padded or cut to 80 characters and ended by "\r\n", so 1968 characters in all.
  std::string out;
  for (int r = 1; r <= 24; ++r) {
    auto it = righe.find(r);
    std::string riga = it == righe.end() ? "" : it->second;
    riga.resize(80, ' ');
    out += riga + "\r\n";
  }
  return out;
}

const std::string kPagina1 = Schermo({
    {3, "TARGA A/AB123CD    UFF.OPER. MI1  AGENZIA AG01"},
    {7, "NOME    MARIO"},
    {8, "COGNOME ROSSI"},
    {9, "DATA NASCITA 01/01/1970     LUOGO NASCITA MILANO/MI"},
    {13, "RESIDENZA     MILANO/MI"},
    {15, "NUM. COMPR. 1      CATEGORIA/USO M1/P"},
    {16, "AUTORIZZ. LIC123         DATA AUTORIZZ. 02/03/2024"},
});
// Expected page-1 values, each followed by '#'; empty fields leave consecutive '#'.
const std::string kValoriPagina1 =
    "A#AB123CD#MI1#AG01#####"
    "#ROSSI#MARIO#01/01/1970#MILANO#MI#######MILANO#MI##1#M1P#LIC123#02032024##";
const std::string kPagina3 =
    Schermo({{15, "ANTIF. AF1234567890 COD. 01"}, {16, "M-OP MI0012345678"}, {17, "DATA 10/05/2025"}});

// A scripted registry: each page asked for shows its screen and its message.
class RegistroFinto : public HostST00 {
 public:
  // Keyed by the typed string, which for page requests is the page number; ultimo is the last page
  // shown.
  std::map<std::string, std::pair<std::string, std::string>> pagine;  // number -> screen, message
  std::string ultimo;
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    std::int16_t r = HostST00::InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit);
    // Only a send equal to a known page changes the screen text; the menu send leaves it alone.
    if (pagine.count(s)) {
      ultimo = s;
      fendrix::TestoSchermo = pagine[s].first;
    }
    return r;
  }
  // Records the read type and returns the message of the last page shown, or "" before any page.
  std::string GetMessage(std::int16_t, const std::string& tipo) override {
    letture.push_back(tipo);
    return pagine.count(ultimo) ? pagine[ultimo].second : "";
  }
};

// Pages 02 and 04 answer that they have nothing to show and add no values; page 03 adds four.
// Everything is appended after what the string already held.
TEST(clsST00Test, EnquiryPagesWithNothingToShowAddNoValues) {
  RegistroFinto host;
  host.pagine = {{"02", {kPagina1, "NON CI SONO COINTESTATARI O LOCATARI"}},
                 {"03", {kPagina3, "VISUALIZZAZIONE EFFETTUATA"}},
                 {"04", {kPagina3, "NON CI SONO DATI TECNICI"}}};
  fendrix::TestoSchermo = kPagina1;
  std::string letto = "prima#";
  ASSERT_EQ(clsST00(host).EstraiDatiST10(letto, "AAB123CD"), 0);
  EXPECT_EQ(letto, "prima#" + kValoriPagina1 + "AF1234567890#01#MI0012345678#10052025#");
  // Each page from the registry menu: function, the key after seven tabs, then the page number.
  EXPECT_EQ(host.funzioni, (std::vector<std::string>{"ST00", "ST00", "ST00"}));
  // One menu send and one page-number send for each of the three pages.
  ASSERT_EQ(host.invii.size(), 6u);
  EXPECT_EQ(host.invii[0].stringa, "*T0001\t\t\t\t\t\t\tAAB123CD");
  EXPECT_TRUE(host.invii[0].inizio);
  EXPECT_EQ(host.invii[0].eco, "AAB123CD");
  EXPECT_EQ(host.invii[1].stringa, "02");
  EXPECT_FALSE(host.invii[1].inizio);
  EXPECT_EQ(host.invii[5].stringa, "04");
}

TEST(clsST00Test, EnquiryStopsAtAValueThatCannotBeRead) {
  struct Caso {
    const char* name;
    std::string schermo;
    std::int16_t esitoFunzione;
    std::string atteso;
    std::string esito;
  };
  std::string senzaBarra = kPagina1;
  // Drops the '/' but keeps the field at 9 characters.
  senzaBarra.replace(senzaBarra.find("A/AB123CD"), 9, "AAB123CD ");
  // Without the '/' the reader writes only the key and stops, leaving GL_ESITO empty. A function
  // refused on page 02 keeps the page-1 values and sets GL_ESITO.
  const Caso casi[] = {
      {"plate without /", senzaBarra, 1, "AAB123CD#", ""},
      {"function refused on page 02", kPagina1, 88, kValoriPagina1, "Errore su codice funzione"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.name);
    fendrix::GL_ESITO.clear();
    RegistroFinto host;
    host.esitoFunzione = c.esitoFunzione;
    fendrix::TestoSchermo = c.schermo;
    std::string letto;
    EXPECT_EQ(clsST00(host).EstraiDatiST10(letto, "AAB123CD"), 1);
    EXPECT_EQ(letto, c.atteso);
    EXPECT_EQ(fendrix::GL_ESITO, c.esito);
  }
}

TEST(clsST00Test, PlateStatusKeepsAHostMessageAsEsito) {
  // Blank fields such as DATA CESSAZIONE yield empty values, the underscores after the status are
  // dropped and "CIC " is cut from its number.
  const std::string stato = Schermo({
      {16, "| STATO TARGA   ASSEGNATA_________"},
      {17, "DATA RILASCIO 13/12/2026    DATA CESSAZIONE"},
      {18, "CAUSALE CESSAZIONE                       INIZIO DISPONIBILITA: 13/12/2026"},
      {19, "CIC 51000007     MODELLO FIAT 312 PANDA"},
      {20, "PRIMA IMMATRICOLAZIONE 15/03/2024          NUMERO C.C. CC51000007"},
  });
  const std::string valori =
      "ASSEGNATA#13/12/2026###13/12/2026#51000007#FIAT 312 PANDA#15/03/2024#CC51000007#";
  struct Caso {
    const char* name;
    std::int16_t esitoInvio;
    std::string prima, messaggio;
    std::int16_t risultato;
    std::string esito, letto;
  };
  // A non-empty GL_ESITO set before the call survives success, and an empty one becomes
  // "Visualizzazione completata.". A refusal reports the host message, or a fixed text when the
  // message is blank, and reads no values.
  const Caso casi[] = {
      {"host message kept", 1, "DIGITARE CODICE FISCALE ASSEGNATARIO", "", 0,
       "DIGITARE CODICE FISCALE ASSEGNATARIO", valori},
      {"no message", 1, "", "", 0, "Visualizzazione completata.", valori},
      {"refused with a message", 88, "", "TARGA NON TROVATA", 1, "TARGA NON TROVATA", ""},
      {"refused silently", 88, "", " ", 1, "Errore in fase di acquisizione dati. Contattare assistenza.", ""},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.name);
    fendrix::GL_ESITO = c.prima;
    fendrix::TestoSchermo = stato;
    HostST00 host;
    host.esitiInvio = {c.esitoInvio};
    host.messaggi = {c.messaggio};
    std::string letto;
    EXPECT_EQ(clsST00(host).EstraiDatiST20(letto, "RSSMRA70A01F205Z"), c.risultato);
    EXPECT_EQ(fendrix::GL_ESITO, c.esito);
    EXPECT_EQ(letto, c.letto);
    ASSERT_EQ(host.invii.size(), 1u);
    EXPECT_EQ(host.invii[0].stringa, "*T20RSSMRA70A01F205Z");
    EXPECT_EQ(host.invii[0].funzione, "ST20-1");
    EXPECT_TRUE(host.invii[0].inizio);
  }
}

}  // namespace
