/*
 * Types a PR67 vehicle case into the host session. Work_PR67 resets dati_, fills it from the
 * document in LeggiPratica, chooses the follow-up code that chains the screens and turns blank
 * fields into tabs in RiempiTab. It then sends, in order, an optional PDCC step, the main PR67
 * screen and, as the case needs them, PR12, PR13 and one PR16 group per co-owner. ComponiStringa
 * builds every screen's keystrokes from dati_, so it must run after LeggiPratica and RiempiTab and
 * before the final reset. A failed send throws ErroreDriver; the catch in Work_PR67 hands the
 * error to EsitoDaErrore, resets dati_ and pdcc_, and returns 1.
 */
#include "transactions/clsPR67.h"

#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"
#include "transactions/lettura_pr67.h"

namespace fendrix {

using registrazione::Soggetto;
using registrazione::Tabula;
using text::Trim;

namespace {

constexpr const char* kMessaggio = "PR67";  // GetMessage of the error path
// Function code of every screen when the case has no goods-transport licence. PR12 and the PDCC
// step use it even when a licence is present.
constexpr const char* kInserimento = "II";
// Once PDCC succeeds, Work_PR67 switches funzione to this code for the PR67, PR13 and PR16
// screens.
constexpr const char* kDopoPdcc = "VR";  // the request goes on after its goods-transport step
// Follow-up codes typed after the function code. Work_PR67 tests co-owners, then descriptive
// lines, then the licence, so the last test that applies names the screen that follows PR67.
constexpr const char* kSeguitoLicenza = "12";
constexpr const char* kSeguitoDescrittive = "13";
constexpr const char* kSeguitoComproprietari = "16";
constexpr const char* kSeguitoPdcc = "67";  // the goods-transport step leads to this transaction
// Passed to Invia with the PR12 keystrokes, where the other sends pass a value of the case such as
// a surname or a tax code.
constexpr const char* kEcoLicenza = "Comune Concedente/Iscriz.Albo";
// The co-owner count and the subject index are two digits on the host forms.
constexpr std::size_t kMassimoSoggetti = 100;

std::string Spazi(std::size_t n) { return std::string(n, ' '); }

// Drops every tab, so a plate that RiempiTab turned into tabs reads as empty when the PDCC screen
// is built.
std::string SenzaTab(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\t') out += c;
  return out;
}

}  // namespace

clsPR67::clsPR67(OperazioniSessione& sessione) : sessione_(sessione) {}

// Resets pdcc_ too, so GL_BLOCCO follows the screens again for the next case. Work_PR67 calls this
// at its start and on both exits.
void clsPR67::AzzeraDati() {
  dati_ = Record{};
  pdcc_ = false;
}

// Any throw, from the document or from the checks below, reaches the catch in Work_PR67, which
// resets the record.
void clsPR67::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, "PR67");
  Record& r = dati_;
  r.TipoPratica = doc.CampoIntero("TipoPratica");
  r.TipoDomanda = doc.Campo("TipoDomanda");
  r.CodOperazione = doc.Campo("CodOperazione");
  r.Causale = doc.Campo("Causale");
  r.UfficioOperativo = doc.Campo("UfficioOperativo");
  r.IdPratica = doc.Campo("IdPratica");
  r.TipoVeicolo = doc.Campo("TipoVeicolo");
  r.Targa = doc.Campo("Targa");
  r.TipoTarga = doc.Campo("TipoTarga");
  r.DataProprieta = doc.Campo("DataProprieta");
  r.CessioneContratti = doc.Campo("CessioneContratti");
  r.Omologazione = doc.Campo("Omologazione");
  r.Telaio = doc.Campo("Telaio");
  r.CodVeicolo = doc.Campo("CodVeicolo");
  r.Carrozzeria = doc.Campo("Carrozzeria");
  r.DestinazioneUso = doc.Campo("DestinazioneUso");
  r.Integrazione = doc.Campo("Integrazione");
  r.StatoEsportazione = doc.Campo("StatoEsportazione");
  r.AnnoPrimaImmatricolazione = doc.Campo("AnnoPrimaImmatricolazione");
  r.TargaPrecedente = doc.Campo("TargaPrecedente");
  r.StatoPrecedente = doc.Campo("StatoPrecedente");
  r.NumeroBolla = doc.Campo("NumeroBolla");
  r.DataBolla = doc.Campo("DataBolla");
  r.NumeroBollaEst = doc.Campo("NumeroBollaEst");
  r.LuogoSdoganamento = doc.Campo("LuogoSdoganamento");
  r.ImportatorePrivato = doc.Campo("ImportatorePrivato");
  r.VeicoloNuovo = doc.Campo("VeicoloNuovo");
  r.CodiceFiscaleImportatore = doc.Campo("CodiceFiscaleImportatore");
  r.DataAcquistoVeicolo = doc.Campo("DataAcquistoVeicolo");
  r.NumeroFattura = doc.Campo("NumeroFattura");
  r.NaturaGiuridica = doc.Campo("NaturaGiuridica");
  r.NumeroLicenza = doc.Campo("NumeroLicenza");
  r.DataRilascio = doc.Campo("DataRilascio");
  r.ComuneConcedente = doc.Campo("ComuneConcedente");
  for (int i = 0; i < 5; ++i) r.MerciPericolose[i] = doc.Campo("MerciPericolose" + std::to_string(i + 1));
  for (int i = 0; i < 6; ++i) r.RigaDescrittiva[i] = doc.Campo("RigaDescrittiva" + std::to_string(i + 1));
  // The only case fields that may be missing from the document. A non-blank NumeroLicenzaMerci
  // later makes Work_PR67 run the PDCC step first.
  r.NumeroLicenzaMerci = doc.CampoFacoltativo("NumeroLicenzaMerci");
  r.TipoTrasporto = doc.CampoFacoltativo("TipoTrasporto");

  // ContaSoggetti is given kMassimoSoggetti as its limit. Each subject takes its common fields
  // from LeggiSoggetto and four more children below.
  const std::size_t n = registrazione::ContaSoggetti(doc, kMassimoSoggetti);
  for (std::size_t k = 0; k < n; ++k) {
    Soggetto s = registrazione::LeggiSoggetto(doc, k, 4);
    // A missing required child fails the case with kErroreElemento, naming the subject counted
    // from 1. A missing optional child becomes an empty string.
    auto figlio = [&](const char* nome, bool richiesto) {
      auto v = doc.FiglioDi("Soggetto", k, nome);
      if (!v && richiesto)
        throw ErroreDriver(kErroreElemento, "Elemento <" + std::string(nome) + "> del soggetto " +
                                                std::to_string(k + 1) + " mancante nel documento");
      return v ? *v : std::string();
    };
    s.SedeLegale = figlio("SedeLegale", true);
    s.ScadenzaLeasing = figlio("ScadenzaLeasing", true);
    s.TutoreLegale = figlio("TutoreLegale", false);
    s.Locatario = figlio("Locatario", false);
    r.Soggetti.push_back(std::move(s));
  }
  // A case without an owner would put its first co-owner in the owner's place.
  r.Proprietario = registrazione::IndiceRuolo(r.Soggetti, registrazione::kProprietario);
  // Stops the case before anything is typed, since both the main screen and the owner's tax code
  // index Soggetti by Proprietario.
  if (r.Proprietario < 0)
    throw ErroreDriver(kErroreProprio,
                       "Nessun soggetto con ruolo 1 (proprietario) nel documento: documento non inviato");
}

// Blank fields become tabs, one per part of the host field; the case id, the operation code, the
// transport type and the roles are typed as they are.
void clsPR67::RiempiTab() {
  Record& r = dati_;
  // The second argument of Tabula gives the number of parts: two for plates, three for dates. The
  // fields in the next list use its default.
  for (std::string* f : {&r.Targa, &r.TargaPrecedente}) Tabula(*f, 2);
  for (std::string* f : {&r.DataProprieta, &r.DataBolla, &r.DataRilascio, &r.DataAcquistoVeicolo})
    Tabula(*f, 3);
  // Seguito is tabbed as well, after Work_PR67 has chosen it, so a blank final code is typed as
  // tabs on the main screen.
  for (std::string* f : {&r.TipoDomanda,
                         &r.Causale,
                         &r.UfficioOperativo,
                         &r.TipoVeicolo,
                         &r.TipoTarga,
                         &r.CessioneContratti,
                         &r.Omologazione,
                         &r.Telaio,
                         &r.CodVeicolo,
                         &r.Carrozzeria,
                         &r.DestinazioneUso,
                         &r.Integrazione,
                         &r.StatoEsportazione,
                         &r.AnnoPrimaImmatricolazione,
                         &r.StatoPrecedente,
                         &r.NumeroBolla,
                         &r.NumeroBollaEst,
                         &r.LuogoSdoganamento,
                         &r.ImportatorePrivato,
                         &r.VeicoloNuovo,
                         &r.CodiceFiscaleImportatore,
                         &r.NumeroFattura,
                         &r.NaturaGiuridica,
                         &r.NumeroLicenza,
                         &r.ComuneConcedente,
                         &r.NumeroLicenzaMerci,
                         &r.Seguito})
    Tabula(*f);
  for (auto& m : r.MerciPericolose) Tabula(m);
  for (auto& d : r.RigaDescrittiva) Tabula(d);
  // Every subject is tabbed, owner included: the owner's fields go on the main screen and the
  // co-owners' fields on PR16.
  for (Soggetto& s : r.Soggetti) {
    Tabula(s.DataNascita, 3);
    Tabula(s.ScadenzaLeasing, 3);
    for (std::string* f :
         {&s.Cognome, &s.Nome, &s.Sesso, &s.CodiceFiscale, &s.Denominazione, &s.StatoNascita,
          &s.ComuneNascita, &s.ProvinciaNascita, &s.ComuneResidenza, &s.ProvinciaResidenza, &s.Toponimo,
          &s.Indirizzo, &s.NumeroCivico, &s.CAP, &s.SedeLegale, &s.TutoreLegale, &s.Locatario})
      Tabula(*f);
  }
}

// Any exception inside, such as an out-of-range subject index from .at, yields "NoStringa", the
// same result as keystrokes that trim to nothing.
std::string clsPR67::ComponiStringa(const std::string& schermata, const std::string& funzione,
                                    const std::string& seguito, std::size_t soggetto, bool inizio) {
  try {
    const Record& r = dati_;
    const std::string op = registrazione::Operatore(sessione_);
    std::string s;
    // Worked example: a blank plate is "\t\t" after RiempiTab, empty after SenzaTab, and typed
    // here as a single tab.
    if (schermata == "PDCC") {
      std::string targa = SenzaTab(r.Targa);
      if (targa.empty()) targa = "\t";
      s = (inizio ? "*DCC" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) + r.TipoVeicolo + targa +
          r.TipoDomanda + r.Causale + r.UfficioOperativo + sessione_.CodiceAgenzia() + Spazi(8) +
          r.Omologazione + r.Telaio + Spazi(8) + r.DestinazioneUso + r.TipoTrasporto + r.NumeroLicenzaMerci;
    } else if (schermata == "PR67") {
      // No screen code is prepended, whatever inizio says. The co-owner count is every subject but
      // the owner: three subjects give DueCifre(2).
      const Soggetto& o = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
      s = funzione + seguito + op + r.IdPratica + "\t" + r.TipoVeicolo + r.Targa + r.TipoTarga +
          r.TipoDomanda + r.CodOperazione + r.Causale + r.UfficioOperativo + sessione_.CodiceAgenzia() +
          r.DataProprieta + r.CessioneContratti + o.Cognome + o.Nome + o.Denominazione +
          registrazione::DueCifre(r.Soggetti.size() - 1) + o.DataNascita + o.StatoNascita +
          o.ProvinciaNascita + o.ComuneNascita + o.ProvinciaResidenza + o.ComuneResidenza + o.Toponimo +
          o.Indirizzo + o.NumeroCivico + o.CAP + o.Sesso + o.CodiceFiscale + r.Omologazione + r.Telaio +
          r.CodVeicolo + r.DestinazioneUso + r.Carrozzeria + r.Integrazione + r.StatoEsportazione +
          r.TargaPrecedente + r.StatoPrecedente + r.AnnoPrimaImmatricolazione + r.NumeroBolla +
          r.NumeroBollaEst + r.DataBolla + r.LuogoSdoganamento + r.ImportatorePrivato + r.VeicoloNuovo +
          r.CodiceFiscaleImportatore + r.DataAcquistoVeicolo + r.NumeroFattura + r.NaturaGiuridica;
    } else if (schermata == "PR12") {
      // Unlike the other screens, PR12 types a tab before the function code.
      s = (inizio ? "*R12" : "") + std::string("\t") + funzione + seguito + op + r.IdPratica + Spazi(7) +
          r.TipoVeicolo + r.Targa + r.NumeroLicenza + r.DataRilascio + r.ComuneConcedente;
    } else if (schermata == "PR13") {
      s = (inizio ? "*R13" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) + "\t";
      for (const auto& d : r.RigaDescrittiva) s += d;
    } else if (schermata == "PR16-1") {
      // The number typed is the subject's index in Soggetti, owner included. With the owner at
      // index 0, the co-owners are 01, 02 and so on.
      const Soggetto& k = r.Soggetti.at(soggetto);
      s = (inizio ? "*R16" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) +
          registrazione::DueCifre(soggetto) + k.Cognome + k.Nome + k.Sesso;
    } else if (schermata == "PR16-2") {
      // Takes the record without const because ChiudiCodiceFiscale changes the stored tax code.
      // Later reads of that subject's CodiceFiscale see the changed value.
      Soggetto& k = dati_.Soggetti.at(soggetto);
      registrazione::ChiudiCodiceFiscale(k.CodiceFiscale);
      s = k.Denominazione + k.DataNascita + k.StatoNascita + k.ProvinciaNascita + k.ComuneNascita +
          k.ProvinciaResidenza + k.ComuneResidenza + k.SedeLegale + k.Toponimo + k.Indirizzo +
          k.NumeroCivico + k.CAP + k.CodiceFiscale;
    } else if (schermata == "PR16-3") {
      const Soggetto& k = r.Soggetti.at(soggetto);
      // Leasing expiry, guardian and lessee; the last two are the optional children read by
      // LeggiPratica.
      s = k.ScadenzaLeasing + k.TutoreLegale + k.Locatario;
    }
    return Trim(s).empty() ? "NoStringa" : s;
  } catch (...) {
    return "NoStringa";
  }
}

// One screen group per co-owner: the "*R16" screen, then its three pieces with the host's pauses
// between them. The final code goes with the last co-owner, wherever the owner stands in the list.
void clsPR67::Comproprietari(const std::string& funzione, const std::string& finale, bool fSend) {
  const auto& soggetti = dati_.Soggetti;
  // ultimo becomes the highest index that is not the owner. With the owner at index 2 of three
  // subjects it is 1, so subject 1 carries the final code.
  std::size_t ultimo = 0;
  for (std::size_t k = 0; k < soggetti.size(); ++k)
    if (static_cast<int>(k) != dati_.Proprietario) ultimo = k;
  for (std::size_t k = 0; k < soggetti.size(); ++k) {
    if (static_cast<int>(k) == dati_.Proprietario) continue;
    dati_.Seguito = k == ultimo ? finale : kSeguitoComproprietari;
    // Opens the co-owner screen. Of the four sends in this group, only the third piece honours
    // fSend.
    registrazione::Invia(sessione_, "*R16\t", false, true, "*R16", "", "", false);
    registrazione::Pausa(200);
    registrazione::Invia(sessione_, ComponiStringa("PR16-1", funzione, dati_.Seguito, k, false), false, false,
                         soggetti[k].Cognome, "", "", false);
    registrazione::Pausa(300);
    // Built in its own statement, so the tax code is already changed before
    // soggetti[k].CodiceFiscale is passed to Invia below.
    std::string pezzo2 = ComponiStringa("PR16-2", funzione, dati_.Seguito, k, false);
    registrazione::Invia(sessione_, pezzo2, false, false, soggetti[k].CodiceFiscale, "", "", false);
    registrazione::Pausa(300);
    std::int16_t risposta =
        registrazione::Invia(sessione_, ComponiStringa("PR16-3", funzione, dati_.Seguito, k, false), fSend,
                             false, soggetti[k].CodiceFiscale, "PR67", dati_.Seguito, true);
    // "...INSERIMENTO..." (the host asks for the next co-owner) means the co-owner was taken.
    std::string msg = sessione_.GetMessage(1, "");
    // After a PDCC step GL_BLOCCO keeps "PDCC"; otherwise it names the co-owner screen.
    if (!pdcc_) GL_BLOCCO = "PR16";
    if (msg.find("RIMENTO") == std::string::npos && risposta != kEseguito)
      throw ErroreDriver(kErroreProprio, "");
  }
}

std::int32_t clsPR67::Work_PR67(std::string& XMLFilePath, std::string& ResXSDPath, const std::string& codice,
                                bool FSend, std::string& TipoInvio) {
  try {
    // A failure before any screen is reached leaves GL_BLOCCO empty.
    GL_BLOCCO.clear();
    AzzeraDati();
    LeggiPratica(XMLFilePath, ResXSDPath);
    Record& r = dati_;

    // Which screens follow the main one: each later rule overrides the code of the earlier.
    const std::string finale = TipoInvio;
    // Worked example: TipoDomanda "N", two subjects, one descriptive line and a licence number.
    // Seguito goes from finale to "16", then "13", then "12", so PR12 follows the main screen.
    r.Seguito = finale;
    bool comproprietari = false, descrittive = false;
    // A request of type "R", in either letter case and with any padding, never gets co-owner
    // screens, however many subjects it names.
    if (!text::EqualsNoCase(Trim(r.TipoDomanda), "R") && r.Soggetti.size() > 1) {
      r.Seguito = kSeguitoComproprietari;
      comproprietari = true;
    }
    for (const auto& d : r.RigaDescrittiva)
      if (!Trim(d).empty()) descrittive = true;
    if (descrittive) r.Seguito = kSeguitoDescrittive;
    if (!Trim(r.NumeroLicenza).empty()) r.Seguito = kSeguitoLicenza;
    const bool licenzaMerci = !Trim(r.NumeroLicenzaMerci).empty();

    // The plan above reads the values as they come from the document, before blanks become tabs.
    RiempiTab();

    std::string funzione = kInserimento;
    if (licenzaMerci) {
      // The function here is "PDCC", not `codice`. The main screen then follows on the same
      // function, with no second SetFunction.
      if (sessione_.SetFunction("PDCC") != kEseguito)
        throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
      std::int16_t risposta =
          registrazione::Invia(sessione_, ComponiStringa("PDCC", kInserimento, kSeguitoPdcc, 0, true), FSend,
                               true, r.NumeroLicenzaMerci, "", "", false);
      // Set before the check, so a failed PDCC still reports its screen. pdcc_ keeps the later
      // steps from overwriting it.
      GL_BLOCCO = "PDCC";
      pdcc_ = true;
      GL_ESITO = sessione_.GetMessage(1, "");
      if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");
      funzione = kDopoPdcc;
    } else if (sessione_.SetFunction(codice) != kEseguito) {
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    }

    // Each later screen overwrites r.Seguito. This copy keeps the main screen's code, which
    // decides the steps below.
    const std::string seguito = r.Seguito;
    const Soggetto& proprietario = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
    std::int16_t risposta = registrazione::Invia(
        sessione_, ComponiStringa("PR67", funzione, seguito, 0, false), FSend, false,
        text::Left(proprietario.CodiceFiscale, 20), "PR67", seguito, seguito != kSeguitoDescrittive);
    if (!pdcc_) GL_BLOCCO = codice;
    if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");

    // False when the main screen already carries the final code; then no follow-up screen is sent.
    bool continua =
        seguito == kSeguitoLicenza || seguito == kSeguitoDescrittive || seguito == kSeguitoComproprietari;
    // PR12's own follow-up is the next screen in the chain: descriptive lines, then co-owners,
    // else the final code.
    if (seguito == kSeguitoLicenza) {
      r.Seguito = descrittive ? kSeguitoDescrittive : comproprietari ? kSeguitoComproprietari : finale;
      risposta = registrazione::Invia(sessione_, ComponiStringa("PR12", kInserimento, r.Seguito, 0, true),
                                      FSend, true, kEcoLicenza, "PR67", r.Seguito, false);
      if (!pdcc_) GL_BLOCCO = "PR12";
      if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");
    }
    // PR13 is typed with "*R13" and the current funzione. Its follow-up is co-owners or the final
    // code.
    if (continua && descrittive && seguito != kSeguitoComproprietari) {
      r.Seguito = comproprietari ? kSeguitoComproprietari : finale;
      risposta = registrazione::Invia(sessione_, ComponiStringa("PR13", funzione, r.Seguito, 0, true), FSend,
                                      true, r.RigaDescrittiva[0], "PR67",
                                      comproprietari ? kSeguitoComproprietari : "", comproprietari);
      if (!pdcc_) GL_BLOCCO = "PR13";
      if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");
    }
    // Co-owner groups come last, and Comproprietari sets r.Seguito for each co-owner.
    if (continua && comproprietari) Comproprietari(funzione, finale, FSend);

    // The last host message decides the result; Accettata tests it.
    GL_ESITO = sessione_.GetMessage(1, "");
    std::int32_t esito = registrazione::Accettata(GL_ESITO) ? 0 : 1;
    AzzeraDati();
    return esito;
  } catch (...) {
    // Every exception ends here, ErroreDriver or not. EsitoDaErrore records the failure under
    // kMessaggio.
    registrazione::EsitoDaErrore(sessione_, kMessaggio);
    AzzeraDati();
    return 1;
  }
}

// Delegates to the free reader on the same session; dati_ plays no part.
std::int16_t clsPR67::EstraiDatiPR67(std::string& strSchermata, const std::string& parametro) {
  return fendrix::EstraiDatiPR67(sessione_, strSchermata, parametro);
}

}  // namespace fendrix
