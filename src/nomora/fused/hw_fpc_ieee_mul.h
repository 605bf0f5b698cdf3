#pragma once
// The IEEE multiplier with an FPC-IEEE result. Inputs x, y and the enable; the
// product and its exception code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCIEEEMul : public DMInOutBase<3, 2> {
public:
  explicit DMFloatFPCIEEEMul(unsigned wE = 8, unsigned wF = 23, int roundingType = 0);
  DMFloatFPCIEEEMul(const DMFloatFPCIEEEMul& other);
  DMFloatFPCIEEEMul& operator=(const DMFloatFPCIEEEMul& other);
  ~DMFloatFPCIEEEMul() override;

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

namespace nomora {
// The model of both multipliers: the MPFR product at precision element 0 in
// rounding mode element 0, and its exception code.
void fpcMulFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings);
// The datapath of both multipliers: FPC-IEEE (wE + 2, wF), or FPC
// (wE + 2, wF + 1) with the leading one explicit; the core's widths are set
// from its ports.
bool decomposeFPCMul(CMathFunc* unit, const char* core, const char* codeCheck, bool explicitOne,
                     std::int32_t roundingType, std::uint32_t& wE, std::uint32_t& wF);
} // namespace nomora
