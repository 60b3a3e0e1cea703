#include "facade/instradamento.h"

#include <array>

#include "session/process_state.h"
#include "transactions/clsAGTP.h"
#include "transactions/clsAIMV.h"
#include "transactions/clsPDCC.h"
#include "transactions/clsPO89.h"
#include "transactions/clsPR67.h"
#include "transactions/clsPR89.h"

namespace fendrix {
namespace {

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

// Case types whose driver is not part of the program yet.
std::int32_t NonAncoraGestito(Lavoro&) {
  GL_ESITO = "Tipo pratica non ancora gestito";
  return 1;
}

constexpr const char* kDaPrenota = nullptr;
constexpr const char* kStessoCodice = nullptr;

constexpr std::array kTabella = {
    Instradamento{"PR67", PR67, kDaPrenota, kStessoCodice, false},
    Instradamento{"PR89", PR89, kDaPrenota, kStessoCodice, false},
    Instradamento{"AGTP", AGTP, "ST", kStessoCodice, false},
    Instradamento{"PDCC", PDCC, kDaPrenota, kStessoCodice, false},
    Instradamento{"ST00", NonAncoraGestito, "ST", "ST10", false},
    Instradamento{"ST30", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST40", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST50", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST62", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST63", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST64", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST60", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST61", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST70", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST71", NonAncoraGestito, "ST", kStessoCodice, false},
    Instradamento{"ST60-A", NonAncoraGestito, "AA", kStessoCodice, false},
    Instradamento{"ST61-A", NonAncoraGestito, "AA", kStessoCodice, false},
    Instradamento{"ST70-A", NonAncoraGestito, "AA", kStessoCodice, false},
    Instradamento{"ST71-A", NonAncoraGestito, "AA", kStessoCodice, false},
    Instradamento{"AIMV", AIMV, "ST", kStessoCodice, true},        // takes no FSend: always transmits
    Instradamento{"PO89", PO89, kDaPrenota, kStessoCodice, true},  // always transmitted
    Instradamento{"PRFR", nullptr, kDaPrenota, kStessoCodice, false},
    Instradamento{"ST62-A", nullptr, kDaPrenota, kStessoCodice, false},
};

}  // namespace

const Instradamento* TrovaInstradamento(const std::string& codice) {
  for (const auto& riga : kTabella)
    if (codice == riga.codice) return &riga;
  return nullptr;
}

}  // namespace fendrix
