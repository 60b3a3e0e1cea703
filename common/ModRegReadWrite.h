// The registry module: reads one value of the machine's registry, which on Linux is a text file in
// regedit export format ("REGEDIT4" or "Windows Registry Editor Version 5.00") named by the
// environment variable FENDRIX_REGISTRY (default /etc/fendrix/registry.reg).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace fendrix {

using RegValue = std::variant<std::string, std::uint32_t>;

inline constexpr const char* kDefaultRegistryFile = "/etc/fendrix/registry.reg";

// The registry file in use: FENDRIX_REGISTRY when set and not empty, else kDefaultRegistryFile.
std::string RegistryFilePath();

// A string value (REG_SZ, quoted or hex(1)) comes back cut before its first NUL; a 32-bit number
// (dword: or hex(4)) as a number. Any other type, a missing hive, key or value, or a missing or
// malformed file gives the empty string. Hive names are as the file writes them
// (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, ...); hive, key path and value name compare
// case-insensitively; an empty value name is the key's default value ("@").
RegValue RegReadValue(const std::string& hive, const std::string& keyPath, const std::string& valueName);

}  // namespace fendrix
