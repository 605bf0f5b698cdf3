#pragma once
// The FPC-IEEE adder tree: the sum of count IEEE numbers. Inputs the addends
// and the enable; one output.

#include <cstdint>

#include "nomora/core_makeup.h"

class DMFloatFPCIEEEAdderTree : public DecomposeMathFunc {
public:
  explicit DMFloatFPCIEEEAdderTree(unsigned wE = 8, unsigned wF = 23, int count = 2, int roundingType = 0);
  DMFloatFPCIEEEAdderTree(const DMFloatFPCIEEEAdderTree& other);
  DMFloatFPCIEEEAdderTree& operator=(const DMFloatFPCIEEEAdderTree& other);
  ~DMFloatFPCIEEEAdderTree() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;
  // number of addends
  std::int32_t m_count;
  // 0 to 3, handed to every FPC operator
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};
