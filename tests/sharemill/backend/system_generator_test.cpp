// The blocks of the folded machine: storage elements of the four kinds,
// units of the three generators, the program counter's constants and their
// rewriting, and the control logic (program counter, ready flag, output
// latches) generated through the generation layer and simulated cycle by
// cycle against the recurrences it is built from.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "preparation_support.h"
#include "kitgen_support.h"
#include "mqx_common/netlist.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/system_generator.h"
#include "sharemill_support.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/nodevalue.h"
#include "vorsk/wire.h"

namespace system_generator_tests {

using namespace folder;
using kitgen::ufix;
using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::Wire;

// Name checks in these tests compare what parseName returns for a node's name, not the raw name,
// so the expected strings are the short ones.
std::string nameOf(const vorsk::Node& node) { return vorsk::util::parseName(node.getName()); }

// A parameter that is not set comes back as an empty string. A text comparison then fails with a
// readable message, but std::stoi on that result throws std::invalid_argument.
std::string paramText(const vorsk::Node& node, const vorsk::StaticString& key) {
  const vorsk::ValueRefBase<const vorsk::Value> value = node.getParam(PureValueRef(key));
  return value.valid() ? value->toString() : "";
}

// The names of the model's blocks in creation order.
std::vector<std::string> blockNames(vorsk::Model& model) {
  std::vector<std::string> names;
  for (Block& b : model) names.push_back(nameOf(b));
  return names;
}

// Matches keep the model's creation order. Callers that take at(0) get the first block built under
// that name, and a missing block throws std::out_of_range instead of reading past the end.
std::vector<Block*> blocksNamed(vorsk::Model& model, const std::string& name) {
  std::vector<Block*> found;
  for (Block& b : model)
    if (nameOf(b) == name) found.push_back(&b);
  return found;
}

// The block driving the input port of the block (null when unconnected).
Block* driverOf(Block& block, const PureValueRef& port) {
  // Only a missing port is turned into null. Nested calls of the form driverOf(*driverOf(...))
  // dereference the inner result directly, so they need that inner port to be connected.
  vorsk::Port* p = block.getPort(port);
  return p ? &p->getWire().getBlock() : nullptr;
}

// The total length of the delay chain in front of a tap (the tap's cast
// reads the last delay).
int delayBefore(Wire* tap) {
  int total = 0;
  // The walk starts behind input 0 of the tap's own block, which skips the cast.
  Block* b = driverOf(tap->getBlock(), vorsk::PureValueRef(vorsk::NumberValue::get(0, vorsk::ContextMgr::get())));
  // Lengths add up until a block of another name, or an unconnected port, ends the chain. With
  // delays of 2, 3 and 4 in series, the deepest tap sums 4 + 3 + 2 = 9.
  while (b && nameOf(*b) == "delaychaindelay") {
    total += std::stoi(paramText(*b, vorsk::A_DELAY_LENGTH));
    b = driverOf(*b, vorsk::PureValueRef(vorsk::NumberValue::get(0, vorsk::ContextMgr::get())));
  }
  return total;
}

// The delay lengths of the chain's blocks, ascending.
std::vector<std::string> sortedLengths(vorsk::Model& m) {
  std::vector<int> lengths;
  // Lengths are sorted as numbers and turned into text only afterwards; sorted as text, "10" would
  // come before "2".
  for (Block* delay : blocksNamed(m, "delaychaindelay")) lengths.push_back(std::stoi(paramText(*delay, vorsk::A_DELAY_LENGTH)));
  std::sort(lengths.begin(), lengths.end());
  std::vector<std::string> text;
  for (int l : lengths) text.push_back(std::to_string(l));
  return text;
}

// Fixture shared by the storage, unit and control logic tests. It supplies shorthand for types and
// port domains, and the one factory and delay table from which the tests build their descriptions
// and units.
class MachineBlocks : public kitgen::KitTest {
protected:
  PureValueRef u(int width) const { return type(ufix(width, 0)); }
  PureValueRef domain(bool registerFree) const {
    return key(registerFree ? vorsk::A_SCHEDULE_DOMAIN_IGNORE : vorsk::A_SCHEDULE_DOMAIN_DEFAULT);
  }
  // An operation type with named ports of the given types; the listed
  // inputs and outputs are register free.
  OperationType opType(const vorsk::StaticString& blockType, const std::vector<PureValueRef>& inNames,
                       const std::vector<PureValueRef>& inTypes, const std::vector<PureValueRef>& outNames,
                       const std::vector<PureValueRef>& outTypes, const OperationType::ParamMap& params = {},
                       const std::vector<bool>& freeIn = {}, const std::vector<bool>& freeOut = {}) const {
    OperationType::NameList inDomains, outDomains;
    // Flag lists may be shorter than the name lists, and a port without a flag gets the default
    // domain. An empty list therefore means that no port is register free, while {false, true}
    // frees only the second.
    for (std::size_t i = 0; i < inNames.size(); ++i) inDomains.push_back(domain(i < freeIn.size() && freeIn[i]));
    for (std::size_t i = 0; i < outNames.size(); ++i) outDomains.push_back(domain(i < freeOut.size() && freeOut[i]));
    return OperationType(key(blockType), params, inNames, outNames, inTypes, outTypes, inDomains, outDomains);
  }
  OperationType inputType(bool withPacketBegin) const {
    // The order fixes the output indices the tests use: 0 is the valid, 1 is x, and 2 is the
    // packet begin when it is present.
    std::vector<PureValueRef> names = {key(vorsk::A_WIRE_VALID), str("x")};
    std::vector<PureValueRef> types = {u(1), type(kitgen::sfix(6, 2))};
    if (withPacketBegin) {
      names.push_back(key(vorsk::A_WIRE_PACKET_BEGIN));
      types.push_back(u(1));
    }
    return opType(vorsk::A_INPUT_BLOCK, {}, {}, names, types);
  }

  // Descriptions made by the factory are held as raw pointers and never deleted here, whereas
  // generators and the objects they generate go into unique_ptr.
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  sharemill_test::TableLatencyServices services{{{"addBlock", 2}, {"inputBlock", 0}, {"lutBlock", 1}}, 1};
  // This member is initialised from services, and members are initialised in declaration order, so
  // it has to stay below it.
  DelayInformation delays{services};
};

// ---------------------------------------------------------------- storage

TEST_F(MachineBlocks, AFeedthroughCastsItsOutputOffTheRegisterFreeDomain) {
  for (bool registerFree : {false, true}) {
    vorsk::Model* m = model(registerFree ? "free" : "cast");
    SiFeedthroughDescription* d = factory->createFeedthroughDescription(6, registerFree);
    // Storage is built in three stages throughout: the description says what is wanted, the
    // factory picks a generator for its kind, and the generator adds blocks to the model and
    // returns the handle used for wiring.
    std::unique_ptr<SiGenerator> generator(SiGeneratorFactory::newSiGenerator(*d));
    std::unique_ptr<Si> si(generator->generate(*m));
    const std::vector<std::string> expected =
        registerFree ? std::vector<std::string>{"feedthroughstoragenoop"}
                     : std::vector<std::string>{"feedthroughstoragenoop", "reinterp"};
    // The whole block list is compared, so an extra block fails as well as a missing one. This has
    // to run before the input x is added to the same model.
    EXPECT_EQ(blockNames(*m), expected);
    Wire* x = input(m, "x", ufix(6, 0));
    si->addDriving(0, x);
    Block& terminal = si->getInputBlock(0);
    EXPECT_EQ(driverOf(terminal, num(0L)), &x->getBlock()) << "the input is never cast";
    EXPECT_EQ(nameOf(si->getWire(0)->getBlock()), registerFree ? "feedthroughstoragenoop" : "reinterp");
    EXPECT_EQ(si->getInputPortName(0)->toString(), num(0L)->toString());
    // A feed-through accepts a single driver, so a second addDriving is refused even with the same
    // wire. It has no mux either, and asking for one is refused whatever the index.
    EXPECT_RESTRICTION(si->addDriving(0, x), "!m_drivingWireSet");
    EXPECT_RESTRICTION(si->getInputMuxBlock(0), "false");
  }
}

TEST_F(MachineBlocks, ADelayChainGrowsItsMuxWithItsDrivers) {
  vorsk::Model* m = model("chain");
  DelayChainDescription* d = factory->createDelayChainDescription(8);
  for (int offset : {2, 5, 9}) d->addTap(offset);
  std::unique_ptr<SiGenerator> generator(SiGeneratorFactory::newSiGenerator(*d));
  std::unique_ptr<Si> si(generator->generate(*m));
  // The taps share one chain, so each delay covers only the distance from the previous tap: 2,
  // then 5 - 2 = 3, then 9 - 5 = 4.
  EXPECT_EQ(sortedLengths(*m), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(delayBefore(si->getWire(0)), 2);
  EXPECT_EQ(delayBefore(si->getWire(1)), 5);
  EXPECT_EQ(delayBefore(si->getWire(2)), 9);
  EXPECT_EQ(blocksNamed(*m, "reinterp").size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(nameOf(si->getWire(k)->getBlock()), "reinterp");
  Block& terminal = si->getInputBlock(0);
  Wire* a = input(m, "a", ufix(8, 0));
  Wire* b = input(m, "b", ufix(8, 0));
  // The first driver reaches the terminal through its cast alone. The mux appears with the second
  // driver, so the checks between the two addDriving calls hold only in this order, and
  // getInputMuxBlock is valid only after the second.
  si->addDriving(0, a);
  EXPECT_TRUE(blocksNamed(*m, "delaychainmux").empty()) << "one driver, no mux";
  EXPECT_EQ(nameOf(*driverOf(terminal, num(0L))), "reinterp");
  EXPECT_RESTRICTION(si->getInputMuxBlock(0), "m_drivingMux != nullptr");
  si->addDriving(0, b);
  ASSERT_EQ(blocksNamed(*m, "delaychainmux").size(), 1u);
  Block* mux = si->getInputMuxBlock(0);
  EXPECT_EQ(driverOf(terminal, num(0L)), mux) << "the terminal reads the mux";
  // Mux input i is the cast of driver i.
  EXPECT_EQ(driverOf(*driverOf(*mux, num(0L)), num(0L)), &a->getBlock());
  EXPECT_EQ(driverOf(*driverOf(*mux, num(1L)), num(0L)), &b->getBlock());
}

TEST_F(MachineBlocks, ADelayChainWithTapsOutOfOrderGetsNoNegativeDelay) {
  vorsk::Model* m = model("unordered");
  DelayChainDescription* d = factory->createDelayChainDescription(4);
  for (int offset : {9, 2, 5}) d->addTap(offset);  // ports 0, 1, 2
  std::unique_ptr<SiGenerator> generator(SiGeneratorFactory::newSiGenerator(*d));
  std::unique_ptr<Si> si(generator->generate(*m));
  // The chain has to be laid out by ascending offset and not by port number; differences taken in
  // port order would start with 2 - 9 = -7. Port 0 then reads the end of the chain, 2 + 3 + 4 = 9,
  // although its tap was added first.
  EXPECT_EQ(sortedLengths(*m), (std::vector<std::string>{"2", "3", "4"}));
  // Each tap stays on its port.
  EXPECT_EQ(delayBefore(si->getWire(0)), 9);
  EXPECT_EQ(delayBefore(si->getWire(1)), 2);
  EXPECT_EQ(delayBefore(si->getWire(2)), 5);
}

TEST_F(MachineBlocks, ARegisterSelectsBetweenItsHeldValueAndItsDataInputs) {
  vorsk::Model* m = model("reg");
  RegisterDescription* none = factory->createRegisterDescription(5, 0);
  std::unique_ptr<SiGenerator> g0(SiGeneratorFactory::newSiGenerator(*none));
  std::unique_ptr<Si> r0(g0->generate(*m));
  // Looked up before the second register is built in the same model, while the name can match only
  // this register's block. The second register is reached through its own handle instead.
  Block* boundary0 = blocksNamed(*m, "regSiBoundary").at(0);
  EXPECT_EQ(boundary0->getWireCount(), 1u) << "only the select";
  Block* mux0 = blocksNamed(*m, "regSiMuxBlock").at(0);
  EXPECT_NE(mux0->getPort(key(vorsk::A_MUX_PORT_SELECT)), nullptr);
  // Mux input 0 exists even without data inputs because it carries the held value; data inputs
  // would follow from 1, and here there are none.
  EXPECT_NE(mux0->getPort(num(0L)), nullptr);
  EXPECT_EQ(mux0->getPort(num(1L)), nullptr);

  // With two data inputs the register's inputs are 0 for the select and 1 and 2 for the data. The
  // select is wired with setDriving and data with addDriving, which refuses index 0.
  RegisterDescription* two = factory->createRegisterDescription(5, 2);
  std::unique_ptr<SiGenerator> g2(SiGeneratorFactory::newSiGenerator(*two));
  std::unique_ptr<Si> r2(g2->generate(*m));
  Block& boundary = r2->getInputBlock(0);
  Wire* sel = input(m, "sel", ufix(2, 0));
  Wire* d = input(m, "d", ufix(5, 0));
  r2->setDriving(0, sel);
  EXPECT_EQ(driverOf(boundary, num(0L)), &sel->getBlock()) << "the select is not cast";
  r2->addDriving(2, d);
  EXPECT_EQ(nameOf(*driverOf(boundary, num(2L))), "reinterp");
  EXPECT_EQ(r2->getInputPortName(2)->toString(), num(2L)->toString());
  EXPECT_EQ(nameOf(r2->getWire(0)->getBlock()), "reinterp");
  // The driven state is kept per data input, so each one takes exactly one driver. Unlike the
  // delay chain, a second driver on the same input is refused and not merged by a further mux.
  EXPECT_RESTRICTION(r2->addDriving(2, d), "!m_drivingWiresSpecified[dataInputIndex]");
  EXPECT_RESTRICTION(r2->addDriving(0, d),
                     "input >= RegisterDescription::DATA0_INPUT && input < RegisterDescription::DATA0_INPUT + "
                     "m_registerDescription.numDataInputs()");
  EXPECT_RESTRICTION(r2->getWire(1), "output == 0");
}

TEST_F(MachineBlocks, ADualMemoryDelaysItsDataThreeSteps) {
  vorsk::Model* m = model("mem");
  DualMemDescription* d = factory->createDualMemDescription(7, 8);
  std::unique_ptr<SiGenerator> generator(SiGeneratorFactory::newSiGenerator(*d));
  std::unique_ptr<Si> si(generator->generate(*m));
  Block* memory = blocksNamed(*m, "dualmemstorage").at(0);
  // The second argument of the description is the depth: a memory of 8 entries starts with a tuple
  // of eight zeros, and the first argument, 7, is the width of each entry.
  EXPECT_EQ(paramText(*memory, vorsk::A_DUAL_MEM_DATA),
            tuple(std::vector<PureValueRef>(8, num(0L)))->toString());
  EXPECT_EQ(paramText(*memory, vorsk::A_DUAL_MEM_TYPE_DATA1), u(7)->toString());
  EXPECT_EQ(paramText(*memory, vorsk::A_DUAL_MEM_RW_CONFLICT_MODE), key(vorsk::A_DUAL_MEM_RW_CONFLICT_IGNORE)->toString());
  Block* delay = blocksNamed(*m, "dualMemDelay").at(0);
  EXPECT_EQ(paramText(*delay, vorsk::A_DELAY_LENGTH), "3");
  // The delay sits on the data path alone. Write enable and both addresses connect straight to the
  // memory, as the loop below checks, so data and controls presented in the same step do not reach
  // the memory together.
  EXPECT_EQ(driverOf(*memory, key(vorsk::A_DUAL_MEM_PORT_DATA1)), delay);
  const vorsk::StaticString* ports[] = {&vorsk::A_DUAL_MEM_PORT_WRITE1_EN, &vorsk::A_DUAL_MEM_PORT_ADDR1,
                                        &vorsk::A_DUAL_MEM_PORT_ADDR2};
  // Inputs 1 to 3 are the control inputs and map to ports[i - 1]; input 0 is the data and is
  // reached through addDriving only.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(&si->getInputBlock(i), memory);
    EXPECT_EQ(si->getInputPortName(i)->toString(), key(*ports[i - 1])->toString());
    Wire* control = input(m, "c" + std::to_string(i), ufix(3, 0));
    si->setDriving(i, control);
    EXPECT_EQ(driverOf(*memory, key(*ports[i - 1])), &control->getBlock()) << "control inputs are not cast";
  }
  Wire* a = input(m, "a", ufix(7, 0));
  Wire* b = input(m, "b", ufix(7, 0));
  si->addDriving(0, a);
  EXPECT_EQ(nameOf(*driverOf(*delay, num(0L))), "reinterp");
  si->addDriving(0, b);
  Block* mux = si->getInputMuxBlock(0);
  EXPECT_EQ(nameOf(*mux), "dualmemdatamux");
  // The mux goes in front of the delay, so all data drivers share the one delay and the memory
  // port keeps its connection when a driver is added.
  EXPECT_EQ(driverOf(*delay, num(0L)), mux);
  EXPECT_EQ(driverOf(*driverOf(*mux, num(1L)), num(0L)), &b->getBlock());
  for (int k = 0; k < 2; ++k) EXPECT_EQ(nameOf(si->getWire(k)->getBlock()), "reinterp");
  // Input 0 has no single block to hand out or to set directly, so getInputBlock and setDriving
  // cover the control inputs only, and addDriving in turn refuses those.
  EXPECT_RESTRICTION(si->getInputBlock(0), "input >= 1 && input < DualMemDescription::NUM_INPUTS");
  EXPECT_RESTRICTION(si->setDriving(0, a), "input >= 1 && input < DualMemDescription::NUM_INPUTS");
  EXPECT_RESTRICTION(si->addDriving(1, a), "input == DualMemDescription::DATA_INPUT");
}

// A storage description of a kind outside the four.
class OddStorage : public SiDescription {
public:
  OddStorage() : SiDescription(99, SI_NONE) {}
  int numInputs() const override { return 1; }
  int numOutputs() const override { return 1; }
  bool isControlPort(int) const override { return false; }
};

TEST_F(MachineBlocks, EveryStoragePreconditionIsARestriction) {
  vorsk::Model* m = model("preconditions");
  Wire* w = input(m, "w", ufix(4, 0));
  // The generator is destroyed when the lambda returns, so the storage object must stay usable
  // without the generator that made it.
  auto build = [&](const SiDescription& d) {
    std::unique_ptr<SiGenerator> g(SiGeneratorFactory::newSiGenerator(d));
    return std::unique_ptr<Si>(g->generate(*m));
  };
  std::unique_ptr<Si> feed = build(*factory->createFeedthroughDescription(4, false));
  DelayChainDescription* chainDescription = factory->createDelayChainDescription(4);
  // One tap makes output 0 the only valid one, so output 1 in the table below is the first index
  // out of range.
  chainDescription->addTap(1);
  std::unique_ptr<Si> chain = build(*chainDescription);
  // One data input plus the select gives inputs 0 and 1, which makes 2 the first index refused.
  std::unique_ptr<Si> reg = build(*factory->createRegisterDescription(4, 1));
  std::unique_ptr<Si> mem = build(*factory->createDualMemDescription(4, 2));
  // One refused call: a label for the trace, the call itself, and the text of the condition it
  // must violate. Wrapping the call in a function delays it until the loop runs it under the
  // check.
  struct Row {
    const char* what;
    std::function<void()> call;
    const char* expression;
  };
  // All rows share the four elements built above. The row for the memory mux before a second
  // driver depends on no earlier row having driven the memory's data input.
  const std::vector<Row> rows = {
      {"feed-through input 1", [&] { feed->setDriving(1, w); }, "input == 0"},
      {"feed-through without driver", [&] { feed->setDriving(0, nullptr); }, "driving != nullptr"},
      {"feed-through input block 1", [&] { feed->getInputBlock(1); }, "input == 0"},
      {"feed-through port name 1", [&] { feed->getInputPortName(1); }, "input == 0"},
      {"chain input 1", [&] { chain->addDriving(1, w); }, "input == 0"},
      {"chain tap 1 of 1", [&] { chain->getWire(1); }, "output >= 0 && output < static_cast<int>(m_tapOuts.size())"},
      {"chain without driver", [&] { chain->setDriving(0, nullptr); }, "driving != nullptr"},
      {"register input 2 of 2", [&] { reg->setDriving(2, w); }, "input >= 0 && input < m_registerDescription.numInputs()"},
      {"register mux", [&] { reg->getInputMuxBlock(1); }, "false"},
      {"register input block 2", [&] { reg->getInputBlock(2); },
       "input >= 0 && input < m_registerDescription.numInputs()"},
      {"memory output 2", [&] { mem->getWire(2); }, "output == 0 || output == 1"},
      {"memory mux before a second driver", [&] { mem->getInputMuxBlock(0); }, "m_drivingDataMux != nullptr"},
      {"memory mux of a control input", [&] { mem->getInputMuxBlock(1); }, "input == DualMemDescription::DATA_INPUT"},
      {"memory port name of the data", [&] { mem->getInputPortName(0); },
       "input >= 1 && input < DualMemDescription::NUM_INPUTS"},
      {"memory without driver", [&] { mem->addDriving(0, nullptr); }, "driving != nullptr"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_RESTRICTION(row.call(), row.expression);
  }
  const OddStorage odd;
  // The kind is refused when the generator is requested, before anything could be generated from
  // it.
  EXPECT_UNREACHABLE(SiGeneratorFactory::newSiGenerator(odd));
}

// ---------------------------------------------------------------- units

TEST_F(MachineBlocks, ADefaultUnitCastsAndDelaysWhatIsNotRegisterFree) {
  vorsk::Model* m = model("units");
  // Input 0 and the output are in the default domain and input 1 is register free, so a single
  // unit shows both treatments side by side.
  const OperationType add = opType(vorsk::A_ADD_BLOCK, {num(0L), num(1L)}, {u(4), u(4)}, {key(vorsk::A_PRIM_WIRE_OUT)},
                                   {u(5)}, {}, {false, true}, {false});
  FuDescription* fud = factory->createFuDescription(add);
  std::unique_ptr<FuGenerator> generator(FuGeneratorFactory::newFuGenerator(*fud, 1, false));
  std::unique_ptr<Fu> fu(generator->generate(m, delays));
  Block* op = fu->getBlock();
  EXPECT_EQ(paramText(*op, vorsk::A_BLOCK_TYPE), key(vorsk::A_ADD_BLOCK)->toString());
  EXPECT_EQ(nameOf(*driverOf(*op, num(0L))), "castInBlock");
  EXPECT_EQ(driverOf(*op, num(1L)), nullptr) << "the register-free input is the block's own";
  Wire* out = fu->getWire(0);
  Block& delay = out->getBlock();
  EXPECT_EQ(nameOf(delay), "delayRepresentation");
  EXPECT_EQ(paramText(delay, vorsk::A_DELAY_LENGTH), std::to_string(delays.getDelay(add))) << "the add's delay";
  // The latency table gives addBlock 2, yet getDelay answers 4. The unit's delay must therefore
  // come from DelayInformation and not from the raw table entry.
  EXPECT_EQ(delays.getDelay(add), 4);
  // The output path runs from the operation through the cast to the delay, and the unit hands out
  // the wire of the delay, the last block of the three.
  EXPECT_EQ(nameOf(*driverOf(delay, num(0L))), "castOutBlock");
  Wire* x = input(m, "x", ufix(4, 0));
  // Unit inputs are numbered as in the operation type. For a register-free input the driver lands
  // directly on the operation's port, with no block in between.
  fu->setDriving(1, x);
  EXPECT_EQ(driverOf(*op, num(1L)), &x->getBlock());
  EXPECT_RESTRICTION(fu->setDriving(2, x), "input >= 0 && input < m_fud.getOpType().getNumInputs()");

  // All register free: no cast, no delay.
  const OperationType freeAdd = opType(vorsk::A_ADD_BLOCK, {num(0L), num(1L)}, {u(4), u(4)},
                                       {key(vorsk::A_PRIM_WIRE_OUT)}, {u(5)}, {}, {true, true}, {true});
  vorsk::Model* f = model("free");
  std::unique_ptr<FuGenerator> g2(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(freeAdd), 1, false));
  std::unique_ptr<Fu> fu2(g2->generate(f, delays));
  EXPECT_EQ(blockNames(*f).size(), 1u);
  EXPECT_EQ(&fu2->getWire(0)->getBlock(), fu2->getBlock());

  // The input block: an input unit whose outputs have a delay of 0.
  vorsk::Model* i = model("input");
  std::unique_ptr<FuGenerator> g3(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(inputType(true)), 1, false));
  std::unique_ptr<Fu> in(g3->generate(i, delays));
  auto* inputFu = dynamic_cast<InputFu*>(in.get());
  ASSERT_NE(inputFu, nullptr);
  // The delay block is present even when its length is 0, so code that walks back from a unit's
  // output meets the same blocks whatever the latency.
  EXPECT_EQ(paramText(in->getWire(1)->getBlock(), vorsk::A_DELAY_LENGTH), "0");
  EXPECT_EQ(inputFu->getPacketBeginWire(), in->getWire(2)) << "the packet begin where there is one";
  std::unique_ptr<FuGenerator> g4(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(inputType(false)), 1, false));
  std::unique_ptr<Fu> in2(g4->generate(i, delays));
  EXPECT_EQ(dynamic_cast<InputFu&>(*in2).getPacketBeginWire(), in2->getWire(0)) << "else the valid";
}

TEST_F(MachineBlocks, AConstantRomUnitIsAddressedByTheProgramCounter) {
  vorsk::Model* m = model("constRom");
  Wire* pc = input(m, "pc", ufix(4, 0));
  const OperationType lut = opType(vorsk::A_LUT_BLOCK, {key(vorsk::A_LUT_PORT_ADDR)}, {u(4)},
                                   {key(vorsk::A_PRIM_WIRE_OUT)}, {type(kitgen::sfix(5, 1))});
  // The description is compared by address further down, so the generated Rom has to refer to this
  // very object. Being declared first, it also outlives the Rom.
  RomDescription rom(6, 6, RomDescription::DEFAULT_DONT_CARE);
  ConstRomFuDescription* fud = factory->createConstRomFuDescription(lut, &rom);
  std::unique_ptr<FuGenerator> generator(FuGeneratorFactory::newFuGenerator(*fud, 1, false));
  // The program counter wire and the Rom are reached only through the derived generator type,
  // hence the cast from what the factory returns.
  auto* constRom = dynamic_cast<ConstRomFuGenerator*>(generator.get());
  ASSERT_NE(constRom, nullptr);
  // The wire must be set before generate. The refused call leaves the generator usable, since the
  // same one generates successfully once the wire is there.
  EXPECT_RESTRICTION(constRom->generate(m, delays), "m_programCounterWire != nullptr");
  constRom->setProgramCounterWire(pc);
  std::unique_ptr<Fu> fu(constRom->generate(m, delays));
  // The test takes ownership of the Rom, which is a separate object from the unit although both
  // refer to the same table block.
  std::unique_ptr<Rom> ownedRom(constRom->getRom());
  ASSERT_NE(ownedRom, nullptr);
  EXPECT_EQ(&ownedRom->getRomDescription(), &rom);
  Block* table = fu->getBlock();
  EXPECT_EQ(table, &ownedRom->getLutBlock());
  EXPECT_EQ(paramText(*table, vorsk::A_LUT_TYPE), type(kitgen::sfix(5, 1))->toString()) << "the output's type";
  Block* castIn = driverOf(*table, key(vorsk::A_LUT_PORT_ADDR));
  ASSERT_NE(castIn, nullptr);
  EXPECT_EQ(nameOf(*castIn), "castInBlock");
  EXPECT_EQ(driverOf(*castIn, num(0L)), &pc->getBlock()) << "addressed by the program counter";
  Block& out = fu->getWire(0)->getBlock();
  EXPECT_EQ(nameOf(out), "delayRepresentation");
  // The latency table lists 1 for lutBlock, but a constant ROM's output delay is 0, in contrast to
  // the default unit, which takes its delay from DelayInformation.
  EXPECT_EQ(paramText(out, vorsk::A_DELAY_LENGTH), "0") << "the entry of the addressed step";
  EXPECT_EQ(driverOf(*driverOf(out, num(0L)), num(0L)), table);

  const OperationType twoInputs = opType(vorsk::A_LUT_BLOCK, {num(0L), num(1L)}, {u(4), u(4)},
                                         {key(vorsk::A_PRIM_WIRE_OUT)}, {u(4)});
  std::unique_ptr<FuGenerator> bad(
      FuGeneratorFactory::newFuGenerator(*factory->createConstRomFuDescription(twoInputs, &rom), 1, false));
  // This generator never received a program counter wire either, so the number of inputs has to be
  // checked before the wire.
  EXPECT_RESTRICTION(bad->generate(m, delays), "m_inputNames.size() == 1");
}

TEST_F(MachineBlocks, EachUnitOfANestedModelGetsItsOwnClone) {
  vorsk::Model* nested = model("nested", false);
  output(nested, "q", input(nested, "x", ufix(3, 0)));
  OperationType::ParamMap params;
  params.emplace(key(vorsk::A_MODEL_NODE), vorsk::ValueRefBase<vorsk::Value>(vorsk::NodeValue::get(nested)));
  const OperationType type = opType(vorsk::A_MODEL_BLOCK, {str("x")}, {u(3)}, {str("q")}, {u(3)}, params);
  vorsk::Model* m = model("holder");
  std::vector<const vorsk::Node*> clones;
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<FuGenerator> g(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(type), 1, false));
    std::unique_ptr<Fu> fu(g->generate(m, delays));
    const auto* value = dynamic_cast<const vorsk::NodeValue*>(fu->getBlock()->getParam(key(vorsk::A_MODEL_NODE)).get_ptr());
    ASSERT_NE(value, nullptr);
    // The unit is destroyed at the end of each pass. Only the node addresses are kept, and they
    // are compared, never dereferenced.
    clones.push_back(value->getNode());
  }
  EXPECT_NE(clones[0], nested);
  EXPECT_NE(clones[1], nested);
  EXPECT_NE(clones[0], clones[1]);
}

TEST_F(MachineBlocks, TheOutputUnitWithAndWithoutLatches) {
  const OperationType out = opType(vorsk::A_OUTPUT_BLOCK, {key(vorsk::A_PORT_VALID), str("q"), str("free")},
                                   {u(1), u(4), u(4)}, {}, {}, {}, {false, false, true});
  vorsk::Model* plain = model("plain");
  std::unique_ptr<FuGenerator> g(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(out), 1, false));
  std::unique_ptr<Fu> fu(g->generate(plain, delays));
  EXPECT_NE(dynamic_cast<OutputFu*>(fu.get()), nullptr);
  // The sum is the output block, a cast each for the valid and q, and a terminal for the
  // register-free input.
  EXPECT_EQ(blockNames(*plain).size(), 4u) << "the output block and one cast or terminal per input";
  EXPECT_EQ(nameOf(*driverOf(*fu->getBlock(), str("free"))), "outterminalblock");
  EXPECT_EQ(nameOf(*driverOf(*fu->getBlock(), str("q"))), "castInBlock");
  EXPECT_FALSE(dynamic_cast<OutputFu&>(*fu).hasReadyPort());
  EXPECT_RESTRICTION(dynamic_cast<OutputFu&>(*fu).getReadySignalPortName(), "m_hasReadyPort");

  vorsk::Model* latched = model("latched");
  // The last argument asks for latches and the one before it is the number of channels. The valid
  // serves as the enable and the third input is register free, which leaves q as the only latched
  // input.
  std::unique_ptr<FuGenerator> gl(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(out), 1, true));
  std::unique_ptr<Fu> lu(gl->generate(latched, delays));
  ASSERT_EQ(blocksNamed(*latched, "latchMuxBlock").size(), 1u) << "only q is latched";
  Block* mux = blocksNamed(*latched, "latchMuxBlock")[0];
  EXPECT_EQ(nameOf(*driverOf(*mux, num(1L))), "castInBlock") << "one channel: the live value on port 1";
  // With one channel, port 0 of the mux carries the held value, so a select of 0 keeps the output
  // and a select of 1 lets the live value through.
  EXPECT_EQ(nameOf(*driverOf(*mux, num(0L))), "latchCastBlock");
  EXPECT_EQ(nameOf(*driverOf(*mux, key(vorsk::A_MUX_PORT_SELECT))), "castInBlock") << "the valid enables";
  EXPECT_EQ(driverOf(*lu->getBlock(), str("q")), mux);
}

// ---------------------------------------------------------------- the program counter's constants

TEST_F(MachineBlocks, TheProgramCounterConstantsFollowTheProgramLength) {
  struct Case {
    int length;
    // loadLimit, idle, lastStep: value and width.
    int limit, limitWidth, idle, idleWidth, last, lastWidth;
  };
  // For length L the load limit is L + 1, the idle value is L and the last step is L - 1, but
  // never below 0. Each width is the fewest bits that hold the value, with at least one: for L =
  // 8, 9 and 8 take 4 bits and 7 takes 3.
  const std::vector<Case> cases = {{0, 1, 1, 0, 1, 0, 1}, {1, 2, 2, 1, 1, 0, 1}, {8, 9, 4, 8, 4, 7, 3}};
  MachineDescription md(MachineComponentDatabase::createDatabase());
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    vorsk::Model* m = model("pc" + std::to_string(c.length));
    std::unique_ptr<FuGenerator> g(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(inputType(false)), 1, false));
    std::unique_ptr<Fu> in(g->generate(m, delays));
    SysGenImpl impl("x", md, delays, c.length, 1, false);
    Wire* loadAllow = nullptr;
    ProgramLengthUnit* unitPtr = nullptr;
    // The load-allow wire and the length unit come back through pointers. Passing false for the
    // ready signal leaves loadAllow null, and the caller takes ownership of the unit.
    Wire* pc = impl.generateProgramCounter(*m, dynamic_cast<InputFu&>(*in), false, &loadAllow, &unitPtr);
    std::unique_ptr<ProgramLengthUnit> unit(unitPtr);
    EXPECT_EQ(loadAllow, nullptr) << "without a ready signal";
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(nameOf(pc->getBlock()), "programCounter");
    // Driven from the valid output when there is no packet begin.
    EXPECT_EQ(driverOf(*blocksNamed(*m, "castPacketBegin").at(0), num(0L)), &in->getWire(0)->getBlock());
    auto check = [&](const std::string& name, int value, int width) {
      Block* b = blocksNamed(*m, name).at(0);
      EXPECT_EQ(paramText(*b, vorsk::A_CONST_VALUE), std::to_string(value)) << name;
      EXPECT_EQ(paramText(*b, vorsk::A_CONST_TYPE), u(width)->toString()) << name;
    };
    check("pcLoadLimitConst", c.limit, c.limitWidth);
    check("pcIdleValueConst", c.idle, c.idleWidth);
    check("pcLoadCmpValueConst", c.last, c.lastWidth);
    // The counter starts at L, its idle value, and not at 0, so nothing runs before the first
    // load. The limit of L + 1 makes L itself a value it can reach.
    EXPECT_EQ(paramText(pc->getBlock(), vorsk::A_LD_COUNTER_INITIAL), std::to_string(c.length));
    EXPECT_EQ(paramText(pc->getBlock(), vorsk::A_LD_COUNTER_LIMIT), std::to_string(c.length + 1));
    EXPECT_EQ(paramText(pc->getBlock(), vorsk::A_LD_COUNTER_STEP), "1");
    // Rewriting has to change the types along with the values: coming from length 8 the load limit
    // shrinks from 4 bits to 3, and coming from length 0 it grows from 1 bit to 3. The step and
    // the load value do not depend on the length.
    unit->setProgramLength(5);
    check("pcLoadLimitConst", 6, 3);
    check("pcIdleValueConst", 5, 3);
    check("pcLoadCmpValueConst", 4, 3);
    check("pcLoadStepConst", 1, 1);
    check("pcLoadValueConst", 0, 1);
    EXPECT_EQ(paramText(pc->getBlock(), vorsk::A_LD_COUNTER_INITIAL), "5");
    EXPECT_EQ(paramText(pc->getBlock(), vorsk::A_LD_COUNTER_LIMIT), "6");
  }
}

// ---------------------------------------------------------------- control logic, simulated

using kitgen::CoreDriver;

// Packet-begin patterns: seeded ones, plus begins before the first start is
// possible, back to back, and at refused moments.
std::vector<std::vector<int>> packetBeginPatterns(int cycles) {
  std::vector<std::vector<int>> patterns;
  // The fixed seed gives the same patterns on every run, and std::mt19937 yields the same sequence
  // on every standard library, so a failing cycle can be reproduced.
  std::mt19937 random(5);
  for (int density : {2, 5, 9}) {
    std::vector<int> p;
    // A begin falls on about one cycle in density, so 2 gives dense traffic and 9 sparse.
    for (int t = 0; t < cycles; ++t) p.push_back(static_cast<int>(random() % static_cast<unsigned>(density) == 0));
    patterns.push_back(p);
  }
  std::vector<int> backToBack(static_cast<std::size_t>(cycles), 0);
  // Needs cycles to be at least 12, as the index is not checked; the callers pass 80 and 90.
  for (int t = 0; t < 12; ++t) backToBack[static_cast<std::size_t>(t)] = 1;
  patterns.push_back(backToBack);
  std::vector<int> every(static_cast<std::size_t>(cycles), 0);
  // Begins come at cycles 3, 9, 15 and so on. At length 5 the program counts 0 to 4 on cycles 3 to
  // 7, idles at 5 on cycle 8 and is loaded again on cycle 9, so every begin is accepted with one
  // idle cycle between runs.
  for (int t = 3; t < cycles; t += 6) every[static_cast<std::size_t>(t)] = 1;
  patterns.push_back(every);
  return patterns;
}

TEST_F(MachineBlocks, TheProgramCounterAndTheReadyFlagFollowTheirRecurrences) {
  const int cycles = 80;
  const std::vector<std::vector<int>> patterns = packetBeginPatterns(cycles);
  MachineDescription md(MachineComponentDatabase::createDatabase());
  // Keeps the length unit of each model alongside the length its simulation is checked against, so
  // both can be changed together before generation.
  struct Built {
    vorsk::Model* model;
    int length;
    std::unique_ptr<ProgramLengthUnit> unit;
  };
  std::vector<Built> built;
  // Lengths as built, and one rewritten by the callback (8 to 5).
  for (int length : {1, 4, 8}) {
    vorsk::Model* m = model("control" + std::to_string(length));
    prep_test::markUnscheduled(*m);
    std::unique_ptr<FuGenerator> g(FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(inputType(true)), 1, false));
    std::unique_ptr<Fu> in(g->generate(m, delays));
    // The input block's wires are typed by pins, as the design's are.
    const OperationType inType = inputType(true);
    const std::vector<kitgen::NumTypeSpec> pinTypes = {ufix(1, 0), kitgen::sfix(6, 2), ufix(1, 0)};
    for (int k = 0; k < 3; ++k) {
      Block* pin = block(m, "pin" + std::to_string(k), vorsk::A_TYPE_PIN_BLOCK);
      set(pin, vorsk::A_TYPE_PIN_TYPE, type(pinTypes[static_cast<std::size_t>(k)]));
      connect(in->getBlock()->getWire(inType.getOutputName(k)), pin, 0);
    }
    SysGenImpl impl("x", md, delays, length, 1, false);
    Wire* loadAllow = nullptr;
    ProgramLengthUnit* unit = nullptr;
    Wire* pc = impl.generateProgramCounter(*m, dynamic_cast<InputFu&>(*in), true, &loadAllow, &unit);
    ASSERT_NE(loadAllow, nullptr);
    // The ready logic is built from the load-allow wire, so the program counter has to be
    // generated first and with the ready signal requested.
    Wire* ready = impl.generateReadySignal(*m, dynamic_cast<InputFu&>(*in).getPacketBeginWire(), loadAllow);
    EXPECT_EQ(nameOf(ready->getBlock()), "readyUnschedBlock");
    output(m, "pc", pc);
    output(m, "ready", ready);
    output(m, "la", loadAllow);
    output(m, "x", in->getWire(1));
    built.push_back({m, length, std::unique_ptr<ProgramLengthUnit>(unit)});
  }
  // The last model was built for length 8. Its constants are rewritten before generate runs, so
  // the simulated core carries the new length, and the stored length has to follow because the
  // recurrences below read it.
  built.back().unit->setProgramLength(5);
  built.back().length = 5;
  kitgen::Generation g = kitgen::generate(design);
  for (Built& b : built) {
    CoreDriver core(g, b.model);
    // The comparisons below read the outputs in the cycle in which the inputs were set, which is
    // right only for a latency of 0.
    EXPECT_EQ(core.core().inputToOutputLatency(true), 0);
    const int L = b.length;
    const int last = L > 1 ? L - 1 : 0;
    for (const std::vector<int>& pattern : patterns) {
      core.core().Reset();
      // The recurrences, delays starting at 0.
      int st = 0, pcPrev = 0, pbPrev = 0, flag = 0, lastPrev = 0;
      long count = L, modulo = L + 1, increment = 1;
      for (int t = 0; t < cycles; ++t) {
        const int pb = pattern[static_cast<std::size_t>(t)];
        // st latches the first begin and never falls again; sp is its value from the cycle before.
        // Until a first begin has been seen, sp is 0 and loading is always allowed.
        const int sp = st;
        st = pb || sp;
        // Counting goes on while the previous count is not the idle value L. The comparison passes
        // through a delay that starts at 0, hence the special case for cycle 0.
        const int ni = t == 0 ? 0 : pcPrev != L;
        const int enable = st && ni;
        const int lp = t == 0 ? 0 : lastPrev;
        // Loading is allowed before the first start, or once the previous cycle had reached the
        // last step. A begin during the run is thus refused, while one right after the last step
        // restarts with no idle cycle.
        const int la = !sp || lp;
        const int load = la && pb;
        // A load takes priority over counting. For L = 4 a load gives 0, 1, 2, 3, 4, and the count
        // then holds at 4 because the enable drops one cycle after L is reached.
        if (load) {
          count = 0;
          modulo = L + 1;
          increment = 1;
        } else if (enable) {
          count = (count + increment) % modulo;
        }
        const int set = la, reset = pbPrev;
        // Reset wins over set and follows the begin of the previous cycle, whether or not that
        // begin was loaded. For L = 4 and a begin at cycle 10 from idle, ready is still 1 at cycle
        // 10, is 0 from 11 to 13, and returns at 14, the cycle after the count reached 3.
        const int nf = (flag || set) && !reset;
        core.set("wireValid", pb);
        core.set("wirePacketBegin", pb);
        core.set("x", t % 64);
        core.core().Execute();
        ASSERT_EQ(core.get("pc"), count) << "length " << L << " cycle " << t;
        ASSERT_EQ(core.get("la"), la) << "length " << L << " cycle " << t;
        ASSERT_EQ(core.get("ready"), nf) << "length " << L << " cycle " << t;
        // State moves on only after the checks, so within the next cycle these variables hold the
        // values of the one before.
        flag = nf;
        pbPrev = pb;
        pcPrev = static_cast<int>(count);
        lastPrev = count >= last;
      }
    }
  }
}

TEST_F(MachineBlocks, TheOutputLatchesFollowTheirRecurrence) {
  const int cycles = 90;
  // One latch configuration: how many channels share the output, and which port of the output
  // block acts as the enable. More than one channel selects the recurrence with a window of N
  // cycles.
  struct Variant {
    int channels;
    const vorsk::StaticString* enablePort;
  };
  const std::vector<Variant> variants = {{4, &vorsk::A_PORT_PACKET_BEGIN}, {1, &vorsk::A_PORT_VALID},
                                         {1, &vorsk::A_PORT_PACKET_BEGIN}};
  std::vector<vorsk::Model*> models;
  for (std::size_t k = 0; k < variants.size(); ++k) {
    vorsk::Model* m = model("latch" + std::to_string(k));
    prep_test::markUnscheduled(*m);
    const OperationType out = opType(vorsk::A_OUTPUT_BLOCK, {key(*variants[k].enablePort), str("q")}, {u(1), u(4)},
                                     {}, {});
    std::unique_ptr<FuGenerator> g(
        FuGeneratorFactory::newFuGenerator(*factory->createFuDescription(out), variants[k].channels, true));
    std::unique_ptr<Fu> fu(g->generate(m, delays));
    // Inputs follow the order of the operation type, so 0 is the enable and 1 the data, whichever
    // port the variant uses as enable.
    fu->setDriving(0, input(m, "e", ufix(1, 0)));
    fu->setDriving(1, input(m, "d", ufix(4, 0)));
    EXPECT_EQ(blocksNamed(*m, "nor2Block").size(), variants[k].channels > 1 ? 1u : 0u);
    models.push_back(m);
  }
  kitgen::Generation g = kitgen::generate(design);
  const std::vector<std::vector<int>> patterns = packetBeginPatterns(cycles);
  for (std::size_t k = 0; k < variants.size(); ++k) {
    SCOPED_TRACE("variant " + std::to_string(k));
    CoreDriver core(g, models[k]);
    const int n = variants[k].channels;
    // The enable is read back under its own port name, which differs between variants, while the
    // model input driving it is always called e.
    const std::string enableName = key(*variants[k].enablePort)->toString();
    for (const std::vector<int>& pattern : patterns) {
      core.core().Reset();
      std::vector<int> p;
      int e = 0, q = 0;
      for (int c = 0; c < cycles; ++c) {
        const int pc = pattern[static_cast<std::size_t>(c)];
        p.push_back(pc);
        // Successive values differ by 7 modulo 16, so neighbouring cycles never carry the same
        // data and a held output can be told from a live one. All 16 values occur before the
        // sequence repeats.
        const int d = (c * 7 + 3) % 16;
        if (n > 1) {
          // E(c) = not P(c) and (P(c - N) or E(c - 1)); live while E is 0.
          const int past = c >= n ? p[static_cast<std::size_t>(c - n)] : 0;
          // With N = 4 and a lone begin at cycle 10, E is 0 for cycles 10 to 13 and q follows d.
          // At cycle 14 P(10) sets E, and q then holds 14, the data of cycle 13, until the next
          // begin. Before any begin E stays 0, so the output is live from the start.
          e = !pc && (past || e);
          q = e ? q : d;
        } else {
          // The enable itself: live while it is 1, held otherwise.
          q = pc ? d : q;
        }
        core.set("e", pc);
        core.set("d", d);
        core.core().Execute();
        ASSERT_EQ(core.get("q"), q) << "cycle " << c;
        // The enable itself is not latched and must appear at the output in the same cycle.
        ASSERT_EQ(core.get(enableName), pc) << "cycle " << c;
      }
    }
  }
}

} // namespace system_generator_tests
