// The FPC normaliser. Inputs the number, its exception code and the enable;
// the normalised number and its exception code.

#include "nomora/hw_fpc_norm.h"

#include "util/zarn_assert.h"

// Keeps one exponent width but separate input and output fraction widths, since normalising may
// change the mantissa size, plus a checked rounding type. Function and decompose go to
// raiseCoreNotBuilt.
DMFloatFPCNorm::DMFloatFPCNorm(unsigned wE, unsigned wFIn, unsigned wFOut, int roundingType)
    : m_wE(wE), m_wFIn(wFIn), m_wFOut(wFOut), m_roundingType(roundingType) {
  // Tests the signed argument, so a negative value is caught as well as one above 3. The two
  // fraction widths are not compared here.
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFloatFPCNorm: Unsupported rounding type");
}

DMFloatFPCNorm::DMFloatFPCNorm(const DMFloatFPCNorm& other) = default;
DMFloatFPCNorm& DMFloatFPCNorm::operator=(const DMFloatFPCNorm& other) = default;
DMFloatFPCNorm::~DMFloatFPCNorm() = default;

int DMFloatFPCNorm::getClassId() { return m_classId.getId(); }
int DMFloatFPCNorm::getTypeId() const { return getClassId(); }

void DMFloatFPCNorm::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                              std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCNorm");
}

bool DMFloatFPCNorm::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCNorm", unit); }
