// The floating-point accumulator: its model of one cycle and its datapath.

#include "mqx_common/float_acc.h"

#include <algorithm>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/base/internal/exact_powers.h"
#include "mqx_common/float_values.h"
#include "mqx_common/operator.h"
#include "util/zarn_assert.h"
#include "vorsk/signal.h"

using mqx::Format;

namespace {

using mqx::power2;

// The one-bit value of a control or flag input.
bool flagValue(const NumValue& value) {
  // A number decides by being nonzero, so 2.0 counts as set. Without a number, or with a NaN, bit
  // 0 of the raw bits decides.
  if (value.fp && !mpfr_nan_p(value.fp)) return !mpfr_zero_p(value.fp);
  return mpz_tstbit(value.bits.get(), 0) != 0;
}

// A result holding v * 2^e exactly, at least at the precision.
void appendScaled(std::vector<NumValue>& out, const mpz_class& v, long e, mpfr_prec_t precision) {
  // One bit more than v needs, whatever precision was asked for, so the conversion is exact. The
  // scaling then changes just the exponent.
  const mpfr_prec_t bits = static_cast<mpfr_prec_t>(mpz_sizeinbase(v.get_mpz_t(), 2)) + 1;
  mpfr_ptr r = NumValue::allocateMPFR(std::max<mpfr_prec_t>({precision, bits, 2}));
  mpfr_set_z(r, v.get_mpz_t(), MPFR_RNDN);
  mpfr_mul_2si(r, r, e, MPFR_RNDN);
  out.emplace_back(r);
}

// floor(|x| * 2^-lsb) of a finite number, and whether it is exact.
mpz_class scaledMagnitude(mpfr_srcptr x, int lsb, bool& exact) {
  mpfr_t scaled;
  // Keeping x's own precision makes the absolute value and the scaling exact, so bits are dropped
  // at the integer conversion alone. With x = -2.75 and lsb = -1 the scaled value is 5.5: the
  // result is 5 and exact is false. Callers put the sign back, which makes this a truncation
  // toward zero.
  mpfr_init2(scaled, std::max<mpfr_prec_t>(mpfr_get_prec(x), 2));
  mpfr_abs(scaled, x, MPFR_RNDN);
  mpfr_mul_2si(scaled, scaled, -lsb, MPFR_RNDN);
  exact = mpfr_integer_p(scaled) != 0;
  mpz_class v;
  mpfr_get_z(v.get_mpz_t(), scaled, MPFR_RNDD);
  mpfr_clear(scaled);
  return v;
}

} // namespace

CFloatAcc::CFloatAcc(CModel* model, const std::string& name, int wE, int wF, int lsbA, int msbA, int maxMSBX)
    : CArithmeticUnit(model, name, FU_FLOATACC, {"I_X", "I_NDS", "I_EN"},
                      {"O_R", "O_XOVERFLOW", "O_XUNDERFLOW", "O_ACCOVERFLOW"}),
      m_lsbA(lsbA), m_msbA(msbA), m_maxMSBX(maxMSBX) {
  // No order between maxMSBX and msbA is demanded, so a single accepted x may already be too large
  // for the sum; the wrapping code has to cope with that.
  ZARN_ASSERT(lsbA < msbA && lsbA <= maxMSBX,
              ("CFloatAcc: unit '" + name + "' needs lsbA below msbA and not above maxMSBX, got lsbA " +
               std::to_string(lsbA) + ", msbA " + std::to_string(msbA) + ", maxMSBX " + std::to_string(maxMSBX))
                  .c_str());
  getInPort(I_X)->setIEEE(wE, wF);
  getInPort(I_NDS)->setFixedPoint(false, 1, 0);
  getOutPort(O_R)->setIEEE(wE, wF);
  for (int port : {O_XOVERFLOW, O_XUNDERFLOW, O_ACCOVERFLOW}) getOutPort(port)->setFixedPoint(false, 1, 0);
}

// Returns the packed bits of the result, not a number: sign, exponent and fraction of sum *
// 2^lsbA, rounded to nearest with ties to even. Too large a value becomes infinity, and one below
// the normal range becomes a signed zero.
mpz_class CFloatAcc::roundedSum(const mpz_class& sum, int wE, int wF) const {
  // Zero has no leading one to normalise on, so it leaves here, as +0.
  if (sum == 0) return 0;
  const bool negative = sum < 0;
  mpz_class magnitude = abs(sum);
  const long p = wF + 1;
  long length = static_cast<long>(mpz_sizeinbase(magnitude.get_mpz_t(), 2));
  mpz_class significand;
  if (length <= p) {
    // A short sum is exact: it only moves up until its leading one sits at bit p - 1.
    significand = magnitude << static_cast<mp_bitcnt_t>(p - length);
  } else {
    // With p = 4, the sum 27 (11011) gives shift 1, significand 13 and round bit 1 with nothing
    // below. It is a tie, 13 is odd, and the result is 14, meaning 28. The sum 25 is also a tie,
    // but its significand 12 is even and stays.
    const long shift = length - p;
    mpz_fdiv_q_2exp(significand.get_mpz_t(), magnitude.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
    const bool roundBit = mpz_tstbit(magnitude.get_mpz_t(), static_cast<mp_bitcnt_t>(shift - 1)) != 0;
    mpz_class below;
    mpz_fdiv_r_2exp(below.get_mpz_t(), magnitude.get_mpz_t(), static_cast<mp_bitcnt_t>(shift - 1));
    if (roundBit && (below != 0 || mpz_odd_p(significand.get_mpz_t()))) ++significand;
    // Rounding up an all-ones significand carries out. With p = 4, the sum 31 gives 15, then 16,
    // which becomes 8 with length 6, meaning 32. The exponent below depends on this corrected
    // length.
    if (significand == power2(p)) {
      significand = power2(p - 1);
      ++length;
    }
  }
  const long bias = (1l << (wE - 1)) - 1;
  // The leading one is bit length - 1 of a number in units of 2^lsbA. With wE = 8, lsbA = -10 and
  // length = 11 the exponent is 0 and the biased one 127.
  const long biased = static_cast<long>(m_lsbA) + length - 1 + bias;
  const mpz_class signBit = negative ? power2(wE + wF) : mpz_class(0);
  if (biased >= (1l << wE) - 1) return signBit + (mpz_class((1l << wE) - 1) << static_cast<mp_bitcnt_t>(wF));
  if (biased <= 0) return signBit;
  // The leading one is implicit in the format, so power2(p - 1) is taken off before the fraction
  // is added under the exponent.
  return signBit + (mpz_class(biased) << static_cast<mp_bitcnt_t>(wF)) + significand - power2(p - 1);
}

// Models one cycle without keeping state in the object. The inputs are x, n and optionally the
// previous sum and overflow flag. Five values are appended: the four ports, then the exact new
// sum. The sum comes before the flag on input but after it on output. The rounding modes passed in
// are ignored.
void CFloatAcc::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t>, bool) {
  const Format fx = getInPort(I_X)->getFormat(), fr = getOutPort(O_R)->getFormat();
  ZARN_ASSERT(fx.kind == Format::IEEE && fr.kind == Format::IEEE,
              ("CFloatAcc::Function: unit '" + GetName() + "' needs IEEE formats on I_X and O_R").c_str());
  ZARN_ASSERT(in.size() >= 2, ("CFloatAcc::Function: unit '" + GetName() + "' needs x and n, got " +
                               std::to_string(in.size()) + " values")
                                  .c_str());
  const int width = sumWidth();
  const mpfr_prec_t precisionR = resultPrecision(precisions, 0, fr.wF + 1);
  // When x or n has no value, the new sum has none either, so five entries are still appended and
  // positions stay the same.
  if (anyWithoutValue(in, 2)) {
    appendNoValue(out, precisionR);
    for (std::size_t k = 1; k < 4; ++k) appendNoValue(out, resultPrecision(precisions, k, 2));
    appendNoValue(out, width + 1);
    return;
  }
  mqx::MPFRExponentRange range;
  range.setWidest();

  // The state: the sum in units of 2^lsbA and the overflow flag.
  mpz_class sum = 0;
  // A sum that is absent or has flag 1 leaves the state at zero.
  if (in.size() > 2 && in[2].flag != 1) {
    if (in[2].fp) {
      bool exact = true;
      sum = scaledMagnitude(in[2].fp, m_lsbA, exact);
      if (mpfr_signbit(in[2].fp)) sum = -sum;
    } else {
      mqx::decodeFixed(sum.get_mpz_t(), in[2].bits.get(), Format::fixed(width, -m_lsbA, true));
    }
  }
  const bool start = flagValue(in[1]);
  // Overflow is sticky: it carries over from cycle to cycle until a start clears it together with
  // the sum.
  const bool accOverflowBefore = !start && in.size() > 3 && in[3].flag != 1 && flagValue(in[3]);

  // x as a number: the record's value, or its bits (subnormals as values).
  mpfr_t xValue;
  mpfr_init2(xValue, fx.wF + 1);
  if (in[0].fp) {
    // Taking over the source's precision keeps the copy exact, so the underflow flag reflects bits
    // lost to lsbA and not to this copy.
    mpfr_set_prec(xValue, mpfr_get_prec(in[0].fp));
    mpfr_set(xValue, in[0].fp, MPFR_RNDN);
  } else {
    mqx::unpackFloat(xValue, in[0].bits.get(), fx.wE, fx.wF, false, true);
  }
  // Infinities and NaNs are reported as input overflow and add nothing to the sum.
  bool xOverflow = !mpfr_number_p(xValue);
  bool xUnderflow = false;
  mpz_class contribution = 0;
  if (!xOverflow) {
    bool exact = true;
    const mpz_class magnitude = scaledMagnitude(xValue, m_lsbA, exact);
    // Too large an x is dropped, not clamped, and then reports no underflow. Underflow means that
    // bits were lost, even if something was added: with lsbA = -4, x = 0.3 scales to 4.8, adds 4
    // units (0.25) and sets the flag.
    xOverflow = magnitude >= power2(inputWidth());
    if (!xOverflow) {
      contribution = mpfr_signbit(xValue) ? mpz_class(-magnitude) : magnitude;
      xUnderflow = !exact;
    }
  }
  mpfr_clear(xValue);

  // The addition, wrapped into the sum's bits.
  const mpz_class total = (start ? mpz_class(0) : sum) + contribution;
  // Two's complement wrap. With width 4, a total of 9 does not fit in -8..7; its remainder modulo
  // 16 is 9, which becomes -7. The floor remainder is never negative, so -9 correctly turns into
  // 7.
  const mpz_class half = power2(width - 1);
  const bool fits = total >= -half && total < half;
  mpz_class wrapped;
  mpz_fdiv_r_2exp(wrapped.get_mpz_t(), total.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
  if (wrapped >= half) wrapped -= power2(width);
  const bool accOverflow = !fits || accOverflowBefore;

  // The output is rounded from the wrapped sum, so after an overflow it shows the wrapped value
  // and the flag is what tells the difference.
  const mpz_class bits = roundedSum(wrapped, fr.wE, fr.wF);
  mpfr_t value;
  mpfr_init2(value, fr.wF + 1);
  mqx::unpackFloat(value, bits.get_mpz_t(), fr.wE, fr.wF, false, false);
  mpfr_ptr r = NumValue::allocateMPFR(std::max<mpfr_prec_t>(precisionR, 2));
  mpfr_set(r, value, MPFR_RNDN);
  mpfr_clear(value);
  out.emplace_back(r);
  for (std::size_t k = 1; k < 4; ++k) {
    const bool flag = k == 1 ? xOverflow : k == 2 ? xUnderflow : accOverflow;
    appendScaled(out, flag ? 1 : 0, 0, resultPrecision(precisions, k, 2));
  }
  // One bit above the sum's width keeps this entry exact, so it can serve as in[2] of the next
  // cycle.
  appendScaled(out, wrapped, m_lsbA, width + 1);
}

// Builds the steps of Function as signals, in the same order: align x, add it to the registered
// sum, round the new sum. A change to the arithmetic in one must be made in the other.
std::vector<vorsk::Signal*> CFloatAcc::buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) {
  CModel* model = GetModel();
  const std::string unit = GetName();
  const Format fx = Format::of(inputs[I_X]->getType());
  const Format fr = getOutPort(O_R)->getFormat();
  mqx::detail::builderCheck(fx.kind == Format::IEEE && fr.kind == Format::IEEE, "CFloatAcc",
                            "unit '" + unit + "' needs IEEE formats on I_X and O_R, got " + fx.toString() + " and " +
                                fr.toString());
  auto name = [&](const std::string& stem) { return unit + "_" + stem; };
  auto unsignedType = [&](int w) { return model->newType(Format::fixed(w, 0, false)); };
  auto signedType = [&](int w) { return model->newType(Format::fixed(w, 0, true)); };
  auto constantU = [&](const mpz_class& v, int w, const std::string& stem) {
    simulation::MPZ bits;
    mpz_set(bits, v.get_mpz_t());
    return constant(model, unsignedType(w), bits, name(stem), unit);
  };
  auto constantS = [&](long long v, const std::string& stem) {
    // The extra bit is for the sign: 5 takes three bits and gets four.
    const int w = mqx::detail::bitLength(mpz_class(static_cast<long>(v < 0 ? -v : v))) + 1;
    return constant(model, signedType(w), static_cast<std::int64_t>(v), name(stem), unit);
  };
  auto zeros = [&](int w) { return constantU(0, w, "zeros"); };

  const int wE = fx.wE, wF = fx.wF, p = wF + 1;
  const int inWidth = inputWidth(), width = sumWidth();
  // Shifts of amax or more leave nothing of the significand in the window.
  const int amax = inWidth + p;
  const long long bias = (1ll << (wE - 1)) - 1;

  // ---- x in fixed point: |x| = M 2^(E' - bias - wF), E' = max(E, 1). The
  // significand is placed above inWidth + amax zeros and shifted right by
  // a = maxMSBX + 1 + bias + wF - E' (clamped to 0..amax): the bits above
  // amax are floor(|x| / 2^lsbA), those below are the bits lost.
  vorsk::Signal* x = inputs[I_X];
  vorsk::Signal* sign = of(x, wE + wF, name("x_sign"));
  vorsk::Signal* e = range(x, wE + wF - 1, wF, unsignedType(wE), name("x_exp"));
  vorsk::Signal* f = range(x, wF - 1, 0, unsignedType(wF), name("x_frac"));
  // A zero exponent field means zero or a subnormal: the leading bit becomes 0 and the exponent is
  // read as 1.
  vorsk::Signal* eZero = NOrR(e, enable, name("x_ezero"));
  vorsk::Signal* eTop = AndR(e, enable, name("x_etop"));
  vorsk::Signal* m = conc(inv(eZero, enable, name("x_lead")), f, name("x_m"), unsignedType(p));
  vorsk::Signal* eEffective = mux(e, constantU(1, wE, "e_one"), eZero, enable, name("x_eeff"));
  vorsk::Signal* shift = sub(constantS(static_cast<long long>(m_maxMSBX) + 1 + bias + wF, "shift_base"), eEffective,
                             enable, name("shift_signed"));
  // For binary32 with maxMSBX = 3 and inWidth = 8, x = 1.0 gives 4 + 127 + 23 - 127 = 27. The
  // significand 2^23 then lands as 2^(23 + 8 - 27) = 16, which is 1.0 in units of 2^-4. A negative
  // shift clamped to 0 leaves the significand above the window, where it is seen as overflow.
  vorsk::Signal* amount = saturateShiftValue(shift, amax, enable, name("shift"));
  const int placed = p + inWidth + amax;
  vorsk::Signal* shifted = rightShiftNoSticky(conc(m, zeros(inWidth + amax), name("x_placed"), unsignedType(placed)),
                                              amount, Format::of(amount->getType()).width(), enable, name("x_shifted"));
  vorsk::Signal* whole = range(shifted, placed - 1, amax, unsignedType(p + inWidth), name("x_whole"));
  vorsk::Signal* lost = OrR(range(shifted, amax - 1, 0, unsignedType(amax), name("x_below")), enable, name("x_lost"));
  vorsk::Signal* above =
      OrR(range(whole, p + inWidth - 1, inWidth, unsignedType(p), name("x_above")), enable, name("x_high"));
  vorsk::Signal* magnitude = range(whole, inWidth - 1, 0, unsignedType(inWidth), name("x_mag"));
  vorsk::Signal* xOverflow = Or(eTop, above, enable, name("xo"));
  vorsk::Signal* xUnderflow = And(inv(xOverflow, enable, name("x_fits")), lost, enable, name("xu"));
  // One bit wider than the magnitude, so that both signs of the largest accepted x fit.
  vorsk::Signal* positive = rangeS(magnitude, signedType(inWidth + 1), false, name("x_pos"));
  vorsk::Signal* negative =
      rangeS(sub(zeros(1), magnitude, enable, name("x_neg_exact")), signedType(inWidth + 1), false, name("x_neg"));
  vorsk::Signal* signedX = mux(positive, negative, sign, enable, name("x_signed"));
  vorsk::Signal* contribution = mux(signedX, reinterpret(zeros(inWidth + 1), signedType(inWidth + 1), name("x_none")),
                                    xOverflow, enable, name("x_added"));

  // ---- the state register [ao, S] and the loop through it
  CNet* enableNet = enable ? static_cast<CNet*>(enable->getConnection()) : model->GetEnableNet();
  // The register needs its input net before the logic driving that net exists, because the logic
  // reads the register's output. The net is therefore created empty here and driven by joinToNet
  // once the next state is known. Bit width holds the overflow flag, the bits below it the sum.
  auto* next = new CNet(model);
  next->SetWidth(width + 1);
  COperator* reg = mqx::detail::explicitRegister(model, next, 1, enableNet, unit + "_state");
  auto* state = new vorsk::Signal(model, reg->GetResultNet(0), unsignedType(width + 1), unit + "_state", unit);
  vorsk::Signal* sum = range(state, width - 1, 0, signedType(width), name("sum"));
  vorsk::Signal* overflowBefore = of(state, width, name("ao_before"));
  // Start replaces the old sum by zero in the same cycle, so the x arriving with it is the first
  // term of the new sum.
  vorsk::Signal* start = of(inputs[I_NDS], 0, name("start"));
  vorsk::Signal* base =
      mux(sum, reinterpret(zeros(width), signedType(width), name("sum_none")), start, enable, name("sum_base"));
  vorsk::Signal* total = add(base, contribution, enable, name("total"));
  const int totalWidth = Format::of(total->getType()).width();
  // The total fits when its bits from width - 1 upwards are all equal. With width 4, the total 9
  // is 01001: the top bits 0 and 1 differ, so it has wrapped. Keeping the low bits below is the
  // same wrap as in Function.
  vorsk::Signal* top = range(total, totalWidth - 1, width - 1, unsignedType(totalWidth - width + 1), name("total_top"));
  vorsk::Signal* fits =
      Or(AndR(top, enable, name("total_ones")), NOrR(top, enable, name("total_zeros")), enable, name("total_fits"));
  vorsk::Signal* newSum = range(total, width - 1, 0, signedType(width), name("sum_next"));
  vorsk::Signal* accOverflow =
      Or(inv(fits, enable, name("wrapped")),
         And(overflowBefore, inv(start, enable, name("same_sum")), enable, name("ao_kept")), enable, name("ao"));
  mqx::detail::joinToNet(model, next, conc(accOverflow, newSum, name("next"), unsignedType(width + 1)),
                         Format::fixed(width + 1, 0, false), unit + "_next");

  // ---- the new sum rounded into the output's format
  const int rE = fr.wE, rF = fr.wF, rp = rF + 1;
  const long long rBias = (1ll << (rE - 1)) - 1;
  // Rounding starts from the new sum, not from the register, so the result already includes this
  // cycle's x.
  vorsk::Signal* sumNegative = of(newSum, width - 1, name("r_sign"));
  vorsk::Signal* ifPositive = range(newSum, width - 1, 0, unsignedType(width), name("r_pos"));
  // Unsigned at full width, because the most negative sum has a magnitude that needs the top bit:
  // with width 4, -8 becomes 1000.
  vorsk::Signal* ifNegative =
      range(sub(zeros(1), newSum, enable, name("r_neg_exact")), width - 1, 0, unsignedType(width), name("r_neg"));
  vorsk::Signal* sumMagnitude = mux(ifPositive, ifNegative, sumNegative, enable, name("r_mag"));
  vorsk::Signal* sumZero = NOrR(sumMagnitude, enable, name("r_zero"));
  const std::vector<vorsk::Signal*> normalised = lzcShifter(sumMagnitude, enable, name("r_norm"));
  // At least two bits must remain below the significand, one for rounding and one for the sticky
  // range. With width 10 and rp 24, 16 zeros are appended, both read as 0 and the sum passes
  // through exactly.
  const int padded = std::max(width, rp + 2);
  vorsk::Signal* g = width >= rp + 2
                         ? normalised[0]
                         : conc(normalised[0], zeros(rp + 2 - width), name("r_padded"), unsignedType(padded));
  vorsk::Signal* significand = range(g, padded - 1, padded - rp, unsignedType(rp), name("r_sig"));
  vorsk::Signal* roundBit = of(g, padded - rp - 1, name("r_round"));
  vorsk::Signal* sticky =
      OrR(range(g, padded - rp - 2, 0, unsignedType(padded - rp - 1), name("r_low")), enable, name("r_sticky"));
  // Ties go to the even significand, as in roundedSum.
  vorsk::Signal* increment =
      And(roundBit, Or(sticky, lsbU(significand, name("r_lsb")), enable, name("r_tie")), enable, name("r_inc"));
  vorsk::Signal* rounded = add(significand, increment, enable, name("r_rounded"));
  // A carry occurs only when an all-ones significand is rounded up. The fraction bits are then
  // already zero, so adding the carry to the exponent is enough and nothing is shifted.
  vorsk::Signal* carry = of(rounded, rp, name("r_carry"));
  // The leading one of the magnitude weighs 2^(msbA - count).
  vorsk::Signal* biased =
      add(sub(constantS(static_cast<long long>(m_msbA) + rBias, "r_ebase"), normalised[1], enable, name("r_e")), carry,
          enable, name("r_biased"));
  vorsk::Signal* overflow = compareGTE(biased, constantS((1ll << rE) - 1, "r_einf"), enable, name("r_over"));
  // The zero test is needed separately: a zero sum has no leading one, so the exponent derived
  // from the count means nothing.
  vorsk::Signal* zeroResult =
      Or(compareLTE(biased, constantS(0, "r_emin"), enable, name("r_under")), sumZero, enable, name("r_flush"));
  const int ieee = rE + rF + 1;
  // The exponent is cut to rE bits here, which is right only between 1 and 2^rE - 2. Outside that
  // range the selection below replaces this word.
  vorsk::Signal* regular =
      conc(sumNegative, rangeS(biased, unsignedType(rE), false, name("r_efield")),
           range(rounded, rF - 1, 0, unsignedType(rF), name("r_frac")), name("r_regular"), unsignedType(ieee));
  vorsk::Signal* infinite =
      conc(sumNegative, constantU(power2(rE) - 1, rE, "r_ones"), zeros(rF), name("r_infinite"), unsignedType(ieee));
  vorsk::Signal* zeroBits = conc(sumNegative, zeros(rE + rF), name("r_zeroed"), unsignedType(ieee));
  // The zero selection comes last and so wins over infinity.
  vorsk::Signal* bits =
      mux(mux(regular, infinite, overflow, enable, name("r_finite")), zeroBits, zeroResult, enable, name("r_bits"));
  // The order must match the output ports: result, input overflow, input underflow, accumulator
  // overflow.
  return {reinterpret(bits, model->newType(fr), unit + "_r"), xOverflow, xUnderflow, accOverflow};
}
