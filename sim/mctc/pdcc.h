// PDCC: goods-transport requests. Screen "pdcc" (code *DCC): the function II inserts a request and the
// follow-up code says what happens to it (FD booked, ST printed, blank recorded, 67 recorded as the
// first step of a PR67 registration, which goes on on the PR67 screen); AA cancels a request, VV shows
// one by case number or plate, RP reprints it.
#pragma once

#include <string>

#include "sim/mctc/case_store.h"
#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterPdcc(HostApplication& app);

// The printed request (Latin-1, lines ending CR LF).
std::string PdccPrintout(const StoredCase& c, bool reprint);

namespace msg {
inline std::string PdccBooked(const std::string& bookingCode) {
  return "DOMANDA ACCETTATA CODICE PRENOTAZIONE " + bookingCode;
}
inline constexpr const char* kPdccPrinting = "DOMANDA ACCETTATA - STAMPA IN CORSO";
inline std::string PdccRecorded(const std::string& bookingCode) {
  return "DOMANDA ACCETTATA - REGISTRATA COME " + bookingCode;
}
inline constexpr const char* kPdccBadFunction = "*** FUNZIONE ERRATA (II/AA/VV/RP) ***";
inline constexpr const char* kPdccBadFollowUp = "*** CODICE SEGUITO ERRATO (FD/ST) ***";
inline constexpr const char* kPdccRequestMissing = "*** TIPO DOMANDA MANCANTE ***";
inline constexpr const char* kPdccReasonMissing = "*** CAUSALE MANCANTE ***";
inline constexpr const char* kPdccAgencyWrong = "*** CODICE AGENZIA ERRATO ***";
inline constexpr const char* kPdccAccountWrong = "*** TIPO CONTO ERRATO (P/T) ***";
inline constexpr const char* kPdccLicenceMissing = "*** AUTORIZZAZIONE MANCANTE PER IL CONTO TERZI ***";
}  // namespace msg

}  // namespace fendrix::mctc
