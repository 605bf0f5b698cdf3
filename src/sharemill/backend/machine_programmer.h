#pragma once
// The program of the folded machine. The machine programmer turns the final
// schedule, the unit allocation and the storage allocation into the
// contents of every ROM (the select of every input multiplexer, a
// register's select, a dual memory's write enable and addresses, the
// values of constant units), one value per ROM and step, sets the program
// length, and writes the register transfers to the folder log.

#include <map>
#include <memory>
#include <vector>

#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/core/operation.h"
#include "sharemill/sharemill_exception.h"

namespace folder {

class FuAllocation;
class InputDescription;
class MachineProgrammerInternal;
class Schedule;
class StorageAllocation;

// A machine whose ROMs cannot hold its program.
class ImpossibleToProgramException : public SharemillException {
public:
  enum FailureReason : int { ROM_TOO_SMALL = 0 };

  ImpossibleToProgramException(const std::string& message, FailureReason reason);
  ImpossibleToProgramException(const ImpossibleToProgramException& other);
  ImpossibleToProgramException& operator=(const ImpossibleToProgramException& other);

  FailureReason getFailureReason() const { return m_reason; }

private:
  FailureReason m_reason;
};

// One storage access, recorded for the register-transfer listing: a read
// names the reading operation and its input port, a write the producing
// operation and the variable's output port.
struct SiLogOperation {
  enum Kind : int { READ = 0, WRITE = 1 };

  const SiDescription* storage;
  int kind;
  int timestep;
  const Operation* operation;
  int port;
  Variable variable;

  void logSiLogOperation(const MachineDescription::FuNumberMap& fuLogMap,
                         const MachineDescription::SiNumberMap& siLogMap,
                         const MachineDescription::RomNumberMap& romLogMap, const Schedule& schedule,
                         const FuAllocation& fuAllocation, const MachineImplementation& machineImplementation,
                         const MachineProgrammerInternal& internal, const SiDescription* siDescription,
                         int storageNumber, int dataInputPort) const;
};

class MachineProgrammerInternal {
public:
  MachineProgrammerInternal(const InputDescription& inputDescription, const Schedule& schedule,
                            const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
                            MachineImplementation& machineImplementation);

  void programVariableRead(int time, Variable& variable, const SiDescription* storage, const FuDescription& fu,
                           int fuInputPort);
  void programVariableWrite(int time, Variable& variable, const SiDescription* storage, const FuDescription& fu,
                            int fuOutputPort);

  // The memory output (0 or 1) that serves the variable's read at the step.
  int getOutputChoice(const Variable& variable, int time) const;

  const InputDescription& m_inputDescription;
  const Schedule& m_schedule;
  const FuAllocation& m_fuAllocation;
  const StorageAllocation& m_storageAllocation;
  MachineImplementation& m_machineImplementation;
  // The variable each dual memory reads through its port 2 at a step.
  std::map<std::pair<const SiDescription*, int>, Variable> m_port2Claims;
  std::map<std::pair<Variable, int>, int> m_outputChoices;
  std::vector<SiLogOperation> m_records;

private:
  // Writes the value at the step, after checking that the ROM holds it.
  void writeRom(const RomDescription* rom, int time, int value);
};

class MachineProgrammer {
public:
  MachineProgrammer(const InputDescription& inputDescription, const Schedule& schedule,
                    const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
                    MachineImplementation& machineImplementation);
  MachineProgrammer(const MachineProgrammer&) = delete;
  MachineProgrammer& operator=(const MachineProgrammer&) = delete;
  ~MachineProgrammer();

  // Fills every ROM and sets the program length; called once.
  void programMachine();
  MachineImplementation& getProgrammedMachine() { return m_machineImplementation; }
  const MachineProgrammerInternal& getInternal() const { return *m_internal; }
  // The storage accesses, by storage element and then by step, at level 2
  // of the folder log (the multiplexer selects at level 4).
  void logRegisterTransfers(const MachineDescription::FuNumberMap& fuLogMap,
                            const MachineDescription::SiNumberMap& siLogMap,
                            const MachineDescription::RomNumberMap& romLogMap) const;

private:
  const InputDescription& m_inputDescription;
  const Schedule& m_schedule;
  const FuAllocation& m_fuAllocation;
  const StorageAllocation& m_storageAllocation;
  MachineImplementation& m_machineImplementation;
  std::unique_ptr<MachineProgrammerInternal> m_internal;
};

} // namespace folder
