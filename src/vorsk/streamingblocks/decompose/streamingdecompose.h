#pragma once
// Decomposition of the streaming sink and source blocks. Each becomes a model
// block of a new model named like the block, holding the two streaming
// interface blocks, general-purpose signal blocks and a small handshake
// circuit:
//   sink:   ready is passed on one sample later; while that delayed ready is
//           low, valid, data, channel and the packet marks come from latches.
//   source: valid, data, channel and the packet marks are buffered in four
//           FIFOs; ready out is the inverse of the data FIFO's high-threshold
//           flag, valid out is ready in AND the data FIFO's valid, and that
//           signal acknowledges all four FIFOs.

#include <map>
#include <string>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class GlobalTypePass;
class Model;
class StaticString;
class Wire;

class MeridelStreamingSinkDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& chain) const override;
};

class MeridelStreamingSourceDecomposeHandler : public DecomposeCompositeHandler {
public:
  void decompose(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& chain) const override;
};

// The work of one decomposition; the five steps that differ between sink and
// source are the subclasses'.
class MeridelStreamingDecomposeHandlerImpl {
public:
  MeridelStreamingDecomposeHandlerImpl(Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& chain);
  MeridelStreamingDecomposeHandlerImpl(const MeridelStreamingDecomposeHandlerImpl&) = delete;
  MeridelStreamingDecomposeHandlerImpl& operator=(const MeridelStreamingDecomposeHandlerImpl&) = delete;

  // Builds the new model and puts its model block in the block's place; the
  // caller deletes the block afterwards.
  void decompose();
  // The model block made for the block (null before decompose).
  Block* modelBlock() const { return mModelBlock; }

protected:
  ~MeridelStreamingDecomposeHandlerImpl() = default;

  virtual void createInBlock() = 0;
  virtual void connectInputs() = 0;
  virtual void createOutBlock() = 0;
  virtual void connectOutputs() = 0;
  virtual void buildLogic() = 0;

  void pinInputTypes();
  void copySynthesisParams();
  void createInputBlock();
  void createGpIn();
  void createOutputBlock();
  void createGpOut();
  void moveConnections();
  void pinOutputTypes();
  void mapSignalNames();

  // Helpers of the subclasses.
  Context* ctx() const;
  // A new block of the type in the new model.
  Block& createBlock(const std::string& name, const StaticString& blockType);
  // N(K): the interface signal name of the streaming key.
  PureValueRef signalName(const StaticString& key) const;
  // The number of the signal's port or wire on "gpin" or "gpout".
  PureValueRef indexOf(const StaticString& key) const;
  void setIndex(const StaticString& key, int number);
  // The type the block's own port (else wire) of the signal had.
  PureValueRef signalType(const StaticString& key) const;
  // The common part of copying the interface parameters to a new block.
  void copyInterfaceName(Block& target);

  Block* mBlock;
  Model* mModel;
  Model* mNewModel = nullptr;
  Block* mModelBlock = nullptr;
  Block* mInBlock = nullptr;
  Block* mOutBlock = nullptr;
  Block* mGpIn = nullptr;
  Block* mGpOut = nullptr;
  ValueRefBase<StringValue> mInterfaceName;
  GlobalTypePass* mTypePass;
  const std::vector<const Block*>* mBlockChain;
  std::map<PureValueRef, PureValueRef> mIndexOfName;
  std::map<PureValueRef, PureValueRef> mNameOfSignal;
};

class MeridelStreamingSinkDecomposeHandlerImpl : public MeridelStreamingDecomposeHandlerImpl {
public:
  using MeridelStreamingDecomposeHandlerImpl::MeridelStreamingDecomposeHandlerImpl;
  ~MeridelStreamingSinkDecomposeHandlerImpl() = default;

private:
  void createInBlock() override;
  void connectInputs() override;
  void createOutBlock() override;
  void connectOutputs() override;
  void buildLogic() override;

  void copyInterfaceParams(Block& target);
  // A delay block of the length with its output wire; returns the block.
  Block& createDelay(const std::string& name, int length);
  // A latch that takes its input while select is high and holds it
  // otherwise; its feedback loop is pinned to the input's type. Returns its
  // output.
  Wire& createLatch(const std::string& label, Wire& select, Wire& input, const PureValueRef& inputType);
  // The input while select is high, else the latched input; returns the
  // output.
  Wire& createSetOrReset(const std::string& label, Wire& select, Wire& latchSelect, Wire& input,
                         const PureValueRef& inputType);
};

class MeridelStreamingSourceDecomposeHandlerImpl : public MeridelStreamingDecomposeHandlerImpl {
public:
  // Ends in the restriction report, before anything is built, when the
  // block's FIFO setup is not a tuple of three numbers.
  MeridelStreamingSourceDecomposeHandlerImpl(Block& block, GlobalTypePass& typePass,
                                             const std::vector<const Block*>& chain);
  ~MeridelStreamingSourceDecomposeHandlerImpl() = default;

private:
  void createInBlock() override;
  void connectInputs() override;
  void createOutBlock() override;
  void connectOutputs() override;
  void buildLogic() override;

  void copyInterfaceParams(Block& target);
  Block& createFifo(const std::string& name);

  ValueRefBase<TupleValue> mFifoSetup;
};

} // namespace vorsk
