// The decode-magic bus wiring: every register and shared memory of a design
// moves into one generated slave fabric model that decodes addresses,
// merges the registers of one address and reads back through a selector;
// the design-side signals reach the former places through bus-tagged
// goto/from pairs and unscheduled blocks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fabric_eval.h"
#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/interfaces/buswiringpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/xmlservices.h"

namespace decodemagic_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::Wire;

// Builds bus models with registers and shared memories, runs the decode-magic wiring on them and
// checks the slave fabric model it generates and what remains in the design. The fixture supplies
// builders, a run method that also tests the soundness of each result, and functions that print
// blocks and connections as text. Most tests compare structure: names, parameters and the driver
// of each input. The last group instead evaluates the generated fabric cycle by cycle, with bus
// accesses and design writes as input. Blocks must be set up before the run, since the pass
// removes the ones it moves; afterwards a test looks up their copies in the fabric.
bool flagged(const vorsk::Node& node) {
  const auto flag = node.getParam(vorsk::A_IS_DECODE_MAGIC_BLOCK.get(node.getContext()));
  return flag.get_ptr() && flag.get_ptr() == vorsk::A_TRUE.get_ptr();
}

// Compares pointers, which works because equal values are one shared object. A block without a
// type has a null pointer and is of no kind.
bool hasKind(const Block& block, const StaticString& kind) {
  const auto type = block.getParam(vorsk::A_BLOCK_TYPE.get(block.getContext()));
  return type.get_ptr() && type.get_ptr() == kind.get_ptr();
}

// Every bus-tagged goto and from must pair up by tag: exactly one goto and
// one from per tag, one of them in a slave fabric model and the other in a
// model outside it. Each fault is one line.
std::vector<std::string> gotoFromProblems(const vorsk::Design& design) {
  // Gotos and froms of one tag are gathered in separate lists, so that a wrong number on either
  // side can be reported with both counts.
  struct Ends {
    std::vector<const Block*> gotos, froms;
  };
  // The key is the pointer of the tag value, so equal tags fall together across models. Blocks
  // without a tag share the null key and are reported as "<no tag>" unless they happen to form a
  // pair.
  std::map<const vorsk::Value*, Ends> byTag;
  for (const Model& m : design) {
    for (const Block& b : m) {
      const bool isGoto = hasKind(b, vorsk::A_GOTO_BLOCK);
      if (!isGoto && !hasKind(b, vorsk::A_FROM_BLOCK)) continue;
      const auto tagType = b.getParam(vorsk::A_GOTO_TAG_TYPE.get(b.getContext()));
      // Goto and from blocks with another tag type follow other pairing rules and are left out.
      if (tagType.get_ptr() != vorsk::A_GOTO_TAG_TYPE_BUS.get_ptr()) continue;
      Ends& ends = byTag[b.getParam(vorsk::A_GOTO_TAG.get(b.getContext())).get_ptr()];
      (isGoto ? ends.gotos : ends.froms).push_back(&b);
    }
  }
  std::vector<std::string> problems;
  for (const auto& [tag, ends] : byTag) {
    const std::string name = tag ? tag->toString() : "<no tag>";
    // The continue matters: the check below calls front() on both lists, which needs at least one
    // element in each.
    if (ends.gotos.size() != 1 || ends.froms.size() != 1) {
      problems.push_back(name + ": " + std::to_string(ends.gotos.size()) + " gotos, " +
                         std::to_string(ends.froms.size()) + " froms");
      continue;
    }
    // Equal flags mean that both ends are in a fabric or both outside one. The right pair has one
    // flag true and the other false.
    if (flagged(ends.gotos.front()->getModel()) == flagged(ends.froms.front()->getModel()))
      problems.push_back(name + ": both ends on one side of the fabric");
  }
  return problems;
}

// Fixture for the decode-magic wiring. A test builds a bus model and one or more design models,
// calls runDecodeMagic, and then reads the fabric through fabricOf and the text helpers. Messages
// of the pass collect in the listener of the base class.
class DecodeMagicTest : public test_design::DesignTest {
protected:
  // A model with a synthesis output mode and the interface name "bus"; a
  // width of 0 leaves the width parameter out.
  Model* busModel(const std::string& name, int dataWidth = 0, int addrWidth = 0) {
    // The output mode together with a string as interface name makes a model the bus model; the
    // first test shows that neither is enough alone. When both widths are left out, the fabrics
    // expected below have 16 data bits and 10 address bits.
    Model* m = model(name);
    setParam(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
    setParam(m, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
    if (dataWidth) setParam(m, vorsk::A_SYNTH_BUS_DATA_WIDTH, num(dataWidth));
    if (addrWidth) setParam(m, vorsk::A_SYNTH_BUS_ADDR_WIDTH, num(addrWidth));
    return m;
  }
  // A register; the field type in short text, the initial value in value
  // text (none when null).
  Block* reg(Model* m, const std::string& name, const StaticString& regType, const StaticString& mode, int address,
             int msb, int lsb, const std::string& fieldType, const char* init = nullptr) {
    // The register has neither ports nor wires yet. Which of them a test connects decides what the
    // fabric builds for it, for instance a bit select and a cast for a data wire that exists.
    Block* b = block(m, name, &vorsk::A_MM_REGISTER_BLOCK);
    setParam(b, vorsk::A_MM_REGISTER_TYPE, regType);
    setParam(b, vorsk::A_BUS_ACCESS_MODE, mode);
    setParam(b, vorsk::A_BUS_BASE_ADDR, num(address));
    setParam(b, vorsk::A_MM_REGISTER_MSB, num(msb));
    setParam(b, vorsk::A_MM_REGISTER_LSB, num(lsb));
    setParam(b, vorsk::A_MM_REGISTER_OUTPUT_TYPE, type(fieldType));
    // Without an initial value the parameter stays absent, which is a case of its own and not the
    // same input as "0".
    if (init) setParam(b, vorsk::A_MM_REGISTER_INITIAL_VALUE, pv(init));
    return b;
  }
  Block* inputReg(Model* m, const std::string& name, const StaticString& mode, int address, int msb, int lsb,
                  const char* init = nullptr) {
    // The field type is an unsigned integer as wide as the bit range: bits 15 to 8 give 15 - 8 + 1
    // = 8 and so "u8.0".
    return reg(m, name, vorsk::A_MM_REGISTER_TYPE_INPUT, mode, address, msb, lsb,
               "u" + std::to_string(msb - lsb + 1) + ".0", init);
  }
  // An output register the bus reads, its data and enable driven by new
  // wires of the model's block "drv".
  Block* outputReg(Model* m, const std::string& name, int address, int msb, int lsb) {
    // The access mode is fixed to read, since an output register that the bus can write is an
    // error of the design. Tests for that error override the mode afterwards.
    Block* b = reg(m, name, vorsk::A_MM_REGISTER_TYPE_OUTPUT, vorsk::A_BUS_ACCESS_READ, address, msb, lsb,
                   "u" + std::to_string(msb - lsb + 1) + ".0");
    // One driver block serves all output registers of a model. The wires carry the register's
    // name, so o0 gets o0_d and o0_en and registers do not collide.
    Block* drv = m->getBlock(str("drv"));
    if (!drv) drv = block(m, "drv", "driver");
    connect(wire(drv, name + "_d"), b, "MDMMregisterPortData");
    connect(wire(drv, name + "_en"), b, "MDMMregisterPortWriteEn");
    return b;
  }
  Block* sharedMem(Model* m, const std::string& name, const StaticString& mode) {
    // A memory has no base address, bit range or field type here; the pass does not decode
    // addresses for it.
    Block* b = block(m, name, &vorsk::A_SHARED_MEM_BLOCK);
    setParam(b, vorsk::A_BUS_ACCESS_MODE, mode);
    return b;
  }
  // Reads into the data wire of an input register from the block "sink".
  void readField(Model* m, Block* inputRegister) {
    // One sink block serves all registers of a model, with one port per register named after it.
    Block* sink = m->getBlock(str("sink"));
    if (!sink) sink = block(m, "sink", "sink");
    // This both creates the data wire and gives it a reader. A register without that wire still
    // adds its initial value to the merged word but feeds nothing into the design.
    connect(wire(inputRegister, "MDMMregisterWireData"), sink, test_design::DesignBuilder::text(inputRegister->getName()));
  }
  void clearDesign() {
    while (design.begin() != design.end()) delete &*design.begin();
    // Messages have to go with the design; otherwise a row of a table would see the messages of
    // the row before.
    listener.clear();
  }

  // Runs the pass and checks that the result is sound: no connection or
  // reference across models, paired gotos and froms, and a design that
  // reads back from its XML text into the same text.
  void runDecodeMagic() { runPasses({"DecodeMagicBusWiringPass"}); }
  // Every run made through this method is followed by the soundness checks, so they apply to the
  // error cases and the second runs as well.
  void runPasses(std::initializer_list<const char*> passes) {
    vorsk::PassScheduler scheduler;
    for (const char* pass : passes) scheduler.addPass(pass);
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
    EXPECT_THAT(gotoFromProblems(design), IsEmpty());
    // The text is read into a second design of the same context and written again. Names of
    // generated blocks are nested tuples, and this shows that they survive being written and
    // parsed.
    const std::string text = test_design::designXml(design);
    vorsk::Design copy(ctx);
    std::istringstream is(text);
    // The error function is silent, so a failure to read shows up only through the stream state
    // and the comparison of the texts below.
    vorsk::XMLServices().fromXML(is, copy, vorsk::XMLServices::silentErrorFunc);
    EXPECT_FALSE(is.fail());
    EXPECT_EQ(test_design::designXml(copy), text);
  }

  // The fabric's name is the tuple of busSlaveFabric and the bus model's name, such as
  // (busSlaveFabric top). The result is null when there is no such model, which some tests check
  // before they use it.
  Model* fabricOf(const std::string& busModelName) { return design.getModel(pv("(busSlaveFabric " + busModelName + ")")); }
  PureValueRef bus(const char* signal) { return pv(std::string("(bus ") + signal + ")"); }
  // The names of the model's blocks of one kind, sorted.
  std::vector<std::string> blocksOfKind(const Model& m, const StaticString& kind) {
    std::vector<std::string> names;
    for (const Block& b : m)
      if (hasKind(b, kind)) names.push_back(text(b.getName()));
    return test_design::lines(names);
  }
  // Unlike blocksOfKind this does not sort: the names come in the order of the block's wires, and
  // tests that compare without sorting depend on it.
  std::vector<std::string> wireNames(const Block& b) {
    std::vector<std::string> names;
    for (const Wire& w : b) names.push_back(text(w.getName()));
    return names;
  }
  // A parameter that is not set prints as "<empty>", so a table can expect its absence as plain
  // text.
  std::string paramOf(const vorsk::Node& node, const StaticString& key) {
    return text(to_pure(node.getParam(key.get(ctx))));
  }
  // "port <- block.wire" for each input of the block, in port order.
  std::vector<std::string> inputsOf(const Block& b) {
    // Each line names the driver as well as the port. This pins a connection completely, without a
    // search from the driving side.
    std::vector<std::string> result;
    for (const vorsk::Port& p : b.ports())
      result.push_back(text(p.getName()) + " <- " + text(p.getWire().getBlock().getName()) + "." +
                       text(p.getWire().getName()));
    return result;
  }
};

// ---------------------------------------------------------------- whole pass

TEST_F(DecodeMagicTest, DesignsWithoutABusModelAreLeftUnchanged) {
  // The pair holds whether an output mode is set and the interface name in value text, null for
  // none. Each row leaves out or spoils one of the two conditions that make a bus model.
  const std::vector<std::pair<const char*, std::pair<bool, const char*>>> cases = {
      {"interface name without an output mode", {false, "bus"}},
      {"output mode with an interface name that is a number", {true, "3"}},
      {"output mode without an interface name", {true, nullptr}},
  };
  for (const auto& [label, setting] : cases) {
    SCOPED_TRACE(label);
    clearDesign();
    Model* top = model("top");
    if (setting.first) setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
    if (setting.second) setParam(top, vorsk::A_MERIDEL_MM_INTERFACE_NAME, pv(setting.second));
    // A register that would be moved if there were a bus model; without it an unchanged design
    // would prove little.
    Block* r = inputReg(top, "R", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1");
    readField(top, r);
    const std::string before = test_design::designXml(design);
    runDecodeMagic();
    EXPECT_EQ(test_design::designXml(design), before);
    EXPECT_THAT(listener.lines(), IsEmpty());
  }
}

TEST_F(DecodeMagicTest, ABusModelWithoutBusBlocksKeepsAnEmptyFabric) {
  // One row is a bus model and a sub-model that offers the fabric nothing to take, with or without
  // a bus-signals block. The row states the pipelined setting and the bus inputs expected of the
  // empty fabric.
  struct Row {
    const char* name;
    const StaticString* signalsMode;  // a bus-signals block with this mode
    const char* pipelined;
    std::vector<std::string> busInputs;
  };
  // A bus-signals block is not moved, yet it has two effects: it switches pipelined reads off, and
  // its access mode decides which bus signals the fabric takes in. The address is there in every
  // row.
  const std::vector<Row> rows = {
      {"nothing on the bus", nullptr, "true", {"(bus address)"}},
      {"a readable bus-signals block", &vorsk::A_BUS_ACCESS_READ, "false", {"(bus address)", "(bus read)"}},
      {"a writable bus-signals block",
       &vorsk::A_BUS_ACCESS_WRITE,
       "false",
       {"(bus address)", "(bus write)", "(bus writedata)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDesign();
    Model* top = busModel("top");
    // This and the next two settings are given to the bus model so that the checks below can tell
    // which ones the fabric takes over, which it drops and which it changes.
    setParam(top, vorsk::A_SIMULINK_PATH, str("design/top"));
    setParam(top, vorsk::A_BUS_ATBS_ENABLED, vorsk::A_TRUE);
    setParam(top, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_TRUE);
    Model* sub = model("sub");
    // An exposed register counts as none of the fabric's blocks, though its access mode and
    // address would otherwise qualify it.
    Block* exposed = inputReg(sub, "exposed", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0);
    setParam(exposed, vorsk::A_BUS_EXPOSE, vorsk::A_TRUE);
    if (row.signalsMode) setParam(block(sub, "signals", &vorsk::A_BUS_SIGNALS_BLOCK), vorsk::A_BUS_ACCESS_MODE, *row.signalsMode);
    runDecodeMagic();

    Model* fabric = fabricOf("top");
    ASSERT_NE(fabric, nullptr);
    // The fabric model exists but nothing instantiates it: its block in the bus model is gone
    // because there is nothing to serve.
    EXPECT_EQ(top->getBlock(str("busSlaveFabric")), nullptr);
    std::vector<std::string> kinds;
    for (const Block& b : *fabric) kinds.push_back(text(b.getName()) + " " + paramOf(b, vorsk::A_BLOCK_TYPE));
    // The read-back frame is complete even without a register: selector, default constant and
    // bus-out block are there. A fabric with only writable blocks loses the selector and the
    // bus-out block instead, as the next test shows.
    EXPECT_THAT(kinds, ElementsAre("busIn busInBlock", "busOut busOutBlock", "bus_selector selectBlock",
                                   "bus_zero constBlock", "input inputBlock", "output outputBlock"));
    EXPECT_EQ(wireNames(*fabric->getBlock(str("input"))), row.busInputs);
    EXPECT_EQ(paramOf(*fabric->getBlock(str("busIn")), vorsk::A_BUS_ATBS_ENABLED), "true");

    // The fabric model carries the bus model's settings, marked as the
    // fabric and no longer a bus model.
    EXPECT_EQ(paramOf(*fabric, vorsk::A_IS_DECODE_MAGIC_BLOCK), "true");
    // The value was true on the bus model, so false shows that the pass sets it on the fabric and
    // does not merely copy it.
    EXPECT_EQ(paramOf(*fabric, vorsk::A_SYNTH_CIRCUIT_TIMED), "false");
    // If the fabric kept the output mode, it would meet both conditions for a bus model itself and
    // a later run would find two.
    EXPECT_EQ(paramOf(*fabric, vorsk::A_SYNTH_OUTPUT_MODE), "<empty>");
    EXPECT_EQ(paramOf(*fabric, vorsk::A_SIMULINK_PATH), "<empty>");
    EXPECT_EQ(paramOf(*fabric, vorsk::A_MERIDEL_MM_INTERFACE_NAME), "bus");
    EXPECT_EQ(paramOf(*fabric, vorsk::A_BUS_ATBS_ENABLED), "true");

    EXPECT_EQ(paramOf(*fabric, vorsk::A_BUS_USE_PIPELINED_READS), row.pipelined);
    EXPECT_EQ(paramOf(*top, vorsk::A_BUS_USE_PIPELINED_READS), row.pipelined);
    // Only a model that holds a bus block gets the setting. Without the bus-signals block the
    // sub-model has just the exposed register and stays without it.
    EXPECT_EQ(paramOf(*sub, vorsk::A_BUS_USE_PIPELINED_READS), row.signalsMode ? "false" : "<empty>");
    // Nothing was moved out of the sub-model.
    EXPECT_EQ(paramOf(*sub, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB), "<empty>");
    // Compares pointers: it is the same block as before and not a copy under the same name.
    EXPECT_EQ(sub->getBlock(str("exposed")), exposed);
  }
}

// Places four blocks that are not to be moved beside one that is, so that the pass does work in
// this model and the skipping has to be decided block by block.
TEST_F(DecodeMagicTest, BlocksTheFabricDoesNotTakeStayWhereTheyAre) {
  busModel("top");
  Model* sub = model("sub");
  Block* exposed = inputReg(sub, "exposed", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1");
  setParam(exposed, vorsk::A_BUS_EXPOSE, vorsk::A_TRUE);
  readField(sub, exposed);
  inputReg(sub, "constant", vorsk::A_BUS_ACCESS_CONSTANT, 2, 7, 0);
  // The type and address are those of a register but there is no access mode, and that alone keeps
  // it out of the fabric.
  Block* noMode = block(sub, "noMode", &vorsk::A_MM_REGISTER_BLOCK);
  setParam(noMode, vorsk::A_BUS_BASE_ADDR, num(3));
  // An adder with an access mode: the mode alone does not make a block movable either, though it
  // does count when the bus signals are chosen.
  Block* other = block(sub, "other", "adder");
  setParam(other, vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_READ);
  connect(wire(block(sub, "drv", "driver"), "a"), other, "a");
  connect(wire(other, "q"), block(sub, "user", "user"), "q");
  Block* moved = inputReg(sub, "W", vorsk::A_BUS_ACCESS_WRITE, 4, 15, 0);
  readField(sub, moved);

  std::vector<std::string> kept;
  // The lines are picked by name as substrings, so they cover the blocks themselves as well as the
  // wires and connections that mention them.
  for (const std::string& line : test_design::structureLines(*sub))
    if (line.find("exposed") != std::string::npos || line.find("constant") != std::string::npos ||
        line.find("noMode") != std::string::npos)
      kept.push_back(line);
  std::vector<std::string> otherBefore;
  for (const std::string& line : test_design::structureLines(*sub))
    if (line.find("other") != std::string::npos) otherBefore.push_back(line);
  runDecodeMagic();

  std::vector<std::string> keptAfter;
  std::vector<std::string> otherAfter;
  // The same filter is applied after the run, in two lists, because the kept registers must be
  // unchanged while the adder gains one parameter.
  for (const std::string& line : test_design::structureLines(*sub)) {
    if (line.find("exposed") != std::string::npos || line.find("constant") != std::string::npos ||
        line.find("noMode") != std::string::npos)
      keptAfter.push_back(line);
    if (line.find("other") != std::string::npos) otherAfter.push_back(line);
  }
  EXPECT_EQ(keptAfter, kept);
  // The block of another kind is only named with the interface.
  EXPECT_THAT(otherBefore, ElementsAre("block other adder busAccessMode=busAccessRead", "conn other.a <- drv.a",
                                       "conn user.q <- other.q", "wire other.q"));
  EXPECT_THAT(otherAfter, ElementsAre("block other adder busAccessMode=busAccessRead meridelMMInterfaceName=bus",
                                      "conn other.a <- drv.a", "conn user.q <- other.q", "wire other.q"));
  // The counter-check: the writable register did leave the model, so the pass was active here.
  EXPECT_EQ(sub->getBlock(str("W")), nullptr);

  // Its read access still brings the read signals into the fabric, but
  // nothing is read back: no selector, no bus-out block, a write-only
  // fabric block.
  Model* fabric = fabricOf("top");
  EXPECT_THAT(wireNames(*fabric->getBlock(str("input"))),
              ElementsAre("(bus address)", "(bus read)", "(bus write)", "(bus writedata)"));
  EXPECT_EQ(fabric->getBlock(str("bus_selector")), nullptr);
  EXPECT_EQ(fabric->getBlock(str("busOut")), nullptr);
  // The output block itself stays; it just has nothing to pass on.
  EXPECT_EQ(fabric->getBlock(str("output"))->getPortCount(), 0u);
  EXPECT_EQ(paramOf(*design.getModel(str("top"))->getBlock(str("busSlaveFabric")), vorsk::A_BUS_ACCESS_MODE),
            "busAccessWrite");
}

// One register without a boundary block (an input register: no input, one
// output) and one with (an output register: data and enable inputs), block
// by block: the source blocks are gone, their design-side connections run
// through unscheduled blocks and bus-tagged goto/from pairs named and
// tagged by (port or wire name, copy name), the copy is named (model name,
// block name) and the fabric serves both through merged registers.
TEST_F(DecodeMagicTest, MovesRegistersIntoTheFabric) {
  // R1 sits in bits 7 to 0 of address 1 and is written by the bus; R2 sits in bits 11 to 4 of
  // address 2 and is written by the design. Together they take both directions through the fabric.
  Model* top = busModel("top");
  Model* p = model("P");
  inputBlock(p, "in", {"d", "en"});
  Block* out = outputBlock(p, "out");
  Block* r1 = reg(p, "R1", vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "u8.0", "3");
  connect(wire(r1, "MDMMregisterWireData"), out, "r1");
  Block* r2 = reg(p, "R2", vorsk::A_MM_REGISTER_TYPE_OUTPUT, vorsk::A_BUS_ACCESS_READ, 2, 11, 4, "u8.0");
  // With data and enable R2 has two inputs, which is the case that calls for a boundary block in
  // the design model.
  connect(wireOf(p, "in.d"), r2, "MDMMregisterPortData");
  connect(wireOf(p, "in.en"), r2, "MDMMregisterPortWriteEn");
  runDecodeMagic();

  // The paths to read here: in.d goes to (regBoundary R2), an unscheduled block and a goto, while
  // for R1 a from block feeds an unscheduled block and that feeds out.r1. The unscheduled block is
  // named after the boundary where there is one, and after the register itself otherwise.
  EXPECT_THAT(
      test_design::structureLines(*p),
      ElementsAre(
          "block ((regBoundary R2) (goto (MDMMregisterPortData (P R2))) unsched) unschedBlock",
          "block ((regBoundary R2) (goto (MDMMregisterPortWriteEn (P R2))) unsched) unschedBlock",
          "block (R1 (from (MDMMregisterWireData (P R1))) unsched) unschedBlock",
          "block (from (MDMMregisterWireData (P R1))) fromBlock gotoTag=(MDMMregisterWireData (P R1)) "
          "gotoTagType=gotoTagTypeBus",
          "block (goto (MDMMregisterPortData (P R2))) gotoBlock gotoTag=(MDMMregisterPortData (P R2)) "
          "gotoTagType=gotoTagTypeBus",
          "block (goto (MDMMregisterPortWriteEn (P R2))) gotoBlock gotoTag=(MDMMregisterPortWriteEn (P R2)) "
          "gotoTagType=gotoTagTypeBus",
          "block (regBoundary R2) boundaryBlock", "block in inputBlock", "block out outputBlock",
          "conn ((regBoundary R2) (goto (MDMMregisterPortData (P R2))) unsched).MDMMregisterPortData <- "
          "(regBoundary R2).MDMMregisterPortData",
          "conn ((regBoundary R2) (goto (MDMMregisterPortWriteEn (P R2))) unsched).MDMMregisterPortWriteEn <- "
          "(regBoundary R2).MDMMregisterPortWriteEn",
          "conn (R1 (from (MDMMregisterWireData (P R1))) unsched).MDMMregisterWireData <- "
          "(from (MDMMregisterWireData (P R1))).fromWireOut",
          "conn (goto (MDMMregisterPortData (P R2))).gotoPortIn <- "
          "((regBoundary R2) (goto (MDMMregisterPortData (P R2))) unsched).MDMMregisterPortData",
          "conn (goto (MDMMregisterPortWriteEn (P R2))).gotoPortIn <- "
          "((regBoundary R2) (goto (MDMMregisterPortWriteEn (P R2))) unsched).MDMMregisterPortWriteEn",
          "conn (regBoundary R2).MDMMregisterPortData <- in.d", "conn (regBoundary R2).MDMMregisterPortWriteEn <- in.en",
          "conn out.r1 <- (R1 (from (MDMMregisterWireData (P R1))) unsched).MDMMregisterWireData",
          "wire ((regBoundary R2) (goto (MDMMregisterPortData (P R2))) unsched).MDMMregisterPortData",
          "wire ((regBoundary R2) (goto (MDMMregisterPortWriteEn (P R2))) unsched).MDMMregisterPortWriteEn",
          "wire (R1 (from (MDMMregisterWireData (P R1))) unsched).MDMMregisterWireData",
          "wire (from (MDMMregisterWireData (P R1))).fromWireOut", "wire (regBoundary R2).MDMMregisterPortData",
          "wire (regBoundary R2).MDMMregisterPortWriteEn", "wire in.d", "wire in.en"));
  // The flag is set on a model that lost a block to the fabric. Models that lost none stay without
  // it, as the test of the empty fabric shows.
  EXPECT_EQ(paramOf(*p, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB), "true");

  Model* fabric = fabricOf("top");
  ASSERT_NE(fabric, nullptr);
  // In the word of address 2, R2 fills bits 11 to 4, so the join stacks 4 zero bits, 8 field bits
  // and 4 zero bits to get 16. The merged register of address 1 takes data on the bus clock and
  // that of address 2 on the system clock. The copies (P R1) and (P R2) keep their settings, but
  // the data runs through the merged registers: nothing reads the wire of (P R1).
  EXPECT_THAT(
      test_design::structureLines(*fabric),
      ElementsAre(
          "block (((P R2) lsb) (const 0)) constBlock constType=(typeUFixed 4 0) constValue=0",
          "block (((P R2) msb) (const 0)) constBlock constType=(typeUFixed 4 0) constValue=0",
          "block (((addr 1) readHit) and) andBlock", "block (((addr 1) writeHit) and) andBlock",
          "block (((addr 2) readHit) and) andBlock",
          "block ((P R1) bitsel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=(typeUFixed 8 0)",
          "block ((P R1) cast) castBlock castMode=castModeReinterp castOutputType=(typeUFixed 8 0)",
          "block ((P R2) bitjoin) bitJoinBlock",
          "block ((P R2) bitsel) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=(typeUFixed 8 0)",
          "block ((addr 1) (const 1)) constBlock constType=(typeUFixed 10 0) constValue=1",
          "block ((addr 1) cmp) cmpEqBlock",
          "block ((addr 2) (const 2)) constBlock constType=(typeUFixed 10 0) constValue=2",
          "block ((addr 2) cmp) cmpEqBlock",
          "block (P R1) MDMMregisterBlock MDMMregisterInitValue=3 MDMMregisterLSBit=0 MDMMregisterMSBit=7 "
          "MDMMregisterOutType=(typeUFixed 8 0) MDMMregisterType=MDMMregisterTypeInput "
          "busAccessMode=busAccessReadWrite busBaseAddr=1 meridelMMInterfaceName=bus",
          "block (P R2) MDMMregisterBlock MDMMregisterLSBit=4 MDMMregisterMSBit=11 "
          "MDMMregisterOutType=(typeUFixed 8 0) MDMMregisterType=MDMMregisterTypeOutput "
          "busAccessMode=busAccessRead busBaseAddr=2 meridelMMInterfaceName=bus",
          "block (from (MDMMregisterPortData (P R2))) fromBlock gotoTag=(MDMMregisterPortData (P R2)) "
          "gotoTagType=gotoTagTypeBus",
          "block (from (MDMMregisterPortWriteEn (P R2))) fromBlock gotoTag=(MDMMregisterPortWriteEn (P R2)) "
          "gotoTagType=gotoTagTypeBus",
          "block (goto (MDMMregisterWireData (P R1))) gotoBlock gotoTag=(MDMMregisterWireData (P R1)) "
          "gotoTagType=gotoTagTypeBus",
          "block (mm_reg 1) syncRegisterBlock syncRegisterClockSync=true syncRegisterDataType=(typeUFixed 16 0) "
          "syncRegisterICLKName=commonRegisterClkNameBus syncRegisterInitValue=3 "
          "syncRegisterOCLKName=commonRegisterClkNameSystem syncRegisterUseIclkOData=true "
          "syncRegisterUseOclkValid=false",
          "block (mm_reg 2) syncRegisterBlock syncRegisterClockSync=true syncRegisterDataType=(typeUFixed 16 0) "
          "syncRegisterICLKName=commonRegisterClkNameSystem syncRegisterOCLKName=commonRegisterClkNameBus "
          "syncRegisterUseIclkOData=false syncRegisterUseOclkValid=false",
          "block busIn busInBlock meridelMMInterfaceName=bus", "block busOut busOutBlock meridelMMInterfaceName=bus",
          "block bus_selector selectBlock", "block bus_zero constBlock constValue=0", "block input inputBlock",
          "block output outputBlock",
          "conn (((addr 1) readHit) and).0 <- ((addr 1) cmp).primWireOut",
          "conn (((addr 1) readHit) and).1 <- busIn.(bus read)",
          "conn (((addr 1) writeHit) and).0 <- ((addr 1) cmp).primWireOut",
          "conn (((addr 1) writeHit) and).1 <- busIn.(bus write)",
          "conn (((addr 2) readHit) and).0 <- ((addr 2) cmp).primWireOut",
          "conn (((addr 2) readHit) and).1 <- busIn.(bus read)",
          "conn ((P R1) bitsel).0 <- (mm_reg 1).syncRegisterWireOClkData",
          "conn ((P R1) cast).0 <- ((P R1) bitsel).primWireOut",
          "conn ((P R2) bitjoin).0 <- (((P R2) lsb) (const 0)).primWireOut",
          "conn ((P R2) bitjoin).1 <- ((P R2) bitsel).primWireOut",
          "conn ((P R2) bitjoin).2 <- (((P R2) msb) (const 0)).primWireOut",
          "conn ((P R2) bitsel).0 <- (from (MDMMregisterPortData (P R2))).fromWireOut",
          "conn ((addr 1) cmp).0 <- ((addr 1) (const 1)).primWireOut", "conn ((addr 1) cmp).1 <- busIn.(bus address)",
          "conn ((addr 2) cmp).0 <- ((addr 2) (const 2)).primWireOut", "conn ((addr 2) cmp).1 <- busIn.(bus address)",
          "conn (P R2).MDMMregisterPortData <- (from (MDMMregisterPortData (P R2))).fromWireOut",
          "conn (P R2).MDMMregisterPortWriteEn <- (from (MDMMregisterPortWriteEn (P R2))).fromWireOut",
          "conn (goto (MDMMregisterWireData (P R1))).gotoPortIn <- ((P R1) cast).primWireOut",
          "conn (mm_reg 1).syncRegisterPortIClkData <- busIn.(bus writedata)",
          "conn (mm_reg 1).syncRegisterPortIClkEnable <- (((addr 1) writeHit) and).primWireOut",
          "conn (mm_reg 2).syncRegisterPortIClkData <- ((P R2) bitjoin).primWireOut",
          "conn (mm_reg 2).syncRegisterPortIClkEnable <- (from (MDMMregisterPortWriteEn (P R2))).fromWireOut",
          "conn busIn.(bus address) <- input.(bus address)", "conn busIn.(bus read) <- input.(bus read)",
          "conn busIn.(bus write) <- input.(bus write)", "conn busIn.(bus writedata) <- input.(bus writedata)",
          "conn busOut.(bus readdata) <- bus_selector.primWireOut",
          "conn busOut.(bus readdatavalid) <- bus_selector.selectWireValid",
          "conn bus_selector.(selectPortkeyCtrl 0) <- (((addr 1) readHit) and).primWireOut",
          "conn bus_selector.(selectPortkeyCtrl 1) <- (((addr 2) readHit) and).primWireOut",
          "conn bus_selector.(selectPortkeyData 0) <- (mm_reg 1).syncRegisterWireIClkData",
          "conn bus_selector.(selectPortkeyData 1) <- (mm_reg 2).syncRegisterWireOClkData",
          "conn bus_selector.selectPortDefaultData <- bus_zero.primWireOut",
          "conn output.(bus readdata) <- busOut.(bus readdata)",
          "conn output.(bus readdatavalid) <- busOut.(bus readdatavalid)",
          "wire (((P R2) lsb) (const 0)).primWireOut", "wire (((P R2) msb) (const 0)).primWireOut",
          "wire (((addr 1) readHit) and).primWireOut", "wire (((addr 1) writeHit) and).primWireOut",
          "wire (((addr 2) readHit) and).primWireOut", "wire ((P R1) bitsel).primWireOut",
          "wire ((P R1) cast).primWireOut", "wire ((P R2) bitjoin).primWireOut", "wire ((P R2) bitsel).primWireOut",
          "wire ((addr 1) (const 1)).primWireOut", "wire ((addr 1) cmp).primWireOut",
          "wire ((addr 2) (const 2)).primWireOut", "wire ((addr 2) cmp).primWireOut",
          "wire (P R1).MDMMregisterWireData", "wire (from (MDMMregisterPortData (P R2))).fromWireOut",
          "wire (from (MDMMregisterPortWriteEn (P R2))).fromWireOut", "wire (mm_reg 1).syncRegisterWireIClkData",
          "wire (mm_reg 1).syncRegisterWireOClkData", "wire (mm_reg 2).syncRegisterWireOClkData",
          "wire busIn.(bus address)", "wire busIn.(bus read)", "wire busIn.(bus write)", "wire busIn.(bus writedata)",
          "wire busOut.(bus readdata)", "wire busOut.(bus readdatavalid)", "wire bus_selector.primWireOut",
          "wire bus_selector.selectWireValid", "wire bus_zero.primWireOut", "wire input.(bus address)",
          "wire input.(bus read)", "wire input.(bus write)", "wire input.(bus writedata)"));

  // The bus model instantiates the fabric; the pass connects none of the
  // fabric block's ports (the plain bus wiring does).
  EXPECT_THAT(test_design::structureLines(*top),
              ElementsAre("block busSlaveFabric modelBlock busAccessMode=busAccessReadWrite busUsePipelinedReads=true "
                          "isDecodeMagicBlock=true modelNode=[/(busSlaveFabric top)]"));
  EXPECT_EQ(paramOf(*top, vorsk::A_BUS_USE_PIPELINED_READS), "true");
}

// A register's design-side connections pass through a boundary block only
// when it has at least two inputs or at least two outputs: one input and
// one output, or either alone, are wired without one. (An output register
// with its data input alone shares its address with one that has both.)
TEST_F(DecodeMagicTest, ABoundaryOnlyForTwoInputsOrTwoOutputs) {
  // A row states which connections the register has in the design and whether a boundary block is
  // expected for them.
  struct Row {
    const char* name;
    bool data, enable, read;  // the data and write-enable inputs, the data output
    int address, msb, lsb;
    bool boundary;
  };
  // The boundary is expected exactly where data and enable are both connected. RDE and RD share
  // address 1 in separate bits, 7 to 0 and 15 to 8, since an address whose output registers all
  // lack one of the two inputs is reported as undriven.
  const std::vector<Row> rows = {
      {"RDE", true, true, false, 1, 7, 0, true},     {"RD", true, false, false, 1, 15, 8, false},
      {"RR", false, false, true, 2, 7, 0, false},    {"RDR", true, false, true, 3, 7, 0, false},
      {"RER", false, true, true, 4, 7, 0, false},    {"RDER", true, true, true, 5, 7, 0, true},
  };
  busModel("top");
  Model* p = model("P");
  inputBlock(p, "in", {"d", "en"});
  Block* out = outputBlock(p, "out");
  for (const Row& row : rows) {
    // The read flag also chooses the type: a register the design reads is an input register with
    // read-write access, the others are output registers the bus reads.
    Block* r = reg(p, row.name, row.read ? vorsk::A_MM_REGISTER_TYPE_INPUT : vorsk::A_MM_REGISTER_TYPE_OUTPUT,
                   row.read ? vorsk::A_BUS_ACCESS_READ_WRITE : vorsk::A_BUS_ACCESS_READ, row.address, row.msb, row.lsb,
                   "u8.0");
    if (row.data) connect(wireOf(p, "in.d"), r, "MDMMregisterPortData");
    if (row.enable) connect(wireOf(p, "in.en"), r, "MDMMregisterPortWriteEn");
    if (row.read) connect(wire(r, "MDMMregisterWireData"), out, row.name);
  }
  runDecodeMagic();
  // The streamed text is evaluated only when the check fails, so front() is not reached while
  // there are no messages.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  for (const Row& row : rows) {
    const std::string boundary = std::string("(regBoundary ") + row.name + ")";
    EXPECT_EQ(p->getBlock(pv(boundary)) != nullptr, row.boundary) << row.name;
    // Either way the register itself has left the design.
    EXPECT_EQ(p->getBlock(str(row.name)), nullptr) << row.name;
  }
}

TEST_F(DecodeMagicTest, SharedMemoriesTakeTheBusSignalsDirectly) {
  // The rows differ in what drives the memory's write enable, and state whether that input is
  // carried into the fabric.
  struct Row {
    const char* name;
    const char* enableDriver;  // "zero", "one" or "wire"
    bool enableRouted;
  };
  // An enable that is constantly 0 never writes, so the copy gets no such input and no goto/from
  // pair is spent on it. A constant 1 does matter and is routed like a wire of the design.
  const std::vector<Row> rows = {
      {"write enable tied to constant 0", "zero", false},
      {"write enable tied to constant 1", "one", true},
      {"write enable driven by the design", "wire", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDesign();
    busModel("top");
    Model* p = model("P");
    Block* drv = block(p, "drv", "driver");
    // Read-write access, so that the copy needs the four bus inputs and both read-back outputs.
    Block* mem = sharedMem(p, "M", vorsk::A_BUS_ACCESS_READ_WRITE);
    connect(wire(drv, "a"), mem, "addr");
    connect(wire(mem, "q"), block(p, "user", "user"), "q");
    // A bus input already connected in the design model is replaced by the
    // fabric's own bus signal.
    connect(wire(drv, "busAddress"), mem, bus("address"));
    Wire* enable = nullptr;
    if (std::string(row.enableDriver) == "wire") {
      enable = wire(drv, "we");
    } else {
      // The constant is recognised through its block type and value; the pass sees the same kind
      // of wire as in the driven case.
      Block* constant = block(p, "c", &vorsk::A_CONST_BLOCK);
      setParam(constant, vorsk::A_CONST_VALUE, num(std::string(row.enableDriver) == "zero" ? 0 : 1));
      enable = wire(constant, "primWireOut");
    }
    connect(enable, mem, "sharedMemPortWriteEn");
    runDecodeMagic();

    EXPECT_EQ(p->getBlock(str("M")), nullptr);
    // The memory leaves a placeholder block behind in the design model, unlike a register, of
    // which at most a boundary block remains.
    ASSERT_NE(p->getBlock(pv("(sharedMemPlaceholder M)")), nullptr);
    EXPECT_EQ(paramOf(*p->getBlock(pv("(sharedMemPlaceholder M)")), vorsk::A_BLOCK_TYPE), "sharedMemPlaceholderBlock");
    Model* fabric = fabricOf("top");
    Block* copy = fabric->getBlock(pv("(P M)"));
    ASSERT_NE(copy, nullptr);
    // The bus inputs come straight from busIn without a goto/from pair, because the copy is in the
    // same model as the bus-in block. Only addr, a signal of the design, has to cross over.
    std::vector<std::string> inputs = {"(bus address) <- busIn.(bus address)", "(bus read) <- busIn.(bus read)",
                                       "(bus write) <- busIn.(bus write)",
                                       "(bus writedata) <- busIn.(bus writedata)",
                                       "addr <- (from (addr (P M))).fromWireOut"};
    std::vector<std::string> gotos = {"(goto (addr (P M)))"};
    if (row.enableRouted) {
      inputs.push_back("sharedMemPortWriteEn <- (from (sharedMemPortWriteEn (P M))).fromWireOut");
      gotos.push_back("(goto (sharedMemPortWriteEn (P M)))");
    }
    // Both sides are sorted, since the optional enable is appended last in the expectation
    // whatever its place among the ports.
    EXPECT_EQ(test_design::lines(inputsOf(*copy)), test_design::lines(inputs));
    EXPECT_EQ(blocksOfKind(*p, vorsk::A_GOTO_BLOCK), gotos);
    // The data wire q goes the other way, so its goto is in the fabric and its from in the design
    // model.
    EXPECT_EQ(blocksOfKind(*fabric, vorsk::A_GOTO_BLOCK), std::vector<std::string>{"(goto (q (P M)))"});
    // The two read-back wires are new on the copy; the block in the design had just q.
    EXPECT_THAT(test_design::lines(wireNames(*copy)), ElementsAre("(bus readdata)", "(bus readdatavalid)", "q"));
    // The memory reads back at selector index 0 with its own valid signal.
    EXPECT_THAT(inputsOf(*fabric->getBlock(str("bus_selector"))),
                ElementsAre("(selectPortkeyCtrl 0) <- (P M).(bus readdatavalid)",
                            "(selectPortkeyData 0) <- (P M).(bus readdata)",
                            "selectPortDefaultData <- bus_zero.primWireOut"));
    // No address decoder or merged register for a memory.
    EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_CMP_EQ_BLOCK), IsEmpty());
    EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_SYNC_REGISTER_BLOCK), IsEmpty());
    // Shared memories set this flag on their former model just as registers do.
    EXPECT_EQ(paramOf(*p, vorsk::A_BUS_DISABLE_INDIVIDUAL_ATB), "true");
  }
}

// Bus signals that were already connected in the design must not be taken for design signals.
// Otherwise they would cross over by goto/from pairs and compete with the fabric's own bus.
TEST_F(DecodeMagicTest, BusInputsOfARegisterStayOutOfTheFabric) {
  busModel("top");
  Model* p = model("P");
  Block* drv = block(p, "drv", "driver");
  Block* r = inputReg(p, "R", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1");
  readField(p, r);
  // As left by an earlier wiring of the model: bus signals on the register.
  for (const char* signal : {"address", "writedata", "write", "read"})
    connect(wire(drv, signal), r, bus(signal));
  // An input with an ordinary name on the same register; it has to be carried over, which shows
  // that inputs are dropped by name and not altogether.
  connect(wire(drv, "other"), r, "other");
  // The memory is read-only but carries a bus write connection. The copy has to follow the access
  // mode: the old connection goes, and no write signal of the fabric replaces it.
  Block* readOnlyMem = sharedMem(p, "M", vorsk::A_BUS_ACCESS_READ);
  connect(wireOf(p, "drv.write"), readOnlyMem, bus("write"));
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  // No bus input is left on a register's copy, not even from busIn: address decoding and loading
  // are done by separate blocks around the merged register.
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(P R)"))), ElementsAre("other <- (from (other (P R))).fromWireOut"));
  EXPECT_THAT(test_design::lines(inputsOf(*fabric->getBlock(pv("(P M)")))),
              ElementsAre("(bus address) <- busIn.(bus address)", "(bus read) <- busIn.(bus read)"));
  // Only the design-side input gets a goto.
  EXPECT_THAT(blocksOfKind(*p, vorsk::A_GOTO_BLOCK), ElementsAre("(goto (other (P R)))"));
}

// ---------------------------------------------------------------- merged registers

TEST_F(DecodeMagicTest, InitialValueOfAFieldIsPlacedInTheWord) {
  // The expected value is the complete word in hexadecimal, with the field shifted to its place,
  // so one text checks the conversion, the cut to the field width and the position.
  struct Row {
    const char* name;
    const char* fieldType;
    const char* init;
    int msb, lsb;
    const char* expectedHex;
  };
  // Steps: scale by the fraction bits, keep the low bits of the field, shift by lsb. 300 is 0x12c,
  // cut to 8 bits 0x2c, shifted by 8 gives 2c00. 1.5 with 4 fraction bits is 24, or 0x18. -0.5
  // with 8 fraction bits is -128, in 16 bits 0xff80, shifted by 16 gives ff800000. The value
  // 0x1.000003p+0 lies midway between two 32-bit floats ending in 1 and 2, and the even one is
  // taken.
  const std::vector<Row> rows = {
      {"unsigned integer", "u8.0", "300", 15, 8, "2c00"},
      {"bits beyond the field are dropped", "u16.0", "511", 7, 0, "ff"},
      {"a negative value keeps its two's complement bits", "s8.0", "-2", 7, 0, "fe"},
      {"fraction bits scale the value", "u8.4", "0x1.8p+0", 7, 0, "18"},
      {"signed with fraction bits in a high field", "s16.8", "-0x1p-1", 31, 16, "ff800000"},
      {"32-bit float: the single-precision pattern", "f23.8", "1", 31, 0, "3f800000"},
      {"32-bit float: rounded to nearest, ties to even", "f23.8", "0x1.000003p+0", 31, 0, "3f800002"},
      {"64-bit float: the double pattern, top bit set", "f52.11", "-2", 63, 0, "c000000000000000"},
      {"no initial value", "u8.0", nullptr, 7, 0, "0"},
      {"a field ending at bit 63 stays positive", "u8.0", "128", 63, 56, "8000000000000000"},
      {"a field above bit 63 of a wide word", "u8.0", "171", 71, 64, "ab0000000000000000"},
  };
  Model* m = model("m");
  // The function is called directly on an implementation object. No pass runs and no fabric
  // exists, so the register needs no connections either.
  vorsk::DecodeMagicBusWiringPassImpl impl;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block* b = reg(m, row.name, vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_WRITE, 1, row.msb, row.lsb,
                   row.fieldType, row.init);
    const mpz_class value = impl.getInitialValueForRange(*b);
    // The text of a negative number would start with a minus sign, so this also checks that fields
    // reaching bit 63 do not turn the word negative.
    EXPECT_EQ(value.get_str(16), row.expectedHex);
  }
}

TEST_F(DecodeMagicTest, MergedInitialValueIsTheOrOfTheFields) {
  // The field type follows from the range and is signed here: bits 15 to 8 give s8.0. So the
  // values also go through the two's complement cut.
  struct Field {
    int msb, lsb;
    const char* init;
  };
  struct Row {
    const char* name;
    std::vector<Field> fields;
    const char* expectedHex;
  };
  // Worked out: 1 at bit 0 and 2 at bit 8 give 0x201. Overlapping, 15 is 0x00f and 240 at bit 4 is
  // 0xf00, so the OR is 0xf0f. In the single field of 4 bits, -1 becomes 0xf.
  const std::vector<Row> rows = {
      {"two fields of one word", {{7, 0, "1"}, {15, 8, "2"}}, "201"},
      {"overlapping fields are ORed", {{7, 0, "15"}, {11, 4, "240"}}, "f0f"},
      {"a field without initial value adds nothing", {{7, 0, "5"}, {15, 8, nullptr}}, "5"},
      {"the top bit of a 64-bit word", {{31, 0, "1"}, {63, 32, "0x1p+31"}}, "8000000000000001"},
      {"one field", {{3, 0, "-1"}}, "f"},
  };
  Model* m = model("m");
  vorsk::DecodeMagicBusWiringPassImpl impl;
  // The registers of all rows live in one model, so the counter runs on across rows to keep their
  // names distinct.
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vorsk::DecodeMagicBusWiringPassImpl::BlockList list;
    for (const Field& f : row.fields)
      list.push_back(reg(m, "r" + std::to_string(n++), vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_WRITE, 1,
                         f.msb, f.lsb, "s" + std::to_string(f.msb - f.lsb + 1) + ".0", f.init));
    const auto merged = impl.getMergedInitValue(list);
    const mpz_class expected(row.expectedHex, 16);
    // Compares pointers: equal numbers are one shared value, so the result has to be exactly this
    // number, even beyond the range of a machine integer.
    EXPECT_EQ(merged.get_ptr(), vorsk::NumberValue::get(expected.get_mpz_t(), ctx).get_ptr()) << text(merged);
    EXPECT_FALSE(merged->isNegative());
  }
}

// The parameters of the merged registers, in the order they are set.
TEST_F(DecodeMagicTest, MergedRegisterParameters) {
  // The pair holds the clock mode of the bus model, null for none, and the expected text. A
  // missing mode counts as synchronous.
  const std::vector<std::pair<const StaticString*, const char*>> clockModes = {
      {nullptr, "true"}, {&vorsk::A_SYNTH_BUS_CLOCK_SYNCH, "true"}, {&vorsk::A_SYNTH_BUS_CLOCK_ASYNCH, "false"}};
  // The order here is the order of the expected elements below; a key added in between shifts all
  // three expectations.
  const std::vector<const StaticString*> keys = {
      &vorsk::A_BLOCK_TYPE,
      &vorsk::A_SYNC_REGISTER_CLOCKS_SYNCHRONOUS,
      &vorsk::A_SYNC_REGISTER_DATA_TYPE,
      &vorsk::A_SYNC_REGISTER_ICLK_DOMAIN,
      &vorsk::A_SYNC_REGISTER_OCLK_DOMAIN,
      &vorsk::A_SYNC_REGISTER_USE_OCLK_VALID,
      &vorsk::A_SYNC_REGISTER_USE_ICLK_ODATA,
      &vorsk::A_SYNC_REGISTER_INIT_VALUE};
  for (const auto& [mode, synchronous] : clockModes) {
    SCOPED_TRACE(mode ? mode->getString() : "no clock mode");
    clearDesign();
    // A data width of 32 shows in the data type of the merged registers, which would be 16 bits
    // wide without it.
    Model* top = busModel("top", 32);
    if (mode) setParam(top, vorsk::A_SYNTH_BUS_CLOCK_MODE, *mode);
    Model* p = model("P");
    inputReg(p, "readWrite", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "7");
    inputReg(p, "writeOnly", vorsk::A_BUS_ACCESS_WRITE, 2, 31, 0, "-1");
    outputReg(p, "out", 3, 31, 0);
    runDecodeMagic();

    Model* fabric = fabricOf("top");
    auto params = [&](int address) {
      std::vector<std::string> result;
      // A missing block is reported and gives an empty list, so the comparison fails without
      // dereferencing null. An ASSERT cannot be used in this lambda, because it returns a value.
      const Block* r = fabric->getBlock(pv("(mm_reg " + std::to_string(address) + ")"));
      EXPECT_NE(r, nullptr);
      if (!r) return result;
      for (const StaticString* k : keys) result.push_back(paramOf(*r, *k));
      return result;
    };
    const std::string s = synchronous;
    // The bus can write and read this register, so its data is also put out on the input-clock
    // side, the bus clock, for reading back: the second of the two flags is true.
    EXPECT_THAT(params(1), ElementsAre("syncRegisterBlock", s, "(typeUFixed 32 0)", "commonRegisterClkNameBus",
                                       "commonRegisterClkNameSystem", "false", "true", "7"));
    // A write-only register needs no read-back output, so that flag is false. The value -1 in 32
    // bits is ffffffff; taking the expected text from a number value keeps the test independent of
    // how large numbers are printed.
    EXPECT_THAT(params(2), ElementsAre("syncRegisterBlock", s, "(typeUFixed 32 0)", "commonRegisterClkNameBus",
                                       "commonRegisterClkNameSystem", "false", "false",
                                       vorsk::NumberValue::get(mpz_class("ffffffff", 16).get_mpz_t(), ctx)->toString()));
    // For the output register the two clock domains change places: the design loads it and the bus
    // reads it. It has no initial value, and the parameter is left out instead of being 0.
    EXPECT_THAT(params(3), ElementsAre("syncRegisterBlock", s, "(typeUFixed 32 0)", "commonRegisterClkNameSystem",
                                       "commonRegisterClkNameBus", "false", "false", "<empty>"));
  }
}

// Input registers hand their fields to the design from the system-clock
// side of the merged register: a bit select and a reinterpreting cast to
// the field's type per register with a data wire.
TEST_F(DecodeMagicTest, InputRegistersFeedTheDesignThroughBitSelectAndCast) {
  busModel("top");
  Model* p = model("P");
  // The type is signed with 2 fraction bits, so the field's raw bits differ from its value: the
  // initial 1 is stored as 4.
  Block* low = reg(p, "low", vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "s6.2", "1");
  readField(p, low);
  // No data wire: it adds its initial value and nothing else.
  reg(p, "high", vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_WRITE, 1, 15, 8, "u8.0", "2");
  // A 16-bit float field is accepted here because it has no initial value to convert; with one, it
  // is an error.
  Block* whole = reg(p, "whole", vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_WRITE, 2, 15, 0, "f10.5");
  readField(p, whole);
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  // low: 1 scaled by 2^2 is 4; high: 2 at bit 8.
  EXPECT_EQ(paramOf(*fabric->getBlock(pv("(mm_reg 1)")), vorsk::A_SYNC_REGISTER_INIT_VALUE), "516");
  // No field of this address has an initial value, and the merged input register is still given 0.
  EXPECT_EQ(paramOf(*fabric->getBlock(pv("(mm_reg 2)")), vorsk::A_SYNC_REGISTER_INIT_VALUE), "0");
  // The register "high" is missing from the list because the design does not read it; it affects
  // nothing but the initial value above.
  EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_BIT_SELECT_BLOCK), ElementsAre("((P low) bitsel)", "((P whole) bitsel)"));
  EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_CAST_BLOCK), ElementsAre("((P low) cast)", "((P whole) cast)"));
  for (const auto& [name, width, fieldType, address] :
       std::vector<std::tuple<std::string, int, std::string, int>>{{"low", 8, "(typeSFixed 6 2)", 1},
                                                                   {"whole", 16, "(typeSFloatIEEE 10 5)", 2}}) {
    SCOPED_TRACE(name);
    const Block* select = fabric->getBlock(pv("((P " + name + ") bitsel)"));
    const Block* cast = fabric->getBlock(pv("((P " + name + ") cast)"));
    EXPECT_EQ(paramOf(*select, vorsk::A_BIT_SELECT_BIT_OFFSET), "0");
    // The select cuts out raw bits, so its type is unsigned and as wide as the field whatever the
    // field's own type is.
    EXPECT_EQ(paramOf(*select, vorsk::A_BIT_SELECT_OUTPUT_TYPE), "(typeUFixed " + std::to_string(width) + " 0)");
    EXPECT_THAT(inputsOf(*select),
                ElementsAre("0 <- (mm_reg " + std::to_string(address) + ").syncRegisterWireOClkData"));
    // The bits are reinterpreted and not converted: the pattern 4 must become the value 1 again
    // under (typeSFixed 6 2), whereas a conversion by value would give 4.
    EXPECT_EQ(paramOf(*cast, vorsk::A_CAST_MODE), "castModeReinterp");
    EXPECT_EQ(paramOf(*cast, vorsk::A_CAST_OUTPUT_TYPE), fieldType);
    EXPECT_THAT(inputsOf(*cast), ElementsAre("0 <- ((P " + name + ") bitsel).primWireOut"));
    // The copy's data wire lost its reader to the cast.
    EXPECT_EQ(fabric->getBlock(pv("(P " + name + ")"))->getWire(str("MDMMregisterWireData"))->port_size(), 0u);
    // The goto takes over the connection that the data wire had, so the design receives the field
    // of the merged register and not the output of the copy.
    EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(goto (MDMMregisterWireData (P " + name + ")))"))),
                ElementsAre("gotoPortIn <- ((P " + name + ") cast).primWireOut"));
  }
}

// Output registers at one address: each field cut to its width, padded into
// place and ORed with the others; any one enable loads the word.
TEST_F(DecodeMagicTest, OutputRegistersOfOneAddressAreJoinedByOr) {
  // Address 4 holds two fields that fill the word together, address 5 a single field that fills it
  // alone, so that the blocks needed for joining can be told from those always there.
  busModel("top");
  Model* p = model("P");
  outputReg(p, "o0", 4, 7, 0);
  outputReg(p, "o1", 4, 15, 8);
  outputReg(p, "whole", 5, 15, 0);
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  // Each join delivers a full word with zeros outside its own field. The fields do not overlap, so
  // the OR simply puts them side by side.
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(((mm_reg 4) data) or)"))),
              ElementsAre("0 <- ((P o0) bitjoin).primWireOut", "1 <- ((P o1) bitjoin).primWireOut"));
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(((mm_reg 4) enable) or)"))),
              ElementsAre("0 <- (from (MDMMregisterPortWriteEn (P o0))).fromWireOut",
                          "1 <- (from (MDMMregisterPortWriteEn (P o1))).fromWireOut"));
  // The merged register sees one data word and one enable. When just o0 is enabled, the word is
  // still loaded as a whole, including the bits that o1 presents in that cycle.
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(mm_reg 4)"))),
              ElementsAre("syncRegisterPortIClkData <- (((mm_reg 4) data) or).primWireOut",
                          "syncRegisterPortIClkEnable <- (((mm_reg 4) enable) or).primWireOut"));
  for (const char* name : {"o0", "o1"}) {
    SCOPED_TRACE(name);
    const Block* select = fabric->getBlock(pv(std::string("((P ") + name + ") bitsel)"));
    // The offset is 0 even for o1, which sits in bits 15 to 8: the select cuts the incoming data
    // to 8 bits, and the join afterwards moves them into place.
    EXPECT_EQ(paramOf(*select, vorsk::A_BIT_SELECT_BIT_OFFSET), "0");
    EXPECT_EQ(paramOf(*select, vorsk::A_BIT_SELECT_OUTPUT_TYPE), "(typeUFixed 8 0)");
    EXPECT_THAT(inputsOf(*select),
                ElementsAre(std::string("0 <- (from (MDMMregisterPortData (P ") + name + "))).fromWireOut"));
  }
  // A field filling the word needs no join and no OR.
  EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_BIT_JOIN_BLOCK), ElementsAre("((P o0) bitjoin)", "((P o1) bitjoin)"));
  EXPECT_THAT(blocksOfKind(*fabric, vorsk::A_OR_BLOCK),
              ElementsAre("(((mm_reg 4) data) or)", "(((mm_reg 4) enable) or)"));
  // With one register at the address, its bit select and its enable go to the merged register
  // directly.
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(mm_reg 5)"))),
              ElementsAre("syncRegisterPortIClkData <- ((P whole) bitsel).primWireOut",
                          "syncRegisterPortIClkEnable <- (from (MDMMregisterPortWriteEn (P whole))).fromWireOut"));
  EXPECT_EQ(paramOf(*fabric->getBlock(pv("((P whole) bitsel)")), vorsk::A_BIT_SELECT_OUTPUT_TYPE),
            "(typeUFixed 16 0)");
}

// Calls the join builder alone, without a pass, on a word of 16 bits. Padding constants must
// appear only where they have at least one bit.
TEST_F(DecodeMagicTest, BitJoinPadsTheFieldWithZeros) {
  struct Row {
    const char* name;
    int msb, lsb;
    std::vector<std::string> expected;
  };
  // The padding below has lsb bits and the padding above has 16 - 1 - msb. For 11 to 4 that is 4
  // and 4, for 6 to 0 it is 0 and 9, for 15 to 1 it is 1 and 0. Join inputs are numbered from the
  // lowest bits up, so the field moves to input 0 when there is no padding below.
  const std::vector<Row> rows = {
      {"padding below and above",
       11,
       4,
       {"block ((j lsb) (const 0)) constBlock constType=(typeUFixed 4 0) constValue=0",
        "block ((j msb) (const 0)) constBlock constType=(typeUFixed 4 0) constValue=0", "block (j bitjoin) bitJoinBlock",
        "conn (j bitjoin).0 <- ((j lsb) (const 0)).primWireOut", "conn (j bitjoin).1 <- src.x",
        "conn (j bitjoin).2 <- ((j msb) (const 0)).primWireOut"}},
      {"field at bit 0: padding above",
       6,
       0,
       {"block ((j msb) (const 0)) constBlock constType=(typeUFixed 9 0) constValue=0",
        "block (j bitjoin) bitJoinBlock", "conn (j bitjoin).0 <- src.x",
        "conn (j bitjoin).1 <- ((j msb) (const 0)).primWireOut"}},
      {"field at the top: padding below",
       15,
       1,
       {"block ((j lsb) (const 0)) constBlock constType=(typeUFixed 1 0) constValue=0",
        "block (j bitjoin) bitJoinBlock", "conn (j bitjoin).0 <- ((j lsb) (const 0)).primWireOut",
        "conn (j bitjoin).1 <- src.x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDesign();
    Model* f = model("F");
    Wire* x = wire(block(f, "src", "source"), "x");
    vorsk::DecodeMagicBusWiringPassImpl impl;
    // The builder takes the model to build in and the word width from these members, which a run
    // of the pass would otherwise have filled in; both must be set before the call.
    impl.fabricModel = f;
    impl.busDataWidth = 16;
    Block* join = impl.buildAndWireUpBitJoinBlock(str("j"), *x, row.msb, row.lsb);
    EXPECT_EQ(text(join->getName()), "(j bitjoin)");
    std::vector<std::string> lines;
    // Drops the wire lines and the line of the source block. In "block src source" the name starts
    // at position 6, while in a connection line that ends in src.x it stands further right, so
    // that line is kept.
    for (const std::string& line : test_design::structureLines(*f))
      if (line.rfind("wire", 0) != 0 && line.find("src") != 6) lines.push_back(line);
    EXPECT_EQ(lines, row.expected);
  }
}

// ---------------------------------------------------------------- bus side

// One comparator per address; read hits only where the input registers of
// an address are readable, always for output registers (replacing the input
// registers' hit at a shared address); write hits only where writable. The
// bus signals exist once however many blocks use them.
TEST_F(DecodeMagicTest, AddressDecodersGiveReadAndWriteHits) {
  // An address width of 4 is chosen so that the type of the address constants differs from the one
  // without the setting.
  busModel("top", 16, 4);
  Model* p = model("P");
  Model* q = model("Q");
  // Addresses 1 to 3 hold input registers with read-write, write-only and read-only access,
  // address 4 an output register, and address 5 one register of each type.
  inputReg(p, "in1", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 15, 0);
  inputReg(p, "in2", vorsk::A_BUS_ACCESS_WRITE, 2, 15, 0);
  inputReg(q, "in3", vorsk::A_BUS_ACCESS_READ, 3, 15, 0);
  outputReg(q, "out4", 4, 15, 0);
  inputReg(p, "in5", vorsk::A_BUS_ACCESS_READ_WRITE, 5, 7, 0);
  outputReg(q, "out5", 5, 15, 8);
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  const Block* input = fabric->getBlock(str("input"));
  const Block* busIn = fabric->getBlock(str("busIn"));
  EXPECT_THAT(wireNames(*input), ElementsAre("(bus address)", "(bus read)", "(bus write)", "(bus writedata)"));
  EXPECT_THAT(wireNames(*busIn), ElementsAre("(bus address)", "(bus read)", "(bus write)", "(bus writedata)"));
  // Four ports although six registers use the bus: signals are shared and not added per register.
  EXPECT_EQ(busIn->getPortCount(), 4u);
  EXPECT_THAT(test_design::lines(inputsOf(*fabric->getBlock(str("output")))),
              ElementsAre("(bus readdata) <- busOut.(bus readdata)",
                          "(bus readdatavalid) <- busOut.(bus readdatavalid)"));

  // Address 5 is left out of this loop because it has two decoders, which are checked through the
  // hits below.
  for (int a = 1; a <= 4; ++a) {
    SCOPED_TRACE(a);
    const std::string n = "(addr " + std::to_string(a) + ")";
    const Block* constant = fabric->getBlock(pv("(" + n + " (const " + std::to_string(a) + "))"));
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(paramOf(*constant, vorsk::A_CONST_VALUE), std::to_string(a));
    // The constant has the width of the bus address, 4 bits, so both sides of the comparison are
    // of one type.
    EXPECT_EQ(paramOf(*constant, vorsk::A_CONST_TYPE), "(typeUFixed 4 0)");
    EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(" + n + " cmp)"))),
                ElementsAre("0 <- (" + n + " (const " + std::to_string(a) + ")).primWireOut",
                            "1 <- busIn.(bus address)"));
  }
  // The inputs of all AND blocks in one list. A hit that should not exist, such as a read hit for
  // the write-only address 2, makes the list longer and fails the comparison.
  std::vector<std::string> hits;
  for (const std::string& name : blocksOfKind(*fabric, vorsk::A_AND_BLOCK))
    for (const std::string& in : inputsOf(*fabric->getBlock(pv(name)))) hits.push_back(name + ": " + in);
  EXPECT_EQ(hits, test_design::lines({
                      "(((addr 1) readHit) and): 0 <- ((addr 1) cmp).primWireOut",
                      "(((addr 1) readHit) and): 1 <- busIn.(bus read)",
                      "(((addr 1) writeHit) and): 0 <- ((addr 1) cmp).primWireOut",
                      "(((addr 1) writeHit) and): 1 <- busIn.(bus write)",
                      "(((addr 2) writeHit) and): 0 <- ((addr 2) cmp).primWireOut",
                      "(((addr 2) writeHit) and): 1 <- busIn.(bus write)",
                      "(((addr 3) readHit) and): 0 <- ((addr 3) cmp).primWireOut",
                      "(((addr 3) readHit) and): 1 <- busIn.(bus read)",
                      "(((addr 4) readHit) and): 0 <- ((addr 4) cmp).primWireOut",
                      "(((addr 4) readHit) and): 1 <- busIn.(bus read)",
                      "(((addr 5) readHit) and): 0 <- ((addr 5) cmp).primWireOut",
                      "(((addr 5) readHit) and): 1 <- busIn.(bus read)",
                      "(((addr 5) writeHit) and): 0 <- ((addr 5) cmp).primWireOut",
                      "(((addr 5) writeHit) and): 1 <- busIn.(bus write)",
                      // The output register's decoder at the same address.
                      "(dupName 0 (((addr 5) readHit) and)): 0 <- (dupName 0 ((addr 5) cmp)).primWireOut",
                      "(dupName 0 (((addr 5) readHit) and)): 1 <- busIn.(bus read)",
                  }));
  // Readable input addresses ascending, then output addresses ascending;
  // both registers of address 5 read back under the output register's hit.
  EXPECT_EQ(test_design::lines(inputsOf(*fabric->getBlock(str("bus_selector")))),
            test_design::lines({
                "(selectPortkeyCtrl 0) <- (((addr 1) readHit) and).primWireOut",
                "(selectPortkeyData 0) <- (mm_reg 1).syncRegisterWireIClkData",
                "(selectPortkeyCtrl 1) <- (((addr 3) readHit) and).primWireOut",
                "(selectPortkeyData 1) <- (mm_reg 3).syncRegisterWireIClkData",
                "(selectPortkeyCtrl 2) <- (dupName 0 (((addr 5) readHit) and)).primWireOut",
                "(selectPortkeyData 2) <- (mm_reg 5).syncRegisterWireIClkData",
                "(selectPortkeyCtrl 3) <- (((addr 4) readHit) and).primWireOut",
                "(selectPortkeyData 3) <- (mm_reg 4).syncRegisterWireOClkData",
                "(selectPortkeyCtrl 4) <- (dupName 0 (((addr 5) readHit) and)).primWireOut",
                "(selectPortkeyData 4) <- (dupName 0 (mm_reg 5)).syncRegisterWireOClkData",
                "selectPortDefaultData <- bus_zero.primWireOut",
            }));
  // Write hits load the input registers with the bus write data.
  EXPECT_THAT(inputsOf(*fabric->getBlock(pv("(mm_reg 2)"))),
              ElementsAre("syncRegisterPortIClkData <- busIn.(bus writedata)",
                          "syncRegisterPortIClkEnable <- (((addr 2) writeHit) and).primWireOut"));
  // No inputs at all: a register that the bus can only read is never loaded, so it keeps its
  // initial value.
  EXPECT_EQ(fabric->getBlock(pv("(mm_reg 3)"))->getPortCount(), 0u);
}

// Shared memories take the first selector inputs in the order they are
// collected (models in the design's order, blocks in the model's order),
// then the readable input addresses ascending, then the output addresses.
TEST_F(DecodeMagicTest, ReadBackOrderOfTheSelector) {
  // The blocks are chosen so that no simple order fits by chance: m2 comes before m1, the register
  // with address 3 is added before the one with address 2, and the lowest address belongs to an
  // output register.
  busModel("top");
  Model* a = model("A");
  Model* b = model("B");
  inputReg(a, "r3", vorsk::A_BUS_ACCESS_READ_WRITE, 3, 15, 0);
  sharedMem(a, "m2", vorsk::A_BUS_ACCESS_READ);
  sharedMem(b, "m1", vorsk::A_BUS_ACCESS_READ_WRITE);
  outputReg(b, "o1", 1, 15, 0);
  inputReg(b, "r2", vorsk::A_BUS_ACCESS_READ, 2, 15, 0);
  // A memory without read access must take no selector input; if it did, the indices after the two
  // other memories would shift by one.
  sharedMem(b, "writeOnly", vorsk::A_BUS_ACCESS_WRITE);
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  EXPECT_EQ(test_design::lines(inputsOf(*fabric->getBlock(str("bus_selector")))),
            test_design::lines({
                "(selectPortkeyCtrl 0) <- (A m2).(bus readdatavalid)",
                "(selectPortkeyData 0) <- (A m2).(bus readdata)",
                "(selectPortkeyCtrl 1) <- (B m1).(bus readdatavalid)",
                "(selectPortkeyData 1) <- (B m1).(bus readdata)",
                "(selectPortkeyCtrl 2) <- (((addr 2) readHit) and).primWireOut",
                "(selectPortkeyData 2) <- (mm_reg 2).syncRegisterWireIClkData",
                "(selectPortkeyCtrl 3) <- (((addr 3) readHit) and).primWireOut",
                "(selectPortkeyData 3) <- (mm_reg 3).syncRegisterWireIClkData",
                "(selectPortkeyCtrl 4) <- (((addr 1) readHit) and).primWireOut",
                "(selectPortkeyData 4) <- (mm_reg 1).syncRegisterWireOClkData",
                "selectPortDefaultData <- bus_zero.primWireOut",
            }));
  EXPECT_THAT(test_design::lines(inputsOf(*fabric->getBlock(pv("(B writeOnly)")))),
              ElementsAre("(bus address) <- busIn.(bus address)", "(bus write) <- busIn.(bus write)",
                          "(bus writedata) <- busIn.(bus writedata)"));
  // The copy has no read-back wires either, since nothing in the fabric would read them.
  EXPECT_THAT(wireNames(*fabric->getBlock(pv("(B writeOnly)"))), IsEmpty());
}

// The final settings of the fabric block and what the fabric keeps of the
// bus for write-only, read-only and read-write fabrics, and without
// pipelined reads.
TEST_F(DecodeMagicTest, FinalSettingsOfTheFabric) {
  // One row is a set of registers by access mode and what the fabric must look like: its access
  // mode, its bus inputs, and whether there is a way to read back.
  struct Row {
    const char* name;
    std::vector<const StaticString*> registerModes;
    bool nonPipelined;  // a readable bus-signals block switches pipelining off
    const char* mode;
    std::vector<std::string> busInputs;
    bool readBack;
  };
  // The fabric's mode is the union of the modes of its registers: one write-only and one read-only
  // register together give read-write. Write data and write come in if something is writable, and
  // the read strobe only with pipelined reads in these rows.
  const std::vector<Row> rows = {
      {"write only",
       {&vorsk::A_BUS_ACCESS_WRITE},
       false,
       "busAccessWrite",
       {"(bus address)", "(bus write)", "(bus writedata)"},
       false},
      {"read only", {&vorsk::A_BUS_ACCESS_READ}, false, "busAccessRead", {"(bus address)", "(bus read)"}, true},
      {"read and write",
       {&vorsk::A_BUS_ACCESS_WRITE, &vorsk::A_BUS_ACCESS_READ},
       false,
       "busAccessReadWrite",
       {"(bus address)", "(bus read)", "(bus write)", "(bus writedata)"},
       true},
      {"reads not pipelined",
       {&vorsk::A_BUS_ACCESS_READ_WRITE},
       true,
       "busAccessReadWrite",
       {"(bus address)", "(bus write)", "(bus writedata)"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDesign();
    Model* top = busModel("top");
    Model* p = model("P");
    int address = 1;
    for (const StaticString* mode : row.registerModes) {
      // Addresses count up from 1, so each register has a word of its own and nothing is merged.
      Block* r = inputReg(p, "r" + std::to_string(address), *mode, address, 15, 0);
      readField(p, r);
      ++address;
    }
    if (row.nonPipelined) {
      // The block sits in the bus model itself here. Its effect reaches the bus model, the fabric
      // model and the fabric block, which are all checked below.
      setParam(block(top, "signals", &vorsk::A_BUS_SIGNALS_BLOCK), vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_READ);
      // The memory is there to show that its copy gets no read strobe either, although it is
      // readable.
      sharedMem(p, "mem", vorsk::A_BUS_ACCESS_READ_WRITE);
    }
    runDecodeMagic();

    Model* fabric = fabricOf("top");
    const Block* fabricBlock = top->getBlock(str("busSlaveFabric"));
    ASSERT_NE(fabricBlock, nullptr);
    const std::string pipelined = row.nonPipelined ? "false" : "true";
    EXPECT_EQ(paramOf(*fabricBlock, vorsk::A_BUS_ACCESS_MODE), row.mode);
    EXPECT_EQ(paramOf(*fabricBlock, vorsk::A_BUS_USE_PIPELINED_READS), pipelined);
    EXPECT_EQ(paramOf(*fabric, vorsk::A_BUS_USE_PIPELINED_READS), pipelined);
    EXPECT_EQ(paramOf(*top, vorsk::A_BUS_USE_PIPELINED_READS), pipelined);
    EXPECT_EQ(wireNames(*fabric->getBlock(str("input"))), row.busInputs);
    EXPECT_EQ(wireNames(*fabric->getBlock(str("busIn"))), row.busInputs);
    // Each bus input is connected once and none is left open on the bus-in block.
    EXPECT_EQ(fabric->getBlock(str("busIn"))->getPortCount(), row.busInputs.size());
    EXPECT_EQ(fabric->getBlock(str("busOut")) != nullptr, row.readBack);
    EXPECT_EQ(fabric->getBlock(str("bus_selector")) != nullptr, row.readBack);
    // Two outputs, read data and its valid signal. A wait request is not among them.
    EXPECT_EQ(fabric->getBlock(str("output"))->getPortCount(), row.readBack ? 2u : 0u);
    for (const std::string& name : blocksOfKind(*fabric, vorsk::A_AND_BLOCK)) {
      SCOPED_TRACE(name);
      const bool readHit = name.find("readHit") != std::string::npos;
      // Cuts the decoder's name out of the hit's name: in "(((addr 1) readHit) and)" the first
      // closing bracket is at position 9, so 8 characters from position 2 give "(addr 1)".
      const std::string decoder = name.substr(2, name.find(')') - 1);  // "(addr a)"
      std::vector<std::string> expected = {"0 <- (" + decoder + " cmp).primWireOut"};
      // Without pipelined reads there is no read strobe, and the AND of a read hit has the
      // comparator as its one input: an address match alone counts as a read.
      if (!(readHit && row.nonPipelined)) expected.push_back(readHit ? "1 <- busIn.(bus read)" : "1 <- busIn.(bus write)");
      EXPECT_EQ(inputsOf(*fabric->getBlock(pv(name))), expected);
    }
    if (row.nonPipelined) {
      // The copy has read-write access, but address, write and write data are all it receives when
      // reads are not pipelined.
      EXPECT_THAT(test_design::lines(inputsOf(*fabric->getBlock(pv("(P mem)")))),
                  ElementsAre("(bus address) <- busIn.(bus address)", "(bus write) <- busIn.(bus write)",
                              "(bus writedata) <- busIn.(bus writedata)"));
    }
  }
}

// The bus passes scheduled before generation: set-up, decode-magic wiring,
// set-up again and the plain wiring, which wires the fabric's block in the
// bus model and leaves the fabric itself as the decode-magic wiring built
// it (its read-back stays on the selector).
TEST_F(DecodeMagicTest, ThePlainWiringThatFollowsLeavesTheFabricAlone) {
  Model* top = busModel("top");
  Model* p = model("P");
  setParam(p, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
  // One register is in the bus model itself, the other in a model below it, so the fabric serves
  // both its own parent and a sub-model.
  readField(top, inputReg(top, "R", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1"));
  outputReg(p, "O", 2, 15, 0);
  modelBlock(top, "sub", p);
  // The set-up pass runs first, as it does in the real sequence, because it sets access modes and
  // pipelining on the models before the fabric is built.
  runPasses({"BusModelSetupPass", "DecodeMagicBusWiringPass"});
  Model* fabric = fabricOf("top");
  // The snapshot lies between the two steps, so the comparison below isolates what the set-up and
  // the plain wiring do to the finished fabric.
  const std::vector<std::string> built = test_design::structureLines(*fabric);
  runPasses({"BusModelSetupPass", "BusWiringPass"});

  EXPECT_EQ(test_design::structureLines(*fabric), built);
  EXPECT_THAT(inputsOf(*fabric->getBlock(str("output"))),
              ElementsAre("(bus readdata) <- busOut.(bus readdata)", "(bus readdatavalid) <- busOut.(bus readdatavalid)"));
  // The fabric block takes the bus model's bus signals under the names of
  // the fabric's own inputs and outputs.
  const Block* fabricBlock = top->getBlock(str("busSlaveFabric"));
  // The unscheduled block numbers its wires as address 0, write data 1, write 2 and read 3. The
  // sorted lines go by port name, which is why the numbers appear out of order.
  EXPECT_THAT(test_design::lines(inputsOf(*fabricBlock)),
              ElementsAre("(bus address) <- (busSlaveFabric bus_unsched_in).0",
                          "(bus read) <- (busSlaveFabric bus_unsched_in).3",
                          "(bus write) <- (busSlaveFabric bus_unsched_in).2",
                          "(bus writedata) <- (busSlaveFabric bus_unsched_in).1"));
  EXPECT_THAT(wireNames(*fabricBlock), ElementsAre("(bus readdata)", "(bus readdatavalid)"));
}

// ---------------------------------------------------------------- faulty settings

// Settings from the designer's model that the fabric cannot be built from
// are keyed errors naming the node, all found before anything is built: the
// design stays as it was.
TEST_F(DecodeMagicTest, FaultySettingsAreReportedAndChangeNothing) {
  // Each row starts from the same valid design and spoils it with its build function. The expected
  // messages include the details of the error, so they also check which node and which value are
  // named.
  struct Row {
    const char* name;
    std::function<void(Model* top, Model* p)> build;
    std::vector<std::string> messages;
  };
  // The valid register that most rows then damage: address 1, bits 7 to 0, initial value 1.
  auto field = [this](Model* p) { return inputReg(p, "R", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1"); };
  // Replaces one parameter of a block that exists already. An empty reference removes the
  // parameter, and the message then shows "none" for it.
  auto set = [this](Model* p, const char* blockName, const StaticString& key, const PureValueRef& value) {
    setParam(p->getBlock(str(blockName)), key, value);
  };
  // The limits follow from widths of 4 address bits and 16 data bits. Addresses run from 0 to 15,
  // so 16 is the first too large; bits run from 0 to 15, so an msb of 16 is the first outside the
  // word.
  const std::vector<Row> rows = {
      {"base address missing",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_BUS_BASE_ADDR, PureValueRef()); },
       {"BUS_REGISTER_ADDRESS_INVALID{address=none,addressWidth=4,block=[/P/R]}"}},
      {"base address not an integer",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_BUS_BASE_ADDR, pv("0x1.8p+0")); },
       {"BUS_REGISTER_ADDRESS_INVALID{address=0x1.8p+0,addressWidth=4,block=[/P/R]}"}},
      {"base address a string",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_BUS_BASE_ADDR, str("one")); },
       {"BUS_REGISTER_ADDRESS_INVALID{address=one,addressWidth=4,block=[/P/R]}"}},
      {"negative base address",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_BUS_BASE_ADDR, num(-1)); },
       {"BUS_REGISTER_ADDRESS_INVALID{address=-1,addressWidth=4,block=[/P/R]}"}},
      {"base address too wide for the address width",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_BUS_BASE_ADDR, num(16)); },
       {"BUS_REGISTER_ADDRESS_INVALID{address=16,addressWidth=4,block=[/P/R]}"}},
      {"register type neither input nor output",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_TYPE, str("MDMMregisterTypeBoth")); },
       {"BUS_REGISTER_TYPE_INVALID{block=[/P/R],registerType=MDMMregisterTypeBoth}"}},
      {"register type missing",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_TYPE, PureValueRef()); },
       {"BUS_REGISTER_TYPE_INVALID{block=[/P/R],registerType=none}"}},
      {"msb missing",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_MSB, PureValueRef()); },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=0,msb=none}"}},
      {"lsb missing",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_LSB, PureValueRef()); },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=none,msb=7}"}},
      {"msb below lsb",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_LSB, num(8)); },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=8,msb=7}"}},
      {"negative lsb",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_LSB, num(-1)); },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=-1,msb=7}"}},
      {"msb at the bus data width",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_MSB, num(16)); },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=0,msb=16}"}},
      {"output register beyond the bus word",
       [&](Model*, Model* p) {
         // R is removed first, so the design holds only the output register whose range goes
         // beyond the word.
         delete p->getBlock(str("R"));
         outputReg(p, "O", 2, 23, 8);
       },
       {"BUS_REGISTER_RANGE_INVALID{block=[/P/O],dataWidth=16,lsb=8,msb=23}"}},
      {"floating-point field of 16 bits",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_OUTPUT_TYPE, type("f10.5")); },
       {"BUS_REGISTER_FIELD_TYPE_INVALID{block=[/P/R],fieldType=(typeSFloatIEEE 10 5)}"}},
      {"infinite initial value of a fixed-point field",
       [&](Model*, Model* p) { set(p, "R", vorsk::A_MM_REGISTER_INITIAL_VALUE, pv("+inf")); },
       {"BUS_REGISTER_INITIAL_VALUE_INVALID{block=[/P/R],fieldType=(typeUFixed 8 0),initialValue=+inf}"}},
      {"output register the bus can write",
       [&](Model*, Model* p) { setParam(outputReg(p, "O", 2, 15, 0), vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_READ_WRITE); },
       {"BUS_OUTPUT_REGISTER_WRITABLE{accessMode=busAccessReadWrite,block=[/P/O]}"}},
      {"output register the bus can only write",
       [&](Model*, Model* p) { setParam(outputReg(p, "O", 2, 15, 0), vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_WRITE); },
       {"BUS_OUTPUT_REGISTER_WRITABLE{accessMode=busAccessWrite,block=[/P/O]}"}},
      {"no output register of an address with data and enable",
       [&](Model*, Model* p) {
         // An address needs at least one output register with both data and enable. O loses its
         // enable and O2 has neither input, so the message names the address and both blocks.
         Block* o = outputReg(p, "O", 2, 7, 0);
         setParam(o, vorsk::A_MM_REGISTER_PORT_WRITE_ENABLE, PureValueRef());
         reg(p, "O2", vorsk::A_MM_REGISTER_TYPE_OUTPUT, vorsk::A_BUS_ACCESS_READ, 2, 15, 8, "u8.0");
       },
       {"BUS_OUTPUT_REGISTER_UNDRIVEN{address=2,blocks=[/P/O] [/P/O2]}"}},
      {"bus data width 0",
       [&](Model* top, Model*) { setParam(top, vorsk::A_SYNTH_BUS_DATA_WIDTH, num(0)); },
       {"BUS_WIDTH_INVALID{model=[/top],parameter=synthBusDataWidth,value=0}"}},
      {"bus data width not an integer",
       [&](Model* top, Model*) { setParam(top, vorsk::A_SYNTH_BUS_DATA_WIDTH, pv("0x1.08p+4")); },
       {"BUS_WIDTH_INVALID{model=[/top],parameter=synthBusDataWidth,value=0x1.08p+4}"}},
      {"negative bus address width",
       [&](Model* top, Model*) { setParam(top, vorsk::A_SYNTH_BUS_ADDR_WIDTH, num(-1)); },
       {"BUS_WIDTH_INVALID{model=[/top],parameter=synthBusAddrWidth,value=-1}"}},
      {"two bus models",
       [&](Model*, Model*) { busModel("top2"); },
       {"BUS_MODEL_NOT_UNIQUE{models=[/top] [/top2]}"}},
      {"every fault is reported",
       [&](Model*, Model* p) {
         set(p, "R", vorsk::A_BUS_BASE_ADDR, PureValueRef());
         set(p, "R", vorsk::A_MM_REGISTER_LSB, num(9));
         // A second model, so that the list shows checking goes on past the first faulty block and
         // the first faulty model. The order is fixed too: both faults of R, address before range,
         // and then the register of Q.
         Model* q = model("Q");
         setParam(outputReg(q, "O", 2, 15, 0), vorsk::A_BUS_ACCESS_MODE, vorsk::A_BUS_ACCESS_WRITE);
       },
       {"BUS_REGISTER_ADDRESS_INVALID{address=none,addressWidth=4,block=[/P/R]}",
        "BUS_REGISTER_RANGE_INVALID{block=[/P/R],dataWidth=16,lsb=9,msb=7}",
        "BUS_OUTPUT_REGISTER_WRITABLE{accessMode=busAccessWrite,block=[/Q/O]}"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearDesign();
    // The widths are passed explicitly because the messages quote them; rows about the widths
    // overwrite them in their build function.
    Model* top = busModel("top", 16, 4);
    Model* p = model("P");
    readField(p, field(p));
    row.build(top, p);
    const std::string before = test_design::designXml(design);
    runDecodeMagic();
    EXPECT_EQ(listener.lines(), row.messages);
    // Faults must be found before the first change. Otherwise a design with one bad register would
    // be left with half a fabric and some registers already moved out.
    EXPECT_EQ(test_design::designXml(design), before);
  }
}

// A bit range is checked where the fabric uses it: for an input register
// with an initial value or a data wire, for an output register with both
// inputs. A register that needs none may leave it out.
TEST_F(DecodeMagicTest, RangesAreCheckedWhereTheyAreUsed) {
  // Two registers with settings that would be errors elsewhere in this group but are not needed
  // here, so there must be no message and both must be moved.
  busModel("top");
  Model* p = model("P");
  // This register has no initial value and no data wire, so neither the merged initial value nor a
  // bit select asks for its range. The two lines below can therefore spoil the range without
  // effect.
  Block* r = inputReg(p, "R", vorsk::A_BUS_ACCESS_READ, 1, 7, 0);
  setParam(r, vorsk::A_MM_REGISTER_MSB, PureValueRef());
  setParam(r, vorsk::A_MM_REGISTER_LSB, num(-5));
  // A 16-bit float field without an initial value is no fault either.
  Block* f = reg(p, "F", vorsk::A_MM_REGISTER_TYPE_INPUT, vorsk::A_BUS_ACCESS_WRITE, 2, 15, 0, "f10.5");
  readField(p, f);
  runDecodeMagic();
  EXPECT_THAT(listener.lines(), IsEmpty());
  Model* fabric = fabricOf("top");
  EXPECT_NE(fabric->getBlock(pv("(P R)")), nullptr);
  // The missing initial value counts as 0, and it is not shifted by the unusable lsb.
  EXPECT_EQ(paramOf(*fabric->getBlock(pv("(mm_reg 1)")), vorsk::A_SYNC_REGISTER_INIT_VALUE), "0");
  EXPECT_EQ(p->getBlock(str("R")), nullptr);
}

// Words wider than 64 bits: the merged initial value is exact and never
// negative.
TEST_F(DecodeMagicTest, WideBusWordsKeepEveryInitialBit) {
  busModel("top", 128);
  Model* p = model("P");
  // 43981 is 0xabcd and fills bits 79 to 64, entirely above what a 64-bit integer could hold. This
  // is also the one register that the design reads.
  Block* high = inputReg(p, "high", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 79, 64, "43981");
  readField(p, high);
  inputReg(p, "mid", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 63, 56, "128");
  inputReg(p, "top", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 127, 120, "-1");
  runDecodeMagic();

  Model* fabric = fabricOf("top");
  const Block* merged = fabric->getBlock(pv("(mm_reg 1)"));
  // The three fields at their places: 0xabcd at bit 64, 0x80 at bit 56, and -1 as 0xff at bit 120.
  // The last sets the top bit of the word, which must not be taken for a sign.
  mpz_class expected = (mpz_class(0xabcd) << 64) | (mpz_class(0x80) << 56) | (mpz_class(0xff) << 120);
  EXPECT_EQ(merged->getParam(vorsk::A_SYNC_REGISTER_INIT_VALUE.get(ctx)).get_ptr(),
            vorsk::NumberValue::get(expected.get_mpz_t(), ctx).get_ptr());
  EXPECT_EQ(paramOf(*merged, vorsk::A_SYNC_REGISTER_DATA_TYPE), "(typeUFixed 128 0)");
  // The bit offset is the field's lsb within the word and may be 64 or more.
  EXPECT_EQ(paramOf(*fabric->getBlock(pv("((P high) bitsel)")), vorsk::A_BIT_SELECT_BIT_OFFSET), "64");
}

// A second run finds the bus blocks of the first run in the fabric and the
// fabric block in the bus model, and takes none of them: its own fabric
// stays empty and its fabric block is removed again.
TEST_F(DecodeMagicTest, ASecondRunTakesNothingFromTheFabric) {
  // One register of each type and a memory, so that the first run leaves every kind of copy in the
  // fabric. The copies still have bus access modes and would qualify as bus blocks by their
  // settings.
  Model* top = busModel("top");
  Model* p = model("P");
  readField(p, inputReg(p, "R", vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "1"));
  outputReg(p, "O", 2, 15, 0);
  sharedMem(p, "M", vorsk::A_BUS_ACCESS_READ_WRITE);
  runDecodeMagic();
  Model* fabric = fabricOf("top");
  // Three snapshots, of the fabric, the design model and the bus model, since the second run could
  // do damage in any of them.
  const std::vector<std::string> fabricOnce = test_design::structureLines(*fabric);
  const std::vector<std::string> userOnce = test_design::structureLines(*p);
  const std::vector<std::string> topOnce = test_design::structureLines(*top);

  runDecodeMagic();
  EXPECT_THAT(listener.lines(), IsEmpty());
  EXPECT_EQ(test_design::structureLines(*fabric), fabricOnce);
  EXPECT_EQ(test_design::structureLines(*p), userOnce);
  EXPECT_EQ(test_design::structureLines(*top), topOnce);
  // The name of the first fabric is taken, so the second gets it wrapped as (dupName 0 ...).
  // fabricOf therefore still finds the first one.
  const Model* second = design.getModel(pv("(dupName 0 (busSlaveFabric top))"));
  ASSERT_NE(second, nullptr);
  EXPECT_THAT(blocksOfKind(*second, vorsk::A_SYNC_REGISTER_BLOCK), IsEmpty());
  // Six blocks are the empty frame: input, output, bus-in, bus-out, selector and the default
  // constant, as in a bus model without bus blocks.
  EXPECT_EQ(second->size(), 6u);
}

// ---------------------------------------------------------------- behaviour

// The fabric run cycle by cycle: two readable and writable input registers
// share address 1, an output register the design writes sits at address 2,
// and an input register the bus can only read sits at address 3.
class FabricBehaviourTest : public DecodeMagicTest {
protected:
  // The fabric is generated once per test and then evaluated. The evaluator is created after the
  // pass, on the finished design, and the inputs are set last because they are wires of that
  // design.
  void SetUp() override {
    busModel("top", 16, 4);
    user = model("user");
    inputBlock(user, "in", {"d", "en"});
    Block* out = outputBlock(user, "out");
    // f0 and f1 share address 1 in the low and the high byte, f1 being signed with a negative
    // start value. ro sits at bits 11 to 4 of its word, so reading it back shows the shift by 4.
    const std::vector<std::tuple<const char*, const StaticString*, int, int, int, const char*, const char*>> inputs = {
        {"f0", &vorsk::A_BUS_ACCESS_READ_WRITE, 1, 7, 0, "u8.0", "5"},
        {"f1", &vorsk::A_BUS_ACCESS_READ_WRITE, 1, 15, 8, "s8.0", "-2"},
        {"ro", &vorsk::A_BUS_ACCESS_READ, 3, 11, 4, "u8.0", "171"}};
    for (const auto& [name, mode, address, msb, lsb, fieldType, init] : inputs)
      connect(wire(reg(user, name, vorsk::A_MM_REGISTER_TYPE_INPUT, *mode, address, msb, lsb, fieldType, init),
                   "MDMMregisterWireData"),
              out, name);
    Block* o = reg(user, "o", vorsk::A_MM_REGISTER_TYPE_OUTPUT, vorsk::A_BUS_ACCESS_READ, 2, 11, 0, "u12.0");
    connect(wireOf(user, "in.d"), o, "MDMMregisterPortData");
    connect(wireOf(user, "in.en"), o, "MDMMregisterPortWriteEn");
    runDecodeMagic();
    // A fatal failure in SetUp skips the test body, so the tests can use the fabric and evaluator
    // pointers without checking them.
    ASSERT_THAT(listener.lines(), IsEmpty());

    fabric = fabricOf("top");
    ASSERT_NE(fabric, nullptr);
    eval = std::make_unique<fabric_eval::FabricEvaluator>(design);
    // All bus and design inputs get a value of 0 before the first evaluation, with the strobes and
    // the enable low.
    busCycle(0, 0, false, false);
    designCycle(0, false);
  }

  // The bus inputs of this cycle.
  void busCycle(std::uint64_t address, std::uint64_t writeData, bool write, bool read) {
    // The signals are set on the wires of the fabric's input block, which is where an outside bus
    // master would drive them. The widths passed along must match the bus model: 4 address bits
    // and 16 data bits.
    Block* input = fabric->getBlock(str("input"));
    eval->set(*input->getWire(bus("address")), address, 4);
    eval->set(*input->getWire(bus("writedata")), writeData, 16);
    eval->set(*input->getWire(bus("write")), write ? 1 : 0, 1);
    eval->set(*input->getWire(bus("read")), read ? 1 : 0, 1);
  }
  // The design's data and enable for the output register.
  void designCycle(std::uint64_t data, bool enable) {
    // These are wires in the design model, so a value set here passes through the boundary, the
    // unscheduled blocks and the goto/from pairs before it reaches the fabric.
    eval->set(*wireOf(user, "in.d"), data, 12);
    eval->set(*wireOf(user, "in.en"), enable ? 1 : 0, 1);
  }
  // A read of the address in this cycle: (read data, read-data-valid).
  std::pair<std::uint64_t, std::uint64_t> busRead(std::uint64_t address) {
    // Sets the address and the read strobe and looks at the outputs in the same cycle, without a
    // tick. The bus inputs stay like this afterwards, so a test that goes on has to set them anew
    // if it needs other values.
    busCycle(address, 0, false, true);
    Block* output = fabric->getBlock(str("output"));
    return {eval->value(*output->getPort(bus("readdata"))).value,
            eval->value(*output->getPort(bus("readdatavalid"))).value};
  }
  // The fields f0, f1 and ro as the design sees them.
  std::vector<std::uint64_t> fields() {
    std::vector<std::uint64_t> values;
    // Read at the ports of the design's output block, after the bit select, the cast and the way
    // back through goto and from. The values are raw bits, so a signed field comes out as its
    // two's complement pattern.
    for (const char* name : {"f0", "f1", "ro"}) values.push_back(eval->value(*portOf(user, std::string("out.") + name)).value);
    return values;
  }
  using Read = std::pair<std::uint64_t, std::uint64_t>;

  // The two models belong to the design; the fixture owns just the evaluator.
  Model* user = nullptr;
  Model* fabric = nullptr;
  std::unique_ptr<fabric_eval::FabricEvaluator> eval;
};

TEST_F(FabricBehaviourTest, RegistersStartWithTheirInitialValues) {
  // f1 starts at -2, which is 0xfe in 8 bits, and 171 is 0xab.
  EXPECT_THAT(fields(), ElementsAre(5u, 0xfeu, 0xabu));
  // Both fields in one word: 0xfe in bits 15 to 8 and 5 in bits 7 to 0.
  EXPECT_EQ(busRead(1), Read(0xfe05, 1));
  // The field begins at bit 4, so 0xab reads as 0xab0, with zeros in the bits that no register
  // covers.
  EXPECT_EQ(busRead(3), Read(0xab0, 1));
  // The output register has no initial value and reads 0 before its first load. The valid signal
  // is high all the same, which tells this 0 from the default of an unused address.
  EXPECT_EQ(busRead(2), Read(0, 1));
  // Unused addresses, and a used one without the read strobe, read the
  // default 0 with valid low.
  EXPECT_EQ(busRead(0), Read(0, 0));
  EXPECT_EQ(busRead(7), Read(0, 0));
  busCycle(1, 0, false, false);
  EXPECT_EQ(eval->value(*fabric->getBlock(str("output"))->getPort(bus("readdatavalid"))).value, 0u);
  EXPECT_THAT(eval->errors(), IsEmpty());
}

TEST_F(FabricBehaviourTest, ABusWriteChangesTheAddressedFieldsOneCycleLater) {
  busCycle(1, 0x1234, true, false);
  // The write is presented but there was no clock edge yet, so the design still sees the old
  // values.
  EXPECT_THAT(fields(), ElementsAre(5u, 0xfeu, 0xabu));
  eval->tick();
  // Takes the write strobe away before the next tick; otherwise address 1 would be loaded again on
  // every later one.
  busCycle(0, 0, false, false);
  // One write of 0x1234 loads both fields of the word: the low byte 0x34 goes to f0 and the high
  // byte 0x12 to f1. ro has another address and keeps its value.
  EXPECT_THAT(fields(), ElementsAre(0x34u, 0x12u, 0xabu));
  EXPECT_EQ(busRead(1), Read(0x1234, 1));

  // The read-only register and the output register take no bus write, nor
  // does a write without its strobe.
  for (std::uint64_t address : {3, 2}) {
    // The strobe is high and the address matches in both rounds, but neither register has a write
    // hit that could load the bus data.
    busCycle(address, 0xffff, true, false);
    eval->tick();
  }
  // Address 1 with other data and the strobe low: an address match alone must not load anything.
  busCycle(1, 0x5555, false, false);
  eval->tick();
  EXPECT_THAT(fields(), ElementsAre(0x34u, 0x12u, 0xabu));
  EXPECT_EQ(busRead(3), Read(0xab0, 1));
  EXPECT_EQ(busRead(2), Read(0, 1));
  EXPECT_EQ(busRead(1), Read(0x1234, 1));
  EXPECT_THAT(eval->errors(), IsEmpty());
}

TEST_F(FabricBehaviourTest, WhatTheDesignWritesWithItsEnableIsReadBack) {
  designCycle(0x5a5, true);
  // Before the clock edge the register still gives its old 0; the data shows up after the tick.
  EXPECT_EQ(busRead(2), Read(0, 1));
  eval->tick();
  // Changes the data with the enable low, so that the two reads below can tell holding 0x5a5 from
  // following the input.
  designCycle(0x111, false);
  EXPECT_EQ(busRead(2), Read(0x5a5, 1));
  eval->tick();
  // A tick without the enable has passed, and the value must still be the one loaded before.
  EXPECT_EQ(busRead(2), Read(0x5a5, 1));
  // The design's enable loads nothing into the bus-written registers.
  designCycle(0xfff, true);
  eval->tick();
  EXPECT_THAT(fields(), ElementsAre(5u, 0xfeu, 0xabu));
  // The full 12-bit range arrives; the upper 4 bits of the 16-bit word are padding and read 0.
  EXPECT_EQ(busRead(2), Read(0xfff, 1));
  EXPECT_THAT(eval->errors(), IsEmpty());
}

} // namespace decodemagic_test
