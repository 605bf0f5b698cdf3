// Hierarchy flattening: the structure of flattened hierarchies against the
// resolver of the hierarchy oracle, naming and order of the copies, schedule
// domains carried along, the predicates of the Simulink and explicit
// variants, the nesting check, and recursive or foreign instances left alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hierarchy_oracle.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace flatten_test {

using hierarchy_oracle::HierarchyResolver;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

// Builds hierarchies, flattens them and reads the result back. The public helpers are the ones
// that the free model builders and the table's lambdas call through a FlattenTest reference; those
// used inside test bodies stay protected.
class FlattenTest : public test_design::DesignTest {
public:
  // A leaf block reading "in" (when given) and driving "out".
  Block* leaf(Model* m, const std::string& name, Wire* in = nullptr) {
    Block* b = block(m, name, "leafBlock");
    // Without a wire no "in" port is made at all, so getPort gives null. Flattening is expected to
    // leave the same state where an instance input had no driver.
    if (in) connect(in, b, "in");
    wire(b, "out");
    return b;
  }
  // Leaves made by leaf have this wire; other blocks need not.
  Wire* out(Block* b) { return b->getWire(str("out")); }

protected:
  // Runs a single pass with a new scheduler, so calling it twice in a test is a true second run on
  // the already changed design.
  PassResults run(const std::string& pass) {
    PassScheduler scheduler;
    scheduler.addPass(pass);
    return scheduler.apply(design);
  }

  // The names of the model's blocks in name order.
  static std::vector<std::string> blockNames(const Model& m) {
    std::vector<std::string> names;
    for (const Block& b : m) names.push_back(b.getName()->toString());
    return names;
  }
  // The name text of the block that drives the port of the block named.
  std::string driver(Model* m, const std::string& blockName, const std::string& port) {
    Block* b = m->getBlock(pv(blockName));
    // A missing block gets its own text, so a copy with an unexpected name is not mistaken for one
    // that lost its input.
    if (!b) return "<no block " + blockName + ">";
    Port* p = b->getPort(str(port));
    return p ? p->getWire().getBlock().getName()->toString() + "." + p->getWire().getName()->toString()
             : "unconnected";
  }
  int modelBlockCount(const Model& m) {
    int count = 0;
    // Compares value pointers, not contents: a block counts when its type is the very object that
    // key(A_MODEL_BLOCK) yields. A block without a type parameter is not counted.
    for (const Block& b : m)
      if (b.findParam(key(A_BLOCK_TYPE).get_ptr()) == key(A_MODEL_BLOCK).get_ptr()) ++count;
    return count;
  }
  void setDomains(Model* m, const std::string& text) { m->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), pv(text)); }
  std::string domains(const Model* m) { return text(m->getParam(key(A_SYNTH_SCHEDULE_DOMAINS))); }
};

// ---------------------------------------------------------------- the oracle over a table of hierarchies

struct HierarchyCase {
  // One row of the table: how to build the hierarchy, and what must be true of the top model once
  // everything is flattened. The name also becomes the suffix of the generated test, so it must be
  // unique and made of letters, digits or underscores.
  std::string name;
  // Receives an empty top model, fills it, and creates the inner models in the same design.
  std::function<void(FlattenTest&, Model* top)> build;
  // Leaves of the top model (their "leafId") whose "in" must be left
  // unconnected after flattening.
  std::vector<std::string> unconnected;
  // Model blocks left in the top model.
  int modelBlocksLeft;
};

// Makes googletest print the case name in failure messages instead of the raw bytes of the struct.
void PrintTo(const HierarchyCase& c, std::ostream* os) { *os << c.name; }

class FlattenHierarchyTest : public FlattenTest, public ::testing::WithParamInterface<HierarchyCase> {};

// A one-leaf model: input "a", leaf "p" on it, output "b" from the leaf.
Model* simpleModel(FlattenTest& f, const std::string& name) {
  // Holds exactly one leaf, so each lifted instance adds one block to its destination, named after
  // this model and "p".
  Model* m = f.model(name);
  Block* in = f.inputBlock(m, "input", {"a"});
  Block* p = f.leaf(m, "p", in->getWire(f.str("a")));
  f.connect(f.out(p), f.outputBlock(m, "output"), "b");
  return m;
}

// A model that passes its input "a" through an instance "nested" of the
// inner model to its output "b".
Model* nestingModel(FlattenTest& f, const std::string& name, Model* inner) {
  // Has no leaf of its own: whatever it adds to a destination comes from inner, which makes it
  // easy to see which model a copy is named after.
  Model* m = f.model(name);
  Block* in = f.inputBlock(m, "input", {"a"});
  Block* nested = f.modelBlock(m, "nested", inner);
  f.connect(in->getWire(f.str("a")), nested, "a");
  f.connect(f.wire(nested, "b"), f.outputBlock(m, "output"), "b");
  return m;
}

// top: input x -> s -> instance i (a -> b) -> k -> output y.
Block* wrapTop(FlattenTest& f, Model* top, Model* inner) {
  // Returns the instance so that a case can wire further ports. Cases also look up the leaf "s" by
  // name to feed extra inputs, so the names here are part of the contract.
  Block* in = f.inputBlock(top, "input", {"x"});
  Block* s = f.leaf(top, "s", in->getWire(f.str("x")));
  Block* i = f.modelBlock(top, "i", inner);
  f.connect(f.out(s), i, "a");
  Block* k = f.leaf(top, "k", f.wire(i, "b"));
  f.connect(f.out(k), f.outputBlock(top, "output"), "y");
  return i;
}

const std::vector<HierarchyCase>& hierarchyCases() {
  // The lambdas run inside each test on that test's own design; the table itself holds no blocks
  // or models.
  static const std::vector<HierarchyCase> cases{
      {"ThreeNestedLevels",
       [](FlattenTest& f, Model* top) {
         // The nested models sort after the top, so it is flattened first
         // and lifts all three levels in one go.
         Model* l3 = simpleModel(f, "x3");
         // Level two has leaves on both sides of the level three instance, so wires have to be
         // joined across the boundary in both directions.
         Model* l2 = f.model("x2");
         {
           Block* in = f.inputBlock(l2, "input", {"a"});
           Block* q = f.leaf(l2, "q", in->getWire(f.str("a")));
           Block* m = f.modelBlock(l2, "m", l3);
           f.connect(f.out(q), m, "a");
           Block* r = f.leaf(l2, "r", f.wire(m, "b"));
           f.connect(f.out(r), f.outputBlock(l2, "output"), "b");
         }
         Model* l1 = f.model("x1");
         {
           Block* in = f.inputBlock(l1, "input", {"a"});
           Block* p = f.leaf(l1, "p", in->getWire(f.str("a")));
           Block* j = f.modelBlock(l1, "j", l2);
           f.connect(f.out(p), j, "a");
           // A second reader of the nested output inside l1.
           Block* w = f.leaf(l1, "w", f.wire(j, "b"));
           f.connect(f.out(w), f.outputBlock(l1, "output"), "b");
         }
         // Fully lifted, the path is a chain of seven leaves: s, p of x1, q, p of x3, r, w, k.
         wrapTop(f, top, l1);
       },
       {},
       0},
      {"OneModelTwiceInOneDestination",
       [](FlattenTest& f, Model* top) {
         Model* a = simpleModel(f, "a");
         // The two instances get different drivers, x through s1 and z through s2. If the copies
         // shared or swapped wires, the connectivity would change; with a single driver that could
         // go unseen.
         Block* in = f.inputBlock(top, "input", {"x", "z"});
         for (const char* n : {"1", "2"}) {
           Block* s = f.leaf(top, std::string("s") + n, in->getWire(f.str(n[0] == '1' ? "x" : "z")));
           Block* i = f.modelBlock(top, std::string("i") + n, a);
           f.connect(f.out(s), i, "a");
           f.leaf(top, std::string("k") + n, f.wire(i, "b"));
         }
       },
       {},
       0},
      {"InputWiredStraightToOutput",
       [](FlattenTest& f, Model* top) {
         Model* a = f.model("a");
         Block* in = f.inputBlock(a, "input", {"a", "c"});
         Block* p = f.leaf(a, "p", in->getWire(f.str("c")));
         Block* o = f.outputBlock(a, "output");
         // No block stands between this input and output, so k must end up reading s directly. The
         // second path, c through p to d, shows that an ordinary route in the same model is still
         // copied.
         f.connect(in->getWire(f.str("a")), o, "b");
         f.connect(f.out(p), o, "d");
         Block* i = wrapTop(f, top, a);
         // s feeds both inputs of the instance, so after flattening s.out is read by k and by the
         // copy of p, and kd reads that copy.
         f.connect(f.out(top->getBlock(f.str("s"))), i, "c");
         f.leaf(top, "kd", f.wire(i, "d"));
       },
       {},
       0},
      {"UnconnectedInstanceInput",
       [](FlattenTest& f, Model* top) {
         Model* a = f.model("a");
         Block* in = f.inputBlock(a, "input", {"a", "c"});
         Block* p = f.leaf(a, "p", in->getWire(f.str("a")));
         // The copy of q must exist without an "in" port, while kd still reads the copy's output.
         // The missing driver must not take the leaf away.
         Block* q = f.leaf(a, "q", in->getWire(f.str("c")));
         Block* o = f.outputBlock(a, "output");
         f.connect(f.out(p), o, "b");
         f.connect(f.out(q), o, "d");
         // Port "c" of the instance stays unconnected.
         Block* i = wrapTop(f, top, a);
         f.leaf(top, "kd", f.wire(i, "d"));
       },
       {"a.q"},
       0},
      {"InstanceOutputsNotDriven",
       [](FlattenTest& f, Model* top) {
         // No port "d" on the output block of a; model n has no output block.
         Model* a = simpleModel(f, "a");
         Model* n = f.model("n");
         // This model reads its input but has nothing to carry a result out, so the instance wire
         // "b" has no source.
         f.leaf(n, "p", f.inputBlock(n, "input", {"a"})->getWire(f.str("a")));
         Block* i = wrapTop(f, top, a);
         // The instance has a wire "d", but the output block of a has only port "b". Once the
         // instance is gone, kd has nothing to read.
         f.leaf(top, "kd", f.wire(i, "d"));
         Block* j = f.modelBlock(top, "j", n);
         // Drives the copied p, so that kn is the unconnected leaf of this second instance and the
         // copy is not.
         f.connect(f.out(top->getBlock(f.str("s"))), j, "a");
         f.leaf(top, "kn", f.wire(j, "b"));
       },
       {"top.kd", "top.kn"},
       0},
      {"NestedFoldingKernelStays",
       [](FlattenTest& f, Model* top) {
         Model* kernel = simpleModel(f, "kernel");
         // The flag makes the model fail the source predicate. Instances of it stay, though a
         // itself is lifted, so top ends with one model block: the copy of kb, standing between s
         // and k.
         f.setParam(kernel, A_FOLDING_IS_FOLDING_KERNEL, A_TRUE);
         Model* a = f.model("a");
         Block* in = f.inputBlock(a, "input", {"a"});
         Block* kb = f.modelBlock(a, "kb", kernel);
         f.connect(in->getWire(f.str("a")), kb, "a");
         f.connect(f.wire(kb, "b"), f.outputBlock(a, "output"), "b");
         wrapTop(f, top, a);
       },
       {},
       1},
      {"NestedBusModelStays",
       [](FlattenTest& f, Model* top) {
         Model* bus = simpleModel(f, "bus");
         // The block is not wired to anything; its mere presence in the model is enough to keep
         // instances of bus from being flattened.
         f.block(bus, "busIn", &A_BUS_IN_BLOCK);
         Model* a = f.model("a");
         Block* in = f.inputBlock(a, "input", {"a"});
         Block* p = f.leaf(a, "p", in->getWire(f.str("a")));
         Block* bb = f.modelBlock(a, "bb", bus);
         f.connect(f.out(p), bb, "a");
         f.connect(f.wire(bb, "b"), f.outputBlock(a, "output"), "b");
         wrapTop(f, top, a);
       },
       {},
       1},
  };
  return cases;
}

// Takes the connectivity between leaves, seen through the hierarchy, before and after flattening,
// and requires the same answer. Names are left out of it here; the tests further down cover those.
TEST_P(FlattenHierarchyTest, CopiesKeepTheResolvedConnectivity) {
  const HierarchyCase& c = GetParam();
  Model* top = model("top");
  c.build(*this, top);
  // Tagging must come before both the snapshot and the run. Copies get new names, so the leafId
  // parameter they carry along is what ties a copy to its original.
  hierarchy_oracle::tagLeaves(design);
  // Kept as strings, so the snapshot does not change when the pass rewrites the design.
  const std::vector<std::string> before = HierarchyResolver(design, {top}).connectivity();
  const std::string beforeXml = test_design::designXml(design);

  run(FlattenEverythingPass::sName);

  EXPECT_EQ(HierarchyResolver(design, {top}).connectivity(), before);
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  EXPECT_EQ(modelBlockCount(*top), c.modelBlocksLeft);
  for (const std::string& id : c.unconnected) {
    // Without this flag a leaf that vanished altogether would pass, since the loop would find
    // nothing to check.
    bool found = false;
    for (const Block& b : *top) {
      // The cast of a null parameter gives null, so blocks that carry no leafId are simply
      // skipped.
      const auto* leafId = dynamic_cast<const StringValue*>(b.findParam(str("leafId").get_ptr()));
      if (leafId && leafId->text() == id) {
        found = true;
        EXPECT_EQ(b.getPort(str("in")), nullptr) << id;
      }
    }
    EXPECT_TRUE(found) << id;
  }
  EXPECT_THAT(listener.ids(), IsEmpty());

  // A second run changes nothing.
  const std::string flattened = test_design::designXml(design);
  // Guards the comparison that follows: a pass that did nothing would also be stable on its second
  // run.
  EXPECT_NE(flattened, beforeXml);
  run(FlattenEverythingPass::sName);
  EXPECT_EQ(test_design::designXml(design), flattened);
}

// The generator replaces the default numeric suffixes, so a failure shows the case by name.
INSTANTIATE_TEST_SUITE_P(Hierarchies, FlattenHierarchyTest, ::testing::ValuesIn(hierarchyCases()),
                         [](const ::testing::TestParamInfo<HierarchyCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- naming and order

TEST_F(FlattenTest, CopiesAreNamedAfterTheSourceModelAndTheSecondInstanceByTheDuplicateRule) {
  Model* a = simpleModel(*this, "a");
  Model* top = model("top");
  // Two separate inputs, x and z, let the checks tell which instance each copy came from.
  Block* in = inputBlock(top, "input", {"x", "z"});
  Block* i1 = modelBlock(top, "i1", a);
  Block* i2 = modelBlock(top, "i2", a);
  connect(in->getWire(str("x")), i1, "a");
  connect(in->getWire(str("z")), i2, "a");
  leaf(top, "k1", wire(i1, "b"));
  leaf(top, "k2", wire(i2, "b"));

  run(FlattenEverythingPass::sName);

  // The leaf p of model a becomes the tuple (a p). The second instance would want the same name,
  // so it is wrapped as (dupName 0 (a p)). Tuple names sort before plain strings. The input and
  // output blocks of a are not copied; the "input" listed here is top's own.
  EXPECT_THAT(blockNames(*top), ElementsAre("(a p)", "(dupName 0 (a p))", "input", "k1", "k2"));
  // i1 comes before i2 in name order and so gets the plain name; its copy reads x and feeds k1.
  EXPECT_EQ(driver(top, "(a p)", "in"), "input.x");
  EXPECT_EQ(driver(top, "(dupName 0 (a p))", "in"), "input.z");
  EXPECT_EQ(driver(top, "k1", "in"), "(a p).out");
  EXPECT_EQ(driver(top, "k2", "in"), "(dupName 0 (a p)).out");
  // The source model stays, unchanged.
  ASSERT_NE(design.getModel(str("a")), nullptr);
  EXPECT_THAT(blockNames(*a), ElementsAre("input", "output", "p"));
}

TEST_F(FlattenTest, NestedInstancesAreLiftedBreadthFirst) {
  // top: i1 -> p (which holds an instance of l), then i2 -> l directly. Breadth
  // first, i2's copy of l is made before the one nested in p.
  Model* l = simpleModel(*this, "l");
  // Lifting i1 brings another instance of l into top, so the direct one and the nested one compete
  // for the name (l p).
  Model* p = nestingModel(*this, "p", l);
  Model* top = model("top");
  Block* in = inputBlock(top, "input", {"x", "z"});
  Block* i1 = modelBlock(top, "i1", p);
  Block* i2 = modelBlock(top, "i2", l);
  connect(in->getWire(str("x")), i1, "a");
  connect(in->getWire(str("z")), i2, "a");
  leaf(top, "k1", wire(i1, "b"));
  leaf(top, "k2", wire(i2, "b"));
  // Only the top is a destination, so p keeps its nested instance.
  setParam(top, A_MODEL_TO_BE_FLATTENED, A_TRUE);

  run(FlattenExplicitPass::sName);

  // The instances are taken as i1, i2, then the one that i1 revealed. So the copy fed by z through
  // i2 claims (l p), and the one fed by x gets the duplicate name. Going depth first would swap
  // the two.
  EXPECT_EQ(driver(top, "(l p)", "in"), "input.z");
  EXPECT_EQ(driver(top, "(dupName 0 (l p))", "in"), "input.x");
  EXPECT_EQ(driver(top, "k1", "in"), "(dupName 0 (l p)).out");
  EXPECT_EQ(driver(top, "k2", "in"), "(l p).out");
  EXPECT_EQ(modelBlockCount(*p), 1) << "p was no destination";
}

TEST_F(FlattenTest, AModelThatIsAlsoASourceIsFlattenedInPlaceBeforeItsParent) {
  // The middle model sorts before the top model: it is flattened first and
  // the top receives its flattened contents, named after it.
  Model* leafModel = simpleModel(*this, "leaf");
  // The names fix the order in which the destinations are handled: "amid" comes before "ztop". The
  // next test turns it round.
  Model* mid = nestingModel(*this, "amid", leafModel);
  Model* top = model("ztop");
  wrapTop(*this, top, mid);

  run(FlattenEverythingPass::sName);

  // mid is flattened in place and now holds (leaf p) itself.
  EXPECT_THAT(blockNames(*mid), ElementsAre("(leaf p)", "input", "output"));
  // The block lifted from mid is already called (leaf p), so its copy is that name prefixed with
  // amid. The tuple therefore records each step a block was lifted through.
  EXPECT_THAT(blockNames(*top), ElementsAre("(amid (leaf p))", "input", "k", "output", "s"));
  EXPECT_EQ(driver(top, "(amid (leaf p))", "in"), "s.out");
}

TEST_F(FlattenTest, AParentFlattenedFirstNamesNestedCopiesAfterTheInnermostModel) {
  Model* leafModel = simpleModel(*this, "leaf");
  Model* top = model("atop");
  // The parent comes first by name here, so it meets zmid while the nested instance is still
  // inside. That instance is moved into top and then replaced from leaf directly, which is why
  // zmid does not appear in the copy's name.
  Model* mid = nestingModel(*this, "zmid", leafModel);
  wrapTop(*this, top, mid);

  run(FlattenEverythingPass::sName);

  EXPECT_THAT(blockNames(*top), ElementsAre("(leaf p)", "input", "k", "output", "s"));
  EXPECT_EQ(driver(top, "k", "in"), "(leaf p).out");
}

TEST_F(FlattenTest, ALoopAroundAnInstanceWithAPassThroughKeepsEveryConsumer) {
  // Inside a: input "a" goes to the output as "pass" and through leaf d to
  // output "fb"; the instance's "fb" feeds its own input "a". Both outputs
  // then carry d's output.
  Model* a = model("a");
  Block* in = inputBlock(a, "input", {"a"});
  Block* d = leaf(a, "d", in->getWire(str("a")));
  Block* o = outputBlock(a, "output");
  // Wires the input straight to an output, so the consumers of "pass" have to take over whatever
  // drives the instance's own input.
  connect(in->getWire(str("a")), o, "pass");
  connect(out(d), o, "fb");
  Model* top = model("top");
  Block* i = modelBlock(top, "i", a);
  Wire* fb = wire(i, "fb");
  // Closes the loop. Traced back, "pass" is the input a, which is fed by fb, which is d's output.
  // The driver found for "pass" is thus itself a wire of the instance being removed, and kp must
  // be carried on to d's output and not be left on the dying wire.
  connect(fb, i, "a");
  leaf(top, "kp", wire(i, "pass"));
  leaf(top, "kf", fb);
  hierarchy_oracle::tagLeaves(design);

  run(FlattenEverythingPass::sName);

  EXPECT_EQ(driver(top, "kp", "in"), "(a d).out");
  EXPECT_EQ(driver(top, "kf", "in"), "(a d).out");
  // The copy of d ends up reading its own output, since its input a was fed by its own fb.
  EXPECT_EQ(driver(top, "(a d)", "in"), "(a d).out");
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

// ---------------------------------------------------------------- schedule domains

TEST_F(FlattenTest, DomainBoundariesOfTheSourceAreAppendedWithTheCopiesRealNames) {
  Model* a = model("a");
  Block* in = inputBlock(a, "input", {"a"});
  Block* p = leaf(a, "p", in->getWire(str("a")));
  Block* q = leaf(a, "q", out(p));
  connect(out(q), outputBlock(a, "output"), "b");
  // The end point is listed before the begin point on purpose: the expected text has them the
  // other way round, so the order comes from the pass and not from this string.
  setDomains(a, "((d scheduleDomainEnd (q portTag in)) (d scheduleDomainBegin (p wireTag out)))");
  Model* top = model("top");
  // An entry that top already has must survive and stay in front of the appended ones.
  setDomains(top, "((old scheduleDomainBegin (k wireTag out)))");
  Block* inTop = inputBlock(top, "input", {"x", "z"});
  Block* i1 = modelBlock(top, "i1", a);
  Block* i2 = modelBlock(top, "i2", a);
  connect(inTop->getWire(str("x")), i1, "a");
  connect(inTop->getWire(str("z")), i2, "a");
  // i2 has no reader at all, yet it is lifted and its boundaries are appended like those of i1.
  leaf(top, "k", wire(i1, "b"));

  run(FlattenEverythingPass::sName);

  // Begin points first, then end points, per instance in lifting order.
  EXPECT_EQ(domains(top),
            "((old scheduleDomainBegin (k wireTag out)) "
            "(d scheduleDomainBegin ((a p) wireTag out)) (d scheduleDomainEnd ((a q) portTag in)) "
            "(d scheduleDomainBegin ((dupName 0 (a p)) wireTag out)) "
            "(d scheduleDomainEnd ((dupName 0 (a q)) portTag in)))");
  EXPECT_THAT(listener.ids(), IsEmpty());
}

TEST_F(FlattenTest, ADestinationWithoutModelBlocksKeepsItsDomainsUntouched) {
  Model* top = model("top");
  leaf(top, "k");
  // A string where a tuple is expected. There is nothing to flatten in top, so the pass must
  // neither normalise the value nor drop it.
  top->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), str("not a tuple"));
  Model* other = model("other");
  leaf(other, "p");
  run(FlattenEverythingPass::sName);
  EXPECT_EQ(domains(top), "\"not a tuple\"");
  // No domains were set on this model, and the pass must not add an empty parameter to it.
  EXPECT_EQ(domains(other), "<empty>");
}

TEST_F(FlattenTest, DomainsReplaceAParameterThatHoldsNoTuple) {
  Model* a = simpleModel(*this, "a");
  setDomains(a, "((d scheduleDomainBegin (p wireTag out)))");
  Model* top = model("top");
  // Unlike in the test before, top holds an instance here, so boundaries are gathered and the
  // number 7 gives way to the new tuple.
  top->setParam(key(A_SYNTH_SCHEDULE_DOMAINS), num(7));
  wrapTop(*this, top, a);
  run(FlattenEverythingPass::sName);
  EXPECT_EQ(domains(top), "((d scheduleDomainBegin ((a p) wireTag out)))");
}

TEST_F(FlattenTest, ABoundaryOnAnInputOrOutputBlockIsReportedAndOnlyThatPointIsDropped) {
  Model* a = simpleModel(*this, "a");
  // Points one and three sit on the input and output blocks, which are not copied, so they have no
  // block in the destination to refer to. Only the point on p can be carried over.
  setDomains(a,
             "((d scheduleDomainBegin (input wireTag a)) (d scheduleDomainBegin (p wireTag out)) "
             "(d scheduleDomainEnd (output portTag b)))");
  Model* top = model("top");
  wrapTop(*this, top, a);

  run(FlattenEverythingPass::sName);

  // One message per dropped point, two in all, both naming the source model.
  EXPECT_THAT(listener.lines(), ElementsAre("FLATTENING_DOMAIN_INPUTOUTPUT{srcModel=a}",
                                            "FLATTENING_DOMAIN_INPUTOUTPUT{srcModel=a}"));
  EXPECT_EQ(listener.messages[0].level, 2);
  EXPECT_EQ(domains(top), "((d scheduleDomainBegin ((a p) wireTag out)))");
  // The reports do not stop the flattening: the instance is gone and k reads the copied leaf.
  EXPECT_EQ(modelBlockCount(*top), 0);
  EXPECT_EQ(driver(top, "k", "in"), "(a p).out");
}

// ---------------------------------------------------------------- predicates

TEST_F(FlattenTest, SimulinkPredicatesFollowPathTimingAndTier) {
  // One model set-up with the answers expected from the Simulink pass, as destination and as
  // source.
  struct Row {
    // More than a label: the expected base source result is worked out from this text further
    // down, so renaming the "folding kernel" or "bus" rows changes what the test demands.
    std::string what;
    std::function<void(Model*)> set;
    bool dst;
    bool src;
  };
  auto path = [&](Model* m) { m->setParam(key(A_SIMULINK_PATH), str("/sys/" + m->getName()->toString())); };
  auto timed = [&](const char* value) -> std::function<void(Model*)> {
    // The returned function outlives this call, so it takes copies of path and of the pointer. The
    // pointer stays valid because the callers pass string literals.
    return [this, value, path](Model* m) {
      path(m);
      m->setParam(key(A_SYNTH_CIRCUIT_TIMED), str(value));
    };
  };
  // Two rules show in the table. A destination needs a Simulink path and a timing that is absent,
  // false or synthScheduled. A source needs the same and, besides, must not be a schedule tier, a
  // folding kernel or a model with bus blocks; those three kinds may still be flattened into.
  const std::vector<Row> rows{
      {"no simulinkPath", [](Model*) {}, false, false},
      {"path, timing absent", path, true, true},
      {"path, timing false", timed("false"), true, true},
      {"path, timing synthScheduled", timed("synthScheduled"), true, true},
      {"path, timing true", timed("true"), false, false},
      {"path, timing other", timed("synthNoScheduleNoShuffle"), false, false},
      {"schedule tier", [&](Model* m) { path(m); setParam(m, A_SYNTH_SCHEDULE_TIER, A_TRUE); }, true, false},
      {"schedule tier false", [&](Model* m) { path(m); setParam(m, A_SYNTH_SCHEDULE_TIER, A_FALSE); }, true, true},
      {"folding kernel",
       [&](Model* m) { path(m); setParam(m, A_FOLDING_IS_FOLDING_KERNEL, A_TRUE); }, true, false},
      {"bus in", [&](Model* m) { path(m); block(m, "bi", &A_BUS_IN_BLOCK); }, true, false},
      {"bus out", [&](Model* m) { path(m); block(m, "bo", &A_BUS_OUT_BLOCK); }, true, false},
  };
  FlattenSimulinkPass simulink;
  FlattenExplicitPass explicitPass;
  FlattenEverythingPass everything;
  PassContext::PassMap passes;
  PassContext::PassParamMap params;
  // The predicates are called directly, without a scheduler, so the context is built by hand with
  // empty pass and parameter maps.
  PassContext context(design, passes, params, nullptr);
  for (const Row& row : rows) {
    // The row's position in the vector gives each model a distinct name, from m_0 upwards. This
    // relies on row being a reference into rows; with a copy the subtraction would be meaningless.
    Model* m = model("m_" + std::to_string(&row - rows.data()));
    row.set(m);
    EXPECT_EQ(simulink.dstPredicate(*m, context), row.dst) << row.what;
    EXPECT_EQ(simulink.srcPredicate(*m, context), row.src) << row.what;
    // The base source predicate: only folding kernels and bus models fail.
    const bool baseSrc = row.what != "folding kernel" && row.what.rfind("bus", 0) != 0;
    EXPECT_EQ(everything.srcPredicate(*m, context), baseSrc) << row.what;
    EXPECT_EQ(explicitPass.srcPredicate(*m, context), baseSrc) << row.what;
    EXPECT_TRUE(everything.dstPredicate(*m, context));
    EXPECT_FALSE(explicitPass.dstPredicate(*m, context)) << row.what;
  }
  Model* marked = model("marked");
  setParam(marked, A_MODEL_TO_BE_FLATTENED, A_TRUE);
  EXPECT_TRUE(explicitPass.dstPredicate(*marked, context));
  // The value of the mark counts, not its presence: false is the same as no mark.
  setParam(marked, A_MODEL_TO_BE_FLATTENED, A_FALSE);
  EXPECT_FALSE(explicitPass.dstPredicate(*marked, context));
}

TEST_F(FlattenTest, SimulinkFlatteningMergesScheduledSubsystemsAndStopsAtTiers) {
  // A subsystem here is a one-leaf model with a Simulink path and no timing set, which makes it
  // both a destination and a source for this pass.
  auto subsystem = [&](const std::string& name) {
    Model* m = simpleModel(*this, name);
    m->setParam(key(A_SIMULINK_PATH), str("/" + name));
    return m;
  };
  Model* nested = subsystem("nested");
  Model* tier = subsystem("tier");
  setParam(tier, A_SYNTH_SCHEDULE_TIER, A_TRUE);
  Model* plain = simpleModel(*this, "plain");  // no Simulink path
  Model* sys = model("sys");
  sys->setParam(key(A_SIMULINK_PATH), str("/sys"));
  Block* in = inputBlock(sys, "input", {"a"});
  Wire* a = in->getWire(str("a"));
  // Three instances share one driver and differ only in their target. n can be lifted; t points at
  // a schedule tier and q at a model without a path, and neither of those is a source.
  for (auto [name, target] : {std::pair{"n", nested}, std::pair{"t", tier}, std::pair{"q", plain}}) {
    Block* mb = modelBlock(sys, name, target);
    connect(a, mb, "a");
    leaf(sys, std::string("k") + name, wire(mb, "b"));
  }
  run(FlattenSimulinkPass::sName);

  // Only n was replaced, by (nested p). The model blocks t and q remain.
  EXPECT_THAT(blockNames(*sys), ElementsAre("(nested p)", "input", "kn", "kq", "kt", "q", "t"));
  EXPECT_EQ(driver(sys, "kn", "in"), "(nested p).out");
  EXPECT_THAT(listener.ids(), IsEmpty());
  const std::string once = test_design::designXml(design);
  run(FlattenSimulinkPass::sName);
  EXPECT_EQ(test_design::designXml(design), once);
}

TEST_F(FlattenTest, ExplicitFlatteningTouchesOnlyMarkedModels) {
  Model* a = simpleModel(*this, "a");
  Model* kernel = simpleModel(*this, "kernel");
  setParam(kernel, A_FOLDING_IS_FOLDING_KERNEL, A_TRUE);
  Model* marked = model("marked");
  setParam(marked, A_MODEL_TO_BE_FLATTENED, A_TRUE);
  Model* unmarked = model("unmarked");
  // Both models hold the same two instances, so the mark on the destination is the sole
  // difference. The instances have no ports, so lifting must also cope with nothing to connect.
  for (Model* m : {marked, unmarked}) {
    modelBlock(m, "ia", a);
    modelBlock(m, "ik", kernel);
  }
  run(FlattenExplicitPass::sName);
  // Marking a destination does not override the source predicate: the kernel instance ik stays
  // even here.
  EXPECT_THAT(blockNames(*marked), ElementsAre("(a p)", "ik"));
  EXPECT_THAT(blockNames(*unmarked), ElementsAre("ia", "ik"));
  const std::string once = test_design::designXml(design);
  run(FlattenExplicitPass::sName);
  EXPECT_EQ(test_design::designXml(design), once);
}

// ---------------------------------------------------------------- the nesting check

class NestingTest : public FlattenTest {
protected:
  // A scheduled subsystem with a Simulink path, instantiated from an
  // unscheduled root.
  Model* subsystem(const std::string& name) {
    Model* m = model(name);
    m->setParam(key(A_SIMULINK_PATH), str("/" + name));
    Model* root = design.getModel(str("root"));
    // The root is made on the first call and shared by later ones. Its timing is set to true, so
    // the pass does not flatten it, and the subsystems keep their instances and their unscheduled
    // parent.
    if (!root) {
      root = model("root");
      setParam(root, A_SYNTH_CIRCUIT_TIMED, A_TRUE);
    }
    // The name must be new for each subsystem; the prefix keeps it apart from the model's own
    // name.
    modelBlock(root, "inst_" + name, m);
    return m;
  }
  std::vector<std::string> check() {
    // Clears old messages first, so the returned lines belong to this run alone. The nesting check
    // is done as part of the Simulink flattening pass, which is why running that pass is enough.
    listener.clear();
    run(FlattenSimulinkPass::sName);
    return listener.lines();
  }
};

TEST_F(NestingTest, PackingBlocksAndTypePinsMayStandBetweenPinsAndChannels) {
  Model* w = subsystem("w");
  Block* in = inputBlock(w, "input", {"a"});
  Wire* x = in->getWire(str("a"));
  // Builds one chain from the input pin: each block reads the wire of the block before it, and x
  // ends on the type pin's output. Every type in it must be looked through for the channel behind
  // to count as reached.
  for (const StaticString* type : {&A_VUNPACK_BLOCK, &A_CUNPACK_BLOCK, &A_VSPLIT_BLOCK, &A_TYPE_PIN_BLOCK}) {
    Block* b = block(w, "pass_" + type->getString(), type);
    connect(x, b, "in");
    x = wire(b, "out");
  }
  Block* chIn = block(w, "chIn", &A_CHANNEL_IN_BLOCK);
  connect(x, chIn, "in");
  Block* chOut = block(w, "chOut", &A_CHANNEL_OUT_BLOCK);
  connect(wire(chIn, "out"), chOut, "in");
  Wire* y = wire(chOut, "out");
  // The same on the way out: y goes from the channel-out block through the three packing blocks to
  // the output pins.
  for (const StaticString* type : {&A_VPACK_BLOCK, &A_CPACK_BLOCK, &A_VCONCAT_BLOCK}) {
    Block* b = block(w, "pack_" + type->getString(), type);
    connect(y, b, "in");
    y = wire(b, "out");
  }
  connect(y, outputBlock(w, "output"), "b");
  EXPECT_THAT(check(), IsEmpty());
}

TEST_F(NestingTest, AnAdderBetweenAnInputPinAndAChannelIsReportedFromBothSides) {
  Model* w = subsystem("w");
  Block* in = inputBlock(w, "input", {"a"});
  Block* unpack = block(w, "unpack", &A_VUNPACK_BLOCK);
  connect(in->getWire(str("a")), unpack, "in");
  // The unpack in front is allowed and is looked through; the adder is the first block that is
  // not.
  Block* adder = block(w, "adder", &A_ADD_BLOCK);
  connect(wire(unpack, "out"), adder, 0);
  Block* chIn = block(w, "chIn", &A_CHANNEL_IN_BLOCK);
  connect(wire(adder, "out"), chIn, "in");
  // Blocks are checked in name order: the channel-in block before the pins.
  EXPECT_THAT(check(), ElementsAre("BLOCK_BETWEEN_IOPIN_CHANNEL_INOUT{GPChannel=In,IOBlock=chIn,block=adder,"
                                   "model=w,pins=input}",
                                   "EXPECTED_GP_CHANNEL_INOUT{GPChannel=In,block=adder,model=w,pins=input}"));
}

TEST_F(NestingTest, OutputSideReportsNameTheFirstOffendingBlockOncePerStartBlock) {
  Model* w = subsystem("w");
  // A signal-out block instead of a channel-out block; the report treats it alike, with
  // GPChannel=Out.
  Block* chOut = block(w, "chOut", &A_SIGNAL_OUT_BLOCK);
  Wire* y = wire(chOut, "out");
  Block* first = block(w, "first", &A_MULT_BLOCK);
  connect(y, first, 0);
  Block* second = block(w, "second", &A_MULT_BLOCK);
  connect(wire(first, "out"), second, 0);
  Block* o = outputBlock(w, "output");
  connect(wire(second, "out"), o, "b");
  // A second way from the same multiplier to the output pins. It must not lead to a second report
  // for that block.
  connect(wire(second, "aux"), o, "c");
  // Each search stops at the first block it may not pass. From chOut that is "first", from the
  // output pins it is "second", so the two lines name different blocks and neither search reports
  // what lies beyond.
  EXPECT_THAT(check(), ElementsAre("BLOCK_BETWEEN_IOPIN_CHANNEL_INOUT{GPChannel=Out,IOBlock=chOut,block=first,"
                                   "model=w,pins=output}",
                                   "EXPECTED_GP_CHANNEL_INOUT{GPChannel=Out,block=second,model=w,pins=output}"));
}

TEST_F(NestingTest, ChannelBlocksInUnscheduledModelsAreReportedUnlessNotOptimizedNotScheduled) {
  // No Simulink path and no parent: the models in this test are checked because of the channel
  // blocks they hold, not because they are instantiated somewhere.
  Model* loose = model("loose");
  setParam(loose, A_SYNTH_CIRCUIT_TIMED, A_TRUE);
  block(loose, "chIn", &A_CHANNEL_IN_BLOCK);
  block(loose, "sigOut", &A_SIGNAL_OUT_BLOCK);
  // Exemption takes both settings, the no-schedule timing and optimisation switched off. The model
  // half below has only the first and is reported.
  Model* exempt = model("exempt");
  setParam(exempt, A_SYNTH_CIRCUIT_TIMED, A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  setParam(exempt, A_SYNTH_OPTIMIZE, A_FALSE);
  block(exempt, "chIn", &A_CHANNEL_IN_BLOCK);
  Model* half = model("half");  // not scheduled, not shuffled, but optimised
  setParam(half, A_SYNTH_CIRCUIT_TIMED, A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  block(half, "chOut", &A_CHANNEL_OUT_BLOCK);
  // Sorted by model name and then by block name, not by creation: half was made last and comes
  // first.
  EXPECT_THAT(check(), ElementsAre("IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM{block=chOut,model=half}",
                                   "IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM{block=chIn,model=loose}",
                                   "IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM{block=sigOut,model=loose}"));
}

TEST_F(NestingTest, WithoutAnUnscheduledParentTheInternalRootsAreChecked) {
  // The synthesisable model is the root itself; a flattened source is not
  // checked even when marked as an internal root.
  Model* top = model("top");
  // Nothing instantiates top, so there is no unscheduled parent from which it could be found. Its
  // internal root output mode is what selects it for the check.
  top->setParam(key(A_SIMULINK_PATH), str("/top"));
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  Block* in = inputBlock(top, "input", {"a"});
  Block* bad = block(top, "bad", &A_ADD_BLOCK);
  // An adder directly on the input pin, with no channel behind it, is the one fault the check
  // should find here.
  connect(in->getWire(str("a")), bad, 0);
  Model* inner = model("inner");
  inner->setParam(key(A_SIMULINK_PATH), str("/top/inner"));
  setParam(inner, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  Block* innerIn = inputBlock(inner, "input", {"a"});
  connect(innerIn->getWire(str("a")), block(inner, "alsoBad", &A_ADD_BLOCK), 0);
  // The instance's input "a" is left undriven, so the lifted copy of alsoBad does not hang on
  // top's input pins and adds no line for top.
  modelBlock(top, "innerBlock", inner);
  // Has a path and the same kind of adder on its pin, but no output mode, so it is not picked as a
  // root and stays unreported.
  Model* unmarked = model("unmarked");
  unmarked->setParam(key(A_SIMULINK_PATH), str("/u"));
  connect(inputBlock(unmarked, "input", {"a"})->getWire(str("a")), block(unmarked, "x", &A_ADD_BLOCK), 0);

  EXPECT_THAT(check(), ElementsAre("EXPECTED_GP_CHANNEL_INOUT{GPChannel=In,block=bad,model=top,pins=input}"));
}

// ---------------------------------------------------------------- instances left alone

TEST_F(FlattenTest, RecursiveInstancesStayAndAreReportedOncePerBlock) {
  // a instantiates b, b instantiates a; self instantiates itself; top holds
  // an instance of a and one of an ordinary model.
  Model* a = model("a");
  Model* b = model("b");
  Model* self = model("self");
  Model* plain = simpleModel(*this, "plain");
  // Together with toA below this closes a cycle of two models, a to b to a; self is the cycle of
  // length one.
  modelBlock(a, "toB", b);
  leaf(a, "la");
  modelBlock(b, "toA", a);
  modelBlock(self, "again", self);
  Model* top = model("top");
  // This block is not part of a cycle itself, but the model it refers to is, so lifting it could
  // never finish. It is reported and stays as well.
  modelBlock(top, "ia", a);
  modelBlock(top, "ip", plain);

  run(FlattenEverythingPass::sName);

  // One line per model block, in the order of the holding models' names: a, b, self, top.
  EXPECT_THAT(listener.lines(),
              ElementsAre("RECURSIVE_MODEL_REFERENCE{blockName=toB,modelName=a,referredModel=b}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=toA,modelName=b,referredModel=a}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=again,modelName=self,referredModel=self}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=ia,modelName=top,referredModel=a}"));
  EXPECT_THAT(blockNames(*a), ElementsAre("la", "toB"));
  // The recursive neighbour does not hold up the ordinary instance: ip was replaced by the copy of
  // plain's leaf.
  EXPECT_THAT(blockNames(*top), ElementsAre("(plain p)", "ia"));
  const std::string once = test_design::designXml(design);
  // Only the design is compared after the second run, not the messages.
  run(FlattenEverythingPass::sName);
  EXPECT_EQ(test_design::designXml(design), once);
}

TEST_F(FlattenTest, AnInstanceOfAModelOfAnotherDesignStays) {
  // Uses the same context as the fixture's design, so the two designs differ as owners of models
  // and not in the values they use.
  Design other(ctx);
  Model* foreign = Model::create(other, "foreign");
  Block* p = Block::create(*foreign, "p");
  Wire::create(*p, "out");
  Model* top = model("top");
  modelBlock(top, "alien", foreign);
  run(FlattenEverythingPass::sName);
  // The leaf p was not copied across, although an everything pass would lift a model of this shape
  // within one design.
  EXPECT_THAT(blockNames(*top), ElementsAre("alien"));
  EXPECT_THAT(blockNames(*foreign), ElementsAre("p"));
}

// The models that the external-memory export marks are flattened by the
// explicit pass: the structure that replaced the read block is lifted into
// the model that held it.
class FlattenExportTest : public test_design::TypeDesignTest {};

TEST_F(FlattenExportTest, TheExternalMemoryStructureIsLiftedIntoItsModel) {
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_HDL_ROOT);
  // The read block is given its full interface: three parameters for the widths and a name, three
  // driven inputs, and below them three read outputs. The name "ext" reappears in the names of the
  // lifted blocks.
  Block* mem = block(top, "mem", &A_EXTMEM_READ_BLOCK);
  setParam(mem, A_EXTMEM_NAME, str("ext"));
  setParam(mem, A_EXTMEM_ADDR_WIDTH, num(20));
  setParam(mem, A_EXTMEM_DATA_WIDTH, num(8));
  setParam(mem, A_EXTMEM_BURSTCOUNT_WIDTH, num(4));
  connect(sourceWire(top, "addr", "u20.0"), mem, "address");
  connect(sourceWire(top, "rd", "u1.0"), mem, "read");
  connect(sourceWire(top, "bc", "u4.0"), mem, "burstcount");
  // Gives each output wire a sink whose port type matches what the wire carries: eight bits of
  // data and one bit each for valid and ready.
  for (auto [wireName, shortType] : {std::pair{"data", "u8.0"}, std::pair{"valid", "u1.0"}, std::pair{"ready", "u1.0"}}) {
    Block* sink = block(top, std::string(wireName) + "_sink", test_design::kSourceBlock);
    sink->setParam(str(test_design::kSourcePortTypeParam), type(shortType));
    connect(wire(mem, wireName), sink, "in");
  }
  PassScheduler scheduler;
  // The export has to run first. It replaces the read block and marks top, and the explicit pass
  // touches marked models only; in the other order it would find nothing to lift.
  scheduler.addPass("ExportExtMemIfcPass");
  scheduler.addPass(FlattenExplicitPass::sName);
  scheduler.apply(design);

  // The mark is left by the export and is still there after flattening.
  ASSERT_EQ(text(top->getParam(key(A_MODEL_TO_BE_FLATTENED))), "true");
  EXPECT_EQ(top->getBlock(str("mem")), nullptr);
  // The name joins the structure's model, (ext top), with its inner block ready_nand, following
  // the same copy naming as in the tests above.
  EXPECT_NE(top->getBlock(pv("((ext top) ready_nand)")), nullptr);
  for (const Block& b : *top)
    EXPECT_NE(b.findParam(key(A_BLOCK_TYPE).get_ptr()), key(A_MODEL_BLOCK).get_ptr()) << text(b.getName());
  // The sink of the ready signal reads the structure's lifted copy.
  const Port* ready = top->getBlock(str("ready_sink"))->getPort(str("in"));
  // Stops the test here if the port is gone, because the next line dereferences it.
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(text(ready->getWire().getBlock().getName()), "((ext top) ready_nand)");
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  EXPECT_THAT(listener.ids(), IsEmpty());
}

} // namespace flatten_test
