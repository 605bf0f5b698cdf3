// The conversion of IEEE signals to the FPLib encoding, evaluated over every
// encoding of small formats and seeded single-precision values, and the
// range-reduction builder's width rule and refusals (its unit is tested
// with the range-reduction core).

#include <cstdlib>
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "fp_builder_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"

namespace nomora_fplib_range_builder_test {

using mqx::Format;
using nomora_test::BuilderBench;
using nomora_test::KitBench;
using nomora_test::restrictionPattern;

// The FPLib code of an IEEE encoding, as the test classifies it: NaN over
// infinity over zero, a normal number otherwise; a subnormal is normal when
// subnormals are supported, else zero.
unsigned long expectedCode(unsigned long bits, int wE, int wF, bool subnormals) {
  // Both masks leave the sign bit out, so a value and its negation get the same code.
  const unsigned long fraction = bits & ((1UL << wF) - 1);
  const unsigned long exponent = (bits >> wF) & ((1UL << wE) - 1);
  // An all-ones exponent is settled first. With wE = 4 and wF = 3, 0x78 splits into exponent 15
  // and fraction 0 and gives 2, while 0x79 has fraction 1 and gives 3.
  if (exponent == (1UL << wE) - 1) return fraction ? 3 : 2;
  // The condition groups as (fraction && subnormals), so a true zero gives 0 with either flag and
  // only a nonzero fraction depends on it.
  if (exponent == 0) return fraction && subnormals ? 1 : 0;
  return 1;
}

// The flag goes both to the conversion and to expectedCode, so the two sides classify subnormals
// under the same setting.
struct Conversion {
  int wE, wF;
  bool flag;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Conversion.
void PrintTo(const Conversion& c, std::ostream* os) {
  *os << "(" << c.wE << "," << c.wF << ")" << (c.flag ? " with the flag" : "");
}

class FPLibConversion : public ::testing::TestWithParam<Conversion> {};

// The two small formats are 8 bits wide in total and run exhaustively; (8,23) is 32 bits wide and
// is sampled.
INSTANTIATE_TEST_SUITE_P(Formats, FPLibConversion,
                         ::testing::Values(Conversion{4, 3, false}, Conversion{4, 3, true}, Conversion{5, 2, false},
                                           Conversion{5, 2, true}, Conversion{8, 23, false}, Conversion{8, 23, true}),
                         [](const ::testing::TestParamInfo<Conversion>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs distinct names, so the flag becomes a word, as in
                           // "e4f3Subnormals".
                           return "e" + std::to_string(info.param.wE) + "f" + std::to_string(info.param.wF) +
                                  (info.param.flag ? "Subnormals" : "Flushed");
                         });

TEST_P(FPLibConversion, CodeAboveTheUnchangedBits) {
  const Conversion c = GetParam();
  BuilderBench b;
  vorsk::Signal* a = b.input("a", Format::ieee(c.wE, c.wF));
  vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
  vorsk::Signal* r = convertIEE754ToFPLib(a, enable, "asFPLib", c.flag);
  // An IEEE operand has to yield a new signal, unlike the FPLib operand further down, which is
  // handed back.
  ASSERT_NE(r, a);
  EXPECT_EQ(r->name(), "asFPLib");
  ASSERT_NE(dynamic_cast<vorsk::FPLib*>(r->getType()), nullptr);
  EXPECT_EQ(Format::of(r->getType()), Format::fplib(c.wE, c.wF));
  b.output("r", r);
  mqx::Evaluator& ev = b.make();
  // The enable is input 1, after the operand at input 0. It is set once and stays at one for every
  // pattern.
  ev.setInput(1, 1L);

  const int w = c.wE + c.wF + 1;
  std::vector<unsigned long> patterns;
  if (w <= 8) {
    for (unsigned long p = 0; p < (1UL << w); ++p) patterns.push_back(p);
  } else {
    // Seeded values with every class: zeros, subnormals, normals, the largest
    // finite values, infinities and NaNs of both signs.
    std::mt19937_64 random(53);
    // The fixed seed repeats the same patterns on each run, and the mask keeps the low w bits,
    // which needs w below the width of unsigned long.
    for (int i = 0; i < 3000; ++i) patterns.push_back(random() & ((1UL << w) - 1));
    // These constants are single-precision encodings without their sign, so this branch fits only
    // (8,23). Another wide format would need its own list.
    for (unsigned long sign : {0UL, 1UL << (w - 1)})
      for (unsigned long special : {0x0UL, 0x1UL, 0x7fffffUL, 0x800000UL, 0x7f7fffffUL, 0x7f800000UL, 0x7f800001UL,
                                    0x7fc00000UL, 0x7fffffffUL})
        patterns.push_back(sign | special);
  }
  for (unsigned long p : patterns) {
    ev.setInput(0, static_cast<long>(p));
    ev.evaluate();
    const mpz_class got(ev.output(0));
    // The two-bit code sits directly above the w unchanged bits. For (4,3) without the flag, 0x78
    // has code 2, so the result is (2 << 8) | 0x78 = 0x278.
    const mpz_class expected = (mpz_class(expectedCode(p, c.wE, c.wF, c.flag)) << w) | mpz_class(p);
    ASSERT_EQ(got, expected) << "encoding " << std::hex << p;
  }
}

TEST(FPLibConversion, AnFPLibOperandComesBackItself) {
  BuilderBench b;
  vorsk::Signal* a = b.input("a", Format::fplib(8, 23));
  // Both counts are taken after the input exists, so equality at the end shows that neither call
  // added a unit or a signal.
  const std::size_t units = b.model->GetFuncUnits().size();
  const std::size_t signals = SignalManager::createdSignals.size();
  EXPECT_EQ(convertIEE754ToFPLib(a, nullptr, "same", false), a);
  EXPECT_EQ(convertIEE754ToFPLib(a, nullptr, "same", true), a);
  EXPECT_EQ(b.model->GetFuncUnits().size(), units);
  EXPECT_EQ(SignalManager::createdSignals.size(), signals);
}

// ---------------------------------------------------------------- range reduction

// 2 wF + 7 + G with G = wE + 9 guard bits.
TEST(RangeReduction, FractionWidthOfTheFormat) {
  // For (8,23), G is 17 and the width is 46 + 7 + 17 = 70. The rows (5,10) and (6,10) differ only
  // in wE, which adds one bit.
  const std::vector<std::tuple<int, int, int>> rows = {{5, 10, 41}, {6, 10, 42}, {8, 23, 70}, {11, 52, 131}, {4, 3, 26}};
  for (const auto& [wE, wF, width] : rows)
    EXPECT_EQ(rangeReductionFractionWidth(wE, wF), width) << "(" << wE << "," << wF << ")";
}

// ---------------------------------------------------------------- refusals

class OperandBuilderRefusals : public ::testing::Test {
protected:
  // The threadsafe style runs the test binary afresh for each death test instead of continuing
  // from a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OperandBuilderRefusals, ConversionAndRangeReduction) {
  // Each statement runs in a child process and must end it with the given exit code and matching
  // error output; a statement that simply returns fails the test.
  EXPECT_EXIT(
      {
        BuilderBench b;
        convertIEE754ToFPLib(b.input("a", Format::fixed(8, 0, false)), nullptr, "r", false);
      },
      ::testing::ExitedWithCode(100), restrictionPattern("'fpA'", "convertIEE754ToFPLib"));
  EXPECT_EXIT(convertIEE754ToFPLib(nullptr, nullptr, "r", false), ::testing::ExitedWithCode(100),
              restrictionPattern("convertIEE754ToFPLib: no operand was given", "convertIEE754ToFPLib"));
  // On a design-kit operand the layer's builders place kit blocks.
  EXPECT_EXIT(
      {
        KitBench k;
        std::exit(convertIEE754ToFPLib(k.signal("a", Format::ieee(8, 23)), nullptr, "r", true) == nullptr ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");

  EXPECT_EXIT(
      {
        KitBench k;
        fpRangeReduction(k.looseSignal("x", Format::ieee(8, 23)), nullptr, "r");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("(an!=NULL) ^ (aw!=NULL)", "fpRangeReduction"));
  // This signal is built with null for its model, and an exclusive or also fails when neither side
  // is set.
  EXPECT_EXIT(
      {
        vorsk::FloatingPoint type(8, 23);
        vorsk::Signal loose(nullptr, nullptr, &type, "x", "x");
        fpRangeReduction(&loose, nullptr, "r");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("(m!=NULL) ^ (mVORSK!=NULL)", "fpRangeReduction"));
  EXPECT_EXIT(
      {
        BuilderBench b;
        fpRangeReduction(b.input("x", Format::fixed(24, 20, true)), nullptr, "r");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("fpRangeReduction: the argument 'x' is not floating point",
                                                         "fpRangeReduction"));
  EXPECT_EXIT(fpRangeReduction(nullptr, nullptr, "r"), ::testing::ExitedWithCode(100),
              restrictionPattern("fpRangeReduction: no argument was given", "fpRangeReduction"));
}

} // namespace nomora_fplib_range_builder_test
