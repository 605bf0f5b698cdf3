#pragma once
// Handlers of the floating-point decomposition. For every floating-point
// primitive block the decomposition builds a float component model named by
// a key; the block's handler appends the parameters that tell one core from
// another (with defaults, so that a defaulted and an explicit equal
// parameter give the same key, and empty entries where there is none). Two
// handlers also rewrite the block copy inside a new component model: the
// scalar product into multipliers feeding one adder, the adder with
// synchronous load into an adder and a multiplexer.

#include <vector>

#include "vorsk/handler_kinds.h"

namespace vorsk {
namespace internal {

// Appends the rounding mode (default "correctRounding").
class DecomposeFloatRoundingHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the adder architecture (default the sole datapath), then the
// rounding mode.
class DecomposeFloatAdderHandler : public DecomposeFloatRoundingHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the fused-datapath code and the normalisation threshold (both
// default 0), then the adder's entries.
class DecomposeFloatAdderTreeHandler : public DecomposeFloatAdderHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the polynomial's banks and data (no defaults).
class DecomposePolynomialFloatHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the cast mode (no default).
class DecomposeCastFloatHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the constant (no default).
class DecomposeConstMultFloatHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the accumulator's LSB, MSB and maximum MSB (no defaults).
class DecomposeAccFloatHandler : public DecomposeFloatHandler {
public:
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Appends the fused-datapath code, the normalisation threshold and the
// rounding mode. Rewrites a scalar product whose inputs are all floating
// point, of one format among the even and one among the odd inputs, into a
// multiplier per input pair feeding one adder; it stays whole with the
// fused-datapath code 5 and equal even and odd formats. A block whose
// numbered inputs are not 0 to n-1 for an even n > 0 stays whole as well.
class DecomposeScalarProductFloatHandler : public DecomposeFloatHandler {
public:
  void decompose(Block& block, GlobalTypePass& types) const override;
  void appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const override;
};

// Rewrites the adder with synchronous load into an adder whose sum and the
// load value feed a multiplexer selected by the load control; the block is
// deleted.
class DecomposeAddSloadFloatHandler : public DecomposeFloatHandler {
public:
  void decompose(Block& block, GlobalTypePass& types) const override;
};

} // namespace internal
} // namespace vorsk
