// Full-precision output types of the primitive blocks.

#include "mqx_prim_typeprop.h"

#include <algorithm>
#include <climits>

#include "simulation/amath.h"

namespace {

// The rules below ask this instead of reading isSigned, so a Boolean with that flag set still
// counts as unsigned.
bool isSignedInput(const PDataType& p) { return p.isSigned && !p.isBoolean; }
// Includes the sign bit of a signed type, and is negative when the fraction exceeds the width:
// width 4, fraction 6 gives -2.
int intBitsOf(const PDataType& p) { return p.width - p.frac; }

PropResult fixedType(int width, int frac, bool isSigned) {
  PropResult r;
  r.width = width;
  r.frac = frac;
  r.isSigned = isSigned;
  return r;
}

PropResult booleanType() {
  PropResult r = fixedType(1, 0, false);
  r.boolean = true;
  return r;
}

PropResult sameAs(const PDataType& in) {
  // Tested first because fixedType would drop the Boolean flag.
  if (in.isBoolean) return booleanType();
  return fixedType(in.width, in.frac, isSignedInput(in));
}

// ceil(log2 n) for n >= 1.
int ceilLog2(int n) { return n <= 1 ? 0 : static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(n - 1))); }

// The sum of inputs: the largest fraction, and the integer bits of the
// widest signed and unsigned inputs, the unsigned ones one bit more when
// a signed input is present (they need a sign bit).
PropResult sumType(const std::vector<PDataType>& in, int growth, int input0VectorWidth) {
  // INT_MIN marks a group without inputs and loses every max. The list must not be empty, which
  // the caller checks.
  int frac = INT_MIN, is = INT_MIN, iu = INT_MIN;
  bool anySigned = false;
  for (const PDataType& p : in) {
    frac = std::max(frac, p.frac);
    int& widest = isSignedInput(p) ? is : iu;
    widest = std::max(widest, intBitsOf(p));
    anySigned = anySigned || isSignedInput(p);
  }
  // The guard leaves the marker alone when no unsigned input exists. Signed width 8, fraction 4 (4
  // integer bits) with unsigned width 8, fraction 2 (6, raised to 7) gives 4 + 7 = 11 bits.
  if (anySigned && iu != INT_MIN) ++iu;
  int width = frac + std::max(is, iu);
  // A single input is summed over its vector elements, so these set the growth: 5 elements add 3
  // bits, as 5 separate inputs would.
  if (growth) width += ceilLog2(in.size() == 1 ? std::max(input0VectorWidth, 1) : static_cast<int>(in.size()));
  return fixedType(width, frac, anySigned);
}

// The difference of two inputs; signedOr gives the signedness as the
// inputs' or (minimum and maximum) instead of "signed when grown".
PropResult differenceType(const PDataType& a, const PDataType& b, int growth, bool signedOr) {
  int t = growth;
  // With mixed signs, the unsigned side needs a sign bit unless the signed side already has more
  // integer bits. Signed 8 and unsigned 8 bits without fraction give 9 bits; signed 8 and unsigned
  // 6 stay at 8.
  if ((isSignedInput(a) && !isSignedInput(b) && intBitsOf(b) >= intBitsOf(a)) ||
      (!isSignedInput(a) && isSignedInput(b) && intBitsOf(a) >= intBitsOf(b)))
    ++t;
  const int frac = std::max(a.frac, b.frac);
  // Two unsigned 8-bit inputs with growth 1 become signed 9 bits for a difference, but stay
  // unsigned at 9 bits for minimum and maximum.
  const bool s = signedOr ? (isSignedInput(a) || isSignedInput(b)) : (t != 0 || isSignedInput(a) || isSignedInput(b));
  return fixedType(frac + std::max(intBitsOf(a), intBitsOf(b)) + t, frac, s);
}

} // namespace

std::optional<std::vector<PropResult>> inferFullPrecisionTypes(int kind, const std::vector<PDataType>& in,
                                                              int nOutputs, const PropContext& ctx) {
  // A negative count is clamped to zero, and an empty list is then returned, which is distinct
  // from nullopt.
  std::vector<PropResult> out(static_cast<size_t>(std::max(nOutputs, 0)));
  if (out.empty()) return out;
  PropResult r;
  bool all = false;  // every output receives the inferred type
  // at() throws when a kind reads an input that was not supplied.
  auto input = [&](size_t i) -> const PDataType& { return in.at(i); };
  switch (kind) {
  case 1: case 52:
    if (in.empty()) return std::nullopt;
    r = sumType(in, ctx.growth, ctx.input0VectorWidth);
    break;
  case 2:
    r = differenceType(input(0), input(1), ctx.growth, false);
    break;
  case 29: case 30: case 89: case 90:
    r = differenceType(input(0), input(1), ctx.growth, true);
    break;
  case 4: {
    const PDataType& a = input(0);
    const PDataType& b = input(1);
    // The width works out as the sum of both widths: 8 bits with fraction 3 times 6 bits with
    // fraction 2 gives 14 bits with fraction 5.
    r = fixedType(a.frac + b.frac + intBitsOf(a) + intBitsOf(b), a.frac + b.frac, isSignedInput(a) || isSignedInput(b));
    break;
  }
  case 7: case 53:
    r = fixedType(input(0).width + ctx.growth, input(0).frac, ctx.growth ? true : isSignedInput(input(0)));
    break;
  case 31:
    r = fixedType(input(0).width + (isSignedInput(input(0)) ? ctx.growth : 0), input(0).frac, isSignedInput(input(0)));
    break;
  case 8: case 9: case 10: case 11: case 34:
    r = booleanType();
    break;
  case 13: case 28: case 45: case 54:
    r = sameAs(input(0));
    all = true;
    break;
  case 26: case 60: case 88: case 111:
    // Unlike sameAs, a Boolean input comes out as a plain unsigned type of its width.
    r = fixedType(input(0).width, input(0).frac, isSignedInput(input(0)));
    break;
  case 48:
    // The result must hold the width itself as a value: an input of 8 bits needs 4.
    r = fixedType(static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(input(0).width))), 0, false);
    break;
  case 68: case 69: case 83:
    r = fixedType(input(0).frac + 2, input(0).frac, true);
    if (nOutputs == 2) all = true;
    break;
  case 22: {
    int m = 0;
    // The highest position wins, and m stays 0 without positions. For width 8 and fraction 3,
    // position -2 becomes 6, leaving width 2 and fraction 0.
    for (int p : ctx.positions) m = std::max(m, p < 0 ? p + input(0).width : p);
    r = fixedType(std::max(input(0).width - m, 1), std::max(input(0).frac - m, 0), isSignedInput(input(0)));
    break;
  }
  case 23:
    r = fixedType(ctx.valueCount, 0, false);
    break;
  case 5: case 24: case 35: case 38: case 46: case 113:  // from the value parameter or the inputs' vector widths
  case 3: case 6: case 12: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21: case 25:
  case 32: case 33: case 40: case 41: case 43: case 44: case 49: case 50: case 51: case 55: case 56: case 57:
  case 58: case 63: case 81: case 82: case 84: case 107: case 108: case 109: case 110:
  case 42: case 47: case 114:
    return std::nullopt;
  default:
    break;  // width 2, fraction 1
  }
  // A Boolean result stays Boolean even among float inputs.
  if (ctx.commonFloat && !r.boolean) r.floatType = ctx.commonFloat;
  r.fromInference = true;
  // Unless all is set, the other outputs keep the PropResult defaults with fromInference false.
  out[0] = r;
  if (all)
    for (PropResult& o : out) o = r;
  return out;
}
