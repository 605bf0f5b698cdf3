#pragma once
// Type pins (block type "typePinBlock"): blocks that fix the types of the
// signals at their numbered input ports. "typePinPortTypes" (a tuple) gives
// port n its entry n, "typePinType" every other port; without either a port
// takes the first type found on a connection. When compound signals are
// unrolled a type pin is replaced by a new one ("<name>_vunroll",
// "<name>_cunroll", "<name>_aunroll") with one numbered input per scalar
// piece, the pieces of port n following those of the ports below it, and
// the matching per-port types.

#include <vector>

#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;

namespace internal {

// The largest input number a type pin's unrollers count as numbered. A
// name that is a negative, non-integral or larger number counts as not
// numbered, so the per-port lists stay bounded.
constexpr int kMaxTypePinPortNumber = 1 << 20;

// The port number of a type pin's input name, or -1 where the name is not
// a numbered port by the rule above.
int typePinPortNumber(const PureValueRef& name);

class TypePinTypeHandler : public TypeInferHandler {
public:
  void inferTypes(TypeInferAPI& api) const override;
};

// Keeps a type pin through every dead-block pass while it has an input.
class TypePinDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block, bool late) const override;
};

// Replaces the type pin by "<name>_vunroll", whose inputs take the vector
// elements of the pin's inputs.
class TypePinVectorUnroller : public VectorUnroller {
public:
  explicit TypePinVectorUnroller(Block& block);
  ~TypePinVectorUnroller() override;

  bool mandatoryUnrolling() const override;
  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices, Wire& source) override;
  void postAttach() override;

  Block* getScalarTypePin() const { return mScalarPin; }

private:
  Block& mBlock;
  Block* mScalarPin = nullptr;
  // Element count of each numbered port.
  std::vector<int> mCounts;
};

// Replaces the type pin by "<name>_aunroll", whose inputs take the leaves of
// the pin's aggregate inputs.
class TypePinAggregateUnroller : public AggregateUnroller {
public:
  explicit TypePinAggregateUnroller(Block& block);
  ~TypePinAggregateUnroller() override;

  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  void postAttach() override;

  Block* getScalarTypePin() const { return mScalarPin; }

private:
  Block& mBlock;
  Block* mScalarPin = nullptr;
  // Flat size of each numbered port.
  std::vector<int> mCounts;
};

// Replaces the type pin by "<name>_cunroll", whose inputs take the real and
// imaginary parts of the pin's complex inputs.
class TypePinComplexUnroller : public ComplexUnroller {
public:
  explicit TypePinComplexUnroller(Block& block);
  ~TypePinComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

  Block* getScalarTypePin() const { return mScalarPin; }

private:
  Block& mBlock;
  Block* mScalarPin = nullptr;
  // Whether each numbered port is complex.
  std::vector<bool> mComplex;
};

} // namespace internal
} // namespace vorsk
