// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include "nomora/fxp/hw_fxp_atan2.h"

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "device/device.h"
#include "mqx_common/builders.h"
#include "mqx_common/messages.h"
#include "mqx_common/options.h"
#include "nomora/framework/fxp_core_frame.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "simulation/amath_mpfr.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

// The CORDIC gain K = prod over i >= 0 of sqrt(1 + 2^-2i), to the precision
// of k: the factors from i = (prec + 2) / 2 on change it by less than
// 2^-(prec + 1). The gain of the n iterations the datapath runs is below K
// by less than 2^-2n, far below the output's last bit.
void cordicGain(mpfr_ptr k) {
  const mpfr_prec_t prec = mpfr_get_prec(k);
  // The product collects the squares 1 + 2^-2i, so a single square root at the end serves all
  // factors. The 16 extra bits absorb the rounding of the multiplications. The result is about
  // 1.6468.
  simulation::MPFR factor(prec + 16), product(prec + 16);
  mpfr_set_ui(product, 1, MPFR_RNDN);
  for (long i = 1; 2 * i <= prec + 2; ++i) {
    mpfr_set_ui_2exp(factor, 1, -2 * i, MPFR_RNDN);
    mpfr_add_ui(factor, factor, 1, MPFR_RNDN);
    mpfr_mul(product, product, factor, MPFR_RNDN);
  }
  // i = 0 contributes sqrt(2).
  mpfr_mul_2ui(product, product, 1, MPFR_RNDN);
  mpfr_sqrt(k, product, MPFR_RNDN);
}

// 1/K, the compensation multiplier, to the precision of r (the constant
// multipliers round it at their output width + 2 bits).
void inverseGain(mpfr_ptr r) {
  // The gain is computed 8 bits finer than the quotient, so its own rounding hardly touches the
  // result, about 0.60725.
  simulation::MPFR k(mpfr_get_prec(r) + 8);
  cordicGain(k);
  mpfr_ui_div(r, 1, k, MPFR_RNDN);
}

// 1/K rounded to nearest at 2^-fraction, unsigned in the fewest bits: the
// start of the rotation that gives the sine and cosine without a gain.
vorsk::Signal* inverseGainConstant(vorsk::GenericModel* model, int fraction, const std::string& name,
                                   const std::string& base) {
  // The 64 bits beyond the fraction keep the value precise until the one intended rounding. With 4
  // fraction bits, 0.60725 * 16 = 9.72 rounds to 10, a 4-bit constant worth 0.625.
  simulation::MPFR r(std::max(fraction, 1) + 64);
  inverseGain(r);
  mpfr_mul_2si(r, r, fraction, MPFR_RNDN);
  mpfr_rint(r, r, MPFR_RNDN);
  simulation::MPZ bits;
  mpfr_get_z(bits.value, r, MPFR_RNDN);
  const int width = std::max<int>(1, static_cast<int>(mpz_sizeinbase(bits.value, 2)));
  vorsk::FixedPoint type(width, fraction, false);
  return constant(model, &type, bits, name, base);
}

// An input value read at the core's binary point: value * 2^shift, exact.
void readInput(mpfr_ptr out, mpfr_srcptr value, int shift) {
  // Setting the precision discards what out held and makes room for all the value's bits, so the
  // scaling is exact. Callers can therefore pass a number of minimal precision.
  mpfr_set_prec(out, std::max<mpfr_prec_t>(mpfr_get_prec(value), 2));
  mpfr_mul_2si(out, value, shift, MPFR_RNDN);
}

// The value rounded to a multiple of 2^e in the rounding mode (MPFR_RNDNA:
// to nearest, ties away from zero).
void roundAt(mpfr_ptr v, int e, mpfr_rnd_t mode) {
  // Scaling by 2^-e makes the wanted last bit the unit. For e = -3, 0.3125 becomes 2.5: ties away
  // give 3, hence 0.375, and rounding toward zero gives 2, hence 0.25. The precision of v must
  // hold the scaled integer.
  mpfr_mul_2si(v, v, -e, MPFR_RNDN);
  if (mode == MPFR_RNDNA)
    mpfr_round(v, v);
  else
    mpfr_rint(v, v, mode);
  mpfr_mul_2si(v, v, e, MPFR_RNDN);
}

// The two's-complement bits of a multiple of 2^e (at least 8 digits).
std::string bitsOf(mpfr_srcptr v, int e) {
  simulation::MPFR scaled(mpfr_get_prec(v));
  mpfr_mul_2si(scaled, v, -e, MPFR_RNDN);
  mpz_class i;
  mpfr_get_z(i.get_mpz_t(), scaled, MPFR_RNDZ);
  // One bit more than the magnitude needs leaves room for the sign; a negative number is then
  // moved up by 2^width. -3 in 8 digits becomes 253, printed as 11111101.
  const int width = std::max<int>(8, static_cast<int>(mpz_sizeinbase(i.get_mpz_t(), 2)) + 1);
  if (i < 0) i += mpz_class(1) << width;
  std::string bits;
  for (int t = width - 1; t >= 0; --t) bits += mpz_tstbit(i.get_mpz_t(), static_cast<mp_bitcnt_t>(t)) ? '1' : '0';
  return bits;
}

} // namespace

// Both flags are taken from the low byte of their configuration field. A LUT input count in the
// configuration is taken as given only when angle tables are used. The input fraction is saved
// apart, because decompose replaces inputFormat by one with the core's binary point.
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
  // Three integer bits hold the largest magnitude: both inputs have absolute values of at most 2
  // at the core's binary point, so the length is at most 2.83, and with the gain of 1.647 at most
  // 4.66, which is below 8.
  magnitudeFormat = makeFormat(fOut + 3, fOut, false);
}

// A copy shares the list of made formats through its shared pointer, so the raw format pointers it
// also copies stay valid even after the source object is gone.
DMFxPAtan2::DMFxPAtan2(const DMFxPAtan2& other) = default;
DMFxPAtan2& DMFxPAtan2::operator=(const DMFxPAtan2& other) = default;
DMFxPAtan2::~DMFxPAtan2() = default;

vorsk::FixedPoint* DMFxPAtan2::makeFormat(int width, int fraction, bool isSigned) {
  // Each format is a separate heap object, so a pointer handed out earlier survives the growth of
  // the list.
  m_madeFormats->push_back(std::make_unique<vorsk::FixedPoint>(width, fraction, isSigned));
  return m_madeFormats->back().get();
}

int DMFxPAtan2::getClassId() { return m_classId.getId(); }
int DMFxPAtan2::getTypeId() const { return getClassId(); }

std::string DMFxPAtan2::getMethod() const { return method; }

// Turns the number of failing test points into a step for the shift truncation position: 7
// failures lower it by one bit, 250 by three. More failures mean a larger step and fewer
// simulations.
int DMFxPAtan2::mppDecrement(int count) {
  if (count >= 10000) return -5;
  if (count >= 1000) return -4;
  if (count >= 100) return -3;
  if (count >= 10) return -2;
  return -1;
}

// The binary point the iterations work with, whatever fraction the caller's format names. For 16
// signed bits it leaves 14 fraction bits for vectoring and rotation, a range of -2 to 2, and 13
// for an angle alone, whose range of -4 to 4 covers pi. It depends on the width and the sign, not
// on the format's fraction, so decompose may replace inputFormat without changing it.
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

// The numeric model of all four functions. The requested precision and rounding mode of the first
// result are read; the second result has precision Q. Results are appended to out in port order.
void DMFxPAtan2::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool) {
  const mpfr_prec_t P = static_cast<mpfr_prec_t>(precisions.at(0));
  const mpfr_rnd_t R = roundings.at(0);
  const int kind = config.functionKind;
  if (kind < 0 || kind > 3) ZARN_FAIL("function emulation failure in cordic");
  // The datapath keeps the inputs' bits and reads them at its own binary
  // point: so does the model.
  const int shift = m_givenInputFraction - coreInputFraction();
  // The first result at the precision asked; the second and every value
  // between at least 64 bits finer than the output's last bit, which may lie
  // 125 bits below the binary point.
  const mpfr_prec_t Q = std::max<mpfr_prec_t>({P, 100, outputFormat->width() + 64});
  simulation::MPFR gain(Q);
  cordicGain(gain);
  if (kind == 0 || kind == 1) {
    simulation::MPFR x(2), y(2);
    // With 16 signed bits given 10 fraction bits, the core reads 14, so shift is -4 and an input
    // of 1.0 counts as 0.0625. The common factor cancels in the arctangent but scales the
    // magnitude.
    readInput(x, in.at(0).fp, shift);
    readInput(y, in.at(1).fp, shift);
    mpfr_ptr angle = NumValue::allocateMPFR(P);
    mpfr_atan2(angle, y, x, R);
    out.emplace_back(angle);
    if (kind == 1) {
      mpfr_ptr magnitude = NumValue::allocateMPFR(Q);
      simulation::MPFR x2(2 * Q), y2(2 * Q);
      mpfr_sqr(y2, y, MPFR_RNDN);
      mpfr_sqr(x2, x, MPFR_RNDN);
      mpfr_add(magnitude, y2, x2, MPFR_RNDN);
      mpfr_sqrt(magnitude, magnitude, MPFR_RNDN);
      // Without compensation the datapath leaves the CORDIC gain in its result, so the model
      // multiplies it in.
      if (!gainCompensated) mpfr_mul(magnitude, magnitude, gain, MPFR_RNDN);
      out.emplace_back(magnitude);
    }
    return;
  }
  simulation::MPFR pi(Q), halfPi(Q);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, pi, 1, MPFR_RNDN);
  if (kind == 2) {
    simulation::MPFR a(2);
    readInput(a, in.at(0).fp, shift);
    // The folding in decompose covers one extra quadrant on each side for signed angles and none
    // for unsigned ones, hence the limits pi and pi/2. An angle beyond them still gets its exact
    // cosine and sine here, but both results carry the flag.
    const bool outside = inputSigned ? mpfr_cmpabs(a, pi) > 0 : mpfr_cmp(a, halfPi) > 0;
    mpfr_ptr c = NumValue::allocateMPFR(P);
    mpfr_cos(c, a, R);
    mpfr_ptr s = NumValue::allocateMPFR(Q);
    mpfr_sin(s, a, R);
    out.emplace_back(c);
    out.emplace_back(s);
    out[out.size() - 2].flag = out.back().flag = outside ? 1 : 0;
    return;
  }
  simulation::MPFR x(2), y(2), a(2);
  readInput(x, in.at(0).fp, shift);
  readInput(y, in.at(1).fp, shift);
  readInput(a, in.at(2).fp, m_givenInputFraction - coreInputFraction());
  bool outside = false;
  // For a rotation the vector has to keep to -1 to 1 in each coordinate as well; a violation sets
  // the flag on both results without changing the values.
  if (inputSigned)
    outside = mpfr_cmpabs(a, pi) > 0 || mpfr_cmp_si(x, -1) < 0 || mpfr_cmp_si(x, 1) > 0 || mpfr_cmp_si(y, -1) < 0 ||
              mpfr_cmp_si(y, 1) > 0;
  simulation::MPFR s(Q), c(Q), xc(Q), ys(Q), xs(Q), yc(Q);
  mpfr_sin(s, a, MPFR_RNDN);
  mpfr_cos(c, a, MPFR_RNDN);
  mpfr_ptr rx = NumValue::allocateMPFR(P);
  // The rotation x cos a - y sin a and x sin a + y cos a, formed from products at the finer
  // precision Q, so that cancellation in the subtraction costs little.
  mpfr_mul(xc, x, c, MPFR_RNDN);
  mpfr_mul(ys, y, s, MPFR_RNDN);
  mpfr_sub(rx, xc, ys, MPFR_RNDN);
  if (!gainCompensated) mpfr_mul(rx, rx, gain, MPFR_RNDN);
  mpfr_ptr ry = NumValue::allocateMPFR(Q);
  mpfr_mul(xs, x, s, MPFR_RNDN);
  mpfr_mul(yc, y, c, MPFR_RNDN);
  mpfr_add(ry, xs, yc, MPFR_RNDN);
  if (!gainCompensated) mpfr_mul(ry, ry, gain, MPFR_RNDN);
  out.emplace_back(rx);
  out.emplace_back(ry);
  out[out.size() - 2].flag = out.back().flag = outside ? 1 : 0;
}

// Checks the formats, picks the parameters, folds signed inputs into the range where the
// iterations converge, runs them, and undoes the folding on the results. A unit that adds half of
// the output's last place sits ahead of most final cuts, so that dropping bits rounds to nearest.
bool DMFxPAtan2::decompose(CMathFunc* unit) {
  const int kind = config.functionKind;
  if (kind < 0 || kind > 3) ZARN_FAIL("function not supported durign decomposition");
  if (kind == 3 && !inputSigned) ZARN_FAIL("Not supported");
  const char* const core = "DMFxPAtan2";
  const int w = inputFormat->width();
  const int wOut = outputFormat->width(), fOut = outputFormat->fraction();
  const mqx::Format out = mqx::Format::fixed(wOut, fOut, outputFormat->sign());

  // What the datapath cannot serve, refused before a port is detached.
  if (useAngleTables && kind >= 2)
    nomora::refuseFormat(core, out.toString(), "angle tables serve the arctangent and vector translation only");
  const mqx::Format given = mqx::Format::fixed(w, m_givenInputFraction, inputSigned);
  // The last input is the enable and is left out. A port that carries no format is accepted; the
  // input bits are given the core's type later in either case.
  for (int k = 0; k + 1 < countInputs(); ++k) {
    const CFuncUnit::Port* port = unit->getInPort(k);
    if (port->getFormat().kind != mqx::Format::NONE && port->getFormat() != given)
      nomora::refuseFormat(core, nomora::formatText(*port),
                           "the input port " + port->getName() + " does not carry the core's format " +
                               given.toString());
  }
  const int integerBits = wOut - fOut;
  if (kind <= 1) {
    // The angle lies in [-pi, pi] for signed inputs, [0, pi/2] otherwise.
    const int needed = inputSigned ? 3 : (outputFormat->sign() ? 2 : 1);
    // A signed arctangent needs the sign and two integer bits, as pi is above 2. An angle of at
    // most pi/2 fits one integer bit, plus a sign if the output has one.
    if ((inputSigned && !outputFormat->sign()) || integerBits < needed)
      nomora::refuseFormat(core, out.toString(), "the angle's format cannot hold its range");
  }
  if (kind == 2 && (!outputFormat->sign() || integerBits < 2))
    nomora::refuseFormat(core, out.toString(), "the format cannot hold the sine and cosine from -1 to 1");
  for (int k = 0; k < countOutputs(); ++k) {
    // The magnitude has a format of its own, which is checked below.
    if (kind == 1 && k == 1) continue;
    const CFuncUnit::Port* port = unit->getOutPort(k);
    if (port->getFormat().kind != mqx::Format::NONE && port->getFormat() != out)
      nomora::refuseFormat(core, nomora::formatText(*port),
                           "the output port " + port->getName() + " does not carry the core's format " +
                               out.toString());
  }
  // The magnitude in (fOut + 3, fOut, unsigned); compensated, it stays
  // below 4 and its top bit is 0, so a port one bit narrower takes it.
  int magnitudeWidth = magnitudeFormat->width();
  if (kind == 1) {
    const mqx::Format& port = unit->getOutPort(1)->getFormat();
    const mqx::Format narrower = mqx::Format::fixed(fOut + 2, fOut, false);
    if (port.kind != mqx::Format::NONE) {
      // The compensated length is at most 2.83, so dropping the top of the three integer bits
      // loses nothing. Without compensation 4.66 is possible and the full width is required.
      if (gainCompensated && port == narrower)
        magnitudeWidth = fOut + 2;
      else if (port != formatOfMagnitude())
        nomora::refuseFormat(core, port.toString(),
                             "the magnitude port does not carry the core's format " + formatOfMagnitude().toString());
    }
  }
  std::vector<nomora::ResultBinding> bindings;
  auto bindingOf = [&](int port, const char* pattern, int width, const char* expression) {
    bindings.push_back({port, pattern, "", width - 1, 0, true, mqx::Format(), expression, ""});
  };
  switch (kind) {
  case 0:
    bindingOf(0, "atan2_uid%d", wOut, "atanResPostRRN!=NULL");
    break;
  case 1:
    bindingOf(0, "atan2_uid%d", wOut, "atanResPostRRN!=NULL");
    bindingOf(1, "mag_uid%d", magnitudeWidth, "outMagN!=NULL");
    break;
  case 2:
    bindingOf(0, "cos_uid%d", wOut, "xPostRRN!=NULL");
    bindingOf(1, "sin_uid%d", wOut, "yPostRRN!=NULL");
    break;
  default:
    bindingOf(0, "outX_uid%d", wOut, "outXN!=NULL");
    bindingOf(1, "outY_uid%d", wOut, "outYN!=NULL");
    break;
  }
  nomora::FxPOutputStage stage(unit, core, bindings);

  // 1.-3. The verbosity, k, and p, a, n (the search runs here for the
  // vectoring functions).
  const cordicStruct prm = chooseParameters(unit);
  datapathLsb = prm.p;
  // iterationsGiven was fixed in the constructor, so storing the chosen count here does not make a
  // later run take it for a configured one.
  iterations = prm.n;
  // prm.a counts the guard bits below the output's last bit. With 14 fraction bits and 5 guard
  // bits, the angle path has 19 fraction bits and its last bit has the weight 2^-19, so b is -19.
  const int b = -(prm.a + fOut);
  const int af = prm.a + fOut;

  // 2. The inputs: their bits, at the core's binary point.
  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  auto input = [&](int port, int width, int fraction, bool isSigned, const char* name) {
    // The net is detached from its port and given a type with the core's fraction: the bits stay
    // as they are and only the reading of the binary point changes.
    return new vorsk::Signal(model, unit->getInPort(port)->disconnectAndGetOldNet(),
                             model->adoptType(new vorsk::FixedPoint(width, fraction, isSigned)), name, base);
  };
  vorsk::Signal *x = nullptr, *y = nullptr, *angle = nullptr;
  const int f = coreInputFraction();
  if (kind <= 1) {
    x = input(0, w, f, inputSigned, "xFxp");
    y = input(1, w, f, inputSigned, "yFxp");
  } else if (kind == 2) {
    angle = input(0, w, f, inputSigned, "xFxp");
  } else {
    x = input(0, w, f, true, "xFxp");
    y = input(1, w, f, true, "yFxp");
    // The angle port has the inputs' width: its value, one bit wider.
    angle = signExtend(input(2, w, f, true, "aFxpPort"), w + 1, "aFxp");
  }
  vorsk::Signal* en = input(countInputs() - 1, 1, 0, false, "enableSignal");
  inputFormat = makeFormat(w, f, kind == 3 ? true : inputSigned);
  angleFormat = makeFormat(wOut + 1, fOut + 2, false);

  // 4. Folding of signed inputs.
  vorsk::Signal *absX = x, *absY = y, *absA = angle;
  vorsk::Signal *signX = nullptr, *signY = nullptr, *signA = nullptr, *firstQuadrant = nullptr;
  if (inputSigned) {
    vorsk::Signal* c0 = constant(model, (x != nullptr ? x : angle)->getType(), 0, "constantZero", base);
    if (kind <= 1) {
      signX = msbU(x, "signX");
      signY = msbU(y, "signY");
      vorsk::FixedPoint absType(w, f, false);
      // addSub adds when its select is 1, so a non-negative x gives 0 + x and a negative one 0 -
      // x. The unsigned type of the same width also holds the magnitude of the most negative
      // input: -2 becomes 2.
      absX = rangeS(addSub(c0, x, inv(signX, en, "invSignX"), en, "absXE"), &absType, true, "absX");
      absY = rangeS(addSub(c0, y, inv(signY, en, "invSignY"), en, "absYE"), &absType, true, "absY");
    } else if (kind == 2) {
      signA = msbU(angle, "signA");
      vorsk::FixedPoint absType(w - 1, f, false), quadrantType(af + 1, af, false);
      vorsk::Signal* absAR =
          rangeS(addSub(c0, angle, inv(signA, en, "invSignA"), en, "absAE"), &absType, true, "absAR");
      vorsk::Signal* halfPi = constantPiO2(model, af + 1, "cstPiO2", base);
      // The sign of |a| - pi/2 tells whether the angle lies in the first quadrant. If it does not,
      // the iterations get the remainder: for a = -2, |a| - pi/2 = 0.43. The quadrant is undone on
      // the results after the iterations.
      vorsk::Signal* d = sub(absAR, halfPi, en, "argMPiO2");
      firstQuadrant = msbU(d, "firstQuadrant");
      vorsk::Signal* absARE = rangeSE(absAR, &quadrantType, en, "absARE", true, true);
      vorsk::Signal* dR = rangeSE(d, &quadrantType, en, "argMPiO2", true, true);
      absA = mux(dR, absARE, firstQuadrant, en, "absA");
    } else {
      signA = msbU(angle, "signA");
      vorsk::Signal* halfPi = constantPiO2(model, af + 1, "cstPiO2", base);
      // Moves the angle a quarter turn toward zero: a + pi/2 for a negative angle and a - pi/2
      // otherwise. If that changes the sign, or reaches exactly 0 from a negative angle, the angle
      // was already within a quarter turn and is used as it is.
      vorsk::Signal* e = addSub(angle, halfPi, signA, en, "absAE");
      vorsk::Signal* m = msbU(e, "msbUAbsAE");
      vorsk::Signal* cond0 = And(inv(signA, en, "invSignA"), m, en, "firstQuadrantCond0");
      vorsk::Signal* cond1 = And(signA, inv(m, en, "invMsbuAbsAE"), en, "firstQuadrantCond1");
      firstQuadrant = Or(cond0, cond1, en, "firstQuadrant");
      vorsk::FixedPoint quadrantType(af + 2, af, true);
      vorsk::Signal* aIn = rangeSE(angle, &quadrantType, en, "aInFirstQuadrant", true, true);
      vorsk::Signal* eR = rangeSE(e, &quadrantType, en, "absARE", true, true);
      absA = mux(eR, aIn, firstQuadrant, en, "absA");
      vorsk::Signal* mx = rangeS(sub(zero(model, std::string(), base), x, en, "mx"), x->getType(), false, "mxR");
      vorsk::Signal* my = rangeS(sub(zero(model, std::string(), base), y, en, "my"), y->getType(), false, "myR");
      // The quarter turn taken from the angle is applied to the vector instead: (x, y) becomes
      // (-y, x) for an angle above pi/2 and (y, -x) for one below -pi/2. For the vector (1, 0) and
      // the angle 2, the iterations start at (0, 1) with 0.43 left to turn.
      vorsk::Signal* sel = conc(signA, firstQuadrant, "concSignAFirstQuadrant");
      absX = mux(my, x, y, x, sel, en, "absX");
      absY = mux(x, y, mx, y, sel, en, "absY");
    }
  }

  // 5. The zero cases of the arctangent.
  vorsk::Signal *xZero = nullptr, *yZero = nullptr;
  if (kind <= 1) {
    // A zero coordinate is tested on the unfolded input. The iterations approach 0 and pi/2 only
    // within their error, so these angles are put in as constants later.
    yZero = inv(OrR(y, en, "yNotZero"), en, "yZero");
    xZero = inv(OrR(x, en, "xNotZero"), en, "xZero");
  }

  // 6.-7. The iterations.
  std::vector<vorsk::Signal*> v;
  if (kind <= 1)
    v = {absX, absY, zero(model, std::string(), base)};
  else if (kind == 2)
    v = {inverseGainConstant(model, -prm.p, "cstOneOverK", base), zero(model, std::string(), base), absA};
  else
    v = {absX, absY, absA};
  // The third value is the angle's last bit position. For 16 output bits, if 16 is counted as 5
  // bits, it is -4 - 5 - 16 = -25, a margin that grows with the output's width.
  const cordicIterationStruct settings{kind <= 1 ? 0 : 1, prm.p,
                                       -4 - static_cast<int>(simulation::bitsForValue(wOut)) - wOut,
                                       useAngleTables ? 1 : 0};
  std::vector<vorsk::Signal*> directions;
  for (int i = 0; i < prm.n; ++i) {
    std::vector<vorsk::Signal*> next = cordicIteration(v, en, i, settings);
    // Each direction goes in at the front, so iteration 0 ends up as the last element. The tables
    // read the top bit of the joined word as iteration 0; insertion order, conc and table
    // addressing have to be changed together.
    if (useAngleTables) directions.insert(directions.begin(), next[3]);
    v.assign(next.begin(), next.begin() + 3);
  }

  // 8.-9. The angle from the tables, or the rounding of the iterations'
  // results.
  vorsk::Signal *alpha = nullptr, *xRounded = v[0], *yRounded = v[1];
  if (kind <= 1) {
    // With tables the collected angle v[2] is not used: the recorded directions address tables of
    // partial angle sums, which are then added.
    if (useAngleTables) {
      vorsk::Signal* word = conc(directions, "concSignVector");
      alpha = add(populateTablesSecondPhase(word, en, b), en, "atanResTable");
    } else if (inputSigned) {
      // The angle keeps two bits below the output's last bit, so two of its units are half an
      // output unit. The final cut then rounds to nearest. The unsigned branch keeps one such bit
      // and adds one unit for the same effect.
      vorsk::Signal* a0 = rangeS(v[2], angleFormat, true, "alphaPreRnd");
      alpha = add(a0, mul2si(ulp(a0), 1, "twoUlpAlphaPreRnd"), en, "alphaPostRnd");
    } else {
      vorsk::FixedPoint type(wOut + 1, fOut + 1, false);
      vorsk::Signal* a0 = rangeS(v[2], &type, true, "alphaPreRnd");
      alpha = add(a0, ulp(a0, "ulpAlphaPreRnd"), en, "alphaPostRnd");
    }
  } else if (kind == 2 || !gainCompensated) {
    // One extra fraction bit is kept and a unit of it added, so the later cut to the output format
    // rounds to nearest.
    vorsk::FixedPoint type(wOut + 1, fOut + 1, false);
    vorsk::Signal* xPre = rangeS(v[0], &type, true, "xSumPreRnd");
    xRounded = add(xPre, ulp(xPre), en, "xSumPostRnd");
    vorsk::Signal* yPre = rangeS(v[1], &type, true, "ySumPreRnd");
    yRounded = add(yPre, ulp(yPre), en, "ySumPostRnd");
  }

  if (kind <= 1) {
    // 10. The arctangent, its zero cases and, for signed inputs, its
    // quadrant.
    vorsk::Signal* R = rangeS(alpha, angleFormat, true, "atanRes");
    // The select is x zero followed by y zero: 0 takes the computed angle, 1 (y zero) gives 0, 2
    // (x zero) gives pi/2, and 3 gives 0 for the zero vector.
    vorsk::Signal* zeros = conc(xZero, yZero);
    vorsk::Signal* result = nullptr;
    if (!inputSigned) {
      vorsk::Signal* zeroC = constant(model, angleFormat, 0, "cstZeroOutFormat", base);
      // pi/2 at the angle's fraction with half a unit of the output's last
      // place, as the iterations' angle carries it. (pi/2 at the output's
      // own width, rounded up to 2, left no bit of it at one fraction bit.)
      simulation::MPFR halfPiValue(fOut + 72);
      mpfr_const_pi(halfPiValue, MPFR_RNDN);
      mpfr_div_2ui(halfPiValue, halfPiValue, 1, MPFR_RNDN);
      // With 4 output fraction bits, pi/2 * 64 = 100.5 rounds to 101 and the half unit makes it
      // 103. Cutting two bits leaves 25, and 25/16 is the output value nearest to pi/2.
      mpfr_mul_2si(halfPiValue, halfPiValue, fOut + 2, MPFR_RNDN);
      mpfr_rint(halfPiValue, halfPiValue, MPFR_RNDN);
      mpfr_add_ui(halfPiValue, halfPiValue, 2, MPFR_RNDN);
      simulation::MPZ halfPiBits;
      mpfr_get_z(halfPiBits.value, halfPiValue, MPFR_RNDN);
      vorsk::FixedPoint halfPiType(fOut + 3, fOut + 2, false);
      vorsk::Signal* halfPi = rangeSE(constant(model, &halfPiType, halfPiBits, "cstPiO2OutFormatL", base), angleFormat,
                                      en, "cstPiO2OutFormat", true, true);
      vorsk::Signal* E = mux(R, zeroC, halfPi, zeroC, zeros, en, "atanResPostExc");
      // The angle carries half a unit of the output's last place: the cut
      // rounds it to nearest.
      result = rangeS(E, outputFormat, false, "atanResPostRR");
    } else {
      // The constant 2 at two extra fraction bits is half an output unit. The quadrant step below
      // expects it in every angle it receives, zero included.
      vorsk::Signal* zeroC = constant(model, angleFormat, 2, "cstZeroOutFormat", base);
      simulation::MPFR pi(100), v2(100);
      mpfr_const_pi(pi, MPFR_RNDZ);
      mpfr_div_2ui(v2, pi, 1, MPFR_RNDN);
      // From here on the variable pi holds half an output unit, 2^-(fOut + 1), and no longer the
      // number pi.
      mpfr_set_ui_2exp(pi, 1, -(fOut + 1), MPFR_RNDN);
      mpfr_add(v2, v2, pi, MPFR_RNDN);
      mpfr_mul_2si(v2, v2, fOut + 2, MPFR_RNDN);
      mpfr_round(v2, v2);
      simulation::MPZ halfPiBits;
      mpfr_get_z(halfPiBits.value, v2, MPFR_RNDN);
      vorsk::FixedPoint halfPiType(fOut + 3, fOut + 2, false);
      vorsk::Signal* halfPi =
          rangeSE(constant(model, &halfPiType, halfPiBits, "constPiP2uE", base), R->getType(), en, "constPio2P2u",
                  true, true);
      vorsk::Signal* E = mux(R, zeroC, halfPi, zeroC, zeros, en, "atanResPostExc");
      const int X = E->fxp()->fraction();
      // Two integer bits and no sign hold values below 4, enough for pi plus one output unit. The
      // variable below has X + 2 bits for the same reason, so scaling by 2^X gives an integer.
      vorsk::FixedPoint F(X + 2, X, false);
      simulation::MPFR piZ(X + 2);
      mpfr_const_pi(piZ, MPFR_RNDZ);
      mpfr_mul_2si(piZ, piZ, X, MPFR_RNDN);
      simulation::MPZ piPlusBits;
      mpfr_get_z(piPlusBits.value, piZ, MPFR_RNDZ);
      // Adds one unit of the output's last place. Subtracting an angle that carries plus half a
      // unit would leave minus half; the whole unit turns that back into plus half.
      mpz_add_ui(piPlusBits.value, piPlusBits.value, 1UL << (X - fOut));
      vorsk::Signal* piPlus = constant(model, &F, piPlusBits, "constPiP2u", base);
      vorsk::Signal* piC = constantPi(model, X + 2, "constPi", base);
      vorsk::Signal* unitC = constant(model, &F, 4, "constantZeroOutFormatP2u", base);
      vorsk::Signal* zeroF = constant(model, &F, 0, "constantZeroOutFormat", base);
      vorsk::Signal* Er = rangeS(E, &F, false, "atanResPostExcR");
      vorsk::Signal* signs = conc(signX, signY, "concSigns");
      // The select is the sign of x followed by the sign of y. With t the angle plus half a unit,
      // the four results are t, one unit - t, pi + one unit - t, and t - pi. Each is the right
      // quadrant's angle plus half a unit, so one final cut rounds all four.
      vorsk::Signal* first = mux(Er, unitC, piPlus, Er, signs, en, "firstOperand");
      vorsk::Signal* second = mux(zeroF, Er, Er, piC, signs, en, "secondOperand");
      result = rangeS(sub(first, second, en, "outResExtended"), outputFormat, false, "atanResPostRR");
    }
    stage.bind(0, result);
    if (kind == 1) {
      // 13. The magnitude.
      vorsk::Signal* pre = nullptr;
      vorsk::FixedPoint preType(fOut + 4, fOut + 1, false);
      if (gainCompensated) {
        // The gain is removed by a constant multiplication on a value with two extra fraction
        // bits. Both branches deliver one extra fraction bit, and the unit added afterwards is
        // then half an output unit.
        vorsk::FixedPoint multType(fOut + 5, fOut + 2, false);
        vorsk::Signal* m = rangeS(v[0], &multType, false, "outMagPreCstMult");
        simulation::MPFR inverseK(fOut + 68);
        inverseGain(inverseK);
        vorsk::Signal* scaled = fxpCstMult(m, inverseK, fOut + 4, en, "cstMultOutMag", true, -1);
        pre = rangeS(scaled, &preType, false, "outMagPreRnd");
      } else {
        pre = rangeS(v[0], &preType, false, "outMagPreRnd");
      }
      vorsk::Signal* post = add(pre, ulp(pre, "ulpOutMagPreRnd"), en, "outMagPostRnd");
      stage.bind(1, rangeS(post, magnitudeFormat, false, "outMag"));
    }
    return true;
  }

  if (kind == 2) {
    // 11. Cosine and sine, their signs by the quadrant of the angle.
    vorsk::Signal* C = rangeS(xRounded, outputFormat, true, "xPostExc");
    vorsk::Signal* S = rangeS(yRounded, outputFormat, true, "yPostExc");
    vorsk::Signal *cosine = C, *sine = S;
    if (inputSigned) {
      vorsk::Signal* notFirst = inv(firstQuadrant, en, "invFirstQuadrant");
      // Outside the first quadrant the angle is d + pi/2, so its cosine is -sin d and its sine cos
      // d; hence the swap and the signs. For a = -2, d = 0.43 gives S = 0.416 and C = 0.909, and
      // the outputs are -0.416 and -0.909. A negative angle within the first quadrant changes the
      // sign of the sine alone.
      vorsk::Signal* sinNeg = Or(signA, notFirst, en, "sinNegCond");
      vorsk::Signal* cosNeg = And(signA, notFirst, en, "cosNegCond2");
      vorsk::Signal* z0 = constant(model, C->getType(), 0, "cstZeroForAddSub", base);
      vorsk::Signal* sP = addSub(z0, S, inv(sinNeg, en, std::string()), en, "sinPostNeg");
      vorsk::Signal* cP = addSub(z0, C, inv(cosNeg, en, std::string()), en, "cosPostNeg");
      cosine = mux(sP, cP, firstQuadrant, en, "cosPostQuadrant");
      sine = mux(cP, sP, firstQuadrant, en, "sinPostQuadrant");
    }
    stage.bind(0, rangeS(cosine, outputFormat, true, "xPostRR"));
    stage.bind(1, rangeS(sine, outputFormat, true, "yPostRR"));
    return true;
  }

  // 12. The rotated vector.
  vorsk::Signal *outX = nullptr, *outY = nullptr;
  if (!gainCompensated) {
    outX = rangeS(xRounded, outputFormat, true, "xPostExc");
    outY = rangeS(yRounded, outputFormat, true, "yPostExc");
  } else {
    const int fx = v[0]->fxp()->fraction();
    // Three integer bits with the sign cover -4 to 4. The multiplication by 1/K happens after the
    // last iteration, and it works on the unrounded v[0] and v[1].
    vorsk::FixedPoint G(fx + 3, fx, true);
    vorsk::Signal* xr = rangeS(v[0], &G, false, "xPostRRRed");
    vorsk::Signal* yr = rangeS(v[1], &G, false, "yPostRRRed");
    simulation::MPFR inverseK(fOut + 67);
    inverseGain(inverseK);
    outX = rangeS(fxpCstMult(xr, inverseK, fOut + 3, en, "outXE", true, -1), outputFormat, false, "outX");
    outY = rangeS(fxpCstMult(yr, inverseK, fOut + 3, en, "outYE", true, -1), outputFormat, false, "outY");
  }
  stage.bind(0, outX);
  stage.bind(1, outY);
  return true;
}

mqx::Format DMFxPAtan2::formatOfMagnitude() const {
  return mqx::Format::fixed(magnitudeFormat->width(), magnitudeFormat->fraction(), false);
}

// ---------------------------------------------------------------- iteration stage

std::vector<vorsk::Signal*> DMFxPAtan2::cordicIteration(std::vector<vorsk::Signal*> xyz, vorsk::Signal* en, int i,
                                                        cordicIterationStruct parameters) {
  // One step of the iteration: x and y are combined with each other's values shifted by i places,
  // z with atan(2^-i), and the direction d is returned as a fourth signal for the angle tables.
  // The caller feeds the first three back in.
  vorsk::Signal* x = xyz.at(0);
  vorsk::Signal* y = xyz.at(1);
  vorsk::Signal* z = xyz.at(2);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  if (parameters.mode != 0 && parameters.mode != 1)
    ZARN_FAIL("the cordic iteration parameters require either a VECTOR or ROTATION mode");
  const bool vectoring = parameters.mode == 0;
  // d = 1: y < 0 when vectoring, z >= 0 when rotating. An unsigned
  // selection signal (iteration 0) is never negative.
  vorsk::Signal* selection = vectoring ? y : z;
  vorsk::Signal* d = nullptr;
  // The sign bit of the driving value gives the direction. An unsigned type has no sign bit, and
  // its top bit is magnitude, so the direction is a constant there.
  if (selection->fxp()->sign())
    d = vectoring ? msb(y, indexedName("msbSel", i))
                  : inv(msb(z, indexedName("msbSel", i)), en, "signOfSelectionSignal");
  else
    d = vectoring ? zero(model, base, base) : one(model, base, base);
  const int kind = config.functionKind;
  const int q = parameters.angleLsb;
  const int c = (kind == 0 || kind == 1) ? i - q : -q - i;
  if (verbosity >= 1) std::printf("-- Iteration %d \n", i);

  const int p = parameters.shiftLsb;
  // The shift moves the binary point and loses nothing; the cut at 2^p is where bits are dropped.
  // Without it the fractions of x and y would grow with every step. The parameter search models a
  // cut at the same position.
  vorsk::Signal* ys = mul2si(y, -i, indexedName("twoToMiSiYi_", i));
  vorsk::Signal* xs = mul2si(x, -i, indexedName("twoToMiSiXi_", i));
  vorsk::Signal* xt = truncateToLSB(xs, p, "twoToMiSiXip");
  vorsk::Signal* yt = truncateToLSB(ys, p, "twoToMiSiYip");
  vorsk::Signal* angle = constantAtan2ToMi(model, c, i, indexedName("cstAtan", i), base);

  vorsk::Signal *xNext = nullptr, *yNext = nullptr, *zNext = nullptr;
  if (i == 0 && (kind == 0 || kind == 1)) {
    // The first vectoring step: x and y are never negative.
    xNext = add(x, ys, en, indexedName("xip1E_", 1));
    yNext = sub(y, xs, en, indexedName("yip1E_", 1));
    zNext = add(z, angle, en, indexedName("aip1E_", 1));
  } else {
    // addSub adds on 1. Vectoring with y not negative has d = 0, so x grows, y shrinks and the
    // angle is added. Rotating with z not negative has d = 1, so the angle is subtracted and the
    // vector turns the other way.
    vorsk::Signal* e = inv(d, en, "invSignOfSelectionSignal");
    xNext = addSub(x, yt, e, en, indexedName("xip1E_", i + 1));
    yNext = addSub(y, xt, d, en, indexedName("yip1E_", i + 1));
    zNext = addSub(z, angle, e, en, indexedName("aip1E_", i + 1));
  }
  if (verbosity >= 1) {
    std::printf("\t xp1E msb=%d lsb=%d \n", msbIdx(xNext), lsbIdx(xNext));
    std::printf("\t yp1E msb=%d lsb=%d \n", msbIdx(yNext), lsbIdx(yNext));
    std::printf("\t ap1E msb=%d lsb=%d \n", msbIdx(zNext), lsbIdx(zNext));
  }

  // The widths of the next vector.
  const int fx = xNext->fxp()->fraction(), fy = yNext->fxp()->fraction(), fz = zNext->fxp()->fraction();
  auto limit = [&](vorsk::Signal* s, int w, int f, bool isSigned, bool flag, const std::string& name) {
    vorsk::FixedPoint type(w, f, isSigned);
    return rangeSE(s, &type, en, name, flag, true);
  };
  const std::string xName = indexedName("xip1_", i + 1), yName = indexedName("yip1_", i + 1);
  switch (kind) {
  case 0:
  case 1:
    // x stays below 4.66 including the gain, so three integer bits and no sign are enough when
    // vectoring.
    xNext = limit(xNext, fx + 3, fx, false, true, xName);
    // The remaining y roughly halves with each step, so from i = 2 on its type loses one top bit
    // per step. At i = 5 the width is fy - 1, a range of -0.25 to 0.25, while y is at most about
    // 4.66 / 32 = 0.15.
    yNext = limit(yNext, fy - std::max(i - 1, 0) + 3, fy, true, true, yName);
    // The sum of all arctangents of 2^-i is about 1.743, so a sign and one integer bit hold the
    // collected angle.
    zNext = limit(zNext, fz + 2, fz, true, false, "aip1E");
    break;
  case 2:
    xNext = limit(xNext, fx + 3, fx, true, true, xName);
    yNext = limit(yNext, fy + 3, fy, true, true, yName);
    // The angle left to turn shrinks with each step, so one top bit goes per iteration while the
    // fraction stays at -q: the range is -2 to 2 after iteration 0 and -1 to 1 after iteration 1.
    zNext = limit(zNext, 2 - q - i, -q, true, false, "aip1E");
    break;
  case 3:
    xNext = limit(xNext, fx + 3, fx, true, true, xName);
    yNext = limit(yNext, fy + 3, fy, true, true, yName);
    zNext = limit(zNext, fz + 2, fz, true, false, "aip1E");
    break;
  default:
    break;
  }
  return {xNext, yNext, zNext, d};
}

// ---------------------------------------------------------------- angle tables

std::vector<vorsk::Signal*> DMFxPAtan2::populateTablesSecondPhase(vorsk::Signal* directions, vorsk::Signal* en,
                                                                 int lsbWeight) {
  // Cuts the direction word into groups of k bits from the top, one table each; the caller adds
  // the tables. For 16 directions and k = 6 the groups are bits 15 to 10, 9 to 4 and 3 to 0.
  const int k = lutInputs;
  ZARN_ASSERT(k >= 1, "the angle tables take at least one direction each");
  const int W = directions->getType()->width();
  const int chunkCount = W / k + (W % k > 0 ? 1 : 0);
  // A single table for signed inputs is truncated at its last bit; otherwise each entry is rounded
  // to nearest.
  const int rounding = (chunkCount == 1 && inputSigned) ? 0 : 1;
  if (verbosity >= 1)
    std::printf("lutSize=%d chunkCount=%d rounding=%d vecsize=%d lsbWeight=%d\n", k, chunkCount, rounding, W,
                lsbWeight);
  std::vector<vorsk::Signal*> tables;
  int top = W - 1;
  for (int chunk = 0;; ++chunk) {
    const int cw = std::min(top + 1, k);
    vorsk::Unsigned addressType(cw);
    vorsk::Signal* address = range(directions, top, top - cw + 1, &addressType, indexedName("is", chunk));
    // The two bounds are the exponents of the group's first and last iteration: 0 and -5, then -6
    // and -11, then -12 and -15 in the 16-direction case. The last group may have fewer than k
    // bits.
    tables.push_back(populateAtanTable(address, en, top - W + 1, top - cw - W + 2, lsbWeight, rounding));
    if (top - cw < 0) break;
    top -= cw;
  }
  return tables;
}

vorsk::Signal* DMFxPAtan2::populateAtanTable(vorsk::Signal* address, vorsk::Signal* en, int hi, int lo, int lsbWeight,
                                             int rounding) {
  const int b = lsbWeight;
  const int cw = hi - lo + 1;
  const int fOut = outputFormat->fraction();
  // One bit beyond the weight 2^hi and a sign: the arctangents of a group add up to less than
  // 2^(hi + 1). For hi = 0 and a last bit of 2^-19 an entry has 21 bits.
  const int width = hi - b + 2;
  std::vector<simulation::MPZ> entries;
  simulation::MPFR sum(100), term(100);
  for (long e = 0; e < (1L << cw); ++e) {
    mpfr_set_zero(sum, 1);
    for (int j = 0; j < cw; ++j) {
      mpfr_set_ui_2exp(term, 1, lo + j, MPFR_RNDN);
      mpfr_atan(term, term, MPFR_RNDN);
      // A set address bit stands for a step with y below zero, whose angle was subtracted. Bit j
      // belongs to the angle atan(2^(lo + j)). With lo = -1 and two bits, address 1 gives atan(1)
      // - atan(0.5) = 0.322.
      if ((e >> j) & 1)
        mpfr_sub(sum, sum, term, MPFR_RNDN);
      else
        mpfr_add(sum, sum, term, MPFR_RNDN);
    }
    mpfr_mul_2si(term, sum, -b, MPFR_RNDN);
    simulation::MPZ value;
    mpfr_get_z(value.value, term, rounding == 1 ? MPFR_RNDN : MPFR_RNDZ);
    // Half a unit of the output's last place, the rounding of the final
    // angle, rides in the chunk of iteration 0.
    if (hi == 0 && b + fOut != 0) {
      // With 5 guard bits, half an output unit is 2^4 = 16 table units. With no guard bits the
      // condition above is false and nothing is added, because the entries are then rounded at the
      // output's last bit already.
      ZARN_ASSERT(-b - 1 - fOut >= 0, "the angle tables' last bit lies below the output's");
      simulation::MPZ half;
      mpz_ui_pow_ui(half.value, 2, static_cast<unsigned long>(-b - 1 - fOut));
      mpz_add(value.value, value.value, half.value);
    }
    if (mpz_sgn(value.value) < 0) {
      // A negative entry is stored as its two's-complement pattern of the table's width.
      simulation::MPZ wrap;
      mpz_ui_pow_ui(wrap.value, 2, static_cast<unsigned long>(width));
      mpz_add(value.value, value.value, wrap.value);
    }
    if (verbosity == 2) {
      std::string bits;
      for (int t = width + 3; t >= 0; --t) bits += mpz_tstbit(value.value, static_cast<mp_bitcnt_t>(t)) ? '1' : '0';
      std::printf("%s %d\n", bits.c_str(), static_cast<int>(mpz_get_si(value.value)));
    }
    entries.push_back(std::move(value));
  }
  vorsk::FixedPoint type(width, -b, true);
  return table(address, entries, &type, en, indexedName("table_l", -lo), true);
}

// The enable is counted last: two coordinates and the enable when vectoring, the angle and the
// enable for the sine and cosine, and all three values and the enable for a rotation.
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

// ---------------------------------------------------------------- parameters and search

DMFxPAtan2::cordicStruct DMFxPAtan2::chooseParameters(CMathFunc* unit) {
  CModel* model = unit->GetModel();
  // Stored in the member because the search, the iterations and the tables print by it; this
  // method has to run before them.
  verbosity = model->getOptionValue(synthOption::verbosity);
  // The device is asked also when no tables are used, since the LUT input count enters the number
  // of guard bits below as well.
  if (!lutInputsGiven) {
    device::Device* device = unit->GetDevice();
    if (device == nullptr)
      nomora::refuseFormat("DMFxPAtan2", "(no device)",
                           "the unit has no device and the configuration gives no LUT input count");
    lutInputs = device->GetNumInputsToLUT();
  }
  if (lutInputs < 1)
    nomora::refuseFormat("DMFxPAtan2", std::to_string(lutInputs),
                         "the LUT input count " + std::to_string(lutInputs) + " is below 1");
  const int k = lutInputs;
  const int wIn = inputFormat->width(), wOut = outputFormat->width();
  cordicStruct start;
  if (!inputSigned) {
    // The order is p, a, n, w. For 16 input and 16 output bits, unsigned, with k = 6: p = -31, a =
    // 16 / 6 + 3 = 5, n = 16, w = 15. Signed inputs give p = -30 and n = 15. Vectoring takes these
    // as the start of a search, and the other functions adjust them by fixed amounts.
    start = {1 - wOut - wIn, wOut / k + 3, iterationsGiven ? iterations : wOut, wOut - 1};
  } else {
    start = {2 - wOut - wIn, (wOut - 1) / k + 3, iterationsGiven ? iterations : wOut - 1, wOut - 1};
  }
  switch (config.functionKind) {
  case 0:
  case 1:
    return dseCordicAtan2(start);
  case 2:
    return {start.p - 1, start.a, start.n + 1, start.w};
  case 3:
    if (gainCompensated) return {-(wOut + wIn), (wOut + 1) / k + 3, start.n + 3, wOut};
    return {start.p - 1, start.a + 1, start.n + 2, start.w};
  default:
    ZARN_FAIL("Code should be unreachable");
  }
}

// Looks for a cut position p and a step count n at which the simulation finds no failing point. It
// first lowers p by up to 10 bits at a given n, then takes one more iteration and starts again
// from the first p. The guard bits stay fixed during the loop.
DMFxPAtan2::cordicStruct DMFxPAtan2::dseCordicAtan2(cordicStruct start) {
  const int fOut = outputFormat->fraction();
  int p = start.p, n = start.n;
  const int a0 = start.a;
  int a = a0;
  ++searchRuns;
  if (verbosity >= 1) std::printf("\t DSE => START\n");
  bool gaveUp = false;
  for (;;) {
    if (verbosity >= 1) std::printf("\t DSE %d %d %d\n", p, a, n);
    const int f = dseErrorCordicAtan2(start.w, p, -(a + fOut), n);
    if (f == 0) break;
    if (f <= 100000) {
      // With 250 failures p moves from -31 to -34 and the simulation runs again. Once p is more
      // than 10 below its start, a finer cut is taken as no help and n grows instead.
      p += mppDecrement(f);
      if (p >= start.p - 10) continue;
      n += 1;
      p = start.p;
      if (n > start.n + 5) {
        std::printf("Error in DSE");
        gaveUp = true;
        break;
      }
    } else {
      n += 1;
      if (n > start.n + 5) {
        std::printf("Error in DSE");
        gaveUp = true;
        break;
      }
      p = start.p;
    }
  }
  if (verbosity >= 1) {
    std::printf("\t DSE => FINISH\n");
    std::printf(" -- REPORT -- \n");
    std::printf("\t DSE start parameters p=%d a=%d n=%d\n", start.p, start.a, start.n);
    std::printf("\t DSE end   parameters p=%d a=%d n=%d\n", p, a, n);
    dseErrorCordicAtan2(start.w, p, -(a + fOut), n);
  }
  // Giving up ends in a warning, not in a refusal: the last p and n are returned and the core is
  // built with them.
  if (gaveUp) {
    std::fflush(stdout);
    OSRLA_showWarningMessage("NOMORA_CORDIC_SEARCH_GAVE_UP", {{"core", "DMFxPAtan2"},
                                                              {"p", std::to_string(p)},
                                                              {"a", std::to_string(a)},
                                                              {"n", std::to_string(n)}});
  }
  // All directions then fit one unsigned table, whose entries can be rounded directly at the
  // output's last bit. No guard bits are needed, and the table adds no half unit.
  if ((config.functionKind == 0 || config.functionKind == 1) && !inputSigned && useAngleTables && n <= lutInputs) a = 0;
  return {p, a, n, start.w};
}

// Simulates the vectoring steps on a grid of non-negative inputs and returns how many angles miss
// the true arctangent by more than the bound: half an output unit for signed inputs, a whole one
// for unsigned.
int DMFxPAtan2::dseErrorCordicAtan2(int w, int p, int b, int n) {
  ++errorSimulations;
  const int fOut = outputFormat->fraction();
  const int k = lutInputs;
  const mpfr_prec_t P = 100;
  simulation::MPFR bound(P);
  mpfr_set_ui_2exp(bound, 1, inputSigned ? -(fOut + 1) : -fOut, MPFR_RNDN);
  if (verbosity >= 1) {
    std::printf("The maximum error bound is %e\n", mpfr_get_d(bound, MPFR_RNDN));
    std::printf("w=%d np=%d it=%d\n", w, p, n);
  }
  // The angle constants, rounded at 2^b (ties away) without tables.
  std::vector<std::unique_ptr<simulation::MPFR>> constants;
  for (int t = 0; t < n; ++t) {
    constants.push_back(std::make_unique<simulation::MPFR>(P));
    mpfr_set_ui_2exp(*constants.back(), 1, -t, MPFR_RNDN);
    mpfr_atan(*constants.back(), *constants.back(), MPFR_RNDN);
    // With tables the constants stay unrounded here, because a table entry rounds the sum of its
    // group and not the single angles.
    if (!useAngleTables) roundAt(*constants.back(), b, MPFR_RNDNA);
  }
  const int H = 1 - w, R = std::min(w, 7), U = std::min(w, 10), B = std::min(w, 2);
  simulation::MPFR x(P), y(P), z(P), u(P), xs(P), ys(P), xNext(P), err(P), largest(P), partialSum(P), sum(P);
  simulation::MPFR halfPi(P);
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  mpfr_set_zero(largest, 1);
  int failures = 0;
  for (long i = 0; i < (1L << U); ++i) {
    for (long j = 0;; ++j) {
      // A dense square at the small values plus thin strips along both axes. For w = 15 that is
      // 128 by 128 points, j below 4 for i up to 1023, and j up to 1023 for i up to 4: 24448
      // points. For a given i the accepted j have no gaps, so the first rejected one ends the row.
      const bool inGrid = (i < (1L << R) ? j < (1L << R) : j < (1L << B)) || (i <= (1L << B) && j < (1L << U));
      if (!inGrid) break;
      mpfr_set_si_2exp(x, i, H, MPFR_RNDN);
      mpfr_set_si_2exp(y, j, H, MPFR_RNDN);
      mpfr_atan2(u, y, x, MPFR_RNDN);
      if (verbosity >= 2) {
        std::printf("------------------------------\n");
        std::printf("%ld %ld idx=%ld x=%e y=%e expected=%e\n", i, j, j + (i << w), mpfr_get_d(x, MPFR_RNDN),
                    mpfr_get_d(y, MPFR_RNDN), mpfr_get_d(u, MPFR_RNDN));
      }
      int stored = 0;
      mpfr_set_zero(sum, 1);
      std::string directions;
      // The angles on the axes are exact constants, as in the datapath's choice of the zero cases,
      // so they do not count as failures of the iterations.
      if (i == 0) {
        if (j > 0)
          mpfr_set(z, halfPi, MPFR_RNDN);
        else
          mpfr_set_zero(z, 1);
      } else if (j == 0) {
        mpfr_set_zero(z, 1);
      } else {
        mpfr_set_zero(z, 1);
        for (int t = 0; t < n; ++t) {
          mpfr_mul_2si(xs, x, -t, MPFR_RNDN);
          mpfr_mul_2si(ys, y, -t, MPFR_RNDN);
          roundAt(xs, p, MPFR_RNDZ);
          roundAt(ys, p, MPFR_RNDZ);
          if (verbosity >= 2) {
            std::printf("\t iteration %d\n", t);
            std::printf("\t 2^-k=%e tp(2^-k*x)=%e tp(2^-k*y)=%e\n", std::ldexp(1.0, -t), mpfr_get_d(xs, MPFR_RNDN),
                        mpfr_get_d(ys, MPFR_RNDN));
          }
          // The step follows the sign of y, so x grows by |y| * 2^-t in both directions and the
          // absolute value covers both.
          mpfr_abs(xNext, ys, MPFR_RNDN);
          mpfr_add(xNext, x, xNext, MPFR_RNDN);
          const bool negative = mpfr_sgn(y.value) < 0;
          directions += negative ? '1' : '0';
          if (negative) {
            mpfr_add(y, y, xs, MPFR_RNDN);
            mpfr_sub(z, z, *constants[static_cast<std::size_t>(t)], MPFR_RNDN);
          } else {
            mpfr_sub(y, y, xs, MPFR_RNDN);
            mpfr_add(z, z, *constants[static_cast<std::size_t>(t)], MPFR_RNDN);
          }
          // Closes a group after k steps or at the last one, the same grouping as in the tables:
          // for k = 6 and n = 16 after steps 5, 11 and 15. The group's sum is rounded once, as a
          // table entry, and z restarts at zero. A single unsigned table is left to the rounding
          // further down.
          if (useAngleTables && (k < n || inputSigned) && (t % k == k - 1 || t == n - 1)) {
            mpfr_set(partialSum, z, MPFR_RNDN);
            roundAt(partialSum, b, MPFR_RNDNA);
            if (verbosity >= 2) std::printf("\t\t %d atmp=%s\n", t, bitsOf(partialSum, b).c_str());
            mpfr_add(sum, sum, partialSum, MPFR_RNDN);
            ++stored;
            mpfr_set_zero(z, 1);
          }
          mpfr_set(x, xNext, MPFR_RNDN);
        }
      }
      if (useAngleTables && stored > 0 && (config.functionKind == 0 || config.functionKind == 1)) {
        mpfr_set(z, sum, MPFR_RNDN);
        // Repeats the final cut of the table sum: signed inputs keep two bits below the output's
        // last bit, and unsigned ones get the half unit first and are then cut.
        if (inputSigned) {
          roundAt(z, -(fOut + 2), MPFR_RNDZ);
        } else {
          mpfr_set_ui_2exp(partialSum, 1, -(fOut + 1), MPFR_RNDN);
          mpfr_add(z, z, partialSum, MPFR_RNDN);
          roundAt(z, H, MPFR_RNDZ);
        }
      }
      if (useAngleTables && k >= n && !inputSigned) roundAt(z, H, MPFR_RNDNA);
      mpfr_sub(err, u, z, MPFR_RNDN);
      mpfr_abs(err, err, MPFR_RNDN);
      if (mpfr_cmp(err, largest) > 0) mpfr_set(largest, err, MPFR_RNDN);
      // An error equal to the bound still passes. The largest error serves the report and does not
      // affect the returned count.
      if (!mpfr_zero_p(err) && mpfr_cmp(err, bound) > 0) ++failures;
      if (verbosity >= 2) {
        std::printf("got=%e ", mpfr_get_d(z, MPFR_RNDN));
        std::printf(" a=%s\n", bitsOf(z, b).c_str());
        std::printf("The current relative error %e exp= %d\n", mpfr_get_d(err, MPFR_RNDN),
                    mpfr_zero_p(err) ? 0 : static_cast<int>(mpfr_get_exp(err)) - 1);
        std::printf("s=%s\n", directions.c_str());
      }
    }
  }
  if (verbosity >= 1) {
    std::printf("Report: --------------- \n");
    std::printf("p=%d n=%d a=%d\n", p, n, b);
    std::printf("\t The max rel. err %e exp= %d\n", mpfr_get_d(largest, MPFR_RNDN),
                mpfr_zero_p(largest) ? 0 : static_cast<int>(mpfr_get_exp(largest)) - 1);
    std::printf("\t Rel err fr       %e exp= %d\n", mpfr_get_d(bound, MPFR_RNDN),
                static_cast<int>(mpfr_get_exp(bound)) - 1);
    std::printf("\t %d failures detected\n", failures);
  }
  return failures;
}
