// Throughput of the VT220 component's Write against raw libvterm on the same host stream: 1 MiB of
// generated MCTC-like screens (clears, cursor positioning, SGR, text with Latin-1 letters, 8-bit CSI,
// erases), fed in TCP-segment-sized chunks. The baseline is libvterm in UTF-8 mode with its screen
// layer, given the stream already converted, so the ratio shows what our guard, conversion and
// damage tracking cost. Rounds of one pass each, in turn (the order swapped every round), so that a
// busy moment of the machine hits both alike; each side's CPU time, and the ratio is the median of
// the rounds' ratios.
#include <time.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "platform/vt220.h"

namespace {

constexpr std::size_t kStreamSize = 1024 * 1024;
constexpr std::size_t kChunk = 1460;
constexpr int kRounds = 31;

std::string HostStream() {
  const char* labels[] = {"TARGA",
                          "TELAIO",
                          "COGNOME",
                          "NOME",
                          "COMUNE DI NASCITA",
                          "INDIRIZZO",
                          "CITTÀ",
                          "DATA IMMATRICOLAZIONE",
                          "CODICE FISCALE",
                          "NUMERO PRATICA"};
  const char* values[] = {
      "AB123CD",           "ZFA19900000123456", "ROSSI",      "NICCOLÒ",          "FORLÌ",
      "VIA DELL'UNITÀ 12", "PERUGIA",           "01/02/2003", "RSSNCC80A01D704X", "0000123456"};
  std::string s;
  unsigned n = 0;
  while (s.size() < kStreamSize + kStreamSize / 8) {
    s += "\x1b[H\x1b[2J\x1b[1;1H\x1b[7m MCTC - SISTEMA INFORMATIVO            FUNZIONE: PR67      \x1b[0m";
    for (int row = 3; row <= 21; ++row) {
      const char* label = labels[(row + n) % 10];
      const char* value = values[(row * 7 + n) % 10];
      s += "\x1b[" + std::to_string(row) + ";2H" + label + ":";
      s += (row % 4 == 0 ? "\x9b" : "\x1b[") + std::to_string(row) + ";30H";  // 8-bit CSI now and then
      s += "\x1b[1m";
      s += value;
      s += "\x1b[0m\x1b[K";
    }
    s += "\x1b[24;1H\x1b[1;5m*** PRATICA ACCETTATA - PREMERE INVIO PER CONTINUARE ***\x1b[0m\x1b[J";
    s += "\x1b[24;1H\x1b[0m\x0f\x1b[J\x1b[J\x1b[5;64H";
    ++n;
  }
  // Latin-1 on the wire, as the host sends it.
  std::string latin1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xC3 && i + 1 < s.size()) {
      latin1 += static_cast<char>(0xC0 | (static_cast<unsigned char>(s[++i]) & 0x3F));
    } else {
      latin1 += static_cast<char>(c);
    }
  }
  latin1.resize(kStreamSize);
  return latin1;
}

// The same bytes as libvterm's UTF-8 mode needs them.
std::string ForUtf8Mode(const std::string& host) {
  std::string out;
  for (char ch : host) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      out += '\x1b';
      out += static_cast<char>(b - 0x40);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// CPU time of this thread: a busy machine preempting the benchmark does not count against either side.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

template <typename Feed>
double Seconds(Feed feed) {
  const double start = ThreadSeconds();
  feed();
  return ThreadSeconds() - start;
}

}  // namespace

int main() {
  const std::string host = HostStream();
  const std::string converted = ForUtf8Mode(host);
  std::size_t sink = 0;

  auto feedOurs = [&] {
    fendrix::platform::Vt220 vt;
    for (std::size_t i = 0; i < host.size(); i += kChunk) vt.Write(std::string_view(host).substr(i, kChunk));
    sink += static_cast<std::size_t>(vt.CursorRow());
  };
  auto feedRaw = [&] {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // The converted stream is longer; chunks cover the same host bytes as ours.
    for (std::size_t i = 0; i < converted.size(); i += kChunk) {
      std::size_t n = std::min(kChunk, converted.size() - i);
      vterm_input_write(vt, converted.data() + i, n);
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    sink += static_cast<std::size_t>(pos.row);
    vterm_free(vt);
  };
  double ours = 1e9, raw = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    double o = 0, r = 0;
    if (round % 2 == 0) {
      o = Seconds(feedOurs);
      r = Seconds(feedRaw);
    } else {
      r = Seconds(feedRaw);
      o = Seconds(feedOurs);
    }
    ours = std::min(ours, o);
    raw = std::min(raw, r);
    ratios.push_back(r / o);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = ratios[ratios.size() / 2];

  const double mib = static_cast<double>(host.size()) / (1024.0 * 1024.0);
  std::printf("host stream: %.2f MiB (%zu bytes after conversion)\n", mib, converted.size());
  std::printf("Vt220::Write:       %8.1f MiB/s (best round)\n", mib / ours);
  std::printf("raw libvterm:       %8.1f MiB/s (best round)\n", mib / raw);
  std::printf("ratio ours/raw throughput (median of %d rounds): %.3f (goal >= 0.95)\n", kRounds, ratio);
  fendrix::bench::Summary("VT220 write / raw libvterm (throughput)", ratio, 0.95,
                          fendrix::bench::Goal::kAtLeast, "x", 3);
  return sink == 0 ? 1 : 0;
}
