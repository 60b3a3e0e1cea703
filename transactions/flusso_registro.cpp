/*
 * Runs the sequence shared by the registry transactions. Leggi loads the case document and keeps
 * its fields by name along with its persons, and RiempiTab turns empty values into tabs. Funzione
 * selects ST00 on the host and Menu sends the menu string. Screens are then typed and
 * MessaggioObbligatorio or RichiestaTasto reads the host's answer. Esegui wraps it all, turning
 * any raised failure into result 1 with its text in GL_ESITO, and empties fields and persons
 * afterwards, so each run reads afresh.
 */
#include "transactions/flusso_registro.h"

#include <algorithm>

#include "common/text.h"
#include "platform/event_loop.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"

namespace fendrix {

using text::Trim;

namespace {

// Used both as the schema file name under the schema folder and as the host function code for
// every registry transaction.
constexpr const char* kFunzioneRegistro = "ST00";
constexpr int kPausaMessaggio = 300;  // the host's answer to an update takes a moment to be drawn

// Maps an element name to the person field it fills by a linear search of the table; an unknown
// name gives null.
std::string* CampoPersona(PersonaRegistro& p, const std::string& nome) {
  static const std::pair<const char*, std::string PersonaRegistro::*> kCampi[] = {
      {"Ruolo", &PersonaRegistro::Ruolo},
      {"Nome", &PersonaRegistro::Nome},
      {"Cognome", &PersonaRegistro::Cognome},
      {"Sesso", &PersonaRegistro::Sesso},
      {"CodiceFiscale", &PersonaRegistro::CodiceFiscale},
      {"DataNascita", &PersonaRegistro::DataNascita},
      {"StatoNascita", &PersonaRegistro::StatoNascita},
      {"ComuneNascita", &PersonaRegistro::ComuneNascita},
      {"ProvinciaNascita", &PersonaRegistro::ProvinciaNascita},
      {"Denominazione", &PersonaRegistro::Denominazione},
      {"RagioneSociale", &PersonaRegistro::RagioneSociale},
      {"Rappresentante", &PersonaRegistro::Rappresentante},
      {"ComuneResidenza", &PersonaRegistro::ComuneResidenza},
      {"ProvinciaResidenza", &PersonaRegistro::ProvinciaResidenza},
      {"Toponimo", &PersonaRegistro::Toponimo},
      {"Indirizzo", &PersonaRegistro::Indirizzo},
      {"NumeroCivico", &PersonaRegistro::NumeroCivico},
      {"ScadenzaLeasing", &PersonaRegistro::ScadenzaLeasing},
  };
  for (const auto& [n, campo] : kCampi)
    if (nome == n) return &(p.*campo);
  return nullptr;
}

void TabSeVuoto(std::string& f) {
  // An empty value becomes a single tab, so the host field is passed over and later fields keep
  // their place.
  if (f.empty()) f = "\t";
}

}  // namespace

// A blank or all-space string is replaced by the marker NoStringa before it is sent.
std::string StringaRegistro(const std::string& s) { return Trim(s).empty() ? "NoStringa" : s; }

// The ten identity fields of a person in the host's order, without residence, representative or
// leasing date.
std::string PersonaBreve(const PersonaRegistro& p) {
  return p.Cognome + p.Nome + p.DataNascita + p.ProvinciaNascita + p.ComuneNascita + p.StatoNascita +
         p.Sesso + p.Denominazione + p.CodiceFiscale + p.RagioneSociale;
}

FlussoRegistro::FlussoRegistro(OperazioniSessione& sessione, const char* codice)
    : sessione_(sessione), codice_(codice) {}

void FlussoRegistro::Leggi(const std::string& XMLFilePath, const std::string& ResXSDPath,
                           std::initializer_list<const char*> campi, std::initializer_list<const char*> corti,
                           Persone persone, std::initializer_list<const char*> campiPersona) {
  // Every transaction validates against ST00.xsd, whatever its own code; a schema, parse or
  // validation failure raises here, before anything is sent.
  DocumentoPratica doc(XMLFilePath, ResXSDPath, kFunzioneRegistro);
  // TipoPratica must parse as a 16-bit number, else failure 13; its value is discarded.
  doc.CampoIntero("TipoPratica");  // must be a number; not used further
  for (const char* c : campi) {
    // Each element must exist and have a declared width, else failure 91; its text comes back
    // padded to that width.
    std::string valore = doc.CampoDelNodo(c, 0);
    // Identifiers the host takes one character shorter than the schema allows.
    if (std::find_if(corti.begin(), corti.end(), [&](const char* k) { return std::string(k) == c; }) !=
        corti.end())
      valore = text::Left(valore, text::Length(valore) > 0 ? text::Length(valore) - 1 : 0);
    // A shortened value, for example IdPratica "AB" padded to a width of 10, is stored as its
    // first 9 characters.
    campi_[c] = valore;
  }
  // Builds the k-th person from the k-th occurrence of each listed element; each listed name must
  // be one of CampoPersona's table.
  auto leggiPersona = [&](std::size_t k) {
    PersonaRegistro p;
    for (const char* c : campiPersona) *CampoPersona(p, c) = doc.CampoDelNodo(c, k);
    return p;
  };
  if (persone == Persone::kSoggetti) {
    bool trovato = false;
    // Soggetto elements are counted from 0 until one is missing; a missing person element within
    // one raises 91.
    for (std::size_t k = 0; doc.Presente("Soggetto", k); ++k) {
      persone_.push_back(leggiPersona(k));
      // Ruolo comes padded, hence the trim. Only the first subject with role 1 becomes the
      // principal; with none, the index stays as it was.
      if (!trovato && Trim(persone_.back().Ruolo) == "1") {
        principale_ = k;
        trovato = true;
      }
    }
  } else if (persone == Persone::kPrima) {
    // kPrima reads only occurrence 0; kNessuna reads no person.
    persone_.push_back(leggiPersona(0));
  }
  // The count of persons actually read, kept before the padding below.
  numeroPersone_ = persone_.size();
  // At least two entries always exist, so Persona(1) and a principal index of 0 stay inside the
  // vector. For example, one subject read gives numeroPersone_ 1 and a blank second person.
  if (persone_.size() < 2) persone_.resize(2);
}

const std::string& FlussoRegistro::operator[](const std::string& elemento) const {
  // A name that was not read gives this shared empty string, not a tab, since RiempiTab only
  // touches stored values.
  static const std::string kVuoto;
  auto it = campi_.find(elemento);
  return it == campi_.end() ? kVuoto : it->second;
}

const PersonaRegistro& FlussoRegistro::Principale() const { return persone_[principale_]; }

const PersonaRegistro& FlussoRegistro::Persona(std::size_t indice) const {
  // Past the end, a shared blank person is returned whose fields are empty rather than tabs.
  static const PersonaRegistro kNessuna;
  return indice < persone_.size() ? persone_[indice] : kNessuna;
}

// Meant to run after Leggi: the stored fields and every person, padding ones included, get tabs in
// place of empty values.
void FlussoRegistro::RiempiTab() {
  for (auto& [nome, valore] : campi_) TabSeVuoto(valore);
  for (PersonaRegistro& p : persone_)
    for (std::string* f : {&p.Ruolo, &p.Nome, &p.Cognome, &p.Sesso, &p.CodiceFiscale, &p.DataNascita,
                           &p.StatoNascita, &p.ComuneNascita, &p.ProvinciaNascita, &p.Denominazione,
                           &p.RagioneSociale, &p.Rappresentante, &p.ComuneResidenza, &p.ProvinciaResidenza,
                           &p.Toponimo, &p.Indirizzo, &p.NumeroCivico, &p.ScadenzaLeasing})
      TabSeVuoto(*f);
}

void FlussoRegistro::Funzione() {
  // kEseguito is the only accepted result; anything else is failure 100 with its own text.
  if (sessione_.SetFunction(kFunzioneRegistro) != kEseguito)
    throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
}

void FlussoRegistro::Menu(const std::string& stringa, const std::string& eco, bool blocco) {
  // With blocco false, GL_BLOCCO stays as the caller left it.
  if (blocco) GL_BLOCCO = "SET";
  bool inizio = true;
  std::string echo = eco;
  int inConnessione = 0;
  // The string is transmitted at once with the start flag set, and the echo is what must appear. A
  // failure carries an empty text, so Esegui fetches the host's message for it.
  if (sessione_.InviaStringa(stringa, true, inizio, echo, "", inConnessione, "", false) != kEseguito)
    throw ErroreDriver(kErroreProprio, "");
}

std::int16_t FlussoRegistro::Schermata(const std::string& blocco, const std::string& stringa,
                                       const std::string& eco, const std::string& funzione, bool trasmetti,
                                       bool inizio, const std::string& acquisizione) {
  GL_BLOCCO = blocco;
  bool start = inizio;
  std::string echo = eco;
  int inConnessione = 0;
  // The send's result is returned unchecked; callers that ignore it rely on the message read
  // afterwards.
  return sessione_.InviaStringa(stringa, trasmetti, start, echo, funzione, inConnessione, acquisizione,
                                false);
}

void FlussoRegistro::SchermataObbligatoria(const std::string& blocco, const std::string& stringa,
                                           const std::string& eco, const std::string& funzione,
                                           bool trasmetti, bool inizio, const std::string& acquisizione) {
  // A failure here has an empty text, which Esegui replaces with the host's message under the
  // transaction's code.
  if (Schermata(blocco, stringa, eco, funzione, trasmetti, inizio, acquisizione) != kEseguito)
    throw ErroreDriver(kErroreProprio, "");
}

std::int32_t FlussoRegistro::MessaggioObbligatorio(const std::string& tipo) {
  platform::Sleep(kPausaMessaggio);
  GL_ESITO = sessione_.GetMessage(1, tipo);
  // A blank message raises with a text of its own, so Esegui shows Timeout di funzione as it
  // stands.
  if (Trim(GL_ESITO).empty()) throw ErroreDriver(kErroreProprio, "Timeout di funzione");
  return 0;
}

std::int32_t FlussoRegistro::RichiestaTasto(const std::string& tipo) {
  GL_ESITO = sessione_.GetMessage(1, tipo);
  // Success only when the host's message asks for a key press (PREMERE, in any case); otherwise
  // TargaDiRitorno is emptied and 1 returned, with the message left in GL_ESITO.
  if (text::ContainsNoCase(GL_ESITO, "PREMERE")) return 0;
  TargaDiRitorno.clear();
  return 1;
}

std::int32_t FlussoRegistro::Esegui(const std::function<std::int32_t()>& corpo) {
  std::int32_t esito = 1;
  try {
    esito = corpo();
  } catch (const ErroreDriver& e) {
    // An empty failure 100 means a send was refused: the host's current message under codice_
    // becomes the esito, or Timeout di funzione when it is blank.
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      std::string msg = sessione_.GetMessage(1, codice_);
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione" : msg;
    } else {
      GL_ESITO = e.Descrizione();
    }
    esito = 1;
  } catch (const std::exception& e) {
    GL_ESITO = e.what();
    esito = 1;
  } catch (...) {
    GL_ESITO = "Errore imprevisto";
    esito = 1;
  }
  // Cleared on every path, success or failure, so nothing read in one run leaks into the next on
  // the same FlussoRegistro.
  campi_.clear();
  persone_.clear();
  numeroPersone_ = principale_ = 0;
  return esito;
}

}  // namespace fendrix
