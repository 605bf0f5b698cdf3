#pragma once
// Aggregate unrolling: every port and wire of aggregate (record) type is
// replaced by one port or wire per flat element of the aggregate, numbered
// depth first with the members in order ((a, (b, c), d) has the flat
// elements 0 a, 1 b, 2 c, 3 d).
//
//  - AggregateUnroller: what a block class supplies (through its
//    AggregateUnrollHandler) to say how each port and wire takes part and to
//    build and connect the replacement; AggregateUnrollHandlerT makes the
//    handler of one unroller class;
//  - SimplePrimAggregateUnroller: one copy of a primitive block per flat
//    element;
//  - BoundaryAggregateUnroller: model inputs, outputs and model blocks, whose
//    ports and wires are split by name, with the renamings recorded;
//  - internal_aggregate::BlockUnrollerImpl: reads one block's types, asks
//    its unroller for the attach modes, builds the unpack and pack trees and
//    hands the unroller every element signal;
//  - UnrollAggregateCrossModelPass (model boundaries of the whole design) and
//    UnrollAggregatePass (every block, model by model).

#include <memory>
#include <vector>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unroller.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/value.h"
#include "vorsk/wire.h"

namespace vorsk {

class Block;
class GlobalTypePass;
class Model;
class Port;
class Wire;

// ---------------------------------------------------------------- unrollers

// The contract between the aggregate passes and the unroller of one block.
// The calls come in this order: originalWire for every output wire, then
// originalPort for every input port (before anything changes); then, only
// when some type is an aggregate and every type is valid, preAttach,
// attachPort per port and element, attachWire per wire and element, and
// postAttach, after which the block is gone.
class AggregateUnroller : public Unroller {
public:
  // How one input port or output wire takes part. SHALLOW and DEEP on a
  // port or wire whose type is no aggregate count as DIRECT.
  enum AttachMode : int {
    // Left alone: no attach call, no notification.
    ATTACH_NONE = 0,
    // Handed over as it is, with element index 0.
    ATTACH_DIRECT = 1,
    // Split or rebuilt one level: one unpack or pack block, one signal per
    // member; the element index is the member index.
    ATTACH_SHALLOW = 2,
    // Split or rebuilt down to the flat elements through a tree of unpack or
    // pack blocks; the element index is the flat element index.
    ATTACH_DEEP = 3
  };

  // "aunroll".
  static const char* const mNameSuffix;

  AggregateUnroller();
  ~AggregateUnroller() override;

  const char* getSuffix() const override;
  virtual AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) = 0;
  virtual AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) = 0;
  virtual void preAttach() = 0;
  // Makes the replacement's signal for element index of the wire drive the
  // target port.
  virtual void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) = 0;
  // Makes the replacement read element index of the port from the source.
  virtual void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) = 0;
  virtual void postAttach() = 0;

  // The name of one element of a port or wire: the name itself when the
  // type is no aggregate, else the element's number inserted before the
  // last item of a tuple name of two or more items ((p im) gives (p 2 im)),
  // or paired with any other name ((w 2), ((t) 2) for a tuple of one item).
  PureValueRef unrolledName(PureValueRef name, const AggregateTypeSpec& spec, int index) const;
};

// The handler of the unroller class U, which is made with the block.
template <class U> class AggregateUnrollHandlerT : public AggregateUnrollHandler {
public:
  AggregateUnroller* createUnroller(Block& block) const override { return new U(block); }
};

// Replaces a primitive block by one copy per flat element of the first
// aggregate type it meets (output wires are offered before input ports).
// Copy i is named (block name, i), starts with every parameter of the block
// (its input connections included) and with output wires of the block's
// names; it reads and drives element i of every aggregate port and wire.
// A port or wire of another aggregate type is reported
// ("UNAGG_INVALID_WIRE_TYPE", "UNAGG_INVALID_PORT_TYPE") and unrolled by the
// kept type all the same: its elements beyond the copies are left
// unattached. A port or wire that is no aggregate goes to copy 0 (the other
// copies keep the input connection they took over).
class SimplePrimAggregateUnroller : public AggregateUnroller {
public:
  explicit SimplePrimAggregateUnroller(Block& block);
  ~SimplePrimAggregateUnroller() override;

  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  // Deletes the block, with its output wires; the copies stay.
  void postAttach() override;

  const std::vector<Block*>& getUnrolledBlocks() const { return mUnrollBlocks; }

private:
  // Keeps the first aggregate type met; false for an aggregate of another
  // type than the kept one.
  bool agreesWithKeptSpec(const AggregateTypeSpec& spec);
  // (block name, index).
  PureValueRef makeUnrollBlockName(int index) const;
  // The copy of the element, or null past the copies.
  Block* copyOf(int index) const;

  Block* mBlock;
  bool mHaveSpec;
  AggregateTypeSpec mSpec;
  bool mActive;
  std::vector<Block*> mUnrollBlocks;
};

// Replaces a model's input or output block, or a model block, by one
// substitute (block name, "aunroll") whose ports and wires carry one flat
// element each, named with unrolledName, and records each renaming of an
// aggregate port or wire in the mappings given, keyed by the element's path
// in the aggregate's shape (either may be null: nothing is recorded there).
class BoundaryAggregateUnroller : public AggregateUnroller {
public:
  BoundaryAggregateUnroller(Block& block, UnrollMappings* portMappings, UnrollMappings* wireMappings);
  ~BoundaryAggregateUnroller() override;

  // Records the name of every element of the wire; ATTACH_DEEP.
  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  void postAttach() override;

  Block* getSubstitute() const { return mSubstitute; }

private:
  // The element's name, recorded in the mappings when the type is an
  // aggregate.
  PureValueRef elementName(PureValueRef name, const AggregateTypeSpec& spec, int index,
                           UnrollMappings* mappings) const;

  Block* mBlock;
  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
  Block* mSubstitute;
  std::vector<PureValueRef> mWireNames;
};

// Made by the cross-model pass, which sets the two mapping pointers before
// each createUnroller.
class BoundaryAggregateUnrollHandler : public AggregateUnrollHandler {
public:
  BoundaryAggregateUnrollHandler();
  ~BoundaryAggregateUnrollHandler() override;

  // A BoundaryAggregateUnroller with the mappings as they stand.
  AggregateUnroller* createUnroller(Block& block) const override;

  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
};

namespace internal_aggregate {

// Unrolls one block with the unroller of its handler. Copies share the
// unroller.
//
// Unpack blocks ("aggregateUnpackBlock") read the aggregate at
// "aggregateUnpackPortIn" and drive one wire per member, named 0, 1, ...;
// pack blocks ("aggregatePackBlock") read one port per member, named 0, 1,
// ..., and drive "aggregateWireOut". Both are named (block name, port or
// wire name, tag): "aunpack" and "apack" for a single block, and for the
// levels of a tree of nested aggregates "unapack_level_<L>" and
// "apack_level_<L>", level 0 next to the old signal.
class BlockUnrollerImpl {
public:
  struct PortInfo {
    MaybePort port;
    AggregateTypeSpec spec;
    AggregateUnroller::AttachMode mode;
  };
  struct WireInfo {
    Wire* wire;
    AggregateTypeSpec spec;
    AggregateUnroller::AttachMode mode;
  };

  // Reads the type of every output wire and input port through the chain,
  // asks the unroller for each mode, and reports each type that is missing
  // ("UNAGG_INVALID_WIRE_TYPE" {wire}, "UNAGG_INVALID_PORT_TYPE" {port,
  // block}). Nothing changes.
  BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                    std::shared_ptr<AggregateUnroller> unroller);

  // Whether unroll would change the block: some type is an aggregate and
  // none is missing.
  bool wantsUnrolling() const { return mAnyAggregate && !mInvalidType; }
  // Drives the unroller through attach and postAttach, reporting every
  // renamed port and wire to its notifier; does nothing unless
  // wantsUnrolling, and nothing on a second call.
  void unroll();

  Block* mBlock;
  std::shared_ptr<AggregateUnroller> mUnroller;
  bool mAnyAggregate;
  bool mInvalidType;
  std::vector<PortInfo> mPorts;
  std::vector<WireInfo> mWires;

private:
  // The flat elements of the source, split by a tree of unpack blocks.
  std::vector<Wire*> makeUnpack(Model& model, PureValueRef blockName, PureValueRef portName, Wire* source,
                                const AggregateTypeSpec& spec, int level);
  // The output of a tree of pack blocks whose leaves the unroller drives
  // with the flat elements of the old wire from firstIndex on.
  Wire* makePack(Model& model, Wire& oldWire, PureValueRef blockName, const AggregateTypeSpec& wholeSpec,
                 const AggregateTypeSpec& spec, int firstIndex, int level);
  // driven: the ports of the source wires before the unroller built.
  void attachPortInfo(PortInfo& info, const unrollsupport::DrivenPorts& driven);
  void attachWireInfo(WireInfo& info);
  // Reports the wire that now drives the target as the old wire's
  // replacement.
  void notifyTarget(const PureValueRef& wireName, MaybePort& target);
};

} // namespace internal_aggregate

// ---------------------------------------------------------------- passes

// Unrolls, model by model, every block whose class has an
// AggregateUnrollHandler. The type pass is frozen from before to after;
// every block of a model's snapshot is judged on the design as it stood,
// then the blocks are unrolled in snapshot order. Blocks made while
// unrolling are not visited.
class UnrollAggregatePass : public ModelPass {
  VORSK_PASS_MEMBERS(UnrollAggregatePass);

public:
  UnrollAggregatePass();
  ~UnrollAggregatePass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  void declare(PassDeclarations& declarations) override;
  void before(PassContext& context) override;
  void after(PassContext& context) override;
};

// Unrolls the model boundaries of the whole design: every input block,
// output block and model block is judged on the design before any of them
// changes, then replaced by its substitute. The renamings of each model's
// inputs and outputs are composed onto the BoundaryUnrollMappingStateItem
// of the run's state, when there is one.
class UnrollAggregateCrossModelPass : public Pass {
  VORSK_PASS_MEMBERS(UnrollAggregateCrossModelPass);

public:
  UnrollAggregateCrossModelPass();
  ~UnrollAggregateCrossModelPass() override;

  void apply(PassContext& context) override;
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
