// `brisco serve` on a private bus against mctc-sim, driven by callers that are separate bus
// connections: the whole cycle with its properties and signals, the automation error, malformed and
// foreign calls, two callers at once, a caller that dies mid-case, the shipped Python example,
// `brisco watch`, the name rules, a clean stop, and the installed activation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/apps/private_bus.h"
#include "tests/session/mctc_sim_process.h"
#include "tests/transactions/percorsi.h"

namespace fs = std::filesystem;
using fendrix::test::Binary;
using fendrix::test::Source;
using fendrix::testing::Attendi;
using fendrix::testing::BusPrivato;
using fendrix::testing::Cliente;
using fendrix::testing::Processo;
using namespace std::chrono_literals;

namespace {

// The bus name of the default server.
constexpr const char* kNome = "org.velmoria.Fendrix.Brisco";
// The root object, which carries CreatePrenota.
constexpr const char* kRadice = "/org/velmoria/Fendrix/Brisco";
// The root object's interface.
constexpr const char* kIfRadice = "org.velmoria.Fendrix.Brisco1";
// The interface of each object that CreatePrenota returns.
constexpr const char* kIf = "org.velmoria.Fendrix.Prenota1";
// The standard properties interface, used for Get, GetAll and Set.
constexpr const char* kProps = "org.freedesktop.DBus.Properties";

using Proprieta = std::map<std::string, std::string>;

// Every message a caller receives, with its arrival time (taken on GDBus's own thread).
class Ascolto {
 public:
  // A signal as received. The body holds one reference, released only when the Ascolto is
  // destroyed.
  struct Segnale {
    std::string membro, percorso;
    GVariant* corpo;
    std::chrono::steady_clock::time_point quando;
  };
  // The filter is added before the match is asked for. The AddMatch reply and error are dropped,
  // so a failure shows later only as missing signals.
  explicit Ascolto(Cliente& c) : c_(c) {
    id_ = g_dbus_connection_add_filter(c.Connessione(), &Ascolto::Filtro, this, nullptr);
    // The screen signals go to everyone who asks for them.
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        c.Connessione(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
        g_variant_new("(s)", "type='signal',interface='org.velmoria.Fendrix.Prenota1'"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    if (r != nullptr) g_variant_unref(r);
    if (err != nullptr) g_error_free(err);
  }
  // Releases the reference that Filtro took on each body.
  ~Ascolto() {
    g_dbus_connection_remove_filter(c_.Connessione(), id_);
    for (auto& s : segnali_) g_variant_unref(s.corpo);
  }
  // Copies are made under the lock. Their body pointers stay valid only while this Ascolto lives.
  std::vector<Segnale> Di(const std::string& membro) {
    std::lock_guard<std::mutex> l(m_);
    std::vector<Segnale> r;
    for (auto& s : segnali_)
      if (s.membro == membro) r.push_back(s);
    return r;
  }

 private:
  // Runs on GDBus's own thread for every message. It keeps incoming signals only, and returns m
  // unchanged so that normal delivery goes on.
  static GDBusMessage* Filtro(GDBusConnection*, GDBusMessage* m, gboolean entrante, gpointer dati) {
    if (entrante && g_dbus_message_get_message_type(m) == G_DBUS_MESSAGE_TYPE_SIGNAL) {
      auto* a = static_cast<Ascolto*>(dati);
      std::lock_guard<std::mutex> l(a->m_);
      // A signal without arguments has no body; an empty tuple is stored instead, so readers can
      // always unpack one.
      GVariant* corpo = g_dbus_message_get_body(m);
      a->segnali_.push_back({g_dbus_message_get_member(m), g_dbus_message_get_path(m),
                             g_variant_ref(corpo != nullptr ? corpo : g_variant_new("()")),
                             std::chrono::steady_clock::now()});
    }
    return m;
  }
  Cliente& c_;
  guint id_ = 0;
  // Guards segnali_ between GDBus's thread and the test thread.
  std::mutex m_;
  std::vector<Segnale> segnali_;
};

// Each test gets a private bus, a simulator that journals each host connection as a numbered file
// under journal, and a running serve process. SetUp returns only once that process owns kNome on
// the bus.
class BriscoServe : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fendrix-serve-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    bus_ = std::make_unique<BusPrivato>(dir_);
    sim_ = std::make_unique<fendrix::testing::MctcSim>(
        std::vector<std::string>{"--journal", dir_ + "/journal"}, 0.1);
    registry_ = fendrix::test::WriteHostConfig(dir_, sim_->port());
    serve_ = Serve({});
    // Polls the bus for up to 15 s. On failure, the server's standard error is printed.
    ASSERT_TRUE(Attendi([&] { return HaProprietario(kNome); }, 15s)) << serve_->Err();
  }
  // The server is stopped first, so it can leave its host sessions while the simulator and the bus
  // are still up.
  void TearDown() override {
    serve_.reset();
    sim_.reset();
    bus_.reset();
    fs::remove_all(dir_);
  }

  // Every process started by the test uses the private bus, the test's host configuration and the
  // faster time scale.
  std::map<std::string, std::string> Ambiente() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_->Address()},
            {"FENDRIX_REGISTRY", registry_},
            {"FENDRIX_TIME_SCALE", "0.1"}};
  }
  // Entries in extra are added to the shared environment and override it. Output and errors go to
  // files named after nome.
  std::unique_ptr<Processo> Avvia(std::vector<std::string> argv, const std::string& nome,
                                  std::map<std::string, std::string> extra = {}) {
    auto env = Ambiente();
    for (auto& [k, v] : extra) env[k] = v;
    return std::make_unique<Processo>(std::move(argv), env, dir_ + "/" + nome + ".out",
                                      dir_ + "/" + nome + ".err");
  }
  // Starts `brisco serve` with the given arguments.
  std::unique_ptr<Processo> Serve(std::vector<std::string> args, const std::string& nome = "serve") {
    args.insert(args.begin(), {Binary("apps/brisco/brisco"), "serve"});
    return Avvia(args, nome);
  }
  // Asks the bus daemon over a new connection. A failed call reads as false.
  bool HaProprietario(const std::string& nome) {
    Cliente c(bus_->Address());
    auto r = c.Chiama("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                      g_variant_new("(s)", nome.c_str()), 5000);
    gboolean has = FALSE;
    if (r.Ok()) g_variant_get(r.valore, "(b)", &has);
    return has != FALSE;
  }
  // Returns the new object's path, or "" once the failure has been recorded.
  std::string Crea(Cliente& c) {
    auto r = c.Chiama(kNome, kRadice, kIfRadice, "CreatePrenota", nullptr);
    EXPECT_TRUE(r.Ok()) << r.Testo();
    if (!r.Ok()) return "";
    const gchar* p = nullptr;
    g_variant_get(r.valore, "(&o)", &p);
    return p;
  }
  // Calls a method of kIf on object o.
  Cliente::Risposta Chiama(Cliente& c, const std::string& o, const char* metodo, GVariant* args) {
    return c.Chiama(kNome, o, kIf, metodo, args);
  }
  // The result (first out value) of a call that must succeed.
  int Esito(Cliente& c, const std::string& o, const char* metodo, GVariant* args) {
    // The first out value is read below.
    auto r = Chiama(c, o, metodo, args);
    EXPECT_TRUE(r.Ok()) << metodo << ": " << r.Testo();
    if (!r.Ok()) return -1;
    GVariant* v = g_variant_get_child_value(r.valore, 0);
    // Connessione answers int16 and XML_Read_And_Send int32, as the Python script's reply types
    // show, so both are accepted.
    int n = g_variant_is_of_type(v, G_VARIANT_TYPE_INT16) ? g_variant_get_int16(v) : g_variant_get_int32(v);
    g_variant_unref(v);
    return n;
  }
  int Connetti(Cliente& c, const std::string& o, const char* matricola = "OPER000001",
               const char* password = "PASSWD01") {
    // Connects to agency AG01 with the given credentials and the last argument FALSE.
    return Esito(c, o, "Connessione", g_variant_new("(sssb)", matricola, password, "AG01", FALSE));
  }
  // The same five arguments are sent for every document, with the schema folder and the document
  // as absolute source paths.
  GVariant* Invio(const std::string& documento) {
    return g_variant_new("(bssbn)", FALSE, Source("examples/schemas/").c_str(), Source(documento).c_str(),
                         TRUE, static_cast<gint16>(0));
  }
  // Every property is read as a string. A failed GetAll gives an empty map after the failure has
  // been recorded.
  Proprieta Leggi(Cliente& c, const std::string& o) {
    auto r = c.Chiama(kNome, o, kProps, "GetAll", g_variant_new("(s)", kIf));
    EXPECT_TRUE(r.Ok()) << r.Testo();
    Proprieta p;
    if (!r.Ok()) return p;
    GVariantIter* it = nullptr;
    g_variant_get(r.valore, "(a{sv})", &it);
    const gchar* k = nullptr;
    GVariant* v = nullptr;
    while (g_variant_iter_next(it, "{&sv}", &k, &v)) {
      p[k] = g_variant_get_string(v, nullptr);
      g_variant_unref(v);
    }
    g_variant_iter_free(it);
    return p;
  }
  // Journal n is the nth host connection the simulator accepted, counted from 1.
  std::string Giornale(int connessione) {
    return fendrix::test::ReadAll(dir_ + "/journal/" + std::to_string(connessione) + ".log");
  }

  std::string dir_, registry_;
  std::unique_ptr<BusPrivato> bus_;
  std::unique_ptr<fendrix::testing::MctcSim> sim_;
  std::unique_ptr<Processo> serve_;
};

// CreatePrenota, Connessione, a submission, the property reads, StopGlink and Release, all on one
// object.
TEST_F(BriscoServe, CreateConnectSubmitReadStopRelease) {
  Cliente a(bus_->Address());
  Ascolto ascolto(a);
  const std::string o = Crea(a);
  // The object path must start with the root path followed by "/Prenota/".
  ASSERT_EQ(o.rfind(std::string(kRadice) + "/Prenota/", 0), 0u) << o;

  ASSERT_EQ(Connetti(a, o), 0);
  EXPECT_EQ(Leggi(a, o)["GL_STATUS"], "CONNESSIONE AVVENUTA CON SUCCESSO");
  ASSERT_EQ(Esito(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")), 0);
  Proprieta p = Leggi(a, o);
  EXPECT_EQ(p["TipoPratica"], "AGTP");
  EXPECT_EQ(p["GL_BLOCCO"], "AGTP");
  EXPECT_EQ(p["TargaDiRitorno"], "AAB123CD");
  EXPECT_NE(p["GL_ESITO"].find("AGTP EFFETTUATA"), std::string::npos) << p["GL_ESITO"];
  EXPECT_NE(p["BufferStampa"].find("FINE STAMPA"), std::string::npos) << p["BufferStampa"];

  // Every change was announced to the caller before its call returned, with the new values.
  Proprieta annunciate;
  // Later announcements overwrite earlier ones, so each key ends with its last announced value.
  // That value is then compared with what GetAll returns.
  for (auto& s : ascolto.Di("PropertiesChanged")) {
    GVariantIter* it = nullptr;
    const gchar* iface = nullptr;
    g_variant_get(s.corpo, "(&sa{sv}as)", &iface, &it, nullptr);
    EXPECT_STREQ(iface, kIf);
    const gchar* k = nullptr;
    GVariant* v = nullptr;
    while (g_variant_iter_next(it, "{&sv}", &k, &v)) {
      annunciate[k] = g_variant_get_string(v, nullptr);
      g_variant_unref(v);
    }
    g_variant_iter_free(it);
  }
  for (const char* k : {"GL_STATUS", "TipoPratica", "TargaDiRitorno", "GL_ESITO", "BufferStampa"})
    EXPECT_EQ(annunciate[k], p[k]) << k;

  // The screen went out as 24 rows at most ten times a second; the message rows and the printout too.
  auto schermi = ascolto.Di("ScreenChanged");
  // Checks that each screen signal carries 24 rows, and that any two in a row are at least 60 ms
  // apart. The bound is ten a second with slack for arrival times measured on the receiving
  // thread.
  ASSERT_FALSE(schermi.empty());
  for (std::size_t i = 0; i < schermi.size(); ++i) {
    EXPECT_EQ(g_variant_n_children(g_variant_get_child_value(schermi[i].corpo, 0)), 24u);
    if (i > 0) {
      EXPECT_GE(schermi[i].quando - schermi[i - 1].quando, 60ms) << "screen signal " << i;
    }
  }
  // The second string carries the row expected to show the outcome.
  bool messaggio = false;
  for (auto& s : ascolto.Di("MessageLine")) {
    const gchar *r23 = nullptr, *r24 = nullptr;
    g_variant_get(s.corpo, "(&s&s)", &r23, &r24);
    messaggio = messaggio || std::string(r24).find("AGTP EFFETTUATA") != std::string::npos;
  }
  EXPECT_TRUE(messaggio);
  // The printout is announced exactly once per case.
  auto stampe = ascolto.Di("PrintReady");
  ASSERT_EQ(stampe.size(), 1u);
  const gchar* stampa = nullptr;
  g_variant_get(stampe[0].corpo, "(&s)", &stampa);
  EXPECT_NE(std::string(stampa).find("CODICE IDENTIFICATIVO (CIC)"), std::string::npos) << stampa;

  // StopGlink answers 1 on a normal stop here too.
  EXPECT_EQ(Esito(a, o, "StopGlink", nullptr), 1);
  EXPECT_EQ(Leggi(a, o)["GL_STATUS"], "Disconnesso OK");
  auto r = Chiama(a, o, "Release", nullptr);
  EXPECT_TRUE(r.Ok()) << r.Testo();
  // After Release the object no longer exists, so any call on its path gets UnknownMethod.
  EXPECT_EQ(Chiama(a, o, "StopGlink", nullptr).errore, "org.freedesktop.DBus.Error.UnknownMethod");
}

// Submitting without a prior Connessione must return this error name and message, and leave every
// property as it was.
TEST_F(BriscoServe, SubmittingBeforeConnessioneIsTheAutomationErrorAndChangesNothing) {
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  const Proprieta prima = Leggi(a, o);
  auto r = Chiama(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml"));
  EXPECT_EQ(r.errore, "org.velmoria.Fendrix.Error.Automazione");
  EXPECT_EQ(r.messaggio, "Mancata inizializzazione");
  EXPECT_EQ(Leggi(a, o), prima);
}

// Each malformed call must get its standard error. After all of them, the properties are unchanged
// and the host session still accepts a case.
TEST_F(BriscoServe, MalformedCallsGetTheStandardErrorsAndChangeNothing) {
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  const Proprieta prima = Leggi(a, o);
  const struct {
    const char* nome;
    std::string percorso;
    const char *interfaccia, *metodo;
    GVariant* args;
    const char* errore;
  } casi[] = {
      {"too few arguments", o, kIf, "XML_Read_And_Send", g_variant_new("(s)", "x"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"wrong type", o, kIf, "Connessione", g_variant_new("(sssn)", "a", "b", "c", static_cast<gint16>(1)),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"unknown operation", o, kIf, "Annulla", nullptr, "org.freedesktop.DBus.Error.UnknownMethod"},
      {"unknown object", std::string(kRadice) + "/Prenota/999", kIf, "StopGlink", nullptr,
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {"writing a property", o, kProps, "Set",
       g_variant_new("(ssv)", kIf, "GL_ESITO", g_variant_new_string("x")),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"unknown property", o, kProps, "Get", g_variant_new("(ss)", kIf, "Esito"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"create with arguments", kRadice, kIfRadice, "CreatePrenota", g_variant_new("(s)", "x"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  // Every case is sent through the raw client, so the interface and the path can be wrong on
  // purpose.
  for (const auto& c : casi) {
    auto r = a.Chiama(kNome, c.percorso, c.interfaccia, c.metodo, c.args);
    EXPECT_EQ(r.errore, c.errore) << c.nome << ": " << r.Testo();
  }
  EXPECT_EQ(Leggi(a, o), prima);
  // The host session is untouched: the next case goes through.
  EXPECT_EQ(Esito(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")), 0);
}

// A second connection is refused every method and every property read on a's object. The refused
// StopGlink must not reach the host, and a's session must still work afterwards.
TEST_F(BriscoServe, OnlyTheCreatorMayCallItsObject) {
  Cliente a(bus_->Address()), b(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  const Proprieta prima = Leggi(a, o);
  const struct {
    const char *interfaccia, *metodo;
    GVariant* args;
  } casi[] = {
      {kIf, "StopGlink", nullptr},
      {kIf, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")},
      {kIf, "Release", nullptr},
      {kProps, "Get", g_variant_new("(ss)", kIf, "GL_STATUS")},
      {kProps, "GetAll", g_variant_new("(s)", kIf)},
  };
  for (const auto& c : casi) {
    auto r = b.Chiama(kNome, o, c.interfaccia, c.metodo, c.args);
    EXPECT_EQ(r.errore, "org.freedesktop.DBus.Error.AccessDenied") << c.metodo << ": " << r.Testo();
  }
  EXPECT_EQ(Leggi(a, o), prima);
  // Journal 1 is a's host connection, the only one opened in this test.
  EXPECT_EQ(Giornale(1).find("DISC"), std::string::npos) << "the stranger's StopGlink reached the host";
  EXPECT_EQ(Esito(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")), 0);
}

// A submits. B's login arrives 150 ms later, and its Connessione returns only after A's submission
// has returned. Journals 1 and 2 are A's and B's host connections, in the order they logged in.
TEST_F(BriscoServe, TwoCallersAtOnceAreServedInTurnWithTheirOwnResults) {
  Cliente a(bus_->Address()), b(bus_->Address());
  const std::string oa = Crea(a), ob = Crea(b);
  ASSERT_EQ(Connetti(a, oa), 0);

  std::chrono::steady_clock::time_point fineA, connessioneB;
  int esitoA = -1, esitoB = -1, connB = -1;
  // The calls run on their own threads so that both can be pending at once.
  std::thread ta([&] {
    esitoA = Esito(a, oa, "XML_Read_And_Send", Invio("examples/agtp/persona.xml"));
    fineA = std::chrono::steady_clock::now();
  });
  // B asks while A's case is on the host: its login waits until A's case is done.
  std::this_thread::sleep_for(150ms);
  std::thread tb([&] {
    connB = Connetti(b, ob, "OPER000002", "PASSWD02");
    connessioneB = std::chrono::steady_clock::now();
    esitoB = Esito(b, ob, "XML_Read_And_Send", Invio("examples/agtp/ente_sede_secondaria.xml"));
  });
  ta.join();
  tb.join();
  ASSERT_EQ(esitoA, 0);
  ASSERT_EQ(connB, 0);
  ASSERT_EQ(esitoB, 0);
  // Shows that B's login waited for A's case to finish.
  EXPECT_GT(connessioneB, fineA);

  Proprieta pa = Leggi(a, oa), pb = Leggi(b, ob);
  EXPECT_EQ(pa["TargaDiRitorno"], "AAB123CD");
  EXPECT_EQ(pb["TargaDiRitorno"], "CEZ456KL");
  // Each caller reads its own printout.
  EXPECT_NE(pa["BufferStampa"], pb["BufferStampa"]);
  EXPECT_NE(pa["BufferStampa"].find("ROSSI"), std::string::npos);
  // Each case went whole over its own caller's host session.
  const std::string g1 = Giornale(1), g2 = Giornale(2);
  EXPECT_NE(g1.find("AAB123CD"), std::string::npos);
  EXPECT_EQ(g1.find("CEZ456KL"), std::string::npos);
  EXPECT_NE(g2.find("OPER000002"), std::string::npos);
  EXPECT_NE(g2.find("CEZ456KL"), std::string::npos);
  EXPECT_EQ(g2.find("AAB123CD"), std::string::npos);
}

// A separate Python caller is killed with SIGKILL during its case. Its object and host session
// must go away, another caller's properties must stay untouched, and the server must keep serving.
TEST_F(BriscoServe, ACallerThatDiesMidCaseLosesItsObjectAndItsHostSession) {
  const std::string script = std::string(R"py(
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, iface, method, args, reply):
    return bus.call_sync("org.velmoria.Fendrix.Brisco", path, iface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 600000, None).unpack()
(o,) = call("/org/velmoria/Fendrix/Brisco", "org.velmoria.Fendrix.Brisco1", "CreatePrenota", None, "(o)")
print(o, flush=True)
call(o, "org.velmoria.Fendrix.Prenota1", "Connessione", GLib.Variant("(sssb)", ("OPER000001", "PASSWD01", "AG01", False)), "(n)")
call(o, "org.velmoria.Fendrix.Prenota1", "XML_Read_And_Send", GLib.Variant("(bssbn)", (False, sys.argv[1], sys.argv[2], True, 0)), "(i)")
)py");
  // The script prints the object path on its first line, then connects and submits with no reply
  // time-out of practical length.
  auto cliente = Avvia(
      {"/usr/bin/python3", "-c", script, Source("examples/schemas/"), Source("examples/agtp/persona.xml")},
      "client");
  // Another caller, never connected, asks for its properties while the case runs: served before the
  // release, it leaves its own values in the result fields when the dead caller's session disconnects.
  Cliente c(bus_->Address());
  const std::string altro = Crea(c);
  // "*GTP" in the journal is the start of the typed form, as the trace test shows.
  ASSERT_TRUE(Attendi([&] { return Giornale(1).find("*GTP") != std::string::npos; }, 20s)) << cliente->Err();
  Proprieta inAttesa;
  // Run on a thread because the read queues behind the running case.
  std::thread lettura([&] { inAttesa = Leggi(c, altro); });
  std::this_thread::sleep_for(50ms);
  // Killed once the host has the case's form, before its answer and printout are in.
  cliente->Segnala(SIGKILL);
  lettura.join();
  // The first line of the killed client's output is its object path.
  const std::string o = cliente->Out().substr(0, cliente->Out().find('\n'));
  ASSERT_FALSE(o.empty());

  // The host session ends with DISC after the case, and the object is gone.
  EXPECT_TRUE(
      Attendi([&] { return Giornale(1).find("DISC", Giornale(1).find("*GTP")) != std::string::npos; }, 20s))
      << Giornale(1);
  // Polled until the dead caller's object has gone.
  EXPECT_TRUE(Attendi(
      [&] {
        return c.Chiama(kNome, o, kIf, "StopGlink", nullptr).errore ==
               "org.freedesktop.DBus.Error.UnknownMethod";
      },
      10s));
  // The read made while the case was running also shows no status.
  EXPECT_EQ(inAttesa["GL_STATUS"], "");
  EXPECT_EQ(Leggi(c, altro)["GL_STATUS"], "")
      << "the dead caller's disconnection showed in another's properties";
  // The server goes on serving.
  const std::string nuovo = Crea(c);
  // A new object can still connect.
  EXPECT_EQ(Connetti(c, nuovo), 0);
}

// The server never cuts an operation short for a caller's reply time-out (D-Bus's 25 s by default):
// the case runs to its end on the host and its outcome waits in the properties.
TEST_F(BriscoServe, AnOperationOutlivesTheCallersReplyTimeOut) {
  // A submission with a 200 ms reply time-out fails on the caller's side. The case still
  // completes, and a following property read returns its outcome.
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  // The last argument is the caller's reply time-out in milliseconds.
  auto r = a.Chiama(kNome, o, kIf, "XML_Read_And_Send", Invio("examples/agtp/persona.xml"), 200);
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.messaggio.find("Timeout"), std::string::npos) << r.Testo();
  // Queued behind the running case, the read comes back with its outcome.
  Proprieta p = Leggi(a, o);
  EXPECT_EQ(p["TargaDiRitorno"], "AAB123CD");
  EXPECT_NE(p["BufferStampa"].find("FINE STAMPA"), std::string::npos);
}

// The password is passed through the environment, not on the command line. Success means exit 0,
// the printed lines, and a DISC in the journal.
TEST_F(BriscoServe, ThePythonExampleBooksTheCase) {
  auto esempio =
      Avvia({"/usr/bin/python3", Source("examples/dbus/book_agtp.py"), "--matricola", "OPER000001",
             "--agenzia", "AG01", "--xsd", Source("examples/schemas/"), Source("examples/agtp/persona.xml")},
            "example", {{"FENDRIX_PASSWORD", "PASSWD01"}});
  // Waits up to 60 s for the example to exit.
  ASSERT_EQ(esempio->Stato(60s), 0) << esempio->Out() << esempio->Err();
  const std::string out = esempio->Out();
  EXPECT_NE(out.find(R"("operation": "Connessione", "result": 0)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("TargaDiRitorno": "AAB123CD")"), std::string::npos) << out;
  EXPECT_NE(Giornale(1).find("DISC"), std::string::npos);
}

// watch prints "server running" once it finds the server. It then draws each object's screen under
// "screen of" and that object's path, and exits 0 on SIGTERM.
TEST_F(BriscoServe, WatchDrawsTheHostScreenFromTheSignals) {
  auto watch = Avvia({Binary("apps/brisco/brisco"), "watch"}, "watch");
  ASSERT_TRUE(Attendi([&] { return watch->Out().find("server running") != std::string::npos; }, 10s))
      << watch->Out() << watch->Err();
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  EXPECT_TRUE(Attendi([&] { return watch->Out().find("CODICE APPLICAZIONE") != std::string::npos; }, 10s))
      << watch->Out();
  EXPECT_NE(watch->Out().find("screen of " + o), std::string::npos);
  watch->Segnala(SIGTERM);
  EXPECT_EQ(watch->Stato(10s), 0);
}

// A second server under the default name exits 1, and an unusable name exits 2. "--name mario"
// runs alongside under the name with that suffix. The default server is then stopped with an
// object still connected.
TEST_F(BriscoServe, NamesSideBySideAndACleanStop) {
  const struct {
    std::vector<std::string> args;
    int stato;  // -1: keeps running
    const char* errore;
    const char* nome;
  } casi[] = {
      {{}, 1, "already owned", nullptr},
      {{"--name", "9x"}, 2, "not usable", nullptr},
      {{"--name", "mario"}, -1, "", "org.velmoria.Fendrix.Brisco.mario"},
  };
  // Each case starts its own extra server under the output name "altro".
  for (const auto& c : casi) {
    auto altro = Serve(c.args, "altro");
    // A -1 in the table means the server is expected to keep running.
    if (c.stato >= 0) {
      EXPECT_EQ(altro->Stato(10s), c.stato) << altro->Err();
      EXPECT_NE(altro->Err().find(c.errore), std::string::npos) << altro->Err();
    } else {
      EXPECT_TRUE(Attendi([&] { return HaProprietario(c.nome); }, 10s)) << altro->Err();
      EXPECT_TRUE(HaProprietario(kNome));
    }
  }
  // SIGTERM: objects released, their host sessions left with DISC, exit 0.
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  // The default server must release the object, leave its host session with DISC, and exit 0.
  serve_->Segnala(SIGTERM);
  EXPECT_EQ(serve_->Stato(15s), 0) << serve_->Err();
  EXPECT_NE(Giornale(1).find("DISC"), std::string::npos);
}

// A printout later than its operation waited for lands in the object's properties, and its creator is
// told: nothing the host sends is lost between calls.
TEST_F(BriscoServe, APrintoutLaterThanItsOperationIsAnnounced) {
  // The host takes 4 s to print; the server waits 130 s at a scale that makes it about 1.3 s (twice).
  fendrix::testing::MctcSim lento({"--print-delay-ms", "4000"}, 1.0);
  // Points the configuration at the slow simulator. The running server is then replaced by one
  // started afterwards with a 0.01 scale.
  fendrix::test::WriteHostConfig(dir_, lento.port());
  serve_.reset();
  serve_ = Avvia({Binary("apps/brisco/brisco"), "serve"}, "serve2", {{"FENDRIX_TIME_SCALE", "0.01"}});
  ASSERT_TRUE(Attendi([&] { return HaProprietario(kNome); }, 15s)) << serve_->Err();
  Cliente a(bus_->Address());
  Ascolto ascolto(a);
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  // 100 is the result of a printout wait that ran out. GL_ESITO says the same.
  ASSERT_EQ(Esito(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")), 100);
  EXPECT_EQ(Leggi(a, o)["GL_ESITO"], "Timeout di stampa");
  // True once some property announcement carries the complete printout.
  auto stampaAnnunciata = [&] {
    for (auto& s : ascolto.Di("PropertiesChanged"))
      if (Cliente::Stampa(s.corpo).find("FINE STAMPA") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(Attendi(stampaAnnunciata, 15s));
  EXPECT_NE(Leggi(a, o)["BufferStampa"].find("FINE STAMPA"), std::string::npos);
  // Still exactly one PrintReady, even though the printout came after the operation.
  EXPECT_EQ(ascolto.Di("PrintReady").size(), 1u);
}

// A stop while a case waits for a printout that never ends: the wait ends at once, the caller gets its
// answer, the host session is left with DISC, and the server exits 0 (long before the print bound).
TEST_F(BriscoServe, AStopDuringACaseAnswersTheCallerAndLeavesTheHost) {
  // A simulator whose printout never ends, journaling into its own folder. This keeps its first
  // connection apart from the default simulator's.
  fendrix::testing::MctcSim lento({"--fault", "print-never-ends", "--journal", dir_ + "/journal2"}, 0.1);
  fendrix::test::WriteHostConfig(dir_, lento.port());
  Cliente a(bus_->Address());
  const std::string o = Crea(a);
  ASSERT_EQ(Connetti(a, o), 0);
  const std::string giornale = dir_ + "/journal2/1.log";
  Cliente::Risposta r;
  std::thread caso([&] { r = Chiama(a, o, "XML_Read_And_Send", Invio("examples/agtp/persona.xml")); });
  // The case is known to be on the host once its form reaches the journal. The 300 ms pause then
  // puts the stop inside the printout wait.
  ASSERT_TRUE(
      Attendi([&] { return fendrix::test::ReadAll(giornale).find("*GTP") != std::string::npos; }, 20s));
  std::this_thread::sleep_for(300ms);
  const auto stop = std::chrono::steady_clock::now();
  serve_->Segnala(SIGTERM);
  caso.join();
  EXPECT_EQ(serve_->Stato(10s), 0) << serve_->Err();
  // Measured from the signal, so the stop does not wait out the print bound.
  EXPECT_LT(std::chrono::steady_clock::now() - stop, 5s);
  ASSERT_TRUE(r.Ok()) << r.Testo();
  // The caller gets 100, the same result as a printout wait that ran out.
  EXPECT_EQ(Cliente::Stampa(r.valore), "(100,)");
  const std::string g = fendrix::test::ReadAll(giornale);
  EXPECT_NE(g.find("DISC", g.find("*GTP")), std::string::npos) << g;
}

// `make install` output: the program, activation, units and interfaces; the first call starts it.
TEST_F(BriscoServe, TheInstalledServiceIsStartedByTheFirstCall) {
  // The installation goes into the test folder and is removed with it.
  const std::string prefisso = dir_ + "/inst";
  auto install =
      Avvia({FENDRIX_CMAKE, "--install", fendrix::test::BinaryDir(), "--prefix", prefisso}, "install");
  // Waits up to 60 s for the installation to finish.
  ASSERT_EQ(install->Stato(60s), 0) << install->Err();
  const std::string servizio = prefisso + "/share/dbus-1/services/org.velmoria.Fendrix.Brisco.service";
  EXPECT_NE(fendrix::test::ReadAll(servizio).find("Exec=" + prefisso + "/bin/brisco serve"),
            std::string::npos);
  EXPECT_NE(fendrix::test::ReadAll(prefisso + "/lib/systemd/user/brisco@.service").find("serve --name %i"),
            std::string::npos);
  EXPECT_NE(fendrix::test::ReadAll(prefisso + "/lib/systemd/user/brisco.service")
                .find("BusName=" + std::string(kNome)),
            std::string::npos);
  // Each installed interface file must parse as D-Bus introspection XML.
  for (const char* xml : {"org.velmoria.Fendrix.Brisco1.xml", "org.velmoria.Fendrix.Prenota1.xml"}) {
    GError* err = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        fendrix::test::ReadAll(prefisso + "/share/dbus-1/interfaces/" + xml).c_str(), &err);
    ASSERT_NE(info, nullptr) << xml << ": " << (err != nullptr ? err->message : "");
    g_dbus_node_info_unref(info);
  }

  // A bus that knows the installed service folder and no running server.
  const std::string busDir = dir_ + "/bus2";
  fs::create_directories(busDir);
  // The configuration names only the installed services folder, with a policy that allows any
  // destination and any name. The first call can therefore only reach a server that the bus
  // activates itself.
  std::ofstream(busDir + "/session.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
         "<servicedir>"
      << prefisso
      << "/share/dbus-1/services</servicedir>"
         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
         "eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  std::unique_ptr<BusPrivato> bus2;
  {
    // The activated server inherits the bus's environment: the installation's configuration.
    for (auto& [k, v] : Ambiente())
      if (k != "DBUS_SESSION_BUS_ADDRESS") ::setenv(k.c_str(), v.c_str(), 1);
    // The bus starts after the variables are set in the test's own environment, so a server it
    // activates inherits them.
    bus2 = std::make_unique<BusPrivato>(busDir, busDir + "/session.conf");
  }
  Cliente a(bus2->Address());
  // No server is running on this bus. The call succeeds only if the bus activates the installed
  // service.
  auto r = a.Chiama(kNome, kRadice, kIfRadice, "CreatePrenota", nullptr);
  ASSERT_TRUE(r.Ok()) << r.Testo();
  const gchar* o = nullptr;
  g_variant_get(r.valore, "(&o)", &o);
  EXPECT_EQ(Connetti(a, o), 0);
}

}  // namespace
