// Reading the emulator's session file "GLWINC.<name>" and the fields of it the stand-in uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fendrix::glinksim {

// The 3217 bytes of the file, or nullopt with the reason in `why` (missing, wrong size, not a
// session file).
std::optional<std::vector<std::uint8_t>> LoadSessionFile(const std::string& path, std::string* why);

// The terminal-type answer: the 15 characters after the length byte, cut at a NUL, trailing blanks
// removed ("VT220" when nothing is left). The length byte is not trusted: the driver rewrites the
// characters and leaves it as it was.
std::string TerminalTypeOf(const std::vector<std::uint8_t>& session);

// The host address text (length byte, then at most 13 characters).
std::string HostOf(const std::vector<std::uint8_t>& session);

}  // namespace fendrix::glinksim
