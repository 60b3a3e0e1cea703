#include "session/capture_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/ModRegReadWrite.h"
#include "common/text.h"

namespace fendrix {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// The product folder written at installation.
std::string RootPath() {
  RegValue v = RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath");
  const std::string* s = std::get_if<std::string>(&v);
  return s != nullptr ? *s : std::string();
}

// mkdir -p with mode 0700 for the parts it creates.
bool CreaCartella(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string FileCattura::Cartella() {
  std::string dir = Env("FENDRIX_CAPTURE_DIR");
  if (!text::Trim(dir).empty()) return dir;
  std::string root = RootPath();
  if (!text::Trim(root).empty()) return root + "/Temp";
  std::string state = Env("XDG_STATE_HOME");
  if (state.empty() || state[0] != '/') {
    std::string home = Env("HOME");
    state = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
  }
  return state + "/fendrix/Temp";
}

std::string FileCattura::Percorso() { return Cartella() + "/appo.txt"; }

FileCattura::~FileCattura() {
  Chiudi();
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Opens `path` as this process's capture file: a regular file of ours, locked for the life of the
// session so no other process of the installation truncates or removes it. -1 when it is another
// process's (locked), not ours, or cannot be opened.
int ApriBloccato(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ::fchmod(fd, 0600);
  return fd;
}

}  // namespace

bool FileCattura::Avvia() {
  Chiudi();
  if (fd_ < 0) {
    if (!CreaCartella(Cartella())) return false;
    // "appo.txt" when no other process holds it; otherwise one of this process's own.
    percorso_ = Percorso();
    fd_ = ApriBloccato(percorso_);
    if (fd_ < 0) {
      percorso_ = Cartella() + "/appo-" + std::to_string(::getpid()) + ".txt";
      if (::unlink(percorso_.c_str()) != 0 && errno != ENOENT) return false;  // a dead process's
      fd_ = ApriBloccato(percorso_);
    }
    if (fd_ < 0) {
      percorso_.clear();
      return false;
    }
  }
  // Each print starts the file afresh.
  aperto_ = ::ftruncate(fd_, 0) == 0;
  return aperto_;
}

bool FileCattura::Accoda(std::string_view chunk) {
  if (fd_ < 0 || !aperto_) return false;
  while (!chunk.empty()) {
    ssize_t n = ::write(fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    chunk.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void FileCattura::Chiudi() { aperto_ = false; }

}  // namespace fendrix
