// The IEEE multipliers with FPC-IEEE and FPC results, built through their
// builders and run by the evaluator on raw bits: the product rounded once at
// wF fraction bits with the rounding type, its exponent carried beyond the
// IEEE range, the exception code, the zero and infinity signs and NaN's
// sign 0; every pair at (4, 3) and seeded pairs with the special classes at
// (5, 10), (8, 23) and (11, 52), all four rounding types; and the models.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/evaluator.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/fpc_format.h"
#include "nomora/fused/hw_fpc_ieee_mul.h"
#include "nomora/fused/hw_fpc_mul.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using nomora::FPCClass;
using nomora::FPCLayout;

// One row of the product sweep: the origin format, the form of the result and the rounding type.
// The name becomes the suffix of the test case, so it has to stay unique among the rows.
struct MulRow {
  std::string name;
  int wE, wF;
  // True builds fpcMul, whose mantissa field stores the leading one; false builds fpcIEEEMul,
  // which stores the fraction alone.
  bool fpc;
  int rounding;
  // Every pair of encodings, or the special classes with seeded operands.
  bool every;
  // Read only when every is false; the exhaustive rows pass 0.
  std::size_t seeded;
};

void PrintTo(const MulRow& r, std::ostream* os) { *os << r.name; }

class FPCMultiplier : public ::testing::TestWithParam<MulRow> {};

// Runs the built circuit and MPFR side by side on the same operand bits. The code is compared
// first, because it decides how much of the number is then checked: nothing but a zero sign for
// NaN, the sign for zeros and infinities, the whole word for regular products.
TEST_P(FPCMultiplier, ProductRoundedOnce) {
  const MulRow& r = GetParam();
  mqx_test::TestModel b("mul", mqx::LintMode::Structural);
  vorsk::Signal* x = b.input("x", Format::ieee(r.wE, r.wF));
  vorsk::Signal* y = b.input("y", Format::ieee(r.wE, r.wF));
  const FPCValuePair p =
      r.fpc ? fpcMul(x, y, nullptr, "mul", r.rounding) : fpcIEEEMul(x, y, nullptr, "mul", r.rounding);
  // Both forms widen the exponent by two bits, and FPC adds one mantissa bit for the explicit one.
  // From (4, 3), FPC-IEEE has 1 + 6 + 3 = 10 bits and FPC has 11.
  EXPECT_EQ(Format::of(p.first->getType()), Format::ieee(r.wE + 2, r.wF + (r.fpc ? 1 : 0)));
  b.output("r", p.first);
  b.output("c", p.second);
  mqx::Evaluator& ev = b.make();
  Vectors vectors;
  if (r.every) {
    const std::vector<Pattern> all = everyEncoding(r.wE, r.wF);
    vectors = pairs(all, all);
  } else {
    vectors = seededVectors({Format::ieee(r.wE, r.wF), Format::ieee(r.wE, r.wF)}, r.seeded, 107);
  }
  const FPCLayout layout = r.fpc ? FPCLayout::fpc(r.wE, r.wF, 0) : FPCLayout::fpcIEEE(r.wE, r.wF);
  const int width = layout.width();
  mpfr_t a, c, product;
  // 64 bits hold the 53 significant bits of a (11, 52) operand, so the operands add no rounding of
  // their own.
  mpfr_inits2(64, a, c, static_cast<mpfr_ptr>(nullptr));
  // The leading one and wF fraction bits: at this precision mpfr_mul does the single rounding
  // itself. At (4, 3), 1.125 * 1.125 = 1.265625 becomes 1.25 to nearest and 1.375 upward.
  mpfr_init2(product, r.wF + 1);
  for (const auto& v : vectors) {
    ev.setInput(0, v[0].get());
    ev.setInput(1, v[1].get());
    ev.evaluate();
    ieeeValue(v[0], r.wE, r.wF, a);
    ieeeValue(v[1], r.wE, r.wF, c);
    mpfr_mul(product, a, c, roundingModeOf(r.rounding));
    FPCClass expected = nomora::fpcClassOfCode(nomora::fpcCodeOf(product));
    const unsigned code = static_cast<unsigned>(mpz_get_ui(ev.output(1)));
    const mpz_class bits(ev.output(0));
    const std::string where = r.name + " x " + bitsText(v[0], 1 + r.wE + r.wF) + " y " + bitsText(v[1], 1 + r.wE + r.wF);
    ASSERT_EQ(code, nomora::fpcCodeOfClass(expected)) << where;
    const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(width - 1)) != 0;
    // This must come before the sign comparison, since MPFR gives no meaning to the sign of a NaN
    // product.
    if (expected == FPCClass::NaN) {
      ASSERT_FALSE(negative) << where;
      continue;
    }
    ASSERT_EQ(negative, mpfr_signbit(product) != 0) << where;
    // Zeros and infinities are told by their code, so their exponent and mantissa bits are left
    // unchecked.
    if (expected != FPCClass::Regular) continue;
    const auto encoded = nomora::encodeFPC(layout, product, expected);
    // Products of normal numbers fit the widened exponent. At (4, 3) the field runs from -32 to
    // 31, while 2^-6 * 2^-6 needs -12 + 7 = -5 and the largest square needs 15 + 7 = 22.
    ASSERT_TRUE(encoded.has_value()) << where;
    ASSERT_EQ(bits, encoded->bits) << where;
  }
  mpfr_clears(a, c, product, static_cast<mpfr_ptr>(nullptr));
}

std::vector<MulRow> mulRows() {
  std::vector<MulRow> rows;
  for (const bool fpc : {false, true})
    for (int t = 0; t < 4; ++t) {
      const std::string form = std::string(fpc ? "FPC" : "FPCIEEE") + "Type" + std::to_string(t);
      rows.push_back({"Every43" + form, 4, 3, fpc, t, true, 0});
      rows.push_back({"Seeded510" + form, 5, 10, fpc, t, false, 5000});
      rows.push_back({"Seeded823" + form, 8, 23, fpc, t, false, 5000});
      rows.push_back({"Seeded1152" + form, 11, 52, fpc, t, false, 3000});
    }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCMultiplier, ::testing::ValuesIn(mulRows()),
                         [](const ::testing::TestParamInfo<MulRow>& info) { return info.param.name; });

// Named rows at single precision: 1.5 * 1.5 sets the normalisation bit
// (2.25 = 1.125 * 2); biased exponents summing below the bias give a
// negative FPC exponent, not a zero code; the largest numbers' product
// carries its exponent beyond the IEEE range.
TEST(FPCMultiplierRows, NormalisationAndExponentsBeyondTheRange) {
  mqx_test::TestModel b("mulRows", mqx::LintMode::Structural);
  vorsk::Signal* x = b.input("x", Format::ieee(8, 23));
  vorsk::Signal* y = b.input("y", Format::ieee(8, 23));
  const FPCValuePair p = fpcIEEEMul(x, y, nullptr, "mul", 0);
  b.output("r", p.first);
  b.output("c", p.second);
  mqx::Evaluator& ev = b.make();
  // Copies the number out of the evaluator, so an earlier result survives the next run.
  auto run = [&](float u, float v) {
    ev.setInput(0, patternOf(u).get());
    ev.setInput(1, patternOf(v).get());
    ev.evaluate();
    return std::make_pair(mpz_class(ev.output(0)), static_cast<unsigned>(mpz_get_ui(ev.output(1))));
  };
  auto [r1, c1] = run(1.5f, 1.5f);
  EXPECT_EQ(c1, 0u);
  EXPECT_EQ(r1, mpz_class((128ul << 23) | (1ul << 20)));  // exponent 127 + 1, fraction .001
  auto [r2, c2] = run(0x1p-100f, 0x1p-100f);  // biased 27 + 27 - 127 = -73
  EXPECT_EQ(c2, 0u);
  // The ten-bit exponent field is in two's complement, so -73 is stored as 1024 - 73 = 951.
  EXPECT_EQ(r2, mpz_class(((1024ul - 73ul) << 23)));
  auto [r3, c3] = run(0x1p127f, 0x1p127f);  // biased 254 + 254 - 127 = 381
  EXPECT_EQ(c3, 0u);
  // 381 is above the 255 of an eight-bit field but below 512, so it still reads as positive in ten
  // bits.
  EXPECT_EQ(r3, mpz_class(381ul << 23));
}

TEST(FPCMultiplierModels, ProductAndCode) {
  DMFloatFPCIEEEMul ieee;
  DMFloatFPCMul fpc(8, 23, 2);
  for (DecomposeMathFunc* core : {static_cast<DecomposeMathFunc*>(&ieee), static_cast<DecomposeMathFunc*>(&fpc)}) {
    // The first pair tells upward rounding from nearest: its square, about 1.03149, lies between
    // 132/128 and 133/128 at 8 bits, nearer the lower, and must give 133/128. The others give NaN,
    // a negative zero and a negative infinity.
    const std::vector<std::pair<double, double>> cases{{1.0 + 1.0 / 64, 1.0 + 1.0 / 64}, {0.0, 1.0 / 0.0},
                                                       {-0.0, 2.0}, {-1.0 / 0.0, 3.0}};
    for (const auto& [u, v] : cases) {
      NumValue a(NumValue::allocateMPFR(53)), c(NumValue::allocateMPFR(53));
      mpfr_set_d(a.fp, u, MPFR_RNDN);
      mpfr_set_d(c.fp, v, MPFR_RNDN);
      std::vector<NumValue> out;
      // Precision and rounding mode come from these arguments, and the expected product below uses
      // the same two.
      core->Function(out, {a, c}, {8}, {MPFR_RNDU}, false);
      ASSERT_EQ(out.size(), 2u);
      mpfr_t expected;
      mpfr_init2(expected, 8);
      mpfr_mul(expected, a.fp, c.fp, MPFR_RNDU);
      EXPECT_EQ(mpfr_get_prec(out[0].fp), 8);
      // mpfr_equal_p is false when either side is NaN, so NaN needs its own branch.
      EXPECT_TRUE(mpfr_nan_p(expected) ? mpfr_nan_p(out[0].fp) != 0 : mpfr_equal_p(out[0].fp, expected) != 0);
      EXPECT_EQ(nomora::fpcCodeValue(out[1].fp), nomora::fpcCodeOf(expected));
      // The code keeps 4 bits of precision whatever the call asks for the product.
      EXPECT_EQ(mpfr_get_prec(out[1].fp), 4);
      mpfr_clear(expected);
      // The test releases the outputs as well as its own operands.
      for (NumValue& o : out) NumValue::releaseMPFR(o.fp);
      NumValue::releaseMPFR(a.fp);
      NumValue::releaseMPFR(c.fp);
    }
  }
}

} // namespace
