// Port ordering handlers: input and output numbers of every handler, their
// restrictions, and the registration on the block classes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/key_constants.h"
#include "vorsk/portorderinghandlers.h"

using namespace vorsk;
using graph_test::GraphTest;
using graph_test::restrictionOf;

namespace {

// One query: input or output number n gives the named port or wire, or (with
// a leading "!") stops with that restriction text.
struct Query {
  bool input;
  int n;
  std::string expected;
};

struct OrderingCase {
  const char* name;
  std::shared_ptr<PortOrderingHandler> handler;
  const char* blockType;  // null: untyped
  std::vector<std::string> ports, wires;
  std::vector<Query> queries;
};

void PrintTo(const OrderingCase& c, std::ostream* os) { *os << c.name; }

Query in(int n, std::string expected) { return {true, n, std::move(expected)}; }
Query out(int n, std::string expected) { return {false, n, std::move(expected)}; }

template <class H> std::shared_ptr<PortOrderingHandler> make() { return std::make_shared<H>(); }

std::vector<OrderingCase> orderingCases() {
  return {
      {"DefaultByNameOrder", make<DefaultPortOrderingHandler>(), nullptr, {"1", "0", "muxPortSelect"}, {"a", "0"},
       {in(0, "0"), in(1, "1"), in(2, "muxPortSelect"), in(3, "!it != block.port_end()"),
        in(7, "!it != block.port_end()"), out(0, "0"), out(1, "a"), out(2, "!it != block.end()")}},
      {"MuxSelectFirst", make<MuxHandler>(), "muxBlock", {"1", "0", "muxPortSelect"}, {"w"},
       {in(0, "muxPortSelect"), in(1, "0"), in(2, "1"), in(3, "!port"), out(0, "w"), out(1, "!n == 0")}},
      {"MuxWithoutWire", make<MuxHandler>(), "muxBlock", {"0"}, {}, {out(0, "!&outputWire")}},
      {"ChannelWithPacketBegin", make<ChannelInAndOutHandler>(), "channelInBlock",
       {"0", "1", "portChannel", "portPacketBegin", "portValid"}, {"wireValid", "wireChannel", "0"},
       {in(0, "portPacketBegin"), in(1, "portValid"), in(2, "portChannel"), in(3, "0"), in(4, "1"), in(5, "!port"),
        out(0, "wireValid"), out(1, "wireChannel"), out(2, "0"), out(3, "!wire")}},
      {"ChannelWithoutPacketBegin", make<ChannelInAndOutHandler>(), "channelOutBlock",
       {"portValid", "portChannel", "0"}, {"wirePacketBegin", "wireValid", "wireChannel", "0"},
       {in(0, "portValid"), in(1, "portChannel"), in(2, "0"), in(3, "!port"), out(0, "wirePacketBegin"),
        out(1, "wireValid"), out(2, "wireChannel"), out(3, "0"), out(4, "!wire")}},
      {"SelectPairs", make<SelectHandler>(), "selectBlock",
       {"selectPortDefaultData", "(selectPortkeyCtrl 0)", "(selectPortkeyData 0)", "(selectPortkeyCtrl 1)",
        "(selectPortkeyData 1)"},
       {"out"},
       {in(0, "selectPortDefaultData"), in(1, "(selectPortkeyCtrl 0)"), in(2, "(selectPortkeyData 0)"),
        in(3, "(selectPortkeyCtrl 1)"), in(4, "(selectPortkeyData 1)"), in(5, "!port"), out(0, "out"),
        out(1, "!n == 0")}},
      {"SelectWithoutWire", make<SelectHandler>(), "selectBlock", {}, {}, {in(0, "!port"), out(0, "!&outputWire")}},
      {"DualMem", make<DualMemHandler>(), "dualMemBlock",
       {"dualMemPortData1", "dualMemPortAddr1", "dualMemPortWrite1En", "dualMemPortAddr2", "dualMemPortWrite2En",
        "dualMemPortData2"},
       {"dualMemWireData1", "dualMemWireData2"},
       {in(0, "dualMemPortData1"), in(1, "dualMemPortAddr1"), in(2, "dualMemPortWrite1En"),
        in(3, "dualMemPortAddr2"), in(4, "dualMemPortWrite2En"), in(5, "dualMemPortData2"),
        in(6, "!n >= 0 && n < 6"), in(-1, "!n >= 0 && n < 6"), out(0, "dualMemWireData1"),
        out(1, "dualMemWireData2"), out(2, "!n == 0 || n == 1")}},
      {"DualMemMissing", make<DualMemHandler>(), "dualMemBlock", {"dualMemPortData1"}, {"dualMemWireData2"},
       {in(1, "!port"), out(0, "!outputWire"), out(1, "dualMemWireData2")}},
      {"MinMaxSelectFirst", make<MinMaxCtrlHandler>(), "minMaxBlock", {"0", "1", "minMaxPortSelect"},
       {"primWireOut"},
       {in(0, "minMaxPortSelect"), in(1, "0"), in(2, "1"), in(3, "!n >= 0 && n < 3"), out(0, "primWireOut"),
        out(1, "!n == 0")}},
      {"MinMaxWithoutPrimaryWire", make<MinMaxCtrlHandler>(), "minMaxBlock", {"0"}, {"other"},
       {in(0, "!port"), in(1, "0"), out(0, "!outputWire")}},
      {"AddSubSelectFirst", make<AddSubHandler>(), "addSubBlock", {"0", "1", "addSubPortSelect"}, {"primWireOut"},
       {in(0, "addSubPortSelect"), in(1, "0"), in(2, "1"), in(3, "!n >= 0 && n < 3"), in(-1, "!n >= 0 && n < 3"),
        out(0, "primWireOut"), out(2, "!n == 0")}},
      {"CompareSelectFirst", make<CompareControlHandler>(), "compareBlock", {"0", "1", "comparePortSelect"},
       {"primWireOut"},
       {in(0, "comparePortSelect"), in(1, "0"), in(2, "1"), in(3, "!n >= 0 && n < 3"), out(0, "primWireOut"),
        out(1, "!n == 0")}},
      {"AddSLoadControlsLast", make<AddSLoadHandler>(), "addSLoadBlock",
       {"0", "1", "addSLoadPortLoadCtrl", "addSLoadPortLoadValue"}, {"primWireOut"},
       {in(0, "0"), in(1, "1"), in(2, "addSLoadPortLoadCtrl"), in(3, "addSLoadPortLoadValue"),
        in(4, "!n >= 0 && n < 4"), out(0, "primWireOut"), out(1, "!n == 0")}},
      {"Cordic", make<CordicHandler>(), "cordicBlock", {"cordicPortX", "cordicPortY", "cordicPortAngle", "cordicPortMode"},
       {"cordicWireX", "cordicWireY", "cordicWireAngle"},
       {in(0, "cordicPortX"), in(1, "cordicPortY"), in(2, "cordicPortAngle"), in(3, "cordicPortMode"),
        in(4, "!n >= 0 && n < 4"), out(0, "cordicWireX"), out(1, "cordicWireY"), out(2, "cordicWireAngle"),
        out(3, "!n >= 0 && n < 3")}},
      {"CordicMissing", make<CordicHandler>(), "cordicBlock", {"cordicPortX"}, {"cordicWireX"},
       {in(3, "!port"), out(2, "!outputWire")}},
      {"AuxOutput", make<AuxOutputHandler>(), "addSubFusedBlock", {"0", "1"}, {"primWireOut", "primWireAux"},
       {in(0, "0"), in(1, "1"), in(2, "!port"), out(0, "primWireOut"), out(1, "primWireAux"), out(2, "!n < 2")}},
      {"AuxOutputWithoutAux", make<AuxOutputHandler>(), "sinCosFusedBlock", {"0"}, {"primWireOut"},
       {out(0, "primWireOut"), out(1, "!requestedWire")}},
      {"ComplexUnpack", make<ComplexPackAndUnpackHandler>(), "complexUnpackBlock", {"0"},
       {"complexUnpackWireReal", "complexUnpackWireImag"},
       {in(0, "0"), in(1, "0"), in(5, "0"), out(0, "complexUnpackWireReal"), out(1, "complexUnpackWireImag"),
        out(2, "!n < 2")}},
      {"ComplexUnpackMissing", make<ComplexPackAndUnpackHandler>(), "complexUnpackBlock", {},
       {"complexUnpackWireReal"}, {in(0, "!port"), out(1, "!wire")}},
      {"ComplexPack", make<ComplexPackAndUnpackHandler>(), "complexPackBlock",
       {"complexPackPortReal", "complexPackPortImag"}, {"0"},
       {in(0, "complexPackPortReal"), in(1, "complexPackPortImag"), in(2, "!n < 2"), out(0, "0"), out(1, "0"),
        out(7, "0")}},
      {"ComplexPackMissing", make<ComplexPackAndUnpackHandler>(), "complexPackBlock", {"complexPackPortReal"}, {},
       {in(1, "!port"), out(0, "!&outputWire")}},
  };
}

class PortOrderingTest : public GraphTest, public ::testing::WithParamInterface<OrderingCase> {
protected:
  Design design{ctx};
  Model* m = Model::create(design, "m");
  Block* feeder = Block::create(*m, "feeder");
  Wire* feed = Wire::create(*feeder, "feed");

  Block* build(const OrderingCase& c) {
    Block* block = Block::create(*m, "block");
    if (c.blockType) (*block)[A_BLOCK_TYPE] = str(c.blockType);
    for (const std::string& port : c.ports) (*block)[PureValueRef(parse(port))] = *feed;
    for (const std::string& wire : c.wires) Wire::create(*block, PureValueRef(parse(wire)));
    return block;
  }
};

TEST_P(PortOrderingTest, NumbersMapToNamesOrStopWithTheRowRestriction) {
  const OrderingCase& c = GetParam();
  Block* block = build(c);
  ASSERT_EQ(block->getPortCount(), c.ports.size());
  ASSERT_EQ(block->getWireCount(), c.wires.size());
  const PortOrderingHandler& handler = *c.handler;
  const Block& constBlock = *block;

  for (const Query& q : c.queries) {
    std::string got;
    std::string restriction = restrictionOf([&] {
      if (q.input) {
        Port& port = handler.getInputPortByNumber(*block, q.n);
        const Port& constPort = handler.getInputPortByNumber(constBlock, q.n);
        EXPECT_EQ(&port, &constPort);
        EXPECT_EQ(&port.getBlock(), block);
        got = text(port.getName());
      } else {
        Wire& wire = handler.getOutputWireByNumber(*block, q.n);
        const Wire& constWire = handler.getOutputWireByNumber(constBlock, q.n);
        EXPECT_EQ(&wire, &constWire);
        EXPECT_EQ(&wire.getBlock(), block);
        got = text(wire.getName());
      }
    });
    if (!restriction.empty()) got = "!" + restriction;
    EXPECT_EQ(got, q.expected) << (q.input ? "input " : "output ") << q.n;
  }
}

INSTANTIATE_TEST_SUITE_P(Handlers, PortOrderingTest, ::testing::ValuesIn(orderingCases()),
                         [](const ::testing::TestParamInfo<OrderingCase>& info) {
                           return std::string(info.param.name);
                         });

using PortOrderingRestrictions = GraphTest;
using PortOrderingRegistration = GraphTest;

TEST_F(PortOrderingRestrictions, OutOfRangeNumberEndsTheProcessUnderTheDefaultHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ContextMgr scope;
        Design design;
        Model* m = Model::create(design, "m");
        Block* block = Block::create(*m, "b");
        DualMemHandler().getInputPortByNumber(*block, 6);
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: 'n >= 0 && n < 6'.*src/vorsk/portorderinghandlers");
  EXPECT_EXIT(
      {
        ContextMgr scope;
        Design design;
        Model* m = Model::create(design, "m");
        Block* block = Block::create(*m, "b");
        MuxHandler().getOutputWireByNumber(*block, 0);
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: '&outputWire'.*MuxHandler::getOutputWireByNumber");
}

TEST_F(PortOrderingRegistration, RegistrationGivesFourteenClassesAHandlerOfTheirOwn) {
  registerPortOrderingHandlers(ctx);
  auto handlerOf = [&](const char* type) {
    return ctx->getBlockClass(ValueRefBase<Value>(str(type)))->lookup<PortOrderingHandler>();
  };
  struct Row {
    const char* type;
    const std::type_info& handler;
  };
  const Row rows[] = {
      {"channelInBlock", typeid(ChannelInAndOutHandler)},
      {"channelOutBlock", typeid(ChannelInAndOutHandler)},
      {"muxBlock", typeid(MuxHandler)},
      {"selectBlock", typeid(SelectHandler)},
      {"dualMemBlock", typeid(DualMemHandler)},
      {"complexPackBlock", typeid(ComplexPackAndUnpackHandler)},
      {"complexUnpackBlock", typeid(ComplexPackAndUnpackHandler)},
      {"minMaxBlock", typeid(MinMaxCtrlHandler)},
      {"addSLoadBlock", typeid(AddSLoadHandler)},
      {"addSubBlock", typeid(AddSubHandler)},
      {"compareBlock", typeid(CompareControlHandler)},
      {"cordicBlock", typeid(CordicHandler)},
      {"addSubFusedBlock", typeid(AuxOutputHandler)},
      {"sinCosFusedBlock", typeid(AuxOutputHandler)},
  };
  std::vector<const PortOrderingHandler*> seen;
  for (const Row& row : rows) {
    const PortOrderingHandler* handler = handlerOf(row.type);
    ASSERT_NE(handler, nullptr) << row.type;
    EXPECT_EQ(typeid(*handler), row.handler) << row.type;
    for (const PortOrderingHandler* other : seen) EXPECT_NE(handler, other) << row.type;
    seen.push_back(handler);
  }
  for (const char* type : {"addBlock", "sqrtBlock", "inputBlock"}) EXPECT_EQ(handlerOf(type), nullptr) << type;
  EXPECT_EQ(ctx->getBlockClass(ValueRefBase<Value>())->lookup<PortOrderingHandler>(), nullptr);

  // A block finds the handler through its class; the context need not be
  // current when registering into another one.
  Context* second = Context::create();
  registerPortOrderingHandlers(second);
  Design design(ctx);
  Model* m = Model::create(design, "m");
  Block* mux = Block::create(*m, "mux");
  (*mux)[A_BLOCK_TYPE] = A_MUX_BLOCK;
  EXPECT_EQ(mux->getHandler<PortOrderingHandler>(), handlerOf("muxBlock"));
  delete second;
}

} // namespace
