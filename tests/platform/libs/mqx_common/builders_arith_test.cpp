// Formats and values of the arithmetic builders, exhaustively over small
// formats, against exact rational references.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// Every raw pattern of a width.
std::vector<mpz_class> patterns(int w) {
  // Counts from 0 to 2^w - 1, so width 0 yields the single pattern 0. The shift needs w to be
  // below the bit count of unsigned long, and the list doubles with each bit, so keep w small.
  std::vector<mpz_class> out;
  for (unsigned long r = 0; r < (1ul << w); ++r) out.emplace_back(r);
  return out;
}

// Running minimum and maximum of the values seen. Both stay empty until the first call of see,
// which sets them together, so no artificial start value can widen the range. Dereference them
// only after at least one value.
struct Observed {
  std::optional<mpz_class> lo, hi;
  void see(const mpz_class& v) {
    if (!lo || v < *lo) lo = v;
    if (!hi || v > *hi) hi = v;
  }
};

// The integer of an exact value on the grid 2^-F (which must hold it).
mpz_class onGrid(const mpq_class& v, int F) {
  // Floors v * 2^F to an integer, then scales back and compares, which shows whether the floor
  // dropped anything. For v = 3/4 and F = 2 it gets 3 and 3/4 again; with F = 1 it gets 1 and 1/2,
  // and the expectation fails. The integer is returned in either case.
  const mpz_class g = floorOnGrid(v, F);
  mpq_class back(g);
  // GMP takes an unsigned shift count, so a negative F has to become a multiplication by 2^-F.
  if (F >= 0)
    mpq_div_2exp(back.get_mpq_t(), back.get_mpq_t(), static_cast<mp_bitcnt_t>(F));
  else
    mpq_mul_2exp(back.get_mpq_t(), back.get_mpq_t(), static_cast<mp_bitcnt_t>(-F));
  EXPECT_EQ(back, v) << "the value is not on the grid";
  return g;
}

// Sums, differences, add-subtract, carry-and-reset, products, extrema and
// comparisons of every pair of small formats, over every pair of values.
TEST(MqxArithmeticBuilders, ExhaustiveSmallFormats) {
  const std::vector<Format> formats = smallFormats();
  for (const Format& fa : formats) {
    for (const Format& fb : formats) {
      SCOPED_TRACE(describe(fa, fb));
      TestModel t;
      // Inputs are numbered in the order of these calls: a is 0, b is 1, s is 2 and r is 3. The
      // setInput calls below depend on it, so a new input belongs at the end.
      vorsk::Signal* a = t.input("a", fa);
      vorsk::Signal* b = t.input("b", fb);
      vorsk::Signal* s = t.input("s", Format::fixed(1, 0, false));
      vorsk::Signal* r = t.input("r", Format::fixed(1, 0, false));
      // One model holds all the builders under test, so a single evaluation per input pattern
      // serves them all. The keys must match those of the reference map below, where at() throws
      // on an unknown name.
      std::map<std::string, vorsk::Signal*> node{
          {"add", add(a, b, nullptr, "add")},
          {"sub", sub(a, b)},
          {"addSub", addSub(a, b, s)},
          {"awcr", addWithCarryAndReset(a, b, s, r)},
          {"mult", mult(a, b)},
          {"min", Min(a, b)},
          {"max", Max(a, b)},
          {"eq", compareEQ(a, b)},
          {"lt", compareLT(a, b)},
          {"lte", compareLTE(a, b)},
          {"gt", compareGT(a, b)},
          {"gte", compareGTE(a, b)},
      };
      mqx::Evaluator& ev = t.make();
      // The finer of the two binary points: the grid on which sums and differences are exact.
      const int F = std::max(fa.f, fb.f);
      std::map<std::string, Observed> range;
      for (const mpz_class& ra : patterns(fa.w))
        for (const mpz_class& rb : patterns(fb.w))
          for (int sv = 0; sv < 2; ++sv)
            for (int rv = 0; rv < 2; ++rv) {
              ev.setInput(0, ra.get_mpz_t());
              ev.setInput(1, rb.get_mpz_t());
              ev.setInput(2, static_cast<long>(sv));
              ev.setInput(3, static_cast<long>(rv));
              ev.evaluate();
              const mpq_class va = valueOf(ra.get_mpz_t(), fa);
              const mpq_class vb = valueOf(rb.get_mpz_t(), fb);
              // One unit of the finer grid, 2^-F, which is the weight of the carry input. With
              // points 1 and 3 the carry adds 1/8, not 1.
              mpq_class lsb(1);
              if (F >= 0)
                mpq_div_2exp(lsb.get_mpq_t(), lsb.get_mpq_t(), static_cast<mp_bitcnt_t>(F));
              else
                mpq_mul_2exp(lsb.get_mpq_t(), lsb.get_mpq_t(), static_cast<mp_bitcnt_t>(-F));
              // Exact rational references. In addSub, s = 1 adds and s = 0 subtracts. In awcr, s
              // is the carry, and r = 1 forces 0 whatever the other inputs hold. The explicit
              // mpq_class gives both arms of a conditional one type, since GMP's sums and
              // differences are distinct expression types.
              const std::map<std::string, mpq_class> want{
                  {"add", mpq_class(va + vb)},
                  {"sub", mpq_class(va - vb)},
                  {"addSub", sv ? mpq_class(va + vb) : mpq_class(va - vb)},
                  {"awcr", rv ? mpq_class(0) : mpq_class(va + vb + (sv ? lsb : mpq_class(0)))},
                  {"mult", mpq_class(va * vb)},
                  {"min", va < vb ? va : vb},
                  {"max", va > vb ? va : vb},
                  {"eq", mpq_class(va == vb ? 1 : 0)},
                  {"lt", mpq_class(va < vb ? 1 : 0)},
                  {"lte", mpq_class(va <= vb ? 1 : 0)},
                  {"gt", mpq_class(va > vb ? 1 : 0)},
                  {"gte", mpq_class(va >= vb ? 1 : 0)},
              };
              for (const auto& [name, signal] : node) {
                const Format rf = formatOf(signal);
                // The raw bits are read through the signal's own format, so a wrong point or sign
                // shows up as a wrong value even when the bits are right.
                const mpq_class got = valueOf(ev.value(signal), rf);
                ASSERT_EQ(got, want.at(name)) << name << " of " << va << " and " << vb << " (s=" << sv << ", r=" << rv
                                              << ") in " << rf.toString();
                // Records the integers actually reached, on the grid of the result, for the width
                // check after the loops. Comparisons are left out because their format is fixed at
                // one unsigned bit.
                if (name != "eq" && name != "lt" && name != "lte" && name != "gt" && name != "gte")
                  range[name].see(onGrid(want.at(name), rf.f));
              }
            }

      // Sums hold their exact range in the fewest bits at the finer point.
      const bool anySigned = fa.s || fb.s;
      for (const char* name : {"add", "addSub", "awcr", "sub"}) {
        const Format rf = formatOf(node.at(name));
        // Sums are signed only if an operand is. Differences are signed even for unsigned
        // operands, since 0 - 1 is already negative, and addSub can subtract.
        const bool wantSigned = std::string(name) == "add" || std::string(name) == "awcr" ? anySigned : true;
        EXPECT_EQ(rf.f, F) << name;
        EXPECT_EQ(rf.s, wantSigned) << name;
        // The extremes seen over all inputs give the narrowest width. For two unsigned 2-bit
        // integers, add reaches 0..6 and needs 3 bits, sub reaches -3..3 and needs 3 signed bits,
        // and addSub reaches -3..6 and needs 4.
        const int fewest = fewestBits(*range[name].lo, *range[name].hi, wantSigned);
        // With two signed operands add and sub may be wider than the minimum, because they must
        // equal the kit's format. addSub and awcr have to be minimal here too.
        if (fa.s && fb.s && (std::string(name) == "add" || std::string(name) == "sub"))
          EXPECT_GE(rf.w, fewest) << name;  // the kit's format, checked below
        else
          EXPECT_EQ(rf.w, fewest) << name;
      }
      // Never wider than the kit's rule, equal to it for two signed operands.
      vorsk::FixedPoint ka(fa.w, fa.f, fa.s), kb(fb.w, fb.f, fb.s);
      std::unique_ptr<vorsk::FixedPoint> kitAdd(vorsk::FixedPoint::add(&ka, &kb));
      std::unique_ptr<vorsk::FixedPoint> kitSub(vorsk::FixedPoint::sub(&ka, &kb));
      EXPECT_LE(formatOf(node.at("add")).w, kitAdd->width());
      EXPECT_LE(formatOf(node.at("sub")).w, kitSub->width());
      if (fa.s && fb.s) {
        EXPECT_EQ(formatOf(node.at("add")), Format::of(kitAdd.get()));
        EXPECT_EQ(formatOf(node.at("sub")), Format::of(kitSub.get()));
      }
      // Products follow the kit's product format.
      std::unique_ptr<vorsk::FixedPoint> kitMul(vorsk::FixedPoint::mul(&ka, &kb));
      EXPECT_EQ(formatOf(node.at("mult")), Format::of(kitMul.get()));
      // Extrema: the union format.
      const int I = std::max(fa.intBits(), fb.intBits());
      // Enough integer bits for the wider operand and enough fraction bits for the finer one.
      // Mixed signs cost one more bit, because the unsigned operand's top bit needs a sign above
      // it: unsigned 2 bits with signed 2 bits, both at point 0, gives 3 signed bits, holding 3 as
      // well as -2.
      const Format unionFormat = Format::fixed(I + F + (fa.s != fb.s ? 1 : 0), F, anySigned);
      EXPECT_EQ(formatOf(node.at("min")), unionFormat);
      EXPECT_EQ(formatOf(node.at("max")), unionFormat);
      for (const char* name : {"eq", "lt", "lte", "gt", "gte"})
        EXPECT_EQ(formatOf(node.at(name)), Format::fixed(1, 0, false)) << name;
    }
  }
}

// Sums of three operands and of lists, with width-0 operands read as 0.
TEST(MqxArithmeticBuilders, SumsOfListsAndZeroWidths) {
  // A signed operand, one with a negative point and one with more fraction bits than its width, so
  // aligning them needs shifts in both directions.
  const std::vector<Format> formats{Format::fixed(3, 1, true), Format::fixed(2, -1, false), Format::fixed(4, 5, false)};
  TestModel t;
  std::vector<vorsk::Signal*> in;
  for (std::size_t i = 0; i < formats.size(); ++i) in.push_back(t.input("x" + std::to_string(i), formats[i]));
  vorsk::Signal* wide = t.input("w", Format::fixed(6, 0, false));
  vorsk::Signal* empty = range(wide, 2, 3);  // width 0
  vorsk::Signal* three = add(in[0], in[1], in[2], nullptr, "three");
  vorsk::Signal* list = add(std::vector<vorsk::Signal*>{in[0], in[1], in[2], empty});
  vorsk::Signal* withEmpty = add(empty, in[1], nullptr, "withEmpty");
  mqx::Evaluator& ev = t.make();
  Observed seen;
  for (const mpz_class& r0 : patterns(3))
    for (const mpz_class& r1 : patterns(2))
      for (const mpz_class& r2 : patterns(4)) {
        ev.setInput(0, r0.get_mpz_t());
        ev.setInput(1, r1.get_mpz_t());
        ev.setInput(2, r2.get_mpz_t());
        // All ones in w, so a width-0 slice that let a bit through would disturb the sums that
        // include it.
        ev.setInput(3, 63L);
        ev.evaluate();
        const mpq_class want = valueOf(r0.get_mpz_t(), formats[0]) + valueOf(r1.get_mpz_t(), formats[1]) +
                               valueOf(r2.get_mpz_t(), formats[2]);
        ASSERT_EQ(valueOf(ev.value(three), formatOf(three)), want);
        ASSERT_EQ(valueOf(ev.value(list), formatOf(list)), want);
        ASSERT_EQ(valueOf(ev.value(withEmpty), formatOf(withEmpty)), valueOf(r1.get_mpz_t(), formats[1]));
        // 5 is the finest point among the operands, so each sum lies on this grid.
        seen.see(onGrid(want, 5));
      }
  // The operands reach -2..1.5, 0..6 and 0..15/32. The sum thus runs from -2 to 255/32, or
  // -64..255 on the grid, which takes 9 signed bits.
  EXPECT_EQ(formatOf(three), Format::fixed(fewestBits(*seen.lo, *seen.hi, true), 5, true));
  EXPECT_EQ(formatOf(list), formatOf(three));
  EXPECT_EQ(formatOf(empty).w, 0);
}

// The named rows callers rely on.
TEST(MqxArithmeticBuilders, NamedFormats) {
  TestModel t;
  vorsk::Signal* u8 = t.input("u8", Format::fixed(8, 0, false));
  vorsk::Signal* s8 = t.input("s8", Format::fixed(8, 0, true));
  vorsk::Signal* u8b = t.input("u8b", Format::fixed(8, 0, false));
  vorsk::Signal* u8c = t.input("u8c", Format::fixed(8, 0, false));
  const int wF = 23;
  vorsk::Signal* frac = t.input("f", Format::fixed(wF, wF, false));
  vorsk::Signal* x = t.input("x", Format::fixed(wF + 2, wF, true));

  // The sum runs from -128 to 255 + 127 = 382, too much for 9 signed bits, which end at 255.
  EXPECT_EQ(formatOf(add(u8, s8, nullptr, "mixed")), Format::fixed(10, 0, true));
  // 3 * 255 = 765 fits in 10 bits, while adding one bit per addition by habit would also give 10;
  // the narrower 9 would end at 511.
  EXPECT_EQ(formatOf(add(u8, u8b, u8c, nullptr, "three")), Format::fixed(10, 0, false));
  // 1 + f stays below 2, so one integer bit above the fraction is enough and no carry bit may
  // appear.
  EXPECT_EQ(formatOf(add(one(t.model.get()), frac, nullptr, "onePlusFraction")), Format::fixed(wF + 1, wF, false));
  vorsk::Signal* sel = t.input("sel", Format::fixed(1, 0, false));
  vorsk::Signal* both = addSub(u8, u8b, sel);
  EXPECT_EQ(formatOf(both), Format::fixed(10, 0, true));

  // Constant multiplications of the exponential and logarithm cores.
  mpfr_t c;
  mpfr_init2(c, 200);
  mpfr_const_log2(c, MPFR_RNDN);
  mpfr_ui_div(c, 1, c, MPFR_RNDN);
  // The constant is about 1.4427 and x lies in [-2, 2), so the product stays below 2.89 in
  // magnitude. That takes 3 integer bits with the sign, leaving wF + 3 of the wF + 6 bits for the
  // fraction.
  vorsk::Signal* invLn2 = fxpCstMult(x, mpfr_get_d(c, MPFR_RNDN), wF + 6);
  EXPECT_EQ(formatOf(invLn2), Format::fixed(wF + 6, wF + 3, true));
  mpfr_set_ui(c, 10, MPFR_RNDN);
  mpfr_log2(c, c, MPFR_RNDN);  // 1/log10(2) = log2(10)
  // Passes the MPFR number itself instead of a double. The constant is about 3.32, so the product
  // reaches about 6.64 and needs 4 integer bits, one more than above.
  vorsk::Signal* invLog10 = fxpCstMult(x, c, wF + 6);
  EXPECT_EQ(formatOf(invLog10), Format::fixed(wF + 6, wF + 2, true));
  mpfr_clear(c);

  mqx::Evaluator& ev = t.make();
  // addSub holds both 510 and -255.
  ev.setInput(0, 255L);
  // Input 2 is u8b and input 6 is sel, by order of declaration; s8 is input 1 and takes no part in
  // addSub.
  ev.setInput(2, 255L);
  ev.setInput(6, 1L);  // 1 selects a + b
  ev.evaluate();
  EXPECT_EQ(valueOf(ev.value(both), formatOf(both)), 510);
  ev.setInput(0, 0L);
  ev.setInput(6, 0L);
  ev.evaluate();
  EXPECT_EQ(valueOf(ev.value(both), formatOf(both)), -255);
}

// truncMult keeps the top n bits of the exact product, floored; fxpCstMult
// multiplies by the constant rounded to min(precision, p + 2) bits and keeps
// p bits; multNormNoLeadOne and fracPadSignExtend2C, exhaustively.
TEST(MqxArithmeticBuilders, TruncatedAndConstantProducts) {
  const std::vector<Format> formats{Format::fixed(4, 2, true), Format::fixed(3, -1, false), Format::fixed(5, 7, false),
                                    Format::fixed(2, 0, true)};
  for (const Format& fa : formats)
    for (const Format& fb : formats)
      for (int n : {1, 3, fa.w + fb.w, fa.w + fb.w + 2}) {
        SCOPED_TRACE(describe(fa, fb) + " n=" + std::to_string(n));
        TestModel t;
        vorsk::Signal* a = t.input("a", fa);
        vorsk::Signal* b = t.input("b", fb);
        TruncMultResult tm = truncMult(a, b, n);
        EXPECT_FALSE(tm.roundingBitRequested);
        const int wP = fa.w + fb.w, fP = fa.f + fb.f;
        // Dropping wP - n low bits lowers the point by as much. Operands (4,2) and (3,-1) give wP
        // = 7 and fP = 1, so n = 3 has point 1 - 4 = -3. For n = 9 the difference is negative and
        // the point rises to 3.
        EXPECT_EQ(formatOf(tm), Format::fixed(n, fP - (wP - n), fa.s || fb.s));
        vorsk::Signal* c3 = fxpCstMult(a, -0.8125, n);   // 5 significant bits
        vorsk::Signal* c3r = fxpCstMult(a, 0.8125, n, nullptr, "rounded", true);
        mqx::Evaluator& ev = t.make();
        for (const mpz_class& ra : patterns(fa.w))
          for (const mpz_class& rb : patterns(fb.w)) {
            ev.setInput(0, ra.get_mpz_t());
            ev.setInput(1, rb.get_mpz_t());
            ev.evaluate();
            const mpq_class va = valueOf(ra.get_mpz_t(), fa), vb = valueOf(rb.get_mpz_t(), fb);
            const Format rf = formatOf(tm);
            // Floors toward minus infinity, and wrap turns a negative integer into its raw pattern
            // of rf.w bits, which is what the evaluator returns.
            ASSERT_EQ(mpz_class(ev.value(tm.signal)), wrap(floorOnGrid(va * vb, rf.f), rf.w));
            // The constant keeps min(53, n + 2) bits: -0.8125 has 4, so it is
            // exact for n >= 2 and rounded to nearest even (-0.75 or -1) below.
            const int kept = std::min(53, n + 2);
            // 13/16 is 1101 in binary, so 4 bits hold it. With n = 1 only 3 are kept, and 13/16
            // lies halfway between 6/8 and 7/8; the tie goes to the even 6, hence 3/4.
            const mpq_class cq = kept >= 4 ? mpq_class(-13, 16) : mpq_class(-3, 4);
            const Format cf = formatOf(c3);
            ASSERT_EQ(mpz_class(ev.value(c3)), wrap(floorOnGrid(va * cq, cf.f), cf.w));
            const Format crf = formatOf(c3r);
            // Half a unit in the last place of the rounded result. Adding it before the floor
            // rounds to nearest, with ties going up.
            mpq_class half(1, 2);
            if (crf.f >= 0)
              mpq_div_2exp(half.get_mpq_t(), half.get_mpq_t(), static_cast<mp_bitcnt_t>(crf.f));
            else
              mpq_mul_2exp(half.get_mpq_t(), half.get_mpq_t(), static_cast<mp_bitcnt_t>(-crf.f));
            // The rounded node was built with the positive constant, hence the minus sign in front
            // of cq.
            ASSERT_EQ(mpz_class(ev.value(c3r)), wrap(floorOnGrid(va * -cq + half, crf.f), crf.w));
          }
      }

  // multNormNoLeadOne: the n bits below the leading one of a product whose
  // top bit is its leading one or the next; fracPadSignExtend2C: +-1.f.
  TestModel t;
  vorsk::Signal* p = t.input("p", Format::fixed(6, 4, false));
  vorsk::Signal* fr = t.input("fr", Format::fixed(4, 4, false));
  vorsk::Signal* sg = t.input("sg", Format::fixed(1, 0, false));
  vorsk::Signal* norm = multNormNoLeadOne(p, 3);
  vorsk::Unsigned u6(6);
  // Asks for more bits than p has below its leading one, to check the zero fill.
  vorsk::Signal* wideNorm = multNormNoLeadOne(p, 6, &u6);
  vorsk::Signal* padded = fracPadSignExtend2C(fr, sg);
  EXPECT_EQ(formatOf(norm), Format::fixed(3, 3, false));
  EXPECT_EQ(formatOf(padded), Format::fixed(6, 4, true));
  mqx::Evaluator& ev = t.make();
  for (long rp = 0; rp < 64; ++rp) {
    ev.setInput(0, rp);
    for (long rf = 0; rf < 16; ++rf)
      for (long rs = 0; rs < 2; ++rs) {
        ev.setInput(1, rf);
        ev.setInput(2, rs);
        ev.evaluate();
        const bool top = (rp >> 5) & 1;
        // With bit 5 set the result is bits 4..2, otherwise bits 3..1. For 45 = 101101 that is
        // 011, and for 22 = 010110 also 011. Patterns below 16, with neither top bit set, follow
        // the second case.
        const long want = top ? (rp >> 2) & 7 : (rp >> 1) & 7;
        // Bits below bit 0 read as zeros.
        const long wantWide = top ? (rp << 1) & 63 : (rp << 2) & 63;
        ASSERT_EQ(mpz_get_si(ev.value(norm)), want) << rp;
        ASSERT_EQ(mpz_get_si(ev.value(wideNorm)), wantWide) << rp;
        // Checks the signed value of 1.f: a fraction of 5 with the sign set must give -21/16.
        ASSERT_EQ(valueOf(ev.value(padded), formatOf(padded)), ratio((rs ? -1 : 1) * (16 + rf), 16));
      }
  }
}

} // namespace
