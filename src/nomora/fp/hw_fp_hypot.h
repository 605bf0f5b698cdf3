#pragma once
// The hypotenuse core: sqrt(x^2 + y^2). Inputs x, y and the enable; one
// output.

#include <cstdint>
#include <string>
#include <vector>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;

class DMFloatHypot : public DMBinaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatHypot(unsigned wE = 8, unsigned wF = 23);
  DMFloatHypot(const DMFloatHypot& other);
  DMFloatHypot& operator=(const DMFloatHypot& other);
  ~DMFloatHypot() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request for the fraction width w: the square root's faithful
  // column (nomora::sqrtFaithfulTableParams).
  static TabGenParams getTableParams(int w);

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

// The square of one operand of the hypotenuses: its significand squared,
// normalised to [1, 2) and truncated to wF + guard fraction bits, and the
// biased exponent of the square as a signed value.
struct HypotSquare {
  vorsk::Signal* exponent = nullptr;
  vorsk::Signal* significand = nullptr;
};
// The operand's exponent and fraction fields; `suffix` names the signals
// ("X" gives "oFracX", "oFracXSqr", "normBitXSqr", ...), `expName` the
// exponent of the square ("expP").
HypotSquare hypotSquare(vorsk::Signal* exponentField, vorsk::Signal* fractionField, vorsk::Signal* enable, int wE,
                        int wF, const std::string& suffix, const std::string& expName, int guard = 0);

// The root of a sum of squares, rounded to nearest (ties up): the faithful
// square-root table of sqrt(1 + u) / 2 and sqrt(2 + 2u) / 2, every bit of
// the polynomial rounded once to the fraction.
struct HypotRoot {
  // The biased exponent after the rounding carry (signed) and its wE bits.
  vorsk::Signal* exponent = nullptr;
  vorsk::Signal* exponentBits = nullptr;
  // The rounded fraction, wF bits unsigned.
  vorsk::Signal* fraction = nullptr;
  // The root's exponent at or below 0, at or above 2^wE - 1.
  vorsk::Signal* underflow = nullptr;
  vorsk::Signal* overflow = nullptr;
};
// The root's fields raised to those of the larger operand magnitude when
// they lie below it (exponent and fraction fields compared as one number):
// the hypotenuse is never below its largest operand, which the truncated
// squares and sum could otherwise leave it one unit below when the other
// operands are negligible beside it. `larger` holds the candidates' fields
// (exponent, fraction) of the regular operands; the others give 0.
void atLeastLargest(HypotRoot& root, const std::vector<std::pair<vorsk::Signal*, vorsk::Signal*>>& operands,
                    const std::vector<vorsk::Signal*>& regular, vorsk::Signal* enable, int wE, int wF);

// The sum of squares as its biased exponent (a signed value) and its
// fraction (wF bits, or more with guard bits, all of which the polynomial
// reads); `core` names the refusal of a table the format cannot serve.
HypotRoot hypotRoot(vorsk::Signal* expSum, vorsk::Signal* fracSum, vorsk::Signal* enable, int wE, int wF,
                    const std::string& core);

// The exception stage of the hypotenuses: the result code from the NaN,
// infinity and zero conditions through `codes` (NaN the most significant
// selector bit), and the IEEE result of sign 0 with the root's exponent and
// fraction or the class's fields.
vorsk::Signal* hypotResult(vorsk::Signal* excRNaN, vorsk::Signal* excRInf, vorsk::Signal* excRZero,
                           const std::vector<std::int64_t>& codes, vorsk::Signal* expR, vorsk::Signal* fracR,
                           vorsk::Signal* enable, int wE, int wF, const std::string& name);

} // namespace nomora
