#include "sharemill/backend/machine_programmer.h"

#include <algorithm>

#include <boost/format.hpp>

#include "sharemill/core/folder_log.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/storage_allocation.h"
#include "util/zarn_assert.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace folder {

// ---------------------------------------------------------------- the exception

ImpossibleToProgramException::ImpossibleToProgramException(const std::string& message, FailureReason reason)
    : SharemillException(message), m_reason(reason) {}

ImpossibleToProgramException::ImpossibleToProgramException(const ImpossibleToProgramException& other)
    : SharemillException(other), m_reason(other.m_reason) {}

ImpossibleToProgramException& ImpossibleToProgramException::operator=(const ImpossibleToProgramException& other) {
  SharemillException::operator=(other);
  m_reason = other.m_reason;
  return *this;
}

namespace {

void checkRomSize(const RomDescription& rom, int time) {
  if (rom.getRomSize() <= time)
    throw ImpossibleToProgramException("Rom length is not large enough for timestep of operations.",
                                       ImpossibleToProgramException::ROM_TOO_SMALL);
}

const char* kindName(const SiDescription* sid) {
  switch (sid->getStorageImplementationType()) {
  case SI_DUAL_MEM: return "DualMem";
  case SI_FEEDTHROUGH: return "Feedthrough";
  case SI_DELAY_CHAIN: return "Delay Chain";
  case SI_REGISTER: return "Register";
  default: return "Unknown Storage";
  }
}

// The first input of the storage that is not a control port.
int dataPortOf(const SiDescription* sid) {
  int port = 0;
  while (port < sid->numInputs() && sid->isControlPort(port)) ++port;
  return port;
}

} // namespace

// ---------------------------------------------------------------- programming

MachineProgrammerInternal::MachineProgrammerInternal(const InputDescription& inputDescription,
                                                     const Schedule& schedule, const FuAllocation& fuAllocation,
                                                     const StorageAllocation& storageAllocation,
                                                     MachineImplementation& machineImplementation)
    : m_inputDescription(inputDescription), m_schedule(schedule), m_fuAllocation(fuAllocation),
      m_storageAllocation(storageAllocation), m_machineImplementation(machineImplementation) {}

void MachineProgrammerInternal::writeRom(const RomDescription* rom, int time, int value) {
  ZARN_ASSERT(rom != nullptr, nullptr);
  checkRomSize(*rom, time);
  m_machineImplementation.getRom(*rom)->specifyRomValue(time, value);
}

int MachineProgrammerInternal::getOutputChoice(const Variable& variable, int time) const {
  const auto it = m_outputChoices.find({variable, time});
  ZARN_ASSERT(it != m_outputChoices.end(), "the read has an output choice");
  return it->second;
}

void MachineProgrammerInternal::programVariableRead(int time, Variable& variable, const SiDescription* storage,
                                                    const FuDescription& fu, int fuInputPort) {
  const FuStorageInterconnect& interconnect = m_machineImplementation.getMachineDescription().interconnect;
  const FuStorageInterconnect::SiPortList& drivers = interconnect.getDrivingPorts(&fu, fuInputPort);
  // (index in the driver list, storage output) of the drivers on the storage.
  std::vector<std::pair<int, int>> valid;
  for (std::size_t k = 0; k < drivers.size(); ++k)
    if (*drivers[k].getDescription() == *storage) valid.emplace_back(static_cast<int>(k), drivers[k].getPortNum());
  ZARN_ASSERT(!valid.empty(), nullptr);
  const StorageImplementationType kind = storage->getStorageImplementationType();
  const std::pair<const SiDescription*, int> claimKey(storage, time);
  std::pair<int, int> chosen = valid.front();
  if (valid.size() == 1) {
    if (kind == SI_DUAL_MEM) {
      m_outputChoices[{variable, time}] = chosen.second;
      if (chosen.second == 1 && m_port2Claims.find(claimKey) == m_port2Claims.end())
        m_port2Claims.emplace(claimKey, variable);
    }
  } else if (kind == SI_DUAL_MEM) {
    const auto claim = m_port2Claims.find(claimKey);
    const bool port2Taken = claim != m_port2Claims.end() && claim->second != variable;
    bool found = false;
    for (const auto& entry : valid) {
      if (entry.second == (port2Taken ? 0 : 1)) {
        chosen = entry;
        found = true;
        break;
      }
    }
    ZARN_ASSERT(found, "a memory output serves the read");
    if (chosen.second == 1 && claim == m_port2Claims.end()) m_port2Claims.emplace(claimKey, variable);
    m_outputChoices[{variable, time}] = chosen.second;
  } else if (kind == SI_DELAY_CHAIN) {
    const int tap = static_cast<const DelayChainDescription*>(storage)->getPortNum(
        time - m_schedule.getVariableWriteTime(variable));
    bool requiredPortFound = false;
    for (const auto& entry : valid) {
      if (entry.second == tap) {
        chosen = entry;
        requiredPortFound = true;
        break;
      }
    }
    ZARN_ASSERT(requiredPortFound, nullptr);
  }
  if (drivers.size() >= 2) writeRom(interconnect.getDrivingRom(&fu, fuInputPort), time, chosen.first);
  switch (kind) {
  case SI_DUAL_MEM:
    writeRom(interconnect.getDrivingRom(storage, chosen.second == 1 ? 3 : 2), time,
             m_storageAllocation.getDualMemRegisterAllocation().getRegisterNum(variable));
    break;
  case SI_FEEDTHROUGH:
  case SI_DELAY_CHAIN:
  case SI_REGISTER: break;
  default: ZARN_ASSERT(false, "Code should be unreachable");
  }
}

void MachineProgrammerInternal::programVariableWrite(int time, Variable& variable, const SiDescription* storage,
                                                     const FuDescription& fu, int fuOutputPort) {
  m_records.push_back(
      SiLogOperation{storage, SiLogOperation::WRITE, time, variable.getOperation(), variable.getPortNum(), variable});
  const FuStorageInterconnect& interconnect = m_machineImplementation.getMachineDescription().interconnect;
  const StorageImplementationType kind = storage->getStorageImplementationType();
  int n = 0;
  if (kind == SI_REGISTER) {
    std::vector<int> drivenPortsOnThisSid;
    for (const SiPort& port : interconnect.getDrivenPorts(&fu, fuOutputPort))
      if (*port.getDescription() == *storage) drivenPortsOnThisSid.push_back(port.getPortNum());
    ZARN_ASSERT(drivenPortsOnThisSid.size() == 1, nullptr);
    n = drivenPortsOnThisSid.front();
    ZARN_ASSERT(n >= RegisterDescription::DATA0_INPUT, nullptr);
  } else {
    ZARN_ASSERT(kind == SI_DUAL_MEM || kind == SI_FEEDTHROUGH || kind == SI_DELAY_CHAIN, "Code should be unreachable");
  }
  const FuStorageInterconnect::FuPortList& drivingFudPortList = interconnect.getDrivingPorts(storage, n);
  if (kind == SI_REGISTER) ZARN_ASSERT(drivingFudPortList.size() == 1, nullptr);
  int k = -1;
  for (std::size_t i = 0; i < drivingFudPortList.size(); ++i)
    if (*drivingFudPortList[i].getDescription() == fu && drivingFudPortList[i].getPortNum() == fuOutputPort) {
      k = static_cast<int>(i);
      break;
    }
  const bool connectionFound = k >= 0;
  ZARN_ASSERT(connectionFound, nullptr);
  if (drivingFudPortList.size() >= 2) writeRom(interconnect.getDrivingRom(storage, n), time, k);
  if (kind == SI_DUAL_MEM) {
    const int u = time + 3;
    const RomDescription* enable = interconnect.getDrivingRom(storage, 1);
    const RomDescription* address = interconnect.getDrivingRom(storage, 2);
    checkRomSize(*enable, u);
    checkRomSize(*address, u);
    m_machineImplementation.getRom(*enable)->specifyRomValue(u, 1);
    m_machineImplementation.getRom(*address)
        ->specifyRomValue(u, m_storageAllocation.getDualMemRegisterAllocation().getRegisterNum(variable));
  } else if (kind == SI_REGISTER) {
    const RomDescription* select = interconnect.getDrivingRom(storage, RegisterDescription::WRITE_SELECT_INPUT);
    ZARN_ASSERT(select != nullptr, nullptr);
    writeRom(select, time, n);
  }
}

MachineProgrammer::MachineProgrammer(const InputDescription& inputDescription, const Schedule& schedule,
                                     const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
                                     MachineImplementation& machineImplementation)
    : m_inputDescription(inputDescription), m_schedule(schedule), m_fuAllocation(fuAllocation),
      m_storageAllocation(storageAllocation), m_machineImplementation(machineImplementation),
      m_internal(std::make_unique<MachineProgrammerInternal>(inputDescription, schedule, fuAllocation,
                                                             storageAllocation, machineImplementation)) {}

MachineProgrammer::~MachineProgrammer() = default;

void MachineProgrammer::programMachine() {
  for (const Operation& op : m_schedule) {
    const FuDescription* fu = m_fuAllocation.getFuDescription(&op);
    for (int i = 0; i < op.numInputs(); ++i) {
      for (const VariableRead& read : m_inputDescription.getVariableReadsFromInPort(&op, i)) {
        Variable v = read.getVariable();
        if (!m_storageAllocation.isStoredVariable(v)) continue;
        const SiDescription* s = m_storageAllocation.getSiDescription(v);
        const int t = m_schedule.getVariableReadOpTime(read);
        m_internal->m_records.push_back(SiLogOperation{s, SiLogOperation::READ, t, &op, i, v});
        m_internal->programVariableRead(t, v, s, *fu, i);
        const FuDescription* source = m_fuAllocation.getFuDescription(v.getOperation());
        if (const auto* constRom = dynamic_cast<const ConstRomFuDescription*>(source)) {
          const auto value = vorsk::dynamic_ref_cast<vorsk::ValueRefBase<vorsk::NumberValue>>(
              v.getOperation()->getOpType().getParamValue(vorsk::PureValueRef(vorsk::A_CONST_VALUE)));
          ZARN_ASSERT(value.valid(), "a constant has a number value");
          m_machineImplementation.getRom(*constRom->getRomDescription())->specifyRomValue(t, value);
        }
      }
    }
    for (Variable v : op.getVariables()) {
      if (!m_storageAllocation.isStoredVariable(v)) continue;
      const SiDescription* s = m_storageAllocation.getSiDescription(v);
      m_internal->programVariableWrite(m_schedule.getVariableWriteTime(v) -
                                           getSiTypeLatency(s->getStorageImplementationType()),
                                       v, s, *fu, v.getPortNum());
    }
  }
  int max = 0;
  for (const Operation& op : m_schedule)
    for (const Variable& v : op.getVariables()) {
      max = std::max(max, m_schedule.getVariableWriteTime(v));
      for (int t : m_schedule.getVariableReadTimesSet(v)) max = std::max(max, t);
    }
  for (const RomDescription* rom : m_machineImplementation.getMachineDescription().romDescriptions)
    m_machineImplementation.getRom(*rom)->program();
  m_machineImplementation.getProgramLengthUnit().setProgramLength(max + 1);
}

// ---------------------------------------------------------------- the listing

void SiLogOperation::logSiLogOperation(const MachineDescription::FuNumberMap& fuLogMap,
                                       const MachineDescription::SiNumberMap&,
                                       const MachineDescription::RomNumberMap&, const Schedule&,
                                       const FuAllocation& fuAllocation,
                                       const MachineImplementation& machineImplementation,
                                       const MachineProgrammerInternal& internal, const SiDescription* siDescription,
                                       int, int dataInputPort) const {
  FolderLog& log = *g_folderLog;
  log.log(2, boost::format("\t\tT=%d %s ") % timestep % (kind == WRITE ? "WRITE" : "READ"));
  const FuDescription* fu = fuAllocation.getFuDescription(operation);
  const auto it = fuLogMap.find(fu);
  ZARN_ASSERT(it != fuLogMap.end(), nullptr);
  log.log(2, boost::format("op num %d, fu num %d (%s), port %d\n") % operation->getUniqueIdentifier() % it->second %
                 operation->getOpType().getBlockTypeRef()->toString() % port);
  if (siDescription->getStorageImplementationType() == SI_DUAL_MEM) {
    const int r = internal.m_storageAllocation.getDualMemRegisterAllocation().getRegisterNum(variable);
    if (kind == READ)
      log.log(2, internal.getOutputChoice(variable, timestep) == 0 ? "\t\t\toutput on rw_out\n"
                                                                   : "\t\t\toutput on read_out\n");
    log.log(2, boost::format("\t\t\tregister num=%d\n") % r);
  }
  if (!log.willPrint(4)) return;
  const FuStorageInterconnect& interconnect = machineImplementation.getMachineDescription().interconnect;
  if (kind == WRITE) {
    const FuStorageInterconnect::FuPortList& drivers = interconnect.getDrivingPorts(siDescription, dataInputPort);
    if (drivers.size() < 2) return;
    int k = -1;
    for (std::size_t i = 0; i < drivers.size(); ++i)
      if (*drivers[i].getDescription() == *fu && drivers[i].getPortNum() == port) {
        k = static_cast<int>(i);
        break;
      }
    const bool muxPortFound = k >= 0;
    ZARN_ASSERT(muxPortFound, nullptr);
    log.log(4, boost::format("\t\t\tthrough mux: port %d, mux selecting port %d\n") % k %
                   machineImplementation.getRom(*interconnect.getDrivingRom(siDescription, dataInputPort))
                       ->getRomValue(timestep));
  } else {
    const FuStorageInterconnect::SiPortList& drivers = interconnect.getDrivingPorts(fu, port);
    if (drivers.size() < 2) return;
    int k = -1;
    for (std::size_t i = 0; i < drivers.size(); ++i)
      if (*drivers[i].getDescription() == *siDescription) {
        k = static_cast<int>(i);
        break;
      }
    log.log(4, boost::format("\t\t\tthrough mux: port %d, mux selecting port %d\n") % k %
                   machineImplementation.getRom(*interconnect.getDrivingRom(fu, port))->getRomValue(timestep));
  }
}

void MachineProgrammer::logRegisterTransfers(const MachineDescription::FuNumberMap& fuLogMap,
                                             const MachineDescription::SiNumberMap& siLogMap,
                                             const MachineDescription::RomNumberMap& romLogMap) const {
  ZARN_ASSERT(g_folderLog != NULL, nullptr);
  FolderLog& log = *g_folderLog;
  auto byStep = [](const SiLogOperation& a, const SiLogOperation& b) { return a.timestep < b.timestep; };
  auto write = [&](const SiLogOperation& record, const SiDescription* s, int m) {
    record.logSiLogOperation(fuLogMap, siLogMap, romLogMap, m_schedule, m_fuAllocation, m_machineImplementation,
                             *m_internal, s, m, dataPortOf(s));
  };
  log.log(2, "Storage Implementation operations:\n");
  for (const auto& [s, m] : siLogMap) {
    log.log(2, boost::format("\t%d. (%s):\n") % m % kindName(s));
    std::vector<SiLogOperation> records;
    for (const SiLogOperation& record : m_internal->m_records)
      if (*record.storage == *s) records.push_back(record);
    std::stable_sort(records.begin(), records.end(), byStep);
    for (const SiLogOperation& record : records) write(record, s, m);
  }
  std::vector<SiLogOperation> all = m_internal->m_records;
  std::stable_sort(all.begin(), all.end(), byStep);
  log.log(2, "Storage Implementation operations(ordered by operation time):\n");
  for (const SiLogOperation& record : all) {
    const auto it = siLogMap.find(record.storage);
    ZARN_ASSERT(it != siLogMap.end(), nullptr);
    log.log(2, boost::format("\t%d. (%s):\n") % it->second % kindName(record.storage));
    write(record, record.storage, it->second);
  }
}

} // namespace folder
