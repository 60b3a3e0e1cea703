// The binding of C++ operations to D-Bus methods: signatures from argument types, in/out arguments
// returned after the result, enumerations as numbers, texts made valid for the bus; and the published
// tables: every argument named, every interface description accepted by GDBus.
#include "apps/brisco/dbus_tipi.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "apps/brisco/dbus_classi.h"
#include "session/process_state.h"
#include "tests/transactions/percorsi.h"
#include "transactions/clsAGTP.h"

namespace {

using namespace fendrix::dbus;

// Given an explicit 32-bit underlying type; the test expects it to travel as a D-Bus 'i' and to
// arrive in Opera with the number it was sent as (8 becomes kOtto, printed back as 8).
enum class Genere : std::int32_t { kUno = 1, kOtto = 8 };

// A class of one layer's test: records what it was given, changes its in/out arguments.
struct Finto {
  // The two non-const references are treated as in/out arguments. The test expects them to appear
  // in the input signature and again in the reply, after the int16 result and in declaration
  // order.
  std::int16_t Opera(bool b, const std::string& s, std::int16_t n, std::int32_t i, Genere g,
                     std::string& testo, bool& flag) {
    // Joins every received argument with '|' so that one string comparison checks each conversion.
    // std::to_string prints the bools as 1 or 0 and the enumeration as its number.
    visti = std::to_string(b) + "|" + s + "|" + std::to_string(n) + "|" + std::to_string(i) + "|" +
            std::to_string(static_cast<int>(g)) + "|" + testo + "|" + std::to_string(flag);
    // Both in/out values are changed so that the reply shows what was written back: "x" becomes
    // "x+" and true becomes false.
    testo += "+";
    flag = !flag;
    return 42;
  }
  void Niente() { visti = "niente"; }
  // Ends in a byte that is not valid UTF-8, so the property path can be checked against text the
  // bus would refuse.
  std::string Nome() const { return "nome \xE8"; }
  std::string visti;
};

// Prints without type annotations (FALSE) and frees the GLib buffer. Expectations can then be
// plain strings such as "(42, 'x+', false)".
std::string Stampa(GVariant* v) {
  gchar* s = g_variant_print(v, FALSE);
  std::string r = s;
  g_free(s);
  return r;
}

TEST(DbusTipi, OperationsBindWithTheirTypesAndInOutArguments) {
  // One name for each parameter, in order. The loop below shows that the binding itself names the
  // return value "result".
  Metodo m = Esporta<&Finto::Opera>("Opera", {"b", "s", "n", "i", "g", "testo", "flag"});
  // bool, string, int16, int32, the enumeration as int32, string, bool: each parameter in order,
  // including the two in/out ones.
  EXPECT_EQ(FirmaIngresso(m), "(bsniisb)");
  std::string out;
  for (const auto& a : m.out) out += a.nome + ":" + a.firma + " ";
  EXPECT_EQ(out, "result:n testo:s flag:b ");

  Finto f;
  // g_variant_ref_sink takes the floating reference, so the explicit unrefs below free the
  // variants. The -3 is cast to gint16 because varargs would otherwise pass an int for 'n'.
  GVariant* in = g_variant_ref_sink(
      g_variant_new("(bsniisb)", TRUE, "àé", static_cast<gint16>(-3), 70000, 8, "x", TRUE));
  // invoca unpacks the tuple, calls Opera on f and packs the result followed by the in/out values;
  // the reply is sunk and unreffed like the input.
  GVariant* r = g_variant_ref_sink(m.invoca(&f, in));
  EXPECT_EQ(f.visti, "1|àé|-3|70000|8|x|1");
  EXPECT_STREQ(g_variant_get_type_string(r), "(nsb)");
  EXPECT_EQ(Stampa(r), "(42, 'x+', false)");
  g_variant_unref(r);
  g_variant_unref(in);

  // A void method without parameters gets no out arguments, and its reply is the empty tuple.
  Metodo niente = Esporta<&Finto::Niente>("Niente", {});
  EXPECT_TRUE(niente.out.empty());
  GVariant* vuoto = g_variant_ref_sink(g_variant_new("()"));
  GVariant* r2 = g_variant_ref_sink(niente.invoca(&f, vuoto));
  EXPECT_EQ(Stampa(r2), "()");
  EXPECT_EQ(f.visti, "niente");
  g_variant_unref(r2);
  g_variant_unref(vuoto);

  // A property's text that is not UTF-8 still travels (as the property reader gives it).
  Proprieta p = Leggibile<&Finto::Nome>("Nome");
  // The property reader hands back the raw bytes. TestoValido then replaces the single invalid
  // trailing byte with the three-byte sequence shown.
  EXPECT_EQ(TestoValido(p.leggi(&f)), "nome \xEF\xBF\xBD");
}

TEST(DbusTipi, TextsAreMadeValidForTheBus) {
  // ASCII and valid UTF-8 pass unchanged. Each invalid byte becomes one three-byte sequence. The
  // embedded NUL, which needs the length-3 constructor to survive, is replaced too, since D-Bus
  // strings cannot carry NUL.
  const struct {
    std::string in, out;
  } casi[] = {
      {"PRENOTAZIONE ACCETTATA", "PRENOTAZIONE ACCETTATA"},
      {"citt\xC3\xA0", "citt\xC3\xA0"},
      {"citt\xE0 \xE8", "citt\xEF\xBF\xBD \xEF\xBF\xBD"},
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(TestoValido(c.in), c.out) << c.in;
    // The string-to-variant conversion must give the same bytes as TestoValido, so no text can
    // reach g_variant unrepaired.
    GVariant* v = g_variant_ref_sink(Tipo<std::string>::Variante(c.in));
    EXPECT_EQ(std::string(g_variant_get_string(v, nullptr)), c.out);
    g_variant_unref(v);
  }
}

TEST(DbusTipi, PublishedClassesNameEveryArgumentAndDescribeValidInterfaces) {
  const auto& classi = ClassiEsportate();
  // Returns GDBus's parse error message, or "" when the XML parses. It frees whichever of the
  // error and the node info was produced.
  auto valida = [](const std::string& xml) {
    GError* err = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), &err);
    std::string motivo = err != nullptr ? err->message : "";
    if (err != nullptr) g_error_free(err);
    if (info != nullptr) g_dbus_node_info_unref(info);
    return motivo;
  };
  // The root description listing all classes must parse, and so must each class's own description
  // below.
  EXPECT_EQ(valida(IntrospezioneRadice(classi)), "");
  for (const auto& c : classi) {
    EXPECT_EQ(valida(IntrospezioneClasse(c)), "") << c.interfaccia;
    std::set<std::string> metodi;
    for (const auto& m : c.metodi) {
      // set::insert reports false on a duplicate, so a repeated method or argument name fails and
      // is named in the message.
      EXPECT_TRUE(metodi.insert(m.nome).second) << c.nome << " repeats " << m.nome;
      std::set<std::string> nomi;
      for (const auto& a : m.in) {
        EXPECT_FALSE(a.nome.empty()) << c.nome << "." << m.nome << " has an unnamed argument";
        EXPECT_TRUE(nomi.insert(a.nome).second) << c.nome << "." << m.nome << " repeats " << a.nome;
      }
    }
  }
}

TEST(DbusTipi, OptionalArgumentsTravelAsTextEmptyMeaningAbsent) {
  struct Opzioni {
    // The test expects every optional to travel as a string whatever its inner type, with empty
    // meaning absent. The non-const flag is in/out and comes back as text too.
    std::string Prova(const std::optional<std::string>& testo, std::optional<bool>& flag,
                      std::optional<std::int32_t> numero) {
      std::string r = (testo ? "[" + *testo + "]" : "-") + (flag ? (*flag ? "T" : "F") : "-") +
                      (numero ? std::to_string(*numero) : "-");
      // Flipped only when present, so "true" comes back as 'false' and an absent flag as ''.
      if (flag) flag = !*flag;
      return r;
    }
  } o;
  Metodo m = Esporta<&Opzioni::Prova>("Prova", {"testo", "flag", "numero"});
  EXPECT_EQ(FirmaIngresso(m), "(sss)");
  const struct {
    const char *testo, *flag, *numero, *risposta, *errore;
  } casi[] = {
      {"", "", "", "('---', '')", nullptr},
      {"UP", "true", "-7", "('[UP]T-7', 'false')", nullptr},
      {" ", "0", "2147483647", "('[ ]F2147483647', 'true')", nullptr},
      {"", "si", "", nullptr, "boolean"},
      {"", "", "12a", nullptr, "number"},
      {"", "", "2147483648", nullptr, "number"},
  };
  for (const auto& c : casi) {
    GVariant* in = g_variant_ref_sink(g_variant_new("(sss)", c.testo, c.flag, c.numero));
    // A value that does not convert makes invoca throw ArgomentoNonValido before Prova runs. Rows
    // with errore set must land in the catch, and their message must name the expected kind. Rows:
    // "si" is not a boolean, "12a" is not a number, and 2147483648 is one past the int32 maximum
    // while 2147483647 passes.
    try {
      GVariant* r = g_variant_ref_sink(m.invoca(&o, in));
      EXPECT_EQ(c.errore, nullptr) << c.flag << c.numero;
      if (c.risposta != nullptr) {
        EXPECT_EQ(Stampa(r), c.risposta);
      }
      g_variant_unref(r);
    } catch (const ArgomentoNonValido& e) {
      ASSERT_NE(c.errore, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.errore), std::string::npos) << e.what();
    }
    // The input is freed on both paths; the reply is freed only on the success path, because a
    // throw leaves none.
    g_variant_unref(in);
  }
}

// A driver created directly works on the process-wide session; without one it reports through the
// result fields, which its object publishes.
TEST(DbusTipi, DriverClassesPublishTheirWorkAndTheResultFields) {
  // Driver builds the published class from the short name "AGTP"; the check below shows the
  // interface name derived from it.
  Classe c = Driver<fendrix::clsAGTP>(
      "AGTP", {Esporta<&fendrix::clsAGTP::Work_AGTP>("Work_AGTP", {"XMLFilePath", "ResXSDPath", "FSend"})});
  EXPECT_EQ(c.interfaccia, "org.velmoria.Fendrix.AGTP_1");
  EXPECT_EQ(FirmaIngresso(c.metodi[0]), "(ssb)");
  GError* err = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(IntrospezioneClasse(c).c_str(), &err);
  ASSERT_NE(info, nullptr) << err->message;
  g_dbus_node_info_unref(info);

  // crea makes a new object with no session (sessione is null). crea must be paired with distruggi
  // at the end.
  Istanza i = c.crea();
  ASSERT_NE(i.oggetto, nullptr);
  EXPECT_EQ(i.sessione, nullptr);
  const std::string xml = fendrix::test::Source("examples/agtp/persona.xml");
  const std::string xsd = fendrix::test::Source("examples/schemas/");
  GVariant* in = g_variant_ref_sink(g_variant_new("(ssb)", xml.c_str(), xsd.c_str(), TRUE));
  GVariant* r = g_variant_ref_sink(c.metodi[0].invoca(i.oggetto, in));
  // Result 1, and the two string in/out arguments come back unchanged.
  EXPECT_EQ(Stampa(r), "(1, '" + xml + "', '" + xsd + "')");
  std::map<std::string, std::string> p;
  // Every published property is read through its own reader into a map, so a missing name would
  // compare as "".
  for (const auto& riga : c.proprieta) p[riga.nome] = riga.leggi(i.oggetto);
  EXPECT_EQ(p["GL_ESITO"], "Errore su codice funzione");
  EXPECT_EQ(p["GL_BLOCCO"], fendrix::GL_BLOCCO);
  g_variant_unref(r);
  g_variant_unref(in);
  // Releases the object made by crea above.
  c.distruggi(i.oggetto);
}

TEST(DbusTipi, NameSuffixes) {
  const struct {
    const char *suffisso, *nome;
  } casi[] = {
      {"", "org.velmoria.Fendrix.Brisco"},
      {"mario", "org.velmoria.Fendrix.Brisco.mario"},
      {"sportello_2", "org.velmoria.Fendrix.Brisco.sportello_2"},
      {"2sportello", ""},
      {"a.b", ""},
      {"mario rossi", ""},
  };
  // An empty suffix gives the bare service name; otherwise the suffix is appended after a dot. A
  // suffix that starts with a digit, contains a dot or contains a space yields "", since it cannot
  // form a single valid bus name element.
  for (const auto& c : casi) EXPECT_EQ(NomeServizio(c.suffisso), c.nome) << c.suffisso;
}

}  // namespace
