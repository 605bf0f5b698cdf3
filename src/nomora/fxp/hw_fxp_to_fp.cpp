// The fixed-to-floating conversion core: a fixed-point number to an IEEE
// number of wE exponent and wF fraction bits. Input x and the enable; one
// output.

#include "nomora/fxp/hw_fxp_to_fp.h"

#include <algorithm>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The constant v in the fewest bits: unsigned when v >= 0 (at least one
// bit), signed otherwise.
vorsk::Signal* integerConstant(vorsk::GenericModel* model, long long v, const std::string& name,
                               const std::string& base) {
  const int bits = v >= 0 ? std::max(1, static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(v))))
                          : static_cast<int>(simulation::bitsForValue(simulation::MPZ(static_cast<simulation::SINT>(v))));
  vorsk::FixedPoint type(bits, 0, v < 0);
  return constant(model, &type, static_cast<std::int64_t>(v), name, base);
}

} // namespace

DMFxPToFP::DMFxPToFP(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFxPToFP::DMFxPToFP(const DMFxPToFP& other) = default;
DMFxPToFP& DMFxPToFP::operator=(const DMFxPToFP& other) = default;
DMFxPToFP::~DMFxPToFP() = default;

int DMFxPToFP::getClassId() { return m_classId.getId(); }
int DMFxPToFP::getTypeId() const { return getClassId(); }

// The datapath's one rounding: to nearest, a value midway between two
// numbers of the precision going away from zero, whatever rounding mode
// the caller asks for. A midpoint is a value that the precision plus one
// bit holds exactly and the precision does not.
void DMFxPToFP::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t>, bool) {
  const auto p = static_cast<mpfr_prec_t>(precisions.at(0));
  mpfr_srcptr x = in.at(0).fp;
  mpfr_ptr r = NumValue::allocateMPFR(p);
  mpfr_t wider;
  mpfr_init2(wider, p + 1);
  const bool inexact = mpfr_set(r, x, MPFR_RNDN) != 0;
  const bool midpoint = inexact && mpfr_set(wider, x, MPFR_RNDN) == 0;
  mpfr_clear(wider);
  if (midpoint) mpfr_set(r, x, MPFR_RNDA);
  out.emplace_back(r);
}

bool DMFxPToFP::decompose(CMathFunc* unit) {
  CFuncUnit::Port* portX = unit->getInPort(0);
  CFuncUnit::Port* portR = unit->getOutPort(0);
  if (!portX->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFxPToFP: input format unsupported");
  m_w = portX->getW();
  m_f = portX->getWF();
  m_signed = portX->isSigned();
  if (!portR->isIEEE() && !portR->isFPLib())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFxPToFP: output format unsupported");
  m_wE = static_cast<std::uint32_t>(portR->getWE());
  m_wF = static_cast<std::uint32_t>(portR->getWF());
  const bool fplib = portR->isFPLib();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const mqx::Format resultFormat = fplib ? mqx::Format::fplib(wE, wF) : mqx::Format::ieee(wE, wF);
  nomora::FxPOutputStage stage(
      unit, "DMFxPToFP", {{0, "outXR_uid%d", "", resultFormat.width() - 1, 0, true, resultFormat, "osN!=NULL", ""}});

  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  CNet* xNet = portX->disconnectAndGetOldNet();
  CNet* enableNet = unit->getInPort(1)->disconnectAndGetOldNet();
  auto* x = new vorsk::Signal(model, xNet, model->newType(mqx::Format::fixed(m_w, m_f, m_signed)), "x", base);
  auto* en = new vorsk::Signal(model, enableNet, model->adoptType(new vorsk::Boolean()), "enableSignal", base);

  vorsk::FunctionGenerationOptions options;
  std::unique_ptr<vorsk::FunctionGenerationOption> fplibOption;
  if (fplib) {
    fplibOption = std::make_unique<vorsk::FunctionGenerationOption>(vorsk::FUNC_GEN_OPT_FPLIB_PORT);
    options.mOptions.push_back(fplibOption.get());
  }
  vorsk::functionGenerationOptionOutFPType outType;
  outType.exponentWidth = wE;
  outType.fractionWidth = wF;
  vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType> outOption(
      vorsk::FUNC_GEN_OPT_OUT_FP_TYPE, outType);
  options.mOptions.push_back(&outOption);

  std::vector<vorsk::Signal*> os;
  decomposeKernel(os, {x}, en, options);
  if (os.size() != 1) ::zarn_assert_handler("os.size()==1", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  stage.bind(0, os[0]);
  return true;
}

void DMFxPToFP::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                                vorsk::FunctionGenerationOptions& genOp) {
  if (is.size() != 1) ::zarn_assert_handler("is.size()==1", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  vorsk::Signal* x = is[0];
  const vorsk::FixedPoint* fxpX = x->fxp();
  if (fxpX == nullptr)
    ::zarn_assert_handler("fxpX!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFxPToFP decompose kernel only accepts fixed point inputs");
  if (!genOp.isOptionValid(vorsk::FUNC_GEN_OPT_OUT_FP_TYPE))
    ::zarn_assert_handler("genOp.isOptionValid(FUNC_GEN_OPT_OUT_FP_TYPE)", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          nullptr);
  const auto* fpTypeOptVal =
      dynamic_cast<const vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType>*>(
          genOp.getOption(vorsk::FUNC_GEN_OPT_OUT_FP_TYPE));
  if (fpTypeOptVal == nullptr)
    ::zarn_assert_handler("fpTypeOptVal!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  m_w = fxpX->width();
  m_f = fxpX->fraction();
  m_signed = fxpX->sign();
  m_wE = static_cast<std::uint32_t>(fpTypeOptVal->getValue().exponentWidth);
  m_wF = static_cast<std::uint32_t>(fpTypeOptVal->getValue().fractionWidth);
  const bool portRIsFPLib = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_FPLIB_PORT);
  const int w = m_w, f = m_f, wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const std::string base = x->basename();
  vorsk::GenericModel* model = x->getModel();
  auto S = [&](int n) { return new vorsk::Signed(n); };
  auto U = [&](int n) { return new vorsk::Unsigned(n); };
  // Types handed to builders are copied by them; these locals free theirs.
  std::vector<std::unique_ptr<vorsk::Type>> types;
  auto keep = [&](vorsk::Type* type) {
    types.emplace_back(type);
    return type;
  };
  const long long bias = (1ll << (wE - 1)) - 1;
  const long long expAllOnes = (1ll << wE) - 1;

  if (w > 2) {
    if (portRIsFPLib)
      ::zarn_assert_handler("!portRIsFPLib", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                            "Error in fixed-to-floating point; output type of FPLib is not yet supported for the general "
                            "branch");
    // 1. Magnitude and sign.
    vorsk::Signal* signR = nullptr;
    vorsk::Signal* y = x;
    if (m_signed) {
      vorsk::Signal* signX = msbU(x, "signX");
      vorsk::Signal* xXorSign = Xor(x, reinterpret(signX, keep(S(1)), "rMSBX"), enable, "xXorSign");
      vorsk::Signal* yE = add(xXorSign, signX, enable, "yE");
      y = range(yE, w - 1, 0, keep(new vorsk::FixedPoint(w, f, true)), "y");
      signR = signX;
    } else {
      signR = zero(model, "signX", base);
    }
    // 2. Normalisation: the leading one on top, and the count.
    const std::vector<vorsk::Signal*> normalised = lzcShifter(y, enable, "lzcShifterZ");
    vorsk::Signal* shifted = normalised[0];
    vorsk::Signal* count = normalised[1];
    vorsk::Signal* maxCount =
        constant(model, keep(U(mqx::Format::of(count->getType()).w)), std::int64_t{w}, "maxCount", base);
    vorsk::Signal* inIsZero = compareEQ(count, maxCount, enable, "inIsZero");
    // 3. The biased exponent of the top input bit, less the count. A
    // fraction count beyond the exponent range makes it negative: the
    // constant is then signed.
    vorsk::Signal* msbIn = integerConstant(model, (1ll << (wE - 1)) + w - f - 2, "msbIn", base);
    vorsk::Signal* expPreRnd = sub(msbIn, count, enable, "expPreRnd");
    // 4. Fraction and exponent.
    vorsk::Signal* fracR = nullptr;
    vorsk::Signal* exponentR = expPreRnd;
    if (wF == w - 1) {
      fracR = range(shifted, w - 2, 0, keep(new vorsk::Fraction(w - 1, false)), "fracR");
    } else if (wF >= w) {
      vorsk::Signal* fracRU = range(shifted, w - 2, 0, keep(U(w - 1)), "fracRU");
      vorsk::Signal* zP = constant(model, keep(U(wF - w + 1)), std::int64_t{0}, "zP", base);
      vorsk::Signal* fracRR = conc(fracRU, zP, "fracRR");
      fracR = reinterpret(fracRR, keep(new vorsk::Fraction(wF, false)), "fracR");
    } else {
      // Rounding to nearest, ties away from zero: the wF fraction bits and
      // one rounding bit beside the exponent, that bit's unit added; a
      // fraction rounding up to 2 carries into the exponent.
      vorsk::Signal* fracRnd = range(shifted, w - 2, w - wF - 2, keep(new vorsk::Fraction(wF + 1, false)), "fracRnd");
      vorsk::Signal* expFracRnd = add(expPreRnd, fracRnd, enable, "expFracRnd");
      vorsk::Signal* expFracR = add(expFracRnd, ulp(expFracRnd), enable, "expFracR");
      const int top = mqx::Format::of(expFracR->getType()).w - 1;
      fracR = range(expFracR, wF, 1, keep(new vorsk::Fraction(wF, false)), "fracR");
      exponentR = range(expFracR, top, wF + 1, keep(S(top - wF)), "expR");
    }
    // 5. Exceptions: a zero input and an underflow give a signed zero, an
    // overflow an infinity.
    vorsk::Signal* udf = compareLTE(exponentR, zero(model, "", base), enable, "udf");
    vorsk::Signal* expInf = constant(model, keep(U(wE)), static_cast<std::int64_t>(expAllOnes), "expInf", base);
    vorsk::Signal* ovf = compareGTE(exponentR, expInf, enable, "ovf");
    vorsk::Signal* fracZ = constant(model, keep(new vorsk::Fraction(wF, false)), std::int64_t{0}, "fracZ", base);
    vorsk::Signal* fracRPostExc =
        mux(fracR, fracZ, Or(inIsZero, ovf, udf, enable, "excSelector"), enable, "fracRPostExc");
    vorsk::Signal* udfOrInZero = Or(udf, inIsZero, enable, "udfOrInZero");
    vorsk::Signal* excSelector = conc(ovf, udfOrInZero, "excSelector");
    if (mqx::Format::of(exponentR->getType()).w < wE) exponentR = signExtend(exponentR, wE, "expRExt");
    vorsk::Signal* expR = range(exponentR, wE - 1, 0, keep(U(wE)), "expR");
    vorsk::Signal* expZ = constant(model, keep(U(wE)), std::int64_t{0}, "expZ", base);
    vorsk::Signal* expI = constant(model, keep(U(wE)), static_cast<std::int64_t>(expAllOnes), "expI", base);
    // Both flags set: a zero input whose exponent lies above the range (a
    // fraction count below zero puts the top input bit there), a zero, not
    // the infinity it came out as (0 in FXPToFP 8 -21 0 2 22).
    vorsk::Signal* expRPostExc = mux(expR, expZ, expI, expZ, excSelector, enable, "expRPostExc");
    // 6. The result.
    os.push_back(conc(signR, expRPostExc, fracRPostExc, "outRes", keep(new vorsk::FloatingPoint(wE, wF))));
    return;
  }

  // Inputs of one or two bits: the exact float of every pattern, selected by
  // x. A pattern below the smallest normal number gives a zero of its sign,
  // one beyond the largest finite number an infinity, as on the general
  // path.
  std::vector<vorsk::Signal*> words;
  for (int p = 0; p < (1 << w); ++p) {
    const long long v = m_signed && (p >> (w - 1)) ? p - (1ll << w) : p;
    const long long magnitude = v < 0 ? -v : v;
    long long exponentField = 0, leading = 0, code = 0;
    if (magnitude != 0) {
      const long long e = bias + (magnitude >= 2 ? 1 : 0) - f;
      if (e <= 0) {
        code = 0;
      } else if (e >= expAllOnes) {
        exponentField = expAllOnes;
        code = 2;
      } else {
        exponentField = e;
        leading = magnitude == 3 ? 1 : 0;
        code = 1;
      }
    }
    const std::string n = std::to_string(p);
    std::vector<vorsk::Signal*> fields;
    if (portRIsFPLib) fields.push_back(constant(model, keep(U(2)), static_cast<std::int64_t>(code), "c" + n, base));
    fields.push_back(constant(model, keep(U(1)), std::int64_t{v < 0 ? 1 : 0}, "s" + n, base));
    fields.push_back(constant(model, keep(U(wE)), static_cast<std::int64_t>(exponentField), "e" + n, base));
    fields.push_back(constant(model, keep(U(1)), static_cast<std::int64_t>(leading), "fm" + n, base));
    if (wF > 1) fields.push_back(constant(model, keep(U(wF - 1)), std::int64_t{0}, "fz" + n, base));
    // conc of a list puts element 0 at the bottom.
    std::vector<vorsk::Signal*> parts(fields.rbegin(), fields.rend());
    vorsk::Type* type = portRIsFPLib ? static_cast<vorsk::Type*>(new vorsk::FPLib(wE, wF))
                                     : static_cast<vorsk::Type*>(new vorsk::FloatingPoint(wE, wF));
    words.push_back(conc(parts, "mOp" + n, keep(type)));
  }
  os.push_back(mux(words, x, enable, "r"));
}
