#pragma once
// The fixed-point square root core of an unsigned fixed-point x.
// Input x and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPSQRT : public DMUnaryFunc {
public:
  explicit DMFxPSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method);
  DMFxPSQRT(const DMFxPSQRT& other);
  DMFxPSQRT& operator=(const DMFxPSQRT& other);
  ~DMFxPSQRT() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // type of x; not owned
  vorsk::FixedPoint* inputType;
  // type of the result; not owned
  vorsk::FixedPoint* outputType;
  // 1: the caller guarantees x in [1, 2)
  int inputInOneTwo;
  // 0 Newton-Raphson, 1 Taylor, 2 Halley (inputs of 25 to 32 bits)
  int method;

  static DMFUniqueId m_classId;
};
