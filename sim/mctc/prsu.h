// PRSU: the day's document lists of an office, drawn from the cases of the shared store. Screen "prsu"
// (code *RSU) takes the list code, the operator, the office and the period; the list shows on
// "prsu-list", on one screen ("VISUALIZZAZIONE TERMINATA") or in pages of 12 ("ALTRI DOCUMENTI",
// "PAG. n/N" on row 22) that each Enter turns.
#pragma once

#include <string>

#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterPrsu(HostApplication& app);

namespace msg {
inline constexpr const char* kPrsuNothing = "NON CI SONO PRATICHE DA VISUALIZZARE";
inline constexpr const char* kPrsuOneScreen = "VISUALIZZAZIONE TERMINATA";
inline constexpr const char* kPrsuMore = "ALTRI DOCUMENTI - PREMERE INVIO PER PROSEGUIRE";
inline constexpr const char* kPrsuLastPage = "ULTIMA PAGINA - PREMERE INVIO PER TERMINARE";
inline constexpr const char* kPrsuEnd = "FINE ELENCO DOCUMENTI";
inline constexpr const char* kPrsuBadCode = "*** CODICE ELENCO ERRATO ***";
}  // namespace msg

}  // namespace fendrix::mctc
