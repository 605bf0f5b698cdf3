#pragma once
// The floating-point format conversion core: an IEEE number of one format to
// the nearest number of another (by default single to double precision).
// Input x and the enable; one output.
//
// The fraction is rounded half up on the magnitude (ties away from zero)
// with the carry into the exponent; subnormal inputs and results below the
// smallest normal number give zeros of their sign, results beyond the
// largest finite number infinities; infinities keep their sign and a NaN
// becomes the NaN of fraction 1 with its sign. Equal formats copy the bits
// (NaN payloads and subnormal patterns included). Both ports are IEEE; any
// other port ends the process with the core's restriction.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

class DMFPIEEEToFPIEEE : public DMUnaryFunc {
public:
  explicit DMFPIEEEToFPIEEE(unsigned wEi = 8, unsigned wFi = 23, unsigned wEo = 11, unsigned wFo = 52);
  DMFPIEEEToFPIEEE(const DMFPIEEEToFPIEEE& other);
  DMFPIEEEToFPIEEE& operator=(const DMFPIEEEToFPIEEE& other);
  ~DMFPIEEEToFPIEEE() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // exponent width of the input
  std::uint32_t m_wEi;
  // fraction width of the input
  std::uint32_t m_wFi;
  // exponent width of the result
  std::uint32_t m_wEo;
  // fraction width of the result
  std::uint32_t m_wFo;

  static DMFUniqueId m_classId;
};
