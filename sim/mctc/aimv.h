// AIMV: the register of the vehicles each company holds. Screen "aimv" (code *IMV) names the operation,
// the company and the vehicle; II and IA go on to their data screens "aimv-ii" / "aimv-ia", CI to the
// confirmation "aimv-ci"; VV shows a registered vehicle on "aimv-view", RS reprints its registration; a
// blank operation is an enquiry of the company, answered with a full-row notice and its register
// extract on the printer.
#pragma once

#include <string>
#include <vector>

#include "sim/mctc/case_store.h"
#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterAimv(HostApplication& app);

// A company of the host's register.
struct Impresa {
  const char* provincia;
  const char* codice;
  const char* cognome;  // the holder
  const char* nome;
  const char* codiceFiscale;
  const char* partitaIva;
  const char* denominazione;
  const char* comune;
  const char* siglaSede;
};
// The company of province `provincia` and number `codice`, or nullptr.
const Impresa* TrovaImpresa(const std::string& provincia, const std::string& codice);

// The printed registration (or cancellation) of one vehicle: "Prot. n. " followed by its 8-digit
// protocol number, Latin-1 lines ending CR LF.
std::string AimvPrintout(const StoredCase& c, bool reprint);
// The company's register extract: every vehicle it holds.
std::string AimvExtract(const Impresa& impresa, const std::vector<const StoredCase*>& vehicles);

namespace msg {
// The enquiry's answer: a full-row notice of 80 columns (not an error), the company and the number of
// vehicles it holds.
std::string AimvEnquiry(const Impresa& impresa, std::size_t vehicles);
inline constexpr const char* kAimvAcquired = "ACQUISIZIONE EFFETTUATA - STAMPA IN CORSO";
inline constexpr const char* kAimvCancelled = "CANCELLAZIONE EFFETTUATA - STAMPA IN CORSO";
inline constexpr const char* kAimvAbandoned = "OPERAZIONE NON CONFERMATA - NESSUNA VARIAZIONE";
inline constexpr const char* kAimvBadOperation = "*** OPERAZIONE ERRATA (II/IA/CI/VV/RS) ***";
inline constexpr const char* kAimvUnknownCompany = "*** IMPRESA NON ISCRITTA AL REGISTRO ***";
inline constexpr const char* kAimvFiscalCodeMismatch =
    "*** CODICE FISCALE NON CORRISPONDENTE ALL'IMPRESA ***";
inline constexpr const char* kAimvVatMismatch = "*** PARTITA IVA NON CORRISPONDENTE ALL'IMPRESA ***";
inline constexpr const char* kAimvChassisMissing = "*** TELAIO MANCANTE ***";
inline constexpr const char* kAimvAlreadyHeld = "*** VEICOLO GIA' PRESENTE NEL REGISTRO DELL'IMPRESA ***";
inline constexpr const char* kAimvNotHeld = "*** VEICOLO NON PRESENTE NEL REGISTRO DELL'IMPRESA ***";
inline constexpr const char* kAimvChassisDiffers = "*** TELAIO DIVERSO DA QUELLO DELLA PRIMA VIDEATA ***";
inline constexpr const char* kAimvConfirmWrong = "*** CONFERMA ERRATA (S/N) ***";
inline constexpr const char* kAimvNewWrong = "*** VEICOLO NUOVO ERRATO (S/N) ***";
inline constexpr const char* kAimvAmountWrong = "*** IMPORTO ERRATO ***";
inline constexpr const char* kAimvInvoiceMissing = "*** NUMERO FATTURA MANCANTE ***";
inline constexpr const char* kAimvSellerMissing = "*** CODICE FISCALE VENDITORE MANCANTE ***";
inline constexpr const char* kAimvSellerNameMissing =
    "*** NOMINATIVO O RAGIONE SOCIALE VENDITORE MANCANTE ***";
inline constexpr const char* kAimvSellerCompanyUnknown = "*** IMPRESA CEDENTE NON ISCRITTA AL REGISTRO ***";
inline constexpr const char* kAimvSellerIsBuyer = "*** IMPRESA CEDENTE UGUALE ALL'ACQUIRENTE ***";
}  // namespace msg

}  // namespace fendrix::mctc
