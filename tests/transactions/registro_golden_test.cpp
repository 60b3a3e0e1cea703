// Registry updates submitted through the facade to mctc-sim over real telnet, each on a vehicle just
// acquired: the bytes the host journals equal a golden file composed by hand from the screens' field
// order and the schema widths, and the outcome is what the caller must find.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/golden_bytes.h"
#include "tests/transactions/percorsi.h"
#include "transactions/clsST00.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;
using fendrix::test::ReadAll;
using fendrix::test::Source;
using fendrix::test::Visible;

namespace {

constexpr double kScala = 0.1;

struct Caso {
  const char* name;  // examples/registro/<name>.xml, golden registro_<name>.raw
  const char* tipoPratica;
  std::int32_t result;
  const char* blocco;
  const char* esito;  // GL_ESITO holds it
  bool stampa;        // a printout was collected
  const char* cic;    // CICdiRitorno
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.name; }

class AggiornamentiOnHost : public ::testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-registro-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directory(dir_ + "/journal");
    fendrix::platform::SetTimeScale(kScala);
    // The printout follows the answer by half a second (scaled), so the message the driver reads is the
    // host's answer, not the end-of-print mark.
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        std::vector<std::string>{"--journal", dir_ + "/journal", "--print-delay-ms", "5000"}, kScala);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }
  std::int32_t Invia(clsPrenota& p, const std::string& documento) {
    return p.XML_Read_And_Send(false, Source("examples/schemas/"), Source("examples/" + documento), true, 0);
  }
  std::string Journal(std::size_t size) {
    const std::string path = dir_ + "/journal/1.raw";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string bytes;
    while (std::chrono::steady_clock::now() < deadline) {
      bytes = ReadAll(path);
      if (bytes.size() >= size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return bytes;
  }

  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_P(AggiornamentiOnHost, JournalMatchesGoldenAndOutcomeIsClear) {
  const Caso& c = GetParam();
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    ASSERT_EQ(Invia(prenota, "st00/completo.xml"), 0) << prenota.GL_ESITO();
    ASSERT_EQ(prenota.CICdiRitorno(), "51000007");  // the examples name the first vehicle of a fresh host
    EXPECT_EQ(Invia(prenota, std::string("registro/") + c.name + ".xml"), c.result) << prenota.GL_ESITO();
    EXPECT_EQ(prenota.TipoPratica(), c.tipoPratica);
    EXPECT_EQ(prenota.GL_BLOCCO(), c.blocco);
    EXPECT_NE(prenota.GL_ESITO().find(c.esito), std::string::npos) << prenota.GL_ESITO();
    EXPECT_EQ(prenota.BufferStampa().empty(), !c.stampa) << prenota.BufferStampa();
    EXPECT_EQ(prenota.CICdiRitorno(), c.cic);
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  const std::string golden =
      ReadAll(Source(std::string("tests/transactions/golden/registro_") + c.name + ".raw"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
}

INSTANTIATE_TEST_SUITE_P(
    Registro, AggiornamentiOnHost,
    ::testing::Values(
        Caso{"st30", "ST30", 0, "ST30", "VARIAZIONE CAUSALE EFFETTUATA", true, ""},
        Caso{"st40", "ST40", 0, "ST40", "VARIAZIONE LICENZA EFFETTUATA", true, ""},
        Caso{"st50_due_persone", "ST50", 0, "ST50_KO", "ACQUISIZIONE SOGGETTI EFFETTUATA", true, "51000007"},
        Caso{"st50_una_persona", "ST50", 0, "ST50", "ACQUISIZIONE SOGGETTI EFFETTUATA", true, "51000007"},
        Caso{"st60", "ST60", 0, "ST60", "VARIAZIONE INTESTATARIO EFFETTUATA", true, "51000007"},
        Caso{"st60_a", "ST60-A", 0, "ST60", "SENZA STAMPA", false, ""},
        Caso{"st61", "ST61", 0, "ST61", "VARIAZIONE SOGGETTO EFFETTUATA", true, "51000007"},
        Caso{"st61_a", "ST61-A", 0, "ST61-A", "SENZA STAMPA", false, ""},
        Caso{"st61_targa", "ST61", 0, "ST61", "VARIAZIONE SOGGETTO EFFETTUATA", true, "51000007"},
        Caso{"st61_senza_chiave", "ST61", 1, "SET", "VEICOLO NON PRESENTE IN ARCHIVIO", false, ""},
        Caso{"st62", "ST62", 0, "ST62", "CANCELLAZIONE EFFETTUATA", true, "51000007"},
        Caso{"st63", "ST63", 0, "ST63", "VARIAZIONE UFFICIO EFFETTUATA", true, "51000007"},
        Caso{"st64", "ST64", 0, "ST64", "RADIAZIONE EFFETTUATA", true, "51000007"},
        Caso{"st70", "ST70", 0, "ST70", "VARIAZIONE INTESTATARIO EFFETTUATA", true, ""},
        Caso{"st70_a", "ST70-A", 0, "ST70", "SENZA STAMPA", false, ""},
        Caso{"st71", "ST71", 0, "ST71", "VARIAZIONE RESIDENZA EFFETTUATA", true, ""},
        Caso{"st71_a", "ST71-A", 0, "ST71", "SENZA STAMPA", false, ""}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.name); });

// The "-A" case types type exactly what their plain types type, but for the mode "AA" in place of "ST".
TEST(AggiornamentiGolden, VariantsDifferOnlyInTheirMode) {
  for (const char* tipo : {"st60", "st61", "st70", "st71"}) {
    SCOPED_TRACE(tipo);
    const std::string st =
        ReadAll(Source(std::string("tests/transactions/golden/registro_") + tipo + ".raw"));
    const std::string aa =
        ReadAll(Source(std::string("tests/transactions/golden/registro_") + tipo + "_a.raw"));
    ASSERT_EQ(st.size(), aa.size());
    std::string diversi;
    for (std::size_t i = 0; i < st.size(); ++i)
      if (st[i] != aa[i]) diversi += std::string(1, st[i]) + aa[i];
    EXPECT_EQ(diversi, "SATA");
  }
}

// A cancellation is seen by a later enquiry of the plate's status on the same host.
TEST_F(AggiornamentiOnHost, CancellationIsSeenByALaterEnquiry) {
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  ASSERT_EQ(Invia(prenota, "st00/completo.xml"), 0) << prenota.GL_ESITO();
  ASSERT_EQ(Invia(prenota, "registro/st62.xml"), 0) << prenota.GL_ESITO();
  std::string letto;
  ASSERT_EQ(fendrix::VisualizzaStatoTargaST20(prenota.Sessione(), "AFG678HK", "RSSMRA70A01F205Z", letto), 0);
  EXPECT_EQ(letto.substr(0, letto.find('#')), "CESSATA");
  // A cancelled vehicle takes no further update.
  EXPECT_EQ(Invia(prenota, "registro/st30.xml"), 1);
  EXPECT_EQ(prenota.GL_ESITO(), "VEICOLO NON PRESENTE IN ARCHIVIO");
  EXPECT_EQ(prenota.GL_BLOCCO(), "SET");
  prenota.StopGlink();
}

}  // namespace
