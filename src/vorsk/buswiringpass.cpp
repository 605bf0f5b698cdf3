#include "vorsk/buswiringpass.h"

#include <deque>
#include <list>
#include <string>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/node.h"
#include "vorsk/static_string.h"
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
    bool pipelined = model[A_BUS_USE_PIPELINED_READS] != A_FALSE;
    if (!isBooleanSet(model[A_BUS_USE_PIPELINED_READS])) model[A_BUS_USE_PIPELINED_READS] = A_TRUE;
    if (!dynamic_ref_cast<ValueRefBase<StringValue>>(model[A_MERIDEL_MM_INTERFACE_NAME]).valid()) continue;

    bool read = false;
    bool write = false;
    int busBlocks = 0;
    int exposedBusBlocks = 0;
    for (Block& block : model) {
      const NodeParamRef mode = block[A_BUS_ACCESS_MODE];
      if (mode == A_BUS_ACCESS_READ) {
        read = true;
      } else if (mode == A_BUS_ACCESS_WRITE) {
        write = true;
      } else if (mode == A_BUS_ACCESS_READ_WRITE) {
        read = true;
        write = true;
      }
      if (block[A_BUS_USE_PIPELINED_READS] == A_FALSE) pipelined = false;
      if (mode.valid()) {
        ++busBlocks;
        if (block[A_BUS_EXPOSE] == A_TRUE) ++exposedBusBlocks;
      }
    }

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
      if (refMode.get_ptr() != mode.get_ptr()) {
        refMode = mode;
        queue.push_back(&refBlock->getModel());
        queued = true;
      }
      NodeParamRef refPipelined = (*refBlock)[A_BUS_USE_PIPELINED_READS];
      if (!isBooleanSet(refPipelined)) refPipelined = A_TRUE;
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
  void wireBlock(Block& block, bool readable, bool writable);
  // Bypasses the selector when it has one reader, ties the wait request off.
  void finish();

private:
  PureValueRef signal(const StaticString& key) const {
    return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), mInterfaceName));
  }
  PureValueRef number(int n) const { return PureValueRef(NumberValue::get(n, mContext)); }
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
  bool mPipelined;
  PureValueRef mAddress, mWriteData, mWrite, mRead, mReadData, mReadDataValid, mWaitRequest;

  Block* mInput;
  Block* mOutput;
  Block* mBusIn = nullptr;
  Block* mBusOut = nullptr;
  Block* mSelector = nullptr;
  int mReadableWired = 0;
  bool mWriteWired = false;
  bool mReadStrobeWired = false;
};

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

void ModelBusWiring::bringIn(const PureValueRef& name) {
  feed(*mBusIn, name, *Wire::create(*mInput, name));
  Wire::create(*mBusIn, name);
}

void ModelBusWiring::route(Block& unsched, int n, const PureValueRef& name, Block& busBlock) {
  feed(unsched, number(n), *mBusIn->getWire(name));
  feed(busBlock, name, *Wire::create(unsched, number(n)));
}

void ModelBusWiring::wireBlock(Block& block, bool readable, bool writable) {
  block[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(mInterfaceName);

  if (!mBusIn) {
    if (!mInput) mInput = makeBlock(mModel, "input", A_INPUT_BLOCK);
    mBusIn = makeBlock(mModel, mInterfaceText + "In", A_BUS_IN_BLOCK);
    (*mBusIn)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(mInterfaceName);
    (*mBusIn)[A_BUS_ATBS_ENABLED] = mModel[A_BUS_ATBS_ENABLED];
    bringIn(mAddress);
  }
  if (writable && !mWriteWired) {
    feed(*mBusIn, mWriteData, *Wire::create(*mInput, mWriteData));
    feed(*mBusIn, mWrite, *Wire::create(*mInput, mWrite));
    Wire::create(*mBusIn, mWriteData);
    Wire::create(*mBusIn, mWrite);
    mWriteWired = true;
  }
  if (readable && !mReadStrobeWired && mPipelined) {
    bringIn(mRead);
    mReadStrobeWired = true;
  }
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
    feed(*unschedOut, number(0), *Wire::create(block, mReadData));
    feed(*unschedOut, number(1), *Wire::create(block, mReadDataValid));
    feed(*mSelector, selectorInput(A_SELECT_PORTKEY_DATA, mReadableWired), *Wire::create(*unschedOut, number(0)));
    feed(*mSelector, selectorInput(A_SELECT_PORTKEY_CTRL, mReadableWired), *Wire::create(*unschedOut, number(1)));
    ++mReadableWired;
  }
}

void ModelBusWiring::finish() {
  if (mReadableWired == 1) {
    Wire* data = getWireFromParam((*mSelector)[selectorInput(A_SELECT_PORTKEY_DATA, 0)]);
    Wire* valid = getWireFromParam((*mSelector)[selectorInput(A_SELECT_PORTKEY_CTRL, 0)]);
    if (data && valid) {
      feed(*mBusOut, mReadData, *data);
      feed(*mBusOut, mReadDataValid, *valid);
      delete mSelector;
      mSelector = nullptr;
    }
  }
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

void BusWiringPass::apply(ModelPassContext& context) {
  ModelBusWiring wiring(context.getModel());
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

// ---------------------------------------------------------------- names

ValueRefBase<PureTupleValue> generateBusBlockName(const Block& block) {
  return PureTupleValue::get(block.getModel().getName(), block.getName(), ContextMgr::get());
}

ValueRefBase<PureTupleValue> generateBusBlockPortName(const PureValueRef& name, const Block& block) {
  return PureTupleValue::get(name, PureValueRef(generateBusBlockName(block)), ContextMgr::get());
}

} // namespace vorsk
