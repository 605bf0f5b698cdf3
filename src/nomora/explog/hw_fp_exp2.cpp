// The 2^x core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_exp2.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatExp2::DMFloatExp2(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExp2::DMFloatExp2(const DMFloatExp2& other) = default;
DMFloatExp2& DMFloatExp2::operator=(const DMFloatExp2& other) = default;
DMFloatExp2::~DMFloatExp2() = default;

int DMFloatExp2::getClassId() { return m_classId.getId(); }
int DMFloatExp2::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExp2::getTableParamsCase1(int w) { return nomora::roundedExponentialTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExp2::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp2(r, in[0].fp, rounding); });
}

bool DMFloatExp2::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExp2", "DMFloatExp2: supported input formats are IEEE and FPLib", "exp2R_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exp2 requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// x aligned once: k = floor(x) and y = x - k in [0, 1) with wF + 4 fraction
// bits; a table-driven polynomial of 2^y / 2 within a quarter of a unit of
// the result, the result 2^k 2^y rounded to nearest (ties upward):
// faithful, and exact for every integer x. A zero operand gives +1.
void DMFloatExp2::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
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
  const int wE = k.wE, wF = k.wF;
  Signal* oFracX = nomora::significandOf(k, read.leadingOne, front.fracX, "oFracX");
  Signal* z = k.unsignedConstant(1, 0, "z");
  // Four fraction bits more than the operand's: the cut of a small x (a
  // negative one's result lies just below 1, where the unit halves) moves
  // the result by less than an eighth of a unit.
  const int g = 4;
  Signal* cstZeroWE = k.unsignedConstant(wE + g, 0, "cstZeroWE");
  Signal* fxpInPreAlign = nomora::complementBySign(k, conc(z, oFracX, cstZeroWE, "oFracXZwE"), front.signX,
                                                   "onesCmpFxpIn", "fxpInExt", "fxpInPreAlign");
  const nomora::Alignment align = nomora::saturatedAlignment(k, read.expX, "");
  Signal* post =
      rightShiftNoSticky(fxpInPreAlign, align.shift, align.shift->getType()->width(), enable, "fxpInPostAlign");
  Signed kType(wE + 2);
  Fraction yType(wF + g, false);
  nomora::Reduction r;
  r.k = range(post, wF + g + wE + 1, wF + g, &kType, "ePre");
  r.y = range(post, wF + g - 1, 0, &yType, "y");
  r.overflow = align.overflow;
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatExp2", r.y, getTableParamsCase1(k.wF), "twoatxo2.cache");
  os.push_back(nomora::exponentialResult(front, r, pe, true, "RExp2"));
}
