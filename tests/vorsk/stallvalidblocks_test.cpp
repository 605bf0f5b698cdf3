// Handlers of the stall/valid blocks: the type rules of the stall register,
// stall enable, stall enter and exit and connector, and the connector's
// dead-block and domain rules.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "domain_test_support.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/miscblocks/stallvalid.h"
#include "vorsk/wire.h"

namespace stallvalidblocks_test {

using test_design::PrimBlockCase;
using vorsk::Block;
using vorsk::Model;

// Adds nothing to its base, whose checkPrimCases runs the tables below. It stands as a class of
// its own so that these tests share one suite name.
class StallValidTypeTest : public test_design::TypeDesignTest {};

// A valid lane's type is copied to the output of the same number only when it is one bit wide with
// no fraction: s1.0 passes and stays signed, while u2.0 and u1.1 leave their outputs untyped. The
// gap at lane 1 shows that lanes pair by number, not by position.
TEST_F(StallValidTypeTest, StallRegisterPassesValidAndDataLanes) {
  // Each case gives a title, a block type, block parameters, input ports with their types, output
  // wires, and the types expected after inference. An input type of "" is left for the handler to
  // fill in, as stallregPortStallFront shows by ending as u1.0; an expected "-" means that the
  // wire has no type.
  const std::vector<PrimBlockCase> cases = {
      {"valid lanes: one bit passes, signed or unsigned; wider does not", &vorsk::A_STALLREG_BLOCK, {},
       {{"stallregPortStallFront", ""},
        {"(stallregPortkeyValidBack 0)", "u1.0"},
        {"(stallregPortkeyValidBack 2)", "s1.0"},
        {"(stallregPortkeyValidBack 3)", "u2.0"},
        {"(stallregPortkeyValidBack 4)", "u1.1"}},
       {"stallregWireStallBack", "(stallregWirekeyValidFront 0)", "(stallregWirekeyValidFront 2)",
        "(stallregWirekeyValidFront 3)", "(stallregWirekeyValidFront 4)"},
       {{"port stallregPortStallFront", "u1.0"},
        {"wire stallregWireStallBack", "u1.0"},
        {"wire (stallregWirekeyValidFront 0)", "u1.0"},
        {"wire (stallregWirekeyValidFront 2)", "s1.0"},
        {"wire (stallregWirekeyValidFront 3)", "-"},
        {"port (stallregPortkeyValidBack 3)", "u2.0"},
        {"wire (stallregWirekeyValidFront 4)", "-"}}},
      {"data lanes by number; complex vectors pass, aggregates do not", &vorsk::A_STALLREG_BLOCK, {},
       {{"(stallregPortkeyDataBack 0)", "s8.3"},
        {"(stallregPortkeyDataBack 1)", "u5.0"},
        {"(stallregPortkeyDataBack 2)", "v3:cs6.2"},
        {"(stallregPortkeyDataBack 3)", "a(s8.0,u2.0)"}},
       {"(stallregWirekeyDataFront 0)", "(stallregWirekeyDataFront 1)", "(stallregWirekeyDataFront 2)",
        "(stallregWirekeyDataFront 3)"},
       {{"wire (stallregWirekeyDataFront 0)", "s8.3"},
        {"wire (stallregWirekeyDataFront 1)", "u5.0"},
        {"wire (stallregWirekeyDataFront 2)", "v3:cs6.2"},
        {"wire (stallregWirekeyDataFront 3)", "-"},
        {"port (stallregPortkeyDataBack 3)", "a(s8.0,u2.0)"}}},
      {"names that are no lane names are passed over", &vorsk::A_STALLREG_BLOCK, {},
       {{"(stallregPortkeyDataBack 1 x)", "s8.3"}, {"(stallregPortkeyDataBack \"1\")", "s8.3"},
        {"(stallregPortkeyValidBack 2 x)", "u1.0"}, {"(otherKey 3)", "s8.3"}},
       {"(stallregWirekeyDataFront 1)", "(stallregWirekeyValidFront 2)", "(stallregWirekeyDataFront 3)"},
       {{"wire (stallregWirekeyDataFront 1)", "-"},
        {"wire (stallregWirekeyValidFront 2)", "-"},
        {"wire (stallregWirekeyDataFront 3)", "-"}}},
  };
  // In the last case each output has a lookalike input with its own number: a key with a third
  // element, a quoted "1" instead of the number 1, or a foreign first element. A handler that
  // matched loosely would type one of these wires, so all three must stay untyped.
  checkPrimCases(cases);
}

// Unlike the stall register, stall enable does not copy types. Valid lane 1 comes in as s1.0 and
// lane 2 as u4.0, yet both outputs are u1.0, and the input ports keep the types they had. A wire
// under a foreign key such as (otherKey 0) gets nothing.
TEST_F(StallValidTypeTest, StallEnableTypesItsOutputsOneBit) {
  const std::vector<PrimBlockCase> cases = {
      {"three valid lanes and two stall lanes", &vorsk::A_STALLENABLE_BLOCK, {{"stallenableStages", "3"}},
       {{"(stallenablePortkeyValidBack 0)", "u1.0"},
        {"(stallenablePortkeyValidBack 1)", "s1.0"},
        {"(stallenablePortkeyValidBack 2)", "u4.0"},
        {"(stallenablePortkeyStallFront 0)", "u1.0"},
        {"(stallenablePortkeyStallFront 1)", "u1.0"}},
       {"stallenableWireEnable", "stallenableWireStallBack", "(stallenableWirekeyValidFront 0)",
        "(stallenableWirekeyValidFront 1)", "(stallenableWirekeyValidFront 2)", "(otherKey 0)"},
       {{"wire stallenableWireEnable", "u1.0"},
        {"wire stallenableWireStallBack", "u1.0"},
        {"wire (stallenableWirekeyValidFront 0)", "u1.0"},
        {"wire (stallenableWirekeyValidFront 1)", "u1.0"},
        {"wire (stallenableWirekeyValidFront 2)", "u1.0"},
        {"wire (otherKey 0)", "-"},
        {"port (stallenablePortkeyValidBack 1)", "s1.0"},
        {"port (stallenablePortkeyValidBack 2)", "u4.0"},
        {"port (stallenablePortkeyStallFront 0)", "u1.0"}}},
  };
  checkPrimCases(cases);
}

// Enter and exit follow the same lane rule but each reads just its own port key. Input lane 2 in
// either case carries the other block's key, so output lane 2 stays untyped although the numbers
// agree. Vectors of complex and floating-point lanes pass; an aggregate lane does not, and gets a
// type only once it is split into scalar lanes.
TEST_F(StallValidTypeTest, StallEnterAndExitPassDataLanesUnderTheirOwnKeys) {
  const std::vector<PrimBlockCase> cases = {
      {"stall enter", &vorsk::A_STALLENTER_BLOCK, {},
       {{"stallenterPortStallFront", ""},
        {"stallenterPortValidBack", ""},
        {"(stallenterPortkeyDataBack 0)", "v2:cs6.2"},
        {"(stallenterPortkeyDataBack 1)", "a(s8.0,u2.0)"},
        {"(stallexitPortkeyDataBack 2)", "u3.0"}},
       {"stallenterWireStallBack", "stallenterWireValidFront", "(stallenterWirekeyDataFront 0)",
        "(stallenterWirekeyDataFront 1)", "(stallenterWirekeyDataFront 2)"},
       {{"port stallenterPortStallFront", "u1.0"},
        {"port stallenterPortValidBack", "u1.0"},
        {"wire stallenterWireStallBack", "u1.0"},
        {"wire stallenterWireValidFront", "u1.0"},
        {"wire (stallenterWirekeyDataFront 0)", "v2:cs6.2"},
        {"wire (stallenterWirekeyDataFront 1)", "-"},
        {"wire (stallenterWirekeyDataFront 2)", "-"}}},
      {"stall exit", &vorsk::A_STALLEXIT_BLOCK, {},
       {{"stallexitPortStallFront", ""},
        {"stallexitPortValidBack", ""},
        {"(stallexitPortkeyDataBack 0)", "s12.4"},
        {"(stallexitPortkeyDataBack 1)", "f23.8"},
        {"(stallenterPortkeyDataBack 2)", "u3.0"}},
       {"stallexitWireStallBack", "stallexitWireValidFront", "(stallexitWirekeyDataFront 0)",
        "(stallexitWirekeyDataFront 1)", "(stallexitWirekeyDataFront 2)"},
       {{"port stallexitPortStallFront", "u1.0"},
        {"wire stallexitWireValidFront", "u1.0"},
        {"wire (stallexitWirekeyDataFront 0)", "s12.4"},
        {"wire (stallexitWirekeyDataFront 1)", "f23.8"},
        {"wire (stallexitWirekeyDataFront 2)", "-"}}},
  };
  checkPrimCases(cases);
}

// The connector has no lane names to match, so a plain word, a bare number and a three-element
// tuple are all typed u1.0, on ports and wires alike. A handler that parsed names would miss some
// of them.
TEST_F(StallValidTypeTest, ConnectorIsOneBitWhateverTheNames) {
  const std::vector<PrimBlockCase> cases = {
      {"any names", &vorsk::A_STALLVALID_CONNECTOR_BLOCK, {},
       {{"a", ""}, {"0", ""}, {"(x 1 y)", ""}},
       {"q", "3", "(z 0)"},
       {{"port a", "u1.0"}, {"port 0", "u1.0"}, {"port (x 1 y)", "u1.0"}, {"wire q", "u1.0"}, {"wire 3", "u1.0"},
        {"wire (z 0)", "u1.0"}}},
  };
  checkPrimCases(cases);
}

// ---------------------------------------------------------------- domains

class StallValidDomainTest : public domain_test::DomainTest {
protected:
  // Flattens the inferred domains of one model into text. Ports are keyed "block.port" and wires
  // "block>wire", so a port and a wire with the same name do not overwrite each other. Points
  // without a valid domain are left out, so a lookup with at() throws, and fails the test, when a
  // point got none.
  std::map<std::string, std::string> domains(const vorsk::DomainAnalysisInfo& info, const Model* m) {
    std::map<std::string, std::string> result;
    for (const Block& b : *m) {
      for (const vorsk::Port& p : b.ports()) {
        const vorsk::PureValueRef d = info.getDomain(p, {});
        if (d.valid()) result[text(b.getName()) + "." + text(p.getName())] = text(d);
      }
      for (const vorsk::Wire& w : b) {
        const vorsk::PureValueRef d = info.getDomain(w, {});
        if (d.valid()) result[text(b.getName()) + ">" + text(w.getName())] = text(d);
      }
    }
    return result;
  }
};

// The connector sits between two different domains. If it let domains through, D would run forward
// from s to conn's port a and wire q, or E back from x to q; instead each point of conn reports
// the ignore value.
TEST_F(StallValidDomainTest, ConnectorPointsAreIgnoredAndNothingPassesThrough) {
  // src --s--> conn.a, conn --q--> sink.x; a domain begins on src's wire
  // and another ends at sink's port.
  Model* top = model("top");
  makeRoot(top);
  Block* src = block(top, "src");
  Block* conn = block(top, "conn", &vorsk::A_STALLVALID_CONNECTOR_BLOCK);
  Block* sink = block(top, "sink");
  connect(wire(src, "s"), conn, "a");
  connect(wire(conn, "q"), sink, "x");
  // Wire r has no reader, so the value it gets can't have come from a neighbour: it has to come
  // from the block's own static list.
  wire(conn, "r");
  // Points are named by block, tag and wire or port name, so these texts have to agree with the
  // blocks and wires created above. The parameter must be set before inferDomains runs.
  setParam(top, vorsk::A_SYNTH_SCHEDULE_DOMAINS,
           pv("((D scheduleDomainBegin (src wireTag s)) (E scheduleDomainEnd (sink portTag x)))"));
  const std::map<std::string, std::string> found = domains(vorsk::DomainInference::inferDomains(design), top);
  EXPECT_EQ(found.at("conn.a"), "scheduleDomainIgnore");
  EXPECT_EQ(found.at("conn>q"), "scheduleDomainIgnore");
  EXPECT_EQ(found.at("conn>r"), "scheduleDomainIgnore");
  EXPECT_EQ(found.at("src>s"), "D");
  EXPECT_EQ(found.at("sink.x"), "E");

  // The static list: wires in wire order, then ports in port order.
  const vorsk::internal::StallValidConnectorDomainPropagationHandler handler;
  // Wires q and r and port a make three points. The size is asserted first because the checks
  // after it index the list.
  const auto points = handler.inferStatic(*conn, {});
  ASSERT_EQ(points.size(), 3u);
  EXPECT_TRUE(points[0].first.isWire());
  EXPECT_TRUE(points[1].first.isWire());
  EXPECT_TRUE(points[2].first.isPort());
  EXPECT_EQ(text(points[2].first.port().getName()), "a");
  // Propagation from a wire and from a port both give nothing, which is the other half of the
  // rule: the static list marks the points, and the empty result stops anything from crossing the
  // block.
  EXPECT_TRUE(handler.propagateFromPoint(points[0].first).empty());
  EXPECT_TRUE(handler.propagateFromPoint(points[2].first).empty());

  // With neither ports nor wires there is nothing to mark, so the list is empty. This block is
  // added after inference has run and does not affect the results above.
  Block* empty = block(top, "empty", &vorsk::A_STALLVALID_CONNECTOR_BLOCK);
  EXPECT_TRUE(handler.inferStatic(*empty, {}).empty());
}

// ---------------------------------------------------------------- dead blocks

class StallValidDeadBlockTest : public test_design::DesignTest {};

// Of the four blocks in each model, conn and x remain. The connector is kept though nothing reads
// its output, and x is kept because conn reads it; reg is removed, and y, which feeds only reg,
// goes with it.
TEST_F(StallValidDeadBlockTest, ConnectorsSurviveEveryDeadBlockPass) {
  for (const char* pass : {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass",
                           "AggressiveDeadBlockLatePass"}) {
    // The design keeps the models of earlier rounds, so the pass name keeps model names distinct,
    // and the check below reads only the blocks of this round's model.
    Model* m = model(std::string("m_") + pass);
    // x drives a connector whose output feeds nothing, beside a stall
    // register in the same position, which has no such rule.
    Block* x = block(m, "x", test_design::kNoneBlock);
    Block* conn = block(m, "conn", &vorsk::A_STALLVALID_CONNECTOR_BLOCK);
    connect(wire(x, "out"), conn, "in");
    wire(conn, "out");
    Block* reg = block(m, "reg", &vorsk::A_STALLREG_BLOCK);
    connect(wire(block(m, "y", test_design::kNoneBlock), "out"), reg, "in");
    wire(reg, "out");
    // A fresh scheduler per round holds a single pass, so each of the four has to spare the
    // connector by itself.
    vorsk::PassScheduler scheduler;
    scheduler.addPass(pass);
    scheduler.apply(design);
    std::vector<std::string> names;
    for (const Block& b : *m) names.push_back(text(b.getName()));
    EXPECT_EQ(test_design::lines(names), test_design::lines({"conn", "x"})) << pass;
  }
  const vorsk::internal::StallValidConnectorDeadBlockHandler handler;
  Block* lone = block(model("lone"), "c", &vorsk::A_STALLVALID_CONNECTOR_BLOCK);
  // The two-argument form says immortal for either value of the flag, even for a block with no
  // connections. The one-argument form answers false for the same block, so a caller has to pass
  // the flag to learn that a connector must stay.
  EXPECT_TRUE(handler.isImmortal(*lone, false));
  EXPECT_TRUE(handler.isImmortal(*lone, true));
  EXPECT_FALSE(handler.isImmortal(*lone));
}

// ---------------------------------------------------------------- registration

TEST(StallValidRegistration, EveryClassGetsItsHandlers) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  auto cls = [&](const vorsk::StaticString& key) { return ctx->getBlockClass(key); };
  // The lookup returns the handler by its base type, and dynamic_cast gives null both when no
  // handler is registered and when it is of another class. One check thus covers a missing
  // registration and a mixed-up one.
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallRegTypeHandler*>(cls(vorsk::A_STALLREG_BLOCK)->lookup<vorsk::TypeInferHandler2>()), nullptr);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallEnableTypeHandler*>(cls(vorsk::A_STALLENABLE_BLOCK)->lookup<vorsk::TypeInferHandler2>()), nullptr);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallEnterTypeHandler*>(cls(vorsk::A_STALLENTER_BLOCK)->lookup<vorsk::TypeInferHandler2>()), nullptr);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallExitTypeHandler*>(cls(vorsk::A_STALLEXIT_BLOCK)->lookup<vorsk::TypeInferHandler2>()), nullptr);
  const vorsk::BlockClass* connector = cls(vorsk::A_STALLVALID_CONNECTOR_BLOCK);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallValidConnectorTypeHandler*>(connector->lookup<vorsk::TypeInferHandler2>()), nullptr);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallValidConnectorDeadBlockHandler*>(connector->lookup<vorsk::DeadBlockHandler>()), nullptr);
  EXPECT_NE(dynamic_cast<const vorsk::internal::StallValidConnectorDomainPropagationHandler*>(
                connector->lookup<vorsk::DomainPropagationHandler>()),
            nullptr);
  // The boundary blocks make their own unrollers of each kind.
  vorsk::Design design(ctx);
  Model* top = Model::create(design, "top");
  for (const vorsk::StaticString* key : {&vorsk::A_STALLENTER_BLOCK, &vorsk::A_STALLEXIT_BLOCK}) {
    Block* b = Block::create(*top, key->get(ctx)->getString());
    // The type has to be set before an unroller is made, since the unroller's constructor asserts
    // that its block is a stall enter or a stall exit.
    b->setParam(vorsk::A_BLOCK_TYPE, vorsk::PureValueRef(*key));
    // createUnroller hands back a raw pointer that the caller owns. The unique_ptrs free the three
    // unrollers at the end of each round, while the block they were made for still exists.
    std::unique_ptr<vorsk::AggregateUnroller> a(b->getHandler<vorsk::AggregateUnrollHandler>()->createUnroller(*b));
    std::unique_ptr<vorsk::VectorUnroller> v(b->getHandler<vorsk::VectorUnrollHandler>()->createUnroller(*b));
    std::unique_ptr<vorsk::ComplexUnroller> c(b->getHandler<vorsk::ComplexUnrollHandler>()->createUnroller(*b));
    EXPECT_NE(dynamic_cast<vorsk::internal::StallBoundaryAggregateUnroller*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<vorsk::internal::StallBoundaryVectorUnroller*>(v.get()), nullptr);
    EXPECT_NE(dynamic_cast<vorsk::internal::StallBoundaryComplexUnroller*>(c.get()), nullptr);
  }
}

} // namespace stallvalidblocks_test
