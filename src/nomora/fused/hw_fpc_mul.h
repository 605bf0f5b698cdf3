#pragma once
// The IEEE multiplier with an FPC result. Inputs x, y and the enable; the
// product and its exception code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCMul : public DMInOutBase<3, 2> {
public:
  explicit DMFloatFPCMul(unsigned wE = 8, unsigned wF = 23, int roundingType = 0);
  DMFloatFPCMul(const DMFloatFPCMul& other);
  DMFloatFPCMul& operator=(const DMFloatFPCMul& other);
  ~DMFloatFPCMul() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // 0 to nearest (ties to even), 1 toward minus infinity, 2 toward plus
  // infinity, 3 toward zero
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};
