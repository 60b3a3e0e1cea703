// Case-document loading on arbitrary bytes: parse with the safe options, validate against the AGTP
// schema, then read every element's text and its declared width as a driver would.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/xml_document.h"

namespace {

const fendrix::platform::XmlSchema& Schema() {
  static std::unique_ptr<fendrix::platform::XmlSchema> schema = [] {
    std::string error;
    auto s = fendrix::platform::XmlSchema::Load(
        std::string(FENDRIX_SOURCE_DIR_DEFAULT) + "/examples/schemas/AGTP.xsd", error);
    if (!s) __builtin_trap();
    return s;
  }();
  return *schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& schema = Schema();
  fendrix::platform::XmlDocument doc;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!doc.LoadBytes(bytes, schema, "fuzz")) {
    if (doc.Error().empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (const char* tag : {"TipoPratica", "CodiceFiscale", "Targa", "CognomeDenominazione", "Toponimo",
                          "Indirizzo", "NumeroCivico", "DataCessazione", "Pratica", "Inesistente"}) {
    auto width = schema.MaxLength(tag);
    for (std::size_t k = 0; k < 3; ++k) {
      auto text = doc.Text(tag, k);
      if (!text) break;
      if (width) {
        std::string padded = fendrix::text::Left(*text + std::string(static_cast<std::size_t>(*width), ' '),
                                                 static_cast<std::size_t>(*width));
        if (fendrix::text::Length(padded) != static_cast<std::size_t>(*width)) __builtin_trap();
      }
    }
  }
  return 0;
}
