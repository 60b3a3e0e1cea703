/*
 * Finds element n by skipping n CR LF separators, then takes the text up to the next one or to the
 * end.
 */
#include "session/screen_rows.h"

namespace fendrix {

std::string Elemento(std::string_view screen, int n) {
  if (n < 0) return "";
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    std::size_t crlf = screen.find("\r\n", start);
    if (crlf == std::string_view::npos) return "";
    start = crlf + 2;
  }
  std::size_t end = screen.find("\r\n", start);
  // Example: with "A\r\nB\r\n" and n 2, both separators are skipped and the empty text after the
  // last is returned.
  return std::string(
      screen.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace fendrix
