// Registrations worked over several character-mode screens: PR67 (with its licence, descriptive-line
// and co-owner screens PR12, PR13, PR16), PR89 (a company's vehicle, same follow-up screens) and PO89
// (a request on behalf of third parties, one PO16 screen per further holder). The request is built
// up in the session's draft screen by screen and booked when the final follow-up code arrives.
#pragma once

#include <string>

#include "sim/mctc/case_store.h"
#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterRegistrazioni(HostApplication& app);

// After a goods-transport request recorded with Seguito 67: the PR67 screen, awaiting Funzione VR.
void ContinueWithPr67(HostSession& s, const std::string& pdccBookingCode);

// The printed registration (Latin-1, lines ending CR LF): the second line carries the CIC number
// after " CIC " and ends with the plate in its last 20 columns.
std::string RegistrationPrintout(const StoredCase& c);

namespace msg {
inline constexpr const char* kRegBadFunction = "*** FUNZIONE ERRATA (II/VR) ***";
inline constexpr const char* kRegBadFollowUp = "*** CODICE SEGUITO ERRATO (12/13/16/FD/ST) ***";
inline constexpr const char* kPoBadFollowUp = "*** CODICE SEGUITO ERRATO (16/FD) ***";
inline constexpr const char* kRegNoPdcc = "*** NESSUNA RICHIESTA PDCC IN CORSO PER LA FUNZIONE VR ***";
inline constexpr const char* kRegRequestMissing = "*** TIPO DOMANDA MANCANTE ***";
inline constexpr const char* kRegReasonMissing = "*** CAUSALE MANCANTE ***";
inline constexpr const char* kRegAgencyWrong = "*** CODICE AGENZIA ERRATO ***";
inline constexpr const char* kRegOwnerFiscalCodeMissing = "*** CODICE FISCALE PROPRIETARIO MANCANTE ***";
inline constexpr const char* kRegCoOwnerFiscalCodeMissing = "*** CODICE FISCALE COMPROPRIETARIO MANCANTE ***";
inline constexpr const char* kRegChassisMissing = "*** TELAIO MANCANTE ***";
inline constexpr const char* kRegCompanyMissing = "*** AZIENDA MANCANTE ***";
inline constexpr const char* kRegCountWrong = "*** NUMERO INTESTATARI ERRATO ***";
inline constexpr const char* kRegLicenceMissing = "*** NUMERO LICENZA MANCANTE ***";
inline constexpr const char* kRegLinesMissing = "*** RIGHE DESCRITTIVE MANCANTI ***";
inline constexpr const char* kRegOutOfSequence =
    "*** VIDEATA NON ATTESA - IMPOSTARE LA DOMANDA PRINCIPALE ***";
inline constexpr const char* kRegCaseMismatch = "*** PRATICA NON CORRISPONDENTE ALLA DOMANDA IN CORSO ***";
inline constexpr const char* kPoFollowUpMismatch = "*** SEGUITO NON COERENTE CON GLI ALTRI INTESTATARI ***";
inline std::string RegBooked(const std::string& bookingCode) {
  return "DOMANDA ACCETTATA CODICE PRENOTAZIONE " + bookingCode;
}
inline std::string RegPrinted(const std::string& bookingCode) {
  return "STAMPA EFFETTUATA - PRATICA " + bookingCode;
}
inline std::string RegRecorded(const std::string& bookingCode) {
  return "DOMANDA ACCETTATA - REGISTRATA CODICE PRENOTAZIONE " + bookingCode;
}
inline std::string RegCoOwnerTaken(int n) {
  return "COMPROPRIETARIO N. " + std::to_string(n) + " REGISTRATO - PROSEGUIRE CON IL SUCCESSIVO INSERIMENTO";
}
}  // namespace msg

}  // namespace fendrix::mctc
