/*
 * Sends transaction ST60. The case fields and every Soggetto are read; after menu 0008, one screen
 * carries the principal's identity, the reason, agency, office and the caller's send type, and the
 * host's message decides the result.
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

// ST60: the principal person and a reason, by plate type, plate and CIC.
std::int32_t clsST60::Work_ST60(std::string& XMLFilePath, std::string& ResXSDPath, bool,
                                const std::string& TipoInvio) {
  FlussoRegistro f(sessione_, "ST60");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath,
            {"UfficioOperativo", "IdPratica", "Targa", "TipoTarga", "CIC", "Causale"}, {"IdPratica"},
            P::kSoggetti,
            {"Ruolo", "Nome", "Cognome", "Sesso", "CodiceFiscale", "DataNascita", "StatoNascita",
             "ComuneNascita", "ProvinciaNascita", "Denominazione", "RagioneSociale"});
    // The send type comes from the caller rather than the document and is the last field typed on
    // the screen.
    f.Modo = TipoInvio;
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0008" + f["TipoTarga"] + f["Targa"] + f["CIC"], "08");
    f.Schermata("ST60",
                StringaRegistro("*T60" + PersonaBreve(f.Principale()) + f["Causale"] +
                                sessione_.CodiceAgenzia() + f["UfficioOperativo"] + f.Modo),
                "UFF.OPERATIVO " + f["UfficioOperativo"], "ST60", true);
    // A blank message after the screen is a timeout and gives result 1; the screen's own result is
    // not checked.
    return f.MessaggioObbligatorio("ST60");
  });
}

}  // namespace fendrix
