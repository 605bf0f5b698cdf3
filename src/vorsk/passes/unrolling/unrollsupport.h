#pragma once
// Small pieces that the vector and complex unrolling passes share: ports
// named by block and name, the element names of unrolled ports and wires,
// and the per-model boundary mappings of the cross-model passes.

#include <map>
#include <set>
#include <utility>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Context;
class Design;
class Model;
class PassContext;
class Port;
class StaticString;
class Wire;

namespace unrollsupport {

// A port by its block and the identity of its (interned) name: ports are
// made anew whenever a connection is set, so their addresses say nothing.
using PortKey = std::pair<const Block*, const Value*>;
using PortKeys = std::set<PortKey>;
// The ports of each wire as they were at some moment.
using DrivenPorts = std::map<const Wire*, PortKeys>;

PortKey portKey(const Port& port);
PortKeys portKeys(const Wire& wire);

// Whether the value is the key constant's interned string.
bool isKey(const ValueRefBase<const Value>& value, const StaticString& key);

// The name with the tag inserted before the last item of a tuple of two or
// more items, or the pair (name tag).
PureValueRef insertBeforeLast(const PureValueRef& name, const PureValueRef& tag, Context* ctx);

// The boundary renamings that a cross-model pass gathers per model: the
// mappings of the inputs (the input blocks' wires) and of the outputs (the
// output blocks' ports). Entries are made empty on first use.
class BoundaryTables {
public:
  // Points the handler's mappings at the block's model entries by the
  // block's kind: an input block records its wires, an output block its
  // ports, a model block nothing. False for any other block.
  bool selectMappings(const Block& block, UnrollMappings*& portMappings, UnrollMappings*& wireMappings);
  // Composes every model's entries onto the run's
  // BoundaryUnrollMappingStateItem, when the state holds one.
  void composeInto(const PassContext& context, const Design& design);

private:
  std::map<const Model*, UnrollMappings> mInputs;
  std::map<const Model*, UnrollMappings> mOutputs;
};

} // namespace unrollsupport
} // namespace vorsk
