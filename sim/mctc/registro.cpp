/*
 * Runs the vehicle registry's menu, acquisition screens, enquiry pages and plate-status screen,
 * wired into the host by RegisterRegistro. A menu transmission does one of four things: it starts
 * an acquisition, shows a stored vehicle, shows a plate's status, or hands any other code to
 * MenuAggiornamento. Starting an acquisition clears the session's in-progress map, seeds it with
 * plate type and plate, and opens ST10. Each acquisition screen checks its fields, copies its
 * input fields into that map, then follows the code at its foot to another screen or, with "ST",
 * books the record, gives it a CIC, saves and prints after a key press. Enquiry and status screens
 * find the stored case again by the key rebuilt from the plate on show.
 */
#include "sim/mctc/registro.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"
#include "sim/mctc/registro_interno.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace registro {

// The input fields each acquisition screen contributes to the record (the code at the foot aside).
std::vector<std::string> InputFields(const ScreenDef* def) {
  std::vector<std::string> names;
  // A null screen gives no names, and the foot code "Modo" is never stored, so refilling ST10
  // never restores a navigation code.
  if (def)
    for (const auto& f : def->fields)
      if (!f.display && f.name != "Modo") names.push_back(f.name);
  return names;
}

std::string Pad(const std::string& s, size_t width) {
  // Truncates and then pads with spaces, so the result is always exactly `width` long: Pad("ABC",
  // 5) is "ABC  " and Pad("ABCDEF", 3) is "ABC".
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Slashed(const std::string& ddmmyyyy) {
  // A blank value, or one shorter than eight characters, comes back trimmed and without slashes;
  // "01022020" becomes "01/02/2020", and anything past the eighth character is dropped.
  if (Trim(ddmmyyyy).empty() || ddmmyyyy.size() < 8) return Trim(ddmmyyyy);
  return ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(4, 4);
}

// The type comes first, so "A" and "AB123CD" show as "A/AB123CD".
std::string PlateShown(const std::string& tipo, const std::string& targa) { return tipo + "/" + targa; }

// "T/PLATE" of a display field back to the store's key.
std::string KeyOfShown(const std::string& shown) { return ReplaceAll(Trim(shown), "/", ""); }

void Refuse(HostSession& s, const std::string& text, const std::string& field) {
  s.Answer(text);
  const ScreenDef* def = s.Screen().Screen();
  // Every field with that name gets the focus in turn, so the last one wins; with no such field
  // the focus stays where it was, and the refusal text is still shown.
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == field) s.Screen().FocusField(static_cast<int>(i));
}

void FocusModo(HostSession& s) {
  const ScreenDef* def = s.Screen().Screen();
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == "Modo") s.Screen().FocusField(static_cast<int>(i));
}

}  // namespace registro

using namespace registro;

namespace {

// The store's transaction for registry vehicles; every lookup in this file uses it.
const char* const kTransaction = "ST00";
const char* const kMenuCode = "*T00";
const char* const kMenu = "registro";
const char* const kST10 = "st10";
const char* const kST11 = "st11";
const char* const kST12 = "st12";
const char* const kST13 = "st13";
const char* const kPage1 = "st10-pag1";
const char* const kStatus = "st20";
const char* const kSecond = "P2.";  // the second person's fields

// True as soon as one of the named fields is not empty.
bool Any(const StoredCase& c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!c.Get(n).empty()) return true;
  return false;
}

// --- acquisition ---

// Opens an acquisition screen for the vehicle in progress, its plate on show; ST10 comes back with
// everything typed so far and the cursor on its code.
void ShowAcquisitionScreen(HostSession& s, const char* name, const char* code) {
  auto& pending = s.InCorso();
  // If the screen cannot be shown, nothing is filled in.
  if (!s.ShowScreen(name, code)) return;
  Form& f = s.Screen();
  f.SetValue("Targa", PlateShown(pending["TipoTarga"], pending["Targa"]));
  if (std::string(name) == kST10) {
    for (const auto& n : InputFields(f.Screen())) f.SetValue(n, pending[n]);
    FocusModo(s);
  }
}

void Keep(HostSession& s) {
  Form& f = s.Screen();
  // Each input field of the screen on show replaces the kept value of the same name, blanks
  // included, so clearing a field on screen clears it in the record.
  for (const auto& n : InputFields(f.Screen())) s.InCorso()[n] = Trim(f.Value(n));
}

void AcquisitionDone(HostSession& s) {
  // The map is moved out and then cleared, so the session no longer holds a plate and InProgress
  // refuses any further acquisition transmission.
  auto pending = std::move(s.InCorso());
  s.InCorso().clear();
  StoredCase c;
  c.transaction = kTransaction;
  c.operatorCode = s.Operatore()->code;
  NowText(c.bookedOn, c.bookedAt);
  c.fields = std::move(pending);
  c.fields["TipoVeicolo"] = c.fields["TipoTarga"];
  // Counted before booking: with two registry cases already stored, this vehicle gets number 3.
  const std::size_t numero = s.Config().store.All(kTransaction).size() + 1;
  const std::string key = s.Config().store.Book(std::move(c)).Key();
  // The registry numbers its own vehicles' CICs, whatever else the host has booked.
  StoredCase& stored = *s.Config().store.Find(kTransaction, key);
  char cic[16];
  // The CIC is 51000000 plus seven times the number, printed as eight digits; the first vehicle
  // gets 51000007 and the third 51000021.
  std::snprintf(cic, sizeof cic, "%08u", 51000000u + static_cast<unsigned>(numero) * 7u);
  stored.cic = cic;
  // Saved only after the CIC is set, so the stored copy carries it.
  s.Config().store.Save();
  // The host confirms, then waits for a key press before it prints the registration.
  s.Answer(msg::kRegistroAcquired);
  // The lambda keeps only the key and looks the case up again when Enter comes; it prints only if
  // the case is still in the store then.
  s.AwaitEnter([key](HostSession& h) {
    const StoredCase* c = h.Config().store.Find(kTransaction, key);
    h.Answer(msg::kRegistroPrinting);
    h.Screen().FocusFunctionField();
    if (c) h.Print(RegistroPrintout(*c));
  });
}

// The code at the foot of an acquisition screen: where the record goes next.
void Next(HostSession& s, const std::string& modo, std::initializer_list<const char*> allowed) {
  bool ok = false;
  // Every list holds "ST", so booking is always allowed; any other code must appear in the
  // screen's own list.
  for (const char* a : allowed) ok = ok || modo == a;
  if (!ok) {
    Refuse(s, msg::kRegistroBadMode, "Modo");
    return;
  }
  if (modo == "ST") return AcquisitionDone(s);
  if (modo == "01") return ShowAcquisitionScreen(s, kST10, "*T10");
  if (modo == "02") return ShowAcquisitionScreen(s, kST11, "*T11");
  if (modo == "03") return ShowAcquisitionScreen(s, kST12, "*T12");
  // The lists hold only "ST" and "01" to "04", so this line is reached only with "04", which opens
  // ST13.
  ShowAcquisitionScreen(s, kST13, "*T13");
}

bool InProgress(HostSession& s) {
  // A map without "Targa" means no acquisition was started from the menu, or the last one was
  // already booked or left through the menu.
  if (!s.InCorso().count("Targa")) {
    s.Answer(msg::kRegistroOutOfSequence);
    s.Screen().FocusFunctionField();
    return false;
  }
  return true;
}

void TransmitST10(HostSession& s) {
  if (!InProgress(s)) return;
  Form& f = s.Screen();
  const std::string matricola = Trim(f.Value("Matricola"));
  const std::string persone = Trim(f.Value("NumeroPersone"));
  std::pair<std::string, std::string> error;
  // The operator number is compared with characters 2 to 7 of the operator code, that is six
  // characters starting at the third.
  if (matricola != s.Operatore()->code.substr(2, 6)) {
    error = {msg::kOperatorMismatch, "Matricola"};
  } else if (Trim(f.Value("UfficioOperativo")).empty()) {
    error = {msg::kRegistroOfficeMissing, "UfficioOperativo"};
  } else if (Trim(f.Value("Agenzia")).size() != 4) {
    error = {msg::kRegistroAgencyWrong, "Agenzia"};
  } else if (Trim(f.Value("IdPratica")).empty()) {
    error = {msg::kRegistroCaseMissing, "IdPratica"};
  } else if (Trim(f.Value("Telaio")).empty()) {
    error = {msg::kRegistroChassisMissing, "Telaio"};
  } else if (persone.size() != 1 || persone[0] < '0' || persone[0] > '9') {
    error = {msg::kRegistroPersonsWrong, "NumeroPersone"};
  } else if (persone != "0" && Trim(f.Value("Cognome")).empty() && Trim(f.Value("Denominazione")).empty()) {
    // A vehicle may be recorded with no person; one that names persons names the principal one.
    error = {msg::kNameMissing, "Cognome"};
  }
  const std::pair<const char*, const char*> dates[] = {{"InizioCircolazione", "INIZIO CIRCOLAZIONE"},
                                                       {"DataNascita", "NASCITA"},
                                                       {"DataRilascio", "RILASCIO"}};
  for (const auto& [field, what] : dates) {
    std::string v = f.Value(field);
    // A date is checked only while no earlier error exists, so just the first fault is reported;
    // blank dates pass.
    if (error.first.empty() && !Trim(v).empty() && !ValidDate8(v)) error = {msg::DateWrong(what), field};
  }
  if (!error.first.empty()) {
    Refuse(s, error.first, error.second);
    return;
  }
  // Values are kept before the foot code is checked, so a refused code still leaves the typed data
  // in the record in progress.
  Keep(s);
  Next(s, Upper(Trim(f.Value("Modo"))), {"ST", "02", "03", "04"});
}

void TransmitST11(HostSession& s) {
  if (!InProgress(s)) return;
  Form& f = s.Screen();
  // A blank screen is no second person at all; a person needs a name.
  bool any = false;
  // Any non-blank input field counts as a second person being entered.
  for (const auto& n : InputFields(f.Screen())) any = any || !Trim(f.Value(n)).empty();
  if (any && Trim(f.Value("P2.Cognome")).empty() && Trim(f.Value("P2.Denominazione")).empty()) {
    Refuse(s, msg::kNameMissing, "P2.Cognome");
    return;
  }
  // A blank ST11 keeps nothing, so second-person values kept earlier stay as they were.
  if (any) Keep(s);
  Next(s, Upper(Trim(f.Value("Modo"))), {"ST", "01", "03", "04"});
}

void TransmitST12(HostSession& s) {
  if (!InProgress(s)) return;
  Form& f = s.Screen();
  std::string d = f.Value("DataRevisione");
  // A blank revision date is allowed; a typed one must be a valid eight-digit date.
  if (!Trim(d).empty() && !ValidDate8(d)) {
    Refuse(s, msg::DateWrong("REVISIONE"), "DataRevisione");
    return;
  }
  Keep(s);
  Next(s, Upper(Trim(f.Value("Modo"))), {"ST", "01", "04"});
}

void TransmitST13(HostSession& s) {
  if (!InProgress(s)) return;
  Form& f = s.Screen();
  const std::string posti = Trim(f.Value("Posti"));
  // Only blank and "00" are refused; "0" or "000" pass as written.
  if (posti.empty() || posti == "00") {
    Refuse(s, msg::kRegistroSeatsWrong, "Posti");
    return;
  }
  Keep(s);
  Next(s, Upper(Trim(f.Value("Modo"))), {"ST", "01"});
}

// --- enquiry ---

void FillPerson(Form& f, const StoredCase& c, const std::string& prefix) {
  // With the prefix "P2.", g("Nome") reads "P2.Nome"; with an empty prefix it reads the principal
  // person's field.
  auto g = [&](const char* n) { return c.Get(prefix + n); };
  f.SetValue("Nome", g("Nome"));
  f.SetValue("Cognome", g("Cognome"));
  f.SetValue("DataNascita", Slashed(g("DataNascita")));
  // The slash is always written, so an empty place of birth shows as "/".
  f.SetValue("LuogoNascita", g("ComuneNascita") + "/" + g("ProvinciaNascita"));
  f.SetValue("StatoNascita", g("StatoNascita"));
  f.SetValue("Sesso", g("Sesso"));
  f.SetValue("Denominazione", g("Denominazione"));
  f.SetValue("CodiceFiscale", g("CodiceFiscale"));
  f.SetValue("RagioneSociale", g("RagioneSociale"));
  f.SetValue("Rappresentante", g("Rappresentante"));
  f.SetValue("Residenza", g("ComuneResidenza") + "/" + g("ProvinciaResidenza"));
  // The street type is padded to 5 and the street to 34, so the civic number always follows 41
  // characters.
  f.SetValue("Indirizzo", Pad(g("Toponimo"), 5) + " " + Pad(g("Indirizzo"), 34) + " " + g("NumeroCivico"));
}

void ShowPage1(HostSession& s, const StoredCase& c) {
  if (!s.ShowScreen(kPage1)) return;
  Form& f = s.Screen();
  auto g = [&](const char* n) { return c.Get(n); };
  f.SetValue("Targa", PlateShown(g("TipoTarga"), g("Targa")));
  f.SetValue("UfficioOperativo", g("UfficioOperativo"));
  f.SetValue("Agenzia", g("Agenzia"));
  f.SetValue("Telaio", g("Telaio"));
  f.SetValue("Omologazione", g("Omologazione"));
  f.SetValue("Antifalsificazione", g("Antifalsificazione"));
  f.SetValue("Circolante", g("Circolante"));
  f.SetValue("InizioCircolazione", Slashed(g("InizioCircolazione")));
  FillPerson(f, c, "");
  f.SetValue("NumeroPersone", g("NumeroPersone"));
  // Category and use: "M1/P".
  const std::string cat = Pad(g("CategoriaUso"), 3);
  // Padded to three characters before splitting: "M1P" shows as "M1/P" and "M1" as "M1/ "; a blank
  // value shows nothing.
  f.SetValue("CategoriaUso", Trim(cat).empty() ? "" : cat.substr(0, 2) + "/" + cat.substr(2));
  f.SetValue("NumeroLicenza", g("NumeroLicenza"));
  f.SetValue("DataRilascio", Slashed(g("DataRilascio")));
  f.SetValue("ComuneConcedente", g("ComuneConcedente"));
  s.Answer(msg::kRegistroViewDone);
}

void ShowPage(HostSession& s, const StoredCase& c, const std::string& page) {
  auto g = [&](const char* n) { return c.Get(n); };
  const std::string plate = PlateShown(g("TipoTarga"), g("Targa"));
  if (page == "02") {
    // Page 02 needs at least a surname, a company name or a fiscal code for the second person.
    if (!Any(c, {"P2.Cognome", "P2.Denominazione", "P2.CodiceFiscale"}))
      return s.Answer(msg::kRegistroNoSecondPerson);
    if (!s.ShowScreen("st10-pag2")) return;
    FillPerson(s.Screen(), c, kSecond);
    s.Screen().SetValue("ScadenzaLeasing", Slashed(g("P2.ScadenzaLeasing")));
  } else if (page == "03") {
    if (!Any(c, {"CodiceRevisione", "EsitoRevisione", "MarcaRevisione", "DataRevisione"}))
      return s.Answer(msg::kRegistroNoLastTest);
    if (!s.ShowScreen("st10-pag3")) return;
    Form& f = s.Screen();
    f.SetValue("CodiceRevisione", g("CodiceRevisione"));
    f.SetValue("EsitoRevisione", g("EsitoRevisione"));
    f.SetValue("MarcaRevisione", g("MarcaRevisione"));
    f.SetValue("DataRevisione", Slashed(g("DataRevisione")));
  } else if (page == "04") {
    if (!Any(c, {"FabbricaTipo", "Posti"})) return s.Answer(msg::kRegistroNoTechnical);
    if (!s.ShowScreen("st10-pag4")) return;
    Form& f = s.Screen();
    for (const char* n :
         {"FabbricaTipo",  "Motore",      "Cilindrata",   "PotenzaMin",      "Cambio",
          "Carter",        "Cilindro",    "Testata",      "CondAspirazione", "CondAspirazioneMin",
          "Carburante",    "PuleggiaM",   "PuleggiaC",    "Limitatore",      "SilenziatoreA",
          "SilenziatoreS", "DBControllo", "DBControlloA", "Posti",           "Lunghezza",
          "Larghezza",     "Massa"})
      f.SetValue(n, g(n));
    // Power in kW with one decimal: "0007,5".
    const std::string kw = g("Potenza");
    // The last digit becomes the decimal, so "00075" shows as "0007,5"; a value of one character
    // is shown as it is.
    f.SetValue("Potenza", kw.size() < 2 ? kw : kw.substr(0, kw.size() - 1) + "," + kw.substr(kw.size() - 1));
  } else {
    return s.Answer(msg::kRegistroBadPage);
  }
  // Set after the page's screen is open; a refusal or a failed screen returns before this and
  // leaves the old screen alone.
  s.Screen().SetValue("Targa", plate);
  s.Answer(msg::kViewDone);
  s.Screen().FocusFunctionField();
}

void TransmitPage1(HostSession& s) {
  Form& f = s.Screen();
  // The plate on page 1 is turned back into the store key by removing its slash.
  const StoredCase* c = s.Config().store.Find(kTransaction, KeyOfShown(f.Value("Targa")));
  if (!c) return s.Answer(msg::kRegistroNotThere);
  // Pages other than 02, 03 and 04 get the bad-page answer inside ShowPage.
  ShowPage(s, *c, Trim(f.Value("Pagina")));
}

// --- plate status ---

void ShowStatus(HostSession& s, const StoredCase& c) {
  if (!s.ShowScreen(kStatus, "*T20")) return;
  s.Screen().SetValue("Targa", PlateShown(c.Get("TipoTarga"), c.Get("Targa")));
  s.Answer(msg::kRegistroAskFiscalCode);
}

void TransmitStatus(HostSession& s) {
  Form& f = s.Screen();
  // Rows 16 to 20 are blanked first, so a refused fiscal code leaves no earlier status on screen.
  for (int r = 16; r <= 20; ++r) f.SetValue("Riga" + std::to_string(r), "");
  const StoredCase* c = s.Config().store.Find(kTransaction, KeyOfShown(f.Value("Targa")));
  if (!c) return s.Answer(msg::kRegistroNotThere);
  // Both sides are upper-cased, so the fiscal code is matched without regard to case.
  if (Upper(Trim(f.Value("CodiceFiscale"))) != Upper(c->Get("CodiceFiscale")))
    return Refuse(s, msg::kRegistroFiscalCodeMismatch, "CodiceFiscale");
  const std::string stato = c->cancelled ? "CESSATA" : "ASSEGNATA - VEICOLO IN CIRCOLAZIONE";
  // The status is followed by underscores up to 60 characters: "CESSATA" (7) gets 53 and the
  // in-circulation text (35) gets 25.
  f.SetValue("Riga16", "| STATO TARGA   " + stato + std::string(60 - stato.size(), '_'));
  // The booking date is shown both as the release date and as the start of availability.
  f.SetValue("Riga17", Pad("DATA RILASCIO " + c->bookedOn, 26) + "DATA CESSAZIONE ");
  f.SetValue("Riga18", Pad("CAUSALE CESSAZIONE ", 41) + "INIZIO DISPONIBILITA: " + c->bookedOn);
  f.SetValue("Riga19", Pad("CIC " + c->cic, 15) + "MODELLO " + c->Get("FabbricaTipo"));
  f.SetValue("Riga20", Pad("PRIMA IMMATRICOLAZIONE " + Slashed(c->Get("InizioCircolazione")), 36) +
                           "NUMERO C.C. CC" + c->cic);
  // Clears row 24 so no earlier refusal stays under the status.
  f.Message(24, "");
  f.FocusFunctionField();
}

// --- menu ---

void TransmitMenu(HostSession& s) {
  Form& f = s.Screen();
  const std::string codice = Trim(f.Value("Codice"));
  const std::string tipo = Upper(Trim(f.Value("TipoTarga")));
  const std::string targa = Upper(Trim(f.Value("Targa")));
  const std::string chiave = Upper(Trim(f.Value("Chiave")));
  // Code 01 with a key shows page 1 straight from the store, and the plate fields are not read.
  if (codice == "01" && !chiave.empty()) {
    const StoredCase* c = s.Config().store.Find(kTransaction, chiave);
    if (!c) return Refuse(s, msg::kRegistroNotThere, "Chiave");
    return ShowPage1(s, *c);
  }
  if (codice != "01" && codice != "02") {
    // MenuAggiornamento returns false for codes it does not know, and only then is the code
    // refused here.
    if (!MenuAggiornamento(s, codice)) Refuse(s, msg::kRegistroBadCode, "Codice");
    return;
  }
  if (targa.empty()) return Refuse(s, msg::kPlateMissing, "Targa");
  if (tipo.empty()) return Refuse(s, msg::kRegistroPlateTypeWrong, "TipoTarga");
  // Plates holding I, O, Q or U are refused before the store is searched.
  if (targa.find_first_of("IOQU") != std::string::npos) return Refuse(s, msg::kPlateLetters, "Targa");
  // The store key is the type followed by the plate: "A" and "AB123CD" give "AAB123CD".
  const StoredCase* c = s.Config().store.Find(kTransaction, tipo + targa);
  if (codice == "02") {
    if (!c) return Refuse(s, msg::kRegistroNotThere, "Targa");
    return ShowStatus(s, *c);
  }
  // Code 01 without a key starts an acquisition only for a plate not yet stored.
  if (c) return Refuse(s, msg::kRegistroAlreadyThere, "Targa");
  // The map is reset so nothing from an earlier vehicle carries into this record.
  s.InCorso().clear();
  s.InCorso()["TipoTarga"] = tipo;
  s.InCorso()["Targa"] = targa;
  ShowAcquisitionScreen(s, kST10, "*T10");
}

void ShowMenu(HostSession& s) {
  // Clearing the map here means an acquisition left through the menu cannot be resumed on its
  // screens.
  s.InCorso().clear();
  s.ShowScreen(kMenu, kMenuCode);
}

}  // namespace

void RegisterRegistro(HostApplication& app) {
  // Both function codes open the same menu.
  app.functions["ST00"] = ShowMenu;
  app.functions["ST10"] = ShowMenu;
  app.transmissions[kMenu] = TransmitMenu;
  app.transmissions[kST10] = TransmitST10;
  app.transmissions[kST11] = TransmitST11;
  app.transmissions[kST12] = TransmitST12;
  app.transmissions[kST13] = TransmitST13;
  app.transmissions[kPage1] = TransmitPage1;
  app.transmissions[kStatus] = TransmitStatus;
  // The other pages only show; Enter goes back to the menu.
  for (const char* page : {"st10-pag2", "st10-pag3", "st10-pag4"}) app.transmissions[page] = ShowMenu;
  // Adds the update screens and ST51 to the same transmission table.
  RegisterAggiornamenti(app);
}

std::string RegistroPrintout(const StoredCase& c) {
  auto g = [&](const char* n) { return c.Get(n); };
  std::vector<std::string> lines = {
      "MOTORIZZAZIONE CIVILE - ARCHIVIO NAZIONALE VEICOLI",
      Pad("ACQUISIZIONE VEICOLO IN ARCHIVIO                  TARGA", 60) + Pad(g("Targa"), 20),
      "",
      "PROTOCOLLO CIC " + c.cic + " DEL " + c.bookedOn + " ORE " + c.bookedAt + "   OPERATORE " +
          c.operatorCode,
      "TELAIO         " + g("Telaio"),
      "INTESTATARIO   " + Trim(g("Cognome") + " " + g("Nome") + " " + g("Denominazione")),
      "COD.FISCALE    " + g("CodiceFiscale"),
      "PRATICA        " + g("IdPratica") + "   AGENZIA " + g("Agenzia"),
      "",
      "",
      "",
      "FINE STAMPA",
  };
  std::string out;
  // Each line ends in CR LF, the blank lines included.
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace fendrix::mctc
