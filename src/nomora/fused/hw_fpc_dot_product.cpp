// The FPC dot product: inputs 2j and 2j + 1 form product j; the products are
// summed in FPC form. Inputs the factors and the enable; one output.
//
// The products are made by FPC multipliers that read the IEEE factors
// (level 0, "_mul", mantissa width wF + 1), summed by the FPC adder levels
// of the FPC adder tree from level 1 on (widening, adding, every p-th adder
// level normalised: levels p, 2p and so on), the root normalised unless it
// already has mantissa width wF + 1, and cast back to IEEE. The model is
// the FPC adder tree's bit-level model with the multipliers' products as
// its operands.

#include "nomora/fused/hw_fpc_dot_product.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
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

void DMFloatFPCDotProduct::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                    std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  nomora::fpcTreeFunction(out, in, m_count, true, m_wE, m_wF, m_roundingType, m_normalisationPeriod, precisions);
}

bool DMFloatFPCDotProduct::decompose(CMathFunc* unit) {
  nomora::requireTreeRounding(m_roundingType, "DMFloatFPCDotProduct: Unsupported rounding type");
  const nomora::FPCoreFrame frame = nomora::treeFrame("DMFloatFPCDotProduct", m_count, "dotProduct_uid%d", false);
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        std::vector<FPCValuePair> products;
        for (std::size_t j = 0; 2 * j + 1 < in.signals.size(); ++j)
          products.push_back(fpcMul(in.signals[2 * j], in.signals[2 * j + 1], in.enable,
                                    nomora::treeNodeName(0, "_mul", static_cast<int>(j)), m_roundingType));
        vorsk::Signal* zeroSignal = zero(in.model, "zero", in.base);
        const int p = m_normalisationPeriod;
        const FPCValuePair root = nomora::treeSchedule(
            products, 1,
            [&](int level, int i, const FPCValuePair& a, const FPCValuePair& b) {
              const bool normalise = p > 0 && level % p == 0;
              return nomora::fpcTreeNode(level, i, a, b, zeroSignal, in.enable, m_roundingType, normalise, m_wE, m_wF);
            },
            [](int, const FPCValuePair& a) { return a; });
        return std::vector<vorsk::Signal*>{
            nomora::fpcTreeResult(root, in.enable, m_roundingType, m_wE, m_wF, "finalDotProductCast")};
      },
      m_wE, m_wF);
}
