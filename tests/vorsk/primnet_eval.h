#pragma once
// A test-only evaluator of small fixed-point networks of primitive blocks:
// constants, the four rounding blocks, bit select, the compares, NOT, AND,
// OR, select and multiplexer, add, subtract, negate, absolute value,
// minimum, maximum and, given the wires' types, bit join, left barrel shift,
// the type-keeping raw right shift and the reinterpreting cast. Given values on some wires (the network's inputs), it
// computes the value of any wire the network drives, exactly, as a binary
// fixed-point number. Decomposition tests use it as an oracle: every input
// value of a small type is pushed through the network a handler built and
// compared with a direct computation of what the replaced block means.
//
// Values are small (they fit 62 bits at their fraction width); a block type
// or a configuration the evaluator does not know fails the test.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "vorsk/types.h"

namespace vorsk {
class Wire;
}

namespace primnet_eval {

// The exact value raw / 2^frac.
struct FixedValue {
  std::int64_t raw = 0;
  int frac = 0;
  bool valid = false;

  static FixedValue of(std::int64_t raw, int frac) { return FixedValue{raw, frac, true}; }
  // The same value at another fraction width; the value must be exact there.
  FixedValue at(int otherFrac) const;
  std::string text() const;
};

// Exact comparison of values (an invalid value equals only an invalid one).
bool operator==(const FixedValue& a, const FixedValue& b);
bool operator<(const FixedValue& a, const FixedValue& b);
inline bool operator!=(const FixedValue& a, const FixedValue& b) { return !(a == b); }

// Rounding of raw / 2^n to an integer (n > 0): towards minus infinity,
// towards zero, half up (biased) or half to even (unbiased).
enum class Rounding { TRUNC, TRUNC_TO_ZERO, BIASED, UNBIASED };
std::int64_t roundShift(std::int64_t raw, int n, Rounding rounding);

// The pattern of raw kept in width bits and read as signed or unsigned.
std::int64_t wrapTo(std::int64_t raw, int width, bool isSigned);

class NetworkEvaluator {
public:
  using TypeSource = std::function<vorsk::NumTypeSpec(const vorsk::Wire&)>;
  NetworkEvaluator() = default;
  // The wires' types, for the blocks whose result depends on widths.
  explicit NetworkEvaluator(TypeSource types) : mTypes(std::move(types)) {}
  // The value a network input carries.
  void setInput(const vorsk::Wire& wire, FixedValue value);
  // Forgets every value but the inputs'.
  void clearComputed();
  // The value on the wire, computed from the block that drives it.
  FixedValue value(const vorsk::Wire& wire);

private:
  FixedValue compute(const vorsk::Wire& wire);
  vorsk::NumTypeSpec typeOf(const vorsk::Wire& wire) const;

  TypeSource mTypes;

  std::map<const vorsk::Wire*, FixedValue> mInputs;
  std::map<const vorsk::Wire*, FixedValue> mComputed;
};

// What a converting cast from an input type to an output type means for one
// input value: rounding to the output's fraction bits, then saturation to
// the output's range (symmetric: the most negative value excluded) or,
// without saturation, wrapping into its width. clip tells whether the value
// was saturated.
enum class Saturation { NONE, SYMMETRIC, ASYMMETRIC };
struct CastResult {
  FixedValue value;
  bool clip = false;
};
CastResult referenceCast(FixedValue in, const vorsk::NumTypeSpec& outType, Rounding rounding, Saturation saturation);

} // namespace primnet_eval
