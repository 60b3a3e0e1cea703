// The failure a driver raises inside its work operation: a number and a description. Number 100 is
// the driver's own failure; the work operation catches every ErroreDriver and turns it into its result
// and the esito text, so nothing of it reaches the facade's caller.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fendrix {

inline constexpr std::int32_t kErroreProprio = 100;     // the program's own failures
inline constexpr std::int32_t kErroreConversione = 13;  // a text that should be a number is not
inline constexpr std::int32_t kErroreElemento = 91;     // an element the driver needs is missing
inline constexpr std::int32_t kErroreSchema = 75;       // the schema file cannot be read or compiled

class ErroreDriver : public std::runtime_error {
 public:
  ErroreDriver(std::int32_t numero, std::string descrizione)
      : std::runtime_error(descrizione), numero_(numero), descrizione_(std::move(descrizione)) {}
  std::int32_t Numero() const { return numero_; }
  const std::string& Descrizione() const { return descrizione_; }

 private:
  std::int32_t numero_;
  std::string descrizione_;
};

}  // namespace fendrix
