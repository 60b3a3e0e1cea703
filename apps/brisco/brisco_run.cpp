#include "apps/brisco/brisco_run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "facade/clsPrenota.h"
#include "platform/event_loop.h"
#include "session/session_trace.h"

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
    for (const auto& file : o.submit) {
      if (platform::Interrupted()) {
        segnale = platform::InterruptionSignal();
        break;
      }
      Json line{{"operation", "XML_Read_And_Send"}, {"document", file}};
      try {
        Progress progress("XML_Read_And_Send " + file);
        Traccia("operation XML_Read_And_Send " + file);
        std::int32_t result = prenota.XML_Read_And_Send(o.visibile, o.xsd, file, !o.noSend, o.prenota);
        line["result"] = result;
        ok = ok && result == 0;
      } catch (const ErroreAutomazione& e) {
        line["result"] = e.Numero();
        line["error"] = Json{{"number", e.Numero()}, {"description", e.Descrizione()}};
        ok = false;
      }
      line["properties"] = Properties(prenota);
      if (Interruzione::Segna(line)) segnale = platform::InterruptionSignal();
      Print(out, line);
      if (segnale != 0) break;
    }
  }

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
