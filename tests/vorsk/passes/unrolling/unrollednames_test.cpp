// Names after unrolling: resolving a reference to the ports or wires that
// now stand for it, and rewriting a model's schedule constraints from what
// the unrollers of a pass report.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/unrolling/unroller.h"
#include "vorsk/wire.h"

namespace unrollednames_test {

using vorsk::PureValueRef;
using vorsk::UnrollMappings;
using test_design::indexFromText;

// Fixture for resolving names on a netlist that is built by hand in its unrolled state. No
// unroller runs here, so the names given to wires and parameters must agree with the names in the
// mappings of item, or a resolution would come out empty. resolve() turns one resolution into a
// line of text that the table test compares.
class UnrolledNamesTest : public test_design::DesignTest {
protected:
  // Model m after its input x (a vector of 3) and output y (a complex value)
  // were unrolled, with a model block of child, whose input p and output q
  // were unrolled too, and channel, signal and ordinary blocks.
  UnrolledNamesTest() {
    m = model("m");
    child = model("child");
    in = inputBlock(m, "in", {});
    for (const char* name : {"a", "(x 0)", "(x 1)", "(x 2)"}) vorsk::Wire::create(*in, pv(name));
    vorsk::Block* src = block(m, "src", "sourceBlock");
    wire(src, "re");
    wire(src, "im");
    out = outputBlock(m, "out");
    out->setParam(pv("(y real)"), *wireOf(m, "src.re"));
    out->setParam(pv("(y imag)"), *wireOf(m, "src.im"));
    mb = modelBlock(m, "mb", child);
    // The higher index is set first, here and in the mappings of p below. The expected order (p 0)
    // (p 1) therefore has to come from the indices and not from the order of insertion.
    mb->setParam(pv("(p 1)"), *wireOf(m, "src.re"));
    mb->setParam(pv("(p 0)"), *wireOf(m, "src.im"));
    vorsk::Wire::create(*mb, pv("(q 0)"));
    chin = block(m, "chin", &vorsk::A_CHANNEL_IN_BLOCK);
    wire(chin, "v");
    chout = block(m, "chout", &vorsk::A_CHANNEL_OUT_BLOCK);
    connect(wireOf(m, "chin.v"), chout, "v");
    sin = block(m, "sin", &vorsk::A_SIGNAL_IN_BLOCK);
    wire(sin, "s");
    sout = block(m, "sout", &vorsk::A_SIGNAL_OUT_BLOCK);
    connect(wireOf(m, "sin.s"), sout, "s");
    plain = block(m, "plain", "someBlock");
    wire(plain, "primWireOut");
    plain->setParam(num(0), *wireOf(m, "src.re"));
    // No block is called plain2, so a reference to plain2 can only reach this block through the
    // first part of its name. The same holds for chan below, which differs in being a channel
    // block.
    substitute = vorsk::Block::create(*m, pv("(plain2 vunroll)"));
    substitute->setParam(num(0), *wireOf(m, "src.re"));
    vorsk::Block* channel = vorsk::Block::create(*m, pv("(chan vunroll)"));
    channel->setParam(key(vorsk::A_BLOCK_TYPE), key(vorsk::A_CHANNEL_IN_BLOCK));
    // The wire v exists, so an empty result for chan v cannot be put down to a missing wire. It
    // comes from how the block was looked up.
    vorsk::Wire::create(*channel, str("v"));

    UnrollMappings inputs;
    for (int i = 0; i < 3; ++i)
      inputs.addMapping(str("x"), vorsk::CompoundDecorIndex::createVectorIndex(i), pv("(x " + std::to_string(i) + ")"));
    // The input block has a wire a but no wire a0. Resolving a must therefore give a itself, and a
    // result that followed this mapping would find no wire.
    inputs.addMapping(str("a"), indexFromText("[vector 0]"), str("a0"));
    UnrollMappings outputs;
    // The imaginary part is added before the real part on purpose, because the output case expects
    // (y real) ahead of (y imag).
    outputs.addMapping(str("y"), indexFromText("[complex imaginary]"), pv("(y imag)"));
    outputs.addMapping(str("y"), indexFromText("[complex real]"), pv("(y real)"));
    // Mappings are stored per model. Those of m serve its own input and output blocks, while those
    // of child serve mb, the block in m that refers to child.
    item.setInputUnrollMapping(m, inputs);
    item.setOutputUnrollMapping(m, outputs);
    UnrollMappings childInputs;
    childInputs.addMapping(str("p"), indexFromText("[vector 1]"), pv("(p 1)"));
    childInputs.addMapping(str("p"), indexFromText("[vector 0]"), pv("(p 0)"));
    UnrollMappings childOutputs;
    childOutputs.addMapping(str("q"), indexFromText("[vector 0]"), pv("(q 0)"));
    item.setInputUnrollMapping(child, childInputs);
    item.setOutputUnrollMapping(child, childOutputs);
  }

  // "port|wire <block> <names>" of a resolution, names of wires sorted
  // (the wire set is ordered by identity), ports in list order.
  std::string resolve(const std::string& blockName, bool isPort, const std::string& name, bool withItem) {
    vorsk::UnrolledPortWireNames names(*m, pv(blockName), isPort, pv(name));
    // A null item means that no mappings are available, so just the names present on the block
    // itself can be found.
    names.unrollNames(withItem ? &item : nullptr);
    // The kind is read after unrollNames() because resolution may change it. A reference to port x
    // of the input block starts as a port and ends as a wire, giving "wire in (x 0) (x 1) (x 2)".
    // A dash stands for a block that was not found.
    std::string result = std::string(names.isPort() ? "port " : "wire ") +
                         (names.getBlock() ? text(names.getBlock()->getName()) : "-");
    std::vector<std::string> found;
    // Ports are appended unsorted so that the comparison also checks their order. Sorting them
    // would hide a wrong index order.
    for (const vorsk::Port* p : names.getPortList()) found.push_back(text(p->getName()));
    std::vector<std::string> wires;
    for (const vorsk::Wire* w : names.getWireList()) {
      // Checked for every case that finds wires: the set and isMember() must agree, and each wire
      // must belong to the block that was reported.
      EXPECT_TRUE(names.isMember(w));
      EXPECT_EQ(&w->getBlock(), names.getBlock());
      wires.push_back(text(w->getName()));
    }
    std::sort(wires.begin(), wires.end());
    found.insert(found.end(), wires.begin(), wires.end());
    for (const std::string& f : found) result += " " + f;
    return result;
  }

  vorsk::BoundaryUnrollMappingStateItem item;
  vorsk::Model *m, *child;
  vorsk::Block *in, *out, *mb, *chin, *chout, *sin, *sout, *plain, *substitute;
};

TEST_F(UnrolledNamesTest, ResolutionByBlockKind) {
  struct Case {
    const char* block;
    // The kind that the reference claims. The kind in expected may differ, as boundary, channel
    // and signal blocks impose their own.
    bool isPort;
    const char* name;
    bool withItem;
    const char* expected;
  };
  const Case cases[] = {
      // The input block by its type's name or its own: wires, through the
      // model's input mappings; a surviving wire wins over its mappings.
      {"inputBlock", true, "x", true, "wire in (x 0) (x 1) (x 2)"},
      {"in", true, "x", true, "wire in (x 0) (x 1) (x 2)"},
      {"inputBlock", false, "a", true, "wire in a"},
      {"inputBlock", false, "x", false, "wire in"},
      {"inputBlock", false, "z", true, "wire in"},
      // The output block: ports in index order, real part first.
      {"outputBlock", false, "y", true, "port out (y real) (y imag)"},
      {"outputBlock", true, "(y imag)", false, "port out (y imag)"},
      // A model block: the referred model's input mappings for a port, its
      // output mappings for a wire; nothing without an item.
      {"mb", true, "p", true, "port mb (p 0) (p 1)"},
      {"mb", false, "q", true, "wire mb (q 0)"},
      {"mb", true, "p", false, "port mb"},
      {"mb", false, "p", true, "wire mb"},
      // Channel and signal blocks decide the kind and use no mappings.
      {"chin", true, "v", true, "wire chin v"},
      {"chout", false, "v", true, "port chout v"},
      {"sin", true, "s", false, "wire sin s"},
      {"sout", false, "s", false, "port sout s"},
      {"chin", true, "x", true, "wire chin"},
      // Other blocks keep the kind given and use no mappings.
      {"plain", true, "0", true, "port plain 0"},
      {"plain", false, "primWireOut", true, "wire plain primWireOut"},
      {"plain", false, "0", true, "wire plain"},
      {"plain", true, "nope", true, "port plain"},
      // Found by the name its substitute was made from.
      {"plain2", true, "0", true, "port (plain2 vunroll) 0"},
      // No such block.
      {"nothing", true, "0", true, "port -"},
      {"nothing", false, "0", true, "wire -"},
      // A channel block found by prefix alone designates nothing.
      {"chan", false, "v", true, "wire -"},
  };
  // Each row gets a fresh resolver inside resolve(), so rows do not affect one another. The row is
  // streamed into the message because all failures would otherwise point at the same source line.
  for (const Case& c : cases)
    EXPECT_EQ(resolve(c.block, c.isPort, c.name, c.withItem), c.expected)
        << c.block << (c.isPort ? " port " : " wire ") << c.name << (c.withItem ? "" : " (no item)");
}

// Resolves twice with one object, first with mappings and then without. The second result must
// replace the first instead of adding to it, and a copy taken in between must keep what it had.
TEST_F(UnrolledNamesTest, EachResolutionStartsAfresh) {
  vorsk::UnrolledPortWireNames names(*m, str("inputBlock"), true, str("x"));
  // Construction alone looks nothing up: the block is null and the kind is still the one passed in
  // until unrollNames() is called.
  EXPECT_EQ(names.getBlock(), nullptr);
  EXPECT_TRUE(names.isPort());
  names.unrollNames(&item);
  EXPECT_EQ(names.getWireList().size(), 3u);
  EXPECT_FALSE(names.isPort());
  const vorsk::UnrolledPortWireNames copy(names);
  names.unrollNames(nullptr);
  EXPECT_TRUE(names.getWireList().empty());
  // The block is still found without an item, since it does not depend on mappings. Just the wires
  // are lost, because the input block has no wire named plain x.
  EXPECT_EQ(names.getBlock(), in);
  EXPECT_EQ(copy.getWireList().size(), 3u);
  EXPECT_FALSE(names.isMember(in->getWire(pv("(x 0)"))));
  EXPECT_TRUE(copy.isMember(in->getWire(pv("(x 0)"))));
}

// ---------------------------------------------------------------- reference points

class TestUnroller : public vorsk::Unroller {
public:
  // The same word that ends the hand-made substitute names such as (u vunroll). The tests call the
  // notify methods of this class directly and never ask it to transform a block.
  const char* getSuffix() const override { return "vunroll"; }
};

// Fixture for rewriting schedule constraints. The model top holds the blocks u and v beside their
// substitutes u2 and v2, and the tests report by hand which names moved from one to the other. The
// updater writes its result when it is destroyed, so tests keep it in an inner scope and read the
// constraints after that scope has closed.
class ReferencePointsTest : public test_design::DesignTest {
protected:
  ReferencePointsTest() {
    top = model("top");
    other = model("other");
    u = block(top, "u");
    v = block(top, "v");
    u2 = vorsk::Block::create(*top, pv("(u vunroll)"));
    v2 = vorsk::Block::create(*top, pv("(v vunroll)"));
  }

  PureValueRef constraints(const std::vector<std::string>& items) {
    std::vector<PureValueRef> values;
    for (const std::string& i : items) values.push_back(pv(i));
    return vorsk::PureTupleValue::get(values, ctx);
  }
  // The constraints of a node, one line each.
  std::vector<std::string> constraintLines(const vorsk::Node& node) {
    std::vector<std::string> result;
    const auto stored = node.getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS));
    // The cast gives null both for an absent parameter and for a value that is no tuple. valid()
    // then tells the two apart, so a test can expect "none" or, for the number 7, "not a tuple:
    // 7".
    const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(stored.get_ptr());
    if (!tuple) {
      result.push_back(stored.valid() ? "not a tuple: " + stored->toString() : "none");
      return result;
    }
    for (const PureValueRef& c : *tuple) result.push_back(text(c));
    return result;
  }
  // Reports that u.w became two wires and v.p three ports.
  void reportUnrolling(vorsk::Unroller& unroller) {
    // The reports carry names, and this fixture creates no wire w or port p on the blocks.
    // Reporting w twice is what gives it two substitutes, and the order of the reports becomes the
    // order of the rewritten points.
    unroller.notifyUnrollWire(*u, str("w"), *u2, pv("(w 0)"));
    unroller.notifyUnrollWire(*u, str("w"), *u2, pv("(w 1)"));
    unroller.notifyUnrollPort(*v, str("p"), *v2, pv("(p 0)"));
    unroller.notifyUnrollPort(*v, str("p"), *v2, pv("(p 1)"));
    unroller.notifyUnrollPort(*v, str("p"), *v2, pv("(p 2)"));
  }

  vorsk::Model *top, *other;
  vorsk::Block *u, *v, *u2, *v2;
};

TEST_F(ReferencePointsTest, ConstraintsFollowTheReportsSourceMajor) {
  // Six inputs become thirteen lines. The first has 2 sources and 3 sinks, giving 6; the second
  // has 1 times 3, giving 3; the third keeps its source and gives 3; the last stays single. The
  // entry with two points and no relation and the bare word notAConstraint are dropped.
  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                constraints({"((u wireTag w) (v portTag p) synthLConstraintLE 3)",
                             "((u wireTag keep) (v portTag p (modelTag top)) synthLConstraintEq 1 extra)",
                             "((u wireTag w (modelTag other)) (v portTag p (modelTag top)) synthLConstraintGE 2)",
                             "((u wireTag w) (v portTag p))",
                             "notAConstraint",
                             "((u portTag w) (v wireTag p) synthLConstraintLt 4)"}));
  {
    vorsk::NetlistReferencePointsUpdater updater(*top, {});
    // Locals are destroyed in reverse order, so both unrollers are gone before the updater writes
    // the constraints.
    TestUnroller first, second;
    updater.registerUnroller(first);
    updater.registerUnroller(second);
    EXPECT_NE(first.getUnrollerNotifier(), vorsk::DefaultUnrollerNotifier::instance());
    // Registration replaces the default notifier with one shared by both unrollers. Reports from
    // either therefore end up in the same updater, which the constraint joining keep and p relies
    // on.
    EXPECT_EQ(first.getUnrollerNotifier(), second.getUnrollerNotifier());
    reportUnrolling(first);
    second.notifyUnrollWire(*u, str("keep"), *u2, str("kept"));

    std::vector<PureValueRef> points;
    EXPECT_EQ(updater.unrollSignpost(pv("(u wireTag w)"), points), 2u);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(text(points[1]), "((u vunroll) wireTag (w 1))");
    // The vector still holds two points from the call above. A count of 1 with the unchanged point
    // at index 0 shows that old contents are discarded, and that a point without reports yields
    // itself.
    EXPECT_EQ(updater.unrollSignpost(pv("(u portTag w)"), points), 1u);
    EXPECT_EQ(text(points[0]), "(u portTag w)");
  }
  // The source varies slowest: all three sinks are listed for (w 0) before (w 1) begins. Whatever
  // follows the two points is carried over, including extra elements, and so is the modelTag of a
  // point.
  EXPECT_EQ(constraintLines(*top),
            (std::vector<std::string>{
                "(((u vunroll) wireTag (w 0)) ((v vunroll) portTag (p 0)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag (w 0)) ((v vunroll) portTag (p 1)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag (w 0)) ((v vunroll) portTag (p 2)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag (w 1)) ((v vunroll) portTag (p 0)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag (w 1)) ((v vunroll) portTag (p 1)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag (w 1)) ((v vunroll) portTag (p 2)) synthLConstraintLE 3)",
                "(((u vunroll) wireTag kept) ((v vunroll) portTag (p 0) (modelTag top)) synthLConstraintEq 1 extra)",
                "(((u vunroll) wireTag kept) ((v vunroll) portTag (p 1) (modelTag top)) synthLConstraintEq 1 extra)",
                "(((u vunroll) wireTag kept) ((v vunroll) portTag (p 2) (modelTag top)) synthLConstraintEq 1 extra)",
                // A point in another model stays as it is.
                "((u wireTag w (modelTag other)) ((v vunroll) portTag (p 0) (modelTag top)) synthLConstraintGE 2)",
                "((u wireTag w (modelTag other)) ((v vunroll) portTag (p 1) (modelTag top)) synthLConstraintGE 2)",
                "((u wireTag w (modelTag other)) ((v vunroll) portTag (p 2) (modelTag top)) synthLConstraintGE 2)",
                // The tags decide which reports apply: no port u.w, no wire v.p.
                "((u portTag w) (v wireTag p) synthLConstraintLt 4)"}));
  // Dropping the two incomplete entries is silent. The front() call is evaluated just when the
  // check fails, so it is not reached with an empty list.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

// The model child is used by two blocks, b1 and b2, and both points of the constraint name the
// same wire cu.w. Their reference chains are all that separates them.
TEST_F(ReferencePointsTest, ReferenceChainsSelectTheInstance) {
  vorsk::Model* child = model("child");
  vorsk::Block* b1 = modelBlock(top, "b1", child);
  modelBlock(top, "b2", child);
  vorsk::Block* cu = block(child, "cu");
  vorsk::Block* cu2 = vorsk::Block::create(*child, pv("(cu vunroll)"));
  child->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                  constraints({"((cu wireTag w (refChainTag ((top b1)))) (cu wireTag w (refChainTag ((top b2)))) "
                               "synthLConstraintLE 3)"}));
  {
    // The updater works for the instance reached through b1. The report on cu.w therefore applies
    // to the point whose chain is ((top b1)) and leaves the one for b2 alone.
    vorsk::NetlistReferencePointsUpdater updater(*child, {b1});
    TestUnroller unroller;
    updater.registerUnroller(unroller);
    unroller.notifyUnrollWire(*cu, str("w"), *cu2, str("w0"));
  }
  EXPECT_EQ(constraintLines(*child),
            (std::vector<std::string>{"(((cu vunroll) wireTag w0 (refChainTag ((top b1)))) "
                                      "(cu wireTag w (refChainTag ((top b2)))) synthLConstraintLE 3)"}));
}

TEST_F(ReferencePointsTest, ConstraintsAreWrittenOnceWhenTheUpdaterGoes) {
  // Port q is never reported, while w has two substitutes, so this constraint must become 2 times
  // 1 lines. The reports for p have nothing to match here.
  const PureValueRef before = constraints({"((u wireTag w) (v portTag q) synthLConstraintLE 3)"});
  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS), before);
  // The flag serves as a detector for writes. It is set here, must survive while reports come in,
  // and is found cleared once the updater has stored the parameter.
  top->process(vorsk::Node::PF_NODE);
  {
    auto updater = std::make_unique<vorsk::NetlistReferencePointsUpdater>(*top, std::vector<const vorsk::Block*>{});
    TestUnroller unroller;
    updater->registerUnroller(unroller);
    reportUnrolling(unroller);
    // Nothing is written while the updater collects.
    EXPECT_EQ(top->getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS)).get_ptr(), before.get_ptr());
    EXPECT_TRUE(top->getProcessFlags() & vorsk::Node::PF_NODE);
  }
  EXPECT_FALSE(top->getProcessFlags() & vorsk::Node::PF_NODE);
  EXPECT_EQ(constraintLines(*top),
            (std::vector<std::string>{"(((u vunroll) wireTag (w 0)) (v portTag q) synthLConstraintLE 3)",
                                      "(((u vunroll) wireTag (w 1)) (v portTag q) synthLConstraintLE 3)"}));

  // Written even when nothing was unrolled.
  top->process(vorsk::Node::PF_NODE);
  { vorsk::NetlistReferencePointsUpdater idle(*top, {}); }
  EXPECT_FALSE(top->getProcessFlags() & vorsk::Node::PF_NODE);
  // The idle updater had no reports, so the two lines from the first pass are written back without
  // multiplying again.
  EXPECT_EQ(constraintLines(*top).size(), 2u);
}

TEST_F(ReferencePointsTest, RootScheduleModelHoldsTheConstraints) {
  top->setParam(key(vorsk::A_SYNTH_ROOT_SCHEDULE_MODEL), *other);
  // The constraints of top live in other, so points meant for top need a modelTag that says so.
  // The second point names a block x that does not exist, which does no harm because it belongs to
  // other and is copied as it is.
  other->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                  constraints({"((u wireTag w (modelTag top)) (x wireTag y (modelTag other)) synthLConstraintLE 3)"}));
  // This constraint also mentions u.w, which is reported below. It would change if the updater
  // worked on top's own parameter, so finding it unchanged is a real check.
  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS), constraints({"((u wireTag w) (v portTag p) synthLConstraintLE 1)"}));
  {
    vorsk::NetlistReferencePointsUpdater updater(*top, {});
    TestUnroller unroller;
    updater.registerUnroller(unroller);
    unroller.notifyUnrollWire(*u, str("w"), *u2, str("w9"));
  }
  EXPECT_EQ(constraintLines(*other),
            (std::vector<std::string>{
                "(((u vunroll) wireTag w9 (modelTag top)) (x wireTag y (modelTag other)) synthLConstraintLE 3)"}));
  // The model's own parameter is neither read nor written.
  EXPECT_EQ(constraintLines(*top), (std::vector<std::string>{"((u wireTag w) (v portTag p) synthLConstraintLE 1)"}));
}

// Reports alone must not create a constraints parameter. The flag set here has to stay set, in
// contrast to a model that has a tuple, where even an updater without reports writes.
TEST_F(ReferencePointsTest, ModelsWithoutConstraintsAreUntouched) {
  top->process(vorsk::Node::PF_NODE);
  {
    vorsk::NetlistReferencePointsUpdater updater(*top, {});
    TestUnroller unroller;
    updater.registerUnroller(unroller);
    reportUnrolling(unroller);
  }
  EXPECT_EQ(constraintLines(*top), (std::vector<std::string>{"none"}));
  EXPECT_TRUE(top->getProcessFlags() & vorsk::Node::PF_NODE);

  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS), num(7));
  { vorsk::NetlistReferencePointsUpdater updater(*top, {}); }
  EXPECT_EQ(constraintLines(*top), (std::vector<std::string>{"not a tuple: 7"}));
}

TEST_F(ReferencePointsTest, MalformedPointsAreReportedAndKept) {
  // Four ways to be malformed: a point that is no tuple, one with no name after its tag, one with
  // a stray 5 at its end, and one with an unknown tag. The fifth constraint is valid and shows
  // that the bad ones do not stop the rest.
  top->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                constraints({"(junk (v portTag p) synthLConstraintLE 3)",
                             "((u wireTag) (v portTag p) synthLConstraintLE 3)",
                             "((u wireTag w) (v portTag p (modelTag top) 5) synthLConstraintLE 3)",
                             "((u fooTag w) (v portTag p) synthLConstraintLE 3)",
                             "((u wireTag w) (v portTag p) synthLConstraintLE 3)"}));
  {
    vorsk::NetlistReferencePointsUpdater updater(*top, {});
    TestUnroller unroller;
    updater.registerUnroller(unroller);
    reportUnrolling(unroller);
    std::vector<PureValueRef> points;
    // A malformed point passed in directly is also returned as it is, with a count of 1. Its
    // message comes first in the list below because the constraints are not processed until the
    // updater is destroyed.
    EXPECT_EQ(updater.unrollSignpost(pv("(u barTag w)"), points), 1u);
    EXPECT_EQ(text(points[0]), "(u barTag w)");
  }
  const std::vector<std::string> result = constraintLines(*top);
  // Four kept constraints plus 2 times 3 from the valid one. A malformed point keeps its whole
  // constraint single, even where the other point, such as (v portTag p), has three substitutes.
  ASSERT_EQ(result.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(result.begin(), result.begin() + 4),
            (std::vector<std::string>{"(junk (v portTag p) synthLConstraintLE 3)",
                                      "((u wireTag) (v portTag p) synthLConstraintLE 3)",
                                      "((u wireTag w) (v portTag p (modelTag top) 5) synthLConstraintLE 3)",
                                      "((u fooTag w) (v portTag p) synthLConstraintLE 3)"}));
  EXPECT_EQ(result[4], "(((u vunroll) wireTag (w 0)) ((v vunroll) portTag (p 0)) synthLConstraintLE 3)");
  // One message per malformed point, naming the point and not the constraint around it. The
  // constraints follow in their stored order.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{"NETPOINT_FORMAT_INCORRECT{model=top,netpoint=(u barTag w)}",
                                                        "NETPOINT_FORMAT_INCORRECT{model=top,netpoint=junk}",
                                                        "NETPOINT_FORMAT_INCORRECT{model=top,netpoint=(u wireTag)}",
                                                        "NETPOINT_FORMAT_INCORRECT{model=top,netpoint=(v portTag p (modelTag top) 5)}",
                                                        "NETPOINT_FORMAT_INCORRECT{model=top,netpoint=(u fooTag w)}"}));
}

} // namespace unrollednames_test
