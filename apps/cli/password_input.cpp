/*
 * Picks a password from the first source given, in the order file, descriptor, standard input,
 * option text, environment, and blanks a --password value in argv. FirstLine reads one byte at a
 * time up to the line feed, so nothing after the first line is consumed and a later read of the
 * same descriptor starts at the next line. A failure returns no value, with the reason in why.
 */
#include "apps/cli/password_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/regular_file.h"

namespace fendrix::cli {
namespace {

constexpr std::size_t kMaxSecret = 4096;

// The first line of what `fd` gives, without its line break (CR LF or LF).
std::optional<std::string> FirstLine(int fd, std::string& why) {
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot read the password: ") + std::strerror(errno);
      return std::nullopt;
    }
    // End of input also ends the line, so an empty source yields an empty string, not a failure.
    if (n == 0 || c == '\n') break;
    // The cap is checked before appending, so 4096 bytes followed by a line feed pass and a 4097th
    // byte fails.
    if (line.size() >= kMaxSecret) {
      why = "the password source holds no line break within " + std::to_string(kMaxSecret) + " bytes";
      return std::nullopt;
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> ReadPassword(const PasswordSources& sources, std::string& why) {
  if (!sources.file.empty()) {
    int fd = files::OpenRegular(sources.file, why);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // 077 selects the group and other bits: 0600 and 0400 pass, 0640 fails; the file's owner must
    // also be the effective user.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
      ::close(fd);
      why = "password file " + sources.file + " must belong to you and be readable by you alone (chmod 600)";
      return std::nullopt;
    }
    auto line = FirstLine(fd, why);
    ::close(fd);
    return line;
  }
  if (sources.fd >= 0) {
    if (::fcntl(sources.fd, F_GETFD) < 0) {
      why = "password descriptor " + std::to_string(sources.fd) + " is not open";
      return std::nullopt;
    }
    return FirstLine(sources.fd, why);
  }
  if (sources.option == "-") return FirstLine(STDIN_FILENO, why);
  if (!sources.option.empty()) return sources.option;
  if (sources.environment != nullptr) {
    if (const char* env = std::getenv(sources.environment); env != nullptr && *env != '\0')
      return std::string(env);
  }
  why = "no password given";
  return std::nullopt;
}

void HidePasswordArgument(int argc, char** argv) {
  auto blank = [](char* s) { std::memset(s, 'x', std::strlen(s)); };
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    for (const char* name : {"--password", "--Password"}) {
      const std::size_t n = std::strlen(name);
      // A "-" after the option is left alone, since it is the standard-input marker and not a
      // password.
      if (std::strcmp(a, name) == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "-") != 0) {
        blank(argv[i + 1]);
      } else if (std::strncmp(a, name, n) == 0 && a[n] == '=') {
        blank(a + n + 1);
      }
    }
  }
}

}  // namespace fendrix::cli
