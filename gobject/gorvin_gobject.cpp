// GorvinGorvin: the GObject face of fendrix::gorvin::Gorvin. The C++ object does the work; this file
// turns its properties into GObject properties, the emulator's events into a signal, and guards the
// boundary: one serving thread, one operation at a time, UTF-8 texts only, no C++ exception crossing
// into C.
#include <exception>
#include <string>

#include "gobject/gorvin.h"
#include "gorvin/Gorvin.h"

using fendrix::gorvin::GlinkEvent;
using fendrix::gorvin::Gorvin;

namespace {

enum Property {
  kPropNone,
  kGL_REGPATH_FOUND,
  kGL_BLOCCO,
  kGL_CONTEGGIO_SCHERMATE,
  kGL_TERMINAL_TYPE_RESPONSE,
  kGL_STATO_CONNESSIONE,
  kGL_TV_TARGA,
  kCausaleDiRitorno,
  kDomandaDiRitorno,
  kTargaDiRitorno,
  kCICdiRitorno,
  kDATA_TO_PRINT,
  kGL_FINEGIORNATA_BUFFER,
  kGL_EVENT_ERR_N,
  kGL_EVENT_ERR_DESC,
  kGL_STATUS,
  kGL_ESITO,
  kXML_ERRORE,
  kGL_DEBUG,
  kCodicePrenotazione,
  kTipoPratica,
  kStatoSessione,
  kEmulatorePid,
  kPropCount
};

// Filled by class_init and indexed by Property. Slot 0 (kPropNone) is never assigned, so it stays
// null, and g_object_class_install_properties skips that first slot. NotifyChanges reads these
// specs to notify by pspec.
GParamSpec* g_properties[kPropCount];
// Id returned by g_signal_new in class_init. DeliverEvent emits it for each event of the emulator.
guint g_signal_event;

}  // namespace

// Instance data. gorvin and shown are allocated in gorvin_gorvin_init and freed in Finalize. owner
// and running are what Admit checks before any operation runs.
struct _GorvinGorvin {
  GObject parent_instance;
  Gorvin* gorvin;
  GThread* owner;       // the thread that created the object and alone serves it
  const char* running;  // the operation under way or "onGlinkEvent" while an event is delivered
  // shown[0] stays an empty string because every loop starts at kPropNone + 1.
  std::string* shown;   // each property's value as last notified, kPropCount entries
};

G_DEFINE_TYPE(GorvinGorvin, gorvin_gorvin, G_TYPE_OBJECT)

namespace {

// The value of a property as text, for telling whether it changed.
std::string Text(const Gorvin& g, guint id) {
  // Each value becomes comparable text: numbers go through std::to_string and the boolean becomes
  // "1" or "0". For example, GL_DEBUG going from false to true changes "0" to "1" and is notified.
  // Rewriting the same value yields the same text and no notification. kPropNone and unknown ids
  // give "".
  switch (id) {
    case kGL_REGPATH_FOUND:
      return g.GL_REGPATH_FOUND();
    case kGL_BLOCCO:
      return g.GL_BLOCCO();
    case kGL_CONTEGGIO_SCHERMATE:
      return std::to_string(g.GL_CONTEGGIO_SCHERMATE());
    case kGL_TERMINAL_TYPE_RESPONSE:
      return g.GL_TERMINAL_TYPE_RESPONSE();
    case kGL_STATO_CONNESSIONE:
      return g.GL_STATO_CONNESSIONE();
    case kGL_TV_TARGA:
      return g.GL_TV_TARGA();
    case kCausaleDiRitorno:
      return g.CausaleDiRitorno();
    case kDomandaDiRitorno:
      return g.DomandaDiRitorno();
    case kTargaDiRitorno:
      return g.TargaDiRitorno();
    case kCICdiRitorno:
      return g.CICdiRitorno();
    case kDATA_TO_PRINT:
      return g.DATA_TO_PRINT();
    case kGL_FINEGIORNATA_BUFFER:
      return g.GL_FINEGIORNATA_BUFFER();
    case kGL_EVENT_ERR_N:
      return std::to_string(g.GL_EVENT_ERR_N());
    case kGL_EVENT_ERR_DESC:
      return g.GL_EVENT_ERR_DESC();
    case kGL_STATUS:
      return g.GL_STATUS();
    case kGL_ESITO:
      return g.GL_ESITO();
    case kXML_ERRORE:
      return g.XML_ERRORE();
    case kGL_DEBUG:
      return g.GL_DEBUG() ? "1" : "0";
    case kCodicePrenotazione:
      return g.CodicePrenotazione();
    case kTipoPratica:
      return g.TipoPratica();
    case kStatoSessione:
      return std::to_string(g.StatoSessione());
    case kEmulatorePid:
      return std::to_string(g.EmulatorePid());
    default:
      return "";
  }
}

// Covers only the read-write string properties. Integer and boolean ones are written in
// SetPropertyUnguarded. The read-only StatoSessione and EmulatorePid are refused by GObject before
// set_property is called, so no id here needs them.
void SetText(Gorvin& g, guint id, const std::string& v) {
  switch (id) {
    case kGL_REGPATH_FOUND:
      return g.GL_REGPATH_FOUND(v);
    case kGL_BLOCCO:
      return g.GL_BLOCCO(v);
    case kGL_TERMINAL_TYPE_RESPONSE:
      return g.GL_TERMINAL_TYPE_RESPONSE(v);
    case kGL_STATO_CONNESSIONE:
      return g.GL_STATO_CONNESSIONE(v);
    case kGL_TV_TARGA:
      return g.GL_TV_TARGA(v);
    case kCausaleDiRitorno:
      return g.CausaleDiRitorno(v);
    case kDomandaDiRitorno:
      return g.DomandaDiRitorno(v);
    case kTargaDiRitorno:
      return g.TargaDiRitorno(v);
    case kCICdiRitorno:
      return g.CICdiRitorno(v);
    case kDATA_TO_PRINT:
      return g.DATA_TO_PRINT(v);
    case kGL_FINEGIORNATA_BUFFER:
      return g.GL_FINEGIORNATA_BUFFER(v);
    case kGL_EVENT_ERR_DESC:
      return g.GL_EVENT_ERR_DESC(v);
    case kGL_STATUS:
      return g.GL_STATUS(v);
    case kGL_ESITO:
      return g.GL_ESITO(v);
    case kXML_ERRORE:
      return g.XML_ERRORE(v);
    case kCodicePrenotazione:
      return g.CodicePrenotazione(v);
    case kTipoPratica:
      return g.TipoPratica(v);
    default:
      return;
  }
}

// Notifies every property whose value differs from the one last notified.
void NotifyChanges(GorvinGorvin* self) {
  // Freezing queues the notifications, and thaw emits them together. Handlers therefore run only
  // after every changed value has been recorded in shown.
  GObject* object = G_OBJECT(self);
  g_object_freeze_notify(object);
  for (guint id = kPropNone + 1; id < kPropCount; ++id) {
    std::string now = Text(*self->gorvin, id);
    if (now != self->shown[id]) {
      // shown is updated before notifying, so if a handler's write triggers another NotifyChanges,
      // that pass sees this value as already shown and does not repeat it.
      self->shown[id] = std::move(now);
      g_object_notify_by_pspec(object, g_properties[id]);
    }
  }
  g_object_thaw_notify(object);
}

// owner is captured once in gorvin_gorvin_init, so the creating thread is the only one admitted.
bool OnOwnerThread(GorvinGorvin* self) { return g_thread_self() == self->owner; }

// A null text passes because Str later turns it into an empty string. A length of -1 makes
// g_utf8_validate read up to the terminating NUL.
bool Utf8(const char* text) { return text == nullptr || g_utf8_validate(text, -1, nullptr); }

// Whether a call may run now; otherwise the reason goes to `error`.
bool Admit(GorvinGorvin* self, const char* what, GError** error, std::initializer_list<const char*> texts) {
  if (!OnOwnerThread(self)) {
    g_set_error(error, GORVIN_ERROR, GORVIN_ERROR_WRONG_THREAD,
                "Chiamata rifiutata: Gorvin.%s da un thread diverso da quello che ha creato l'oggetto "
                "(un solo thread serve ogni oggetto)",
                what);
    return false;
  }
  // running is also set while an event is delivered. A signal handler that starts an operation is
  // therefore refused with BUSY, naming "onGlinkEvent" or the operation it interrupted.
  if (self->running != nullptr) {
    g_set_error(error, GORVIN_ERROR, GORVIN_ERROR_BUSY,
                "Chiamata rifiutata: Gorvin.%s durante %s (una operazione alla volta)", what, self->running);
    return false;
  }
  for (const char* text : texts) {
    if (!Utf8(text)) {
      g_set_error(error, GORVIN_ERROR, GORVIN_ERROR_INVALID_TEXT,
                  "Chiamata rifiutata: Gorvin.%s con un testo che non è UTF-8", what);
      return false;
    }
  }
  return true;
}

std::string Str(const char* text) { return text != nullptr ? text : ""; }

// Runs one operation of the C++ object; the emulator's events become signals on the way (see init).
// `refused` is what the call returns when it does not run.
template <typename Result, typename Operation>
Result Operate(GorvinGorvin* self, const char* name, GError** error, std::initializer_list<const char*> texts,
               Result refused, Result failed, Operation&& operation) {
  // g_return_val_if_fail logs a critical and returns refused without setting error. This happens
  // for a non-Gorvin instance or an error already set by the caller.
  g_return_val_if_fail(GORVIN_IS_GORVIN(self), refused);
  g_return_val_if_fail(error == nullptr || *error == nullptr, refused);
  // A refusal by Admit has set error. The operation has not run and no property is re-read.
  if (!Admit(self, name, error, texts)) return refused;
  // A handler that drops the caller's last reference must not pull the object from under the wait.
  g_object_ref(self);
  // Set before the operation so that events arriving during its wait keep this name (DeliverEvent
  // leaves a non-null running alone), and handlers that try another call get BUSY.
  self->running = name;
  // Preset so that an exception leaves `failed` as the result. For example, GL_Init returns 1
  // after a throw but -1 when refused.
  Result result = failed;
  try {
    result = operation(*self->gorvin);
  } catch (const std::exception& e) {  // the operations catch their own failures; this guards the rest
    g_critical("Gorvin.%s: %s", name, e.what());
  } catch (...) {
    g_critical("Gorvin.%s: errore imprevisto", name);
  }
  // Cleared before NotifyChanges, so notify handlers may start a new operation.
  self->running = nullptr;
  try {
    // Every property is re-read after the operation, because one call can change several values.
    NotifyChanges(self);
  } catch (const std::exception& e) {
    g_critical("Gorvin.%s: %s", name, e.what());
  }
  // This may be the last reference if a handler dropped the caller's own, which would finalize the
  // object here. self is not touched after this line.
  g_object_unref(self);
  return result;
}

// Idle callback holding the reference DeliverEvent could not drop inside the emulator's callback.
// Returning G_SOURCE_REMOVE makes it run once.
gboolean DropReference(gpointer object) {
  g_object_unref(object);
  return G_SOURCE_REMOVE;
}

// One event of the emulator, after the C++ object handled it: the signal, then the properties it
// changed. It runs inside the emulator connection's own callback, so a handler that drops the last
// reference has the object released once that callback is over.
void DeliverEvent(GorvinGorvin* self, const GlinkEvent& event) {
  // Keeps the object alive through the signal and the notifications, even if a handler unrefs it.
  g_object_ref(self);
  const char* outer = self->running;
  if (outer == nullptr) self->running = "onGlinkEvent";
  g_signal_emit(self, g_signal_event, 0, static_cast<gint>(event.code), static_cast<gint>(event.number),
                event.text.c_str());
  self->running = outer;
  NotifyChanges(self);
  // A count of 1 means only our reference is left. Dropping it now would run Finalize, and so
  // delete the C++ object, while its own event callback is still on the stack. The unref is
  // instead posted to the serving thread's context, falling back to the default one.
  if (G_OBJECT(self)->ref_count == 1) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, DropReference, self, nullptr);
    GMainContext* context = g_main_context_get_thread_default();
    g_source_attach(source, context != nullptr ? context : g_main_context_default());
    g_source_unref(source);
  } else {
    g_object_unref(self);
  }
}

// A write from a foreign thread is logged as critical and leaves the value unchanged.
void SetPropertyUnguarded(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = GORVIN_GORVIN(object);
  if (!OnOwnerThread(self)) {
    g_critical("Gorvin.%s: scrittura rifiutata da un thread diverso da quello che ha creato l'oggetto",
               pspec->name);
    return;
  }
  switch (id) {
    case kGL_CONTEGGIO_SCHERMATE:
      // The pspec limits the value to G_MININT16..G_MAXINT16, so this narrowing cast keeps it
      // intact.
      self->gorvin->GL_CONTEGGIO_SCHERMATE(static_cast<std::int16_t>(g_value_get_int(value)));
      break;
    case kGL_EVENT_ERR_N:
      self->gorvin->GL_EVENT_ERR_N(g_value_get_int(value));
      break;
    case kGL_DEBUG:
      self->gorvin->GL_DEBUG(g_value_get_boolean(value));
      break;
    default: {
      // Every other writable property is a string. A null string is accepted and stored as "".
      const char* text = g_value_get_string(value);
      if (!Utf8(text)) {
        g_warning("Gorvin.%s: testo non UTF-8 rifiutato, il valore resta", pspec->name);
        return;
      }
      SetText(*self->gorvin, id, Str(text));
    }
  }
  // The read-write specs carry G_PARAM_EXPLICIT_NOTIFY, so GObject does not notify on write. Here
  // only real changes are notified, including other properties the setter may have altered.
  NotifyChanges(self);
}

// No C++ exception (an exhausted memory) may cross into the C caller.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  try {
    SetPropertyUnguarded(object, id, value, pspec);
  } catch (const std::exception& e) {
    g_critical("Gorvin.%s: %s", pspec->name, e.what());
  }
}

// A read from a foreign thread is logged as critical and fills no value.
void GetPropertyUnguarded(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = GORVIN_GORVIN(object);
  if (!OnOwnerThread(self)) {
    g_critical("Gorvin.%s: lettura rifiutata da un thread diverso da quello che ha creato l'oggetto",
               pspec->name);
    return;  // no value: Python reads the default
  }
  const Gorvin& g = *self->gorvin;
  switch (id) {
    case kGL_CONTEGGIO_SCHERMATE:
      g_value_set_int(value, g.GL_CONTEGGIO_SCHERMATE());
      break;
    case kGL_EVENT_ERR_N:
      g_value_set_int(value, g.GL_EVENT_ERR_N());
      break;
    case kStatoSessione:
      g_value_set_int(value, g.StatoSessione());
      break;
    case kEmulatorePid:
      g_value_set_int(value, g.EmulatorePid());
      break;
    case kGL_DEBUG:
      g_value_set_boolean(value, g.GL_DEBUG());
      break;
    default:
      // The remaining valid ids are all strings. g_value_set_string copies the text, so the
      // temporary from Text may go right after.
      if (id > kPropNone && id < kPropCount) {
        g_value_set_string(value, Text(g, id).c_str());
      } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      }
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  try {
    GetPropertyUnguarded(object, id, value, pspec);
  } catch (const std::exception& e) {
    g_critical("Gorvin.%s: %s", pspec->name, e.what());
  }
}

// Runs once the last reference is dropped. DeliverEvent defers that case so it never happens
// inside an event callback.
void Finalize(GObject* object) {
  auto* self = GORVIN_GORVIN(object);
  try {
    // No event may reach the object while it goes.
    self->gorvin->OnGlinkEvent(nullptr);
    delete self->gorvin;  // ends the emulator this object started
  } catch (...) {
    g_critical("Gorvin: errore imprevisto alla chiusura dell'emulatore");
  }
  // Freed after the C++ object, and before the parent finalize ends the instance.
  delete[] self->shown;
  G_OBJECT_CLASS(gorvin_gorvin_parent_class)->finalize(object);
}

// The names keep their underscores as the caller knows them; GObject stores them with '-' (a copy,
// so not static) and finds them under either spelling.
constexpr auto kReadWrite = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_NICK |
                                                     G_PARAM_STATIC_BLURB | G_PARAM_EXPLICIT_NOTIFY);
// Used only by StatoSessione and EmulatorePid. They cannot be written through GObject and are
// notified only by NotifyChanges.
constexpr auto kReadOnly =
    static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_NICK | G_PARAM_STATIC_BLURB);

// The nick repeats the name, the default is an empty string, and the property is read-write with
// explicit notification.
GParamSpec* TextProperty(const char* name, const char* blurb) {
  return g_param_spec_string(name, name, blurb, "", kReadWrite);
}

}  // namespace

// Runs once per process, on the first instance. It wires the property vfuncs and Finalize,
// installs every spec and creates the event signal.
static void gorvin_gorvin_class_init(GorvinGorvinClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;

  g_properties[kGL_REGPATH_FOUND] = TextProperty("GL_REGPATH_FOUND", "the emulator's installation folder");
  g_properties[kGL_BLOCCO] = TextProperty("GL_BLOCCO", "stored for the caller");
  // The 16-bit range here is what makes the int16 cast in SetPropertyUnguarded lossless.
  g_properties[kGL_CONTEGGIO_SCHERMATE] =
      g_param_spec_int("GL_CONTEGGIO_SCHERMATE", "GL_CONTEGGIO_SCHERMATE", "stored for the caller (16-bit)",
                       G_MININT16, G_MAXINT16, 0, kReadWrite);
  g_properties[kGL_TERMINAL_TYPE_RESPONSE] =
      TextProperty("GL_TERMINAL_TYPE_RESPONSE", "terminal-type answer for the next ReConfigGlink");
  g_properties[kGL_STATO_CONNESSIONE] = TextProperty("GL_STATO_CONNESSIONE", "Connesso or Disconnesso");
  g_properties[kGL_TV_TARGA] = TextProperty("GL_TV_TARGA", "stored for the caller");
  g_properties[kCausaleDiRitorno] = TextProperty("CausaleDiRitorno", "stored for the caller");
  g_properties[kDomandaDiRitorno] = TextProperty("DomandaDiRitorno", "stored for the caller");
  g_properties[kTargaDiRitorno] = TextProperty("TargaDiRitorno", "stored for the caller");
  g_properties[kCICdiRitorno] = TextProperty("CICdiRitorno", "stored for the caller");
  g_properties[kDATA_TO_PRINT] = TextProperty("DATA_TO_PRINT", "the printouts the emulator delivered");
  g_properties[kGL_FINEGIORNATA_BUFFER] = TextProperty("GL_FINEGIORNATA_BUFFER", "stored for the caller");
  g_properties[kGL_EVENT_ERR_N] =
      g_param_spec_int("GL_EVENT_ERR_N", "GL_EVENT_ERR_N", "number of a failure while an event was handled",
                       G_MININT32, G_MAXINT32, 0, kReadWrite);
  g_properties[kGL_EVENT_ERR_DESC] = TextProperty("GL_EVENT_ERR_DESC", "description of that failure");
  g_properties[kGL_STATUS] = TextProperty("GL_STATUS", "status text");
  g_properties[kGL_ESITO] = TextProperty("GL_ESITO", "stored for the caller");
  g_properties[kXML_ERRORE] = TextProperty("XML_ERRORE", "stored for the caller");
  g_properties[kGL_DEBUG] = g_param_spec_boolean(
      "GL_DEBUG", "GL_DEBUG", "the login waits for the operator's transmit key", FALSE, kReadWrite);
  g_properties[kCodicePrenotazione] = TextProperty("CodicePrenotazione", "stored for the caller");
  g_properties[kTipoPratica] = TextProperty("TipoPratica", "stored for the caller");
  g_properties[kStatoSessione] =
      g_param_spec_int("StatoSessione", "StatoSessione", "0 not connected, 1 logged in, 555 host's message",
                       G_MININT16, G_MAXINT16, 0, kReadOnly);
  g_properties[kEmulatorePid] =
      g_param_spec_int("EmulatorePid", "EmulatorePid", "process id of the running emulator, 0 when none", 0,
                       G_MAXINT32, 0, kReadOnly);
  // kPropCount entries are passed with slot 0 null, so ids 1 to 22 match the Property values that
  // Text, SetText and GetProperty switch on.
  g_object_class_install_properties(object_class, kPropCount, g_properties);

  // Three arguments: the event's code, its number and its text. The class offset is 0, so there is
  // no class handler, and with no marshaller given a generic one is used.
  g_signal_event = g_signal_new("onGlinkEvent", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                nullptr, nullptr, G_TYPE_NONE, 3, G_TYPE_INT, G_TYPE_INT, G_TYPE_STRING);
}

// Runs for each new instance on the calling thread, which becomes the only thread allowed to use
// it.
static void gorvin_gorvin_init(GorvinGorvin* self) {
  self->owner = g_thread_self();
  self->running = nullptr;
  self->gorvin = new Gorvin();
  self->shown = new std::string[kPropCount];
  // Seeded with the starting values, so the first NotifyChanges reports only what changed after
  // construction.
  for (guint id = kPropNone + 1; id < kPropCount; ++id) self->shown[id] = Text(*self->gorvin, id);
  // The C++ object hears the emulator's events while the serving thread's main context runs, in the
  // middle of an operation's wait or between operations; the caller's handlers run right there.
  self->gorvin->OnGlinkEvent([self](const GlinkEvent& event) { DeliverEvent(self, event); });
}

namespace {

// The interned name and the static value table outlive the registration, as g_enum_register_static
// requires.
GType RegisterEnum(const char* name, const GEnumValue* values) {
  return g_enum_register_static(g_intern_static_string(name), values);
}

// Builds one GEnumValue. For example, GORVIN_VALUE(glServer) gives {GORVIN_glServer,
// "GORVIN_glServer", "glServer"}, that is the value, the full name and the nick.
#define GORVIN_VALUE(member) \
  { GORVIN_##member, "GORVIN_" #member, #member }

}  // namespace

extern "C" {

GQuark gorvin_error_quark(void) { return g_quark_from_static_string("gorvin-error-quark"); }

// g_once_init_enter and g_once_init_leave register each enum exactly once even under concurrent
// first calls. The zero entry ends the table for g_enum_register_static.
#define GORVIN_DEFINE_ENUM(function, name, ...)                                \
  GType function(void) {                                                       \
    static gsize type = 0;                                                     \
    if (g_once_init_enter(&type)) {                                            \
      static const GEnumValue values[] = {__VA_ARGS__, {0, nullptr, nullptr}}; \
      g_once_init_leave(&type, RegisterEnum(name, values));                    \
    }                                                                          \
    return type;                                                               \
  }

GORVIN_DEFINE_ENUM(gorvin_my_printer_type_get_type, "GorvinMyPrinterType", GORVIN_VALUE(TypeWindowsGUI),
                   GORVIN_VALUE(TypeWindowsText), GORVIN_VALUE(TypeFileText), GORVIN_VALUE(TypeGlAPI_Text))
GORVIN_DEFINE_ENUM(gorvin_gl_config_type_get_type, "GorvinglConfigType", GORVIN_VALUE(glStampante),
                   GORVIN_VALUE(glServer), GORVIN_VALUE(glPrintFilePath), GORVIN_VALUE(glTipoStampa))
GORVIN_DEFINE_ENUM(gorvin_gl_color_text_get_type, "GorvinglColor_Text", GORVIN_VALUE(glBlack_a),
                   GORVIN_VALUE(glBlue_a), GORVIN_VALUE(glGreen_a), GORVIN_VALUE(glCyan_a),
                   GORVIN_VALUE(glRed_a), GORVIN_VALUE(glMagenta_a), GORVIN_VALUE(glYellow_a),
                   GORVIN_VALUE(glWhite_a))
GORVIN_DEFINE_ENUM(gorvin_gl_color_background_get_type, "GorvinglColor_Background", GORVIN_VALUE(glBlack_b),
                   GORVIN_VALUE(glBlue_b), GORVIN_VALUE(glGreen_b), GORVIN_VALUE(glCyan_b),
                   GORVIN_VALUE(glRed_b), GORVIN_VALUE(glMagenta_b), GORVIN_VALUE(glYellow_b),
                   GORVIN_VALUE(glWhite_b))
GORVIN_DEFINE_ENUM(gorvin_my_stato_pratica_get_type, "GorvinMyStatoPratica", GORVIN_VALUE(PraticaPrenotata),
                   GORVIN_VALUE(PraticaStampata))
GORVIN_DEFINE_ENUM(gorvin_tipo_fine_giornata_get_type, "GorvinTipoFineGiornata", GORVIN_VALUE(TargheProva),
                   GORVIN_VALUE(CarteDiCircolazione), GORVIN_VALUE(Tagliandi), GORVIN_VALUE(CiclomotoriCdC),
                   GORVIN_VALUE(CiclomotoriTag))
GORVIN_DEFINE_ENUM(gorvin_p_stato_get_type, "GorvinPStato", GORVIN_VALUE(tutte), GORVIN_VALUE(EMESSA),
                   GORVIN_VALUE(annullata))
GORVIN_DEFINE_ENUM(gorvin_error_get_type, "GorvinError",
                   {GORVIN_ERROR_WRONG_THREAD, "GORVIN_ERROR_WRONG_THREAD", "wrong-thread"},
                   {GORVIN_ERROR_BUSY, "GORVIN_ERROR_BUSY", "busy"},
                   {GORVIN_ERROR_INVALID_TEXT, "GORVIN_ERROR_INVALID_TEXT", "invalid-text"})

#undef GORVIN_DEFINE_ENUM

GorvinGorvin* gorvin_gorvin_new(void) {
  // The calling thread becomes the object's owner (see init). Every later call must come from it.
  return static_cast<GorvinGorvin*>(g_object_new(GORVIN_TYPE_GORVIN, nullptr));
}

// The string is newly allocated and freed by the caller with g_free. NULL means refused or thrown,
// and only a refusal by Admit sets error.
gchar* gorvin_gorvin_GL_RegServer(GorvinGorvin* self, const char* GL_INSTALLATION_PATH, GError** error) {
  return Operate<gchar*>(
      self, "GL_RegServer", error, {GL_INSTALLATION_PATH}, nullptr, nullptr,
      [&](Gorvin& g) { return g_strdup(g.GL_RegServer(Str(GL_INSTALLATION_PATH)).c_str()); });
}

gboolean gorvin_gorvin_ReConfigGlink(GorvinGorvin* self, gint32 TipoStampa, GError** error) {
  // TRUE only when the operation ran to the end without throwing.
  return Operate<gboolean>(self, "ReConfigGlink", error, {}, FALSE, TRUE, [&](Gorvin& g) {
    g.ReConfigGlink(TipoStampa);
    return TRUE;
  });
}

gint32 gorvin_gorvin_ConfiguraGlink(GorvinGorvin* self, GorvinglConfigType TipoParametro, const char* Valore,
                                    GError** error) {
  // Returns 0 both when refused and when it throws. A refusal by Admit is distinguished by the
  // error it sets.
  return Operate<gint32>(self, "ConfiguraGlink", error, {Valore}, 0, 0, [&](Gorvin& g) {
    return g.ConfiguraGlink(static_cast<fendrix::gorvin::glConfigType>(TipoParametro), Str(Valore));
  });
}

gchar* gorvin_gorvin_PrelevaConfGlink(GorvinGorvin* self, GorvinglConfigType TipoParametro, GError** error) {
  return Operate<gchar*>(self, "PrelevaConfGlink", error, {}, nullptr, nullptr, [&](Gorvin& g) {
    return g_strdup(g.PrelevaConfGlink(static_cast<fendrix::gorvin::glConfigType>(TipoParametro)).c_str());
  });
}

gchar* gorvin_gorvin_CheckPrinterConfig(GorvinGorvin* self, GError** error) {
  return Operate<gchar*>(self, "CheckPrinterConfig", error, {}, nullptr, nullptr,
                         [](Gorvin& g) { return g_strdup(g.CheckPrinterConfig().c_str()); });
}

// -1 when refused, 0 when the operation throws.
gint16 gorvin_gorvin_CambiaTipoStampa(GorvinGorvin* self, gint32 TipoStampa, GError** error) {
  return Operate<gint16>(self, "CambiaTipoStampa", error, {}, -1, 0,
                         [&](Gorvin& g) { return g.CambiaTipoStampa(TipoStampa); });
}

// -1 when refused, 1 when the operation throws. All three texts are checked for UTF-8 before
// anything runs.
gint16 gorvin_gorvin_GL_Init(GorvinGorvin* self, const char* TCodiceAgenzia, const char* TMatricola,
                             const char* TPassword, GError** error) {
  return Operate<gint16>(
      self, "GL_Init", error, {TCodiceAgenzia, TMatricola, TPassword}, -1, 1,
      [&](Gorvin& g) { return g.GL_Init(Str(TCodiceAgenzia), Str(TMatricola), Str(TPassword)); });
}

gint16 gorvin_gorvin_Connessione(GorvinGorvin* self, const char* TMatricola, const char* TPassword,
                                 const char* TCodiceAgenzia, gboolean GLVisibile, GError** error) {
  return Operate<gint16>(
      self, "Connessione", error, {TMatricola, TPassword, TCodiceAgenzia}, -1, 1, [&](Gorvin& g) {
        return g.Connessione(Str(TMatricola), Str(TPassword), Str(TCodiceAgenzia), GLVisibile != FALSE);
      });
}

gint16 gorvin_gorvin_ConnessioneManuale(GorvinGorvin* self, const char* TMatricola, const char* TPassword,
                                        GError** error) {
  return Operate<gint16>(self, "ConnessioneManuale", error, {TMatricola, TPassword}, -1, 1,
                         [&](Gorvin& g) { return g.ConnessioneManuale(Str(TMatricola), Str(TPassword)); });
}

gint16 gorvin_gorvin_ControlloMatricola(GorvinGorvin* self, GError** error) {
  return Operate<gint16>(self, "ControlloMatricola", error, {}, -1, 1,
                         [](Gorvin& g) { return g.ControlloMatricola(); });
}

gint16 gorvin_gorvin_SetFunction(GorvinGorvin* self, const char* strCommand, GError** error) {
  // -1 when refused, 88 when the operation throws.
  return Operate<gint16>(self, "SetFunction", error, {strCommand}, -1, 88,
                         [&](Gorvin& g) { return g.SetFunction(Str(strCommand)); });
}

gint16 gorvin_gorvin_StopGlink(GorvinGorvin* self, GError** error) {
  // -1 when refused, 666 when the operation throws.
  return Operate<gint16>(self, "StopGlink", error, {}, -1, 666, [](Gorvin& g) { return g.StopGlink(); });
}

// Hands an event to the C++ object directly. If it passes the event to its event callback,
// DeliverEvent finds running set to "glapi_onGlinkEvent" and keeps it.
gboolean gorvin_gorvin_glapi_onGlinkEvent(GorvinGorvin* self, gint32 code, gint32 number, const char* text,
                                          GError** error) {
  return Operate<gboolean>(self, "glapi_onGlinkEvent", error, {text}, FALSE, TRUE, [&](Gorvin& g) {
    g.glapi_onGlinkEvent(GlinkEvent{code, number, Str(text)});
    return TRUE;
  });
}

// Static: takes no instance, so neither thread nor busy checks apply. The result is freed with
// g_free.
gchar* gorvin_gorvin_TestoTipoStampa(gint32 code) { return g_strdup(Gorvin::TestoTipoStampa(code).c_str()); }

}  // extern "C"
