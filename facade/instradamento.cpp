#include "facade/instradamento.h"

#include <array>

#include "session/process_state.h"
#include "transactions/clsAGTP.h"
#include "transactions/clsAIMV.h"
#include "transactions/clsPDCC.h"
#include "transactions/clsST00.h"

namespace fendrix {
namespace {

std::int32_t AGTP(Lavoro& l) { return clsAGTP(l.sessione).Work_AGTP(l.xml, l.xsd, l.fSend); }
std::int32_t PDCC(Lavoro& l) { return clsPDCC(l.sessione).Work_PDCC(l.xml, l.xsd, l.fSend, l.tipoInvio); }
std::int32_t AIMV(Lavoro& l) { return clsAIMV(l.sessione).Work_AIMV(l.xml, l.xsd); }
std::int32_t ST00(Lavoro& l) { return clsST00(l.sessione).Work_ST00(l.xml, l.xsd, l.fSend); }

// Case types whose driver is not part of the program yet.
std::int32_t NonAncoraGestito(Lavoro&) {
  GL_ESITO = "Tipo pratica non ancora gestito";
  return 1;
}

constexpr const char* kDaPrenota = nullptr;
constexpr const char* kStessoCodice = nullptr;

constexpr std::array kTabella = {
    Instradamento{"PR67", NonAncoraGestito, kDaPrenota, kStessoCodice, false},
    Instradamento{"PR89", NonAncoraGestito, kDaPrenota, kStessoCodice, false},
    Instradamento{"AGTP", AGTP, "ST", kStessoCodice, false},
    Instradamento{"PDCC", PDCC, kDaPrenota, kStessoCodice, false},
    Instradamento{"ST00", ST00, "ST", "ST10", false},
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
    Instradamento{"AIMV", AIMV, "ST", kStessoCodice, true},  // takes no FSend: always transmits
    Instradamento{"PO89", NonAncoraGestito, kDaPrenota, kStessoCodice, true},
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
