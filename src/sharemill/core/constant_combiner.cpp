#include "sharemill/core/constant_combiner.h"

#include <algorithm>
#include <vector>

#include "sharemill/core/folder_utils.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/storage_allocation.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"

namespace folder {

namespace {

bool isConstant(const OperationType& type) { return type.getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_CONST_BLOCK); }
bool isConstant(const FuDescription* fud) { return isConstant(fud->getOpType()); }

// The look-up table that reads a constant per step: its address is the
// step, its output of the constants' type.
OperationType lookupTableType(const vorsk::PureValueRef& outputType, int modulo) {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  const vorsk::PureValueRef addressType =
      vorsk::NumTypeSpec::ufixed(static_cast<int>(simulation::bitsForValue(modulo)), 0).toValue(ctx);
  OperationType::ParamMap params;
  params.emplace(vorsk::PureValueRef(vorsk::A_LUT_TYPE), vorsk::ValueRefBase<vorsk::Value>(outputType));
  return OperationType(vorsk::PureValueRef(vorsk::A_LUT_BLOCK), params, {vorsk::PureValueRef(vorsk::A_LUT_PORT_ADDR)},
                       {vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT)}, {addressType}, {outputType});
}

} // namespace

void ConstantCombiner::combineConstants(MachineDescription* md, FuAllocation& fuAllocation, const Schedule& schedule,
                                        boost::shared_ptr<MachineComponentFactory> factory,
                                        StorageAllocation& storageAllocation) const {
  ZARN_ASSERT(fuAllocation.checkValid(), nullptr);
  ZARN_ASSERT(fuAllocation.checkComplete(), nullptr);
  for (const Operation& op : schedule)
    if (isConstant(op.getOpType())) ZARN_ASSERT(op.getDrivenPortList(0).size() <= 1, nullptr);

  FuStorageInterconnect& interconnect = md->interconnect;
  const std::vector<const FuDescription*> snapshot = md->getAllFuDescriptions();
  // The scheduled operations a unit carries.
  auto operationsOn = [&](const FuDescription* fud) {
    std::vector<const Operation*> ops;
    for (const Operation& op : schedule)
      if (fuAllocation.getFuDescription(&op) == fud) ops.push_back(&op);
    return ops;
  };

  for (const FuDescription* fud : snapshot) {
    if (isConstant(fud)) continue;
    for (int input = 0; input < fud->numInputs(); ++input) {
      const FuStorageInterconnect::SiPortList sources = interconnect.getDrivingPorts(fud, input);
      std::vector<const FuDescription*> constantUnits;
      for (const SiPort& source : sources) {
        const SiDescription* sid = source.getDescription();
        for (int i = 0; i < sid->numInputs(); ++i) {
          if (sid->isControlPort(i)) continue;
          for (const FuPort& writer : interconnect.getDrivingPorts(sid, i))
            if (isConstant(writer.getDescription())) constantUnits.push_back(writer.getDescription());
        }
      }
      if (constantUnits.empty()) continue;
      const vorsk::PureValueRef outputType = constantUnits.front()->getOpType().getOutputType(0);
      for (const FuDescription* constFud : constantUnits)
        ZARN_ASSERT(constFud->getOpType().getOutputType(0) == outputType, nullptr);

      // The ROM covers every step at which a consumer on the unit reads a
      // constant on this input.
      const std::vector<const Operation*> consumers = operationsOn(fud);
      int lastRead = 0;
      for (const Operation* op : consumers)
        for (const TerminalSpecification& driver : op->getDriverList(input))
          if (isConstant(driver.getOpPortPair().first->getOpType()))
            lastRead = std::max(lastRead, schedule.getScheduleTime(*op) + driver.getBaseChannelNum() +
                                              driver.getNumChannels() - 1);
      const int width = FolderUtils::getBitWidth(outputType);
      const RomDescription* rom = new RomDescription(lastRead + 1, width, RomDescription::DEFAULT_DONT_CARE);
      ConstRomFuDescription* romUnit = factory->createConstRomFuDescription(lookupTableType(outputType, md->modulo), rom);
      md->componentDatabase->addFunctionalUnit(romUnit);

      FuStorageInterconnect::SiPortList newSources;
      const SiFeedthroughDescription* newFeedthrough = nullptr;
      std::vector<const SiDescription*> replaced;
      for (const SiPort& source : sources) {
        const SiDescription* sid = source.getDescription();
        if (sid->getStorageImplementationType() == SI_FEEDTHROUGH) {
          ZARN_ASSERT(interconnect.getDrivenPorts(sid, 0).size() == 1, nullptr);
          ZARN_ASSERT(interconnect.getDrivingPorts(sid, 0).size() == 1, nullptr);
          const FuDescription* writer = interconnect.getDrivingPorts(sid, 0).front().getDescription();
          if (isConstant(writer)) {
            if (!newFeedthrough) {
              SiFeedthroughDescription* feedthrough = factory->createFeedthroughDescription(width, false);
              md->componentDatabase->addStorageImplementation(feedthrough);
              interconnect.addInterconnectConnection(romUnit, 0, feedthrough, 0);
              newSources.push_back(SiPort(feedthrough, 0));
              newFeedthrough = feedthrough;
            }
            for (const Operation* op : operationsOn(writer))
              for (const Variable& variable : op->getVariables())
                storageAllocation.setSiDescription(variable, newFeedthrough);
            replaced.push_back(sid);
            continue;
          }
        }
        newSources.push_back(source);
      }
      interconnect.setDrivingPorts(fud, input, newSources);

      // A single source needs no multiplexer; its select ROM goes, unless
      // another port still uses it.
      if (sources.size() >= 2 && newSources.size() == 1) {
        const RomDescription* select = interconnect.getDrivingRom(fud, input);
        interconnect.clearRomDescription(fud, input);
        if (!interconnect.isRomAttached(select)) {
          md->romDescriptions.erase(std::remove(md->romDescriptions.begin(), md->romDescriptions.end(), select),
                                    md->romDescriptions.end());
          delete select;
        }
      }
      for (const SiDescription* sid : replaced)
        if (md->componentDatabase->storageImplementationExists(sid)) md->componentDatabase->removeStorageImplementation(sid);
      md->romDescriptions.push_back(rom);

      for (const Operation* op : consumers)
        for (const TerminalSpecification& driver : op->getDriverList(input))
          if (isConstant(driver.getOpPortPair().first->getOpType()))
            fuAllocation.setFuDescription(driver.getOpPortPair().first, romUnit);
    }
  }

  for (const FuDescription* fud : snapshot) {
    if (!isConstant(fud)) continue;
    interconnect.removeFromInterconnect(fud);
    // A constant operation that nothing reads was moved to no ROM-driven
    // unit: its unit stays in the machine, unconnected, so that the
    // operation keeps a unit and the allocation stays valid. A unit that
    // carries no operation goes.
    if (operationsOn(fud).empty()) md->removeFuDescription(fud);
  }
  ZARN_ASSERT(fuAllocation.checkValid(), nullptr);
  ZARN_ASSERT(fuAllocation.checkComplete(), nullptr);
}

} // namespace folder
