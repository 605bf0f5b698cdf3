// The datapaths of the basic floating-point cores against their own
// Function through the core harness: every encoding (or every pair) of the
// small formats and seeded vectors with the special classes of the wide
// ones. Each row is a test case of its own, so CTest runs them in parallel.

#include <gtest/gtest.h>

#include <functional>

#include "core_table.h"
#include "fp_test_kit.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::HarnessOptions;
using mqx::testing::SubnormalOperands;

// The fixture keeps no state of its own: everything a case needs travels in its Sweep parameter,
// and the instantiations at the end of the file supply the rows. A new core therefore needs only a
// new row, not a new test body.
class FPCoreSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPCoreSweep, DatapathEqualsFunction) { checkSweep(GetParam()); }

// Exact is the sole comparison, so no row gets a tolerance. The two subnormal settings are
// independent: the comparison rows read subnormal operands as values yet leave the subnormals flag
// off.
HarnessOptions exactOptions(bool subnormals, SubnormalOperands operands) {
  HarnessOptions options;
  options.subnormals = subnormals;
  options.subnormalOperands = operands;
  options.comparisons = {Comparison::Exact()};
  return options;
}


// Pairs are (exponent bits, fraction bits). With the sign these formats have 6, 8 and 16 bits, so
// one operand has 64, 256 or 65536 encodings.
const std::vector<std::pair<int, int>> kSmall{{3, 2}, {4, 3}, {5, 10}};
const std::vector<std::pair<int, int>> kWide{{8, 23}, {11, 52}};
constexpr std::size_t kSeeded = 100000;

// Every encoding of one IEEE operand, or of the same recoded to FPLib.
std::function<Vectors()> everyOperand(int wE, int wF, bool fplib) {
  // The captures are copies because the generator runs after this function has returned. Building
  // a row stays cheap, since the vectors are made only when the generator is called.
  return [=] {
    std::vector<Pattern> all = everyEncoding(wE, wF);
    // Recoding starts from the IEEE list, so the FPLib sweep covers the images of IEEE encodings
    // and not every FPLib bit pattern.
    return single(fplib ? recodeToFPLib(all, wE, wF) : all);
  };
}

// The count grows with the square of the encodings: 4096 pairs at (3,2) and 65536 at (4,3), but
// 2^32 at (5,10), which is why that format is seeded in the binary sweeps.
std::function<Vectors()> everyPair(int wE, int wF) {
  return [=] {
    const std::vector<Pattern> all = everyEncoding(wE, wF);
    return pairs(all, all);
  };
}

std::function<Vectors()> seeded(std::vector<Format> inputs, unsigned long seed, std::size_t count = kSeeded) {
  return [=] { return seededVectors(inputs, count, seed); };
}

std::vector<Sweep> unarySweeps() {
  std::vector<Sweep> rows;
  const HarnessOptions absOptions = exactOptions(true, SubnormalOperands::AsValues);
  for (auto [wE, wF] : kSmall)
    for (bool fplib : {false, true}) {
      const Format f = fplib ? Format::fplib(wE, wF) : Format::ieee(wE, wF);
      rows.push_back({std::string("Abs_every_") + (fplib ? "fplib_" : "ieee_") + formatName(wE, wF),
                      [] { return new DMFloatAbs(); }, {f}, {f}, absOptions, everyOperand(wE, wF, fplib)});
    }
  for (auto [wE, wF] : kWide)
    for (bool fplib : {false, true}) {
      const Format f = fplib ? Format::fplib(wE, wF) : Format::ieee(wE, wF);
      // The seed depends on the fraction width alone, 1023 or 1052, so the IEEE and FPLib rows of
      // one width share it.
      rows.push_back({std::string("Abs_seeded_") + (fplib ? "fplib_" : "ieee_") + formatName(wE, wF),
                      [] { return new DMFloatAbs(); }, {f}, {f}, absOptions, seeded({f}, 1000u + static_cast<unsigned>(wF))});
    }

  const HarnessOptions ilogbOptions = exactOptions(false, SubnormalOperands::AsZeros);
  for (auto [wE, wF] : kSmall) {
    // Plain copies are needed because a lambda cannot capture structured bindings before C++20.
    const unsigned e = static_cast<unsigned>(wE), f = static_cast<unsigned>(wF);
    // The result is a signed integer as wide as the exponent field. That suffices because
    // subnormals count as zeros: with wE = 8 normal operands give -126 to 127, while a subnormal
    // at (8,23) could need -149.
    rows.push_back({"ILogB_every_" + formatName(wE, wF), [e, f] { return new DMFloatILogB(e, f); },
                    {Format::ieee(wE, wF)}, {Format::fixed(wE, 0, true)}, ilogbOptions, everyOperand(wE, wF, false)});
  }
  for (auto [wE, wF] : kWide) {
    const unsigned e = static_cast<unsigned>(wE), f = static_cast<unsigned>(wF);
    rows.push_back({"ILogB_seeded_" + formatName(wE, wF), [e, f] { return new DMFloatILogB(e, f); },
                    {Format::ieee(wE, wF)}, {Format::fixed(wE, 0, true)}, ilogbOptions,
                    seeded({Format::ieee(wE, wF)}, 2000u + static_cast<unsigned>(wF))});
  }
  return rows;
}

// The comparison, the four forms of minimum and maximum and the positive
// difference: every pair at (3,2) and (4,3), seeded pairs at (5,10), (8,23)
// and (11,52).
std::vector<Sweep> binarySweeps() {
  struct Core {
    std::string name;
    std::function<DecomposeMathFunc*()> make;
    // Selects a one-bit unsigned output in place of the operand format.
    bool fixedResult;
    HarnessOptions options;
  };
  std::vector<Core> cores;
  const char* relations[] = {"LT", "LE", "EQ", "GE", "GT", "NEQ"};
  // The offset of 2 maps the type code to its name: -2 is LT, 0 is EQ and 3 is NEQ. The order of
  // relations must follow these codes, or rows would carry the wrong name.
  for (int type = -2; type <= 3; ++type)
    cores.push_back({std::string("Compare") + relations[type + 2], [type] { return new DMFloatCompare(8, 23, type); },
                     true, exactOptions(false, SubnormalOperands::AsValues)});
  // Subnormals are on for results too, since the larger of two subnormals is itself subnormal.
  const HarnessOptions minmax = exactOptions(true, SubnormalOperands::AsValues);
  cores.push_back({"Max", [] { return new DMFloatMinMax(8, 23, true, false); }, false, minmax});
  cores.push_back({"Min", [] { return new DMFloatMinMax(8, 23, false, false); }, false, minmax});
  cores.push_back({"MagMax", [] { return new DMFloatMagMax(); }, false, minmax});
  cores.push_back({"MagMin", [] { return new DMFloatMagMin(); }, false, minmax});
  cores.push_back({"Dim", [] { return new DMFloatDim(); }, false, exactOptions(false, SubnormalOperands::AsZeros)});

  std::vector<Sweep> rows;
  // Incremented before each seeded row, so the 11 cores with three formats each use 3001 to 3033.
  // Inserting a core earlier in the list shifts the seeds of all that follow.
  unsigned long seed = 3000;
  for (const Core& c : cores) {
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{3, 2}, {4, 3}}) {
      const Format f = Format::ieee(wE, wF);
      const Format out = c.fixedResult ? Format::fixed(1, 0, false) : f;
      rows.push_back({c.name + "_every_pair_" + formatName(wE, wF), c.make, {f, f}, {out}, c.options, everyPair(wE, wF)});
    }
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
      const Format f = Format::ieee(wE, wF);
      const Format out = c.fixedResult ? Format::fixed(1, 0, false) : f;
      rows.push_back({c.name + "_seeded_" + formatName(wE, wF), c.make, {f, f}, {out}, c.options, seeded({f, f}, ++seed)});
    }
  }
  return rows;
}

// ldexp: every (x, n) at (4,3) with n on signed and unsigned ports of 4 to 8
// bits; seeded at (8,23) and (11,52) with n of 4 to 9 bits.
std::vector<Sweep> ldexpSweeps() {
  std::vector<Sweep> rows;
  const HarnessOptions options = exactOptions(false, SubnormalOperands::AsZeros);
  auto make = [] { return new DMFloatLdExp(); };
  for (bool isSigned : {true, false})
    for (int width = 4; width <= 8; ++width) {
      const Format n = Format::fixed(width, 0, isSigned);
      const std::string suffix = std::string(isSigned ? "signed" : "unsigned") + std::to_string(width);
      rows.push_back({"LdExp_every_4_3_" + suffix, make, {Format::ieee(4, 3), n}, {Format::ieee(4, 3)}, options,
                      [width] {
                        std::vector<Pattern> ns;
                        // These are raw bit patterns, not signed values: on a signed port of 4
                        // bits, 15 stands for -1. Counting from 0 to 2^width - 1 thus covers both
                        // signednesses with the same loop.
                        for (long v = 0; v < (1L << width); ++v) ns.emplace_back(static_cast<simulation::SINT>(v));
                        return pairs(everyEncoding(4, 3), ns);
                      }});
    }
  unsigned long seed = 4000;
  for (auto [wE, wF] : kWide)
    for (bool isSigned : {true, false})
      for (int width : {4, 9}) {
        const Format n = Format::fixed(width, 0, isSigned);
        const Format f = Format::ieee(wE, wF);
        // Eight rows take seeds 4001 to 4008, each with half the default count, 50000 vectors.
        rows.push_back({"LdExp_seeded_" + formatName(wE, wF) + (isSigned ? "_signed" : "_unsigned") +
                            std::to_string(width),
                        make, {f, n}, {f}, options, seeded({f, n}, ++seed, kSeeded / 2)});
      }
  return rows;
}

// GoogleTest needs each name to be unique within an instantiation, so a row's name must include
// whatever sets it apart, such as format, signedness or width.
std::string sweepName(const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); }

// ValuesIn copies the rows, so the temporary vector may go. The prefixes keep the three groups
// apart in test filters.
INSTANTIATE_TEST_SUITE_P(Unary, FPCoreSweep, ::testing::ValuesIn(unarySweeps()), sweepName);
INSTANTIATE_TEST_SUITE_P(Binary, FPCoreSweep, ::testing::ValuesIn(binarySweeps()), sweepName);
INSTANTIATE_TEST_SUITE_P(LdExp, FPCoreSweep, ::testing::ValuesIn(ldexpSweeps()), sweepName);

} // namespace
