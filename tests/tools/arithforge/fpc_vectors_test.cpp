// Test vectors of FPC-IEEE ports: the special and random values are valid
// FPC-IEEE numbers within their exponents, the codes follow the values,
// the stimulus and response fields carry the FPC encoding (don't-cares
// where a number that is not regular has no meaning), the expected values
// of a faithful run keep exponents beyond the IEEE range, and the options
// the FPC values do not take are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "arithforge_test_support.h"
#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/fpc_vectors.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/test_vector_driver.h"

namespace {

using arithforge_test::Ports;
using nomora::FPCClass;
using nomora::FPCLayout;

// The biased exponent field of a regular value's encoding, read signed.
long encodedExponent(const FPCLayout& layout, mpfr_srcptr value) {
  const std::optional<nomora::FPCWord> word = nomora::encodeFPC(layout, value, FPCClass::Regular);
  EXPECT_TRUE(word.has_value());
  if (!word) return 0;
  mpz_class e = word->bits >> layout.mantissaWidth;
  e &= (mpz_class(1) << layout.exponentWidth) - 1;
  long v = e.get_si();
  if (v >= (1L << (layout.exponentWidth - 1))) v -= 1L << layout.exponentWidth;
  return v;
}

// The special values: the classes in their order, regular values that the
// encoder packs within the drawn exponents and decodes back exactly, the
// values just outside the IEEE exponents, and no two alike.
TEST(ArithforgeFPCVectors, SpecialValuesAreValidEncodings) {
  for (const auto& [wEi, wF] : {std::pair{5, 10}, std::pair{8, 23}, std::pair{2, 4}, std::pair{11, 52}}) {
    SCOPED_TRACE(std::to_string(wEi) + "," + std::to_string(wF));
    const FPCLayout layout = FPCLayout::fpcIEEE(wEi, wF);
    const FPCExponentRange range = fpcTestExponents(layout);
    ASSERT_LE(range.lo, range.hi);
    std::set<std::string> seen;
    for (int d = 0; d < kFPCSpecialValueCount; ++d) {
      SCOPED_TRACE(d);
      mpfr_ptr x = specialFPCValue(layout, d);
      const FPCClass c = fpcClassOfValue(x);
      const FPCClass want = d < 2 ? FPCClass::Zero : d < 4 ? FPCClass::Infinity : d == 4 ? FPCClass::NaN
                                                                                       : FPCClass::Regular;
      EXPECT_EQ(c, want);
      if (d < 4) {
        EXPECT_EQ(mpfr_signbit(x) != 0, d % 2 == 1);
      }
      if (d == 4) {
        EXPECT_EQ(mpfr_signbit(x), 0);
      }
      const std::optional<nomora::FPCWord> word = nomora::encodeFPC(layout, x, c);
      ASSERT_TRUE(word.has_value());
      EXPECT_EQ(word->code, nomora::fpcCodeOfClass(c));
      if (c == FPCClass::Regular) {
        const long e = encodedExponent(layout, x);
        EXPECT_GE(e, range.lo);
        EXPECT_LE(e, range.hi);
        mpfr_t back;
        mpfr_init2(back, 2);
        EXPECT_EQ(nomora::decodeFPC(layout, word->bits, word->code, back), FPCClass::Regular);
        EXPECT_TRUE(mpfr_equal_p(back, x));
        mpfr_clear(back);
      }
      EXPECT_TRUE(seen.insert(word->bits.get_str(2) + "/" + std::to_string(word->code)).second) << "a repeated value";
      NumValue::releaseMPFR(x);
    }
  }
  // Where the field has room: biased exponents 0 and 2^wEi - 1 lie just
  // outside the IEEE ones, and the largest IEEE number is among them.
  const FPCLayout single = FPCLayout::fpcIEEE(8, 23);
  mpfr_ptr under = specialFPCValue(single, 9), over = specialFPCValue(single, 10), largest = specialFPCValue(single, 7);
  EXPECT_EQ(encodedExponent(single, under), 0);
  EXPECT_EQ(encodedExponent(single, over), 255);
  EXPECT_EQ(mpfr_get_d(largest, MPFR_RNDN), 3.4028234663852886e38);
  for (mpfr_ptr x : {under, over, largest}) NumValue::releaseMPFR(x);
}

// Random values: regular ones within the drawn exponents, beyond the IEEE
// ones on both sides; zeros, infinities and NaN (sign 0) once in a while
// unless switched off; one sign when asked; near a first operand about
// half the time.
TEST(ArithforgeFPCVectors, RandomValuesStayInTheirExponents) {
  const FPCLayout layout = FPCLayout::fpcIEEE(5, 10);
  const FPCExponentRange range = fpcTestExponents(layout);
  EXPECT_EQ(range.lo, -15);
  EXPECT_EQ(range.hi, 46);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 7);
  std::srand(3);

  TestingOptions t;
  int classes[5] = {0, 0, 0, 0, 0};
  int below = 0, above = 0;
  for (int k = 0; k < 4000; ++k) {
    mpfr_ptr x = randomFPCValue(state, layout, t, nullptr);
    const FPCClass c = fpcClassOfValue(x);
    ++classes[static_cast<unsigned>(c)];
    if (c == FPCClass::NaN) {
      EXPECT_EQ(mpfr_signbit(x), 0);
    }
    if (c == FPCClass::Regular) {
      EXPECT_EQ(mpfr_get_prec(x), 11);
      const long e = encodedExponent(layout, x);
      ASSERT_GE(e, range.lo);
      ASSERT_LE(e, range.hi);
      below += e <= 0;
      above += e >= 31;
    }
    NumValue::releaseMPFR(x);
  }
  EXPECT_GT(below, 200);
  EXPECT_GT(above, 200);
  EXPECT_GT(classes[1], 10);  // NaN
  EXPECT_GT(classes[2], 10);  // zero
  EXPECT_GT(classes[4], 10);  // infinity

  t.genZero = t.genInf = t.genNaN = false;
  t.positiveStimuli = true;
  mpfr_ptr first = specialFPCValue(layout, 5);  // 1.0, biased 15
  int near = 0;
  for (int k = 0; k < 2000; ++k) {
    mpfr_ptr x = randomFPCValue(state, layout, t, first);
    ASSERT_EQ(fpcClassOfValue(x), FPCClass::Regular);
    EXPECT_GT(mpfr_sgn(x), 0);
    const long e = encodedExponent(layout, x);
    near += e >= 15 - 13 && e <= 15 + 13;
    NumValue::releaseMPFR(x);
  }
  NumValue::releaseMPFR(first);
  // Half the draws near, and 27 in 62 of the others by chance (uniform
  // draws alone would give about 870).
  EXPECT_GT(near, 1300);
  EXPECT_LT(near, 1560);
  gmp_randclear(state);
}

// The generators of a unit with two FPC numbers and a select: the special
// values of each number in every combination with the select's two
// values, the select varying fastest; every code the code of its number's
// value, in the special and the random vectors.
TEST(ArithforgeFPCVectors, GeneratorsGiveTheCodesOfTheirValues) {
  Ports ports;
  const PortSpecList in = {ports.ieee("a", 10, 23), ports.fixed("aExc", 3, 0, false), ports.ieee("b", 10, 23),
                           ports.fixed("bExc", 3, 0, false), ports.fixed("sel", 1, 0, false)};
  TestingOptions t;
  t.fpcInputs = {{0, 1}, {2, 3}};
  const int count = getSpecialCasesTestCount(in, t);
  ASSERT_EQ(count, kFPCSpecialValueCount * kFPCSpecialValueCount * 2);
  const FPCLayout layout = FPCLayout::fpcIEEE(8, 23);
  auto expectCodes = [](const std::vector<NumValue>& v) {
    for (std::size_t p : {0u, 2u})
      EXPECT_EQ(mpfr_get_ui(v[p + 1].fp, MPFR_RNDN), nomora::fpcCodeOfClass(fpcClassOfValue(v[p].fp)));
  };
  for (int i = 0; i < count; ++i) {
    OwnedValues v(in.size());
    generateSpecialCasesStimuli(v.values, in, t, i, count);
    SCOPED_TRACE(i);
    expectCodes(v.values);
    EXPECT_EQ(mpfr_get_ui(v.values[4].fp, MPFR_RNDN), static_cast<unsigned long>(i % 2));
    for (const auto& [port, d] : {std::pair{0, i / 2 / kFPCSpecialValueCount}, std::pair{2, i / 2 % kFPCSpecialValueCount}}) {
      mpfr_ptr want = specialFPCValue(layout, d);
      if (mpfr_nan_p(want))
        EXPECT_TRUE(mpfr_nan_p(v.values[port].fp));
      else
        EXPECT_TRUE(mpfr_equal_p(want, v.values[port].fp) && mpfr_signbit(want) == mpfr_signbit(v.values[port].fp));
      NumValue::releaseMPFR(want);
    }
    if (::testing::Test::HasFailure()) return;
  }
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 5);
  for (int k = 0; k < 500; ++k) {
    OwnedValues v(in.size());
    generateRandomStimuli(v.values, state, in, t);
    expectCodes(v.values);
    for (std::size_t p : {0u, 2u})
      if (fpcClassOfValue(v.values[p].fp) == FPCClass::Regular) (void)packFPCStimulus(v.values[p].fp, in[p]);
  }
  gmp_randclear(state);
}

// A stimulus line packs an FPC number with the bias of its origin, not as
// an IEEE word of its own widths: 1.0 of (10,23) has exponent 127.
TEST(ArithforgeFPCVectors, StimulusFieldsCarryTheFPCEncoding) {
  Ports ports;
  const PortSpecList in = {ports.ieee("a", 10, 23), ports.fixed("aExc", 3, 0, false)};
  TestingOptions t;
  t.noChanValid = true;
  OwnedValues v(2);
  v.values[0] = NumValue(NumValue::allocateMPFR(24));
  mpfr_set_d(v.values[0].fp, -1.0, MPFR_RNDN);
  v.values[1] = NumValue(NumValue::allocateMPFR(8));
  mpfr_set_ui(v.values[1].fp, 0, MPFR_RNDN);
  const std::string mantissa(23, '0');
  EXPECT_EQ(arithforge_test::streamText([&](std::FILE* s) { printToStimuliFileV(s, v.values, in, 1, 0, t, 1); }),
            " 1" + std::string("0111111111") + mantissa + "  000 \n");
  t.fpcInputs = {{0, 1}};
  EXPECT_EQ(arithforge_test::streamText([&](std::FILE* s) { printToStimuliFileV(s, v.values, in, 1, 0, t, 1); }),
            " 1" + std::string("0001111111") + mantissa + "  000 \n");
}

// The expected value of an FPC number: a regular value's encoding, the
// sign of a zero or an infinity over don't-cares, don't-cares for NaN and
// for a don't-care record; a value the format cannot hold is refused.
TEST(ArithforgeFPCVectors, ResponseFieldsWithDontCares) {
  Ports ports;
  const PortSpec q = ports.ieee("q", 7, 10);
  const std::string rest(17, '-');
  struct Row {
    const char* what;
    double value;
    int flag;
    std::string want;
  };
  for (const Row& row : {Row{"1.5", 1.5, 0, "0" + std::string("0001111") + "1000000000"},
                         Row{"2^-20 (biased -5)", std::ldexp(1.0, -20), 0, "0" + std::string("1111011") + "0000000000"},
                         Row{"+0", 0.0, 0, "0" + rest},
                         Row{"-0", -0.0, 0, "1" + rest},
                         Row{"-inf", -INFINITY, 0, "1" + rest},
                         Row{"NaN", NAN, 0, std::string(18, '-')},
                         Row{"don't-care", 1.5, 1, std::string(18, '-')}}) {
    SCOPED_TRACE(row.what);
    NumValue v(NumValue::allocateMPFR(11));
    mpfr_set_d(v.fp, row.value, MPFR_RNDN);
    v.flag = row.flag;
    EXPECT_EQ(arithforge_test::streamText([&](std::FILE* s) { printFPCResponseField(s, v, q); }), " " + row.want + " ");
    NumValue::releaseMPFR(v.fp);
  }
  NumValue far(NumValue::allocateMPFR(11));
  mpfr_set_d(far.fp, std::ldexp(1.0, 100), MPFR_RNDN);
  EXPECT_THROW(arithforge_test::streamText([&](std::FILE* s) { printFPCResponseField(s, far, q); }), TestVectorError);
  NumValue::releaseMPFR(far.fp);
}

// A faithful run lists the directed results of an FPC number as they are,
// beyond the IEEE exponents (an IEEE output would be fitted to infinity),
// and its code as many times as the number has alternatives.
TEST(ArithforgeFPCVectors, FaithfulListsKeepFPCExponents) {
  Ports ports;
  const PortSpecList out = {ports.ieee("q", 10, 23), ports.fixed("qExc", 3, 0, false)};
  TestingOptions t;
  t.errors = {2.0f, 2.0f};
  t.fpcOutputs = {{0, 1}};
  auto results = [](double number, unsigned code) {
    std::vector<NumValue> r(2);
    r[0] = NumValue(NumValue::allocateMPFR(24));
    mpfr_set_d(r[0].fp, number, MPFR_RNDN);
    r[1] = NumValue(NumValue::allocateMPFR(8));
    mpfr_set_ui(r[1].fp, code, MPFR_RNDN);
    return r;
  };
  const double big = std::ldexp(1.0, 200);
  std::vector<NumValue> rd = results(big, 0), ru = results(big, 0), rn = results(big, 0);
  std::vector<std::vector<NumValue>> lists;
  generateOutputsForBeyondFaithfulTesting(lists, out, rd, ru, rn, {24, 200}, t);
  ASSERT_EQ(lists.size(), 2u);
  ASSERT_EQ(lists[0].size(), 4u);
  ASSERT_EQ(lists[1].size(), 4u);
  EXPECT_EQ(mpfr_get_d(lists[0][0].fp, MPFR_RNDN), big);
  EXPECT_EQ(mpfr_get_d(lists[0][1].fp, MPFR_RNDN), big);
  EXPECT_LT(mpfr_get_d(lists[0][2].fp, MPFR_RNDN), big);
  EXPECT_GT(mpfr_get_d(lists[0][3].fp, MPFR_RNDN), big);
  for (const NumValue& code : lists[1]) EXPECT_EQ(mpfr_get_ui(code.fp, MPFR_RNDN), 0u);
  freeValueLists(lists);
  for (std::vector<NumValue>* v : {&rd, &ru, &rn}) freeValues(*v);
}

// The options the FPC values do not take, and pairs that are not FPC
// ports, are refused before anything is written.
TEST(ArithforgeFPCVectors, RefusedRuns) {
  Ports ports;
  const PortSpecList in = {ports.ieee("a", 10, 23), ports.fixed("aExc", 3, 0, false)};
  const PortSpecList out = {ports.ieee("q", 8, 23)};
  struct Row {
    const char* what;
    std::function<void(TestingOptions&)> set;
    std::string message;
  };
  const std::string prefix = "The test vectors of FPC ports take no ";
  for (const Row& row : {
           Row{"exhaustive", [](TestingOptions& t) { t.exhaustiveTests = true; }, prefix + "exhaustive values"},
           Row{"value range", [](TestingOptions& t) { t.valMin = simulation::MPZ(0L); t.valMax = simulation::MPZ(9L); },
               prefix + "value range"},
           Row{"exponent range", [](TestingOptions& t) { t.expMin = -2; t.expMax = 2; }, prefix + "exponent range"},
           Row{"subnormals", [](TestingOptions& t) { t.subnormals = true; }, prefix + "subnormal numbers"},
           Row{"injected", [](TestingOptions& t) { t.injectTestVector = true; }, prefix + "injected vector"},
           Row{"signed code", [](TestingOptions& t) { t.fpcInputs = {{0, 0}}; }, "Problem in test-bench: an FPC number"},
           Row{"code out of the list", [](TestingOptions& t) { t.fpcInputs = {{0, 5}}; }, "Problem in test-bench"},
       }) {
    SCOPED_TRACE(row.what);
    TestingOptions t;
    t.randomTests = true;
    t.testCount = 10;
    t.fpcInputs = {{0, 1}};
    row.set(t);
    try {
      checkTestVectorRun("topModel", in, out, t);
      ADD_FAILURE() << "not refused";
    } catch (const TestVectorError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
  // The field form needs base-2 digits where an output is an FPC number.
  const PortSpecList fpcOut = {ports.ieee("q", 10, 23), ports.fixed("qExc", 3, 0, false)};
  TestingOptions t;
  t.fpcOutputs = {{0, 1}};
  t.testOutputType = 2;
  EXPECT_THROW(checkTestVectorRun("topModel", {ports.ieee("a", 8, 23)}, fpcOut, t), TestVectorError);
  t.testOutputType = 0;
  EXPECT_NO_THROW(checkTestVectorRun("topModel", {ports.ieee("a", 8, 23)}, fpcOut, t));
  // An origin (2, 20): its exponent field cannot hold a cancellation.
  TestingOptions narrow;
  narrow.fpcInputs = {{0, 1}};
  EXPECT_THROW(checkTestVectorRun("topModel", {ports.ieee("a", 4, 20), ports.fixed("aExc", 3, 0, false)}, out, narrow),
               TestVectorError);
}

} // namespace
