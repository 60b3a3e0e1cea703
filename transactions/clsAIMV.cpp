#include "transactions/clsAIMV.h"

#include <functional>
#include <vector>

#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "session/text_align.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"
#include "transactions/lettura_schermo.h"

namespace fendrix {

using text::Trim;

namespace {

constexpr const char* kFunzione = "AIMV";
constexpr const char* kCodiceSchermata = "*IMV";
constexpr const char* kConferma = "S";  // the host's confirmation field closes every second screen

// Sub-operation number (the case type) -> its code, the step name and the acquisition code of its
// second screen.
struct Operazione {
  std::int16_t numero;
  const char* codice;
  const char* blocco;
  const char* acquisizione;
};
constexpr Operazione kOperazioni[] = {
    {18, "II", "AIMV-II", "01"},
    {19, "IA", "AIMV-IA", "02"},
    {20, "CI", "AIMV-CI", "03"},
};

const Operazione* OperazioneDi(std::int16_t numero) {
  for (const auto& o : kOperazioni)
    if (o.numero == numero) return &o;
  return nullptr;
}

std::string SenzaStringa(const std::string& s) { return Trim(s).empty() ? "NoStringa" : s; }

}  // namespace

std::string RiempiZeri(const std::string& padded) {
  const std::string value = Trim(padded);
  if (value.empty()) return padded;
  const std::size_t width = text::Length(padded);
  return text::Right(std::string(width, '0') + value, width);
}

clsAIMV::clsAIMV(OperazioniSessione& sessione) : sessione_(sessione) {}

void clsAIMV::AzzeraDati() { dati_ = Record{}; }

// Each text is padded to the width its own declaration gives: the company's and the seller's codes
// share an element name but not a width.
void clsAIMV::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, "AIMV");
  Record& r = dati_;
  auto campo = [&](const char* tag, std::size_t occurrence = 0) { return doc.CampoDelNodo(tag, occurrence); };
  auto cifre = [&](const char* tag) { return RiempiZeri(campo(tag)); };

  r.NumeroOperazione = doc.CampoIntero("TipoPratica");
  r.IdPratica = campo("IdPratica");
  r.SiglaProvincia = campo("SiglaProvincia");
  r.Codice = campo("Codice");
  r.CodiceFiscale = campo("CodiceFiscale");
  r.PartitaIVA = campo("PartitaIVA");
  r.TipoVeicolo = campo("TipoVeicolo");
  r.Telaio = campo("Telaio");

  const Operazione* op = OperazioneDi(r.NumeroOperazione);
  if (op == nullptr) return;  // no sub-operation: the first screen alone
  r.Operazione = op->codice;
  if (r.Operazione == "CI") return;

  r.VeicoloNuovo = campo("VeicoloNuovo");
  r.Omologazione = campo("Omologazione");
  r.GiornoImm = cifre("GiornoImm");
  r.MeseImm = cifre("MeseImm");
  r.AnnoImm = campo("AnnoImm");
  r.Giorno = cifre("Giorno");
  r.Mese = cifre("Mese");
  r.Anno = campo("Anno");
  r.NumeroFattura = campo("NumeroFattura");
  r.Importo = cifre("Importo");
  r.Decimali = cifre("Decimali");
  if (r.Operazione == "II") {
    r.Codice2 = campo("Codice", 1);
    r.Nome = campo("Nome");
    r.Cognome = campo("Cognome");
    r.RagioneSociale = campo("RagioneSociale");
    r.TipoSocieta = campo("TipoSocieta");
    r.StatoEstero = campo("StatoEstero");
  } else {
    r.SiglaProvincia2 = campo("SiglaProvincia", 1);
    r.Codice2 = campo("Codice", 1);
    r.CodiceFiscale2 = campo("CodiceFiscale", 1);
    r.PartitaIVA2 = campo("PartitaIVA", 1);
  }
}

// Fields no sub-operation read become one tab each, so that typing them skips the host field; fields
// that were read stay as read, blanks included.
void clsAIMV::RiempiTab() {
  Record& r = dati_;
  for (std::string* f :
       {&r.IdPratica,      &r.SiglaProvincia, &r.Codice,       &r.CodiceFiscale, &r.PartitaIVA,
        &r.TipoVeicolo,    &r.Telaio,         &r.VeicoloNuovo, &r.Omologazione,  &r.GiornoImm,
        &r.MeseImm,        &r.AnnoImm,        &r.Giorno,       &r.Mese,          &r.Anno,
        &r.NumeroFattura,  &r.Importo,        &r.Decimali,     &r.Codice2,       &r.Nome,
        &r.Cognome,        &r.RagioneSociale, &r.TipoSocieta,  &r.StatoEstero,   &r.SiglaProvincia2,
        &r.CodiceFiscale2, &r.PartitaIVA2})
    if (f->empty()) *f = "\t";
}

// The 52 blanks pass over the holder's surname and first name (26 each), which the host fills in from
// its company register; the 99 blanks over the company name and seat.
std::string clsAIMV::PrimaSchermata() const {
  const Record& r = dati_;
  return SenzaStringa(std::string(kCodiceSchermata) + r.Operazione + r.SiglaProvincia + r.Codice +
                      std::string(52, ' ') + r.CodiceFiscale + std::string(99, ' ') + r.PartitaIVA +
                      r.Telaio + r.TipoVeicolo);
}

std::string clsAIMV::SecondaSchermata() const {
  const Record& r = dati_;
  std::string s;
  switch (r.NumeroOperazione) {
    case 18:
      s = std::string(kCodiceSchermata) + r.Telaio + r.TipoVeicolo + r.VeicoloNuovo + r.Omologazione +
          r.GiornoImm + r.MeseImm + r.AnnoImm + r.Giorno + r.Mese + r.Anno + r.NumeroFattura + r.Importo +
          r.Decimali + r.Codice2 + r.Nome + r.Cognome + r.RagioneSociale + r.TipoSocieta + r.StatoEstero +
          kConferma;
      break;
    case 19:
      s = std::string(kCodiceSchermata) + r.Telaio + r.TipoVeicolo + r.Omologazione + r.GiornoImm +
          r.MeseImm + r.AnnoImm + r.Giorno + r.Mese + r.Anno + r.NumeroFattura + r.Importo + r.Decimali +
          r.SiglaProvincia2 + r.Codice2 + r.CodiceFiscale2 + r.PartitaIVA2 + kConferma;
      break;
    case 20:
      s = std::string(kCodiceSchermata) + kConferma;
      break;
    default:
      return "";
  }
  return SenzaStringa(s);
}

std::int32_t clsAIMV::Work_AIMV(std::string& XMLFilePath, std::string& ResXSDPath) {
  try {
    GL_BLOCCO.clear();
    AzzeraDati();
    LeggiPratica(XMLFilePath, ResXSDPath);

    CausaleDiRitorno = dati_.Operazione;
    CodiceImpresaDiRitorno = dati_.SiglaProvincia + dati_.Codice;
    TelaioDiRitorno = dati_.TipoVeicolo + dati_.Telaio;
    RiempiTab();

    if (sessione_.SetFunction(TipoPratica) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    // First screen: the host answers with the sub-operation's screen, or with a message.
    GL_BLOCCO = kFunzione;
    bool inizio = true;
    std::string eco = dati_.Telaio;
    int inConnessione = 0;
    if (sessione_.InviaStringa(PrimaSchermata(), true, inizio, eco, kFunzione, inConnessione,
                               dati_.Operazione, false) != kEseguito)
      throw ErroreDriver(kErroreProprio, "");

    // Second screen: its answer is not judged here; the host's message tells the caller.
    if (const Operazione* op = OperazioneDi(dati_.NumeroOperazione)) {
      GL_BLOCCO = op->blocco;
      std::string eco2 = op->numero == 20 ? std::string("CONFERMA") : dati_.Codice2;
      bool inizio2 = true;
      int inConnessione2 = 0;
      sessione_.InviaStringa(SecondaSchermata(), true, inizio2, eco2, kFunzione, inConnessione2,
                             op->acquisizione, false);
    }

    GL_ESITO = sessione_.GetMessage(1, kFunzione);
    AzzeraDati();
    return 0;
  } catch (const ErroreDriver& e) {
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      std::string msg = sessione_.GetMessage(1, kFunzione);
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione." : msg;
    } else {
      GL_ESITO = e.Descrizione();
    }
    AzzeraDati();
    return 1;
  } catch (const std::exception& e) {
    GL_ESITO = e.what();
    AzzeraDati();
    return 1;
  } catch (...) {
    GL_ESITO = "Errore imprevisto";
    AzzeraDati();
    return 1;
  }
}

std::int16_t clsAIMV::EstraiDatiAIMV(std::string& strSchermata) {
  strSchermata.clear();
  try {
    const std::string& schermo = TestoSchermo;
    const auto righe = text::Split(schermo, "\r\n");
    auto dopo = [&](const std::string& label, int n) { return ValoreDopoEtichetta(schermo, label, n); };
    auto colonna = [&](int r, int c, int n) {
      return text::Upper(text::Mid(RigaSchermo(righe, r), c - 1, n));
    };

    // Province and number of the company, "MI/1234"; no label or no "/" is a reading error.
    const std::string impresa = Trim(dopo("CODICE IMPRESA  ", 7));

    // Each value is computed only when its turn comes, so a failing one keeps those before it.
    const std::vector<std::function<std::string()>> valori = {
        [&] { return SenzaSpazi(ParteBarra(impresa, 0)); },
        [&] { return SenzaSpazi(ParteBarra(impresa, 1)); },
        [&] { return dopo("COGNOME: ", 26); },
        [&] { return dopo("NOME: ", 26); },
        [&] { return dopo("CODICE FISCALE: ", 16); },
        [&] { return dopo("CODICE FISCALE SOCIETA': ", 11); },
        [&] { return dopo("TELAIO: ", 20); },
        [&] { return dopo("TIPO: ", 1); },
        [&] { return dopo("Veicolo nuovo(S/N) ", 1); },
        [&] { return dopo("CODICE IMMATRICOLAZIONE: ", 16); },
        [&] { return dopo("DATA ACQUISTO: ", 10); },
        [&] { return dopo("FATTURA: ", 20); },
        [&] { return dopo("IMPORTO: ", 11); },
        [&] { return dopo("VENDITORE: ", 20); },
        [&] { return colonna(18, 42, 35); },
        [&] { return colonna(19, 10, 35); },
        // 15 + 70 columns do not fit one row: the row break inside the name is not part of it.
        [&] { return text::ReplaceAll(dopo("DENOMINAZIONE: ", 70), "\r\n", ""); },
        [&] { return dopo("TIPO SOCIETA': ", 35); },
        [&] { return dopo("STATO: ", 3); },
    };
    for (const auto& valore : valori) strSchermata += Trim(valore()) + "#";
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace fendrix
