// The floating-point format conversion core: an IEEE number of one format to
// the nearest number of another (by default single to double precision).
// Input x and the enable; one output.

#include "nomora/hw_ieee_to_ieee.h"

DMFPIEEEToFPIEEE::DMFPIEEEToFPIEEE(unsigned wEi, unsigned wFi, unsigned wEo, unsigned wFo)
    : m_wEi(wEi), m_wFi(wFi), m_wEo(wEo), m_wFo(wFo) {}

DMFPIEEEToFPIEEE::DMFPIEEEToFPIEEE(const DMFPIEEEToFPIEEE& other) = default;
DMFPIEEEToFPIEEE& DMFPIEEEToFPIEEE::operator=(const DMFPIEEEToFPIEEE& other) = default;
DMFPIEEEToFPIEEE::~DMFPIEEEToFPIEEE() = default;

int DMFPIEEEToFPIEEE::getClassId() { return m_classId.getId(); }
int DMFPIEEEToFPIEEE::getTypeId() const { return getClassId(); }

void DMFPIEEEToFPIEEE::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFPIEEEToFPIEEE");
}

bool DMFPIEEEToFPIEEE::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFPIEEEToFPIEEE", unit); }
