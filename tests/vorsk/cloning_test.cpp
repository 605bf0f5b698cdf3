// Copying parameters, models and designs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain_test_support.h"
#include "vorsk/vorskutils.h"

using namespace vorsk;

namespace {

// Checks copying at several scopes, from the parameters of one node through one model, with or
// without the models it refers to, up to a whole design, and also how a model is read back from a
// parameter value. Helpers flatten nodes and models into lines of text, so a clone is compared
// with its source by content. Pointer comparisons and the old-to-new node map then tell new
// objects from shared ones. Most clone tests start from the small model built by buildM and add
// the references or constraints they need.
class CloningTest : public domain_test::DomainTest {
protected:
  // Constraints are compared as printed text, so the tests print the expected value the same way
  // before comparing.
  std::string constraintsOf(const Model* m) { return text(m->getParam(key(A_SYNTH_SCHEDULE_CONSTRAINTS))); }
  void setConstraints(Model* m, const std::string& value) { setParam(m, A_SYNTH_SCHEDULE_CONSTRAINTS, pv(value)); }
  // Every parameter of the node as "key=value", in key order.
  static std::vector<std::string> paramsOf(const Node& node) {
    std::vector<std::string> result;
    for (auto it = node.param_begin(); it != node.param_end(); ++it) {
      // A key can be present with an invalid value. The marker avoids calling through such a value
      // and still keeps the key distinct from an absent one.
      std::string value = it->second.valid() ? it->second->toString() : "<empty>";
      result.push_back(it->first->toString() + "=" + value);
    }
    return result;
  }
  // "block: wire, wire | port<-block.wire, ..." per block.
  static std::vector<std::string> structureOf(const Model& m) {
    // For the model of buildM the lines are "src: s t |", "f: o | a<-src.s b<-src.t" and "out: |
    // x<-f.o". Parameters other than ports do not show here and need paramsOf.
    std::vector<std::string> result;
    for (const Block& b : m) {
      std::string line = b.getName()->toString() + ":";
      for (const Wire& w : b) line += " " + w.getName()->toString();
      line += " |";
      // Only names are written, so a cloned port still fed by the source's wire would give the
      // same text. The clone tests therefore also compare the address of the model that owns the
      // feeding wire.
      for (const Port& p : b.ports())
        line += " " + p.getName()->toString() + "<-" + p.getWire().getBlock().getName()->toString() + "." +
                p.getWire().getName()->toString();
      result.push_back(line);
    }
    return result;
  }

  // M: src --s--> f.a, src --t--> f.b, f --o--> out.x; sub refers to S.
  Model* buildM() {
    Model* m = model("M");
    setParam(m, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_HDL_ROOT);
    Block* src = block(m, "src");
    Block* f = block(m, "f");
    // One parameter on a block and one on a wire let the clone tests see that parameters are
    // carried over at both levels.
    src->setParam(str("gain"), num(3));
    Wire* s = wire(src, "s");
    s->setParam(str("width"), num(16));
    // The two ports of f read different wires of the same block, so a clone that mixed up the
    // wires would change the line for f.
    connect(s, f, "a");
    connect(wire(src, "t"), f, "b");
    connect(wire(f, "o"), block(m, "out"), "x");
    return m;
  }
};

TEST_F(CloningTest, CopyParamsAddsAndReplacesButKeepsTheRest) {
  Model* m = model("m");
  Block* src = block(m, "src");
  Block* from = block(m, "from");
  Block* to = block(m, "to");
  Wire* w = wire(src, "w");
  connect(w, from, "in");
  // The key "shared" exists on both sides with different values, while the other two keys exist on
  // one side each. Together they cover replacing, adding and keeping.
  from->setParam(str("shared"), pv("(big tuple 1 2 3)"));
  from->setParam(str("onlySource"), num(1));
  to->setParam(str("shared"), num(0));
  to->setParam(str("onlyDest"), num(2));
  VorskUtils::copyParams(*to, *from);
  // The connected port is itself a parameter, so four entries are expected: "in" arrives with its
  // connection, onlyDest stays 2, onlySource is added and the 0 in "shared" is replaced.
  EXPECT_EQ(paramsOf(*to), (std::vector<std::string>{"in=" + text(from->getParam(str("in"))), "onlyDest=2",
                                                     "onlySource=1", "shared=(big tuple 1 2 3)"}));
  // The same value object, not a copy; the port connection comes along.
  EXPECT_EQ(to->getParam(str("shared")).get_ptr(), from->getParam(str("shared")).get_ptr());
  ASSERT_NE(to->getPort(str("in")), nullptr);
  EXPECT_EQ(&to->getPort(str("in"))->getWire(), w);
  // The wire had one reader before the copy. The copied port must also be entered with the wire,
  // which makes two.
  EXPECT_EQ(w->port_size(), 2u);

  // Onto itself nothing changes.
  const std::vector<std::string> before = paramsOf(*from);
  VorskUtils::copyParams(*from, *from);
  EXPECT_EQ(paramsOf(*from), before);
}

TEST_F(CloningTest, CloneModelIntoItsOwnDesign) {
  Model* s = model("S");
  Model* m = buildM();
  Block* sub = modelBlock(m, "sub", s);
  // The first constraint names M at both ends and has to follow the clone. The second names Other
  // at one end and no model at the other, so nothing in it may change.
  setConstraints(m, "(((src wireTag s (modelTag M)) (out portTag x (modelTag M)) synthLConstraintLE 3)"
                    " ((f wireTag o (modelTag Other)) (f portTag a) synthLConstraintEq 1))");
  Model* other = model("Other");
  // This constraint names M from a model that is not being cloned, which shows that rewriting
  // stops at the clone's own constraints.
  setConstraints(other, "(((f wireTag o (modelTag M)) (f portTag a (modelTag M)) synthLConstraintEq 1))");
  const std::vector<std::string> sourceStructure = structureOf(*m);
  const std::vector<std::string> sourceParams = paramsOf(*m);

  VorskUtils::OldNewNodeMap map;
  Model* clone = VorskUtils::cloneModel(design, *m, &map);
  ASSERT_NE(clone, m);
  // The design already holds a model M, so the clone cannot keep that name and gets the first
  // duplicate index, 0.
  EXPECT_EQ(text(clone->getName()), text(pv("(dupName 0 M)")));
  EXPECT_EQ(structureOf(*clone), sourceStructure);
  EXPECT_EQ(structureOf(*m), sourceStructure);
  EXPECT_EQ(paramsOf(*m), sourceParams);

  // Every port of a cloned block is fed by the cloned wire of the same name.
  for (const Block& b : *clone)
    for (const Port& p : b.ports()) EXPECT_EQ(&p.getWire().getBlock().getModel(), clone) << text(p.getName());
  EXPECT_EQ(paramsOf(*clone->getBlock(str("src"))), (std::vector<std::string>{"gain=3"}));
  EXPECT_EQ(paramsOf(*clone->getBlock(str("src"))->getWire(str("s"))), (std::vector<std::string>{"width=16"}));
  // A model block still refers to the same model.
  EXPECT_EQ(getModelFromParam(clone->getBlock(str("sub"))->getParam(key(A_MODEL_NODE))), s);

  // The clone's constraints name the clone; others still name the source.
  const std::string cloneName = text(clone->getName());
  // The expected text is built from the clone's actual name. Just the two tags that said M differ
  // from the source: the tag Other and the end without a tag are as before.
  EXPECT_EQ(constraintsOf(clone),
            text(pv("(((src wireTag s (modelTag " + cloneName + ")) (out portTag x (modelTag " + cloneName +
                    ")) synthLConstraintLE 3) ((f wireTag o (modelTag Other)) (f portTag a) synthLConstraintEq 1))")));
  EXPECT_EQ(constraintsOf(m), text(pv("(((src wireTag s (modelTag M)) (out portTag x (modelTag M)) synthLConstraintLE "
                                      "3) ((f wireTag o (modelTag Other)) (f portTag a) synthLConstraintEq 1))")));
  EXPECT_EQ(constraintsOf(other),
            text(pv("(((f wireTag o (modelTag M)) (f portTag a (modelTag M)) synthLConstraintEq 1))")));

  // The map holds the model, every block and every wire.
  EXPECT_EQ(map.size(), 1u + 4u + 3u);  // the model, src f out sub, s t o
  EXPECT_EQ(map.at(m), clone);
  EXPECT_EQ(map.at(sub), clone->getBlock(str("sub")));
  for (const Block& b : *m) {
    EXPECT_EQ(map.at(&b), clone->getBlock(b.getName()));
    for (const Wire& w : b) EXPECT_EQ(map.at(&w), clone->getBlock(b.getName())->getWire(w.getName()));
  }

  // Without a map the result is the same.
  Model* second = VorskUtils::cloneModel(design, *m, nullptr);
  // The first clone still holds index 0, so the next free one is 1.
  EXPECT_EQ(text(second->getName()), text(pv("(dupName 1 M)")));
  EXPECT_EQ(structureOf(*second), sourceStructure);
}

TEST_F(CloningTest, CloneModelKeepsShortConstraints) {
  Model* m = buildM();
  // The entry "(short one)" has two elements where the full form has four. It has no ends to
  // rewrite and must be carried over rather than read as a full constraint.
  setConstraints(m, "((short one) ((src wireTag s (modelTag M)) (f portTag a (modelTag M)) synthLConstraintLE 1))");
  Design other(ctx);
  Model* clone = VorskUtils::cloneModel(other, *m, nullptr);
  // The destination is empty, so the name M is free there. That is also why the constraints naming
  // M can be equal in source and clone.
  EXPECT_EQ(text(clone->getName()), "M");
  EXPECT_EQ(constraintsOf(clone), constraintsOf(m));
  EXPECT_EQ(structureOf(*clone), structureOf(*m));
  // The ports of a clone in another design are fed inside that design.
  for (const Block& b : *clone)
    for (const Port& p : b.ports()) EXPECT_EQ(&p.getWire().getBlock().getModel(), clone);
}

TEST_F(CloningTest, DeepCloneSharesOneCloneOfAModelReferencedTwice) {
  Model* leaf = model("Leaf");
  wire(block(leaf, "l"), "w");
  Model* shared = model("Shared");
  modelBlock(shared, "toLeaf", leaf);
  Model* top = model("Top");
  modelBlock(top, "r1", shared);
  modelBlock(top, "r2", shared);
  Block* empty = modelBlock(top, "none", nullptr);
  // Gives the block without a reference some content, so that its copy can be compared.
  empty->setParam(str("note"), num(5));
  // The references now form the cycle Top, Shared, Leaf, Top. Cloning can end only if a model
  // whose clone has already been started is reused.
  modelBlock(leaf, "back", top);  // a reference back up the tree

  Design dest(ctx);
  Model* clone = VorskUtils::deepCloneModel(dest, *top);
  EXPECT_EQ(text(clone->getName()), "Top");
  std::vector<std::string> names;
  for (const Model& mdl : dest) names.push_back(text(mdl.getName()));
  // Top refers to Shared twice, yet three models are expected. A clone per reference would add a
  // second Shared under a duplicate name.
  EXPECT_EQ(names, (std::vector<std::string>{"Leaf", "Shared", "Top"}));

  Model* sharedClone = getModelFromParam(clone->getBlock(str("r1"))->getParam(key(A_MODEL_NODE)));
  ASSERT_NE(sharedClone, nullptr);
  EXPECT_EQ(&sharedClone->getDesign(), &dest);
  EXPECT_EQ(getModelFromParam(clone->getBlock(str("r2"))->getParam(key(A_MODEL_NODE))), sharedClone);
  Model* leafClone = getModelFromParam(sharedClone->getBlock(str("toLeaf"))->getParam(key(A_MODEL_NODE)));
  ASSERT_NE(leafClone, nullptr);
  EXPECT_EQ(&leafClone->getDesign(), &dest);
  // The cycle has to close on the new Top, not on the source's.
  EXPECT_EQ(getModelFromParam(leafClone->getBlock(str("back"))->getParam(key(A_MODEL_NODE))), clone);
  // A model block without a reference is copied as it is.
  EXPECT_EQ(paramsOf(*clone->getBlock(str("none"))), paramsOf(*empty));

  // Into the source's own design every clone gets a duplicate name.
  Model* again = VorskUtils::deepCloneModel(design, *top);
  EXPECT_EQ(text(again->getName()), text(pv("(dupName 0 Top)")));
  // Three source models plus three clones.
  EXPECT_EQ(design.size(), 6u);
}

TEST_F(CloningTest, CloneDesignReplacesTheDestination) {
  Model* s = model("S");
  wire(block(s, "k"), "w");
  Model* m = buildM();
  modelBlock(m, "sub", s);
  modelBlock(m, "none", nullptr);
  design.setParam(str("designLevel"), num(9));

  Design dest(ctx);
  // The destination starts with a model the source lacks, one whose name clashes, a stale
  // parameter and a parameter with another value, so that leftovers of each sort would be noticed.
  Model* old = Model::create(dest, "Old");
  block(old, "gone");
  Model::create(dest, "M");
  dest.setParam(str("stale"), num(1));
  dest.setParam(str("designLevel"), num(0));

  VorskUtils::OldNewNodeMap map;
  VorskUtils::cloneDesign(dest, design, &map);
  EXPECT_EQ(paramsOf(dest), (std::vector<std::string>{"designLevel=9"}));
  std::vector<std::string> names;
  for (const Model& mdl : dest) names.push_back(text(mdl.getName()));
  // The clone is called plain M although the destination had an M before. The old models must be
  // gone before the new ones are named, or a duplicate name would appear.
  EXPECT_EQ(names, (std::vector<std::string>{"M", "S"}));
  Model* mClone = dest.getModel(str("M"));
  EXPECT_EQ(structureOf(*mClone), structureOf(*m));
  // Unlike cloneModel, which keeps the reference to the original model, cloning a design redirects
  // it to the destination's own S.
  EXPECT_EQ(getModelFromParam(mClone->getBlock(str("sub"))->getParam(key(A_MODEL_NODE))), dest.getModel(str("S")));
  EXPECT_FALSE(mClone->getBlock(str("none"))->getParam(key(A_MODEL_NODE)).valid());
  EXPECT_EQ(map.at(&design), &dest);
  EXPECT_EQ(map.at(m), mClone);
  EXPECT_EQ(map.at(s->getBlock(str("k"))->getWire(str("w"))), dest.getModel(str("S"))->getBlock(str("k"))->getWire(str("w")));
  // The source is untouched.
  EXPECT_EQ(design.size(), 2u);
  EXPECT_EQ(getModelFromParam(m->getBlock(str("sub"))->getParam(key(A_MODEL_NODE))), s);
}

TEST_F(CloningTest, CloneDesignIntoItselfKeepsIt) {
  Model* s = model("S");
  Model* m = buildM();
  Block* sub = modelBlock(m, "sub", s);
  design.setParam(str("designLevel"), num(9));
  const std::vector<std::string> structure = structureOf(*m);

  VorskUtils::OldNewNodeMap map;
  // Source and destination are the same object, so emptying the destination first would destroy
  // what is to be copied. The models must keep their addresses, not just their content.
  VorskUtils::cloneDesign(design, design, &map);
  EXPECT_EQ(design.size(), 2u);
  EXPECT_EQ(design.getModel(str("M")), m);
  EXPECT_EQ(structureOf(*m), structure);
  EXPECT_EQ(paramsOf(design), (std::vector<std::string>{"designLevel=9"}));
  EXPECT_EQ(getModelFromParam(sub->getParam(key(A_MODEL_NODE))), s);
  // The map is still filled, with each node checked here mapped to itself, so a caller can look
  // nodes up as after a real clone.
  EXPECT_EQ(map.at(&design), &design);
  EXPECT_EQ(map.at(m), m);
  EXPECT_EQ(map.at(sub), sub);
}

TEST_F(CloningTest, GetModelFromParamOverloads) {
  Model* m = model("M");
  Block* b = block(m, "b");
  Wire* w = wire(b, "w");
  const ValueRefBase<Value> modelValue = NodeValue::get(static_cast<Node*>(m));
  const ValueRefBase<const Value> constModelValue = modelValue;
  EXPECT_EQ(getModelFromParam(modelValue), m);
  EXPECT_EQ(getModelFromParam(constModelValue), m);
  // The value does hold a node, but a wire instead of a model, and the answer is null.
  EXPECT_EQ(getModelFromParam(ValueRefBase<Value>(NodeValue::get(static_cast<Node*>(w)))), nullptr);
  // A string equal to the name of an existing model is not looked up by name.
  EXPECT_EQ(getModelFromParam(ValueRefBase<Value>(str("M"))), nullptr);
  // An empty reference is accepted and gives null, so callers may pass the parameter of a model
  // block that refers to nothing.
  EXPECT_EQ(getModelFromParam(ValueRefBase<Value>()), nullptr);
}

} // namespace
