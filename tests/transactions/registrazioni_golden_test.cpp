// PR67, PR89 and PO89 cases submitted through the facade to mctc-sim over real telnet: the bytes the
// host journals equal a golden file composed by hand from the screens' typing order and the schema
// widths (main screen, follow-up screens, co-owner groups), and each case leaves the outcome the
// caller reads. The PO89 driver is also worked on its own, without the facade.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/golden_bytes.h"
#include "tests/transactions/percorsi.h"
#include "transactions/clsPO89.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;
using fendrix::test::ReadAll;
using fendrix::test::Source;
using fendrix::test::Visible;

namespace {

struct Caso {
  const char* name;
  std::string documento;  // under examples/
  std::int16_t prenota;
  bool fSend;
  std::int32_t result;
  std::string esito;   // GL_ESITO as the caller reads it
  std::string blocco;  // GL_BLOCCO
  std::string golden;  // tests/transactions/golden/<golden>
  std::function<void(clsPrenota&)> verifica;
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.name; }

constexpr double kScala = 0.2;

class RegistrazioniOnHost : public ::testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-reg-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directory(dir_ + "/journal");
    fendrix::platform::SetTimeScale(kScala);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        std::vector<std::string>{"--journal", dir_ + "/journal", "--clock", "2026-10-20T10:00"}, kScala);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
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

  void ExpectGolden(const std::string& name) {
    const std::string golden = ReadAll(Source("tests/transactions/golden/" + name));
    ASSERT_FALSE(golden.empty()) << name;
    EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
  }

  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_P(RegistrazioniOnHost, JournalMatchesGoldenAndOutcomeIsClear) {
  const Caso& c = GetParam();
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    EXPECT_EQ(prenota.XML_Read_And_Send(false, Source("examples/schemas/"), Source("examples/" + c.documento),
                                        c.fSend, c.prenota),
              c.result)
        << prenota.GL_ESITO();
    EXPECT_EQ(prenota.GL_ESITO(), c.esito);
    EXPECT_EQ(prenota.GL_BLOCCO(), c.blocco);
    if (c.verifica) c.verifica(prenota);
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  ExpectGolden(c.golden);
}

// A printed registration: the CIC number and the plate come from the printout's second line.
std::function<void(clsPrenota&)> Stampata(const std::string& targa) {
  return [targa](clsPrenota& p) {
    EXPECT_EQ(p.TargaDiRitorno(), targa);
    EXPECT_EQ(p.CICdiRitorno(), "51000007");
    EXPECT_EQ(p.CodicePrenotazione(), "51000007");
    EXPECT_NE(p.BufferStampa().find("DOMANDA DI IMMATRICOLAZIONE"), std::string::npos) << p.BufferStampa();
  };
}

void Prenotata(clsPrenota& p) {
  EXPECT_EQ(p.CodicePrenotazione(), "TP00001");
  EXPECT_EQ(p.BufferStampa(), "");
}

const std::string kNessunProprietario =
    "Nessun soggetto con ruolo 1 (proprietario) nel documento: documento non inviato";

INSTANTIATE_TEST_SUITE_P(
    Casi, RegistrazioniOnHost,
    ::testing::Values(
        // Licence (12), descriptive line (13), one co-owner group carrying the final code.
        Caso{"pr67_licenza_descrittive_fd", "pr67/licenza_descrittive_due_soggetti.xml", 1, true, 0,
             "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001", "PR16", "pr67_licenza_descrittive_fd.raw",
             Prenotata},
        Caso{"pr67_licenza_descrittive_st", "pr67/licenza_descrittive_due_soggetti.xml", 2, true, 0,
             "STAMPA EFFETTUATA  PRATICA TP00001", "PR16", "pr67_licenza_descrittive_st.raw",
             [](clsPrenota& p) {
               Stampata("GB123CD")(p);
               EXPECT_NE(p.BufferStampa().find("COINTESTATARIO BIANCHI LUCIA"), std::string::npos);
               EXPECT_NE(p.BufferStampa().find("LICENZA NCC000123"), std::string::npos);
             }},
        // Request type R: three subjects, count 02, no co-owner screen; the printout names none.
        Caso{"pr67_richiesta_r", "pr67/richiesta_r.xml", 2, true, 0, "STAMPA EFFETTUATA  PRATICA TP00001",
             "PR67", "pr67_richiesta_r.raw",
             [](clsPrenota& p) {
               Stampata("GB123CD")(p);
               EXPECT_EQ(p.BufferStampa().find("COINTESTATARIO"), std::string::npos);
             }},
        // Goods-transport step first ("*DCC", one tab for the blank plate), then the main screen with VR;
        // GL_BLOCCO stays "PDCC"; the host assigns the plate.
        Caso{"pr67_merci_targa_vuota", "pr67/merci_targa_vuota.xml", 1, true, 0,
             "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00002", "PDCC", "pr67_merci_targa_vuota.raw",
             [](clsPrenota& p) { EXPECT_EQ(p.CodicePrenotazione(), "TP00002"); }},
        // An entity as co-owner (11 digits and a tab), no guardian nor lessee; only recorded (blank code).
        Caso{"pr67_cointestataria_societa", "pr67/cointestataria_societa.xml", 0, true, 0,
             "DOMANDA ACCETTATA  REGISTRATA CODICE PRENOTAZIONE TP00001", "PR16",
             "pr67_cointestataria_societa.raw", nullptr},
        Caso{"pr67_proprietario_senza_cf", "pr67/proprietario_senza_cf.xml", 1, true, 1,
             "CODICE FISCALE PROPRIETARIO MANCANTE", "PR67", "pr67_proprietario_senza_cf.raw", nullptr},
        Caso{"pr67_cointestatario_senza_cf", "pr67/cointestatario_senza_cf.xml", 1, true, 1,
             "CODICE FISCALE COMPROPRIETARIO MANCANTE", "PR16", "pr67_cointestatario_senza_cf.raw", nullptr},
        // Typed, never transmitted: a printout is only started by INVIO, so nothing happens on the host.
        Caso{"pr67_senza_invio", "pr67/richiesta_r.xml", 2, false, 1, "", "PR67", "pr67_senza_invio.raw",
             [](clsPrenota& p) { EXPECT_EQ(p.BufferStampa(), ""); }},
        Caso{"pr67_senza_proprietario", "pr67/senza_proprietario.xml", 1, true, 1, kNessunProprietario, "",
             "nulla_digitato.raw", nullptr},
        Caso{"pr67_telaio_mancante", "pr67/telaio_mancante.xml", 1, true, 1,
             "riga 16: Element 'CodVeicolo': This element is not expected. Expected is ( Telaio ).", "",
             "nulla_digitato.raw", nullptr},
        // The owner second in the list: its company block is typed; licence, goods and descriptions.
        Caso{"pr89_societa_leasing", "pr89/societa_leasing.xml", 1, true, 0,
             "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001", "PR16", "pr89_societa_leasing.raw", Prenotata},
        Caso{"pr89_solo_principale", "pr89/solo_principale.xml", 2, true, 0,
             "STAMPA EFFETTUATA  PRATICA TP00001", "PR89", "pr89_solo_principale.raw",
             [](clsPrenota& p) {
               Stampata("EL456MN")(p);
               EXPECT_NE(p.BufferStampa().find("AZIENDA LEASING ITALIA S.P.A."), std::string::npos);
             }},
        Caso{"po89_due_comproprietari", "po89/due_comproprietari.xml", 1, false, 0,
             "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001", "PO16", "po89_due_comproprietari.raw",
             [](clsPrenota& p) {
               Prenotata(p);
               EXPECT_EQ(p.CausaleDiRitorno(), "300");
               EXPECT_EQ(p.DomandaDiRitorno(), "T ");
               EXPECT_EQ(p.TargaDiRitorno(), "GC789EF ");
             }},
        Caso{"po89_senza_terzo", "po89/senza_terzo.xml", 1, true, 0,
             "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001", "PO89", "po89_senza_terzo.raw",
             [](clsPrenota& p) { EXPECT_EQ(p.TargaDiRitorno(), "\t\t"); }},
        Caso{"po89_comproprietario_senza_cf", "po89/comproprietario_senza_cf.xml", 1, true, 1,
             "CODICE FISCALE COMPROPRIETARIO MANCANTE", "PO16", "po89_comproprietario_senza_cf.raw",
             [](clsPrenota& p) { EXPECT_EQ(p.CausaleDiRitorno(), "300"); }}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.name); });

// clsPO89 created on its own on the session the facade connected: same keystrokes, same outcome.
TEST_F(RegistrazioniOnHost, Po89DriverWorksWithoutTheFacade) {
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    fendrix::clsPO89 driver;
    std::string xml = Source("examples/po89/due_comproprietari.xml"), xsd = Source("examples/schemas/");
    EXPECT_EQ(driver.Work_PO89(xml, xsd, true), 0) << fendrix::GL_ESITO;
    EXPECT_EQ(fendrix::GL_ESITO, "DOMANDA ACCETTATA CODICE PRENOTAZIONE TP00001");
    EXPECT_EQ(fendrix::CodicePrenotazione, "TP00001");
    std::string schermata = "kept";
    EXPECT_EQ(driver.EstraiDatiPO89(schermata, ""), 0);
    EXPECT_EQ(schermata, "kept");
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  ExpectGolden("po89_due_comproprietari.raw");
}

}  // namespace
