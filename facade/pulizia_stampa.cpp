/*
 * Tidies a captured printout before it is handed back, and tells from the shared GL_ESITO why an
 * awaited printout never came.
 */
#include "facade/pulizia_stampa.h"

#include "common/text.h"
#include "session/process_state.h"

namespace fendrix {

std::string PulisciStampa(const std::string& stampa) {
  const auto righe = text::Split(stampa, "\r\n");
  const long u = static_cast<long>(righe.size()) - 1;
  std::string pulita;
  for (long i = 0; i <= u; ++i) {
    const std::string& riga = righe[static_cast<std::size_t>(i)];
    if ((i == u - 4 || i == u - 3 || i == u - 2) && text::Trim(riga).empty()) continue;
    pulita += riga + "\r\n";
  }
  return pulita;
}

std::string MotivoStampaMancata() {
  constexpr const char* kStampaVuota = "Errore su buffer stampa";
  return GL_ESITO == kStampaVuota ? kStampaVuota : "Timeout di stampa";
}

}  // namespace fendrix
