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
  vorsk::Signal* zPre = nullptr;
  if (!allOfY) {
    vorsk::FixedPoint zPreType(f - wA - 2, f, false);
    zPre = rangeS(y, &zPreType, false, "zPreMul");
  }

  // 7.-9. The tables of sin(pi A) and cos(pi A), and sqrt(2)/2 for y = 1/4.
  const int tf = allOfY ? wO + 1 : wO - 2;
  const int cosWidth = allOfY ? wO + 2 : wO - 1;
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

  // 10. The low part.
  vorsk::Signal* sinY = sinA;
  vorsk::Signal* cosY = cosA;
  if (!allOfY) {
    const bool linearOnly = 2 * wA + 4 >= f + 3;
    const bool withCube = 3 * wA - 3 < f;
    const int S = linearOnly ? f - 1 - wA : 5;
    simulation::MPFR pi(1000);
    mpfr_const_pi(pi, MPFR_RNDN);
    vorsk::Signal* z = fxpCstMult(zPre, pi, S + f - 2, en, "z", false, -1);
    if (linearOnly) {
      vorsk::Signal* sinAZ = mult(sinA, z, en, "sinAsinZ");
      vorsk::Signal* cosAZ = mult(cosA, z, en, "cosAsinZ");
      sinY = add(sinA, cosAZ, en, "sinPiXR");
      cosY = sub(cosA, sinAZ, en, "cosPiXR");
    } else {
      const int g = f - wA + 3;
      const vorsk::FixedPoint* zf = z->fxp();
      vorsk::FixedPoint ziType(g, zf->fraction() - (zf->width() - g), false);
      vorsk::Signal* zi = rangeS(z, &ziType, false, "zInSquarer");
      vorsk::Signal* z2 = mult(zi, zi, en, "zSqrFull");
      const int n2 = f - wA + 2;
      const vorsk::FixedPoint* z2f = z2->fxp();
      const int f2 = z2f->fraction() - (z2f->width() - n2);
      vorsk::FixedPoint zSqrType(n2, f2, false), zSqrO2Type(n2, f2 + 1, false);
      vorsk::Signal* zSqr = topRange(z2, n2, &zSqrType, "zSqr");
      vorsk::Signal* zSqrO2 = reinterpret(zSqr, &zSqrO2Type, "zSqrO2");
      vorsk::FixedPoint oneType(1, 0, false);
      vorsk::Signal* cosZ = sub(constant(model, &oneType, 1, "cstOne", base), zSqrO2, en, "cosZ");
      vorsk::Signal* sinZ = z;
      if (withCube) {
        const int c = f + 3 * (2 - wA);
        vorsk::Signal* z2c = topRangeS(z2, c, "zSqrForCube");
        vorsk::Signal* zc = topRangeS(z, c, "zSqrForCube");
        vorsk::Signal* z3 = mult(z2c, zc, en, "zCubeFull");
        vorsk::Signal* z3c = topRangeS(z3, c, "zCube");
        vorsk::Signal* z3o6 = fxpCstMult(z3c, 1.0 / 6.0, c, en, "zCubeOverSix", false, -1);
        sinZ = topRangeS(sub(z, z3o6, en, "sinZFull"), z->fxp()->width(), "sinZ");
      }
      vorsk::Signal* sinACosZ = mult(sinA, cosZ, en, "sinACosZ");
      vorsk::Signal* cosACosZ = mult(cosA, cosZ, en, "cosACosZ");
      vorsk::Signal* sinASinZ = mult(sinA, sinZ, en, "sinAsinZ");
      vorsk::Signal* cosASinZ = mult(cosA, sinZ, en, "cosAsinZ");
      sinY = add(sinACosZ, cosASinZ, en, "sinPiXR");
      cosY = sub(cosACosZ, sinASinZ, en, "cosPiXR");
    }
  }

  // 11. The negatives.
  vorsk::Signal* mSinY = sub(zero(model, std::string(), base), sinY, en, "mSinPiXR");
  vorsk::Signal* mCosY = sub(zero(model, std::string(), base), cosY, en, "mCosPiXR");

  // 12. The output precision: a floor onto (wO, wO - 2) when the tables
  // hold all of y, else a floor one bit finer, half a unit added and a
  // floor again, which rounds to nearest.
  vorsk::FixedPoint F(allOfY ? wO : wO + 1, allOfY ? wO - 2 : wO - 1, true);
  std::vector<vorsk::Signal*> values{sinY, mSinY, cosY, mCosY};
  const char* const names[] = {"sinPiXRF", "mSinPiXRF", "cosPiXRF", "mCosPiXRF"};
  const char* const roundedNames[] = {"sinPiXRFPR", "mSinPiXRFPR", "cosPiXRFPR", "mCosPiXRFPR"};
  vorsk::FixedPoint resultType(wO, wO - 2, true), oneRndType(1, wO - 1, false);
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = rangeSE(values[k], &F, en, names[k], true, true);
    if (!allOfY) {
      vorsk::Signal* half = constant(model, &oneRndType, 1, "cstOneRnd", base);
      values[k] = rangeS(add(values[k], half, en, std::string()), &resultType, false, roundedNames[k]);
    }
  }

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
