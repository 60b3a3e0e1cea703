/*
 * Runs the automation server. It takes a connection to the session or system bus, registers the
 * exported classes with a dbus::Servizio, claims the well-known name by calling RequestName on the
 * bus itself, and then runs the service until Ferma is called by a Unix signal handler or by the
 * bus closing. The service is registered and the stop handlers are connected before the name is
 * requested, so the objects are already on the bus when the name points clients at them.
 * WriteIntrospection turns the same class table into one XML file per interface.
 */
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

// Returns a referenced bus connection that the caller releases with g_object_unref, or null after
// printing GLib's reason.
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

// The exit status is 2 for an unusable --name and 1 when the bus, the registration or the name
// fails. Otherwise it stays 0 once Esegui returns.
int Serve(const ServeOptions& o) {
  const std::string nome = dbus::NomeServizio(o.name);
  if (nome.empty()) {
    std::cerr << "brisco: --name \"" << o.name
              << "\" is not usable in a bus name (letters, digits, '_' and '-', not starting with a digit)\n";
    return 2;
  }
  GDBusConnection* bus = Bus(o.system);
  if (bus == nullptr) return 1;
  // Without this, GLib would end the whole process when the connection closes. Instead, the closed
  // handler below stops the service so this block can unwind and each facade can leave its host.
  g_dbus_connection_set_exit_on_close(bus, FALSE);

  int status = 0;
  {
    // Scoped inside this block so that ~Servizio runs before the bus reference is dropped at the
    // end of Serve.
    dbus::Servizio servizio(bus, dbus::ClassiEsportate());
    std::string errore;
    if (!servizio.Registra(errore)) {
      std::cerr << "brisco: " << errore << "\n";
      // This early return skips the unref at the end of Serve, so the reference is released here.
      g_object_unref(bus);
      return 1;
    }
    g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer s) {
                       static_cast<dbus::Servizio*>(s)->Ferma();
                     }),
                     &servizio);
    // Shared by the three Unix signals: it ends the current host wait and then stops the service.
    // Returning G_SOURCE_CONTINUE keeps the source installed until it is removed below.
    auto fermati = +[](gpointer s) -> gboolean {
      // The running operation's wait ends at its next pass; then every object is released.
      platform::RequestInterruption(SIGTERM);
      static_cast<dbus::Servizio*>(s)->Ferma();
      return G_SOURCE_CONTINUE;
    };
    guint segnali[] = {g_unix_signal_add(SIGTERM, fermati, &servizio),
                       g_unix_signal_add(SIGINT, fermati, &servizio),
                       g_unix_signal_add(SIGHUP, fermati, &servizio)};

    // Asked of the bus directly, so that a refusal says why (taken, or not allowed by the bus policy).
    GError* err = nullptr;
    // Flag 4 asks not to be queued, so the request cannot leave this process waiting for the name.
    // A reply of 1 means this process is the primary owner, and any other reply is reported as
    // already owned.
    GVariant* risposta = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", nome.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    guint32 esito = 0;
    if (risposta != nullptr) {
      g_variant_get(risposta, "(u)", &esito);
      g_variant_unref(risposta);
    }
    const char* bus_ = o.system ? "system" : "session";
    if (risposta == nullptr) {
      // Drops the remote-error prefix so the message shows the bus's own reason, such as a policy
      // refusal.
      g_dbus_error_strip_remote_error(err);
      std::cerr << "brisco: cannot own " << nome << " on the " << bus_ << " bus: " << err->message << "\n";
      g_error_free(err);
      status = 1;
    } else if (esito != 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */) {
      std::cerr << "brisco: " << nome << " is already owned on the " << bus_
                << " bus (another brisco serve? --name SUFFIX runs one beside it)\n";
      status = 1;
    } else {
      std::cerr << "brisco: serving " << nome << " on the " << bus_ << " bus\n";
      servizio.Esegui();
    }
    // Leaving the host properly needs the waits again.
    platform::ClearInterruption();
    // The sources carry a pointer to servizio, so they are removed before it goes out of scope.
    for (guint s : segnali) g_source_remove(s);
    // ~Servizio releases every object: each facade leaves its host session with DISC.
  }
  g_object_unref(bus);
  return status;
}

// Writes the root interface and then one file per class. Because ok stays on the right of &&,
// every file is attempted even after a failure, and a single message reports it.
int WriteIntrospection(const std::string& folder) {
  const auto& classi = dbus::ClassiEsportate();
  auto scrivi = [&](const std::string& interfaccia, const std::string& xml) {
    std::ofstream f(folder + "/" + interfaccia + ".xml");
    f << "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
      << xml;
    // False when the file could not be opened or written.
    return static_cast<bool>(f);
  };
  bool ok = scrivi(dbus::kInterfacciaRadice, dbus::IntrospezioneRadice(classi));
  for (const auto& c : classi) ok = scrivi(c.interfaccia, dbus::IntrospezioneClasse(c)) && ok;
  if (!ok) std::cerr << "brisco: cannot write the interfaces into " << folder << "\n";
  return ok ? 0 : 1;
}

}  // namespace fendrix::brisco
