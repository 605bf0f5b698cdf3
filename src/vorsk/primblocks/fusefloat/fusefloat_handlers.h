#pragma once
// Rewrites of single-precision floating-point arithmetic towards a device's
// hard multiply-add blocks. Split breaks add/subtract blocks into plain
// negate, multiplexer, add and subtract blocks; join fuses a two-input add
// or subtract with the multiply or constant multiply that feeds it into one
// multiply-add or multiply-subtract; negation folds negates into the blocks
// next to them. Every rewrite needs hard single-precision types on the wires
// it reads (a wire without a recorded type never qualifies); otherwise the
// block is left as it is. Blocks that fed a replaced block stay in place.

#include <vector>

#include "vorsk/handler_kinds.h"

namespace vorsk {

// a +/- b selected by a control: negate, multiplexer, adder.
class AddSubFuseFloatSplitHandler : public FuseFloatSplitHandler {
public:
  void fusefloatsplit(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// a + b and a - b on two outputs: an adder and a subtractor.
class AddSubFusedFuseFloatSplitHandler : public FuseFloatSplitHandler {
public:
  void fusefloatsplit(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// An add or subtract fed by a product or a constant product: one
// multiply-add or multiply-subtract (a - x*y is the negated x*y - a).
class AddFuseFloatJoinHandler : public FuseFloatJoinHandler {
public:
  void fusefloatjoin(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// An add or subtract fed by a negate: the opposite operation on the
// negate's input. (-x) - c stays.
class AddFuseFloatNegHandler : public FuseFloatNegHandler {
public:
  void fusefloatneg(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// A negate of a negate, of a constant, or (as its driver's only reader) of
// a subtraction or a constant multiply is folded away.
class NegFuseFloatNegHandler : public FuseFloatNegHandler {
public:
  void fusefloatneg(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

} // namespace vorsk
