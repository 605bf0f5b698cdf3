// Builders of sums, products, comparisons and extrema.

#include <algorithm>
#include <memory>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace mqx {

// Creates netlist nodes for fixed-point sums, products, comparisons and extrema, and works out
// each result format from the operand formats. A builder resolves and checks its operands, derives
// the format, then goes through makeNode and result, or through single for the simpler nodes. Sums
// and differences track their range as integers scaled to the finest fraction, so operands with
// different binary points can be mixed. Constant products are first planned by planConstMult. The
// one piece of shared state is the flag whose reference is returned here: callers may write it,
// and truncMult copies it into its result.
bool& truncMultRoundingRequest() {
  static bool requested = false;
  return requested;
}

} // namespace mqx

namespace {

// Reads formats[0] before the loop, so at least one format is required. Fractions 3, 5 and 0 give
// 5, the scale at which no operand loses a bit.
int finestFraction(const std::vector<Format>& formats, std::size_t count) {
  int F = formats[0].f;
  for (std::size_t i = 1; i < count; ++i) F = std::max(F, formats[i].f);
  return F;
}

bool anySigned(const std::vector<Format>& formats, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (formats[i].s) return true;
  return false;
}

// signs must hold one entry per operand, 1 to add or exactly -1 to subtract. The range is
// accumulated in units of 2^-F: an unsigned 4-bit integer plus an unsigned 4-bit operand with
// fraction 2 gives F = 2 and 0 to 15 * 4 + 15 = 75.
vorsk::Signal* sum(const char* builder, const std::vector<vorsk::Signal*>& operands, const std::vector<long>& signs,
                   vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve(builder, operands, enable);
  requireFixed(builder, resolved);
  const std::size_t n = resolved.formats.size();
  const int F = finestFraction(resolved.formats, n);
  mpz_class lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mpz_class l, h;
    scaledRange(resolved.formats[i], F, l, h);
    if (signs[i] > 0) {
      lo += l;
      hi += h;
    } else {
      // Subtracting swaps the bounds, as the smallest result takes away the operand's largest
      // value. Two unsigned 4-bit integers give lo = 0 - 15 = -15 and hi = 15 - 0 = 15.
      lo -= h;
      hi -= l;
    }
  }
  const bool difference = std::find(signs.begin(), signs.end(), -1L) != signs.end();
  // A difference is signed even when no operand is, because it can fall below zero.
  Format format = fitRange(lo, hi, F, difference || anySigned(resolved.formats, n));
  if (n == 2 && resolved.formats[0].s && resolved.formats[1].s) {
    // Two signed operands take the kit's format, which holds the exact range
    // and is one bit wider only where a one-bit signed operand (0 or -1 ulp)
    // is subtracted.
    vorsk::FixedPoint a(resolved.formats[0].w, resolved.formats[0].f, true);
    vorsk::FixedPoint b(resolved.formats[1].w, resolved.formats[1].f, true);
    std::unique_ptr<vorsk::FixedPoint> kit(difference ? vorsk::FixedPoint::sub(&a, &b)
                                                      : vorsk::FixedPoint::add(&a, &b));
    format = Format::of(kit.get());
  }
  PlacedNode node = makeNode(builder, resolved, Opcode::Add, {format}, name);
  // The opcode is Add for differences too; these signs are what tells the node which operands to
  // subtract.
  node.setInts(signs);
  return result(node, 0, name, resolved.base);
}

void requireBit(const char* builder, const Operands& operands, std::size_t i, const char* what) {
  builderCheck(operands.formats[i].width() == 1, builder, std::string("the ") + what + " is not one bit wide");
}

// The operands may differ in width, fraction and signedness, since only fixed point is required of
// them. The operator travels as the node's integer, which lets the five comparisons share one
// opcode.
vorsk::Signal* compare(const char* builder, CompareOp op, vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable,
                       const std::string& name) {
  const Operands resolved = resolve(builder, {a, b}, enable);
  requireFixed(builder, resolved);
  return single(builder, resolved, Opcode::Compare, Format::fixed(1, 0, false), name, static_cast<int>(op));
}

// Stores which in the node, 0 for Min and 1 for Max. The result must hold either operand, so it
// takes the larger integer part and the finer fraction.
vorsk::Signal* extremum(const char* builder, int which, vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable,
                        const std::string& name) {
  const Operands resolved = resolve(builder, {a, b}, enable);
  requireFixed(builder, resolved);
  const Format& fa = resolved.formats[0];
  const Format& fb = resolved.formats[1];
  const int F = std::max(fa.f, fb.f);
  const int I = std::max(fa.intBits(), fb.intBits());
  const bool mixed = fa.s != fb.s;
  // When signedness differs, the unsigned operand needs a sign bit above its integer bits.
  // Unsigned 4-bit (0 to 15) with signed 4-bit (-8 to 7) gives I = 4, F = 0 and 5 signed bits,
  // enough for 15.
  const int width = std::max(0, I + F + (mixed ? 1 : 0));
  return single(builder, resolved, Opcode::MinMax, Format::fixed(width, F, fa.s || fb.s), name, which);
}

// Serves both fxpCstMult overloads. The constant is not an operand: it is stored in the node as an
// integer multiplier, next to the count of low product bits to cut and the rounding choice.
vorsk::Signal* constantProduct(vorsk::Signal* x, mpfr_srcptr c, int p, vorsk::Signal* enable, const std::string& name,
                               bool round) {
  const Operands resolved = resolve("fxpCstMult", {x}, enable);
  requireFixed("fxpCstMult", resolved);
  builderCheck(p >= 1, "fxpCstMult", "needs at least one result bit");
  // Must precede the planning, since a NaN or an infinity has no significand to turn into an
  // integer.
  builderCheck(mpfr_number_p(c) != 0, "fxpCstMult", "the constant is not finite");
  const ConstMultPlan plan = planConstMult(resolved.formats[0], c, p);
  PlacedNode node = makeNode("fxpCstMult", resolved, Opcode::ConstMul, {plan.result}, name);
  std::vector<simulation::MPZ> values(1);
  mpz_set(values[0], plan.multiplier.get_mpz_t());
  node.setValues(std::move(values));
  node.setInts({plan.cut, round ? 1 : 0});
  return result(node, 0, name, resolved.base);
}

} // namespace

namespace mqx::detail {

// Finds the integer multiplier and which p bits of the full product to keep. For an unsigned 8-bit
// integer x, a 53-bit c = 0.75 and p = 4, c is rounded to 6 bits and becomes 48 * 2^-6. The
// product then has 8 + 6 = 14 bits and fraction 6, so cut = 10 and the result has 4 bits with
// fraction -4, in steps of 16.
ConstMultPlan planConstMult(const Format& x, mpfr_srcptr c, int p) {
  const mpfr_prec_t bits = std::min<mpfr_prec_t>(mpfr_get_prec(c), p + 2);
  mpfr_t cq;
  mpfr_init2(cq, bits);
  mpfr_set(cq, c, MPFR_RNDN);
  ConstMultPlan plan;
  Format cFormat = Format::fixed(1, 0, false);
  // A zero constant has no leading bit to size a format by, so it keeps the one-bit format and a
  // multiplier of 0.
  if (!mpfr_zero_p(cq)) {
    const mpfr_exp_t e = mpfr_get_z_2exp(plan.multiplier.get_mpz_t(), cq);
    const bool negative = sgn(plan.multiplier) < 0;
    const mpz_class magnitude = abs(plan.multiplier);
    // The integer has weight 2^e, hence fraction -e. A negative constant takes one more bit for
    // its sign: -48 needs 6 + 1 = 7.
    cFormat = Format::fixed(bitLength(magnitude) + (negative ? 1 : 0), static_cast<int>(-e), negative);
  }
  mpfr_clear(cq);
  const int wP = x.w + cFormat.w;
  const int fP = x.f + cFormat.f;
  const bool sP = x.s || cFormat.s;
  plan.cut = wP - p;
  plan.result = Format::fixed(p, fP - plan.cut, sP);
  return plan;
}

} // namespace mqx::detail

vorsk::Signal* add(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return sum("add", {a, b}, {1, 1}, enable, name);
}

vorsk::Signal* add(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,
                   const std::string& name) {
  return sum("add", {a, b, c}, {1, 1, 1}, enable, name);
}

// The list must be checked before sum runs, because sum reads the first format unconditionally. A
// list of one operand is accepted.
vorsk::Signal* add(const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable, const std::string& name) {
  builderCheck(!operands.empty(), "add", "the operand list is empty");
  return sum("add", operands, std::vector<long>(operands.size(), 1), enable, name);
}

vorsk::Signal* sub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return sum("sub", {a, b}, {1, -1}, enable, name);
}

vorsk::Signal* addSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* s, vorsk::Signal* enable,
                      const std::string& name) {
  const Operands resolved = resolve("addSub", {a, b, s}, enable);
  // Only a and b are held to fixed point; the select is checked for its width alone.
  builderCheck(resolved.formats[0].isFixed() && resolved.formats[1].isFixed(), "addSub",
               "the operands are not fixed point");
  requireBit("addSub", resolved, 2, "select");
  const int F = std::max(resolved.formats[0].f, resolved.formats[1].f);
  mpz_class la, ha, lb, hb;
  scaledRange(resolved.formats[0], F, la, ha);
  scaledRange(resolved.formats[1], F, lb, hb);
  // The select can pick either operation at run time, so the range covers both a + b and a - b.
  // Unsigned 4-bit integers give min(0, -15) = -15 to max(30, 15) = 30. The explicit mpz_class is
  // needed because GMP's sum and difference expressions have different types.
  const mpz_class lo = std::min<mpz_class>(la + lb, la - hb);
  const mpz_class hi = std::max<mpz_class>(ha + hb, ha - lb);
  return single("addSub", resolved, Opcode::AddSub, fitRange(lo, hi, F, true), name);
}

vorsk::Signal* addWithCarryAndReset(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* cin, vorsk::Signal* rst,
                                    vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve("addWithCarryAndReset", {a, b, cin, rst}, enable);
  builderCheck(resolved.formats[0].isFixed() && resolved.formats[1].isFixed(), "addWithCarryAndReset",
               "the operands are not fixed point");
  requireBit("addWithCarryAndReset", resolved, 2, "carry");
  requireBit("addWithCarryAndReset", resolved, 3, "reset");
  const int F = std::max(resolved.formats[0].f, resolved.formats[1].f);
  mpz_class la, ha, lb, hb;
  scaledRange(resolved.formats[0], F, la, ha);
  scaledRange(resolved.formats[1], F, lb, hb);
  const mpz_class lo = std::min<mpz_class>(0, la + lb);
  // The carry adds one unit of the finest fraction, and the bounds keep 0 representable for the
  // reset. Two unsigned 4-bit integers give 0 to 15 + 15 + 1 = 31.
  const mpz_class hi = std::max<mpz_class>(0, ha + hb + 1);
  const bool isSigned = resolved.formats[0].s || resolved.formats[1].s;
  return single("addWithCarryAndReset", resolved, Opcode::AddCarryReset, fitRange(lo, hi, F, isSigned), name);
}

vorsk::Signal* mult(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve("mult", {a, b}, enable);
  requireFixed("mult", resolved);
  const Format& fa = resolved.formats[0];
  const Format& fb = resolved.formats[1];
  // Widths and fractions add, so the product is exact: 4 bits with fraction 2 times 5 bits with
  // fraction 3 gives 9 bits with fraction 5.
  return single("mult", resolved, Opcode::Mul, Format::fixed(fa.w + fb.w, fa.f + fb.f, fa.s || fb.s), name);
}

TruncMultResult truncMult(vorsk::Signal* a, vorsk::Signal* b, int n, vorsk::Signal* enable, const std::string& name,
                          bool) {
  const Operands resolved = resolve("truncMult", {a, b}, enable);
  requireFixed("truncMult", resolved);
  builderCheck(n >= 1, "truncMult", "keeps at least one bit (" + std::to_string(n) + " were asked for)");
  const Format& fa = resolved.formats[0];
  const Format& fb = resolved.formats[1];
  const int wP = fa.w + fb.w;
  const int fP = fa.f + fb.f;
  // The top n bits are kept and the fraction shrinks by the cut. Two 8-bit integers with n = 10
  // give wP = 16, cut = 6 and fraction -6.
  const int cut = wP - n;
  PlacedNode node = makeNode("truncMult", resolved, Opcode::TruncMul, {Format::fixed(n, fP - cut, fa.s || fb.s)}, name);
  node.setInts({cut});
  TruncMultResult out;
  out.signal = result(node, 0, name, resolved.base);
  // The flag is only reported to the caller; it does not change the node and is not cleared here.
  out.roundingBitRequested = truncMultRoundingRequest();
  return out;
}

vorsk::Signal* multNormNoLeadOne(vorsk::Signal* p, int n, vorsk::Type* type, vorsk::Signal* enable,
                                 const std::string& name) {
  const Operands resolved = resolve("multNormNoLeadOne", {p}, enable);
  requireKnown("multNormNoLeadOne", resolved);
  builderCheck(n >= 0, "multNormNoLeadOne", "needs n >= 0");
  // Without a type the n bits are read as a pure fraction in [0, 1). A given type must be exactly
  // n bits wide.
  const Format format = type ? typeFormat("multNormNoLeadOne", type) : Format::fixed(n, n, false);
  builderCheck(format.width() == n, "multNormNoLeadOne",
               "the type " + format.toString() + " is not " + std::to_string(n) + " bits wide");
  PlacedNode node = makeNode("multNormNoLeadOne", resolved, Opcode::MultNorm, {format}, name);
  node.setInts({n});
  return result(node, 0, name, resolved.base);
}

vorsk::Signal* fxpCstMult(vorsk::Signal* x, double c, int p, vorsk::Signal* enable, const std::string& name, bool round,
                          int) {
  mpfr_t value;
  // 53 bits hold a double exactly, so the constant is first rounded in planConstMult.
  mpfr_init2(value, 53);
  mpfr_set_d(value, c, MPFR_RNDN);
  vorsk::Signal* s = constantProduct(x, value, p, enable, name, round);
  mpfr_clear(value);
  return s;
}

vorsk::Signal* fxpCstMult(vorsk::Signal* x, mpfr_srcptr c, int p, vorsk::Signal* enable, const std::string& name,
                          bool round, int) {
  return constantProduct(x, c, p, enable, name, round);
}

vorsk::Signal* Min(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return extremum("Min", 0, a, b, enable, name);
}

vorsk::Signal* Max(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return extremum("Max", 1, a, b, enable, name);
}

vorsk::Signal* compareEQ(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return compare("compareEQ", CompareOp::EQ, a, b, enable, name);
}

vorsk::Signal* compareLT(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return compare("compareLT", CompareOp::LT, a, b, enable, name);
}

vorsk::Signal* compareLTE(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return compare("compareLTE", CompareOp::LTE, a, b, enable, name);
}

vorsk::Signal* compareGT(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return compare("compareGT", CompareOp::GT, a, b, enable, name);
}

vorsk::Signal* compareGTE(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {
  return compare("compareGTE", CompareOp::GTE, a, b, enable, name);
}
