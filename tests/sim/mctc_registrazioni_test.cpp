// The registration host logic without sockets: the PR67, PR89 and PO89 screens laid out where the
// drivers type (widths as the schemas declare them) with the labels the outcome reader awaits on the
// follow-up screens only; character-mode forms taken on once the terminal falls quiet, INVIO after
// that absorbed, a printout waiting for INVIO; the goods-transport step leading to PR67.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/xml_document.h"
#include "sim/mctc/host_session.h"
#include "sim/mctc/registrazioni.h"
#include "sim/mctc/screen_def.h"
#include "tests/sim/sim_client.h"

namespace fendrix::mctc {
namespace {

std::string Source() { return testing::SimProcess::SourceDir(); }

// Output whose quiet timer the test fires by hand.
class ClockedOutput : public HostOutput {
 public:
  void Send(std::string bytes) override { sent += bytes; }
  void Pause(int) override {}
  void Close() override {}
  void AfterQuiet(int, std::function<void()> fn) override { pending = std::move(fn); }
  std::string sent;
  std::function<void()> pending;
};

TEST(RegistrazioniScreens, LaidOutWhereTheDriversTypeAndReadersLook) {
  ScreenLibrary lib;
  lib.LoadFolder(Source() + "/sim/mctc/screens");
  auto text = [&](const std::string& name) {
    std::string t;
    for (const auto& r : lib.ByName(name)->rows) t += r + "\n";
    return t;
  };
  struct Schermo {
    std::string name, schema;
    std::vector<std::string> labels, notLabels;
  };
  const std::vector<Schermo> schermi = {
      {"pr67", "PR67", {}, {"Marca Operativa", "merci pericolose", "comproprietario"}},
      {"pr12", "PR67", {"Marca Operativa", "Comune Concedente/Iscriz.Albo"}, {"comproprietario"}},
      {"pr13", "PR67", {"merci pericolose"}, {"comproprietario"}},
      {"pr16", "PR67", {"comproprietario", "*R16"}, {}},
      {"pr89", "PR89", {}, {"Marca Operativa", "merci pericolose", "comproprietario"}},
      {"pr89-12", "PR89", {"Marca Operativa", "Comune Concedente/Iscrizione Albo"}, {"comproprietario"}},
      {"pr89-13", "PR89", {"merci pericolose", "Descrittive e riempire"}, {"comproprietario"}},
      {"po89", "PO89", {}, {"DIGITARE LA FUNZIONE"}},
      {"po16", "PO89", {}, {"DIGITARE LA FUNZIONE"}},
  };
  for (const auto& s : schermi) {
    SCOPED_TRACE(s.name);
    const ScreenDef* def = lib.ByName(s.name);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->typeAhead);
    for (const auto& l : s.labels) EXPECT_TRUE(text::ContainsNoCase(text(s.name), l)) << l;
    for (const auto& l : s.notLabels) EXPECT_FALSE(text::ContainsNoCase(text(s.name), l)) << l;
    std::string error;
    auto schema = platform::XmlSchema::Load(Source() + "/examples/schemas/" + s.schema + ".xsd", error);
    ASSERT_TRUE(schema) << error;
    for (const auto& f : def->fields) {
      for (const auto& p : f.parts)
        EXPECT_EQ(def->rows[p.row - 1].substr(p.col - 1, p.width), std::string(p.width, '_')) << f.name;
      // A field named like an element (the company's address and the third party carry a suffix)
      // is exactly as wide as the element.
      std::string element = f.name;
      for (const char* suffix : {"Azienda", "Terzo"})
        if (element.size() > std::string(suffix).size() && element.ends_with(suffix) &&
            element != "TipoAzienda")
          element.resize(element.size() - std::string(suffix).size());
      if (auto w = schema->MaxLength(element)) {
        EXPECT_EQ(f.Width(), *w) << f.name;
      }
    }
  }
  EXPECT_EQ(lib.ByName("pr89-12")->continues, "*R12");
  EXPECT_EQ(lib.ByName("pr89-13")->continues, "*R13");
}

class RegistrazioniHost : public ::testing::Test {
 protected:
  RegistrazioniHost() {
    config.screens.LoadFolder(Source() + "/sim/mctc/screens");
    config.users.Parse("OPER000001:PASSWD01\n", "test");
    config.app = MakeStandardApplication();
    session = std::make_unique<HostSession>(config, out, nullptr);
    session->Start();
    Type("tjbgr\rOPER000001PASSWD01\r");
  }
  void Type(const std::string& keys) { session->Receive(keys); }
  std::string Row(int r) { return testing::Trimmed(session->Picture().Row(r)); }
  std::string Screen() const { return session->Screen().Screen() ? session->Screen().Screen()->name : ""; }
  // The terminal falls quiet: the host's timer fires, if one is set.
  bool Quiet() {
    if (!out.pending) return false;
    auto fn = std::move(out.pending);
    out.pending = nullptr;
    fn();
    return true;
  }

  // A PO89 main screen as the driver types it (tabs over the empty fields).
  static std::string Po89(const std::string& followUp, const std::string& holders, const std::string& cf) {
    std::string s = "II" + followUp + "OPER0000" + "AG01-00001" + "\t" + "A" + "GC789EF " + "T " + "300" +
                    "AG01" + "MI01" + "\t\t\t" + "OMA312000017    " + "ZFA31200000700189   " + holders + "P";
    std::string person = "ROSSI" + std::string(21, ' ') + "MARIO" + std::string(15, ' ') + "M" + "\t" +
                         "01011970" + "MI" + "MILANO" + std::string(19, ' ') + "ITA" + "MI" + "MILANO" +
                         std::string(19, ' ');
    return s + person + cf + "\t\t\t" + person + "RSSMRA70A01F205Z" + "\t\t\t" + "\t";
  }

  HostConfig config;
  ClockedOutput out;
  std::unique_ptr<HostSession> session;
};

// A character-mode form waits for the terminal to fall quiet; a key typed first keeps it; INVIO
// after the host took it on does not book it twice.
TEST_F(RegistrazioniHost, FormTakenOnOnceQuietAndInvioAfterwardsAbsorbed) {
  Type("\x05PO89\r");
  ASSERT_EQ(Screen(), "po89");
  const std::string form = Po89("FD", "0", "RSSMRA70A01F205Z");
  Type(form.substr(0, 40));
  EXPECT_FALSE(out.pending) << "not yet at the last field";
  Type(form.substr(40));
  ASSERT_TRUE(out.pending);
  Type("\x05");
  EXPECT_FALSE(out.pending) << "a key cancels the wait";
  EXPECT_FALSE(Quiet());

  Type("\x05PO89\r");
  Type(form);
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(Row(24), "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001");
  Type("\r");
  EXPECT_EQ(Row(24), "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001");
  EXPECT_EQ(config.store.All("PO89").size(), 1u);
}

// Further holders: the host asks for the next screen's function on row 24; a holder without fiscal
// code is refused there; follow-up codes that disagree with the count are refused on the main screen.
TEST_F(RegistrazioniHost, Po89FurtherHoldersAndRefusals) {
  Type("\x05PO89\r");
  Type(Po89("FD", "1", "RSSMRA70A01F205Z"));
  Quiet();
  EXPECT_EQ(Row(24), msg::kPoFollowUpMismatch);
  Type("\x05PO89\r");
  Type(Po89("16", "1", "\t"));
  Quiet();
  EXPECT_EQ(Row(24), msg::kRegOwnerFiscalCodeMissing);
  Type("\x05PO89\r");
  Type(Po89("16", "1", "RSSMRA70A01F205Z"));
  Quiet();
  ASSERT_EQ(Screen(), "po16");
  EXPECT_EQ(Row(24), "DIGITARE LA FUNZIONE");
  const std::string holder = "IIFDOPER0000AG01-00001       1BIANCHI" + std::string(19, ' ') + "LUCIA" +
                             std::string(15, ' ') + "F\t01021975TOTORINO" + std::string(19, ' ') + "ITA";
  Type(holder + "\t" + "MIMILANO" + std::string(19, ' ') + "\t\t\t\t");
  Quiet();
  EXPECT_EQ(Row(24), msg::kRegCoOwnerFiscalCodeMissing);
  Type("\x05*O16" + holder + "BNCLCU75B41L219K" + "MIMILANO" + std::string(19, ' ') + "\t\t\t\t");
  Quiet();
  EXPECT_EQ(Row(24), "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001");
}

// The goods-transport step with follow-up 67 records the request and opens PR67 with a full-row
// notice; a printout (ST) waits for INVIO; the plate left blank is assigned.
TEST_F(RegistrazioniHost, GoodsTransportStepLeadsToPr67AndThePrintoutWaitsForInvio) {
  Type("\x05PDCC\r");
  Type(
      "\x05*DCCII67OPER0000AG01-00001       A\tI 100MI01AG01        OMA312000017    ZFA31200000765432        "
      "   "
      "01TLM00098765\r");
  ASSERT_EQ(Screen(), "pr67") << Row(24);
  EXPECT_EQ(Row(24).size(), 80u);
  EXPECT_TRUE(Row(24).starts_with("RICHIESTA AUTOTRASPORTO TP00001 REGISTRATA")) << Row(24);
  EXPECT_TRUE(Row(24).ends_with(".. PROSEGUIRE CON PR67 FUNZIONE VR")) << Row(24);

  const std::string main = "VRST" + std::string("OPER0000") + "AG01-00001" + "\t" + "A" + "\t\t" + "N" +
                           "I " + "01" + "100" + "MI01" + "AG01" + "\t\t\t" + "\t" + "ROSSI" +
                           std::string(21, ' ') + "MARIO" + std::string(15, ' ') + "\t" + "00" + "\t\t\t" +
                           std::string(10, '\t') + "RSSMRA70A01F205Z" + "OMA312000017    " +
                           "ZFA31200000765432   " + std::string(22, '\t') + "P";
  Type(main);
  EXPECT_FALSE(out.pending) << "a printout is only started by INVIO";
  out.sent.clear();
  Type("\r");
  EXPECT_EQ(Row(24), "STAMPA EFFETTUATA - PRATICA TP00002");
  EXPECT_NE(out.sent.find("\x1b[5i"), std::string::npos);
  EXPECT_NE(out.sent.find("AUTOTRASPORTO MERCI: RICHIESTA TP00001"), std::string::npos);
  EXPECT_NE(out.sent.find("FX002ZA"), std::string::npos) << "the plate the host assigned";
  // Funzione VR needs a goods-transport step under way.
  Type("\x05PR67\r");
  Type(main);
  Type("\r");
  EXPECT_EQ(Row(24), msg::kRegNoPdcc);
}

}  // namespace
}  // namespace fendrix::mctc
