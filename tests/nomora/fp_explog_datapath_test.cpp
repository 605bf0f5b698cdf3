// The datapaths of e^x, 2^x, 10^x, ln, log2 and log10: every encoding at
// (5,10) and seeded sweeps at (8,23) and (11,52), with and without subnormal
// handling, IEEE and FPLib ports, each within the bound stated next to its
// row; named rows at the thresholds; the table requests at every class
// bound; units made by their block types' factories; and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core_table.h"
#include "factory_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "nomora/hw_fp_exp.h"
#include "nomora/hw_fp_exp10.h"
#include "nomora/hw_fp_exp2.h"
#include "nomora/hw_fp_log10.h"
#include "nomora/hw_fp_log2.h"
#include "nomora/hw_fp_loge.h"
#include "nomora/hw_fxp_table_generator.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// ---------------------------------------------------------------- the cores and their bounds

struct DatapathCore {
  std::string name;
  std::function<DecomposeMathFunc*(unsigned, unsigned)> make;
  // The bound held at (5,10), (8,23) and (11,52); 0 stands for Faithful.
  unsigned long ulpsHalf, ulpsSingle, ulpsDouble;
  // The table requests of each of the seven fraction-width classes.
  std::vector<std::vector<TabGenParams>> requests;
};

using Requests = std::vector<std::vector<TabGenParams>>;

// One request per class, or two records side by side.
Requests once(const std::vector<TabGenParams>& column) {
  Requests r;
  for (const TabGenParams& p : column)
    r.push_back({p});
  return r;
}
Requests paired(const std::vector<TabGenParams>& first, const std::vector<TabGenParams>& second) {
  Requests r;
  for (std::size_t k = 0; k < first.size(); ++k)
    r.push_back({first[k], second[k]});
  return r;
}

const std::vector<TabGenParams> kFaithful{{10, 11, 1}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2},
                                          {35, 36, 3}, {44, 45, 4}, {52, 53, 5}};
const std::vector<TabGenParams> kThreeMore{{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                           {35, 38, 3}, {44, 47, 4}, {52, 55, 4}};
const std::vector<TabGenParams> kTwoMore{{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                         {35, 37, 3}, {44, 46, 4}, {52, 54, 5}};
const std::vector<TabGenParams> kTwoMoreDegree4{{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                                {35, 37, 3}, {44, 46, 4}, {52, 54, 4}};

const std::vector<DatapathCore>& datapathCores() {
  // e^x and 2^x truncate a polynomial value that is itself within about an
  // ulp: two ulps (2^x at (5,10) holds one). 10^x rounds at a guard bit a
  // value that carries the polynomial's and the reduction's errors: two,
  // and three in the double-precision exponent range, where a tiny negative
  // x (result just below 1, in the binade of the halved ulp) adds the
  // argument's cut, ln 10 times over, to both. The logarithms keep two
  // bits of the polynomial's value beyond the scheme's cut (a sum below 1/2
  // in magnitude would find the cut at its rounding bit): ln and log2 are
  // faithful on every checked vector, log10, whose e log10 2 and polynomial
  // terms both carry a cut, within one ulp.
  static const std::vector<DatapathCore> cores{
      {"Exp", [](unsigned e, unsigned f) { return new DMFloatExpE(e, f, true); }, 2, 2, 2, once(kFaithful)},
      {"Exp2", [](unsigned e, unsigned f) { return new DMFloatExp2(e, f); }, 1, 2, 2, once(kFaithful)},
      {"Exp10", [](unsigned e, unsigned f) { return new DMFloatExp10(e, f); }, 2, 2, 3, once(kFaithful)},
      {"Log", [](unsigned e, unsigned f) { return new DMFloatLoge(e, f, true); }, 0, 0, 0,
       paired(kThreeMore, kThreeMore)},
      {"Log2", [](unsigned e, unsigned f) { return new DMFloatLog2(e, f); }, 0, 0, 0, paired(kTwoMore, kTwoMore)},
      {"Log10", [](unsigned e, unsigned f) { return new DMFloatLog10(e, f); }, 1, 1, 1,
       paired(kTwoMoreDegree4, kThreeMore)},
  };
  return cores;
}

Comparison boundOf(unsigned long ulps) { return ulps == 0 ? Comparison::Faithful() : Comparison::Ulps(ulps); }

HarnessOptions datapathOptions(unsigned long ulps, bool subnormals) {
  HarnessOptions options = coreOptions(false, subnormals);
  options.comparisons = {boundOf(ulps)};
  return options;
}

// ---------------------------------------------------------------- every encoding at (5,10)

struct HalfRow {
  std::string name;
  const DatapathCore* core;
  bool subnormals;
  Format input, output;
};

void PrintTo(const HalfRow& r, std::ostream* os) { *os << r.name; }

class ExpLogHalfPrecision : public ::testing::TestWithParam<HalfRow> {};

TEST_P(ExpLogHalfPrecision, EveryEncoding) {
  const HalfRow& r = GetParam();
  CoreHarness harness([&] { return r.core->make(5, 10); }, {r.input}, {r.output},
                      datapathOptions(r.core->ulpsHalf, r.subnormals));
  std::vector<Pattern> encodings = everyEncoding(5, 10);
  if (r.input.kind == Format::FPLIB)
    encodings = recodeToFPLib(encodings, 5, 10);
  const HarnessReport report = harness.run(single(encodings));
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, encodings.size());
}

std::vector<HalfRow> halfRows() {
  std::vector<HalfRow> rows;
  const Format ieee = kHalf, fplib = Format::fplib(5, 10);
  for (const DatapathCore& c : datapathCores()) {
    rows.push_back({c.name + "_ieee_flush", &c, false, ieee, ieee});
    rows.push_back({c.name + "_ieee_subnormals", &c, true, ieee, ieee});
    rows.push_back({c.name + "_ieee_subnormals_fplib_out", &c, true, ieee, fplib});
    rows.push_back({c.name + "_fplib_in", &c, false, fplib, ieee});
    rows.push_back({c.name + "_fplib_both", &c, false, fplib, fplib});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, ExpLogHalfPrecision, ::testing::ValuesIn(halfRows()),
                         [](const ::testing::TestParamInfo<HalfRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- seeded sweeps

// count operands: half seeded patterns over all exponents (after the
// special classes), half with exponents up to the core's band (where the
// exponentials neither overflow nor underflow; every exponent for the
// logarithms), random fractions and signs.
Vectors sweepVectors(const Format& f, std::size_t count, unsigned long seed, bool logarithm) {
  Vectors vectors = seededVectors({f}, count / 2, seed);
  std::mt19937_64 random(seed * 7 + 1);
  const long bias = (1L << (f.wE - 1)) - 1;
  const long top = logarithm ? (1L << f.wE) - 2 : bias + f.wE;
  for (std::size_t n = 0; n < count / 2; ++n) {
    const unsigned long e = static_cast<unsigned long>(random() % static_cast<unsigned long>(top + 1));
    mpz_class fraction;
    for (int b = 0; b < f.wF; b += 32)
      fraction = (fraction << 32) + static_cast<unsigned long>(random() & 0xffffffffu);
    fraction &= (mpz_class(1) << f.wF) - 1;
    vectors.push_back({ieeePattern(f.wE, f.wF, (random() & 1) != 0 && !logarithm, e, fraction)});
  }
  return vectors;
}

struct SweepRow {
  std::string name;
  const DatapathCore* core;
  Format format;
  bool subnormals;
  std::size_t count;
  unsigned long seed;
};

void PrintTo(const SweepRow& r, std::ostream* os) { *os << r.name; }

class ExpLogSweeps : public ::testing::TestWithParam<SweepRow> {};

TEST_P(ExpLogSweeps, WithinTheBound) {
  const SweepRow& r = GetParam();
  const unsigned long ulps = r.format == kSingle ? r.core->ulpsSingle : r.core->ulpsDouble;
  const unsigned e = static_cast<unsigned>(r.format.wE), f = static_cast<unsigned>(r.format.wF);
  CoreHarness harness([&] { return r.core->make(e, f); }, {r.format}, {r.format}, datapathOptions(ulps, r.subnormals));
  const Vectors vectors = sweepVectors(r.format, r.count, r.seed, r.core->name.rfind("Log", 0) == 0);
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

// 100,000 values at (8,23) and 20,000 at (11,52) per core, in parts of
// 25,000 and 10,000 that CTest runs side by side; the parts alternate
// between subnormal handling off and on.
std::vector<SweepRow> sweepRows() {
  std::vector<SweepRow> rows;
  for (const DatapathCore& c : datapathCores()) {
    for (unsigned long part = 0; part < 4; ++part)
      rows.push_back({c.name + "_8_23_part" + std::to_string(part), &c, kSingle, part % 2 == 1, 25000, 101 + part});
    for (unsigned long part = 0; part < 2; ++part)
      rows.push_back({c.name + "_11_52_part" + std::to_string(part), &c, kDouble, part % 2 == 1, 10000, 201 + part});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, ExpLogSweeps, ::testing::ValuesIn(sweepRows()),
                         [](const ::testing::TestParamInfo<SweepRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- named rows

class ExpLogSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(ExpLogSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> expLogSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanS = canonicalNaN(8, 23);
  for (const DatapathCore& c : datapathCores()) {
    const bool logarithm = c.name.rfind("Log", 0) == 0;
    for (bool subnormals : {false, true}) {
      const std::string mode = subnormals ? "_subnormals" : "_flush";
      auto row = [&](const std::string& what, Pattern x, Pattern r) {
        rows.push_back({c.name + mode + "_" + what,
                        [make = c.make] { return make(8, 23); },
                        {kSingle},
                        kSingle,
                        {x},
                        r,
                        datapathOptions(c.ulpsSingle, subnormals)});
      };
      if (!logarithm) {
        // A zero operand gives +1 (also -0, and a subnormal the flush counts
        // as zero).
        row("p0", patternOf(0.0f), patternOf(1.0f));
        row("m0", patternOf(-0.0f), patternOf(1.0f));
        if (!subnormals) {
          row("sub", patternOf(sub), patternOf(1.0f));
          row("msub", patternOf(-sub), patternOf(1.0f));
        }
        row("inf", patternOf(inf), patternOf(inf));
        row("minf", patternOf(-inf), patternOf(0.0f));
        row("NaN", ieeePattern(8, 23, true, 255, 0x155555), nanS);
        // |x| at 2^(wE+1) and above: certain overflow or underflow.
        row("two_9", patternOf(512.0f), patternOf(inf));
        row("mtwo_9", patternOf(-512.0f), patternOf(0.0f));
        row("max", patternOf(std::numeric_limits<float>::max()), patternOf(inf));
        row("mmax", patternOf(-std::numeric_limits<float>::max()), patternOf(0.0f));
      } else {
        row("one", patternOf(1.0f), patternOf(0.0f));
        row("p0", patternOf(0.0f), patternOf(-inf));
        row("m0", patternOf(-0.0f), patternOf(-inf));
        row("inf", patternOf(inf), patternOf(inf));
        row("minf", patternOf(-inf), nanS);
        row("mone", patternOf(-1.0f), nanS);
        row("mmax", patternOf(-std::numeric_limits<float>::max()), nanS);
        row("NaN", ieeePattern(8, 23, true, 255, 0x155555), nanS);
        // A subnormal x: -infinity when counted as zero; with subnormal
        // handling a finite result, NaN for a negative one.
        if (!subnormals) {
          row("sub", patternOf(sub), patternOf(-inf));
          row("msub", patternOf(-sub), patternOf(-inf));
        } else {
          row("msub", patternOf(-sub), nanS);
        }
      }
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ExpLogSpecialRows, ::testing::ValuesIn(expLogSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// Operands named by where they lie, each within the core's bound: the
// overflow and underflow thresholds, values where k changes, results across
// the subnormal range, 10^x whose rounding carries into the exponent.
struct NamedValues {
  std::string core;
  std::vector<double> xs;
};

TEST(ExpLogNamedValues, WithinTheBound) {
  const double ln2 = std::log(2.0), log102 = std::log10(2.0);
  std::vector<double> nearMultiples;
  for (int k = -160; k <= 130; k += 7)
    for (double c : {ln2, log102, 1.0})
      for (double d : {-1e-7, -1e-9, 0.0, 1e-9, 1e-7})
        nearMultiples.push_back(k * c + d);
  const std::vector<NamedValues> table{
      {"Exp",
       {88.72283172607422, 88.7228393554687, 88.72284, 89.0, -87.33654, -87.3365, -88.0, -100.0, -103.27893, -103.97,
        -104.0, 127.9, -127.9, 1e-8, -1e-8, 0.5, -0.5, 0.6931471805599453, -0.6931471805599453}},
      {"Exp2",
       {127.0, 127.99999, 128.0, -126.0, -126.5, -127.0, -140.3, -149.0, -149.5, -150.0, 1e-8, -1e-8, 0.5,
        -0.99999994}},
      {"Exp10",
       {38.0, 38.5318, 38.53184, 39.0, -37.9, -38.0, -40.5, -44.85, -45.0, -46.0, 1.0, 2.0, 3.0, 0.99999994, 1.9999999,
        -0.30103, 0.30103, 1e-8, -1e-8}},
  };
  for (const NamedValues& n : table) {
    const DatapathCore* core = nullptr;
    for (const DatapathCore& c : datapathCores())
      if (c.name == n.core)
        core = &c;
    ASSERT_NE(core, nullptr);
    std::vector<double> xs = n.xs;
    xs.insert(xs.end(), nearMultiples.begin(), nearMultiples.end());
    Vectors vectors;
    for (double x : xs) {
      const float f = static_cast<float>(x);
      vectors.push_back({patternOf(f)});
      vectors.push_back({patternOf(std::nextafter(f, 1000.0f))});
      vectors.push_back({patternOf(std::nextafter(f, -1000.0f))});
    }
    for (bool subnormals : {false, true}) {
      CoreHarness harness([&] { return core->make(8, 23); }, {kSingle}, {kSingle},
                          datapathOptions(core->ulpsSingle, subnormals));
      const HarnessReport report = harness.run(vectors);
      EXPECT_TRUE(report.passed()) << n.core << (subnormals ? " with" : " without")
                                   << " subnormals: " << report.describe();
    }
  }
}

// 2^k is exact for every integer k of the range, subnormal results
// included; and log2 of every power of two is its exponent exactly.
TEST(ExpLogNamedValues, PowersOfTwoExactly) {
  for (bool subnormals : {false, true}) {
    HarnessOptions options = datapathOptions(0, subnormals);
    options.comparisons = {Comparison::Exact()};
    CoreHarness harness([] { return new DMFloatExp2(8, 23); }, {kSingle}, {kSingle}, options);
    Vectors vectors;
    for (int k = subnormals ? -149 : -126; k <= 127; ++k)
      vectors.push_back({patternOf(static_cast<float>(k))});
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    CoreHarness log2([] { return new DMFloatLog2(8, 23); }, {kSingle}, {kSingle}, options);
    Vectors powers;
    for (int k = subnormals ? -149 : -126; k <= 127; ++k)
      powers.push_back({patternOf(std::ldexp(1.0f, k))});
    const HarnessReport logReport = log2.run(powers);
    EXPECT_TRUE(logReport.passed()) << logReport.describe();
    EXPECT_EQ(logReport.checked, powers.size());
  }
}

// The logarithms at named operands, within their bounds: [1/2, 1) and 1/2,
// the values around 1, the largest finite x, subnormals with subnormal
// handling.
TEST(ExpLogNamedValues, LogarithmOperands) {
  std::vector<float> xs{0.5f,
                        0.75f,
                        0.99999994f,
                        1.0000001f,
                        0.9990234f,
                        1.0019531f,
                        2.0f,
                        0.25f,
                        3.0f,
                        10.0f,
                        100.0f,
                        0.1f,
                        std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::denorm_min(),
                        1e-40f,
                        5.877e-39f};
  for (int k = 1; k < 64; ++k) {
    xs.push_back(1.0f + static_cast<float>(k) * 0x1p-23f);
    xs.push_back(1.0f - static_cast<float>(k) * 0x1p-24f);
  }
  Vectors vectors;
  for (float x : xs)
    vectors.push_back({patternOf(x)});
  for (const DatapathCore& c : datapathCores()) {
    if (c.name.rfind("Log", 0) != 0)
      continue;
    for (bool subnormals : {false, true}) {
      CoreHarness harness([&] { return c.make(8, 23); }, {kSingle}, {kSingle},
                          datapathOptions(c.ulpsSingle, subnormals));
      const HarnessReport report = harness.run(vectors);
      EXPECT_TRUE(report.passed()) << c.name << (subnormals ? " with" : " without")
                                   << " subnormals: " << report.describe();
    }
  }
}

// ---------------------------------------------------------------- table requests

std::vector<TabGenParams> tableRequestsOf(const CModel& model) {
  std::vector<TabGenParams> requests;
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (auto* math = dynamic_cast<const CMathFunc*>(unit))
      if (auto* table = dynamic_cast<const DMFxPTableGenerator*>(math->GetCore()))
        requests.insert(requests.end(), table->m_params.begin(), table->m_params.end());
  return requests;
}

// At both sides of every class bound the made model's table unit carries
// the core's request, and the core keeps its bound there.
TEST(ExpLogTableRequests, EveryClassBound) {
  auto classOf = [](int wF) {
    const int bounds[] = {10, 17, 23, 26, 35, 44};
    for (int k = 0; k < 6; ++k)
      if (wF <= bounds[k])
        return k;
    return 6;
  };
  for (const DatapathCore& c : datapathCores()) {
    for (int wF : {10, 11, 17, 18, 23, 24, 26, 27, 35, 36, 44, 45, 52}) {
      const int wE = wF <= 27 ? 8 : 11;
      const Format f = Format::ieee(wE, wF);
      CoreHarness harness([&] { return c.make(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); }, {f}, {f},
                          datapathOptions(wE == 8 ? c.ulpsSingle : c.ulpsDouble, false));
      const std::vector<TabGenParams> requests = tableRequestsOf(harness.model());
      const std::vector<TabGenParams>& expected = c.requests[static_cast<std::size_t>(classOf(wF))];
      EXPECT_EQ(requests, expected) << c.name << " at wF " << wF;
      const HarnessReport report =
          harness.run(sweepVectors(f, 400, 300 + static_cast<unsigned long>(wF), c.name.rfind("Log", 0) == 0));
      EXPECT_TRUE(report.passed()) << c.name << " at wF " << wF << ": " << report.describe();
    }
  }
}

} // namespace

namespace {

// ---------------------------------------------------------------- VHDL

class ExpLogGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(ExpLogGhdl, BenchPasses) {
  const GhdlRow& r = GetParam();
  CoreHarness harness(r.core, r.inputs, {r.output}, at300MHz(r.options));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, 401);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  EXPECT_GT(run.checked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ExpLogGhdl,
    ::testing::Values(
        GhdlRow{"Exp_subnormals_8_23",
                [] { return new DMFloatExpE(8, 23, true); },
                {kSingle},
                kSingle,
                datapathOptions(2, true)},
        GhdlRow{"Exp10_fplib_out_5_10",
                [] { return new DMFloatExp10(5, 10); },
                {kHalf},
                Format::fplib(5, 10),
                datapathOptions(2, false)},
        GhdlRow{
            "Log_11_52", [] { return new DMFloatLoge(11, 52, true); }, {kDouble}, kDouble, datapathOptions(0, false)},
        GhdlRow{
            "Log2_subnormals_5_10", [] { return new DMFloatLog2(5, 10); }, {kHalf}, kHalf, datapathOptions(0, true)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace

namespace {

// ---------------------------------------------------------------- units of the block types

// A unit made by its block type's factory (the core built from the
// block's widths, its enable on the constant-one net) runs through the
// harness within the core's bound and gives the directly built core's bits.
TEST(ExpLogFactories, UnitsOfTheBlockTypes) {
  struct Case {
    const vorsk::StaticString* type;
    std::string core;
  };
  const std::vector<Case> cases{{&vorsk::A_EXP_BLOCK, "Exp"},     {&vorsk::A_EXP2_BLOCK, "Exp2"},
                                {&vorsk::A_EXP10_BLOCK, "Exp10"}, {&vorsk::A_LOG_BLOCK, "Log"},
                                {&vorsk::A_LOG2_BLOCK, "Log2"},   {&vorsk::A_LOG10_BLOCK, "Log10"}};
  const Vectors vectors = sweepVectors(kSingle, 2000, 451, false);
  for (const Case& c : cases) {
    const DatapathCore* core = nullptr;
    for (const DatapathCore& d : datapathCores())
      if (d.name == c.core)
        core = &d;
    ASSERT_NE(core, nullptr);
    FactoryBench bench;
    vorsk::Block* block = bench.block("b" + c.core, *c.type, {{"i0", single()}}, {{"out", single()}});
    CoreHarness made(
        [&](CModel* model) -> CFuncUnit* {
          return mqx::testing::runFactory(bench.factory(*c.type), *block, model, "dut").unit;
        },
        {kSingle}, {kSingle}, datapathOptions(core->ulpsSingle, false));
    const HarnessReport report = made.run(vectors);
    EXPECT_TRUE(report.passed()) << c.core << ": " << report.describe();
    CoreHarness direct([&] { return core->make(8, 23); }, {kSingle}, {kSingle},
                       datapathOptions(core->ulpsSingle, false));
    for (std::size_t n = 0; n < vectors.size(); n += 7) {
      made.evaluator().setInput(0, vectors[n][0].get());
      direct.evaluator().setInput(0, vectors[n][0].get());
      made.evaluator().evaluate();
      direct.evaluator().evaluate();
      ASSERT_EQ(mpz_cmp(made.evaluator().output(0), direct.evaluator().output(0)), 0)
          << c.core << " at " << bitsText(vectors[n][0], 32);
    }
  }
}

} // namespace
