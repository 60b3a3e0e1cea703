// The case-document rewriting on any file content: it produces a request or fails with a numbered
// failure; it never crashes or loops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sta/clsSTA.h"
#include "sta/sta_protocol.h"
#include "sta/sta_rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string document = fendrix::sta::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(data), size));
  try {
    std::string request = fendrix::sta::RichiestaInserimento(document, "HEAD\r\n");
    if (!request.ends_with("</richiestaInserimentoPratica>")) std::abort();
  } catch (const fendrix::sta::StaError& e) {
    if (e.Number() != 5 && e.Number() != 62) std::abort();
  }
  return 0;
}
