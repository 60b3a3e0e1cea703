// What `brisco serve` publishes: the well-known name, the root object with its Create operations, and
// one table per creatable class: its interface, its operations (one row each) and its read-only
// properties. A class of the program joins the service by adding its table to ClassiEsportate().
#pragma once

#include <string>
#include <vector>

#include "apps/brisco/dbus_tipi.h"
#include "transactions/operazioni_sessione.h"

namespace fendrix {
class clsTelnet;
}

namespace fendrix::dbus {

inline constexpr const char* kNomeServizio = "org.velmoria.Fendrix.Brisco";
inline constexpr const char* kPercorsoRadice = "/org/velmoria/Fendrix/Brisco";
inline constexpr const char* kInterfacciaRadice = "org.velmoria.Fendrix.Brisco1";
// The automation error of an operation that cannot start ("Mancata inizializzazione").
inline constexpr const char* kErroreAutomazione = "org.velmoria.Fendrix.Error.Automazione";

// The signals every host-session object carries, besides PropertiesChanged.
inline constexpr const char* kSegnaleSchermo = "ScreenChanged";  // (as rows): the 24 rows
inline constexpr const char* kSegnaleMessaggio = "MessageLine";  // (ss): rows 23 and 24
inline constexpr const char* kSegnaleStampa = "PrintReady";      // (s): the captured printout

// An object created by a caller: the instance and, for the facade, the host session it created.
struct Istanza {
  void* oggetto = nullptr;
  clsTelnet* sessione = nullptr;  // null for the drivers, which work on the process-wide session
};

struct Classe {
  std::string nome;         // "Prenota": the root's Create<nome>, the object's path segment
  std::string interfaccia;  // "org.velmoria.Fendrix.Prenota1"
  Istanza (*crea)() = nullptr;
  void (*distruggi)(void* oggetto) = nullptr;
  std::vector<Metodo> metodi;
  std::vector<Proprieta> proprieta;
  bool segnaliSchermo = false;  // owns a host session: ScreenChanged, MessageLine, PrintReady
};

// The result fields as read-only properties of a driver object: the values its operations left
// ("GL_ESITO" read back as the facade reads it, without "*" and trimmed).
std::vector<Proprieta> CampiRisultato();

// A driver class a caller creates directly (clsPO89, clsST63, clsST64): interface
// "org.velmoria.Fendrix.<codice>_1", working on the process-wide host session (the one the last
// clsPrenota created), with its operations and the result fields as properties.
template <class D>
Classe Driver(const std::string& codice, std::vector<Metodo> metodi) {
  Classe c;
  c.nome = codice;
  c.interfaccia = "org.velmoria.Fendrix." + codice + "_1";
  c.crea = [] { return Istanza{new D(OperazioniSessioneHost()), nullptr}; };
  c.distruggi = [](void* o) { delete static_cast<D*>(o); };
  c.metodi = std::move(metodi);
  c.proprieta = CampiRisultato();
  return c;
}

// The classes a caller may create, in the order of the root's Create operations.
const std::vector<Classe>& ClassiEsportate();

// The introspection XML of the root interface and of each class's interface (with Release() and, for
// the classes that own a host session, the screen signals), as installed under
// share/dbus-1/interfaces/ and served by the objects.
std::string IntrospezioneRadice(const std::vector<Classe>& classi);
std::string IntrospezioneClasse(const Classe& classe);

// "name" -> "/org/velmoria/Fendrix/Brisco/<nome>/<n>".
std::string PercorsoOggetto(const Classe& classe, unsigned numero);

// Well-known name with an optional suffix (--name): "org.velmoria.Fendrix.Brisco.SUFFIX"; empty when
// the suffix is not a valid bus-name element (letters, digits, '_', '-', not starting with a digit).
std::string NomeServizio(const std::string& suffisso);

}  // namespace fendrix::dbus
