// The fixed-point sine and cosine of pi x: the reduction bits and the
// octant folding, the split of the reduced argument and its correction
// terms, the tables and constants, the selection of each octant, the ports
// and bindings of the three function selects, the model's special cases,
// the restrictions and refusals, every input of the small formats and
// seeded inputs of the wide ones against MPFR and against its own model,
// and its VHDL in GHDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core_table.h"
#include "fp_builder_test_support.h"
#include "fxp_testkit.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fxp_sincospi.h"
#include "vorsk/generator_types.h"

// A namespace of its own: the tests are built in one unit with others.
namespace fxp_sincospi_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// Every result is faithful: less than one unit of the result's last bit
// (2^-(wO - 2)) from sin(pi x) or cos(pi x). The sweeps below measure at
// most 0.68 units: the guarded tables and terms stay below half a unit
// before the one rounding to nearest.
const mpq_class kBound(1);

Format result(int wO) { return Format::fixed(wO, wO - 2, true); }

struct Config {
  Format x;
  int wO = 0;
  int wA = 0;
  int functionSelect = 0;

  std::string describe() const {
    return x.toString() + " wO=" + std::to_string(wO) + " wA=" + std::to_string(wA) +
           " function=" + std::to_string(functionSelect);
  }
  int outputs() const { return functionSelect == 0 ? 2 : 1; }
  // The functions of the outputs in port order.
  std::vector<int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)> functions() const {
    if (functionSelect == 1) return {mpfr_sinpi};
    if (functionSelect == 2) return {mpfr_cospi};
    return {mpfr_sinpi, mpfr_cospi};
  }
};

CoreHarness::CoreFactory sinCosPi(const Config& c) {
  vorsk::FixedPoint* fx = testFormat(c.x.w, c.x.f, c.x.s);
  vorsk::FixedPoint* fo = testFormat(c.wO, c.wO - 2, true);
  return [fx, fo, wA = c.wA, fs = c.functionSelect] { return new DMFxPSinCosPiX(fx, fo, wA, fs); };
}

HarnessOptions within(const Config& c, const mpq_class& units) {
  HarnessOptions options;
  options.comparisons = std::vector<Comparison>(static_cast<std::size_t>(c.outputs()),
                                                Comparison::ClampedAbsolute(std::ldexp(units.get_d(), 2 - c.wO)));
  return options;
}

// The datapath within the bound of Function (through the harness) and of
// MPFR's sin(pi x) and cos(pi x) on every vector; returns the largest error
// against MPFR in units.
mpq_class checkSinCosPi(const Config& c, const Vectors& vectors) {
  SCOPED_TRACE(c.describe());
  CoreHarness harness(sinCosPi(c), {c.x}, std::vector<Format>(static_cast<std::size_t>(c.outputs()), result(c.wO)),
                      within(c, kBound));
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  mqx::Evaluator& ev = harness.evaluator();
  mpq_class largest = 0;
  const auto functions = c.functions();
  for (const std::vector<Pattern>& v : vectors) {
    ev.setInput(0, v[0].get());
    ev.evaluate();
    const mpq_class u = fixedValue(v[0], c.x);
    for (std::size_t k = 0; k < functions.size(); ++k) {
      const mpq_class error = errorInUnits(Pattern(ev.output(static_cast<int>(k))), result(c.wO),
                                           mpfrReference(functions[k], u, c.wO + 64));
      largest = std::max(largest, error);
      if (error >= kBound) {
        ADD_FAILURE() << "output " << k << " at x = " << u << ": " << error.get_d() << " units";
        return largest;
      }
    }
  }
  return largest;
}

// ---------------------------------------------------------------- values

// Sweeps of every input: one result width, table widths wAFrom to wATo.
// Results coarser and finer than x (wO - 2 from fX - 3 to fX + 6): the
// correction terms follow the result's precision, not the input's.
struct Sweep {
  Format x;
  int wO = 0;
  int wAFrom = 0, wATo = 0;
};

void PrintTo(const Sweep& s, std::ostream* os) {
  *os << s.x.toString() << " wO=" << s.wO << " wA=" << s.wAFrom << ".." << s.wATo;
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> out;
  const std::vector<std::pair<Format, std::vector<int>>> small{
      {Format::fixed(5, 5, false), {5, 7}},    {Format::fixed(6, 6, false), {6, 8}},
      {Format::fixed(8, 8, true), {8, 10}},    {Format::fixed(10, 7, true), {7, 9}},
      {Format::fixed(10, 9, false), {10, 11, 14, 17}}, {Format::fixed(12, 10, true), {8, 12}},
      {Format::fixed(14, 12, false), {14}}};
  for (const auto& [x, wOs] : small)
    for (int wO : wOs) out.push_back({x, wO, 1, x.f - 2});
  // Every input of the 16-bit formats, one table width per case: among
  // them wA 7 and 8 of a 15-bit fraction, where the linear correction
  // alone missed by two units, and the narrowest tables, where the cubic
  // term did not suffice.
  for (const auto& [x, wO] : {std::pair{Format::fixed(16, 16, false), 18}, std::pair{Format::fixed(16, 14, true), 16}})
    for (int wA = 1; wA <= x.f - 2; ++wA) out.push_back({x, wO, wA, wA});
  for (int wO : {16, 17})
    for (int wA : {1, 7, 8, 13}) out.push_back({Format::fixed(16, 15, true), wO, wA, wA});
  return out;
}

class NomoraFxPSinCosPiEvery : public ::testing::TestWithParam<Sweep> {};

TEST_P(NomoraFxPSinCosPiEvery, EveryInputBothOutputs) {
  const Sweep& s = GetParam();
  const Vectors vectors = single(everyPattern(s.x));
  mpq_class largest = 0;
  for (int wA = s.wAFrom; wA <= s.wATo; ++wA) largest = std::max(largest, checkSinCosPi({s.x, s.wO, wA, 0}, vectors));
  RecordProperty("largestErrorInUnits", std::to_string(largest.get_d()));
}
INSTANTIATE_TEST_SUITE_P(Formats, NomoraFxPSinCosPiEvery, ::testing::ValuesIn(sweeps()));

// Seeded inputs of the wide formats, each output alone and both at once.
struct Seeded {
  Config c;
  unsigned seed;
};

void PrintTo(const Seeded& s, std::ostream* os) { *os << s.c.describe(); }

class NomoraFxPSinCosPiSeeded : public ::testing::TestWithParam<Seeded> {};

TEST_P(NomoraFxPSinCosPiSeeded, SeededInputs) {
  const Seeded& s = GetParam();
  checkSinCosPi(s.c, seededFixedVectors({s.c.x}, 100000, s.seed));
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPSinCosPiSeeded,
                         ::testing::Values(Seeded{{Format::fixed(24, 24, false), 26, 10, 0}, 240u},
                                           Seeded{{Format::fixed(24, 20, true), 22, 8, 1}, 241u},
                                           Seeded{{Format::fixed(32, 32, false), 34, 10, 2}, 320u},
                                           Seeded{{Format::fixed(32, 30, true), 32, 10, 0}, 321u},
                                           // Results far finer than x, from the narrowest and
                                           // the widest tables.
                                           Seeded{{Format::fixed(12, 10, true), 64, 1, 0}, 322u},
                                           Seeded{{Format::fixed(12, 10, true), 64, 8, 0}, 323u},
                                           Seeded{{Format::fixed(34, 32, true), 34, 16, 0}, 324u}));

// A result finer than x: cos(pi x) at x = 5/512 from a 9-bit fraction
// with wA 4 needs z^2 / 2 (1.93 units of a 12-bit result), which the
// correction by the input's width alone left out.
TEST(NomoraFxPSinCosPi, FinerResultsThanTheInputAreFaithful) {
  const Config c{Format::fixed(10, 9, false), 14, 4, 2};
  CoreHarness harness(sinCosPi(c), {c.x}, {result(c.wO)});
  EXPECT_NE(nodeNamed(harness.model(), "dut_zSqr"), nullptr) << "the square term";
  mqx::Evaluator& ev = harness.evaluator();
  ev.setInput(0, 5);
  ev.evaluate();
  const mpq_class error =
      errorInUnits(Pattern(ev.output(0)), result(c.wO), mpfrReference(mpfr_cospi, mpq_class(5, 512), 80));
  EXPECT_LT(error, 1);
}

// ---------------------------------------------------------------- structure

// Reads named nodes of a made core at one input.
struct Probe {
  Config c;
  CoreHarness harness;
  explicit Probe(const Config& config) : c(config), harness(sinCosPi(config), {config.x}, outputs(config)) {}
  static std::vector<Format> outputs(const Config& config) {
    return std::vector<Format>(static_cast<std::size_t>(config.outputs()), result(config.wO));
  }
  const COperator& node(const std::string& name) {
    const COperator* n = nodeNamed(harness.model(), "dut_" + name);
    if (n == nullptr) throw std::runtime_error("no node " + name);
    return *n;
  }
  void at(const mpq_class& x) {
    harness.evaluator().setInput(0, fixedPatternOf(roundToGrid(x, c.x.f, Rounding::Down), c.x).get());
    harness.evaluator().evaluate();
  }
  mpq_class value(const std::string& name) { return nodeValue(harness.evaluator(), node(name)); }
};

// The reduction bits h (weight 1), q (1/2) and o (1/4), the folded argument
// y and the flag of y = 1/4, for each kind of input.
TEST(NomoraFxPSinCosPi, ReductionBitsAndOctantFolding) {
  struct Row {
    const char* what;
    Format x;
    mpq_class value;
    int h, q, o;
    mpq_class y;
    int full;
  };
  const Format s88 = Format::fixed(8, 8, true), u88 = Format::fixed(8, 8, false), s106 = Format::fixed(10, 6, true);
  const std::vector<Row> rows{
      {"signed fX = wX, positive, odd octant", s88, mpq_class(3, 8), 0, 0, 1, mpq_class(1, 8), 0},
      {"signed fX = wX, negative: the sign bit is h and q", s88, mpq_class(-3, 8), 1, 1, 0, mpq_class(1, 8), 0},
      {"signed fX = wX, -1/4 starts the octant [7/4, 2)", s88, mpq_class(-1, 4), 1, 1, 1, 0, 1},
      {"unsigned fX = wX: h is 0", u88, mpq_class(7, 8), 0, 1, 1, mpq_class(1, 8), 0},
      {"unsigned, even octant: y is y0", u88, mpq_class(9, 16), 0, 1, 0, mpq_class(1, 16), 0},
      {"x = 1/4", u88, mpq_class(1, 4), 0, 0, 1, 0, 1},
      {"x = 1/2 starts an even octant", u88, mpq_class(1, 2), 0, 1, 0, 0, 0},
      {"integer bits: 5 + 5/16", s106, mpq_class(85, 16), 1, 0, 1, mpq_class(3, 16), 0},
      {"integer bits: -3/8", s106, mpq_class(-3, 8), 1, 1, 0, mpq_class(1, 8), 0},
      {"integer bits: 3/4 starts an odd octant", s106, mpq_class(3, 4), 0, 1, 1, 0, 1},
      {"integer bits: 5/4 starts an odd octant", s106, mpq_class(5, 4), 1, 0, 1, 0, 1},
      {"integer bits: 7/4 starts an odd octant", s106, mpq_class(7, 4), 1, 1, 1, 0, 1},
      {"integer bits: -19/4 = 5/4 mod 2", s106, mpq_class(-19, 4), 1, 0, 1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Probe p({r.x, r.x.f + 2, 2, 0});
    p.at(r.value);
    EXPECT_EQ(p.value("h"), r.h);
    EXPECT_EQ(p.value("q"), r.q);
    EXPECT_EQ(p.value("o"), r.o);
    EXPECT_EQ(p.value("y"), r.y);
    EXPECT_EQ(p.value("oneOverFourWhenOct"), r.full);
    EXPECT_EQ(Format::fixed(r.x.f - 2, r.x.f, false), p.node("y").resultFormat(0));
  }
}

// The split of y into the table address A and the low part, and which
// terms z^k / k! of the correction are built (fX = 12): those above
// 2^-(q + 3), q = wO - 2 + 2 the guarded precision, with z < pi 2^-(wA + 2).
// All of y in A at wA = 10; the linear term alone at wA = 9; the square
// without the cube at wA 6 and 5; the cube at wA = 4; up to z^5 at wA = 1;
// no low part when pi z stays below 2^-(q + 2) (a 2-bit result from wA 7).
TEST(NomoraFxPSinCosPi, SplitAndCorrectionTerms) {
  struct Row {
    int wO, wA;
    bool low;
    int highest;  // the highest power of z among the terms (1: z alone)
  };
  const std::vector<Row> rows{{14, 10, false, 0}, {14, 9, true, 1}, {14, 6, true, 2}, {14, 5, true, 2},
                              {14, 4, true, 3},   {14, 1, true, 5}, {4, 7, false, 0}, {4, 5, true, 1}};
  const Format x = Format::fixed(12, 12, false);
  for (const Row& r : rows) {
    SCOPED_TRACE("wO=" + std::to_string(r.wO) + " wA=" + std::to_string(r.wA));
    Probe p({x, r.wO, r.wA, 0});
    CModel& m = p.harness.model();
    EXPECT_EQ(p.node("a").resultFormat(0), Format::fixed(r.wA, r.wA + 2, false));
    EXPECT_EQ(nodeNamed(m, "dut_zPreMul") != nullptr, r.low);
    EXPECT_EQ(nodeNamed(m, "dut_z") != nullptr, r.low);
    if (r.low) {
      EXPECT_EQ(p.node("zPreMul").resultFormat(0), Format::fixed(12 - r.wA - 2, 12, false));
      p.at(mpq_class(1, 5));
      EXPECT_EQ(p.value("a") + p.value("zPreMul"), p.value("y"));
    }
    EXPECT_EQ(nodeNamed(m, "dut_zSqr") != nullptr, r.highest >= 2);
    EXPECT_EQ(nodeNamed(m, "dut_zSqrO2") != nullptr, r.highest >= 2);
    EXPECT_EQ(nodeNamed(m, "dut_zCubeOverSix") != nullptr, r.highest >= 3);
    for (int k = 4; k <= 6; ++k)
      EXPECT_EQ(nodeNamed(m, "dut_zPow" + std::to_string(k) + "OverFact") != nullptr, r.highest >= k) << k;
  }
}

// Each correction term's value: z^2 / 2 and z^3 / 6 of the low part within
// a few units of F = q + 4 fraction bits, q = wO - 2 + 2 (x = 12 bits,
// wA = 4, wO = 14).
TEST(NomoraFxPSinCosPi, CorrectionTermsOfTheLowPart) {
  const Format x = Format::fixed(12, 12, false);
  Probe p({x, 14, 4, 0});
  const int F = 14 + 4;
  for (const mpq_class& at : {mpq_class(1, 5), mpq_class(63, 256), mpq_class(17, 1024)}) {
    p.at(at);
    const mpq_class z = p.value("z");
    const mpq_class zPre = p.value("zPreMul");
    mpq_class pi(mpz_class("314159265358979323846264338327950288"), mpz_class("100000000000000000000000000000000000"));
    const mpq_class unit(1, mpz_class(1) << F);
    EXPECT_LE(abs(z - pi * zPre), unit) << at;
    EXPECT_LE(abs(p.value("zSqrO2") - z * z / 2), 2 * unit) << at;
    EXPECT_LE(abs(p.value("zCubeOverSix") - z * z * z / 6), 2 * unit) << at;
  }
}

// sin(pi A) and cos(pi A) at A = i 2^-(wA + 2), and sqrt(2)/2, rounded to
// nearest at f fraction bits (f = wO - 2 when A takes all of y: the tables
// hold the results; else wO, two guard bits), against the test's own MPFR
// values.
TEST(NomoraFxPSinCosPi, TablesAndTheQuarterConstants) {
  struct Row {
    int wA, f, cosWidth;
  };
  const Format x = Format::fixed(10, 10, false);
  const int wO = 12;
  for (const Row& r : std::vector<Row>{{4, wO, wO + 1}, {8, wO - 2, wO - 1}}) {
    SCOPED_TRACE("wA=" + std::to_string(r.wA));
    Probe p({x, wO, r.wA, 0});
    const COperator& sinT = p.node("sinPiAT");
    const COperator& cosT = p.node("cosPiAT");
    EXPECT_EQ(sinT.resultFormat(0), Format::fixed(r.f, r.f, false));
    EXPECT_EQ(cosT.resultFormat(0), Format::fixed(r.cosWidth, r.f, false));
    ASSERT_EQ(sinT.values().size(), std::size_t{1} << r.wA);
    ASSERT_EQ(cosT.values().size(), std::size_t{1} << r.wA);
    for (long i = 0; i < (1L << r.wA); ++i) {
      const mpq_class A(i, 1L << (r.wA + 2));
      EXPECT_EQ(mpz_class(sinT.values()[i].value),
                roundToGrid(mpfrReference(mpfr_sinpi, A, 300), r.f, Rounding::NearestEven)) << i;
      EXPECT_EQ(mpz_class(cosT.values()[i].value),
                roundToGrid(mpfrReference(mpfr_cospi, A, 300), r.f, Rounding::NearestEven)) << i;
    }
    // At x = 1/4 the tables are bypassed by sqrt(2)/2.
    mpfr_t half;
    mpfr_init2(half, 300);
    mpfr_sqrt_ui(half, 2, MPFR_RNDN);
    mpfr_div_2ui(half, half, 1, MPFR_RNDN);
    mpq_class expected(roundToGrid(rationalOf(half), r.f, Rounding::NearestEven), mpz_class(1) << r.f);
    expected.canonicalize();
    mpfr_clear(half);
    p.at(mpq_class(1, 4));
    EXPECT_EQ(p.value("sinPiA"), expected);
    EXPECT_EQ(p.value("cosPiA"), expected);
    EXPECT_EQ(p.node("cosPiA").resultFormat(0), Format::fixed(r.cosWidth, r.f, false));
  }
}

// Each octant takes its candidate (0 sin(pi y), 1 -sin(pi y), 2 cos(pi y),
// 3 -cos(pi y)) and gives sin(pi x) and cos(pi x) within the bound.
TEST(NomoraFxPSinCosPi, EachOctantSelectsItsCandidates) {
  struct Row {
    const char* what;
    mpq_class start;
    int sin, cos;
  };
  const std::vector<Row> rows{
      {"[0, 1/4): sin, cos", 0, 0, 2},
      {"[1/4, 1/2): cos, sin", mpq_class(1, 4), 2, 0},
      {"[1/2, 3/4): cos, -sin", mpq_class(1, 2), 2, 1},
      {"[3/4, 1): sin, -cos", mpq_class(3, 4), 0, 3},
      {"[1, 5/4): -sin, -cos", 1, 1, 3},
      {"[5/4, 3/2): -cos, -sin", mpq_class(5, 4), 3, 1},
      {"[3/2, 7/4): -cos, sin", mpq_class(3, 2), 3, 0},
      {"[7/4, 2): -sin, cos", mpq_class(7, 4), 1, 2},
  };
  const Config c{Format::fixed(14, 12, false), 14, 6, 0};
  Probe p(c);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const mpq_class& offset : {mpq_class(3, 64), mpq_class(13, 64)}) {
      const mpq_class x = r.start + offset;
      p.at(x);
      EXPECT_EQ(p.value("muxSelSin"), r.sin);
      EXPECT_EQ(p.value("muxSelCos"), r.cos);
      mqx::Evaluator& ev = p.harness.evaluator();
      EXPECT_LE(errorInUnits(Pattern(ev.output(0)), result(c.wO), mpfrReference(mpfr_sinpi, x, 80)), kBound);
      EXPECT_LE(errorInUnits(Pattern(ev.output(1)), result(c.wO), mpfrReference(mpfr_cospi, x, 80)), kBound);
    }
  }
}

// The counts and ports of the three function selects, the bit selects
// "RSin_uid%d" and "RCos_uid%d" named from the unit, as wide as the result
// and driving the right output nets, without a format of their own.
TEST(NomoraFxPSinCosPi, PortsAndBindingsOfTheFunctionSelects) {
  struct Row {
    int functionSelect;
    std::vector<std::string> stems;
  };
  const int wO = 12;
  for (const Row& r : std::vector<Row>{{0, {"dut_RSin_uid", "dut_RCos_uid"}}, {1, {"dut_RSin_uid"}},
                                       {2, {"dut_RCos_uid"}}}) {
    SCOPED_TRACE("function " + std::to_string(r.functionSelect));
    auto* core = new DMFxPSinCosPiX(testFormat(10, 10, false), testFormat(wO, wO - 2, true), 5, r.functionSelect);
    EXPECT_EQ(core->countInputs(), 2);
    EXPECT_EQ(core->countOutputs(), static_cast<int>(r.stems.size()));
    OneUnitModel m(core, Format::fixed(10, 10, false), std::vector<Format>(r.stems.size(), result(wO)), false);
    m.unit->Expand();
    for (std::size_t k = 0; k < r.stems.size(); ++k) {
      CBitSelect* select = nullptr;
      for (const auto& [name, width] : bitSelects(*m.model))
        if (idAfter(name, r.stems[k]) > 0 && name.rfind(r.stems[k], 0) == 0) select = m.select(name);
      ASSERT_NE(select, nullptr) << r.stems[k];
      EXPECT_EQ(select->GetHi(), wO - 1);
      EXPECT_EQ(select->GetLo(), 0);
      EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->GetNet(), m.outputs[k]);
      EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getWidth(), wO);
    }
  }
}

// Function: sine first; NaN and infinities give NaN for the sine, zero and
// |x| >= 2^P a zero of x's sign; the cosine has no special cases.
TEST(NomoraFxPSinCosPi, FunctionSpecialCases) {
  const unsigned P = 24;
  struct Row {
    const char* what;
    std::function<void(mpfr_ptr)> set;
    const char* sine;  // "nan", "+0", "-0" or "mpfr"
    const char* cosine;
  };
  const std::vector<Row> rows{
      {"NaN", [](mpfr_ptr x) { mpfr_set_nan(x); }, "nan", "nan"},
      {"+infinity", [](mpfr_ptr x) { mpfr_set_inf(x, 1); }, "nan", "nan"},
      {"-infinity", [](mpfr_ptr x) { mpfr_set_inf(x, -1); }, "nan", "nan"},
      {"+0", [](mpfr_ptr x) { mpfr_set_zero(x, 1); }, "+0", "mpfr"},
      {"-0", [](mpfr_ptr x) { mpfr_set_zero(x, -1); }, "-0", "mpfr"},
      {"2^P", [](mpfr_ptr x) { mpfr_set_ui_2exp(x, 1, P, MPFR_RNDN); }, "+0", "mpfr"},
      {"-2^P", [](mpfr_ptr x) { mpfr_set_si_2exp(x, -1, P, MPFR_RNDN); }, "-0", "mpfr"},
      {"1/6", [](mpfr_ptr x) { mpfr_set_ui(x, 1, MPFR_RNDN), mpfr_div_ui(x, x, 6, MPFR_RNDN); }, "mpfr", "mpfr"},
      {"-5/8: negative sine", [](mpfr_ptr x) { mpfr_set_si_2exp(x, -5, -3, MPFR_RNDN); }, "mpfr", "mpfr"},
      {"3/2", [](mpfr_ptr x) { mpfr_set_ui_2exp(x, 3, -1, MPFR_RNDN); }, "mpfr", "mpfr"},
  };
  DMFxPSinCosPiX core(testFormat(16, 14, true), testFormat(16, 14, true), 6, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    mpfr_ptr x = NumValue::allocateMPFR(P);
    r.set(x);
    std::vector<NumValue> out;
    core.Function(out, {NumValue(x)}, {P, P}, {MPFR_RNDN}, false);
    ASSERT_EQ(out.size(), 2u);
    int (*fns[2])(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = {mpfr_sinpi, mpfr_cospi};
    const char* expected[2] = {r.sine, r.cosine};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(out[k].flag, 0);
      EXPECT_EQ(mpfr_get_prec(out[k].fp), static_cast<mpfr_prec_t>(P));
      const std::string e = expected[k];
      if (e == "nan") {
        EXPECT_TRUE(mpfr_nan_p(out[k].fp)) << k;
      } else if (e == "+0" || e == "-0") {
        EXPECT_TRUE(mpfr_zero_p(out[k].fp)) << k;
        EXPECT_EQ(mpfr_signbit(out[k].fp) != 0, e == "-0") << k;
      } else {
        mpfr_t reference;
        mpfr_init2(reference, P);
        fns[k](reference, x, MPFR_RNDN);
        // Equal up to the rounding of pi x (a multiple of pi gives a tiny
        // value for an exact zero).
        EXPECT_NEAR(mpfr_get_d(out[k].fp, MPFR_RNDN), mpfr_get_d(reference, MPFR_RNDN), std::ldexp(1.0, -int(P)))
            << k;
        if (!mpfr_zero_p(reference) && mpfr_get_exp(reference) > -4) {
          EXPECT_TRUE(mpfr_equal_p(out[k].fp, reference)) << k;
        }
        mpfr_clear(reference);
      }
      NumValue::releaseMPFR(out[k].fp);
    }
    NumValue::releaseMPFR(x);
  }
  // One output per single function: the sine alone, the cosine alone.
  for (int select : {1, 2}) {
    DMFxPSinCosPiX one(testFormat(16, 14, true), testFormat(16, 14, true), 6, select);
    mpfr_ptr x = NumValue::allocateMPFR(P);
    mpfr_set_si_2exp(x, 1, -2, MPFR_RNDN);
    std::vector<NumValue> out;
    one.Function(out, {NumValue(x)}, {P}, {MPFR_RNDN}, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(mpfr_get_d(out[0].fp, MPFR_RNDN), std::sqrt(0.5), 1e-7);
    NumValue::releaseMPFR(out[0].fp);
    NumValue::releaseMPFR(x);
  }
}

// ---------------------------------------------------------------- refusals

class NomoraFxPSinCosPiDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void expandCore(Format x, int wO, int wA) {
  OneUnitModel m(new DMFxPSinCosPiX(testFormat(x.w, x.f, x.s), testFormat(wO, wO - 2, true), wA, 0), x,
                 {result(wO), result(wO)}, false);
  m.unit->Expand();
}

TEST_F(NomoraFxPSinCosPiDeath, FractionWiderThanTheInput) {
  EXPECT_EXIT(expandCore(Format::fixed(8, 9, false), 10, 3), ::testing::ExitedWithCode(100),
              restrictionPattern("'fX->fraction()<=fX->width()'. FXPSinCos: Input width sould be whider or equal to "
                                 "fraction width",
                                 "DMFxPSinCosPiX::decompose"));
}

TEST_F(NomoraFxPSinCosPiDeath, TableWiderThanTheReducedArgument) {
  EXPECT_EXIT(expandCore(Format::fixed(10, 10, false), 10, 9), ::testing::ExitedWithCode(100),
              restrictionPattern("'widthA<=y->fxp()->width()'. width of A must be smaller or equal to width of y",
                                 "DMFxPSinCosPiX::decompose"));
}

// What the datapath cannot serve is refused before a port is detached.
TEST(NomoraFxPSinCosPi, RefusesWhatTheDatapathCannotServe) {
  struct Refusal {
    const char* what;
    Format x, xPort;
    int wO, wA;
    Format outPort;
    const char* text;
  };
  const Format u10 = Format::fixed(10, 10, false);
  const std::vector<Refusal> refusals{
      {"two fraction bits", Format::fixed(4, 2, false), Format::fixed(4, 2, false), 8, 1, result(8),
       "the input has fewer than 3 fraction bits"},
      {"no table address bits", u10, u10, 10, 0, result(10), "the table address has no bits (wA 0)"},
      {"a negative table width", u10, u10, 10, -2, result(10), "the table address has no bits (wA -2)"},
      {"an input port of another width", u10, Format::fixed(12, 10, false), 10, 4, result(10),
       "does not carry the core's format (10,10,u)"},
      {"an input port of another fraction", u10, Format::fixed(10, 8, false), 10, 4, result(10),
       "does not carry the core's format (10,10,u)"},
      {"an unsigned output port", u10, u10, 10, 4, Format::fixed(10, 8, false),
       "does not carry the core's format (10,8,s)"},
      {"an output port of another fraction", u10, u10, 10, 4, Format::fixed(10, 9, true),
       "does not carry the core's format (10,8,s)"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    OneUnitModel m(new DMFxPSinCosPiX(testFormat(r.x.w, r.x.f, r.x.s), testFormat(r.wO, r.wO - 2, true), r.wA, 1),
                   r.xPort, {r.outPort});
    try {
      m.unit->Expand();
      ADD_FAILURE() << "built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << e.getMessage();
    }
    EXPECT_NE(m.unit->getInPort(0)->GetNet(), nullptr) << "the input port is still connected";
    EXPECT_EQ(m.unit->getOutPort(0)->GetNet(), m.outputs[0]) << "the output port is still connected";
  }
}

// ---------------------------------------------------------------- GHDL

TEST(NomoraFxPSinCosPiGhdl, SixteenBitsBothOutputs) {
  const Config c{Format::fixed(16, 16, false), 18, 8, 0};
  CoreHarness harness(sinCosPi(c), {c.x}, Probe::outputs(c), at300MHz(within(c, kBound)));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 650);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 2000);
}

TEST(NomoraFxPSinCosPiGhdl, SineAloneWithTheWholeArgumentInTheTables) {
  const Config c{Format::fixed(12, 12, true), 14, 10, 1};
  CoreHarness harness(sinCosPi(c), {c.x}, Probe::outputs(c), at300MHz(within(c, kBound)));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 651);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 2000);
}

} // namespace fxp_sincospi_test
