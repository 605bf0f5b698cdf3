#pragma once
// Vector unrollers of the primitive blocks whose vector form is not one
// block per element: reductions and the scalar product become one scalar
// block with an input per element, the loop one loop block with a limit and
// counter outputs per dimension, the demultiplexer one demultiplexer per
// data element serving a group of the outputs. The look-up table records
// its scalar output type before the element-wise copies are made.

#include <cstdint>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;
class GlobalTypePass;
class Port;
class Wire;

namespace internal {

// Shared by the primitive unrollers.
// Whether the port or wire name is a whole number, and which.
bool wholeNumberName(const PureValueRef& name, int& number);
// The block's output wire of the name, made on first use.
Wire& wireOnFirstUse(Block& block, const PureValueRef& name);
// Deletes the replaced block, when one is held, and forgets it.
void deleteReplacedBlock(Block*& block);

// addReduceBlock and bitJoinReduceBlock: one addBlock or bitJoinBlock named
// "<name>_vunroll" whose input k reads element k (flat order) of input 0.
class PrimReduceVectorUnroller : public VectorUnroller {
public:
  explicit PrimReduceVectorUnroller(Block& block);
  ~PrimReduceVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

protected:
  Block* mBlock;
  Block* mSubstitute;
};

// One scalar product whose inputs are the element pairs interleaved:
// a0 b0 a1 b1 ...
class ScalarProductVectorUnroller : public PrimReduceVectorUnroller {
public:
  using PrimReduceVectorUnroller::PrimReduceVectorUnroller;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
};

// One loop block (name "vunroll") with the limit inputs (loopPortLimit i)
// and the counter outputs (loopWireValue i), (loopWireFirstIter i) and
// (loopWireLastIter i) per dimension i; go, enable and valid keep their
// names.
class LoopVecUnroller : public VectorUnroller {
public:
  explicit LoopVecUnroller(Block& block);
  ~LoopVecUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

private:
  Block* mBlock;
  Block* mSubstitute;
};

// One demultiplexer (name "vunroll" g) per element g of the data input,
// driving the consecutive outputs g*G ... g*G + G - 1 as its outputs 0 ...
// G - 1, where G = ceil(C / N) for C channels and N data elements; every
// group shares the channel and valid inputs.
class DemuxVectorUnroller : public VectorUnroller {
public:
  explicit DemuxVectorUnroller(Block& block);
  ~DemuxVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

  // The outputs per group for the channel count (from "demuxChannelCount";
  // below 1 when missing or no number), the number of numbered outputs and
  // the data elements: ceil(channels / elements), with the number of
  // numbered outputs standing in for a channel count below 1; never below 1.
  static std::int64_t groupSize(std::int64_t channels, std::int64_t numberedOutputs, std::int64_t elements);

private:
  // The group block of a numbered output c, or null.
  Block* groupOf(int c) const;

  Block* mBlock;
  std::int64_t mElements;
  std::int64_t mGroupSize;
  std::vector<Block*> mGroups;
};

// The default element copies, after the scalar output type has been
// recorded as the block's "lutType".
class LUTVectorUnroller : public DefaultVectorUnroller {
public:
  using DefaultVectorUnroller::DefaultVectorUnroller;
  void preAttachExtended(const VectorDecorSpec& expandSpec, GlobalTypePass& types,
                         const std::vector<const Block*>& refChain) override;
};

} // namespace internal
} // namespace vorsk
