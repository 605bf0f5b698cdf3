#pragma once
// The fixed-point reciprocal core: 1/x, 1/sqrt(x) or sqrt(x) of a fixed-point
// x, by the function kind. Input x and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPReciprocal : public DMUnaryFunc {
public:
  explicit DMFxPReciprocal(vorsk::FixedPoint* inFormat, vorsk::FixedPoint* outFormat, bool inputInOneTwo, int method,
                           int functionKind);
  DMFxPReciprocal(const DMFxPReciprocal& other);
  DMFxPReciprocal& operator=(const DMFxPReciprocal& other);
  ~DMFxPReciprocal() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // format of the operand; not owned
  vorsk::FixedPoint* m_inFormat;
  // format of the result; not owned
  vorsk::FixedPoint* m_outFormat;
  // non-zero: the caller guarantees the operand in [1, 2)
  std::int32_t m_inputInOneTwo;
  // architecture choice of the large precisions and error searches
  std::int32_t m_method;
  // 0 reciprocal, 1 inverse square root, 2 square root
  std::int32_t m_function;

  static DMFUniqueId m_classId;
};
