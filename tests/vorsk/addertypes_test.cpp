// Type rules of the adders, subtractors, negation and absolute value.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

// One block of a table: its type, parameters and inputs (port name text or
// number, short type of the driver; "" for a driver without a type), and the
// expected type of "primWireOut".
struct AdderCase {
  const char* what;
  const vorsk::StaticString* blockType;
  std::vector<std::pair<std::string, std::string>> params;  // key, value text
  std::vector<std::pair<std::string, std::string>> inputs;  // port, short type
  const char* out;
};

class AdderTypeRulesTest : public test_design::TypeDesignTest {
protected:
  // Builds each case as block "c<i>" and checks its output type.
  void checkCases(const std::vector<AdderCase>& cases) {
    vorsk::Model* top = model("top");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string name = "c" + std::to_string(i);
      vorsk::Block* b = block(top, name, cases[i].blockType);
      for (const auto& [key, value] : cases[i].params)
        b->setParam(str(key), key == "addType" ? type(value) : pv(value));
      int k = 0;
      for (const auto& [port, shortType] : cases[i].inputs) {
        vorsk::Wire* w = sourceWire(top, name + "_in" + std::to_string(k++), shortType);
        const bool numbered = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
        if (numbered)
          connect(w, b, std::stoi(port));
        else
          connect(w, b, port);
      }
      wire(b, "primWireOut");
    }
    test_design::TypeRun run = runTypePasses();
    const std::vector<std::string> types = typeLines(*run.types, *top);
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(test_design::typeOf(types, "wire c" + std::to_string(i) + ".primWireOut"), cases[i].out)
          << cases[i].what;
  }
};

TEST_F(AdderTypeRulesTest, AdderBuildsABalancedTree) {
  checkCases({
      {"four equal inputs: two levels", &vorsk::A_ADD_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", "u8.0"}, {"3", "u8.0"}}, "u10.0"},
      {"sorted by integer bits, the last element carried", &vorsk::A_ADD_BLOCK, {},
       {{"0", "u16.0"}, {"1", "u4.0"}, {"2", "u8.0"}}, "u17.0"},
      {"a single input", &vorsk::A_ADD_BLOCK, {}, {{"0", "s6.3"}}, "s6.3"},
      {"signed and unsigned", &vorsk::A_ADD_BLOCK, {}, {{"0", "u8.0"}, {"1", "s8.2"}}, "s10.2"},
      {"no growth", &vorsk::A_ADD_BLOCK, {{"addNoGrowth", "true"}}, {{"0", "u8.0"}, {"1", "s8.2"}}, "s9.2"},
      {"growth unless the flag is the key true", &vorsk::A_ADD_BLOCK, {{"addNoGrowth", "yes"}},
       {{"0", "u8.0"}, {"1", "u8.0"}}, "u9.0"},
      {"floats", &vorsk::A_ADD_BLOCK, {}, {{"0", "f23.8"}, {"1", "f23.8"}, {"2", "f23.8"}}, "f23.8"},
      {"a float among fixed-point inputs", &vorsk::A_ADD_BLOCK, {}, {{"0", "u8.0"}, {"1", "f23.8"}}, "-"},
      {"an untyped later input", &vorsk::A_ADD_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", ""}}, "-"},
      {"the output type keeps the inputs' shape", &vorsk::A_ADD_BLOCK, {{"addType", "v2:cs16.8"}},
       {{"0", "v4:u8.0"}, {"1", "v4:u8.0"}}, "v4:s16.8"},
      {"the output type takes a complex flag", &vorsk::A_ADD_BLOCK, {{"addType", "s16.8"}},
       {{"0", "cs8.0"}, {"1", "s8.0"}}, "cs16.8"},
      {"the output type needs valid inputs", &vorsk::A_ADD_BLOCK, {{"addType", "s16.8"}},
       {{"0", "v4:u8.0"}, {"1", "v3:u8.0"}}, "-"},
      {"named ports are not added", &vorsk::A_ADD_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"other", "u30.0"}}, "u9.0"},
  });
}

TEST_F(AdderTypeRulesTest, SubtractorAndFusedAddSubtractGrowSequentially) {
  checkCases({
      {"two unsigned inputs", &vorsk::A_SUB_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}}, "s9.0"},
      {"three unsigned inputs", &vorsk::A_SUB_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"2", "u8.0"}}, "s10.0"},
      {"no growth", &vorsk::A_SUB_BLOCK, {{"addNoGrowth", "true"}}, {{"0", "u8.0"}, {"1", "u8.0"}}, "u8.0"},
      {"output type", &vorsk::A_SUB_BLOCK, {{"addType", "u4.4"}}, {{"0", "v2:u8.0"}, {"1", "u8.0"}}, "v2:u4.4"},
      {"floats", &vorsk::A_SUB_BLOCK, {}, {{"0", "f23.8"}, {"1", "f23.8"}}, "f23.8"},
      {"a float among fixed-point inputs", &vorsk::A_SUB_BLOCK, {}, {{"0", "f23.8"}, {"1", "s8.0"}}, "-"},
      {"fused add and subtract", &vorsk::A_ADDSUBFUSED_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}}, "s9.0"},
      {"fused, the growth parameters are not read", &vorsk::A_ADDSUBFUSED_BLOCK,
       {{"addNoGrowth", "true"}, {"addType", "u2.0"}}, {{"0", "s8.0"}, {"1", "s8.0"}}, "s9.0"},
  });
}

TEST_F(AdderTypeRulesTest, SelectableSumsGrowByOneBitShapedByTheirSelect) {
  checkCases({
      {"add/subtract", &vorsk::A_ADDSUB_BLOCK, {}, {{"0", "s8.0"}, {"1", "s8.0"}, {"addSubPortSelect", "u1.0"}}, "s9.0"},
      {"add/subtract with a vector select", &vorsk::A_ADDSUB_BLOCK, {},
       {{"0", "s8.0"}, {"1", "s8.0"}, {"addSubPortSelect", "v4:u1.0"}}, "v4:s9.0"},
      {"add/subtract without a select type", &vorsk::A_ADDSUB_BLOCK, {},
       {{"0", "s8.0"}, {"1", "s8.0"}, {"addSubPortSelect", ""}}, "-"},
      {"minimum/maximum", &vorsk::A_MINMAX_BLOCK, {}, {{"0", "u8.0"}, {"1", "u8.0"}, {"minMaxPortSelect", "u1.0"}}, "u9.0"},
      {"add with load, a wide load value", &vorsk::A_ADD_SLOAD_BLOCK, {},
       {{"0", "u8.0"}, {"1", "u8.0"}, {"addSLoadPortLoadCtrl", "u1.0"}, {"addSLoadPortLoadValue", "u12.0"}}, "u12.0"},
      {"add with load, a narrow load value", &vorsk::A_ADD_SLOAD_BLOCK, {},
       {{"0", "u8.0"}, {"1", "u8.0"}, {"addSLoadPortLoadCtrl", "u1.0"}, {"addSLoadPortLoadValue", "u4.0"}}, "u9.0"},
      {"add with load, an untyped load control", &vorsk::A_ADD_SLOAD_BLOCK, {},
       {{"0", "u8.0"}, {"1", "u8.0"}, {"addSLoadPortLoadCtrl", ""}, {"addSLoadPortLoadValue", "u4.0"}}, "-"},
  });
}

TEST_F(AdderTypeRulesTest, VectorSumNegationAndAbsoluteValue) {
  checkCases({
      {"sum of 8 elements", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v8:u8.0"}}, "u12.0"},
      {"sum of 3 elements", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v3:u8.0"}}, "u10.0"},
      {"sum of 1 element", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v1:u8.0"}}, "u9.0"},
      {"sum over the outer length only", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v2:v5:s4.0"}}, "v5:s6.0"},
      {"a scalar passes", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "s4.0"}}, "s4.0"},
      {"float elements keep their widths", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", "v4:f23.8"}}, "f23.8"},
      {"negation of signed", &vorsk::A_NEG_BLOCK, {}, {{"0", "s8.4"}}, "s9.4"},
      {"negation keeps an unsigned input unsigned", &vorsk::A_NEG_BLOCK, {}, {{"0", "u8.0"}}, "u9.0"},
      {"negation of a float", &vorsk::A_NEG_BLOCK, {}, {{"0", "f23.8"}}, "f23.8"},
      {"conjugate of a complex vector", &vorsk::A_COMPLEX_CONJUGATE_BLOCK, {}, {{"0", "v2:cs8.0"}}, "v2:cs9.0"},
      {"absolute value", &vorsk::A_ABS_BLOCK, {}, {{"0", "s8.0"}}, "s9.0"},
      {"absolute value of unsigned", &vorsk::A_ABS_BLOCK, {}, {{"0", "u5.2"}}, "u6.2"},
      {"absolute value of a float", &vorsk::A_ABS_BLOCK, {}, {{"0", "f23.8"}}, "f23.8"},
  });
}

TEST_F(AdderTypeRulesTest, NegationOfAnUntypedInputIsTypedFromNothing) {
  checkCases({
      {"negation", &vorsk::A_NEG_BLOCK, {}, {{"0", ""}}, "-"},
      {"absolute value", &vorsk::A_ABS_BLOCK, {}, {{"0", ""}}, "-"},
      {"vector sum", &vorsk::A_ADD_REDUCE_BLOCK, {}, {{"0", ""}}, "-"},
  });
}

} // namespace
