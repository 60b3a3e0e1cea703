// The INI module: reads and writes keys of the settings file named by IniFilePath, with the
// Windows profile rules the callers rely on (case-insensitive sections and keys, a 255-character
// buffer, a refusal over 255 characters).
#pragma once

#include <string>

namespace fendrix {

// The settings file of the process, set once at start-up (RootPath + "/Fendrix.ini").
extern std::string IniFilePath;

// The key's value; "" when the file, section or key is missing or the value is empty. Values
// longer than 254 characters come back cut to 254.
std::string ReadFromFile(const std::string& section, const std::string& key);

// Writes the key (creating file, section or key as needed, replacing an existing value, keeping
// every other line). Non-zero when written, 0 when the file could not be written or the key or value
// holds a line break; -1 with a message box when the key or value is over 255 characters.
long WriteToFile(const std::string& section, const std::string& key, const std::string& value);

}  // namespace fendrix
