#pragma once
// The fixed-point fused multifunction unit: one of twenty operations on
// fixed-point x, y, z chosen by an opcode. Inputs x, y, z, the select, the
// opcode and the enable; the wide and the one-bit result.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFxPFusedMultiFunction : public DMInOutBase<6, 2> {
public:
  explicit DMFxPFusedMultiFunction(int w);
  DMFxPFusedMultiFunction(const DMFxPFusedMultiFunction& other);
  DMFxPFusedMultiFunction& operator=(const DMFxPFusedMultiFunction& other);
  ~DMFxPFusedMultiFunction() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // width of x, y, z and of the wide result
  std::uint32_t m_w;

  static DMFUniqueId m_classId;
};
