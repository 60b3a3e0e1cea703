// The registry updates: menu codes 03 to 14, each with its key (the CIC, the plate, or both) and its
// screen; the screen's data changes the registered vehicle in the shared store. A code "ST" at the foot
// prints the update (ST40, ST50 and ST61 first ask for a key press); "AA" records it without printing.
#include <functional>
#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"
#include "sim/mctc/registro.h"
#include "sim/mctc/registro_interno.h"

namespace fendrix::mctc {

using namespace fendrix::text;
using namespace registro;

namespace {

const char* const kTransaction = "ST00";

enum class Chiave { kCic, kTargaCic, kTarga, kCicOTargaInversa };

// What the update does to the vehicle, from the screen on show.
using Modifica = std::function<void(StoredCase&, Form&)>;

struct Aggiornamento {
  const char* codice;  // menu code
  const char* schermata;
  const char* schermo;  // screen code
  Chiave chiave;
  const char* modi;   // codes accepted at the foot, "ST" first
  bool premere;       // the host asks for a key press before printing
  const char* fatto;  // the answer
  Modifica modifica;
};

const char* const kPersona[] = {"Cognome",       "Nome",          "DataNascita", "ProvinciaNascita",
                                "ComuneNascita", "StatoNascita",  "Sesso",       "Denominazione",
                                "CodiceFiscale", "RagioneSociale"};
const char* const kResidenza[] = {"ProvinciaResidenza", "ComuneResidenza", "Toponimo", "Indirizzo",
                                  "NumeroCivico"};

void Copia(StoredCase& c, Form& f, std::initializer_list<const char*> campi) {
  for (const char* n : campi) c.fields[n] = Trim(f.Value(n));
}
void CopiaPersona(StoredCase& c, Form& f) {
  for (const char* n : kPersona) c.fields[n] = Trim(f.Value(n));
}

const std::vector<Aggiornamento>& Tabella() {
  static const std::vector<Aggiornamento> t = {
      {"03", "st30", "*T30", Chiave::kCic, "ST", false, "VARIAZIONE CAUSALE EFFETTUATA",
       [](StoredCase& c, Form& f) { Copia(c, f, {"Causale"}); }},
      {"04", "st40", "*T40", Chiave::kTargaCic, "ST", true, "VARIAZIONE LICENZA EFFETTUATA",
       [](StoredCase& c, Form& f) {
         Copia(c, f, {"Causale", "CategoriaUso", "NumeroLicenza", "DataRilascio", "ComuneConcedente"});
       }},
      {"05", "st50", "*T50", Chiave::kCic, "ST02", true, "ACQUISIZIONE SOGGETTI EFFETTUATA", nullptr},
      {"08", "st60", "*T60", Chiave::kTargaCic, "STAA", false, "VARIAZIONE INTESTATARIO EFFETTUATA",
       [](StoredCase& c, Form& f) {
         CopiaPersona(c, f);
         Copia(c, f, {"Causale"});
       }},
      {"09", "st61", "*T61", Chiave::kCicOTargaInversa, "STAA", true, "VARIAZIONE SOGGETTO EFFETTUATA",
       [](StoredCase& c, Form& f) {
         Copia(c, f,
               {"Cognome", "Nome", "DataNascita", "ProvinciaNascita", "ComuneNascita", "StatoNascita",
                "Sesso", "Denominazione", "CodiceFiscale", "RagioneSociale"});
       }},
      {"10", "st62", "*T62", Chiave::kCic, "ST", false, "CANCELLAZIONE EFFETTUATA",
       [](StoredCase& c, Form&) { c.cancelled = true; }},
      {"11", "st70", "*T70", Chiave::kTarga, "STAA", false, "VARIAZIONE INTESTATARIO EFFETTUATA",
       [](StoredCase& c, Form& f) {
         CopiaPersona(c, f);
         Copia(c, f, {"Causale"});
       }},
      {"12", "st71", "*T71", Chiave::kTarga, "STAA", false, "VARIAZIONE RESIDENZA EFFETTUATA",
       [](StoredCase& c, Form& f) {
         CopiaPersona(c, f);
         for (const char* n : kResidenza) c.fields[n] = Trim(f.Value(n));
       }},
      {"13", "st63", "*T63", Chiave::kCic, "ST", false, "VARIAZIONE UFFICIO EFFETTUATA",
       [](StoredCase& c, Form& f) {
         Copia(c, f, {"UfficioOperativo", "Agenzia"});
       }},
      {"14", "st64", "*T64", Chiave::kCic, "ST", false, "RADIAZIONE EFFETTUATA",
       [](StoredCase& c, Form&) { c.cancelled = true; }},
  };
  return t;
}

const Aggiornamento* PerCodice(const std::string& codice) {
  for (const auto& a : Tabella())
    if (codice == a.codice) return &a;
  return nullptr;
}
const Aggiornamento* PerSchermata(const std::string& nome) {
  for (const auto& a : Tabella())
    if (nome == a.schermata) return &a;
  return nullptr;
}

StoredCase* PerCic(HostSession& s, const std::string& cic) {
  for (const StoredCase* c : s.Config().store.All(kTransaction))
    if (!cic.empty() && c->cic == cic) return const_cast<StoredCase*>(c);
  return nullptr;
}

// The printout of an update: the plate at the end of its second line, the CIC after "(CIC)" and after
// " CIC ".
std::string Stampa(const StoredCase& c, const std::string& fatto) {
  std::vector<std::string> lines = {
      "MOTORIZZAZIONE CIVILE - ARCHIVIO NAZIONALE VEICOLI",
      Pad(fatto, 60) + Pad(c.Get("Targa"), 20),
      "",
      "NUMERO (CIC) " + c.cic + "   CONTRASSEGNO CIC " + c.cic,
      "TELAIO         " + c.Get("Telaio"),
      "INTESTATARIO   " + Trim(c.Get("Cognome") + " " + c.Get("Nome") + " " + c.Get("Denominazione")),
      "",
      "",
      "",
      "FINE STAMPA",
  };
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

void MostraSchermata(HostSession& s, const Aggiornamento& a, const StoredCase& c) {
  s.InCorso().clear();
  s.InCorso()["Cic"] = c.cic;
  if (!s.ShowScreen(a.schermata, a.schermo)) return;
  Form& f = s.Screen();
  f.SetValue("Targa", PlateShown(c.Get("TipoTarga"), c.Get("Targa")));
  f.SetValue("CIC", c.cic);
  f.SetValue("Telaio", c.Get("Telaio"));
  // A full-row notice (80 columns, not an error) names the vehicle the screen changes.
  s.Answer(Pad("VEICOLO " + PlateShown(c.Get("TipoTarga"), c.Get("Targa")) + "  CIC " + c.cic, 58) +
           "DIGITARE LE VARIAZIONI");
}

// The update done: the answer, then (ST) the printout, after a key press where the host asks for one.
void Fatto(HostSession& s, const Aggiornamento& a, const std::string& modo, const std::string& cic) {
  const bool stampa = modo == "ST";
  std::string risposta = std::string(a.fatto) + (stampa ? " - STAMPA IN CORSO" : " - SENZA STAMPA");
  auto fine = [risposta, stampa, cic, fatto = std::string(a.fatto)](HostSession& h) {
    h.Answer(risposta);
    h.Screen().FocusFunctionField();
    if (const StoredCase* c = PerCic(h, cic); c && stampa) h.Print(Stampa(*c, fatto));
  };
  if (!a.premere) return fine(s);
  // A full-row notice of 80 columns: the host's answer to the last code typed on the screen.
  s.Answer(Pad(a.fatto, 52) + "PREMERE INVIO PER PROSEGUIRE");
  s.AwaitEnter(fine);
}

void Trasmissione(HostSession& s) {
  Form& f = s.Screen();
  const Aggiornamento* a = PerSchermata(f.Screen()->name);
  StoredCase* c = PerCic(s, s.InCorso()["Cic"]);
  if (!a || !c) {
    s.Answer(msg::kRegistroOutOfSequence);
    return;
  }
  const ScreenDef* def = f.Screen();
  if (def->Field("Matricola") && Trim(f.Value("Matricola")) != s.Operatore()->code.substr(0, 8))
    return Refuse(s, msg::kOperatorMismatch, "Matricola");
  if (def->Field("Agenzia") && Trim(f.Value("Agenzia")).size() != 4)
    return Refuse(s, msg::kRegistroAgencyWrong, "Agenzia");
  if (def->Field("Cognome") && Trim(f.Value("Cognome")).empty() && Trim(f.Value("Denominazione")).empty())
    return Refuse(s, msg::kNameMissing, "Cognome");
  const std::string modo = Upper(Trim(f.Value("Modo")));
  const std::string modi = a->modi;
  bool ammesso = false;
  for (std::size_t i = 0; i + 1 < modi.size(); i += 2) ammesso = ammesso || modi.substr(i, 2) == modo;
  if (!ammesso) return Refuse(s, msg::kRegistroBadMode, "Modo");

  if (std::string(a->codice) == "05") {
    // The first person is the new principal one; with 02 the host asks for the second on ST51.
    for (const auto& n : InputFields(def)) s.InCorso()[n] = Trim(f.Value(n));
    if (modo == "02") {
      const std::string cic = c->cic;
      if (!s.ShowScreen("st51", "*T51")) return;
      s.Screen().SetValue("Targa", PlateShown(c->Get("TipoTarga"), c->Get("Targa")));
      s.Screen().SetValue("CIC", cic);
      return;
    }
    for (const auto& [n, v] : s.InCorso())
      if (n != "Cic" && n != "Matricola" && n != "Agenzia") c->fields[n] = v;
    s.Config().store.Save();
    return Fatto(s, *a, "ST", c->cic);
  }
  if (a->modifica) a->modifica(*c, f);
  s.Config().store.Save();
  Fatto(s, *a, modo, c->cic);
}

// ST51: the second person kept; ST50 again with its data and the cursor on its code.
void SecondoSoggetto(HostSession& s) {
  Form& f = s.Screen();
  StoredCase* c = PerCic(s, s.InCorso()["Cic"]);
  if (!c) {
    s.Answer(msg::kRegistroOutOfSequence);
    return;
  }
  for (const auto& n : InputFields(f.Screen())) s.InCorso()[n] = Trim(f.Value(n));
  const Aggiornamento& a = *PerCodice("05");
  if (!s.ShowScreen(a.schermata, a.schermo)) return;
  Form& g = s.Screen();
  g.SetValue("Targa", PlateShown(c->Get("TipoTarga"), c->Get("Targa")));
  g.SetValue("CIC", c->cic);
  for (const auto& n : InputFields(g.Screen())) g.SetValue(n, s.InCorso()[n]);
  FocusModo(s);
}

}  // namespace

bool MenuAggiornamento(HostSession& s, const std::string& codice) {
  const Aggiornamento* a = PerCodice(codice);
  if (!a) return false;
  Form& f = s.Screen();
  const std::string tipo = Upper(Trim(f.Value("TipoTarga")));
  const std::string targa = Upper(Trim(f.Value("Targa")));
  const std::string cic = Trim(f.Value("CIC"));
  StoredCase* c = nullptr;
  switch (a->chiave) {
    case Chiave::kCic:
      c = PerCic(s, cic);
      break;
    case Chiave::kTargaCic:
      c = PerCic(s, cic);
      if (c && (c->Get("TipoTarga") != tipo || c->Get("Targa") != targa)) c = nullptr;
      break;
    case Chiave::kTarga:
      c = s.Config().store.Find(kTransaction, tipo + targa);
      break;
    case Chiave::kCicOTargaInversa: {
      // For 09 the key is the CIC, or the plate written first and its type after it.
      c = PerCic(s, cic);
      const std::string chiave = Upper(f.Value("TipoTarga") + f.Value("Targa"));
      if (!c && Trim(chiave).size() > 1) {
        const std::string piena = Pad(chiave, 9);
        c = s.Config().store.Find(kTransaction, Trim(piena.substr(8, 1)) + Trim(piena.substr(0, 8)));
      }
      break;
    }
  }
  if (!c || c->cancelled) {
    Refuse(s, msg::kRegistroNotThere, a->chiave == Chiave::kTarga ? "Targa" : "CIC");
    return true;
  }
  MostraSchermata(s, *a, *c);
  return true;
}

void RegisterAggiornamenti(HostApplication& app) {
  for (const auto& a : Tabella()) app.transmissions[a.schermata] = Trasmissione;
  app.transmissions["st51"] = SecondoSoggetto;
}

}  // namespace fendrix::mctc
