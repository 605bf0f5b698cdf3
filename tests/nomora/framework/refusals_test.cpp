// What the constructors and counts refuse: a rounding type outside 0 to 3,
// an odd or non-positive number of inputs, an unknown function kind. Each
// refusal is a restriction report on standard error and exit status 100,
// before any unit can hold the core.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "all_cores.h"
#include "core_table.h"

namespace {

using nomora_test::testFormat;

struct Refusal {
  std::string what;
  std::function<void()> build;
  // The message of the restriction report (no pattern characters).
  std::string text;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

class NomoraRefusals : public ::testing::TestWithParam<Refusal> {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(NomoraRefusals, EndTheProcessWithTheirText) {
  const Refusal& r = GetParam();
  EXPECT_EXIT(r.build(), ::testing::ExitedWithCode(100), "Internal Error: .*" + r.text) << r.what;
}

std::vector<Refusal> refusals() {
  std::vector<Refusal> rows;
  // A rounding type outside 0 to 3, below and above.
  auto rounding = [&](const std::string& name, std::function<void(int)> build) {
    for (int type : {-1, 4})
      rows.push_back({name + " rounding " + std::to_string(type), [build, type] { build(type); },
                      name + ": Unsupported rounding type"});
  };
  rounding("DMFloatFPCIEEEALU", [](int t) { DMFloatFPCIEEEALU(8, 23, t); });
  rounding("DMFloatFPCIEEEMul", [](int t) { DMFloatFPCIEEEMul(8, 23, t); });
  rounding("DMFloatFPCALU", [](int t) { DMFloatFPCALU(8, 23, t); });
  rounding("DMFloatFPCMul", [](int t) { DMFloatFPCMul(8, 23, t); });
  rounding("DMFloatFPCNorm", [](int t) { DMFloatFPCNorm(8, 26, 24, t); });
  rounding("DMFloatFPCIEEEAdderTree", [](int t) { DMFloatFPCIEEEAdderTree(8, 23, 4, t); });
  rounding("DMFloatFPCIEEEDotProduct", [](int t) { DMFloatFPCIEEEDotProduct(8, 23, 4, t); });
  rounding("DMFloatFPCAdderTree", [](int t) { DMFloatFPCAdderTree(8, 23, 4, t, 4); });
  rounding("DMFloatFPCDotProduct", [](int t) { DMFloatFPCDotProduct(8, 23, 4, t, 4); });
  // An odd number of factors.
  rows.push_back({"DMFloatFPCIEEEDotProduct count 3", [] { DMFloatFPCIEEEDotProduct(8, 23, 3, 0); },
                  "Number of inputs must be even"});
  rows.push_back({"DMFloatFPCDotProduct count 5", [] { DMFloatFPCDotProduct(8, 23, 5, 0, 4); },
                  "Number of inputs must be even"});
  // No input, or a number of ports that would not be positive.
  for (int count : {0, -1, -7, 65536, std::numeric_limits<int>::max()}) {
    const std::string n = "count " + std::to_string(count);
    rows.push_back({"DMFloatFPCIEEEAdderTree " + n, [count] { DMFloatFPCIEEEAdderTree(8, 23, count, 0); },
                    "DMFloatFPCIEEEAdderTree: the number of inputs must be from 1 to 65535"});
    rows.push_back({"DMFloatFPCAdderTree " + n, [count] { DMFloatFPCAdderTree(8, 23, count, 0, 4); },
                    "DMFloatFPCAdderTree: the number of inputs must be from 1 to 65535"});
    rows.push_back({"DMFloatFPCIEEEDotProduct " + n, [count] { DMFloatFPCIEEEDotProduct(8, 23, count, 0); },
                    "DMFloatFPCIEEEDotProduct: the number of inputs must be from 1 to 65535"});
    rows.push_back({"DMFloatFPCDotProduct " + n, [count] { DMFloatFPCDotProduct(8, 23, count, 0, 4); },
                    "DMFloatFPCDotProduct: the number of inputs must be from 1 to 65535"});
  }
  // A reciprocal of an unknown function kind.
  for (int kind : {-1, 3})
    rows.push_back({"DMFxPReciprocal kind " + std::to_string(kind),
                    [kind] { DMFxPReciprocal(testFormat(12, 10, false), testFormat(12, 10, false), false, 0, kind); },
                    "Code should be unreachable"});
  // The counts of a CORDIC core of an unknown function.
  rows.push_back({"DMFxPAtan2 inputs of function 4",
                  [] {
                    DMFxPAtan2 c(testFormat(12, 10, true), testFormat(12, 10, true), constructConfigStruct{4, 0, 0, 0, 0, 0});
                    (void)c.countInputs();
                  },
                  "function not supported in count inputs"});
  rows.push_back({"DMFxPAtan2 outputs of function -1",
                  [] {
                    DMFxPAtan2 c(testFormat(12, 10, true), testFormat(12, 10, true), constructConfigStruct{-1, 0, 0, 0, 0, 0});
                    (void)c.countOutputs();
                  },
                  "function not supported in count outputs"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, NomoraRefusals, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return nomora_test::testName(info.param.what); });

// The values inside the range are accepted and kept.
TEST(NomoraAccepted, RoundingTypesAndCounts) {
  for (int type = 0; type <= 3; ++type) {
    EXPECT_EQ(DMFloatFPCIEEEALU(8, 23, type).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCIEEEMul(8, 23, type).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCALU(8, 23, type).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCMul(8, 23, type).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCNorm(8, 26, 24, type).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCAdderTree(8, 23, 3, type, 4).m_roundingType, type);
    EXPECT_EQ(DMFloatFPCDotProduct(8, 23, 4, type, 4).m_roundingType, type);
  }
  EXPECT_EQ(DMFloatFPCIEEEAdderTree(8, 23, 1, 0).countInputs(), 2);
  EXPECT_EQ(DMFloatFPCAdderTree(8, 23, 65535, 0, 4).countInputs(), 65536);
  EXPECT_EQ(DMFloatFPCIEEEDotProduct(8, 23, 2, 3).countInputs(), 3);
  for (int kind = 0; kind <= 2; ++kind)
    EXPECT_EQ(DMFxPReciprocal(testFormat(12, 10, false), testFormat(12, 10, false), false, 0, kind).m_function, kind);
}

} // namespace
