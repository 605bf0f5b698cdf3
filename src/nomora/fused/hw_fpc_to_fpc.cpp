// The widening of an FPC number's mantissa. Inputs the number, its exception
// code and the enable (disconnected, not used); the wider number and the
// code, unchanged.
//
// A widening by 2p bits adds p zero bits above and p below the mantissa,
// which raises the headroom by p. An odd or negative widening has no such
// layout and is refused naming the core and both widths before anything is
// built.

#include "nomora/fused/hw_fpc_to_fpc.h"

#include <string>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCastFPCtoFPC::DMFloatCastFPCtoFPC(unsigned wE, unsigned wF, unsigned outputFractionWidth)
    : m_wE(wE), m_wF(wF), m_wFOut(outputFractionWidth) {}

DMFloatCastFPCtoFPC::DMFloatCastFPCtoFPC(const DMFloatCastFPCtoFPC& other) = default;
DMFloatCastFPCtoFPC& DMFloatCastFPCtoFPC::operator=(const DMFloatCastFPCtoFPC& other) = default;
DMFloatCastFPCtoFPC::~DMFloatCastFPCtoFPC() = default;

int DMFloatCastFPCtoFPC::getClassId() { return m_classId.getId(); }
int DMFloatCastFPCtoFPC::getTypeId() const { return getClassId(); }

void DMFloatCastFPCtoFPC::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                   std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  nomora::fpcCastFunction(out, in, precisions);
}

bool DMFloatCastFPCtoFPC::decompose(CMathFunc* unit) {
  ZARN_ASSERT(unit != nullptr, "a floating-point core decomposes the unit that holds it");
  const CFuncUnit::Port* portX = unit->getInPort(0);
  if (portX->isIEEE()) {
    const long w = portX->getWF();
    const long wOut = m_wFOut == 0 ? w : static_cast<long>(m_wFOut);
    if (wOut < w || (wOut - w) % 2 != 0) {
      const std::string message = "DMFloatCastFPCtoFPC: a widening from " + std::to_string(w) + " to " +
                                  std::to_string(wOut) + " mantissa bits is not an even widening";
      ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message.c_str());
    }
  }

  using Operand = nomora::FPCoreFrame::Operand;
  nomora::FPCoreFrame frame =
      nomora::fpcCoreFrame("DMFloatCastFPCtoFPC", {{"x"}, {"xExc", Operand::EXCEPTION_CODE}});
  frame.useEnable = false;
  frame.outputs = {nomora::fpcNumberOutput("rCastFPToFPC_uid%d", "rN!=NULL", true),
                   nomora::fpcCodeOutput("rCastFPToFPCExc_uid%d", "rExcNN!=NULL")};
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        CModel* model = in.model;
        const auto& f = in.fields[0];
        const std::uint32_t wOut = m_wFOut == 0 ? m_wF : m_wFOut;
        vorsk::Signal* mantissa = f.frac;
        if (wOut > m_wF + 1) {
          const int pad = static_cast<int>((wOut - m_wF) / 2);
          vorsk::Signal* leftPad = constant(model, model->adoptType(new vorsk::Unsigned(pad)), 0, "leftPad", in.base);
          vorsk::Signal* rightPad =
              constant(model, model->adoptType(new vorsk::Unsigned(pad)), 0, "rightPad", in.base);
          mantissa = conc(leftPad, f.frac, rightPad, "fracXPost",
                          model->adoptType(new vorsk::Unsigned(static_cast<int>(wOut))));
        }
        vorsk::Signal* result =
            conc(f.sign, f.exp, mantissa, "r", model->adoptType(new vorsk::FloatingPoint(m_wE, wOut)));
        return std::vector<vorsk::Signal*>{result, in.signals[1]};
      },
      m_wE, m_wF);
}
