/*
 * Serves an Emulatore to one peer over a private D-Bus connection built on a socket descriptor.
 * Serve creates the connection as the authentication server and registers one object. The object's
 * method calls go through OnMethod to Call, which unpacks the arguments, calls the emulator and
 * packs a reply tuple. The constructor hooks the emulator's events so they are sent as signals,
 * and the destructor removes that hook. When the connection closes, onClosed runs.
 */
#include "sim/glink/bus_service.h"

#include <gio/gio.h>

#include <exception>

#include "glinkdriver/glink_bus.h"

namespace fendrix::glinksim {

using namespace fendrix::glink;

// A pointer to Impl is the user data for both the method vtable and the closed handler. For that
// reason the destructor unregisters the object and disconnects the handler before it lets go of
// the connection.
struct BusService::Impl {
  Emulatore& emulator;
  std::function<void()> onClosed;
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
  gulong closedHandler = 0;

  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    try {
      // Methods that have no result return nullptr, which GDBus answers with an empty reply.
      GVariant* reply = self->Call(method, params);
      g_dbus_method_invocation_return_value(invocation, reply);
    } catch (const std::exception& e) {
      // Only std::exception is caught; its text becomes a D-Bus error named kErrorName.
      g_dbus_method_invocation_return_dbus_error(invocation, kErrorName, e.what());
    }
  }

  // The reply of one method (a tuple), or an exception with the emulator's text.
  GVariant* Call(const std::string& m, GVariant* p) {
    Emulatore& e = emulator;
    if (m == "CreateSessionDescription") {
      const gchar *name, *host;
      gint32 a, b;
      // The "&s" formats borrow the strings from params without copying them, so they are valid
      // only while the call lasts.
      g_variant_get(p, "(&sii&s)", &name, &a, &b, &host);
      return g_variant_new("(u)", e.CreateSessionDescription(name, a, b, host));
    }
    if (m == "AddSetting") {
      guint32 id;
      const gchar* line;
      g_variant_get(p, "(u&s)", &id, &line);
      e.AddSetting(id, line);
    } else if (m == "ApplySessionDescription") {
      guint32 id;
      g_variant_get(p, "(u)", &id);
      e.ApplySessionDescription(id);
    } else if (m == "SelectConfiguration") {
      const gchar* name;
      g_variant_get(p, "(&s)", &name);
      e.SelectConfiguration(name);
    } else if (m == "Start") {
      e.Start();
    } else if (m == "SetEventMask") {
      gint32 mask;
      g_variant_get(p, "(i)", &mask);
      e.SetEventMask(mask);
    } else if (m == "Connect") {
      e.Connect();
    } else if (m == "Show") {
      gboolean visible;
      g_variant_get(p, "(b)", &visible);
      e.Show(visible);
    } else if (m == "FindText") {
      const gchar* text;
      gint32 col, row, cells;
      g_variant_get(p, "(&siii)", &text, &col, &row, &cells);
      auto at = e.FindText(text, col, row, cells);
      // When the text is not found, the reply is false with column and row both 0.
      return g_variant_new("(bii)", at.has_value(), at ? at->first : 0, at ? at->second : 0);
    } else if (m == "Type") {
      const gchar* text;
      g_variant_get(p, "(&s)", &text);
      e.Type(text);
    } else if (m == "PressKey") {
      gint32 code;
      g_variant_get(p, "(i)", &code);
      e.PressKey(code);
    } else if (m == "ExecuteCommand") {
      const gchar* line;
      g_variant_get(p, "(&s)", &line);
      e.ExecuteCommand(line);
    } else if (m == "GetText") {
      gint32 c1, r1, c2, r2;
      g_variant_get(p, "(iiii)", &c1, &r1, &c2, &r2);
      return g_variant_new("(s)", e.GetText(c1, r1, c2, r2).c_str());
    } else if (m == "GetCursor") {
      auto [col, row] = e.GetCursor();
      return g_variant_new("(ii)", col, row);
    } else {
      throw ErroreEmulatore("Metodo sconosciuto: " + m);
    }
    // Reached by every method that sends back no values.
    return nullptr;
  }

  static void OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->onClosed) self->onClosed();
  }
};

BusService::BusService(Emulatore& emulator, std::function<void()> onClosed)
    : impl_(new Impl{emulator, std::move(onClosed)}) {
  // Events are dropped until Serve has made a connection, and also after the connection has
  // closed.
  emulator.OnEvento = [this](const Evento& ev) {
    if (!impl_->connection || g_dbus_connection_is_closed(impl_->connection)) return;
    // D-Bus strings are UTF-8: the emulator's texts already are.
    g_dbus_connection_emit_signal(impl_->connection, nullptr, kObjectPath, kInterface, kEventSignal,
                                  g_variant_new("(iis)", ev.code, ev.number, ev.text.c_str()), nullptr);
  };
}

BusService::~BusService() {
  // Removed first, so that no later event can run the lambda that captured this.
  impl_->emulator.OnEvento = nullptr;
  if (impl_->connection) {
    if (impl_->registration) g_dbus_connection_unregister_object(impl_->connection, impl_->registration);
    if (impl_->closedHandler) g_signal_handler_disconnect(impl_->connection, impl_->closedHandler);
    g_dbus_connection_close_sync(impl_->connection, nullptr, nullptr);
    g_object_unref(impl_->connection);
  }
  // The node info is freed only after the object that uses its interface has been unregistered.
  if (impl_->node) g_dbus_node_info_unref(impl_->node);
}

// On failure it returns false with GLib's message in why; whatever had already been created stays
// in impl_ for the destructor to release.
bool BusService::Serve(int fd, std::string& why) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(fd, &error);
  if (!socket) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  // The connection made from the socket keeps its own reference, so the local one is released
  // here.
  g_object_unref(socket);
  gchar* guid = g_dbus_generate_guid();
  // With DELAY_MESSAGE_PROCESSING, no incoming call is dispatched until the object is registered
  // and the closed handler is connected.
  impl_->connection = g_dbus_connection_new_sync(
      G_IO_STREAM(stream), guid,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_ALLOW_ANONYMOUS |
                                        G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
      nullptr, nullptr, &error);
  g_free(guid);
  g_object_unref(stream);
  if (!impl_->connection) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  // A close by the peer does not end the process; onClosed is the only reaction.
  g_dbus_connection_set_exit_on_close(impl_->connection, FALSE);
  impl_->node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!impl_->node) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  // Static, because GDBus keeps the vtable pointer for as long as the object is registered. Only
  // method calls are handled.
  static const GDBusInterfaceVTable kVtable = {&Impl::OnMethod, nullptr, nullptr, {}};
  impl_->registration = g_dbus_connection_register_object(
      impl_->connection, kObjectPath, impl_->node->interfaces[0], &kVtable, impl_.get(), nullptr, &error);
  if (!impl_->registration) {
    why = error->message;
    g_error_free(error);
    return false;
  }
  impl_->closedHandler =
      g_signal_connect(impl_->connection, "closed", G_CALLBACK(&Impl::OnClosed), impl_.get());
  // From here on, queued and new calls reach OnMethod.
  g_dbus_connection_start_message_processing(impl_->connection);
  return true;
}

void BusService::Flush() {
  // Blocks until the outgoing messages that are queued, such as event signals, have been written.
  if (impl_->connection) g_dbus_connection_flush_sync(impl_->connection, nullptr, nullptr);
}

}  // namespace fendrix::glinksim
