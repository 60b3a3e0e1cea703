// A validaPratica round trip through clsSTA (event-loop driven libcurl multi transfer) against sta-sim,
// compared with a bare libcurl easy POST of the same body to the same service in the same run.
// Prints the ratio (goal: at most 1.1).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "sta/clsSTA.h"

namespace {

namespace fs = std::filesystem;

// StartSim fills g_port, and Install and Clients read it afterwards, so StartSim must run first.
int g_port = 0;
std::string g_body;

pid_t StartSim() {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  // With --port 0 the sim reports its port on stdout, which the child routes into the pipe. If
  // exec fails, the child exits 127 and fscanf finds no number.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(STA_SIM_PATH, STA_SIM_PATH, "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Closing the parent's write end lets fscanf see end of file if the child dies without printing.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  if (f == nullptr || std::fscanf(f, "%d", &g_port) != 1) {
    std::cerr << "sta-sim did not start\n";
    std::exit(1);
  }
  return pid;
}

fs::path Install() {
  fs::path root = fs::temp_directory_path() / ("sta-bench-" + std::to_string(getpid()));
  fs::create_directories(root);
  std::ofstream(root / "registry.reg")
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmoria\\Fendrix]\r\n"
      << "\"RootPath\"=\"" << root.string() << "\"\r\n";
  std::ofstream(root / "Fendrix.ini") << "[STA]\r\nHost=127.0.0.1\r\nPort=" << g_port << "\r\n";
  // Pointing FENDRIX_REGISTRY at the temporary export makes RegistryFilePath resolve to it in this
  // process.
  setenv("FENDRIX_REGISTRY", (root / "registry.reg").c_str(), 1);
  return root;
}

// Returning size*count tells libcurl that every byte was taken; any other count aborts the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One client of each kind, kept across iterations (both keep their connection alive).
struct Clients {
  Clients() {
    sta.Username("AGENZIA01");
    sta.Password("Segreto1");
    sta.ProtocolloAgenzia("4711");
    sta.ProtocolloDTT("7000001");
    // An "Expect:" header with no value stops libcurl from adding its own Expect header.
    for (const char* h : {"Accept-Language: it", "Connection: Keep-Alive",
                          "Content-Type: application/x-www-form-urlencoded", "Expect:"}) {
      headers = curl_slist_append(headers, h);
    }
    url = "http://127.0.0.1:" + std::to_string(g_port) + "/Gestionale/LavorazionePratica";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only a pointer to g_body's bytes, so g_body must be filled before Clients is
    // built and left unchanged while it lives.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, g_body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(g_body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  }
  ~Clients() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
  bool Ours() { return sta.validaPratica() == 0; }
  bool Bare() {
    reply.clear();
    // reply is cleared first because Collect only appends; success needs a completed transfer and
    // "OK" anywhere in the reply.
    return curl_easy_perform(easy) == CURLE_OK && reply.find("OK") != std::string::npos;
  }

  fendrix::sta::clsSTA sta;
  // One easy handle is reused by every Bare call, so its connection carries over between calls.
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  std::string url, reply;
};

// g_clients is set only while main's Clients lives, and the benchmark bodies and InterleavedRatio
// use it without a check.
Clients* g_clients = nullptr;

void BM_ClsStaValidaPratica(benchmark::State& state) {
  for (auto _ : state) {
    if (!g_clients->Ours()) state.SkipWithError("validaPratica failed");
  }
}

void BM_CurlEasyPost(benchmark::State& state) {
  for (auto _ : state) {
    if (!g_clients->Bare()) state.SkipWithError("POST failed");
  }
}

BENCHMARK(BM_ClsStaValidaPratica)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CurlEasyPost)->UseRealTime()->MinTime(1.0);

std::vector<double> g_cpu[2];  // CPU seconds per round trip, ours and bare, per round

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count this takes the upper of the two middle values; an empty vector gives 0.
  return v.empty() ? 0 : v[v.size() / 2];
}

// The ratio: rounds of each side taken in turn, the order swapped every round, so that the load of a
// busy machine falls on both alike; the median of the per-round ratios.
double InterleavedRatio(int rounds, int perRound) {
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    double seconds[2];
    for (int turn = 0; turn < 2; ++turn) {
      // Even rounds run ours then bare, and odd rounds bare then ours: round 0 gives sides 0,1,
      // and round 1 gives 1,0.
      const int side = (r % 2 == 0) ? turn : 1 - turn;
      auto start = std::chrono::steady_clock::now();
      const double cpu0 = ThreadCpu();
      // Results are ignored, so failed round trips still count in the timings.
      for (int i = 0; i < perRound; ++i) side == 0 ? g_clients->Ours() : g_clients->Bare();
      seconds[side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Only the calling thread's CPU time is counted, divided by perRound to give seconds per
      // round trip; index 0 is ours and 1 is bare.
      g_cpu[side].push_back((ThreadCpu() - cpu0) / perRound);
    }
    // A ratio above 1 means the clsSTA side took longer than the bare POST.
    ratios.push_back(seconds[0] / seconds[1]);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 81 rounds, the median is the sorted element at index 40. rounds must be positive or the
  // index is out of range.
  return ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  pid_t sim = StartSim();
  fs::path root = Install();
  {
    fendrix::sta::clsSTA sta;
    sta.Username("AGENZIA01");
    sta.Password("Segreto1");
    // One inviaXML must succeed before any timing. This client lives in its own scope and is
    // destroyed before the benchmarks start.
    if (sta.inviaXML(std::string(FENDRIX_SOURCE_DIR) + "/examples/sta/pratica.xml") != 0) {
      std::cerr << "inviaXML failed\n";
      return 1;
    }
  }
  std::ifstream golden(std::string(FENDRIX_SOURCE_DIR) + "/tests/sta/golden/validaPratica.body",
                       std::ios::binary);
  // The golden body is read whole in binary mode; a missing file leaves g_body empty.
  g_body.assign(std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>());

  benchmark::Initialize(&argc, argv);
  double ratio = 0;
  {
    Clients clients;
    g_clients = &clients;
    benchmark::RunSpecifiedBenchmarks();
    // After the Google Benchmark runs, 81 interleaved rounds of 100 round trips per side reuse the
    // same clients.
    ratio = InterleavedRatio(81, 100);
    // Reset before the Clients object goes out of scope, so no stale pointer remains.
    g_clients = nullptr;
  }
  benchmark::Shutdown();
  // The sim is stopped and reaped, and the temporary directory removed, before the results are
  // printed.
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  fs::remove_all(root);
  std::printf(
      "ratio clsSTA validaPratica / bare libcurl POST (median of interleaved rounds): %.3f (goal <= 1.1)\n",
      ratio);
  std::printf("CPU per round trip (median of rounds): clsSTA %.1f us, bare libcurl %.1f us\n",
              MedianOf(g_cpu[0]) * 1e6, MedianOf(g_cpu[1]) * 1e6);
  fendrix::bench::Summary("STA round trip / bare libcurl POST (median)", ratio, 1.1,
                          fendrix::bench::Goal::kAtMost, "x", 3);
  return 0;
}
