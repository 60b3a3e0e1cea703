// Rows of a screen text (24 rows, each followed by CR LF): row r (1-based) is element r-1 of the
// split at CR LF; element 24 is what follows the last CR LF (empty for a whole screen).
#pragma once

#include <string>
#include <string_view>

namespace fendrix {

// Element n (0-based) of the split at CR LF, "" when the text has fewer.
std::string Elemento(std::string_view screen, int n);

// Row r (1-based).
inline std::string Riga(std::string_view screen, int r) { return Elemento(screen, r - 1); }

}  // namespace fendrix
