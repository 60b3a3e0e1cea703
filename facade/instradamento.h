// Which driver handles each transaction code, with the sending mode and case type it runs under: the
// facade's dispatch table.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

// What a driver's work operation gets from the facade for one submission.
struct Lavoro {
  OperazioniSessione& sessione;
  std::string& xml;  // the case document
  std::string& xsd;  // the schema folder
  const std::string& codice;
  bool fSend;
  std::string& tipoInvio;  // "FD", "ST", "AA" or two blanks
};

struct Instradamento {
  const char* codice;
  std::int32_t (*lavoro)(Lavoro&);  // null: no driver, the submission fails with "Parametri mancanti"
  const char* tipoInvio;            // null: the mode chosen by the caller's Prenota
  const char* tipoPratica;          // null: the code itself
  bool sempreTrasmesso;             // the driver transmits whatever FSend says
};

// The row of `codice`, or null when the code has none ("errore").
const Instradamento* TrovaInstradamento(const std::string& codice);

}  // namespace fendrix
