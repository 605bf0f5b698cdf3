// The FPC-IEEE adder tree: the sum of count IEEE numbers. Inputs the addends
// and the enable; one output.

#include "nomora/hw_fpc_ieee_adder_tree.h"

#include "util/zarn_assert.h"

DMFloatFPCIEEEAdderTree::DMFloatFPCIEEEAdderTree(unsigned wE, unsigned wF, int count, int roundingType)
    : m_wE(wE), m_wF(wF), m_count(count), m_roundingType(roundingType) {
  // The unit gets count + 1 ports: at least one data input, and never a
  // negative number of ports or more than a unit can sensibly hold.
  ZARN_ASSERT(count >= 1 && count <= 65535, "DMFloatFPCIEEEAdderTree: the number of inputs must be from 1 to 65535");
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEAdderTree: Unsupported rounding type");
}

DMFloatFPCIEEEAdderTree::DMFloatFPCIEEEAdderTree(const DMFloatFPCIEEEAdderTree& other) = default;
DMFloatFPCIEEEAdderTree& DMFloatFPCIEEEAdderTree::operator=(const DMFloatFPCIEEEAdderTree& other) = default;
DMFloatFPCIEEEAdderTree::~DMFloatFPCIEEEAdderTree() = default;

int DMFloatFPCIEEEAdderTree::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEAdderTree::getTypeId() const { return getClassId(); }

int DMFloatFPCIEEEAdderTree::countInputs() const { return m_count + 1; }
int DMFloatFPCIEEEAdderTree::countOutputs() const { return 1; }

void DMFloatFPCIEEEAdderTree::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                       std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCIEEEAdderTree");
}

bool DMFloatFPCIEEEAdderTree::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCIEEEAdderTree", unit); }
