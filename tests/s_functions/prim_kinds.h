#pragma once
// The value types of the operator and delegate tests: the built-in single
// and double, the legacy fixed type and the wide working precision of the
// functions of pi*x; a quiet NaN and the infinity; double port values.

#include <gmpxx.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "simulation/port_values.h"
#include "simulation/value_types.h"

namespace mqx_prim_testing {

inline const simulation::VarType* const kSingle = &simulation::SysSingleType::builtIn;
inline const simulation::VarType* const kDouble = &simulation::SysDoubleType::builtIn;
inline const simulation::VarType* const kFixed = &simulation::WideFixedType::legacy;
inline const simulation::VarFloatType kSilver("floatSilver", 23, 1000, false);

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// A double port value: written with its port type, read from its pattern.
inline void putDouble(simulation::WideTypedFormat& w, double v) {
  simulation::IEEE_Double(v).Set(w);
  w.setSimPortType(simulation::SPT_DOUBLE);
}
inline double doubleAt(const simulation::WideTypedFormat& w) {
  mpz_class z(w.m_value);
  std::uint64_t bits = 0;
  mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, z.get_mpz_t());
  return std::bit_cast<double>(bits);
}
// Equal patterns, every NaN counting as one value.
inline bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace mqx_prim_testing
