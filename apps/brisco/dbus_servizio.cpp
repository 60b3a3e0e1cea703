/*
 * Serves D-Bus calls for the exported classes from a single queue. Arrivo checks the target object
 * and the caller as each call arrives and queues it; only the root's GetScreen is answered at
 * once. Esegui serves one queued call per loop iteration, and ServiUna routes it to creation,
 * property reads or an operation. The result fields are process-wide globals, so Attiva loads each
 * object's saved copy before it is read or run, and attivo_ names the object whose values are
 * live. Release, a creator leaving the bus and the destructor all end objects through Rilascia,
 * and a timer runs while any object owns a session.
 */
#include "apps/brisco/dbus_servizio.h"

#include <array>
#include <stdexcept>

#include "common/message_box.h"
#include "facade/clsPrenota.h"
#include "platform/vt220.h"
#include "session/clsTelnet.h"
#include "session/frmViewTelnet.h"
#include "session/process_state.h"

namespace fendrix::dbus {
namespace {

constexpr const char* kProprieta = "org.freedesktop.DBus.Properties";

// The process-wide result fields, saved and restored per object.
const std::array<std::string*, 13> kCampi = {&GL_ESITO,
                                             &GL_STATUS,
                                             &GL_BLOCCO,
                                             &TipoPratica,
                                             &CodicePrenotazione,
                                             &CausaleDiRitorno,
                                             &TargaDiRitorno,
                                             &CFdiRitorno,
                                             &CICdiRitorno,
                                             &DomandaDiRitorno,
                                             &CodiceImpresaDiRitorno,
                                             &TelaioDiRitorno,
                                             &BufferStampa};

// The emulator window's screen, "" when no window is loaded.
std::string SchermoCorrente() {
  frmViewTelnet* vista = frmViewTelnet::Caricata();
  return vista != nullptr ? vista->Vt1().ScreenText() : "";
}

void Errore(GDBusMethodInvocation* inv, const char* nome, const std::string& messaggio) {
  g_dbus_method_invocation_return_dbus_error(inv, nome, TestoValido(messaggio).c_str());
}

}  // namespace

// User data of each registration: the number, 0 for the root, tells Arrivo which object a call
// targets; GIO deletes it through the destroy lambda when the registration ends.
struct Servizio::Aggancio {
  Servizio* servizio;
  unsigned oggetto;
};

Servizio::Servizio(GDBusConnection* connessione, const std::vector<Classe>& classi)
    : connessione_(connessione), classi_(classi), segnali_(connessione) {
  // The reference is dropped in the destructor after the final flush. classi_ is held by
  // reference, so the vector must outlive this object.
  g_object_ref(connessione_);
  for (const auto& c : classi_) {
    GError* err = nullptr;
    // One parsed interface per class, in the classes' order, so Crea can find a class's info by
    // its index in classi_; bad XML throws before anything is registered.
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(IntrospezioneClasse(c).c_str(), &err);
    if (info == nullptr) {
      std::string m = err->message;
      g_error_free(err);
      throw std::logic_error("interface of " + c.nome + ": " + m);
    }
    info_.push_back(info);
  }
  GError* err = nullptr;
  infoRadice_ = g_dbus_node_info_new_for_xml(IntrospezioneRadice(classi_).c_str(), &err);
  if (infoRadice_ == nullptr) {
    std::string m = err->message;
    g_error_free(err);
    throw std::logic_error("root interface: " + m);
  }
}

Servizio::~Servizio() {
  // Calls still waiting are answered: the server is going away.
  while (!coda_.empty()) {
    // Queued releases, whose invocation is null, need no reply; their objects are released by the
    // loop below with the rest.
    Chiamata c = coda_.front();
    coda_.pop_front();
    if (c.invocazione != nullptr)
      Errore(c.invocazione, "org.freedesktop.DBus.Error.NoServer", "brisco serve is stopping");
  }
  while (!oggetti_.empty()) Rilascia(oggetti_.begin()->first);
  if (timer_ != 0) g_source_remove(timer_);
  if (registrazioneRadice_ != 0) g_dbus_connection_unregister_object(connessione_, registrazioneRadice_);
  for (auto& [nome, o] : osservatori_) g_bus_unwatch_name(o.id);
  for (GDBusNodeInfo* i : info_) g_dbus_node_info_unref(i);
  g_dbus_node_info_unref(infoRadice_);
  // Flushed so that the error replies and signals queued above leave before the connection
  // reference is dropped.
  g_dbus_connection_flush_sync(connessione_, nullptr, nullptr);
  g_object_unref(connessione_);
}

bool Servizio::Registra(std::string& errore) {
  // Static because GIO keeps the vtable pointer for as long as the registration lasts.
  static const GDBusInterfaceVTable vtable = {&Servizio::SuChiamata, nullptr, nullptr, {}};
  GError* err = nullptr;
  registrazioneRadice_ = g_dbus_connection_register_object(
      connessione_, kPercorsoRadice, infoRadice_->interfaces[0], &vtable, new Aggancio{this, 0},
      [](gpointer p) { delete static_cast<Aggancio*>(p); }, &err);
  if (registrazioneRadice_ == 0) {
    errore = err->message;
    g_error_free(err);
    return false;
  }
  return true;
}

void Servizio::Esegui() {
  GMainContext* ctx = g_main_context_default();
  while (!fine_) {
    // Calls are served here, outside any event handler: an operation's waits let every source run,
    // and calls that arrive meanwhile only join the queue.
    g_main_context_iteration(ctx, coda_.empty());
    // fine_ is checked again because the iteration may have called Ferma.
    if (!coda_.empty() && !fine_) ServiUna();
  }
}

void Servizio::SuChiamata(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                          GDBusMethodInvocation* invocazione, gpointer dati) {
  auto* a = static_cast<Aggancio*>(dati);
  a->servizio->Arrivo(a->oggetto, invocazione);
}

void Servizio::Arrivo(unsigned numero, GDBusMethodInvocation* inv) {
  // Any other root method, a CreateX, is queued like an object call.
  if (numero == 0) {
    // The screen is anyone's to see (as the signals are) and reading it touches no session.
    if (std::string(g_dbus_method_invocation_get_method_name(inv)) == "GetScreen") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const auto& r : RigheSchermo(SchermoCorrente()))
        g_variant_builder_add(&b, "s", TestoValido(r).c_str());
      g_dbus_method_invocation_return_value(inv, g_variant_new("(as)", &b));
      return;
    }
  } else {
    auto it = oggetti_.find(numero);
    // An object marked inRilascio is already gone to new calls, though its release is still
    // waiting in the queue.
    if (it == oggetti_.end() || it->second->inRilascio) {
      Errore(inv, "org.freedesktop.DBus.Error.UnknownObject",
             std::string("No such object: ") + g_dbus_method_invocation_get_object_path(inv));
      return;
    }
    const char* mittente = g_dbus_method_invocation_get_sender(inv);
    // proprietario is the creator's unique name; a call with no sender is refused like any other
    // stranger.
    if (mittente == nullptr || it->second->proprietario != mittente) {
      Errore(inv, "org.freedesktop.DBus.Error.AccessDenied",
             "Only the creator of " + it->second->percorso + " may call it");
      return;
    }
  }
  coda_.push_back({inv, numero});
}

void Servizio::ServiUna() {
  Chiamata c = coda_.front();
  coda_.pop_front();
  // A null invocation is a release queued by Uscito.
  if (c.invocazione == nullptr) {
    Rilascia(c.oggetto);
    return;
  }
  if (c.oggetto == 0) {
    ServiRadice(c.invocazione);
    return;
  }
  auto it = oggetti_.find(c.oggetto);
  if (it == oggetti_.end()) {
    // Released while the call waited in the queue.
    Errore(c.invocazione, "org.freedesktop.DBus.Error.UnknownObject",
           std::string("No such object: ") + g_dbus_method_invocation_get_object_path(c.invocazione));
    return;
  }
  Oggetto& o = *it->second;
  if (std::string(g_dbus_method_invocation_get_interface_name(c.invocazione)) == kProprieta)
    ServiProprieta(o, c.invocazione);
  else
    ServiOggetto(o, c.invocazione);
}

void Servizio::ServiRadice(GDBusMethodInvocation* inv) {
  const std::string metodo = g_dbus_method_invocation_get_method_name(inv);
  for (const auto& c : classi_)
    if (metodo == "Create" + c.nome) return Crea(c, inv);
  Errore(inv, "org.freedesktop.DBus.Error.UnknownMethod", "No such method: " + metodo);
}

void Servizio::Crea(const Classe& classe, GDBusMethodInvocation* inv) {
  const std::string proprietario = g_dbus_method_invocation_get_sender(inv);
  auto o = std::make_unique<Oggetto>();
  // Numbers come from a counter that only increases, so a released object's path is not handed out
  // again.
  o->numero = prossimo_++;
  o->classe = &classe;
  o->proprietario = proprietario;
  o->percorso = PercorsoOggetto(classe, o->numero);
  // One empty value per kCampi entry: when the new object is first activated, the globals it loads
  // are all empty.
  o->campi.valori.resize(kCampi.size());
  // Every property starts as announced empty, so the first AnnunciaCambi reports only the
  // properties whose value is not empty.
  for (const auto& p : classe.proprieta) o->annunciate[p.nome] = "";
  try {
    o->istanza = classe.crea();
  } catch (const std::exception& e) {
    Errore(inv, "org.freedesktop.DBus.Error.Failed", std::string("Create") + classe.nome + ": " + e.what());
    return;
  }
  static const GDBusInterfaceVTable vtable = {&Servizio::SuChiamata, nullptr, nullptr, {}};
  // The index comes from the pointer's position in classi_, which holds because ServiRadice passes
  // an element of that vector.
  const std::size_t indice = static_cast<std::size_t>(&classe - classi_.data());
  GError* err = nullptr;
  o->registrazione = g_dbus_connection_register_object(
      connessione_, o->percorso.c_str(), info_[indice]->interfaces[0], &vtable, new Aggancio{this, o->numero},
      [](gpointer p) { delete static_cast<Aggancio*>(p); }, &err);
  // On failure the instance is destroyed here and o, never stored in oggetti_, is discarded with
  // it.
  if (o->registrazione == 0) {
    Errore(inv, "org.freedesktop.DBus.Error.Failed", err->message);
    g_error_free(err);
    classe.distruggi(o->istanza.oggetto);
    return;
  }
  // The creator's departure releases its objects; a creator already gone is reported at once.
  Osservatore& oss = osservatori_[proprietario];
  // One watcher per creator, shared by all its objects and counted in oss.oggetti; Rilascia drops
  // it with the creator's last object.
  if (oss.id == 0)
    oss.id = g_bus_watch_name_on_connection(connessione_, proprietario.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            nullptr, &Servizio::SuUscita, this, nullptr);
  ++oss.oggetti;
  const std::string percorso = o->percorso;
  // The first object that owns a session starts the timer; SuOsservazione removes it once none
  // remain.
  if (o->istanza.sessione != nullptr && timer_ == 0)
    timer_ = g_timeout_add(static_cast<guint>(SegnaliSchermo::kIntervallo.count()), &Servizio::SuOsservazione,
                           this);
  oggetti_[o->numero] = std::move(o);
  // percorso was copied before the move, since o no longer holds the object.
  g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", percorso.c_str()));
}

// Example: object 1 is active and a call comes for 2; the globals are saved into 1's values, 2's
// values are loaded, and attivo_ becomes 2.
void Servizio::Attiva(Oggetto& o) {
  // Already active: the globals already hold its values, and saving them over its copy would add
  // nothing.
  if (attivo_ == o.numero) return;
  auto prec = oggetti_.find(attivo_);
  if (prec != oggetti_.end())
    for (std::size_t i = 0; i < kCampi.size(); ++i) prec->second->campi.valori[i] = *kCampi[i];
  for (std::size_t i = 0; i < kCampi.size(); ++i) *kCampi[i] = o.campi.valori[i];
  attivo_ = o.numero;
}

// Activated first, because the getters read the process-wide result fields.
std::map<std::string, std::string> Servizio::Leggi(Oggetto& o) {
  Attiva(o);
  std::map<std::string, std::string> valori;
  for (const auto& p : o.classe->proprieta) valori[p.nome] = p.leggi(o.istanza.oggetto);
  return valori;
}

void Servizio::AnnunciaCambi(Oggetto& o) {
  const std::map<std::string, std::string>& prima = o.annunciate;
  GVariantBuilder cambiati;
  g_variant_builder_init(&cambiati, G_VARIANT_TYPE("a{sv}"));
  bool qualcuno = false;
  std::map<std::string, std::string> adesso = Leggi(o);
  for (const auto& [nome, valore] : adesso) {
    auto p = prima.find(nome);
    // Only new names or changed values go out; for example, if GL_ESITO went from "" to "OK" and
    // nothing else changed, only that entry is sent.
    if (p != prima.end() && p->second == valore) continue;
    g_variant_builder_add(&cambiati, "{sv}", nome.c_str(), g_variant_new_string(TestoValido(valore).c_str()));
    qualcuno = true;
  }
  // The announced values are replaced even when nothing changed, so the next comparison starts
  // from what was just read.
  o.annunciate = std::move(adesso);
  if (!qualcuno) {
    g_variant_builder_clear(&cambiati);
    return;
  }
  // The outcome is the creator's alone: the announcement goes to it only.
  g_dbus_connection_emit_signal(
      connessione_, o.proprietario.c_str(), o.percorso.c_str(), kProprieta, "PropertiesChanged",
      g_variant_new("(sa{sv}as)", o.classe->interfaccia.c_str(), &cambiati, nullptr), nullptr);
}

void Servizio::ServiOggetto(Oggetto& o, GDBusMethodInvocation* inv) {
  const std::string metodo = g_dbus_method_invocation_get_method_name(inv);
  if (metodo == "Release") {
    Rilascia(o.numero);
    // Answered after Rilascia returns, which for a facade ends its host session first.
    g_dbus_method_invocation_return_value(inv, nullptr);
    return;
  }
  const Metodo* m = nullptr;
  // With two rows of the same name, the later one is used.
  for (const auto& riga : o.classe->metodi)
    if (riga.nome == metodo) m = &riga;
  if (m == nullptr) {
    Errore(inv, "org.freedesktop.DBus.Error.UnknownMethod", "No such method: " + metodo);
    return;
  }
  // The number, not the reference, is used after the operation: the lookup then decides whether
  // the object still exists.
  const unsigned numero = o.numero;
  // Reading the properties also activates o, so the operation runs with its own result fields in
  // the globals.
  AnnunciaCambi(o);  // anything that changed since the last announcement goes out with this call's
  GVariant* risposta = nullptr;
  std::string nomeErrore, messaggio;
  // While this is set the timer does not announce, so half-finished values never go out during an
  // operation.
  inCorso_ = true;
  try {
    // Any throw leaves risposta null, which selects the error reply below with the name and
    // message set by the matching handler.
    risposta = m->invoca(o.istanza.oggetto, g_dbus_method_invocation_get_parameters(inv));
  } catch (const ErroreAutomazione& e) {
    nomeErrore = kErroreAutomazione;
    messaggio = e.Descrizione();
  } catch (const ArgomentoNonValido& e) {
    nomeErrore = "org.freedesktop.DBus.Error.InvalidArgs";
    messaggio = e.what();
  } catch (const std::exception& e) {
    nomeErrore = "org.freedesktop.DBus.Error.Failed";
    messaggio = e.what();
  } catch (...) {
    nomeErrore = "org.freedesktop.DBus.Error.Failed";
    messaggio = "unexpected failure of " + metodo;
  }
  // The object may have gone while the operation waited (its creator left the bus): only the reply
  // is still owed. The screen goes out first (as far as its rate allows; a later look sends the
  // rest), then the changed properties, then the reply, so that a caller's cached properties are
  // current when its call returns.
  inCorso_ = false;
  if (auto it = oggetti_.find(numero); it != oggetti_.end()) {
    Osserva();
    AnnunciaCambi(*it->second);
  }
  if (risposta != nullptr)
    g_dbus_method_invocation_return_value(inv, risposta);
  else
    Errore(inv, nomeErrore.c_str(), messaggio);
}

void Servizio::ServiProprieta(Oggetto& o, GDBusMethodInvocation* inv) {
  const std::string metodo = g_dbus_method_invocation_get_method_name(inv);
  GVariant* parametri = g_dbus_method_invocation_get_parameters(inv);
  if (metodo == "Get") {
    const gchar* nome = nullptr;
    // The interface argument is skipped: a property is looked up by its name alone.
    g_variant_get(parametri, "(&s&s)", nullptr, &nome);
    for (const auto& p : o.classe->proprieta)
      if (p.nome == nome) {
        // Activated only when the property exists, so an unknown name leaves the globals as they
        // are.
        Attiva(o);
        std::string v = TestoValido(p.leggi(o.istanza.oggetto));
        g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", g_variant_new_string(v.c_str())));
        return;
      }
    Errore(inv, "org.freedesktop.DBus.Error.UnknownProperty", std::string("No such property: ") + nome);
  } else if (metodo == "GetAll") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [nome, valore] : Leggi(o))
      g_variant_builder_add(&b, "{sv}", nome.c_str(), g_variant_new_string(TestoValido(valore).c_str()));
    g_dbus_method_invocation_return_value(inv, g_variant_new("(a{sv})", &b));
  } else {
    // Set, and any other Properties method, is refused.
    Errore(inv, "org.freedesktop.DBus.Error.PropertyReadOnly", "The properties are read-only");
  }
}

void Servizio::Rilascia(unsigned numero) {
  auto it = oggetti_.find(numero);
  if (it == oggetti_.end()) return;
  // Its session writes the result fields while it disconnects: into its own values, never another's.
  Attiva(*it->second);
  std::unique_ptr<Oggetto> o = std::move(it->second);
  oggetti_.erase(it);
  // Unregistered before the instance is destroyed, so no further call reaches it on the bus.
  g_dbus_connection_unregister_object(connessione_, o->registrazione);
  segnali_.Dimentica(o->percorso);
  // The released object's values are gone, so the next Attiva saves nothing and only loads.
  attivo_ = 0;
  auto oss = osservatori_.find(o->proprietario);
  // The creator's last object stops the watcher of its name.
  if (oss != osservatori_.end() && --oss->second.oggetti == 0) {
    g_bus_unwatch_name(oss->second.id);
    osservatori_.erase(oss);
  }
  // A facade object ends its host session here (DISC and close), letting events run meanwhile.
  o->classe->distruggi(o->istanza.oggetto);
}

void Servizio::SuUscita(GDBusConnection*, const gchar* nome, gpointer dati) {
  static_cast<Servizio*>(dati)->Uscito(nome);
}

void Servizio::Uscito(const std::string& nome) {
  // Calls the departed client left waiting are not run: nobody is there to read their outcome.
  for (auto it = coda_.begin(); it != coda_.end();) {
    // Entries with no invocation are server releases and are kept.
    const char* mittente =
        it->invocazione != nullptr ? g_dbus_method_invocation_get_sender(it->invocazione) : nullptr;
    if (mittente != nullptr && nome == mittente) {
      Errore(it->invocazione, "org.freedesktop.DBus.Error.NoReply", "the caller left the bus");
      it = coda_.erase(it);
    } else {
      ++it;
    }
  }
  // Its objects go in turn, after the operation running now (which may be one of theirs) ends.
  for (auto& [numero, o] : oggetti_)
    if (o->proprietario == nome && !o->inRilascio) {
      o->inRilascio = true;
      coda_.push_back({nullptr, numero});
    }
}

gboolean Servizio::SuOsservazione(gpointer dati) {
  auto* s = static_cast<Servizio*>(dati);
  s->Osserva();
  // Host data that arrives between calls (a printout later than its operation waited for) lands in
  // the result fields of the object last served: its creator is told as soon as it is seen.
  if (!s->inCorso_)
    if (auto it = s->oggetti_.find(s->attivo_); it != s->oggetti_.end()) s->AnnunciaCambi(*it->second);
  // Removed once no object owns a session; timer_ is reset so that Crea can start it again.
  bool conSessione = false;
  for (auto& [n, o] : s->oggetti_) conSessione = conSessione || o->istanza.sessione != nullptr;
  if (!conSessione) s->timer_ = 0;
  return conSessione ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Only objects with a session and a loaded terminal are looked at; drivers have no session of
// their own.
void Servizio::Osserva() {
  for (auto& [numero, o] : oggetti_)
    if (o->istanza.sessione != nullptr && o->istanza.sessione->Terminale() != nullptr)
      segnali_.Osserva(o->percorso, o->classe->interfaccia, *o->istanza.sessione);
}

}  // namespace fendrix::dbus
