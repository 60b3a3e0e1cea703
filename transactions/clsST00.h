// ST00: the host's vehicle registry, entered through the registry menu "*T0001". Work_ST00 types a
// whole vehicle record into the acquisition screens: "ST10" (identification, circulation, principal
// person, licence), then by what the case carries "ST11" (the second person), "ST12" (the last
// roadworthiness test) and "ST13" (technical data), each ending with the mode code that tells the host
// which screen comes next ("02", "03", "04", "01" back to ST10, "ST" to acquire). EstraiDatiST10 reads a
// registered vehicle back page by page; EstraiDatiST20 reads the status of a plate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

class clsST00 {
 public:
  // Works on `sessione` (not owned): the facade's session, or a scripted host in unit tests.
  explicit clsST00(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "ST00.xsd" and types the acquisition screens,
  // transmitting them when FSend is true. 0 when the host's final message asks for a key press (the
  // acquisition is done), 1 otherwise; the esito text is in GL_ESITO, the step reached in GL_BLOCCO.
  std::int32_t Work_ST00(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

  // Appends to `strSchermata` the registry record of the vehicle whose key is `parametro` (the enquiry
  // page on screen, then pages 02, 03 and 04 asked for afresh), each value trimmed and followed by "#".
  // 0 done, 1 when a value could not be read (the values so far are kept).
  std::int16_t EstraiDatiST10(std::string& strSchermata, const std::string& parametro);
  // Asks the plate-status screen "*T20" for `parametro` and appends its values. 0 done, 1 when the
  // host refused (the host message, or a fixed text, in GL_ESITO) or a value could not be read.
  std::int16_t EstraiDatiST20(std::string& strSchermata, const std::string& parametro);

  struct Persona {
    std::string Ruolo, Nome, Cognome, Sesso, CodiceFiscale, DataNascita, StatoNascita, ComuneNascita,
        ProvinciaNascita, Denominazione, RagioneSociale, Rappresentante, ComuneResidenza, ProvinciaResidenza,
        Toponimo, Indirizzo, NumeroCivico, ScadenzaLeasing;
  };

  // The record: texts padded to their schema widths, the technical figures zero-filled.
  struct Record {
    std::int16_t NumeroPratica = 0;  // TipoPratica
    std::string UfficioOperativo, IdPratica, Targa, TipoTarga, Circolante, inizioCircolazione, Omologazione,
        Telaio, Antifalsificazione, CategoriaUso, NumeroLicenza, DataRilascio, ComuneConcedente;
    std::vector<std::string> RigheDescrittive;  // RigaDescrittiva1 to 11
    std::string CodiceRevisione, EsitoRevisione, MarcaRevisione, DataRevisione;
    std::string FabbricaTipo, Motore, Cilindrata, Potenza, PotenzaMin, Cambio, Carter, Cilindro, Testata,
        CondAspirazione, CondAspirazioneMin, Carburante, PuleggiaM, PuleggiaC, Limitatore, SilenziatoreA,
        SilenziatoreS, DBControllo, DBControlloA, Posti, Lunghezza, Larghezza, Massa;
    // One entry per Soggetto in document order, and always room for the second person the ST11 screen
    // names (empty when the case has none).
    std::vector<Persona> Persone;
    std::size_t NumeroPersone = 0;  // persons the case carries
    std::size_t Principale = 0;     // the person whose Ruolo is "1" (else the first)
    std::string Modo = "ST";        // "ST", "02", "03", "04"; "01" once past the persons' screen
    bool FlagTecnico = false;       // technical data to type (ST13)
    bool FlagRevisione = false;     // a last test to type (ST12)
  };
  const Record& Dati() const { return dati_; }

  // Loads the case and sets the mode and flags (steps before any typing); for tests of the record.
  void CaricaPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);

  // The type-ahead string of one screen: "ST10-1", "ST10-2", "ST11" (of the person `persona`, 0-based),
  // "ST12", "ST13"; each ends with the mode current when composed. "NoStringa" when blank.
  std::string ComponiStringa(const std::string& schermata, std::size_t persona = 1) const;

 private:
  void AzzeraDati();
  void ImpostaModo();
  void RiempiTab();
  // Types `stringa` under step `blocco`; any answer but 1 ends the acquisition (error 100, no text).
  void Digita(const char* blocco, const std::string& stringa, bool trasmetti, bool inizio,
              const std::string& eco);

  OperazioniSessione& sessione_;
  Record dati_;
};

// Shows the registered vehicle `chiave` (plate type and plate) from the registry menu and reads it
// with EstraiDatiST10, as the facade's view operation does for "ST10": 1 when the host did not show
// it (its message in GL_ESITO), else the reader's result.
std::int16_t VisualizzaVeicoloST10(OperazioniSessione& sessione, const std::string& chiave,
                                   std::string& strSchermata);
// Asks the status of plate `chiave` (plate type and plate) from the registry menu and reads it with
// EstraiDatiST20 for the assignee's fiscal code `codiceFiscale`; the reader's result.
std::int16_t VisualizzaStatoTargaST20(OperazioniSessione& sessione, const std::string& chiave,
                                      const std::string& codiceFiscale, std::string& strSchermata);

// A padded figure zero-filled: the rightmost width characters of `zeri` followed by the trimmed value;
// a blank value stays blank.
std::string RiempiZeriST(const std::string& padded, const std::string& zeri);

}  // namespace fendrix
