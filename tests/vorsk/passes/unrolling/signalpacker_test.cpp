// The signal packer: unpack and pack trees per level kind, their block and
// port names, the leaf records keyed by deep index, scalar signals passed
// through, repeated calls, and an unpack tree followed by a pack tree that
// gives the signal back.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/unrolling/unroller.h"
#include "vorsk/wire.h"

namespace signalpacker_test {

using vorsk::CompoundTypeInfo;
using vorsk::MaybePort;
using vorsk::SignalPacker;
using test_design::indexFromText;
using test_design::structureLines;

class SignalPackerTest : public test_design::DesignTest {
protected:
  // Each test starts with the same small model: input wires x and z as sources, and the blocks out
  // and sink as targets for packed signals.
  SignalPackerTest() {
    m = model("m");
    in = inputBlock(m, "in", {"x", "z"});
    out = outputBlock(m, "out");
    sink = block(m, "sink", "sinkBlock");
  }

  // For a scalar type this gives an invalid info. The packer accepts that and then passes signals
  // through without building blocks.
  CompoundTypeInfo shape(const std::string& shortType) { return CompoundTypeInfo::createFromValue(type(shortType)); }
  // The text uses only the names held by the MaybePort, so it also works for a port that is not
  // connected yet, where getPort() is null.
  std::string portText(const MaybePort& port) { return text(port.getBlock().getName()) + "." + text(port.getName()); }
  std::vector<std::string> portTexts(const std::vector<MaybePort>& ports) {
    std::vector<std::string> result;
    for (const MaybePort& p : ports) result.push_back(portText(p));
    return result;
  }

  vorsk::Model* m;
  vorsk::Block *in, *out, *sink;
};

TEST_F(SignalPackerTest, UnpackTreeOfAVectorOfComplexValues) {
  // The structure is recorded before the packer runs, so that the comparison below also notices a
  // change to something that was already there.
  const std::vector<std::string> before = structureLines(*m);
  SignalPacker packer(shape("v3:cs8.0"), *m, str("b"));
  vorsk::Wire* x = wireOf(m, "in.x");
  packer.doUnpack(*x);

  std::vector<std::string> expected = before;
  // The outer block is built from the source wire, and each of its three wires feeds one complex
  // block, which gives 1 + 3 blocks and 3 + 6 wires. The base name b is wrapped with a suffix for
  // the kind of level.
  for (const char* line : {
           "block (b vup) vectorUnpackBlock",
           "conn (b vup).vectorUnpackPortIn <- in.x",
           "wire (b vup).0",
           "wire (b vup).1",
           "wire (b vup).2",
           // Children are built in element order; later blocks of the same
           // kind take duplicate names.
           "block (b cup) complexUnpackBlock",
           "conn (b cup).complexUnpackPortIn <- (b vup).0",
           "wire (b cup).complexUnpackWireReal",
           "wire (b cup).complexUnpackWireImag",
           "block (dupName 0 (b cup)) complexUnpackBlock",
           "conn (dupName 0 (b cup)).complexUnpackPortIn <- (b vup).1",
           "wire (dupName 0 (b cup)).complexUnpackWireReal",
           "wire (dupName 0 (b cup)).complexUnpackWireImag",
           "block (dupName 1 (b cup)) complexUnpackBlock",
           "conn (dupName 1 (b cup)).complexUnpackPortIn <- (b vup).2",
           "wire (dupName 1 (b cup)).complexUnpackWireReal",
           "wire (dupName 1 (b cup)).complexUnpackWireImag",
       })
    expected.push_back(line);
  EXPECT_EQ(structureLines(*m), test_design::lines(expected));

  // Every leaf, keyed by its deep index, has its own wire.
  const CompoundTypeInfo info = shape("v3:cs8.0");
  // A set of pointers is used because its size shows whether two indices were given the same wire.
  std::set<vorsk::Wire*> leaves;
  for (const vorsk::CompoundDecorIndex& index : info) {
    vorsk::Wire* leaf = packer.getUnpackedWire(index);
    ASSERT_NE(leaf, nullptr) << test_design::indexText(index);
    leaves.insert(leaf);
  }
  EXPECT_EQ(leaves.size(), 6u);
  // The block for element 1 is the second of its kind, and the first repeat of a name is numbered
  // 0, so element n has duplicate number n - 1.
  vorsk::Wire* imag1 = packer.getUnpackedWire(indexFromText("[vector 1][complex imaginary]"));
  EXPECT_EQ(text(imag1->getBlock().getName()), "(dupName 0 (b cup))");
  EXPECT_EQ(text(imag1->getName()), "complexUnpackWireImag");
  // An inner level and an index the type does not have are not leaves.
  EXPECT_EQ(packer.getUnpackedWire(indexFromText("[vector 1]")), nullptr);
  EXPECT_EQ(packer.getUnpackedWire(indexFromText("[vector 3][complex real]")), nullptr);
  // An invalid index is a permitted question for a compound shape; it finds no leaf and the answer
  // is null.
  EXPECT_EQ(packer.getUnpackedWire(vorsk::CompoundDecorIndex()), nullptr);
}

TEST_F(SignalPackerTest, UnpackNamesOfAggregates) {
  // The base name is itself a tuple here, and it is nested unchanged in the block names.
  SignalPacker packer(shape("a(s8.0,v2:s8.0)"), *m, pv("(q 1)"));
  packer.doUnpack(*wireOf(m, "in.x"));
  vorsk::Block* top = m->getBlock(pv("((q 1) aup)"));
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->getParam(key(vorsk::A_BLOCK_TYPE)) == vorsk::A_AUNPACK_BLOCK);
  EXPECT_NE(top->getPort(key(vorsk::A_AUNPACK_PORT_IN)), nullptr);
  // A scalar member needs no block of its own, so its leaf is the wire of the aggregate block
  // itself.
  EXPECT_EQ(packer.getUnpackedWire(indexFromText("[aggregate 0]")), top->getWire(num(0)));
  vorsk::Wire* leaf = packer.getUnpackedWire(indexFromText("[aggregate 1][vector 1]"));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(text(leaf->getBlock().getName()), "((q 1) vup)");
  EXPECT_EQ(leaf->getName(), num(1));
  // The addresses are compared to show that the vector block reads the very wire of member 1, not
  // one that only has the same name.
  EXPECT_EQ(&leaf->getBlock().getPort(key(vorsk::A_VUNPACK_PORT_IN))->getWire(), top->getWire(num(1)));
}

TEST_F(SignalPackerTest, PackTreesDriveTheTargets) {
  // A complex value for two consumers: one block whose output drives both.
  {
    SignalPacker packer(shape("cs8.0"), *m, str("c"));
    // The targets are the ports that the finished signal has to drive. The leaf inputs stay open
    // and are fetched by index afterwards.
    packer.doPack({MaybePort(*sink, str("p0")), MaybePort(*out, str("y"))});
    vorsk::Block* pack = m->getBlock(pv("(c cp)"));
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(pack->getParam(key(vorsk::A_BLOCK_TYPE)) == vorsk::A_CPACK_BLOCK);
    vorsk::Wire* result = pack->getWire(key(vorsk::A_CPACK_WIRE_OUT));
    ASSERT_NE(result, nullptr);
    // Both targets must hold the same wire object, since a second pack block per target would
    // repeat the logic.
    EXPECT_EQ(&sink->getPort(str("p0"))->getWire(), result);
    EXPECT_EQ(&out->getPort(str("y"))->getWire(), result);
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[complex real]"))),
              (std::vector<std::string>{"(c cp).complexPackPortReal"}));
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[complex imaginary]"))),
              (std::vector<std::string>{"(c cp).complexPackPortImag"}));
    // The leaf inputs are named, not connected.
    EXPECT_EQ(packer.getPackedPorts(indexFromText("[complex real]"))[0].getPort(), nullptr);
  }
  // Two vectors of two: the inner blocks drive inputs 0 and 1 of the outer
  // one, and the leaves are the inner blocks' inputs.
  {
    SignalPacker packer(shape("v2:v2:s8.0"), *m, str("v"));
    packer.doPack({MaybePort(*sink, str("p1"))});
    // The outer block is built first and takes the name.
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[vector 0][vector 1]"))),
              (std::vector<std::string>{"(dupName 0 (v vp)).1"}));
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[vector 1][vector 0]"))),
              (std::vector<std::string>{"(dupName 1 (v vp)).0"}));
    // Element 1 is an inner level whose input is already driven by an inner block, so it is not
    // offered as a leaf.
    EXPECT_TRUE(packer.getPackedPorts(indexFromText("[vector 1]")).empty());
    // Only selected lines are searched for, because the model still holds the tree from the block
    // of checks before this one.
    const std::vector<std::string> lines = structureLines(*m);
    for (const char* line : {"block (v vp) vectorPackBlock", "block (dupName 0 (v vp)) vectorPackBlock",
                             "block (dupName 1 (v vp)) vectorPackBlock", "conn sink.p1 <- (v vp).vectorPackWireOut",
                             "conn (v vp).0 <- (dupName 0 (v vp)).vectorPackWireOut",
                             "conn (v vp).1 <- (dupName 1 (v vp)).vectorPackWireOut"})
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // Aggregates use their own block, wire and port names.
  {
    SignalPacker packer(shape("a(s8.0,cs8.0)"), *m, str("g"));
    packer.doPack({MaybePort(*sink, str("p2"))});
    EXPECT_EQ(text(sink->getPort(str("p2"))->getWire().getName()), "aggregateWireOut");
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[aggregate 0]"))), (std::vector<std::string>{"(g ap).0"}));
    // The complex block has another suffix than the aggregate block, so both can use the base name
    // g without a duplicate name.
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[aggregate 1][complex imaginary]"))),
              (std::vector<std::string>{"(g cp).complexPackPortImag"}));
  }
}

TEST_F(SignalPackerTest, ScalarSignalsPassThrough) {
  const std::vector<std::string> before = structureLines(*m);
  SignalPacker packer(shape("s8.4"), *m, str("s"));
  // Before doUnpack and doPack have run there is no signal to pass through, so the answers are
  // null and an empty list.
  EXPECT_EQ(packer.getUnpackedWire(indexFromText("[vector 0]")), nullptr);
  EXPECT_TRUE(packer.getPackedPorts(indexFromText("[vector 0]")).empty());

  vorsk::Wire* x = wireOf(m, "in.x");
  packer.doUnpack(*x);
  // The index is not looked at for a scalar signal: even an invalid one gives the source wire.
  for (const char* index : {"[vector 0]", "[complex imaginary]", "[]", "invalid"})
    EXPECT_EQ(packer.getUnpackedWire(indexFromText(index)), x) << index;
  const std::vector<MaybePort> targets{MaybePort(*sink, str("p")), MaybePort(*out, str("y"))};
  // The targets themselves become the leaf ports, in the order given, and they stay unconnected
  // until the caller sets a wire.
  packer.doPack(targets);
  for (const char* index : {"[vector 0]", "[aggregate 3][vector 1]", "invalid"})
    EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText(index))),
              (std::vector<std::string>{"sink.p", "out.y"}))
        << index;
  // Nothing is built and nothing connected.
  EXPECT_EQ(structureLines(*m), before);
}

TEST_F(SignalPackerTest, ASecondCallForgetsTheFirstCallsResults) {
  SignalPacker packer(shape("v2:s8.0"), *m, str("r"));
  packer.doUnpack(*wireOf(m, "in.x"));
  vorsk::Wire* first = packer.getUnpackedWire(indexFromText("[vector 1]"));
  packer.doUnpack(*wireOf(m, "in.z"));
  vorsk::Wire* second = packer.getUnpackedWire(indexFromText("[vector 1]"));
  ASSERT_NE(second, nullptr);
  // The second call builds a new tree and does not connect the first one again, so wires fetched
  // earlier still belong to the first source.
  EXPECT_NE(second, first);
  EXPECT_EQ(text(second->getBlock().getName()), "(dupName 0 (r vup))");
  // The first tree stays in the model.
  ASSERT_NE(m->getBlock(pv("(r vup)")), nullptr);
  // The tree from the first call must still read x, although the packer no longer hands out its
  // leaves.
  EXPECT_EQ(&m->getBlock(pv("(r vup)"))->getPort(key(vorsk::A_VUNPACK_PORT_IN))->getWire(), wireOf(m, "in.x"));

  packer.doPack({MaybePort(*sink, str("a"))});
  packer.doPack({MaybePort(*sink, str("b"))});
  EXPECT_EQ(portTexts(packer.getPackedPorts(indexFromText("[vector 0]"))),
            (std::vector<std::string>{"(dupName 0 (r vp)).0"}));
  // The first target is still driven by the first pack tree; the second call changed only what
  // getPackedPorts returns.
  EXPECT_EQ(text(sink->getPort(str("a"))->getWire().getBlock().getName()), "(r vp)");

  // Scalar packers forget their source and targets the same way.
  SignalPacker scalar(shape("s1.0"), *m, str("t"));
  scalar.doUnpack(*wireOf(m, "in.x"));
  scalar.doUnpack(*wireOf(m, "in.z"));
  EXPECT_EQ(scalar.getUnpackedWire(indexFromText("[]")), wireOf(m, "in.z"));
  scalar.doPack({MaybePort(*sink, str("a"))});
  // An empty list of targets is accepted and replaces the earlier one, so no ports are left.
  scalar.doPack({});
  EXPECT_TRUE(scalar.getPackedPorts(indexFromText("[]")).empty());
}

TEST_F(SignalPackerTest, UnpackThenPackGivesTheSignalBack) {
  // The type mixes scalars, complex values, nested vectors and vectors of complex values, with 4 +
  // 1 + 6 + 2 = 13 leaves.
  const std::string shortType = "a(v2:cs8.0,s8.0,v2:v3:u4.0,cu1.0)";
  const CompoundTypeInfo info = shape(shortType);
  SignalPacker unpacker(info, *m, str("u"));
  // Both packers are made from the same info, so an index from one walk finds the matching leaf in
  // both trees.
  SignalPacker packer(info, *m, str("p"));
  unpacker.doUnpack(*wireOf(m, "in.x"));
  // The pack tree can be built before its inputs have drivers; the loop below connects them leaf
  // by leaf.
  packer.doPack({MaybePort(*out, str("y"))});
  for (const vorsk::CompoundDecorIndex& index : info) {
    std::vector<MaybePort> ports = packer.getPackedPorts(index);
    ASSERT_EQ(ports.size(), 1u);
    vorsk::Wire* leaf = unpacker.getUnpackedWire(index);
    ASSERT_NE(leaf, nullptr);
    // The port was fetched into a local vector, yet setting its wire connects the port in the
    // model, as the evaluation below confirms.
    ports[0].setWire(*leaf);
  }

  test_design::ReferenceEvaluator evaluator;
  const test_design::EvalValue x =
      test_design::EvalValue::parse("{[c(1,-2),c(3,4)],5,[[6,7,8],[9,10,11]],c(0,1)}");
  const test_design::ReferenceEvaluator::Values result = evaluator.run(*m, {{"x", x}, {"z", x}});
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(evaluator.errors().empty()) << evaluator.errors().front();
  // This stops the test before at("y") could throw for an output that was not computed.
  ASSERT_EQ(result.count("y"), 1u);
  EXPECT_EQ(result.at("y").text(), x.text());

  // Crossing two leaves changes the result, which the evaluator sees.
  MaybePort first = packer.getPackedPorts(indexFromText("[aggregate 2][vector 0][vector 1]"))[0];
  // The pack input for row 0, column 1 already has a wire from the loop, which this call replaces.
  // It now reads row 1, column 1, so the 7 becomes 10 while the 10 in the second row stays.
  first.setWire(unpacker.getUnpackedWire(indexFromText("[aggregate 2][vector 1][vector 1]")));
  // A new evaluator is used so that nothing from the first run can carry over into the second
  // result.
  test_design::ReferenceEvaluator again;
  EXPECT_EQ(again.run(*m, {{"x", x}}).at("y").text(), "{[c(1,-2),c(3,4)],5,[[6,10,8],[9,10,11]],c(0,1)}");
}

} // namespace signalpacker_test
