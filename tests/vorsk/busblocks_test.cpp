// The bus blocks' registration, the typing of bus input and output blocks
// from the model's bus widths, the bus dead-block rule, the shared-memory
// placeholder's pass-through and the bus-signal decomposition.

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/block_libraries.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/busblocks/busblocks.h"
#include "vorsk/busblocks/decompose/registerdecompose.h"
#include "vorsk/busblocks/decompose/sharedmemdecompose.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

namespace vi = vorsk::internal;

// Builds small models around one bus block and runs passes on them. The interface name is the link
// between the helpers and the handlers: the ports made through mmName and the block's interface
// name parameter both have to say "ifc" for the signals to belong to the block.
class BusBlocksTest : public test_design::TypeDesignTest {
protected:
  vorsk::PureValueRef mmName(const vorsk::StaticString& signal, const std::string& ifc = "ifc") {
    return vorsk::PureValueRef(vorsk::getMeridelMMPortName(
        vorsk::ValueRefBase<vorsk::StringValue>(signal.get(ctx)), vorsk::StringValue::get(ifc, ctx)));
  }
  // A port and a wire of the name on the block; the port is driven by a
  // source that types nothing.
  void signal(vorsk::Model* m, vorsk::Block* b, const vorsk::PureValueRef& name) {
    // The counter gives the drivers distinct names: drv0, drv1 and so on. Because a driver has no
    // type, a type found later on the port has to come from the bus block's own rule.
    connect(sourceWire(m, "drv" + std::to_string(driverCount++), ""), b, name);
    vorsk::Wire::create(*b, name);
  }
  // Takes a new scheduler per call, so requests from an earlier call do not carry over, but it
  // applies the pass to the whole design, including models left from earlier rounds of a loop.
  void runPass(const std::string& name) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(name);
    // The composite decomposition is run together with the type pass, while the dead-block passes
    // are scheduled alone.
    if (name == vorsk::DecomposeCompositePass::sName) scheduler.requirePass(vorsk::GlobalTypePass::sName);
    scheduler.apply(design);
  }
  std::string driver(vorsk::Block* b, const std::string& port) { return test_design::driverName(b, str(port)); }
  int driverCount = 0;
};

// ---------------------------------------------------------------- registration

TEST_F(BusBlocksTest, RegistrationGivesEachClassItsOwnHandlers) {
  // kind is the handler interface used as the lookup key, and handler is the concrete class
  // expected under it. The block type is kept as a pointer to the constant because its value has
  // to be fetched anew for each context.
  struct Row {
    const vorsk::StaticString* blockType;
    const std::type_info* kind;
    const std::type_info* handler;
  };
  const std::vector<Row> rows = {
      {&vorsk::A_BUS_IN_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::BusInTypeHandler)},
      {&vorsk::A_BUS_OUT_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::BusOutTypeHandler)},
      {&vorsk::A_MM_REGISTER_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::BusDeadBlockHandler)},
      {&vorsk::A_MM_REGISTER_BLOCK, &typeid(vorsk::DecomposeCompositeHandler),
       &typeid(vorsk::MDMMRegisterDecomposeHandler)},
      {&vorsk::A_SHARED_MEM_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::BusDeadBlockHandler)},
      {&vorsk::A_SHARED_MEM_BLOCK, &typeid(vorsk::DecomposeCompositeHandler),
       &typeid(vorsk::SharedMemDecomposeHandler)},
      {&vorsk::A_BUS_SIGNALS_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::BusDeadBlockHandler)},
      {&vorsk::A_BUS_SIGNALS_BLOCK, &typeid(vorsk::DecomposeCompositeHandler),
       &typeid(vi::BusSignalsDecomposeHandler)},
      {&vorsk::A_SHARED_MEM_PLACEHOLDER_BLOCK, &typeid(vorsk::TypeInferHandler2),
       &typeid(vi::SharedMemPlaceholderTypeHandler)},
  };
  vorsk::ContextMgr other;  // a second context, current for the second round
  std::vector<const vorsk::BlockHandler*> first;
  for (vorsk::Context* c : {ctx, other.context()}) {
    // Makes the round's context current, whichever one was current before, so that the lookups run
    // in the context they are about.
    vorsk::ContextMgr scope(c);
    for (const Row& row : rows) {
      // The lookup goes by the interface's type, so the concrete class has to be read from the
      // object with typeid. The null check comes first because typeid on a dereferenced null
      // pointer throws.
      const vorsk::BlockHandler* h = c->getBlockClass(row.blockType->get(c))->lookupHandler(*row.kind);
      ASSERT_NE(h, nullptr) << row.blockType->get(c)->getString();
      EXPECT_EQ(std::type_index(typeid(*h)), std::type_index(*row.handler)) << row.blockType->get(c)->getString();
      // Filled in table order, so first[i] belongs to rows[i]; the comparison with the second
      // context relies on that pairing.
      if (c == ctx) first.push_back(h);
    }
  }
  // Every row has its own object, also the three dead-block rows, and a
  // second context has objects of its own.
  for (std::size_t i = 0; i < first.size(); ++i)
    for (std::size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
  // The scopes inside the loop have ended, so the second context is made current again for its
  // lookups.
  vorsk::ContextMgr scope(other.context());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_NE(other.context()->getBlockClass(rows[i].blockType->get(other.context()))->lookupHandler(*rows[i].kind), first[i]);
}

// ---------------------------------------------------------------- bus input and output typing

TEST_F(BusBlocksTest, BusInputAndOutputTypedFromModelBusWidthsAlone) {
  // Expected types are in text form, with "-" for a signal that stays untyped. That makes untyped
  // signals part of the check instead of being passed over.
  struct Case {
    std::string what;
    const vorsk::StaticString* blockType;
    std::string addrWidth;  // "" : absent; text form of the value otherwise
    std::string dataWidth;
    std::vector<std::pair<const vorsk::StaticString*, std::string>> expected;
  };
  const auto& A = vorsk::A_MERIDEL_MM_ADDRESS;
  const auto& WD = vorsk::A_MERIDEL_MM_WRITEDATA;
  const auto& WR = vorsk::A_MERIDEL_MM_WRITE;
  const auto& RD = vorsk::A_MERIDEL_MM_READ;
  const auto& RDATA = vorsk::A_MERIDEL_MM_READDATA;
  const auto& RV = vorsk::A_MERIDEL_MM_READDATAVALID;
  const auto& WAIT = vorsk::A_MERIDEL_MM_WAITREQUEST;
  // An absent width and an unusable one act differently. Bus in needs both widths: if one is
  // missing or is text, even its one-bit signals stay untyped. A zero address width is still a
  // number, so the address alone goes without a type. Bus out looks at the data width alone: -4
  // leaves the read data untyped but not the one-bit signals, while no width at all leaves
  // everything untyped.
  const std::vector<Case> cases = {
      {"bus in, both widths", &vorsk::A_BUS_IN_BLOCK, "12", "32",
       {{&WD, "u32.0"}, {&A, "u12.0"}, {&WR, "u1.0"}, {&RD, "u1.0"}}},
      {"bus in, no address width", &vorsk::A_BUS_IN_BLOCK, "", "32", {{&WD, "-"}, {&A, "-"}, {&WR, "-"}, {&RD, "-"}}},
      {"bus in, no data width", &vorsk::A_BUS_IN_BLOCK, "12", "", {{&WD, "-"}, {&A, "-"}, {&WR, "-"}, {&RD, "-"}}},
      {"bus in, width as text", &vorsk::A_BUS_IN_BLOCK, "\"12\"", "32",
       {{&WD, "-"}, {&A, "-"}, {&WR, "-"}, {&RD, "-"}}},
      {"bus in, zero address width", &vorsk::A_BUS_IN_BLOCK, "0", "32",
       {{&WD, "u32.0"}, {&A, "-"}, {&WR, "u1.0"}, {&RD, "u1.0"}}},
      {"bus out", &vorsk::A_BUS_OUT_BLOCK, "", "16", {{&RDATA, "u16.0"}, {&RV, "u1.0"}, {&WAIT, "u1.0"}}},
      {"bus out, negative width", &vorsk::A_BUS_OUT_BLOCK, "", "-4", {{&RDATA, "-"}, {&RV, "u1.0"}, {&WAIT, "u1.0"}}},
      {"bus out, no data width", &vorsk::A_BUS_OUT_BLOCK, "12", "", {{&RDATA, "-"}, {&RV, "-"}, {&WAIT, "-"}}},
  };
  std::vector<vorsk::Model*> models;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    vorsk::Model* m = model("m" + std::to_string(i));
    // All cases share one design and one type run, so the models are kept here and matched to
    // their cases by index afterwards.
    models.push_back(m);
    // An empty text leaves the parameter unset, which is not the same case as "0". The quoted text
    // parses to a string value, so that parameter is present but is not a number.
    if (!c.addrWidth.empty()) m->setParam(key(vorsk::A_SYNTH_BUS_ADDR_WIDTH), pv(c.addrWidth));
    if (!c.dataWidth.empty()) m->setParam(key(vorsk::A_SYNTH_BUS_DATA_WIDTH), pv(c.dataWidth));
    vorsk::Block* b = block(m, "b", c.blockType);
    setParam(b, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("ifc"));
    // The block's own widths play no part.
    setParam(b, vorsk::A_MERIDEL_MM_DATA_WIDTH, num(8));
    // Neither 8 nor 3 is among the expected widths, so a rule that read the block's own parameters
    // would show up as u8.0 or u3.0.
    setParam(b, vorsk::A_MERIDEL_MM_ADDRESS_WIDTH, num(3));
    for (const auto& [signalKey, t] : c.expected) signal(m, b, mmName(*signalKey));
  }
  test_design::TypeRun run = runTypePasses();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<std::string> lines = typeLines(*run.types, *models[i]);
    for (const auto& [signalKey, t] : cases[i].expected) {
      const std::string name = mmName(*signalKey)->toString();
      // The port and the wire of a signal must agree, since the rule types both sides under the
      // same name.
      EXPECT_EQ(test_design::typeOf(lines, "port b." + name), t) << cases[i].what << " " << name;
      EXPECT_EQ(test_design::typeOf(lines, "wire b." + name), t) << cases[i].what << " " << name;
    }
  }
}

// ---------------------------------------------------------------- dead blocks

TEST_F(BusBlocksTest, BusDeadBlockRuleByAccessModeAndPass) {
  // The order matters: the two early passes come first and the two late ones last, and the index
  // test p >= 2 below depends on it.
  const std::vector<std::string> passes = {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass",
                                           "AggressiveDeadBlockLatePass"};
  // The null entry stands for a block on which no access mode is set.
  const std::vector<const vorsk::StaticString*> modes = {&vorsk::A_BUS_ACCESS_READ, &vorsk::A_BUS_ACCESS_READ_WRITE,
                                                         &vorsk::A_BUS_ACCESS_WRITE, &vorsk::A_BUS_ACCESS_CONSTANT,
                                                         nullptr};
  int n = 0;
  for (const vorsk::StaticString* blockType :
       {&vorsk::A_MM_REGISTER_BLOCK, &vorsk::A_SHARED_MEM_BLOCK, &vorsk::A_BUS_SIGNALS_BLOCK}) {
    for (const vorsk::StaticString* mode : modes) {
      for (std::size_t p = 0; p < passes.size(); ++p) {
        // The counter runs on across all three loops, because the 60 models end up in one design
        // and need distinct names. Each round looks at its own model alone.
        vorsk::Model* m = model("m" + std::to_string(n++));
        vorsk::Block* b = block(m, "b", blockType);
        // Nothing consumes this wire, so the block has no user in the model, and whether it stays
        // is left to the handler's rule.
        wire(b, "out");
        if (mode) setParam(b, vorsk::A_BUS_ACCESS_MODE, *mode);
        runPass(passes[p]);
        // Compares the addresses of the constants, which works because the list above holds those
        // same addresses.
        const bool readable = mode == &vorsk::A_BUS_ACCESS_READ || mode == &vorsk::A_BUS_ACCESS_READ_WRITE;
        const bool late = p >= 2;
        // A block stays only if its mode allows reading and the pass is an early one. For example,
        // a READ block outlives DeadBlockPass but not DeadBlockLatePass, while a WRITE block is
        // removed by all four. That leaves 12 of the 60 blocks standing.
        EXPECT_EQ(m->getBlock(str("b")) != nullptr, readable && !late)
            << blockType->get(ctx)->getString() << " " << (mode ? mode->get(ctx)->getString() : "no mode") << " "
            << passes[p];
      }
    }
  }
}

// ---------------------------------------------------------------- placeholder

TEST_F(BusBlocksTest, PlaceholderPassesTypesNameForName) {
  vorsk::Model* m = model("top");
  vorsk::Block* ph = block(m, "ph", &vorsk::A_SHARED_MEM_PLACEHOLDER_BLOCK);
  connect(sourceWire(m, "a", "u8.0"), ph, "x");
  // The two inputs differ in sign, width and fraction, so types that were swapped or taken by
  // position would be noticed.
  connect(sourceWire(m, "b", "s16.2"), ph, "y");
  wire(ph, "x");
  wire(ph, "y");
  // No port has this name, so there is no type to pass on and the wire stays untyped.
  wire(ph, "lonely");
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> lines = typeLines(*run.types, *m);
  EXPECT_EQ(test_design::typeOf(lines, "wire ph.x"), "u8.0");
  EXPECT_EQ(test_design::typeOf(lines, "wire ph.y"), "s16.2");
  EXPECT_EQ(test_design::typeOf(lines, "wire ph.lonely"), "-");
  // Nothing conflicts: each type is set once.
  EXPECT_TRUE(listener.messages.empty());
}

// ---------------------------------------------------------------- bus-signal decomposition

TEST_F(BusBlocksTest, BusSignalDecompositionMovesConsumersOntoBusWires) {
  // The block is a bundle of pairs, an input port and the output wire that repeats it. The
  // decomposition joins each wire's consumers to whatever drives the paired port and then removes
  // the block, so the consumers end up one step closer to the source.
  vorsk::Model* m = model("top");
  vorsk::Block* bs = block(m, "bs", &vorsk::A_BUS_SIGNALS_BLOCK);
  setParam(bs, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("ifc"));
  // Bus side: the block's inputs carry the bus signals, its outputs feed the bus.
  connect(sourceWire(m, "busAddr", ""), bs, mmName(vorsk::A_MERIDEL_MM_ADDRESS));
  connect(sourceWire(m, "busWdata", ""), bs, mmName(vorsk::A_MERIDEL_MM_WRITEDATA));
  connect(sourceWire(m, "busWrite", ""), bs, mmName(vorsk::A_MERIDEL_MM_WRITE));
  // This pair runs the other way: data enters at the block's own data port and leaves on the wire
  // named after the bus's read-data signal.
  connect(sourceWire(m, "rdata", ""), bs, key(vorsk::A_BUS_SIGNALS_PORT_DATA));
  // No read-data-valid port: that pair is skipped.
  vorsk::Wire* addr = vorsk::Wire::create(*bs, key(vorsk::A_BUS_SIGNALS_WIRE_ADDR));
  vorsk::Wire* data = vorsk::Wire::create(*bs, key(vorsk::A_BUS_SIGNALS_WIRE_DATA));
  vorsk::Wire* we = vorsk::Wire::create(*bs, key(vorsk::A_BUS_SIGNALS_WIRE_WRITE_ENABLE));
  vorsk::Wire* busRdata = vorsk::Wire::create(*bs, mmName(vorsk::A_MERIDEL_MM_READDATA));
  vorsk::Wire* busRvalid = vorsk::Wire::create(*bs, mmName(vorsk::A_MERIDEL_MM_READDATAVALID));
  vorsk::Block* use1 = block(m, "use1", test_design::kNoneBlock);
  vorsk::Block* use2 = block(m, "use2", test_design::kNoneBlock);
  // Two consumers share this wire, so the test fails if just the first of them is moved.
  connect(addr, use1, "addr");
  connect(addr, use2, "addr");
  connect(data, use1, "data");
  connect(we, use1, "we");
  connect(busRdata, use1, "busRdata");
  connect(busRvalid, use1, "busRvalid");
  runPass(vorsk::DecomposeCompositePass::sName);
  // The block has to be gone, as otherwise the driver checks below could not tell a moved consumer
  // from one that was reached through it.
  EXPECT_EQ(m->getBlock(str("bs")), nullptr);
  EXPECT_EQ(driver(use1, "addr"), "busAddr.out");
  EXPECT_EQ(driver(use2, "addr"), "busAddr.out");
  EXPECT_EQ(driver(use1, "data"), "busWdata.out");
  EXPECT_EQ(driver(use1, "we"), "busWrite.out");
  EXPECT_EQ(driver(use1, "busRdata"), "rdata.out");
  // The skipped pair's consumer lost its driver with the block.
  EXPECT_EQ(driver(use1, "busRvalid"), "-");
  // Checks the design as a whole after the rewiring, beyond the connections named above.
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

} // namespace
