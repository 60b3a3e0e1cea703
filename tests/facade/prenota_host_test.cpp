// The facade against mctc-sim over real telnet, with the host's fault personalities: key-press
// requests, a printout that never ends, and the call made before Connessione.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;

namespace {

using fendrix::test::Source;

const std::string kSchemas = Source("examples/schemas/");
const std::string kPersona = Source("examples/agtp/persona.xml");

class PrenotaOnHost : public ::testing::Test {
 protected:
  // Each call makes a fresh temp folder and host process; the time scale is set here and also
  // passed to the host, so both sides shorten their waits by the same factor, and FENDRIX_REGISTRY
  // then points the facade at a config naming the host's port.
  void Start(const std::vector<std::string>& faults, double scale = 0.1) {
    char tmpl[] = "/tmp/fendrix-prenota-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fendrix::platform::SetTimeScale(scale);
    std::vector<std::string> args;
    for (const auto& f : faults) args.insert(args.end(), {"--fault", f});
    sim_ = std::make_unique<fendrix::testing::MctcSim>(args, scale);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  void TearDown() override {
    // The host process is stopped before its folder is removed; a second call finds sim_ already
    // empty and the folder already gone.
    sim_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string dir_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
};

TEST_F(PrenotaOnHost, CallBeforeConnessioneRaisesMancataInizializzazione) {
  Start({});
  clsPrenota prenota;
  try {
    // Connessione was never called, so the call must throw an automation error numbered 100 and
    // not return a result.
    prenota.XML_Read_And_Send(false, kSchemas, kPersona, true, 0);
    FAIL() << "no error before Connessione";
  } catch (const fendrix::ErroreAutomazione& e) {
    EXPECT_EQ(e.Numero(), 100);
    EXPECT_EQ(e.Descrizione(), "Mancata inizializzazione");
  }
}

TEST_F(PrenotaOnHost, KeyPressRequestsAreAnsweredUntilTheHostGivesUp) {
  const struct {
    const char* fault;
    std::int32_t result;
    std::string esito;  // exact, or empty to only require an answer free of "PREMERE"
  } cases[] = {
      {"premere-once", 0, ""},
      {"premere-forever", 100, "Messaggio di ritorno mancante"},
  };
  // premere-once expects 0 and a printout holding AB123CD; premere-forever expects 100 with the
  // missing-return-message answer once the host keeps asking.
  for (const auto& c : cases) {
    Start({c.fault});
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    EXPECT_EQ(prenota.XML_Read_And_Send(false, kSchemas, kPersona, true, 0), c.result) << c.fault;
    if (c.esito.empty()) {
      EXPECT_EQ(prenota.GL_ESITO().find("PREMERE"), std::string::npos) << prenota.GL_ESITO();
      EXPECT_NE(prenota.BufferStampa().find("AB123CD"), std::string::npos) << c.fault;
    } else {
      EXPECT_EQ(prenota.GL_ESITO(), c.esito) << c.fault;
    }
    prenota.StopGlink();
    // Stopping the emulator and tearing down by hand gives the next case its own host and folder,
    // since Start replaces sim_.
    TearDown();
  }
}

TEST_F(PrenotaOnHost, PrintoutThatNeverEndsTimesOut) {
  Start({"print-never-ends"}, 0.05);  // the 130 s print wait in 6.5 s
  clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
  // The print never ends, so the call fails with 100 once the print wait expires, and a return
  // plate is still reported.
  EXPECT_EQ(prenota.XML_Read_And_Send(false, kSchemas, kPersona, true, 0), 100);
  EXPECT_EQ(prenota.GL_ESITO(), "Timeout di stampa");
  EXPECT_EQ(prenota.TargaDiRitorno(), "AAB123CD");
}

}  // namespace
