// Hand-selected test vectors: how many each component has, and their input
// values as doubles, one group of one value per input port per test.

#include <limits>
#include <map>

#include "cmd_tools/stimulus_generators.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct HandTestValues {
  // Values per test: the number of input ports of the component.
  int ports;
  std::vector<double> values;
};

// Arguments of the trigonometric functions (and of the reciprocal): zeros,
// tiny values, the fractions of pi where results are exact or poles, and
// large arguments where the range reduction must keep many bits of pi.
const std::vector<double> kTrigonometric36 = {
    0.0, -0.0,                                   // signed zero results
    1e-8, -1e-8,                                 // sin x = x, cos x = 1 at the last bit
    0.5235987755982988,                          // pi/6: sin = 1/2
    0.7853981633974483,                          // pi/4: tan = 1
    1.0471975511965976,                          // pi/3
    1.5707963267948966,                          // pi/2: cos near 0, tan pole
    2.0943951023931957,                          // 2pi/3
    2.356194490192345,                           // 3pi/4
    3.141592653589793,                           // pi: sin near 0
    4.71238898038469,                            // 3pi/2
    6.283185307179586,                           // 2pi
    -1.5707963267948966, -3.141592653589793,     // negative multiples
    0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, -1.0,  // plain values; halves are the poles of cot(pi x)
    10.0, 22.0,                                  // 22 is close to 7 pi
    100.0, 355.0,                                // 355 is close to 113 pi
    710.0, 1000.0, 1e4, 1e5, 1e6,                // arguments needing a long reduction
    1048576.0,                                   // 2^20
    6.0,                                         // close to 2 pi from below
};

const std::map<componentType, HandTestValues>& handTestTable() {
  using namespace componentCode;
  static const std::map<componentType, HandTestValues> table = {
      // Adder: exact cancellation, cancellation with a normalising shift, an
      // operand below the rounding range, the sign of a zero sum, a carry
      // into the next binade.
      {FPAdd, {2, {1.0, -1.0, 1.5, -1.25, 1.0, 1e-10, -0.0, -0.0, 1.75, 1.75}}},
      // Multiplier: (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24, a tie at 24 bits.
      {FPMul, {2, {1.000244140625, 1.000244140625}}},
      // Divider: inexact quotients, 0/0, x/0 of both signs, 0/x, inf/x,
      // inf/inf, an exact quotient.
      {FPDiv, {2, {1.0, 3.0, 2.0, 3.0, 0.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, -5.0, kInf, 2.0, kInf, kInf, 7.0, 7.0}}},
      // Adder-subtractor, the third input selecting the operation.
      {FPAddSub,
       {3, {6.39391e-32, -6.39391e-32, 0, 6.39391e-32, -6.39391e-32, 1, 160, -10, 0, 160, -10, 1, -9.2345, 1.1234, 0,
               -9.2345, 1.1234, 1}}},
      // Fused sum and difference: equal operands (difference 0), opposite
      // operands (sum 0), zeros of both signs, a tiny operand, infinities
      // (a NaN difference), a plain case.
      {FPFusedAddSub,
       {2, {1.0, 1.0, 1.0, -1.0, 0.0, 0.0, -0.0, 0.0, 1.5, 0.75, 1.0, 1e-10, kInf, 1.0, kInf, kInf, 3.0, -1.0}}},
      // Reciprocal: the trigonometric arguments (it has no hand-test count).
      {FPInverse, {1, kTrigonometric36}},
      // Square root of 2: an irrational result.
      {FPSqrt, {1, {2.0}}},
      // Round to integer: ties to even both ways, a negative tie to -0.
      {FPRint, {1, {2.5, 3.5, -0.5}}},
      // Remainder: both signs of the dividend, division by zero, an
      // infinite dividend, an infinite divisor.
      {FPMod, {2, {5.5, 2.0, -5.5, 2.0, 1.0, 0.0, kInf, 2.0, 3.0, kInf}}},
      // Positive difference of a smaller first operand: +0.
      {FPDim, {2, {2.0, 3.0}}},
      // Minimum and maximum (third input: the selection), with signed zeros,
      // NaN, opposite signs and infinities.
      {FPMinMaxFused,
       {3, {1.0, 2.0, 0, 1.0, 2.0, 1, -0.0, 0.0, 0, -0.0, 0.0, 1, kNaN, 1.0, 0, kNaN, 1.0, 1, -3.0, 2.0, 0,
                -3.0, 2.0, 1, kInf, -kInf, 0, kInf, -kInf, 1}}},
      {FPSinX, {1, kTrigonometric36}},
      {FPCosX, {1, kTrigonometric36}},
      {FPSinCosX, {1, kTrigonometric36}},
      {FPTanX, {1, kTrigonometric36}},
      {FPCotPiX, {1, kTrigonometric36}},
      // Cotangent next to its pole at pi.
      {FPCotX, {1, {3.141592653589793}}},
      // arctan(1)/pi = 1/4 exactly.
      {FPArctanPi, {1, {1.0}}},
      // tan(pi/2): the pole.
      {FPTanPiX, {1, {0.5}}},
      // expm1 of a tiny argument: the result is the argument.
      {FPExpM1, {1, {1e-10}}},
      // Fixed-point division with a remainder.
      {FXPDiv, {2, {7.0, 2.0}}},
      // Ends of the domain and an exact angle.
      {FPArcsinX, {1, {1.0, -1.0, 0.5}}},
      {FPArcsinPi, {1, {1.0, -0.5, 0.0}}},
      {FPArccosX, {1, {1.0, -1.0, 0.0}}},
      {FPArccosPi, {1, {1.0, -1.0, 0.5}}},
      // arctan(1) = pi/4, the limit at infinity, a tiny negative argument.
      {FPArctanX, {1, {1.0, kInf, -1e-10}}},
      // atan2(y, x) over signed zeros, infinities and the axes.
      {FPArctan2,
       {2, {0.0, 0.0, 0.0, -0.0, -0.0, 0.0, -0.0, -0.0, 1.0, 0.0, 1.0, -0.0, -1.0, 0.0, 0.0, 1.0, 0.0, -1.0,
                -0.0, -1.0, kInf, kInf, kInf, -kInf, -kInf, kInf, -kInf, -kInf, 1.0, kInf, 1.0, -kInf, kInf, 1.0,
                1.0, 1.0}}},
      // sin(pi x): integers give signed zeros, halves +-1, exact 1/2 at 1/6,
      // a tiny argument, a large half-integer.
      {FPSinPiX,
       {1, {0.0, -0.0, 0.5, 1.0, 1.5, 2.0, -0.5, 0.25, 0.16666666666666666, 1e-10, 1000000.5, 0.75}}},
      // cos(pi x): halves give zeros, integers +-1, exact 1/2 at 1/3.
      {FPCosPiX,
       {1, {0.0, 0.5, 1.0, 1.5, 2.0, -0.5, -1.0, 0.25, 0.3333333333333333, 1e-10, 1000000.5, 0.75}}},
      // hypot: an exact 5, infinity beats NaN, NaN, signed zeros, squares
      // that underflow and squares that overflow in single precision.
      {FPHypot, {2, {3.0, 4.0, kInf, kNaN, kNaN, 1.0, 0.0, -0.0, 1e-25, 1e-25, 1e20, 1e20}}},
      // ln of 0.25 to 2 in steps of 0.25.
      {FPLn, {1, {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}}},
      // 10^x: exact powers, a square root, overflow and underflow of single
      // precision, a tiny argument, log10(2), a negative zero.
      {FPExp10,
       {1, {0.0, 1.0, 2.0, -1.0, 0.5, 10.0, -10.0, 38.5, -46.0, 1e-10, 0.3010299956639812, -0.0, 3.0}}},
      // e^x: zeros, small integers and halves, the overflow threshold of
      // single precision and just above it, the smallest normal and the
      // subnormal range of single precision and underflow, the same for
      // double precision, tiny arguments, ln 2, infinities and NaN.
      {FPExp,
       {1, {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 10.0, -10.0, 88.72283935546875, 89.0, -87.33654475055311,
                -103.97207708399179, -104.0, 709.782712893384, 710.0, -745.1332191019412, 1e-10, -1e-10,
                0.6931471805599453, kInf, -kInf, kNaN}}},
      // powr: 0^0 and 1^inf are NaN; 2^0.5.
      {FPPowr, {2, {0.0, 0.0, 1.0, kInf, 2.0, 0.5}}},
      // pow: signed zeros and +-4 to the powers +-3, and (-1)^1620.
      {FPPow,
       {2, {0.0, 3.0, 0.0, -3.0, -0.0, 3.0, -0.0, -3.0, 4.0, 3.0, 4.0, -3.0, -4.0, 3.0, -4.0, -3.0, -1.0, 1620.0}}},
  };
  return table;
}

// Hand tests per component; a component not listed has none. FPRecipSqrt
// has a count and no values: every port gets NaN (a fixed-point port its
// maximum).
const std::map<componentType, int>& handTestCounts() {
  using namespace componentCode;
  static const std::map<componentType, int> counts = {
      {FPAdd, 5},       {FPMul, 1},       {FPDiv, 9},      {FPAddSub, 6},   {FPFusedAddSub, 9}, {FPSqrt, 1},
      {FPRecipSqrt, 1}, {FPRint, 3},      {FPMod, 5},      {FPDim, 1},      {FPMinMaxFused, 10}, {FPSinX, 36},
      {FPCosX, 36},     {FPSinCosX, 36},  {FPTanX, 36},    {FPCotPiX, 36},  {FPCotX, 1},        {FPArctanPi, 1},
      {FPTanPiX, 1},    {FPExpM1, 1},     {FXPDiv, 1},     {FPArcsinX, 3},  {FPArcsinPi, 3},    {FPArccosX, 3},
      {FPArccosPi, 3},  {FPArctanX, 3},   {FPArctan2, 18}, {FPSinPiX, 12},  {FPCosPiX, 12},     {FPHypot, 6},
      {FPLn, 8},        {FPExp10, 13},    {FPExp, 23},     {FPPowr, 3},     {FPPow, 9},
  };
  return counts;
}

} // namespace

int getHandTestCount(componentType component) {
  const auto& counts = handTestCounts();
  const auto it = counts.find(component);
  return it == counts.end() ? 0 : it->second;
}

const std::vector<double>& handTestValues(componentType component, int& portsPerTest) {
  static const std::vector<double> none;
  const auto& table = handTestTable();
  if (auto it = table.find(component); it != table.end()) {
    portsPerTest = it->second.ports;
    return it->second.values;
  }
  portsPerTest = 0;
  return none;
}
