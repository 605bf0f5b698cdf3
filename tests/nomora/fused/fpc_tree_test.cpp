// The adder trees and dot products of FPC-IEEE and FPC numbers.
//
// Structure, read from the units the core's decompose creates: the casts at
// the edges, the units per level with their node names, the carried
// operand, the widening casts and normalisers of the FPC forms, and no final
// normaliser when the root already has mantissa width wF + 1.
//
// Values: every form equals its model exactly through the harness (the
// FPC-IEEE forms round every node in the type's mode; the FPC forms' model
// follows their datapath bit for bit; subnormal operands are zeros); named
// rows where the FPC datapath departs from a correctly rounded sum, and
// rows whose partial sums and products leave the IEEE range.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "fp_frame_support.h"
#include "mqx_common/evaluator.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_dot_product.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

enum class TreeKind { IEEETree, IEEEDot, FPCTree, FPCDot };

std::string treeKindName(TreeKind k) {
  switch (k) {
  case TreeKind::IEEETree:
    return "FPCIEEEAdderTree";
  case TreeKind::IEEEDot:
    return "FPCIEEEDotProduct";
  case TreeKind::FPCTree:
    return "FPCAdderTree";
  default:
    return "FPCDotProduct";
  }
}

DecomposeMathFunc* makeCore(TreeKind k, int wE, int wF, int n, int rounding, int period) {
  const auto uE = static_cast<unsigned>(wE), uF = static_cast<unsigned>(wF);
  switch (k) {
  case TreeKind::IEEETree:
    return new DMFloatFPCIEEEAdderTree(uE, uF, n, rounding);
  case TreeKind::IEEEDot:
    return new DMFloatFPCIEEEDotProduct(uE, uF, n, rounding);
  case TreeKind::FPCTree:
    return new DMFloatFPCAdderTree(uE, uF, n, rounding, period);
  default:
    return new DMFloatFPCDotProduct(uE, uF, n, rounding, period);
  }
}

// ---------------------------------------------------------------- structure

// The stems of the units a schedule should create, in order, derived here
// from the rules: the edge casts, then per level per node the widening cast
// of the narrower operand, the adder (or multiplier) and the normaliser of
// a normalised level, then the final normaliser and the final cast. Widths
// are mantissa widths above wF + 1.
std::vector<std::string> expectedUnits(TreeKind k, int n, int period) {
  std::vector<std::string> units;
  const bool dot = k == TreeKind::IEEEDot || k == TreeKind::FPCDot;
  const bool fpc = k == TreeKind::FPCTree || k == TreeKind::FPCDot;
  std::vector<int> widths;
  if (dot) {
    for (int j = 0; j < n / 2; ++j) {
      units.push_back("l0__mul" + std::to_string(j));
      widths.push_back(0);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      units.push_back(fpc ? "CastIEEEToFPC" : "CastIEEEToFPCIEEE");
      widths.push_back(0);
    }
  }
  int counter = period;
  for (int level = dot ? 1 : 0; widths.size() >= 2; ++level) {
    --counter;
    const bool normalise = fpc && counter == 0;
    std::vector<int> next;
    for (std::size_t i = 0; 2 * i < widths.size(); ++i) {
      if (2 * i + 1 == widths.size()) {
        next.push_back(widths[2 * i]);
        continue;
      }
      const std::string node = std::to_string(i);
      const int g = widths[2 * i], h = widths[2 * i + 1];
      if (fpc && g != h) units.push_back("l" + std::to_string(level) + "__Cast" + node);
      units.push_back("l" + std::to_string(level) + "__add" + node);
      int w = std::max(g, h) + 2;
      if (normalise) {
        units.push_back("l" + std::to_string(level) + "__norm" + node);
        w = 0;
      }
      next.push_back(w);
    }
    if (normalise) counter = period;
    widths = next;
  }
  if (fpc && widths[0] != 0) units.push_back("finalNorm");
  if (k == TreeKind::IEEETree) units.push_back("finalAdderTreeeCast");
  if (k == TreeKind::FPCTree) units.push_back("finalAdderTreeCast");
  if (dot) units.push_back("finalDotProductCast");
  return units;
}

struct StructureRow {
  TreeKind kind;
  int n;
  int period;
};

std::string structureName(const ::testing::TestParamInfo<StructureRow>& info) {
  const StructureRow& r = info.param;
  return treeKindName(r.kind) + "N" + std::to_string(r.n) + "Period" + (r.period < 0 ? "Minus" : "") +
         std::to_string(std::abs(r.period));
}

void PrintTo(const StructureRow& r, std::ostream* os) {
  *os << treeKindName(r.kind) << " of " << r.n << " operands, period " << r.period;
}

class FPCTreeStructure : public ::testing::TestWithParam<StructureRow> {};

TEST_P(FPCTreeStructure, UnitsOfTheSchedule) {
  const StructureRow& r = GetParam();
  UnitModel m(std::vector<mqx::Format>(static_cast<std::size_t>(r.n), kSingle), {kSingle});
  CMathFunc* unit = m.add(makeCore(r.kind, 8, 23, r.n, 0, r.period));
  ASSERT_TRUE(unit->GetCore()->decompose(unit));
  // The builders name each unit by the unit's name, its stem, "_uid" and the
  // model's creation id.
  // "dut_<stem>_uid<digits>": the stem, or nothing when the name is not
  // of that form.
  auto stemOf = [](const std::string& name) -> std::optional<std::string> {
    const std::size_t uid = name.rfind("_uid");
    if (name.rfind("dut_", 0) != 0 || uid == std::string::npos || uid < 4 || uid + 4 == name.size()) return std::nullopt;
    for (std::size_t i = uid + 4; i < name.size(); ++i)
      if (name[i] < '0' || name[i] > '9') return std::nullopt;
    return name.substr(4, uid - 4);
  };
  std::vector<std::string> units;
  std::map<std::string, int> mantissaWidths;
  for (const CFuncUnit* u : m.model->GetFuncUnits()) {
    if (u == unit || dynamic_cast<const CMathFunc*>(u) == nullptr) continue;
    const std::string name = u->GetName();
    const std::optional<std::string> stem = stemOf(name);
    ASSERT_TRUE(stem.has_value()) << name;
    units.push_back(*stem);
    mantissaWidths[*stem] = const_cast<CFuncUnit*>(u)->getOutPort(0)->getWF();
  }
  EXPECT_EQ(units, expectedUnits(r.kind, r.n, r.period));
  // Normalised values and products have mantissa width wF + 1 (FPC) or wF
  // (FPC-IEEE); an FPC sum is two bits wider than its widest operand.
  const bool fpc = r.kind == TreeKind::FPCTree || r.kind == TreeKind::FPCDot;
  for (const auto& [name, width] : mantissaWidths) {
    if (name.find("__norm") != std::string::npos || name == "finalNorm" || name.find("__mul") != std::string::npos) {
      EXPECT_EQ(width, fpc ? 24 : 23) << name;
    }
    if (name.rfind("final", 0) == 0 && name != "finalNorm") {
      EXPECT_EQ(width, 23) << name;
    }
  }
}

std::vector<StructureRow> structureRows() {
  std::vector<StructureRow> rows;
  for (const TreeKind k : {TreeKind::IEEETree, TreeKind::FPCTree})
    for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16})
      for (const int p : {1, 2, 3, 4, 0, -1}) {
        if (k == TreeKind::IEEETree && p != 0) continue;
        rows.push_back({k, n, p});
      }
  for (const TreeKind k : {TreeKind::IEEEDot, TreeKind::FPCDot})
    for (const int n : {2, 4, 6, 8, 10})
      for (const int p : {1, 2, 3, 4, 0, -1}) {
        if (k == TreeKind::IEEEDot && p != 0) continue;
        rows.push_back({k, n, p});
      }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCTreeStructure, ::testing::ValuesIn(structureRows()), structureName);

// The Part's named shapes, spelled out: with period 4 and N = 16 only l3__norm0
// and no final normaliser; with p = 1 no cast; N = 3 widens the carried operand
// at l1__Cast0.
TEST(FPCTreeStructureRows, NamedShapes) {
  const auto has = [](const std::vector<std::string>& units, const std::string& name) {
    return std::find(units.begin(), units.end(), name) != units.end();
  };
  const std::vector<std::string> n16 = expectedUnits(TreeKind::FPCTree, 16, 4);
  EXPECT_TRUE(has(n16, "l3__norm0"));
  EXPECT_FALSE(has(n16, "finalNorm"));
  EXPECT_FALSE(has(n16, "l2__norm0"));
  EXPECT_TRUE(has(expectedUnits(TreeKind::FPCTree, 3, 4), "l1__Cast0"));
  EXPECT_TRUE(has(expectedUnits(TreeKind::FPCTree, 2, 4), "finalNorm"));
  EXPECT_FALSE(has(expectedUnits(TreeKind::FPCDot, 2, 4), "finalNorm"));
  EXPECT_TRUE(has(expectedUnits(TreeKind::FPCDot, 6, 4), "l2__Cast0"));
  const std::vector<std::string> p1 = expectedUnits(TreeKind::FPCTree, 8, 1);
  EXPECT_EQ(std::count_if(p1.begin(), p1.end(), [](const std::string& s) { return s.find("__Cast") != std::string::npos; }),
            0);
}

// ---------------------------------------------------------------- values

struct ValueRow {
  TreeKind kind;
  int wE, wF, n, rounding, period;
  std::size_t seeded;
  bool everyPair;
};

std::string valueName(const ::testing::TestParamInfo<ValueRow>& info) {
  const ValueRow& r = info.param;
  return treeKindName(r.kind) + "N" + std::to_string(r.n) + formatName(r.wE, r.wF) + "Type" +
         std::to_string(r.rounding) + "Period" + std::to_string(r.period) + (r.everyPair ? "EveryPair" : "");
}

void PrintTo(const ValueRow& r, std::ostream* os) {
  *os << treeKindName(r.kind) << " of " << r.n << " operands at (" << r.wE << "," << r.wF << "), type " << r.rounding
      << ", period " << r.period;
  if (r.everyPair)
    *os << ", every pair";
  else
    *os << ", " << r.seeded << " seeded vectors";
}

class FPCTreeValues : public ::testing::TestWithParam<ValueRow> {};

TEST_P(FPCTreeValues, AgainstTheModel) {
  const ValueRow& r = GetParam();
  HarnessOptions options;
  options.rounding = roundingModeOf(r.rounding);
  options.subnormalOperands = mqx::testing::SubnormalOperands::AsZeros;
  options.comparisons = {Comparison::Exact()};
  const Format f = Format::ieee(r.wE, r.wF);
  CoreHarness harness([&] { return makeCore(r.kind, r.wE, r.wF, r.n, r.rounding, r.period); },
                      std::vector<Format>(static_cast<std::size_t>(r.n), f), {f}, options);
  Vectors vectors;
  if (r.everyPair) {
    const std::vector<Pattern> all = everyEncoding(r.wE, r.wF);
    vectors = pairs(all, all);
  } else {
    vectors = seededVectors(std::vector<Format>(static_cast<std::size_t>(r.n), f), r.seeded, 120);
  }
  const auto report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_GT(report.checked, 0u);
}

std::vector<ValueRow> valueRows() {
  std::vector<ValueRow> rows;
  for (int t = 0; t < 4; ++t) {
    for (const int n : {2, 3, 5, 8}) {
      rows.push_back({TreeKind::IEEETree, 8, 23, n, t, 0, 20000, false});
      rows.push_back({TreeKind::IEEETree, 11, 52, n, t, 0, 5000, false});
    }
    for (const int n : {2, 4, 6}) {
      rows.push_back({TreeKind::IEEEDot, 8, 23, n, t, 0, 20000, false});
      rows.push_back({TreeKind::IEEEDot, 11, 52, n, t, 0, 5000, false});
    }
    rows.push_back({TreeKind::IEEETree, 4, 3, 2, t, 0, 0, true});
    rows.push_back({TreeKind::IEEEDot, 4, 3, 2, t, 0, 0, true});
  }
  // The FPC forms over every period shape: each level normalised, every
  // second, every fourth, none (the root alone).
  for (int t = 0; t < 4; ++t)
    for (const int p : {1, 2, 4, 0}) {
      for (const int n : {2, 3, 5, 8}) rows.push_back({TreeKind::FPCTree, 8, 23, n, t, p, 5000, false});
      for (const int n : {2, 4, 6}) rows.push_back({TreeKind::FPCDot, 8, 23, n, t, p, 5000, false});
    }
  for (int t = 0; t < 4; ++t) {
    rows.push_back({TreeKind::FPCTree, 4, 3, 2, t, 4, 0, true});
    rows.push_back({TreeKind::FPCDot, 4, 3, 2, t, 4, 0, true});
    rows.push_back({TreeKind::FPCTree, 11, 52, 5, t, 2, 2000, false});
    rows.push_back({TreeKind::FPCDot, 11, 52, 6, t, 1, 2000, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCTreeValues, ::testing::ValuesIn(valueRows()), valueName);

// Partial sums and products beyond the IEEE range. Two products that
// overflow singly and cancel: both dot products give the third product, as
// their models do (the FPC dot product gave +0: its cancelled sum was a
// number with a zero mantissa that kept its large exponent, to which the
// third product was aligned away; the cancelled sum is a zero now). A sum
// that leaves the range and comes back is exact in both trees.
TEST(FPCTreeValueRows, BeyondTheIEEERange) {
  const float big = 0x1p100f;
  const std::vector<float> products{big, big, -big, big, 1.5f, 1.0f};
  const std::vector<float> sum{0x1.8p127f, 0x1.8p127f, -0x1.cp127f};
  auto evaluate = [](CoreHarness& harness, const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i) harness.evaluator().setInput(static_cast<int>(i), patternOf(v[i]).get());
    harness.evaluator().evaluate();
    return Pattern(harness.evaluator().output(0));
  };
  auto patterns = [](const std::vector<float>& v) {
    std::vector<Pattern> p;
    for (const float f : v) p.push_back(patternOf(f));
    return p;
  };
  for (const bool fpc : {false, true}) {
    const HarnessOptions options;
    CoreHarness dot([&] { return makeCore(fpc ? TreeKind::FPCDot : TreeKind::IEEEDot, 8, 23, 6, 0, 4); },
                    std::vector<Format>(6, kSingle), {kSingle}, options);
    const auto dotReport = dot.run({patterns(products)});
    EXPECT_TRUE(dotReport.passed()) << dotReport.describe();
    EXPECT_EQ(dotReport.checked, 1u);
    EXPECT_EQ(floatOf(evaluate(dot, products)), 1.5f) << (fpc ? "FPC" : "FPC-IEEE");
    CoreHarness tree([&] { return makeCore(fpc ? TreeKind::FPCTree : TreeKind::IEEETree, 8, 23, 3, 0, 4); },
                     std::vector<Format>(3, kSingle), {kSingle}, options);
    const auto report = tree.run({patterns(sum)});
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(floatOf(evaluate(tree, sum)), 0x1.4p127f) << (fpc ? "FPC" : "FPC-IEEE");
  }
}

// Where the FPC datapath is not a correctly rounded sum, its model follows
// it: two addends (one adder, then the final normaliser). The smaller
// addend keeps two bits below the larger one's last place and no sticky
// bit, so 1 + 2^-30 stays 1 even rounding toward plus infinity; rounding
// toward zero cuts 1 + 1.5 * 2^-23 to 1 + 2^-23, to nearest it is the tie
// that goes to 1 + 2^-22; an exact cancellation keeps the sign of the left
// operand (the larger exponent, the first on equal exponents), also
// rounding toward minus infinity.
TEST(FPCTreeValueRows, TheDatapathsOwnRounding) {
  struct Row {
    int rounding;
    float a, b, sum;
  };
  const std::vector<Row> rows = {
      {2, 1.0f, 0x1p-30f, 1.0f},          {3, 1.0f, 0x1.8p-23f, 1.0f + 0x1p-23f},
      {0, 1.0f, 0x1.8p-23f, 1.0f + 0x1p-22f}, {0, -1.0f, 1.0f, -0.0f},
      {1, 1.0f, -1.0f, 0.0f},             {2, 0x1p-30f, 1.0f, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " + " + std::to_string(row.b) + " type " + std::to_string(row.rounding));
    CoreHarness tree([&] { return makeCore(TreeKind::FPCTree, 8, 23, 2, row.rounding, 4); },
                     std::vector<Format>(2, kSingle), {kSingle}, HarnessOptions{});
    const std::vector<Pattern> operands{patternOf(row.a), patternOf(row.b)};
    const auto report = tree.run({operands});
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, 1u);
    for (std::size_t i = 0; i < operands.size(); ++i)
      tree.evaluator().setInput(static_cast<int>(i), operands[i].get());
    tree.evaluator().evaluate();
    EXPECT_EQ(bitsOf(floatOf(Pattern(tree.evaluator().output(0)))), bitsOf(row.sum));
  }
}

// The model of a tree computes its nodes in MPFR's widest exponent range,
// whatever range the caller has set, and brings the root into that range as
// the final cast does.
TEST(FPCTreeModels, WidestRangeForTheNodes) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-125);
  mpfr_set_emax(128);
  DMFloatFPCIEEEDotProduct dot(8, 23, 4, 1);
  std::vector<NumValue> in;
  for (const double v : {0x1p100, 0x1p100, -0x1p100, 0x1p100}) {
    in.emplace_back(NumValue::allocateMPFR(24));
    mpfr_set_d(in.back().fp, v, MPFR_RNDN);
  }
  std::vector<NumValue> out;
  dot.Function(out, in, {24}, {MPFR_RNDD}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(mpfr_zero_p(out[0].fp));
  EXPECT_EQ(out[0].flag, 0);
  NumValue::releaseMPFR(out[0].fp);
  out.clear();
  // A root beyond the caller's range is an infinity of its sign, as the
  // cast gives it, also rounding toward zero.
  DMFloatFPCIEEEAdderTree tree(8, 23, 2, 3);
  mpfr_set_d(in[0].fp, 0x1p127, MPFR_RNDN);
  mpfr_set_d(in[1].fp, 0x1p127, MPFR_RNDN);
  tree.Function(out, {in[0], in[1]}, {24}, {MPFR_RNDZ}, false);
  EXPECT_TRUE(mpfr_inf_p(out[0].fp) && mpfr_sgn(out[0].fp) > 0);
  NumValue::releaseMPFR(out[0].fp);
  out.clear();
  // One addend is rounded to nearest as a carried operand.
  DMFloatFPCIEEEAdderTree one(8, 23, 1, 3);
  mpfr_set_d(in[0].fp, 1.0 + 0x1p-30, MPFR_RNDN);
  mpfr_set_prec(in[1].fp, 53);
  mpfr_set_d(in[1].fp, 1.0 + 0x1p-24 + 0x1p-30, MPFR_RNDN);
  one.Function(out, {in[1]}, {24}, {MPFR_RNDZ}, false);
  EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), 1.0 + 0x1p-23);
  NumValue::releaseMPFR(out[0].fp);
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

} // namespace
