// The parameter simplification of a marked model: the rules one by one, and
// how they act together on blocks of one class.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "test_design.h"

namespace simplify_params {

using namespace prep_test;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;
using vorsk::StaticString;
using vorsk::Wire;

const NumTypeSpec kFloat = NumTypeSpec::sfloatIEEE(23, 8);
const NumTypeSpec kFixed = sfix(8, 4);

// The block's parameters that are not connections, as "key=value".
std::vector<std::string> settings(const Block& block) {
  std::vector<std::string> result;
  for (const std::string& p : paramList(block))
    if (p.find("=wire:") == std::string::npos) result.push_back(p);
  return result;
}

// A block of the type in the model reading two inputs of the type, with
// the parameters (value texts; "t:" prefixes none here).
Block* twoInput(KitBuilder& k, Model* m, const std::string& name, const StaticString& blockType,
                const NumTypeSpec& inputType, const std::vector<std::pair<const StaticString*, vorsk::PureValueRef>>& params) {
  Block* b = k.block(m, name, blockType);
  k.connect(k.input(m, name + "_a", inputType), b, 0);
  k.connect(k.input(m, name + "_b", inputType), b, 1);
  for (const auto& [key, value] : params) k.set(b, *key, value);
  k.output(m, name, k.out(b));
  return b;
}

TEST(SimplifyParams, EachRuleOfTheTable) {
  struct Row {
    const char* what;
    const StaticString* blockType;
    NumTypeSpec inputType;
    std::function<std::vector<std::pair<const StaticString*, vorsk::PureValueRef>>(KitBuilder&)> params;
    std::vector<std::string> expected;
  };
  using Params = std::vector<std::pair<const StaticString*, vorsk::PureValueRef>>;
  auto none = [](KitBuilder&) { return Params{}; };
  const std::vector<Row> rows = {
      {"1 float add: fused datapath 0", &vorsk::A_ADD_BLOCK, kFloat, none,
       {"addFpArch=addFpArchDualDatapath", "blockType=addBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"2 float sub: fused datapath 0", &vorsk::A_SUB_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FUSED_DATAPATH, k.num(1L)}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=subBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"3 float fused add/subtract: fused datapath 0", &vorsk::A_ADDSUBFUSED_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FUSED_DATAPATH, k.num(1L)}}; },
       {"blockType=addSubFusedBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0", "fusedDatapath=0"}},
      {"4 float add/subtract: fused datapath 0", &vorsk::A_ADDSUB_BLOCK, kFloat, none,
       {"addFpArch=addFpArchDualDatapath", "blockType=addSubBlock", "floatRoundingMode=correctRounding",
        "fpcNormThreshold=0", "fusedDatapath=0"}},
      {"5 float add: threshold 0", &vorsk::A_ADD_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FPC_NORM_THRESHOLD, k.num(6L)}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=addBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"6 float sub: threshold 0", &vorsk::A_SUB_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FPC_NORM_THRESHOLD, k.num(2L)}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=subBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"7 float fused add/subtract: threshold 0", &vorsk::A_ADDSUBFUSED_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FPC_NORM_THRESHOLD, k.num(2L)}}; },
       {"blockType=addSubFusedBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0", "fusedDatapath=0"}},
      {"8 float add/subtract: threshold 0", &vorsk::A_ADDSUB_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FPC_NORM_THRESHOLD, k.num(2L)}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=addSubBlock", "floatRoundingMode=correctRounding",
        "fpcNormThreshold=0", "fusedDatapath=0"}},
      {"9 fixed add: no fused datapath", &vorsk::A_ADD_BLOCK, kFixed,
       [](KitBuilder& k) { return Params{{&vorsk::A_FUSED_DATAPATH, k.num(1L)}}; }, {"blockType=addBlock"}},
      {"10 fixed multiply: no threshold", &vorsk::A_MULT_BLOCK, kFixed,
       [](KitBuilder& k) { return Params{{&vorsk::A_FPC_NORM_THRESHOLD, k.num(3L)}}; }, {"blockType=multBlock"}},
      {"11 fixed add: no rounding", &vorsk::A_ADD_BLOCK, kFixed,
       [](KitBuilder& k) { return Params{{&vorsk::A_FLOAT_ROUNDING, k.key(vorsk::A_CORRECT_ROUNDING)}}; },
       {"blockType=addBlock"}},
      {"12 fixed sub: no architecture", &vorsk::A_SUB_BLOCK, kFixed,
       [](KitBuilder& k) { return Params{{&vorsk::A_ADD_FP_ARCH, k.key(vorsk::A_ADD_FP_ARCH_DUAL_DATAPATH)}}; },
       {"blockType=subBlock"}},
      {"13 float multiply: correct rounding by default", &vorsk::A_MULT_BLOCK, kFloat, none,
       {"blockType=multBlock", "floatRoundingMode=correctRounding"}},
      {"14 float multiply alone: faithful stays", &vorsk::A_MULT_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_FLOAT_ROUNDING, k.key(vorsk::A_FAITHFUL_ROUNDING)}}; },
       {"blockType=multBlock", "floatRoundingMode=faithfulRounding"}},
      {"15 float add: dual datapath", &vorsk::A_ADD_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_ADD_FP_ARCH, k.str("single")}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=addBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"16 float sub: dual datapath", &vorsk::A_SUB_BLOCK, kFloat, none,
       {"addFpArch=addFpArchDualDatapath", "blockType=subBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
      {"17 float add/subtract: dual datapath", &vorsk::A_ADDSUB_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_ADD_FP_ARCH, k.str("single")}}; },
       {"addFpArch=addFpArchDualDatapath", "blockType=addSubBlock", "floatRoundingMode=correctRounding",
        "fpcNormThreshold=0", "fusedDatapath=0"}},
      {"a fused add/subtract keeps its architecture", &vorsk::A_ADDSUBFUSED_BLOCK, kFloat,
       [](KitBuilder& k) { return Params{{&vorsk::A_ADD_FP_ARCH, k.str("single")}}; },
       {"addFpArch=single", "blockType=addSubFusedBlock", "floatRoundingMode=correctRounding", "fpcNormThreshold=0",
        "fusedDatapath=0"}},
  };
  for (const Row& row : rows) {
    KitBuilder k;
    Model* m = markedModel(k, "m");
    const Block* b = twoInput(k, m, "b", *row.blockType, row.inputType, row.params(k));
    runPasses(k.design, {"SimplifyParamsPass"});
    EXPECT_EQ(settings(*b), row.expected) << row.what;
  }
}

class SimplifyParamsTogether : public kitgen::KitTest {
protected:
  std::string rounding(Model* m, const char* name) {
    const auto value = m->getBlock(str(name))->getParam(key(vorsk::A_FLOAT_ROUNDING));
    return value.valid() ? value->toString() : "<none>";
  }
  using Params = std::vector<std::pair<const StaticString*, vorsk::PureValueRef>>;
  Params faithful() { return {{&vorsk::A_FLOAT_ROUNDING, key(vorsk::A_FAITHFUL_ROUNDING)}}; }
  Params correct() { return {{&vorsk::A_FLOAT_ROUNDING, key(vorsk::A_CORRECT_ROUNDING)}}; }
};

TEST_F(SimplifyParamsTogether, ADefaultedBlockPromotesAFaithfulOneOfItsClass) {
  Model* m = markedModel(*this, "m");
  twoInput(*this, m, "faithful", vorsk::A_MULT_BLOCK, kFloat, faithful());
  twoInput(*this, m, "unset", vorsk::A_MULT_BLOCK, kFloat, {});
  twoInput(*this, m, "otherType", vorsk::A_SUB_BLOCK, kFloat, faithful());
  runPasses(design, {"SimplifyParamsPass"});
  EXPECT_EQ(rounding(m, "unset"), "correctRounding");
  EXPECT_EQ(rounding(m, "faithful"), "correctRounding");
  // A faithful block of another type is not affected: its own class gets no
  // correct rounding.
  EXPECT_EQ(rounding(m, "otherType"), "faithfulRounding");
}

TEST_F(SimplifyParamsTogether, ClassesSeparateBlockTypesAndTheFloatingPointFlag) {
  Model* m = markedModel(*this, "m");
  twoInput(*this, m, "floatMult", vorsk::A_MULT_BLOCK, kFloat, faithful());
  twoInput(*this, m, "fixedMult", vorsk::A_MULT_BLOCK, kFixed, correct());
  twoInput(*this, m, "floatAdd", vorsk::A_ADD_BLOCK, kFloat, correct());
  // A conversion from floating point to fixed point is of a floating-point
  // class: it keeps its rounding.
  Block* toFixed = block(m, "toFixed", vorsk::A_CAST_BLOCK);
  connect(input(m, "f", kFloat), toFixed, 0);
  set(toFixed, vorsk::A_CAST_OUTPUT_TYPE, type(kFixed));
  set(toFixed, vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING);
  output(m, "toFixed", out(toFixed));
  runPasses(design, {"SimplifyParamsPass"});
  EXPECT_EQ(rounding(m, "floatMult"), "faithfulRounding");
  EXPECT_EQ(rounding(m, "fixedMult"), "<none>");
  EXPECT_EQ(rounding(m, "floatAdd"), "correctRounding");
  EXPECT_EQ(rounding(m, "toFixed"), "faithfulRounding");
}

TEST_F(SimplifyParamsTogether, TwoBlocksOfOneClassEndCorrect) {
  Model* m = markedModel(*this, "m");
  twoInput(*this, m, "a", vorsk::A_ADD_BLOCK, kFloat, faithful());
  twoInput(*this, m, "b", vorsk::A_ADD_BLOCK, kFloat, correct());
  runPasses(design, {"SimplifyParamsPass"});
  EXPECT_EQ(rounding(m, "a"), "correctRounding");
  EXPECT_EQ(rounding(m, "b"), "correctRounding");
}

TEST_F(SimplifyParamsTogether, ModelsThatAreNotMarkedAreUnchanged) {
  Model* m = model("m");
  set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_FALSE);
  twoInput(*this, m, "floatAdd", vorsk::A_ADD_BLOCK, kFloat, {});
  twoInput(*this, m, "fixedAdd", vorsk::A_ADD_BLOCK, kFixed, correct());
  Model* unset = model("unset");
  twoInput(*this, unset, "floatAdd", vorsk::A_ADD_BLOCK, kFloat, faithful());
  const std::string before = test_design::designXml(design);
  runPasses(design, {"SimplifyParamsPass"});
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(SimplifyParamsTogether, FixedPointBehaviourIsUnchangedThroughGeneration) {
  Model* m = markedModel(*this, "m");
  const Params floating = {{&vorsk::A_FUSED_DATAPATH, num(1L)},
                           {&vorsk::A_FPC_NORM_THRESHOLD, num(3L)},
                           {&vorsk::A_FLOAT_ROUNDING, key(vorsk::A_FAITHFUL_ROUNDING)},
                           {&vorsk::A_ADD_FP_ARCH, key(vorsk::A_ADD_FP_ARCH_DUAL_DATAPATH)}};
  twoInput(*this, m, "add", vorsk::A_ADD_BLOCK, sfix(6, 3), floating);
  twoInput(*this, m, "mult", vorsk::A_MULT_BLOCK, ufix(5, 1), floating);
  const Trace before = simulate(design, "m");
  runPasses(design, {"SimplifyParamsPass"});
  EXPECT_EQ(settings(*m->getBlock(str("add"))), std::vector<std::string>{"blockType=addBlock"});
  EXPECT_EQ(simulate(design, "m"), before);
}

} // namespace simplify_params
