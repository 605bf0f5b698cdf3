// The 10^x core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_exp10.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatExp10::DMFloatExp10(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp10::DMFloatExp10(const DMFloatExp10& other) = default;
DMFloatExp10& DMFloatExp10::operator=(const DMFloatExp10& other) = default;
DMFloatExp10::~DMFloatExp10() = default;

int DMFloatExp10::getClassId() { return m_classId.getId(); }
int DMFloatExp10::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExp10::getTableParamsCase1(int w) { return nomora::roundedExponentialTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExp10::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp10(r, in[0].fp, rounding); });
}

bool DMFloatExp10::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExp10", "DMFloatExp10: supported input formats are IEEE and FPLib", "exp10R_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exp10 requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// k = floor(x / log10 2), y = x - k log10 2, a table-driven polynomial of
// 10^(t/2) / 2 at t = 2y (with five guard bits: 10^y moves ln 10 times as
// fast as y) within a quarter of a unit of the result, the result 2^k 10^y
// rounded to nearest (ties upward) by a guard bit: faithful. A zero operand
// gives +1.
void DMFloatExp10::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  const nomora::SignificandRead read = nomora::significandRead(front);
  const nomora::Reduction r = nomora::reduceByConstant(k, read.expX, front.signX, front.fracX, true, -1, 5, read.leadingOne);
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatExp10", r.y, getTableParamsCase1(k.wF), "tenatxo2o2.cache");
  os.push_back(nomora::exponentialResult(front, r, pe, true, "RExp10"));
}
