/*
 * Sends transaction ST62. After menu 0010 keyed by the CIC, one screen carries the principal
 * person's identity, the first eight characters of the operator number, the office, agency and
 * case number; the host's message decides the result.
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

// ST62: the cancellation of a vehicle's registration, by its CIC, with its principal person.
std::int32_t clsST62::Work_ST62(std::string& XMLFilePath, std::string& ResXSDPath, bool) {
  FlussoRegistro f(sessione_, "ST62");
  return f.Esegui([&] {
    // MarcaOperativa and DataRichiesta must be present and are shortened by one character like
    // IdPratica, yet neither is typed.
    f.Leggi(XMLFilePath, ResXSDPath,
            {"UfficioOperativo", "IdPratica", "Targa", "TipoTarga", "CIC", "MarcaOperativa", "DataRichiesta"},
            {"IdPratica", "MarcaOperativa", "DataRichiesta"}, P::kSoggetti,
            {"Ruolo", "Nome", "Cognome", "Sesso", "CodiceFiscale", "DataNascita", "StatoNascita",
             "ComuneNascita", "ProvinciaNascita", "Denominazione", "RagioneSociale"});
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0010\t\t" + f["CIC"], f["CIC"]);
    f.Schermata("ST62",
                StringaRegistro("*T62" + PersonaBreve(f.Principale()) + text::Left(sessione_.Matricola(), 8) +
                                f["UfficioOperativo"] + sessione_.CodiceAgenzia() + f["IdPratica"] + f.Modo),
                "PRATICA " + f["IdPratica"], "ST62", true);
    // Only a blank message fails the run; the screen's own result is ignored.
    return f.MessaggioObbligatorio("ST62");
  });
}

}  // namespace fendrix
