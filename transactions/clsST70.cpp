/*
 * Sends transaction ST70: menu 0011 keyed by plate type and plate, then one screen with the
 * principal's identity, the reason, agency, office and the caller's send type; the host's message
 * decides the result.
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

// ST70: the principal person and a reason, by plate type and plate.
std::int32_t clsST70::Work_ST70(std::string& XMLFilePath, std::string& ResXSDPath, bool,
                                const std::string& TipoInvio) {
  FlussoRegistro f(sessione_, "ST70");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath, {"UfficioOperativo", "TipoTarga", "Targa", "IdPratica", "Causale"},
            {"IdPratica"}, P::kSoggetti,
            {"Ruolo", "Nome", "Cognome", "Sesso", "CodiceFiscale", "DataNascita", "StatoNascita",
             "ComuneNascita", "ProvinciaNascita", "Denominazione", "RagioneSociale"});
    f.Modo = TipoInvio;
    f.RiempiTab();
    f.Funzione();
    // No CIC here: the plate follows its type directly, and the plate alone is the echo awaited.
    f.Menu("*T0011" + f["TipoTarga"] + f["Targa"], f["Targa"]);
    // The bare tab after the office passes one host field before the send type.
    f.Schermata("ST70",
                StringaRegistro("*T70" + PersonaBreve(f.Principale()) + f["Causale"] +
                                sessione_.CodiceAgenzia() + f["UfficioOperativo"] + "\t" + f.Modo),
                "CODICE AGENZIA " + sessione_.CodiceAgenzia(), "ST70", true);
    return f.MessaggioObbligatorio("ST70");
  });
}

}  // namespace fendrix
