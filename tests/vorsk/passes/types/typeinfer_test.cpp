// What type-inference handlers see: the call protocol of both handler kinds,
// own and net types of ports and wires, conflicts, the work queue, name
// enumerators and the two views of a block.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/passes/types/typeinferpass.h"

using namespace vorsk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace typeinfer_test {

const char* const kScriptBlock = "typeinferScriptBlock";
const char* const kScriptOldBlock = "typeinferScriptOldBlock";

// Runs, for each block of the script block types, the step scripted under
// its name (newer protocol: at inferStatic; older protocol: at inferTypes).
struct Scripts {
  std::map<std::string, std::function<void(TypeInferAPI2&)>> onStatic;
  std::map<std::string, std::function<void(TypeInferAPI&)>> onTypes;
};

class ScriptedStaticHandler : public TypeInferHandler2 {
public:
  explicit ScriptedStaticHandler(Scripts* scripts) : mScripts(scripts) {}
  void inferStatic(TypeInferAPI2& api) const override {
    const std::string name = dynamic_cast<internal::BlockTypeInfo&>(api).mBlock->getName()->toString();
    auto it = mScripts->onStatic.find(name);
    if (it != mScripts->onStatic.end()) it->second(api);
  }

private:
  Scripts* mScripts;
};

class ScriptedOldHandler : public TypeInferHandler {
public:
  explicit ScriptedOldHandler(Scripts* scripts) : mScripts(scripts) {}
  void inferTypes(TypeInferAPI& api) const override {
    auto it = mScripts->onTypes.find(api.getBlock().getName()->toString());
    if (it != mScripts->onTypes.end()) it->second(api);
  }

private:
  Scripts* mScripts;
};

class TypeInferTest : public test_design::TypeDesignTest {
protected:
  TypeInferTest() {
    ctx->getBlockClass(ValueRefBase<Value>(StringValue::get(kScriptBlock, ctx)))
        ->registerOwned<TypeInferHandler2>(new ScriptedStaticHandler(&scripts));
    ctx->getBlockClass(ValueRefBase<Value>(StringValue::get(kScriptOldBlock, ctx)))
        ->registerOwned<TypeInferHandler>(new ScriptedOldHandler(&scripts));
  }

  // The record of a block in its model's view under the empty chain.
  internal::BlockTypeInfo& record(test_design::TypeRun& run, Block* b) {
    return run.types->getImpl().getModelTypeInfo(*b, {}).require(b);
  }

  Scripts scripts;
  Model* top = model("top");
};

// ---------------------------------------------------------------- protocol

// The first sweep visits blocks in name order; a block is visited again when
// a net type reaches one of its connections. inferStatic is called while the
// block has no own type, inferForward once every port has a net type and
// inferBackward once every wire has one.
TEST_F(TypeInferTest, HandlersAreCalledAsTheirConnectionsGetTypes) {
  // a_src and z_src feed the two ports of m_rec; m_rec's wire feeds the sink
  // snk, which types its port by itself.
  source(top, "a_src", "s8.4");
  source(top, "z_src", "u1.0", "other");
  Block* rec = block(top, "m_rec", test_design::kRecordBlock);
  connect(wireOf(top, "a_src.out"), rec, "in0");
  connect(wireOf(top, "z_src.other"), rec, "in1");
  Block* snk = block(top, "snk", test_design::kSourceBlock);
  snk->setParam(str(test_design::kSourcePortTypeParam), type("s2.0"));
  connect(wire(rec, "out"), snk, "in");

  test_design::TypeRun run = runTypePasses();
  // Asking infers everything; the sink's port type is the connection's.
  EXPECT_EQ(test_design::typeText(run.types->getType(wireOf(top, "m_rec.out"))), "s2.0");
  EXPECT_THAT(calls, ElementsAre(
                         // a_src has no ports, so forward follows at once; its
                         // wire typed, backward too.
                         "inferStatic a_src", "inferForward a_src", "inferBackward a_src",
                         // in1 and out wait.
                         "inferStatic m_rec",
                         // snk types its port: m_rec.out gets a net type.
                         "inferStatic snk", "inferForward snk", "inferBackward snk",
                         "inferStatic z_src", "inferForward z_src", "inferBackward z_src",
                         // Back in the queue with every connection typed and
                         // still no own type.
                         "inferStatic m_rec", "inferForward m_rec", "inferBackward m_rec"));
}

TEST_F(TypeInferTest, OnlyTheNewerHandlerOfAClassWithBothIsUsedAndNoneGetsNoCall) {
  Block* src = source(top, "src", "s8.4");
  Block* both = block(top, "both", test_design::kBothBlock);
  Block* old = block(top, "old", test_design::kOldBlock);
  Block* none = block(top, "none", test_design::kNoneBlock);
  Wire* out = wireOf(top, "src.out");
  connect(out, both, "in");
  connect(out, old, "in");
  connect(out, none, "in");
  wire(both, "out");
  wire(old, "out");
  wire(none, "out");

  test_design::TypeRun run = runTypePasses();
  run.types->getType(wireOf(top, "src.out"));
  EXPECT_THAT(calls, ElementsAre("inferStatic both", "inferTypes old", "inferStatic src", "inferForward src",
                                 "inferBackward src", "inferStatic both", "inferForward both", "inferTypes old"));
  // The old-style pass-through typed its wire; the class without handler and
  // the recording one set nothing.
  EXPECT_EQ(typeLines(*run.types, *top),
            test_design::lines({"port both.in s8.4", "port none.in s8.4", "port old.in s8.4", "wire both.out -",
                                "wire none.out -", "wire old.out s8.4", "wire src.out s8.4"}));
  // The stamps tell which entry point set each own type.
  EXPECT_EQ(record(run, src).wireStamp(str("out")), internal::BlockTypeInfo::STAMP_STATIC);
  EXPECT_EQ(record(run, old).wireStamp(str("out")), internal::BlockTypeInfo::STAMP_OLD_STYLE);
  EXPECT_EQ(record(run, old).portStamp(str("in")), internal::BlockTypeInfo::STAMP_OLD_STYLE);
  EXPECT_EQ(record(run, none).portStamp(str("in")), 0);
}

// source -> passthrough -> back-prop -> none, with an old-style branch and a
// back-prop block that is fed from a sink with its own port type.
TEST_F(TypeInferTest, TypesArriveWhereTheProtocolLetsThem) {
  Block* src = source(top, "src", "s8.4");
  Block* pass = block(top, "pass", test_design::kPassBlock);
  Block* back = block(top, "back", test_design::kBackBlock);
  Block* old = block(top, "old", test_design::kOldBlock);
  Block* none = block(top, "none", test_design::kNoneBlock);
  Block* lone = block(top, "lone", test_design::kNoneBlock);
  Block* back2 = block(top, "back2", test_design::kBackBlock);
  Block* snk = block(top, "snk", test_design::kSourceBlock);
  snk->setParam(str(test_design::kSourcePortTypeParam), type("u1.0"));
  connect(src->getWire(str("out")), pass, "in");
  Wire* passOut = wire(pass, "out");
  connect(passOut, back, "in");
  connect(passOut, old, "in");
  connect(wire(back, "out"), none, "in");
  wire(none, "out");
  wire(old, "out");
  connect(wire(lone, "out"), back2, "in");
  connect(wire(back2, "out"), snk, "in");

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *top),
            test_design::lines({
                "wire src.out s8.4", "port pass.in s8.4", "wire pass.out s8.4",
                // back's wire never gets a net type: it drives a block
                // without handler, so backward is never called.
                "port back.in s8.4", "wire back.out -", "port none.in -", "wire none.out -",
                "port old.in s8.4", "wire old.out s8.4",
                // Backward from the sink reaches a block without handler.
                "port snk.in u1.0", "wire back2.out u1.0", "port back2.in u1.0", "wire lone.out u1.0",
            }));
}

// ---------------------------------------------------------------- own and net types

TEST_F(TypeInferTest, AWireAndItsPortsShareOneNetTypeAndTheFirstWins) {
  // a_reader and b_setter are swept before src: b_setter's port type is the
  // first type on the connection.
  Block* src = source(top, "src", "s8.4");
  Block* setter = block(top, "b_setter", kScriptBlock);
  Block* reader = block(top, "c_reader", kScriptBlock);
  Block* none = block(top, "d_none", test_design::kNoneBlock);
  Wire* out = src->getWire(str("out"));
  connect(out, setter, "in");
  connect(out, reader, "in");
  connect(out, none, "in");
  PureValueRef u1 = type("u1.0");
  PureValueRef readBefore, readAfter;
  scripts.onStatic["b_setter"] = [&](TypeInferAPI2& api) { api.setPortType(str("in"), u1); };
  scripts.onStatic["c_reader"] = [&](TypeInferAPI2& api) {
    readBefore = api.getPortType(str("in"));
    // The net type read became the port's own type: it binds.
    api.setPortType(str("in"), type("s8.4"));
    readAfter = api.getPortType(str("in"));
  };

  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(typeLines(*run.types, *top),
            test_design::lines({"port b_setter.in u1.0", "port c_reader.in u1.0", "port d_none.in u1.0",
                                "wire src.out s8.4"}));
  EXPECT_EQ(test_design::typeText(readBefore), "u1.0");
  EXPECT_EQ(test_design::typeText(readAfter), "u1.0");
  // The wire's own type is the source's, the net type the first one set.
  EXPECT_EQ(test_design::typeText(record(run, src).ownWireType(str("out"))), "s8.4");
  EXPECT_EQ(record(run, src).netType(str("out")), u1);
  EXPECT_THAT(listener.lines(), ElementsAre("MODIFYING_PORT_TYPE{block=[/top/c_reader],newType=(typeSFixed 8 4),"
                                            "oldType=(typeUFixed 1 0),port=in}"));
}

TEST_F(TypeInferTest, EachConflictIsLoggedOnceAndTheSameObjectAgainLogsNothing) {
  Block* b = block(top, "b", kScriptBlock);
  Block* consumer = block(top, "c", test_design::kNoneBlock);
  connect(wire(b, "w"), consumer, "in");
  Block* driver = block(top, "a", test_design::kNoneBlock);
  connect(wire(driver, "out"), b, "p");
  scripts.onStatic["b"] = [&](TypeInferAPI2& api) {
    for (int round = 0; round < 2; ++round) {
      api.setPortType(str("p"), type("s8.4"));
      api.setPortType(str("p"), type("u1.0"));
      api.setWireType(str("w"), type("f23.8"));
      api.setWireType(str("w"), type("cs4.2"));
      api.setWireType(str("w"), type("v2:u1.0"));
    }
    api.setPortType(str("p"), PureValueRef());  // nothing at all
  };
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(test_design::typeText(run.types->getType(portOf(top, "b.p"))), "s8.4");
  EXPECT_EQ(test_design::typeText(run.types->getType(wireOf(top, "a.out"))), "s8.4");
  EXPECT_EQ(test_design::typeText(run.types->getType(portOf(top, "c.in"))), "f23.8");
  EXPECT_THAT(listener.lines(),
              ElementsAre("MODIFYING_PORT_TYPE{block=[/top/b],newType=(typeUFixed 1 0),oldType=(typeSFixed 8 4),port=p}",
                          "MODIFYING_WIRE_TYPE{block=[/top/b],newType=(typeComplex (typeSFixed 4 2)),"
                          "oldType=(typeSFloatIEEE 23 8),wire=w}",
                          "MODIFYING_WIRE_TYPE{block=[/top/b],newType=(typeVector 2 (typeUFixed 1 0)),"
                          "oldType=(typeSFloatIEEE 23 8),wire=w}"));
  EXPECT_EQ(listener.messages[0].level, 1);
}

// Setting a port's type queues the block that drives it and the other
// consumers; setting a wire's type queues its consumers.
TEST_F(TypeInferTest, SettingATypeQueuesTheBlocksAtTheOtherEnds) {
  // z_set is swept last and types its port: the driver a_drv and the other
  // consumer b_rec come back.
  Block* drv = block(top, "a_drv", test_design::kRecordBlock);
  Block* other = block(top, "b_rec", test_design::kRecordBlock);
  Block* setter = block(top, "z_set", kScriptBlock);
  Wire* w = wire(drv, "w");
  connect(w, setter, "in");
  connect(w, other, "in");
  wire(other, "dangling");
  scripts.onStatic["z_set"] = [&](TypeInferAPI2& api) { api.setPortType(str("in"), type("s8.4")); };
  test_design::TypeRun run = runTypePasses();
  run.types->getType(w);
  EXPECT_THAT(calls, ElementsAre("inferStatic a_drv", "inferForward a_drv", "inferStatic b_rec", "inferStatic a_drv",
                                 "inferForward a_drv", "inferBackward a_drv", "inferStatic b_rec",
                                 "inferForward b_rec"));
  calls.clear();

  // A wire typed late brings its consumer back. a_cons has no wires, so
  // inferBackward is due at every visit.
  Model* late = model("late");
  Block* cons = block(late, "a_cons", test_design::kRecordBlock);
  Block* src = source(late, "z_src", "u1.0");
  connect(src->getWire(str("out")), cons, "in");
  run.types->getType(cons->getPort(str("in")));
  EXPECT_THAT(calls, ElementsAre("inferStatic a_cons", "inferBackward a_cons", "inferStatic z_src",
                                 "inferForward z_src", "inferBackward z_src", "inferStatic a_cons",
                                 "inferForward a_cons", "inferBackward a_cons"));
}

// A name the block does not carry (an unconnected port) keeps an own type
// that a handler sets, never gets a net type, and is not counted.
TEST_F(TypeInferTest, NamesTheBlockDoesNotCarryHoldOnlyOwnTypes) {
  Block* src = source(top, "src", "s8.4");
  Block* b = block(top, "b", kScriptBlock);
  connect(src->getWire(str("out")), b, "in");
  Wire* out = wire(b, "out");
  PureValueRef ghostRead, missingRead, ghostWireRead;
  scripts.onStatic["b"] = [&](TypeInferAPI2& api) {
    api.setPortType(str("ghost"), type("u1.0"));
    api.setWireType(str("ghostWire"), type("u2.0"));
    ghostRead = api.getPortType(str("ghost"));
    ghostWireRead = api.getWireType(str("ghostWire"));
    missingRead = api.getPortType(str("missing"));
  };
  test_design::TypeRun run = runTypePasses();
  run.types->getType(out);
  internal::BlockTypeInfo& info = record(run, b);
  EXPECT_EQ(test_design::typeText(ghostRead), "u1.0");
  EXPECT_EQ(test_design::typeText(ghostWireRead), "u2.0");
  EXPECT_EQ(test_design::typeText(missingRead), "-");
  EXPECT_EQ(info.mOwnTypesSet, 2);
  EXPECT_EQ(info.mPortsWithoutOwnType, 1);
  EXPECT_EQ(info.mWiresWithoutOwnType, 1);
  EXPECT_EQ(info.mPortsWithoutNetType, 0);
  EXPECT_EQ(info.mWiresWithoutNetType, 1);
  EXPECT_FALSE(info.netType(str("ghostWire")).valid());
  EXPECT_EQ(test_design::typeText(info.ownPortType(str("ghost"))), "u1.0");
  // The own type set already, inferStatic is not called at the second visit.
  EXPECT_EQ(info.portStamp(str("ghost")), internal::BlockTypeInfo::STAMP_STATIC);
}

// ---------------------------------------------------------------- name enumerators

TEST_F(TypeInferTest, NameEnumeratorsWalkPortsAndWiresInOrderAndShareTheirSource) {
  Block* b = block(top, "b", kScriptBlock);
  Block* src = source(top, "src", "s8.4");
  connect(src->getWire(str("out")), b, "zeta");
  connect(src->getWire(str("out")), b, "alpha");
  wire(b, "w2");
  wire(b, "w1");
  Block* empty = block(top, "empty", kScriptBlock);
  std::vector<std::string> ports, wires, emptyPorts;
  bool emptyFirst = true;
  std::string copied;
  scripts.onStatic["b"] = [&](TypeInferAPI2& api) {
    if (!ports.empty()) return;  // b is visited again once src is typed
    NameEnumerator names = api.getPortNames();
    EXPECT_FALSE(names.get().valid());
    while (names.next()) ports.push_back(names.get()->toString());
    EXPECT_FALSE(names.get().valid());
    EXPECT_FALSE(names.next());
    NameEnumerator wireNames = api.getWireNames();
    NameEnumerator copy = wireNames;
    ASSERT_TRUE(wireNames.next());
    wires.push_back(wireNames.get()->toString());
    // The copy advances the shared source: it sees the second name.
    ASSERT_TRUE(copy.next());
    copied = copy.get()->toString();
    EXPECT_FALSE(wireNames.next());
  };
  scripts.onStatic["empty"] = [&](TypeInferAPI2& api) { emptyFirst = api.getPortNames().next(); };
  test_design::TypeRun run = runTypePasses();
  run.types->getType(src->getWire(str("out")));
  EXPECT_THAT(ports, ElementsAre("alpha", "zeta"));
  EXPECT_THAT(wires, ElementsAre("w1"));
  EXPECT_EQ(copied, "w2");
  EXPECT_FALSE(emptyFirst);
  (void)empty;
}

TEST(TypeInferEnumeratorTest, TheLastCopyDeletesTheSource) {
  struct Counting : NameEnumeratorSrc {
    explicit Counting(int* alive) : mAlive(alive) { ++*mAlive; }
    ~Counting() override { --*mAlive; }
    PureValueRef next() override { return PureValueRef(); }
    int* mAlive;
  };
  int alive = 0;
  {
    NameEnumerator first(new Counting(&alive));
    {
      NameEnumerator second = first;
      NameEnumerator third(new Counting(&alive));
      EXPECT_EQ(alive, 2);
      third = second;  // the third's own source goes
      EXPECT_EQ(alive, 1);
      EXPECT_FALSE(third.next());
    }
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

// ---------------------------------------------------------------- views

TEST_F(TypeInferTest, TheNewerViewReadsBlockAndModelParameters) {
  Block* b = block(top, "b", kScriptBlock);
  b->setParam(str("k"), num(7));
  top->setParam(str("mk"), str("model value"));
  std::vector<std::string> seen;
  TypeInferAPI2::InferenceMode mode = static_cast<TypeInferAPI2::InferenceMode>(-1);
  scripts.onStatic["b"] = [&](TypeInferAPI2& api) {
    seen.push_back(text(api.getParam(str("k"))));
    seen.push_back(text(api.getParam(str("absent"))));
    seen.push_back(text(api.getModelParam(str("mk"))));
    seen.push_back(text(api.getModelParam(str("k"))));
    mode = api.getInferenceMode();
  };
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(run.types->getType(static_cast<const Wire*>(nullptr)), PureValueRef());
  run.types->getImpl().getModelTypeInfo(*b, {});
  EXPECT_THAT(seen, ElementsAre("7", "<empty>", "\"model value\"", "<empty>"));
  EXPECT_EQ(mode, TypeInferAPI2::GLOBAL_INFERENCE);
}

TEST_F(TypeInferTest, TheOlderViewWorksByObjectAndAcceptsNullPointers) {
  Block* src = source(top, "src", "s8.4");
  Block* b = block(top, "b", kScriptOldBlock);
  Block* cons = block(top, "cons", test_design::kNoneBlock);
  connect(src->getWire(str("out")), b, "in");
  connect(wire(b, "out"), cons, "in");
  b->setParam(str("k"), num(3));
  std::vector<std::string> seen;
  // b is swept before src and visited again when src.out is typed: the
  // second visit is kept.
  scripts.onTypes["b"] = [&](TypeInferAPI& api) {
    seen.clear();
    EXPECT_EQ(&api.getBlock(), b);
    EXPECT_EQ(api.getPort(str("in")), b->getPort(str("in")));
    EXPECT_EQ(api.getPort(str("nope")), nullptr);
    EXPECT_EQ(api.getWire(str("out")), b->getWire(str("out")));
    EXPECT_EQ(api.getWire(str("nope")), nullptr);
    seen.push_back(text(api.getParam(str("k"))));
    seen.push_back(test_design::typeText(api.getConnectedType(static_cast<const Port*>(nullptr))));
    seen.push_back(test_design::typeText(api.getConnectedType(static_cast<const Wire*>(nullptr))));
    api.setType(static_cast<const Port*>(nullptr), type("u1.0"));
    api.setType(static_cast<const Wire*>(nullptr), type("u1.0"));
    const Port* in = api.getPort(str("in"));
    seen.push_back(test_design::typeText(api.getConnectedType(in)));
    api.setType(api.getWire(str("out")), type("u3.0"));
    seen.push_back(test_design::typeText(api.getConnectedType(*api.getWire(str("out")))));
  };
  test_design::TypeRun run = runTypePasses();
  EXPECT_EQ(test_design::typeText(run.types->getType(cons->getPort(str("in")))), "u3.0");
  EXPECT_THAT(seen, ElementsAre("3", "-", "-", "s8.4", "u3.0"));
  EXPECT_EQ(record(run, b).mOwnTypesSet, 2);
}

// The reference forms require a port or wire of the viewed block.
TEST_F(TypeInferTest, TheOlderViewEndsTheProcessForAnotherBlocksPortOrWire) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Block* src = source(top, "src", "s8.4");
  Block* b = block(top, "b", kScriptOldBlock);
  Block* other = block(top, "other", test_design::kNoneBlock);
  connect(src->getWire(str("out")), b, "in");
  connect(src->getWire(str("out")), other, "in");
  wire(other, "out");

  struct Case {
    const char* what;
    std::function<void(TypeInferAPI&)> step;
    const char* expression;
  };
  const Case cases[] = {
      {"read port", [&](TypeInferAPI& api) { api.getConnectedType(*other->getPort(str("in"))); },
       "mInfo\\.mBlock == &port\\.getBlock\\(\\)"},
      {"set port", [&](TypeInferAPI& api) { api.setType(other->getPort(str("in")), type("u1.0")); },
       "mInfo\\.mBlock == &port\\.getBlock\\(\\)"},
      {"read wire", [&](TypeInferAPI& api) { api.getConnectedType(*other->getWire(str("out"))); },
       "mInfo\\.mBlock == &wire\\.getBlock\\(\\)"},
      {"set wire", [&](TypeInferAPI& api) { api.setType(*src->getWire(str("out")), type("u1.0")); },
       "mInfo\\.mBlock == &wire\\.getBlock\\(\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripts.onTypes["b"] = c.step;
    EXPECT_EXIT(
        {
          test_design::TypeRun run = runTypePasses();
          run.types->getType(b->getPort(str("in")));
        },
        ::testing::ExitedWithCode(1), std::string("VORSK restriction: '") + c.expression + "'");
  }
}

} // namespace typeinfer_test
