// The asin(x)/pi core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_arcsinpi.h"

#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctanpi.h"

// Computes asin(x)/pi with the helpers shared by the over-pi cores: Function takes the reference
// value from mpfr_asinpi, decompose sets up the ports, and decomposeKernel multiplies an arcsine
// unit by 1/pi. The kernel ignores its options, and the offset function arcsinLowestOffset goes to
// both decompose and the kernel.
DMFloatArcSinPi::DMFloatArcSinPi(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatArcSinPi::DMFloatArcSinPi(const DMFloatArcSinPi& other) = default;
DMFloatArcSinPi& DMFloatArcSinPi::operator=(const DMFloatArcSinPi& other) = default;
DMFloatArcSinPi::~DMFloatArcSinPi() = default;

int DMFloatArcSinPi::getClassId() { return m_classId.getId(); }
int DMFloatArcSinPi::getTypeId() const { return getClassId(); }

void DMFloatArcSinPi::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                               std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::overPiFunction(out, in, precisions, roundings, mpfr_asinpi);
}

bool DMFloatArcSinPi::decompose(CMathFunc* unit) {
  return nomora::decomposeOverPi(unit, *this, m_wE, m_wF, "DMFloatArcSinPi", "arcsinR_uid%d", "rN!=NULL",
                                 nomora::arcsinLowestOffset);
}

// An arcsine unit times 1/pi; +-1/2 at +-1 exactly.
void DMFloatArcSinPi::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                      vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using P = nomora::OverPiPoint;
  // The exact points hold a sign and a power of two, so {1, -1} is +1/2 at x = 1 and {-1, -1} is
  // -1/2 at x = -1.
  os.push_back(nomora::overPiKernel(is, enable, "DMFloatArcSinPi",
                                    {fpArcsinX, "asinX", nomora::arcsinLowestOffset, 2, mpfr_asinpi, mpfr_sinpi},
                                    "rAsinPi", "ArcSinPi decompose kernel only accepts IEEE754 or FPLib formats", m_wE,
                                    m_wF, {{P::PLUS_ONE, 1, -1}, {P::MINUS_ONE, -1, -1}}));
}
