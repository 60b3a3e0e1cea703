#include "sta/sta_settings.h"

#include <variant>

#include "common/ModRegReadWrite.h"
#include "common/ini_file.h"

namespace fendrix::sta {

ServiceSettings LoadServiceSettings() {
  ServiceSettings settings;
  RegValue root = RegReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Velmoria\\Fendrix", "RootPath");
  const auto* folder = std::get_if<std::string>(&root);
  if (folder == nullptr || folder->empty()) return settings;
  auto content = ini::ReadFileText(*folder + "/Fendrix.ini");
  if (!content) return settings;
  auto take = [&](const char* key, std::string& into) {
    auto value = ini::Lookup(*content, "STA", key);
    if (value && !value->empty()) into = *value;
  };
  take("Host", settings.host);
  take("Port", settings.port);
  take("NamespaceBase", settings.namespaceBase);
  return settings;
}

}  // namespace fendrix::sta
