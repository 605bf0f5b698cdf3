#pragma once
// Vector pack, unpack, concatenate and split blocks: their type rules, and
// the unrollers that replace a concatenation or a split by plain pack and
// unpack blocks when vectors are unrolled. Also the small helpers on vector
// types and numbered names that the vector selector shares.

#include <vector>

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;
class Context;
class Port;
class Wire;

namespace internal {

// ---------------------------------------------------------------- helpers

// The number a numbered port or wire name holds: a number value that is a
// non-negative integer within the int range. Any other name is no index.
bool vectorIndexName(const PureValueRef& name, int& index);

// A type taken apart into its base (no vector level) and its levels,
// innermost first. An empty type gives an empty base and invalid levels.
struct VectorShape {
  VectorShape(const PureValueRef& type, Context* ctx);

  // The outer level's length; 1 for a scalar, 0 for an empty type.
  int outerLength() const;
  // The type without its outer level (the type itself for a scalar).
  PureValueRef elementType(Context* ctx) const;

  PureValueRef base;
  VectorDecorSpec levels;
};

// A vector of n over the element type (its levels kept inside); empty for
// an empty element.
PureValueRef vectorOf(int n, const PureValueRef& element, Context* ctx);

// "<name>_<suffix>", the name as the value printer prints it (quoted unless
// it is a plain identifier).
std::string printedName(const PureValueRef& name, const std::string& suffix);

// ---------------------------------------------------------------- type rules

// Numbered inputs 0..n-1 into one vector on vectorPackWireOut.
class VecPackTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
  void inferBackward(TypeInferAPI2& api) const override;
};

// One vector on vectorUnpackPortIn into numbered outputs.
class VecUnpackTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Numbered inputs, vectors or scalars over one base, into one flat vector
// on vectorConcatWireOut (only the inputs' outer lengths count).
class VecConcatTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// vectorSplitPortIn into numbered outputs, evenly (the first outputs take
// the remainder) or by the layout tuple vectorSplitLayout.
class VecSplitTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// ---------------------------------------------------------------- unrollers

// Replaces a concatenation by a pack block "<name>_vp" whose numbered inputs
// take the inputs in order, each vector input of two or more elements
// through its own unpack block "<name>_vup<i>". Runs on scalar designs too.
class VecConcatUnroller : public VectorUnroller {
public:
  explicit VecConcatUnroller(Block& block);
  ~VecConcatUnroller() override;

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
  Block* mBlock;
  std::vector<int> mPortLengths;
  std::vector<Block*> mUnpackBlocks;
  Block* mPackBlock;
  Wire* mPackWire;
};

// Replaces a split by an unpack block "<name>_vup" whose element wires feed
// the outputs' consumers, each output of two or more elements through its
// own pack block "<name>_vp<i>". Runs on scalar designs too.
class VecSplitUnroller : public VectorUnroller {
public:
  explicit VecSplitUnroller(Block& block);
  ~VecSplitUnroller() override;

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
  Block* mBlock;
  std::vector<int> mWireLengths;
  std::vector<Wire*> mOutputWires;
  Block* mUnpackBlock;
};

} // namespace internal
} // namespace vorsk
