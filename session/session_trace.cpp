/*
 * Writes a support trace of a host session to a private file, one record per call. Apri opens the
 * file and refuses unsafe kinds of target. Segreto builds a list of secrets that Masked replaces
 * with stars before text is written. Each record method formats its body and hands it to Write,
 * which adds the UTC time, the offset since opening and a tag. ImpostaTraccia installs the
 * process's single trace and TracciaAttiva returns it, or null.
 */
#include "session/session_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace fendrix {
namespace {

// Owns the installed trace; replacing it destroys the previous one, and that closes its file.
std::unique_ptr<TracciaSessione> g_traccia;

// C escapes for what a terminal or an editor would act on; letters (Latin-1 and beyond) as they are.
std::string Quoted(std::string_view utf8) {
  std::string out = "\"";
  // Works on code points, so a multi-byte UTF-8 letter is tested as one unit and copied back
  // whole; for example 'à' stays as it is while ESC becomes \x1b.
  for (char32_t c : text::ToCodePoints(utf8)) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        // Covers the C0 controls below 0x20, DEL at 0x7F and the C1 controls 0x80 to 0x9F.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += text::FromCodePoints(std::u32string_view(&c, 1));
        }
    }
  }
  out += '"';
  return out;
}

std::string Timestamp() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char buf[96];
  // Microseconds come from tv_nsec / 1000, so 123456789 ns prints as .123456.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, now.tv_nsec / 1000);
  return buf;
}

}  // namespace

std::unique_ptr<TracciaSessione> TracciaSessione::Apri(const std::string& path, std::string& why) {
  // Not followed when it is a symbolic link; not waited on when it is a FIFO nobody reads.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  // EISDIR comes from opening a folder for writing, ENXIO from a FIFO with no reader under
  // O_NONBLOCK, and ELOOP from O_NOFOLLOW meeting a symbolic link.
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) {
      why = "trace file " + path + " is a symbolic link";
    } else if (err == EISDIR || err == ENXIO) {  // a folder; a FIFO nobody reads, a device
      why = "trace file " + path + " is not a regular file";
    } else {
      why = "trace file " + path + ": " + std::strerror(err);
    }
    return nullptr;
  }
  // The checks use fstat on the open descriptor, so they apply to the file that will be written.
  // They run in order and the first failure is the reason given. fchmod is needed because
  // O_CREAT's 0600 applies only to a newly created file, and ftruncate empties an earlier trace.
  struct stat st {};
  const char* refusal = nullptr;
  if (::fstat(fd, &st) != 0) {
    refusal = "cannot be examined";
  } else if (!S_ISREG(st.st_mode)) {
    refusal = "is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    refusal = "belongs to another user";
  } else if (st.st_nlink > 1) {
    refusal = "has other names (hard links)";
  } else if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
    refusal = "cannot be made private and emptied";
  }
  if (refusal != nullptr) {
    ::close(fd);
    why = "trace file " + path + " " + refusal;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // O_NONBLOCK was cleared just before, so later writes wait instead of failing with EAGAIN.
  return std::unique_ptr<TracciaSessione>(new TracciaSessione(fd));
}

// start_ is the zero of each record's +seconds offset; steady_clock is unaffected by changes to
// the wall clock.
TracciaSessione::TracciaSessione(int fd) : fd_(fd), start_(std::chrono::steady_clock::now()) {}

TracciaSessione::~TracciaSessione() {
  if (fd_ >= 0) ::close(fd_);
}

// Blank secrets and duplicates are ignored. Example: with "abc1" masked before "abc12345", the
// longer one would show as "****2345".
void TracciaSessione::Segreto(std::string_view secret) {
  if (text::Trim(secret).empty()) return;
  for (const std::string& known : secrets_)
    if (known == secret) return;
  secrets_.emplace_back(secret);
  // Longer secrets first, so that one holding another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string TracciaSessione::Masked(std::string_view utf8) const {
  std::string out(utf8);
  for (const std::string& secret : secrets_) {
    // The stars count characters, not bytes: a 6-byte secret "città" becomes 5 stars, and the
    // search resumes after the stars that were inserted.
    const std::string stars(text::Length(secret), '*');
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + stars.size()))
      out.replace(at, secret.size(), stars);
  }
  return out;
}

void TracciaSessione::Write(std::string_view tag, std::string_view body) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char offset[32];
  std::snprintf(offset, sizeof offset, " +%.6f ", elapsed);
  std::string line = Timestamp();
  line += offset;
  line += tag;
  line += ' ';
  line += body;
  line += '\n';
  std::string_view rest(line);
  // A partial write is continued with the remaining bytes, and a write interrupted by EINTR is
  // retried.
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk costs the trace, never the session
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TracciaSessione::Inviato(std::string_view text, bool masked, std::size_t visiblePrefix) {
  std::string shown;
  if (masked) {
    // The secrets list is not consulted here. Example: "*PASold12345new12345" with prefix 4 shows
    // "*PAS" followed by 16 stars.
    const std::size_t length = text::Length(text);
    shown = text::Left(text, visiblePrefix) +
            std::string(length > visiblePrefix ? length - visiblePrefix : 0, '*');
  } else {
    shown = Masked(text);
  }
  Write("SEND", Quoted(shown));
}

void TracciaSessione::Ricevuto(std::string_view latin1) {
  // Latin-1 bytes are converted before masking, so that UTF-8 secrets can match them.
  Write("RECV", Quoted(Masked(text::Latin1ToUtf8(latin1))));
}

void TracciaSessione::Schermo(std::string_view what, std::string_view screen, int cursorRow, int cursorCol) {
  std::string body(what);
  body += " (cursor " + std::to_string(cursorRow) + "," + std::to_string(cursorCol) + ")";
  const std::string masked = Masked(screen);
  std::size_t start = 0;
  // Only rows that end in CR LF are framed and written; any text after the last CR LF is left out.
  for (std::size_t end; (end = masked.find("\r\n", start)) != std::string::npos; start = end + 2) {
    body += "\n    |";
    body.append(masked, start, end - start);
    body += '|';
  }
  Write("SCREEN", body);
}

void TracciaSessione::Messaggio(std::string_view where, std::string_view message) {
  Write("MESSAGE", std::string(where) + " " + Quoted(Masked(message)));
}

// The text is masked but not quoted.
void TracciaSessione::Evento(std::string_view text) { Write("EVENT", Masked(text)); }

TracciaSessione* TracciaAttiva() { return g_traccia.get(); }

void ImpostaTraccia(std::unique_ptr<TracciaSessione> trace) { g_traccia = std::move(trace); }

}  // namespace fendrix
