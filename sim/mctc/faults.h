// Fault personalities of the simulated host, chosen per operator code (or for everyone with "*"), so
// one server serves several scenarios at once.
//
//   refuse-login              the login is refused whatever the password
//   expire-days=N             the password expires in N days: the <MPAS> notice at login
//   silent-after-transmit     no answer to the first screen transmission after login, nor later
//   silent-start              (everyone) the host never answers the telnet connection at all
//   drop-at=SCREEN            the connection drops when SCREEN would be shown (login, matricola,
//                             menu, agtp, agtp-view, mpas) or in the middle of a printout (print)
//   echo-delay=MS             every echo waits MS milliseconds
//   print-never-ends          a printout starts and its end sequence never comes
//   premere-once              the AGTP answer first asks "PREMERE INVIO" and goes on after Enter
//   premere-forever           every transmission is answered with "PREMERE INVIO PER PROSEGUIRE"
//   garbage                   each answer is followed by garbage and oversized escape sequences
//   split-print=MS            the printout's end sequence comes in two writes MS milliseconds apart
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fendrix::mctc {

struct Faults {
  bool refuseLogin = false;
  std::optional<int> expireDays;
  bool silentAfterTransmit = false;
  bool silentStart = false;
  std::string dropAt;
  int echoDelayMs = 0;
  bool printNeverEnds = false;
  bool premereOnce = false;
  bool premereForever = false;
  bool garbage = false;
  int splitPrintMs = -1;  // < 0: the printout goes in one write

  // Applies "name" or "name=value"; throws std::invalid_argument on an unknown fault or bad value.
  void Apply(const std::string& spec);
};

class FaultTable {
 public:
  // Lines "OPERATOR fault fault=value ..." ('*' for every operator); '#' starts a comment.
  void LoadFile(const std::string& path);
  void Parse(const std::string& text, const std::string& origin);
  // Faults for everyone (command line).
  void ApplyGlobal(const std::string& spec) { global_.Apply(spec); }
  const Faults& Global() const { return global_; }
  // The global faults with the operator's own on top.
  Faults For(const std::string& operatorCode) const;

 private:
  Faults global_;
  std::map<std::string, std::vector<std::string>> perOperator_;
};

}  // namespace fendrix::mctc
