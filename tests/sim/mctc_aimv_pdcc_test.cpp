// The AIMV and PDCC host logic without sockets: screens laid out where the drivers type and the readers
// look, refusals with the host's messages, the follow-up screens, the view, booking and reprints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/xml_document.h"
#include "sim/mctc/aimv.h"
#include "sim/mctc/host_session.h"
#include "sim/mctc/pdcc.h"
#include "sim/mctc/screen_def.h"
#include "tests/sim/sim_client.h"

namespace fendrix::mctc {
namespace {

// The source tree root, from which the screen folder, the schemas and the example documents are
// loaded.
std::string Source() { return testing::SimProcess::SourceDir(); }

// Makes a fixed-width field: the text is cut to the width, then padded with blanks, so F("FT 1",
// 20) is "FT 1" followed by 16 blanks.
std::string F(const std::string& s, std::size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Collects every byte the host sends in sent, so tests can look for printed text; pauses and
// closes do nothing.
class NullOutput : public HostOutput {
 public:
  void Send(std::string bytes) override { sent += bytes; }
  void Pause(int) override {}
  void Close() override {}
  std::string sent;
};

class AimvPdccHost : public ::testing::Test {
 protected:
  // Loads the screens, one user and the standard application, then logs in with the same bytes the
  // client types, so each test starts from a logged-in session.
  AimvPdccHost() {
    config.screens.LoadFolder(Source() + "/sim/mctc/screens");
    config.users.Parse("OPER000001:PASSWD01\n", "test");
    config.app = MakeStandardApplication();
    session = std::make_unique<HostSession>(config, out, nullptr);
    session->Start();
    Type("tjbgr\rOPER000001PASSWD01\r");
  }
  void Type(const std::string& keys) { session->Receive(keys); }
  std::string Row(int r) { return testing::Trimmed(session->Picture().Row(r)); }
  bool OnScreen(const std::string& t) { return session->Picture().Text().find(t) != std::string::npos; }
  // Empty when no screen definition is current.
  std::string Screen() const { return session->Screen().Screen() ? session->Screen().Screen()->name : ""; }
  // What the driver types: Ctrl-E, the text, Enter.
  void Send(const std::string& text) { Type("\x05" + text + "\r"); }

  // The first AIMV screen as the driver composes it.
  static std::string Prima(const std::string& op, const std::string& company, const std::string& chassis,
                           const std::string& type, const std::string& cf = "", const std::string& vat = "") {
    // Layout after "*IMV": operation 2, company as province 2 plus code 4, 52 blanks, fiscal code
    // 16, 99 blanks, VAT 11, chassis 20, type 1. The blanks plus fiscal code and VAT make 178, the
    // gap the view request leaves.
    return "*IMV" + op + F(company.substr(0, 2), 2) + F(company.substr(2), 4) + std::string(52, ' ') +
           F(cf, 16) + std::string(99, ' ') + F(vat, 11) + F(chassis, 20) + F(type, 1);
  }
  static std::string SecondaII(const std::string& chassis, const std::string& type, const std::string& day,
                               const std::string& confirm) {
    // The purchase date is day plus "112026"; the view later shows it as 05/11/2026. The amount
    // "00012500" with decimals "05" appears as "00012500,05". The final character is the
    // confirmation, S or N.
    return "*IMV" + F(chassis, 20) + type + "N" + F("OMA312000017", 16) + "07032019" + day + "112026" +
           F("FT 1", 20) + "00012500" + "05" + "BRNGPP60D15F205W" + F("GIUSEPPE", 26) + F("BRUNO", 26) +
           std::string(70 + 35 + 3, ' ') + confirm;
  }
  // A failed ASSERT here returns only from this helper, so the calling test goes on after it.
  void RegisterPrivate(const std::string& chassis) {
    Send("AIMV");
    Send(Prima("II", "MI1234", chassis, "A"));
    ASSERT_EQ(Screen(), "aimv-ii") << Row(24);
    Send(SecondaII(chassis, "A", "05", "S"));
  }

  HostConfig config;
  NullOutput out;
  std::unique_ptr<HostSession> session;
};

// Every input field stands on its placeholder; the labels the drivers' outcome reader awaits are on
// the follow-up screens only; the widths in typing order are the schema's.
TEST(AimvPdccScreens, LaidOutWhereTheDriversTypeAndReadersLook) {
  ScreenLibrary lib;
  lib.LoadFolder(Source() + "/sim/mctc/screens");
  // Each part's row and column are 1-based; a display part must stand on blanks and an input part
  // on underscores of the same width.
  for (const char* name : {"aimv", "aimv-ii", "aimv-ia", "aimv-ci", "aimv-view", "pdcc"}) {
    const ScreenDef* def = lib.ByName(name);
    ASSERT_NE(def, nullptr) << name;
    for (const auto& f : def->fields)
      for (const auto& p : f.parts)
        EXPECT_EQ(def->rows[p.row - 1].substr(p.col - 1, p.width),
                  std::string(p.width, f.display ? ' ' : '_'))
            << name << " " << f.name;
  }
  auto text = [&](const char* name) {
    std::string t;
    for (const auto& r : lib.ByName(name)->rows) t += r + "\n";
    return t;
  };
  // The labels the outcome reader waits for never appear on the first screen, so a refusal shown
  // there is not read as success.
  EXPECT_FALSE(text::ContainsNoCase(text("aimv"), "STATO"));
  EXPECT_FALSE(text::ContainsNoCase(text("aimv"), "CONFERMA"));
  EXPECT_TRUE(text::ContainsNoCase(text("aimv-ii"), "STATO"));
  EXPECT_TRUE(text::ContainsNoCase(text("aimv-ia"), "CONFERMA"));
  EXPECT_TRUE(text::ContainsNoCase(text("aimv-ci"), "CONFERMA"));
  // Data for the second screen also begins with "*IMV", so the follow-up screen continues that
  // code rather than owning one.
  EXPECT_EQ(lib.ByCode("*IMV"), lib.ByName("aimv"));
  EXPECT_EQ(lib.ByName("aimv-ii")->continues, "*IMV");

  // Widths of the fields in typing order against the schema, each occurrence by its own declaration.
  std::string error;
  auto aimv = platform::XmlSchema::Load(Source() + "/examples/schemas/AIMV.xsd", error);
  ASSERT_TRUE(aimv) << error;
  platform::XmlDocument ii, ia;
  ASSERT_TRUE(ii.Load(Source() + "/examples/aimv/ii_privato.xml", *aimv)) << ii.Error();
  ASSERT_TRUE(ia.Load(Source() + "/examples/aimv/ia_impresa.xml", *aimv)) << ia.Error();
  // Widths of the input fields only, in screen order.
  auto widths = [&](const char* name) {
    std::vector<int> w;
    for (const auto& f : lib.ByName(name)->fields)
      if (!f.display) w.push_back(f.Width());
    return w;
  };
  // The maximum length of each tag at the given occurrence, or -1 if the schema gives none, so a
  // missing tag shows as a mismatch rather than being skipped.
  auto schema = [](platform::XmlDocument& doc, std::vector<std::pair<const char*, int>> tags) {
    std::vector<int> w;
    for (auto [tag, occ] : tags) w.push_back(doc.MaxLength(tag, static_cast<std::size_t>(occ)).value_or(-1));
    return w;
  };
  // First screen: operation, company, holder's names (52), fiscal code, name and seat (99), VAT, vehicle.
  auto first = widths("aimv");
  // The first screen has 12 input fields; fields 3 and 4 fill the 52 blanks and fields 6 to 8 fill
  // the 99 blanks that Prima leaves.
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ((std::vector<int>{first[1], first[2], first[5], first[9], first[10], first[11]}),
            schema(ii, {{"SiglaProvincia", 0},
                        {"Codice", 0},
                        {"CodiceFiscale", 0},
                        {"PartitaIVA", 0},
                        {"Telaio", 0},
                        {"TipoVeicolo", 0}}));
  EXPECT_EQ(first[3] + first[4], 52);
  EXPECT_EQ(first[6] + first[7] + first[8], 99);
  auto common = std::vector<std::pair<const char*, int>>{{"Telaio", 0}, {"TipoVeicolo", 0}};
  auto purchase = std::vector<std::pair<const char*, int>>{
      {"Omologazione", 0}, {"GiornoImm", 0}, {"MeseImm", 0},       {"AnnoImm", 0}, {"Giorno", 0},
      {"Mese", 0},         {"Anno", 0},      {"NumeroFattura", 0}, {"Importo", 0}, {"Decimali", 0}};
  // For the private purchase: chassis, type, new-vehicle flag, the purchase fields, the seller's
  // fields (Codice at its second occurrence), and 1 for the confirmation.
  auto expected = schema(ii, {{"Telaio", 0}, {"TipoVeicolo", 0}, {"VeicoloNuovo", 0}});
  for (int w : schema(ii, purchase)) expected.push_back(w);
  for (int w : schema(ii, {{"Codice", 1},
                           {"Nome", 0},
                           {"Cognome", 0},
                           {"RagioneSociale", 0},
                           {"TipoSocieta", 0},
                           {"StatoEstero", 0}}))
    expected.push_back(w);
  expected.push_back(1);
  // Dates are one field of three parts on the screen.
  auto joinDates = [](std::vector<int> w, std::size_t at) {
    for (int k = 0; k < 2; ++k) {
      w[at] += w[at + 1] + w[at + 2];
      w.erase(w.begin() + static_cast<long>(at) + 1, w.begin() + static_cast<long>(at) + 3);
      at += 1;
    }
    return w;
  };
  // At index 4 for the private screen, after chassis, type and new-vehicle flag; the company
  // screen has no flag, so it starts at index 3.
  EXPECT_EQ(widths("aimv-ii"), joinDates(expected, 4));
  expected = schema(ia, common);
  for (int w : schema(ia, purchase)) expected.push_back(w);
  for (int w : schema(ia, {{"SiglaProvincia", 1}, {"Codice", 1}, {"CodiceFiscale", 1}, {"PartitaIVA", 1}}))
    expected.push_back(w);
  expected.push_back(1);
  EXPECT_EQ(widths("aimv-ia"), joinDates(expected, 3));

  std::string pdccError;
  platform::XmlDocument pdcc;
  ASSERT_TRUE(pdcc.Load(Source() + "/examples/pdcc/stampa.xml", Source() + "/examples/schemas/PDCC.xsd"))
      << pdcc.Error();
  // The PDCC widths are built in typing order, mixing fixed widths with schema lengths.
  std::vector<int> want = {2, 2, 8};  // function, follow-up code, operator
  want.push_back(pdcc.MaxLength("idPratica", 0).value_or(-1));
  want.push_back(4);  // the 7 blanks: office and section
  want.push_back(3);
  for (const char* tag : {"TipoVeicolo", "Targa", "TipoDomanda", "Causale", "UfficioOperativo"})
    want.push_back(pdcc.MaxLength(tag, 0).value_or(-1));
  want.push_back(4);  // agency code
  for (const char* tag : {"DataProprieta", "Omologazione", "Telaio", "DataAnnullamento", "DestinazioneUso",
                          "TipoConto", "CodAutorizzazione", "Registro", "NumeroRegistro"})
    want.push_back(pdcc.MaxLength(tag, 0).value_or(-1));
  EXPECT_EQ(widths("pdcc"), want);
}

// A host error message under 80 characters is what the drivers' readers take for a refusal.
TEST(AimvPdccMessages, RefusalsFitUnderEightyColumns) {
  // Each refusal must stay under 80 characters to be read as a refusal by the generic check.
  for (const char* m : {msg::kAimvBadOperation,   msg::kAimvUnknownCompany,    msg::kAimvFiscalCodeMismatch,
                        msg::kAimvVatMismatch,    msg::kAimvChassisMissing,    msg::kAimvAlreadyHeld,
                        msg::kAimvNotHeld,        msg::kAimvChassisDiffers,    msg::kAimvConfirmWrong,
                        msg::kAimvNewWrong,       msg::kAimvAmountWrong,       msg::kAimvInvoiceMissing,
                        msg::kAimvSellerMissing,  msg::kAimvSellerNameMissing, msg::kAimvSellerCompanyUnknown,
                        msg::kAimvSellerIsBuyer,  msg::kPdccBadFunction,       msg::kPdccBadFollowUp,
                        msg::kPdccRequestMissing, msg::kPdccReasonMissing,     msg::kPdccAgencyWrong,
                        msg::kPdccAccountWrong,   msg::kPdccLicenceMissing})
    EXPECT_LT(std::string(m).size(), 80u) << m;
  const Impresa* longest = TrovaImpresa("RM", "0042");
  ASSERT_NE(longest, nullptr);
  // The enquiry notice for the company with the longest name, with 7 vehicles, is exactly 80
  // characters, so it is not taken for a refusal.
  EXPECT_EQ(msg::AimvEnquiry(*longest, 7).size(), 80u);
}

TEST_F(AimvPdccHost, PrivatePurchaseGoesThroughItsDataScreenAndPrints) {
  Send("AIMV");
  EXPECT_EQ(Screen(), "aimv");
  Send(Prima("II", "MI1234", "ZFA31200000123456", "A", "RSSMRA70A01F205Z", "01234567890"));
  ASSERT_EQ(Screen(), "aimv-ii") << Row(24);
  EXPECT_EQ(Row(24), "");
  // A wrong date keeps the data screen with the host's message.
  Send(SecondaII("ZFA31200000123456", "A", "32", "S"));
  EXPECT_EQ(Screen(), "aimv-ii");
  EXPECT_EQ(Row(24), "*** DATA ACQUISTO ERRATA ***");
  EXPECT_LT(Row(24).size(), 80u);
  Send(SecondaII("ZFA31200000123456", "A", "05", "S"));
  EXPECT_EQ(Screen(), "aimv");
  EXPECT_EQ(Row(24), msg::kAimvAcquired);
  // The host writes the VT print-controller sequence, then the printout, which carries a protocol
  // number.
  ASSERT_NE(out.sent.find("\x1b[5i"), std::string::npos);
  EXPECT_NE(out.sent.find("Prot. n. "), std::string::npos);
  ASSERT_EQ(config.store.All("AIMV").size(), 1u);
  // The seller's fiscal code from the second screen is stored as Venditore.
  EXPECT_EQ(config.store.All("AIMV")[0]->Get("Venditore"), "BRNGPP60D15F205W");

  // The same vehicle again is refused on the first screen.
  Send(Prima("II", "MI1234", "ZFA31200000123456", "A"));
  EXPECT_EQ(Screen(), "aimv");
  EXPECT_EQ(Row(24), msg::kAimvAlreadyHeld);
}

TEST_F(AimvPdccHost, RefusalsOnTheFirstAndSecondScreens) {
  const struct {
    std::string first, second, message, screen;
  } cases[] = {
      {Prima("II", "MI9999", "ZFA1", "A"), "", msg::kAimvUnknownCompany, "aimv"},
      {Prima("II", "MI1234", "ZFA1", "A", "XXXXXXXXXXXXXXXX"), "", msg::kAimvFiscalCodeMismatch, "aimv"},
      {Prima("XX", "MI1234", "ZFA1", "A"), "", msg::kAimvBadOperation, "aimv"},
      {Prima("II", "MI1234", "", "A"), "", msg::kAimvChassisMissing, "aimv"},
      {Prima("CI", "MI1234", "ZFA1", "A"), "", msg::kAimvNotHeld, "aimv"},
      {Prima("VV", "MI1234", "ZFA1", "A"), "", msg::kAimvNotHeld, "aimv"},
      // The company selling to itself.
      {Prima("IA", "MI1234", "ZFA1", "A"),
       "*IMV" + F("ZFA1", 20) + "A" + F("OM", 16) + "07032019" + "05112026" + F("FT 1", 20) + "00012500" +
           "05" + "MI" + "1234" + std::string(16 + 11, ' ') + "S",
       msg::kAimvSellerIsBuyer, "aimv-ia"},
      // Not confirmed: back to the first screen, nothing recorded.
      {Prima("II", "MI1234", "ZFA1", "A"), SecondaII("ZFA1", "A", "05", "N"), msg::kAimvAbandoned, "aimv"},
  };
  // Every case starts from a fresh "AIMV", whatever screen the previous case left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Send("AIMV");
    Send(c.first);
    if (!c.second.empty()) Send(c.second);
    EXPECT_EQ(Row(24), c.message);
    EXPECT_EQ(Screen(), c.screen);
  }
  // None of the refusals, and not the unconfirmed purchase either, records anything.
  EXPECT_EQ(config.store.All("AIMV").size(), 0u);
}

TEST_F(AimvPdccHost, CancellationAndViewOfARegisteredVehicle) {
  RegisterPrivate("ZFA31200000123456");
  // The view as the facade types it: "*IMVVV", the company, 178 blanks, the chassis, the type.
  Send("AIMV");
  Send("*IMVVVMI1234" + std::string(178, ' ') + F("ZFA31200000123456", 20) + "A");
  ASSERT_EQ(Screen(), "aimv-view") << Row(24);
  EXPECT_EQ(Row(24), "VISUALIZZAZIONE EFFETTUATA");
  const std::string screen = session->Picture().Text();
  EXPECT_TRUE(text::ContainsNoCase(screen, "STATO"));
  // Row 3 shows the company as province and code joined by '/'.
  EXPECT_EQ(session->Picture().Row(3).substr(0, 23), "CODICE IMPRESA  MI/1234");
  // The buyer's name is shown surname first, from column 42 for 35 characters.
  EXPECT_EQ(testing::Trimmed(session->Picture().Row(18).substr(41, 35)), "BRUNO GIUSEPPE");
  EXPECT_EQ(testing::Trimmed(session->Picture().Row(19).substr(9, 35)), "ROSSI AUTOMOBILI S.R.L.");
  EXPECT_NE(screen.find("IMPORTO: 00012500,05"), std::string::npos);
  EXPECT_NE(screen.find("DATA ACQUISTO: 05/11/2026"), std::string::npos);

  Send("AIMV");
  Send(Prima("CI", "MI1234", "ZFA31200000123456", "A"));
  ASSERT_EQ(Screen(), "aimv-ci") << Row(24);
  EXPECT_TRUE(OnScreen("BRUNO GIUSEPPE"));
  // The cancellation screen needs only the confirmation after "*IMV".
  Send("*IMVS");
  EXPECT_EQ(Screen(), "aimv");
  EXPECT_EQ(Row(24), msg::kAimvCancelled);
  // After cancellation the view finds the vehicle no longer held.
  Send(Prima("VV", "MI1234", "ZFA31200000123456", "A"));
  EXPECT_EQ(Row(24), msg::kAimvNotHeld);
}

TEST_F(AimvPdccHost, EnquiryAnswersWithAFullRowNoticeAndTheExtract) {
  RegisterPrivate("ZFA31200000123456");
  Send("AIMV");
  out.sent.clear();
  // A blank operation with no chassis and no type is an enquiry: the row-24 notice fills all 80
  // columns with the count from column 58, and the extract lists the vehicle.
  Send(Prima("  ", "MI1234", "", ""));
  EXPECT_EQ(Row(24).size(), 80u);
  EXPECT_EQ(Row(24).substr(57), "VEICOLI IN REGISTRO 001");
  EXPECT_TRUE(OnScreen("ROSSI AUTOMOBILI S.R.L."));
  EXPECT_NE(out.sent.find("ZFA31200000123456"), std::string::npos) << "the extract lists the vehicle";
}

// PDCC: the sending mode decides the answer; the view and the reprint find the request again.
TEST_F(AimvPdccHost, PdccBooksPrintsRecordsAndFindsTheRequestAgain) {
  // Builds the request in typing order: function, sending mode, operator, request id, blanks, then
  // the vehicle and request fields, agency "AG01" and the remaining fixed values.
  auto request = [](const std::string& mode, const std::string& plate) {
    return "*DCCII" + mode + "OPER0000" + F("AG01-1", 10) + std::string(7, ' ') + "C" + F(plate, 8) + "DC" +
           "001" + "MI01" + "AG01" + "01092026" + F("OM", 16) + F("ZCF", 20) + std::string(8, ' ') + "01" +
           "P";
  };
  Send("PDCC");
  EXPECT_EQ(Screen(), "pdcc");
  // Mode FD answers with the booking code on row 24.
  Send(request("FD", "EF456GH"));
  EXPECT_EQ(Row(24), "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001");
  out.sent.clear();
  Send(request("ST", "FG789KL"));
  EXPECT_EQ(Row(24), msg::kPdccPrinting);
  EXPECT_NE(out.sent.find("\x1b[5i"), std::string::npos);
  // A blank mode records the request as TP00003, because the printed request took TP00002.
  Send(request("  ", "XA123BC"));
  EXPECT_EQ(Row(24), "DOMANDA ACCETTATA - REGISTRATA COME TP00003");
  // Mode "67" and a missing plate are refused and not recorded, which leaves 3 stored requests.
  Send(request("67", "XA123BC"));
  EXPECT_EQ(Row(24), msg::kPdccBadFollowUp);
  Send(request("FD", ""));
  EXPECT_EQ(Row(24), "*** TARGA MANCANTE ***");
  EXPECT_EQ(config.store.All("PDCC").size(), 3u);

  // View by the booking code the caller got back; reprint by booking code and plate after 4 tabs.
  Send("*DCCVV  OPER0000TP00001");
  EXPECT_EQ(Row(24), "VISUALIZZAZIONE EFFETTUATA");
  EXPECT_EQ(testing::Trimmed(session->Screen().Value("Targa")), "EF456GH");
  out.sent.clear();
  Send("*DCCRP  OPER0000ZZ\t\t\t\tFG789KL");
  EXPECT_EQ(Row(24), "RISTAMPA EFFETTUATA");
  EXPECT_NE(out.sent.find("(RISTAMPA)"), std::string::npos);
  EXPECT_NE(out.sent.find("FG789KL"), std::string::npos);
}

}  // namespace
}  // namespace fendrix::mctc
