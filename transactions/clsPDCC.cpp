#include "transactions/clsPDCC.h"

#include "common/text.h"
#include "session/clsTelnet.h"
#include "session/process_state.h"
#include "transactions/documento_pratica.h"
#include "transactions/errore_driver.h"

namespace fendrix {

using text::Trim;

std::string TipoVeicoloPratica;

namespace {

constexpr const char* kCodiceSchermata = "*DCC";
constexpr const char* kInserimento = "II";  // the screen's function code: a new request

// The host accepted the request: accepted, done, or booked.
bool Accettata(const std::string& esito) {
  for (const char* w : {"ACCETTA", "EFFETTU", "PRENOTAZ"})
    if (esito.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

clsPDCC::clsPDCC(OperazioniSessione& sessione) : sessione_(sessione) {}

void clsPDCC::AzzeraDati() { dati_ = Record{}; }

void clsPDCC::LeggiPratica(const std::string& XMLFilePath, const std::string& ResXSDPath) {
  DocumentoPratica doc(XMLFilePath, ResXSDPath, "PDCC");
  Record& r = dati_;
  r.TipoPratica = doc.CampoIntero("TipoPratica");
  r.TipoDomanda = doc.Campo("TipoDomanda");
  r.Causale = doc.Campo("Causale");
  r.UfficioOperativo = doc.Campo("UfficioOperativo");
  r.idPratica = doc.Campo("idPratica");
  r.TipoVeicolo = doc.Campo("TipoVeicolo");
  r.Targa = doc.Campo("Targa");
  r.DataProprieta = doc.Campo("DataProprieta");
  r.Omologazione = doc.Campo("Omologazione");
  r.Telaio = doc.Campo("Telaio");
  r.DataAnnullamento = doc.Campo("DataAnnullamento");
  r.DestinazioneUso = doc.Campo("DestinazioneUso");
  r.TipoConto = doc.Campo("TipoConto");
  r.CodAutorizzazione = doc.Campo("CodAutorizzazione");
  r.Registro = doc.Campo("Registro");
  r.NumeroRegistro = doc.Campo("NumeroRegistro");
}

// Fields in host order; the 7 blanks pass over the office's protocol fields, which the host assigns.
std::string clsPDCC::ComponiStringa() const {
  const Record& r = dati_;
  std::string s = std::string(kCodiceSchermata) + kInserimento + r.TipoInvio +
                  text::Left(sessione_.Matricola(), 8) + r.idPratica + std::string(7, ' ') + r.TipoVeicolo +
                  r.Targa + r.TipoDomanda + r.Causale + r.UfficioOperativo + sessione_.CodiceAgenzia() +
                  r.DataProprieta + r.Omologazione + r.Telaio + r.DataAnnullamento + r.DestinazioneUso +
                  r.TipoConto + r.CodAutorizzazione + r.Registro + r.NumeroRegistro;
  return Trim(s).empty() ? "NoStringa" : s;
}

void clsPDCC::ImpostaRitorno() const {
  CausaleDiRitorno = dati_.Causale;
  DomandaDiRitorno = dati_.TipoDomanda;
  TargaDiRitorno = dati_.Targa;
}

std::int32_t clsPDCC::Work_PDCC(std::string& XMLFilePath, std::string& ResXSDPath, bool FSend,
                                std::string& TipoInvio) {
  try {
    GL_BLOCCO.clear();
    AzzeraDati();
    LeggiPratica(XMLFilePath, ResXSDPath);
    TipoVeicoloPratica = dati_.TipoVeicolo;
    dati_.TipoInvio = TipoInvio;

    GL_BLOCCO = TipoPratica;
    if (sessione_.SetFunction(TipoPratica) != kEseguito)
      throw ErroreDriver(kErroreProprio, "Errore su codice funzione");

    // Judged from the message line alone; what counts is the host's answer read below.
    bool inizio = true;
    std::string eco = dati_.Targa;
    int inConnessione = 0;
    sessione_.InviaStringa(ComponiStringa(), FSend, inizio, eco, "", inConnessione, "", false);

    GL_ESITO = sessione_.GetMessage(1, "");
    if (!Accettata(GL_ESITO)) throw ErroreDriver(kErroreProprio, "");

    ImpostaRitorno();
    AzzeraDati();
    return 0;
  } catch (const ErroreDriver& e) {
    if (e.Numero() == kErroreProprio && e.Descrizione().empty()) {
      // The host did not accept: its message (or the silence) is the esito; the case's identifiers
      // still go back so the caller can tell which case was refused.
      std::string msg = sessione_.GetMessage(1, "");
      GL_ESITO = Trim(msg).empty() ? "Timeout di funzione" : msg;
      ImpostaRitorno();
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

std::int16_t clsPDCC::EstraiDatiPDCC(std::string&, const std::string&) { return 0; }

}  // namespace fendrix
