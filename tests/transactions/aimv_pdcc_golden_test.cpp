// AIMV and PDCC cases submitted through the facade to mctc-sim over real telnet: the bytes the host
// journals for the connection equal a golden file composed by hand from the screens' field order and
// the schema widths, and each case leaves the outcome and the returned fields the caller reads.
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
#include "transactions/clsAIMV.h"
#include "transactions/clsPDCC.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;
using fendrix::test::ReadAll;
using fendrix::test::Source;
using fendrix::test::Visible;

namespace {

// One submission of a case and what the caller must find afterwards.
struct Invio {
  std::string documento;  // under examples/
  std::int16_t prenota;
  bool fSend;
  std::int32_t result;
  std::string esitoHas;
  std::function<void(clsPrenota&)> verifica;
};

struct Caso {
  const char* name;
  std::vector<Invio> invii;
  std::string golden;  // tests/transactions/golden/<golden>
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.name; }

// Waits shortened tenfold: the 8 s echo wait still leaves 800 ms for a loaded machine.
constexpr double kScala = 0.1;

class AimvPdccOnHost : public ::testing::TestWithParam<Caso> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-aimv-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directory(dir_ + "/journal");
    fendrix::platform::SetTimeScale(kScala);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        // The enquiry's printout must come after the driver has read the notice before it.
        std::vector<std::string>{"--journal", dir_ + "/journal", "--print-delay-ms", "10000"}, kScala);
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

  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_P(AimvPdccOnHost, JournalMatchesGoldenAndOutcomeIsClear) {
  const Caso& c = GetParam();
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    for (const Invio& i : c.invii) {
      SCOPED_TRACE(i.documento);
      EXPECT_EQ(prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                          Source("examples/" + i.documento), i.fSend, i.prenota),
                i.result)
          << prenota.GL_ESITO();
      EXPECT_NE(prenota.GL_ESITO().find(i.esitoHas), std::string::npos) << prenota.GL_ESITO();
      if (i.verifica) i.verifica(prenota);
    }
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  const std::string golden = ReadAll(Source("tests/transactions/golden/" + c.golden));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
}

// A registered vehicle shown again the way the view operation asks for it ("*IMVVV", the company, 178
// blanks, the chassis, the type; awaiting "STATO") and read back with EstraiDatiAIMV from the host's own
// view screen; a PDCC case shown by its booking code reads nothing.
TEST_F(AimvPdccOnHost, RegisteredVehicleReadsBackFromTheViewScreen) {
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
  ASSERT_EQ(prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                      Source("examples/aimv/ii_privato.xml"), true, 0),
            0)
      << prenota.GL_ESITO();
  const std::string p = prenota.CodiceImpresaDiRitorno() + prenota.TelaioDiRitorno();
  ASSERT_EQ(p.size(), 27u);
  const std::string telaio = p.substr(7, 20);
  auto& host = prenota.Sessione();
  ASSERT_EQ(host.SetFunction("AIMV"), 1);
  bool inizio = true;
  std::string eco = telaio;
  int inConnessione = 0;
  host.InviaStringa("*IMVVV" + p.substr(0, 6) + std::string(178, ' ') + telaio + p.substr(6, 1), true, inizio,
                    eco, "AIMV", inConnessione, "II", false);
  EXPECT_NE(host.GetMessage(1, "").find("VISUALIZZAZIONE EFFETTUATA"), std::string::npos);

  fendrix::clsAIMV driver(host);
  std::string letto;
  EXPECT_EQ(driver.EstraiDatiAIMV(letto), 0) << fendrix::TestoSchermo;
  EXPECT_EQ(letto,
            "MI#1234#ROSSI#MARIO#RSSMRA70A01F205Z#01234567890#ZFA31200000123456#A#N#OMA312000017#05/11/2026#"
            "FT 2026/118#00012500,05#BRNGPP60D15F205W#BRUNO GIUSEPPE#ROSSI AUTOMOBILI S.R.L.####")
      << fendrix::TestoSchermo;

  ASSERT_EQ(prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                      Source("examples/pdcc/prenotazione.xml"), true, 1),
            0)
      << prenota.GL_ESITO();
  const std::string codice = prenota.CodicePrenotazione();
  ASSERT_EQ(host.SetFunction("PDCC"), 1);
  // The view awaits the operator number as the host shows it: its first 2 characters, "/", the next 4.
  inizio = true;
  eco = "OP/ER00";
  host.InviaStringa("*DCCVV  OPER0000" + codice, true, inizio, eco, "", inConnessione, "", false);
  EXPECT_NE(host.GetMessage(1, "").find("VISUALIZZAZIONE EFFETTUATA"), std::string::npos);
  std::string schermata = "kept";
  EXPECT_EQ(fendrix::clsPDCC(host).EstraiDatiPDCC(schermata, codice), 0);
  EXPECT_EQ(schermata, "kept");
  prenota.StopGlink();
}

// The protocol number of an AIMV registration comes from its printout.
void Protocollo(clsPrenota& p) {
  auto at = p.BufferStampa().find("Prot. n. ");
  ASSERT_NE(at, std::string::npos) << p.BufferStampa();
  EXPECT_EQ(p.CodicePrenotazione(), p.BufferStampa().substr(at + 9, 8));
  EXPECT_EQ(p.CodicePrenotazione().find_first_not_of("0123456789"), std::string::npos);
}

const Invio kII{"aimv/ii_privato.xml", 0, true, 0, "ACQUISIZIONE EFFETTUATA", [](clsPrenota& p) {
                  EXPECT_EQ(p.TipoPratica(), "AIMV");
                  EXPECT_EQ(p.GL_BLOCCO(), "AIMV-II");
                  EXPECT_EQ(p.CausaleDiRitorno(), "II");
                  EXPECT_EQ(p.CodiceImpresaDiRitorno(), "MI1234");
                  EXPECT_EQ(p.TelaioDiRitorno(), "AZFA31200000123456   ");
                  Protocollo(p);
                }};

// Element descriptions of the document loading (transactions/documento_pratica.cpp).
const std::string kSenzaVenditore = "Elemento <Codice> (occorrenza 2) mancante nel documento";

INSTANTIATE_TEST_SUITE_P(
    Casi, AimvPdccOnHost,
    ::testing::Values(
        Caso{"aimv_ii", {kII}, "aimv_ii_privato.raw"},
        Caso{"aimv_ia",
             {{"aimv/ia_impresa.xml", 0, true, 0, "ACQUISIZIONE EFFETTUATA",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.GL_BLOCCO(), "AIMV-IA");
                 EXPECT_EQ(p.CausaleDiRitorno(), "IA");
                 EXPECT_EQ(p.CodiceImpresaDiRitorno(), "RM0042");
                 EXPECT_EQ(p.TelaioDiRitorno(), "CWV1ZZZ7HZ8H012345   ");
                 Protocollo(p);
               }}},
             "aimv_ia_impresa.raw"},
        // The vehicle is registered first, then cancelled: the CI second screen is "*IMV" + "S".
        Caso{"aimv_ci",
             {kII,
              {"aimv/ci_cancellazione.xml", 0, true, 0, "CANCELLAZIONE EFFETTUATA",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.GL_BLOCCO(), "AIMV-CI");
                 EXPECT_EQ(p.CausaleDiRitorno(), "CI");
                 Protocollo(p);
               }}},
             "aimv_ci_cancellazione.raw"},
        // No operation: the first screen alone with two blanks for the operation; the host's enquiry
        // answers with a full-row notice (80 columns: not an error) and prints the register extract.
        Caso{"aimv_senza_operazione",
             {{"aimv/interrogazione.xml", 0, true, 0, "VEICOLI IN REGISTRO 000",
               [](clsPrenota& p) {
                 EXPECT_EQ(
                     p.GL_ESITO(),
                     "IMPRESA TO/0777 VERDI VEICOLI INDUSTRIALI S.P.A.         VEICOLI IN REGISTRO 000");
                 EXPECT_EQ(p.GL_ESITO().size(), 80u);
                 EXPECT_EQ(p.GL_BLOCCO(), "AIMV");
                 EXPECT_EQ(p.CausaleDiRitorno(), "  ");
                 EXPECT_EQ(p.CodiceImpresaDiRitorno(), "TO0777");
                 EXPECT_NE(p.BufferStampa().find("ESTRATTO REGISTRO"), std::string::npos) << p.BufferStampa();
                 EXPECT_EQ(p.CodicePrenotazione(), "");
               }}},
             "aimv_interrogazione.raw"},
        Caso{"aimv_venditore_mancante",
             {{"aimv/venditore_mancante.xml", 0, true, 1, kSenzaVenditore,
               [](clsPrenota& p) {
                 EXPECT_EQ(p.GL_ESITO(), kSenzaVenditore);
                 EXPECT_EQ(p.GL_BLOCCO(), "");
                 EXPECT_EQ(p.CausaleDiRitorno(), "");
               }}},
             "nulla_digitato.raw"},
        Caso{"aimv_tipo_non_numerico",
             {{"aimv/tipo_non_numerico.xml", 0, true, 1, "Valore non numerico nell'elemento <TipoPratica>",
               nullptr}},
             "nulla_digitato.raw"},
        Caso{"pdcc_prenotazione",
             {{"pdcc/prenotazione.xml", 1, true, 0, "DOMANDA ACCETTATA",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.TipoPratica(), "PDCC");
                 EXPECT_EQ(p.GL_BLOCCO(), "PDCC");
                 EXPECT_EQ(p.CodicePrenotazione(), "TP00001");
                 EXPECT_EQ(p.CausaleDiRitorno(), "001");
                 EXPECT_EQ(p.DomandaDiRitorno(), "DC");
                 EXPECT_EQ(p.TargaDiRitorno(), "EF456GH ");
                 EXPECT_EQ(p.BufferStampa(), "");
               }}},
             "pdcc_prenotazione.raw"},
        Caso{"pdcc_stampa",
             {{"pdcc/stampa.xml", 2, true, 0, "STAMPA IN CORSO",
               [](clsPrenota& p) {
                 EXPECT_NE(p.BufferStampa().find("AUTORIZZAZIONE LM12345678"), std::string::npos)
                     << p.BufferStampa();
                 EXPECT_EQ(p.TargaDiRitorno(), "FG789KL ");
                 EXPECT_EQ(p.DomandaDiRitorno(), "DT");
               }}},
             "pdcc_stampa.raw"},
        Caso{"pdcc_registrazione",
             {{"pdcc/registrazione.xml", 0, true, 0, "REGISTRATA COME",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.CodicePrenotazione(), "");
                 EXPECT_EQ(p.BufferStampa(), "");
                 EXPECT_EQ(p.CausaleDiRitorno(), "010");
               }}},
             "pdcc_registrazione.raw"},
        // Typed, never transmitted: no success word, the return fields still name the case.
        Caso{"pdcc_senza_invio",
             {{"pdcc/prenotazione.xml", 1, false, 1, "Timeout di funzione",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.GL_ESITO(), "Timeout di funzione");
                 EXPECT_EQ(p.CausaleDiRitorno(), "001");
                 EXPECT_EQ(p.DomandaDiRitorno(), "DC");
                 EXPECT_EQ(p.TargaDiRitorno(), "EF456GH ");
               }}},
             "pdcc_senza_invio.raw"},
        Caso{"pdcc_rifiutata",
             {{"pdcc/targa_mancante.xml", 1, true, 1, "TARGA MANCANTE",
               [](clsPrenota& p) {
                 EXPECT_EQ(p.GL_ESITO(), "TARGA MANCANTE");
                 EXPECT_EQ(p.CausaleDiRitorno(), "001");
                 EXPECT_EQ(p.TargaDiRitorno(), "        ");
               }}},
             "pdcc_targa_mancante.raw"}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.name); });

}  // namespace
