#pragma once
// The fixed-point sine core: sin(x) at the precision of the result format.
// Input x and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPSin : public DMUnaryFunc {
public:
  explicit DMFxPSin(vorsk::FixedPoint* argumentFormat, vorsk::FixedPoint* resultFormat);
  DMFxPSin(const DMFxPSin& other);
  DMFxPSin& operator=(const DMFxPSin& other);
  ~DMFxPSin() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // format of the argument x; not owned, kept as given
  vorsk::FixedPoint* m_argumentFormat;
  // format of the result; not owned, kept as given
  vorsk::FixedPoint* m_resultFormat;

  static DMFUniqueId m_classId;
};
