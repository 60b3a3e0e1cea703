// What the registration drivers (PR67, PR89, PO89) share: the subjects of a case read by occurrence,
// blank fields turned into tabs, the two-digit numbers of the host forms, the success words, the
// pauses between the pieces of a co-owner screen and the common error path. Each driver keeps its own
// tables (fields, tab counts, screen strings) in its own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transactions/documento_pratica.h"
#include "transactions/operazioni_sessione.h"

namespace fendrix::registrazione {

// One "Soggetto" of the case, every text padded to its element's declared width.
struct Soggetto {
  std::string Ruolo, Cognome, Nome, Sesso, CodiceFiscale, Denominazione, DataNascita, StatoNascita,
      ComuneNascita, ProvinciaNascita, ComuneResidenza, ProvinciaResidenza;
  std::string Toponimo, Indirizzo, NumeroCivico, CAP;  // children of its IndirizzoDTT, by position
  std::string SedeLegale, ScadenzaLeasing, TutoreLegale, Locatario, Telefono;
};

inline constexpr const char* kProprietario = "1";
inline constexpr const char* kComproprietario = "2";
inline constexpr const char* kTerzo = "3";

// Subject k's own data: the k-th occurrence of each element (widths from the declarations), and the
// first `righeIndirizzo` children of the k-th IndirizzoDTT (street type, street, number, postcode).
Soggetto LeggiSoggetto(const DocumentoPratica& doc, std::size_t k, std::size_t righeIndirizzo);

// The number of subjects, refused when the case names none, or more than the host form can count.
std::size_t ContaSoggetti(const DocumentoPratica& doc, std::size_t massimo);

// The index of the (last) subject whose role is exactly `ruolo`, or -1.
int IndiceRuolo(const std::vector<Soggetto>& soggetti, const std::string& ruolo);

// A field that is blank after trimming becomes `tabs` tab characters: typing it skips the host field
// (one tab per part of a date or plate).
void Tabula(std::string& campo, int tabs = 1);

// The last two digits of "00" followed by n, as the host forms count subjects.
std::string DueCifre(std::size_t n);

// The host accepted the request: "ACCETTA", "EFFETTU" or "PRENOTAZ" in its message.
bool Accettata(const std::string& esito);

// A fiscal code shorter than 16 characters (an entity's 11 digits) gets a tab after its trimmed text,
// so the cursor leaves the host field even when the code ends what is typed.
void ChiudiCodiceFiscale(std::string& codiceFiscale);

// A pause of the co-owner dialogue: the host draws its screen meanwhile.
void Pausa(int ms);

// The operator's code as the host forms take it: its first 8 characters.
std::string Operatore(const OperazioniSessione& sessione);

// One screen sent with InviaStringa; its answer (1 done, 88 failed).
std::int16_t Invia(OperazioniSessione& sessione, const std::string& stringa, bool fSend, bool inizio,
                   const std::string& eco, const std::string& funzione, const std::string& acquisizione,
                   bool noTransmit);

// The common error path, called from inside a catch: the esito text for the failure being handled.
// A refused send (the driver's own failure without a description) takes the host's message read with
// GetMessage(1, tipoMessaggio), or "Timeout di funzione" when the host said nothing.
void EsitoDaErrore(OperazioniSessione& sessione, const std::string& tipoMessaggio);

}  // namespace fendrix::registrazione
