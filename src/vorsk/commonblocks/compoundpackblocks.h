#pragma once
// Complex and aggregate pack and unpack blocks: the type rules that join
// parts into a compound signal and take one apart, in both directions.

#include "vorsk/handler_kinds.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// complexPackPortReal and complexPackPortImag into complexPackWireOut. A
// known complex output type wins and types both parts; otherwise the output
// is the complex join of two known real parts.
class ComplexPackTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// The mirror image: complexUnpackPortIn into complexUnpackWireReal and
// complexUnpackWireImag.
class ComplexUnpackTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Numbered inputs 0..n-1 as the members of the aggregate on
// aggregateWireOut, and back.
class AggPackTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;
};

// aggregateUnpackPortIn's members onto the numbered outputs, and back.
class AggUnpackTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
