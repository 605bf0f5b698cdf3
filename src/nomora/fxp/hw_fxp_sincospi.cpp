// The fixed-point sine and cosine of pi x core. Input x and the enable;
// outputs sin(pi x) and cos(pi x), or one of them.
//
// The datapath reduces x (sin(pi x) has period 2) to an octant by three of
// its bits, folds odd octants so that the reduced argument y lies in
// [0, 1/4], reads sin(pi A) and cos(pi A) from two tables addressed by the
// top wA bits A of y, adds the low part z = pi (y - A) by the angle-sum
// identity with a short Taylor expansion of sin z and cos z, rounds, and
// selects +-sin or +-cos by the octant bits.

#include "nomora/fxp/hw_fxp_sincospi.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath_mpfr.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

const char* const kCore = "DMFxPSinCosPiX";

mqx::Format formatOf(const vorsk::FixedPoint& f) { return mqx::Format::fixed(f.width(), f.fraction(), f.sign()); }

// value * 2^f rounded to the nearest integer, ties to even.
simulation::MPZ scaledToInteger(mpfr_srcptr value, int f) {
  simulation::MPFR scaled(mpfr_get_prec(value));
  mpfr_mul_2si(scaled, value, f, MPFR_RNDN);
  simulation::MPZ out;
  mpfr_get_z(out.value, scaled, MPFR_RNDN);
  return out;
}

// The candidate each octant h q o takes: 0 sin(pi y), 1 -sin(pi y), 2
// cos(pi y), 3 -cos(pi y).
const std::vector<std::int64_t> kSineSelection{0, 2, 2, 0, 1, 3, 3, 1};
const std::vector<std::int64_t> kCosineSelection{2, 0, 1, 3, 3, 1, 0, 2};

} // namespace

DMFxPSinCosPiX::DMFxPSinCosPiX(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, int wA,
                               int functionSelect)
    : inputFormat(inputFormat), outputFormat(outputFormat), wA(wA), functionSelect(functionSelect) {}

DMFxPSinCosPiX::DMFxPSinCosPiX(const DMFxPSinCosPiX& other) = default;
DMFxPSinCosPiX& DMFxPSinCosPiX::operator=(const DMFxPSinCosPiX& other) = default;
DMFxPSinCosPiX::~DMFxPSinCosPiX() = default;

int DMFxPSinCosPiX::getClassId() { return m_classId.getId(); }
int DMFxPSinCosPiX::getTypeId() const { return getClassId(); }

int DMFxPSinCosPiX::countInputs() const { return 2; }
int DMFxPSinCosPiX::countOutputs() const { return functionSelect == 0 ? 2 : 1; }

void DMFxPSinCosPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t>, bool) {
  const mpfr_prec_t P = static_cast<mpfr_prec_t>(precisions.at(0));
  mpfr_srcptr x = in.at(0).fp;
  if (functionSelect == 0 || functionSelect == 1) {
    mpfr_ptr r = NumValue::allocateMPFR(P);
    if (mpfr_nan_p(x) || mpfr_inf_p(x)) {
      mpfr_set_nan(r);
    } else if (mpfr_zero_p(x) || mpfr_get_exp(x) >= P + 1) {
      // Every number of P bits at or beyond 2^P is an even integer.
      mpfr_set_zero(r, mpfr_signbit(x) ? -1 : 1);
    } else {
      simulation::MPFR product(1000);
      mpfr_const_pi(product, MPFR_RNDN);
      mpfr_mul(product, product, x, MPFR_RNDN);
      mpfr_sin(r, product, MPFR_RNDN);
    }
    out.emplace_back(r);
  }
  if (functionSelect == 0 || functionSelect == 2) {
    mpfr_ptr r = NumValue::allocateMPFR(P);
    simulation::MPFR product(2000);
    mpfr_const_pi(product, MPFR_RNDN);
    mpfr_mul(product, product, x, MPFR_RNDN);
    mpfr_cos(r, product, MPFR_RNDN);
    out.emplace_back(r);
  }
}

bool DMFxPSinCosPiX::decompose(CMathFunc* unit) {
  ZARN_ASSERT(inputFormat != nullptr && outputFormat != nullptr, "the sine and cosine of pi x have their formats");
  const int wX = inputFormat->width(), fXBits = inputFormat->fraction();
  const bool sX = inputFormat->sign();
  const int wO = outputFormat->width();
  const bool both = functionSelect == 0;
  const bool wantSin = functionSelect == 0 || functionSelect == 1;
  const bool wantCos = functionSelect == 0 || functionSelect == 2;
  const mqx::Format in = formatOf(*inputFormat), result = mqx::Format::fixed(wO, wO - 2, true);

  // What the datapath cannot serve, refused before a port is touched. The
  // datapath reads x with the core's own format and makes its results in
  // (wO, wO - 2, signed) only.
  const CFuncUnit::Port* xPort = unit->getInPort(0);
  if (xPort->getFormat().kind != mqx::Format::NONE && xPort->getFormat() != in)
    nomora::refuseFormat(kCore, nomora::formatText(*xPort),
                         "the input port " + xPort->getName() + " does not carry the core's format " + in.toString());
  if (fXBits <= wX && fXBits < 3)
    nomora::refuseFormat(kCore, in.toString(), "the input has fewer than 3 fraction bits");
  if (wA < 1) nomora::refuseFormat(kCore, in.toString(), "the table address has no bits (wA " + std::to_string(wA) + ")");
  if (wO < 3) nomora::refuseFormat(kCore, result.toString(), "the result has fewer than 3 bits");
  for (int k = 0; k < countOutputs(); ++k) {
    const CFuncUnit::Port* port = unit->getOutPort(k);
    if (port->getFormat().kind != mqx::Format::NONE && port->getFormat() != result)
      nomora::refuseFormat(kCore, nomora::formatText(*port),
                           "the output port " + port->getName() + " does not carry the core's format " +
                               result.toString());
  }
  std::vector<nomora::ResultBinding> bindings;
  if (wantSin) bindings.push_back({0, "RSin_uid%d", "", wO - 1, 0, false, mqx::Format(), "outSinN!=NULL", ""});
  if (wantCos)
    bindings.push_back({both ? 1 : 0, "RCos_uid%d", "", wO - 1, 0, false, mqx::Format(), "outCosN!=NULL", ""});
  nomora::FxPOutputStage stage(unit, kCore, bindings);

  // 1. The ports.
  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  vorsk::Signal* x = new vorsk::Signal(model, unit->getInPort(0)->disconnectAndGetOldNet(),
                                       model->adoptType(new vorsk::FixedPoint(*inputFormat)), "x", base);
  vorsk::Signal* en = new vorsk::Signal(model, unit->getInPort(1)->disconnectAndGetOldNet(),
                                        model->adoptType(new vorsk::FixedPoint(1, 0, false)), "enableSignal", base);
  vorsk::FixedPoint* fX = inputFormat;
  // 2.
  if (fX->fraction() > fX->width())
    ::zarn_assert_handler("fX->fraction()<=fX->width()", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "FXPSinCos: Input width sould be whider or equal to fraction width");
  const int f = fXBits;

  // 3. The reduction bits: h of weight 1, q of 1/2, o of 1/4, and y0 the
  // bits below 1/4.
  vorsk::Signal* h = nullptr;
  if (f < wX)
    h = of(x, f, "h");
  else if (sX)
    h = msbU(x, "h");
  else
    h = zero(model, "h", base);
  vorsk::Signal* q = of(x, f - 1, "q");
  vorsk::Signal* o = of(x, f - 2, "o");
  vorsk::FixedPoint yType(f - 2, f, false);
  vorsk::Signal* y0 = rangeS(x, &yType, true, "y0");

  // 4. Odd octants fold: y = 1/4 - y0, which wraps to 0 for y0 = 0 (the
  // flag full then marks y = 1/4).
  vorsk::FixedPoint quarterType(1, 2, false);
  vorsk::Signal* quarter = constant(model, &quarterType, 1, "oneOverFour", base);
  vorsk::Signal* t = sub(quarter, y0, en, "y1Full");
  vorsk::Signal* e = of(t, t->fxp()->fraction() - 2, "oneOverFourPosition");
  vorsk::Signal* full = And(o, e, en, "oneOverFourWhenOct");
  vorsk::Signal* y1 = rangeS(t, &yType, true, "y1");
  vorsk::Signal* y = mux(y0, y1, o, en, "y");

  // 5.
  const int widthA = wA;
  if (widthA > y->fxp()->width())
    ::zarn_assert_handler("widthA<=y->fxp()->width()", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "width of A must be smaller or equal to width of y");

  // 6. The split.
  const bool allOfY = wA == y->fxp()->width();
  vorsk::FixedPoint aType(wA, wA + 2, false);
  vorsk::Signal* a = rangeS(y, &aType, false, "a");

  // The precisions. The results have fR = wO - 2 fraction bits. With A all
  // of y the tables hold the results rounded to nearest at fR bits.
  // Otherwise the tables and every term are computed with G guard bits
  // (fG = fR + G), the sums carry F = fG + 4 + terms bits, and one rounding
  // to nearest ends them: the errors before it stay below 2^-(fR + 1), so
  // that each result is faithful. The low part z = pi (y - A) lies in
  // [0, zMax), zMax = pi 2^-(wA + 2).
  const int fR = wO - 2;
  constexpr int G = 2;
  const int fG = fR + G;
  const double log2ZMax = std::log2(3.14159265358979323846) - (wA + 2);
  // Terms below 2^-(fG + 3) are left out: each series then misses less.
  const double log2Threshold = -(fG + 3.0);
  // The low part matters when pi zMax (the largest of cos(pi A) z) reaches
  // 2^-(fG + 2).
  const bool lowPart = !allOfY && log2ZMax > -(fG + 2.0);
  // z^k / k! for k >= 2, while above the threshold: even k into
  // c = 1 - cos z, odd k into s = z - sin z.
  int highestTerm = 1;
  if (lowPart)
    for (int k = 2;; ++k) {
      const double log2Term = k * log2ZMax - std::lgamma(k + 1.0) / std::log(2.0);
      if (log2Term <= log2Threshold) break;
      highestTerm = k;
    }
  const int terms = highestTerm - 1;
  const int F = fG + 4 + (terms > 1 ? static_cast<int>(std::ceil(std::log2(terms))) : 0);
  // Bits of a value below 2^e of F fraction bits (and a sign bit).
  auto fixedBelow = [&](int e, bool sign) { return vorsk::FixedPoint(std::max(1, F + e) + (sign ? 1 : 0), F, sign); };
  // x times the constant c > 0, floored at F fraction bits.
  auto scaled = [&](vorsk::Signal* s, mpfr_srcptr c, const std::string& name) {
    const vorsk::FixedPoint* sf = s->fxp();
    const int bits = F - (sf->fraction() - sf->width()) + static_cast<int>(mpfr_get_exp(c));
    vorsk::Signal* r = fxpCstMult(s, c, std::max(1, bits), en, name, false, -1);
    ZARN_ASSERT(r->fxp()->fraction() == F || bits < 1, "a constant product has F fraction bits");
    return r;
  };

  // 7.-9. The tables of sin(pi A) and cos(pi A), and sqrt(2)/2 for y = 1/4.
  const int tf = allOfY ? fR : fG;
  const int cosWidth = tf + 1;
  vorsk::FixedPoint sinTableType(tf, tf, false), cosTableType(cosWidth, tf, false);
  std::vector<simulation::MPZ> sines, cosines;
  {
    simulation::MPFR pi(1000), angle(1000), value(1000);
    mpfr_const_pi(pi, MPFR_RNDN);
    for (long i = 0; i < (1L << wA); ++i) {
      mpfr_mul_si(angle, pi, i, MPFR_RNDN);
      mpfr_div_2si(angle, angle, wA + 2, MPFR_RNDN);
      mpfr_sin(value, angle, MPFR_RNDN);
      sines.push_back(scaledToInteger(value, tf));
      mpfr_cos(value, angle, MPFR_RNDN);
      cosines.push_back(scaledToInteger(value, tf));
    }
  }
  vorsk::Signal* sinTable = table(a, sines, &sinTableType, en, "sinPiAT", true);
  vorsk::Signal* cosTable = table(a, cosines, &cosTableType, en, "cosPiAT", true);
  simulation::MPZ halfSqrt2;
  {
    simulation::MPFR v(1000);
    mpfr_sqrt_ui(v, 2, MPFR_RNDN);
    mpfr_div_2ui(v, v, 1, MPFR_RNDN);
    halfSqrt2 = scaledToInteger(v, tf);
  }
  vorsk::Signal* cstSin = constant(model, &sinTableType, halfSqrt2, "cstPiO4Sin", base);
  vorsk::Signal* cstCosBits = conc(zero(model, std::string(), base), cstSin, "cstPiO4Cos");
  vorsk::Signal* cstCos = reinterpret(cstCosBits, &cosTableType, "cstPiO4Cosr");
  vorsk::Signal* sinA = mux(sinTable, cstSin, full, en, "sinPiA");
  vorsk::Signal* cosA = mux(cosTable, cstCos, full, en, "cosPiA");

  // 10. The low part, by the angle sum: with c = 1 - cos z and s = z - sin z,
  //   sin(pi y) = sin(pi A) + cos(pi A) z - sin(pi A) c - cos(pi A) s,
  //   cos(pi y) = cos(pi A) - sin(pi A) z - cos(pi A) c + sin(pi A) s.
  // c and s are small: the table values that multiply them are cut to the
  // bits that matter at F.
  vorsk::Signal* sinY = sinA;
  vorsk::Signal* cosY = cosA;
  if (lowPart) {
    vorsk::FixedPoint zPreType(f - wA - 2, f, false);
    vorsk::Signal* zPre = rangeS(y, &zPreType, false, "zPreMul");
    simulation::MPFR pi(1000);
    mpfr_const_pi(pi, MPFR_RNDN);
    // z at fG + 3 fraction bits: the top bits of the product of zPre
    // (fraction f, wA + 2 bits below its point lead) and pi.
    vorsk::Signal* z = fxpCstMult(zPre, pi, std::max(1, fG + 3 - wA), en, "z", false, -1);
    vorsk::FixedPoint lowType = fixedBelow(-wA, false);
    vorsk::Signal* cosAZ = rangeS(mult(cosA, z, en, "cosAsinZFull"), &lowType, false, "cosAsinZ");
    vorsk::Signal* sinAZ = rangeS(mult(sinA, z, en, "sinAsinZFull"), &lowType, false, "sinAsinZ");
    sinY = add(sinA, cosAZ, en, "sinPiXRLinear");
    cosY = sub(cosA, sinAZ, en, "cosPiXRLinear");
    if (terms > 0) {
      // The powers z^k, floored at F fraction bits (z^k < 2^-(k wA)).
      std::vector<vorsk::Signal*> powers(static_cast<std::size_t>(highestTerm) + 1, nullptr);
      powers[1] = z;
      for (int k = 2; k <= highestTerm; ++k) {
        vorsk::FixedPoint powerType = fixedBelow(-k * wA, false);
        vorsk::Signal* product = k == 2 ? mult(z, z, en, "zSqrFull")
                                        : mult(powers[static_cast<std::size_t>(k - 2)], powers[2], en,
                                               "zPow" + std::to_string(k) + "Full");
        powers[static_cast<std::size_t>(k)] =
            rangeS(product, &powerType, false, k == 2 ? std::string("zSqr") : "zPow" + std::to_string(k));
      }
      // The terms z^k / k! and their alternating sums c and s.
      vorsk::Signal* c = nullptr;
      vorsk::Signal* sTerm = nullptr;
      simulation::MPFR factorial(200), inverse(200);
      mpfr_set_ui(factorial, 1, MPFR_RNDN);
      for (int k = 2; k <= highestTerm; ++k) {
        mpfr_mul_ui(factorial, factorial, static_cast<unsigned long>(k), MPFR_RNDN);
        mpfr_ui_div(inverse, 1, factorial, MPFR_RNDN);
        const std::string name = k == 2 ? std::string("zSqrO2") : k == 3 ? std::string("zCubeOverSix")
                                                                         : "zPow" + std::to_string(k) + "OverFact";
        vorsk::Signal* term = scaled(powers[static_cast<std::size_t>(k)], inverse, name);
        vorsk::Signal*& sum = k % 2 == 0 ? c : sTerm;
        const bool minus = (k / 2) % 2 == 0;  // z^4 / 4! and z^5 / 5! go against z^2 / 2! and z^3 / 3!
        sum = sum == nullptr ? term
                             : minus ? sub(sum, term, en, std::string()) : add(sum, term, en, std::string());
      }
      // Each correction: the table value cut to F - e fraction bits for a
      // factor below 2^-e, times the factor, floored at F.
      auto correction = [&](vorsk::Signal* tableValue, bool cosine, vorsk::Signal* factor, int e,
                            const std::string& name) {
        const int r = std::min(tf, std::max(1, F - e));
        vorsk::FixedPoint cutType(r + (cosine ? 1 : 0), r, false);
        vorsk::Signal* cut = rangeS(tableValue, &cutType, false, name + "Table");
        vorsk::FixedPoint productType = fixedBelow(-e, true);
        return rangeS(mult(cut, factor, en, name + "Full"), &productType, false, name);
      };
      // c < zMax^2 / 2 and s < zMax^3 / 6.
      const int eC = static_cast<int>(std::floor(-(2 * log2ZMax - 1.0)));
      const int eS = static_cast<int>(std::floor(-(3 * log2ZMax - std::log2(6.0))));
      vorsk::Signal* sinAC = correction(sinA, false, c, eC, "sinACosZ");
      vorsk::Signal* cosAC = correction(cosA, true, c, eC, "cosACosZ");
      sinY = sub(sinY, sinAC, en, std::string());
      cosY = sub(cosY, cosAC, en, std::string());
      if (sTerm) {
        vorsk::Signal* cosAS = correction(cosA, true, sTerm, eS, "cosASinZ");
        vorsk::Signal* sinAS = correction(sinA, false, sTerm, eS, "sinASinZ");
        sinY = sub(sinY, cosAS, en, std::string());
        cosY = add(cosY, sinAS, en, std::string());
      }
    }
  }

  // 11. The rounding to nearest at fR fraction bits (none when the tables
  // hold the rounded results), then the negatives.
  vorsk::FixedPoint resultType(wO, fR, true);
  std::vector<vorsk::Signal*> rounded;
  const char* const roundedNames[] = {"sinPiXRFPR", "cosPiXRFPR"};
  const char* const widenedNames[] = {"sinPiXRF", "cosPiXRF"};
  std::vector<vorsk::Signal*> candidates{sinY, cosY};
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (allOfY) {
      rounded.push_back(rangeSE(candidates[k], &resultType, en, roundedNames[k], true, true));
    } else {
      vorsk::FixedPoint oneRndType(1, fR + 1, false);
      vorsk::Signal* half = constant(model, &oneRndType, 1, "cstOneRnd", base);
      rounded.push_back(rangeS(add(candidates[k], half, en, widenedNames[k]), &resultType, false, roundedNames[k]));
    }
  }
  vorsk::Signal* mSin =
      rangeS(sub(zero(model, std::string(), base), rounded[0], en, "mSinPiXR"), &resultType, false, "mSinPiXRFPR");
  vorsk::Signal* mCos =
      rangeS(sub(zero(model, std::string(), base), rounded[1], en, "mCosPiXR"), &resultType, false, "mCosPiXRFPR");
  std::vector<vorsk::Signal*> values{rounded[0], mSin, rounded[1], mCos};

  // 13. The selection by the octant bits h q o.
  vorsk::Unsigned selBitsType(3), selType(2);
  vorsk::Signal* sel = conc(h, q, o, "allBitsSelRR", &selBitsType);
  vorsk::Signal* muxSelSin = table(sel, kSineSelection, &selType, en, "muxSelSin", false);
  vorsk::Signal* muxSelCos = table(sel, kCosineSelection, &selType, en, "muxSelCos", false);

  // 14. The results.
  std::size_t k = 0;
  if (wantSin) stage.bind(k++, mux(values[0], values[1], values[2], values[3], muxSelSin, en, "outSin"));
  if (wantCos) stage.bind(k, mux(values[0], values[1], values[2], values[3], muxSelCos, en, "outCos"));
  return true;
}
