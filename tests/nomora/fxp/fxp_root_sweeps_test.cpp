// The inverse square root and square root cores on values: every input of
// every datapath up to 16 bits and of one 17- and one 18-bit normalised
// format per core, seeded inputs with the extremes at 20, 24, 28 and 32
// bits for every datapath and flag, each through the harness against the
// core's own model and against MPFR's root clamped to the output's range;
// the units the design kit's factories build; and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>

#include "factory_support.h"
#include "fxp_root_support.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/run_factory.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// The bound, in output units, that a configuration holds on every input:
// against the core's model through the harness (clamped absolute; the
// inputs outside [1, 2) of a flagged unit are skipped as don't-cares) and
// against MPFR's root clamped to the output's range.
HarnessOptions within(const RootConfig& c, double bound, std::size_t skips) {
  HarnessOptions options;
  options.comparisons = {bound == 0 ? Comparison::Exact() : Comparison::ClampedAbsolute(std::ldexp(bound, -c.out.f))};
  options.allowedSkips = skips;
  return options;
}

void checkRoot(const RootConfig& c, double bound, const Vectors& vectors) {
  SCOPED_TRACE(describe(c));
  std::size_t outside = 0;
  for (const std::vector<Pattern>& v : vectors) {
    const mpq_class x = fixedValue(v[0], c.in);
    if (onOneTwoDatapath(c) && (x < 1 || x >= 2)) ++outside;
  }
  CoreHarness harness(rootCore(c), {c.in}, {c.out}, within(c, bound, outside));
  const HarnessReport report = harness.run(vectors);
  ASSERT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  EXPECT_EQ(report.skipped, outside);
  const MeasuredError m = measureRootError(harness, c, vectors);
  EXPECT_LE(m.error, bound == 0 ? 0.5 : bound) << "at x = " << m.at;
  EXPECT_EQ(m.measured + outside, vectors.size());
  ::testing::Test::RecordProperty("measuredError", std::to_string(m.error.get_d()));
}

// The largest per-input bound of the inverse root's direct table: half a
// unit plus half a unit in the W-th significant bit of 1/sqrt(v).
double tableBound(const Format& in, const Format& out) {
  double bound = 0.5;
  for (long i = 1; i < (1L << in.w); ++i) {
    const double r = 1.0 / std::sqrt(std::ldexp(static_cast<double>(i), -in.f));
    int e = 0;
    std::frexp(r, &e);
    bound = std::max(bound, 0.5 + std::ldexp(0.5, e - in.w + out.f));
  }
  return bound;
}

// ---------------------------------------------------------------- every input up to 16 bits

struct EveryRow {
  const char* name;
  RootConfig c;
  // The bound in output units; -1: the direct table's per-input bound; 0:
  // bit for bit.
  double bound;
};

void PrintTo(const EveryRow& r, std::ostream* os) { *os << r.name; }

class NomoraFxPRootEvery : public ::testing::TestWithParam<EveryRow> {};

TEST_P(NomoraFxPRootEvery, EveryInput) {
  const EveryRow& r = GetParam();
  const double bound = r.bound < 0 ? tableBound(r.c.in, r.c.out) : r.bound;
  checkRoot(r.c, bound, single(everyPattern(r.c.in)));
  if (r.bound >= 0) return;
  // The inverse root's table input by input: within half a unit plus half
  // a unit in the w-th significant bit of 1/sqrt(v).
  CoreHarness harness(rootCore(r.c), {r.c.in}, {r.c.out});
  mqx::Evaluator& ev = harness.evaluator();
  for (long i = 1; i < (1L << r.c.in.w); ++i) {
    ev.setInput(0, i);
    ev.evaluate();
    const mpq_class v(mpz_class(i), mpz_class(1) << r.c.in.f);
    const mpq_class exact = mpfrReference(mpfr_rec_sqrt, v, r.c.in.w + 64);
    const mpq_class expected = rootOracle(kInv, v, r.c.out);
    int e = 0;
    std::frexp(exact.get_d(), &e);
    const mpq_class allowed =
        mpq_class(1, 2) + (e - r.c.in.w + r.c.out.f >= 0 ? mpq_class(mpz_class(1) << (e - r.c.in.w + r.c.out.f), 2)
                                                          : mpq_class(1, mpz_class(1) << (r.c.in.w - e - r.c.out.f + 1)));
    ASSERT_LE(errorInUnits(Pattern(ev.output(0)), r.c.out, expected), allowed) << "v = " << v;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Datapaths, NomoraFxPRootEvery,
    ::testing::Values(
        // "tables": the inverse root within its per-input bound, the root
        // bit for bit; the flag changes nothing there.
        EveryRow{"inv_tables_1", {kInv, ufx(1, 0), ufx(3, 1)}, -1}, EveryRow{"inv_tables_4", {kInv, ufx(4, 0), ufx(8, 7)}, -1},
        EveryRow{"inv_tables_7", {kInv, ufx(7, 3), ufx(9, 6), true}, -1},
        EveryRow{"inv_tables_10", {kInv, ufx(10, 9), ufx(10, 8)}, -1},
        EveryRow{"inv_tables_10_wide_out", {kInv, ufx(10, 4), ufx(16, 12)}, -1},
        EveryRow{"sqrt_tables_1", {kSqrt, ufx(1, 1), ufx(2, 2)}, 0}, EveryRow{"sqrt_tables_4", {kSqrt, ufx(4, 0), ufx(4, 2)}, 0},
        EveryRow{"sqrt_tables_8", {kSqrt, ufx(8, 3), ufx(10, 8), true}, 0},
        EveryRow{"sqrt_tables_11", {kSqrt, ufx(11, 10), ufx(11, 10)}, 0},
        // The general bipartite datapaths: one unit.
        EveryRow{"inv_general_11", {kInv, ufx(11, 5), ufx(11, 8)}, 1}, EveryRow{"inv_general_12", {kInv, ufx(12, 11), ufx(12, 11)}, 1},
        EveryRow{"inv_general_13", {kInv, ufx(13, 0), ufx(13, 13)}, 1}, EveryRow{"inv_general_14", {kInv, ufx(14, 7), ufx(10, 6)}, 1},
        EveryRow{"inv_general_15", {kInv, ufx(15, 15), ufx(15, 10)}, 1}, EveryRow{"inv_general_16", {kInv, ufx(16, 15), ufx(16, 15)}, 1},
        EveryRow{"inv_general_16_f8", {kInv, ufx(16, 8), ufx(16, 8)}, 1},
        EveryRow{"inv_general_12_wider_out", {kInv, ufx(12, 6), ufx(16, 12)}, 1},
        EveryRow{"sqrt_general_12", {kSqrt, ufx(12, 11), ufx(12, 11)}, 1}, EveryRow{"sqrt_general_13", {kSqrt, ufx(13, 4), ufx(13, 9)}, 1},
        EveryRow{"sqrt_general_14", {kSqrt, ufx(14, 14), ufx(14, 14)}, 1}, EveryRow{"sqrt_general_15", {kSqrt, ufx(15, 0), ufx(10, 2)}, 1},
        EveryRow{"sqrt_general_16", {kSqrt, ufx(16, 15), ufx(16, 15)}, 1}, EveryRow{"sqrt_general_16_f8", {kSqrt, ufx(16, 8), ufx(16, 8)}, 1},
        EveryRow{"sqrt_general_12_wider_out", {kSqrt, ufx(12, 6), ufx(16, 12)}, 1},
        // A signed input is read as the unsigned number of its bits, by the
        // datapath and the model alike.
        EveryRow{"inv_general_12_signed_in", {kInv, Format::fixed(12, 6, true), ufx(12, 6)}, 1},
        EveryRow{"sqrt_tables_9_signed_in", {kSqrt, Format::fixed(9, 3, true), ufx(9, 5)}, 0},
        // The bipartite datapaths for [1, 2): one unit, measured.
        EveryRow{"inv_one_two_11", {kInv, ufx(11, 10), ufx(11, 10), true}, 1},
        EveryRow{"inv_one_two_12", {kInv, ufx(12, 11), ufx(12, 11), true}, 1},
        EveryRow{"inv_one_two_14", {kInv, ufx(14, 13), ufx(14, 13), true}, 1},
        EveryRow{"inv_one_two_16", {kInv, ufx(16, 15), ufx(16, 15), true}, 1},
        EveryRow{"sqrt_one_two_12", {kSqrt, ufx(12, 11), ufx(12, 11), true}, 1},
        EveryRow{"sqrt_one_two_13", {kSqrt, ufx(13, 12), ufx(13, 12), true}, 1},
        EveryRow{"sqrt_one_two_15", {kSqrt, ufx(15, 14), ufx(15, 14), true}, 1},
        EveryRow{"sqrt_one_two_16", {kSqrt, ufx(16, 15), ufx(16, 15), true}, 1},
        // Every input of a normalised 17- and 18-bit format per core.
        EveryRow{"inv_normalised_17", {kInv, ufx(17, 8), ufx(17, 12)}, 1},
        EveryRow{"inv_normalised_18", {kInv, ufx(18, 18), ufx(18, 12)}, 1},
        EveryRow{"sqrt_normalised_17", {kSqrt, ufx(17, 8), ufx(17, 12)}, 1},
        EveryRow{"sqrt_normalised_18", {kSqrt, ufx(18, 18), ufx(18, 17)}, 1}),
    [](const ::testing::TestParamInfo<EveryRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- seeded wide inputs

// 100,000 seeded inputs with the extremes (0, one unit, the powers of two,
// all ones) and 1.0 with its neighbours; a flagged unit's inputs are put
// into [1, 2) by setting the integer bit.
Vectors wideVectors(const RootConfig& c, unsigned long seed) {
  Vectors vectors = seededFixedVectors({c.in}, 100000, seed);
  const mpz_class one = mpz_class(1) << c.in.f;
  for (const mpz_class& v : {mpz_class(one - 1), one, mpz_class(one + 1)})
    if (v >= 0 && v < (mpz_class(1) << c.in.w)) vectors.push_back({Pattern(v.get_mpz_t())});
  if (c.oneTwo)
    for (std::vector<Pattern>& v : vectors) {
      mpz_class bits(v[0].get());
      mpz_setbit(bits.get_mpz_t(), c.in.w - 1);
      v[0] = Pattern(bits.get_mpz_t());
    }
  return vectors;
}

struct WideRow {
  const char* name;
  RootConfig c;
  double bound;
};

void PrintTo(const WideRow& r, std::ostream* os) { *os << r.name; }

class NomoraFxPRootSeeded : public ::testing::TestWithParam<WideRow> {};

TEST_P(NomoraFxPRootSeeded, SeededInputsWithTheExtremes) {
  const WideRow& r = GetParam();
  checkRoot(r.c, r.bound, wideVectors(r.c, 63u + static_cast<unsigned long>(r.c.in.w)));
}

INSTANTIATE_TEST_SUITE_P(
    Datapaths, NomoraFxPRootSeeded,
    ::testing::Values(
        // table and multiplication
        WideRow{"inv_table_mult_20_one_two", {kInv, ufx(20, 19), ufx(20, 19), true}, 1},
        WideRow{"inv_table_mult_20", {kInv, ufx(20, 10), ufx(20, 16)}, 1},
        WideRow{"inv_table_mult_24_one_two", {kInv, ufx(24, 23), ufx(24, 23), true}, 1},
        WideRow{"inv_table_mult_24", {kInv, ufx(24, 12), ufx(24, 20)}, 1},
        WideRow{"sqrt_table_mult_20_one_two", {kSqrt, ufx(20, 19), ufx(20, 19), true}, 1},
        WideRow{"sqrt_table_mult_20", {kSqrt, ufx(20, 10), ufx(20, 14)}, 1},
        WideRow{"sqrt_table_mult_24_one_two", {kSqrt, ufx(24, 23), ufx(24, 23), true}, 1},
        WideRow{"sqrt_table_mult_24", {kSqrt, ufx(24, 24), ufx(24, 23)}, 1},
        // taylor, halley, newton-raphson
        WideRow{"inv_taylor_28", {kInv, ufx(28, 27), ufx(28, 27), true, 1}, 1},
        WideRow{"inv_taylor_32", {kInv, ufx(32, 31), ufx(32, 31), true, 1}, 1},
        WideRow{"inv_halley_28", {kInv, ufx(28, 27), ufx(28, 27), true, 2}, 1},
        WideRow{"inv_halley_32", {kInv, ufx(32, 31), ufx(32, 31), true, 2}, 2},
        WideRow{"inv_newton_raphson_28", {kInv, ufx(28, 14), ufx(28, 24)}, 1},
        WideRow{"inv_newton_raphson_32", {kInv, ufx(32, 16), ufx(32, 28), false, 3}, 1},
        WideRow{"sqrt_taylor_28_one_two", {kSqrt, ufx(28, 27), ufx(28, 27), true, 1}, 1},
        WideRow{"sqrt_taylor_32_one_two", {kSqrt, ufx(32, 31), ufx(32, 31), true, 1}, 1},
        WideRow{"sqrt_taylor_28", {kSqrt, ufx(28, 14), ufx(28, 20), false, 1}, 1},
        WideRow{"sqrt_taylor_32", {kSqrt, ufx(32, 32), ufx(32, 31), false, 1}, 1},
        WideRow{"sqrt_halley_28_one_two", {kSqrt, ufx(28, 27), ufx(28, 27), true, 2}, 2},
        WideRow{"sqrt_halley_32_one_two", {kSqrt, ufx(32, 31), ufx(32, 31), true, 2}, 2},
        WideRow{"sqrt_halley_28", {kSqrt, ufx(28, 14), ufx(28, 20), false, 2}, 2},
        WideRow{"sqrt_halley_32", {kSqrt, ufx(32, 16), ufx(32, 24), false, 2}, 2},
        WideRow{"sqrt_newton_raphson_28_one_two", {kSqrt, ufx(28, 27), ufx(28, 27), true, 0}, 2},
        WideRow{"sqrt_newton_raphson_32_one_two", {kSqrt, ufx(32, 31), ufx(32, 31), true, 0}, 2},
        WideRow{"sqrt_newton_raphson_28", {kSqrt, ufx(28, 14), ufx(28, 20), false, 0}, 2},
        WideRow{"sqrt_newton_raphson_32", {kSqrt, ufx(32, 16), ufx(32, 24), false, 0}, 2}),
    [](const ::testing::TestParamInfo<WideRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the design kit's units

// The fixed-point units that the reciprocal-square-root and square-root
// factories build run through the harness as the directly built units do.
struct FactoryRow {
  const char* name;
  const vorsk::StaticString* type;
  std::vector<Pin> ports, wires;
  RootConfig c;
  double bound;
};

void PrintTo(const FactoryRow& r, std::ostream* os) { *os << r.name; }

class NomoraFxPRootFactories : public ::testing::TestWithParam<FactoryRow> {};

TEST_P(NomoraFxPRootFactories, TheFactorysUnitMeetsItsCoresModel) {
  const FactoryRow& row = GetParam();
  FactoryBench bench;
  vorsk::Block* block = bench.block("blk", *row.type, row.ports, row.wires);
  CoreHarness::UnitFactory make = [&](CModel* model) -> CFuncUnit* {
    return mqx::testing::runFactory(bench.factory(*row.type), *block, model, "dut").unit;
  };
  CoreHarness harness(make, {row.c.in}, {row.c.out}, within(row.c, row.bound, 0));
  const Vectors vectors = single(everyPattern(row.c.in));
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  const MeasuredError m = measureRootError(harness, row.c, vectors);
  EXPECT_LE(m.error, row.bound) << "at x = " << m.at;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraFxPRootFactories,
    ::testing::Values(FactoryRow{"reciprocal_sqrt",
                                 &vorsk::A_RECIP_SQRT_BLOCK,
                                 {{"i0", ufix(8, 8)}},
                                 {{"out", ufix(4, 12)}},
                                 {kInv, ufx(16, 8), ufx(16, 12)},
                                 1},
                      FactoryRow{"sqrt",
                                 &vorsk::A_SQRT_BLOCK,
                                 {{"i0", ufix(6, 6)}},
                                 {{"out", ufix(4, 8)}},
                                 {kSqrt, ufx(12, 6), ufx(12, 8)},
                                 1}),
    [](const ::testing::TestParamInfo<FactoryRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- GHDL

struct GhdlRootRow {
  const char* name;
  RootConfig c;
  double bound;
};

void PrintTo(const GhdlRootRow& r, std::ostream* os) { *os << r.name; }

class NomoraFxPRootGhdl : public ::testing::TestWithParam<GhdlRootRow> {};

TEST_P(NomoraFxPRootGhdl, MadeAt300MHzRunsInGhdl) {
  const GhdlRootRow& r = GetParam();
  CoreHarness harness(rootCore(r.c), {r.c.in}, {r.c.out}, at300MHz(within(r.c, r.bound, 0)));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 1000, 63);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraFxPRootGhdl,
    ::testing::Values(GhdlRootRow{"inv_tables_10", {kInv, ufx(10, 5), ufx(10, 8)}, 1},
                      GhdlRootRow{"inv_general_16", {kInv, ufx(16, 8), ufx(16, 12)}, 1},
                      GhdlRootRow{"inv_table_mult_24", {kInv, ufx(24, 12), ufx(24, 20)}, 1},
                      GhdlRootRow{"inv_newton_raphson_32", {kInv, ufx(32, 16), ufx(32, 28)}, 1},
                      GhdlRootRow{"sqrt_one_two_16", {kSqrt, ufx(16, 15), ufx(16, 15), true}, 1},
                      GhdlRootRow{"sqrt_taylor_28_one_two", {kSqrt, ufx(28, 27), ufx(28, 27), true, 1}, 1},
                      GhdlRootRow{"sqrt_halley_32", {kSqrt, ufx(32, 16), ufx(32, 24), false, 2}, 1}),
    [](const ::testing::TestParamInfo<GhdlRootRow>& info) { return std::string(info.param.name); });

} // namespace
