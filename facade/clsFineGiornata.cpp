#include "facade/clsFineGiornata.h"

#include <array>
#include <string_view>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "facade/pulizia_stampa.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "session/screen_rows.h"
#include "transactions/errore_driver.h"

namespace fendrix {

using text::ContainsNoCase;
using text::Trim;

namespace {

constexpr std::int16_t kFunzioneEseguita = 1;

// The host's list code of each report kind (kind 1 is the trial-plate printout).
constexpr std::array<std::string_view, 9> kCodiciElenco = {"", "", "QQ", "VV", "PC", "RC", "SC", "BC", "FC"};

// The state text the list is filtered on, by PStato ("" lists every document).
constexpr std::array<std::string_view, 3> kStati = {"", "EMESSA", "ANNULLATA"};

// The list screen: document rows, and where a row shows the document's state.
constexpr int kPrimaRiga = 9;
constexpr int kUltimaRigaSchermata = 21;   // a list that fits one screen
constexpr int kUltimaRigaPagina = 20;      // each page of a longer list
constexpr int kRigaPagine = 22;            // "PAG. n/N"
constexpr std::size_t kColonnaStato = 42;  // column 43
constexpr std::size_t kLarghezzaStato = 11;

constexpr int kPassiStampaTarghe = 26, kAttesaStampaTarghe = 10;
constexpr int kLettureRisposta = 200, kAttesaRisposta = 100;
constexpr int kAttesaDopoPagina = 150;
constexpr int kPassiCambioPagina = 200, kAttesaCambioPagina = 30;

void Attendi(int ms) {
  platform::Pump();
  platform::Sleep(ms);
}

// Adds the rows from..to of `schermo` whose document state matches `stato` (any non-blank state when
// `stato` is empty), each followed by CR LF; `pulite` adds them trimmed.
void AggiungiRighe(const std::string& schermo, int from, int to, const std::string& stato, bool pulite) {
  for (int r = from; r <= to; ++r) {
    const std::string riga = Riga(schermo, r);
    const std::string statoRiga = Trim(text::Mid(riga, kColonnaStato, kLarghezzaStato));
    const bool scelta = stato.empty() ? !statoRiga.empty() : text::EqualsNoCase(statoRiga, stato);
    if (scelta) BufferStampa += (pulite ? Trim(riga) : riga) + "\r\n";
  }
}

// The number of pages the host announces on row 22 after its first "/", 1 when it shows none.
long Pagine(const std::string& schermo) {
  const std::string riga = Riga(schermo, kRigaPagine);
  const std::size_t barra = riga.find('/');
  if (barra == std::string::npos) return 1;
  const std::string n = Trim(riga.substr(barra + 1));
  if (n.empty() || n.size() > 4) return 1;
  for (char c : n)
    if (c < '0' || c > '9') return 1;
  const long pagine = std::stol(n);
  return pagine > 0 ? pagine : 1;
}

}  // namespace

clsFineGiornata::clsFineGiornata(OperazioniSessione& sessione) : sessione_(sessione) {}

std::int16_t clsFineGiornata::Work_FineGiornata(std::int32_t FineGiornataType,
                                                const std::string& Data_GGMMAAAA, std::int32_t PStatoPratica,
                                                const std::string& CodUP) {
  try {
    if (PStatoPratica < 0 || PStatoPratica >= static_cast<std::int32_t>(kStati.size()))
      throw ErroreDriver(kErroreProprio, "Parametro non valido");
    const std::string stato(kStati[static_cast<std::size_t>(PStatoPratica)]);
    std::int16_t esito;
    if (FineGiornataType == TargheProva) {
      esito = StampaTargheProva(Data_GGMMAAAA);
    } else if (FineGiornataType > TargheProva && FineGiornataType <= ciclomotoriCes) {
      esito = ElencoDocumenti(Data_GGMMAAAA,
                              std::string(kCodiciElenco[static_cast<std::size_t>(FineGiornataType)]), stato,
                              CodUP);
    } else {
      throw ErroreDriver(kErroreProprio, "Parametro non corretto");
    }
    if (esito != 0) throw ErroreDriver(kErroreProprio, GL_ESITO);
    return 0;
  } catch (const ErroreDriver& e) {
    GL_ESITO = e.Numero() == kErroreProprio ? e.Descrizione() : "Si è verificato un errore di sistema.";
  } catch (const std::exception&) {
    GL_ESITO = "Si è verificato un errore di sistema.";
  }
  return 1;
}

std::int16_t clsFineGiornata::StampaTargheProva(const std::string& giorno) {
  try {
    if (sessione_.SetFunction("AGTP") != kFunzioneEseguita)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    const std::string m8 = text::Left(sessione_.Matricola(), 8);
    std::string eco = m8;
    bool inizio = true;
    int inConnessione = 0;
    sessione_.InviaStringa("*GTPRP" + m8 + std::string(24, ' ') + giorno, true, inizio, eco, "",
                           inConnessione, "", false);
    for (int i = 0; i < kPassiStampaTarghe; ++i) Attendi(kAttesaStampaTarghe);
    GL_ESITO = sessione_.GetMessage(1, "");
    if (!GL_ESITO.empty() && !ContainsNoCase(GL_ESITO, "EFFETTUA"))
      throw ErroreDriver(kErroreProprio, GL_ESITO);
    if (!sessione_.FineStampa()) throw ErroreDriver(kErroreProprio, MotivoStampaMancata());
    return 0;
  } catch (const ErroreDriver& e) {
    GL_ESITO = e.Descrizione();
  }
  return 1;
}

std::int16_t clsFineGiornata::ElencoDocumenti(const std::string& giorno, const std::string& codice,
                                              const std::string& stato, const std::string& codUP) {
  GL_ESITO.clear();
  BufferStampa.clear();
  try {
    const std::string matricola = sessione_.Matricola();
    const std::string ufficio = Trim(codUP).empty() ? text::Mid(matricola, 2, 2) : codUP;
    if (sessione_.SetFunction("PRSU") != kFunzioneEseguita)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    const std::string m8 = text::Left(matricola, 8);
    std::string eco = m8;
    bool inizio = false;
    int inConnessione = 0;
    // The day twice: the list runs from that day to that day.
    sessione_.InviaStringa(codice + m8 + ufficio + giorno + giorno, true, inizio, eco, "", inConnessione, "",
                           false);

    // Each reading itself waits for the message line; the deadline keeps a silent host from holding
    // the caller for 200 of them.
    const platform::WaitBound limite(kLettureRisposta, kAttesaRisposta);
    GL_ESITO = sessione_.GetMessage(1, "");
    for (int letture = 1; GL_ESITO.empty(); ++letture) {
      if (letture >= kLettureRisposta || limite.Over())
        throw ErroreDriver(kErroreProprio, "Errore di timeout sulla connessione");
      Attendi(kAttesaRisposta);
      GL_ESITO = sessione_.GetMessage(1, "");
    }

    if (ContainsNoCase(GL_ESITO, "NON CI SONO PRATICHE DA VISUALIZZARE"))
      throw ErroreDriver(kErroreProprio, "Non ci sono pratiche da visualizzare");

    std::string schermo = TestoSchermo;
    if (ContainsNoCase(GL_ESITO, "VISUALIZZAZIONE TERMINATA")) {
      // The whole list on one screen. Without a screen there is nothing to read: that is a failure,
      // never a report.
      if (text::Split(schermo, "\r\n").size() < 2)
        throw ErroreDriver(kErroreProprio, "Errore su ritorno MCTC.");
      AggiungiRighe(schermo, kPrimaRiga, kUltimaRigaSchermata, stato, true);
    } else if (ContainsNoCase(GL_ESITO, "ALTRI DOCUMENTI")) {
      const long pagine = Pagine(schermo);
      for (long pagina = 1; pagina <= pagine; ++pagina) {
        AggiungiRighe(schermo, kPrimaRiga, kUltimaRigaPagina, stato, false);
        const std::string precedente = Trim(Riga(schermo, kUltimaRigaPagina));
        sessione_.glTRANSMIT();
        Attendi(kAttesaDopoPagina);
        const platform::WaitBound limitePagina(kPassiCambioPagina, kAttesaCambioPagina);
        for (int passo = 0;; ++passo) {
          platform::Pump();  // the next page may have arrived during the sleep
          if (!text::EqualsNoCase(Trim(Riga(TestoSchermo, kUltimaRigaPagina)), precedente)) break;
          if (passo >= kPassiCambioPagina || limitePagina.Over())
            throw ErroreDriver(kErroreProprio, "Errore di Timeout di Stampa");
          platform::Sleep(kAttesaCambioPagina);
        }
        GL_ESITO = sessione_.GetMessage(1, "");
        schermo = TestoSchermo;
      }
    } else {
      // Neither the end of the list nor more of it: the host refused the enquiry.
      throw ErroreDriver(kErroreProprio, GL_ESITO);
    }

    if (Trim(BufferStampa).empty())
      throw ErroreDriver(kErroreProprio, "NON CI SONO PRATICHE DA VISUALIZZARE");
    return 0;
  } catch (const ErroreDriver& e) {
    BufferStampa.clear();
    GL_ESITO = e.Descrizione();
  }
  return 1;
}

std::int16_t clsPrenota::getFineGiornata(bool GLVisibile, std::int32_t FineGiornataType,
                                         const std::string& Data_GGMMAAAA, std::int32_t PStatoPratica,
                                         const std::string& CodUP) {
  if (GLVisibile)
    ops_->MostraEmulatore();
  else
    ops_->NascondiEmulatore();
  ::fendrix::BufferStampa.clear();
  return clsFineGiornata(*ops_).Work_FineGiornata(FineGiornataType, Data_GGMMAAAA, PStatoPratica, CodUP);
}

}  // namespace fendrix
