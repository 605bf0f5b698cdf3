// The fixed-point divider core: x / y of two fixed-point numbers, both signed
// or both unsigned. Inputs x, y and the enable; one output.

#include "nomora/fxp/hw_fxp_div.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

const char* const kCore = "DMFxPDiv";
const char* const kCache = "inv1o1pX.cache";

// A divider keeps its own copy of each format it is given, and the copies of a
// divider share them, so no divider can free them: the copies live here, for
// the life of the library, and nothing is lost.
vorsk::FixedPoint* keepCopy(const vorsk::FixedPoint* format) {
  if (!format) return nullptr;
  static std::mutex mutex;
  static std::deque<std::unique_ptr<vorsk::FixedPoint>> copies;
  std::lock_guard<std::mutex> lock(mutex);
  copies.push_back(std::make_unique<vorsk::FixedPoint>(*format));
  return copies.back().get();
}

simulation::MPZ patternOf(const mpz_class& value) { return simulation::MPZ(value.get_mpz_t()); }

mqx::Format formatOf(const vorsk::FixedPoint& f) { return mqx::Format::fixed(f.width(), f.fraction(), f.sign()); }

// The direct reciprocal table of a normalised divisor 1 + i 2^-n: word i is
// 2^w / (1 + i 2^-n), the reciprocal and the scaling each rounded to
// nearest, then rounded to the nearest integer. The numbers carry 64 bits
// beyond the word (at least 128) so that each word is the nearest integer.
std::vector<simulation::MPZ> reciprocalWords(int n, int w) {
  const mpfr_prec_t precision = std::max<mpfr_prec_t>(128, w + 64);
  mpfr_t d, r;
  mpfr_init2(d, precision);
  mpfr_init2(r, precision);
  std::vector<simulation::MPZ> words;
  const long count = 1l << n;
  for (long i = 0; i < count; ++i) {
    mpfr_set_si_2exp(d, i, -n, MPFR_RNDN);
    mpfr_add_ui(d, d, 1, MPFR_RNDN);
    mpfr_ui_div(r, 1, d, MPFR_RNDN);
    mpfr_mul_2si(r, r, w, MPFR_RNDN);
    mpfr_rint(r, r, MPFR_RNDN);
    mpz_class word;
    mpfr_get_z(word.get_mpz_t(), r, MPFR_RNDN);
    words.push_back(patternOf(word));
  }
  mpfr_clear(d);
  mpfr_clear(r);
  return words;
}

} // namespace

DMFxPDiv::DMFxPDiv(vorsk::FixedPoint* dividendFormat, vorsk::FixedPoint* divisorFormat, vorsk::FixedPoint* resultFormat)
    : m_dividendFormat(keepCopy(dividendFormat)), m_divisorFormat(keepCopy(divisorFormat)),
      m_resultFormat(keepCopy(resultFormat)) {}

DMFxPDiv::DMFxPDiv(const DMFxPDiv& other) = default;
DMFxPDiv& DMFxPDiv::operator=(const DMFxPDiv& other) = default;
DMFxPDiv::~DMFxPDiv() = default;

int DMFxPDiv::getClassId() { return m_classId.getId(); }
int DMFxPDiv::getTypeId() const { return getClassId(); }

void DMFxPDiv::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                        std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions.at(0)));
  const double y = mpfr_get_d(in.at(1).fp, MPFR_RNDN);
  if (y != 0.0) {
    mpfr_div(r, in.at(0).fp, in.at(1).fp, roundings.at(0));
  } else if (mpfr_get_d(in.at(0).fp, MPFR_RNDN) >= 0.0 || !m_resultFormat || !m_resultFormat->sign()) {
    mpfr_set_inf(r, 1);
  } else {
    // A negative dividend over zero: the most negative value of the result,
    // as the datapath gives it. (An infinity of that sign would be taken to
    // the format's largest value where results are fitted to fixed point.)
    mpfr_set_si_2exp(r, -1, m_resultFormat->width() - 1 - m_resultFormat->fraction(), MPFR_RNDN);
  }
  out.emplace_back(r);
}

bool DMFxPDiv::decompose(CMathFunc* unit) {
  CFuncUnit::Port* portX = unit->getInPort(0);
  CFuncUnit::Port* portY = unit->getInPort(1);
  CFuncUnit::Port* portR = unit->getOutPort(0);
  if (!portX->isFixedPoint() || !portY->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFxPDiv: input format unsupported");
  const vorsk::FixedPoint dividend(portX->getW(), portX->getWF(), portX->isSigned());
  const vorsk::FixedPoint divisor(portY->getW(), portY->getWF(), portY->isSigned());
  m_dividendFormat = keepCopy(&dividend);
  m_divisorFormat = keepCopy(&divisor);
  if (!portR->isFixedPoint())
    nomora::refuseFormat(kCore, nomora::formatText(*portR), "the result port is not fixed point");
  const vorsk::FixedPoint quotient(portR->getW(), portR->getWF(), portR->isSigned());
  m_resultFormat = keepCopy(&quotient);
  const bool valid = dividend.sign() == divisor.sign();
  if (!valid)
    ::zarn_assert_handler("valid", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "Mixed signed inputs are not supported in FXPDiv");
  const int s = dividend.sign() ? 1 : 0;
  const int wx = dividend.width(), fx = dividend.fraction(), wy = divisor.width(), fy = divisor.fraction();
  const int wo = quotient.width(), fo = quotient.fraction();
  // Formats served.
  if (wx < 1 || wy < 1 || wo < 1)
    nomora::refuseFormat(kCore, nomora::formatText(*portR), "a port without bits");
  if (quotient.sign() != dividend.sign())
    nomora::refuseFormat(kCore, nomora::formatText(*portR),
                         std::string("the result is ") + (quotient.sign() ? "signed" : "unsigned") +
                             " where the operands are not");
  // The quotient is computed with its own integer bits I and the port's
  // fraction count: wi bits, then fitted to the port's wo.
  const int integerBits = wx - fx + fy + s;
  const int wi = integerBits + fo;
  if (wi < 1 + s)
    nomora::refuseFormat(kCore, nomora::formatText(*portR),
                         "the quotient's " + std::to_string(integerBits) + " integer bits and the result's " +
                             std::to_string(fo) + " fraction bits leave fewer than " + std::to_string(1 + s) +
                             " bits");
  const bool directTable = wy - 1 <= 11;
  const TabGenParams request = getTableParams(wi);
  if (!directTable)
    nomora::requireCacheTable(kCore, formatOf(dividend).toString() + " / " + formatOf(divisor).toString() + " to " +
                                         formatOf(quotient).toString(),
                              request, kCache, wy - 1);
  nomora::FxPOutputStage stage(unit, kCore, {{0, "fxpDiv_uid%d", "", wo - 1, 0, true, mqx::Format(), "", ""}});

  // 2. Signals on the former nets.
  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  auto* x = new vorsk::Signal(model, portX->disconnectAndGetOldNet(), model->adoptType(new vorsk::FixedPoint(dividend)),
                              "x", base);
  auto* y = new vorsk::Signal(model, portY->disconnectAndGetOldNet(), model->adoptType(new vorsk::FixedPoint(divisor)),
                              "y", base);
  auto* en = new vorsk::Signal(model, unit->getInPort(2)->disconnectAndGetOldNet(),
                               model->adoptType(new vorsk::Boolean()), "enableSignal", base);
  auto U = [&](int n) { return model->newType(mqx::Format::fixed(n, 0, false)); };

  // 3. The divisor's magnitude; the most negative divisor gives 1 and zeros,
  // read as 2^(wy-1).
  vorsk::Signal* msbY = msb(y, "msbY");
  vorsk::Signal* yMagnitude = y;
  if (s) {
    vorsk::Signal* yPSE = Xor(y, CastSigned(msbY), en, "yPSE");
    vorsk::Signal* yPSEA = add(yPSE, msbU(y, "msbYU"), en, "yPSEA");
    yMagnitude = range(yPSEA, wy - 1, 0, model->adoptType(new vorsk::FixedPoint(divisor)), "yPS");
  }

  // 4. Normalisation: 1 + f with f the bits after the leading one.
  // A one-bit divisor has no bits after its leading one: its magnitude is 0
  // or 1, whose reciprocal is the exact one.
  vorsk::Signal* zCount = lzc(yMagnitude, en, "zCount");
  vorsk::Signal* normY = leftShift(yMagnitude, zCount, wy, en, "normY");
  vorsk::Signal* normYNoLeadOne = nullptr;
  vorsk::Signal* normYIsOne = nullptr;
  if (wy >= 2) {
    normYNoLeadOne = range(normY, wy - 2, 0, model->adoptType(new vorsk::Fraction(wy - 1, false)), "normYNoLeadOne");
    normYIsOne = And(msbU(normY, "normYIsOneC2"), compareEQ(normYNoLeadOne, zero(model, "", base), en, "normYIsOneC2"),
                     en, "normYIsOne");
  } else {
    normYIsOne = one(model, "normYIsOne", base);
  }
  vorsk::Signal* yIsZero = compareEQ(y, zero(model, "", base), en, "yIsZero");

  // 5. The reciprocal of 1 + f: an unsigned integer of wi + 1 bits close to
  // 2^wi / (1 + f).
  vorsk::Signal* reciprocal = nullptr;
  if (wy < 2) {
    reciprocal = constant(model, U(wi + 1), patternOf(mpz_class(1) << wi), "invResPostOneHandling", base);
  } else if (directTable) {
    reciprocal = table(normYNoLeadOne, reciprocalWords(wy - 1, wi), U(wi + 1), en, "invResPostOneHandling", true);
  } else {
    const std::unique_ptr<TableGeneratorOutput> coefficients(
        tableGenerator(normYNoLeadOne, en, TableGeneratorOptions(request, false, kCache), "invTabGen"));
    const int a = coefficients->addressBits;
    // The bits below the address, at their own weights.
    vorsk::FixedPoint argumentType(wy - 1 - a, wy - 1, false);
    vorsk::Signal* yPPolyEval = range(normYNoLeadOne, wy - 2 - a, 0, &argumentType, "yPPolyEval");
    vorsk::Signal* p = polynomialEvaluator(yPPolyEval, coefficients->coefficients, en, "invPolyEval");
    const int L = p->fxp()->fraction();
    if (L < wi)
      reciprocal = conc(range(p, L, 0, nullptr, "upperChunk"),
                        constant(model, U(wi - L), std::int64_t{0}, "zPadding", base), "fxpInverseRes");
    else
      reciprocal = range(p, L, L - wi, U(wi + 1), "fxpInverseRes");
  }

  // 6. The exact reciprocal of a power of two.
  vorsk::Signal* oneInvRes = constant(model, U(wi + 1), patternOf(mpz_class(1) << wi), "oneInvRes", base);
  vorsk::Signal* invRes = mux(reciprocal, oneInvRes, normYIsOne, en, "invResPostOneHandling2");

  // 7. The shift back: wy + s - 1 less the leading zeros.
  const int countValue = wy + s - 1;
  vorsk::Signal* cWOut = constant(
      model, U(std::max(1, static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(countValue))))),
      std::int64_t{countValue}, "cWOut", base);
  vorsk::Signal* rShiftCount = CastUnsigned(sub(cWOut, zCount, en, "rShiftCount"), "rShiftCount");

  // 8. The dividend's sign moved onto it: -x for a negative divisor.
  vorsk::Signal* xSigned = x;
  if (s) {
    vorsk::Signal* xPSX = Xor(x, CastSigned(msbY), en, "xPSX");
    vorsk::Signal* zMsbY0 = conc(zero(model, "", base), of(msbY, 0, "msbY0"), "zMsbY0",
                                 model->adoptType(new vorsk::Signed(2)));
    xSigned = add(CastSigned(xPSX), zMsbY0, en, "xPSXE");
    // -x takes wx + 1 bits; the sum of a one-bit dividend with the two-bit
    // correction has one more, which the scaling below does not count.
    if (mqx::Format::of(xSigned->getType()).w > wx + 1)
      xSigned = range(xSigned, wx, 0, model->adoptType(new vorsk::Signed(wx + 1)), "xPSXER");
  }

  // 9, 10. The product and the shift back. The shifter reads every bit of
  // its amount, so that the largest amount, wy + s - 1, is never wrapped.
  vorsk::Signal* product = mult(xSigned, invRes, en, "prodXInvY");
  if (s) {
    const mqx::Format pf = mqx::Format::of(product->getType());
    product = range(product, pf.w - 2, 0, model->newType(mqx::Format::fixed(pf.w - 1, pf.f, pf.s)), "rightShiftInput");
  }
  const int amountBits = mqx::Format::of(rShiftCount->getType()).w;
  vorsk::Signal* shifted = rightShiftNoSticky(product, rShiftCount, amountBits, en, "prodPostRightShift");
  const int W = mqx::Format::of(shifted->getType()).w;

  // 11. Rounding half up; an unsigned row of all ones is not incremented.
  vorsk::Signal* kept = range(shifted, W - 2, W - wi - 2, U(wi + 1), "prodPostRightShiftPost");
  vorsk::Signal* increment = s ? one(model, "", base)
                               : And(inv(AndR(kept, en, "allOnes"), en, "invAllOnes"), one(model, "", base), en,
                                     "addOp2");
  vorsk::Signal* roundedFull = add(kept, increment, en, "prodPostRightShiftPostRnd");
  vorsk::Signal* rounded = range(roundedFull, wi, 1, U(wi), "prodPostRightShiftPostRndRange");

  // The quotient in the port's wo bits: extended, or saturated to the
  // port's range.
  vorsk::Signal* fitted = rounded;
  const mpz_class allOnes = (mpz_class(1) << wo) - 1;
  const mpz_class largest = s ? mpz_class((mpz_class(1) << (wo - 1)) - 1) : allOnes;
  const mpz_class mostNegative = s ? mpz_class(mpz_class(1) << (wo - 1)) : mpz_class(0);
  if (wi < wo) {
    fitted = s ? signExtend(reinterpret(rounded, model->adoptType(new vorsk::Signed(wi)), "quotientS"), wo,
                            "quotientFitted")
               : conc(constant(model, U(wo - wi), std::int64_t{0}, "quotientPad", base), rounded, "quotientFitted");
  } else if (wi > wo) {
    vorsk::Signal* low = range(rounded, wo - 1, 0, U(wo), "quotientLow");
    vorsk::Signal* cstMax = constant(model, U(wo), patternOf(largest), "quotientMax", base);
    if (s) {
      vorsk::Signal* q = reinterpret(rounded, model->adoptType(new vorsk::Signed(wi)), "quotientS");
      vorsk::Signal* above =
          compareGT(q, constant(model, model->adoptType(new vorsk::Signed(wo)), patternOf(largest), "quotientMaxS", base),
                    en, "quotientAbove");
      vorsk::Signal* below = compareLT(
          q, constant(model, model->adoptType(new vorsk::Signed(wo)), patternOf(mostNegative), "quotientMinS", base), en,
          "quotientBelow");
      vorsk::Signal* cstMin = constant(model, U(wo), patternOf(mostNegative), "quotientMin", base);
      fitted = mux(low, cstMax, cstMin, cstMax, conc(below, above, "quotientRange"), en, "quotientFitted");
    } else {
      vorsk::Signal* above = OrR(range(rounded, wi - 1, wo, nullptr, "quotientHigh"), en, "quotientAbove");
      fitted = mux(low, cstMax, above, en, "quotientFitted");
    }
  }

  // 12. Division by zero saturates by the dividend's sign.
  vorsk::Signal* overflowValue = nullptr;
  if (s)
    overflowValue = mux(constant(model, U(wo), patternOf(largest), "cstValOvfPos", base),
                        constant(model, U(wo), patternOf(mostNegative), "cstValOvfneg", base), msbU(x, "signX"), en,
                        "cstOvf");
  else
    overflowValue = constant(model, U(wo), std::int64_t{-1}, "cstValOvf", base);
  vorsk::Signal* resFinal = mux(fitted, overflowValue, yIsZero, en, "resFinal");

  // 13. The output.
  stage.bind(0, resFinal);
  return true;
}
