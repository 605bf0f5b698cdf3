#pragma once
// The folded machine as the back end sees it: its functional units and
// storage implementations (held in a shared component database), the
// interconnect between unit ports and storage ports, the ROMs that drive
// every multiplexer select and storage control input, the domain signposts
// on unit ports, the modulo length and the ready-signal flag.
//
// Wires always join a unit and a storage implementation. When an input has
// several drivers, the hardware puts a multiplexer in front of it whose ROM
// gives, timestep by timestep, the position of the driver to take in the
// input's driver list; the order of every driver list is therefore part of
// the machine's program.
//
// Machine inference builds the machine from a schedule and the unit and
// storage allocations: it chooses the storage port of every write and read,
// wires the interconnect, creates the select and control ROMs and carries
// the signposts over to unit ports.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/operation.h"
#include "sharemill/core/storage_allocation.h"

namespace folder {

class InputDescription;
class Schedule;

using FuPort = MachineComponentPort<FuDescription>;
using SiPort = MachineComponentPort<SiDescription>;

// Orders pairs of ports by the first port, then the second (each by
// component identifier, then port number).
template <class A, class B> struct PortPairLess {
  bool operator()(const std::pair<A, B>& x, const std::pair<A, B>& y) const {
    if (x.first < y.first) return true;
    if (y.first < x.first) return false;
    return x.second < y.second;
  }
};

// ---------------------------------------------------------------- interconnect

// The wiring itself, with both directions of every wire stored so that each
// list query is one lookup. Components and ROMs are not owned.
class FuStorageInterconnectImpl {
public:
  using FuPortList = std::vector<FuPort>;
  using SiPortList = std::vector<SiPort>;
  using SiToFuWire = std::pair<SiPort, FuPort>;
  using FuToSiWire = std::pair<FuPort, SiPort>;
  using SiToFuWireSet = std::set<SiToFuWire, PortPairLess<SiPort, FuPort>>;
  using FuToSiWireSet = std::set<FuToSiWire, PortPairLess<FuPort, SiPort>>;

  void addInterconnectConnection(const FuPort& fuOutput, const SiPort& siInput);
  void addInterconnectConnection(const SiPort& siOutput, const FuPort& fuInput);
  const SiPortList& getDrivingPorts(const FuPort& fuInput) const;
  const FuPortList& getDrivingPorts(const SiPort& siInput) const;
  const SiPortList& getDrivenPorts(const FuPort& fuOutput) const;
  const FuPortList& getDrivenPorts(const SiPort& siOutput) const;
  void setDrivingPorts(const FuDescription* fud, int input, const SiPortList& drivers);
  void removeFromInterconnect(const FuDescription* fud);
  void removeFromInterconnect(const SiDescription* sid);
  void setRomDescription(const FuPort& port, const RomDescription* rom);
  void setRomDescription(const SiPort& port, const RomDescription* rom);
  const RomDescription* getDrivingRom(const FuPort& port) const;
  const RomDescription* getDrivingRom(const SiPort& port) const;
  void clearRomDescription(const FuPort& port);
  void clearRomDescription(const SiPort& port);
  bool isRomAttached(const RomDescription* rom) const;
  std::vector<const FuDescription*> getDrivenFunctionalUnits(const SiDescription* sid) const;
  std::vector<const FuDescription*> getDrivingFunctionalUnits(const SiDescription* sid) const;
  std::vector<const SiDescription*> getDrivenStorageImplementations(const FuDescription* fud) const;
  std::vector<const SiDescription*> getDrivingStorageImplementations(const FuDescription* fud) const;

  // Read access to the records, for checks.
  const std::map<FuPort, const RomDescription*>& fuInputSelectRoms() const { return m_fuInputSelectRomMap; }
  const std::map<SiPort, const RomDescription*>& siInputSelectRoms() const { return m_siInputSelectRomMap; }
  const SiToFuWireSet& siToFuWires() const { return m_siToFuConnections; }
  const FuToSiWireSet& fuToSiWires() const { return m_fuToSiConnections; }

private:
  std::map<FuPort, SiPortList> m_fuInputDrivers;
  std::map<FuPort, const RomDescription*> m_fuInputSelectRomMap;
  std::map<SiPort, FuPortList> m_siInputDrivers;
  std::map<SiPort, const RomDescription*> m_siInputSelectRomMap;
  std::map<FuPort, SiPortList> m_fuOutputLoads;
  std::map<SiPort, FuPortList> m_siOutputLoads;
  SiToFuWireSet m_siToFuConnections;
  FuToSiWireSet m_fuToSiConnections;
  const SiPortList m_emptySiPortList{};
  const FuPortList m_emptyFuPortList{};
};

// Which unit outputs write which storage inputs, which storage outputs feed
// which unit inputs, and the ROM attached to a port. Every operation that
// names a port takes a port object or the component and the port number.
// A returned list stays valid until the next change.
class FuStorageInterconnect {
public:
  using FuPortList = FuStorageInterconnectImpl::FuPortList;
  using SiPortList = FuStorageInterconnectImpl::SiPortList;

  FuStorageInterconnect();
  FuStorageInterconnect(const FuStorageInterconnect&) = delete;
  FuStorageInterconnect& operator=(const FuStorageInterconnect&) = delete;
  ~FuStorageInterconnect();

  // A wire from a unit output to a storage input; an existing wire is kept
  // as it is.
  void addInterconnectConnection(const FuPort& fuOutput, const SiPort& siInput);
  void addInterconnectConnection(const FuDescription* fud, int output, const SiDescription* sid, int input);
  // A wire from a storage output to a unit input.
  void addInterconnectConnection(const SiPort& siOutput, const FuPort& fuInput);
  void addInterconnectConnection(const SiDescription* sid, int output, const FuDescription* fud, int input);

  // The storage outputs that drive a unit input, in driver order.
  const SiPortList& getDrivingPorts(const FuPort& fuInput) const;
  const SiPortList& getDrivingPorts(const FuDescription* fud, int input) const;
  // The unit outputs that drive a storage input, in driver order.
  const FuPortList& getDrivingPorts(const SiPort& siInput) const;
  const FuPortList& getDrivingPorts(const SiDescription* sid, int input) const;
  // The storage inputs a unit output drives.
  const SiPortList& getDrivenPorts(const FuPort& fuOutput) const;
  const SiPortList& getDrivenPorts(const FuDescription* fud, int output) const;
  // The unit inputs a storage output drives.
  const FuPortList& getDrivenPorts(const SiPort& siOutput) const;
  const FuPortList& getDrivenPorts(const SiDescription* sid, int output) const;

  // Replaces the drivers of one unit input; the list names each storage
  // port at most once. Drivers kept keep their place in their load lists.
  void setDrivingPorts(const FuDescription* fud, int input, const SiPortList& drivers);

  // Removes every wire of the component; its ROMs stay attached.
  void removeFromInterconnect(const FuDescription* fud);
  void removeFromInterconnect(const SiDescription* sid);

  // Attaches a ROM to a port, replacing an earlier one.
  void setRomDescription(const FuPort& port, const RomDescription* rom);
  void setRomDescription(const FuDescription* fud, int input, const RomDescription* rom);
  void setRomDescription(const SiPort& port, const RomDescription* rom);
  void setRomDescription(const SiDescription* sid, int input, const RomDescription* rom);
  // The ROM attached to a port; a port without one is an internal
  // restriction.
  const RomDescription* getDrivingRom(const FuPort& port) const;
  const RomDescription* getDrivingRom(const FuDescription* fud, int input) const;
  const RomDescription* getDrivingRom(const SiPort& port) const;
  const RomDescription* getDrivingRom(const SiDescription* sid, int input) const;
  // Detaches the port's ROM, if any.
  void clearRomDescription(const FuPort& port);
  void clearRomDescription(const FuDescription* fud, int input);
  void clearRomDescription(const SiPort& port);
  void clearRomDescription(const SiDescription* sid, int input);
  // Whether any port has the ROM attached.
  bool isRomAttached(const RomDescription* rom) const;

  // Neighbourhoods, each component once, in identifier order.
  std::vector<const FuDescription*> getDrivenFunctionalUnits(const SiDescription* sid) const;
  std::vector<const FuDescription*> getDrivingFunctionalUnits(const SiDescription* sid) const;
  std::vector<const SiDescription*> getDrivenStorageImplementations(const FuDescription* fud) const;
  std::vector<const SiDescription*> getDrivingStorageImplementations(const FuDescription* fud) const;

  const FuStorageInterconnectImpl& getImpl() const { return *m_impl; }

private:
  FuStorageInterconnectImpl* m_impl;
};

// ---------------------------------------------------------------- machine description

struct MachineDescription {
  using FuNumberMap = std::map<const FuDescription*, int, FuDescriptionPtrCompare>;
  using SiNumberMap = std::map<const SiDescription*, int, SiDescriptionPtrCompare>;
  // Keyed by address: looked up, never walked for output.
  using RomNumberMap = std::map<const RomDescription*, int>;

  // An empty machine on the database: no ROMs, no wires, no signposts, no
  // ready signal, modulo 0.
  explicit MachineDescription(boost::shared_ptr<MachineComponentDatabase> database);
  MachineDescription(const MachineDescription&) = delete;
  MachineDescription& operator=(const MachineDescription&) = delete;
  // Deletes every ROM of the list (a ROM listed twice once).
  ~MachineDescription();

  // The database's units and storage implementations, in identifier order.
  std::vector<const FuDescription*> getAllFuDescriptions() const;
  std::vector<const SiDescription*> getAllSiDescriptions() const;
  // The units whose operation type is (is not) scheduled, in identifier
  // order; together they hold every unit once.
  std::vector<const FuDescription*> getScheduledFuDescriptions() const;
  std::vector<const FuDescription*> getNonScheduledFuDescriptions() const;
  // Removes the unit from the database if it is there; the interconnect,
  // ROMs and signposts stay as they are.
  void removeFuDescription(const FuDescription* fud);

  // Every data input of every unit and storage implementation has a driver
  // (the address input of a constant-ROM unit excepted: the program counter
  // drives it), and no wire leads to a component outside the database.
  // Changes nothing.
  bool checkValid();

  // The machine of a schedule and its unit and storage allocations; owned by
  // the caller. The factory is not used: inference creates no component.
  static MachineDescription* inferBasicMachineDescription(
      const boost::shared_ptr<MachineComponentFactory>& factory,
      const boost::shared_ptr<MachineComponentDatabase>& database, const InputDescription& inputDescription,
      const Schedule& schedule, const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
      int modulo, bool hasReadySignal);

  // Writes the machine to the folder log and numbers its units, storage and
  // multiplexer ROMs from 1; a ROM already in the map keeps its number.
  void logMachineDescription(FuNumberMap& fuNumbers, SiNumberMap& siNumbers, RomNumberMap& romNumbers) const;

  int modulo;
  bool hasReadySignal;
  boost::shared_ptr<MachineComponentDatabase> componentDatabase;
  // Owned.
  std::vector<const RomDescription*> romDescriptions;
  FuStorageInterconnect interconnect;
  std::vector<SignpostDescription> signposts;

private:
  const MachineComponentDatabase& database() const;
};

// ---------------------------------------------------------------- inference

// The steps of machine inference over one schedule and its allocations.
class MachineInferenceImpl {
public:
  // The storage port of every write and every read of a stored variable.
  class VariableOperationsAllocation {
  public:
    int getStorageInputPortNum(const Variable& variable) const;
    int getStorageOutputPortNum(const VariableRead& read) const;
    void setStorageInputPortNum(const Variable& variable, int port) { m_writePortMap.insert_or_assign(variable, port); }
    void setStorageOutputPortNum(const VariableRead& read, int port) { m_readPortMap.insert_or_assign(read, port); }

  private:
    std::map<Variable, int, VariableCompare> m_writePortMap;
    std::map<VariableRead, int> m_readPortMap;
  };

  // The data inputs of one register, given to the unit output ports that
  // write it in the order they are met.
  class RegisterUsage {
  public:
    bool hasAllocatedRegDataPortNum(const FuPort& fudPort) const { return m_portMap.count(fudPort) != 0; }
    int getAllocatedRegDataPortNum(const FuPort& fudPort) const;
    int allocateNextRegDataPortNum(const FuPort& fudPort);

  private:
    int nextRegDataPortNum = 0;
    std::map<FuPort, int> m_portMap;
  };

  // The timesteps on which the read/write and the read-only port of one
  // dual-port memory are busy.
  struct DualMemPortUsage {
    bool rwPortUsedOnTimestep(int timestep) const { return rwPortTimesteps.count(timestep) != 0; }
    std::set<int> rwPortTimesteps;
    std::set<int> readPortTimesteps;
  };

  MachineInferenceImpl(const InputDescription& inputDescription, const Schedule& schedule,
                       const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation);

  MachineDescription* inferBasicMachineDescription(const boost::shared_ptr<MachineComponentDatabase>& database,
                                                   int modulo, bool hasReadySignal) const;

  VariableOperationsAllocation determineVariableOperationsAllocation() const;
  void setVariableOperationsAllocationForDualMem(const Variable& variable, DualMemPortUsage& usage,
                                                 VariableOperationsAllocation& allocation) const;
  void setVariableOperationsAllocationForRegister(const Variable& variable, const RegisterDescription* registerDesc,
                                                  RegisterUsage& usage,
                                                  VariableOperationsAllocation& allocation) const;
  void generateInterconnect(MachineDescription& machine, const VariableOperationsAllocation& allocation) const;
  void generateRomDescriptionsForFuInputs(MachineDescription& machine) const;
  void generateRomDescriptionsForSiDataInputs(MachineDescription& machine,
                                              const VariableOperationsAllocation& allocation) const;
  void generateRomDescriptionsForSiControlInputs(MachineDescription& machine,
                                                 const VariableOperationsAllocation& allocation) const;
  void generateSignposts(MachineDescription& machine) const;

private:
  // The stored variables of every operation, in creation order, then
  // output port and channel order.
  std::vector<Variable> storedVariables() const;

  const InputDescription& m_inputDescription;
  const Schedule& m_schedule;
  const FuAllocation& m_fuAllocation;
  const StorageAllocation& m_storageAllocation;
};

} // namespace folder
