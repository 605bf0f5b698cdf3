#pragma once
// Type rules of the counter, the sequence, the loadable counter and the
// FIFO. A vector of limits, or vector-typed enables or data, make the block
// a vector of such blocks, so vector lengths pass from parameters and inputs
// to the outputs. Enables are one-bit flags unless the block's
// "primRelaxBools" is "true", which lets any real fixed-point type pass.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Counter: an unsigned integer that holds "counterLimit" less one (the
// widest of a tuple of limits, as a vector), shaped by the enable.
class CounterTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Sequence: a flag of exactly the enable's type.
class SequenceTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Loadable counter: the limit input's type, shaped by every input.
class LdCounterTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// FIFO: one-bit status flags shaped by "fifoDepth" before any input is
// known; the data output follows the data input, shaped by the depth and
// the enables.
class FIFOTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
