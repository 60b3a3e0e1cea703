// PO89: a request on behalf of third parties for a vehicle, with its holder, further holders (one
// "PO16" screen each) and the third party whose telephone number is typed too. Public: callers may
// create it on its own, without clsPrenota, once the session is connected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transactions/operazioni_sessione.h"
#include "transactions/registrazione.h"

namespace fendrix {

class clsPO89 {
 public:
  // Works on the process-wide host session (the one the last clsPrenota connected).
  clsPO89();
  // Works on `sessione` (not owned).
  explicit clsPO89(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "PO89.xsd" and types the main screen and one
  // PO16 screen per further holder. 0 when the host's answer holds "ACCETTA", "EFFETTU" or
  // "PRENOTAZ", else 1; the answer or the failure in GL_ESITO, the screen reached in GL_BLOCCO, and
  // the reason, request type and plate of the case in CausaleDiRitorno, DomandaDiRitorno and
  // TargaDiRitorno after every run.
  std::int32_t Work_PO89(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend);

  // A PO89 case shows nothing the caller reads back: reads nothing, answers 0, leaves `strSchermata`.
  std::int16_t EstraiDatiPO89(std::string& strSchermata, const std::string& parametro);

  struct Record {
    std::int16_t TipoPratica = 0;
    std::string TipoDomanda, Causale, UfficioOperativo, IdPratica, Targa, TipoVeicolo, Omologazione, Telaio,
        TipoAzienda;
    std::string Seguito;
    std::vector<registrazione::Soggetto> Soggetti;
    int Proprietario = 0;
    int Terzo = 0;  // the role-3 subject; subject 0 when the case names none
    std::size_t Comproprietari = 0;
  };

  // The keystrokes of "PO89" or of "PO16" for subject `soggetto` numbered `numero`.
  std::string ComponiStringa(const std::string& schermata, const std::string& funzione, std::size_t numero,
                             bool inizio, std::size_t soggetto = 0);

  const Record& Dati() const { return dati_; }

 private:
  void AzzeraDati();  // publishes the returned fields, then resets the record
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void RiempiTab();

  OperazioniSessione& sessione_;
  Record dati_;
};

}  // namespace fendrix
