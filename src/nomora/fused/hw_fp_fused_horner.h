#pragma once
// The fused Horner core: a_0 + x (a_1 + x (... + x a_d)) with the coefficient
// set chosen by an input when there are several. Inputs x, the set select
// (with more than one set) and the enable; one output.

#include <cstdint>
#include <vector>

#include "nomora/framework/core_makeup.h"

class DMFloatFusedHorner : public DecomposeMathFunc {
public:
  explicit DMFloatFusedHorner(std::vector<std::vector<mpfr_ptr>> coefficients, unsigned wE, unsigned wF,
                              bool restrictedRange, int maxCS, int guardBits, bool pOut, bool pIn, int maxInExp);
  DMFloatFusedHorner(const DMFloatFusedHorner& other);
  DMFloatFusedHorner& operator=(const DMFloatFusedHorner& other);
  ~DMFloatFusedHorner() override;

  static int getClassId();
  int getTypeId() const override;
  int countInputs() const override;
  int countOutputs() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width of x and of the result
  std::uint32_t m_wE;
  // fraction width of x and of the result
  std::uint32_t m_wF;
  // d: the number of coefficients of the first set minus one; -1 without
  // a coefficient
  std::int32_t m_degree;
  // number of coefficient sets
  std::int32_t m_polyCount;
  // the restricted-range datapath (x <= 1)
  bool m_restrictedRange;
  // the most leading zeros the restricted-range normalisation removes
  std::int32_t m_maxCS;
  // [s][j] is a_j of set s; the numbers belong to the creator and must
  // outlive the core and its copies
  std::vector<std::vector<mpfr_ptr>> m_coefficients;
  // extra bits of every coefficient table
  std::int32_t m_guardBits;
  // the result is known to be non-negative
  bool m_pOut;
  // x is known to be non-negative
  bool m_pIn;
  // largest unbiased exponent of x the restricted-range tables cover
  std::int32_t m_maxInExp;

  static DMFUniqueId m_classId;
};
