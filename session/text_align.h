// Text helpers the session shares with the transaction drivers: field padding to the host's column
// widths and value look-up after a label on the screen. Widths count characters, not bytes.
#pragma once

#include <cstdint>
#include <string>

namespace fendrix {

// The text followed by blanks and cut to exactly `width` characters (a longer text is cut, never an
// error; a width of 0 or less gives the empty text).
std::string AllineaTesto(const std::string& text, std::int16_t width);

// When `label` occurs in `text` (case-insensitive), the `length` characters that follow its first
// occurrence, taken from the upper-cased text (fewer when the text ends sooner); else "".
std::string ValoreDopoEtichetta(const std::string& text, const std::string& label, std::int16_t length);

// The text with ASCII and Latin-1 letters in upper case (text::Upper), kept for the last text asked:
// reading several labels off one screen, or the same screen pass after pass, folds it once. The
// reference stays valid until the next call.
const std::string& Maiuscolo(const std::string& text);

// A host message row cleaned of "-", "+", "_", "*" and ">", then trimmed.
std::string PulisciRiga(const std::string& row);

}  // namespace fendrix
