// The floating-to-fixed conversion core: an IEEE number of wE exponent and
// wF fraction bits to a fixed-point number of w bits with wf fraction bits.
// Inputs x, the rounding choice when the rounding selection is -1, and the
// enable; one output.

#include "nomora/fxp/hw_fp_to_fxp.h"

#include <cstdlib>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "simulation/amath.h"
#include "simulation/amath_mpfr.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The type of a constant v: signed, of the magnitude's bits and a sign bit.
vorsk::FixedPoint signedTypeOf(long long v) {
  // The sign bit matters because the exponent bounds built through this type can be negative. With
  // wE = 8, 130 fraction bits and one rounding bit, the underflow bound is 127 - 130 - 1 - 1 = -5.
  // A bound of 127 takes 7 bits and the sign, so 8.
  const long long magnitude = v < 0 ? -v : v;
  return vorsk::FixedPoint(static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(magnitude))) + 1, 0,
                           true);
}

} // namespace

// The rounding selection is the one argument that decompose keeps: it overwrites the two formats
// from the ports. decomposeKernel then sets all six fields again, from the operand's type and the
// options.
DMFPToFxP::DMFPToFxP(unsigned wE, unsigned wF, int w, int wf, int isSigned, int rounding)
    : m_w(w), m_wf(wf), m_signed(isSigned != 0), m_wE(wE), m_wF(wF), m_rounding(rounding) {}

DMFPToFxP::DMFPToFxP(const DMFPToFxP& other) = default;
DMFPToFxP& DMFPToFxP::operator=(const DMFPToFxP& other) = default;
DMFPToFxP::~DMFPToFxP() = default;

int DMFPToFxP::getClassId() { return m_classId.getId(); }
int DMFPToFxP::getTypeId() const { return getClassId(); }

// The enable is the last input, so decompose finds it at countInputs() - 1: index 2 when the
// rounding input takes index 1, and index 1 otherwise.
int DMFPToFxP::countInputs() const { return m_rounding == -1 ? 3 : 2; }
int DMFPToFxP::countOutputs() const { return 1; }

// The numeric model of the datapath. It reads the value and, for selection -1, the rounding input.
// The precision, rounding mode and subnormal arguments are ignored, because the result format and
// m_rounding already fix the result.
void DMFPToFxP::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned>,
                         std::vector<mpfr_rnd_t>, bool) {
  mpfr_srcptr x = in.at(0).fp;
  int choice = m_rounding;
  if (choice == -1) choice = static_cast<int>(mpfr_get_si(in.at(1).fp, MPFR_RNDZ));
  if (choice == -2) {
    mpfr_ptr r = NumValue::allocateMPFR(2);
    // A NaN or an infinity is not zero, so the test gives 1 for it.
    mpfr_set_ui(r, mpfr_zero_p(x) ? 0 : 1, MPFR_RNDN);
    out.emplace_back(r);
    return;
  }
  // The scaled value lies far outside the input format's exponent range.
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_t t;
  mpfr_init2(t, 1000);
  if (mpfr_nan_p(x)) {
    // A NaN has no value to scale or round, so it goes on as plus infinity and takes the same path
    // as a positive value that is too large.
    mpfr_set_inf(t, 1);
  } else {
    // Multiplying by 2^m_wf gives the last output bit the weight 1, so rounding to an integer
    // rounds at that bit. With one fraction bit, 2.75 becomes 5.5: truncation gives 5, hence 2.5,
    // and rounding gives 6, hence 3.0. For -2.75 the results are -2.5 and -3.0.
    mpfr_mul_2si(t, x, m_wf, MPFR_RNDN);
    if (choice == 0)
      mpfr_trunc(t, t);
    else
      mpfr_round(t, t);
    mpfr_mul_2si(t, t, -m_wf, MPFR_RNDN);
  }
  // t is already a multiple of 2^-m_wf here but may still be infinite or outside the result's
  // range; no limit has been applied before this call.
  mpfr_ptr fixed = simulation::fpToFxP(t, m_w, m_wf, m_signed ? 1 : 0, MPFR_RNDN);
  // The caller gets a copy in NumValue's own storage, at the same precision so that nothing is
  // rounded again. The source buffer belongs to the simulation library and goes back through its
  // own release function after the copy.
  mpfr_ptr r = NumValue::allocateMPFR(mpfr_get_prec(fixed));
  mpfr_set(r, fixed, MPFR_RNDN);
  simulation::releaseFxPValue(fixed);
  mpfr_clear(t);
  out.emplace_back(r);
}

// Takes the formats from the ports, checks them, and only then detaches nets and wraps them as
// signals for decomposeKernel. Keep the checks ahead of the first disconnectAndGetOldNet, so that
// a refused format leaves the ports connected.
bool DMFPToFxP::decompose(CMathFunc* unit) {
  CFuncUnit::Port* portX = unit->getInPort(0);
  CFuncUnit::Port* portR = unit->getOutPort(0);
  if (!portX->isIEEE() && !portX->isFPLib())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFPToFxP: input format unsupported");
  m_wE = static_cast<std::uint32_t>(portX->getWE());
  m_wF = static_cast<std::uint32_t>(portX->getWF());
  if (!portR->isFixedPoint())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFPToFxP: output format unsupported");
  m_w = portR->getW();
  m_wf = portR->getWF();
  m_signed = portR->isSigned();
  if (!((m_rounding == -2 && m_w == 1) || (m_rounding >= -1)))
    ::zarn_assert_handler("( m_rounding==-2 && m_w==1) || (m_rounding >= -1)", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "cast to bool requires output to have a width of 1 bit");
  // The datapath keeps |R| rounding bits but adds only one unit: the model
  // and the datapath agree on the selections -2 to 1 alone.
  if (m_rounding > 1)
    nomora::refuseFormat("DMFPToFxP", nomora::formatText(*portR),
                         "the rounding selection " + std::to_string(m_rounding) + " is none of -2, -1, 0 and 1");
  // The zero test gives the integer 1: a signed bit reads its pattern as
  // -1, and another fraction count as another value.
  if (m_rounding == -2 && m_w == 1 && (m_signed || m_wf != 0))
    nomora::refuseFormat("DMFPToFxP", nomora::formatText(*portR),
                         "the zero test (rounding selection -2) gives the integer 1, which only (1,0,u) holds");
  const bool fplib = portX->isFPLib();
  nomora::FxPOutputStage stage(unit, "DMFPToFxP",
                               {{0, "outXR_uid%d", "", m_w - 1, 0, true, mqx::Format::fixed(m_w, m_wf, m_signed),
                                 "finalOutN!=NULL", ""}});

  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  std::vector<vorsk::Signal*> is;
  // The order of this list is a contract with the kernel, which takes is[0] as the operand and
  // is.at(1) as the rounding choice when the selection is -1.
  is.push_back(buildFPSignal(model, portX->disconnectAndGetOldNet(), !fplib, wE, wF, "x", base));
  if (m_rounding == -1)
    is.push_back(new vorsk::Signal(model, unit->getInPort(1)->disconnectAndGetOldNet(),
                                   model->adoptType(new vorsk::Boolean()), "roundSelection", base));
  auto* en = new vorsk::Signal(model, unit->getInPort(countInputs() - 1)->disconnectAndGetOldNet(),
                               model->adoptType(new vorsk::Boolean()), "enableSignal", base);

  // The options object stores the addresses of the local option objects declared below, so these
  // must stay in scope until decomposeKernel has returned.
  vorsk::FunctionGenerationOptions options;
  vorsk::FunctionGenerationOption fplibOption(vorsk::FUNC_GEN_OPT_FPLIB_PORT);
  if (fplib) options.mOptions.push_back(&fplibOption);
  vorsk::functionGenerationOptionOutFXPType outType;
  outType.width = m_w;
  outType.fraction = m_wf;
  outType.sign = m_signed ? 1 : 0;
  vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFXPType> outOption(
      vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE, outType);
  options.mOptions.push_back(&outOption);
  vorsk::FunctionGenerationOptionValue<int> roundingOption(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE, m_rounding);
  options.mOptions.push_back(&roundingOption);

  std::vector<vorsk::Signal*> os;
  decomposeKernel(os, is, en, options);
  if (os.size() != 1) ::zarn_assert_handler("os.size()==1", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  stage.bind(0, os[0]);
  return true;
}

// Builds the datapath from the operand's type and the two options alone, so it can run on signals
// that come from no port. The steps are flags, range tests on the exponent, alignment, rounding
// and a final choice. The members are overwritten with what it reads.
void DMFPToFxP::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                                vorsk::FunctionGenerationOptions& genOp) {
  vorsk::Signal* x = is.empty() ? nullptr : is[0];
  const vorsk::FloatingPoint* fpX = x != nullptr ? x->fp() : nullptr;
  if (fpX == nullptr)
    ::zarn_assert_handler("fpX!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFPToFxP decompose kernel only accepts FP inputs");
  if (!genOp.isOptionValid(vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE))
    ::zarn_assert_handler("genOp.isOptionValid(FUNC_GEN_OPT_OUT_FXP_TYPE)", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          nullptr);
  const auto* fxpTypeOptVal =
      dynamic_cast<const vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFXPType>*>(
          genOp.getOption(vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE));
  if (fxpTypeOptVal == nullptr)
    ::zarn_assert_handler("fxpTypeOptVal!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);
  if (!genOp.isOptionValid(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE))
    ::zarn_assert_handler("genOp.isOptionValid(FUNC_GEN_OPT_FPTOFXP_RND_TYPE)", __FILE__, __LINE__,
                          __PRETTY_FUNCTION__, nullptr);
  const auto* fpToFXPRndTypeVal =
      dynamic_cast<const vorsk::FunctionGenerationOptionValue<int>*>(genOp.getOption(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE));
  if (fpToFXPRndTypeVal == nullptr)
    ::zarn_assert_handler("fpToFXPRndTypeVal!=NULL", __FILE__, __LINE__, __PRETTY_FUNCTION__, nullptr);

  m_wE = fpX->exp();
  m_wF = fpX->frac();
  m_w = fxpTypeOptVal->getValue().width;
  m_wf = fxpTypeOptVal->getValue().fraction;
  m_signed = fxpTypeOptVal->getValue().sign != 0;
  m_rounding = fpToFXPRndTypeVal->getValue();
  // absR is the number of bits kept below the result's last bit: 1 for the selections 1 and -1,
  // and 0 for truncation. u is therefore the width of the aligned magnitude, for example 9 for an
  // 8-bit rounded result.
  const int R = m_rounding, absR = std::abs(R), w = m_w, wf = m_wf, s = m_signed ? 1 : 0;
  const long long bias = (1ll << (m_wE - 1)) - 1;
  const int u = absR + w;
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  // Holds the temporary types until the kernel returns, since the builder calls are given plain
  // pointers to them.
  std::vector<std::unique_ptr<vorsk::Type>> types;
  auto keep = [&](vorsk::Type* type) {
    types.emplace_back(type);
    return type;
  };
  auto U = [&](int n) { return keep(new vorsk::Unsigned(n)); };
  auto constantOf = [&](long long v, const std::string& name) {
    vorsk::FixedPoint type = signedTypeOf(v);
    return constant(model, &type, static_cast<std::int64_t>(v), name, base);
  };

  // 1, 2. The exception flags; the zero test alone for selection -2.
  const std::vector<vorsk::Signal*> flags = getExceptions(x, enable, true, false);
  vorsk::Signal* zeroFlag = flags[0];
  vorsk::Signal* infFlag = flags[2];
  vorsk::Signal* nanFlag = flags[3];
  if (R == -2) {
    os.push_back(inv(zeroFlag, enable, "inputIsNotZero"));
    return;
  }

  // 3. The significand 1.f, 0 for a zero.
  vorsk::Signal* invExcXZ = inv(zeroFlag, enable, "invExcXZ");
  vorsk::Signal* oFracX = add(invExcXZ, fraction(x, "fracX"), enable, "oFracX");
  vorsk::Signal* expX = exponent(x, "expX");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* z = constant(model, U(1), std::int64_t{0}, "z", base);

  // 4. Range tests on the biased exponent.
  // A zero (and a flushed subnormal, whose fraction bits are not zero)
  // counts as an underflow and never as an overflow: a result format whose
  // range lies below the smallest normal number puts the overflow bound at
  // or below the exponent field of a zero, and a subnormal's fraction would
  // otherwise reach the shifter.
  vorsk::Signal* ovfExp = compareGTE(expX, constantOf(bias + w - s - wf, "ovfExpVal"), enable, "ovfExp");
  // For an 8-bit signed result without fraction bits and wE = 8 the bound is 127 + 8 - 1 = 134, so
  // magnitudes from 128 on overflow. The value -128 is caught too, but its saturation value is
  // -128 itself, so the result stays exact.
  vorsk::Signal* ovf = And(ovfExp, invExcXZ, enable, "ovf");
  // A negative input of an unsigned result joins the overflow path; the selection table below then
  // turns it into 0.
  vorsk::Signal* ovfOrNeg = s ? ovf : Or(signX, ovf, enable, "negOrOvf");
  // Without fraction bits and with one rounding bit the bound is 127 - 0 - 1 - 1 = 125, so
  // magnitudes below 0.5 give 0 while 0.5 itself still reaches the rounding. With truncation the
  // bound is 126, and magnitudes below 1 give 0.
  vorsk::Signal* udfExp = compareLTE(expX, constantOf(bias - wf - absR - 1, "udfExpVal"), enable, "udfExp");
  // Infinities and NaNs saturate also where the last output bit lies above
  // the largest finite input (the all-ones exponent within the underflow
  // bound).
  vorsk::Signal* finiteX = Nor(infFlag, nanFlag, enable, "finiteX");
  vorsk::Signal* udf = Or(And(udfExp, finiteX, enable, "udfFinite"), zeroFlag, enable, "udf");

  // 5. The shift that brings the significand to its place.
  vorsk::Signal* shiftValE = sub(constantOf(bias + w - s - wf - 1, "ovfExpVal"), expX, enable, "shiftValE");
  // Between the two exponent bounds the shift runs from 0 to at most w, so the bits of w + 1 are
  // enough: 4 bits for w = 8. Outside the bounds the low bits of the difference wrap, and the
  // final selection has to discard what the shifter then delivers.
  const int b = static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(w + 1)));
  vorsk::Signal* shiftVal = range(shiftValE, b - 1, 0, U(b), "shiftVal");

  // 6. The shifter's input, u bits.
  vorsk::Signal* significand = s ? conc(z, oFracX, "zOFracX") : oFracX;
  // A short significand is padded with zeros below, and a long one loses its low bits. No sticky
  // bit is needed: with ties away from zero, the one bit below the last place decides the rounding
  // of the magnitude.
  const int sigWidth = mqx::Format::of(significand->getType()).w;
  vorsk::Signal* shifterIn =
      sigWidth < u ? conc(significand, constant(model, U(u - sigWidth), std::int64_t{0}, "zPadd", base), "shifterIn")
                   : topRange(significand, u, nullptr, "shifterIn");
  vorsk::Signal* shifterInR = reinterpret(shifterIn, keep(new vorsk::FixedPoint(u, 0, s != 0)), "shifterInR");
  vorsk::Signal* shifted = rightShiftNoSticky(shifterInR, shiftVal, u + 1, enable, "rightShiferNoStickyOut");

  // 7. Saturation values (raw patterns of w bits).
  const mpz_class top = mpz_class(1) << (w - 1);
  // For 8 bits the limits are 127 and the pattern 128, which reads as -128, when signed, and 255
  // and 0 when unsigned.
  const mpz_class maxPos = s ? mpz_class(top - 1) : mpz_class((mpz_class(1) << w) - 1);
  vorsk::Signal* maxPosValue =
      constant(model, U(w), simulation::MPZ(maxPos.get_mpz_t()), s ? "maxPosValueS" : "maxPosValueU", base);
  vorsk::Signal* maxNegValue = constant(model, U(w), simulation::MPZ(mpz_class(s ? top : mpz_class(0)).get_mpz_t()),
                                        s ? "maxNegValueS" : "maxNegValueU", base);

  // 8, 9. Rounding (or truncation) of the magnitude, the sign restored.
  vorsk::Signal* sPostRnd = nullptr;
  vorsk::Signal* rndOvf = nullptr;
  if (s) {
    // The xor with the extended sign turns a magnitude m into -m - 1 for a negative input, so the
    // addend has to complete the negation as well as round. The leading zero keeps the magnitude's
    // top bit from being read as a sign.
    vorsk::Signal* zShifted = conc(z, shifted, "zRightShiferNoStickyOut");
    vorsk::Signal* xXorSignE = CastSigned(Xor(zShifted, CastSigned(signX), enable, "xXorSign"), "xXorSignE");
    vorsk::Signal* addend = nullptr;
    if (R == 1) {
      addend = constant(model, U(1), std::int64_t{1}, "d0", base);
    } else if (R == -1) {
      vorsk::Signal* sRndSignX = conc(is.at(1), signX, "sRndSignX");
      // The select is the rounding bit followed by the sign. Take m = 3, which is 1.5 with its
      // rounding bit. Negative and truncating: -4 + 2 = -2, which is -1 after the last bit is cut.
      // Negative and rounding: -4 + 1 = -3, which the cut takes down to -2. A positive value needs
      // 0 or 1.
      addend = mux(constant(model, U(2), std::int64_t{0}, "d0", base), constant(model, U(2), std::int64_t{2}, "d1", base),
                   constant(model, U(2), std::int64_t{1}, "d2", base), constant(model, U(2), std::int64_t{1}, "d3", base),
                   sRndSignX, enable, "rndOp");
    } else {
      addend = signX;
    }
    vorsk::Signal* sPostRndFull = add(xXorSignE, addend, enable, "sPostRndFull");
    if (mqx::Format::of(sPostRndFull->getType()).w < absR + w + 2)
      sPostRndFull = signExtend(sPostRndFull, absR + w + 2, "sPostRndFullE");
    sPostRnd = range(sPostRndFull, absR + w - 1, absR, U(w), "sPostRnd");
    vorsk::Signal* wide = range(sPostRndFull, absR + w + 1, absR, keep(new vorsk::Signed(w + 2)), "sPostRnd");
    // Rounding can carry past the range although the exponent test passed: 127.5 in 8 signed bits
    // becomes 128. The comparison therefore uses two bits more than the result. -127.5 becomes
    // -128, which fits.
    rndOvf = compareGT(wide, maxPosValue, enable, "rndOvfPos");
  } else if (absR == 1) {
    vorsk::Signal* addend = R == 1 ? one(model, "", base) : is.at(1);
    vorsk::Signal* sPostRndFull = add(conc(z, shifted, "zRightShiferNoStickyOut"), addend, enable, "sPostRndFull");
    sPostRnd = range(sPostRndFull, u - 1, 1, U(w), "sPostRnd");
    // The carry out of the u bits marks a rounding overflow: 255.5 in 8 bits is 511 with its
    // rounding bit, and adding 1 gives 512, bit 9.
    rndOvf = of(sPostRndFull, u, "sPostRndFullMSBU");
  } else {
    sPostRnd = range(shifted, u - 1, 0, U(w), "sPostRnd");
  }

  // 10, 11. Saturation and the choice of the result.
  vorsk::Signal* ovfPostRnd = rndOvf != nullptr ? Or(nanFlag, infFlag, ovfOrNeg, rndOvf, enable, "ovfPostRnd")
                                                : Or(nanFlag, infFlag, ovfOrNeg, enable, "ovfPostRnd");
  vorsk::Signal* muxSelConc = conc(signX, udf, ovfPostRnd, "muxSelConc");
  // The entries are indexed by sign, underflow and overflow, with the sign as the top bit; 0 picks
  // the rounded value, 1 and 2 the limits, 3 zero. Underflow has priority in the signed table. In
  // the unsigned table, entry 3 (underflow with overflow) can take the rounded value: it arises
  // when a wrapped shift lets the rounding carry out, and the remaining bits are then 0.
  vorsk::Signal* muxSel = muxSelectEnc(muxSelConc, s ? "0 1 3 3 0 2 3 3" : "0 1 3 0 2 2 2 2", U(2), enable, "muxSel");
  vorsk::Signal* zeroValue = constant(model, U(w), std::int64_t{0}, "maxNegValueU", base);
  os.push_back(mux(sPostRnd, maxPosValue, maxNegValue, zeroValue, muxSel, enable, "finalOut"));
}
