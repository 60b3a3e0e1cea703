/*
 * Implements the AIMV host transaction, a register of vehicles held by companies. The first screen
 * names a company from the built-in kImprese table and checks the optional fiscal code and VAT
 * number. By operation it then prints an enquiry extract (blank), shows (VV) or reprints (RS) a
 * held vehicle, or opens a follow-up screen for a private purchase (II), a company purchase (IA)
 * or a cancellation (CI). The follow-up screens read the company and vehicle back from display
 * fields set by the first screen, require confirmation, then book a new case, return to the first
 * screen and print. A vehicle is held when a stored case for it is neither cancelled nor a CI
 * entry.
 */
#include "sim/mctc/aimv.h"

#include "common/text.h"
#include "sim/mctc/messages.h"

namespace fendrix::mctc {

using namespace fendrix::text;

namespace {

// Stamped on every case and used to pick this transaction's cases out of the shared store.
const char* const kTransaction = "AIMV";
const char* const kCode = "*IMV";
const char* const kScreen = "aimv";
const char* const kPrivateScreen = "aimv-ii";
const char* const kCompanyScreen = "aimv-ia";
const char* const kCancelScreen = "aimv-ci";
const char* const kViewScreen = "aimv-view";

// The host's register of companies.
constexpr Impresa kImprese[] = {
    {"MI", "1234", "ROSSI", "MARIO", "RSSMRA70A01F205Z", "01234567890", "ROSSI AUTOMOBILI S.R.L.", "MILANO",
     "MI"},
    {"RM", "0042", "BIANCHI", "ANNA", "BNCNNA75B41H501Y", "09876543210",
     "AUTOSALONE BIANCHI S.N.C. DI BIANCHI ANNA", "ROMA", "RM"},
    {"TO", "0777", "VERDI", "LUCA", "VRDLCU68C12L219K", "05555555555", "VERDI VEICOLI INDUSTRIALI S.P.A.",
     "TORINO", "TO"},
};

// Cuts or right-pads with blanks to exactly width; e.g. Pad("5", 2) is "5 ".
std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// DDMMYYYY becomes DD/MM/YYYY; a blank date gives "".
std::string Slashed(const std::string& ddmmyyyy) {
  if (Trim(ddmmyyyy).empty()) return "";
  return ddmmyyyy.substr(0, 2) + "/" + ddmmyyyy.substr(2, 2) + "/" + ddmmyyyy.substr(4, 4);
}

// False on an empty string, so a blank amount is refused while blank cents are handled by the
// caller.
bool Digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// E.g. ("MI", "1234") gives "MI/1234"; the same text is written to a follow-up screen's Impresa
// field and split back by FollowUpContext.
std::string CompanyKey(const std::string& provincia, const std::string& codice) {
  return provincia + "/" + codice;
}

// Answers with text and moves the cursor to the field named field, if the screen has one; the last
// match wins.
void Refuse(HostSession& s, const std::string& text, const std::string& field) {
  s.Answer(text);
  const ScreenDef* def = s.Screen().Screen();
  for (size_t i = 0; def && i < def->fields.size(); ++i)
    if (def->fields[i].name == field) s.Screen().FocusField(static_cast<int>(i));
}

// The registration of `telaio` that the company holds now (not cancelled), or nullptr.
StoredCase* Held(HostSession& s, const std::string& company, const std::string& tipo,
                 const std::string& telaio) {
  // Scans every AIMV case: a case counts when it is not cancelled, is not a CI entry, belongs to
  // the company and has the same chassis and type. If several match, the last in store order is
  // returned. The const_cast lets TransmitCancel mark the match as cancelled.
  StoredCase* found = nullptr;
  for (const StoredCase* c : s.Config().store.All(kTransaction)) {
    if (c->cancelled || c->Get("Operazione") == "CI") continue;
    if (CompanyKey(c->Get("SiglaProvincia"), c->Get("Codice")) != company) continue;
    if (c->Get("Telaio") == telaio && c->Get("TipoVeicolo") == tipo) found = const_cast<StoredCase*>(c);
  }
  return found;
}

// The company and the vehicle a case is about.
struct Context {
  std::string provincia, codice, telaio, tipo;
};

Context FirstScreenContext(Form& f) {
  // Province, chassis and type are upper-cased; the company code is only trimmed, so it must match
  // the table as typed.
  return {Upper(Trim(f.Value("SiglaProvincia"))), Trim(f.Value("Codice")), Upper(Trim(f.Value("Telaio"))),
          Upper(Trim(f.Value("TipoVeicolo")))};
}

// The company and the vehicle of the first screen, from the display fields of a follow-up screen
// ("MI/1234", "A ZFA..."); false when the screen carries none.
bool FollowUpContext(Form& f, Context& ctx) {
  // "MI/1234" splits into province and code; "A ZFA123" gives type "A" (first character) and
  // chassis "ZFA123" (from the third character). Without exactly two company parts and at least
  // three vehicle characters, the screen carries no context and callers go back to the first
  // screen.
  auto company = Split(Trim(f.Value("Impresa")), "/");
  std::string vehicle = Trim(f.Value("Veicolo"));
  if (company.size() != 2 || vehicle.size() < 3) return false;
  ctx = {company[0], company[1], vehicle.substr(2), vehicle.substr(0, 1)};
  return true;
}

void ShowFirstScreenAgain(HostSession& s) { s.ShowScreen(kScreen, kCode); }

// The screen's Provincia field is filled from the company's siglaSede.
void FillCompany(Form& f, const Impresa& i) {
  f.SetValue("Cognome", i.cognome);
  f.SetValue("Nome", i.nome);
  f.SetValue("CodiceFiscale", i.codiceFiscale);
  f.SetValue("Denominazione", i.denominazione);
  f.SetValue("Comune", i.comune);
  f.SetValue("Provincia", i.siglaSede);
  f.SetValue("PartitaIVA", i.partitaIva);
}

// The registration date shown is the case's booking date, and Protocollo shows its cic.
void View(HostSession& s, const Impresa& impresa, const StoredCase& c) {
  if (!s.ShowScreen(kViewScreen)) return;
  Form& f = s.Screen();
  auto g = [&](const char* n) { return c.Get(n); };
  f.SetValue("Impresa", CompanyKey(g("SiglaProvincia"), g("Codice")));
  f.SetValue("Operazione", g("Operazione"));
  f.SetValue("DataIscrizione", c.bookedOn);
  f.SetValue("Protocollo", c.cic);
  f.SetValue("Nome", impresa.nome);
  f.SetValue("Cognome", impresa.cognome);
  f.SetValue("CodiceFiscale", impresa.codiceFiscale);
  f.SetValue("PartitaIVA", impresa.partitaIva);
  f.SetValue("Telaio", g("Telaio"));
  f.SetValue("TipoVeicolo", g("TipoVeicolo"));
  f.SetValue("VeicoloNuovo", g("VeicoloNuovo"));
  f.SetValue("Omologazione", g("Omologazione"));
  f.SetValue("DataImmatricolazione", Slashed(g("DataImmatricolazione")));
  f.SetValue("DataAcquisto", Slashed(g("DataAcquisto")));
  f.SetValue("NumeroFattura", g("NumeroFattura"));
  // The amount is padded to 8 columns, then a comma, then the cents padded to 2; e.g. "1500" and
  // "5" give "1500    ,5 ".
  f.SetValue("Importo", Pad(g("Importo"), 8) + "," + Pad(g("Decimali"), 2));
  f.SetValue("Venditore", g("Venditore"));
  f.SetValue("Denominazione", g("RagioneSociale"));
  f.SetValue("TipoSocieta", g("TipoSocieta"));
  f.SetValue("StatoEstero", g("StatoEstero"));
  f.SetValue("NominativoVenditore", g("NominativoVenditore"));
  f.SetValue("DenominazioneImpresa", impresa.denominazione);
  s.Answer(msg::kViewDone);
  f.FocusFunctionField();
}

// First screen.
void TransmitFirst(HostSession& s) {
  Form& f = s.Screen();
  const std::string op = Upper(Trim(f.Value("Operazione")));
  const Context ctx = FirstScreenContext(f);
  // A blank operation is accepted and means an enquiry; any other value must be II, IA, CI, VV or
  // RS.
  if (!op.empty() && op != "II" && op != "IA" && op != "CI" && op != "VV" && op != "RS") {
    Refuse(s, msg::kAimvBadOperation, "Operazione");
    return;
  }
  const Impresa* impresa = TrovaImpresa(ctx.provincia, ctx.codice);
  if (!impresa) {
    Refuse(s, msg::kAimvUnknownCompany, "SiglaProvincia");
    return;
  }
  const std::string cf = Upper(Trim(f.Value("CodiceFiscale")));
  // Fiscal code and VAT number are optional here, but when typed they must match the register
  // entry.
  if (!cf.empty() && cf != impresa->codiceFiscale) {
    Refuse(s, msg::kAimvFiscalCodeMismatch, "CodiceFiscale");
    return;
  }
  const std::string piva = Trim(f.Value("PartitaIVA"));
  if (!piva.empty() && piva != impresa->partitaIva) {
    Refuse(s, msg::kAimvVatMismatch, "PartitaIVA");
    return;
  }
  const std::string company = CompanyKey(ctx.provincia, ctx.codice);

  if (op.empty()) {
    // Enquiry: the company's data on screen and its register extract on the printer.
    FillCompany(f, *impresa);
    // Counts held vehicles by the same rule as Held, with no chassis needed.
    std::vector<const StoredCase*> held;
    for (const StoredCase* c : s.Config().store.All(kTransaction))
      if (!c->cancelled && c->Get("Operazione") != "CI" &&
          CompanyKey(c->Get("SiglaProvincia"), c->Get("Codice")) == company)
        held.push_back(c);
    s.Answer(msg::AimvEnquiry(*impresa, held.size()));
    f.FocusFunctionField();
    s.Print(AimvExtract(*impresa, held));
    return;
  }

  // Every operation other than the enquiry needs a chassis and a one-letter type from A, M, C, R.
  if (ctx.telaio.empty()) {
    Refuse(s, msg::kAimvChassisMissing, "Telaio");
    return;
  }
  if (ctx.tipo.size() != 1 || std::string("AMCR").find(ctx.tipo) == std::string::npos) {
    Refuse(s, msg::kVehicleTypeWrong, "TipoVeicolo");
    return;
  }
  // Looked up once: VV, RS and CI need the vehicle to be held, while II and IA are refused when it
  // already is.
  StoredCase* held = Held(s, company, ctx.tipo, ctx.telaio);
  if (op == "VV" || op == "RS" || op == "CI") {
    if (!held) {
      Refuse(s, msg::kAimvNotHeld, "Telaio");
      return;
    }
    if (op == "VV") {
      View(s, *impresa, *held);
      return;
    }
    if (op == "RS") {
      s.Answer(msg::kReprinted);
      f.FocusFunctionField();
      s.Print(AimvPrintout(*held, true));
      return;
    }
  } else if (held) {
    Refuse(s, msg::kAimvAlreadyHeld, "Telaio");
    return;
  }

  // VV and RS have returned by now, so any operation other than II and IA here is CI and gets the
  // cancellation screen.
  const char* next = op == "II" ? kPrivateScreen : op == "IA" ? kCompanyScreen : kCancelScreen;
  if (!s.ShowScreen(next, kCode)) return;
  Form& g = s.Screen();
  // These display fields carry the company and vehicle to the follow-up screen, e.g. "MI/1234" and
  // "A ZFA123".
  g.SetValue("Impresa", company);
  g.SetValue("Veicolo", ctx.tipo + " " + ctx.telaio);
  if (op == "CI") {
    // held is not null here, because CI without a held vehicle was refused above.
    g.SetValue("Telaio", held->Get("Telaio"));
    g.SetValue("TipoVeicolo", held->Get("TipoVeicolo"));
    g.SetValue("DataIscrizione", held->bookedOn);
    g.SetValue("OperazioneIscrizione", held->Get("Operazione"));
    g.SetValue("Protocollo", held->cic);
    g.SetValue("Cedente", held->Get("NominativoVenditore"));
  }
}

// The purchase data both data screens share; empty when they are good.
std::pair<std::string, std::string> CheckPurchase(Form& f, const Context& ctx) {
  // The chassis and type typed on the data screen must match the first screen's. The registration
  // date is optional, the purchase date required, the invoice number required, the amount all
  // digits and the cents blank or digits.
  if (Upper(Trim(f.Value("Telaio"))) != ctx.telaio || Upper(Trim(f.Value("TipoVeicolo"))) != ctx.tipo)
    return {msg::kAimvChassisDiffers, "Telaio"};
  std::string registered = f.Value("DataImmatricolazione");
  if (!Trim(registered).empty() && !ValidDate8(registered))
    return {msg::DateWrong("IMMATRICOLAZIONE"), "DataImmatricolazione"};
  if (!ValidDate8(f.Value("DataAcquisto"))) return {msg::DateWrong("ACQUISTO"), "DataAcquisto"};
  if (Trim(f.Value("NumeroFattura")).empty()) return {msg::kAimvInvoiceMissing, "NumeroFattura"};
  std::string amount = Trim(f.Value("Importo")), cents = Trim(f.Value("Decimali"));
  if (!Digits(amount) || (!cents.empty() && !Digits(cents))) return {msg::kAimvAmountWrong, "Importo"};
  return {};
}

// The confirmation field: true to go on; false when the host has answered already.
bool Confirmed(HostSession& s) {
  // S goes on. N returns to the first screen with the abandon answer. Anything else, blank
  // included, is refused with the cursor on Conferma and the follow-up screen kept.
  std::string answer = Upper(Trim(s.Screen().Value("Conferma")));
  if (answer == "S") return true;
  if (answer == "N") {
    ShowFirstScreenAgain(s);
    s.Answer(msg::kAimvAbandoned);
    s.Screen().FocusFunctionField();
  } else {
    Refuse(s, msg::kAimvConfirmWrong, "Conferma");
  }
  return false;
}

// The first screen is shown before answering, so the answer and the cursor land on it rather than
// on the follow-up screen; the printout uses the stored copy.
void Register(HostSession& s, StoredCase c, const char* answer) {
  const StoredCase& stored = s.Config().store.Book(std::move(c));
  ShowFirstScreenAgain(s);
  s.Answer(answer);
  s.Screen().FocusFunctionField();
  s.Print(AimvPrintout(stored, false));
}

// Fills the fields every AIMV case shares: operation, company, chassis, type, operator and booking
// time.
StoredCase NewCase(HostSession& s, const Context& ctx, const std::string& op) {
  StoredCase c;
  c.transaction = kTransaction;
  c.operatorCode = s.Operatore()->code;
  NowText(c.bookedOn, c.bookedAt);
  c.fields["Operazione"] = op;
  c.fields["SiglaProvincia"] = ctx.provincia;
  c.fields["Codice"] = ctx.codice;
  c.fields["Telaio"] = ctx.telaio;
  c.fields["TipoVeicolo"] = ctx.tipo;
  return c;
}

void PurchaseFields(Form& f, StoredCase& c) {
  for (const char* n :
       {"Omologazione", "DataImmatricolazione", "DataAcquisto", "NumeroFattura", "Importo", "Decimali"})
    c.fields[n] = Trim(f.Value(n));
}

void TransmitPrivate(HostSession& s) {
  Form& f = s.Screen();
  Context ctx;
  if (!FollowUpContext(f, ctx)) {
    ShowFirstScreenAgain(s);
    return;
  }
  auto [error, field] = CheckPurchase(f, ctx);
  std::string nuovo = Upper(Trim(f.Value("VeicoloNuovo")));
  // The comma operator sets both the message and the field to focus.
  if (error.empty() && nuovo != "S" && nuovo != "N") error = msg::kAimvNewWrong, field = "VeicoloNuovo";
  const std::string seller = Upper(Trim(f.Value("CodiceVenditore")));
  const std::string surname = Trim(f.Value("Cognome")), name = Trim(f.Value("Nome"));
  const std::string company = Trim(f.Value("RagioneSociale"));
  if (error.empty() && seller.empty()) error = msg::kAimvSellerMissing, field = "CodiceVenditore";
  // A seller needs either a surname or a company name; the cursor goes to Nome.
  if (error.empty() && surname.empty() && company.empty())
    error = msg::kAimvSellerNameMissing, field = "Nome";
  if (!error.empty()) {
    Refuse(s, error, field);
    return;
  }
  if (!Confirmed(s)) return;
  StoredCase c = NewCase(s, ctx, "II");
  PurchaseFields(f, c);
  c.fields["VeicoloNuovo"] = nuovo;
  c.fields["Venditore"] = seller;
  c.fields["Nome"] = name;
  c.fields["Cognome"] = surname;
  c.fields["RagioneSociale"] = company;
  c.fields["TipoSocieta"] = Trim(f.Value("TipoSocieta"));
  c.fields["StatoEstero"] = Upper(Trim(f.Value("StatoEstero")));
  // The company name if given, otherwise surname and name, e.g. "ROSSI" with no name gives
  // "ROSSI".
  c.fields["NominativoVenditore"] = company.empty() ? Trim(surname + " " + name) : company;
  Register(s, std::move(c), msg::kAimvAcquired);
}

void TransmitCompany(HostSession& s) {
  Form& f = s.Screen();
  Context ctx;
  if (!FollowUpContext(f, ctx)) {
    ShowFirstScreenAgain(s);
    return;
  }
  auto [error, field] = CheckPurchase(f, ctx);
  const std::string provincia = Upper(Trim(f.Value("SiglaProvinciaCedente")));
  const std::string codice = Trim(f.Value("CodiceCedente"));
  // The seller must be a company in the same built-in table as the buyer.
  const Impresa* seller = TrovaImpresa(provincia, codice);
  if (error.empty() && !seller) error = msg::kAimvSellerCompanyUnknown, field = "SiglaProvinciaCedente";
  // A company cannot buy from itself, compared by province/code key.
  if (error.empty() && CompanyKey(provincia, codice) == CompanyKey(ctx.provincia, ctx.codice))
    error = msg::kAimvSellerIsBuyer, field = "SiglaProvinciaCedente";
  const std::string cf = Upper(Trim(f.Value("CodiceFiscaleCedente")));
  // seller is not null here, since an unknown seller has already set an error.
  if (error.empty() && !cf.empty() && cf != seller->codiceFiscale)
    error = msg::kAimvFiscalCodeMismatch, field = "CodiceFiscaleCedente";
  const std::string piva = Trim(f.Value("PartitaIVACedente"));
  if (error.empty() && !piva.empty() && piva != seller->partitaIva)
    error = msg::kAimvVatMismatch, field = "PartitaIVACedente";
  if (!error.empty()) {
    Refuse(s, error, field);
    return;
  }
  if (!Confirmed(s)) return;
  StoredCase c = NewCase(s, ctx, "IA");
  PurchaseFields(f, c);
  // Venditore stores the seller's province/code key, and the seller's register data is copied in.
  c.fields["Venditore"] = CompanyKey(provincia, codice);
  c.fields["CodiceFiscaleCedente"] = seller->codiceFiscale;
  c.fields["PartitaIVACedente"] = seller->partitaIva;
  c.fields["NominativoVenditore"] = seller->denominazione;
  Register(s, std::move(c), msg::kAimvAcquired);
}

void TransmitCancel(HostSession& s) {
  Context ctx;
  if (!FollowUpContext(s.Screen(), ctx)) {
    ShowFirstScreenAgain(s);
    return;
  }
  if (!Confirmed(s)) return;
  // Held is looked up again at confirmation time; if the vehicle is no longer held, the first
  // screen shows the not-held answer.
  StoredCase* held = Held(s, CompanyKey(ctx.provincia, ctx.codice), ctx.tipo, ctx.telaio);
  if (!held) {
    ShowFirstScreenAgain(s);
    s.Answer(msg::kAimvNotHeld);
    return;
  }
  // The original registration is marked cancelled and a new CI case records the cancellation; both
  // stay in the store.
  held->cancelled = true;
  StoredCase c = NewCase(s, ctx, "CI");
  c.fields["NominativoVenditore"] = held->Get("NominativoVenditore");
  Register(s, std::move(c), msg::kAimvCancelled);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

namespace msg {
std::string AimvEnquiry(const Impresa& impresa, std::size_t vehicles) {
  // The count is taken modulo 1000 and zero-padded to three digits, e.g. 7 gives "007" and 1234
  // gives "234". The company text is padded to 57 columns before it.
  std::string count = std::to_string(vehicles % 1000);
  count = std::string(3 - count.size(), '0') + count;
  return Pad(std::string("IMPRESA ") + impresa.provincia + "/" + impresa.codice + " " + impresa.denominazione,
             57) +
         "VEICOLI IN REGISTRO " + count;
}
}  // namespace msg

// Linear search needing exact province and code matches; nullptr when none matches.
const Impresa* TrovaImpresa(const std::string& provincia, const std::string& codice) {
  for (const Impresa& i : kImprese)
    if (provincia == i.provincia && codice == i.codice) return &i;
  return nullptr;
}

void RegisterAimv(HostApplication& app) {
  // The function code opens the first screen with screen code "*IMV".
  app.functions[kTransaction] = [](HostSession& s) { ShowFirstScreenAgain(s); };
  app.transmissions[kScreen] = TransmitFirst;
  app.transmissions[kPrivateScreen] = TransmitPrivate;
  app.transmissions[kCompanyScreen] = TransmitCompany;
  app.transmissions[kCancelScreen] = TransmitCancel;
  // The view screen only shows a vehicle; Enter on it goes back to the first screen.
  app.transmissions[kViewScreen] = [](HostSession& s) { ShowFirstScreenAgain(s); };
}

// The company name is looked up again and left blank when the key is not in the table. The
// purchase and seller lines are printed only for II and IA entries, not for CI.
std::string AimvPrintout(const StoredCase& c, bool reprint) {
  auto g = [&](const char* n) { return c.Get(n); };
  const Impresa* impresa = TrovaImpresa(g("SiglaProvincia"), g("Codice"));
  const bool cancellation = g("Operazione") == "CI";
  std::vector<std::string> lines;
  lines.push_back(std::string("MOTORIZZAZIONE CIVILE - REGISTRO VEICOLI DELLE IMPRESE") +
                  (reprint ? " (RISTAMPA)" : ""));
  lines.push_back(std::string(cancellation ? "CANCELLAZIONE VEICOLO" : "ISCRIZIONE VEICOLO") +
                  " - OPERAZIONE " + g("Operazione"));
  lines.push_back("");
  lines.push_back("Prot. n. " + c.cic + "   DEL " + c.bookedOn + " ORE " + c.bookedAt + "   OPERATORE " +
                  c.operatorCode);
  lines.push_back("IMPRESA        " + CompanyKey(g("SiglaProvincia"), g("Codice")) + "  " +
                  (impresa ? impresa->denominazione : ""));
  lines.push_back("TELAIO         " + g("Telaio") + "   TIPO VEICOLO " + g("TipoVeicolo"));
  if (!cancellation) {
    lines.push_back("ACQUISTO DEL   " + Slashed(g("DataAcquisto")) + "   FATTURA " + g("NumeroFattura") +
                    "   IMPORTO " + g("Importo") + "," + Pad(g("Decimali"), 2));
    lines.push_back("VENDITORE      " + g("Venditore") + "  " + g("NominativoVenditore"));
  }
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  return Lines(lines);
}

// Rows are padded to 5, 22 and 12 columns to match the header, followed by the booking date.
std::string AimvExtract(const Impresa& impresa, const std::vector<const StoredCase*>& vehicles) {
  std::vector<std::string> lines;
  lines.push_back("MOTORIZZAZIONE CIVILE - ESTRATTO REGISTRO VEICOLI DELLE IMPRESE");
  lines.push_back(std::string("IMPRESA ") + impresa.provincia + "/" + impresa.codice + "  " +
                  impresa.denominazione);
  lines.push_back("");
  lines.push_back("TIPO TELAIO               OPERAZIONE  ISCRITTO IL");
  for (const StoredCase* c : vehicles)
    lines.push_back(Pad(c->Get("TipoVeicolo"), 5) + Pad(c->Get("Telaio"), 22) +
                    Pad(c->Get("Operazione"), 12) + c->bookedOn);
  lines.push_back("");
  lines.push_back("TOTALE VEICOLI " + std::to_string(vehicles.size()));
  lines.push_back("");
  lines.push_back("");
  lines.push_back("");
  lines.push_back("FINE STAMPA");
  return Lines(lines);
}

}  // namespace fendrix::mctc
