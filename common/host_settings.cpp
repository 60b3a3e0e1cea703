/*
 * Builds the host settings at start-up. It reads RootPath from the registry through RegReadValue,
 * points the shared IniFilePath at Fendrix.ini under that folder, and then reads the PRENOTA host
 * address and port through ReadFromFile, falling back to the header's defaults. IniFilePath must
 * be set before ReadFromFile runs, because ReadFromFile reads the file IniFilePath names. Problems
 * that are not fatal become Avviso notes. An exception ends loading with a stop box, and the
 * fields filled so far are returned.
 */
#include "common/host_settings.h"

#include <filesystem>
#include <system_error>

#include "common/ModRegReadWrite.h"
#include "common/ReadWrite.h"
#include "common/ini_file.h"
#include "common/message_box.h"

namespace fendrix {

HostSettings LoadHostSettings() {
  HostSettings settings;
  try {
    RegValue root = RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath");
    // A numeric registry value is turned into its decimal text, so 5 gives "5".
    std::string rootPath = std::holds_alternative<std::string>(root)
                               ? std::get<std::string>(root)
                               : std::to_string(std::get<std::uint32_t>(root));
    // An empty root only gets a note, and loading goes on with IniFilePath set to "/Fendrix.ini".
    // The note tells apart a registry file that cannot be read from one that lacks RootPath.
    if (rootPath.empty()) {
      std::string why;
      if (!ini::ReadFileText(RegistryFilePath(), &why))
        Avviso("registry not readable (" + why + "): no product folder");
      else
        Avviso("no RootPath in " + RegistryFilePath() + ": no product folder");
    }
    IniFilePath = rootPath + "/Fendrix.ini";
    const std::string predefinito = std::string(kDefaultMctcHost) + ":" + kDefaultMctcPort;
    // exists() throws on a file-system error other than "not there" (a folder we may not search).
    if (!std::filesystem::exists(std::filesystem::path(IniFilePath))) {
      Avviso("configuration not found at " + IniFilePath + ", using the default host " + predefinito);
      settings.HostAddress = kDefaultMctcHost;
      settings.HostPort = kDefaultMctcPort;
      return settings;
    }
    std::string why;
    // An unreadable file only gets a note; the lookups below still run, and an empty result takes
    // the default.
    if (!ini::ReadFileText(IniFilePath, &why)) Avviso("configuration not readable: " + why);
    settings.HostAddress = ReadFromFile("PRENOTA", "HostAddress");
    if (settings.HostAddress.empty()) {
      Avviso("no [PRENOTA] HostAddress in " + IniFilePath + ", using the default host " + kDefaultMctcHost);
      settings.HostAddress = kDefaultMctcHost;
    }
    settings.HostPort = ReadFromFile("PRENOTA", "HostPort");
    // The port falls back silently, unlike the address above.
    if (settings.HostPort.empty()) settings.HostPort = kDefaultMctcPort;
  } catch (const std::system_error& e) {
    // This handler comes before the std::exception one, which would otherwise catch it too. A
    // system_error (from exists(), for instance) shows its error number in brackets; other
    // exceptions show "[0]".
    MessageBox("[" + std::to_string(e.code().value()) + "]" + e.what(), "Errore di sistema", BoxIcon::kStop);
  } catch (const std::exception& e) {
    MessageBox("[0]" + std::string(e.what()), "Errore di sistema", BoxIcon::kStop);
  }
  return settings;
}

}  // namespace fendrix
