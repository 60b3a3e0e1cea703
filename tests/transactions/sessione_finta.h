// A scripted host session for unit tests of the drivers and the facade: it answers each operation as
// the test says and records what it was asked, so no host is needed.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "session/process_state.h"
#include "transactions/operazioni_sessione.h"

namespace fendrix::test {

struct Invio {
  std::string stringa;
  bool fSend;
  bool inizio;
  std::string eco;
  std::string funzione;
  int inConnessione;
  std::string acquisizione;
  bool noTransmit;
};

class SessioneFinta : public OperazioniSessione {
 public:
  // --- script ---
  std::string matricola = "OPER000001";
  std::string codiceAgenzia = "AG01";
  std::int16_t esitoConnessione = 0;
  std::int16_t esitoFunzione = 1;
  std::int16_t esitoInvio = 1;
  std::deque<std::string> messaggi;  // successive answers of GetMessage; the last one repeats
  bool stampa = true;                // FineStampa answers true with `testoStampa` captured
  std::string testoStampa;

  // --- record ---
  std::vector<std::string> funzioni;
  std::vector<Invio> invii;
  std::vector<std::string> letture;  // TipoParametro of each GetMessage
  int trasmissioni = 0;
  int attesaStampa = 0;
  int visibile = -1;  // 1 shown, 0 hidden, -1 untouched

  std::int16_t Connessione(const std::string& m, const std::string&, const std::string& a, bool) override {
    matricola = m;
    codiceAgenzia = text_trim_len(a) == 4 ? a : "0000";
    return esitoConnessione;
  }
  std::int16_t StopGlink() override { return 1; }
  std::string Matricola() const override { return matricola; }
  std::string CodiceAgenzia() const override { return codiceAgenzia; }
  std::int16_t SetFunction(const std::string& c) override {
    funzioni.push_back(c);
    return esitoFunzione;
  }
  std::int16_t InviaStringa(const std::string& s, bool send, bool& start, std::string& echo,
                            const std::string& funzione, int& during, const std::string& acq,
                            bool noTransmit) override {
    invii.push_back({s, send, start, echo, funzione, during, acq, noTransmit});
    return esitoInvio;
  }
  void glTRANSMIT() override { ++trasmissioni; }
  std::string GetMessage(std::int16_t, const std::string& tipo) override {
    letture.push_back(tipo);
    if (messaggi.empty()) return "";
    std::string m = messaggi.front();
    if (messaggi.size() > 1) messaggi.pop_front();
    return m;
  }
  bool FineStampa() override {
    ++attesaStampa;
    if (!stampa) {
      GL_ESITO = "Timeout di stampa";
      return false;
    }
    BufferStampa = testoStampa;
    return true;
  }
  void MostraEmulatore() override { visibile = 1; }
  void NascondiEmulatore() override { visibile = 0; }

 private:
  static std::size_t text_trim_len(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    return s.find_last_not_of(' ') - b + 1;
  }
};

}  // namespace fendrix::test
