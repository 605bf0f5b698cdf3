#pragma once
// The fixed-point divider core: x / y of two fixed-point numbers, both signed
// or both unsigned. Inputs x, y and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

struct TabGenParams;

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPDiv : public DMBinaryFunc {
public:
  explicit DMFxPDiv(vorsk::FixedPoint* dividendFormat, vorsk::FixedPoint* divisorFormat,
                    vorsk::FixedPoint* resultFormat);
  DMFxPDiv(const DMFxPDiv& other);
  DMFxPDiv& operator=(const DMFxPDiv& other);
  ~DMFxPDiv() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of the reciprocal for the width w of the divisor's fraction (body I of the selectors).
  static TabGenParams getTableParams(int w);

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // format of the dividend x (a copy of the one given)
  vorsk::FixedPoint* m_dividendFormat;
  // format of the divisor y (a copy)
  vorsk::FixedPoint* m_divisorFormat;
  // format of the quotient (a copy)
  vorsk::FixedPoint* m_resultFormat;

  static DMFUniqueId m_classId;
};
