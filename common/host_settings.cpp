#include "common/host_settings.h"

#include <filesystem>
#include <system_error>

#include "common/ModRegReadWrite.h"
#include "common/ReadWrite.h"
#include "common/message_box.h"

namespace fendrix {

HostSettings LoadHostSettings() {
  HostSettings settings;
  try {
    RegValue root = RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath");
    std::string rootPath = std::holds_alternative<std::string>(root)
                               ? std::get<std::string>(root)
                               : std::to_string(std::get<std::uint32_t>(root));
    IniFilePath = rootPath + "/Fendrix.ini";
    // exists() throws on a file-system error other than "not there" (a folder we may not search).
    if (!std::filesystem::exists(std::filesystem::path(IniFilePath))) {
      settings.HostAddress = kDefaultMctcHost;
      settings.HostPort = kDefaultMctcPort;
      return settings;
    }
    settings.HostAddress = ReadFromFile("PRENOTA", "HostAddress");
    if (settings.HostAddress.empty()) settings.HostAddress = kDefaultMctcHost;
    settings.HostPort = ReadFromFile("PRENOTA", "HostPort");
    if (settings.HostPort.empty()) settings.HostPort = kDefaultMctcPort;
  } catch (const std::system_error& e) {
    MessageBox("[" + std::to_string(e.code().value()) + "]" + e.what(), "Errore di sistema", BoxIcon::kStop);
  } catch (const std::exception& e) {
    MessageBox("[0]" + std::string(e.what()), "Errore di sistema", BoxIcon::kStop);
  }
  return settings;
}

}  // namespace fendrix
