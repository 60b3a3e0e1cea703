#include "apps/brisco/brisco_serve.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <fstream>
#include <iostream>

#include "apps/brisco/dbus_classi.h"
#include "apps/brisco/dbus_servizio.h"
#include "platform/event_loop.h"

namespace fendrix::brisco {
namespace {

struct Acquisizione {
  bool decisa = false;
  bool ottenuta = false;
};

GDBusConnection* Bus(bool system) {
  GError* err = nullptr;
  GDBusConnection* c = g_bus_get_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &err);
  if (c == nullptr) {
    std::cerr << "brisco: cannot reach the " << (system ? "system" : "session") << " bus: " << err->message
              << "\n";
    g_error_free(err);
  }
  return c;
}

}  // namespace

int Serve(const ServeOptions& o) {
  const std::string nome = dbus::NomeServizio(o.name);
  if (nome.empty()) {
    std::cerr << "brisco: --name \"" << o.name
              << "\" is not usable in a bus name (letters, digits, '_' and '-', not starting with a digit)\n";
    return 2;
  }
  GDBusConnection* bus = Bus(o.system);
  if (bus == nullptr) return 1;
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  int status = 0;
  {
    dbus::Servizio servizio(bus, dbus::ClassiEsportate());
    std::string errore;
    if (!servizio.Registra(errore)) {
      std::cerr << "brisco: " << errore << "\n";
      g_object_unref(bus);
      return 1;
    }
    g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer s) {
                       static_cast<dbus::Servizio*>(s)->Ferma();
                     }),
                     &servizio);
    auto fermati = +[](gpointer s) -> gboolean {
      // The running operation's wait ends at its next pass; then every object is released.
      platform::RequestInterruption(SIGTERM);
      static_cast<dbus::Servizio*>(s)->Ferma();
      return G_SOURCE_CONTINUE;
    };
    guint segnali[] = {g_unix_signal_add(SIGTERM, fermati, &servizio),
                       g_unix_signal_add(SIGINT, fermati, &servizio),
                       g_unix_signal_add(SIGHUP, fermati, &servizio)};

    Acquisizione acq;
    guint proprieta = g_bus_own_name_on_connection(
        bus, nome.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer a) {
          static_cast<Acquisizione*>(a)->decisa = true;
          static_cast<Acquisizione*>(a)->ottenuta = true;
        },
        +[](GDBusConnection*, const gchar*, gpointer a) {
          auto* x = static_cast<Acquisizione*>(a);
          if (!x->ottenuta) x->decisa = true;
          x->ottenuta = false;
        },
        &acq, nullptr);
    while (!acq.decisa && !servizio.Fermato()) g_main_context_iteration(nullptr, TRUE);

    if (!acq.ottenuta) {
      if (!servizio.Fermato())
        std::cerr << "brisco: " << nome << " is already owned on the " << (o.system ? "system" : "session")
                  << " bus (another brisco serve? --name SUFFIX runs one beside it)\n";
      status = servizio.Fermato() ? 0 : 1;
    } else {
      std::cerr << "brisco: serving " << nome << " on the " << (o.system ? "system" : "session") << " bus\n";
      servizio.Esegui();
    }
    // Leaving the host properly needs the waits again.
    platform::ClearInterruption();
    g_bus_unown_name(proprieta);
    for (guint s : segnali) g_source_remove(s);
    // ~Servizio releases every object: each facade leaves its host session with DISC.
  }
  g_object_unref(bus);
  return status;
}

int WriteIntrospection(const std::string& folder) {
  const auto& classi = dbus::ClassiEsportate();
  auto scrivi = [&](const std::string& interfaccia, const std::string& xml) {
    std::ofstream f(folder + "/" + interfaccia + ".xml");
    f << "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
      << xml;
    return static_cast<bool>(f);
  };
  bool ok = scrivi(dbus::kInterfacciaRadice, dbus::IntrospezioneRadice(classi));
  for (const auto& c : classi) ok = scrivi(c.interfaccia, dbus::IntrospezioneClasse(c)) && ok;
  if (!ok) std::cerr << "brisco: cannot write the interfaces into " << folder << "\n";
  return ok ? 0 : 1;
}

}  // namespace fendrix::brisco
