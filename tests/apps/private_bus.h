// A private D-Bus session bus for one test (dbus-daemon started by the test, gone at its end), the
// programs a test starts beside it, and bus clients that are separate connections (separate callers).
#pragma once

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/transactions/percorsi.h"

extern char** environ;

namespace fendrix::testing {

// Polls `condizione` every 10 ms until it holds or `entro` has passed.
inline bool Attendi(const std::function<bool()>& condizione, std::chrono::milliseconds entro) {
  const auto fine = std::chrono::steady_clock::now() + entro;
  while (!condizione()) {
    if (std::chrono::steady_clock::now() > fine) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child program with its own environment additions; standard output and error go to files.
// Started with posix_spawn: the test process has GDBus threads, so nothing runs between fork and exec.
class Processo {
 public:
  Processo(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
           const std::string& out, const std::string& err)
      : out_(out), err_(err) {
    std::map<std::string, std::string> tutto;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string s = *e;
      auto eq = s.find('=');
      if (eq != std::string::npos) tutto[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (auto& [k, v] : env) tutto[k] = v;
    std::vector<std::string> righe;
    for (auto& [k, v] : tutto) righe.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& r : righe) envp.push_back(r.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Processo() {
    if (pid_ > 0 && !Finito()) {
      Segnala(SIGTERM);
      if (!Attendi([this] { return Finito(); }, std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
      }
    }
  }
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  pid_t Pid() const { return pid_; }
  void Segnala(int sig) { ::kill(pid_, sig); }
  bool Finito() {
    if (finito_) return true;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) finito_ = true;
    return finito_;
  }
  // The exit status once ended within `entro` (128 + n for signal n); -1 when still running.
  int Stato(std::chrono::milliseconds entro) {
    if (!Attendi([this] { return Finito(); }, entro)) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  std::string Out() const { return test::ReadAll(out_); }
  std::string Err() const { return test::ReadAll(err_); }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool finito_ = false;
  std::string out_, err_;
};

// dbus-daemon --session on a socket in `dir`; `config` replaces the session configuration (a test
// that needs its own service folder).
class BusPrivato {
 public:
  explicit BusPrivato(const std::string& dir, const std::string& config = "")
      : daemon_({"/usr/bin/dbus-daemon", config.empty() ? "--session" : "--config-file=" + config, "--nofork",
                 "--print-address=1", "--address=unix:dir=" + dir},
                {}, dir + "/bus.address", dir + "/bus.err") {
    if (!Attendi([&] { return Indirizzo(dir).find('\n') != std::string::npos; }, std::chrono::seconds(10)))
      throw std::runtime_error("dbus-daemon printed no address: " + daemon_.Err());
    indirizzo_ = Indirizzo(dir).substr(0, Indirizzo(dir).find('\n'));
  }
  const std::string& Address() const { return indirizzo_; }
  Processo& Daemon() { return daemon_; }

 private:
  static std::string Indirizzo(const std::string& dir) { return test::ReadAll(dir + "/bus.address"); }
  Processo daemon_;
  std::string indirizzo_;
};

// One caller on the bus: its own connection (its own unique name).
class Cliente {
 public:
  struct Risposta {
    GVariant* valore = nullptr;  // owned; null on error
    std::string errore;          // the D-Bus error name
    std::string messaggio;
    Risposta() = default;
    Risposta& operator=(Risposta&& o) noexcept {
      std::swap(valore, o.valore);
      errore = std::move(o.errore);
      messaggio = std::move(o.messaggio);
      return *this;
    }
    Risposta(Risposta&& o) noexcept
        : valore(o.valore), errore(std::move(o.errore)), messaggio(std::move(o.messaggio)) {
      o.valore = nullptr;
    }
    ~Risposta() {
      if (valore != nullptr) g_variant_unref(valore);
    }
    bool Ok() const { return valore != nullptr; }
    std::string Testo() const { return valore != nullptr ? Stampa(valore) : errore + ": " + messaggio; }
  };

  explicit Cliente(const std::string& indirizzo) {
    GError* err = nullptr;
    c_ = g_dbus_connection_new_for_address_sync(
        indirizzo.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (c_ == nullptr) {
      std::string m = err->message;
      g_error_free(err);
      throw std::runtime_error("bus: " + m);
    }
    g_dbus_connection_set_exit_on_close(c_, FALSE);
  }
  ~Cliente() {
    g_dbus_connection_close_sync(c_, nullptr, nullptr);
    g_object_unref(c_);
  }
  Cliente(const Cliente&) = delete;
  Cliente& operator=(const Cliente&) = delete;

  GDBusConnection* Connessione() const { return c_; }
  std::string Nome() const { return g_dbus_connection_get_unique_name(c_); }

  Risposta Chiama(const std::string& servizio, const std::string& percorso, const std::string& interfaccia,
                  const std::string& metodo, GVariant* argomenti, int timeoutMs = 120000) const {
    GError* err = nullptr;
    Risposta r;
    r.valore = g_dbus_connection_call_sync(c_, servizio.c_str(), percorso.c_str(), interfaccia.c_str(),
                                           metodo.c_str(), argomenti, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                           timeoutMs, nullptr, &err);
    if (r.valore == nullptr) {
      gchar* nome = g_dbus_error_get_remote_error(err);
      r.errore = nome != nullptr ? nome : "";
      g_free(nome);
      g_dbus_error_strip_remote_error(err);
      r.messaggio = err->message;
      g_error_free(err);
    }
    return r;
  }

  static std::string Stampa(GVariant* v) {
    gchar* s = g_variant_print(v, FALSE);
    std::string r = s;
    g_free(s);
    return r;
  }

 private:
  GDBusConnection* c_ = nullptr;
};

}  // namespace fendrix::testing
