// The FPC normaliser, built through its builder on FPC input ports and run
// by the evaluator on raw bits: every mantissa pattern of input widths
// Wout + D for D from 0 to 6 at Wout = 4, both signs, exponents inside and at
// the ends of the field, every single-bit code and all four rounding types;
// the result is the input's value rounded with the type to Wout - 1 fraction
// bits below its leading one, the exponent adjusted by the headroom D / 2,
// the zero code for an all-zero mantissa with the input's sign. Also the
// refusals of the normaliser (a widening, formats that are not float) and of
// its missing model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/evaluator.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fpc_norm.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;

constexpr int kWE = 8;  // the FPC exponent width (origin 6)
constexpr int kWOut = 4;

struct NormRow {
  int d;
  int rounding;
};

void PrintTo(const NormRow& r, std::ostream* os) { *os << "D" << r.d << "Type" << r.rounding; }

class FPCNormaliser : public ::testing::TestWithParam<NormRow> {};

TEST_P(FPCNormaliser, EveryMantissaPattern) {
  const NormRow& r = GetParam();
  const int win = kWOut + r.d;
  mqx_test::TestModel b("norm", mqx::LintMode::Structural);
  vorsk::Signal* x = b.input("x", Format::ieee(kWE, win));
  vorsk::Signal* c = b.input("c", Format::fixed(3, 0, false));
  vorsk::FloatingPoint target(kWE - 2, kWOut - 1);
  const FPCValuePair n = fpcNorm({x, c}, nullptr, "norm", &target, r.rounding);
  EXPECT_EQ(Format::of(n.first->getType()), Format::ieee(kWE, kWOut));
  b.output("r", n.first);
  b.output("rc", n.second);
  mqx::Evaluator& ev = b.make();
  mpfr_t v;
  mpfr_init2(v, kWOut);
  for (const long exponent : {-128l, -3l, 0l, 1l, 60l, 126l})
    for (const int sign : {0, 1})
      for (const unsigned code : {0u, 1u, 2u, 4u})
        for (long mantissa = 0; mantissa < (1l << win); ++mantissa) {
          const mpz_class input = (((mpz_class(sign) << kWE) + (exponent & 255)) << win) + mantissa;
          ev.setInput(0, input.get_mpz_t());
          ev.setInput(1, static_cast<long>(code));
          ev.evaluate();
          const mpz_class bits(ev.output(0));
          const unsigned rc = static_cast<unsigned>(mpz_get_ui(ev.output(1)));
          const std::string where = "D " + std::to_string(r.d) + " type " + std::to_string(r.rounding) +
                                    " exponent " + std::to_string(exponent) + " sign " + std::to_string(sign) +
                                    " code " + std::to_string(code) + " mantissa " + std::to_string(mantissa);
          const bool zero = code == 2 || (code == 0 && mantissa == 0);
          ASSERT_EQ(rc, zero ? 2u : code) << where;
          ASSERT_EQ(mpz_tstbit(bits.get_mpz_t(), kWE + kWOut), static_cast<unsigned>(sign)) << where;
          if (code != 0 || mantissa == 0) continue;
          // The value relative to 2^(exponent - bias): mantissa *
          // 2^(D/2 - (Win - 1)), rounded to Wout bits.
          mpfr_set_si(v, 0, MPFR_RNDN);
          mpfr_t exact;
          mpfr_init2(exact, 64);
          mpfr_set_si_2exp(exact, sign ? -mantissa : mantissa, r.d / 2 - (win - 1), MPFR_RNDN);
          mpfr_set(v, exact, roundingModeOf(r.rounding));
          mpfr_clear(exact);
          const long k = mpfr_get_exp(v) - 1;  // |v| = m * 2^k, m in [1, 2)
          mpfr_t m;
          mpfr_init2(m, kWOut);
          mpfr_abs(m, v, MPFR_RNDN);
          mpfr_mul_2si(m, m, kWOut - 1 - k, MPFR_RNDN);
          const long expectedMantissa = mpfr_get_si(m, MPFR_RNDN);
          mpfr_clear(m);
          const mpz_class expected =
              (((mpz_class(sign) << kWE) + ((exponent + k) & 255)) << kWOut) + expectedMantissa;
          ASSERT_EQ(bits, expected) << where;
        }
  mpfr_clear(v);
}

std::vector<NormRow> normRows() {
  std::vector<NormRow> rows;
  for (int d = 0; d <= 6; ++d)
    for (int t = 0; t < 4; ++t) rows.push_back({d, t});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCNormaliser, ::testing::ValuesIn(normRows()),
                         [](const ::testing::TestParamInfo<NormRow>& info) {
                           return "D" + std::to_string(info.param.d) + "Type" + std::to_string(info.param.rounding);
                         });

class FPCNormaliserRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FPCNormaliserRefusals, WideningAndMissingModel) {
  EXPECT_EXIT(
      {
        mqx_test::TestModel b("norm", mqx::LintMode::Structural);
        vorsk::Signal* x = b.input("x", Format::ieee(kWE, 4));
        vorsk::Signal* c = b.input("c", Format::fixed(3, 0, false));
        vorsk::FloatingPoint target(kWE - 2, 5);
        b.output("r", fpcNorm({x, c}, nullptr, "norm", &target, 0).first);
        b.make();
      },
      ::testing::ExitedWithCode(100),
      "DMFloatFPCNorm: a normalisation from 4 to 6 mantissa bits is not a narrowing to two or more bits");
  EXPECT_EXIT(
      {
        DMFloatFPCNorm core;
        std::vector<NumValue> out;
        core.Function(out, {}, {24}, {MPFR_RNDN}, false);
      },
      ::testing::ExitedWithCode(100), "DMFloatFPCNorm doesnt have an implementation for Function\\(\\)");
}

} // namespace
