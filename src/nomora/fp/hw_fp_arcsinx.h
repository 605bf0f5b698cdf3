#pragma once
// The asin(x) core. Input x and the enable; one output.

#include <cstdint>

#include "nomora/framework/core_makeup.h"

struct TabGenParams;
namespace nomora {
struct TableParamsAccess;
}
namespace vorsk {
class Signal;
}

class DMFloatArcSinX : public DMUnaryFunc, public DMKernelDecomposition {
public:
  explicit DMFloatArcSinX(unsigned wE = 8, unsigned wF = 23);
  DMFloatArcSinX(const DMFloatArcSinX& other);
  DMFloatArcSinX& operator=(const DMFloatArcSinX& other);
  ~DMFloatArcSinX() override;

  static int getClassId();
  int getTypeId() const override;

  // The table request of asin(x)/(2x) for the fraction width w (rule B: three guard bits).
  static TabGenParams getTableParamsArcsinxo2x(int w);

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

private:
  friend struct nomora::TableParamsAccess;

  // The table request of the fraction width w (body A of the selectors).
  static TabGenParams getTableParams(int w);
};

namespace nomora {

// What the arcsine and the arccosine share.

// The exponent width at which the arcsine and the arccosine of (wE, wF)
// compute: wE where its range holds (1 - |x|) / 2 and its square root for
// every |x| below 1 (down to 2^-(wF + w + 1), w = ceil((wF + 1)/2): bias
// >= wF + w + 4), else the narrowest wider one. At narrow exponents that
// value lay below the smallest normal number and its exponent wrapped
// around (asin(0.99609375) at (4,7) came out as pi/2).
int arcExponentWidth(int wE, int wF);

// The offset of the arcsine's lowest exponent constant, bias - w - 1 with
// w = ceil((wF + 1)/2).
long arcsinLowestOffset(unsigned wF);
// The offset of the arccosine's lowest exponent constant, bias - 2.
long arccosLowestOffset(unsigned wF);

// |x| > 1 from the fields: expX > bias, or expX = bias with a fraction
// other than 0.
vorsk::Signal* arcAboveOne(vorsk::Signal* expX, vorsk::Signal* fracX, vorsk::Signal* cstBias, vorsk::Signal* enable);

// t = sqrt((1 - y)/2) of the pure fraction y (1/2 <= y < 1) through the
// faithful square root core: 1 - y normalised by its leading-zero count
// into an IEEE value (wE, wF) of exponent bias - 2 - count, then fpSqrt.
vorsk::Signal* halfOneMinusRoot(vorsk::Signal* y, int wE, int wF, vorsk::Signal* enable);

} // namespace nomora
