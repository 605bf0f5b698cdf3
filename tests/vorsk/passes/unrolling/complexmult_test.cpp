// Complex multiplication: the four-multiplier and three-multiplier
// datapaths that replace a complex multiply, their parameters, and the
// products they compute.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace complexmult_test {

using test_design::EvalValue;
using test_design::lines;
using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;

// Tests build a multiply with multiply(), run the passes over the design with unrollComplex(),
// then read the model back as text with datapath() or as a count with multipliers(). The helpers
// depend on the fixed block names: "m" for the multiply, "a" and "b" for its sources.
class ComplexMultTest : public test_design::UnrollDesignTest {
protected:
  // Sources a and b of the types feed the multiply m on its ports 0 and 1;
  // k reads the product.
  Block* multiply(Model* m, const std::string& aType, const std::string& bType, const std::string& multType) {
    // The name matters beyond lookup: the blocks that replace the multiply are named by tuples
    // such as (m realMult1), and datapath() finds them by the prefix "(m ".
    Block* mult = block(m, "m", &vorsk::A_MULT_BLOCK);
    connect(source(m, "a", aType)->getWire(str("out")), mult, 0);
    connect(source(m, "b", bType)->getWire(str("out")), mult, 1);
    setParam(mult, vorsk::A_MULT_TYPE, type(multType));
    connect(wire(mult, "primWireOut"), block(m, "k", test_design::kRecordBlock), "in");
    return mult;
  }

  // The datapath that replaced m: "tag: <input 0>, <input 1>" per created
  // block (m tag), the inputs named "re a", "im a", "re b", "im b" or by the
  // tag of the block they read, then "re out: tag" and "im out: tag".
  std::vector<std::string> datapath(const Model& m) {
    // A created block's name is a tuple of two elements, and the second is the tag: (m realSub)
    // gives "realSub". Other names are returned whole.
    auto tagOf = [&](const Block& b) -> std::string {
      const auto* name = dynamic_cast<const vorsk::PureTupleValue*>(b.getName().get_ptr());
      return name && name->size() == 2 ? text(name->maybeAt(1)) : text(b.getName());
    };
    // A wire read straight from a source counts as that source's real part, because a real input
    // has no cunpack in between. For a cunpack, the source is found through its input port and the
    // wire's name decides between "re" and "im".
    auto describe = [&](const vorsk::Wire& w) -> std::string {
      const Block& from = w.getBlock();
      const std::string name = text(from.getName());
      if (name == "a" || name == "b") return "re " + name;
      if (tagOf(from) == "cunpack" || name.find("cunpack") != std::string::npos) {
        const std::string input = text(from.getPort(key(vorsk::A_CUNPACK_PORT_IN))->getWire().getBlock().getName());
        // Names are compared by pointer, here and for block types in multipliers(), which relies
        // on equal keys being one shared object.
        const bool real = w.getName().get_ptr() == key(vorsk::A_CUNPACK_WIRE_REAL).get_ptr();
        return (real ? "re " : "im ") + input;
      }
      return tagOf(from);
    };
    std::vector<std::string> result;
    for (const Block& b : m) {
      const std::string name = text(b.getName());
      // Sources and the reader k lack the "(m " prefix. Unpack blocks have no line of their own,
      // since describe() already folds them into names such as "im a".
      if (name.rfind("(m ", 0) != 0 || name.find("unpack") != std::string::npos) continue;
      const std::string tag = tagOf(b);
      // The cpack gives two lines and none under its own tag, so the expected lists state which
      // block drives the real and which the imaginary half of the result.
      if (tag == "cpack") {
        result.push_back("re out: " + describe(b.getPort(key(vorsk::A_CPACK_PORT_REAL))->getWire()));
        result.push_back("im out: " + describe(b.getPort(key(vorsk::A_CPACK_PORT_IMAG))->getWire()));
        continue;
      }
      std::string line = tag + ":";
      // A missing port adds nothing, so a cast with one input reads "truncReal: subReal" and a
      // constant without inputs reads just "imagZero:".
      for (int port = 0; port < 2; ++port)
        if (const vorsk::Port* p = b.getPort(num(port))) line += (port ? ", " : " ") + describe(p->getWire());
      result.push_back(line);
    }
    return lines(result);
  }

  // The number of multiply blocks of the model.
  int multipliers(const Model& m) {
    int count = 0;
    // The comparison yields a bool that is added as 0 or 1.
    for (const Block& b : m) count += b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() == key(vorsk::A_MULT_BLOCK).get_ptr();
    return count;
  }

  void unrollComplex() { test_design::runUnrollPasses(design, {"UnrollComplexCrossModelPass", "UnrollComplexPass"}); }
};

TEST_F(ComplexMultTest, FourMultiplierForms) {
  struct Case {
    std::string a, b;
    std::vector<std::string> datapath;
  };
  // With both inputs complex, re = re a * re b - im a * im b and im = re a * im b + im a * re b.
  // When one input is real, the products with its imaginary part vanish, which leaves two
  // multipliers and neither adder nor subtractor.
  const std::vector<Case> cases{
      {"cs8.0", "cs8.0", {"realMult1: re a, re b", "realMult2: im a, im b", "realSub: realMult1, realMult2",
                          "imagMult1: re a, im b", "imagMult2: im a, re b", "imagAdd: imagMult1, imagMult2",
                          "re out: realSub", "im out: imagAdd"}},
      {"cs8.0", "s8.0", {"realMult1: re a, re b", "imagMult1: im a, re b", "re out: realMult1", "im out: imagMult1"}},
      {"s8.0", "cs8.0", {"realMult1: re a, re b", "imagMult1: re a, im b", "re out: realMult1", "im out: imagMult1"}},
      // Two real inputs with a complex product: the imaginary part is a
      // constant zero, no multiplier is left with an open input.
      {"s8.0", "s8.0", {"realMult1: re a, re b", "imagZero:", "re out: realMult1", "im out: imagZero"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " x " + c.b);
    Model* m = model("m_" + c.a + "_" + c.b);
    multiply(m, c.a, c.b, "cs20.0");
    unrollComplex();
    EXPECT_EQ(datapath(*m), lines(c.datapath));
    EXPECT_EQ(m->getBlock(str("m")), nullptr);
    // After the replacement, all ports must read wires of blocks that still belong to this model,
    // so no connection may lead to a block outside it.
    for (const Block& b : *m)
      for (const vorsk::Port& p : b.ports()) EXPECT_TRUE(p.getWire().getBlock().getParent() == m);
    // The passes take the whole design, so the model is removed before the next case adds its own.
    delete m;
  }
  // The streamed text is evaluated only when the expectation fails, that is when there is a
  // message, so front() is not reached on an empty list.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexMultTest, ThreeMultipliersWhereAskedForAndAllowed) {
  // Three products suffice because prod2 = im b * (re a + im a) serves both halves. prod0 - prod2
  // cancels re a * im b and leaves the real part; prod1 + prod2 cancels im a * im b and leaves the
  // imaginary part. For (3+4i)(5+6i): prod0 = 3*11 = 33, prod1 = 4*(-1) = -4, prod2 = 6*7 = 42,
  // giving 33-42 = -9 and -4+42 = 38.
  const std::vector<std::string> three{"add0: re b, im b",   "prod0: re a, add0",     "sub0: re b, im b",
                                       "prod1: im a, sub0",  "add1: re a, im a",      "prod2: im b, add1",
                                       "subReal: prod0, prod2", "addImag: prod1, prod2", "truncReal: subReal",
                                       "truncImag: addImag", "re out: truncReal",     "im out: truncImag"};
  struct Case {
    std::string name;
    std::string blockParam, modelParam;
    std::string a, b, multType;
    int multipliers;
  };
  // A "true" on either the block or the model is enough, and a "false" on the block does not
  // override the model. A floating-point product or a real input rules the form out even when both
  // ask for it.
  const std::vector<Case> cases{
      {"asked by the block", "true", "", "cs8.0", "cs8.0", "cs20.0", 3},
      {"asked by the model", "", "true", "cs8.0", "cs8.0", "cs20.0", 3},
      {"block false, model true", "false", "true", "cs8.0", "cs8.0", "cs20.0", 3},
      {"not asked", "false", "false", "cs8.0", "cs8.0", "cs20.0", 4},
      {"floating-point product", "true", "true", "cf23.8", "cf23.8", "cf23.8", 4},
      {"a real input", "true", "true", "cs8.0", "s8.0", "cs20.0", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model* m = model("m" + std::to_string(n++));
    Block* mult = multiply(m, c.a, c.b, c.multType);
    // The parameter is set only when the case gives a text, so a parameter that is absent and one
    // that says "false" are separate situations.
    if (!c.blockParam.empty()) setParam(mult, vorsk::A_COMPLEX_KARATSUBA, str(c.blockParam));
    if (!c.modelParam.empty()) setParam(m, vorsk::A_SYNTH_COMPLEX_MULT_KARATSUBA, str(c.modelParam));
    unrollComplex();
    EXPECT_EQ(multipliers(*m), c.multipliers);
    const std::vector<std::string> path = datapath(*m);
    // The check works both ways: the three-multiplier datapath must appear exactly when three
    // multipliers are expected, and any other count must come with a different datapath.
    EXPECT_EQ(path == lines(three), c.multipliers == 3) << ::testing::PrintToString(path);
    delete m;
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexMultTest, TheCreatedBlocksCarryTheMultiplysSettings) {
  // The created blocks should carry the real type. The complex type's text is kept just for the
  // check near the end that the two texts differ; if they were equal, finding t would not prove
  // that the complex flag was dropped.
  const std::string t = text(type("s20.0"));
  const std::string ct = text(type("cs20.0"));
  // Four multipliers: the product type without its complex flag, the
  // rounding copied, growth kept unless the multiply says "false".
  Model* four = model("four");
  Block* m4 = multiply(four, "cs8.0", "cs8.0", "cs20.0");
  setParam(m4, vorsk::A_FLOAT_ROUNDING, str("roundNearest"));
  Model* noGrowth = model("noGrowth");
  setParam(multiply(noGrowth, "cs8.0", "cs8.0", "cs20.0"), vorsk::A_ADD_NO_GROWTH, vorsk::A_FALSE);
  // Three multipliers: bare adders, subtractors and multipliers, and casts
  // to the real product type that truncate and wrap.
  Model* three = model("three");
  setParam(multiply(three, "cs8.0", "cs8.0", "cs20.0"), vorsk::A_COMPLEX_KARATSUBA, vorsk::A_TRUE);
  // One run unrolls all three models, so their differing parameters must stay with their own
  // multiply.
  unrollComplex();

  // Keeps the lines of the created arithmetic blocks with their parameters; the packing and
  // unpacking blocks are left to the datapath tests.
  auto blockLines = [&](const Model& m) {
    std::vector<std::string> result;
    for (const std::string& line : structureLines(m))
      if (line.rfind("block (m ", 0) == 0 && line.find("unpack") == std::string::npos &&
          line.find("cpack") == std::string::npos)
        result.push_back(line);
    return result;
  };
  // The multiply never sets addNoGrowth here, yet the adder and the subtractor carry "true": that
  // is the default. In the next expectation the explicit "false" is passed on, and no rounding
  // mode appears because that multiply has none.
  EXPECT_EQ(blockLines(*four),
            lines({"block (m realMult1) multBlock floatRoundingMode=roundNearest multType=" + t,
                   "block (m realMult2) multBlock floatRoundingMode=roundNearest multType=" + t,
                   "block (m imagMult1) multBlock floatRoundingMode=roundNearest multType=" + t,
                   "block (m imagMult2) multBlock floatRoundingMode=roundNearest multType=" + t,
                   "block (m realSub) subBlock addNoGrowth=true addType=" + t + " floatRoundingMode=roundNearest",
                   "block (m imagAdd) addBlock addNoGrowth=true addType=" + t + " floatRoundingMode=roundNearest"}));
  EXPECT_EQ(blockLines(*noGrowth),
            lines({"block (m realMult1) multBlock multType=" + t, "block (m realMult2) multBlock multType=" + t,
                   "block (m imagMult1) multBlock multType=" + t, "block (m imagMult2) multBlock multType=" + t,
                   "block (m realSub) subBlock addNoGrowth=false addType=" + t,
                   "block (m imagAdd) addBlock addNoGrowth=false addType=" + t}));
  const std::string cast = " castBlock castMode=castModeConvert castOutputType=" + t +
                           " castRoundingMode=roundingTrunc castSaturateMode=saturateNone";
  // No adder, subtractor or multiplier has a type parameter here; the product type enters at the
  // two final casts.
  EXPECT_EQ(blockLines(*three),
            lines({"block (m add0) addBlock", "block (m prod0) multBlock", "block (m sub0) subBlock",
                   "block (m prod1) multBlock", "block (m add1) addBlock", "block (m prod2) multBlock",
                   "block (m subReal) subBlock", "block (m addImag) addBlock", "block (m truncReal)" + cast,
                   "block (m truncImag)" + cast}));
  EXPECT_NE(t, ct);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(ComplexMultTest, AnInputNumberOtherThanZeroOrOneIsARestriction) {
  // In this style the child process runs the test binary again from the start up to the death
  // test, instead of continuing from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("m");
  Block* mult = multiply(m, "cs8.0", "cs8.0", "cs20.0");
  connect(source(m, "c", "cs8.0")->getWire(str("out")), mult, 2);
  // The passes run in the child, which must exit with code 1 and print the failed condition. The
  // bars are escaped because the text is a regular expression.
  EXPECT_EXIT(unrollComplex(), ::testing::ExitedWithCode(1), "index == 0 \\|\\| index == 1");
}

// ---------------------------------------------------------------- numbers

// The product of two constants, through the model's output y, before and
// after the complex passes.
class ComplexProductTest : public ComplexMultTest {
protected:
  // Before the passes the output y is one complex value. Afterwards it is two real outputs, so the
  // results are kept in a map by output name, "(y real)" and "(y imag)".
  struct Product {
    EvalValue before;
    std::map<std::string, EvalValue> after;
    int multipliers = 0;
  };
  Product product(const std::string& a, const std::string& b, bool karatsuba) {
    Model* top = model("top");
    Block* mult = block(top, "m", &vorsk::A_MULT_BLOCK);
    for (int port = 0; port < 2; ++port) {
      Block* constant = block(top, port ? "b" : "a", &vorsk::A_CONST_BLOCK);
      setParam(constant, vorsk::A_CONST_VALUE, pv(port ? b : a));
      connect(wire(constant, "primWireOut"), mult, port);
    }
    setParam(mult, vorsk::A_MULT_TYPE, type("cs24.0"));
    // The three-multiplier form is requested through the model here, not through the block.
    if (karatsuba) setParam(top, vorsk::A_SYNTH_COMPLEX_MULT_KARATSUBA, vorsk::A_TRUE);
    connect(wire(mult, "primWireOut"), outputBlock(top, "out"), "y");

    Product result;
    test_design::ReferenceEvaluator before;
    // This must run before unrollComplex(), which changes the same model in place; the second
    // evaluation then sees the replaced datapath.
    result.before = before.run(*top, {})["y"];
    EXPECT_TRUE(before.errors().empty()) << before.errors().front();
    unrollComplex();
    test_design::ReferenceEvaluator after;
    result.after = after.run(*top, {});
    EXPECT_TRUE(after.errors().empty()) << after.errors().front();
    result.multipliers = multipliers(*top);
    EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
    // Frees the name "top" for the next call, as the tests call this in loops.
    delete top;
    return result;
  }
};

TEST_F(ComplexProductTest, ThreeAndFourMultipliersGiveTheSameProduct) {
  for (bool karatsuba : {true, false}) {
    SCOPED_TRACE(karatsuba ? "three multipliers" : "four multipliers");
    // Directly, (3+4i)(5+6i) has the real part 15-24 = -9 and the imaginary part 18+20 = 38.
    const Product p = product("(complexRollTag 3 4)", "(complexRollTag 5 6)", karatsuba);
    EXPECT_EQ(p.before.text(), "c(-9,38)");
    EXPECT_EQ(p.after.size(), 2u);
    EXPECT_EQ(p.after.at("(y real)").text(), "-9");
    EXPECT_EQ(p.after.at("(y imag)").text(), "38");
    // Without this count, both rounds could use the same datapath and the equal products would
    // prove nothing about the other one.
    EXPECT_EQ(p.multipliers, karatsuba ? 3 : 4);
  }
}

TEST_F(ComplexProductTest, FurtherProducts) {
  struct Case {
    std::string a, b;
    std::string re, im;
  };
  // The signs are mixed so that a swapped subtraction or a lost sign shows: (-3-4i)(-5+6i) has
  // 15+24 = 39 and -18+20 = 2. In the last two cases one operand is real, so asking for three
  // multipliers does not lead to that form.
  const std::vector<Case> cases{
      {"(complexRollTag -3 -4)", "(complexRollTag -5 6)", "39", "2"},
      {"(complexRollTag 0 1)", "(complexRollTag 0 1)", "-1", "0"},
      {"(complexRollTag -2 0)", "(complexRollTag 3 -5)", "-6", "10"},
      {"(complexRollTag 7 -3)", "(complexRollTag 0 0)", "0", "0"},
      // complex x real and real x complex
      {"(complexRollTag 3 4)", "5", "15", "20"},
      {"-5", "(complexRollTag 3 -4)", "-15", "20"},
  };
  for (const Case& c : cases) {
    for (bool karatsuba : {true, false}) {
      SCOPED_TRACE(c.a + " x " + c.b + (karatsuba ? ", three multipliers asked for" : ""));
      const Product p = product(c.a, c.b, karatsuba);
      EXPECT_EQ(p.before.text(), "c(" + c.re + "," + c.im + ")");
      // Stops the test with a clear failure before at(), which would throw on a missing key.
      ASSERT_EQ(p.after.count("(y real)"), 1u);
      EXPECT_EQ(p.after.at("(y real)").text(), c.re);
      EXPECT_EQ(p.after.at("(y imag)").text(), c.im);
    }
  }
}

} // namespace complexmult_test
