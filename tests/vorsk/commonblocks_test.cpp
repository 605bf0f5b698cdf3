// The common blocks' registration, their dead-block rules through the four
// dead-block passes, the type rules of the interface, terminal, input,
// output, model and unsupported blocks through real type inference, and
// their clock-domain handlers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/commonblocks/commonblocks.h"
#include "vorsk/commonblocks/compoundpackblocks.h"
#include "vorsk/commonblocks/vectorblocks.h"
#include "vorsk/commonblocks/vectorselector.h"
#include "vorsk/context.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"

namespace {

namespace vi = vorsk::internal;

// ---------------------------------------------------------------- registration

struct CommonRow {
  // A pointer to the static key, because the key turns into a value only for a given context,
  // through get(ctx).
  const vorsk::StaticString* blockType;
  // The interface the handler is registered and looked up under. A block type can have several
  // rows, one per interface.
  const std::type_info* kind;
  // The exact class expected of the object found. It is compared with the object's dynamic type,
  // so a base or derived class does not match.
  const std::type_info* handler;
};

const std::vector<CommonRow>& commonRows() {
  // Built once on first use and kept until the program ends, so the returned reference stays
  // valid. The type_info addresses can be stored because those objects also live that long.
  // TypeInferHandler and TypeInferHandler2 are separate lookup keys, and a row must name the one
  // its block really uses.
  static const std::vector<CommonRow> rows = {
      {&vorsk::A_UNSUPPORTED_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::UnsupportedTypeHandler)},
      {&vorsk::A_INPUT_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::VeryUnDeadBlockHandler)},
      {&vorsk::A_INPUT_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::InOutTypeHandler)},
      {&vorsk::A_INPUT_BLOCK, &typeid(vorsk::DomainPropagationHandler), &typeid(vorsk::IndependentPortsDomainHandler)},
      {&vorsk::A_OUTPUT_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::VeryUnDeadBlockHandler)},
      {&vorsk::A_OUTPUT_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::InOutTypeHandler)},
      {&vorsk::A_OUTPUT_BLOCK, &typeid(vorsk::DomainPropagationHandler), &typeid(vorsk::IndependentPortsDomainHandler)},
      {&vorsk::A_TERMINAL_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::TerminalTypeHandler)},
      {&vorsk::A_TERMINAL_BLOCK, &typeid(vorsk::DomainPropagationHandler), &typeid(vorsk::PassthroughDomainHandler)},
      {&vorsk::A_MODEL_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::InOutTypeHandler)},
      {&vorsk::A_MODEL_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::UnDeadBlockHandler)},
      {&vorsk::A_MODEL_BLOCK, &typeid(vorsk::DomainPropagationHandler), &typeid(vorsk::IndependentPortsDomainHandler)},
      {&vorsk::A_GOTO_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::UnDeadBlockHandler)},
      {&vorsk::A_VPACK_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::VecPackTypeHandler)},
      {&vorsk::A_VUNPACK_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::VecUnpackTypeHandler)},
      {&vorsk::A_VCONCAT_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::VecConcatTypeHandler)},
      {&vorsk::A_VCONCAT_BLOCK, &typeid(vorsk::VectorUnrollHandler),
       &typeid(vorsk::VectorUnrollHandlerT<vi::VecConcatUnroller>)},
      {&vorsk::A_VSPLIT_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::VecSplitTypeHandler)},
      {&vorsk::A_VSPLIT_BLOCK, &typeid(vorsk::VectorUnrollHandler),
       &typeid(vorsk::VectorUnrollHandlerT<vi::VecSplitUnroller>)},
      {&vorsk::A_VSELECTOR_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::VecSelectorTypeHandler)},
      {&vorsk::A_VSELECTOR_BLOCK, &typeid(vorsk::VectorUnrollHandler),
       &typeid(vorsk::VectorUnrollHandlerT<vi::VecSelectorUnroller>)},
      {&vorsk::A_CPACK_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::ComplexPackTypeHandler)},
      {&vorsk::A_CPACK_BLOCK, &typeid(vorsk::VectorUnrollHandler), &typeid(vorsk::VectorUnrollHandler)},
      {&vorsk::A_CUNPACK_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(vi::ComplexUnpackTypeHandler)},
      {&vorsk::A_CUNPACK_BLOCK, &typeid(vorsk::VectorUnrollHandler), &typeid(vorsk::VectorUnrollHandler)},
      {&vorsk::A_APACK_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::AggPackTypeHandler)},
      {&vorsk::A_AUNPACK_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::AggUnpackTypeHandler)},
      {&vorsk::A_HIDDEN_IFACE_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::IfaceTypeHandler)},
      {&vorsk::A_HIDDEN_IFACE_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::IfaceDeadBlockHandler)},
      {&vorsk::A_HIDDEN_IFACE_BLOCK, &typeid(vorsk::DomainPropagationHandler),
       &typeid(vorsk::IndependentPortsDomainHandler)},
      {&vorsk::A_EXT_IFACE_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(vi::IfaceTypeHandler)},
      {&vorsk::A_EXT_IFACE_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(vi::IfaceDeadBlockHandler)},
      {&vorsk::A_EXT_IFACE_BLOCK, &typeid(vorsk::DomainPropagationHandler),
       &typeid(vorsk::IndependentPortsDomainHandler)},
  };
  return rows;
}

const vorsk::BlockHandler* commonHandler(vorsk::Context* ctx, const CommonRow& row) {
  // The interface is known only at run time from the row, so the lookup goes by type_info and not
  // through the lookup template.
  return ctx->getBlockClass(row.blockType->get(ctx))->lookupHandler(*row.kind);
}

TEST(CommonBlockRegistration, EveryContextGetsItsOwnHandlersOfTheListedClasses) {
  // Both contexts are alive at the same time, so their handlers have distinct addresses unless an
  // object is shared.
  vorsk::Context* first = vorsk::Context::create();
  vorsk::Context* second = vorsk::Context::create();
  for (const CommonRow& row : commonRows()) {
    const std::string what = row.blockType->getString() + " " + row.kind->name();
    const vorsk::BlockHandler* a = commonHandler(first, row);
    const vorsk::BlockHandler* b = commonHandler(second, row);
    // These checks must stop the test, since typeid on a dereferenced null pointer throws.
    ASSERT_NE(a, nullptr) << what;
    ASSERT_NE(b, nullptr) << what;
    EXPECT_EQ(std::type_index(typeid(*a)), std::type_index(*row.handler)) << what;
    EXPECT_EQ(std::type_index(typeid(*b)), std::type_index(*row.handler)) << what;
    // A block class deletes its handlers, so one object registered in two contexts would be
    // deleted twice.
    EXPECT_NE(a, b) << what;
  }

  // Registering again on the first context replaces its handlers (the old
  // ones are deleted by their class) and leaves the second's alone.
  std::vector<const vorsk::BlockHandler*> secondBefore;
  // Taken before the first context is touched, in row order, so that the loop at the end can
  // compare by index.
  for (const CommonRow& row : commonRows()) secondBefore.push_back(commonHandler(second, row));
  vorsk::BlockClass* input = first->getBlockClass(vorsk::A_INPUT_BLOCK.get(first));
  // A handler of another class is put in first, so that the registration below has a visible
  // effect. Comparing addresses would not do, because a new object may reuse the memory of the
  // deleted one.
  vi::registerNewHandler<vorsk::DeadBlockHandler, vi::UnDeadBlockHandler>(*input);
  EXPECT_EQ(std::type_index(typeid(*input->lookup<vorsk::DeadBlockHandler>())),
            std::type_index(typeid(vi::UnDeadBlockHandler)));
  vorsk::registerCommonBlockHandlers(first);
  EXPECT_EQ(std::type_index(typeid(*input->lookup<vorsk::DeadBlockHandler>())),
            std::type_index(typeid(vi::VeryUnDeadBlockHandler)));
  for (std::size_t i = 0; i < commonRows().size(); ++i) {
    // Equal addresses show that the second context still has the very same objects, not merely new
    // ones of the same class.
    EXPECT_EQ(commonHandler(second, commonRows()[i]), secondBefore[i]);
  }
  delete second;
  delete first;
}

// ---------------------------------------------------------------- dead blocks

class CommonBlocksTest : public test_design::TypeDesignTest {
protected:
  // The test classes replace the input, output and model blocks' type rule;
  // the common blocks' own rules are put back.
  CommonBlocksTest() { vorsk::registerCommonBlockHandlers(ctx); }

  void runPass(const std::string& name) {
    // The pass is applied to the whole design, so models left by earlier steps of a test go
    // through it again. The tests therefore read a model right after the pass meant for it.
    vorsk::PassScheduler scheduler;
    scheduler.addPass(name);
    scheduler.apply(design);
  }
  std::vector<std::string> blockNames(const vorsk::Model* m) const {
    std::vector<std::string> names;
    // Names come in the model's own iteration order, not in order of creation: the tests below
    // create x before b and expect b first.
    for (const vorsk::Block& b : *m) names.push_back(b.getName()->toString());
    return names;
  }
};

TEST_F(CommonBlocksTest, DeadBlockPassesKeepImmortalBlocksByKindAndPass) {
  // The position in this list is also the index into survives, so both orders must be changed
  // together.
  const std::vector<std::string> passes = {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass",
                                           "AggressiveDeadBlockLatePass"};
  struct Case {
    std::string what;
    // Null stands for a plain test block without a dead-block handler.
    const vorsk::StaticString* blockType;
    const char* noSideEffects;  // null: parameter absent
    std::vector<bool> survives;  // per pass, in the order above
  };
  // Input and output blocks outlive the late passes, while model and goto blocks last only through
  // the early ones. Interface blocks do not depend on the pass but on their parameter, where only
  // the exact text "true" gives them up: "false", "yes" and a missing parameter keep them.
  const std::vector<Case> cases = {
      {"input", &vorsk::A_INPUT_BLOCK, nullptr, {true, true, true, true}},
      {"output", &vorsk::A_OUTPUT_BLOCK, nullptr, {true, true, true, true}},
      {"model", &vorsk::A_MODEL_BLOCK, nullptr, {true, true, false, false}},
      {"goto", &vorsk::A_GOTO_BLOCK, nullptr, {true, true, false, false}},
      {"ext side effects", &vorsk::A_EXT_IFACE_BLOCK, nullptr, {true, true, true, true}},
      {"ext no side effects", &vorsk::A_EXT_IFACE_BLOCK, "true", {false, false, false, false}},
      {"ext false", &vorsk::A_EXT_IFACE_BLOCK, "false", {true, true, true, true}},
      {"ext other value", &vorsk::A_EXT_IFACE_BLOCK, "yes", {true, true, true, true}},
      {"hidden side effects", &vorsk::A_HIDDEN_IFACE_BLOCK, nullptr, {true, true, true, true}},
      {"hidden no side effects", &vorsk::A_HIDDEN_IFACE_BLOCK, "true", {false, false, false, false}},
      {"no handler", nullptr, nullptr, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    for (std::size_t p = 0; p < passes.size(); ++p) {
      // The case index comes from the element's address, so c must stay a reference into the
      // vector. Goto under DeadBlockLatePass, for example, gives m_3_2. A new model is needed each
      // time because the pass removes blocks from it.
      vorsk::Model* m = model("m_" + std::to_string(&c - cases.data()) + "_" + std::to_string(p));
      // x drives the block under test; its outputs feed nothing.
      vorsk::Block* x = block(m, "x", test_design::kNoneBlock);
      vorsk::Block* b = c.blockType ? block(m, "b", c.blockType) : block(m, "b", test_design::kNoneBlock);
      connect(wire(x, "out"), b, "in");
      wire(b, "out");
      if (c.noSideEffects) setParam(b, vorsk::A_EXT_IFACE_NO_SIDE_EFFECTS, str(c.noSideEffects));
      runPass(passes[p]);
      // x has no handler and no reader but b, so it lives as long as b does. Either both names
      // remain or the model is empty.
      const std::vector<std::string> expected =
          c.survives[p] ? std::vector<std::string>{"b", "x"} : std::vector<std::string>{};
      EXPECT_EQ(blockNames(m), expected) << c.what << " under " << passes[p];
    }
  }
}

// Blocks whose handler counts on the base rule for the late flag, and the
// difference between the simple and the aggressive passes.
class ProbeDeadBlockHandler : public vorsk::DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  // Overrides just the form without the late flag. The using declaration keeps the two-argument
  // form visible, which this override would otherwise hide, and that inherited form decides what
  // the late flag does.
  bool isImmortal(const vorsk::Block& block) const override { return block.getName()->toString() == "keep"; }
};

TEST_F(CommonBlocksTest, SimpleAndAggressivePassesDifferOnLoopsAndChains) {
  // The block class takes over the new handler and deletes it, so the test keeps no pointer to it.
  ctx->getBlockClass(str("probeBlock"))->registerHandler(typeid(vorsk::DeadBlockHandler), new ProbeDeadBlockHandler, true);
  // The same model is built anew for each pass, because a pass changes the one it runs on.
  auto build = [&](const std::string& name) {
    vorsk::Model* m = model(name);
    // A chain c0 -> c1 -> c2 read by nothing, named against the data flow.
    std::vector<vorsk::Block*> chain = blockChain(m, "z", 3, {test_design::kNoneBlock});
    // The last block of the chain has an output that nobody reads. Once it is removed its
    // predecessor loses its last reader, and so on, so a single run must carry on until the whole
    // chain is gone.
    wire(chain.back(), "out");
    // A loop a -> b -> a, and d read only by the loop.
    vorsk::Block* a = block(m, "a", test_design::kNoneBlock);
    vorsk::Block* b = block(m, "b", test_design::kNoneBlock);
    vorsk::Block* d = block(m, "d", test_design::kNoneBlock);
    connect(wire(a, "out"), b, "in");
    connect(wire(b, "out"), a, "in");
    // d is not part of the loop, but it has a reader as long as a exists.
    connect(wire(d, "out"), a, "d");
    // keep is immortal under the base late rule and is fed by f.
    vorsk::Block* keep = block(m, "keep", "probeBlock");
    vorsk::Block* f = block(m, "f", test_design::kNoneBlock);
    connect(wire(f, "out"), keep, "in");
    return m;
  };
  vorsk::Model* simple = build("simple");
  runPass("DeadBlockPass");
  // The simple pass drops blocks whose outputs have no reader. That clears the chain, but a and b
  // read each other and so keep themselves and d alive. f stays because keep reads it.
  EXPECT_EQ(blockNames(simple), (std::vector<std::string>{"a", "b", "d", "f", "keep"}));
  vorsk::Model* aggressive = build("aggressive");
  runPass("AggressiveDeadBlockPass");
  // Here having a reader is not enough: a block must lead to an immortal one. The loop and d do
  // not, while f feeds keep.
  EXPECT_EQ(blockNames(aggressive), (std::vector<std::string>{"f", "keep"}));
  vorsk::Model* late = build("late");
  runPass("DeadBlockLatePass");
  // Under the late flag keep is no longer immortal. Its output feeds nothing, so it goes and f
  // follows, while the loop still holds out against the simple pass.
  EXPECT_EQ(blockNames(late), (std::vector<std::string>{"a", "b", "d"}));
  vorsk::Model* lateAggressive = build("lateAggressive");
  runPass("AggressiveDeadBlockLatePass");
  // With no immortal block left and loops no longer protected, nothing remains.
  EXPECT_TRUE(blockNames(lateAggressive).empty());
}

TEST_F(CommonBlocksTest, DeadBlockHandlerBaseRulesAndPassFlags) {
  vorsk::Model* m = model("top");
  vorsk::Block* b = block(m, "b");
  // The handlers are called directly here, without a pass, to fix what each of the two forms of
  // isImmortal answers.
  const vorsk::DeadBlockHandler base;
  EXPECT_FALSE(base.isImmortal(*b));
  EXPECT_FALSE(base.isImmortal(*b, false));
  const vi::UnDeadBlockHandler unDead;
  EXPECT_TRUE(unDead.isImmortal(*b, false));
  // The flag is true for a late pass, and this is where the handler gives its block up.
  EXPECT_FALSE(unDead.isImmortal(*b, true));
  const vi::VeryUnDeadBlockHandler veryUnDead;
  EXPECT_TRUE(veryUnDead.isImmortal(*b, true));
  // This handler answers true only when asked with the flag. Asked without it, it gives the base
  // answer, false.
  EXPECT_FALSE(veryUnDead.isImmortal(*b));

  EXPECT_FALSE(vorsk::DeadBlockPass().isLatePass());
  EXPECT_TRUE(vorsk::DeadBlockLatePass().isLatePass());
  EXPECT_FALSE(vorsk::AggressiveDeadBlockPass().isLatePass());
  EXPECT_TRUE(vorsk::AggressiveDeadBlockLatePass().isLatePass());
  for (const std::string name :
       {"DeadBlockPass", "DeadBlockLatePass", "AggressiveDeadBlockPass", "AggressiveDeadBlockLatePass"}) {
    // Must stop the test when the name is not registered, since at() below would throw.
    ASSERT_EQ(vorsk::internal::passFactoryRegistry().count(name), 1u) << name;
    // The factory returns a raw pointer that the caller owns.
    std::unique_ptr<vorsk::Pass> pass(vorsk::internal::passFactoryRegistry().at(name)());
    EXPECT_EQ(pass->getName(), name);
  }
}

// ---------------------------------------------------------------- type rules

TEST_F(CommonBlocksTest, UnsupportedBlockTypesItsNamedPortsAndWires) {
  vorsk::Model* m = model("top");
  vorsk::Block* u = block(m, "u", &vorsk::A_UNSUPPORTED_BLOCK);
  // The sources have no type of their own, so a type seen on p1 can only come from the block's
  // parameters.
  connect(sourceWire(m, "s1", ""), u, "p1");
  connect(sourceWire(m, "s2", ""), u, "p2");
  wire(u, "w1");
  wire(u, "w2");
  // The parameter's key is a pair of tag and name. The tag says whether a port or a wire is meant,
  // and the name says which one.
  u->setParam(vorsk::PureTupleValue::get(key(vorsk::A_UNSUPPORTED_PORTKEY), str("p1"), ctx), type("s8.4"));
  u->setParam(vorsk::PureTupleValue::get(key(vorsk::A_UNSUPPORTED_WIREKEY), str("w2"), ctx), type("v3:u1.0"));
  // The temporary result of the type run lasts until the end of this statement. That is enough,
  // because typeLines hands back strings.
  const std::vector<std::string> typed = typeLines(*runTypePasses().types, *m);
  EXPECT_EQ(test_design::typeOf(typed, "port u.p1"), "s8.4");
  // p2 and w1 have no entry in the parameters, so they stay untyped, shown as "-", and do not
  // borrow the type of their neighbour.
  EXPECT_EQ(test_design::typeOf(typed, "port u.p2"), "-");
  EXPECT_EQ(test_design::typeOf(typed, "wire u.w1"), "-");
  EXPECT_EQ(test_design::typeOf(typed, "wire u.w2"), "v3:u1.0");
}

TEST_F(CommonBlocksTest, InputOutputAndModelBlocksPassTypesBothWays) {
  vorsk::Model* sub = model("sub");
  vorsk::Block* in = inputBlock(sub, "in", {"a", "b"});
  vorsk::Block* out = outputBlock(sub, "out");
  // This makes a path right through the model, so a type given outside at port a can come out
  // again at wire x.
  connect(in->getWire(str("a")), out, "x");
  // b is typed by its reader inside the model, and that type reaches the
  // model block's port and the outer source from inside.
  vorsk::Block* sink = block(sub, "sink", test_design::kSourceBlock);
  sink->setParam(str(test_design::kSourcePortTypeParam), type("u4.0"));
  connect(in->getWire(str("b")), sink, "in");

  vorsk::Model* top = model("top");
  setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  vorsk::Block* mb = modelBlock(top, "mb", sub);
  connect(sourceWire(top, "src", "s8.4"), mb, "a");
  // The outer source is untyped, so any type found on port b must have come from inside the model.
  connect(sourceWire(top, "other", ""), mb, "b");
  vorsk::Block* reader = block(top, "reader", test_design::kPassBlock);
  connect(wire(mb, "x"), reader, "in");
  wire(reader, "out");

  // Kept in a variable because the types are read twice, once for the outer and once for the inner
  // model.
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> outer = typeLines(*run.types, *top);
  EXPECT_EQ(test_design::typeOf(outer, "port mb.a"), "s8.4");
  // The type s8.4 travels from src to port a of mb, to the inner wire in.a, to port out.x, back
  // out to wire x of mb and on to the reader.
  EXPECT_EQ(test_design::typeOf(outer, "wire mb.x"), "s8.4");
  EXPECT_EQ(test_design::typeOf(outer, "wire reader.out"), "s8.4");
  // The other direction: u4.0 starts at the port of sink, goes back to the inner wire in.b and
  // from there out to port b of mb.
  EXPECT_EQ(test_design::typeOf(outer, "port mb.b"), "u4.0");
  // The inner types are read for the instance of sub reached through mb, so the path to that block
  // has to be given.
  const std::vector<std::string> inner = typeLines(*run.types, *sub, {mb});
  EXPECT_EQ(test_design::typeOf(inner, "wire in.a"), "s8.4");
  EXPECT_EQ(test_design::typeOf(inner, "port out.x"), "s8.4");
  EXPECT_EQ(test_design::typeOf(inner, "wire in.b"), "u4.0");
}

TEST_F(CommonBlocksTest, TerminalTakesPortZeroOrItsFirstTypedWire) {
  vorsk::Model* m = model("top");
  // With port 0: every wire gets its type.
  vorsk::Block* t1 = block(m, "t1", &vorsk::A_TERMINAL_BLOCK);
  // The key of this port is the integer 0, not a string.
  connect(sourceWire(m, "s", "s8.4"), t1, 0);
  for (const char* w : {"a", "b"}) {
    vorsk::Block* r = block(m, std::string("r1") + w, test_design::kPassBlock);
    connect(wire(t1, w), r, "in");
  }
  // Without port 0: the first wire whose reader knows a type gives it to
  // all (the wires are a, b, c in order; a's reader knows nothing).
  vorsk::Block* t2 = block(m, "t2", &vorsk::A_TERMINAL_BLOCK);
  // This port has a type, u2.0, but not the key 0, so its type must not reach the wires.
  connect(sourceWire(m, "q", "u2.0"), t2, "notZero");
  const std::vector<std::pair<const char*, const char*>> readers = {{"a", ""}, {"b", "s3.1"}, {"c", "u7.0"}};
  for (const auto& [w, t] : readers) {
    // A source block serves as a reader here, because its port can ask for a type through a
    // parameter. An empty string in the table leaves the parameter out, and that reader knows no
    // type.
    vorsk::Block* r = block(m, std::string("r2") + w, test_design::kSourceBlock);
    if (*t) r->setParam(str(test_design::kSourcePortTypeParam), type(t));
    connect(wire(t2, w), r, "in");
  }
  const std::vector<std::string> typed = typeLines(*runTypePasses().types, *m);
  EXPECT_EQ(test_design::typeOf(typed, "port t1.0"), "s8.4");
  EXPECT_EQ(test_design::typeOf(typed, "wire t1.a"), "s8.4");
  EXPECT_EQ(test_design::typeOf(typed, "wire t1.b"), "s8.4");
  EXPECT_EQ(test_design::typeOf(typed, "wire t2.a"), "s3.1");
  // b and c ask for different types, and b comes first, so s3.1 wins over u7.0.
  EXPECT_EQ(test_design::typeOf(typed, "wire t2.b"), "s3.1");
  // c is given the same type; its reader's own request stays on its port.
  EXPECT_EQ(test_design::typeOf(typed, "wire t2.c"), "s3.1");
  EXPECT_EQ(test_design::typeOf(typed, "port r2c.in"), "u7.0");
  EXPECT_EQ(test_design::typeOf(typed, "port t2.notZero"), "u2.0");
}

TEST_F(CommonBlocksTest, InterfaceBlocksImposeDeclaredWireTypesAndTakeTheirInputs) {
  vorsk::Model* m = model("top");
  for (const vorsk::StaticString* kind : {&vorsk::A_HIDDEN_IFACE_BLOCK, &vorsk::A_EXT_IFACE_BLOCK}) {
    const std::string name = kind == &vorsk::A_HIDDEN_IFACE_BLOCK ? "hidden" : "ext";
    vorsk::Block* b = block(m, name, kind);
    connect(sourceWire(m, name + "_src", "s5.2"), b, "in");
    vorsk::Block* r = block(m, name + "_reader", test_design::kPassBlock);
    // The reader passes on what it receives, so its output shows that the imposed type reaches
    // blocks further down.
    connect(wire(b, "out"), r, "in");
    wire(r, "out");
    // Both tags are set; only the block's own one counts.
    b->setParam(vorsk::PureTupleValue::get(key(vorsk::A_HIDDEN_IFACE_TYPE_KEY_WIRE), str("out"), ctx), type("u3.0"));
    // The two tags carry different types, so the result tells which one was read: u3.0 for the
    // hidden block and s9.0 for the external one.
    b->setParam(vorsk::PureTupleValue::get(key(vorsk::A_EXT_IFACE_TYPE_KEY_WIRE), str("out"), ctx), type("s9.0"));
  }
  const std::vector<std::string> typed = typeLines(*runTypePasses().types, *m);
  EXPECT_EQ(test_design::typeOf(typed, "wire hidden.out"), "u3.0");
  EXPECT_EQ(test_design::typeOf(typed, "wire hidden_reader.out"), "u3.0");
  // No type is declared for the input, so the port takes that of its source.
  EXPECT_EQ(test_design::typeOf(typed, "port hidden.in"), "s5.2");
  EXPECT_EQ(test_design::typeOf(typed, "wire ext.out"), "s9.0");
  EXPECT_EQ(test_design::typeOf(typed, "port ext.in"), "s5.2");
}

// ---------------------------------------------------------------- domains

TEST_F(CommonBlocksTest, DomainsStayAtIndependentPortsAndPassThroughTerminals) {
  vorsk::Model* m = model("top");
  for (const vorsk::StaticString* kind : {&vorsk::A_INPUT_BLOCK, &vorsk::A_OUTPUT_BLOCK, &vorsk::A_MODEL_BLOCK,
                                          &vorsk::A_HIDDEN_IFACE_BLOCK, &vorsk::A_EXT_IFACE_BLOCK,
                                          &vorsk::A_TERMINAL_BLOCK}) {
    // All the blocks share one model, so the kind's own string serves as a name that does not
    // clash.
    vorsk::Block* b = block(m, kind->getString(), kind);
    connect(sourceWire(m, kind->getString() + "_s1", ""), b, "x");
    connect(sourceWire(m, kind->getString() + "_s2", ""), b, "y");
    // Wire x has the same name as port x, while port y and wire z have no namesake. Matching by
    // name and not matching at all thus give different results.
    vorsk::Wire* x = wire(b, "x");
    wire(b, "z");
    const vorsk::DomainPropagationHandler* handler = b->getHandler<vorsk::DomainPropagationHandler>();
    ASSERT_NE(handler, nullptr) << kind->getString();
    // The handler is asked directly, without running domain inference, once from a port and once
    // from a wire.
    const std::vector<vorsk::DomainPoint> fromPort = handler->propagateFromPoint(vorsk::DomainPoint(*b->getPort(str("x")), {}));
    const std::vector<vorsk::DomainPoint> fromWire = handler->propagateFromPoint(vorsk::DomainPoint(*x, {}));
    if (kind == &vorsk::A_TERMINAL_BLOCK) {
      // Name for name: port x with wire x; port y and wire z have no partner.
      ASSERT_EQ(fromPort.size(), 1u);
      EXPECT_TRUE(fromPort[0] == vorsk::DomainPoint(*x, {}));
      ASSERT_EQ(fromWire.size(), 1u);
      EXPECT_TRUE(fromWire[0] == vorsk::DomainPoint(*b->getPort(str("x")), {}));
      // A point without a namesake leads nowhere, and the answer is an empty list.
      EXPECT_TRUE(handler->propagateFromPoint(vorsk::DomainPoint(*b->getPort(str("y")), {})).empty());
    } else {
      // For the other kinds even the port and the wire that share the name x are unrelated, so a
      // domain at one says nothing about the other.
      EXPECT_TRUE(fromPort.empty()) << kind->getString();
      EXPECT_TRUE(fromWire.empty()) << kind->getString();
    }
  }
}

} // namespace
