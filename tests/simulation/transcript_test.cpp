/*
 * Checks the text side of the simulation: ExecModelFileWriter printing names, addresses and
 * parameters to a stdio stream, the operation name constants, and the conversions between MPZ
 * values and strings. Refused input shows in two ways: mpzToString returns an empty string and
 * reports through the handler, while setMPZFromString returns -1 and keeps the old value. The
 * conversion tests are table driven, and the parsing test reads its results back with mpzToString,
 * so a fault there shows up in both.
 */
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "exec_test_steps.h"
#include "recording_handler.h"
#include "simulation/transcript.h"

namespace simulation {
namespace {

using testing::readAll;

TEST(Transcript, FileWriterWritesOneLinePerCallInItsFormats) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ExecModelFileWriter writer(f);
  // Calls go through the base class reference, so the putParam overloads are picked from
  // TranscriptionStep's declarations and not from the writer's.
  TranscriptionStep& sink = writer;
  MPZ key(-3);
  MPZ big;
  mpz_ui_pow_ui(big.value, 10, 30); // wider than 64 bits
  sink.putName("Add");
  sink.putAddressIn(-2);
  sink.putAddressOut(7);
  sink.putParam(key, big);
  sink.putParam("wide", big);
  // These values separate the integer overloads: -2^40 does not fit 32 bits, and 4294967295 would
  // print as -1 if taken as a signed int.
  sink.putParam("ll", -(1LL << 40));
  sink.putParam("u", 4294967295u);
  sink.putParam("i", -5);
  EXPECT_EQ(readAll(f), "[Add]\nin -2\nout 7\n-3:1000000000000000000000000000000\n"
                        "wide=1000000000000000000000000000000\nll=-1099511627776\nu=4294967295\ni=-5\n");
  // The writer does not close the caller's stream.
  ExecModelFileWriter copy(writer);
  EXPECT_EQ(copy.getFile(), f);
  EXPECT_GT(std::fprintf(f, "still open\n"), 0);
  // The test owns the stream. Both writers are destroyed after this call, so their destructors
  // must not touch it.
  std::fclose(f);
}

TEST(Transcript, OperationNamesHaveTheirTexts) {
  // Most texts are the member name without s_ and with a capital, but s_identity is "Assign" and
  // s_segment is "SEGMENT", so each is spelled out.
  const std::vector<std::pair<const char*, const char*>> names = {
      {TranscriptionStep::s_identity, "Assign"},
      {TranscriptionStep::s_fanout, "Fanout"},
      {TranscriptionStep::s_add, "Add"},
      {TranscriptionStep::s_addSubCtrl, "AddSubCtrl"},
      {TranscriptionStep::s_sub, "Sub"},
      {TranscriptionStep::s_mult, "Mult"},
      {TranscriptionStep::s_andReduce, "AndReduce"},
      {TranscriptionStep::s_nAndReduce, "NAndReduce"},
      {TranscriptionStep::s_orReduce, "OrReduce"},
      {TranscriptionStep::s_nOrReduce, "NOrReduce"},
      {TranscriptionStep::s_xorReduce, "XorReduce"},
      {TranscriptionStep::s_nXorReduce, "NXorReduce"},
      {TranscriptionStep::s_and, "And"},
      {TranscriptionStep::s_nAnd, "NAnd"},
      {TranscriptionStep::s_or, "Or"},
      {TranscriptionStep::s_nOr, "NOr"},
      {TranscriptionStep::s_xor, "Xor"},
      {TranscriptionStep::s_nXor, "NXor"},
      {TranscriptionStep::s_not, "Not"},
      {TranscriptionStep::s_bitRev, "BitRev"},
      {TranscriptionStep::s_signBit, "SignBit"},
      {TranscriptionStep::s_nSignBit, "NSignBit"},
      {TranscriptionStep::s_ldExp, "LdExp"},
      {TranscriptionStep::s_mux, "Mux"},
      {TranscriptionStep::s_selector, "Selector"},
      {TranscriptionStep::s_bitExtract, "BitExtract"},
      {TranscriptionStep::s_bitCombine, "BitCombine"},
      {TranscriptionStep::s_chooseBits, "ChooseBits"},
      {TranscriptionStep::s_compareEQ, "CompareEQ"},
      {TranscriptionStep::s_compareNE, "CompareNE"},
      {TranscriptionStep::s_decode, "Decode"},
      {TranscriptionStep::s_biasedRound, "BiasedRound"},
      {TranscriptionStep::s_unbiasedRound, "UnbiasedRound"},
      {TranscriptionStep::s_dualMem, "DualMem"},
      {TranscriptionStep::s_constant, "Constant"},
      {TranscriptionStep::s_mask, "Mask"},
      {TranscriptionStep::s_modelRead, "ModelRead"},
      {TranscriptionStep::s_modelWrite, "ModelWrite"},
      {TranscriptionStep::s_reduce, "Reduce"},
      {TranscriptionStep::s_setBit, "SetBit"},
      {TranscriptionStep::s_testBit, "TestBit"},
      {TranscriptionStep::s_shift, "Shift"},
      {TranscriptionStep::s_lookUpTable, "LookUpTable"},
      {TranscriptionStep::s_fifo, "Fifo"},
      {TranscriptionStep::s_forLoopA, "ForLoopA"},
      {TranscriptionStep::s_forLoopB, "ForLoopB"},
      {TranscriptionStep::s_nestedLoops, "NestedLoops"},
      {TranscriptionStep::s_floatAddFlush, "FloatAddFlush"},
      {TranscriptionStep::s_floatSubFlush, "FloatSubFlush"},
      {TranscriptionStep::s_floatMultFlush, "FloatMultFlush"},
      {TranscriptionStep::s_sequencer, "Sequencer"},
      {TranscriptionStep::s_counter, "Counter"},
      {TranscriptionStep::s_loadableCounter, "LoadableCounter"},
      {TranscriptionStep::s_segment, "SEGMENT"},
  };
  for (const auto& [member, text] : names)
    EXPECT_STREQ(member, text);
}

TEST(Transcript, MpzToStringInSeveralRadixesAndSigns) {
  struct Case {
    const char* value; // decimal
    // The magnitude is the radix and a negative sign selects upper-case digits: 255 gives ff in 16
    // and FF in -16. The number's own sign is separate, so -255 in -16 is -FF.
    int base;
    const char* expected;
  };
  const Case cases[] = {
      {"0", 10, "0"},
      {"-255", -16, "-FF"},
      {"255", 16, "ff"},
      {"255", -16, "FF"},
      {"-5", 2, "-101"},
      {"35", 36, "z"},
      {"-35", -36, "-Z"},
      {"18446744073709551616", 16, "10000000000000000"}, // 2^64
      {"-1", 10, "-1"},
      {"61", 62, "z"}, // GMP's mixed-case digits above base 36
  };
  for (const Case& c : cases) {
    MPZ v;
    ASSERT_EQ(mpz_set_str(v.value, c.value, 10), 0);
    EXPECT_EQ(mpzToString(v, c.base), c.expected) << c.value << " base " << c.base;
  }
}

TEST(Transcript, MpzToStringGrowsItsBufferForLongValuesAndStaysCorrectAfterwards) {
  MPZ small(7);
  EXPECT_EQ(mpzToString(small, 10), "7");
  MPZ huge;
  mpz_ui_pow_ui(huge.value, 2, 5000);
  mpz_neg(huge.value, huge.value);
  const std::string long2 = mpzToString(huge, 2);
  // 2^5000 in binary is a 1 followed by 5000 zeros, 5001 digits, plus the sign.
  ASSERT_EQ(long2.size(), 5002u); // "-1" and 5000 zeros
  EXPECT_EQ(long2.substr(0, 2), "-1");
  EXPECT_EQ(long2.find_first_not_of('0', 2), std::string::npos);
  // The negative-base twin sizes the buffer the same way.
  EXPECT_EQ(mpzToString(huge, -2), long2);
  // Repeats the short value after the long ones, so leftovers of the 5002 characters in a reused
  // buffer would show here.
  EXPECT_EQ(mpzToString(small, 10), "7");
  EXPECT_EQ(mpzToString(MPZ(-12), -16), "-C");
}

TEST(Transcript, MpzToStringRefusesAnInvalidBase) {
  // 63 and -37 lie just outside the accepted ranges 2 to 62 and -36 to -2; 0, 1 and -1 fall in the
  // gap between them.
  for (int base : {0, 1, -1, 63, -37}) {
    // Created per base, so the count of reports starts from zero each time.
    testing::RecordingHandler handler;
    EXPECT_EQ(mpzToString(MPZ(5), base), "") << base;
    ASSERT_EQ(handler.reports.size(), 1u) << base;
    EXPECT_EQ(handler.reports[0].file, "src/simulation/transcript");
  }
}

TEST(Transcript, SetMPZFromStringParsesValidTextsAndRejectsOthersUnchanged) {
  struct Case {
    const char* text;
    // Base 0 takes the radix from the prefix: 0x for 16, 0b for 2 and a leading 0 for 8, so 017 is
    // 1 * 8 + 7 = 15.
    int base;
    int result;
    const char* expected; // decimal value afterwards
  };
  const Case cases[] = {
      {"ff", 16, 0, "255"},
      {"-FF", 16, 0, "-255"},
      {"0x1f", 0, 0, "31"},
      {"0b101", 0, 0, "5"},
      {"017", 0, 0, "15"},
      {"1 000", 10, 0, "1000"}, // white space ignored
      {"123456789012345678901234567890", 10, 0, "123456789012345678901234567890"},
      {"12a", 10, -1, "42"},
      {"", 10, -1, "42"},
      {"12", 1, -1, "42"},
      {"12", 63, -1, "42"},
  };
  for (const Case& c : cases) {
    // No accepted text in the table yields 42, so finding it afterwards shows that a rejected text
    // left the value alone.
    MPZ v(42);
    EXPECT_EQ(setMPZFromString(v, c.text, c.base), c.result) << c.text;
    EXPECT_EQ(mpzToString(v, 10), c.expected) << c.text;
  }
}

} // namespace
} // namespace simulation
