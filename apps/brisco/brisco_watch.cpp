// `brisco watch`: the supervisor's read-only view of a running server's host screen.
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "apps/brisco/brisco_serve.h"
#include "apps/brisco/dbus_classi.h"

namespace fendrix::brisco {
namespace {

// State shared by every callback of one watch: where and how to draw, the watched name, the last
// screen rows and the status line. The signal handler sets fine, and that ends the loop in Watch.
struct Vista {
  std::ostream* out = nullptr;
  bool terminale = false;
  std::string nome;
  GDBusConnection* bus = nullptr;
  std::string stato;  // the line under the screen
  std::vector<std::string> righe;
  bool fine = false;
};

// Local time as HH:MM:SS, used to stamp each non-terminal block and printout notices.
std::string Ora() {
  std::time_t t = std::time(nullptr);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", std::localtime(&t));
  return buf;
}

// Removes trailing spaces only, and an all-blank row becomes empty: "AB  " gives "AB", and "   "
// gives "".
std::string SenzaBlanchiFinali(const std::string& s) {
  std::size_t fine = s.find_last_not_of(' ');
  return fine == std::string::npos ? "" : s.substr(0, fine + 1);
}

// On a terminal it clears the screen and redraws from the top, ending rows with CR LF and adding a
// reverse-video status bar. Otherwise it appends a timestamped block, so a log or pipe keeps every
// screen in order.
void Disegna(Vista& v) {
  std::ostream& out = *v.out;
  if (v.terminale) {
    out << "\033[H\033[2J";
    for (const auto& r : v.righe) out << r << "\r\n";
    out << "\033[7m " << v.nome << "  " << v.stato << " \033[0m" << std::flush;
  } else {
    out << "--- " << Ora() << " " << v.stato << "\n";
    for (const auto& r : v.righe) out << SenzaBlanchiFinali(r) << "\n";
    out << std::flush;
  }
}

// The &s format borrows each string from the variant, so each one is copied here before the caller
// unrefs the variant.
std::vector<std::string> Righe(GVariant* as) {
  std::vector<std::string> righe;
  GVariantIter it;
  g_variant_iter_init(&it, as);
  const gchar* r = nullptr;
  while (g_variant_iter_next(&it, "&s", &r)) righe.emplace_back(r);
  return righe;
}

// Handles the two signals this view shows; others are ignored. A screen signal replaces the rows
// with its as argument. A printout signal keeps the screen and only counts newlines for the
// status, so "a\nb\n" reports 2 lines.
void SuSegnale(GDBusConnection*, const gchar*, const gchar* percorso, const gchar*, const gchar* segnale,
               GVariant* parametri, gpointer dati) {
  auto& v = *static_cast<Vista*>(dati);
  const std::string s = segnale;
  if (s == dbus::kSegnaleSchermo) {
    GVariant* as = g_variant_get_child_value(parametri, 0);
    v.righe = Righe(as);
    g_variant_unref(as);
    v.stato = std::string("screen of ") + percorso;
    Disegna(v);
  } else if (s == dbus::kSegnaleStampa) {
    const gchar* stampa = nullptr;
    g_variant_get(parametri, "(&s)", &stampa);
    std::size_t righe = 0;
    for (const gchar* c = stampa; *c != '\0'; ++c) righe += *c == '\n';
    v.stato = Ora() + " printout received (" + std::to_string(righe) + " lines) on " + percorso;
    Disegna(v);
  }
}

// Called whenever the name gains an owner, including at start when a server is already running. It
// asks the root object for the current screen with a 5 s timeout. NO_AUTO_START keeps the bus from
// launching a server just because a watch asked.
void SuComparsa(GDBusConnection* bus, const gchar*, const gchar*, gpointer dati) {
  auto& v = *static_cast<Vista*>(dati);
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(
      bus, v.nome.c_str(), dbus::kPercorsoRadice, dbus::kInterfacciaRadice, "GetScreen", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &err);
  // The failure is shown in the status line and the old rows stay on screen.
  if (r == nullptr) {
    v.stato = std::string("cannot read the screen: ") + err->message;
    g_error_free(err);
  } else {
    GVariant* as = g_variant_get_child_value(r, 0);
    v.righe = Righe(as);
    g_variant_unref(as);
    g_variant_unref(r);
    v.stato = v.righe.empty() ? "server running, no host screen yet" : "current screen";
  }
  Disegna(v);
}

// Called when the name has no owner, also at start when no server is running. Clearing the rows
// keeps a stale screen from being shown as current.
void SuScomparsa(GDBusConnection*, const gchar*, gpointer dati) {
  auto& v = *static_cast<Vista*>(dati);
  v.righe.clear();
  v.stato = "waiting for " + v.nome + " (no server running)";
  Disegna(v);
}

}  // namespace

int Watch(const ServeOptions& o, std::ostream& out, bool terminal) {
  const std::string nome = dbus::NomeServizio(o.name);
  if (nome.empty()) {
    std::cerr << "brisco: --name \"" << o.name << "\" is not usable in a bus name\n";
    return 2;
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(o.system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    std::cerr << "brisco: cannot reach the " << (o.system ? "system" : "session") << " bus: " << err->message
              << "\n";
    g_error_free(err);
    return 1;
  }
  Vista v;
  v.out = &out;
  v.terminale = terminal;
  v.nome = nome;
  v.bus = bus;
  // Only the server's own signals, whichever object they come from.
  guint sottoscrizione =
      g_dbus_connection_signal_subscribe(bus, nome.c_str(), "org.velmoria.Fendrix.Prenota1", nullptr, nullptr,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &SuSegnale, &v, nullptr);
  // Watching the name lets the view follow servers that start and stop while it runs.
  guint osservazione = g_bus_watch_name_on_connection(bus, nome.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      &SuComparsa, &SuScomparsa, &v, nullptr);
  // Only sets the flag; the loop notices it once the current iteration returns.
  auto fine = +[](gpointer d) -> gboolean {
    static_cast<Vista*>(d)->fine = true;
    return G_SOURCE_CONTINUE;
  };
  guint segnali[] = {g_unix_signal_add(SIGINT, fine, &v), g_unix_signal_add(SIGTERM, fine, &v)};
  while (!v.fine) g_main_context_iteration(nullptr, TRUE);
  for (guint s : segnali) g_source_remove(s);
  g_bus_unwatch_name(osservazione);
  g_dbus_connection_signal_unsubscribe(bus, sottoscrizione);
  // Ends the status bar's line so whatever the terminal prints next starts on a fresh line.
  if (terminal) out << "\r\n" << std::flush;
  g_object_unref(bus);
  return 0;
}

}  // namespace fendrix::brisco
