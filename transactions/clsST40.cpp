#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/flusso_registro.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {

namespace {
using P = FlussoRegistro::Persone;
}  // namespace

// ST40: the licence data of a vehicle, by plate type, plate and CIC; the host must ask for a key press.
std::int32_t clsST40::Work_ST40(std::string& XMLFilePath, std::string& ResXSDPath, bool) {
  FlussoRegistro f(sessione_, "ST40");
  return f.Esegui([&] {
    f.Leggi(XMLFilePath, ResXSDPath,
            {"TipoTarga", "Targa", "CIC", "UfficioOperativo", "IdPratica", "Causale", "CategoriaUso",
             "NumeroLicenza", "DataRilascio", "ComuneConcedente"},
            {"IdPratica"}, P::kNessuna, {});
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0004" + f["TipoTarga"] + f["Targa"] + f["CIC"], "04");
    f.Schermata(
        "ST40",
        StringaRegistro("*T40" + text::Left(sessione_.Matricola(), 8) + f["UfficioOperativo"] +
                        sessione_.CodiceAgenzia() + f["IdPratica"] + f["Causale"] + f["CategoriaUso"] +
                        f["NumeroLicenza"] + f["DataRilascio"] + f["ComuneConcedente"] + f.Modo),
        "ACQUISIZIONE ", "ST40", true);
    return f.RichiestaTasto("ST00");
  });
}

}  // namespace fendrix
