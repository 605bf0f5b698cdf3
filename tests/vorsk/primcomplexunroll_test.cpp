// Complex unrolling of the primitive blocks through the complex unroll
// pass: which inputs both copies share, the equality comparisons and the
// conjugate, the constant multiplier's and the scalar product's networks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/complexunrollers.h"
#include "vorsk/primblocks/productunrollers.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/wire.h"

namespace primcomplexunroll_test {

using test_design::PrimBlockCase;
using test_design::structureLines;
using vorsk::Block;
using vorsk::ComplexUnroller;
using vorsk::Model;

// Each test builds its models first, runs the pass at most once, then reads the result back as
// text: driver() names what feeds a port and linesStarting() lists the matching structure lines.
// Some tests skip the pass and drive an unroller by hand, in the order originalPort, preAttach,
// attachPort or attachWire, postAttach.
class PrimComplexUnrollTest : public test_design::UnrollDesignTest {
protected:
  // Works on the whole design rather than one model, so every model of a test has to be built
  // before this call.
  void runComplex() { test_design::runUnrollPasses(design, {"UnrollComplexPass"}); }
};

// Both names hold only for a block under test called "b" and for the first complex input that is
// split. A second complex input gets its own unpack block, whose name then carries the dupName
// prefix, as the equality cases expect.
const std::string kUnpackReal = "(b cunpack).complexUnpackWireReal";
const std::string kUnpackImag = "(b cunpack).complexUnpackWireImag";

// Two complex numbers are equal when both parts are equal and differ when either part differs, so
// equality needs an AND and inequality an OR. For 3+4i against 3+5i the real parts match and the
// imaginary ones do not: EQ gives 1 and 0, combined to 0, and NE gives 0 and 1, combined to 1.
TEST_F(PrimComplexUnrollTest, EqualityCombinesBothPartsAndReplacesTheComparison) {
  struct Case {
    const vorsk::StaticString* type;
    std::string in1;
    std::string combiner;
    // What the imaginary copy compares on its input 1.
    std::string imag1;
  };
  const std::vector<Case> cases{
      {&vorsk::A_CMP_NE_BLOCK, "cs8.0", "orBlock", "(dupName 0 (b cunpack)).complexUnpackWireImag"},
      {&vorsk::A_CMP_EQ_BLOCK, "cs8.0", "andBlock", "(dupName 0 (b cunpack)).complexUnpackWireImag"},
      // A real operand: its imaginary part is a zero made by the pass.
      {&vorsk::A_CMP_EQ_BLOCK, "s8.0", "andBlock", "(b imagZero).primWireOut"},
  };
  // Runs parallel to cases, so index i pairs a model with its expectations.
  std::vector<Model*> models;
  // A model of its own for each case lets every block under test be named "b", which keeps the
  // expected driver strings the same across cases.
  for (std::size_t i = 0; i < cases.size(); ++i)
    models.push_back(build("m" + std::to_string(i), "b", {"", cases[i].type, {}, {{"0", "cs8.0"}, {"1", cases[i].in1}},
                                                     {"primWireOut"}, {}}));
  runComplex();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Model& m = *models[i];
    // Comparing the whole list checks two things at once: that exactly one combiner exists and
    // that it has the right type with no parameters.
    EXPECT_EQ(linesStarting(m, "block (b and) "), std::vector<std::string>{"block (b and) " + cases[i].combiner});
    EXPECT_EQ(driver(m, "(b and).0"), "(b real).primWireOut");
    EXPECT_EQ(driver(m, "(b and).1"), "(b imag).primWireOut");
    // The comparison result is real: its reader is driven by the combiner
    // directly, with no packing block.
    EXPECT_EQ(driver(m, "primWireOut_rd.in"), "(b and).primWireOut");
    EXPECT_EQ(driver(m, "(b real).0"), kUnpackReal);
    EXPECT_EQ(driver(m, "(b imag).0"), kUnpackImag);
    // With a real second operand the imaginary copy compares against zero: 3+4i can equal 3 only
    // if its imaginary part 4 equals 0, which it does not.
    EXPECT_EQ(driver(m, "(b imag).1"), cases[i].imag1);
    // The two copies and the combiner take over completely, so the original comparison must be
    // gone.
    EXPECT_FALSE(hasBlock(m, "b"));
    EXPECT_EQ(linesStarting(m, "block (b imag) "), std::vector<std::string>{"block (b imag) " + cases[i].type->getString()});
  }
  // The streamed front() is evaluated only when the expectation fails, which means there are
  // messages, so an empty list is not dereferenced on success.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// A control value such as a shift distance or a select has no real and imaginary half, so both
// copies must see the same wire. A real data operand is different: x means x+0i, and sharing it
// would add x to the imaginary result as well.
TEST_F(PrimComplexUnrollTest, ControlInputsDriveBothCopiesAndDataInputsGetZeroImaginaryParts) {
  struct Case {
    PrimBlockCase block;
    // Input (by the case's input list position) shared by both copies, and
    // a real data input whose imaginary side is a zero ("" for none).
    std::string shared, zeroed;
  };
  // In each case data input 0 is the complex one. The mux lists its select first, so there the
  // list position and the port number differ.
  const std::vector<Case> cases{
      {{"", &vorsk::A_BARREL_LEFT_BLOCK, {}, {{"0", "cs8.0"}, {"barrelPortShift", "u3.0"}}, {"primWireOut"}, {}},
       "barrelPortShift", ""},
      {{"", &vorsk::A_ADDSUB_BLOCK, {}, {{"0", "cs8.0"}, {"1", "s8.0"}, {"addSubPortSelect", "u1.0"}}, {"primWireOut"}, {}},
       "addSubPortSelect", "1"},
      {{"", &vorsk::A_MUX_BLOCK, {}, {{"muxPortSelect", "u1.0"}, {"0", "cs8.0"}, {"1", "s8.0"}}, {"primWireOut"}, {}},
       "muxPortSelect", "1"},
  };
  std::vector<Model*> models;
  for (std::size_t i = 0; i < cases.size(); ++i) models.push_back(build("m" + std::to_string(i), "b", cases[i].block));
  runComplex();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Model& m = *models[i];
    const auto& inputs = cases[i].block.inputs;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      const std::string port = inputs[k].first;
      // Source names count positions in the input list, not ports. In the mux case position 0 is
      // muxPortSelect, so port "0" is driven by b_in1.out and port "1" by b_in2.out.
      const std::string source = "b_in" + std::to_string(k) + ".out";
      // The complex input matches neither branch and is not checked in this loop. An empty zeroed
      // string matches no port, which is how the barrel shifter case opts out.
      if (port == cases[i].shared) {
        EXPECT_EQ(driver(m, "(b real)." + port), source);
        EXPECT_EQ(driver(m, "(b imag)." + port), source);
      } else if (port == cases[i].zeroed) {
        EXPECT_EQ(driver(m, "(b real)." + port), source);
        EXPECT_EQ(driver(m, "(b imag)." + port), "(b imagZero).primWireOut");
      }
    }
    // The reader still expects one complex wire, so the two copies' outputs have to be packed
    // again. The comparisons above need no such block because their result is real.
    EXPECT_EQ(driver(m, "primWireOut_rd.in"), "(b cpack).complexPackWireOut");
    EXPECT_EQ(driver(m, "(b cpack).complexPackPortReal"), "(b real).primWireOut");
    EXPECT_EQ(driver(m, "(b cpack).complexPackPortImag"), "(b imag).primWireOut");
    EXPECT_FALSE(hasBlock(m, "b"));
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

// Asks each unroller directly which mode it picks for a real input, without running the pass. This
// covers block types that would need much more setup to be unrolled in full.
TEST_F(PrimComplexUnrollTest, EachClassSharesItsControlPorts) {
  Model* m = model("top");
  vorsk::Wire* w = sourceWire(m, "src", "u1.0");
  const int share = ComplexUnroller::ATTACH_SPLIT_SHARE;
  const int zero = ComplexUnroller::ATTACH_SPLIT_ZERO;
  struct Case {
    const vorsk::StaticString* type;
    std::string port;
    int mode;
  };
  // The mode depends on the block type and the port together, not on the port name alone. Port "0"
  // is zeroed for the adder but shared for the float accumulator and the lookup table. Likewise
  // "(selectPortkeyCtrl 1)" is shared, while the same key with the symbol x in place of a number
  // falls back to zeroing.
  const std::vector<Case> cases{
      {&vorsk::A_ADD_BLOCK, "0", zero},
      {&vorsk::A_BARREL_RIGHT_BLOCK, "barrelPortShift", share},
      {&vorsk::A_BARREL_RIGHT_BLOCK, "0", zero},
      {&vorsk::A_ADDSUB_BLOCK, "addSubPortSelect", share},
      {&vorsk::A_ADDSUB_BLOCK, "1", zero},
      {&vorsk::A_ADD_SLOAD_BLOCK, "addSLoadPortLoadCtrl", share},
      {&vorsk::A_ADD_SLOAD_BLOCK, "0", zero},
      {&vorsk::A_CORDIC_BLOCK, "cordicPortMode", share},
      {&vorsk::A_CORDIC_BLOCK, "0", zero},
      {&vorsk::A_MUX_BLOCK, "muxPortSelect", share},
      {&vorsk::A_MUX_BLOCK, "0", zero},
      {&vorsk::A_DEMUX_BLOCK, "portValid", share},
      {&vorsk::A_DEMUX_BLOCK, "portChannel", share},
      {&vorsk::A_DEMUX_BLOCK, "demuxPortData", zero},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyCtrl 1)", share},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyCtrl x)", zero},
      {&vorsk::A_SELECT_BLOCK, "(selectPortkeyData 1)", zero},
      {&vorsk::A_FLOAT_ACC_BLOCK, "0", share},
      {&vorsk::A_FLOAT_ACC_BLOCK, "1", zero},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortData1", zero},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortData2", zero},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortAddr1", share},
      {&vorsk::A_DUAL_MEM_BLOCK, "dualMemPortWrite2En", share},
      {&vorsk::A_FIFO_BLOCK, "fifoPortData", zero},
      {&vorsk::A_FIFO_BLOCK, "fifoPortWriteEn", share},
      {&vorsk::A_FIFO_BLOCK, "fifoPortReadAck", share},
      {&vorsk::A_LUT_BLOCK, "lutPortAddr", share},
      {&vorsk::A_LUT_BLOCK, "0", share},
      {&vorsk::A_COMPLEX_CONJUGATE_BLOCK, "0", zero},
  };
  // All blocks live in one model here, so the counter keeps their names distinct.
  int i = 0;
  for (const Case& c : cases) {
    Block* b = block(m, "b" + std::to_string(i++), c.type);
    // The connection comes first because the port is fetched and dereferenced below. One u1.0
    // source serves all blocks, since no type pass looks at it in this test.
    connect(w, b, nameValue(c.port));
    const vorsk::ComplexUnrollHandler* handler = b->getHandler<vorsk::ComplexUnrollHandler>();
    // A fatal assertion, because the next step dereferences the handler.
    ASSERT_NE(handler, nullptr) << c.type->getString();
    // The caller owns the unroller that createUnroller returns.
    std::unique_ptr<ComplexUnroller> unroller(handler->createUnroller(*b));
    // The spec's flag says whether the signal is complex. With false, the answer shows how a real
    // wire reaches the imaginary copy: the same wire again, or a zero.
    EXPECT_EQ(unroller->originalPort(*b->getPort(nameValue(c.port)), vorsk::ComplexDecorSpec(false)), c.mode)
        << c.type->getString() << " " << c.port;
    // The complex output is split for every listed type, whatever its input ports do.
    EXPECT_EQ(unroller->originalWire(*wire(b, "primWireOut"), vorsk::ComplexDecorSpec(true)), ComplexUnroller::ATTACH_SPLIT)
        << c.type->getString();
  }
  // The multiplier forms complex products with the Karatsuba unroller.
  Block* mult = block(m, "mult", &vorsk::A_MULT_BLOCK);
  // The dynamic type is what matters here, so the test casts instead of comparing port modes.
  std::unique_ptr<ComplexUnroller> multUnroller(mult->getHandler<vorsk::ComplexUnrollHandler>()->createUnroller(*mult));
  EXPECT_NE(dynamic_cast<vorsk::MultiplyKaratsubaComplexUnroller*>(multUnroller.get()), nullptr);
}

// The real copy keeps plain contents and the imaginary copy gets zeros, because stored real data
// has no imaginary part. Contents already tagged as a pair are divided instead, the first element
// to the real copy and the second to the imaginary one.
TEST_F(PrimComplexUnrollTest, StoredDataIsZeroedOnTheImaginaryCopyUnlessAlreadySplit) {
  Model* m = model("top");
  struct Case {
    const vorsk::StaticString* type;
    const vorsk::StaticString* dataKey;
    std::string data, realData, imagData;
  };
  // Zeroing keeps the shape of the list, nested lists included: "(1 -2 (3 4))" becomes "(0 0 (0
  // 0))", so the imaginary copy stores as many entries as the real one.
  const std::vector<Case> cases{
      {&vorsk::A_LUT_BLOCK, &vorsk::A_LUT_DATA, "(1 -2 (3 4))", "(1 -2 (3 4))", "(0 0 (0 0))"},
      {&vorsk::A_LUT_BLOCK, &vorsk::A_LUT_DATA, "(complexRollTag (1 2) (3 4))", "(1 2)", "(3 4)"},
      {&vorsk::A_DUAL_MEM_BLOCK, &vorsk::A_DUAL_MEM_DATA, "(5 6)", "(5 6)", "(0 0)"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Block* b = block(m, "b" + std::to_string(i++), c.type);
    b->setParam(key(*c.dataKey), pv(c.data));
    // Other numeric settings are not zeroed.
    b->setParam(str("depth"), num(7));
    wire(b, "primWireOut");
    std::unique_ptr<ComplexUnroller> unroller(b->getHandler<vorsk::ComplexUnrollHandler>()->createUnroller(*b));
    // The copies have to be made before their parameters can be read, so preAttach comes before
    // getRealCopy and getImagCopy.
    unroller->preAttach();
    auto* copies = dynamic_cast<vorsk::DefaultComplexUnroller*>(unroller.get());
    // Without this stop a different unroller class would lead to a null dereference in the checks
    // that follow.
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(text(copies->getRealCopy()->getParam(key(*c.dataKey))), c.realData);
    EXPECT_EQ(text(copies->getImagCopy()->getParam(key(*c.dataKey))), c.imagData);
    EXPECT_EQ(text(copies->getImagCopy()->getParam(str("depth"))), "7");
    unroller->postAttach();
  }
}

// The conjugate of 3+4i is 3-4i, so only the imaginary path needs a block.
TEST_F(PrimComplexUnrollTest, TheConjugateNegatesTheImaginaryPartAndPassesTheRealPart) {
  Model* m = build("m", "b", {"", &vorsk::A_COMPLEX_CONJUGATE_BLOCK, {}, {{"0", "cs8.0"}}, {"primWireOut"}, {}});
  runComplex();
  // The real part runs from the unpack block straight into the pack block with nothing between
  // them.
  EXPECT_EQ(driver(*m, "(b cpack).complexPackPortReal"), kUnpackReal);
  EXPECT_EQ(driver(*m, "(b cpack).complexPackPortImag"), "(b imagNeg).primWireOut");
  EXPECT_EQ(driver(*m, "(b imagNeg).0"), kUnpackImag);
  EXPECT_EQ(linesStarting(*m, "block (b imagNeg) "), std::vector<std::string>{"block (b imagNeg) negateBlock"});
  EXPECT_FALSE(hasBlock(*m, "(b realTerm)"));
  EXPECT_FALSE(hasBlock(*m, "b"));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// The unroller is driven by hand because the block has no input to split. With no real part to
// pass through, there is nothing a reader of the real output could be connected to.
TEST_F(PrimComplexUnrollTest, AConjugateWithoutInputLeavesItsRealReadersUnconnected) {
  Model* m = model("top");
  Block* b = block(m, "cj", &vorsk::A_COMPLEX_CONJUGATE_BLOCK);
  vorsk::Wire* out = wire(b, "primWireOut");
  Block* reader = block(m, "rd", test_design::kPassBlock);
  connect(out, reader, "in");
  vorsk::internal::ConjugateComplexUnroller unroller(*b);
  unroller.preAttach();
  // Names the reader's port as a target without requiring that it exists when the unroller gets to
  // it.
  vorsk::MaybePort target(*reader, str("in"));
  // The false after the spec selects the real part; the scalar product test below passes true
  // there for imaginary wires.
  unroller.attachWire(*out, vorsk::ComplexDecorSpec(true), false, target);
  unroller.postAttach();
  // A null port means the reader ended up with no connection at all.
  EXPECT_EQ(reader->getPort(str("in")), nullptr);
  // The negation is built even without an input, while the original block "cj" is gone.
  EXPECT_EQ(linesStarting(*m, "block "), (std::vector<std::string>{"block (cj imagNeg) negateBlock",
                                                                    "block rd testPassBlock"}));
}

// ---------------------------------------------------------------- constant multiplier

TEST_F(PrimComplexUnrollTest, ConstantMultiplierBuildsTheProductsOfEachCase) {
  struct Case {
    std::string data, constant;
    // Each product "word=constant <- data part", then the combiners.
    std::vector<std::string> products;
    bool combined;
  };
  // For data re+i*im and constant 2+5i the product is (2*re - 5*im) + i*(5*re + 2*im), which gives
  // the four products of the third case. With data 3+4i that is 6-20 = -14 and 15+8 = 23. If only
  // one side is complex, two products are enough and nothing has to be combined.
  const std::vector<Case> cases{
      {"cs8.0", "3", {"realMult1=3 <- re", "imagMult1=3 <- im"}, false},
      {"s8.0", "(complexRollTag 2 5)", {"realMult1=2 <- x", "imagMult1=5 <- x"}, false},
      {"cs8.0", "(complexRollTag 2 5)", {"realMult1=2 <- re", "imagMult1=5 <- re", "realMult2=5 <- im", "imagMult2=2 <- im"}, true},
      // A zero imaginary part still makes the constant complex.
      {"cs8.0", "(complexRollTag 2 0)", {"realMult1=2 <- re", "imagMult1=0 <- re", "realMult2=0 <- im", "imagMult2=2 <- im"}, true},
  };
  std::vector<Model*> models;
  for (std::size_t i = 0; i < cases.size(); ++i)
    models.push_back(build("m" + std::to_string(i), "b", {"", &vorsk::A_CONSTMULT_BLOCK, {{"constValue", cases[i].constant}},
                                                     {{"0", cases[i].data}}, {"primWireOut"}, {}}));
  runComplex();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Model& m = *models[i];
    for (const std::string& product : cases[i].products) {
      // Splits the compact notation. In "realMult1=3 <- re" the '=' is at index 9 and the first
      // space at 11, so the word is "realMult1", the constant is the 11-9-1 = 1 character "3", and
      // the text after the last space is "re".
      const std::string word = product.substr(0, product.find('='));
      const std::string constant = product.substr(word.size() + 1, product.find(' ') - word.size() - 1);
      const std::string part = product.substr(product.rfind(' ') + 1);
      EXPECT_EQ(linesStarting(m, "block (b " + word + ") "),
                std::vector<std::string>{"block (b " + word + ") constMultBlock constValue=" + constant});
      // An "x" stands for real data, which is not unpacked: both products read the original source
      // wire.
      EXPECT_EQ(driver(m, "(b " + word + ").0"), part == "re" ? kUnpackReal : part == "im" ? kUnpackImag : "b_in0.out");
    }
    // The second product of each part exists only when data and constant are both complex.
    EXPECT_EQ(hasBlock(m, "(b realMult2)"), cases[i].combined);
    if (cases[i].combined) {
      // Operand order matters for the subtraction. Swapping the two inputs would flip the sign of
      // the real part.
      EXPECT_EQ(driver(m, "(b realSub).0"), "(b realMult1).primWireOut");
      EXPECT_EQ(driver(m, "(b realSub).1"), "(b realMult2).primWireOut");
      EXPECT_EQ(driver(m, "(b imagAdd).0"), "(b imagMult1).primWireOut");
      EXPECT_EQ(driver(m, "(b imagAdd).1"), "(b imagMult2).primWireOut");
      EXPECT_EQ(driver(m, "(b cpack).complexPackPortReal"), "(b realSub).primWireOut");
      EXPECT_EQ(driver(m, "(b cpack).complexPackPortImag"), "(b imagAdd).primWireOut");
    } else {
      // With one product for each part, the products feed the pack block directly.
      EXPECT_FALSE(hasBlock(m, "(b realSub)"));
      EXPECT_FALSE(hasBlock(m, "(b imagAdd)"));
      EXPECT_EQ(driver(m, "(b cpack).complexPackPortReal"), "(b realMult1).primWireOut");
      EXPECT_EQ(driver(m, "(b cpack).complexPackPortImag"), "(b imagMult1).primWireOut");
    }
    EXPECT_FALSE(hasBlock(m, "b"));
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

// The unroller is called by hand so that a real input and a real constant can meet a result
// treated as complex.
TEST_F(PrimComplexUnrollTest, ConstantMultiplierWithRealDataAndConstantHasAZeroImaginaryPart) {
  // Only the result is complex: the imaginary product scales the data by
  // the constant's imaginary part, 0, never by the real constant again.
  Model* m = model("top");
  Block* b = block(m, "b", &vorsk::A_CONSTMULT_BLOCK);
  b->setParam(key(vorsk::A_CONST_VALUE), num(3));
  vorsk::Wire* data = sourceWire(m, "x", "s8.0");
  connect(data, b, 0);
  wire(b, "primWireOut");
  vorsk::internal::ConstMultComplexUnroller unroller(*b);
  // Only the call counts here, not its result: the port is announced as real before preAttach
  // runs.
  unroller.originalPort(*b->getPort(num(0)), vorsk::ComplexDecorSpec(false));
  unroller.preAttach();
  unroller.attachPort(*b->getPort(num(0)), vorsk::ComplexDecorSpec(false), false, *data);
  unroller.postAttach();
  // For data x the result must be 3*x + 0*i. An imaginary product with constant 3 would yield 3*x
  // + 3*x*i instead.
  EXPECT_EQ(linesStarting(*m, "block (b "), (std::vector<std::string>{"block (b imagMult1) constMultBlock constValue=0",
                                                                      "block (b realMult1) constMultBlock constValue=3"}));
  EXPECT_EQ(driver(*m, "(b realMult1).0"), "x.out");
  EXPECT_EQ(driver(*m, "(b imagMult1).0"), "x.out");
}

TEST_F(PrimComplexUnrollTest, ConstantMultiplierRoundingAndPrecision) {
  // The combiners' rounding from the block's rounding setting.
  const std::vector<std::pair<std::string, std::string>> rounding{
      {"", "correctRounding"},          {"correctRounding", "correctRounding"}, {"0", "correctRounding"},
      {"1", "faithfulRounding"},        {"-3", "faithfulRounding"},             {"faithfulRounding", "faithfulRounding"},
      {"other", "faithfulRounding"},    {"(1 2)", "faithfulRounding"},
  };
  for (const auto& [setting, expected] : rounding) {
    // An empty setting is turned into a null value, so the first row tests a block without the
    // parameter rather than one holding an empty string.
    const vorsk::ValueRefBase<vorsk::Value> value = setting.empty() ? vorsk::ValueRefBase<vorsk::Value>() : vorsk::ValueRefBase<vorsk::Value>(pv(setting));
    EXPECT_EQ(text(vorsk::internal::ConstMultComplexUnroller::combinerRounding(value, ctx)), expected) << setting;
  }
  // Through the pass: both combiners get it; every product carries the
  // output precision, or none when the block has none.
  Model* withPrecision =
      build("p", "b", {"", &vorsk::A_CONSTMULT_BLOCK,
                  {{"constValue", "(complexRollTag 2 5)"}, {"outputPrecision", "12"}, {"floatRoundingMode", "1"}},
                  {{"0", "cs8.0"}}, {"primWireOut"}, {}});
  // The same network without precision and rounding settings, to show that no parameter is
  // invented when the block has none.
  Model* without = build("n", "b", {"", &vorsk::A_CONSTMULT_BLOCK, {{"constValue", "(complexRollTag 2 5)"}}, {{"0", "cs8.0"}},
                               {"primWireOut"}, {}});
  runComplex();
  // Data and constant are complex in both models, so all four products exist and each can be
  // checked.
  for (const char* word : {"realMult1", "imagMult1", "realMult2", "imagMult2"}) {
    const std::string name = std::string("(b ") + word + ")";
    const std::vector<std::string> with = linesStarting(*withPrecision, "block " + name + " ");
    // Guards front() below, which needs a non-empty list.
    ASSERT_EQ(with.size(), 1u) << word;
    EXPECT_NE(with.front().find("outputPrecision=12"), std::string::npos) << with.front();
    // Rounding belongs to the final subtraction and addition only; a product must not carry it.
    EXPECT_EQ(with.front().find("floatRoundingMode"), std::string::npos) << with.front();
    const std::vector<std::string> plain = linesStarting(*without, "block " + name + " ");
    ASSERT_EQ(plain.size(), 1u) << word;
    EXPECT_EQ(plain.front().find("outputPrecision"), std::string::npos) << plain.front();
  }
  // The setting "1" arrives here as the word faithfulRounding, already translated by the rule
  // checked in the table above.
  EXPECT_EQ(linesStarting(*withPrecision, "block (b realSub) "),
            std::vector<std::string>{"block (b realSub) subBlock floatRoundingMode=faithfulRounding"});
  EXPECT_EQ(linesStarting(*withPrecision, "block (b imagAdd) "),
            std::vector<std::string>{"block (b imagAdd) addBlock floatRoundingMode=faithfulRounding"});
  // With no rounding setting the combiner still gets an explicit value, the correct rounding of
  // the null case.
  EXPECT_EQ(linesStarting(*without, "block (b realSub) "),
            std::vector<std::string>{"block (b realSub) subBlock floatRoundingMode=correctRounding"});
}

// ---------------------------------------------------------------- scalar product

TEST_F(PrimComplexUnrollTest, ScalarProductDistributesEachPartToItsProducts) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::string> products;
    // Expected driver of "<product>.<port>" for every product port.
    std::vector<std::pair<std::string, std::string>> drivers;
    std::string realOut, imagOut;
  };
  // The same text names two different things below: as a driver, f0 + ".0" is the fanout's first
  // output, and as a port it is the fanout's input.
  const std::string f0 = "(b realFanout)";
  const std::vector<Case> cases{
      // Only the even input complex: b feeds port 1 of both products through
      // one two-output fanout; a's parts go straight to one product each.
      {{{"0", "cs8.0"}, {"1", "s8.0"}},
       {"dotRR", "dotIR"},
       {{"(b dotRR).0", kUnpackReal},
        {"(b dotIR).0", kUnpackImag},
        {"(b dotRR).1", f0 + ".0"},
        {"(b dotIR).1", f0 + ".1"},
        {f0 + ".0", "b_in1.out"}},
       "(b dotRR).primWireOut",
       "(b dotIR).primWireOut"},
      // Only the odd input complex.
      {{{"0", "s8.0"}, {"1", "cs8.0"}},
       {"dotRR", "dotRI"},
       {{"(b dotRR).0", f0 + ".0"},
        {"(b dotRI).0", f0 + ".1"},
        {"(b dotRR).1", kUnpackReal},
        {"(b dotRI).1", kUnpackImag}},
       "(b dotRR).primWireOut",
       "(b dotRI).primWireOut"},
      // Both complex: four products and the combiners.
      {{{"0", "cs8.0"}, {"1", "cs8.0"}},
       {"dotRR", "dotIR", "dotRI", "dotII"},
       {{"(b realSub).0", "(b dotRR).primWireOut"},
        {"(b realSub).1", "(b dotII).primWireOut"},
        {"(b imagAdd).0", "(b dotIR).primWireOut"},
        {"(b imagAdd).1", "(b dotRI).primWireOut"}},
       "(b realSub).primWireOut",
       "(b imagAdd).primWireOut"},
  };
  std::vector<Model*> models;
  // The extra parameter is there to be dropped, and the complex multType has to reach the products
  // as its real counterpart, cs20.0 becoming (typeSFixed 20 0).
  for (std::size_t i = 0; i < cases.size(); ++i)
    models.push_back(build("m" + std::to_string(i), "b", {"", &vorsk::A_SCALAR_PRODUCT_BLOCK, {{"multType", "t:cs20.0"}, {"fusedDatapath", "1"},
                                                                 {"floatRoundingMode", "faithfulRounding"},
                                                                 {"fpcNormThreshold", "4"}, {"extra", "x"}},
                            cases[i].inputs, {"primWireOut"}, {}}));
  runComplex();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Model& m = *models[i];
    // Goes through all four possible products rather than the expected ones, so a surplus product
    // fails the test too.
    for (const char* word : {"dotRR", "dotIR", "dotRI", "dotII"}) {
      const bool built = std::find(cases[i].products.begin(), cases[i].products.end(), word) != cases[i].products.end();
      const std::vector<std::string> found = linesStarting(m, std::string("block (b ") + word + ") ");
      if (!built) {
        EXPECT_TRUE(found.empty()) << word;
        continue;
      }
      // The products inherit the settings, with the real multiplication
      // type; nothing else.
      EXPECT_EQ(found, std::vector<std::string>{std::string("block (b ") + word +
                                                ") scalarProductBlock floatRoundingMode=faithfulRounding "
                                                "fpcNormThreshold=4 fusedDatapath=1 multType=(typeSFixed 20 0)"});
    }
    for (const auto& [port, wire] : cases[i].drivers) EXPECT_EQ(driver(m, port), wire) << port;
    EXPECT_EQ(driver(m, "(b cpack).complexPackPortReal"), cases[i].realOut);
    EXPECT_EQ(driver(m, "(b cpack).complexPackPortImag"), cases[i].imagOut);
    // Two products map directly to the two result parts; only four need the subtraction and the
    // addition.
    EXPECT_EQ(hasBlock(m, "(b realSub)"), cases[i].products.size() == 4);
    EXPECT_FALSE(hasBlock(m, "b"));
  }
  // Both complex: every part feeds two ports, so four fanouts, two asking
  // for each name, made unique by the model.
  std::vector<std::string> fanouts = linesStarting(*models[2], "block ");
  // Keeps only the structure lines of fanout blocks, so the comparison below also fails on a
  // surplus fanout.
  fanouts.erase(std::remove_if(fanouts.begin(), fanouts.end(),
                               [](const std::string& l) { return l.find("fanoutBlock") == std::string::npos; }),
                fanouts.end());
  // Four products with two ports each make eight ports to drive. The four parts, real and
  // imaginary of a and of b, feed two ports each, which takes four fanouts with two outputs.
  EXPECT_EQ(fanouts, (std::vector<std::string>{
                         "block (b imagFanout) fanoutBlock fanoutOutputCount=2 fanoutUninitialised=1",
                         "block (b realFanout) fanoutBlock fanoutOutputCount=2 fanoutUninitialised=1",
                         "block (dupName 0 (b imagFanout)) fanoutBlock fanoutOutputCount=2 fanoutUninitialised=1",
                         "block (dupName 0 (b realFanout)) fanoutBlock fanoutOutputCount=2 fanoutUninitialised=1",
                     }));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(PrimComplexUnrollTest, ScalarProductFeedsTheImaginaryPartOfARealInputWithZero) {
  // Inputs 0 and 2 are even; 0 is complex and 2 real, so "dotIR" reads the
  // imaginary part of input 2, which is zero. The type rule does not type
  // such mixed pairs, so the unroller is driven as the pass drives it.
  Model* m = model("m");
  // The pairs are (0,1) and (2,3). Both odd inputs are real, so only dotRR and dotIR are expected.
  const std::vector<std::string> types{"cs8.0", "s8.0", "u4.2", "s8.0"};
  Block* b = block(m, "b", &vorsk::A_SCALAR_PRODUCT_BLOCK);
  for (int port = 0; port < 4; ++port) connect(sourceWire(m, "in" + std::to_string(port), types[port]), b, port);
  wire(b, "primWireOut");
  // Runs after the block is fully connected and before the unroller is built, because the unroller
  // is handed these types.
  test_design::TypeRun run = runTypePasses();
  // Both the empty chain and the type run are declared before the unroller and so outlive it.
  const std::vector<const Block*> chain;
  vorsk::internal::ScalarProductComplexUnroller unroller(*b);
  unroller.setTypePassRefChain(*run.types, chain);
  // Every port is announced with its complexity before preAttach, so the mix of real and complex
  // inputs is known by the time the products are set up.
  for (int port = 0; port < 4; ++port)
    unroller.originalPort(*b->getPort(num(port)), vorsk::ComplexDecorSpec(types[port][0] == 'c'));
  unroller.preAttach();
  for (int port = 0; port < 4; ++port) {
    const bool complexInput = types[port][0] == 'c';
    // Each port gets its real wire, and a complex port then gets a second call with true for the
    // imaginary wire. Port 0 receives re0 and im0, while port 2 receives only re2.
    unroller.attachPort(*b->getPort(num(port)), vorsk::ComplexDecorSpec(complexInput), false,
                        *sourceWire(m, "re" + std::to_string(port), "s8.0"));
    if (complexInput)
      unroller.attachPort(*b->getPort(num(port)), vorsk::ComplexDecorSpec(true), true,
                          *sourceWire(m, "im" + std::to_string(port), "s8.0"));
  }
  unroller.postAttach();
  EXPECT_EQ(driver(*m, "(b dotIR).2"), "(b imagZero).primWireOut");
  // The zero takes the type of the input it stands in for: input 2 is u4.2, hence (typeUFixed 4
  // 2), not the type of the complex input 0.
  EXPECT_EQ(linesStarting(*m, "block (b imagZero) "),
            std::vector<std::string>{"block (b imagZero) constBlock constType=(typeUFixed 4 2) constValue=0"});
  // The real product still reads input 2 itself; only the imaginary one sees the zero.
  EXPECT_EQ(driver(*m, "(b dotRR).2"), "re2.out");
  EXPECT_EQ(driver(*m, "(b dotIR).0"), "im0.out");
  // Every port of every product is driven.
  for (const char* product : {"(b dotRR)", "(b dotIR)"})
    for (int port = 0; port < 4; ++port)
      EXPECT_NE(driver(*m, std::string(product) + "." + std::to_string(port)), "-") << product << " " << port;
  EXPECT_FALSE(hasBlock(*m, "b"));
}

TEST_F(PrimComplexUnrollTest, ScalarProductWithAnOddPortCountIsARestriction) {
  // The threadsafe style re-executes the test program for the death test, so the setup below runs
  // again in the child process. GoogleTest restores its flags after each test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("top");
  Block* b = block(m, "b", &vorsk::A_SCALAR_PRODUCT_BLOCK);
  // Three inputs leave port 2 without a partner, since 3 % 2 is 1.
  for (int port = 0; port < 3; ++port) connect(sourceWire(m, "s" + std::to_string(port), "cs8.0"), b, port);
  wire(b, "primWireOut");
  vorsk::internal::ScalarProductComplexUnroller unroller(*b);
  // The process has to end with exit code 1 during preAttach, and the pattern is matched against
  // what it wrote to stderr.
  EXPECT_EXIT(unroller.preAttach(), ::testing::ExitedWithCode(1), "portCount % 2 == 0");
}

} // namespace primcomplexunroll_test
