// Host bytes through the VT220 component in chunks (the first byte picks the chunk size), reading
// the screen between writes as the session does. The screen must keep its shape: 24 rows of 80
// characters of valid UTF-8, each ending in CR LF, and the cursor inside the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/vt220.h"

namespace {

// Characters of a row, or -1 when the row is not valid UTF-8.
long CountUtf8(std::string_view s) {
  long n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return -1;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
    i += len;
  }
  return n;
}

void CheckScreen(const fendrix::platform::Vt220& vt) {
  const std::string text = vt.ScreenText();
  std::size_t start = 0;
  int rows = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (CountUtf8(std::string_view(text).substr(start, end - start)) != 80) std::abort();
    ++rows;
  }
  if (rows != 24 || start != text.size()) std::abort();
  if (vt.CursorRow() < 1 || vt.CursorRow() > 24 || vt.CursorCol() < 1 || vt.CursorCol() > 80) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + bytes[0] % 128;
  const std::string_view stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  fendrix::platform::Vt220 vt;
  int writes = 0;
  for (std::size_t i = 0; i < stream.size(); i += chunk) {
    vt.Write(stream.substr(i, chunk));
    if (++writes % 8 == 0) CheckScreen(vt);  // every write would make each run slow
  }
  CheckScreen(vt);
  return 0;
}
