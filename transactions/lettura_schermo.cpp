/*
 * Gives the screen-reading helpers their range checks: a row outside the screen reads as empty,
 * while a missing "/" part throws ErroreDriver 9.
 */
#include "transactions/lettura_schermo.h"

#include "common/text.h"
#include "transactions/errore_driver.h"

namespace fendrix {

namespace {
constexpr std::int32_t kErroreIndice = 9;  // a part that is not there
}

std::string RigaSchermo(const std::vector<std::string>& righe, int r) {
  // A row number of 0 or below also gives an empty string.
  return r >= 1 && r - 1 < static_cast<int>(righe.size()) ? righe[static_cast<std::size_t>(r - 1)]
                                                          : std::string();
}

std::string ParteBarra(const std::string& value, std::size_t index) {
  if (value.empty()) throw ErroreDriver(kErroreIndice, "Indice non compreso nell'intervallo");
  auto parts = text::Split(value, "/");
  if (index >= parts.size()) throw ErroreDriver(kErroreIndice, "Indice non compreso nell'intervallo");
  return parts[index];
}

std::string SenzaSpazi(const std::string& s) { return text::ReplaceAll(s, " ", ""); }

}  // namespace fendrix
