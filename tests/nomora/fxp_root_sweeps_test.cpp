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

Format U(int w, int f) { return Format::fixed(w, f, false); }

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
    if (c.oneTwo && (x < 1 || x >= 2)) ++outside;
  }
  CoreHarness harness(rootCore(c), {c.in}, {c.out}, within(c, bound, outside));
  const HarnessReport report = harness.run(vectors);
  ASSERT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  EXPECT_EQ(report.skipped, outside);
  const MeasuredError m = measureRootError(harness, c, vectors);
  EXPECT_LE(m.error, bound == 0 ? 0.5 : bound) << "at x = " << m.at;
  EXPECT_EQ(m.measured + outside, vectors.size());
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
}

const auto I = RootKind::Inverse;
const auto S = RootKind::Square;

INSTANTIATE_TEST_SUITE_P(
    Datapaths, NomoraFxPRootEvery,
    ::testing::Values(
        // "tables": the inverse root within its per-input bound, the root
        // bit for bit; the flag changes nothing there.
        EveryRow{"inv_tables_1", {I, U(1, 0), U(3, 1)}, -1}, EveryRow{"inv_tables_4", {I, U(4, 0), U(8, 7)}, -1},
        EveryRow{"inv_tables_7", {I, U(7, 3), U(9, 6), true}, -1},
        EveryRow{"inv_tables_10", {I, U(10, 9), U(10, 8)}, -1},
        EveryRow{"inv_tables_10_wide_out", {I, U(10, 4), U(16, 12)}, -1},
        EveryRow{"sqrt_tables_1", {S, U(1, 1), U(2, 2)}, 0}, EveryRow{"sqrt_tables_4", {S, U(4, 0), U(4, 2)}, 0},
        EveryRow{"sqrt_tables_8", {S, U(8, 3), U(10, 8), true}, 0},
        EveryRow{"sqrt_tables_11", {S, U(11, 10), U(11, 10)}, 0},
        // The general bipartite datapaths: one unit.
        EveryRow{"inv_general_11", {I, U(11, 5), U(11, 8)}, 1}, EveryRow{"inv_general_12", {I, U(12, 11), U(12, 11)}, 1},
        EveryRow{"inv_general_13", {I, U(13, 0), U(13, 13)}, 1}, EveryRow{"inv_general_14", {I, U(14, 7), U(10, 6)}, 1},
        EveryRow{"inv_general_15", {I, U(15, 15), U(15, 10)}, 1}, EveryRow{"inv_general_16", {I, U(16, 15), U(16, 15)}, 1},
        EveryRow{"inv_general_16_f8", {I, U(16, 8), U(16, 8)}, 1},
        EveryRow{"inv_general_12_wider_out", {I, U(12, 6), U(16, 12)}, 1},
        EveryRow{"sqrt_general_12", {S, U(12, 11), U(12, 11)}, 1}, EveryRow{"sqrt_general_13", {S, U(13, 4), U(13, 9)}, 1},
        EveryRow{"sqrt_general_14", {S, U(14, 14), U(14, 14)}, 1}, EveryRow{"sqrt_general_15", {S, U(15, 0), U(10, 2)}, 1},
        EveryRow{"sqrt_general_16", {S, U(16, 15), U(16, 15)}, 1}, EveryRow{"sqrt_general_16_f8", {S, U(16, 8), U(16, 8)}, 1},
        EveryRow{"sqrt_general_12_wider_out", {S, U(12, 6), U(16, 12)}, 1},
        // The bipartite datapaths for [1, 2): one unit, measured.
        EveryRow{"inv_one_two_11", {I, U(11, 10), U(11, 10), true}, 1},
        EveryRow{"inv_one_two_12", {I, U(12, 11), U(12, 11), true}, 1},
        EveryRow{"inv_one_two_14", {I, U(14, 13), U(14, 13), true}, 1},
        EveryRow{"inv_one_two_16", {I, U(16, 15), U(16, 15), true}, 1},
        EveryRow{"sqrt_one_two_12", {S, U(12, 11), U(12, 11), true}, 1},
        EveryRow{"sqrt_one_two_13", {S, U(13, 12), U(13, 12), true}, 1},
        EveryRow{"sqrt_one_two_15", {S, U(15, 14), U(15, 14), true}, 1},
        EveryRow{"sqrt_one_two_16", {S, U(16, 15), U(16, 15), true}, 1},
        // Every input of a normalised 17- and 18-bit format per core.
        EveryRow{"inv_normalised_17", {I, U(17, 8), U(17, 12)}, 1},
        EveryRow{"inv_normalised_18", {I, U(18, 18), U(18, 12)}, 1},
        EveryRow{"sqrt_normalised_17", {S, U(17, 8), U(17, 12)}, 1},
        EveryRow{"sqrt_normalised_18", {S, U(18, 18), U(18, 17)}, 1}),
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
        WideRow{"inv_table_mult_20_one_two", {I, U(20, 19), U(20, 19), true}, 1},
        WideRow{"inv_table_mult_20", {I, U(20, 10), U(20, 16)}, 1},
        WideRow{"inv_table_mult_24_one_two", {I, U(24, 23), U(24, 23), true}, 1},
        WideRow{"inv_table_mult_24", {I, U(24, 12), U(24, 20)}, 1},
        WideRow{"sqrt_table_mult_20_one_two", {S, U(20, 19), U(20, 19), true}, 1},
        WideRow{"sqrt_table_mult_20", {S, U(20, 10), U(20, 14)}, 1},
        WideRow{"sqrt_table_mult_24_one_two", {S, U(24, 23), U(24, 23), true}, 1},
        WideRow{"sqrt_table_mult_24", {S, U(24, 24), U(24, 23)}, 1},
        // taylor, halley, newton-raphson
        WideRow{"inv_taylor_28", {I, U(28, 27), U(28, 27), true, 1}, 1},
        WideRow{"inv_taylor_32", {I, U(32, 31), U(32, 31), true, 1}, 1},
        WideRow{"inv_halley_28", {I, U(28, 27), U(28, 27), true, 2}, 1},
        WideRow{"inv_halley_32", {I, U(32, 31), U(32, 31), true, 2}, 2},
        WideRow{"inv_newton_raphson_28", {I, U(28, 14), U(28, 24)}, 1},
        WideRow{"inv_newton_raphson_32", {I, U(32, 16), U(32, 28), false, 3}, 1},
        WideRow{"sqrt_taylor_28_one_two", {S, U(28, 27), U(28, 27), true, 1}, 1},
        WideRow{"sqrt_taylor_32_one_two", {S, U(32, 31), U(32, 31), true, 1}, 1},
        WideRow{"sqrt_taylor_28", {S, U(28, 14), U(28, 20), false, 1}, 1},
        WideRow{"sqrt_taylor_32", {S, U(32, 32), U(32, 31), false, 1}, 1},
        WideRow{"sqrt_halley_28_one_two", {S, U(28, 27), U(28, 27), true, 2}, 2},
        WideRow{"sqrt_halley_32_one_two", {S, U(32, 31), U(32, 31), true, 2}, 2},
        WideRow{"sqrt_halley_28", {S, U(28, 14), U(28, 20), false, 2}, 2},
        WideRow{"sqrt_halley_32", {S, U(32, 16), U(32, 24), false, 2}, 2},
        WideRow{"sqrt_newton_raphson_28_one_two", {S, U(28, 27), U(28, 27), true, 0}, 2},
        WideRow{"sqrt_newton_raphson_32_one_two", {S, U(32, 31), U(32, 31), true, 0}, 2},
        WideRow{"sqrt_newton_raphson_28", {S, U(28, 14), U(28, 20), false, 0}, 2},
        WideRow{"sqrt_newton_raphson_32", {S, U(32, 16), U(32, 24), false, 0}, 2}),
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
                                 {I, U(16, 8), U(16, 12)},
                                 1},
                      FactoryRow{"sqrt",
                                 &vorsk::A_SQRT_BLOCK,
                                 {{"i0", ufix(6, 6)}},
                                 {{"out", ufix(4, 8)}},
                                 {S, U(12, 6), U(12, 8)},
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
    ::testing::Values(GhdlRootRow{"inv_tables_10", {I, U(10, 5), U(10, 8)}, 1},
                      GhdlRootRow{"inv_general_16", {I, U(16, 8), U(16, 12)}, 1},
                      GhdlRootRow{"inv_table_mult_24", {I, U(24, 12), U(24, 20)}, 1},
                      GhdlRootRow{"inv_newton_raphson_32", {I, U(32, 16), U(32, 28)}, 1},
                      GhdlRootRow{"sqrt_one_two_16", {S, U(16, 15), U(16, 15), true}, 1},
                      GhdlRootRow{"sqrt_taylor_28_one_two", {S, U(28, 27), U(28, 27), true, 1}, 1},
                      GhdlRootRow{"sqrt_halley_32", {S, U(32, 16), U(32, 24), false, 2}, 1}),
    [](const ::testing::TestParamInfo<GhdlRootRow>& info) { return std::string(info.param.name); });

} // namespace
