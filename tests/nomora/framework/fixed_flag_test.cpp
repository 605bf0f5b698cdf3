// The cores with fixed flags are their base with those flags: built into a
// model they give, for every pair of encodings, the bits of the base core
// built with the same flags; while the base has no datapath they raise the
// base's error.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "all_cores.h"
#include "core_table.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/core_harness.h"

namespace {

using mqx::Format;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

struct FixedFlagCase {
  std::string name;
  std::string base;
  std::function<DecomposeMathFunc*()> fixed;
  std::function<DecomposeMathFunc*()> baseWithFlags;
  std::vector<Format> inputs;
};

TEST(NomoraFixedFlags, SameBitsAsTheirBaseWithTheFlags) {
  const Format f = Format::ieee(4, 3);
  const Format select = Format::fixed(1, 0, false);
  const std::vector<FixedFlagCase> cases{
      {"DMFloatMagMin", "DMFloatMinMax", [] { return new DMFloatMagMin(4, 3); },
       [] { return new DMFloatMinMax(4, 3, false, true); }, {f, f}},
      {"DMFloatMagMax", "DMFloatMinMax", [] { return new DMFloatMagMax(4, 3); },
       [] { return new DMFloatMinMax(4, 3, true, true); }, {f, f}},
      {"DMFloatMagMinMaxFused", "DMFloatFusedMinMax", [] { return new DMFloatMagMinMaxFused(4, 3); },
       [] { return new DMFloatFusedMinMax(4, 3, true); }, {f, f, select}},
  };
  const std::vector<std::string>& withoutDatapath = nomora::coresWithoutDatapath();
  for (const FixedFlagCase& c : cases) {
    if (std::find(withoutDatapath.begin(), withoutDatapath.end(), c.base) != withoutDatapath.end()) {
      // No datapath of the base yet: the error names the base, whose
      // operations these cores are.
      for (const auto& make : {c.fixed, c.baseWithFlags}) {
        const std::optional<OSRLAException> error = nomora_test::makeModelAround(make());
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->getMessage(), nomora_test::notBuiltText(c.base)) << c.name;
      }
      continue;
    }
    HarnessOptions options;
    options.comparisons = {Comparison::Exact()};
    // The selections move bit patterns: subnormal operands and results are
    // values of the format.
    options.subnormals = true;
    options.subnormalOperands = SubnormalOperands::AsValues;
    CoreHarness fixed([&] { return c.fixed(); }, c.inputs, {f}, options);
    CoreHarness base([&] { return c.baseWithFlags(); }, c.inputs, {f}, options);
    const mqx::testing::HarnessReport fixedReport = fixed.runExhaustive();
    EXPECT_TRUE(fixedReport.passed()) << c.name << ": " << fixedReport.describe();
    EXPECT_TRUE(base.runExhaustive().passed()) << c.base;
    // Every encoding pair (and select), bit for bit against the base.
    const long selects = c.inputs.size() == 3 ? 2 : 1;
    for (long x = 0; x < 256; ++x)
      for (long y = 0; y < 256; ++y)
        for (long s = 0; s < selects; ++s) {
          for (mqx::Evaluator* ev : {&fixed.evaluator(), &base.evaluator()}) {
            ev->setInput(0, x);
            ev->setInput(1, y);
            if (selects == 2) ev->setInput(2, s);
            ev->evaluate();
          }
          ASSERT_EQ(mpz_cmp(fixed.evaluator().output(0), base.evaluator().output(0)), 0)
              << c.name << " x=" << x << " y=" << y << " s=" << s;
        }
  }
}

} // namespace
