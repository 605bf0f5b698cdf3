// Stimulus generators: counts, generators, random values, fill and bounds
// lines.

#include "cmd_tools/stimulus_generators.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmd_tools/float_limits.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/test_values.h"
#include "mqx_common/float_values.h"

namespace {

// 2^n as a wide integer.
simulation::MPZ power2(unsigned long n) {
  simulation::MPZ p;
  mpz_setbit(p, n);
  return p;
}

// Equal options, both set or both clear, leave both signs in play, so the factor is 2. The
// exhaustive count multiplies by this number and the exhaustive generator takes the index modulo
// it, so the two must stay in step.
int signCount(const TestingOptions& t) { return t.positiveStimuli == t.negativeStimuli ? 2 : 1; }

// A negative result is how callers recognise that no value range is set; zero is a range of one
// value. The number of values is therefore the span plus 1.
simulation::MPZ valueSpan(const TestingOptions& t) {
  simulation::MPZ span;
  mpz_sub(span, t.valMax, t.valMin);
  return span;
}

// Both ends are widened before the subtraction. A negative result means no exponent range, as with
// the value span.
long exponentSpan(const TestingOptions& t) {
  return static_cast<long>(t.expMax) - static_cast<long>(t.expMin);
}

// The number of distinct values an exhaustive run gives a port, as its
// factor of the exhaustive count.
simulation::MPZ exhaustiveCardinality(const PortSpec& port, const TestingOptions& t) {
  // This choice of cases is mirrored in generateExhaustiveStimuli, which splits its index by the
  // number returned here; a change to one needs the same change in the other.
  const simulation::MPZ span = valueSpan(t);
  const bool valueRange = mpz_sgn(span.get()) >= 0;
  const long espan = exponentSpan(t);
  simulation::MPZ c;
  if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
    const FloatLimits l(*fp);
    if (espan >= 0) {
      // An exponent range wins over a value range. With wF = 2, exponents -1 to 1 and both signs
      // the factor is 4 * 2 * 3 = 24.
      c = power2(static_cast<unsigned long>(l.wF));
      mpz_mul_ui(c, c, static_cast<unsigned long>(signCount(t)));
      mpz_mul_ui(c, c, static_cast<unsigned long>(espan + 1));
    } else if (valueRange) {
      mpz_add_ui(c, span, 1);
    } else {
      // With neither range every bit pattern counts once: wF = 10 and wE = 5 give 2^15 patterns
      // per sign, 65536 with both signs.
      c = power2(static_cast<unsigned long>(l.wF + l.wE));
      mpz_mul_ui(c, c, static_cast<unsigned long>(signCount(t)));
    }
  } else if (vorsk::FixedPoint* fx = port.asFixedPoint()) {
    // The range includes both ends, so valMin = 3 and valMax = 7 give 5 values.
    if (valueRange)
      mpz_add_ui(c, span, 1);
    else
      c = power2(static_cast<unsigned long>(fx->width()));
  } else {
    ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
  }
  return c;
}

// The FPC test comes first because an FPC number also sits on a floating-point port and would
// otherwise be counted by the IEEE list.
simulation::MPZ specialCardinality(const PortSpec& port, std::size_t p, const TestingOptions& t) {
  if (fpcNumberAt(t.fpcInputs, p))
    return simulation::MPZ(static_cast<long>(allowedFPCSpecialValues(fpcLayoutOf(*port.asFloatingPoint()), t).size()));
  if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
    // The list is built just to be counted, so that the count agrees with the list the
    // special-case generator indexes. Its numbers belong to this function and are released at
    // once.
    std::vector<mpfr_ptr> values = allowedSpecialValues(*fp, t);
    for (mpfr_ptr v : values) NumValue::releaseMPFR(v);
    return simulation::MPZ(static_cast<long>(values.size()));
  }
  if (vorsk::FixedPoint* fx = port.asFixedPoint()) return power2(static_cast<unsigned long>(fx->width()));
  ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
}

int checkedCount(const simulation::MPZ& count, const char* what, const char* option = "") {
  // The comparison is made on the exact integer, before the narrowing below could drop high bits.
  if (mpz_cmp_si(count.get(), INT_MAX) > 0) {
    // mpz_sizeinbase leaves out the sign and the terminating null, hence the 2 extra characters.
    // In base 10 it may also be one too large, so the text is cut at the null afterwards.
    std::string text(mpz_sizeinbase(count, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, count);
    text.resize(std::strlen(text.c_str()));
    throw TestVectorError(std::string("The ") + what + " test count " + text + option +
                          " is above 2147483647, the largest count a run can write");
  }
  return static_cast<int>(mpz_get_si(count));
}

// Replaces element p of the vector by a record holding x.
void setElement(std::vector<NumValue>& vector, std::size_t p, mpfr_ptr x) {
  // The whole record is assigned, not just fp, so no bits, flag or spare value of the previous
  // vector survives.
  vector[p] = NumValue(x);
}

// raw read as a w-bit pattern of the format and divided by 2^f, at the
// precision.
mpfr_ptr fixedValueOfPattern(simulation::MPZ raw, const vorsk::FixedPoint& format, mpfr_prec_t precision) {
  const int w = format.width();
  // The top bit of a signed pattern weighs -2^(w-1), which subtracting 2^w brings about. With w =
  // 4 and f = 2, pattern 13 (1101) becomes 13 - 16 = -3 and ends as -0.75.
  if (format.sign() && mpz_tstbit(raw, static_cast<mp_bitcnt_t>(w - 1))) {
    const simulation::MPZ wrap = power2(static_cast<unsigned long>(w));
    mpz_sub(raw, raw, wrap);
  }
  mpfr_ptr x = NumValue::allocateMPFR(precision);
  // Exact as long as the precision is at least w, which the callers here ensure; the scaling by a
  // power of two then changes the exponent alone.
  mpfr_set_z(x, raw, MPFR_RNDN);
  mpfr_mul_2si(x, x, -format.fraction(), MPFR_RNDN);
  return x;
}

// The value of the fields of a floating-point bit pattern without an
// exponent range, at precision wF + 1: x the biased exponent, a subnormal
// pattern its value with subnormals and -0 without (as every zero, whatever
// the sign), all ones an infinity (fraction 0) or NaN; negative makes
// finite values and infinities negative.
mpfr_ptr floatingPointOfFields(const simulation::MPZ& fraction, long x, bool negative, const FloatLimits& l,
                               const TestingOptions& t) {
  // wF + 1 bits hold the fraction and the implicit leading one, so the conversions below need no
  // rounding.
  mpfr_ptr value = NumValue::allocateMPFR(l.wF + 1);
  const long allOnes = (1l << l.wE) - 1;
  simulation::MPZ significand(fraction.get());
  // Adds the implicit one of a normal number. The subnormal branch uses the bare fraction instead.
  mpz_setbit(significand, static_cast<mp_bitcnt_t>(l.wF));
  // A normal pattern is (2^wF + fraction) * 2^(x - bias - wF). With wF = 10, bias 15, x = 16 and
  // fraction 512 that is 1536 * 2^-9 = 3.
  if (x > 0 && x < allOnes) {
    mpfr_set_z_2exp(value, significand, x - l.bias - l.wF, MPFR_RNDN);
  } else if (x == 0) {
    // A subnormal has no implicit one and shares the exponent of the smallest normal number: with
    // emin = -14 and wF = 10, fraction 1 is 2^-24.
    if (t.subnormals && mpz_sgn(fraction.get()) != 0)
      mpfr_set_z_2exp(value, fraction, l.emin - l.wF, MPFR_RNDN);
    else
      mpfr_set_zero(value, -1);
  } else if (mpz_sgn(fraction.get()) != 0) {
    mpfr_set_nan(value);
  } else {
    mpfr_set_inf(value, 1);
  }
  // The value is non-negative up to here apart from the zero, which is excluded so that it stays
  // -0 for either sign.
  if (negative && !mpfr_zero_p(value) && !mpfr_nan_p(value)) mpfr_neg(value, value, MPFR_RNDN);
  return value;
}

} // namespace

simulation::MPZ exactExhaustiveTestCount(const PortSpecList& inputs, const TestingOptions& t) {
  // An empty product would be 1, so a design without inputs needs its own answer of zero.
  if (inputs.empty()) return simulation::MPZ();
  simulation::MPZ product(1);
  for (const PortSpec& port : inputs) mpz_mul(product, product, exhaustiveCardinality(port, t));
  return product;
}

int getExhaustiveTestCount(const PortSpecList& inputs, const TestingOptions& t) {
  return checkedCount(exactExhaustiveTestCount(inputs, t), "exhaustive", " of -exhaustiveTests");
}

// Unlike the exhaustive count this has no early exit for an empty port list: the product then
// stays 1 and the last step turns it into 0. A port with no allowed value makes the product 0 as
// well.
simulation::MPZ exactSpecialCasesTestCount(const PortSpecList& inputs, const TestingOptions& t) {
  simulation::MPZ product(1);
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    // An FPC number has its own special values; its code follows them.
    if (fpcCodeAt(t.fpcInputs, p)) continue;
    mpz_mul(product, product, specialCardinality(inputs[p], p, t));
  }
  if (mpz_cmp_ui(product.get(), 1) == 0) mpz_set_ui(product, 0);
  return product;
}

int getSpecialCasesTestCount(const PortSpecList& inputs, const TestingOptions& t) {
  const simulation::MPZ count = exactSpecialCasesTestCount(inputs, t);
  // Counts that fit leave here; everything below prepares the refusal.
  if (mpz_cmp_si(count.get(), INT_MAX) <= 0) return static_cast<int>(mpz_get_si(count.get()));
  // Fixed-point inputs take every value: say so, and what gives a smaller
  // bench.
  std::string fixed;
  // Collects the ports whose full enumeration inflates the count, in the form 'X' (24 bits), 'Y'
  // (24 bits). Code ports are left out because they add no factor.
  for (std::size_t p = 0; p < inputs.size(); ++p)
    if (const vorsk::FixedPoint* fx = inputs[p].asFixedPoint(); fx && !fpcCodeAt(t.fpcInputs, p))
      fixed += (fixed.empty() ? "'" : ", '") + inputs[p].name + "' (" + std::to_string(fx->width()) + " bits)";
  try {
    // The count is known to be too large, so this call throws; it is made for its message, which
    // the handler extends.
    checkedCount(count, "special-case");
  } catch (const TestVectorError& e) {
    // With no fixed-point input to blame, the plain message goes out unchanged.
    if (fixed.empty()) throw;
    throw TestVectorError(std::string(e.what()) + ": -specialCaseTests enumerates every value of the fixed-point " +
                          "input(s) " + fixed + "; ask for random vectors instead (-randomTests with a -testbench " +
                          "count)");
  }
  // Not reached, since the call above throws for any count that gets this far; it gives the
  // function a return on every path.
  return 0;
}

void generateRandomStimuli(std::vector<NumValue>& vector, gmp_randstate_t state, const PortSpecList& inputs,
                           const TestingOptions& t) {
  // The first FPC number drawn; later ones may lie near it.
  mpfr_srcptr firstFPC = nullptr;
  // The ports share one generator state and rand, so the order of the loop decides which draws a
  // port receives. Visiting the ports in another order changes the vectors of a given seed.
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    if (fpcCodeAt(t.fpcInputs, p)) continue;
    if (fpcNumberAt(t.fpcInputs, p)) {
      setElement(vector, p, randomFPCValue(state, fpcLayoutOf(*inputs[p].asFloatingPoint()), t, firstFPC));
      // This borrows the number now held by the vector. It stays valid through the loop because no
      // later pass touches element p.
      if (!firstFPC) firstFPC = vector[p].fp;
    } else if (vorsk::FloatingPoint* fp = inputs[p].asFloatingPoint()) {
      setElement(vector, p, randomFloatingPointValue(state, *fp, t));
    } else if (vorsk::FixedPoint* fx = inputs[p].asFixedPoint()) {
      setElement(vector, p, randomFixedPointValue(state, *fx, t));
    } else {
      ARITHFORGE_RESTRICTION("false", "Work in progress");
    }
  }
  // Must follow the loop: the code ports were skipped there and take their codes from the FPC
  // numbers just drawn.
  setFPCInputCodes(vector, t);
}

void generateExhaustiveStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                               int i) {
  // The widest MPFR exponents are in force while values are formed, so that a narrower range set
  // by the caller cannot turn very small or large values into zeros or infinities.
  mqx::MPFRExponentRange range;
  range.setWidest();
  if (t.verbosity > 9) std::printf("Test index %d ", i);
  const simulation::MPZ span = valueSpan(t);
  const bool valueRange = mpz_sgn(span.get()) >= 0;
  const long espan = exponentSpan(t);
  simulation::MPZ idx(static_cast<long>(i));
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    const PortSpec& port = inputs[p];
    if (!port.asFloatingPoint() && !port.asFixedPoint()) ARITHFORGE_RESTRICTION("false", "Work in progress");
    const simulation::MPZ c = exhaustiveCardinality(port, t);
    simulation::MPZ r;
    // Peels one digit off the index and leaves the rest for the following ports. With factors 4
    // and 8, index 13 = 1 + 4 * 3 gives port 0 the digit 1 and port 1 the digit 3.
    mpz_fdiv_qr(idx, r, idx, c);

    if (vorsk::FixedPoint* fx = port.asFixedPoint()) {
      if (valueRange) mpz_add(r, r, t.valMin);
      setElement(vector, p, fixedValueOfPattern(std::move(r), *fx, fx->width() + 1));
      continue;
    }

    const FloatLimits l(*port.asFloatingPoint());
    // The pattern index; a value range counts only without an exponent
    // range, as in the count.
    if (espan < 0 && valueRange) mpz_add(r, r, t.valMin);
    simulation::MPZ fraction, x, sigma;
    // The digit is split from the bottom: wF fraction bits, then the exponent index, then the
    // sign. With wF = 2, exponents -1 to 1 and both signs, digit 17 gives fraction 1, exponent
    // index 1 and sign 1, which is -1.25.
    mpz_fdiv_r_2exp(fraction, r, static_cast<mp_bitcnt_t>(l.wF));
    mpz_fdiv_q_2exp(r, r, static_cast<mp_bitcnt_t>(l.wF));
    // The exponent radix need not be a power of two when a range is in force, so the exponent is
    // split off by division and not by a shift.
    const simulation::MPZ cE = espan >= 0 ? simulation::MPZ(espan + 1) : power2(static_cast<unsigned long>(l.wE));
    mpz_fdiv_qr(r, x, r, cE);
    mpz_fdiv_r_ui(sigma, r, static_cast<unsigned long>(signCount(t)));
    bool negative = mpz_sgn(sigma.get()) != 0;
    // When one sign is selected the digit carries no sign information, and the option decides it.
    // For a value range this also overrides the sign bit of the pattern.
    if (t.positiveStimuli != t.negativeStimuli) negative = t.negativeStimuli;
    // With an exponent range this is an offset from expMin; without one it is the biased exponent
    // field.
    const long xe = mpz_get_si(x);
    if (t.verbosity > 9) std::printf("e=%ld, f=%ld", xe, mpz_get_si(fraction));

    mpfr_ptr value;
    if (espan >= 0) {
      // With an exponent range every value is normal.
      value = NumValue::allocateMPFR(l.wF + 1);
      simulation::MPZ significand(fraction.get());
      mpz_setbit(significand, static_cast<mp_bitcnt_t>(l.wF));
      mpfr_set_z_2exp(value, significand, xe + t.expMin - l.wF, MPFR_RNDN);
      if (negative) mpfr_neg(value, value, MPFR_RNDN);
    } else {
      value = floatingPointOfFields(fraction, xe, negative, l, t);
    }
    if (t.verbosity > 9) std::printf("x=%e\n", mpfr_get_d(value, MPFR_RNDN));
    setElement(vector, p, value);
  }
}

void generatePiOverTwoRegionStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs,
                                    const TestingOptions& t, int i) {
  const int W = t.piTestWidth;
  ARITHFORGE_CHECK(W >= 1, "generatePiOverTwoRegionStimuli: piTestWidth must be at least 1");
  // j is the place within a window of W neighbouring numbers and k the multiple of pi/2 it
  // surrounds, counted from 1. With W = 5, index 5 lies two steps below pi, index 7 at pi rounded
  // to the port's precision, and index 9 two steps above.
  const int j = i % W;
  const int k = (i - j) / W + 1;
  // For an even W the window holds one more number below the centre than above: W = 4 gives steps
  // -2, -1, 0 and 1.
  const int h = W / 2;
  mpfr_t halfPi;
  // The constant carries far more bits than the ports are expected to need, so that the product
  // below is rounded to the port's precision from a close approximation of k * pi/2.
  mpfr_init2(halfPi, 2000);
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    const PortSpec& port = inputs[p];
    mpfr_prec_t precision;
    if (vorsk::FloatingPoint* fp = port.asFloatingPoint())
      precision = static_cast<mpfr_prec_t>(fp->frac()) + 1;
    else if (vorsk::FixedPoint* fx = port.asFixedPoint())
      precision = fx->width();
    else
      ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
    NumValue value(NumValue::allocateMPFR(precision));
    // The number already has the port's precision, which makes each nextbelow or nextabove below a
    // step of one unit in the port's last place.
    mpfr_mul_si(value.fp, halfPi, k, MPFR_RNDN);
    if (j <= h)
      for (int s = 0; s < h - j; ++s) mpfr_nextbelow(value.fp);
    else
      for (int s = 0; s < j - h; ++s) mpfr_nextabove(value.fp);
    if (vorsk::FloatingPoint* fp = port.asFloatingPoint())
      vector[p] = fitToFloatingPoint(value, *fp, false, false);
    else
      vector[p] = saturateToFixedPoint(value, *port.asFixedPoint(), false);
    vector[p].spare = 0;
  }
  mpfr_clear(halfPi);
}

void generateHandTestStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                             int i) {
  int group = 0;
  // The call also sets group, the row length used below. It is 0 for a component without a table,
  // and every port then receives NaN.
  const std::vector<double>& table = handTestValues(t.component, group);
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    // The table is a flat list of rows, one row per test: with group = 2, test 3 and port 1 read
    // entry 7.
    const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(group) + p;
    // A port without a table value gets NaN, which a fixed-point port
    // saturates to its maximum.
    const bool fromTable = static_cast<int>(p) < group && at < table.size();
    // 53 bits hold any double exactly, so rounding is left to the conversion to the port's format.
    NumValue value(NumValue::allocateMPFR(53));
    if (fromTable)
      mpfr_set_d(value.fp, table[at], MPFR_RNDN);
    else
      mpfr_set_nan(value.fp);
    if (vorsk::FloatingPoint* fp = inputs[p].asFloatingPoint())
      vector[p] = fitToFloatingPoint(value, *fp, false, false);
    else if (vorsk::FixedPoint* fx = inputs[p].asFixedPoint())
      vector[p] = saturateToFixedPoint(value, *fx, false);
    else
      ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
    vector[p].spare = 0;
  }
}

mpfr_ptr specialFloatingPointValue(const vorsk::FloatingPoint& format, int d) {
  const FloatLimits l(format);
  mqx::MPFRExponentRange range;
  // The smallest positive number of the range the caller has set, but never
  // below the port's own smallest subnormal.
  const long smallest = std::max<long>(l.emin - l.wF, static_cast<long>(mpfr_get_emin()) - 1);
  // Has to come after mpfr_get_emin above, which must see the caller's range. MPFR significands
  // lie in [1/2, 1), so the smallest positive number is 2^(emin - 1), hence the -1 there.
  range.setWidest();
  mpfr_ptr x = NumValue::allocateMPFR(l.wF + 1);
  switch (d) {
  case 0: mpfr_set_zero(x, 1); break;
  case 1: mpfr_set_zero(x, -1); break;
  case 2: mpfr_set_d(x, 3.141592, MPFR_RNDN); break;
  case 3: mpfr_set_d(x, -3.141592, MPFR_RNDN); break;
  case 4: mpfr_set_inf(x, 1); break;
  case 5: mpfr_set_inf(x, -1); break;
  case 7: mpfr_set_si(x, 1, MPFR_RNDN); break;
  case 8: mpfr_set_si(x, -1, MPFR_RNDN); break;
  // 2^(bias - 5), or the smallest normal number where the exponents stop
  // above it (wE = 2: 2^-4 is no number of the format).
  case 9: mpfr_set_si_2exp(x, 1, std::max(l.bias - 5, l.emin), MPFR_RNDN); break;
  case 10: mpfr_set_si_2exp(x, -1, std::max(l.bias - 5, l.emin), MPFR_RNDN); break;
  case 11:
    // 2 - 2^-wF = (2^(wF+1) - 1) * 2^-wF.
    mpfr_set_ui_2exp(x, 1, l.wF + 1, MPFR_RNDN);
    // With wF = 2 the steps are 8, 7 and 7/4 = 1.75. Each fits in wF + 1 bits, so nothing is
    // rounded.
    mpfr_sub_ui(x, x, 1, MPFR_RNDN);
    mpfr_div_2ui(x, x, static_cast<unsigned long>(l.wF), MPFR_RNDN);
    break;
  case 12:
    mpfr_set_ui_2exp(x, 1, -l.wF, MPFR_RNDN);
    mpfr_add_ui(x, x, 1, MPFR_RNDN);
    break;
  case 13: mpfr_set_si_2exp(x, 1, smallest, MPFR_RNDN); break;
  case 14: mpfr_set_si_2exp(x, -1, smallest, MPFR_RNDN); break;
  // Entry 6, which has no case of its own, is the NaN of the list and is produced here.
  default: mpfr_set_nan(x); break;
  }
  return x;
}

namespace {

// Whether a value has a sign the sign options leave (NaN whatever they
// say, as the random values).
bool allowedSign(mpfr_srcptr x, const TestingOptions& t) {
  // The sign bit is tested rather than the numeric sign, so -0 is dropped when positive values
  // alone are asked for.
  return mpfr_nan_p(x) || t.positiveStimuli == t.negativeStimuli || (mpfr_signbit(x) != 0) == t.negativeStimuli;
}

// Whether a special value is one the run's random values could be: an
// infinity with genInf, NaN with genNaN, a value of an allowed sign, and
// with an exponent range in force a zero or a number of an exponent in it
// (or an infinity or NaN as above).
bool allowedSpecialValue(mpfr_srcptr x, const FloatLimits& l, const TestingOptions& t) {
  if (mpfr_nan_p(x)) return t.genNaN;
  if ((mpfr_inf_p(x) && !t.genInf) || !allowedSign(x, t)) return false;
  // NaN has been dealt with, so the non-regular values left are zeros and permitted infinities;
  // they have no exponent to compare.
  if (!mpfr_regular_p(x) || !t.exponentRangeInForce()) return true;
  // MPFR's exponent is one above the IEEE one because its significand is below 1: the number 1 has
  // MPFR exponent 1 and e = 0.
  const long e = static_cast<long>(mpfr_get_exp(x)) - 1;
  return e >= std::max<long>(t.expMin, l.emin) && e <= std::min<long>(t.expMax, l.emax);
}

} // namespace

std::vector<mpfr_ptr> allowedSpecialValues(const vorsk::FloatingPoint& format, const TestingOptions& t) {
  const FloatLimits l(format);
  std::vector<mpfr_ptr> values;
  // Takes over the number it is given: it is either stored in the list or released, so the callers
  // must not use it afterwards.
  auto keep = [&](mpfr_ptr x) {
    // mpfr_equal_p treats +0 and -0 as equal, so the sign bits are compared too and both zeros
    // stay. A repeat arises for example with expMin = 0, whose smallest number 1 is already entry
    // 7.
    const bool repeated = std::any_of(values.begin(), values.end(), [x](mpfr_srcptr v) {
      return mpfr_equal_p(v, x) && mpfr_signbit(v) == mpfr_signbit(x);
    });
    if (!repeated && allowedSpecialValue(x, l, t))
      values.push_back(x);
    else
      NumValue::releaseMPFR(x);
  };
  for (int d = 0; d < (t.subnormals ? 15 : 13); ++d) keep(specialFloatingPointValue(format, d));
  if (t.exponentRangeInForce()) {
    // The run's range is cut to the exponents the format has. If nothing is left, no end values
    // are added.
    const long lo = std::max<long>(t.expMin, l.emin), hi = std::min<long>(t.expMax, l.emax);
    if (lo <= hi) {
      mqx::MPFRExponentRange range;
      range.setWidest();
      for (int sign : {1, -1}) {
        mpfr_ptr smallest = NumValue::allocateMPFR(l.wF + 1);
        mpfr_set_si_2exp(smallest, sign, lo, MPFR_RNDN);
        keep(smallest);
        // (2 - 2^-wF) 2^hi, the largest number of the range.
        mpfr_ptr largest = NumValue::allocateMPFR(l.wF + 1);
        // One step down from 2^(hi+1) at this precision is the largest number with exponent hi:
        // for wF = 2 and hi = 0, 2 becomes 1.75. The negation waits until after the step, since
        // nextbelow on a negative number would move away from zero.
        mpfr_set_ui_2exp(largest, 1, hi + 1, MPFR_RNDN);
        mpfr_nextbelow(largest);
        if (sign < 0) mpfr_neg(largest, largest, MPFR_RNDN);
        keep(largest);
      }
    }
  }
  return values;
}

std::vector<int> allowedFPCSpecialValues(const nomora::FPCLayout& layout, const TestingOptions& t) {
  std::vector<int> kept;
  for (int d = 0; d < kFPCSpecialValueCount; ++d) {
    // Each candidate is created only to be tested and is released again. The list keeps entry
    // numbers, from which the generator makes the value anew.
    mpfr_ptr x = specialFPCValue(layout, d);
    if (allowedSign(x, t) && (!mpfr_nan_p(x) || t.genNaN) && (!mpfr_inf_p(x) || t.genInf)) kept.push_back(d);
    NumValue::releaseMPFR(x);
  }
  return kept;
}

void generateSpecialCasesStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                                 int i, int count) {
  (void)count;
  simulation::MPZ idx(static_cast<long>(i));
  // The last port takes the least significant digit: it varies fastest.
  for (std::size_t q = inputs.size(); q-- > 0;) {
    const PortSpec& port = inputs[q];
    if (!port.asFloatingPoint() && !port.asFixedPoint()) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
    if (fpcCodeAt(t.fpcInputs, q)) continue;
    simulation::MPZ d;
    // Uses the same factor as the count, so indices 0 to count - 1 cover each combination once.
    // With two ports of 13 values, index 15 gives the last port digit 2 and the first port digit
    // 1. A factor of 0 makes the count 0, so no valid index reaches this division.
    mpz_fdiv_qr(idx, d, idx, specialCardinality(port, q, t));
    const std::size_t k = mpz_get_ui(d);
    if (fpcNumberAt(t.fpcInputs, q)) {
      const nomora::FPCLayout layout = fpcLayoutOf(*port.asFloatingPoint());
      // k numbers the allowed entries, not the full list: if the allowed entries were 0, 1 and 3,
      // k = 2 would select entry 3.
      setElement(vector, q, specialFPCValue(layout, allowedFPCSpecialValues(layout, t)[k]));
    } else if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) {
      std::vector<mpfr_ptr> values = allowedSpecialValues(*fp, t);
      setElement(vector, q, values[k]);
      // The chosen number now belongs to the vector; clearing its slot keeps the loop below from
      // releasing it.
      values[k] = nullptr;
      for (mpfr_ptr v : values) NumValue::releaseMPFR(v);
    } else {
      const vorsk::FixedPoint* fx = port.asFixedPoint();
      setElement(vector, q, fixedValueOfPattern(std::move(d), *fx, fx->width() < 3 ? 2 : fx->width()));
    }
  }
  setFPCInputCodes(vector, t);
}

void generateInjectedStimuli(std::vector<NumValue>& vector, const PortSpecList& inputs, const TestingOptions& t,
                             int i, int count) {
  (void)i;
  (void)count;
  for (std::size_t p = 0; p < inputs.size(); ++p) {
    // Both the length and the pointer are tested before the value is read.
    ARITHFORGE_CHECK(p < t.injectedValues.size() && t.injectedValues[p] != nullptr,
                     "generateInjectedStimuli: one injected value per input port is needed");
    mpfr_prec_t precision;
    if (vorsk::FloatingPoint* fp = inputs[p].asFloatingPoint())
      precision = static_cast<mpfr_prec_t>(fp->frac()) + 1;
    else if (vorsk::FixedPoint* fx = inputs[p].asFixedPoint())
      precision = fx->width() + 1;
    else
      ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
    mpfr_ptr x = NumValue::allocateMPFR(precision);
    // The vector gets its own rounded copy, so releasing its numbers later leaves the injected
    // values usable for another vector.
    mpfr_set(x, t.injectedValues[p], MPFR_RNDN);
    setElement(vector, p, x);
  }
}

namespace {

// The replacements of a random value: once in 100 draws each a zero or an
// infinity of the value's sign, or NaN, as genZero, genInf and genNaN allow.
void replaceOnceInAHundred(mpfr_ptr x, bool negative, const TestingOptions& t) {
  // The draw is made even when no replacement is enabled, so these options do not shift the
  // sequence of rand. A hit whose option is off leaves the value as it was.
  const int r = std::rand() % 100;
  if (r == 0 && t.genZero)
    mpfr_set_zero(x, negative ? -1 : 1);
  else if (r == 1 && t.genInf)
    mpfr_set_inf(x, negative ? -1 : 1);
  else if (r == 2 && t.genNaN)
    mpfr_set_nan(x);
}

// A random value of a value range of bit patterns: a pattern from valMin to
// valMax read as exhaustive vectors read one (its sign as the stimulus
// options force it), then the replacements of every random value.
mpfr_ptr randomFloatingPointPattern(gmp_randstate_t state, const FloatLimits& l, const TestingOptions& t) {
  simulation::MPZ pattern = valueSpan(t);
  // mpz_urandomm excludes its bound, so 1 is added to let valMax occur.
  mpz_add_ui(pattern, pattern, 1);
  mpz_urandomm(pattern, state, pattern);
  mpz_add(pattern, pattern, t.valMin);
  simulation::MPZ fraction, exponent;
  mpz_fdiv_r_2exp(fraction, pattern, static_cast<mp_bitcnt_t>(l.wF));
  mpz_fdiv_q_2exp(exponent, pattern, static_cast<mp_bitcnt_t>(l.wF));
  // The sign is the bit just above the exponent field and must be read before the mask below
  // removes it. With wF = 10 and wE = 5, pattern 0xC200 splits into sign 1, exponent 16 and
  // fraction 512, which is -3 with bias 15.
  bool negative = mpz_tstbit(exponent, static_cast<mp_bitcnt_t>(l.wE)) != 0;
  if (t.positiveStimuli != t.negativeStimuli) negative = t.negativeStimuli;
  mpz_fdiv_r_2exp(exponent, exponent, static_cast<mp_bitcnt_t>(l.wE));
  mpfr_ptr x = floatingPointOfFields(fraction, mpz_get_si(exponent), negative, l, t);
  replaceOnceInAHundred(x, negative, t);
  return x;
}

} // namespace

mpfr_ptr randomFloatingPointValue(gmp_randstate_t state, const vorsk::FloatingPoint& format, const TestingOptions& t) {
  const FloatLimits l(format);
  if (t.valueRangeInForce() && !t.exponentRangeInForce()) return randomFloatingPointPattern(state, l, t);
  long lo, hi;
  if (t.exponentRangeInForce()) {
    lo = std::max<long>(l.emin, t.expMin);
    hi = std::min<long>(t.expMax, l.emax);
  } else {
    // With subnormals the range extends wF exponents lower, down to the one of the smallest
    // subnormal.
    lo = l.emin - (t.subnormals ? l.wF : 0);
    hi = l.emax;
  }
  // Also guards the modulo below, whose divisor would be zero or negative for an empty range.
  ARITHFORGE_CHECK(lo <= hi, "randomFloatingPointValue: the exponent range does not meet the format's exponents");
  mqx::MPFRExponentRange range;
  range.setWidest();

  const long e = lo + static_cast<long>(std::rand()) % (hi - lo + 1);
  // Below emin a number loses one bit per exponent step. With emin = -14 and wF = 10, exponent -14
  // has 11 bits and exponent -24 has 1.
  const long p = e >= l.emin ? l.wF + 1 : l.wF + 1 - (l.emin - e);
  mpfr_ptr x = NumValue::allocateMPFR(std::max<long>(p, 2));
  // The number is allocated with at least 2 bits, so mpfr_urandomb could give a significand too
  // long for a one-bit subnormal. The draw of 0 or 1 gives zero or exactly 2^e.
  if (p == 1)
    mpfr_set_ui(x, static_cast<unsigned long>(std::rand() % 2), MPFR_RNDN);
  else
    mpfr_urandomb(x, state);
  // Moves the random significand to [2^e, 2^(e+1)); the + 1 is again MPFR's exponent convention.
  // Zero has no exponent to set.
  if (!mpfr_zero_p(x)) mpfr_set_exp(x, e + 1);

  bool negative = t.negativeStimuli;
  if (t.positiveStimuli == t.negativeStimuli) negative = std::rand() % 2 == 1;
  // A zero gets its sign directly because mpfr_sgn is 0 for both zeros and could not tell them
  // apart.
  if (mpfr_zero_p(x))
    mpfr_set_zero(x, negative ? -1 : 1);
  else if (negative != (mpfr_sgn(x) < 0))
    mpfr_neg(x, x, MPFR_RNDN);

  replaceOnceInAHundred(x, negative, t);
  return x;
}

mpfr_ptr randomFixedPointValue(gmp_randstate_t state, const vorsk::FixedPoint& format, const TestingOptions& t) {
  const int w = format.width();
  simulation::MPZ n;
  if (!t.valueRangeInForce()) {
    mpz_urandomb(n, state, static_cast<mp_bitcnt_t>(w));
  } else {
    simulation::MPZ bound = valueSpan(t);
    mpz_add_ui(bound, bound, 1);
    mpz_urandomm(n, state, bound);
    mpz_add(n, n, t.valMin);
  }
  // The precision covers the whole pattern, so the value is exact; the floor of 2 matters for
  // one-bit formats.
  return fixedValueOfPattern(std::move(n), format, std::max(w + (format.sign() ? 1 : 0), 2));
}

void initialOutputPipelineFill(std::FILE* stream, const PortSpecList& outputs, int n, const TestingOptions& t) {
  for (int line = 0; line < n; ++line) {
    if (!t.noChanValid) {
      printIntField(stream, 0, 1, t.testOutputType);
      printIntField(stream, 0, 8, t.testOutputType);
    }
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      const PortSpec& port = outputs[j];
      if (!port.asFloatingPoint() && !port.asFixedPoint()) ARITHFORGE_RESTRICTION("false", "Code should be unreachable");
      // The fill line has to carry as many fields per output as a response line, so the number is
      // taken from the same error bound.
      const int fields = alternativesForBound(t.errorBound(j));
      for (int k = 0; k < fields; ++k)
        printMPZField(stream, simulation::MPZ(), static_cast<unsigned>(port.type->width()), t.testOutputType, 1);
    }
    std::fputc('\n', stream);
  }
}

void printBoundsLine(std::FILE* stream, std::vector<NumValue>& lower, std::vector<NumValue>& upper,
                     const std::vector<vorsk::FloatingPoint*>& formats, int channel, const TestingOptions& t) {
  if (!t.noChanValid) {
    printIntField(stream, 1, 1, t.testOutputType);
    printIntField(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(channel)), 8, t.testOutputType);
  }
  for (std::size_t j = 0; j < formats.size(); ++j) {
    const vorsk::FloatingPoint& format = *formats[j];
    const unsigned width = static_cast<unsigned>(format.width());
    const float u = t.errorBound(j);
    // A bound of 2.5 allows 4 values, hence 2 pairs, written as lower, upper, lower, upper. Below
    // 1 a single pair is written.
    const int pairs = u >= 1.0f ? alternativesForBound(u) / 2 : 1;
    for (int k = 0; k < pairs; ++k) {
      for (const NumValue* v : {&lower[j], &upper[j]}) {
        simulation::MPZ bits;
        // A record without a number prints as zero bits, with its flag still passed on.
        if (v->fp) bits = packFloatingPointToMPZ(v->fp, format, t, false);
        printMPZField(stream, std::move(bits), width, t.testOutputType, v->flag);
      }
    }
  }
  std::fputc('\n', stream);
  // Freed only now because the loop above prints the same numbers once per pair. The caller must
  // not read them after this call.
  freeValues(lower);
  freeValues(upper);
}
