// The values a response line accepts lie within the error bound of the
// exact value on the real line, against MPFR: without subnormal numbers no
// zero for a result above the smallest normal number unless zero itself is
// within the bound (the format's gap down to zero counts 2^wF units there),
// no largest finite number for an overflow beyond it unless the bound
// reaches it (the infinity stands for 2^(emax + 1), the units past it are
// those of the top binade), a zero for a result flushed to zero of the
// result's sign only, and no value beyond the range of a bounded function
// (function_ranges.h). The commands that once accepted such values are rows
// of their own, with the accepted values of their line named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "function_ranges.h"
#include "mqx_common/float_values.h"

namespace response_bounds_test {

using arithforge_flow_test::dataLines;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::runLine;

// The function of the operator at 400 bits: the inputs are the values of
// the stimulus line.
using Exact = std::function<int(mpfr_ptr, const std::vector<mpfr_ptr>&)>;

struct Row {
  std::string name;
  std::vector<std::string> args;
  int wE, wF;
  bool subnormals;
  // The error bound of the run.
  float bound;
  Exact exact;
  // The injected operands, whose line the row names; and what that line
  // must and must not accept, as patterns.
  std::vector<std::string> injected;
  std::vector<mpz_class> mustAccept, mustNotAccept;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

struct Format {
  int wE, wF;
  bool subnormals;
  long bias() const { return (1L << (wE - 1)) - 1; }
  long emin() const { return 1 - bias(); }
  long emax() const { return bias(); }
};

// The value of an encoding; the infinity as 2^(emax + 1) of its sign, a
// subnormal encoding as zero without subnormal numbers. False for a NaN.
bool valueOf(mpfr_ptr out, const mpz_class& bits, const Format& f, bool& infinite) {
  mpfr_t v;
  mpfr_init2(v, f.wF + 2);
  mqx::unpackFloat(v, bits.get_mpz_t(), f.wE, f.wF, false, f.subnormals);
  infinite = mpfr_inf_p(v) != 0;
  bool number = !mpfr_nan_p(v);
  if (infinite)
    mpfr_set_si_2exp(out, mpfr_sgn(v), f.emax() + 1, MPFR_RNDN);
  else if (number)
    mpfr_set(out, v, MPFR_RNDN);
  mpfr_clear(v);
  return number;
}

// Whether a (a value of the format) is one of the two values of the format
// around x: without subnormal numbers zero and 2^emin inside the gap, the
// infinity alone from 2^(emax + 1) on.
bool neighbour(mpfr_srcptr a, mpfr_srcptr x, const Format& f) {
  mpfr_t m, lo, hi;
  mpfr_inits2(mpfr_get_prec(x) + 2, m, lo, hi, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(m, x, MPFR_RNDN);
  const long e = static_cast<long>(mpfr_get_exp(m)) - 1;
  if (e > f.emax()) {
    mpfr_set_ui_2exp(lo, 1, f.emax() + 1, MPFR_RNDN);
    if (mpfr_cmp(m, lo) >= 0) {
      mpfr_set(hi, lo, MPFR_RNDN);
    } else {
      mpfr_set_ui_2exp(hi, 1, f.emax() + 1, MPFR_RNDN);
      mpfr_set_ui_2exp(lo, 1, f.emax() - f.wF, MPFR_RNDN);
      mpfr_sub(lo, hi, lo, MPFR_RNDN);
    }
  } else if (e < f.emin() && !f.subnormals) {
    mpfr_set_zero(lo, 1);
    mpfr_set_ui_2exp(hi, 1, f.emin(), MPFR_RNDN);
  } else {
    const long scale = f.wF - std::max(e, f.emin());
    mpfr_mul_2si(lo, m, scale, MPFR_RNDN);
    mpfr_floor(hi, lo);
    mpfr_ceil(lo, lo);
    mpfr_swap(lo, hi);
    mpfr_mul_2si(lo, lo, -scale, MPFR_RNDN);
    mpfr_mul_2si(hi, hi, -scale, MPFR_RNDN);
  }
  if (mpfr_sgn(x) < 0) {
    mpfr_neg(lo, lo, MPFR_RNDN);
    mpfr_neg(hi, hi, MPFR_RNDN);
  }
  const bool is = mpfr_equal_p(a, lo) || mpfr_equal_p(a, hi);
  mpfr_clears(m, lo, hi, static_cast<mpfr_ptr>(nullptr));
  return is;
}

// Whether a lies within the bound u of x: a neighbour of x, or less than
// floor(u) units of the last place from it, the unit that of the larger of
// the two (at least the subnormal numbers' spacing, at most the top
// binade's). x is exact when ternary is 0; else a distance equal to the
// bound at 400 bits stands for one just inside it.
bool withinBound(mpfr_srcptr a, mpfr_srcptr x, int ternary, float u, const Format& f) {
  if (neighbour(a, x, f)) return true;
  auto exponentOf = [&](mpfr_srcptr v) {
    return mpfr_regular_p(v) ? std::max<long>(static_cast<long>(mpfr_get_exp(v)) - 1, f.emin()) : f.emin();
  };
  // Past the largest finite number the units are those of the top binade.
  const long e = std::min(std::max(exponentOf(a), exponentOf(x)), f.emax());
  mpfr_t d, limit;
  mpfr_inits2(600, d, limit, static_cast<mpfr_ptr>(nullptr));
  mpfr_sub(d, a, x, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  mpfr_set_ui_2exp(limit, static_cast<unsigned long>(std::floor(u)), e - f.wF, MPFR_RNDN);
  const int c = mpfr_cmp(d, limit);
  mpfr_clears(d, limit, static_cast<mpfr_ptr>(nullptr));
  return ternary == 0 ? c < 0 : c <= 0;
}

std::string hex(const mpz_class& v) { return "0x" + v.get_str(16); }

class ResponseBounds : public arithforge_flow_test::ClassicFlowTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ResponseBounds, EveryAcceptedValueWithinTheBoundOfTheExactValue) {
  const Row& row = GetParam();
  mqx::MPFRExponentRange range;
  range.setWidest();
  std::vector<std::string> args = row.args;
  if (!row.injected.empty()) {
    args.insert(args.begin(), {"-injectTestVector", std::to_string(row.injected.size())});
    args.insert(args.begin() + 2, row.injected.begin(), row.injected.end());
  }
  // The signs and the special values among the random ones come from the
  // C library's generator: started as in a fresh process of the program,
  // whatever tests ran before in this one.
  std::srand(1);
  ReadRun run;
  ASSERT_EQ(runLine(run, args), 0) << run.printed;
  ASSERT_EQ(run.run->testing.errorBound(0), row.bound);
  const auto in = dataLines((m_directory / "topModel" / "topModel_xIn.stm").string());
  const auto out = dataLines((m_directory / "topModel" / "topModel_xOut.stm").string());
  ASSERT_EQ(in.size(), out.size());
  ASSERT_GT(in.size(), 500u);
  const Format f{row.wE, row.wF, row.subnormals};
  mpfr_t lo, hi;
  mpfr_inits2(400, lo, hi, static_cast<mpfr_ptr>(nullptr));
  bool bounded = false;
  for (const std::string& word : row.args) bounded = bounded || arithforge_test::functionRange(word, lo, hi);

  mpfr_t x, a;
  mpfr_init2(x, 400);
  mpfr_init2(a, row.wF + 2);
  std::vector<mpfr_ptr> operands;
  for (std::size_t k = 0; k < in[0].size(); ++k) {
    operands.push_back(new __mpfr_struct);
    mpfr_init2(operands.back(), row.wF + 2);
  }
  std::size_t checked = 0, wrong = 0;
  for (std::size_t line = 0; line < in.size(); ++line) {
    bool infinite = false;
    bool numbers = in[line].size() == operands.size();
    for (std::size_t k = 0; numbers && k < operands.size(); ++k)
      numbers = valueOf(operands[k], in[line][k], f, infinite) && !infinite;
    if (!numbers) continue;
    const int ternary = row.exact(x, operands);
    if (!mpfr_regular_p(x)) continue;
    ++checked;
    for (const mpz_class& accepted : out[line]) {
      const bool number = valueOf(a, accepted, f, infinite);
      const bool ok = number && (!infinite || mpfr_sgn(a) == mpfr_sgn(x)) && withinBound(a, x, ternary, row.bound, f);
      // A zero of the exact result's sign; nothing beyond the range.
      const bool signed_ = !number || !mpfr_zero_p(a) || (mpfr_signbit(a) != 0) == (mpfr_signbit(x) != 0);
      const bool inRange = !bounded || !number || (mpfr_cmp(a, lo) >= 0 && mpfr_cmp(a, hi) <= 0);
      if (ok && signed_ && inRange) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << row.name << " line " << line + 1 << ": exact " << mpfr_get_d(x, MPFR_RNDN) << ", accepts "
                      << hex(accepted) << (!signed_ ? ", the zero of the other sign" : "")
                      << (!inRange ? ", beyond the function's range" : "");
    }
  }
  EXPECT_EQ(wrong, 0u) << checked << " lines checked";
  EXPECT_GT(checked, 400u);
  // The injected vector's line, the last one.
  if (!row.injected.empty()) {
    const std::vector<mpz_class>& last = out.back();
    for (const mpz_class& v : row.mustAccept)
      EXPECT_NE(std::find(last.begin(), last.end(), v), last.end()) << row.name << ": " << hex(v) << " not accepted";
    for (const mpz_class& v : row.mustNotAccept)
      EXPECT_EQ(std::find(last.begin(), last.end(), v), last.end()) << row.name << ": " << hex(v) << " accepted";
  }
  for (mpfr_ptr p : operands) {
    mpfr_clear(p);
    delete p;
  }
  mpfr_clears(x, a, lo, hi, static_cast<mpfr_ptr>(nullptr));
}

int arcsine(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_asin(out, in[0], MPFR_RNDN); }
int arctangent(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_atan(out, in[0], MPFR_RNDN); }
// atan2(a, b): the angle of the point with abscissa b, ordinate a.
int arctangent2(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_atan2(out, in[0], in[1], MPFR_RNDN); }
int product(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_mul(out, in[0], in[1], MPFR_RNDN); }
int reciprocal(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_ui_div(out, 1, in[0], MPFR_RNDN); }
int power(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_pow(out, in[0], in[1], MPFR_RNDN); }
int exponential(mpfr_ptr out, const std::vector<mpfr_ptr>& in) { return mpfr_exp(out, in[0], MPFR_RNDN); }

std::vector<std::string> vectors(std::vector<std::string> options, std::vector<std::string> op) {
  std::vector<std::string> args = {"-noFileGenerate", "-testbench", "1000", "-randomTests", "-specialCaseTests"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), op.begin(), op.end());
  return args;
}

std::vector<Row> rows() {
  // (4,5): 2^-6 is 0000100000, 2^-6 + 2^-11 0000100001; zero 0000000000.
  const mpz_class smallest = 0x20, zero = 0;
  return {
      // asin(2^-6) = 2^-6 (1 + 2^-13 / 6 ...): 32 units of 2^-11 above zero,
      // which the bound 2 does not reach; the range of the bound 40 does.
      {"ArcsineAboveTheSmallestNormalNumber", vectors({}, {"FPArcsinX", "4", "5"}), 4, 5, false, 2.0f, arcsine,
       {"0.015625"}, {smallest, smallest + 1}, {zero}},
      {"ArcsineWithinABoundThatReachesZero", vectors({"-error", "40"}, {"FPArcsinX", "4", "5"}), 4, 5, false, 40.0f,
       arcsine, {"0.015625"}, {zero}, {}},
      // 1.375^-4 = 0.2798 at (3,3): 0.25 (0001000) and 0.28125 (0001001)
      // are its faithful values, zero 8 units below.
      {"PowerAboveTheSmallestNormalNumber", vectors({}, {"FPPow", "3", "3"}), 3, 3, false, 2.0f, power,
       {"1.375", "-4"}, {0x08, 0x09}, {zero}},
      // (2^17)^70 = 2^1190 at (7,19), far beyond the largest finite number
      // 2^64 (1 - 2^-20): only the infinity.
      {"PowerOverflowWithSubnormals", vectors({"-subnormals", "1"}, {"FPPow", "7", "19"}), 7, 19, true, 2.0f, power,
       {"131072", "70"}, {mpz_class(0x7f) << 19}, {(mpz_class(0x7f) << 19) - 1, (mpz_class(0x7f) << 19) - 2}},
      {"ExponentialOverflowWithSubnormals", vectors({"-subnormals", "1"}, {"FPExp", "5", "10"}), 5, 10, true, 1.0f,
       exponential, {"100"}, {mpz_class(0x1f) << 10}, {(mpz_class(0x1f) << 10) - 1}},
      // e^-9.671875 = 1.034 2^-14 at (5,10): 1059 units above zero, beyond
      // the bound 3.
      {"ExponentialAboveTheSmallestNormalNumber", vectors({"-error", "3"}, {"FPExp", "5", "10"}), 5, 10, false, 3.0f,
       exponential, {"-9.671875"}, {}, {zero}},
      // 13^1.125 = 17.91 at (3,3), past 2^4 = 16, the infinity's value: the
      // largest finite number 15 lies 2.91 units of the top binade away,
      // beyond the bound 2 (0111000 the infinity, 0110111 15).
      {"PowerJustPastTheOverflow", vectors({}, {"FPPow", "3", "3"}), 3, 3, false, 2.0f, power, {"13", "1.125"},
       {0x38}, {0x37}},
      {"PowerJustPastTheOverflowWithSubnormals", vectors({"-subnormals", "1"}, {"FPPow", "3", "3"}), 3, 3, true, 2.0f,
       power, {"13", "1.125"}, {0x38}, {0x37}},
      // Products, exponentials and reciprocals that flush to zero: the zero
      // of their sign. -2^-4 * 1.25 2^-4 at (4,5) is -0 (1000000000) alone.
      {"ProductFlushedToZero", vectors({"-expRange", "-6", "-2"}, {"FPMul", "4", "5"}), 4, 5, false, 1.0f, product,
       {"-0.0625", "0.078125"}, {0x200}, {zero}},
      {"ExponentialFlushedToZero", vectors({}, {"FPExp", "5", "4"}), 5, 4, false, 1.0f, exponential, {"-11"},
       {zero}, {0x200}},
      {"ReciprocalFlushedToZero", vectors({}, {"FPInverse", "3", "6"}), 3, 6, false, 1.0f, reciprocal, {"-12"},
       {0x200}, {zero}},
      // x^y below the smallest subnormal number with subnormals at (5,6):
      // +0 and that number, never -0 (1000000000000).
      {"PowerBelowTheSmallestSubnormalNumber", vectors({"-subnormals", "1"}, {"FPPow", "5", "6"}), 5, 6, true, 2.0f,
       power, {"0.5", "30"}, {zero, 1}, {0x1000}},
      // The arctangents within +-pi/2 and +-pi: at (4,5) pi/2 lies between
      // 1.5625 (0011110010) and 1.59375 (0011110011); pi between 3.125
      // (0100010010) and 3.1875 (0100010011).
      {"ArctangentWithinItsRange", vectors({}, {"FPArctanX", "4", "5"}), 4, 5, false, 3.0f, arctangent, {"100"},
       {0xf2}, {0xf3}},
      {"ArctangentOfTwoWithinItsRange", vectors({}, {"FPArctan2", "4", "5"}), 4, 5, false, 3.0f, arctangent2,
       {"0.015625", "-100"}, {0x112}, {0x113}},
      {"ArcsineWithinItsRange", vectors({}, {"FPArcsinX", "4", "5"}), 4, 5, false, 2.0f, arcsine, {"1"}, {0xf2},
       {0xf3}},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, ResponseBounds, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace response_bounds_test
