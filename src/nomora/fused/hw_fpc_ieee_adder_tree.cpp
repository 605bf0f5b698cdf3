// The FPC-IEEE adder tree: the sum of count IEEE numbers. Inputs the addends
// and the enable; one output.
//
// Every addend is cast to FPC-IEEE, the pairs of the tree schedule are added
// level by level by FPC-IEEE adders (each rounding with the rounding type),
// and the root is cast back to IEEE once; the model adds the same pairs in
// the same order, rounding every sum in rounding mode element 0.

#include "nomora/fused/hw_fpc_ieee_adder_tree.h"

#include <algorithm>
#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "vorsk/generator_types.h"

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

namespace nomora {

std::string treeNodeName(int level, const std::string& part, int index) {
  return "l" + std::to_string(level) + "_" + part + std::to_string(index);
}

FPCoreFrame treeFrame(const std::string& core, int count, const std::string& pattern, bool fpcIEEE) {
  std::vector<FPCoreFrame::Operand> operands;
  for (int i = 0; i < count; ++i) operands.push_back({"x" + std::to_string(i)});
  FPCoreFrame frame = fpcCoreFrame(core, std::move(operands));
  frame.operandWidthCheck = {"mathFU->getInPort(i).getWE() == (int)m_wE && mathFU->getInPort(i).getWF() == (int)m_wF",
                             ""};
  frame.splitFields = false;
  if (fpcIEEE)
    frame.unservable = [](unsigned, unsigned wF) {
      return wF == 1 ? std::string("a fraction width of 1 would make the final cast read its numbers as FPC")
                     : std::string();
    };
  FPCoreFrame::Output output;
  output.namePattern = pattern;
  output.resultNetCheck = {"rN!=NULL", ""};
  output.select = FrameLayout::ieee();
  output.format = FrameLayout::ieee();
  frame.outputs = {output};
  return frame;
}

namespace {

// MPFR's widest exponent range while it lives, then the caller's again.
class WidestExponentRange {
public:
  WidestExponentRange() : m_emin(mpfr_get_emin()), m_emax(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WidestExponentRange() {
    mpfr_set_emin(m_emin);
    mpfr_set_emax(m_emax);
  }
  WidestExponentRange(const WidestExponentRange&) = delete;
  WidestExponentRange& operator=(const WidestExponentRange&) = delete;

private:
  mpfr_exp_t m_emin, m_emax;
};

} // namespace

void treeFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in, int count, bool products,
                  const std::vector<unsigned>& precisions, mpfr_rnd_t mode) {
  ZARN_ASSERT(!precisions.empty(), "a tree's model is given the precision of its result");
  ZARN_ASSERT(count >= (products ? 2 : 1) && in.size() >= static_cast<std::size_t>(count),
              "a tree's model is given its operands");
  const auto p = static_cast<mpfr_prec_t>(precisions[0]);
  mpfr_ptr result = fpcResult(precisions);
  {
    const WidestExponentRange range;
    // The nodes: numbers of precision p owned here, or the inputs.
    std::vector<std::unique_ptr<__mpfr_struct, void (*)(mpfr_ptr)>> owned;
    auto fresh = [&]() {
      auto* number = new __mpfr_struct;
      mpfr_init2(number, p);
      owned.emplace_back(number, [](mpfr_ptr n) {
        mpfr_clear(n);
        delete n;
      });
      return number;
    };
    auto isOwned = [&](mpfr_srcptr v) {
      return std::any_of(owned.begin(), owned.end(), [&](const auto& o) { return o.get() == v; });
    };
    std::vector<mpfr_srcptr> operands;
    int firstLevel = 0;
    if (products) {
      for (int j = 0; 2 * j + 1 < count; ++j) {
        mpfr_ptr product = fresh();
        mpfr_mul(product, in[static_cast<std::size_t>(2 * j)].fp, in[static_cast<std::size_t>(2 * j + 1)].fp, mode);
        operands.push_back(product);
      }
      firstLevel = 1;
    } else {
      for (int i = 0; i < count; ++i) operands.push_back(in[static_cast<std::size_t>(i)].fp);
    }
    auto carry = [&](int, mpfr_srcptr a) -> mpfr_srcptr {
      if (isOwned(a)) return a;
      mpfr_ptr copy = fresh();
      mpfr_set(copy, a, MPFR_RNDN);
      return copy;
    };
    mpfr_srcptr root = treeSchedule(
        operands, firstLevel,
        [&](int, int, mpfr_srcptr a, mpfr_srcptr b) -> mpfr_srcptr {
          mpfr_ptr sum = fresh();
          mpfr_add(sum, a, b, mode);
          return sum;
        },
        carry);
    root = carry(0, root);
    mpfr_set(result, root, MPFR_RNDN);
  }
  // Into the caller's exponent range once, as the final cast does it: a
  // root beyond the largest exponent is an infinity, one below the smallest
  // a zero, both of its sign.
  if (mpfr_regular_p(result)) {
    const int sign = mpfr_signbit(result) ? -1 : 1;
    if (mpfr_get_exp(result) > mpfr_get_emax())
      mpfr_set_inf(result, sign);
    else if (mpfr_get_exp(result) < mpfr_get_emin())
      mpfr_set_zero(result, sign);
  }
  appendFPCValue(out, result);
}

void requireTreeRounding(std::int32_t roundingType, const char* message) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, message);
}

} // namespace nomora

void DMFloatFPCIEEEAdderTree::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                       std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  ZARN_ASSERT(!roundings.empty(), "a tree's model is given its rounding mode");
  nomora::treeFunction(out, in, m_count, false, precisions, roundings[0]);
}

bool DMFloatFPCIEEEAdderTree::decompose(CMathFunc* unit) {
  nomora::requireTreeRounding(m_roundingType, "DMFloatFPCIEEEAdderTree: Unsupported rounding type");
  const nomora::FPCoreFrame frame = nomora::treeFrame("DMFloatFPCIEEEAdderTree", m_count, "addTree_uid%d", true);
  return frame.decompose(
      unit,
      [this](const nomora::FPCoreFrame::Inputs& in) {
        std::vector<FPCValuePair> values;
        for (vorsk::Signal* x : in.signals) values.push_back(castIEEEToFPCIEEE(x, in.enable, "CastIEEEToFPCIEEE"));
        vorsk::Signal* zeroSignal = zero(in.model, "zero", in.base);
        const FPCValuePair root = nomora::treeSchedule(
            values, 0,
            [&](int level, int i, const FPCValuePair& a, const FPCValuePair& b) {
              return fpcIEEEAdd(a, b, zeroSignal, in.enable, nomora::treeNodeName(level, "_add", i), m_roundingType);
            },
            [](int, const FPCValuePair& a) { return a; });
        return std::vector<vorsk::Signal*>{castFPCIEEEToIEEE(root, in.enable, "finalAdderTreeeCast")};
      },
      m_wE, m_wF);
}
