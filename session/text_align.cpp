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

std::string ValoreDopoEtichetta(const std::string& text, const std::string& label, std::int16_t length) {
  if (length <= 0) return "";
  std::string upper = text::Upper(text);
  std::size_t at = text::FindNoCase(text, label);
  if (at == std::string::npos) return "";
  // Folding keeps byte lengths, so the offset in the text is the offset in its upper-case form.
  std::string_view rest(upper);
  rest.remove_prefix(std::min(rest.size(), at + text::Upper(label).size()));
  return text::Left(rest, static_cast<std::size_t>(length));
}

std::string PulisciRiga(const std::string& row) {
  std::string out = row;
  for (const char* mark : {"-", "+", "_", "*", ">"}) out = text::ReplaceAll(out, mark, "", true);
  return text::Trim(out);
}

}  // namespace fendrix
