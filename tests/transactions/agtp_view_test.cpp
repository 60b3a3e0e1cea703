// A case booked on mctc-sim, shown again with the requested function "V", read back from the host's
// view screen with EstraiDatiAGTP: the values are the case document's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"
#include "transactions/clsAGTP.h"

namespace fs = std::filesystem;

namespace {

using fendrix::test::Source;

using fendrix::test::ReadAll;

TEST(AgtpView, BookedCaseReadsBackFromTheViewScreen) {
  char tmpl[] = "/tmp/fendrix-view-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  fendrix::platform::SetTimeScale(0.1);
  fendrix::testing::MctcSim sim({"--clock", "2030-01-15T10:00"}, 0.1);  // the print date it shows
  ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir, sim.port()).c_str(), 1);

  // The same case with the requested function "V" (view).
  std::string view = dir + "/vista.xml";
  std::ofstream(view) << fendrix::text::ReplaceAll(ReadAll(Source("examples/agtp/ente_sede_secondaria.xml")),
                                                   "<FunzioneRichiesta>I<", "<FunzioneRichiesta>V<");

  fendrix::clsPrenota prenota;
  ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
  ASSERT_EQ(prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                      Source("examples/agtp/ente_sede_secondaria.xml"), true, 0),
            0)
      << prenota.GL_ESITO();

  std::string xml = view, xsd = Source("examples/schemas/");
  fendrix::clsAGTP driver(prenota.Sessione());
  EXPECT_EQ(driver.Work_AGTP(xml, xsd, true), 0) << fendrix::GL_ESITO;
  std::string letto;
  EXPECT_EQ(driver.EstraiDatiAGTP(letto), 0) << fendrix::TestoSchermo;
  const char* expected[] = {"01234567890",
                            "C",
                            "EZ456KL",
                            "12122026",
                            "AUTOTRASPORTI VERDI S.R.L.",
                            "",
                            "",
                            "SRL",  // holder
                            "",
                            "",
                            "",
                            "",  // an entity has no birth data
                            "MI",
                            "MILANO",
                            "VIALE",
                            "MONZA",
                            "120/B",  // primary seat
                            "BG",
                            "BERGAMO",
                            "VIA",
                            "DEI MILLE",
                            "7",  // secondary seat
                            "01",
                            "N",  // entity type, forcing flag
                            "AUTOCARRO PER TRASPORTO MERCI",
                            "CONTO PROPRIO",
                            "SEDE OPERATIVA DI BERGAMO",
                            "11122026",
                            "31122030",
                            "15012030"};  // issue, cessation, print dates
  std::string joined;
  for (const char* v : expected) joined += std::string(v) + "#";
  EXPECT_EQ(letto, joined) << fendrix::TestoSchermo;
  prenota.StopGlink();
  fs::remove_all(dir);
}

}  // namespace
