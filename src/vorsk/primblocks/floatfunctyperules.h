#pragma once
// Type rules of the function blocks: the one-input floating-point functions,
// the polynomial, integer power and power-of-two scaling, exponent
// extraction, sine and cosine of pi x, the floating-point classifier, the
// CORDIC rotator and the two multi-function blocks whose operation an
// opcode input chooses.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// One-input floating-point functions: the input, "primWireOut" and, where
// the block has it, "primWireAux" share one floating-point type; a type
// known only at a consumer of the output flows back to the input. A
// fixed-point input is never typed.
class UnaryFloatTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Polynomial: input 0's floating-point type with the vector lengths of both
// inputs.
class UnaryFloatSelectTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Integer power and power-of-two scaling: input 0's type, whatever it is,
// with the vector lengths of the exponent input merged in.
class LdExpFloatTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Exponent extraction: a signed integer as wide as the input's exponent.
class ILogBTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Sine and cosine of pi x: a float input's type, or for a fixed-point input
// a real signed type with 2 integer bits and the input's fraction bits.
class SinCosTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// CORDIC: X and Y outputs the widest of the X and Y inputs plus 2 integer
// bits, the angle output the angle input's type; every input fixed point.
class CordicTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Floating-point classifier: four one-bit flags shaped like the input.
class FloatClassifierTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Fixed-point multi-function block: the widest of the three real
// fixed-point data inputs, shaped by the opcode and "s" inputs, and a
// one-bit flag of the same shape.
class FixedMFuncTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Floating-point multi-function block: the same with floating-point data.
class FloatMFuncTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
