// A core shaped like the fixed-point polynomial evaluator ends in the format
// planned with the kit's format operations: truncMult never asks for a
// rounding bit, and with the test switch the rounding branch is taken.

#include <gtest/gtest.h>

#include "mqx_common/operator.h"
#include "mqx_common/testing/trunc_mult_switch.h"
#include "mqx_test_cores.h"
#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

struct HornerRow {
  Format x;
  std::vector<Format> coefficients;
  std::vector<int> dropBits;  // empty: not checked
};

// Names the row in test listings by its formats.
void PrintTo(const HornerRow& row, std::ostream* os) {
  *os << "x" << row.x.toString() << " c";
  for (const mqx::Format& c : row.coefficients) *os << c.toString();
}

mpq_class scaled(const mpz_class& v, int f) {
  mpq_class q(v);
  if (f >= 0)
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(f));
  else
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-f));
  return q;
}

// Horner's scheme with the plan's truncations, on exact rationals.
mpq_class reference(const TestHornerCore& plan, const mpq_class& x, const std::vector<mpq_class>& a, bool rounding) {
  mpq_class s = a[static_cast<std::size_t>(plan.n)];
  for (int j = 1; j <= plan.n; ++j) {
    const vorsk::FixedPoint& xt = plan.XT[static_cast<std::size_t>(j)];
    const vorsk::FixedPoint& ptt = plan.PTT[static_cast<std::size_t>(j)];
    const mpq_class yT = scaled(floorOnGrid(x, xt.fraction()), xt.fraction());
    const mpq_class pT = scaled(floorOnGrid(yT * s, ptt.fraction()), ptt.fraction());
    const mpq_class& c = a[static_cast<std::size_t>(plan.n - j)];
    if (!rounding) {
      s = c + pT;
    } else {
      const mpq_class t = c + pT + scaled(1, ptt.fraction());
      s = scaled(floorOnGrid(t, ptt.fraction() - 1), ptt.fraction() - 1);
    }
  }
  return s;
}

class MqxHorner : public ::testing::TestWithParam<HornerRow> {};

TEST_P(MqxHorner, PlannedEqualsBuilt) {
  const HornerRow& row = GetParam();
  vorsk::FixedPoint xFormat(row.x.w, row.x.f, row.x.s);
  std::vector<vorsk::FixedPoint> cFormats;
  for (const Format& c : row.coefficients) cFormats.emplace_back(c.w, c.f, c.s);
  std::vector<vorsk::FixedPoint*> cPointers;
  for (vorsk::FixedPoint& c : cFormats) cPointers.push_back(&c);
  TestHornerCore plan(&xFormat, cPointers);
  if (!row.dropBits.empty()) {
    EXPECT_EQ(plan.dropBits, row.dropBits);
  }
  EXPECT_EQ(plan.guardBits.back(), 2);

  for (bool requestRounding : {false, true}) {
    SCOPED_TRACE(requestRounding ? "rounding requested" : "no rounding");
    std::unique_ptr<mqx::testing::TruncMultRoundingRequest> request;
    if (requestRounding) request = std::make_unique<mqx::testing::TruncMultRoundingRequest>();
    TestModel t;
    std::vector<vorsk::Signal*> inputs{t.input("x", row.x)};
    for (std::size_t i = 0; i < row.coefficients.size(); ++i)
      inputs.push_back(t.input("a" + std::to_string(i), row.coefficients[i]));
    bool roundingTaken = true;
    vorsk::Signal* out = plan.kernel(inputs, nullptr, roundingTaken);
    t.output("y", out);
    EXPECT_EQ(roundingTaken, requestRounding && plan.n > 0);
    if (!requestRounding) {
      // Built with the builders' own formats, the output is the planned one.
      EXPECT_EQ(formatOf(out), Format::of(&plan.ST.back()));
    } else if (plan.n > 0) {
      bool hasRoundingBit = false;
      for (CFuncUnit* unit : t.model->GetFuncUnits()) hasRoundingBit |= unit->GetName().find("rndBit") != std::string::npos;
      EXPECT_TRUE(hasRoundingBit);
    }
    mqx::Evaluator& ev = t.make();
    gmp_randclass random(gmp_randinit_default);
    random.seed(7);
    for (int i = 0; i < 2000; ++i) {
      std::vector<mpq_class> a;
      mpz_class rx = random.get_z_bits(row.x.w);
      ev.setInput(0, rx.get_mpz_t());
      for (std::size_t k = 0; k < row.coefficients.size(); ++k) {
        const mpz_class rc = random.get_z_bits(row.coefficients[k].w);
        ev.setInput(static_cast<int>(k + 1), rc.get_mpz_t());
        a.push_back(valueOf(rc.get_mpz_t(), row.coefficients[k]));
      }
      ev.evaluate();
      const mpq_class want = reference(plan, valueOf(rx.get_mpz_t(), row.x), a, requestRounding);
      ASSERT_EQ(valueOf(ev.output(0), formatOf(out)), want) << "vector " << i;
    }
    EXPECT_EQ(ev.findings().total(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, MqxHorner,
    ::testing::Values(
        // Degree 2 with X of 20 bits and coefficients of 12, 16 and 18 bits.
        HornerRow{Format::fixed(20, 20, false),
                  {Format::fixed(12, 10, true), Format::fixed(16, 15, true), Format::fixed(18, 17, true)},
                  {0, 2, 4}},
        // Degree 0: the output is the coefficient itself.
        HornerRow{Format::fixed(10, 10, false), {Format::fixed(8, 6, true)}, {0}},
        // Degree 3.
        HornerRow{Format::fixed(17, 17, false),
                  {Format::fixed(30, 28, true), Format::fixed(25, 24, true), Format::fixed(20, 19, true),
                   Format::fixed(14, 13, true)},
                  {}},
        // An argument narrower than the coefficients drops nothing.
        HornerRow{Format::fixed(6, 6, false), {Format::fixed(9, 8, true), Format::fixed(12, 11, true)}, {0, 0}},
        // Wide coefficients beyond 64 bits.
        HornerRow{Format::fixed(70, 70, false),
                  {Format::fixed(80, 78, true), Format::fixed(72, 71, true), Format::fixed(66, 65, true)},
                  {0, 4, 0}}));

} // namespace
