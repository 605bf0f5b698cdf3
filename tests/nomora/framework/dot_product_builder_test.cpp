// The dot product: one scalar-product unit, the tree of float nodes under
// forceCombinational, the kit blocks, their values against the machine's
// float, and the refusals.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <random>

#include "fp_builder_test_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/options.h"
#include "mqx_common/units.h"
#include "nomora/framework/builder_fp.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace nomora_dot_product_builder_test {

using mqx::Format;
using nomora_test::BuilderBench;
using nomora_test::KitBench;
using nomora_test::restrictionPattern;

// The two operand lists in the form hardDotProduct takes them; element k of a is multiplied by
// element k of b.
struct Operands {
  std::vector<vorsk::Signal*> a, b;
};

Operands operands(BuilderBench& bench, int n, const Format& f) {
  Operands o;
  // Inputs are created in the order a0, a1, ..., then b0, b1, .... The value test relies on it: bk
  // is the evaluator's input n + k, so interleaving the two loops would feed operands to the wrong
  // ports.
  for (int k = 0; k < n; ++k) o.a.push_back(bench.input("a" + std::to_string(k), f));
  for (int k = 0; k < n; ++k) o.b.push_back(bench.input("b" + std::to_string(k), f));
  return o;
}

TEST(DotProductUnit, PortsNamesAndResult) {
  // One pair, an odd count and an even count; the unit must take each without padding, as getPairs
  // below confirms.
  for (int n : {1, 3, 4}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    BuilderBench b;
    const Operands o = operands(b, n, Format::ieee(5, 10));
    vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
    // The name carries the creation id the result will get, so it is predicted from the model's
    // counter after the last input exists and right before the call. If the counter stands at 40,
    // the stem is dot_uid41; creating anything in between would shift it.
    const std::string stem = "dot_uid" + std::to_string(b.model->getCreationId() + 1);
    vorsk::Signal* r = hardDotProduct(o.a, o.b, enable, "dot");
    CFP_ScalarProduct* unit = nullptr;
    // The unit is found by its type among the model's units; the pointer stays null if the builder
    // made none, which the assertion catches before the pointer is used.
    for (CFuncUnit* u : b.model->GetFuncUnits())
      if (auto* s = dynamic_cast<CFP_ScalarProduct*>(u)) unit = s;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetName(), o.a[0]->basename() + "_" + stem);
    EXPECT_EQ(unit->getPairs(), n);
    for (int k = 0; k < n; ++k) {
      // The operand ports alternate, a pair at a time: pair 2 sits at offset 4 from I_A0 and from
      // I_B0. With n pairs the operands fill 2n ports, which is why the enable is looked for at
      // 2n.
      CFuncUnit::Port* pa = unit->getInPort(CFP_ScalarProduct::I_A0 + 2 * k);
      CFuncUnit::Port* pb = unit->getInPort(CFP_ScalarProduct::I_B0 + 2 * k);
      EXPECT_EQ(pa->GetNet(), BuilderBench::net(o.a[static_cast<std::size_t>(k)])) << "a" << k;
      EXPECT_EQ(pb->GetNet(), BuilderBench::net(o.b[static_cast<std::size_t>(k)])) << "b" << k;
      EXPECT_EQ(pa->getFormat(), Format::ieee(5, 10));
      EXPECT_EQ(pb->getFormat(), Format::ieee(5, 10));
    }
    CFuncUnit::Port* q = unit->getOutPort(CFP_ScalarProduct::O_Q);
    EXPECT_EQ(q->getFormat(), Format::ieee(5, 10));
    EXPECT_EQ(q->GetNet(), BuilderBench::net(r));
    // A half-precision result is 1 sign, 5 exponent and 10 fraction bits, 16 in all.
    EXPECT_EQ(q->GetNet()->GetWidth(), 16);
    // The enable follows the operand ports.
    EXPECT_EQ(unit->getInPort(2 * n)->GetNet(), BuilderBench::net(enable));
    // The result: a new type and the stem, not the unit's local name.
    EXPECT_EQ(r->name(), stem);
    EXPECT_EQ(r->basename(), o.a[0]->basename());
    EXPECT_EQ(Format::of(r->getType()), Format::ieee(5, 10));
    // Types are compared by pointer: the result's format equals the operands', yet it must not
    // share its type object with an operand of a.
    for (vorsk::Signal* s : o.a) EXPECT_NE(r->getType(), s->getType());
  }
}

// The tree the builder must form: products "<name>mult_<k>", then levels of
// sums of elements 2j and 2j + 1 with an odd last element carried up.
struct ExpectedNode {
  std::string name;
  std::string left, right; // operand signal names (products: a<k>, b<k>)
};

// Builds the expected nodes by name alone, products first and then sums level by level, and
// returns the top node's name through result. For n = 3 and name t: tmult_0 to tmult_2, then
// t_add_tree_1_0 of the first two, then t_add_tree_2_0 of that sum and tmult_2. It needs n of at
// least 1, because result is the front of the last level.
std::vector<ExpectedNode> expectedTree(int n, const std::string& name, std::string& result) {
  std::vector<ExpectedNode> nodes;
  std::vector<std::string> level;
  for (int k = 0; k < n; ++k) {
    nodes.push_back({name + "mult_" + std::to_string(k), "a" + std::to_string(k), "b" + std::to_string(k)});
    level.push_back(nodes.back().name);
  }
  // Levels count from 1. With a single product the loop does not run and the result is tmult_0
  // itself.
  for (int depth = 1; level.size() > 1; ++depth) {
    std::vector<std::string> next;
    for (std::size_t j = 0; j < level.size() / 2; ++j) {
      nodes.push_back({name + "_add_tree_" + std::to_string(depth) + "_" + std::to_string(j), level[2 * j],
                       level[2 * j + 1]});
      next.push_back(nodes.back().name);
    }
    // The carried element keeps its name and gets no node of its own, so a product can feed a sum
    // several levels higher.
    if (level.size() % 2) next.push_back(level.back());
    level = next;
  }
  result = level.front();
  return nodes;
}

TEST(DotProductTree, NodesByLevelAndIndex) {
  // The five-element tree spelt out: levels 1, 1, 2, 3 with indices 0, 1, 0, 0.
  std::string top;
  const std::vector<ExpectedNode> five = expectedTree(5, "t", top);
  // Five products at indices 0 to 4 and four sums at 5 to 8; in general n products and n - 1 sums.
  ASSERT_EQ(five.size(), 9u);
  EXPECT_EQ(five[5].name, "t_add_tree_1_0");
  EXPECT_EQ(five[6].name, "t_add_tree_1_1");
  EXPECT_EQ(five[7].name, "t_add_tree_2_0");
  EXPECT_EQ(five[7].left, "t_add_tree_1_0");
  EXPECT_EQ(five[7].right, "t_add_tree_1_1");
  EXPECT_EQ(five[8].name, "t_add_tree_3_0");
  // The fifth product is the odd element of levels 1 and 2 and is added only at level 3.
  EXPECT_EQ(five[8].right, "tmult_4");

  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    BuilderBench b;
    // This option makes the builder form separate multiply and add nodes in place of the single
    // unit. The nodes exist as soon as hardDotProduct returns, so it has to be set before that
    // call.
    b.options.setOptionValue(synthOption::forceCombinational, 1);
    const Operands o = operands(b, n, Format::ieee(8, 23));
    vorsk::Signal* r = hardDotProduct(o.a, o.b, nullptr, "t");
    std::string resultName;
    const std::vector<ExpectedNode> nodes = expectedTree(n, "t", resultName);
    EXPECT_EQ(r->name(), resultName);

    std::map<std::string, vorsk::Signal*> byName;
    // createdSignals is not tied to one bench, so signals are filtered by model; otherwise equal
    // names from another model could land in the map.
    for (vorsk::Signal* s : SignalManager::createdSignals)
      if (s->getModel() == b.model.get()) byName[s->name()] = s;
    int products = 0, sums = 0;
    for (CFuncUnit* u : b.model->GetFuncUnits()) {
      EXPECT_EQ(dynamic_cast<CFP_ScalarProduct*>(u), nullptr) << "a scalar-product unit in the tree";
      auto* node = dynamic_cast<COperator*>(u);
      // Units that are not operators, whatever they serve, do not count as tree nodes.
      if (!node) continue;
      // The comparison adds 1 or 0. For n = 8 the totals must be 8 products and 7 sums, so an
      // extra or missing node shows even if the named ones are right.
      products += node->GetOpcode() == mqx::Opcode::FloatMul;
      sums += node->GetOpcode() == mqx::Opcode::FloatAdd;
    }
    EXPECT_EQ(products, n);
    EXPECT_EQ(sums, n - 1);
    for (const ExpectedNode& e : nodes) {
      SCOPED_TRACE(e.name);
      // The check must come first: operator[] on a missing name would insert a null signal, which
      // the next line would dereference.
      ASSERT_EQ(byName.count(e.name), 1u);
      // From the signal to its net, to the port driving that net, to the unit owning the port:
      // this is the node that computes the named signal.
      CFuncUnit* unit = BuilderBench::net(byName[e.name])->GetDriver()->GetUnit();
      auto* node = dynamic_cast<COperator*>(unit);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->GetOpcode(), e.name.find("mult_") != std::string::npos ? mqx::Opcode::FloatMul
                                                                             : mqx::Opcode::FloatAdd);
      // Operand order is part of the expectation: the lower index enters port 0. An unknown
      // operand name makes at() throw instead of passing silently.
      EXPECT_EQ(node->getInPort(0)->GetNet(), BuilderBench::net(byName.at(e.left)));
      EXPECT_EQ(node->getInPort(1)->GetNet(), BuilderBench::net(byName.at(e.right)));
      EXPECT_EQ(Format::of(byName[e.name]->getType()), Format::ieee(8, 23));
    }
  }
}

// ---------------------------------------------------------------- values

// A subnormal as a zero of its sign.
float flushed(float f) { return std::fpclassify(f) == FP_SUBNORMAL ? std::copysign(0.0f, f) : f; }

// The machine's float on the same order of products and pairwise sums.
float reference(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> level;
  // Operands are flushed before the multiplication and the product after it, so a subnormal can
  // neither enter nor leave a node.
  for (std::size_t k = 0; k < a.size(); ++k) level.push_back(flushed(flushed(a[k]) * flushed(b[k])));
  while (level.size() > 1) {
    std::vector<float> next;
    // Same pairing as the expected tree. Float addition is not associative, so summing from left
    // to right could round differently and fail against a correct tree.
    for (std::size_t j = 0; j < level.size() / 2; ++j) next.push_back(flushed(level[2 * j] + level[2 * j + 1]));
    if (level.size() % 2) next.push_back(level.back());
    level = next;
  }
  return level.front();
}

// Operands: ordinary values of a few binades, and the special classes
// (zeros, subnormals, the smallest and largest normals, infinities, NaN).
std::vector<float> drawOperands(std::mt19937& random, std::size_t count) {
  static const std::vector<std::uint32_t> specials = {
      0x00000000, 0x80000000, 0x00000001, 0x807fffff, 0x00800000, 0x80800000, 0x7f7fffff, 0xff7fffff,
      0x7f800000, 0xff800000, 0x7fc00000, 0x1f800000, 0x20000000, 0x5f800000, 0x3f800000, 0xbf800000};
  std::vector<float> values;
  for (std::size_t i = 0; i < count; ++i) {
    // One draw in eight takes a listed special, one in eight any 32-bit pattern, and the other six
    // an ordinary value.
    const std::uint32_t pick = random() % 8;
    // An ordinary value keeps a random sign and fraction and gets a biased exponent from 120 to
    // 135, so magnitudes run from 2^-7 to just below 2^9. Being that close, the terms overlap in
    // the sums instead of one swamping the rest.
    std::uint32_t bits;
    if (pick == 0)
      bits = specials[random() % specials.size()];
    else if (pick == 1)
      bits = random();
    else
      bits = (random() & 0x807fffffu) | ((120 + random() % 16) << 23);
    values.push_back(nomora_test::floatOf(bits));
  }
  return values;
}

bool sameValue(std::uint32_t got, float expected) {
  // When a NaN is expected, any NaN encoding will do.
  if (std::isnan(expected)) return std::isnan(nomora_test::floatOf(got));
  // Otherwise the bits must match, which tells -0 from +0 where a float comparison would not.
  return got == nomora_test::bitsOf(expected);
}

TEST(DotProductValues, UnitTreeAndMachineFloatAgree) {
  for (int n : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    BuilderBench unitBench, treeBench;
    // The only difference between the two benches; the first builds the single unit, the second
    // the tree.
    treeBench.options.setOptionValue(synthOption::forceCombinational, 1);
    const Operands u = operands(unitBench, n, Format::ieee(8, 23));
    const Operands t = operands(treeBench, n, Format::ieee(8, 23));
    unitBench.output("r", hardDotProduct(u.a, u.b, nullptr, "u"));
    treeBench.output("r", hardDotProduct(t.a, t.b, nullptr, "t"));
    mqx::Evaluator& unitEv = unitBench.make();
    mqx::Evaluator& treeEv = treeBench.make();
    // A fixed seed for each n, such as 703 for n = 3, so a reported vector number can be
    // reproduced.
    std::mt19937 random(static_cast<unsigned>(700 + n));
    for (int vector = 0; vector < 1500; ++vector) {
      const std::vector<float> a = drawOperands(random, static_cast<std::size_t>(n));
      const std::vector<float> b = drawOperands(random, static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) {
        for (mqx::Evaluator* ev : {&unitEv, &treeEv}) {
          ev->setInput(k, static_cast<long>(nomora_test::bitsOf(a[static_cast<std::size_t>(k)])));
          // Follows the creation order in operands(): for n = 3, b1 is input 4. Both evaluators
          // must get the same bits before either result is read.
          ev->setInput(n + k, static_cast<long>(nomora_test::bitsOf(b[static_cast<std::size_t>(k)])));
        }
      }
      unitEv.evaluate();
      treeEv.evaluate();
      const auto unitBits = static_cast<std::uint32_t>(mpz_get_ui(unitEv.output(0)));
      const auto treeBits = static_cast<std::uint32_t>(mpz_get_ui(treeEv.output(0)));
      // Unit and tree are compared bit for bit, NaN encodings included; only the comparison with
      // the machine's float accepts any NaN.
      ASSERT_EQ(unitBits, treeBits) << "vector " << vector;
      const float expected = reference(a, b);
      ASSERT_TRUE(sameValue(treeBits, expected))
          << "vector " << vector << ": got " << std::hex << treeBits << ", the machine " << nomora_test::bitsOf(expected);
    }
  }
}

// ---------------------------------------------------------------- design-kit path

TEST(DotProductKit, PacksAndScalarProduct) {
  KitBench k;
  std::vector<vorsk::Signal*> a, b;
  for (int i = 0; i < 3; ++i) a.push_back(k.signal("a" + std::to_string(i), Format::ieee(8, 23)));
  for (int i = 0; i < 3; ++i) b.push_back(k.signal("b" + std::to_string(i), Format::ieee(8, 23)));
  // Operands on kit wires lead the builder to blocks instead of netlist units. An enable is passed
  // on purpose, since the checks below show that no block receives it.
  vorsk::Signal* r = hardDotProduct(a, b, k.signal("en", Format::fixed(1, 0, false)), "kdot");
  vorsk::Wire* out = KitBench::wire(r);
  ASSERT_NE(out, nullptr);
  vorsk::Block& product = out->getBlock();
  EXPECT_EQ(KitBench::nameOf(product), "kdot_scalarProductBlock");
  EXPECT_TRUE(product[vorsk::A_BLOCK_TYPE] == vorsk::A_SCALAR_PRODUCT_BLOCK);
  EXPECT_TRUE(product[vorsk::A_FLOAT_ROUNDING] == vorsk::A_CORRECT_ROUNDING);
  // Fused: kept whole for the scalar-product factory.
  const auto* fused = dynamic_cast<const vorsk::NumberValue*>(
      product.getParam(vorsk::A_FUSED_DATAPATH.get(product.getContext())).get_ptr());
  ASSERT_NE(fused, nullptr);
  EXPECT_EQ(fused->toInt(), 5);
  // The result's wire must be the product block's own output, with no further block in between.
  EXPECT_EQ(product.getWire(vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT)), out);
  // The product block reads only its two packs, at ports 0 and 1; an enable would have shown up
  // here.
  EXPECT_EQ(KitBench::input(product, 2), nullptr);
  const std::vector<std::pair<int, std::string>> packs = {{0, "kdot_vpack_a"}, {1, "kdot_vpack_b"}};
  for (const auto& [port, name] : packs) {
    SCOPED_TRACE(name);
    vorsk::Wire* packed = KitBench::input(product, port);
    ASSERT_NE(packed, nullptr);
    vorsk::Block& pack = packed->getBlock();
    EXPECT_EQ(KitBench::nameOf(pack), name);
    EXPECT_TRUE(pack[vorsk::A_BLOCK_TYPE] == vorsk::A_VPACK_BLOCK);
    EXPECT_EQ(pack.getWire(vorsk::PureValueRef(vorsk::A_VPACK_WIRE_OUT)), packed);
    const std::vector<vorsk::Signal*>& list = port == 0 ? a : b;
    // Element i must enter pack input i. Swapped elements in one pack would pair the wrong factors
    // without changing any name or type.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KitBench::input(pack, i), KitBench::wire(list[static_cast<std::size_t>(i)]));
    EXPECT_EQ(KitBench::input(pack, 3), nullptr) << "no enable on the kit path";
  }
  // On the kit path the name is the plain one given, without the uid suffix of the single unit.
  EXPECT_EQ(r->name(), "kdot");
  EXPECT_EQ(r->basename(), a[0]->basename());
  EXPECT_EQ(r->getModel(), k.model);
  EXPECT_EQ(Format::of(r->getType()), Format::ieee(8, 23));
  EXPECT_NE(r->getType(), a[0]->getType());
}

// ---------------------------------------------------------------- refusals

class DotProductRefusals : public ::testing::Test {
protected:
  // The threadsafe style runs each death test in a freshly started process, so the child does not
  // inherit the state of a forked one.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DotProductRefusals, ListsModelsAndFormats) {
  const Format s = Format::ieee(8, 23);
  // The bench is created inside the lambda, so in each death test it is built by the child
  // process. Signals are named a0, b0 and so on, which the messages expected below quote.
  const auto onModel = [](std::vector<Format> fa, std::vector<Format> fb) {
    BuilderBench bench;
    std::vector<vorsk::Signal*> a, b;
    for (std::size_t k = 0; k < fa.size(); ++k) a.push_back(bench.input("a" + std::to_string(k), fa[k]));
    for (std::size_t k = 0; k < fb.size(); ++k) b.push_back(bench.input("b" + std::to_string(k), fb[k]));
    hardDotProduct(a, b, nullptr, "d");
  };
  const std::string f = "hardDotProduct";
  EXPECT_EXIT(onModel({}, {s}), ::testing::ExitedWithCode(100), restrictionPattern("'dA.size()>0'", f));
  EXPECT_EXIT(onModel({s}, {}), ::testing::ExitedWithCode(100), restrictionPattern("'dB.size()>0'", f));
  // Both lists are non-empty here, so the two size checks above pass and the length comparison is
  // what ends the process.
  EXPECT_EXIT(onModel({s, s}, {s}), ::testing::ExitedWithCode(100), restrictionPattern("'dA.size()==dB.size()'", f));
  // One operand belongs to a model and the other to the kit; a dot product must lie wholly on one
  // side.
  EXPECT_EXIT(
      {
        BuilderBench bench;
        KitBench k;
        hardDotProduct({bench.input("a", Format::ieee(8, 23))}, {k.signal("b", Format::ieee(8, 23))}, nullptr, "d");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("'(valcm) ^ (valdm)'", f));
  // A null element is reported under the same condition as the mixed case, with a text that names
  // its list and index.
  EXPECT_EXIT(
      {
        BuilderBench bench;
        hardDotProduct({bench.input("a", Format::ieee(8, 23))}, {nullptr}, nullptr, "d");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("'(valcm) ^ (valdm)'. hardDotProduct: dB[0] is null", f));
  // Every port takes dA[0]'s format: another format is refused.
  EXPECT_EXIT(onModel({s, s}, {s, Format::ieee(8, 24)}), ::testing::ExitedWithCode(100),
              restrictionPattern("hardDotProduct: dB[1] 'b1' is ieee(8,24), dA[0] is ieee(8,23)", f));
  // Element 0 of dA is the reference for its own list too, so a later element of dA is refused
  // like one of dB. Equal widths are not enough: fplib(8,23) is not ieee(8,23).
  EXPECT_EXIT(onModel({s, Format::fplib(8, 23)}, {s, s}), ::testing::ExitedWithCode(100),
              restrictionPattern("hardDotProduct: dA[1] 'a1' is fplib(8,23), dA[0] is ieee(8,23)", f));
  EXPECT_EXIT(onModel({Format::fixed(8, 0, false)}, {s}), ::testing::ExitedWithCode(100),
              restrictionPattern("hardDotProduct: dA[0] 'a0' is not floating point", f));
  // Both signals are on the kit side, but the second has no wire a block could be connected to.
  EXPECT_EXIT(
      {
        KitBench k;
        hardDotProduct({k.signal("a", Format::ieee(8, 23))}, {k.looseSignal("b", Format::ieee(8, 23))}, nullptr, "d");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("hardDotProduct: dB[0] 'b' is not on a kit wire", f));
}

} // namespace nomora_dot_product_builder_test
