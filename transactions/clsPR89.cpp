/*
 * Types a PR89 vehicle case into the host session along the same path as PR67. Work_PR89 resets
 * dati_, reads it in LeggiPratica, chooses the follow-up code and tabs blank fields. It then sends
 * the main PR89 screen and, as needed, PR12, PR13 and one PR16 group per co-owner. There is no
 * goods-transport step, so the function code is always kInserimento and GL_BLOCCO always names the
 * last screen reached. The main screen also carries a company block read from the owner's subject.
 * Failures throw ErroreDriver, which the catch in Work_PR89 reports through EsitoDaErrore before
 * resetting the record and returning 1.
 */
#include "transactions/clsPR89.h"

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

// Name under which EsitoDaErrore records a failure of this transaction.
constexpr const char* kMessaggio = "PR89";
constexpr const char* kInserimento = "II";
constexpr const char* kSeguitoLicenza = "12";
constexpr const char* kSeguitoDescrittive = "13";
constexpr const char* kSeguitoComproprietari = "16";
// Passed to Invia with the PR12 and PR13 keystrokes, in place of a value taken from the case.
constexpr const char* kEcoLicenza = "Comune Concedente/Iscrizione Albo";
constexpr const char* kEcoDescrittive = "Descrittive e riempire";
// The co-owner count is typed in decimal digits into a one-digit host field.
constexpr std::size_t kMassimoSoggetti = 10;

std::string Spazi(std::size_t n) { return std::string(n, ' '); }

}  // namespace

clsPR89::clsPR89(OperazioniSessione& sessione) : sessione_(sessione) {}

// There is no flag to clear, since GL_BLOCCO is set unconditionally after each screen.
void clsPR89::AzzeraDati() { dati_ = Record{}; }

// Unlike PR67, every field is required; there are no goods-licence fields and no optional children
// of a subject.
void clsPR89::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, "PR89");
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
  r.Omologazione = doc.Campo("Omologazione");
  r.Telaio = doc.Campo("Telaio");
  r.DestinazioneUso = doc.Campo("DestinazioneUso");
  r.Integrazione = doc.Campo("Integrazione");
  r.AnnoPrimaImmatricolazione = doc.Campo("AnnoPrimaImmatricolazione");
  r.TargaPrecedente = doc.Campo("TargaPrecedente");
  r.StatoPrecedente = doc.Campo("StatoPrecedente");
  r.NumeroBolla = doc.Campo("NumeroBolla");
  r.DataBolla = doc.Campo("DataBolla");
  r.NumeroBollaEst = doc.Campo("NumeroBollaEst");
  r.LuogoSdoganamento = doc.Campo("LuogoSdoganamento");
  r.NumeroLicenza = doc.Campo("NumeroLicenza");
  r.DataRilascio = doc.Campo("DataRilascio");
  r.ComuneConcedente = doc.Campo("ComuneConcedente");
  for (int i = 0; i < 5; ++i) r.MerciPericolose[i] = doc.Campo("MerciPericolose" + std::to_string(i + 1));
  for (int i = 0; i < 6; ++i) r.RigaDescrittiva[i] = doc.Campo("RigaDescrittiva" + std::to_string(i + 1));

  const std::size_t n = registrazione::ContaSoggetti(doc, kMassimoSoggetti);
  // Starts at 0, so subject 0's company block is read before any owner has been seen.
  int proprietario = 0;
  for (std::size_t k = 0; k < n; ++k) {
    Soggetto s = registrazione::LeggiSoggetto(doc, k, 4);
    auto figlio = [&](const char* nome) {
      auto v = doc.FiglioDi("Soggetto", k, nome);
      if (!v)
        throw ErroreDriver(kErroreElemento, "Elemento <" + std::string(nome) + "> del soggetto " +
                                                std::to_string(k + 1) + " mancante nel documento");
      return *v;
    };
    s.SedeLegale = figlio("SedeLegale");
    s.ScadenzaLeasing = figlio("ScadenzaLeasing");
    // Worked example: subjects 0, 1 and 2 have roles 2, 1 and 2. Subject 0's block is read first,
    // subject 1 as owner overwrites it, and subject 2 leaves it alone.
    if (s.Ruolo == registrazione::kProprietario) proprietario = static_cast<int>(k);
    // The company block of whoever is the owner so far: the owner's own values remain.
    if (static_cast<int>(k) == proprietario) {
      r.Azienda = doc.Campo("Azienda", k);
      r.Tipo = doc.Campo("Tipo", k);
      r.TipoTitolarieta = doc.Campo("TipoTitolarieta", k);
      r.Titolarieta = doc.Campo("Titolarieta", k);
      r.DataTitolarieta = doc.Campo("DataTitolarieta", k);
      r.SedeProvincia = doc.Campo("SedeProvincia", k);
      r.SedeComune = doc.Campo("SedeComune", k);
      // The three street parts of the company address are read by position 0, 1 and 2 under
      // IndirizzoAzienda of subject k.
      r.ToponimoAzienda = doc.Figlio("IndirizzoAzienda", k, 0, "Toponimo");
      r.IndirizzoAzienda = doc.Figlio("IndirizzoAzienda", k, 1, "Indirizzo");
      r.NumeroCivicoAzienda = doc.Figlio("IndirizzoAzienda", k, 2, "NumeroCivico");
    }
    r.Soggetti.push_back(std::move(s));
  }
  // Separate from the local proprietario, which only steers the company block. A case with no
  // role-1 subject fails here even though a block was read.
  r.Proprietario = registrazione::IndiceRuolo(r.Soggetti, registrazione::kProprietario);
  if (r.Proprietario < 0)
    throw ErroreDriver(kErroreProprio,
                       "Nessun soggetto con ruolo 1 (proprietario) nel documento: documento non inviato");
}

// As PR67, except the plate (one tab), the previous plate (two) and the dates of this case; the case
// id, the operation code, the company's street type and house number and the roles stay as they are.
void clsPR89::RiempiTab() {
  Record& r = dati_;
  // A blank plate takes one tab here, against two in PR67, and only three dates are tabbed.
  Tabula(r.Targa, 1);
  Tabula(r.TargaPrecedente, 2);
  for (std::string* f : {&r.DataBolla, &r.DataRilascio, &r.DataTitolarieta}) Tabula(*f, 3);
  for (std::string* f : {&r.TipoDomanda,      &r.Causale,
                         &r.UfficioOperativo, &r.TipoVeicolo,
                         &r.TipoTarga,        &r.Omologazione,
                         &r.Telaio,           &r.DestinazioneUso,
                         &r.Integrazione,     &r.AnnoPrimaImmatricolazione,
                         &r.StatoPrecedente,  &r.NumeroBolla,
                         &r.NumeroBollaEst,   &r.LuogoSdoganamento,
                         &r.NumeroLicenza,    &r.ComuneConcedente,
                         &r.Azienda,          &r.Tipo,
                         &r.TipoTitolarieta,  &r.Titolarieta,
                         &r.SedeProvincia,    &r.SedeComune,
                         &r.IndirizzoAzienda, &r.Seguito})
    Tabula(*f);
  for (auto& m : r.MerciPericolose) Tabula(m);
  for (auto& d : r.RigaDescrittiva) Tabula(d);
  // Subjects have no guardian or lessee fields in this transaction.
  for (Soggetto& s : r.Soggetti) {
    Tabula(s.DataNascita, 3);
    Tabula(s.ScadenzaLeasing, 3);
    for (std::string* f : {&s.Cognome, &s.Nome, &s.Sesso, &s.CodiceFiscale, &s.Denominazione, &s.StatoNascita,
                           &s.ComuneNascita, &s.ProvinciaNascita, &s.ComuneResidenza, &s.ProvinciaResidenza,
                           &s.Toponimo, &s.Indirizzo, &s.NumeroCivico, &s.CAP, &s.SedeLegale})
      Tabula(*f);
  }
}

// Same contract as in PR67: any exception, or a result that trims to nothing, gives "NoStringa".
std::string clsPR89::ComponiStringa(const std::string& schermata, const std::string& funzione,
                                    const std::string& seguito, std::size_t soggetto, bool inizio) {
  try {
    const Record& r = dati_;
    const std::string op = registrazione::Operatore(sessione_);
    std::string s;
    if (schermata == "PR89") {
      const Soggetto& o = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
      // Work_PR89 passes inizio false, so "*R89" is not typed. The co-owner count is plain
      // decimal: ten subjects give "9" and two give "1".
      s = (inizio ? "*R89" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) + r.TipoVeicolo +
          r.Targa + r.TipoDomanda + r.CodOperazione + r.Causale + r.UfficioOperativo +
          sessione_.CodiceAgenzia() + r.Azienda + r.Tipo + r.TipoTitolarieta + r.Titolarieta +
          r.DataTitolarieta + r.SedeProvincia + r.SedeComune + r.ToponimoAzienda + r.IndirizzoAzienda +
          r.NumeroCivicoAzienda + o.Cognome + o.Nome + o.Denominazione +
          std::to_string(r.Soggetti.size() - 1) + o.DataNascita + o.StatoNascita + o.ProvinciaNascita +
          o.ComuneNascita + o.ProvinciaResidenza + o.ComuneResidenza + o.Toponimo + o.Indirizzo +
          o.NumeroCivico + o.Sesso + o.CodiceFiscale + r.Omologazione + r.Telaio + r.DestinazioneUso +
          r.Integrazione + r.AnnoPrimaImmatricolazione + r.TargaPrecedente + r.StatoPrecedente +
          r.NumeroBolla + r.NumeroBollaEst + r.DataBolla + r.LuogoSdoganamento;
    } else if (schermata == "PR12") {
      // No leading tab here, unlike PR67's PR12.
      s = (inizio ? "*R12" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) + r.TipoVeicolo +
          r.Targa + r.NumeroLicenza + r.DataRilascio + r.ComuneConcedente;
    } else if (schermata == "PR13") {
      // The five dangerous-goods rows come before the six descriptive lines, then FineMerci, with
      // no tab after the spaces.
      s = (inizio ? "*R13" : "") + funzione + seguito + op + r.IdPratica + Spazi(7);
      for (const auto& m : r.MerciPericolose) s += m;
      for (const auto& d : r.RigaDescrittiva) s += d;
      s += r.FineMerci;
    } else if (schermata == "PR16-1") {
      const Soggetto& k = r.Soggetti.at(soggetto);
      s = (inizio ? "*R16" : "") + funzione + seguito + op + r.IdPratica + Spazi(7) +
          registrazione::DueCifre(soggetto) + k.Cognome + k.Nome + k.Sesso;
    } else if (schermata == "PR16-2") {
      // As in PR67, the tax code is changed in the record. Comproprietari builds this piece in its
      // own statement before passing the tax code to Invia.
      Soggetto& k = dati_.Soggetti.at(soggetto);
      registrazione::ChiudiCodiceFiscale(k.CodiceFiscale);
      s = k.Denominazione + k.DataNascita + k.StatoNascita + k.ProvinciaNascita + k.ComuneNascita +
          k.ProvinciaResidenza + k.ComuneResidenza + k.SedeLegale + k.Toponimo + k.Indirizzo +
          k.NumeroCivico + k.CAP + k.CodiceFiscale;
    } else if (schermata == "PR16-3") {
      // Only the leasing expiry is typed; a blank one gives "NoStringa".
      s = r.Soggetti.at(soggetto).ScadenzaLeasing;
    }
    return Trim(s).empty() ? "NoStringa" : s;
  } catch (...) {
    return "NoStringa";
  }
}

// As PR67's co-owner group; the last piece is transmitted as the screen asks.
void clsPR89::Comproprietari(const std::string& finale, bool fSend) {
  const auto& soggetti = dati_.Soggetti;
  // ultimo is the highest index that is not the owner, and that subject carries the final code.
  std::size_t ultimo = 0;
  for (std::size_t k = 0; k < soggetti.size(); ++k)
    if (static_cast<int>(k) != dati_.Proprietario) ultimo = k;
  for (std::size_t k = 0; k < soggetti.size(); ++k) {
    if (static_cast<int>(k) == dati_.Proprietario) continue;
    // Every other co-owner types "16", asking the host for another co-owner.
    dati_.Seguito = k == ultimo ? finale : kSeguitoComproprietari;
    registrazione::Invia(sessione_, "*R16\t", false, true, "*R16", "", "", false);
    registrazione::Pausa(200);
    // The function code is always kInserimento here. Only the third piece honours fSend.
    registrazione::Invia(sessione_, ComponiStringa("PR16-1", kInserimento, dati_.Seguito, k, false), false,
                         false, soggetti[k].Cognome, "", "", false);
    registrazione::Pausa(300);
    std::string pezzo2 = ComponiStringa("PR16-2", kInserimento, dati_.Seguito, k, false);
    registrazione::Invia(sessione_, pezzo2, false, false, soggetti[k].CodiceFiscale, "", "", false);
    registrazione::Pausa(300);
    std::int16_t risposta =
        registrazione::Invia(sessione_, ComponiStringa("PR16-3", kInserimento, dati_.Seguito, k, false),
                             fSend, false, soggetti[k].CodiceFiscale, "PR89", dati_.Seguito, false);
    std::string msg = sessione_.GetMessage(1, "");
    // Set before the check, so a failed co-owner reports "PR16".
    GL_BLOCCO = "PR16";
    // A co-owner fails only when the message lacks "RIMENTO" and Invia did not return kEseguito.
    if (msg.find("RIMENTO") == std::string::npos && risposta != kEseguito)
      throw ErroreDriver(kErroreProprio, "");
  }
}

std::int32_t clsPR89::Work_PR89(std::string& XMLFilePath, std::string& ResXSDPath, const std::string& codice,
                                bool FSend, std::string& TipoInvio) {
  try {
    // A failure while reading leaves GL_BLOCCO empty.
    GL_BLOCCO.clear();
    AzzeraDati();
    LeggiPratica(XMLFilePath, ResXSDPath);
    Record& r = dati_;

    const std::string finale = TipoInvio;
    r.Seguito = finale;
    bool comproprietari = false, descrittive = false;
    // Same plan as PR67: co-owners, then descriptive lines, then the licence, with the last test
    // that applies winning.
    if (!text::EqualsNoCase(Trim(r.TipoDomanda), "R") && r.Soggetti.size() > 1) {
      r.Seguito = kSeguitoComproprietari;
      comproprietari = true;
    }
    for (const auto& d : r.RigaDescrittiva)
      if (!Trim(d).empty()) descrittive = true;
    if (descrittive) r.Seguito = kSeguitoDescrittive;
    if (!Trim(r.NumeroLicenza).empty()) r.Seguito = kSeguitoLicenza;

    RiempiTab();

    const std::string seguito = r.Seguito;
    std::string stringa = ComponiStringa("PR89", kInserimento, seguito, 0, false);
    // The transaction code is always `codice`.
    if (sessione_.SetFunction(codice) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    const Soggetto& proprietario = r.Soggetti.at(static_cast<std::size_t>(r.Proprietario));
    std::int16_t risposta = registrazione::Invia(
        sessione_, stringa, FSend, false, text::Left(proprietario.CodiceFiscale, 20), "PR89", seguito, true);
    // Set after the send whatever its result, so a rejected main screen reports `codice`.
    GL_BLOCCO = codice;
    if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");

    // False when the main screen already carried the final code; then no follow-up screen is sent.
    bool continua =
        seguito == kSeguitoLicenza || seguito == kSeguitoDescrittive || seguito == kSeguitoComproprietari;
    if (seguito == kSeguitoLicenza) {
      r.Seguito = descrittive ? kSeguitoDescrittive : comproprietari ? kSeguitoComproprietari : finale;
      // Sent with inizio false, so no "*R12" is typed. The next screen is descriptive lines, then
      // co-owners, else the final code.
      risposta = registrazione::Invia(sessione_, ComponiStringa("PR12", kInserimento, r.Seguito, 0, false),
                                      FSend, false, kEcoLicenza, "PR89", r.Seguito, false);
      GL_BLOCCO = "PR12";
      if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");
    }
    if (continua && descrittive && seguito != kSeguitoComproprietari) {
      r.Seguito = comproprietari ? kSeguitoComproprietari : finale;
      // PR13 starts with "*R13". Its follow-up is co-owners or the final code.
      risposta = registrazione::Invia(sessione_, ComponiStringa("PR13", kInserimento, r.Seguito, 0, true),
                                      FSend, true, kEcoDescrittive, "PR89",
                                      comproprietari ? kSeguitoComproprietari : "", false);
      GL_BLOCCO = "PR13";
      if (risposta != kEseguito) throw ErroreDriver(kErroreProprio, "");
    }
    if (continua && comproprietari) Comproprietari(finale, FSend);

    // The last host message decides the result through Accettata.
    GL_ESITO = sessione_.GetMessage(1, "");
    std::int32_t esito = registrazione::Accettata(GL_ESITO) ? 0 : 1;
    AzzeraDati();
    return esito;
  } catch (...) {
    // Every exception lands here, and the record is reset so the next case starts empty.
    registrazione::EsitoDaErrore(sessione_, kMessaggio);
    AzzeraDati();
    return 1;
  }
}

// Delegates to the free reader on the same session; dati_ is not used.
std::int16_t clsPR89::EstraiDatiPR89(std::string& strSchermata, const std::string& parametro) {
  return fendrix::EstraiDatiPR89(sessione_, strSchermata, parametro);
}

}  // namespace fendrix
