// The FPC dot product: inputs 2j and 2j + 1 form product j; the products are
// summed in FPC form. Inputs the factors and the enable; one output.

#include "nomora/hw_fpc_dot_product.h"

#include "util/zarn_assert.h"

DMFloatFPCDotProduct::DMFloatFPCDotProduct(unsigned wE, unsigned wF, int count, int roundingType,
                                           int normalisationPeriod)
    : m_wE(wE), m_wF(wF), m_count(count), m_normalisationPeriod(normalisationPeriod), m_roundingType(roundingType) {
  // The unit gets count + 1 ports: at least one data input, and never a
  // negative number of ports or more than a unit can sensibly hold.
  ZARN_ASSERT(count >= 1 && count <= 65535, "DMFloatFPCDotProduct: the number of inputs must be from 1 to 65535");
  if (count % 2 != 0)
    zarn_assert_handler("count %2 == 0", __FILE__, __LINE__, __PRETTY_FUNCTION__, "Number of inputs must be even");
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCDotProduct: Unsupported rounding type");
}

DMFloatFPCDotProduct::DMFloatFPCDotProduct(const DMFloatFPCDotProduct& other) = default;
DMFloatFPCDotProduct& DMFloatFPCDotProduct::operator=(const DMFloatFPCDotProduct& other) = default;
DMFloatFPCDotProduct::~DMFloatFPCDotProduct() = default;

int DMFloatFPCDotProduct::getClassId() { return m_classId.getId(); }
int DMFloatFPCDotProduct::getTypeId() const { return getClassId(); }

int DMFloatFPCDotProduct::countInputs() const { return m_count + 1; }
int DMFloatFPCDotProduct::countOutputs() const { return 1; }

void DMFloatFPCDotProduct::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                    std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCDotProduct");
}

bool DMFloatFPCDotProduct::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCDotProduct", unit); }
