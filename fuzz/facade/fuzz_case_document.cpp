// A case document as every driver loads it (schema validation, then the refusal of control characters)
// on fuzzed bytes. Whatever the document, a load either fails with a text that says why, or gives
// fields in which no character could act as a keystroke: no CR to transmit a form, no TAB or line break
// to shift the later fields, no DEL or C1 control, in any element a driver reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"

namespace {

const std::string& DocumentPath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-case-document-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
}

// True when the UTF-8 text holds a C0 control, DEL, or a C1 control (U+0080 to U+009F).
bool HoldsControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The leaf elements the AGTP driver types, nested ones included.
const char* const kTyped[] = {"TipoPratica",
                              "FunzioneRichiesta",
                              "CodiceFiscale",
                              "TipoVeicolo",
                              "Targa",
                              "DataStampaTabulato",
                              "CognomeDenominazione",
                              "Nome",
                              "Sesso",
                              "CodiceRagioneSociale",
                              "DataNascita",
                              "ProvinciaNascita",
                              "ComuneNascita",
                              "StatoNascitaEstero",
                              "ProvinciaSedePrimaria",
                              "ComuneSedePrimaria",
                              "Toponimo",
                              "Indirizzo",
                              "NumeroCivico",
                              "TipoEnte",
                              "ForzaturaCIN",
                              "RigaDescrittiva1",
                              "RigaDescrittiva2",
                              "RigaDescrittiva3",
                              "DataRilascio",
                              "DataCessazione"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = DocumentPath();
  Write(path, data, size);
  try {
    fendrix::DocumentoPratica doc(path, std::string(FENDRIX_SOURCE_DIR_DEFAULT) + "/examples/schemas/",
                                  "AGTP");
    for (const char* tag : kTyped) {
      for (std::size_t k = 0; k < 2; ++k) {
        std::string field;
        try {
          field = doc.CampoDelNodo(tag, k);
        } catch (const fendrix::ErroreDriver& e) {
          if (e.Descrizione().empty()) std::abort();  // a refusal always says why
          break;
        }
        if (HoldsControl(field)) std::abort();  // a keystroke the case did not mean
      }
    }
  } catch (const fendrix::ErroreDriver& e) {
    if (e.Descrizione().empty()) std::abort();
  }
  return 0;
}
