// AGTP submissions through the facade against mctc-sim at time scale 1, in one session.
//
// The flow must spend its fixed waits (these are the host dialogue's own pacing, not ours to cut):
//   SetFunction("AGTP"):  11 x 20 ms before typing, one 50 ms pass for the echo (it cannot be on the
//                         screen the instant the text leaves), 31 x 50 ms after the transmission = 1820 ms
//   the "*GTP" form:      the same                                                           = 1820 ms
//   the message read after the send and the esito read: one 50 ms pass each                =  100 ms
// so at least 3740 ms. The host answers and prints at once (--print-delay-ms 0), so the printout has
// ended before it is awaited; anything above the fixed waits is our own overhead: the ratio
// wall / 3740 ms should stay within 1.05. The CPU time of a submission (user + kernel, the kernel's
// share of the ~80 sleeps included) should stay under 5 ms: the first submission of the process
// (libraries warming up) is shown apart, the goal holds for the median of the ones after it.
// Then the same case with the session trace on and off in turn (brisco run --trace): the trace must
// not change the timings (median ratio of the pairs' walls at most 1.02). Last, the loading of one
// case (schema compile, parse, validation, padding of every field) is timed on its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/session_trace.h"
#include "tests/session/mctc_sim_process.h"
#include "transactions/documento_pratica.h"

namespace {

constexpr double kFixedWaitsMs = 1820 + 1820 + 100;
constexpr int kSubmissions = 5;  // the first one cold, then the steady state
constexpr int kTracePairs = 3;

std::string Source(const std::string& rel) {
  return std::string(std::getenv("FENDRIX_SOURCE_DIR")) + "/" + rel;
}

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Measure {
  std::int32_t result = -1;
  double wallMs = 0;
  double cpuMs = 0;
  unsigned long long passes = 0;
};

// The CPU time of `passes` bare 50 ms sleeps: what the sleeps of a submission cost the kernel alone.
double BareSleepsCpuMs(unsigned long long passes) {
  const double c0 = CpuMs();
  for (unsigned long long i = 0; i < passes; ++i) {
    timespec ts{0, 50 * 1000 * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
  }
  return CpuMs() - c0;
}

Measure Submit(fendrix::clsPrenota& prenota) {
  Measure m;
  auto start = std::chrono::steady_clock::now();
  double cpu0 = CpuMs();
  const unsigned long long p0 = fendrix::platform::PassCount();
  m.result = prenota.XML_Read_And_Send(false, Source("examples/schemas/"),
                                       Source("examples/agtp/persona.xml"), true, 0);
  m.cpuMs = CpuMs() - cpu0;
  m.passes = fendrix::platform::PassCount() - p0;
  m.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return m;
}

int Submissions() {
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
      std::vector<double> walls, cpus;
      unsigned long long lastPasses = 0;
      for (int i = 0; i < kSubmissions; ++i) {
        Measure m = Submit(prenota);
        std::printf("AGTP submission %d: result %d (%s), wall %.0f ms, CPU %.2f ms, %llu passes\n", i + 1,
                    m.result, prenota.GL_ESITO().c_str(), m.wallMs, m.cpuMs, m.passes);
        lastPasses = m.passes;
        if (m.result != 0) status = 1;
        walls.push_back(m.wallMs / kFixedWaitsMs);
        if (i > 0) cpus.push_back(m.cpuMs);
      }
      const double ratio = Median(walls), cpu = Median(cpus);
      std::printf("  wall / fixed waits %.0f ms: median ratio %.3f (goal <= 1.05)\n", kFixedWaitsMs, ratio);
      std::printf("  CPU time per submission after the first: median %.2f ms (goal < 5 ms)\n", cpu);
      fendrix::bench::Summary("AGTP submission wall / mandated waits (median)", ratio, 1.05,
                              fendrix::bench::Goal::kAtMost, "x", 3);
      fendrix::bench::Summary("CPU per AGTP submission (median after the first)", cpu, 5,
                              fendrix::bench::Goal::kBelow, " ms");
      const double floor = BareSleepsCpuMs(lastPasses);
      std::printf("  baseline: the %llu passes of a submission as bare sleeps cost %.2f ms of CPU\n",
                  lastPasses, floor);
      fendrix::bench::Info("CPU of an AGTP submission's passes as bare sleeps", floor, " ms");

      // The trace on and off in turn, the order swapped every pair.
      std::vector<double> traceRatios;
      std::vector<double> traceCpus;
      const std::string tracePath = dir + "/trace.txt";
      for (int pair = 0; pair < kTracePairs; ++pair) {
        Measure on, off;
        for (int half = 0; half < 2; ++half) {
          const bool traced = (half == 0) == (pair % 2 == 0);
          if (traced) {
            std::string why;
            fendrix::ImpostaTraccia(fendrix::TracciaSessione::Apri(tracePath, why));
          }
          Measure m = Submit(prenota);
          fendrix::ImpostaTraccia(nullptr);
          if (m.result != 0) status = 1;
          (traced ? on : off) = m;
        }
        traceRatios.push_back(on.wallMs / off.wallMs);
        traceCpus.push_back(on.cpuMs - off.cpuMs);
      }
      const double traceRatio = Median(traceRatios);
      std::printf(
          "  with trace / without (median of %d pairs): %.3f (goal <= 1.02); CPU the trace adds %.2f ms\n",
          kTracePairs, traceRatio, Median(traceCpus));
      fendrix::bench::Summary("AGTP submission wall, trace on / off (median)", traceRatio, 1.02,
                              fendrix::bench::Goal::kAtMost, "x", 3);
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
  int status = Submissions();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return status;
}
