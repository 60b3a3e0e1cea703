// PR89: registration of a vehicle that a company holds under a title (the company, its title and
// seat, taken from the owner's subject), with the owner and co-owner, licence and descriptive-line
// handling of PR67: main screen, then "PR12", "PR13" (with the dangerous goods) and "PR16" screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transactions/operazioni_sessione.h"
#include "transactions/registrazione.h"

namespace fendrix {

class clsPR89 {
 public:
  explicit clsPR89(OperazioniSessione& sessione);

  // As clsPR67::Work_PR67, against ResXSDPath + "PR89.xsd"; no goods-transport step.
  std::int32_t Work_PR89(std::string& XMLFilePath, std::string& ResXSDPath, const std::string& codice,
                         bool FSend, std::string& TipoInvio);

  // Reads the case the host shows after a view ("VV") into strSchermata, screen by screen; 0 read,
  // otherwise the reading's failure.
  std::int16_t EstraiDatiPR89(std::string& strSchermata, const std::string& parametro);

  struct Record {
    std::int16_t TipoPratica = 0;
    std::string TipoDomanda, CodOperazione, Causale, UfficioOperativo, IdPratica, TipoVeicolo, Targa,
        TipoTarga, Omologazione, Telaio, DestinazioneUso, Integrazione, AnnoPrimaImmatricolazione,
        TargaPrecedente, StatoPrecedente, NumeroBolla, DataBolla, NumeroBollaEst, LuogoSdoganamento,
        NumeroLicenza, DataRilascio, ComuneConcedente;
    std::string MerciPericolose[5];
    std::string RigaDescrittiva[6];
    std::string FineMerci = "  ";  // the dangerous-goods marker, always two blanks
    // The company block, from the owner's occurrences.
    std::string Azienda, Tipo, TipoTitolarieta, Titolarieta, DataTitolarieta, SedeProvincia, SedeComune,
        ToponimoAzienda, IndirizzoAzienda, NumeroCivicoAzienda;
    std::string Seguito;
    std::vector<registrazione::Soggetto> Soggetti;
    int Proprietario = 0;
  };

  // The keystrokes of one screen ("PR89", "PR12", "PR13", "PR16-1", "PR16-2", "PR16-3").
  std::string ComponiStringa(const std::string& schermata, const std::string& funzione,
                             const std::string& seguito, std::size_t soggetto, bool inizio);

  const Record& Dati() const { return dati_; }

 private:
  void AzzeraDati();
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void RiempiTab();
  void Comproprietari(const std::string& finale, bool fSend);

  OperazioniSessione& sessione_;
  Record dati_;
};

}  // namespace fendrix
