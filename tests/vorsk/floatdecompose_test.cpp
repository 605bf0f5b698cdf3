// Handlers of the floating-point decomposition, called directly as the
// decomposition calls them: the key entries each appends, and the rewrites
// of the scalar product and of the adder with synchronous load on blocks
// typed by type inference.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decompose_support.h"
#include "test_design.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"

namespace {

class FloatDecomposeTest : public test_design::TypeDesignTest {
protected:
  const vorsk::DecomposeFloatHandler* floatHandler(const vorsk::Block* b) {
    return b->getHandler<vorsk::DecomposeFloatHandler>();
  }

  // The entries the block's handler appends after a first entry of the
  // caller's, which must stay.
  std::vector<vorsk::PureValueRef> keyOf(const vorsk::Block* b) {
    std::vector<vorsk::PureValueRef> entries = {str("floatComponent")};
    const vorsk::DecomposeFloatHandler* handler = floatHandler(b);
    EXPECT_NE(handler, nullptr) << b->getName();
    if (handler) handler->appendBlockParameters(entries, *b);
    EXPECT_EQ(text(entries.front()), "floatComponent");
    entries.erase(entries.begin());
    return entries;
  }
  std::vector<std::string> keyText(const vorsk::Block* b) {
    std::vector<std::string> texts;
    for (const vorsk::PureValueRef& v : keyOf(b)) texts.push_back(text(v));
    return texts;
  }

  // Types the design, then calls the block's float handler's decompose;
  // records the blocks it creates.
  void rewrite(vorsk::Block* b) {
    typeRun = runTypePasses();
    const vorsk::DecomposeFloatHandler* handler = floatHandler(b);
    ASSERT_NE(handler, nullptr);
    design.addDesignListener(&births);
    births.born.clear();
    handler->decompose(*b, *typeRun.types);
    design.removeDesignListener(&births);
  }
  std::vector<std::string> created() const {
    std::vector<std::string> lines;
    for (vorsk::Block* b : births.living()) lines.push_back(decompose_support::describeBlock(*b));
    return lines;
  }

  // A scalar product "sp" with numbered inputs of the types, its output
  // read by "sp_use".
  vorsk::Block* scalarProduct(vorsk::Model* m, const std::vector<std::pair<std::string, std::string>>& inputs,
                              const std::vector<std::pair<std::string, std::string>>& params = {}) {
    vorsk::Block* b = primBlock(m, "sp", {"", &vorsk::A_SCALAR_PRODUCT_BLOCK, params, inputs, {"primWireOut"}, {}});
    connect(b->getWire(key(vorsk::A_PRIM_WIRE_OUT)), block(m, "sp_use", test_design::kNoneBlock), "in");
    return b;
  }

  decompose_support::BlockBirths births;
  test_design::TypeRun typeRun;
};

TEST_F(FloatDecomposeTest, KeyEntriesWithDefaultsAndEmptyEntries) {
  struct Row {
    const vorsk::StaticString* blockType;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> entries;
  };
  const std::vector<Row> rows = {
      {&vorsk::A_ADD_BLOCK, {}, {"0", "0", "addFpArchSoleDatapath", "correctRounding"}},
      {&vorsk::A_ADD_BLOCK,
       {{"fusedDatapath", "5"}, {"fpcNormThreshold", "3"}, {"addFpArch", "addFpArchDualPath"}, {"floatRoundingMode", "faithful"}},
       {"5", "3", "addFpArchDualPath", "faithful"}},
      {&vorsk::A_SUB_BLOCK, {{"fusedDatapath", "5"}}, {"addFpArchSoleDatapath", "correctRounding"}},
      {&vorsk::A_ADDSUB_BLOCK, {{"floatRoundingMode", "faithful"}}, {"addFpArchSoleDatapath", "faithful"}},
      {&vorsk::A_MULT_BLOCK, {}, {"correctRounding"}},
      {&vorsk::A_ADDSUBFUSED_BLOCK, {{"addFpArch", "x"}}, {"correctRounding"}},
      {&vorsk::A_DIVIDE_BLOCK, {{"floatRoundingMode", "faithful"}}, {"faithful"}},
      {&vorsk::A_SCALAR_PRODUCT_BLOCK, {{"addFpArch", "x"}}, {"0", "0", "correctRounding"}},
      {&vorsk::A_SCALAR_PRODUCT_BLOCK, {{"fusedDatapath", "5"}, {"fpcNormThreshold", "2"}}, {"5", "2", "correctRounding"}},
      {&vorsk::A_CONSTMULT_BLOCK, {{"constValue", "0x8p-4"}}, {"0x8p-4"}},
      {&vorsk::A_CONSTMULT_BLOCK, {}, {"<empty>"}},
      {&vorsk::A_ACC_BLOCK, {{"accLSB", "-4"}, {"accMaxMSB", "12"}}, {"-4", "<empty>", "12"}},
      {&vorsk::A_POLYNOMIAL_BLOCK, {{"polynomialData", "(1 2 3)"}}, {"<empty>", "(1 2 3)"}},
      {&vorsk::A_CAST_BLOCK, {}, {"<empty>"}},
      {&vorsk::A_CAST_BLOCK, {{"castMode", "castModeConvert"}}, {"castModeConvert"}},
      {&vorsk::A_ADD_SLOAD_BLOCK, {{"floatRoundingMode", "faithful"}}, {}},
      {&vorsk::A_NEG_BLOCK, {{"floatRoundingMode", "faithful"}}, {}},
      {&vorsk::A_CEIL_BLOCK, {}, {}},
      {&vorsk::A_MULT_POW2_BLOCK, {}, {}},
  };
  vorsk::Model* top = model("top");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Block* b = block(top, "b" + std::to_string(i), rows[i].blockType);
    for (const auto& [k, v] : rows[i].params) b->setParam(str(k), pv(v));
    EXPECT_EQ(keyText(b), rows[i].entries) << "row " << i << " " << rows[i].blockType->getString();
  }
  // Floor has no float handler; ceil has one.
  EXPECT_EQ(floatHandler(block(top, "floor", &vorsk::A_FLOOR_BLOCK)), nullptr);
  EXPECT_NE(floatHandler(block(top, "ceil", &vorsk::A_CEIL_BLOCK)), nullptr);
}

// A defaulted entry is the very value of an explicit equal parameter, so the
// two blocks share one key (and one component model).
TEST_F(FloatDecomposeTest, DefaultedAndExplicitEqualParametersGiveTheSameKey) {
  vorsk::Model* top = model("top");
  vorsk::Block* plain = block(top, "plain", &vorsk::A_ADD_BLOCK);
  vorsk::Block* spelled = block(top, "spelled", &vorsk::A_ADD_BLOCK);
  setParam(spelled, vorsk::A_FLOAT_ROUNDING, vorsk::A_CORRECT_ROUNDING);
  setParam(spelled, vorsk::A_ADD_FP_ARCH, vorsk::A_ADD_FP_ARCH_SOLE_DATAPATH);
  setParam(spelled, vorsk::A_FUSED_DATAPATH, num(0));
  setParam(spelled, vorsk::A_FPC_NORM_THRESHOLD, num(0));
  vorsk::Block* other = block(top, "other", &vorsk::A_ADD_BLOCK);
  setParam(other, vorsk::A_FLOAT_ROUNDING, str("faithful"));
  const std::vector<vorsk::PureValueRef> a = keyOf(plain), b = keyOf(spelled), c = keyOf(other);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].get_ptr(), b[i].get_ptr()) << "entry " << i;
  EXPECT_EQ(vorsk::PureTupleValue::get(a, ctx).get_ptr(), vorsk::PureTupleValue::get(b, ctx).get_ptr());
  EXPECT_NE(vorsk::PureTupleValue::get(a, ctx).get_ptr(), vorsk::PureTupleValue::get(c, ctx).get_ptr());
}

TEST_F(FloatDecomposeTest, ScalarProductRewrittenIntoProductsAndOneAdder) {
  vorsk::Model* top = model("top");
  vorsk::Block* sp = scalarProduct(top, {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}, {"3", "f23.8"}},
                                   {{"fusedDatapath", "1"}, {"floatRoundingMode", "faithful"}});
  rewrite(sp);
  EXPECT_EQ(created(), std::vector<std::string>({
                           "(dupName 0 sp) addBlock addType=f23.8 floatRoundingMode=faithful fusedDatapath=1 "
                           "0<-(dupName 1 sp).primWireOut 1<-(dupName 2 sp).primWireOut ->primWireOut",
                           "(dupName 1 sp) multBlock floatRoundingMode=faithful multType=l23.8 0<-sp_in0.out 1<-sp_in1.out "
                           "->primWireOut",
                           "(dupName 2 sp) multBlock floatRoundingMode=faithful multType=l23.8 0<-sp_in2.out 1<-sp_in3.out "
                           "->primWireOut",
                       }));
  EXPECT_EQ(top->getBlock(str("sp")), nullptr);
  EXPECT_EQ(decompose_support::driverOf(*top->getBlock(str("sp_use")), str("in")), "(dupName 0 sp).primWireOut");
}

// Which scalar products are rewritten: code 5 keeps equal formats whole;
// fixed-point inputs, two formats among the even inputs, numbered inputs
// with a gap or an odd count leave the block unchanged; without a rounding
// mode the new blocks have none.
TEST_F(FloatDecomposeTest, ScalarProductRewriteConditions) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::pair<std::string, std::string>> params;
    bool rewritten;
  };
  const std::vector<Row> rows = {
      {"code 5, equal formats", {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}, {"3", "f23.8"}}, {{"fusedDatapath", "5"}}, false},
      {"code 5, single times double", {{"0", "f23.8"}, {"1", "f52.11"}, {"2", "f23.8"}, {"3", "f52.11"}}, {{"fusedDatapath", "5"}}, true},
      {"no code", {{"0", "f23.8"}, {"1", "f23.8"}}, {}, true},
      {"code not a number", {{"0", "f23.8"}, {"1", "f23.8"}}, {{"fusedDatapath", "five"}}, true},
      {"a fixed-point input", {{"0", "f23.8"}, {"1", "s8.0"}, {"2", "f23.8"}, {"3", "f23.8"}}, {{"fusedDatapath", "1"}}, false},
      {"two even formats", {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f52.11"}, {"3", "f23.8"}}, {{"fusedDatapath", "1"}}, false},
      {"an untyped input", {{"0", "f23.8"}, {"1", ""}}, {{"fusedDatapath", "1"}}, false},
      {"odd count", {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}}, {{"fusedDatapath", "1"}}, false},
      {"a gap", {{"0", "f23.8"}, {"1", "f23.8"}, {"3", "f23.8"}, {"4", "f23.8"}}, {{"fusedDatapath", "1"}}, false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vorsk::Model* m = model("m" + std::to_string(i));
    vorsk::Block* sp = scalarProduct(m, rows[i].inputs, rows[i].params);
    rewrite(sp);
    EXPECT_EQ(m->getBlock(str("sp")) == nullptr, rows[i].rewritten) << rows[i].what;
    EXPECT_EQ(created().size(), rows[i].rewritten ? 1 + rows[i].inputs.size() / 2 : 0u) << rows[i].what;
    if (!rows[i].rewritten) continue;
    for (vorsk::Block* b : births.living()) {
      EXPECT_FALSE(b->getParam(key(vorsk::A_FLOAT_ROUNDING)).valid()) << rows[i].what << ": " << b->getName();
      if (b->getParam(key(vorsk::A_BLOCK_TYPE))->toString() == "addBlock") {
        EXPECT_EQ(b->getParam(key(vorsk::A_FUSED_DATAPATH))->toString(), "1") << rows[i].what;
      }
    }
  }
}

// The adder with synchronous load is rewritten whatever its types: the sum
// feeds multiplexer input 0, the load value input 1, the load control the
// select; the block goes.
TEST_F(FloatDecomposeTest, AdderWithLoadBecomesAdderAndMultiplexer) {
  for (const char* t : {"f23.8", "s8.2"}) {
    vorsk::Model* m = model(std::string("m") + t);
    vorsk::Block* b = primBlock(m, "as", {"", &vorsk::A_ADD_SLOAD_BLOCK, {{"floatRoundingMode", "faithful"}},
                                          {{"0", t}, {"1", t}, {"addSLoadPortLoadCtrl", "u1.0"}, {"addSLoadPortLoadValue", t}},
                                          {"primWireOut"}, {}});
    connect(b->getWire(key(vorsk::A_PRIM_WIRE_OUT)), block(m, "as_use", test_design::kNoneBlock), "in");
    rewrite(b);
    EXPECT_EQ(created(), std::vector<std::string>({
                             "(dupName 0 as) addBlock fusedDatapath=0 0<-as_in0.out 1<-as_in1.out ->primWireOut",
                             "(dupName 1 as) muxBlock 0<-(dupName 0 as).primWireOut 1<-as_in3.out muxPortSelect<-as_in2.out "
                             "->primWireOut",
                         }))
        << t;
    EXPECT_EQ(m->getBlock(str("as")), nullptr);
    EXPECT_EQ(decompose_support::driverOf(*m->getBlock(str("as_use")), str("in")), "(dupName 1 as).primWireOut");
  }
}

} // namespace
