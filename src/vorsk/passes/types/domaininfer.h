#pragma once
// Schedule domains. A DomainPoint names one output wire or one input port of
// one instance of a model: the wire or port together with its ref chain, the
// model blocks (outermost first) through which that model is reached. Block
// classes say through their DomainPropagationHandler which points of a block
// share a domain and which domains a block fixes by itself. Domain inference
// spreads domains from declared boundaries and fixed domains over the
// scheduled part of a design and records them in a DomainAnalysisInfo.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "vorsk/blockclass.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class Model;
class Port;
class Wire;

// The model blocks, outermost first, through which a model instance is
// reached from the model where a walk starts.
using RefChain = std::vector<const Block*>;

class DomainPoint {
public:
  // An invalid point: no wire, no port, empty chain.
  DomainPoint() = default;
  DomainPoint(const Wire& wire, const RefChain& refChain) : mWire(&wire), mRefChain(refChain) {}
  DomainPoint(const Port& port, const RefChain& refChain) : mPort(&port), mRefChain(refChain) {}
  DomainPoint(const DomainPoint&) = default;
  DomainPoint& operator=(const DomainPoint&) = default;
  ~DomainPoint() = default;

  bool valid() const { return mWire != nullptr || mPort != nullptr; }
  bool isPort() const { return mPort != nullptr; }
  bool isWire() const { return mWire != nullptr; }

  const Wire& wire() const;
  const Port& port() const;
  // The block that drives the wire, or the block that owns the port.
  const Block& block() const;
  RefChain refChain() const { return mRefChain; }
  const RefChain& chain() const { return mRefChain; }

  bool operator==(const DomainPoint& other) const;
  bool operator!=(const DomainPoint& other) const { return !(*this == other); }
  // By wire address (null first), then port address, then the chain
  // lexicographically by block address (a proper prefix first).
  bool operator<(const DomainPoint& other) const;

private:
  const Wire* mWire = nullptr;
  const Port* mPort = nullptr;
  RefChain mRefChain;
};

// Domain behaviour of one block class; stateless, registered per block class.
class DomainPropagationHandler : public BlockHandler {
public:
  DomainPropagationHandler() = default;
  DomainPropagationHandler(const DomainPropagationHandler&) = default;
  DomainPropagationHandler& operator=(const DomainPropagationHandler&) = default;
  ~DomainPropagationHandler() override = default;

  // The points of the block under the chain whose domain the block fixes,
  // each with its domain. None by default.
  virtual std::vector<std::pair<DomainPoint, PureValueRef>> inferStatic(const Block& block,
                                                                        const RefChain& refChain) const;
  // The points that take the domain of the given point of a block of this
  // class.
  virtual std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const = 0;
};

// Nothing spreads through the block.
class IndependentPortsDomainHandler : public DomainPropagationHandler {
public:
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// Each input port shares its domain with the output wire of the same name.
class PassthroughDomainHandler : public DomainPropagationHandler {
public:
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// Every wire and port of the block share one domain: from a point, every
// other wire (wire order) and then every other port (port order).
class DefaultDomainPropagationHandler : public DomainPropagationHandler {
public:
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// The domains of the ports and wires of model instances. Look-ups are exact
// on node and chain; a missing entry reads as an empty reference.
class DomainAnalysisInfo {
public:
  using PortKey = std::pair<const Port*, RefChain>;
  using WireKey = std::pair<const Wire*, RefChain>;

  DomainAnalysisInfo() = default;
  DomainAnalysisInfo(const DomainAnalysisInfo&) = default;
  DomainAnalysisInfo& operator=(const DomainAnalysisInfo&) = default;
  ~DomainAnalysisInfo() = default;

  PureValueRef getDomain(const Port& port, const RefChain& refChain) const;
  PureValueRef getDomain(const Wire& wire, const RefChain& refChain) const;
  // An invalid point reads as no domain.
  PureValueRef getDomain(const DomainPoint& point) const;

  // Inserts or replaces; the last call wins.
  void setDomain(const Port& port, const RefChain& refChain, const PureValueRef& domain);
  void setDomain(const Wire& wire, const RefChain& refChain, const PureValueRef& domain);
  // The point must be valid.
  void setDomain(const DomainPoint& point, const PureValueRef& domain);

private:
  std::map<PortKey, PureValueRef> mPortDomains;
  std::map<WireKey, PureValueRef> mWireDomains;
};

namespace DomainInference {

// One declared boundary of a schedule domain. kind is 0 for a begin, 1 for
// an end; exactly one of wire and port is set.
struct DomainDeliminator {
  PureValueRef domain;
  std::int32_t kind = 0;
  const Block* block = nullptr;
  const Wire* wire = nullptr;
  const Port* port = nullptr;
};

// The boundaries of one model (or of a scheduled model and the scheduled
// models below it), each list in the order of the parameters.
struct DomainDeliminators {
  std::vector<DomainDeliminator> begins;
  std::vector<DomainDeliminator> ends;
};

// Every model below a model (the model included) with every ref chain that
// reaches it, in the order found.
using ModelInstanceTable = std::map<const Model*, std::vector<RefChain>>;

// Reads and checks the model's "synthScheduleDomains" parameter; faults are
// reported as keyed errors and the faulty specification is left out (a bad
// boundary word counts as an end, a bad signpost tag as a port signpost).
DomainDeliminators parseScheduledDomainsParameter(const Model& model);

// The domain of every input port and output wire of every instance of the
// scheduled models reached from the design's root models.
DomainAnalysisInfo inferDomains(const Design& design);

// Adds the model under the chain and, depth first, every model below it with
// the chain that reaches it. A model block that refers to a model already on
// the way down is reported and not followed.
void collectModelInstances(ModelInstanceTable& table, const Model& model, const RefChain& refChain);

// Writes the inferred domains into parameters of the blocks, one parameter
// per block and ref chain.
void domainDump(Design& design, const DomainAnalysisInfo& info);

namespace internal {
// The model a model block refers to, or null when the block is no model block
// or holds no model reference.
const Model* referredModel(const Block& block);
// True when the model block's referred model lies on the way down to it: the
// model that holds it, or the model of any block of the chain. Such a
// reference is reported as "RECURSIVE_MODEL_REFERENCE".
bool closesModelCycle(const Block& modelBlock, const Model& referred, const RefChain& refChain);
} // namespace internal

} // namespace DomainInference

} // namespace vorsk
