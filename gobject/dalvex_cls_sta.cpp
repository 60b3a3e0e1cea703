// DalvexclsSTA: the GObject face of fendrix::sta::clsSTA. The C++ object does the work; this file
// turns its properties into GObject properties, its events into signals, and guards the boundary:
// one serving thread, one operation at a time, no C++ exception crossing into C.
#include <exception>
#include <string>

#include "gobject/dalvex.h"
#include "sta/clsSTA.h"

using fendrix::sta::clsSTA;
using fendrix::sta::StaError;

struct _DalvexclsSTA {
  GObject parent_instance;
  // Owned C++ object, created in dalvex_cls_sta_init and deleted in Finalize; every call and
  // property of this wrapper reaches it through this pointer.
  clsSTA* sta;
  GThread* owner;       // the thread that created the object and alone serves it
  const char* running;  // the operation under way, or nullptr
  int tempoMassimo;     // seconds; 0: the configured bound
};

G_DEFINE_TYPE(DalvexclsSTA, dalvex_cls_sta, G_TYPE_OBJECT)

namespace {

// The values double as GObject property ids, so kPropNone keeps id 0 unused and kPropCount sizes
// both g_properties and the per-property arrays in Operate.
enum Property {
  kPropNone,
  kUsername,
  kPassword,
  kProtocolloAgenzia,
  kProtocolloACI,
  kProtocolloDTT,
  kDocumentoPDF,
  kTipoPratica,
  kTarga,
  kStatoPratica,
  kDataLavorazione,
  kDataPresentazione,
  kErrorePratica,
  kTempoMassimo,
  kPropCount
};

enum Signal { kCambioStato, kCompletato, kErrore, kSignalCount };

// Filled once by class_init; index kPropNone stays null, which g_object_class_install_properties
// expects for slot 0.
GParamSpec* g_properties[kPropCount];
guint g_signals[kSignalCount];

// The text of a property as the C++ object holds it (DocumentoPDF as its bytes).
std::string Text(const clsSTA& sta, guint id) {
  // Ids with no text, such as kTempoMassimo or anything out of range, fall through to the empty
  // string.
  switch (id) {
    case kUsername:
      return sta.Username();
    case kPassword:
      return sta.Password();
    case kProtocolloAgenzia:
      return sta.ProtocolloAgenzia();
    case kProtocolloACI:
      return sta.ProtocolloACI();
    case kProtocolloDTT:
      return sta.ProtocolloDTT();
    case kDocumentoPDF:
      return sta.DocumentoPDF();
    case kTipoPratica:
      return sta.TipoPratica();
    case kTarga:
      return sta.Targa();
    case kStatoPratica:
      return sta.statoPratica();
    case kDataLavorazione:
      return sta.DataLavorazione();
    case kDataPresentazione:
      return sta.DataPresentazione();
    case kErrorePratica:
      return sta.ErrorePratica();
    default:
      return "";
  }
}

// The properties an operation may change, in notification order.
constexpr guint kResultProperties[] = {kProtocolloAgenzia, kProtocolloACI, kProtocolloDTT, kDocumentoPDF,
                                       kTipoPratica,       kTarga,         kStatoPratica,  kDataLavorazione,
                                       kDataPresentazione, kErrorePratica};

// The owner is fixed in dalvex_cls_sta_init, so only the creating thread passes this test for the
// object's whole life.
bool OnOwnerThread(DalvexclsSTA* self) { return g_thread_self() == self->owner; }

// Whether a call may run now; otherwise the reason goes to `error`.
bool Admit(DalvexclsSTA* self, const char* what, GError** error) {
  // The thread is checked before the busy flag, so a foreign thread gets WRONG_THREAD even while
  // an operation runs.
  if (!OnOwnerThread(self)) {
    g_set_error(error, DALVEX_ERROR, DALVEX_ERROR_WRONG_THREAD,
                "Chiamata rifiutata: clsSTA.%s da un thread diverso da quello che ha creato l'oggetto "
                "(un solo thread serve ogni oggetto)",
                what);
    return false;
  }
  // running is set only by Operate, so a call made from a signal handler during an operation lands
  // here and is refused as BUSY, naming both calls.
  if (self->running != nullptr) {
    g_set_error(error, DALVEX_ERROR, DALVEX_ERROR_BUSY,
                "Chiamata rifiutata: clsSTA.%s durante %s (una operazione alla volta)", what, self->running);
    return false;
  }
  return true;
}

// Runs one operation of the C++ object; its events become signals on the way (see class_init).
template <typename Operation>
gint32 Operate(DalvexclsSTA* self, const char* name, GError** error, Operation&& operation) {
  // A failed precondition returns -1 with no GError set, unlike a refusal by Admit, which returns
  // -1 and fills the error.
  g_return_val_if_fail(DALVEX_IS_CLS_STA(self), -1);
  g_return_val_if_fail(error == nullptr || *error == nullptr, -1);
  if (!Admit(self, name, error)) return -1;
  // A handler that drops the caller's last reference must not pull the object from under the wait.
  g_object_ref(self);
  // Setting this before the operation starts is what makes Admit refuse re-entrant calls from the
  // CambioStato, Completato and errore handlers emitted inside it.
  self->running = name;
  // If the operation throws, neither catch block assigns rc, so the caller gets this starting
  // value.
  gint32 rc = 100;
  try {
    std::string before[kPropCount];
    // A snapshot of every result property, so that afterwards only the ones whose text actually
    // differs are notified.
    for (guint id : kResultProperties) before[id] = Text(*self->sta, id);
    rc = operation(*self->sta);
    // Cleared before notifying, so a notify handler may start another operation without being
    // refused as busy.
    self->running = nullptr;
    bool changed[kPropCount] = {};
    for (guint id : kResultProperties) changed[id] = Text(*self->sta, id) != before[id];
    // Freezing collects the notifications and the thaw emits them together, each property at most
    // once; with G_PARAM_EXPLICIT_NOTIFY nothing else announces these changes.
    g_object_freeze_notify(G_OBJECT(self));
    for (guint id : kResultProperties) {
      if (changed[id]) g_object_notify_by_pspec(G_OBJECT(self), g_properties[id]);
    }
    g_object_thaw_notify(G_OBJECT(self));
  } catch (const std::exception& e) {  // the operations catch their own failures; this guards the rest
    g_critical("clsSTA.%s: %s", name, e.what());
  } catch (...) {
    g_critical("clsSTA.%s: errore imprevisto", name);
  }
  // Repeated here so the busy flag is also cleared on the exception path, where the assignment in
  // the try block was skipped.
  self->running = nullptr;
  // Balances the ref taken before the operation; if a handler dropped the caller's last reference,
  // the object is finalized here.
  g_object_unref(self);
  return rc;
}

// Sets one of the two protocols from its decimal text.
gboolean SetProtocol(DalvexclsSTA* self, guint id, const char* value, GError** error) {
  // Serves both the C entry points and SetPropertyUnguarded; id must be kProtocolloAgenzia or
  // kProtocolloDTT, since any other id is written as the DTT protocol.
  g_return_val_if_fail(DALVEX_IS_CLS_STA(self), FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  const char* name = g_properties[id]->name;
  // Off the owner thread Admit always fails with WRONG_THREAD, so this returns FALSE with the
  // error filled.
  if (!OnOwnerThread(self)) return Admit(self, name, error);
  // Kept to compare after the write, because a value that parses to the same protocol must not
  // raise notify.
  std::string old = Text(*self->sta, id);
  try {
    if (id == kProtocolloAgenzia) {
      self->sta->ProtocolloAgenzia(value != nullptr ? value : "");
    } else {
      self->sta->ProtocolloDTT(value != nullptr ? value : "");
    }
  } catch (const StaError& e) {
    // StaError number 6 maps to OVERFLOW and every other number to TYPE_MISMATCH; the message
    // quotes the rejected text, with null shown as empty.
    g_set_error(error, DALVEX_ERROR, e.Number() == 6 ? DALVEX_ERROR_OVERFLOW : DALVEX_ERROR_TYPE_MISMATCH,
                "%s: \"%s\" non è un numero a 32 bit (%s)", name, value != nullptr ? value : "", e.what());
    return FALSE;
  }
  if (Text(*self->sta, id) != old) g_object_notify_by_pspec(G_OBJECT(self), g_properties[id]);
  return TRUE;
}

void SetPropertyUnguarded(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = DALVEX_CLS_STA(object);
  if (!OnOwnerThread(self)) {
    g_critical("clsSTA.%s: scrittura rifiutata da un thread diverso da quello che ha creato l'oggetto",
               pspec->name);
    return;
  }
  // TempoMassimo is an int property, so only the text properties read a string; a null string is
  // written as empty below.
  const char* text = id == kTempoMassimo ? nullptr : g_value_get_string(value);
  std::string old = id == kTempoMassimo ? "" : Text(*self->sta, id);
  switch (id) {
    case kUsername:
      self->sta->Username(text != nullptr ? text : "");
      break;
    case kPassword:
      self->sta->Password(text != nullptr ? text : "");
      break;
    case kProtocolloAgenzia:
    // Protocols go through SetProtocol for parsing; set_property cannot return a GError, so a
    // rejected value only logs a warning and leaves the property unchanged.
    case kProtocolloDTT: {
      GError* error = nullptr;
      if (!SetProtocol(self, id, text, &error)) {
        g_warning("%s", error->message);
        g_error_free(error);
      }
      // Returning here, not breaking, avoids a second notification at the end.
      return;  // SetProtocol notified
    }
    case kTempoMassimo: {
      // The param spec keeps the value within 0 to 86400, so no range check is needed here.
      int seconds = g_value_get_int(value);
      // The wrapper caches the value in tempoMassimo and reads it back from there, and forwards it
      // to the C++ object only when it differs; setting the same value twice notifies once.
      if (seconds != self->tempoMassimo) {
        self->tempoMassimo = seconds;
        self->sta->TempoMassimo(seconds);
        g_object_notify_by_pspec(object, pspec);
      }
      return;
    }
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      return;
  }
  // Username and Password notify only on a real change; writing "abc" over "abc" emits nothing.
  if (Text(*self->sta, id) != old) g_object_notify_by_pspec(object, pspec);
}

// No C++ exception (an exhausted memory) may cross into the C caller.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  // Only std::exception is caught; the failed write is logged and the property keeps whatever the
  // C++ object holds.
  try {
    SetPropertyUnguarded(object, id, value, pspec);
  } catch (const std::exception& e) {
    g_critical("clsSTA.%s: %s", pspec->name, e.what());
  }
}

void GetPropertyUnguarded(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = DALVEX_CLS_STA(object);
  if (!OnOwnerThread(self)) {
    g_critical("clsSTA.%s: lettura rifiutata da un thread diverso da quello che ha creato l'oggetto",
               pspec->name);
    return;  // no value: Python reads None
  }
  if (id == kTempoMassimo) {
    g_value_set_int(value, self->tempoMassimo);
  } else if (id == kDocumentoPDF) {
    // The getter returns a new GBytes, and take_boxed hands that reference to the GValue instead
    // of adding another.
    g_value_take_boxed(value, dalvex_cls_sta_get_DocumentoPDF(self));
  } else if (id > kPropNone && id < kPropCount) {
    g_value_set_string(value, Text(*self->sta, id).c_str());
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  try {
    GetPropertyUnguarded(object, id, value, pspec);
  } catch (const std::exception& e) {
    g_critical("clsSTA.%s: %s", pspec->name, e.what());
  }
}

void Finalize(GObject* object) {
  // The C++ object is deleted before the parent finalize, while the GObject the event lambdas
  // capture still exists.
  delete DALVEX_CLS_STA(object)->sta;
  G_OBJECT_CLASS(dalvex_cls_sta_parent_class)->finalize(object);
}

GParamSpec* TextProperty(const char* name, const char* blurb, bool writable) {
  // G_PARAM_EXPLICIT_NOTIFY stops GObject from notifying on every set, leaving notification to the
  // change checks in SetProperty, SetProtocol and Operate.
  auto flags = static_cast<GParamFlags>(G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY |
                                        (writable ? G_PARAM_READWRITE : G_PARAM_READABLE));
  // Nick and name are the same string, and every text property defaults to "".
  return g_param_spec_string(name, name, blurb, "", flags);
}

}  // namespace

static void dalvex_cls_sta_class_init(DalvexclsSTAClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = SetProperty;
  object_class->get_property = GetProperty;
  object_class->finalize = Finalize;

  g_properties[kUsername] = TextProperty("Username", "STA user code", true);
  g_properties[kPassword] = TextProperty("Password", "STA user password", true);
  g_properties[kProtocolloAgenzia] = TextProperty("ProtocolloAgenzia", "agency protocol of the case", true);
  g_properties[kProtocolloACI] = TextProperty("ProtocolloACI", "ACI protocol read by a search", false);
  g_properties[kProtocolloDTT] = TextProperty("ProtocolloDTT", "DTT protocol of the case", true);
  // DocumentoPDF is the only boxed property; it is read-only and, without EXPLICIT_NOTIFY, is
  // notified only by Operate.
  g_properties[kDocumentoPDF] =
      g_param_spec_boxed("DocumentoPDF", "DocumentoPDF", "the fetched document", G_TYPE_BYTES,
                         static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_properties[kTipoPratica] = TextProperty("TipoPratica", "case type read by a search", false);
  g_properties[kTarga] = TextProperty("Targa", "plate read by a search", false);
  g_properties[kStatoPratica] = TextProperty("statoPratica", "case state read by a search", false);
  g_properties[kDataLavorazione] = TextProperty("DataLavorazione", "processing date read by a search", false);
  g_properties[kDataPresentazione] =
      TextProperty("DataPresentazione", "presentation date read by a search", false);
  g_properties[kErrorePratica] = TextProperty("ErrorePratica", "the case's error description", false);
  g_properties[kTempoMassimo] = g_param_spec_int(
      "TempoMassimo", "TempoMassimo", "longest an operation may take, seconds (0: configured)", 0, 86400, 0,
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY));
  // Installs every spec at once; each id is the position in the array, matching the Property enum.
  g_object_class_install_properties(object_class, kPropCount, g_properties);

  GType type = G_TYPE_FROM_CLASS(klass);
  // CambioStato and errore carry one string each, and Completato carries none; all three are
  // emitted from the C++ callbacks set in dalvex_cls_sta_init.
  g_signals[kCambioStato] = g_signal_new("CambioStato", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                         G_TYPE_NONE, 1, G_TYPE_STRING);
  g_signals[kCompletato] =
      g_signal_new("Completato", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signals[kErrore] = g_signal_new("errore", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                    G_TYPE_NONE, 1, G_TYPE_STRING);
}

static void dalvex_cls_sta_init(DalvexclsSTA* self) {
  // Recording the creating thread here is what OnOwnerThread and Admit compare against later.
  self->owner = g_thread_self();
  self->running = nullptr;
  self->tempoMassimo = 0;
  // Callbacks are registered right after creation so that no operation can run before its events
  // are wired to signals.
  self->sta = new clsSTA();
  // The C++ events are raised on the serving thread in the middle of the operation: emitted there,
  // the caller's handlers run inside the wait, as the operation goes.
  self->sta->OnCambioStato(
      [self](const std::string& text) { g_signal_emit(self, g_signals[kCambioStato], 0, text.c_str()); });
  self->sta->OnCompletato([self] { g_signal_emit(self, g_signals[kCompletato], 0); });
  self->sta->OnErrore(
      [self](const std::string& text) { g_signal_emit(self, g_signals[kErrore], 0, text.c_str()); });
}

extern "C" {

// The quark for the DALVEX_ERROR domain used by Admit and SetProtocol.
GQuark dalvex_error_quark(void) { return g_quark_from_static_string("dalvex-error-quark"); }

GType dalvex_tp_documento_get_type(void) {
  static gsize type = 0;
  // g_once_init_enter and g_once_init_leave register the enum type once, even if several threads
  // ask for it at the same time.
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {{DALVEX_TP_CDP, "DALVEX_TP_CDP", "tpCDP"},
                                        {DALVEX_TP_CDR, "DALVEX_TP_CDR", "tpCDR"},
                                        {DALVEX_TP_CDC, "DALVEX_TP_CDC", "tpCDC"},
                                        {DALVEX_TP_TAG, "DALVEX_TP_TAG", "tpTAG"},
                                        {0, nullptr, nullptr}};
    // g_enum_register_static keeps a pointer to values, which is why the array is static and ends
    // with a zero entry.
    g_once_init_leave(&type, g_enum_register_static(g_intern_static_string("DalvextpDocumento"), values));
  }
  return type;
}

GType dalvex_error_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {DALVEX_ERROR_OVERFLOW, "DALVEX_ERROR_OVERFLOW", "overflow"},
        {DALVEX_ERROR_TYPE_MISMATCH, "DALVEX_ERROR_TYPE_MISMATCH", "type-mismatch"},
        {DALVEX_ERROR_WRONG_THREAD, "DALVEX_ERROR_WRONG_THREAD", "wrong-thread"},
        {DALVEX_ERROR_BUSY, "DALVEX_ERROR_BUSY", "busy"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static(g_intern_static_string("DalvexError"), values));
  }
  return type;
}

DalvexclsSTA* dalvex_cls_sta_new(void) {
  // Whichever thread calls this becomes the only thread that may serve the new object.
  return static_cast<DalvexclsSTA*>(g_object_new(DALVEX_TYPE_CLS_STA, nullptr));
}

gboolean dalvex_cls_sta_set_ProtocolloAgenzia(DalvexclsSTA* self, const char* value, GError** error) {
  return SetProtocol(self, kProtocolloAgenzia, value, error);
}

gboolean dalvex_cls_sta_set_ProtocolloDTT(DalvexclsSTA* self, const char* value, GError** error) {
  return SetProtocol(self, kProtocolloDTT, value, error);
}

GBytes* dalvex_cls_sta_get_DocumentoPDF(DalvexclsSTA* self) {
  g_return_val_if_fail(DALVEX_IS_CLS_STA(self), nullptr);
  if (!OnOwnerThread(self)) {
    g_critical(
        "clsSTA.DocumentoPDF: lettura rifiutata da un thread diverso da quello che ha creato l'oggetto");
    // Off the owner thread the caller still gets a GBytes it can unref, only empty, rather than
    // NULL.
    return g_bytes_new(nullptr, 0);
  }
  const std::string& document = self->sta->DocumentoPDF();
  // g_bytes_new copies the bytes, so the result stays valid after later operations replace the
  // document.
  return g_bytes_new(document.data(), document.size());
}

gint32 dalvex_cls_sta_connetti(DalvexclsSTA* self, GError** error) {
  return Operate(self, "connetti", error, [](clsSTA& sta) { return sta.connetti(); });
}

gint32 dalvex_cls_sta_inviaXML(DalvexclsSTA* self, const char* parStrPathFile, GError** error) {
  // A null path is passed as an empty string; path outlives Operate, so capturing it by reference
  // is sound.
  std::string path = parStrPathFile != nullptr ? parStrPathFile : "";
  return Operate(self, "inviaXML", error, [&path](clsSTA& sta) { return sta.inviaXML(path); });
}

gint32 dalvex_cls_sta_validaPratica(DalvexclsSTA* self, GError** error) {
  return Operate(self, "validaPratica", error, [](clsSTA& sta) { return sta.validaPratica(); });
}

gint32 dalvex_cls_sta_presentaPratica(DalvexclsSTA* self, GError** error) {
  return Operate(self, "presentaPratica", error, [](clsSTA& sta) { return sta.presentaPratica(); });
}

gint32 dalvex_cls_sta_cancellaPratica(DalvexclsSTA* self, GError** error) {
  return Operate(self, "cancellaPratica", error, [](clsSTA& sta) { return sta.cancellaPratica(); });
}

gint32 dalvex_cls_sta_vediDocumento(DalvexclsSTA* self, DalvextpDocumento tipoDocumento, GError** error) {
  // The C++ call takes a plain int, so the enum is passed on as its numeric value.
  int tipo = static_cast<int>(tipoDocumento);
  return Operate(self, "vediDocumento", error, [tipo](clsSTA& sta) { return sta.vediDocumento(tipo); });
}

gint32 dalvex_cls_sta_ricercaPratica(DalvexclsSTA* self, GError** error) {
  return Operate(self, "ricercaPratica", error, [](clsSTA& sta) { return sta.ricercaPratica(); });
}

gint32 dalvex_cls_sta_visualizzaErrore(DalvexclsSTA* self, GError** error) {
  return Operate(self, "visualizzaErrore", error, [](clsSTA& sta) { return sta.visualizzaErrore(); });
}

// Not routed through Admit or Operate, so it is accepted while an operation runs, for instance
// from a CambioStato handler.
void dalvex_cls_sta_annulla(DalvexclsSTA* self) {
  g_return_if_fail(DALVEX_IS_CLS_STA(self));
  self->sta->annulla();
}

}  // extern "C"
