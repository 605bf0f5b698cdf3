/*
 * Builds the hardware model of the folded machine from its description: units, storage, program
 * counter, the ROMs that steer them and an optional ready signal. SysGenImpl::generate makes the
 * input unit first, derives the program counter from its packet begin wire, then makes the other
 * units and the storage, and afterwards wires them together. Fu and Si objects are short-lived
 * handles that know which block and port takes an input and which wire carries an output. The ROMs
 * and the program length unit go to the returned MachineImplementation, while the handles are
 * deleted and their blocks stay in the model.
 */
#include "sharemill/backend/system_generator.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "sharemill/core/machine_description.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

using namespace machine_blocks;
using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::Wire;

namespace {

void setParam(Block& block, const vorsk::StaticString& key, const PureValueRef& value) {
  block.setParam(PureValueRef(key), vorsk::ValueRefBase<vorsk::Value>(value));
}

void setParam(Block& block, const vorsk::StaticString& key, const vorsk::StaticString& value) {
  setParam(block, key, PureValueRef(value));
}

// Compares object identity, not contents, so it relies on equal pure values being one shared
// object. An invalid reference matches nothing.
bool is(const PureValueRef& value, const vorsk::StaticString& key) {
  return value.valid() && value.get_ptr() == PureValueRef(key).get_ptr();
}

// A reinterpreting cast to the type whose input is left for the caller.
Block* castBlock(vorsk::Model& model, const std::string& name, const PureValueRef& type) {
  Block* cast = create(model, name, vorsk::A_CAST_BLOCK);
  setParam(*cast, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_REINTERP);
  setParam(*cast, vorsk::A_CAST_OUTPUT_TYPE, type);
  return cast;
}

// A constant of the value in an unsigned type of its width.
Block* constBlock(vorsk::Model& model, const std::string& name, int value) {
  Block* block = create(model, name, vorsk::A_CONST_BLOCK);
  setParam(*block, vorsk::A_CONST_VALUE, number(value));
  // The type depends on the value, so code that changes the value later has to set the type again,
  // as the program length callback does.
  setParam(*block, vorsk::A_CONST_TYPE, ufixed(widthOf(value)));
  return block;
}

// A block of the type reading the wires at its numbered inputs 0, 1, ...
Block* gate(vorsk::Model& model, const std::string& name, const vorsk::StaticString& type,
            const std::vector<Wire*>& inputs) {
  Block* block = create(model, name, type);
  // The position in the list is the port number, which matters for gates that are not symmetric:
  // {pc, last} on a greater-or-equal block tests pc >= last, not the reverse.
  for (std::size_t i = 0; i < inputs.size(); ++i) connect(*block, number(static_cast<int>(i)), *inputs[i]);
  return block;
}

// Entry i names port i of the operation type. The generators index this list and the type's own
// per-port queries with the same i.
std::vector<PureValueRef> inputNamesOf(const OperationType& type) {
  std::vector<PureValueRef> names;
  for (int i = 0; i < type.getNumInputs(); ++i) names.push_back(type.getInputName(i));
  return names;
}

std::vector<PureValueRef> outputNamesOf(const OperationType& type) {
  std::vector<PureValueRef> names;
  for (int i = 0; i < type.getNumOutputs(); ++i) names.push_back(type.getOutputName(i));
  return names;
}

PureValueRef wordType(int wordSize) { return ufixed(wordSize); }

// The multiplexer in front of a data input with several drivers, made on
// the second driver: input i is driver i. Returns its output wire.
Wire* driversMux(Block*& mux, vorsk::Model& model, const std::string& name, const std::vector<Wire*>& drivers) {
  // The caller keeps the mux pointer, so a third driver extends the same block: inputs 0 and 1 are
  // connected again to the wires they had and input 2 is new. Driver order must therefore stay
  // stable, because the select ROM refers to these numbers.
  if (!mux) mux = create(model, name, vorsk::A_MUX_BLOCK);
  for (std::size_t i = 0; i < drivers.size(); ++i) connect(*mux, number(static_cast<int>(i)), *drivers[i]);
  return primOut(*mux);
}

} // namespace

// ---------------------------------------------------------------- units

Fu::Fu(const FuDescription& description, std::string name, Block& block, const std::vector<Wire*>& outputWires,
       const std::vector<PureValueRef>& inputKeys, const std::vector<Block*>& inputBlocks)
    : m_fud(description), m_name(std::move(name)), m_block(block), m_inputKeys(inputKeys),
      m_inputBlocks(inputBlocks), m_outputWires(outputWires) {
  // Outputs have to be complete, one wire for each output of the type. Inputs are checked just for
  // matching lists, since an input unit is built with both lists empty.
  ZARN_ASSERT(static_cast<int>(m_outputWires.size()) == description.getOpType().getNumOutputs(), nullptr);
  ZARN_ASSERT(m_inputKeys.size() == m_inputBlocks.size(), nullptr);
}

Fu::~Fu() = default;

Block* Fu::getBlock() { return &m_block; }

// Connects the wire to the block and port recorded for this input, which is the operation itself
// for a register-free input and port 0 of a cast or terminal in front of it otherwise or in an
// output unit. A unit built without input keys stops at the second assertion.
void Fu::setDriving(int input, Wire* wire) {
  ZARN_ASSERT(input >= 0 && input < m_fud.getOpType().getNumInputs(), nullptr);
  ZARN_ASSERT(input < static_cast<int>(m_inputKeys.size()), "the unit's inputs are not driven");
  ZARN_ASSERT(wire != nullptr, nullptr);
  connect(*m_inputBlocks[static_cast<std::size_t>(input)], m_inputKeys[static_cast<std::size_t>(input)], *wire);
}

Wire* Fu::getWire(int output) {
  ZARN_ASSERT(output >= 0 && output < static_cast<int>(m_outputWires.size()), nullptr);
  return m_outputWires[static_cast<std::size_t>(output)];
}

// Finds the wire that marks the start of a packet. A type without a packet begin output uses its
// valid output instead, so each valid sample then counts as a packet of its own. OutputFuGenerator
// applies the matching rule to the output's ports.
Wire* InputFu::getPacketBeginWire() {
  const OperationType type = m_fud.getOpType();
  PureValueRef wirePacketBeginRef;
  for (int i = 0; i < type.getNumOutputs(); ++i)
    if (is(type.getOutputName(i), vorsk::A_WIRE_PACKET_BEGIN)) wirePacketBeginRef = type.getOutputName(i);
  if (!wirePacketBeginRef.valid()) wirePacketBeginRef = PureValueRef(vorsk::A_WIRE_VALID);
  ZARN_ASSERT(wirePacketBeginRef.valid(), nullptr);
  return getWire(type.getOutputNumber(wirePacketBeginRef));
}

// The ready port is optional and is described by a parameter of the operation type whose value is
// the port's name. Both ready methods assert that the parameter was present, so the machine
// description's ready flag must agree with the output unit's type.
OutputFu::OutputFu(const FuDescription& description, std::string name, Block& block,
                   const std::vector<Wire*>& outputWires, const std::vector<PureValueRef>& inputKeys,
                   const std::vector<Block*>& inputBlocks)
    : Fu(description, std::move(name), block, outputWires, inputKeys, inputBlocks) {
  const OperationType type = description.getOpType();
  const PureValueRef key(vorsk::A_OUTPUT_READY_PORT_NAME);
  m_hasReadyPort = type.isParam(key);
  if (m_hasReadyPort) m_readySignalPortName = PureValueRef(type.getParamValue(key));
}

PureValueRef OutputFu::getReadySignalPortName() const {
  ZARN_ASSERT(m_hasReadyPort, nullptr);
  return m_readySignalPortName;
}

void OutputFu::setReadySignalDriving(Wire* driving) {
  ZARN_ASSERT(m_hasReadyPort, nullptr);
  connect(*getBlock(), m_readySignalPortName, *driving);
}

FuGenerator::~FuGenerator() = default;

DefaultFuGenerator::DefaultFuGenerator(const FuDescription& description)
    : FuGenerator(description), m_outputNames(outputNamesOf(description.getOpType())),
      m_inputNames(inputNamesOf(description.getOpType())), m_opType(description.getOpType()) {}

// Creates the operation with the parameters of its type, then wraps its ports. The recorded keys
// and blocks say where setDriving must connect later; the recorded outputs are the wires that
// storage will read. An input block yields an InputFu, which the program counter needs.
Fu* DefaultFuGenerator::generate(vorsk::Model* model, const DelayInformation& delays) {
  Block* op = Block::create(*model, m_fud.getName());
  op->setParam(PureValueRef(vorsk::A_BLOCK_TYPE), vorsk::ValueRefBase<vorsk::Value>(m_opType.getBlockTypeRef()));
  const bool modelBlock = is(m_opType.getBlockTypeRef(), vorsk::A_MODEL_BLOCK);
  for (const PureValueRef& p : m_opType.getParamsList()) {
    vorsk::ValueRefBase<vorsk::Value> v = m_opType.getParamValue(p);
    if (modelBlock && is(p, vorsk::A_MODEL_NODE)) {
      // Every unit gets its own copy of the nested model.
      const auto* node = dynamic_cast<const vorsk::NodeValue*>(v.get_ptr());
      const auto* nested = node ? dynamic_cast<const vorsk::Model*>(node->getNode()) : nullptr;
      ZARN_ASSERT(nested != nullptr, "the model block's node is a model");
      vorsk::Model* clone = vorsk::VorskUtils::cloneModel(model->getDesign(), *nested, nullptr);
      v = vorsk::NodeValue::get(clone);
    }
    op->setParam(p, v);
  }
  std::vector<PureValueRef> keys;
  std::vector<Block*> blocks;
  for (int i = 0; i < m_opType.getNumInputs(); ++i) {
    const PureValueRef& name = m_inputNames[static_cast<std::size_t>(i)];
    // A register-free input is driven directly on the operation's named port. Other inputs get a
    // cast that enforces the declared type, so their driver arrives at port 0 of the cast.
    if (m_opType.getInputIsRegisterFree(i)) {
      keys.push_back(name);
      blocks.push_back(op);
      continue;
    }
    Block* cast = castBlock(*model, "castInBlock", m_opType.getInputType(i));
    connect(*op, name, *primOut(*cast));
    keys.push_back(number(0));
    blocks.push_back(cast);
  }
  std::vector<Wire*> outputs;
  for (int j = 0; j < m_opType.getNumOutputs(); ++j) {
    Wire* w = Wire::create(*op, m_outputNames[static_cast<std::size_t>(j)]);
    // A register-free output is handed on raw. The others are cast to their declared type and then
    // delayed by the latency given for the operation type, so that all delayed outputs of one unit
    // appear equally late.
    if (m_opType.getOutputIsRegisterFree(j)) {
      outputs.push_back(w);
      continue;
    }
    Wire* cast = reinterpret(*w, m_opType.getOutputType(j), "castOutBlock");
    outputs.push_back(delay(*model, "delayRepresentation", delays.getDelay(m_opType), *cast));
  }
  const std::string name = m_fud.getName()->toString();
  if (is(m_opType.getBlockTypeRef(), vorsk::A_INPUT_BLOCK)) return new InputFu(m_fud, name, *op, outputs, {}, {});
  return new Fu(m_fud, name, *op, outputs, keys, blocks);
}

OutputFuGenerator::OutputFuGenerator(const FuDescription& description, int numChannels, bool latchOutputs)
    : FuGenerator(description), m_inputNames(inputNamesOf(description.getOpType())),
      m_opType(description.getOpType()), m_numChannels(numChannels), m_latchOutputs(latchOutputs) {}

// Builds the output unit and, when latching is on, a hold circuit for each data input that is not
// register-free. The delay information is not used, and the unit gets an empty output list because
// it drives no storage.
Fu* OutputFuGenerator::generate(vorsk::Model* model, const DelayInformation&) {
  Block* out = Block::create(*model, m_fud.getName());
  out->setParam(PureValueRef(vorsk::A_BLOCK_TYPE), vorsk::ValueRefBase<vorsk::Value>(m_opType.getBlockTypeRef()));
  for (const PureValueRef& p : m_opType.getParamsList()) out->setParam(p, m_opType.getParamValue(p));
  // The valid port takes over the role of packet begin when the type has no packet begin port.
  // This is settled before the port loop, so the result does not depend on the order of the ports.
  bool validIsPacketBegin = true;
  for (const PureValueRef& n : m_inputNames)
    if (is(n, vorsk::A_PORT_PACKET_BEGIN)) validIsPacketBegin = false;

  std::vector<PureValueRef> keys;
  std::vector<Block*> blocks;
  std::vector<Block*> latchMuxes;
  Wire* latchEnable = nullptr;
  for (int i = 0; i < m_opType.getNumInputs(); ++i) {
    const PureValueRef& n = m_inputNames[static_cast<std::size_t>(i)];
    const bool registerFree = m_opType.getInputIsRegisterFree(i);
    Wire* t = nullptr;
    // Both cases leave a block whose port 0 the unit's driver will feed later and a wire t that
    // already exists. The output and the latch logic can thus be wired before the driving storage
    // is known.
    if (registerFree) {
      Block* terminal = create(*model, "outterminalblock", vorsk::A_TERMINAL_BLOCK);
      t = Wire::create(*terminal, number(0));
      keys.push_back(number(0));
      blocks.push_back(terminal);
    } else {
      Block* cast = castBlock(*model, "castInBlock", m_opType.getInputType(i));
      t = primOut(*cast);
      keys.push_back(number(0));
      blocks.push_back(cast);
    }
    if (!m_latchOutputs) {
      connect(*out, n, *t);
      continue;
    }
    if (is(n, vorsk::A_PORT_PACKET_BEGIN)) {
      ZARN_ASSERT(!validIsPacketBegin, nullptr);
      // With one channel, packet begin itself is the select: 1 takes the live value, 0 the held
      // one.
      if (m_numChannels <= 1) {
        latchEnable = t;
      } else {
        // The packet tracker: E(c) = not P(c) and (P(c - N) or E(c - 1)).
        Wire* pastEnd = delay(*model, "delayPacketBeginToPastEndBlock", m_numChannels, *t);
        // The two NOR gates form the formula above. With N = 4 and a packet begin at cycle 0, the
        // enable is 0 in cycles 0 to 3, becomes 1 at cycle 4 through the delayed begin, and stays
        // 1 through the feedback until the next begin. A begin at cycle 4 itself forces it to 0,
        // so packets may follow back to back.
        Block* nor2 = create(*model, "nor2Block", vorsk::A_NOR_BLOCK);
        Wire* enable = primOut(*nor2);
        // The one-cycle delay keeps the feedback from being a combinational loop, and the cast
        // gives the fed-back wire the type of the packet begin input.
        Wire* feedback = delay(*model, "notProcessingFeedbackBlock", 1, *enable);
        Wire* cast = reinterpret(*feedback, m_opType.getInputType(i), "feedbackCastBlock");
        Block* nor1 = gate(*model, "nor1Block", vorsk::A_NOR_BLOCK, {pastEnd, cast});
        connect(*nor2, number(0), *t);
        connect(*nor2, number(1), *primOut(*nor1));
        latchEnable = enable;
      }
      connect(*out, n, *t);
    } else if (validIsPacketBegin && is(n, vorsk::A_PORT_VALID)) {
      // Using valid as the enable marks single samples, not the span of a packet, so this path
      // accepts exactly one channel.
      ZARN_ASSERT(m_numChannels == 1, nullptr);
      latchEnable = t;
      connect(*out, n, *t);
    } else if (registerFree) {
      connect(*out, n, *t);
    } else {
      // The latch: live data on one port, the value held one cycle on the
      // other.
      Block* mux = create(*model, "latchMuxBlock", vorsk::A_MUX_BLOCK);
      // The mux output wire is needed before the inputs are connected, because the held value is
      // that same output one cycle later. While the held side is selected, the value circulates
      // unchanged.
      Wire* muxOut = primOut(*mux);
      Wire* held = delay(*model, "latchDelayBlock", 1, *muxOut);
      Wire* cast = reinterpret(*held, m_opType.getInputType(i), "latchCastBlock");
      // The polarity follows the meaning of the select. For one channel, 1 means a new sample, so
      // live data sits on input 1. For several channels, 1 means the packet is past its end, so
      // live data sits on input 0 and the held value on input 1. Changing one side without the
      // other would swap live and held data.
      const bool oneChannel = m_numChannels <= 1;
      connect(*mux, number(oneChannel ? 1 : 0), *t);
      connect(*mux, number(oneChannel ? 0 : 1), *cast);
      latchMuxes.push_back(mux);
      connect(*out, n, *muxOut);
    }
  }
  // The selects are connected after the loop because the port that supplies the enable may come
  // after data ports in the type's order. Latching needs a packet begin or valid port; without one
  // the assertion stops generation.
  if (m_latchOutputs) {
    ZARN_ASSERT(latchEnable != nullptr, nullptr);
    for (Block* mux : latchMuxes) connect(*mux, vorsk::A_MUX_PORT_SELECT, *latchEnable);
  }
  return new OutputFu(m_fud, m_fud.getName()->toString(), *out, {}, keys, blocks);
}

ConstRomFuGenerator::ConstRomFuGenerator(const ConstRomFuDescription& description)
    : FuGenerator(description), m_constRomDescription(description),
      m_outputNames(outputNamesOf(description.getOpType())), m_inputNames(inputNamesOf(description.getOpType())),
      m_opType(description.getOpType()) {}

// The unit's single input is the program counter, connected here rather than by the interconnect,
// so setProgramCounterWire has to be called first. The output cast is created ahead of the table
// because generateRomBlock is given the block and port to drive. The resulting ROM is kept for
// getRom, which the caller reads before it deletes this generator.
Fu* ConstRomFuGenerator::generate(vorsk::Model* model, const DelayInformation&) {
  ZARN_ASSERT(m_inputNames.size() == 1, nullptr);
  ZARN_ASSERT(m_outputNames.size() == 1, nullptr);
  ZARN_ASSERT(m_programCounterWire != nullptr, "the program counter is set before generation");
  Block* castIn = castBlock(*model, "castInBlock", m_opType.getInputType(0));
  connect(*castIn, number(0), *m_programCounterWire);
  Block* castOut = castBlock(*model, "castOutBlock", m_opType.getOutputType(0));
  // The programmer writes each constant at the step its reader reads it,
  // and the table is read in the step it addresses: the unit's output
  // carries no delay, whatever the delay of the table's operation type.
  Wire* output = delay(*model, "delayRepresentation", 0, *primOut(*castOut));
  Block* lut = nullptr;
  m_rom = generateRomBlock(*m_constRomDescription.getRomDescription(), model, primOut(*castIn), castOut, number(0),
                           &lut);
  setParam(*lut, vorsk::A_LUT_TYPE, m_opType.getOutputType(0));
  return new Fu(m_fud, m_fud.getName()->toString(), *lut, {output}, {number(0)}, {castIn});
}

// Chooses the generator from the block type first and from the description's class second. Input
// units also end in the default generator, which returns an InputFu for them. The caller owns the
// result.
FuGenerator* FuGeneratorFactory::newFuGenerator(const FuDescription& description, int numChannels,
                                                bool latchOutputs) {
  if (is(description.getOpType().getBlockTypeRef(), vorsk::A_OUTPUT_BLOCK))
    return new OutputFuGenerator(description, numChannels, latchOutputs);
  if (const auto* constRom = dynamic_cast<const ConstRomFuDescription*>(&description))
    return new ConstRomFuGenerator(*constRom);
  return new DefaultFuGenerator(description);
}

// ---------------------------------------------------------------- storage

Si::~Si() = default;
SiGenerator::~SiGenerator() = default;

FeedthroughSi::FeedthroughSi(const SiFeedthroughDescription& description, Block& inputBlock, Wire* output)
    : Si(description), m_inputBlock(inputBlock), m_output(output) {}

void FeedthroughSi::setDriving(int input, Wire* driving) {
  ZARN_ASSERT(input == 0, nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  connect(m_inputBlock, number(0), *driving);
  m_drivingWireSet = true;
}

// Accepts a single driver, since a feed-through has no mux to choose between several. A second
// call fails on the flag that setDriving has set.
void FeedthroughSi::addDriving(int input, Wire* driving) {
  ZARN_ASSERT(!m_drivingWireSet, nullptr);
  setDriving(input, driving);
}

Block* FeedthroughSi::getInputMuxBlock(int) {
  ZARN_ASSERT(false, "a feed-through has no input mux");
  return nullptr;
}

Wire* FeedthroughSi::getWire(int) { return m_output; }

Block& FeedthroughSi::getInputBlock(int input) {
  ZARN_ASSERT(input == 0, nullptr);
  return m_inputBlock;
}

PureValueRef FeedthroughSi::getInputPortName(int input) {
  ZARN_ASSERT(input == 0, nullptr);
  return number(0);
}

DelayChainSi::DelayChainSi(const DelayChainDescription& description, Block& inputBlock, std::vector<Wire*> tapOuts)
    : Si(description), m_description(description), m_inputBlock(inputBlock), m_tapOuts(std::move(tapOuts)) {}

// Resets the driver list to this one wire, which becomes driver 0 if more are added. The cast to
// an unsigned word lets drivers of different types share the chain.
void DelayChainSi::setDriving(int input, Wire* driving) {
  ZARN_ASSERT(input == 0, nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  Wire* cast = reinterpret(*driving, wordType(m_description.getWordSize()));
  connect(m_inputBlock, number(0), *cast);
  m_drivingWireSet = true;
  m_drivers.assign(1, cast);
}

// The first driver goes straight to the chain. From the second on, the chain's input is moved to
// the output of a mux that carries the whole list, with driver 0 on input 0. This relies on
// connect replacing the earlier connection of a port.
void DelayChainSi::addDriving(int input, Wire* driving) {
  if (!m_drivingWireSet) {
    setDriving(input, driving);
    return;
  }
  ZARN_ASSERT(input == 0, nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  m_drivers.push_back(reinterpret(*driving, wordType(m_description.getWordSize())));
  connect(m_inputBlock, number(0), *driversMux(m_drivingMux, m_inputBlock.getModel(), "delaychainmux", m_drivers));
}

// The mux exists after two or more addDriving calls; with a single driver there is nothing to
// select and the assertion fails.
Block* DelayChainSi::getInputMuxBlock(int input) {
  ZARN_ASSERT(input == 0, nullptr);
  ZARN_ASSERT(m_drivingMux != nullptr, nullptr);
  return m_drivingMux;
}

Wire* DelayChainSi::getWire(int output) {
  ZARN_ASSERT(output >= 0 && output < static_cast<int>(m_tapOuts.size()), nullptr);
  return m_tapOuts[static_cast<std::size_t>(output)];
}

Block& DelayChainSi::getInputBlock(int input) {
  ZARN_ASSERT(input == 0, nullptr);
  return m_inputBlock;
}

PureValueRef DelayChainSi::getInputPortName(int input) {
  ZARN_ASSERT(input == 0, nullptr);
  return number(0);
}

// The two lists are indexed differently: the specified flags count from the first data input,
// while the drivers are stored under the full input number, whose select entry stays null.
RegisterSi::RegisterSi(const RegisterDescription& description, Block& boundary, Wire* output)
    : Si(description), m_registerDescription(description), m_boundary(boundary), m_output(output),
      m_drivingWiresSpecified(static_cast<std::size_t>(description.numDataInputs()), false),
      m_drivers(static_cast<std::size_t>(description.numInputs()), nullptr) {}

void RegisterSi::setDriving(int input, Wire* driving) {
  ZARN_ASSERT(input >= 0 && input < m_registerDescription.numInputs(), nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  // The write select is passed on without a cast, because it is a mux index and not a stored word.
  if (input == RegisterDescription::WRITE_SELECT_INPUT) {
    connect(m_boundary, number(input), *driving);
    return;
  }
  Wire* cast = reinterpret(*driving, wordType(m_registerDescription.getWordSize()));
  connect(m_boundary, number(input), *cast);
  m_drivingWiresSpecified[static_cast<std::size_t>(input - RegisterDescription::DATA0_INPUT)] = true;
  m_drivers[static_cast<std::size_t>(input)] = cast;
}

// Each data input of a register takes one driver, since the register's own mux already chooses
// between its data inputs. Several writers therefore need several data inputs, and a second driver
// on the same input is refused.
void RegisterSi::addDriving(int input, Wire* driving) {
  ZARN_ASSERT(input >= RegisterDescription::DATA0_INPUT &&
                  input < RegisterDescription::DATA0_INPUT + m_registerDescription.numDataInputs(),
              nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  const std::size_t dataInputIndex = static_cast<std::size_t>(input - RegisterDescription::DATA0_INPUT);
  ZARN_ASSERT(!m_drivingWiresSpecified[dataInputIndex], nullptr);
  setDriving(input, driving);
}

Block* RegisterSi::getInputMuxBlock(int) {
  ZARN_ASSERT(false, "a register has no input mux");
  return nullptr;
}

Wire* RegisterSi::getWire(int output) {
  ZARN_ASSERT(output == 0, nullptr);
  return m_output;
}

Block& RegisterSi::getInputBlock(int input) {
  ZARN_ASSERT(input >= 0 && input < m_registerDescription.numInputs(), nullptr);
  return m_boundary;
}

PureValueRef RegisterSi::getInputPortName(int input) {
  ZARN_ASSERT(input >= 0 && input < m_registerDescription.numInputs(), nullptr);
  return number(input);
}

// The order of the ports is the input numbering of the description: data, write enable, address 1,
// address 2. Data goes to the delay in front of the memory, the other three to the memory itself.
DualMemSi::DualMemSi(const DualMemDescription& description, Block& memory, Block& dataDelay, Wire* read1,
                     Wire* read2)
    : Si(description), m_description(description), m_memory(memory),
      m_ports{vorsk::MaybePort(dataDelay, number(0)),
              vorsk::MaybePort(memory, PureValueRef(vorsk::A_DUAL_MEM_PORT_WRITE1_EN)),
              vorsk::MaybePort(memory, PureValueRef(vorsk::A_DUAL_MEM_PORT_ADDR1)),
              vorsk::MaybePort(memory, PureValueRef(vorsk::A_DUAL_MEM_PORT_ADDR2))},
      m_read1(read1), m_read2(read2) {}

// Covers the control inputs alone. Data, input 0, must come through addDriving, which casts it and
// keeps the driver list.
void DualMemSi::setDriving(int input, Wire* driving) {
  ZARN_ASSERT(input >= 1 && input < DualMemDescription::NUM_INPUTS, nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  m_ports[static_cast<std::size_t>(input)].setWire(*driving);
}

// The first driver feeds the data delay directly; a second one creates the mux and moves the
// delay's input to its output. Later drivers extend that mux in call order.
void DualMemSi::addDriving(int input, Wire* driving) {
  ZARN_ASSERT(input == DualMemDescription::DATA_INPUT, nullptr);
  ZARN_ASSERT(driving != nullptr, nullptr);
  Wire* cast = reinterpret(*driving, wordType(m_description.getWordSize()));
  m_drivers.push_back(cast);
  if (m_drivers.size() == 1) {
    m_ports[0].setWire(*cast);
    return;
  }
  m_ports[0].setWire(*driversMux(m_drivingDataMux, m_memory.getModel(), "dualmemdatamux", m_drivers));
}

Block* DualMemSi::getInputMuxBlock(int input) {
  ZARN_ASSERT(input == DualMemDescription::DATA_INPUT, nullptr);
  ZARN_ASSERT(m_drivingDataMux != nullptr, nullptr);
  return m_drivingDataMux;
}

// Output 0 is the read data of port 1, which shares its address with the write, and output 1 is
// the read data of port 2.
Wire* DualMemSi::getWire(int output) {
  ZARN_ASSERT(output == 0 || output == 1, nullptr);
  return output == 0 ? m_read1 : m_read2;
}

Block& DualMemSi::getInputBlock(int input) {
  ZARN_ASSERT(input >= 1 && input < DualMemDescription::NUM_INPUTS, nullptr);
  return m_memory;
}

PureValueRef DualMemSi::getInputPortName(int input) {
  ZARN_ASSERT(input >= 1 && input < DualMemDescription::NUM_INPUTS, nullptr);
  return m_ports[static_cast<std::size_t>(input)].getName();
}

Si* SiFeedthroughGenerator::generate(vorsk::Model& model) {
  Block* terminal = create(model, "feedthroughstoragenoop", vorsk::A_TERMINAL_BLOCK);
  Wire* o = Wire::create(*terminal, number(0));
  // In the register-free domain the wire keeps its own type; elsewhere it is cast to the unsigned
  // word like the outputs of the other storage kinds.
  if (!m_description->getOnRegisterFreeDomain()) o = reinterpret(*o, wordType(m_description->getWordSize()));
  return new FeedthroughSi(*m_description, *terminal, o);
}

// The taps are built in ascending order of their offsets, each on its own
// port, so that a chain whose taps were added out of order never gets a
// delay of negative length.
Si* DelayChainSiGenerator::generate(vorsk::Model& model) {
  Block* terminal = create(model, "delaychainnoop", vorsk::A_TERMINAL_BLOCK);
  Wire* c = Wire::create(*terminal, number(0));
  // Sorting indices instead of offsets keeps each tap at its original output number. Offsets {5,
  // 2, 3} are visited as 2, 3, 5 with delays of 2, 1 and 2, and the results land in taps[1],
  // taps[2] and taps[0]. Equal offsets give a delay of 0 between them.
  const std::vector<int> offsets = m_description->getTapOffsets();
  std::vector<std::size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
  std::vector<Wire*> taps(offsets.size(), nullptr);
  int previous = 0;
  for (std::size_t k : order) {
    // The chain continues from the delayed wire itself; the cast hangs off it as a side branch for
    // the tap.
    c = delay(model, "delaychaindelay", offsets[k] - previous, *c);
    taps[k] = reinterpret(*c, wordType(m_description->getWordSize()));
    previous = offsets[k];
  }
  return new DelayChainSi(*m_description, *terminal, taps);
}

// Builds a register whose select is 0 to hold and i to take data input i. The output is the mux
// and not the delay, so a value written in cycle 4 is readable in cycle 4 and repeats from cycle 5
// on while the select is 0.
Si* RegisterGenerator::generate(vorsk::Model& model) {
  const int n = m_description->numDataInputs();
  // The boundary's port numbers must match the input numbers that RegisterSi connects: select at
  // 0, data from 1 to n.
  Block* boundary = create(model, "regSiBoundary", vorsk::A_BOUNDARY_BLOCK);
  Wire* sel = Wire::create(*boundary, number(0));
  std::vector<Wire*> data;
  for (int i = 1; i <= n; ++i) data.push_back(Wire::create(*boundary, number(i)));
  Block* delayBlock = create(model, "regSiDelayBlock", vorsk::A_DELAY_BLOCK);
  setParam(*delayBlock, vorsk::A_DELAY_LENGTH, number(1));
  // The delay's output is taken before its input exists because the two blocks form a loop. The
  // last connect closes it with the cast output, which also fixes the type of the stored word.
  Wire* q = primOut(*delayBlock);
  Block* mux = create(model, "regSiMuxBlock", vorsk::A_MUX_BLOCK);
  connect(*mux, vorsk::A_MUX_PORT_SELECT, *sel);
  connect(*mux, number(0), *q);
  for (int i = 1; i <= n; ++i) connect(*mux, number(i), *data[static_cast<std::size_t>(i - 1)]);
  Wire* out = reinterpret(*primOut(*mux), wordType(m_description->getWordSize()));
  connect(*delayBlock, number(0), *out);
  return new RegisterSi(*m_description, *boundary, out);
}

Si* DualMemSiGenerator::generate(vorsk::Model& model) {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  const PureValueRef word = wordType(m_description->getWordSize());
  Block* memory = create(model, "dualmemstorage", vorsk::A_DUAL_MEM_BLOCK);
  // The memory starts with one zero for each word of the described size.
  const std::vector<PureValueRef> zeros(static_cast<std::size_t>(m_description->getMemorySize()), number(0));
  setParam(*memory, vorsk::A_DUAL_MEM_DATA, vorsk::PureTupleValue::get(zeros, ctx));
  setParam(*memory, vorsk::A_DUAL_MEM_TYPE_DATA1, word);
  setParam(*memory, vorsk::A_DUAL_MEM_RW_CONFLICT_MODE, vorsk::A_DUAL_MEM_RW_CONFLICT_IGNORE);
  Wire* r1 = Wire::create(*memory, PureValueRef(vorsk::A_DUAL_MEM_WIRE_DATA1));
  Wire* r2 = Wire::create(*memory, PureValueRef(vorsk::A_DUAL_MEM_WIRE_DATA2));
  Block* dataDelay = create(model, "dualMemDelay", vorsk::A_DELAY_BLOCK);
  // Write data reaches the memory three cycles after it enters this block, while the write enable
  // and the addresses get no delay here. Changing the length shifts the data against them, so the
  // control programs would have to move too.
  setParam(*dataDelay, vorsk::A_DELAY_LENGTH, number(3));
  connect(*memory, vorsk::A_DUAL_MEM_PORT_DATA1, *primOut(*dataDelay));
  return new DualMemSi(*m_description, *memory, *dataDelay, reinterpret(*r1, word), reinterpret(*r2, word));
}

// The static casts trust the type code: a description whose code does not match its class would be
// misread without any error. The caller owns the result.
SiGenerator* SiGeneratorFactory::newSiGenerator(const SiDescription& description) {
  switch (description.getStorageImplementationType()) {
  case SI_DUAL_MEM: return new DualMemSiGenerator(static_cast<const DualMemDescription&>(description));
  case SI_FEEDTHROUGH: return new SiFeedthroughGenerator(static_cast<const SiFeedthroughDescription&>(description));
  case SI_DELAY_CHAIN: return new DelayChainSiGenerator(static_cast<const DelayChainDescription&>(description));
  case SI_REGISTER: return new RegisterGenerator(static_cast<const RegisterDescription&>(description));
  default: ZARN_ASSERT(false, "Code should be unreachable"); return nullptr;
  }
}

// ---------------------------------------------------------------- program counter

void SysGenImpl::SysGenProgramLengthChangeCallback::addConstBlock(Block* block, int offset) {
  m_constBlocks.push_back(block);
  m_programLengthOffsets.push_back(offset);
}

// Adapts the generated counter and its constants when the program length changes. For a length of
// 6, the constants with offsets 1, 0 and -1 become 7, 6 and 5, and the counter gets initial value
// 6 and limit 7. The registered blocks must still exist in the model when this runs.
void SysGenImpl::SysGenProgramLengthChangeCallback::operator()(int programLength) {
  if (m_programCounter) {
    setParam(*m_programCounter, vorsk::A_LD_COUNTER_INITIAL, number(programLength));
    setParam(*m_programCounter, vorsk::A_LD_COUNTER_LIMIT, number(programLength + 1));
  }
  ZARN_ASSERT(m_constBlocks.size() == m_programLengthOffsets.size(), nullptr);
  for (std::size_t k = 0; k < m_constBlocks.size(); ++k) {
    const int c = programLength + m_programLengthOffsets[k];
    setParam(*m_constBlocks[k], vorsk::A_CONST_VALUE, number(c));
    // A new value can need another width, as when 7 becomes 8, so the type is set together with
    // the value.
    setParam(*m_constBlocks[k], vorsk::A_CONST_TYPE, ufixed(widthOf(c)));
  }
}

// Builds a counter that runs through the steps 0 to L - 1 for a packet and rests at L. A packet
// begin loads 0, but just when the load is allowed: before the system has started, or once the
// last step has been reached. loadAllow is written just when a ready signal is wanted, so the
// caller must not read it otherwise.
Wire* SysGenImpl::generateProgramCounter(vorsk::Model& model, InputFu& inputUnit, bool hasReadySignal,
                                         Wire** loadAllow, ProgramLengthUnit** lengthUnit) const {
  const int L = m_programLength;
  auto* unit = new ProgramLengthUnit(L);
  *lengthUnit = unit;
  auto* callback = new SysGenProgramLengthChangeCallback();
  unit->addProgramLengthChangeCallback(callback);
  Wire* packetBegin = inputUnit.getPacketBeginWire();

  Block* castPb = create(model, "castPacketBegin", vorsk::A_CAST_BLOCK);
  // This cast converts the value instead of reinterpreting it, giving one unsigned bit for the
  // gates below.
  setParam(*castPb, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  setParam(*castPb, vorsk::A_CAST_OUTPUT_TYPE, ufixed(1));
  connect(*castPb, number(0), *packetBegin);
  Wire* pb = primOut(*castPb);
  Block* loadStep = constBlock(model, "pcLoadStepConst", 1);
  Block* loadValue = constBlock(model, "pcLoadValueConst", 0);
  // The limit is one above the idle value, so L itself is a value the counter can hold. It exists
  // both as a constant on the limit port and as a block parameter, and the callback updates the
  // two together.
  Block* loadLimit = constBlock(model, "pcLoadLimitConst", L + 1);
  callback->addConstBlock(loadLimit, 1);
  Block* counter = create(model, "programCounter", vorsk::A_LD_COUNTER_BLOCK);
  setParam(*counter, vorsk::A_LD_COUNTER_STEP, number(1));
  setParam(*counter, vorsk::A_LD_COUNTER_LIMIT, number(L + 1));
  setParam(*counter, vorsk::A_LD_COUNTER_INITIAL, number(L));
  connect(*counter, vorsk::A_LD_COUNTER_PORT_INITIAL, *primOut(*loadValue));
  connect(*counter, vorsk::A_LD_COUNTER_PORT_STEP, *primOut(*loadStep));
  connect(*counter, vorsk::A_LD_COUNTER_PORT_LIMIT, *primOut(*loadLimit));
  Wire* pc = primOut(*counter);
  callback->setProgramCounter(counter);

  // A sticky flag: st is the current packet begin or the flag's previous value, so once set it
  // stays set. sp is its value one cycle ago, and the cast fixes the loop's type to one bit.
  Block* startedDelay = create(model, "systemStartedDelay", vorsk::A_DELAY_BLOCK);
  setParam(*startedDelay, vorsk::A_DELAY_LENGTH, number(1));
  Wire* sp = primOut(*startedDelay);
  Block* startedOr = gate(model, "systemStartedOr", vorsk::A_OR_BLOCK, {pb, sp});
  Block* startedCast = castBlock(model, "systemStartedCastBlock", ufixed(1));
  connect(*startedCast, number(0), *primOut(*startedOr));
  Wire* st = primOut(*startedCast);
  connect(*startedDelay, number(0), *st);

  Block* idleValue = constBlock(model, "pcIdleValueConst", L);
  callback->addConstBlock(idleValue, 0);
  Block* inIdle = gate(model, "pcInIdleCmpBlock", vorsk::A_CMP_NE_BLOCK, {primOut(*idleValue), pc});
  Block* notIdleCast = castBlock(model, "idleTypeEnforcingCastBlock", ufixed(1));
  connect(*notIdleCast, number(0), *primOut(*inIdle));
  // The idle test acts one cycle late, which puts a register between the counter's output and its
  // enable. The counter advances if the system has started and the counter was not at L in the
  // previous cycle.
  Wire* ni = delay(model, "pcNotIdleDelayBlock", 1, *primOut(*notIdleCast));
  Block* enable = gate(model, "enableAnd", vorsk::A_AND_BLOCK, {st, ni});
  connect(*counter, vorsk::A_LD_COUNTER_PORT_ENABLE, *primOut(*enable));

  // Loading is allowed from the last step on, so packets can follow each other without an idle
  // gap. With L = 4 the comparison holds at 3 and at 4 and reaches the load gate one cycle later.
  // For L = 1 the threshold is 0.
  Block* lastStep = constBlock(model, "pcLoadCmpValueConst", L > 1 ? L - 1 : 0);
  callback->addConstBlock(lastStep, -1);
  Block* atLast = gate(model, "pcLoadAllowCmpBlock", vorsk::A_CMP_GE_BLOCK, {pc, primOut(*lastStep)});
  Block* atLastCast = castBlock(model, "loadTypeEnforcingCastBlock", ufixed(1));
  connect(*atLastCast, number(0), *primOut(*atLast));
  Wire* lp = delay(model, "loadAllowDelayBlock", 1, *primOut(*atLastCast));
  // The previous value of the started flag is used, because the current one is already high in the
  // cycle of the first packet begin and would block the first load.
  Block* notStarted = gate(model, "systemNotStartedPrevBlock", vorsk::A_NOT_BLOCK, {sp});
  Block* allowOr = gate(model, "loadAllowOrBlock", vorsk::A_OR_BLOCK, {primOut(*notStarted), lp});
  Wire* la = primOut(*allowOr);
  Block* load = gate(model, "loadSetAndBlock", vorsk::A_AND_BLOCK, {la, pb});
  connect(*counter, vorsk::A_LD_COUNTER_PORT_LOAD, *primOut(*load));
  if (hasReadySignal) *loadAllow = la;
  return pc;
}

// ---------------------------------------------------------------- ready signal

Wire* SysGenImpl::generateReadySignal(vorsk::Model& model, Wire* packetBegin, Wire* loadAllow) const {
  Block* unschedHack = gate(model, "unschedHackBlock", vorsk::A_UNSCHED_BLOCK, {loadAllow});
  Wire* lu = Wire::create(*unschedHack, number(0));
  Block* convert = create(model, "oneBitPacketBeginConvert", vorsk::A_CAST_BLOCK);
  setParam(*convert, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
  setParam(*convert, vorsk::A_CAST_OUTPUT_TYPE, ufixed(1));
  connect(*convert, number(0), *packetBegin);
  Block* pbUnsched = gate(model, "packetBeginUnschedBlock", vorsk::A_UNSCHED_BLOCK, {primOut(*convert)});
  Wire* pbu = Wire::create(*pbUnsched, number(0));
  Block* boundary = gate(model, "readyInternalBoundaryBlock", vorsk::A_BOUNDARY_BLOCK, {pbu, lu});
  Wire* b0 = Wire::create(*boundary, number(0));
  Wire* b1 = Wire::create(*boundary, number(1));
  // Delaying the packet begin keeps ready high during the cycle in which the packet arrives and
  // drops it in the next one.
  Wire* pbLater = delay(model, "readyPacketBeginDelayBlock", 1, *b0);
  Block* boundary2 = gate(model, "readyInternalBoundary2Block", vorsk::A_BOUNDARY_BLOCK, {b1, pbLater});
  Wire* set = Wire::create(*boundary2, number(0));
  Wire* reset = Wire::create(*boundary2, number(1));
  // The OR block is created with its set input alone; its other input is the flag's own delayed
  // value, which does not exist until the AND gate is built.
  Block* srOr = create(model, "srOrBlock", vorsk::A_OR_BLOCK);
  connect(*srOr, number(1), *set);
  Block* srNot = gate(model, "srNotBlock", vorsk::A_NOT_BLOCK, {reset});
  // Reset wins over set. With permission from cycle 5 and a packet begin at cycle 7, the result is
  // 1 in cycles 5 to 7 and 0 in cycle 8, even if permission is still high then. The undelayed
  // value is returned, so ready rises in the same cycle as the permission.
  Block* srAnd = gate(model, "srAndBlock", vorsk::A_AND_BLOCK, {primOut(*srOr), primOut(*srNot)});
  Wire* nf = primOut(*srAnd);
  Wire* flag = delay(model, "srDelayBlock", 1, *nf);
  connect(*srOr, number(0), *flag);
  Block* pin = create(model, "enforcingTypePin", vorsk::A_TYPE_PIN_BLOCK);
  setParam(*pin, vorsk::A_TYPE_PIN_TYPE, ufixed(1));
  connect(*pin, number(0), *lu);
  connect(*pin, number(1), *nf);
  Block* readyUnsched = create(model, "readyUnschedBlock", vorsk::A_UNSCHED_BLOCK);
  // Input 1 carries the permission and input 0 the flag. The caller gets output 0, the flag's
  // side, so the two numbers must not be exchanged.
  connect(*readyUnsched, number(1), *lu);
  connect(*readyUnsched, number(0), *nf);
  Wire::create(*readyUnsched, number(1));
  return Wire::create(*readyUnsched, number(0));
}

// ---------------------------------------------------------------- generation

SysGenImpl::SysGenImpl(std::string name, const MachineDescription& description, const DelayInformation& delays,
                       int programLength, int numChannels, bool latchOutputs)
    : m_name(std::move(name)), m_description(description), m_delays(delays), m_programLength(programLength),
      m_numChannels(numChannels), m_latchOutputs(latchOutputs) {}

// Creates every block before wiring, since units and storage drive each other and neither can be
// finished first. The maps lead from a description to its handle, the lists are used to delete the
// handles at the end. The returned machine is allocated here and left to the caller.
MachineImplementation* SysGenImpl::generate(vorsk::Design& design) const {
  vorsk::Context* ctx = vorsk::ContextMgr::get();
  vorsk::Model* model = vorsk::Model::create(design, m_name);
  const std::vector<const FuDescription*> units = m_description.componentDatabase->getAllFunctionalUnits();
  const std::vector<const SiDescription*> storage = m_description.componentDatabase->getAllStorageImplementations();
  const FuStorageInterconnect& interconnect = m_description.interconnect;
  std::vector<Fu*> unitList;
  std::map<const FuDescription*, Fu*> unitMap;
  std::vector<Si*> storageList;
  std::map<const SiDescription*, Si*> storageMap;
  std::vector<Rom*> roms;
  auto isInput = [](const FuDescription* fud) { return is(fud->getOpType().getBlockTypeRef(), vorsk::A_INPUT_BLOCK); };

  // The input unit comes before the others because the program counter is built from its packet
  // begin wire, and the constant ROM units in the next pass need the counter. A machine without an
  // input unit stops at the assertion after the loop.
  InputFu* inputFu = nullptr;
  for (const FuDescription* fud : units) {
    if (!isInput(fud)) continue;
    FuGenerator* generator = FuGeneratorFactory::newFuGenerator(*fud, m_numChannels, m_latchOutputs);
    Fu* unit = generator->generate(model, m_delays);
    unitList.push_back(unit);
    unitMap[fud] = unit;
    inputFu = dynamic_cast<InputFu*>(unit);
    ZARN_ASSERT(inputFu != NULL, nullptr);
    delete generator;
  }
  ZARN_ASSERT(inputFu != NULL, nullptr);

  Wire* loadAllow = nullptr;
  ProgramLengthUnit* lengthUnit = nullptr;
  Wire* pc = generateProgramCounter(*model, *inputFu, m_description.hasReadySignal, &loadAllow, &lengthUnit);

  OutputFu* outputFu = nullptr;
  for (const FuDescription* fud : units) {
    if (isInput(fud)) continue;
    FuGenerator* generator = FuGeneratorFactory::newFuGenerator(*fud, m_numChannels, m_latchOutputs);
    auto* constRom = dynamic_cast<ConstRomFuGenerator*>(generator);
    // The counter wire has to be set before generate, which asserts it, and the ROM has to be
    // fetched before the generator is deleted below.
    if (constRom) constRom->setProgramCounterWire(pc);
    Fu* unit = generator->generate(model, m_delays);
    unitList.push_back(unit);
    unitMap[fud] = unit;
    if (constRom) {
      roms.push_back(constRom->getRom());
    } else if (is(fud->getOpType().getBlockTypeRef(), vorsk::A_OUTPUT_BLOCK)) {
      outputFu = dynamic_cast<OutputFu*>(unit);
    }
    delete generator;
  }
  ZARN_ASSERT(outputFu != NULL, nullptr);

  for (const SiDescription* sid : storage) {
    SiGenerator* generator = SiGeneratorFactory::newSiGenerator(*sid);
    Si* element = generator->generate(*model);
    storageList.push_back(element);
    storageMap[sid] = element;
    delete generator;
  }

  // This waits until the output unit exists. The same flag was passed to generateProgramCounter,
  // so loadAllow has been set whenever this branch is taken.
  if (m_description.hasReadySignal)
    outputFu->setReadySignalDriving(generateReadySignal(*model, inputFu->getPacketBeginWire(), loadAllow));

  for (const FuDescription* fud : units) {
    // Constant ROM units are skipped because their input was tied to the program counter when they
    // were generated.
    if (dynamic_cast<const ConstRomFuDescription*>(fud)) continue;
    Fu* unit = unitMap.at(fud);
    for (int i = 0; i < fud->getOpType().getNumInputs(); ++i) {
      const FuStorageInterconnect::SiPortList& drivingList = interconnect.getDrivingPorts(fud, i);
      ZARN_ASSERT(drivingList.size() > 0, nullptr);
      Wire* input = nullptr;
      // A single source is wired directly and needs no select ROM. With several, the ROM chooses a
      // mux input for each program step, and list position j must be the same j that its entries
      // refer to.
      if (drivingList.size() == 1) {
        input = storageMap.at(drivingList[0].getDescription())->getWire(drivingList[0].getPortNum());
      } else {
        Block* mux = create(*model, "fuInputMux", vorsk::A_MUX_BLOCK);
        input = primOut(*mux);
        roms.push_back(generateRomBlock(*interconnect.getDrivingRom(fud, i), model, pc, mux,
                                        PureValueRef(vorsk::A_MUX_PORT_SELECT), nullptr));
        for (std::size_t j = 0; j < drivingList.size(); ++j)
          connect(*mux, number(static_cast<int>(j)),
                  *storageMap.at(drivingList[j].getDescription())->getWire(drivingList[j].getPortNum()));
      }
      unit->setDriving(i, input);
    }
  }

  for (const SiDescription* sid : storage) {
    Si* element = storageMap.at(sid);
    for (int i = 0; i < sid->numInputs(); ++i) {
      // Control ports such as write selects, enables and addresses are driven by a ROM addressed
      // by the program counter, never by a functional unit.
      if (sid->isControlPort(i)) {
        roms.push_back(generateRomBlock(*interconnect.getDrivingRom(sid, i), model, pc, &element->getInputBlock(i),
                                        element->getInputPortName(i), nullptr));
        continue;
      }
      const FuStorageInterconnect::FuPortList& drivingList = interconnect.getDrivingPorts(sid, i);
      ZARN_ASSERT(drivingList.size() > 0, nullptr);
      // All drivers are added before the mux is requested, because the element creates it with the
      // second driver. Adding them in list order makes mux input j equal driver j, which the
      // select ROM assumes.
      for (const FuPort& driver : drivingList)
        element->addDriving(i, unitMap.at(driver.getDescription())->getWire(driver.getPortNum()));
      // Elements that accept one driver per input, the register and the feed-through, have already
      // failed in addDriving if the list is longer.
      if (drivingList.size() >= 2)
        roms.push_back(generateRomBlock(*interconnect.getDrivingRom(sid, i), model, pc, element->getInputMuxBlock(i),
                                        PureValueRef(vorsk::A_MUX_PORT_SELECT), nullptr));
    }
  }

  // Records where schedule domains begin and end. An entry is a tuple of the port's domain, a
  // begin or end tag, and a location made of block name, wire or port tag, and port name. The
  // block is looked up by name, so renaming it after this point would leave the entry stale.
  std::vector<PureValueRef> domains;
  for (const SignpostDescription& marker : m_description.signposts) {
    const FuPort port = marker.getFudPort();
    Fu* unit = unitMap.at(port.getDescription());
    const OperationType type = port.getDescription()->getOpType();
    const bool output = marker.getIOType() == SignpostDescription::Output;
    const int p = port.getPortNum();
    const PureValueRef where = vorsk::PureTupleValue::get(
        {unit->getBlock()->getName(), PureValueRef(output ? vorsk::A_WIRE_TAG : vorsk::A_PORT_TAG),
         output ? type.getOutputName(p) : type.getInputName(p)},
        ctx);
    domains.push_back(vorsk::PureTupleValue::get(
        {output ? type.getOutputDomain(p) : type.getInputDomain(p),
         PureValueRef(marker.getPostType() == SignpostDescription::EndPost ? vorsk::A_SCHEDULE_DOMAIN_END
                                                                            : vorsk::A_SCHEDULE_DOMAIN_BEGIN),
         where},
        ctx));
  }
  model->setParam(PureValueRef(vorsk::A_SYNTH_SCHEDULE_DOMAINS),
                  vorsk::ValueRefBase<vorsk::Value>(PureValueRef(vorsk::PureTupleValue::get(domains, ctx))));

  auto* machine = new MachineImplementation(m_description, *model);
  // The machine receives the constant ROMs first, then the select and control ROMs in wiring
  // order.
  for (Rom* rom : roms) machine->addRom(rom);
  machine->setProgramLengthUnit(lengthUnit);
  if (m_description.hasReadySignal) machine->setReadySignalPortName(outputFu->getReadySignalPortName());
  // Deleting the handles leaves the blocks and wires in the model untouched, since a handle just
  // refers to them. The ready port name is copied to the machine before this, while the output
  // handle is still alive.
  for (Fu* unit : unitList) delete unit;
  for (Si* element : storageList) delete element;
  return machine;
}

SystemGenerator::SystemGenerator(const std::string& name, const MachineDescription& description,
                                 const DelayInformation& delays, int programLength, int numChannels,
                                 bool latchOutputs)
    : m_impl(new SysGenImpl(name, description, delays, programLength, numChannels, latchOutputs)) {}

SystemGenerator::~SystemGenerator() { delete m_impl; }

MachineImplementation* SystemGenerator::generate(vorsk::Design& design) const { return m_impl->generate(design); }

} // namespace folder
