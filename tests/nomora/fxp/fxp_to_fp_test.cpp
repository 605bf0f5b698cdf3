// Fixed point to floating point: every input of the small formats and
// seeded wide inputs against the exact value rounded once (ties away,
// flushed) and against the machine's float and double, the constant path
// of one- and two-bit inputs, the kernel called on its own with its checks,
// and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <mpfr.h>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// The harness comparison is only the first check: checkToFloat goes on to demand the reference bit
// for bit, so a result that merely passes as Faithful can still fail there.
HarnessOptions faithful() {
  HarnessOptions options;
  options.comparisons = {Comparison::Faithful()};
  return options;
}

// The core is constructed without widths, so this one factory serves each pair of port formats
// that a test hands to the harness. Each call gives a new core.
CoreHarness::CoreFactory toFloat() {
  return [] { return new DMFxPToFP(); };
}

// The reference of one input: its exact value rounded once with ties away
// and flushed, a zero taking the input's sign.
Pattern reference(const Pattern& bits, const Format& x, int wE, int wF) {
  // The value is held as an exact rational, so the only rounding in the reference is the one on
  // the way out.
  const mpq_class v = fixedValue(bits, x);
  // The sign is passed separately because a rational zero has none. The top bit counts as a sign
  // only for a signed format: the pattern 11 in two bits is -1 when signed but 3 when unsigned.
  return roundRationalAway(v, x.s && mpz_tstbit(bits.get(), static_cast<mp_bitcnt_t>(x.w - 1)) != 0, wE, wF);
}

// The datapath Faithful to Function through the harness, and bit for bit
// the reference (recoded for an FPLib output).
void checkToFloat(const Format& x, const Format& r, const Vectors& vectors) {
  // The formats go into the trace because one test calls this helper for many pairs, and the bits
  // in a failure message do not name them.
  SCOPED_TRACE(x.toString() + " -> " + r.toString());
  CoreHarness harness(toFloat(), {x}, {r}, faithful());
  const HarnessReport report = harness.run(vectors);
  // A failed ASSERT returns from this helper only, so the calling test still goes on to its next
  // format.
  ASSERT_TRUE(report.passed()) << report.describe();
  mqx::Evaluator& ev = harness.evaluator();
  const bool fplib = r.kind == Format::FPLIB;
  // The second pass reuses the harness's own netlist: each vector is set, evaluated and read back
  // before the next one, so the output always belongs to the input just set.
  for (const std::vector<Pattern>& v : vectors) {
    ev.setInput(0, v[0].get());
    ev.evaluate();
    Pattern want = reference(v[0], x, r.wE, r.wF);
    // Rounding happens in the IEEE layout first and the recoding follows, so both output kinds
    // share one rounding rule. The width printed on failure comes from r, which knows which kind
    // it is.
    if (fplib) want = recodeToFPLib(want, r.wE, r.wF);
    ASSERT_EQ(mpz_class(ev.output(0)), mpz_class(want.get()))
        << fixedValue(v[0], x) << ": " << bitsText(Pattern(ev.output(0)), r.width()) << " for "
        << bitsText(want, r.width());
  }
}

// ---------------------------------------------------------------- every input

struct Target {
  // Exponent and fraction width of the result; s is the signedness of the inputs, not of the
  // result.
  int wE, wF;
  bool s;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so it must stay in the namespace of the struct.
void PrintTo(const Target& t, std::ostream* os) {
  *os << (t.s ? "signed" : "unsigned") << " inputs to ieee(" << t.wE << "," << t.wF << ")";
}

class NomoraFxPToFPEvery : public ::testing::TestWithParam<Target> {};

// Every input of 1 to 12 bits, fraction counts from below zero to beyond the
// width; (4,3) and (5,10) cover wF < w - 1, wF = w - 1 and wF >= w.
TEST_P(NomoraFxPToFPEvery, EveryInputOfOneToTwelveBits) {
  const Target t = GetParam();
  // The twelve widths have 2 + 4 + ... + 4096 = 8190 patterns, and with five fraction counts a
  // target sees 40,950 inputs. At w = 1, w / 2 is 0, so that format simply runs twice.
  for (int w = 1; w <= 12; ++w)
    for (int f : {-3, 0, w / 2, w, w + 4}) {
      // The value is the integer times 2^-f, so f = -3 multiplies it by 8 and f = w + 4 puts it
      // well below one.
      const Format x = Format::fixed(w, f, t.s);
      checkToFloat(x, Format::ieee(t.wE, t.wF), single(everyPattern(x)));
    }
}
// The (8,23) targets hold each of these inputs exactly, as 12 bits fit into 24 bits of
// significand; the rounding cases come from the two smaller formats.
INSTANTIATE_TEST_SUITE_P(Formats, NomoraFxPToFPEvery,
                         ::testing::Values(Target{4, 3, true}, Target{4, 3, false}, Target{5, 10, true},
                                           Target{5, 10, false}, Target{8, 23, true}, Target{8, 23, false}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique, hence the signedness at the end, as in
                           // 4_3_signed.
                           return std::to_string(info.param.wE) + "_" + std::to_string(info.param.wF) +
                                  (info.param.s ? "_signed" : "_unsigned");
                         });

// ---------------------------------------------------------------- the model

// Function rounds as the datapath does: to nearest, a midpoint away from
// zero, in whichever rounding mode it is asked for.
TEST(NomoraFxPToFPModel, RoundsMidpointsAwayFromZeroInEveryMode) {
  struct Row {
    double in, out;
  };
  // Three bits of precision: 9 lies midway between 8 and 10, 13 between 12
  // and 14, 11 between 10 and 12.
  const std::vector<Row> rows = {{9, 10},    {-9, -10}, {13, 14}, {-13, -14}, {11, 12},
                                 {10, 10},   {9.5, 10}, {8.5, 8}, {-8.5, -8}, {0, 0}};
  // Two fraction bits and the leading one make the three bits of precision that are asked of
  // Function below.
  DMFxPToFP core(5, 2);
  // The modes must make no difference: plain rounding towards zero would turn 9 into 8, yet the
  // row expects 10 in that mode too.
  for (const mpfr_rnd_t mode : {MPFR_RNDN, MPFR_RNDZ, MPFR_RNDD, MPFR_RNDU})
    for (const Row& row : rows) {
      std::vector<NumValue> in, out;
      // Eight bits hold each input exactly (9.5 is 1001.1 in binary), so the set below does not
      // round and the only rounding is that of Function.
      in.emplace_back(NumValue::allocateMPFR(8));
      mpfr_set_d(in[0].fp, row.in, MPFR_RNDN);
      core.Function(out, in, {3}, {mode}, false);
      // The output vector goes in empty, so Function itself has to append the one result. This is
      // an ASSERT because the lines below index it.
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(mpfr_get_prec(out[0].fp), 3);
      EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), row.out) << row.in << " in mode " << mpfr_print_rnd_mode(mode);
      // The caller frees both numbers, the one it allocated and the one Function appended.
      NumValue::releaseMPFR(out[0].fp);
      NumValue::releaseMPFR(in[0].fp);
    }
}

// ---------------------------------------------------------------- seeded inputs

struct Seeded {
  // Width, fraction count and signedness of the input, then exponent and fraction width of the
  // result.
  int w, f;
  bool s;
  int wE, wF;
};

void PrintTo(const Seeded& c, std::ostream* os) {
  *os << Format::fixed(c.w, c.f, c.s).toString() << " to ieee(" << c.wE << "," << c.wF << ")";
}

class NomoraFxPToFPSeeded : public ::testing::TestWithParam<Seeded> {};

// 100,000 seeded inputs with the extremes; beside the reference, the
// machine's float or double of the integer scaled by 2^-f agrees on every
// input that is no tie and gives a normal result.
TEST_P(NomoraFxPToFPSeeded, SeededInputsAgainstTheMachine) {
  const Seeded p = GetParam();
  const Format x = Format::fixed(p.w, p.f, p.s), r = Format::ieee(p.wE, p.wF);
  // The seed depends only on the row, so each run repeats the same inputs: 32 bits into single
  // precision gives 103 + 32 + 23 = 158.
  const Vectors vectors = seededFixedVectors({x}, 100000, 103u + static_cast<unsigned>(p.w + p.wF));
  checkToFloat(x, r, vectors);
  std::size_t compared = 0;
  for (const std::vector<Pattern>& v : vectors) {
    const mpq_class value = fixedValue(v[0], x);
    const Pattern want = reference(v[0], x, p.wE, p.wF);
    // An infinity has no rational value for the tie check further down, and a zero is no normal
    // result, so neither is compared with the machine.
    if (isZero(want, p.wE, p.wF) || isInf(want, p.wE, p.wF)) continue;
    // Multiplying by 2^f undoes the scaling and gives back the raw integer: with f = 8, the value
    // 1.5 becomes 384. A negative f is written as a fraction, because a shift by a negative count
    // is not defined.
    mpz_class integer = mpz_class(value * (mpq_class(1) * (p.f >= 0 ? mpq_class(mpz_class(1) << p.f)
                                                                      : mpq_class(1, mpz_class(1) << -p.f))));
    // The integer in the machine's 64-bit type of its signedness, then one
    // rounding into float or double, then an exact scaling.
    const double asDouble = p.s ? static_cast<double>(static_cast<long long>(mpz_get_si(integer.get_mpz_t())))
                                : static_cast<double>(static_cast<unsigned long long>(mpz_get_ui(integer.get_mpz_t())));
    // The float is made from the integer itself and not from asDouble, which would round twice.
    // The integer 2^60 + 2^36 + 1 lies just above a float midpoint and goes up, but a double drops
    // the 1, and the tie left over would go down to the even 2^60.
    const float asFloat = p.s ? static_cast<float>(static_cast<long long>(mpz_get_si(integer.get_mpz_t())))
                              : static_cast<float>(static_cast<unsigned long long>(mpz_get_ui(integer.get_mpz_t())));
    Pattern machine;
    if (p.wE == 8) {
      // Scaling by a power of two changes only the exponent, so it adds no second rounding as long
      // as the result stays normal.
      const float m = std::ldexp(asFloat, -p.f);
      // The reference flushes subnormal results while the machine keeps them, so only normal ones
      // can be compared.
      if (!std::isnormal(m)) continue;
      machine = patternOf(m);
    } else {
      const double m = std::ldexp(asDouble, -p.f);
      if (!std::isnormal(m)) continue;
      machine = patternOf(m);
    }
    // Patterns are compared as integers, which is a comparison of all bits, the sign included.
    if (mpz_class(machine.get()) == mpz_class(want.get())) {
      ++compared;
      continue;
    }
    // Both round to nearest: they differ only on a tie.
    const mpq_class m = valueOf(machine, p.wE, p.wF, true), a = valueOf(want, p.wE, p.wF, true);
    // Equal distance from the exact value proves a tie, which the machine gives to the even
    // neighbour and the reference to the one further from zero. At 16777217 the machine gives
    // 16777216 and the reference 16777218, both off by 1.
    ASSERT_EQ(abs(value - m), abs(value - a)) << value << ": no tie, yet the machine gives " << m << " for " << a;
  }
  // Without a minimum, a loop that skipped nearly everything would still pass.
  EXPECT_GT(compared, 90000u);
}

// Widths end at 64 because the machine side goes through 64-bit integers. The 32-bit row into
// (11,52) never rounds, as 53 bits of significand hold it.
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPToFPSeeded,
                         ::testing::Values(Seeded{32, 8, true, 8, 23}, Seeded{32, 0, false, 8, 23},
                                           Seeded{32, 16, true, 11, 52}, Seeded{64, 20, true, 8, 23},
                                           Seeded{64, 32, true, 11, 52}, Seeded{64, 0, false, 11, 52}),
                         [](const ::testing::TestParamInfo<Seeded>& info) {
                           // The fraction count is not part of the name, so two rows that differ
                           // only in f would collide.
                           return std::to_string(info.param.w) + (info.param.s ? "s" : "u") + "_to_" +
                                  std::to_string(info.param.wE) + "_" + std::to_string(info.param.wF);
                         });

// ---------------------------------------------------------------- named rows

TEST(NomoraFxPToFP, EdgeCases) {
  struct Row {
    const char* name;
    Format x, r;
    // The integer before scaling, negative for a signed input whose top bit is set; the value is
    // this times 2^-f.
    long input;
    const char* bits;  // sign, exponent, fraction
  };
  // Worked rows: -1 with f = 12 is -2^-12, below the smallest normal 2^-6 of (4,3), and gives -0.
  // 15 with two fraction bits lies midway between 14 and 16, goes to 16 and raises the exponent
  // field from 18 to 19. 3 with f = -12 is 12288, above the largest finite value 240, and gives
  // infinity.
  const std::vector<Row> rows{
      {"zero gives +0", Format::fixed(8, 3, true), Format::ieee(4, 3), 0, "0 0000 000"},
      {"a negative input that underflows gives -0", Format::fixed(8, 12, true), Format::ieee(4, 3), -1, "1 0000 000"},
      {"a positive input that underflows gives +0", Format::fixed(8, 12, true), Format::ieee(4, 3), 1, "0 0000 000"},
      {"overflow at small wE gives +infinity", Format::fixed(12, 0, true), Format::ieee(4, 3), 2047, "0 1111 000"},
      {"overflow gives -infinity", Format::fixed(12, 0, true), Format::ieee(4, 3), -2048, "1 1111 000"},
      {"the most negative input", Format::fixed(8, 0, true), Format::ieee(5, 10), -128, "1 10110 0000000000"},
      {"a tie rounds away: 9 into 3 bits", Format::fixed(8, 0, false), Format::ieee(5, 2), 9, "0 10010 01"},
      {"a carry into the exponent: 15 into 2 bits", Format::fixed(8, 0, false), Format::ieee(5, 2), 15,
       "0 10011 00"},
      {"signed 2-bit 0: +0", Format::fixed(2, 0, true), Format::ieee(4, 3), 0, "0 0000 000"},
      {"signed 2-bit 1: +1", Format::fixed(2, 0, true), Format::ieee(4, 3), 1, "0 0111 000"},
      {"signed 2-bit 2: -2", Format::fixed(2, 0, true), Format::ieee(4, 3), -2, "1 1000 000"},
      {"signed 2-bit 3: -1", Format::fixed(2, 0, true), Format::ieee(4, 3), -1, "1 0111 000"},
      {"unsigned 2-bit 3: 3", Format::fixed(2, 0, false), Format::ieee(4, 3), 3, "0 1000 100"},
      {"1-bit signed 1: -1", Format::fixed(1, 0, true), Format::ieee(4, 3), -1, "1 0111 000"},
      {"constant path beyond the exponent range: -0", Format::fixed(2, 12, true), Format::ieee(4, 3), -1,
       "1 0000 000"},
      {"constant path beyond the exponent range: +infinity", Format::fixed(2, -12, false), Format::ieee(4, 3), 3,
       "0 1111 000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text;
    // The spaces only separate the fields for the reader; bitsText is compared with the bare
    // digits.
    for (const char* c = row.bits; *c != 0; ++c)
      if (*c != ' ') text += *c;
    const Pattern input = fixedPatternOf(mpz_class(row.input), row.x);
    checkToFloat(row.x, row.r, {{input}});
    // The written bits are checked apart from checkToFloat, so a mistake in the computed reference
    // cannot hide one in the core.
    CoreHarness harness(toFloat(), {row.x}, {row.r}, faithful());
    harness.evaluator().setInput(0, input.get());
    harness.evaluator().evaluate();
    EXPECT_EQ(bitsText(Pattern(harness.evaluator().output(0)), row.r.width()), text);
  }
}

// An FPLib output on the constant path gets each word's exception code;
// the general path refuses it.
TEST(NomoraFxPToFP, FPLibOutputsOfTheConstantPath) {
  for (bool s : {false, true})
    for (int w : {1, 2})
      for (int f : {-12, 0, 1, 12}) {
        // With (4,3), f = 12 sends each nonzero input below 2^-6 and f = -12 sends it to 4096 or
        // more, so the zero and infinity codes appear beside those of normal numbers.
        const Format x = Format::fixed(w, f, s);
        checkToFloat(x, Format::fplib(4, 3), single(everyPattern(x)));
      }
}

// ---------------------------------------------------------------- the kernel on its own

// A model with one fixed-point input signal for the kernel.
struct KernelBench {
  // Declared before the model, which takes its address: members are built in this order and
  // destroyed in reverse, so the options outlive the model.
  CModelOptions options{true};
  CModel model{&options, "kernel"};
  // The bench owns the type; the port is given only the raw pointer.
  std::unique_ptr<vorsk::Type> type;
  vorsk::Signal* x = nullptr;
  vorsk::functionGenerationOptionOutFPType outType;
  std::unique_ptr<vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType>> outOption;
  // This option carries no value; its presence alone asks for the FPLib word.
  vorsk::FunctionGenerationOption fplibOption{vorsk::FUNC_GEN_OPT_FPLIB_PORT};

  KernelBench(const Format& in, int wE, int wF) : type(in.newType()) {
    x = model.AddInputPort("x", type.get());
    outType.exponentWidth = wE;
    outType.fractionWidth = wF;
    // Built in the body and not in the initializer list, since it is constructed from outType,
    // whose widths are set just above.
    outOption = std::make_unique<vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType>>(
        vorsk::FUNC_GEN_OPT_OUT_FP_TYPE, outType);
  }
  // The created signals are cleared for the whole process and before the members go, while the
  // model and the type still exist. A test must therefore be done with the signals of one bench
  // when it ends.
  ~KernelBench() { SignalManager::clearCreatedSignals(); }
};

TEST(NomoraFxPToFP, TheKernelReadsItsInputAndOptionsAndAppendsOneResult) {
  // Width 2 takes the constant path and width 12 the general one; both must leave the same kind of
  // result.
  for (int w : {2, 12}) {
    KernelBench b(Format::fixed(w, 3, true), 5, 10);
    // The widths (1,1) are deliberately not those of the option, so finding 5 and 10 in the core
    // afterwards shows that the kernel took them from the option.
    DMFxPToFP core(1, 1);
    vorsk::FunctionGenerationOptions options;
    options.mOptions.push_back(b.outOption.get());
    // One signal is already in the list, so appending can be told from overwriting.
    std::vector<vorsk::Signal*> os{b.x};
    core.decomposeKernel(os, {b.x}, nullptr, options);
    ASSERT_EQ(os.size(), 2u) << "one result appended";
    EXPECT_EQ(Format::of(os[1]->getType()), Format::ieee(5, 10));
    EXPECT_EQ(core.m_w, w);
    EXPECT_EQ(core.m_f, 3);
    EXPECT_TRUE(core.m_signed);
    EXPECT_EQ(core.m_wE, 5u);
    EXPECT_EQ(core.m_wF, 10u);
  }
  // Key 8 on the constant path: an FPLib word.
  KernelBench b(Format::fixed(2, 0, false), 5, 10);
  DMFxPToFP core;
  vorsk::FunctionGenerationOptions options;
  options.mOptions.push_back(&b.fplibOption);
  options.mOptions.push_back(b.outOption.get());
  std::vector<vorsk::Signal*> os;
  core.decomposeKernel(os, {b.x}, nullptr, options);
  ASSERT_EQ(os.size(), 1u);
  EXPECT_EQ(Format::of(os[0]->getType()), Format::fplib(5, 10));
}

class NomoraFxPToFPDeath : public ::testing::Test {
protected:
  // The threadsafe style starts the test program afresh for each child instead of carrying on in a
  // forked copy.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NomoraFxPToFPDeath, TheKernelsChecksEndWithTheirTexts) {
  // Each statement below runs in a child process that ends with code 100, so the core in this
  // process stays as built and can serve all of them.
  DMFxPToFP core;
  // The text is a regular expression matched against the child's error output, hence the escaped
  // dots and parentheses. Two inputs break the check for exactly one.
  EXPECT_EXIT(
      {
        KernelBench b(Format::fixed(8, 0, true), 5, 10);
        vorsk::FunctionGenerationOptions options;
        options.mOptions.push_back(b.outOption.get());
        std::vector<vorsk::Signal*> os;
        core.decomposeKernel(os, {b.x, b.x}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), "is\\.size\\(\\)==1");
  EXPECT_EXIT(
      {
        KernelBench b(Format::ieee(5, 10), 5, 10);
        vorsk::FunctionGenerationOptions options;
        options.mOptions.push_back(b.outOption.get());
        std::vector<vorsk::Signal*> os;
        core.decomposeKernel(os, {b.x}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), "DMFxPToFP decompose kernel only accepts fixed point inputs");
  EXPECT_EXIT(
      {
        KernelBench b(Format::fixed(8, 0, true), 5, 10);
        vorsk::FunctionGenerationOptions options;
        std::vector<vorsk::Signal*> os;
        core.decomposeKernel(os, {b.x}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), "genOp\\.isOptionValid\\(FUNC_GEN_OPT_OUT_FP_TYPE\\)");
  // The key is present but the object is the plain option without a value, so the check of the key
  // passes and the one of the value ends the run.
  EXPECT_EXIT(
      {
        KernelBench b(Format::fixed(8, 0, true), 5, 10);
        vorsk::FunctionGenerationOption bare(vorsk::FUNC_GEN_OPT_OUT_FP_TYPE);
        vorsk::FunctionGenerationOptions options;
        options.mOptions.push_back(&bare);
        std::vector<vorsk::Signal*> os;
        core.decomposeKernel(os, {b.x}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), "fpTypeOptVal!=NULL");
  // Eight bits lead into the general path; the same two options are accepted for the 2-bit input
  // in the kernel test above.
  EXPECT_EXIT(
      {
        KernelBench b(Format::fixed(8, 0, true), 5, 10);
        vorsk::FunctionGenerationOptions options;
        options.mOptions.push_back(&b.fplibOption);
        options.mOptions.push_back(b.outOption.get());
        std::vector<vorsk::Signal*> os;
        core.decomposeKernel(os, {b.x}, nullptr, options);
      },
      ::testing::ExitedWithCode(100),
      "Error in fixed-to-floating point; output type of FPLib is not yet supported for the general branch");
  // Constructing the harness is enough to be refused; no vector is run.
  EXPECT_EXIT({ CoreHarness harness(toFloat(), {Format::ieee(5, 10)}, {Format::ieee(8, 23)}); },
              ::testing::ExitedWithCode(100), "DMFxPToFP: input format unsupported");
  EXPECT_EXIT({ CoreHarness harness(toFloat(), {Format::fixed(8, 0, true)}, {Format::fixed(8, 0, true)}); },
              ::testing::ExitedWithCode(100), "DMFxPToFP: output format unsupported");
}

// ---------------------------------------------------------------- GHDL

TEST(NomoraFxPToFPGhdl, SixteenBitSignedToSingle) {
  // Sixteen bits fit into the 24-bit significand, so each expected result is exact.
  CoreHarness harness(toFloat(), {Format::fixed(16, 6, true)}, {Format::ieee(8, 23)}, at300MHz(faithful()));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 103);
  EXPECT_TRUE(run.passed()) << run.describe();
  // More than 2000 checks are required, so a simulation that stopped early cannot pass.
  EXPECT_GT(run.checked, 2000);
}

} // namespace
