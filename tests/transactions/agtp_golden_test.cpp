// AGTP cases submitted through the facade to mctc-sim over real telnet: the bytes the host journals for
// the connection equal a golden file composed by hand from the form's order and widths, and every bad
// document ends with a clear outcome and nothing typed on the host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/golden_bytes.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using fendrix::clsPrenota;

namespace {

using fendrix::test::Source;

using fendrix::test::ReadAll;
using fendrix::test::Visible;

// One parameterised case. document builds the file to submit from the test's temporary folder, so
// generated documents can be written there. result, esitoHas and targa are what the facade must
// report, and targa is empty when nothing reached the host.
struct Caso {
  const char* name;
  // Takes the temporary folder and returns the document's path.
  std::function<std::string(const std::string& dir)> document;  // path of the document to submit
  std::string schemas;
  bool fSend;
  std::string golden;  // tests/transactions/golden/<name>
  std::int32_t result;
  std::string esitoHas;  // the host answers "AGTP EFFETTUATA ..." or, printout first, "STAMPA EFFETTUATA"
  std::string targa;
};

// Test names carry the case; its fields are not worth printing.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.name; }

// Wraps a fixed file from the source tree and ignores the temporary folder.
std::function<std::string(const std::string&)> Esempio(const std::string& rel) {
  return [rel](const std::string&) { return Source(rel); };
}

// Waits shortened tenfold: the 8 s echo wait still leaves 800 ms for a loaded machine.
constexpr double kScala = 0.1;

class AgtpOnHost : public ::testing::TestWithParam<Caso> {
 protected:
  // Each case gets its own folder, journal directory and simulator. This process and the simulator
  // both use kScala, so both sides' waits shrink alike.
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-agtp-XXXXXX";
    // mkdtemp fills the template in place and returns it. Copying it into dir_ keeps the path
    // after tmpl goes out of scope.
    dir_ = ::mkdtemp(tmpl);
    fs::create_directory(dir_ + "/journal");
    fendrix::platform::SetTimeScale(kScala);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        std::vector<std::string>{"--journal", dir_ + "/journal"}, kScala);
    ::setenv("FENDRIX_REGISTRY", fendrix::test::WriteHostConfig(dir_, sim_->port()).c_str(), 1);
  }
  // The simulator is stopped before its folder is removed, so it no longer writes into the
  // journal.
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }

  // The journal of the first connection once it holds at least `size` bytes (or the deadline passed).
  std::string Journal(std::size_t size) {
    // 1.raw holds the first connection's journal. It is polled because the simulator writes it on
    // its own schedule. When the deadline passes, whatever is there is returned, so the comparison
    // shows the difference.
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

TEST_P(AgtpOnHost, JournalMatchesGoldenAndOutcomeIsClear) {
  const Caso& c = GetParam();
  const std::string document = c.document(dir_);
  {
    // The inner scope ends prenota before the journal is read below.
    clsPrenota prenota;
    ASSERT_EQ(prenota.Connessione("OPER000001", "PASSWD01", "AG01", false), 0) << prenota.GL_STATUS();
    EXPECT_EQ(prenota.XML_Read_And_Send(false, c.schemas, document, c.fSend, 0), c.result)
        << prenota.GL_ESITO();
    EXPECT_NE(prenota.GL_ESITO().find(c.esitoHas), std::string::npos) << prenota.GL_ESITO();
    EXPECT_EQ(prenota.TargaDiRitorno(), c.targa);
    // A printout is collected only when the case was sent and succeeded.
    if (c.result == 0 && c.fSend) {
      EXPECT_NE(prenota.BufferStampa().find("FINE STAMPA"), std::string::npos)
          << "the printout was collected";
    }
    EXPECT_EQ(prenota.StopGlink(), 1);
  }
  const std::string golden = ReadAll(Source("tests/transactions/golden/" + c.golden));
  ASSERT_FALSE(golden.empty());
  // Journal waits for at least the golden size, so a shorter journal is compared only after the 10
  // s deadline.
  EXPECT_EQ(Visible(Journal(golden.size())), Visible(golden));
}

// Writes a file, then a document whose DOCTYPE declares an entity naming that file and uses it in
// Nome. The case expects refusal with "DOCTYPE" in the outcome and nothing typed on the host.
std::string Xxe(const std::string& dir) {
  std::ofstream(dir + "/segreto.txt") << "<TipoPratica>4</TipoPratica>";
  std::string path = dir + "/xxe.xml";
  std::ofstream(path)
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE Pratica [<!ENTITY x SYSTEM \"file://" << dir
      << "/segreto.txt\">]>\n<Pratica><TipoPratica>4</TipoPratica><Nome>&x;</Nome></Pratica>\n";
  return path;
}

// The document is about 50 MiB: a comment made of 50 blocks of 1 MiB of 'x' inside Pratica. It
// must be refused as too large before anything is typed.
std::string Grande(const std::string& dir) {
  std::string path = dir + "/grande.xml";
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\"?>\n<Pratica><TipoPratica>4</TipoPratica><!-- ";
  std::string filler(1024 * 1024, 'x');
  for (int i = 0; i < 50; ++i) out << filler;
  out << " --></Pratica>\n";
  return path;
}

// The trailing slash matters. The "cartella" case passes the same folder without the slash and
// expects a failure that names schemasAGTP.xsd.
const std::string kSchemas = Source("examples/schemas/");

// Every failing case compares against nulla_digitato.raw, the journal with nothing typed. The name
// function makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Casi, AgtpOnHost,
    ::testing::Values(Caso{"persona", Esempio("examples/agtp/persona.xml"), kSchemas, true, "persona.raw", 0,
                           "EFFETTUATA", "AAB123CD"},
                      Caso{"ente", Esempio("examples/agtp/ente_sede_secondaria.xml"), kSchemas, true,
                           "ente_sede_secondaria.raw", 0, "EFFETTUATA", "CEZ456KL"},
                      Caso{"latin1", Esempio("examples/agtp/persona_latin1.xml"), kSchemas, true,
                           "persona_latin1.raw", 0, "EFFETTUATA", "AFG789HL"},
                      Caso{"senza_invio", Esempio("examples/agtp/persona.xml"), kSchemas, false,
                           "persona_senza_invio.raw", 0, "", "AAB123CD"},
                      Caso{"targa", Esempio("examples/agtp/targa_non_valida.xml"), kSchemas, true,
                           "nulla_digitato.raw", 1, "Formato targa non valido", ""},
                      Caso{"non_conforme", Esempio("examples/agtp/non_conforme.xml"), kSchemas, true,
                           "nulla_digitato.raw", 1, "Targa", ""},
                      Caso{"cartella", Esempio("examples/agtp/persona.xml"), Source("examples/schemas"), true,
                           "nulla_digitato.raw", 1, "schemasAGTP.xsd", ""},
                      Caso{"malformato", Esempio("tests/transactions/data/malformed.xml"), kSchemas, true,
                           "nulla_digitato.raw", 1, "riga 4", ""},
                      Caso{"miliardo_di_risate", Esempio("tests/transactions/data/billion_laughs.xml"),
                           kSchemas, true, "nulla_digitato.raw", 1, "DOCTYPE", ""},
                      Caso{"entita_esterna", Xxe, kSchemas, true, "nulla_digitato.raw", 1, "DOCTYPE", ""},
                      Caso{"cinquanta_mega", Grande, kSchemas, true, "nulla_digitato.raw", 1, "troppo grande",
                           ""}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.name); });

}  // namespace
