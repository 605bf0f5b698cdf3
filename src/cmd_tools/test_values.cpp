// Port kinds, packing, reading back, fitting and field printers.

#include "cmd_tools/test_values.h"

#include <cmath>

#include "cmd_tools/float_limits.h"
#include "cmd_tools/restriction.h"
#include "mqx_common/float_values.h"

namespace {

// The IEEE exponent e of a regular x: |x| in [2^e, 2^(e+1)).
long ieeeExponent(mpfr_srcptr x) { return static_cast<long>(mpfr_get_exp(x)) - 1; }

} // namespace

bool isFixedPoint(const PortSpec& port) {
  // Exactly one of the two views decides the answer. No return follows the restriction below, so
  // the function relies on it ending the process for a port of neither kind.
  if (port.asFloatingPoint()) return false;
  if (port.asFixedPoint()) return true;
  ARITHFORGE_RESTRICTION("false", "problem in isFixedPoint()");
}

bool isFloatingPoint(const PortSpec& port) {
  if (port.asFixedPoint()) return false;
  if (port.asFloatingPoint()) return true;
  ARITHFORGE_RESTRICTION("false", "problem in isFloatingPoint()");
}

bool isFPLib(const PortSpec& port) {
  // The floating-point test comes first, and it accepts FPLib types too.
  if (port.asFixedPoint() || port.asFloatingPoint()) return false;
  ARITHFORGE_RESTRICTION("false", "problem in isFPLib()");
}

simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr x, const vorsk::FloatingPoint& format, const TestingOptions& t,
                                       bool withException) {
  // Both packers meet here: packFPLibToMPZ differs from the IEEE case only in asking for the
  // exception code, so a change to these settings affects both layouts.
  mqx::FloatPacking how;
  how.withException = withException;
  how.subnormals = t.subnormals;
  how.quietNaN = t.qnan;
  how.truncateInRange = true;
  return packFloatingPointToMPZ(x, static_cast<int>(format.exp()), static_cast<int>(format.frac()), how);
}

simulation::MPZ packFPLibToMPZ(mpfr_srcptr x, const vorsk::FloatingPoint& format, const TestingOptions& t) {
  return packFloatingPointToMPZ(x, format, t, true);
}

simulation::MPZ packFixedPointToMPZ(mpfr_srcptr x, const vorsk::FixedPoint& format) {
  const int w = format.width();
  simulation::MPZ n;
  // Zeros, infinities and NaN are not regular, so n stays 0 for them and the conversion to an
  // integer is skipped.
  if (mpfr_regular_p(x)) {
    mpfr_t scaled;
    mpfr_init2(scaled, 512);
    // Scaling by a power of two only moves the exponent, so for x of up to 512 bits the one loss
    // is the truncation in the next step. With f = 1, 2.75 becomes 5.5 and then 5.
    mpfr_mul_2si(scaled, x, format.fraction(), MPFR_RNDN);
    mpfr_get_z(n, scaled, MPFR_RNDZ);
    mpfr_clear(scaled);
  }
  const bool negative = !mpfr_nan_p(x) && !mpfr_zero_p(x) && mpfr_sgn(x) < 0;
  if (negative) {
    if (format.sign()) {
      // For w = 8 and f = 4, -1.5 scales to -24, and -24 + 256 = 232 is its two's-complement
      // pattern.
      simulation::MPZ wrap;
      mpz_setbit(wrap, static_cast<mp_bitcnt_t>(w));
      mpz_add(n, n, wrap);
    } else {
      mpz_set_ui(n, 0);
    }
  }
  simulation::MPZ top;
  mpz_setbit(top, static_cast<mp_bitcnt_t>(w));
  mpz_sub_ui(top, top, 1);
  if (mpz_cmp(n.get(), top.get()) > 0) mpz_set(n, top);
  // One wrap cannot lift a value below -2^w: with w = 8 and f = 0, -300 + 256 = -44 ends here.
  if (mpz_sgn(n.get()) < 0) ARITHFORGE_RESTRICTION("false", "packFixedPointToMPZ: ERROR: result is negative");
  return n;
}

NumValue bitsToValue(NumValue v, const vorsk::Type* type) {
  // An FPLib type also passes this cast because it derives from FloatingPoint. A null type fails
  // both casts and reaches the empty record.
  if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(type)) return bitsToFloatingPointValue(v, *fp);
  if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(type)) return bitsToFixedPointValue(v, *fx);
  NumValue none;
  none.flag = 0;
  none.spare = 0;
  return none;
}

NumValue bitsToFloatingPointValue(NumValue v, const vorsk::FloatingPoint& format) {
  const FloatLimits l(format);
  NumValue out(NumValue::allocateMPFR(l.wF + 1));
  mqx::unpackFloat(out.fp, v.bits, l.wE, l.wF, false, false);
  out.flag = v.flag;
  return out;
}

NumValue bitsToFixedPointValue(NumValue v, const vorsk::FixedPoint& format) {
  const int w = format.width();
  simulation::MPZ n(v.bits.get());
  // Bit w - 1 is the sign and weighs -2^(w-1) instead of +2^(w-1), hence the subtraction of 2^w.
  // For w = 8 and f = 4, 232 becomes -24 and finally -1.5.
  if (format.sign() && mpz_tstbit(n, static_cast<mp_bitcnt_t>(w - 1))) {
    simulation::MPZ wrap;
    mpz_setbit(wrap, static_cast<mp_bitcnt_t>(w));
    mpz_sub(n, n, wrap);
  }
  // With w bits of precision every pattern converts exactly, and the division by 2^f below changes
  // only the exponent.
  NumValue out(NumValue::allocateMPFR(w <= 1 ? 2 : w));
  mpfr_set_z(out.fp, n, MPFR_RNDN);
  mpfr_mul_2si(out.fp, out.fp, -format.fraction(), MPFR_RNDN);
  out.flag = v.flag;
  return out;
}

NumValue saturateToFixedPoint(NumValue v, const vorsk::FixedPoint& format, bool keepInput) {
  // Unlike fitToFloatingPoint, this early return does not hand on v's bits.
  if (!v.fp) {
    NumValue out;
    out.flag = v.flag;
    out.spare = 0;
    return out;
  }
  const int w = format.width();
  const int f = format.fraction();
  mpfr_t lo, hi;
  // The null mpfr_ptr ends the variadic list; mpfr_clears below needs the same ending.
  mpfr_inits2(100, lo, hi, static_cast<mpfr_ptr>(nullptr));
  // hi = 2^(w-f) - 2^-f (unsigned) or 2^(w-1-f) - 2^-f (signed); lo = 0 or
  // -2^(w-1-f).
  const int top = format.sign() ? w - 1 - f : w - f;
  mpfr_set_ui_2exp(hi, 1, top, MPFR_RNDN);
  // lo serves first as scratch for one grid step, 2^-f, and gets its real value only after hi is
  // done. For a signed format with w = 8 and f = 4, top is 3, hi is 8 - 0.0625 = 7.9375 and lo is
  // -8.
  mpfr_set_ui_2exp(lo, 1, -f, MPFR_RNDN);
  mpfr_sub(hi, hi, lo, MPFR_RNDN);
  if (format.sign())
    mpfr_set_si_2exp(lo, -1, top, MPFR_RNDN);
  else
    mpfr_set_zero(lo, 1);

  NumValue out(NumValue::allocateMPFR(mpfr_get_prec(v.fp)));
  // NaN needs its own test because comparisons with it are false and it would be copied through.
  // The infinity test must also precede the lower bound, which would otherwise catch -inf.
  if (mpfr_nan_p(v.fp) || mpfr_inf_p(v.fp) || mpfr_greater_p(v.fp, hi))
    mpfr_set(out.fp, hi, MPFR_RNDN);
  else if (mpfr_less_p(v.fp, lo))
    mpfr_set(out.fp, lo, MPFR_RNDN);
  else
    mpfr_set(out.fp, v.fp, MPFR_RNDN);
  mpfr_clears(lo, hi, static_cast<mpfr_ptr>(nullptr));
  out.flag = v.flag;
  // The release comes last because the copy above still reads v.fp.
  if (!keepInput) NumValue::releaseMPFR(v.fp);
  return out;
}

NumValue fitToFloatingPoint(NumValue v, const vorsk::FloatingPoint& format, bool subnormals, bool keepInput) {
  if (!v.fp) {
    NumValue out;
    out.bits = v.bits;
    out.flag = v.flag;
    out.spare = v.spare;
    return out;
  }
  const FloatLimits l(format);
  const long lib = dynamic_cast<const vorsk::FPLib*>(&format) ? 1 : 0;
  const long sub = subnormals ? l.wF : 0;
  NumValue out(NumValue::allocateMPFR(l.wF + 1));
  // Rounding precedes the range test because it can carry into the next binade. With wF = 2,
  // 1.9375 * 2^emax rounds to 2^(emax+1), which an IEEE format then turns into infinity.
  mpfr_set(out.fp, v.fp, MPFR_RNDN);
  // Zeros, infinities and NaN have no exponent to test and pass unchanged.
  if (mpfr_regular_p(out.fp)) {
    const long e = ieeeExponent(out.fp);
    const int sign = mpfr_signbit(out.fp) ? -1 : 1;
    if (e < l.emin - lib - sub)
      mpfr_set_zero(out.fp, sign);
    else if (e > l.emax + lib)
      mpfr_set_inf(out.fp, sign);
  }
  out.flag = v.flag;
  if (!keepInput) NumValue::releaseMPFR(v.fp);
  return out;
}

mpfr_ptr smallestFloatingPoint(int wE, int wF, bool fpLib, bool subnormals) {
  mqx::MPFRExponentRange range;
  // A narrower MPFR exponent range in force could make the result underflow, so the widest is set
  // before the number is built.
  range.setWidest();
  const long bias = (1l << (wE - 1)) - 1;
  const long emin = 1 - bias;
  mpfr_ptr x = NumValue::allocateMPFR(wF + 1);
  // For wE = 5 and wF = 10, bias is 15 and emin is -14: the exponent is -15 for FPLib, -24 with
  // subnormals and -14 without.
  const long e = fpLib ? 1 - (1l << (wE - 1)) : subnormals ? emin - wF : emin;
  mpfr_set_ui_2exp(x, 1, e, MPFR_RNDN);
  return x;
}

mpfr_ptr largestFloatingPoint(int wE, int wF, bool fpLib) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  const long emax = (1l << (wE - 1)) - 1;
  mpfr_ptr x = NumValue::allocateMPFR(wF + 1);
  // (2^(wF+1) - 1) * 2^(emax - wF) = (2 - 2^-wF) * 2^emax.
  mpfr_set_ui_2exp(x, 1, wF + 1, MPFR_RNDN);
  mpfr_sub_ui(x, x, 1, MPFR_RNDN);
  // For wE = 5 and wF = 10 this is 2047 * 2^5 = 65504, or 131008 for FPLib.
  mpfr_mul_2si(x, x, emax - wF + (fpLib ? 1 : 0), MPFR_RNDN);
  return x;
}

void freeValues(std::vector<NumValue>& values) {
  for (NumValue& v : values) {
    NumValue::releaseMPFR(v.fp);
    // Clearing the pointer keeps a later pass over the same records, such as the one in
    // OwnedValues' destructor, from releasing the number twice.
    v.fp = nullptr;
  }
}

NumValue copyValue(const NumValue& v) {
  NumValue c;
  if (v.fp) {
    // Taking v's own precision makes the copy exact.
    c.fp = NumValue::allocateMPFR(mpfr_get_prec(v.fp));
    mpfr_set(c.fp, v.fp, MPFR_RNDN);
  }
  c.flag = v.flag;
  c.spare = v.spare;
  return c;
}

NumValue dontCareValue() {
  NumValue v(NumValue::allocateMPFR(2));
  mpfr_set_zero(v.fp, 1);
  // This flag makes mpzToBitString print dashes, while the zero gives code that reads fp a valid
  // number.
  v.flag = 1;
  v.spare = 0;
  return v;
}

void printIntField(std::FILE* stream, std::uint64_t v, unsigned width, int outputType) {
  // The width plays no part in the hexadecimal and decimal forms.
  if (outputType == 1) {
    std::fprintf(stream, " %08llX ", static_cast<unsigned long long>(v));
    return;
  }
  if (outputType == 2) {
    std::fprintf(stream, " %lld ", static_cast<long long>(v));
    return;
  }
  std::string text(width, '0');
  // Digit k (from the left) has weight 2^(width-1-k); a digit is 1 when the
  // rest reaches the weight, so a value of 2^width or more is all ones.
  for (unsigned k = 0; k < width; ++k) {
    const unsigned bit = width - 1 - k;
    // A 64-bit value has no such digit, and shifting by 64 or more would be undefined, so the
    // digit stays '0'.
    if (bit >= 64) continue;
    const std::uint64_t weight = std::uint64_t{1} << bit;
    // With width 3, 5 gives "101"; 9 leaves 5, 3 and 2 after the three subtractions and gives
    // "111".
    if (v >= weight) {
      text[k] = '1';
      v -= weight;
    }
  }
  std::fprintf(stream, " %s ", text.c_str());
}

void printMPZField(std::FILE* stream, simulation::MPZ v, unsigned width, int outputType, int flag) {
  std::fputc(' ', stream);
  switch (outputType) {
  case 0:
    // Only this form looks at the flag; the other bases print the number even for a don't-care.
    std::fputs(mpzToBitString(std::move(v), width, flag).c_str(), stream);
    break;
  case 1:
    mpz_out_str(stream, 8, v);
    break;
  case 2:
    mpz_out_str(stream, 10, v);
    break;
  default:
    mpz_out_str(stream, 2, v);
    break;
  }
  std::fputc(' ', stream);
}

std::string mpzToBitString(simulation::MPZ v, unsigned width, int mode) {
  // This returns before v is looked at, so a don't-care's number has no effect on the text.
  if (mode == 1) return std::string(width, '-');
  if (mode != 0)
    ARITHFORGE_RESTRICTION("mode == 0 || mode == 1",
                           "mpzToBitString: the value record's flag is neither 0 (a value) nor 1 (a don't-care); "
                           "a record that was never filled reached a printer");
  if (mpz_sgn(v.get()) < 0) {
    // With width 4, -3 becomes 16 - 3 = 13 and prints as "1101".
    simulation::MPZ wrap;
    mpz_setbit(wrap, width);
    mpz_add(v, v, wrap);
  }
  std::string text(width, '0');
  // Bits at or above the width are dropped, unlike in printIntField: 19 in width 4 prints as
  // "0011".
  for (unsigned k = 0; k < width; ++k)
    if (mpz_tstbit(v, width - 1 - k)) text[k] = '1';
  return text;
}
