/*
 * Appends registry-export entries that name the given program as both the type library's path and
 * the class's local server, unless the registry already reports both keys naming that exact path.
 * RegisterServer first asks the registry, then reads any existing export file to learn its
 * encoding and whether it ends in a newline. It builds the key lines with a quoted path and
 * converts them to UTF-16LE when the file starts with a byte order mark. It adds them with one
 * appending write.
 */
#include "sim/glink/registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "common/ModRegReadWrite.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "glinkdriver/glink_bus.h"

namespace fendrix::glinksim {

namespace {

constexpr const char* kHive = "HKEY_CLASSES_ROOT";

// Backslashes and double quotes get a backslash before them, as export string values require; e.g.
// C:\a"b becomes "C:\\a\"b".
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// True only when the key's default (unnamed) value holds a string equal to path; any other value
// type, or a different string, gives false.
bool Names(const char* key, const std::string& path) {
  RegValue v = RegReadValue(kHive, key, "");
  auto* s = std::get_if<std::string>(&v);
  return s && *s == path;
}

// Each code point becomes little-endian 16-bit units, low byte first; code points from 0x10000 up
// become a surrogate pair. Example U+1F600: minus 0x10000 is 0xF600, high unit 0xD800+0x3D =
// 0xD83D, low unit 0xDC00+0x200 = 0xDE00. No byte order mark is added, because the text is
// appended after one already present.
std::string Utf16Le(const std::string& utf8) {
  std::string out;
  for (char32_t c : text::ToCodePoints(utf8)) {
    auto unit = [&out](unsigned u) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    };
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace

bool RegisterServer(const std::string& programPath, std::string& why) {
  // Returning early here keeps repeated registrations from growing the file.
  if (Names(glink::kTypeLibKey, programPath) && Names(glink::kLocalServerKey, programPath)) return true;
  const std::string file = RegistryFilePath();
  std::string existing;
  bool exists = ::access(file.c_str(), F_OK) == 0;
  if (exists) {
    auto content = ini::ReadFileText(file, &why);
    if (!content) {
      why = file + ": " + why;
      return false;
    }
    existing = std::move(*content);
  }
  // Bytes FF FE open a UTF-16LE file; only then are the new lines converted.
  const bool utf16 = existing.size() >= 2 && static_cast<unsigned char>(existing[0]) == 0xFF &&
                     static_cast<unsigned char>(existing[1]) == 0xFE;
  std::string lines;
  // Only a new or empty file gets the REGEDIT4 header line; an existing export already has one.
  if (existing.empty()) lines = "REGEDIT4\r\n";
  for (const char* key : {glink::kTypeLibKey, glink::kLocalServerKey})
    lines += "\r\n[" + std::string(kHive) + "\\" + key + "]\r\n@=" + Quoted(programPath) + "\r\n";
  std::string data = utf16 ? Utf16Le(lines) : lines;
  // Without this CR LF, the first new line would run on from an unterminated last line; UTF-16
  // files skip this step.
  if (!existing.empty() && existing.back() != '\n' && !utf16) data = "\r\n" + data;
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = file + ": " + std::strerror(errno);
    return false;
  }
  // A write that stores fewer bytes than data holds counts as a failure.
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  if (!ok) why = file + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

}  // namespace fendrix::glinksim
