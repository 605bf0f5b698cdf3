#pragma once
// Type rules of the blocks that compare values, reduce a word to one bit, or
// take words apart and join them: equality and ordered comparisons, the
// comparator with a select input, the logical reductions, the bit join of a
// vector, bit selection, bit choosing, bit counting and the address decoder.
// Comparison results are one-bit flags shaped by the inputs' vector lengths.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// Equal and not equal: a real flag even for complex inputs.
class EqualityTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Greater-or-equal and less-than: real inputs only.
class CompareTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Comparator whose test is chosen by "comparePortSelect", a real fixed-point
// input that does not shape the result.
class CompareCtrlTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// And, nand, or, nor, xor and xnor of a word's bits: one bit of the input's
// signedness per element.
class LogicalReduceTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// The elements of a vector joined into one integer word; a scalar passes.
class BitJoinReduceTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Bit selection: "bitSelectOutputType" as stored before any input is known;
// then that type with the input's vector lengths, or the input's bits above
// "bitSelectBitOffset" (a negative offset counts from the top).
class BitSelectTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Bit choosing: "chooseBitsOutputType" shaped like the input.
class ChooseBitsTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Bit count: an integer as wide as the bit length of the input width.
class BitCountTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Address decoder: one-bit write-enable and match outputs shaped by the
// address and the enables; a missing or failing read enable does not block
// them.
class DecodeTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
