// Per-connection journal: N.raw holds exactly the application bytes received (after telnet decoding),
// written as they arrive; N.log is for people: the same bytes escaped, one line per transmission (CR),
// followed by the 24x80 screen as it stood when the screen was transmitted.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace fendrix::mctc {

class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens DIR/N.raw and DIR/N.log; false (and a message on standard error) when they cannot be made.
  bool Open(const std::string& dir, int number);
  bool IsOpen() const { return raw_ != nullptr; }

  void Note(const std::string& line);  // a '#' line in the log
  void Received(std::string_view bytes);
  // Called at each transmission (CR): ends the pending keystroke line and shows the screen.
  void Transmission(const std::string& screenUtf8);
  void Flush();
  void Close();

  static std::string Escape(std::string_view bytes);

 private:
  std::FILE* raw_ = nullptr;
  std::FILE* log_ = nullptr;
  std::string line_;
};

}  // namespace fendrix::mctc
