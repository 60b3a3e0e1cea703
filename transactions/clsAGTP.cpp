/*
 * Reads an AGTP request from an XML document, checks its plate, builds one fixed-order string
 * starting with "*GTP" and sends it through the session. The outcome goes to GL_ESITO and
 * TargaDiRitorno. Work_AGTP runs the steps in a set order: AzzeraDati, LeggiPratica,
 * ControllaTarga, SetFunction, ComponiStringa, InviaStringa, GetMessage and ImpostaTarga. The
 * record dati_ is the state these methods share. Every failure path clears it, while a plain
 * success leaves it filled. EstraiDatiAGTP works separately from TestoSchermo and turns the host
 * screen text into one '#'-terminated field list.
 */
#include "transactions/clsAGTP.h"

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

clsAGTP::clsAGTP(OperazioniSessione& sessione) : sessione_(sessione) {}

// Resets every field to its default. Work_AGTP calls it first and again on each failure path, so a
// failed run leaves no fields behind for the next one.
void clsAGTP::AzzeraDati() { dati_ = Record{}; }

// Fields in the order the record is read; the seats' street type, street and number are the first
// and second occurrences of the same elements.
void clsAGTP::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, "AGTP");
  Record& r = dati_;
  r.TipoPratica = doc.CampoIntero("TipoPratica");
  r.CodiceFiscale = doc.Campo("CodiceFiscale");
  r.TipoVeicolo = doc.Campo("TipoVeicolo");
  r.Targa = doc.Campo("Targa");
  r.DataStampaTabulato = doc.Campo("DataStampaTabulato");
  r.CognomeDenominazione = doc.Campo("CognomeDenominazione");
  r.Nome = doc.Campo("Nome");
  r.Sesso = doc.Campo("Sesso");
  r.CodiceRagioneSociale = doc.Campo("CodiceRagioneSociale");
  r.DataNascita = doc.Campo("DataNascita");
  r.ProvinciaNascita = doc.Campo("ProvinciaNascita");
  r.ComuneNascita = doc.Campo("ComuneNascita");
  r.StatoNascitaEstero = doc.Campo("StatoNascitaEstero");
  r.ProvinciaSedePrimaria = doc.Campo("ProvinciaSedePrimaria");
  r.ComuneSedePrimaria = doc.Campo("ComuneSedePrimaria");
  r.ToponimoPrimaria = doc.Campo("Toponimo", 0);
  r.IndirizzoPrimaria = doc.Campo("Indirizzo", 0);
  r.NumeroCivicoPrimaria = doc.Campo("NumeroCivico", 0);
  r.ProvinciaSedeSecondaria = doc.Campo("ProvinciaSedeSecondaria");
  r.ComuneSedeSecondaria = doc.Campo("ComuneSedeSecondaria");
  r.ToponimoSecondaria = doc.Campo("Toponimo", 1);
  r.IndirizzoSecondaria = doc.Campo("Indirizzo", 1);
  r.NumeroCivicoSecondaria = doc.Campo("NumeroCivico", 1);
  r.TipoEnte = doc.Campo("TipoEnte");
  r.ForzaturaCIN = doc.Campo("ForzaturaCIN");
  r.RigaDescrittiva1 = doc.Campo("RigaDescrittiva1");
  r.RigaDescrittiva2 = doc.Campo("RigaDescrittiva2");
  r.RigaDescrittiva3 = doc.Campo("RigaDescrittiva3");
  r.DataRilascio = doc.Campo("DataRilascio");
  r.DataCessazione = doc.Campo("DataCessazione");
  r.FunzioneRichiesta = doc.Campo("FunzioneRichiesta");
}

// Returns 0 at the first I, O, Q or U in either case, and 1 otherwise, including for an empty
// plate. For example, "AB123CD" gives 1 and "AB1O3CD" gives 0.
std::int16_t clsAGTP::ControllaTarga() const {
  for (char c : dati_.Targa) {
    switch (c) {
      case 'I':
      case 'O':
      case 'Q':
      case 'U':
      case 'i':
      case 'o':
      case 'q':
      case 'u':
        return 0;
      default:
        break;
    }
  }
  return 1;
}

std::string clsAGTP::ComponiStringa(const std::string& FunzioneRichiesta) const {
  const Record& r = dati_;
  // The form's fields in host order; the issue date stands between descriptive lines 1 and 2.
  std::string s = "*GTP" + FunzioneRichiesta + text::Left(sessione_.Matricola(), 8) + r.CodiceFiscale +
                  r.TipoVeicolo + r.Targa + r.DataStampaTabulato + r.CognomeDenominazione + r.Nome + r.Sesso +
                  r.CodiceRagioneSociale + r.DataNascita + r.ProvinciaNascita + r.ComuneNascita +
                  r.StatoNascitaEstero + r.ProvinciaSedePrimaria + r.ComuneSedePrimaria + r.ToponimoPrimaria +
                  r.IndirizzoPrimaria + r.NumeroCivicoPrimaria + r.ProvinciaSedeSecondaria +
                  r.ComuneSedeSecondaria + r.ToponimoSecondaria + r.IndirizzoSecondaria +
                  r.NumeroCivicoSecondaria + r.TipoEnte + r.ForzaturaCIN + r.RigaDescrittiva1 +
                  r.DataRilascio + r.RigaDescrittiva2 + r.RigaDescrittiva3 + r.DataCessazione;
  if (Trim(s).empty()) return "NoStringa";
  return s;
}

// Each part is trimmed before joining, so TipoVeicolo "A " and Targa " AB123CD" give "AAB123CD".
void clsAGTP::ImpostaTarga() { TargaDiRitorno = Trim(dati_.TipoVeicolo) + Trim(dati_.Targa); }

// Returns 0 on success and 1 on failure. The exception is a refused send whose host message
// contains "EFFETT", which also returns 0.
std::int32_t clsAGTP::Work_AGTP(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend) {
  try {
    AzzeraDati();
    LeggiPratica(XMLFilePath, ResXSDPath);
    if (ControllaTarga() == 0) throw ErroreDriver(kErroreProprio, "Formato targa non valido");

    TargaDiRitorno.clear();
    // Any result of SetFunction other than kEseguito aborts with a described error, so nothing is
    // sent.
    GL_BLOCCO = TipoPratica;
    if (sessione_.SetFunction("AGTP") != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    std::string stringa = ComponiStringa(dati_.FunzioneRichiesta);
    bool inizio = true;
    std::string eco = Trim(dati_.CodiceFiscale);
    int inConnessione = 0;
    // A send that does not report kEseguito throws with an empty description. The handler below
    // reads exactly that case as the host refusing the send.
    if (sessione_.InviaStringa(stringa, FSend, inizio, eco, "", inConnessione, "", false) != kEseguito)
      throw ErroreDriver(kErroreProprio, "");

    GL_ESITO = sessione_.GetMessage(1, "");
    ImpostaTarga();
    return 0;
  } catch (const ErroreDriver& e) {
    std::int32_t result = 1;
    // Only the failed send throws kErroreProprio with no text, because the plate and function
    // errors carry a description. A blank host message becomes "Timeout di funzione" with result
    // 1. A message containing "effett" in any case gives result 0, and the fields are still
    // cleared.
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      // The host refused the send: its message is the esito; "EFFETT" means it did the work anyway.
      std::string msg = sessione_.GetMessage(1, "");
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione" : msg;
      ImpostaTarga();
      if (text::ContainsNoCase(GL_ESITO, "EFFETT")) result = 0;
    } else {
      GL_ESITO = e.Descrizione();
    }
    AzzeraDati();
    return result;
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

namespace {

// A value read from the whole screen text may run past a row's end and bring the CRLF pair into
// it.
std::string SenzaACapo(const std::string& s) { return text::ReplaceAll(s, "\r\n", ""); }
// Strips the separators from dates, so "dd/mm/yyyy" becomes "ddmmyyyy".
std::string SenzaBarre(const std::string& s) { return text::ReplaceAll(s, "/", ""); }

}  // namespace

// Builds strSchermata from 30 values in a fixed order, each trimmed and followed by '#'. Returns 0
// when all are read and 1 on a std::exception.
std::int16_t clsAGTP::EstraiDatiAGTP(std::string& strSchermata) {
  strSchermata.clear();
  try {
    const std::string& schermo = TestoSchermo;
    const auto righe = text::Split(schermo, "\r\n");
    auto dopo = [&](const std::string& label, int n) { return ValoreDopoEtichetta(schermo, label, n); };
    // Takes a 1-based screen column and turns it into Mid's 0-based offset. For example,
    // colonna(13, 25, 5) takes five characters starting at column 25 of row 13.
    auto colonna = [&](int r, int c, int n) { return text::Mid(RigaSchermo(righe, r), c - 1, n); };
    auto aggiungi = [&](const std::string& value) { strSchermata += Trim(value) + "#"; };

    // The plate text is read once. Its parts 0 and 1 from ParteBarra become two separate fields
    // with their spaces removed.
    const std::string targa = Trim(dopo("Targa         ", 11));
    // Reads the birth text from row 11, column 40, in upper case, and splits it into three fields
    // below.
    const std::string nascita = text::Upper(colonna(11, 40, 100));
    const std::string primaria = dopo("Sede primaria ", 32);
    const std::string secondaria = dopo("Sede secondaria ", 32);

    // Each value is computed only when its turn comes, so a failing one keeps those before it.
    const std::vector<std::function<std::string()>> valori = {
        [&] { return dopo("Codice fiscale ", 16); },
        [&] { return SenzaSpazi(ParteBarra(targa, 0)); },
        [&] { return SenzaSpazi(ParteBarra(targa, 1)); },
        [&] { return SenzaBarre(dopo("Data Stampa Tabulato ", 10)); },
        [&] { return SenzaACapo(dopo("Denominazione" + std::string(36, ' '), 100)); },
        [&] { return SenzaACapo(dopo("Nome ", 37)); },
        [&] { return SenzaACapo(dopo(" Sesso ", 6)); },
        [&] { return SenzaACapo(dopo(" Rag ", 4)); },
        [&] { return SenzaBarre(dopo("Data e luogo di nascita ", 10)); },
        [&] { return ParteBarra(nascita, 0); },
        [&] { return ParteBarra(nascita, 1); },
        [&] { return ParteBarra(nascita, 2); },
        [&] { return ParteBarra(primaria, 0); },
        [&] { return ParteBarra(primaria, 1); },
        [&] { return text::Upper(colonna(13, 25, 5)); },
        [&] { return text::Upper(colonna(13, 31, 34)); },
        [&] { return text::Upper(colonna(13, 66, 6)); },
        [&] { return ParteBarra(secondaria, 0); },
        [&] { return ParteBarra(secondaria, 1); },
        [&] { return text::Upper(colonna(15, 25, 5)); },
        [&] { return text::Upper(colonna(15, 31, 34)); },
        [&] { return text::Upper(colonna(15, 66, 6)); },
        [&] { return ParteBarra(dopo("Tipo ente   ", 20), 0); },
        [&] { return dopo("Forzatura ", 2); },
        [&] { return colonna(19, 14, 36); },
        [&] { return colonna(20, 14, 36); },
        [&] { return colonna(21, 14, 36); },
        [&] { return SenzaBarre(dopo("Data Rilascio ", 15)); },
        [&] { return SenzaBarre(dopo("Data cessazione ", 15)); },
        [&] { return SenzaBarre(ValoreDopoEtichetta(RigaSchermo(righe, 22), "Data Stampa ", 15)); },
    };
    // Trailing blanks disappear but empty values keep their separator, so the values " X " and ""
    // produce "X##".
    for (const auto& valore : valori) aggiungi(valore());
    return 0;
  } catch (const std::exception&) {
    // The fields appended before the failing value stay in strSchermata.
    return 1;
  }
}

}  // namespace fendrix
