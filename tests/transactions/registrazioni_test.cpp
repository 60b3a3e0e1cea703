// The PR67, PR89 and PO89 drivers on a scripted host: which screens follow the main one and with
// which codes, the counts and markers each form takes, blank fields as tabs, the co-owner loop and its
// "...RIMENTO..." rule, the success words, and documents refused before anything is typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "tests/transactions/sessione_finta.h"
#include "transactions/clsPO89.h"
#include "transactions/clsPR67.h"
#include "transactions/clsPR89.h"

namespace fs = std::filesystem;
using fendrix::test::ReadAll;
using fendrix::test::SessioneFinta;
using fendrix::test::Source;

namespace {

// Resolved once at static initialisation, from FENDRIX_SOURCE_DIR or else the configured source
// folder.
const std::string kSchemas = Source("examples/schemas/");

// A scripted host whose sends answer in turn (the last answer repeats).
class Copione : public SessioneFinta {
 public:
  // Answers given to successive sends; when empty, every send answers 1.
  std::deque<std::int16_t> risposte;
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    // The base records the send in invii and funzioni, which Invii() and the tests read back.
    SessioneFinta::InviaStringa(s, send, start, echo, funzione, during, acq, noTransmit);
    if (risposte.empty()) return 1;
    std::int16_t r = risposte.front();
    // The last answer is never popped, so it repeats. For example {1, 88} gives 1 to the first
    // send and 88 to every later one.
    if (risposte.size() > 1) risposte.pop_front();
    return r;
  }
};

// An example document with some text replaced, written to a scratch file.
class Documento {
 public:
  // Each change replaces only the first occurrence of its text. A text not found is reported as a
  // test failure, but the document is still written with the other changes.
  Documento(const std::string& example,
            const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    std::string text = ReadAll(Source("examples/" + example));
    for (const auto& [from, to] : changes) {
      auto at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    char tmpl[] = "/tmp/fendrix-reg-doc-XXXXXX";
    // mkstemp creates the file with a unique name. Its descriptor is closed at once and the file
    // is rewritten through an ofstream in binary mode, so line endings are kept as they are.
    int fd = ::mkstemp(tmpl);
    ::close(fd);
    path_ = tmpl;
    std::ofstream(path_, std::ios::binary) << text;
  }
  // The scratch file lives as long as the object, so the driver must finish with it inside the
  // same scope.
  ~Documento() { fs::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One subject block of a document, repeated: `copies` more of the block at `which` (0-based).
std::string Soggetto(const std::string& example, std::size_t which) {
  std::string text = ReadAll(Source("examples/" + example));
  std::size_t at = 0;
  // Each search after the first starts one past the previous hit so the same block is not found
  // again. which = 1 finds the second "    <Soggetto>". The four-space indentation must match the
  // example exactly.
  for (std::size_t i = 0; i <= which; ++i) at = text.find("    <Soggetto>", at + (i ? 1 : 0));
  // The block runs through "</Soggetto>" and the newline assumed to follow it, so copies pasted
  // back in keep the file's line layout.
  return text.substr(at, text.find("</Soggetto>", at) + std::string("</Soggetto>\n").size() - at);
}

void Azzera() {
  // The drivers leave their outcome in these globals. Clearing them before every run lets each
  // check see only what that run wrote.
  for (std::string* f : {&fendrix::GL_ESITO, &fendrix::GL_BLOCCO, &fendrix::CausaleDiRitorno,
                         &fendrix::DomandaDiRitorno, &fendrix::TargaDiRitorno})
    f->clear();
  fendrix::platform::SetTimeScale(0.001);  // the co-owner pauses
}

// A fresh driver is built on the scripted host for each call, with final code "FD" and
// transmission on unless a test says otherwise.
std::int32_t PR67(Copione& host, const std::string& doc, std::string tipoInvio = "FD", bool fSend = true) {
  Azzera();
  std::string xml = doc, xsd = kSchemas;
  return fendrix::clsPR67(host).Work_PR67(xml, xsd, "PR67", fSend, tipoInvio);
}
std::int32_t PR89(Copione& host, const std::string& doc, std::string tipoInvio = "FD", bool fSend = true) {
  Azzera();
  std::string xml = doc, xsd = kSchemas;
  return fendrix::clsPR89(host).Work_PR89(xml, xsd, "PR89", fSend, tipoInvio);
}
std::int32_t PO89(Copione& host, const std::string& doc, bool fSend = true) {
  Azzera();
  std::string xml = doc, xsd = kSchemas;
  return fendrix::clsPO89(host).Work_PO89(xml, xsd, fSend);
}

// A send as "screen start|acquisition|suppressed|start key|transmit flag": the first characters tell
// the screen ("*R12", "II13" ...).
std::vector<std::string> Invii(const SessioneFinta& host, std::size_t head = 4) {
  // "II12|12|S-T|PR67" reads: the command starts "II12", its acquisition is "12", transmission is
  // suppressed, there is no start key, the transmit flag is set, and the function is PR67.
  std::vector<std::string> out;
  for (const auto& i : host.invii)
    out.push_back(i.stringa.substr(0, head) + "|" + i.acquisizione + "|" + (i.noTransmit ? "S" : "-") +
                  (i.inizio ? "I" : "-") + (i.fSend ? "T" : "-") + "|" + i.funzione);
  return out;
}

TEST(RegistrazioniTest, ContinuationScreensAndTheirCodes) {
  const std::string kLicenza = "pr67/licenza_descrittive_due_soggetti.xml";
  const std::pair<std::string, std::string> senzaLicenza{"<NumeroLicenza>NCC000123</NumeroLicenza>",
                                                         "<NumeroLicenza></NumeroLicenza>"};
  const std::pair<std::string, std::string> senzaRighe{
      "<RigaDescrittiva1>USO NOLEGGIO CON CONDUCENTE</RigaDescrittiva1>",
      "<RigaDescrittiva1></RigaDescrittiva1>"};
  struct Caso {
    const char* name;
    std::string example;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string tipoInvio;
    std::vector<std::string> funzioni;
    std::vector<std::string> invii;
  };
  // Each screen's send carries, as its acquisition, the code of the screen that follows: main 12,
  // licence "*R12" 13, descriptive "*R13" 16. The co-owner group's pieces go without the transmit
  // flag except the last, which carries the final code. Without a licence the main screen carries
  // 13 and is not suppressed. A request R ends on PR13 with an empty acquisition. A blank final
  // code makes the main screen's acquisition a tab. The goods-transport step is sent first under
  // function PDCC, and the main screen then starts "VR".
  const std::vector<Caso> casi = {
      {"licence, lines, co-owner",
       kLicenza,
       {},
       "FD",
       {"PR67"},
       {"II12|12|S-T|PR67", "*R12|13|-IT|PR67", "*R13|16|SIT|PR67", "*R16||-I-|", "IIFD||---|", "\t010||---|",
        "\t\t\t\t|FD|S-T|PR67"}},
      {"lines and co-owner",
       kLicenza,
       {senzaLicenza},
       "ST",
       {"PR67"},
       {"II13|13|--T|PR67", "*R13|16|SIT|PR67", "*R16||-I-|", "IIST||---|", "\t010||---|",
        "\t\t\t\t|ST|S-T|PR67"}},
      {"licence and co-owner",
       kLicenza,
       {senzaRighe},
       "FD",
       {"PR67"},
       {"II12|12|S-T|PR67", "*R12|16|-IT|PR67", "*R16||-I-|", "IIFD||---|", "\t010||---|",
        "\t\t\t\t|FD|S-T|PR67"}},
      {"licence and lines, request R",
       kLicenza,
       {{"<TipoDomanda>I<", "<TipoDomanda>R<"}},
       "ST",
       {"PR67"},
       {"II12|12|S-T|PR67", "*R12|13|-IT|PR67", "*R13||-IT|PR67"}},
      {"main screen alone, blank final code",
       "pr67/richiesta_r.xml",
       {},
       "  ",
       {"PR67"},
       {"II\tO|\t|S-T|PR67"}},
      {"goods-transport step",
       "pr67/merci_targa_vuota.xml",
       {},
       "FD",
       {"PDCC"},
       {"*DCC||-IT|", "VRFD|FD|S-T|PR67"}},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.name);
    Documento doc(c.example, c.changes);
    Copione host;
    // This message becomes GL_ESITO in the passing cases below, which is why each case's expected
    // result is 0.
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    EXPECT_EQ(PR67(host, doc.path(), c.tipoInvio), 0) << fendrix::GL_ESITO;
    EXPECT_EQ(host.funzioni, c.funzioni);
    EXPECT_EQ(Invii(host), c.invii);
  }
}

// The count of further subjects: two digits on PR67 ("02"), decimal digits on PR89 ("2"); PO89
// counts its role-2 subjects. Subject indexes on PR16 are two digits.
TEST(RegistrazioniTest, SubjectCountsAsEachFormTakesThem) {
  {
    Copione host;
    host.messaggi = {"STAMPA EFFETTUATA"};
    ASSERT_EQ(PR67(host, Source("examples/pr67/richiesta_r.xml"), "ST"), 0) << fendrix::GL_ESITO;
    const std::string& main = host.invii.at(0).stringa;
    // ... first name (20), company name (a tab), the count, the birth date.
    EXPECT_NE(main.find("MARIO               \t0201011970"), std::string::npos) << main;
  }
  {
    const std::string pr89 = "pr89/societa_leasing.xml";
    // One more copy of subject 0 before "</Soggetti>" makes three subjects, so PR89's count is
    // "2", right-aligned in a wide field.
    Documento doc(pr89, {{"  </Soggetti>", Soggetto(pr89, 0) + "  </Soggetti>"}});
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PR89(host, doc.path()), 0) << fendrix::GL_ESITO;
    const std::string& main = host.invii.at(0).stringa;
    EXPECT_NE(main.find("TRASPORTI VELOCI S.R.L.                           2\t\t\t"), std::string::npos)
        << main;
    // Two co-owner groups: subjects 0 and 2 (the owner is subject 1), the final code on the last.
    std::vector<std::string> pr16;
    for (const auto& i : host.invii)
      if (i.stringa.rfind("II", 0) == 0 && i.acquisizione.empty()) pr16.push_back(i.stringa.substr(0, 33));
    // Indexes 00 and 02 are the co-owners' positions in the document, skipping the owner at 1. The
    // first group carries 16 and the last FD.
    EXPECT_EQ(pr16, (std::vector<std::string>{"II16OPER0000AG01-00089       00BI",
                                              "IIFDOPER0000AG01-00089       02BI"}));
  }
}

TEST(RegistrazioniTest, Pr89CompanyBlockComesFromTheOwnersOccurrence) {
  Copione host;
  host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
  ASSERT_EQ(PR89(host, Source("examples/pr89/societa_leasing.xml")), 0) << fendrix::GL_ESITO;
  const std::string& main = host.invii.at(0).stringa;
  EXPECT_NE(main.find("LEASING ITALIA S.P.A."), std::string::npos) << main;
  EXPECT_EQ(main.find("ALTRA SOCIETA"), std::string::npos) << main;
  // The owner's registration data, date and seat are typed from the same subject occurrence as its
  // company name.
  EXPECT_NE(main.find("LLS2026/77 01092026MIMILANO                   VIA  DANTE"), std::string::npos) << main;
}

// PR13 of PR89: five dangerous-goods lines, six descriptive lines, then two blanks; PR67's PR13 types
// only the descriptive lines, after a tab.
TEST(RegistrazioniTest, DescriptiveScreenOfEachTransaction) {
  // Pads a descriptive line to 60 characters; s must not be longer than 60.
  auto riga = [](const std::string& s) { return s + std::string(60 - s.size(), ' '); };
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PR89(host, Source("examples/pr89/societa_leasing.xml")), 0);
    // Send 2 is PR13, after the main screen (0) and the licence screen (1). "ADR CLASSE 3" plus 28
    // blanks is one 40-character goods line.
    const std::string& pr13 = host.invii.at(2).stringa;
    EXPECT_EQ(pr13, "*R13II16OPER0000AG01-00089       ADR CLASSE 3" + std::string(28, ' ') + "\t\t\t\t" +
                        riga("VEICOLO IN LOCAZIONE FINANZIARIA") + "\t\t\t\t\t  ");
    EXPECT_EQ(host.invii.at(2).eco, "Descrittive e riempire");
    EXPECT_FALSE(host.invii.at(2).noTransmit);
  }
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PR67(host, Source("examples/pr67/licenza_descrittive_due_soggetti.xml")), 0);
    // PR67's descriptive screen starts with a tab where PR89 types its goods lines.
    EXPECT_EQ(host.invii.at(2).stringa,
              "*R13II16OPER0000AG01-00067       \t" + riga("USO NOLEGGIO CON CONDUCENTE") + "\t\t\t\t\t");
    EXPECT_EQ(host.invii.at(1).eco, "Comune Concedente/Iscriz.Albo");
  }
}

// A blank plate: two tabs on PR67, one on its goods-transport step, one on PR89, two on PO89 (where
// the returned plate holds them).
TEST(RegistrazioniTest, BlankPlateIsTypedAsTabs) {
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PR67(host, Source("examples/pr67/merci_targa_vuota.xml")), 0);
    // The first send is the goods-transport step, where the blank plate is one tab. The main
    // screen that follows types it as two.
    EXPECT_NE(host.invii.at(0).stringa.find("       A\tI "), std::string::npos) << host.invii.at(0).stringa;
    EXPECT_NE(host.invii.at(1).stringa.find("\tA\t\tNI "), std::string::npos) << host.invii.at(1).stringa;
  }
  {
    Documento doc("pr89/solo_principale.xml", {{"<Targa>EL456MN</Targa>", "<Targa></Targa>"}});
    Copione host;
    host.messaggi = {"STAMPA EFFETTUATA"};
    ASSERT_EQ(PR89(host, doc.path(), "ST"), 0);
    EXPECT_NE(host.invii.at(0).stringa.find("       C\tI 02"), std::string::npos) << host.invii.at(0).stringa;
  }
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PO89(host, Source("examples/po89/senza_terzo.xml")), 0);
    EXPECT_NE(host.invii.at(0).stringa.find("\tA\t\tT 300AG01"), std::string::npos)
        << host.invii.at(0).stringa;
    // PO89 hands back the blank plate as it typed it, two tabs, not as an empty text.
    EXPECT_EQ(fendrix::TargaDiRitorno, "\t\t");
  }
}

// Co-owner fiscal codes shorter than 16 end with a tab; a missing guardian or lessee is one tab.
TEST(RegistrazioniTest, EntityCoOwnerAndMissingOptionalElements) {
  Copione host;
  host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
  ASSERT_EQ(PR67(host, Source("examples/pr67/cointestataria_societa.xml")), 0);
  // Main screen plus the co-owner's four pieces.
  ASSERT_EQ(host.invii.size(), 5u);
  const std::string& pezzo2 = host.invii[3].stringa;
  // An 11-digit entity code is followed by a tab, and the echo expected for that piece is the same
  // text.
  EXPECT_EQ(pezzo2.substr(pezzo2.size() - 12), "01234567890\t");
  EXPECT_EQ(host.invii[3].eco, "01234567890\t");
  EXPECT_EQ(host.invii[4].stringa, "\t\t\t\t\t");
}

// With no role-3 subject, PO89's third-party block repeats subject 0; two further holders get two
// PO16 screens, numbered 1 and 2, the first carrying 16 and the second FD.
TEST(RegistrazioniTest, Po89ThirdPartyAndFurtherHolders) {
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PO89(host, Source("examples/po89/senza_terzo.xml")), 0);
    const std::string& main = host.invii.at(0).stringa;
    // 150 characters from the first "ROSSI" are taken as the holder block. Finding them again
    // further on shows the third-party block repeats subject 0.
    const std::string blocco = main.substr(main.find("ROSSI"), 150);
    EXPECT_NE(main.find(blocco, main.find("ROSSI") + 1), std::string::npos) << main;
  }
  {
    Copione host;
    host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
    ASSERT_EQ(PO89(host, Source("examples/po89/due_comproprietari.xml")), 0);
    // The main screen carries 16, and each further holder gets one PO16 screen whose one-digit
    // number is right-aligned. The last carries FD, and GL_BLOCCO ends on PO16.
    EXPECT_EQ(Invii(host, 33), (std::vector<std::string>{"II16OPER0000AG01-00189\tAGC789EF T|16|S-T|PO89",
                                                         "II16OPER0000AG01-00189       1BIA|16|S-T|PO89",
                                                         "IIFDOPER0000AG01-00189       2VER|FD|S-T|PO89"}));
    EXPECT_NE(host.invii[0].stringa.find("NERI"), std::string::npos);
    // The main screen ends with this 10-digit text padded to 15.
    EXPECT_EQ(host.invii[0].stringa.substr(host.invii[0].stringa.size() - 15), "0245678901     ");
    EXPECT_EQ(fendrix::GL_BLOCCO, "PO16");
  }
}

// The host's answers: success words, refusals on a co-owner screen, silence.
TEST(RegistrazioniTest, HostAnswersDecideTheResult) {
  const std::string kDue = Source("examples/pr67/licenza_descrittive_due_soggetti.xml");
  struct Caso {
    const char* name;
    char driver;  // '6' PR67, '8' PR89, 'O' PO89
    std::deque<std::int16_t> risposte;
    std::deque<std::string> messaggi;
    std::int32_t result;
    std::string esito;
    std::string blocco;
  };
  // "licence screen silent" answers 1 to the main screen and 88 to the licence, giving the timeout
  // text and block PR12. In "refused but taken" the co-owner's refusal message contains
  // "...RIMENTO...", the run goes on, and the success words decide the result 0.
  const std::vector<Caso> casi = {
      {"booked",
       '6',
       {1},
       {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"},
       0,
       "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001",
       "PR16"},
      {"no success word", '6', {1}, {"OPERAZIONE NON CONSENTITA"}, 1, "OPERAZIONE NON CONSENTITA", "PR16"},
      {"main screen refused", '6', {88}, {"*** TELAIO MANCANTE ***"}, 1, "*** TELAIO MANCANTE ***", "PR67"},
      {"licence screen silent", '6', {1, 88}, {""}, 1, "Timeout di funzione", "PR12"},
      // Main, PR12, PR13, then the co-owner's four sends: the last one refused.
      {"co-owner refused",
       '6',
       {1, 1, 1, 1, 1, 1, 88},
       {"*** CODICE FISCALE COMPROPRIETARIO MANCANTE ***"},
       1,
       "*** CODICE FISCALE COMPROPRIETARIO MANCANTE ***",
       "PR16"},
      {"co-owner refused but taken",
       '6',
       {1, 1, 1, 1, 1, 1, 88},
       {"COMPROPRIETARIO REGISTRATO - SUCCESSIVO INSERIMENTO",
        "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"},
       0,
       "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001",
       "PR16"},
      {"pr89 success word EFFETTU", '8', {1}, {"STAMPA EFFETTUATA"}, 0, "STAMPA EFFETTUATA", "PR16"},
      {"pr89 refused", '8', {88}, {"*** AZIENDA MANCANTE ***"}, 1, "*** AZIENDA MANCANTE ***", "PR89"},
      {"po89 booked",
       'O',
       {1},
       {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"},
       0,
       "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001",
       "PO16"},
      {"po89 no success word", 'O', {1}, {"ELABORAZIONE IN CORSO"}, 1, "ELABORAZIONE IN CORSO", "PO16"},
      {"po89 holder screen refused", 'O', {1, 88}, {""}, 1, "Timeout di funzione", "PO16"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.name);
    Copione host;
    host.risposte = c.risposte;
    host.messaggi = c.messaggi;
    // Every case of one driver runs on the same example document; only the scripted answers and
    // messages change.
    std::int32_t r = c.driver == '6'   ? PR67(host, kDue)
                     : c.driver == '8' ? PR89(host, Source("examples/pr89/societa_leasing.xml"))
                                       : PO89(host, Source("examples/po89/due_comproprietari.xml"));
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(fendrix::GL_ESITO, c.esito);
    EXPECT_EQ(fendrix::GL_BLOCCO, c.blocco);
  }
  // PO89 hands back its case's reason, request type and plate whatever the outcome.
  EXPECT_EQ(fendrix::CausaleDiRitorno, "300");
  EXPECT_EQ(fendrix::DomandaDiRitorno, "T ");
  EXPECT_EQ(fendrix::TargaDiRitorno, "GC789EF ");
}

TEST(RegistrazioniTest, FillInOnlyTransmitsNothing) {
  Copione host;
  host.messaggi = {""};
  // Without transmission no success message can come, so the result is 1. All seven sends are
  // still typed, none with the transmit flag.
  EXPECT_EQ(PR67(host, Source("examples/pr67/licenza_descrittive_due_soggetti.xml"), "FD", false), 1);
  for (const auto& i : host.invii) EXPECT_FALSE(i.fSend) << i.stringa;
  EXPECT_EQ(host.invii.size(), 7u);
}

// The owner last in the list: the final code goes with the last co-owner, so the request is closed.
TEST(RegistrazioniTest, FinalCodeGoesWithTheLastCoOwnerWhereverTheOwnerStands) {
  const std::string ex = "pr67/cointestataria_societa.xml";
  const std::string owner = Soggetto(ex, 0), coOwner = Soggetto(ex, 1);
  // Swapping the two subject blocks puts the owner last and the entity co-owner first.
  Documento doc(ex, {{owner + coOwner, coOwner + owner}});
  Copione host;
  host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
  ASSERT_EQ(PR67(host, doc.path()), 0);
  ASSERT_EQ(host.invii.size(), 5u);
  // Send 2 is the co-owner group's second piece. It carries FD because this is the last group, and
  // index 00 at columns 29–30, the co-owner's position in the document.
  EXPECT_EQ(host.invii[2].stringa.substr(0, 4), "IIFD");
  EXPECT_EQ(host.invii[2].stringa.substr(29, 2), "00");
  EXPECT_EQ(host.invii[4].acquisizione, "FD");
}

// 50 subjects: 49 co-owner groups, each numbered, the count 49 on the main screen, every group but
// the last carrying 16. Beyond what the forms can count the document is refused.
TEST(RegistrazioniTest, ManySubjectsStayBoundedAndCounted) {
  const std::string ex = "pr67/cointestataria_societa.xml";
  std::string many;
  // 49 copies replace subject 1, so 50 subjects give 49 co-owner groups after the owner.
  for (int i = 0; i < 49; ++i) many += Soggetto(ex, 1);
  Documento doc(ex, {{Soggetto(ex, 1), many}});
  Copione host;
  host.messaggi = {"DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001"};
  ASSERT_EQ(PR67(host, doc.path()), 0) << fendrix::GL_ESITO;
  // One main screen plus four sends per group gives 1 + 49 × 4 = 197 sends.
  ASSERT_EQ(host.invii.size(), 1u + 49u * 4u);
  EXPECT_NE(host.invii[0].stringa.find("\t4901011970"), std::string::npos);
  for (std::size_t k = 1; k <= 49; ++k) {
    // The second piece of group k sits at 1 + (k − 1) × 4 + 1. That is send 2 for k = 1 and send
    // 194 for k = 49.
    const auto& pezzo1 = host.invii[1 + (k - 1) * 4 + 1];
    EXPECT_EQ(pezzo1.stringa.substr(29, 2), fendrix::registrazione::DueCifre(k));
    EXPECT_EQ(pezzo1.stringa.substr(2, 2), k == 49 ? "FD" : "16");
  }

  struct Troppi {
    const char* name;
    char driver;
    std::string example;
    std::size_t which, copies;
    std::string esito;
  };
  const std::vector<Troppi> troppi = {
      {"PR67 101 subjects", '6', ex, 1, 99,
       "Troppi soggetti nel documento (101, al massimo 100): documento non inviato"},
      {"PR89 11 subjects", '8', "pr89/solo_principale.xml", 0, 10,
       "Troppi soggetti nel documento (11, al massimo 10): documento non inviato"},
  };
  for (const auto& t : troppi) {
    SCOPED_TRACE(t.name);
    std::string extra;
    for (std::size_t i = 0; i < t.copies; ++i) extra += Soggetto(t.example, t.which);
    Documento big(t.example, {{"  </Soggetti>", extra + "  </Soggetti>"}});
    Copione h;
    EXPECT_EQ(t.driver == '6' ? PR67(h, big.path()) : PR89(h, big.path()), 1);
    EXPECT_EQ(fendrix::GL_ESITO, t.esito);
    // The count is checked before the function is set, so nothing at all reaches the host.
    EXPECT_TRUE(h.funzioni.empty());
    EXPECT_TRUE(h.invii.empty());
  }
}

// Documents refused before anything is typed, each with its reason (or the part of the
// validator's reason that names the element).
TEST(RegistrazioniTest, BadDocumentsTypeNothing) {
  const std::string kNessuno =
      "Nessun soggetto con ruolo 1 (proprietario) nel documento: documento non inviato";
  struct Caso {
    const char* name;
    char driver;
    std::string example;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string esito;
  };
  const std::vector<Caso> casi = {
      {"PR67 without owner", '6', "pr67/senza_proprietario.xml", {}, kNessuno},
      {"PR89 without owner",
       '8',
       "pr89/solo_principale.xml",
       {{"<Ruolo>1</Ruolo>", "<Ruolo>2</Ruolo>"}},
       kNessuno},
      {"PO89 without holder",
       'O',
       "po89/senza_terzo.xml",
       {{"<Ruolo>1</Ruolo>", "<Ruolo>3</Ruolo>"}},
       kNessuno},
      {"PR67 without subjects",
       '6',
       "pr67/richiesta_r.xml",
       {{"<Soggetti>\n" + Soggetto("pr67/richiesta_r.xml", 0) + Soggetto("pr67/richiesta_r.xml", 1) +
             Soggetto("pr67/richiesta_r.xml", 2) + "  </Soggetti>",
         "<Soggetti/>"}},
       "Nessun soggetto nel documento: documento non inviato"},
      {"PR67 address without postcode", '6', "pr67/richiesta_r.xml", {{"<CAP>20121</CAP>", ""}}, "CAP"},
      {"PR67 type not a number",
       '6',
       "pr67/richiesta_r.xml",
       {{"<TipoPratica>1<", "<TipoPratica>X<"}},
       "Valore non numerico nell'elemento <TipoPratica>: \"X\""},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.name);
    Documento doc(c.example, c.changes);
    Copione host;
    std::int32_t r = c.driver == '6'   ? PR67(host, doc.path())
                     : c.driver == '8' ? PR89(host, doc.path())
                                       : PO89(host, doc.path());
    EXPECT_EQ(r, 1);
    EXPECT_NE(fendrix::GL_ESITO.find(c.esito), std::string::npos) << fendrix::GL_ESITO;
    // GL_BLOCCO stays empty because no screen was started.
    EXPECT_EQ(fendrix::GL_BLOCCO, "");
    EXPECT_TRUE(host.funzioni.empty());
    EXPECT_TRUE(host.invii.empty());
  }
}

TEST(RegistrazioniTest, FunctionCodeRefused) {
  Copione host;
  // The function code is refused before the first screen is typed, so the drivers send nothing and
  // report their own fixed text.
  host.esitoFunzione = 88;
  EXPECT_EQ(PR89(host, Source("examples/pr89/solo_principale.xml")), 1);
  EXPECT_EQ(fendrix::GL_ESITO, "Errore su codice funzione");
  EXPECT_TRUE(host.invii.empty());
}

}  // namespace
