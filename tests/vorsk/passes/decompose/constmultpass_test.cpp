// The constant multiplication pass: which float multiplications by a
// constant become constant multipliers (the constant, its operand position
// and the formats), zero fixed-point constant multipliers replaced by typed
// constants, the models left alone, and the dead-block removal that follows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/decompose/constmultpass.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace constmultpass_test {

using ::testing::IsEmpty;
using namespace vorsk;

class ConstMultTest : public test_design::TypeDesignTest {
protected:
  // Builds a constant block and returns its output wire, ready to be an operand. The type is given
  // in shorthand, so "f23.8" is the single-precision format with 23 significand and 8 exponent
  // bits.
  Wire* constant(Model* m, const std::string& name, const PureValueRef& value, const std::string& shortType) {
    Block* c = block(m, name, &A_CONST_BLOCK);
    c->setParam(key(A_CONST_VALUE), value);
    c->setParam(key(A_CONST_TYPE), type(shortType));
    return wire(c, "primWireOut");
  }
  // A multiplier of the two operands with the given result type, read by an
  // output block.
  Block* mult(Model* m, Wire* a, Wire* b, const std::string& resultType) {
    Block* x = block(m, "mult", &A_MULT_BLOCK);
    connect(a, x, 0);
    connect(b, x, 1);
    x->setParam(key(A_MULT_TYPE), type(resultType));
    connect(wire(x, "primWireOut"), outputBlock(m, "output"), "y");
    return x;
  }
  // Runs the constant multiplication pass alone, so multipliers and constants that lose their
  // readers are still there to be checked.
  void run() {
    PassScheduler scheduler;
    scheduler.addPass(ConstMultPass::sName);
    scheduler.apply(design);
  }
  PureValueRef number(double value) { return NumberValue::get(value, ctx); }
  // The block that now drives the model's output.
  Block& outputDriver(Model* m) {
    // Goes backwards from port "y" of the output block to the wire it reads and the block that
    // owns that wire. Comparing the result with the original multiplier therefore tells whether
    // the pass moved the reader to another block.
    return m->getBlock(str("output"))->getPort(str("y"))->getWire().getBlock();
  }
};

// The accepted values are signed powers of two, both zeros, both infinities and NaN. A value with
// more than one significant bit, such as 0.75 = 3 * 2^-2, keeps its multiplier.
TEST_F(ConstMultTest, FloatMultiplicationsByPowersOfTwoAndSpecialValuesBecomeConstantMultipliers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    std::string what;
    PureValueRef value;
    bool rewritten;
  };
  // The values beyond the range of double are parsed from text: 0x8p-3003 is 8 * 2^-3003 =
  // 2^-3000, and 0xcp-3002 is 12 * 2^-3002 = 3 * 2^-3000. Passed through a double, the latter
  // would round to 0 and the former too, and both would then count as zeros, so these rows show
  // that the decision is made on the exact value.
  const std::vector<Row> rows{
      {"4", number(4), true},
      {"1", number(1), true},
      {"0.5", number(0.5), true},
      {"-0.125", number(-0.125), true},
      {"-2^-20", number(-std::ldexp(1.0, -20)), true},
      {"2^-1060, a subnormal double", number(std::ldexp(1.0, -1060)), true},
      {"2^-3000, below every double", pv("0x8p-3003"), true},
      {"3 * 2^-3000, below every double", pv("0xcp-3002"), false},
      {"2^3000, above every double", pv("0x8p+2997"), true},
      {"3 * 2^3000, above every double", pv("0xcp+2998"), false},
      {"0", number(0.0), true},
      {"-0", number(-0.0), true},
      {"+inf", number(inf), true},
      {"-inf", number(-inf), true},
      {"nan", number(std::nan("")), true},
      {"3", number(3), false},
      {"0.1", number(0.1), false},
      {"0.75", number(0.75), false},
      {"1.5", number(1.5), false},
  };
  // Multiplication commutes, so the constant has to be recognised on either input, and the
  // remaining operand always ends up on input 0.
  for (int position : {0, 1}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what + " as operand " + std::to_string(position));
      while (design.begin() != design.end()) delete &*design.begin();
      Model* m = model("m");
      Wire* c = constant(m, "c", row.value, "f23.8");
      Wire* x = sourceWire(m, "x", "f23.8");
      Block* multiplier = position == 0 ? mult(m, c, x, "f23.8") : mult(m, x, c, "f23.8");
      // The wire is fetched before the run, because afterwards the output block no longer leads to
      // it when the multiplier was replaced.
      Wire* product = multiplier->getWire(key(A_PRIM_WIRE_OUT));
      run();
      Block& driver = outputDriver(m);
      if (!row.rewritten) {
        // Without a rewrite the original multiplier still drives the output, and the checks below,
        // which describe the new block, do not apply.
        EXPECT_EQ(&driver, multiplier);
        continue;
      }
      EXPECT_EQ(text(driver.getName()), "constMult");
      EXPECT_EQ(text(driver.getParam(key(A_BLOCK_TYPE))), "constMultBlock");
      // Pointer equality asks for the very same value object. It also works for NaN, which
      // compares unequal to itself as a number, and it would notice a -0 turned into 0.
      EXPECT_EQ(driver.getParam(key(A_CONST_VALUE)).get_ptr(), row.value.get_ptr());
      EXPECT_EQ(&driver.getPort(num(0))->getWire(), x);
      // The constant is now a parameter, so the variable operand is the only input left.
      EXPECT_EQ(driver.port_size(), 1u);
      // The multiplier stays, with its inputs and without readers.
      EXPECT_EQ(m->getBlock(str("mult")), multiplier);
      EXPECT_EQ(multiplier->port_size(), 2u);
      EXPECT_EQ(product->port_size(), 0u);
    }
  }
  // The listener is not cleared between rows, so this covers the messages of all runs above.
  EXPECT_THAT(listener.ids(), IsEmpty());
}

// For 2 * 8 the constant of operand 0 becomes the parameter and the wire of the 8 stays an input.
// The product is not folded to 16.
TEST_F(ConstMultTest, BothOperandsConstantTakesOperandZero) {
  Model* m = model("m");
  Wire* c0 = constant(m, "c0", number(2), "f23.8");
  Wire* c1 = constant(m, "c1", number(8), "f23.8");
  mult(m, c0, c1, "f23.8");
  run();
  Block& driver = outputDriver(m);
  EXPECT_EQ(text(driver.getParam(key(A_CONST_VALUE))), text(number(2)));
  EXPECT_EQ(&driver.getPort(num(0))->getWire(), c1);
}

// Each row multiplies by 4, a power of two that passes the value check, so the formats alone
// decide the outcome.
TEST_F(ConstMultTest, TheFormatsOfTheOtherOperandAndTheResultMustAgree) {
  struct Row {
    std::string constType, otherType, resultType;
    bool rewritten;
  };
  const std::vector<Row> rows{
      {"f23.8", "f23.8", "f23.8", true},
      {"f52.11", "f23.8", "f23.8", true},    // the constant's own type plays no part
      {"f23.8", "f23.8", "f52.11", false},   // single times a constant, double result
      {"f23.8", "f23.8", "f23.9", false},    // exponent widths differ
      {"f23.8", "f23.8", "f22.8", false},    // significand widths differ
      {"f23.8", "s8.4", "f23.8", false},     // a fixed-point operand
      {"s8.4", "f23.8", "f23.8", false},     // a fixed-point constant
      {"f23.8", "f23.8", "s16.8", false},    // a fixed-point result
      {"l23.8", "l23.8", "f23.8", true},     // the encoding is no part of the format
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.constType + " * " + row.otherType + " -> " + row.resultType);
    while (design.begin() != design.end()) delete &*design.begin();
    Model* m = model("m");
    // The constant is operand 1 here, so otherType belongs to operand 0.
    Block* multiplier = mult(m, sourceWire(m, "x", row.otherType), constant(m, "c", number(4), row.constType),
                             row.resultType);
    run();
    EXPECT_EQ(&outputDriver(m) != multiplier, row.rewritten);
  }
}

TEST_F(ConstMultTest, AFixedPointConstantMultiplierByZeroBecomesATypedConstant) {
  // Zero is the case to be replaced; 5 is the counterpart that must leave the fixed-point constant
  // multiplier in place.
  for (const double factor : {0.0, 5.0}) {
    SCOPED_TRACE(factor);
    while (design.begin() != design.end()) delete &*design.begin();
    Model* m = model("m");
    Block* cm = block(m, "cm", &A_CONSTMULT_BLOCK);
    cm->setParam(key(A_CONST_VALUE), number(factor));
    connect(sourceWire(m, "x", "s8.4"), cm, 0);
    connect(wire(cm, "primWireOut"), outputBlock(m, "output"), "y");
    test_design::TypeRun types = runTypePasses();
    // The type inferred for the multiplier's output is read before the run, since the new constant
    // has to carry exactly this type.
    const PureValueRef resultType = types.types->getType(cm->getWire(key(A_PRIM_WIRE_OUT)));
    ASSERT_TRUE(resultType.valid());
    // Drops the results of the type passes before the design is changed under them; resultType is
    // kept for the comparison below.
    types = test_design::TypeRun();
    run();
    Block& driver = outputDriver(m);
    if (factor != 0.0) {
      EXPECT_EQ(&driver, cm);
      continue;
    }
    EXPECT_EQ(text(driver.getName()), "const");
    EXPECT_EQ(text(driver.getParam(key(A_BLOCK_TYPE))), "constBlock");
    EXPECT_EQ(text(driver.getParam(key(A_CONST_VALUE))), "0");
    EXPECT_EQ(driver.getParam(key(A_CONST_TYPE)).get_ptr(), resultType.get_ptr());
    EXPECT_EQ(driver.port_size(), 0u);
  }
  // A floating-point constant multiplier by zero stays.
  Model* f = model("f");
  Block* cm = block(f, "cm", &A_CONSTMULT_BLOCK);
  cm->setParam(key(A_CONST_VALUE), number(0));
  connect(sourceWire(f, "x", "f23.8"), cm, 0);
  connect(wire(cm, "primWireOut"), outputBlock(f, "output"), "y");
  // The model of factor 5 is still in the design and is processed too, but the check looks at "f"
  // alone.
  run();
  EXPECT_EQ(&outputDriver(f), cm);
}

TEST_F(ConstMultTest, ABlockThePassCreatesIsNotRewrittenInTheSameRun) {
  // The multiplication by 0 becomes a floating-point constant multiplier by
  // 0, which the run leaves as it was made.
  Model* m = model("m");
  mult(m, sourceWire(m, "x", "f23.8"), constant(m, "c", number(0), "f23.8"), "f23.8");
  run();
  Block& driver = outputDriver(m);
  EXPECT_EQ(text(driver.getParam(key(A_BLOCK_TYPE))), "constMultBlock");
  // "const" is the name given to the typed constant in the fixed-point case, so its absence shows
  // that no second rewrite took place.
  EXPECT_EQ(m->getBlock(str("const")), nullptr);
}

// Both multiplications have matching formats and the factor 4, so only their models hold them
// back: "plain" switches optimisation off, and "twice" is reached through two instances and so has
// no unique chain.
TEST_F(ConstMultTest, ModelsNotOptimisedOrWithoutAChainAreSkipped) {
  Model* plain = model("plain");
  setParam(plain, A_SYNTH_OPTIMIZE, A_FALSE);
  Block* a = mult(plain, sourceWire(plain, "x", "f23.8"), constant(plain, "c", number(4), "f23.8"), "f23.8");
  Model* top = model("top");
  Model* twice = model("twice");
  modelBlock(top, "i1", twice);
  modelBlock(top, "i2", twice);
  Block* b = mult(twice, sourceWire(twice, "x", "f23.8"), constant(twice, "c", number(4), "f23.8"), "f23.8");
  run();
  EXPECT_EQ(&outputDriver(plain), a);
  EXPECT_EQ(&outputDriver(twice), b);
}

TEST_F(ConstMultTest, LateDeadBlockRemovalTakesWhatThePassLeftUnread) {
  Model* m = model("m");
  Wire* x = sourceWire(m, "x", "f23.8");
  mult(m, x, constant(m, "c", number(-2), "f23.8"), "f23.8");
  // The order matters: the first pass takes the reader away from "mult", and only then can the
  // second one remove "mult" and, once that is gone, the constant "c" that fed it.
  PassScheduler scheduler;
  scheduler.addPass(ConstMultPass::sName);
  scheduler.addPass(AggressiveDeadBlockLatePass::sName);
  scheduler.apply(design);
  std::vector<std::string> names;
  for (const Block& b : *m) names.push_back(text(b.getName()));
  EXPECT_EQ(names, (std::vector<std::string>{"constMult", "output", "x"}));
  EXPECT_EQ(&outputDriver(m).getPort(num(0))->getWire(), x);
  EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
}

} // namespace constmultpass_test
