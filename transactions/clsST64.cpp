#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/flusso_registro.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {

namespace {
using P = FlussoRegistro::Persone;
}  // namespace

clsST64::clsST64() : sessione_(OperazioniSessioneHost()) {}

// ST64: the deregistration of a vehicle, by its CIC; the host shows the chassis, which is awaited.
std::int32_t clsST64::Work_ST64(std::string& XMLFilePath, std::string& ResXSDPath, bool) {
  FlussoRegistro f(sessione_, "ST64");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath, {"UfficioOperativo", "IdPratica", "CIC", "Telaio", "DataRadiazione"},
            {"IdPratica"}, P::kNessuna, {});
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0014\t\t" + f["CIC"], f["CIC"]);
    f.Schermata("ST64", StringaRegistro("*T64" + f.Modo), "TELAIO " + f["Telaio"], "ST64", true);
    return f.MessaggioObbligatorio("ST64");
  });
}

}  // namespace fendrix
