/*
 * Two passes that work out facts about blocks and store them on the blocks as parameters.
 * RecordChanInOutVectorInfoPass stores the vector widths of the signals of channel blocks, read
 * from the inferred types. LatencyDeterminePass puts a copy of each non-trivial block alone into a
 * model of a scratch design, generates all those models in one scheduler run and copies each
 * measured latency back. Both need the type and model tree results requested in declare, and both
 * leave a model without a reference chain untouched.
 */
#include "sharemill/backend/latency_determine_pass.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_passes.h"
#include "mqx_common/netlist.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/wide_units.h"
#include "util/zarn_assert.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/decompose/decomposefloatpass.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/passes/decompose/unrelaxboolspass.h"
#include "vorsk/vorskutils.h"

#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::NumberValue;
using vorsk::PureValueRef;

VORSK_PASS_DEFINITIONS(RecordChanInOutVectorInfoPass)
RecordChanInOutVectorInfoPass::RecordChanInOutVectorInfoPass() = default;
RecordChanInOutVectorInfoPass::~RecordChanInOutVectorInfoPass() = default;

// Has to request both results that apply fetches, the types and the model tree.
void RecordChanInOutVectorInfoPass::declare(vorsk::PassDeclarations& declarations) {
  declareTypesThenModelTree(declarations);
}

namespace {

// The types of the block's signals, valid and channel first, then data 0 to
// n - 1; false when one of them is missing.
template <class Element, class Lookup>
bool signalTypes(Block& block, std::size_t count, const vorsk::StaticString& valid, const vorsk::StaticString& channel,
                 const vorsk::StaticString& packetBegin, Lookup lookup, vorsk::GlobalTypePass& types,
                 const std::vector<const Block*>& chain, std::vector<PureValueRef>& result) {
  vorsk::Context* ctx = block.getContext();
  // Packet begin is optional. It counts among the block's signals but its type is not returned, so
  // it is only subtracted from the count. With 5 signals, one of them packet begin, 5 - 2 - 1 = 2
  // leaves data 0 and data 1.
  const std::size_t hasPacketBegin = lookup(packetBegin.get(ctx)) ? 1 : 0;
  // Keeps the unsigned subtraction below from wrapping around. A count of exactly 2 without packet
  // begin passes and means no data signals.
  if (count < 2 + hasPacketBegin) return false;
  std::vector<PureValueRef> names{valid.get(ctx), channel.get(ctx)};
  for (std::size_t i = 0; i < count - 2 - hasPacketBegin; ++i)
    names.push_back(NumberValue::get(static_cast<int>(i), ctx));
  for (const PureValueRef& name : names) {
    const Element* element = lookup(name);
    // The result may already hold some types at this point, so a caller must not use it after
    // false.
    if (!element) return false;
    result.push_back(types.getType(element, chain));
  }
  return true;
}

} // namespace

void RecordChanInOutVectorInfoPass::apply(vorsk::ModelPassContext& context) {
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  vorsk::Model& model = context.getModel();
  std::vector<const Block*> chain;
  // Types are looked up along the reference chain, so without a chain there is nothing to look up.
  if (!tree->getRefChain(model, chain)) return;
  vorsk::Context* ctx = model.getContext();
  for (Block& block : model) {
    std::vector<PureValueRef> signals;
    bool complete = false;
    // A channel input block is described by its ports and a channel output block by the wires it
    // drives; the rest of the work is the same for both.
    if (vorsk::util::internal::hasBlockType(block, vorsk::A_CHANNEL_IN_BLOCK)) {
      complete = signalTypes<vorsk::Port>(
          block, block.port_size(), vorsk::A_PORT_VALID, vorsk::A_PORT_CHANNEL, vorsk::A_PORT_PACKET_BEGIN,
          [&](const PureValueRef& name) { return block.getPort(name); }, *types, chain, signals);
    } else if (vorsk::util::internal::hasBlockType(block, vorsk::A_CHANNEL_OUT_BLOCK)) {
      complete = signalTypes<vorsk::Wire>(
          block, block.getWireCount(), vorsk::A_WIRE_VALID, vorsk::A_WIRE_CHANNEL, vorsk::A_WIRE_PACKET_BEGIN,
          [&](const PureValueRef& name) { return block.getWire(name); }, *types, chain, signals);
    }
    // Skips blocks of other types as well as channel blocks that lack a signal, so the parameter
    // is either complete or not written by this pass.
    if (!complete) continue;
    std::vector<PureValueRef> widths;
    for (const PureValueRef& type : signals) {
      const vorsk::NumTypeSpec spec(type, ctx);
      // A scalar counts as width 1. A scalar valid, a scalar channel and one data signal of vector
      // length 4 give the tuple (1, 1, 4).
      widths.push_back(NumberValue::get(spec.isVector() ? spec.vectorLength(0) : 1, ctx));
    }
    block.setParam(A_REC_VECTOR_WIDTHS.get(ctx), vorsk::PureTupleValue::get(widths, ctx));
  }
}

VORSK_PASS_DEFINITIONS(LatencyDeterminePass)
LatencyDeterminePass::LatencyDeterminePass() = default;
LatencyDeterminePass::~LatencyDeterminePass() = default;

// The same two results are needed here: types for the pins, the tree for the reference chain.
void LatencyDeterminePass::declare(vorsk::PassDeclarations& declarations) {
  declareTypesThenModelTree(declarations);
}

namespace {

// Blocks with no latency worth measuring: the listed interface, pin and model block types, and any
// block without ports or without wires, which has no path from an input to an output.
bool isTrivialBlock(const Block& block) {
  for (const vorsk::StaticString* type : {&vorsk::A_INPUT_BLOCK, &vorsk::A_OUTPUT_BLOCK, &vorsk::A_CHANNEL_IN_BLOCK,
                                          &vorsk::A_CHANNEL_OUT_BLOCK, &vorsk::A_TYPE_PIN_BLOCK, &vorsk::A_MODEL_BLOCK})
    if (vorsk::util::internal::hasBlockType(block, *type)) return true;
  return block.port_size() == 0 || block.getWireCount() == 0;
}

} // namespace

void LatencyDeterminePass::apply(vorsk::ModelPassContext& context) {
  using vorsk::Wire;
  vorsk::Model& model = context.getModel();
  vorsk::Context* ctx = model.getContext();
  vorsk::ContextMgr scope(ctx);

  // The scratch design, with the design's settings; what generation writes
  // goes below "junk/".
  vorsk::Design scratch(ctx);
  vorsk::VorskUtils::copyParams(scratch, model.getDesign());
  scratch.setParam(PureValueRef(vorsk::A_GENERATE_OUTPUT_PATH), vorsk::StringValue::get("junk/", ctx));

  auto* types = context.getPass<vorsk::GlobalTypePass>();
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  std::vector<const Block*> chain;
  if (!tree->getRefChain(model, chain)) return;
  // The synthesis settings come from the model that holds the first block of the chain, or from
  // this model when the chain is empty. The cast only drops the const that the chain carries; the
  // settings are read, not changed.
  vorsk::Model& settings = chain.empty() ? model : const_cast<vorsk::Model&>(chain.front()->getModel());

  // The pointer map leads from a scratch model back to the block it measures. The name map only
  // backs the assertion in the last loop.
  std::map<std::string, vorsk::Model*> stringToVorskModelMap;
  std::map<const vorsk::Model*, Block*> newModelToOrigBlockMap;
  int counter = 0;
  const PureValueRef blockTypeKey(vorsk::A_BLOCK_TYPE);
  auto typedBlock = [&](vorsk::Model& in, const std::string& name, const vorsk::StaticString& type) {
    Block* block = Block::create(in, name);
    block->setParam(blockTypeKey, PureValueRef(type));
    return block;
  };
  // Fixes the type of a wire by attaching a pin that states it. The copied block stands without
  // its original neighbours, so its types are given and not left to be derived from them.
  auto typePin = [&](vorsk::Model& in, Wire& wire, const PureValueRef& type) {
    Block* pin = typedBlock(in, "block", vorsk::A_TYPE_PIN_BLOCK);
    pin->setParam(PureValueRef(vorsk::A_TYPE_PIN_TYPE), type);
    (*pin)[NumberValue::get(0, ctx)] = wire;
  };

  for (Block& block : model) {
    if (isTrivialBlock(block)) {
      // Zero is written out, so that skipped blocks carry the parameter too.
      block.setParam(A_LATENCY_OF_BLOCK.get(ctx), NumberValue::get(0, ctx));
      continue;
    }
    // The counter moves only for measured blocks, so the names run latModel0, latModel1 and so on
    // without gaps.
    const std::string name = "latModel" + std::to_string(counter++);
    vorsk::Model* scratchModel = vorsk::Model::create(scratch, name);
    stringToVorskModelMap[name] = scratchModel;
    newModelToOrigBlockMap[scratchModel] = &block;

    scratchModel->setParam(PureValueRef(vorsk::A_SYNTH_OUTPUT_MODE),
                           PureValueRef(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT));
    // The scratch models exist to be measured, so no HDL is asked for.
    scratchModel->setParam(PureValueRef(vorsk::A_SYNTH_GENERATE_HDL), PureValueRef(vorsk::A_FALSE));
    // The copy is generated for the same device family, speed grade and clock as the real design,
    // since a latency measured under other settings would not apply to the block.
    for (const vorsk::StaticString* key : {&vorsk::A_SYNTH_DEVICE_FAMILY, &vorsk::A_SYNTH_DEVICE_SPEED_GRADE,
                                           &vorsk::A_SYNTH_CLOCK_FREQ, &vorsk::A_SYNTH_CLOCK_NAME,
                                           &vorsk::A_SYNTH_RESET_NAME})
      scratchModel->setParam(key->get(ctx), settings.getParam(key->get(ctx)));
    scratchModel->setParam(PureValueRef(vorsk::A_SYNTH_FORCE_ROUTING_COEFF), NumberValue::get(1, ctx));
    scratchModel->setParam(PureValueRef(vorsk::A_MODEL_TO_BE_FLATTENED), PureValueRef(vorsk::A_TRUE));

    Block* input = typedBlock(*scratchModel, "inputBlock", vorsk::A_INPUT_BLOCK);
    Block* output = typedBlock(*scratchModel, "outputBlock", vorsk::A_OUTPUT_BLOCK);
    Block* cloned = Block::create(*scratchModel, "clonedBlock");
    vorsk::VorskUtils::copyParams(*cloned, block);
    // Each port gets an input wire of its own, even where two ports of the original block share
    // one driver. The type is looked up on the original port, because the chain describes the
    // original model.
    for (const vorsk::Port& port : block.ports()) {
      Wire* wire = Wire::create(*input, "wire");
      (*cloned)[port.getName()] = *wire;
      const PureValueRef typeValueRef = types->getType(&port, chain);
      ZARN_ASSERT(typeValueRef.valid(), nullptr);
      typePin(*scratchModel, *wire, typeValueRef);
    }
    int index = 0;
    // The copy's wires keep their names, while the output block's ports are numbered in wire
    // order: two wires go to output0 and output1.
    for (const Wire& driven : block) {
      Wire* wire = Wire::create(*cloned, driven.getName());
      (*output)[vorsk::StringValue::get("output" + std::to_string(index++), ctx)] = *wire;
      typePin(*scratchModel, *wire, types->getType(&driven, chain));
    }
  }
  // With only trivial blocks the zeros are already in place, and the generation run is skipped.
  if (newModelToOrigBlockMap.empty()) return;

  // Both passes are asked for by name below, so they are registered before the scheduler is used.
  registerPassClass<DecomposeWideUnitsPass>();
  registerPassClass<vorsk::CModelGenPass>();
  vorsk::CModelGenContext generation;
  // The item points to the local context, and the state and the scheduler are handed pointers in
  // turn. This order of declaration makes each one outlive those that refer to it.
  vorsk::CModelGenContextStateItem item(&generation);
  vorsk::PassSchedulerState state;
  state.setItemOfState(vorsk::A_MODELGEN_CONTEXT_STATE_KEY.get(ctx), &item);
  vorsk::PassScheduler scheduler(&state);
  // These passes are added in this order, ahead of generation: floating point and wide units are
  // decomposed first, then the hierarchy is flattened. The latency read at the end is therefore
  // that of the decomposed block.
  for (const std::string& pass : {vorsk::DecomposeFloatPass::sName, DecomposeWideUnitsPass::sName,
                                  vorsk::UnrelaxBoolsPass::sName, vorsk::FlattenExplicitPass::sName,
                                  vorsk::DeadModelPass::sName})
    scheduler.addPass(pass);
  scheduler.requirePass(vorsk::CModelGenPass::sName);
  vorsk::PassResults results = scheduler.apply(scratch);
  vorsk::CModelGenPass* generationPass = results.getPass<vorsk::CModelGenPass>();
  ZARN_ASSERT(generationPass != nullptr, nullptr);
  const vorsk::CModelDatabaseHandle database = generationPass->getCModelDatabase();

  // The scratch models are found by their own pointers: the decompositions
  // may add component models to the scratch design, which are not measured.
  for (const vorsk::Model& newModel : scratch) {
    const auto measured = newModelToOrigBlockMap.find(&newModel);
    if (measured == newModelToOrigBlockMap.end()) continue;
    // Checks that a measured model still bears a name given out above.
    ZARN_ASSERT(stringToVorskModelMap.count(vorsk::util::parseName(newModel.getName())) == 1, nullptr);
    CModel* cmodel = database.getCModel(&newModel);
    ZARN_ASSERT(cmodel != NULL, nullptr);
    // The latency goes on the original block, not on the copy, which lives only as long as the
    // scratch design.
    measured->second->setParam(A_LATENCY_OF_BLOCK.get(ctx), NumberValue::get(cmodel->inputToOutputLatency(true), ctx));
  }
}

} // namespace folder
