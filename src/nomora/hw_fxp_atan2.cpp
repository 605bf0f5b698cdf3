// The fixed-point CORDIC core: atan2, vector translation, cosine and sine of an
// angle, or rotation, by its configuration.

#include "nomora/hw_fxp_atan2.h"

#include <mpfr.h>

#include <algorithm>
#include <cstdio>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/hw_fxp_polynomial_evaluator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

// The CORDIC gain K of the model, and 1/K as the compensation multiplier.
const char* const kGain = "1.646760258121";

// An MPFR number that clears itself.
struct Mpfr {
  mpfr_t v;
  // The number starts as NaN, so it must be set before it is read. A precision of 2 marks a
  // placeholder that readInput resizes.
  explicit Mpfr(mpfr_prec_t precision) { mpfr_init2(v, precision); }
  ~Mpfr() { mpfr_clear(v); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  operator mpfr_ptr() { return v; }
  operator mpfr_srcptr() const { return v; }
};

// An input value read at the core's binary point: value * 2^shift, exact.
void readInput(mpfr_ptr out, mpfr_srcptr value, int shift) {
  // The output takes the value's own precision, at least 2 bits, so the multiplication by a power
  // of two loses nothing. mpfr_set_prec discards the old content.
  mpfr_set_prec(out, std::max<mpfr_prec_t>(mpfr_get_prec(value), 2));
  mpfr_mul_2si(out, value, shift, MPFR_RNDN);
}

} // namespace

// A null format is tolerated here and counts as unsigned with fraction 0, but coreInputFraction
// needs a real input format. Only the lowest byte of each flag counts, so 0x100 reads as false. A
// LUT input count is taken as given only together with the angle tables.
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
  // Three integer bits and no sign: with 16 fraction bits the format is 19 bits wide and holds
  // values from 0 to just below 8.
  magnitudeFormat = makeFormat(fOut + 3, fOut, false);
}

// A copy shares m_madeFormats, so the magnitudeFormat pointer it takes over stays valid even after
// the source object is destroyed.
DMFxPAtan2::DMFxPAtan2(const DMFxPAtan2& other) = default;
DMFxPAtan2& DMFxPAtan2::operator=(const DMFxPAtan2& other) = default;
DMFxPAtan2::~DMFxPAtan2() = default;

// Each format sits in its own heap allocation, so pointers returned earlier stay valid when the
// vector grows.
vorsk::FixedPoint* DMFxPAtan2::makeFormat(int width, int fraction, bool isSigned) {
  m_madeFormats->push_back(std::make_unique<vorsk::FixedPoint>(width, fraction, isSigned));
  return m_madeFormats->back().get();
}

int DMFxPAtan2::getClassId() { return m_classId.getId(); }
int DMFxPAtan2::getTypeId() const { return getClassId(); }

std::string DMFxPAtan2::getMethod() const { return method; }

// Returns minus the number of decimal digits, limited to 5: 250 gives -3. Zero and negative counts
// give -1. The tests must run from the largest bound down.
int DMFxPAtan2::mppDecrement(int count) {
  if (count >= 10000) return -5;
  if (count >= 1000) return -4;
  if (count >= 100) return -3;
  if (count >= 10) return -2;
  return -1;
}

// The fraction width at which the datapath reads the input bits. For 16 signed bits, kinds 0 and 1
// give 14, a range of [-2, 2); kind 2 gives 13, a range of [-4, 4) that covers pi. Unsigned, kind
// 2 gives 15, and [0, 2) covers pi/2. With 10 given fraction bits and a core fraction of 14,
// Function scales the value by 2^-4.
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
  // Only the first precision and rounding are read, and they must exist, since at() throws
  // otherwise. The second output is held at 100 bits whatever the caller asks.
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
    // MPFR takes y before x, while the inputs arrive as x, y. The common scaling of both leaves
    // the angle unchanged, though not the magnitude below.
    mpfr_atan2(angle, y, x, R);
    out.emplace_back(angle);
    if (kind == 1) {
      mpfr_ptr magnitude = NumValue::allocateMPFR(100);
      Mpfr x2(100), y2(100);
      mpfr_sqr(y2, y, MPFR_RNDN);
      mpfr_sqr(x2, x, MPFR_RNDN);
      mpfr_add(magnitude, y2, x2, MPFR_RNDN);
      mpfr_sqrt(magnitude, magnitude, MPFR_RNDN);
      // Without compensation the result keeps the growth of the CORDIC steps: x = 0.6 and y = 0.8
      // give 1.6468 instead of 1.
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
    // Signed angles may reach pi on either side, unsigned ones only pi/2. An angle outside is
    // still evaluated; it only sets the flag on both results.
    const bool outside = inputSigned ? mpfr_cmpabs(a, pi) > 0 : mpfr_cmp(a, halfPi) > 0;
    mpfr_ptr c = NumValue::allocateMPFR(P);
    mpfr_cos(c, a, R);
    mpfr_ptr s = NumValue::allocateMPFR(100);
    mpfr_sin(s, a, R);
    out.emplace_back(c);
    out.emplace_back(s);
    // The two results are addressed from the end because out may already hold other values.
    out[out.size() - 2].flag = out.back().flag = outside ? 1 : 0;
    return;
  }
  Mpfr x(2), y(2), a(2);
  readInput(x, in.at(0).fp, shift);
  readInput(y, in.at(1).fp, shift);
  readInput(a, in.at(2).fp, m_givenInputFraction - coreInputFraction());
  bool outside = false;
  // The operands must lie in [-1, 1] and the angle within pi. The check applies to signed inputs
  // only; for unsigned ones the flag stays 0.
  if (inputSigned)
    outside = mpfr_cmpabs(a, pi) > 0 || mpfr_cmp_si(x, -1) < 0 || mpfr_cmp_si(x, 1) > 0 || mpfr_cmp_si(y, -1) < 0 ||
              mpfr_cmp_si(y, 1) > 0;
  Mpfr s(100), c(100), xc(100), ys(P), xs(100), yc(100);
  mpfr_sin(s, a, MPFR_RNDN);
  mpfr_cos(c, a, MPFR_RNDN);
  mpfr_ptr rx = NumValue::allocateMPFR(P);
  // The rotation is x cos a - y sin a, then x sin a + y cos a. Both are rounded to nearest; the
  // caller's rounding mode is not used for this kind.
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

// ---------------------------------------------------------------- iteration stage

std::vector<vorsk::Signal*> DMFxPAtan2::cordicIteration(std::vector<vorsk::Signal*> xyz, vorsk::Signal* en, int i,
                                                        cordicIterationStruct parameters) {
  // One CORDIC step: x and y each take the other shifted right by i, z takes atan(2^-i), and the
  // direction d fixes the signs. The vector must hold x, y, z in this order.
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
  if (selection->fxp()->sign())
    d = vectoring ? msb(y, indexedName("msbSel", i))
                  : inv(msb(z, indexedName("msbSel", i)), en, "signOfSelectionSignal");
  else
    d = vectoring ? zero(model, base, base) : one(model, base, base);
  const int kind = config.functionKind;
  const int q = parameters.angleLsb;
  // With angleLsb -16 and i = 3 this gives 19 for kinds 0 and 1, and 13 for the others.
  const int c = (kind == 0 || kind == 1) ? i - q : -q - i;
  if (verbosity >= 1) std::printf("-- Iteration %d \n", i);

  const int p = parameters.shiftLsb;
  vorsk::Signal* ys = mul2si(y, -i, indexedName("twoToMiSiYi_", i));
  vorsk::Signal* xs = mul2si(x, -i, indexedName("twoToMiSiXi_", i));
  vorsk::Signal* xt = truncateToLSB(xs, p, "twoToMiSiXip");
  vorsk::Signal* yt = truncateToLSB(ys, p, "twoToMiSiYip");
  vorsk::Signal* angle = constantAtan2ToMi(model, c, i, indexedName("cstAtan", i), base);

  vorsk::Signal *xNext = nullptr, *yNext = nullptr, *zNext = nullptr;
  // The direction is known, so plain adders replace the selectable ones. The shift is by 0 bits,
  // so the untruncated operands serve.
  if (i == 0 && (kind == 0 || kind == 1)) {
    // The first vectoring step: x and y are never negative.
    xNext = add(x, ys, en, indexedName("xip1E_", 1));
    yNext = sub(y, xs, en, indexedName("yip1E_", 1));
    zNext = add(z, angle, en, indexedName("aip1E_", 1));
  } else {
    // x and z move against y, so they take the inverse of d. When vectoring with y < 0, y grows by
    // the shifted x while x and z shrink.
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
  // The type is a local that lives only until limit returns.
  auto limit = [&](vorsk::Signal* s, int w, int f, bool isSigned, bool flag, const std::string& name) {
    vorsk::FixedPoint type(w, f, isSigned);
    return rangeSE(s, &type, en, name, flag, true);
  };
  const std::string xName = indexedName("xip1_", i + 1), yName = indexedName("yip1_", i + 1);
  switch (kind) {
  case 0:
  case 1:
    xNext = limit(xNext, fx + 3, fx, false, true, xName);
    // The residual y shrinks with the steps, so from i = 2 on each step drops one top bit. With fy
    // = 20 and i = 4 the width is 20, a range of [-0.5, 0.5).
    yNext = limit(yNext, fy - std::max(i - 1, 0) + 3, fy, true, true, yName);
    // Two bits above the fraction, sign included, reach [-2, 2). That suffices because the sum of
    // all atan(2^-i) stays below 1.75.
    zNext = limit(zNext, fz + 2, fz, true, false, "aip1E");
    break;
  case 2:
    xNext = limit(xNext, fx + 3, fx, true, true, xName);
    yNext = limit(yNext, fy + 3, fy, true, true, yName);
    // The angle still to be rotated roughly halves per step. With q = -16 and i = 3 the width is
    // 15, a range of [-0.25, 0.25).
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
  const int k = lutInputs;
  ZARN_ASSERT(k >= 1, "the angle tables take at least one direction each");
  const int W = directions->getType()->width();
  const int chunkCount = W / k + (W % k > 0 ? 1 : 0);
  // Only a single table with signed input truncates its entries toward zero; otherwise they are
  // rounded to nearest.
  const int rounding = (chunkCount == 1 && inputSigned) ? 0 : 1;
  if (verbosity >= 1)
    std::printf("lutSize=%d chunkCount=%d rounding=%d vecsize=%d lsbWeight=%d\n", k, chunkCount, rounding, W,
                lsbWeight);
  std::vector<vorsk::Signal*> tables;
  int top = W - 1;
  // The top direction bit belongs to iteration 0, and the last chunk takes what is left. With W =
  // 14 and k = 6 the chunks cover the exponents 0 to -5, -6 to -11 and -12 to -13.
  for (int chunk = 0;; ++chunk) {
    const int cw = std::min(top + 1, k);
    vorsk::Unsigned addressType(cw);
    vorsk::Signal* address = range(directions, top, top - cw + 1, &addressType, indexedName("is", chunk));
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
  // The sum of the chunk's arctangents stays below 2^(hi+1), so a signed number of this width with
  // last bit 2^b holds it.
  const int width = hi - b + 2;
  std::vector<simulation::MPZ> entries;
  Mpfr sum(100), term(100);
  for (long e = 0; e < (1L << cw); ++e) {
    mpfr_set_zero(sum, 1);
    for (int j = 0; j < cw; ++j) {
      // Address bit j stands for atan(2^(lo+j)). A set bit subtracts it, matching d = 1 of a
      // vectoring step. With lo = -1 and two bits, entry 2 is atan(1/2) - atan(1) = -0.3218.
      mpfr_set_ui_2exp(term, 1, lo + j, MPFR_RNDN);
      mpfr_atan(term, term, MPFR_RNDN);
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
      // The exponent is cast to unsigned below, so it must not be negative. With b = -4 and fOut =
      // 2 the half unit is 2, which turns the -5 of the entry above into -3.
      ZARN_ASSERT(-b - 1 - fOut >= 0, "the angle tables' last bit lies below the output's");
      simulation::MPZ half;
      mpz_ui_pow_ui(half.value, 2, static_cast<unsigned long>(-b - 1 - fOut));
      mpz_add(value.value, value.value, half.value);
    }
    // A negative entry becomes its two's complement pattern, after the half unit is in: at width
    // 6, -3 is stored as 61.
    if (mpz_sgn(value.value) < 0) {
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

// One more than the operands Function reads for the same kind, which leaves one input for the
// enable.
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

// These counts must match the number of values Function appends for each kind.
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
