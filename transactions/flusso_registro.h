// The flow every registry update shares (ST30 to ST71): the case validated against "ST00.xsd", its
// fields read padded (some cut one short of their width), the registry function "ST00", the menu step
// with the transaction's menu code and key, the transaction's screens, and the final message rule. Each
// transaction keeps only its own strings and rules (clsST30.cpp and the others).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "transactions/clsST00.h"
#include "transactions/operazioni_sessione.h"

namespace fendrix {

using PersonaRegistro = clsST00::Persona;

class FlussoRegistro {
 public:
  // Where the persons of a case are: none, one per <Soggetto>, or one person read from the first
  // occurrence of each element (the principal person's fields of the first Soggetto).
  enum class Persone { kNessuna, kSoggetti, kPrima };

  // `codice` names the transaction ("ST30"): its message reads and its error path use it.
  FlussoRegistro(OperazioniSessione& sessione, const char* codice);

  // Loads the case; reads TipoPratica (a number), then `campi` padded, those of `corti` cut to their
  // width less one, then the persons' `campiPersona`.
  void Leggi(const std::string& XMLFilePath, const std::string& ResXSDPath,
             std::initializer_list<const char*> campi, std::initializer_list<const char*> corti,
             Persone persone, std::initializer_list<const char*> campiPersona);
  // A field as read ("" when the transaction does not read it; a tab after RiempiTab).
  const std::string& operator[](const std::string& elemento) const;
  const PersonaRegistro& Principale() const;
  const PersonaRegistro& Persona(std::size_t indice) const;
  std::size_t NumeroPersone() const { return numeroPersone_; }
  OperazioniSessione& Sessione() { return sessione_; }

  std::string Modo = "ST";  // the mode text that closes the screens

  // Every field not read becomes one tab.
  void RiempiTab();
  // SetFunction("ST00") whatever the case type; "Errore su codice funzione" on refusal.
  void Funzione();
  // The menu step: the string typed at the start position and transmitted, no function; a refusal
  // ends the flow (error 100 without text). GL_BLOCCO becomes "SET" unless `blocco` is false.
  void Menu(const std::string& stringa, const std::string& eco, bool blocco = true);
  // One screen typed at the start position under GL_BLOCCO `blocco`; its answer.
  std::int16_t Schermata(const std::string& blocco, const std::string& stringa, const std::string& eco,
                         const std::string& funzione, bool trasmetti, bool inizio = true,
                         const std::string& acquisizione = "");
  // The same, a refusal ending the flow.
  void SchermataObbligatoria(const std::string& blocco, const std::string& stringa, const std::string& eco,
                             const std::string& funzione, bool trasmetti, bool inizio = true,
                             const std::string& acquisizione = "");
  // After 300 ms the host's message for `tipo` into the esito text; a blank one fails with "Timeout di
  // funzione". 0.
  std::int32_t MessaggioObbligatorio(const std::string& tipo);
  // The host's message for `tipo` into the esito text: 0 when it asks for a key press, else 1 and no
  // plate returned.
  std::int32_t RichiestaTasto(const std::string& tipo);

  // Runs `corpo` with the common error path: the esito text from the failure (or the host message,
  // or "Timeout di funzione"), result 1; the record reset either way.
  std::int32_t Esegui(const std::function<std::int32_t()>& corpo);

 private:
  OperazioniSessione& sessione_;
  std::string codice_;
  std::map<std::string, std::string> campi_;
  std::vector<PersonaRegistro> persone_;
  std::size_t numeroPersone_ = 0;
  std::size_t principale_ = 0;
};

// Composing a string: the screen code, then fields; "NoStringa" when it is blank.
std::string StringaRegistro(const std::string& s);
// The principal person's first ten fields, in the order of the registry screens: Cognome, Nome,
// DataNascita, ProvinciaNascita, ComuneNascita, StatoNascita, Sesso, Denominazione, CodiceFiscale,
// RagioneSociale.
std::string PersonaBreve(const PersonaRegistro& p);

}  // namespace fendrix
