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
  // Registered vehicles to read back after the submissions (plate type and plate), and plates whose
  // status to read for the assignee's fiscal code `cf`.
  std::vector<std::string> registro;
  std::vector<std::string> statoTarga;
  std::string cf;
  // Case documents given straight to clsST63 / clsST64 (no facade), after the submissions.
  std::vector<std::string> st63;
  std::vector<std::string> st64;
};

// Runs the session; the exit status: 0 when Connessione and every submission answered 0.
int Run(const RunOptions& options, std::ostream& out);

}  // namespace fendrix::brisco
