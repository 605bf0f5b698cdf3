// A fixed-point multiply-add datapath built with the builders evaluates bit
// for bit as plain GMP arithmetic on the operands' integers, for formats that
// mix signs, negative fraction counts and widths above 64 bits.

#include <gtest/gtest.h>

#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// Reads raw bits as the format's integer, without applying the fraction: 31 in five signed bits is
// -1.
mpz_class integerOf(const mpz_class& raw, const Format& f) {
  mpz_class v;
  mqx::decodeFixed(v.get_mpz_t(), raw.get_mpz_t(), f);
  return v;
}

// floor(v * 2^shift) for either sign of shift.
mpz_class scale(const mpz_class& v, int shift) {
  mpz_class out;
  // Floor matches dropping low bits in two's complement: -5 shifted by -1 gives -3, where
  // truncation would give -2.
  if (shift >= 0)
    mpz_mul_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else
    mpz_fdiv_q_2exp(out.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(-shift));
  return out;
}

TEST(MqxDatapath, MultiplyAddAgainstPlainIntegers) {
  const std::vector<MultiplyAddRow> rows = multiplyAddRows();
  gmp_randclass random(gmp_randinit_default);
  // Seeded once for the whole table, so a row's vectors depend on the rows before it.
  random.seed(40);
  for (const MultiplyAddRow& row : rows) {
    SCOPED_TRACE(row.a.toString() + " * " + row.b.toString() + " + " + row.c.toString() + " -> " +
                 row.out.toString());
    TestModel t;
    vorsk::Signal* a = t.input("a", row.a);
    vorsk::Signal* b = t.input("b", row.b);
    vorsk::Signal* c = t.input("c", row.c);
    vorsk::Signal* p = mult(a, b, nullptr, "p");
    vorsk::Signal* s = add(p, c, nullptr, "s");
    std::unique_ptr<vorsk::Type> outType(row.out.newType());
    vorsk::Signal* cut = rangeS(s, outType.get());
    vorsk::Signal* product = truncMult(s, c, row.keep, nullptr, "t");
    const Format fs = formatOf(s);
    // The upper half, rounded up: nine bits give bits 8 to 4.
    vorsk::Signal* top = range(s, fs.w - 1, fs.w / 2);
    t.output("cut", cut);
    t.output("product", product);
    t.output("top", top);
    mqx::Evaluator& ev = t.make();
    const Format fp = formatOf(p);
    const Format ft = formatOf(product);
    for (int i = 0; i < 10000; ++i) {
      const mpz_class ra = random.get_z_bits(row.a.w), rb = random.get_z_bits(row.b.w),
                      rc = random.get_z_bits(row.c.w);
      ev.setInput(0, ra.get_mpz_t());
      ev.setInput(1, rb.get_mpz_t());
      ev.setInput(2, rc.get_mpz_t());
      ev.evaluate();
      // Products on integers, sums after alignment, floor divisions.
      const mpz_class P = integerOf(ra, row.a) * integerOf(rb, row.b);
      // F is the finer of the two fractions, so both shifts below are non-negative and the sum is
      // exact. With fractions 6 and -2, F is 6 and c moves up by 8 bits.
      const int F = std::max(fp.f, row.c.f);
      const mpz_class S = scale(P, F - fp.f) + scale(integerOf(rc, row.c), F - row.c.f);
      ASSERT_EQ(fs.f, F);
      // Compared without wrapping: the sum's format must hold every result.
      ASSERT_EQ(integerOf(mpz_class(ev.value(s)), fs), S) << "sum at vector " << i;
      ASSERT_EQ(mpz_class(ev.output(0)), wrap(scale(S, row.out.f - F), row.out.w)) << "cut at vector " << i;
      const mpz_class SC = S * integerOf(rc, row.c);
      // The full product has fs.w + row.c.w bits and the lowest are dropped until keep remain: 40
      // + 20 bits with keep 24 drop 36.
      const int cutBits = fs.w + row.c.w - row.keep;
      ASSERT_EQ(integerOf(mpz_class(ev.output(1)), ft), scale(SC, -cutBits)) << "product at vector " << i;
      // A slice returns raw bits, so S is wrapped to its unsigned pattern before shifting: -1 in
      // eight bits is 255, and its top half is 15.
      ASSERT_EQ(mpz_class(ev.output(2)), scale(wrap(S, fs.w), -(fs.w / 2))) << "top at vector " << i;
    }
  }
}

} // namespace
