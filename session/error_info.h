// Number and description of a failure caught inside a session operation, for the texts that report
// "error number + description" to the caller.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fendrix {

struct ErrorInfo {
  std::int32_t number = 0;
  std::string description;
};

// A failure of the session with its own number.
class ErroreSessione : public std::runtime_error {
 public:
  ErroreSessione(std::int32_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  std::int32_t Numero() const { return number_; }

 private:
  std::int32_t number_;
};

// The failure being handled (call inside a catch block).
ErrorInfo ErroreCorrente();

}  // namespace fendrix
