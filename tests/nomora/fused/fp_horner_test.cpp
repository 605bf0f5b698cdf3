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
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "nomora/framework/core_makeup.h"
#include "child_case.h"
#include "core_table.h"
#include "factory_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/generator_types.h"

namespace horner_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using nomora_test::FactoryBench;
using nomora_test::Pin;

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

// a * 2^(W - 1 - E - s) rounded to nearest, ties to even, at most
// 2^(W - 1) - 1 (a coefficient just below a power of two rounds up to
// 2^(W - 1)), read back as a W-bit signed table entry.
mpz_class entryOf(double a, int W, int E, int s) {
  if (a == 0) return 0;
  mpfr_t t;
  mpfr_init2(t, 100);
  mpfr_set_d(t, a, MPFR_RNDN);
  mpfr_mul_2si(t, t, W - 1 - E - s, MPFR_RNDN);
  mpz_class r;
  mpfr_get_z(r.get_mpz_t(), t, MPFR_RNDN);
  mpfr_clear(t);
  if (W >= 1 && r > (mpz_class(1) << (W - 1)) - 1) r = (mpz_class(1) << (W - 1)) - 1;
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

std::string formatLine(const char* text, int a, int w, int f) {
  char line[160];
  std::snprintf(line, sizeof line, text, a, w, w - f, f);
  return line;
}

// The width of the full range's table j, whose last bit has the weight
// 2^(maxE[j] + 1 - W_j): G guard bits with 2^G at least (3 d + 1) / 2.
int fullRangeWidth(const Config& c, const Survey& sv, int j) {
  const int d = static_cast<int>(c.sets[0].size()) - 1;
  const int G = bitLength(3 * d) - 1;
  return j + std::max({0, sv.maxE[j] - sv.maxE[d], sv.maxE[j] - sv.maxE[0]}) + (sv.maxE[j] - sv.minE[j]) + c.wF + 3 + G;
}

// The full-range datapath on one input and set; the widths it prints in
// `trace` when given.
Pattern fullRange(const Config& c, const Pattern& x, int set, std::string* trace = nullptr) {
  const int d = static_cast<int>(c.sets[0].size()) - 1;
  const int bias = (1 << (c.wE - 1)) - 1;
  const Fields fx = fieldsOf(x, c.wE, c.wF);
  const int e = static_cast<int>(fx.exponent) - bias;
  const Survey sv = survey(c);
  std::vector<int> W(d + 1);
  std::vector<Fx> T(d + 1);
  for (int j = 0; j <= d; ++j) {
    W[j] = fullRangeWidth(c, sv, j);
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
  std::vector<Fx> sigmas(d + 1), pis(d + 1);
  sigmas[d] = sigma;
  std::string chain;
  for (int R = d; R >= 1; --R) {
    const int wP = P.w + sigma.w, fP = P.f + sigma.f;
    const int last = present(R - 1) ? T[R - 1].f : sigma.f;
    const int keep = std::max(1, wP - std::max(0, fP - last));
    const Fx pi = truncProduct(P, sigma, keep);
    pis[R] = pi;
    if (present(R - 1)) {
      sigma = sumOf(T[R - 1], pi);
      chain += "\t don't need bits " + std::to_string(fP - last) + " \n";
      chain += formatLine("\t extended sum %d is width=%d, int=%d, fraction=%d \n", R, sigma.w, sigma.f);
    } else {
      sigma = topBits(pi, std::min(pi.w, present(R) ? W[R] : pi.w));
    }
    sigmas[R - 1] = sigma;
  }
  if (trace != nullptr) {
    *trace = chain + formatLine("\t sfpXR is width=%d, int=%d, frac=%d \n\n", P.w, P.w, P.f).substr(0);
    // sfpXR has no index: rebuild its line without the leading number.
    char line[160];
    std::snprintf(line, sizeof line, "\t sfpXR is width=%d, int=%d, frac=%d \n\n", P.w, P.w - P.f, P.f);
    *trace = chain + line;
    for (int j = d; j >= 0; --j) {
      const Fx table = present(j) ? T[j] : Fx{};
      *trace += formatLine("\t coefTable[%d] is width=%d, int=%d, frac=%d \n", j, table.w, table.f);
      *trace += formatLine("\t sigmaSig[%d] is width=%d, int=%d, frac=%d \n", j, sigmas[j].w, sigmas[j].f);
      if (j > 0) *trace += formatLine("\t piTruncSize %d is width=%d, int=%d, frac=%d \n\n", j, pis[j].w, pis[j].f);
    }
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
    W[j] = c.guardBits + bitLength(3 * (d + 1)) + j + exponentOf(a[j]) - exponentOf(a[0]) + j * m + c.wF + 2;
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
    const int b = present[R] && present[R - 1] ? std::max(2, T[R - 1].f + 2 + sigma.w - sigma.f)
                  : present[R]                 ? std::max(2, W[R] + (R == 1 ? 2 : 0))
                                               : c.wF + 2;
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
  // A negative sum without pOut: its ones' complement.
  const mpz_class raw = wrapped(c.pOut || sigma.v >= 0 ? sigma.v : mpz_class(-sigma.v - 1), n, false);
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
// replica; the count of compared inputs in `compared`. The core is built
// with the constructor widths given (the port's widths hold).
::testing::AssertionResult datapathEqualsReplica(const Config& c, const std::vector<Pattern>& xs, std::size_t& compared,
                                                 int constructorWE = 0, int constructorWF = 0) {
  Coefficients k(c.sets);
  Config made = c;
  if (constructorWE > 0) {
    made.wE = constructorWE;
    made.wF = constructorWF;
  }
  CoreHarness harness([&] { return makeCore(made, k); }, inputsOf(c), {Format::ieee(c.wE, c.wF)});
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

Config restricted(std::string name, std::vector<double> set, int maxInExp, int guard, int maxCS, bool pIn = true,
                  bool pOut = true) {
  Config c;
  c.name = std::move(name);
  c.sets = {std::move(set)};
  c.restricted = true;
  c.maxInExp = maxInExp;
  c.guardBits = guard;
  c.maxCS = maxCS;
  c.pIn = pIn;
  c.pOut = pOut;
  return c;
}

// The restricted rows also reach the parameters the datapath defines for
// itself: a top power and a middle power too narrow to contribute (the
// Taylor rows at -8 and -9: the chain starts at the highest present power),
// a power zero in its set (middle_zero: the step takes all of P), and steps
// asking more multiplicand bits than P holds (narrow_power, g3).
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
  // Negative sums, read from their ones' complement (their bits read as
  // they are mirrored the result about a_0).
  rows.push_back(restricted("restricted_m8_negative_a0", {-0.5, 0.25, -1.0}, -8, 0, 32, false, false));
  rows.push_back(restricted("restricted_m8_middle_zero", {1.0, 0.0, 0.5}, -8, 0, 32));
  rows.push_back(restricted("restricted_m4_narrow_power", {1.0, 0.5, std::ldexp(1.0, -20)}, -4, 0, 32));
  return rows;
}

std::string configName(const ::testing::TestParamInfo<Config>& info) { return info.param.name; }

class HornerHalfSweep : public ::testing::TestWithParam<Config> {};

// Every encoding at (5,10) that the datapath's domain admits. The sweeps
// build and evaluate their cores in a process of their own each: a rule
// that follows an absent coefficient's table ends that case alone.
TEST_P(HornerHalfSweep, DatapathEqualsTheReplica) {
  ostrel_test::inChildProcess([&] {
    const Config& c = GetParam();
    std::size_t compared = 0;
    EXPECT_TRUE(datapathEqualsReplica(c, everyEncoding(c.wE, c.wF), compared));
    EXPECT_GT(compared, 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(Nomora, HornerHalfSweep, ::testing::ValuesIn(halfConfigs()), configName);


// The constructor's widths give way to the port's: a core made for (8,23)
// on a (5,10) port is the (5,10) datapath.
TEST(HornerModel, ConstructorWidthsGiveWayToThePort) {
  const Config c = full("full_d3_seeded", seededSets(3, 2, 41, false));
  std::size_t compared = 0;
  EXPECT_TRUE(datapathEqualsReplica(c, everyEncoding(5, 10), compared, 8, 23));
  EXPECT_GT(compared, 0u);
}

// ---------------------------------------------------------------- wide formats

struct WideRow {
  Config config;
  std::size_t count;
  unsigned seed;
};
void PrintTo(const WideRow& r, std::ostream* os) { *os << r.config.name; }

std::vector<WideRow> wideRows() {
  auto at = [](Config c, int wE, int wF) {
    c.wE = wE;
    c.wF = wF;
    c.name += "_" + formatName(wE, wF);
    return c;
  };
  return {
      {at(full("full_d3_three_sets", seededSets(3, 3, 51, false)), 8, 23), 3000, 1},
      {at(full("full_d5_taylor", {taylorExp(5)}), 8, 23), 3000, 2},
      {at(full("full_d4_two_sets_pIn", seededSets(4, 2, 52, true), true), 11, 52), 2000, 3},
      {at(full("full_d2_middle_zero", {{1.0, 0.0, -0.5}, {2.0, 0.0, 0.25}}), 11, 52), 2000, 4},
      {at(restricted("restricted_m8_g2_taylor", taylorExp(4), -8, 2, 32), 8, 23), 3000, 5},
      {at(restricted("restricted_m9_g1_maxCS12", seededSets(3, 1, 53, true)[0], -9, 1, 12), 8, 23), 3000, 6},
      {at(restricted("restricted_m8_g3_taylor", taylorExp(5), -8, 3, 32), 11, 52), 2000, 7},
      // Tables of more entries than the exponent difference's type holds
      // (44 at (5,46) in 6 signed bits: every input read the zero entry),
      // and negative sums.
      {at(restricted("restricted_m8_negative_a0", {-0.5, 0.25, -1.0}, -8, 0, 32, false, false), 5, 46), 2000, 8},
  };
}

// Seeded inputs with the special classes, x = 0, values in [1, 2) and values
// whose exponents saturate the tables high; for the restricted range the
// inputs are brought below its top binade.
std::vector<Pattern> wideInputs(const Config& c, std::size_t count, unsigned seed) {
  std::vector<Pattern> xs;
  for (const auto& v : seededVectors({Format::ieee(c.wE, c.wF)}, count, seed)) xs.push_back(v[0]);
  const long bias = (1L << (c.wE - 1)) - 1;
  std::mt19937 gen(seed);
  for (int i = 0; i < 64; ++i) {
    const mpz_class f = mpz_class(static_cast<unsigned long>(gen())) % (mpz_class(1) << std::min(c.wF, 31));
    xs.push_back(ieeePattern(c.wE, c.wF, false, static_cast<unsigned long>(bias), f));
    xs.push_back(ieeePattern(c.wE, c.wF, i % 2 == 1, static_cast<unsigned long>(bias + 1 + i), f));
    if (c.restricted)
      xs.push_back(ieeePattern(c.wE, c.wF, false, static_cast<unsigned long>(bias + c.maxInExp - i), f));
  }
  xs.push_back(ieeePattern(c.wE, c.wF, false, 0, 0));
  return xs;
}

class HornerWideSweep : public ::testing::TestWithParam<WideRow> {};

TEST_P(HornerWideSweep, DatapathEqualsTheReplica) {
  ostrel_test::inChildProcess([&] {
    const WideRow& r = GetParam();
    std::size_t compared = 0;
    EXPECT_TRUE(datapathEqualsReplica(r.config, wideInputs(r.config, r.count, r.seed), compared));
    EXPECT_GT(compared, r.config.restricted ? 60u : r.count);
  });
}

INSTANTIATE_TEST_SUITE_P(Nomora, HornerWideSweep, ::testing::ValuesIn(wideRows()),
                         [](const ::testing::TestParamInfo<WideRow>& info) { return info.param.config.name; });

// x = 0 reads a_0 in both datapaths; x = 1 reads every entry unscaled.
TEST(HornerDatapath, ZeroReadsA0AndOneReadsEveryEntryUnscaled) {
  for (bool restrictedRange : {false, true}) {
    Config c = restrictedRange ? restricted("r", {1.25, 0.5, 0.25}, -8, 0, 32) : full("f", {{1.25, -0.5, 0.25}});
    c.wE = 8;
    c.wF = 23;
    Coefficients k(c.sets);
    CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {kSingle});
    harness.evaluator().setInput(0, patternOf(0.0f).get());
    harness.evaluator().evaluate();
    EXPECT_EQ(mpz_cmp(harness.evaluator().output(0), patternOf(1.25f).get()), 0) << c.name;
    if (restrictedRange) continue;
    harness.evaluator().setInput(0, patternOf(1.0f).get());
    harness.evaluator().evaluate();
    EXPECT_EQ(mpz_cmp(harness.evaluator().output(0), patternOf(1.0f).get()), 0) << c.name;
  }
}

// A coefficient just below a power of two (1 - 2^-40, whose table entry
// rounds up to 2^(W - 1)) took the entry -2^(W - 1) and turned the sign of
// its term: 1 + (1 - 2^-40) x came out near 1 - x. The entry stops one unit
// below; the value is within an ulp of the exact one, in both ranges.
TEST(HornerDatapath, CoefficientJustBelowAPowerOfTwo) {
  const double a1 = 1.0 - std::ldexp(1.0, -40);
  for (bool restrictedRange : {false, true}) {
    Config c = restrictedRange ? restricted("r", {1.0, a1}, -8, 0, 32) : full("f", {{1.0, a1}});
    c.wE = 8;
    c.wF = 23;
    Coefficients k(c.sets);
    CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {kSingle});
    for (float x : {0.001953125f, 0.00390625f, 0.0029296875f}) {
      harness.evaluator().setInput(0, patternOf(x).get());
      harness.evaluator().evaluate();
      const float got = floatOf(Pattern(harness.evaluator().output(0)));
      const double exact = 1.0 + a1 * static_cast<double>(x);
      EXPECT_LE(std::fabs(static_cast<double>(got) - exact), std::ldexp(1.0, -23)) << c.name << " at " << x;
    }
  }
}

// ---------------------------------------------------------------- accuracy

// Rows without cancellation (coefficients of one sign, x >= 0): the
// datapath against the exact polynomial value rounded once into the format
// (a rational on GMP), and against Function, each within the smallest bound
// that holds on every checked vector:
//   - the full range is within 1 ulp of the exact value: the truncated
//     products and quantised coefficients lose less than the guard bits the
//     tables carry, and the final rounding adds half an ulp;
//   - the restricted range is within 1 ulp, 2 at (8,23): its tables carry
//     only the guard bits asked for (2 here), and a step's multiplicand is
//     cut to the width of its table;
//   - Function is the exact value rounded once, so the datapath keeps the
//     same bounds from it.
struct AccuracyRow {
  std::string name;
  Config config;
  unsigned long exactUlps;
  unsigned long functionUlps;
};
void PrintTo(const AccuracyRow& r, std::ostream* os) { *os << r.name; }

std::vector<AccuracyRow> accuracyRows() {
  struct Bounds {
    int wE, wF;
    unsigned long fullExact, fullFunction, restrictedExact, restrictedFunction;
  };
  std::vector<AccuracyRow> rows;
  for (const Bounds& b : {Bounds{5, 10, 1, 1, 1, 1}, Bounds{8, 23, 1, 1, 2, 2}, Bounds{11, 52, 1, 1, 1, 1}}) {
    Config f = full("full", {taylorExp(4), seededSets(4, 1, 61, true)[0]}, true, true);
    f.wE = b.wE;
    f.wF = b.wF;
    rows.push_back({"full_" + formatName(b.wE, b.wF), f, b.fullExact, b.fullFunction});
    Config r = restricted("restricted", taylorExp(4), -8, 2, 32);
    r.wE = b.wE;
    r.wF = b.wF;
    rows.push_back({"restricted_" + formatName(b.wE, b.wF), r, b.restrictedExact, b.restrictedFunction});
  }
  return rows;
}

// Non-negative inputs whose results stay in the format: x below 2^4 (full
// range) or up to the restricted range's top binade.
std::vector<Pattern> accuracyInputs(const Config& c, std::size_t count, unsigned seed) {
  std::mt19937_64 gen(seed);
  const long bias = (1L << (c.wE - 1)) - 1;
  const long lowest = std::max(1L, bias - 3 * c.wF);
  const long highest = c.restricted ? bias + c.maxInExp : bias + 3;
  std::vector<Pattern> xs{ieeePattern(c.wE, c.wF, false, 0, 0)};
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned long e = static_cast<unsigned long>(lowest + static_cast<long>(gen() % static_cast<unsigned long>(highest - lowest + 1)));
    mpz_class f = mpz_class(static_cast<unsigned long>(gen() >> 11)) << 20;
    f += static_cast<unsigned long>(gen() >> 40);
    f %= mpz_class(1) << c.wF;
    xs.push_back(ieeePattern(c.wE, c.wF, false, e, f));
  }
  return xs;
}

class HornerAccuracy : public ::testing::TestWithParam<AccuracyRow> {};

TEST_P(HornerAccuracy, WithinTheStatedBounds) {
  ostrel_test::inChildProcess([&] {
    const AccuracyRow& r = GetParam();
    const Config& c = r.config;
    const std::vector<Pattern> xs = c.wE == 5 ? everyEncoding(5, 10) : accuracyInputs(c, 4000, 71);
    Coefficients k(c.sets);
    CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {Format::ieee(c.wE, c.wF)});
    mqx::Evaluator& ev = harness.evaluator();
    unsigned long worst = 0, worstFunction = 0;
    std::vector<Format> callInputs{Format::ieee(c.wE, c.wF)};
    if (c.sets.size() > 1) callInputs.push_back(Format::ieee(c.wE, c.wF));
    const FunctionCall call{callInputs, Format::ieee(c.wE, c.wF)};
    std::unique_ptr<DecomposeMathFunc> model(makeCore(c, k));
    Vectors vectors;
    for (int s = 0; s < static_cast<int>(c.sets.size()); ++s)
      for (const Pattern& x : xs) {
        if (!admitted(c, x) || fieldsOf(x, c.wE, c.wF).negative) continue;
        if (!c.restricted && fieldsOf(x, c.wE, c.wF).exponent > static_cast<unsigned long>((1L << (c.wE - 1)) + 2)) continue;
        const mpq_class xv = valueOf(x, c.wE, c.wF, false);
        mpq_class p = 0;
        for (int j = static_cast<int>(c.sets[s].size()) - 1; j >= 0; --j) p = p * xv + mpq_class(c.sets[s][j]);
        const Pattern exact = roundRational(p, false, c.wE, c.wF, false);
        if (c.sets.size() > 1) ev.setInput(1, static_cast<long>(s));
        ev.setInput(0, x.get());
        ev.evaluate();
        mpz_class distance = mpz_class(ev.output(0)) - mpz_class(exact.get());
        distance = abs(distance);
        worst = std::max(worst, distance.get_ui());
        std::vector<Pattern> operands{x};
        if (c.sets.size() > 1) operands.push_back(ieeePattern(c.wE, c.wF, false, s == 0 ? 0 : (1UL << (c.wE - 1)) - 1, 0));
        const mpz_class fromFunction = abs(mpz_class(ev.output(0)) - mpz_class(call(*model, operands).get()));
        worstFunction = std::max(worstFunction, fromFunction.get_ui());
        std::vector<Pattern> v{x};
        if (c.sets.size() > 1) v.emplace_back(static_cast<long>(s));
        vectors.push_back(v);
      }
    EXPECT_LE(worst, r.exactUlps) << r.name;
    EXPECT_LE(worstFunction, r.functionUlps) << r.name;
    std::printf("%s: at most %lu ulps from the exact value, %lu from Function\n", r.name.c_str(), worst, worstFunction);
    HarnessOptions options;
    options.comparisons = {Comparison::Ulps(r.functionUlps)};
    CoreHarness checked([&] { return makeCore(c, k); }, inputsOf(c), {Format::ieee(c.wE, c.wF)}, options);
    const auto report = checked.run(vectors);
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, vectors.size());
  });
}

INSTANTIATE_TEST_SUITE_P(Nomora, HornerAccuracy, ::testing::ValuesIn(accuracyRows()),
                         [](const ::testing::TestParamInfo<AccuracyRow>& info) { return info.param.name; });

// ---------------------------------------------------------------- the model

// Function is the exact polynomial (a rational on GMP) rounded once in the
// asked mode (MPFR's rounding of the rational), where the datapath defines
// its result; elsewhere it gives flag 1, and only where the terms cancel (the
// sum of their magnitudes at least 4 |p|) or the value leaves the normal
// numbers: a few of the vectors of the set with roots among them.
TEST(HornerModel, TheExactPolynomialRoundedOnce) {
  const std::vector<std::vector<double>> sets{{1.0, 0.5, 0.1666666716337204, 0.0416666679084301},
                                              {-0.75, 1.25, -0.5, 0.125, 0.0625}};
  for (const Format& format : {kSingle, kDouble}) {
    const bool single = format.wF == kSingle.wF;
    for (std::size_t s = 0; s < sets.size(); ++s) {
      SCOPED_TRACE(std::string(single ? "single" : "double") + " set " + std::to_string(s));
      Coefficients k({sets[s]});
      DMFloatFusedHorner core(k.rows(), format.wE, format.wF, false, 32, 0, false, false, -8);
      std::vector<double> xs;
      if (single)
        for (float x : someFloats(2000, 81 + static_cast<unsigned>(s))) xs.push_back(x);
      else
        xs = someDoubles(2000, 91 + static_cast<unsigned>(s));
      const double most = single ? 1e6 : 1e30, least = single ? 1e-6 : 1e-30;
      const mpq_class smallest = single ? mpq_class(std::ldexp(1.0, -126)) : mpq_class(std::ldexp(1.0, -1022));
      const mpq_class largest = single ? mpq_class(std::ldexp(0x1.fffffep0, 127)) : mpq_class(0x1.fffffffffffffp1023);
      int flagged = 0, checked = 0;
      mpfr_t rounded;
      mpfr_init2(rounded, format.wF + 1);
      for (double x : xs) {
        if (!std::isfinite(x) || std::fabs(x) > most || (x != 0 && std::fabs(x) < least)) continue;
        const mpq_class xv(x);
        mpq_class p = 0, terms = 0;
        for (std::size_t j = sets[s].size(); j-- > 0;) {
          p = p * xv + mpq_class(sets[s][j]);
          terms = terms * abs(xv) + abs(mpq_class(sets[s][j]));
        }
        const Pattern operand = single ? patternOf(static_cast<float>(x)) : patternOf(x);
        for (mpfr_rnd_t mode : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU}) {
          FunctionCall call{{format}, format};
          call.roundings = {mode};
          const FunctionResults r = call.results(core, {operand});
          ASSERT_EQ(r.flags.size(), 1u);
          if (r.flags[0] == 1) {
            if (mode == MPFR_RNDN) ++flagged;
            EXPECT_TRUE(terms >= 4 * abs(p) || abs(p) < smallest || abs(p) >= largest) << x;
            continue;
          }
          mpfr_set_q(rounded, p.get_mpq_t(), mode);
          const Pattern want = single ? patternOf(mpfr_get_flt(rounded, MPFR_RNDN)) : patternOf(mpfr_get_d(rounded, MPFR_RNDN));
          EXPECT_EQ(mpz_cmp(r.bits[0].get(), want.get()), 0) << x << " in mode " << mpfr_print_rnd_mode(mode);
          checked += mode == MPFR_RNDN;
        }
      }
      mpfr_clear(rounded);
      EXPECT_GT(checked, 150);
      EXPECT_LE(flagged * 20, checked) << flagged << " vectors without a value";
    }
  }
}

// Where the full-range model gives a value, the datapath's result lies
// among the values a response line lists for it: from two values below the
// exact value's neighbours (MPFR's roundings down and up of the rational)
// to two above, with its sign. Every encoding of (5,10) and seeded inputs
// of (7,21) for quadratics with roots in the range, whose results next to
// the roots have a last place finer than the datapath's sum: the model
// judges lines there (values below a half) by the bound in absolute
// terms, and the datapath keeps to them.
TEST(HornerModel, JudgedLinesHoldTheDatapathsResult) {
  ostrel_test::inChildProcess([] {
    for (const std::vector<double>& set : {std::vector<double>{1, -2, 1}, std::vector<double>{-1, 0, 1}})
      for (int wF : {10, 21}) {
        Config c = full("quadratic", {set});
        c.wE = wF == 10 ? 5 : 7;
        c.wF = wF;
        SCOPED_TRACE(std::to_string(set[0]) + " at (" + std::to_string(c.wE) + "," + std::to_string(wF) + ")");
        Coefficients k(c.sets);
        CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {Format::ieee(c.wE, c.wF)});
        mqx::Evaluator& ev = harness.evaluator();
        std::unique_ptr<DecomposeMathFunc> model(makeCore(c, k));
        const FunctionCall call{{Format::ieee(c.wE, c.wF)}, Format::ieee(c.wE, c.wF)};
        std::vector<Pattern> xs;
        if (wF == 10) {
          xs = everyEncoding(5, 10);
        } else {
          // Around the roots 1 and -1 and over [-4, 4].
          std::mt19937_64 gen(97);
          for (int i = 0; i < 6000; ++i) {
            const double x = i % 3 == 0 ? std::ldexp(static_cast<double>(gen() % 8000000), -21) - 2.0
                                        : (i % 2 == 0 ? 1.0 : -1.0) + std::ldexp(static_cast<double>(gen() % 600000) - 300000.0, -21);
            mpfr_t v;
            mpfr_init2(v, 22);
            mpfr_set_d(v, x, MPFR_RNDN);
            xs.push_back(roundRational(mpq_class(mpfr_get_d(v, MPFR_RNDN)), false, c.wE, c.wF, false));
            mpfr_clear(v);
          }
        }
        mpfr_t down, up;
        mpfr_inits2(c.wF + 1, down, up, static_cast<mpfr_ptr>(nullptr));
        const mpz_class magnitudeMask = (mpz_class(1) << (c.wE + c.wF)) - 1;
        int checked = 0, belowAHalf = 0;
        for (const Pattern& x : xs) {
          const Fields f = fieldsOf(x, c.wE, c.wF);
          if (f.exponent == (1UL << c.wE) - 1 || !admitted(c, x)) continue;
          const mpq_class xv = valueOf(x, c.wE, c.wF, false);
          const mpq_class p = (mpq_class(set[2]) * xv + mpq_class(set[1])) * xv + mpq_class(set[0]);
          const FunctionResults r = call.results(*model, {x});
          if (r.flags.at(0) != 0) continue;
          ev.setInput(0, x.get());
          ev.evaluate();
          const mpz_class got(ev.output(0));
          mpfr_set_q(down, p.get_mpq_t(), MPFR_RNDD);
          mpfr_set_q(up, p.get_mpq_t(), MPFR_RNDU);
          mpz_class low(roundRational(mpq_class(mpfr_get_d(down, MPFR_RNDN)), false, c.wE, c.wF, false).get());
          mpz_class high(roundRational(mpq_class(mpfr_get_d(up, MPFR_RNDN)), false, c.wE, c.wF, false).get());
          const bool negative = p < 0;
          if (negative) std::swap(low, high);  // magnitudes
          low &= magnitudeMask;
          high &= magnitudeMask;
          const mpz_class magnitude = got & magnitudeMask;
          const bool sign = (got >> (c.wE + c.wF)) != 0;
          if (!(sign == negative && magnitude + 2 >= low && magnitude <= high + 2)) {
            ADD_FAILURE() << "x = 0x" << mpz_class(x.get()).get_str(16) << ": the datapath gives 0x" << got.get_str(16)
              << ", the listed values are 0x" << mpz_class(low - 2).get_str(16) << " to 0x"
              << mpz_class(high + 2).get_str(16) << " in magnitude";
            break;
          }
          ++checked;
          if (abs(p) < mpq_class(1, 2)) ++belowAHalf;
        }
        mpfr_clears(down, up, static_cast<mpfr_ptr>(nullptr));
        EXPECT_GT(checked, 1000);
        EXPECT_GT(belowAHalf, 0) << "no line next to the roots is judged";
      }
  });
}

// The set is the select's floor; a select at or above the set count gives
// flag 1; x = 0 gives a_0 of the set.
TEST(HornerModel, SelectFloorAndSelectsPastTheSets) {
  Coefficients k({{1.5, 2.0}, {-3.0, 4.0}, {0.25, 8.0}});
  DMFloatFusedHorner core(k.rows(), 8, 23, false, 32, 0, false, false, -8);
  const FunctionCall call{{kSingle, kSingle}, kSingle};
  struct Case {
    double select;
    float x;
    float want;
    int flag;
  };
  for (const Case& c : std::vector<Case>{{0, 0.0f, 1.5f, 0}, {1.9, 0.0f, -3.0f, 0}, {1, 2.0f, 5.0f, 0},
                                         {2.5, 0.5f, 4.25f, 0}, {3, 1.0f, 0.0f, 1}, {7, 1.0f, 0.0f, 1},
                                         {-1, 1.0f, 0.0f, 1}}) {
    const FunctionResults r = call.results(core, {patternOf(c.x), patternOf(static_cast<float>(c.select))});
    ASSERT_EQ(r.flags.size(), 1u);
    EXPECT_EQ(r.flags[0], c.flag) << c.select;
    if (c.flag == 0) {
      EXPECT_EQ(mpz_cmp(r.bits[0].get(), patternOf(c.want).get()), 0) << c.select;
    }
  }
}

// a_0 + x (a_1 + ... + x a_d) at 400 bits: exact for the few terms of
// 53-bit coefficients and inputs of the tests below.
void exactPolynomial(mpfr_ptr p, const std::vector<double>& a, double x) {
  mpfr_set_prec(p, 400);
  mpfr_set_d(p, a.back(), MPFR_RNDN);
  for (std::size_t j = a.size() - 1; j-- > 0;) {
    mpfr_mul_d(p, p, x, MPFR_RNDN);
    mpfr_add_d(p, p, a[j], MPFR_RNDN);
  }
}

// At the precision edge: sums whose exact value needs every bit of the
// product and one more (the sum carries into the next binade), a step of
// 2^-104 (double) or 2^-75 (single) beside a value of the format or a
// midpoint between two, so that only the exact value rounds right in some
// modes. Function against the polynomial by MPFR rounded in each mode.
TEST(HornerModel, ExactAtThePrecisionEdge) {
  const double d = 2 - std::ldexp(1.0, -52);
  const double s = 2 - std::ldexp(1.0, -23);  // a float
  struct Case {
    const char* name;
    Format format;
    std::vector<double> a;
    double x;
  };
  // (2 - 2^-52)^2 = 4 - 2^-50 + 2^-104; (2 - 2^-52)(2 - 2^-23) = 4 - 2^-22 -
  // 2^-51 + 2^-75.
  const std::vector<Case> cases{
      {"4 + 2^-104", kDouble, {std::ldexp(1.0, -50), d}, d},
      {"-(4 + 2^-104)", kDouble, {-std::ldexp(1.0, -50), d}, -d},
      {"4 + 2^-51 + 2^-104", kDouble, {std::ldexp(3.0, -51), d}, d},
      {"-(4 + 2^-51 + 2^-104)", kDouble, {-std::ldexp(3.0, -51), d}, -d},
      {"4 + 2^-75", kSingle, {std::ldexp(1.0, -22) + std::ldexp(1.0, -51), d}, s},
      {"-(4 + 2^-75)", kSingle, {-std::ldexp(1.0, -22) - std::ldexp(1.0, -51), d}, -s},
      {"4 + 2^-22 + 2^-75", kSingle, {std::ldexp(1.0, -21) + std::ldexp(1.0, -51), d}, s},
  };
  mpfr_t exact, rounded;
  mpfr_inits2(400, exact, rounded, static_cast<mpfr_ptr>(nullptr));
  for (const Case& c : cases) {
    const bool single = c.format.wF == kSingle.wF;
    Coefficients k({c.a});
    DMFloatFusedHorner core(k.rows(), c.format.wE, c.format.wF, false, 32, 0, false, false, -8);
    exactPolynomial(exact, c.a, c.x);
    mpfr_set_prec(rounded, c.format.wF + 1);
    const Pattern operand = single ? patternOf(static_cast<float>(c.x)) : patternOf(c.x);
    for (mpfr_rnd_t mode : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ}) {
      FunctionCall call{{c.format}, c.format};
      call.roundings = {mode};
      const FunctionResults r = call.results(core, {operand});
      ASSERT_EQ(r.flags.size(), 1u);
      EXPECT_EQ(r.flags[0], 0) << c.name;
      mpfr_set(rounded, exact, mode);
      const Pattern want =
          single ? patternOf(mpfr_get_flt(rounded, MPFR_RNDN)) : patternOf(mpfr_get_d(rounded, MPFR_RNDN));
      EXPECT_EQ(bitsText(r.bits[0], c.format.width()), bitsText(want, c.format.width()))
          << c.name << " in mode " << mpfr_print_rnd_mode(mode);
    }
  }
  mpfr_clears(exact, rounded, static_cast<mpfr_ptr>(nullptr));
}

// At the defined-result margin, single precision, where the terms cancel
// next to a root: the datapath's error budget is (3 d + 3) / 2 units of the
// final sum's last bit (the weight of table 0's last bit, |x| < 1), and a
// result has a value while that budget is at most two units of its last
// place, the exact value's (MPFR; the final rounding adds half a unit). The
// flag of each row follows from that comparison, and each row with a value
// is within three units of the last place of the exact value in the
// datapath.
TEST(HornerModel, DefinedResultMargin) {
  struct Row {
    std::vector<double> a;
    std::vector<float> xs;
  };
  std::vector<Row> rows{{{1.0, 1.0}, {}}, {{1.0, 2.0, 1.0}, {}}};
  for (int j = 1; j <= 6; ++j) rows[0].xs.push_back(-(1.0f - std::ldexp(1.0f, -j)));
  for (int j = 1; j <= 3; ++j)
    for (float m : {1.0f, 1.5f}) rows[1].xs.push_back(-(1.0f - m * std::ldexp(1.0f, -j)));
  mpfr_t exact, error;
  mpfr_inits2(400, exact, error, static_cast<mpfr_ptr>(nullptr));
  for (const Row& row : rows) {
    Config c = full("margin", {row.a});
    c.wE = 8;
    c.wF = 23;
    const int d = static_cast<int>(row.a.size()) - 1;
    const Survey sv = survey(c);
    const int lastBit = sv.maxE[0] + 1 - fullRangeWidth(c, sv, 0);
    Coefficients k(c.sets);
    std::unique_ptr<DecomposeMathFunc> core(makeCore(c, k));
    CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {kSingle});
    int defined = 0, undefined = 0;
    for (float x : row.xs) {
      SCOPED_TRACE("degree " + std::to_string(d) + " at x = " + std::to_string(x));
      exactPolynomial(exact, row.a, x);
      ASSERT_TRUE(mpfr_regular_p(exact));
      const long e = static_cast<long>(mpfr_get_exp(exact)) - 1;
      const bool hasValue = std::ldexp(3.0 * d + 3, lastBit) <= std::ldexp(4.0, static_cast<int>(e) - c.wF);
      const FunctionResults r = FunctionCall{{kSingle}, kSingle}.results(*core, {patternOf(x)});
      ASSERT_EQ(r.flags.size(), 1u);
      EXPECT_EQ(r.flags[0], hasValue ? 0 : 1);
      ++(hasValue ? defined : undefined);
      if (!hasValue) continue;
      harness.evaluator().setInput(0, patternOf(x).get());
      harness.evaluator().evaluate();
      const mpq_class got = valueOf(Pattern(harness.evaluator().output(0)), c.wE, c.wF, false);
      mpfr_set_q(error, got.get_mpq_t(), MPFR_RNDN);
      mpfr_sub(error, error, exact, MPFR_RNDN);
      EXPECT_LE(std::ldexp(std::fabs(mpfr_get_d(error, MPFR_RNDN)), c.wF - static_cast<int>(e)), 3.0) << "ulps away";
    }
    EXPECT_GT(defined, 0);
    EXPECT_GT(undefined, 0);
  }
  mpfr_clears(exact, error, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------- refusals

// A zero a_0 or a_d in any set, rows of differing lengths or no polynomial:
// the keyed error naming the core, the unit and the restriction, and the
// model destroyed whole.
TEST(HornerRefusals, CoefficientsTheDatapathCannotTake) {
  const std::string zero =
      "Current restriction: all coefficients a_0 and a_d from polynomial sets must be different than zero";
  struct Case {
    std::string name;
    std::vector<std::vector<double>> sets;
    bool restrictedRange;
    std::string restriction;
  };
  const std::vector<Case> cases{
      {"zero a_0", {{0.0, 1.0, 0.5}}, false, zero},
      {"zero a_d in the second set", {{1.0, 1.0, 0.5}, {1.0, 1.0, 0.0}}, false, zero},
      {"zero a_0 restricted", {{0.0, 1.0}}, true, zero},
      {"ragged rows", {{1.0, 1.0, 0.5}, {1.0, 0.5}}, false,
       "every polynomial set must hold 3 coefficients, set 1 holds 2"},
      {"constant", {{2.0}}, false, "a polynomial of degree 1 or more is needed, the coefficient sets give degree 0"},
      {"no set", {}, false, "a polynomial of degree 1 or more is needed, the coefficient sets give degree -1"},
  };
  for (const Case& c : cases) {
    Coefficients k(c.sets);
    const std::optional<OSRLAException> error = makeModelAround(
        new DMFloatFusedHorner(k.rows(), 8, 23, c.restrictedRange, 32, 0, false, false, -8));
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->getId(), "NOMORA_HORNER_COEFFICIENTS_UNSUPPORTED") << c.name;
    EXPECT_EQ(error->getMessage(),
              "The function core DMFloatFusedHorner of unit core cannot be built from its coefficients: " +
                  c.restriction + ".")
        << c.name;
  }
}

// The coefficients of the restriction rows live as long as the test binary.
const Coefficients& restrictionCoefficients() {
  static const Coefficients k({{1.0, 0.5, 0.25}, {2.0, 0.5, 0.125}});
  return k;
}

std::vector<Restriction> hornerRestrictions() {
  const Format s = kSingle, sl = Format::fplib(8, 23), fixed = Format::fixed(32, 0, false);
  const Format select = Format::fixed(1, 0, false);
  auto one = [] {
    return new DMFloatFusedHorner({restrictionCoefficients().rows()[0]}, 8, 23, false, 32, 0, false, false, -8);
  };
  auto two = [](bool restrictedRange) {
    return [restrictedRange] {
      return new DMFloatFusedHorner(restrictionCoefficients().rows(), 8, 23, restrictedRange, 32, 0, false, false, -8);
    };
  };
  return {
      {"Horner fixed point x", {fixed}, {s}, one, "", "DMFloatFusedHorner: input format unsupported"},
      {"Horner two sets restricted", {s, select}, {s}, two(true), "m_polyCount==1",
       "Currently supporting only one polynomial for set", false},
      {"Horner FPLib output", {s}, {sl}, one, "",
       "DMFloatFusedHorner: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"},
      {"Horner FPLib output two sets", {sl, select}, {sl}, two(false), "",
       "DMFloatFusedHorner: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"},
  };
}

INSTANTIATE_TEST_SUITE_P(Horner, FPFrameRestrictions, ::testing::ValuesIn(hornerRestrictions()), restrictionName);

// An FPLib input port is taken: the datapath reads its exponent and fraction
// fields, and is within the bound of Function on regular numbers.
TEST(HornerModel, AcceptsAnFPLibInput) {
  const Format sl = Format::fplib(8, 23);
  Coefficients k({taylorExp(3)});
  HarnessOptions options;
  options.comparisons = {Comparison::Ulps(2)};
  CoreHarness harness([&] { return new DMFloatFusedHorner(k.rows(), 8, 23, false, 32, 0, false, true, -8); }, {sl},
                      {kSingle}, options);
  std::vector<Pattern> xs;
  for (float x : someFloats(500, 101))
    if (std::isnormal(x) && x > 1e-6f && x < 8.0f) xs.push_back(patternOf(x));
  const auto report = harness.run(single(recodeToFPLib(xs, 8, 23)));
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, xs.size());
}

// ---------------------------------------------------------------- diagnostics

// The widths the full-range datapath prints equal those the replica derives.
TEST(HornerDiagnostics, PrintsTheWidthsOfTheChain) {
  const Config c = full("diag", {{1.5, 0.0, -0.75, 0.3125}, {-1.25, 0.5, 0.25, -0.125}});
  Coefficients k(c.sets);
  ::testing::internal::CaptureStdout();
  { CoreHarness harness([&] { return makeCore(c, k); }, inputsOf(c), {kHalf}); }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  std::string expected;
  fullRange(c, ieeePattern(5, 10, false, 15, 0), 0, &expected);
  EXPECT_EQ(printed, expected);
}

// ---------------------------------------------------------------- factory and builder

vorsk::PureValueRef coefficientRows(FactoryBench& bench, const std::vector<std::vector<double>>& sets) {
  std::vector<vorsk::PureValueRef> rows;
  for (const auto& set : sets) {
    std::vector<vorsk::PureValueRef> numbers;
    for (double a : set) numbers.push_back(bench.real(a));
    rows.push_back(vorsk::PureTupleValue::get(numbers, bench.ctx));
  }
  return vorsk::PureTupleValue::get(rows, bench.ctx);
}

// A unit of a polynomial block of one and of two banks gives the directly
// built core's bits and is within its bound of Function.
TEST(HornerFactory, PolynomialBlocksOfOneAndTwoBanks) {
  for (const auto& sets : std::vector<std::vector<std::vector<double>>>{{taylorExp(3)},
                                                                        {{1.0, 0.5, 0.25}, {2.0, 0.75, 0.125}}}) {
    FactoryBench bench;
    std::vector<Pin> pins{{"i0", single()}};
    if (sets.size() > 1) pins.push_back({"i1", ufix(1, 0)});
    vorsk::Block* block = bench.block("poly", vorsk::A_POLYNOMIAL_BLOCK, pins, {{"out", single()}});
    if (sets.size() > 1) block->setParam(vorsk::A_POLYNOMIAL_BANKS, bench.num(2));
    block->setParam(vorsk::A_POLYNOMIAL_DATA, coefficientRows(bench, sets));
    Config c = full("factory", sets);
    c.wE = 8;
    c.wF = 23;
    HarnessOptions options;
    options.comparisons = {Comparison::Ulps(2)};
    CoreHarness made(
        [&](CModel* model) -> CFuncUnit* {
          return mqx::testing::runFactory(bench.factory(vorsk::A_POLYNOMIAL_BLOCK), *block, model, "dut").unit;
        },
        inputsOf(c), {kSingle}, options);
    Coefficients k(sets);
    CoreHarness direct([&] { return makeCore(c, k); }, inputsOf(c), {kSingle});
    Vectors vectors;
    for (float x : someFloats(400, 111))
      if (std::isnormal(x) && x > 1e-6f && x < 8.0f)
        for (long s = 0; s < static_cast<long>(sets.size()); ++s) {
          std::vector<Pattern> v{patternOf(x)};
          if (sets.size() > 1) v.emplace_back(s);
          vectors.push_back(v);
        }
    const auto report = made.run(vectors);
    EXPECT_TRUE(report.passed()) << report.describe();
    for (const auto& v : vectors) {
      for (CoreHarness* h : {&made, &direct}) {
        for (std::size_t i = 0; i < v.size(); ++i) h->evaluator().setInput(static_cast<int>(i), v[i].get());
        h->evaluator().evaluate();
      }
      ASSERT_EQ(mpz_cmp(made.evaluator().output(0), direct.evaluator().output(0)), 0);
    }
  }
}

// A unit made by fpHornerReducedExpert gives the bits of the restricted-range
// core built in the test.
TEST(HornerBuilder, ReducedExpertEqualsTheRestrictedCore) {
  Config c = restricted("builder", taylorExp(4), -8, 2, 24);
  c.wE = 8;
  c.wF = 23;
  Coefficients k(c.sets);
  CoreHarness built(builderUnit({kSingle},
                                [&](const std::vector<vorsk::Signal*>& operands) {
                                  fpHornerReducedExpert(operands[0], nullptr, "t", k.rows(), c.maxCS,
                                                                c.guardBits, c.pOut, c.pIn, c.maxInExp);
                                }),
                    {kSingle}, {kSingle});
  std::size_t compared = 0;
  for (const Pattern& x : wideInputs(c, 2000, 121)) {
    if (!admitted(c, x)) continue;
    built.evaluator().setInput(0, x.get());
    built.evaluator().evaluate();
    ASSERT_EQ(mpz_cmp(built.evaluator().output(0), replica(c, x, 0).get()), 0) << bitsText(x, 32);
    ++compared;
  }
  EXPECT_GT(compared, 60u);
}

// ---------------------------------------------------------------- GHDL

// A full-range core of degree 3 with three sets, and a restricted-range one
// made by fpHornerReducedExpert, at (8,23) in GHDL.
TEST(HornerGhdl, FullRangeThreeSets) {
  static const Coefficients k(seededSets(3, 3, 131, false));
  checkGhdlRow({"horner_full_d3_three_sets",
                [] { return new DMFloatFusedHorner(k.rows(), 8, 23, false, 32, 0, false, false, -8); },
                {kSingle, Format::fixed(2, 0, false)}, kSingle, at300MHz(HarnessOptions())},
               141);
}

TEST(HornerGhdl, RestrictedRangeByTheBuilder) {
  Coefficients k({taylorExp(4)});
  CoreHarness harness(builderUnit({kSingle},
                                  [&](const std::vector<vorsk::Signal*>& operands) {
                                    fpHornerReducedExpert(operands[0], nullptr, "t", k.rows(), 32, 2, true,
                                                                  true, -8);
                                  }),
                      {kSingle}, {kSingle}, at300MHz(HarnessOptions()));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, 151);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  EXPECT_GT(run.checked, 0);
}

} // namespace horner_test
