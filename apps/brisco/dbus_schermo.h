// The live view of a host session for anyone on the bus (a supervisor's `brisco watch`): the screen
// as 24 rows when it changes (at most ten times a second), the message rows 23 and 24 when they
// change, and each printout once the host has finished sending it.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace fendrix {
class clsTelnet;
}

namespace fendrix::dbus {

// The 24 rows of a screen text (each row followed by CR LF); fewer when the text is shorter.
std::vector<std::string> RigheSchermo(const std::string& testoSchermo);

class SegnaliSchermo {
 public:
  explicit SegnaliSchermo(GDBusConnection* connessione);

  // Emits, on the object at `percorso`, what changed on its session's screen and printout since the
  // last look. The screen goes out at most once per kIntervallo; a later look sends the latest.
  void Osserva(const std::string& percorso, const std::string& interfaccia, const clsTelnet& sessione);
  void Dimentica(const std::string& percorso);

  static constexpr std::chrono::milliseconds kIntervallo{100};

 private:
  struct Stato {
    std::string schermo, riga23, riga24;
    bool stampaFinita = false;
    std::chrono::steady_clock::time_point ultimoSchermo{};
  };
  void Emetti(const std::string& percorso, const std::string& interfaccia, const char* segnale,
              GVariant* argomenti);

  GDBusConnection* connessione_;
  std::map<std::string, Stato> stati_;
};

}  // namespace fendrix::dbus
