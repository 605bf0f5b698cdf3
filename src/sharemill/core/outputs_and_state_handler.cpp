/*
 * Splits multi-channel operations that have inputs needing a no-op value, and gives each such unit
 * input a constant to select. The first step works on the input description, replacing an
 * operation by one per channel and restoring its connections. The second works on the machine: it
 * finds or creates constant units, makes the constant driver 0 and sees to a select ROM whose
 * default, zero, is the constant's index. Both ask NoOpQuery which inputs are concerned, and
 * constantOperationType supplies the types by which constants are matched.
 */
#include "sharemill/core/outputs_and_state_handler.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "sharemill/core/blockspecific_noop_query.h"
#include "sharemill/core/folder_utils.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/schedule.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/key_constants.h"

namespace folder {

namespace {

bool isBlockType(const OperationType& type, const vorsk::StaticString& blockType) {
  return type.getBlockTypeRef() == vorsk::PureValueRef(blockType);
}

} // namespace

// The result has no inputs and one output in the default domain. Value and number type are both
// parameters, so one value in two number types gives two operation types and needs two units.
OperationType OutputsAndStateHandler::constantOperationType(const vorsk::ValueRefBase<vorsk::NumberValue>& value,
                                                            const vorsk::PureValueRef& type) {
  OperationType::ParamMap params;
  params.emplace(vorsk::PureValueRef(vorsk::A_CONST_VALUE), vorsk::ValueRefBase<vorsk::Value>(value));
  params.emplace(vorsk::PureValueRef(vorsk::A_CONST_TYPE), vorsk::ValueRefBase<vorsk::Value>(type));
  return OperationType(vorsk::PureValueRef(vorsk::A_CONST_BLOCK), params, {}, {vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT)},
                       {}, {type});
}

void OutputsAndStateHandler::dechanneliseStatefulOperations(InputDescription& inputDescription) {
  const NoOpQuery query{};
  for (Operation* op : inputDescription.getOperations()) {
    // A handle of its own, because op is deleted before the type is last used, when the
    // replacements are created.
    const OperationType type = op->getOpType();
    const int numChannels = op->getNumChannels();
    if (type.getNumInputs() == 0 || isBlockType(type, vorsk::A_OUTPUT_BLOCK) || numChannels < 2) continue;
    bool stateful = false;
    for (int i = 0; i < type.getNumInputs() && !stateful; ++i) stateful = query.inputRequiresNoOpValue(type, i);
    if (!stateful) continue;

    // Keyed by port and channel. Everything is read before the operation is removed, since op
    // cannot be asked afterwards.
    std::map<std::pair<int, int>, TerminalSpecification> drivers;
    std::map<std::pair<int, int>, std::vector<TerminalSpecification>> drivenLists;
    for (int c = 0; c < numChannels; ++c) {
      for (int i = 0; i < type.getNumInputs(); ++i) drivers.emplace(std::make_pair(i, c), op->getDriver(i, c));
      for (int o = 0; o < type.getNumOutputs(); ++o) drivenLists.emplace(std::make_pair(o, c), op->getDrivenList(o, c));
    }
    inputDescription.removeAndDeleteOperation(op);

    // If channels 0 and 1 of one port drive a two-channel input, the first replacement is driven
    // by channel 0 and the second by channel 1, each at its own channel 0.
    for (int c = 0; c < numChannels; ++c) {
      Operation* channelOp = inputDescription.addNewOperation(type, 1, "");
      for (int i = 0; i < type.getNumInputs(); ++i) {
        const TerminalSpecification& driverSpec = drivers.at(std::make_pair(i, c));
        ZARN_ASSERT(driverSpec.getNumChannels() == 1, nullptr);
        inputDescription.addConnection(driverSpec.getOpPortPair().first, driverSpec.getOpPortPair().second,
                                       driverSpec.getBaseChannelNum(), channelOp, i, 0);
      }
      for (int o = 0; o < type.getNumOutputs(); ++o)
        for (const TerminalSpecification& drivenSpec : drivenLists.at(std::make_pair(o, c))) {
          ZARN_ASSERT(drivenSpec.getNumChannels() == 1, nullptr);
          inputDescription.addConnection(channelOp, o, 0, drivenSpec.getOpPortPair().first,
                                         drivenSpec.getOpPortPair().second, drivenSpec.getBaseChannelNum());
        }
    }
  }
}

void OutputsAndStateHandler::modifyMachineDescriptionToHandleOutputsAndBlocksWithState(
    MachineDescription* md, const Schedule& schedule, const FuAllocation& fuAllocation,
    boost::shared_ptr<MachineComponentFactory> factory) {
  const NoOpQuery query{};
  FuStorageInterconnect& interconnect = md->interconnect;

  // Collect the existing constant units and the constant each unit input
  // that needs a no-op value must see.
  std::map<OperationType, const FuDescription*> existingConstantUnits;
  std::set<OperationType> neededConstantTypes;
  std::map<FuPort, OperationType> inputConstantTypes;
  for (const FuDescription* fud : md->componentDatabase->getAllFunctionalUnits()) {
    const OperationType type = fud->getOpType();
    if (isBlockType(type, vorsk::A_CONST_BLOCK)) existingConstantUnits[type] = fud;
    for (int i = 0; i < type.getNumInputs(); ++i) {
      if (!query.inputRequiresNoOpValue(type, i)) continue;
      const OperationType constantType = constantOperationType(query.noOpValueOfInput(type, i), type.getInputType(i));
      neededConstantTypes.insert(constantType);
      inputConstantTypes.emplace(FuPort(fud, i), constantType);
    }
  }

  // One unit per needed constant: an existing one, else a new one.
  std::map<OperationType, const FuDescription*> providers;
  // New units are added only now, after the walk over the database's units has ended. The set
  // holds each type once, so two inputs that need the same constant share a unit.
  for (const OperationType& constantType : neededConstantTypes) {
    auto existing = existingConstantUnits.find(constantType);
    if (existing != existingConstantUnits.end()) {
      providers[constantType] = existing->second;
      continue;
    }
    FuDescription* unit = factory->createFuDescription(constantType);
    md->componentDatabase->addFunctionalUnit(unit);
    providers[constantType] = unit;
  }

  // Make the constant driver 0 of every such input.
  for (const auto& [fuInput, constantType] : inputConstantTypes) {
    const FuDescription* fud = fuInput.getDescription();
    const int input = fuInput.getPortNum();
    const FuDescription* constantUnit = providers.at(constantType);
    // A copy, because the port's drivers are replaced below while the old count is still needed to
    // size the ROM.
    const FuStorageInterconnect::SiPortList drivers = interconnect.getDrivingPorts(fuInput);

    // The list size stands for no match. Otherwise match is the first feedthrough fed by the
    // constant's type of unit; the loop goes on after it, so the single-driver check covers every
    // feedthrough.
    std::size_t match = drivers.size();
    for (std::size_t k = 0; k < drivers.size(); ++k) {
      const SiDescription* sid = drivers[k].getDescription();
      if (sid->getStorageImplementationType() != SI_FEEDTHROUGH) continue;
      const FuStorageInterconnect::FuPortList& drivingFudps = interconnect.getDrivingPorts(sid, 0);
      ZARN_ASSERT(drivingFudps.size() == 1, nullptr);
      if (match == drivers.size() && *drivingFudps.front().getDescription() == *constantUnit) match = k;
    }

    FuStorageInterconnect::SiPortList newDrivers;
    // The other drivers keep their relative order: with a, b, c and a match at 2 the new list is
    // c, a, b. Without a match, a new feedthrough f gives f, a, b, c.
    if (match < drivers.size()) {
      newDrivers.push_back(drivers[match]);
      for (std::size_t k = 0; k < drivers.size(); ++k)
        if (k != match) newDrivers.push_back(drivers[k]);
    } else {
      SiFeedthroughDescription* feedthrough = factory->createFeedthroughDescription(
          FolderUtils::getBitWidth(constantUnit->getOpType().getOutputType(0)), false);
      md->componentDatabase->addStorageImplementation(feedthrough);
      interconnect.addInterconnectConnection(constantUnit, 0, feedthrough, 0);
      newDrivers.push_back(SiPort(feedthrough, 0));
      newDrivers.insert(newDrivers.end(), drivers.begin(), drivers.end());
    }
    interconnect.setDrivingPorts(fud, input, newDrivers);

    // The select ROM.
    const std::size_t n = drivers.size();
    const std::size_t newN = newDrivers.size();
    // With at most one old driver the input gets a new one-bit ROM, even if the constant is its
    // only driver. The size is the last start plus the channel count: starts at 3 and 7 with 4
    // channels give 11 entries, 0 to 10. For a unit without operations lastStart stays 0.
    if (n <= 1) {
      int lastStart = 0;
      for (const Operation& op : schedule)
        if (fuAllocation.getFuDescription(&op) == fud) lastStart = std::max(lastStart, schedule.getScheduleTime(op));
      const RomDescription* rom =
          new RomDescription(lastStart + schedule.getNumChannels(), 1, RomDescription::DEFAULT_ZERO);
      interconnect.setRomDescription(fud, input, rom);
      md->romDescriptions.push_back(rom);
      continue;
    }
    const RomDescription* oldRom = interconnect.getDrivingRom(fud, input);
    // The width must hold the largest driver index. Going from 2 to 3 drivers raises that index
    // from 1 to 2 and the width from 1 to 2 bits; from 3 to 4 it stays at 2, and a ROM that
    // already defaults to zero is kept.
    const int bits = static_cast<int>(simulation::bitsForValue(static_cast<long long>(n) - 1));
    const int newBits = static_cast<int>(simulation::bitsForValue(static_cast<long long>(newN) - 1));
    if (oldRom->getDefaultValue() == RomDescription::DEFAULT_ZERO && newBits <= bits) continue;
    const RomDescription* rom = new RomDescription(
        oldRom->getRomSize(), newBits > bits ? newBits : oldRom->getOutputBitWidth(), RomDescription::DEFAULT_ZERO);
    // Must come before the isRomAttached query, or this port itself would still count as a user of
    // the old ROM.
    interconnect.setRomDescription(fud, input, rom);
    // A ROM that another port still uses stays in the machine.
    const bool oldRomUnused = !interconnect.isRomAttached(oldRom);
    // The pointer leaves the machine's list before the ROM is deleted, so the list keeps no
    // dangling entry. When two ports share a ROM and both get new ones, the first replacement
    // leaves it alive and the second deletes it.
    if (oldRomUnused)
      md->romDescriptions.erase(std::remove(md->romDescriptions.begin(), md->romDescriptions.end(), oldRom),
                                md->romDescriptions.end());
    md->romDescriptions.push_back(rom);
    if (oldRomUnused) delete oldRom;
  }
}

} // namespace folder
