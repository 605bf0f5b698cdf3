#pragma once
// Decomposition of the cast block. A converting cast between two fixed-point
// types becomes a rounding block, a bit select that wraps the rounded value
// into the output width and, where the saturation mode asks for it and the
// value can leave the output's range, a clamp of constants, compares, NOT
// blocks and a select; a cast that drops every input bit becomes a constant
// (for truncation of a signed input, a choice by the sign between two
// constants). A reinterpreting cast between types of different widths stays,
// fed by a block that extends its input at the top or keeps its low bits.
// Converting casts with a floating-point side are left alone.

#include <vector>

#include "vorsk/handler_kinds.h"

namespace vorsk {

class CastDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& cast, GlobalTypePass& types, const std::vector<const Block*>& chain) const override;
};

} // namespace vorsk
