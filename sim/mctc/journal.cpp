/*
 * Keeps two files per connection. Received writes each batch of bytes unchanged to the raw file
 * and adds its escaped form to a pending line. Transmission writes that line and a boxed copy of
 * the screen to the log, and Note adds '#' lines between them. Close, also run by the destructor,
 * writes any pending line before closing both files.
 */
#include "sim/mctc/journal.h"

#include <sys/stat.h>

#include "common/text.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {
// Bound for the pending keystroke line: once its escaped text passes 64 KiB, it is written out
// early.
constexpr size_t kMaxLine = 64 * 1024;
}  // namespace

Journal::~Journal() { Close(); }

// Makes the folder first without checking the result: an existing folder is fine, and an unusable
// one shows up as a failed fopen.
bool Journal::Open(const std::string& dir, int number) {
  ::mkdir(dir.c_str(), 0755);
  std::string base = dir + "/" + std::to_string(number);
  raw_ = std::fopen((base + ".raw").c_str(), "wb");
  log_ = std::fopen((base + ".log").c_str(), "w");
  if (!raw_ || !log_) {
    std::fprintf(stderr, "mctc-sim: cannot write the journal %s.*\n", base.c_str());
    // Closes whichever file did open, so IsOpen reports false after a partial failure.
    Close();
    return false;
  }
  return true;
}

// For example, the bytes CR, ESC, 0x9b come out as \r\x1b\x9b.
std::string Journal::Escape(std::string_view bytes) {
  std::string out;
  static const char* kHex = "0123456789abcdef";
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c >= 0xa0) {
      // Bytes from 0xa0 up are passed through Latin1ToUtf8 one at a time.
      out += Latin1ToUtf8(std::string(1, static_cast<char>(c)));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void Journal::Note(const std::string& line) {
  if (!log_) return;
  std::fprintf(log_, "# %s\n", line.c_str());
  std::fflush(log_);
}

void Journal::Received(std::string_view bytes) {
  if (!raw_) return;
  std::fwrite(bytes.data(), 1, bytes.size(), raw_);
  std::fflush(raw_);
  line_ += Escape(bytes);
  // A peer that never transmits still gets its keystrokes logged, in bounded lines.
  if (line_.size() > kMaxLine && log_) {
    std::fprintf(log_, "> %s\n", line_.c_str());
    std::fflush(log_);
    line_.clear();
  }
}

void Journal::Transmission(const std::string& screenUtf8) {
  if (!log_) return;
  // Written even when empty, so an Enter with nothing typed still leaves a '>' line before the
  // screen box.
  std::fprintf(log_, "> %s\n", line_.c_str());
  line_.clear();
  std::fputs("+--------------------------------------------------------------------------------+\n", log_);
  size_t start = 0;
  while (start < screenUtf8.size()) {
    size_t end = screenUtf8.find('\n', start);
    if (end == std::string::npos) end = screenUtf8.size();
    std::fprintf(log_, "|%s|\n", screenUtf8.substr(start, end - start).c_str());
    start = end + 1;
  }
  std::fputs("+--------------------------------------------------------------------------------+\n", log_);
  std::fflush(log_);
}

void Journal::Flush() {
  if (log_ && !line_.empty()) {
    std::fprintf(log_, "> %s\n", line_.c_str());
    line_.clear();
  }
  if (raw_) std::fflush(raw_);
  if (log_) std::fflush(log_);
}

void Journal::Close() {
  Flush();
  if (raw_) std::fclose(raw_);
  if (log_) std::fclose(log_);
  raw_ = log_ = nullptr;
}

}  // namespace fendrix::mctc
