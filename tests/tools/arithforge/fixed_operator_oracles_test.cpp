// The test vectors of the fixed-point and conversion operators against
// oracles written apart from the cores: on every line of the response
// files, the exact value of the dividers' quotients, the roots, the
// reciprocals, the sines and the CORDIC angles and magnitudes (GMP and
// MPFR at 256 bits) lies within the line's alternatives; the conversion of
// 32-bit integers with 16 fraction bits to single precision, correctly
// rounded, is the machine's float with ties away from zero, on every line.
// "FPToFP" writes no test vectors: its unit model, as the case builds it,
// is simulated in GHDL on the evaluator's responses, and its model is the
// machine's conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/ghdl.h"

namespace {

using arithforge_flow_test::dataLines;
using arithforge_flow_test::integerOf;
using arithforge_flow_test::ReadRun;

constexpr mpfr_prec_t kPrecision = 256;

// The exact value of output k from the input values, or false where the
// line is not checked (a zero divisor, a result beyond its format).
using Exact = std::function<bool(std::size_t k, const std::vector<mpfr_ptr>& in, mpfr_ptr result)>;

class ArithforgeFixedOracles : public arithforge_flow_test::ClassicFlowTest {
protected:
  // Runs the operator with random vectors after the options.
  void vectorsOf(const std::vector<std::string>& options, const std::vector<std::string>& op) {
    std::vector<std::string> args = {"-noFileGenerate", "-testbench", "1500", "-randomTests"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), op.begin(), op.end());
    m_run = ReadRun();  // one run, one kit context at a time
    const int status = arithforge_flow_test::runLine(m_run, args);
    ASSERT_EQ(status, 0) << m_run.printed;
    m_in = dataLines((m_directory / "topModel" / "topModel_xIn.stm").string());
    m_out = dataLines((m_directory / "topModel" / "topModel_xOut.stm").string());
    ASSERT_GT(m_in.size(), 1000u);
    ASSERT_EQ(m_in.size(), m_out.size());
  }

  const vorsk::FixedPoint& format(const PortSpecList& list, std::size_t k) {
    const vorsk::FixedPoint* f = list.at(k).asFixedPoint();
    EXPECT_NE(f, nullptr);
    return *f;
  }

  // Every line: the exact value of each output, scaled to the output's
  // last bit, within the line's alternatives (within half a unit of a
  // single one), unless it lies beyond the output's range. Most lines (more
  // than the share given) must be checked.
  void expectWithinAlternatives(const std::vector<std::string>& options, const std::vector<std::string>& op,
                                const Exact& exact, double checkedShare = 0.5) {
    vectorsOf(options, op);
    if (HasFatalFailure()) return;
    ClassicRun& run = *m_run.run;
    const std::size_t outputs = run.outputs.size();
    mpfr_t v, d;
    mpfr_inits2(kPrecision, v, d, static_cast<mpfr_ptr>(nullptr));
    std::vector<mpfr_ptr> in;
    for (std::size_t j = 0; j < run.inputs.size(); ++j) {
      in.push_back(new __mpfr_struct);
      mpfr_init2(in.back(), kPrecision);
    }
    std::size_t checked = 0, lines = 0;
    for (std::size_t line = 0; line < m_in.size() && !HasFailure(); ++line) {
      for (std::size_t j = 0; j < in.size(); ++j) {
        const vorsk::FixedPoint& f = format(run.inputs, j);
        const mpz_class value = integerOf(m_in[line][j], f.width(), f.sign());
        mpfr_set_z_2exp(in[j], value.get_mpz_t(), -f.fraction(), MPFR_RNDN);
      }
      const std::size_t alternatives = m_out[line].size() / outputs;
      ASSERT_EQ(alternatives * outputs, m_out[line].size()) << "line " << line;
      ++lines;
      for (std::size_t k = 0; k < outputs; ++k) {
        if (!exact(k, in, v)) continue;
        const vorsk::FixedPoint& f = format(run.outputs, k);
        mpfr_mul_2si(v, v, f.fraction(), MPFR_RNDN);
        const mpz_class lowest = f.sign() ? -(mpz_class(1) << (f.width() - 1)) : mpz_class(0);
        const mpz_class highest = f.sign() ? (mpz_class(1) << (f.width() - 1)) - 1 : (mpz_class(1) << f.width()) - 1;
        if (mpfr_cmp_z(v, lowest.get_mpz_t()) < 0 || mpfr_cmp_z(v, highest.get_mpz_t()) > 0) continue;
        std::vector<mpz_class> alt;
        for (std::size_t a = 0; a < alternatives; ++a) {
          const mpz_class& raw = m_out[line][k * alternatives + a];
          if (raw >= 0) alt.push_back(integerOf(raw, f.width(), f.sign()));
        }
        if (alt.empty()) continue;  // a don't-care result
        const mpz_class lo = *std::min_element(alt.begin(), alt.end()), hi = *std::max_element(alt.begin(), alt.end());
        bool within = mpfr_cmp_z(v, lo.get_mpz_t()) >= 0 && mpfr_cmp_z(v, hi.get_mpz_t()) <= 0;
        if (alternatives == 1) {
          mpfr_sub_z(d, v, lo.get_mpz_t(), MPFR_RNDN);
          within = mpfr_cmp_d(d, 0.5) <= 0 && mpfr_cmp_d(d, -0.5) >= 0;
        }
        EXPECT_TRUE(within) << "line " << line << " output " << k << ": exact " << mpfr_get_d(v, MPFR_RNDN)
                            << " units, alternatives " << lo.get_str() << " to " << hi.get_str();
        ++checked;
      }
    }
    for (mpfr_ptr p : in) {
      mpfr_clear(p);
      delete p;
    }
    mpfr_clears(v, d, static_cast<mpfr_ptr>(nullptr));
    EXPECT_GT(static_cast<double>(checked), checkedShare * static_cast<double>(lines)) << "most lines are checked";
  }

  ReadRun m_run;
  std::vector<std::vector<mpz_class>> m_in, m_out;
};

const std::vector<std::string> kNoOptions;

bool quotient(std::size_t, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
  if (mpfr_zero_p(in[1])) return false;
  mpfr_div(r, in[0], in[1], MPFR_RNDN);
  return true;
}

TEST_F(ArithforgeFixedOracles, DividersGiveTheQuotient) {
  expectWithinAlternatives(kNoOptions, {"FXPDivUI", "8"}, quotient);
  expectWithinAlternatives(kNoOptions, {"FXPDivU", "16", "8", "12", "4", "24", "12"}, quotient);
  expectWithinAlternatives(kNoOptions, {"FXPDivS", "16", "8", "12", "4", "24", "12"}, quotient);
  // A one-bit dividend (-1 or 0) and divisors of two and three bits, whose
  // normalised magnitudes have at most one bit after the leading one.
  expectWithinAlternatives(kNoOptions, {"FXPDivS", "1", "0", "8", "4", "8", "4"}, quotient);
  expectWithinAlternatives(kNoOptions, {"FXPDivS", "16", "12", "2", "0", "24", "8"}, quotient);
  expectWithinAlternatives(kNoOptions, {"FXPDivS", "16", "12", "3", "1", "24", "8"}, quotient);
}

Exact unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), bool nonZero = false) {
  return [=](std::size_t, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
    if (nonZero && mpfr_zero_p(in[0])) return false;
    f(r, in[0], MPFR_RNDN);
    return true;
  };
}

int reciprocalOf(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rounding) { return mpfr_ui_div(r, 1, x, rounding); }

TEST_F(ArithforgeFixedOracles, RootsGiveTheRoot) {
  expectWithinAlternatives(kNoOptions, {"FXPSqrt", "16", "15", "15"}, unary(mpfr_sqrt));
  expectWithinAlternatives(kNoOptions, {"FXPSqrt", "20", "19", "18"}, unary(mpfr_sqrt));
  expectWithinAlternatives(kNoOptions, {"FXPInvSqrt", "16", "15", "15"}, unary(mpfr_rec_sqrt, true));
}

TEST_F(ArithforgeFixedOracles, ReciprocalsGiveTheirFunction) {
  expectWithinAlternatives(kNoOptions, {"FXPReciprocal", "16", "15", "0", "12"}, unary(reciprocalOf, true));
  expectWithinAlternatives(kNoOptions, {"FXPFuncExpert", "10", "9", "0", "9", "0", "0", "1"},
                           unary(mpfr_rec_sqrt, true));
  expectWithinAlternatives(kNoOptions, {"FXPFuncExpert", "10", "9", "0", "9", "0", "0", "2"}, unary(mpfr_sqrt));
}

TEST_F(ArithforgeFixedOracles, SinesGiveTheSine) {
  expectWithinAlternatives(kNoOptions, {"FXPSinCosPi", "12", "11", "1", "10", "5"},
                           [](std::size_t k, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
                             if (k == 0)
                               mpfr_sinpi(r, in[0], MPFR_RNDN);
                             else
                               mpfr_cospi(r, in[0], MPFR_RNDN);
                             return true;
                           });
  // The sine of a fraction is within two units of its result.
  expectWithinAlternatives({"-error", "2"}, {"FXPSin", "12", "16"}, unary(mpfr_sin));
}

// The CORDIC inputs have the binary point at which the core reads them.
TEST_F(ArithforgeFixedOracles, CordicAnglesAndMagnitudes) {
  auto angle = [](std::size_t, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
    mpfr_atan2(r, in[1], in[0], MPFR_RNDN);
    return true;
  };
  expectWithinAlternatives(kNoOptions, {"FXPAtan2", "10", "8", "1", "8"}, angle);
  expectWithinAlternatives(kNoOptions, {"FXPAtan2", "10", "9", "0", "8"}, angle);
  // One output fraction bit: x = 0 gives pi/2, between 1.5 and 2.
  expectWithinAlternatives(kNoOptions, {"FXPAtan2", "4", "3", "0", "1"}, angle);
  expectWithinAlternatives(kNoOptions, {"FXPVecTranslate", "10", "8", "1", "8", "1"},
                           [&](std::size_t k, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
                             if (k == 0) return angle(k, in, r);
                             mpfr_hypot(r, in[0], in[1], MPFR_RNDN);
                             return true;
                           });
  // Cosine first; angles beyond pi are outside the iterations' range.
  auto cosineAndSine = [](std::size_t k, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
    mpfr_const_pi(r, MPFR_RNDN);
    if (mpfr_cmpabs(in[0], r) > 0) return false;
    if (k == 0)
      mpfr_cos(r, in[0], MPFR_RNDN);
    else
      mpfr_sin(r, in[0], MPFR_RNDN);
    return true;
  };
  expectWithinAlternatives(kNoOptions, {"FXPSinCosCordic", "10", "7", "1", "9"}, cosineAndSine);
  // Outputs finer than a double's 53 bits: the start vector 1/K and the
  // model's values at the output's precision.
  expectWithinAlternatives(kNoOptions, {"FXPSinCosCordic", "10", "7", "1", "125"}, cosineAndSine);
}

// The rotation of (x, y) by a, times the CORDIC gain K = prod over i >= 0 of
// sqrt(1 + 2^-2i) where the gain is not compensated, at outputs of 47
// fraction bits (the compensation multiplier and the model's gain were
// good to 28 and 44 bits). Inputs lie in [-2, 2): the lines with |x| and |y|
// at most 1, a quarter, are in the iterations' range (two outputs each).
TEST_F(ArithforgeFixedOracles, CordicRotationsAtWideOutputs) {
  mpfr_t gain, factor;
  mpfr_inits2(kPrecision, gain, factor, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(gain, 1, MPFR_RNDN);
  for (long i = 0; 2 * i < kPrecision + 4; ++i) {
    mpfr_set_ui_2exp(factor, 1, -2 * i, MPFR_RNDN);
    mpfr_add_ui(factor, factor, 1, MPFR_RNDN);
    mpfr_sqrt(factor, factor, MPFR_RNDN);
    mpfr_mul(gain, gain, factor, MPFR_RNDN);
  }
  for (const bool compensated : {true, false}) {
    SCOPED_TRACE(compensated ? "gain compensated" : "with the gain");
    expectWithinAlternatives(kNoOptions, {"FXPVecRotate", "8", "6", "1", "47", compensated ? "1" : "0"},
                             [&](std::size_t k, const std::vector<mpfr_ptr>& in, mpfr_ptr r) {
                               mpfr_const_pi(r, MPFR_RNDN);
                               if (mpfr_cmpabs(in[2], r) > 0) return false;
                               mpfr_t c, s, t;
                               mpfr_inits2(kPrecision, c, s, t, static_cast<mpfr_ptr>(nullptr));
                               mpfr_sin_cos(s, c, in[2], MPFR_RNDN);
                               if (k == 0) {
                                 mpfr_mul(r, in[0], c, MPFR_RNDN);
                                 mpfr_mul(t, in[1], s, MPFR_RNDN);
                                 mpfr_sub(r, r, t, MPFR_RNDN);
                               } else {
                                 mpfr_mul(r, in[0], s, MPFR_RNDN);
                                 mpfr_mul(t, in[1], c, MPFR_RNDN);
                                 mpfr_add(r, r, t, MPFR_RNDN);
                               }
                               if (!compensated) mpfr_mul(r, r, gain, MPFR_RNDN);
                               mpfr_clears(c, s, t, static_cast<mpfr_ptr>(nullptr));
                               return true;
                             },
                             0.4);
    if (HasFatalFailure()) break;
  }
  mpfr_clears(gain, factor, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------- conversions

std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The float nearest the double, ties away from zero.
float nearestTiesAway(double d) {
  const float f = static_cast<float>(d);
  if (std::isinf(f) || static_cast<double>(f) == d) return f;
  const float other = std::nextafter(f, static_cast<double>(f) < d ? INFINITY : -INFINITY);
  const double below = std::fabs(d - static_cast<double>(f)), above = std::fabs(static_cast<double>(other) - d);
  if (below == above) return std::fabs(other) > std::fabs(f) ? other : f;
  return f;
}

// Every line is the float nearest the value, ties away from zero, as the
// converter rounds: off ties the machine's float. One tie is injected
// (2^24 + 1 units of 2^-16, midway between two floats); random lines hold
// a few more.
TEST_F(ArithforgeFixedOracles, FixedToFloatIsTheMachineFloat) {
  vectorsOf({"-correctRounding", "-injectTestVector", "1", "256.0000152587890625"},
            {"FXPToFP", "32", "16", "1", "8", "23"});
  ASSERT_FALSE(HasFatalFailure());
  std::size_t ties = 0;
  for (std::size_t line = 0; line < m_in.size(); ++line) {
    ASSERT_EQ(m_out[line].size(), 1u) << "one correctly rounded value per line";
    const double value = std::ldexp(integerOf(m_in[line][0], 32, true).get_d(), -16);
    const float away = nearestTiesAway(value);
    if (static_cast<float>(value) != away) ++ties;
    ASSERT_EQ(m_out[line][0], mpz_class(static_cast<unsigned long>(bitsOf(away)))) << value;
  }
  EXPECT_GE(ties, 1u);
  // The oracle: the value exactly between two floats goes away from zero,
  // where the machine's conversion goes to even.
  EXPECT_EQ(nearestTiesAway(16777217.0), 16777218.0f);
  EXPECT_EQ(static_cast<float>(16777217.0), 16777216.0f);
  EXPECT_EQ(nearestTiesAway(-16777219.0), -16777220.0f);
  EXPECT_EQ(nearestTiesAway(16777219.0), 16777220.0f);
}

// "FPToFP" through the layer: the unit model as the case builds it,
// simulated on its evaluator's responses; its evaluator and its unit's
// model against the machine's conversions.
class ArithforgeFloatConversion : public arithforge_flow_test::ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    ASSERT_TRUE(arithforge_test::ghdlOnPath()) << "ghdl is not on PATH (install the Debian package ghdl)";
  }

  // The unit model of the case, made; the run is kept.
  CModel& unitModelOf(const std::vector<std::string>& op) {
    std::vector<std::string> args = {"-noFileGenerate"};
    args.insert(args.end(), op.begin(), op.end());
    const int status = arithforge_flow_test::runLine(m_run, args);
    EXPECT_EQ(status, 0) << m_run.printed;
    return *m_run.run->unitModel;
  }

  // The unit's model of one operand at the precision.
  double model(double operand, unsigned precision) {
    auto* f = dynamic_cast<CFuncUnitFunctionInterface*>(m_run.run->testBenchUnit);
    std::vector<NumValue> in{arithforge_test::heapValue(operand, 64)}, out;
    f->Function(out, in, {precision}, {MPFR_RNDN}, false);
    const double r = mpfr_get_d(out.at(0).fp, MPFR_RNDN);
    for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
    for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
    return r;
  }

  ReadRun m_run;
};

TEST_F(ArithforgeFloatConversion, SingleToDoubleIsExact) {
  CModel& model = unitModelOf({"FPToFP", "8", "23", "11", "52"});
  mqx::Evaluator ev(model);
  std::mt19937 random(73);
  std::vector<mqx::testing::StimulusLine> lines;
  for (int n = 0; n < 400; ++n) {
    std::uint32_t bits = static_cast<std::uint32_t>(random());
    // Normal numbers, and a few zeros and infinities.
    if (n % 50 == 0) bits = (bits & 0x80000000u) | (n % 100 == 0 ? 0u : 0x7f800000u);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isnan(f) || (f != 0 && !std::isnormal(f))) continue;
    const double d = static_cast<double>(f);
    std::uint64_t want;
    std::memcpy(&want, &d, sizeof want);
    ev.setInput(0, static_cast<long>(bits));
    ev.evaluate();
    ASSERT_EQ(mpz_class(ev.output(0)), mpz_class(std::to_string(want))) << f;
    if (std::isfinite(f)) {
      ASSERT_EQ(this->model(f, 53), d) << f;
    }
    mqx::testing::StimulusLine line;
    line.inputs.emplace_back(static_cast<simulation::SINT>(bits));
    lines.push_back(std::move(line));
  }
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(model, lines);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 0) << run.describe();
}

TEST_F(ArithforgeFloatConversion, DoubleToSingleIsTheMachineConversion) {
  CModel& model = unitModelOf({"FPToFP", "11", "52", "8", "23"});
  std::mt19937_64 random(74);
  std::vector<mqx::testing::StimulusLine> lines;
  for (int n = 0; n < 400; ++n) {
    // Doubles within the single-precision normal range.
    const double d = std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random),
                                static_cast<int>(random() % 250) - 125) * (n % 2 ? -1 : 1);
    ASSERT_EQ(this->model(d, 24), static_cast<double>(static_cast<float>(d))) << d;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    mqx::testing::StimulusLine line;
    const mpz_class pattern(std::to_string(bits));
    line.inputs.emplace_back(pattern.get_mpz_t());
    lines.push_back(std::move(line));
  }
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(model, lines);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 0) << run.describe();
}

} // namespace
