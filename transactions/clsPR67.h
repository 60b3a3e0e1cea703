// PR67: registration of a vehicle with its owner and co-owners. The main screen is followed, as the
// case needs them, by the licence screen "PR12", the descriptive-lines screen "PR13" and one "PR16"
// screen group per co-owner; a case with a goods-transport licence starts with a "*DCC" step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transactions/operazioni_sessione.h"
#include "transactions/registrazione.h"

namespace fendrix {

class clsPR67 {
 public:
  // Works on `sessione` (not owned): the facade's session, or a scripted host in unit tests.
  explicit clsPR67(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "PR67.xsd" and types its screens; `codice` is
  // the facade's transaction code ("PR67"), TipoInvio the final follow-up code ("FD", "ST" or two
  // blanks). 0 when the host's last answer holds "EFFETTU", "ACCETTA" or "PRENOTAZ", else 1; the
  // answer or the failure is in GL_ESITO, the screen reached in GL_BLOCCO.
  std::int32_t Work_PR67(std::string& XMLFilePath, std::string& ResXSDPath, const std::string& codice,
                         bool FSend, std::string& TipoInvio);

  // Reads the case the host shows after a view ("VV") into strSchermata, screen by screen; 0 read,
  // otherwise the reading's failure.
  std::int16_t EstraiDatiPR67(std::string& strSchermata, const std::string& parametro);

  struct Record {
    std::int16_t TipoPratica = 0;
    std::string TipoDomanda, CodOperazione, Causale, UfficioOperativo, IdPratica, TipoVeicolo, Targa,
        TipoTarga, DataProprieta, CessioneContratti, Omologazione, Telaio, CodVeicolo, Carrozzeria,
        DestinazioneUso, Integrazione, StatoEsportazione, AnnoPrimaImmatricolazione, TargaPrecedente,
        StatoPrecedente, NumeroBolla, DataBolla, NumeroBollaEst, LuogoSdoganamento, ImportatorePrivato,
        VeicoloNuovo, CodiceFiscaleImportatore, DataAcquistoVeicolo, NumeroFattura, NaturaGiuridica,
        NumeroLicenza, DataRilascio, ComuneConcedente;
    std::string MerciPericolose[5];
    std::string RigaDescrittiva[6];
    std::string NumeroLicenzaMerci, TipoTrasporto;
    std::string Seguito;  // the next-screen code typed after the function code
    std::vector<registrazione::Soggetto> Soggetti;
    int Proprietario = 0;
  };

  // The keystrokes of one screen ("PDCC", "PR67", "PR12", "PR13", "PR16-1", "PR16-2", "PR16-3") from
  // the record, with the screen code in front when `inizio`; "NoStringa" when blank.
  std::string ComponiStringa(const std::string& schermata, const std::string& funzione,
                             const std::string& seguito, std::size_t soggetto, bool inizio);

  // The record as read, then planned and tabbed (for tests).
  const Record& Dati() const { return dati_; }

 private:
  void AzzeraDati();
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void RiempiTab();
  void Comproprietari(const std::string& funzione, const std::string& finale, bool fSend);

  OperazioniSessione& sessione_;
  Record dati_;
  bool pdcc_ = false;  // the goods-transport step ran: GL_BLOCCO stays "PDCC"
};

}  // namespace fendrix
