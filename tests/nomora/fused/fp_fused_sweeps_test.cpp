// The datapaths of the fused add/subtract, minimum and maximum, comparison
// and multifunction cores against their own Function through the core
// harness: every operand combination of the small formats, the significand
// and exponent sweeps of the add/subtract at (5,10), and seeded vectors with
// the special classes of the wide formats. Each row is a test case of its
// own, so CTest runs them in parallel; the large runs go through the
// harness in chunks, so that no run holds all its vectors at once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core_table.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "nomora/fused/hw_fp_fused_multifunction.h"

namespace fused_sweeps_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

// The vectors [begin, end) of a sweep.
using Chunk = std::function<Vectors(std::size_t begin, std::size_t end)>;
struct Source {
  std::size_t count = 0;
  Chunk chunk;
};

// The vectors are made when the case runs, not when the cases are listed.
struct Sweep {
  std::string name;
  CoreHarness::CoreFactory core;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  HarnessOptions options;
  std::function<Source()> source;
  // How many results the model marks as not produced.
  std::function<std::size_t(const Vectors&)> skips;
};

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.name; }

class FPFusedSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPFusedSweep, DatapathEqualsFunction) {
  const Sweep& s = GetParam();
  const Source source = s.source();
  HarnessOptions options = s.options;
  options.allowedSkips = source.count * s.outputs.size();
  CoreHarness harness(s.core, s.inputs, s.outputs, options);
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  std::size_t checked = 0, skipped = 0, expectedSkips = 0;
  for (std::size_t begin = 0; begin < source.count; begin += kChunk) {
    const Vectors vectors = source.chunk(begin, std::min(source.count, begin + kChunk));
    const HarnessReport report = harness.run(vectors);
    ASSERT_TRUE(report.passed()) << s.name << " from vector " << begin << ": " << report.describe();
    checked += report.checked;
    skipped += report.skipped;
    if (s.skips) expectedSkips += s.skips(vectors);
  }
  EXPECT_EQ(checked, source.count);
  EXPECT_EQ(skipped, expectedSkips);
}

std::string formatName(int wE, int wF) { return std::to_string(wE) + "_" + std::to_string(wF); }

HarnessOptions harnessOptions(bool subnormals, std::vector<Comparison> comparisons) {
  HarnessOptions options;
  options.subnormals = subnormals;
  options.subnormalOperands = subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  options.comparisons = std::move(comparisons);
  return options;
}

// Every combination of the lists, the first list varying fastest.
std::function<Source()> everyCombination(std::vector<std::vector<Pattern>> lists) {
  // Shared, so that the copies the test framework makes of a row at start-up
  // copy no patterns.
  auto shared = std::make_shared<const std::vector<std::vector<Pattern>>>(std::move(lists));
  return [shared] {
    std::size_t count = 1;
    for (const auto& list : *shared) count *= list.size();
    return Source{count, [shared](std::size_t begin, std::size_t end) {
                    Vectors out;
                    out.reserve(end - begin);
                    for (std::size_t n = begin; n < end; ++n) {
                      std::vector<Pattern> v;
                      v.reserve(shared->size());
                      std::size_t rest = n;
                      for (const std::vector<Pattern>& list : *shared) {
                        v.push_back(list[rest % list.size()]);
                        rest /= list.size();
                      }
                      out.push_back(std::move(v));
                    }
                    return out;
                  }};
  };
}

// The vectors a function makes, in slices.
std::function<Source()> madeBy(std::function<Vectors()> make) {
  return [make] {
    auto shared = std::make_shared<Vectors>(make());
    return Source{shared->size(), [shared](std::size_t begin, std::size_t end) {
                    return Vectors(shared->begin() + static_cast<std::ptrdiff_t>(begin),
                                   shared->begin() + static_cast<std::ptrdiff_t>(end));
                  }};
  };
}

std::function<Source()> seeded(std::vector<Format> inputs, std::size_t count, unsigned long seed) {
  return madeBy([=] { return seededVectors(inputs, count, seed); });
}

std::vector<Pattern> integers(long count) {
  std::vector<Pattern> out;
  for (long v = 0; v < count; ++v) out.emplace_back(static_cast<simulation::SINT>(v));
  return out;
}

// ---------------------------------------------------------------- the fused add/subtract

struct AddSubForm {
  std::string name;
  bool faithful;
  bool fplib;
};

const std::vector<AddSubForm> kAddSubForms{
    {"Round", false, false}, {"Faithful", true, false}, {"RoundFPLib", false, true}, {"FaithfulFPLib", true, true}};

Sweep addSubSweep(const AddSubForm& form, int wE, int wF, const std::string& what, std::function<Source()> source) {
  const Format in = Format::ieee(wE, wF);
  const Format out = form.fplib ? Format::fplib(wE, wF) : in;
  const Comparison comparison = form.faithful ? Comparison::Faithful() : Comparison::Exact();
  const bool faithful = form.faithful;
  return {"AddSub" + form.name + "_" + what + "_" + formatName(wE, wF),
          [wE, wF, faithful] { return new DMFloatFusedAddSub(static_cast<unsigned>(wE), static_cast<unsigned>(wF), faithful); },
          {in, in},
          {out, out},
          harnessOptions(false, {comparison, comparison}),
          std::move(source),
          {}};
}

// The significands of the exponent sweep: zero and all-ones fractions, one
// unit above and below the middle and the ends, and patterns that leave
// bits at the guard, rounding and sticky places after the shifts around
// the clamp.
std::vector<unsigned long> sweepFractions(int wF) {
  const unsigned long ones = (1ul << wF) - 1;
  const unsigned long half = 1ul << (wF - 1);
  return {0, 1, 2, 3, half - 1, half, half + 1, ones - 1, ones, 0x155ul & ones, 0x2AAul & ones};
}

std::vector<Sweep> addSubSweeps() {
  std::vector<Sweep> rows;
  unsigned long seed = 5100;
  for (const AddSubForm& form : kAddSubForms) {
    // Every operand pair at (4,3) and (5,4).
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{4, 3}, {5, 4}})
      rows.push_back(addSubSweep(form, wE, wF, "every_pair", everyCombination({everyEncoding(wE, wF), everyEncoding(wE, wF)})));
    // Seeded pairs with the special classes.
    const Format single = Format::ieee(8, 23), dbl = Format::ieee(11, 52);
    rows.push_back(addSubSweep(form, 8, 23, "seeded", seeded({single, single}, 100000, ++seed)));
    rows.push_back(addSubSweep(form, 11, 52, "seeded", seeded({dbl, dbl}, 20000, ++seed)));
  }
  // At (5,10): all 2^20 significand pairs at exponents 15 and 14 (every
  // cancellation and rounding case of a difference of one), both signs of y
  // through the two results; and every exponent pair for a table of
  // significands, y of both signs.
  for (const AddSubForm& form : {kAddSubForms[0], kAddSubForms[1]}) {
    std::vector<Pattern> xs, ys;
    for (unsigned long f = 0; f < (1ul << 10); ++f) {
      xs.push_back(ieeePattern(5, 10, false, 15, f));
      ys.push_back(ieeePattern(5, 10, false, 14, f));
    }
    rows.push_back(addSubSweep(form, 5, 10, "every_significand_pair", everyCombination({xs, ys})));
    std::vector<Pattern> exs, eys;
    for (unsigned long e = 0; e < 32; ++e)
      for (unsigned long f : sweepFractions(10)) {
        exs.push_back(ieeePattern(5, 10, false, e, f));
        for (bool negative : {false, true}) eys.push_back(ieeePattern(5, 10, negative, e, f));
      }
    rows.push_back(addSubSweep(form, 5, 10, "every_exponent_pair", everyCombination({exs, eys})));
  }
  return rows;
}

// ---------------------------------------------------------------- minimum and maximum

std::vector<Sweep> minMaxSweeps() {
  std::vector<Sweep> rows;
  const Format select = Format::fixed(1, 0, false);
  unsigned long seed = 5200;
  for (bool magnitude : {false, true}) {
    const std::string name = magnitude ? "MinMaxMagnitude" : "MinMax";
    auto make = [magnitude] { return new DMFloatFusedMinMax(8, 23, magnitude); };
    const Format f = Format::ieee(4, 3);
    rows.push_back({name + "_every_pair_both_selects_4_3", make, {f, f, select}, {f},
                    harnessOptions(true, {Comparison::Exact()}),
                    everyCombination({everyEncoding(4, 3), everyEncoding(4, 3), integers(2)}), {}});
    for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
      const Format g = Format::ieee(wE, wF);
      rows.push_back({name + "_seeded_" + formatName(wE, wF), make, {g, g, select}, {g},
                      harnessOptions(true, {Comparison::Exact()}), seeded({g, g, select}, 100000, ++seed), {}});
    }
  }
  return rows;
}

// ---------------------------------------------------------------- the comparison

// Selects 6 and 7 name no relation: the model marks them.
std::size_t selectsPastFive(const Vectors& vectors) {
  std::size_t n = 0;
  for (const auto& v : vectors) n += mpz_cmp_ui(v[2].get(), 5) > 0 ? 1 : 0;
  return n;
}

std::vector<Sweep> compareSweeps() {
  std::vector<Sweep> rows;
  const Format select = Format::fixed(3, 0, false);
  const Format bit = Format::fixed(1, 0, false);
  auto make = [] { return new DMFloatCompareFused(); };
  const Format f = Format::ieee(4, 3);
  rows.push_back({"Compare_every_pair_every_select_4_3", make, {f, f, select}, {bit},
                  harnessOptions(true, {Comparison::Exact()}),
                  everyCombination({everyEncoding(4, 3), everyEncoding(4, 3), integers(8)}), selectsPastFive});
  unsigned long seed = 5300;
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
    const Format g = Format::ieee(wE, wF);
    rows.push_back({"Compare_seeded_" + formatName(wE, wF), make, {g, g, select}, {bit},
                    harnessOptions(true, {Comparison::Exact()}), seeded({g, g, select}, 100000, ++seed),
                    selectsPastFive});
  }
  return rows;
}

// ---------------------------------------------------------------- the multifunction unit

// Whether an opcode (and select) produces the floating-point result: the
// minimum family, the clamp and the select of x, y or z; the flag: the
// comparisons.
bool producesResult(unsigned long opcode, unsigned long select) {
  return opcode <= 3 || opcode == 11 || (opcode == 10 && select <= 2);
}
bool producesFlag(unsigned long opcode) { return opcode >= 4 && opcode <= 9; }

// The results the vectors' opcodes (and selects) leave unproduced, which the
// model marks.
std::size_t unproduced(const Vectors& vectors) {
  std::size_t n = 0;
  for (const auto& v : vectors) {
    const unsigned long opcode = mpz_get_ui(v[4].get()), select = mpz_get_ui(v[3].get());
    n += (producesResult(opcode, select) ? 0 : 1) + (producesFlag(opcode) ? 0 : 1);
  }
  return n;
}

// x, y and z each from the special classes (z cycling through them as x
// and y run over every pair), then random operands; opcode and select
// cycle through every value.
Vectors multiFunctionVectors(int wE, int wF, std::size_t count, unsigned long seed) {
  const Format f = Format::ieee(wE, wF);
  const std::vector<Pattern> specials = allSpecialPatterns(wE, wF);
  Vectors out;
  std::size_t k = 0;
  for (const Pattern& x : specials)
    for (const Pattern& y : specials) {
      out.push_back({x, y, specials[(k * 7) % specials.size()], Pattern(static_cast<simulation::SINT>(k % 4)),
                     Pattern(static_cast<simulation::SINT>((k / 4) % 16))});
      ++k;
    }
  const Vectors random = seededVectors({f, f, f, Format::fixed(2, 0, false), Format::fixed(4, 0, false)}, count, seed);
  // seededVectors leads with the special pairs of x and y: keep only its
  // random part.
  out.insert(out.end(), random.end() - static_cast<std::ptrdiff_t>(count), random.end());
  return out;
}

std::vector<Sweep> multiFunctionSweeps() {
  std::vector<Sweep> rows;
  const Format sel = Format::fixed(2, 0, false);
  const Format op = Format::fixed(4, 0, false);
  const Format bit = Format::fixed(1, 0, false);
  // Every x, y, z and select at (3,2), one case per opcode.
  for (long opcode = 0; opcode < 16; ++opcode) {
    const Format f = Format::ieee(3, 2);
    rows.push_back({"MultiFunction_every_vector_opcode" + std::to_string(opcode) + "_3_2",
                    [] { return new DMFloatFusedMultiFunction(3, 2); }, {f, f, f, sel, op}, {f, bit},
                    harnessOptions(true, {Comparison::Exact(), Comparison::Exact()}),
                    everyCombination({everyEncoding(3, 2), everyEncoding(3, 2), everyEncoding(3, 2), integers(4),
                                      {Pattern(static_cast<simulation::SINT>(opcode))}}),
                    unproduced});
  }
  unsigned long seed = 5400;
  for (auto [wE, wF, count] : std::vector<std::tuple<int, int, std::size_t>>{{5, 10, 100000}, {8, 23, 100000}, {11, 52, 20000}}) {
    const Format f = Format::ieee(wE, wF);
    const unsigned e = static_cast<unsigned>(wE), w = static_cast<unsigned>(wF);
    const unsigned long s = ++seed;
    rows.push_back({"MultiFunction_seeded_" + formatName(wE, wF), [e, w] { return new DMFloatFusedMultiFunction(e, w); },
                    {f, f, f, sel, op}, {f, bit}, harnessOptions(true, {Comparison::Exact(), Comparison::Exact()}),
                    madeBy([=, wE = wE, wF = wF, count = count] { return multiFunctionVectors(wE, wF, count, s); }),
                    unproduced});
  }
  return rows;
}

// The outputs an opcode does not produce are zeros, and so are the
// comparison's selects 6 and 7, over seeded operands with the special
// classes (the harness skips these results).
TEST(FPFusedUnproduced, OutputsAreZeros) {
  const Format h = Format::ieee(5, 10);
  {
    CoreHarness harness([] { return new DMFloatFusedMultiFunction(); }, {h, h, h, Format::fixed(2, 0, false), Format::fixed(4, 0, false)}, {h, Format::fixed(1, 0, false)}, harnessOptions(true, {}));
    mqx::Evaluator& ev = harness.evaluator();
    const Vectors vectors = seededVectors({h, h, h, Format::fixed(2, 0, false), Format::fixed(4, 0, false)}, 20000, 41);
    std::size_t checked = 0;
    for (const auto& v : vectors) {
      const unsigned long opcode = mpz_get_ui(v[4].get()), select = mpz_get_ui(v[3].get());
      for (std::size_t i = 0; i < v.size(); ++i) ev.setInput(static_cast<int>(i), v[i].get());
      ev.evaluate();
      const bool floatProduced = producesResult(opcode, select);
      const bool flagProduced = producesFlag(opcode);
      if (!floatProduced) {
        ASSERT_EQ(mpz_sgn(ev.output(0)), 0) << opcode << "/" << select;
      }
      if (!flagProduced) {
        ASSERT_EQ(mpz_sgn(ev.output(1)), 0) << opcode;
      }
      checked += (floatProduced ? 0 : 1) + (flagProduced ? 0 : 1);
    }
    EXPECT_GT(checked, vectors.size() / 2);
  }
  CoreHarness harness([] { return new DMFloatCompareFused(); }, {h, h, Format::fixed(3, 0, false)}, {Format::fixed(1, 0, false)}, harnessOptions(true, {}));
  mqx::Evaluator& ev = harness.evaluator();
  for (const auto& v : seededVectors({h, h}, 5000, 42))
    for (long s : {6, 7}) {
      ev.setInput(0, v[0].get());
      ev.setInput(1, v[1].get());
      ev.setInput(2, s);
      ev.evaluate();
      ASSERT_EQ(mpz_sgn(ev.output(0)), 0) << bitsText(v[0], 16) << " " << bitsText(v[1], 16) << " s=" << s;
    }
}

std::string sweepName(const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(AddSub, FPFusedSweep, ::testing::ValuesIn(addSubSweeps()), sweepName);
INSTANTIATE_TEST_SUITE_P(MinMax, FPFusedSweep, ::testing::ValuesIn(minMaxSweeps()), sweepName);
INSTANTIATE_TEST_SUITE_P(Compare, FPFusedSweep, ::testing::ValuesIn(compareSweeps()), sweepName);
INSTANTIATE_TEST_SUITE_P(MultiFunction, FPFusedSweep, ::testing::ValuesIn(multiFunctionSweeps()), sweepName);

} // namespace fused_sweeps_test
