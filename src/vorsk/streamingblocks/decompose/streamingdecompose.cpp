#include "vorsk/streamingblocks/decompose/streamingdecompose.h"

#include <string>

#include "vorsk/block.h"
#include "vorsk/busblocks/busblock_util.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using internal::numberName;

// The five signals after ready, with the labels of their latches.
struct LabelledSignal {
  const StaticString* key;
  const char* label;
};
const LabelledSignal kSignals[] = {
    {&A_MERIDEL_ST_VALID, "valid"},       {&A_MERIDEL_ST_DATA, "data"},       {&A_MERIDEL_ST_CHANNEL, "channel"},
    {&A_MERIDEL_ST_STARTOFPACKET, "sop"}, {&A_MERIDEL_ST_ENDOFPACKET, "eop"},
};

std::string labelled(const char* format, const std::string& label) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, label);
}

Wire& outOf(Block& block) {
  Wire* out = block.getWire(A_PRIM_WIRE_OUT.get(block.getContext()));
  return out ? *out : internal::createPrimOutput(block);
}

// Runs the decomposition, deletes the block and gives its name to the model
// block, which had to be made while the name was still taken.
void takePlace(MeridelStreamingDecomposeHandlerImpl& impl, Block& block) {
  const PureValueRef name = block.getName();
  impl.decompose();
  Block* modelBlock = impl.modelBlock();
  delete &block;
  modelBlock->setName(name);
}

} // namespace

// ---------------------------------------------------------------- handlers

void MeridelStreamingSinkDecomposeHandler::decompose(Block& block, GlobalTypePass& typePass,
                                                     const std::vector<const Block*>& chain) const {
  MeridelStreamingSinkDecomposeHandlerImpl impl(block, typePass, chain);
  takePlace(impl, block);
}

void MeridelStreamingSourceDecomposeHandler::decompose(Block& block, GlobalTypePass& typePass,
                                                       const std::vector<const Block*>& chain) const {
  MeridelStreamingSourceDecomposeHandlerImpl impl(block, typePass, chain);
  takePlace(impl, block);
}

// ---------------------------------------------------------------- common steps

MeridelStreamingDecomposeHandlerImpl::MeridelStreamingDecomposeHandlerImpl(Block& block, GlobalTypePass& typePass,
                                                                           const std::vector<const Block*>& chain)
    : mBlock(&block), mModel(&block.getModel()), mTypePass(&typePass), mBlockChain(&chain) {
  mInterfaceName =
      internal::interfaceNameOf(static_cast<const Block&>(block)[A_MERIDEL_ST_INTERFACE_NAME.get(ctx())], ctx());
  mapSignalNames();
}

Context* MeridelStreamingDecomposeHandlerImpl::ctx() const { return mBlock->getContext(); }

void MeridelStreamingDecomposeHandlerImpl::mapSignalNames() {
  for (const StaticString* key :
       {&A_MERIDEL_ST_CHANNEL, &A_MERIDEL_ST_DATA, &A_MERIDEL_ST_ERROR, &A_MERIDEL_ST_READY, &A_MERIDEL_ST_VALID,
        &A_MERIDEL_ST_EMPTY, &A_MERIDEL_ST_ENDOFPACKET, &A_MERIDEL_ST_STARTOFPACKET})
    mNameOfSignal[PureValueRef(key->get(ctx()))] = internal::stSignalName(*key, mInterfaceName, ctx());
}

PureValueRef MeridelStreamingDecomposeHandlerImpl::signalName(const StaticString& key) const {
  return mNameOfSignal.at(PureValueRef(key.get(ctx())));
}

PureValueRef MeridelStreamingDecomposeHandlerImpl::indexOf(const StaticString& key) const {
  return mIndexOfName.at(signalName(key));
}

void MeridelStreamingDecomposeHandlerImpl::setIndex(const StaticString& key, int number) {
  mIndexOfName[signalName(key)] = numberName(number, ctx());
}

PureValueRef MeridelStreamingDecomposeHandlerImpl::signalType(const StaticString& key) const {
  const PureValueRef name = signalName(key);
  if (const Port* port = mBlock->getPort(name)) return mTypePass->getType(*port, *mBlockChain);
  if (const Wire* wire = mBlock->getWire(name)) return mTypePass->getType(*wire, *mBlockChain);
  return PureValueRef();
}

Block& MeridelStreamingDecomposeHandlerImpl::createBlock(const std::string& name, const StaticString& blockType) {
  return internal::createPrimBlock(*mNewModel, name, blockType);
}

void MeridelStreamingDecomposeHandlerImpl::copyInterfaceName(Block& target) {
  target.setParam(A_MERIDEL_ST_INTERFACE_NAME.get(ctx()), PureValueRef(mInterfaceName));
}

void MeridelStreamingDecomposeHandlerImpl::decompose() {
  mNewModel = Model::create(mModel->getDesign(), mBlock->getName());
  (*mNewModel)[A_SYNTH_CIRCUIT_TIMED.get(ctx())] = A_FALSE;
  copySynthesisParams();

  mModelBlock = Block::create(*mModel, mBlock->getName());
  (*mModelBlock)[A_BLOCK_TYPE.get(ctx())] = A_MODEL_BLOCK;
  (*mModelBlock)[A_MODEL_NODE.get(ctx())] = *mNewModel;
  (*mModelBlock)[A_MERIDEL_ST_EXTRA_PARAMS.get(ctx())] = (*mBlock)[A_MERIDEL_ST_EXTRA_PARAMS.get(ctx())];
  moveConnections();

  createInputBlock();
  createGpIn();
  createInBlock();
  connectInputs();
  pinInputTypes();
  createOutputBlock();
  createGpOut();
  createOutBlock();
  connectOutputs();
  pinOutputTypes();
  buildLogic();
}

void MeridelStreamingDecomposeHandlerImpl::copySynthesisParams() {
  Model& from = *mModel;
  Model& to = *mNewModel;
  auto copy = [&](const StaticString& key) { to[key.get(ctx())] = from[key.get(ctx())]; };
  copy(A_SYNTH_BIT_ACCURATE);
  copy(A_SYNTH_CYCLE_ACCURATE);
  if (from[A_SYNTH_GENERATE_ATB.get(ctx())] == A_TRUE) {
    to[A_SYNTH_GENERATE_ATB.get(ctx())] = A_TRUE;
    for (const StaticString* key :
         {&A_SYNTH_ATB_CHANNEL_MISMATCH, &A_SYNTH_ATB_GPIO_MISMATCH, &A_SYNTH_ATB_EXPORT_DEVICE_OUTPUT,
          &A_SYNTH_ATB_FLOAT_THRESHOLD, &A_SYNTH_ATB_FLOAT_ZERO_THRESHOLD})
      copy(*key);
  }
  for (const StaticString* key :
       {&A_SYNTH_CLOCK_NAME, &A_SYNTH_CLOCK_FREQ, &A_SYNTH_CLOCK_MARGIN, &A_SYNTH_RESET_NAME,
        &A_SYNTH_RESET_ACTIVE_MODE, &A_SYNTH_DELAY_RAM_THRESHOLD, &A_SYNTH_MEM_MEDIUM_THRESHOLD,
        &A_SYNTH_MEM_LARGE_THRESHOLD, &A_SYNTH_DSP_HARDWARE_THRESHOLD, &A_SYNTH_DEVICE_FAMILY,
        &A_SYNTH_DEVICE_SUBFAMILY, &A_SYNTH_DEVICE_PART, &A_SYNTH_DEVICE_SPEED_GRADE,
        &A_SYNTH_DEVICE_INITIALISE_MEMORIES})
    copy(*key);
}

void MeridelStreamingDecomposeHandlerImpl::moveConnections() {
  for (Port& port : mBlock->ports()) mModelBlock->setParam(port.getName(), port.getWire());
  std::vector<Wire*> wires;
  for (Wire& wire : *mBlock) wires.push_back(&wire);
  for (Wire* wire : wires) wire->replace(*Wire::create(*mModelBlock, wire->getName()));
}

void MeridelStreamingDecomposeHandlerImpl::createInputBlock() { createBlock("input", A_INPUT_BLOCK); }

void MeridelStreamingDecomposeHandlerImpl::createGpIn() { mGpIn = &createBlock("gpin", A_SIGNAL_IN_BLOCK); }

void MeridelStreamingDecomposeHandlerImpl::createOutputBlock() { createBlock("output", A_OUTPUT_BLOCK); }

void MeridelStreamingDecomposeHandlerImpl::createGpOut() { mGpOut = &createBlock("gpout", A_SIGNAL_OUT_BLOCK); }

void MeridelStreamingDecomposeHandlerImpl::pinInputTypes() {
  Block* input = mNewModel->getInputBlock();
  for (Port& port : mBlock->ports()) {
    Block& pin = createBlock("type_" + port.getName()->toString(), A_TYPE_PIN_BLOCK);
    pin.setParam(A_TYPE_PIN_TYPE.get(ctx()), mTypePass->getType(port, *mBlockChain));
    Wire* inWire = input ? input->getWire(port.getName()) : nullptr;
    VORSK_ASSERT(inWire);
    pin.setParam(numberName(0, ctx()), *inWire);
  }
}

void MeridelStreamingDecomposeHandlerImpl::pinOutputTypes() {
  Block* output = mNewModel->getOutputBlock();
  for (Wire& wire : *mBlock) {
    Block& pin = createBlock("type_" + wire.getName()->toString(), A_TYPE_PIN_BLOCK);
    pin.setParam(A_TYPE_PIN_TYPE.get(ctx()), mTypePass->getType(wire, *mBlockChain));
    pin[numberName(0, ctx())] = (*output)[wire.getName()];
  }
}

// ---------------------------------------------------------------- sink

void MeridelStreamingSinkDecomposeHandlerImpl::copyInterfaceParams(Block& target) {
  copyInterfaceName(target);
  for (const StaticString* key : {&A_MERIDEL_ST_EXTRA_PARAMS, &A_MERIDEL_ST_CHANNEL_WIDTH, &A_MERIDEL_ST_DATA_WIDTH})
    target[key->get(ctx())] = (*mBlock)[key->get(ctx())];
}

void MeridelStreamingSinkDecomposeHandlerImpl::createInBlock() {
  mInBlock = &createBlock("sinkin", A_MERIDEL_ST_SINK_IN_BLOCK);
  copyInterfaceParams(*mInBlock);
}

void MeridelStreamingSinkDecomposeHandlerImpl::connectInputs() {
  Block& input = *mNewModel->getInputBlock();
  const PureValueRef ready = signalName(A_MERIDEL_ST_READY);
  mGpIn->setParam(numberName(0, ctx()), *Wire::create(input, ready));
  Wire::create(*mGpIn, numberName(0, ctx()));
  setIndex(A_MERIDEL_ST_READY, 0);
  for (const LabelledSignal& s : kSignals) {
    const PureValueRef name = signalName(*s.key);
    mInBlock->setParam(name, *Wire::create(input, name));
    Wire::create(*mInBlock, name);
  }
}

void MeridelStreamingSinkDecomposeHandlerImpl::createOutBlock() {
  mOutBlock = &createBlock("sinkout", A_MERIDEL_ST_SINK_OUT_BLOCK);
  copyInterfaceParams(*mOutBlock);
}

void MeridelStreamingSinkDecomposeHandlerImpl::connectOutputs() {
  Block& output = *mNewModel->getOutputBlock();
  const PureValueRef ready = signalName(A_MERIDEL_ST_READY);
  output.setParam(ready, *Wire::create(*mOutBlock, ready));
  int number = 0;
  for (const LabelledSignal& s : kSignals) {
    setIndex(*s.key, number);
    output.setParam(signalName(*s.key), *Wire::create(*mGpOut, numberName(number, ctx())));
    ++number;
  }
}

Block& MeridelStreamingSinkDecomposeHandlerImpl::createDelay(const std::string& name, int length) {
  Block& delay = createBlock(name, A_DELAY_BLOCK);
  delay.setParam(A_DELAY_LENGTH.get(ctx()), PureValueRef(NumberValue::get(length, ctx())));
  return delay;
}

Wire& MeridelStreamingSinkDecomposeHandlerImpl::createLatch(const std::string& label, Wire& select, Wire& input,
                                                            const PureValueRef& inputType) {
  Block& delay = createDelay(labelled("%slatchDelay", label), 1);
  Block& mux = createBlock(labelled("%slatchMux", label), A_MUX_BLOCK);
  mux.setParam(A_MUX_PORT_SELECT.get(ctx()), select);
  Wire& held = outOf(mux);
  delay.setParam(numberName(0, ctx()), held);
  mux.setParam(numberName(0, ctx()), outOf(delay));
  mux.setParam(numberName(1, ctx()), input);
  Block& pin = internal::createPrimBlock(delay.getModel(), "type_" + label + "latchDelay", A_TYPE_PIN_BLOCK);
  pin.setParam(A_TYPE_PIN_TYPE.get(ctx()), inputType);
  pin[numberName(0, ctx())] = mux[numberName(0, ctx())];
  return held;
}

Wire& MeridelStreamingSinkDecomposeHandlerImpl::createSetOrReset(const std::string& label, Wire& select,
                                                                 Wire& latchSelect, Wire& input,
                                                                 const PureValueRef& inputType) {
  Block& mux = createBlock(labelled("%ssetOrRst", label), A_MUX_BLOCK);
  Wire& latched = createLatch(label, latchSelect, input, inputType);
  mux.setParam(A_MUX_PORT_SELECT.get(ctx()), select);
  mux.setParam(numberName(0, ctx()), input);
  mux.setParam(numberName(1, ctx()), latched);
  return outOf(mux);
}

void MeridelStreamingSinkDecomposeHandlerImpl::buildLogic() {
  Wire& r = *mGpIn->getWire(indexOf(A_MERIDEL_ST_READY));
  Block& fallingEdge = createBlock("rdyFallingEdge", A_AND_BLOCK);
  Block& notRdy = createBlock("notRdy", A_NOT_BLOCK);
  Block& rdyDelayOne = createDelay("rdyDelayOne", 1);
  Block& notRdyDelayOne = createBlock("notRdyDelayOne", A_NOT_BLOCK);
  Block& rdyDelayTwo = createDelay("rdyDelayTwo", 1);
  Block& fallingEdgeDelay = createDelay("rdyFallingEdgeDelay", 1);

  const PureValueRef in0 = numberName(0, ctx());
  const PureValueRef in1 = numberName(1, ctx());
  notRdy.setParam(in0, r);
  rdyDelayOne.setParam(in0, r);
  Wire& r1 = outOf(rdyDelayOne);
  fallingEdge.setParam(in0, outOf(notRdy));
  fallingEdge.setParam(in1, r1);
  fallingEdgeDelay.setParam(in0, outOf(fallingEdge));
  Wire& f = outOf(fallingEdgeDelay);
  rdyDelayTwo.setParam(in0, r1);
  Wire& r2 = outOf(rdyDelayTwo);
  notRdyDelayOne.setParam(in0, r1);
  Wire& nr1 = outOf(notRdyDelayOne);
  mOutBlock->setParam(signalName(A_MERIDEL_ST_READY), r1);

  std::map<const StaticString*, Wire*> held;
  for (const LabelledSignal& s : kSignals) {
    Wire& in = *mInBlock->getWire(signalName(*s.key));
    held[s.key] = &createSetOrReset(s.label, nr1, f, in, signalType(*s.key));
  }
  Block& rdyAndV = createBlock("rdyAndV", A_AND_BLOCK);
  rdyAndV.setParam(in0, r2);
  rdyAndV.setParam(in1, *held[&A_MERIDEL_ST_VALID]);
  mGpOut->setParam(indexOf(A_MERIDEL_ST_VALID), outOf(rdyAndV));
  for (const LabelledSignal& s : kSignals)
    if (s.key != &A_MERIDEL_ST_VALID) mGpOut->setParam(indexOf(*s.key), *held[s.key]);
}

// ---------------------------------------------------------------- source

MeridelStreamingSourceDecomposeHandlerImpl::MeridelStreamingSourceDecomposeHandlerImpl(
    Block& block, GlobalTypePass& typePass, const std::vector<const Block*>& chain)
    : MeridelStreamingDecomposeHandlerImpl(block, typePass, chain) {
  mFifoSetup = dynamic_ref_cast<ValueRefBase<TupleValue>>(block[A_MERIDEL_ST_FIFO_SETUP.get(ctx())]);
  bool usable = mFifoSetup.valid() && mFifoSetup->size() >= 3;
  for (std::size_t i = 0; usable && i < 3; ++i) usable = internal::plainNumber(mFifoSetup->at(i)) != nullptr;
  if (!usable) {
    const std::string message = "The streaming source " + internal::nameText(block) +
                                " cannot be decomposed: its FIFO setup (\"meridelSTFIFOsetup\") must be a tuple of "
                                "the FIFO depth, low threshold and high threshold";
    vorskAssertHandler(nullptr, internal::sourcePath(__FILE__), __LINE__, __PRETTY_FUNCTION__, message.c_str());
  }
}

void MeridelStreamingSourceDecomposeHandlerImpl::copyInterfaceParams(Block& target) {
  copyInterfaceName(target);
  for (const StaticString* key :
       {&A_MERIDEL_ST_FIFO_SETUP, &A_MERIDEL_ST_EXTRA_PARAMS, &A_MERIDEL_ST_CHANNEL_WIDTH, &A_MERIDEL_ST_DATA_WIDTH})
    target[key->get(ctx())] = (*mBlock)[key->get(ctx())];
}

void MeridelStreamingSourceDecomposeHandlerImpl::createInBlock() {
  mInBlock = &createBlock("srcin", A_MERIDEL_ST_SOURCE_IN_BLOCK);
  copyInterfaceParams(*mInBlock);
}

void MeridelStreamingSourceDecomposeHandlerImpl::connectInputs() {
  Block& input = *mNewModel->getInputBlock();
  const PureValueRef ready = signalName(A_MERIDEL_ST_READY);
  mInBlock->setParam(ready, *Wire::create(input, ready));
  Wire::create(*mInBlock, ready);
  int number = 0;
  for (const LabelledSignal& s : kSignals) {
    setIndex(*s.key, number);
    const PureValueRef name = signalName(*s.key);
    mGpIn->setParam(numberName(number, ctx()), *Wire::create(input, name));
    Wire::create(*mGpIn, numberName(number, ctx()));
    ++number;
  }
}

void MeridelStreamingSourceDecomposeHandlerImpl::createOutBlock() {
  mOutBlock = &createBlock("srcout", A_MERIDEL_ST_SOURCE_OUT_BLOCK);
  copyInterfaceParams(*mOutBlock);
}

void MeridelStreamingSourceDecomposeHandlerImpl::connectOutputs() {
  Block& output = *mNewModel->getOutputBlock();
  output.setParam(signalName(A_MERIDEL_ST_READY), *Wire::create(*mGpOut, numberName(0, ctx())));
  setIndex(A_MERIDEL_ST_READY, 0);
  for (const LabelledSignal& s : kSignals) {
    const PureValueRef name = signalName(*s.key);
    output.setParam(name, *Wire::create(*mOutBlock, name));
  }
}

Block& MeridelStreamingSourceDecomposeHandlerImpl::createFifo(const std::string& name) {
  Block& fifo = createBlock(name, A_FIFO_BLOCK);
  fifo.setParam(A_FIFO_DEPTH.get(ctx()), mFifoSetup->at(0));
  fifo.setParam(A_FIFO_LOW_THRESHOLD.get(ctx()), mFifoSetup->at(1));
  fifo.setParam(A_FIFO_HIGH_THRESHOLD.get(ctx()), mFifoSetup->at(2));
  fifo[A_FIFO_USE_FLUSH.get(ctx())] = A_FALSE;
  return fifo;
}

void MeridelStreamingSourceDecomposeHandlerImpl::buildLogic() {
  Block& dFifo = createFifo("dFIFO");
  Block& cFifo = createFifo("cFIFO");
  Block& sFifo = createFifo("sFIFO");
  Block& eFifo = createFifo("eFIFO");
  Block& rdyAndV = createBlock("rdyAndV", A_AND_BLOCK);
  Block& notBlock = createBlock("not", A_NOT_BLOCK);
  auto g = [&](const StaticString& key) -> Wire& { return *mGpIn->getWire(indexOf(key)); };

  Block* fifos[] = {&dFifo, &cFifo, &sFifo, &eFifo};
  for (Block* fifo : fifos) fifo->setParam(A_FIFO_PORT_WRITE_EN.get(ctx()), g(A_MERIDEL_ST_VALID));
  dFifo.setParam(A_FIFO_PORT_DATA.get(ctx()), g(A_MERIDEL_ST_DATA));
  cFifo.setParam(A_FIFO_PORT_DATA.get(ctx()), g(A_MERIDEL_ST_CHANNEL));
  sFifo.setParam(A_FIFO_PORT_DATA.get(ctx()), g(A_MERIDEL_ST_STARTOFPACKET));
  eFifo.setParam(A_FIFO_PORT_DATA.get(ctx()), g(A_MERIDEL_ST_ENDOFPACKET));

  rdyAndV.setParam(numberName(0, ctx()), *mInBlock->getWire(signalName(A_MERIDEL_ST_READY)));
  rdyAndV.setParam(numberName(1, ctx()), *Wire::create(dFifo, A_FIFO_WIRE_VALID.get(ctx())));
  Wire& v = outOf(rdyAndV);
  mOutBlock->setParam(signalName(A_MERIDEL_ST_VALID), v);
  for (Block* fifo : fifos) fifo->setParam(A_FIFO_PORT_READ_ACK.get(ctx()), v);

  notBlock.setParam(numberName(0, ctx()), *Wire::create(dFifo, A_FIFO_WIRE_HIGH.get(ctx())));
  mGpOut->setParam(indexOf(A_MERIDEL_ST_READY), outOf(notBlock));

  mOutBlock->setParam(signalName(A_MERIDEL_ST_DATA), *Wire::create(dFifo, A_FIFO_WIRE_DATA.get(ctx())));
  mOutBlock->setParam(signalName(A_MERIDEL_ST_CHANNEL), *Wire::create(cFifo, A_FIFO_WIRE_DATA.get(ctx())));
  mOutBlock->setParam(signalName(A_MERIDEL_ST_STARTOFPACKET), *Wire::create(sFifo, A_FIFO_WIRE_DATA.get(ctx())));
  mOutBlock->setParam(signalName(A_MERIDEL_ST_ENDOFPACKET), *Wire::create(eFifo, A_FIFO_WIRE_DATA.get(ctx())));
}

} // namespace vorsk
