// `brisco run`: one session's work from the command line, in process. Connects with the operator's
// credentials, submits the case documents asked for, disconnects, and prints one JSON object per
// operation on standard output.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace fendrix::brisco {

struct RunOptions {
  std::string matricola;
  std::string password;
  std::string agenzia;
  bool visibile = false;
  std::vector<std::string> submit;  // case documents, in order
  std::string xsd;                  // schema folder, passed as given (it ends with its separator)
  std::int16_t prenota = 0;
  bool noSend = false;
  std::string trace;  // --trace FILE: the session trace for support ("" for none)
};

// Runs the session; the exit status: 0 when Connessione and every submission answered 0, 2 when the
// trace file asked for cannot be used (nothing is sent to the host then).
int Run(const RunOptions& options, std::ostream& out);

}  // namespace fendrix::brisco
