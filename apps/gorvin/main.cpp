// gorvin: the Gorvin operations from the command line, in the order given, on one Gorvin object (so
// one emulator) for the whole run:
//   gorvin [--matricola M] [--password-file F | --password-fd N | --password P] [--agenzia A]
//          [--visibile] [--debug] [--terminal-type T] OPERATION [ARGS] [OPERATION [ARGS]] ...
// One JSON object per operation on standard output, the emulator's events on standard error as they
// come ("onGlinkEvent: CODE NUMBER TEXT"). Exit status 0 when every operation answered success.
// SIGINT/SIGTERM end the running wait; the host is then left with StopGlink.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <variant>

#include "apps/cli/password_input.h"
#include "common/ModRegReadWrite.h"
#include "glinkdriver/glink_bus.h"
#include "gorvin/Gorvin.h"
#include "platform/event_loop.h"

namespace {

using fendrix::gorvin::Gorvin;
using Json = nlohmann::json;

// Read after each operation, so each output line shows the object's state at that point.
Json Properties(const Gorvin& g) {
  return {{"GL_REGPATH_FOUND", g.GL_REGPATH_FOUND()},
          {"GL_BLOCCO", g.GL_BLOCCO()},
          {"GL_CONTEGGIO_SCHERMATE", g.GL_CONTEGGIO_SCHERMATE()},
          {"GL_TERMINAL_TYPE_RESPONSE", g.GL_TERMINAL_TYPE_RESPONSE()},
          {"GL_STATO_CONNESSIONE", g.GL_STATO_CONNESSIONE()},
          {"GL_TV_TARGA", g.GL_TV_TARGA()},
          {"CausaleDiRitorno", g.CausaleDiRitorno()},
          {"DomandaDiRitorno", g.DomandaDiRitorno()},
          {"TargaDiRitorno", g.TargaDiRitorno()},
          {"CICdiRitorno", g.CICdiRitorno()},
          {"DATA_TO_PRINT", g.DATA_TO_PRINT()},
          {"GL_FINEGIORNATA_BUFFER", g.GL_FINEGIORNATA_BUFFER()},
          {"GL_EVENT_ERR_N", g.GL_EVENT_ERR_N()},
          {"GL_EVENT_ERR_DESC", g.GL_EVENT_ERR_DESC()},
          {"GL_STATUS", g.GL_STATUS()},
          {"GL_ESITO", g.GL_ESITO()},
          {"XML_ERRORE", g.XML_ERRORE()},
          {"GL_DEBUG", g.GL_DEBUG()},
          {"CodicePrenotazione", g.CodicePrenotazione()},
          {"TipoPratica", g.TipoPratica()},
          {"StatoSessione", g.StatoSessione()}};
}

// The names and their numeric spellings map to the same values; any other word gives no value, and
// the operation then answers null with failure without calling the object.
std::optional<fendrix::gorvin::glConfigType> TipoParametro(const std::string& s) {
  static const std::map<std::string, fendrix::gorvin::glConfigType> kNomi = {
      {"glStampante", fendrix::gorvin::glStampante},
      {"glServer", fendrix::gorvin::glServer},
      {"glPrintFilePath", fendrix::gorvin::glPrintFilePath},
      {"glTipoStampa", fendrix::gorvin::glTipoStampa},
      {"20", fendrix::gorvin::glStampante},
      {"40", fendrix::gorvin::glServer},
      {"60", fendrix::gorvin::glPrintFilePath},
      {"80", fendrix::gorvin::glTipoStampa}};
  auto it = kNomi.find(s);
  if (it == kNomi.end()) return std::nullopt;
  return it->second;
}

// The whole word must be a number: "12x" stops after two characters and fails, and a word stoi
// rejects or that overflows int throws and fails too. stoi skips leading blanks, so " 5" gives 5.
std::optional<int> Numero(const std::string& s) {
  try {
    std::size_t used = 0;
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The same credentials are handed to every operation, which uses only the fields it needs.
struct Credenziali {
  std::string matricola, password, agenzia;
  bool visibile = false;
};

// One operation: how many words it takes, and what it does (its result and whether that is success).
struct Operazione {
  // argomenti is how many of the following words the operation takes from the command line.
  int argomenti;
  std::function<std::pair<Json, bool>(Gorvin&, const std::vector<std::string>&, const Credenziali&)> esegui;
};

// Built once. Each entry decides its own success: 0 for the login calls, 1 for SetFunction and
// StopGlink, "OK" for GL_RegServer, a positive value for ConfiguraGlink, a one-character answer
// for CheckPrinterConfig, and always success for PrelevaConfGlink and CambiaTipoStampa.
const std::map<std::string, Operazione>& Operazioni() {
  using A = std::vector<std::string>;
  static const std::map<std::string, Operazione> kOperazioni = {
      {"GL_Init",
       {0,
        [](Gorvin& g, const A&, const Credenziali& c) {
          auto r = g.GL_Init(c.agenzia, c.matricola, c.password);
          return std::pair<Json, bool>(r, r == 0);
        }}},
      {"Connessione",
       {0,
        [](Gorvin& g, const A&, const Credenziali& c) {
          auto r = g.Connessione(c.matricola, c.password, c.agenzia, c.visibile);
          return std::pair<Json, bool>(r, r == 0);
        }}},
      {"ConnessioneManuale",
       {0,
        [](Gorvin& g, const A&, const Credenziali& c) {
          auto r = g.ConnessioneManuale(c.matricola, c.password);
          return std::pair<Json, bool>(r, r == 0);
        }}},
      {"ControlloMatricola",
       {0,
        [](Gorvin& g, const A&, const Credenziali&) {
          auto r = g.ControlloMatricola();
          return std::pair<Json, bool>(r, r == 0);
        }}},
      {"SetFunction",
       {1,
        [](Gorvin& g, const A& a, const Credenziali&) {
          auto r = g.SetFunction(a[0]);
          return std::pair<Json, bool>(r, r == 1);
        }}},
      {"StopGlink",
       {0,
        [](Gorvin& g, const A&, const Credenziali&) {
          auto r = g.StopGlink();
          return std::pair<Json, bool>(r, r == 1);
        }}},
      {"GL_RegServer",
       {1,
        [](Gorvin& g, const A& a, const Credenziali&) {
          std::string r = g.GL_RegServer(a[0]);
          // After "OK", the registry's default value for the local server key is polled until it
          // reads the argument followed by gl.exe, at most 500 times with 10 ms sleeps, about five
          // seconds; the answer reported is r whether or not the value showed up.
          if (r == "OK") {
            // The registration is the program's own work: give it a moment to be done.
            for (int i = 0; i < 500; ++i) {
              auto v = fendrix::RegReadValue("HKEY_CLASSES_ROOT", fendrix::glink::kLocalServerKey, "");
              if (auto* s = std::get_if<std::string>(&v); s && *s == a[0] + "gl.exe") break;
              fendrix::platform::Pump();
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
          }
          return std::pair<Json, bool>(r, r == "OK");
        }}},
      {"ReConfigGlink",
       {1,
        [](Gorvin& g, const A& a, const Credenziali&) {
          auto n = Numero(a[0]);
          if (!n) return std::pair<Json, bool>(nullptr, false);
          // ReConfigGlink gives no result, so success is read from GL_STATUS: it is cleared first,
          // and still being empty afterwards counts as success. The old status is then put back,
          // while on failure the new status stays for the output line.
          std::string prima = g.GL_STATUS();
          g.GL_STATUS("");
          g.ReConfigGlink(*n);
          bool ok = g.GL_STATUS().empty();
          if (ok) g.GL_STATUS(prima);
          return std::pair<Json, bool>(nullptr, ok);
        }}},
      {"ConfiguraGlink",
       {2,
        [](Gorvin& g, const A& a, const Credenziali&) {
          auto t = TipoParametro(a[0]);
          if (!t) return std::pair<Json, bool>(nullptr, false);
          auto r = g.ConfiguraGlink(*t, a[1]);
          return std::pair<Json, bool>(r, r > 0);
        }}},
      {"PrelevaConfGlink",
       {1,
        [](Gorvin& g, const A& a, const Credenziali&) {
          auto t = TipoParametro(a[0]);
          if (!t) return std::pair<Json, bool>(nullptr, false);
          return std::pair<Json, bool>(g.PrelevaConfGlink(*t), true);
        }}},
      {"CheckPrinterConfig",
       {0,
        [](Gorvin& g, const A&, const Credenziali&) {
          std::string r = g.CheckPrinterConfig();
          return std::pair<Json, bool>(r, r.size() == 1);
        }}},
      {"CambiaTipoStampa",
       {1,
        [](Gorvin& g, const A& a, const Credenziali&) {
          auto n = Numero(a[0]);
          if (!n) return std::pair<Json, bool>(nullptr, false);
          return std::pair<Json, bool>(g.CambiaTipoStampa(*n), true);
        }}},
  };
  return kOperazioni;
}

// While an operation waits, a line on a terminal's standard error shows it is alive (the library's
// waits run the GLib main context, where this timer lives).
class Progresso {
 public:
  // The timer is set only when standard error is a terminal, and its callback runs only while the
  // GLib main context is iterated, so the line appears during the library's waits. this is the
  // callback's data, hence copying is deleted and the destructor removes the timer.
  explicit Progresso(const std::string& cosa) : cosa_(cosa), inizio_(std::chrono::steady_clock::now()) {
    if (!::isatty(STDERR_FILENO)) return;
    timer_ = g_timeout_add(
        1000,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Progresso*>(data);
          auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                       self->inizio_);
          // \r returns to the start of the line, so each second overwrites the previous count, as
          // in "gorvin: Connessione ... 3 s".
          std::fprintf(stderr, "\rgorvin: %s ... %lld s ", self->cosa_.c_str(),
                       static_cast<long long>(secs.count()));
          std::fflush(stderr);
          self->mostrato_ = true;
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~Progresso() {
    if (timer_ != 0) g_source_remove(timer_);
    // \033[K erases the progress line, only when it was drawn, leaving the line clean for what
    // follows.
    if (mostrato_) std::fprintf(stderr, "\r\033[K");
  }
  Progresso(const Progresso&) = delete;
  Progresso& operator=(const Progresso&) = delete;

 private:
  std::string cosa_;
  std::chrono::steady_clock::time_point inizio_;
  guint timer_ = 0;
  bool mostrato_ = false;
};

// Texts are UTF-8; anything that is not is shown with replacement characters, never dropped.
void Stampa(const Json& riga) {
  // -1 prints the object on one line; nlohmann::json throws on invalid UTF-8 by default, and
  // replace puts U+FFFD in place of the bad bytes instead.
  std::cout << riga.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

// volatile sig_atomic_t is the type a signal handler may write and main later read.
volatile std::sig_atomic_t ultimoSegnale = 0;

// Each of the first two signals asks Gorvin to interrupt the running wait; the third exits at once
// with 128 plus the signal. count keeps its value across calls as a static.
void OnSignal(int sig) {
  ultimoSegnale = sig;
  static volatile std::sig_atomic_t count = 0;
  count = count + 1;
  if (count >= 3) ::_exit(128 + sig);
  Gorvin::RequestInterruption(sig);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Gorvin: the MCTC host through the terminal emulator"};
  Credenziali cred;
  bool debug = false;
  std::string terminalType;
  std::vector<std::string> parole;
  fendrix::cli::PasswordSources secret;
  secret.environment = "FENDRIX_PASSWORD";
  app.add_option("--matricola", cred.matricola, "operator code");
  app.add_option("--password", secret.option,
                 "operator password; '-' reads it from standard input. Prefer --password-file or "
                 "FENDRIX_PASSWORD: a password given here is visible to other users");
  app.add_option("--password-file", secret.file, "file holding the password (first line; mode 0600, yours)");
  app.add_option("--password-fd", secret.fd, "open descriptor to read the password from");
  app.add_option("--agenzia", cred.agenzia, "agency code");
  app.add_flag("--visibile", cred.visibile, "show the emulator's window");
  app.add_flag("--debug", debug, "GL_DEBUG: the operator presses the transmit key of the login");
  app.add_option("--terminal-type", terminalType, "GL_TERMINAL_TYPE_RESPONSE for ReConfigGlink");
  std::string elenco;
  // The help text lists every operation name, in the map's alphabetical order.
  for (const auto& [nome, op] : Operazioni()) elenco += " " + nome;
  app.add_option("OPERAZIONI", parole, "operations and their arguments:" + elenco)->required();
  CLI11_PARSE(app, argc, argv);
  fendrix::cli::HidePasswordArgument(argc, argv);

  // Check the whole list before doing anything.
  std::vector<std::pair<std::string, std::vector<std::string>>> piano;
  // For "SetFunction X StopGlink", SetFunction gets {X} (i goes from 0 to 2) and StopGlink gets
  // none (i goes to 3); "SetFunction" alone fails because 0 + 1 + 1 > 1. Words are taken by
  // position, so an argument that spells an operation name is still an argument.
  for (std::size_t i = 0; i < parole.size();) {
    auto it = Operazioni().find(parole[i]);
    if (it == Operazioni().end()) {
      std::cerr << "gorvin: operazione sconosciuta: " << parole[i] << "\n";
      return 2;
    }
    std::size_t n = static_cast<std::size_t>(it->second.argomenti);
    if (i + 1 + n > parole.size()) {
      std::cerr << "gorvin: " << parole[i] << " vuole " << n << " argomenti\n";
      return 2;
    }
    piano.emplace_back(parole[i],
                       std::vector<std::string>(parole.begin() + i + 1, parole.begin() + i + 1 + n));
    i += 1 + n;
  }
  // Without any source the password stays empty and is passed as such to the login operations.
  if (!secret.option.empty() || !secret.file.empty() || secret.fd >= 0 || std::getenv(secret.environment)) {
    std::string why;
    auto given = fendrix::cli::ReadPassword(secret, why);
    if (!given) {
      std::cerr << "gorvin: " << why << "\n";
      return 2;
    }
    cred.password = *given;
  }

  // sa is zeroed, so sa_flags lacks SA_RESTART and a blocking call interrupted by a signal returns
  // with EINTR instead of resuming.
  struct sigaction sa {};
  sa.sa_handler = &OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);

  // One object serves the whole run, so the session opened by one operation is there for the next.
  Gorvin gorvin;
  gorvin.GL_DEBUG(debug);
  if (!terminalType.empty()) gorvin.GL_TERMINAL_TYPE_RESPONSE(terminalType);
  // Data events print "(stampa)" in place of their text.
  gorvin.OnGlinkEvent([](const fendrix::gorvin::GlinkEvent& ev) {
    std::cerr << "onGlinkEvent: " << ev.code << " " << ev.number << " "
              << (ev.code == fendrix::glink::kEventData ? "(stampa)" : ev.text) << std::endl;
  });

  bool ok = true;
  int segnale = 0;
  for (const auto& [nome, argomenti] : piano) {
    std::pair<Json, bool> esito;
    {
      // The end of this scope removes the progress timer and erases its line before the result is
      // printed.
      Progresso progresso(nome);
      esito = Operazioni().at(nome).esegui(gorvin, argomenti, cred);
    }
    auto& [risultato, riuscita] = esito;
    Json riga{
        {"operation", nome}, {"args", argomenti}, {"result", risultato}, {"properties", Properties(gorvin)}};
    // Interrupted is checked after every operation; the signal number comes from the handler's
    // record, and any signal other than SIGINT or SIGHUP is named SIGTERM.
    if (Gorvin::Interrupted()) {
      segnale = ultimoSegnale;
      riga["interrupted"] = segnale == SIGINT ? "SIGINT" : segnale == SIGHUP ? "SIGHUP" : "SIGTERM";
    }
    Stampa(riga);
    ok = ok && riuscita;
    // The remaining operations are skipped once a signal has arrived.
    if (segnale != 0) break;
  }
  if (segnale != 0) {
    // The host is left properly: DISC gets its own waits.
    Gorvin::ClearInterruption();
    // StopGlink is sent only when StatoSessione is not 0, and its answer is printed as one more
    // line.
    if (gorvin.StatoSessione() != 0) {
      auto r = gorvin.StopGlink();
      Stampa(Json{{"operation", "StopGlink"},
                  {"args", Json::array()},
                  {"result", r},
                  {"properties", Properties(gorvin)}});
    }
    // For example 143 for SIGTERM (15) and 130 for SIGINT (2).
    return 128 + segnale;
  }
  // 1 when any operation reported failure, even if later ones succeeded.
  return ok ? 0 : 1;
}
