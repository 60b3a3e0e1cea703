// Every fault personality of mctc-sim met by brisco run as an agency runs it: log in, select the AGTP
// function, type and transmit a case, read the host's message and its printout, disconnect. Each fault
// ends with the code and text the caller relies on, within its bound (the program ends by itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>

#include "tests/apps/program_run.h"
#include "tests/common/temp_dir.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fendrix::testing {
namespace {

struct Expected {
  const char* fault;
  int connessione;
  const char* status;      // GL_STATUS after Connessione
  int submission;          // -1: no submission line (nothing submitted after a failed login)
  const char* esito;       // part of the submission's GL_ESITO
  bool booked;             // a booking code came back
  bool printed;            // something of the printout was captured
  const char* stopStatus;  // GL_STATUS after StopGlink
};

// Shown by GoogleTest in place of the raw bytes of the case.
void PrintTo(const Expected& e, std::ostream* os) { *os << "fault " << e.fault; }

const Expected kCases[] = {
    {"none", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true, true,
     "Disconnesso OK"},
    {"refuse-login", 1, "ACCESSO NON CONSENTITO  UTENZA SOSPESA", -1, "", false, false, "Disconnesso OK"},
    {"expire-days=5", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true, true,
     "Disconnesso OK"},
    {"silent-start", 1, "Errore di timeout. Contattare Assistenza.", -1, "", false, false, "Disconnesso OK"},
    {"drop-at=login", 1, "Errore di timeout. Contattare Assistenza.", -1, "", false, false, "Non connesso"},
    {"drop-at=matricola", 1, "Errore di timeout. Contattare Assistenza.", -1, "", false, false,
     "Non connesso"},
    {"drop-at=menu", 1, "Errore di timeout. Contattare Assistenza.", -1, "", false, false, "Non connesso"},
    {"silent-after-transmit", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 100, "Timeout di stampa", false, false,
     "Disconnesso OK"},
    {"drop-at=agtp", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 1, "Timeout di funzione", false, false,
     "Non connesso"},
    {"echo-delay=150", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true, true,
     "Disconnesso OK"},
    {"premere-once", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true, true,
     "Disconnesso OK"},
    {"premere-forever", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 100, "Messaggio di ritorno mancante", false,
     false, "Disconnesso OK"},
    {"drop-at=print", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 100, "Timeout di stampa", true, true,
     "Non connesso"},
    {"print-never-ends", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 100, "Timeout di stampa", true, true,
     "Disconnesso OK"},
    {"garbage", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true, true,
     "Disconnesso OK"},
    {"split-print=200", 0, "CONNESSIONE AVVENUTA CON SUCCESSO", 0, "CODICE PRENOTAZIONE ASSEGNATO", true,
     true, "Disconnesso OK"},
};

class FaultMatrix : public ::testing::TestWithParam<Expected> {};

TEST_P(FaultMatrix, EndsWithItsCodeAndText) {
  const Expected& e = GetParam();
  TempDir dir;
  std::vector<std::string> args;
  if (std::string(e.fault) != "none") args = {"--fault", e.fault};
  MctcSim sim(args, 0.05);
  test::WriteHostConfig(dir.path().string(), sim.port());

  ProgramRun r;
  r.argv = {test::Binary("apps/brisco/brisco"),
            "run",
            "--matricola",
            "OPER000001",
            "--agenzia",
            "AG01",
            "--xsd",
            test::Source("examples/schemas/"),
            "--submit",
            test::Source("examples/agtp/persona.xml"),
            "--prenota",
            "2"};
  r.env = {{"FENDRIX_PASSWORD", "PASSWD01"},
           {"FENDRIX_REGISTRY", dir.File("fendrix.reg")},
           {"FENDRIX_TIME_SCALE", "0.05"},
           {"FENDRIX_CAPTURE_DIR", dir.File("capture")}};
  ProgramOutcome o = RunProgram(r, dir.path().string());
  ASSERT_FALSE(o.killedAtDeadline);
  EXPECT_EQ(o.status, e.connessione == 0 && e.submission == 0 ? 0 : 1);

  const std::size_t lines = e.submission < 0 ? 2 : 3;
  ASSERT_EQ(o.lines.size(), lines) << o.out;
  EXPECT_EQ(o.lines[0]["result"], e.connessione);
  EXPECT_EQ(o.lines[0]["properties"]["GL_STATUS"], e.status);
  if (e.submission >= 0) {
    const auto& line = o.lines[1];
    const auto& p = line["properties"];
    EXPECT_EQ(line["result"], e.submission) << line.dump();
    EXPECT_NE(p["GL_ESITO"].get<std::string>().find(e.esito), std::string::npos) << p["GL_ESITO"];
    EXPECT_EQ(p["CodicePrenotazione"] != "", e.booked) << p["CodicePrenotazione"];
    EXPECT_EQ(p["BufferStampa"] != "", e.printed);
  }
  EXPECT_EQ(o.lines.back()["operation"], "StopGlink");
  EXPECT_EQ(o.lines.back()["result"], 1);
  EXPECT_EQ(o.lines.back()["properties"]["GL_STATUS"], e.stopStatus);
}

std::string Name(const ::testing::TestParamInfo<Expected>& info) {
  std::string n;
  for (char c : std::string(info.param.fault)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::ValuesIn(kCases), Name);

}  // namespace
}  // namespace fendrix::testing
