// The acos(x)/pi core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arccospi.h"

#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctanpi.h"

// Computes acos(x)/pi by handing an arccosine builder, the exact points and the matching MPFR
// functions to the helpers shared by the over-pi cores. Function produces the reference value with
// mpfr_acospi, decompose sets up the ports and options, and decomposeKernel builds the datapath.
// The kernel receives m_wE and m_wF, the same members that decompose passes on.
DMFloatArcCosPi::DMFloatArcCosPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcCosPi::DMFloatArcCosPi(const DMFloatArcCosPi& other) = default;
DMFloatArcCosPi& DMFloatArcCosPi::operator=(const DMFloatArcCosPi& other) = default;
DMFloatArcCosPi::~DMFloatArcCosPi() = default;

int DMFloatArcCosPi::getClassId() { return m_classId.getId(); }
int DMFloatArcCosPi::getTypeId() const { return getClassId(); }

void DMFloatArcCosPi::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                               std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::overPiFunction(out, in, precisions, roundings, mpfr_acospi);
}

bool DMFloatArcCosPi::decompose(CMathFunc* unit) {
  // With subnormals (key 1) the product's results below the normal
  // numbers (acos(x)/pi next to x = 1) are subnormal.
  return nomora::decomposeOverPi(unit, *this, m_wE, m_wF, "DMFloatArcCosPi", "arccospiR_uid%d", "rN!=NULL",
                                 nomora::arccosLowestOffset, true);
}

// An arccosine unit times 1/pi; 1/2 at +-0, 0 at 1 and 1 at -1 exactly.
void DMFloatArcCosPi::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                      vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using P = nomora::OverPiPoint;
  // Each exact point gives a sign and a power of two: {1, -1} is 2^-1 = 1/2 at zero and {1, 0} is
  // 2^0 = 1 at -1. The extra true at +1 marks the result as zero, which no power of two can
  // express.
  os.push_back(nomora::overPiKernel(is, enable, "DMFloatArcCosPi",
                                    {fpArccosX, "acosX", nomora::arccosLowestOffset, 4, mpfr_acospi, mpfr_cospi},
                                    "rAcosPi", "ArcCosPi decompose kernel only accepts IEEE754 or FPLib formats", m_wE,
                                    m_wF, {{P::ZERO, 1, -1}, {P::PLUS_ONE, 1, 0, true}, {P::MINUS_ONE, 1, 0}},
                                    options.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS)));
}
