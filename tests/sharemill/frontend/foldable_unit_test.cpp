// The grouping of blocks into foldable units and the wide types of a unit.

#include <map>
#include <random>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/frontend/widening_pass.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/passes/types/typeinferpass.h"

namespace foldable_unit {

using namespace prep_test;
using folder::FoldableUnit;
using folder::UnitTypeInformation;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Both helpers work on the design held by the test base, and a test first builds its models, then
// takes their units. A unit map reflects the design as it stood at the call; models added later
// need another call.
class FoldableUnits : public kitgen::KitTest {
protected:
  // The units of every block of the models, by "<model>.<block>".
  std::map<std::string, FoldableUnit> unitsOf(const std::vector<Model*>& models) {
    // Domains are inferred once over the whole design and shared by the units built below, so
    // blocks, wires and ignore-domain settings must be in place before this call.
    const vorsk::DomainAnalysisInfo domains = vorsk::DomainInference::inferDomains(design);
    // emplace keeps the first entry of a duplicate key. The model prefix separates equal block
    // names in different models, such as "a.rf" and "b.rf".
    std::map<std::string, FoldableUnit> result;
    for (Model* m : models)
      for (Block& b : *m)
        result.emplace(m->getName()->toString() + "." + b.getName()->toString(),
                       FoldableUnit(b, types, domains, folder::RefChain()));
    return result;
  }

  // A model of typed constants feeding one delay each: "d_<name>".
  Model* typedDelays(const std::string& name) {
    Model* m = markedModel(*this, name);
    // Three of the types are one bit wide in different ways: 1 + 0 unsigned, 1 + 0 signed and 0 +
    // 1 as a lone fraction bit. The rest give two wider fixed types of differing sign and two
    // float formats.
    const std::vector<std::pair<std::string, NumTypeSpec>> kinds = {
        {"u1", ufix(1, 0)}, {"s1", sfix(1, 0)}, {"f1", ufix(0, 1)},  {"s8", sfix(8, 3)},
        {"u5", ufix(5, 0)}, {"sp", NumTypeSpec::sfloatIEEE(23, 8)}, {"dp", NumTypeSpec::sfloatIEEE(52, 11)}};
    for (const auto& [kind, type] : kinds) {
      // The constant takes the bare kind as its name and the delay takes "d_" plus the kind, so
      // tests can look up both blocks of a pair from one table key.
      Wire* c = constant(m, kind, num(0L), type);
      output(m, kind, prim(m, "d_" + kind, vorsk::A_DELAY_BLOCK, {c}));
    }
    return m;
  }

  vorsk::GlobalTypePass types;
};

TEST_F(FoldableUnits, PortsAndWiresFallIntoTheirClasses) {
  Model* m = typedDelays("m");
  const auto units = unitsOf({m});
  const vorsk::PureValueRef out = key(vorsk::A_PRIM_WIRE_OUT);
  // The table drives both the class checks and the pairwise comparison, so a new kind in
  // typedDelays needs a row here to be covered.
  const std::map<std::string, FoldableUnit::SimplifiedDataType> expected = {
      {"u1", FoldableUnit::ONE_BIT_DATA_TYPE}, {"s1", FoldableUnit::ONE_BIT_DATA_TYPE},
      {"f1", FoldableUnit::ONE_BIT_DATA_TYPE}, {"s8", FoldableUnit::FIXED_DATA_TYPE},
      {"u5", FoldableUnit::FIXED_DATA_TYPE},   {"sp", FoldableUnit::FLOAT_DATA_TYPE},
      {"dp", FoldableUnit::FLOAT_DATA_TYPE}};
  for (const auto& [kind, cls] : expected) {
    EXPECT_EQ(units.at("m." + kind).getSimplifiedOutputType(out), cls) << kind;
    EXPECT_EQ(units.at("m.d_" + kind).getSimplifiedOutputType(out), cls) << kind;
    // No ignore domain is set in this model, so port 0 of each delay must count as an ordinary
    // input.
    EXPECT_FALSE(units.at("m.d_" + kind).isInputOnRegisterFreeDomain(num(0L))) << kind;
  }
  // Delays of one class of data are one unit whatever their widths; of two
  // classes, two units. Constants of one class are one unit too.
  for (const auto& [a, ca] : expected)
    for (const auto& [b, cb] : expected) {
      // The 49 ordered pairs include each kind with itself. For example d_s8 and d_u5 match
      // although sign and width differ, while d_s8 and d_sp do not.
      EXPECT_EQ(units.at("m.d_" + a) == units.at("m.d_" + b), ca == cb) << a << " " << b;
      EXPECT_EQ(units.at("m." + a) == units.at("m." + b), ca == cb) << a << " " << b;
    }
  EXPECT_FALSE(units.at("m.d_s8") == units.at("m.s8")) << "a delay is not a constant";
}

TEST_F(FoldableUnits, RegisterFreeInputsAreAClassOfTheirOwnKeyedByType) {
  // In each model the input of "rf" lies on the ignore schedule domain.
  auto build = [&](const std::string& name, const NumTypeSpec& type) {
    Model* m = markedModel(*this, name);
    Wire* c = constant(m, "src", num(1L), type);
    Wire* rf = prim(m, "rf", vorsk::A_DELAY_BLOCK, {c});
    output(m, "q", prim(m, "end", vorsk::A_DELAY_BLOCK, {rf}));
    // The ignored stretch starts at the output of "src" and stops at port 0 of "end". The delay
    // "rf" lies between the two, which puts its input on the ignore domain.
    ignoreDomain(*this, m, "src", key(vorsk::A_PRIM_WIRE_OUT), "end", num(0L));
    return m;
  };
  // Models a and b agree in type, c differs only in width and d in the kind of number, so each
  // comparison below varies one thing against a.
  Model* a = build("a", sfix(8, 0));
  Model* b = build("b", sfix(8, 0));
  Model* c = build("c", sfix(6, 0));
  Model* d = build("d", NumTypeSpec::sfloatIEEE(23, 8));
  const auto units = unitsOf({a, b, c, d});
  EXPECT_TRUE(units.at("a.rf").isInputOnRegisterFreeDomain(num(0L)));
  // The output of a block on the ignore domain is classed by its type.
  EXPECT_EQ(units.at("a.rf").getSimplifiedOutputType(key(vorsk::A_PRIM_WIRE_OUT)), FoldableUnit::FIXED_DATA_TYPE);
  EXPECT_EQ(units.at("d.rf").getSimplifiedOutputType(key(vorsk::A_PRIM_WIRE_OUT)), FoldableUnit::FLOAT_DATA_TYPE);
  // The blocks belong to different models, so a unit must not depend on which model its block came
  // from.
  EXPECT_TRUE(units.at("a.rf") == units.at("b.rf"));
  // On the default domain sfix(8, 0) and sfix(6, 0) would both be plain fixed data and match. On
  // the ignore domain the exact type counts, so 8 against 6 bits separates them.
  EXPECT_FALSE(units.at("a.rf") == units.at("c.rf")) << "another register-free type";
  EXPECT_FALSE(units.at("a.rf") == units.at("d.rf"));
  // A delay whose input is on the default domain is another unit.
  Model* plain = typedDelays("plain");
  // The model was added after the first call, so its units come from a second one. Units of
  // separate calls can still be compared.
  const auto plainUnits = unitsOf({plain});
  EXPECT_FALSE(units.at("a.rf") == plainUnits.at("plain.d_s8"));
}

TEST_F(FoldableUnits, AddersAndSubtractorsShareAUnit) {
  Model* m = markedModel(*this, "m");
  Wire* x = constant(m, "x", num(1L), sfix(8, 3));
  Wire* y = constant(m, "y", num(2L), ufix(5, 0));
  Wire* z = constant(m, "z", num(1L), ufix(1, 0));
  output(m, "a", prim(m, "add", vorsk::A_ADD_BLOCK, {x, y}));
  // The operands are swapped against the adder. Both are multi-bit fixed data, so each port still
  // has the same class and the swap must not split the unit.
  output(m, "s", prim(m, "sub", vorsk::A_SUB_BLOCK, {y, x}));
  output(m, "p", prim(m, "mult", vorsk::A_MULT_BLOCK, {x, y}));
  output(m, "b", prim(m, "addBit", vorsk::A_ADD_BLOCK, {z, y}));
  const auto units = unitsOf({m});
  const FoldableUnit& add = units.at("m.add");
  const FoldableUnit& sub = units.at("m.sub");
  EXPECT_TRUE(add == sub);
  // Equality has to agree with the order: for equal units neither may be less than the other, or a
  // sorted container would hold them twice.
  EXPECT_FALSE(add < sub);
  EXPECT_FALSE(sub < add);
  EXPECT_FALSE(add == units.at("m.mult"));
  // Which of the two comes first is left open; they only have to be ordered somehow.
  EXPECT_TRUE(add < units.at("m.mult") || units.at("m.mult") < add);
  EXPECT_FALSE(add == units.at("m.addBit")) << "a one-bit input on port 0";
}

TEST_F(FoldableUnits, TheOrderIsAStrictWeakOrderConsistentWithEquivalence) {
  Model* m = markedModel(*this, "m");
  // The pool covers one-bit, fixed and float data. The two fixed constants c1 and c2 are
  // interchangeable for a unit, which makes equal units likely among the random blocks.
  std::vector<Wire*> pool = {constant(m, "c0", num(1L), ufix(1, 0)), constant(m, "c1", num(1L), sfix(8, 3)),
                             constant(m, "c2", num(1L), ufix(4, 0)),
                             constant(m, "c3", num(1L), NumTypeSpec::sfloatIEEE(23, 8))};
  const vorsk::StaticString* kinds[] = {&vorsk::A_ADD_BLOCK, &vorsk::A_SUB_BLOCK, &vorsk::A_MULT_BLOCK,
                                        &vorsk::A_DELAY_BLOCK, &vorsk::A_MAX_BLOCK};
  // The seed is fixed and the generator's sequence is set by the standard, so a failing index can
  // be reproduced.
  std::mt19937 random(2024);
  for (int i = 0; i < 40; ++i) {
    const int kind = static_cast<int>(random() % 5);
    // Index 3 is the delay, which gets one operand; the other kinds get one or two.
    const int inputs = kind == 3 ? 1 : 1 + static_cast<int>(random() % 2);
    std::vector<Wire*> operands;
    for (int k = 0; k < inputs; ++k) operands.push_back(pool[random() % pool.size()]);
    output(m, "q" + std::to_string(i), prim(m, "b" + std::to_string(i), *kinds[kind], operands));
  }
  std::vector<FoldableUnit> units;
  for (const auto& [name, unit] : unitsOf({m})) units.push_back(unit);
  const std::size_t n = units.size();
  int equalPairs = 0;
  for (std::size_t a = 0; a < n; ++a) {
    EXPECT_FALSE(units[a] < units[a]);
    for (std::size_t b = 0; b < n; ++b) {
      // Equivalence here is what an ordered map would see: neither side is less than the other.
      const bool equivalent = !(units[a] < units[b]) && !(units[b] < units[a]);
      EXPECT_EQ(equivalent, units[a] == units[b]) << a << " " << b;
      EXPECT_FALSE(units[a] < units[b] && units[b] < units[a]);
      // Pairs are counted in both orders and the diagonal is left out, so one matching pair adds
      // two.
      equalPairs += a != b && equivalent;
      for (std::size_t c = 0; c < n; ++c) {
        if (units[a] < units[b] && units[b] < units[c]) {
          EXPECT_TRUE(units[a] < units[c]) << a << b << c;
        }
        // Together with the check that equivalence equals ==, this shows that being unordered is
        // transitive too, which a strict weak order needs beyond a transitive less-than.
        if (units[a] == units[b] && units[b] == units[c]) {
          EXPECT_TRUE(units[a] == units[c]) << a << b << c;
        }
      }
    }
  }
  // The keys hold both equal and different units.
  EXPECT_GT(equalPairs, 0);
  // There are n * (n - 1) ordered pairs off the diagonal, so staying below that means at least one
  // pair differs.
  EXPECT_LT(equalPairs, static_cast<int>(n * (n - 1)));
}

TEST_F(FoldableUnits, UnitTypesAreTheUnionPerPortAndWireWithoutDecorations) {
  Model* m = markedModel(*this, "m");
  NumTypeSpec complexType = ufix(9, 1);
  complexType.setComplex(true);
  const NumTypeSpec vector = vectorType(*this, 4, sfix(6, 2));
  Wire* v = input(m, "v", vector);
  Wire* c = input(m, "c", complexType);
  // No single input type is the answer: ufix(9, 1) has the largest first argument, ufix(3, 5) the
  // largest second one, and only sfix(6, 2) is signed.
  Wire* s = input(m, "s", ufix(3, 5));
  output(m, "qv", prim(m, "dv", vorsk::A_DELAY_BLOCK, {v}));
  output(m, "qc", prim(m, "dc", vorsk::A_DELAY_BLOCK, {c}));
  output(m, "qs", prim(m, "ds", vorsk::A_DELAY_BLOCK, {s}));
  UnitTypeInformation info;
  // The blocks are added to one object, so port 0 and the output wire each gather three types.
  for (const char* name : {"dv", "dc", "ds"}) info.addBlock(*m->getBlock(str(name)), types, {});
  // The reference is built from the element types alone, without the vector length of 4 or the
  // complex flag.
  const NumTypeSpec expected = NumTypeSpec::typeOp(NumTypeSpec::typeOp(sfix(6, 2), ufix(9, 1), NumTypeSpec::OP_WIDEST),
                                                   ufix(3, 5), NumTypeSpec::OP_WIDEST);
  EXPECT_EQ(info.getInputTypeSpec(num(0L)), expected);
  EXPECT_EQ(info.getOutputTypeSpec(key(vorsk::A_PRIM_WIRE_OUT)), expected);
  EXPECT_FALSE(expected.isVector());
  EXPECT_FALSE(expected.isComplex());
  // One block alone: its own scalar type.
  UnitTypeInformation single;
  single.addBlock(*m->getBlock(str("dv")), types, {});
  EXPECT_EQ(single.getInputTypeSpec(num(0L)), sfix(6, 2));
}

TEST_F(FoldableUnits, NamesTheUnitDoesNotHoldAreInternalRestrictions) {
  Model* m = typedDelays("m");
  const auto units = unitsOf({m});
  UnitTypeInformation info;
  info.addBlock(*m->getBlock(str("d_s8")), types, {});
  const FoldableUnit& unit = units.at("m.d_s8");
  // The threadsafe style starts the test program anew for each death test instead of carrying on
  // in a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the exit with code 100 does not end this test. The
  // pattern is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(unit.getSimplifiedOutputType(str("nowhere")), ::testing::ExitedWithCode(100),
              "m_outputNamesSet.find\\(outputName\\) != m_outputNamesSet.end\\(\\)");
  EXPECT_EXIT(unit.isInputOnRegisterFreeDomain(num(7L)), ::testing::ExitedWithCode(100),
              "m_inputNamesSet.find\\(inputName\\) != m_inputNamesSet.end\\(\\)");
  // The delay has only port 0, so port 1 is the nearest number that was never added.
  EXPECT_EXIT(info.getInputTypeSpec(num(1L)), ::testing::ExitedWithCode(100), "it != m_inputSpecMap.end\\(\\)");
  EXPECT_EXIT(info.getOutputTypeSpec(str("x")), ::testing::ExitedWithCode(100), "it != m_outputSpecMap.end\\(\\)");
}

} // namespace foldable_unit
