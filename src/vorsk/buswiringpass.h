#pragma once
// The memory-mapped slave bus of a design.
//
// BusModelSetupPass makes the bus settings consistent across the model
// hierarchy: every model with a string interface name gets the union of its
// blocks' access modes ("busAccessMode"), and so does every model block that
// instantiates it, so that the parent sees the child's bus access; the
// pipelined-read switch ("busUsePipelinedReads") defaults to "true", and one
// "false" on a block (or on a model below the top of a bus hierarchy) ends
// up on every model and model block of that hierarchy.
//
// BusWiringPass wires the bus blocks of each model (blocks whose access mode
// says the bus reads or writes them, model blocks included) to the bus
// signals of the model's input and output blocks, without address decoding:
// a bus-in block hands address, write data, write strobe and (with
// pipelined reads) read strobe to every bus block, a read-back selector
// "bus_selector" with the default "bus_zero" chooses among the read data of
// the readable ones and a bus-out block drives read data, read-data-valid
// and (with pipelined reads) a wait request tied to zero. An unscheduled
// block stands between the bus and each bus block in both directions. Bus
// signals are named by the tuple (interface name, signal name).

#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;

class BusModelSetupPass : public Pass {
  VORSK_PASS_MEMBERS(BusModelSetupPass);

public:
  BusModelSetupPass();
  ~BusModelSetupPass() override;
  void apply(PassContext& context) override;
  // Requires ModelTreePass.
  void declare(PassDeclarations& declarations) override;
};

class BusWiringPass : public ModelPass {
  VORSK_PASS_MEMBERS(BusWiringPass);

public:
  BusWiringPass();
  ~BusWiringPass() override;
  using ModelPass::apply;
  // Wires the bus blocks of the context's model that are not wired yet. A
  // model without a string interface name is wired under the empty string,
  // so every bus signal name is a complete tuple ("", signal).
  void apply(ModelPassContext& context) override;
};

// The tuple (name of the block's model, name of the block): the name of a
// block or port that stands for the block elsewhere in the hierarchy.
// Blocks of different models, or of different names, get different names.
ValueRefBase<PureTupleValue> generateBusBlockName(const Block& block);
// The tuple (name, generateBusBlockName(block)).
ValueRefBase<PureTupleValue> generateBusBlockPortName(const PureValueRef& name, const Block& block);

} // namespace vorsk
