/*
 * Handles the multi-screen registrations: the PR67 and PR89 main screens with their 12, 13 and 16
 * follow-up screens, and PO89 with one PO16 screen per further holder. A main screen validates its
 * fields, resets the session draft and copies its fields in. Continue then either shows the screen
 * named by the follow-up code, recording it under "_atteso", or calls Finish. Each follow-up
 * handler first checks through FollowUpOf that the draft awaits exactly that screen for the same
 * operator and case, then adds its fields. Finish copies the non-underscore fields into a new
 * case, clears the draft, books the case in the shared store and answers or prints according to
 * the final code.
 */
#include "sim/mctc/registrazioni.h"

#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"
#include "sim/mctc/users.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

const char* const kPR67 = "PR67";
const char* const kPR89 = "PR89";
const char* const kPO89 = "PO89";

// Draft keys that are the host's bookkeeping, not data of the request.
const char* const kAwaited = "_atteso";       // follow-up screen awaited: "12", "13", "16"
const char* const kPdcc = "_pdcc";            // the goods-transport request a VR main screen goes on with
const char* const kHolders = "_intestatari";  // PO89: further holders announced on the main screen
const char* const kTaken = "_ricevuti";       // further holders (co-owners) taken so far

std::string V(Form& f, const char* name) { return Upper(Trim(f.Value(name))); }

// ASCII letters and digits only. Callers pass values already upper-cased by V.
bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsDigits(const std::string& s) {
  // An empty string is not a number, so optional counts are checked for emptiness before IsDigits
  // is applied.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string Bare(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '.') out += c;
  // Unlike a plain strip, this also upper-cases the result, so booking codes appear in capitals in
  // answers and printouts.
  return Upper(out);
}

// Seguito is read untrimmed, so a blank follow-up counts only when it arrives as exactly two
// spaces. An empty string is not final.
bool IsFinal(const std::string& followUp) { return followUp == "FD" || followUp == "ST" || followUp == "  "; }

// Focuses the field with the given name. If no field has that name, or there is no screen
// definition, focus stays where it was.
void Refuse(HostSession& s, const std::string& text, const std::string& field) {
  s.Answer(text);
  const ScreenDef* def = s.Screen().Screen();
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == field) s.Screen().FocusField(static_cast<int>(i));
}

using Check = std::pair<std::string, std::string>;  // message, field; empty when the check passes

// A fiscal code: 16 letters and digits for a person, 11 digits for an entity.
Check FiscalCode(Form& f, const char* field, const char* missing) {
  // "16 letters and digits" becomes a person. "11 digits" becomes an entity. 11 characters
  // containing a letter, or 16 with punctuation, are refused as wrong.
  std::string cf = V(f, field);
  if (cf.empty()) return {missing, field};
  bool person = cf.size() == 16;
  for (char c : cf)
    if (!IsAlnum(c)) person = false;
  if (!person && !(cf.size() == 11 && IsDigits(cf))) return {msg::kFiscalCodeWrong, field};
  return {};
}

// Name (a person's surname or an entity's name), sex, fiscal code and birth date of one subject.
Check Subject(Form& f, const std::string& suffix, const char* cfMissing) {
  auto n = [&](const char* base) { return std::string(base) + suffix; };
  // Either surname or name is enough. When both are blank, focus goes to the surname.
  if (V(f, n("Cognome").c_str()).empty() && V(f, n("Denominazione").c_str()).empty())
    return {msg::kNameMissing, n("Cognome")};
  std::string sex = V(f, n("Sesso").c_str());
  if (!sex.empty() && sex != "M" && sex != "F") return {msg::kSexWrong, n("Sesso")};
  const std::string birth = f.Value(n("DataNascita"));
  // The sex and birth date are optional. A blank passes, and only a filled-in wrong value is
  // refused.
  if (!Trim(birth).empty() && !ValidDate8(birth)) return {msg::DateWrong("NASCITA"), n("DataNascita")};
  return FiscalCode(f, n("CodiceFiscale").c_str(), cfMissing);
}

// Blank dates pass. The first wrong date in list order decides the message and the focused field.
Check Dates(Form& f, const std::vector<std::pair<const char*, const char*>>& dates) {
  for (const auto& [name, what] : dates) {
    std::string d = f.Value(name);
    if (!Trim(d).empty() && !ValidDate8(d)) return {msg::DateWrong(what), name};
  }
  return {};
}

// What every main screen asks: operator, vehicle, request, reason, agency.
Check Heading(HostSession& s) {
  Form& f = s.Screen();
  if (Trim(f.Value("Operatore")) != Trim(s.Operatore()->code.substr(0, 8)))
    return {msg::kOperatorMismatch, "Operatore"};
  std::string type = V(f, "TipoVeicolo");
  // Exactly one character, one of A, M, C or R.
  if (type.size() != 1 || std::string("AMCR").find(type) == std::string::npos)
    return {msg::kVehicleTypeWrong, "TipoVeicolo"};
  // An empty plate passes here, and Finish assigns one. The letters I, O, Q and U are refused even
  // though they are alphanumeric.
  for (char c : V(f, "Targa")) {
    if (!IsAlnum(c)) return {msg::kPlateWrong, "Targa"};
    if (std::string("IOQU").find(c) != std::string::npos) return {msg::kPlateLetters, "Targa"};
  }
  if (V(f, "TipoDomanda").empty()) return {msg::kRegRequestMissing, "TipoDomanda"};
  if (V(f, "Causale").empty()) return {msg::kRegReasonMissing, "Causale"};
  // The agency code must be exactly 4 characters after trimming.
  if (V(f, "Agenzia").size() != 4) return {msg::kRegAgencyWrong, "Agenzia"};
  if (V(f, "Telaio").empty()) return {msg::kRegChassisMissing, "Telaio"};
  return {};
}

// Every field of the screen, trimmed, into the draft (with a prefix for a further holder's screen).
void Keep(HostSession& s, const std::string& prefix) {
  // Copies every field of the screen, Funzione and Seguito included. A co-owner screen uses a
  // prefix such as "C2." so it does not overwrite the owner's fields.
  const ScreenDef* def = s.Screen().Screen();
  for (const auto& field : def->fields)
    s.Draft().fields[prefix + field.name] = Trim(s.Screen().Value(field.name));
}

// A follow-up screen belongs to the request under way: right transaction, awaited, same case.
bool FollowUpOf(HostSession& s, const std::vector<std::string>& transactions, const std::string& awaited) {
  // Three checks in order: the draft's transaction and awaited screen, the function code, then
  // Operatore and IdPratica. These must equal the values Keep stored from the main screen.
  StoredCase& d = s.Draft();
  bool known = false;
  for (const auto& t : transactions) known = known || d.transaction == t;
  if (!known || d.Get(kAwaited) != awaited) {
    Refuse(s, msg::kRegOutOfSequence, "Funzione");
    return false;
  }
  Form& f = s.Screen();
  std::string fn = V(f, "Funzione");
  if (fn != "II" && fn != "VR") {
    Refuse(s, msg::kRegBadFunction, "Funzione");
    return false;
  }
  if (Trim(f.Value("Operatore")) != d.Get("Operatore") || Trim(f.Value("IdPratica")) != d.Get("IdPratica")) {
    Refuse(s, msg::kRegCaseMismatch, "IdPratica");
    return false;
  }
  return true;
}

std::string AssignedPlate(const CaseStore& store) {
  char plate[16];
  // Numbers from the store size plus one, modulo 1000. With 41 cases stored this gives "FX042ZA",
  // and with 999 cases it wraps to "FX000ZA".
  std::snprintf(plate, sizeof plate, "FX%03zuZA", (store.Size() + 1) % 1000);
  return plate;
}

// The request is complete: booked, printed or only recorded as the final code says.
void Finish(HostSession& s, const std::string& followUp) {
  // Keys starting with '_' are left out, so the host's bookkeeping is never booked.
  // "Comproprietari" is replaced by the count actually taken, which RegistrationPrintout loops
  // over.
  StoredCase c;
  c.transaction = s.Draft().transaction;
  c.operatorCode = s.Operatore()->code;
  for (const auto& [k, v] : s.Draft().fields)
    if (k.empty() || k[0] != '_') c.fields[k] = v;
  c.fields["Seguito"] = followUp;
  c.fields["Comproprietari"] = s.Draft().Get(kTaken);
  if (Trim(c.Get("Targa")).empty()) c.fields["Targa"] = AssignedPlate(s.Config().store);
  NowText(c.bookedOn, c.bookedAt);
  // The draft is cleared before booking. The answer is built from the stored case returned by
  // Book, which carries the booking code.
  s.Draft() = StoredCase{};
  const StoredCase& stored = s.Config().store.Book(std::move(c));
  s.Screen().FocusFunctionField();
  // ST answers and prints, FD only answers, and a blank code answers that the request was
  // recorded.
  if (followUp == "ST") {
    s.Answer(msg::RegPrinted(Bare(stored.bookingCode)));
    s.Print(RegistrationPrintout(stored));
  } else if (followUp == "FD") {
    s.Answer(msg::RegBooked(Bare(stored.bookingCode)));
  } else {
    s.Answer(msg::RegRecorded(Bare(stored.bookingCode)));
  }
}

// Main screen or follow-up screen accepted: on to the screen the follow-up code names, or the end.
void Continue(HostSession& s, const std::string& followUp) {
  StoredCase& d = s.Draft();
  const bool pr67 = d.transaction == kPR67;
  // The draft is kept, and the awaited code lets only the matching follow-up screen pass
  // FollowUpOf. PR67 and PR89 share "pr16" but have their own 12 and 13 screens.
  if (followUp == "12" || followUp == "13" || followUp == "16") {
    d.fields[kAwaited] = followUp;
    if (followUp == "12") s.ShowScreen(pr67 ? "pr12" : "pr89-12");
    if (followUp == "13") s.ShowScreen(pr67 ? "pr13" : "pr89-13");
    if (followUp == "16") s.ShowScreen("pr16");
    return;
  }
  Finish(s, followUp);
}

void Main(HostSession& s, const char* transaction) {
  Form& f = s.Screen();
  const std::string fn = V(f, "Funzione");
  // VR is accepted only on PR67, and only while the draft is a PR67 carrying the "_pdcc" code set
  // by ContinueWithPr67.
  const bool goesOn = fn == "VR" && transaction == std::string(kPR67);
  if (fn != "II" && !goesOn) return Refuse(s, msg::kRegBadFunction, "Funzione");
  if (goesOn && !(s.Draft().transaction == kPR67 && !s.Draft().Get(kPdcc).empty()))
    return Refuse(s, msg::kRegNoPdcc, "Funzione");
  const std::string followUp = f.Value("Seguito");
  if (!IsFinal(followUp) && followUp != "12" && followUp != "13" && followUp != "16")
    return Refuse(s, msg::kRegBadFollowUp, "Seguito");
  // Checks run in order and the first failure wins. PR89 additionally needs Azienda.
  auto [error, field] = Heading(s);
  if (error.empty() && transaction == std::string(kPR89) && V(f, "Azienda").empty())
    std::tie(error, field) = Check{msg::kRegCompanyMissing, "Azienda"};
  if (error.empty()) std::tie(error, field) = Subject(f, "", msg::kRegOwnerFiscalCodeMissing);
  std::string count = V(f, "Comproprietari");
  if (error.empty() && !count.empty() && !IsDigits(count))
    std::tie(error, field) = Check{msg::kRegCountWrong, "Comproprietari"};
  if (error.empty())
    std::tie(error, field) = Dates(f, {{"DataProprieta", "PROPRIETA'"},
                                       {"DataBolla", "BOLLA"},
                                       {"DataAcquistoVeicolo", "ACQUISTO"},
                                       {"DataTitolarieta", "TITOLARIETA'"}});
  if (!error.empty()) return Refuse(s, error, field);
  // The transport request code is saved before the draft is reset. It is stored as "PDCC", without
  // an underscore, so Finish keeps it and the printout shows it.
  std::string pdcc = goesOn ? s.Draft().Get(kPdcc) : "";
  // II also resets the draft, so a new main screen discards any request left unfinished.
  s.Draft() = StoredCase{};
  s.Draft().transaction = transaction;
  if (!pdcc.empty()) s.Draft().fields["PDCC"] = pdcc;
  s.Draft().fields[kTaken] = "0";
  Keep(s, "");
  Continue(s, followUp);
}

void Licence(HostSession& s) {
  if (!FollowUpOf(s, {kPR67, kPR89}, "12")) return;
  Form& f = s.Screen();
  const std::string followUp = f.Value("Seguito");
  // After the licence screen only 13, 16 or a final code may follow, so 12 cannot be repeated.
  if (!IsFinal(followUp) && followUp != "13" && followUp != "16")
    return Refuse(s, msg::kRegBadFollowUp, "Seguito");
  if (V(f, "NumeroLicenza").empty()) return Refuse(s, msg::kRegLicenceMissing, "NumeroLicenza");
  auto [error, field] = Dates(f, {{"DataRilascio", "RILASCIO"}});
  if (!error.empty()) return Refuse(s, error, field);
  for (const char* n : {"NumeroLicenza", "DataRilascio", "ComuneConcedente"})
    s.Draft().fields[n] = Trim(f.Value(n));
  Continue(s, followUp);
}

void Descriptive(HostSession& s) {
  if (!FollowUpOf(s, {kPR67, kPR89}, "13")) return;
  Form& f = s.Screen();
  const std::string followUp = f.Value("Seguito");
  if (!IsFinal(followUp) && followUp != "16") return Refuse(s, msg::kRegBadFollowUp, "Seguito");
  bool any = false;
  // At least one of the six descriptive lines must be filled in.
  for (int i = 1; i <= 6; ++i) any = any || !V(f, ("RigaDescrittiva" + std::to_string(i)).c_str()).empty();
  if (!any) return Refuse(s, msg::kRegLinesMissing, "RigaDescrittiva1");
  const ScreenDef* def = f.Screen();
  // Only the descriptive lines and the dangerous-goods fields are kept, unprefixed.
  for (const auto& field : def->fields)
    if (field.name.rfind("RigaDescrittiva", 0) == 0 || field.name.rfind("MerciPericolose", 0) == 0)
      s.Draft().fields[field.name] = Trim(f.Value(field.name));
  Continue(s, followUp);
}

void CoOwner(HostSession& s) {
  if (!FollowUpOf(s, {kPR67, kPR89}, "16")) return;
  Form& f = s.Screen();
  const std::string followUp = f.Value("Seguito");
  if (!IsFinal(followUp) && followUp != "16") return Refuse(s, msg::kRegBadFollowUp, "Seguito");
  // NumeroSoggetto must be digits, but it is not compared with the count taken.
  if (!IsDigits(V(f, "NumeroSoggetto"))) return Refuse(s, msg::kRegCountWrong, "NumeroSoggetto");
  auto [error, field] = Subject(f, "", msg::kRegCoOwnerFiscalCodeMissing);
  if (error.empty()) std::tie(error, field) = Dates(f, {{"ScadenzaLeasing", "SCADENZA LEASING"}});
  if (!error.empty()) return Refuse(s, error, field);
  // Main sets "_ricevuti" to "0", so the first co-owner gets n = 1 and the prefix "C1.".
  int n = std::stoi(s.Draft().Get(kTaken)) + 1;
  s.Draft().fields[kTaken] = std::to_string(n);
  Keep(s, "C" + std::to_string(n) + ".");
  if (followUp == "16") {
    // Seguito 16 shows pr16 again, and "_atteso" stays "16", so the next co-owner passes
    // FollowUpOf.
    s.ShowScreen("pr16");
    s.Answer(msg::RegCoOwnerTaken(n));
    return;
  }
  Finish(s, followUp);
}

void Po89(HostSession& s) {
  Form& f = s.Screen();
  if (V(f, "Funzione") != "II") return Refuse(s, msg::kRegBadFunction, "Funzione");
  const std::string followUp = f.Value("Seguito");
  if (followUp != "16" && followUp != "FD") return Refuse(s, msg::kPoBadFollowUp, "Seguito");
  auto [error, field] = Heading(s);
  if (error.empty()) std::tie(error, field) = Subject(f, "", msg::kRegOwnerFiscalCodeMissing);
  // The third party's fields carry the suffix "Terzo", as in "CognomeTerzo".
  if (error.empty()) std::tie(error, field) = Subject(f, "Terzo", msg::kFiscalCodeMissing);
  std::string count = V(f, "Comproprietari");
  if (error.empty() && !count.empty() && !IsDigits(count))
    std::tie(error, field) = Check{msg::kRegCountWrong, "Comproprietari"};
  const int holders = count.empty() ? 0 : std::stoi(count);
  // The code must agree with the count: holders 2 with FD is refused, and a blank or 0 count with
  // 16 is refused.
  if (error.empty() && (holders > 0) != (followUp == "16"))
    std::tie(error, field) = Check{msg::kPoFollowUpMismatch, "Seguito"};
  if (!error.empty()) return Refuse(s, error, field);
  s.Draft() = StoredCase{};
  s.Draft().transaction = kPO89;
  s.Draft().fields[kHolders] = std::to_string(holders);
  s.Draft().fields[kTaken] = "0";
  Keep(s, "");
  if (followUp == "FD") return Finish(s, followUp);
  s.Draft().fields[kAwaited] = "16";
  s.ShowScreen("po16");
  s.Answer(msg::kPrompt);
}

void Po16(HostSession& s) {
  if (!FollowUpOf(s, {kPO89}, "16")) return;
  Form& f = s.Screen();
  // n is the holder this screen must carry. "_intestatari" holds the count announced on the main
  // screen.
  const int n = std::stoi(s.Draft().Get(kTaken)) + 1;
  const int holders = std::stoi(s.Draft().Get(kHolders));
  if (V(f, "Numero") != std::to_string(n)) return Refuse(s, msg::kRegCountWrong, "Numero");
  const std::string followUp = f.Value("Seguito");
  // With 3 holders, screens 1 and 2 need Seguito 16 and screen 3 needs FD, which books the
  // request.
  if (followUp != (n < holders ? "16" : "FD")) return Refuse(s, msg::kPoFollowUpMismatch, "Seguito");
  auto [error, field] = Subject(f, "", msg::kRegCoOwnerFiscalCodeMissing);
  if (!error.empty()) return Refuse(s, error, field);
  s.Draft().fields[kTaken] = std::to_string(n);
  Keep(s, "C" + std::to_string(n) + ".");
  if (followUp == "FD") return Finish(s, followUp);
  s.ShowScreen("po16");
  s.Answer(msg::kPrompt);
}

// A full-width notice (80 columns: what the agency software takes as information, not an error).
std::string FullRow(const std::string& head, const std::string& tail) {
  // Dots fill the gap up to 80 columns: a 40-character head and a 33-character tail get 7 dots.
  // When head and tail reach 80 or more, there are no dots and the text is cut at 80.
  std::string dots(head.size() + tail.size() < 80 ? 80 - head.size() - tail.size() : 0, '.');
  return (head + dots + tail).substr(0, 80);
}

}  // namespace

void ContinueWithPr67(HostSession& s, const std::string& pdccBookingCode) {
  // If the screen cannot be shown, the draft is left as it was.
  if (!s.ShowScreen("pr67", "*R67")) return;
  s.Draft() = StoredCase{};
  s.Draft().transaction = kPR67;
  // Main's VR check relies on this key being present on a PR67 draft.
  s.Draft().fields[kPdcc] = pdccBookingCode;
  s.Answer(FullRow("RICHIESTA AUTOTRASPORTO " + pdccBookingCode + " REGISTRATA ",
                   " PROSEGUIRE CON PR67 FUNZIONE VR"));
}

void RegisterRegistrazioni(HostApplication& app) {
  // Starting a transaction from its function resets the draft, dropping any request under way.
  app.functions[kPR67] = [](HostSession& s) {
    s.Draft() = StoredCase{};
    s.ShowScreen("pr67", "*R67");
  };
  app.functions[kPR89] = [](HostSession& s) {
    s.Draft() = StoredCase{};
    s.ShowScreen("pr89", "*R89");
  };
  app.functions[kPO89] = [](HostSession& s) {
    s.Draft() = StoredCase{};
    s.ShowScreen("po89", "*O89");
  };
  app.transmissions["pr67"] = [](HostSession& s) { Main(s, kPR67); };
  app.transmissions["pr89"] = [](HostSession& s) { Main(s, kPR89); };
  // The PR67 and PR89 follow-up screens share handlers, and FollowUpOf accepts either transaction.
  app.transmissions["pr12"] = Licence;
  app.transmissions["pr89-12"] = Licence;
  app.transmissions["pr13"] = Descriptive;
  app.transmissions["pr89-13"] = Descriptive;
  app.transmissions["pr16"] = CoOwner;
  app.transmissions["po89"] = Po89;
  app.transmissions["po16"] = Po16;
}

std::string RegistrationPrintout(const StoredCase& c) {
  auto g = [&](const std::string& n) { return c.Get(n); };
  std::vector<std::string> lines;
  lines.push_back("MOTORIZZAZIONE CIVILE - DOMANDA DI IMMATRICOLAZIONE " + c.transaction);
  // The left part is padded to 60 columns and the plate to 20, so the plate always occupies the
  // last 20 columns of the 80.
  lines.push_back(Pad("PRATICA " + Bare(c.bookingCode) + " CIC " + c.cic + "  DEL " + c.bookedOn, 60) +
                  Pad(g("Targa"), 20));
  lines.push_back("");
  lines.push_back("VEICOLO TIPO " + g("TipoVeicolo") + "   TELAIO " + g("Telaio") + "   OMOLOGAZIONE " +
                  g("Omologazione"));
  lines.push_back("DOMANDA " + g("TipoDomanda") + "   CAUSALE " + g("Causale") + "   AGENZIA " +
                  g("Agenzia") + "   OPERATORE " + c.operatorCode);
  if (!g("Azienda").empty())
    lines.push_back("AZIENDA " + g("Azienda") + "   TITOLO " + g("TipoTitolarieta") + " " + g("Titolarieta"));
  std::string owner = g("Cognome").empty() ? g("Denominazione") : g("Cognome") + " " + g("Nome");
  lines.push_back("INTESTATARIO " + owner + "   C.F. " + g("CodiceFiscale"));
  const std::string taken = g("Comproprietari");
  // Loops over the co-owners taken, reading back the "C<n>." fields that Keep stored. An empty
  // count prints none.
  for (int n = 1; !taken.empty() && n <= std::stoi(taken); ++n) {
    std::string p = "C" + std::to_string(n) + ".";
    std::string name =
        g(p + "Cognome").empty() ? g(p + "Denominazione") : g(p + "Cognome") + " " + g(p + "Nome");
    lines.push_back("COINTESTATARIO " + name + "   C.F. " + g(p + "CodiceFiscale"));
  }
  if (!g("NumeroLicenza").empty())
    lines.push_back("LICENZA " + g("NumeroLicenza") + "   COMUNE " + g("ComuneConcedente"));
  for (int i = 1; i <= 6; ++i)
    if (!g("RigaDescrittiva" + std::to_string(i)).empty())
      lines.push_back(g("RigaDescrittiva" + std::to_string(i)));
  // Appears only for a PR67 that went on from a goods-transport request.
  if (!g("PDCC").empty()) lines.push_back("AUTOTRASPORTO MERCI: RICHIESTA " + g("PDCC"));
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace fendrix::mctc
