// Load on one mctc-sim: 50 concurrent telnet connections, each logging in and booking 10 AGTP cases
// (answer and printout each) at time scale 0.01. Prints cases per second, the ratio against one
// connection alone measured in the same run, and the server's peak memory (VmHWM).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_summary.h"
#include "tests/sim/sim_client.h"

namespace {

using fendrix::testing::AgtpCase;
using fendrix::testing::SimProcess;
using Clock = std::chrono::steady_clock;

// The loaded run expects 50 × 10 = 500 cases, while the single-connection baseline expects just
// kCasesEach.
constexpr int kConnections = 50;
constexpr int kCasesEach = 10;
// The deadline is per ReadUntil call, so each wait for a prompt or a printout gets its own 30
// seconds.
constexpr int kTimeoutMs = 30000;

// Reads until `needle` has appeared `count` times in everything received, or the time-out.
bool ReadUntil(int fd, std::string& received, const std::string& needle, size_t count) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  // Each search resumes one byte after the last hit, so overlapping matches count. The whole
  // buffer is rescanned on every pass, so the count covers everything the session has received.
  auto seen = [&] {
    size_t n = 0;
    for (size_t p = received.find(needle); p != std::string::npos; p = received.find(needle, p + 1)) ++n;
    return n;
  };
  while (seen() < count) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    // left is recomputed on every pass so poll never waits past the deadline; once it reaches 0 or
    // less, the wait fails.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[16384];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // 0 means the server closed the connection and a negative value an error; both end the wait as
    // a failure.
    if (n <= 0) return false;
    received.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// One operator's session: login, then kCasesEach bookings, each awaited to the end of its printout.
int Session(int port, int index) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  // A failed connect counts as zero booked cases, which main's exact-count check turns into exit
  // status 1.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  std::string received;
  std::string login = "tjbgr\rOPER000001PASSWD01\r";
  send(fd, login.data(), login.size(), MSG_NOSIGNAL);
  int booked = 0;
  if (ReadUntil(fd, received, "DIGITARE LA FUNZIONE", 1)) {
    for (int k = 0; k < kCasesEach; ++k) {
      AgtpCase c;
      char plate[16];
      // Session 3, case 4 gives 3*10+4 = 34, plate ZZ034ZZ. The modulo wraps after 999.
      std::snprintf(plate, sizeof plate, "ZZ%03dZZ", (index * kCasesEach + k) % 1000);
      c.targa = plate;
      std::string keys =
          "\x05"
          "AGTP\r" +
          c.Keystrokes() + "\r";
      send(fd, keys.data(), keys.size(), MSG_NOSIGNAL);
      // Because received accumulates, case k waits for the (k+1)th printout escape overall. A
      // time-out stops the session, and booked keeps the cases already done.
      if (!ReadUntil(fd, received, "\x1b[4i", static_cast<size_t>(k + 1))) break;
      ++booked;
    }
  }
  close(fd);
  return booked;
}

struct Run {
  int cases = 0;
  double seconds = 0;
  // A zero duration reports zero rather than dividing by zero.
  double PerSecond() const { return seconds > 0 ? cases / seconds : 0; }
};

Run Load(int port, int connections) {
  std::atomic<int> total{0};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  // total is atomic because every thread adds to it. The captured references stay valid because
  // all threads are joined before Load returns.
  for (int i = 0; i < connections; ++i) threads.emplace_back([&, i] { total += Session(port, i); });
  for (auto& t : threads) t.join();
  return {total.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

std::string PeakMemory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  return "?";
}

}  // namespace

int main() {
  // One simulator serves both runs, so the baseline comes first and VmHWM is the peak over both.
  SimProcess sim({}, 0.01);
  Run alone = Load(sim.Port(), 1);
  Run loaded = Load(sim.Port(), kConnections);
  int expected = kConnections * kCasesEach;
  std::printf("one connection:  %d cases in %.2f s = %.1f cases/s (baseline)\n", alone.cases, alone.seconds,
              alone.PerSecond());
  std::printf("%d connections: %d/%d cases in %.2f s = %.1f cases/s\n", kConnections, loaded.cases, expected,
              loaded.seconds, loaded.PerSecond());
  std::printf("ratio loaded/baseline: %.1fx\n",
              alone.PerSecond() > 0 ? loaded.PerSecond() / alone.PerSecond() : 0);
  std::printf("server peak memory (VmHWM):%s\n", PeakMemory(sim.Pid()).c_str());
  fendrix::bench::Info("mctc-sim throughput, 50 operators / one",
                       alone.PerSecond() > 0 ? loaded.PerSecond() / alone.PerSecond() : 0, "x", 1);
  // The exit status is 0 only when both runs booked every case.
  return loaded.cases == expected && alone.cases == kCasesEach ? 0 : 1;
}
