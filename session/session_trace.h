// The session trace a support engineer reads (brisco run --trace FILE): every byte sent to the host
// and received from it with its time stamp, the screen at each transmission, the host messages read,
// and the session's events. Passwords never reach it: the operator password and every password typed
// on the host's password-change screen are masked with '*'.
//
// One line per record: UTC time, seconds since the trace began, a tag and the text, e.g.
//   2026-12-13T05:11:06.123456Z +1.234567 SEND "AGTP"
//   2026-12-13T05:11:06.130012Z +1.241183 RECV "\x1b[1;1HAGTP"
// SEND and RECV texts are quoted with C escapes (\r, \n, \t, \\, \", \xHH for other controls); the host's
// Latin-1 letters show as themselves. SCREEN is followed by the 24 rows, each framed by '|'.
// Each record is written with one system call, so the file holds everything up to a crash.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fendrix {

class TracciaSessione {
 public:
  // Creates or empties the trace file with mode 0600. Refuses, with the reason in `why`, a symbolic
  // link, anything that is not a regular file (a FIFO, a device, a folder), a file of another user
  // and a file with other names (hard links): the trace holds the host dialogue of a whole session.
  static std::unique_ptr<TracciaSessione> Apri(const std::string& path, std::string& why);
  ~TracciaSessione();
  TracciaSessione(const TracciaSessione&) = delete;
  TracciaSessione& operator=(const TracciaSessione&) = delete;

  // From now on `secret` (a password) shows as '*' wherever it appears; blank texts are ignored.
  void Segreto(std::string_view secret);

  // Text typed or sent to the host (UTF-8). With `masked`, everything after the first
  // `visiblePrefix` characters shows as '*' (a password field's text).
  void Inviato(std::string_view text, bool masked = false, std::size_t visiblePrefix = 0);
  // Host bytes as they arrived (Latin-1, telnet commands removed).
  void Ricevuto(std::string_view latin1);
  // The screen (UTF-8, rows ended by CR LF) with what it is the screen of and the cursor.
  void Schermo(std::string_view what, std::string_view screen, int cursorRow, int cursorCol);
  // A host message as read (GetMessage, outcome readers).
  void Messaggio(std::string_view where, std::string_view message);
  // Anything else worth a line: operations, connection state, errors, printouts.
  void Evento(std::string_view text);

 private:
  explicit TracciaSessione(int fd);
  std::string Masked(std::string_view utf8) const;
  void Write(std::string_view tag, std::string_view body);

  int fd_ = -1;
  std::chrono::steady_clock::time_point start_;
  std::vector<std::string> secrets_;
};

// The trace of this process, null when none is kept. The session looks it up at every record point.
TracciaSessione* TracciaAttiva();
// Installs (or, with null, closes) the trace of this process.
void ImpostaTraccia(std::unique_ptr<TracciaSessione> trace);

}  // namespace fendrix
