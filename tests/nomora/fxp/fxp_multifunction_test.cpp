// The fixed-point multifunction unit: its datapath against its own model
// (every vector of the small widths, seeded vectors with the extremes of the
// wide ones) and against the test's own two's-complement model, the edge
// cases of the opcodes as named rows, the formats it refuses and the texts
// of its restrictions, and its VHDL in GHDL.

#include <gtest/gtest.h>

#include <functional>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fxp_fused_multifunction.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// The test's own model: the operations of the opcode table on w-bit
// two's-complement integers.
struct Results {
  // An opcode sets either wide or bit, and the other keeps its zero. Opcodes from 20 up set
  // neither, so both results are expected to be zero.
  mpz_class wide;
  int bit = 0;
};

// Masks v to its low w bits, then subtracts 2^w when bit w-1 is set, which gives a value from
// -2^(w-1) to 2^(w-1)-1. At w = 8, 200 becomes 200 - 256 = -56. A negative v works too, since
// GMP's & treats it as endless two's complement: -1 masks to 255 and comes back as -1. w must be
// at least 1.
mpz_class wrapSigned(const mpz_class& v, int w) {
  mpz_class r = v & ((mpz_class(1) << w) - 1);
  if (mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(w - 1))) r -= mpz_class(1) << w;
  return r;
}

// a, b and c must already be in the signed range of w bits, because the comparisons, min and max
// use them as they are. sel and opcode are plain unsigned numbers.
Results reference(int opcode, int sel, const mpz_class& a, const mpz_class& b, const mpz_class& c, int w) {
  // At w = 1 the range is lopsided to the extreme: largest is 0 and smallest is -1, so opcodes 14
  // and 15 turn -1 into 0.
  const mpz_class largest = (mpz_class(1) << (w - 1)) - 1, smallest = -(mpz_class(1) << (w - 1));
  Results r;
  // The index i must not be negative, as it is cast to an unsigned bit count. Opcode 7 loops from
  // 0 to w-1, and opcode 19 tests its index first.
  auto bitOf = [&](const mpz_class& v, long i) { return mpz_tstbit(wrapSigned(v, w).get_mpz_t(), static_cast<mp_bitcnt_t>(i)) ? 1 : 0; };
  switch (opcode) {
  case 0: r.wide = a & b & c; break;
  case 1: r.wide = a | b | c; break;
  case 2: r.wide = a ^ b; break;
  case 3: r.wide = wrapSigned(~(a & b & c), w); break;
  case 4: r.wide = wrapSigned(~(a | b | c), w); break;
  case 5: r.wide = wrapSigned(~(a ^ b), w); break;
  case 6: r.wide = wrapSigned(~a, w); break;
  case 7: {
    // The sum is built from non-negative weights, so it can reach 2^w - 1 and has to be wrapped
    // afterwards. At w = 8, a = 1 puts its bit at weight 2^7, giving 128, which wraps to -128.
    mpz_class reversed = 0;
    for (int i = 0; i < w; ++i) reversed += mpz_class(bitOf(a, i)) << (w - 1 - i);
    r.wide = wrapSigned(reversed, w);
    break;
  }
  case 8: r.bit = a == b; break;
  case 9: r.bit = a != b; break;
  case 10: r.bit = a >= b; break;
  case 11: r.bit = a < b; break;
  case 12: r.wide = std::min(a, b); break;
  case 13: r.wide = std::max(a, b); break;
  // Negating the smallest value would give 2^(w-1), one past the range, so the result saturates:
  // at w = 8, -128 gives 127, not 128. The mpz_class around -a turns GMP's lazy expression into a
  // value, so both arms of the conditional have the same type.
  case 14: r.wide = a == smallest ? largest : mpz_class(-a); break;
  case 15: r.wide = a == smallest ? largest : mpz_class(abs(a)); break;
  // The AND of all bits is 1 exactly when every bit is set, which as a signed number is -1.
  case 16: r.bit = wrapSigned(a, w) == -1; break;
  case 17: r.bit = a != 0; break;
  case 18: r.wide = sel == 0 ? a : sel == 1 ? b : sel == 2 ? c : mpz_class(0); break;
  // b is a signed index, so both ends are tested before it is narrowed to a long. At w = 5, b = 4
  // reads the sign bit, while 5 and -1 give 0.
  case 19: r.bit = (b >= 0 && b < w) ? bitOf(a, b.get_si()) : 0; break;
  default: break;
  }
  return r;
}

// The order is that of reference()'s operands, then the select and the opcode: three signed data
// ports, an unsigned 2-bit select for 0 to 3 and an unsigned 5-bit opcode for 0 to 31.
std::vector<Format> portFormats(int w, int f = 0) {
  return {Format::fixed(w, f, true), Format::fixed(w, f, true), Format::fixed(w, f, true), Format::fixed(2, 0, false),
          Format::fixed(5, 0, false)};
}
std::vector<Format> resultFormats(int w, int f = 0) { return {Format::fixed(w, f, true), Format::fixed(1, 0, false)}; }

HarnessOptions exact() {
  HarnessOptions options;
  options.comparisons = {Comparison::Exact(), Comparison::Exact()};
  return options;
}

// The width is captured by value, so the returned factory stays usable after this call ends.
CoreHarness::CoreFactory core(int w) {
  return [w] { return new DMFxPFusedMultiFunction(w); };
}

// Every vector through the harness (datapath against Function) and through
// the datapath against the test's model.
void checkVectors(int w, int f, const Vectors& vectors) {
  CoreHarness harness(core(w), portFormats(w, f), resultFormats(w, f), exact());
  const HarnessReport report = harness.run(vectors);
  // A failed assertion returns from checkVectors here, so the second comparison runs only on
  // vectors that have passed against the core's own model.
  ASSERT_TRUE(report.passed()) << "w=" << w << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  mqx::Evaluator& ev = harness.evaluator();
  for (const std::vector<Pattern>& v : vectors) {
    // All five inputs are set before evaluate(), and the outputs are read after it, so both belong
    // to the same vector.
    for (int i = 0; i < 5; ++i) ev.setInput(i, v[static_cast<std::size_t>(i)].get());
    ev.evaluate();
    // The patterns, read as w-bit signed integers.
    const auto value = [&](int i) { return wrapSigned(mpz_class(v[static_cast<std::size_t>(i)].get()), w); };
    // Opcode and select are read unsigned and must not go through the wrap: as a signed 5-bit
    // number, opcode 16 would become -16.
    const int opcode = static_cast<int>(mpz_get_si(v[4].get()));
    const Results want = reference(opcode, static_cast<int>(mpz_get_si(v[3].get())), value(0), value(1), value(2), w);
    // The output is a bit pattern and needs the same signed reading as the model's result: at w =
    // 8, pattern 255 stands for -1.
    const mpz_class wide = wrapSigned(mpz_class(ev.output(0)), w);
    ASSERT_EQ(wide, want.wide) << "w=" << w << " opcode " << opcode << " x=" << value(0) << " y=" << value(1);
    ASSERT_EQ(mpz_get_si(ev.output(1)), want.bit) << "w=" << w << " opcode " << opcode << " x=" << value(0)
                                                 << " y=" << value(1);
  }
}

class NomoraFxPMultiFunctionEvery : public ::testing::TestWithParam<int> {};

// Every (x, y, z, sel, opcode) at w = 1 to 4.
TEST_P(NomoraFxPMultiFunctionEvery, EveryVector) {
  const int w = GetParam();
  std::vector<std::vector<Pattern>> lists;
  // The product grows by 2^(3w + 7): w = 4 already takes 2^19 = 524288 vectors, and w = 5 would
  // take 2^22.
  for (const Format& f : portFormats(w)) lists.push_back(everyPattern(f));
  checkVectors(w, 0, everyCombination(lists));
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPMultiFunctionEvery, ::testing::Values(1, 2, 3, 4));

// Every (x, y, opcode) at w = 5, z and the select fixed.
TEST(NomoraFxPMultiFunction, EveryOperandPairAtFiveBits) {
  const std::vector<Format> in = portFormats(5);
  // Fixing z and the select leaves 2^15 = 32768 vectors. Select 2 makes opcode 18 return z, whose
  // pattern 10110 reads as -10. y runs from -16 to 15, so opcode 19 also sees indices below 0 and
  // above 4.
  checkVectors(5, 0, everyCombination({everyPattern(in[0]), everyPattern(in[1]), {Pattern(0b10110)}, {Pattern(2)},
                                        everyPattern(in[4])}));
}

class NomoraFxPMultiFunctionSeeded : public ::testing::TestWithParam<int> {};

TEST_P(NomoraFxPMultiFunctionSeeded, SeededVectorsWithTheExtremes) {
  const int w = GetParam();
  checkVectors(w, 0, seededFixedVectors(portFormats(w), 100000, 700u + static_cast<unsigned>(w)));
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPMultiFunctionSeeded, ::testing::Values(16, 32, 64));

// Equal fraction counts other than zero are taken: every operation acts on
// the patterns, in the datapath and in the model alike.
TEST(NomoraFxPMultiFunction, EqualFractionCountsAreTaken) {
  // The offset of 10 keeps the sum positive before the cast, giving 53, 48 and 59. The count 9
  // exceeds the width of 6, and -2 makes the unit 4, so both lie outside the usual 0 to w.
  for (int f : {3, -2, 9}) checkVectors(6, f, seededFixedVectors(portFormats(6, f), 20000, 40u + static_cast<unsigned>(f + 10)));
}

// ---------------------------------------------------------------- named rows

struct Row {
  const char* what;
  int w;
  int opcode;
  // Operands are signed integers, not patterns: the pattern 10000000 at w = 8 is written -128.
  long x, y, z;
  int sel;
  // The expected result is signed as well, so ~0x3C stands for -61.
  long wide;
  int bit;
};

TEST(NomoraFxPMultiFunction, EdgeCasesOfTheOpcodes) {
  const std::vector<Row> rows{
      {"negation of the most negative value", 8, 14, -128, 0, 0, 0, 127, 0},
      {"absolute value of the most negative value", 8, 15, -128, 0, 0, 0, 127, 0},
      {"absolute value of -5", 8, 15, -5, 0, 0, 0, 5, 0},
      {"negation of -5", 8, 14, -5, 0, 0, 0, 5, 0},
      {"absolute value of -1", 8, 15, -1, 0, 0, 0, 1, 0},
      {"absolute value of 0", 8, 15, 0, 0, 0, 0, 0, 0},
      {"negation of 127", 8, 14, 127, 0, 0, 0, -127, 0},
      {"bit reversal of 1: the pattern 10000000", 8, 7, 1, 0, 0, 0, -128, 0},
      {"bit reversal of -128", 8, 7, -128, 0, 0, 0, 1, 0},
      {"AND-reduction of -1", 8, 16, -1, 0, 0, 0, 0, 1},
      {"AND-reduction of 127", 8, 16, 127, 0, 0, 0, 0, 0},
      {"OR-reduction of 0", 8, 17, 0, 0, 0, 0, 0, 0},
      {"OR-reduction of -128", 8, 17, -128, 0, 0, 0, 0, 1},
      {"bit w-1: the sign bit", 8, 19, -100, 7, 0, 0, 0, 1},
      {"bit w: 0", 8, 19, -1, 8, 0, 0, 0, 0},
      {"bit -1: 0", 8, 19, -1, -1, 0, 0, 0, 0},
      {"select 3: 0", 8, 18, 5, 6, 7, 3, 0, 0},
      {"select 2: z", 8, 18, 5, 6, 7, 2, 7, 0},
      {"XOR ignores z", 8, 2, 0x0F, 0x33, -1, 0, 0x3C, 0},
      {"XNOR ignores z", 8, 5, 0x0F, 0x33, -1, 0, ~0x3C, 0},
      {"NOT ignores y and z", 8, 6, 0x0F, -1, -1, 0, ~0x0F, 0},
      {"w = 1: bit 0 reads x", 1, 19, -1, 0, 0, 0, 0, 1},
      {"w = 1: bit -1 gives 0", 1, 19, -1, -1, 0, 0, 0, 0},
      {"w = 5: bit 4 is the sign bit", 5, 19, -16, 4, 0, 0, 0, 1},
      {"w = 5: bit 5 gives 0", 5, 19, -1, 5, 0, 0, 0, 0},
      {"w = 5: bit 7 gives 0", 5, 19, -1, 7, 0, 0, 0, 0},
      {"w = 5: bit 15 gives 0", 5, 19, -1, 15, 0, 0, 0, 0},
  };
  std::vector<Row> all = rows;
  // The operands are all ones and the select is 1, so a datapath that let an operand through for
  // an unassigned opcode would show a nonzero result.
  for (int opcode = 20; opcode < 32; ++opcode) all.push_back({"no operation", 8, opcode, -1, -1, -1, 1, 0, 0});
  for (const Row& r : all) {
    SCOPED_TRACE(std::string(r.what) + ", opcode " + std::to_string(r.opcode));
    const std::vector<Format> in = portFormats(r.w), out = resultFormats(r.w);
    // The width varies from row to row, so the harness is built anew for each one. The expected
    // values are written by hand and do not come from reference().
    CoreHarness harness(core(r.w), in, out, exact());
    const std::vector<Pattern> v{fixedPatternOf(r.x, in[0]), fixedPatternOf(r.y, in[1]), fixedPatternOf(r.z, in[2]),
                                 Pattern(r.sel), Pattern(r.opcode)};
    const HarnessReport report = harness.run({v});
    EXPECT_TRUE(report.passed()) << report.describe();
    mqx::Evaluator& ev = harness.evaluator();
    for (int i = 0; i < 5; ++i) ev.setInput(i, v[static_cast<std::size_t>(i)].get());
    ev.evaluate();
    // The checks in this loop are EXPECT, so one failing row does not hide the rows after it.
    EXPECT_EQ(fixedValue(Pattern(ev.output(0)), out[0]), r.wide);
    EXPECT_EQ(mpz_get_si(ev.output(1)), r.bit);
  }
}

// ---------------------------------------------------------------- formats

class NomoraFxPMultiFunctionDeath : public ::testing::Test {
protected:
  // In this style the child process starts the test program afresh and runs the test up to the
  // death statement, instead of continuing from a fork of a possibly threaded parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Building the harness must itself end the process with code 100, since no vector is run. Each
// block starts from the valid formats and changes one input, so the expected text belongs to that
// change.
TEST_F(NomoraFxPMultiFunctionDeath, MismatchedFractionCountsAndWidthsEndWithTheFormattedTexts) {
  const std::vector<Format> out = resultFormats(16);
  EXPECT_EXIT(
      {
        std::vector<Format> in = portFormats(16);
        in[1] = Format::fixed(16, 2, true);
        CoreHarness harness(core(16), in, out, exact());
      },
      ::testing::ExitedWithCode(100),
      ::testing::HasSubstr("DMFxPFusedMultiFunction: input format does not allow fractional types;wA=16 fA=0, wB=16 fB=2, wC=16 fC=0"));
  EXPECT_EXIT(
      {
        std::vector<Format> in = portFormats(16);
        in[2] = Format::fixed(12, 0, true);
        CoreHarness harness(core(16), in, out, exact());
      },
      ::testing::ExitedWithCode(100),
      ::testing::HasSubstr("DMFxPFusedMultiFunction: signed data inputs are required to have the same width;wA=16, wB=16, wC=12"));
  // The float format has 1 + 8 + 7 = 16 bits, the width of the other operands, so it is refused
  // for its kind and not for a width mismatch.
  EXPECT_EXIT(
      {
        std::vector<Format> in = portFormats(16);
        in[0] = Format::ieee(8, 7);
        CoreHarness harness(core(16), in, out, exact());
      },
      ::testing::ExitedWithCode(100),
      ::testing::HasSubstr("DMFxPFusedMultiFunction: input format unsupported"));
}

// Unsigned operands and results the datapath does not write as the model
// reads them are refused before any port is detached.
TEST(NomoraFxPMultiFunction, RefusesWhatItsModelDoesNotCover) {
  // The format field holds the text the message must contain: width, fraction count, and s or u
  // for the sign.
  struct Refusal {
    const char* what;
    std::vector<Format> in;
    std::vector<Format> out;
    const char* format;
  };
  std::vector<Format> unsignedY = portFormats(8);
  // Width and fraction count stay those of x and z, so the sign is the sole difference.
  unsignedY[1] = Format::fixed(8, 0, false);
  const std::vector<Refusal> refusals{
      {"an unsigned operand", unsignedY, resultFormats(8), "(8,0,u)"},
      {"a wide result of another fraction", portFormats(8), {Format::fixed(8, 2, true), Format::fixed(1, 0, false)},
       "(8,2,s)"},
      {"an unsigned wide result", portFormats(8), {Format::fixed(8, 0, false), Format::fixed(1, 0, false)}, "(8,0,u)"},
      {"a two-bit flag", portFormats(8), {Format::fixed(8, 0, true), Format::fixed(2, 0, false)}, "(2,0,u)"},
  };
  for (const Refusal& r : refusals) {
    try {
      // These refusals arrive as an exception and not as a process exit, so they can be checked in
      // one loop. The line after the constructor is reached only when nothing was thrown.
      CoreHarness harness(core(8), r.in, r.out, exact());
      ADD_FAILURE() << r.what << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << r.what;
      EXPECT_NE(e.getMessage().find(r.format), std::string::npos) << r.what << ": " << e.getMessage();
    }
  }
}

// ---------------------------------------------------------------- GHDL

TEST(NomoraFxPMultiFunctionGhdl, SixteenBitsOverEveryOpcode) {
  CoreHarness harness(core(16), portFormats(16), resultFormats(16), at300MHz(exact()));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 16);
  EXPECT_TRUE(run.passed()) << run.describe();
  // The count must exceed the 2000 passed in, so a simulation that compared nothing cannot pass.
  EXPECT_GT(run.checked, 2000);
}

} // namespace
