/*
 * Implements the AGTP host transaction for trial-plate authorisations. RegisterAgtp binds the
 * function code to the "agtp" screen and Enter on that screen to Transmit, which dispatches on the
 * requested-function letter. Booking validates the form, checks the operator, copies the typed
 * fields into a StoredCase and hands it to the shared case store, then answers and prints. Cancel,
 * view and reprint find the case by vehicle type plus plate. Printouts and lists are built as line
 * vectors joined with CR LF.
 */
#include "sim/mctc/agtp.h"

#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

const char* const kScreen = "agtp";
const char* const kViewScreen = "agtp-view";
// Stamped on every booked case and used to find and list only this transaction's cases in the
// shared store.
const char* const kTransaction = "AGTP";

// The typed fields of the form, in typing order (the case document's element names; the secondary
// seat's street fields carry the suffix "Secondaria").
const char* const kCaseFields[] = {"CodiceFiscale",
                                   "TipoVeicolo",
                                   "Targa",
                                   "DataStampaTabulato",
                                   "CognomeDenominazione",
                                   "Nome",
                                   "Sesso",
                                   "CodiceRagioneSociale",
                                   "DataNascita",
                                   "ProvinciaNascita",
                                   "ComuneNascita",
                                   "StatoNascitaEstero",
                                   "ProvinciaSedePrimaria",
                                   "ComuneSedePrimaria",
                                   "Toponimo",
                                   "Indirizzo",
                                   "NumeroCivico",
                                   "ProvinciaSedeSecondaria",
                                   "ComuneSedeSecondaria",
                                   "ToponimoSecondaria",
                                   "IndirizzoSecondaria",
                                   "NumeroCivicoSecondaria",
                                   "TipoEnte",
                                   "ForzaturaCIN",
                                   "RigaDescrittiva1",
                                   "DataRilascio",
                                   "RigaDescrittiva2",
                                   "RigaDescrittiva3",
                                   "DataCessazione"};

// Entity types the host knows, for the view screen.
std::string EntityDescription(const std::string& code) {
  // Unknown or empty codes give an empty description, so the view shows just the code and a slash.
  static const std::pair<const char*, const char*> kTypes[] = {
      {"PF", "PERSONA FISICA"}, {"DI", "DITTA INDIVIDUALE"}, {"SO", "SOCIETA'"},
      {"EP", "ENTE PUBBLICO"},  {"CO", "CONCESSIONARIO"},    {"CS", "CASA COSTRUTTRICE"}};
  for (const auto& [c, d] : kTypes)
    if (code == c) return d;
  return "";
}

// Removes spaces only; used to build the lookup key from type and plate.
std::string NoBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// ASCII letters and digits only, independent of locale, so accented Latin-1 letters fail.
bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// DDMMYYYY becomes DD/MM/YYYY, e.g. "01022024" gives "01/02/2024"; a blank or empty date gives ""
// rather than "//".
std::string Slashed(const std::string& ddmmyyyy) {
  if (Trim(ddmmyyyy).empty()) return "";
  return ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(4, 4);
}

// Cuts or right-pads with blanks to exactly width, so printed columns line up; e.g. Pad("AB", 5)
// is "AB   ".
std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// The first check that fails, with the field to put the cursor on; empty when the case is good.
std::pair<std::string, std::string> Validate(Form& f) {
  // Values are trimmed and upper-cased before checking; the checks run in a fixed order (fiscal
  // code, vehicle type, plate, dates, surname, sex, CIN forcing), so the reported error is the
  // first one in that order.
  auto v = [&](const char* n) { return Upper(Trim(f.Value(n))); };
  std::string cf = v("CodiceFiscale");
  if (cf.empty()) return {msg::kFiscalCodeMissing, "CodiceFiscale"};
  // A fiscal code must have 16 characters or be 11 digits, and every character must be an ASCII
  // letter or digit; e.g. "12345" fails on length, while a 16-character alphanumeric code passes.
  bool cfShape =
      cf.size() == 16 || (cf.size() == 11 && cf.find_first_not_of("0123456789") == std::string::npos);
  for (char c : cf) cfShape = cfShape && IsAlnum(c);
  if (!cfShape) return {msg::kFiscalCodeWrong, "CodiceFiscale"};
  std::string type = v("TipoVeicolo");
  // The type must be exactly one of the letters A, M, C, R.
  if (type.size() != 1 || std::string("AMCR").find(type) == std::string::npos)
    return {msg::kVehicleTypeWrong, "TipoVeicolo"};
  std::string plate = v("Targa");
  if (plate.empty()) return {msg::kPlateMissing, "Targa"};
  // Plates containing I, O, Q or U are refused before the alphanumeric check, so "AB1O" gives
  // kPlateLetters, not kPlateWrong.
  if (plate.find_first_of("IOQU") != std::string::npos) return {msg::kPlateLetters, "Targa"};
  for (char c : plate)
    if (!IsAlnum(c)) return {msg::kPlateWrong, "Targa"};
  const std::pair<const char*, const char*> kDates[] = {{"DataStampaTabulato", "STAMPA TABULATO"},
                                                        {"DataNascita", "DI NASCITA"},
                                                        {"DataRilascio", "RILASCIO"},
                                                        {"DataCessazione", "CESSAZIONE"}};
  // Dates are optional: a blank one passes, any other must pass ValidDate8, which receives the
  // untrimmed value.
  for (const auto& [name, what] : kDates) {
    std::string d = f.Value(name);
    if (!Trim(d).empty() && !ValidDate8(d)) return {msg::DateWrong(what), name};
  }
  if (v("CognomeDenominazione").empty()) return {msg::kNameMissing, "CognomeDenominazione"};
  std::string sex = v("Sesso");
  if (!sex.empty() && sex != "M" && sex != "F") return {msg::kSexWrong, "Sesso"};
  std::string forcing = v("ForzaturaCIN");
  if (!forcing.empty() && forcing != "S" && forcing != "N") return {msg::kForcingWrong, "ForzaturaCIN"};
  return {};
}

// Answers with text and moves the cursor to the screen field named field; when the screen has no
// definition or no such field, the cursor stays. If several fields share the name, the last one
// wins.
void Refuse(HostSession& s, const std::string& text, const std::string& field) {
  s.Answer(text);
  const ScreenDef* def = s.Screen().Screen();
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == field) s.Screen().FocusField(static_cast<int>(i));
}

void Book(HostSession& s);

// The store's returned copy supplies the booking code shown in the answer and on the printout. The
// case is taken by value so that the deferred Enter handler can pass its own copy.
void BookNow(HostSession& s, StoredCase c) {
  const StoredCase& stored = s.Config().store.Book(std::move(c));
  s.Answer(msg::AgtpBooked(stored.bookingCode));
  s.Screen().FocusFunctionField();
  s.Print(AgtpPrintout(stored, false));
}

void Book(HostSession& s) {
  Form& f = s.Screen();
  auto [error, field] = Validate(f);
  const Operator* op = s.Operatore();
  // The operator check runs only after the form passes; the trimmed Matricola must equal the first
  // 8 characters of the operator code, trimmed.
  if (error.empty() && Trim(f.Value("Matricola")) != Trim(op->code.substr(0, 8))) {
    error = msg::kOperatorMismatch;
    field = "Matricola";
  }
  if (!error.empty()) {
    Refuse(s, error, field);
    return;
  }
  StoredCase c;
  c.transaction = kTransaction;
  c.operatorCode = op->code;
  NowText(c.bookedOn, c.bookedAt);
  for (const char* name : kCaseFields) c.fields[name] = Trim(f.Value(name));
  // Validation compared upper-cased copies; type and plate are also stored upper-cased, while the
  // other fields keep the case as typed.
  c.fields["TipoVeicolo"] = Upper(c.fields["TipoVeicolo"]);
  c.fields["Targa"] = Upper(c.fields["Targa"]);
  // With the premereOnce fault active, the host first asks for Enter and books only on the next
  // Enter; the handler captures a copy of c because the local copy ends when this function
  // returns.
  if (s.ActiveFaults().premereOnce) {
    s.Answer(msg::kAgtpPremere);
    s.AwaitEnter([c](HostSession& again) { BookNow(again, c); });
    return;
  }
  BookNow(s, std::move(c));
}

// The key is type followed by plate with blanks removed, e.g. type "A" and plate "AB 123" give
// "AAB123". The not-found answer is given here, so callers just return on null.
StoredCase* Lookup(HostSession& s) {
  Form& f = s.Screen();
  std::string key = NoBlanks(f.Value("TipoVeicolo") + f.Value("Targa"));
  StoredCase* c = s.Config().store.Find(kTransaction, key);
  if (!c) s.Answer(msg::kCaseNotFound);
  return c;
}

void Cancel(HostSession& s) {
  StoredCase* c = Lookup(s);
  if (!c) return;
  if (c->cancelled) {
    s.Answer(msg::kAlreadyCancelled);
    return;
  }
  // The case stays in the store with its flag set, so View and the day's list still show it as
  // ANNULLATA.
  c->cancelled = true;
  s.Config().store.Save();
  s.Answer(msg::Cancelled(c->bookingCode));
  s.Screen().FocusFunctionField();
}

void View(HostSession& s) {
  StoredCase* found = Lookup(s);
  if (!found) return;
  StoredCase c = *found;
  // If the view screen cannot be shown, no answer is given.
  if (!s.ShowScreen(kViewScreen)) return;
  Form& f = s.Screen();
  auto g = [&](const char* n) { return c.Get(n); };
  f.SetValue("Prenotazione", c.bookingCode);
  f.SetValue("Stato", c.cancelled ? "ANNULLATA" : "EMESSA");
  f.SetValue("Cic", c.cic);
  // Shown as type, slash, plate, e.g. "A/AB123".
  f.SetValue("TargaView", g("TipoVeicolo") + "/" + g("Targa"));
  f.SetValue("CodiceFiscale", g("CodiceFiscale"));
  f.SetValue("DataStampaTabulato", Slashed(g("DataStampaTabulato")));
  f.SetValue("CognomeDenominazione", g("CognomeDenominazione"));
  f.SetValue("Nome", g("Nome"));
  f.SetValue("Sesso", g("Sesso"));
  f.SetValue("CodiceRagioneSociale", g("CodiceRagioneSociale"));
  f.SetValue("DataNascita", Slashed(g("DataNascita")));
  f.SetValue("LuogoNascita",
             g("ProvinciaNascita") + "/" + g("ComuneNascita") + "/" + g("StatoNascitaEstero"));
  f.SetValue("SedePrimaria", g("ProvinciaSedePrimaria") + "/" + g("ComuneSedePrimaria"));
  f.SetValue("Toponimo", g("Toponimo"));
  f.SetValue("Indirizzo", g("Indirizzo"));
  f.SetValue("NumeroCivico", g("NumeroCivico"));
  f.SetValue("SedeSecondaria", g("ProvinciaSedeSecondaria") + "/" + g("ComuneSedeSecondaria"));
  f.SetValue("ToponimoSecondaria", g("ToponimoSecondaria"));
  f.SetValue("IndirizzoSecondaria", g("IndirizzoSecondaria"));
  f.SetValue("NumeroCivicoSecondaria", g("NumeroCivicoSecondaria"));
  // Shows the code padded to two columns, then the description, e.g. "PF/PERSONA FISICA"; an
  // unknown code "X" gives "X /".
  f.SetValue("TipoEnte", Pad(g("TipoEnte"), 2) + "/" + EntityDescription(g("TipoEnte")));
  f.SetValue("ForzaturaCIN", g("ForzaturaCIN"));
  f.SetValue("RigaDescrittiva1", g("RigaDescrittiva1"));
  f.SetValue("RigaDescrittiva2", g("RigaDescrittiva2"));
  f.SetValue("RigaDescrittiva3", g("RigaDescrittiva3"));
  f.SetValue("DataRilascio", Slashed(g("DataRilascio")));
  f.SetValue("DataCessazione", Slashed(g("DataCessazione")));
  f.SetValue("DataStampa", c.bookedOn);
  f.SetValue("Operatore", c.operatorCode);
  s.Answer(msg::kViewDone);
  f.FocusFunctionField();
}

// A cancelled case is not reprinted; the true flag adds " (RISTAMPA)" to the printout's first
// line.
void Reprint(HostSession& s) {
  StoredCase* c = Lookup(s);
  if (!c) return;
  if (c->cancelled) {
    s.Answer(msg::kCancelledNoReprint);
    return;
  }
  s.Answer(msg::kReprinted);
  s.Screen().FocusFunctionField();
  s.Print(AgtpPrintout(*c, true));
}

// Lists the cases for the typed day; the date must pass ValidDate8 before any case is looked at.
void PrintList(HostSession& s) {
  std::string day = s.Screen().Value("DataStampaTabulato");
  if (!ValidDate8(day)) {
    Refuse(s, msg::DateWrong("STAMPA TABULATO"), "DataStampaTabulato");
    return;
  }
  std::vector<const StoredCase*> chosen;
  for (const StoredCase* c : s.Config().store.All(kTransaction)) {
    const std::string& listDay = c->Get("DataStampaTabulato");
    // A case matches when its list date equals the typed day, or when it has none and its booking
    // date equals the slashed day; e.g. typed "01022024" matches bookedOn "01/02/2024".
    if (listDay == day || (listDay.empty() && c->bookedOn == Slashed(day))) chosen.push_back(c);
  }
  if (chosen.empty()) {
    s.Answer(msg::kNothingToList);
    return;
  }
  s.Answer(msg::kListPrinted);
  s.Screen().FocusFunctionField();
  // The list header carries the current operator's code, not the code of the operators who booked
  // the cases.
  s.Print(AgtpList(chosen, day, s.Operatore()->code));
}

void Transmit(HostSession& s) {
  // The letter is trimmed and upper-cased. R prints the day's list when the plate is blank,
  // otherwise it reprints one case.
  std::string fn = Upper(Trim(s.Screen().Value("FunzioneRichiesta")));
  if (fn == "I") {
    Book(s);
  } else if (fn == "A") {
    Cancel(s);
  } else if (fn == "V") {
    View(s);
  } else if (fn == "R") {
    if (Trim(s.Screen().Value("Targa")).empty())
      PrintList(s);
    else
      Reprint(s);
  } else {
    Refuse(s, msg::kBadRequestedFunction, "FunzioneRichiesta");
  }
}

}  // namespace

void RegisterAgtp(HostApplication& app) {
  // The function code opens the first screen with screen code "*GTP".
  app.functions["AGTP"] = [](HostSession& s) { s.ShowScreen(kScreen, "*GTP"); };
  app.transmissions[kScreen] = Transmit;
  // The view screen only shows a case; Enter on it goes back to the function prompt.
  app.transmissions[kViewScreen] = [](HostSession& s) {
    s.Screen().Message(24, "");
    s.Screen().Message(23, msg::kPrompt);
    s.Screen().FocusFunctionField();
  };
}

// Optional lines (birth, seat, description rows) appear only when their fields are not empty.
// Three blank lines come before FINE STAMPA.
std::string AgtpPrintout(const StoredCase& c, bool reprint) {
  auto g = [&](const char* n) { return c.Get(n); };
  std::vector<std::string> lines;
  lines.push_back(std::string("MOTORIZZAZIONE CIVILE - AUTORIZZAZIONE CIRCOLAZIONE PROVA") +
                  (reprint ? " (RISTAMPA)" : ""));
  // The text is padded to 60 columns and the plate to 20, so the plate fills columns 61 to 80.
  lines.push_back(Pad("TARGA PROVA RILASCIATA PER VEICOLO TIPO " + g("TipoVeicolo"), 60) +
                  Pad(g("Targa"), 20));
  lines.push_back("");
  lines.push_back("CODICE PRENOTAZIONE " + c.bookingCode + "   DEL " + c.bookedOn + " ORE " + c.bookedAt);
  lines.push_back("NUMERO CIC " + c.cic + "   OPERATORE " + c.operatorCode);
  lines.push_back("CODICE IDENTIFICATIVO (CIC) " + c.cic + "    ");
  lines.push_back("");
  // Trim drops the trailing blank when Nome is empty.
  lines.push_back("INTESTATARIO   " + Trim(g("CognomeDenominazione") + " " + g("Nome")));
  lines.push_back("CODICE FISCALE " + g("CodiceFiscale"));
  if (!g("ComuneNascita").empty())
    lines.push_back("NATO IL " + Slashed(g("DataNascita")) + " A " + g("ComuneNascita") + " (" +
                    g("ProvinciaNascita") + ") " + g("StatoNascitaEstero"));
  if (!g("ComuneSedePrimaria").empty())
    lines.push_back("SEDE           " + Trim(g("Toponimo") + " " + g("Indirizzo") + " " + g("NumeroCivico")) +
                    " - " + g("ComuneSedePrimaria") + " (" + g("ProvinciaSedePrimaria") + ")");
  for (const char* n : {"RigaDescrittiva1", "RigaDescrittiva2", "RigaDescrittiva3"})
    if (!g(n).empty()) lines.push_back("               " + g(n));
  lines.push_back("DATA RILASCIO  " + Slashed(g("DataRilascio")) + "   DATA CESSAZIONE " +
                  Slashed(g("DataCessazione")));
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The row widths 14, 5, 10, 18 and 10 match the column header; the operator line is padded to 80
// columns.
std::string AgtpList(const std::vector<const StoredCase*>& cases, const std::string& ddmmyyyy,
                     const std::string& operatorCode) {
  std::vector<std::string> lines;
  lines.push_back("MOTORIZZAZIONE CIVILE - TABULATO TARGHE PROVA DEL " + Slashed(ddmmyyyy));
  lines.push_back(Pad("OPERATORE " + operatorCode, 80));
  lines.push_back("");
  lines.push_back("PRENOTAZIONE  TIPO TARGA     CODICE FISCALE    CIC       STATO");
  for (const StoredCase* c : cases)
    lines.push_back(Pad(c->bookingCode, 14) + Pad(c->Get("TipoVeicolo"), 5) + Pad(c->Get("Targa"), 10) +
                    Pad(c->Get("CodiceFiscale"), 18) + Pad(c->cic, 10) +
                    (c->cancelled ? "ANNULLATA" : "EMESSA"));
  lines.push_back("");
  // The total counts every chosen case, cancelled ones included.
  lines.push_back("TOTALE PRATICHE " + std::to_string(cases.size()));
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace fendrix::mctc
