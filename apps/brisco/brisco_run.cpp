#include "apps/brisco/brisco_run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/process_state.h"
#include "session/session_trace.h"
#include "transactions/clsPO89.h"
#include "transactions/clsST00.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix::brisco {
namespace {

using Json = nlohmann::ordered_json;

Json Properties(const clsPrenota& p) {
  return Json{{"GL_ESITO", p.GL_ESITO()},
              {"GL_STATUS", p.GL_STATUS()},
              {"GL_BLOCCO", p.GL_BLOCCO()},
              {"TipoPratica", p.TipoPratica()},
              {"CodicePrenotazione", p.CodicePrenotazione()},
              {"CausaleDiRitorno", p.CausaleDiRitorno()},
              {"TargaDiRitorno", p.TargaDiRitorno()},
              {"CFdiRitorno", p.CFdiRitorno()},
              {"CICdiRitorno", p.CICdiRitorno()},
              {"DomandaDiRitorno", p.DomandaDiRitorno()},
              {"CodiceImpresaDiRitorno", p.CodiceImpresaDiRitorno()},
              {"TelaioDiRitorno", p.TelaioDiRitorno()},
              {"BufferStampa", p.BufferStampa()}};
}

void Print(std::ostream& out, Json line) {
  // Host texts are UTF-8; anything that is not is shown with replacement characters, never dropped.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (TracciaSessione* trace = TracciaAttiva()) trace->Evento("outcome " + text);
  out << text << std::endl;
}

void Traccia(const std::string& text) {
  if (TracciaSessione* trace = TracciaAttiva()) trace->Evento(text);
}

// The trace asked for with --trace, kept for the whole run and closed with it.
class TracciaDelRun {
 public:
  bool Apri(const std::string& path) {
    if (path.empty()) return true;
    std::string why;
    auto trace = TracciaSessione::Apri(path, why);
    if (!trace) {
      std::cerr << "brisco: " << why << "\n";
      return false;
    }
    ImpostaTraccia(std::move(trace));
    aperta_ = true;
    return true;
  }
  ~TracciaDelRun() {
    if (aperta_) ImpostaTraccia(nullptr);
  }

 private:
  bool aperta_ = false;
};

// While an operation waits on the host, a line on a terminal's standard error shows it is alive.
class Progress {
 public:
  explicit Progress(const std::string& what) : what_(what), start_(std::chrono::steady_clock::now()) {
    if (!::isatty(STDERR_FILENO)) return;
    // About once a second of real time (the timer scales what it is given).
    int every = static_cast<int>(std::min(1e9, 1000 / platform::TimeScale()));
    timer_ = platform::AddTimer(every, [this] {
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
      std::fprintf(stderr, "\rbrisco: %s ... %lld s ", what_.c_str(), static_cast<long long>(secs.count()));
      std::fflush(stderr);
      shown_ = true;
      return true;
    });
  }
  ~Progress() {
    platform::RemoveSource(timer_);
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  std::string what_;
  std::chrono::steady_clock::time_point start_;
  platform::SourceId timer_ = 0;
  bool shown_ = false;
};

// SIGTERM, SIGINT and SIGHUP end the running wait instead of the process: the operation comes back
// with what it has, its line is printed with the interruption, and the host is left with DISC. A
// third signal ends the process at once.
class Interruzione {
 public:
  Interruzione() {
    struct sigaction sa {};
    sa.sa_handler = &Interruzione::OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSegnali[i], &sa, &old_[i]);
  }
  ~Interruzione() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSegnali[i], &old_[i], nullptr);
    platform::ClearInterruption();
  }
  Interruzione(const Interruzione&) = delete;
  Interruzione& operator=(const Interruzione&) = delete;

  // Adds the interruption to an operation's line; true when there was one.
  static bool Segna(Json& line) {
    if (!platform::Interrupted()) return false;
    line["interrupted"] = Nome(platform::InterruptionSignal());
    return true;
  }
  static const char* Nome(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGHUP ? "SIGHUP" : "SIGTERM"; }

 private:
  static constexpr int kSegnali[3] = {SIGTERM, SIGINT, SIGHUP};
  static void OnSignal(int sig) {
    static volatile std::sig_atomic_t count = 0;
    count = count + 1;
    if (count >= 3) ::_exit(128 + sig);
    platform::RequestInterruption(sig);
  }
  struct sigaction old_[3]{};
};

// The parts of "TIPO,GGMMAAAA[,STATO[,CODUP]]" (checked by the command line).
std::vector<std::string> Parti(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(',', from)) != std::string::npos && out.size() < 3; from = at + 1)
    out.push_back(s.substr(from, at - from));
  out.push_back(s.substr(from));
  return out;
}

// The operation as the trace names it, with its arguments (never the new password of a change).
std::string NomeOperazione(const Operazione& op) {
  static const char* const kNomi[] = {"XML_Read_And_Send", "Work_PO89",           "AnnullaPratica",
                                      "ChangePasswordDTT", "getFineGiornata",     "VisualizzaPratica",
                                      "RigeneraBuffer",    "VisualizzaEmulatore", "NascondiEmulatore"};
  std::string nome = kNomi[op.tipo];
  if (op.tipo == Operazione::kCambiaPassword) return nome;
  for (const auto& a : op.argomenti) nome += " " + a;
  return nome;
}

// Runs one operation; its line with the inputs and outputs (the caller adds the properties). `ok`
// turns false when the operation did not answer 0.
Json Esegui(clsPrenota& prenota, const RunOptions& o, const Operazione& op, bool& ok) {
  const auto& a = op.argomenti;
  auto esito = [&](Json& line, std::int32_t result) {
    line["result"] = result;
    ok = ok && result == 0;
  };
  switch (op.tipo) {
    case Operazione::kSubmit: {
      Json line{{"operation", "XML_Read_And_Send"}, {"document", a.at(0)}};
      try {
        Progress progress("XML_Read_And_Send " + a.at(0));
        esito(line, prenota.XML_Read_And_Send(o.visibile, o.xsd, a.at(0), !o.noSend, o.prenota));
      } catch (const ErroreAutomazione& e) {
        esito(line, e.Numero());
        line["error"] = Json{{"number", e.Numero()}, {"description", e.Descrizione()}};
      }
      return line;
    }
    case Operazione::kPo89: {
      // The PO89 driver on its own, on the session connected above. It writes only its own fields:
      // what an earlier operation left would mislead.
      for (std::string* campo : {&CodicePrenotazione, &CausaleDiRitorno, &TargaDiRitorno, &CFdiRitorno,
                                 &CICdiRitorno, &DomandaDiRitorno, &CodiceImpresaDiRitorno, &TelaioDiRitorno,
                                 &GL_BLOCCO, &GL_ESITO, &BufferStampa})
        campo->clear();
      TipoPratica = "PO89";
      Json line{{"operation", "Work_PO89"}, {"document", a.at(0)}};
      Progress progress("Work_PO89 " + a.at(0));
      std::string xml = a.at(0), xsd = o.xsd;
      esito(line, clsPO89().Work_PO89(xml, xsd, !o.noSend));
      return line;
    }
    case Operazione::kAnnulla: {
      Json line{{"operation", "AnnullaPratica"}, {"parTipoPratica", a.at(0)}, {"parametro", a.at(1)}};
      Progress progress("AnnullaPratica " + a.at(0) + " " + a.at(1));
      esito(line, prenota.AnnullaPratica(o.visibile, a.at(1), a.at(0), !o.noSend));
      return line;
    }
    case Operazione::kCambiaPassword: {
      Json line{{"operation", "ChangePasswordDTT"}};  // neither password is shown
      Progress progress("ChangePasswordDTT");
      esito(line, prenota.ChangePasswordDTT(a.at(0), o.password));
      return line;
    }
    case Operazione::kFineGiornata: {
      const auto p = Parti(a.at(0));
      const std::int32_t tipo = std::stoi(p.at(0));
      const std::int32_t stato = p.size() > 2 ? std::stoi(p[2]) : 0;
      const std::string codUP = p.size() > 3 ? p[3] : "";
      Json line{{"operation", "getFineGiornata"},
                {"FineGiornataType", tipo},
                {"Data_GGMMAAAA", p.at(1)},
                {"PStatoPratica", stato},
                {"CodUP", codUP}};
      Progress progress("getFineGiornata " + a.at(0));
      esito(line, prenota.getFineGiornata(o.visibile, tipo, p.at(1), stato, codUP));
      return line;
    }
    case Operazione::kVisualizza: {
      Json line{{"operation", "VisualizzaPratica"}, {"StringTipoPratica", a.at(0)}, {"parametro", a.at(1)}};
      std::string schermata, codiceFiscale;
      Progress progress("VisualizzaPratica " + a.at(0) + " " + a.at(1));
      esito(line, prenota.VisualizzaPratica(a.at(0), a.at(1), schermata, codiceFiscale));
      line["strSchermata"] = schermata;
      line["CodiceFiscale"] = codiceFiscale;
      return line;
    }
    case Operazione::kRigenera: {
      Json line{{"operation", "RigeneraBuffer"}, {"parTipoPratica", a.at(0)}, {"parametro", a.at(1)}};
      Progress progress("RigeneraBuffer " + a.at(0) + " " + a.at(1));
      esito(line, prenota.RigeneraBuffer(o.visibile, a.at(1), a.at(0)));
      return line;
    }
    case Operazione::kMostra:
      prenota.VisualizzaEmulatore();
      return Json{{"operation", "VisualizzaEmulatore"}};
    case Operazione::kNascondi:
      prenota.NascondiEmulatore();
      return Json{{"operation", "NascondiEmulatore"}};
  }
  return Json{};
}

}  // namespace

int Run(const RunOptions& o, std::ostream& out) {
  TracciaDelRun traccia;
  if (!traccia.Apri(o.trace)) return 2;
  Interruzione interruzione;
  clsPrenota prenota;
  bool ok = true;
  int segnale = 0;  // the signal that interrupted an operation

  std::int16_t connessione;
  {
    Progress progress("Connessione");
    Traccia("operation Connessione " + o.matricola + " agency " + o.agenzia);
    connessione = prenota.Connessione(o.matricola, o.password, o.agenzia, o.visibile);
  }
  Json connLine{{"operation", "Connessione"}, {"result", connessione}, {"properties", Properties(prenota)}};
  if (Interruzione::Segna(connLine)) segnale = platform::InterruptionSignal();
  Print(out, connLine);
  ok = connessione == 0;

  if (ok && segnale == 0) {
    for (const auto& op : o.operazioni) {
      if (platform::Interrupted()) {
        segnale = platform::InterruptionSignal();
        break;
      }
      Traccia("operation " + NomeOperazione(op));
      Json line = Esegui(prenota, o, op, ok);
      line["properties"] = Properties(prenota);
      if (Interruzione::Segna(line)) segnale = platform::InterruptionSignal();
      Print(out, line);
      if (segnale != 0) break;
    }
  }

  // Registry read-backs: one line each with the values read ("#"-terminated).
  auto lettura = [&](const char* operation, const std::string& chiave,
                     const std::function<std::int16_t(std::string&)>& leggi) {
    if (connessione != 0 || segnale != 0) return;
    if (platform::Interrupted()) {
      segnale = platform::InterruptionSignal();
      return;
    }
    std::string schermata;
    std::int16_t result;
    {
      Progress progress(std::string(operation) + " " + chiave);
      result = leggi(schermata);
    }
    Json line{{"operation", operation},
              {"key", chiave},
              {"result", result},
              {"strSchermata", schermata},
              {"properties", Properties(prenota)}};
    if (Interruzione::Segna(line)) segnale = platform::InterruptionSignal();
    ok = ok && result == 0;
    Print(out, line);
  };
  for (const auto& chiave : o.registro)
    lettura("EstraiDatiST10", chiave,
            [&](std::string& s) { return VisualizzaVeicoloST10(prenota.Sessione(), chiave, s); });
  for (const auto& chiave : o.statoTarga)
    lettura("EstraiDatiST20", chiave,
            [&](std::string& s) { return VisualizzaStatoTargaST20(prenota.Sessione(), chiave, o.cf, s); });

  // clsST63 and clsST64 created directly, on the process-wide session: no facade around them, so the
  // result fields are cleared here as a submission would, and the printout is collected here.
  auto diretto = [&](const char* operation, const std::string& file,
                     const std::function<std::int32_t(std::string&, std::string&, bool)>& lavoro) {
    if (connessione != 0 || segnale != 0) return;
    if (platform::Interrupted()) {
      segnale = platform::InterruptionSignal();
      return;
    }
    for (std::string* f :
         {&GL_ESITO, &GL_BLOCCO, &CodicePrenotazione, &CausaleDiRitorno, &TargaDiRitorno, &CFdiRitorno,
          &CICdiRitorno, &DomandaDiRitorno, &CodiceImpresaDiRitorno, &TelaioDiRitorno, &BufferStampa})
      f->clear();
    std::string xml = file, xsd = o.xsd;
    std::int32_t result;
    {
      Progress progress(std::string(operation) + " " + file);
      result = lavoro(xml, xsd, !o.noSend);
      // The host prints what it has done: the printout is awaited as the facade would, or the next
      // operation would meet it halfway through its typing.
      if (result == 0 && !o.noSend && !prenota.Sessione().FineStampa()) result = 100;
    }
    Json line{{"operation", operation},
              {"document", file},
              {"result", result},
              {"properties", Properties(prenota)}};
    if (Interruzione::Segna(line)) segnale = platform::InterruptionSignal();
    ok = ok && result == 0;
    Print(out, line);
  };
  for (const auto& file : o.st63)
    diretto("Work_ST63", file,
            [](std::string& x, std::string& s, bool f) { return clsST63().Work_ST63(x, s, f); });
  for (const auto& file : o.st64)
    diretto("Work_ST64", file,
            [](std::string& x, std::string& s, bool f) { return clsST64().Work_ST64(x, s, f); });

  // The host is left properly even after an interruption: DISC gets its own waits.
  if (segnale == 0 && platform::Interrupted()) segnale = platform::InterruptionSignal();
  platform::ClearInterruption();
  std::int16_t stop;
  {
    Progress progress("StopGlink");
    Traccia("operation StopGlink");
    stop = prenota.StopGlink();
  }
  Print(out, Json{{"operation", "StopGlink"}, {"result", stop}, {"properties", Properties(prenota)}});
  // StopGlink answers 1 when it closed (or found nothing to close); 666 is a failure.
  ok = ok && (stop == 0 || stop == 1);
  if (segnale != 0) return 128 + segnale;
  return ok ? 0 : 1;
}

}  // namespace fendrix::brisco
