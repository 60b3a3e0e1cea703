#include "session/text_align.h"

#include "common/text.h"

namespace fendrix {

std::string AllineaTesto(const std::string& text, std::int16_t width) {
  if (width <= 0) return "";
  auto w = static_cast<std::size_t>(width);
  std::size_t len = text::Length(text);
  if (len >= w) return text::Left(text, w);
  return text + std::string(w - len, ' ');
}

const std::string& Maiuscolo(const std::string& text) {
  // A driver reads several labels off one screen, and a wait reads the same screen pass after pass:
  // the last text's upper-case form is kept.
  thread_local std::string last;
  thread_local std::string upper;
  thread_local bool valid = false;
  if (!valid || text != last) {
    last = text;
    upper = text::Upper(text);
    valid = true;
  }
  return upper;
}

std::string ValoreDopoEtichetta(const std::string& text, const std::string& label, std::int16_t length) {
  if (length <= 0) return "";
  const std::string& upper = Maiuscolo(text);
  const std::string key = text::Upper(label);
  std::size_t at = key.empty() ? 0 : upper.find(key);
  if (at == std::string::npos) return "";
  std::string_view rest(upper);
  rest.remove_prefix(std::min(rest.size(), at + key.size()));
  return text::Left(rest, static_cast<std::size_t>(length));
}

std::string PulisciRiga(const std::string& row) {
  // The marks have no letter case: removing them is removing their bytes.
  std::string out;
  out.reserve(row.size());
  for (char c : row) {
    if (c != '-' && c != '+' && c != '_' && c != '*' && c != '>') out += c;
  }
  return text::Trim(out);
}

}  // namespace fendrix
