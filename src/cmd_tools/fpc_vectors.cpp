// Test vectors of units with FPC-IEEE ports.

#include "cmd_tools/fpc_vectors.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "cmd_tools/stimulus_generators.h"
#include "mqx_common/float_values.h"

namespace {

// Makes test values for ports that pair a number with a 3-bit class code, and turns them into
// bits. Regular numbers are MPFR values of wF + 1 bits, with biased exponents kept within
// fpcTestExponents. checkFPCPorts has to come first, since the generators rely on that range not
// being empty. Once a vector's numbers are set, setFPCInputCodes derives the codes from them.
// Packing and printing share one encoder, which throws TestVectorError for a value without an
// encoding.
const FPCPortPair* findPair(const std::vector<FPCPortPair>& pairs, std::size_t port, bool number) {
  for (const FPCPortPair& pair : pairs)
    if ((number ? pair.number : pair.code) == port) return &pair;
  return nullptr;
}

// (-1)^negative * significand * 2^(biased - bias) at precision wF + 1,
// significand a number in [1, 2) given as (2^wF + fraction) / 2^wF.
mpfr_ptr fpcNumber(const nomora::FPCLayout& layout, bool negative, long biased, const mpz_class& fraction) {
  const int wF = layout.mantissaWidth;
  mpfr_ptr x = NumValue::allocateMPFR(wF + 1);
  mpz_class m = 1;
  m <<= wF;
  m += fraction;
  mpfr_set_z(x, m.get_mpz_t(), MPFR_RNDN);
  // Exact, since the integer has wF + 1 bits for a fraction below 2^wF. With wF = 2, fraction 1
  // and biased = bias + 1, the integer 5 is scaled by 2^(1 - 2) to 2.5.
  mpfr_mul_2si(x, x, biased - layout.bias() - wF, MPFR_RNDN);
  if (negative) mpfr_neg(x, x, MPFR_RNDN);
  return x;
}

std::string portText(const PortSpec& port) { return "'" + port.name + "'"; }

} // namespace

const FPCPortPair* fpcNumberAt(const std::vector<FPCPortPair>& pairs, std::size_t port) {
  return findPair(pairs, port, true);
}

const FPCPortPair* fpcCodeAt(const std::vector<FPCPortPair>& pairs, std::size_t port) {
  return findPair(pairs, port, false);
}

// The port's exponent is two bits wider than the one passed on: a port with 10 exponent bits gives
// a layout for 8.
nomora::FPCLayout fpcLayoutOf(const vorsk::FloatingPoint& number) {
  return nomora::FPCLayout::fpcIEEE(static_cast<int>(number.exp()) - 2, static_cast<int>(number.frac()));
}

// Biased exponents 1 to 2^wEi - 2 are those of IEEE normal numbers; the range reaches half beyond
// them on both sides, cut to what the exponent field allows. For wEi = 8 the uncut range is -127
// to 382. A narrow field can leave lo above hi, which checkFPCPorts refuses.
FPCExponentRange fpcTestExponents(const nomora::FPCLayout& layout) {
  const long fieldMin = -(1L << (layout.exponentWidth - 1));
  const long fieldMax = (1L << (layout.exponentWidth - 1)) - 1;
  const long wEi = layout.originExponentWidth();
  const long half = 1L << (wEi - 1);
  FPCExponentRange r;
  r.lo = std::max(1 - half, fieldMin + layout.mantissaWidth + 2);
  r.hi = std::min((1L << wEi) - 2 + half, fieldMax - 1);
  return r;
}

nomora::FPCClass fpcClassOfValue(mpfr_srcptr value) {
  if (mpfr_nan_p(value)) return nomora::FPCClass::NaN;
  if (mpfr_inf_p(value)) return nomora::FPCClass::Infinity;
  if (mpfr_zero_p(value)) return nomora::FPCClass::Zero;
  return nomora::FPCClass::Regular;
}

mpfr_ptr randomFPCValue(gmp_randstate_t state, const nomora::FPCLayout& layout, const TestingOptions& t,
                        mpfr_srcptr near) {
  const FPCExponentRange range = fpcTestExponents(layout);
  const int wF = layout.mantissaWidth;
  // Needs lo <= hi, or the divisor would not be positive.
  long biased = range.lo + static_cast<long>(std::rand()) % (range.hi - range.lo + 1);
  if (near && mpfr_regular_p(near) && std::rand() % 2 == 0) {
    // Half the time the exponent is drawn within wF + 3 of near's, so that the two significands
    // lie close together: for wF = 23 the offset is -26 to 26. The clamp then brings back
    // exponents beyond the test range. The extra rand calls happen only with a regular near, so
    // its presence shifts the later draws.
    const long nearBiased = static_cast<long>(mpfr_get_exp(near)) - 1 + layout.bias();
    const long spread = wF + 3;
    biased = nearBiased - spread + static_cast<long>(std::rand()) % (2 * spread + 1);
    biased = std::clamp(biased, range.lo, range.hi);
  }
  // The caller's range may be too narrow for these exponents, and the scaling in fpcNumber would
  // then overflow or underflow.
  mqx::MPFRExponentRange widest;
  widest.setWidest();

  // The fraction bits from the state.
  mpz_class fraction;
  mpz_urandomb(fraction.get_mpz_t(), state, static_cast<mp_bitcnt_t>(wF));
  bool negative = t.negativeStimuli;
  // Equal flags, both set or both clear, mean a random sign; otherwise the one that is set
  // decides.
  if (t.positiveStimuli == t.negativeStimuli) negative = std::rand() % 2 == 1;
  mpfr_ptr x = fpcNumber(layout, negative, biased, fraction);

  // Zero, infinity and NaN get one chance in 100 each. With its switch off, the regular number
  // built above stays.
  const int r = std::rand() % 100;
  if (r == 0 && t.genZero) {
    mpfr_set_zero(x, negative ? -1 : 1);
  } else if (r == 1 && t.genInf) {
    mpfr_set_inf(x, negative ? -1 : 1);
  } else if (r == 2 && t.genNaN) {
    mpfr_set_nan(x);
    // mpfr_set_nan leaves the sign unspecified, so it is fixed here.
    mpfr_setsign(x, x, 0, MPFR_RNDN);
  }
  return x;
}

// Picks a value by index: 0 to 4 are the zeros, infinities and NaN, 5 to 14 chosen numbers, and
// other indices give the number just below 2 in magnitude, negated. The caller owns the result.
mpfr_ptr specialFPCValue(const nomora::FPCLayout& layout, int d) {
  const FPCExponentRange range = fpcTestExponents(layout);
  const long bias = layout.bias();
  const long allOnes = (1L << layout.originExponentWidth()) - 1;
  mpz_class half = 1, maxFraction = 1;
  half <<= layout.mantissaWidth - 1;
  maxFraction <<= layout.mantissaWidth;
  maxFraction -= 1;
  // Clamping the exponent keeps the numbers below inside the test range even in a narrow layout.
  auto number = [&](bool negative, long biased, const mpz_class& fraction) {
    return fpcNumber(layout, negative, std::clamp(biased, range.lo, range.hi), fraction);
  };
  mpfr_ptr x = nullptr;
  switch (d) {
  case 0:
  case 1:
    x = NumValue::allocateMPFR(layout.mantissaWidth + 1);
    mpfr_set_zero(x, d == 0 ? 1 : -1);
    return x;
  case 2:
  case 3:
    x = NumValue::allocateMPFR(layout.mantissaWidth + 1);
    mpfr_set_inf(x, d == 2 ? 1 : -1);
    return x;
  case 4:
    x = NumValue::allocateMPFR(layout.mantissaWidth + 1);
    mpfr_set_nan(x);
    mpfr_setsign(x, x, 0, MPFR_RNDN);
    return x;
  case 5: return number(false, bias, 0);
  case 6: return number(true, bias, 0);
  case 7: return number(false, allOnes - 1, maxFraction);
  case 8: return number(true, 1, 1);
  case 9: return number(false, 0, half);
  // Biased exponents 0 and all ones are reserved in IEEE formats for subnormals, infinities and
  // NaN; here they belong to regular numbers.
  case 10: return number(true, allOnes, half);
  case 11: return number(false, bias, 1);
  case 12: return number(false, range.hi, maxFraction);
  case 13: return number(true, range.lo, 0);
  case 14:
    x = NumValue::allocateMPFR(layout.mantissaWidth + 1);
    mpfr_const_pi(x, MPFR_RNDN);
    // Pi has exponent 1, so the shift is 0 unless bias + 1 lies outside the test range.
    mpfr_mul_2si(x, x, std::clamp(bias + 1, range.lo, range.hi) - bias - 1, MPFR_RNDN);
    return x;
  default: return number(true, bias, maxFraction);
  }
}

// Overwrites the code entries, so it has to run after the last change to the numbers. Pairs
// outside the vector or without a number are skipped.
void setFPCInputCodes(std::vector<NumValue>& vector, const TestingOptions& t) {
  for (const FPCPortPair& pair : t.fpcInputs) {
    if (pair.number >= vector.size() || pair.code >= vector.size() || !vector[pair.number].fp) continue;
    mpfr_ptr code = NumValue::allocateMPFR(8);
    mpfr_set_ui(code, nomora::fpcCodeOfClass(fpcClassOfValue(vector[pair.number].fp)), MPFR_RNDN);
    vector[pair.code] = NumValue(code);
  }
}

namespace {

nomora::FPCWord encodeOrRefuse(mpfr_srcptr value, const PortSpec& port) {
  const nomora::FPCLayout layout = fpcLayoutOf(*port.asFloatingPoint());
  std::optional<nomora::FPCWord> word = nomora::encodeFPC(layout, value, fpcClassOfValue(value));
  if (!word) {
    char text[64];
    mpfr_snprintf(text, sizeof text, "%.6Rg", value);
    throw TestVectorError("The value " + std::string(text) + " of port " + portText(port) +
                          " has no FPC-IEEE encoding in its format");
  }
  return *word;
}

} // namespace

simulation::MPZ packFPCStimulus(mpfr_srcptr value, const PortSpec& port) {
  simulation::MPZ bits;
  // The encoded word is a temporary, so its bits are copied out before it goes.
  mpz_set(bits, encodeOrRefuse(value, port).bits.get_mpz_t());
  return bits;
}

// A field starts as all don't-cares. A missing value or a NaN leaves it so, and a regular number
// fills in each digit, highest bit first.
void printFPCResponseField(std::FILE* stream, const NumValue& value, const PortSpec& port) {
  const unsigned width = static_cast<unsigned>(port.type->width());
  std::string text(width, '-');
  if (value.flag != 1 && value.fp && !mpfr_nan_p(value.fp)) {
    if (fpcClassOfValue(value.fp) == nomora::FPCClass::Regular) {
      const mpz_class bits = encodeOrRefuse(value.fp, port).bits;
      for (unsigned k = 0; k < width; ++k)
        text[width - 1 - k] = mpz_tstbit(bits.get_mpz_t(), k) ? '1' : '0';
    } else {
      // For a zero or an infinity only the sign is expected: in a field of 5 digits, -infinity
      // prints as 1----.
      text[0] = mpfr_signbit(value.fp) ? '1' : '0';
    }
  }
  std::fprintf(stream, " %s ", text.c_str());
}

void checkFPCPorts(const PortSpecList& inputs, const PortSpecList& outputs, const TestingOptions& t) {
  if (t.fpcInputs.empty() && t.fpcOutputs.empty()) return;
  for (const auto& [pairs, ports] : {std::pair{&t.fpcInputs, &inputs}, std::pair{&t.fpcOutputs, &outputs}}) {
    for (const FPCPortPair& pair : *pairs) {
      const vorsk::FloatingPoint* number =
          pair.number < ports->size() ? (*ports)[pair.number].asFloatingPoint() : nullptr;
      const vorsk::FixedPoint* code = pair.code < ports->size() ? (*ports)[pair.code].asFixedPoint() : nullptr;
      // At least 4 exponent bits are needed because fpcLayoutOf takes two away. An index beyond
      // the ports has become a null pointer above and is refused here too.
      if (!number || number->exp() < 4 || !code || code->sign() || code->width() != 3 || code->fraction() != 0)
        throw TestVectorError("Problem in test-bench: an FPC number needs a floating-point port of at least 4 "
                              "exponent bits and an unsigned 3-bit code port");
      const FPCExponentRange range = fpcTestExponents(fpcLayoutOf(*number));
      if (range.lo > range.hi)
        throw TestVectorError("The FPC port " + portText((*ports)[pair.number]) +
                              " has too narrow an exponent for its fraction: no test vectors are written for it");
    }
  }
  auto refuse = [](const std::string& what) {
    throw TestVectorError("The test vectors of FPC ports take no " + what);
  };
  // These options concern how input values are chosen, so a unit with FPC outputs alone may still
  // use them.
  if (!t.fpcInputs.empty()) {
    if (t.exhaustiveTests) refuse("exhaustive values (-exhaustiveTests)");
    if (t.valueRangeInForce()) refuse("value range (-valRange, -valRangeB)");
    if (t.exponentRangeInForce()) refuse("exponent range (-expRange)");
    if (t.injectTestVector) refuse("injected vector (-injectTestVector)");
    if (t.handTesting && getHandTestCount(t.component) > 0) refuse("hand-test values (-handTesting)");
  }
  if (t.subnormals) refuse("subnormal numbers (-subnormals): the FPC format has none");
  if (!t.fpcOutputs.empty() && t.testOutputType != 0)
    refuse("field form other than base-2 digits: their expected values have don't-care bits");
}
