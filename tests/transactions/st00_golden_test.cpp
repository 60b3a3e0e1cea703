// Registry acquisitions submitted through the facade to mctc-sim over real telnet: the bytes the host
// journals equal a golden file composed by hand from the screens' field order and the schema widths,
// one per path through the acquisition screens; a host refusal leaves the step it stopped at in
// GL_BLOCCO; an acquired vehicle reads back, page by page, with the values that were typed; a plate's
// status reads back for its assignee.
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

// Waits shortened tenfold: the 8 s echo wait still leaves 800 ms for a loaded machine.
constexpr double kScala = 0.1;

class RegistroOnHost : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-st00-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directory(dir_ + "/journal");
    fendrix::platform::SetTimeScale(kScala);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        std::vector<std::string>{"--journal", dir_ + "/journal", "--print-delay-ms", "1000"}, kScala);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }

  std::int32_t Invia(clsPrenota& p, const std::string& documento, bool fSend = true) {
    return p.XML_Read_And_Send(false, Source("examples/schemas/"), Source("examples/st00/" + documento),
                               fSend, 0);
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

struct Percorso {
  const char* name;  // examples/st00/<name>.xml, golden st00_<name>.raw
  const char* plate;
  const char* blocco;  // the last step typed
  const char* cf;      // the principal person's fiscal code
};

void PrintTo(const Percorso& p, std::ostream* os) { *os << p.name; }

class PercorsiST00 : public RegistroOnHost, public ::testing::WithParamInterface<Percorso> {};

// Each path ends with "ST" on ST10 (or with ST10 itself): the host confirms, asks for a key, then
// prints; the plate and the CIC come from the printout.
TEST_P(PercorsiST00, JournalMatchesGoldenAndTheVehicleIsAcquired) {
  const Percorso& c = GetParam();
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    EXPECT_EQ(Invia(prenota, std::string(c.name) + ".xml"), 0) << prenota.GL_ESITO();
    EXPECT_EQ(prenota.GL_ESITO(), "VEICOLO IN ARCHIVIO  STAMPA IN CORSO");
    EXPECT_EQ(prenota.TipoPratica(), "ST10");
    EXPECT_EQ(prenota.GL_BLOCCO(), c.blocco);
    EXPECT_EQ(prenota.CFdiRitorno(), c.cf);
    EXPECT_EQ(prenota.TargaDiRitorno(), c.plate);
    EXPECT_EQ(prenota.CICdiRitorno().size(), 8u);
    EXPECT_EQ(prenota.CodicePrenotazione(), prenota.CICdiRitorno());
    EXPECT_NE(prenota.BufferStampa().find("PROTOCOLLO CIC " + prenota.CICdiRitorno()), std::string::npos)
        << prenota.BufferStampa();
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  const std::string golden =
      ReadAll(Source(std::string("tests/transactions/golden/st00_") + c.name + ".raw"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
}

INSTANTIATE_TEST_SUITE_P(
    Registro, PercorsiST00,
    ::testing::Values(Percorso{"solo_st", "AB123CD", "ST10-02", ""},
                      Percorso{"persone", "BC234DE", "ST_KO", "RSSMRA70A01F205Z"},
                      Percorso{"persone_revisione", "CD345EF", "ST_KO", "RSSMRA70A01F205Z"},
                      Percorso{"revisione", "DE456FG", "ST_KO", ""},
                      Percorso{"tecnico", "EF567GH", "ST_KO", ""},
                      Percorso{"completo", "FG678HK", "ST_KO", "RSSMRA70A01F205Z"},
                      Percorso{"persone_tecnico", "GH789KL", "ST_KO", "RSSMRA70A01F205Z"}),
    [](const ::testing::TestParamInfo<Percorso>& info) { return std::string(info.param.name); });

// Filled in, never transmitted: the ST10 screen is typed without its Enter, no final message comes,
// the case is not acquired and no plate is returned.
TEST_F(RegistroOnHost, WithoutSendingTheFormIsTypedAndNothingIsAcquired) {
  {
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
    EXPECT_EQ(Invia(prenota, "solo_st.xml", false), 1);
    EXPECT_EQ(prenota.GL_BLOCCO(), "ST10-02");
    EXPECT_EQ(prenota.TargaDiRitorno(), "");
    EXPECT_EQ(prenota.BufferStampa(), "");
    prenota.StopGlink();
  }
  const std::string golden = ReadAll(Source("tests/transactions/golden/st00_solo_st_senza_invio.raw"));
  EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
}

// A refusal of the host at each step that can meet one: the step stays in GL_BLOCCO, the host's text is
// the outcome, nothing is printed.
TEST_F(RegistroOnHost, HostRefusalLeavesTheStepReached) {
  struct Caso {
    const char* documento;
    const char* blocco;
    const char* esito;
  };
  const Caso casi[] = {
      {"solo_st.xml", "SET", "TARGA GIA' PRESENTE IN ARCHIVIO"},  // the same plate a second time
      {"telaio_mancante.xml", "ST10-02", "TELAIO MANCANTE"},
      {"secondo_senza_nome.xml", "ST11", "COGNOME O DENOMINAZIONE MANCANTE"},
      {"revisione_data_errata.xml", "ST12", "DATA REVISIONE ERRATA"},
  };
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  ASSERT_EQ(Invia(prenota, "solo_st.xml"), 0) << prenota.GL_ESITO();
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.documento);
    EXPECT_EQ(Invia(prenota, c.documento), 1);
    EXPECT_EQ(prenota.GL_BLOCCO(), c.blocco);
    EXPECT_EQ(prenota.GL_ESITO(), c.esito);
    EXPECT_EQ(prenota.BufferStampa(), "");
    EXPECT_EQ(prenota.TargaDiRitorno(), "");
  }
  prenota.StopGlink();
}

// What was typed comes back from the enquiry pages: page 1 (the vehicle and its principal person),
// then 02 (the lessee), 03 (the last test) and 04 (the technical data, zero-filled as typed; the power
// shown with its decimal comma reads back without it). A vehicle with nothing on pages 02 to 04 reads
// back shorter.
TEST_F(RegistroOnHost, AcquiredVehicleReadsBackWithTheTypedValues) {
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  ASSERT_EQ(Invia(prenota, "completo.xml"), 0) << prenota.GL_ESITO();
  ASSERT_EQ(Invia(prenota, "solo_st.xml"), 0) << prenota.GL_ESITO();

  std::string letto;
  ASSERT_EQ(fendrix::VisualizzaVeicoloST10(prenota.Sessione(), "AFG678HK", letto), 0)
      << fendrix::TestoSchermo;
  const std::string pagina1 =
      "A#FG678HK#MI1#AG01#ZFA31200000123456##X12345678#S#15032024#ROSSI#MARIO#01/01/1970#MILANO#MI##M##"
      "RSSMRA70A01F205Z###MILANO#MI#VIA   ROMA                               12#2#M1P####";
  const std::string pagina2 =
      "#######LEASING ITALIA S.P.A.#01234567890#SPA##ROMA#RM#VIALE EUROPA                             "
      "100#31122029#";
  const std::string pagina3 = "AF1234567890#01#MI0012345678#10052025#";
  const std::string pagina4 =
      "FIAT 312 PANDA#169A4000#01242#00051#005500#M5######BENZINA######0080#3000#05#03650#01640#1420#";
  // Page 02 of a company: no name, no birth data; the empty birth place still has its two parts.
  EXPECT_EQ(letto, pagina1 + pagina2 + pagina3 + pagina4);

  letto = "prima#";
  ASSERT_EQ(fendrix::VisualizzaVeicoloST10(prenota.Sessione(), "AAB123CD", letto), 0);
  EXPECT_EQ(
      letto,
      "prima#A#AB123CD#MI1#AG01#ZFA31200000123456#OMA312000017#X12345678#S#15032024###############0#M1P####");

  letto.clear();
  EXPECT_EQ(fendrix::VisualizzaVeicoloST10(prenota.Sessione(), "AZZ999ZZ", letto), 1);
  EXPECT_EQ(prenota.GL_ESITO(), "VEICOLO NON PRESENTE IN ARCHIVIO");
  EXPECT_EQ(letto, "");
  prenota.StopGlink();
}

// The plate-status screen for the assignee's fiscal code; another code is refused with the host's text.
TEST_F(RegistroOnHost, PlateStatusReadsBackForItsAssignee) {
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0);
  ASSERT_EQ(Invia(prenota, "completo.xml"), 0) << prenota.GL_ESITO();
  const std::string cic = prenota.CICdiRitorno();
  std::string oggi = prenota.BufferStampa().substr(prenota.BufferStampa().find(" DEL ") + 5, 10);

  std::string letto;
  ASSERT_EQ(fendrix::VisualizzaStatoTargaST20(prenota.Sessione(), "AFG678HK", "RSSMRA70A01F205Z", letto), 0)
      << fendrix::TestoSchermo;
  EXPECT_EQ(letto, "ASSEGNATA - VEICOLO IN CIRCOLAZIONE#" + oggi + "###" + oggi + "#" + cic +
                       "#FIAT 312 PANDA#15/03/2024#CC" + cic + "#");
  // The host's request for the fiscal code stays the outcome text.
  EXPECT_EQ(prenota.GL_ESITO(), "DIGITARE CODICE FISCALE ASSEGNATARIO");

  letto.clear();
  EXPECT_EQ(fendrix::VisualizzaStatoTargaST20(prenota.Sessione(), "AFG678HK", "BNCNNA75B41H501Y", letto), 1);
  EXPECT_EQ(letto, "");
  EXPECT_EQ(prenota.GL_ESITO(), "CODICE FISCALE NON CORRISPONDENTE ALL'ASSEGNATARIO");
  prenota.StopGlink();
}

}  // namespace
