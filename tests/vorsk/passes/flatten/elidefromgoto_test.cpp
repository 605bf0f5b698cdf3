// Goto and from elision: every consumer of a resolved from block reads, as
// the hierarchy resolver follows it, the wire that fed the goto; routes
// through new model ports carry the names of their tag kind; the reports of
// gotos and froms that cannot be resolved, each leaving its block.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hierarchy_oracle.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/interfaces/buswiringpass.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/flatten/elidefromgotopass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace elidefromgoto_test {

using hierarchy_oracle::Chain;
using hierarchy_oracle::HierarchyResolver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Checks goto and from elision by comparing drivers instead of the exact blocks produced. A test
// builds models with goTo, from and reader, records through expect what feeds a goto, runs the
// pass, and lets check ask a new resolver whether the readers now end at that same driver. The
// recording has to come before run(), since resolved gotos are deleted. Chains list the model
// blocks from the top model down to the model in question, and an empty chain stands for the top
// itself. Report cases come from a table with one design per row, and the last test runs the pass
// on the output of the bus wiring pass.
class GotoTest : public test_design::DesignTest {
protected:
  // A source block driving "out".
  Wire* source(Model* m, const std::string& name) { return wire(block(m, name, "sourceBlock"), "out"); }
  // A null wire leaves the goto without an input port and a null tag type leaves that parameter
  // out; the report tests use both to build incomplete gotos.
  Block* goTo(Model* m, const std::string& name, Wire* in, const std::string& tag,
              const StaticString* tagType = &A_GOTO_TAG_TYPE_LOCAL) {
    Block* g = block(m, name, &A_GOTO_BLOCK);
    if (in) connect(in, g, A_GOTO_PORT_IN.getString());
    g->setParam(key(A_GOTO_TAG), pv(tag));
    if (tagType) setParam(g, A_GOTO_TAG_TYPE, *tagType);
    return g;
  }
  // The output wire is created here because fromWire only looks it up. A from block without that
  // wire has to be built by hand with block().
  Block* from(Model* m, const std::string& name, const std::string& tag) {
    Block* f = block(m, name, &A_FROM_BLOCK);
    Wire::create(*f, key(A_FROM_WIRE_OUT));
    f->setParam(key(A_GOTO_TAG), pv(tag));
    return f;
  }
  Wire* fromWire(Block* f) { return f->getWire(key(A_FROM_WIRE_OUT)); }
  // A consumer of the from block's output.
  Block* reader(Model* m, const std::string& name, Block* f) {
    Block* r = block(m, name, "readerBlock");
    connect(fromWire(f), r, "in");
    return r;
  }
  // A scope declaration is a model parameter whose key is the pair of the scoped tag type and the
  // tag, so one model can declare several tags. Tests see a used declaration disappear through
  // param_size().
  void declareScope(Model* m, const std::string& tag) {
    m->setParam(PureValueRef(PureTupleValue::get(key(A_GOTO_TAG_TYPE_SCOPED), pv(tag), ctx)), key(A_TRUE));
  }
  // A model instantiated by the parent through a model block named like it.
  Model* child(Model* parent, const std::string& name) {
    // The suffix _i is what ref() searches for, so chains can be written with ref() only for
    // models instantiated through this helper.
    Model* m = model(name);
    modelBlock(parent, name + "_i", m);
    return m;
  }
  void run() {
    PassScheduler scheduler;
    scheduler.addPass(ElideFromGotoPass::sName);
    scheduler.apply(design);
  }

  // What the resolver finds for a reader's "in" and for a goto's input, by
  // "chain|block" keys recorded before the run.
  struct Expectation {
    // The reader and the model blocks in the chain are kept as pointers, so they must outlive the
    // run; the driver is kept as text because the goto it was read from does not.
    Block* reader;
    Chain chain;
    std::string driver;
  };
  // The reader reads, after the run, what the goto's input reads now.
  Expectation expect(Block* readerBlock, const Chain& readerChain, Block* gotoBlock, const Chain& gotoChain) {
    return Expectation{readerBlock, readerChain,
                       HierarchyResolver(design).driverOf(*gotoBlock->getPort(key(A_GOTO_PORT_IN)), gotoChain)};
  }
  void check(const std::vector<Expectation>& expectations) {
    // The resolver is made after the run, on the edited design, so it follows the new ports and
    // wires.
    HierarchyResolver after(design);
    for (const Expectation& e : expectations)
      EXPECT_EQ(after.driverOf(*e.reader->getPort(str("in")), e.chain), e.driver)
          << text(e.reader->getName()) << " in " << hierarchy_oracle::chainPath(e.chain);
    // Equal drivers alone could hide a broken reference elsewhere, so the links between models are
    // checked as well.
    EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  }
  int countOf(const StaticString& type) {
    int count = 0;
    // Block types are compared by pointer, which works because equal keys are one interned value.
    for (const Model& m : design)
      for (const Block& b : m)
        if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) == key(type).get_ptr()) ++count;
    return count;
  }
  // On a model block the wires are the outputs of the instantiated model and the ports its inputs.
  // Interface blocks inside the model are the other way round: an output block has ports and an
  // input block has wires.
  std::vector<std::string> names(const Block& b, bool wires) {
    std::vector<std::string> result;
    if (wires)
      for (const Wire& w : b) result.push_back(text(w.getName()));
    else
      for (const Port& p : b.ports()) result.push_back(text(p.getName()));
    return result;
  }
  Block* blockOf(Model* m, const std::string& name) { return m->getBlock(pv(name)); }
  Block* ref(Model* parent, Model* m) { return parent->getBlock(str(text(m->getName()) + "_i")); }
  // Clearing the listener drops the reports of the first run, so a test has to check those before
  // it calls this.
  void expectIdempotent() {
    const std::string once = test_design::designXml(design);
    listener.clear();
    run();
    EXPECT_EQ(test_design::designXml(design), once);
  }
};

TEST_F(GotoTest, ALocalPairInOneModelBecomesAWireWithoutNewPorts) {
  Model* top = model("top");
  Model* sub = child(top, "sub");
  Block* g = goTo(sub, "g", source(sub, "s"), "t");
  Block* f1 = from(sub, "f1", "t");
  Block* f2 = from(sub, "f2", "t");
  Block* r1 = reader(sub, "r1", f1);
  Block* r2 = reader(sub, "r2", f2);
  const Chain chain{ref(top, sub)};
  std::vector<Expectation> e{expect(r1, chain, g, chain), expect(r2, chain, g, chain)};
  run();
  check(e);
  // Spelling the driver out guards against a resolver that gives the same wrong answer before and
  // after. The text is the chain of model blocks followed by block and wire, here s.out inside
  // sub_i.
  EXPECT_EQ(e[0].driver, "sub_i/s.out");
  EXPECT_EQ(countOf(A_GOTO_BLOCK) + countOf(A_FROM_BLOCK), 0);
  // A pair within one model needs no detour through the parent, so the model block stays without
  // ports and wires.
  EXPECT_THAT(names(*ref(top, sub), false), IsEmpty());
  EXPECT_THAT(names(*ref(top, sub), true), IsEmpty());
  EXPECT_THAT(listener.ids(), IsEmpty());
  expectIdempotent();
}

TEST_F(GotoTest, ALocalTagServesNoOtherModelButAGlobalOneOfTheSameTagDoes) {
  Model* top = model("top");
  Model* sub = child(top, "sub");
  goTo(top, "g", source(top, "s"), "t");
  Block* lonely = from(sub, "f", "t");
  reader(sub, "r", lonely);
  run();
  EXPECT_THAT(listener.lines(), ElementsAre("FROM_UNKNOWN_TAG{block=[/sub/f],tag=t}"));
  EXPECT_EQ(countOf(A_FROM_BLOCK), 1);

  // The same with a global goto of the tag as well: the from takes it.
  listener.clear();
  // The from that could not be resolved is still in sub with its reader r, so a second run can
  // serve it as soon as a global goto offers the tag.
  Block* g2 = goTo(top, "g2", source(top, "s2"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* r = sub->getBlock(str("r"));
  std::vector<Expectation> e{expect(r, {ref(top, sub)}, g2, {})};
  run();
  check(e);
  EXPECT_EQ(e[0].driver, "s2.out");
  EXPECT_THAT(listener.ids(), IsEmpty());
}

TEST_F(GotoTest, ALocalGotoInTheFromsModelWinsOverScopedAndGlobalOnes) {
  Model* top = model("top");
  declareScope(top, "t");
  Model* sub = child(top, "sub");
  // The three gotos share one tag and differ in their sources, so the driver's name tells which
  // goto was chosen.
  goTo(top, "gs", source(top, "ss"), "t", &A_GOTO_TAG_TYPE_SCOPED);
  goTo(top, "gg", source(top, "sg"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* local = goTo(sub, "gl", source(sub, "sl"), "t");
  Block* r = reader(sub, "r", from(sub, "f", "t"));
  const Chain chain{ref(top, sub)};
  std::vector<Expectation> e{expect(r, chain, local, chain)};
  run();
  check(e);
  EXPECT_EQ(e[0].driver, "sub_i/sl.out");
}

TEST_F(GotoTest, AGlobalTagIsRoutedUpAndDownThroughNewPortsAndInterfaceBlocks) {
  // top -> a -> a2 holds the goto; top -> b -> b2 holds the from. a has an
  // output block already, b an input block; the others get new ones.
  Model* top = model("top");
  Model* a = child(top, "a");
  Model* a2 = child(a, "a2");
  Model* b = child(top, "b");
  Model* b2 = child(b, "b2");
  outputBlock(a, "aOut");
  inputBlock(b, "bIn", {});
  Block* g = goTo(a2, "g", source(a2, "s"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* f = from(b2, "f", "t");
  Block* r1 = reader(b2, "r1", f);
  // A second from of the tag in b shares the ports made for the first.
  Block* r2 = reader(b, "r2", from(b, "f2", "t"));
  // The two chains part at top. The signal has to climb out of a2 and a, cross over in top, and
  // then descend through b into b2.
  const Chain gotoChain{ref(top, a), ref(a, a2)};
  const Chain fromChain{ref(top, b), ref(b, b2)};
  std::vector<Expectation> e{expect(r1, fromChain, g, gotoChain), expect(r2, {ref(top, b)}, g, gotoChain)};
  run();
  check(e);
  EXPECT_EQ(e[0].driver, "a_i/a2_i/s.out");
  // The parts after the word route are the tag kind, the model that holds the goto, and the tag.
  // Naming the goto's model lets each level of the route use the same port name.
  const std::string route = "(route global a2 t)";
  // Up: a2 gets a new "output" block, a uses its own.
  ASSERT_NE(blockOf(a2, "output"), nullptr);
  EXPECT_THAT(names(*blockOf(a2, "output"), false), ElementsAre(route));
  EXPECT_THAT(names(*blockOf(a, "aOut"), false), ElementsAre(route));
  // No block called output appears in a, because the existing aOut is found by its kind and not by
  // its name.
  EXPECT_EQ(blockOf(a, "output"), nullptr);
  EXPECT_THAT(names(*ref(a, a2), true), ElementsAre(route));
  EXPECT_THAT(names(*ref(top, a), true), ElementsAre(route));
  // Down: b uses its input block, b2 gets a new "input" block.
  EXPECT_THAT(names(*ref(top, b), false), ElementsAre(route));
  EXPECT_THAT(names(*blockOf(b, "bIn"), true), ElementsAre(route));
  EXPECT_THAT(names(*ref(b, b2), false), ElementsAre(route));
  ASSERT_NE(blockOf(b2, "input"), nullptr);
  EXPECT_THAT(names(*blockOf(b2, "input"), true), ElementsAre(route));
  EXPECT_EQ(countOf(A_GOTO_BLOCK) + countOf(A_FROM_BLOCK), 0);
  expectIdempotent();
}

TEST_F(GotoTest, RoutePortsCarryTheNameOfEachTagKind) {
  struct Row {
    const StaticString* kind;
    const char* declaredIn;  // a scope declaration on the top, or none
    std::string route;
  };
  // The goto block is called goto and its model g, so the g in the expected names can only come
  // from the model. Bus tags get the bare tag as port name, with no route tuple around it.
  const std::vector<Row> rows{
      {&A_GOTO_TAG_TYPE_GLOBAL, nullptr, "(route global g t)"},
      {&A_GOTO_TAG_TYPE_SCOPED, "top", "(route scoped g t)"},
      {&A_GOTO_TAG_TYPE_BUS, nullptr, "t"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind->getString());
    while (design.begin() != design.end()) delete &*design.begin();
    Model* top = model("top");
    if (row.declaredIn) declareScope(top, "t");
    Model* gm = child(top, "g");
    Model* fm = child(top, "f");
    Block* g = goTo(gm, "goto", source(gm, "s"), "t", row.kind);
    Block* r = reader(fm, "r", from(fm, "from", "t"));
    // Goto and from sit in sibling models, so each row needs exactly one output on one model block
    // and one input on the other.
    std::vector<Expectation> e{expect(r, {ref(top, fm)}, g, {ref(top, gm)})};
    run();
    check(e);
    EXPECT_THAT(names(*ref(top, gm), true), ElementsAre(row.route));
    EXPECT_THAT(names(*ref(top, fm), false), ElementsAre(row.route));
    // The scope declaration that was used is gone.
    EXPECT_EQ(top->param_size(), 0u);
  }
  // Nothing clears the listener between rows, so this one check covers the reports of all three.
  EXPECT_THAT(listener.ids(), IsEmpty());
}

TEST_F(GotoTest, AScopedGotoWithoutDeclarationTakesTheTopOfItsChain) {
  Model* top = model("top");
  Model* mid = child(top, "mid");
  Model* low = child(mid, "low");
  Block* g = goTo(low, "g", source(low, "s"), "t", &A_GOTO_TAG_TYPE_SCOPED);
  Block* r = reader(mid, "r", from(mid, "f", "t"));
  // With no declaration the scope reaches up to top, so mid lies inside it even though it is above
  // the model that holds the goto.
  std::vector<Expectation> e{expect(r, {ref(top, mid)}, g, {ref(top, mid), ref(mid, low)})};
  run();
  check(e);
  EXPECT_THAT(listener.ids(), IsEmpty());
}

TEST_F(GotoTest, NestedScopesResolveAgainstTheNearestDeclaration) {
  // outer declares t and holds a scoped goto; inner (below outer) declares
  // t again with a goto of its own. A from in inner's child sees inner's;
  // a from in outer's other child sees outer's.
  Model* top = model("top");
  Model* outer = child(top, "outer");
  Model* inner = child(outer, "inner");
  Model* deep = child(inner, "deep");
  Model* side = child(outer, "side");
  declareScope(outer, "t");
  declareScope(inner, "t");
  Block* gOuter = goTo(outer, "g", source(outer, "so"), "t", &A_GOTO_TAG_TYPE_SCOPED);
  Block* gInner = goTo(inner, "g", source(inner, "si"), "t", &A_GOTO_TAG_TYPE_SCOPED);
  Block* rDeep = reader(deep, "r", from(deep, "f", "t"));
  Block* rSide = reader(side, "r", from(side, "f", "t"));
  const Chain outerChain{ref(top, outer)};
  const Chain innerChain{ref(top, outer), ref(outer, inner)};
  // Both gotos have the same block name and tag. Only the chains and the sources so and si tell
  // them apart, so a mix-up would show in the driver text.
  std::vector<Expectation> e{expect(rDeep, {ref(top, outer), ref(outer, inner), ref(inner, deep)}, gInner, innerChain),
                             expect(rSide, {ref(top, outer), ref(outer, side)}, gOuter, outerChain)};
  run();
  check(e);
  EXPECT_EQ(e[0].driver, "outer_i/inner_i/si.out");
  EXPECT_EQ(e[1].driver, "outer_i/so.out");
  // Each declaration served a goto of its own, so both are removed.
  EXPECT_EQ(outer->param_size(), 0u);
  EXPECT_EQ(inner->param_size(), 0u);
}

TEST_F(GotoTest, AFromThatDrivesAGotoResolvesInEitherOrder) {
  // Re-publication: s -> goto a (in sub); from a -> goto b; from b ->
  // reader. The names put the chained from before or after the final one.
  for (const bool chainedFirst : {true, false}) {
    SCOPED_TRACE(chainedFirst ? "chained from first" : "chained from last");
    while (design.begin() != design.end()) delete &*design.begin();
    Model* top = model("top");
    Model* sub = child(top, "sub");
    Block* g = goTo(sub, "ga", source(sub, "s"), "a", &A_GOTO_TAG_TYPE_GLOBAL);
    Block* chained = from(top, chainedFirst ? "f0" : "f9", "a");
    goTo(top, "gb", fromWire(chained), "b", &A_GOTO_TAG_TYPE_GLOBAL);
    Block* r = reader(top, "r", from(top, "f5", "b"));
    // The expectation is taken from ga and not from gb, the goto the reader's tag names: before
    // the run gb is fed by the chained from, a block that will be gone. If the final from is
    // resolved first, its reader hangs on the chained from for a while and must be moved on when
    // that one is resolved; in the other order it is the input of gb that must already have moved.
    std::vector<Expectation> e{expect(r, {}, g, {ref(top, sub)})};
    run();
    check(e);
    EXPECT_EQ(e[0].driver, "sub_i/s.out");
    EXPECT_EQ(countOf(A_GOTO_BLOCK) + countOf(A_FROM_BLOCK), 0);
    EXPECT_THAT(listener.ids(), IsEmpty());
  }
}

TEST_F(GotoTest, AFromThatFeedsTwoGotosUpdatesBoth) {
  Model* top = model("top");
  Model* sub = child(top, "sub");
  Block* g = goTo(top, "g", source(top, "s"), "a", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* f = from(sub, "f", "a");
  // Two gotos hang on the one output of f. When f is resolved both inputs have to move to the new
  // wire, or one of them would be left reading a deleted block.
  goTo(sub, "gb", fromWire(f), "b", &A_GOTO_TAG_TYPE_GLOBAL);
  goTo(sub, "gc", fromWire(f), "c", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* rb = reader(top, "rb", from(top, "zb", "b"));
  Block* rc = reader(top, "rc", from(top, "zc", "c"));
  // The signal starts in top, is read in sub and published again from there, so both readers have
  // to be traced back through sub to s in top.
  std::vector<Expectation> e{expect(rb, {}, g, {}), expect(rc, {}, g, {})};
  run();
  check(e);
  EXPECT_EQ(e[1].driver, "s.out");
  EXPECT_EQ(countOf(A_FROM_BLOCK), 0);
}

TEST_F(GotoTest, AFromThatResolvesToItsOwnOutputIsReportedAndStays) {
  Model* top = model("top");
  Block* f = from(top, "f", "t");
  // The goto takes its input from f and carries the tag that f asks for, so following the tag from
  // f leads back to the output of f.
  goTo(top, "g", fromWire(f), "t");
  Block* r = reader(top, "r", from(top, "other", "t"));
  run();
  EXPECT_THAT(listener.lines(), ElementsAre("FROM_RESOLVES_TO_ITSELF{block=[/top/f],tag=t}"));
  // The pointer comparison shows that f is the same block as before, not a new one with its name.
  // The from called other can be resolved, to the output of f, and is not reported.
  EXPECT_EQ(top->getBlock(str("f")), f);
  // The other from reads the one that stays.
  EXPECT_EQ(text(r->getPort(str("in"))->getWire().getBlock().getName()), "f");
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

TEST_F(GotoTest, AFromInAModelWithoutUniqueAncestryStaysEvenForALocalTag) {
  Model* top = model("top");
  Model* shared = model("shared");
  // Two model blocks refer to shared, so no single chain leads to it.
  modelBlock(top, "one", shared);
  modelBlock(top, "two", shared);
  goTo(shared, "g", source(shared, "s"), "t");
  reader(shared, "r", from(shared, "f", "t"));
  run();
  EXPECT_THAT(listener.lines(), ElementsAre("FROM_NO_REFCHAIN{model=[/shared]}"));
  // The pair could have been joined inside the model without any route, yet the from stays. The
  // goto is removed all the same, and the report names the model instead of the from block.
  EXPECT_EQ(countOf(A_FROM_BLOCK), 1);
  EXPECT_EQ(countOf(A_GOTO_BLOCK), 0);
}

TEST_F(GotoTest, ADesignOfOneModelResolvesWithoutNewPorts) {
  Model* root = model("root");
  Block* gl = goTo(root, "gl", source(root, "s1"), "l");
  Block* gg = goTo(root, "gg", source(root, "s2"), "g", &A_GOTO_TAG_TYPE_GLOBAL);
  Block* gs = goTo(root, "gs", source(root, "s3"), "s", &A_GOTO_TAG_TYPE_SCOPED);
  Block* gb = goTo(root, "gb", source(root, "s4"), "b", &A_GOTO_TAG_TYPE_BUS);
  std::vector<Expectation> e;
  // One goto, from and reader for each tag kind. The tag letter is also the end of the block
  // names, which keeps them distinct within the one model.
  for (auto [tag, g] : {std::pair{"l", gl}, std::pair{"g", gg}, std::pair{"s", gs}, std::pair{"b", gb}})
    e.push_back(expect(reader(root, std::string("r") + tag, from(root, std::string("f") + tag, tag)), {}, g, {}));
  run();
  check(e);
  // Four sources and four readers are left. An interface block made for a route would raise the
  // count.
  EXPECT_EQ(root->size(), 8u);  // the sources and readers
  EXPECT_THAT(listener.ids(), IsEmpty());
}

TEST_F(GotoTest, AGotoWithAnUnknownTagTypeWorksAsLocalAfterAWarning) {
  Model* top = model("top");
  Block* g = goTo(top, "g", source(top, "s"), "t", nullptr);
  // goTo() left the tag type out so that an unknown value can be set here.
  g->setParam(key(A_GOTO_TAG_TYPE), str("gotoTagTypeOdd"));
  Block* r = reader(top, "r", from(top, "f", "t"));
  std::vector<Expectation> e{expect(r, {}, g, {})};
  run();
  check(e);
  EXPECT_THAT(listener.lines(), ElementsAre("GOTO_BAD_TAG_TYPE{block=[/top/g],tagType=gotoTagTypeOdd}"));
  // Level 1 goes with a goto that is still resolved; the reports that leave a block behind have
  // level 2.
  EXPECT_EQ(listener.messages[0].level, 1);
}

TEST_F(GotoTest, UpwardWalksEndOnACycleOfSingleParents) {
  // cycA and cycB instantiate each other once: their scope and ancestry
  // walks end instead of running round.
  Model* cycA = model("cycA");
  Model* cycB = model("cycB");
  modelBlock(cycA, "toB", cycB);
  modelBlock(cycB, "toA", cycA);
  // Neither model is a top, because each is the child of the other. A walk towards the parents
  // without a stop would never return, and the test would hang instead of failing.
  goTo(cycA, "g", source(cycA, "s"), "t", &A_GOTO_TAG_TYPE_SCOPED);
  reader(cycB, "r", from(cycB, "f", "t"));
  run();
  EXPECT_THAT(listener.ids(), ElementsAre("RECURSIVE_MODEL_REFERENCE", "FROM_NO_REFCHAIN"));
  EXPECT_EQ(countOf(A_FROM_BLOCK), 1);
}

// ---------------------------------------------------------------- reports, one design per row

struct ReportRow {
  // Doubles as the name of the test case, so it has to be unique and may hold only letters, digits
  // and underscores.
  std::string what;
  // Takes the base fixture because GotoReportTest is declared further down. The rows cast back to
  // it, which is valid only because the test body passes a GotoReportTest.
  std::function<void(GotoTest&)> build;
  int level;
  std::string line;
  const StaticString* left;  // the kind of block left in the design, or none
};

// The row functions are lambdas outside the fixture and cannot reach its protected helpers, so the
// using declarations make those helpers public. A row that needs another helper needs its name
// added here.
class GotoReportTest : public GotoTest, public ::testing::WithParamInterface<ReportRow> {
public:
  using GotoTest::block;
  using GotoTest::from;
  using GotoTest::goTo;
  using GotoTest::model;
  using GotoTest::modelBlock;
  using GotoTest::reader;
  using GotoTest::source;
  using GotoTest::child;
  using GotoTest::connect;
  using GotoTest::wire;
  using GotoTest::key;
  using GotoTest::pv;
  using GotoTest::str;
};

// googletest picks this up when it prints a parameter; without it a row would be shown as raw
// bytes.
void PrintTo(const ReportRow& row, std::ostream* os) { *os << row.what; }

// The table is built on the first call, so the instantiation below gets complete rows whatever the
// order of static initialisation.
const std::vector<ReportRow>& reportRows() {
  static const std::vector<ReportRow> rows{
      {"GotoMissingPort",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         f.goTo(f.model("top"), "g", nullptr, "t");
       },
       2, "GOTO_MISSING_PORT{block=[/top/g]}", &A_GOTO_BLOCK},
      {"GotoMissingTag",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         Block* g = f.goTo(top, "g", f.source(top, "s"), "t");
         // An empty value reference takes away the tag that goTo() has just set.
         g->setParam(f.key(A_GOTO_TAG), ValueRefBase<Value>());
       },
       2, "GOTO_MISSING_TAG{block=[/top/g]}", &A_GOTO_BLOCK},
      {"GotoBadTag",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         Block* g = f.goTo(top, "g", f.source(top, "s"), "t");
         g->setParam(f.key(A_GOTO_TAG), *top);  // a node reference is no pure value
       },
       2, "GOTO_BAD_TAG{block=[/top/g],tag=[/top]}", &A_GOTO_BLOCK},
      {"GotoBadTagType",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         // No tag type at all gives the same warning as an unknown one, with the invalid marker as
         // its text. The goto then works as a local one and is removed, so nothing is left.
         f.goTo(top, "g", f.source(top, "s"), "t", nullptr);
       },
       1, "GOTO_BAD_TAG_TYPE{block=[/top/g],tagType=*INVALID*}", nullptr},
      {"FromMissingWire",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         // Built without from(), which would have created the output wire.
         Block* from = f.block(top, "f", &A_FROM_BLOCK);
         from->setParam(f.key(A_GOTO_TAG), f.pv("t"));
       },
       2, "FROM_MISSING_WIRE{block=[/top/f]}", &A_FROM_BLOCK},
      {"FromMissingTag",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Block* from = f.from(f.model("top"), "f", "t");
         from->setParam(f.key(A_GOTO_TAG), ValueRefBase<Value>());
       },
       2, "FROM_MISSING_TAG{block=[/top/f]}", &A_FROM_BLOCK},
      {"FromBadTag",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         Block* from = f.from(top, "f", "t");
         from->setParam(f.key(A_GOTO_TAG), *top);
       },
       2, "FROM_BAD_TAG{block=[/top/f],tag=[/top]}", &A_FROM_BLOCK},
      {"FromUnknownTag",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         f.from(f.model("top"), "f", "(some tag)");
       },
       2, "FROM_UNKNOWN_TAG{block=[/top/f],tag=(some tag)}", &A_FROM_BLOCK},
      {"FromNoRefchain",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         Model* twice = f.model("twice");
         f.modelBlock(top, "a", twice);
         f.modelBlock(top, "b", twice);
         // The goto sits in top, which has a chain, so it is the from's model that stops the
         // resolution. The goto is still removed.
         f.goTo(top, "g", f.source(top, "s"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
         f.from(twice, "f", "t");
       },
       2, "FROM_NO_REFCHAIN{model=[/twice]}", &A_FROM_BLOCK},
      {"GotoNoRefchain",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* top = f.model("top");
         Model* twice = f.model("twice");
         f.modelBlock(top, "a", twice);
         f.modelBlock(top, "b", twice);
         // The reverse of the row before: the report names the goto's model, but the block that
         // stays is the from in top.
         f.goTo(twice, "g", f.source(twice, "s"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
         f.from(top, "f", "t");
       },
       2, "GOTO_NO_REFCHAIN{model=[/twice]}", &A_FROM_BLOCK},
      {"FromGotoNoRoute",
       [](GotoTest& t) {
         auto& f = static_cast<GotoReportTest&>(t);
         Model* one = f.model("one");
         Model* two = f.model("two");
         // The global tag is found, but one and two are separate tops with no common ancestor, so
         // no path of ports can join them.
         f.goTo(one, "g", f.source(one, "s"), "t", &A_GOTO_TAG_TYPE_GLOBAL);
         f.from(two, "f", "t");
       },
       2, "FROM_GOTO_NO_ROUTE{fromModel=[/two],gotoModel=[/one]}", &A_FROM_BLOCK},
  };
  return rows;
}

TEST_P(GotoReportTest, ReportsAndLeavesTheBlock) {
  const ReportRow& row = GetParam();
  row.build(*this);
  run();
  // Has to be an assertion that stops the test, because the next lines read the first message.
  ASSERT_EQ(listener.messages.size(), 1u) << ::testing::PrintToString(listener.lines());
  EXPECT_EQ(listener.lines()[0], row.line);
  EXPECT_EQ(listener.messages[0].level, row.level);
  // Together with the count by kind below, a total of one shows that the other kind is gone.
  EXPECT_EQ(countOf(A_GOTO_BLOCK) + countOf(A_FROM_BLOCK), row.left ? 1 : 0);
  if (row.left) {
    EXPECT_EQ(countOf(*row.left), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GotoReportTest, ::testing::ValuesIn(reportRows()),
                         [](const ::testing::TestParamInfo<ReportRow>& info) { return info.param.what; });

// ---------------------------------------------------------------- after the decode-magic bus wiring

TEST_F(GotoTest, TheDecodeMagicFabricSignalsBecomeWiring) {
  // A bus model with an input register read by the design and an output
  // register written by it, in a subsystem of the bus model.
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  setParam(top, A_MERIDEL_MM_INTERFACE_NAME, str("bus"));
  Model* sub = child(top, "sub");
  Block* in = block(sub, "R", &A_MM_REGISTER_BLOCK);
  setParam(in, A_MM_REGISTER_TYPE, A_MM_REGISTER_TYPE_INPUT);
  setParam(in, A_BUS_ACCESS_MODE, A_BUS_ACCESS_READ_WRITE);
  setParam(in, A_BUS_BASE_ADDR, num(1));
  // Bits 7 down to 0 make eight bits, the width of the output type u8.0 set below.
  setParam(in, A_MM_REGISTER_MSB, num(7));
  setParam(in, A_MM_REGISTER_LSB, num(0));
  setParam(in, A_MM_REGISTER_OUTPUT_TYPE, type("u8.0"));
  connect(wire(in, "MDMMregisterWireData"), block(sub, "sink", "sink"), "d");
  Block* out = block(sub, "W", &A_MM_REGISTER_BLOCK);
  setParam(out, A_MM_REGISTER_TYPE, A_MM_REGISTER_TYPE_OUTPUT);
  setParam(out, A_BUS_ACCESS_MODE, A_BUS_ACCESS_READ);
  // A different address from R, which is at 1.
  setParam(out, A_BUS_BASE_ADDR, num(2));
  setParam(out, A_MM_REGISTER_MSB, num(7));
  setParam(out, A_MM_REGISTER_LSB, num(0));
  setParam(out, A_MM_REGISTER_OUTPUT_TYPE, type("u8.0"));
  Block* drv = block(sub, "drv", "driver");
  connect(wire(drv, "d"), out, "MDMMregisterPortData");
  connect(wire(drv, "en"), out, "MDMMregisterPortWriteEn");
  {
    PassScheduler scheduler;
    // The bus wiring runs in a scheduler of its own so that its gotos can be counted before the
    // elision removes them.
    scheduler.addPass("DecodeMagicBusWiringPass");
    scheduler.apply(design);
  }
  // Without gotos at this point the zero count after the run would prove nothing.
  ASSERT_GT(countOf(A_GOTO_BLOCK), 0);
  ASSERT_THAT(listener.ids(), IsEmpty());
  run();
  EXPECT_EQ(countOf(A_GOTO_BLOCK) + countOf(A_FROM_BLOCK), 0);
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  EXPECT_THAT(listener.ids(), IsEmpty());
  // The block that feeds the design's reader now reads the fabric through
  // the new ports.
  HierarchyResolver after(design);
  // Looked up from the sink, a plain block of the design, and not through the register pointer,
  // which may not survive the bus wiring.
  Block& feeding = sub->getBlock(str("sink"))->getPort(str("d"))->getWire().getBlock();
  // With no ports the loop below would pass without checking anything.
  ASSERT_GT(feeding.port_size(), 0u);
  for (const Port& port : feeding.ports()) {
    const std::string driver = after.driverOf(port, {ref(top, sub)});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The path begins with a block in top and not with sub_i, which shows that the signal comes
    // from outside the subsystem.
    EXPECT_EQ(driver.rfind("busSlaveFabric/", 0), 0u) << driver;
  }
}

} // namespace elidefromgoto_test
