// Base64Decode on any text: it decodes or fails with number 1 or 2, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sta/clsSTA.h"
#include "sta/sta_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::string bytes = fendrix::sta::Base64Decode(text);
    if (bytes.size() > size / 4 * 3) std::abort();  // never more than three bytes per four characters
  } catch (const fendrix::sta::StaError& e) {
    if (e.Number() != 1 && e.Number() != 2) std::abort();
  }
  return 0;
}
