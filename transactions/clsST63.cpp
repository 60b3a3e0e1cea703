/*
 * Sends transaction ST63: menu 0013 keyed by the CIC, then one screen with the first eight
 * characters of the operator number, the agency and the office; the host's message decides the
 * result.
 */
#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/flusso_registro.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {

namespace {
using P = FlussoRegistro::Persone;
}  // namespace

clsST63::clsST63() : sessione_(OperazioniSessioneHost()) {}

// ST63: the operator, agency and office of a vehicle, by its CIC.
std::int32_t clsST63::Work_ST63(std::string& XMLFilePath, std::string& ResXSDPath, bool) {
  FlussoRegistro f(sessione_, "ST63");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath, {"UfficioOperativo", "IdPratica", "CIC"}, {"IdPratica"}, P::kNessuna,
            {});
    f.RiempiTab();
    f.Funzione();
    // Two tabs pass the host fields ahead of the CIC, which is also the echo awaited.
    f.Menu("*T0013\t\t" + f["CIC"], f["CIC"]);
    f.Schermata("ST63",
                StringaRegistro("*T63" + text::Left(sessione_.Matricola(), 8) + sessione_.CodiceAgenzia() +
                                f["UfficioOperativo"] + f.Modo),
                "OPERATIVO " + f["UfficioOperativo"], "ST63", true);
    return f.MessaggioObbligatorio("ST63");
  });
}

}  // namespace fendrix
