/*
 * Implements the helpers the registration drivers share. Subjects are read from DocumentoPratica
 * by occurrence, and the host is reached only through OperazioniSessione. EsitoDaErrore rethrows
 * the failure being handled, so it must be called inside a catch block.
 */
#include "transactions/registrazione.h"

#include <exception>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "transactions/errore_driver.h"

namespace fendrix::registrazione {

using text::Trim;

Soggetto LeggiSoggetto(const DocumentoPratica& doc, std::size_t k, std::size_t righeIndirizzo) {
  Soggetto s;
  s.Ruolo = doc.Campo("Ruolo", k);
  s.Nome = doc.Campo("Nome", k);
  s.Cognome = doc.Campo("Cognome", k);
  s.Sesso = doc.Campo("Sesso", k);
  s.CodiceFiscale = doc.Campo("CodiceFiscale", k);
  s.Denominazione = doc.Campo("Denominazione", k);
  s.DataNascita = doc.Campo("DataNascita", k);
  s.StatoNascita = doc.Campo("StatoNascita", k);
  s.ComuneNascita = doc.Campo("ComuneNascita", k);
  s.ProvinciaNascita = doc.Campo("ProvinciaNascita", k);
  s.ComuneResidenza = doc.Campo("ComuneResidenza", k);
  s.ProvinciaResidenza = doc.Campo("ProvinciaResidenza", k);
  // The pointer and name tables line up by position. At most four children are read whatever
  // righeIndirizzo asks; for example, 2 fills only Toponimo and Indirizzo.
  std::string* indirizzo[] = {&s.Toponimo, &s.Indirizzo, &s.NumeroCivico, &s.CAP};
  const char* larghezze[] = {"Toponimo", "Indirizzo", "NumeroCivico", "CAP"};
  for (std::size_t i = 0; i < righeIndirizzo && i < 4; ++i)
    *indirizzo[i] = doc.Figlio("IndirizzoDTT", k, i, larghezze[i]);
  return s;
}

std::size_t ContaSoggetti(const DocumentoPratica& doc, std::size_t massimo) {
  std::size_t n = doc.Conta("Soggetto");
  // Both refusals throw before anything is sent to the host.
  if (n == 0) throw ErroreDriver(kErroreProprio, "Nessun soggetto nel documento: documento non inviato");
  if (n > massimo)
    throw ErroreDriver(kErroreProprio, "Troppi soggetti nel documento (" + std::to_string(n) +
                                           ", al massimo " + std::to_string(massimo) +
                                           "): documento non inviato");
  return n;
}

int IndiceRuolo(const std::vector<Soggetto>& soggetti, const std::string& ruolo) {
  int indice = -1;
  // The scan does not stop at a match, so when two subjects share a role the later index wins.
  for (std::size_t k = 0; k < soggetti.size(); ++k)
    if (soggetti[k].Ruolo == ruolo) indice = static_cast<int>(k);
  return indice;
}

void Tabula(std::string& campo, int tabs) {
  // Only a blank field is replaced: "  " with tabs 3 becomes three tabs, while a filled field
  // stays as it is, padding included.
  if (Trim(campo).empty()) campo.assign(static_cast<std::size_t>(tabs), '\t');
}

std::string DueCifre(std::size_t n) {
  // For example, 7 gives "007" and then "07"; 123 keeps only "23".
  std::string s = "00" + std::to_string(n);
  return s.substr(s.size() - 2);
}

bool Accettata(const std::string& esito) {
  // Each word is found as a case-sensitive substring anywhere in the message.
  for (const char* w : {"ACCETTA", "EFFETTU", "PRENOTAZ"})
    if (esito.find(w) != std::string::npos) return true;
  return false;
}

void ChiudiCodiceFiscale(std::string& codiceFiscale) {
  // A code already closed with a tab is left alone, so repeated calls add at most one tab.
  if (codiceFiscale.find('\t') != std::string::npos) return;
  std::string t = Trim(codiceFiscale);
  if (text::Length(t) < 16) codiceFiscale = t + "\t";
}

void Pausa(int ms) {
  // Events are pumped before and after the sleep so the window keeps drawing.
  platform::Pump();
  platform::Sleep(ms);
  platform::Pump();
}

std::string Operatore(const OperazioniSessione& sessione) { return text::Left(sessione.Matricola(), 8); }

std::int16_t Invia(OperazioniSessione& sessione, const std::string& stringa, bool fSend, bool inizio,
                   const std::string& eco, const std::string& funzione, const std::string& acquisizione,
                   bool noTransmit) {
  // Copies the values, so InviaStringa's by-reference parameters never change the caller's values.
  bool posizione = inizio;
  std::string attesa = eco;
  int inConnessione = 0;
  return sessione.InviaStringa(stringa, fSend, posizione, attesa, funzione, inConnessione, acquisizione,
                               noTransmit);
}

void EsitoDaErrore(OperazioniSessione& sessione, const std::string& tipoMessaggio) {
  try {
    // Rethrows the exception being handled; with none in flight, the language calls
    // std::terminate.
    throw;
  } catch (const ErroreDriver& e) {
    // The driver's own error with no text means a refused send, so the host's message is taken
    // instead.
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      std::string msg = sessione.GetMessage(1, tipoMessaggio);
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione" : msg;
    } else {
      GL_ESITO = e.Descrizione();
    }
  } catch (const std::exception& e) {
    GL_ESITO = e.what();
  } catch (...) {
    GL_ESITO = "Errore imprevisto";
  }
}

}  // namespace fendrix::registrazione
