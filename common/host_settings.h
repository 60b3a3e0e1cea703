// The host session's settings start-up: the product folder from the registry, then the MCTC host's
// address and port from Fendrix.ini in that folder.
#pragma once

#include <string>

namespace fendrix {

// The MCTC telnet host used when Fendrix.ini names none. An installation value: sites set
// PRENOTA/HostAddress in Fendrix.ini.
inline constexpr const char* kDefaultMctcHost = "mctc.velmoria.example";
inline constexpr const char* kDefaultMctcPort = "23";

struct HostSettings {
  std::string HostAddress;
  std::string HostPort;
};

// Reads RootPath (HKEY_LOCAL_MACHINE "SOFTWARE\Velmoria\Fendrix"), sets IniFilePath to
// RootPath + "/Fendrix.ini" and reads PRENOTA HostAddress and HostPort from it; a missing file or
// an empty key gives the default. A failure shows "[number]description" in an "Errore di sistema"
// box and returns what was set so far.
HostSettings LoadHostSettings();

}  // namespace fendrix
