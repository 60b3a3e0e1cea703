/*
 * Reads files that must be regular, using POSIX calls. OpenRegular opens the path without blocking
 * and checks its type with fstat. ReadRegular then reads the descriptor in 64 KiB chunks under a
 * byte cap. The descriptor is closed on every exit path, and failures are reported as Italian text
 * in why.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fendrix::files {

int OpenRegular(const std::string& path, std::string& why) {
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = "Impossibile aprire \"" + path + "\": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // st is value-initialised, so when fstat fails the mode is zero and the message says it is not a
  // regular file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "\"" + path + "\" e' una cartella, non un file"
                              : "\"" + path + "\" non e' un file regolare";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> ReadRegular(const std::string& path, std::size_t maxBytes, std::string& why) {
  int fd = OpenRegular(path, why);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "Errore di lettura di \"" + path + "\": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // The cap is checked before appending: with maxBytes 10, a 10-byte file is read and an 11-byte
    // file is refused.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      why = "\"" + path + "\" supera il limite di " + std::to_string(maxBytes) + " byte";
      ::close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace fendrix::files
