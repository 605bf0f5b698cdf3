#pragma once
// The fused comparison core. Inputs x, y, the select of the relation (0 <,
// 1 <=, 2 =, 3 >=, 4 >, 5 !=) and the enable; a one-bit output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCompareFused : public DMInOutBase<4, 1>, public DMKernelDecomposition {
public:
  explicit DMFloatCompareFused(unsigned wE = 8, unsigned wF = 23);
  DMFloatCompareFused(const DMFloatCompareFused& other);
  DMFloatCompareFused& operator=(const DMFloatCompareFused& other);
  ~DMFloatCompareFused() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;

  static DMFUniqueId m_classId;
};

namespace nomora {

// The order of two floating-point signals of one format, built side by side
// from their magnitudes (exponent above fraction, as unsigned integers) and
// their signs, as the comparison and multifunction datapaths share it. The
// zero flags come with the signals' exception flags (taken without the
// flush, a subnormal is a value and not a zero).
struct FloatOrdering {
  vorsk::Signal* expFracXR = nullptr;
  vorsk::Signal* expFracYR = nullptr;
  vorsk::Signal* signX = nullptr;
  vorsk::Signal* signY = nullptr;
  // |x| >= |y|, |x| <= |y|, |x| > |y|, |x| < |y|.
  vorsk::Signal* efxGTEefy = nullptr;
  vorsk::Signal* efxLTEefy = nullptr;
  vorsk::Signal* efxGTefy = nullptr;
  vorsk::Signal* efxLTefy = nullptr;
  // x < y, x <= y, x = y, x >= y, x > y and x != y, in that order, before
  // NaN operands are taken into account; oneIsNaN is set when either
  // operand is NaN.
  std::vector<vorsk::Signal*> relations;
  vorsk::Signal* oneIsNaN = nullptr;
};

// The magnitude of a floating-point signal as an unsigned integer.
vorsk::Signal* magnitudeOf(vorsk::Signal* s, const std::string& n);
FloatOrdering orderingOf(vorsk::Signal* x, vorsk::Signal* y, const std::vector<vorsk::Signal*>& excX,
                         const std::vector<vorsk::Signal*>& excY, vorsk::Signal* enable);

} // namespace nomora
