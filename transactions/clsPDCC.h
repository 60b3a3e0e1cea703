// PDCC: one type-ahead screen ("*DCC") that submits a request for a vehicle (type, plate, chassis,
// homologation) with its reason, office, dates and register data; the caller's sending mode says
// whether the host books it ("FD"), prints it ("ST") or only records it.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

class clsPDCC {
 public:
  // Works on `sessione` (not owned): the facade's session, or a scripted host in unit tests.
  explicit clsPDCC(OperazioniSessione& sessione);

  // Loads and validates the case against ResXSDPath + "PDCC.xsd", types the screen (transmitted when
  // FSend) with the sending mode TipoInvio ("FD", "ST" or two blanks). 0 when the host's answer holds
  // "ACCETTA", "EFFETTU" or "PRENOTAZ", else 1; the answer is in GL_ESITO, the reason, request type and
  // plate in CausaleDiRitorno, DomandaDiRitorno and TargaDiRitorno.
  std::int32_t Work_PDCC(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                         std::string& TipoInvio);

  // The view operation's reader: a PDCC case shows nothing the caller reads back, so it reads nothing,
  // answers 0 and leaves `strSchermata` as it was.
  std::int16_t EstraiDatiPDCC(std::string& strSchermata, const std::string& parametro);

  struct Record {
    std::int16_t TipoPratica = 0;
    std::string TipoInvio;
    std::string TipoDomanda, Causale, UfficioOperativo, idPratica, TipoVeicolo, Targa, DataProprieta,
        Omologazione, Telaio, DataAnnullamento, DestinazioneUso, TipoConto, CodAutorizzazione, Registro,
        NumeroRegistro;
  };
  const Record& Dati() const { return dati_; }

  // The keystrokes of the "*DCC" screen from the record; "NoStringa" when blank.
  std::string ComponiStringa() const;

 private:
  void AzzeraDati();
  void LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath);
  void ImpostaRitorno() const;

  OperazioniSessione& sessione_;
  Record dati_;
};

// The vehicle type of the last PDCC case read (the facade's vehicle-type value).
extern std::string TipoVeicoloPratica;

}  // namespace fendrix
