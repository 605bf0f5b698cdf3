// Composite decompositions of the power-of-two multiplication, fused
// add/subtract, saturation, positive difference, magnitude minimum and
// maximum, absolute value, minimum, maximum, demultiplexer, float classifier
// and clock-crossing register: the blocks each handler leaves (names, types,
// parameters, connections, creation order), when it declines, and, with the
// network evaluator as an oracle, what the fixed-point networks compute for
// every input value of small types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "decompose_support.h"
#include "primnet_eval.h"
#include "test_design.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/decompose/composite_decompose.h"

namespace {

using primnet_eval::FixedValue;

// Every value of a small fixed-point type, as raw patterns at its fraction
// width.
std::vector<FixedValue> allValuesOf(const vorsk::NumTypeSpec& type) {
  std::vector<FixedValue> values;
  // The width counts integer and fraction bits together, sign included. For s4.2 it is 6, so raw
  // runs from -32 to 31, while u2.1 runs from 0 to 7. Widths must stay small: the bounds are
  // 64-bit shifts, and the loop makes 2^w values, which the tests then combine with those of the
  // other inputs.
  const int w = type.fixedBits();
  const std::int64_t low = type.isSigned() ? -(std::int64_t{1} << (w - 1)) : 0;
  const std::int64_t high = type.isSigned() ? (std::int64_t{1} << (w - 1)) - 1 : (std::int64_t{1} << w) - 1;
  for (std::int64_t raw = low; raw <= high; ++raw) values.push_back(FixedValue::of(raw, type.fracBits()));
  return values;
}

// Fixture that builds a block with sources and a consumer, lets it be decomposed, and inspects
// what is left. Call build first, then either decompose, which runs the pass over the whole
// design, or decomposeOnce, which calls a single handler. After either one, created, createdTypes,
// reads and has can be used. The evaluate method needs decompose, because it takes its wire types
// from the results member, which decomposeOnce does not fill.
class CompositeDecomposeTest : public test_design::TypeDesignTest {
protected:
  // The case's block "<name>" (inputs from sources "<name>_in<k>") and a
  // consumer "<name>_use" that reads each of the block's wires on a port of
  // the wire's name.
  vorsk::Block* build(vorsk::Model* m, const std::string& name, const test_design::PrimBlockCase& c) {
    vorsk::Block* b = primBlock(m, name, c);
    // The consumer outlives the block under test. A handler that moves the block's readers to its
    // replacement changes what this consumer's ports read, and that is how the tests see the
    // rewiring.
    vorsk::Block* use = block(m, name + "_use", test_design::kNoneBlock);
    for (const std::string& w : c.wires) connect(b->getWire(nameValue(w)), use, nameValue(w));
    // The pointer is good until the block is decomposed; a handler may delete the block, so later
    // checks look it up by name.
    return b;
  }

  // Runs the composite decomposition on the design; records the blocks it
  // creates.
  void decompose() { results = decompose_support::runCompositeDecomposition(design, births); }

  // Types the design and calls the handler once on the block, outside the
  // pass (so that the blocks it creates are not decomposed in turn).
  void decomposeOnce(const vorsk::DecomposeCompositeHandler& handler, vorsk::Block* b) {
    // The handler needs finished types for the block's inputs, so the type passes run first. Their
    // result is kept in a member and not in a local, so it stays available after the call.
    typeRun = runTypePasses();
    design.addDesignListener(&births);
    // Forgets the blocks of an earlier call, so that created() describes this call alone. A test
    // that wants the blocks of two calls has to save the first list in between.
    births.born.clear();
    handler.decompose(*b, *typeRun.types, {});
    // Stops recording, so blocks that a later build adds are not taken for the handler's work.
    design.removeDesignListener(&births);
  }

  // The created blocks that still live, in creation order, described.
  std::vector<std::string> created() const {
    // Blocks that were created and deleted again within the run are left out, so the list shows
    // the final network.
    std::vector<std::string> lines;
    for (vorsk::Block* b : births.living()) lines.push_back(decompose_support::describeBlock(*b));
    return lines;
  }
  // The created blocks' types in creation order.
  std::vector<std::string> createdTypes() const {
    std::vector<std::string> types;
    for (vorsk::Block* b : births.living()) types.push_back(b->getParam(key(vorsk::A_BLOCK_TYPE))->toString());
    return types;
  }

  // Where the consumer of the case's wire now reads from.
  std::string reads(vorsk::Model* m, const std::string& name, const std::string& wireName) {
    // Asks the consumer's port and not the block's wire, which makes the check work even when the
    // block itself is gone. A port that lost its driver gives "<unconnected>".
    return decompose_support::driverOf(*m->getBlock(str(name + "_use")), nameValue(wireName));
  }
  // Looks the block up again by name, which is the way to ask about a block that may have been
  // deleted.
  bool has(vorsk::Model* m, const std::string& name) { return m->getBlock(str(name)) != nullptr; }

  // The value the consumer of the case's wire reads when the sources carry
  // the inputs, in input order.
  FixedValue evaluate(vorsk::Model* m, const std::string& name, const std::string& wireName,
                      const std::vector<FixedValue>& inputs) {
    // Types come from the latest decompose() run, so a model added after it must go through
    // another run before it can be evaluated.
    vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
    // The evaluator is made anew for each call, so no value from an earlier set of inputs can
    // carry over.
    primnet_eval::NetworkEvaluator evaluator([this, types](const vorsk::Wire& w) {
      return vorsk::NumTypeSpec(types->getType(w), ctx);
    });
    // Input k is set on the source block "<name>_in<k>", which makes the order of the values the
    // order in which the case lists its ports, whatever those ports are called.
    for (std::size_t k = 0; k < inputs.size(); ++k)
      evaluator.setInput(*m->getBlock(str(name + "_in" + std::to_string(k)))->getWire(str("out")), inputs[k]);
    const vorsk::Port* read = m->getBlock(str(name + "_use"))->getPort(nameValue(wireName));
    // A fatal assertion needs a function that returns void, so a missing port is recorded as a
    // failure and a default value is returned to let the test go on.
    if (!read) {
      ADD_FAILURE() << name << "." << wireName << " has no reader";
      return FixedValue();
    }
    return evaluator.value(read->getWire());
  }

  // Reads the same short notation as the case tables, so one string can give both a block's input
  // type and the range of values to try.
  vorsk::NumTypeSpec typeSpecOf(const std::string& shortType) { return vorsk::NumTypeSpec(type(shortType), ctx); }

  // Fed as a design listener while a decomposition runs; holds the created blocks in order.
  decompose_support::BlockBirths births;
  // Set by decompose() and read by evaluate().
  vorsk::PassResults results;
  test_design::TypeRun typeRun;
};

// ---------------------------------------------------------------- power of two

TEST_F(CompositeDecomposeTest, PowerOfTwoUnsignedAmountIsOneBarrelShifter) {
  vorsk::Model* top = model("top");
  // The case's name and expected types stay empty: build takes the name as its own argument, and
  // these tests inspect blocks where the type tests compare wire types.
  vorsk::Block* c = build(top, "p", {"", &vorsk::A_MULT_POW2_BLOCK, {}, {{"0", "s4.2"}, {"1", "u3.0"}}, {"primWireOut"}, {}});
  decomposeOnce(vorsk::MultPow2DecomposeHandler(), c);
  // An amount of type u3.0 lies between 0 and 7, so the data only ever moves left and the shifter
  // needs neither offset nor correction. The shifter takes a name derived from the block's.
  EXPECT_EQ(created(), std::vector<std::string>({"(dupName 0 p) barrelLeftBlock 0<-p_in0.out barrelPortShift<-p_in1.out "
                                                 "->primWireOut"}));
  EXPECT_FALSE(has(top, "p"));
  EXPECT_EQ(reads(top, "p", "primWireOut"), "(dupName 0 p).primWireOut");
}

TEST_F(CompositeDecomposeTest, PowerOfTwoSignedAmountBuildsTheOffsetNetworkInOrder) {
  vorsk::Model* top = model("top");
  vorsk::Block* c = build(top, "p", {"", &vorsk::A_MULT_POW2_BLOCK, {}, {{"0", "s4.2"}, {"1", "s4.0"}}, {"primWireOut"}, {}});
  // A signed amount s of 4 bits lies in -8 to 7, so the network shifts left by s + 8 and then
  // right by 8. Adding 8 means inverting the sign bit: s = -3 is 1101, whose low bits 101 joined
  // under the inverted sign 0 give 0101 = 5. Blocks 1 to 3 produce that inverted sign, 4 the low
  // bits and 5 the sum. Block 6 widens the data by 8 integer bits, s4.2 to s12.2, so that the left
  // shift loses nothing, and blocks 7 and 8 come back to s4.2.
  decomposeOnce(vorsk::MultPow2DecomposeHandler(), c);
  // n = 4, K = 8: the barrel shifter first, then blocks 1 to 8.
  EXPECT_EQ(created(),
            std::vector<std::string>({
                "(dupName 0 p) barrelLeftBlock 0<-(dupName 6 p).primWireOut barrelPortShift<-(dupName 5 p).primWireOut "
                "->primWireOut",
                "(dupName 1 p) rawShiftBlock rawShiftMode=rawShiftModeSpecialRight rawShiftValue=3 0<-p_in1.out "
                "->primWireOut",
                "(dupName 2 p) castBlock castMode=castModeReinterp castOutputType=u1.0 0<-(dupName 1 p).primWireOut "
                "->primWireOut",
                "(dupName 3 p) notBlock 0<-(dupName 2 p).primWireOut ->primWireOut",
                "(dupName 4 p) castBlock castMode=castModeReinterp castOutputType=u3.0 0<-p_in1.out ->primWireOut",
                "(dupName 5 p) bitJoinBlock 0<-(dupName 4 p).primWireOut 1<-(dupName 3 p).primWireOut ->primWireOut",
                "(dupName 6 p) castBlock castMode=castModeReinterp castOutputType=s12.2 0<-p_in0.out ->primWireOut",
                "(dupName 7 p) rawShiftBlock rawShiftMode=rawShiftModeSpecialRight rawShiftValue=8 "
                "0<-(dupName 0 p).primWireOut ->primWireOut",
                "(dupName 8 p) castBlock castMode=castModeReinterp castOutputType=s4.2 0<-(dupName 7 p).primWireOut "
                "->primWireOut",
            }));
  EXPECT_FALSE(has(top, "p"));
  // The reader moves to the last cast, not to the shifter, whose output is still scaled by 2^8.
  EXPECT_EQ(reads(top, "p", "primWireOut"), "(dupName 8 p).primWireOut");
}

// Signed amounts the offset network cannot serve keep the block: one bit
// (a zero-width low-bits cast), 32 bits (2^31 is no 32-bit offset) and an
// offset whose added integer bits leave the int range; 31 bits still build.
TEST_F(CompositeDecomposeTest, PowerOfTwoDeclinesFloatOutputsAndUnservableSignedAmounts) {
  struct Row {
    const char* data;
    const char* shift;
    bool decomposed;
  };
  // For an amount of n bits the offset is 2^(n-1). With s31.0 it is 2^30, which fits, but data of
  // 2^30 integer bits would then grow to 2^31, one past the largest int, so that row keeps its
  // block. The smallest amount that builds is s2.0, where one low bit remains under the sign.
  const std::vector<Row> rows = {{"f23.8", "u3.0", false}, {"f52.11", "s4.0", false}, {"s4.2", "s1.0", false},
                                 {"s4.2", "s32.0", false}, {"s4.2", "s40.0", false}, {"s1073741824.0", "s31.0", false},
                                 {"s4.2", "s31.0", true},  {"s4.2", "s2.0", true}};
  for (const Row& r : rows) {
    // Both types go into the model's name, which keeps the models of the rows apart within one
    // design.
    vorsk::Model* top = model(std::string("m_") + r.data + "_" + r.shift);
    vorsk::Block* c = build(top, "p", {"", &vorsk::A_MULT_POW2_BLOCK, {}, {{"0", r.data}, {"1", r.shift}}, {"primWireOut"}, {}});
    decomposeOnce(vorsk::MultPow2DecomposeHandler(), c);
    EXPECT_EQ(has(top, "p"), !r.decomposed) << r.data << " by " << r.shift;
    // Nine is the barrel shifter plus blocks 1 to 8. None at all must be created when the handler
    // declines, so a half-built network would fail here.
    EXPECT_EQ(created().size(), r.decomposed ? 9u : 0u) << r.data << " by " << r.shift;
    if (!r.decomposed) {
      EXPECT_EQ(reads(top, "p", "primWireOut"), "p.primWireOut");
    }
  }
}

// Through the pass: the casts are decomposed in the same run, and for every
// data value and shift amount the network gives x * 2^s wherever that value
// is representable in the output type (the data's type).
TEST_F(CompositeDecomposeTest, PowerOfTwoNetworksComputeXTimesTwoToTheS) {
  struct Row {
    const char* data;
    const char* shift;
  };
  // Signed and unsigned data are paired with signed amounts, and the u2.0 amount covers the single
  // shifter without the offset network.
  const std::vector<Row> rows = {{"s4.2", "s3.0"}, {"u3.1", "s2.0"}, {"s3.0", "u2.0"}, {"u4.0", "s3.0"}};
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < rows.size(); ++i)
    build(top, "p" + std::to_string(i),
          {"", &vorsk::A_MULT_POW2_BLOCK, {}, {{"0", rows[i].data}, {"1", rows[i].shift}}, {"primWireOut"}, {}});
  // All rows share one model and one run, after which each is evaluated by its own name prefix.
  decompose();
  EXPECT_TRUE(listener.messages.empty());
  // The reinterpreting casts were adjusted in the same run: each one left
  // reads a value of its own width.
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  for (const vorsk::Block* b : births.living()) {
    // The other created blocks have no cast mode to look at.
    if (b->getParam(key(vorsk::A_BLOCK_TYPE))->toString() != "castBlock") continue;
    const vorsk::NumTypeSpec from(types->getType(b->getPort(num(0))), ctx);
    const vorsk::NumTypeSpec to(types->getType(b->getWire(key(vorsk::A_PRIM_WIRE_OUT))), ctx);
    EXPECT_EQ(b->getParam(key(vorsk::A_CAST_MODE))->toString(), "castModeReinterp") << b->getName();
    EXPECT_EQ(from.fixedBits(), to.fixedBits()) << b->getName();
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "p" + std::to_string(i);
    EXPECT_FALSE(has(top, name));
    const vorsk::NumTypeSpec dataType = typeSpecOf(rows[i].data);
    int checked = 0;
    for (const FixedValue& x : allValuesOf(dataType))
      for (const FixedValue& s : allValuesOf(typeSpecOf(rows[i].shift))) {
        // x * 2^s exactly, at the data's fraction width.
        FixedValue expected;
        // Multiplies instead of shifting, because raw may be negative.
        if (s.raw >= 0) {
          expected = FixedValue::of(x.raw * (std::int64_t{1} << s.raw), x.frac);
        } else if (x.raw % (std::int64_t{1} << -s.raw) == 0) {
          // Reached only if the division leaves no remainder. With s = -1 a raw 6 gives 3, while a
          // raw 5 would need another fraction bit and the pair is skipped.
          expected = FixedValue::of(x.raw / (std::int64_t{1} << -s.raw), x.frac);
        } else {
          continue;
        }
        // Skips products outside the data's type. For s4.2, raw 31 with s = 1 gives 62, which
        // wraps to -2 in 6 bits and so differs from the exact value.
        if (primnet_eval::wrapTo(expected.raw, dataType.fixedBits(), dataType.isSigned()) != expected.raw) continue;
        ++checked;
        EXPECT_EQ(evaluate(top, name, "primWireOut", {x, s}), expected)
            << rows[i].data << " x=" << x.text() << " s=" << s.raw;
      }
    // Guards against a row whose pairs were nearly all skipped, which would otherwise pass without
    // testing much.
    EXPECT_GT(checked, 10) << rows[i].data;
  }
}

// ---------------------------------------------------------------- fused add/subtract, saturation

TEST_F(CompositeDecomposeTest, FusedAddSubtractBecomesAdderAndSubtractor) {
  vorsk::Model* top = model("top");
  // The sum leaves on primWireOut and the difference on primWireAux, each served by its own block
  // after the decomposition.
  build(top, "f", {"", &vorsk::A_ADDSUBFUSED_BLOCK, {}, {{"0", "s3.1"}, {"1", "s2.0"}}, {"primWireOut", "primWireAux"}, {}});
  build(top, "fl", {"", &vorsk::A_ADDSUBFUSED_BLOCK, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, {"primWireOut", "primWireAux"}, {}});
  decompose();
  // Only the fixed-point block appears here; the float one must leave no trace in the list and
  // keep its own wires.
  EXPECT_EQ(created(), std::vector<std::string>({"(dupName 0 f) addBlock 0<-f_in0.out 1<-f_in1.out ->primWireOut",
                                                 "(dupName 1 f) subBlock 0<-f_in0.out 1<-f_in1.out ->primWireOut"}));
  EXPECT_FALSE(has(top, "f"));
  EXPECT_TRUE(has(top, "fl"));
  EXPECT_EQ(reads(top, "fl", "primWireAux"), "fl.primWireAux");
  for (const FixedValue& a : allValuesOf(typeSpecOf("s3.1")))
    for (const FixedValue& b : allValuesOf(typeSpecOf("s2.0"))) {
      // Brings b to a's one fraction bit so that the raw values can be added: b = -2 becomes raw
      // -4.
      const FixedValue b1 = b.at(1);
      // The expected results are not wrapped. With a at raw 7 and b at raw -4 the difference is
      // 11, beyond the 7 that s3.1 can hold, so the output types have to be wider than the inputs.
      EXPECT_EQ(evaluate(top, "f", "primWireOut", {a, b}), FixedValue::of(a.raw + b1.raw, 1));
      EXPECT_EQ(evaluate(top, "f", "primWireAux", {a, b}), FixedValue::of(a.raw - b1.raw, 1));
    }
}

// The saturation's minimum and maximum are decomposed in the same run; they
// stay in the model unread. Every x, upper and lower limit, including a
// lower limit above the upper one (the maximum comes last).
TEST_F(CompositeDecomposeTest, SaturationIsMaximumOfMinimumForEveryValue) {
  vorsk::Model* top = model("top");
  // Input 0 is the value, input 1 the upper limit and input 2 the lower limit.
  build(top, "s", {"", &vorsk::A_SATURATE_BLOCK, {}, {{"0", "s3.0"}, {"1", "s3.0"}, {"2", "s3.0"}}, {"primWireOut"}, {}});
  build(top, "fs", {"", &vorsk::A_SATURATE_BLOCK, {}, {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}}, {"primWireOut"}, {}});
  decompose();
  EXPECT_FALSE(has(top, "s"));
  EXPECT_FALSE(has(top, "fs"));  // whatever its types
  // The minimum is created first as number 0 and the maximum second as number 1. The maximum
  // drives the output and takes the lower limit directly.
  EXPECT_EQ(reads(top, "fs", "primWireOut"), "(dupName 1 fs).primWireOut");
  EXPECT_EQ(decompose_support::describeBlock(*top->getBlock(pv("(dupName 1 fs)"))),
            "(dupName 1 fs) maxBlock 0<-(dupName 0 fs).primWireOut 1<-fs_in2.out ->primWireOut");
  // Fixed point: min and max stay, each with its compare and multiplexer;
  // the float ones stay whole.
  int minMax = 0, compares = 0, muxes = 0;
  // Each comparison yields 0 or 1, so the sums count the matching types.
  for (const std::string& t : createdTypes()) {
    minMax += t == "minBlock" || t == "maxBlock";
    compares += t == "cmpGEBlock" || t == "cmpLTBlock";
    muxes += t == "muxBlock";
  }
  // Two from the fixed-point saturation, which stay although nothing reads them, and two from the
  // float one. The single compare and multiplexer per fixed-point minimum or maximum explain the
  // two counts that follow.
  EXPECT_EQ(minMax, 4);
  EXPECT_EQ(compares, 2);
  EXPECT_EQ(muxes, 2);
  for (const FixedValue& x : allValuesOf(typeSpecOf("s3.0")))
    for (const FixedValue& hi : allValuesOf(typeSpecOf("s3.0")))
      for (const FixedValue& lo : allValuesOf(typeSpecOf("s3.0"))) {
        // The nesting order matters when the limits are crossed. For x = 0, an upper limit of -2
        // and a lower limit of 1, the minimum gives -2 and the maximum then 1, so the lower limit
        // wins.
        const std::int64_t expected = std::max(std::min(x.raw, hi.raw), lo.raw);
        EXPECT_EQ(evaluate(top, "s", "primWireOut", {x, hi, lo}), FixedValue::of(expected, 0))
            << x.raw << " in [" << lo.raw << ", " << hi.raw << "]";
      }
}

// ---------------------------------------------------------------- positive difference

TEST_F(CompositeDecomposeTest, PositiveDifference) {
  vorsk::Model* top = model("top");
  build(top, "d", {"", &vorsk::A_DIM_BLOCK, {}, {{"0", "s3.1"}, {"1", "u2.0"}}, {"primWireOut"}, {}});
  build(top, "fd", {"", &vorsk::A_DIM_BLOCK, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, {"primWireOut"}, {}});
  // Untyped first input: the handler cannot tell that the inputs are fixed point and has to leave
  // the block.
  build(top, "ud", {"", &vorsk::A_DIM_BLOCK, {}, {{"0", ""}, {"1", "u2.0"}}, {"primWireOut"}, {}});
  decompose();
  // The compare has its operands exchanged: it asks whether b < a. If so the multiplexer passes
  // input 1, the difference; otherwise it passes the constant 0, which also covers equal inputs.
  EXPECT_EQ(created(), std::vector<std::string>({
                           "(dupName 0 d) cmpLTBlock 0<-d_in1.out 1<-d_in0.out ->primWireOut",
                           "(dupName 1 d) constBlock constType=u1.0 constValue=0 ->primWireOut",
                           "(dupName 2 d) subBlock 0<-d_in0.out 1<-d_in1.out ->primWireOut",
                           "(dupName 3 d) muxBlock 0<-(dupName 1 d).primWireOut 1<-(dupName 2 d).primWireOut "
                           "muxPortSelect<-(dupName 0 d).primWireOut ->primWireOut",
                       }));
  EXPECT_FALSE(has(top, "d"));
  EXPECT_EQ(reads(top, "fd", "primWireOut"), "fd.primWireOut");
  EXPECT_EQ(reads(top, "ud", "primWireOut"), "ud.primWireOut");
  for (const FixedValue& a : allValuesOf(typeSpecOf("s3.1")))
    for (const FixedValue& b : allValuesOf(typeSpecOf("u2.0"))) {
      // Both values are taken at one fraction bit. For a = 1.5 and b = 1 the raw difference is 3 -
      // 2 = 1, which is 0.5; for b = 2 it is 3 - 4 = -1 and the result is 0.
      const std::int64_t diff = a.raw - b.at(1).raw;
      EXPECT_EQ(evaluate(top, "d", "primWireOut", {a, b}), FixedValue::of(diff > 0 ? diff : 0, 1))
          << a.text() << " " << b.text();
    }
}

// ---------------------------------------------------------------- magnitude minimum and maximum

TEST_F(CompositeDecomposeTest, MagnitudeNetworksAndTheirTieBreak) {
  vorsk::Model* top = model("top");
  vorsk::Block* signedMin =
      build(top, "m", {"", &vorsk::A_MAGMIN_BLOCK, {}, {{"0", "s3.0"}, {"1", "s4.0"}}, {"primWireOut"}, {}});
  // One direct handler call leaves the absBlocks in place; run through the pass they would be
  // decomposed as well.
  decomposeOnce(vorsk::MagMinDecomposeHandler(), signedMin);
  // The multiplexer picks b if |b| < |a|, or if the magnitudes are equal and b is negative. For a
  // = 3 and b = -3 the compare in block 2 gives 0, but blocks 3 and 4 both give 1, so b = -3 is
  // passed.
  EXPECT_EQ(created(), std::vector<std::string>({
                           "(dupName 0 m) absBlock 0<-m_in0.out ->primWireOut",
                           "(dupName 1 m) absBlock 0<-m_in1.out ->primWireOut",
                           "(dupName 2 m) cmpLTBlock 0<-(dupName 1 m).primWireOut 1<-(dupName 0 m).primWireOut ->primWireOut",
                           "(dupName 3 m) cmpEqBlock 0<-(dupName 0 m).primWireOut 1<-(dupName 1 m).primWireOut ->primWireOut",
                           // The tie-break input is b, 4 bits wide: its sign is bit 3.
                           "(dupName 4 m) bitSelectBlock bitSelectBitOffset=3 bitSelectOutputType=u1.0 0<-m_in1.out "
                           "->primWireOut",
                           "(dupName 5 m) andBlock 0<-(dupName 3 m).primWireOut 1<-(dupName 4 m).primWireOut ->primWireOut",
                           "(dupName 6 m) orBlock 0<-(dupName 2 m).primWireOut 1<-(dupName 5 m).primWireOut ->primWireOut",
                           "(dupName 7 m) muxBlock 0<-m_in0.out 1<-m_in1.out muxPortSelect<-(dupName 6 m).primWireOut "
                           "->primWireOut",
                       }));
  EXPECT_FALSE(has(top, "m"));

  // Only the tie-break input's type decides: b for the minimum, a for the
  // maximum. Unsigned tie-break inputs give four blocks; the maximum's
  // compare takes |a| < |b|.
  struct Row {
    const vorsk::StaticString* blockType;
    const char* a;
    const char* b;
    // Expected block types in creation order; an empty list means that the handler declines and
    // the block stays.
    std::vector<std::string> types;
  };
  // Without a signed tie-break input the equality compare, the sign bit and the two gates that
  // combine them fall away, and the magnitude compare drives the multiplexer directly.
  const std::vector<std::string> four = {"absBlock", "absBlock", "cmpLTBlock", "muxBlock"};
  const std::vector<std::string> eight = {"absBlock", "absBlock", "cmpLTBlock", "cmpEqBlock",
                                          "bitSelectBlock", "andBlock", "orBlock", "muxBlock"};
  // The first four rows swap signed and unsigned between the inputs, which shows that the sign of
  // the other input has no influence: the minimum of s3.0 and u3.0 needs four blocks, the maximum
  // of the same pair eight.
  const std::vector<Row> rows = {{&vorsk::A_MAGMIN_BLOCK, "s3.0", "u3.0", four},
                                 {&vorsk::A_MAGMAX_BLOCK, "u3.0", "s3.0", four},
                                 {&vorsk::A_MAGMAX_BLOCK, "s3.0", "u3.0", eight},
                                 {&vorsk::A_MAGMIN_BLOCK, "u3.0", "s3.0", eight},
                                 {&vorsk::A_MAGMIN_BLOCK, "f23.8", "f23.8", {}},
                                 {&vorsk::A_MAGMAX_BLOCK, "", "s3.0", {}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Model* m = model("r" + std::to_string(i));
    vorsk::Block* b = build(m, "m", {"", rows[i].blockType, {}, {{"0", rows[i].a}, {"1", rows[i].b}}, {"primWireOut"}, {}});
    // Block types are told apart by the address of their constant.
    if (rows[i].blockType == &vorsk::A_MAGMIN_BLOCK)
      decomposeOnce(vorsk::MagMinDecomposeHandler(), b);
    else
      decomposeOnce(vorsk::MagMaxDecomposeHandler(), b);
    EXPECT_EQ(createdTypes(), rows[i].types) << "row " << i;
    // The original block survives exactly when nothing was built for it.
    EXPECT_EQ(has(m, "m"), rows[i].types.empty()) << "row " << i;
  }
}

// Through the pass, with the absolute values decomposed in the same run:
// every pair of inputs, equal magnitudes of opposite sign included.
TEST_F(CompositeDecomposeTest, MagnitudeMinimumAndMaximumForEveryPair) {
  struct Row {
    const vorsk::StaticString* blockType;
    const char* a;
    const char* b;
  };
  // The mixed rows pair different fraction widths and signs, so the network has to compare
  // magnitudes by value and not by raw pattern.
  const std::vector<Row> rows = {{&vorsk::A_MAGMIN_BLOCK, "s3.0", "s3.0"}, {&vorsk::A_MAGMAX_BLOCK, "s3.0", "s3.0"},
                                 {&vorsk::A_MAGMIN_BLOCK, "u3.0", "u3.0"}, {&vorsk::A_MAGMAX_BLOCK, "u2.1", "u3.0"},
                                 {&vorsk::A_MAGMIN_BLOCK, "s3.0", "u2.0"}, {&vorsk::A_MAGMAX_BLOCK, "s3.1", "s2.0"}};
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < rows.size(); ++i)
    build(top, "m" + std::to_string(i), {"", rows[i].blockType, {}, {{"0", rows[i].a}, {"1", rows[i].b}}, {"primWireOut"}, {}});
  decompose();
  // No absolute value is left: the signed ones were decomposed in the same
  // run and deleted, the unsigned ones stay unread.
  for (const vorsk::Block* b : births.living())
    if (b->getParam(key(vorsk::A_BLOCK_TYPE))->toString() == "absBlock") {
      EXPECT_EQ(b->getWire(key(vorsk::A_PRIM_WIRE_OUT))->port_size(), 0u) << b->getName();
    }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "m" + std::to_string(i);
    EXPECT_FALSE(has(top, name));
    const bool maximum = rows[i].blockType == &vorsk::A_MAGMAX_BLOCK;
    // Only the tie-break input's type matters here, a for the maximum and b for the minimum.
    const vorsk::NumTypeSpec tieType = typeSpecOf(maximum ? rows[i].a : rows[i].b);
    for (const FixedValue& a : allValuesOf(typeSpecOf(rows[i].a)))
      for (const FixedValue& b : allValuesOf(typeSpecOf(rows[i].b))) {
        // The magnitude is formed in 64 bits. For s3.0 the input -4 has magnitude 4, which s3.0
        // itself, ending at 3, cannot hold; the network has to get this case right too.
        const FixedValue magA = FixedValue::of(a.raw < 0 ? -a.raw : a.raw, a.frac);
        const FixedValue magB = FixedValue::of(b.raw < 0 ? -b.raw : b.raw, b.frac);
        bool takeB = maximum ? magA < magB : magB < magA;
        // Equal magnitudes: the minimum gives the negative input, the
        // maximum the one that is not negative, when the tie-break input
        // is signed.
        if (magA == magB && tieType.isSigned()) takeB = maximum ? a.raw < 0 : b.raw < 0;
        EXPECT_EQ(evaluate(top, name, "primWireOut", {a, b}), takeB ? b : a)
            << (maximum ? "magmax " : "magmin ") << a.text() << " " << b.text();
      }
  }
  // The spelled-out cases: 5 and -5 in either order.
  vorsk::Model* five = model("five");
  // s4.0 runs from -8 to 7 and so holds both 5 and -5, which s3.0 does not.
  build(five, "lo", {"", &vorsk::A_MAGMIN_BLOCK, {}, {{"0", "s4.0"}, {"1", "s4.0"}}, {"primWireOut"}, {}});
  build(five, "hi", {"", &vorsk::A_MAGMAX_BLOCK, {}, {{"0", "s4.0"}, {"1", "s4.0"}}, {"primWireOut"}, {}});
  // A second run is needed because this model did not exist during the first; it also replaces the
  // results that evaluate reads.
  decompose();
  const FixedValue p5 = FixedValue::of(5, 0), m5 = FixedValue::of(-5, 0);
  // The pair is tried in both orders because the network treats its inputs differently: just one
  // of them supplies the tie-break sign.
  EXPECT_EQ(evaluate(five, "lo", "primWireOut", {p5, m5}), m5);
  EXPECT_EQ(evaluate(five, "lo", "primWireOut", {m5, p5}), m5);
  EXPECT_EQ(evaluate(five, "hi", "primWireOut", {p5, m5}), p5);
  EXPECT_EQ(evaluate(five, "hi", "primWireOut", {m5, p5}), p5);
}

// ---------------------------------------------------------------- absolute value, minimum, maximum

TEST_F(CompositeDecomposeTest, AbsoluteValueNetworks) {
  vorsk::Model* top = model("top");
  vorsk::Block* a12 = build(top, "a", {"", &vorsk::A_ABS_BLOCK, {}, {{"0", "s12.0"}}, {"primWireOut"}, {}});
  decomposeOnce(vorsk::AbsDecomposeHandler(), a12);
  // In 12 bits the sign is bit 11. It drives the select, so a set sign passes the negated input
  // and a clear one the input itself. These blocks are named by their role instead of by a number.
  EXPECT_EQ(created(), std::vector<std::string>({
                           "(a signBit) bitSelectBlock bitSelectBitOffset=11 bitSelectOutputType=u1.0 0<-a_in0.out "
                           "->primWireOut",
                           "(a neg) negateBlock 0<-a_in0.out ->primWireOut",
                           "(a mux) muxBlock 0<-a_in0.out 1<-(a neg).primWireOut muxPortSelect<-(a signBit).primWireOut "
                           "->primWireOut",
                       }));
  EXPECT_FALSE(has(top, "a"));
  EXPECT_EQ(reads(top, "a", "primWireOut"), "(a mux).primWireOut");

  // Unsigned: the readers take the input, the block stays unread; float and
  // untyped inputs leave it alone.
  vorsk::Model* other = model("other");
  vorsk::Block* u = build(other, "u", {"", &vorsk::A_ABS_BLOCK, {}, {{"0", "u5.1"}}, {"primWireOut"}, {}});
  decomposeOnce(vorsk::AbsDecomposeHandler(), u);
  EXPECT_TRUE(created().empty());
  // An unsigned value is its own magnitude, so no network is needed and the consumer reads the
  // source directly.
  EXPECT_EQ(reads(other, "u", "primWireOut"), "u_in0.out");
  EXPECT_EQ(decompose_support::describeBlock(*other->getBlock(str("u"))), "u absBlock 0<-u_in0.out ->primWireOut");
  // In contrast to the unsigned case, the readers must stay on the block here.
  for (const auto& [name, t] : std::vector<std::pair<std::string, std::string>>{{"fl", "f23.8"}, {"none", ""}}) {
    vorsk::Block* f = build(other, name, {"", &vorsk::A_ABS_BLOCK, {}, {{"0", t}}, {"primWireOut"}, {}});
    decomposeOnce(vorsk::AbsDecomposeHandler(), f);
    EXPECT_TRUE(created().empty()) << name;
    EXPECT_EQ(reads(other, name, "primWireOut"), name + ".primWireOut");
  }

  // The values are checked in a further model, this time through the pass, because evaluate
  // depends on its results.
  vorsk::Model* eval = model("eval");
  build(eval, "s", {"", &vorsk::A_ABS_BLOCK, {}, {{"0", "s4.1"}}, {"primWireOut"}, {}});
  decompose();
  for (const FixedValue& x : allValuesOf(typeSpecOf("s4.1"))) {
    // Includes the lowest input, raw -16, whose magnitude 16 is beyond the input type's largest
    // raw value 15; the negation therefore needs a wider result than its input.
    EXPECT_EQ(evaluate(eval, "s", "primWireOut", {x}), FixedValue::of(x.raw < 0 ? -x.raw : x.raw, 1)) << x.text();
  }
}

TEST_F(CompositeDecomposeTest, MinimumAndMaximumNetworks) {
  vorsk::Model* top = model("top");
  vorsk::Block* mn = build(top, "mn", {"", &vorsk::A_MIN_BLOCK, {}, {{"0", "s3.0"}, {"1", "u2.1"}}, {"primWireOut"}, {}});
  vorsk::Block* mx = build(top, "mx", {"", &vorsk::A_MAX_BLOCK, {}, {{"0", "s3.0"}, {"1", "u2.1"}}, {"primWireOut"}, {}});
  decomposeOnce(vorsk::MinDecomposeHandler(), mn);
  // Saved before the next call, which clears the recorded blocks.
  std::vector<std::string> lines = created();
  decomposeOnce(vorsk::MaxDecomposeHandler(), mx);
  for (const std::string& line : created()) lines.push_back(line);
  // Equal inputs: the minimum passes input 1 (a >= b selects b), the
  // maximum input 0 (a < b selects b).
  EXPECT_EQ(lines, std::vector<std::string>({
                       "(mn signBit) cmpGEBlock 0<-mn_in0.out 1<-mn_in1.out ->primWireOut",
                       "(mn mux) muxBlock 0<-mn_in0.out 1<-mn_in1.out muxPortSelect<-(mn signBit).primWireOut ->primWireOut",
                       "(mx signBit) cmpLTBlock 0<-mx_in0.out 1<-mx_in1.out ->primWireOut",
                       "(mx mux) muxBlock 0<-mx_in0.out 1<-mx_in1.out muxPortSelect<-(mx signBit).primWireOut ->primWireOut",
                   }));
  // The blocks stay, reading their inputs, unread.
  EXPECT_EQ(decompose_support::describeBlock(*top->getBlock(str("mn"))), "mn minBlock 0<-mn_in0.out 1<-mn_in1.out ->primWireOut");
  // The maximum is left with no readers as well; both outputs now come from the multiplexers.
  EXPECT_EQ(top->getBlock(str("mx"))->getWire(key(vorsk::A_PRIM_WIRE_OUT))->port_size(), 0u);
  EXPECT_EQ(reads(top, "mn", "primWireOut"), "(mn mux).primWireOut");

  vorsk::Model* declined = model("declined");
  // One float and one untyped pair; the handler needs fixed-point inputs for its compare.
  for (const char* t : {"f23.8", ""}) {
    vorsk::Block* b = build(declined, std::string("m") + t, {"", &vorsk::A_MIN_BLOCK, {}, {{"0", t}, {"1", t}}, {"primWireOut"}, {}});
    decomposeOnce(vorsk::MinDecomposeHandler(), b);
    EXPECT_TRUE(created().empty()) << t;
  }

  vorsk::Model* eval = model("eval");
  build(eval, "mn", {"", &vorsk::A_MIN_BLOCK, {}, {{"0", "s3.0"}, {"1", "s2.1"}}, {"primWireOut"}, {}});
  build(eval, "mx", {"", &vorsk::A_MAX_BLOCK, {}, {{"0", "s3.0"}, {"1", "s2.1"}}, {"primWireOut"}, {}});
  decompose();
  for (const FixedValue& a : allValuesOf(typeSpecOf("s3.0")))
    for (const FixedValue& b : allValuesOf(typeSpecOf("s2.1"))) {
      // On equal inputs either choice has the same value, so this check cannot tell which input
      // was passed; the expected blocks above pin that down.
      EXPECT_EQ(evaluate(eval, "mn", "primWireOut", {a, b}), b < a ? b : a) << a.text() << " " << b.text();
      EXPECT_EQ(evaluate(eval, "mx", "primWireOut", {a, b}), a < b ? b : a) << a.text() << " " << b.text();
    }
}

// ---------------------------------------------------------------- demultiplexer

TEST_F(CompositeDecomposeTest, DemultiplexerHoldsEachChannelThroughFeedback) {
  vorsk::Model* top = model("top");
  // The data is source 0, the channel number source 1 and the valid flag source 2. Four wires are
  // named by channel numbers and "extra" is not.
  vorsk::Block* d = build(top, "d", {"", &vorsk::A_DEMUX_BLOCK, {}, {{"demuxPortData", "s5.2"}, {"portChannel", "u2.0"}, {"portValid", "u1.0"}},
                                     {"0", "1", "2", "3", "extra"}, {}});
  decomposeOnce(vorsk::DemuxDecomposeHandler(), d);
  // Built in the order in which the handler creates the blocks, channel by channel, four blocks
  // each.
  std::vector<std::string> expected;
  for (int k = 0; k < 4; ++k) {
    const std::string n = "(d " + std::to_string(k) + " ";
    // The decoder raises its flag when the channel number equals k while the valid flag is set.
    expected.push_back(n + "decoder) decodeBlock decodeAddress=" + std::to_string(k) +
                       " decodePortAddr<-d_in1.out decodePortWren<-d_in2.out ->decodeWireWren");
    // With the flag set the multiplexer passes new data, otherwise its own output from one cycle
    // before. It reads the feedback delay, which comes later in the creation order, since the two
    // form a loop.
    expected.push_back(n + "mux) muxBlock 0<-" + n + "feedback).primWireOut 1<-d_in0.out muxPortSelect<-" + n +
                       "decoder).decodeWireWren ->primWireOut");
    expected.push_back(n + "feedback) delayBlock delayLength=1 0<-" + n + "mux).primWireOut ->primWireOut");
    // The multiplexer's output depends on itself through the delay, so the pin states the type of
    // the loop outright, equal to that of the data.
    expected.push_back(n + "typePin) typePinBlock typePinType=s5.2 0<-" + n + "mux).primWireOut");
  }
  EXPECT_EQ(created(), expected);
  EXPECT_FALSE(has(top, "d"));
  for (int k = 0; k < 4; ++k) {
    // Readers take the multiplexer and not the delay, so new data shows on its channel in the same
    // cycle.
    EXPECT_EQ(reads(top, "d", std::to_string(k)), "(d " + std::to_string(k) + " mux).primWireOut");
  }
  // The wire not named by a number left with the demultiplexer.
  EXPECT_EQ(reads(top, "d", "extra"), "<unconnected>");

  // No numbered output: the demultiplexer is simply removed.
  vorsk::Model* bare = model("bare");
  // Without a numbered wire there is no channel to build, yet the block still goes, unlike in the
  // cases where a handler declines.
  vorsk::Block* e = build(bare, "e", {"", &vorsk::A_DEMUX_BLOCK, {}, {{"demuxPortData", "s5.2"}, {"portChannel", "u2.0"}, {"portValid", "u1.0"}},
                                      {"extra"}, {}});
  decomposeOnce(vorsk::DemuxDecomposeHandler(), e);
  EXPECT_TRUE(created().empty());
  EXPECT_FALSE(has(bare, "e"));
}

// ---------------------------------------------------------------- float classifier

// The classification the network must give: zero when the exponent field is
// 0 (subnormals count as zero), infinity and NaN when it is all ones.
struct FpClasses {
  // Held as int and not as bool because they take raw wire values; a flag wire that carried
  // anything but 0 or 1 would then fail the comparison.
  int zero, sign, inf, nan;
  bool operator==(const FpClasses& o) const { return zero == o.zero && sign == o.sign && inf == o.inf && nan == o.nan; }
};

TEST_F(CompositeDecomposeTest, FloatClassifierMatchesTheMachinesClassification) {
  vorsk::Model* top = model("top");
  // The order matches the fields of FpClasses, and classify relies on it when it picks wires by
  // index.
  const std::vector<std::string> wires = {"fpClassWireZero", "fpClassWireSign", "fpClassWireInf", "fpClassWireNaN"};
  // Total widths of 32, 64 and 16 bits: the fraction width comes first in the notation, then the
  // exponent width, plus one sign bit.
  build(top, "fs", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", "f23.8"}}, wires, {}});
  build(top, "fd", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", "f52.11"}}, wires, {}});
  build(top, "fh", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", "f10.5"}}, wires, {}});
  decompose();
  for (const char* name : {"fs", "fd", "fh"}) EXPECT_FALSE(has(top, name));

  // The source carries the bit pattern itself as an integer with no fraction. A double with its
  // sign bit set becomes a negative 64-bit raw value, but its bits are unchanged.
  auto classify = [&](const std::string& name, std::uint64_t pattern) {
    const FixedValue x = FixedValue::of(static_cast<std::int64_t>(pattern), 0);
    return FpClasses{static_cast<int>(evaluate(top, name, wires[0], {x}).raw),
                   static_cast<int>(evaluate(top, name, wires[1], {x}).raw),
                   static_cast<int>(evaluate(top, name, wires[2], {x}).raw),
                   static_cast<int>(evaluate(top, name, wires[3], {x}).raw)};
  };
  // Subnormal numbers are folded into zero, and the sign is expected on zeros and NaNs too.
  auto expectedOf = [](int c, bool negative) {
    return FpClasses{c == FP_ZERO || c == FP_SUBNORMAL ? 1 : 0, negative ? 1 : 0, c == FP_INFINITE ? 1 : 0, c == FP_NAN ? 1 : 0};
  };
  // The literals 1e-40f and -1e-45f are subnormal and must count as zero, while min() is the
  // smallest normal number and must not. Those two sit on either side of the exponent field
  // turning nonzero.
  const std::vector<float> floats = {0.0f, -0.0f, 1.5f, -2.0f, 1e-40f, -1e-45f, std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::max(), INFINITY, -INFINITY,
                                     std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::signaling_NaN()};
  for (float f : floats) {
    std::uint32_t bits = 0;
    // Copies the bytes, since reading a float through an integer pointer would break the aliasing
    // rules.
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(classify("fs", bits), expectedOf(std::fpclassify(f), std::signbit(f))) << "float pattern " << std::hex << bits;
  }
  const std::vector<double> doubles = {0.0, -0.0, 3.25, -1e300, 1e-310, -4.9e-324, std::numeric_limits<double>::min(),
                                       INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN(),
                                       -std::numeric_limits<double>::signaling_NaN()};
  for (double v : doubles) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    EXPECT_EQ(classify("fd", bits), expectedOf(std::fpclassify(v), std::signbit(v))) << "double pattern " << std::hex << bits;
  }
  // A 16-bit IEEE format, every pattern: exponent bits 10-14, sign bit 15.
  for (std::uint64_t bits = 0; bits < 0x10000; bits += 7) {
    // The step of 7 visits 9363 of the 65536 patterns. One of them is 0xfc00 = 7 * 9216, which
    // splits into sign 1, exponent 31 and fraction 0 and so is an infinity.
    const std::uint64_t exponent = (bits >> 10) & 0x1f, fraction = bits & 0x3ff;
    const FpClasses expected{exponent == 0, static_cast<int>(bits >> 15), exponent == 0x1f && fraction == 0,
                           exponent == 0x1f && fraction != 0};
    EXPECT_EQ(classify("fh", bits), expected) << "half pattern " << std::hex << bits;
  }
}

TEST_F(CompositeDecomposeTest, FloatClassifierNetworkAndItsLimits) {
  vorsk::Model* top = model("top");
  const std::vector<std::string> wires = {"fpClassWireZero", "fpClassWireSign", "fpClassWireInf", "fpClassWireNaN"};
  vorsk::Block* fs = build(top, "fs", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", "f23.8"}}, wires, {}});
  decomposeOnce(vorsk::FloatClassifierDecomposeHandler(), fs);
  // In f23.8 the fraction fills bits 0 to 22, the exponent bits 23 to 30 and the sign bit 31, and
  // blocks 0 to 2 cut these fields out. Block 4 tests for exponent 0, block 6 for fraction 0 and
  // block 8 for exponent 255. Infinity is 8 and 6, NaN is 8 and the inverse of 6.
  EXPECT_EQ(created(), std::vector<std::string>({
                           "(dupName 0 fs) bitSelectBlock bitSelectBitOffset=23 bitSelectOutputType=u8.0 0<-fs_in0.out ->primWireOut",
                           "(dupName 1 fs) bitSelectBlock bitSelectBitOffset=0 bitSelectOutputType=u23.0 0<-fs_in0.out ->primWireOut",
                           "(dupName 2 fs) bitSelectBlock bitSelectBitOffset=31 bitSelectOutputType=u1.0 0<-fs_in0.out ->primWireOut",
                           "(dupName 3 fs) constBlock constType=u8.0 constValue=0 ->primWireOut",
                           "(dupName 4 fs) cmpEqBlock 0<-(dupName 0 fs).primWireOut 1<-(dupName 3 fs).primWireOut ->primWireOut",
                           "(dupName 5 fs) constBlock constType=u23.0 constValue=0 ->primWireOut",
                           "(dupName 6 fs) cmpEqBlock 0<-(dupName 1 fs).primWireOut 1<-(dupName 5 fs).primWireOut ->primWireOut",
                           "(dupName 7 fs) constBlock constType=u8.0 constValue=255 ->primWireOut",
                           "(dupName 8 fs) cmpEqBlock 0<-(dupName 0 fs).primWireOut 1<-(dupName 7 fs).primWireOut ->primWireOut",
                           "(dupName 9 fs) andBlock 0<-(dupName 8 fs).primWireOut 1<-(dupName 6 fs).primWireOut ->primWireOut",
                           "(dupName 10 fs) notBlock 0<-(dupName 6 fs).primWireOut ->primWireOut",
                           "(dupName 11 fs) andBlock 0<-(dupName 8 fs).primWireOut 1<-(dupName 10 fs).primWireOut ->primWireOut",
                       }));
  // Zero looks at the exponent alone and leaves out the fraction test, which is why subnormal
  // inputs count as zero.
  EXPECT_EQ(reads(top, "fs", "fpClassWireZero"), "(dupName 4 fs).primWireOut");
  EXPECT_EQ(reads(top, "fs", "fpClassWireSign"), "(dupName 2 fs).primWireOut");
  EXPECT_EQ(reads(top, "fs", "fpClassWireInf"), "(dupName 9 fs).primWireOut");
  EXPECT_EQ(reads(top, "fs", "fpClassWireNaN"), "(dupName 11 fs).primWireOut");

  // Exponent widths from 31 on: the all-ones constant is exact.
  // 2^31 - 1 and 2^40 - 1.
  const std::vector<std::pair<std::string, std::string>> wide = {{"f4.31", "2147483647"}, {"f3.40", "0xF.fffffffffp+36"}};
  for (const auto& [format, allOnes] : wide) {
    vorsk::Model* m = model("m" + format);
    vorsk::Block* b = build(m, "c", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", format}}, wires, {}});
    decomposeOnce(vorsk::FloatClassifierDecomposeHandler(), b);
    const std::vector<std::string> lines = created();
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(lines.size(), 12u) << format;
    // Entry 7 is the all-ones constant. Its type takes the exponent width from the part of the
    // format after the point, so f4.31 expects u31.0.
    EXPECT_EQ(lines[7], "(dupName 7 c) constBlock constType=u" + format.substr(format.find('.') + 1) + ".0 constValue=" + allOnes + " ->primWireOut");
  }
  // A fixed-point or untyped input is left alone.
  for (const char* t : {"s8.0", ""}) {
    // The input type is part of the model's name, so the two models do not collide.
    vorsk::Model* m = model(std::string("fixed") + t);
    vorsk::Block* b = build(m, "c", {"", &vorsk::A_FLOAT_CLASS_BLOCK, {}, {{"0", t}}, wires, {}});
    decomposeOnce(vorsk::FloatClassifierDecomposeHandler(), b);
    EXPECT_TRUE(created().empty()) << t;
    EXPECT_TRUE(has(m, "c")) << t;
  }
}

// ---------------------------------------------------------------- clock-crossing register

TEST_F(CompositeDecomposeTest, ClockCrossingRegisterNetworks) {
  // Source 0 is the data and source 1 the enable, which is how the expected blocks below refer to
  // them.
  const std::vector<std::pair<std::string, std::string>> inputs = {{"syncRegisterPortIClkData", "s6.2"},
                                                                   {"syncRegisterPortIClkEnable", "u1.0"}};
  // Short names for the three output wires: input-side data, output-side data and output-side
  // valid flag.
  const std::string i = "syncRegisterWireIClkData", o = "syncRegisterWireOClkData", v = "syncRegisterWireOClkValid";
  struct Row {
    std::string what;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> wires;
    std::vector<std::string> blocks;
  };
  // The data register takes a new value only while the enable is set; registerInitValue appears
  // only if the block was given an initial value.
  const std::string data = "(r data) registerBlock registerInitValue=3 0<-r_in0.out registerEnableInput<-r_in1.out ->primWireOut";
  const std::string dataNoInit = "(r data) registerBlock 0<-r_in0.out registerEnableInput<-r_in1.out ->primWireOut";
  // The data register is built in each decomposed row, even without an input-side reader, since
  // the boundary needs it. The valid flag is the enable delayed by a register that starts at 0,
  // and it crosses on port 1 of the same boundary. With no valid wire the enable register and port
  // 1 are absent. A clock declared not synchronous leaves the block whole.
  const std::vector<Row> rows = {
      {"all three wires",
       {{"syncRegisterInitValue", "3"}},
       {i, o, v},
       {data, "(r boundary) boundaryBlock 0<-(r data).primWireOut 1<-(r enable).primWireOut ->0 ->1",
        "(r enable) registerBlock registerInitValue=0 0<-r_in1.out ->primWireOut"}},
      {"declared synchronous, no valid wire",
       {{"syncRegisterInitValue", "3"}, {"syncRegisterClockSync", "true"}},
       {i, o},
       {data, "(r boundary) boundaryBlock 0<-(r data).primWireOut ->0"}},
      {"no input-domain data wire, no initial value",
       {},
       {o, v},
       {dataNoInit, "(r boundary) boundaryBlock 0<-(r data).primWireOut 1<-(r enable).primWireOut ->0 ->1",
        "(r enable) registerBlock registerInitValue=0 0<-r_in1.out ->primWireOut"}},
      {"clocks not synchronous", {{"syncRegisterClockSync", "false"}}, {i, o, v}, {}},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    vorsk::Model* m = model("m" + std::to_string(k));
    vorsk::Block* r = build(m, "r", {"", &vorsk::A_SYNC_REGISTER_BLOCK, rows[k].params, inputs, rows[k].wires, {}});
    decomposeOnce(vorsk::SyncRegisterDecomposeHandler(), r);
    EXPECT_EQ(created(), rows[k].blocks) << rows[k].what;
    EXPECT_EQ(has(m, "r"), rows[k].blocks.empty()) << rows[k].what;
    // A block that was left alone has no new drivers to check.
    if (rows[k].blocks.empty()) continue;
    const std::vector<std::pair<std::string, std::string>> readers = {
        {i, "(r data).primWireOut"}, {o, "(r boundary).0"}, {v, "(r boundary).1"}};
    // Checks just the wires that this row asked for, each against its fixed place in the network.
    for (const auto& [w, from] : readers)
      if (std::find(rows[k].wires.begin(), rows[k].wires.end(), w) != rows[k].wires.end()) {
        EXPECT_EQ(reads(m, "r", w), from) << rows[k].what << ": " << w;
      }
  }
  // Declining for clocks that are not synchronous is no error, so that row may not report anything
  // either.
  EXPECT_TRUE(listener.messages.empty());
}

// A register without its data or enable input: nothing is built, the block
// stays, and an error names it.
TEST_F(CompositeDecomposeTest, ClockCrossingRegisterWithoutAnInputIsReported) {
  for (const char* present : {"syncRegisterPortIClkData", "syncRegisterPortIClkEnable"}) {
    vorsk::Model* m = model(std::string("m") + present);
    vorsk::Block* r = build(m, "r", {"", &vorsk::A_SYNC_REGISTER_BLOCK, {}, {{present, "u1.0"}},
                                     {"syncRegisterWireIClkData", "syncRegisterWireOClkData"}, {}});
    // Drops the message of the previous round, as the list below must hold this round's error
    // alone.
    listener.clear();
    decomposeOnce(vorsk::SyncRegisterDecomposeHandler(), r);
    EXPECT_TRUE(created().empty()) << present;
    EXPECT_TRUE(has(m, "r")) << present;
    // The port to be named in the error is the one that was not given.
    const std::string missing = std::string(present) == "syncRegisterPortIClkData" ? "syncRegisterPortIClkEnable"
                                                                                   : "syncRegisterPortIClkData";
    // The full list is compared, so the fault must be reported once, with the block and the
    // missing port.
    EXPECT_EQ(listener.lines(), std::vector<std::string>({"SYNC_REGISTER_INPUT_MISSING{block=r,port=" + missing + "}"}));
  }
}

} // namespace
