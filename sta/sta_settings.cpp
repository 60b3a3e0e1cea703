#include "sta/sta_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <variant>

#include "common/ModRegReadWrite.h"
#include "common/ini_file.h"

namespace fendrix::sta {

namespace {

// The settings, and the INI file they came from ("" when the registry names no product folder).
ServiceSettings ReadServiceSettings(std::string& iniPath) {
  ServiceSettings settings;
  RegValue root = RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath");
  const auto* folder = std::get_if<std::string>(&root);
  iniPath = folder != nullptr && !folder->empty() ? *folder + "/Fendrix.ini" : "";
  if (iniPath.empty()) return settings;
  auto content = ini::ReadFileText(iniPath);
  if (!content) return settings;
  auto take = [&](const char* key, std::string& into) {
    auto value = ini::Lookup(*content, "STA", key);
    if (value && !value->empty()) into = *value;
  };
  take("Host", settings.host);
  take("Port", settings.port);
  take("NamespaceBase", settings.namespaceBase);
  std::string tempo;
  take("TempoMassimo", tempo);
  char* end = nullptr;
  long secondi = tempo.empty() ? 0 : std::strtol(tempo.c_str(), &end, 10);
  if (!tempo.empty() && end != nullptr && *end == '\0' && secondi > 0 && secondi <= 86400)
    settings.tempoMassimoSecondi = static_cast<int>(secondi);
  return settings;
}

// What the two files looked like when they were last read.
std::string Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
         std::to_string(st.st_size) + "/" + std::to_string(st.st_ino);
}

}  // namespace

ServiceSettings LoadServiceSettings() {
  // Read again only when the registry file or the INI file it leads to has changed.
  static std::mutex mutex;
  static std::string stamp;
  static std::string iniPath;
  static ServiceSettings cached;
  std::lock_guard lock(mutex);
  std::string registry = RegistryFilePath();
  std::string now = registry + "|" + Stamp(registry) + "|" + Stamp(iniPath);
  if (now != stamp || stamp.empty()) {
    cached = ReadServiceSettings(iniPath);
    stamp = registry + "|" + Stamp(registry) + "|" + Stamp(iniPath);
  }
  return cached;
}

}  // namespace fendrix::sta
