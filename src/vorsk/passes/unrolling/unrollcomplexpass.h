#pragma once
// Complex unrolling: blocks whose ports or wires carry complex values are
// rebuilt from blocks that carry only real values, and the complex signals
// around them are split by unpack blocks and joined by pack blocks.
//
//  - ComplexUnroller: what a block class supplies (through its
//    ComplexUnrollHandler) to say how each port and wire takes part and to
//    build and connect the real and imaginary replacement;
//  - DefaultComplexUnroller: a real and an imaginary copy of the block;
//  - BoundaryComplexUnroller: model inputs, outputs and model blocks, whose
//    ports and wires are split by name, with the renamings recorded;
//  - internal_complex::BlockUnrollerImpl: analyses one block and drives its
//    unroller; internal_complex::RealOnlyPorts: the block types whose inputs
//    must be real;
//  - UnrollComplexCrossModelPass (model boundaries of the whole design) and
//    UnrollComplexPass (every block, model by model).
// The multiplication unrollers are in karatsuba_complex_unroller.h.

#include <map>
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
class Context;
class GlobalTypePass;
class Port;
class StaticString;
class Wire;

// ---------------------------------------------------------------- unrollers

// The contract between the complex passes and the unroller of one block.
// The pass calls, in this order: originalWire for every output wire and
// originalPort for every input port (before anything changes); preAttach
// once; per port attachPort for the real side and, where the mode asks for
// it, the imaginary side; per wire attachWire for every real-side target,
// then every imaginary-side target; postAttach once.
class ComplexUnroller : public Unroller {
public:
  // How one input port or output wire takes part.
  enum AttachMode : int {
    // Left untouched.
    ATTACH_NONE = 0,
    // Real side only: a port reads its present wire whatever its type; every
    // reader of a wire is attached to the real part.
    ATTACH_REAL = 1,
    // Complex: both sides, through an unpack block (port) or a pack block
    // (wire); real: as ATTACH_REAL.
    ATTACH_SPLIT = 2,
    // Ports only. Complex: as ATTACH_SPLIT; real: both sides read the
    // present wire.
    ATTACH_SPLIT_SHARE = 3,
    // Ports only. Complex: as ATTACH_SPLIT; real: the real side reads the
    // present wire, the imaginary side a zero constant.
    ATTACH_SPLIT_ZERO = 4
  };

  // "cunroll".
  static const char* const mNameSuffix;

  ComplexUnroller();
  ~ComplexUnroller() override;

  const char* getSuffix() const override;
  virtual AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) = 0;
  virtual AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) = 0;
  // Builds the replacement blocks.
  virtual void preAttach() = 0;
  // Connects the target to the wire that now carries the real (imag false)
  // or imaginary (imag true) part of the old wire.
  virtual void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) = 0;
  // Makes the replacement of the old port for that part read the source.
  virtual void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) = 0;
  // Finishes; the kit's unrollers delete the unrolled block here.
  virtual void postAttach() = 0;

  // The type pass and the reference chain of the block's model, for
  // unrollers that read types; the chain is not copied, so the caller keeps
  // it alive while the unroller works.
  void setTypePassRefChain(GlobalTypePass& types, const std::vector<const Block*>& refChain);

protected:
  // Null until setTypePassRefChain.
  GlobalTypePass* getTypePass() const { return mTypePass; }
  const std::vector<const Block*>* getRefChain() const { return mRefChain; }

  // The name of one part of a complex port or wire: the name itself when
  // the decoration is not complex, else "real" or "imag" inserted before the last
  // item of a tuple name of two or more items ((a b) gives (a real b)), or
  // paired with any other name ((p imag)).
  static PureValueRef unrolledName(PureValueRef name, const ComplexDecorSpec& spec, bool imag);

private:
  GlobalTypePass* mTypePass;
  const std::vector<const Block*>* mRefChain;
};

// A handler that makes unrollers of class U, constructed from the block.
template <class U> class ComplexUnrollHandlerT : public ComplexUnrollHandler {
public:
  ComplexUnroller* createUnroller(Block& block) const override { return new U(block); }
};

// Rebuilds an ordinary block as a real and an imaginary copy of itself.
// Every wire is split and every port split with a zero imaginary part for a
// real input. Library unrollers derive from it, most often overriding the
// port classification or isNumericParam.
class DefaultComplexUnroller : public ComplexUnroller {
public:
  explicit DefaultComplexUnroller(Block& block);
  ~DefaultComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  // The copies (name real) and (name imag) with the parameters of the
  // block: a complex type value gives its base type to both, a rolled
  // complex value (complexRollTag re im) its parts, input connections go to
  // neither, and numbers of a numeric parameter are zero in the imaginary
  // copy; every output wire on both copies with its parameters.
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  // Deletes the unrolled block.
  void postAttach() override;

  // Whether the parameter holds numbers that must be zero in the imaginary
  // copy; none here.
  virtual bool isNumericParam(const PureValueRef& key) const;

  Block* getRealCopy() const { return mReal; }
  Block* getImagCopy() const { return mImag; }

  // The value with every number, at any depth of its tuples, replaced by 0.
  static ValueRefBase<Value> zeroNumbers(const ValueRefBase<Value>& value);

protected:
  Block* mBlock;
  Block* mReal;
  Block* mImag;
};

// Replaces a model's input or output block, or a model block, by one
// substitute whose complex ports and wires are split by name into a real
// and an imaginary part, and records each split in the mappings given
// (either may be null: nothing is recorded there).
class BoundaryComplexUnroller : public ComplexUnroller {
public:
  BoundaryComplexUnroller(Block& block, UnrollMappings* portMappings, UnrollMappings* wireMappings);
  ~BoundaryComplexUnroller() override;

  // Records the names of the wire's parts; ATTACH_SPLIT.
  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

  Block* getSubstitute() const { return mSubstitute; }

private:
  std::vector<PureValueRef> mWireNames;
  Block* mBlock;
  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
  Block* mSubstitute;
};

// Made by the cross-model pass, which sets the two mapping pointers before
// each createUnroller.
class BoundaryComplexUnrollHandler : public ComplexUnrollHandler {
public:
  BoundaryComplexUnrollHandler();
  ~BoundaryComplexUnrollHandler() override;

  // A BoundaryComplexUnroller with the mappings as they stand.
  ComplexUnroller* createUnroller(Block& block) const override;

  UnrollMappings* mPortMappings;
  UnrollMappings* mWireMappings;
};

namespace internal_complex {

// The analysis of one block and the driver of its unroller. Copies share
// the unroller.
class BlockUnrollerImpl {
public:
  struct PortInfo {
    MaybePort port;
    ComplexDecorSpec spec;
    // The port's type without its complex decoration.
    PureValueRef baseType;
    ComplexUnroller::AttachMode mode;
  };
  struct WireInfo {
    Wire* wire;
    ComplexDecorSpec spec;
    ComplexUnroller::AttachMode mode;
  };

  // Analyses the block: reads every type, asks the unroller for the modes
  // and reports every port and wire without a usable type
  // ("UNCOMPLEX_INVALID_WIRE_TYPE", "UNCOMPLEX_INVALID_PORT_TYPE"). Nothing
  // changes. The chain is used only here.
  BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                    std::shared_ptr<ComplexUnroller> unroller);

  // Whether unroll would change the block: some type is complex and none
  // is invalid.
  bool wantsUnrolling() const { return mAnyComplex && !mInvalidType; }
  // Rebuilds the block through its unroller, with the unpack, zero and pack
  // blocks around it; only once.
  void unroll();

  Block* mBlock;
  std::shared_ptr<ComplexUnroller> mUnroller;
  bool mAnyComplex;
  bool mInvalidType;
  std::vector<PortInfo> mPorts;
  std::vector<WireInfo> mWires;

private:
  void attachPortInfo(PortInfo& info);
  void attachWireInfo(WireInfo& info);
  // A new block in the unrolled block's model, named (block name, tag), of
  // the block type.
  Block* createAuxiliary(const char* tag, const StaticString& blockType);
};

// The block types whose input ports must be real: every input ("true"), or
// the inputs named in a tuple. Keys compare by the identity of the interned
// block-type strings.
class RealOnlyPorts {
public:
  // The kit's table.
  explicit RealOnlyPorts(Context* ctx);

  // Every input of the block type must be real.
  void addBlockType(const PureValueRef& blockType);
  // The named input of the block type must be real (nothing changes for a
  // type whose every input must be).
  void addPort(const PureValueRef& blockType, const PureValueRef& portName);
  // The entry of the block type: "true", a tuple of port names, or empty.
  PureValueRef entry(const PureValueRef& blockType) const;
  // The block types with an entry, in the order they were first added.
  const std::vector<PureValueRef>& blockTypes() const { return mBlockTypes; }

  // Reports "REAL_ONLY_PORT_IS_COMPLEX" once for a block of a listed type
  // with a complex input among those it must keep real, naming the last
  // such input in walk order. A listed input the block does not carry (it
  // is not connected) is passed over.
  void check(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types) const;

private:
  PureValueRef& entryToChange(const PureValueRef& blockType);

  Context* mContext;
  PureValueRef mTrue;
  std::map<const Value*, PureValueRef> mEntries;
  std::vector<PureValueRef> mBlockTypes;
};

} // namespace internal_complex

// ---------------------------------------------------------------- passes

// Unrolls, model by model, every block whose class has a
// ComplexUnrollHandler; every block of a model is tested against the
// real-only table first. The type pass is frozen from before to after;
// every block of a model's snapshot is analysed on the design as it stood,
// then the blocks are unrolled in snapshot order.
class UnrollComplexPass : public ModelPass {
  VORSK_PASS_MEMBERS(UnrollComplexPass);

public:
  UnrollComplexPass();
  ~UnrollComplexPass() override;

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
class UnrollComplexCrossModelPass : public Pass {
  VORSK_PASS_MEMBERS(UnrollComplexCrossModelPass);

public:
  UnrollComplexCrossModelPass();
  ~UnrollComplexCrossModelPass() override;

  void apply(PassContext& context) override;
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
