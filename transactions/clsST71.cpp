/*
 * Sends transaction ST71: menu 0012 keyed by plate type and plate, then one screen with the
 * principal's identity, residence and the caller's send type; the host's message decides the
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

// ST71: the principal person with residence, by plate type and plate (the representative is read,
// not typed).
std::int32_t clsST71::Work_ST71(std::string& XMLFilePath, std::string& ResXSDPath, bool,
                                const std::string& TipoInvio) {
  FlussoRegistro f(sessione_, "ST71");
  return f.Esegui([&] {
    // For each Soggetto, the same-index occurrence of every listed element, residence included,
    // must exist, or the read fails with 91.
    f.Leggi(XMLFilePath, ResXSDPath, {"TipoTarga", "Targa", "IdPratica"}, {"IdPratica"}, P::kSoggetti,
            {"Ruolo", "Nome", "Cognome", "Sesso", "CodiceFiscale", "DataNascita", "StatoNascita",
             "ComuneNascita", "ProvinciaNascita", "Denominazione", "RagioneSociale", "Rappresentante",
             "ComuneResidenza", "ProvinciaResidenza", "Toponimo", "Indirizzo", "NumeroCivico"});
    f.Modo = TipoInvio;
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0012" + f["TipoTarga"] + f["Targa"], f["Targa"]);
    // The principal is chosen in Leggi; its residence fields follow the identity directly on the
    // screen.
    const PersonaRegistro& p = f.Principale();
    f.Schermata("ST71",
                StringaRegistro("*T71" + PersonaBreve(p) + p.ProvinciaResidenza + p.ComuneResidenza +
                                p.Toponimo + p.Indirizzo + p.NumeroCivico + f.Modo),
                "CODICE ACQUISIZIONE " + f.Modo, "ST71", true);
    return f.MessaggioObbligatorio("ST71");
  });
}

}  // namespace fendrix
