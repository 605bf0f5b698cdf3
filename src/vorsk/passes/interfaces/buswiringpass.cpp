/*
 * Prepares and builds the memory-mapped bus inside a design, in three passes. The set-up pass
 * works out each model's bus access mode and whether reads are pipelined, and carries the results
 * up through the instances until nothing changes. The per-model wiring pass uses both to connect
 * the model's bus blocks to bus-in and bus-out blocks, merging several readers in a selector. The
 * decode-magic pass instead gathers registers and shared memories from the whole design in one
 * fabric model with address decoders, and links their other signals to the design with goto and
 * from blocks under bus tags.
 */
#include "vorsk/passes/interfaces/buswiringpass.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/meridel_names.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// "true" or "false" already decided (any other value, or none, is not).
bool isBooleanSet(const NodeParamRef& param) { return param == A_TRUE || param == A_FALSE; }

// A new block of the kind in the model.
Block* makeBlock(Model& model, const PureValueRef& name, const StaticString& kind) {
  Block* block = Block::create(model, name);
  (*block)[A_BLOCK_TYPE] = kind;
  return block;
}

Block* makeBlock(Model& model, const std::string& name, const StaticString& kind) {
  return makeBlock(model, PureValueRef(StringValue::get(name, model.getContext())), kind);
}

// A constant block whose one output wire carries the number 0.
Block* makeZero(Model& model, const std::string& name) {
  Block* zero = makeBlock(model, name, A_CONST_BLOCK);
  (*zero)[A_CONST_VALUE] = ValueRefBase<Value>(NumberValue::get(0, model.getContext()));
  // Created here because callers fetch this wire with getWire() and use the result at once.
  Wire::create(*zero, PureValueRef(A_PRIM_WIRE_OUT));
  return zero;
}

// Connects the consumer's input of that name to the wire.
void feed(Block& consumer, const PureValueRef& input, Wire& wire) { consumer[input] = wire; }

} // namespace

// ---------------------------------------------------------------- bus model set-up

VORSK_PASS_DEFINITIONS(BusModelSetupPass)
BusModelSetupPass::BusModelSetupPass() = default;
BusModelSetupPass::~BusModelSetupPass() = default;

void BusModelSetupPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

// Repeats until no instance changes. Example with interface names on both models: a leaf holds one
// read block and a top model instantiates it. The leaf gets mode read, its instance in the top
// gets the same, and the top is queued again; on that visit the instance counts as a read block,
// so the top becomes read too.
void BusModelSetupPass::apply(PassContext& context) {
  auto* tree = dynamic_cast<ModelTreePass*>(context.getPass(ModelTreePass::sName));
  VORSK_ASSERT(tree);

  // Models to (re)compute, first in first out; a model may stand in it more
  // than once and is computed from its current parameters each time.
  std::deque<Model*> queue;
  for (Model& model : context.getDesign()) queue.push_back(&model);

  while (!queue.empty()) {
    Model& model = *queue.front();
    queue.pop_front();

    if (model[A_IS_DECODE_MAGIC_BLOCK] == A_TRUE) continue;
    // Taken before the default is stored; a missing or odd value counts as pipelined, the same as
    // the default.
    bool pipelined = model[A_BUS_USE_PIPELINED_READS] != A_FALSE;
    if (!isBooleanSet(model[A_BUS_USE_PIPELINED_READS])) model[A_BUS_USE_PIPELINED_READS] = A_TRUE;
    // The flag above is set for models without an interface name too; the access mode below is
    // not.
    if (!dynamic_ref_cast<ValueRefBase<StringValue>>(model[A_MERIDEL_MM_INTERFACE_NAME]).valid()) continue;

    bool read = false;
    bool write = false;
    int busBlocks = 0;
    int exposedBusBlocks = 0;
    for (Block& block : model) {
      // Model blocks take part like bus blocks, since the mode of the model they instantiate is
      // written onto them below.
      const NodeParamRef mode = block[A_BUS_ACCESS_MODE];
      if (mode == A_BUS_ACCESS_READ) {
        read = true;
      } else if (mode == A_BUS_ACCESS_WRITE) {
        write = true;
      } else if (mode == A_BUS_ACCESS_READ_WRITE) {
        read = true;
        write = true;
      }
      // One block without pipelined reads is enough to turn pipelining off for the whole model.
      if (block[A_BUS_USE_PIPELINED_READS] == A_FALSE) pipelined = false;
      if (mode.valid()) {
        ++busBlocks;
        if (block[A_BUS_EXPOSE] == A_TRUE) ++exposedBusBlocks;
      }
    }

    // Stays null when no block has a mode, and storing it then clears a mode left from an earlier
    // visit.
    ValueRefBase<Value> mode;
    if (read && write)
      mode = A_BUS_ACCESS_READ_WRITE;
    else if (read)
      mode = A_BUS_ACCESS_READ;
    else if (write)
      mode = A_BUS_ACCESS_WRITE;
    // A model whose every bus block is exposed takes no part in the wiring.
    if (exposedBusBlocks > 0 && exposedBusBlocks == busBlocks) mode = ValueRefBase<Value>();
    model[A_BUS_ACCESS_MODE] = mode;

    const std::list<Block*> refBlocks = tree->getRefBlocks(model);
    for (Block* refBlock : refBlocks) {
      bool queued = false;
      NodeParamRef refMode = (*refBlock)[A_BUS_ACCESS_MODE];
      // Compared by pointer, which also treats two absent modes as equal. Only a difference queues
      // the parent again; without this test the queue would not run empty.
      if (refMode.get_ptr() != mode.get_ptr()) {
        refMode = mode;
        queue.push_back(&refBlock->getModel());
        queued = true;
      }
      NodeParamRef refPipelined = (*refBlock)[A_BUS_USE_PIPELINED_READS];
      if (!isBooleanSet(refPipelined)) refPipelined = A_TRUE;
      // The value goes from true to false and not back, so this queues the parent at most once per
      // instance.
      if (!pipelined && refPipelined != A_FALSE) {
        refPipelined = A_FALSE;
        if (!queued) queue.push_back(&refBlock->getModel());
      }
    }

    // A top of the hierarchy that reads without pipelining hands that down
    // to every model below it; a model already "false" is not entered, so
    // each model is visited at most once.
    if (refBlocks.empty() && !pipelined) {
      std::deque<Model*> below{&model};
      while (!below.empty()) {
        Model& current = *below.front();
        below.pop_front();
        if (current[A_BUS_USE_PIPELINED_READS] == A_FALSE) continue;
        current[A_BUS_USE_PIPELINED_READS] = A_FALSE;
        for (Block& block : current) {
          // The instance is marked even where its model is already "false"; an instance without a
          // model to follow adds nothing to the queue.
          if (block[A_BLOCK_TYPE] != A_MODEL_BLOCK) continue;
          block[A_BUS_USE_PIPELINED_READS] = A_FALSE;
          if (Model* child = getModelFromParam(block[A_MODEL_NODE])) below.push_back(child);
        }
      }
    }
  }
}

// ---------------------------------------------------------------- bus wiring

namespace {

// The wiring of one model in one run.
class ModelBusWiring {
public:
  explicit ModelBusWiring(Model& model);
  // The block already has an input of the address name.
  bool isWired(const Block& block) const { return block.getPort(mAddress) != nullptr; }
  // Bus-in, bus-out and selector are made on demand, so a model without a block to wire gains none
  // of them.
  void wireBlock(Block& block, bool readable, bool writable);
  // Bypasses the selector when it has one reader, ties the wait request off.
  void finish();

private:
  PureValueRef signal(const StaticString& key) const {
    return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), mInterfaceName));
  }
  PureValueRef number(int n) const { return PureValueRef(NumberValue::get(n, mContext)); }
  // The data and control inputs of one reader share the number k, which ties the pair together.
  PureValueRef selectorInput(const StaticString& kind, int k) const {
    return PureValueRef(PureTupleValue::get(PureValueRef(kind), number(k), mContext));
  }
  // A new input of the model, passed through the bus-in block.
  void bringIn(const PureValueRef& name);
  // Input n of the unscheduled block from the bus-in block's wire of that
  // name, and the bus block's input of that name from its output n.
  void route(Block& unsched, int n, const PureValueRef& name, Block& busBlock);

  Model& mModel;
  Context* mContext;
  ValueRefBase<StringValue> mInterfaceName;
  std::string mInterfaceText;
  // Decides whether a read strobe is wired to the blocks and whether finish() drives a wait
  // request.
  bool mPipelined;
  PureValueRef mAddress, mWriteData, mWrite, mRead, mReadData, mReadDataValid, mWaitRequest;

  // Input and output block may be null at first; wireBlock() creates each when a bus signal first
  // needs it.
  Block* mInput;
  Block* mOutput;
  Block* mBusIn = nullptr;
  Block* mBusOut = nullptr;
  Block* mSelector = nullptr;
  // Doubles as the next free input number of the selector.
  int mReadableWired = 0;
  bool mWriteWired = false;
  bool mReadStrobeWired = false;
};

// Only works out names and looks up existing blocks; no block is added to the model until
// wireBlock() runs.
ModelBusWiring::ModelBusWiring(Model& model)
    : mModel(model),
      mContext(model.getContext()),
      mInterfaceName(dynamic_ref_cast<ValueRefBase<StringValue>>(model[A_MERIDEL_MM_INTERFACE_NAME])),
      mPipelined(model[A_BUS_USE_PIPELINED_READS] == A_TRUE),
      mInput(model.getInputBlock()),
      mOutput(model.getOutputBlock()) {
  // Without an interface name the signals are named under the empty one:
  // a name tuple never holds an empty element.
  if (!mInterfaceName.valid()) mInterfaceName = StringValue::get(std::string(), mContext);
  mInterfaceText = mInterfaceName->getString();
  mAddress = signal(A_MERIDEL_MM_ADDRESS);
  mWriteData = signal(A_MERIDEL_MM_WRITEDATA);
  mWrite = signal(A_MERIDEL_MM_WRITE);
  mRead = signal(A_MERIDEL_MM_READ);
  mReadData = signal(A_MERIDEL_MM_READDATA);
  mReadDataValid = signal(A_MERIDEL_MM_READDATAVALID);
  mWaitRequest = signal(A_MERIDEL_MM_WAITREQUEST);
}

// Gives the signal a path from the model's input block through the bus-in block, under the same
// name at each step, so that route() can fetch it by name.
void ModelBusWiring::bringIn(const PureValueRef& name) {
  feed(*mBusIn, name, *Wire::create(*mInput, name));
  Wire::create(*mBusIn, name);
}

// Input n and output n of the unscheduled block belong to the same signal. The signal must have
// been brought into the bus-in block before, as its wire is used at once.
void ModelBusWiring::route(Block& unsched, int n, const PureValueRef& name, Block& busBlock) {
  feed(unsched, number(n), *mBusIn->getWire(name));
  feed(busBlock, name, *Wire::create(unsched, number(n)));
}

// Connecting the address input further down is also what makes isWired() true, so a later run
// passes the block over.
void ModelBusWiring::wireBlock(Block& block, bool readable, bool writable) {
  block[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(mInterfaceName);

  if (!mBusIn) {
    if (!mInput) mInput = makeBlock(mModel, "input", A_INPUT_BLOCK);
    mBusIn = makeBlock(mModel, mInterfaceText + "In", A_BUS_IN_BLOCK);
    (*mBusIn)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(mInterfaceName);
    (*mBusIn)[A_BUS_ATBS_ENABLED] = mModel[A_BUS_ATBS_ENABLED];
    bringIn(mAddress);
  }
  // The first writable block brings the two write signals in for the whole model; the flag keeps
  // later blocks from creating the wires again.
  if (writable && !mWriteWired) {
    feed(*mBusIn, mWriteData, *Wire::create(*mInput, mWriteData));
    feed(*mBusIn, mWrite, *Wire::create(*mInput, mWrite));
    Wire::create(*mBusIn, mWriteData);
    Wire::create(*mBusIn, mWrite);
    mWriteWired = true;
  }
  // Without pipelined reads no read strobe enters the model, and the block gets no read input
  // either.
  if (readable && !mReadStrobeWired && mPipelined) {
    bringIn(mRead);
    mReadStrobeWired = true;
  }
  // The read path is built from the far end: the model's output reads bus-out, bus-out reads the
  // selector, and the selector has the constant 0 as its default. Individual readers are attached
  // as numbered inputs further down.
  if (readable && !mBusOut) {
    if (!mOutput) mOutput = makeBlock(mModel, "output", A_OUTPUT_BLOCK);
    mBusOut = makeBlock(mModel, mInterfaceText + "Out", A_BUS_OUT_BLOCK);
    (*mBusOut)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(mInterfaceName);
    feed(*mOutput, mReadData, *Wire::create(*mBusOut, mReadData));
    feed(*mOutput, mReadDataValid, *Wire::create(*mBusOut, mReadDataValid));
    mSelector = makeBlock(mModel, "bus_selector", A_SELECT_BLOCK);
    Block* zero = makeZero(mModel, "bus_zero");
    feed(*mSelector, A_SELECT_PORT_DEFAULT_DATA, *zero->getWire(A_PRIM_WIRE_OUT));
    feed(*mBusOut, mReadData, *Wire::create(*mSelector, A_PRIM_WIRE_OUT));
    feed(*mBusOut, mReadDataValid, *Wire::create(*mSelector, A_SELECT_WIRE_VALID));
  }

  const PureValueRef blockName = block.getName();
  Block* unschedIn = makeBlock(
      mModel, PureValueRef(PureTupleValue::get(blockName, StringValue::get("bus_unsched_in", mContext), mContext)),
      A_UNSCHED_BLOCK);
  // Numbers are given out in order of use. A readable and writable block with pipelining gets
  // address 0, write data 1, write 2 and read 3; a read-only one gets address 0 and read 1.
  int next = 0;
  route(*unschedIn, next++, mAddress, block);
  if (writable) {
    route(*unschedIn, next++, mWriteData, block);
    route(*unschedIn, next++, mWrite, block);
  }
  if (readable && mPipelined) route(*unschedIn, next++, mRead, block);

  if (readable) {
    Block* unschedOut = makeBlock(
        mModel,
        PureValueRef(PureTupleValue::get(blockName, StringValue::get("bus_unsched_out", mContext), mContext)),
        A_UNSCHED_BLOCK);
    // The read side runs the other way: the block's data and valid enter as 0 and 1 and leave
    // toward the selector under the same numbers.
    feed(*unschedOut, number(0), *Wire::create(block, mReadData));
    feed(*unschedOut, number(1), *Wire::create(block, mReadDataValid));
    feed(*mSelector, selectorInput(A_SELECT_PORTKEY_DATA, mReadableWired), *Wire::create(*unschedOut, number(0)));
    feed(*mSelector, selectorInput(A_SELECT_PORTKEY_CTRL, mReadableWired), *Wire::create(*unschedOut, number(1)));
    // Counted up only after both inputs of the pair were set, so data and control get the same
    // number.
    ++mReadableWired;
  }
}

// Must follow the last wireBlock(), since only then is the number of readers known.
void ModelBusWiring::finish() {
  if (mReadableWired == 1) {
    // With one reader there is nothing to choose, so bus-out takes its data and valid directly.
    // The selector is deleted after bus-out has been moved off its wires.
    Wire* data = getWireFromParam((*mSelector)[selectorInput(A_SELECT_PORTKEY_DATA, 0)]);
    Wire* valid = getWireFromParam((*mSelector)[selectorInput(A_SELECT_PORTKEY_CTRL, 0)]);
    if (data && valid) {
      feed(*mBusOut, mReadData, *data);
      feed(*mBusOut, mReadDataValid, *valid);
      delete mSelector;
      mSelector = nullptr;
    }
  }
  // mBusOut is set only once a readable block was wired, and mOutput is filled in just before it,
  // so both can be used here.
  if (mPipelined && mBusOut) {
    Block* zero = makeZero(mModel, "waitReq_zero");
    feed(*mBusOut, mWaitRequest, *zero->getWire(A_PRIM_WIRE_OUT));
    feed(*mOutput, mWaitRequest, *Wire::create(*mBusOut, mWaitRequest));
  }
}

} // namespace

VORSK_PASS_DEFINITIONS(BusWiringPass)
BusWiringPass::BusWiringPass() = default;
BusWiringPass::~BusWiringPass() = default;

// Keeps the pass off slave fabric models, which get their bus wiring from the decode-magic pass.
bool BusWiringPass::isApplicable(const Model& model) {
  const ValueRefBase<const Value> flag = model.getParam(A_IS_DECODE_MAGIC_BLOCK.get(model.getContext()));
  return !(flag.get_ptr() && flag.get_ptr() == A_TRUE.get_ptr());
}

void BusWiringPass::apply(ModelPassContext& context) {
  ModelBusWiring wiring(context.getModel());
  // wireBlock() adds blocks to the model while it is walked; they are given no access mode, so
  // they are passed over if the walk reaches them.
  for (Block& block : context.getModel()) {
    if (block[A_BUS_EXPOSE] == A_TRUE) continue;
    const NodeParamRef mode = block[A_BUS_ACCESS_MODE];
    const bool readable = mode == A_BUS_ACCESS_READ || mode == A_BUS_ACCESS_READ_WRITE;
    const bool writable = mode == A_BUS_ACCESS_WRITE || mode == A_BUS_ACCESS_READ_WRITE;
    if (!readable && !writable) continue;
    if (wiring.isWired(block)) continue;
    wiring.wireBlock(block, readable, writable);
  }
  wiring.finish();
}

// ---------------------------------------------------------------- decode-magic bus wiring

namespace {

Context* currentContext() { return ContextMgr::get(); }

PureValueRef str(const std::string& text) { return PureValueRef(StringValue::get(text, currentContext())); }
PureValueRef num(std::int32_t n) { return PureValueRef(NumberValue::get(static_cast<int>(n), currentContext())); }
PureValueRef pair(const PureValueRef& a, const PureValueRef& b) {
  return PureValueRef(PureTupleValue::get(a, b, currentContext()));
}
PureValueRef triple(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c) {
  return PureValueRef(PureTupleValue::get(a, b, c, currentContext()));
}

// A missing mode is neither readable nor writable. Constants are compared by pointer, not by
// content.
bool isReadable(const ValueRefBase<const Value>& mode) {
  return mode.get_ptr() && (mode.get_ptr() == A_BUS_ACCESS_READ.get_ptr() ||
                            mode.get_ptr() == A_BUS_ACCESS_READ_WRITE.get_ptr());
}
bool isWritable(const ValueRefBase<const Value>& mode) {
  return mode.get_ptr() && (mode.get_ptr() == A_BUS_ACCESS_WRITE.get_ptr() ||
                            mode.get_ptr() == A_BUS_ACCESS_READ_WRITE.get_ptr());
}
bool is(const ValueRefBase<const Value>& value, const StaticString& constant) {
  return value.get_ptr() && value.get_ptr() == constant.get_ptr();
}

// A number parameter that is an integer of 32 bits, into out.
bool intParam(const Block& block, const StaticString& key, std::int32_t& out) {
  // On failure the result is false and out keeps the value the caller gave it.
  auto value = dynamic_ref_cast<ValueRefBase<const NumberValue>>(block.getParam(key.get(block.getContext())));
  if (!value.valid() || !value->isInt()) return false;
  out = value->toInt();
  return true;
}

// The bit range (msb, lsb) of a register, which must have both.
std::pair<std::int32_t, std::int32_t> registerRange(const Block& reg) {
  std::int32_t msb = 0;
  std::int32_t lsb = 0;
  const bool msbR = intParam(reg, A_MM_REGISTER_MSB, msb);
  const bool lsbR = intParam(reg, A_MM_REGISTER_LSB, lsb);
  VORSK_ASSERT(msbR);
  VORSK_ASSERT(lsbR);
  return {msb, lsb};
}

std::string paramText(const ValueRefBase<const Value>& value) {
  return value.get_ptr() ? value.get_ptr()->toString() : std::string("none");
}

// The new output wire "primWireOut" of a block.
Wire& primOut(Block& block) { return *Wire::create(block, PureValueRef(A_PRIM_WIRE_OUT)); }

// The goto or from block (prefix, namePart) of the model, tagged as a bus
// signal.
Block* busTaggedBlock(Model& model, const char* prefix, const PureValueRef& namePart, const PureValueRef& tag,
                      const StaticString& kind) {
  // Bus tags are visible across the whole design, which lets a goto in one model reach a from
  // block in another.
  Block* b = Block::create(model, pair(str(prefix), namePart));
  (*b)[A_GOTO_TAG] = ValueRefBase<Value>(tag);
  (*b)[A_BLOCK_TYPE] = kind;
  (*b)[A_GOTO_TAG_TYPE] = A_GOTO_TAG_TYPE_BUS;
  return b;
}

// The 64-bit pattern as a non-negative integer.
mpz_class fromPattern(std::uint64_t bits) {
  // Built from two 32-bit halves, because unsigned long may have only 32 bits. The double 1.0 has
  // the pattern 0x3FF0000000000000: the high half 0x3FF00000 is shifted up by 32 and the low half
  // 0 is added.
  mpz_class high(static_cast<unsigned long>(bits >> 32));
  mpz_class value = high << 32;
  value += static_cast<unsigned long>(bits & 0xffffffffu);
  return value;
}

} // namespace

VORSK_PASS_DEFINITIONS(DecodeMagicBusWiringPass)
DecodeMagicBusWiringPass::DecodeMagicBusWiringPass() = default;
DecodeMagicBusWiringPass::~DecodeMagicBusWiringPass() = default;

void DecodeMagicBusWiringPass::apply(PassContext& context) {
  // A new object for each apply, so no block pointers or counters carry over from one run to the
  // next.
  DecodeMagicBusWiringPassImpl impl;
  impl.applyToDesign(context);
}

DecodeMagicBusWiringPassImpl::DecodeMagicBusWiringPassImpl() = default;
DecodeMagicBusWiringPassImpl::~DecodeMagicBusWiringPassImpl() = default;

PureValueRef DecodeMagicBusWiringPassImpl::busSignal(const StaticString& key) const {
  return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), interfaceValue()));
}

// These four reach a block from the bus side. Collection and routing use the list to keep them out
// of the goto and from pairs.
std::vector<PureValueRef> DecodeMagicBusWiringPassImpl::busInputNames() const {
  return {busSignal(A_MERIDEL_MM_ADDRESS), busSignal(A_MERIDEL_MM_WRITEDATA), busSignal(A_MERIDEL_MM_WRITE),
          busSignal(A_MERIDEL_MM_READ)};
}

ValueRefBase<StringValue> DecodeMagicBusWiringPassImpl::interfaceValue() const {
  return StringValue::get(interfaceName, currentContext());
}

// ---- the whole run

void DecodeMagicBusWiringPassImpl::applyToDesign(PassContext& context) { applyToDesign(context.getDesign()); }

void DecodeMagicBusWiringPassImpl::applyToDesign(Design& design) {
  // The bus model: a synthesis output mode and a string interface name.
  std::vector<Model*> busModels;
  for (Model& m : design) {
    if (!m[A_SYNTH_OUTPUT_MODE].valid()) continue;
    if (!dynamic_ref_cast<ValueRefBase<StringValue>>(m[A_MERIDEL_MM_INTERFACE_NAME]).valid()) continue;
    busModels.push_back(&m);
  }
  if (busModels.empty()) return;
  if (busModels.size() > 1) {
    // Every bus block of the design goes into the fabric of one bus model;
    // a second one would get an empty fabric and its registers would be
    // served by the first.
    std::ostringstream names;
    for (Model* m : busModels) names << (m == busModels.front() ? "" : " ") << m->value()->toString();
    log::error("BUS_MODEL_NOT_UNIQUE", log::LogParams("models", names.str()));
    return;
  }
  Model& busModel = *busModels.front();
  // Set before the checks and the build, since busSignal() derives the signal names from it.
  interfaceName = dynamic_ref_cast<ValueRefBase<StringValue>>(busModel[A_MERIDEL_MM_INTERFACE_NAME])->getString();
  // Widths come first because the block check compares addresses and bit ranges with them. Both
  // checks return before the fabric model is created, so a rejected design receives no fabric.
  if (!readBusWidths(busModel)) return;
  if (!checkBusBlocks(design)) return;

  fabricModel = Model::create(design, pair(str("busSlaveFabric"), busModel.getName()));
  // The parameters are copied first and the exceptions set after, or the copy would overwrite
  // them.
  VorskUtils::copyParams(*fabricModel, busModel);
  Model& fabric = *fabricModel;
  // With the output mode cleared, the search above does not take the fabric for a bus model,
  // although it keeps the interface name.
  fabric[A_SYNTH_OUTPUT_MODE] = ValueRefBase<Value>();
  fabric[A_SYNTH_CIRCUIT_TIMED] = A_FALSE;
  fabric[A_SIMULINK_PATH] = ValueRefBase<Value>();
  // Marks the fabric so that isCollectedBusBlock() and the two other passes leave it alone.
  fabric[A_IS_DECODE_MAGIC_BLOCK] = A_TRUE;

  fabricBlock = Block::create(busModel, "busSlaveFabric");
  (*fabricBlock)[A_BLOCK_TYPE] = A_MODEL_BLOCK;
  (*fabricBlock)[A_IS_DECODE_MAGIC_BLOCK] = A_TRUE;
  (*fabricBlock)[A_MODEL_NODE] = fabric;

  buildBusSlaveFabric(design);
  // Read back only now, because collecting a bus signals block can turn pipelining off.
  busModel[A_BUS_USE_PIPELINED_READS] = fabric[A_BUS_USE_PIPELINED_READS];
}

bool DecodeMagicBusWiringPassImpl::readBusWidths(Model& busModel) {
  bool ok = true;
  const std::pair<const StaticString*, std::int32_t*> widths[] = {{&A_SYNTH_BUS_DATA_WIDTH, &busDataWidth},
                                                                   {&A_SYNTH_BUS_ADDR_WIDTH, &busAddrWidth}};
  for (const auto& [key, field] : widths) {
    auto value = dynamic_ref_cast<ValueRefBase<NumberValue>>(busModel[*key]);
    // A width that is absent or not a number keeps the field's present value. Errors do not end
    // the loop, so one run reports both widths.
    if (!value.valid()) continue;
    if (!value->isInt() || value->toInt() < 1) {
      log::error("BUS_WIDTH_INVALID", log::LogParams("model", busModel.value()) %
                                          log::LogParams("parameter", key->getString()) %
                                          log::LogParams("value", value));
      ok = false;
      continue;
    }
    *field = value->toInt();
  }
  return ok;
}

bool DecodeMagicBusWiringPassImpl::isCollectedBusBlock(Block& block, bool& readable, bool& writable) {
  readable = writable = false;
  // Blocks of a slave fabric (its model and the block instantiating it) are
  // the result of an earlier run, never bus blocks to take again.
  if (block[A_IS_DECODE_MAGIC_BLOCK] == A_TRUE || block.getModel()[A_IS_DECODE_MAGIC_BLOCK] == A_TRUE) return false;
  if (block[A_BUS_EXPOSE] == A_TRUE) return false;
  const ValueRefBase<Value> mode = block[A_BUS_ACCESS_MODE];
  readable = isReadable(mode);
  writable = isWritable(mode);
  return readable || writable;
}

// Goes on after a problem, so that one run can report several. The later build steps rely on what
// is checked here, partly through assertions.
bool DecodeMagicBusWiringPassImpl::checkBusBlocks(Design& design) {
  bool ok = true;
  auto fail = [&ok](const std::string& id, const log::LogParams& params) {
    log::error(id, params);
    ok = false;
  };
  // Output registers by address, and the addresses where one of them has
  // both its data and its write-enable input.
  std::map<std::int32_t, std::vector<Block*>> outputs;
  std::set<std::int32_t> driven;

  for (Model& m : design) {
    for (Block& b : m) {
      bool readable = false;
      bool writable = false;
      if (!isCollectedBusBlock(b, readable, writable)) continue;
      if (b[A_BLOCK_TYPE] != A_MM_REGISTER_BLOCK) continue;
      const log::LogParams named("block", b.value());

      std::int32_t address = 0;
      // For an address width of 4 the limit is 1 << 4 = 16, so 15 passes and 16 fails. From 31
      // bits on, any non-negative 32-bit address fits, and the shift, which would overflow, is not
      // evaluated.
      bool addressOk = intParam(b, A_BUS_BASE_ADDR, address) && address >= 0 &&
                       (busAddrWidth >= 31 || address < (std::int32_t{1} << busAddrWidth));
      if (!addressOk)
        fail("BUS_REGISTER_ADDRESS_INVALID", named % log::LogParams("address", paramText(b[A_BUS_BASE_ADDR])) %
                                                 log::LogParams("addressWidth", busAddrWidth));

      const bool input = b[A_MM_REGISTER_TYPE] == A_MM_REGISTER_TYPE_INPUT;
      const bool output = b[A_MM_REGISTER_TYPE] == A_MM_REGISTER_TYPE_OUTPUT;
      if (!input && !output)
        fail("BUS_REGISTER_TYPE_INVALID", named % log::LogParams("registerType", paramText(b[A_MM_REGISTER_TYPE])));
      // The bus reads an output register; a write would have no register
      // side to go to.
      if (output && writable)
        fail("BUS_OUTPUT_REGISTER_WRITABLE",
             named % log::LogParams("accessMode", paramText(b[A_BUS_ACCESS_MODE])));

      auto init = dynamic_ref_cast<ValueRefBase<NumberValue>>(b[A_MM_REGISTER_INITIAL_VALUE]);
      // Data without an enable, or the reverse, is not enough: the merge later skips such a
      // register.
      const bool bothPorts = b.getPort(A_MM_REGISTER_PORT_DATA) && b.getPort(A_MM_REGISTER_PORT_WRITE_ENABLE);
      // The bit range is used for an input register's initial value and
      // data output, and for an output register's data and enable.
      const bool rangeUsed =
          input ? (init.valid() || b.getWire(A_MM_REGISTER_WIRE_DATA) != nullptr) : (output && bothPorts);
      if (rangeUsed) {
        std::int32_t msb = 0;
        std::int32_t lsb = 0;
        const bool haveRange = intParam(b, A_MM_REGISTER_MSB, msb) && intParam(b, A_MM_REGISTER_LSB, lsb);
        // On a 32-bit bus msb 31 with lsb 0 passes, while msb 32, or msb 3 with lsb 4, fails. The
        // range is compared only when both numbers could be read.
        if (!haveRange || lsb < 0 || msb < lsb || msb >= busDataWidth)
          fail("BUS_REGISTER_RANGE_INVALID", named % log::LogParams("msb", paramText(b[A_MM_REGISTER_MSB])) %
                                                 log::LogParams("lsb", paramText(b[A_MM_REGISTER_LSB])) %
                                                 log::LogParams("dataWidth", busDataWidth));
      }
      if (input && init.valid()) {
        const ValueRefBase<Value> fieldType = b[A_MM_REGISTER_OUTPUT_TYPE];
        const NumTypeSpec spec(fieldType, b.getContext());
        if (spec.isFloat() && spec.floatBits() != 32 && spec.floatBits() != 64)
          fail("BUS_REGISTER_FIELD_TYPE_INVALID", named % log::LogParams("fieldType", paramText(fieldType)));
        // An infinity or NaN has a pattern only in a float field.
        if (!spec.isFloat() && init->isSpecial())
          fail("BUS_REGISTER_INITIAL_VALUE_INVALID", named % log::LogParams("initialValue", init) %
                                                         log::LogParams("fieldType", paramText(fieldType)));
      }
      // A register with a bad address was reported above and has no usable key for the map.
      if (output && addressOk) {
        outputs[address].push_back(&b);
        if (bothPorts) driven.insert(address);
      }
    }
  }
  // An output register takes its word from the design: an address where no
  // output register has both inputs gives the merged register nothing to
  // load.
  for (const auto& [address, registers] : outputs) {
    // One fully connected register per address is enough. If at address 8 one register has both
    // inputs and another only data, the merged register loads from the first.
    if (driven.count(address)) continue;
    std::ostringstream names;
    for (Block* b : registers) names << (b == registers.front() ? "" : " ") << b->value()->toString();
    fail("BUS_OUTPUT_REGISTER_UNDRIVEN", log::LogParams("address", address) % log::LogParams("blocks", names.str()));
  }
  return ok;
}

void DecodeMagicBusWiringPassImpl::buildBusSlaveFabric(Design& design) {
  (*fabricModel)[A_BUS_USE_PIPELINED_READS] = A_TRUE;
  // Comes before the collection, which connects shared memories to the bus-in block and the
  // selector right away.
  buildFabricSkeleton();
  for (Model& m : design) {
    if (&m == fabricModel) continue;
    collectBusBlocks(m);
  }
  if (!busBlocks.empty()) {
    // Merging waits until the models were walked, since registers at one address may come from
    // different models. The source blocks are deleted last, after the copies in the fabric have
    // been wired.
    buildRegisterLogic();
    finishBusSlaveFabric();
    removeSourceBusBlocks();
  } else {
    // With nothing collected, the instance in the bus model is taken out again; the fabric model
    // itself stays in the design.
    delete fabricBlock;
    fabricBlock = nullptr;
  }
}

void DecodeMagicBusWiringPassImpl::collectBusBlocks(Model& model) {
  const ValueRefBase<StringValue> iface = interfaceValue();
  const std::vector<PureValueRef> busInputs = busInputNames();
  // Blocks created below carry no access mode, so the walk passes over them.
  for (Block& b : model) {
    bool readable = false;
    bool writable = false;
    if (!isCollectedBusBlock(b, readable, writable)) continue;
    // Noted for each collected block, whatever its kind; finishBusSlaveFabric() derives the
    // fabric's access mode from the two flags.
    anyReadable = anyReadable || readable;
    anyWritable = anyWritable || writable;
    b[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(iface);
    // Built with the first writable block and before that block is wired, as wireUpSharedMemory()
    // asserts that the wires exist. The read signals below follow the same rule.
    if (writable && !writePortsBuilt) {
      buildBusWriteSignals(iface);
      writePortsBuilt = true;
    }
    if (readable && !readPortsBuilt) {
      buildBusReadSignals(iface);
      readPortsBuilt = true;
    }

    const bool isRegister = b[A_BLOCK_TYPE] == A_MM_REGISTER_BLOCK;
    const bool isSharedMemory = b[A_BLOCK_TYPE] == A_SHARED_MEM_BLOCK;
    // Blocks of other kinds stay in their model. A bus signals block among them turns pipelined
    // reads off for its model and for the fabric.
    if (!isRegister && !isSharedMemory) {
      if (b[A_BLOCK_TYPE] == A_BUS_SIGNALS_BLOCK) {
        model[A_BUS_USE_PIPELINED_READS] = A_FALSE;
        (*fabricModel)[A_BUS_USE_PIPELINED_READS] = A_FALSE;
        (*fabricBlock)[A_BUS_USE_PIPELINED_READS] = A_FALSE;
      }
      continue;
    }

    // Named by model and block, so equal block names in two models stay apart in the fabric.
    Block* copy = Block::create(*fabricModel, PureValueRef(generateBusBlockName(b)));
    VorskUtils::copyParams(*copy, b);
    // The copied parameters connect the copy's inputs to the source's
    // wires in the other model; the bus inputs are not routed through a
    // goto/from pair, so those connections are dropped here (a shared
    // memory gets the fabric's own bus signals below).
    for (const PureValueRef& name : busInputs) (*copy)[name] = ValueRefBase<Value>();

    if (isSharedMemory)
      wireUpSharedMemory(*copy, b, readable, writable, iface);
    else
      saveRegisterByAddress(*copy);
    // Must come before the inputs are routed: it may disconnect a shared memory's write enable,
    // and the routing walks the ports that are left.
    Block* boundary = createBusBlockBoundary(b, model, *copy);
    routeDesignInputsToFabric(b, model, *copy, boundary);
    routeFabricOutputsToDesign(b, model, *copy, boundary);
    // Deletion waits for removeSourceBusBlocks(), as the loop is still walking the model's blocks.
    busBlocks.push_back(&b);
    model[A_BUS_DISABLE_INDIVIDUAL_ATB] = A_TRUE;
  }
}

void DecodeMagicBusWiringPassImpl::saveRegisterByAddress(Block& copy) {
  auto addrV = dynamic_ref_cast<ValueRefBase<NumberValue>>(copy[A_BUS_BASE_ADDR]);
  // checkBusBlocks() has already verified the address and the type. Copies with the same address
  // land in one list and later share one merged register.
  VORSK_ASSERT(addrV.valid());
  const std::int32_t address = addrV->toInt();
  if (copy[A_MM_REGISTER_TYPE] == A_MM_REGISTER_TYPE_INPUT)
    inputRegistersByAddress[address].push_back(&copy);
  else if (copy[A_MM_REGISTER_TYPE] == A_MM_REGISTER_TYPE_OUTPUT)
    outputRegistersByAddress[address].push_back(&copy);
  else
    VORSK_UNREACHABLE("The register type should be set to either INPUT or OUTPUT");
}

Block* DecodeMagicBusWiringPassImpl::createBusBlockBoundary(Block& source, Model& model, Block& copy) {
  if (source[A_BLOCK_TYPE] == A_SHARED_MEM_BLOCK) {
    Block* placeholder =
        makeBlock(model, pair(str("sharedMemPlaceholder"), source.getName()), A_SHARED_MEM_PLACEHOLDER_BLOCK);
    // A write enable tied to 0 stays out of the fabric: no goto/from for it.
    if (isDrivenByZeroConstant(source.getPort(A_SHARED_MEM_PORT_WRITE_ENABLE))) {
      // Disconnected on both sides: on the source so that no route is made for the port, on the
      // copy because its copied parameter still names the design's wire.
      source[A_SHARED_MEM_PORT_WRITE_ENABLE] = ValueRefBase<Value>();
      copy[A_SHARED_MEM_PORT_WRITE_ENABLE] = ValueRefBase<Value>();
    }
    return placeholder;
  }
  // The count includes bus inputs. A register with at most one input and one output gets no
  // boundary, and the null result tells the routing to connect its signals without one.
  if (source.getPortCount() >= 2 || source.size() >= 2)
    return makeBlock(model, pair(str("regBoundary"), source.getName()), A_BOUNDARY_BLOCK);
  return nullptr;
}

void DecodeMagicBusWiringPassImpl::routeDesignInputsToFabric(Block& source, Model& model, Block& copy,
                                                             Block* boundary) {
  const std::vector<PureValueRef> busInputs = busInputNames();
  for (Port& port : source.ports()) {
    const PureValueRef n = port.getName();
    bool busInput = false;
    for (const PureValueRef& name : busInputs) busInput = busInput || n == name;
    if (busInput) continue;

    // Port "data" of block "r" in model "m" gets the tag ("data", ("m", "r")). The goto and the
    // from block carry the same tag, and since the copy's name is part of it, equal port names of
    // different blocks do not meet.
    const PureValueRef tag = pair(n, copy.getName());
    Block* from = createFromBlock(tag, tag, *fabricModel);
    // Overwrites the connection that copyParams() brought along, which points to a wire of the
    // design model.
    copy[n] = *Wire::create(*from, PureValueRef(A_FROM_WIRE_OUT));
    Block* go = createGotoBlock(tag, tag, model);
    // The signal runs from the driver through boundary, unscheduled block and goto in the design
    // to the from block and the copy in the fabric. Without a boundary the driver enters the
    // unscheduled block directly.
    Wire& driver = port.getWire();
    if (boundary) {
      (*boundary)[n] = driver;
      Block* unsched = makeBlock(model, triple(boundary->getName(), go->getName(), str("unsched")), A_UNSCHED_BLOCK);
      (*unsched)[n] = *Wire::create(*boundary, n);
      (*go)[A_GOTO_PORT_IN] = *Wire::create(*unsched, n);
    } else {
      Block* unsched = makeBlock(model, triple(source.getName(), go->getName(), str("unsched")), A_UNSCHED_BLOCK);
      (*unsched)[n] = driver;
      (*go)[A_GOTO_PORT_IN] = *Wire::create(*unsched, n);
    }
  }
}

void DecodeMagicBusWiringPassImpl::routeFabricOutputsToDesign(Block& source, Model& model, Block& copy,
                                                              Block* boundary) {
  const PureValueRef readData = busSignal(A_MERIDEL_MM_READDATA);
  const PureValueRef readDataValid = busSignal(A_MERIDEL_MM_READDATAVALID);
  for (Wire& w : source) {
    const PureValueRef n = w.getName();
    // Read data and its valid go back over the selector and bus-out, not over a tag.
    if (n == readData || n == readDataValid) continue;

    const PureValueRef tag = pair(n, copy.getName());
    Block* from = createFromBlock(tag, tag, model);
    Wire& fromOut = *Wire::create(*from, PureValueRef(A_FROM_WIRE_OUT));
    if (boundary) {
      // The design's readers move to the boundary's new output, which is then fed from the fabric:
      // copy, goto, from, unscheduled block, boundary, reader.
      w.replace(*Wire::create(*boundary, n));
      Block* unsched = makeBlock(model, triple(boundary->getName(), from->getName(), str("unsched")), A_UNSCHED_BLOCK);
      (*boundary)[n] = *Wire::create(*unsched, n);
      (*unsched)[n] = fromOut;
    } else {
      Block* unsched = makeBlock(model, triple(source.getName(), from->getName(), str("unsched")), A_UNSCHED_BLOCK);
      w.replace(*Wire::create(*unsched, n));
      (*unsched)[n] = fromOut;
    }
    // The copy's output wire is created here, with the goto as its reader. For an input register
    // the merge later moves that goto to the matching field of the merged register.
    Block* go = createGotoBlock(tag, tag, *fabricModel);
    (*go)[A_GOTO_PORT_IN] = *Wire::create(copy, n);
  }
}

Block* DecodeMagicBusWiringPassImpl::createFromBlock(const PureValueRef& namePart, const PureValueRef& tag,
                                                     Model& model) {
  return busTaggedBlock(model, "from", namePart, tag, A_FROM_BLOCK);
}

Block* DecodeMagicBusWiringPassImpl::createGotoBlock(const PureValueRef& namePart, const PureValueRef& tag,
                                                     Model& model) {
  return busTaggedBlock(model, "goto", namePart, tag, A_GOTO_BLOCK);
}

bool DecodeMagicBusWiringPassImpl::isDrivenByZeroConstant(const Port* port) {
  if (!port) return false;
  const Block& driver = port->getWire().getBlock();
  // Only a constant directly on the port counts; a 0 that arrives through another block does not.
  if (!is(driver[A_BLOCK_TYPE], A_CONST_BLOCK)) return false;
  const ValueRefBase<const Value> value = driver.getParam(A_CONST_VALUE.get(driver.getContext()));
  return value.get_ptr() && value.get_ptr() == NumberValue::get(0, driver.getContext()).get_ptr();
}

void DecodeMagicBusWiringPassImpl::removeSourceBusBlocks() {
  // The deleted blocks are those in the design's models. The address maps below point to copies in
  // the fabric, which are not deleted here, only forgotten.
  for (Block* b : busBlocks) delete b;
  busBlocks.clear();
  inputRegistersByAddress.clear();
  outputRegistersByAddress.clear();
}

// ---- merged registers

void DecodeMagicBusWiringPassImpl::buildRegisterLogic() {
  // First, since the wiring of each merged register looks up its hit signals by address.
  buildAddressDecoders();
  for (const auto& [address, registers] : inputRegistersByAddress) {
    Block* merged = buildMergedRegister(address, registers, true);
    wireUpBusReadWriteLogic(*merged, address, registers, true);
    buildAndWireUpDesignOutputInterface(*merged, registers);
  }
  for (const auto& [address, registers] : outputRegistersByAddress) {
    Block* merged = buildMergedRegister(address, registers, false);
    wireUpBusReadWriteLogic(*merged, address, registers, false);
    buildAndWireUpDesignInputInterface(*merged, registers);
  }
}

Block* DecodeMagicBusWiringPassImpl::buildMergedRegister(std::int32_t address, const BlockList& registers,
                                                         bool input) {
  // One register of full bus width stands for all registers of its kind at the address. For input
  // registers the word enters on the bus clock and leaves on the system clock; for output
  // registers it crosses the other way.
  Block* reg = makeBlock(*fabricModel, pair(str("mm_reg"), num(address)), A_SYNC_REGISTER_BLOCK);
  Block& r = *reg;
  r[A_SYNC_REGISTER_CLOCKS_SYNCHRONOUS] =
      (*fabricModel)[A_SYNTH_BUS_CLOCK_MODE] == A_SYNTH_BUS_CLOCK_ASYNCH ? A_FALSE : A_TRUE;
  r[A_SYNC_REGISTER_DATA_TYPE] = ValueRefBase<Value>(NumTypeSpec::ufixed(busDataWidth, 0).toValue(currentContext()));
  r[A_SYNC_REGISTER_ICLK_DOMAIN] = input ? A_SYNC_REGISTER_CLK_DOMAIN_BUS : A_SYNC_REGISTER_CLK_DOMAIN_SYSTEM;
  r[A_SYNC_REGISTER_OCLK_DOMAIN] = input ? A_SYNC_REGISTER_CLK_DOMAIN_SYSTEM : A_SYNC_REGISTER_CLK_DOMAIN_BUS;
  r[A_SYNC_REGISTER_USE_OCLK_VALID] = A_FALSE;
  // Needed only where the bus reads back an input register; an output register is already read on
  // its output clock, which is the bus clock.
  r[A_SYNC_REGISTER_USE_ICLK_ODATA] =
      input && isReadable(ValueRefBase<const Value>(getMergedBusAccessMode(registers))) ? A_TRUE : A_FALSE;
  // Output registers get no initial value, as their word comes from the design.
  if (input) r[A_SYNC_REGISTER_INIT_VALUE] = ValueRefBase<Value>(getMergedInitValue(registers));
  return reg;
}

PureValueRef DecodeMagicBusWiringPassImpl::getMergedBusAccessMode(const BlockList& registers) const {
  bool readable = false;
  bool writable = false;
  for (auto it = registers.begin(); it != registers.end(); ++it) {
    VORSK_ASSERT(NULL != *it);
    const ValueRefBase<const Value> mode = static_cast<const Block*>(*it)->getParam(A_BUS_ACCESS_MODE.get(currentContext()));
    // The flags add up over the list: a read-only and a write-only register at one address give
    // read-write, and an empty list gives null.
    readable = readable || isReadable(mode);
    writable = writable || isWritable(mode);
  }
  if (readable && writable) return PureValueRef(A_BUS_ACCESS_READ_WRITE);
  if (readable) return PureValueRef(A_BUS_ACCESS_READ);
  if (writable) return PureValueRef(A_BUS_ACCESS_WRITE);
  return PureValueRef();
}

ValueRefBase<NumberValue> DecodeMagicBusWiringPassImpl::getMergedInitValue(const BlockList& blocks) const {
  VORSK_ASSERT(!blocks.empty());
  mpz_class merged;
  for (auto it = blocks.begin(); it != blocks.end(); ++it) {
    VORSK_ASSERT(0 != *it);
    // Each pattern already sits at its own bits, so an OR joins them: 5 in bits 3 to 0 and 2 in
    // bits 7 to 4 give 5 | 32 = 37.
    merged |= getInitialValueForRange(**it);
  }
  return NumberValue::get(merged.get_mpz_t(), currentContext());
}

mpz_class DecodeMagicBusWiringPassImpl::getInitialValueForRange(const Block& block) const {
  Context* ctx = block.getContext();
  VORSK_ASSERT(is(block.getParam(A_MM_REGISTER_TYPE.get(ctx)), A_MM_REGISTER_TYPE_INPUT));
  auto init = dynamic_ref_cast<ValueRefBase<const NumberValue>>(block.getParam(A_MM_REGISTER_INITIAL_VALUE.get(ctx)));
  if (!init.valid()) return mpz_class(0);

  const auto [msb, lsb] = registerRange(block);
  // The field must lie in a word: a reversed or negative range has no mask.
  VORSK_ASSERT(lsb <= msb && lsb >= 0);

  const NumTypeSpec typeSpec(block.getParam(A_MM_REGISTER_OUTPUT_TYPE.get(ctx)), ctx);
  mpz_class pattern;
  if (typeSpec.isFloat()) {
    const double value = init->toDouble();
    if (typeSpec.floatBits() == 32) {
      // Rounded to single precision first, because the field holds the 32-bit pattern; memcpy then
      // takes the bits as they are, without a numeric conversion.
      const float single = static_cast<float>(value);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &single, sizeof bits);
      pattern = fromPattern(bits);
    } else {
      VORSK_ASSERT(64 == typeSpec.floatBits());
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      pattern = fromPattern(bits);
    }
  } else {
    init->toScaledMPZ(pattern.get_mpz_t(), typeSpec.fracBits());
  }
  // The low msb - lsb + 1 bits (two's complement for a negative value),
  // moved to bit lsb.
  mpz_fdiv_r_2exp(pattern.get_mpz_t(), pattern.get_mpz_t(), static_cast<mp_bitcnt_t>(msb - lsb) + 1);
  // With msb 7, lsb 4 and a pattern of -1, the step above leaves -1 modulo 16, that is 15, and
  // this shift makes it 240, which is bits 7 to 4 of the word.
  mpz_mul_2exp(pattern.get_mpz_t(), pattern.get_mpz_t(), static_cast<mp_bitcnt_t>(lsb));
  return pattern;
}

void DecodeMagicBusWiringPassImpl::wireUpBusReadWriteLogic(Block& reg, std::int32_t address,
                                                          const BlockList& registers, bool input) {
  const ValueRefBase<const Value> mode(getMergedBusAccessMode(registers));
  if (isWritable(mode)) {
    // Holds because checkBusBlocks() refuses writable output registers.
    VORSK_ASSERT(input);
    auto hit = writeHitByAddress.find(address);
    VORSK_ASSERT(hit != writeHitByAddress.end());
    // One enable serves the word, so a bus write to the address loads the fields of all registers
    // merged there.
    reg[A_SYNC_REGISTER_PORT_ICLK_ENABLE] = *hit->second;
    Wire* writeData = busInBlock->getWire(busSignal(A_MERIDEL_MM_WRITEDATA));
    VORSK_ASSERT(writeData);
    reg[A_SYNC_REGISTER_PORT_ICLK_DATA] = *writeData;
  }
  if (isReadable(mode)) {
    // Both are the bus-clock side of the register.
    Wire* data = Wire::create(reg, PureValueRef(input ? A_SYNC_REGISTER_WIRE_ICLK_DATA : A_SYNC_REGISTER_WIRE_OCLK_DATA));
    // The counter also serves the shared memories, so registers and memories do not get the same
    // selector number.
    const std::int32_t i = busSelectorIdx++;
    auto hit = readHitByAddress.find(address);
    VORSK_ASSERT(hit != readHitByAddress.end());
    busSelectorBlock->setParam(pair(PureValueRef(A_SELECT_PORTKEY_CTRL), num(i)), *hit->second);
    busSelectorBlock->setParam(pair(PureValueRef(A_SELECT_PORTKEY_DATA), num(i)), *data);
  }
}

void DecodeMagicBusWiringPassImpl::buildAndWireUpDesignOutputInterface(Block& reg, const BlockList& registers) {
  // The word is cut into fields: each register's bit select reads this same wire.
  Wire& systemSide = *Wire::create(reg, PureValueRef(A_SYNC_REGISTER_WIRE_OCLK_DATA));
  for (auto it = registers.begin(); it != registers.end(); ++it) {
    VORSK_ASSERT(NULL != *it);
    Block& b = **it;
    // Null when the source had no such output, because the copy received wires only for outputs of
    // the source; the register then needs no field.
    Wire* data = b.getWire(A_MM_REGISTER_WIRE_DATA);
    if (!data) continue;
    const auto [msb, lsb] = registerRange(b);
    VORSK_ASSERT(lsb <= msb && lsb >= 0 && msb < busDataWidth);
    // A register on bits 7 to 4 selects 4 bits from offset 4; the cast then gives them the
    // register's output type.
    Block* select = createBitSelectBlock(b.getName(), lsb, msb);
    Block* cast = createCastBlock(b.getName(), ValueRefBase<const Value>(b[A_MM_REGISTER_OUTPUT_TYPE]));
    (*select)[num(0)] = systemSide;
    (*cast)[num(0)] = primOut(*select);
    // The reader moved here is the goto that carries the value back to the design.
    data->replace(primOut(*cast));
  }
}

void DecodeMagicBusWiringPassImpl::buildAndWireUpDesignInputInterface(Block& reg, const BlockList& registers) {
  // Filled in step: entry i of both vectors belongs to the same register.
  std::vector<Wire*> datum;
  std::vector<Wire*> enables;
  for (auto it = registers.begin(); it != registers.end(); ++it) {
    VORSK_ASSERT(NULL != *it);
    Block& b = **it;
    Port* dataPort = b.getPort(A_MM_REGISTER_PORT_DATA);
    Port* enablePort = b.getPort(A_MM_REGISTER_PORT_WRITE_ENABLE);
    if (!dataPort || !enablePort) continue;
    const auto [msb, lsb] = registerRange(b);

    // The design's value is right-aligned, so its low bits are taken and padding moves them into
    // place. With msb 11, lsb 8 and a 32-bit bus, 4 bits are selected, with 8 zero bits below them
    // and 20 above.
    Block* select = createBitSelectBlock(b.getName(), 0, msb - lsb);
    (*select)[num(0)] = dataPort->getWire();
    Wire& field = primOut(*select);
    // A field that fills the word needs no padding, and the join builder has no case for it.
    if (msb - lsb + 1 < busDataWidth) {
      datum.push_back(&primOut(*buildAndWireUpBitJoinBlock(b.getName(), field, msb, lsb)));
    } else {
      VORSK_ASSERT(msb - lsb + 1 == busDataWidth);
      datum.push_back(&field);
    }
    enables.push_back(&enablePort->getWire());
  }
  // Holds because checkBusBlocks() demands a register with both inputs at each output address.
  VORSK_ASSERT(!datum.empty());
  VORSK_ASSERT(datum.size() == enables.size());
  // Padded words are 0 outside their field, so an OR puts separate fields side by side. The
  // enables are combined likewise: one active enable loads the whole word, the other fields
  // included, as their inputs stand at that time.
  if (datum.size() >= 2) {
    Block* dataOr = createOrBlock(pair(reg.getName(), str("data")));
    Block* enableOr = createOrBlock(pair(reg.getName(), str("enable")));
    for (std::size_t i = 0; i < datum.size(); ++i) {
      (*dataOr)[num(static_cast<std::int32_t>(i))] = *datum[i];
      (*enableOr)[num(static_cast<std::int32_t>(i))] = *enables[i];
    }
    reg[A_SYNC_REGISTER_PORT_ICLK_DATA] = primOut(*dataOr);
    reg[A_SYNC_REGISTER_PORT_ICLK_ENABLE] = primOut(*enableOr);
  } else {
    reg[A_SYNC_REGISTER_PORT_ICLK_DATA] = *datum[0];
    reg[A_SYNC_REGISTER_PORT_ICLK_ENABLE] = *enables[0];
  }
}

Block* DecodeMagicBusWiringPassImpl::buildAndWireUpBitJoinBlock(const PureValueRef& name, Wire& data,
                                                               std::int32_t msb, std::int32_t lsb) {
  Context* ctx = currentContext();
  // Input 0 takes the lowest bits. The widths add up to the bus width: lsb + (msb - lsb + 1) +
  // (busDataWidth - msb - 1) = busDataWidth.
  Block* join = createBitJoinBlock(name);
  // The paddings are built by lambdas, so a constant block appears only on a side that needs one;
  // the other side would ask for a type of width 0.
  auto lowPadding = [&]() -> Wire& {
    return primOut(*createConstBlock(pair(name, str("lsb")), 0, NumTypeSpec::ufixed(lsb, 0).toValue(ctx)));
  };
  auto highPadding = [&]() -> Wire& {
    return primOut(
        *createConstBlock(pair(name, str("msb")), 0, NumTypeSpec::ufixed(busDataWidth - msb - 1, 0).toValue(ctx)));
  };
  if (lsb > 0 && msb < busDataWidth - 1) {
    Wire& low = lowPadding();
    Wire& high = highPadding();
    (*join)[num(0)] = low;
    (*join)[num(1)] = data;
    (*join)[num(2)] = high;
  } else if (lsb == 0 && msb < busDataWidth - 1) {
    Wire& high = highPadding();
    (*join)[num(0)] = data;
    (*join)[num(1)] = high;
  } else {
    // What is left is a field at the top of the word with room below it; the caller has dealt with
    // the field that fills the word.
    VORSK_ASSERT(lsb > 0 && msb == busDataWidth - 1);
    Wire& low = lowPadding();
    (*join)[num(0)] = low;
    (*join)[num(1)] = data;
  }
  return join;
}

// ---- bus side

void DecodeMagicBusWiringPassImpl::buildFabricSkeleton() {
  Model& fabric = *fabricModel;
  const ValueRefBase<StringValue> iface = interfaceValue();
  fabricInputBlock = makeBlock(fabric, "input", A_INPUT_BLOCK);
  fabricOutputBlock = makeBlock(fabric, "output", A_OUTPUT_BLOCK);

  busInBlock = makeBlock(fabric, interfaceName + "In", A_BUS_IN_BLOCK);
  (*busInBlock)[A_BUS_ATBS_ENABLED] = fabric[A_BUS_ATBS_ENABLED];
  (*busInBlock)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(iface);
  busOutBlock = makeBlock(fabric, interfaceName + "Out", A_BUS_OUT_BLOCK);
  (*busOutBlock)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(iface);

  const PureValueRef address = busSignal(A_MERIDEL_MM_ADDRESS);
  (*busInBlock)[address] = *Wire::create(*fabricInputBlock, address);
  // The address is the one bus signal brought in at once. Write and read signals follow when the
  // first block that needs them is collected.
  Wire::create(*busInBlock, address);

  // Made before it is known whether anything is read; finishBusSlaveFabric() deletes it again if
  // no reader took a number.
  busSelectorBlock = makeBlock(fabric, "bus_selector", A_SELECT_BLOCK);
  Block* zero = makeZero(fabric, "bus_zero");
  (*busSelectorBlock)[A_SELECT_PORT_DEFAULT_DATA] = *zero->getWire(A_PRIM_WIRE_OUT);
}

void DecodeMagicBusWiringPassImpl::buildBusWriteSignals(const ValueRefBase<StringValue>& interfaceNameValue) {
  const PureValueRef writeData(getMeridelMMPortName(ValueRefBase<StringValue>(A_MERIDEL_MM_WRITEDATA), interfaceNameValue));
  const PureValueRef write(getMeridelMMPortName(ValueRefBase<StringValue>(A_MERIDEL_MM_WRITE), interfaceNameValue));
  Wire::create(*fabricInputBlock, writeData);
  Wire::create(*fabricInputBlock, write);
  for (const PureValueRef& name : {writeData, write}) {
    (*busInBlock)[name] = *fabricInputBlock->getWire(name);
    Wire::create(*busInBlock, name);
  }
}

void DecodeMagicBusWiringPassImpl::buildBusReadSignals(const ValueRefBase<StringValue>& interfaceNameValue) {
  auto name = [&](const StaticString& key) {
    return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), interfaceNameValue));
  };
  const PureValueRef read = name(A_MERIDEL_MM_READ);
  (*busInBlock)[read] = *Wire::create(*fabricInputBlock, read);
  Wire::create(*busInBlock, read);
  // Bus-out has no inputs of its own yet; finishBusSlaveFabric() connects them to the selector.
  for (const PureValueRef& out : {name(A_MERIDEL_MM_READDATA), name(A_MERIDEL_MM_READDATAVALID)})
    (*fabricOutputBlock)[out] = *Wire::create(*busOutBlock, out);
}

void DecodeMagicBusWiringPassImpl::wireUpSharedMemory(Block& copy, Block& source, bool readable, bool writable,
                                                      const ValueRefBase<StringValue>& interfaceNameValue) {
  auto name = [&](const StaticString& key) {
    return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), interfaceNameValue));
  };
  // Moves one bus signal from the source to the copy: the copy reads the fabric's bus-in wire and
  // the source's input is cleared.
  auto take = [&](const StaticString& key) {
    const PureValueRef n = name(key);
    Wire* busWire = busInBlock->getWire(n);
    VORSK_ASSERT(busWire);
    copy[n] = *busWire;
    source[n] = ValueRefBase<Value>();
  };
  take(A_MERIDEL_MM_ADDRESS);
  if (writable) {
    take(A_MERIDEL_MM_WRITEDATA);
    take(A_MERIDEL_MM_WRITE);
  }
  if (readable) {
    take(A_MERIDEL_MM_READ);
    // The memory's own valid output controls its selector input, where a merged register uses its
    // decoded read hit.
    const std::int32_t i = busSelectorIdx++;
    busSelectorBlock->setParam(pair(PureValueRef(A_SELECT_PORTKEY_CTRL), num(i)),
                               *Wire::create(copy, name(A_MERIDEL_MM_READDATAVALID)));
    busSelectorBlock->setParam(pair(PureValueRef(A_SELECT_PORTKEY_DATA), num(i)),
                               *Wire::create(copy, name(A_MERIDEL_MM_READDATA)));
  }
}

void DecodeMagicBusWiringPassImpl::buildAddressDecoders() {
  const PureValueRef addressType = NumTypeSpec::ufixed(busAddrWidth, 0).toValue(currentContext());
  Wire* address = busInBlock->getWire(busSignal(A_MERIDEL_MM_ADDRESS));
  // Either strobe may be null if no writable or no readable block was collected; hit() asserts the
  // one it uses.
  Wire* write = busInBlock->getWire(busSignal(A_MERIDEL_MM_WRITE));
  Wire* read = busInBlock->getWire(busSignal(A_MERIDEL_MM_READ));
  VORSK_ASSERT(address);

  // The address constant and comparator of an address; the output of the
  // comparator.
  auto match = [&](std::int32_t a) -> Wire& {
    // One comparator per list entry serves both hits. For address 5 the constant 5, typed with the
    // bus address width, is compared with the bus address, and the result is gated once with the
    // read and once with the write strobe.
    const PureValueRef n = pair(str("addr"), num(a));
    Block* constant = createConstBlock(n, a, addressType);
    Block* cmp = createCmpEqBlock(n);
    (*cmp)[num(0)] = primOut(*constant);
    (*cmp)[num(1)] = *address;
    return primOut(*cmp);
  };
  auto hit = [&](std::int32_t a, Wire& addressMatch, const char* kind, Wire* strobe) -> Wire* {
    VORSK_ASSERT(strobe);
    Block* gate = createAndBlock(pair(pair(str("addr"), num(a)), str(kind)));
    (*gate)[num(0)] = addressMatch;
    (*gate)[num(1)] = *strobe;
    return &primOut(*gate);
  };
  for (const auto& [a, registers] : inputRegistersByAddress) {
    Wire& addressMatch = match(a);
    const ValueRefBase<const Value> mode(getMergedBusAccessMode(registers));
    if (isReadable(mode)) readHitByAddress[a] = hit(a, addressMatch, "readHit", read);
    if (isWritable(mode)) writeHitByAddress[a] = hit(a, addressMatch, "writeHit", write);
  }
  for (const auto& [a, registers] : outputRegistersByAddress) {
    Wire& addressMatch = match(a);
    // No mode test is needed: a collected block is readable or writable, and checkBusBlocks()
    // refuses a writable output register, so what remains is readable.
    readHitByAddress[a] = hit(a, addressMatch, "readHit", read);
  }
}

void DecodeMagicBusWiringPassImpl::finishBusSlaveFabric() {
  Block& fabric = *fabricBlock;
  if (anyReadable && anyWritable)
    fabric[A_BUS_ACCESS_MODE] = A_BUS_ACCESS_READ_WRITE;
  else if (anyReadable)
    fabric[A_BUS_ACCESS_MODE] = A_BUS_ACCESS_READ;
  else
    fabric[A_BUS_ACCESS_MODE] = A_BUS_ACCESS_WRITE;
  // Copied after the collection, when the model's flag no longer changes.
  fabric[A_BUS_USE_PIPELINED_READS] = (*fabricModel)[A_BUS_USE_PIPELINED_READS];

  if (anyReadable && (*fabricModel)[A_BUS_USE_PIPELINED_READS] == A_FALSE) {
    // Without pipelined reads there is no read strobe: each read hit keeps
    // the address match alone, and shared memories lose their read input.
    const PureValueRef read = busSignal(A_MERIDEL_MM_READ);
    (*busInBlock)[read] = ValueRefBase<Value>();
    // The wires go only after the bus-in input that joined them has been cleared.
    delete busInBlock->getWire(read);
    delete fabricInputBlock->getWire(read);
  }

  // Can be 0 although a readable block was seen, since only registers and shared memories take a
  // selector number. The access mode set above is then narrowed to write.
  if (busSelectorIdx < 1) {
    VORSK_ASSERT(busSelectorIdx == 0);
    // Nothing is read back through the fabric.
    delete busSelectorBlock;
    busSelectorBlock = nullptr;
    delete busOutBlock;
    busOutBlock = nullptr;
    fabric[A_BUS_ACCESS_MODE] = A_BUS_ACCESS_WRITE;
  } else {
    (*busOutBlock)[busSignal(A_MERIDEL_MM_READDATA)] = *Wire::create(*busSelectorBlock, PureValueRef(A_PRIM_WIRE_OUT));
    (*busOutBlock)[busSignal(A_MERIDEL_MM_READDATAVALID)] =
        *Wire::create(*busSelectorBlock, PureValueRef(A_SELECT_WIRE_VALID));
  }
}

// ---- block builders

Block* DecodeMagicBusWiringPassImpl::createBitSelectBlock(const PureValueRef& name, std::int32_t lsb,
                                                          std::int32_t msb) {
  // The suffix keeps helper blocks made for one register apart, as they share the register's name.
  // Both ends of the range count, so bits 7 to 4 give an output of 4 bits.
  Block* b = makeBlock(*fabricModel, pair(name, str("bitsel")), A_BIT_SELECT_BLOCK);
  (*b)[A_BIT_SELECT_BIT_OFFSET] = ValueRefBase<Value>(num(lsb));
  (*b)[A_BIT_SELECT_OUTPUT_TYPE] = ValueRefBase<Value>(NumTypeSpec::ufixed(msb - lsb + 1, 0).toValue(currentContext()));
  return b;
}

Block* DecodeMagicBusWiringPassImpl::createCastBlock(const PureValueRef& name, const ValueRefBase<const Value>& type) {
  // Reinterprets the bits instead of converting the number, so the pattern of a float field comes
  // through unchanged.
  Block* b = makeBlock(*fabricModel, pair(name, str("cast")), A_CAST_BLOCK);
  (*b)[A_CAST_MODE] = A_CAST_MODE_REINTERP;
  (*b)[A_CAST_OUTPUT_TYPE] = ValueRefBase<Value>(to_pure(type));
  return b;
}

Block* DecodeMagicBusWiringPassImpl::createBitJoinBlock(const PureValueRef& name) {
  return makeBlock(*fabricModel, pair(name, str("bitjoin")), A_BIT_JOIN_BLOCK);
}

Block* DecodeMagicBusWiringPassImpl::createOrBlock(const PureValueRef& name) {
  return makeBlock(*fabricModel, pair(name, str("or")), A_OR_BLOCK);
}

Block* DecodeMagicBusWiringPassImpl::createAndBlock(const PureValueRef& name) {
  return makeBlock(*fabricModel, pair(name, str("and")), A_AND_BLOCK);
}

Block* DecodeMagicBusWiringPassImpl::createCmpEqBlock(const PureValueRef& name) {
  return makeBlock(*fabricModel, pair(name, str("cmp")), A_CMP_EQ_BLOCK);
}

Block* DecodeMagicBusWiringPassImpl::createConstBlock(const PureValueRef& name, std::int32_t value,
                                                      const PureValueRef& type) {
  // The value is part of the name, after the name part given by the caller.
  Block* b = makeBlock(*fabricModel, pair(name, pair(str("const"), num(value))), A_CONST_BLOCK);
  (*b)[A_CONST_VALUE] = ValueRefBase<Value>(num(value));
  (*b)[A_CONST_TYPE] = ValueRefBase<Value>(type);
  return b;
}

// ---------------------------------------------------------------- names

ValueRefBase<PureTupleValue> generateBusBlockName(const Block& block) {
  return PureTupleValue::get(block.getModel().getName(), block.getName(), ContextMgr::get());
}

ValueRefBase<PureTupleValue> generateBusBlockPortName(const PureValueRef& name, const Block& block) {
  // Has the same shape as the tags built while routing, because a copy in the fabric is named by
  // generateBusBlockName().
  return PureTupleValue::get(name, PureValueRef(generateBusBlockName(block)), ContextMgr::get());
}

} // namespace vorsk
