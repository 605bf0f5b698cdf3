// Floating point to fixed point: every encoding of the small formats and
// seeded wide values under every rounding selection, against the exact
// value rounded by the selection and saturated, against the machine's
// std::round and std::trunc and against the core's own model; FPLib
// operands, the named edge cases, the options handed to the kernel, the
// restrictions, and the VHDL in GHDL.

#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fp_to_fxp.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

struct Conversion {
  Format x;  // IEEE or FPLib
  Format r;  // fixed point
  // 1 rounds to nearest with ties away from zero, 0 truncates toward zero, -1 leaves that choice
  // to a second one-bit input, and -2 tests the operand for non-zero.
  int rounding;
};

std::string describe(const Conversion& c) {
  return c.x.toString() + " -> " + c.r.toString() + " selection " + std::to_string(c.rounding);
}

// The lambda copies c, so the factory stays valid after the caller's Conversion is gone. The
// operand's encoding is not a constructor argument; it reaches the harness through the formats of
// inputsOf.
CoreHarness::CoreFactory toFixed(const Conversion& c) {
  return [c] {
    return new DMFPToFxP(static_cast<unsigned>(c.x.wE), static_cast<unsigned>(c.x.wF), c.r.w, c.r.f, c.r.s ? 1 : 0,
                         c.rounding);
  };
}

// The order is a contract with the code that drives the evaluator: the operand is input 0 and the
// rounding bit, present for selection -1 alone, is input 1.
std::vector<Format> inputsOf(const Conversion& c) {
  if (c.rounding == -1) return {c.x, Format::fixed(1, 0, false)};
  return {c.x};
}

// The reference of an IEEE operand (and the rounding input for selection
// -1): NaN and infinities saturate by their sign, subnormals read as zeros,
// the value is rounded by the selection onto the result's grid and clamped
// to its range; selection -2 tests for a non-zero input.
Pattern reference(const Pattern& ieee, int wE, int wF, const Format& r, int rounding, int roundInput) {
  const Fields fields = fieldsOf(ieee, wE, wF);
  const bool special = isNaN(ieee, wE, wF) || isInf(ieee, wE, wF);
  // Infinities and NaNs have no rational value; the 0 they get here has no effect, since the
  // branches below look at special first.
  const mpq_class v = special ? mpq_class(0) : valueOf(ieee, wE, wF, false);
  // This comes before any rounding or saturation because here a NaN or an infinity counts as
  // non-zero and gives 1, whatever its sign.
  if (rounding == -2) return Pattern((special || v != 0) ? 1 : 0);
  mpz_class integer;
  if (special) {
    // For an unsigned result the smallest integer is 0, so negative infinity and a NaN of sign 1
    // give 0 there; into (8,2,s) they give -128.
    integer = fields.negative ? fixedMinInteger(r) : fixedMaxInteger(r);
  } else {
    const int choice = rounding == -1 ? roundInput : rounding;
    // Rounding has to precede the clamp, since it can carry a value out of range: 31.875 into
    // (8,2,s) is 127.5 units, rounds away to 128 and is then clamped to 127.
    integer = clampToFormat(roundToGrid(v, r.f, choice == 0 ? Rounding::TowardZero : Rounding::NearestAway), r);
  }
  return fixedPatternOf(integer, r);
}

bool negativeNaN(const Pattern& ieee, int wE, int wF) {
  return isNaN(ieee, wE, wF) && fieldsOf(ieee, wE, wF).negative;
}

// Every vector: the datapath bit for bit the reference (an FPLib operand
// read as the IEEE encoding it was recoded from), and Exact against the
// model but for NaN of sign 1, where the model gives the largest value.
void checkToFixed(const Conversion& c, const std::vector<Pattern>& ieee) {
  SCOPED_TRACE(describe(c));
  const bool fplib = c.x.kind == Format::FPLIB;
  const int wE = c.x.wE, wF = c.x.wF;
  // vectors holds all that is checked on the datapath, modelled the part that is compared with the
  // model. source maps a vector back to its index in ieee, which differs from its own index once
  // selection -1 doubles the vectors.
  Vectors vectors, modelled;
  std::vector<std::size_t> source;
  for (std::size_t i = 0; i < ieee.size(); ++i) {
    const Pattern operand = fplib ? recodeToFPLib(ieee[i], wE, wF) : ieee[i];
    // Selection -1 yields two vectors per operand, so 256 encodings make 512 vectors. For the
    // other selections the single -1 stands for no rounding input and adds no value.
    for (int roundInput : c.rounding == -1 ? std::vector<int>{0, 1} : std::vector<int>{-1}) {
      std::vector<Pattern> v{operand};
      if (roundInput >= 0) v.push_back(Pattern(roundInput));
      if (!negativeNaN(ieee[i], wE, wF)) modelled.push_back(v);
      vectors.push_back(std::move(v));
      source.push_back(i);
    }
  }
  HarnessOptions options;
  options.comparisons = {Comparison::Exact()};
  CoreHarness harness(toFixed(c), inputsOf(c), {c.r}, options);
  // modelled can be empty, as for the edge row whose one operand is a NaN of sign 1; such a case
  // rests on the comparison with reference below.
  const HarnessReport report = harness.run(modelled);
  ASSERT_TRUE(report.passed()) << report.describe();
  mqx::Evaluator& ev = harness.evaluator();
  for (std::size_t k = 0; k < vectors.size(); ++k) {
    const std::vector<Pattern>& v = vectors[k];
    for (std::size_t i = 0; i < v.size(); ++i) ev.setInput(static_cast<int>(i), v[i].get());
    ev.evaluate();
    const int roundInput = v.size() > 1 ? static_cast<int>(mpz_get_si(v[1].get())) : -1;
    const Pattern want = reference(ieee[source[k]], wE, wF, c.r, c.rounding, roundInput);
    ASSERT_EQ(mpz_class(ev.output(0)), mpz_class(want.get()))
        << bitsText(ieee[source[k]], 1 + wE + wF) << " round " << roundInput << ": "
        << bitsText(Pattern(ev.output(0)), c.r.w) << " for " << bitsText(want, c.r.w);
  }
}

// ---------------------------------------------------------------- every encoding

struct EveryCase {
  int wE, wF;
  // For selection -2 the result is the one-bit unsigned format whatever s and width say.
  bool s;
  int rounding;
  int width;  // the one result width of the case, or 0 for every width of 1 to 12 bits
};

void PrintTo(const EveryCase& c, std::ostream* os) {
  *os << "ieee(" << c.wE << "," << c.wF << ") to " << (c.s ? "signed" : "unsigned") << ", selection " << c.rounding
      << ", width ";
  if (c.width == 0)
    *os << "1 to 12";
  else
    *os << c.width;
}

class NomoraFPToFxPEvery : public ::testing::TestWithParam<EveryCase> {};

// Fraction counts from below zero to beyond the width, each once.
std::vector<int> fractionCounts(int w) {
  std::vector<int> counts;
  // At w = 12 the counts are -3, 0, 6, 12 and 16; at w = 1 the half is 0 again and is dropped,
  // leaving -3, 0, 1 and 5. A count of -3 makes the last bit worth 8.
  for (int f : {-3, 0, w / 2, w, w + 4})
    if (std::find(counts.begin(), counts.end(), f) == counts.end()) counts.push_back(f);
  return counts;
}

// Every encoding into formats of 1 to 12 bits with every fraction count of
// fractionCounts (the zero test into its one bit). (3,2) and (4,3) take
// every width in one case; the 65,536 encodings of (5,10) take each width
// in a case of its own, so that CTest runs the widths in parallel.
TEST_P(NomoraFPToFxPEvery, EveryEncodingIntoOneToTwelveBits) {
  const EveryCase p = GetParam();
  const std::vector<Pattern> encodings = everyEncoding(p.wE, p.wF);
  if (p.rounding == -2) {
    checkToFixed({Format::ieee(p.wE, p.wF), Format::fixed(1, 0, false), -2}, encodings);
    return;
  }
  // Width 0 sweeps 1 to 12, which with the fraction counts makes 4 + 11 * 5 = 59 conversions in
  // one test; any other width runs the outer loop once.
  for (int w = p.width == 0 ? 1 : p.width; w <= (p.width == 0 ? 12 : p.width); ++w)
    for (int f : fractionCounts(w))
      checkToFixed({Format::ieee(p.wE, p.wF), Format::fixed(w, f, p.s), p.rounding}, encodings);
}

// The sweep yields 7 cases for (3,2), 7 for (4,3) and 73 for (5,10), which are six sign and
// selection pairs at twelve widths plus the zero test: 87 tests in all.
std::vector<EveryCase> everyCases() {
  std::vector<EveryCase> cases;
  for (auto [wE, wF] : {std::pair{3, 2}, std::pair{4, 3}, std::pair{5, 10}})
    for (bool s : {true, false})
      for (int rounding : {1, 0, -1, -2}) {
        // The zero test has one result format, unsigned, so a signed case would run the same
        // conversion a second time.
        if (rounding == -2 && s) continue;
        if (wE == 5 && rounding != -2) {
          for (int w = 1; w <= 12; ++w) cases.push_back({wE, wF, s, rounding, w});
        } else {
          cases.push_back({wE, wF, s, rounding, 0});
        }
      }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, NomoraFPToFxPEvery, ::testing::ValuesIn(everyCases()),
                         [](const ::testing::TestParamInfo<EveryCase>& info) {
                           const EveryCase& p = info.param;
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // wants them distinct, so a minus sign is spelled out and the width is
                           // added where it tells cases apart, as in
                           // 5_10_signed_selection_minus1_width7.
                           return std::to_string(p.wE) + "_" + std::to_string(p.wF) + (p.s ? "_signed" : "_unsigned") +
                                  "_selection" + (p.rounding < 0 ? "_minus" : "_") + std::to_string(std::abs(p.rounding)) +
                                  (p.width == 0 ? std::string() : "_width" + std::to_string(p.width));
                         });

// FPLib operands recoded from every (4,3) encoding give the IEEE path's
// values: their code decides zero, infinity and NaN.
TEST(NomoraFPToFxP, FPLibOperandsGiveTheIEEEValues) {
  const std::vector<Pattern> encodings = everyEncoding(4, 3);
  for (int rounding : {1, 0, -1})
    for (bool s : {true, false})
      for (int w : {1, 5, 9}) checkToFixed({Format::fplib(4, 3), Format::fixed(w, 3, s), rounding}, encodings);
  checkToFixed({Format::fplib(4, 3), Format::fixed(1, 0, false), -2}, encodings);
}

// ---------------------------------------------------------------- seeded values

struct SeededCase {
  int wE, wF, w, f;
  bool s;
  int rounding;
};

void PrintTo(const SeededCase& c, std::ostream* os) {
  *os << "ieee(" << c.wE << "," << c.wF << ") to " << Format::fixed(c.w, c.f, c.s).toString() << ", selection "
      << c.rounding;
}

class NomoraFPToFxPSeeded : public ::testing::TestWithParam<SeededCase> {};

// 100,000 seeded values with the special classes; the machine's std::round
// (selection 1) or std::trunc (0) of the in-range values scaled by 2^f
// agrees.
TEST_P(NomoraFPToFxPSeeded, SeededValuesAgainstTheMachine) {
  const SeededCase p = GetParam();
  const Conversion c{Format::ieee(p.wE, p.wF), Format::fixed(p.w, p.f, p.s), p.rounding};
  const Vectors seeded = seededVectors({c.x}, 100000, 104u + static_cast<unsigned>(p.w + p.wF));
  std::vector<Pattern> values;
  for (const std::vector<Pattern>& v : seeded) values.push_back(v[0]);
  checkToFixed(c, values);
  std::size_t compared = 0;
  for (const Pattern& bits : values) {
    // Infinities and NaNs have no integer to compare, and the core reads subnormals as zeros while
    // the machine keeps their value.
    if (isNaN(bits, p.wE, p.wF) || isInf(bits, p.wE, p.wF) || isSubnormal(bits, p.wE, p.wF)) continue;
    // An exponent width of 8 means single precision and anything else is read as double, so a new
    // row must use one of the two.
    const double x = p.wE == 8 ? static_cast<double>(floatOf(bits)) : doubleOf(bits);
    // Scaling by a power of two moves the exponent alone, so with the non-negative f of these rows
    // the product is exact or overflows to infinity.
    const double scaled = std::ldexp(x, p.f);
    // std::round takes ties away from zero, as selection 1 does: 2.5 gives 3 and -2.5 gives -3.
    const double integer = p.rounding == 0 ? std::trunc(scaled) : std::round(scaled);
    // This test must stand before the conversion below, since GMP cannot make an integer of an
    // infinity.
    if (!std::isfinite(integer)) continue;  // saturated
    // A value out of range shows by the clamp changing it; such values are left out here because
    // checkToFixed has already compared their saturation.
    const mpz_class got = clampToFormat(mpz_class(integer), c.r);
    if (got != mpz_class(integer)) continue;  // saturated
    const Pattern want = reference(bits, p.wE, p.wF, c.r, p.rounding, -1);
    ASSERT_EQ(mpz_class(fixedPatternOf(got, c.r).get()), mpz_class(want.get())) << x;
    ++compared;
  }
  EXPECT_GT(compared, 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, NomoraFPToFxPSeeded,
    ::testing::Values(SeededCase{8, 23, 16, 8, true, 1}, SeededCase{8, 23, 16, 0, false, 0},
                      SeededCase{8, 23, 32, 16, true, 0}, SeededCase{8, 23, 64, 40, true, 1},
                      SeededCase{11, 52, 16, 4, true, 0}, SeededCase{11, 52, 32, 0, false, 1},
                      SeededCase{11, 52, 64, 32, true, 1}, SeededCase{11, 52, 64, 10, false, 0}),
    [](const ::testing::TestParamInfo<SeededCase>& info) {
      const SeededCase& p = info.param;
      // f is not part of the name, so a new row that differs from another in f alone would give a
      // duplicate name, which GoogleTest rejects.
      return std::to_string(p.wE) + "_" + std::to_string(p.wF) + "_to_" + std::to_string(p.w) +
             (p.s ? "s" : "u") + "_selection" + std::to_string(p.rounding);
    });

// ---------------------------------------------------------------- named rows

TEST(NomoraFPToFxP, EdgeCases) {
  struct Row {
    const char* name;
    double x;
    Format r;
    int rounding;
    int roundInput;
    long want;  // the result's integer: value times 2^f
  };
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // One unit is 0.25 in both formats: s8 reaches from -32 to 31.75 (integers -128 to 127) and u8
  // from 0 to 63.75. So -0.3 is -1.2 units and gives -1 with either rounding, while 0.375 is 1.5
  // units and separates truncation, 1, from rounding, 2.
  const Format s8 = Format::fixed(8, 2, true), u8 = Format::fixed(8, 2, false);
  // For the formats with a negative f the unit is 2^-f. The largest finite single is just below
  // 2^128: at f = -130 that is under a quarter of a unit, at f = -129 just under half a unit, so
  // it gives 0 under either rounding.
  const std::vector<Row> rows{
      {"+NaN: the largest value", nan, s8, 1, -1, 127},
      {"-NaN signed: the most negative value", -nan, s8, 1, -1, -128},
      {"-NaN unsigned: 0", -nan, u8, 0, -1, 0},
      {"+infinity", inf, s8, 0, -1, 127},
      {"-infinity signed", -inf, s8, 1, -1, -128},
      {"-infinity unsigned", -inf, u8, 1, -1, 0},
      {"a negative value unsigned", -3.0, u8, 1, -1, 0},
      {"a small negative value unsigned", -0.125, u8, 1, -1, 0},
      {"below half a unit rounds to 0", 0.124, s8, 1, -1, 0},
      {"half a unit rounds away", 0.125, s8, 1, -1, 1},
      {"minus half a unit rounds away", -0.125, s8, 1, -1, -1},
      {"below one unit truncates to 0", 0.249, s8, 0, -1, 0},
      {"a negative value truncates toward zero", -0.3, s8, 0, -1, -1},
      {"rounding past the largest signed value", 31.875, s8, 1, -1, 127},
      {"the largest signed value itself", 31.75, s8, 1, -1, 127},
      {"the most negative value", -32.0, s8, 1, -1, -128},
      {"beyond the most negative value", -32.25, s8, 0, -1, -128},
      {"selection -1, input 0 truncates", -0.3, s8, -1, 0, -1},
      {"selection -1, input 1 rounds", -0.3, s8, -1, 1, -1},
      {"selection -1, input 0 truncates a tie", 0.375, s8, -1, 0, 1},
      {"selection -1, input 1 rounds a tie away", 0.375, s8, -1, 1, 2},
      {"selection -1 unsigned, input 1 rounds", 0.375, u8, -1, 1, 2},
      {"+0 under -2", 0.0, Format::fixed(1, 0, false), -2, -1, 1 - 1},
      {"-0 under -2", -0.0, Format::fixed(1, 0, false), -2, -1, 0},
      {"the smallest normal under -2", 0x1p-126, Format::fixed(1, 0, false), -2, -1, 1},
      {"NaN under -2", nan, Format::fixed(1, 0, false), -2, -1, 1},
      // The last output bit (2^200) above the largest finite input: the
      // infinities and NaNs still saturate, finite values give 0.
      {"+infinity below every output bit", inf, Format::fixed(8, -200, true), 1, -1, 127},
      {"-infinity below every output bit", -inf, Format::fixed(8, -200, true), 0, -1, -128},
      {"+NaN below every output bit", nan, Format::fixed(8, -200, true), 1, -1, 127},
      {"+infinity below every output bit, unsigned", inf, Format::fixed(8, -200, false), 1, -1, 255},
      {"-infinity below every output bit, unsigned", -inf, Format::fixed(8, -200, false), 0, -1, 0},
      {"the largest finite value below every output bit", 3.4028234663852886e38, Format::fixed(8, -200, true), 1, -1,
       0},
      {"+infinity at the first format past the bound", inf, Format::fixed(16, -130, true), 1, -1, 32767},
      {"the largest finite value at the last format within", 3.4028234663852886e38, Format::fixed(16, -129, true), 0,
       -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Conversion c{Format::ieee(8, 23), row.r, row.rounding};
    const Pattern x = patternOf(static_cast<float>(row.x));
    // This checks the row against reference and the model, with both rounding bits under selection
    // -1. The second harness below holds the core to the row's literal integer, which does not
    // depend on reference.
    checkToFixed(c, {x});
    CoreHarness harness(toFixed(c), inputsOf(c), {c.r});
    harness.evaluator().setInput(0, x.get());
    if (row.roundInput >= 0) harness.evaluator().setInput(1, Pattern(row.roundInput).get());
    harness.evaluator().evaluate();
    EXPECT_EQ(mpz_class(harness.evaluator().output(0)),
              mpz_class(fixedPatternOf(mpz_class(row.want), row.r).get()));
  }
  // Subnormals read as zeros.
  const Pattern subnormal = ieeePattern(8, 23, false, 0, mpz_class(12345));
  checkToFixed({Format::ieee(8, 23), Format::fixed(8, 2, true), 1}, {subnormal, ieeePattern(8, 23, true, 0, 1)});
  // A subnormal is far too small to reach half a unit of (8,2,s), so the conversion before gives 0
  // with or without flushing; the zero test is where flushing shows, as 0 instead of 1.
  checkToFixed({Format::ieee(8, 23), Format::fixed(1, 0, false), -2}, {subnormal});
}

// ---------------------------------------------------------------- options and restrictions

// A core that records the options decompose hands its kernel.
class RecordingToFixed : public DMFPToFxP {
public:
  using DMFPToFxP::DMFPToFxP;
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override {
    for (const vorsk::FunctionGenerationOption* o : options.mOptions) keys().push_back(static_cast<int>(o->getKey()));
    const auto* out = dynamic_cast<const vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFXPType>*>(
        options.getOption(vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE));
    const auto* rnd = dynamic_cast<const vorsk::FunctionGenerationOptionValue<int>*>(
        options.getOption(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE));
    // This assignment replaces what an earlier case left, and the selection is appended after it,
    // so the values read width, fraction, sign, selection. The test clears keys alone and relies
    // on this.
    if (out != nullptr) values() = {out->getValue().width, out->getValue().fraction, out->getValue().sign};
    if (rnd != nullptr) values().push_back(rnd->getValue());
    inputs() = static_cast<int>(is.size());
    DMFPToFxP::decomposeKernel(os, is, enable, options);
  }
  // The test holds no pointer to the core its factory makes, so the records are statics shared by
  // all instances. keys grows with each kernel call and must be cleared before a case.
  static std::vector<int>& keys() {
    static std::vector<int> k;
    return k;
  }
  static std::vector<int>& values() {
    static std::vector<int> v;
    return v;
  }
  static int& inputs() {
    static int n = 0;
    return n;
  }
};

TEST(NomoraFPToFxP, TheOptionsHandedToTheKernelInOrder) {
  struct Case {
    Format x;
    int rounding;
    std::vector<int> keys;
    int inputs;
  };
  // An FPLib operand puts the port option 8 ahead of the result format 10 and the selection 14;
  // selection -1 adds an input signal but no option.
  const std::vector<Case> cases{
      {Format::ieee(8, 23), 1, {10, 14}, 1},
      {Format::ieee(8, 23), -1, {10, 14}, 2},
      {Format::fplib(8, 23), 0, {8, 10, 14}, 1},
  };
  for (const Case& k : cases) {
    RecordingToFixed::keys().clear();
    const Format r = Format::fixed(16, 4, true);
    std::vector<Format> in{k.x};
    if (k.rounding == -1) in.push_back(Format::fixed(1, 0, false));
    CoreHarness harness([&] { return new RecordingToFixed(8, 23, 16, 4, 1, k.rounding); }, in, {r});
    EXPECT_EQ(RecordingToFixed::keys(), k.keys);
    EXPECT_EQ(RecordingToFixed::values(), (std::vector<int>{16, 4, 1, k.rounding}));
    EXPECT_EQ(RecordingToFixed::inputs(), k.inputs);
  }
  EXPECT_EQ(static_cast<int>(vorsk::FUNC_GEN_OPT_FPLIB_PORT), 8);
  EXPECT_EQ(static_cast<int>(vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE), 10);
  EXPECT_EQ(static_cast<int>(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE), 14);
}

// Selections above 1 would have the datapath and the model disagree; so
// would the zero test into a bit that does not read its pattern 1 as 1.
TEST(NomoraFPToFxP, SelectionsAboveOneAndOddZeroTestsAreRefused) {
  // The pattern 1 reads as -1 in (1,0,s), as 8 in (1,-3,u) and as 0.25 in (1,2,u); in (1,0,u) it
  // reads as 1.
  for (const Conversion& c : {Conversion{Format::ieee(8, 23), Format::fixed(1, 0, true), -2},
                              Conversion{Format::ieee(8, 23), Format::fixed(1, -3, false), -2},
                              Conversion{Format::ieee(8, 23), Format::fixed(1, 2, false), -2}}) {
    try {
      CoreHarness harness(toFixed(c), inputsOf(c), {c.r});
      ADD_FAILURE() << describe(c) << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      // Both kinds of refusal share one identifier, so the message text is what shows which
      // restriction was met.
      EXPECT_NE(e.getMessage().find("only (1,0,u) holds"), std::string::npos) << e.getMessage();
    }
  }
  for (int rounding : {2, 5}) {
    try {
      const Conversion c{Format::ieee(8, 23), Format::fixed(16, 4, true), rounding};
      CoreHarness harness(toFixed(c), inputsOf(c), {c.r});
      ADD_FAILURE() << rounding << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find("the rounding selection " + std::to_string(rounding)), std::string::npos)
          << e.getMessage();
    }
  }
}

class NomoraFPToFxPDeath : public ::testing::Test {
protected:
  // With this style the child process starts the test binary afresh and runs up to the death
  // statement, instead of continuing from a plain fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NomoraFPToFxPDeath, RestrictionsEndWithTheirTexts) {
  // These restrictions end the process with code 100 rather than throw, so they run in a child
  // process whose error output must contain the text. The one-bit formats refused above throw
  // instead.
  const Conversion wide{Format::ieee(8, 23), Format::fixed(2, 0, false), -2};
  EXPECT_EXIT({ CoreHarness harness(toFixed(wide), inputsOf(wide), {wide.r}); }, ::testing::ExitedWithCode(100),
              "cast to bool requires output to have a width of 1 bit");
  const Conversion below{Format::ieee(8, 23), Format::fixed(1, 0, false), -3};
  EXPECT_EXIT({ CoreHarness harness(toFixed(below), inputsOf(below), {below.r}); }, ::testing::ExitedWithCode(100),
              "cast to bool requires output to have a width of 1 bit");
  EXPECT_EXIT(
      {
        CoreHarness harness([] { return new DMFPToFxP(8, 23, 8, 0, 1, 1); }, {Format::fixed(8, 0, true)},
                            {Format::fixed(8, 0, true)});
      },
      ::testing::ExitedWithCode(100), "DMFPToFxP: input format unsupported");
  EXPECT_EXIT(
      {
        CoreHarness harness([] { return new DMFPToFxP(8, 23, 8, 0, 1, 1); }, {Format::ieee(8, 23)},
                            {Format::ieee(8, 23)});
      },
      ::testing::ExitedWithCode(100), "DMFPToFxP: output format unsupported");
}

// The two conversion kernels on a design-kit signal: they reach the model
// only through the builders, whose design-kit path is not built, so the
// first builder call ends with the layer's restriction naming it.
TEST_F(NomoraFPToFxPDeath, KernelsOnDesignKitSignalsEndWithTheBuildersRestriction) {
  // Both callers leave through std::exit inside the kernel callback. That does not unwind the
  // stack, so the design, model and wire made here are still alive while the kernel runs, and
  // nothing after the call is reached.
  auto onKitSignal = [](vorsk::Type* type, auto&& kernel) {
    vorsk::ContextMgr scope;
    vorsk::Design design;
    vorsk::Model* model = vorsk::Model::create(design, "kit");
    vorsk::Wire* wire = vorsk::Wire::create(*vorsk::Block::create(*model, "b"), "w");
    kernel(new vorsk::Signal(model, wire, type, "x", "kit"));
  };
  EXPECT_EXIT(
      {
        vorsk::FloatingPoint type(8, 23);
        onKitSignal(&type, [](vorsk::Signal* x) {
          vorsk::functionGenerationOptionOutFXPType out;
          out.width = 16;
          out.fraction = 4;
          out.sign = 1;
          vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFXPType> outOption(
              vorsk::FUNC_GEN_OPT_OUT_FXP_TYPE, out);
          vorsk::FunctionGenerationOptionValue<int> rounding(vorsk::FUNC_GEN_OPT_FPTOFXP_RND_TYPE, 1);
          vorsk::FunctionGenerationOptions options;
          // options holds pointers to outOption and rounding, so both must outlive the
          // decomposeKernel call. The order is the one recorded for an IEEE operand above: result
          // format, then selection.
          options.mOptions = {&outOption, &rounding};
          std::vector<vorsk::Signal*> os;
          DMFPToFxP().decomposeKernel(os, {x}, nullptr, options);
          // The exit status carries the result to the parent: 0 when the kernel returned with a
          // first output signal, 1 when it left none or a null one.
          std::exit(os.empty() || os[0] == nullptr ? 1 : 0);
        });
      },
      ::testing::ExitedWithCode(0), "");
  // The opposite direction, a (12,4,s) signal to single precision; the options hold the result
  // format alone, with no rounding selection.
  EXPECT_EXIT(
      {
        vorsk::FixedPoint type(12, 4, true);
        onKitSignal(&type, [](vorsk::Signal* x) {
          vorsk::functionGenerationOptionOutFPType out;
          out.exponentWidth = 8;
          out.fractionWidth = 23;
          vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType> outOption(
              vorsk::FUNC_GEN_OPT_OUT_FP_TYPE, out);
          vorsk::FunctionGenerationOptions options;
          options.mOptions = {&outOption};
          std::vector<vorsk::Signal*> os;
          DMFxPToFP().decomposeKernel(os, {x}, nullptr, options);
          std::exit(os.empty() || os[0] == nullptr ? 1 : 0);
        });
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- GHDL

TEST(NomoraFPToFxPGhdl, SingleToSignedSixteenBitsUnderSelectionMinusOne) {
  // Selection -1 is the variant with two input ports, so the rounding bit is simulated as well as
  // the operand.
  const Conversion c{Format::ieee(8, 23), Format::fixed(16, 6, true), -1};
  HarnessOptions options;
  options.comparisons = {Comparison::Exact()};
  CoreHarness harness(toFixed(c), inputsOf(c), {c.r}, at300MHz(options));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 2000, 104);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 2000);
}

} // namespace
