// The end-of-day enquiries of the host: the day's trial-plate printout (function AGTP) and the day's
// document lists of function PRSU (registration certificates, stickers, moped documents), filtered by
// the documents' state. The list or printout ends up in BufferStampa.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

// The report asked for.
enum TipoFineGiornata : std::int32_t {
  TargheProva = 1,
  CarteDiCircolazione = 2,
  Tagliandi = 3,
  ciclomotoriCdC = 4,
  ciclomotoriTag = 5,
  ciclomotoriSos = 6,
  ciclomotoriRad = 7,
  ciclomotoriCes = 8,
};

// The state of the documents to list.
enum PStato : std::int32_t {
  tutte = 0,
  EMESSA = 1,
  annullata = 2,
};

class clsFineGiornata {
 public:
  // Works on `sessione` (not owned).
  explicit clsFineGiornata(OperazioniSessione& sessione);

  // 0 when the report was produced (in BufferStampa), 1 when it failed (reason in GL_ESITO; a failed
  // document list leaves BufferStampa empty). Values outside the enumerations fail.
  std::int16_t Work_FineGiornata(std::int32_t FineGiornataType, const std::string& Data_GGMMAAAA,
                                 std::int32_t PStatoPratica, const std::string& CodUP);

 private:
  std::int16_t StampaTargheProva(const std::string& giorno);
  std::int16_t ElencoDocumenti(const std::string& giorno, const std::string& codice, const std::string& stato,
                               const std::string& codUP);

  OperazioniSessione& sessione_;
};

}  // namespace fendrix
