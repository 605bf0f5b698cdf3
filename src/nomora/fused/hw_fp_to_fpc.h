#pragma once
// The cast from IEEE to an FPC number. Input x and the enable; the FPC number
// and its exception code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCastIEEEtoFPC : public DMInOutBase<2, 2> {
public:
  explicit DMFloatCastIEEEtoFPC(unsigned wE = 8, unsigned wF = 23, unsigned outputFractionWidth = 0);
  DMFloatCastIEEEtoFPC(const DMFloatCastIEEEtoFPC& other);
  DMFloatCastIEEEtoFPC& operator=(const DMFloatCastIEEEtoFPC& other);
  ~DMFloatCastIEEEtoFPC() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // IEEE exponent width
  std::uint32_t m_wE;
  // IEEE fraction width
  std::uint32_t m_wF;
  // FPC mantissa width of the result; 0 stands for the IEEE fraction width
  std::uint32_t m_wFOut;

  static DMFUniqueId m_classId;
};

namespace nomora {
// The model of the casts that keep the value (IEEE to FPC, FPC to FPC): the
// value rounded to nearest at precision element 0, and its exception code.
void fpcCastFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                     const std::vector<unsigned>& precisions);
} // namespace nomora
