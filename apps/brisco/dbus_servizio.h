// The automation server on D-Bus: the root object creates the objects of the exported classes; each
// object answers only its creator and goes when released or when its creator leaves the bus (a
// facade object ends its host session then). One call is served at a time, in arrival order: calls
// that arrive while an operation waits on the host queue behind it (the event loop keeps running the
// telnet component and the window meanwhile).
#pragma once

#include <gio/gio.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/brisco/dbus_classi.h"
#include "apps/brisco/dbus_schermo.h"

namespace fendrix::dbus {

class Servizio {
 public:
  Servizio(GDBusConnection* connessione, const std::vector<Classe>& classi);
  // Releases every object still alive (each facade's host session ends) and leaves the bus.
  ~Servizio();
  Servizio(const Servizio&) = delete;
  Servizio& operator=(const Servizio&) = delete;

  // Registers the root object; false with the reason when the path is taken.
  bool Registra(std::string& errore);

  // Runs the loop, serving queued calls one at a time, until Ferma().
  void Esegui();
  void Ferma() { fine_ = true; }
  bool Fermato() const { return fine_; }

 private:
  // Values of the result fields one object's operations left; the process-wide fields hold the
  // values of the object last served, so no caller ever reads another's outcome.
  struct Campi {
    std::vector<std::string> valori;
  };
  struct Oggetto {
    unsigned numero = 0;
    const Classe* classe = nullptr;
    Istanza istanza;
    std::string proprietario;  // the creator's unique bus name
    std::string percorso;
    guint registrazione = 0;
    Campi campi;
    std::map<std::string, std::string> annunciate;  // property values the creator was last told
    bool inRilascio = false;
  };
  struct Chiamata {
    GDBusMethodInvocation* invocazione = nullptr;  // null: a release decided by the server
    unsigned oggetto = 0;                          // 0: the root
  };
  struct Osservatore {
    guint id = 0;
    unsigned oggetti = 0;
  };
  struct Aggancio;  // user data of a registration

  static void SuChiamata(GDBusConnection*, const gchar* mittente, const gchar* percorso,
                         const gchar* interfaccia, const gchar* metodo, GVariant* parametri,
                         GDBusMethodInvocation* invocazione, gpointer dati);
  static void SuUscita(GDBusConnection*, const gchar* nome, gpointer dati);
  static gboolean SuOsservazione(gpointer dati);

  void Arrivo(unsigned oggetto, GDBusMethodInvocation* invocazione);
  void ServiUna();
  void ServiRadice(GDBusMethodInvocation* invocazione);
  void ServiOggetto(Oggetto& o, GDBusMethodInvocation* invocazione);
  void ServiProprieta(Oggetto& o, GDBusMethodInvocation* invocazione);
  void Crea(const Classe& classe, GDBusMethodInvocation* invocazione);
  void Rilascia(unsigned numero);
  void Uscito(const std::string& nome);
  void Attiva(Oggetto& o);
  std::map<std::string, std::string> Leggi(Oggetto& o);
  void AnnunciaCambi(Oggetto& o);
  void Osserva();

  GDBusConnection* connessione_;
  const std::vector<Classe>& classi_;
  std::vector<GDBusNodeInfo*> info_;  // per class, same order
  GDBusNodeInfo* infoRadice_ = nullptr;
  guint registrazioneRadice_ = 0;
  std::map<unsigned, std::unique_ptr<Oggetto>> oggetti_;
  std::map<std::string, Osservatore> osservatori_;
  std::deque<Chiamata> coda_;
  unsigned prossimo_ = 1;
  unsigned attivo_ = 0;  // the object whose values the result fields hold
  bool fine_ = false;
  bool inCorso_ = false;  // an operation is running
  guint timer_ = 0;
  SegnaliSchermo segnali_;
};

}  // namespace fendrix::dbus
