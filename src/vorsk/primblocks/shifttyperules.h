#pragma once
// Type rules of the shift blocks: the barrel shifters, whose shift amount
// comes from an input, the right barrel shifter that also counts leading
// zeros, and the raw shift by a constant number of bits.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Barrel shifters: the data type (or "barrelOutputType") shaped by data and
// shift amount; only an unsigned integer shift amount is confirmed on its
// port.
class BarrelTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Right barrel shifter with leading-zero count: the data type on
// "primWireOut", an unsigned count wide enough for every count from 0 to the
// data width on "primWireAux".
class BarrelLzcTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Raw shift by "rawShiftValue" bits: a shift left adds integer bits, one
// right removes them; the fraction bits stay. A rolled vector of shift
// values shapes the output and counts as no shift.
class RawShiftTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

} // namespace internal
} // namespace vorsk
