// The test vectors of the layer-unit operators against oracles written
// apart from the units: correctly rounded runs at (8,23) with subnormal
// numbers give, on every line of their response files, the machine's float
// product, sum, difference and absolute value; the float constant
// multiplier gives the product by its constant rounded to 24 bits, rounded
// once; the fixed-point multipliers give the exact product, computed on
// integers and cut as their units say.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "operator_oracle_support.h"

namespace {

using arithforge_flow_test::floatOf;
using arithforge_flow_test::dataLines;
using arithforge_flow_test::checkFloats;
using arithforge_flow_test::integerOf;
using arithforge_flow_test::Vectors;

class ArithforgeOperatorOracles : public arithforge_flow_test::OperatorOracleTest {};

TEST_F(ArithforgeOperatorOracles, MultipliersAreTheFloatProduct) {
  checkFloats(vectorsOf({"FPMul", "8", "23"}), [](const std::vector<float>& x, const auto&) { return x[0] * x[1]; });
  checkFloats(vectorsOf({"FPMulExpert", "8", "23", "8", "23", "8", "23", "1"}),
              [](const std::vector<float>& x, const auto&) { return x[0] * x[1]; });
}

TEST_F(ArithforgeOperatorOracles, AddSubIsTheFloatSumOrDifference) {
  checkFloats(vectorsOf({"FPAddSub", "8", "23"}), [](const std::vector<float>& x, const std::vector<mpz_class>& bits) {
    return bits[2] != 0 ? x[0] + x[1] : x[0] - x[1];
  });
  checkFloats(vectorsOf({"FPSubExpert", "8", "23", "1", "0", "0"}),
              [](const std::vector<float>& x, const auto&) { return x[0] - x[1]; });
}

TEST_F(ArithforgeOperatorOracles, AbsoluteValueIsFabsf) {
  checkFloats(vectorsOf({"FPAbs", "8", "23"}), [](const std::vector<float>& x, const auto&) { return std::fabs(x[0]); });
}

// The product of two 24-bit numbers is exact in a double; converting it to
// float rounds it once, to nearest even, subnormal numbers included.
TEST_F(ArithforgeOperatorOracles, FloatConstantMultiplierRoundsOnce) {
  for (const char* text : {"0.1", "-3.3", "1e-30"}) {
    SCOPED_TRACE(text);
    mpfr_t c;
    mpfr_init2(c, 24);
    mpfr_set_d(c, std::atof(text), MPFR_RNDN);
    const double constant = mpfr_get_d(c, MPFR_RNDN);
    mpfr_clear(c);
    checkFloats(vectorsOf({"FPConstMult", "8", "23", text}), [&](const std::vector<float>& x, const auto&) {
      return static_cast<float>(static_cast<double>(x[0]) * constant);
    });
  }
}

// ---------------------------------------------------------------- fixed point

// The raw bits of V wrapped into w bits.
mpz_class rawOf(const mpz_class& v, int w) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  return r;
}

// floor(V * 2^-shift) (a left shift for negative shifts).
mpz_class floorShift(const mpz_class& v, long shift) {
  mpz_class r;
  if (shift >= 0)
    mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else
    r = v << static_cast<mp_bitcnt_t>(-shift);
  return r;
}

const vorsk::FixedPoint& fixedPort(const PortSpecList& list, std::size_t k) {
  const vorsk::FixedPoint* f = list.at(k).asFixedPoint();
  EXPECT_NE(f, nullptr);
  return *f;
}

// The truncated multipliers: floor(a * b) on q's grid, wrapped into q.
TEST_F(ArithforgeOperatorOracles, TruncatedMultipliersCutTheExactProduct) {
  for (const std::vector<std::string>& op : {std::vector<std::string>{"FXPTruncMult", "12", "9", "10"},
                                             std::vector<std::string>{"FXPTruncMultSigned", "12", "10", "8"},
                                             std::vector<std::string>{"FXPTruncMultExpert", "16", "15", "1", "12",
                                                                      "4", "0", "14"},
                                             std::vector<std::string>{"FXPTruncMultExpert", "10", "3", "1", "9", "2",
                                                                      "1", "19"}}) {
    SCOPED_TRACE(op.front());
    const Vectors v = vectorsOf(op, false);
    const vorsk::FixedPoint &a = fixedPort(run().inputs, 0), &b = fixedPort(run().inputs, 1),
                           &q = fixedPort(run().outputs, 0);
    for (std::size_t k = 0; k < v.in.size(); ++k) {
      const mpz_class product = integerOf(v.in[k][0], a.width(), a.sign()) * integerOf(v.in[k][1], b.width(), b.sign());
      const mpz_class want = rawOf(floorShift(product, a.fraction() + b.fraction() - q.fraction()), q.width());
      ASSERT_EQ(v.out[k][0], want) << "line " << k;
    }
  }
}

// The fixed-point constant multipliers: the top precOut bits of x * Cq, Cq
// the constant rounded to nearest at precOut + 2 significant bits; half a
// unit added before the cut when rounding is asked.
TEST_F(ArithforgeOperatorOracles, ConstantMultipliersCutTheExactProduct) {
  struct Row {
    std::vector<std::string> op;
    double constant;
    int precOut;
    bool round;
  };
  for (const Row& row : {Row{{"FXPConstMult", "12", "0.1", "10"}, 0.1, 10, false},
                         Row{{"FXPConstMultSigned", "12", "-3.7", "10"}, -3.7, 10, false},
                         Row{{"FXPConstMultExpert", "16", "8", "1", "2.5", "12"}, 2.5, 12, false},
                         Row{{"FXPConstMultExpert2", "10", "4", "0", "0.3", "9", "1", "-1"}, 0.3, 9, true}}) {
    SCOPED_TRACE(row.op.front());
    const Vectors v = vectorsOf(row.op, false);
    const vorsk::FixedPoint &x = fixedPort(run().inputs, 0), &q = fixedPort(run().outputs, 0);
    EXPECT_EQ(q.width(), row.precOut);
    for (std::size_t k = 0; k < v.in.size(); ++k) {
      const mpz_class want = rawOf(arithforge_flow_test::constantMultiplierProduct(
                                       integerOf(v.in[k][0], x.width(), x.sign()), x.fraction(), row.constant,
                                       row.precOut, q.fraction(), row.round),
                                   q.width());
      ASSERT_EQ(v.out[k][0], want) << "line " << k;
    }
  }
}

} // namespace
