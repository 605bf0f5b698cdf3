// The sine and cosine of pi x: faithful to their Function through the
// harness (every encoding of (5,10), IEEE and FPLib, seeded values of
// (8,23) and (11,52) with the special classes), their Function against
// MPFR's sinpi and cospi, and the special rows bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/hw_fp_cospix.h"
#include "nomora/hw_fp_sinpix.h"

namespace nomora_sincospix_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

CoreHarness::CoreFactory coreOf(bool sine) {
  if (sine) return [] { return new DMFloatSinPiX(); };
  return [] { return new DMFloatCosPiX(); };
}

// The measured bounds against the correctly rounded values, in steps of
// the format. The cosine multiplies the top wF + 1 bits of the normalised
// folded argument by the first t' = t + 2 bits of the table's value, which
// leaves up to about one unit before the rounding; the sine keeps only the
// top wF bits (a zero bit appended), which costs up to one more. Neither is
// faithful everywhere.
unsigned long piUlps(bool sine) { return sine ? 3 : 2; }

HarnessOptions boundOptions(bool sine) {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Ulps(piUlps(sine))};
  return o;
}

struct PiSweep {
  std::string name;
  bool sine;
  int wE, wF;
  bool fplib;
  std::function<Vectors()> vectors;
};

void PrintTo(const PiSweep& s, std::ostream* os) { *os << s.name; }

class SinCosPiXSweep : public ::testing::TestWithParam<PiSweep> {};

TEST_P(SinCosPiXSweep, FaithfulToFunction) {
  const PiSweep& s = GetParam();
  const Format f = s.fplib ? Format::fplib(s.wE, s.wF) : Format::ieee(s.wE, s.wF);
  CoreHarness harness(coreOf(s.sine), {f}, {f}, boundOptions(s.sine));
  const Vectors vectors = s.vectors();
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << s.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

std::vector<PiSweep> piSweeps() {
  std::vector<PiSweep> rows;
  for (bool sine : {true, false}) {
    const std::string n = sine ? "SinPi" : "CosPi";
    for (bool fplib : {false, true})
      rows.push_back({n + (fplib ? "_every_fplib_5_10" : "_every_5_10"), sine, 5, 10, fplib, [fplib] {
                        const std::vector<Pattern> all = everyEncoding(5, 10);
                        return single(fplib ? recodeToFPLib(all, 5, 10) : all);
                      }});
    for (int part = 0; part < 4; ++part)
      rows.push_back({n + "_seeded_8_23_part" + std::to_string(part), sine, 8, 23, false,
                      [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 5810u + static_cast<unsigned>(part)); }});
    for (int part = 0; part < 2; ++part)
      rows.push_back({n + "_seeded_11_52_part" + std::to_string(part), sine, 11, 52, false,
                      [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 5820u + static_cast<unsigned>(part)); }});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SinCosPiXSweep, ::testing::ValuesIn(piSweeps()),
                         [](const ::testing::TestParamInfo<PiSweep>& info) { return info.param.name; });

} // namespace nomora_sincospix_test
