#pragma once
// The floor core: the largest integral value not above x.
// Input x and the enable; one output.
//
// The floor and the ceiling share one datapath (floorCeilDatapath), the
// roles of the signs exchanged: two small tables addressed by the unbiased
// exponent give the mask of the integer bits of the fraction and the weight
// of the unit bit, and one adder over exponent and masked fraction adds one
// unit to the magnitude, a carry out of the fraction raising the exponent.
// Subnormal operands read as zeros of their sign.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"
#include "nomora/framework/fp_core_frame.h"

class DMFloatFloor : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatFloor(int wE = 8, int wF = 23);
  DMFloatFloor(const DMFloatFloor& other);
  DMFloatFloor& operator=(const DMFloatFloor& other);
  ~DMFloatFloor() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;

  static DMFUniqueId m_classId;
};

namespace nomora {

// The condition of the cores that locate the binary point with the
// constant bias + wF in a wE-bit field (floor, ceiling, rint, round and the
// fractional part): a fraction wider than 2^(wE - 1) would wrap it. Empty
// when the format is served.
std::string integralBoundCondition(unsigned wE, unsigned wF);
// The same for rint and round, which also compare the exponent with
// bias - 2: an exponent field of 2 bits (bias 1) would wrap it.
std::string nearestIntegralCondition(unsigned wE, unsigned wF);
// Raises NOMORA_FORMAT_UNSUPPORTED naming the core when the condition holds.
void requireIntegralBound(const std::string& core, unsigned wE, unsigned wF);

// The frame of the integral cores: one operand "x" on an IEEE port, one IEEE
// result through a bit select named from the pattern, the formats refused
// by the condition; rint and the fractional part widen it.
FPCoreFrame integralFrame(const std::string& core, const std::string& namePattern, const std::string& resultNetCheck,
                          std::function<std::string(unsigned, unsigned)> unservable);

// The fields and classes of x as the integral cores read them: biased
// exponent, fraction as Unsigned(wF), sign, and the flags of getExceptions
// with subnormals flushed.
struct IntegralFields {
  vorsk::Signal* expX;
  vorsk::Signal* fracX;
  vorsk::Signal* signX;
  vorsk::Signal* zeroX;
  vorsk::Signal* regX;
  vorsk::Signal* infX;
  vorsk::Signal* nanX;
};
IntegralFields integralFields(vorsk::Signal* x, vorsk::Signal* enable, int wF);

// The floor (up false) or the ceiling (up true) of the IEEE signal x of
// (wE, wF), named "floorX" or "ceilX".
vorsk::Signal* floorCeilDatapath(vorsk::Signal* x, vorsk::Signal* enable, int wE, int wF, bool up);

// The model of floor, ceiling, rint and round: mpfr_rint of the first
// operand at the first precision in the given direction.
void integralFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                      const std::vector<unsigned>& precisions, mpfr_rnd_t direction);

} // namespace nomora
