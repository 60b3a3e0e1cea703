/*
 * Reads per-user settings from an INI file under the configuration folder. Numbers are parsed
 * strictly, so a bad value leaves its default in place.
 */
#include "platform/user_settings.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/ini_file.h"
#include "common/text.h"

namespace fendrix::platform {
namespace {

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // With no usable XDG value, the folder is $HOME/.config, or /tmp/.config when HOME is unset or
  // empty.
  if (xdg && xdg[0] == '/') return xdg;  // the XDG rules ignore a relative value
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

// A whole decimal number (or &H / 0x hexadecimal, as colours are often written) within [lo, hi].
std::optional<long long> ParseNumber(const std::string& raw, long long lo, long long hi) {
  std::string s = text::Trim(raw);
  int base = 10;
  // "&HFF" and "0xFF" both become "FF" in base 16, giving 255. A bare "&H" is too short to count
  // as a prefix and fails.
  if (s.size() > 2 && (s[0] == '&' || s[0] == '0') &&
      (s[1] == 'H' || s[1] == 'h' || s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s = s.substr(2);
  }
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, base);
  // This rejects trailing characters, overflow and values outside [lo, hi], so a negative number
  // fails for unsigned colours.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return std::nullopt;
  return v;
}

template <typename T>
void ReadNumber(const std::string& key, T& field) {
  // Each call reads the file again. An empty raw value gives nullopt, so the field is left as it
  // was.
  std::string raw = GetUserSetting(kEmulatorSettingsApp, kEmulatorSettingsSection, key, "");
  auto v = ParseNumber(raw, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (v) field = static_cast<T>(*v);
}

}  // namespace

std::string UserSettingsFile(const std::string& app) {
  std::string name = app;
  for (char& c : name)
    if (c == '/') c = '_';  // an application name never reaches outside the folder
  return ConfigHome() + "/fendrix/" + name + ".ini";
}

std::string GetUserSetting(const std::string& app, const std::string& section, const std::string& key,
                           const std::string& def) {
  auto content = ini::ReadFileText(UserSettingsFile(app));
  if (!content) return def;
  return ini::Lookup(*content, section, key).value_or(def);
}

EmulatorSettings LoadEmulatorSettings() {
  EmulatorSettings s;
  ReadNumber("ForeColor", s.ForeColor);
  ReadNumber("BackColor", s.BackColor);
  ReadNumber("BoldColor", s.BoldColor);
  ReadNumber("NationalCharSet", s.NationalCharSet);
  ReadNumber("Top", s.Top);
  ReadNumber("Left", s.Left);
  s.FontName = GetUserSetting(kEmulatorSettingsApp, kEmulatorSettingsSection, "FontName", s.FontName);
  ReadNumber("FontSize", s.FontSize);
  return s;
}

}  // namespace fendrix::platform
