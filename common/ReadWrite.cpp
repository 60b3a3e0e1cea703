#include "common/ReadWrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/ini_file.h"
#include "common/message_box.h"
#include "common/text.h"

namespace fendrix {

std::string IniFilePath;

namespace {

constexpr std::size_t kBufferChars = 255;  // usable size of the 256-character read buffer
constexpr std::size_t kMaxWriteChars = 255;

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Writes next to the file and renames over it, so a failed write never leaves half a file. The
// file keeps its permissions; a symbolic link keeps pointing at the file it named.
bool ReplaceFile(const std::string& name, const std::string& content) {
  std::string path = name;
  if (char resolved[PATH_MAX]; ::realpath(name.c_str(), resolved) != nullptr) path = resolved;
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (existed) ::chmod(temp.c_str(), st.st_mode & 07777);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string ReadFromFile(const std::string& section, const std::string& key) {
  if (IniFilePath.empty()) return "";
  auto content = ini::ReadFileText(IniFilePath);
  if (!content) return "";
  auto value = ini::Lookup(*content, section, key);
  if (!value) return "";
  // The read copies at most buffer size - 1 characters and reports how many it copied.
  return text::Left(*value, kBufferChars - 1);
}

long WriteToFile(const std::string& section, const std::string& key, const std::string& value) {
  if (text::Length(key) > kMaxWriteChars || text::Length(value) > kMaxWriteChars) {
    MessageBox("Can't write more than " + std::to_string(kMaxWriteChars) + " characters for key or value.");
    return -1;
  }
  // A line break would split the entry and plant foreign lines in the file.
  if (IniFilePath.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      text::Trim(key).empty() || text::Trim(section).empty())
    return 0;
  std::string content;
  if (auto existing = ini::ReadFileText(IniFilePath)) {
    content = std::move(*existing);
  } else if (::access(IniFilePath.c_str(), F_OK) == 0) {
    return 0;  // there but unreadable: rewriting it would lose its other keys
  }
  return ReplaceFile(IniFilePath, ini::Set(content, section, key, value)) ? 1 : 0;
}

}  // namespace fendrix
