// Formats and values of the slice, resize, retyping, concatenation and logic
// builders, exhaustively over small formats.

#include <gtest/gtest.h>

#include <utility>

#include "mqx_test_support.h"

namespace {

using namespace mqx_test;

// Reference slice: width bits of r from bit lo upward. Bits of 22 = 10110 from 1 with width 3 are
// 011. An empty slice reads as 0, and testing the width first keeps a negative one out of the
// shift.
long bitsOf(long r, int lo, int width) { return width <= 0 ? 0 : (r >> lo) & ((1L << width) - 1); }

// A raw pattern extended to W bits by the sign of its own format.
long extend(long r, const Format& f, int W) {
  // Fills the bits from f.w up to W - 1 with ones if the format is signed and its top bit is set.
  // The signed 3-bit pattern 101 extended to 5 bits becomes 11101, still -3; unsigned, it stays
  // 00101. W must be at least f.w, or the final mask cuts bits off.
  long v = r;
  if (f.s && f.w > 0 && ((r >> (f.w - 1)) & 1)) v = r | (((1L << W) - 1) & ~((1L << f.w) - 1));
  return v & ((1L << W) - 1);
}

TEST(MqxBitBuilders, SlicesOfEveryWidthAndPosition) {
  for (int w = 1; w <= 6; ++w)
    for (bool isSigned : {false, true}) {
      // The point runs from -1 at width 1 up to 4 at width 6, so the format checks see negative,
      // zero and positive points.
      const Format fx = Format::fixed(w, w - 2, isSigned);
      SCOPED_TRACE(fx.toString());
      TestModel t;
      vorsk::Signal* x = t.input("x", fx);
      std::vector<std::pair<std::pair<int, int>, vorsk::Signal*>> ranges;
      // hi starts at lo - 1, so each position also gets an empty slice, including the one just
      // above the top bit, where lo equals w.
      for (int lo = 0; lo <= w; ++lo)
        for (int hi = lo - 1; hi < w; ++hi) ranges.push_back({{hi, lo}, range(x, hi, lo)});
      std::vector<vorsk::Signal*> top, topS, bottomS, bits;
      for (int n = 0; n <= w; ++n) {
        top.push_back(topRange(x, n));
        topS.push_back(topRangeS(x, n));
        bottomS.push_back(bottomRangeS(x, n));
      }
      for (int i = 0; i < w; ++i) bits.push_back(of(x, i));
      vorsk::Signal* m = msb(x);
      vorsk::Signal* mu = msbU(x);
      vorsk::Signal* l = lsb(x);
      vorsk::Signal* lu = lsbU(x);
      vorsk::Signal* reversed = rev(x);
      vorsk::Signal* lead = addLeadingOne(x);
      vorsk::Signal* unit = ulp(x);
      mqx::Evaluator& ev = t.make();
      for (int n = 0; n <= w; ++n) {
        // topRange returns plain bits, without sign or point. topRangeS keeps the value's scale:
        // dropping w - n low bits lowers the point by that many, so 3 of 4 bits at point 2 end up
        // at point 1. bottomRangeS leaves the lowest bit in place and with it the point.
        EXPECT_EQ(formatOf(top[n]), Format::fixed(n, 0, false));
        EXPECT_EQ(formatOf(topS[n]), Format::fixed(n, fx.f - (w - n), isSigned));
        EXPECT_EQ(formatOf(bottomS[n]), Format::fixed(n, fx.f, isSigned));
      }
      // One signed bit, so a set bit reads as -1; msbU and lsbU read it as 1. The raw bits
      // compared below are the same for both.
      EXPECT_EQ(formatOf(m), Format::fixed(1, 0, true));
      EXPECT_EQ(formatOf(l), Format::fixed(1, 0, true));
      EXPECT_EQ(formatOf(mu), Format::fixed(1, 0, false));
      // Unsigned even for a signed x: the added one sits above the old top bit, which thereby
      // loses its role as a sign.
      EXPECT_EQ(formatOf(lead), Format::fixed(w + 1, fx.f, false));
      // A constant raw 1 at the point of x, so it stands for 2^-f and does not depend on the
      // input's value.
      EXPECT_EQ(formatOf(unit), Format::fixed(1, fx.f, false));
      for (long r = 0; r < (1L << w); ++r) {
        ev.setInput(0, r);
        ev.evaluate();
        for (const auto& [bounds, s] : ranges) {
          const int width = bounds.first - bounds.second + 1;
          ASSERT_EQ(formatOf(s).w, width);
          ASSERT_EQ(mpz_get_si(ev.value(s)), bitsOf(r, bounds.second, width))
              << "range " << bounds.first << ".." << bounds.second << " of " << r;
        }
        for (int n = 0; n <= w; ++n) {
          ASSERT_EQ(mpz_get_si(ev.value(top[n])), bitsOf(r, w - n, n));
          ASSERT_EQ(mpz_get_si(ev.value(topS[n])), bitsOf(r, w - n, n));
          ASSERT_EQ(mpz_get_si(ev.value(bottomS[n])), bitsOf(r, 0, n));
        }
        for (int i = 0; i < w; ++i) ASSERT_EQ(mpz_get_si(ev.value(bits[i])), (r >> i) & 1);
        ASSERT_EQ(mpz_get_si(ev.value(m)), (r >> (w - 1)) & 1);
        ASSERT_EQ(mpz_get_si(ev.value(mu)), (r >> (w - 1)) & 1);
        ASSERT_EQ(mpz_get_si(ev.value(l)), r & 1);
        ASSERT_EQ(mpz_get_si(ev.value(lu)), r & 1);
        // Bit i moves to w - 1 - i: at width 3, 110 becomes 011.
        long reversedWant = 0;
        for (int i = 0; i < w; ++i) reversedWant |= ((r >> i) & 1) << (w - 1 - i);
        ASSERT_EQ(mpz_get_si(ev.value(reversed)), reversedWant);
        ASSERT_EQ(mpz_get_si(ev.value(lead)), r | (1L << w));
        ASSERT_EQ(mpz_get_si(ev.value(unit)), 1);
      }
    }
}

// rangeS/rangeSE, signExtend and truncateToLSB: floor(V * 2^(fT - fs))
// wrapped into the target.
TEST(MqxBitBuilders, ValueResizes) {
  const std::vector<Format> sources{Format::fixed(5, 2, true), Format::fixed(4, -1, false), Format::fixed(3, 6, true),
                                    Format::fixed(6, 0, false)};
  const std::vector<Format> targets{Format::fixed(3, 0, true),  Format::fixed(7, 4, true), Format::fixed(4, 1, false),
                                    Format::fixed(2, -2, false), Format::fixed(6, 8, true), Format::fixed(1, 0, true)};
  for (const Format& fs : sources) {
    SCOPED_TRACE(fs.toString());
    TestModel t;
    vorsk::Signal* x = t.input("x", fs);
    vorsk::Signal* en = t.input("en", Format::fixed(1, 0, false));
    std::vector<vorsk::Signal*> resized;
    for (const Format& ft : targets) {
      // The type is destroyed at the end of each iteration, while formatOf reads the resized
      // signals much later. The builders must therefore not hold on to the caller's object.
      std::unique_ptr<vorsk::Type> type(ft.newType());
      resized.push_back(rangeS(x, type.get(), true));
      resized.push_back(rangeSE(x, type.get(), en));
    }
    // One argument below the source width and one above it, so both directions are covered.
    std::vector<vorsk::Signal*> extended{signExtend(x, fs.w - 1), signExtend(x, fs.w + 3)};
    std::vector<std::pair<int, vorsk::Signal*>> truncated;
    // p is the weight of a bit position. It starts one below the lowest bit, where nothing needs
    // to be cut, and ends at the top bit: for (5,2) it runs from -3 to 2.
    for (int p = -fs.f - 1; p < fs.intBits(); ++p) truncated.push_back({p, truncateToLSB(x, p)});
    mqx::Evaluator& ev = t.make();
    for (long r = 0; r < (1L << fs.w); ++r) {
      ev.setInput(0, r);
      // Keeps the enable of the rangeSE nodes set, so they must match the plain rangeS results.
      ev.setInput(1, 1L);
      ev.evaluate();
      const mpq_class v = valueOf(mpz_class(r).get_mpz_t(), fs);
      for (vorsk::Signal* s : resized) {
        const Format ft = formatOf(s);
        // The floor acts on the exact value and the wrap afterwards drops high bits without
        // saturating. Pattern 22 of the signed (5,2) is -10/4 = -2.5: in (3,0) it floors to -3,
        // raw 5, and in (7,4) it is -40, raw 88.
        ASSERT_EQ(mpz_class(ev.value(s)), wrap(floorOnGrid(v, ft.f), ft.w)) << ft.toString() << " of " << v;
      }
      for (vorsk::Signal* s : extended) {
        const Format ft = formatOf(s);
        // Only the width may change; a moved point would change the value.
        ASSERT_EQ(ft.f, fs.f);
        ASSERT_EQ(mpz_class(ev.value(s)), wrap(floorOnGrid(v, ft.f), ft.w));
      }
      for (const auto& [p, s] : truncated) {
        const Format ft = formatOf(s);
        vorsk::FixedPoint kit(fs.w, fs.f, fs.s);
        std::unique_ptr<vorsk::FixedPoint> planned(vorsk::FixedPoint::trunc(&kit, vorsk::FixedPoint::POS, p));
        // The kit plans the format and the builder has to adopt it. The value is then checked
        // separately, against the format the signal really has.
        ASSERT_EQ(ft, Format::of(planned.get())) << "p=" << p;
        ASSERT_EQ(mpz_class(ev.value(s)), wrap(floorOnGrid(v, ft.f), ft.w)) << "p=" << p;
      }
    }
  }
}

// reinterpret, CastSigned, CastUnsigned and mul2si add no node: the same net
// in a new type.
TEST(MqxBitBuilders, RetypingsShareTheNet) {
  TestModel t;
  vorsk::Signal* x = t.input("x", Format::fixed(6, 2, false));
  // Taken before the retypings and compared after them; an unchanged count shows that none of them
  // created a unit.
  const int units = t.model->getCreationId();
  vorsk::Signal* s = CastSigned(x);
  vorsk::Signal* u = CastUnsigned(s);
  vorsk::Signal* m = mul2si(x, 3);
  // Sign, 2 exponent bits and 3 fraction bits make 6, the width of x, as reinterpret demands.
  vorsk::FloatingPoint fp(2, 3);
  vorsk::Signal* r = reinterpret(x, &fp);
  EXPECT_EQ(t.model->getCreationId(), units);
  for (vorsk::Signal* y : {s, u, m, r}) EXPECT_EQ(y->getConnection(), x->getConnection());
  EXPECT_EQ(formatOf(s), Format::fixed(6, 2, true));
  EXPECT_EQ(formatOf(u), Format::fixed(6, 2, false));
  // Multiplying by 2^3 only moves the point from 2 to -1; width and bits stay as they are.
  EXPECT_EQ(formatOf(m), Format::fixed(6, -1, false));
  EXPECT_EQ(formatOf(r), Format::ieee(2, 3));
}

// Concatenation: first argument on top, lists with element 0 at the bottom,
// width-0 parts skipped, a floating-point type allowed; msbIdx and lsbIdx.
TEST(MqxBitBuilders, Concatenation) {
  TestModel t;
  vorsk::Signal* a = t.input("a", Format::fixed(3, 0, true));
  vorsk::Signal* b = t.input("b", Format::fixed(2, 5, false));
  vorsk::Signal* c = t.input("c", Format::fixed(1, 0, false));
  vorsk::Signal* d = t.input("d", Format::fixed(54, 0, false));
  vorsk::Signal* empty = bottomRangeS(a, 0);
  vorsk::Signal* ab = conc(a, b);
  vorsk::Signal* abc = conc(a, b, c);
  vorsk::Signal* abce = conc(a, b, c, empty);
  // The list is in reverse order of the arguments of abc, and has to give the same bits.
  vorsk::Signal* list = conc(std::vector<vorsk::Signal*>{c, b, a});
  vorsk::FloatingPoint fp(2, 3);
  // 3 + 2 + 1 = 6 bits, just what the type with 2 exponent and 3 fraction bits takes.
  vorsk::Signal* asFloat = conc(a, b, c, "f", &fp);
  vorsk::Signal* named = conc(a, d);
  EXPECT_EQ(formatOf(ab), Format::fixed(5, 0, false));
  EXPECT_EQ(formatOf(abce), Format::fixed(6, 0, false));
  EXPECT_EQ(formatOf(asFloat), Format::ieee(2, 3));
  EXPECT_EQ(formatOf(named).w, 57);
  // Indexes are weights, not positions: the two bits of b at point 5 stand for 2^-4 and 2^-5.
  EXPECT_EQ(msbIdx(b), -4);
  EXPECT_EQ(lsbIdx(b), -5);
  mqx::Evaluator& ev = t.make();
  for (long ra = 0; ra < 8; ++ra)
    for (long rb = 0; rb < 4; ++rb)
      for (long rc = 0; rc < 2; ++rc) {
        ev.setInput(0, ra);
        ev.setInput(1, rb);
        ev.setInput(2, rc);
        ev.setInput(3, 0L);
        ev.evaluate();
        // a takes bits 5..3, b bits 2..1 and c bit 0: 5, 2 and 1 give 101101 = 45. The signs and
        // points of the parts play no role.
        const long want = (ra << 3) | (rb << 1) | rc;
        ASSERT_EQ(mpz_get_si(ev.value(ab)), (ra << 2) | rb);
        ASSERT_EQ(mpz_get_si(ev.value(abc)), want);
        ASSERT_EQ(mpz_get_si(ev.value(abce)), want);
        ASSERT_EQ(mpz_get_si(ev.value(list)), want);
        ASSERT_EQ(mpz_get_si(ev.value(asFloat)), want);
      }
}

// Bitwise logic: operands extended to the widest by their own sign, the
// result raw Unsigned(w); complements and reductions.
TEST(MqxLogicBuilders, ExhaustivePairs) {
  std::vector<Format> formats;
  // Width 3 gets point 4 and the others point 0, so mixed pairs show that logic lines operands up
  // by their lowest bits and ignores the point.
  for (int w : {1, 3, 5})
    for (bool s : {false, true}) formats.push_back(Format::fixed(w, w == 3 ? 4 : 0, s));
  for (const Format& fa : formats)
    for (const Format& fb : formats) {
      SCOPED_TRACE(describe(fa, fb));
      TestModel t;
      vorsk::Signal* a = t.input("a", fa);
      vorsk::Signal* b = t.input("b", fb);
      // The order must match that of the want array below, since the two are compared by index.
      vorsk::Signal* gates[6] = {And(a, b, nullptr, "and"),  Or(a, b, nullptr, "or"),   Xor(a, b, nullptr, "xor"),
                                 Nand(a, b, nullptr, "nand"), Nor(a, b, nullptr, "nor"), Xnor(a, b, nullptr, "xnor")};
      vorsk::Signal* three = And(a, b, a, nullptr, "and3");
      vorsk::Signal* notA = inv(a);
      vorsk::Signal* reductions[3] = {AndR(a), OrR(a), NOrR(a)};
      mqx::Evaluator& ev = t.make();
      const int W = std::max(fa.w, fb.w);
      for (vorsk::Signal* g : gates) EXPECT_EQ(formatOf(g), Format::fixed(W, 0, false));
      EXPECT_EQ(formatOf(notA), Format::fixed(fa.w, 0, false));
      // The complement of a long sets all the bits above W as well; the mask cuts them off to
      // match the raw result.
      const long mask = (1L << W) - 1;
      for (long ra = 0; ra < (1L << fa.w); ++ra)
        for (long rb = 0; rb < (1L << fb.w); ++rb) {
          ev.setInput(0, ra);
          ev.setInput(1, rb);
          ev.evaluate();
          const long ea = extend(ra, fa, W), eb = extend(rb, fb, W);
          const long want[6] = {ea & eb, ea | eb, ea ^ eb, ~(ea & eb) & mask, ~(ea | eb) & mask, ~(ea ^ eb) & mask};
          for (int g = 0; g < 6; ++g) ASSERT_EQ(mpz_get_si(ev.value(gates[g])), want[g]) << g;
          ASSERT_EQ(mpz_get_si(ev.value(three)), ea & eb);
          // inv works at the width of its own operand, so its mask comes from fa and not from the
          // common width W.
          ASSERT_EQ(mpz_get_si(ev.value(notA)), ~ra & ((1L << fa.w) - 1));
          // AndR is 1 only for all ones, OrR for anything but zero, and NOrR for zero alone.
          ASSERT_EQ(mpz_get_si(ev.value(reductions[0])), ra == (1L << fa.w) - 1 ? 1 : 0);
          ASSERT_EQ(mpz_get_si(ev.value(reductions[1])), ra != 0 ? 1 : 0);
          ASSERT_EQ(mpz_get_si(ev.value(reductions[2])), ra == 0 ? 1 : 0);
        }
    }
}

// The cores' ones'-complement negation: Xor of a fractional signed x with its
// spread sign, plus the sign bit, holds |x| (that is -x for negative x) in
// its low bits; And of (27, 29) with a Signed(1) keeps 27 bits.
TEST(MqxLogicBuilders, NamedRows) {
  const Format fx = Format::fixed(6, 4, true);
  TestModel t;
  vorsk::Signal* x = t.input("x", fx);
  vorsk::Signal* sx = msbU(x);
  // The cast matters: a signed 1-bit 1 is extended to six ones and flips the whole of x, while the
  // unsigned sx would flip only bit 0.
  vorsk::Signal* ones = Xor(x, CastSigned(sx), nullptr, "ones");
  vorsk::Signal* negated = add(ones, sx, nullptr, "negated");
  vorsk::Signal* wide = t.input("wide", Format::fixed(27, 29, false));
  vorsk::Signal* bit = t.input("bit", Format::fixed(1, 0, true));
  vorsk::Signal* masked = And(wide, bit, nullptr, "masked");
  EXPECT_EQ(formatOf(ones), Format::fixed(6, 0, false));
  // ones is unsigned with point 0, so the sum can reach 63 + 1 = 64 by its formats and gets a
  // seventh bit.
  EXPECT_EQ(formatOf(negated), Format::fixed(7, 0, false));
  EXPECT_EQ(formatOf(masked), Format::fixed(27, 0, false));
  mqx::Evaluator& ev = t.make();
  for (long r = 0; r < 64; ++r) {
    ev.setInput(0, r);
    // An alternating pattern of exactly 27 bits, so a lost top bit or a mask that reached only bit
    // 0 would show.
    ev.setInput(1, 0x5555555L);
    ev.setInput(2, r & 1);
    ev.evaluate();
    mpz_class v;
    mqx::decodeFixed(v.get_mpz_t(), mpz_class(r).get_mpz_t(), fx);
    // Pattern 54 = 110110 is -10; flipped it is 9, and adding the sign gives 10. The extreme 32 is
    // -32, and 31 + 1 = 32 is right too, as the low six bits are compared unsigned.
    ASSERT_EQ(mpz_get_si(ev.value(negated)) & 63, mpz_class(abs(v)).get_si() & 63) << r;
    ASSERT_EQ(mpz_get_si(ev.value(masked)), (r & 1) ? 0x5555555L : 0L);
  }
}

} // namespace
