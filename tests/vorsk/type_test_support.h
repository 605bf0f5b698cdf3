#pragma once
// Readable failure output for the number type tests.

#include <ostream>

#include "vorsk/types.h"

namespace vorsk {

inline void PrintTo(const NumTypeSpec& spec, std::ostream* os) {
  static const char* const names[] = {"INVALID", "UFIXED", "SFIXED", "SFLOAT_ANY", "SFLOAT_IEEE", "SFLOAT_FPLIB"};
  const int c = static_cast<int>(spec.typeClass());
  *os << (c >= 0 && c <= 5 ? names[c] : "?") << "(";
  if (spec.isFixed())
    *os << spec.intBits() << ", " << spec.fracBits();
  else
    *os << spec.significandWidth() << ", " << spec.exponentWidth();
  *os << ")";
  if (spec.isComplex()) *os << " complex";
  if (!spec.vectors().empty()) {
    *os << " [";
    for (std::size_t i = 0; i < spec.vectors().size(); ++i) *os << (i ? " " : "") << spec.vectors()[i];
    *os << "]";
  }
}

// A spec with the given complex flag and vector layers (innermost first).
inline NumTypeSpec decorated(NumTypeSpec spec, bool isComplex, std::initializer_list<int> layers = {}) {
  spec.setComplex(isComplex);
  for (int len : layers) spec.addVector(len);
  return spec;
}

} // namespace vorsk
