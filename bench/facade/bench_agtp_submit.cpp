// One AGTP submission through the facade against mctc-sim at time scale 1.
//
// The flow must spend its fixed waits (these are the host dialogue's own pacing, not ours to cut):
//   SetFunction("AGTP"):  11 x 20 ms before typing, one 50 ms pass for the echo (it cannot be on the
//                         screen the instant the text leaves), 31 x 50 ms after the transmission = 1820 ms
//   the "*GTP" form:      the same                                                           = 1820 ms
//   the message read after the send and the esito read: one 50 ms pass each                =  100 ms
// so at least 3740 ms. The host answers and prints at once (--print-delay-ms 0), so the printout has
// ended before it is awaited; anything above the fixed waits is our own overhead: the ratio
// wall / 3740 ms should stay within 1.05. The CPU time of the submission
// should stay under 20 ms. Then the loading of one case (schema compile, parse, validation, padding
// of every field) is timed on its own, median of the repetitions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "tests/session/mctc_sim_process.h"
#include "transactions/documento_pratica.h"

namespace {

constexpr double kFixedWaitsMs = 1820 + 1820 + 100;

std::string Source(const std::string& rel) {
  return std::string(std::getenv("FENDRIX_SOURCE_DIR")) + "/" + rel;
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

int Submission() {
  char tmpl[] = "/tmp/fendrix-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  fendrix::platform::SetTimeScale(1.0);
  int status = 0;
  {
    fendrix::testing::MctcSim sim({"--print-delay-ms", "0"}, 1.0);
    std::ofstream(dir + "/fendrix.reg")
        << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\n\"RootPath\"=\"" << dir << "\"\n";
    std::ofstream(dir + "/Fendrix.ini")
        << "[PRENOTA]\nHostAddress=127.0.0.1\nHostPort=" << sim.port() << "\n";
    ::setenv("FENDRIX_REGISTRY", (dir + "/fendrix.reg").c_str(), 1);

    fendrix::clsPrenota prenota;
    if (prenota.Connessione("OPER000001", "PASSWD01", "AG01", false) != 0) {
      std::printf("login failed: %s\n", prenota.GL_STATUS().c_str());
      status = 1;
    } else {
      auto start = std::chrono::steady_clock::now();
      double cpu0 = CpuMs();
      std::int32_t result = prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                                      Source("examples/agtp/persona.xml"), true, 0);
      double cpu = CpuMs() - cpu0;
      double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("AGTP submission: result %d (%s)\n", result, prenota.GL_ESITO().c_str());
      std::printf("  wall %.0f ms / fixed waits %.0f ms = ratio %.3f (goal <= 1.05)\n", wall, kFixedWaitsMs,
                  wall / kFixedWaitsMs);
      std::printf("  CPU time of the submission %.1f ms (goal < 20 ms)\n", cpu);
      if (result != 0) status = 1;
      prenota.StopGlink();
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}

void BM_LoadValidatePadOneCase(benchmark::State& state) {
  std::string xml = Source("examples/agtp/ente_sede_secondaria.xml");
  std::string xsd = Source("examples/schemas/");
  const char* fields[] = {"TipoPratica",
                          "FunzioneRichiesta",
                          "CodiceFiscale",
                          "TipoVeicolo",
                          "Targa",
                          "DataStampaTabulato",
                          "CognomeDenominazione",
                          "Nome",
                          "Sesso",
                          "CodiceRagioneSociale",
                          "DataNascita",
                          "ProvinciaNascita",
                          "ComuneNascita",
                          "StatoNascitaEstero",
                          "ProvinciaSedePrimaria",
                          "ComuneSedePrimaria",
                          "ProvinciaSedeSecondaria",
                          "ComuneSedeSecondaria",
                          "TipoEnte",
                          "ForzaturaCIN",
                          "RigaDescrittiva1",
                          "RigaDescrittiva2",
                          "RigaDescrittiva3",
                          "DataRilascio",
                          "DataCessazione"};
  for (auto _ : state) {
    fendrix::DocumentoPratica doc(xml, xsd, "AGTP");
    std::size_t n = 0;
    for (const char* f : fields) n += doc.Campo(f).size();
    for (std::size_t k = 0; k < 2; ++k)
      n += doc.Campo("Toponimo", k).size() + doc.Campo("Indirizzo", k).size() +
           doc.Campo("NumeroCivico", k).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_LoadValidatePadOneCase)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("FENDRIX_SOURCE_DIR", FENDRIX_SOURCE_DIR_DEFAULT, 0);
  ::setenv("FENDRIX_BINARY_DIR", FENDRIX_BINARY_DIR_DEFAULT, 0);
  int status = Submission();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return status;
}
