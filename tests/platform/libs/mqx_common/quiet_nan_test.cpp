// quietNaN: every NaN pattern of an IEEE format becomes the quiet NaN (sign
// 0, exponent all ones, fraction 2^(wF - 1)) and every other pattern stays
// as it is, over whole small formats and samples of the wide ones; an FPLib
// operand is refused naming the builder.

#include <gtest/gtest.h>

#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// The result quietNaN must give for the pattern r of (wE, wF).
mpz_class quieted(const mpz_class& r, int wE, int wF) {
  const mpz_class fraction = r & ((mpz_class(1) << wF) - 1);
  const mpz_class exponent = (r >> wF) & ((mpz_class(1) << wE) - 1);
  const bool nan = exponent == (mpz_class(1) << wE) - 1 && fraction != 0;
  if (!nan) return r;
  return (exponent << wF) | (mpz_class(1) << (wF - 1));
}

void expectQuieted(int wE, int wF, const std::vector<mpz_class>& patterns) {
  SCOPED_TRACE("(" + std::to_string(wE) + "," + std::to_string(wF) + ")");
  TestModel t;
  vorsk::Signal* x = t.input("x", Format::ieee(wE, wF));
  vorsk::Signal* q = quietNaN(x, nullptr, "q");
  EXPECT_EQ(formatOf(q), Format::ieee(wE, wF));
  mqx::Evaluator& ev = t.make();
  int nans = 0;
  for (const mpz_class& r : patterns) {
    ev.setInput(0, r.get_mpz_t());
    ev.evaluate();
    const mpz_class want = quieted(r, wE, wF);
    nans += want != r;
    ASSERT_EQ(mpz_class(ev.value(q)), want) << "pattern 0x" << r.get_str(16);
  }
  EXPECT_GT(nans, 0);
}

std::vector<mpz_class> everyPattern(int wE, int wF) {
  std::vector<mpz_class> patterns;
  for (long r = 0; r < (1L << (1 + wE + wF)); ++r) patterns.emplace_back(r);
  return patterns;
}

// Random patterns, half of them with the exponent all ones (NaNs, and the
// infinities among them), and the edges: the infinities, the NaN of
// fraction 1 and of every fraction bit alone, and the quiet NaN itself.
std::vector<mpz_class> sampledPatterns(int wE, int wF, unsigned seed) {
  gmp_randclass bits(gmp_randinit_default);
  bits.seed(seed);
  const mpz_class ones = (mpz_class(1) << wE) - 1;
  std::vector<mpz_class> patterns;
  for (int i = 0; i < 4000; ++i) {
    mpz_class r = bits.get_z_bits(1 + wE + wF);
    if (i % 2 == 0) r |= ones << wF;
    patterns.push_back(r);
  }
  for (int sign = 0; sign < 2; ++sign) {
    const mpz_class top = (mpz_class(sign) << (wE + wF)) | (ones << wF);
    patterns.push_back(top);
    for (int k = 0; k < wF; ++k) patterns.push_back(top | (mpz_class(1) << k));
    patterns.push_back(top | ((mpz_class(1) << wF) - 1));
  }
  return patterns;
}

TEST(MqxQuietNaN, EveryPatternOfSmallFormats) {
  for (auto [wE, wF] : {std::pair{2, 1}, std::pair{3, 2}, std::pair{4, 5}, std::pair{5, 10}})
    expectQuieted(wE, wF, everyPattern(wE, wF));
}

TEST(MqxQuietNaN, SampledPatternsOfWideFormats) {
  for (auto [wE, wF] : {std::pair{8, 23}, std::pair{11, 52}, std::pair{15, 112}, std::pair{30, 70}})
    expectQuieted(wE, wF, sampledPatterns(wE, wF, static_cast<unsigned>(wE * 1000 + wF)));
}

TEST(MqxQuietNaN, RefusesAnFPLibOperand) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestModel t;
        quietNaN(t.input("x", Format::fplib(8, 23)), nullptr, "q");
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*quietNaN: the operand is not an IEEE number");
}

} // namespace
