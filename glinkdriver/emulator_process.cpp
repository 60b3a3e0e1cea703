/*
 * Wraps the POSIX calls the driver uses on emulator processes: posix_spawn starts a program, /proc
 * lists processes and names each one's executable, and waitpid with signals reaps or ends them.
 * FindProcessByName combines ListProcesses and ExecutableBaseName but only accepts the given
 * candidates. EndProcess polls ChildEnded during its grace period.
 */
#include "glinkdriver/emulator_process.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/text.h"

extern char** environ;

namespace fendrix::gorvin {

std::optional<pid_t> StartProgram(const std::vector<std::string>& argv, int passFd, int childFd,
                                  std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child gets passFd duplicated onto childFd. The parent's descriptors stay as they are,
  // so the caller still closes its own copy.
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, childFd);
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: argv[0] is used as a path with no PATH search. A failure comes
  // back as the return code, not in errno.
  int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    why = argv[0] + ": " + std::strerror(rc);
    return std::nullopt;
  }
  return pid;
}

std::optional<std::vector<pid_t>> ListProcesses(std::string& why) {
  DIR* dir = ::opendir("/proc");
  if (!dir) {
    why = std::string("/proc: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<pid_t> pids;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // An entry counts only when its whole name is a positive decimal number, so "self" or "12a"
    // are skipped.
    if (end != e->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  return pids;
}

std::string ExecutableBaseName(pid_t pid) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return "";
  std::string name = target.filename().string();
  // A program replaced on disk while running reads "name (deleted)".
  const std::string deleted = " (deleted)";
  // For example "gl.exe (deleted)" becomes "gl.exe". A name that is exactly " (deleted)" is kept,
  // because its size must be greater than the suffix.
  if (name.size() > deleted.size() &&
      name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
    name.resize(name.size() - deleted.size());
  return name;
}

pid_t FindProcessByName(const std::string& name, const std::vector<pid_t>& candidates, std::string& why) {
  auto pids = ListProcesses(why);
  if (!pids) return 0;
  for (pid_t pid : *pids) {
    bool ours = false;
    // The result follows the order /proc lists processes in, not the order of candidates.
    for (pid_t c : candidates) ours = ours || c == pid;
    if (ours && text::EqualsNoCase(ExecutableBaseName(pid), name)) return pid;
  }
  return 0;
}

bool ChildEnded(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  // A result of 0 means the child is still running. ECHILD counts as ended, so callers waiting on
  // a process that is not our child stop waiting.
  return r == pid || (r < 0 && errno == ECHILD);
}

void EndProcess(pid_t pid, int graceMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Checks every 5 ms, and ChildEnded reaps the child as soon as it has exited.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ChildEnded(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  // This blocking wait reaps the child after SIGKILL. For a process that is not our child it
  // returns at once with ECHILD.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace fendrix::gorvin
