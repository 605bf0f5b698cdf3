// The inverse square root, the hypotenuses and the multiplier with
// subnormals against their own Function through the core harness:
// exhaustive at small formats, seeded with the special classes at (8,23)
// and (11,52). Long sweeps are split into test cases that CTest runs in
// parallel.

#include <gtest/gtest.h>

#include "core_table.h"
#include "fp_test_kit.h"
#include "nomora/hw_fp_inverse_sqrt.h"

namespace {

using namespace nomora_test;

class FPRootSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPRootSweep, DatapathKeepsItsPromise) { checkSweep(GetParam()); }

std::vector<Sweep> rootSweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);

  // The inverse square root: every encoding of (5,10), IEEE with and
  // without subnormals, recoded FPLib without; seeded at (8,23) (two parts)
  // and (11,52).
  auto invSqrt = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatInverseSqrt(e, m); }; };
  for (bool sub : {false, true})
    rows.push_back({std::string("InvSqrt_every_5_10_") + (sub ? "subnormals" : "flush"), invSqrt(5, 10), {h}, {h},
                    coreOptions(false, sub), [] { return single(everyEncoding(5, 10)); }});
  rows.push_back({"InvSqrt_every_5_10_fplib", invSqrt(5, 10), {Format::fplib(5, 10)}, {h}, coreOptions(false, false),
                  [] { return single(recodeToFPLib(everyEncoding(5, 10), 5, 10)); }});
  unsigned long seed = 6100;
  for (bool sub : {false, true}) {
    const std::string mode = sub ? "_subnormals" : "_flush";
    for (int part = 0; part < 2; ++part)
      rows.push_back({"InvSqrt_seeded_8_23_part" + std::to_string(part) + mode, invSqrt(8, 23), {kSingle}, {kSingle},
                      coreOptions(false, sub), [s = ++seed] { return seededVectors({kSingle}, 50000, s); }});
    rows.push_back({"InvSqrt_seeded_11_52" + mode, invSqrt(11, 52), {kDouble}, {kDouble}, coreOptions(false, sub),
                    [s = ++seed] { return seededVectors({kDouble}, 20000, s); }});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, FPRootSweep, ::testing::ValuesIn(rootSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); });

} // namespace
