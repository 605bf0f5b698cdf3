#pragma once
// The operation graph of one design that is to be folded: its operations
// with their connections, the domain signposts, the channel count of the
// folded system and the target device. It owns its operations and their
// connectivity index and is the only place where operations are created
// and deleted. Unique identifiers count from 1 in creation order and are
// never reused.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sharemill/core/operation.h"
#include "sharemill/core/operation_connectivity.h"
#include "sharemill/core/operation_type.h"
#include "vorsk/passes/types/domaininfer.h"

namespace device {
class Device;
}

namespace vorsk {
class Block;
class GlobalTypePass;
class Model;
class Port;
} // namespace vorsk

namespace folder {

class InputDescription {
public:
  // No operations, no signposts and no connectivity index.
  InputDescription();
  // An empty graph with a connectivity index, for numChannels channels on
  // the device (which may be null): the graphs that passes and tests build
  // by hand.
  explicit InputDescription(int numChannels, const device::Device* device = nullptr);
  InputDescription(const InputDescription&) = delete;
  InputDescription& operator=(const InputDescription&) = delete;
  // Deletes every operation, then releases the index.
  ~InputDescription();

  // The graph of a flat, typed kit model under the chain of model blocks
  // above it; owned by the caller.
  static InputDescription* newFromVORSK(const vorsk::Model& model, const std::vector<const vorsk::Block*>& refChain,
                                        int numChannels, vorsk::GlobalTypePass& typePass,
                                        const vorsk::DomainAnalysisInfo& domains, const device::Device* device);

  std::vector<Operation*> getOperations() const { return m_operations; }
  std::vector<const Operation*> getOperationsConst() const;
  OperationConnectivity& getConnectivity();
  const OperationConnectivity& getConnectivity() const;
  const device::Device* getDevice() const { return m_device; }
  int getNumChannels() const { return m_numChannels; }
  // Every signpost, also those of operations removed since (those must not
  // be used: signpostIsLive).
  std::vector<InputSignpostDescription> getInputSignpostDescriptions() const { return m_signposts; }
  // The signpost's operation is still one of the description's (the same
  // operation, not a later one at its address).
  bool signpostIsLive(const InputSignpostDescription& signpost) const;
  // Appends a signpost (graphs built by hand); its operation must be one of
  // the description's.
  void addInputSignpostDescription(const InputSignpostDescription& signpost);

  bool operationExists(const Operation* op) const;
  // The operation is listed, the port is one of its outputs and the channel
  // below the description's channel count.
  bool variableExists(const Variable& variable) const;

  Operation* addNewOperation(const OperationType& type, int numChannels, const std::string& name);
  // Whole output port to whole input port.
  void addConnection(const Operation* a, int aOutPort, const Operation* b, int bInPort);
  // One channel to one channel.
  void addConnection(const Operation* a, int aOutPort, int aChannel, const Operation* b, int bInPort, int bChannel);
  // Removes the operation from the list, disconnects it from everything and
  // deletes it. The signpost list is not touched: signposts that name the
  // operation stay, and signpostIsLive answers false for them.
  void removeAndDeleteOperation(Operation* op);

  // Every read of the variable, in the index's order.
  std::vector<VariableRead> getVariableReadOps(const Variable& variable) const;
  // What each channel of the input reads, channel 0 first.
  std::vector<VariableRead> getVariableReadsFromInPort(const Operation* op, int inPortNum) const;
  // The reads that one connection makes.
  std::vector<VariableRead> getVariableReadsInConnection(const ConnectionSpecification& connection) const;
  // The distinct types of all operations, in type order.
  std::vector<OperationType> getOperationTypes() const;

  // Writes the operation list to the folder log at level 1.
  void log() const;

private:
  int getAndIncrementOperationsUniqueID() { return m_nextUniqueIdentifier++; }
  Operation* createOperation(const OperationType& type, int numChannels, const std::string& name);

  std::shared_ptr<OperationConnectivity> m_connectivity;
  std::vector<Operation*> m_operations;
  std::vector<InputSignpostDescription> m_signposts;
  int m_numChannels;
  int m_nextUniqueIdentifier;
  const device::Device* m_device;
};

// The helpers of newFromVORSK: which casts, type pins and constants of a kit
// model can be bridged, and where a bridged connection ends.
namespace fromVORSKUtils {

using BlockSet = std::set<const vorsk::Block*>;

// A cast or a double-cast unit.
bool isCastBlock(const vorsk::Block& block);
// A double-cast unit: it has a clip type. A cast: its clip wire exists and
// drives at least one port.
bool castHasClipWire(const vorsk::Block& block);
// The type of the block's first port.
vorsk::PureValueRef getCastInputType(const vorsk::Block& block, const vorsk::RefChain& refChain,
                                     vorsk::GlobalTypePass& typePass);
// The type of its "primWireOut" wire.
vorsk::PureValueRef getCastOutputType(const vorsk::Block& block, const vorsk::RefChain& refChain,
                                      vorsk::GlobalTypePass& typePass);
// Whether converting a value of type from into type to (with the given
// saturation, empty for none) gives the bit pattern of the value truncated
// or zero-extended. May answer false where the pattern would be kept, never
// true where it would not.
bool conversionKeepsBitPattern(const vorsk::PureValueRef& from, const vorsk::PureValueRef& to,
                               const vorsk::PureValueRef& saturation);
bool canTreatConvertAsReinterp(const vorsk::Block& block, const vorsk::PureValueRef& in,
                               const vorsk::PureValueRef& out);
bool castChangesOnlyBitPattern(const vorsk::Block& block, const vorsk::PureValueRef& in,
                               const vorsk::PureValueRef& out);
bool castInIgnoredDomainChangesType(const vorsk::Block& block, const vorsk::RefChain& refChain,
                                    vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains);
BlockSet determineCastsWeCanIgnore(const vorsk::Model& model, const vorsk::RefChain& refChain,
                                   vorsk::GlobalTypePass& typePass, const vorsk::DomainAnalysisInfo& domains);
bool skipOverBlock(const vorsk::Block& block, const BlockSet& ignorableCasts);
// The ports past the bridged blocks that start at the port, in the order a
// breadth-first walk reaches them.
std::vector<const vorsk::Port*> getNewPortsFromSkippedOver(const vorsk::Port& port, const BlockSet& ignorableCasts);

} // namespace fromVORSKUtils

} // namespace folder
