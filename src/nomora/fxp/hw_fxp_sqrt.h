#pragma once
// The fixed-point square root core of an unsigned fixed-point x, the twin
// of the inverse square root core (hw_fxp_invsqrt.h says which datapath a
// format gets and what is refused). Zero gives 0; results beyond the
// output's range saturate to all ones.
// Input x and the enable; one output.

#include <cstdint>
#include <string>

#include "nomora/framework/core_makeup.h"

namespace vorsk {
class FixedPoint;
} // namespace vorsk

class DMFxPSQRT : public DMUnaryFunc {
public:
  explicit DMFxPSQRT(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType, bool inputInOneTwo, int method);
  DMFxPSQRT(const DMFxPSQRT& other);
  DMFxPSQRT& operator=(const DMFxPSQRT& other);
  ~DMFxPSQRT() override;

  static int getClassId();
  int getTypeId() const override;

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override;
  bool decompose(CMathFunc* unit) override;

  // The name of the datapath: the constructor's choice, then the one
  // decompose built.
  std::string getMethod() const;
  // The bit length of the largest w-bit input whose general bipartite
  // approximation is more than half an output unit off; 0 if none is.
  int computeMethod16Error(int w, int g);
  // As the inverse square root's.
  int computeMethod24Error(int w, int unused);
  int computeMethodNRError(vorsk::FixedPoint* inputType, vorsk::FixedPoint* outputType);

  // type of x; not owned
  vorsk::FixedPoint* inputType;
  // type of the result; not owned
  vorsk::FixedPoint* outputType;
  // F, I = W - F, Fo and Io of the two types
  int inputFraction = 0;
  int inputIntegerBits = 0;
  int outputFraction = 0;
  int outputIntegerBits = 0;
  // 1: the caller guarantees x in [1, 2)
  int inputInOneTwo;
  // 0 Newton-Raphson, 1 Taylor, 2 Halley (inputs of 25 to 32 bits)
  int method;
  // the datapath's name, see getMethod
  std::string methodName;

  static DMFUniqueId m_classId;
};
