// The FPC adder tree: the sum of count IEEE numbers, added in FPC form. Inputs
// the addends and the enable; one output.
//
// Every addend is cast to FPC of mantissa width wF + 1; the pairs of the
// tree schedule are added by FPC adders, which do not normalise: a sum is
// two bits wider than its operands, and an operand narrower than the other
// is widened first. Every sum of every p-th level (p the normalisation
// period; levels p - 1, 2p - 1 and so on) is normalised to mantissa width
// wF + 1, the root once more unless it already has that width, and cast back
// to IEEE. With a period of 0 or less no level is normalised. The model
// rounds every sum to nearest at precision element 0, whatever the rounding
// modes say.

#include "nomora/hw_fpc_adder_tree.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/hw_fpc_ieee_adder_tree.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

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

namespace nomora {

namespace {

int mantissaWidth(const FPCValuePair& p) {
  const auto* type = dynamic_cast<const vorsk::FloatingPoint*>(p.first->getType());
  ZARN_ASSERT(type != nullptr, "an FPC number is a floating-point signal");
  return static_cast<int>(type->frac());
}

} // namespace

FPCValuePair fpcTreeNode(int level, int index, FPCValuePair a, FPCValuePair b, vorsk::Signal* zero,
                         vorsk::Signal* enable, std::int32_t roundingType, bool normalise, unsigned wE, unsigned wF) {
  const int g = mantissaWidth(a), h = mantissaWidth(b);
  if (g < h)
    a = castFPCToFPC(a, enable, treeNodeName(level, "_Cast", index), h);
  else if (g > h)
    b = castFPCToFPC(b, enable, treeNodeName(level, "_Cast", index), g);
  FPCValuePair sum = fpcAdd(a, b, zero, enable, treeNodeName(level, "_add", index), roundingType);
  if (normalise) {
    vorsk::FloatingPoint target(wE, wF);
    sum = fpcNorm(sum, enable, treeNodeName(level, "_norm", index), &target, roundingType);
  }
  return sum;
}

vorsk::Signal* fpcTreeResult(FPCValuePair root, vorsk::Signal* enable, std::int32_t roundingType, unsigned wE,
                             unsigned wF, const std::string& castName) {
  if (mantissaWidth(root) != static_cast<int>(wF) + 1) {
    vorsk::FloatingPoint target(wE, wF);
    root = fpcNorm(root, enable, "finalNorm", &target, roundingType);
  }
  return castFPCToIEEE(root, enable, castName);
}

} // namespace nomora

void DMFloatFPCAdderTree::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                   std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  nomora::treeFunction(out, in, m_count, false, precisions, MPFR_RNDN);
}

bool DMFloatFPCAdderTree::decompose(CMathFunc* unit) {
  nomora::requireTreeRounding(m_roundingType, "DMFloatFPCAdderTree: Unsupported rounding type");
  const nomora::FPCoreFrame frame = nomora::treeFrame("DMFloatFPCAdderTree", m_count, "adderTree_uid%d", false);
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        std::vector<FPCValuePair> values;
        for (vorsk::Signal* x : in.signals)
          values.push_back(castIEEEToFPC(x, in.enable, "CastIEEEToFPC", static_cast<std::int32_t>(m_wF) + 1));
        vorsk::Signal* zeroSignal = zero(in.model, "zero", in.base);
        const int p = m_normalisationPeriod;
        const FPCValuePair root = nomora::treeSchedule(
            values, 0,
            [&](int level, int i, const FPCValuePair& a, const FPCValuePair& b) {
              const bool normalise = p > 0 && (level + 1) % p == 0;
              return nomora::fpcTreeNode(level, i, a, b, zeroSignal, in.enable, m_roundingType, normalise, m_wE, m_wF);
            },
            [](int, const FPCValuePair& a) { return a; });
        return std::vector<vorsk::Signal*>{
            nomora::fpcTreeResult(root, in.enable, m_roundingType, m_wE, m_wF, "finalAdderTreeCast")};
      },
      m_wE, m_wF);
}
