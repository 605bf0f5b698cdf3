// The inverse square root, the hypotenuses and the multiplier with
// subnormals against their own Function through the core harness:
// exhaustive at small formats, seeded with the special classes at (8,23)
// and (11,52). Long sweeps are split into test cases that CTest runs in
// parallel.

#include <gtest/gtest.h>

#include "core_table.h"
#include "fp_test_kit.h"
#include "device/device.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_inverse_sqrt.h"
#include "nomora/fp/hw_fp_mult_add_subnorm.h"

namespace {

using namespace nomora_test;
using mqx::testing::HarnessOptions;

class FPRootSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPRootSweep, DatapathKeepsItsPromise) { checkSweep(GetParam()); }

// The measured bounds of the hypotenuses in units of the result's last
// place: two dimensions, three dimensions on the general and on the hard
// architecture.
constexpr unsigned long kHypot3dHardUlps = 1;

std::vector<Sweep> rootSweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);

  // The inverse square root: every encoding of (5,10), IEEE with and
  // without subnormals, recoded FPLib without; seeded at (8,23) (two parts)
  // and (11,52).
  auto invSqrt = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatInverseSqrt(e, m); }; };
  // The records of 1 / sqrt(2 + 2u) and 1 / sqrt(1 + u) are one-sided
  // (never below the function, less than half a step above it), so the
  // truncated fraction is always one of the faithful pair.
  auto invSqrtOptions = [](bool subnormals) { return coreOptions(false, subnormals); };
  for (bool sub : {false, true})
    rows.push_back({std::string("InvSqrt_every_5_10_") + (sub ? "subnormals" : "flush"), invSqrt(5, 10), {h}, {h},
                    invSqrtOptions(sub), [] { return single(everyEncoding(5, 10)); }});
  rows.push_back({"InvSqrt_every_5_10_fplib", invSqrt(5, 10), {Format::fplib(5, 10)}, {h}, invSqrtOptions(false),
                  [] { return single(recodeToFPLib(everyEncoding(5, 10), 5, 10)); }});
  unsigned long seed = 6100;
  for (bool sub : {false, true}) {
    const std::string mode = sub ? "_subnormals" : "_flush";
    for (int part = 0; part < 2; ++part)
      rows.push_back({"InvSqrt_seeded_8_23_part" + std::to_string(part) + mode, invSqrt(8, 23), {kSingle}, {kSingle},
                      invSqrtOptions(sub), [s = ++seed] { return seededVectors({kSingle}, 50000, s); }});
    rows.push_back({"InvSqrt_seeded_11_52" + mode, invSqrt(11, 52), {kDouble}, {kDouble}, invSqrtOptions(sub),
                    [s = ++seed] { return seededVectors({kDouble}, 20000, s); }});
  }

  // The hypotenuse faithful (either neighbour of the exact root; the root
  // itself where the format holds it), subnormals as zeros: every significand pair at one exponent pair of (5,10) (x in
  // [2, 4), y in [1, 2); eight parts by x's top fraction bits), every
  // exponent pair for a table of significands (four parts by x's
  // exponent), seeded at (8,23) and (11,52).
  HarnessOptions hypotOptions;
  hypotOptions.comparisons = {mqx::testing::Comparison::Faithful()};
  auto hypot = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatHypot(e, m); }; };
  for (int part = 0; part < 8; ++part)
    rows.push_back({"Hypot_significands_5_10_part" + std::to_string(part), hypot(5, 10), {h, h}, {h}, hypotOptions,
                    [part] {
                      std::vector<Pattern> xs, ys;
                      const unsigned long first = static_cast<unsigned long>(part) << 7;
                      for (unsigned long f = first; f < first + 128; ++f) xs.push_back(ieeePattern(5, 10, false, 16, f));
                      for (unsigned long f = 0; f < 1024; ++f) ys.push_back(ieeePattern(5, 10, false, 15, f));
                      return pairs(xs, ys);
                    }});
  for (int part = 0; part < 4; ++part)
    rows.push_back({"Hypot_exponents_5_10_part" + std::to_string(part), hypot(5, 10), {h, h}, {h}, hypotOptions,
                    [part] {
                      const std::vector<unsigned long> fractions = significandTable(10);
                      std::vector<Pattern> xs, ys;
                      for (unsigned long e = 0; e < 32; ++e)
                        for (unsigned long f : fractions) {
                          if (e / 8 == static_cast<unsigned long>(part)) xs.push_back(ieeePattern(5, 10, e % 2 == 0, e, f));
                          ys.push_back(ieeePattern(5, 10, false, e, f));
                        }
                      return pairs(xs, ys);
                    }});
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Hypot_seeded_8_23_part" + std::to_string(part), hypot(8, 23), {kSingle, kSingle}, {kSingle},
                    hypotOptions, [s = ++seed] { return seededVectors({kSingle, kSingle}, 50000, s); }});
  rows.push_back({"Hypot_seeded_11_52", hypot(11, 52), {kDouble, kDouble}, {kDouble}, hypotOptions,
                  [s = ++seed] { return seededVectors({kDouble, kDouble}, 20000, s); }});

  // The three-dimensional hypotenuse faithful (the hard architecture within
  // kHypot3dHardUlps units of the rounded root): every exponent triple of (5,10) for three fixed significands (two parts by
  // x's exponent), 200,000 seeded triples at (5,10) (four parts), seeded at
  // (8,23) and (11,52); the hard architecture seeded at (8,23).
  auto hypot3 = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatHypot3d(e, m); }; };
  HarnessOptions hypot3Options;
  hypot3Options.comparisons = {mqx::testing::Comparison::Faithful()};
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Hypot3d_exponents_5_10_part" + std::to_string(part), hypot3(5, 10), {h, h, h}, {h}, hypot3Options,
                    [part] {
                      Vectors out;
                      for (unsigned long ex = 16ul * static_cast<unsigned long>(part); ex < 16ul * (static_cast<unsigned long>(part) + 1); ++ex)
                        for (unsigned long ey = 0; ey < 32; ++ey)
                          for (unsigned long ez = 0; ez < 32; ++ez)
                            out.push_back({ieeePattern(5, 10, false, ex, 0x2a5), ieeePattern(5, 10, true, ey, 0x3ff),
                                           ieeePattern(5, 10, false, ez, 0x001)});
                      return out;
                    }});
  for (int part = 0; part < 4; ++part)
    rows.push_back({"Hypot3d_seeded_5_10_part" + std::to_string(part), hypot3(5, 10), {h, h, h}, {h}, hypot3Options,
                    [s = ++seed, h] { return seededVectors({h, h, h}, 50000, s); }});
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Hypot3d_seeded_8_23_part" + std::to_string(part), hypot3(8, 23), {kSingle, kSingle, kSingle},
                    {kSingle}, hypot3Options, [s = ++seed] { return seededVectors({kSingle, kSingle, kSingle}, 50000, s); }});
  rows.push_back({"Hypot3d_seeded_11_52", hypot3(11, 52), {kDouble, kDouble, kDouble}, {kDouble}, hypot3Options,
                  [s = ++seed] { return seededVectors({kDouble, kDouble, kDouble}, 20000, s); }});
  HarnessOptions hardOptions;
  hardOptions.comparisons = {mqx::testing::Comparison::Ulps(kHypot3dHardUlps)};
  hardOptions.deviceLookup = hardMultAddDevice;
  hardOptions.optionValues = {{&floatOption::enableHardFP, 1}};
  for (int part = 0; part < 2; ++part)
    rows.push_back({"Hypot3d_hard_seeded_8_23_part" + std::to_string(part), hypot3(8, 23), {kSingle, kSingle, kSingle},
                    {kSingle}, hardOptions, [s = ++seed] { return seededVectors({kSingle, kSingle, kSingle}, 50000, s); }});

  // The multiplier with subnormals, exact: every operand pair at (4,3) and
  // (5,4) (sixteen parts by x) with both select values, seeded at (8,23)
  // and (11,52) with random selects.
  const Format bit = Format::fixed(1, 0, false);
  auto mult = [](unsigned e, unsigned m) { return [e, m] { return new DMFloatMultOrAddWSubnorm(e, m); }; };
  auto everyPair = [](int wE, int wF, int part, int parts) {
    const std::vector<Pattern> all = everyEncoding(wE, wF);
    const std::size_t size = all.size() / static_cast<std::size_t>(parts);
    const std::vector<Pattern> xs(all.begin() + static_cast<long>(size * static_cast<std::size_t>(part)),
                                  all.begin() + static_cast<long>(size * static_cast<std::size_t>(part + 1)));
    Vectors out;
    for (const std::vector<Pattern>& v : pairs(xs, all))
      for (simulation::SINT select : {0, 1}) out.push_back({v[0], v[1], Pattern(select)});
    return out;
  };
  const Format q = Format::ieee(4, 3), r = Format::ieee(5, 4);
  rows.push_back({"MultSubnorm_every_4_3", mult(4, 3), {q, q, bit}, {q}, coreOptions(true, true),
                  [everyPair] { return everyPair(4, 3, 0, 1); }});
  for (int part = 0; part < 16; ++part)
    rows.push_back({"MultSubnorm_every_5_4_part" + std::to_string(part), mult(5, 4), {r, r, bit}, {r},
                    coreOptions(true, true), [everyPair, part] { return everyPair(5, 4, part, 16); }});
  for (int part = 0; part < 2; ++part)
    rows.push_back({"MultSubnorm_seeded_8_23_part" + std::to_string(part), mult(8, 23), {kSingle, kSingle, bit},
                    {kSingle}, coreOptions(true, true),
                    [bit, s = ++seed] { return seededVectors({kSingle, kSingle, bit}, 50000, s); }});
  rows.push_back({"MultSubnorm_seeded_11_52", mult(11, 52), {kDouble, kDouble, bit}, {kDouble},
                  coreOptions(true, true), [bit, s = ++seed] { return seededVectors({kDouble, kDouble, bit}, 20000, s); }});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, FPRootSweep, ::testing::ValuesIn(rootSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); });

} // namespace
