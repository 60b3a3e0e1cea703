/*
 * Runs the PDCC transaction on the pdcc screen: the PDCC function opens it, and each transmission
 * dispatches on the Funzione field to insert, cancel, view or reprint. Insert checks the fields in
 * a fixed order, stops at the first failure with the cursor on that field, then books a case in
 * the shared store and answers according to Seguito. Cancel, view and reprint first find the case
 * through Lookup, and PdccPrintout builds the text printed after an ST insert or a reprint.
 */
#include "sim/mctc/pdcc.h"

#include <vector>

#include "common/text.h"
#include "sim/mctc/messages.h"
#include "sim/mctc/registrazioni.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

const char* const kTransaction = "PDCC";
const char* const kScreen = "pdcc";
// A Seguito of 67 hands the booked request on to PR67 through ContinueWithPr67.
const char* const kFollowUpRegistration = "67";

// The request's fields as the host keeps them.
const char* const kCaseFields[] = {
    "idPratica", "TipoVeicolo",       "Targa",        "TipoDomanda",   "Causale",          "UfficioOperativo",
    "Agenzia",   "DataProprieta",     "Omologazione", "Telaio",        "DataAnnullamento", "DestinazioneUso",
    "TipoConto", "CodAutorizzazione", "Registro",     "NumeroRegistro"};

// ASCII only: an accented Latin-1 letter in a plate fails with kPlateWrong.
bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Cuts or fills with blanks to exactly width: Pad("AB12", 6) gives "AB12  ".
std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Expects the eight-digit DDMMYYYY form that Validate accepts: "01022024" becomes "01/02/2024",
// and a blank date stays empty.
std::string Slashed(const std::string& ddmmyyyy) {
  if (Trim(ddmmyyyy).empty()) return "";
  return ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(4, 4);
}

// A booking code as callers write it back: without blanks, dashes and dots.
std::string Bare(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '.') out += c;
  return Upper(out);
}

// The answer is given first, and the cursor moves only if a field has that name; if several match,
// the last one gets the focus.
void Refuse(HostSession& s, const std::string& text, const std::string& field) {
  s.Answer(text);
  const ScreenDef* def = s.Screen().Screen();
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == field) s.Screen().FocusField(static_cast<int>(i));
}

// The first check that fails, with the field to put the cursor on; empty when the request is good.
std::pair<std::string, std::string> Validate(HostSession& s) {
  Form& f = s.Screen();
  auto v = [&](const char* n) { return Upper(Trim(f.Value(n))); };
  // Taken untrimmed, so the blank follow-up is the two-space value "  " compared below.
  const std::string followUp = f.Value("Seguito");
  // 67: the goods-transport step of a registration, which always names its goods licence; the
  // request goes on on the PR67 screen.
  const bool registration = followUp == kFollowUpRegistration && !v("CodAutorizzazione").empty();
  if (followUp != "FD" && followUp != "ST" && followUp != "  " && !registration)
    return {msg::kPdccBadFollowUp, "Seguito"};
  // Both sides are trimmed, and only the first 8 characters of the logged-in operator code are
  // compared.
  if (Trim(f.Value("Operatore")) != Trim(s.Operatore()->code.substr(0, 8)))
    return {msg::kOperatorMismatch, "Operatore"};
  std::string type = v("TipoVeicolo");
  // Must be exactly one of A, M, C, R; an empty value fails on its size.
  if (type.size() != 1 || std::string("AMCR").find(type) == std::string::npos)
    return {msg::kVehicleTypeWrong, "TipoVeicolo"};
  std::string plate = v("Targa");
  // A vehicle still to be registered has no plate yet: PR67 gives it one.
  if (plate.empty() && !registration) return {msg::kPlateMissing, "Targa"};
  for (char c : plate)
    if (!IsAlnum(c)) return {msg::kPlateWrong, "Targa"};
  if (v("TipoDomanda").empty()) return {msg::kPdccRequestMissing, "TipoDomanda"};
  if (v("Causale").empty()) return {msg::kPdccReasonMissing, "Causale"};
  // The agency code must be exactly 4 characters after trimming.
  if (v("Agenzia").size() != 4) return {msg::kPdccAgencyWrong, "Agenzia"};
  const std::pair<const char*, const char*> kDates[] = {{"DataProprieta", "PROPRIETA'"},
                                                        {"DataAnnullamento", "ANNULLAMENTO"}};
  for (const auto& [name, what] : kDates) {
    std::string d = f.Value(name);
    // A blank date is allowed; a filled one must pass ValidDate8.
    if (!Trim(d).empty() && !ValidDate8(d)) return {msg::DateWrong(what), name};
  }
  std::string account = v("TipoConto");
  if (!account.empty() && account != "P" && account != "T") return {msg::kPdccAccountWrong, "TipoConto"};
  // A T account needs a licence code; P or blank does not.
  if (account == "T" && v("CodAutorizzazione").empty())
    return {msg::kPdccLicenceMissing, "CodAutorizzazione"};
  return {};
}

void Insert(HostSession& s) {
  auto [error, field] = Validate(s);
  if (!error.empty()) {
    Refuse(s, error, field);
    return;
  }
  Form& f = s.Screen();
  StoredCase c;
  c.transaction = kTransaction;
  c.operatorCode = s.Operatore()->code;
  NowText(c.bookedOn, c.bookedAt);
  // Values are stored trimmed, with vehicle type and plate also uppercased, while Seguito is kept
  // as typed.
  for (const char* name : kCaseFields) c.fields[name] = Trim(f.Value(name));
  c.fields["TipoVeicolo"] = Upper(c.fields["TipoVeicolo"]);
  c.fields["Targa"] = Upper(c.fields["Targa"]);
  const std::string followUp = f.Value("Seguito");
  c.fields["Seguito"] = followUp;
  const StoredCase& stored = s.Config().store.Book(std::move(c));
  f.FocusFunctionField();
  if (followUp == kFollowUpRegistration) {
    ContinueWithPr67(s, Bare(stored.bookingCode));
  } else if (followUp == "FD") {
    s.Answer(msg::PdccBooked(Bare(stored.bookingCode)));
  } else if (followUp == "ST") {
    // Print flushes this answer before its print delay, so the message is on screen while the
    // printout waits.
    s.Answer(msg::kPdccPrinting);
    s.Print(PdccPrintout(stored, false));
  } else {
    s.Answer(msg::PdccRecorded(Bare(stored.bookingCode)));
  }
}

// The request named by the case-number field (its booking code) or, failing that, by the plate.
StoredCase* Lookup(HostSession& s) {
  Form& f = s.Screen();
  // A filled case-number field takes precedence: its bare form is compared with every PDCC case in
  // the store.
  const std::string wanted = Bare(f.Value("idPratica"));
  if (!wanted.empty()) {
    for (const StoredCase* c : s.Config().store.All(kTransaction))
      if (Bare(c->bookingCode) == wanted) return const_cast<StoredCase*>(c);
  }
  // Failing that, the store is searched by vehicle type plus plate, then by plate alone, using the
  // field values untrimmed and not uppercased.
  StoredCase* c = s.Config().store.Find(kTransaction, f.Value("TipoVeicolo") + f.Value("Targa"));
  if (!c) c = s.Config().store.Find(kTransaction, f.Value("Targa"));
  if (!c) s.Answer(msg::kCaseNotFound);
  return c;
}

void View(HostSession& s) {
  StoredCase* c = Lookup(s);
  if (!c) return;
  Form& f = s.Screen();
  // Every field of the case overwrites the form, and Operatore shows the first 8 characters of the
  // operator who booked it.
  for (const char* name : kCaseFields) f.SetValue(name, c->Get(name));
  f.SetValue("Operatore", c->operatorCode.substr(0, 8));
  f.SetValue("Seguito", c->Get("Seguito"));
  s.Answer(msg::kViewDone);
  f.FocusFunctionField();
}

void Cancel(HostSession& s) {
  StoredCase* c = Lookup(s);
  if (!c) return;
  if (c->cancelled) {
    s.Answer(msg::kAlreadyCancelled);
    return;
  }
  // Marked on the stored case itself and saved at once, so a second cancel answers
  // kAlreadyCancelled.
  c->cancelled = true;
  s.Config().store.Save();
  s.Answer(msg::Cancelled(Bare(c->bookingCode)));
  s.Screen().FocusFunctionField();
}

void Reprint(HostSession& s) {
  StoredCase* c = Lookup(s);
  if (!c) return;
  if (c->cancelled) {
    s.Answer(msg::kCancelledNoReprint);
    return;
  }
  s.Answer(msg::kReprinted);
  s.Screen().FocusFunctionField();
  // Answer and focus come before Print, which sends them ahead of the printout flagged as a
  // reprint.
  s.Print(PdccPrintout(*c, true));
}

void Transmit(HostSession& s) {
  // Accepts the codes II, AA, VV and RP; any other value is refused with the cursor on Funzione.
  std::string fn = Upper(Trim(s.Screen().Value("Funzione")));
  if (fn == "II") {
    Insert(s);
  } else if (fn == "AA") {
    Cancel(s);
  } else if (fn == "VV") {
    View(s);
  } else if (fn == "RP") {
    Reprint(s);
  } else {
    Refuse(s, msg::kPdccBadFunction, "Funzione");
  }
}

}  // namespace

void RegisterPdcc(HostApplication& app) {
  // "*DCC" is passed to ShowScreen as the function text of the opened screen.
  app.functions[kTransaction] = [](HostSession& s) { s.ShowScreen(kScreen, "*DCC"); };
  app.transmissions[kScreen] = Transmit;
}

std::string PdccPrintout(const StoredCase& c, bool reprint) {
  auto g = [&](const char* n) { return c.Get(n); };
  std::vector<std::string> lines;
  lines.push_back(std::string("MOTORIZZAZIONE CIVILE - PRATICHE AUTOTRASPORTO MERCI") +
                  (reprint ? " (RISTAMPA)" : ""));
  lines.push_back(
      Pad("DOMANDA " + g("TipoDomanda") + " CAUSALE " + g("Causale") + " VEICOLO TIPO " + g("TipoVeicolo"),
          60) +
      Pad(g("Targa"), 20));
  lines.push_back("");
  lines.push_back("PRATICA " + Bare(c.bookingCode) + "   DEL " + c.bookedOn + " ORE " + c.bookedAt +
                  "   OPERATORE " + c.operatorCode);
  lines.push_back("AGENZIA " + g("Agenzia") + "   UFFICIO OPERATIVO " + g("UfficioOperativo"));
  lines.push_back("TELAIO  " + g("Telaio") + "   OMOLOGAZIONE " + g("Omologazione"));
  lines.push_back("DATA PROPRIETA' " + Slashed(g("DataProprieta")) + "   DATA ANNULLAMENTO " +
                  Slashed(g("DataAnnullamento")));
  lines.push_back("USO " + g("DestinazioneUso") + "   CONTO " + g("TipoConto") + "   AUTORIZZAZIONE " +
                  g("CodAutorizzazione") + "   REGISTRO " + g("Registro") + " " + g("NumeroRegistro"));
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  std::string out;
  // Every line ends with CR LF, including the last one, FINE STAMPA.
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace fendrix::mctc
