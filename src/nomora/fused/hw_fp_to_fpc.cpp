// The cast from IEEE to an FPC number. Input x and the enable; the FPC number
// and its exception code.
//
// The mantissa of the result for an output width W and diff = W - wF: the
// IEEE fraction (diff 0, FPC-IEEE); [1][fraction] (diff 1); or
// [d zeros][1][fraction][d zeros] with d = (diff - 1) / 2, which must be
// even. Widths this layout does not hold (an output narrower than wF, a
// difference of 2 or of the form 4k + 2, which give a mantissa narrower than
// its declared width) are refused naming the core and both widths before
// anything is built. Subnormal inputs take the zero code.

#include "nomora/fused/hw_fp_to_fpc.h"

#include <string>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCastIEEEtoFPC::DMFloatCastIEEEtoFPC(unsigned wE, unsigned wF, unsigned outputFractionWidth)
    : m_wE(wE), m_wF(wF), m_wFOut(outputFractionWidth) {}

DMFloatCastIEEEtoFPC::DMFloatCastIEEEtoFPC(const DMFloatCastIEEEtoFPC& other) = default;
DMFloatCastIEEEtoFPC& DMFloatCastIEEEtoFPC::operator=(const DMFloatCastIEEEtoFPC& other) = default;
DMFloatCastIEEEtoFPC::~DMFloatCastIEEEtoFPC() = default;

int DMFloatCastIEEEtoFPC::getClassId() { return m_classId.getId(); }
int DMFloatCastIEEEtoFPC::getTypeId() const { return getClassId(); }

namespace nomora {

void fpcCastFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                     const std::vector<unsigned>& precisions) {
  mpfr_ptr r = fpcResult(precisions);
  mpfr_set(r, in.at(0).fp, MPFR_RNDN);
  appendFPCValue(out, r);
  appendFPCCode(out, fpcCodeOf(in.at(0).fp));
}

} // namespace nomora

void DMFloatCastIEEEtoFPC::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                    std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  nomora::fpcCastFunction(out, in, precisions);
}

bool DMFloatCastIEEEtoFPC::decompose(CMathFunc* unit) {
  ZARN_ASSERT(unit != nullptr, "a floating-point core decomposes the unit that holds it");
  // The output widths the mantissa layout does not hold.
  const CFuncUnit::Port* portX = unit->getInPort(0);
  if (portX->isIEEE()) {
    const long wF = portX->getWF();
    const long wOut = m_wFOut == 0 ? wF : static_cast<long>(m_wFOut);
    const long diff = wOut - wF;
    if (diff < 0 || diff % 4 == 2) {
      const std::string message = "DMFloatCastIEEEtoFPC: an output mantissa width of " + std::to_string(wOut) +
                                  " bits is not a layout of an IEEE fraction width of " + std::to_string(wF) +
                                  " bits";
      ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
    }
  }

  nomora::FPCoreFrame frame = nomora::fpcCoreFrame("DMFloatCastIEEEtoFPC", {{"x"}});
  frame.outputs = {nomora::fpcNumberOutput("rCastFPToFPC_uid%d", "rN!=NULL", true),
                   nomora::fpcCodeOutput("rCastFPToFPCExc_uid%d", "outExcN!=NULL")};
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        vorsk::Signal* x = in.signals[0];
        const auto& f = in.fields[0];
        CModel* model = in.model;
        const std::uint32_t wOut = m_wFOut == 0 ? m_wF : m_wFOut;
        const std::vector<vorsk::Signal*> exc = getExceptions(x, in.enable, true, false, "excX");
        vorsk::Signal* outExc = conc(exc[2], exc[0], exc[3], "outExc", model->adoptType(new vorsk::Unsigned(3)));
        vorsk::Signal* mantissa = f.frac;
        const std::uint32_t diff = wOut - m_wF;
        if (diff != 0) {
          const std::uint32_t padWidth = (diff - 1) / 2;
          ZARN_ASSERT(padWidth % 2 == 0, "Problem in DMFloatCastIEEEtoFPC");
          if (padWidth == 0) {
            mantissa = conc(one(model, "one", in.base), f.frac, "fracXPost");
          } else {
            const int pad = static_cast<int>(padWidth);
            vorsk::Signal* rightPad =
                constant(model, model->adoptType(new vorsk::Unsigned(pad)), 0, "rightPad", "basename");
            vorsk::Signal* leftPad =
                constant(model, model->adoptType(new vorsk::Unsigned(pad + 1)), 1, "leftPad", "basename");
            mantissa = conc(leftPad, f.frac, rightPad, "fracXPost",
                            model->adoptType(new vorsk::Unsigned(static_cast<int>(wOut))));
          }
        }
        vorsk::Signal* zz = constant(model, model->adoptType(new vorsk::Unsigned(2)), 0, "zz", in.base);
        vorsk::Signal* expR = conc(zz, f.exp, "expR");
        vorsk::Signal* result = conc(f.sign, expR, mantissa, "r",
                                     model->adoptType(new vorsk::FloatingPoint(m_wE + 2, wOut)));
        return std::vector<vorsk::Signal*>{result, outExc};
      },
      m_wE, m_wF);
}
