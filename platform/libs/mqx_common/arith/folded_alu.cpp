// The folded floating-point unit: its plan, its integer model and its
// datapath.

#include "mqx_common/folded_alu.h"

#include <algorithm>
#include <memory>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/base/internal/exact_powers.h"
#include "mqx_common/float_values.h"
#include "mqx_common/operator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using mqx::Format;

namespace {

using mqx::power2;

// The values are the codes carried on I_S and the index into the cycle table and into the datapath
// lists picked by op, so renumbering them changes all of these together. I_S can also carry 5 to
// 7, which give a positive zero in the model and in the datapath.
enum Operation { RECIPROCAL = 0, RECIPROCAL_ROOT = 1, ROOT = 2, QUOTIENT = 3, PRODUCT = 4 };
// Indexed by Operation. The plan treats the division and root entries as upper limits, not as the
// latency; resultCycles gives the cycles the sequencer spends, for instance 3 of the 6 allowed for
// a product.
constexpr int kCycleCounts[5] = {23, 26, 19, 22, 6};
// The cycles around the recurrences: the start (operands taken), the
// decode and the rounding.
constexpr int kFrameCycles = 3;

// Phases of the sequencer.
enum Phase { IDLE = 0, DECODE = 1, ROOT_STEPS = 2, DIVISION_STEPS = 3, ROUNDING = 4 };
// Where the leading one of the value to round lies: in the nd-bit quotient,
// the ns-bit root or the 2p-bit product (each at its top bit or the one
// below).
enum Alignment { QUOTIENT_BITS = 0, ROOT_BITS = 1, PRODUCT_BITS = 2 };

// Rounds up for a >= 0 and b > 0: ceilDiv(26, 3) = 28 / 3 = 9.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// The bits needed to hold v itself, not v values: bitsFor(9) = 4 because 2^4 is the first power
// above 9, and bitsFor(0) = 1.
int bitsFor(int v) {
  int bits = 1;
  while ((1 << bits) <= v) ++bits;
  return bits;
}

// ---------------------------------------------------------------- integer model

struct Operand {
  bool sign = false, zero = false, infinity = false, nan = false;
  long exponent = 0;     // biased
  mpz_class significand; // 2^wF + fraction
};

Operand decodeOperand(const mpz_class& bits, int wE, int wF) {
  Operand x;
  mpz_class fraction, exponent;
  // The low wF bits are the fraction. The exponent is what remains after shifting them out, cut to
  // wE bits so that the sign does not leak into it.
  mpz_fdiv_r_2exp(fraction.get_mpz_t(), bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wF));
  mpz_fdiv_q_2exp(exponent.get_mpz_t(), bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wF));
  mpz_fdiv_r_2exp(exponent.get_mpz_t(), exponent.get_mpz_t(), static_cast<mp_bitcnt_t>(wE));
  x.sign = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + wF)) != 0;
  x.exponent = static_cast<long>(exponent.get_ui());
  const long top = (1l << wE) - 1;
  x.zero = x.exponent == 0; // subnormals read as zeros
  x.infinity = x.exponent == top && fraction == 0;
  x.nan = x.exponent == top && fraction != 0;
  // The leading one is added even for a zero, an infinity or a NaN, where it means nothing;
  // resultBits settles those cases before it reads the significand.
  x.significand = fraction + power2(wF);
  return x;
}

// The parts are added, not masked, so the exponent must lie in 0 to 2^wE - 1 and the fraction
// below 2^wF; otherwise they carry into the neighbouring field. In the (8,23) format an exponent
// of 127 and a fraction of 0 give 127 * 2^23, which is 1.0.
mpz_class pack(bool sign, long exponent, const mpz_class& fraction, int wE, int wF) {
  mpz_class bits = (mpz_class(exponent) << wF) + fraction;
  if (sign) bits += power2(wE + wF);
  return bits;
}

// The one NaN pattern the unit returns: positive, with fraction 1. The datapath builds the same
// pattern in specialBits, and the two must stay equal.
mpz_class nanBits(int wE, int wF) { return pack(false, (1l << wE) - 1, 1, wE, wF); }
mpz_class infinityBits(bool sign, int wE, int wF) { return pack(sign, (1l << wE) - 1, 0, wE, wF); }
mpz_class zeroBits(bool sign, int wE, int wF) { return pack(sign, 0, 0, wE, wF); }

// Rounds the value whose leading one lies at bit w - 1 (exponent eBase) or
// w - 2 (eBase - 1) of v, with the sticky bit of what lies beyond v, to
// nearest even at p bits; packs it, an infinity from a biased exponent of
// 2^wE - 1 on, a zero at 0 and below.
mpz_class roundAndPack(const FoldedAluPlan& plan, bool sign, long eBase, const mpz_class& v, int w, bool sticky) {
  const bool top = mpz_tstbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1)) != 0;
  // The shift leaves exactly p bits with the leading one on top. It must be at least 1 so that a
  // round bit exists, which holds because each w passed in is at least p + 2. With p = 3, w = 5
  // and v = 01010b the top bit is 0, so the shift is 1 and the significand is 101b.
  const int shift = top ? w - plan.p : w - plan.p - 1;
  mpz_class significand, rest;
  mpz_fdiv_q_2exp(significand.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  const bool roundBit = mpz_tstbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(shift - 1)) != 0;
  mpz_fdiv_r_2exp(rest.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(shift - 1));
  // What lies below the round bit joins the remainder from the caller; together they tell an exact
  // tie from a value just above it.
  sticky = sticky || rest != 0;
  long exponent = top ? eBase : eBase - 1;
  // A tie goes up only from an odd significand, which makes it even; anything above the tie goes
  // up in either case.
  if (roundBit && (sticky || mpz_odd_p(significand.get_mpz_t()))) ++significand;
  // Rounding up an all-ones significand gives 2^p, one bit too wide. It becomes 2^(p - 1) with the
  // next exponent, which may in turn reach the overflow limit, so the range tests have to come
  // after this step.
  if (significand == power2(plan.p)) {
    significand = power2(plan.p - 1);
    ++exponent;
  }
  // Tested on the rounded exponent, so a value that rounding lifts from exponent 0 to 1 stays a
  // normal number, while one still at 0 becomes a signed zero rather than a subnormal.
  if (exponent >= (1l << plan.wE) - 1) return infinityBits(sign, plan.wE, plan.wF);
  if (exponent <= 0) return zeroBits(sign, plan.wE, plan.wF);
  return pack(sign, exponent, significand - power2(plan.wF), plan.wE, plan.wF);
}

// floor(a * 2^(nd - 1) / d) and whether the division leaves a remainder.
mpz_class quotient(const FoldedAluPlan& plan, const mpz_class& a, const mpz_class& d, bool& inexact) {
  // The ratio a / d lies above 1/2 and below 2 for the operands used here, so scaling by 2^(nd -
  // 1) puts the leading one at bit nd - 1 or nd - 2, as roundAndPack expects. With nd = 5, a = 4
  // and d = 6 this is 64 / 6, so q = 10 = 01010b with a remainder.
  const mpz_class n = a << (plan.nd - 1);
  mpz_class q, r;
  mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
  inexact = r != 0;
  return q;
}

// The root of the significand with an even exponent: floor(sqrt(m') *
// 2^(ns - 1)), m' = M' / 2^wF, M' the significand doubled when the
// unbiased exponent is odd; floor((e - bias) / 2) goes to half.
mpz_class root(const FoldedAluPlan& plan, const Operand& x, long& half, bool& inexact) {
  const long bias = (1l << (plan.wE - 1)) - 1;
  const long e = x.exponent - bias;
  // In C++ the remainder of a negative odd number is -1, so the test is against 0 and not 1. For e
  // = -3, half becomes (-3 - 1) / 2 = -2, the floor of -1.5, and the division has no remainder
  // left to truncate.
  const bool odd = (e % 2) != 0;
  half = (e - (odd ? 1 : 0)) / 2;
  // M' / 2^wF lies in [1, 4), so the root lies in [1, 2) and its leading one is at bit ns - 1. The
  // shift is 2 * (ns - 1) - wF, positive because ns is at least wF + 4.
  const mpz_class radicand = (odd ? x.significand * 2 : x.significand) << (2 * plan.ns - plan.wF - 2);
  mpz_class s, r;
  mpz_sqrtrem(s.get_mpz_t(), r.get_mpz_t(), radicand.get_mpz_t());
  inexact = r != 0;
  return s;
}

} // namespace

// ---------------------------------------------------------------- plan

FoldedAluPlan FoldedAluPlan::of(int wE, int wF) {
  // At wE = 1 the bias would be 0, and the datapath's parity test relies on an odd bias. The upper
  // limit keeps 1l << wE and the exponent sums within a 32-bit long. One fraction bit gives p = 2,
  // the least for which a 2p-bit product still has a round bit in both alignments.
  ZARN_ASSERT(wE >= 2 && wE <= 30 && wF >= 1,
              ("CFPFoldedALUNR: the format (" + std::to_string(wE) + "," + std::to_string(wF) +
               ") needs 2 to 30 exponent bits and at least one fraction bit")
                  .c_str());
  FoldedAluPlan plan;
  plan.wE = wE;
  plan.wF = wF;
  plan.p = wF + 1;
  // Looks for the fewest recurrence steps per cycle that meet the cycle limits. It ends because a
  // large enough k brings both counts down to 1. For wF = 23, k = 2 needs 14 + 13 + 3 = 30 cycles
  // for a reciprocal root, over the limit of 26; k = 3 needs 9 + 9 + 3 = 21 and is taken.
  for (int k = 1;; ++k) {
    const int division = ceilDiv(plan.p + 2, k), squareRoot = ceilDiv(plan.p + 3, k);
    const bool fits = division + kFrameCycles <= kCycleCounts[QUOTIENT] &&
                      division + kFrameCycles <= kCycleCounts[RECIPROCAL] &&
                      squareRoot + kFrameCycles <= kCycleCounts[ROOT] &&
                      squareRoot + division + kFrameCycles <= kCycleCounts[RECIPROCAL_ROOT];
    if (!fits) continue;
    plan.k = k;
    plan.divCycles = division;
    plan.sqrtCycles = squareRoot;
    break;
  }
  // Each cycle yields k bits, so the widths are whole multiples of k and may exceed the minimum.
  // For wF = 52, k = 5 gives 11 and 12 cycles, hence nd = 55 = p + 2 and ns = 60.
  plan.nd = plan.divCycles * plan.k;
  plan.ns = plan.sqrtCycles * plan.k;
  // One register holds the quotient, the root or the full product, so it takes the widest of the
  // three; for wF = 23 that is the 48-bit product.
  plan.widthQ = std::max({plan.nd, plan.ns, 2 * plan.p});
  // In the last root step the partial root has ns - 1 bits and the remainder is at most twice it,
  // so four times the remainder plus two new bits just fits ns + 2 bits. The division needs one
  // bit less.
  plan.widthR = plan.ns + 2;
  // The doubled significand has wF + 2 bits; this rounds that up to an even width, because the
  // root takes its bits in pairs: 26 for wF = 23, 12 for wF = 10.
  plan.widthRadicand = (wF + 3) & ~1;
  plan.widthCount = bitsFor(std::max(plan.divCycles, plan.sqrtCycles));
  plan.widthExponent = wE + 3;
  return plan;
}

// Counts from the cycle that takes the operands to the one that writes the result. Codes outside
// the table need no rounding cycle, as decode already writes their zero. Special operands also
// finish after decode, but op alone does not show that, so the figure for op is then an upper
// bound.
int FoldedAluPlan::resultCycles(int op) const {
  switch (op) {
  case RECIPROCAL:
  case QUOTIENT: return divCycles + kFrameCycles;
  case ROOT: return sqrtCycles + kFrameCycles;
  case RECIPROCAL_ROOT: return sqrtCycles + divCycles + kFrameCycles;
  case PRODUCT: return kFrameCycles;
  default: return kFrameCycles - 1;
  }
}

// ---------------------------------------------------------------- unit

CFPFoldedALUNR::CFPFoldedALUNR(CModel* model, const std::string& name)
    : CArithmeticUnit(model, name, FU_FPFOLDEDALUNR, {"I_X", "I_Y", "I_S", "I_N", "I_EN"}, {"O_R"}) {
  // Three bits for five operations, so each selection by op in the datapath needs eight entries.
  getInPort(I_S)->setFixedPoint(false, 3, 0);
  getInPort(I_N)->setFixedPoint(false, 1, 0);
}

int CFPFoldedALUNR::cycleCount(int op) { return op >= 0 && op <= 4 ? kCycleCounts[op] : -1; }

// Has to match buildDatapath bit for bit: the same truncated widths, special cases and exponent
// bases. A change to one side needs the same change on the other.
mpz_class CFPFoldedALUNR::resultBits(const FoldedAluPlan& plan, int op, const mpz_class& xBits,
                                     const mpz_class& yBits) {
  const int wE = plan.wE, wF = plan.wF;
  const long bias = (1l << (wE - 1)) - 1;
  const Operand x = decodeOperand(xBits, wE, wF);
  const Operand y = decodeOperand(yBits, wE, wF);
  const bool sign = x.sign != y.sign;
  bool inexact = false;
  switch (op) {
  case RECIPROCAL: {
    if (x.nan) return nanBits(wE, wF);
    // The sign of the zero is kept, so the reciprocal of -0 is negative infinity.
    if (x.zero) return infinityBits(x.sign, wE, wF);
    if (x.infinity) return zeroBits(x.sign, wE, wF);
    const mpz_class q = quotient(plan, power2(wF), x.significand, inexact);
    return roundAndPack(plan, x.sign, 2 * bias - x.exponent, q, plan.nd, inexact);
  }
  case RECIPROCAL_ROOT: {
    if (x.nan) return nanBits(wE, wF);
    // The zero test comes before the sign test so that -0 gives negative infinity and not a NaN;
    // the sign test comes before the infinity test so that negative infinity gives a NaN.
    if (x.zero) return infinityBits(x.sign, wE, wF);
    if (x.sign) return nanBits(wE, wF);
    if (x.infinity) return zeroBits(false, wE, wF);
    long half = 0;
    bool rootInexact = false;
    const mpz_class s = root(plan, x, half, rootInexact);
    // 2^(ns - 1) stands for 1 on the scale of the root, so the quotient is the reciprocal of the
    // root. Only this division's remainder reaches the rounding, as in the datapath, where the
    // chained division reloads the remainder register.
    const mpz_class q = quotient(plan, power2(plan.ns - 1), s, inexact);
    return roundAndPack(plan, false, bias - half, q, plan.nd, inexact);
  }
  case ROOT: {
    if (x.nan) return nanBits(wE, wF);
    // As above, zero is settled before the sign: the root of -0 is -0, while other negative values
    // give a NaN.
    if (x.zero) return zeroBits(x.sign, wE, wF);
    if (x.sign) return nanBits(wE, wF);
    if (x.infinity) return infinityBits(false, wE, wF);
    long half = 0;
    const mpz_class s = root(plan, x, half, inexact);
    return roundAndPack(plan, false, half + bias, s, plan.ns, inexact);
  }
  case QUOTIENT: {
    if (x.nan || y.nan || (x.zero && y.zero) || (x.infinity && y.infinity)) return nanBits(wE, wF);
    // Relies on the NaN test before it: 0/0 and infinity/infinity would otherwise match here or on
    // the next line.
    if (x.infinity || y.zero) return infinityBits(sign, wE, wF);
    if (x.zero || y.infinity) return zeroBits(sign, wE, wF);
    const mpz_class q = quotient(plan, x.significand, y.significand, inexact);
    // The base is for a quotient of at least 1. For 1 / 3 in the (8,23) format it is 127 - 128 +
    // 127 = 126; the quotient 0.67 of the significands has its leading one a bit lower, so
    // roundAndPack uses 125.
    return roundAndPack(plan, sign, x.exponent - y.exponent + bias, q, plan.nd, inexact);
  }
  case PRODUCT: {
    if (x.nan || y.nan || (x.zero && y.infinity) || (x.infinity && y.zero)) return nanBits(wE, wF);
    if (x.infinity || y.infinity) return infinityBits(sign, wE, wF);
    if (x.zero || y.zero) return zeroBits(sign, wE, wF);
    // The + 1 is there because the top bit of the 2p-bit product weighs 2. For 1.5 * 1.5 the base
    // is 127 + 127 - 127 + 1 = 128, and 2.25 does reach the top bit. The product is complete, so
    // no sticky bit comes in from outside.
    return roundAndPack(plan, sign, x.exponent + y.exponent - bias + 1, x.significand * y.significand, 2 * plan.p,
                        false);
  }
  default: return zeroBits(false, wE, wF);
  }
}

// Computes the finished result in one call. Only x, y and the operation are read; start and enable
// steer the sequencer and have no part in the value.
void CFPFoldedALUNR::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t>, bool) {
  const Format f = getInPort(I_X)->getFormat();
  ZARN_ASSERT(f.kind == Format::IEEE,
              ("CFPFoldedALUNR::Function: input I_X of unit '" + GetName() + "' has no IEEE format").c_str());
  const mpfr_prec_t precision = resultPrecision(precisions, 0, f.wF + 1);
  ZARN_ASSERT(in.size() >= 3, ("CFPFoldedALUNR::Function: unit '" + GetName() + "' needs x, y and the operation, got " +
                               std::to_string(in.size()) + " values")
                                  .c_str());
  if (anyWithoutValue(in, 3)) return appendNoValue(out, precision);
  mqx::MPFRExponentRange range;
  range.setWidest();
  // The operands as the datapath reads their bits: values of the format
  // (subnormals flushed), or the bits of a record without a number.
  auto operandBits = [&](const NumValue& v) {
    mpz_class bits;
    if (v.fp)
      mpz_set(bits.get_mpz_t(), packFloatingPointToMPZ(v.fp, f.wE, f.wF, false, false).get());
    else
      mpz_set(bits.get_mpz_t(), v.bits.get());
    return bits;
  };
  // An operation given as a NaN or an infinity leaves op at 0, the reciprocal.
  long op = 0;
  if (in[2].fp && mpfr_number_p(in[2].fp))
    op = mpfr_get_si(in[2].fp, MPFR_RNDZ);
  else if (!in[2].fp)
    op = static_cast<long>(mpz_get_ui(in[2].bits.get()));
  // Brings numeric codes into 0 to 7 as the port does: 9 becomes 1, while 5 to 7 remain and reach
  // the default case of resultBits.
  op &= 7; // the three bits of I_S
  const mpz_class bits =
      resultBits(FoldedAluPlan::of(f.wE, f.wF), static_cast<int>(op), operandBits(in[0]), operandBits(in[1]));
  mpfr_t value;
  // wF + 1 bits hold each significand of the format, so the unpacking is exact and the only
  // further rounding is the mpfr_set to the requested precision.
  mpfr_init2(value, f.wF + 1);
  mqx::unpackFloat(value, bits.get_mpz_t(), f.wE, f.wF, false, false);
  mpfr_ptr r = NumValue::allocateMPFR(std::max<mpfr_prec_t>(precision, 2));
  mpfr_set(r, value, MPFR_RNDN);
  mpfr_clear(value);
  out.emplace_back(r);
}

// ---------------------------------------------------------------- datapath

namespace {

// Builders over one unit's datapath: unsigned and signed raw fields,
// constants, selections, all named after the unit.
class FoldedDatapath {
public:
  FoldedDatapath(CModel* model, vorsk::Signal* enable, const std::string& unit)
      : m_model(model), m_enable(enable), m_unit(unit) {}

  std::string name(const std::string& stem) const { return m_unit + "_" + stem; }
  vorsk::Type* unsignedType(int w) { return m_model->newType(Format::fixed(w, 0, false)); }
  vorsk::Type* signedType(int w) { return m_model->newType(Format::fixed(w, 0, true)); }
  // Taken from the type, so bits and equals adapt to whatever width the previous operator
  // produced.
  static int width(vorsk::Signal* s) { return Format::of(s->getType()).width(); }

  vorsk::Signal* constantU(const mpz_class& v, int w, const std::string& stem) {
    simulation::MPZ bits;
    mpz_set(bits, v.get_mpz_t());
    return constant(m_model, unsignedType(w), bits, name(stem), m_unit);
  }
  vorsk::Signal* constantU(long v, int w, const std::string& stem) { return constantU(mpz_class(v), w, stem); }
  vorsk::Signal* zeros(int w) { return constantU(0l, w, "zeros"); }
  vorsk::Signal* ones(int w) { return constantU(power2(w) - 1, w, "ones"); }

  // The raw bits of s as Unsigned(w): its low w bits, or zeros on top.
  vorsk::Signal* bits(vorsk::Signal* s, int w, const std::string& stem) {
    const int have = width(s);
    if (have == w) return reinterpret(s, unsignedType(w), name(stem));
    // Cutting off the top bits also drops the sign of a difference, so a negative one wraps. The
    // recurrences accept this because they select a difference only when it is not negative.
    if (have > w) return range(s, w - 1, 0, unsignedType(w), name(stem));
    return conc(zeros(w - have), s, name(stem), unsignedType(w));
  }
  // The value of s (non-negative, fitting) as Unsigned(w), and any value
  // as Signed(w).
  vorsk::Signal* valueS(vorsk::Signal* s, int w, const std::string& stem) {
    return rangeS(s, signedType(w), false, name(stem));
  }
  vorsk::Signal* field(vorsk::Signal* s, int hi, int lo, const std::string& stem) {
    return range(s, hi, lo, unsignedType(hi - lo + 1), name(stem));
  }
  vorsk::Signal* bit(vorsk::Signal* s, int i, const std::string& stem) { return of(s, i, name(stem)); }

  vorsk::Signal* equals(vorsk::Signal* s, long v, const std::string& stem) {
    return compareEQ(s, constantU(v, width(s), stem + "_c"), m_enable, name(stem));
  }
  // ifTrue when cond is 1, else ifFalse.
  vorsk::Signal* choose(vorsk::Signal* cond, vorsk::Signal* ifTrue, vorsk::Signal* ifFalse, const std::string& stem) {
    // The mux lists its entries by select value, 0 first, so ifFalse goes before ifTrue.
    return mux(ifFalse, ifTrue, cond, m_enable, name(stem));
  }
  // Entry sel of the list (a power-of-two count, one format).
  vorsk::Signal* pick(const std::vector<vorsk::Signal*>& entries, vorsk::Signal* sel, const std::string& stem) {
    return mux(entries, sel, m_enable, name(stem));
  }
  vorsk::Signal* notOf(vorsk::Signal* s, const std::string& stem) { return inv(s, m_enable, name(stem)); }
  vorsk::Signal* both(vorsk::Signal* a, vorsk::Signal* b, const std::string& stem) {
    return And(a, b, m_enable, name(stem));
  }
  vorsk::Signal* either(vorsk::Signal* a, vorsk::Signal* b, const std::string& stem) {
    return Or(a, b, m_enable, name(stem));
  }
  vorsk::Signal* enable() const { return m_enable; }
  CModel* model() const { return m_model; }

private:
  CModel* m_model;
  vorsk::Signal* m_enable;
  std::string m_unit;
};

// The fields of the state register, bottom first.
enum Field {
  // The order fixes the bit offsets in the state register; widths and kFieldNames in this file
  // must list the fields in the same order.
  F_RES,
  F_X,
  F_Y,
  F_OP,
  F_PHASE,
  F_COUNT,
  F_CHAIN,
  F_ALIGN,
  F_SIGN,
  F_EXP,
  F_R,
  F_DIVISOR,
  F_RADICAND,
  F_Q,
  F_FIELDS
};
const char* const kFieldNames[F_FIELDS] = {"res",   "x",    "y",   "op", "phase",   "count",    "chain",
                                           "align", "sign", "exp", "r",  "divisor", "radicand", "q"};

} // namespace

std::vector<vorsk::Signal*> CFPFoldedALUNR::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                          vorsk::Signal* enable) {
  CModel* model = GetModel();
  const Format fx = Format::of(inputs[I_X]->getType());
  const Format fy = Format::of(inputs[I_Y]->getType());
  const Format result = getOutPort(O_R)->getFormat();
  // The decode, the rounding and the result field share a single wE and wF, so mixed formats
  // cannot be built.
  mqx::detail::builderCheck(fx.kind == Format::IEEE && fy == fx && result == fx, "CFPFoldedALUNR",
                            "unit '" + GetName() + "' needs one IEEE format on I_X, I_Y and O_R, got " + fx.toString() +
                                ", " + fy.toString() + " and " + result.toString());
  mqx::detail::builderCheck(inputs[I_S] && inputs[I_N], "CFPFoldedALUNR",
                            "inputs I_S and I_N of unit '" + GetName() + "' are not connected");
  const FoldedAluPlan plan = FoldedAluPlan::of(fx.wE, fx.wF);
  const int wE = plan.wE, wF = plan.wF, p = plan.p, ieee = wE + wF + 1;
  const int wR = plan.widthR, wQ = plan.widthQ, wRad = plan.widthRadicand, wC = plan.widthCount,
            wX = plan.widthExponent, ns = plan.ns;
  const long bias = (1l << (wE - 1)) - 1;
  FoldedDatapath d(model, enable, GetName());

  // The state register: every field, one register, so that every node
  // between its output and its input lies on the feedback loop.
  const int widths[F_FIELDS] = {ieee, ieee, ieee, 3, 3, wC, 1, 2, 1, wX, wR, ns, wRad, wQ};
  int total = 0;
  int offsets[F_FIELDS];
  for (int f = 0; f < F_FIELDS; ++f) {
    offsets[f] = total;
    total += widths[f];
  }
  CNet* enableNet = enable ? static_cast<CNet*>(enable->getConnection()) : model->GetEnableNet();
  // The register needs its input net before the logic that drives it exists, since that logic
  // reads the register. The net is created empty here and joined to the next state at the end.
  auto* next = new CNet(model);
  next->SetWidth(total);
  COperator* reg = mqx::detail::explicitRegister(model, next, 1, enableNet, GetName() + "_state");
  auto* state = new vorsk::Signal(model, reg->GetResultNet(0), model->newType(Format::fixed(total, 0, false)),
                                  GetName() + "_state", GetName());
  vorsk::Signal* cur[F_FIELDS];
  for (int f = 0; f < F_FIELDS; ++f) cur[f] = d.field(state, offsets[f] + widths[f] - 1, offsets[f], kFieldNames[f]);
  // The exponent base can leave the range of the format and go negative: an (8,23) quotient spans
  // 1 - 254 + 127 = -126 to 254 - 1 + 127 = 380. It is therefore kept signed in wE + 3 bits until
  // the rounding has decided on overflow or underflow.
  vorsk::Signal* exp = reinterpret(cur[F_EXP], d.signedType(wX), d.name("exp_s"));

  // ---- decode of the operands taken at the start
  struct Decoded {
    vorsk::Signal *sign, *exponent, *zero, *infinity, *nan, *significand;
  };
  // The hardware counterpart of decodeOperand. It is combinational on the held operands, and the
  // next state uses its outputs only in the DECODE phase.
  auto decode = [&](vorsk::Signal* v, const std::string& stem) {
    Decoded o;
    o.sign = d.bit(v, wE + wF, stem + "_sign");
    o.exponent = d.field(v, wE + wF - 1, wF, stem + "_exp");
    vorsk::Signal* fraction = d.field(v, wF - 1, 0, stem + "_frac");
    // Looks at the exponent alone, so subnormals count as zeros here too.
    o.zero = NOrR(o.exponent, enable, d.name(stem + "_zero"));
    vorsk::Signal* top = AndR(o.exponent, enable, d.name(stem + "_top"));
    vorsk::Signal* fractionZero = NOrR(fraction, enable, d.name(stem + "_fz"));
    o.infinity = d.both(top, fractionZero, stem + "_inf");
    o.nan = d.both(top, d.notOf(fractionZero, stem + "_fnz"), stem + "_nan");
    o.significand =
        conc(one(model, d.name(stem + "_lead"), GetName()), fraction, d.name(stem + "_m"), d.unsignedType(p));
    return o;
  };
  const Decoded x = decode(cur[F_X], "x"), y = decode(cur[F_Y], "y");
  vorsk::Signal* op = cur[F_OP];
  vorsk::Signal* isProduct = d.equals(op, PRODUCT, "is_product");
  vorsk::Signal* isReciprocalRoot = d.equals(op, RECIPROCAL_ROOT, "is_rsqrt");
  vorsk::Signal* zeroBit = zero(model, d.name("no"), GetName());
  vorsk::Signal* oneBit = one(model, d.name("yes"), GetName());

  // Special results: NaN before infinity before zero, per operation.
  vorsk::Signal* negative = d.both(x.sign, d.notOf(x.zero, "x_nz"), "x_neg");
  vorsk::Signal* rootNaN = d.either(x.nan, negative, "root_nan");
  auto orOf = [&](std::vector<vorsk::Signal*> v, const std::string& stem) { return Or(v, enable, d.name(stem)); };
  vorsk::Signal* isNaN =
      d.pick({x.nan, rootNaN, rootNaN,
              orOf({x.nan, y.nan, d.both(x.zero, y.zero, "zz"), d.both(x.infinity, y.infinity, "ii")}, "div_nan"),
              orOf({x.nan, y.nan, d.both(x.zero, y.infinity, "zi"), d.both(x.infinity, y.zero, "iz")}, "mul_nan"),
              zeroBit, zeroBit, zeroBit},
             op, "sp_nan");
  // May be 1 together with isNaN or isZero: for 0/0 all three are set. Infinity and zero overlap
  // only where isNaN is set as well, so specialBits needs to give priority to the NaN alone.
  vorsk::Signal* isInfinity = d.pick({x.zero, x.zero, x.infinity, d.either(x.infinity, y.zero, "div_inf"),
                                      d.either(x.infinity, y.infinity, "mul_inf"), zeroBit, zeroBit, zeroBit},
                                     op, "sp_inf");
  // The ones for codes 5 to 7 make them special, so they write a positive zero in decode and go
  // straight to IDLE.
  vorsk::Signal* isZero = d.pick({x.infinity, x.infinity, x.zero, d.either(x.zero, y.infinity, "div_zero"),
                                  d.either(x.zero, y.zero, "mul_zero"), oneBit, oneBit, oneBit},
                                 op, "sp_zero");
  vorsk::Signal* special = orOf({isNaN, isInfinity, isZero}, "special");
  vorsk::Signal* signXY = Xor(x.sign, y.sign, enable, d.name("sign_xy"));
  vorsk::Signal* sign = d.pick({x.sign, x.sign, x.sign, signXY, signXY, zeroBit, zeroBit, zeroBit}, op, "sign_op");
  // A NaN clears the sign and sets the lowest fraction bit, whatever the other flags say; NaN and
  // infinity share the all-ones exponent.
  vorsk::Signal* specialBits = conc(d.both(sign, d.notOf(isNaN, "sp_num"), "sp_sign"),
                                    d.choose(d.either(isInfinity, isNaN, "sp_top"), d.ones(wE), d.zeros(wE), "sp_exp"),
                                    d.choose(isNaN, d.constantU(1l, wF, "nan_frac"), d.zeros(wF), "sp_frac"),
                                    d.name("sp_bits"), d.unsignedType(ieee));

  // Exponents of the regular results, biased, for a leading one at the top
  // of the value to round.
  auto constantS = [&](long v, const std::string& stem) {
    return constant(model, d.signedType(wX), static_cast<std::int64_t>(v), d.name(stem), GetName());
  };
  vorsk::Signal* unbiased = d.valueS(sub(x.exponent, d.constantU(bias, wE, "bias"), enable, d.name("x_e")), wX, "x_eu");
  // Dropping the lowest bit of a signed value is a floor division by 2, also below zero: -3
  // becomes -2, as in root.
  vorsk::Signal* half = d.valueS(range(unbiased, wX - 1, 1, d.signedType(wX - 1), d.name("x_half")), wX, "x_halfs");
  vorsk::Signal* biasS = constantS(bias, "bias_s");
  // The entries follow Operation and repeat the exponent bases of resultBits. The rounding
  // subtracts 1 when the leading one lies a bit lower.
  vorsk::Signal* eBase = d.pick(
      {d.valueS(sub(d.constantU(2 * bias, wE + 1, "twice_bias"), x.exponent, enable, d.name("e_rcp")), wX, "e_rcp_s"),
       d.valueS(sub(biasS, half, enable, d.name("e_rsq")), wX, "e_rsq_s"),
       d.valueS(add(half, biasS, enable, d.name("e_sqrt")), wX, "e_sqrt_s"),
       d.valueS(add(sub(x.exponent, y.exponent, enable, d.name("e_xy")), biasS, enable, d.name("e_div")), wX,
                "e_div_s"),
       d.valueS(sub(add(x.exponent, y.exponent, enable, d.name("e_sum")), constantS(bias - 1, "bias_m1"), enable,
                    d.name("e_mul")),
                wX, "e_mul_s"),
       constantS(0, "e_none"), constantS(0, "e_none"), constantS(0, "e_none")},
      op, "e_base");

  // Initial registers of the recurrences.
  vorsk::Signal* odd = d.notOf(d.bit(x.exponent, 0, "x_even"), "x_odd");
  vorsk::Signal* doubled = d.choose(odd, conc(x.significand, zeroBit, d.name("m_twice"), d.unsignedType(p + 1)),
                                    conc(zeroBit, x.significand, d.name("m_once"), d.unsignedType(p + 1)), "m_root");
  // The radicand's bits are consumed two at a time from the top.
  vorsk::Signal* radicandStart =
      wRad > p + 1 ? conc(doubled, d.zeros(wRad - p - 1), d.name("rad_start"), d.unsignedType(wRad)) : doubled;
  vorsk::Signal* zerosR = d.zeros(wR);
  // The first remainder is the dividend: 2^wF stands for 1 in a reciprocal, and the significand of
  // x serves a quotient. The roots start from 0. A product needs the 0 as well, because the
  // rounding takes any nonzero F_R as a sticky bit.
  vorsk::Signal* rStart = d.pick({d.constantU(power2(wF), wR, "one_r"), zerosR, zerosR,
                                  d.bits(x.significand, wR, "mx_r"), zerosR, zerosR, zerosR, zerosR},
                                 op, "r_start");
  vorsk::Signal* zerosD = d.zeros(ns);
  vorsk::Signal* divisorStart = d.pick({d.bits(x.significand, ns, "mx_d"), zerosD, zerosD,
                                        d.bits(y.significand, ns, "my_d"), zerosD, zerosD, zerosD, zerosD},
                                       op, "d_start");
  vorsk::Signal* zerosQ = d.zeros(wQ);
  vorsk::Signal* product = mult(x.significand, y.significand, enable, d.name("product"));
  // A product skips the recurrences: decode puts it whole into the quotient register and the next
  // cycle rounds it. The other operations start from 0, so that the first root trial sees an empty
  // root.
  vorsk::Signal* qStart = d.choose(isProduct, d.bits(product, wQ, "product_q"), zerosQ, "q_start");
  auto code = [&](long v, int w) { return d.constantU(v, w, "code"); };
  vorsk::Signal* idle = code(IDLE, 3);
  vorsk::Signal* rootSteps = code(ROOT_STEPS, 3);
  vorsk::Signal* divisionSteps = code(DIVISION_STEPS, 3);
  vorsk::Signal* rounding = code(ROUNDING, 3);
  vorsk::Signal* phaseAfterDecode =
      d.choose(special, idle,
               d.pick({divisionSteps, rootSteps, rootSteps, divisionSteps, rounding, idle, idle, idle}, op, "ph_op"),
               "ph_decode");
  vorsk::Signal* divCycles = code(plan.divCycles, wC);
  vorsk::Signal* sqrtCycles = code(plan.sqrtCycles, wC);
  vorsk::Signal* zerosC = d.zeros(wC);
  vorsk::Signal* countStart =
      d.pick({divCycles, sqrtCycles, sqrtCycles, divCycles, zerosC, zerosC, zerosC, zerosC}, op, "count_start");
  // A reciprocal root ends with a quotient, so it takes the alignment of a quotient and not that
  // of a root.
  vorsk::Signal* alignStart =
      d.pick({code(QUOTIENT_BITS, 2), code(QUOTIENT_BITS, 2), code(ROOT_BITS, 2), code(QUOTIENT_BITS, 2),
              code(PRODUCT_BITS, 2), code(QUOTIENT_BITS, 2), code(QUOTIENT_BITS, 2), code(QUOTIENT_BITS, 2)},
             op, "align_start");

  // ---- k steps of each recurrence
  vorsk::Signal* divisor = cur[F_DIVISOR];
  vorsk::Signal* rDiv = cur[F_R];
  vorsk::Signal* qDiv = cur[F_Q];
  for (int step = 0; step < plan.k; ++step) {
    const std::string s = "div" + std::to_string(step);
    // Restoring division, one bit per step: the remainder stays below twice the divisor, so a
    // single subtraction is enough. With 4 and 6 the steps give 0, 1, 0, 1, 0, the bits of floor(4
    // * 16 / 6) = 10.
    vorsk::Signal* ge = compareGTE(rDiv, divisor, enable, d.name(s + "_ge"));
    vorsk::Signal* difference = d.bits(sub(rDiv, divisor, enable, d.name(s + "_sub")), wR, s + "_diff");
    vorsk::Signal* kept = d.choose(ge, difference, rDiv, s + "_rem");
    // The remainder kept is below the divisor, so the top bit lost in the shift is 0. The shift
    // also follows the last step; it doubles the final remainder, which does not change whether it
    // is zero.
    rDiv = conc(d.field(kept, wR - 2, 0, s + "_low"), zeroBit, d.name(s + "_r"), d.unsignedType(wR));
    qDiv = conc(d.field(qDiv, wQ - 2, 0, s + "_qlow"), ge, d.name(s + "_q"), d.unsignedType(wQ));
  }
  vorsk::Signal* rRoot = cur[F_R];
  vorsk::Signal* qRoot = cur[F_Q];
  vorsk::Signal* radicand = cur[F_RADICAND];
  for (int step = 0; step < plan.k; ++step) {
    const std::string s = "sqrt" + std::to_string(step);
    vorsk::Signal* pair = d.field(radicand, wRad - 1, wRad - 2, s + "_pair");
    // Brings down the next two radicand bits: four times the remainder plus the pair.
    vorsk::Signal* shifted = conc(d.field(rRoot, wR - 3, 0, s + "_rlow"), pair, d.name(s + "_r4"), d.unsignedType(wR));
    // Four times the root so far plus 1 is what must be subtracted for the next root bit to be 1.
    // For the radicand pairs 10, 00, 00, 00 the trials are 1, 5, 9 and 21 against 2, 4, 16 and 28,
    // giving 1011b = 11, the floor of 8 * sqrt(2).
    vorsk::Signal* trial = conc(d.field(qRoot, wR - 3, 0, s + "_qlow"), d.constantU(1l, 2, s + "_one"),
                                d.name(s + "_t"), d.unsignedType(wR));
    vorsk::Signal* ge = compareGTE(shifted, trial, enable, d.name(s + "_ge"));
    vorsk::Signal* difference = d.bits(sub(shifted, trial, enable, d.name(s + "_sub")), wR, s + "_diff");
    rRoot = d.choose(ge, difference, shifted, s + "_r");
    qRoot = conc(d.field(qRoot, wQ - 2, 0, s + "_qkeep"), ge, d.name(s + "_q"), d.unsignedType(wQ));
    // Zeros follow the radicand, so once its wRad / 2 pairs are used up the further steps produce
    // fraction bits of the root.
    radicand =
        conc(d.field(radicand, wRad - 3, 0, s + "_radlow"), d.zeros(2), d.name(s + "_rad"), d.unsignedType(wRad));
  }

  // ---- rounding of the value the recurrence (or the product) left
  struct Normalised {
    vorsk::Signal *significand, *roundBit, *sticky, *top;
  };
  // Splits the low w bits of F_Q just as roundAndPack does, with both positions of the leading one
  // prepared and the top bit choosing. It is built for all three widths; alignPick then keeps the
  // one that applies.
  auto normalise = [&](int w, const std::string& stem) {
    vorsk::Signal* v = d.field(cur[F_Q], w - 1, 0, stem + "_v");
    Normalised n;
    n.top = d.bit(v, w - 1, stem + "_top");
    n.significand = d.choose(n.top, d.field(v, w - 1, w - p, stem + "_shi"),
                             d.field(v, w - 2, w - p - 1, stem + "_slo"), stem + "_sig");
    n.roundBit =
        d.choose(n.top, d.bit(v, w - p - 1, stem + "_rhi"), d.bit(v, w - p - 2, stem + "_rlo"), stem + "_round");
    // The bits below the round bit (none below it when the leading one is
    // at w - 2 of a (p + 2)-bit value).
    vorsk::Signal* below =
        w - p - 2 >= 1 ? OrR(d.field(v, w - p - 3, 0, stem + "_low"), enable, d.name(stem + "_stlo")) : zeroBit;
    n.sticky = d.choose(n.top, OrR(d.field(v, w - p - 2, 0, stem + "_high"), enable, d.name(stem + "_sthi")), below,
                        stem + "_sticky");
    return n;
  };
  const Normalised byAlignment[3] = {normalise(plan.nd, "nq"), normalise(plan.ns, "nr"), normalise(2 * p, "np")};
  vorsk::Signal* align = cur[F_ALIGN];
  auto alignPick = [&](vorsk::Signal* Normalised::*member, const std::string& stem) {
    // The fourth entry only fills the list to a power of two; alignStart produces no code 3.
    return d.pick({byAlignment[0].*member, byAlignment[1].*member, byAlignment[2].*member, byAlignment[0].*member},
                  align, stem);
  };
  vorsk::Signal* significand = alignPick(&Normalised::significand, "r_sig");
  vorsk::Signal* roundBit = alignPick(&Normalised::roundBit, "r_round");
  vorsk::Signal* sticky =
      d.either(alignPick(&Normalised::sticky, "r_sticky"), OrR(cur[F_R], enable, d.name("r_remainder")), "r_inexact");
  vorsk::Signal* top = alignPick(&Normalised::top, "r_top");
  vorsk::Signal* increment = d.both(roundBit, d.either(sticky, lsbU(significand, d.name("r_lsb")), "r_tie"), "r_inc");
  vorsk::Signal* rounded = add(significand, increment, enable, d.name("r_rounded"));
  // Set only when an all-ones significand rounds up. The fraction bits are then all 0, so the
  // fraction field is right without a shift and only the exponent needs the carry.
  vorsk::Signal* carry = d.bit(rounded, p, "r_carry");
  vorsk::Signal* exponent =
      add(sub(exp, d.notOf(top, "r_below"), enable, d.name("r_e1")), carry, enable, d.name("r_e2"));
  vorsk::Signal* overflow =
      compareGTE(exponent, d.constantU((1l << wE) - 1, wE + 1, "e_inf"), enable, d.name("r_over"));
  vorsk::Signal* underflow = compareLTE(exponent, d.constantU(0l, 1, "e_zero"), enable, d.name("r_under"));
  vorsk::Signal* resultSign = cur[F_SIGN];
  vorsk::Signal* regular = conc(resultSign, d.field(exponent, wE - 1, 0, "r_efield"),
                                d.field(rounded, wF - 1, 0, "r_frac"), d.name("r_regular"), d.unsignedType(ieee));
  vorsk::Signal* infinite = conc(resultSign, d.ones(wE), d.zeros(wF), d.name("r_infinite"), d.unsignedType(ieee));
  vorsk::Signal* zeroResult = conc(resultSign, d.zeros(wE + wF), d.name("r_zerores"), d.unsignedType(ieee));
  // The regular pattern keeps just the low wE bits of the exponent, so it is valid only when
  // neither range test holds.
  vorsk::Signal* roundedBits =
      d.choose(overflow, infinite, d.choose(underflow, zeroResult, regular, "r_low"), "r_bits");

  // ---- next state
  vorsk::Signal* phase = cur[F_PHASE];
  vorsk::Signal* count = cur[F_COUNT];
  vorsk::Signal* chain = cur[F_CHAIN];
  // The count is loaded with the number of cycles and is 1 in the last of them: 9 cycles run with
  // counts 9 down to 1.
  vorsk::Signal* last = d.equals(count, 1, "last");
  // Stays meaningful only in ROOT_STEPS. The chain bit is still set during the division that
  // follows, but the division entries of the next state ignore it, so the division is not started
  // twice.
  vorsk::Signal* chainNow = d.both(last, chain, "chain_now");
  vorsk::Signal* countDown =
      d.bits(sub(count, d.constantU(1l, wC, "count_one"), enable, d.name("count_dec")), wC, "count_down");
  vorsk::Signal* isDecode = d.equals(phase, DECODE, "is_decode");
  auto perPhase = [&](vorsk::Signal* hold, vorsk::Signal* decodeValue, vorsk::Signal* rootValue,
                      vorsk::Signal* divisionValue, vorsk::Signal* roundValue, const std::string& stem) {
    return d.pick({hold, decodeValue, rootValue, divisionValue, roundValue, hold, hold, hold}, phase, stem);
  };
  vorsk::Signal* nextField[F_FIELDS];
  // Start takes priority over the phase step in any phase, so a new start drops an operation under
  // way. The decode that follows reloads each working field, so nothing of the dropped operation
  // carries over.
  vorsk::Signal* start = d.bits(inputs[I_N], 1, "start");
  nextField[F_X] = d.choose(start, d.bits(inputs[I_X], ieee, "x_in"), cur[F_X], "x_next");
  nextField[F_Y] = d.choose(start, d.bits(inputs[I_Y], ieee, "y_in"), cur[F_Y], "y_next");
  nextField[F_OP] = d.choose(start, d.bits(inputs[I_S], 3, "op_in"), op, "op_next");
  vorsk::Signal* phaseStep =
      perPhase(idle, phaseAfterDecode,
               d.choose(last, d.choose(chain, divisionSteps, rounding, "ph_root_end"), rootSteps, "ph_root"),
               d.choose(last, rounding, divisionSteps, "ph_div"), idle, "ph_step");
  nextField[F_PHASE] = d.choose(start, code(DECODE, 3), phaseStep, "phase_next");
  // At the end of a chained root the counter is reloaded with the division cycles instead of
  // counting down to 0.
  nextField[F_COUNT] = perPhase(count, countStart, d.choose(chainNow, divCycles, countDown, "count_root"), countDown,
                                count, "count_next");
  nextField[F_CHAIN] = d.choose(isDecode, isReciprocalRoot, chain, "chain_next");
  nextField[F_ALIGN] = d.choose(isDecode, alignStart, align, "align_next");
  nextField[F_SIGN] = d.choose(isDecode, sign, cur[F_SIGN], "sign_next");
  nextField[F_EXP] = d.bits(d.choose(isDecode, eBase, exp, "exp_choice"), wX, "exp_next");
  nextField[F_R] =
      perPhase(cur[F_R], rStart, d.choose(chainNow, d.constantU(power2(ns - 1), wR, "one_s"), rRoot, "r_root_end"),
               rDiv, cur[F_R], "r_next");
  nextField[F_DIVISOR] =
      perPhase(divisor, divisorStart, d.choose(chainNow, d.bits(qRoot, ns, "root_divisor"), divisor, "d_root_end"),
               divisor, divisor, "divisor_next");
  nextField[F_RADICAND] =
      perPhase(cur[F_RADICAND], radicandStart, radicand, cur[F_RADICAND], cur[F_RADICAND], "radicand_next");
  nextField[F_Q] =
      perPhase(cur[F_Q], qStart, d.choose(chainNow, zerosQ, qRoot, "q_root_end"), qDiv, cur[F_Q], "q_next");
  // Written only in DECODE, for special results, and in ROUNDING; it holds its value otherwise. It
  // does not depend on start, so a start in the rounding cycle still lets the finished result
  // through.
  nextField[F_RES] = perPhase(cur[F_RES], d.choose(special, specialBits, cur[F_RES], "res_special"), cur[F_RES],
                              cur[F_RES], roundedBits, "res_next");

  std::vector<vorsk::Signal*> parts(nextField, nextField + F_FIELDS);
  // The parts are in Field order and must land at the offsets from which cur reads them.
  vorsk::Signal* nextState = conc(parts, GetName() + "_next", d.unsignedType(total));
  mqx::detail::joinToNet(model, next, nextState, Format::fixed(total, 0, false), GetName() + "_next");
  // The output is the held result field, so it changes only when an operation finishes and stays
  // until the next one does.
  return {reinterpret(cur[F_RES], model->newType(result), GetName() + "_r")};
}
