#pragma once
// Composite-decomposition handlers of the arithmetic, selection, clock-crossing
// and classifier blocks. Each replaces its block, before generation, by a
// network of simpler primitive blocks in the block's model, moves the readers
// of the block's outputs onto the network and (unless noted) deletes the
// block; or it declines and leaves the design unchanged. The blocks they
// create are offered to the pass in turn, so the minimum and maximum of a
// saturation and the absolute values of a magnitude minimum or maximum are
// decomposed in the same run.

#include <vector>

#include "vorsk/handler_kinds.h"

namespace vorsk {

// x * 2^s for a fixed-point output: one left barrel shifter for an unsigned
// shift amount; for a signed amount the shifter works on the amount offset
// by 2^(n-1) and the data widened by as many integer bits, and the offset is
// shifted out again. Floating-point outputs are left alone, and so are
// signed amounts the offset network cannot serve (fewer than 2 or more than
// 31 bits, or a widened data type wider than a type can describe).
class MultPow2DecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Fixed-point fused add/subtract: an adder (first output) and a subtractor
// (second output).
class AddSubFusedDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Saturation of input 0 between input 2 (low) and input 1 (high), whatever
// its types: the maximum of (the minimum of x and high) and low.
class SaturateDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Fixed-point magnitude minimum and maximum: absolute values, a compare and
// a multiplexer; a signed tie-break input settles equal magnitudes by its
// sign.
class MagMinDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};
class MagMaxDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Fixed-point positive difference: a - b when b < a, else zero.
class DimDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Demultiplexer: per numbered output a decoder of the channel, a multiplexer
// holding its value through a one-cycle feedback delay, and a type pin that
// gives the loop the data's type.
class DemuxDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Floating-point classifier: bit selects of the input's sign, exponent and
// fraction fields, constants, equality compares, AND and NOT blocks. An
// input that is not floating point is left alone.
class FloatClassifierDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Fixed-point absolute value: a sign-bit select choosing between the input
// and its negation; an unsigned input is passed on directly.
class AbsDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Fixed-point minimum and maximum: a compare driving a two-way multiplexer.
class MinDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};
class MaxDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

// Clock-crossing register between synchronous clocks: a data register, a
// boundary block into the output domain and, for the valid flag, an enable
// register. Declared asynchronous clocks leave it alone; a register lacking
// its data or enable input is left alone with an error.
class SyncRegisterDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

} // namespace vorsk
