// The fused Horner core.
//
// The datapath is held bit for bit to a replica of its fixed-point chain
// written here on GMP integers from the core's rules: the coefficient
// quantisation with its reference exponents and widths, the table addressing
// with saturation and remapping (full range) or the binade count (restricted
// range), the truncated products, the exact sums, the ones' complement of a
// negative sum, the normalisation and the final rounding. The replica runs on
// every encoding at (5,10) that the datapath's domain admits and on seeded
// values at (8,23) and (11,52). On rows without cancellation the datapath is
// within the stated bound of Function through the harness, and Function is
// Horner's rule in the machine's float and double where the intermediate
// values stay normal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/hw_fp_fused_horner.h"
#include "vorsk/generator_types.h"

namespace horner_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

// ---------------------------------------------------------------- coefficients

// Coefficient sets kept alive for the cores of a test: 53-bit numbers.
class Coefficients {
public:
  explicit Coefficients(const std::vector<std::vector<double>>& sets) : m_values(sets) {
    for (const auto& set : sets) {
      std::vector<mpfr_ptr> row;
      for (double a : set) {
        auto number = std::make_unique<__mpfr_struct>();
        mpfr_init2(number.get(), 53);
        mpfr_set_d(number.get(), a, MPFR_RNDN);
        row.push_back(number.get());
        m_numbers.push_back(std::move(number));
      }
      m_rows.push_back(row);
    }
  }
  ~Coefficients() {
    for (auto& n : m_numbers) mpfr_clear(n.get());
  }
  Coefficients(const Coefficients&) = delete;
  Coefficients& operator=(const Coefficients&) = delete;
  const std::vector<std::vector<mpfr_ptr>>& rows() const { return m_rows; }
  const std::vector<std::vector<double>>& values() const { return m_values; }

private:
  std::vector<std::vector<double>> m_values;
  std::vector<std::unique_ptr<__mpfr_struct>> m_numbers;
  std::vector<std::vector<mpfr_ptr>> m_rows;
};

// ---------------------------------------------------------------- the replica

int exponentOf(double a) {
  int e = 0;
  std::frexp(a, &e);
  return e;
}

// floor(v / 2^k) for k >= 0, v * 2^-k for k < 0.
mpz_class shifted(const mpz_class& v, int k) {
  mpz_class r;
  if (k >= 0)
    mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpz_mul_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-k));
  return r;
}

// v wrapped into w bits, signed or not.
mpz_class wrapped(const mpz_class& v, int w, bool isSigned) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
  if (isSigned && w > 0 && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) r -= mpz_class(1) << w;
  return r;
}

// a * 2^(W - 1 - E - s) rounded to nearest, ties to even, read back as a
// W-bit signed table entry.
mpz_class entryOf(double a, int W, int E, int s) {
  if (a == 0) return 0;
  mpfr_t t;
  mpfr_init2(t, 100);
  mpfr_set_d(t, a, MPFR_RNDN);
  mpfr_mul_2si(t, t, W - 1 - E - s, MPFR_RNDN);
  mpz_class r;
  mpfr_get_z(r.get_mpz_t(), t, MPFR_RNDN);
  mpfr_clear(t);
  return wrapped(r, W, true);
}

// A fixed-point value: the integer, its format.
struct Fx {
  mpz_class v;
  int w = 0, f = 0;
};

Fx sumOf(const Fx& a, const Fx& b) {
  vorsk::FixedPoint fa(a.w, a.f, true), fb(b.w, b.f, true);
  std::unique_ptr<vorsk::FixedPoint> s(vorsk::FixedPoint::add(&fa, &fb));
  const int F = s->fraction();
  return {shifted(a.v, a.f - F) + shifted(b.v, b.f - F), s->width(), F};
}

// The top n bits of the signed product, floor.
Fx truncProduct(const Fx& a, const Fx& b, int n) {
  const int wP = a.w + b.w, fP = a.f + b.f;
  return {shifted(a.v * b.v, wP - n), n, fP - (wP - n)};
}

Fx topBits(const Fx& a, int k) { return {shifted(a.v, a.w - k), k, k - a.w + a.f}; }

int bitLength(const mpz_class& v) { return v == 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)); }
mpz_class bitsOf(const mpz_class& v, int hi, int lo) {
  return wrapped(shifted(v, lo), hi - lo + 1, false);
}

struct Config {
  std::string name;
  std::vector<std::vector<double>> sets;
  int wE = 5, wF = 10;
  bool restricted = false;
  bool pIn = false, pOut = false;
  int maxInExp = -8, guardBits = 0, maxCS = 32;
};

void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// The rounding and packing stage.
Pattern pack(const Config& c, bool negative, const mpz_class& expR, const mpz_class& aligned, int w) {
  const mpz_class fracR = bitsOf(shifted(aligned, 0), w - 2, w - 2 - c.wF);
  const mpz_class pre = (wrapped(expR, c.wE, false) << (c.wF + 1)) + fracR;
  const mpz_class post = pre + 1;
  const mpz_class frac = bitsOf(post, c.wF, 1);
  const mpz_class exp = bitsOf(post, c.wF + c.wE, c.wF + 1);
  const mpz_class bits = (mpz_class(negative ? 1 : 0) << (c.wE + c.wF)) + (exp << c.wF) + frac;
  return Pattern(bits.get_mpz_t());
}

struct Survey {
  std::vector<int> minE, maxE;
  std::vector<bool> present;
};

Survey survey(const Config& c) {
  const int d = static_cast<int>(c.sets[0].size()) - 1;
  Survey s{std::vector<int>(d + 1, 2048), std::vector<int>(d + 1, -2048), std::vector<bool>(d + 1, false)};
  for (const auto& set : c.sets)
    for (int j = 0; j <= d; ++j)
      if (set[j] != 0) {
        s.minE[j] = std::min(s.minE[j], exponentOf(set[j]));
        s.maxE[j] = std::max(s.maxE[j], exponentOf(set[j]));
        s.present[j] = true;
      }
  return s;
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

// The full-range datapath on one input and set.
Pattern fullRange(const Config& c, const Pattern& x, int set) {
  const int d = static_cast<int>(c.sets[0].size()) - 1;
  const int bias = (1 << (c.wE - 1)) - 1;
  const Fields fx = fieldsOf(x, c.wE, c.wF);
  const int e = static_cast<int>(fx.exponent) - bias;
  const Survey sv = survey(c);
  std::vector<int> W(d + 1);
  std::vector<Fx> T(d + 1);
  for (int j = 0; j <= d; ++j) {
    W[j] = j + std::max({0, sv.maxE[j] - sv.maxE[d], sv.maxE[j] - sv.maxE[0]}) + (sv.maxE[j] - sv.minE[j]) + c.wF + 3;
    if (!sv.present[j] || W[j] <= 0) continue;
    const int U = (j == 0 ? 1 : ceilDiv(W[j], j)) - 1;
    const int V = U + (j == d ? 1 : ceilDiv(W[j], d - j));
    const int pre = e + U;
    const bool low = pre <= 0, high = pre >= V;
    int shift = -1;  // -1: the zero entry
    int a = pre;
    if (j == 0) a = low ? 0 : (high ? V : pre);
    else if (j == d) a = low ? V : (high ? V - 1 : pre);
    else if (low || high) a = V;
    if (a <= U) shift = (U - a) * j;
    else if (a < V) shift = (d - j) * (a - U);
    T[j] = {shift < 0 ? mpz_class(0) : entryOf(c.sets[set][j], W[j], sv.maxE[j], shift), W[j], W[j] - sv.maxE[j] - 1};
  }
  auto present = [&](int j) { return sv.present[j] && W[j] > 0; };
  const mpz_class oneF = (mpz_class(1) << c.wF) + fx.fraction;
  const Fx P{(fx.negative && !c.pIn) ? mpz_class(-oneF) : oneF, c.wF + 2, c.wF};
  Fx sigma = T[d];
  for (int R = d; R >= 1; --R) {
    const int wP = P.w + sigma.w, fP = P.f + sigma.f;
    const int last = present(R - 1) ? T[R - 1].f : sigma.f;
    const int keep = std::max(1, wP - std::max(0, fP - last));
    const Fx pi = truncProduct(P, sigma, keep);
    if (present(R - 1))
      sigma = sumOf(T[R - 1], pi);
    else
      sigma = topBits(pi, std::min(pi.w, present(R) ? W[R] : pi.w));
  }
  const int w0 = sigma.w, f0 = sigma.f;
  const mpz_class raw = wrapped(sigma.v, w0, false);
  const bool negative = sigma.v < 0;
  const mpz_class M = (c.pOut || !negative) ? raw : mpz_class(-sigma.v - 1);
  const int count = w0 - bitLength(M);
  const mpz_class aligned = wrapped(M << count, w0, false);
  mpz_class expR = bias + (w0 - f0) - 1 - count;
  if (static_cast<int>(fx.exponent) >= bias) expR += mpz_class(d) * wrapped(e, c.wE, false);
  return pack(c, negative, expR, aligned, w0);
}

// The restricted-range datapath on one input.
Pattern restrictedRange(const Config& c, const Pattern& x) {
  const auto& a = c.sets[0];
  const int d = static_cast<int>(a.size()) - 1;
  const int bias = (1 << (c.wE - 1)) - 1;
  const int m = c.maxInExp;
  const Fields fx = fieldsOf(x, c.wE, c.wF);
  const Survey sv = survey(c);
  std::vector<int> W(d + 1, 0);
  std::vector<bool> present(d + 1, false);
  std::vector<Fx> T(d + 1);
  const long addrValue = static_cast<long>(bias + m) - static_cast<long>(fx.exponent);
  for (int j = 0; j <= d; ++j) {
    if (a[j] == 0) continue;
    W[j] = c.guardBits + exponentOf(a[0]) - exponentOf(a[j]) + j * m + c.wF + 2;
    present[j] = W[j] > 0;
    if (!present[j]) continue;
    const int U = j == 0 ? 1 : ceilDiv(W[j], j);
    long k = 0;
    if (j > 0) {
      const int q = std::max(1, bitLength(U));
      k = addrValue >= U ? U : static_cast<long>(wrapped(addrValue, q, false).get_si());
    }
    const mpz_class v = k < U ? entryOf(a[j], W[j], sv.maxE[j], static_cast<int>(k) * j) : mpz_class(0);
    T[j] = {v, W[j], W[j] - sv.maxE[j] - j * m - 1};
  }
  const mpz_class oneF = (mpz_class(1) << c.wF) + fx.fraction;
  const Fx P{(fx.negative && !c.pIn) ? mpz_class(-oneF) : oneF, c.wF + 2, c.wF};
  int top = d;
  while (top > 0 && !present[top]) --top;
  Fx sigma = T[top];
  for (int R = top; R >= 1; --R) {
    const int b = present[R] ? std::max(2, W[R] + (R == 1 ? 2 : 0)) : c.wF + 2;
    const Fx xR{shifted(P.v, P.w - b), b, b - 2};
    const Fx pi = truncProduct(xR, sigma, b);
    const Fx red{wrapped(pi.v, pi.w - 1, true), pi.w - 1, pi.f};
    if (present[R - 1])
      sigma = sumOf(T[R - 1], red);
    else
      sigma = topBits(red, std::min(red.w, present[R] ? W[R] : red.w));
  }
  const int n = sigma.w;
  const int I0 = T[0].w - T[0].f;
  const int t = I0 + sigma.f - 2;
  const int cs = std::max(1, std::min(c.maxCS, n));
  const mpz_class raw = wrapped(sigma.v, n, false);
  const mpz_class window = bitsOf(raw, t, t - cs + 1);
  const int count = cs - bitLength(window);
  const mpz_class aligned = wrapped(bitsOf(raw, t, 0) << count, t + 1, false);
  return pack(c, sigma.v < 0, mpz_class(bias + I0 - 2 - count), aligned, t + 1);
}

Pattern replica(const Config& c, const Pattern& x, int set) {
  return c.restricted ? restrictedRange(c, x) : fullRange(c, x, set);
}

// ---------------------------------------------------------------- the made datapath

DecomposeMathFunc* makeCore(const Config& c, const Coefficients& k) {
  return new DMFloatFusedHorner(k.rows(), static_cast<unsigned>(c.wE), static_cast<unsigned>(c.wF), c.restricted,
                                c.maxCS, c.guardBits, c.pOut, c.pIn, c.maxInExp);
}

std::vector<Format> inputsOf(const Config& c) {
  std::vector<Format> in{Format::ieee(c.wE, c.wF)};
  if (c.sets.size() > 1)
    in.push_back(Format::fixed(static_cast<int>(simulation::bitsForAddr(static_cast<long>(c.sets.size()))), 0, false));
  return in;
}

// The inputs a configuration's domain admits: every finite encoding for the
// full range, exponents up to maxInExp for the restricted range.
bool admitted(const Config& c, const Pattern& x) {
  if (isNaN(x, c.wE, c.wF) || isInf(x, c.wE, c.wF)) return false;
  if (!c.restricted) return true;
  const Fields f = fieldsOf(x, c.wE, c.wF);
  if (c.pIn && f.negative) return false;
  return static_cast<long>(f.exponent) - ((1L << (c.wE - 1)) - 1) <= c.maxInExp;
}

// Runs the made datapath on the inputs and compares each result with the
// replica; the count of compared inputs in `compared`.
::testing::AssertionResult datapathEqualsReplica(const Config& c, const std::vector<Pattern>& xs, std::size_t& compared) {
  Coefficients k(c.sets);
  CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {Format::ieee(c.wE, c.wF)});
  mqx::Evaluator& ev = harness.evaluator();
  compared = 0;
  for (int s = 0; s < static_cast<int>(c.sets.size()); ++s) {
    if (c.sets.size() > 1) ev.setInput(1, static_cast<long>(s));
    for (const Pattern& x : xs) {
      if (!admitted(c, x)) continue;
      ev.setInput(0, x.get());
      ev.evaluate();
      const Pattern want = replica(c, x, s);
      if (mpz_cmp(ev.output(0), want.get()) != 0)
        return ::testing::AssertionFailure()
               << c.name << " set " << s << " x " << bitsText(x, 1 + c.wE + c.wF) << ": datapath "
               << bitsText(Pattern(ev.output(0)), 1 + c.wE + c.wF) << ", replica " << bitsText(want, 1 + c.wE + c.wF);
      ++compared;
    }
  }
  return ::testing::AssertionSuccess();
}

// Seeded coefficients: |a_j| in [2^-j-1, 2^-j+1), a_0 and a_d non-zero,
// signs as asked (0 mixed, 1 all positive).
std::vector<std::vector<double>> seededSets(int degree, int count, unsigned seed, bool positive) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> mag(0.5, 2.0);
  std::bernoulli_distribution negative(0.5);
  std::vector<std::vector<double>> sets;
  for (int s = 0; s < count; ++s) {
    std::vector<double> set;
    for (int j = 0; j <= degree; ++j) {
      const double v = std::ldexp(mag(gen), -j);
      set.push_back(!positive && negative(gen) ? -v : v);
    }
    sets.push_back(set);
  }
  return sets;
}

// The truncated Taylor series of e^x (1/j!).
std::vector<double> taylorExp(int degree) {
  std::vector<double> a{1.0};
  for (int j = 1; j <= degree; ++j) a.push_back(a.back() / j);
  return a;
}

Config full(std::string name, std::vector<std::vector<double>> sets, bool pIn = false, bool pOut = false) {
  Config c;
  c.name = std::move(name);
  c.sets = std::move(sets);
  c.pIn = pIn;
  c.pOut = pOut;
  return c;
}

Config restricted(std::string name, std::vector<double> set, int maxInExp, int guard, int maxCS, bool pIn = true) {
  Config c;
  c.name = std::move(name);
  c.sets = {std::move(set)};
  c.restricted = true;
  c.maxInExp = maxInExp;
  c.guardBits = guard;
  c.maxCS = maxCS;
  c.pIn = pIn;
  c.pOut = true;
  return c;
}

std::vector<Config> halfConfigs() {
  std::vector<Config> rows;
  for (int d = 1; d <= 5; ++d) rows.push_back(full("full_d" + std::to_string(d) + "_seeded", seededSets(d, 1, 10 + d, false)));
  rows.push_back(full("full_d3_two_sets", seededSets(3, 2, 21, false)));
  rows.push_back(full("full_d3_three_sets", seededSets(3, 3, 22, false)));
  rows.push_back(full("full_d4_taylor_pIn", {taylorExp(4)}, true));
  rows.push_back(full("full_d4_taylor_pOut", {taylorExp(4)}, false, true));
  rows.push_back(full("full_d3_middle_zero_in_one_set", {{1.5, 0.0, -0.75, 0.3125}, {-1.25, 0.5, 0.25, -0.125}}));
  rows.push_back(full("full_d4_middle_zero_in_every_set", {{1.0, 0.5, 0.0, 0.125, 0.0625}, {0.75, -0.5, 0.0, 0.25, 0.5}}));
  rows.push_back(restricted("restricted_m8_g0_taylor", taylorExp(3), -8, 0, 32));
  rows.push_back(restricted("restricted_m9_g1_taylor", taylorExp(4), -9, 1, 32));
  rows.push_back(restricted("restricted_m4_g2_seeded", seededSets(3, 1, 31, true)[0], -4, 2, 32));
  rows.push_back(restricted("restricted_m4_g3_maxCS4", seededSets(2, 1, 32, true)[0], -4, 3, 4));
  rows.push_back(restricted("restricted_m8_g0_negative_x", {1.0, 0.25, 0.125}, -8, 0, 32, false));
  rows.push_back(restricted("restricted_m8_middle_zero", {1.0, 0.0, 0.5}, -8, 0, 32));
  rows.push_back(restricted("restricted_m4_narrow_power", {1.0, 0.5, std::ldexp(1.0, -20)}, -4, 0, 32));
  return rows;
}

std::string configName(const ::testing::TestParamInfo<Config>& info) { return info.param.name; }

class HornerHalfSweep : public ::testing::TestWithParam<Config> {};

// Every encoding at (5,10) that the datapath's domain admits.
TEST_P(HornerHalfSweep, DatapathEqualsTheReplica) {
  const Config& c = GetParam();
  std::size_t compared = 0;
  EXPECT_TRUE(datapathEqualsReplica(c, everyEncoding(c.wE, c.wF), compared));
  EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Nomora, HornerHalfSweep, ::testing::ValuesIn(halfConfigs()), configName);

} // namespace horner_test
