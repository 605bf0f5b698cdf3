#pragma once
// The FPC normaliser. Inputs the number, its exception code and the enable;
// the normalised number and its exception code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCNorm : public DMInOutBase<3, 2> {
public:
  explicit DMFloatFPCNorm(unsigned wE = 8, unsigned wFIn = 26, unsigned wFOut = 24, int roundingType = 0);
  DMFloatFPCNorm(const DMFloatFPCNorm& other);
  DMFloatFPCNorm& operator=(const DMFloatFPCNorm& other);
  ~DMFloatFPCNorm() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // mantissa width of the input
  std::uint32_t m_wFIn;
  // mantissa width of the result
  std::uint32_t m_wFOut;
  // 0 to nearest (ties to even), 1 toward minus infinity, 2 toward plus
  // infinity, 3 toward zero
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};
