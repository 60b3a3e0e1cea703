// Viewing a case the host knows (VisualizzaPratica) and having it print the case again
// (RigeneraBuffer): the lookup each transaction expects, as tables.
#include <array>
#include <string_view>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "facade/pulizia_stampa.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "session/text_align.h"
#include "transactions/clsAGTP.h"
#include "transactions/clsAIMV.h"
#include "transactions/clsPDCC.h"
#include "transactions/clsPO89.h"
#include "transactions/clsPR67.h"
#include "transactions/clsPR89.h"
#include "transactions/clsST00.h"
#include "transactions/errore_driver.h"
#include "transactions/lettura_pr67.h"

namespace fendrix {

namespace g = ::fendrix;
using text::ContainsNoCase;
using text::Mid;
using text::Trim;

namespace {

// The SetFunction result meaning the host function was selected; any other value fails a view with
// kErroreVista and a reprint with "Errore su codice funzione".
constexpr std::int16_t kFunzioneEseguita = 1;
// Shorter identifiers are refused before any keys are sent, so the chassis taken from the eighth
// character always has at least 13 characters.
constexpr std::size_t kMinimoAIMV = 20;  // company (6), type (1), chassis
constexpr const char* kErroreVista = "ERRORE DI SISTEMA";
// The generic reprint message, used for every failure not raised by the facade itself as
// kErroreProprio.
constexpr const char* kErroreRistampa = "si è verificato un errore di sistema.";

// What the lookup strings are built from.
struct Chiave {
  std::string p;   // the caller's case identifier
  std::string m8;  // Matricola without its last two characters
  std::string m2;  // its first two characters
  std::string m4;  // its characters 3 to 6
};

// The AIMV vehicle: the identifier from its 8th character, padded and cut to 20.
std::string TelaioAIMV(const std::string& p) { return AllineaTesto(Mid(p, 7), 20); }

// The AIMV lookup: the company (6), 178 blanks over the screen's other fields, the chassis padded to
// 20 characters, then the vehicle type.
std::string TastiAIMV(const std::string& operazione, const std::string& p) {
  // With an identifier of at least kMinimoAIMV characters the result is always 211 characters: 4
  // of prefix, 2 of operation, then 6, 178, 20 and 1.
  return "*IMV" + operazione + text::Left(p, 6) + std::string(178, ' ') + TelaioAIMV(p) + Mid(p, 6, 1);
}

// --- view ---

// A driver's reader of the displayed case; strSchermata gets the values, parametro is the identifier.
using Lettore = std::int16_t (*)(OperazioniSessione&, std::string& strSchermata,
                                 const std::string& parametro);

std::int16_t LeggiPR67(OperazioniSessione& s, std::string& out, const std::string& p) {
  return clsPR67(s).EstraiDatiPR67(out, p);
}
std::int16_t LeggiPR89(OperazioniSessione& s, std::string& out, const std::string& p) {
  return clsPR89(s).EstraiDatiPR89(out, p);
}
std::int16_t LeggiPO89(OperazioniSessione& s, std::string& out, const std::string& p) {
  return clsPO89(s).EstraiDatiPO89(out, p);
}
std::int16_t LeggiPDCC(OperazioniSessione& s, std::string& out, const std::string& p) {
  return clsPDCC(s).EstraiDatiPDCC(out, p);
}
std::int16_t LeggiAGTP(OperazioniSessione& s, std::string& out, const std::string&) {
  return clsAGTP(s).EstraiDatiAGTP(out);
}
std::int16_t LeggiAIMV(OperazioniSessione& s, std::string& out, const std::string&) {
  return clsAIMV(s).EstraiDatiAIMV(out);
}
std::int16_t LeggiST10(OperazioniSessione& s, std::string& out, const std::string& p) {
  return clsST00(s).EstraiDatiST10(out, p);
}
// The plate status is read for the assignee's fiscal code, not for the plate: see VisualizzaPratica.
std::int16_t LeggiST20(OperazioniSessione& s, std::string& out, const std::string& codiceFiscale) {
  return clsST00(s).EstraiDatiST20(out, codiceFiscale);
}

// One row per viewable type: tipo is matched against the caller's type, funzione is what
// SetFunction selects (ST10 and ST20 both select ST00), and tasti and eco build the keys and echo
// handed to InviaStringa.
struct Vista {
  std::string_view tipo;
  std::string_view funzione;
  std::string (*tasti)(const Chiave&);
  std::string (*eco)(const Chiave&);
  std::string_view codiceFunzione;  // the outcome reader InviaStringa uses
  std::string_view acquisizione;
  Lettore lettore;
};

// With Matricola "AB1234XY", m8 is "AB1234", m2 "AB", m4 "1234", and the echo "AB/1234".
std::string EcoMatricolaBarra(const Chiave& k) { return k.m2 + "/" + k.m4; }

// For that Matricola and identifier "000123", PR67 sends "VV  AB1234000123" and PR89 the same
// behind "*R89"; ST20 echoes the identifier without its first character.
const std::array<Vista, 8> kViste = {{
    {"PR67", "PR67", [](const Chiave& k) { return "VV  " + k.m8 + k.p; }, EcoMatricolaBarra, "", "",
     LeggiPR67},
    {"PR89", "PR89", [](const Chiave& k) { return "*R89VV  " + k.m8 + k.p; }, EcoMatricolaBarra, "", "",
     LeggiPR89},
    {"PDCC", "PDCC", [](const Chiave& k) { return "*DCCVV  " + k.m8 + k.p; }, EcoMatricolaBarra, "", "",
     LeggiPDCC},
    {"PO89", "PO89", [](const Chiave& k) { return "*O89VV  " + k.m8 + k.p; }, EcoMatricolaBarra, "", "",
     LeggiPO89},
    {"AGTP", "AGTP", [](const Chiave& k) { return "*GTPVV" + k.m8 + std::string(16, ' ') + k.p; },
     [](const Chiave& k) { return k.m2 + k.m4; }, "", "", LeggiAGTP},
    {"ST10", "ST00", [](const Chiave& k) { return "*T0001" + std::string(7, '\t') + k.p; },
     [](const Chiave& k) { return k.p; }, "", "", LeggiST10},
    {"ST20", "ST00", [](const Chiave& k) { return "*T0002" + k.p; },
     [](const Chiave& k) { return Mid(k.p, 1); }, "ST20", "", LeggiST20},
    {"AIMV", "AIMV", [](const Chiave& k) { return TastiAIMV("VV", k.p); },
     [](const Chiave& k) { return TelaioAIMV(k.p); }, "AIMV", "II", LeggiAIMV},
}};

// The host shows the case: one of its answers to a lookup that found it.
constexpr std::array<const char*, 5> kSegniVista = {
    "EVASA", "PRENOTAZIONE", "EMESSO", "VISUALIZZAZIONE TERMINATA", "VISUALIZZAZIONE EFFETTUATA"};

// --- reprint ---

enum class Inizio { kSi, kNo, kNoDopoPR89 };

struct Ristampa {
  std::string_view tipo;
  std::string (*tasti)(const Chiave&);
  std::string (*eco)(const Chiave&);
  Inizio inizio;
};

// Drops the first three characters: "RP-00123" gives "00123".
std::string DalQuarto(const Chiave& k) { return Mid(k.p, 3); }

// PDCC: the case number, and after a "/" the plate four fields further on.
std::string PrimaDellaBarra(const std::string& p) { return p.substr(0, p.find('/')); }
// With no "/" the plate is empty and PrimaDellaBarra keeps the whole identifier. For
// "12345/AB123CD" the PDCC reprint sends "*DCCRP  ", m8, "12345", four tabs and "AB123CD", and
// echoes "45".
std::string DopoLaBarra(const std::string& p) {
  const std::size_t barra = p.find('/');
  return barra == std::string::npos ? "" : p.substr(barra + 1);
}

const std::array<Ristampa, 6> kRistampe = {{
    {"PR67", [](const Chiave& k) { return "RP  " + k.m8 + k.p; }, DalQuarto, Inizio::kNo},
    {"PR89", [](const Chiave& k) { return "*R89RP  " + k.m8 + k.p; }, DalQuarto, Inizio::kNoDopoPR89},
    {"PDCC",
     [](const Chiave& k) {
       return "*DCCRP  " + k.m8 + PrimaDellaBarra(k.p) + std::string(4, '\t') + DopoLaBarra(k.p);
     },
     [](const Chiave& k) { return Mid(PrimaDellaBarra(k.p), 3); }, Inizio::kSi},
    {"AGTP", [](const Chiave& k) { return "*GTPRS" + k.m8 + std::string(16, ' ') + k.p; }, DalQuarto,
     Inizio::kSi},
    {"ST00", [](const Chiave& k) { return "06C" + k.p; }, [](const Chiave& k) { return Mid(k.p, 1); },
     Inizio::kNo},
    {"AIMV", [](const Chiave& k) { return TastiAIMV("RS", k.p); },
     [](const Chiave& k) { return TelaioAIMV(k.p); }, Inizio::kSi},
}};

// Fallback for a code with no reprint row: it sends no keys, echoes from the fourth character and
// starts anew, and is reached only once SetFunction has accepted that code.
const Ristampa kRistampaAltro = {"", [](const Chiave&) { return std::string(); }, DalQuarto, Inizio::kSi};

// A Matricola shorter than two characters gives an empty m8.
Chiave ChiaveDi(OperazioniSessione& s, const std::string& p) {
  const std::string m = s.Matricola();
  return {p, text::Left(m, text::Length(m) >= 2 ? text::Length(m) - 2 : 0), text::Left(m, 2), Mid(m, 2, 4)};
}

}  // namespace

// Returns 1 with the reason in GL_ESITO on failure, 0 for an unknown type (nothing sent,
// strSchermata and GL_ESITO untouched), otherwise the reader's result. An agency code shorter than
// four characters after trimming stops everything first.
std::int16_t clsPrenota::VisualizzaPratica(const std::string& StringTipoPratica, const std::string& parametro,
                                           std::string& strSchermata, std::string& CodiceFiscale) {
  if (text::Length(Trim(ops_->CodiceAgenzia())) < 4) {
    g::GL_ESITO = "Configurazione non corretta. Contattare Assistenza.";
    return 1;
  }
  const Vista* vista = nullptr;
  for (const auto& v : kViste)
    if (StringTipoPratica == v.tipo) vista = &v;
  if (vista == nullptr) return 0;
  if (vista->tipo == "AIMV" && text::Length(parametro) < kMinimoAIMV) {
    g::GL_ESITO = kErroreVista;
    return 1;
  }
  if (ops_->SetFunction(std::string(vista->funzione)) != kFunzioneEseguita) {
    g::GL_ESITO = kErroreVista;
    return 1;
  }
  const Chiave k = ChiaveDi(*ops_, parametro);
  std::string eco = vista->eco(k);
  bool inizio = true;
  int inConnessione = 0;
  // InviaStringa's result is not checked; whether the case was found is judged afterwards from the
  // host's first message, or for ST20 by EsitoVistaST20.
  ops_->InviaStringa(vista->tasti(k), true, inizio, eco, std::string(vista->codiceFunzione), inConnessione,
                     std::string(vista->acquisizione), false);
  // The plate status is read at once, for the assignee's fiscal code; its outcome has its own rule.
  if (vista->tipo == "ST20") {
    strSchermata.clear();
    // ST20 reads with the fiscal code, not the identifier, and skips the check against
    // kSegniVista.
    return EsitoVistaST20(vista->lettore(*ops_, strSchermata, CodiceFiscale), CodiceFiscale);
  }

  g::GL_ESITO = ops_->GetMessage(1, "");
  bool mostrata = false;
  // Case-insensitive: a message holding any one of the five answers, such as "Visualizzazione
  // effettuata", counts as shown.
  for (const char* segno : kSegniVista) mostrata = mostrata || ContainsNoCase(g::GL_ESITO, segno);
  if (!mostrata) {
    strSchermata.clear();
    return 1;
  }
  // Whatever the reader takes from the screen, nothing of an earlier case may stay with it.
  strSchermata.clear();
  const std::int16_t esito = vista->lettore(*ops_, strSchermata, parametro);
  // Except for ST10, the message loses its first two characters and every asterisk: "  *PRATICA
  // EVASA*" becomes "PRATICA EVASA".
  if (vista->tipo != "ST10") g::GL_ESITO = text::ReplaceAll(Mid(g::GL_ESITO, 2), "*", "");
  return esito;
}

// With a fiscal code, the reader's result stands. Without one, the host asking for the assignee's
// fiscal code gives 0 and any other message gives 1; the message is fetched only when GL_ESITO is
// still empty, so one already set is kept.
std::int16_t clsPrenota::EsitoVistaST20(std::int16_t esitoLettore, const std::string& CodiceFiscale) {
  if (!CodiceFiscale.empty()) return esitoLettore;
  if (g::GL_ESITO.empty()) g::GL_ESITO = ops_->GetMessage(1, "");
  return ContainsNoCase(g::GL_ESITO, "DIGITARE CODICE FISCALE ASSEGNATARIO") ? 0 : 1;
}

std::int32_t clsPrenota::RigeneraBuffer(bool GLVisibile, const std::string& parametro,
                                        const std::string& parTipoPratica,
                                        std::optional<bool> /*Tagliando*/) {
  // Both are cleared first, so a failed reprint never hands back the previous outcome or printout.
  g::GL_ESITO.clear();
  g::BufferStampa.clear();
  try {
    if (GLVisibile)
      ops_->MostraEmulatore();
    else
      ops_->NascondiEmulatore();
    // Thrown as kErroreProprio so the catch below puts this very text into GL_ESITO.
    if (ops_->SetFunction(parTipoPratica) != kFunzioneEseguita)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    const Ristampa* riga = &kRistampaAltro;
    for (const auto& r : kRistampe)
      if (parTipoPratica == r.tipo) riga = &r;
    if (riga->tipo == "AIMV" && text::Length(parametro) < kMinimoAIMV) {
      g::GL_ESITO = kErroreRistampa;
      return 1;
    }
    const Chiave k = ChiaveDi(*ops_, parametro);
    std::string eco = riga->eco(k);
    // Example: a PR89 reprint starts anew unless the global TipoPratica is "PR89".
    bool inizio =
        riga->inizio == Inizio::kSi || (riga->inizio == Inizio::kNoDopoPR89 && g::TipoPratica != "PR89");
    int inConnessione = 0;
    platform::Sleep(100);
    ops_->InviaStringa(riga->tasti(k), true, inizio, eco, "", inConnessione, "", false);

    g::GL_ESITO = ops_->GetMessage(1, "");
    // Any message without "EFFETT" (as in "EFFETTUATA") is raised as the error, so the caller sees
    // the host's own text.
    if (!ContainsNoCase(g::GL_ESITO, "EFFETT")) throw ErroreDriver(kErroreProprio, g::GL_ESITO);
    if (!ops_->FineStampa()) throw ErroreDriver(kErroreProprio, MotivoStampaMancata());
    g::BufferStampa = PulisciStampa(g::BufferStampa);
    if (g::BufferStampa.empty()) throw ErroreDriver(kErroreProprio, "Errore su buffer stampa");
    return 0;
  } catch (const ErroreDriver& e) {
    // Only the facade's own errors keep their text; driver errors with other numbers and any
    // std::exception give the generic message, and both paths fall through to return 1.
    g::GL_ESITO = e.Numero() == kErroreProprio ? e.Descrizione() : kErroreRistampa;
  } catch (const std::exception&) {
    g::GL_ESITO = kErroreRistampa;
  }
  return 1;
}

}  // namespace fendrix
