// The vehicle registry (function ST00, also entered as ST10): the menu "*T00" (code 01 starts an
// acquisition by plate type and plate, or shows a registered vehicle by its key; code 02 shows a
// plate's status), the acquisition screens ST10 to ST13 that one vehicle record crosses, the enquiry
// pages and the plate-status screen "*T20". Acquired vehicles are kept in the shared case store
// (transaction "ST00") with their fields by name; the second person's fields carry the prefix "P2.".
#pragma once

#include <string>

#include "sim/mctc/case_store.h"
#include "sim/mctc/host_session.h"

namespace fendrix::mctc {

void RegisterRegistro(HostApplication& app);

// The printout of an acquired vehicle: its plate in the last 20 columns of the second line and
// " CIC " followed by the 8-digit CIC number.
std::string RegistroPrintout(const StoredCase& c);

namespace msg {
inline constexpr const char* kRegistroAcquired = "ACQUISIZIONE EFFETTUATA - PREMERE INVIO PER PROSEGUIRE";
inline constexpr const char* kRegistroPrinting = "VEICOLO IN ARCHIVIO - STAMPA IN CORSO";
inline constexpr const char* kRegistroViewDone =
    "VISUALIZZAZIONE EFFETTUATA - DIGITARE LA PAGINA E PREMERE INVIO";
inline constexpr const char* kRegistroAskFiscalCode = "DIGITARE CODICE FISCALE ASSEGNATARIO";
inline constexpr const char* kRegistroNoSecondPerson = "NON CI SONO COINTESTATARI O LOCATARI";
inline constexpr const char* kRegistroNoLastTest = "NON CI SONO DATI DI REVISIONE";
inline constexpr const char* kRegistroNoTechnical = "NON CI SONO DATI TECNICI";
inline constexpr const char* kRegistroBadCode = "*** CODICE OPERAZIONE ERRATO ***";
inline constexpr const char* kRegistroBadMode = "*** CODICE ACQUISIZIONE ERRATO ***";
inline constexpr const char* kRegistroBadPage = "*** PAGINA ERRATA (02/03/04) ***";
inline constexpr const char* kRegistroPlateTypeWrong = "*** TIPO TARGA ERRATO ***";
inline constexpr const char* kRegistroAlreadyThere = "*** TARGA GIA' PRESENTE IN ARCHIVIO ***";
inline constexpr const char* kRegistroNotThere = "*** VEICOLO NON PRESENTE IN ARCHIVIO ***";
inline constexpr const char* kRegistroOutOfSequence =
    "*** SEQUENZA ERRATA - DIGITARE *T0001 CON LA TARGA ***";
inline constexpr const char* kRegistroChassisMissing = "*** TELAIO MANCANTE ***";
inline constexpr const char* kRegistroOfficeMissing = "*** UFFICIO OPERATIVO MANCANTE ***";
inline constexpr const char* kRegistroCaseMissing = "*** NUMERO PRATICA MANCANTE ***";
inline constexpr const char* kRegistroAgencyWrong = "*** CODICE AGENZIA ERRATO ***";
inline constexpr const char* kRegistroPersonsWrong = "*** NUMERO COMPROPRIETARI ERRATO ***";
inline constexpr const char* kRegistroSeatsWrong = "*** NUMERO POSTI ERRATO ***";
inline constexpr const char* kRegistroFiscalCodeMismatch =
    "*** CODICE FISCALE NON CORRISPONDENTE ALL'ASSEGNATARIO ***";
}  // namespace msg

}  // namespace fendrix::mctc
