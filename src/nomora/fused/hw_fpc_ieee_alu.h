#pragma once
// The FPC-IEEE adder/subtractor core. Inputs x, its exception code, y, its
// exception code, the operation (0 adds) and the enable; the result and its
// exception code.
//
// Function takes its inputs in port order (x, x's code, y, y's code, the
// select): each operand's code decides zero, infinity and NaN, with its
// number's sign; the value is x + y, or x - y when the select is 1, at
// precision element 0 in rounding mode element 0, followed by its code.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCIEEEALU : public DMInOutBase<6, 2> {
public:
  explicit DMFloatFPCIEEEALU(unsigned wE = 8, unsigned wF = 23, int roundingType = 0);
  DMFloatFPCIEEEALU(const DMFloatFPCIEEEALU& other);
  DMFloatFPCIEEEALU& operator=(const DMFloatFPCIEEEALU& other);
  ~DMFloatFPCIEEEALU() override;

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
// The model of both adders (FPC-IEEE and FPC): see above.
void fpcAddFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings);
// The datapath of both adders: the FPC-IEEE adder (normalised, rounded with
// the rounding type, result (wE, wF)) or, with fpcForm, the FPC adder
// (unnormalised and unrounded, result (wE, wF + 2)); the core's widths are
// set from its ports.
bool decomposeFPCAdd(CMathFunc* unit, const char* core, bool fpcForm, std::int32_t roundingType, std::uint32_t& wE,
                     std::uint32_t& wF);
} // namespace nomora
