#pragma once
// The cast from an FPC number to one of another mantissa width. Inputs the
// number, its exception code and the enable; the number and its exception
// code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatCastFPCtoFPC : public DMInOutBase<3, 2> {
public:
  explicit DMFloatCastFPCtoFPC(unsigned wE = 8, unsigned wF = 23, unsigned outputFractionWidth = 0);
  DMFloatCastFPCtoFPC(const DMFloatCastFPCtoFPC& other);
  DMFloatCastFPCtoFPC& operator=(const DMFloatCastFPCtoFPC& other);
  ~DMFloatCastFPCtoFPC() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // mantissa width of the input
  std::uint32_t m_wF;
  // mantissa width of the result; 0 stands for the input width
  std::uint32_t m_wFOut;

  static DMFUniqueId m_classId;
};
