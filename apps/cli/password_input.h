// Where a command line takes a password from, so that it never has to stand on the command line
// (where every local user reads it with ps):
//   --password-file FILE  a regular file of the user's own, readable by nobody else (mode 0600/0400);
//                         its first line
//   --password-fd N       the first line read from an open descriptor (a pipe from a secret store)
//   --password -          the first line of standard input
//   the environment variable named by the program (FENDRIX_PASSWORD, FENDRIX_STA_PASSWORD)
//   --password TEXT       still accepted, with a warning: visible to others while the program runs
#pragma once

#include <optional>
#include <string>

namespace fendrix::cli {

struct PasswordSources {
  std::string option;  // --password as given ("-" for standard input)
  std::string file;    // --password-file
  int fd = -1;         // --password-fd
  const char* environment = nullptr;
};

// The password from the first source given, in the order above (file, descriptor, standard input,
// the option's text, the environment). Empty with the reason in `why` when a source is unusable
// (a file others may read, a descriptor that is not open).
std::optional<std::string> ReadPassword(const PasswordSources& sources, std::string& why);

// Overwrites the value of `--password TEXT` / `--password=TEXT` / `--Password ...` in argv, so that the
// text no longer shows in the process list once parsed.
void HidePasswordArgument(int argc, char** argv);

}  // namespace fendrix::cli
