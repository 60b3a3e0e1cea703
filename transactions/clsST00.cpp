/*
 * Drives the host's vehicle registry through the session. Work_ST00 loads a case into dati_ and
 * turns its empty fields into tabs. It then composes each acquisition screen's keystrokes from
 * that Record and types them in an order chosen by the mode and flags that ImpostaModo derives.
 * The Record is cleared at load and on every exit of Work_ST00, so one instance can run successive
 * cases. The readers build lists of deferred Valore closures; Accoda calls them only after each
 * page has been asked for and appends "#"-terminated values. The two free Visualizza functions
 * open a view from the registry menu and hand that screen to a temporary clsST00 reader.
 */
#include "transactions/clsST00.h"

#include <functional>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "session/screen_rows.h"
#include "session/text_align.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"
#include "transactions/lettura_schermo.h"

namespace fendrix {

using text::Trim;

namespace {

constexpr const char* kFunzione = "ST00";
constexpr const char* kMenu = "*T0001";   // registry menu, acquisition and enquiry
constexpr const char* kSegueST10 = "01";  // ST10 shown again, or acquire the record typed so far
constexpr int kPausaPrimaParte = 150;     // between the two halves of the ST10 screen
constexpr const char* kErroreLettura = "Errore in fase di acquisizione dati. Contattare assistenza.";

// Makes a blank composed string recognisable: "   " becomes "NoStringa", while any other text is
// returned untrimmed, exactly as given.
std::string SenzaStringa(const std::string& s) { return Trim(s).empty() ? "NoStringa" : s; }

// Strip separators from values read off the screen: "A/B" gives "AB", and with the next helper
// "1,5" gives "15".
std::string SenzaBarre(const std::string& s) { return text::ReplaceAll(s, "/", ""); }
std::string SenzaVirgole(const std::string& s) { return text::ReplaceAll(s, ",", ""); }

// One value read from the screen; computed only when its turn comes, so a failing one (a "/" that is
// not there) keeps those before it.
using Valore = std::function<std::string()>;

// Calls each closure in order and appends its trimmed value plus "#". Because out is extended in
// place, when a closure throws, the values already appended stay in the caller's string.
void Accoda(std::string& out, const std::vector<Valore>& valori) {
  for (const auto& v : valori) out += Trim(v()) + "#";
}

}  // namespace

// The width comes from the padded field, not from zeri: a five-wide "12   " with "00000" gives
// Right("0000012", 5) = "00012". A value that is blank after trimming returns the original padding
// unchanged, not an empty string.
std::string RiempiZeriST(const std::string& padded, const std::string& zeri) {
  const std::string value = Trim(padded);
  if (value.empty()) return padded;
  return text::Right(zeri + value, text::Length(padded));
}

clsST00::clsST00(OperazioniSessione& sessione) : sessione_(sessione) {}

void clsST00::AzzeraDati() { dati_ = Record{}; }

void clsST00::CaricaPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  // Clearing first keeps a previous case's values out of this one, notably Persone and
  // RigheDescrittive, which are only appended to.
  AzzeraDati();
  DocumentoPratica doc(XMLFilePath, ResXSDPath, kFunzione);
  Record& r = dati_;
  auto campo = [&](const std::string& tag, std::size_t occurrence = 0) {
    return doc.CampoDelNodo(tag, occurrence);
  };
  // Zero-fills a padded figure; a blank one keeps its spaces, so RiempiTab, which only replaces
  // empty strings, leaves it alone.
  auto zeri = [&](const char* tag, const char* z) { return RiempiZeriST(campo(tag), z); };

  r.NumeroPratica = doc.CampoIntero("TipoPratica");
  r.UfficioOperativo = campo("UfficioOperativo");
  r.IdPratica = campo("IdPratica");
  r.Targa = campo("Targa");
  r.TipoTarga = campo("TipoTarga");
  r.Circolante = campo("Circolante");
  r.inizioCircolazione = campo("inizioCircolazione");
  r.Omologazione = campo("Omologazione");
  r.Telaio = campo("Telaio");
  r.Antifalsificazione = campo("Antifalsificazione");
  r.CategoriaUso = campo("CategoriaUso");
  r.NumeroLicenza = campo("NumeroLicenza");
  r.DataRilascio = campo("DataRilascio");
  r.ComuneConcedente = campo("ComuneConcedente");
  // RigaDescrittiva1 to RigaDescrittiva11, kept in that order at indexes 0 to 10.
  for (int i = 1; i <= 11; ++i) r.RigheDescrittive.push_back(campo("RigaDescrittiva" + std::to_string(i)));

  r.CodiceRevisione = campo("CodiceRevisione");
  r.EsitoRevisione = campo("EsitoRevisione");
  r.MarcaRevisione = campo("MarcaRevisione");
  r.DataRevisione = campo("DataRevisione");

  r.FabbricaTipo = campo("FabbricaTipo");
  r.Motore = campo("Motore");
  r.Cambio = campo("Cambio");
  r.Carter = campo("Carter");
  r.Cilindro = campo("Cilindro");
  r.Testata = campo("Testata");
  r.CondAspirazione = campo("CondAspirazione");
  r.Carburante = campo("Carburante");
  r.PuleggiaM = campo("PuleggiaM");
  r.PuleggiaC = campo("PuleggiaC");
  r.Limitatore = campo("Limitatore");
  r.SilenziatoreA = campo("SilenziatoreA");
  r.SilenziatoreS = campo("SilenziatoreS");
  r.Cilindrata = zeri("Cilindrata", "00000");
  r.Potenza = zeri("Potenza", "00000");
  r.Lunghezza = zeri("Lunghezza", "00000");
  r.Larghezza = zeri("Larghezza", "00000");
  r.PotenzaMin = zeri("PotenzaMin", "000000");
  r.CondAspirazioneMin = zeri("CondAspirazioneMin", "0000");
  r.DBControllo = zeri("DBControllo", "0000");
  r.DBControlloA = zeri("DBControlloA", "0000");
  r.Massa = zeri("Massa", "0000");
  r.Posti = zeri("Posti", "00");

  // Every child of a Soggetto is required by the schema, so the k-th occurrence of each name belongs
  // to the k-th person.
  bool principaleTrovato = false;
  for (std::size_t k = 0; doc.Presente("Soggetto", k); ++k) {
    Persona p;
    p.Ruolo = campo("Ruolo", k);
    p.Nome = campo("Nome", k);
    p.Cognome = campo("Cognome", k);
    p.Sesso = campo("Sesso", k);
    p.CodiceFiscale = campo("CodiceFiscale", k);
    p.DataNascita = campo("DataNascita", k);
    p.StatoNascita = campo("StatoNascita", k);
    p.ComuneNascita = campo("ComuneNascita", k);
    p.ProvinciaNascita = campo("ProvinciaNascita", k);
    p.Denominazione = campo("Denominazione", k);
    p.RagioneSociale = campo("RagioneSociale", k);
    p.Rappresentante = campo("Rappresentante", k);
    p.ComuneResidenza = campo("ComuneResidenza", k);
    p.ProvinciaResidenza = campo("ProvinciaResidenza", k);
    p.Toponimo = campo("Toponimo", k);
    p.Indirizzo = campo("Indirizzo", k);
    p.NumeroCivico = campo("NumeroCivico", k);
    p.ScadenzaLeasing = campo("ScadenzaLeasing", k);
    // Only the first person whose trimmed Ruolo is "1" becomes principal. When no person has it,
    // Principale keeps its default of 0, the first person.
    if (!principaleTrovato && Trim(p.Ruolo) == "1") {
      r.Principale = k;
      principaleTrovato = true;
    }
    r.Persone.push_back(std::move(p));
  }
  // NumeroPersone is taken before the resize, so it counts only the persons the case carries. The
  // resize guarantees that Persone[0] and Persone[1] exist for the principal lookup and the
  // "PART.IVA " echoes in Work_ST00, even for a case with no person.
  r.NumeroPersone = r.Persone.size();
  if (r.Persone.size() < 2) r.Persone.resize(2);
  // With no person in the case this reads the empty entry added by the resize, so CFdiRitorno
  // becomes empty.
  CFdiRitorno = Trim(r.Persone[r.Principale].CodiceFiscale);
  // The mode rules test NumeroPersone, so this call must follow the persons loop.
  ImpostaModo();
}

// The technical screen is wanted for a vehicle without type approval whose make, type and seats are
// given; the last-test screen when any of its data is given; the persons' screen when a person is. A
// later rule decides the mode, the flags stay.
void clsST00::ImpostaModo() {
  Record& r = dati_;
  // The rules run in order and each match overwrites Modo, e.g. technical data, a test and one
  // person end with "02" and both flags set. "ST" therefore survives only when no screen beyond
  // ST10 is wanted.
  r.Modo = "ST";
  const std::string posti = Trim(r.Posti);
  // After zero-filling, "00" means zero seats, which counts as not given. A padded blank trims to
  // empty and is rejected by the test before.
  if (Trim(r.Omologazione).empty() && !Trim(r.FabbricaTipo).empty() && !posti.empty() && posti != "00") {
    r.Modo = "04";
    r.FlagTecnico = true;
  }
  if (!Trim(r.CodiceRevisione).empty() || !Trim(r.EsitoRevisione).empty() ||
      !Trim(r.MarcaRevisione).empty() || !Trim(r.DataRevisione).empty()) {
    r.Modo = "03";
    r.FlagRevisione = true;
  }
  // Any person at all selects "02", so "03" and "04" remain only for a case without persons.
  if (r.NumeroPersone >= 1) r.Modo = "02";
}

// A field with no value at all (a person the case does not carry) becomes one tab: typing it passes
// over the host field.
void clsST00::RiempiTab() {
  Record& r = dati_;
  // Only an exactly empty string becomes a tab. Padded blanks and zero-filled figures keep their
  // characters and are typed as they are.
  auto tab = [](std::string& f) {
    if (f.empty()) f = "\t";
  };
  for (std::string* f : {&r.UfficioOperativo,
                         &r.IdPratica,
                         &r.Targa,
                         &r.TipoTarga,
                         &r.Circolante,
                         &r.inizioCircolazione,
                         &r.Omologazione,
                         &r.Telaio,
                         &r.Antifalsificazione,
                         &r.CategoriaUso,
                         &r.NumeroLicenza,
                         &r.DataRilascio,
                         &r.ComuneConcedente,
                         &r.CodiceRevisione,
                         &r.EsitoRevisione,
                         &r.MarcaRevisione,
                         &r.DataRevisione,
                         &r.FabbricaTipo,
                         &r.Motore,
                         &r.Cilindrata,
                         &r.Potenza,
                         &r.PotenzaMin,
                         &r.Cambio,
                         &r.Carter,
                         &r.Cilindro,
                         &r.Testata,
                         &r.CondAspirazione,
                         &r.CondAspirazioneMin,
                         &r.Carburante,
                         &r.PuleggiaM,
                         &r.PuleggiaC,
                         &r.Limitatore,
                         &r.SilenziatoreA,
                         &r.SilenziatoreS,
                         &r.DBControllo,
                         &r.DBControlloA,
                         &r.Posti,
                         &r.Lunghezza,
                         &r.Larghezza,
                         &r.Massa})
    tab(*f);
  for (std::string& f : r.RigheDescrittive) tab(f);
  // This also covers the empty second person added by CaricaPratica, so that person's ST11 fields
  // are all tabs.
  for (Persona& p : r.Persone)
    for (std::string* f : {&p.Ruolo, &p.Nome, &p.Cognome, &p.Sesso, &p.CodiceFiscale, &p.DataNascita,
                           &p.StatoNascita, &p.ComuneNascita, &p.ProvinciaNascita, &p.Denominazione,
                           &p.RagioneSociale, &p.Rappresentante, &p.ComuneResidenza, &p.ProvinciaResidenza,
                           &p.Toponimo, &p.Indirizzo, &p.NumeroCivico, &p.ScadenzaLeasing})
      tab(*f);
}

std::string clsST00::ComponiStringa(const std::string& schermata, std::size_t persona) const {
  const Record& r = dati_;
  // Stands in for an index outside Persone. Its fields are empty, not tabs, because RiempiTab
  // never sees it.
  static const Persona kNessuna;
  const Persona& pr = r.Principale < r.Persone.size() ? r.Persone[r.Principale] : kNessuna;
  const Persona& p = persona < r.Persone.size() ? r.Persone[persona] : kNessuna;
  std::string s;
  if (schermata == "ST10-1") {
    s = "*T10" + text::Mid(sessione_.Matricola(), 2, 6) + r.UfficioOperativo + sessione_.CodiceAgenzia() +
        r.IdPratica + r.Telaio + r.Omologazione + r.Antifalsificazione;
  } else if (schermata == "ST10-2") {
    // The persons' count is typed as a plain number, e.g. two persons give "2". The closing r.Modo
    // tells the host which screen follows ST10.
    s = r.Circolante + r.inizioCircolazione + pr.Cognome + pr.Nome + pr.DataNascita + pr.ProvinciaNascita +
        pr.ComuneNascita + pr.StatoNascita + pr.Sesso + pr.Denominazione + pr.CodiceFiscale +
        pr.RagioneSociale + pr.Rappresentante + pr.ProvinciaResidenza + pr.ComuneResidenza + pr.Toponimo +
        pr.Indirizzo + pr.NumeroCivico + std::to_string(r.NumeroPersone) + r.CategoriaUso + r.NumeroLicenza +
        r.DataRilascio + r.ComuneConcedente + r.Modo;
  } else if (schermata == "ST11") {
    // The default persona, 1, is the second person; the principal is typed on ST10 instead.
    s = "*T11" + p.Cognome + p.Nome + p.DataNascita + p.ProvinciaNascita + p.ComuneNascita + p.StatoNascita +
        p.Sesso + p.Denominazione + p.CodiceFiscale + p.RagioneSociale + p.Rappresentante +
        p.ProvinciaResidenza + p.ComuneResidenza + p.Toponimo + p.Indirizzo + p.NumeroCivico +
        p.ScadenzaLeasing + r.Modo;
  } else if (schermata == "ST12") {
    s = "*T12" + r.CodiceRevisione + r.EsitoRevisione + r.MarcaRevisione + r.DataRevisione + r.Modo;
  } else if (schermata == "ST13") {
    s = "*T13" + r.FabbricaTipo + r.Motore + r.Cilindrata + r.Potenza + r.PotenzaMin + r.Cambio + r.Carter +
        r.Cilindro + r.Testata + r.CondAspirazione + r.CondAspirazioneMin + r.Carburante + r.PuleggiaM +
        r.PuleggiaC + r.Limitatore + r.SilenziatoreA + r.SilenziatoreS + r.DBControllo + r.DBControlloA +
        r.Posti + r.Lunghezza + r.Larghezza + r.Massa + r.Modo;
  }
  // Every branch ends with r.Modo, so callers must set r.Modo before composing. An unknown
  // schermata leaves s empty and yields "NoStringa".
  return SenzaStringa(s);
}

void clsST00::Digita(const char* blocco, const std::string& stringa, bool trasmetti, bool inizio,
                     const std::string& eco) {
  GL_BLOCCO = blocco;
  // Copies are passed because InviaStringa takes start and echo by reference. The throw carries an
  // empty description, so Work_ST00's handler reports the host's own message.
  bool start = inizio;
  std::string echo = eco;
  int inConnessione = 0;
  if (sessione_.InviaStringa(stringa, trasmetti, start, echo, kFunzione, inConnessione, dati_.Modo, false) !=
      kEseguito)
    throw ErroreDriver(kErroreProprio, "");
}

std::int32_t clsST00::Work_ST00(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend) {
  try {
    CaricaPratica(XMLFilePath, ResXSDPath);
    RiempiTab();
    Record& r = dati_;

    if (sessione_.SetFunction(TipoPratica) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    // Registry menu: the plate, acquisition; the host answers with the ST10 screen.
    GL_BLOCCO = "SET";
    {
      bool start = true;
      std::string echo = "01";
      int inConnessione = 0;
      // Only kFallito ends the case here; any other answer goes on to ST10. Digita, by contrast,
      // requires kEseguito.
      if (sessione_.InviaStringa(kMenu + r.TipoTarga + r.Targa, true, start, echo, kFunzione, inConnessione,
                                 "01", false) == kFallito)
        throw ErroreDriver(kErroreProprio, "");
    }

    // ST10 in two halves: the first only typed, the second (ending with the mode) transmitted.
    Digita("ST10-01", ComponiStringa("ST10-1"), false, true, r.IdPratica);
    platform::Sleep(kPausaPrimaParte);
    const Persona& principale = r.Persone[r.Principale];
    // The expected echo is the principal's surname cut to 20 characters and then trimmed.
    Digita("ST10-02", ComponiStringa("ST10-2"), FSend, false, Trim(text::Left(principale.Cognome, 20)));

    bool acquisizione = true;  // false: straight to the technical screen
    // Paths by mode. For "ST", ST10 already ended with "ST", so nothing more is typed. For "04",
    // ST10 led straight to ST13. For "02" without a test, ST11 ends with "01" back to ST10, then
    // "ST" or "04" follows. For "03", or "02" with a test, ST12 ends with "01", then "ST" or "04"
    // follows.
    if (r.Modo == "ST") {
      acquisizione = false;
    } else if (r.Modo == "04") {
      acquisizione = true;
    } else if (r.Modo == "02" && !r.FlagRevisione) {
      // ST11 is composed after this assignment, so it ends with "01". The host then returns to
      // ST10, where "ST" acquires and "04" opens ST13.
      r.Modo = kSegueST10;
      Digita("ST11", ComponiStringa("ST11"), FSend, true, "PART.IVA " + r.Persone[1].CodiceFiscale);
      if (!r.FlagTecnico) {
        Digita("ST_KO", "ST", FSend, false, "ACQUISIZIONE ");
        acquisizione = false;
      } else {
        Digita("ST_KO04", "04", FSend, false, "ACQUISIZIONE");
      }
    } else {
      if (r.Modo == "02") {
        // Ending ST11 with "03" leads the host on to ST12 rather than back to ST10.
        r.Modo = "03";
        Digita("ST11", ComponiStringa("ST11"), FSend, true, "PART.IVA " + r.Persone[1].CodiceFiscale);
      }
      // From here ST12 ends with "01". A plain "03" case reached ST12 directly from ST10's closing
      // mode.
      r.Modo = kSegueST10;
      if (!r.FlagTecnico) {
        Digita("ST12", ComponiStringa("ST12"), FSend, true,
               "ANTIF. " + r.CodiceRevisione + " COD. " + r.EsitoRevisione);
        Digita("ST_KO", "ST", FSend, false, "ACQUISIZIONE ");
        acquisizione = false;
      } else {
        Digita("ST12", ComponiStringa("ST12"), FSend, true, "REVISIONE  ");
        Digita("ST_KO04", "04", FSend, false, "ACQUISIZIONE");
      }
    }
    // Reached for mode "04" and after any path that typed "04". ST13 ends with "01", and the "ST"
    // typed next acquires.
    if (acquisizione) {
      r.Modo = kSegueST10;
      Digita("ST13", ComponiStringa("ST13"), FSend, true, "ACQUISIZIONE 01");
      Digita("ST_KO", "ST", FSend, false, "ACQUISIZIONE ");
    }

    // The host asks for a key press once the vehicle is in its archive; anything else is a refusal.
    GL_ESITO = sessione_.GetMessage(1, kFunzione);
    // "PREMERE" anywhere in the message, in any case, gives 0. Any other text, an empty one
    // included, gives 1.
    const std::int32_t esito = text::ContainsNoCase(GL_ESITO, "PREMERE") ? 0 : 1;
    if (esito != 0) TargaDiRitorno.clear();
    // Cleared on success as well as on error, so the next case starts from an empty Record.
    AzzeraDati();
    return esito;
  } catch (const ErroreDriver& e) {
    // An own error without text comes from a step that failed without a reason, so the host's
    // message is shown. When the host shows nothing, "Timeout di funzione" is used.
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      std::string msg = sessione_.GetMessage(1, kFunzione);
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione" : msg;
    } else {
      GL_ESITO = e.Descrizione();
    }
  } catch (const std::exception& e) {
    GL_ESITO = e.what();
  } catch (...) {
    GL_ESITO = "Errore imprevisto";
  }
  AzzeraDati();
  return 1;
}

std::int16_t clsST00::EstraiDatiST10(std::string& strSchermata, const std::string& parametro) {
  try {
    // The closures read TestoSchermo when called, not when built. That is why the page lists below
    // can be built before their pages are asked for.
    auto dopo = [](const std::string& label, int n) {
      return [label, n] { return ValoreDopoEtichetta(TestoSchermo, label, static_cast<std::int16_t>(n)); };
    };
    auto senzaBarre = [](const std::string& label, int n) {
      return [label, n] {
        return SenzaBarre(ValoreDopoEtichetta(TestoSchermo, label, static_cast<std::int16_t>(n)));
      };
    };
    auto senzaVirgole = [](const std::string& label, int n) {
      return [label, n] {
        return SenzaVirgole(ValoreDopoEtichetta(TestoSchermo, label, static_cast<std::int16_t>(n)));
      };
    };
    // Two values from one, "COMUNE/PR": a value without "/" is a reading error at its second part.
    auto parte = [](const std::string& label, int n, std::size_t i) {
      return [label, n, i] {
        return ParteBarra(Trim(ValoreDopoEtichetta(TestoSchermo, label, static_cast<std::int16_t>(n))), i);
      };
    };

    // Page 1: the vehicle and its principal person, the screen on show.
    Accoda(strSchermata, {
                             parte("TARGA ", 11, 0),
                             parte("TARGA ", 11, 1),
                             dopo("UFF.OPER. ", 3),
                             dopo("AGENZIA ", 5),
                             dopo("TELAIO  ", 22),
                             dopo("OMOLOGAZIONE ", 17),
                             dopo("ANTIF.", 10),
                             dopo("CIRCOLANTE ", 2),
                             senzaBarre("INIZIO CIRCOLAZ.", 15),
                             dopo("COGNOME ", 68),
                             dopo("NOME    ", 38),
                             dopo("DATA NASCITA ", 15),
                             parte("LUOGO NASCITA ", 32, 0),
                             parte("LUOGO NASCITA ", 32, 1),
                             dopo("STATO NASCITA ", 4),
                             dopo("SESSO ", 1),
                             dopo("DEN.SOC. ", 68),
                             dopo("COD.FISC./PART.IVA ", 18),
                             dopo("RAG.SOC.", 5),
                             dopo("RAPP.GIUR. ", 6),
                             parte("RESIDENZA     ", 50, 0),
                             parte("RESIDENZA     ", 50, 1),
                             dopo("INDIRIZZO     ", 48),
                             dopo("NUM. COMPR. ", 2),
                             senzaBarre("CATEGORIA/USO ", 4),
                             dopo("AUTORIZZ.", 15),
                             senzaBarre("DATA AUTORIZZ. ", 15),
                             dopo("COMUNE CONCEDENTE ", 30),
                         });

    // numero is typed after the menu to ask for the page; valori are read from the screen that
    // answer leaves.
    struct Pagina {
      const char* numero;
      std::vector<Valore> valori;
    };
    // On the test page, the "DATA " label is looked for only in row 17 of the screen, not in the
    // whole text.
    const Pagina pagine[] = {
        {"02",  // the second person: co-owner or lessee
         {dopo("COGNOME ", 40), dopo("NOME    ", 35), senzaBarre("DATA NASCITA  ", 15),
          parte("LUOGO NASCITA ", 32, 0), parte("LUOGO NASCITA ", 32, 1), dopo("STATO NASCITA ", 4),
          dopo("SESSO ", 1), dopo("DEN.SOC. ", 68), dopo("COD.FISC./PART.IVA ", 18), dopo("RAG.SOC.", 5),
          dopo("RAPP.GIUR. ", 6), parte("RESIDENZA     ", 50, 0), parte("RESIDENZA     ", 50, 1),
          dopo("INDIRIZZO     ", 48), senzaBarre("DATA SCADENZA LEASING ", 15)}},
        {"03",  // the last roadworthiness test
         {dopo("ANTIF. ", 12), dopo("COD. ", 2), dopo("M-OP ", 13),
          [] { return SenzaBarre(ValoreDopoEtichetta(Riga(TestoSchermo, 17), "DATA ", 13)); }}},
        {"04",  // technical data
         {dopo("FABBRICA E TIPO ", 42),
          dopo("MOTORE       ", 12),
          dopo("CILINDRATA   ", 5),
          senzaVirgole("POTENZA  ", 6),
          dopo("KW  A ", 6),
          dopo("CAMBIO       ", 4),
          dopo("CARTER   ", 5),
          dopo("CILINDRO  ", 5),
          dopo("TESTATA      ", 5),
          dopo("COND.ASPIR. ", 5),
          dopo("  min.", 3),
          dopo("CARBURATORE  ", 20),
          dopo("PULEGGIA MOTRICE ", 10),
          dopo("PULEGGIA CON.", 5),
          dopo("LIMITE VELOCITA' ", 2),
          dopo("SIL.ASP.", 60),
          dopo("SIL.SCA.", 60),
          dopo("dB CONTROLLO ", 5),
          dopo("  A ", 5),
          dopo("NUMERO POSTI ", 5),
          senzaVirgole("LUNGH. MAX   ", 5),
          senzaVirgole("LARGH. MAX ", 5),
          dopo("MASSA COMPLESSIVA ", 5)}},
    };
    for (const Pagina& pagina : pagine) {
      // Each page is asked for afresh from the registry menu, by the vehicle's key.
      if (sessione_.SetFunction(kFunzione) != kEseguito)
        throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
      bool start = true;
      std::string echo = parametro;
      int inConnessione = 0;
      // The seven tabs pass over seven host fields before the key. The answers of both
      // InviaStringa calls go unchecked; only the message below decides whether the page is read.
      sessione_.InviaStringa(kMenu + std::string(7, '\t') + parametro, true, start, echo, kFunzione,
                             inConnessione, "", false);
      start = false;
      echo = pagina.numero;
      sessione_.InviaStringa(pagina.numero, true, start, echo, kFunzione, inConnessione, "", false);
      // A page the host reports as missing ("NON CI SONO") appends nothing, and the next page is
      // asked for.
      if (text::ContainsNoCase(sessione_.GetMessage(1, kFunzione), "NON CI SONO")) continue;
      Accoda(strSchermata, pagina.valori);
    }
    return 0;
  } catch (const ErroreDriver& e) {
    // Only an own error with text overwrites GL_ESITO. Any other failure returns 1 and leaves
    // GL_ESITO as it was.
    if (e.Numero() == kErroreProprio && !e.Descrizione().empty()) GL_ESITO = e.Descrizione();
    return 1;
  } catch (...) {
    return 1;
  }
}

std::int16_t clsST00::EstraiDatiST20(std::string& strSchermata, const std::string& parametro) {
  try {
    bool start = true;
    std::string echo = parametro;
    int inConnessione = 0;
    // The step name passed is "ST20-1"; any answer but kEseguito stops before anything is
    // appended.
    if (sessione_.InviaStringa("*T20" + parametro, true, start, echo, "ST20-1", inConnessione, "", false) !=
        kEseguito) {
      std::string msg = sessione_.GetMessage(1, kFunzione);
      GL_ESITO = Trim(msg).empty() ? kErroreLettura : msg;
      return 1;
    }
    // A message already in GL_ESITO is kept; only an empty one gets the completion text.
    if (GL_ESITO.empty()) GL_ESITO = "Visualizzazione completata.";
    auto dopo = [](const std::string& label, int n) {
      return [label, n] { return ValoreDopoEtichetta(TestoSchermo, label, static_cast<std::int16_t>(n)); };
    };
    Accoda(
        strSchermata,
        {[] { return text::ReplaceAll(ValoreDopoEtichetta(TestoSchermo, "| STATO TARGA   ", 60), "_", ""); },
         dopo("DATA RILASCIO ", 10), dopo("DATA CESSAZIONE ", 10), dopo("CAUSALE CESSAZIONE ", 21),
         [] { return text::Mid(ValoreDopoEtichetta(TestoSchermo, "INIZIO DISPONIBILITA", 15), 2, 12); },
         dopo("CIC ", 9), dopo("MODELLO ", 45), dopo("PRIMA IMMATRICOLAZIONE ", 11),
         dopo("NUMERO C.C. ", 12)});
    return 0;
  } catch (...) {
    return 1;
  }
}

std::int16_t VisualizzaVeicoloST10(OperazioniSessione& sessione, const std::string& chiave,
                                   std::string& strSchermata) {
  if (sessione.SetFunction(kFunzione) != kEseguito) {
    GL_ESITO = "ERRORE DI SISTEMA";
    return 1;
  }
  bool start = true;
  std::string echo = chiave;
  int inConnessione = 0;
  sessione.InviaStringa(kMenu + std::string(7, '\t') + chiave, true, start, echo, "", inConnessione, "",
                        false);
  // The vehicle counts as shown only when the message contains "VISUALIZZAZIONE EFFETTUATA".
  // Otherwise strSchermata is emptied, discarding anything it held.
  GL_ESITO = sessione.GetMessage(1, "");
  if (!text::ContainsNoCase(GL_ESITO, "VISUALIZZAZIONE EFFETTUATA")) {
    strSchermata.clear();
    return 1;
  }
  // The temporary reader shares this session, and its page 1 is the screen this view left showing.
  return clsST00(sessione).EstraiDatiST10(strSchermata, chiave);
}

std::int16_t VisualizzaStatoTargaST20(OperazioniSessione& sessione, const std::string& chiave,
                                      const std::string& codiceFiscale, std::string& strSchermata) {
  if (sessione.SetFunction(kFunzione) != kEseguito) {
    GL_ESITO = "ERRORE DI SISTEMA";
    return 1;
  }
  bool start = true;
  std::string echo = text::Mid(chiave, 1);
  int inConnessione = 0;
  // The menu call's answer goes unchecked. EstraiDatiST20 then sends "*T20" followed by
  // codiceFiscale and judges that answer itself.
  sessione.InviaStringa("*T0002" + chiave, true, start, echo, "ST20", inConnessione, "", false);
  return clsST00(sessione).EstraiDatiST20(strSchermata, codiceFiscale);
}

}  // namespace fendrix
