#pragma once
// The fixed-point divider core: x / y of two fixed-point numbers, both signed
// or both unsigned. Inputs x, y and the enable; one output.
//
// The datapath normalises the divisor's magnitude, finds the reciprocal of
// the normalised divisor in a table (divisors of up to 12 bits) or with a
// piecewise polynomial read from "inv1o1pX.cache", multiplies, shifts back
// and rounds half up. A divisor whose magnitude is a power of two gets the
// exact reciprocal. A zero divisor saturates: the largest value of the
// result format for a non-negative dividend, the most negative for a
// negative one (all ones when unsigned).
//
// Formats served: dividend, divisor and result fixed point of one
// signedness, any widths and fraction counts. The quotient is delivered in
// the result port's format: computed with the I = wx - fx + fy + s integer
// bits it can take (s = 1 when signed) and the port's fraction count, then
// extended, or saturated to the port's range where the port has fewer
// integer bits. Refused with NOMORA_FORMAT_UNSUPPORTED: a result of other
// signedness than the operands, a result port that is not fixed point, a
// quotient of fewer than 1 + s bits (I plus the result's fraction count),
// and a reciprocal table that "inv1o1pX.cache" does not hold. Operands of
// mixed signedness end the process with the core's own text.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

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
