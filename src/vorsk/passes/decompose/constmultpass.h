#pragma once
// Constant multiplication: a floating-point multiplication by a constant that
// is a power of two (or zero, an infinity or not-a-number), with the other
// operand in the result's format, becomes a one-input constant-multiplier
// block carrying the constant; a constant multiplier with a fixed-point
// result and the constant 0 becomes a plain zero constant of that type. The
// replaced blocks stay without readers for dead-block removal.

#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class NumberValue;
class NumTypeSpec;
class Wire;

class ConstMultPass : public OptimizeModelPass {
  VORSK_PASS_MEMBERS(ConstMultPass);

public:
  ConstMultPass();
  ~ConstMultPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  // Requires "GlobalTypePass" and "ModelTreePass".
  void declare(PassDeclarations& declarations) override;

private:
  // Whether the wire carries a constant that qualifies as the candidate
  // operand, the other operand and the result having one float format; the
  // constant is handed back whenever the wire's driver is a constant block.
  bool isConstMult(const Wire& wire, const NumTypeSpec& candidate, const NumTypeSpec& other,
                   const NumTypeSpec& result, ValueRefBase<NumberValue>& constant) const;
};

} // namespace vorsk
