#pragma once
// What the storage block models share: the reach from a port value to its
// number, the reading of control inputs, the library's exceptions and
// warnings, the port-type switches by which a factory picks the template
// instance of its model, the shift register that holds delayed values and the
// value-with-valid-flag record of the registered memory outputs.
//
// Every model is a class template on its value type: sc_dt::sc_ufix (ports of
// kind OSRL_Unsigned), sc_dt::sc_fix (OSRL_Signed) or double (OSRL_Double).

#include "blockdex/blockdex.h"
#include "mex.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace pendric_storage {

using sc_dt::sc_fix;
using sc_dt::sc_ufix;

// ------------------------------------------------------------------ values

template <typename T>
struct value_kind;
template <>
struct value_kind<sc_ufix> {
  using type = OSRL_Unsigned;
};
template <>
struct value_kind<sc_fix> {
  using type = OSRL_Signed;
};
template <>
struct value_kind<double> {
  using type = OSRL_Double;
};

// The text of a range error of a port, extra-port or parameter list.
inline constexpr const char* kSubscriptError = "invalid vector<T> subscript";

// Element i of a list of port values: std::out_of_range past its end,
// std::invalid_argument for a port without a value.
inline OSRL_Type* element(const std::vector<OSRL_Type*>& values, std::size_t i) {
  if (i >= values.size()) throw std::out_of_range(kSubscriptError);
  OSRL_Type* value = values[i];
  if (!value) throw std::invalid_argument("Internal error: port " + std::to_string(i) + " has no value");
  return value;
}

// The number held by a port value of T's kind (std::bad_cast for another
// kind).
template <typename T>
T& value_of(OSRL_Type& value) {
  return dynamic_cast<typename value_kind<T>::type&>(value).value;
}

template <typename T>
T& port(const std::vector<OSRL_Type*>& values, std::size_t i) {
  return value_of<T>(*element(values, i));
}

// A control input: an unsigned fixed-point value, asserted when not 0.
inline bool control(const std::vector<OSRL_Type*>& inputs, std::size_t i) { return port<sc_ufix>(inputs, i) != 0; }

// The name under which messages give a value type.
template <typename T>
const char* type_name();
template <>
inline const char* type_name<sc_ufix>() {
  return "sc_dt::sc_ufix";
}
template <>
inline const char* type_name<sc_fix>() {
  return "sc_dt::sc_fix";
}
template <>
inline const char* type_name<double>() {
  return "double";
}

// ---------------------------------------------------------- messages

// A MATLAB warning: the model goes on.
inline void warn(const std::string& text) { mexWarnMsgTxt(text.c_str()); }

// A count as the messages write it: a signed 32-bit decimal number.
inline std::string count32(std::int64_t n) { return std::to_string(static_cast<std::int32_t>(n)); }
// A number written as an unsigned 32-bit decimal number.
inline std::string unsigned32(std::uint64_t n) { return std::to_string(static_cast<std::uint32_t>(n)); }

// A port format that no instance of the model accepts.
class unrecognised_type_exception : public std::exception {
public:
  const char* what() const noexcept override { return "Internal error: unrecognised port type"; }
};

// A port of a type that the model requires to be unsigned fixed point.
class OSRL_type_mismatch_exception : public std::exception {
public:
  explicit OSRL_type_mismatch_exception(std::string message_) : message(std::move(message_)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

template <typename Found>
[[noreturn]] void throw_type_mismatch() {
  throw OSRL_type_mismatch_exception(std::string("Internal error: type violated assertion (found ") +
                                     type_name<Found>() + ")");
}

// -------------------------------------------------------- type switches

// Builds M<T> for the value type that a switch chose.
template <template <typename> class M>
struct construct_one_param_model {
  template <typename T>
  Model* make() const {
    return new M<T>;
  }
};

// Fixed point only: 0 sc_ufix, 1 sc_fix.
template <typename Construct>
Model* type_switch(const Construct& construct, EPortType code) {
  switch (code) {
  case PORT_UFIX: return construct.template make<sc_ufix>();
  case PORT_SFIX: return construct.template make<sc_fix>();
  default: throw unrecognised_type_exception();
  }
}

// Fixed point or double: 0 sc_ufix, 1 sc_fix, 4 double.
template <typename Construct>
Model* type_switch_floating(const Construct& construct, EPortType code) {
  switch (code) {
  case PORT_UFIX: return construct.template make<sc_ufix>();
  case PORT_SFIX: return construct.template make<sc_fix>();
  case PORT_DOUBLE: return construct.template make<double>();
  default: throw unrecognised_type_exception();
  }
}

// The factory of a model on one value type, which the format of one port
// (Which: the port list's getter; Port: its index) selects, with double
// (Floating) or fixed point only.
template <template <typename> class M, bool Floating, EPortType (Blockdex::*Which)(int) const, int Port>
class OneParamFactory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex* block) override {
    EPortType code = (block->*Which)(Port);
    if constexpr (Floating) {
      return type_switch_floating(construct_one_param_model<M>(), code);
    } else {
      return type_switch(construct_one_param_model<M>(), code);
    }
  }
};

// A model's calls before a successful start are a programming error.
inline void require_started(bool started, const char* model) {
  if (!started) throw std::logic_error(std::string("Internal error: the ") + model + " model was not started");
}

// The predicate of the conditions: the type is unsigned fixed point.
struct is_unsigned {
  template <typename T>
  static constexpr bool holds = std::is_same_v<T, sc_ufix>;
};

// A restriction of the first or second template parameter of a
// two-parameter model; a type that breaks it is named in the mismatch.
template <typename Predicate>
struct first_param_condition {
  template <typename A, typename B>
  static constexpr bool holds = Predicate::template holds<A>;
  template <typename A, typename B>
  using found = A;
};

template <typename Predicate>
struct second_param_condition {
  template <typename A, typename B>
  static constexpr bool holds = Predicate::template holds<B>;
  template <typename A, typename B>
  using found = B;
};

// Builds M<A, B> from the two port codes, once both are accepted and the
// condition holds.
template <template <typename, typename> class M, typename Condition>
struct construct_two_param_model {
  static constexpr std::size_t arity = 2;
  EPortType codes[2];

  template <typename A, typename B>
  Model* make() const {
    if constexpr (Condition::template holds<A, B>) {
      return new M<A, B>;
    } else {
      throw_type_mismatch<typename Condition::template found<A, B>>();
    }
  }
};

// The end of a descent: every parameter is chosen.
struct Terminator {
  template <typename Construct, typename... Chosen>
  static Model* make(const Construct& construct) {
    return construct.template make<Chosen...>();
  }
};

// Chooses the template parameters one per step, in order, from the
// construction's codes: a code that the step does not accept raises
// unrecognised_type_exception before any later code is looked at.
template <bool Floating, typename Construct, typename... Chosen>
Model* descend(const Construct& construct) {
  constexpr std::size_t step = sizeof...(Chosen);
  if constexpr (step == Construct::arity) {
    return Terminator::make<Construct, Chosen...>(construct);
  } else {
    switch (construct.codes[step]) {
    case PORT_UFIX: return descend<Floating, Construct, Chosen..., sc_ufix>(construct);
    case PORT_SFIX: return descend<Floating, Construct, Chosen..., sc_fix>(construct);
    case PORT_DOUBLE:
      if constexpr (Floating) return descend<Floating, Construct, Chosen..., double>(construct);
      throw unrecognised_type_exception();
    default: throw unrecognised_type_exception();
    }
  }
}

template <typename Construct>
Model* recursive_descent(const Construct& construct) {
  return descend<false, Construct>(construct);
}

template <typename Construct>
Model* recursive_descent_floating(const Construct& construct) {
  return descend<true, Construct>(construct);
}

// ---------------------------------------------------- registers

// A value with a valid flag. Assignment converts the value into the target's
// format and copies the flag.
template <typename T>
struct ValidEntry {
  ValidEntry(const T& value_, bool valid_) : value(value_), valid(valid_) {}
  ValidEntry(const ValidEntry&) = default;
  ValidEntry& operator=(const ValidEntry& other) {
    value = other.value;
    valid = other.valid;
    return *this;
  }

  T value;
  bool valid;
};

// A chain of `depth` register stages, each a copy of the value the register
// was built from (for fixed point: in its format). An active clock shifts a
// value in at the front, converted into that format, and drops the oldest
// stage; a clear loads every stage with the reset value. A register whose
// depth is 0 or negative ignores every clock.
//
// The stages are a ring: a clock writes one slot and moves the front, so it
// costs the same at every depth and allocates nothing.
template <typename T>
class ShiftRegister {
public:
  ShiftRegister(std::int32_t depth_, const T& initial)
      : depth(depth_), reset_value(initial), stages(depth_ > 0 ? static_cast<std::size_t>(depth_) : 0, initial) {}
  ShiftRegister(const ShiftRegister&) = delete;
  ShiftRegister& operator=(const ShiftRegister&) = delete;

  void advance(const T& value, bool active, bool clear) {
    if (depth <= 0) return;
    if (clear) {
      for (T& stage : stages) stage = reset_value;
    } else if (active) {
      front = front == 0 ? stages.size() - 1 : front - 1;
      stages[front] = value;
    }
  }

  // Loads one stage directly (a parallel load).
  void set(std::size_t position, const T& value) {
    if (position >= stages.size()) throw std::out_of_range(kSubscriptError);
    std::size_t i = front + position;
    stages[i >= stages.size() ? i - stages.size() : i] = value;
  }

  // The stage `position` clocks behind the front (0 the newest).
  const T& at(std::size_t position) const {
    if (position >= stages.size()) throw std::out_of_range(kSubscriptError);
    std::size_t i = front + position;
    return stages[i >= stages.size() ? i - stages.size() : i];
  }

  // The oldest stage: the value that entered `depth` active clocks ago.
  const T& output() const {
    if (stages.empty()) throw std::logic_error("Internal error: a shift register without stages has no output");
    return at(stages.size() - 1);
  }

  std::size_t size() const { return stages.size(); }

  const std::int32_t depth;
  const T reset_value;

private:
  std::deque<T> stages;
  std::size_t front = 0;
};

} // namespace pendric_storage
