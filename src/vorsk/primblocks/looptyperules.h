#pragma once
// Type rules of the loop-control blocks. A loop counts up to each of its
// limits, with one-bit first- and last-iteration flags per limit and one
// valid flag; the for-loop counts from an initial value by a step to a
// limit and has six one-bit control outputs.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Loop: each counter value has its limit's type; the limit port
// "loopPortLimit" may be a vector of limits, the indexed limit ports
// ("loopPortLimit", i) that vector unrolling makes are scalars, each with
// its own indexed value and flag wires.
class LoopTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// For-loop: the control flags shaped by "forLoopVectorType" before any
// input is known, then by the inputs; the count covers the initial value
// and the limit with the step's fraction bits.
class ForLoopTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
