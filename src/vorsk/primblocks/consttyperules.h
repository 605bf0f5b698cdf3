#pragma once
// Type rules of the constant, the cast and the four rounding blocks.

#include "vorsk/handler_kinds.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Constant: "constType" when given (shaped like the value), else the
// narrowest exact type of "constValue" with negative widths clamped at 0.
class ConstTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Cast: "castOutputType" before the input is known; without that parameter
// the input type passes through. The clip wire is a one-bit flag of the
// output's shape.
class CastTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Truncation, truncation towards zero, biased and unbiased rounding: drop
// "roundBits" fraction bits; every kind but plain truncation keeps one
// integer bit more for the carry out of the rounding.
class RoundTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

} // namespace internal
} // namespace vorsk
