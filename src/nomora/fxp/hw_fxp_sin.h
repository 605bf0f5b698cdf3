#pragma once
// The fixed-point sine core: sin(x) at the precision of the result format.
// Input x and the enable; one output.
//
// The datapath reads the coefficients of a degree-2 polynomial from
// "sin.cache" by the top bits of x and cuts the polynomial to the result's
// wo fraction bits. Formats served: the argument an unsigned pure fraction
// (wi, wi) and the result an unsigned pure fraction (wo, wo), for the width
// pairs the cache holds. Ports without a format take the constructor's;
// other argument or result formats, ports of another format and width pairs
// off the cache's grid are refused with NOMORA_FORMAT_UNSUPPORTED before
// any port is detached.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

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
