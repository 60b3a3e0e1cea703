// Processes of the emulator: starting its program, finding a process by the base name of its
// executable through /proc, and ending one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fendrix::gorvin {

// Starts program with the arguments after it; the descriptor passFd (when >= 0) becomes descriptor
// childFd of the new process. The process id, or nullopt with the reason in `why`.
std::optional<pid_t> StartProgram(const std::vector<std::string>& argv, int passFd, int childFd,
                                  std::string& why);

// Every process id in /proc; nullopt with the reason when /proc cannot be listed.
std::optional<std::vector<pid_t>> ListProcesses(std::string& why);

// Base name of the process's executable ("gl.exe"), empty when it cannot be read (another user's
// process, a process that has ended).
std::string ExecutableBaseName(pid_t pid);

// The first of `candidates` whose executable's base name is `name` (without regard to case), as
// /proc lists them; 0 when none. A listing failure is returned in `why` (and 0).
pid_t FindProcessByName(const std::string& name, const std::vector<pid_t>& candidates, std::string& why);

// Asks the process to end (SIGTERM), then forces it (SIGKILL) if it is still there after graceMs of
// real time; reaps it when it is our child.
void EndProcess(pid_t pid, int graceMs);

// Reaps the child if it has ended; true when it has (or is not our child any more).
bool ChildEnded(pid_t pid);

}  // namespace fendrix::gorvin
