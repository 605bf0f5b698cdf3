// The FPC-IEEE dot product: inputs 2j and 2j + 1 form product j; the sum of
// the products. Inputs the factors and the enable; one output.

#include "nomora/hw_fpc_ieee_dot_product.h"

#include "util/zarn_assert.h"

DMFloatFPCIEEEDotProduct::DMFloatFPCIEEEDotProduct(unsigned wE, unsigned wF, int count, int roundingType)
    : m_wE(wE), m_wF(wF), m_count(count), m_roundingType(roundingType) {
  // The unit gets count + 1 ports: at least one data input, and never a
  // negative number of ports or more than a unit can sensibly hold.
  ZARN_ASSERT(count >= 1 && count <= 65535, "DMFloatFPCIEEEDotProduct: the number of inputs must be from 1 to 65535");
  if (count % 2 != 0)
    zarn_assert_handler("count %2 == 0", __FILE__, __LINE__, __PRETTY_FUNCTION__, "Number of inputs must be even");
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEDotProduct: Unsupported rounding type");
}

DMFloatFPCIEEEDotProduct::DMFloatFPCIEEEDotProduct(const DMFloatFPCIEEEDotProduct& other) = default;
DMFloatFPCIEEEDotProduct& DMFloatFPCIEEEDotProduct::operator=(const DMFloatFPCIEEEDotProduct& other) = default;
DMFloatFPCIEEEDotProduct::~DMFloatFPCIEEEDotProduct() = default;

int DMFloatFPCIEEEDotProduct::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEDotProduct::getTypeId() const { return getClassId(); }

int DMFloatFPCIEEEDotProduct::countInputs() const { return m_count + 1; }
int DMFloatFPCIEEEDotProduct::countOutputs() const { return 1; }

void DMFloatFPCIEEEDotProduct::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                        std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCIEEEDotProduct");
}

bool DMFloatFPCIEEEDotProduct::decompose(CMathFunc* unit) {
  nomora::raiseCoreNotBuilt("DMFloatFPCIEEEDotProduct", unit);
}
