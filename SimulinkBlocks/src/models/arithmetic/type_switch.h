#pragma once
// The factories' choice of a model template's instance from the block's
// port-type codes.
//
// A switch turns one code into a value type and calls a function object with
// it (as a type_tag): type_switch admits 0 (sc_ufix) and 1 (sc_fix),
// type_switch_floating also 4 (double); any other code raises that switch's
// own unrecognised_type_exception ("Internal error: unrecognised port type"),
// a class local to the switch, so callers catch it as a std::exception only.
//
// A descent resolves a list of codes one after the other, each through the
// same switch, appending the chosen type to the types chosen so far; when no
// code remains it hands all chosen types, in order, to the function object it
// wraps. So the first inadmissible code in parameter order is reported before
// anything else is looked at.
//
// The wrapped function object is a construct (a new default-constructed
// instance of the model template on the chosen types) or a condition around a
// construct, which builds only the combinations its predicate admits and
// raises OSRL_type_mismatch_exception for the others.

#include "model_helpers.h"

#include <array>
#include <cstddef>
#include <type_traits>

template <typename T>
using type_tag = std::type_identity<T>;

// The value types chosen so far, in parameter order.
template <typename... T>
struct type_list {};

template <typename F>
Model* type_switch(int code, const F& f) {
  class unrecognised_type_exception : public std::exception {
  public:
    const char* what() const noexcept override { return "Internal error: unrecognised port type"; }
  };
  switch (code) {
  case PORT_UFIX: return f(type_tag<sc_dt::sc_ufix>{});
  case PORT_SFIX: return f(type_tag<sc_dt::sc_fix>{});
  default: throw unrecognised_type_exception();
  }
}

template <typename F>
Model* type_switch_floating(int code, const F& f) {
  class unrecognised_type_exception : public std::exception {
  public:
    const char* what() const noexcept override { return "Internal error: unrecognised port type"; }
  };
  switch (code) {
  case PORT_UFIX: return f(type_tag<sc_dt::sc_ufix>{});
  case PORT_SFIX: return f(type_tag<sc_dt::sc_fix>{});
  case PORT_DOUBLE: return f(type_tag<double>{});
  default: throw unrecognised_type_exception();
  }
}

// Resolves codes[sizeof...(Chosen)] onwards; called with the type of the code
// before them.
template <bool Floating, std::size_t N, typename Final, typename... Chosen>
class descent {
public:
  descent(const std::array<int, N>& codes, const Final& final) : codes_(codes), final_(final) {}

  template <typename T>
  Model* operator()(type_tag<T>) const {
    if constexpr (sizeof...(Chosen) + 1 == N) {
      return final_(type_list<Chosen..., T>{});
    } else {
      descent<Floating, N, Final, Chosen..., T> next(codes_, final_);
      int code = codes_[sizeof...(Chosen) + 1];
      if constexpr (Floating)
        return type_switch_floating(code, next);
      else
        return type_switch(code, next);
    }
  }

private:
  const std::array<int, N>& codes_;
  const Final& final_;
};

template <std::size_t N, typename Final, typename... Chosen>
using recursive_descent = descent<false, N, Final, Chosen...>;

template <std::size_t N, typename Final, typename... Chosen>
using recursive_descent_floating = descent<true, N, Final, Chosen...>;

// The model of the codes, in parameter order, with codes 0 and 1 (and 4 for
// the floating form).
template <std::size_t N, typename Final>
Model* switch_types(const std::array<int, N>& codes, const Final& final) {
  static_assert(N >= 1);
  return type_switch(codes[0], recursive_descent<N, Final>(codes, final));
}

template <std::size_t N, typename Final>
Model* switch_types_floating(const std::array<int, N>& codes, const Final& final) {
  static_assert(N >= 1);
  return type_switch_floating(codes[0], recursive_descent_floating<N, Final>(codes, final));
}

// ------------------------------------------------------------- constructs

template <template <typename> class M>
struct construct_one_param_model {
  template <typename T1>
  Model* operator()(type_list<T1>) const {
    return new M<T1>();
  }
};

template <template <typename, typename> class M>
struct construct_two_param_model {
  template <typename T1, typename T2>
  Model* operator()(type_list<T1, T2>) const {
    return new M<T1, T2>();
  }
};

template <template <typename, typename, typename> class M>
struct construct_three_param_model {
  template <typename T1, typename T2, typename T3>
  Model* operator()(type_list<T1, T2, T3>) const {
    return new M<T1, T2, T3>();
  }
};

template <template <typename, typename, typename, typename> class M>
struct construct_four_param_model {
  template <typename T1, typename T2, typename T3, typename T4>
  Model* operator()(type_list<T1, T2, T3, T4>) const {
    return new M<T1, T2, T3, T4>();
  }
};

// ------------------------------------------------------------- predicates

// The second type is sc_ufix (the first is free).
template <typename T>
struct is_unsigned : std::is_same<T, sc_dt::sc_ufix> {};

template <typename A, typename B>
struct same_two_types : std::is_same<A, B> {};

// Both sc_ufix, or neither.
template <typename A, typename B>
struct double_width
    : std::bool_constant<std::is_same_v<A, sc_dt::sc_ufix> == std::is_same_v<B, sc_dt::sc_ufix>> {};

template <typename... T>
inline constexpr bool all_or_no_ufix = ((std::is_same_v<T, sc_dt::sc_ufix> && ...)) ||
                                       ((!std::is_same_v<T, sc_dt::sc_ufix> && ...));

template <typename A, typename B, typename C>
struct same_three_types : std::bool_constant<all_or_no_ufix<A, B, C>> {};

template <typename A, typename B, typename C>
struct valid_sqrt_ports : std::bool_constant<std::is_same_v<A, sc_dt::sc_ufix> && std::is_same_v<B, sc_dt::sc_ufix> &&
                                             std::is_same_v<C, sc_dt::sc_ufix>> {};

template <typename A, typename B, typename C, typename D>
struct same_four_types : std::bool_constant<all_or_no_ufix<A, B, C, D>> {};

// ------------------------------------------------------------- conditions

// Admits the types whose second one the predicate admits; the mismatch names
// the second type alone.
template <template <typename> class Predicate, typename Construct>
struct second_param_condition {
  template <typename T1, typename T2>
  Model* operator()(type_list<T1, T2> types) const {
    if constexpr (Predicate<T2>::value)
      return Construct()(types);
    else
      throw_type_mismatch<T2>();
  }
};

template <template <typename, typename> class Predicate, typename Construct>
struct two_param_condition {
  template <typename T1, typename T2>
  Model* operator()(type_list<T1, T2> types) const {
    if constexpr (Predicate<T1, T2>::value)
      return Construct()(types);
    else
      throw_type_mismatch<T1, T2>();
  }
};

template <template <typename, typename, typename> class Predicate, typename Construct>
struct three_param_condition {
  template <typename T1, typename T2, typename T3>
  Model* operator()(type_list<T1, T2, T3> types) const {
    if constexpr (Predicate<T1, T2, T3>::value)
      return Construct()(types);
    else
      throw_type_mismatch<T1, T2, T3>();
  }
};

template <template <typename, typename, typename, typename> class Predicate, typename Construct>
struct four_param_condition {
  template <typename T1, typename T2, typename T3, typename T4>
  Model* operator()(type_list<T1, T2, T3, T4> types) const {
    if constexpr (Predicate<T1, T2, T3, T4>::value)
      return Construct()(types);
    else
      throw_type_mismatch<T1, T2, T3, T4>();
  }
};
