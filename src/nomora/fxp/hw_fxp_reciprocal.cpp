// The fixed-point reciprocal core: 1/x, 1/sqrt(x) or sqrt(x) of a fixed-point
// x, by the function kind. Input x and the enable; one output.

#include "nomora/fxp/hw_fxp_reciprocal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "device/device.h"
#include "device/memory.h"
#include "nomora/framework/fxp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

const char* const kCore = "DMFxPReciprocal";

using Signal = vorsk::Signal;

// The noreturn promise lets switch branches end in this call without a dummy value. By the
// language, coming back from such a function is undefined, so the handler must not return.
[[noreturn]] void unreachable(const char* function, int line, const char* message) {
  ::zarn_assert_handler(nullptr, __FILE__, static_cast<unsigned>(line), function, message);
}

// An MPFR number that clears itself.
struct Mpfr {
  explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v, precision); }
  Mpfr() { mpfr_init2(v, 2); }
  ~Mpfr() { mpfr_clear(v); }
  // An mpfr_t holds a pointer to its limbs, so a member-wise copy would have two owners clear the
  // same storage. Pass Mpfr by reference or through its pointer conversion instead.
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return v; }
  // The implicit conversion lets an Mpfr stand wherever an mpfr_ function takes a pointer, for
  // writing or reading. The pointer is valid only while the object lives.
  operator mpfr_ptr() { return v; }
  mpfr_t v;
};

simulation::MPZ patternOf(const mpz_class& value) { return simulation::MPZ(value.get_mpz_t()); }
mpz_class integerOf(const simulation::MPZ& value) { return mpz_class(value.get()); }

// v * 2^scale converted to an integer with the rounding mode (NaN gives 0).
mpz_class scaledInteger(mpfr_srcptr v, long scale, mpfr_rnd_t rounding) {
  // mpfr_cmp reports 0 for a NaN, so a NaN passes unchanged through a clamp made of comparisons
  // and is turned into 0 here. The square root of a negative operand thus becomes entry 0 of a
  // generic table.
  if (mpfr_nan_p(v)) return 0;
  Mpfr t(mpfr_get_prec(v));
  // Multiplying by a power of two is exact at the same precision, so the value is rounded only
  // once, in mpfr_get_z. For v = 0.3 and scale 4 the product is 4.8: rounding to nearest gives 5,
  // rounding down gives 4.
  mpfr_mul_2si(t, v, scale, MPFR_RNDN);
  mpz_class z;
  mpfr_get_z(z.get_mpz_t(), t, rounding);
  return z;
}

vorsk::FixedPoint fixed(int w, int f, bool s) { return vorsk::FixedPoint(w, f, s); }

int bitsFor(long v) { return static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(v))); }

} // namespace

// ---------------------------------------------------------------- make-up

DMFxPReciprocal::DMFxPReciprocal(vorsk::FixedPoint* inFormat, vorsk::FixedPoint* outFormat, bool inputInOneTwo,
                                 int method, int functionKind)
    : m_inFormat(inFormat), m_outFormat(outFormat), m_inFrac(0), m_inInt(0), m_outFrac(0), m_outInt(0),
      m_inputInOneTwo(inputInOneTwo ? 1 : 0), m_method(method), m_genericBipartite(true), m_function(functionKind) {
  // A missing format is tolerated here and leaves its bit counts at 0, so the object can exist
  // without formats. decompose asserts that both are present before it reads them.
  if (m_inFormat != nullptr) {
    m_inFrac = m_inFormat->fraction();
    m_inInt = m_inFormat->width() - m_inFrac;
  }
  if (m_outFormat != nullptr) {
    m_outFrac = m_outFormat->fraction();
    m_outInt = m_outFormat->width() - m_outFrac;
  }
  // The name set here is provisional: the builders that decompose calls overwrite m_methodName
  // with the datapath they make, so getMethod may answer differently before and after. A width
  // above 32, or a method other than 0 to 2 from 25 bits up, leaves it empty.
  const int w = m_inFormat != nullptr ? m_inFormat->width() : 0;
  if (w <= 11)
    m_methodName = "tables";
  else if (w <= 16)
    m_methodName = "bipartite tables";
  else if (w <= 24)
    m_methodName = "table and multiplication";
  else if (w <= 32) {
    if (method == 0)
      m_methodName = "bipartite tables + newton-rapshon";
    else if (method == 1)
      m_methodName = "taylor";
    else if (method == 2)
      m_methodName = "halley";
  }
  // Kinds other than 0, 1 and 2 stop here, and decompose relies on that when it uses m_function as
  // an index into its three pairs of reference functions. The name also serves as a signal name
  // and in refusal texts.
  switch (functionKind) {
  case 0:
    m_functionName = "reciprocal";
    break;
  case 1:
    m_functionName = "reciprocalSqrt";
    break;
  case 2:
    m_functionName = "sqrt";
    break;
  default:
    unreachable(__PRETTY_FUNCTION__, __LINE__, "Code should be unreachable");
  }
}

// The defaults copy m_inFormat and m_outFormat as they stand, so a copy shares the two format
// objects with its source. They have to outlive each object that still uses them.
DMFxPReciprocal::DMFxPReciprocal(const DMFxPReciprocal& other) = default;
DMFxPReciprocal& DMFxPReciprocal::operator=(const DMFxPReciprocal& other) = default;
DMFxPReciprocal::~DMFxPReciprocal() = default;

int DMFxPReciprocal::getClassId() { return m_classId.getId(); }
int DMFxPReciprocal::getTypeId() const { return getClassId(); }

std::string DMFxPReciprocal::getMethod() const { return m_methodName; }

// ---------------------------------------------------------------- model

void DMFxPReciprocal::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                               std::vector<mpfr_rnd_t> roundings, bool) {
  // The model makes one MPFR operation at the requested precision and rounding, so the value is
  // correctly rounded with no double rounding. It does not mimic the tables, the guard bits or the
  // saturation of the datapath: 1/0 is an infinity here, where the tables hold their largest code.
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions.at(0)));
  mpfr_srcptr x = in.at(0).fp;
  const mpfr_rnd_t rounding = roundings.at(0);
  switch (m_function) {
  case 0:
    mpfr_si_div(r, 1, x, rounding);
    break;
  case 1:
    mpfr_rec_sqrt(r, x, rounding);
    break;
  default:
    mpfr_sqrt(r, x, rounding);
    break;
  }
  NumValue value(r);
  // With the guarantee of [1, 2) the datapath has no result for other
  // magnitudes: the value is marked as carrying none.
  if (m_inputInOneTwo && !(mpfr_cmpabs_ui(x, 1) >= 0 && mpfr_cmpabs_ui(x, 2) < 0)) value.flag = 1;
  out.push_back(value);
}

// ---------------------------------------------------------------- reference functions

void DMFxPReciprocal::funcReciprocal(mpfr_ptr r, mpfr_srcptr x, int precision) {
  // This and the five functions below share one contract, that of RefFunc: r arrives
  // uninitialised, is initialised here at the given precision, and the caller must clear it.
  // Passing an mpfr_t that is already initialised would leak its limbs.
  mpfr_init2(r, precision);
  mpfr_ui_div(r, 1, x, MPFR_RNDN);
}

// The derivative -1/x^2 is built from the rounded reciprocal, so it carries several roundings.
// That is harmless at the precision of three times the operand width which the slope table asks
// for. At x = 2 the result is -0.25.
void DMFxPReciprocal::funcReciprocalDerived(mpfr_ptr r, mpfr_srcptr x, int precision) {
  mpfr_init2(r, precision);
  mpfr_ui_div(r, 1, x, MPFR_RNDN);
  mpfr_sqr(r, r, MPFR_RNDN);
  mpfr_neg(r, r, MPFR_RNDN);
}

void DMFxPReciprocal::funcReciprocalSquareRoot(mpfr_ptr r, mpfr_srcptr x, int precision) {
  mpfr_init2(r, precision);
  mpfr_rec_sqrt(r, x, MPFR_RNDN);
}

// The derivative is -1/(2 x sqrt(x)): the denominator is formed first and divided into -1 last. At
// x = 4 that is 2, then 8, then 16, giving -0.0625.
void DMFxPReciprocal::funcReciprocalSquareRootDerived(mpfr_ptr r, mpfr_srcptr x, int precision) {
  mpfr_init2(r, precision);
  mpfr_sqrt(r, x, MPFR_RNDN);
  mpfr_mul(r, r, x, MPFR_RNDN);
  mpfr_mul_ui(r, r, 2, MPFR_RNDN);
  mpfr_si_div(r, -1, r, MPFR_RNDN);
}

void DMFxPReciprocal::funcSquareRoot(mpfr_ptr r, mpfr_srcptr x, int precision) {
  mpfr_init2(r, precision);
  mpfr_sqrt(r, x, MPFR_RNDN);
}

// The derivative 1/(2 sqrt(x)) is one correctly rounded operation followed by an exact halving. At
// x = 4 it is 0.25.
void DMFxPReciprocal::funcSquareRootDerived(mpfr_ptr r, mpfr_srcptr x, int precision) {
  mpfr_init2(r, precision);
  mpfr_rec_sqrt(r, x, MPFR_RNDN);
  mpfr_div_2ui(r, r, 1, MPFR_RNDN);
}

// ---------------------------------------------------------------- table formats

void DMFxPReciprocal::getTableDataGeneric(std::vector<simulation::MPZ>& table, const vorsk::FixedPoint& x,
                                          const vorsk::FixedPoint& y, RefFunc f, mpfr_rnd_t rounding) {
  // One entry is made for each bit pattern of x, so the table's order is the operand's address
  // order. All special cases (zero, sign, overflow) are settled in the contents, and the hardware
  // around the table needs no logic for them.
  const int wX = x.width(), fX = x.fraction(), wY = y.width(), fY = y.fraction(), sY = y.sign() ? 1 : 0;
  const mpfr_prec_t precision = 5 * wX;
  Mpfr upper(precision + wY), lower(precision + wY), operand(wX + 2);
  // The upper bound is the largest code of y in its own scale: for 8 bits with 4 fraction bits it
  // is 255/16 = 15.9375 unsigned and 127/16 = 7.9375 signed. The extra wY bits of precision keep
  // it exact.
  mpfr_set_z_2exp(upper, mpz_class((mpz_class(1) << (wY - sY)) - 1).get_mpz_t(), -fY, MPFR_RNDN);
  // The smallest value of the output format: a negative bound only where
  // the output can hold a negative value (an unsigned output of a signed
  // operand clamps at 0 rather than wrap a negative entry).
  if (sY)
    mpfr_set_z_2exp(lower, mpz_class(-(mpz_class(1) << (wY - sY))).get_mpz_t(), -fY, MPFR_RNDN);
  else
    mpfr_set_zero(lower, 1);
  const long count = 1l << wX;
  table.clear();
  table.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    // The address is the raw pattern, so in a signed format the upper half stands for negative
    // operands. With 4 bits, address 7 is 7, address 8 is -8 and address 15 is -1, before the
    // scaling by the fraction.
    const long v = x.sign() && i > (1l << (wX - 1)) - 1 ? i - count : i;
    mpfr_set_si_2exp(operand, v, -fX, MPFR_RNDN);
    mpfr_t r;
    (this->*f)(r, operand, static_cast<int>(precision));
    // The clamp has to come before the conversion to an integer: operand 0 makes the reciprocal
    // +inf, which compares above the bound and becomes the largest code. As both bounds lie on the
    // output grid, the rounding afterwards cannot step past them.
    if (mpfr_cmp(r, upper) > 0)
      mpfr_set(r, upper, MPFR_RNDN);
    else if (mpfr_cmp(r, lower) < 0)
      mpfr_set(r, lower, MPFR_RNDN);
    table.push_back(patternOf(scaledInteger(r, fY, rounding)));
    mpfr_clear(r);
  }
}

// The format is just wide enough for the largest entry, so constant leading zeros cost no memory.
// It is unsigned, which makes it fit only for tables without negative entries. The caller owns the
// returned object.
vorsk::FixedPoint* DMFxPReciprocal::getOutputFormat(std::vector<simulation::MPZ> table, int fraction) {
  const simulation::MPZ largest = getMaxMPZInVector(std::move(table));
  return new vorsk::FixedPoint(static_cast<int>(simulation::bitsForValue(largest)), fraction, false);
}

// The first entry is taken unconditionally, so a table of negative numbers yields its true largest
// instead of 0. An empty table gives 0.
simulation::MPZ DMFxPReciprocal::getMaxMPZInVector(std::vector<simulation::MPZ> table) {
  mpz_class largest = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const mpz_class v = integerOf(table[i]);
    if (i == 0 || v > largest) largest = v;
  }
  return patternOf(largest);
}

// ---------------------------------------------------------------- sign handling and rounding

void DMFxPReciprocal::procSgnDenormInput(Signal* x, Signal* en, Signal*& magnitude, Signal*& sign,
                                         const std::string& magnitudeName, const std::string& signName) {
  // An unsigned operand passes straight through, and a null sign tells the later stages that
  // nothing has to be negated. A signed one of w bits becomes a magnitude of w - 1 bits typed with
  // no fraction bits, so a caller that needs its value must retype it, as unitMagnitude does.
  const vorsk::FixedPoint* fx = x->fxp();
  ZARN_ASSERT(fx != nullptr, "the operand is fixed point");
  if (!fx->sign()) {
    magnitude = x;
    sign = nullptr;
    return;
  }
  const int w = fx->width(), f = fx->fraction();
  CModel* model = m_model;
  // A single signed bit with f - w + 1 fraction bits weighs -2^(w-1-f), which is the most negative
  // value of the operand's format. For 8 bits with 6 fraction bits that is one bit worth -2.
  Signal* cstMMax = constant(model, model->newType(mqx::Format::fixed(1, f - w + 1, true)), std::int64_t{1},
                             magnitudeName + "cstMMax", m_base);
  Signal* isMaxNegative = compareEQ(x, cstMMax, en, magnitudeName + "inIsMaxNegative");
  sign = msbU(x, signName);
  // The sign is spread over the word, so the xor gives the one's complement of a negative operand.
  // The 1 that would complete the negation is withheld for the most negative value: in 8 bits -128
  // becomes 127, where 128 would not fit the 7 bits kept and would read as 0.
  Signal* onesComplementX = Xor(x, CastSigned(sign), en, "onesComplementX");
  Signal* addSecondOperand =
      And(CastUnsigned(sign), inv(isMaxNegative, en, "invInIsMaxNegative"), en, "addSecondOperand");
  Signal* xPositive = add(onesComplementX, addSecondOperand, en, "xPositive");
  magnitude = range(xPositive, w - 2, 0, model->newType(mqx::Format::fixed(w - 1, 0, false)), magnitudeName);
}

void DMFxPReciprocal::postProcessResult(Signal*& result, Signal* raw, Signal* sign, Signal* en,
                                        const vorsk::FixedPoint& p, bool round, const std::string& name) {
  // The raw product or sum is first cut to one bit below the last place of p. Without a sign and
  // without rounding that guard bit is handed on, and the result has wP + 1 bits; a later stage
  // must do the rounding. A signed operand takes the rounding path whatever the flag says, because
  // the negation needs it.
  CModel* model = m_model;
  const int wP = p.width(), fP = p.fraction();
  vorsk::Type* pType = model->newType(mqx::Format::fixed(wP, fP, p.sign()));
  vorsk::Type* eType = model->newType(mqx::Format::fixed(wP + 1, fP + 1, false));
  if (sign == nullptr && !round) {
    result = rangeS(raw, eType, true, name);
    return;
  }
  Signal* preProcShort = rangeS(raw, eType, true, name + "PreProcShort");
  // Adding one unit at the guard bit and then dropping that bit rounds half up. With 3 fraction
  // bits, 0.6875 is 5.5 units; adding the half gives 6, and the result is 0.75. The spare top bit
  // of the type catches the carry.
  Signal* postRndFull = add(preProcShort, ulp(preProcShort, name + "PreProcShortUlp"), en, name + "PostRndFull");
  vorsk::Type* rndType = model->newType(mqx::Format::fixed(wP + 1, fP, false));
  Signal* postRnd = rangeS(postRndFull, rndType, false, name + "PostRnd");
  if (sign == nullptr) {
    result = rangeS(postRnd, pType, true, name);
    return;
  }
  // The sign is restored after the rounding, so a negative result is the exact mirror of the
  // positive one and ties go away from zero on both sides. The sign bit is retyped with fP
  // fraction bits so that it adds one unit in the last place and not 1.0.
  Signal* postRndOCX = Xor(postRnd, CastSigned(sign), en, name + "PostRndOCX");
  Signal* inSign2C = reinterpret(sign, model->newType(mqx::Format::fixed(1, fP, false)), name + "inSign2C");
  Signal* postRndOCXReint = reinterpret(postRndOCX, rndType, name + "PostRndOCXReint");
  Signal* postRnd2C = add(postRndOCXReint, inSign2C, en, name + "PostRnd2C");
  result = rangeS(postRnd2C, pType, true, name);
}

// ---------------------------------------------------------------- table only

vorsk::Signal* DMFxPReciprocal::archTableOnly(Signal* x, Signal* en, RefFunc f, const std::string& name) {
  // The whole function is one table lookup in the operand's own format, rounded to nearest at
  // generation. decompose picks it up to 11 bits, at most 2048 entries, and no range reduction or
  // sign logic goes with it.
  m_methodName = "tables";
  std::vector<simulation::MPZ> table;
  getTableDataGeneric(table, *m_inFormat, *m_outFormat, f, MPFR_RNDN);
  return ::table(x, table, m_model->newType(mqx::Format::fixed(m_outFormat->width(), m_outFrac, m_outFormat->sign())),
                 en, name, true);
}

// ---------------------------------------------------------------- bipartite for [1, 2)

void DMFxPReciprocal::getTableDataInputInOneTwo(std::vector<simulation::MPZ>& table, int a, int b, RefFunc f,
                                                bool midpoint, int d, mpfr_rnd_t rounding, int precision) {
  // The 2^a entries cover [1, 2) by the top a fraction bits. With midpoint set, f is taken at the
  // centre of the operands that share an address: for a = 2, d = 4 and i = 1 these are 1.25 to
  // 1.4375 in steps of 0.0625, and the point is 1.34375. Otherwise it is the left end, and d has
  // no effect on the point.
  table.clear();
  const long count = 1l << a;
  Mpfr operand(std::max(precision, a + d + 8));
  for (long i = 0; i < count; ++i) {
    if (midpoint) {
      // 1 + (2i + 1)/2^(a+1) - 2^-(d+1), exact.
      mpfr_set_si_2exp(operand, 2 * i + 1, -(a + 1), MPFR_RNDN);
      mpfr_add_ui(operand, operand, 1, MPFR_RNDN);
      Mpfr half(8);
      mpfr_set_si_2exp(half, 1, -(d + 1), MPFR_RNDN);
      mpfr_sub(operand, operand, half, MPFR_RNDN);
    } else {
      mpfr_set_si_2exp(operand, i, -a, MPFR_RNDN);
      mpfr_add_ui(operand, operand, 1, MPFR_RNDN);
    }
    mpfr_t r;
    (this->*f)(r, operand, precision);
    table.push_back(patternOf(scaledInteger(r, b, rounding)));
    mpfr_clear(r);
  }
}

void DMFxPReciprocal::genTabBipartInOneTwoA1(std::vector<simulation::MPZ>& table, bool& negative, RefFunc fDerived,
                                             int n, int b0, int b1, int b2, int e, int precision) {
  // The correction table holds slope * (x2 - centre), with one slope for all operands that share
  // x0. The slope is taken at the middle of that group, which is why the half ranges m1 of x1 and
  // m2 of x2 are added to x0.
  table.clear();
  negative = false;
  const mpfr_prec_t wide = std::max(precision, n + 16);
  Mpfr m2(wide), m1(wide), t(wide), point(wide), x2(wide), v(wide);
  // The middles of the x2 and x1 ranges.
  mpfr_set_si_2exp(m2, 1, -(b0 + b1 + 1), MPFR_RNDN);
  mpfr_set_si_2exp(t, 1, -(b0 + b1 + b2 + 1), MPFR_RNDN);
  mpfr_sub(m2, m2, t, MPFR_RNDN);
  mpfr_set_si_2exp(m1, 1, -(b0 + 1), MPFR_RNDN);
  mpfr_set_si_2exp(t, 1, -(b0 + b1 + 1), MPFR_RNDN);
  mpfr_sub(m1, m1, t, MPFR_RNDN);
  // Entries are stored as two's complement codes of b2 + e bits. The sign must be noted before the
  // mask, because the mask turns -3 into 13 when the code has 4 bits; the flag then makes the
  // caller type the table as signed.
  const mpz_class mask = (mpz_class(1) << (b2 + e)) - 1;
  for (long i = 0; i < (1l << b0); ++i) {
    mpfr_set_si_2exp(point, i, -b0, MPFR_RNDN);
    mpfr_add_ui(point, point, 1, MPFR_RNDN);
    mpfr_add(point, point, m1, MPFR_RNDN);
    mpfr_add(point, point, m2, MPFR_RNDN);
    mpfr_t slope;
    (this->*fDerived)(slope, point, precision);
    // Only the lower half of the x2 range is stored. The correction is antisymmetric about the
    // centre, and the datapath derives the upper half by flipping address and output bits, so the
    // table needs half the entries.
    for (long j = 0; j < (1l << (b2 - 1)); ++j) {
      mpfr_set_si_2exp(x2, j, -(b0 + b1 + b2), MPFR_RNDN);
      mpfr_sub(x2, x2, m2, MPFR_RNDN);
      mpfr_mul(v, slope, x2, MPFR_RNDN);
      // Rounding down, and not to nearest, belongs to the half unit that the datapath appends to
      // each correction: floor plus a half lies within half a unit of the true value. Changing
      // either one alone would bias the result.
      mpz_class entry = scaledInteger(v, n - 1 + e, MPFR_RNDD);
      if (entry < 0) negative = true;
      entry &= mask;
      table.push_back(patternOf(entry));
    }
    mpfr_clear(slope);
  }
}

vorsk::Signal* DMFxPReciprocal::archBipartite(Signal* x, Signal* en, RefFunc f, RefFunc fDerived,
                                              const std::string& name) {
  // Of the three routes, the first rounds straight to the output format. The second works on an
  // operand already normalised by the front end and keeps its guard bit, so that only the back end
  // rounds. m_genericBipartite has to be settled by decompose before this call.
  m_methodName = "bipartite tables";
  if (m_inputInOneTwo) return archBipartiteInputInOneTwo(x, en, f, fDerived, *m_outFormat, name, true);
  if (m_genericBipartite) {
    std::printf("Generic biparite architecture (LZC/Shifters)\n");
    const vorsk::FixedPoint p = reducedFormat();
    return archBipartiteInputInOneTwo(x, en, f, fDerived, p, name, false);
  }
  return archBipartiteFullRange(x, en, f, fDerived, name);
}

// The function is approximated as a0(x0, x1) plus a1(x0, x2): a value at the centre of a small
// segment and a linear correction inside it. Besides serving as a datapath of its own, it makes
// the seeds of the Newton-Raphson and Halley methods, called there with an unsigned operand and no
// rounding.
vorsk::Signal* DMFxPReciprocal::archBipartiteInputInOneTwo(Signal* x, Signal* en, RefFunc f, RefFunc fDerived,
                                                           const vorsk::FixedPoint& p, const std::string& name,
                                                           bool round) {
  m_methodName = "bipartite tables";
  const vorsk::FixedPoint* fx = x->fxp();
  const int wIn = fx->width();
  // The split needs x2 to have at least two bits, one to fold on and one for the address. An
  // unsigned operand of 8 bits gives b2 = 2; with 7 bits b2 would be 1 and x2_short would be
  // empty.
  if (!(wIn >= 8))
    ::zarn_assert_handler("wIn>=8", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "Fixed-Point Reciprocal branch 2 with x in [1,2) requires input >=8 bits");
  CModel* model = m_model;
  const int w = wIn, s = fx->sign() ? 1 : 0;
  const int wP = p.width(), fP = p.fraction();
  // The three fields cover the n - 1 fraction bits: b0 + b1 + b2 = n - 1. For n = 16, k is 5, and
  // x0, x1 and x2 get 6, 5 and 4 bits, so a0 has 2^11 entries and a1 has 2^9 because its x2 part
  // is folded.
  const int n = w - s, k = (n - 1) / 3, b1 = (n - k - 1) / 2, b0 = k + 1, b2 = n - k - b1 - 2;
  std::printf("x0=%d x1=%d x2=%d\n", b0, b1, b2);
  std::printf("outFormat (%d %d %d)\n", wP, fP, p.sign() ? 1 : 0);

  Signal *y = nullptr, *sign = nullptr;
  procSgnDenormInput(x, en, y, sign, "y", "inSign");
  auto U = [this](int bits) { return typeOf(bits, 0, false); };
  // The ranges start at bit n - 2: the top bit of the magnitude is the integer bit, which is 1 for
  // each operand in [1, 2) and would waste half of each table as an address.
  Signal* x0 = range(y, n - 2, n - b0 - 1, U(b0), "x0");
  Signal* x1 = range(y, n - b0 - 2, b2, U(b1), "x1");
  Signal* x2 = range(y, b2 - 1, 0, U(b2), "x2");
  Signal* a0Addr = conc(x0, x1, "a0Addr");
  Signal* x2Msb = of(x2, b2 - 1, "x2_msb");
  Signal* x2Short = range(x2, b2 - 2, 0, U(b2 - 1), "x2_short");
  // In the upper half of the range the low bits are inverted, which maps x2 to its mirror image.
  // With b2 = 4, x2 = 10 has low bits 010, flipped to 101 = 5, and 5 lies as far below the centre
  // 7.5 as 10 lies above it.
  Signal* x2Xored = Xor(x2Short, CastSigned(x2Msb), en, "x2_xored");
  Signal* a1Addr = conc(x0, x2Xored, "a1Addr");

  // Both tables must share the same scale F. The correction table scales by n - 1 + e with e = wP
  // - w + 1, which is the same number; a change to one of the two has to be made to the other.
  const int F = wP - w + n;
  std::vector<simulation::MPZ> a0, a1;
  getTableDataInputInOneTwo(a0, b0 + b1, F, f, true, n - 1, MPFR_RNDN, 3 * w);
  bool negative = false;
  const int e = wP - w + 1;
  genTabBipartInOneTwoA1(a1, negative, fDerived, n, b0, b1, b2, e, 3 * w);

  Signal* a0Table = table(a0Addr, a0, model->newType(mqx::Format::fixed(F + 1, F, false)), en, "a0Table", true);
  const int a1W = e + b2;
  Signal* a1Table = table(a1Addr, a1, model->newType(mqx::Format::fixed(a1W, F, negative)), en, "a1Table", true);
  // The extra bit gives an unsigned entry room for a sign before the xor. An entry of 5 is read as
  // 5.5 once the 1 is appended; in the upper half its inverted code is -6, which the same appended
  // 1 turns into -5.5.
  Signal* a1Sxt = signExtend(a1Table, a1W + 1, "a1TableOutSxt");
  Signal* a1Xored = Xor(a1Sxt, CastSigned(x2Msb), en, "a1TableOut_xored");
  Signal* a1XoredR = reinterpret(a1Xored, model->newType(mqx::Format::fixed(a1W + 1, F, true)),
                                 "a1TableOut_xored_rintrpr");
  // The base value gets a 0 appended so that it lines up with the correction, which carries one
  // more fraction bit.
  Signal* a0Ext = conc(a0Table, constant(model, U(1), std::int64_t{0}, "a0TableExtCst", m_base), "a0TableExt",
                       model->newType(mqx::Format::fixed(F + 2, F + 1, false)));
  // The xored correction is read as signed: the appended 1 completes the
  // negation of the upper half to a value symmetric with the lower half.
  Signal* a1Ext = conc(a1XoredR, constant(model, U(1), std::int64_t{1}, "a1TableExtCst", m_base), "a1TableExt",
                       model->newType(mqx::Format::fixed(a1W + 2, F + 1, true)));
  Signal* resultFull = add(a0Ext, a1Ext, en, "resultFull");
  Signal* result = nullptr;
  postProcessResult(result, resultFull, sign, en, p, round, name);
  return result;
}

// ---------------------------------------------------------------- table and multiplication

void DMFxPReciprocal::getCPrimeTable(std::vector<simulation::MPZ>& table, int fraction, int m, int precision) {
  // Each entry is the factor C' for which x' * C' approximates 1/x. With c the centre of the
  // segment and x = c + d, x' is c - d and 1/x = (c - d)/(c^2 - d^2). The first term is 1/c^2. The
  // neglected part grows from 0 to about 2^-(2m+2)/x1^4 at the segment's ends, and adding half of
  // that splits the error evenly to both sides.
  std::printf("outFraction = %d \n", fraction);
  table.clear();
  Mpfr x1(precision), t1(precision), t2(precision), c(precision);
  for (long i = 0; i < (1l << m); ++i) {
    mpfr_set_si_2exp(x1, i, -m, MPFR_RNDN);
    mpfr_add_ui(x1, x1, 1, MPFR_RNDN);
    // t1 = 1/(x1 + 2^-(m+1))^2
    mpfr_set_si_2exp(c, 1, -(m + 1), MPFR_RNDN);
    mpfr_add(t1, x1, c, MPFR_RNDN);
    mpfr_sqr(t1, t1, MPFR_RNDN);
    mpfr_ui_div(t1, 1, t1, MPFR_RNDN);
    // t2 = 2^-(2m+3)/x1^4
    mpfr_sqr(t2, x1, MPFR_RNDN);
    mpfr_sqr(t2, t2, MPFR_RNDN);
    mpfr_set_si_2exp(c, 1, -(2 * m + 3), MPFR_RNDN);
    mpfr_div(t2, c, t2, MPFR_RNDN);
    mpfr_add(t1, t1, t2, MPFR_RNDN);
    table.push_back(patternOf(scaledInteger(t1, fraction, MPFR_RNDN)));
  }
}

vorsk::Signal* DMFxPReciprocal::archBranchXCPrime(Signal* x, Signal* en, RefFunc f, const std::string& name) {
  // The contents of the table follow from the algebra of 1/x, so f does not influence this
  // datapath, and decompose refuses the other function kinds before it gets here. With a
  // normalised operand the result keeps its guard bit for the back end.
  m_methodName = "table and multiplication";
  std::printf("%s\n", m_methodName.c_str());
  if (m_inputInOneTwo) {
    std::printf("input in interval [1,2)\n");
    return archBranchXCPrimeInputInOneTwo(x, en, f, *m_outFormat, name, true);
  }
  const vorsk::FixedPoint p = reducedFormat();
  std::printf("The output format for the primitive is (%d, %d, %d)\n ", p.width(), p.fraction(), p.sign() ? 1 : 0);
  return archBranchXCPrimeInputInOneTwo(x, en, f, p, name, false);
}

vorsk::Signal* DMFxPReciprocal::archBranchXCPrimeInputInOneTwo(Signal* x, Signal* en, RefFunc, const vorsk::FixedPoint& p,
                                                               const std::string&, bool round) {
  CModel* model = m_model;
  const vorsk::FixedPoint* fx = x->fxp();
  const int w = fx->width(), s = fx->sign() ? 1 : 0;
  std::printf("ArchBranchXCPrime [1,2) input format (%d,%d,%d) \n", w, fx->fraction(), s);
  // The upper part x1 has M + 1 bits with the leading 1, the lower part x2 the other n - M - 1.
  // For n = 24 that is 13 and 11 bits and a table of 4096 entries, as the leading 1 is left out of
  // the address.
  const int n = w - s, M = n / 2;
  std::printf("the value of M is %d \n", M);
  Signal *y = nullptr, *sign = nullptr;
  procSgnDenormInput(x, en, y, sign, "y", "inSign");
  Signal* x1 = range(y, n - 1, n - M - 1, model->newType(mqx::Format::fixed(M + 1, M, false)), "x1");
  Signal* x2 = range(y, n - M - 2, 0, model->newType(mqx::Format::fixed(n - M - 1, 0, false)), "x2");
  std::printf("x1 %d bits, x2 %d bits\n", M + 1, n - M - 1);
  Signal* negX2 = inv(x2, en, "neg_x2");
  vorsk::Type* primeType = model->newType(mqx::Format::fixed(n, n - 1, false));
  Signal* xPrime = conc(x1, negX2, "x_prime", primeType);
  // The constant 1 is one unit in the last place, which completes the negation of x2. The sum is
  // therefore x1 + 2^-M - x2, the mirror image of the operand about the centre of its segment, as
  // the table's entries require.
  Signal* xPrimeAdd = add(xPrime, constant(model, primeType, std::int64_t{1}, "xPrimeConstant", m_base), en,
                          "x_prime_add");
  Signal* addrTable = range(x1, M - 1, 0, model->newType(mqx::Format::fixed(M, 0, false)), "addrTable");
  const int fP = p.fraction(), wP = p.width();
  std::vector<simulation::MPZ> cPrime;
  // The table has two more fraction bits than p, so its own rounding stays well below the last
  // place. Its entries are below 1, because the segment centres lie above 1, and so they fit the
  // single integer bit.
  getCPrimeTable(cPrime, fP + 2, M, 3 * w);
  Signal* cPrimeOut =
      table(addrTable, cPrime, model->newType(mqx::Format::fixed(wP + 2, fP + 2, false)), en, "cPrimeTableOut", true);
  Signal* resultFull = mult(xPrimeAdd, cPrimeOut, en, "resultFull");
  Signal* result = nullptr;
  postProcessResult(result, resultFull, sign, en, p, round, "resultXCPrime");
  return result;
}

// ---------------------------------------------------------------- range reduction

void DMFxPReciprocal::getOutputExponentReciprocal(Signal*& out, Signal*, Signal* e, Signal* en,
                                                  const std::string& name) {
  // With x = m * 2^E and m in [1, 2), the reciprocal is (1/m) * 2^-E, so the exponent is simply
  // negated.
  Signal* zeroCst = constant(m_model, m_model->newType(mqx::Format::fixed(1, 0, false)), std::int64_t{0}, "zero",
                             m_base);
  out = sub(zeroCst, e, en, name);
}

// For an odd E a factor 1/sqrt(2) remains after the exponent is halved, and it is multiplied into
// the table's result; an even E takes the result as it is. This has to pair with
// getOutputExponentReciprocalSqrt: for E = 3 that gives -1, and 0.7071 * 2^-1 = 2^-1.5.
void DMFxPReciprocal::getOutputResultReciprocalSqrt(Signal*& out, Signal* r, Signal* e, Signal* en,
                                                    const std::string& name) {
  std::printf("ReciprocalSqrt CstMult ... \n");
  Mpfr c(100);
  mpfr_set_ui(c, 2, MPFR_RNDN);
  mpfr_rec_sqrt(c, c, MPFR_RNDN);
  const int wr = r->getType()->width();
  Signal* product = fxpCstMult(r, c, wr, en, name + "cstMult", false, -1);
  const vorsk::FixedPoint *fr = r->fxp(), *fp = product->fxp();
  std::printf("resFormat  (%d %d %d), post cst mult (%d %d %d)\n", fr->width(), fr->fraction(), fr->sign() ? 1 : 0,
              fp->width(), fp->fraction(), fp->sign() ? 1 : 0);
  out = mux(r, product, lsbU(e, "lsbUInputExponent"), en, name);
}

void DMFxPReciprocal::getOutputExponentReciprocalSqrt(Signal*& out, Signal*, Signal* e, Signal* en,
                                                      const std::string& name) {
  // lsb(E) - E is even for either parity, so dropping its lowest bit halves it exactly. E = 4
  // gives -2, E = 3 gives -1 and E = -3 gives 2. Here the low bit is unsigned, in contrast to the
  // square root's version.
  Signal* lsbE = reinterpret(lsbU(e, name + "LSB"), m_model->newType(mqx::Format::fixed(1, 0, false)));
  Signal* diff = sub(lsbE, e, en, name + "Full");
  const vorsk::FixedPoint* fd = diff->fxp();
  out = range(diff, fd->width() - 1, 1, m_model->newType(mqx::Format::fixed(fd->width() - 1, 0, fd->sign())), name);
}

// For an odd E the result is multiplied by sqrt(2). The square root of a number in [1, 2) is below
// 1.4143, so the product stays below 2 and fits the format of r. The product is made three bits
// wider and cut back to that format, so that both inputs of the mux agree.
void DMFxPReciprocal::getOutputResultSqrt(Signal*& out, Signal* r, Signal* e, Signal* en, const std::string& name) {
  std::printf("Sqrt CstMult ... \n");
  Mpfr c(100);
  mpfr_set_ui(c, 2, MPFR_RNDN);
  mpfr_sqrt(c, c, MPFR_RNDN);
  const int wr = r->getType()->width();
  Signal* product = fxpCstMult(r, c, wr + 3, en, name + "cstMult", false, -1);
  const vorsk::FixedPoint *fr = r->fxp(), *fp = product->fxp();
  std::printf("resFormat  (%d %d %d), post cst mult (%d %d %d)\n", fr->width(), fr->fraction(), fr->sign() ? 1 : 0,
              fp->width(), fp->fraction(), fp->sign() ? 1 : 0);
  Signal* productR = rangeS(product, m_model->newType(mqx::Format::of(r->getType())), false, "resPostCstMultR");
  out = mux(r, productR, lsbU(e, "lsbUInputExponent"), en, name);
}

void DMFxPReciprocal::getOutputExponentSqrt(Signal*& out, Signal*, Signal* e, Signal* en, const std::string& name) {
  CModel* model = m_model;
  // lsb(E) as a signed bit (0 or -1) added to E, then halved.
  Signal* lsbE = reinterpret(lsbU(e, name + "LSB"), model->newType(mqx::Format::fixed(1, 0, true)));
  // Adding -1 for an odd E rounds the halved exponent down, which matches the factor sqrt(2) above
  // 1. E = 3 gives 1 and 1.4142 * 2 = sqrt(8); E = -3 gives -2 and 1.4142 / 4 = 2^-1.5.
  Signal* sum = add(e, lsbE, en, "outExpSqrt");
  const vorsk::FixedPoint* fs = sum->fxp();
  Signal* halved =
      range(sum, fs->width() - 1, 1, model->newType(mqx::Format::fixed(fs->width() - 1, 0, fs->sign())), name + "PreUdf");
  // A zero operand: its exponent is replaced by one that moves the result
  // (the tables' value at 1, about 1) below half the output's last place,
  // so that it rounds to 0; at exactly half a place it would round up to
  // one unit.
  const long udfIn = -(static_cast<long>(m_inFrac) + 1), udfOut = -(static_cast<long>(m_outFrac) + 2);
  Signal* cstUdfIn = constant(model, model->newType(mqx::Format::fixed(bitsFor(m_inFrac + 1) + 1, 0, true)),
                              std::int64_t{udfIn}, "cstUdfIn", m_base);
  Signal* cstUdfOut = constant(model, model->newType(mqx::Format::fixed(bitsFor(m_outFrac + 2) + 1, 0, true)),
                               std::int64_t{udfOut}, "cstUdfOut", m_base);
  // A zero operand can be told by its exponent alone: its leading-zero count equals the full
  // magnitude width, which makes E = -(F + 1). The smallest nonzero operand, one unit, has E = -F,
  // so the two cannot be confused.
  Signal* inUdf = compareEQ(e, cstUdfIn, en, "inUdf");
  out = mux(halved, cstUdfOut, inUdf, en, name + "Out");
}

void DMFxPReciprocal::getOutputRightShiftValue(Signal*& out, Signal* exponent, Signal* en, int maxExp,
                                               const std::string& name) {
  // A constant of maxExp: unsigned as long as it is not negative (an output
  // with more fraction bits than bits has a negative one).
  const mqx::Format format = maxExp >= 0 ? mqx::Format::fixed(bitsFor(maxExp) + 1, 0, false)
                                         : mqx::Format::fixed(bitsFor(-static_cast<long>(maxExp)) + 1, 0, true);
  // The shift is the distance from the output's highest integer position down to the result's
  // exponent. With maxExp = 3 and exponent -1 it is 4. It becomes negative when the result lies
  // above the output's range, which the back end reads as overflow.
  Signal* outMaxExp = constant(m_model, m_model->newType(format), std::int64_t{maxExp}, "outMaxExp", m_base);
  out = sub(outMaxExp, exponent, en, name);
}

// The signals the front end hands to the back end.
struct DMFxPReciprocal::RangeReduction {
  // signIn and inputMaxNegative are set only for a signed operand and stay null otherwise; the
  // back end tests the format, not the pointers. The other three are set on both paths.
  Signal* signIn = nullptr;
  Signal* inputMaxNegative = nullptr;
  Signal* inIsZero = nullptr;
  // The exponent E in |x| = m * 2^E, where the normalised m is the field x. For a zero operand it
  // is one less than the exponent of the smallest nonzero operand, and x is 0.
  Signal* inputExponent = nullptr;
  Signal* x = nullptr;
};

// ---------------------------------------------------------------- decompose

bool DMFxPReciprocal::decompose(CMathFunc* unit) {
  // The work falls into three phases whose order matters: choose the datapath, refuse what it
  // cannot serve, and only then detach the ports and build. A refusal therefore leaves the unit's
  // ports connected as they were. The checks repeat limits of the builders, so a change to a
  // builder's limits must be followed here.
  ZARN_ASSERT(m_inFormat != nullptr && m_outFormat != nullptr, "the reciprocal is made with its two formats");
  const RefFunc pairs[3][2] = {{&DMFxPReciprocal::funcReciprocal, &DMFxPReciprocal::funcReciprocalDerived},
                               {&DMFxPReciprocal::funcReciprocalSquareRoot,
                                &DMFxPReciprocal::funcReciprocalSquareRootDerived},
                               {&DMFxPReciprocal::funcSquareRoot, &DMFxPReciprocal::funcSquareRootDerived}};
  const RefFunc f = pairs[m_function][0], fDerived = pairs[m_function][1];

  const int w = m_inFormat->width(), s = m_inFormat->sign() ? 1 : 0, wO = m_outFormat->width();
  const mqx::Format inFmt = mqx::Format::fixed(w, m_inFormat->fraction(), s != 0);
  const mqx::Format outFmt = mqx::Format::fixed(wO, m_outFormat->fraction(), m_outFormat->sign());
  const std::string format = inFmt.toString() + " to " + outFmt.toString();

  // The architecture by width.
  enum Arch { TableOnly, Bipartite, XCPrime, LargePrecision };
  Arch arch = TableOnly;
  // The limit 16 + s counts magnitude bits: a signed 17-bit operand has 16 of them and still suits
  // the bipartite tables. Method 3 selects the normalising variant there; other methods take the
  // full-range variant unless the operand is guaranteed to be in [1, 2).
  if (w <= 11)
    arch = TableOnly;
  else if (w <= 16 + s)
    arch = Bipartite;
  else if (w <= 24)
    arch = XCPrime;
  else if (w <= 32)
    arch = LargePrecision;
  else
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "FixedPoint reciprocal. Cannot build a vaild architecture from the input specifications");
  // This replaces the constructor's value and must precede the call of archBipartite, which
  // chooses its route by it. fullRange and rangeReduction are derived from it and exclude each
  // other.
  m_genericBipartite = arch == Bipartite && !m_inputInOneTwo && m_method == 3;
  const bool fullRange = arch == Bipartite && !m_inputInOneTwo && !m_genericBipartite;
  const bool rangeReduction = m_genericBipartite || ((arch == XCPrime || arch == LargePrecision) && !m_inputInOneTwo);

  // What the core cannot serve, refused before any port is detached.
  CFuncUnit::Port* inPort = unit->getInPort(0);
  CFuncUnit::Port* outPort = unit->getOutPort(0);
  // A port without a format of its own is accepted, and only a stated width is compared. Formats
  // with equal widths but different fraction bits pass, since just the number of bits has to
  // agree.
  if (inPort->getFormat().kind != mqx::Format::NONE && inPort->getFormat().width() != w)
    nomora::refuseFormat(kCore, nomora::formatText(*inPort),
                         "the input port has " + std::to_string(inPort->getFormat().width()) +
                             " bits where the core's operand format " + inFmt.toString() + " has " +
                             std::to_string(w));
  if (outPort->getFormat().kind != mqx::Format::NONE && outPort->getFormat().width() != wO)
    nomora::refuseFormat(kCore, nomora::formatText(*outPort),
                         "the output port has " + std::to_string(outPort->getFormat().width()) +
                             " bits where the core's result format " + outFmt.toString() + " has " +
                             std::to_string(wO));
  const char* archName = fullRange ? "the full-range bipartite tables"
                         : arch == XCPrime      ? "the table and multiplication"
                         : arch == LargePrecision ? "the large-precision refinement"
                                                  : nullptr;
  if (m_function != 0 && archName != nullptr)
    nomora::refuseFormat(kCore, format,
                         "function kind " + std::to_string(m_function) + " (" + m_functionName + ") on a " +
                             std::to_string(w) + "-bit operand takes " + archName +
                             ", which compute only the reciprocal");
  // The datapaths take the magnitude's top bit as the 1 before the point without looking at it. An
  // unsigned 16-bit operand therefore needs 15 fraction bits, a signed one 14. The pure table is
  // exempt, since it evaluates f at the value each code has in its own format.
  if (m_inputInOneTwo && arch != TableOnly && m_inFormat->fraction() != w - s - 1)
    nomora::refuseFormat(kCore, format,
                         "an operand in [1, 2) needs the magnitude's top bit as its integer bit (" +
                             std::to_string(w - s - 1) + " fraction bits)");
  if (arch == LargePrecision) {
    // The seeds of Newton-Raphson and Halley are bipartite tables, which
    // take at least 8 bits.
    const int wP = m_inputInOneTwo ? wO : (s ? wO : wO + 1);
    const int sP = m_inputInOneTwo && m_outFormat->sign() ? 1 : 0;
    const int seed = seedWidth(m_method, wP, sP);
    if ((m_method == 0 || m_method == 2) && seed < 8)
      nomora::refuseFormat(kCore, format,
                           std::string("the seed of the ") + (m_method == 0 ? "Newton-Raphson" : "Halley") +
                               " method for a " + std::to_string(wO) + "-bit result has " + std::to_string(seed) +
                               " bits where the bipartite tables take at least 8");
  }
  if (fullRange && unit->GetDevice() == nullptr)
    nomora::refuseFormat(kCore, format,
                         "the full-range bipartite tables of a " + std::to_string(w) +
                             "-bit operand weigh their memories on the unit's device, and the model has none");

  nomora::FxPOutputStage stage(unit, kCore,
                               {{0, "fxpRecip_uid%d", "", wO - 1, 0, true, mqx::Format(),
                                 rangeReduction ? "resultFinalN!=NULL" : "resultN!=NULL", ""}});
  CModel* model = unit->GetModel();
  // m_model, m_unit and m_base are set only now. The building helpers, typeOf among them, read
  // m_model and so cannot be used before this point.
  m_model = model;
  m_unit = unit;
  m_base = unit->GetName();
  CNet* xNet = inPort->disconnectAndGetOldNet();
  CNet* enNet = unit->getInPort(1)->disconnectAndGetOldNet();
  // The operand signal gets a fresh copy of the format, handed over through adoptType, so the
  // core's own m_inFormat is not given away to the model.
  auto* xFxp = new Signal(model, xNet, model->adoptType(new vorsk::FixedPoint(*m_inFormat)), "xFxp", m_base);
  auto* en = new Signal(model, enNet, model->newType(mqx::Format::fixed(1, 0, false)), "enableSignal", m_base);

  m_inInt = m_inFormat->width() - m_inFormat->fraction();
  RangeReduction rr;
  Signal* operand = xFxp;
  if (rangeReduction) {
    rr = buildFrontEnd(xFxp, en);
    operand = rr.x;
  }

  Signal* r = nullptr;
  switch (arch) {
  case TableOnly:
    r = archTableOnly(operand, en, f, m_functionName);
    break;
  case Bipartite:
    r = archBipartite(operand, en, f, fDerived, m_functionName);
    break;
  case XCPrime:
    r = archBranchXCPrime(operand, en, f, m_functionName);
    break;
  case LargePrecision:
    r = archBranchLargePrec(operand, en, f, fDerived, m_functionName);
    break;
  }
  // The front end and the back end are a pair: a normalised operand yields a result without its
  // exponent and without final rounding, which only buildBackEnd supplies. The other datapaths
  // have already rounded.
  Signal* result = rangeReduction ? buildBackEnd(rr, r, en) : r;
  stage.bind(0, result);
  return true;
}

// ---------------------------------------------------------------- range reduction: front and back end

DMFxPReciprocal::RangeReduction DMFxPReciprocal::buildFrontEnd(Signal* x, Signal* en) {
  CModel* model = m_model;
  RangeReduction rr;
  const int w = m_inFormat->width(), f = m_inFormat->fraction();
  const bool s = m_inFormat->sign();
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  Signal* magnitude = x;
  if (s) {
    rr.signIn = msbU(x, "signIn");
    Signal* cstMaxNeg = constant(model, T(w, f, true), patternOf(mpz_class(1) << (w - 1)), "cstMaxNeg", m_base);
    rr.inputMaxNegative = compareEQ(x, cstMaxNeg, en, "inputMaxNegative");
    // The negation follows the scheme of procSgnDenormInput, with the most negative operand left
    // at its one's complement. Here the magnitude keeps the operand's f fraction bits, because the
    // exponent is counted from its binary point.
    Signal* xInOneC = Xor(x, CastSigned(rr.signIn), en, "xInOneC");
    Signal* xInOneCR = reinterpret(xInOneC, T(w, f, true), "xInOneCR");
    Signal* notMaximal =
        And(rr.signIn, inv(rr.inputMaxNegative, en, "inputIsNotMaxNegative"), en, "negativeButNotMaximal");
    Signal* signAsOC = reinterpret(notMaximal, T(1, f, false), "signAsOC");
    Signal* xTwosC = add(xInOneCR, signAsOC, en, "xTwosC");
    // The most negative operand becomes the largest magnitude of w - 1
    // bits, one unit short; the back end never saturates it.
    magnitude = rangeS(xTwosC, T(w - 1, f, false), true, "xTwosCR");
  }
  const int W = magnitude->getType()->width();
  // The operand is shifted left by its number of leading zeros and then read with one integer bit,
  // which puts it in [1, 2). A count equal to the width means zero; then the shifted word stays 0
  // and inIsZero lets the back end override the result.
  Signal* leadingZeros = lzc(magnitude, en, "leadingZeros");
  const int countBits = leadingZeros->getType()->width();
  Signal* cstXPosWidth = constant(model, T(bitsFor(W), 0, false), std::int64_t{W}, "cstXPosWidth", m_base);
  rr.inIsZero = compareEQ(leadingZeros, cstXPosWidth, en, "inIsZero");
  Signal* alignedInput = leftShift(magnitude, leadingZeros, countBits, en, "alignedInput");
  rr.x = reinterpret(alignedInput, T(W, W - 1, false), "x");
  // E = (integer bits of the magnitude - 1) - leading zeros. The constant
  // takes the count's format while it fits; a negative one (an operand
  // with more fraction bits than bits) is signed.
  const long shift = s ? m_inInt - 2 : m_inInt - 1;
  vorsk::Type* shiftType = shift >= 0 && shift < (1l << countBits) ? T(countBits, 0, false)
                                                                    : T(bitsFor(std::labs(shift)) + 1, 0, true);
  // An example for an unsigned operand with 16 bits and 8 fraction bits: 0.75 is the code 192 with
  // 8 leading zeros. The constant is 7, so E = -1, and the shifted word reads as 1.5, since 1.5 *
  // 2^-1 = 0.75.
  Signal* shiftConstant = constant(model, shiftType, std::int64_t{shift}, "shiftConstant", m_base);
  rr.inputExponent = sub(shiftConstant, leadingZeros, en, "inputExponent");
  return rr;
}

vorsk::Signal* DMFxPReciprocal::buildBackEnd(const RangeReduction& rr, Signal* r, Signal* en) {
  CModel* model = m_model;
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  const int wO = m_outFormat->width(), fO = m_outFrac;
  const bool s = m_inFormat->sign();
  vorsk::Type* outType = T(wO, fO, m_outFormat->sign());
  Signal* e = rr.inputExponent;
  Signal* outExp = nullptr;
  Signal* corrected = r;
  switch (m_function) {
  case 0:
    getOutputExponentReciprocal(outExp, rr.x, e, en, "outExpRecip");
    break;
  case 1:
    getOutputResultReciprocalSqrt(corrected, r, e, en, "resultRangeReducedPostProcessing");
    getOutputExponentReciprocalSqrt(outExp, rr.x, e, en, "outExpRecipSqrt");
    break;
  default:
    getOutputResultSqrt(corrected, r, e, en, "resultRangeReducedPostProcessing");
    getOutputExponentSqrt(outExp, rr.x, e, en, "outExpSqrt");
    break;
  }
  Signal* rightShiftValue = nullptr;
  getOutputRightShiftValue(rightShiftValue, outExp, en, m_outInt - 1, "outputRightShiftValue");

  // The final shifter: a result of 1 or more keeps wO fraction bits, one
  // below 1 keeps one more and is shifted one place further.
  Signal* select = msbU(corrected, "shiftOutValSelect");
  Signal* high = rangeSE(corrected, T(wO + 1, wO, false), en, "finalShifterInputHigh", true, true);
  Signal* low = rangeSE(corrected, T(wO + 1, wO + 1, false), en, "finalShifterInputLow", true, true);
  Signal* shifterInput = mux(low, high, select, en, "finalShifterInput");
  Signal* shift = add(rightShiftValue, inv(select, en, "invShiftOutValSelect"), en, "shiftOutValPostUpdate");
  const int shifterWidth = shifterInput->getType()->width();
  // A shift by the full width wO + 1 or more moves out even the bit used for rounding, so the
  // result is 0. A signed operand needs to know this below, where a negative result of 0 would
  // otherwise look like an overflow.
  Signal* shiftedOut = compareGTE(
      shift, constant(model, T(shifterWidth, 0, false), std::int64_t{shifterWidth}, "cstShiftedOut", m_base), en,
      "shiftedOut");
  Signal* shifted = rightShiftNoSticky(shifterInput, CastUnsigned(shift), shift->getType()->width(), en,
                                       "xRightShiftFinal");

  // Rounding to nearest on the bit below the output's last place.
  const vorsk::FixedPoint* fs = shifted->fxp();
  // The shifted word is read with fO + 1 fraction bits, so its lowest bit is worth half a unit of
  // the output. Adding 1 there and dropping the bit later rounds half up, and the sum keeps its
  // carry for the overflow tests.
  Signal* postRndPre = add(shifted, constant(model, T(1, fs->fraction(), false), std::int64_t{1}, "rndOneCst", m_base),
                           en, "xRightShiftFinalPostRndPre");
  Signal* R = reinterpret(postRndPre, T(postRndPre->getType()->width(), fO + 1, false), "xRightShiftFinalPostRnd");
  // The magnitude is rounded first and negated afterwards: the word is inverted and the sign added
  // at the last place. R is replaced by the sum, so the overflow tests further down see the
  // negated value for negative operands.
  if (s) {
    Signal* outRange = rangeS(R, outType, true, "xRightShiftFinalPostRndOutRange");
    Signal* ocur = Xor(outRange, CastSigned(rr.signIn), en, "xRightShiftFinalOCUR");
    Signal* oc = reinterpret(ocur, outType, "xRightShiftFinalOC");
    Signal* signLSB = reinterpret(rr.signIn, T(1, fO, false), "signIn2CLSB");
    R = add(oc, signLSB, en, "xRightShiftFinalPostRndPost2C");
  }
  Signal* resultFinalComp = rangeS(R, outType, true, "resultFinalComp");
  // The square root leaves before the saturation, which would turn a zero operand into the largest
  // code. For it, the exponent stage has already arranged that zero rounds to 0.
  if (m_function == 2) return resultFinalComp;

  Signal* negativeShift = msbU(shift, "shiftOutValPostUpdateMSBU");
  // The all-ones code is chosen in three cases: the exponent alone is too large (negative shift),
  // the rounding carried into the bit above the output, or the operand is zero. With 8 bits and 4
  // fraction bits, 15.97 rounds to 16 and sets that bit, and the result becomes 15.9375.
  if (!s) {
    Signal* ovfConstant = constant(model, outType, std::int64_t{-1}, "ovfConstant", m_base);
    Signal* above = rangeS(R, T(1, fO - wO, false), false, "resPostRndOvfRnd");
    Signal* ovfCondition = Or(negativeShift, above, rr.inIsZero, en, "ovfCondition");
    return mux(resultFinalComp, ovfConstant, ovfCondition, en, "resultFinal");
  }
  Signal* ovfPos = constant(model, outType, patternOf((mpz_class(1) << (wO - 1)) - 1), "ovfConstantPos", m_base);
  Signal* ovfNeg = constant(model, outType, patternOf(mpz_class(1) << (wO - 1)), "ovfConstantNeg", m_base);
  Signal* fullInputIsZero = And(rr.inIsZero, inv(rr.signIn, en, "invInSign"), en, "fullInputIsZero");
  // After the negation a result in range has the bit above the output's sign set, so a clear bit
  // means overflow. The exception is a magnitude that was shifted out: its negation is 0 and
  // clears the bit as well, hence the term notShiftedOut.
  Signal* negBits = rangeS(R, T(1, fO - wO, false), true, "resPostRndOvfRndBits");
  Signal* negInAndOvf = And(rr.signIn, inv(negBits, en, "resPostRndOvfNeg"), inv(shiftedOut, en, "notShiftedOut"), en,
                            "negInAndOvf");
  // For a positive operand the result must stay below the sign bit, so either of the two bits from
  // the sign position upwards marks an overflow. With 8 bits and 4 fraction bits, that is a value
  // of 8 or more.
  Signal* posBits = rangeS(R, T(2, fO - wO + 1, false), true, "resPostRndOvfRndBits");
  Signal* posInAndOvf =
      And(inv(rr.signIn, en, "invSignIn"), OrR(posBits, en, "resPostRndOvfPos"), en, "posInAndOvf");
  Signal* ovfCondition = Or(negativeShift, posInAndOvf, negInAndOvf, fullInputIsZero, en, "ovfCondition");
  Signal* ovfConditionFull =
      And(ovfCondition, inv(rr.inputMaxNegative, en, "inputIsNotMaxNeg"), en, "ovfConditionFull");
  Signal* ovfConstant = mux(ovfPos, ovfNeg, rr.signIn, en, "ovfConstant");
  return mux(resultFinalComp, ovfConstant, ovfConditionFull, en, "resultFinal");
}

// ---------------------------------------------------------------- large precision

vorsk::Type* DMFxPReciprocal::typeOf(int width, int fraction, bool sign) const {
  return m_model->newType(mqx::Format::fixed(width, fraction, sign));
}

// The intermediate result has one integer bit and as many magnitude bits as the output can use. A
// signed operand's result spends one bit on the sign, so it needs one bit less than an unsigned
// one. decompose repeats this rule in its seed check.
vorsk::FixedPoint DMFxPReciprocal::reducedFormat() const {
  const int wO = m_outFormat->width();
  return m_inFormat->sign() ? fixed(wO, wO - 1, false) : fixed(wO + 1, wO, false);
}

// The magnitude is retyped with one integer bit, so that products with it have the scale the
// refinement steps count on. It presumes that the top bit of the magnitude is the integer bit,
// which the front end or the check in decompose ensures.
vorsk::Signal* DMFxPReciprocal::unitMagnitude(Signal* x, Signal* en, Signal*& sign, const std::string& magnitudeName) {
  Signal* magnitude = nullptr;
  procSgnDenormInput(x, en, magnitude, sign, magnitudeName, "inSign");
  const int w = magnitude->getType()->width();
  return reinterpret(magnitude, typeOf(w, w - 1, false), "y");
}

// These widths must equal the operand widths that the two builders cut for their seeds, d + 1 for
// Newton-Raphson and k + 1 for Halley. The Taylor method reads a plain table with no minimum width
// and reports 0.
int DMFxPReciprocal::seedWidth(int method, int wP, int sP) {
  if (method == 0) return (wP - sP + 1) / 2 + 1;
  if (method == 2) return static_cast<int>(std::ceil(static_cast<float>(wP + 1) / 3.0f)) + 1;
  return 0;
}

vorsk::Signal* DMFxPReciprocal::archBranchLargePrec(Signal* x, Signal* en, RefFunc f, RefFunc fDerived,
                                                    const std::string& name) {
  if (m_inputInOneTwo) return getBranchLargePrecInputInOneTwo(x, en, f, fDerived, *m_outFormat, name, true);
  const vorsk::FixedPoint p = reducedFormat();
  return getBranchLargePrecInputInOneTwo(x, en, f, fDerived, p, name, false);
}

vorsk::Signal* DMFxPReciprocal::getBranchLargePrecInputInOneTwo(Signal* x, Signal* en, RefFunc f, RefFunc fDerived,
                                                                const vorsk::FixedPoint& p, const std::string& name,
                                                                bool round) {
  Signal* result = nullptr;
  switch (m_method) {
  case 0:
    // The name has to be set after the builder returns: the seed is made by
    // archBipartiteInputInOneTwo, which stores its own name in m_methodName. Set before, the name
    // would read as that of the seed.
    result = archBranchLargePrecBipartiteNewtonRaphsonInputInOneTwo(x, en, f, fDerived, p, name, round);
    m_methodName = "bipartite + Newton-Raphson";
    break;
  case 1:
    result = archBranchLargePrecTaylorInputInOneTwo(x, en, f, fDerived, p, name, round);
    m_methodName = "Taylor";
    break;
  case 2:
    result = archBranchLargePrecHalleyInputInOneTwo(x, en, f, fDerived, p, name, round);
    m_methodName = "Halley";
    break;
  default:
    unreachable(__PRETTY_FUNCTION__, __LINE__, "Large precision branch with invalid branch Id.");
  }
  return result;
}

vorsk::Signal* DMFxPReciprocal::archBranchLargePrecBipartiteNewtonRaphsonInputInOneTwo(
    Signal* x, Signal* en, RefFunc f, RefFunc fDerived, const vorsk::FixedPoint& p, const std::string&, bool round) {
  // One step r = x0 * (2 - y * x0) refines a seed x0 of the reciprocal. If x0 is off by e, the
  // result is off by y * e^2, so the number of correct bits about doubles, and a seed of half the
  // width is enough.
  CModel* model = m_model;
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  const int w = x->getType()->width(), s = x->fxp()->sign() ? 1 : 0, n = w - s;
  Signal* sign = nullptr;
  Signal* y = unitMagnitude(x, en, sign, "yU");
  const int o = p.width() - (p.sign() ? 1 : 0);
  std::printf("x_length=%d\n", n);
  std::printf("o_length=%d\n", o);
  // The seed gets half of the result's magnitude bits, rounded up, as fraction bits. For o = 25, d
  // is 13 and the seed table works on the top 14 bits of y.
  const int d = (o + 1) / 2;
  std::printf("seed width = %d\n", d + 1);
  Signal* newX = rangeS(y, T(d + 1, d, false), false, "newX");
  const vorsk::FixedPoint seedFormat = fixed(d + 1, d, false);
  // The seed is made unrounded from an unsigned operand, so it comes back with one guard bit
  // beyond seedFormat.
  Signal* initApprox = archBipartiteInputInOneTwo(newX, en, f, fDerived, seedFormat, "initApprox", false);
  Signal* productFull = mult(y, initApprox, en, "xMultInitApproxFull");
  const int W = productFull->getType()->width();
  // The product is close to 1, so its top bit, worth 2, carries no information and is dropped. Two
  // bits beyond the o result bits are kept.
  Signal* product = range(productFull, W - 2, W - o - 4, T(o + 3, o + 2, false), "xMultInitApprox");
  Signal* cstTwo = constant(model, T(o + 3, o + 2, false), std::int64_t{2}, "cstTwo", m_base);
  Signal* differenceFull = sub(cstTwo, product, en, "cstTwoSubxMultInitApproxFull");
  const int D = differenceFull->getType()->width();
  // Only one integer bit of the difference is kept, so it is read modulo 2, and the negated
  // product appears as 2 minus the product: -0.75 reads as 1.25. The top bit, which is the sign of
  // the subtraction, must therefore be left out.
  Signal* difference = range(differenceFull, D - 2, D - o - 4, T(o + 3, o + 2, false), "cstTwoSubxMultInitApprox");
  Signal* resultFull = mult(initApprox, difference, en, "resultFull");
  Signal* result = nullptr;
  postProcessResult(result, resultFull, sign, en, p, round, "resultNR");
  return result;
}

vorsk::Signal* DMFxPReciprocal::archBranchLargePrecTaylorInputInOneTwo(Signal* x, Signal* en, RefFunc, RefFunc,
                                                                       const vorsk::FixedPoint& p, const std::string&,
                                                                       bool round) {
  // With m a short approximation of 1/y and A = m * y - 1, the reciprocal is m / (1 + A) = m * (1
  // - A + A^2 - A^3 + ...). The products of the series are built from k-bit pieces of A, which
  // keeps the multipliers small.
  CModel* model = m_model;
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  const int w = x->getType()->width(), s = x->fxp()->sign() ? 1 : 0, n = w - s;
  Signal* sign = nullptr;
  Signal* y = unitMagnitude(x, en, sign, "yU");
  // The result needs about 4k bits, so k is a quarter of the width, rounded up with a margin. For
  // wP = 25, k is 8, and the seed table has 256 entries of 10 bits.
  const int k = (p.width() + 7) / 4;
  std::printf("k=%d\n", k);
  Signal* upper = range(y, n - 2, n - k - 1, T(k, 0, false), "xFractionUpperKBits");
  std::vector<simulation::MPZ> seeds;
  // The table is taken at the left end of each segment and rounded down. This bounds A on both
  // sides: the rounding costs less than 2^-k, and the operand exceeds the left end by less than
  // 2^-k. So |A| is below 2^-k, and the pieces below start at that weight.
  getTableDataInputInOneTwo(seeds, k, k + 1, &DMFxPReciprocal::funcReciprocal, false, 0, MPFR_RNDD, 3 * n);
  Signal* m = table(upper, seeds, T(k + 2, k + 1, false), en, "xHatTableOut", true);
  Signal* xMulXHat = mult(m, y, en, "xMulXHat");
  const vorsk::FixedPoint* fm = xMulXHat->fxp();
  Signal* xMulXHatShort =
      range(xMulXHat, fm->width() - 2, 0, T(fm->width() - 1, fm->fraction(), false), "xMulXHatShort");
  Signal* constOne = constant(model, T(1, 0, false), std::int64_t{1}, "constOne", m_base);
  Signal* aFull = sub(xMulXHatShort, constOne, en, "aFull");
  Signal* a = rangeSE(aFull, T(4 * k + 1, 4 * k, true), en, "a", false, true);
  // A is read as a2 * 2^-2k + a3 * 2^-3k plus a rest. a2 takes the sign, while a3 is a plain
  // unsigned piece. The bits above a2 only repeat the sign because of the bound on A.
  Signal* a2 = range(a, 3 * k, 2 * k, T(k + 1, 0, true), "a2");
  Signal* a3 = range(a, 2 * k - 1, k, T(k, 0, false), "a3");
  // Giving a3 only k - 1 fraction bits makes it 2 * a3 * 2^-k. Then a2 * (a2 + 2 * a3 * 2^-k)
  // holds the two leading terms of A^2 with a single multiplication; term2 only moves the point by
  // 4k places.
  Signal* a3Shifted = reinterpret(a3, T(k, k - 1, false), "a3Shifted");
  Signal* a2AddA3Shifted = add(a2, a3Shifted, en, "a2AddA3Shifted");
  Signal* bOne = mult(a2, a2AddA3Shifted, en, "bOne");
  const vorsk::FixedPoint* fb = bOne->fxp();
  Signal* term2 = reinterpret(bOne, T(fb->width(), fb->fraction() + 4 * k, true), "term2");
  // The short piece is the square divided by 2^k and cut, which is all the precision the cubic
  // term needs. Times a2 and scaled by 2^-5k it gives a2^3 * 2^-6k, the leading part of A^3.
  Signal* bOneShort = range(bOne, fb->width() - 2, fb->width() - k - 3, T(k + 2, 0, true), "bOneShort");
  Signal* a2MultbOneShort = mult(a2, bOneShort, en, "a2MultbOneShort");
  const vorsk::FixedPoint* f3 = a2MultbOneShort->fxp();
  Signal* term3 = reinterpret(a2MultbOneShort, T(f3->width(), f3->fraction() + 5 * k, true), "term3");
  Signal* t01 = sub(constOne, a, en, "t0Subt1");
  Signal* t012 = add(t01, term2, en, "t0Subt1Addt2");
  Signal* bFull = sub(t012, term3, en, "t0Subt1Addt2Subt3");
  const int F = bFull->fxp()->fraction();
  Signal* bFullShort = range(bFull, F, F - 4 * k, T(4 * k + 1, 4 * k, false), "bFullShort");
  // The sum is cut to 4k fraction bits, one unit is added there, and the lowest bit is dropped,
  // which rounds half up to 4k - 1 bits.
  Signal* bFullShortRnd =
      add(bFullShort, constant(model, T(4 * k + 1, 4 * k, false), std::int64_t{1}, "bRndCst", m_base), en,
          "bFullShortRnd");
  const int wr = bFullShortRnd->getType()->width();
  Signal* b = range(bFullShortRnd, wr - 2, wr - 4 * k - 1, T(4 * k, 4 * k - 1, false), "b");
  // The series value is within about 2^-k of 1, so b - 1 fits 3k + 1 bits. Computing m + m * (b -
  // 1) in place of m * b therefore saves k bits in the multiplier and leaves the seed exact in the
  // final sum.
  Signal* bHatFull = sub(b, constOne, en, "bHatFull");
  Signal* bHat = range(bHatFull, 3 * k, 0, T(3 * k + 1, 4 * k - 1, true), "bHat");
  Signal* bHatMultM = mult(bHat, m, en, "bHatMultM");
  const int wbm = bHatMultM->getType()->width();
  Signal* bHatMultMShort = range(bHatMultM, wbm - 1, wbm - 4 * k - 1, T(4 * k + 1, 5 * k - 2, true), "bHatMultMShort");
  Signal* resultFull = add(m, bHatMultMShort, en, "resultFull");
  Signal* result = nullptr;
  postProcessResult(result, resultFull, sign, en, p, round, "resultTaylor");
  return result;
}

vorsk::Signal* DMFxPReciprocal::archBranchLargePrecHalleyInputInOneTwo(Signal* x, Signal* en, RefFunc f,
                                                                       RefFunc fDerived, const vorsk::FixedPoint& p,
                                                                       const std::string&, bool round) {
  // With h = 1 - y * x0, the reciprocal is x0 / (1 - h), approximated by x0 * (1 + h + h^2). The
  // error is of the order h^3, so the seed needs only about a third of the result's bits: for wP =
  // 25, k is 9 and the seed operand has 10 bits.
  CModel* model = m_model;
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  const int w = x->getType()->width(), s = x->fxp()->sign() ? 1 : 0, n = w - s;
  Signal* sign = nullptr;
  Signal* y = unitMagnitude(x, en, sign, "y");
  const int wP = p.width();
  const int k = static_cast<int>(std::ceil(static_cast<float>(wP + 1) / 3.0f));
  std::printf("k=%d\n", k);
  range(y, n - 2, n - k - 1, T(k, 0, false), "xShort");
  Signal* xShort = range(y, n - 1, n - k - 1, T(k + 1, k, false), "xShort");
  const vorsk::FixedPoint seedFormat = fixed(k + 1, k, false);
  Signal* x0 = archBipartiteInputInOneTwo(xShort, en, f, fDerived, seedFormat, "initApprox", false);
  Signal* xMultX0 = mult(y, x0, en, "xMultX0");
  Signal* xMultX0Trunc = topRangeS(xMultX0, wP + 5, "xMultX0Trunc");
  Signal* constOne = constant(model, T(1, 0, false), std::int64_t{1}, "constOne", m_base);
  Signal* hFull = sub(constOne, xMultX0Trunc, en, "hFull");
  const vorsk::FixedPoint* fx0 = xMultX0->fxp();
  const int I = fx0->width() - fx0->fraction();
  // The seed is accurate to about k bits, so h is small and its upper bits merely repeat the sign.
  // Keeping the low wP - k + 5 bits loses nothing as long as the seed keeps that accuracy.
  Signal* h = bottomRangeS(hFull, wP - k + 5, "h");
  Signal* hSqr = mult(h, h, en, "hSqr");
  // h^2 lies about k places further down than h, so most of its low bits fall below the result's
  // precision and are cut before the sum.
  Signal* hSqrTrunc = topRangeS(hSqr, h->fxp()->fraction() - 2 * (k - I), "hSqrTrunc");
  Signal* term1 = add(h, hSqrTrunc, en, "term1");
  Signal* term2 = mult(x0, term1, en, "term2");
  Signal* term2Trunc = rangeS(term2, model->newType(mqx::Format::of(term1->getType())), false, "term2Trunc");
  // The result is x0 plus the small correction x0 * (h + h^2), so the multiplier handles only the
  // correction and the seed enters the sum without being rounded again.
  Signal* resultFull = add(x0, term2Trunc, en, "resultFull");
  Signal* result = nullptr;
  postProcessResult(result, resultFull, sign, en, p, round, "resultHalley");
  return result;
}

// ---------------------------------------------------------------- full-range bipartite: error search

namespace {

// value rounded to nearest, ties away from zero, at `fraction` bits.
void roundAt(mpfr_ptr value, int fraction) {
  // Scaling up, rounding to an integer and scaling back leaves a multiple of 2^-fraction. With 2
  // fraction bits, 0.625 becomes 2.5, then 3, then 0.75.
  mpfr_mul_2si(value, value, fraction, MPFR_RNDN);
  mpfr_round(value, value);
  mpfr_div_2si(value, value, fraction, MPFR_RNDN);
}

// The points of one segment: operand J = base + x2 stands for J / 2^scale;
// L its exact reciprocal (+inf for 0), and the error |L - (F + G (delta2 -
// x2))|.
struct SegmentPoint {
  bool overflow = false;  // L > maxOut
  double error = 0.0;
};

// It models the datapath's formula on the 2^c operands of one segment. It keeps the pointers to
// delta2 and maxOut, so both must outlive it, and it reuses its own scratch numbers in each call
// of at.
class SegmentEvaluator {
public:
  SegmentEvaluator(long base, int scale, int c, mpfr_srcptr delta2, mpfr_srcptr maxOut, int precision)
      : m_base(base), m_scale(scale), m_c(c), m_delta2(delta2), m_maxOut(maxOut), m_l(precision), m_p(precision),
        m_t(precision) {}

  // Point x2 with the candidates F and G.
  SegmentPoint at(long x2, mpfr_srcptr F, mpfr_srcptr G) {
    SegmentPoint point;
    const long J = m_base + x2;
    // Operand 0 exists only in the first segment. Its infinite reciprocal sets both the overflow
    // flag and an infinite error, so searches that skip overflowing points are not misled by it.
    if (J == 0) {
      mpfr_set_inf(m_l, 1);
    } else {
      mpfr_set_si_2exp(m_t, J, -m_scale, MPFR_RNDN);
      mpfr_ui_div(m_l, 1, m_t, MPFR_RNDN);
    }
    point.overflow = mpfr_cmp(m_l, m_maxOut) > 0;
    mpfr_set_si_2exp(m_t, x2, -m_scale, MPFR_RNDN);
    mpfr_sub(m_t, m_delta2, m_t, MPFR_RNDN);
    mpfr_mul(m_p, G, m_t, MPFR_RNDN);
    mpfr_add(m_p, m_p, F, MPFR_RNDN);
    if (mpfr_inf_p(m_l)) {
      point.error = INFINITY;
    } else {
      mpfr_sub(m_t, m_l, m_p, MPFR_RNDN);
      point.error = std::fabs(mpfr_get_d(m_t, MPFR_RNDN));
    }
    return point;
  }
  long count() const { return 1l << m_c; }

private:
  long m_base;
  int m_scale, m_c;
  mpfr_srcptr m_delta2, m_maxOut;
  Mpfr m_l, m_p, m_t;
};

} // namespace

void DMFxPReciprocal::createDelta2(mpfr_ptr value, int a, int b, int c, int intW, int precision) {
  // mpfr_set_prec discards the old contents and changes the precision of the caller's number.
  // delta2 is the centre of the x2 range, (2^c - 1)/2 operand units, and c bits hold it exactly:
  // for c = 4 it is 7.5 units.
  mpfr_set_prec(value, std::max(precision, 2));
  Mpfr low(8);
  mpfr_set_si_2exp(value, 1, -(a + b - intW + 1), MPFR_RNDN);
  mpfr_set_si_2exp(low, 1, -(a + b + c - intW + 1), MPFR_RNDN);
  mpfr_sub(value, value, low, MPFR_RNDN);
}

void DMFxPReciprocal::incrementByULPValue(mpfr_ptr r, mpfr_srcptr a, int lsb, long k) {
  Mpfr step(64);
  // Adds k steps of 2^-lsb, where k may be negative. r and a may be the same number, as MPFR
  // allows this, and the searches use it to move a coefficient in place.
  mpfr_set_si_2exp(step, k, -lsb, MPFR_RNDN);
  mpfr_add(r, a, step, MPFR_RNDN);
}

void DMFxPReciprocal::computeMaxA1A0ForFuncNotOverflow(mpfr_ptr maxA0, mpfr_ptr maxA1, int n, int a, int b, int c,
                                                       int intW, int, int fO) {
  const int precision = 10 * n;
  Mpfr maxOut(precision), delta2(precision), v(precision), point(precision);
  mpfr_set_si_2exp(maxOut, (1l << n) - 1, -fO, MPFR_RNDN);
  createDelta2(delta2, a, b, c, intW, c);
  std::printf("inIntWidth=%d\n", intW);
  std::printf("outFracWidth=%d\n", fO);
  std::printf("xLength=%d\n", n);
  std::printf("maxOutSatValue=%e\n", mpfr_get_d(maxOut, MPFR_RNDN));
  mpfr_set_zero(maxA0, 1);
  mpfr_set_zero(maxA1, 1);
  const int fI = n - intW;
  for (long segment = 0; segment < (1l << (a + b)); ++segment) {
    // The segment holds a representable result when its largest operand
    // (the smallest reciprocal) is below maxOut.
    const long last = (segment << c) + (1l << c) - 1;
    // Finds the largest base value and slope among the segments that can hold a representable
    // result; computeMethod16Error sizes the slope's format with them. Segments near 0, where the
    // reciprocal is out of range throughout, would inflate both and are skipped. An operand of 0
    // is passed over first, as it has no reciprocal.
    if (last == 0) continue;
    mpfr_set_si_2exp(point, last, -fI, MPFR_RNDN);
    mpfr_ui_div(v, 1, point, MPFR_RNDN);
    if (mpfr_cmp(v, maxOut) >= 0) continue;
    mpfr_set_si_2exp(point, segment << c, -fI, MPFR_RNDN);
    mpfr_add(point, point, delta2, MPFR_RNDN);
    mpfr_ui_div(v, 1, point, MPFR_RNDN);
    if (mpfr_cmp(v, maxA0) > 0) mpfr_set(maxA0, v, MPFR_RNDN);
    mpfr_sqr(v, v, MPFR_RNDN);
    if (mpfr_cmp(v, maxA1) > 0) mpfr_set(maxA1, v, MPFR_RNDN);
  }
}

void DMFxPReciprocal::oneDimDSE(mpfr_ptr F, mpfr_ptr G, long base, mpfr_srcptr delta2, mpfr_srcptr maxOut,
                                mpfr_srcptr halfUlp, int D, int maxPasses, int x2Scale, int c, int precision) {
  // Raises F one unit of 2^-D at a time while some representable point misses by more than half an
  // output unit, and leaves G alone. It stops when no point fails, when the first failing error
  // grows, or after maxPasses + 1 raises. A first error above 1.0 ends it at once.
  SegmentEvaluator segment(base, x2Scale, c, delta2, maxOut, precision);
  const double half = mpfr_get_d(halfUlp, MPFR_RNDN);
  double previous = 1.0;
  for (int pass = 1;; ++pass) {
    bool failing = false;
    double error = 0.0;
    for (long x2 = segment.count() - 1; x2 >= 0; --x2) {
      const SegmentPoint point = segment.at(x2, F, G);
      if (point.error > half && !point.overflow) {
        failing = true;
        error = point.error;
        break;
      }
    }
    if (!failing || error > previous) return;
    incrementByULPValue(F, F, D, 1);
    previous = error;
    if (pass > maxPasses) return;
  }
}

void DMFxPReciprocal::twoDimDSE(mpfr_ptr F, mpfr_ptr G, long base, mpfr_srcptr delta2, mpfr_srcptr maxOut,
                                mpfr_srcptr, int D, int lsbA1, int steps0, int steps1, int x2Scale, int c,
                                int precision) {
  SegmentEvaluator segment(base, x2Scale, c, delta2, maxOut, precision);
  // A segment with an overflowing point is left alone, because its largest error would be set by a
  // point that the datapath saturates anyway.
  bool overflow = false;
  for (long x2 = 0; x2 < segment.count() && !overflow; ++x2) overflow = segment.at(x2, F, G).overflow;
  if (overflow) return;
  Mpfr f(precision), g(precision);
  double best = 1.0;
  int bestI = 0, bestJ = 0;
  // The search tries F raised by 0 to steps0 - 1 units together with G moved by up to steps1 units
  // either way. With 8 and 8 that is 8 * 17 = 136 pairs, each judged by its largest error over the
  // segment. On a tie the pair found first stays.
  for (int i = 0; i < steps0; ++i)
    for (int j = -steps1; j <= steps1; ++j) {
      incrementByULPValue(f, F, D, i);
      incrementByULPValue(g, G, lsbA1, j);
      double largest = 0.0;
      for (long x2 = 0; x2 < segment.count(); ++x2) largest = std::max(largest, segment.at(x2, f, g).error);
      if (largest < best) {
        best = largest;
        bestI = i;
        bestJ = j;
      }
    }
  if (bestI > 0) {
    incrementByULPValue(F, F, D, bestI);
    incrementByULPValue(G, G, lsbA1, bestJ);
  }
}

void DMFxPReciprocal::computeMethod16Error(int& idxErr, int& idxOvf, int n, int a, int b, int c, int intW, int nOut,
                                           int fO, int e, std::vector<simulation::MPZ>& a0,
                                           std::vector<simulation::MPZ>& a1, int& lsbA1) {
  const int precision = 10 * n;
  const long segments = 1l << (a + b);
  a0.assign(static_cast<std::size_t>(segments), patternOf(0));
  a1.assign(static_cast<std::size_t>(segments), patternOf(0));
  Mpfr halfUlp(precision), maxOut(precision), delta2(precision), maxA0(precision), maxA1(precision), t(precision);
  mpfr_set_si_2exp(halfUlp, 1, -(fO + 1), MPFR_RNDN);
  // The largest output value: that of the result's magnitude format.
  mpfr_set_si_2exp(maxOut, (1l << nOut) - 1, -fO, MPFR_RNDN);
  createDelta2(delta2, a, b, c, intW, c);
  computeMaxA1A0ForFuncNotOverflow(maxA0, maxA1, n, a, b, c, intW, 0, fO);
  mpfr_mul(t, maxA1, delta2, MPFR_RNDN);
  // The slope gets just enough bits that its rounding, multiplied by delta2, stays below the
  // output's half unit. For fO = 12, a largest product of 0.3 has exponent -1 and gives 12 bits; a
  // largest slope of 20 has exponent 5, so it is stored with 12 - 5 = 7 fraction bits.
  const int precisionA1 = fO + static_cast<int>(mpfr_get_exp(t)) + 1;
  const int r = static_cast<int>(mpfr_get_exp(maxA1)) - precisionA1;
  lsbA1 = -r;
  std::printf("max value for a0=%e, expMpfr=%d \n", mpfr_get_d(maxA0, MPFR_RNDN), static_cast<int>(mpfr_get_exp(maxA0)));
  std::printf("max value for a1=%e, expMpfr=%d \n", mpfr_get_d(maxA1, MPFR_RNDN), static_cast<int>(mpfr_get_exp(maxA1)));
  std::printf("max value for a1*delta2=%e expMpfr=%d \n", mpfr_get_d(t, MPFR_RNDN), static_cast<int>(mpfr_get_exp(t)));
  std::printf("precision for a1 is %d \n", precisionA1);
  std::printf("LSB for a1 is %d \n", lsbA1);

  idxErr = -1;
  idxOvf = -1;
  const int fI = n - intW;
  const int D = fO + e;
  const double half = mpfr_get_d(halfUlp, MPFR_RNDN);
  const mpz_class a0Limit = mpz_class(1) << (nOut + e);
  Mpfr F(precision), G(precision);
  // Segments and points are walked from the largest operand down, so the first hit is the highest
  // index. Above idxErr no representable operand is off by more than half a unit, and idxOvf is
  // the largest operand whose reciprocal overflows. Each stays -1 if there is none.
  for (long segment = segments - 1; segment >= 0; --segment) {
    const long base = segment << c;
    mpfr_set_si_2exp(t, base, -fI, MPFR_RNDN);
    mpfr_add(t, t, delta2, MPFR_RNDN);
    mpfr_ui_div(F, 1, t, MPFR_RNDN);
    mpfr_sqr(G, F, MPFR_RNDN);
    roundAt(F, D);
    roundAt(G, lsbA1);
    if (m_method == 1)
      oneDimDSE(F, G, base, delta2, maxOut, halfUlp, D, 128, fI, c, precision);
    else if (m_method == 2)
      twoDimDSE(F, G, base, delta2, maxOut, halfUlp, D, lsbA1, 8, 8, fI, c, precision);
    SegmentEvaluator points(base, fI, c, delta2, maxOut, precision);
    for (long x2 = points.count() - 1; x2 >= 0; --x2) {
      const SegmentPoint point = points.at(x2, F, G);
      if (idxErr < 0 && point.error > half && !point.overflow) idxErr = static_cast<int>(base + x2);
      if (idxOvf < 0 && point.overflow) idxOvf = static_cast<int>(base + x2);
    }
    // Half an output unit is built into the base value, so the datapath can simply truncate its
    // sum. With e = 3 an output unit is 8 steps, and 4 are added.
    mpz_class entry = scaledInteger(F, D, MPFR_RNDN) + (mpz_class(1) << (e - 1));
    bool saturated = false;
    if (mpz_sizeinbase(entry.get_mpz_t(), 2) > static_cast<std::size_t>(nOut + e) || entry >= a0Limit) {
      // A base value too wide for the format is replaced by one that truncates to all ones, and
      // its slope is cleared so that x2 cannot move it. For nOut = 16 and e = 3 it is 2^19 - 5,
      // and a shift right by 3 gives 65535.
      entry = a0Limit - (mpz_class(1) << (e - 1)) - 1;
      saturated = true;
    }
    a0[static_cast<std::size_t>(segment)] = patternOf(entry);
    mpz_class slope = scaledInteger(G, lsbA1, MPFR_RNDN);
    if (saturated || slope >= a0Limit) slope = 0;
    a1[static_cast<std::size_t>(segment)] = patternOf(slope);
  }
}

int DMFxPReciprocal::getEstimatedMemoryBlocks(CModel* model, long entries, const vorsk::FixedPoint& format) {
  // The estimate is the number of blocks side by side times the number in depth that the device
  // reports. A table of width 0 or without entries costs nothing and is not asked about.
  ZARN_ASSERT(model != nullptr && model->GetDevice() != nullptr, "a memory estimate reads the model's device");
  const int width = format.width();
  if (width < 1 || entries < 1) return 0;
  const device::Memory memory =
      model->GetDevice()->GetMemory(false, static_cast<unsigned>(width), static_cast<unsigned>(width),
                                    static_cast<unsigned>(entries), device::DONT_CARE, false, false);
  return static_cast<int>(memory.GetNumParallel() * memory.GetNumDepth());
}

// ---------------------------------------------------------------- A2 table

namespace {

const char* const kStars50 = "**************************************************\n";
const char* const kStars40 = "****************************************\n";

const char* addrKindName(std::int32_t kind) {
  switch (kind) {
  case DMFxPReciprocal::A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_X:
    return "ARCH_BIPART_FULL_A2_ADDR_X";
  case DMFxPReciprocal::A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_XOFFSET:
    return "ARCH_BIPART_FULL_A2_ADDR_XOFFSET";
  default:
    return "ARCH_BIPART_FULL_A2_ADDR_INVALID";
  }
}

// Blocks of one table of the width and entries on the model's device.
int blocksOf(CModel* model, int width, long entries) {
  return DMFxPReciprocal::getEstimatedMemoryBlocks(model, entries, vorsk::FixedPoint(width, 0, false));
}

// The base table (the last entry of each group of 2^g) and the offsets.
void splitA2(const std::vector<simulation::MPZ>& table, int m, int a, std::vector<simulation::MPZ>& base,
             std::vector<simulation::MPZ>& offset) {
  // Each group of 2^g entries is represented by its last entry, and the offsets are taken from
  // there. As the reciprocal falls with the address, the last entry is the smallest and no offset
  // is negative. With g = 2, the entries 40, 38, 37, 35 give base 35 and offsets 5, 3, 2, 0.
  const int g = a - m;
  base.clear();
  offset.clear();
  for (long i = 0; i < (1l << m); ++i) base.push_back(table.at(static_cast<std::size_t>((i << g) + (1l << g) - 1)));
  for (long i = 0; i < (1l << a); ++i)
    offset.push_back(patternOf(integerOf(table.at(static_cast<std::size_t>(i))) -
                               integerOf(base.at(static_cast<std::size_t>(i >> g)))));
}

int widthOfLargest(const std::vector<simulation::MPZ>& table) {
  return static_cast<int>(simulation::bitsForValue(DMFxPReciprocal::getMaxMPZInVector(table)));
}

} // namespace

void DMFxPReciprocal::getA2AddrArch(A2AddrArch& arch, int idxErr, int idxOvf) {
  // The A2 table covers the small operands up to idxErr. If counting from idxOvf saves address
  // bits, the offset form is used. With idxErr = 300 and idxOvf = 100, 9 bits shrink to 8 for 200;
  // with idxOvf = 10 the range 290 still needs 9, and the subtractor would gain nothing.
  const int c = bitsFor(idxErr);
  const int d = bitsFor(static_cast<long>(idxErr) - idxOvf);
  arch.width = d;
  arch.ovfIndex = idxOvf;
  arch.kind = c == d ? A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_X : A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_XOFFSET;
  // A width of 0 leaves nothing to tabulate. This test must come after the choice by equal widths,
  // which it overrides.
  if (d == 0) arch.kind = A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_INVALID;
  std::printf("Architecture: %s\n", c == d ? "A2 indexed by X" : "A2 indexed by X offset");
  std::printf("Selected bits for A2=%d \n", d);
  std::printf("%s", kStars50);
  std::printf("* A2 Addr Architecture: %s*\n", addrKindName(arch.kind));
  std::printf("* width     : %3d               *\n", arch.width);
  std::printf("* ovfIndex  : %3d               *\n", arch.ovfIndex);
  std::printf("%s", kStars50);
}

void DMFxPReciprocal::getA2Table(std::vector<simulation::MPZ>& table, A2AddrArch arch, const vorsk::FixedPoint& x,
                                 const vorsk::FixedPoint& y, RefFunc f, int precision) {
  table.clear();
  if (arch.kind == A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_INVALID) return;
  const mpz_class saturated = (mpz_class(1) << y.width()) - 1;
  Mpfr operand(std::max(64, x.width() + 2));
  for (long i = 0; i < (1l << arch.width); ++i) {
    // Address i stands for operand i, or for i + ovfIndex in the offset form; the subtraction in
    // generateA2Table has to undo exactly this. Operand 0 has no reciprocal and gets the saturated
    // code.
    const long index = i + (arch.kind == A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_XOFFSET ? arch.ovfIndex : 0);
    if (index == 0) {
      table.push_back(patternOf(saturated));
      continue;
    }
    mpfr_set_si_2exp(operand, index, -x.fraction(), MPFR_RNDN);
    mpfr_t r;
    (this->*f)(r, operand, precision);
    mpz_class entry = scaledInteger(r, y.fraction(), MPFR_RNDN);
    mpfr_clear(r);
    if (entry > saturated) entry = saturated;
    table.push_back(patternOf(entry));
  }
}

void DMFxPReciprocal::estimatedBlocksA2Table(int& blocks, ArchA2Table& organisation, CModel* model,
                                             std::vector<simulation::MPZ> table, int addressBits, int dataWidth) {
  std::printf("Estimating blocks for A2 table in=%d out=%d a2tableSize=%d\n", addressBits, dataWidth,
              static_cast<int>(table.size()));
  // Without address bits there is no table: the organisation is marked invalid with 0 blocks, and
  // the search is not started.
  if (addressBits < 1) {
    organisation = ArchA2Table{ArchA2Table::ARCH_BIPART_FULL_A2_INVALID, 0, 0};
    blocks = 0;
    return;
  }
  const int plain = blocksOf(model, dataWidth, static_cast<long>(table.size()));
  std::printf("\t|-> Memory blocks in standard mode %d\n", plain);
  dseMinimizeA2Table(organisation, addressBits, dataWidth, plain, blocks, model, table);
}

void DMFxPReciprocal::dseMinimizeA2Table(ArchA2Table& organisation, int a, int dataWidth, int plainBlocks, int& blocks,
                                         CModel* model, const std::vector<simulation::MPZ>& table) {
  // The plain single table is the answer unless a split proves strictly cheaper. Below three
  // blocks no search is made, since a split brings two tables of its own.
  organisation = ArchA2Table{ArchA2Table::ARCH_BIPART_FULL_A2_NOOPT, a, a};
  blocks = plainBlocks;
  if (plainBlocks < 3) {
    std::printf("No DSE for A2 since blocks in standard mode = %d\n", plainBlocks);
    return;
  }
  std::printf("Starting DSE for A2 ... \n");
  std::printf("\t|-> Addr width standard mode %d with blocks %d\n", dataWidth, plainBlocks);
  int best = plainBlocks, bestM = -1;
  std::vector<simulation::MPZ> base, offset;
  // Candidates run from half as many base entries down to 128. The offset table keeps the full
  // number of entries and gains only by being narrower, so a shorter base address saves depth
  // there but makes the offsets wider.
  for (int m = a - 1; m >= 7; --m) {
    splitA2(table, m, a, base, offset);
    const int baseWidth = widthOfLargest(base), offsetWidth = widthOfLargest(offset);
    const int cost = blocksOf(model, baseWidth, 1l << m) + blocksOf(model, offsetWidth, 1l << a);
    if (cost < best) {
      best = cost;
      bestM = m;
      std::printf("Starting DSE for A2 ... \n");
      std::printf("\t|-> Found better solution base addr %d with %d blocks\n", m, cost);
      std::printf("\t\t|-> Base width %d,  offset width %d \n", baseWidth, offsetWidth);
    }
  }
  if (bestM < 0) {
    std::printf("\t DSE for A2 found no optimizations\n");
    return;
  }
  std::printf("%s", kStars40);
  std::printf("* A2 arch. standard mem block : %3d    *\n", plainBlocks);
  std::printf("* A2 arch. optimized          : %3d    *\n", best);
  std::printf("%s", kStars40);
  organisation = ArchA2Table{ArchA2Table::ARCH_BIPART_FULL_A2_OPT, bestM, a};
  blocks = best;
}

vorsk::Signal* DMFxPReciprocal::generateA2Table(Signal* y, Signal*& select, ArchA2Table organisation, A2AddrArch arch,
                                                std::vector<simulation::MPZ> table, const vorsk::FixedPoint& x,
                                                const vorsk::FixedPoint& yFormat, Signal* en, const std::string& name) {
  // A null return tells the caller that there is no A2 branch, and select is then left untouched.
  // The caller must test the returned pointer before it uses select.
  if (arch.kind == A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_INVALID) return nullptr;
  CModel* model = m_model;
  auto U = [this](int bits) { return typeOf(bits, 0, false); };
  const int wX = x.width(), wy = y->getType()->width();
  Signal* source = y;
  if (arch.kind == A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_XOFFSET) {
    Signal* yOvfRange = range(y, wX - 1, 0, U(wX), "yOvfRange");
    Signal* ovfCst = constant(model, U(bitsFor(arch.ovfIndex)), std::int64_t{arch.ovfIndex}, "ovfCst", m_base);
    source = sub(yOvfRange, ovfCst, en, "ovfRange");
  }
  // Any bit set above the address width means that the operand lies outside the A2 range, and
  // select is 1 for the computed branch. In the offset form an operand below ovfIndex makes the
  // difference negative; its high bits are ones, so it too goes to the computed branch, which
  // saturates it.
  Signal* branchBits = range(source, wy - 1, arch.width, U(wy - arch.width), "branchBits");
  select = OrR(branchBits, en, "branchSelect");
  Signal* address = range(source, arch.width - 1, 0, U(arch.width), "a2TableAddr");
  vorsk::Type* yType = model->newType(mqx::Format::fixed(yFormat.width(), yFormat.fraction(), yFormat.sign()));
  if (organisation.kind == ArchA2Table::ARCH_BIPART_FULL_A2_OPT) {
    std::printf("Generating Table A2 ...\n");
    std::printf("\t baseW = %d offsetW = %d \n", organisation.baseW, organisation.offsetW);
    std::vector<simulation::MPZ> base, offset;
    // offsetW is passed as m, the short address of the base table, and baseW as a, the full
    // address of the offset table. The two lookups below use them in the same sense, so the split
    // and the addresses must be changed together.
    splitA2(table, organisation.offsetW, organisation.baseW, base, offset);
    Signal* baseOut = ::table(topRange(address, organisation.offsetW, nullptr, "addrTableA2Base"), base,
                              U(widthOfLargest(base)), en, "a2TableBase", true);
    Signal* offsetOut = ::table(topRange(address, organisation.baseW, nullptr, "addrTableA2Offset"), offset,
                                U(widthOfLargest(offset)), en, "a2TableOffset", true);
    // Base plus offset restores the original entry exactly, so the extra carry bit of the adder is
    // 0 and can be dropped.
    Signal* sum = add(baseOut, offsetOut, en, "tableA2OutExtended");
    return range(sum, yFormat.width() - 1, 0, yType, "tableA2OutBPO");
  }
  return ::table(topRange(address, organisation.baseW, nullptr, "addrTableA2NoOpt"), table, yType, en, name, true);
}

// ---------------------------------------------------------------- underflow architecture

void DMFxPReciprocal::getUnderflowIndex(long& idx1ulp, long& idx0ulp, const vorsk::FixedPoint& x,
                                        const vorsk::FixedPoint&, RefFunc f, int precision) {
  // The top index doubles as the mark for none found. Otherwise the indexes are the first operands
  // whose result lies below one unit and below half a unit of the output. With integer operands
  // and 4 output fraction bits these are 17 and 33, because 1/16 and 1/32 themselves do not count
  // as below.
  const long top = (1l << x.width()) - 1;
  idx1ulp = top;
  idx0ulp = top;
  bool found1 = false, found0 = false;
  Mpfr operand(std::max(64, x.width() + 2)), unit(8), half(8);
  mpfr_set_si_2exp(unit, 1, -m_outFrac, MPFR_RNDN);
  mpfr_set_si_2exp(half, 1, -(m_outFrac + 1), MPFR_RNDN);
  for (long i = 0; i <= top && !(found1 && found0); ++i) {
    mpfr_set_si_2exp(operand, i, -x.fraction(), MPFR_RNDN);
    mpfr_t r;
    (this->*f)(r, operand, precision);
    if (!found0 && mpfr_cmp(r, half) < 0) {
      idx0ulp = i;
      found0 = true;
    }
    if (!found1 && mpfr_cmp(r, unit) < 0) {
      idx1ulp = i;
      found1 = true;
    }
    mpfr_clear(r);
  }
}

int DMFxPReciprocal::estimMemBlockUdfArchPrim(CModel* model, RefFunc f, const vorsk::FixedPoint& x,
                                              const vorsk::FixedPoint& y, int precision, int variant) {
  ZARN_ASSERT(model != nullptr, "m!=NULL");
  long idx1ulp = 0, idx0ulp = 0;
  getUnderflowIndex(idx1ulp, idx0ulp, x, y, f, precision);
  long entries = 0;
  if (variant == ARCH_UDF_0)
    entries = 1l << bitsFor(idx1ulp + 1);
  else if (variant == ARCH_UDF_1)
    entries = 1l << bitsFor(idx1ulp + idx0ulp + 1);
  return blocksOf(model, m_outFormat->width(), entries);
}

void DMFxPReciprocal::estimMemBlockUdfArch(int& blocks, udfArch& variant, CModel* model, RefFunc f,
                                           const vorsk::FixedPoint& x, const vorsk::FixedPoint& y, int precision) {
  const int cost0 = estimMemBlockUdfArchPrim(model, f, x, y, precision, ARCH_UDF_0);
  const int cost1 = estimMemBlockUdfArchPrim(model, f, x, y, precision, ARCH_UDF_1);
  // On equal cost the second variant wins, which needs one comparator where the first may need
  // two.
  variant = cost0 < cost1 ? ARCH_UDF_0 : ARCH_UDF_1;
  blocks = variant == ARCH_UDF_0 ? cost0 : cost1;
}

void DMFxPReciprocal::getFunctionTable(std::vector<simulation::MPZ>& table, RefFunc f, int a,
                                       const vorsk::FixedPoint& x, const vorsk::FixedPoint& y, int precision) {
  table.clear();
  Mpfr operand(std::max(64, x.width() + 2)), largest(std::max(64, y.width() + 2));
  mpfr_set_z_2exp(largest, mpz_class((mpz_class(1) << y.width()) - 1).get_mpz_t(), -y.fraction(), MPFR_RNDN);
  for (long i = 0; i < (1l << a); ++i) {
    mpfr_set_si_2exp(operand, i, -x.fraction(), MPFR_RNDN);
    mpfr_t r;
    (this->*f)(r, operand, precision);
    // The infinite reciprocal of operand 0 is caught by the test for a finite number, and larger
    // results by the comparison; both become the largest code.
    if (!mpfr_number_p(r) || mpfr_cmp(r, largest) > 0) mpfr_set(r, largest, MPFR_RNDN);
    table.push_back(patternOf(scaledInteger(r, y.fraction(), MPFR_RNDN)));
    mpfr_clear(r);
  }
}

vorsk::Signal* DMFxPReciprocal::getUnderflowArchitecture(Signal* y, Signal* en, RefFunc f,
                                                         const vorsk::FixedPoint& x, const vorsk::FixedPoint& yFormat,
                                                         int precision) {
  std::printf("Generating undeflow architecture \n");
  CModel* model = m_model;
  ZARN_ASSERT(model != nullptr, "m!=NULL");
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  // The operand is given back its own fraction bits, since the magnitude of a signed operand
  // arrives with none. Without this the comparisons with the index constants would use different
  // scales.
  Signal* ry = reinterpret(y, T(x.width(), x.fraction(), x.sign()), "ry");
  int blocks = 0;
  udfArch variant = ARCH_UDF_1;
  estimMemBlockUdfArch(blocks, variant, model, f, x, yFormat, precision);
  long idx1ulp = 0, idx0ulp = 0;
  getUnderflowIndex(idx1ulp, idx0ulp, x, yFormat, f, precision);
  std::printf("\t selected underflow architecture is: %s\n", variant == ARCH_UDF_0 ? "ARCH_UDF_0" : "ARCH_UDF_1");
  if (variant == ARCH_UDF_0) {
    std::printf("\t\tARCH_UDF_0 tabulates inputs for which output > 1 ulp.\n");
    std::printf("\t\tUses 2 comparators to detect the 1 ulp result idx, and 0 ulp result index\n");
  } else {
    std::printf("\t\tARCH_UDF_1 tabulates inputs for which output > 0 ulp.\n");
    std::printf("\t\tUses one comparator to detect the 0 ulp result index\n");
  }
  std::printf("\t idx0ulp=%ld idx1ulp=%ld\n", idx0ulp, idx1ulp);
  // The table's address: never wider than the operand (an index of
  // 2^wX - 1, none found, would ask for one bit more).
  const int A = std::min(bitsFor((variant == ARCH_UDF_0 ? idx1ulp : idx0ulp) + 1), y->getType()->width());
  // Only the low A bits address the table, so a larger operand reads an entry of some smaller one.
  // The comparators below replace the output for those operands, which is why A has to cover the
  // index from which they take over.
  Signal* xAddr = range(y, A - 1, 0, T(A, 0, false), "xAddr");
  std::vector<simulation::MPZ> contents;
  getFunctionTable(contents, f, A, x, yFormat, precision);
  vorsk::Type* yType = T(yFormat.width(), yFormat.fraction(), yFormat.sign());
  Signal* xTable = ::table(xAddr, contents, yType, en, "xTable", true);
  Signal* cstZeroOut = constant(model, yType, std::int64_t{0}, "cstZeroOut", m_base);
  const long top = (1l << x.width()) - 1;
  // The comparison constants are operand indexes: they carry the operand's
  // fraction bits, so that they compare with it whatever the output's.
  auto indexConstant = [&](long index, const char* cname) {
    return constant(model, T(std::max(1, bitsFor(index)), x.fraction(), false), std::int64_t{index}, cname, m_base);
  };
  if (variant == ARCH_UDF_1) {
    // If no operand rounds to 0, the table covers the whole range and needs no comparator.
    if (idx0ulp >= top) return xTable;
    Signal* udf = compareGTE(ry, indexConstant(idx0ulp, "cstUdf"), en, "udf");
    return mux(xTable, cstZeroOut, udf, en, "result");
  }
  if (variant != ARCH_UDF_0) unreachable(__PRETTY_FUNCTION__, __LINE__, "Code should be unreachable");
  if (idx1ulp >= top) return xTable;
  Signal* udf1 = compareGTE(ry, indexConstant(idx1ulp, "cstUdf1"), en, "udf1");
  Signal* cstUlpOut = constant(model, yType, std::int64_t{1}, "cstUlpOut", m_base);
  if (idx0ulp < top) {
    Signal* udf0 = compareGTE(ry, indexConstant(idx0ulp, "cstUdf0"), en, "udf0");
    Signal* udf01 = conc(udf1, udf0, "udf01conc");
    // The select is udf1 followed by udf0. 00 takes the table, 10 the range where the result
    // rounds to one unit, and 11 gives zero. 01 cannot occur for a falling function, since an
    // operand that has reached idx0ulp has also passed idx1ulp; its input is filled with zero.
    return mux(xTable, cstZeroOut, cstUlpOut, cstZeroOut, udf01, en, "result");
  }
  return mux(xTable, cstUlpOut, udf1, en, "result");
}

// ---------------------------------------------------------------- full-range bipartite: datapath

vorsk::Signal* DMFxPReciprocal::archBipartiteFullRange(Signal* x, Signal* en, RefFunc, RefFunc,
                                                       const std::string&) {
  // Two structures for the same function are priced in memory blocks, and the cheaper one is
  // built. One is a first-order Taylor evaluation with an exact table for small operands; the
  // other is a table for small operands and constants for large ones. Both tabulate 1/x, so the
  // function arguments are not used.
  std::printf("Bipartite Taylor based generic method\n");
  const vorsk::FixedPoint* fx = x->fxp();
  const int wIn = fx->width();
  if (!(wIn >= 8))
    ::zarn_assert_handler("wIn>=8", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "Fixed-Point Reciprocal branch 2 with x in [1,2) requires input >=8 bits");
  CModel* model = m_model;
  if (model == nullptr) ::zarn_assert_handler("m!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  auto T = [this](int width, int fraction, bool sign) { return typeOf(width, fraction, sign); };
  const int w = wIn, s = fx->sign() ? 1 : 0, n = w - s;
  const int wO = m_outFormat->width(), fO = m_outFrac, sO = m_outFormat->sign() ? 1 : 0, nOut = wO - sO;
  const int fI = fx->fraction(), intW = n - fI;
  // The magnitude is cut into about equal thirds; the upper two address the tables, and the third
  // is the distance within a segment. For n = 16 they have 5, 5 and 6 bits, which makes 1024
  // segments of 64 operands.
  const int a = n / 3, b = (n - a) / 2, c = n - a - b;
  const vorsk::FixedPoint inP(n, fI, false), outP(nOut, fO, false);
  const RefFunc recip = &DMFxPReciprocal::funcReciprocal;

  Signal *y = nullptr, *sign = nullptr;
  procSgnDenormInput(x, en, y, sign, "y", "inSign");

  int idxErr = -1, idxOvf = -1, lsbA1 = 0;
  std::vector<simulation::MPZ> a0, a1, a2;
  // The order is fixed by the data: this call yields the coefficients and the two indexes, the
  // indexes give the A2 addressing, and that gives the A2 contents. The tables a0 and a1 carry e =
  // 3 bits below the output's last place, which the format made with fO + 3 must match.
  computeMethod16Error(idxErr, idxOvf, n, a, b, c, intW, nOut, fO, 3, a0, a1, lsbA1);
  A2AddrArch addressing;
  getA2AddrArch(addressing, idxErr, idxOvf);
  getA2Table(a2, addressing, inP, outP, recip, 3 * w);
  const std::unique_ptr<vorsk::FixedPoint> a0Format(getOutputFormat(a0, fO + 3));
  const std::unique_ptr<vorsk::FixedPoint> a1Format(getOutputFormat(a1, lsbA1));

  const long segments = 1l << (a + b);
  const int d0 = getEstimatedMemoryBlocks(model, segments, *a0Format);
  const int d1 = getEstimatedMemoryBlocks(model, segments, *a1Format);
  int dA2 = 0;
  ArchA2Table organisation;
  estimatedBlocksA2Table(dA2, organisation, model, a2, addressing.width, outP.width());
  int udfBlocks = 0;
  udfArch variant = ARCH_UDF_1;
  estimMemBlockUdfArch(udfBlocks, variant, model, recip, inP, outP, 3 * w);
  std::printf("%s", kStars50);
  std::printf("* Compute architecture blocks: %3d (%3d+%3d+%3d) *\n", d0 + d1 + dA2, d0, d1, dA2);
  std::printf("* Underflow architecture     : %3d               *\n", udfBlocks);
  std::printf("%s", kStars50);

  Signal* result = nullptr;
  // The comparison is strict, so on equal cost the table with constants is built.
  if (d0 + d1 + dA2 < udfBlocks) {
    Signal* x0 = range(y, n - 1, n - a, T(a, 0, false), "x0");
    Signal* x1 = range(y, n - a - 1, c, T(b, 0, false), "x1");
    Signal* x2 = range(y, c - 1, 0, T(c, fI, false), "x2");
    Signal* tableAddr = conc(x0, x1, "tableAddr");
    Signal* branchSelect = nullptr;
    Signal* a2Out = generateA2Table(y, branchSelect, organisation, addressing, a2, inP, outP, en, "a2Table");
    static const char* const kinds[] = {"ARCH_BIPART_FULL_A2_INVALID\n", "ARCH_BIPART_FULL_A2_NOOPT\n",
                                        "ARCH_BIPART_FULL_A2_OPT\n"};
    std::printf("%s", kinds[organisation.kind]);
    if (a1Format->width() == 0) {
      result = constant(model, T(nOut, fO, false), std::int64_t{-1}, "result", m_base);
    } else {
      Signal* a0Table = table(tableAddr, a0, T(a0Format->width(), a0Format->fraction(), false), en, "a0Table", true);
      Signal* a1Table = table(tableAddr, a1, T(a1Format->width(), a1Format->fraction(), false), en, "a1Table", true);
      Mpfr delta2(64);
      createDelta2(delta2, a, b, c, intW, c);
      // delta2 lies half a unit between two operands, so it needs one fraction bit more than x2.
      // As a code it is 2^c - 1, which is 63 for c = 6.
      Signal* delta2Cst = constant(model, T(c + 1, fI + 1, false), patternOf(scaledInteger(delta2, fI + 1, MPFR_RNDN)),
                                   "delta2Cst", m_base);
      // The stored slope is the positive 1/x^2, while the reciprocal falls. Taking delta2 - x2 in
      // place of x2 - delta2 puts the minus sign into the distance. For c = 6 it runs from 31.5
      // units at x2 = 0 to -31.5 at x2 = 63.
      Signal* x2SubDelta2 = sub(delta2Cst, x2, en, "x2SubDelta2");
      Signal* product = mult(a1Table, x2SubDelta2, en, "a1MultX2SubDelta2");
      Signal* resultFull = add(a0Table, product, en, "resultFull");
      const vorsk::FixedPoint* fr = resultFull->fxp();
      const int intBits = fr->width() - fr->fraction() - (fr->sign() ? 1 : 0);
      // The bit just above the result's magnitude, where the sum can reach
      // it.
      Signal* N = intBits <= nOut - fO ? zero(model, "", m_base)
                                       : rangeS(resultFull, T(1, fO + sO - wO, false), true, "resultFullMSBOvf");
      // In the offset form the A2 table begins at idxOvf, so smaller operands arrive here and must
      // be saturated explicitly. In the direct form the A2 table starts at operand 0 and holds the
      // saturated codes itself.
      if (addressing.kind == A2AddrArch::ARCH_BIPART_FULL_A2_ADDR_XOFFSET) {
        Signal* yOvfRange = range(y, n - 1, 0, T(n, 0, false), "yOvfRange");
        Signal* ovfCst =
            constant(model, T(bitsFor(idxOvf), 0, false), std::int64_t{idxOvf}, "ovfCst", m_base);
        N = Or(N, compareLTE(yOvfRange, ovfCst, en, "ovfRange"), en, "ovf");
      }
      // Cutting the sum to fO fraction bits is already the rounding to nearest, because the half
      // unit was added to the entries of a0.
      Signal* resultFullOF = rangeSE(resultFull, T(nOut, fO, false), en, "resultFullOF", true, true);
      Signal* cstOvf = constant(model, T(nOut, fO, false), std::int64_t{-1}, "cstOvf", m_base);
      result = mux(resultFullOF, cstOvf, N, en, "resultBranchComputePostOvf");
      if (a2Out != nullptr) result = mux(a2Out, result, branchSelect, en, "result");
    }
  } else {
    result = getUnderflowArchitecture(y, en, recip, inP, outP, 3 * w);
  }
  if (sign == nullptr) return result;

  // The sign restored; a negative operand whose magnitude overflows gets
  // the most negative value.
  vorsk::Type* outType = T(wO, fO, m_outFormat->sign());
  // The magnitude is negated by the xor with the sign and the sign added at the last place, after
  // widening it to the output so that the sign bit exists.
  Signal* preSignExt = rangeSE(result, T(wO, fO, false), en, "resultPreSignExt", false, true);
  Signal* oc = Xor(preSignExt, CastSigned(sign), en, "resultFullOC");
  Signal* ocr = reinterpret(oc, outType, "resultFullOCR");
  Signal* tc = add(ocr, reinterpret(sign, T(1, fO, false), "inSignUlp"), en, "resultTC");
  Signal* preUlp = rangeS(tc, outType, false, "resultPreUlp");
  // With idxOvf = 0 only the operand 0 overflows, and it is not negative, so no negative result
  // needs the correction.
  if (idxOvf == 0) return preUlp;
  Signal* yOvfRange = range(y, n - 1, 0, T(n, 0, false), "yOvfRange");
  Signal* ovfCst = constant(model, T(bitsFor(idxOvf), 0, false), std::int64_t{idxOvf}, "ovfCstRangeN", m_base);
  Signal* ovfRangeN = compareLTE(yOvfRange, ovfCst, en, "ovfRangeN");
  // A saturated magnitude negates to one unit short of the minimum, and clearing the last bit
  // supplies that unit. With 8 bits, 127 becomes 10000001, which is -127, and with the last bit
  // cleared it is 10000000, which is -128. Other results keep their last bit.
  Signal* extraULP0 = And(ovfRangeN, sign, en, "extraULP0");
  Signal* lsbBit = And(of(preUlp, 0, "rangeTC0"), inv(extraULP0, en, "invExtraULP"), en, "LSBResExtraUlpNegOvf");
  return conc(topRange(preUlp, wO - 1, nullptr, "trResultTC"), lsbBit, "result", outType);
}
