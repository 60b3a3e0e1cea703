// AGTP: records the holder of a vehicle (a person or an entity, with primary and secondary seat),
// the entity type, descriptive lines and dates on the host form "*GTP", from one case document.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

class clsAGTP {
 public:
  // Works on `sessione` (not owned): the facade's session, or a scripted host in unit tests.
  explicit clsAGTP(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "AGTP.xsd", types the form and reads the host's
  // answer. 0 when the host sequence ran to its end (or the host reported the operation done), 1 when
  // abandoned; the esito text is in GL_ESITO, the vehicle type and plate in TargaDiRitorno.
  std::int32_t Work_AGTP(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

  // Reads an AGTP case back from the displayed screen (TestoSchermo) into `strSchermata`, each value
  // followed by "#". 0 done, 1 when a value could not be read (the values so far are kept).
  std::int16_t EstraiDatiAGTP(std::string& strSchermata);

  // 1 when the plate holds none of the letters I, O, Q, U (either case), 0 otherwise.
  std::int16_t ControllaTarga() const;
  // The keystrokes of the "*GTP" form from the record; "NoStringa" when blank or not composable.
  std::string ComponiStringa(const std::string& FunzioneRichiesta) const;

  // The record, padded field by field to the host form's widths.
  struct Record {
    std::int16_t TipoPratica = 0;
    std::string CodiceFiscale, TipoVeicolo, Targa, DataStampaTabulato, CognomeDenominazione, Nome, Sesso,
        CodiceRagioneSociale, DataNascita, ProvinciaNascita, ComuneNascita, StatoNascitaEstero,
        ProvinciaSedePrimaria, ComuneSedePrimaria, ToponimoPrimaria, IndirizzoPrimaria, NumeroCivicoPrimaria,
        ProvinciaSedeSecondaria, ComuneSedeSecondaria, ToponimoSecondaria, IndirizzoSecondaria,
        NumeroCivicoSecondaria, TipoEnte, ForzaturaCIN, RigaDescrittiva1, RigaDescrittiva2, RigaDescrittiva3,
        DataRilascio, DataCessazione, FunzioneRichiesta;
  };
  const Record& Dati() const { return dati_; }
  Record& Dati() { return dati_; }

 private:
  void AzzeraDati();
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void ImpostaTarga();

  OperazioniSessione& sessione_;
  Record dati_;
};

}  // namespace fendrix
