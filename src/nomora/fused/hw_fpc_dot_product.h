#pragma once
// The FPC dot product: inputs 2j and 2j + 1 form product j; the products are
// summed in FPC form. Inputs the factors and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFloatFPCDotProduct : public DecomposeMathFunc {
public:
  explicit DMFloatFPCDotProduct(unsigned wE = 8, unsigned wF = 23, int count = 2, int roundingType = 0,
                                int normalisationPeriod = 4);
  DMFloatFPCDotProduct(const DMFloatFPCDotProduct& other);
  DMFloatFPCDotProduct& operator=(const DMFloatFPCDotProduct& other);
  ~DMFloatFPCDotProduct() override;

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
  // number of factors, twice the number of products
  std::int32_t m_count;
  // every p-th level of adders is renormalised
  std::int32_t m_normalisationPeriod;
  // 0 to 3, handed to every FPC operator
  std::int32_t m_roundingType;

  static DMFUniqueId m_classId;
};
