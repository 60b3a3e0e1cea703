// Cancelling a booked case, the operator's password change and the emulator window.
#include <array>
#include <string_view>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "session/process_state.h"
#include "session/text_align.h"
#include "transactions/errore_driver.h"

namespace fendrix {

namespace g = ::fendrix;
using text::ContainsNoCase;
using text::Trim;

namespace {

constexpr std::int16_t kFunzioneEseguita = 1;
constexpr int kLarghezzaPassword = 8;  // the host's password fields

// How the host cancels a case of each type: the function entered, the code typed on the registry's
// second screen (empty: none), and the keystrokes of the function's first screen:
// testa + (M8 + dopoMatricola when conMatricola) + TAB x tab + parametro.
struct Annullamento {
  std::string_view tipo;
  std::string_view funzione;
  std::string_view secondoCodice;
  std::string_view testa;
  bool conMatricola;
  int blanchiDopoMatricola;
  int tab;         // tabs before parametro
  int tabLettere;  // the same when parametro is not a number
};

constexpr std::array<Annullamento, 11> kAnnullamenti = {{
    {"PR67", "PR67", "", "AA  ", true, 0, 0, 0},
    {"PR89", "PR89", "", "*R89AA  ", true, 0, 0, 0},
    {"PDCC", "PDCC", "", "*DCCAA  ", true, 0, 0, 0},
    {"PO89", "PO89", "", "*O89AA  ", true, 0, 0, 0},
    {"AGTP", "AGTP", "", "*GTPAA", true, 16, 0, 0},
    {"ST10", "ST00", "AN", "*T0001", false, 0, 6, 6},
    {"ST30", "ST00", "AA", "*T0003", false, 0, 2, 2},
    {"ST40", "ST00", "AA", "*T0004", false, 0, 6, 6},
    // A registry case number is typed in its own field; anything else (a plate) two fields earlier.
    {"ST50", "ST00", "AA", "*T0005", false, 0, 6, 2},
    {"ST62", "ST00", "AA", "*T0010", false, 0, 6, 6},
    {"ST63", "ST00", "AN", "*T0013", false, 0, 6, 6},
}};

// Types the host cancels only from a case document, not from here.
constexpr std::array<std::string_view, 4> kSoloDaTracciato = {"ST60", "ST61", "ST70", "ST71"};

bool Numerico(const std::string& s) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::int16_t clsPrenota::AnnullaPratica(bool /*GLVisibile*/, const std::string& parametro,
                                        const std::string& parTipoPratica, bool FSend) {
  std::int16_t risultato = 1;
  g::GL_ESITO.clear();
  try {
    const Annullamento* riga = nullptr;
    for (const auto& r : kAnnullamenti)
      if (parTipoPratica == r.tipo) riga = &r;
    if (riga == nullptr) {
      for (auto t : kSoloDaTracciato)
        if (parTipoPratica == t)
          throw ErroreDriver(kErroreProprio, "Pratica annullabile tramite tracciato XML");
      throw ErroreDriver(kErroreProprio, "Pratica annullabile allo sportello");
    }

    if (ops_->SetFunction(std::string(riga->funzione)) != kFunzioneEseguita)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    const std::string m8 = text::Left(ops_->Matricola(), 8);
    std::string tasti(riga->testa);
    if (riga->conMatricola)
      tasti += m8 + std::string(static_cast<std::size_t>(riga->blanchiDopoMatricola), ' ');
    tasti += std::string(static_cast<std::size_t>(Numerico(parametro) ? riga->tab : riga->tabLettere), '\t');
    tasti += parametro;
    std::string eco = riga->tipo == "AGTP" ? m8 : parametro;
    bool inizio = true;
    int inConnessione = 0;

    if (riga->funzione == "ST00") {
      ops_->InviaStringa(tasti, FSend, inizio, eco, "ST00", inConnessione, "01", false);
      // The second code confirms the cancellation on the screen the first transmission brings up:
      // with nothing transmitted there is nothing to confirm, and typing it would transmit.
      if (FSend) {
        std::string acquisizione = "ACQUISIZIONE ";
        bool inizio2 = true;
        int inConnessione2 = 0;
        ops_->InviaStringa(std::string(riga->secondoCodice), true, inizio2, acquisizione, "", inConnessione2,
                           "", false);
      }
      g::TipoPratica = "ST00";
    } else {
      ops_->InviaStringa(tasti, FSend, inizio, eco, "", inConnessione, "", false);
    }

    // Only the host's final message decides: the keystroke results do not.
    g::GL_ESITO = ops_->GetMessage(1, parTipoPratica);
    const std::string& esito = g::GL_ESITO;
    if (ContainsNoCase(esito, "EFFETT") &&
        (ContainsNoCase(esito, "ANNULLA") || ContainsNoCase(esito, "CANCELLA")))
      risultato = 0;
  } catch (const ErroreDriver& e) {
    g::GL_ESITO = e.Numero() == kErroreProprio ? e.Descrizione()
                                               : "[" + std::to_string(e.Numero()) + "] " + e.Descrizione() +
                                                     "\r\nErrore di sistema. Contattare Assistenza.";
  } catch (const std::exception& e) {
    g::GL_ESITO = std::string("[51] ") + e.what() + "\r\nErrore di sistema. Contattare Assistenza.";
  }
  return risultato;
}

std::int16_t clsPrenota::ChangePasswordDTT(const std::string& NewPass, const std::string& OldPass) {
  // A failure must not be explained by the text an earlier operation left behind.
  g::GL_ESITO.clear();
  std::string motivo;
  try {
    // Each password fills one 8-character field: a longer one would spill into the next field and
    // give the host a password the caller never chose.
    if (text::Length(NewPass) > kLarghezzaPassword || text::Length(OldPass) > kLarghezzaPassword)
      throw ErroreDriver(kErroreProprio, "La password non puo' superare 8 caratteri");
    if (ops_->SetFunction("MPAS") != kFunzioneEseguita)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    // A shorter password is completed with blanks so the next one still starts in its own field.
    const std::string nuova = AllineaTesto(NewPass, kLarghezzaPassword);
    std::string tasti = "*PAS" + AllineaTesto(OldPass, kLarghezzaPassword) + nuova + nuova;
    std::string eco = "NUOVA PASSWORD";
    bool inizio = true;
    int inConnessione = 0;
    ops_->InviaStringa(tasti, true, inizio, eco, "MPAS", inConnessione, "", false);
    g::GL_ESITO = ops_->GetMessage(1, "MPAS");
    if (ContainsNoCase(g::GL_ESITO, "EFFETTUATA")) return 0;
    return 1;
  } catch (const ErroreDriver& e) {
    motivo = e.Descrizione();
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  if (Trim(g::GL_ESITO).empty()) g::GL_ESITO = text::Upper(motivo);
  return 1;
}

void clsPrenota::VisualizzaEmulatore() { ops_->MostraEmulatore(); }

void clsPrenota::NascondiEmulatore() { ops_->ChiudiEmulatore(); }

}  // namespace fendrix
