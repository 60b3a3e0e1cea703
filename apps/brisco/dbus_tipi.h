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
    GVariant* v = g_variant_get_child_value(parametri, i);
    T x = Tipo<T>::Da(v);
    g_variant_unref(v);
    return x;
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

// The D-Bus method of member operation M, its arguments named in their order. Unnamed arguments are a
// build error caught at start-up by the introspection test.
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
