// INI text as Windows profile files hold it: "[section]" lines, "key=value" lines, ';' comments.
// Section and key names compare case-insensitively (ASCII and Latin-1 letters folded); the first
// matching section and key win, as the Windows profile functions read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fendrix::ini {

// The value of key in section, blanks and tabs around it removed and one pair of enclosing quotes
// dropped; nullopt when the section or key is missing.
std::optional<std::string> Lookup(std::string_view content, std::string_view section, std::string_view key);

// The content with key set to value in section: an existing line is replaced, a missing key goes
// after the section's last entry, a missing section is appended. Other lines stay as they are;
// the content's own line ending (CR LF or LF) is used for new lines.
std::string Set(std::string_view content, std::string_view section, std::string_view key,
                std::string_view value);

// Whole file content, or nullopt when it cannot be read (missing, not a regular file, too large, no
// permission), with the reason in `why` when given. A FIFO is refused, never waited on.
std::optional<std::string> ReadFileText(const std::string& path, std::string* why = nullptr);

}  // namespace fendrix::ini
