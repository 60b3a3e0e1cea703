// clsPrenota: the object the agency's management program creates. It owns the host session, keeps the
// outcome of the last operation in read-only properties, and submits case documents: reads the case
// type, hands the case to its transaction driver, interprets the host's answer, collects the printout
// and extracts the identifiers the caller needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "transactions/operazioni_sessione.h"

namespace fendrix {

class clsTelnet;

// The one failure that reaches the caller as an error instead of a result: number 100 and its text.
class ErroreAutomazione : public std::runtime_error {
 public:
  ErroreAutomazione(std::int32_t numero, const std::string& descrizione)
      : std::runtime_error(descrizione), numero_(numero) {}
  std::int32_t Numero() const { return numero_; }
  std::string Descrizione() const { return what(); }

 private:
  std::int32_t numero_;
};

class clsPrenota {
 public:
  // Creates a new host session and makes it the process-wide SessioneHost (replacing an earlier one).
  clsPrenota();
  // The same with a session built by the caller (tests inject its telnet component).
  explicit clsPrenota(std::unique_ptr<clsTelnet> sessione);
  // Works on `sessione` (not owned) without a clsTelnet: unit tests of the facade on a scripted host.
  explicit clsPrenota(OperazioniSessione& sessione);
  // Releasing the object releases its session (which disconnects) and clears SessioneHost if it is ours.
  ~clsPrenota();
  clsPrenota(const clsPrenota&) = delete;
  clsPrenota& operator=(const clsPrenota&) = delete;

  // --- read-only properties (process-wide fields) ---
  std::string GL_ESITO() const;  // every "*" removed, trimmed
  std::string GL_STATUS() const;
  std::string GL_BLOCCO() const;
  std::string TipoPratica() const;
  std::string CodicePrenotazione() const;
  std::string CausaleDiRitorno() const;
  std::string TargaDiRitorno() const;
  std::string CFdiRitorno() const;
  std::string CICdiRitorno() const;
  std::string DomandaDiRitorno() const;
  std::string CodiceImpresaDiRitorno() const;
  std::string TelaioDiRitorno() const;
  std::string BufferStampa() const;

  // --- operations ---
  std::int16_t Connessione(const std::string& TMatricola, const std::string& TPassword,
                           const std::string& TCodiceAgenzia, bool GLVisibile);
  std::int16_t StopGlink();

  // Submits the case document XMLFilePath (schemas in the folder parStrResXSDPath, which must end with
  // its separator). FSend false fills the host form without transmitting; Prenota 1 books ("FD"),
  // 2 prints ("ST"). 0 done; otherwise the failure's number with its text in GL_ESITO. Throws
  // ErroreAutomazione(100, "Mancata inizializzazione") before Connessione.
  std::int32_t XML_Read_And_Send(bool parBlnGLVisibile, const std::string& parStrResXSDPath,
                                 const std::string& XMLFilePath, bool FSend, std::int16_t Prenota);

  // Cancels the booked case `parametro` of type `parTipoPratica` on the host: 0 when the host confirmed
  // the cancellation, 1 otherwise (reason in GL_ESITO). GLVisibile is accepted and not used.
  std::int16_t AnnullaPratica(bool GLVisibile, const std::string& parametro,
                              const std::string& parTipoPratica, bool FSend);
  // Changes the operator's host password: 0 when the host confirmed the change, 1 otherwise.
  std::int16_t ChangePasswordDTT(const std::string& NewPass, const std::string& OldPass);
  // Shows the emulator window (not modal).
  void VisualizzaEmulatore();
  // Closes (unloads) the emulator window: an open host connection ends with it; the next Connessione
  // loads a new window.
  void NascondiEmulatore();

  // The day's document list (or, for trial plates, the host's printout) in BufferStampa: 0 produced,
  // 1 failed (reason in GL_ESITO). FineGiornataType and PStatoPratica take the numbers of
  // TipoFineGiornata and PStato (facade/clsFineGiornata.h); Data_GGMMAAAA is the day as DDMMYYYY.
  std::int16_t getFineGiornata(bool GLVisibile, std::int32_t FineGiornataType,
                               const std::string& Data_GGMMAAAA, std::int32_t PStatoPratica,
                               const std::string& CodUP = "");

  // Brings up a case the host knows and reads it into strSchermata through its driver's reader: the
  // reader's result; 1 when the host did not show the case. CodiceFiscale is in/out for "ST20".
  std::int16_t VisualizzaPratica(const std::string& StringTipoPratica, const std::string& parametro,
                                 std::string& strSchermata, std::string& CodiceFiscale);
  // Has the host print the case again: 0 with the printout in BufferStampa, 1 failed (GL_ESITO).
  // Tagliando is accepted and not used.
  std::int32_t RigeneraBuffer(bool GLVisibile, const std::string& parametro,
                              const std::string& parTipoPratica,
                              std::optional<bool> Tagliando = std::nullopt);

  // --- steps of the submission, public for the drivers of later case types and for tests ---
  // The transaction code of the case document's "<TipoPratica>" number ("errore" when there is none).
  static std::string LeggiTipoPratica(const std::string& XMLFilePath);
  // The host's answer when the driver's message read gave up on a slow host (up to the print bound).
  void AttendiMessaggioTardivo();
  // The booking code from the host's message line (up to 20 s).
  void LeggiPrenotazione();
  // The print stage: waits for the printout, extracts the CIC number and plate for `codice` and cleans
  // the printout up. Raises ErroreDriver(100, "Timeout di stampa") when no printout comes.
  void ElaboraStampa(const std::string& codice);

  // The outcome of viewing an "ST20" case once its reader has run (`esitoLettore`, CodiceFiscale as the
  // reader left it): with a fiscal code the reader's result; without one the host is asking for the
  // assignee's fiscal code (0) or has refused (1), its message in GL_ESITO.
  std::int16_t EsitoVistaST20(std::int16_t esitoLettore, const std::string& CodiceFiscale);

  OperazioniSessione& Sessione() { return *ops_; }

 private:
  void AnalizzaMessaggio(bool trasmesso);

  // The own session, if any; its deleter lives with the code that creates it.
  std::unique_ptr<clsTelnet, void (*)(clsTelnet*)> telnet_{nullptr, nullptr};
  std::unique_ptr<OperazioniSessione> ownOps_;
  OperazioniSessione* ops_ = nullptr;
};

}  // namespace fendrix
