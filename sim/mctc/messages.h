// The host's own texts (Latin-1 compatible ASCII), as they appear on its screens and message lines.
#pragma once

#include <string>

namespace fendrix::mctc::msg {

// Rows 1 and 2 of the login screen, drawn by ShowLoginPrompt.
inline constexpr const char* kBanner1 = "MCTC - CENTRO ELABORAZIONE DATI MOTORIZZAZIONE CIVILE";
inline constexpr const char* kBanner2 = "Sistema simulato per prove e addestramento";
// CheckApplicationName compares this with the trimmed login line, without regard to case.
inline constexpr const char* kApplicationName = "tjbgr";
// Shown on row 4 of a fresh login prompt when a non-empty name does not match; an empty name
// brings the prompt back without it.
inline constexpr const char* kLoginIncorrect = "Login incorrect";

// Row 23 text while the session waits for a function code.
inline constexpr const char* kPrompt = "DIGITARE LA FUNZIONE";
// CheckOperator chooses among these in this order: kLoginRefused for the refuse-login fault,
// kLoginWrong for an unknown code or a wrong password, then kPasswordExpired for an expiry day
// before today.
inline constexpr const char* kLoginWrong = "*** MATRICOLA O PASSWORD ERRATA ***";
inline constexpr const char* kLoginRefused = "*** ACCESSO NON CONSENTITO - UTENZA SOSPESA ***";
inline constexpr const char* kPasswordExpired = "*** PASSWORD SCADUTA - RIVOLGERSI ALL'AMMINISTRATORE ***";
// A negative count is shown as 0, so PasswordExpiring(-3) reads "PASSWORD IN SCADENZA TRA 0 GIORNI
// - ...".
inline std::string PasswordExpiring(int days) {
  return "PASSWORD IN SCADENZA TRA " + std::to_string(days < 0 ? 0 : days) +
         " GIORNI - DIGITARE <MPAS> PER CAMBIARLA";
}

// Answer to a code that is not in the application's function table.
inline constexpr const char* kUnknownFunction = "*** FUNZIONE INESISTENTE O NON ABILITATA ***";
// Row 24 when a code starting with '*' typed into the function field names no screen, or names a
// screen with no transmission handler.
inline constexpr const char* kUnknownScreen = "*** CODICE VIDEATA INESISTENTE ***";
// Answer when a screen name is not in the screen library.
inline constexpr const char* kScreenMissing = "*** VIDEATA NON DISPONIBILE ***";
inline constexpr const char* kDisconnect = "COLLEGAMENTO TERMINATO";

// With the premere-forever fault, kPremereAfterWork answers the transmission, and every later
// Enter answers kPremere again.
inline constexpr const char* kPremere = "PREMERE INVIO PER PROSEGUIRE";
inline constexpr const char* kPremereAfterWork = "ELABORAZIONE EFFETTUATA - PREMERE INVIO PER PROSEGUIRE";

// Password change
inline constexpr const char* kPasswordChanged = "VARIAZIONE PASSWORD EFFETTUATA";
inline constexpr const char* kOldPasswordWrong = "*** PASSWORD ATTUALE ERRATA ***";
inline constexpr const char* kNewPasswordLength = "*** LA NUOVA PASSWORD DEVE AVERE 8 CARATTERI ***";
inline constexpr const char* kConfirmMismatch = "*** CONFERMA PASSWORD NON CORRISPONDENTE ***";
inline constexpr const char* kNewPasswordSame = "*** LA NUOVA PASSWORD DEVE ESSERE DIVERSA DALLA ATTUALE ***";

// AGTP
inline std::string AgtpBooked(const std::string& bookingCode) {
  // A '*' follows the code: AgtpBooked("AB12") ends with "ASSEGNATO: AB12*".
  return "AGTP EFFETTUATA - CODICE PRENOTAZIONE ASSEGNATO: " + bookingCode + "*";
}
inline constexpr const char* kAgtpPremere = "AGTP EFFETTUATA - PREMERE INVIO PER PROSEGUIRE";
inline constexpr const char* kViewDone = "VISUALIZZAZIONE EFFETTUATA";
inline std::string Cancelled(const std::string& bookingCode) {
  return "ANNULLAMENTO EFFETTUATO - PRATICA " + bookingCode;
}
inline constexpr const char* kReprinted = "RISTAMPA EFFETTUATA";
inline constexpr const char* kListPrinted = "STAMPA TABULATO EFFETTUATA";
// From Lookup in pdcc.cpp, when neither the booking code nor the plate finds a case.
inline constexpr const char* kCaseNotFound = "*** PRATICA NON TROVATA ***";
// kAlreadyCancelled answers a second cancel; kCancelledNoReprint refuses a reprint of a cancelled
// case.
inline constexpr const char* kAlreadyCancelled = "*** PRATICA GIA' ANNULLATA ***";
inline constexpr const char* kCancelledNoReprint = "*** PRATICA ANNULLATA - RISTAMPA NON CONSENTITA ***";
inline constexpr const char* kNothingToList = "*** NESSUNA PRATICA PER LA DATA RICHIESTA ***";
inline constexpr const char* kBadRequestedFunction = "*** FUNZIONE RICHIESTA ERRATA (I/A/V/R) ***";
inline constexpr const char* kOperatorMismatch = "*** MATRICOLA NON CORRISPONDENTE ALL'OPERATORE ***";
inline constexpr const char* kFiscalCodeMissing = "*** CODICE FISCALE MANCANTE ***";
inline constexpr const char* kFiscalCodeWrong = "*** CODICE FISCALE ERRATO ***";
inline constexpr const char* kVehicleTypeWrong = "*** TIPO VEICOLO ERRATO (A/M/C/R) ***";
inline constexpr const char* kPlateMissing = "*** TARGA MANCANTE ***";
inline constexpr const char* kPlateLetters = "*** TARGA ERRATA - LETTERE I O Q U NON AMMESSE ***";
inline constexpr const char* kPlateWrong = "*** TARGA ERRATA ***";
inline constexpr const char* kNameMissing = "*** COGNOME O DENOMINAZIONE MANCANTE ***";
inline constexpr const char* kSexWrong = "*** SESSO ERRATO (M/F) ***";
inline constexpr const char* kForcingWrong = "*** FORZATURA CIN ERRATA (S/N) ***";
// DateWrong("PROPRIETA'") gives "*** DATA PROPRIETA' ERRATA ***".
inline std::string DateWrong(const std::string& what) { return "*** DATA " + what + " ERRATA ***"; }

}  // namespace fendrix::mctc::msg
