/*
 * Wraps each selected model in a new model of its own, together with an instance of the slave
 * fabric, and wires the two to top-level inputs and outputs. The pass finds the fabric, the
 * internal root and the fabric block, records the reference chains of the selected models'
 * instances, and then runs one builder per model. The builder mirrors the instance's connections
 * by signal name, inserts the interface blocks, wires the bus and last grounds what is still open.
 * That order matters, because later steps look at the wires and ports that earlier ones made.
 */
#include "vorsk/passes/interfaces/standalonemodelpass.h"

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// What one run works on.
struct StandaloneModelWork {
  ModelTreePass* tree = nullptr;
  GlobalTypePass* types = nullptr;
  Design* design = nullptr;
  Model* slaveFabric = nullptr;
  Block* slaveFabricBlock = nullptr;
  Model* internalRoot = nullptr;
};

using RefChainMap = std::map<std::pair<const Model*, const Block*>, std::vector<const Block*>>;

bool is(const Node& node, const StaticString& key, const StaticString& value) {
  return node[PureValueRef(key)] == value;
}

// Wrappers made by this pass have a simulink path too and take over the root's parameters, so
// their output mode is what keeps them from being selected in turn.
bool isSelected(const Model& model) {
  return model[PureValueRef(A_SIMULINK_PATH)].valid() &&
         !is(model, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT) &&
         !is(model, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_STANDALONE_ROOT) &&
         is(model, A_BUS_DISABLE_INDIVIDUAL_ATB, A_TRUE);
}

// Builds the wrapper of one selected model.
class WrapperBuilder {
public:
  // The work record and the chain map are kept by reference and must outlive the builder; apply()
  // holds both in local variables while build() runs.
  WrapperBuilder(const StandaloneModelWork& work, const RefChainMap& chains, Model& selected)
      : mWork(work), mChains(chains), mSelected(selected), mCtx(selected.getContext()) {}

  void build();

private:
  const StandaloneModelWork& mWork;
  const RefChainMap& mChains;
  Model& mSelected;
  Context* mCtx;

  Model* mWrapper = nullptr;
  Block* mModelBlock = nullptr;
  Block* mFabricBlock = nullptr;
  Block* mInput = nullptr;
  Block* mOutput = nullptr;
  Block* mBusIn = nullptr;
  Block* mBusOut = nullptr;
  // Empty until build() has read it from the fabric. portName() uses it, so bus signal names can
  // be formed only after that point.
  ValueRefBase<StringValue> mInterfaceName;

  PureValueRef str(const std::string& text) const { return PureValueRef(StringValue::get(text, mCtx)); }
  PureValueRef num(int n) const { return PureValueRef(NumberValue::get(n, mCtx)); }
  PureValueRef tuple(const PureValueRef& a, const PureValueRef& b) const {
    return PureValueRef(PureTupleValue::get(a, b, mCtx));
  }
  PureValueRef tuple(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c) const {
    return PureValueRef(PureTupleValue::get(a, b, c, mCtx));
  }
  PureValueRef portName(const StaticString& signal) const {
    return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(signal), mInterfaceName));
  }

  Block* makeBlock(const PureValueRef& name, const StaticString& kind) {
    Block* block = Block::create(*mWrapper, name);
    (*block)[PureValueRef(A_BLOCK_TYPE)] = kind;
    return block;
  }
  Block* makeConstZero(const PureValueRef& name) {
    Block* zero = makeBlock(name, A_CONST_BLOCK);
    (*zero)[PureValueRef(A_CONST_VALUE)] = ValueRefBase<Value>(num(0));
    return zero;
  }
  // The block's output of that name, made when it has none.
  static Wire* output(Block& block, const PureValueRef& name) {
    Wire* wire = block.getWire(name);
    return wire ? wire : Wire::create(block, name);
  }
  static Wire* newOutput(Block& block, const PureValueRef& name) { return Wire::create(block, name); }
  // A connection is a parameter of the consumer under the port's name, so driving a port again
  // replaces its former source. A null wire stores an empty reference.
  static void drive(Block& consumer, const PureValueRef& port, Wire* wire) {
    consumer[port] = wire ? ValueRefBase<Value>(wire->value()) : ValueRefBase<Value>();
  }
  // A copy in the wrapper of an interface block of the selected model: its
  // parameters, but not its connections, which stay in the selected model.
  Block* copyInterfaceBlock(const Block& original) {
    Block* copy = Block::create(*mWrapper, original.getName());
    // Connections and plain parameters share one key space, so a key that is also a port name is
    // left out; otherwise the copy would refer to wires of the selected model.
    for (auto it = original.param_begin(); it != original.param_end(); ++it)
      if (!original.getPort(it->first)) (*copy)[it->first] = it->second;
    return copy;
  }
  // Attaches a signal to port 0 of a pin block that carries the wanted type. A signal called data
  // gets a block called type_data.
  void typePin(const PureValueRef& name, const PureValueRef& type, Wire& pinned) {
    Block* pin = makeBlock(str("type_" + name->toString()), A_TYPE_PIN_BLOCK);
    (*pin)[PureValueRef(A_TYPE_PIN_TYPE)] = ValueRefBase<Value>(type);
    drive(*pin, num(0), &pinned);
  }

  void createModel();
  void createBlocks();
  void connectInstance(const Block& instance);
  void replicateInterfaceBlocks();
  void feed(Block& target, const PureValueRef& port);
  void readBack(bool exportsReadData, bool readable);
  void tieOffFabric();
};

void WrapperBuilder::createModel() {
  Model& root = *mWork.internalRoot;
  mWrapper = Model::create(*mWork.design, tuple(str("standaloneTopLevel"), mSelected.getName()));
  // The copy comes first because it also brings over the root's output mode, which must be
  // replaced below. With the mode left as copied, the wrapper would count as another internal
  // root.
  VorskUtils::copyParams(*mWrapper, root);
  Model& w = *mWrapper;
  w[PureValueRef(A_SYNTH_OUTPUT_MODE)] = A_SYNTH_OUTPUT_STANDALONE_ROOT;
  w[PureValueRef(A_SYNTH_CIRCUIT_TIMED)] = A_TRUE;
  w[PureValueRef(A_SIMULINK_PATH)] = ValueRefBase<Value>(str("standaloneTopLevel_" + mSelected.getName()->toString()));
  // The file takes the selected model's name and the entity takes the root's name, so wrappers
  // share an entity name and are told apart by their file names.
  w[PureValueRef(A_OVERRIDE_FILENAME)] = ValueRefBase<Value>(mSelected.getName());
  w[PureValueRef(A_OVERRIDE_ENTITYNAME)] = ValueRefBase<Value>(root.getName());
  w[PureValueRef(A_GENERATE_HWTCL)] = A_FALSE;
}

void WrapperBuilder::createBlocks() {
  Model& fabric = *mWork.slaveFabric;
  // Both instances are named after the model they refer to. The access mode is copied onto the
  // blocks because build() reads the fabric's mode from its block.
  mModelBlock = makeBlock(mSelected.getName(), A_MODEL_BLOCK);
  (*mModelBlock)[PureValueRef(A_MODEL_NODE)] = mSelected;
  (*mModelBlock)[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)] = mSelected[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)];
  (*mModelBlock)[PureValueRef(A_BUS_ACCESS_MODE)] = mSelected[PureValueRef(A_BUS_ACCESS_MODE)];

  mFabricBlock = makeBlock(fabric.getName(), A_MODEL_BLOCK);
  (*mFabricBlock)[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)] = fabric[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)];
  (*mFabricBlock)[PureValueRef(A_MODEL_NODE)] = fabric;
  (*mFabricBlock)[PureValueRef(A_BUS_ACCESS_MODE)] = fabric[PureValueRef(A_BUS_ACCESS_MODE)];
  (*mFabricBlock)[PureValueRef(A_BUS_USE_PIPELINED_READS)] = fabric[PureValueRef(A_BUS_USE_PIPELINED_READS)];

  mInput = makeBlock(str("input"), A_INPUT_BLOCK);
  mOutput = makeBlock(str("output"), A_OUTPUT_BLOCK);
}

void WrapperBuilder::connectInstance(const Block& instance) {
  const Block& fabricBlock = *mWork.slaveFabricBlock;
  auto chain = mChains.find({&mSelected, &instance});
  // No entry means that the instance's holder is not reached by a single path from the top, so
  // there is no one chain to ask for types and nothing is pinned. An empty chain is still an
  // entry: the holder is then a top model itself.
  const bool pinTypes = chain != mChains.end();

  for (const Port& port : instance.ports()) {
    const PureValueRef name = port.getName();
    // The match is by name alone. If the fabric block has an output called ready0, the port ready0
    // is fed by the fabric instance; a port that matches no fabric output becomes an input of the
    // wrapper.
    Wire* signal = fabricBlock.getWire(name) ? newOutput(*mFabricBlock, name) : newOutput(*mInput, name);
    drive(*mModelBlock, name, signal);
    if (pinTypes) typePin(name, mWork.types->getType(port.getWire(), chain->second), *signal);
  }
  for (const Wire& out : instance) {
    const PureValueRef name = out.getName();
    Wire* signal = newOutput(*mModelBlock, name);
    drive(fabricBlock.getPort(name) ? *mFabricBlock : *mOutput, name, signal);
    if (pinTypes) typePin(name, mWork.types->getType(out, chain->second), *signal);
  }
}

// Runs after connectInstance(), because where that method linked the model block straight to the
// input or output block, the drives here replace the link with a path through the copied interface
// block.
void WrapperBuilder::replicateInterfaceBlocks() {
  for (const Block& block : mSelected) {
    if (is(block, A_BLOCK_TYPE, A_MERIDEL_MM_MASTER_IN_BLOCK) || is(block, A_BLOCK_TYPE, A_MERIDEL_MM_SLAVE_IN_BLOCK)) {
      Block* copy = copyInterfaceBlock(block);
      for (const Port& port : block.ports()) {
        const PureValueRef name = port.getWire().getName();
        drive(*copy, name, output(*mInput, name));
        drive(*mModelBlock, name, newOutput(*copy, name));
      }
    }
    if (is(block, A_BLOCK_TYPE, A_MERIDEL_MM_MASTER_OUT_BLOCK) ||
        is(block, A_BLOCK_TYPE, A_MERIDEL_MM_SLAVE_OUT_BLOCK)) {
      Block* copy = copyInterfaceBlock(block);
      for (const Wire& out : block) {
        // The outside name is that of the one port the wire feeds. With no port there is no name
        // to take, and with several the choice would be open.
        if (out.port_size() != 1) continue;
        const PureValueRef name = out.port_begin()->getName();
        drive(*copy, name, output(*mModelBlock, name));
        drive(*mOutput, name, newOutput(*copy, name));
      }
    }
  }
}

// Input block, bus-in block, an unscheduled block of its own, target.
void WrapperBuilder::feed(Block& target, const PureValueRef& port) {
  // The name holds both target and port, since one port name can be fed on two targets. The
  // address may go to the fabric and to the subsystem, which gives two unscheduled blocks behind a
  // single bus-in wire.
  Block* unsched = makeBlock(tuple(target.getName(), port, str("unsched")), A_UNSCHED_BLOCK);
  drive(target, port, newOutput(*unsched, port));
  drive(*unsched, port, output(*mBusIn, port));
  drive(*mBusIn, port, output(*mInput, port));
}

void WrapperBuilder::readBack(bool exportsReadData, bool readable) {
  const PureValueRef readData = portName(A_MERIDEL_MM_READDATA);
  const PureValueRef readValid = portName(A_MERIDEL_MM_READDATAVALID);
  if (exportsReadData && readable) {
    Block* selector = makeBlock(str("bus_selector"), A_SELECT_BLOCK);
    Block* zero = makeConstZero(str("bus_zero"));
    // Constant zero is the selector's default data, beside two numbered sources: 0 is the fabric
    // and 1 is the subsystem.
    drive(*selector, PureValueRef(A_SELECT_PORT_DEFAULT_DATA), newOutput(*zero, PureValueRef(A_PRIM_WIRE_OUT)));
    drive(*mBusOut, readData, newOutput(*selector, PureValueRef(A_PRIM_WIRE_OUT)));
    drive(*mBusOut, readValid, newOutput(*selector, PureValueRef(A_SELECT_WIRE_VALID)));
    drive(*mOutput, readValid, newOutput(*mBusOut, readValid));
    drive(*mOutput, readData, newOutput(*mBusOut, readData));
    const PureValueRef dataKey(A_SELECT_PORTKEY_DATA);
    const PureValueRef ctrlKey(A_SELECT_PORTKEY_CTRL);
    drive(*selector, tuple(dataKey, num(0)), newOutput(*mFabricBlock, readData));
    drive(*selector, tuple(ctrlKey, num(0)), newOutput(*mFabricBlock, readValid));
    drive(*selector, tuple(dataKey, num(1)), mModelBlock->getWire(readData));
    drive(*selector, tuple(ctrlKey, num(1)), mModelBlock->getWire(readValid));
    return;
  }
  if (!exportsReadData && !readable) return;
  // Exactly one of the two flags is true here, so the loop takes both signals from the subsystem
  // or both from the fabric.
  Block* stage = makeBlock(tuple(mFabricBlock->getName(), str("unsched")), A_UNSCHED_BLOCK);
  for (const PureValueRef& signal : {readValid, readData}) {
    drive(*stage, signal, exportsReadData ? mModelBlock->getWire(signal) : newOutput(*mFabricBlock, signal));
    drive(*mBusOut, signal, newOutput(*stage, signal));
    drive(*mOutput, signal, newOutput(*mBusOut, signal));
  }
}

void WrapperBuilder::tieOffFabric() {
  const Block& fabricBlock = *mWork.slaveFabricBlock;
  std::vector<const Block*> chain;
  mWork.tree->getRefChain(fabricBlock.getModel(), chain);
  for (const Port& port : fabricBlock.ports()) {
    const PureValueRef name = port.getName();
    // A port that has a source was wired by connectInstance() or feed(). Run before them, this
    // method would make ground blocks for those inputs as well.
    if (mFabricBlock->getPort(name)) continue;
    Block* ground = makeConstZero(tuple(name, str("gnd")));
    (*ground)[PureValueRef(A_CONST_TYPE)] = ValueRefBase<Value>(mWork.types->getType(port, chain));
    drive(*mFabricBlock, name, newOutput(*ground, PureValueRef(A_PRIM_WIRE_OUT)));
  }
}

void WrapperBuilder::build() {
  Model& root = *mWork.internalRoot;
  Model& fabric = *mWork.slaveFabric;
  createModel();
  createBlocks();

  // The model block just made in the wrapper refers to the selected model too, so the tree may
  // list it here. Instances held by a standalone root are passed over, or the wrapper would be
  // wired from its own unfinished instance.
  for (Block* instance : mWork.tree->getRefBlocks(mSelected))
    if (!is(instance->getModel(), A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_STANDALONE_ROOT)) connectInstance(*instance);
  replicateInterfaceBlocks();

  // The slave fabric's interface name names every bus signal; a fabric
  // without a string name is wired under the empty string, as the bus
  // wiring does.
  mInterfaceName = dynamic_ref_cast<ValueRefBase<StringValue>>(fabric[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)]);
  if (!mInterfaceName.valid()) mInterfaceName = StringValue::get("", mCtx);

  mBusIn = makeBlock(str("busIn"), A_BUS_IN_BLOCK);
  (*mBusIn)[PureValueRef(A_BUS_ATBS_ENABLED)] = fabric[PureValueRef(A_BUS_ATBS_ENABLED)];
  (*mBusIn)[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)] = ValueRefBase<Value>(mInterfaceName);
  // The first bus-in block of the root gives the file name: a root called top and a block called
  // bus yield top_bus. Without such a block no file name is set.
  for (const Block& block : root) {
    if (!is(block, A_BLOCK_TYPE, A_BUS_IN_BLOCK)) continue;
    (*mBusIn)[PureValueRef(A_OVERRIDE_FILENAME)] =
        ValueRefBase<Value>(str(root.getName()->toString() + "_" + block.getName()->toString()));
    break;
  }
  mBusOut = makeBlock(str("busOut"), A_BUS_OUT_BLOCK);
  (*mBusOut)[PureValueRef(A_MERIDEL_MM_INTERFACE_NAME)] = ValueRefBase<Value>(mInterfaceName);

  // Must follow the mirroring steps above, since they create the model block's outputs; before
  // them this wire could not be found.
  const bool exportsReadData = mModelBlock->getWire(portName(A_MERIDEL_MM_READDATA)) != nullptr;
  const bool readable =
      is(*mFabricBlock, A_BUS_ACCESS_MODE, A_BUS_ACCESS_READ) || is(*mFabricBlock, A_BUS_ACCESS_MODE, A_BUS_ACCESS_READ_WRITE);
  const bool writable = is(*mFabricBlock, A_BUS_ACCESS_MODE, A_BUS_ACCESS_WRITE) ||
                        is(*mFabricBlock, A_BUS_ACCESS_MODE, A_BUS_ACCESS_READ_WRITE);

  feed(*mFabricBlock, portName(A_MERIDEL_MM_ADDRESS));
  if (readable && !exportsReadData) feed(*mFabricBlock, portName(A_MERIDEL_MM_READ));
  if (writable) {
    feed(*mFabricBlock, portName(A_MERIDEL_MM_WRITE));
    feed(*mFabricBlock, portName(A_MERIDEL_MM_WRITEDATA));
  }
  if (exportsReadData) {
    feed(*mModelBlock, portName(A_MERIDEL_MM_ADDRESS));
    feed(*mModelBlock, portName(A_MERIDEL_MM_WRITE));
    feed(*mModelBlock, portName(A_MERIDEL_MM_WRITEDATA));
  }

  readBack(exportsReadData, readable);
  tieOffFabric();

  // The wait request is a constant zero, yet it still leaves through the bus-out block like the
  // read-back signals.
  if (is(root, A_BUS_USE_PIPELINED_READS, A_TRUE)) {
    const PureValueRef waitRequest = portName(A_MERIDEL_MM_WAITREQUEST);
    Block* wait = makeConstZero(tuple(mWrapper->getName(), str("waitreq")));
    drive(*mBusOut, waitRequest, newOutput(*wait, PureValueRef(A_PRIM_WIRE_OUT)));
    drive(*mOutput, waitRequest, newOutput(*mBusOut, waitRequest));
  }
}

} // namespace

VORSK_PASS_DEFINITIONS(StandaloneModelPass)
StandaloneModelPass::StandaloneModelPass() = default;
StandaloneModelPass::~StandaloneModelPass() = default;

void StandaloneModelPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
}

void StandaloneModelPass::apply(PassContext& context) {
  StandaloneModelWork work;
  work.design = &context.getDesign();
  work.tree = dynamic_cast<ModelTreePass*>(context.getPass(ModelTreePass::sName));
  work.types = dynamic_cast<GlobalTypePass*>(context.getPass(GlobalTypePass::sName));
  VORSK_ASSERT(work.tree && work.types);

  // If several models carry the flag, the last one in the design's order is used; the root and the
  // fabric block are picked the same way.
  for (Model& model : *work.design)
    if (is(model, A_IS_DECODE_MAGIC_BLOCK, A_TRUE)) work.slaveFabric = &model;
  for (Model& model : *work.design)
    if (&model != work.slaveFabric && is(model, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT))
      work.internalRoot = &model;
  if (work.internalRoot)
    for (Block& block : *work.internalRoot)
      if (is(block, A_IS_DECODE_MAGIC_BLOCK, A_TRUE)) work.slaveFabricBlock = &block;
  if (!work.slaveFabric || !work.internalRoot || !work.slaveFabricBlock) return;

  // The selected models are listed before any wrapper exists.
  std::vector<Model*> selected;
  for (Model& model : *work.design)
    if (isSelected(model)) selected.push_back(&model);

  RefChainMap chains;
  // Chains are taken before the first wrapper is built. If selected model A holds an instance of
  // selected model B, A's wrapper adds a second reference to A, and getRefChain() would then fail
  // for B's holder.
  for (Model* model : selected) {
    for (Block* instance : work.tree->getRefBlocks(*model)) {
      std::vector<const Block*> chain;
      if (work.tree->getRefChain(instance->getModel(), chain)) chains[{model, instance}] = chain;
    }
  }
  // build() adds a model to the design, so this loop goes over the stored list and not over the
  // design itself.
  for (Model* model : selected) WrapperBuilder(work, chains, *model).build();
  chains.clear();
}

} // namespace vorsk
