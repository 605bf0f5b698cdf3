#pragma once
// The cast from an FPC number to IEEE. Inputs the number, its exception code
// and the enable; one IEEE output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCastFPCToIEEE : public DMInOutBase<3, 1> {
public:
  explicit DMFloatCastFPCToIEEE(unsigned wE = 8, unsigned wF = 23, unsigned mode = 0);
  DMFloatCastFPCToIEEE(const DMFloatCastFPCToIEEE& other);
  DMFloatCastFPCToIEEE& operator=(const DMFloatCastFPCToIEEE& other);
  ~DMFloatCastFPCToIEEE() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // Whether the mantissa carries its leading one explicitly: mode 1 only.
  bool explicitLeadingOne() const { return m_explicitOne == 1; }

  // exponent width of the FPC number
  std::uint32_t m_wE;
  // mantissa width of the FPC number
  std::uint32_t m_wF;
  // 1: the mantissa carries its leading one (FPC); any other value: it is
  // implied (FPC-IEEE)
  std::uint32_t m_explicitOne;

  static DMFUniqueId m_classId;
};
