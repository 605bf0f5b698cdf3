#pragma once
// The stall/valid blocks: stall register, stall enable, stall enter and stall
// exit (the two boundaries of a stall/valid region) and the stall/valid
// connector, with their type, dead-block and domain handlers and the
// unrollers that replace a stall enter or exit block carrying aggregate,
// vector or complex data by one carrying scalar lanes.
//
// Ports and wires have fixed names (key constants) or lane names: a tuple
// (key, n) of a lane key and a lane number n. Stall travels from the front
// (downstream) to the back; valid and data from the back to the front.

#include <utility>
#include <vector>

#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/refbase.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace vorsk {

class Block;
class Context;
class Port;
class Wire;

// Installs the handlers of the five stall/valid block classes in the
// context.
void registerStallValidBlockHandlers(Context* ctx);

namespace internal {

// ---------------------------------------------------------------- type handlers

// Stall ports and wires one bit; each valid lane passes a one-bit type to
// the valid output of its number, each data lane its type to the data
// output of its number; the stall output follows the stall input.
class StallRegTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;
};

// Valid and stall input lanes must be one bit; the enable, the stall output
// and every valid output lane are one bit.
class StallEnableTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// The stall enter and exit blocks: fixed stall and valid signals one bit,
// each data lane's type passed to the data output of its number. The keys
// are those of the block class the handler serves.
class StallBoundaryTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
  void inferForward(TypeInferAPI2& api) const override;

protected:
  struct Keys {
    const StaticString* stallIn;
    const StaticString* validIn;
    const StaticString* stallOut;
    const StaticString* validOut;
    const StaticString* dataIn;
    const StaticString* dataOut;
  };
  explicit StallBoundaryTypeHandler(const Keys& keys) : mKeys(keys) {}

private:
  Keys mKeys;
};

class StallEnterTypeHandler : public StallBoundaryTypeHandler {
public:
  StallEnterTypeHandler();
};

class StallExitTypeHandler : public StallBoundaryTypeHandler {
public:
  StallExitTypeHandler();
};

// Every port and wire of a connector is one bit, whatever its name.
class StallValidConnectorTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// Connectors are never removed by the dead-block passes, read or not.
class StallValidConnectorDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block, bool late) const override;
};

// Every port and wire of a connector is in the ignore domain, and no domain
// passes through it.
class StallValidConnectorDomainPropagationHandler : public DomainPropagationHandler {
public:
  std::vector<std::pair<DomainPoint, PureValueRef>> inferStatic(const Block& block,
                                                                const RefChain& refChain) const override;
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// The lane number of a lane name (key, n) of the given key; false for any
// other name (a fixed name, another key, a tuple of other than two items, a
// second item that is no number).
bool stallLaneNumber(const PureValueRef& name, const StaticString& key, int& lane);

// ---------------------------------------------------------------- unrollers

// What the three boundary unrollers share: the block's six keys, chosen by
// its block type, and the checks of data lane names.
class StallBoundaryUnrollerKeys {
public:
  explicit StallBoundaryUnrollerKeys(Block& block);

  bool isStallOrValidPort(const PureValueRef& name) const;
  bool isStallOrValidWire(const PureValueRef& name) const;
  // The lane number of a data input (output) name; any other name is an
  // internal restriction.
  int dataInLane(const PureValueRef& name) const;
  int dataOutLane(const PureValueRef& name) const;

  Block& m_block;
  Block* m_newBlock;
  PureValueRef m_stallInKey;
  PureValueRef m_stallOutKey;
  PureValueRef m_validInKey;
  PureValueRef m_validOutKey;
  PureValueRef m_dataInKey;
  PureValueRef m_dataOutKey;

  // Makes m_newBlock in the model of m_block, named "<name>_<suffix>", with
  // every parameter of m_block whose value is not a node value.
  void createReplacement(const char* suffix);
  // Connects the source to the replacement's port of that name.
  void connectPort(const PureValueRef& name, Wire& source);
  // Connects the target to the replacement's stall or valid wire of that
  // name, made by its first reader.
  void connectSharedWire(const PureValueRef& name, MaybePort& target);
  // The replacement's data output lane k, checked.
  Wire& dataWire(const std::vector<Wire*>& wires, int k) const;
  // Copies the old wire's parameters onto the new one and connects the
  // target to it.
  static void takeOver(const Wire& oldWire, Wire& newWire, MaybePort& target);
  void deleteBlock();
};

// Lane sizes of one side: entry n is the scalar count of lane n, 0 for a
// lane not seen. A lane counts as at least one scalar, so a lane number
// missing between others (or a lane of no valid shape) keeps one slot on
// both sides and the numbering of the later lanes stays consistent.
class StallLaneSizes {
public:
  void record(int lane, int size);
  // The count of lane n as used for numbering: at least 1.
  int width(int lane) const;
  // The first new lane of lane n: the widths of the lanes before it.
  int base(int lane) const;
  std::size_t size() const { return mSizes.size(); }
  const std::vector<int>& sizes() const { return mSizes; }

private:
  std::vector<int> mSizes;
};

class StallBoundaryAggregateUnroller : public AggregateUnroller, private StallBoundaryUnrollerKeys {
public:
  explicit StallBoundaryAggregateUnroller(Block& block);
  ~StallBoundaryAggregateUnroller() override;

  AttachMode originalWire(Wire& wire, const AggregateTypeSpec& spec) override;
  AttachMode originalPort(Port& port, const AggregateTypeSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const AggregateTypeSpec& spec, int index, MaybePort& target) override;
  void attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) override;
  void postAttach() override;

private:
  StallLaneSizes m_inLaneSizes;
  StallLaneSizes m_outLaneSizes;
  std::vector<Wire*> m_newDataWires;
};

class StallBoundaryVectorUnroller : public VectorUnroller, private StallBoundaryUnrollerKeys {
public:
  explicit StallBoundaryVectorUnroller(Block& block);
  ~StallBoundaryVectorUnroller() override;

  AttachMode originalWire(Wire& wire, const VectorDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const VectorDecorSpec& spec) override;
  void preAttach(const VectorDecorSpec& expandSpec) override;
  void attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  MaybePort& target) override;
  void attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                  Wire& source) override;
  void postAttach() override;

private:
  StallLaneSizes m_inLaneSizes;
  StallLaneSizes m_outLaneSizes;
  std::vector<Wire*> m_newDataWires;
};

class StallBoundaryComplexUnroller : public ComplexUnroller, private StallBoundaryUnrollerKeys {
public:
  explicit StallBoundaryComplexUnroller(Block& block);
  ~StallBoundaryComplexUnroller() override;

  AttachMode originalWire(Wire& wire, const ComplexDecorSpec& spec) override;
  AttachMode originalPort(Port& port, const ComplexDecorSpec& spec) override;
  void preAttach() override;
  void attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) override;
  void attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) override;
  void postAttach() override;

private:
  // A complex lane is two scalars, any other one.
  StallLaneSizes m_inLaneComplex;
  StallLaneSizes m_outLaneComplex;
};

} // namespace internal
} // namespace vorsk
