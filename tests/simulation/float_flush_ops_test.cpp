// Single-precision flush arithmetic and the float accumulators, with an
// MPFR oracle for the add, subtract and multiply operators.

#include <array>
#include <bit>
#include <memory>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "operator_test_support.h"
#include "recording_handler.h"
#include "simulation/float_flush_ops.h"

namespace simulation {
namespace {

using testing::OperatorTest;
using testing::RecordingHandler;
using testing::RecordingTranscript;

// Checks flush-aware single-precision add, subtract and multiply, and two accumulators, by feeding
// raw 32-bit patterns and comparing the patterns that come back. The three operators run through
// one fixture, first on a table of edge cases and then on many pairs against a result computed
// with MPFR. The accumulators run through a second fixture with two paths: patterns over
// fixed-point storage, and native floats over a single-precision state.
// IEEE_Single::subnormalsToZero is global and steers the results, so a test needs it at the right
// value before it applies an operator; the accumulator tests expect it on at entry.
std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
// With the sign cleared, a pattern above infinity has an all-ones exponent and a non-zero
// fraction. 0xffc00000 becomes 0x7fc00000 and counts as NaN, while 0xff800000 becomes exactly
// 0x7f800000 and does not.
bool isNaNPattern(std::uint32_t b) { return (b & 0x7fffffffu) > 0x7f800000u; }

constexpr std::uint32_t kPlusZero = 0x00000000u;
constexpr std::uint32_t kMinusZero = 0x80000000u;
constexpr std::uint32_t kPlusInf = 0x7f800000u;
constexpr std::uint32_t kMinusInf = 0xff800000u;
constexpr std::uint32_t kMinNormal = 0x00800000u; // 2^-126
// One below the infinity pattern: (2 - 2^-23) * 2^127.
constexpr std::uint32_t kMaxNormal = 0x7f7fffffu;

// Floats travel here as integers from 0 to 2^32 - 1 in fixed-point references, so a set sign bit
// makes a large number and not a negative one.
class FloatFlush : public OperatorTest {
protected:
  // The three references are made once per test: the operators run on
  // the same storage every call.
  template <class Op> std::uint32_t run(Op& op, std::uint32_t a, std::uint32_t b) {
    // Built on the first call, then overwritten by later calls, so nothing from an earlier call
    // may be read after this point.
    if (!m_refs) {
      const VarType* t = &WideFixedType::legacy;
      m_refs = std::make_unique<std::array<FixedRef, 3>>(std::array<FixedRef, 3>{FixedRef(t), FixedRef(t), FixedRef(t)});
    }
    FixedRef& ra = (*m_refs)[0];
    FixedRef& rb = (*m_refs)[1];
    FixedRef& out = (*m_refs)[2];
    mpz_set_ui(ra.getRef(), a);
    mpz_set_ui(rb.getRef(), b);
    // No 32-bit pattern is negative, so an operator that leaves the output unwritten fails the
    // sign check below.
    mpz_set_si(out.getRef(), -12345);
    op.apply2Op(out, ra, rb);
    EXPECT_GE(mpz_sgn(out.getRef()), 0);
    // GMP reports one binary digit for zero, so a zero result passes this bound as well.
    EXPECT_LE(mpz_sizeinbase(out.getRef(), 2), 32u);
    return static_cast<std::uint32_t>(mpz_get_ui(out.getRef()));
  }

private:
  // Empty until the first run. The test framework makes a new fixture object for each test, so no
  // reference is shared between tests.
  std::unique_ptr<std::array<FixedRef, 3>> m_refs;
};

// --- edge cases ------------------------------------------------------------------

struct FlushCase {
  char op; // '+', '-', '*'
  std::uint32_t a, b;
  std::uint32_t flushed;   // result with subnormals flushed
  std::uint32_t unflushed; // result with the switch off
};

// Each row is run with the switch on and off. Rows whose two results differ show where the switch
// matters; the others fix rounding, signed zeros, overflow and NaN, which must not depend on it.
TEST_F(FloatFlush, EdgeCasesWithAndWithoutTheFlushSwitch) {
  const std::uint32_t one = bitsOf(1.0f);
  // Half of the step 2^-23 above 1, so 1 + 2^-24 lies midway between two floats and goes to the
  // even one, 1.
  const std::uint32_t p2m24 = bitsOf(std::ldexp(1.0f, -24));
  // Minus 2^-126 this leaves 2^-127, a subnormal made from two normal inputs, so that row tests
  // the flush of the result alone.
  const std::uint32_t p2m126x15 = bitsOf(1.5f * std::ldexp(1.0f, -126));
  const std::uint32_t p2m127 = 0x00400000u; // subnormal
  // Squared, this is 2^-126, the smallest normal number; times 2^-64 it is 2^-127. The table
  // expects zero for the latter in both columns: the multiplier flushes a tiny product even with
  // the switch off, whereas add and subtract then keep the subnormal.
  const std::uint32_t p2m63 = bitsOf(std::ldexp(1.0f, -63));
  const std::uint32_t p2m64 = bitsOf(std::ldexp(1.0f, -64));
  // Its square is 2^128, the first power of two beyond the range, hence infinity.
  const std::uint32_t p2p64 = bitsOf(std::ldexp(1.0f, 64));
  // 1.5 * (1 + 2^-23) is 1.5 + 1.5 * 2^-23, midway between 1.5 + 2^-23 and 1.5 + 2^-22. The second
  // has the even last bit, so the tie goes up.
  const std::uint32_t oneUlp = bitsOf(1.0f + std::ldexp(1.0f, -23));
  const std::vector<FlushCase> cases = {
      {'+', one, p2m24, one, one},                          // ties to even
      {'+', p2m127, one, one, one},                         // a subnormal input counts as zero
      {'+', 0x80000001u, kMinusZero, kMinusZero, 0x80000001u},
      {'+', 0x00000001u, 0x00000001u, kPlusZero, 0x00000002u},
      {'+', kMaxNormal, kMaxNormal, kPlusInf, kPlusInf},
      {'+', kPlusInf, kMinusInf, 0x7fc00000u, 0x7fc00000u}, // NaN
      {'-', p2m126x15, kMinNormal, kPlusZero, p2m127},      // subnormal result flushed
      {'-', bitsOf(3.0f), bitsOf(3.0f), kPlusZero, kPlusZero},
      {'-', kMinusZero, kPlusZero, kMinusZero, kMinusZero},
      {'-', bitsOf(-1.0f), bitsOf(1.0f), bitsOf(-2.0f), bitsOf(-2.0f)},
      {'*', p2m63, p2m64, kPlusZero, kPlusZero},            // 2^-127 is below the normal range
      {'*', p2m63 | 0x80000000u, p2m64, kMinusZero, kMinusZero},
      {'*', p2m63, p2m63, kMinNormal, kMinNormal},          // exactly 2^-126 stays
      {'*', p2p64, p2p64, kPlusInf, kPlusInf},
      {'*', bitsOf(-1.5f), bitsOf(std::ldexp(1.5f, 127)), kMinusInf, kMinusInf},
      {'*', bitsOf(1.5f), oneUlp, bitsOf(1.5f + std::ldexp(1.0f, -22)), bitsOf(1.5f + std::ldexp(1.0f, -22))},
      {'*', kPlusInf, bitsOf(2.0f), kPlusInf, kPlusInf},
      {'*', kPlusInf, kPlusZero, 0x7fc00000u, 0x7fc00000u},
      {'*', kMinusZero, bitsOf(3.0f), kMinusZero, kMinusZero},
      {'*', p2m127, bitsOf(4.0f), kPlusZero, kPlusZero}, // 2^-125 is normal, but the input flush decides
      {'*', bitsOf(-1.0f), bitsOf(1.0f), 0xbf800000u, 0xbf800000u},
  };
  // The subnormal input times 4 is 2^-125 without the flush.
  const std::uint32_t unflushedSubnormalTimes4 = bitsOf(std::ldexp(1.0f, -125));

  // The operators are built before the switch is changed and serve both passes, so the second pass
  // also shows that they read the switch when applied and not when constructed.
  PFloatAddFlush add;
  PFloatSubFlush sub;
  PFloatMultFlush mul;
  for (bool flush : {true, false}) {
    IEEE_Single::subnormalsToZero = flush;
    for (const FlushCase& c : cases) {
      const std::uint32_t got = c.op == '+' ? run(add, c.a, c.b) : c.op == '-' ? run(sub, c.a, c.b) : run(mul, c.a, c.b);
      std::uint32_t want = flush ? c.flushed : c.unflushed;
      // The row for 2^-127 times 4 holds zero in both columns, so the value for the pass without
      // the flush is put in here. With the input kept, the product is the normal number 2^-125.
      if (!flush && c.op == '*' && c.a == p2m127)
        want = unflushedSubnormalTimes4;
      // NaN results are compared by kind only; sign and fraction may differ from the table's
      // 0x7fc00000.
      if (isNaNPattern(want))
        EXPECT_TRUE(isNaNPattern(got)) << std::hex << c.a << c.op << c.b;
      else
        EXPECT_EQ(got, want) << std::hex << c.a << ' ' << c.op << ' ' << c.b << " flush " << flush;
    }
  }
}

// Transcripts are gathered in one list, so the comparison also fixes their order. The copied and
// the assigned multiplier are then run to show that each works like the source.
TEST_F(FloatFlush, TranscriptsAndCopies) {
  RecordingTranscript t;
  PFloatAddFlush().transcribeOp(t);
  PFloatSubFlush().transcribeOp(t);
  PFloatMultFlush mul;
  mul.transcribeOp(t);
  EXPECT_EQ(t.lines, (std::vector<std::string>{"[FloatAddFlush]", "[FloatSubFlush]", "[FloatMultFlush]"}));

  PFloatMultFlush copy(mul);
  PFloatMultFlush assigned;
  assigned = copy;
  EXPECT_EQ(run(copy, bitsOf(3.0f), bitsOf(-0.5f)), bitsOf(-1.5f));
  EXPECT_EQ(run(assigned, bitsOf(3.0f), bitsOf(0.25f)), bitsOf(0.75f));
  EXPECT_EQ(run(mul, bitsOf(-1.0f), bitsOf(1.0f)), 0xbf800000u); // stored as an unsigned number
}

// --- against MPFR --------------------------------------------------------------------

// The single-precision result of a op b computed by MPFR: inputs with a zero
// exponent field read as zeros of their sign, the exact result rounded to a
// 24-bit significand, then flushed below 2^-126 and saturated to infinity
// at 2^128.
std::uint32_t oracle(char op, std::uint32_t pa, std::uint32_t pb) {
  // Masking with the sign bit alone keeps the sign of a flushed input: 0x807fffff is read as minus
  // zero, which decides the sign of products and of sums of zeros.
  auto input = [](std::uint32_t p) { return (p & 0x7f800000u) == 0 ? fromBits(p & 0x80000000u) : fromBits(p); };
  mpfr_t x, y, r;
  // 24 bits are the 23 stored fraction bits plus the hidden one, so the inputs are held exactly
  // and only the operation rounds. The argument list is variadic and ends at a null that must have
  // pointer type, hence the cast.
  mpfr_inits2(24, x, y, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(x, input(pa), MPFR_RNDN);
  mpfr_set_flt(y, input(pb), MPFR_RNDN);
  if (op == '+')
    mpfr_add(r, x, y, MPFR_RNDN);
  else if (op == '-')
    mpfr_sub(r, x, y, MPFR_RNDN);
  else
    mpfr_mul(r, x, y, MPFR_RNDN);
  std::uint32_t result;
  // Taken before the cases are told apart, because zeros, flushed results and infinities are all
  // built from the sign alone.
  const std::uint32_t sign = mpfr_signbit(r) ? 0x80000000u : 0u;
  // NaN, zero and infinity are tested first, since the exponent of an MPFR number is meaningful
  // only for the rest. MPFR significands lie in [1/2, 1), so 2^128 has exponent 129 and 2^-126 has
  // exponent -125. That is why the limits read > 128 and < -125. Because rounding has already
  // happened, a value just below 2^-126 that rounds up to it stays normal.
  if (mpfr_nan_p(r))
    result = 0x7fc00000u;
  else if (mpfr_zero_p(r))
    result = sign;
  else if (mpfr_inf_p(r) || mpfr_get_exp(r) > 128)
    result = sign | 0x7f800000u;
  else if (mpfr_get_exp(r) < -125)
    result = sign;
  else
    result = bitsOf(mpfr_get_flt(r, MPFR_RNDN));
  mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
  return result;
}

TEST_F(FloatFlush, AgreesBitForBitWithMpfrAt24BitsWithSubnormalsFlushed) {
  // The oracle flushes unconditionally, so the operators agree with it on subnormals only while
  // the switch is on.
  IEEE_Single::subnormalsToZero = true;
  // The 24 patterns are paired with each other in both orders, giving 576 pairs. They cover zeros,
  // subnormals, both ends of the normal range, infinities, a NaN and values next to a power of
  // two.
  std::vector<std::uint32_t> edges = {0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, kMinNormal,
                                      0x80800001u, kMaxNormal, 0xff7fffffu, kPlusInf, kMinusInf,
                                      0x7fc00000u, 0x3f800000u, 0xbf800000u, 0x3f800001u, 0x3fffffffu,
                                      0x00ffffffu, 0x01000000u, 0x1f800000u, 0x5f800000u, 0x20000000u,
                                      0x5f7fffffu, 0x00800001u, 0x7f000000u, 0x7effffffu};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t a : edges)
    for (std::uint32_t b : edges)
      pairs.emplace_back(a, b);
  // A fixed seed gives the same pairs on each run, so a reported mismatch can be reproduced.
  std::mt19937 rng(20261216);
  for (int i = 0; i < 60000; ++i) {
    const std::uint32_t a = static_cast<std::uint32_t>(rng());
    std::uint32_t b;
    // Purely random pairs seldom meet the hard cases, so three of four rounds derive b from a.
    // Case 1 negates a and moves it by -32 to 31 steps: 0x3f800000 can give 0xbf800001, and the
    // sum is just -2^-23. Case 2 keeps the sign and fraction of a under an exponent field of 0 to
    // 11. The default keeps the exponent and draws a new fraction and a random sign flip.
    switch (i % 4) {
    case 0: b = static_cast<std::uint32_t>(rng()); break;
    case 1: b = (a ^ 0x80000000u) + (static_cast<std::uint32_t>(rng()) % 64) - 32; break; // cancellation
    case 2: b = (a & 0x807fffffu) | ((static_cast<std::uint32_t>(rng()) % 12) << 23); break; // tiny values
    default: b = (a & 0xff800000u) ^ (static_cast<std::uint32_t>(rng()) & 0x807fffffu); break; // same exponent
    }
    pairs.emplace_back(a, b);
    // The exponent fields become 62 and 65, meaning 2^-65 and 2^-62. The products then lie from
    // 2^-127 to just below 2^-125, on both sides of the flush limit 2^-126.
    if (i % 5 == 0) // products near the ends of the range
      pairs.emplace_back((a & 0x807fffffu) | 0x1f000000u, (b & 0x807fffffu) | 0x20800000u);
  }
  PFloatAddFlush add;
  PFloatSubFlush sub;
  PFloatMultFlush mul;
  int mismatches = 0;
  for (const auto& [a, b] : pairs) {
    for (char op : {'+', '-', '*'}) {
      const std::uint32_t got = op == '+' ? run(add, a, b) : op == '-' ? run(sub, a, b) : run(mul, a, b);
      const std::uint32_t want = oracle(op, a, b);
      const bool same = isNaNPattern(want) ? isNaNPattern(got) : got == want;
      // Each mismatch is counted but just the first ten are printed, so a broken operator does not
      // flood the log; the final check still shows the full count.
      if (!same && ++mismatches <= 10)
        ADD_FAILURE() << std::hex << a << ' ' << op << ' ' << b << ": got " << got << ", MPFR " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// --- accumulators ----------------------------------------------------------------------

class FloatAcc : public OperatorTest {
protected:
  // The state decides which storage the accumulator works on, and the offset is where its block
  // starts in that state. A null state means the storage must be set on the accumulator before it
  // is applied.
  OperatorInfo accInfo(OperationState* state, int offset = 0) {
    OperatorInfo info;
    info.m_outTypes = {&SysSingleType::builtIn};
    info.m_inTypes = {&SysSingleType::builtIn};
    info.m_state = state;
    info.m_stateOffset = offset;
    return info;
  }
  // One cycle on patterns: control 0 accumulate, data the patterns.
  template <class Op> std::uint32_t patterns(Op& op, bool accumulate, std::vector<std::uint32_t> data) {
    // One control and the data go in, one data value comes out.
    POperands<FixedRef> in = fixedOperands(1, data.size()), out = fixedOperands(0, 1);
    setControls(in, {accumulate});
    for (std::size_t i = 0; i < data.size(); ++i)
      mpz_set_ui(in.m_dataRefs[i]->getRef(), data[i]);
    op.applyOp(out, in);
    return static_cast<std::uint32_t>(mpz_get_ui(out.m_dataRefs[0]->getRef()));
  }
  // One cycle on floats: the control record holds the accumulate control.
  template <class Op> float floats(Op& op, bool accumulate, std::vector<float> data) {
    POperands<SingleRef> in, out;
    for (std::size_t i = 0; i < data.size(); ++i) {
      // The reference has to be added before the next line can index it.
      in.addData(static_cast<unsigned>(i), &SysSingleType::builtIn);
      in.m_dataRefs[i]->getRef() = data[i];
    }
    out.addData(0, &SysSingleType::builtIn);
    // These operands carry data only, so the control must be in the record before the operator is
    // applied.
    op.controlVector()->m_ctrlValues[0] = accumulate ? 1 : 0;
    op.applyOp(out, in);
    return out.m_dataRefs[0]->getRef();
  }
};

// The calls form one running sequence: a call with accumulate false replaces the sum, and one with
// true adds to what the previous call left.
TEST_F(FloatAcc, PatternAccumulatorLoadsThenAddsRoundingTo24Bits) {
  OperationFixedState state(3);
  PFloatAcc acc(accInfo(&state, 1));
  EXPECT_EQ(PFloatAcc::stateVectorLength(), 1);
  EXPECT_EQ(acc.getInputType(), &SysSingleType::builtIn);
  EXPECT_EQ(acc.controlVector()->m_ctrlPorts, (std::vector<unsigned>{0}));
  ASSERT_NE(acc.fixedHolder(), nullptr);

  EXPECT_EQ(patterns(acc, false, {bitsOf(1.5f)}), bitsOf(1.5f));
  EXPECT_EQ(patterns(acc, true, {bitsOf(1.5f)}), bitsOf(3.0f));
  // With offset 1, element 0 of the accumulator lives in entry 1 of the state.
  EXPECT_EQ(valueOf(state.values()[1]), bitsOf(3.0f));
  // Floats from 2^24 on are 2 apart. Adding 1 is a tie that falls back to 2^24, and adding 3 is a
  // tie between +2 and +4 that goes to +4, the even one.
  const float big = std::ldexp(1.0f, 24);
  EXPECT_EQ(patterns(acc, false, {bitsOf(big)}), bitsOf(big));
  EXPECT_EQ(patterns(acc, true, {bitsOf(1.0f)}), bitsOf(big));        // tie to even
  EXPECT_EQ(patterns(acc, true, {bitsOf(3.0f)}), bitsOf(big + 4.0f)); // tie to even, upwards
  // The sum is not flushed, and a negative sum is kept as an unsigned pattern.
  EXPECT_EQ(patterns(acc, false, {bitsOf(1.5f * std::ldexp(1.0f, -126))}), bitsOf(1.5f * std::ldexp(1.0f, -126)));
  // 1.5 * 2^-126 minus 2^-126 is 2^-127, which is pattern 0x00400000.
  EXPECT_EQ(patterns(acc, true, {bitsOf(-std::ldexp(1.0f, -126))}), 0x00400000u);
  EXPECT_EQ(patterns(acc, false, {bitsOf(-1.0f)}), 0xbf800000u);
  EXPECT_EQ(valueOf(state.values()[1]), 0xbf800000LL);
  // Inputs are flushed; a sum beyond the range becomes infinity.
  EXPECT_EQ(patterns(acc, false, {0x80000010u}), kMinusZero);
  EXPECT_EQ(patterns(acc, false, {kMaxNormal}), kMaxNormal);
  EXPECT_EQ(patterns(acc, true, {kMaxNormal}), kPlusInf);
  // Element 1 has its own sum; entries outside the block are untouched.
  acc.setElement(1);
  // Element 1 is entry 2 of the state. It was never loaded, so a result of 2 also shows that the
  // state starts at zero.
  EXPECT_EQ(patterns(acc, true, {bitsOf(2.0f)}), bitsOf(2.0f));
  EXPECT_EQ(valueOf(state.values()[0]), 0);

  RecordingTranscript t;
  acc.transcribeOp(t);
  EXPECT_TRUE(t.lines.empty());
}

TEST_F(FloatAcc, PatternAccumulatorOverASingleStateAndOverModelStorage) {
  OperationFloatAccState<SingleRef> singles(&SysSingleType::builtIn, 2, 0);
  PFloatAcc acc(accInfo(&singles));
  ASSERT_NE(acc.singleHolder(), nullptr);
  patterns(acc, false, {bitsOf(0.25f)});
  EXPECT_EQ(patterns(acc, true, {bitsOf(0.5f)}), bitsOf(0.75f));
  // Reading the state through its own vector reference shows that the sum is kept as the float
  // 0.75, not as a pattern.
  SingleRef::VectorRef vec;
  singles.copyVectorRefTo(&vec);
  SingleRef r(&SysSingleType::builtIn);
  vec.bindElem(r, 0);
  EXPECT_EQ(r.getRef(), 0.75f);

  // Without a state object the step hands the location over.
  PFloatAcc stepAcc(accInfo(nullptr));
  std::vector<MPZ> storage(4);
  // The second member of the pair is the position of the sum, here storage[2]. This has to precede
  // the first apply, as no state was given.
  stepAcc.setStorageRef(std::pair<FixedRef::VectorRef, int>(FixedRef::VectorRef(&storage), 2));
  patterns(stepAcc, false, {bitsOf(5.0f)});
  EXPECT_EQ(valueOf(storage[2]), bitsOf(5.0f));
  PFloatAcc copy(stepAcc);
  // The copy has a holder of its own, yet both holders lead to the same storage: 5 loaded through
  // the original plus 1 added through the copy gives 6 in storage[2].
  EXPECT_NE(copy.fixedHolder(), stepAcc.fixedHolder());
  EXPECT_EQ(patterns(copy, true, {bitsOf(1.0f)}), bitsOf(6.0f));
  EXPECT_EQ(valueOf(storage[2]), bitsOf(6.0f));
}

TEST_F(FloatAcc, FloatAccumulatorFlushesSumsButLoadsValuesAsGiven) {
  OperationFloatAccState<SingleRef> state(&SysSingleType::builtIn, 1, 0);
  PFloatAcc acc(accInfo(&state));
  const float sub = std::ldexp(1.0f, -130);
  EXPECT_EQ(floats(acc, false, {sub}), sub); // a load is not flushed
  // Adding zero turns the loaded 2^-130 into a sum, and sums are flushed.
  EXPECT_EQ(floats(acc, true, {0.0f}), 0.0f);
  EXPECT_EQ(floats(acc, false, {1.5f * std::ldexp(1.0f, -126)}), 1.5f * std::ldexp(1.0f, -126));
  // Compared as bits, because -0.0f == 0.0f would let a zero of the wrong sign pass.
  EXPECT_EQ(bitsOf(floats(acc, true, {-std::ldexp(1.0f, -126)})), kPlusZero);
  EXPECT_EQ(floats(acc, false, {1.0f}), 1.0f);
  EXPECT_EQ(floats(acc, true, {std::ldexp(1.0f, -24)}), 1.0f);
  EXPECT_EQ(floats(acc, true, {2.0f}), 3.0f);

  // The same accumulator now keeps the 2^-127 that it flushed above, so it reads the switch at
  // each call.
  IEEE_Single::subnormalsToZero = false;
  floats(acc, false, {1.5f * std::ldexp(1.0f, -126)});
  EXPECT_EQ(floats(acc, true, {-std::ldexp(1.0f, -126)}), std::ldexp(1.0f, -127));
}

TEST_F(FloatAcc, MultiplyAccumulatorRoundsProductAndSumSeparately) {
  OperationFixedState state(1);
  PFloatMultAcc mac(accInfo(&state));
  EXPECT_EQ(PFloatMultAcc::stateVectorLength(), 1);
  EXPECT_EQ(mac.controlVector()->m_ctrlPorts, (std::vector<unsigned>{0}));
  const float a = 1.0f + std::ldexp(1.0f, -12);
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11; a fused
  // operation would leave 2^-24 after the subtraction.
  EXPECT_EQ(patterns(mac, false, {bitsOf(-(1.0f + std::ldexp(1.0f, -11))), bitsOf(1.0f)}),
            bitsOf(-(1.0f + std::ldexp(1.0f, -11))));
  // The rounded product 1 + 2^-11 cancels the loaded sum exactly.
  EXPECT_EQ(patterns(mac, true, {bitsOf(a), bitsOf(a)}), kPlusZero);
  EXPECT_EQ(patterns(mac, false, {bitsOf(3.0f), bitsOf(4.0f)}), bitsOf(12.0f));
  EXPECT_EQ(patterns(mac, true, {bitsOf(-2.0f), bitsOf(0.5f)}), bitsOf(11.0f));
  // The product's exponent is unbounded and the result is not flushed.
  const float t = std::ldexp(1.0f, -70);
  // Subnormals count in steps of 2^-149, so 2^-140 is 2^9 steps, or 0x200.
  EXPECT_EQ(patterns(mac, false, {bitsOf(t), bitsOf(t)}), 0x00000200u); // 2^-140
  EXPECT_EQ(patterns(mac, false, {bitsOf(std::ldexp(1.0f, 100)), bitsOf(std::ldexp(1.0f, 100))}), kPlusInf);
  // Subnormal inputs are read as zeros.
  EXPECT_EQ(patterns(mac, false, {0x00000005u, bitsOf(-2.0f)}), kMinusZero);

  PFloatMultAcc copy(mac);
  EXPECT_EQ(patterns(copy, false, {bitsOf(2.0f), bitsOf(2.0f)}), bitsOf(4.0f));
  RecordingTranscript tr;
  mac.transcribeOp(tr);
  EXPECT_TRUE(tr.lines.empty());
}

TEST_F(FloatAcc, FloatMultiplyAccumulatorFlushesProductAndSum) {
  OperationFloatAccState<SingleRef> state(&SysSingleType::builtIn, 1, 0);
  PFloatMultAcc mac(accInfo(&state));
  const float t = std::ldexp(1.0f, -70);
  // Over a single state even a load is flushed here, because the product is computed first:
  // -2^-140 becomes minus zero. The pattern path above keeps a product of this size.
  EXPECT_EQ(bitsOf(floats(mac, false, {t, -t})), kMinusZero); // product flushed
  EXPECT_EQ(floats(mac, false, {3.0f, 4.0f}), 12.0f);
  EXPECT_EQ(floats(mac, true, {2.0f, 0.5f}), 13.0f);
  // This product, 1.5 * 2^-126, is normal and survives. The next one, -2^-126, is normal too, so
  // the zero comes from flushing the sum 2^-127.
  floats(mac, false, {1.5f * std::ldexp(1.0f, -63), std::ldexp(1.0f, -63)});
  EXPECT_EQ(bitsOf(floats(mac, true, {-std::ldexp(1.0f, -63), std::ldexp(1.0f, -63)})), kPlusZero);
}

TEST_F(FloatAcc, AnAccumulatorWithoutAHolderIsReported) {
  // A double-precision state fits neither the single nor the fixed-point holder, so the
  // accumulator has nowhere to keep its sum.
  OperationFloatAccState<DoubleRef> doubles(&SysDoubleType::builtIn, 1, 0);
  RecordingHandler handler;
  PFloatAcc acc(accInfo(&doubles));
  POperands<FixedRef> in = fixedOperands(1, 1), out = fixedOperands(0, 1);
  // The marker 77 must still be there afterwards: the refused operation reports once and leaves
  // its output alone.
  mpz_set_ui(out.m_dataRefs[0]->getRef(), 77);
  acc.applyOp(out, in);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "A float accumulator needs a single or fixed-point state.");
  EXPECT_EQ(mpz_get_ui(out.m_dataRefs[0]->getRef()), 77u);
}

} // namespace
} // namespace simulation
