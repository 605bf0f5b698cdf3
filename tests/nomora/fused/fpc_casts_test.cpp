// The casts between IEEE and FPC, built through the FPC builders and run by
// the evaluator on raw bits: the mantissa layout and the exception code of
// the cast from IEEE (over every encoding of small formats, seeded at single
// and double precision), the zero and infinity resolution of the cast to
// IEEE over every FPC-IEEE pattern of a small origin and every code, the
// widenings of the FPC-to-FPC cast, the chain IEEE -> FPC -> IEEE as the
// identity with subnormals as zeros, the refusal of the widths the mantissa
// layout does not hold, and the casts' models.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/fpc_format.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_to_fp.h"
#include "nomora/fused/hw_fpc_to_fpc.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using nomora::FPCClass;
using nomora::FPCLayout;

struct CastBench : mqx_test::TestModel {
  CastBench() : mqx_test::TestModel("casts", mqx::LintMode::Structural) {}
};

const Format kCodeFormat = Format::fixed(3, 0, false);

mpz_class bitsOfRaw(mpz_srcptr raw) { return mpz_class(raw); }

struct ToFPCRow {
  std::string name;
  int wE, wF;
  // The output mantissa width minus wF.
  int diff;
  bool every;
};

void PrintTo(const ToFPCRow& r, std::ostream* os) { *os << r.name; }

class FPCCastFromIEEE : public ::testing::TestWithParam<ToFPCRow> {};

// The number is the sign, the exponent widened by two zero bits and the
// mantissa [d zeros][1][fraction][d zeros] (the fraction alone for
// FPC-IEEE); the code is infinity, zero or NaN, subnormals with the zero
// code; decoded, value and class are the input's.
TEST_P(FPCCastFromIEEE, LayoutAndCode) {
  const ToFPCRow& r = GetParam();
  const int wOut = r.wF + r.diff;
  CastBench b;
  vorsk::Signal* x = b.input("x", Format::ieee(r.wE, r.wF));
  const FPCValuePair p = r.diff == 0 ? castIEEEToFPCIEEE(x, nullptr, "cast") : castIEEEToFPC(x, nullptr, "cast", wOut);
  EXPECT_EQ(Format::of(p.first->getType()), Format::ieee(r.wE + 2, wOut));
  b.output("r", p.first);
  b.output("c", p.second);
  mqx::Evaluator& ev = b.make();
  const std::vector<Pattern> patterns =
      r.every ? everyEncoding(r.wE, r.wF) : [&] {
        std::vector<Pattern> ps = allSpecialPatterns(r.wE, r.wF);
        for (const auto& v : seededVectors({Format::ieee(r.wE, r.wF)}, 3000, 66)) ps.push_back(v[0]);
        return ps;
      }();
  const FPCLayout layout =
      r.diff == 0 ? FPCLayout::fpcIEEE(r.wE, r.wF) : FPCLayout::fpc(r.wE, r.wF, (r.diff - 1) / 2);
  const int d = r.diff == 0 ? 0 : (r.diff - 1) / 2;
  mpfr_t expected, decoded;
  mpfr_inits2(64, expected, decoded, static_cast<mpfr_ptr>(nullptr));
  for (const Pattern& pattern : patterns) {
    ev.setInput(0, pattern.get());
    ev.evaluate();
    const Fields f = fieldsOf(pattern, r.wE, r.wF);
    mpz_class mantissa = f.fraction;
    if (r.diff != 0) mantissa = ((mpz_class(1) << r.wF) + f.fraction) << d;
    const mpz_class bits = ((((f.negative ? mpz_class(1) : mpz_class(0)) << (r.wE + 2)) + f.exponent) << wOut) + mantissa;
    const std::string where = r.name + " pattern " + bitsText(pattern, 1 + r.wE + r.wF);
    ASSERT_EQ(bitsOfRaw(ev.output(0)), bits) << where;
    const FPCClass c = ieeeValue(pattern, r.wE, r.wF, expected);
    const unsigned code = static_cast<unsigned>(mpz_get_ui(ev.output(1)));
    ASSERT_EQ(code, nomora::fpcCodeOfClass(c)) << where;
    ASSERT_EQ(nomora::decodeFPC(layout, bits, code, decoded), c) << where;
    if (c != FPCClass::NaN) {
      ASSERT_TRUE(mpfr_equal_p(decoded, expected)) << where;
      ASSERT_EQ(mpfr_signbit(decoded), mpfr_signbit(expected)) << where;
    }
  }
  mpfr_clears(expected, decoded, static_cast<mpfr_ptr>(nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FPCCastFromIEEE,
    ::testing::Values(ToFPCRow{"Every43IEEE", 4, 3, 0, true}, ToFPCRow{"Every43Normalised", 4, 3, 1, true},
                      ToFPCRow{"Every43Headroom2", 4, 3, 5, true}, ToFPCRow{"Every43Headroom4", 4, 3, 9, true},
                      ToFPCRow{"Every510IEEE", 5, 10, 0, true}, ToFPCRow{"Every510Normalised", 5, 10, 1, true},
                      ToFPCRow{"Every510Headroom2", 5, 10, 5, true}, ToFPCRow{"Seeded823IEEE", 8, 23, 0, false},
                      ToFPCRow{"Seeded823Normalised", 8, 23, 1, false},
                      ToFPCRow{"Seeded823Headroom4", 8, 23, 9, false}, ToFPCRow{"Seeded1152IEEE", 11, 52, 0, false},
                      ToFPCRow{"Seeded1152Normalised", 11, 52, 1, false},
                      ToFPCRow{"Seeded1152Headroom2", 11, 52, 5, false}),
    [](const ::testing::TestParamInfo<ToFPCRow>& info) { return info.param.name; });

// Every FPC-IEEE pattern of origin (4, 3) (exponents from -32 to 31) and
// every FPC pattern of headroom 0, with every code: zero and infinity
// resolution at both ends of the IEEE range, the sign kept, NaN's fraction 1,
// the explicit one dropped.
TEST(FPCCastToIEEE, EveryPatternAndCodeOfASmallOrigin) {
  for (const bool explicitOne : {false, true}) {
    const FPCLayout layout = explicitOne ? FPCLayout::fpc(4, 3, 0) : FPCLayout::fpcIEEE(4, 3);
    CastBench b;
    vorsk::Signal* x = b.input("x", Format::ieee(6, layout.mantissaWidth));
    vorsk::Signal* c = b.input("c", kCodeFormat);
    vorsk::Signal* r = explicitOne ? castFPCToIEEE({x, c}, nullptr, "back") : castFPCIEEEToIEEE({x, c}, nullptr, "back");
    EXPECT_EQ(Format::of(r->getType()), Format::ieee(4, 3));
    b.output("r", r);
    mqx::Evaluator& ev = b.make();
    for (unsigned code = 0; code < 8; ++code)
      for (unsigned long bits = 0; bits < (1ul << layout.width()); ++bits) {
        ev.setInput(0, static_cast<long>(bits));
        ev.setInput(1, static_cast<long>(code));
        ev.evaluate();
        const unsigned long negative = bits >> (layout.width() - 1);
        long e = static_cast<long>((bits >> layout.mantissaWidth) & 63ul);
        if (e >= 32) e -= 64;
        const unsigned long fraction = bits & 7ul;  // the explicit one (bit 3) dropped
        const bool n = (code & 1u) != 0, z = (code & 2u) != 0, inf = (code & 4u) != 0;
        const bool regular = code == 0;
        const bool rZ = z || (regular && e <= 0);
        const bool rI = inf || (regular && e > 14);
        const unsigned index = (n ? 4u : 0u) + (rI ? 2u : 0u) + (rZ ? 1u : 0u);
        const unsigned enc[8] = {1, 0, 2, 0, 3, 0, 0, 0};
        unsigned long exponent = 0, frac = 0;
        switch (enc[index]) {
        case 1:
          exponent = static_cast<unsigned long>(e) & 15ul;
          frac = fraction;
          break;
        case 2:
          exponent = 15;
          break;
        case 3:
          exponent = 15;
          frac = 1;
          break;
        default:
          break;
        }
        const unsigned long expected = (negative << 7) | (exponent << 3) | frac;
        ASSERT_EQ(mpz_get_ui(ev.output(0)), expected)
            << (explicitOne ? "FPC" : "FPC-IEEE") << " bits " << bits << " code " << code;
      }
  }
}

// A widening by 2p bits adds p zero bits on both sides of the mantissa and
// keeps the sign, the exponent and the code.
TEST(FPCCastToFPC, Widenings) {
  for (const int widening : {2, 4, 8}) {
    CastBench b;
    vorsk::Signal* x = b.input("x", Format::ieee(6, 4));
    vorsk::Signal* c = b.input("c", kCodeFormat);
    const FPCValuePair r = castFPCToFPC({x, c}, nullptr, "widen", 4 + widening);
    EXPECT_EQ(Format::of(r.first->getType()), Format::ieee(6, 4 + widening));
    b.output("r", r.first);
    b.output("rc", r.second);
    mqx::Evaluator& ev = b.make();
    const int p = widening / 2;
    for (const unsigned code : {0u, 1u, 2u, 4u})
      for (unsigned long bits = 0; bits < (1ul << 11); ++bits) {
        ev.setInput(0, static_cast<long>(bits));
        ev.setInput(1, static_cast<long>(code));
        ev.evaluate();
        const unsigned long top = bits >> 4, mantissa = bits & 15ul;
        const unsigned long expected = (top << (4 + widening)) | (mantissa << p);
        ASSERT_EQ(mpz_get_ui(ev.output(0)), expected) << widening << " bits " << bits;
        ASSERT_EQ(mpz_get_ui(ev.output(1)), code);
        // The value is kept: the headroom grows by p.
        mpfr_t a, w;
        mpfr_inits2(16, a, w, static_cast<mpfr_ptr>(nullptr));
        nomora::decodeFPC(FPCLayout::fpc(4, 3, 0), mpz_class(bits), code, a);
        nomora::decodeFPC(FPCLayout::fpc(4, 3, p), mpz_class(expected), code, w);
        if (!mpfr_nan_p(a)) {
          ASSERT_TRUE(mpfr_equal_p(a, w)) << widening << " bits " << bits;
        }
        mpfr_clears(a, w, static_cast<mpfr_ptr>(nullptr));
      }
  }
}

// IEEE -> FPC (wF + 1) -> IEEE and IEEE -> FPC-IEEE -> IEEE
// give every encoding of (5, 10) back, subnormals as zeros of their sign and
// NaNs as the canonical NaN of their sign.
TEST(FPCCastChain, IdentityWithSubnormalsAsZeros) {
  const int wE = 5, wF = 10;
  for (const bool viaFPC : {false, true}) {
    CastBench b;
    vorsk::Signal* x = b.input("x", Format::ieee(wE, wF));
    vorsk::Signal* r = nullptr;
    if (viaFPC) {
      r = castFPCToIEEE(castIEEEToFPC(x, nullptr, "in", wF + 1), nullptr, "out");
    } else {
      r = castFPCIEEEToIEEE(castIEEEToFPCIEEE(x, nullptr, "in"), nullptr, "out");
    }
    b.output("r", r);
    mqx::Evaluator& ev = b.make();
    for (const Pattern& p : everyEncoding(wE, wF)) {
      ev.setInput(0, p.get());
      ev.evaluate();
      const Fields f = fieldsOf(p, wE, wF);
      Pattern expected = p;
      if (f.exponent == 0) expected = ieeePattern(wE, wF, f.negative, 0, 0);
      if (f.exponent == 31 && f.fraction != 0) expected = ieeePattern(wE, wF, f.negative, 31, 1);
      ASSERT_EQ(mpz_cmp(ev.output(0), expected.get()), 0) << bitsText(p, 1 + wE + wF);
    }
  }
}

// The models: the casts from IEEE and between FPC widths keep the value
// (rounded to nearest at precision element 0) and give its code; the cast to
// IEEE resolves the code with the number's sign.
TEST(FPCCastModels, ValuesAndCodes) {
  DMFloatCastIEEEtoFPC toFPC;
  DMFloatCastFPCtoFPC widen;
  DMFloatCastFPCToIEEE back;
  const std::vector<double> values{0.0, -0.0, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0, 1.0 + 1.0 / 64, -3.5};
  for (double v : values) {
    for (DecomposeMathFunc* core : {static_cast<DecomposeMathFunc*>(&toFPC), static_cast<DecomposeMathFunc*>(&widen)}) {
      NumValue x(NumValue::allocateMPFR(53));
      mpfr_set_d(x.fp, v, MPFR_RNDN);
      std::vector<NumValue> out;
      core->Function(out, {x}, {5}, {MPFR_RNDZ}, false);
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(mpfr_get_prec(out[0].fp), 5);
      EXPECT_EQ(nomora::fpcCodeValue(out[1].fp), nomora::fpcCodeOf(x.fp));
      if (v == 1.0 + 1.0 / 64) {
        EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), 1.0);  // to nearest, not toward zero
      }
      if (v == -3.5) {
        EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), -3.5);
      }
      EXPECT_EQ(out[0].flag, 0);
      EXPECT_EQ(out[1].flag, 0);
      for (NumValue& o : out) NumValue::releaseMPFR(o.fp);
      NumValue::releaseMPFR(x.fp);
    }
  }
  const std::vector<std::pair<unsigned, const char*>> codes{{4, "inf"}, {2, "zero"}, {1, "nan"}, {0, "value"}};
  for (const auto& [code, what] : codes) {
    NumValue x(NumValue::allocateMPFR(53));
    mpfr_set_d(x.fp, -2.75, MPFR_RNDN);
    NumValue c(NumValue::allocateMPFR(4));
    mpfr_set_ui(c.fp, code, MPFR_RNDN);
    std::vector<NumValue> out;
    back.Function(out, {x, c}, {24}, {MPFR_RNDN}, false);
    ASSERT_EQ(out.size(), 1u);
    if (code == 4) {
      EXPECT_TRUE(mpfr_inf_p(out[0].fp) && mpfr_signbit(out[0].fp)) << what;
    }
    if (code == 2) {
      EXPECT_TRUE(mpfr_zero_p(out[0].fp) && mpfr_signbit(out[0].fp)) << what;
    }
    if (code == 1) {
      EXPECT_TRUE(mpfr_nan_p(out[0].fp)) << what;
    }
    if (code == 0) {
      EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), -2.75) << what;
    }
    NumValue::releaseMPFR(out[0].fp);
    NumValue::releaseMPFR(x.fp);
    NumValue::releaseMPFR(c.fp);
  }
}

// The widths the mantissa layout does not hold end the process naming the
// core and both widths; odd halved pads stop at the pad assertion.
struct WidthRow {
  std::string name;
  int wF;
  int out;
  bool fpcToFPC;
  std::string text;
};

void PrintTo(const WidthRow& r, std::ostream* os) { *os << r.name; }

class FPCCastWidths : public ::testing::TestWithParam<WidthRow> {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(FPCCastWidths, Refused) {
  const WidthRow& r = GetParam();
  EXPECT_EXIT(
      {
        CastBench b;
        if (r.fpcToFPC) {
          vorsk::Signal* x = b.input("x", Format::ieee(10, r.wF));
          vorsk::Signal* c = b.input("c", kCodeFormat);
          b.output("r", castFPCToFPC({x, c}, nullptr, "w", r.out).first);
        } else {
          vorsk::Signal* x = b.input("x", Format::ieee(8, r.wF));
          b.output("r", castIEEEToFPC(x, nullptr, "w", r.out).first);
        }
        b.make();
      },
      ::testing::ExitedWithCode(100), r.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FPCCastWidths,
    ::testing::Values(
        WidthRow{"Difference2", 23, 25, false,
                 "DMFloatCastIEEEtoFPC: an output mantissa width of 25 bits is not a layout of an IEEE fraction width "
                 "of 23 bits"},
        WidthRow{"Difference6", 23, 29, false, "an output mantissa width of 29 bits .*fraction width of 23 bits"},
        WidthRow{"Narrower", 23, 22, false, "an output mantissa width of 22 bits .*fraction width of 23 bits"},
        WidthRow{"Difference3", 23, 26, false, "padWidth % 2 == 0.*Problem in DMFloatCastIEEEtoFPC"},
        WidthRow{"Difference4", 23, 27, false, "padWidth % 2 == 0.*Problem in DMFloatCastIEEEtoFPC"},
        WidthRow{"OddWidening", 24, 27, true,
                 "DMFloatCastFPCtoFPC: a widening from 24 to 27 mantissa bits is not an even widening"},
        WidthRow{"Narrowing", 24, 22, true, "a widening from 24 to 22 mantissa bits"}),
    [](const ::testing::TestParamInfo<WidthRow>& info) { return info.param.name; });

} // namespace
