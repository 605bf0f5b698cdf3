#pragma once
// Type rules of the blocks that add, subtract, negate or take absolute
// values. Fixed-point sums grow by a carry bit: the n-input adder as a
// balanced tree, the subtractor sequentially; "addNoGrowth" set to "true"
// asks for the widest common type instead, and a valid "addType" fixes the
// numeric type while vector lengths and the complex flag follow the inputs.

#include "vorsk/handler_kinds.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/selecttyperules.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace vorsk {
namespace internal {

// The n-input adder: a balanced tree over the numbered inputs sorted by
// integer bits.
class AddTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Port 0 minus every further input, growing by one bit per input, signed.
class SubtractTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Add or subtract chosen by "addSubPortSelect": one carry bit, shaped by the
// select's vector lengths.
class AddSubTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Minimum or maximum chosen by "minMaxPortSelect": the adder/subtractor's
// rule.
class MinMaxTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Sum and difference at once: both outputs get the signed growing sum type.
class AddSubFusedTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Adder with a load input: the sum type widened to hold the load value.
class AddSloadTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Sum of a vector's elements: grows by the bit length of the element count.
class AddReduceTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Negation and complex conjugate: one integer bit more for fixed point (the
// signedness stays), floating point unchanged.
class NegateTypeHandler : public UnaryIdentityTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Absolute value: one integer bit more for fixed point.
class AbsTypeHandler : public AbstractPrimTypeHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

} // namespace internal
} // namespace vorsk
