// How an automation object's operations and properties travel over D-Bus: each C++ argument type has
// its D-Bus type (boolean b, text s, 16-bit n, 32-bit i, enumerations as their numbers i), an argument
// taken by non-const reference is in/out (returned after the result), and one row binds an operation
// of a class to its D-Bus method:
//
//   Esporta<&clsPrenota::StopGlink>("StopGlink", {})
//
// The argument names are the ones the caller knows from the class's documentation.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace fendrix::dbus {

// D-Bus text must be UTF-8 without NUL: anything else is carried with replacement characters, never
// dropped and never a reason to fail the reply.
std::string TestoValido(const std::string& s);

template <class T, class = void>
struct Tipo;
template <>
struct Tipo<bool> {
  static constexpr const char* firma = "b";
  static bool Da(GVariant* v) { return g_variant_get_boolean(v) != FALSE; }
  static GVariant* Variante(bool x) { return g_variant_new_boolean(x ? TRUE : FALSE); }
};
template <>
struct Tipo<std::int16_t> {
  static constexpr const char* firma = "n";
  static std::int16_t Da(GVariant* v) { return g_variant_get_int16(v); }
  static GVariant* Variante(std::int16_t x) { return g_variant_new_int16(x); }
};
template <>
struct Tipo<std::int32_t> {
  static constexpr const char* firma = "i";
  static std::int32_t Da(GVariant* v) { return g_variant_get_int32(v); }
  static GVariant* Variante(std::int32_t x) { return g_variant_new_int32(x); }
};
template <>
struct Tipo<std::string> {
  static constexpr const char* firma = "s";
  static std::string Da(GVariant* v) { return g_variant_get_string(v, nullptr); }
  static GVariant* Variante(const std::string& x) { return g_variant_new_string(TestoValido(x).c_str()); }
};
// An enumeration travels as its number.
template <class E>
struct Tipo<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr const char* firma = "i";
  static E Da(GVariant* v) { return static_cast<E>(g_variant_get_int32(v)); }
  static GVariant* Variante(E x) { return g_variant_new_int32(static_cast<std::int32_t>(x)); }
};

// A caller's argument that cannot be what the operation takes (an optional number that is not one):
// the call fails with org.freedesktop.DBus.Error.InvalidArgs and nothing runs.
class ArgomentoNonValido : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An optional argument travels as text, empty meaning absent; its value as the text of the type
// (booleans "true"/"false" or "1"/"0", numbers in decimal digits).
template <class T>
struct Tipo<std::optional<T>> {
  static constexpr const char* firma = "s";
  static std::optional<T> Da(GVariant* v) {
    const std::string s = g_variant_get_string(v, nullptr);
    if (s.empty()) return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
      return s;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (s == "true" || s == "True" || s == "1") return true;
      if (s == "false" || s == "False" || s == "0") return false;
      throw ArgomentoNonValido("\"" + s + "\" is not a boolean (true, false, 1, 0 or empty)");
    } else {
      std::size_t fine = 0;
      long long n = 0;
      try {
        n = std::stoll(s, &fine);
      } catch (const std::exception&) {
        fine = 0;
      }
      if (fine != s.size() || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        throw ArgomentoNonValido("\"" + s + "\" is not a number of the argument's size");
      return static_cast<T>(n);
    }
  }
  static GVariant* Variante(const std::optional<T>& x) {
    if (!x) return g_variant_new_string("");
    if constexpr (std::is_same_v<T, std::string>) {
      return Tipo<std::string>::Variante(*x);
    } else if constexpr (std::is_same_v<T, bool>) {
      return g_variant_new_string(*x ? "true" : "false");
    } else {
      return g_variant_new_string(std::to_string(*x).c_str());
    }
  }
};

// An argument taken by non-const reference comes back to the caller after the result.
template <class A>
inline constexpr bool kInOut = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

struct Argomento {
  std::string nome;
  std::string firma;
};

// One D-Bus method of an exported class: in arguments, out values (the result first, then every
// in/out argument) and the call on an object of the class (type-erased).
struct Metodo {
  std::string nome;
  std::vector<Argomento> in, out;
  GVariant* (*invoca)(void* oggetto, GVariant* parametri) = nullptr;  // returns a floating tuple
};

// One read-only text property of an exported class.
struct Proprieta {
  std::string nome;
  std::string (*leggi)(void* oggetto) = nullptr;
};

namespace detail {

template <class F>
struct Firma;
template <class C, class R, class... A>
struct Firma<R (C::*)(A...)> {
  using Classe = C;
  using Ritorno = R;
  using Argomenti = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Firma<R (C::*)(A...) const> : Firma<R (C::*)(A...)> {};

template <class A>
using Valore = std::remove_cv_t<std::remove_reference_t<A>>;

template <auto M, class C, class R, class... A, std::size_t... I>
GVariant* Invoca(void* oggetto, GVariant* parametri, std::tuple<A...>*, std::index_sequence<I...>) {
  [[maybe_unused]] auto leggi = [parametri](std::size_t i, auto* tipo) {
    using T = std::remove_pointer_t<decltype(tipo)>;
    // The child is released even when the caller's value cannot be taken.
    std::unique_ptr<GVariant, void (*)(GVariant*)> v(g_variant_get_child_value(parametri, i),
                                                     g_variant_unref);
    return Tipo<T>::Da(v.get());
  };
  std::tuple<Valore<A>...> valori{leggi(I, static_cast<Valore<A>*>(nullptr))...};
  C& o = *static_cast<C*>(oggetto);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_TUPLE);
  if constexpr (std::is_void_v<R>) {
    (o.*M)(std::get<I>(valori)...);
  } else {
    R r = (o.*M)(std::get<I>(valori)...);
    g_variant_builder_add_value(&b, Tipo<Valore<R>>::Variante(r));
  }
  (
      [&] {
        if constexpr (kInOut<A>)
          g_variant_builder_add_value(&b, Tipo<Valore<A>>::Variante(std::get<I>(valori)));
      }(),
      ...);
  return g_variant_builder_end(&b);
}

template <class... A, std::size_t... I>
void Descrivi(Metodo& m, const std::vector<std::string>& nomi, std::tuple<A...>*, std::index_sequence<I...>) {
  (m.in.push_back({nomi.at(I), Tipo<Valore<A>>::firma}), ...);
  (
      [&] {
        if constexpr (kInOut<A>) m.out.push_back({nomi.at(I), Tipo<Valore<A>>::firma});
      }(),
      ...);
}

}  // namespace detail

// The D-Bus method of member operation M, its arguments named in their order (an argument left
// unnamed is reported by the test of the published tables).
template <auto M>
Metodo Esporta(const char* nome, std::initializer_list<const char*> nomiArgomenti) {
  using F = detail::Firma<decltype(M)>;
  using Args = typename F::Argomenti;
  constexpr auto n = std::tuple_size_v<Args>;
  Metodo m;
  m.nome = nome;
  std::vector<std::string> nomi(nomiArgomenti.begin(), nomiArgomenti.end());
  nomi.resize(n);
  if constexpr (!std::is_void_v<typename F::Ritorno>)
    m.out.push_back({"result", Tipo<detail::Valore<typename F::Ritorno>>::firma});
  detail::Descrivi(m, nomi, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
  m.invoca = [](void* oggetto, GVariant* parametri) {
    return detail::Invoca<M, typename F::Classe, typename F::Ritorno>(
        oggetto, parametri, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
  };
  return m;
}

// The property of getter G (a const member returning text).
template <auto G>
Proprieta Leggibile(const char* nome) {
  using C = typename detail::Firma<decltype(G)>::Classe;
  return {nome, [](void* oggetto) -> std::string { return (static_cast<C*>(oggetto)->*G)(); }};
}

// The D-Bus signature of the in arguments, e.g. "(bssbn)".
std::string FirmaIngresso(const Metodo& m);

}  // namespace fendrix::dbus
