#pragma once
// The shared divide and square-root core. Inputs x, y, the select (0 x / y,
// 1 sqrt(x)) and the enable; one output, always IEEE.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}

class DMFloatDivSqrt : public DMInOutBase<4, 1>, public DMKernelDecomposition {
public:
  explicit DMFloatDivSqrt(unsigned wE = 8, unsigned wF = 23);
  DMFloatDivSqrt(const DMFloatDivSqrt& other);
  DMFloatDivSqrt& operator=(const DMFloatDivSqrt& other);
  ~DMFloatDivSqrt() override;

  static int getClassId();
  int getTypeId() const override;

  // x / y when input 2 is 0, else sqrt(x) (a NaN select included).
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  // IEEE operands of one format, an IEEE result; fraction widths above 52,
  // past the coefficient tables, are refused with NOMORA_FORMAT_UNSUPPORTED.
  bool decompose(CMathFunc* unit) override;
  // One table of three functions (1 / (1 + f), sqrt(1 + f) / 2 and
  // sqrt(2 + 2f) / 2), one polynomial, one truncated multiplier, one
  // rounding and one exception stage for both operations. The three tables
  // are requested at one degree, the highest their selectors give (above 44
  // bits the reciprocal's 4 is raised to the roots' 5). The inputs are x, y
  // and the one-bit select.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override;

  // exponent width
  std::uint32_t m_wE;
  // fraction width (without the hidden bit)
  std::uint32_t m_wF;

  static DMFUniqueId m_classId;

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body C of the selectors).
  static TabGenParams getTableParamsINVERSE(int w);
  // The request of the two square-root functions: the square root's
  // faithful column (nomora::sqrtFaithfulTableParams).
  static TabGenParams getTableParamsSQRT(int w);
};
