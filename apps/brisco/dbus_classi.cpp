/*
 * Describes the objects the server exports as a table of Classe rows. Each row gives how to create
 * and destroy an instance, its methods with their argument names, its readable properties and
 * whether it declares screen signals. ClassiEsportate builds the table once and returns the same
 * static vector on every later call. The introspection writers, the object-path builder and the
 * bus-name check all work from that table and its constants. CampiRisultato reads process-wide
 * result fields rather than an instance, which is why it ignores its pointer. TestoValido turns
 * arbitrary host text into valid UTF-8 without NUL bytes, which a D-Bus string requires.
 */
#include "apps/brisco/dbus_classi.h"

#include <sstream>

#include "common/text.h"
#include "facade/clsPrenota.h"
#include "session/process_state.h"
#include "transactions/clsPO89.h"
#include "transactions/registro_aggiornamenti.h"

namespace fendrix::dbus {
namespace {

// clsPrenota: the facade, with the host session it creates.
Classe Prenota() {
  Classe c;
  c.nome = "Prenota";
  c.interfaccia = "org.velmoria.Fendrix.Prenota1";
  // Each call makes a new facade and pairs it with SessioneHost as it stands right after
  // construction, which is the session the new object just made process-wide.
  c.crea = [] {
    auto* p = new clsPrenota();
    return Istanza{p, SessioneHost};  // the session the new object just made the process-wide one
  };
  // The table holds instances as void*, so deletion must cast back to clsPrenota.
  c.distruggi = [](void* o) { delete static_cast<clsPrenota*>(o); };
  // Makes IntrospezioneClasse declare the screen, message and printout signals for this interface.
  c.segnaliSchermo = true;
  c.metodi = {
      Esporta<&clsPrenota::Connessione>("Connessione",
                                        {"TMatricola", "TPassword", "TCodiceAgenzia", "GLVisibile"}),
      Esporta<&clsPrenota::StopGlink>("StopGlink", {}),
      Esporta<&clsPrenota::XML_Read_And_Send>(
          "XML_Read_And_Send", {"parBlnGLVisibile", "parStrResXSDPath", "XMLFilePath", "FSend", "Prenota"}),
      Esporta<&clsPrenota::AnnullaPratica>("AnnullaPratica",
                                           {"GLVisibile", "parametro", "parTipoPratica", "FSend"}),
      Esporta<&clsPrenota::ChangePasswordDTT>("ChangePasswordDTT", {"NewPass", "OldPass"}),
      Esporta<&clsPrenota::VisualizzaEmulatore>("VisualizzaEmulatore", {}),
      Esporta<&clsPrenota::NascondiEmulatore>("NascondiEmulatore", {}),
      Esporta<&clsPrenota::getFineGiornata>(
          "getFineGiornata", {"GLVisibile", "FineGiornataType", "Data_GGMMAAAA", "PStatoPratica", "CodUP"}),
      Esporta<&clsPrenota::VisualizzaPratica>(
          "VisualizzaPratica", {"StringTipoPratica", "parametro", "strSchermata", "CodiceFiscale"}),
      Esporta<&clsPrenota::RigeneraBuffer>("RigeneraBuffer",
                                           {"GLVisibile", "parametro", "parTipoPratica", "Tagliando"}),
  };
  // Each property reads the instance through the named accessor. IntrospezioneClasse declares
  // every one as a read-only string.
  c.proprieta = {
      Leggibile<&clsPrenota::GL_ESITO>("GL_ESITO"),
      Leggibile<&clsPrenota::GL_STATUS>("GL_STATUS"),
      Leggibile<&clsPrenota::GL_BLOCCO>("GL_BLOCCO"),
      Leggibile<&clsPrenota::TipoPratica>("TipoPratica"),
      Leggibile<&clsPrenota::CodicePrenotazione>("CodicePrenotazione"),
      Leggibile<&clsPrenota::CausaleDiRitorno>("CausaleDiRitorno"),
      Leggibile<&clsPrenota::TargaDiRitorno>("TargaDiRitorno"),
      Leggibile<&clsPrenota::CFdiRitorno>("CFdiRitorno"),
      Leggibile<&clsPrenota::CICdiRitorno>("CICdiRitorno"),
      Leggibile<&clsPrenota::DomandaDiRitorno>("DomandaDiRitorno"),
      Leggibile<&clsPrenota::CodiceImpresaDiRitorno>("CodiceImpresaDiRitorno"),
      Leggibile<&clsPrenota::TelaioDiRitorno>("TelaioDiRitorno"),
      Leggibile<&clsPrenota::BufferStampa>("BufferStampa"),
  };
  return c;
}

// Writes one arg element per argument with the given direction. Names and signatures are written
// as they are, without XML escaping.
void Argomenti(std::ostringstream& x, const std::vector<Argomento>& args, const char* direzione) {
  for (const auto& a : args)
    x << "      <arg name=\"" << a.nome << "\" type=\"" << a.firma << "\" direction=\"" << direzione
      << "\"/>\n";
}

}  // namespace

// Getters for the process-wide result fields; the void* is never used. GL_ESITO has every '*'
// removed and is then trimmed.
std::vector<Proprieta> CampiRisultato() {
  return {
      {"GL_ESITO", [](void*) { return text::Trim(text::ReplaceAll(GL_ESITO, "*", "")); }},
      {"GL_STATUS", [](void*) { return GL_STATUS; }},
      {"GL_BLOCCO", [](void*) { return GL_BLOCCO; }},
      {"TipoPratica", [](void*) { return TipoPratica; }},
      {"CodicePrenotazione", [](void*) { return CodicePrenotazione; }},
      {"CausaleDiRitorno", [](void*) { return CausaleDiRitorno; }},
      {"TargaDiRitorno", [](void*) { return TargaDiRitorno; }},
      {"CFdiRitorno", [](void*) { return CFdiRitorno; }},
      {"CICdiRitorno", [](void*) { return CICdiRitorno; }},
      {"DomandaDiRitorno", [](void*) { return DomandaDiRitorno; }},
      {"CodiceImpresaDiRitorno", [](void*) { return CodiceImpresaDiRitorno; }},
      {"TelaioDiRitorno", [](void*) { return TelaioDiRitorno; }},
      {"BufferStampa", [](void*) { return BufferStampa; }},
  };
}

// Built on the first call and kept for the whole process, so the returned reference stays valid.
// The row order sets the order of the Create methods in the root interface.
const std::vector<Classe>& ClassiEsportate() {
  // The drivers a caller may create directly, beside the facade: one row each.
  static const std::vector<Classe> classi = {
      Prenota(),
      Driver<clsPO89>("PO89",
                      {Esporta<&clsPO89::Work_PO89>("Work_PO89", {"XMLFilePath", "ResXSDPath", "FSend"}),
                       Esporta<&clsPO89::EstraiDatiPO89>("EstraiDatiPO89", {"strSchermata", "parametro"})}),
      Driver<clsST63>("ST63",
                      {Esporta<&clsST63::Work_ST63>("Work_ST63", {"XMLFilePath", "ResXSDPath", "FSend"})}),
      Driver<clsST64>("ST64",
                      {Esporta<&clsST64::Work_ST64>("Work_ST64", {"XMLFilePath", "ResXSDPath", "FSend"})}),
  };
  return classi;
}

// Declares one Create<nome> method per class, each returning the new object's path, plus
// GetScreen, which returns the rows as an array of strings.
std::string IntrospezioneRadice(const std::vector<Classe>& classi) {
  std::ostringstream x;
  x << "<node>\n  <interface name=\"" << kInterfacciaRadice << "\">\n";
  for (const auto& c : classi)
    x << "    <method name=\"Create" << c.nome
      << "\">\n      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
      << "    </method>\n";
  x << "    <method name=\"GetScreen\">\n      <arg name=\"rows\" type=\"as\" direction=\"out\"/>\n"
    << "    </method>\n";
  x << "  </interface>\n</node>\n";
  return x.str();
}

// For each method, the in arguments come before the out ones. Every class also gets Release, and
// each property is a read-only string that emits change signals. The three screen signals are
// added only when segnaliSchermo is set.
std::string IntrospezioneClasse(const Classe& c) {
  std::ostringstream x;
  x << "<node>\n  <interface name=\"" << c.interfaccia << "\">\n";
  for (const auto& m : c.metodi) {
    x << "    <method name=\"" << m.nome << "\">\n";
    Argomenti(x, m.in, "in");
    Argomenti(x, m.out, "out");
    x << "    </method>\n";
  }
  x << "    <method name=\"Release\"/>\n";
  for (const auto& p : c.proprieta)
    x << "    <property name=\"" << p.nome << "\" type=\"s\" access=\"read\">\n"
      << "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"true\"/>\n"
      << "    </property>\n";
  if (c.segnaliSchermo) {
    x << "    <signal name=\"" << kSegnaleSchermo
      << "\">\n      <arg name=\"rows\" type=\"as\"/>\n    </signal>\n"
      << "    <signal name=\"" << kSegnaleMessaggio
      << "\">\n      <arg name=\"row23\" type=\"s\"/>\n      <arg name=\"row24\" type=\"s\"/>\n    "
         "</signal>\n"
      << "    <signal name=\"" << kSegnaleStampa
      << "\">\n      <arg name=\"printout\" type=\"s\"/>\n    </signal>\n";
  }
  x << "  </interface>\n</node>\n";
  return x.str();
}

// Class Prenota with number 3 gives kPercorsoRadice followed by "/Prenota/3".
std::string PercorsoOggetto(const Classe& classe, unsigned numero) {
  return std::string(kPercorsoRadice) + "/" + classe.nome + "/" + std::to_string(numero);
}

// An empty suffix gives the plain service name. Otherwise the suffix must not start with a digit
// and may hold only ASCII letters, digits, '_' and '-'. The whole name must also be at most 255
// characters. Any violation returns "", which callers treat as a refusal: "test" gives
// kNomeServizio + ".test", while "2a" gives "".
std::string NomeServizio(const std::string& suffisso) {
  if (suffisso.empty()) return kNomeServizio;
  if (suffisso[0] >= '0' && suffisso[0] <= '9') return "";
  for (char ch : suffisso)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
          ch == '-'))
      return "";
  std::string nome = std::string(kNomeServizio) + "." + suffisso;
  return nome.size() <= 255 ? nome : "";
}

// Concatenates the in-argument signatures into a tuple, so arguments typed s, s and b give
// "(ssb)".
std::string FirmaIngresso(const Metodo& m) {
  std::string s = "(";
  for (const auto& a : m.in) s += a.firma;
  return s + ")";
}

// Each NUL byte is first replaced by a multi-byte replacement sequence, since a D-Bus string
// cannot contain one. Text that is then valid UTF-8 is returned as it is. Otherwise
// g_utf8_make_valid replaces the invalid sequences, and its result is copied and freed.
std::string TestoValido(const std::string& s) {
  std::string senzaNul;
  senzaNul.reserve(s.size());
  for (char ch : s) {
    if (ch == '\0')
      senzaNul += "\xEF\xBF\xBD";
    else
      senzaNul += ch;
  }
  if (g_utf8_validate(senzaNul.data(), static_cast<gssize>(senzaNul.size()), nullptr)) return senzaNul;
  gchar* valido = g_utf8_make_valid(senzaNul.data(), static_cast<gssize>(senzaNul.size()));
  std::string r = valido;
  g_free(valido);
  return r;
}

}  // namespace fendrix::dbus
