// The cast from an FPC number to IEEE. Inputs the number, its exception code
// and the enable; one IEEE output.
//
// A regular number whose exponent is 0 or below becomes a zero of its sign,
// one above the largest finite exponent an infinity of its sign; the sign is
// never altered. The explicit leading one of an FPC mantissa (mode 1) is
// dropped.

#include "nomora/fused/hw_fpc_to_fp.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Turns a number with a separate exception code into a plain IEEE word, once as an MPFR model and
// once as a netlist. In both, the code outranks the number: exponent and mantissa count only when
// no exception is flagged. The netlist merges the incoming code with its own range test on the
// exponent, encodes the outcome as a two-bit selector, and lets that selector drive one
// multiplexer for the fraction and one for the exponent. The sign bypasses all of this.
DMFloatCastFPCToIEEE::DMFloatCastFPCToIEEE(unsigned wE, unsigned wF, unsigned mode)
    : m_wE(wE), m_wF(wF), m_explicitOne(mode) {}

DMFloatCastFPCToIEEE::DMFloatCastFPCToIEEE(const DMFloatCastFPCToIEEE& other) = default;
DMFloatCastFPCToIEEE& DMFloatCastFPCToIEEE::operator=(const DMFloatCastFPCToIEEE& other) = default;
DMFloatCastFPCToIEEE::~DMFloatCastFPCToIEEE() = default;

int DMFloatCastFPCToIEEE::getClassId() { return m_classId.getId(); }
int DMFloatCastFPCToIEEE::getTypeId() const { return getClassId(); }

// The caller's rounding modes are ignored; a regular value is copied to the result's precision
// with rounding to nearest. The sign is read from the number even when the code replaces its
// value.
void DMFloatCastFPCToIEEE::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                    std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  const unsigned code = nomora::fpcCodeValue(in.at(1).fp);
  mpfr_ptr r = nomora::fpcResult(precisions);
  const int sign = mpfr_signbit(in.at(0).fp) ? -1 : 1;
  if (code == nomora::FPC_INFINITY)
    mpfr_set_inf(r, sign);
  else if (code == nomora::FPC_ZERO)
    mpfr_set_zero(r, sign);
  else if (code == nomora::FPC_NAN)
    mpfr_set_nan(r);
  else
    mpfr_set(r, in.at(0).fp, MPFR_RNDN);
  nomora::appendFPCValue(out, r);
}

bool DMFloatCastFPCToIEEE::decompose(CMathFunc* unit) {
  using Operand = nomora::FPCoreFrame::Operand;
  nomora::FPCoreFrame frame =
      nomora::fpcCoreFrame("DMFloatCastFPCToIEEE", {{"x"}, {"xExc", Operand::EXCEPTION_CODE}});
  frame.outputs = {nomora::fpcNumberOutput("rCastFPCToFP_uid%d", "sRN!=NULL", true)};
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        CModel* model = in.model;
        const auto& f = in.fields[0];
        vorsk::Signal* xExc = in.signals[1];
        vorsk::Signal* e = in.enable;
        // The incoming exponent is two bits wider than the IEEE one: widths (10, 24) with an
        // explicit leading one give an IEEE format of (8, 23).
        const int wEi = static_cast<int>(m_wE) - 2;
        const int wFo = static_cast<int>(m_wF) - (explicitLeadingOne() ? 1 : 0);
        vorsk::Signal* xExcI = of(xExc, 2, "xExcI");
        vorsk::Signal* xExcZ = of(xExc, 1, "xExcZ");
        vorsk::Signal* xExcN = of(xExc, 0, "xExcN");
        vorsk::Signal* expX = CastSigned(f.exp, "expX");
        vorsk::Signal* zeroExp = constant(model, model->adoptType(new vorsk::Signed(2)), 0, "zeroExp", in.base);
        vorsk::Signal* expUdf = compareGTE(zeroExp, expX, e, "expUdf");
        vorsk::Signal* cmaxExp = constant(model, model->adoptType(new vorsk::Unsigned(wEi + 2)),
                                          (std::int64_t{1} << wEi) - 2, "cmaxExp", in.base);
        vorsk::Signal* expOvf = compareGT(expX, cmaxExp, e, "expOvf");
        vorsk::Signal* excIZN = Or(xExcI, xExcZ, xExcN, e, "excIZN");
        vorsk::Signal* xExcR = inv(excIZN, e, "xExcR");
        // The range tests count only for regular numbers. Without that gate an infinity whose
        // exponent field happened to be 0 would raise both flags and be encoded as zero by the
        // table below.
        vorsk::Signal* rExcZ = Or(xExcZ, And(xExcR, expUdf, e, "regAndUdf"), e, "rExcZ");
        vorsk::Signal* rExcI = Or(xExcI, And(xExcR, expOvf, e, "regAndOvf"), e, "rExcI");
        vorsk::Signal* concExc = conc(xExcN, rExcI, rExcZ, "concExc");
        // The index is NaN, infinity, zero from high bit to low: 0 gives 1 (regular), 1 gives 0
        // (zero), 2 gives 2 (infinity), 4 gives 3 (NaN). Indices with several flags set give 0.
        // The entries must match the input order of both multiplexers.
        vorsk::Signal* excREnc =
            table(concExc, {1, 0, 2, 0, 3, 0, 0, 0}, model->adoptType(new vorsk::Unsigned(2)), e, "excREnc");
        vorsk::Type* fracType = model->adoptType(new vorsk::Unsigned(wFo));
        // Nothing is shifted or rounded here, so an explicit leading one must already stand in the
        // top mantissa bit.
        vorsk::Signal* fracXRange = range(f.frac, wFo - 1, 0, fracType, "fracXRange");
        // Infinity and NaN share the all-ones exponent; the fraction of 1 is what marks the NaN.
        vorsk::Signal* fracRPostExc =
            mux(constant(model, fracType, 0, "fracZero", in.base), fracXRange,
                constant(model, fracType, 0, "fracInf", in.base), constant(model, fracType, 1, "fracNaN", in.base),
                excREnc, e, "fracRPostExc");
        vorsk::Type* expType = model->adoptType(new vorsk::Unsigned(wEi));
        // Cutting the two upper bits loses nothing when this input is selected: with wEi = 8 a
        // regular exponent then lies between 1 and 254.
        vorsk::Signal* excRShort = range(f.exp, wEi - 1, 0, expType, "excRShort");
        const std::int64_t allOnes = (std::int64_t{1} << wEi) - 1;
        vorsk::Signal* expRPostExc =
            mux(constant(model, expType, 0, "expZero", in.base), excRShort,
                constant(model, expType, allOnes, "expInf", in.base),
                constant(model, expType, allOnes, "expNaN", in.base), excREnc, e, "expRPostExc");
        vorsk::Signal* result =
            conc(f.sign, expRPostExc, fracRPostExc, "RCastFPCToFP",
                 model->adoptType(new vorsk::FloatingPoint(static_cast<unsigned>(wEi), static_cast<unsigned>(wFo))));
        return std::vector<vorsk::Signal*>{result};
      },
      m_wE, m_wF);
}
