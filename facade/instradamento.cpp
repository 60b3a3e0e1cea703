/*
 * Routes each transaction code to an adapter that builds the matching driver over the submission's
 * session and calls its work operation, alongside the sending mode, case type and always-transmits
 * flag set for that code. The adapters differ only in which Lavoro fields they forward: PDCC,
 * PR67, PR89, ST60, ST61, ST70 and ST71 add the mode, PR67 and PR89 also add the code, AIMV gets
 * no send flag and PO89 is handed true. TrovaInstradamento scans one constant table and returns a
 * pointer into it.
 */
#include "facade/instradamento.h"

#include <array>

#include "session/process_state.h"
#include "transactions/clsAGTP.h"
#include "transactions/clsAIMV.h"
#include "transactions/clsPDCC.h"
#include "transactions/clsPO89.h"
#include "transactions/clsPR67.h"
#include "transactions/clsPR89.h"
#include "transactions/clsST00.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {
namespace {

// Each adapter builds a temporary driver for this one call, so only the session, not the driver
// object, carries anything past the submission.
std::int32_t AGTP(Lavoro& l) { return clsAGTP(l.sessione).Work_AGTP(l.xml, l.xsd, l.fSend); }
std::int32_t PDCC(Lavoro& l) { return clsPDCC(l.sessione).Work_PDCC(l.xml, l.xsd, l.fSend, l.tipoInvio); }
std::int32_t AIMV(Lavoro& l) { return clsAIMV(l.sessione).Work_AIMV(l.xml, l.xsd); }
std::int32_t PR67(Lavoro& l) {
  return clsPR67(l.sessione).Work_PR67(l.xml, l.xsd, l.codice, l.fSend, l.tipoInvio);
}
std::int32_t PR89(Lavoro& l) {
  return clsPR89(l.sessione).Work_PR89(l.xml, l.xsd, l.codice, l.fSend, l.tipoInvio);
}
// PO89 is always transmitted, whatever the caller asked.
std::int32_t PO89(Lavoro& l) { return clsPO89(l.sessione).Work_PO89(l.xml, l.xsd, true); }
std::int32_t ST00(Lavoro& l) { return clsST00(l.sessione).Work_ST00(l.xml, l.xsd, l.fSend); }
std::int32_t ST30(Lavoro& l) { return clsST30(l.sessione).Work_ST30(l.xml, l.xsd, l.fSend); }
std::int32_t ST40(Lavoro& l) { return clsST40(l.sessione).Work_ST40(l.xml, l.xsd, l.fSend); }
std::int32_t ST50(Lavoro& l) { return clsST50(l.sessione).Work_ST50(l.xml, l.xsd, l.fSend); }
std::int32_t ST62(Lavoro& l) { return clsST62(l.sessione).Work_ST62(l.xml, l.xsd, l.fSend); }
std::int32_t ST63(Lavoro& l) { return clsST63(l.sessione).Work_ST63(l.xml, l.xsd, l.fSend); }
std::int32_t ST64(Lavoro& l) { return clsST64(l.sessione).Work_ST64(l.xml, l.xsd, l.fSend); }
// These four also take the mode, and each serves two rows below: the plain code under "ST" and the
// "-A" code under "AA".
std::int32_t ST60(Lavoro& l) { return clsST60(l.sessione).Work_ST60(l.xml, l.xsd, l.fSend, l.tipoInvio); }
std::int32_t ST61(Lavoro& l) { return clsST61(l.sessione).Work_ST61(l.xml, l.xsd, l.fSend, l.tipoInvio); }
std::int32_t ST70(Lavoro& l) { return clsST70(l.sessione).Work_ST70(l.xml, l.xsd, l.fSend, l.tipoInvio); }
std::int32_t ST71(Lavoro& l) { return clsST71(l.sessione).Work_ST71(l.xml, l.xsd, l.fSend, l.tipoInvio); }

// Both markers are null and so identical to the compiler; only the column they sit in tells which
// default a null field means.
constexpr const char* kDaPrenota = nullptr;
constexpr const char* kStessoCodice = nullptr;

// Rows with a null driver, PRFR and ST62-A, are still found, so a caller gets a row and can tell
// them from an unknown code. ST00 is the one row naming its own case type, ST10.
constexpr std::array kTabella = {
    Instradamento{"PR67", PR67, kDaPrenota, kStessoCodice, false},
    Instradamento{"PR89", PR89, kDaPrenota, kStessoCodice, false},
    Instradamento{"AGTP", AGTP, "ST", kStessoCodice, false},
    Instradamento{"PDCC", PDCC, kDaPrenota, kStessoCodice, false},
    Instradamento{"ST00", ST00, "ST", "ST10", false},
    Instradamento{"ST30", ST30, "ST", kStessoCodice, false},
    Instradamento{"ST40", ST40, "ST", kStessoCodice, false},
    Instradamento{"ST50", ST50, "ST", kStessoCodice, false},
    Instradamento{"ST62", ST62, "ST", kStessoCodice, false},
    Instradamento{"ST63", ST63, "ST", kStessoCodice, false},
    Instradamento{"ST64", ST64, "ST", kStessoCodice, false},
    Instradamento{"ST60", ST60, "ST", kStessoCodice, false},
    Instradamento{"ST61", ST61, "ST", kStessoCodice, false},
    Instradamento{"ST70", ST70, "ST", kStessoCodice, false},
    Instradamento{"ST71", ST71, "ST", kStessoCodice, false},
    Instradamento{"ST60-A", ST60, "AA", kStessoCodice, false},
    Instradamento{"ST61-A", ST61, "AA", kStessoCodice, false},
    Instradamento{"ST70-A", ST70, "AA", kStessoCodice, false},
    Instradamento{"ST71-A", ST71, "AA", kStessoCodice, false},
    Instradamento{"AIMV", AIMV, "ST", kStessoCodice, true},  // takes no FSend: always transmits
    Instradamento{"PO89", PO89, kDaPrenota, kStessoCodice, true},  // always transmitted
    Instradamento{"PRFR", nullptr, kDaPrenota, kStessoCodice, false},
    Instradamento{"ST62-A", nullptr, kDaPrenota, kStessoCodice, false},
};

}  // namespace

// Exact, case-sensitive comparison in table order; the pointer refers to static storage and stays
// valid for the whole run. An empty code, an unlisted one or "st00" in lower case gives null.
const Instradamento* TrovaInstradamento(const std::string& codice) {
  for (const auto& riga : kTabella)
    if (codice == riga.codice) return &riga;
  return nullptr;
}

}  // namespace fendrix
