// A small, valid one-page PDF (PDF 1.4, Helvetica, correct cross-reference offsets).
#pragma once

#include <string>
#include <vector>

namespace fendrix::stasim {

// The document's bytes: `title` in the info dictionary and as the first line, then `lines`.
// Texts are printable ASCII; anything else shows as "?".
std::string MakePdf(const std::string& title, const std::vector<std::string>& lines);

// Standard Base64 with a CR LF after every 76 characters.
std::string Base64Lines(const std::string& bytes);

}  // namespace fendrix::stasim
