// The datapaths of e^x, 2^x, 10^x, ln, log2 and log10: every encoding at
// (5,10) and seeded sweeps at (8,23) and (11,52), with and without subnormal
// handling, IEEE and FPLib ports, each within the bound stated next to its
// row; named rows at the thresholds; the table requests at every class
// bound; units made by their block types' factories; and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <mpfr.h>

#include "core_table.h"
#include "factory_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/explog/hw_fp_powr.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// ---------------------------------------------------------------- the cores and their bounds

// The families of the operands the sweeps draw and of the named rows.
enum class Family { EXPONENTIAL, LOGARITHM, EXPM1, CBRT, LOG1P };

struct DatapathCore {
  std::string name;
  Family family;
  // Whether the core handles subnormals when the model asks; else they
  // are zeros on both sides.
  bool subnormalHandling;
  std::function<DecomposeMathFunc*(unsigned, unsigned)> make;
  // The bound held at (5,10), (8,23) and (11,52); 0 stands for Faithful.
  unsigned long ulpsHalf, ulpsSingle, ulpsDouble;
  // The table requests of each of the seven fraction-width classes.
  std::vector<std::vector<TabGenParams>> requests;
};

using Requests = std::vector<std::vector<TabGenParams>>;

// The requests of each class, in the order the core makes them: one
// column per record.
Requests columns(const std::vector<std::vector<TabGenParams>>& records) {
  Requests r(records.front().size());
  for (const std::vector<TabGenParams>& column : records)
    for (std::size_t k = 0; k < column.size(); ++k)
      r[k].push_back(column[k]);
  return r;
}

const std::vector<TabGenParams> kFaithful{{10, 11, 1}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2},
                                          {35, 36, 3}, {44, 45, 4}, {52, 53, 5}};
const std::vector<TabGenParams> kThreeMore{{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                           {35, 38, 3}, {44, 47, 4}, {52, 55, 4}};
// The exponentials that round their results: three bits more, the degree
// of the faithful column.
const std::vector<TabGenParams> kRoundedExponential{{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                                    {35, 38, 3}, {44, 47, 4}, {52, 55, 5}};
const std::vector<TabGenParams> kTwoMore{{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                         {35, 37, 3}, {44, 46, 4}, {52, 54, 5}};
// e^x - 1's close branch takes the 17-bit records up to wF = 10 as well
// (from wF = 3 on): the 10-bit records leave more than two units at (5,10).
const std::vector<TabGenParams> kCloseExpM1Served{{17, 18, 2}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2},
                                                  {35, 36, 3}, {44, 45, 4}, {52, 53, 5}};
const std::vector<TabGenParams> kTwoMoreDegree4{{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                                {35, 37, 3}, {44, 46, 4}, {52, 54, 4}};

const std::vector<DatapathCore>& datapathCores() {
  // e^x, 2^x and 10^x round to nearest a polynomial value within a quarter
  // of a unit, on an argument whose guard bits keep its cut below an eighth:
  // faithful. The logarithms keep two
  // bits of the polynomial's value beyond the scheme's cut (a sum below 1/2
  // in magnitude would find the cut at its rounding bit): ln and log2 are
  // faithful on every checked vector, log10, whose e log10 2 and polynomial
  // terms both carry a cut, within one ulp.
  static const std::vector<DatapathCore> cores{
      {"Exp", Family::EXPONENTIAL, true, [](unsigned e, unsigned f) { return new DMFloatExpE(e, f, true); }, 0, 0,
       0, columns({kRoundedExponential})},
      {"Exp2", Family::EXPONENTIAL, true, [](unsigned e, unsigned f) { return new DMFloatExp2(e, f); }, 0, 0, 0,
       columns({kRoundedExponential})},
      {"Exp10", Family::EXPONENTIAL, true, [](unsigned e, unsigned f) { return new DMFloatExp10(e, f); }, 0, 0, 0,
       columns({kRoundedExponential})},
      {"Log", Family::LOGARITHM, true, [](unsigned e, unsigned f) { return new DMFloatLoge(e, f, true); }, 0, 0, 0,
       columns({kThreeMore, kThreeMore})},
      {"Log2", Family::LOGARITHM, true, [](unsigned e, unsigned f) { return new DMFloatLog2(e, f); }, 0, 0, 0,
       columns({kTwoMore, kTwoMore})},
      {"Log10", Family::LOGARITHM, true, [](unsigned e, unsigned f) { return new DMFloatLog10(e, f); }, 1, 1, 1,
       columns({kTwoMoreDegree4, kThreeMore})},
      {"ExpM1", Family::EXPM1, false, [](unsigned e, unsigned f) { return new DMFloatExpEM1(e, f); }, 2, 2, 2,
       columns({kFaithful, kCloseExpM1Served, kCloseExpM1Served})},
      {"Log1p", Family::LOG1P, true,
       [](unsigned e, unsigned f) { return new DMFloatLoge1px(e, f, SUBNORM_FROM_MODEL); }, 0, 0, 0,
       columns({kThreeMore, kThreeMore})},
      {"Cbrt", Family::CBRT, false, [](unsigned e, unsigned f) { return new DMFloatCbrt(e, f); }, 0, 0, 0,
       columns({kTwoMore, kTwoMore, kTwoMore})},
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
    if (c.family == Family::CBRT) {
      // The result follows the operand's layout.
      rows.push_back({c.name + "_fplib_both", &c, false, fplib, fplib});
      continue;
    }
    if (c.subnormalHandling) {
      rows.push_back({c.name + "_ieee_subnormals", &c, true, ieee, ieee});
      rows.push_back({c.name + "_ieee_subnormals_fplib_out", &c, true, ieee, fplib});
    } else {
      rows.push_back({c.name + "_ieee_flush_fplib_out", &c, false, ieee, fplib});
    }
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
Vectors sweepVectors(const Format& f, std::size_t count, unsigned long seed, Family family) {
  const bool logarithm = family == Family::LOGARITHM;
  const bool exponential = family == Family::EXPONENTIAL || family == Family::EXPM1;
  Vectors vectors = seededVectors({f}, count / 2, seed);
  std::mt19937_64 random(seed * 7 + 1);
  const long bias = (1L << (f.wE - 1)) - 1;
  const long top = exponential ? bias + f.wE : (1L << f.wE) - 2;
  for (std::size_t n = 0; n < count / 2; ++n) {
    const bool negative = (random() & 1) != 0 && !logarithm;
    unsigned long e = static_cast<unsigned long>(random() % static_cast<unsigned long>(top + 1));
    // ln(1 + x) is defined from -1 on: negative x below 1 in magnitude.
    if (family == Family::LOG1P && negative)
      e %= static_cast<unsigned long>(bias);
    mpz_class fraction;
    for (int b = 0; b < f.wF; b += 32)
      fraction = (fraction << 32) + static_cast<unsigned long>(random() & 0xffffffffu);
    fraction &= (mpz_class(1) << f.wF) - 1;
    vectors.push_back({ieeePattern(f.wE, f.wF, negative, e, fraction)});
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
  const Vectors vectors = sweepVectors(r.format, r.count, r.seed, r.core->family);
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
      rows.push_back({c.name + "_8_23_part" + std::to_string(part), &c, kSingle,
                      part % 2 == 1 && c.subnormalHandling, 25000, 101 + part});
    for (unsigned long part = 0; part < 2; ++part)
      rows.push_back({c.name + "_11_52_part" + std::to_string(part), &c, kDouble,
                      part % 2 == 1 && c.subnormalHandling, 10000, 201 + part});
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
    if (c.family != Family::EXPONENTIAL && c.family != Family::LOGARITHM)
      continue;
    const bool logarithm = c.family == Family::LOGARITHM;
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
    if (c.family != Family::LOGARITHM)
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

// ---------------------------------------------------------------- e^x - 1

// The exact results of e^x - 1: zeros of their sign (subnormals too, as
// zeros), +infinity and overflow, NaN, and -1 for -infinity and every x
// whose e^x lies below the format; at (4,10), whose bias 7 is below wF + 2,
// too.
std::vector<SpecialRow> expM1SpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const float maxF = std::numeric_limits<float>::max();
  auto row = [&](const std::string& what, const Format& f, Pattern x, Pattern r) {
    const unsigned e = static_cast<unsigned>(f.wE), w = static_cast<unsigned>(f.wF);
    rows.push_back({"ExpM1_" + formatName(f.wE, f.wF) + "_" + what,
                    [e, w] { return new DMFloatExpEM1(e, w); },
                    {f},
                    f,
                    {x},
                    r,
                    datapathOptions(2, false)});
  };
  const Pattern minusOne = patternOf(-1.0f);
  row("p0", kSingle, patternOf(0.0f), patternOf(0.0f));
  row("m0", kSingle, patternOf(-0.0f), patternOf(-0.0f));
  row("sub", kSingle, patternOf(sub), patternOf(0.0f));
  row("msub", kSingle, patternOf(-sub), patternOf(-0.0f));
  row("inf", kSingle, patternOf(inf), patternOf(inf));
  row("minf", kSingle, patternOf(-inf), minusOne);
  row("NaN", kSingle, ieeePattern(8, 23, false, 255, 0x155555), canonicalNaN(8, 23));
  row("m20", kSingle, patternOf(-20.0f), minusOne);
  row("m88", kSingle, patternOf(-88.0f), minusOne);
  row("m104", kSingle, patternOf(-104.0f), minusOne);
  row("m200", kSingle, patternOf(-200.0f), minusOne);
  row("mmax", kSingle, patternOf(-maxF), minusOne);
  row("two_9", kSingle, patternOf(512.0f), patternOf(inf));
  row("p89", kSingle, patternOf(89.0f), patternOf(inf));
  row("max", kSingle, patternOf(maxF), patternOf(inf));
  const Format small = Format::ieee(4, 10);
  const Pattern minusOneSmall = ieeePattern(4, 10, true, 7, 0);
  row("m8", small, ieeePattern(4, 10, true, 10, 0), minusOneSmall);
  row("m12", small, ieeePattern(4, 10, true, 10, 512), minusOneSmall);
  row("m100", small, ieeePattern(4, 10, true, 13, 576), minusOneSmall);
  row("mmax", small, ieeePattern(4, 10, true, 14, 1023), minusOneSmall);
  row("minf", small, infinity(4, 10, true), minusOneSmall);
  return rows;
}

class ExpM1SpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(ExpM1SpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, ExpM1SpecialRows, ::testing::ValuesIn(expM1SpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// Operands named by where they lie, each with its neighbours, within the
// bound: the close branch's bound |x| = ln 2 rounded to the format (both
// signs), positive x just above it whose computed e^x reaches 2 while x <
// 1, the largest finite result and the overflow, large negative x.
TEST(ExpM1NamedValues, WithinTheBound) {
  const float ln2 = static_cast<float>(std::log(2.0));
  std::vector<float> xs{ln2, -ln2, 0.75f, 0.99999994f, 1.0f, -1.0f, 88.72283f, 88.72284f, 88.7f, -16.0f, -17.0f,
                        -87.33654f, -88.0f, -103.0f, 0.5f, -0.5f, 0.25f, -0.25f, 2.0f, 20.0f};
  for (int k = 1; k <= 40; ++k) {
    xs.push_back(std::nextafter(ln2, 1.0f) + static_cast<float>(k) * 0x1p-24f);
    xs.push_back(-ln2 - static_cast<float>(k) * 0x1p-24f);
  }
  Vectors vectors;
  for (float x : xs) {
    vectors.push_back({patternOf(x)});
    vectors.push_back({patternOf(std::nextafter(x, 1000.0f))});
    vectors.push_back({patternOf(std::nextafter(x, -1000.0f))});
  }
  CoreHarness harness([] { return new DMFloatExpEM1(8, 23); }, {kSingle}, {kSingle}, datapathOptions(2, false));
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

// Tiny x of both signs keep their relative accuracy: within the bound, and
// the result's exponent field is that of x or one next to it (one more for
// a positive x, one less for a negative one).
TEST(ExpM1NamedValues, TinyOperandsKeepTheirExponent) {
  CoreHarness harness([] { return new DMFloatExpEM1(8, 23); }, {kSingle}, {kSingle}, datapathOptions(2, false));
  Vectors vectors;
  for (int e = -126; e <= -10; e += 3)
    for (float m : {1.0f, 1.3f, 1.9999999f})
      for (float sign : {1.0f, -1.0f})
        vectors.push_back({patternOf(sign * std::ldexp(m, e))});
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  for (const std::vector<Pattern>& v : vectors) {
    harness.evaluator().setInput(0, v[0].get());
    harness.evaluator().evaluate();
    const Fields x = fieldsOf(v[0], 8, 23);
    const Fields r = fieldsOf(Pattern(harness.evaluator().output(0)), 8, 23);
    EXPECT_EQ(r.negative, x.negative) << bitsText(v[0], 32);
    const long step = static_cast<long>(r.exponent) - static_cast<long>(x.exponent);
    EXPECT_TRUE(step == 0 || step == (x.negative ? -1 : 1)) << bitsText(v[0], 32) << ": exponent step " << step;
  }
}

// Whether the result r of e^x - 1 at x lies within two units of the exact
// value, as a bench with the error bound 2 accepts it: from the step below
// the value rounded down to the step above the value rounded up. The
// exact values below the normal numbers are left out (-1 and the
// infinities are exact).
bool expM1WithinTwoUnits(const Pattern& x, const Pattern& r, int wE, int wF) {
  const long bias = (1L << (wE - 1)) - 1;
  mpfr_t v, exact, low, high, got;
  mpfr_inits2(200, v, exact, static_cast<mpfr_ptr>(nullptr));
  mpfr_inits2(wF + 1, low, high, got, static_cast<mpfr_ptr>(nullptr));
  mqx::unpackFloat(v, x.get(), wE, wF, false, false);
  mpfr_expm1(exact, v, MPFR_RNDN);
  mqx::unpackFloat(got, r.get(), wE, wF, false, false);
  bool within = true;
  if (mpfr_regular_p(exact) && mpfr_get_exp(exact) >= 2 - bias && mpfr_number_p(got)) {
    mpfr_set(low, exact, MPFR_RNDD);
    mpfr_set(high, exact, MPFR_RNDU);
    mpfr_nextbelow(low);
    mpfr_nextabove(high);
    within = mpfr_cmp(low, got) <= 0 && mpfr_cmp(got, high) <= 0;
  }
  mpfr_clears(v, exact, low, high, got, static_cast<mpfr_ptr>(nullptr));
  return within;
}

// The close branch rounds its product to nearest: cut, it gave 0x2DF5 for
// x = 0x2DB4 (0.0891) at (5,10), 2.03 units below e^x - 1 = 0.0932024
// (1.4912377 2^-4); rounded it gave 0x2DF6, 1.03 units below, while Q's
// argument was cut at wF + 1 bits; with all of the reduction's bits and Q
// at wF + 5 it is 0x2DF7, 0.03 units above. Every encoding of (5,10) lies
// within two units of the exact value.
TEST(ExpM1NamedValues, HalfPrecisionWithinTwoUnits) {
  const Format half = Format::ieee(5, 10);
  CoreHarness harness([] { return new DMFloatExpEM1(5, 10); }, {half}, {half}, datapathOptions(2, false));
  mqx::Evaluator& ev = harness.evaluator();
  const Pattern x(static_cast<simulation::SINT>(0x2DB4)), expected(static_cast<simulation::SINT>(0x2DF7));
  ev.setInput(0, x.get());
  ev.evaluate();
  EXPECT_EQ(bitsText(Pattern(ev.output(0)), 16), bitsText(expected, 16));
  mpfr_t v, e;
  mpfr_inits2(200, v, e, static_cast<mpfr_ptr>(nullptr));
  mqx::unpackFloat(v, x.get(), 5, 10, false, false);
  mpfr_expm1(v, v, MPFR_RNDN);
  mqx::unpackFloat(e, expected.get(), 5, 10, false, false);
  mpfr_sub(e, e, v, MPFR_RNDN);
  mpfr_mul_2si(e, e, 14, MPFR_RNDN);  // in units of 2^-14, the last place of [2^-4, 2^-3)
  EXPECT_LT(mpfr_cmpabs_ui(e, 1), 0);
  mpfr_clears(v, e, static_cast<mpfr_ptr>(nullptr));
  std::size_t checked = 0;
  for (const Pattern& p : everyEncoding(5, 10)) {
    if (isNaN(p, 5, 10)) continue;
    ev.setInput(0, p.get());
    ev.evaluate();
    EXPECT_TRUE(expM1WithinTwoUnits(p, Pattern(ev.output(0)), 5, 10)) << bitsText(p, 16);
    ++checked;
  }
  EXPECT_GT(checked, 60000u);
}

// At (4,10) the bias 7 is below wF + 2: an x whose e^x lies below the
// format (x below about -4.2) still has e^x's bits in 1 - e^x. Every
// encoding, within the bound.
TEST(ExpM1NamedValues, SmallBiasFormatEveryEncoding) {
  const Format small = Format::ieee(4, 10);
  CoreHarness harness([] { return new DMFloatExpEM1(4, 10); }, {small}, {small}, datapathOptions(2, false));
  const Vectors vectors = single(everyEncoding(4, 10));
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

// ---------------------------------------------------------------- ln(1 + x)

// The exact results of ln(1 + x), with subnormal handling off and on:
// zeros and every |x| below 2^-(wF+1) give x itself (subnormals too, with
// subnormal handling; without it they are zeros), -1 gives -infinity,
// x below -1 NaN with sign +, +infinity itself.
std::vector<SpecialRow> log1pSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanS = canonicalNaN(8, 23);
  for (bool subnormals : {false, true}) {
    auto row = [&](const std::string& what, Pattern x, Pattern r) {
      rows.push_back({std::string("Log1p_") + (subnormals ? "subnormals_" : "flush_") + what,
                      [] { return new DMFloatLoge1px(8, 23, SUBNORM_FROM_MODEL); },
                      {kSingle},
                      kSingle,
                      {x},
                      r,
                      datapathOptions(0, subnormals)});
    };
    row("p0", patternOf(0.0f), patternOf(0.0f));
    row("m0", patternOf(-0.0f), patternOf(-0.0f));
    row("mone", patternOf(-1.0f), patternOf(-inf));
    row("mtwo", patternOf(-2.0f), nanS);
    row("mabove1", patternOf(-1.0000001f), nanS);
    row("mmax", patternOf(-std::numeric_limits<float>::max()), nanS);
    row("minf", patternOf(-inf), nanS);
    row("inf", patternOf(inf), patternOf(inf));
    row("NaN", ieeePattern(8, 23, true, 255, 0x155555), nanS);
    const std::vector<float> tiny{0x1p-25f, 0x1.fffffep-25f, 0x1.3p-40f, std::numeric_limits<float>::min()};
    for (std::size_t n = 0; n < tiny.size(); ++n) {
      row("tiny" + std::to_string(n), patternOf(tiny[n]), patternOf(tiny[n]));
      row("mtiny" + std::to_string(n), patternOf(-tiny[n]), patternOf(-tiny[n]));
    }
    row("sub", patternOf(sub), patternOf(subnormals ? sub : 0.0f));
    row("msub", patternOf(-sub), patternOf(subnormals ? -sub : -0.0f));
    row("sub_large", patternOf(0x1.fffffcp-127f), patternOf(subnormals ? 0x1.fffffcp-127f : 0.0f));
  }
  // x = -1/2 takes the branch of 1 - |x| outside (1/2, 1): -ln 2 rounded.
  rows.push_back({"Log1p_mhalf", [] { return new DMFloatLoge1px(8, 23, SUBNORM_FROM_MODEL); }, {kSingle}, kSingle,
                  {patternOf(-0.5f)}, patternOf(static_cast<float>(-std::log(2.0))), datapathOptions(0, false)});
  return rows;
}

class Log1pSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(Log1pSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, Log1pSpecialRows, ::testing::ValuesIn(log1pSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// Each branch's bounds with their neighbours, within the bound: 2^-(wF+1)
// (x returned below it), 1/2 and just above -1/2 (1 + x in (1/2, 1)), 1
// (1 + x = 2), 2^(wF+1) (1 + x taken as x), both signs where defined; and
// small positive x, whose significand the polynomial multiplies.
TEST(Log1pNamedValues, BranchBounds) {
  std::vector<float> xs{0x1p-24f, 0x1p-23f, 0.5f, -0.5f, -0.49999997f, -0.25f, 1.0f, 2.0f, 0x1p24f, 0x1p25f,
                        0x1.fffffep23f, 0.99999994f, -0.99999994f, -0.75f, 3.0f, 1e30f, 1e-5f, -1e-5f,
                        0x1.3p-20f, -0x1.3p-20f, 0x1.7p-23f, -0x1.7p-23f};
  Vectors vectors;
  for (float x : xs) {
    vectors.push_back({patternOf(x)});
    vectors.push_back({patternOf(std::nextafter(x, 1e30f))});
    vectors.push_back({patternOf(std::nextafter(x, -1e30f))});
  }
  for (bool subnormals : {false, true}) {
    CoreHarness harness([] { return new DMFloatLoge1px(8, 23, SUBNORM_FROM_MODEL); }, {kSingle}, {kSingle},
                        datapathOptions(0, subnormals));
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << (subnormals ? "with" : "without") << " subnormals: " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
  }
}

// ---------------------------------------------------------------- the cube root

// The exact roots: zeros of their sign (subnormals too), infinities, NaN,
// and the powers of eight (the first record holds 1/2 exactly at f = 0),
// negative ones negated.
std::vector<SpecialRow> cbrtSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  auto row = [&](const std::string& what, Pattern x, Pattern r) {
    rows.push_back({"Cbrt_" + what, [] { return new DMFloatCbrt(8, 23); }, {kSingle}, kSingle, {x}, r,
                    datapathOptions(1, false)});
  };
  row("p0", patternOf(0.0f), patternOf(0.0f));
  row("m0", patternOf(-0.0f), patternOf(-0.0f));
  row("sub", patternOf(sub), patternOf(0.0f));
  row("msub", patternOf(-sub), patternOf(-0.0f));
  row("inf", patternOf(inf), patternOf(inf));
  row("minf", patternOf(-inf), patternOf(-inf));
  row("NaN", ieeePattern(8, 23, false, 255, 0x155555), canonicalNaN(8, 23));
  row("one", patternOf(1.0f), patternOf(1.0f));
  row("mone", patternOf(-1.0f), patternOf(-1.0f));
  for (int k = -42; k <= 42; k += 6) {
    const std::string name = (k < 0 ? "eight_m" : "eight_") + std::to_string(k < 0 ? -k / 3 : k / 3);
    row(name, patternOf(std::ldexp(1.0f, k)), patternOf(std::ldexp(1.0f, k / 3)));
    row("m" + name, patternOf(-std::ldexp(1.0f, k)), patternOf(-std::ldexp(1.0f, k / 3)));
  }
  return rows;
}

class CbrtSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(CbrtSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, CbrtSpecialRows, ::testing::ValuesIn(cbrtSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// Every exponent field at wE of 4, 5, 8 and 11: the result's exponent field
// is floor(E / 3) + bias and the result within the bound, for 1 (r = 0,
// the first record), the middle and the top of the fraction, of both
// signs; so each of the three records and both exponent tables are read at
// every entry.
TEST(CbrtNamedValues, EveryExponentField) {
  for (int wE : {4, 5, 8, 11}) {
    const int wF = wE == 11 ? 52 : 10;
    const Format f = Format::ieee(wE, wF);
    const long bias = (1L << (wE - 1)) - 1;
    CoreHarness harness([&] { return new DMFloatCbrt(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); }, {f},
                        {f}, datapathOptions(1, false));
    Vectors vectors;
    const mpz_class top = (mpz_class(1) << wF) - 1;
    for (long i = 1; i <= (1L << wE) - 2; ++i)
      for (const mpz_class& fraction : {mpz_class(0), mpz_class(top / 2), top})
        for (bool negative : {false, true})
          vectors.push_back({ieeePattern(wE, wF, negative, static_cast<unsigned long>(i), fraction)});
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << "wE " << wE << ": " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    for (const std::vector<Pattern>& v : vectors) {
      harness.evaluator().setInput(0, v[0].get());
      harness.evaluator().evaluate();
      const Fields x = fieldsOf(v[0], wE, wF);
      const Fields r = fieldsOf(Pattern(harness.evaluator().output(0)), wE, wF);
      // floor((i - bias) / 3), rounding toward minus infinity; one more,
      // with a zero fraction, where the root of a significand just below 8
      // (an all-ones fraction at remainder 2) rounds up to 2.
      const long e = static_cast<long>(x.exponent) - bias;
      const long q = static_cast<long>(std::floor(static_cast<double>(e) / 3.0));
      const bool roundsUp = x.fraction == top && e - 3 * q == 2 && r.fraction == 0;
      ASSERT_EQ(static_cast<long>(r.exponent), q + bias + (roundsUp ? 1 : 0)) << "wE " << wE << " field " << x.exponent;
      ASSERT_EQ(r.negative, x.negative);
      if (x.fraction == 0 && e - 3 * q == 0) {
        ASSERT_EQ(r.fraction, 0) << "wE " << wE << " field " << x.exponent;
      }
    }
  }
}

// x = 2 and 4 read the second and third records at f = 0, 8 and 1/8 the
// first: within the bound, with their neighbours.
TEST(CbrtNamedValues, EachRecord) {
  Vectors vectors;
  for (float x : {2.0f, 4.0f, 8.0f, 0.125f, 16.0f, 32.0f, 1.9999999f, 3.9999998f, 7.9999995f, 27.0f, 1000.0f}) {
    vectors.push_back({patternOf(x)});
    vectors.push_back({patternOf(std::nextafter(x, 1e30f))});
    vectors.push_back({patternOf(-x)});
  }
  CoreHarness harness([] { return new DMFloatCbrt(8, 23); }, {kSingle}, {kSingle}, datapathOptions(1, false));
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

// ---------------------------------------------------------------- the power cores

// The bound of pow: one ulp, two at an exponent width of 11 (where z = y
// ln|x| reaches 2^10 and the cut of ln|x| weighs more).
unsigned long powUlps(const Format& f) { return f.wE >= 11 ? 2 : 1; }

HarnessOptions powOptions(const Format& f, bool subnormals) { return datapathOptions(powUlps(f), subnormals); }

DecomposeMathFunc* makePow(unsigned wE, unsigned wF) { return new DMFloatPow(wE, wF, SUBNORM_FROM_MODEL); }

// Seeded pairs: half over all encodings (after the special classes), half
// with x near 1 (exponent within 4 of the bias) and y of a magnitude up to
// 2^8, where the result stays in range, random signs.
Vectors powVectors(const Format& f, std::size_t count, unsigned long seed) {
  Vectors vectors = seededVectors({f, f}, count / 2, seed);
  std::mt19937_64 random(seed * 11 + 3);
  const long bias = (1L << (f.wE - 1)) - 1;
  auto fraction = [&] {
    mpz_class v;
    for (int b = 0; b < f.wF; b += 32)
      v = (v << 32) + static_cast<unsigned long>(random() & 0xffffffffu);
    return mpz_class(v & ((mpz_class(1) << f.wF) - 1));
  };
  for (std::size_t n = 0; n < count / 2; ++n) {
    const unsigned long ex = static_cast<unsigned long>(bias - 4 + static_cast<long>(random() % 9));
    const unsigned long ey = static_cast<unsigned long>(bias - 8 + static_cast<long>(random() % 16));
    vectors.push_back({ieeePattern(f.wE, f.wF, (random() & 1) != 0, ex, fraction()),
                       ieeePattern(f.wE, f.wF, (random() & 1) != 0, ey, fraction())});
  }
  return vectors;
}

// pown's n: a Signed(8) port in the sweeps.
const Format kN8 = Format::fixed(8, 0, true);

// The pattern of a signed integer of the width.
Pattern integerPattern(long value, int width) {
  return Pattern(mpz_class(mpz_class(value) & ((mpz_class(1) << width) - 1)).get_mpz_t());
}

// (x, n) pairs for pown: the special classes of x with n = 0, +-1, +-2, 3,
// the most positive and negative n, then x near 1 (and over all
// encodings) with every n of the width drawn at random.
Vectors pownVectors(const Format& f, std::size_t count, unsigned long seed) {
  Vectors vectors;
  for (const Pattern& x : allSpecialPatterns(f.wE, f.wF))
    for (long n : {0L, 1L, -1L, 2L, -2L, 3L, 127L, -128L})
      vectors.push_back({x, integerPattern(n, 8)});
  std::mt19937_64 random(seed * 13 + 5);
  const Vectors xs = powVectors(f, count, seed);
  for (std::size_t k = 0; k < count; ++k)
    vectors.push_back({xs[k % xs.size()][0], integerPattern(static_cast<long>(random() % 256) - 128, 8)});
  return vectors;
}

// The three power cores, each with the format of its second operand and
// its operands.
struct PowerCore {
  std::string name;
  std::function<DecomposeMathFunc*(unsigned, unsigned)> make;
  bool integerN;
};

const std::vector<PowerCore>& powerCores() {
  static const std::vector<PowerCore> cores{
      {"Pow", makePow, false},
      {"Powr", [](unsigned e, unsigned f) { return new DMFloatPowr(e, f, SUBNORM_FROM_MODEL); }, false},
      {"Pown", [](unsigned e, unsigned f) { return new DMFloatPown(e, f, SUBNORM_FROM_MODEL); }, true}};
  return cores;
}

Format secondOperand(const PowerCore& c, const Format& f) { return c.integerN ? kN8 : f; }

struct PowSweepRow {
  std::string name;
  const PowerCore* core;
  Format format;
  bool subnormals;
  std::size_t count;
  unsigned long seed;
};

void PrintTo(const PowSweepRow& r, std::ostream* os) { *os << r.name; }

class PowSweeps : public ::testing::TestWithParam<PowSweepRow> {};

TEST_P(PowSweeps, WithinTheBound) {
  const PowSweepRow& r = GetParam();
  const unsigned e = static_cast<unsigned>(r.format.wE), f = static_cast<unsigned>(r.format.wF);
  CoreHarness harness([&] { return r.core->make(e, f); }, {r.format, secondOperand(*r.core, r.format)}, {r.format},
                      powOptions(r.format, r.subnormals));
  const Vectors vectors =
      r.core->integerN ? pownVectors(r.format, r.count, r.seed) : powVectors(r.format, r.count, r.seed);
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

// 100,000 pairs at (5,10) and (8,23), 20,000 at (11,52), in parts that
// CTest runs side by side; the parts alternate between subnormal handling
// off and on.
std::vector<PowSweepRow> powSweepRows() {
  std::vector<PowSweepRow> rows;
  for (const PowerCore& c : powerCores()) {
    for (unsigned long part = 0; part < 4; ++part) {
      rows.push_back({c.name + "_5_10_part" + std::to_string(part), &c, kHalf, part % 2 == 1, 25000, 501 + part});
      rows.push_back({c.name + "_8_23_part" + std::to_string(part), &c, kSingle, part % 2 == 1, 25000, 601 + part});
    }
    for (unsigned long part = 0; part < 2; ++part)
      rows.push_back({c.name + "_11_52_part" + std::to_string(part), &c, kDouble, part % 2 == 1, 10000, 701 + part});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, PowSweeps, ::testing::ValuesIn(powSweepRows()),
                         [](const ::testing::TestParamInfo<PowSweepRow>& info) { return info.param.name; });

// Every operand pair at (4,5), the smallest format of wE 4 whose fraction
// holds the logarithm table's address bits (pown: every x with every n of
// 6 bits), with subnormal handling; in parts by x's top three bits. (Without subnormal handling a result within
// a truncation step of the smallest normal number may be that number where
// the correctly rounded one is a zero, or the reverse; the seeded sweeps
// cover that mode.)
struct PairPart {
  std::string name;
  const PowerCore* core;
  unsigned long part;
  bool subnormals;
};

void PrintTo(const PairPart& r, std::ostream* os) { *os << r.name; }

class PowEveryPair : public ::testing::TestWithParam<PairPart> {};

TEST_P(PowEveryPair, WithinTheBound) {
  const PairPart& r = GetParam();
  const Format f = Format::ieee(4, 5);
  const std::vector<Pattern> all = everyEncoding(4, 5);
  std::vector<Pattern> xs;
  for (const Pattern& x : all)
    if (mpz_class(x.get()) >> 7 == r.part)
      xs.push_back(x);
  CoreHarness harness([&] { return r.core->make(4, 5); }, {f, secondOperand(*r.core, f)}, {f},
                      powOptions(f, r.subnormals));
  // pown: every n of 6 bits.
  std::vector<Pattern> ns;
  for (long n = -32; n < 32; ++n)
    ns.push_back(integerPattern(n, 8));
  const Vectors vectors = pairs(xs, r.core->integerN ? ns : all);
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

std::vector<PairPart> pairParts() {
  std::vector<PairPart> parts;
  for (const PowerCore& c : powerCores())
    for (unsigned long part = 0; part < 8; ++part)
      parts.push_back({c.name + "_subnormals_part" + std::to_string(part), &c, part, true});
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Cores, PowEveryPair, ::testing::ValuesIn(pairParts()),
                         [](const ::testing::TestParamInfo<PairPart>& info) { return info.param.name; });

// The special operands crossed at (8,23), with subnormal handling off and
// on: every result whose operands include a zero, an infinity, a NaN, x =
// +-1 or y = 0 has the C library's bits (a NaN the core's, sign +), every
// other one is within the bound; every result that is not NaN has the C
// library's sign (the parity of y, also at y's exponent of exactly wF above
// the bias and from 2^(wF+1) on, where y is even).
TEST(PowSpecialOperands, CrossedWithTheCLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sub = std::numeric_limits<float>::denorm_min();
  const std::vector<float> xs{0.0f,  -0.0f, 1.0f, -1.0f, inf, -inf, nan, sub, -sub, 1e-40f, -1e-40f, -2.0f,
                              -0.5f, 2.0f,  0.5f, 3.0f, 0.99999994f, 1.0000001f, -0.99999994f, -1.0000001f,
                              std::numeric_limits<float>::max(), -std::numeric_limits<float>::min()};
  const std::vector<float> ys{0.0f,   -0.0f,  inf,    -inf,   nan,    1.0f,    2.0f,     3.0f,     -1.0f,
                              -2.0f,  -3.0f,  0.5f,   -0.5f,  2.5f,   0x1p24f, 0x1.000002p24f, -0x1p24f, 0x1p25f,
                              0x1.fffffep23f, 0x1.000002p23f, -0x1.000002p23f, 1e30f, -1e30f, 1e-30f, 127.0f};
  for (bool subnormals : {false, true}) {
    CoreHarness harness([] { return makePow(8, 23); }, {kSingle, kSingle}, {kSingle}, powOptions(kSingle, subnormals));
    Vectors vectors;
    for (float x : xs)
      for (float y : ys)
        vectors.push_back({patternOf(x), patternOf(y)});
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << (subnormals ? "with" : "without") << " subnormals: " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    for (float x : xs)
      for (float y : ys) {
        const float xv = subnormals ? x : flushed(x);
        const double c = std::pow(static_cast<double>(xv), static_cast<double>(y));
        harness.evaluator().setInput(0, patternOf(x).get());
        harness.evaluator().setInput(1, patternOf(y).get());
        harness.evaluator().evaluate();
        const Pattern got(harness.evaluator().output(0));
        const std::string what = std::to_string(x) + " ^ " + std::to_string(y) + (subnormals ? " with" : " without") +
                                 " subnormals: " + bitsText(got, 32);
        if (std::isnan(c)) {
          EXPECT_EQ(mpz_cmp(got.get(), canonicalNaN(8, 23).get()), 0) << what;
          continue;
        }
        EXPECT_EQ(fieldsOf(got, 8, 23).negative, std::signbit(c)) << what;
        const bool special = xv == 0 || std::isinf(xv) || std::isnan(xv) || std::fabs(xv) == 1.0f || y == 0 ||
                             std::isinf(y) || std::isnan(y);
        if (special) {
          EXPECT_EQ(mpz_cmp(got.get(), patternOf(static_cast<float>(c)).get()), 0) << what;
        }
      }
  }
}

// powr with a special operand (a zero, an infinity, a NaN, a negative x,
// x = 1, y = 0) against its model, whose special cases follow IEEE 754's
// powr table, exactly; every NaN with sign +, no result negative. A product
// y ln x whose biased exponent falls below zero gives e^0 = 1 (x = 2, y =
// 2^-140).
TEST(PowrSpecialOperands, CrossedWithTheModel) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sub = std::numeric_limits<float>::denorm_min();
  const std::vector<float> xs{0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, sub, -sub, -2.0f, -0.5f, 2.0f, 0.5f,
                              -std::numeric_limits<float>::max()};
  const std::vector<float> ys{0.0f, -0.0f, inf, -inf, nan, 1.0f, 2.0f, 3.0f, -1.0f, -3.0f, 0.5f, -0.5f, 1e30f};
  for (bool subnormals : {false, true}) {
    HarnessOptions options = powOptions(kSingle, subnormals);
    options.comparisons = {Comparison::Exact()};
    CoreHarness harness([] { return new DMFloatPowr(8, 23, SUBNORM_FROM_MODEL); }, {kSingle, kSingle}, {kSingle},
                        options);
    Vectors vectors;
    for (float x : xs)
      for (float y : ys) {
        const float xv = subnormals ? x : flushed(x);
        if (xv == 0 || std::isinf(xv) || std::isnan(xv) || xv < 0 || xv == 1.0f || y == 0 || std::isinf(y) ||
            std::isnan(y))
          vectors.push_back({patternOf(x), patternOf(y)});
      }
    vectors.push_back({patternOf(2.0f), patternOf(0x1p-140f)});
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << (subnormals ? "with" : "without") << " subnormals: " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    for (const std::vector<Pattern>& v : vectors) {
      harness.evaluator().setInput(0, v[0].get());
      harness.evaluator().setInput(1, v[1].get());
      harness.evaluator().evaluate();
      const Pattern got(harness.evaluator().output(0));
      EXPECT_FALSE(fieldsOf(got, 8, 23).negative) << bitsText(v[0], 32) << " ^ " << bitsText(v[1], 32);
      if (isNaN(got, 8, 23)) {
        EXPECT_EQ(mpz_cmp(got.get(), canonicalNaN(8, 23).get()), 0);
      }
    }
    harness.evaluator().setInput(0, patternOf(2.0f).get());
    harness.evaluator().setInput(1, patternOf(0x1p-140f).get());
    harness.evaluator().evaluate();
    EXPECT_EQ(mpz_cmp(harness.evaluator().output(0), patternOf(1.0f).get()), 0);
  }
}

// pown with the special x crossed with n = 0, +-1, +-2, +-3, 127 and the
// most negative n of Signed(8): the C library's pow at the integer n, bit
// for bit where x is a zero, an infinity, a NaN or +-1 or n is 0 (a NaN
// the core's, sign +), within the bound elsewhere, with its sign always;
// n = +-1 through the general path.
TEST(PownSpecialOperands, CrossedWithTheCLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sub = std::numeric_limits<float>::denorm_min();
  const std::vector<float> xs{0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, sub, -sub, -2.0f, -0.5f, 2.0f, 0.5f, 3.0f,
                              -1.0000001f, 0.99999994f, 1e-20f, -7.5f};
  const std::vector<long> ns{0, 1, -1, 2, -2, 3, -3, 127, -128};
  for (bool subnormals : {false, true}) {
    CoreHarness harness([] { return new DMFloatPown(8, 23, SUBNORM_FROM_MODEL); }, {kSingle, kN8}, {kSingle},
                        powOptions(kSingle, subnormals));
    Vectors vectors;
    for (float x : xs)
      for (long n : ns)
        vectors.push_back({patternOf(x), integerPattern(n, 8)});
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << (subnormals ? "with" : "without") << " subnormals: " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
    for (float x : xs)
      for (long n : ns) {
        const float xv = subnormals ? x : flushed(x);
        const double c = std::pow(static_cast<double>(xv), static_cast<double>(n));
        harness.evaluator().setInput(0, patternOf(x).get());
        harness.evaluator().setInput(1, integerPattern(n, 8).get());
        harness.evaluator().evaluate();
        const Pattern got(harness.evaluator().output(0));
        const std::string what = std::to_string(x) + " ^ " + std::to_string(n) + ": " + bitsText(got, 32);
        if (std::isnan(c)) {
          EXPECT_EQ(mpz_cmp(got.get(), canonicalNaN(8, 23).get()), 0) << what;
          continue;
        }
        if (std::fabs(c) < std::numeric_limits<float>::min() && !subnormals && c != 0)
          continue;
        EXPECT_EQ(fieldsOf(got, 8, 23).negative, std::signbit(c)) << what;
        if (xv == 0 || std::isinf(xv) || std::fabs(xv) == 1.0f || n == 0) {
          EXPECT_EQ(mpz_cmp(got.get(), patternOf(static_cast<float>(c)).get()), 0) << what;
        }
      }
  }
}

// At (8,16), whose wF is a power of two, y of exponent exactly 16 above the
// bias takes its parity from the last fraction bit: (-1)^y and the sign of
// a negative x's power follow it; within the bound.
TEST(PowNamedValues, ParityAtAPowerOfTwoFraction) {
  const Format f = Format::ieee(8, 16);
  CoreHarness harness([] { return makePow(8, 16); }, {f, f}, {f}, powOptions(f, false));
  struct Case {
    mpz_class yFraction;
    bool odd;
  };
  Vectors vectors;
  std::vector<bool> odd;
  for (const Case& c : std::vector<Case>{{1, true}, {2, false}, {3, true}, {0xfffe, false}, {0xffff, true}})
    for (unsigned long xFraction : {0ul, 1ul, 0x8000ul}) {
      vectors.push_back({ieeePattern(8, 16, true, 127, xFraction), ieeePattern(8, 16, false, 127 + 16, c.yFraction)});
      odd.push_back(c.odd);
    }
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  for (std::size_t n = 0; n < vectors.size(); ++n) {
    harness.evaluator().setInput(0, vectors[n][0].get());
    harness.evaluator().setInput(1, vectors[n][1].get());
    harness.evaluator().evaluate();
    EXPECT_EQ(fieldsOf(Pattern(harness.evaluator().output(0)), 8, 16).negative, odd[n])
        << bitsText(vectors[n][0], 25) << " ^ " << bitsText(vectors[n][1], 25);
  }
}

// Results at overflow, at underflow and through the subnormal range
// (truncated) with subnormal handling, without it at the smallest normal
// number; x = -2 to 2 and 3.
TEST(PowNamedValues, RangeEnds) {
  Vectors vectors;
  for (float y : {127.0f, 127.9f, 128.0f, 128.1f, -125.0f, -126.0f, -126.5f, -130.3f, -140.3f, -149.0f, -149.5f,
                  -150.0f, -160.0f, 2.0f, 3.0f})
    for (float x : {2.0f, -2.0f, 0.5f, 1.5f})
      vectors.push_back({patternOf(x), patternOf(y)});
  for (bool subnormals : {false, true}) {
    CoreHarness harness([] { return makePow(8, 23); }, {kSingle, kSingle}, {kSingle}, powOptions(kSingle, subnormals));
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << (subnormals ? "with" : "without") << " subnormals: " << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
  }
}

// ---------------------------------------------------------------- table requests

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
      const std::vector<TabGenParams> requests = madeTableRequests(harness.model());
      const std::vector<TabGenParams>& expected = c.requests[static_cast<std::size_t>(classOf(wF))];
      EXPECT_EQ(requests, expected) << c.name << " at wF " << wF;
      const HarnessReport report =
          harness.run(sweepVectors(f, 400, 300 + static_cast<unsigned long>(wF), c.family));
      EXPECT_TRUE(report.passed()) << c.name << " at wF " << wF << ": " << report.describe();
    }
  }
}

// The power cores' requests at both sides of every class bound: the two
// logarithm records at wF up to 8 exponent bits and at wF + wE - 8 above
// (their polynomials as precise as z = y ln x, whose guard bits grow with
// wE), the exponential's at wF + 10 (read from the made model's table
// units); and pow keeps its bound there.
TEST(PowTableRequests, EveryClassBound) {
  const std::vector<TabGenParams> outside{{10, 21, 2}, {17, 28, 2}, {23, 34, 3}, {26, 37, 3},
                                          {35, 46, 4}, {44, 55, 5}, {52, 63, 6}};
  const std::vector<TabGenParams> inside{{10, 21, 2}, {17, 29, 2}, {23, 35, 3}, {26, 37, 3},
                                         {35, 46, 4}, {44, 55, 5}, {52, 63, 6}};
  const std::vector<TabGenParams> exponential{{21, 11, 1}, {28, 18, 2}, {34, 24, 2}, {37, 27, 2},
                                              {46, 36, 3}, {55, 45, 4}, {63, 53, 5}};
  auto classOf = [](int a) {
    const int bounds[] = {10, 17, 23, 26, 35, 44};
    for (int k = 0; k < 6; ++k)
      if (a <= bounds[k])
        return static_cast<std::size_t>(k);
    return std::size_t{6};
  };
  for (int wF : {10, 11, 13, 14, 16, 17, 18, 23, 24, 25, 26, 27, 34, 35, 36, 44, 45, 52}) {
    const int wE = wF <= 23 ? 8 : 11;
    const Format f = Format::ieee(wE, wF);
    CoreHarness harness([&] { return makePow(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); }, {f, f}, {f},
                        powOptions(f, false));
    const int logClass = wF + std::max(0, wE - 8);
    const std::vector<TabGenParams> expected{outside[classOf(logClass)], inside[classOf(logClass)],
                                             exponential[classOf(wF + 10)]};
    EXPECT_EQ(madeTableRequests(harness.model()), expected) << "wF " << wF;
    for (const PowerCore& c : powerCores()) {
      CoreHarness other([&] { return c.make(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); },
                        {f, secondOperand(c, f)}, {f}, powOptions(f, false));
      EXPECT_EQ(madeTableRequests(other.model()), expected) << c.name << " at wF " << wF;
    }
    const HarnessReport report = harness.run(powVectors(f, 400, 800 + static_cast<unsigned long>(wF)));
    EXPECT_TRUE(report.passed()) << "wF " << wF << ": " << report.describe();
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
        GhdlRow{"ExpM1_fplib_out_8_23",
                [] { return new DMFloatExpEM1(8, 23); },
                {kSingle},
                Format::fplib(8, 23),
                datapathOptions(2, false)},
        GhdlRow{"Log1p_subnormals_8_23",
                [] { return new DMFloatLoge1px(8, 23, SUBNORM_FROM_MODEL); },
                {kSingle},
                kSingle,
                datapathOptions(0, true)},
        GhdlRow{"Pow_subnormals_8_23",
                [] { return makePow(8, 23); },
                {kSingle, kSingle},
                kSingle,
                powOptions(kSingle, true)},
        GhdlRow{"Powr_5_10",
                [] { return new DMFloatPowr(5, 10, SUBNORM_FROM_MODEL); },
                {kHalf, kHalf},
                kHalf,
                powOptions(kHalf, false)},
        GhdlRow{"Pown_n8_8_23",
                [] { return new DMFloatPown(8, 23, SUBNORM_FROM_MODEL); },
                {kSingle, kN8},
                kSingle,
                powOptions(kSingle, false)},
        GhdlRow{"Cbrt_5_10", [] { return new DMFloatCbrt(5, 10); }, {kHalf}, kHalf, datapathOptions(1, false)},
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

// The power cores' units made by their block types' factories with two
// inputs (SubnormalSupport 0: the model option decides), through the
// harness within the bound, with and without subnormal handling.
TEST(PowFactories, UnitsOfTheBlockTypes) {
  struct Case {
    const vorsk::StaticString* type;
    const PowerCore* core;
  };
  const std::vector<Case> cases{{&vorsk::A_POW_BLOCK, &powerCores()[0]},
                                {&vorsk::A_POWR_BLOCK, &powerCores()[1]},
                                {&vorsk::A_POWN_BLOCK, &powerCores()[2]}};
  for (const Case& c : cases) {
    const Vectors vectors =
        c.core->integerN ? pownVectors(kSingle, 2000, 901) : powVectors(kSingle, 2000, 901);
    for (bool subnormals : {false, true}) {
      FactoryBench bench;
      vorsk::Block* block = bench.block("b" + c.core->name, *c.type,
                                        {{"i0", single()}, {"i1", c.core->integerN ? sfix(8, 0) : single()}},
                                        {{"out", single()}});
      CoreHarness made(
          [&](CModel* model) -> CFuncUnit* {
            return mqx::testing::runFactory(bench.factory(*c.type), *block, model, "dut").unit;
          },
          {kSingle, secondOperand(*c.core, kSingle)}, {kSingle}, powOptions(kSingle, subnormals));
      const HarnessReport report = made.run(vectors);
      EXPECT_TRUE(report.passed()) << c.core->name << (subnormals ? " with" : " without")
                                   << " subnormals: " << report.describe();
      EXPECT_EQ(report.checked, vectors.size());
    }
  }
}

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
                                {&vorsk::A_LOG2_BLOCK, "Log2"},   {&vorsk::A_LOG10_BLOCK, "Log10"},
                                {&vorsk::A_EXPM1_BLOCK, "ExpM1"}, {&vorsk::A_CUBEROOT_BLOCK, "Cbrt"},
                                {&vorsk::A_LOG1P_BLOCK, "Log1p"}};
  const Vectors vectors = sweepVectors(kSingle, 2000, 451, Family::EXPONENTIAL);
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
