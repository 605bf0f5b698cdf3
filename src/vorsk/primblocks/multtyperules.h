#pragma once
// Type rules of the blocks that multiply, divide or accumulate: the n-input
// multiplier, the divider, the multiplier by a constant, the scalar product,
// the accumulator and the floating-point accumulate, multiply-accumulate,
// multiply-add and multiply-subtract blocks. Fixed-point products grow by
// the widths of their operands; a valid "multType" or "divideType" fixes the
// numeric type of the result.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// The product of every numbered input; "multType" gives the numeric type,
// the inputs' vector lengths and complex flag the shape.
class MultiplyTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Port 0 divided by port 1: a fixed-point quotient holds the dividend's
// integer part over the divisor's smallest step and the dividend's step
// over the divisor's largest value; floats need floats on both inputs.
class DivideTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Port 0 times "constValue": the input's type, or with "outputPrecision"
// either the given type or the product's integer bits with the given
// fraction bits; shaped like the constant as well as the input.
class UnaryConstMultTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// The sum of the products of the pairs (0, 1), (2, 3) ...: every pair must
// give the same product type, which grows by one bit per bit of the
// product count less one. A vector pair counts its elements.
class ScalarProductTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Accumulator: the value's own type shaped by the one-bit control, and
// one-bit overflow flags that are typed even when the output is not.
class AccTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Floating-point accumulator: control on port 0, value on port 1.
class FloatAccTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Floating-point multiply-accumulate: control on port 0, the factors on
// ports 1 and 2; the output has the type of port 1.
class FloatMultAccTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Floating-point multiply-add and multiply-subtract: every input and the
// output are IEEE single precision, fixed before any input is known.
class FloatMultAddTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
