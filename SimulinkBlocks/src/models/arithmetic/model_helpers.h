#pragma once
// What every model of the arithmetic block library shares: the factories'
// type-mismatch exception, the port-value kind behind each value type, checked
// access to port values and control inputs, option tables, and the internal
// errors of the models.
//
// A model reaches a port value by a type-tested cast to the kind its template
// parameter selects (sc_ufix: OSRL_Unsigned, sc_fix: OSRL_Signed, double:
// OSRL_Double); a value of another kind, or a missing one, raises
// std::bad_cast. A position past the end of a port, extra-port or parameter
// list raises std::out_of_range "invalid vector<T> subscript". A violated limit
// of a model raises std::logic_error "Internal error: <condition>".

#include "blockdex/model.h"
#include "blockdex/osrl_type.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

// The exception of a factory whose condition refuses the port types it found.
// Its message names the value types in template-parameter order: one name in
// the singular wording, two to four in the plural, joined by ", " and a final
// " and ".
class OSRL_type_mismatch_exception : public std::exception {
public:
  explicit OSRL_type_mismatch_exception(const std::string& a)
      : message_("Internal error: type violated assertion (found " + a + ")") {}
  OSRL_type_mismatch_exception(const std::string& a, const std::string& b)
      : message_("Internal error: types violated assertion (found " + a + " and " + b + ")") {}
  OSRL_type_mismatch_exception(const std::string& a, const std::string& b, const std::string& c)
      : message_("Internal error: types violated assertion (found " + a + ", " + b + " and " + c + ")") {}
  OSRL_type_mismatch_exception(const std::string& a, const std::string& b, const std::string& c,
                               const std::string& d)
      : message_("Internal error: types violated assertion (found " + a + ", " + b + ", " + c + " and " + d + ")") {}

  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

namespace arithmetic {

using sc_dt::sc_fix;
using sc_dt::sc_fxval;
using sc_dt::sc_ufix;

// The port-value kind that carries a value type, and the type's name in the
// factories' messages.
template <typename T>
struct value_kind;

template <>
struct value_kind<sc_ufix> {
  using type = OSRL_Unsigned;
  static constexpr const char* name = "sc_dt::sc_ufix";
};

template <>
struct value_kind<sc_fix> {
  using type = OSRL_Signed;
  static constexpr const char* name = "sc_dt::sc_fix";
};

template <>
struct value_kind<double> {
  using type = OSRL_Double;
  static constexpr const char* name = "double";
};

template <typename T>
const char* type_name() {
  return value_kind<T>::name;
}

template <typename T>
inline constexpr bool is_double = std::is_same_v<T, double>;

template <typename T>
inline constexpr bool is_unsigned_fix = std::is_same_v<T, sc_ufix>;

inline const char* const kSubscript = "invalid vector<T> subscript";

// The element at a position of a port, extra-port or parameter list.
template <typename Element>
const Element& element_at(const std::vector<Element>& list, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= list.size()) throw std::out_of_range(kSubscript);
  return list[static_cast<std::size_t>(position)];
}

// The value held by a port value of T's kind.
template <typename T>
T& value_of(OSRL_Type* port) {
  if (!port) throw std::bad_cast();
  return dynamic_cast<typename value_kind<T>::type&>(*port).value;
}

// The value held by the port value at a position of a list.
template <typename T>
T& value_at(const std::vector<OSRL_Type*>& ports, int position) {
  return value_of<T>(element_at(ports, position));
}

// A control input counts as active when its unsigned value is not 0.
inline bool control_active(const std::vector<OSRL_Type*>& inputs, int position) {
  return value_at<sc_ufix>(inputs, position) != 0;
}

// An optional control input: absent (-1) gives `absent`.
inline bool control_or(const std::vector<OSRL_Type*>& inputs, int position, bool absent) {
  return position < 0 ? absent : control_active(inputs, position);
}

[[noreturn]] inline void internal_error(const std::string& condition) {
  throw std::logic_error("Internal error: " + condition);
}

// A limit of a model: std::logic_error "Internal error: <condition>" when it
// does not hold.
inline void require(bool holds, const char* condition) {
  if (!holds) internal_error(condition);
}

// The optional enable ("use_ena") and asynchronous clear ("use_aclr") inputs
// that follow a model's other inputs: each one present takes the next
// position from `next` on; an absent one is -1.
inline void number_enable_and_clear(const ParamMap& params, int next, std::int32_t& enable, std::int32_t& clear) {
  enable = params.get_bool("use_ena") ? next++ : -1;
  clear = params.get_bool("use_aclr") ? next : -1;
}

// Turns a text parameter into a small code: a table of (text, code) pairs
// looked up by subscript, so that a text outside the table selects code 0.
inline int option_code(std::initializer_list<std::pair<const char*, int>> pairs, const std::string& text) {
  std::map<std::string, int> table;
  for (const auto& [option, code] : pairs) table.emplace(option, code);
  return table[text];
}

// The leading decimal integer of a text as the C library's atoi reads it
// (leading white space, an optional sign, then the digits up to the first
// other character; 0 without digits), held to int's range where atoi's
// overflow is undefined.
inline int leading_integer(const std::string& text) {
  const long parsed = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(parsed, INT_MIN, INT_MAX));
}

// Sets a fixed-point value to one unit of its least significant bit.
inline void set_to_lsb(sc_dt::sc_fxnum& value) {
  value = 0;
  value[0] = true;
}

} // namespace arithmetic

// Throws the type-mismatch exception naming the given value types in order.
template <typename... T>
[[noreturn]] void throw_type_mismatch() {
  static_assert(sizeof...(T) >= 1 && sizeof...(T) <= 4);
  throw OSRL_type_mismatch_exception(arithmetic::type_name<T>()...);
}
