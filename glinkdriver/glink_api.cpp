/*
 * Implements GlinkApi over a GDBus peer connection. Create starts the emulator with one end of a
 * socket pair, builds the connection asynchronously on the other end, and pumps the event loop
 * until the connection is ready, the child dies, time runs out or an interruption is requested.
 * Impl holds the connection, the signal subscription and the closed handler. OnSignal turns
 * onGlinkEvent signals into onEvent calls, and OnClosed marks the object closed before calling
 * onClosed. Every remote method goes through Impl::Call, which turns a missing connection or a
 * D-Bus error into GlinkError.
 */
#include "glinkdriver/glink_api.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "common/text.h"
#include "glinkdriver/emulator_process.h"
#include "glinkdriver/glink_bus.h"
#include "platform/event_loop.h"

namespace fendrix::gorvin {

using namespace fendrix::glink;

namespace {

// The outcome of the asynchronous connection set-up; freed by whichever side finishes last.
struct PendingConnection {
  // The callback sets connection and done. Create sets abandoned when it gives up, and from then
  // on OnConnectionReady owns the struct.
  GDBusConnection* connection = nullptr;
  std::string error;
  bool done = false;
  bool abandoned = false;
};

void OnConnectionReady(GObject*, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<PendingConnection*>(data);
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_finish(result, &error);
  // Once Create has given up, nobody else holds pending. A connection that finishes late is closed
  // and dropped, and the struct is freed here.
  if (p->abandoned) {
    if (c) {
      g_dbus_connection_close(c, nullptr, nullptr, nullptr);
      g_object_unref(c);
    }
    if (error) g_error_free(error);
    delete p;
    return;
  }
  // On failure c is null and the message is kept for Create's GlinkError.
  p->connection = c;
  if (error) {
    p->error = error->message;
    g_error_free(error);
  }
  p->done = true;
}

// D-Bus strings are UTF-8: bytes that are not are taken as Latin-1 letters.
std::string Utf8(const std::string& s) { return text::FromCodePoints(text::ToCodePoints(s)); }

}  // namespace

struct GlinkApi::Impl {
  GlinkApi* owner = nullptr;
  GDBusConnection* connection = nullptr;
  guint subscription = 0;
  gulong closedHandler = 0;
  bool closed = false;

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* params, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Signals with any other signature are ignored rather than read with the wrong format.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(iis)"))) return;
    gint32 code, number;
    const gchar* text;
    g_variant_get(params, "(ii&s)", &code, &number, &text);
    if (self->owner->onEvent) self->owner->onEvent(GlinkEvent{code, number, text});
  }

  static void OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The flag is set before onClosed runs, so Closed() and Call already treat the object as gone
    // inside the handler.
    self->closed = true;
    if (self->owner->onClosed) self->owner->onClosed();
  }

  GVariant* Call(const char* method, GVariant* params, const char* replyType) {
    if (!connection || closed) {
      // g_variant_new returns a floating reference that the call would otherwise consume. Sinking
      // and unreffing frees it when the call is skipped.
      if (params) g_variant_unref(g_variant_ref_sink(params));
      throw GlinkError("Emulatore non disponibile");
    }
    GError* error = nullptr;
    // GDBus checks the reply against replyType, so a reply of another shape fails here instead of
    // at g_variant_get. kCallTimeoutMs bounds the wait.
    GVariant* reply = g_dbus_connection_call_sync(connection, nullptr, kObjectPath, kInterface, method,
                                                  params, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
      // Stripping the remote error name leaves only the emulator's own text in the GlinkError.
      if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
      std::string why = error->message;
      g_error_free(error);
      throw GlinkError(why);
    }
    return reply;
  }
  // No reply type is given, and the empty reply is freed at once.
  void CallVoid(const char* method, GVariant* params) { g_variant_unref(Call(method, params, nullptr)); }
};

std::unique_ptr<GlinkApi> GlinkApi::Create(const std::string& program) {
  int pair[2];
  // CLOEXEC keeps both ends out of any program started later. Only the dup2 in StartProgram hands
  // an end to the child.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw GlinkError(std::string("socketpair: ") + std::strerror(errno));
  // Above the descriptors a child keeps, so the hand-over to kAutomationFd is a real dup2.
  int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  std::string why;
  // The child is told the descriptor number it receives its end at. The parent then closes its own
  // copy of that end, so only the child holds it.
  auto pid = StartProgram({program, "-Embedding", "--automation-fd", std::to_string(kAutomationFd)}, childEnd,
                          kAutomationFd, why);
  ::close(childEnd);
  if (!pid) {
    ::close(pair[0]);
    throw GlinkError("emulatore non avviato: " + why);
  }
  // The object exists before the connection, so Impl's owner pointer is set before any callback
  // can fire. If a later step throws, the destructor finds no connection.
  std::unique_ptr<GlinkApi> api(new GlinkApi());
  api->pid_ = *pid;
  api->impl_ = std::make_unique<Impl>();
  api->impl_->owner = api.get();

  GError* error = nullptr;
  // g_socket_new_from_fd takes over pair[0] only on success. On failure the descriptor is closed
  // here and the started emulator is ended.
  GSocket* socket = g_socket_new_from_fd(pair[0], &error);
  if (!socket) {
    ::close(pair[0]);
    std::string m = error->message;
    g_error_free(error);
    EndProcess(*pid, 1000);
    throw GlinkError(m);
  }
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  g_object_unref(socket);
  auto* pending = new PendingConnection();
  // Runs as the authenticating client with no GUID. Completion is delivered through the main
  // context that platform::Pump drives.
  g_dbus_connection_new(G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
                        nullptr, &OnConnectionReady, pending);
  g_object_unref(stream);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  std::string failure;
  // Each pass pumps events, then checks for completion, an ended child, the deadline and an
  // interruption, then sleeps 2 ms. For example, with kStartTimeoutMs 10000 it gives up after
  // about 10 s of real time.
  while (!pending->done) {
    platform::Pump();
    if (pending->done) break;
    if (ChildEnded(*pid)) {
      failure = "emulatore terminato all'avvio: " + program;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline || platform::Interrupted()) {
      failure = "l'emulatore non risponde: " + program;
      break;
    }
    g_usleep(2000);
  }
  if (!pending->done) {
    // The setup is still running and its callback will receive pending, so pending cannot be
    // deleted here.
    pending->abandoned = true;  // the set-up's callback frees it
    EndProcess(*pid, 1000);
    throw GlinkError(failure);
  }
  GDBusConnection* connection = pending->connection;
  std::string setupError = pending->error;
  delete pending;
  // done with no connection means the setup failed; the callback left the reason in setupError.
  if (!connection) {
    EndProcess(*pid, 1000);
    throw GlinkError("emulatore non raggiungibile: " + setupError);
  }
  // Closing by the emulator never ends this process; it is reported through OnClosed instead.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  api->impl_->connection = connection;
  // The sender filter is null because a peer connection has no bus names. The Impl pointer stays
  // valid until the destructor unsubscribes.
  api->impl_->subscription = g_dbus_connection_signal_subscribe(
      connection, nullptr, kInterface, kEventSignal, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &Impl::OnSignal, api->impl_.get(), nullptr);
  api->impl_->closedHandler =
      g_signal_connect(connection, "closed", G_CALLBACK(&Impl::OnClosed), api->impl_.get());
  return api;
}

GlinkApi::~GlinkApi() {
  // Objects destroyed during a failed Create have no connection and skip this block.
  if (impl_ && impl_->connection) {
    // Unsubscribing and disconnecting come first, so no callback reaches an object being
    // destroyed.
    g_dbus_connection_signal_unsubscribe(impl_->connection, impl_->subscription);
    g_signal_handler_disconnect(impl_->connection, impl_->closedHandler);
    // Releasing the automation object: the emulator ends when its client goes away.
    g_dbus_connection_close(impl_->connection, nullptr, nullptr, nullptr);
    g_object_unref(impl_->connection);
  }
}

bool GlinkApi::Closed() const {
  // The closed flag is only set once the closed signal is dispatched, so GDBus is also asked
  // directly.
  return !impl_->connection || impl_->closed || g_dbus_connection_is_closed(impl_->connection);
}

std::uint32_t GlinkApi::CreateSessionDescription(const std::string& name, int a, int b,
                                                 const std::string& host) {
  GVariant* r = impl_->Call("CreateSessionDescription",
                            g_variant_new("(siis)", Utf8(name).c_str(), a, b, Utf8(host).c_str()), "(u)");
  guint32 id = 0;
  g_variant_get(r, "(u)", &id);
  g_variant_unref(r);
  return id;
}

void GlinkApi::AddSetting(std::uint32_t id, const std::string& line) {
  impl_->CallVoid("AddSetting", g_variant_new("(us)", id, Utf8(line).c_str()));
}
void GlinkApi::ApplySessionDescription(std::uint32_t id) {
  impl_->CallVoid("ApplySessionDescription", g_variant_new("(u)", id));
}
void GlinkApi::SelectConfiguration(const std::string& name) {
  impl_->CallVoid("SelectConfiguration", g_variant_new("(s)", Utf8(name).c_str()));
}
void GlinkApi::Start() { impl_->CallVoid("Start", nullptr); }
void GlinkApi::SetEventMask(int mask) { impl_->CallVoid("SetEventMask", g_variant_new("(i)", mask)); }
void GlinkApi::Connect() { impl_->CallVoid("Connect", nullptr); }
void GlinkApi::Show(bool visible) { impl_->CallVoid("Show", g_variant_new("(b)", visible)); }

std::optional<GlPosition> GlinkApi::FindText(const std::string& text, GlPosition from, int cells) {
  GVariant* r = impl_->Call("FindText",
                            g_variant_new("(siii)", Utf8(text).c_str(), from.col, from.row, cells), "(bii)");
  gboolean found;
  gint32 col, row;
  g_variant_get(r, "(bii)", &found, &col, &row);
  g_variant_unref(r);
  // col and row mean nothing when found is false, so only the flag is used.
  if (!found) return std::nullopt;
  return GlPosition{col, row};
}

void GlinkApi::Type(const std::string& text) {
  impl_->CallVoid("Type", g_variant_new("(s)", Utf8(text).c_str()));
}
void GlinkApi::PressKey(int code) { impl_->CallVoid("PressKey", g_variant_new("(i)", code)); }
void GlinkApi::ExecuteCommand(const std::string& line) {
  impl_->CallVoid("ExecuteCommand", g_variant_new("(s)", Utf8(line).c_str()));
}

std::string GlinkApi::GetText(GlPosition from, GlPosition to) {
  GVariant* r = impl_->Call("GetText", g_variant_new("(iiii)", from.col, from.row, to.col, to.row), "(s)");
  const gchar* text;
  // "&s" borrows the text from r, so it is copied into out before r is unreffed.
  g_variant_get(r, "(&s)", &text);
  std::string out = text;
  g_variant_unref(r);
  return out;
}

GlPosition GlinkApi::GetCursor() {
  GVariant* r = impl_->Call("GetCursor", nullptr, "(ii)");
  gint32 col, row;
  g_variant_get(r, "(ii)", &col, &row);
  g_variant_unref(r);
  return {col, row};
}

}  // namespace fendrix::gorvin
