/*
 * Loads an emulator session file and reads text fields out of it. LoadSessionFile accepts a file
 * only when its length equals kSessionFileSize and it begins with kSignature, and returns the raw
 * bytes. TerminalTypeOf and HostOf read fixed offsets of those bytes, decode Latin-1 to UTF-8 and
 * trim. HostOf reads the byte at kHostAt directly, so it expects a vector of full size.
 */
#include "sim/glink/session_file.h"

#include <algorithm>

#include "common/ini_file.h"
#include "common/text.h"
#include "glinkdriver/session_layout.h"

namespace fendrix::glinksim {

using namespace fendrix::glink;

std::optional<std::vector<std::uint8_t>> LoadSessionFile(const std::string& path, std::string* why) {
  std::string reason;
  auto raw = ini::ReadFileText(path, &reason);
  if (!raw) {
    if (why) *why = path + ": " + reason;
    return std::nullopt;
  }
  // Checking the size first guarantees that the signature comparison below has enough bytes.
  if (raw->size() != kSessionFileSize) {
    if (why)
      *why =
          path + ": " + std::to_string(raw->size()) + " byte invece di " + std::to_string(kSessionFileSize);
    return std::nullopt;
  }
  if (!std::equal(std::begin(kSignature), std::end(kSignature), raw->begin(),
                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    if (why) *why = path + ": non è un file di sessione";
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(raw->begin(), raw->end());
}

namespace {

// Copies at most count bytes starting at at, and stops early at a NUL or at the end of the vector,
// so a short vector gives short text rather than an error.
std::string Chars(const std::vector<std::uint8_t>& s, std::size_t at, std::size_t count) {
  std::string out;
  for (std::size_t i = at; i < at + count && i < s.size() && s[i] != 0; ++i) out += static_cast<char>(s[i]);
  return text::Latin1ToUtf8(out);
}

}  // namespace

std::string TerminalTypeOf(const std::vector<std::uint8_t>& session) {
  std::string type = text::Trim(Chars(session, kTerminalTypeAt + 1, kTerminalTypeRoom));
  return type.empty() ? "VT220" : type;
}

std::string HostOf(const std::vector<std::uint8_t>& session) {
  // The stored length is capped at kHostRoom, so a larger value never reads past the field's room.
  std::size_t length = std::min<std::size_t>(session[kHostAt], kHostRoom);
  return text::Trim(Chars(session, kHostAt + 1, length));
}

}  // namespace fendrix::glinksim
