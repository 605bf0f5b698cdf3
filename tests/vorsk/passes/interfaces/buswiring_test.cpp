// The plain bus wiring: bus-in and bus-out blocks, the read-back selector,
// unscheduled blocks around every bus block, and the names of bus blocks
// elsewhere in the hierarchy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/passes/interfaces/buswiringpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace buswiring_test {

using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::Wire;

// Builds small models of bus blocks, runs the bus passes on them and compares the resulting graph
// with an expected one. The fixture makes models and blocks without connections, a test runs the
// passes through runPasses, and wiringOf turns a wired model into sorted text lines, so that an
// expected list describes the complete result. Other tests look up single blocks, ports and wires
// by the names the wiring gives them. Several tests run the passes twice on one design, because
// blocks that are wired already must stay as they are.
std::string nameText(const PureValueRef& name) { return name->toString(); }

// Every block ("block <name> <type>"), the parameters the wiring sets
// ("param <block> <key>=<value>"), every connection ("<block>.<wire> ->
// <block>.<port>") and every wire nobody reads ("<block>.<wire> -> nothing")
// of the model, sorted.
std::vector<std::string> wiringOf(const Model& model) {
  std::vector<std::string> out;
  for (const Block& b : model) {
    const std::string name = nameText(b.getName());
    // The type is printed for every block, so an expected list that leaves out a block fails even
    // when that block has no connections.
    out.push_back("block " + name + " " + test_design::DesignBuilder::text(b.getParam(vorsk::A_BLOCK_TYPE.get(b.getContext()))));
    // Just the parameters listed here are printed. Another parameter that the wiring sets or loses
    // does not show up in these lines, which is why the tests also compare the XML of the whole
    // design.
    for (const StaticString* k : {&vorsk::A_MERIDEL_MM_INTERFACE_NAME, &vorsk::A_CONST_VALUE, &vorsk::A_BUS_ATBS_ENABLED}) {
      auto value = b.getParam(k->get(b.getContext()));
      // An unset parameter gives no line, so its absence from an expected list states that it is
      // not set on that block.
      if (value.valid()) out.push_back("param " + name + " " + k->getString() + "=" + value->toString());
    }
    // A connection is recorded from the reading side. A port has one wire, so each connection
    // gives exactly one line, while a wire with three readers gives three.
    for (const vorsk::Port& p : b.ports())
      out.push_back(nameText(p.getWire().getBlock().getName()) + "." + nameText(p.getWire().getName()) + " -> " +
                    name + "." + nameText(p.getName()));
    // A wire without readers would not appear in the port loop at all. This line makes it visible,
    // for example the bus_zero constant when the selector is bypassed: "bus_zero.primWireOut ->
    // nothing".
    for (const Wire& w : b)
      if (w.port_size() == 0) out.push_back(name + "." + nameText(w.getName()) + " -> nothing");
  }
  // Sorting takes the order of blocks, ports and wires out of the comparison. Expected lists pass
  // through the same function and may be written in any order.
  return test_design::lines(out);
}

// Whether a name holds an empty element at any depth.
bool holdsEmptyElement(const vorsk::Value* value) {
  // A value that is not a tuple is a leaf and gives false, and so does a null pointer. The caller
  // therefore has to test for an empty element itself before it descends.
  if (const auto* tuple = dynamic_cast<const vorsk::TupleValue*>(value)) {
    // The validity test comes first, so the recursion receives non-empty elements. In ((bus
    // address) (U R)) it descends into both inner tuples, finds four non-empty leaves and returns
    // false.
    for (const auto& element : tuple->elements())
      if (!element.valid() || holdsEmptyElement(element.get_ptr())) return true;
  }
  return false;
}

// Fixture for the plain wiring. A test creates a model with busModel, adds unconnected blocks with
// busBlock and then calls a run method; the design itself belongs to the base class and is shared
// by all models of a test.
class BusWiringTest : public test_design::DesignTest {
protected:
  // Passing null for pipelined leaves the parameter out altogether, which is a different input
  // from the text "false" and has its own row in the table of the first test.
  Model* busModel(const std::string& name, const char* pipelined = "true") {
    Model* m = model(name);
    setParam(m, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
    if (pipelined) setParam(m, vorsk::A_BUS_USE_PIPELINED_READS, str(pipelined));
    return m;
  }
  // The block gets a type and an access mode but no ports or wires. Whatever it has after a run
  // was therefore made by the wiring.
  Block* busBlock(Model* m, const std::string& name, const StaticString& mode) {
    Block* b = block(m, name, &vorsk::A_MM_REGISTER_BLOCK);
    setParam(b, vorsk::A_BUS_ACCESS_MODE, mode);
    return b;
  }
  // The passes are added to one scheduler in the order given. Each run ends with a check that no
  // connection leads from one model into another, so a test gets that check without asking for it.
  void runPasses(std::initializer_list<const char*> passes) {
    vorsk::PassScheduler scheduler;
    for (const char* pass : passes) scheduler.addPass(pass);
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), ::testing::IsEmpty());
  }
  void runWiring() { runPasses({"BusWiringPass"}); }
  // The bus signal name (interface, signal).
  PureValueRef signal(const char* interfaceName, const char* signalName) {
    // The interface name goes through the text form of its value instead of being pasted in, so
    // that the parser reads back the same string even where its raw characters would not form an
    // element of the tuple.
    return pv("(" + str(interfaceName)->toString() + " " + signalName + ")");
  }
};

// The model of one writable and two readable registers with pipelined
// reads, block by block and connection by connection.
TEST_F(BusWiringTest, WiresTheBusBlocksOfAModel) {
  // One row is one model: its pipelined setting, its blocks with their access modes, and the
  // wiring lines expected beyond the common ones.
  struct Row {
    const char* name;
    const char* pipelined;
    std::vector<std::pair<const char*, const StaticString*>> blocks;
    std::vector<std::string> expected;
  };
  // These two lines hold in all rows: a bus-in block is created whenever some block is wired, and
  // the address is needed for reads and writes alike.
  const std::vector<std::string> common = {
      "param busIn meridelMMInterfaceName=bus", "input.(bus address) -> busIn.(bus address)"};
  // The inputs of an unscheduled block are numbered over the signals its own bus block takes:
  // address is 0, then write data 1 and write 2 if it is writable, then read. So read is 1 for the
  // read-only R1. The numbers of the selector do not follow the order of adding: the fourth row
  // adds RW before R and expects R at 0 and RW at 1.
  const std::vector<Row> rows = {
      {"one writable and two readable registers, pipelined reads",
       "true",
       {{"W", &vorsk::A_BUS_ACCESS_WRITE}, {"R1", &vorsk::A_BUS_ACCESS_READ}, {"R2", &vorsk::A_BUS_ACCESS_READ}},
       {"block (R1 bus_unsched_in) unschedBlock", "block (R1 bus_unsched_out) unschedBlock",
        "block (R2 bus_unsched_in) unschedBlock", "block (R2 bus_unsched_out) unschedBlock",
        "block (W bus_unsched_in) unschedBlock", "block R1 MDMMregisterBlock", "block R2 MDMMregisterBlock",
        "block W MDMMregisterBlock", "block busIn busInBlock", "block busOut busOutBlock",
        "block bus_selector selectBlock", "block bus_zero constBlock", "block input inputBlock",
        "block output outputBlock", "block waitReq_zero constBlock",
        "param R1 meridelMMInterfaceName=bus", "param R2 meridelMMInterfaceName=bus",
        "param W meridelMMInterfaceName=bus", "param busOut meridelMMInterfaceName=bus",
        "param busIn busATBSEnabled=true", "param bus_zero constValue=0", "param waitReq_zero constValue=0",
        "input.(bus read) -> busIn.(bus read)", "input.(bus writedata) -> busIn.(bus writedata)",
        "input.(bus write) -> busIn.(bus write)",
        "busIn.(bus address) -> (R1 bus_unsched_in).0", "busIn.(bus address) -> (R2 bus_unsched_in).0",
        "busIn.(bus address) -> (W bus_unsched_in).0", "busIn.(bus read) -> (R1 bus_unsched_in).1",
        "busIn.(bus read) -> (R2 bus_unsched_in).1", "busIn.(bus writedata) -> (W bus_unsched_in).1",
        "busIn.(bus write) -> (W bus_unsched_in).2",
        "(R1 bus_unsched_in).0 -> R1.(bus address)", "(R1 bus_unsched_in).1 -> R1.(bus read)",
        "(R2 bus_unsched_in).0 -> R2.(bus address)", "(R2 bus_unsched_in).1 -> R2.(bus read)",
        "(W bus_unsched_in).0 -> W.(bus address)", "(W bus_unsched_in).1 -> W.(bus writedata)",
        "(W bus_unsched_in).2 -> W.(bus write)",
        "R1.(bus readdata) -> (R1 bus_unsched_out).0", "R1.(bus readdatavalid) -> (R1 bus_unsched_out).1",
        "R2.(bus readdata) -> (R2 bus_unsched_out).0", "R2.(bus readdatavalid) -> (R2 bus_unsched_out).1",
        "(R1 bus_unsched_out).0 -> bus_selector.(selectPortkeyData 0)",
        "(R1 bus_unsched_out).1 -> bus_selector.(selectPortkeyCtrl 0)",
        "(R2 bus_unsched_out).0 -> bus_selector.(selectPortkeyData 1)",
        "(R2 bus_unsched_out).1 -> bus_selector.(selectPortkeyCtrl 1)",
        "bus_zero.primWireOut -> bus_selector.selectPortDefaultData",
        "bus_selector.primWireOut -> busOut.(bus readdata)",
        "bus_selector.selectWireValid -> busOut.(bus readdatavalid)",
        "waitReq_zero.primWireOut -> busOut.(bus waitrequest)",
        "busOut.(bus readdata) -> output.(bus readdata)", "busOut.(bus readdatavalid) -> output.(bus readdatavalid)",
        "busOut.(bus waitrequest) -> output.(bus waitrequest)"}},
      {"writable only, even with pipelined reads",
       "true",
       {{"W", &vorsk::A_BUS_ACCESS_WRITE}},
       {"block (W bus_unsched_in) unschedBlock", "block W MDMMregisterBlock", "block busIn busInBlock",
        "block input inputBlock", "param W meridelMMInterfaceName=bus", "param busIn busATBSEnabled=true",
        "input.(bus writedata) -> busIn.(bus writedata)", "input.(bus write) -> busIn.(bus write)",
        "busIn.(bus address) -> (W bus_unsched_in).0", "busIn.(bus writedata) -> (W bus_unsched_in).1",
        "busIn.(bus write) -> (W bus_unsched_in).2", "(W bus_unsched_in).0 -> W.(bus address)",
        "(W bus_unsched_in).1 -> W.(bus writedata)", "(W bus_unsched_in).2 -> W.(bus write)"}},
      {"exactly one readable block: the selector is bypassed",
       "true",
       {{"R", &vorsk::A_BUS_ACCESS_READ}},
       {"block (R bus_unsched_in) unschedBlock", "block (R bus_unsched_out) unschedBlock",
        "block R MDMMregisterBlock", "block busIn busInBlock", "block busOut busOutBlock",
        "block bus_zero constBlock", "block input inputBlock", "block output outputBlock",
        "block waitReq_zero constBlock", "param R meridelMMInterfaceName=bus",
        "param busOut meridelMMInterfaceName=bus", "param busIn busATBSEnabled=true", "param bus_zero constValue=0",
        "param waitReq_zero constValue=0", "input.(bus read) -> busIn.(bus read)",
        "busIn.(bus address) -> (R bus_unsched_in).0", "busIn.(bus read) -> (R bus_unsched_in).1",
        "(R bus_unsched_in).0 -> R.(bus address)", "(R bus_unsched_in).1 -> R.(bus read)",
        "R.(bus readdata) -> (R bus_unsched_out).0", "R.(bus readdatavalid) -> (R bus_unsched_out).1",
        "(R bus_unsched_out).0 -> busOut.(bus readdata)", "(R bus_unsched_out).1 -> busOut.(bus readdatavalid)",
        "bus_zero.primWireOut -> nothing", "waitReq_zero.primWireOut -> busOut.(bus waitrequest)",
        "busOut.(bus readdata) -> output.(bus readdata)", "busOut.(bus readdatavalid) -> output.(bus readdatavalid)",
        "busOut.(bus waitrequest) -> output.(bus waitrequest)"}},
      {"reads not pipelined: no read strobe and no wait request",
       "false",
       {{"RW", &vorsk::A_BUS_ACCESS_READ_WRITE}, {"R", &vorsk::A_BUS_ACCESS_READ}},
       {"block (R bus_unsched_in) unschedBlock", "block (R bus_unsched_out) unschedBlock",
        "block (RW bus_unsched_in) unschedBlock", "block (RW bus_unsched_out) unschedBlock",
        "block R MDMMregisterBlock", "block RW MDMMregisterBlock", "block busIn busInBlock",
        "block busOut busOutBlock", "block bus_selector selectBlock", "block bus_zero constBlock",
        "block input inputBlock", "block output outputBlock", "param R meridelMMInterfaceName=bus",
        "param RW meridelMMInterfaceName=bus", "param busOut meridelMMInterfaceName=bus",
        "param busIn busATBSEnabled=true", "param bus_zero constValue=0",
        "input.(bus writedata) -> busIn.(bus writedata)", "input.(bus write) -> busIn.(bus write)",
        "busIn.(bus address) -> (R bus_unsched_in).0", "busIn.(bus address) -> (RW bus_unsched_in).0",
        "busIn.(bus writedata) -> (RW bus_unsched_in).1", "busIn.(bus write) -> (RW bus_unsched_in).2",
        "(R bus_unsched_in).0 -> R.(bus address)", "(RW bus_unsched_in).0 -> RW.(bus address)",
        "(RW bus_unsched_in).1 -> RW.(bus writedata)", "(RW bus_unsched_in).2 -> RW.(bus write)",
        "R.(bus readdata) -> (R bus_unsched_out).0", "R.(bus readdatavalid) -> (R bus_unsched_out).1",
        "RW.(bus readdata) -> (RW bus_unsched_out).0", "RW.(bus readdatavalid) -> (RW bus_unsched_out).1",
        "(R bus_unsched_out).0 -> bus_selector.(selectPortkeyData 0)",
        "(R bus_unsched_out).1 -> bus_selector.(selectPortkeyCtrl 0)",
        "(RW bus_unsched_out).0 -> bus_selector.(selectPortkeyData 1)",
        "(RW bus_unsched_out).1 -> bus_selector.(selectPortkeyCtrl 1)",
        "bus_zero.primWireOut -> bus_selector.selectPortDefaultData",
        "bus_selector.primWireOut -> busOut.(bus readdata)",
        "bus_selector.selectWireValid -> busOut.(bus readdatavalid)",
        "busOut.(bus readdata) -> output.(bus readdata)",
        "busOut.(bus readdatavalid) -> output.(bus readdatavalid)"}},
      {"reads with no pipelined setting at all count as not pipelined",
       nullptr,
       {{"R", &vorsk::A_BUS_ACCESS_READ}},
       {"block (R bus_unsched_in) unschedBlock", "block (R bus_unsched_out) unschedBlock",
        "block R MDMMregisterBlock", "block busIn busInBlock", "block busOut busOutBlock",
        "block bus_zero constBlock", "block input inputBlock", "block output outputBlock",
        "param R meridelMMInterfaceName=bus", "param busOut meridelMMInterfaceName=bus",
        "param busIn busATBSEnabled=true", "param bus_zero constValue=0",
        "busIn.(bus address) -> (R bus_unsched_in).0", "(R bus_unsched_in).0 -> R.(bus address)",
        "R.(bus readdata) -> (R bus_unsched_out).0", "R.(bus readdatavalid) -> (R bus_unsched_out).1",
        "(R bus_unsched_out).0 -> busOut.(bus readdata)", "(R bus_unsched_out).1 -> busOut.(bus readdatavalid)",
        "bus_zero.primWireOut -> nothing", "busOut.(bus readdata) -> output.(bus readdata)",
        "busOut.(bus readdatavalid) -> output.(bus readdatavalid)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    while (design.begin() != design.end()) delete &*design.begin();
    // The model has the same name in every row, so the design is emptied before it is created
    // again.
    Model* m = busModel("t", row.pipelined);
    // The setting is made on the model, and the expected lines show it on busIn: the wiring has to
    // hand it over to the bus-in block.
    setParam(m, vorsk::A_BUS_ATBS_ENABLED, vorsk::A_TRUE);
    for (const auto& [name, mode] : row.blocks) busBlock(m, name, *mode);
    runWiring();
    // The row is const, so the common lines are appended to a copy.
    std::vector<std::string> expected = row.expected;
    expected.insert(expected.end(), common.begin(), common.end());
    // The comparison is exact in both directions. A missing connection fails, and so does an
    // additional block or a wire left without a reader.
    EXPECT_EQ(wiringOf(*m), test_design::lines(expected));

    // A second run changes nothing.
    const std::string once = test_design::designXml(design);
    runWiring();
    EXPECT_EQ(test_design::designXml(design), once);
  }
}

// Four blocks that the wiring has to skip, for four reasons: constant access, the expose flag, no
// access mode at all, and a mode value that is none of the access modes. They are tried first
// alone and then beside a block that is wired.
TEST_F(BusWiringTest, BlocksWithoutAUsableModeAreLeftAlone) {
  Model* m = busModel("t");
  busBlock(m, "constant", vorsk::A_BUS_ACCESS_CONSTANT);
  Block* exposed = busBlock(m, "exposed", vorsk::A_BUS_ACCESS_READ_WRITE);
  setParam(exposed, vorsk::A_BUS_EXPOSE, vorsk::A_TRUE);
  block(m, "plain", "adder");
  busBlock(m, "odd", vorsk::A_TRUE);
  // A model without blocks must not receive bus blocks of its own either; the XML comparison below
  // covers it too.
  model("empty");
  // Taken before the run. Equality afterwards means that not even busIn or an input block was
  // created for a model with nothing to wire.
  const std::string before = test_design::designXml(design);
  runWiring();
  EXPECT_EQ(test_design::designXml(design), before);

  // Beside a block that is wired they still get nothing.
  busBlock(m, "w", vorsk::A_BUS_ACCESS_WRITE);
  // Now the model does get a bus-in block, and the four others are visited in the same run. Their
  // zero ports and wires show that the skipping is decided per block and not per model.
  runWiring();
  for (const char* name : {"constant", "exposed", "plain", "odd"}) {
    SCOPED_TRACE(name);
    Block* b = m->getBlock(str(name));
    EXPECT_EQ(b->getPortCount(), 0u);
    EXPECT_EQ(b->getWireCount(), 0u);
    EXPECT_EQ(m->getBlock(pv(std::string("(") + name + " bus_unsched_in)")), nullptr);
  }
  // This is the counter-check: w was wired, so the zero counts above do not come from a run that
  // did nothing.
  EXPECT_NE(m->getBlock(pv("(w bus_unsched_in)")), nullptr);
}

// An existing connection on the bus address port is enough to mark a block as wired. The test
// gives the block just this one, although a read-write block would otherwise receive further
// signals.
TEST_F(BusWiringTest, BlocksWiredAlreadyAreNotWiredAgain) {
  Model* m = busModel("t");
  Block* in = inputBlock(m, "in", {});
  Block* done = busBlock(m, "done", vorsk::A_BUS_ACCESS_READ_WRITE);
  // Setting a parameter whose value is a wire makes a port: the block has a port of this name
  // afterwards, connected to the new wire of "in".
  done->setParam(signal("bus", "address"), *Wire::create(*in, signal("bus", "address")));
  const std::string before = test_design::designXml(design);
  runWiring();
  EXPECT_EQ(test_design::designXml(design), before);

  // A block added later is wired by a later run; the first stays as it was.
  busBlock(m, "later", vorsk::A_BUS_ACCESS_WRITE);
  runWiring();
  // Compares the addresses of the blocks, so the port must still be fed directly by "in" and not
  // by an unscheduled block put in between.
  EXPECT_EQ(&done->getPort(signal("bus", "address"))->getWire().getBlock(), in);
  // Still one port: the write data, write and read signals are not added later to a block that
  // counts as wired.
  EXPECT_EQ(done->getPortCount(), 1u);
  EXPECT_NE(m->getBlock(pv("(later bus_unsched_in)")), nullptr);
  EXPECT_EQ(m->getBlock(pv("(done bus_unsched_in)")), nullptr);
}

// The boundary blocks have names other than the default ones and carry a connection of their own,
// so the test sees both a second boundary block and the loss of the connection that was there.
TEST_F(BusWiringTest, TheModelsInputAndOutputBlocksAreReused) {
  Model* m = busModel("t");
  Block* in = inputBlock(m, "in", {"x"});
  Block* out = outputBlock(m, "out");
  connect(wireOf(m, "in.x"), out, "y");
  busBlock(m, "r", vorsk::A_BUS_ACCESS_READ_WRITE);
  runWiring();
  EXPECT_EQ(m->getBlock(str("input")), nullptr);
  EXPECT_EQ(m->getBlock(str("output")), nullptr);
  std::set<std::string> inWires;
  for (const Wire& w : *in) inWires.insert(nameText(w.getName()));
  // The old wire x stands beside the bus wires. All four bus inputs appear because r is readable
  // and writable and reads are pipelined.
  EXPECT_EQ(inWires, (std::set<std::string>{"x", "(bus address)", "(bus writedata)", "(bus write)", "(bus read)"}));
  std::set<std::string> outPorts;
  for (const vorsk::Port& p : out->ports()) outPorts.insert(nameText(p.getName()));
  // The wait request is among the outputs because the model has a readable block and pipelined
  // reads; with either missing, the first test expects none.
  EXPECT_EQ(outPorts, (std::set<std::string>{"y", "(bus readdata)", "(bus readdatavalid)", "(bus waitrequest)"}));
  Block* busIn = m->getBlock(str("busIn"));
  ASSERT_NE(busIn, nullptr);
  EXPECT_EQ(&busIn->getPort(signal("bus", "address"))->getWire().getBlock(), in);
}

// A model block with an access mode is wired in its parent under the names
// that the sub-model's own wiring gives its boundary.
TEST_F(BusWiringTest, AModelBlockMeetsTheSubModelsBoundary) {
  // Neither model has a pipelined setting here. The plain wiring alone would count that as not
  // pipelined; the read inputs and the waitReq_zero blocks expected below show that the set-up
  // pass, which runs first, changes this.
  Model* top = busModel("top", nullptr);
  Model* sub = busModel("sub", nullptr);
  busBlock(sub, "reg", vorsk::A_BUS_ACCESS_READ_WRITE);
  busBlock(sub, "status", vorsk::A_BUS_ACCESS_READ);
  // The instance is created without an access mode. It gets one from the set-up pass, derived from
  // the blocks inside sub.
  Block* inst = modelBlock(top, "inst", sub);
  busBlock(top, "local", vorsk::A_BUS_ACCESS_WRITE);
  runPasses({"BusModelSetupPass", "BusWiringPass"});

  // Sub holds a read-write and a read-only block, so the instance has to be both readable and
  // writable in its parent.
  EXPECT_EQ(test_design::DesignBuilder::text(inst->getParam(key(vorsk::A_BUS_ACCESS_MODE))), "busAccessReadWrite");
  std::set<std::string> subInputs;
  for (const Wire& w : *sub->getInputBlock()) subInputs.insert(nameText(w.getName()));
  std::set<std::string> instInputs;
  for (const vorsk::Port& p : inst->ports()) instInputs.insert(nameText(p.getName()));
  // The instance is wired by signal names alone, so its port names must equal the wire names of
  // the sub-model's input block; a name on one side only would be an input that leads nowhere.
  EXPECT_EQ(instInputs, subInputs);
  EXPECT_EQ(instInputs, (std::set<std::string>{"(bus address)", "(bus writedata)", "(bus write)", "(bus read)"}));

  // Every output of the instance is an output of the sub-model; the
  // sub-model's wait request is tied off inside it, the parent's in the
  // parent.
  std::set<std::string> subOutputs;
  for (const vorsk::Port& p : sub->getOutputBlock()->ports()) subOutputs.insert(nameText(p.getName()));
  std::set<std::string> instOutputs;
  for (const Wire& w : *inst) instOutputs.insert(nameText(w.getName()));
  EXPECT_EQ(instOutputs, (std::set<std::string>{"(bus readdata)", "(bus readdatavalid)"}));
  for (const std::string& name : instOutputs) EXPECT_EQ(subOutputs.count(name), 1u) << name;
  EXPECT_EQ(subOutputs.count("(bus waitrequest)"), 1u);
  EXPECT_NE(top->getBlock(str("waitReq_zero")), nullptr);
  EXPECT_NE(sub->getBlock(str("waitReq_zero")), nullptr);
  // The instance reads back through the parent's selector without a second
  // reader beside it.
  EXPECT_EQ(top->getBlock(str("bus_selector")), nullptr);
  EXPECT_NE(top->getBlock(pv("(inst bus_unsched_out)")), nullptr);

  // Both passes run again, because the set-up must also derive the same settings from a design
  // that is wired already.
  const std::string once = test_design::designXml(design);
  runPasses({"BusModelSetupPass", "BusWiringPass"});
  EXPECT_EQ(test_design::designXml(design), once);
}

// Without a string interface name the model is wired under the empty
// string: no name holds an empty element.
TEST_F(BusWiringTest, AModelWithoutInterfaceNameIsWiredUnderTheEmptyName) {
  // Two inputs without a usable interface name: one model has none, the other has a number. Both
  // are expected to end up with the same block names.
  Model* m = model("t");
  setParam(m, vorsk::A_BUS_USE_PIPELINED_READS, vorsk::A_TRUE);
  busBlock(m, "r1", vorsk::A_BUS_ACCESS_READ_WRITE);
  busBlock(m, "r2", vorsk::A_BUS_ACCESS_READ);
  Model* numbered = model("numbered");
  setParam(numbered, vorsk::A_MERIDEL_MM_INTERFACE_NAME, num(5));
  busBlock(numbered, "w", vorsk::A_BUS_ACCESS_WRITE);
  runWiring();
  for (Model* each : {m, numbered}) {
    SCOPED_TRACE(nameText(each->getName()));
    // The bus-in block is named by the interface name followed by "In": "bus" gives busIn, and
    // here just "In" remains. The bus-out block follows the same pattern.
    EXPECT_NE(each->getBlock(str("In")), nullptr);
    for (const Block& b : *each) {
      EXPECT_FALSE(holdsEmptyElement(b.getName().get_ptr())) << nameText(b.getName());
      for (const vorsk::Port& p : b.ports()) EXPECT_FALSE(holdsEmptyElement(p.getName().get_ptr())) << nameText(p.getName());
      for (const Wire& w : b) EXPECT_FALSE(holdsEmptyElement(w.getName().get_ptr())) << nameText(w.getName());
    }
  }
  EXPECT_NE(m->getBlock(str("Out")), nullptr);
  EXPECT_NE(m->getInputBlock()->getWire(signal("", "address")), nullptr);
  EXPECT_NE(m->getOutputBlock()->getPort(signal("", "waitrequest")), nullptr);
  // The block receives the name under which it was wired as a parameter, whereas the model,
  // checked next, keeps its missing one.
  EXPECT_EQ(test_design::DesignBuilder::text(m->getBlock(str("r1"))->getParam(key(vorsk::A_MERIDEL_MM_INTERFACE_NAME))),
            "\"\"");
  // The model's own settings stay as they were.
  EXPECT_FALSE(m->getParam(key(vorsk::A_MERIDEL_MM_INTERFACE_NAME)).valid());
}

// Two models each hold a block R. The block name alone would collide once blocks of several models
// meet in one place, so the generated name puts the model's name in front.
TEST_F(BusWiringTest, BusBlockNamesTellModelsApart) {
  Model* first = model("T");
  Model* second = model("U");
  Block* a = block(first, "R");
  Block* b = block(second, "R");
  Block* c = block(first, "S");
  EXPECT_EQ(test_design::DesignBuilder::text(vorsk::generateBusBlockName(*a)), "(T R)");
  EXPECT_EQ(test_design::DesignBuilder::text(vorsk::generateBusBlockPortName(str("N"), *a)), "(N (T R))");
  EXPECT_EQ(test_design::DesignBuilder::text(vorsk::generateBusBlockPortName(pv("(bus address)"), *b)),
            "((bus address) (U R))");
  // The set holds pointers, not texts. Equal names share one value, so three entries mean three
  // different names: (T R), (U R) and (T S).
  const std::set<const vorsk::Value*> names = {vorsk::generateBusBlockName(*a).get_ptr(),
                                               vorsk::generateBusBlockName(*b).get_ptr(),
                                               vorsk::generateBusBlockName(*c).get_ptr()};
  EXPECT_EQ(names.size(), 3u);
  // Names are interned: asking twice gives the same value.
  EXPECT_EQ(vorsk::generateBusBlockName(*a).get_ptr(), vorsk::generateBusBlockName(*a).get_ptr());
}

} // namespace buswiring_test
