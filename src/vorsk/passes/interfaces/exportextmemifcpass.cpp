/*
 * Turns external-memory read and write blocks into model blocks over a generated register
 * structure and exports their memory interface up to the top model. The walk goes down from the
 * top models and keeps a stack of the levels passed, each a model with the block that leads
 * further down. For a block to convert, settings, connections and name clashes are checked first;
 * then the structure is built, the block is pointed at it and the stack is climbed, adding master
 * blocks and boundary ports at each level. One signal name, made of interface name and signal, is
 * used at every level, and that is what joins the levels.
 */
#include "vorsk/passes/interfaces/exportextmemifcpass.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/meridel_names.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/node.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// The text of a name: a string's own text, any other value's text form.
std::string nameText(const PureValueRef& name) {
  if (const auto* text = dynamic_cast<const StringValue*>(name.get_ptr())) return text->getString();
  return name.valid() ? name->toString() : std::string();
}

std::string valueText(const ValueRefBase<const Value>& value) {
  // Reports are also made about missing values, so a fixed marker takes the place of the text.
  return value.valid() ? value->toString() : std::string("*INVALID*");
}

// The block and its model, the parameters every report of a block starts with.
log::LogParams blockParams(const Block& block) {
  return log::LogParams("blockName", valueText(block.getName())) %
         log::LogParams("modelName", valueText(block.getModel().getName()));
}

// (interface name, standard name of the signal key).
PureValueRef signalName(const StaticString& key, const ValueRefBase<StringValue>& ifcName) {
  return PureValueRef(getMeridelMMPortName(ValueRefBase<StringValue>(key), ifcName));
}

PureValueRef number(int n, Context* ctx) { return PureValueRef(NumberValue::get(n, ctx)); }

Block* makeBlock(Model& model, const std::string& name, const StaticString& kind) {
  Block* block = Block::create(model, name);
  (*block)[A_BLOCK_TYPE] = kind;
  return block;
}

// Reads a width parameter. It must be a whole number that fits an int and
// is at least `minimum`; otherwise the block is reported.
bool readWidth(const Block& block, const StaticString& key, int minimum, int& out) {
  const ValueRefBase<const Value> value = block[key.get(block.getContext())];
  const auto* width = dynamic_cast<const NumberValue*>(value.get_ptr());
  // The order of the tests matters: the number is converted only once it is known to exist and to
  // fit an int. On failure out keeps its old value, so callers must look at the answer before
  // using it.
  if (width && width->isInt() && width->toInt() >= minimum) {
    out = width->toInt();
    return true;
  }
  log::error("EXTMEM_WIDTH_INVALID", log::LogParams("param", key.getString()) %
                                          log::LogParams("value", valueText(value)) %
                                          log::LogParams("minimum", minimum) % blockParams(block));
  return false;
}

bool contains(const std::vector<PureValueRef>& names, const PureValueRef& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

VORSK_PASS_DEFINITIONS(ExportExtMemIfcPass)
ExportExtMemIfcPass::ExportExtMemIfcPass() = default;
ExportExtMemIfcPass::~ExportExtMemIfcPass() = default;

void ExportExtMemIfcPass::declare(PassDeclarations& declarations) {
  // apply fetches both passes and asserts that they are there: the types feed the type pins, the
  // tree gives the top models and the reference chains.
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

// The methods here keep their working data in arguments and locals, so a change to the design
// leaves nothing to drop.
void ExportExtMemIfcPass::invalidate(Block&) {}
void ExportExtMemIfcPass::invalidate(Model&) {}
void ExportExtMemIfcPass::invalidate(Design&) {}

void ExportExtMemIfcPass::apply(PassContext& context) {
  Design& design = context.getDesign();
  auto* types = dynamic_cast<GlobalTypePass*>(context.getPass(GlobalTypePass::sName));
  auto* tree = dynamic_cast<ModelTreePass*>(context.getPass(ModelTreePass::sName));
  VORSK_ASSERT(types && tree);

  // The models as they stand before anything is converted, top models
  // (those that no model block instantiates) apart; the structure models
  // made on the way hold nothing to convert.
  std::vector<Model*> tops;
  std::vector<Model*> rest;
  for (Model& model : design) (tree->getRefBlocks(model).empty() ? tops : rest).push_back(&model);

  // A traversal exports up to the model where it starts, so it starts at
  // the top of each hierarchy, whatever the names of the models below.
  for (Model* top : tops) applyForModel(*top, HierarchyStack(), design, *types, *tree);
  // Every other model with a single chain of references up to a top model
  // was reached on the way down from it; the rest (instantiated more than
  // once, or in a loop of references) are left alone. Asking each for its
  // chain has the model tree report the loops that no top model reaches.
  for (Model* model : rest) {
    RefChain chain;
    tree->getRefChain(*model, chain);
  }
}

// The stack holds the levels above the model, outermost first, and not the model itself. If Top
// reaches Mid through block b, the call for Mid gets the single entry (Top, b).
void ExportExtMemIfcPass::applyForModel(Model& model, HierarchyStack stack, Design& design, GlobalTypePass& types,
                                        ModelTreePass& tree) {
  // Without a single chain the model is left unchanged, and the walk does not go below it. The
  // chain is also what the type lookups in createExtMemStructure need to find the types for this
  // place in the hierarchy.
  RefChain chain;
  if (!tree.getRefChain(model, chain)) return;

  // The blocks as they stand: blocks that a conversion adds to this model
  // (master blocks, boundary blocks) are not scanned.
  std::vector<Block*> blocks;
  for (Block& block : model) blocks.push_back(&block);

  for (Block* block : blocks) {
    const NodeParamRef type = (*block)[A_BLOCK_TYPE];
    if (type == A_MODEL_BLOCK) {
      Model* child = getModelFromParam((*block)[A_MODEL_NODE]);
      // A reference to no model, or to a model of another design, leads
      // nowhere this pass may change. The descent needs no guard against
      // loops: it enters only models with a single chain of references up
      // to a top model, and a model on its own way down has two.
      if (!child || &child->getDesign() != &design) continue;
      // Pushed for this call alone and popped after it, so that the next block of the model sees
      // the same levels again.
      stack.emplace_back(&model, block);
      applyForModel(*child, stack, design, types, tree);
      stack.pop_back();
    } else if ((type == A_EXTMEM_READ_BLOCK || type == A_EXTMEM_WRITE_BLOCK) && !isBlockProcessed(*block)) {
      convertBlock(*block, model, stack, design, types, chain);
    }
  }
}

// Each refusal comes before the first change, so a block that is reported stays as it was, and so
// do the models above it. New checks belong above the call of setupExtMemBlock.
void ExportExtMemIfcPass::convertBlock(Block& block, Model& model, const HierarchyStack& stack, Design& design,
                                       GlobalTypePass& types, const RefChain& chain) {
  ExtMemIfcSettings settings;
  if (!extractIfcSettings(block, settings)) return;

  // Every connection of the block must have its counterpart in the
  // structure, or the converted block would lose it.
  const std::vector<PureValueRef> inputs = [&] {
    Context* ctx = block.getContext();
    std::vector<PureValueRef> names{A_EXTMEM_PORT_ADDRESS.get(ctx)};
    // An optional signal exists only with a width above zero. A block with burst width 0 that
    // still has a burst count port is therefore refused below rather than converted with the port
    // left dangling.
    if (settings.burstWidth > 0) names.push_back(A_EXTMEM_PORT_BURSTCOUNT.get(ctx));
    if (settings.isWrite) {
      names.push_back(A_EXTMEM_PORT_WRITE.get(ctx));
      names.push_back(A_EXTMEM_PORT_DATA.get(ctx));
      if (settings.byteEnableWidth > 0) names.push_back(A_EXTMEM_PORT_BYTEENABLE.get(ctx));
    } else {
      names.push_back(A_EXTMEM_PORT_READ.get(ctx));
    }
    return names;
  }();
  const std::vector<PureValueRef> outputs = [&] {
    Context* ctx = block.getContext();
    std::vector<PureValueRef> names{A_EXTMEM_WIRE_READY.get(ctx)};
    if (!settings.isWrite) {
      names.push_back(A_EXTMEM_WIRE_DATA.get(ctx));
      names.push_back(A_EXTMEM_WIRE_VALID.get(ctx));
    }
    return names;
  }();
  // The loops go on after a fault, so one run reports all unsupported ports and wires of the
  // block.
  bool supported = true;
  for (const Port& port : block.ports()) {
    if (contains(inputs, port.getName())) continue;
    log::error("EXTMEM_PORT_UNSUPPORTED", log::LogParams("portName", valueText(port.getName())) % blockParams(block));
    supported = false;
  }
  for (const Wire& wire : block) {
    if (contains(outputs, wire.getName())) continue;
    log::error("EXTMEM_WIRE_UNSUPPORTED", log::LogParams("wireName", valueText(wire.getName())) % blockParams(block));
    supported = false;
  }
  if (!supported) return;

  // The last entry pairs the model with the converted block itself, the earlier ones pair a model
  // with a model block. In each entry the second member is thus the block that brings the
  // interface into that level.
  HierarchyStack exportStack = stack;
  exportStack.emplace_back(&model, &block);

  // An interface of the same name already exported through one of the
  // models on the way up would have its ports rebound.
  const std::vector<PureValueRef> toMemory = signalsToMemory(settings);
  const std::vector<PureValueRef> fromMemory = signalsFromMemory(settings);
  // Signals to the memory show up as output ports of a level and wires of its inner block, signals
  // from the memory the other way round. A read and a write block that share an interface name in
  // one model both need its address output, so the second one is refused once the first is
  // converted. A level without a boundary block has no boundary names to clash with.
  for (const auto& [level, inner] : exportStack) {
    const Block* levelInputs = level->getInputBlock();
    const Block* levelOutputs = level->getOutputBlock();
    bool taken = false;
    for (const PureValueRef& name : toMemory)
      taken = taken || (levelOutputs && levelOutputs->getPort(name)) || inner->getWire(name);
    for (const PureValueRef& name : fromMemory)
      taken = taken || (levelInputs && levelInputs->getWire(name)) || inner->getPort(name);
    if (taken) {
      log::error("EXTMEM_INTERFACE_NAME_CLASH", log::LogParams("interfaceName", valueText(settings.ifcName)) %
                                                    log::LogParams("exportModel", valueText(level->getName())) %
                                                    blockParams(block));
      return;
    }
  }

  setupExtMemBlock(block);
  Model* structure = createExtMemStructure(block, model, design, settings, types, chain);
  // The block keeps its ports and wires: the structure's inputs and outputs bear the same names,
  // so the connections around the block hold without rewiring.
  block[A_BLOCK_TYPE] = A_MODEL_BLOCK;
  block[A_MODEL_NODE] = *structure;
  // Must follow createExtMemStructure. The export adds the interface's own ports and wires to the
  // block, and the type pins are made by looping over the ports and wires the block has at that
  // moment.
  exportIfcThroughHierachy(exportStack, settings);
}

// setupExtMemBlock writes the interface name, so a string there marks a block that has been taken
// already.
bool ExportExtMemIfcPass::isBlockProcessed(const Block& block) {
  return dynamic_cast<const StringValue*>(block[A_MERIDEL_MM_INTERFACE_NAME.get(block.getContext())].get_ptr()) !=
         nullptr;
}

// Counts the address bits that select a byte within one data word. For 32 bits n starts at 3 and
// goes to 1 and 0, which gives 2; for 24 bits it goes 2, 1, 0 and also gives 2. For 8 bits n is 0,
// and below 8 bits it is -1, so the loop does not run and the answer is 0.
int ExportExtMemIfcPass::byteAddrBits(int dataWidth) {
  int n = dataWidth / 8 - 1;
  int bits = 0;
  while (n > 0) {
    n /= 2;
    ++bits;
  }
  return bits;
}

// Writes the interface parameters onto the block itself, with the widths taken from its own
// settings. extractIfcSettings must have accepted the block before, since the assertions here only
// repeat its checks.
void ExportExtMemIfcPass::setupExtMemBlock(Block& block) {
  Context* ctx = block.getContext();
  block[A_MERIDEL_MM_INTERFACE_NAME] = block[A_EXTMEM_NAME];
  block[A_MERIDEL_MM_DATA_WIDTH] = block[A_EXTMEM_DATA_WIDTH];
  block[A_MERIDEL_MM_BURSTCOUNT_WIDTH] = block[A_EXTMEM_BURSTCOUNT_WIDTH];

  const auto addrWidthV = dynamic_ref_cast<ValueRefBase<NumberValue>>(block[A_EXTMEM_ADDR_WIDTH]);
  const auto dataWidthV = dynamic_ref_cast<ValueRefBase<NumberValue>>(block[A_EXTMEM_DATA_WIDTH]);
  VORSK_ASSERT(addrWidthV.valid());
  VORSK_ASSERT(dataWidthV.valid());
  VORSK_ASSERT(addrWidthV->isInt() && dataWidthV->isInt());
  const int addrWidth = addrWidthV->toInt();
  const int dataWidth = dataWidthV->toInt();
  VORSK_ASSERT(addrWidth > 0);
  VORSK_ASSERT(dataWidth > 0);
  const int bits = byteAddrBits(dataWidth);
  // Written as a subtraction so that the test cannot overflow where the sum below would.
  VORSK_ASSERT(addrWidth <= INT_MAX - bits);
  // The block counts its address in words, the interface in bytes: 20 address bits with 32-bit
  // data become 22.
  block[A_MERIDEL_MM_ADDRESS_WIDTH] = ValueRefBase<Value>(NumberValue::get(addrWidth + bits, ctx));
}

bool ExportExtMemIfcPass::extractIfcSettings(const Block& block, ExtMemIfcSettings& settings) {
  Context* ctx = block.getContext();
  const ValueRefBase<const Value> type = block[A_BLOCK_TYPE.get(ctx)];
  bool good = true;

  settings.ifcName = dynamic_ref_cast<ValueRefBase<StringValue>>(to_pure(block[A_EXTMEM_NAME.get(ctx)]));
  if (!settings.ifcName.valid()) {
    log::error("EXTMEM_INTERFACE_NAME_MISSING",
               log::LogParams("value", valueText(block[A_EXTMEM_NAME.get(ctx)])) % blockParams(block));
    good = false;
  }
  settings.isWrite = type == A_EXTMEM_WRITE_BLOCK;
  // readWidth stands to the left of && so that it runs even when an earlier setting was bad, and
  // one run reports every faulty width.
  good = readWidth(block, A_EXTMEM_ADDR_WIDTH, 1, settings.addrWidth) && good;
  good = readWidth(block, A_EXTMEM_DATA_WIDTH, 1, settings.dataWidth) && good;
  // Zero is a valid burst width and means that the interface has no burst count signal; the byte
  // enable width below follows the same rule.
  good = readWidth(block, A_EXTMEM_BURSTCOUNT_WIDTH, 0, settings.burstWidth) && good;
  settings.byteAddrBits = byteAddrBits(settings.dataWidth);
  // A read block has no byte enables, so the width is set to zero here and read from the block
  // only for writes.
  settings.byteEnableWidth = 0;
  if (settings.isWrite) good = readWidth(block, A_EXTMEM_BYTEENABLE_WIDTH, 0, settings.byteEnableWidth) && good;

  // Tested only when all settings were read, because a failed read leaves its width unset by this
  // method. Passing this test is what lets later code add the two numbers freely.
  if (good && settings.addrWidth > INT_MAX - settings.byteAddrBits) {
    log::error("EXTMEM_ADDRESS_WIDTH_TOO_LARGE", log::LogParams("addrWidth", settings.addrWidth) %
                                                     log::LogParams("byteAddrBits", settings.byteAddrBits) %
                                                     blockParams(block));
    good = false;
  }
  return good;
}

// Builds a model with a single register stage between the block's request signals and the memory
// interface. The stage holds a request while the memory stalls it, and the answers of the memory
// are not delayed. The block must still have only its original ports and wires, as the type pins
// at the end are made from them.
Model* ExportExtMemIfcPass::createExtMemStructure(Block& block, Model& model, Design& design,
                                                  const ExtMemIfcSettings& settings, GlobalTypePass& types,
                                                  const RefChain& chain) {
  Context* ctx = design.getContext();
  const ValueRefBase<StringValue>& ifc = settings.ifcName;

  Model* structure =
      Model::create(design, PureValueRef(PureTupleValue::get(PureValueRef(ifc), model.getName(), ctx)));
  // The copy comes before the two parameters are cleared, as it would otherwise bring the model's
  // synthesis output mode and path back into the structure.
  VorskUtils::copyParams(*structure, model);
  (*structure)[A_SYNTH_OUTPUT_MODE] = ValueRefBase<Value>();
  (*structure)[A_SIMULINK_PATH] = ValueRefBase<Value>();
  model[A_MODEL_TO_BE_FLATTENED] = A_TRUE;

  Block* inputs = makeBlock(*structure, "inputs", A_INPUT_BLOCK);
  Block* outputs = makeBlock(*structure, "outputs", A_OUTPUT_BLOCK);

  // Ready: NOT(waitrequest AND registered strobe), the enable of every
  // register.
  Block* nand = makeBlock(*structure, A_EXTMEM_WIRE_READY.getString() + "_nand", A_NAND_BLOCK);
  // With the registered strobe at 1 and the wait request at 1 the result is 0, and the registers
  // hold the request. When the wait request falls the result is 1 and the next request is loaded.
  // With the strobe at 0 it is 1 whatever the memory says, so an idle stage can take a request.
  Wire* enable = Wire::create(*nand, PureValueRef(A_PRIM_WIRE_OUT));
  (*outputs)[A_EXTMEM_WIRE_READY] = *enable;
  (*nand)[number(0, ctx)] = *Wire::create(*inputs, signalName(A_MERIDEL_MM_WAITREQUEST, ifc));

  // A request signal: a new input of the structure, registered while ready.
  auto registered = [&](const StaticString& port) {
    // The input is created whether or not the block has a port of that name, since the structure
    // needs the register either way.
    Wire* regOut = nullptr;
    createEnabledReg(regOut, *Wire::create(*inputs, port.get(ctx)), *enable, port.getString(), *structure);
    return regOut;
  };

  // Address: the registered word address, followed by zero byte-address bits.
  Wire* addressRegOut = registered(A_EXTMEM_PORT_ADDRESS);
  VORSK_ASSERT(0 != addressRegOut);
  // Data of up to 15 bits needs no byte-address bits. The word address is then the byte address,
  // and a join would need a constant of zero width.
  if (settings.byteAddrBits < 1) {
    (*outputs)[signalName(A_MERIDEL_MM_ADDRESS, ifc)] = *addressRegOut;
  } else {
    Block* gnd = makeBlock(*structure, "gnd", A_CONST_BLOCK);
    (*gnd)[A_CONST_VALUE] = ValueRefBase<Value>(number(0, ctx));
    (*gnd)[A_CONST_TYPE] = ValueRefBase<Value>(NumTypeSpec::ufixed(settings.byteAddrBits, 0).toValue(ctx));
    // Input 0 is the low end of the joined word, so the zeros go there and the address goes to
    // input 1. With two zero bits, word address 5 leaves as byte address 20.
    Block* join = makeBlock(*structure, "address_join", A_BIT_JOIN_BLOCK);
    (*join)[number(0, ctx)] = *Wire::create(*gnd, PureValueRef(A_PRIM_WIRE_OUT));
    (*join)[number(1, ctx)] = *addressRegOut;
    (*outputs)[signalName(A_MERIDEL_MM_ADDRESS, ifc)] = *Wire::create(*join, PureValueRef(A_PRIM_WIRE_OUT));
  }

  if (settings.burstWidth > 0) {
    Wire* burstCRegOut = registered(A_EXTMEM_PORT_BURSTCOUNT);
    VORSK_ASSERT(0 != burstCRegOut);
    (*outputs)[signalName(A_MERIDEL_MM_BURSTCOUNT, ifc)] = *burstCRegOut;
  }

  // Each branch connects input 1 of the NAND to the strobe of its own direction. Without that
  // connection ready would no longer depend on whether a request is pending.
  if (!settings.isWrite) {
    Wire* readRegOut = registered(A_EXTMEM_PORT_READ);
    VORSK_ASSERT(0 != readRegOut);
    (*outputs)[signalName(A_MERIDEL_MM_READ, ifc)] = *readRegOut;
    (*nand)[number(1, ctx)] = *readRegOut;
    // Read data and its valid flag pass straight through.
    (*outputs)[A_EXTMEM_WIRE_DATA] = *Wire::create(*inputs, signalName(A_MERIDEL_MM_READDATA, ifc));
    (*outputs)[A_EXTMEM_WIRE_VALID] = *Wire::create(*inputs, signalName(A_MERIDEL_MM_READDATAVALID, ifc));
  } else {
    Wire* writeRegOut = registered(A_EXTMEM_PORT_WRITE);
    VORSK_ASSERT(0 != writeRegOut);
    (*outputs)[signalName(A_MERIDEL_MM_WRITE, ifc)] = *writeRegOut;
    (*nand)[number(1, ctx)] = *writeRegOut;

    // The data sits behind the same enable as the strobe, so a stalled write keeps strobe, address
    // and data of one request together.
    Wire* wrDataRegOut = registered(A_EXTMEM_PORT_DATA);
    VORSK_ASSERT(0 != wrDataRegOut);
    (*outputs)[signalName(A_MERIDEL_MM_WRITEDATA, ifc)] = *wrDataRegOut;

    if (settings.byteEnableWidth > 0) {
      Wire* byteEnRegOut = registered(A_EXTMEM_PORT_BYTEENABLE);
      VORSK_ASSERT(0 != byteEnRegOut);
      (*outputs)[signalName(A_MERIDEL_MM_BYTEENABLE, ifc)] = *byteEnRegOut;
    }
  }

  // Type pins: the structure's inputs and outputs keep the types that the
  // replaced block's ports and wires have.
  for (const Port& port : block.ports()) {
    Block* pin = makeBlock(*structure, "type_" + nameText(port.getName()), A_TYPE_PIN_BLOCK);
    (*pin)[A_TYPE_PIN_TYPE] = ValueRefBase<Value>(types.getType(port, chain));
    // convertBlock let through only the port names in its list of inputs, and each of them has a
    // register above under the same condition. A name added to that list alone would stop at the
    // assertion.
    Wire* inWire = inputs->getWire(port.getName());
    VORSK_ASSERT(0 != inWire);
    (*pin)[number(0, ctx)] = *inWire;
  }
  // The pin is attached to whatever drives the output of the same name, so the outputs must be
  // connected before this loop runs.
  for (const Wire& wire : block) {
    Block* pin = makeBlock(*structure, "type_" + nameText(wire.getName()), A_TYPE_PIN_BLOCK);
    (*pin)[A_TYPE_PIN_TYPE] = ValueRefBase<Value>(types.getType(wire, chain));
    (*pin)[number(0, ctx)] = ValueRefBase<Value>((*outputs)[wire.getName()]);
  }
  return structure;
}

// Hands the register's output wire back through out. The initial value 0 matters most for the
// strobes: a strobe that starts at 0 keeps the NAND at 1, so the structure is ready from the
// start.
void ExportExtMemIfcPass::createEnabledReg(Wire*& out, Wire& in, Wire& enable, const std::string& name,
                                           Model& model) {
  Context* ctx = model.getContext();
  Block* reg = makeBlock(model, name + "_reg", A_REGISTER_BLOCK);
  (*reg)[number(0, ctx)] = in;
  (*reg)[A_REGISTER_PORT_ENABLE] = enable;
  (*reg)[A_REGISTER_INIT_VALUE] = ValueRefBase<Value>(number(0, ctx));
  out = Wire::create(*reg, PureValueRef(A_PRIM_WIRE_OUT));
}

Wire* ExportExtMemIfcPass::createMux(Wire& select, Wire& in0, Wire& in1, const std::string& name, Model& model) {
  Context* ctx = model.getContext();
  Block* mux = makeBlock(model, name + "_mux", A_MUX_BLOCK);
  (*mux)[A_MUX_PORT_SELECT] = select;
  (*mux)[number(0, ctx)] = in0;
  (*mux)[number(1, ctx)] = in1;
  return Wire::create(*mux, PureValueRef(A_PRIM_WIRE_OUT));
}

// Climbs from the innermost level to the top and uses up its own copy of the stack. For a read
// block r in Mid, which Top holds through block b, Mid first gets its master blocks and boundary
// ports around r, and Top then gets its own around b under the same signal names.
void ExportExtMemIfcPass::exportIfcThroughHierachy(HierarchyStack stack, const ExtMemIfcSettings& settings) {
  const std::string ifcText = settings.ifcName->getString();
  while (!stack.empty()) {
    Model* modelPtr = stack.back().first;
    Block* blockPtr = stack.back().second;
    VORSK_ASSERT(NULL != modelPtr);
    VORSK_ASSERT(NULL != blockPtr);
    stack.pop_back();
    Model& m = *modelPtr;

    Block* in = Block::create(m, ifcText + "_In");
    Block* out = Block::create(m, ifcText + "_Out");
    setupMasterBlocks(*in, *out, m, settings);

    // A model may have no input or output block yet, for example a top model without ports, so a
    // missing one is made here before it is connected.
    Block* inputs = m.getInputBlock();
    if (!inputs) inputs = makeBlock(m, "inputs", A_INPUT_BLOCK);
    Block* outputs = m.getOutputBlock();
    if (!outputs) outputs = makeBlock(m, "outputs", A_OUTPUT_BLOCK);
    makeConnections(*inputs, *outputs, *in, *out, *blockPtr, settings);
  }
}

// Both halves must describe the same interface, so the widths are set on the two alike. The
// address width is the sum that setupExtMemBlock puts on the converted block, and
// extractIfcSettings has already ruled out an overflow.
void ExportExtMemIfcPass::setupMasterBlocks(Block& in, Block& out, Model&, const ExtMemIfcSettings& settings) {
  Context* ctx = in.getContext();
  in[A_BLOCK_TYPE] = A_MERIDEL_MM_MASTER_IN_BLOCK;
  out[A_BLOCK_TYPE] = A_MERIDEL_MM_MASTER_OUT_BLOCK;
  for (Block* master : {&in, &out}) {
    (*master)[A_MERIDEL_MM_INTERFACE_NAME] = ValueRefBase<Value>(settings.ifcName);
    (*master)[A_MERIDEL_MM_DATA_WIDTH] = ValueRefBase<Value>(number(settings.dataWidth, ctx));
    (*master)[A_MERIDEL_MM_ADDRESS_WIDTH] =
        ValueRefBase<Value>(number(settings.addrWidth + settings.byteAddrBits, ctx));
    // The parameter stays unset without a burst count, in step with the signal itself, which
    // makeConnections leaves out as well.
    if (settings.burstWidth > 0)
      (*master)[A_MERIDEL_MM_BURSTCOUNT_WIDTH] = ValueRefBase<Value>(number(settings.burstWidth, ctx));
  }
  in[A_BUS_ATBS_ENABLED] = A_TRUE;
  out[A_BUS_ATBS_ENABLED] = A_FALSE;
}

// The clash check sees only the names listed here, so the list must agree with the toMemory calls
// in makeConnections and with the outputs of the structure, conditions included.
std::vector<PureValueRef> ExportExtMemIfcPass::signalsToMemory(const ExtMemIfcSettings& settings) {
  const ValueRefBase<StringValue>& ifc = settings.ifcName;
  std::vector<PureValueRef> names{signalName(A_MERIDEL_MM_ADDRESS, ifc)};
  if (settings.burstWidth > 0) names.push_back(signalName(A_MERIDEL_MM_BURSTCOUNT, ifc));
  if (settings.isWrite) {
    names.push_back(signalName(A_MERIDEL_MM_WRITE, ifc));
    names.push_back(signalName(A_MERIDEL_MM_WRITEDATA, ifc));
    if (settings.byteEnableWidth > 0) names.push_back(signalName(A_MERIDEL_MM_BYTEENABLE, ifc));
  } else {
    names.push_back(signalName(A_MERIDEL_MM_READ, ifc));
  }
  return names;
}

// The counterpart for the fromMemory calls. The wait request is listed for both directions because
// a write can be stalled too, while read data and its valid flag belong to reads alone.
std::vector<PureValueRef> ExportExtMemIfcPass::signalsFromMemory(const ExtMemIfcSettings& settings) {
  const ValueRefBase<StringValue>& ifc = settings.ifcName;
  std::vector<PureValueRef> names{signalName(A_MERIDEL_MM_WAITREQUEST, ifc)};
  if (!settings.isWrite) {
    names.push_back(signalName(A_MERIDEL_MM_READDATA, ifc));
    names.push_back(signalName(A_MERIDEL_MM_READDATAVALID, ifc));
  }
  return names;
}

// Puts the master blocks between the inner block and the boundary of one level. The names must be
// free at this level, which convertBlock has checked; an assignment to a port already in use would
// rebind it.
void ExportExtMemIfcPass::makeConnections(Block& inputs, Block& outputs, Block& in, Block& out, Block& inner,
                                          const ExtMemIfcSettings& settings) {
  const ValueRefBase<StringValue>& ifc = settings.ifcName;
  auto toMemory = [&](const StaticString& key) {
    const PureValueRef n = signalName(key, ifc);
    // The path outwards has two steps under one name: from the inner block into the out block, and
    // from there to the model's output.
    out[n] = *Wire::create(inner, n);
    outputs[n] = *Wire::create(out, n);
  };
  auto fromMemory = [&](const StaticString& key) {
    const PureValueRef n = signalName(key, ifc);
    // Inwards the steps run the other way, from the model's input into the in block and on to the
    // inner block. If that is a model block, its new port meets the input of the same name made
    // inside on the level before.
    in[n] = *Wire::create(inputs, n);
    inner[n] = *Wire::create(in, n);
  };

  toMemory(A_MERIDEL_MM_ADDRESS);
  if (settings.burstWidth > 0) toMemory(A_MERIDEL_MM_BURSTCOUNT);
  fromMemory(A_MERIDEL_MM_WAITREQUEST);
  if (!settings.isWrite) {
    toMemory(A_MERIDEL_MM_READ);
    fromMemory(A_MERIDEL_MM_READDATA);
    fromMemory(A_MERIDEL_MM_READDATAVALID);
  } else {
    toMemory(A_MERIDEL_MM_WRITE);
    toMemory(A_MERIDEL_MM_WRITEDATA);
    if (settings.byteEnableWidth > 0) toMemory(A_MERIDEL_MM_BYTEENABLE);
  }
}

} // namespace vorsk
