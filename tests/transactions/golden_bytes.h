// Wire bytes shown readably in a failing comparison: CR as \r, other controls and 8-bit bytes as \xNN.
#pragma once

#include <cstdio>
#include <string>

namespace fendrix::test {

inline std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace fendrix::test
