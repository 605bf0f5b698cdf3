#pragma once
// Vector unrolling: blocks whose input ports or output wires carry vector
// types are replaced by scalar ones, element by element, and the vector
// signals around them are split and joined by unpack and pack blocks.
//
//  - VectorUnroller: what a block class supplies (through its
//    VectorUnrollHandler) to say how each port and wire takes part and to
//    build and connect the replacement;
//  - DefaultVectorUnroller: one copy of an element-wise block per element;
//  - BoundaryVectorUnroller: model inputs, outputs and model blocks, whose
//    ports and wires are split by name, with the renamings recorded;
//  - internal_vector::BlockUnrollerImpl: analyses one block and drives its
//    unroller; internal_vector::VectorPackManager splits and joins one
//    signal; internal_vector::PortWidthChecker tests the widths of inputs;
//  - UnrollVectorCrossModelPass (model boundaries of the whole design) and
//    UnrollVectorPass (every block, model by model).
//
// Vector shapes are VectorDecorSpecs, whose lengths are kept innermost first.
// A multi-index has one entry per length in the same order, so its first
// entry varies fastest in the flat element numbering; where it meets a
// nested structure written outermost first (a shape, an element path, a
// rolled vector value or a vector type value) its last entry selects the
// outermost level.

#include <memory>
#include <set>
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
class Context;
class GlobalTypePass;
class Model;
class Port;
class Wire;

// ---------------------------------------------------------------- unrollers

// The contract between the vector passes and the unroller of one block. The
// pass calls, in this order: originalWire for every output wire and
// originalPort for every input port (before anything changes);
// mandatoryUnrolling (only when no type is a vector); preAttachExtended
// once; attachPort per port and element; attachWire per wire, element and
// target; postAttach once.
class VectorUnroller : public Unroller {
public:
  // How one input port or output wire takes part.
  enum AttachMode : int {
    // Left unchanged: no attach call and no notification.
    ATTACH_NONE = 0,
    // Attached as a whole (once for a port, once per target for a wire),
    // with a scalar spec and an empty multi-index.
    ATTACH_WHOLE = 1,
    // Attached element by element over its own vector type; as a whole when
    // its type is no vector.
    ATTACH_OWN_TYPE = 2,
    // Its type is merged into the block's expanded type and it is attached
    // element by element over that; dimensions beyond its own use the same
    // element of the signal.
    ATTACH_EXPAND = 3
  };

  // "vunroll".
  static const char* const mNameSuffix;

  VectorUnroller();
  ~VectorUnroller() override;

  const char* getSuffix() const override;
  // True makes the block unroll even when no port or wire type is a vector.
  virtual bool mandatoryUnrolling() const;
  virtual AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) = 0;
  virtual AttachMode originalPort(Port& port, const VectorDecorSpec& spec) = 0;
  // Builds the replacement for the block's expanded vector type.
  virtual void preAttach(const VectorDecorSpec& expandSpec) = 0;
  // Calls preAttach; unrollers that need types override it.
  virtual void preAttachExtended(const VectorDecorSpec& expandSpec, GlobalTypePass& types,
                                 const std::vector<const Block*>& refChain);
  // Makes the replacement's signal for that element of the wire drive the
  // target port. The multi-index is in the dimensions of the shape, empty for
  // a whole attach.
  virtual void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                          MaybePort& target) = 0;
  // Makes the replacement read that element of the port from the source.
  virtual void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                          Wire& source) = 0;
  // Finishes, as a rule by deleting the unrolled block.
  virtual void postAttach() = 0;

  // The name of one element of an unrolled port or wire: the name itself
  // when the shape is no vector, else the element's flat number k inserted
  // before the last item of a tuple name of two or more items ((a b) gives
  // (a k b)), or paired with any other name ((p k)).
  PureValueRef unrolledName(PureValueRef name, const VectorDecorSpec& spec, const std::vector<int>& indices) const;
};

// The handler of the unroller class U, which is made with the block; the
// caller of createUnroller owns the unroller.
template <class U> class VectorUnrollHandlerT : public VectorUnrollHandler {
public:
  VectorUnroller* createUnroller(Block& block) const override { return new U(block); }
};

// Replaces an element-wise block by one copy per element of its expanded
// type, each carrying the element's share of every vector-valued parameter.
// Every port and wire is expanded. Library unrollers derive from it and
// reuse preAttach, attachWire and attachPort.
class DefaultVectorUnroller : public VectorUnroller {
public:
  explicit DefaultVectorUnroller(Block& block);
  ~DefaultVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  // One block per element of the expanded type (which must be a vector), in
  // flat element order, named by the block's name followed by the
  // multi-index; parameters reduced to the element, input connections
  // included; the output wires copied with their parameters.
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  // Deletes the unrolled block; the element blocks stay.
  void postAttach() override;

  // The element blocks in flat element order.
  const std::vector<Block*>& getUnrolledBlocks() const { return mUnrollBlks; }

  // A parameter value reduced to the element with the multi-index of the
  // given depth: rolled vector values (vectorRollTag v0 v1 ...) give the
  // value of the element's index (the last value when the tuple is shorter)
  // and vector type values (typeVector n t) their element type, one nesting
  // level per dimension, the outermost level by the multi-index's last
  // entry in play. A value nested less deeply than the multi-index meets
  // its innermost entries, as a port of lower rank does. A rolled value
  // without elements, and any other value, is the same for every element.
  static PureValueRef elementValue(const PureValueRef& value, const std::vector<int>& indices);

protected:
  // The element block of the multi-index, by its flat number in the shape.
  Block& elementBlock(const VectorDecorSpec& spec, const std::vector<int>& indices) const;

  Block* mBlock;
  std::vector<Block*> mUnrollBlks;
};

// Replaces a model's input or output block, or a model block, by one
// substitute whose ports and wires carry one element each, named with
// unrolledName, and records each renaming in the mappings given (either may
// be null: nothing is recorded there).
class BoundaryVectorUnroller : public VectorUnroller {
public:
  BoundaryVectorUnroller(Block& block, UnrollMappings* portMappings, UnrollMappings* wireMappings);
  ~BoundaryVectorUnroller() override;

  // Records the name of every element of the wire; ATTACH_OWN_TYPE.
  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

  Block* getSubstitute() const { return mSubstitute; }

private:
  // The element's path, its last multi-index entry outermost.
  CompoundDecorIndex elementPath(const std::vector<int>& indices) const;

  Block* mBlock;
  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
  Block* mSubstitute;
  std::vector<PureValueRef> mWireNames;
};

// Made by the cross-model pass, which sets the two mapping pointers before
// each createUnroller.
class BoundaryVectorUnrollHandler : public VectorUnrollHandler {
public:
  BoundaryVectorUnrollHandler();
  ~BoundaryVectorUnrollHandler() override;

  // A BoundaryVectorUnroller with the mappings as they stand.
  VectorUnroller* createUnroller(Block& block) const override;

  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
};

namespace internal_vector {

// The multi-index of a flat element number of the shape.
std::vector<int> multiIndexOf(const VectorDecorSpec& spec, int flatIndex);

// Splits one vector signal into its element wires, or joins element signals
// into one vector signal, for a port or wire unrolled by unrollSpec whose
// own type has underlyingSpec. The two share their leading (innermost)
// dimensions; element indices beyond them select the same element of the
// signal.
class VectorPackManager {
public:
  VectorPackManager(const VectorDecorSpec& unrollSpec, const VectorDecorSpec& underlyingSpec, Model& model,
                    PureValueRef baseName);
  VectorPackManager(const VectorPackManager&) = delete;
  VectorPackManager& operator=(const VectorPackManager&) = delete;
  ~VectorPackManager();

  // The path of the element of the signal that the multi-index reads; the
  // null index when the signal has no dimension in common.
  CompoundDecorIndex toUnderlyingIndex(const std::vector<int>& indices) const;
  void doUnpack(Wire& source);
  Wire* getUnpackedWire(const std::vector<int>& indices) const;
  void doPack(const std::vector<MaybePort>& targets);
  std::vector<MaybePort> getPackedPorts(const std::vector<int>& indices) const;

  const VectorDecorSpec& commonSpec() const { return mCommonSpec; }

private:
  VectorDecorSpec mUnrollSpec;
  VectorDecorSpec mUnderlyingSpec;
  VectorDecorSpec mCommonSpec;
  std::unique_ptr<SignalPacker> mPacker;
};

// The analysis of one block and the driver of its unroller. Copies share
// the unroller.
class BlockUnrollerImpl {
public:
  struct PortInfo {
    MaybePort port;
    VectorDecorSpec spec;
    VectorUnroller::AttachMode mode;
  };
  struct WireInfo {
    Wire* wire;
    VectorDecorSpec spec;
    VectorUnroller::AttachMode mode;
  };

  // Analyses the block: reads every type, asks the unroller for the modes,
  // merges the expanded type and reports types that cannot be unrolled
  // ("UNVEC_INVALID_WIRE_TYPE", "UNVEC_INVALID_PORT_TYPE",
  // "UNVEC_INVALID_EXPAND_TYPE"). Nothing changes.
  BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                    std::shared_ptr<VectorUnroller> unroller);

  // Whether unroll would change the block: some type is a vector or the
  // unrolling is mandatory, and nothing was invalid.
  bool wantsUnrolling() const;
  // Drives the unroller through the whole protocol; does nothing for a
  // block with an invalid type, or without vectors unless the unrolling is
  // mandatory, and nothing on a second call unless it is mandatory.
  void unroll(GlobalTypePass& types);

  Block* mBlock;
  std::vector<const Block*> mRefChain;
  std::shared_ptr<VectorUnroller> mUnroller;
  bool mAnyVector;
  bool mInvalidType;
  std::vector<PortInfo> mPorts;
  std::vector<WireInfo> mWires;
  VectorDecorSpec mExpandSpec;

private:
  // The unroller's mandatoryUnrolling, asked once.
  bool mandatory() const;
  // driven: the ports of the source wires before the unroller built.
  void attachPortInfo(PortInfo& info, const unrollsupport::DrivenPorts& driven);
  void attachWireInfo(WireInfo& info);
  // The unroll spec of a mode, after the mode's checks.
  VectorDecorSpec unrollSpecOf(VectorUnroller::AttachMode mode, const VectorDecorSpec& ownSpec) const;

  mutable int mMandatory = -1;
};

// Tests that the vector widths of a block's inputs agree, and reports
// "UNEQUAL_PORT_VECTOR_WIDTHS" (blocks whose inputs must all have the full
// width) or "UNEQUAL_PORT_VECTOR_WIDTHS_MIXING" (any other block, where
// length 1 mixes with any width) once per port and dimension. Boundary,
// packing and a few structural blocks are exempt unless they carry a
// folding-kernel tag.
class PortWidthChecker {
public:
  explicit PortWidthChecker(Context* ctx);
  void check(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types) const;

private:
  std::set<const Value*> mExemptTypes;
  std::set<const Value*> mStrictTypes;
  std::vector<PureValueRef> mKeep;
  PureValueRef mBlockTypeKey;
  PureValueRef mFoldingKernelTagKey;
};

} // namespace internal_vector

// ---------------------------------------------------------------- passes

// Unrolls, model by model, every block whose class has a
// VectorUnrollHandler. The type pass is frozen from before to after; every
// block of a model's snapshot is width-tested and analysed on the design as
// it stood, then the blocks are unrolled in snapshot order.
class UnrollVectorPass : public ModelPass {
  VORSK_PASS_MEMBERS(UnrollVectorPass);

public:
  UnrollVectorPass();
  ~UnrollVectorPass() override;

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
class UnrollVectorCrossModelPass : public Pass {
  VORSK_PASS_MEMBERS(UnrollVectorCrossModelPass);

public:
  UnrollVectorCrossModelPass();
  ~UnrollVectorCrossModelPass() override;

  void apply(PassContext& context) override;
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
