/*
 * Reads a PR67 or PR89 case back from the host's view screens into the caller's string. Each
 * screen is described by a table of Voce: the label a value follows, its width, which part of it
 * is kept and whether later steps need it. A Modello holds what differs between the two
 * transactions. Lettore reads the main screen already on display, then asks for each further
 * screen with Chiedi and reads it by label or by row. The main screen's TIPO DOMANDA and COMPR
 * values decide whether the descriptive screen and the co-owner screens are asked for. An
 * exception derived from std::exception ends the reading with 1, keeping what was appended so far.
 */
#include "transactions/lettura_pr67.h"

#include <vector>

#include "common/text.h"
#include "session/process_state.h"
#include "session/text_align.h"
#include "transactions/errore_driver.h"
#include "transactions/lettura_schermo.h"

namespace fendrix {

using text::Trim;

namespace {

// The answer SetFunction and InviaStringa give on success; any other answer is treated as a
// refusal.
constexpr std::int16_t kEseguito = 1;

// What is kept of the characters after a label.
enum class Tratto {
  kIntero,
  kPrima,              // the part before the first "/"
  kSeconda,            // the part after it
  kSecondaSenzaSpazi,  // the same without blanks (a plate)
  // For example "12/03/2001" becomes "12032001".
  kSenzaBarre,         // a date shown DD/MM/YYYY
  kDalSecondo,         // trimmed, then from its second character
};

// The values of the main screen that later steps need.
enum class Ruolo { kNessuno, kTipoDomanda, kComproprietari };

// One value of a screen: the label it follows, the width n handed to ValoreDopoEtichetta, the part
// kept and the role it plays for the main screen's later steps.
struct Voce {
  const char* etichetta;
  int n;
  Tratto tratto = Tratto::kIntero;
  Ruolo ruolo = Ruolo::kNessuno;
  std::size_t da = 0;  // the label is searched from this character of the screen on
};

// A second "INDIRIZZO " (the owner's, after the company's) stands in the lower part of the screen.
constexpr std::size_t kParteBassa = 999;

// PR67's main screen in output order. A label listed twice is read twice, once for each part of
// its "/"-split value, so it yields two "#" values.
const std::vector<Voce> kPrincipalePR67 = {
    {"TARGA   ", 11, Tratto::kPrima},
    {"TARGA   ", 11, Tratto::kSecondaSenzaSpazi},
    {"TG ", 5},
    {"TIPO DOMANDA ", 10, Tratto::kIntero, Ruolo::kTipoDomanda},
    {"OPERAZIONE ", 2},
    {"OPERATIVO  ", 3},
    {"AGENZIA      ", 6},
    {"/RINNOVO ", 4},
    {"COGNOME  ", 68},
    {"NOME     ", 35},
    {"DENOMINAZIONE  ", 5},
    {"COMPR ", 1, Tratto::kIntero, Ruolo::kComproprietari},
    {" NAS  ", 10, Tratto::kSenzaBarre},
    {"STATO NASCITA ", 3},
    {"LUOGO NASCITA ", 25, Tratto::kPrima},
    {"LUOGO NASCITA ", 25, Tratto::kSeconda},
    {"RESIDENZA ", 25, Tratto::kPrima},
    {"RESIDENZA ", 25, Tratto::kSeconda},
    {"INDIRIZZO ", 50},
    {"SESSO    ", 3},
    {"CODICE FISCALE ", 20},
    {"OMOLOGAZ  ", 18},
    {"TELAIO ", 21},
    {"COD VEICOLO ", 9},
    {"/USO  ", 4},
    {"CARROZZERIA ", 2},
    {"/TIPO ", 20},
    {"TARGA PREC   ", 11, Tratto::kPrima},
    {"TARGA PREC   ", 11, Tratto::kSeconda},
    {"STATO TARGA PREC ", 3},
    {"PRIMA IMMATRICOLAZIONE  ", 2},
    {"NUMERO BOLLA ", 9, Tratto::kPrima},
    {"NUMERO BOLLA ", 9, Tratto::kSeconda},
    {"DATA BOLLA  ", 8, Tratto::kSenzaBarre},
    {"LUOGO SDOGANAMENTO ", 12},
    {"IMPORT.PRIVATO (S/N) ", 1},
    {"VEICOLO NUOVO(S/N) ", 1},
    {"COD.FISC.IMP.  ", 16},
    {"DATA ACQUISTO ", 10, Tratto::kSenzaBarre},
    {"NUMERO FATTURA ", 12},
    {"NATURA GIURIDICA (F/G) ", 1},
    {"DATA INIZIO PROPRIETA", 20, Tratto::kDalSecondo},
};

// PR89's main screen. Its second INDIRIZZO entry is searched only in the text from kParteBassa on,
// so the company's address found first is not read again.
const std::vector<Voce> kPrincipalePR89 = {
    {"TARGA ", 11, Tratto::kPrima},
    {"TARGA ", 11, Tratto::kSecondaSenzaSpazi},
    {"TIPO DOMANDA ", 10, Tratto::kIntero, Ruolo::kTipoDomanda},
    {"OPERAZIONE ", 2},
    {"OPERATIVO ", 3},
    {"AGENZIA ", 6},
    {"/RINNOVO ", 4},
    {"AZIENDA    ", 70},
    {"TIPO ", 4},
    {"TITOLAERIETA' ", 9, Tratto::kPrima},
    {"TITOLAERIETA' ", 9, Tratto::kSeconda},
    {"DATA TIT. ", 8, Tratto::kSenzaBarre},
    {"SEDE ", 28, Tratto::kPrima},
    {"SEDE ", 28, Tratto::kSeconda},
    {"INDIRIZZO ", 50},
    {"COGNOME  ", 68},
    {"NOME     ", 35},
    {"DENOMINAZIONE ", 5},
    {"COMPR. ", 1},
    {"COMPR ", 1, Tratto::kIntero, Ruolo::kComproprietari},
    {"DATA NAS. ", 10, Tratto::kSenzaBarre},
    {"STATO NASC ", 3},
    {"LUOGO NASC. ", 25, Tratto::kPrima},
    {"LUOGO NASC. ", 25, Tratto::kSeconda},
    {"RESIDENZA ", 25, Tratto::kPrima},
    {"RESIDENZA ", 25, Tratto::kSeconda},
    {"INDIRIZZO ", 50, Tratto::kIntero, Ruolo::kNessuno, kParteBassa},
    {"SESSO ", 3},
    {"CODICE FISCALE ", 20},
    {"OMOLOGAZIONE ", 18},
    {"TELAIO ", 21},
    {"COD VEICOLO ", 9},
    {"CATEGORIA ", 2},
    {"CARROZZERIA ", 2},
    {"/TIPO ", 20},
    {"TARGA PRECEDENTE ", 11},
    {"STATO TARGA PRECEDENTE ", 3},
    {"PRIMA IMMATRICOLAZIONE  ", 2},
    {"NUM.BOLLA ", 9, Tratto::kPrima},
    {"NUM.BOLLA ", 9, Tratto::kSeconda},
    {"DATA BOLLA ", 8, Tratto::kSenzaBarre},
    {"SDOGANAM. ", 12},
};

// Read from the VV12 screen for both transactions.
const std::vector<Voce> kLicenza = {
    {"AUTORIZZAZIONE/LICENZA  ", 13},
    {"DATA AUTORIZZAZIONE/LICENZA  ", 8, Tratto::kSenzaBarre},
    {"ELENCO ", 25},
};

// Read from each VV16 co-owner screen; each co-owner's block of values ends with "@@COMPR@@".
const std::vector<Voce> kComproprietario = {
    {"COGNOME   ", 68},
    {"NOME      ", 35},
    {"SESSO ", 2},
    {"DENOMINAZIONE   ", 3},
    {"DATA NAS  ", 10},
    {"STATO NAS ", 3},
    {"LUOGO NASCITA ", 25, Tratto::kPrima},
    {"LUOGO NASCITA ", 25, Tratto::kSeconda},
    {"RESIDENZA ", 25, Tratto::kPrima},
    {"RESIDENZA ", 25, Tratto::kSeconda},
    {"INDIRIZZO ", 50},
    {"FISCALE ", 18},
    {"LEASING  ", 10},
};

// How the two transactions differ.
struct Modello {
  const char* funzione;
  const std::vector<Voce>* principale;
  // Rows of the VV13 screen, 1-based as RigaSchermo takes them, read in this order, each giving
  // two values.
  int righeDescrittive[5];  // each split at "/" into two values
  // A VV13 row kept whole, read after the split rows.
  int rigaDescrittivaIntera;
  bool elencoComproprietariPrima;  // a "VV16" for the case before the co-owners' own
  // With COMPR "1", PR67 (1 > 1 false) reads no co-owner screen, while PR89 (1 > 0) reads one.
  long minimoComproprietari;       // co-owner screens are read for a count above this
};

const Modello kPR67 = {"PR67", &kPrincipalePR67, {15, 16, 17, 10, 11}, 12, false, 1};
const Modello kPR89 = {"PR89", &kPrincipalePR89, {16, 17, 18, 11, 12}, 13, true, 0};

// Cuts the value after v's label out of the screen text, then drops everything from the first CR
// on, then keeps the part v.tratto names. ParteBarra throws when a part is missing, and that throw
// ends the whole reading.
std::string Valore(const std::string& schermo, const Voce& v) {
  const std::string testo = v.da == 0 ? schermo : text::Mid(schermo, v.da);
  std::string grezzo = ValoreDopoEtichetta(testo, v.etichetta, static_cast<std::int16_t>(v.n));
  // A value ends with its row: a wide one next to the right margin must not take the line break and
  // the start of the next row with it.
  grezzo = grezzo.substr(0, grezzo.find('\r'));
  switch (v.tratto) {
    case Tratto::kIntero:
      return grezzo;
    case Tratto::kPrima:
      return ParteBarra(grezzo, 0);
    case Tratto::kSeconda:
      return ParteBarra(grezzo, 1);
    case Tratto::kSecondaSenzaSpazi:
      return SenzaSpazi(ParteBarra(grezzo, 1));
    case Tratto::kSenzaBarre:
      return text::ReplaceAll(grezzo, "/", "");
    case Tratto::kDalSecondo:
      return text::Mid(Trim(grezzo), 1);
  }
  // Reached only for a value outside the listed enumerators.
  return grezzo;
}

// Holds the caller's output string and case number by reference, so both must outlive Leggi.
// tipoDomanda_ and comproprietari_ are set while the main screen is read, and they steer which
// later screens are asked for.
class Lettore {
 public:
  Lettore(OperazioniSessione& sessione, std::string& out, const std::string& parametro, const Modello& m)
      : s_(sessione), out_(out), parametro_(parametro), m_(m) {}

  std::int16_t Leggi() {
    // The output restarts empty, so after a failure it holds only what this call appended.
    out_.clear();
    try {
      // The main screen is the one already shown, so it must be read before any Chiedi replaces
      // it.
      LeggiVoci(*m_.principale, true);
      out_ += "\r\n";

      Chiedi("VV12" + M8() + parametro_, "12");
      LeggiVoci(kLicenza, false);
      out_ += "\r\n";

      // Only a request of type I, compared ignoring case and blanks, has a descriptive screen.
      // Other requests still get the CR LF below as an empty section.
      if (text::EqualsNoCase(Trim(tipoDomanda_), "I")) {
        Chiedi("VV13" + M8() + parametro_, "13");
        const auto righe = text::Split(TestoSchermo, "\r\n");
        // Underscores are removed from a row before it is split at "/".
        auto riga = [&](int r) { return text::ReplaceAll(RigaSchermo(righe, r), "_", ""); };
        for (int r : m_.righeDescrittive) {
          Aggiungi(ParteBarra(riga(r), 0));
          // Both halves must exist: a row without "/", or an empty row, throws and ends the
          // reading.
          Aggiungi(ParteBarra(riga(r), 1));
        }
        Aggiungi(riga(m_.rigaDescrittivaIntera));
      }
      out_ += "\r\n";

      // PR89 first asks for VV16 with the bare case number and reads nothing from that screen.
      if (m_.elencoComproprietariPrima) Chiedi("VV16" + M8() + parametro_, "16");
      if (comproprietari_ > m_.minimoComproprietari) {
        for (long n = 1; n <= comproprietari_; ++n) {
          Chiedi(
              "VV16" + M8() + text::Right("000000" + parametro_, 6) + std::string(7, ' ') + std::to_string(n),
              "16");
          LeggiVoci(kComproprietario, false);
          out_ += "@@COMPR@@";
        }
      }
      return 0;
    } catch (const std::exception&) {
      return 1;
    }
  }

 private:
  std::string M8() const { return text::Left(s_.Matricola(), 8); }

  // Enters the function again and asks for one of the case's screens; the session waits for that
  // screen (acquisition code = its number).
  void Chiedi(const std::string& comando, const std::string& videata) {
    // The function is set again before each screen request, and a refusal throws.
    if (s_.SetFunction(m_.funzione) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");
    const std::string matricola = s_.Matricola();
    std::string eco = text::Left(matricola, 2) + "/" + text::Mid(matricola, 2, 4);
    bool inizio = false;
    int inConnessione = 0;
    // The screen number is the acquisition code, so the session waits for that screen; a send that
    // is not done throws with the screen's number in the text.
    if (s_.InviaStringa(comando, true, inizio, eco, m_.funzione, inConnessione, videata, false) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Videata " + videata + " non ricevuta");
  }

  void LeggiVoci(const std::vector<Voce>& voci, bool principale) {
    // Every value comes from one snapshot of the screen text taken on entry.
    const std::string schermo = TestoSchermo;
    for (const Voce& v : voci) {
      const std::string valore = Valore(schermo, v);
      Aggiungi(valore);
      // Values of the other screens carry no role.
      if (!principale) continue;
      if (v.ruolo == Ruolo::kTipoDomanda) tipoDomanda_ = valore;
      if (v.ruolo == Ruolo::kComproprietari) {
        const std::string n = Trim(valore);
        // Only a single digit counts, so a blank or a count such as "10" leaves comproprietari_ at
        // 0 and no co-owner screen is read.
        if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') comproprietari_ = n[0] - '0';
      }
    }
  }

  // Every value adds its "#", even an empty one, so each value keeps its position in the output.
  void Aggiungi(const std::string& valore) { out_ += Trim(valore) + "#"; }

  OperazioniSessione& s_;
  std::string& out_;
  const std::string& parametro_;
  const Modello& m_;
  std::string tipoDomanda_;
  long comproprietari_ = 0;
};

}  // namespace

std::int16_t EstraiDatiPR67(OperazioniSessione& sessione, std::string& strSchermata,
                            const std::string& parametro) {
  // The two entry points differ only by the Modello they pass.
  return Lettore(sessione, strSchermata, parametro, kPR67).Leggi();
}

std::int16_t EstraiDatiPR89(OperazioniSessione& sessione, std::string& strSchermata,
                            const std::string& parametro) {
  return Lettore(sessione, strSchermata, parametro, kPR89).Leggi();
}

}  // namespace fendrix
