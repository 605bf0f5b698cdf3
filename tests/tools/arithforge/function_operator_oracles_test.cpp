// The test vectors of the operators on the fused, exponential, logarithm
// and power cores against oracles written apart from the cores, read
// from the response files: the correctly rounded fused add/subtract gives
// the machine's float sum and difference; e^x, ln x and x^y at (8,23) have
// their alternatives around MPFR's value (the Horner evaluators' vectors
// against the exact polynomial are in horner_vectors_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"

namespace {

using arithforge_flow_test::floatOf;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::Vectors;

class ArithforgeFunctionOracles : public arithforge_flow_test::ClassicFlowTest {
protected:
  // Runs the options and the operator with no VHDL written; the data
  // lines of its stimulus and response files, paired in order.
  Vectors vectorsOf(const std::vector<std::string>& options, const std::vector<std::string>& op) {
    std::vector<std::string> args = {"-noFileGenerate"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), op.begin(), op.end());
    const Vectors v = arithforge_flow_test::runVectors(m_run, args);
    EXPECT_GT(v.in.size(), 500u);
    return v;
  }

  ReadRun m_run;
};

bool isSubnormal(float f) { return f != 0 && std::fpclassify(f) == FP_SUBNORMAL; }

// The correctly rounded fused add/subtract: q the float sum, s the float
// difference, on operands that are not subnormal (the core reads them as
// zeros) and results that are normal numbers or NaN.
TEST_F(ArithforgeFunctionOracles, FusedAddSubIsTheFloatSumAndDifference) {
  const Vectors v = vectorsOf({"-correctRounding", "-testbench", "1200", "-randomTests", "-specialCaseTests"},
                              {"FPFusedAddSub", "8", "23"});
  int checked = 0;
  for (std::size_t k = 0; k < v.in.size(); ++k) {
    ASSERT_EQ(v.in[k].size(), 2u);
    ASSERT_EQ(v.out[k].size(), 2u) << "one correctly rounded value per output";
    const float a = floatOf(v.in[k][0]), b = floatOf(v.in[k][1]);
    if (isSubnormal(a) || isSubnormal(b)) continue;
    const float want[2] = {a + b, a - b};
    for (int j = 0; j < 2; ++j) {
      const float got = floatOf(v.out[k][j]);
      if (std::isnan(want[j])) {
        EXPECT_TRUE(std::isnan(got)) << "line " << k << " output " << j;
      } else if (std::isnormal(want[j])) {
        EXPECT_EQ(got, want[j]) << "line " << k << " output " << j << ": " << a << ", " << b;
        ++checked;
      }
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(checked, 1500);
}

// Each line's alternatives around the value MPFR gives at 200 bits: NaN
// where MPFR gives NaN, else the least alternative at or below the value
// and the greatest at or above it, wherever the value is a normal float;
// zeros, overflows and underflows are left to the special-value tests.
// The value is computed from the line's input fields (floats of 32 bits,
// or the select's integer).
void expectAroundMPFR(const Vectors& v, int inputs,
                      const std::function<void(mpfr_ptr, const std::vector<mpz_class>&)>& exact) {
  mpfr_t value;
  mpfr_init2(value, 200);
  int checked = 0;
  for (std::size_t k = 0; k < v.in.size() && k < v.out.size(); ++k) {
    ASSERT_EQ(v.in[k].size(), static_cast<std::size_t>(inputs));
    ASSERT_FALSE(v.out[k].empty());
    std::vector<float> operands, alternatives;
    for (const mpz_class& bits : v.in[k]) operands.push_back(floatOf(bits));
    for (const mpz_class& bits : v.out[k]) alternatives.push_back(floatOf(bits));
    exact(value, v.in[k]);
    std::string where = "line " + std::to_string(k) + " operands";
    for (float x : operands) where += " " + std::to_string(x);
    if (mpfr_nan_p(value)) {
      for (float alternative : alternatives) EXPECT_TRUE(std::isnan(alternative)) << where;
    } else if (mpfr_number_p(value) && !mpfr_zero_p(value)) {
      const double magnitude = std::fabs(mpfr_get_d(value, MPFR_RNDN));
      if (magnitude < 0x1p-126 || magnitude > 0x1.fffffep127) continue;
      if (std::any_of(alternatives.begin(), alternatives.end(), [](float f) { return std::isnan(f); })) {
        ADD_FAILURE() << where << ": NaN alternative";
      } else {
        const float lo = *std::min_element(alternatives.begin(), alternatives.end());
        const float hi = *std::max_element(alternatives.begin(), alternatives.end());
        EXPECT_GE(mpfr_cmp_d(value, lo), 0) << where << ": " << mpfr_get_d(value, MPFR_RNDN) << " below " << lo;
        EXPECT_LE(mpfr_cmp_d(value, hi), 0) << where << ": " << mpfr_get_d(value, MPFR_RNDN) << " above " << hi;
        ++checked;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  mpfr_clear(value);
  EXPECT_GT(checked, 200);
}

const std::vector<std::string> kFaithfulVectors = {"-testbench", "1000", "-randomTests", "-specialCaseTests"};

TEST_F(ArithforgeFunctionOracles, ExpIsAroundMPFR) {
  expectAroundMPFR(vectorsOf(kFaithfulVectors, {"FPExp", "8", "23"}), 1, [](mpfr_ptr r, const std::vector<mpz_class>& x) {
    mpfr_set_d(r, floatOf(x[0]), MPFR_RNDN);
    mpfr_exp(r, r, MPFR_RNDN);
  });
}

TEST_F(ArithforgeFunctionOracles, LnIsAroundMPFR) {
  expectAroundMPFR(vectorsOf(kFaithfulVectors, {"FPLn", "8", "23"}), 1, [](mpfr_ptr r, const std::vector<mpz_class>& x) {
    mpfr_set_d(r, floatOf(x[0]), MPFR_RNDN);
    mpfr_log(r, r, MPFR_RNDN);
  });
}

TEST_F(ArithforgeFunctionOracles, PowIsAroundMPFR) {
  expectAroundMPFR(vectorsOf(kFaithfulVectors, {"FPPow", "8", "23"}), 2, [](mpfr_ptr r, const std::vector<mpz_class>& x) {
    mpfr_t y;
    mpfr_init2(y, 24);
    mpfr_set_d(r, floatOf(x[0]), MPFR_RNDN);
    mpfr_set_d(y, floatOf(x[1]), MPFR_RNDN);
    mpfr_pow(r, r, y, MPFR_RNDN);
    mpfr_clear(y);
  });
}

} // namespace
