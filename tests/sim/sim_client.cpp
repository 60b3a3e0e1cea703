/*
 * Launches the simulator binary as a child process with a chosen time scale, learns its listening
 * port from the first line it prints, and stops it with SIGTERM, then SIGKILL if it does not exit.
 * A telnet client connects to that port over loopback. Each read strips telnet commands and
 * records the application bytes with their arrival time. When rendering is on, it moves
 * printer-controller sections into printouts and sends the rest to the terminal model. Reading
 * happens only inside the Wait and Drain calls, so Screen and Row show only what those calls have
 * fed in.
 */
#include "tests/sim/sim_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace fendrix::testing {

namespace {
// Clamped at zero so that poll never receives a negative, and therefore infinite, timeout once the
// deadline has passed.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Cuts or space-pads to exactly w characters, so each form field keeps its columns: Pad("ROSSI",
// 8) gives "ROSSI   " and Pad("ABCDEFGHIJ", 8) gives "ABCDEFGH".
std::string Pad(const std::string& s, size_t w) {
  std::string out = s.substr(0, w);
  out.resize(w, ' ');
  return out;
}
}  // namespace

// The environment variable overrides the compile-time default directory.
std::string SimProcess::Binary() {
  const char* dir = std::getenv("FENDRIX_BINARY_DIR");
  return std::string(dir ? dir : FENDRIX_DEFAULT_BINARY_DIR) + "/sim/mctc/mctc-sim";
}

std::string SimProcess::SourceDir() {
  const char* dir = std::getenv("FENDRIX_SOURCE_DIR");
  return dir ? dir : FENDRIX_DEFAULT_SOURCE_DIR;
}

// argv and the environment are fully built before fork, so the child only sets its death signal,
// moves descriptors and calls execve. Any inherited FENDRIX_TIME_SCALE entry is dropped, so
// exactly one reaches the simulator, and "--port 0" comes before the caller's arguments.
SimProcess::SimProcess(const std::vector<std::string>& args, double timeScale) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> argv = {Binary(), "--port", "0"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "FENDRIX_TIME_SCALE=", 19) != 0) env.push_back(*e);
  // std::to_string prints six decimals, so 0.05 is passed as "0.050000".
  env.push_back("FENDRIX_TIME_SCALE=" + std::to_string(timeScale));
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The simulator goes with the test, even when the test dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // After this the child's standard output is the only write end the child holds.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve(cargv[0], cargv.data(), cenv.data());
    // Reached only when execve fails: the parent then reads end-of-file, parses port 0 and throws.
    _exit(127);
  }
  // The parent drops its own write end; otherwise read could never see end-of-file if the child
  // died without printing.
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  // The first line of standard output is the port.
  std::string line;
  // Reads until a newline arrives, 10 seconds pass or the pipe closes. atoi then takes the leading
  // digits, so "40123\n" gives 40123, while empty or non-numeric text gives 0.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
    char buf[64];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    // Stop reaps the child here because the destructor does not run when a constructor throws.
    Stop();
    throw std::runtime_error("mctc-sim did not print its port");
  }
}

// Polls every 10 ms for up to 10 seconds after SIGTERM, then sends SIGKILL and waits blocking.
// Resetting pid_ makes a second call, such as the destructor's after an explicit Stop, return -1
// at once. A child ended by a signal also yields -1.
int SimProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    usleep(10000);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SimProcess::~SimProcess() { Stop(); }

SimClient::SimClient(int port, bool render) : render_(render) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect to mctc-sim");
  vt_.SetSize(24, 80);
}

SimClient::~SimClient() {
  if (fd_ >= 0) close(fd_);
}

// Telnet carries a data byte 0xFF as the pair 0xFF 0xFF, so "a\xffb" goes out as four bytes.
// MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
void SimClient::Send(const std::string& latin1) {
  std::string wire;
  for (char c : latin1) {
    wire += c;
    if (static_cast<unsigned char>(c) == 0xff) wire += c;  // IAC doubled
  }
  ::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL);
}

// Sent unchanged, for tests that script telnet negotiation themselves.
void SimClient::SendWire(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Makes one poll and at most one 8 KB recv. Returns false on timeout, or when the peer has closed;
// closed_ then stays set, and later calls return false at once. Returns true whenever bytes
// arrived, even if all of them were telnet commands.
bool SimClient::ReadOnce(int timeoutMs) {
  if (closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[8192];
  ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  // Raw bytes are logged before filtering, so Wire shows negotiation the screen never sees. Below,
  // leftovers of a command split across reads are put back in front: a read ending in 0xFF 0xFB
  // waits for its option byte.
  wire_.append(buf, static_cast<size_t>(n));
  // Telnet: answer nothing, drop commands and subnegotiations, undouble IAC.
  std::string in = iacPending_ + std::string(buf, static_cast<size_t>(n));
  iacPending_.clear();
  std::string data;
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c != 0xff) {
      data += static_cast<char>(c);
      continue;
    }
    // A lone trailing 0xFF is kept for the next read rather than treated as data.
    if (i + 1 >= in.size()) {
      iacPending_ = in.substr(i);
      break;
    }
    unsigned char cmd = static_cast<unsigned char>(in[i + 1]);
    // A doubled 0xFF is one data byte 0xFF.
    if (cmd == 0xff) {
      data += '\xff';
      ++i;
    } else if (cmd >= 251 && cmd <= 254) {
      // Commands 251 to 254 (WILL, WONT, DO, DONT) carry one option byte; all three bytes are
      // skipped and none is answered.
      if (i + 2 >= in.size()) {
        iacPending_ = in.substr(i);
        break;
      }
      i += 2;
    } else if (cmd == 250) {
      // Subnegotiation 250 runs to the pair 0xFF 0xF0; setting i on the 0xF0 lets the loop's ++i
      // step past it. An unfinished one waits whole in iacPending_.
      size_t se = in.find("\xff\xf0", i + 2);
      if (se == std::string::npos) {
        iacPending_ = in.substr(i);
        break;
      }
      i = se + 1;
    } else {
      // Any other command is two bytes long.
      ++i;
    }
  }
  // Reads that carried only telnet commands add no chunk. With render_ false, Feed never runs, so
  // Printouts stays empty.
  if (!data.empty()) {
    chunks_.push_back({Clock::now(), data});
    total_ += data.size();
    if (render_) Feed(std::move(data));
  }
  return true;
}

// Bytes between the printer-controller start and end sequences form one printout, without the
// sequences, and never reach vt_. inPrint_ and printBuf_ carry an open printout across calls.
void SimClient::Feed(std::string data) {
  static const std::string kStart = "\x1b[5i", kEnd = "\x1b[4i";
  std::string in = tail_ + data;
  tail_.clear();
  while (!in.empty()) {
    if (inPrint_) {
      printBuf_ += in;
      in.clear();
      // Searching the whole accumulated buffer finds an end sequence even when its bytes were
      // split over two reads. Text after it goes back through the loop, since it may hold the next
      // start sequence.
      size_t end = printBuf_.find(kEnd);
      if (end == std::string::npos) break;
      in = printBuf_.substr(end + kEnd.size());
      printouts_.push_back(printBuf_.substr(0, end));
      printBuf_.clear();
      inPrint_ = false;
      continue;
    }
    size_t start = in.find(kStart);
    if (start == std::string::npos) {
      // Keep a possible beginning of the start sequence for the next read.
      size_t esc = in.rfind('\x1b');
      // Up to three trailing bytes that match the start of the sequence are held back. For
      // example, data ending in ESC "[" keeps those two bytes in tail_, and a next read beginning
      // "5i" completes the sequence.
      if (esc != std::string::npos && in.size() - esc < kStart.size() &&
          kStart.compare(0, in.size() - esc, in, esc) == 0) {
        tail_ = in.substr(esc);
        in.resize(esc);
      }
      vt_.Write(in);
      break;
    }
    vt_.Write(in.substr(0, start));
    in = in.substr(start + kStart.size());
    inPrint_ = true;
  }
}

// The predicate is tested before every read, so a condition already met returns true without
// reading. On close or timeout it is tested once more, since the last read may have met it.
bool SimClient::WaitUntil(const std::function<bool()>& done, int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (closed_ || Clock::now() >= deadline) return done();
    ReadOnce(MsLeft(deadline));
  }
  return true;
}

bool SimClient::WaitForText(const std::string& text, int ms) {
  return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, ms);
}

bool SimClient::WaitForPrintouts(size_t count, int ms) {
  return WaitUntil([&] { return printouts_.size() >= count; }, ms);
}

bool SimClient::WaitForClose(int ms) {
  WaitUntil([&] { return closed_; }, ms);
  return closed_;
}

// The predicate never holds, so this reads for the full time unless the connection closes first.
void SimClient::Drain(int ms) {
  WaitUntil([] { return false; }, ms);
}

// CR LF pairs become a bare LF; a lone CR is kept.
std::string SimClient::Screen() const {
  std::string text = vt_.ScreenText();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Rows count from 1: the loop skips r-1 newlines, and the last row runs to the end of the text.
std::string SimClient::Row(int r) const {
  std::string s = Screen();
  size_t start = 0;
  for (int i = 1; i < r; ++i) start = s.find('\n', start) + 1;
  return s.substr(start, s.find('\n', start) - start);
}

// Only spaces are trimmed; a blank string yields "".
std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Fields are joined in form order at fixed widths, then trailing spaces are dropped, so empty
// fields at the end add nothing. The prefix is never blank, so the final substr always keeps it.
std::string AgtpCase::Keystrokes() const {
  std::string s = "\x05*GTP" + Pad(funzione, 1) + Pad(matricola8, 8) + Pad(codiceFiscale, 16) +
                  Pad(tipoVeicolo, 1) + Pad(targa, 8) + Pad(dataStampaTabulato, 8) + Pad(cognome, 40) +
                  Pad(nome, 30) + Pad(sesso, 1) + Pad(ragione, 4) + Pad(dataNascita, 8) +
                  Pad(provNascita, 2) + Pad(comuneNascita, 20) + Pad(statoEstero, 15) + Pad(provSede, 2) +
                  Pad(comuneSede, 25) + Pad(toponimo, 5) + Pad(indirizzo, 34) + Pad(civico, 6) +
                  Pad(provSede2, 2) + Pad(comuneSede2, 25) + Pad(toponimo2, 5) + Pad(indirizzo2, 34) +
                  Pad(civico2, 6) + Pad(tipoEnte, 2) + Pad(forzatura, 1) + Pad(riga1, 36) +
                  Pad(dataRilascio, 8) + Pad(riga2, 36) + Pad(riga3, 36) + Pad(dataCessazione, 8);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace fendrix::testing
