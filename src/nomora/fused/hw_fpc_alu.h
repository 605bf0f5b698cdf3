#pragma once
// The FPC adder/subtractor core. Inputs x, its exception code, y, its exception
// code, the operation (0 adds) and the enable; the result and its exception
// code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCALU : public DMInOutBase<6, 2> {
public:
  explicit DMFloatFPCALU(unsigned wE = 8, unsigned wF = 23, int roundingType = 0);
  DMFloatFPCALU(const DMFloatFPCALU& other);
  DMFloatFPCALU& operator=(const DMFloatFPCALU& other);
  ~DMFloatFPCALU() override;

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
