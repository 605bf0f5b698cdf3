// The polynomial evaluator's truncation plan: drop counts, guard bits and
// the formats of every Horner stage, equal to those the test computes with
// the kit's format operations; a plan the kit's trunc refuses ends the
// process; copies share the plan's formats.

#include <gtest/gtest.h>

#include <memory>

#include "core_table.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "table_test_support.h"
#include "vorsk/generator_types.h"

namespace nomora_plan_test {

using nomora_test::Fmt;
using nomora_test::HornerPlan;

struct PlanRow {
  std::string what;
  Fmt x;
  std::vector<Fmt> c;
  // Expected drop counts (empty: only compared with the test's plan).
  std::vector<int> drop;
};

void PrintTo(const PlanRow& r, std::ostream* os) { *os << r.what; }

class NomoraPolynomialPlan : public ::testing::TestWithParam<PlanRow> {};

TEST_P(NomoraPolynomialPlan, EqualsTheKitsFormatOperations) {
  const PlanRow& row = GetParam();
  const std::optional<HornerPlan> plan = HornerPlan::make(row.x, row.c);
  ASSERT_TRUE(plan.has_value()) << "the row's cut positions must be accepted";
  vorsk::FixedPoint* x = nomora_test::testFormat(row.x.w, row.x.f, row.x.s);
  const std::vector<vorsk::FixedPoint*> c = nomora_test::kitFormats(row.c);
  const DMFxPPolynomialEvaluator e(x, c);
  const int n = plan->n;

  EXPECT_EQ(e.m_degree, static_cast<unsigned>(n));
  EXPECT_EQ(e.countInputs(), n + 3);
  EXPECT_EQ(e.countOutputs(), 1);
  EXPECT_EQ(e.m_xFormat, x);
  EXPECT_EQ(e.m_coefFormats, c);
  EXPECT_EQ(e.m_xDropBits, plan->drop);
  if (!row.drop.empty()) {
    EXPECT_EQ(e.m_xDropBits, row.drop);
  }
  EXPECT_EQ(e.m_guardBits, plan->guard);
  EXPECT_EQ(e.m_guardBits.back(), 2);
  for (const auto* list : {&e.m_truncXFormats, &e.m_sumFormats, &e.m_productFormats, &e.m_truncProductFormats})
    ASSERT_EQ(list->size(), static_cast<std::size_t>(n + 1));
  for (const auto* list : {&e.m_sumSignals, &e.m_xSignals, &e.m_productSignals})
    EXPECT_EQ(list->size(), static_cast<std::size_t>(n + 1));
  EXPECT_EQ(e.m_truncXFormats[0], nullptr);
  EXPECT_EQ(e.m_productFormats[0], nullptr);
  EXPECT_EQ(e.m_truncProductFormats[0], nullptr);
  // ST[0] is a copy of the highest coefficient's format, not that format.
  EXPECT_NE(e.m_sumFormats[0], c.back());
  EXPECT_EQ(Fmt::of(e.m_sumFormats[0]), row.c.back());
  for (int j = 1; j <= n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    SCOPED_TRACE("step " + std::to_string(j));
    EXPECT_EQ(Fmt::of(e.m_truncXFormats[J]), plan->XT[J]);
    EXPECT_EQ(Fmt::of(e.m_productFormats[J]), plan->PT[J]);
    EXPECT_EQ(Fmt::of(e.m_truncProductFormats[J]), plan->PTT[J]);
    EXPECT_EQ(Fmt::of(e.m_sumFormats[J]), plan->ST[J]);
    EXPECT_GE(e.m_xDropBits[J], 0);
  }
  EXPECT_EQ(e.getOutputFormat(), e.m_sumFormats.back());
  EXPECT_EQ(Fmt::of(e.getOutputFormat()), plan->ST.back());
}

// Formats of every degree from 0 to 5: the named rows are the cases the
// plan is known by; the others mix signs, widths and fraction counts.
INSTANTIATE_TEST_SUITE_P(
    Plans, NomoraPolynomialPlan,
    ::testing::Values(
        // Degree 0: no Horner step, the output is the coefficient.
        PlanRow{"degree0", {10, 10, false}, {{8, 6, true}}, {0}},
        // X of 20 bits, coefficient widths 12, 16 and 18.
        PlanRow{"degree2Example", {20, 20, false}, {{12, 10, true}, {16, 15, true}, {18, 17, true}}, {0, 2, 4}},
        // An argument narrower than every coefficient drops nothing.
        PlanRow{"narrowArgument", {6, 6, false}, {{9, 8, true}, {12, 11, true}}, {0, 0}},
        // A product with fewer fraction bits than the coefficient plus its
        // guard bits keeps its format.
        PlanRow{"shortProduct", {4, 4, false}, {{20, 19, true}, {6, 2, true}}, {0, 0}},
        // Unsigned coefficient formats.
        PlanRow{"unsignedCoefficients", {12, 12, false}, {{10, 10, false}, {8, 9, false}, {6, 7, false}}, {0, 6, 4}},
        PlanRow{"degree1", {16, 16, false}, {{18, 17, true}, {12, 11, true}}, {0, 4}},
        PlanRow{"degree3", {17, 17, false}, {{30, 28, true}, {25, 24, true}, {20, 19, true}, {14, 13, true}}, {}},
        PlanRow{"degree4NegativeFractions",
                {24, 26, false},
                {{40, 30, true}, {30, -2, true}, {22, 20, false}, {16, 18, true}, {9, 12, false}},
                {}},
        PlanRow{"degree5Wide",
                {40, 40, false},
                {{70, 66, true}, {64, 62, true}, {50, 49, true}, {40, 40, false}, {30, 31, true}, {20, 22, true}},
                {0, 20, 10, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<PlanRow>& info) { return info.param.what; });

// A cut position at or above the product's integer bits is refused by the
// kit's trunc, which ends the process.
TEST(NomoraPolynomialPlanDeath, CutAboveTheProductEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Fmt x{4, 4, false};
  const std::vector<Fmt> c{{8, -10, true}, {4, 4, true}};
  ASSERT_FALSE(HornerPlan::make(x, c).has_value());
  EXPECT_DEATH(DMFxPPolynomialEvaluator(nomora_test::testFormat(4, 4, false), nomora_test::kitFormats(c)),
               "absolute truncation postition is left of MSB");
}

// An evaluator needs a coefficient.
TEST(NomoraPolynomialPlanDeath, NoCoefficientFormat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DMFxPPolynomialEvaluator(nomora_test::testFormat(4, 4, false), {}), ::testing::ExitedWithCode(100),
              "Internal Error: .*DMFxPPolynomialEvaluator: a polynomial evaluator needs at least one coefficient "
              "format");
}

// Copies hold the very formats of their source and keep them after the
// source is gone; assigning a core to itself changes nothing.
TEST(NomoraPolynomialPlan, CopiesShareThePlansFormats) {
  auto source = std::make_unique<DMFxPPolynomialEvaluator>(
      nomora_test::testFormat(20, 20, false),
      nomora_test::kitFormats({{12, 10, true}, {16, 15, true}, {18, 17, true}}));
  const DMFxPPolynomialEvaluator copy(*source);
  DMFxPPolynomialEvaluator assigned(nomora_test::testFormat(8, 8, false), nomora_test::kitFormats({{8, 6, true}}));
  assigned = *source;
  for (const DMFxPPolynomialEvaluator* e : {&copy, &static_cast<const DMFxPPolynomialEvaluator&>(assigned)}) {
    EXPECT_EQ(e->m_sumFormats, source->m_sumFormats);
    EXPECT_EQ(e->m_productFormats, source->m_productFormats);
    EXPECT_EQ(e->m_truncProductFormats, source->m_truncProductFormats);
    EXPECT_EQ(e->m_truncXFormats, source->m_truncXFormats);
    EXPECT_EQ(e->m_xDropBits, source->m_xDropBits);
  }
  copy.m_sumFormats[2]->fraction(3);
  EXPECT_EQ(source->m_sumFormats[2]->fraction(), 3);
  const Fmt output = Fmt::of(copy.getOutputFormat());
  source.reset();
  EXPECT_EQ(Fmt::of(copy.getOutputFormat()), output);
  EXPECT_EQ(Fmt::of(assigned.m_productFormats[1]), Fmt::of(copy.m_productFormats[1]));
}

} // namespace nomora_plan_test
