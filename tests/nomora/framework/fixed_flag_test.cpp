// The cores with fixed flags are their base with those flags: built into a
// model they give, for every pair of encodings, the bits of the base core
// built with the same flags; while the base has no datapath they raise the
// base's error. The magnitude cores, built into models at single
// precision, give what the C library's fminmagf and fmaxmagf give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "all_cores.h"
#include "core_table.h"
#include "fp_test_kit.h"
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

// The magnitude cores against the C library's minimum and maximum
// magnitude number functions, on seeded single-precision operands (special
// values, subnormals and pairs of equal magnitude among them): equal bits,
// or NaN for NaN; the cores treat a signaling NaN as the library treats a
// quiet one (passed over next to a number). Two zeros of opposite signs,
// whose order the library's functions follow, give -0 to the minimum and +0
// to the maximum, as the cores' rule says.
TEST(NomoraFixedFlags, MagnitudeCoresAgainstTheMachine) {
  const Format f = Format::ieee(8, 23);
  const Format select = Format::fixed(1, 0, false);
  HarnessOptions options;
  options.subnormals = true;
  options.subnormalOperands = SubnormalOperands::AsValues;
  struct Core {
    std::string name;
    std::function<DecomposeMathFunc*()> make;
    std::vector<Format> inputs;
    long select;
    bool maximum;
  };
  const std::vector<Core> cores{
      {"DMFloatMagMin", [] { return new DMFloatMagMin(8, 23); }, {f, f}, -1, false},
      {"DMFloatMagMax", [] { return new DMFloatMagMax(8, 23); }, {f, f}, -1, true},
      {"DMFloatMagMinMaxFused min", [] { return new DMFloatMagMinMaxFused(8, 23); }, {f, f, select}, 0, false},
      {"DMFloatMagMinMaxFused max", [] { return new DMFloatMagMinMaxFused(8, 23); }, {f, f, select}, 1, true},
  };
  std::vector<float> xs = nomora_test::someFloats(4000, 91);
  for (const float v : {std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::min(), 0x1.fffffcp-127f, -0x1.fffffcp-127f})
    xs.push_back(v);
  for (const Core& c : cores) {
    SCOPED_TRACE(c.name);
    CoreHarness harness(c.make, c.inputs, {f}, options);
    mqx::Evaluator& ev = harness.evaluator();
    int compared = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
      for (const float y : {xs[(i * 7 + 3) % xs.size()], -xs[i], xs[i], std::nextafter(-xs[i], 0.0f)}) {
        const float x = xs[i];
        ev.setInput(0, nomora_test::patternOf(x).get());
        ev.setInput(1, nomora_test::patternOf(y).get());
        if (c.select >= 0) ev.setInput(2, c.select);
        ev.evaluate();
        // The cores pass over signaling and quiet NaNs alike; the library
        // does so for quiet ones only.
        const auto quiet = [](float v) { return std::isnan(v) ? std::numeric_limits<float>::quiet_NaN() : v; };
        float expected = c.maximum ? fmaxmagf(quiet(x), quiet(y)) : fminmagf(quiet(x), quiet(y));
        if (x == 0 && y == 0 && std::signbit(x) != std::signbit(y)) expected = c.maximum ? 0.0f : -0.0f;
        ASSERT_TRUE(nomora_test::sameResult(expected, nomora_test::Pattern(ev.output(0)), f))
            << x << ", " << y << " gives " << expected;
        ++compared;
      }
    EXPECT_GT(compared, 16000);
  }
}

} // namespace
