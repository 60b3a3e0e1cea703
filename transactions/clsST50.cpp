#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/flusso_registro.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix {

namespace {
using P = FlussoRegistro::Persone;
}  // namespace

namespace {

// A person's entries on the ST50 and ST51 screens.
std::string Soggetto(const PersonaRegistro& p) {
  return p.Cognome + p.Nome + p.DataNascita + p.ProvinciaNascita + p.ComuneNascita + p.StatoNascita +
         p.Sesso + p.Denominazione + p.CodiceFiscale + p.RagioneSociale + p.Rappresentante +
         p.ProvinciaResidenza + p.ComuneResidenza + p.Toponimo + p.Indirizzo + p.NumeroCivico;
}

}  // namespace

// ST50: the persons of a vehicle, by its CIC. The first person goes on ST50; with two or more (mode
// "02") the host asks for the second on ST51, then "ST" acquires; the host must ask for a key press.
std::int32_t clsST50::Work_ST50(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend) {
  FlussoRegistro f(sessione_, "ST50");
  return f.Esegui([&] {
    f.Leggi(
        XMLFilePath, ResXSDPath,
        {"CIC", "UfficioOperativo", "IdPratica", "CategoriaUso", "NumeroLicenza", "DataRilascio",
         "ComuneConcedente"},
        {"IdPratica"}, P::kSoggetti,
        {"Ruolo", "Nome", "Cognome", "Sesso", "CodiceFiscale", "DataNascita", "StatoNascita", "ComuneNascita",
         "ProvinciaNascita", "Denominazione", "RagioneSociale", "Rappresentante", "ComuneResidenza",
         "ProvinciaResidenza", "Toponimo", "Indirizzo", "NumeroCivico", "ScadenzaLeasing"});
    if (f.NumeroPersone() >= 2) f.Modo = "02";
    f.RiempiTab();
    f.Funzione();
    f.Menu("*T0005\t\t" + f["CIC"], "05", false);
    f.SchermataObbligatoria(
        TipoPratica,
        StringaRegistro("*T50" + text::Left(sessione_.Matricola(), 8) + f["UfficioOperativo"] +
                        sessione_.CodiceAgenzia() + f["IdPratica"] + Soggetto(f.Persona(0)) +
                        std::to_string(f.NumeroPersone()) + f["CategoriaUso"] + f["NumeroLicenza"] +
                        f["DataRilascio"] + f["ComuneConcedente"] + f.Modo),
        "ACQUISIZIONE " + f.Modo, "ST50", FSend, true, f.Modo);
    if (f.NumeroPersone() > 1) {
      f.Modo = "01";
      // The second person of the document (the first is already on ST50).
      f.SchermataObbligatoria("ST51",
                              StringaRegistro("*T51" + Soggetto(f.Persona(1)) + f.Persona(1).ScadenzaLeasing),
                              "ACQUISIZIONE  01", "ST50", FSend, true, "01");
      f.SchermataObbligatoria("ST50_KO", "ST", "ACQUISIZIONE ", "", FSend, false);
    }
    return f.RichiestaTasto("ST50");
  });
}

}  // namespace fendrix
