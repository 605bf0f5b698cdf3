#include "vorsk/passes/unrolling/unrollscheduledmodelpass.h"

#include <map>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/unrolling/unroller.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using NameList = std::vector<PureValueRef>;

// What the rewiring of one block reads from its handle; checked in full
// before the block changes.
struct HandleRecords {
  ScheduledModelHandle handle;
  const ScheduledModelTypes* originalTypes;
  UnrollMappings inputMappings;
  UnrollMappings outputMappings;
};

void reportBadHandle(const Block& block, const char* reason) {
  log::error("SCHEDULED_MODEL_UNROLL_BAD_HANDLE",
             log::LogParams("block", block.value()) % log::LogParams("reason", reason));
}

// Whether the mappings name a port for every leaf of every compound name;
// reports the first leaf without one.
bool everyLeafNamed(const Block& block, const NameList& names, const UnrollMappings& mappings, bool inputs,
                    const ScheduledModelTypes& types) {
  for (const PureValueRef& name : names) {
    const CompoundTypeInfo typeInfo =
        CompoundTypeInfo::createFromValue(inputs ? types.getInputPortType(name) : types.getOutputPortType(name));
    if (!typeInfo.valid()) continue;
    for (auto it = typeInfo.begin(); it != typeInfo.end(); ++it) {
      const CompoundDecorIndex leaf = *it;
      if (mappings.getUnrolledPortName(name, leaf).valid()) continue;
      log::error("SCHEDULED_MODEL_UNROLL_NO_ELEMENT_NAME",
                 log::LogParams("block", block.value()) % log::LogParams(inputs ? "port" : "wire", name) %
                     log::LogParams("index", leaf.toValue()));
      return false;
    }
  }
  return true;
}

// Connects input name of the block to the driving wire: through an unpack
// tree to one port per leaf when its original type is compound, else
// directly.
void connectInput(Block& block, const PureValueRef& name, Wire& driver, const HandleRecords& records) {
  const CompoundTypeInfo typeInfo = CompoundTypeInfo::createFromValue(records.originalTypes->getInputPortType(name));
  if (!typeInfo.valid()) {
    block.setParam(name, driver);
    return;
  }
  SignalPacker packer(typeInfo, block.getModel(), block.getName());
  packer.doUnpack(driver);
  for (auto it = typeInfo.begin(); it != typeInfo.end(); ++it) {
    const CompoundDecorIndex leaf = *it;
    Wire* newDrivingWirePtr = packer.getUnpackedWire(leaf);
    VORSK_ASSERT(newDrivingWirePtr != NULL);
    const PureValueRef newInputName = records.inputMappings.getUnrolledPortName(name, leaf);
    VORSK_ASSERT(newInputName.valid());
    block.setParam(newInputName, *newDrivingWirePtr);
  }
}

// Re-creates output name of the block for its consumers.
void createOutput(Block& block, const PureValueRef& name, const std::vector<MaybePort>& consumers,
                  const HandleRecords& records) {
  const CompoundTypeInfo typeInfo =
      CompoundTypeInfo::createFromValue(records.originalTypes->getOutputPortType(name));
  if (!typeInfo.valid()) {
    Wire* wire = Wire::create(block, name);
    for (MaybePort consumer : consumers) consumer.setWire(*wire);
    return;
  }
  SignalPacker packer(typeInfo, block.getModel(), block.getName());
  packer.doPack(consumers);
  for (auto it = typeInfo.begin(); it != typeInfo.end(); ++it) {
    const CompoundDecorIndex leaf = *it;
    const PureValueRef newOutputName = records.outputMappings.getUnrolledPortName(name, leaf);
    VORSK_ASSERT(newOutputName.valid());
    Wire* wire = block.getWire(newOutputName);
    if (!wire) wire = Wire::create(block, newOutputName);
    for (MaybePort port : packer.getPackedPorts(leaf)) port.setWire(*wire);
  }
}

// Reads and checks everything the rewiring of the block needs; false (with
// the report made) when the block cannot be rewired.
bool readRecords(const Block& block, const NameList& inputs, const NameList& outputs, HandleRecords& records) {
  Context* ctx = block.getContext();
  records.handle = ScheduledModelHandle::fromValue(to_pure(block.getParam(A_SCHEDULED_MODEL_VALUE.get(ctx))));
  if (!records.handle.valid()) {
    reportBadHandle(block, "handle");
    return false;
  }
  records.originalTypes = records.handle.getOriginalModelTypes();
  if (!records.originalTypes) {
    reportBadHandle(block, "originalTypes");
    return false;
  }
  records.inputMappings = records.handle.getInputUnrollMappings();
  if (!records.inputMappings.valid()) {
    reportBadHandle(block, "inputMappings");
    return false;
  }
  records.outputMappings = records.handle.getOutputUnrollMappings();
  if (!records.outputMappings.valid()) {
    reportBadHandle(block, "outputMappings");
    return false;
  }
  return everyLeafNamed(block, inputs, records.inputMappings, true, *records.originalTypes) &&
         everyLeafNamed(block, outputs, records.outputMappings, false, *records.originalTypes);
}

void rewire(Block& block) {
  Context* ctx = block.getContext();

  // Inputs with their driving wires; an input fed by one of the block's own
  // outputs is remembered apart, since that wire is deleted below.
  NameList inputNames;
  std::map<PureValueRef, Wire*> drivingWires;
  NameList feedbackInputs;
  for (Port& port : block.ports()) {
    inputNames.push_back(port.getName());
    if (&port.getWire().getBlock() == &block)
      feedbackInputs.push_back(port.getName());
    else
      drivingWires[port.getName()] = &port.getWire();
  }
  NameList outputNames;
  std::map<PureValueRef, std::vector<MaybePort>> consumers;
  for (Wire& wire : block) {
    outputNames.push_back(wire.getName());
    std::vector<MaybePort>& readers = consumers[wire.getName()];
    for (Port& port : wire.ports()) readers.emplace_back(port);
  }

  HandleRecords records{ScheduledModelHandle::fromValue(PureValueRef()), nullptr, UnrollMappings(), UnrollMappings()};
  if (!readRecords(block, inputNames, outputNames, records)) return;

  for (const PureValueRef& name : inputNames) block.setParam(name, ValueRefBase<Value>());
  for (const PureValueRef& name : outputNames) {
    Wire* outputWire = block.getWire(name);
    VORSK_ASSERT(outputWire != NULL);
    delete outputWire;
  }
  for (const PureValueRef& name : inputNames) {
    auto driver = drivingWires.find(name);
    if (driver != drivingWires.end()) connectInput(block, name, *driver->second, records);
  }
  for (const PureValueRef& name : outputNames) createOutput(block, name, consumers[name], records);
  // A fed-back input was among its output's consumers, so it now reads the
  // wire that replaces that output; it is connected again through its own
  // type.
  for (const PureValueRef& name : feedbackInputs) {
    Port* port = block.getPort(name);
    VORSK_ASSERT(port != NULL);
    Wire& replacement = port->getWire();
    block.setParam(name, ValueRefBase<Value>());
    connectInput(block, name, replacement, records);
  }
  block.setParam(A_SCHEDULED_MODEL_ORIGINAL_TYPES.get(ctx), A_FALSE.get(ctx));
}

} // namespace

VORSK_PASS_DEFINITIONS(UnrollScheduledModelPass)

UnrollScheduledModelPass::UnrollScheduledModelPass() = default;
UnrollScheduledModelPass::~UnrollScheduledModelPass() = default;

void UnrollScheduledModelPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void UnrollScheduledModelPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  // The chain is not needed: a model instantiated from several places is
  // rewired like any other, since its blocks are the same in every instance.
  std::vector<const Block*> chain;
  context.getPass<ModelTreePass>()->getRefChain(model, chain);

  std::vector<Block*> scheduled;
  for (Block& block : model) {
    if (!unrollsupport::isKey(block.getParam(A_BLOCK_TYPE.get(ctx)), A_SCHEDULED_MODEL_BLOCK)) continue;
    if (!unrollsupport::isKey(block.getParam(A_SCHEDULED_MODEL_ORIGINAL_TYPES.get(ctx)), A_TRUE)) continue;
    scheduled.push_back(&block);
  }
  for (Block* block : scheduled) rewire(*block);
}

} // namespace vorsk
