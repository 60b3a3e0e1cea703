// Reading a case back from the host screen: rows by number, parts of a "/"-separated value. A part that
// is not there is a reading error (ErroreDriver), which stops the reading operation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fendrix {

// Row r (1-based) of the rows of a screen text split at CR LF; "" past the last one.
std::string RigaSchermo(const std::vector<std::string>& righe, int r);

// Part `index` (0-based) of `value` split at "/". An empty value has no parts; a missing part raises
// ErroreDriver 9 "Indice non compreso nell'intervallo".
std::string ParteBarra(const std::string& value, std::size_t index);

// The text with every blank removed.
std::string SenzaSpazi(const std::string& s);

}  // namespace fendrix
