// Full-precision output types of the primitive blocks.

#include "mqx_prim_typeprop.h"

#include <algorithm>
#include <climits>

#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/amath.h"

namespace {

// Derives the output formats of a block from its input formats, and merges and checks port
// dimensions and complexity. inferFullPrecisionTypes picks a rule by block kind, builds a result
// with the small helpers and passes it through finish() before storing it. Formats are a total
// width and a fraction, the integer bits being the difference, with a sign bit counted among them.
// A Boolean input counts as unsigned whatever its sign flag says. The dimension and complexity
// functions stand apart from the type rules and work only on their arguments, reporting conflicts
// as keyed errors.
bool isSignedInput(const PDataType& p) { return p.isSigned && !p.isBoolean; }
// Includes the sign bit, and is negative when the fraction exceeds the width: width 8 with
// fraction 10 gives -2.
int intBitsOf(const PDataType& p) { return p.width - p.frac; }

PropResult fixedType(int width, int frac, bool isSigned) {
  PropResult r;
  r.width = width;
  r.frac = frac;
  r.isSigned = isSigned;
  return r;
}

// The flag, not the one-bit width, makes the type Boolean; it also keeps finish() from attaching a
// float type.
PropResult booleanType() {
  PropResult r = fixedType(1, 0, false);
  r.boolean = true;
  return r;
}

PropResult sameAs(const PDataType& in) {
  if (in.isBoolean) return booleanType();
  return fixedType(in.width, in.frac, isSignedInput(in));
}

// ceil(log2 n) for n >= 1.
int ceilLog2(int n) {
  // Counts the bits of n - 1, so that exact powers do not round up: 4 gives 2 and 5 gives 3.
  return n <= 1 ? 0 : static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(n - 1)));
}

// The sum of inputs: the largest fraction, and the integer bits of the
// widest signed and unsigned inputs, the unsigned ones one bit more when
// a signed input is present (they need a sign bit).
PropResult sumType(const std::vector<PDataType>& in, int growth, int input0VectorWidth) {
  int frac = INT_MIN, is = INT_MIN, iu = INT_MIN;
  bool anySigned = false;
  for (const PDataType& p : in) {
    frac = std::max(frac, p.frac);
    int& widest = isSignedInput(p) ? is : iu;
    widest = std::max(widest, intBitsOf(p));
    anySigned = anySigned || isSignedInput(p);
  }
  // INT_MIN marks a side without inputs, which must not gain a sign bit. Signed and unsigned
  // inputs of width 8 and fraction 4 have 4 integer bits each; the unsigned side becomes 5, so the
  // sum is 9 bits wide before growth.
  if (anySigned && iu != INT_MIN) ++iu;
  int width = frac + std::max(is, iu);
  // Growth is only a switch here. One input means a sum over its vector elements, so width 8 adds
  // 3 bits; otherwise the number of inputs counts, and 3 inputs add 2 bits.
  if (growth) width += ceilLog2(in.size() == 1 ? std::max(input0VectorWidth, 1) : static_cast<int>(in.size()));
  return fixedType(width, frac, anySigned);
}

// The difference of two inputs; signedOr gives the signedness as the
// inputs' or (minimum and maximum) instead of "signed when grown".
PropResult differenceType(const PDataType& a, const PDataType& b, int growth, bool signedOr) {
  int t = growth;
  // An unsigned operand with at least as many integer bits as the signed one needs one more bit to
  // fit a signed result: 4 against 4 gives 5.
  if ((isSignedInput(a) && !isSignedInput(b) && intBitsOf(b) >= intBitsOf(a)) ||
      (!isSignedInput(a) && isSignedInput(b) && intBitsOf(a) >= intBitsOf(b)))
    ++t;
  const int frac = std::max(a.frac, b.frac);
  // Two unsigned 8-bit integers with growth 1 give 9 signed bits for a subtraction, whose result
  // may be negative, but 9 unsigned bits under signedOr.
  const bool s = signedOr ? (isSignedInput(a) || isSignedInput(b)) : (t != 0 || isSignedInput(a) || isSignedInput(b));
  return fixedType(frac + std::max(intBitsOf(a), intBitsOf(b)) + t, frac, s);
}

// Largest fraction and largest integer bits among the signed and among the
// unsigned inputs of a set; a side without inputs stays at INT_MIN.
struct Widest {
  int frac = INT_MIN, is = INT_MIN, iu = INT_MIN;
  // allSigned starts true and means something only once an input has been added.
  bool anySigned = false, allSigned = true;
  void add(const PDataType& p) {
    frac = std::max(frac, p.frac);
    int& widest = isSignedInput(p) ? is : iu;
    widest = std::max(widest, intBitsOf(p));
    anySigned = anySigned || isSignedInput(p);
    allSigned = allSigned && isSignedInput(p);
  }
};

// Add/subtract of two inputs with a sign bit whenever either may be negative.
PropResult addSubType(const PDataType& a, const PDataType& b, int growth) {
  int t = growth;
  bool s = false;
  if (growth || isSignedInput(a) || isSignedInput(b)) {
    s = true;
    // The extra bit is the sign bit of an unsigned operand that is the widest. Two unsigned 8-bit
    // integers with growth 1 reach t = 2 and 10 signed bits, enough for both 510 and -255; without
    // growth they stay at 8 unsigned bits.
    if ((!isSignedInput(a) && intBitsOf(a) >= intBitsOf(b)) || (!isSignedInput(b) && intBitsOf(b) >= intBitsOf(a))) ++t;
  }
  const int frac = std::max(a.frac, b.frac);
  return fixedType(frac + std::max(intBitsOf(a), intBitsOf(b)) + t, frac, s);
}

// The smallest format of the value parameter (real and imaginary parts).
void valueType(const PropContext& ctx, int& width, int& frac, bool& isSigned) {
  // One length is passed for both parts, so a non-empty imaginary part must be as long as the real
  // part.
  determineBestDataTypeForVectorComplex(ctx.valueReal.data(), ctx.valueImag.empty() ? nullptr : ctx.valueImag.data(),
                                        ctx.valueReal.size(), width, frac, isSigned);
}

// A result that outputs receive: float inputs give the common float type
// (Boolean results stay Boolean).
void finish(PropResult& r, const PropContext& ctx) {
  if (ctx.commonFloat && !r.boolean) r.floatType = ctx.commonFloat;
  // Entries stored without passing through finish(), such as the Boolean second outputs, do not
  // get this mark.
  r.fromInference = true;
}

} // namespace

std::optional<std::vector<PropResult>> inferFullPrecisionTypes(int kind, const std::vector<PDataType>& in, int nOutputs,
                                                               const PropContext& ctx) {
  // Outputs that a case does not assign keep the default format. Without outputs the function
  // returns before it looks at any input.
  std::vector<PropResult> out(static_cast<size_t>(std::max(nOutputs, 0)));
  if (out.empty()) return out;
  PropResult r;
  bool all = false; // every output receives the inferred type
  // at() throws when a kind has fewer inputs than its rule reads, instead of reading past the
  // vector.
  auto input = [&](size_t i) -> const PDataType& { return in.at(i); };
  switch (kind) {
  case P_ADD:
  case P_SUM:
    // sumType would otherwise calculate with its INT_MIN markers.
    if (in.empty()) return std::nullopt;
    r = sumType(in, ctx.growth, ctx.input0VectorWidth);
    break;
  case P_SUB: r = differenceType(input(0), input(1), ctx.growth, false); break;
  case P_MIN:
  case P_MAX:
  case P_MAGMIN:
  case P_MAGMAX: r = differenceType(input(0), input(1), ctx.growth, true); break;
  // The operands are inputs 1 and 2; input 0 has no influence on the type.
  case P_ADDSUB: r = addSubType(input(1), input(2), ctx.growth); break;
  case P_ADDSUBFUSED:
    r = addSubType(input(0), input(1), ctx.growth);
    all = true;
    break;
  case P_MINMAX: r = differenceType(input(1), input(2), ctx.growth, true); break;
  case P_SATURATE: {
    Widest w;
    for (size_t i = 0; i < 3; ++i) w.add(input(i));
    const int imax = std::max(w.is, w.iu);
    // t is assigned, not incremented, so several unsigned inputs at the maximum add one bit
    // together. A signed and two unsigned inputs of 4 integer bits give 5 without growth.
    int t = ctx.growth;
    for (size_t i = 0; i < 3; ++i)
      if (isSignedInput(input(i)) != w.anySigned && intBitsOf(input(i)) == imax) t = ctx.growth + 1;
    r = fixedType(imax + w.frac + t, w.frac, w.anySigned);
    break;
  }
  case P_SCALARPRODUCT: {
    const PDataType& a = input(0);
    const PDataType& b = input(1);
    // The product of two elements needs the integer and fraction bits of both; the bits from the
    // vector width make room for adding the products up, whatever the growth setting.
    r = fixedType(static_cast<int>(simulation::bitsForAddr(ctx.input0VectorWidth)) + intBitsOf(a) + intBitsOf(b) +
                      a.frac + b.frac,
                  a.frac + b.frac, isSignedInput(a) || isSignedInput(b));
    break;
  }
  case P_DIVIDE: {
    const PDataType& a = input(0);
    const PDataType& b = input(1);
    const bool s = isSignedInput(a) || isSignedInput(b);
    // The largest quotient divides by the smallest step of b, so integer bits are a's plus b's
    // fraction. Width 8 fraction 4 over width 6 fraction 2 gives width 14 fraction 8, with 6
    // integer bits.
    r = fixedType(a.width + b.width + (s ? 1 : 0), a.frac + intBitsOf(b), s);
    break;
  }
  case P_DIM: {
    const PDataType& a = input(0);
    const PDataType& b = input(1);
    const int frac = std::max(a.frac, b.frac);
    // The result is unsigned. A signed b can push a - b above a: unsigned 8 bits less signed 8
    // bits reaches 383 and gets 9 bits. An unsigned b cannot, so a's integer bits suffice, less
    // its sign bit if it has one.
    const int width = isSignedInput(b) ? frac + std::max(intBitsOf(a), intBitsOf(b)) +
                                             (!isSignedInput(a) && intBitsOf(a) >= intBitsOf(b) ? 1 : 0)
                                       : frac + intBitsOf(a) - (isSignedInput(a) ? 1 : 0);
    r = fixedType(width, frac, false);
    break;
  }
  case P_MUX: {
    Widest w;
    bool anyData = false;
    // Input 0 does not shape the result, and Boolean inputs are passed over; if nothing else
    // remains, the output is Boolean.
    for (size_t i = 1; i < in.size(); ++i)
      if (!in[i].isBoolean) {
        w.add(in[i]);
        anyData = true;
      }
    if (!anyData) {
      r = booleanType();
      break;
    }
    // The widest unsigned input needs a sign bit on top: 4 signed and 6 unsigned integer bits give
    // 7.
    if (w.anySigned && w.iu >= w.is) w.is = w.iu + 1;
    r = fixedType(w.frac + std::max(w.is, w.iu), w.frac, w.anySigned);
    break;
  }
  case P_SELECT: {
    Widest w;
    // Only the inputs at even positions contribute their formats.
    for (size_t i = 0; i < in.size(); i += 2) w.add(in[i]);
    if (w.anySigned && w.is == w.iu) ++w.is;
    r = fixedType(w.frac + std::max(w.is, w.iu), w.frac, w.anySigned);
    if (nOutputs == 2) out[1] = booleanType();
    break;
  }
  case P_ADDSLOAD:
  case P_KIND49: {
    Widest w;
    // Input 2 takes no part in the format. With signed 8-bit integers at 0 and 1, an unsigned one
    // at 3 and growth 1, the unsigned side becomes 9 and the width 10.
    for (size_t i : {0u, 1u, 3u}) w.add(input(i));
    if (w.anySigned && w.iu != INT_MIN) ++w.iu;
    r = fixedType(w.frac + ctx.growth + std::max(w.is, w.iu), w.frac, w.anySigned);
    if (kind == P_KIND49 && nOutputs >= 2) out[1] = booleanType();
    break;
  }
  case P_AND:
  case P_OR:
  case P_NAND:
  case P_NOR:
  case P_XOR:
  case P_XNOR: {
    Widest w;
    bool anyData = false;
    for (const PDataType& p : in)
      if (!p.isBoolean) {
        w.add(p);
        anyData = true;
      }
    // With a single input the result is Boolean even when that input is not.
    if (in.size() <= 1 || !anyData) {
      r = booleanType();
      break;
    }
    r = fixedType(w.frac + std::max(w.is, w.iu), w.frac, w.allSigned);
    // An unsigned one-bit integer is turned into a Boolean, as when a Boolean meets a one-bit
    // unsigned input.
    if (!r.isSigned && r.width == 1 && r.frac == 0) r.boolean = true;
    break;
  }
  case P_NOT:
  case P_BITREVERSE: r = input(0).isBoolean ? booleanType() : fixedType(input(0).width, input(0).frac, false); break;
  case P_CONVERT:
    r = fixedType(input(0).width, input(0).frac, isSignedInput(input(0)));
    // This output is a one-bit unsigned integer without the Boolean flag.
    if (nOutputs == 2) out[1] = fixedType(1, 0, false);
    break;
  case P_MULT: {
    const PDataType& a = input(0);
    const PDataType& b = input(1);
    // Extra bits come from wordGrowth, not from growth. Width 8 fraction 4 times width 6 fraction
    // 2 gives width 14 fraction 6 when wordGrowth is 0.
    r = fixedType(a.frac + b.frac + intBitsOf(a) + intBitsOf(b) + ctx.wordGrowth, a.frac + b.frac,
                  isSignedInput(a) || isSignedInput(b));
    break;
  }
  case P_NEGATE:
  case P_CONJUGATE:
    // Growth makes the result signed, since negating an unsigned value goes below zero: 8 unsigned
    // bits with growth 1 become 9 signed bits, which hold -255.
    r = fixedType(input(0).width + ctx.growth, input(0).frac, ctx.growth ? true : isSignedInput(input(0)));
    break;
  case P_ABS:
    // Only a signed input can outgrow its width: the magnitude of -128 is 128, which needs a ninth
    // bit because the result stays signed.
    r = fixedType(input(0).width + (isSignedInput(input(0)) ? ctx.growth : 0), input(0).frac, isSignedInput(input(0)));
    break;
  case P_CMPGE:
  case P_CMPLT:
  case P_CMPEQ:
  case P_CMPNE:
  case P_COMPARECTRL: r = booleanType(); break;
  case P_FANOUT:
  case P_DUALMEM:
  case P_SAMPLEDELAY:
  case P_DEMUX:
    r = sameAs(input(0));
    all = true;
    break;
  case P_RECIPROCAL:
  case P_RECIPSQRT:
  case P_SQRT:
  // Unlike sameAs, this drops the Boolean flag, so a Boolean input gives a one-bit unsigned
  // integer.
  case P_BITSELECT: r = fixedType(input(0).width, input(0).frac, isSignedInput(input(0))); break;
  case P_COUNTLEADING:
    // The count can equal the width itself, so a width of 8 needs the 4 bits of the value 8.
    r = fixedType(static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(input(0).width))), 0, false);
    break;
  case P_SINPIX:
  case P_COSPIX:
  case P_SINCOSPIX:
    // Two integer bits, one of them the sign, let the result reach 1 exactly.
    r = fixedType(input(0).frac + 2, input(0).frac, true);
    if (nOutputs == 2) all = true;
    break;
  case P_BITEXTRACT: {
    int m = 0;
    // Negative positions count back from the width, and m ends as the highest position. For width
    // 16, fraction 4 and positions 3 and -10, the latter becomes 6, which gives width 10 and a
    // fraction held at 0.
    for (int p : ctx.positions) m = std::max(m, p < 0 ? p + input(0).width : p);
    r = fixedType(std::max(input(0).width - m, 1), std::max(input(0).frac - m, 0), isSignedInput(input(0)));
    break;
  }
  case P_CHOOSEBITS: r = fixedType(ctx.valueCount, 0, false); break;
  case P_CONSTMULT: {
    const PDataType& a = input(0);
    if (ctx.growth) {
      int wc = 0, fc = 0;
      bool sc = false;
      valueType(ctx, wc, fc, sc);
      // A complex constant adds two products per result part, which takes one more signed bit
      // unless constant and input are both signed. An unsigned constant of width 3 with an
      // unsigned 8-bit input gives 11 bits when real and 12 when complex.
      if (!ctx.valueImag.empty() && (!sc || !isSignedInput(a))) {
        ++wc;
        sc = true;
      }
      r = fixedType(wc + a.width, fc + a.frac, sc || isSignedInput(a));
    } else {
      r = fixedType(a.width, a.frac, isSignedInput(a));
    }
    r.width += ctx.wordGrowth;
    break;
  }
  case P_BITCOMBINE: {
    int width = 0;
    for (const PDataType& p : in) width += p.width;
    // A single input has its own vector elements joined: 4 elements of 8 bits give 32.
    if (in.size() == 1) width *= std::max(ctx.input0VectorWidth, 1);
    const PDataType& last = in.back();
    // The last input forms the top bits, so its binary point is moved up by the bits below it. A
    // last input of width 8 fraction 4 above another 8 bits gives width 16 fraction 12, keeping
    // its 4 integer bits. At least one input is required.
    r = fixedType(width, last.frac >= 1 ? last.frac + width - last.width : input(0).frac, isSignedInput(last));
    break;
  }
  case P_LUT: {
    int w = 0, f = 0;
    bool sg = false;
    // The format follows from the table's contents alone; the input's type is not consulted.
    determineBestDataTypeForArray(ctx.valueReal.data(), ctx.valueReal.size(), w, f, sg);
    if (!ctx.valueImag.empty()) {
      int wi = 0, fi = 0;
      bool si = false;
      determineBestDataTypeForArray(ctx.valueImag.data(), ctx.valueImag.size(), wi, fi, si);
      w = std::max(w, wi);
      f = std::max(f, fi);
      sg = sg || si;
    }
    r = fixedType(w, f, sg);
    break;
  }
  case P_CONSTANT: {
    int w = 0, f = 0;
    bool sg = false;
    determineBestDataType(ctx.valueReal.empty() ? 0.0 : ctx.valueReal[0], w, f, sg);
    r = fixedType(w, f, sg);
    break;
  }
  case P_COUNTER:
  case P_LOADABLECOUNTER:
    if (kind == P_LOADABLECOUNTER)
      for (size_t i : {2u, 4u})
        if (i < in.size() && isSignedInput(in[i])) OSRLA_showErrorMessage("COUNTER_INIT_LIMIT_SIGNED");
    if (ctx.dialogGivesType) {
      r = fixedType(2, 1, false);
      break;
    }
    {
      // Must precede the read of the second value below; the error leaves as an exception.
      if (ctx.valueReal.size() != 3) OSRLA_showErrorMessage("COUNTER_NUMBER_INIT_PARAMS", {{"block", ctx.block}});
      int w = 0, f = 0;
      bool sg = false;
      // The type is sized for one less than the second value: 10 needs room for 9.
      determineBestDataType(ctx.valueReal[1] - 1, w, f, sg);
      r = fixedType(w, f, sg);
      if (kind == P_LOADABLECOUNTER && in.size() > 4) {
        const PDataType& limit = in[4];
        r.frac = std::max(r.frac, limit.frac);
        r.width = std::max(r.width, limit.width);
        r.isSigned = r.isSigned || isSignedInput(limit);
      }
    }
    break;
  case P_SHIFTRIGHT:
  case P_SHIFTLEFT:
  case P_LDEXP: {
    const PDataType& by = input(1);
    // A shift amount must be a whole number, and only P_LDEXP accepts a signed one.
    if (by.frac != 0 || (kind != P_LDEXP && isSignedInput(by))) OSRLA_showErrorMessage("SHIFTBY_FRACTION_OR_SIGNED");
    r = fixedType(input(0).width, input(0).frac, isSignedInput(input(0)));
    break;
  }
  case P_SEQUENCE:
  case P_FORLOOPA:
  case P_FLOATCLASSIFIER:
    r = booleanType();
    // Output 0 is set from r at the end. The bound makes 1, 2 or 4 outputs Boolean according to
    // the kind; later ones keep the default format.
    for (size_t j = 1; j < out.size() && j < (kind == P_SEQUENCE ? 1u : kind == P_FORLOOPA ? 2u : 4u); ++j)
      out[j] = booleanType();
    break;
  case P_CORDIC: {
    const PDataType& x = input(0);
    const PDataType& y = input(1);
    const int frac = std::max(x.frac, y.frac);
    r = fixedType(frac + std::max(intBitsOf(x), intBitsOf(y)) + 2, frac,
                  isSignedInput(x) || isSignedInput(y) || (in.size() > 2 && isSignedInput(in[2])));
    // This case returns early and never reaches the common ending, so the result is finished
    // before it is copied.
    finish(r, ctx);
    for (size_t j = 0; j < out.size(); ++j) out[j] = r;
    // Output 2 (the angle) keeps input 2's format, signed, unless the dialog
    // gives every output its type.
    if (!ctx.dialogGivesType && out.size() > 2 && in.size() > 2) out[2] = fixedType(in[2].width, in[2].frac, true);
    return out;
  }
  case P_FIFO:
  case P_NESTEDLOOP:
    for (size_t j : {0u, 2u, 3u})
      if (j < out.size()) out[j] = booleanType();
    // With one output, input 1 is never read. The early returns also keep the common ending from
    // overwriting the Boolean output 0.
    if (out.size() < 2) return out;
    r = sameAs(input(1));
    finish(r, ctx);
    out[1] = r;
    return out;
  case P_FORLOOPB: {
    for (size_t j = 0; j < out.size() && j < 5; ++j) out[j] = booleanType();
    if (out.size() < 6) return out;
    const PDataType& a = input(2);
    const PDataType& b = input(4);
    const int frac = std::max({a.frac, input(3).frac, b.frac});
    // Unsigned inputs are given a sign bit for the comparison, taken back below if neither is
    // signed. Unsigned 8 and 6 bit integers give 9, then 8; unsigned 8 with signed 8 stays at 9.
    // Input 3 adds only to the fraction.
    int width = std::max(intBitsOf(a) + (isSignedInput(a) ? 0 : 1), intBitsOf(b) + (isSignedInput(b) ? 0 : 1)) + frac;
    if (!isSignedInput(a) && !isSignedInput(b)) --width;
    r = fixedType(width, frac, isSignedInput(a) || isSignedInput(b));
    finish(r, ctx);
    out[5] = r;
    return out;
  }
  case P_SINCOS: all = true; break;
  case P_ILOGB:
    r = fixedType(ctx.commonFloat ? ctx.commonFloat->getWE() : 2, 0, true);
    // Set directly instead of through finish(), which would attach the common float type to this
    // integer result.
    r.fromInference = true;
    out[0] = r;
    return out;
  case P_ACCUMULATOR:
    for (size_t j = 1; j < out.size() && j < 4; ++j) out[j] = booleanType();
    if (out.size() > 1) out[1].checkSet = true;
    break;
  case P_GPIN:
  case P_GPOUT:
  case P_BOOLEANCONSTANT: SIM_RESTRICT(false, "Code should be unreachable", nullptr); return std::nullopt;
  default: break; // width 2, fraction 1
  }
  finish(r, ctx);
  // Output 0 is overwritten whatever the case stored there, and with all set every other output
  // too.
  out[0] = r;
  if (all)
    for (PropResult& o : out) o = r;
  return out;
}

// ---------------------------------------------------------------------------

namespace {

// Missing trailing dimensions count as 1, so {4} and {4, 1} compare equal.
int sizeAt(const PortDims& d, size_t i) { return i < d.size() ? d[i] : 1; }

// The element count; an unknown size counts as more than one element.
long elementCount(const PortDims& d) {
  long n = 1;
  for (int s : d) {
    // -1 differs from the 1 that callers test for, so a shape with an unknown size is never taken
    // for a scalar. An empty list gives 1.
    if (s < 0) return -1;
    n *= s;
  }
  return n;
}

} // namespace

void checkDimensionCount(const std::string& block, int port, const PortDims& proposal) {
  if (proposal.size() > static_cast<size_t>(PRIM_MAX_DIMENSIONS))
    OSRLA_showErrorMessage(
        "PRIM_TOO_MANY_DIMENSIONS",
        {{"block", block}, {"port", std::to_string(port)}, {"dims", std::to_string(proposal.size())}});
}

PortDims resultDimensions(const std::vector<std::optional<PortDims>>& inputs) {
  PortDims result;
  for (const auto& d : inputs) {
    if (!d) continue;
    const size_t n = std::max(result.size(), d->size());
    PortDims merged(n);
    // Sizes are merged by position, so {1, 4} and {3} give {3, 4}; compatibility is left to
    // checkCompatibleDimensions.
    for (size_t i = 0; i < n; ++i) merged[i] = std::max(sizeAt(result, i), sizeAt(*d, i));
    result = std::move(merged);
  }
  // Shapes such as {1, 1} collapse to {1}, which is also the answer when no input has dimensions
  // yet.
  if (result.empty() || elementCount(result) == 1) return {1};
  return result;
}

void checkCompatibleDimensions(const std::string& block, int port, const PortDims& proposal,
                               const std::vector<std::optional<PortDims>>& inputs) {
  if (elementCount(proposal) == 1) return;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (static_cast<int>(i) == port || !inputs[i]) continue;
    const PortDims& other = *inputs[i];
    bool differ = false;
    for (size_t k = 0; k < std::max(proposal.size(), other.size()); ++k) {
      const int a = sizeAt(proposal, k), b = sizeAt(other, k);
      // An unknown size matches any other. {4} against {1, 4} differs, because sizes are compared
      // from the first dimension.
      if (a >= 0 && b >= 0 && a != b) differ = true;
    }
    if (differ && elementCount(other) != 1) {
      // The ports are ordered so that the message reads the same whichever of the two was proposed
      // last.
      const int lo = std::min(port, static_cast<int>(i)), hi = std::max(port, static_cast<int>(i));
      OSRLA_showErrorMessage("DIMENSIONALITY_MISMATCH",
                             {{"portA", std::to_string(lo)}, {"portB", std::to_string(hi)}, {"block", block}});
    }
  }
}

PortDims valueVectorDimensions(const PortDims& result, long n, const char* messageId) {
  if (n <= 1) return result;
  const long first = sizeAt(result, 0);
  const long count = elementCount(result);
  // One match is enough. For 4 values, {4}, {1} and {2, 2} pass and the result becomes {4}, while
  // {3} is an error.
  if (first != 1 && first != n && count != 1 && count != n)
    OSRLA_showErrorMessage(messageId, {{"inputlen", std::to_string(first)}, {"initlen", std::to_string(n)}});
  return {static_cast<int>(n)};
}

bool acceptOutputDimensions(int port, const std::optional<PortDims>& current, const PortDims& proposal) {
  if (proposal.empty()) OSRLA_showErrorMessage("OUTPUT_PORT_DIMENSION_ZERO", {{"port", std::to_string(port)}});
  if (!current) return true;
  // Only the number of dimensions is compared, not the sizes. True tells the caller that the port
  // has no dimensions yet; false that it already has them.
  if (current->size() != proposal.size())
    OSRLA_showErrorMessage("OUTPUT_PORT_DIMENSIONALITY_MISMATCH", {{"port", std::to_string(port)},
                                                                   {"dim0", std::to_string(current->size())},
                                                                   {"dim1", std::to_string(proposal.size())}});
  return false;
}

// ---------------------------------------------------------------------------

ForcedOutputs forcedOutputs(int kind, int nOutputs, bool valueComplex) {
  const size_t n = static_cast<size_t>(std::max(nOutputs, 0));
  ForcedOutputs f{std::vector<bool>(n, false), std::vector<bool>(n, false)};
  switch (kind) {
  case P_CMPEQ:
  case P_CMPNE:
  case P_COMPARECTRL:
    // The count is checked before the fixed indices below are used.
    SIM_RESTRICT(nOutputs == 1, "nOutputs == 1", nullptr);
    f.real[0] = true;
    break;
  case P_FIFO:
    SIM_RESTRICT(nOutputs == 4, "nOutputs == 4", nullptr);
    f.real[0] = f.real[2] = f.real[3] = true;
    break;
  case P_CONSTMULT:
  case P_DUALMEM:
  case P_LUT:
  case P_CONSTANT:
    if (valueComplex) f.complex.assign(n, true);
    break;
  default: break;
  }
  return f;
}

void propagateInputComplexity(const ForcedOutputs& forced, const std::vector<int>& inputs, std::vector<int>& outputs) {
  const bool anyComplex = std::find(inputs.begin(), inputs.end(), 1) != inputs.end();
  const bool allKnown = std::find(inputs.begin(), inputs.end(), -1) == inputs.end();
  // One complex input settles the outputs even while others are unknown (-1), but a real result
  // has to wait for all inputs: {-1, 1} goes on, {-1, 0} returns with the outputs untouched.
  if (!anyComplex && !allKnown) return;
  auto name = [](int c) { return std::string(c == 1 ? "Complex" : "Real"); };
  for (size_t j = 0; j < outputs.size(); ++j) {
    // A forced real output wins over complex inputs and over a forced complex mark.
    const int required = forced.real.at(j) ? 0 : (forced.complex.at(j) || anyComplex) ? 1 : 0;
    if (outputs[j] == -1) {
      outputs[j] = required;
    } else if (outputs[j] != required) {
      OSRLA_showErrorMessage(
          "COMPLEX_OUTPUT_PORT_SET_REAL",
          {{"port", std::to_string(j)}, {"compset1", name(required)}, {"compset2", name(outputs[j])}});
    }
  }
}
