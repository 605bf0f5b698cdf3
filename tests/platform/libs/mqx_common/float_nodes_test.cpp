// Float nodes: add, subtract, multiply and the fused multiply-adds against
// the machine's float and double (and fmaf / fma) at (8,23) and (11,52), and
// against an independent reference that computes the exact result with MPFR
// and rounds it once on integers at small formats, exhaustively at (3,2),
// (4,3) and (5,2), with and without subnormals; the tie-away adder; MPFR's
// exponent range after evaluations, also throwing ones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"

namespace float_nodes_test {

using mqx::Format;
using mqx_test::TestModel;

// The five float nodes of one format on three inputs a, b, c, in this
// output order: a + b, a - b, a * b, a * b + c, a * b - c.
struct FloatNodeModel {
  explicit FloatNodeModel(const Format& f, bool subnormals) : format(f), t("fp", mqx::LintMode::Strict) {
    vorsk::Signal* a = t.input("a", f);
    vorsk::Signal* b = t.input("b", f);
    vorsk::Signal* c = t.input("c", f);
    t.output("sum", fpAdd(a, b, nullptr, "sum", false, subnormals));
    t.output("difference", fpSub(a, b, nullptr, "difference", false, subnormals));
    t.output("product", fpMul(a, b, nullptr, "product", false, subnormals));
    t.output("fused", fpMultAdd(a, b, c, nullptr, "fused", false, subnormals));
    t.output("fusedSub", fpMultSub(a, b, c, nullptr, "fusedSub", false, subnormals));
    evaluator = &t.make();
  }
  void run(const mpz_class& a, const mpz_class& b, const mpz_class& c) {
    evaluator->setInput(0, a.get_mpz_t());
    evaluator->setInput(1, b.get_mpz_t());
    evaluator->setInput(2, c.get_mpz_t());
    evaluator->evaluate();
  }
  mpz_class out(int k) const { return mpz_class(evaluator->output(k)); }

  Format format;
  TestModel t;
  mqx::Evaluator* evaluator = nullptr;
};

// Patterns of a format by field values.
mpz_class pattern(const Format& f, bool negative, unsigned long exponent, const mpz_class& fraction) {
  mpz_class bits = negative ? 1 : 0;
  bits <<= f.wE;
  bits += exponent;
  bits <<= f.wF;
  bits += fraction;
  return bits;
}

bool isNaNBits(const mpz_class& bits, const Format& f) {
  const mpz_class exponent = (bits >> f.wF) & ((mpz_class(1) << f.wE) - 1);
  const mpz_class fraction = bits & ((mpz_class(1) << f.wF) - 1);
  return exponent == (mpz_class(1) << f.wE) - 1 && fraction != 0;
}

// The special classes: signed zeros, the smallest and largest subnormals and
// normals, one and the number just above it, half an ulp of one (ties), half
// an ulp of the largest number (the overflow boundary), infinities and NaN.
std::vector<mpz_class> specialPatterns(const Format& f) {
  const unsigned long ones = (1ul << f.wE) - 1;
  const unsigned long bias = (1ul << (f.wE - 1)) - 1;
  const mpz_class fracOnes = (mpz_class(1) << f.wF) - 1;
  std::vector<mpz_class> list;
  for (bool negative : {false, true}) {
    list.push_back(pattern(f, negative, 0, 0));
    list.push_back(pattern(f, negative, 0, 1));
    list.push_back(pattern(f, negative, 0, fracOnes));
    list.push_back(pattern(f, negative, 1, 0));
    list.push_back(pattern(f, negative, ones - 1, fracOnes));
    list.push_back(pattern(f, negative, bias, 0));
    list.push_back(pattern(f, negative, bias, 1));
    if (bias > static_cast<unsigned long>(f.wF) + 1) list.push_back(pattern(f, negative, bias - f.wF - 1, 0));
    if (2 * bias > static_cast<unsigned long>(f.wF) + 1)
      list.push_back(pattern(f, negative, 2 * bias - f.wF - 1, 0));
    list.push_back(pattern(f, negative, ones, 0));
  }
  list.push_back(pattern(f, false, ones, 1));
  return list;
}

// Random operands: uniform bit patterns, and pairs of close exponents (sums
// that cancel, products near the range limits).
std::vector<mpz_class> randomPatterns(const Format& f, std::mt19937_64& random, int count) {
  std::vector<mpz_class> list;
  const unsigned long ones = (1ul << f.wE) - 1;
  for (int i = 0; i < count; ++i) {
    mpz_class fraction = 0;
    for (int k = 0; k < f.wF; k += 32) fraction = (fraction << 32) + static_cast<unsigned long>(random() & 0xffffffffu);
    fraction &= (mpz_class(1) << f.wF) - 1;
    unsigned long exponent = random() % (ones + 1);
    if (i % 2) exponent = (ones / 2) + (random() % 9) - 4;  // near one
    list.push_back(pattern(f, random() % 2 != 0, exponent, fraction));
  }
  return list;
}

// ---------------------------------------------------------------- against the machine

template <class Real, class Bits> Real realOf(const mpz_class& bits) {
  const Bits raw = static_cast<Bits>(mpz_get_ui(mpz_class(bits & ((mpz_class(1) << (8 * sizeof(Bits))) - 1)).get_mpz_t()));
  Real value;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

template <class Real, class Bits> mpz_class bitsOf(Real value) {
  Bits raw;
  std::memcpy(&raw, &value, sizeof raw);
  return mpz_class(static_cast<unsigned long>(raw));
}

template <class Real, class Bits> void checkAgainstMachine(const Format& f, std::uint64_t seed) {
  static_assert(sizeof(unsigned long) >= sizeof(Bits), "patterns fit an unsigned long");
  FloatNodeModel m(f, true);
  std::mt19937_64 random(seed);
  std::vector<mpz_class> operands = specialPatterns(f);
  const std::vector<mpz_class> extra = randomPatterns(f, random, 3000);
  operands.insert(operands.end(), extra.begin(), extra.end());
  const std::vector<mpz_class> specials = specialPatterns(f);
  int checked = 0;
  auto check = [&](const mpz_class& a, const mpz_class& b, const mpz_class& c) {
    m.run(a, b, c);
    const Real x = realOf<Real, Bits>(a), y = realOf<Real, Bits>(b), z = realOf<Real, Bits>(c);
    const Real expected[] = {x + y, x - y, x * y, std::fma(x, y, z), std::fma(x, y, -z)};
    for (int k = 0; k < 5; ++k) {
      const mpz_class got = m.out(k);
      if (std::isnan(expected[k])) {
        ASSERT_TRUE(isNaNBits(got, f)) << "output " << k << " of " << a << ", " << b << ", " << c;
        // NaN results are canonical: sign 0, exponent all ones, fraction 1.
        ASSERT_EQ(got, pattern(f, false, (1ul << f.wE) - 1, 1));
      } else {
        ASSERT_EQ(got, (bitsOf<Real, Bits>(expected[k]))) << "output " << k << " of " << a << ", " << b << ", " << c;
      }
    }
    ++checked;
  };
  // Every pair of special operands with each special addend, then random
  // triples.
  for (const mpz_class& a : specials)
    for (const mpz_class& b : specials)
      for (const mpz_class& c : {specials[0], specials[5], specials[specials.size() / 2 + 1], specials.back()})
        check(a, b, c);
  for (std::size_t i = 0; i + 2 < operands.size(); ++i) check(operands[i], operands[i + 1], operands[i + 2]);
  // Cancellation: a * b + c with c = -(a * b) rounded, and x - x.
  for (std::size_t i = 0; i < 500; ++i) {
    const Real x = realOf<Real, Bits>(operands[i]), y = realOf<Real, Bits>(operands[i + 1]);
    check(operands[i], operands[i], bitsOf<Real, Bits>(-(x * y)));
    check(operands[i], operands[i], operands[i]);
  }
  EXPECT_GT(checked, 4000);
}

TEST(MqxFloatNodes, SinglePrecisionAgreesWithFloat) {
  checkAgainstMachine<float, std::uint32_t>(Format::ieee(8, 23), 101);
}

TEST(MqxFloatNodes, DoublePrecisionAgreesWithDouble) {
  checkAgainstMachine<double, std::uint64_t>(Format::ieee(11, 52), 202);
}

// ---------------------------------------------------------------- against an exact reference

// A float value from its bits: kind 0 number (zero included), 1 infinity,
// 2 NaN; the value as sign * m * 2^e.
struct RefValue {
  int kind = 0;
  bool negative = false;
  mpz_class m = 0;
  long e = 0;
};

RefValue refDecode(const mpz_class& bits, const Format& f, bool subnormals) {
  RefValue v;
  const unsigned long ones = (1ul << f.wE) - 1;
  const long bias = (1l << (f.wE - 1)) - 1;
  const unsigned long exponent = mpz_class((bits >> f.wF) & ones).get_ui();
  const mpz_class fraction = bits & ((mpz_class(1) << f.wF) - 1);
  v.negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(f.wE + f.wF)) != 0;
  if (exponent == ones) {
    v.kind = fraction == 0 ? 1 : 2;
  } else if (exponent == 0) {
    v.m = subnormals ? fraction : mpz_class(0);
    v.e = 1 - bias - f.wF;
  } else {
    v.m = fraction + (mpz_class(1) << f.wF);
    v.e = static_cast<long>(exponent) - bias - f.wF;
  }
  return v;
}

void refToMPFR(mpfr_ptr out, const RefValue& v) {
  if (v.kind == 2) {
    mpfr_set_nan(out);
  } else if (v.kind == 1) {
    mpfr_set_inf(out, v.negative ? -1 : 1);
  } else if (v.m == 0) {
    mpfr_set_zero(out, v.negative ? -1 : 1);
  } else {
    mpfr_set_z_2exp(out, v.m.get_mpz_t(), v.e, MPFR_RNDN);
    if (v.negative) mpfr_neg(out, out, MPFR_RNDN);
  }
}

// The exact value rounded once into the format, with integer arithmetic:
// the grid spacing at the value's binade (or the subnormal spacing), the
// quotient rounded to nearest with the tie rule, overflow to infinity,
// without subnormals a result below the smallest normal flushed.
mpz_class refRound(mpfr_srcptr exact, const Format& f, bool subnormals, bool tieAway) {
  const unsigned long ones = (1ul << f.wE) - 1;
  const long bias = (1l << (f.wE - 1)) - 1;
  const bool negative = mpfr_signbit(exact) != 0;
  if (mpfr_nan_p(exact)) return pattern(f, false, ones, 1);
  if (mpfr_inf_p(exact)) return pattern(f, negative, ones, 0);
  if (mpfr_zero_p(exact)) return pattern(f, negative, 0, 0);
  mpz_class m;
  long e = mpfr_get_z_2exp(m.get_mpz_t(), exact);
  m = abs(m);
  const long top = static_cast<long>(mpz_sizeinbase(m.get_mpz_t(), 2)) - 1 + e;  // floor(log2 |v|)
  const long ulp = (subnormals && top < 1 - bias ? 1 - bias : top) - f.wF;
  mpz_class q;
  if (ulp <= e) {
    q = m << static_cast<mp_bitcnt_t>(e - ulp);
  } else {
    const mp_bitcnt_t drop = static_cast<mp_bitcnt_t>(ulp - e);
    q = m >> drop;
    const mpz_class rest = m - (q << drop);
    const mpz_class half = mpz_class(1) << (drop - 1);
    if (rest > half || (rest == half && (tieAway || mpz_odd_p(q.get_mpz_t())))) ++q;
  }
  if (q == 0) return pattern(f, negative, 0, 0);
  // q * 2^ulp; normalise to q in [2^wF, 2^(wF+1)) where it is normal.
  long qe = ulp;
  if (mpz_sizeinbase(q.get_mpz_t(), 2) > static_cast<std::size_t>(f.wF) + 1) {
    q >>= 1;
    ++qe;
  }
  const long resultTop = static_cast<long>(mpz_sizeinbase(q.get_mpz_t(), 2)) - 1 + qe;
  if (resultTop > bias) return pattern(f, negative, ones, 0);
  if (resultTop < 1 - bias) {
    if (!subnormals) return pattern(f, negative, 0, 0);
    return pattern(f, negative, 0, q);  // qe == 1 - bias - wF
  }
  return pattern(f, negative, static_cast<unsigned long>(resultTop + bias), q - (mpz_class(1) << f.wF));
}

// The exact value of a node's operation (MPFR at a precision that holds it).
struct RefExact {
  RefExact() {
    mpfr_inits2(6000, a, b, c, r, static_cast<mpfr_ptr>(nullptr));
  }
  ~RefExact() { mpfr_clears(a, b, c, r, static_cast<mpfr_ptr>(nullptr)); }
  // The operands from their bits, each in its format.
  void load(const mpz_class& x, const Format& fx, const mpz_class& y, const Format& fy, bool subnormals,
            const mpz_class& z = 0) {
    mqx::MPFRExponentRange range;
    range.setWidest();
    refToMPFR(a, refDecode(x, fx, subnormals));
    refToMPFR(b, refDecode(y, fy, subnormals));
    refToMPFR(c, refDecode(z, fx, subnormals));
  }
  // op: 0 add, 1 sub, 2 mul, 3 fma, 4 fms
  void compute(int op) {
    mqx::MPFRExponentRange range;
    range.setWidest();
    int ternary = 0;
    switch (op) {
    case 0: ternary = mpfr_add(r, a, b, MPFR_RNDN); break;
    case 1: ternary = mpfr_sub(r, a, b, MPFR_RNDN); break;
    case 2: ternary = mpfr_mul(r, a, b, MPFR_RNDN); break;
    case 3: ternary = mpfr_fma(r, a, b, c, MPFR_RNDN); break;
    default: ternary = mpfr_fms(r, a, b, c, MPFR_RNDN); break;
    }
    ASSERT_EQ(ternary, 0) << "the reference is not exact";
  }
  mpfr_t a, b, c, r;
};

void checkAgainstReference(const Format& f, bool subnormals, const std::vector<std::vector<mpz_class>>& triples,
                           bool withFused) {
  FloatNodeModel m(f, subnormals);
  RefExact ref;
  for (const auto& triple : triples) {
    m.run(triple[0], triple[1], triple[2]);
    ref.load(triple[0], f, triple[1], f, subnormals, triple[2]);
    for (int op = 0; op < (withFused ? 5 : 3); ++op) {
      ref.compute(op);
      const mpz_class expected = refRound(ref.r, f, subnormals, false);
      const mpz_class got = m.out(op);
      if (isNaNBits(expected, f)) {
        ASSERT_TRUE(isNaNBits(got, f)) << f.toString() << " op " << op;
      } else {
        ASSERT_EQ(got, expected) << f.toString() << (subnormals ? " subnormals" : " flushed") << " op " << op
                                 << " operands " << triple[0] << " " << triple[1] << " " << triple[2];
      }
    }
  }
}

TEST(MqxFloatNodes, SmallFormatsAgreeWithTheExactReferenceExhaustively) {
  for (const Format& f : {Format::ieee(3, 2), Format::ieee(4, 3), Format::ieee(5, 2)})
    for (bool subnormals : {true, false}) {
      const unsigned long count = 1ul << f.width();
      std::vector<std::vector<mpz_class>> pairs;
      for (unsigned long x = 0; x < count; ++x)
        for (unsigned long y = 0; y < count; ++y) pairs.push_back({mpz_class(x), mpz_class(y), mpz_class(0)});
      checkAgainstReference(f, subnormals, pairs, false);
    }
  // The fused operations over every triple of (3,2).
  for (bool subnormals : {true, false}) {
    const Format f = Format::ieee(3, 2);
    std::vector<std::vector<mpz_class>> triples;
    for (unsigned long x = 0; x < 64; ++x)
      for (unsigned long y = 0; y < 64; ++y)
        for (unsigned long z = 0; z < 64; ++z) triples.push_back({mpz_class(x), mpz_class(y), mpz_class(z)});
    checkAgainstReference(f, subnormals, triples, true);
  }
}

TEST(MqxFloatNodes, WiderFormatsAgreeWithTheExactReferenceOnRandomOperands) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 7), Format::ieee(4, 3), Format::ieee(5, 2)})
    for (bool subnormals : {true, false}) {
      std::mt19937_64 random(static_cast<std::uint64_t>(f.wE * 100 + f.wF + (subnormals ? 7 : 0)));
      std::vector<mpz_class> operands = specialPatterns(f);
      const std::vector<mpz_class> extra = randomPatterns(f, random, 6000);
      operands.insert(operands.end(), extra.begin(), extra.end());
      std::vector<std::vector<mpz_class>> triples;
      for (std::size_t i = 0; i + 2 < operands.size(); ++i)
        triples.push_back({operands[i], operands[i + 1], operands[i + 2]});
      checkAgainstReference(f, subnormals, triples, true);
    }
}

// fpMulInto: the product of operands of two formats rounded once into the
// format named, narrower or wider than both, on every pair of (4,3) and
// (4,4) operands, with and without subnormals, against the exact
// reference; below the smallest normal number of (3,2) a product rounds up
// to it or flushes.
TEST(MqxFloatNodes, ProductIntoTheFormatNamedRoundsOnce) {
  const Format fa = Format::ieee(4, 3), fb = Format::ieee(4, 4);
  for (const Format& fr : {Format::ieee(3, 2), Format::ieee(5, 6)})
    for (bool subnormals : {false, true}) {
      SCOPED_TRACE(fr.toString() + (subnormals ? " subnormals" : " flushed"));
      TestModel t("into", mqx::LintMode::Strict);
      vorsk::Signal* a = t.input("a", fa);
      vorsk::Signal* b = t.input("b", fb);
      std::unique_ptr<vorsk::Type> type(fr.newType());
      t.output("product", fpMulInto(a, b, type.get(), nullptr, "product", subnormals));
      mqx::Evaluator& ev = t.make();
      EXPECT_EQ(ev.outputFormat(0).toString(), fr.toString());
      RefExact ref;
      for (unsigned long x = 0; x < (1ul << fa.width()); ++x)
        for (unsigned long y = 0; y < (1ul << fb.width()); ++y) {
          const mpz_class xa(x), yb(y);
          ev.setInput(0, xa.get_mpz_t());
          ev.setInput(1, yb.get_mpz_t());
          ev.evaluate();
          ref.load(xa, fa, yb, fb, subnormals);
          ref.compute(2);
          const mpz_class expected = refRound(ref.r, fr, subnormals, false);
          const mpz_class got(ev.output(0));
          if (isNaNBits(expected, fr))
            ASSERT_TRUE(isNaNBits(got, fr)) << x << " * " << y;
          else
            ASSERT_EQ(got, expected) << x << " * " << y;
        }
    }
}

// An FPLib operand and result carry the same values under their code bits.
TEST(MqxFloatNodes, FPLibOperandsAndResult) {
  TestModel t("fplib", mqx::LintMode::Strict);
  const Format lib = Format::fplib(5, 4);
  vorsk::Signal* a = t.input("a", lib);
  vorsk::Signal* b = t.input("b", lib);
  t.output("sum", fpAdd(a, b, nullptr, "sum", false, true));
  mqx::Evaluator& ev = t.make();
  RefExact ref;
  const Format ieee = Format::ieee(5, 4);
  for (unsigned long x = 0; x < 1024; x += 7)
    for (unsigned long y = 0; y < 1024; y += 5) {
      // IEEE patterns with their FPLib code on top.
      auto toLib = [&](unsigned long bits) {
        const RefValue v = refDecode(mpz_class(bits), ieee, true);
        const unsigned long code = v.kind == 2 ? 3 : v.kind == 1 ? 2 : v.m == 0 ? 0 : 1;
        return mpz_class((mpz_class(code) << 10) + bits);
      };
      ev.setInput(0, toLib(x).get_mpz_t());
      ev.setInput(1, toLib(y).get_mpz_t());
      ev.evaluate();
      ref.load(mpz_class(x), ieee, mpz_class(y), ieee, true);
      ref.compute(0);
      const mpz_class expected = refRound(ref.r, ieee, true, false);
      const mpz_class got(ev.output(0));
      const unsigned long code = mpz_class(got >> 10).get_ui();
      if (isNaNBits(expected, ieee)) {
        ASSERT_EQ(code, 3u);
      } else {
        ASSERT_EQ(mpz_class(got & 1023), expected) << x << " + " << y;
        const RefValue v = refDecode(expected, ieee, true);
        ASSERT_EQ(code, v.kind == 1 ? 2u : v.m == 0 ? 0u : 1u);
      }
    }
}

// ---------------------------------------------------------------- ties away from zero

TEST(MqxFloatNodes, TieAwayAdderDiffersFromTiesToEvenOnlyOnTies) {
  const Format f = Format::ieee(4, 3);
  for (bool subnormals : {true, false}) {
    TestModel t("ties", mqx::LintMode::Strict);
    t.options.setOptionValue(floatOption::subnormals, subnormals ? 1 : 0);
    vorsk::Signal* a = t.input("a", f);
    vorsk::Signal* b = t.input("b", f);
    auto* away = new CFloatAdd(t.model.get(), "away", 4, 3, 2, true, 0, 0, false, false);
    away->getInPort(CFloatAdd::I_X)->Connect(static_cast<CNet*>(a->getConnection()));
    away->getInPort(CFloatAdd::I_Y)->Connect(static_cast<CNet*>(b->getConnection()));
    auto* out = new CNet(t.model.get());
    away->getOutPort(CFloatAdd::O_R)->Connect(out);
    away->PropagateClocksAndWidths(nullptr);
    t.output("away", new vorsk::Signal(t.model.get(), out, t.model->newType(f), "away", "away"));
    t.output("even", fpAdd(a, b, nullptr, "even", false, subnormals));
    mqx::Evaluator& ev = t.make();
    RefExact ref;
    int ties = 0, differing = 0;
    for (unsigned long x = 0; x < 256; ++x)
      for (unsigned long y = 0; y < 256; ++y) {
        ev.setInput(0, static_cast<long>(x));
        ev.setInput(1, static_cast<long>(y));
        ev.evaluate();
        ref.load(mpz_class(x), f, mpz_class(y), f, subnormals);
        ref.compute(0);
        const mpz_class even = refRound(ref.r, f, subnormals, false);
        const mpz_class awayExpected = refRound(ref.r, f, subnormals, true);
        const mpz_class gotAway(ev.output(0)), gotEven(ev.output(1));
        if (isNaNBits(even, f)) {
          ASSERT_TRUE(isNaNBits(gotAway, f) && isNaNBits(gotEven, f));
          continue;
        }
        ASSERT_EQ(gotEven, even);
        ASSERT_EQ(gotAway, awayExpected) << x << " + " << y;
        if (even != awayExpected) {
          // Only a tie separates the rules: the exact value is the midpoint
          // of the two results.
          ++differing;
          mpfr_t lo, hi, mid;
          mpfr_inits2(64, lo, hi, mid, static_cast<mpfr_ptr>(nullptr));
          mqx::MPFRExponentRange range;
          range.setWidest();
          refToMPFR(lo, refDecode(even, f, true));
          refToMPFR(hi, refDecode(awayExpected, f, true));
          if (mpfr_number_p(lo) && mpfr_number_p(hi)) {
            mpfr_add(mid, lo, hi, MPFR_RNDN);
            mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
            EXPECT_TRUE(mpfr_equal_p(mid, ref.r)) << x << " + " << y;
            ++ties;
          }
          mpfr_clears(lo, hi, mid, static_cast<mpfr_ptr>(nullptr));
        }
      }
    EXPECT_GT(differing, 100);
    EXPECT_GT(ties, 100);
  }
}

// ---------------------------------------------------------------- exponent range

TEST(MqxFloatNodes, ExponentRangeIsTheSameAfterEvaluationAlsoWhenItThrows) {
  mqx::MPFRExponentRange saved;
  mpfr_set_emin(-300);
  mpfr_set_emax(400);
  {
    TestModel t("range", mqx::LintMode::Strict);
    const Format f = Format::ieee(8, 23);
    vorsk::Signal* a = t.input("a", f);
    vorsk::Signal* b = t.input("b", f);
    vorsk::Signal* addr = t.input("addr", Format::fixed(2, 0, false));
    t.output("p", fpMul(a, b, nullptr, "p", false, true));
    vorsk::Unsigned u4(4);
    // A table lookup past its entries throws in strict lint mode, after the
    // float node has run.
    t.output("tab", table(addr, std::vector<std::int64_t>{1, 2}, &u4, nullptr, "tab"));
    mqx::Evaluator& ev = t.make();
    ev.setInput(0, 0x7f7fffffL);
    ev.setInput(1, 0x00000001L);
    ev.setInput(2, 1L);
    ev.evaluate();
    EXPECT_EQ(mpfr_get_emin(), -300);
    EXPECT_EQ(mpfr_get_emax(), 400);
    ev.setInput(2, 3L);
    EXPECT_THROW(ev.evaluate(), mqx::LintError);
    EXPECT_EQ(mpfr_get_emin(), -300);
    EXPECT_EQ(mpfr_get_emax(), 400);
  }
  // The units' bit-accurate models run in the caller's range and leave it.
  {
    TestModel t("fn");
    auto* adder = new CFloatAdd(t.model.get(), "adder", 8, 23, 2, true, 0, 0, false, false);
    NumValue x(NumValue::allocateMPFR(24)), y(NumValue::allocateMPFR(24));
    mpfr_set_d(x.fp, 1.5, MPFR_RNDN);
    mpfr_set_d(y.fp, 0x1p-24, MPFR_RNDN);
    std::vector<NumValue> out;
    adder->Function(out, {x, y}, {24}, {MPFR_RNDN}, false);
    ASSERT_EQ(out.size(), 1u);
    // 1.5 + 2^-24 is a tie at 24 bits; away from zero gives 1.5 + 2^-23.
    EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), 1.5 + 0x1p-23);
    EXPECT_EQ(mpfr_get_emin(), -300);
    EXPECT_EQ(mpfr_get_emax(), 400);
    for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
    NumValue::releaseMPFR(x.fp);
    NumValue::releaseMPFR(y.fp);
  }
}

// Operands of different formats: each read in its own, the result rounded
// once into the first operand's.
TEST(MqxFloatNodes, OperandsOfTwoFormatsRoundOnceIntoTheFirst) {
  TestModel t("mixed", mqx::LintMode::Strict);
  const Format narrow = Format::ieee(5, 4), wide = Format::ieee(8, 12);
  vorsk::Signal* a = t.input("a", narrow);
  vorsk::Signal* b = t.input("b", wide);
  t.output("p", fpMul(a, b, nullptr, "p", false, true));
  t.output("s", fpAdd(a, b, nullptr, "s", false, true));
  mqx::Evaluator& ev = t.make();
  RefExact ref;
  std::mt19937_64 random(5);
  for (int i = 0; i < 4000; ++i) {
    const mpz_class x(static_cast<unsigned long>(random() % 1024));
    const mpz_class y(static_cast<unsigned long>(random() % (1ul << 21)));
    ev.setInput(0, x.get_mpz_t());
    ev.setInput(1, y.get_mpz_t());
    ev.evaluate();
    ref.load(x, narrow, y, wide, true);
    for (int op : {2, 0}) {
      ref.compute(op);
      const mpz_class expected = refRound(ref.r, narrow, true, false);
      const mpz_class got(ev.output(op == 2 ? 0 : 1));
      if (isNaNBits(expected, narrow))
        ASSERT_TRUE(isNaNBits(got, narrow));
      else
        ASSERT_EQ(got, expected) << x << " op " << op << " " << y;
    }
  }
}

} // namespace float_nodes_test
