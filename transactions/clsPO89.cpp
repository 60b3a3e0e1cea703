/*
 * Submits a vehicle case on the host's "PO89" function as one "*O89" screen carrying the holder
 * and a third party, then one "PO16" screen per co-owner. LeggiPratica fills the record and checks
 * the roles, RiempiTab turns blank fields into tabs, and ComponiStringa builds each screen from
 * that record, so they must run in that order, as Work_PO89 runs them. Each screen's Seguito tells
 * the host whether another screen follows or the case ends. AzzeraDati publishes the case's
 * reason, request type and plate before clearing the record.
 */
#include "transactions/clsPO89.h"

#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"

namespace fendrix {

using registrazione::Soggetto;
using registrazione::Tabula;
using text::Trim;

namespace {

constexpr const char* kCodice = "PO89";
constexpr const char* kInserimento = "II";
// Seguito values: "16" when further PO16 screens follow, "FD" on the last screen of the case.
constexpr const char* kSeguitoAltri = "16";
constexpr const char* kSeguitoFine = "FD";
// Further holders are counted in decimal digits in one-digit host fields.
constexpr std::size_t kMassimoComproprietari = 9;
// Waited for once, after the last screen, before the host's message is judged.
constexpr int kAttesaRisposta = 3000;

std::string Spazi(std::size_t n) { return std::string(n, ' '); }

}  // namespace

clsPO89::clsPO89() : sessione_(OperazioniSessioneHost()) {}
clsPO89::clsPO89(OperazioniSessione& sessione) : sessione_(sessione) {}

// Called at the end of every Work_PO89 run, failures included, so the return fields hold whatever
// of the case had been read, and the next case starts from an empty record.
void clsPO89::AzzeraDati() {
  CausaleDiRitorno = dati_.Causale;
  DomandaDiRitorno = dati_.TipoDomanda;
  TargaDiRitorno = dati_.Targa;
  dati_ = Record{};
}

void clsPO89::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, kCodice);
  Record& r = dati_;
  r.TipoPratica = doc.CampoIntero("TipoPratica");
  r.TipoDomanda = doc.Campo("TipoDomanda");
  r.Causale = doc.Campo("Causale");
  r.UfficioOperativo = doc.Campo("UfficioOperativo");
  r.IdPratica = doc.Campo("IdPratica");
  r.Targa = doc.Campo("Targa");
  r.TipoVeicolo = doc.Campo("TipoVeicolo");
  r.Omologazione = doc.Campo("Omologazione");
  r.Telaio = doc.Campo("Telaio");
  r.TipoAzienda = doc.Campo("TipoAzienda");

  const std::size_t n = registrazione::ContaSoggetti(doc, static_cast<std::size_t>(-1));
  bool proprietario = false;
  // Subjects keep document order; with two holders or two third parties the later index wins,
  // while each co-owner only raises the count.
  for (std::size_t k = 0; k < n; ++k) {
    Soggetto s = registrazione::LeggiSoggetto(doc, k, 3);
    s.ScadenzaLeasing = doc.Campo("ScadenzaLeasing", k);
    s.Telefono = doc.Campo("Telefono", k);
    if (s.Ruolo == registrazione::kProprietario) {
      r.Proprietario = static_cast<int>(k);
      proprietario = true;
    } else if (s.Ruolo == registrazione::kComproprietario) {
      ++r.Comproprietari;
    } else if (s.Ruolo == registrazione::kTerzo) {
      r.Terzo = static_cast<int>(k);
    }
    r.Soggetti.push_back(std::move(s));
  }
  // A case without a holder would type its first subject in the holder's place.
  if (!proprietario)
    throw ErroreDriver(kErroreProprio,
                       "Nessun soggetto con ruolo 1 (proprietario) nel documento: documento non inviato");
  if (r.Comproprietari > kMassimoComproprietari)
    throw ErroreDriver(kErroreProprio, "Troppi soggetti con ruolo 2 nel documento (" +
                                           std::to_string(r.Comproprietari) + ", al massimo " +
                                           std::to_string(kMassimoComproprietari) +
                                           "): documento non inviato");
  // Example: two co-owners give "16" here, so the PO89 screen announces more; Work_PO89 then sends
  // co-owner 1 with "16" and co-owner 2 with "FD".
  r.Seguito = r.Comproprietari == 0 ? kSeguitoFine : kSeguitoAltri;
}

// Blank fields become tabs: the plate two, a birth date three, the rest one; the case id, the
// request type, the company type and the roles are typed as they are.
void clsPO89::RiempiTab() {
  Record& r = dati_;
  Tabula(r.Targa, 2);
  for (std::string* f :
       {&r.Causale, &r.Seguito, &r.Omologazione, &r.TipoVeicolo, &r.Telaio, &r.UfficioOperativo})
    Tabula(*f);
  for (Soggetto& s : r.Soggetti) {
    Tabula(s.DataNascita, 3);
    for (std::string* f : {&s.Cognome, &s.Nome, &s.Sesso, &s.CodiceFiscale, &s.Denominazione, &s.StatoNascita,
                           &s.ComuneNascita, &s.ProvinciaNascita, &s.ComuneResidenza, &s.ProvinciaResidenza,
                           &s.Toponimo, &s.Indirizzo, &s.NumeroCivico, &s.ScadenzaLeasing, &s.Telefono})
      Tabula(*f);
  }
}

// schermata picks the layout, inizio prefixes the screen code, numero is the co-owner's 1-based
// ordinal and soggetto its index in Soggetti; any exception, such as an index out of range in
// at(), yields "NoStringa".
std::string clsPO89::ComponiStringa(const std::string& schermata, const std::string& funzione,
                                    std::size_t numero, bool inizio, std::size_t soggetto) {
  try {
    const Record& r = dati_;
    const std::string op = registrazione::Operatore(sessione_);
    std::string s;
    if (schermata == "PO89") {
      auto blocco = [](const Soggetto& x) {
        return x.Cognome + x.Nome + x.Sesso + x.Denominazione + x.DataNascita + x.ProvinciaNascita +
               x.ComuneNascita + x.StatoNascita + x.ProvinciaResidenza + x.ComuneResidenza + x.CodiceFiscale +
               x.Toponimo + x.Indirizzo + x.NumeroCivico;
      };
      const Soggetto& o = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
      const Soggetto& t = r.Soggetti.at(static_cast<std::size_t>(r.Terzo));
      s = (inizio ? "*O89" : "") + funzione + r.Seguito + op + r.IdPratica + "\t" + r.TipoVeicolo + r.Targa +
          r.TipoDomanda + r.Causale + sessione_.CodiceAgenzia() + r.UfficioOperativo + "\t\t\t" +
          r.Omologazione + r.Telaio + std::to_string(r.Comproprietari) + r.TipoAzienda + blocco(o) +
          blocco(t) + t.Telefono;
      return s;
    }
    if (schermata == "PO16") {
      Soggetto& k = dati_.Soggetti.at(soggetto);
      // k refers to the record itself, not a copy, and Work_PO89 reads this same field as the PO16
      // echo right after composing.
      registrazione::ChiudiCodiceFiscale(k.CodiceFiscale);
      s = (inizio ? "*O16" : "") + funzione + r.Seguito + op + r.IdPratica + Spazi(7) +
          std::to_string(numero) + k.Cognome + k.Nome + k.Sesso + k.Denominazione + k.DataNascita +
          k.ProvinciaNascita + k.ComuneNascita + k.StatoNascita + k.CodiceFiscale + k.ProvinciaResidenza +
          k.ComuneResidenza + k.Toponimo + k.Indirizzo + k.NumeroCivico + k.ScadenzaLeasing;
      return Trim(s).empty() ? "NoStringa" : s;
    }
    return "NoStringa";
  } catch (...) {
    return "NoStringa";
  }
}

std::int32_t clsPO89::Work_PO89(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend) {
  try {
    GL_BLOCCO.clear();
    LeggiPratica(XMLFilePath, ResXSDPath);
    RiempiTab();
    Record& r = dati_;

    if (sessione_.SetFunction(kCodice) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    GL_BLOCCO = kCodice;
    const Soggetto& proprietario = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
    // Sent without the screen prefix; the echo the host must show back is the holder's surname cut
    // to 20 characters.
    if (registrazione::Invia(sessione_, ComponiStringa("PO89", kInserimento, 0, false), FSend, false,
                             text::Left(proprietario.Cognome, 20), kCodice, r.Seguito, true) != kEseguito)
      throw ErroreDriver(kErroreProprio, "");

    std::size_t c = 0;
    // Only co-owners are sent, in document order; c numbers them from 1 and the last one switches
    // Seguito to "FD".
    for (std::size_t k = 0; r.Comproprietari > 0 && k < r.Soggetti.size(); ++k) {
      if (r.Soggetti[k].Ruolo != registrazione::kComproprietario) continue;
      // GL_BLOCCO names the step reached, so after a failure the caller can tell the first screen
      // from a co-owner's.
      GL_BLOCCO = "PO16";
      ++c;
      r.Seguito = c == r.Comproprietari ? kSeguitoFine : kSeguitoAltri;
      std::string stringa = ComponiStringa("PO16", kInserimento, c, false, k);
      if (registrazione::Invia(sessione_, stringa, FSend, false, r.Soggetti[k].CodiceFiscale, kCodice,
                               r.Seguito, true) != kEseguito)
        throw ErroreDriver(kErroreProprio, "");
    }

    registrazione::Pausa(kAttesaRisposta);
    GL_ESITO = sessione_.GetMessage(1, kCodice);
    // Only the message read after the wait decides the outcome; without an acceptance it becomes a
    // failure.
    if (!registrazione::Accettata(GL_ESITO)) throw ErroreDriver(kErroreProprio, "");
    AzzeraDati();
    return 0;
  } catch (...) {
    registrazione::EsitoDaErrore(sessione_, kCodice);
    AzzeraDati();
    return 1;
  }
}

// Reads nothing back from the screen and answers 0, leaving the output string as it was.
std::int16_t clsPO89::EstraiDatiPO89(std::string&, const std::string&) { return 0; }

}  // namespace fendrix
