// Decomposition of streaming sinks and sources into handshake models: the
// new model and its parameters, the model block in the old block's place,
// the type pins, the sink's latch network evaluated cycle by cycle and the
// source's FIFOs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "seqnet_eval.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

struct StreamSignal {
  const vorsk::StaticString* key;
  const char* type;
};
// The position in this table is the number in the block names: build() makes in_0 to in_5 and
// out_0 to out_5 in this order, and the connection test walks the table the same way, so data is
// in_2 and channel is in_3. The data type u16.0 goes with the data width of 16 that build() sets.
const StreamSignal kStreamSignals[] = {
    {&vorsk::A_MERIDEL_ST_READY, "u1.0"},         {&vorsk::A_MERIDEL_ST_VALID, "u1.0"},
    {&vorsk::A_MERIDEL_ST_DATA, "u16.0"},         {&vorsk::A_MERIDEL_ST_CHANNEL, "u4.0"},
    {&vorsk::A_MERIDEL_ST_STARTOFPACKET, "u1.0"}, {&vorsk::A_MERIDEL_ST_ENDOFPACKET, "u1.0"},
};

// Fixture for the tests below. build() makes a model with one streaming block, decompose()
// replaces that block, and newModel() then finds the model behind the replacement, so they have to
// be called in that order.
class StreamingDecomposeTest : public test_design::TypeDesignTest {
protected:
  // Null until build() sets it; newModel() dereferences it without a check.
  vorsk::Model* top = nullptr;

  // Gives the port name of a signal on interface st0. The interface has to be the one build() puts
  // on the block, or connections and lookups would use other names than the block's own ports.
  vorsk::PureValueRef st(const vorsk::StaticString& k) {
    return vorsk::PureValueRef(vorsk::getMeridelSTPortName(vorsk::ValueRefBase<vorsk::StringValue>(k.get(ctx)),
                                                           vorsk::StringValue::get("st0", ctx)));
  }

  // A sink or source "blk" in "top" with all six signals as inputs (driven
  // by typed sources "in_<n>") and outputs (read by typed sinks "out_<n>").
  vorsk::Block* build(const vorsk::StaticString& blockType, const std::string& fifoSetup = "(16 4 12)") {
    top = model("top");
    vorsk::Block* b = block(top, "blk", &blockType);
    b->setParam(key(vorsk::A_MERIDEL_ST_INTERFACE_NAME), str("st0"));
    b->setParam(key(vorsk::A_MERIDEL_ST_DATA_WIDTH), num(16));
    b->setParam(key(vorsk::A_MERIDEL_ST_EXTRA_PARAMS), pv("(extra 1)"));
    // An empty text leaves the parameter off altogether, which is how the refusal test gets a
    // source without a setup.
    if (!fifoSetup.empty()) b->setParam(key(vorsk::A_MERIDEL_ST_FIFO_SETUP), pv(fifoSetup));
    int n = 0;
    for (const StreamSignal& s : kStreamSignals) {
      connect(sourceWire(top, "in_" + std::to_string(n), s.type), b, st(*s.key));
      vorsk::Block* reader = block(top, "out_" + std::to_string(n), test_design::kSourceBlock);
      reader->setParam(str(test_design::kSourcePortTypeParam), type(s.type));
      connect(vorsk::Wire::create(*b, st(*s.key)), reader, "in");
      ++n;
    }
    return b;
  }
  void decompose() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DecomposeCompositePass::sName);
    scheduler.requirePass(vorsk::GlobalTypePass::sName);
    scheduler.apply(design);
  }
  // Looks the block up by name again instead of keeping the pointer from build(), because
  // decomposition puts a model block under that name. The result is null if there is no such
  // block, if its model parameter is missing or holds no node value, or if the node is not a
  // model.
  vorsk::Model* newModel() {
    vorsk::Block* mb = top->getBlock(str("blk"));
    if (!mb) return nullptr;
    const auto* node = dynamic_cast<const vorsk::NodeValue*>(mb->getParam(key(vorsk::A_MODEL_NODE)).get_ptr());
    return node ? dynamic_cast<vorsk::Model*>(node->getNode()) : nullptr;
  }
  vorsk::Block* in(vorsk::Model* m, const std::string& name) { return m->getBlock(str(name)); }
  // The cast to const picks the reading form of the index operator, not the one that serves
  // assignment. The tests expect the text "-" for a parameter the node does not have.
  std::string param(vorsk::Node* n, const vorsk::StaticString& k) {
    return test_design::typeText(vorsk::to_pure(static_cast<const vorsk::Node&>(*n)[key(k)]));
  }
  std::string driver(vorsk::Block* b, const vorsk::PureValueRef& input) { return test_design::driverName(b, input); }
};

// ---------------------------------------------------------------- common part

TEST_F(StreamingDecomposeTest, ModelBlockTakesTheBlocksPlaceWithEveryConnection) {
  build(vorsk::A_MERIDEL_ST_SINK_BLOCK);
  top->setParam(key(vorsk::A_SYNTH_CLOCK_NAME), str("clk"));
  top->setParam(key(vorsk::A_SYNTH_BIT_ACCURATE), str("yes"));
  top->setParam(key(vorsk::A_SYNTH_ATB_GPIO_MISMATCH), num(3));  // copied only with a test bench
  decompose();
  vorsk::Block* mb = top->getBlock(str("blk"));
  ASSERT_NE(mb, nullptr);
  EXPECT_EQ(param(mb, vorsk::A_BLOCK_TYPE), "modelBlock");
  EXPECT_EQ(param(mb, vorsk::A_MERIDEL_ST_EXTRA_PARAMS), "(extra 1)");
  vorsk::Model* m = newModel();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getName()->toString(), "blk");
  // The top sets no such parameter, so false is decided by the decomposition for the new model and
  // is not a copy.
  EXPECT_EQ(param(m, vorsk::A_SYNTH_CIRCUIT_TIMED), "false");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_CLOCK_NAME), "clk");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_BIT_ACCURATE), "yes");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_CYCLE_ACCURATE), "-");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_GENERATE_ATB), "-");
  // The top holds 3 here, yet it is left out because the top asks for no test bench. The next test
  // checks the opposite case.
  EXPECT_EQ(param(m, vorsk::A_SYNTH_ATB_GPIO_MISMATCH), "-");
  int n = 0;
  for (const StreamSignal& s : kStreamSignals) {
    const std::string name = st(*s.key)->toString();
    // Both directions are checked from outside the new model: the input still reads from its old
    // source, and the old reader reads the port of the same name on the new blk.
    EXPECT_EQ(driver(mb, st(*s.key)), "in_" + std::to_string(n) + ".out") << name;
    EXPECT_EQ(driver(top->getBlock(str("out_" + std::to_string(n))), str("in")), "blk." + name);
    // The type pins carry the old block's types.
    vorsk::Block* pin = in(m, "type_" + name);
    ASSERT_NE(pin, nullptr) << name;
    EXPECT_EQ(param(pin, vorsk::A_TYPE_PIN_TYPE), s.type) << name;
    ++n;
  }
  // One pin per port and one per wire, named alike: the second is renamed.
  int pins = 0;
  // Counts by block type and not by name, since a renamed pin has a name the test does not
  // predict. The const_cast only serves param(), which takes a non-const node but just reads it.
  for (const vorsk::Block& b : *m)
    if (param(const_cast<vorsk::Block*>(&b), vorsk::A_BLOCK_TYPE) == "typePinBlock") ++pins;
  // Six input ports and six output wires give 12; the latches for valid, data, channel, start and
  // end of packet add 5, so 17 in all.
  EXPECT_EQ(pins, 12 + 5);  // plus one per latch
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(StreamingDecomposeTest, TestBenchParametersOnlyWhenTheModelGeneratesOne) {
  build(vorsk::A_MERIDEL_ST_SOURCE_BLOCK);
  setParam(top, vorsk::A_SYNTH_GENERATE_ATB, vorsk::A_TRUE);
  top->setParam(key(vorsk::A_SYNTH_ATB_GPIO_MISMATCH), num(3));
  top->setParam(key(vorsk::A_SYNTH_DEVICE_FAMILY), str("fam"));
  decompose();
  vorsk::Model* m = newModel();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(param(m, vorsk::A_SYNTH_GENERATE_ATB), "true");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_ATB_GPIO_MISMATCH), "3");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_ATB_FLOAT_THRESHOLD), "-");
  EXPECT_EQ(param(m, vorsk::A_SYNTH_DEVICE_FAMILY), "fam");
}

// ---------------------------------------------------------------- sink

TEST_F(StreamingDecomposeTest, SinkLatchesItsOutputsWhileTheDelayedReadyIsLow) {
  build(vorsk::A_MERIDEL_ST_SINK_BLOCK);
  decompose();
  vorsk::Model* m = newModel();
  ASSERT_NE(m, nullptr);
  for (const char* name : {"input", "output", "gpin", "gpout", "sinkin", "sinkout", "rdyFallingEdge", "notRdy",
                           "rdyDelayOne", "notRdyDelayOne", "rdyDelayTwo", "rdyFallingEdgeDelay", "rdyAndV"})
    EXPECT_NE(in(m, name), nullptr) << name;
  for (const char* label : {"valid", "data", "channel", "sop", "eop"}) {
    for (const char* suffix : {"setOrRst", "latchMux", "latchDelay"})
      EXPECT_NE(in(m, std::string(label) + suffix), nullptr) << label << suffix;
    vorsk::Block* pin = in(m, std::string("type_") + label + "latchDelay");
    ASSERT_NE(pin, nullptr) << label;
    EXPECT_EQ(driver(pin, num(0)), std::string(label) + "latchDelay.primWireOut");
  }
  EXPECT_EQ(param(in(m, "type_datalatchDelay"), vorsk::A_TYPE_PIN_TYPE), "u16.0");
  EXPECT_EQ(param(in(m, "type_channellatchDelay"), vorsk::A_TYPE_PIN_TYPE), "u4.0");
  EXPECT_EQ(param(in(m, "sinkin"), vorsk::A_MERIDEL_ST_INTERFACE_NAME), "st0");
  EXPECT_EQ(param(in(m, "sinkout"), vorsk::A_MERIDEL_ST_DATA_WIDTH), "16");
  // The block was built with the default setup (16 4 12), but a sink does not pass it on to
  // sinkin.
  EXPECT_EQ(param(in(m, "sinkin"), vorsk::A_MERIDEL_ST_FIFO_SETUP), "-");

  // Drive the model's inputs and read its outputs through the circuit.
  vorsk::Block* input = m->getInputBlock();
  vorsk::Block* output = m->getOutputBlock();
  ASSERT_NE(input, nullptr);
  ASSERT_NE(output, nullptr);
  // For an input, getWire gives the wire that drives it, so a value set on this wire acts as a
  // value at the model's ready input.
  vorsk::Wire& readyIn = *in(m, "gpin")->getWire(num(0));
  EXPECT_EQ(driver(in(m, "gpin"), num(0)), "input." + st(vorsk::A_MERIDEL_ST_READY)->toString());
  vorsk::Wire& validIn = *in(m, "sinkin")->getWire(st(vorsk::A_MERIDEL_ST_VALID));
  vorsk::Wire& dataIn = *in(m, "sinkin")->getWire(st(vorsk::A_MERIDEL_ST_DATA));
  vorsk::Block* gpout = in(m, "gpout");
  // gpout's outputs feed the model's outputs by number: valid 0, data 1.
  EXPECT_EQ(driver(output, st(vorsk::A_MERIDEL_ST_VALID)), "gpout.0");
  EXPECT_EQ(driver(output, st(vorsk::A_MERIDEL_ST_DATA)), "gpout.1");
  // Ready runs against the direction of the data, so it leaves through sinkout while valid and
  // data leave through gpout.
  EXPECT_EQ(driver(output, st(vorsk::A_MERIDEL_ST_READY)), "sinkout." + st(vorsk::A_MERIDEL_ST_READY)->toString());
  vorsk::Wire& validOut = gpout->getPort(num(0))->getWire();
  vorsk::Wire& dataOut = gpout->getPort(num(1))->getWire();
  vorsk::Wire& readyOut = in(m, "sinkout")->getPort(st(vorsk::A_MERIDEL_ST_READY))->getWire();
  vorsk::Wire& fallingEdge = *in(m, "rdyFallingEdge")->getWire(key(vorsk::A_PRIM_WIRE_OUT));

  seqnet_eval::SeqNetEvaluator eval(*m);
  // Two high samples fill the delays, three low ones show the hold and two high ones the release.
  // The data is 10 + t, so an output value tells in which sample its word came in.
  const std::vector<int> ready = {1, 1, 0, 0, 0, 1, 1};
  // Ready reaches the ready output one sample later; the falling-edge pulse
  // is high in the first sample with ready low after a high one; valid is
  // gated by ready two samples back; while the delayed ready is low the data
  // output holds the word latched one sample after the falling edge.
  const std::vector<int> expectReadyOut = {0, 1, 1, 0, 0, 0, 1};
  const std::vector<int> expectEdge = {0, 0, 1, 0, 0, 0, 0};
  // The valid input is held at 1, so the ones at samples 2 and 3 come from ready at samples 0 and
  // 1. Samples 4 to 6 look back at the three low samples 2 to 4.
  const std::vector<int> expectValidOut = {0, 0, 1, 1, 0, 0, 0};
  // At samples 3 to 5 the delayed ready is 0 and the output stays at 13, the word of sample 3, so
  // 14 and 15 do not show. At sample 6 the delayed ready is 1 again and 16 passes through.
  const std::vector<int> expectDataOut = {0, 11, 12, 13, 13, 13, 16};
  for (std::size_t t = 0; t < ready.size(); ++t) {
    SCOPED_TRACE("sample " + std::to_string(t));
    eval.set(readyIn, ready[t]);
    eval.set(validIn, 1);
    eval.set(dataIn, 10 + static_cast<int>(t));
    for (const vorsk::StaticString* other :
         {&vorsk::A_MERIDEL_ST_CHANNEL, &vorsk::A_MERIDEL_ST_STARTOFPACKET, &vorsk::A_MERIDEL_ST_ENDOFPACKET})
      eval.set(*in(m, "sinkin")->getWire(st(*other)), 0);
    EXPECT_EQ(eval.value(readyOut), expectReadyOut[t]);
    EXPECT_EQ(eval.value(fallingEdge), expectEdge[t]);
    EXPECT_EQ(eval.value(validOut), expectValidOut[t]);
    EXPECT_EQ(eval.value(dataOut), expectDataOut[t]);
    // The clock moves on after the outputs are read, so an expected entry belongs to the inputs
    // set in the same pass of the loop. Ticking first would put the outputs one sample ahead of
    // the tables.
    eval.tick();
  }
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(eval.errors().empty()) << eval.errors().front();
}

// ---------------------------------------------------------------- source

TEST_F(StreamingDecomposeTest, SourceBuffersInFourFifosAckedTogether) {
  build(vorsk::A_MERIDEL_ST_SOURCE_BLOCK);
  decompose();
  vorsk::Model* m = newModel();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(param(in(m, "srcin"), vorsk::A_MERIDEL_ST_FIFO_SETUP), "(16 4 12)");
  vorsk::Block* srcout = in(m, "srcout");
  const std::string valid = "rdyAndV.primWireOut";
  for (const char* name : {"dFIFO", "cFIFO", "sFIFO", "eFIFO"}) {
    SCOPED_TRACE(name);
    vorsk::Block* fifo = in(m, name);
    ASSERT_NE(fifo, nullptr);
    EXPECT_EQ(param(fifo, vorsk::A_BLOCK_TYPE), "fifoBlock");
    // The setup (16 4 12) is read by position: depth, low threshold, high threshold.
    EXPECT_EQ(param(fifo, vorsk::A_FIFO_DEPTH), "16");
    EXPECT_EQ(param(fifo, vorsk::A_FIFO_LOW_THRESHOLD), "4");
    EXPECT_EQ(param(fifo, vorsk::A_FIFO_HIGH_THRESHOLD), "12");
    EXPECT_EQ(param(fifo, vorsk::A_FIFO_USE_FLUSH), "false");
    // The four FIFOs share one write enable and one acknowledge, so they fill and drain in step
    // and their front entries belong together. That is why the data FIFO's flags can speak for the
    // other three in the checks below.
    EXPECT_EQ(driver(fifo, key(vorsk::A_FIFO_PORT_WRITE_EN)), "gpin.0");
    EXPECT_EQ(driver(fifo, key(vorsk::A_FIFO_PORT_READ_ACK)), valid);
  }
  EXPECT_EQ(driver(in(m, "dFIFO"), key(vorsk::A_FIFO_PORT_DATA)), "gpin.1");
  EXPECT_EQ(driver(in(m, "cFIFO"), key(vorsk::A_FIFO_PORT_DATA)), "gpin.2");
  EXPECT_EQ(driver(in(m, "sFIFO"), key(vorsk::A_FIFO_PORT_DATA)), "gpin.3");
  EXPECT_EQ(driver(in(m, "eFIFO"), key(vorsk::A_FIFO_PORT_DATA)), "gpin.4");
  EXPECT_EQ(driver(in(m, "gpin"), num(2)), "input." + st(vorsk::A_MERIDEL_ST_CHANNEL)->toString());
  // Valid out = ready in AND the data FIFO's valid; ready out = NOT its high flag.
  EXPECT_EQ(driver(in(m, "rdyAndV"), num(0)), "srcin." + st(vorsk::A_MERIDEL_ST_READY)->toString());
  EXPECT_EQ(driver(in(m, "rdyAndV"), num(1)), "dFIFO.fifoWireValid");
  EXPECT_EQ(driver(srcout, st(vorsk::A_MERIDEL_ST_VALID)), valid);
  // The high threshold of 12 lies below the depth of 16, so ready can fall while the FIFO still
  // has room.
  EXPECT_EQ(driver(in(m, "not"), num(0)), "dFIFO.fillWireHigh");
  EXPECT_EQ(driver(in(m, "gpout"), num(0)), "not.primWireOut");
  EXPECT_EQ(driver(m->getOutputBlock(), st(vorsk::A_MERIDEL_ST_READY)), "gpout.0");
  EXPECT_EQ(driver(srcout, st(vorsk::A_MERIDEL_ST_DATA)), "dFIFO.fifoWireData");
  EXPECT_EQ(driver(srcout, st(vorsk::A_MERIDEL_ST_CHANNEL)), "cFIFO.fifoWireData");
  EXPECT_EQ(driver(srcout, st(vorsk::A_MERIDEL_ST_STARTOFPACKET)), "sFIFO.fifoWireData");
  EXPECT_EQ(driver(srcout, st(vorsk::A_MERIDEL_ST_ENDOFPACKET)), "eFIFO.fifoWireData");
  EXPECT_EQ(driver(m->getOutputBlock(), st(vorsk::A_MERIDEL_ST_DATA)),
            "srcout." + st(vorsk::A_MERIDEL_ST_DATA)->toString());
}

TEST_F(StreamingDecomposeTest, SourceWithoutUsableFifoSetupIsRefusedBeforeAnythingIsBuilt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In turn: no setup at all, too few elements, an element that is not a number, and a value that
  // is not a tuple.
  for (const char* setup : {"", "(16 4)", "(16 x 12)", "16"}) {
    SCOPED_TRACE(setup);
    // build() stands inside the statement so that it runs in the child process, which gives each
    // setup a design of its own. The pattern leaves the words after "its FIFO setup" open, because
    // the reason may differ from case to case, but it insists on the source position at the end.
    EXPECT_EXIT(
        {
          build(vorsk::A_MERIDEL_ST_SOURCE_BLOCK, setup);
          decompose();
        },
        ::testing::ExitedWithCode(1),
        "streaming source blk cannot be decomposed: its FIFO setup.* at "
        "src/vorsk/streamingblocks_decompose/streamingdecompose\\.cpp:[0-9]+\\.$");
  }
}

} // namespace
