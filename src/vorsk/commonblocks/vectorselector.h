#pragma once
// The vector selector block: picks elements of a vector signal by fixed
// indices, one index list per level of the input (innermost first), and so
// reorders, repeats, drops and flattens elements. Its type rule, and the
// unroller that wires each consumer straight to the input element it
// selects.

#include <utility>
#include <vector>

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

// Output level i has as many elements as index list i; single-element outer
// levels are dropped. Nothing flows from the output back to the input.
class VecSelectorTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Removes the selector: every consumer of an output element reads the
// selected input element's wire directly. An index that names no element of
// its level (negative or at or beyond the level's length) leaves that
// consumer unconnected.
class VecSelectorUnroller : public VectorUnroller {
public:
  explicit VecSelectorUnroller(Block& block);
  ~VecSelectorUnroller() override;

  bool mandatoryUnrolling() const override;
  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

private:
  // The flat input element that the output multi-index selects, or -1 when
  // an index names no element of its level.
  int selectedElement(const std::vector<int>& outIndices) const;

  Block* mBlock;
  ValueRefBase<const Value> mIndices;
  int mIndexListCount;
  VectorDecorSpec mInputDecor;
  std::vector<Wire*> mElementWires;
  std::vector<std::pair<int, MaybePort>> mSelections;
};

} // namespace internal
} // namespace vorsk
