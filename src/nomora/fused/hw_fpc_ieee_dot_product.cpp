// The FPC-IEEE dot product: inputs 2j and 2j + 1 form product j; the sum of
// the products. Inputs the factors and the enable; one output.
//
// The products are made by FPC-IEEE multipliers that read the IEEE factors
// (level 0, "_mul"), summed by FPC-IEEE adders along the tree schedule from
// level 1 on, and the root is cast back to IEEE once; the model multiplies
// and adds in the same order, rounding every node in rounding mode element 0.

#include "nomora/fused/hw_fpc_ieee_dot_product.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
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

void DMFloatFPCIEEEDotProduct::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                        std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  ZARN_ASSERT(!roundings.empty(), "a tree's model is given its rounding mode");
  nomora::treeFunction(out, in, m_count, true, precisions, roundings[0]);
}

bool DMFloatFPCIEEEDotProduct::decompose(CMathFunc* unit) {
  nomora::requireTreeRounding(m_roundingType, "DMFloatFPCIEEEDotProduct: Unsupported rounding type");
  const nomora::FPCoreFrame frame = nomora::treeFrame("DMFloatFPCIEEEDotProduct", m_count, "dotProduct_uid%d", true);
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        std::vector<FPCValuePair> products;
        for (std::size_t j = 0; 2 * j + 1 < in.signals.size(); ++j)
          products.push_back(fpcIEEEMul(in.signals[2 * j], in.signals[2 * j + 1], in.enable,
                                        nomora::treeNodeName(0, "_mul", static_cast<int>(j)), m_roundingType));
        vorsk::Signal* zeroSignal = zero(in.model, "zero", in.base);
        const FPCValuePair root = nomora::treeSchedule(
            products, 1,
            [&](int level, int i, const FPCValuePair& a, const FPCValuePair& b) {
              return fpcIEEEAdd(a, b, zeroSignal, in.enable, nomora::treeNodeName(level, "_add", i), m_roundingType);
            },
            [](int, const FPCValuePair& a) { return a; });
        return std::vector<vorsk::Signal*>{castFPCIEEEToIEEE(root, in.enable, "finalDotProductCast")};
      },
      m_wE, m_wF);
}
