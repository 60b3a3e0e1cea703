/*
 * Sends transaction ST30 through FlussoRegistro. The case fields are read with IdPratica one
 * character short, and empty ones become tabs. Function ST00 is set, menu 0003 is sent, and one
 * ST30 screen is typed; the host's message decides the result.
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

// ST30: the reason code of a vehicle, by its CIC.
std::int32_t clsST30::Work_ST30(std::string& XMLFilePath, std::string& ResXSDPath, bool) {
  FlussoRegistro f(sessione_, "ST30");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath, {"CIC", "UfficioOperativo", "IdPratica", "Causale"}, {"IdPratica"},
            P::kNessuna, {});
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0003\t\t" + f["CIC"], f["CIC"]);
    f.Schermata("ST30",
                StringaRegistro("*T30" + text::Left(sessione_.Matricola(), 8) + f["UfficioOperativo"] +
                                sessione_.CodiceAgenzia() + f["IdPratica"] + f["Causale"] + f.Modo),
                "COD.CAUSALE " + f["Causale"], "ST30", true);
    // The screen's own result is not checked; only a blank host message fails the run.
    return f.MessaggioObbligatorio("ST30");
  });
}

}  // namespace fendrix
