#pragma once
// Latency placeholders (block type "latencyPlaceholderBlock"): blocks whose
// output wires belong by name to their input ports and which stay in the
// design as fixed points. An optional typemap (parameter
// "latencyPlaceholderTypemap", a tuple of (wire name, type) pairs) fixes the
// types of the output wires; without one each wire takes the type of the
// input port of the same name. When compound signals are unrolled the block
// stays one block: its unrollers give it one input and one wire per element,
// named after the element, remove the compound input and wire, and rewrite
// the typemap to the element names.

#include <list>
#include <map>
#include <set>
#include <vector>

#include "vorsk/node.h"
#include "vorsk/refbase.h"
#include "vorsk/scheduledmodeltypehandler.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;

namespace internal {

// The types of the aggregate's leaves, depth first: each member that is
// itself an aggregate is replaced in place by its own leaves.
std::vector<PureValueRef> flattenAggregateTypes(const AggregateTypeSpec& spec);

// inferStatic types the wires the typemap names; inferForward re-sets the
// port types where a typemap exists (the wires keep the typemap's types),
// and otherwise passes each port's type to the wire of the same name. A
// typemap that is not a tuple counts as absent.
class LatencyPlaceholderTypeHandler : public BoundaryTypeHandler {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Splits every aggregate wire and input of the placeholder down to its
// leaves, in place. Where the block has a typemap parameter (any value) it
// is replaced by one listing every element wire with the wires' own types.
class LatencyPlaceholderAggregateUnroller : public AggregateUnroller {
public:
  explicit LatencyPlaceholderAggregateUnroller(Block& block);
  ~LatencyPlaceholderAggregateUnroller() override;

  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  void postAttach() override;

private:
  Block& mBlock;
  std::vector<PureValueRef> mElementNames;
  std::vector<PureValueRef> mElementTypes;
  std::list<PureValueRef> mAggregatePortNames;
};

// Splits every vector wire and input of the placeholder into its elements,
// in place. A tuple typemap is rewritten: each wire it names gives its
// elements the type with the vector levels removed.
class LatencyPlaceholderVectorUnroller : public VectorUnroller {
public:
  explicit LatencyPlaceholderVectorUnroller(Block& block);
  ~LatencyPlaceholderVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices, Wire& source) override;
  void postAttach() override;

private:
  Block& mBlock;
  std::vector<PureValueRef> mElementNames;
  std::map<PureValueRef, std::vector<PureValueRef>, NameCmp> mElementsPerWire;
  std::list<PureValueRef> mVectorPortNames;
};

// Splits every complex wire and input of the placeholder into its real and
// imaginary parts, in place. A tuple typemap is rewritten: each wire it
// names gives its parts the type with the complex flag cleared.
class LatencyPlaceholderComplexUnroller : public ComplexUnroller {
public:
  explicit LatencyPlaceholderComplexUnroller(Block& block);
  ~LatencyPlaceholderComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

private:
  Block& mBlock;
  std::list<PureValueRef> mPartNames;
  std::map<PureValueRef, std::list<PureValueRef>, NameCmp> mPartsPerWire;
  std::list<PureValueRef> mComplexPortNames;
};

} // namespace internal
} // namespace vorsk
