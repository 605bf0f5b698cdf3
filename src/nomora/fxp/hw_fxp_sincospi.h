#pragma once
// The fixed-point sine and cosine of pi x core. Input x and the enable;
// outputs sin(pi x) and cos(pi x), or one of them.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPSinCosPiX : public DecomposeMathFunc {
public:
  explicit DMFxPSinCosPiX(vorsk::FixedPoint* inputFormat, vorsk::FixedPoint* outputFormat, int wA, int functionSelect);
  DMFxPSinCosPiX(const DMFxPSinCosPiX& other);
  DMFxPSinCosPiX& operator=(const DMFxPSinCosPiX& other);
  ~DMFxPSinCosPiX() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // format of x
  vorsk::FixedPoint* inputFormat;
  // format of the outputs (only its width is used)
  vorsk::FixedPoint* outputFormat;
  // high bits of the argument that address the tables (5 to 9)
  std::int32_t wA;
  // 0 sine and cosine, 1 sine only, 2 cosine only
  std::int32_t functionSelect;

  static DMFUniqueId m_classId;
};
