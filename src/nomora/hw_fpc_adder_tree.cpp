// The FPC adder tree: the sum of count IEEE numbers, added in FPC form. Inputs
// the addends and the enable; one output.

#include "nomora/hw_fpc_adder_tree.h"

#include "util/zarn_assert.h"

DMFloatFPCAdderTree::DMFloatFPCAdderTree(unsigned wE, unsigned wF, int count, int roundingType, int normalisationPeriod)
    : m_wE(wE), m_wF(wF), m_count(count), m_normalisationPeriod(normalisationPeriod), m_roundingType(roundingType) {
  // The unit gets count + 1 ports: at least one data input, and never a
  // negative number of ports or more than a unit can sensibly hold.
  ZARN_ASSERT(count >= 1 && count <= 65535, "DMFloatFPCAdderTree: the number of inputs must be from 1 to 65535");
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCAdderTree: Unsupported rounding type");
}

DMFloatFPCAdderTree::DMFloatFPCAdderTree(const DMFloatFPCAdderTree& other) = default;
DMFloatFPCAdderTree& DMFloatFPCAdderTree::operator=(const DMFloatFPCAdderTree& other) = default;
DMFloatFPCAdderTree::~DMFloatFPCAdderTree() = default;

int DMFloatFPCAdderTree::getClassId() { return m_classId.getId(); }
int DMFloatFPCAdderTree::getTypeId() const { return getClassId(); }

int DMFloatFPCAdderTree::countInputs() const { return m_count + 1; }
int DMFloatFPCAdderTree::countOutputs() const { return 1; }

void DMFloatFPCAdderTree::Function(std::vector<NumValue>&, std::vector<NumValue>, std::vector<unsigned>,
                                   std::vector<mpfr_rnd_t>, bool) {
  nomora::raiseCoreNotBuilt("DMFloatFPCAdderTree");
}

bool DMFloatFPCAdderTree::decompose(CMathFunc* unit) { nomora::raiseCoreNotBuilt("DMFloatFPCAdderTree", unit); }
