// AIMV: records, against a company ("CODICE IMPRESA"), a vehicle identified by its chassis and type on
// the host function "*IMV", in one of three sub-operations chosen by the case type: "II" (from a
// private seller), "IA" (from another company), "CI" (confirmation only). The first screen names the
// company and the vehicle; the second carries the sub-operation's data.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

class clsAIMV {
 public:
  // Works on `sessione` (not owned): the facade's session, or a scripted host in unit tests.
  explicit clsAIMV(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "AIMV.xsd" and types both screens; AIMV always
  // transmits. 0 when the host sequence ran to its end, 1 when abandoned; the esito text is in
  // GL_ESITO, the step in GL_BLOCCO, the sub-operation, company and vehicle in the "DiRitorno" fields.
  std::int32_t Work_AIMV(std::string& XMLFilePath, std::string& ResXSDPath);

  // Reads an AIMV case back from the displayed screen (TestoSchermo) into `strSchermata`, each value
  // trimmed and followed by "#". 0 done, 1 when a value could not be read (the values so far are kept).
  std::int16_t EstraiDatiAIMV(std::string& strSchermata);

  // The record: texts padded to their schema widths (zero-filled where the host wants digits); a
  // field that no sub-operation reads stays empty until RiempiTab.
  struct Record {
    std::int16_t NumeroOperazione = 0;  // from TipoPratica: 18, 19, 20
    std::string Operazione = "  ";      // "II", "IA", "CI" or two spaces
    std::string IdPratica, SiglaProvincia, Codice, CodiceFiscale, PartitaIVA, TipoVeicolo, Telaio;
    // II and IA
    std::string VeicoloNuovo, Omologazione, GiornoImm, MeseImm, AnnoImm, Giorno, Mese, Anno, NumeroFattura,
        Importo, Decimali, Codice2;
    // II only
    std::string Nome, Cognome, RagioneSociale, TipoSocieta, StatoEstero;
    // IA only
    std::string SiglaProvincia2, CodiceFiscale2, PartitaIVA2;
  };
  const Record& Dati() const { return dati_; }

  // The keystrokes of the first screen, and of the second one of the current sub-operation ("" when
  // the sub-operation has none); "NoStringa" when blank.
  std::string PrimaSchermata() const;
  std::string SecondaSchermata() const;

 private:
  void AzzeraDati();
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void RiempiTab();

  OperazioniSessione& sessione_;
  Record dati_;
};

// A padded numeric field zero-filled: the trimmed value left-padded with "0" to the field's width (the
// rightmost width characters of width zeros followed by the value); a blank field stays blank.
std::string RiempiZeri(const std::string& padded);

}  // namespace fendrix
