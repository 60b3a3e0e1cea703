// The per-user settings store: one INI-style file per application under the user's configuration
// folder, $XDG_CONFIG_HOME/fendrix/<application>.ini (~/.config when XDG_CONFIG_HOME is unset).
// The program only reads it; the installation or an administrator writes it.
#pragma once

#include <cstdint>
#include <string>

namespace fendrix::platform {

// The file that holds the application's settings.
std::string UserSettingsFile(const std::string& app);

// The key's value, or def when the file, section or key is missing.
std::string GetUserSetting(const std::string& app, const std::string& section, const std::string& key,
                           const std::string& def);

// The emulator window's display settings; colours are 0x00BBGGRR.
struct EmulatorSettings {
  std::uint32_t ForeColor = 16777215;  // white
  std::uint32_t BackColor = 8388608;   // dark blue
  std::uint32_t BoldColor = 65535;     // yellow
  int NationalCharSet = 0;
  int Top = 0;
  int Left = 0;
  std::string FontName = "VT220_ascii";
  int FontSize = 12;
};

inline constexpr const char* kEmulatorSettingsApp = "Emulatore Telnet Velmoria";
inline constexpr const char* kEmulatorSettingsSection = "Settings";

// Application "Emulatore Telnet Velmoria", section "Settings"; a missing or unreadable number keeps
// its default.
EmulatorSettings LoadEmulatorSettings();

}  // namespace fendrix::platform
