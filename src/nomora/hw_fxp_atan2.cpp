// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include "nomora/hw_fxp_atan2.h"

#include <mpfr.h>

#include <algorithm>

#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The CORDIC gain K of the model, and 1/K as the compensation multiplier.
const char* const kGain = "1.646760258121";

// An MPFR number that clears itself.
struct Mpfr {
  mpfr_t v;
  explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v, precision); }
  ~Mpfr() { mpfr_clear(v); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  operator mpfr_ptr() { return v; }
  operator mpfr_srcptr() const { return v; }
};

// An input value read at the core's binary point: value * 2^shift, exact.
void readInput(mpfr_ptr out, mpfr_srcptr value, int shift) {
  mpfr_set_prec(out, std::max<mpfr_prec_t>(mpfr_get_prec(value), 2));
  mpfr_mul_2si(out, value, shift, MPFR_RNDN);
}

} // namespace

DMFxPAtan2::DMFxPAtan2(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, constructConfigStruct config)
    : inputFormat(inputFormat), outputFormat(outputFormat), magnitudeFormat(nullptr), config(config),
      reservedCopy(config.reserved), lutInputs(config.lutInputCount),
      gainCompensated((config.gainCompensated & 0xff) != 0), useAngleTables((config.useAngleTables & 0xff) != 0),
      iterations(config.iterationCount), iterationsGiven(config.iterationCount > 0),
      lutInputsGiven(config.lutInputCount > 0 && (config.useAngleTables & 0xff) != 0),
      inputSigned(inputFormat != nullptr && inputFormat->sign()),
      m_givenInputFraction(inputFormat != nullptr ? inputFormat->fraction() : 0),
      m_madeFormats(std::make_shared<std::vector<std::unique_ptr<vorsk::FixedPoint>>>()) {
  const int fOut = outputFormat != nullptr ? outputFormat->fraction() : 0;
  magnitudeFormat = makeFormat(fOut + 3, fOut, false);
}

DMFxPAtan2::DMFxPAtan2(const DMFxPAtan2& other) = default;
DMFxPAtan2& DMFxPAtan2::operator=(const DMFxPAtan2& other) = default;
DMFxPAtan2::~DMFxPAtan2() = default;

vorsk::FixedPoint* DMFxPAtan2::makeFormat(int width, int fraction, bool isSigned) {
  m_madeFormats->push_back(std::make_unique<vorsk::FixedPoint>(width, fraction, isSigned));
  return m_madeFormats->back().get();
}

int DMFxPAtan2::getClassId() { return m_classId.getId(); }
int DMFxPAtan2::getTypeId() const { return getClassId(); }

std::string DMFxPAtan2::getMethod() const { return method; }

int DMFxPAtan2::mppDecrement(int count) {
  if (count >= 10000) return -5;
  if (count >= 1000) return -4;
  if (count >= 100) return -3;
  if (count >= 10) return -2;
  return -1;
}

int DMFxPAtan2::coreInputFraction() const {
  const int w = inputFormat->width();
  const int s = inputSigned ? 1 : 0;
  switch (config.functionKind) {
  case 0:
  case 1:
    return w - s - 1;
  case 2:
    return w - 2 * s - 1;
  case 3:
    return w - 2;
  default:
    ZARN_FAIL("function not supported durign decomposition");
  }
}

void DMFxPAtan2::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool) {
  const mpfr_prec_t P = static_cast<mpfr_prec_t>(precisions.at(0));
  const mpfr_rnd_t R = roundings.at(0);
  const int kind = config.functionKind;
  if (kind < 0 || kind > 3) ZARN_FAIL("function emulation failure in cordic");
  // The datapath keeps the inputs' bits and reads them at its own binary
  // point: so does the model.
  const int shift = m_givenInputFraction - coreInputFraction();
  Mpfr gain(100);
  mpfr_set_str(gain, kGain, 10, MPFR_RNDN);
  if (kind == 0 || kind == 1) {
    Mpfr x(2), y(2);
    readInput(x, in.at(0).fp, shift);
    readInput(y, in.at(1).fp, shift);
    mpfr_ptr angle = NumValue::allocateMPFR(P);
    mpfr_atan2(angle, y, x, R);
    out.emplace_back(angle);
    if (kind == 1) {
      mpfr_ptr magnitude = NumValue::allocateMPFR(100);
      Mpfr x2(100), y2(100);
      mpfr_sqr(y2, y, MPFR_RNDN);
      mpfr_sqr(x2, x, MPFR_RNDN);
      mpfr_add(magnitude, y2, x2, MPFR_RNDN);
      mpfr_sqrt(magnitude, magnitude, MPFR_RNDN);
      if (!gainCompensated) mpfr_mul(magnitude, magnitude, gain, MPFR_RNDN);
      out.emplace_back(magnitude);
    }
    return;
  }
  Mpfr pi(100), halfPi(100);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, pi, 1, MPFR_RNDN);
  if (kind == 2) {
    Mpfr a(2);
    readInput(a, in.at(0).fp, shift);
    const bool outside = inputSigned ? mpfr_cmpabs(a, pi) > 0 : mpfr_cmp(a, halfPi) > 0;
    mpfr_ptr c = NumValue::allocateMPFR(P);
    mpfr_cos(c, a, R);
    mpfr_ptr s = NumValue::allocateMPFR(100);
    mpfr_sin(s, a, R);
    out.emplace_back(c);
    out.emplace_back(s);
    out[out.size() - 2].flag = out.back().flag = outside ? 1 : 0;
    return;
  }
  Mpfr x(2), y(2), a(2);
  readInput(x, in.at(0).fp, shift);
  readInput(y, in.at(1).fp, shift);
  readInput(a, in.at(2).fp, m_givenInputFraction - coreInputFraction());
  bool outside = false;
  if (inputSigned)
    outside = mpfr_cmpabs(a, pi) > 0 || mpfr_cmp_si(x, -1) < 0 || mpfr_cmp_si(x, 1) > 0 || mpfr_cmp_si(y, -1) < 0 ||
              mpfr_cmp_si(y, 1) > 0;
  Mpfr s(100), c(100), xc(100), ys(P), xs(100), yc(100);
  mpfr_sin(s, a, MPFR_RNDN);
  mpfr_cos(c, a, MPFR_RNDN);
  mpfr_ptr rx = NumValue::allocateMPFR(P);
  mpfr_mul(xc, x, c, MPFR_RNDN);
  mpfr_mul(ys, y, s, MPFR_RNDN);
  mpfr_sub(rx, xc, ys, MPFR_RNDN);
  if (!gainCompensated) mpfr_mul(rx, rx, gain, MPFR_RNDN);
  mpfr_ptr ry = NumValue::allocateMPFR(100);
  mpfr_mul(xs, x, s, MPFR_RNDN);
  mpfr_mul(yc, y, c, MPFR_RNDN);
  mpfr_add(ry, xs, yc, MPFR_RNDN);
  if (!gainCompensated) mpfr_mul(ry, ry, gain, MPFR_RNDN);
  out.emplace_back(rx);
  out.emplace_back(ry);
  out[out.size() - 2].flag = out.back().flag = outside ? 1 : 0;
}

bool DMFxPAtan2::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFxPAtan2", unit); }

int DMFxPAtan2::countInputs() const {
  switch (config.functionKind) {
  case 0:
  case 1:
    return 3;
  case 2:
    return 2;
  case 3:
    return 4;
  default:
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "function not supported in count inputs");
  }
}

int DMFxPAtan2::countOutputs() const {
  switch (config.functionKind) {
  case 0:
    return 1;
  case 1:
  case 2:
  case 3:
    return 2;
  default:
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "function not supported in count outputs");
  }
}

void DMFxPAtan2::printIterationInformation(vorsk::Signal*, vorsk::Signal*, vorsk::Signal*, vorsk::Signal*,
                                           vorsk::Signal*, vorsk::Signal*) {}
