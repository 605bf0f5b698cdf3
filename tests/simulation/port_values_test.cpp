/*
 * Checks integers of unlimited size that carry a port type, the arithmetic and 64-bit access on
 * them, a growable array of them, and the single and double views that read a bit pattern out of
 * such an integer. A pattern travels as an unsigned number in m_value: a view picks it up from
 * there, flushes subnormals if told to, and Set writes it back. Operations that refuse their
 * operands are watched through a RecordingHandler held in the test's scope. The flush switches are
 * static and so shared between tests, which is why tests that change them first create a
 * SubnormalSwitches.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "simulation/float_packing.h"
#include "simulation/port_values.h"

namespace simulation {
namespace {

// Restores the three subnormal switches after a test changes them.
class SubnormalSwitches {
public:
  // The values are saved here, so the object must be created before the first assignment to a
  // switch; created later, it would put the changed value back.
  SubnormalSwitches()
      : m_single(IEEE_Single::subnormalsToZero), m_double(IEEE_Double::subnormalsToZero),
        m_packer(VarFloatPacker::subnormalsToZero) {}
  // Runs also when a failed ASSERT leaves the test body early, so a changed switch does not leak
  // into later tests.
  ~SubnormalSwitches() {
    IEEE_Single::subnormalsToZero = m_single;
    IEEE_Double::subnormalsToZero = m_double;
    VarFloatPacker::subnormalsToZero = m_packer;
  }

private:
  bool m_single, m_double, m_packer;
};

// Writes only m_value, so the port type and value type stay as they were. Takes decimal text
// because several tests need numbers beyond 64 bits.
void setValue(WideTypedFormat& w, const char* decimal) { mpz_set_str(w.m_value, decimal, 10); }

TEST(WideTypedFormat, ConstructionGivesAFixedZero) {
  WideTypedFormat w;
  EXPECT_EQ(w.getSimPortType(), SPT_FIXED);
  EXPECT_EQ(w.getVarType(), &WideFixedType::legacy);
  EXPECT_EQ(mpz_sgn(w.m_value), 0);
  EXPECT_TRUE(w.isFixed());
  EXPECT_FALSE(w.isFloat());
}

TEST(WideTypedFormat, CopiesOwnTheirIntegers) {
  WideTypedFormat a;
  a.setSimPortType(SPT_SINGLE);
  BIGNUM_SetLong(a, 1234);
  WideTypedFormat b(a);
  // Changing b after the copy must leave a at 1234, which fails if both share one set of limbs.
  BIGNUM_SetLong(b, 99);
  EXPECT_EQ(BIGNUM_GetLong(a), 1234);
  EXPECT_EQ(b.getSimPortType(), SPT_SINGLE);

  WideTypedFormat c;
  c = a;
  // Had the assignment copied just the pointer to the limbs, c would now refer to storage that a
  // has given up or overwritten.
  mpz_mul_2exp(a.m_value, a.m_value, 200); // forces a reallocation of a's limbs
  EXPECT_EQ(BIGNUM_GetLong(c), 1234);
  EXPECT_EQ(c.getVarType(), &SysSingleType::builtIn);
  // Only d is checked from here on; what c holds after the move is left open.
  WideTypedFormat d(std::move(c));
  EXPECT_EQ(BIGNUM_GetLong(d), 1234);
}

TEST(WideTypedFormat, PortTypeAndValueTypeFollowEachOther) {
  WideTypedFormat w;
  const struct {
    SIM_PORT_TYPE t;
    const VarType* vt;
  } cases[] = {{SPT_SINGLE, &SysSingleType::builtIn},
               {SPT_DOUBLE, &SysDoubleType::builtIn},
               {SPT_FIXED, &WideFixedType::legacy}};
  for (const auto& c : cases) {
    w.setSimPortType(c.t);
    EXPECT_EQ(w.getVarType(), c.vt);
    // Going through legacy first makes the next call a real change for the two float rows, so the
    // port type found afterwards cannot be a leftover of setSimPortType.
    w.setVarType(&WideFixedType::legacy);
    w.setVarType(c.vt);
    EXPECT_EQ(w.getSimPortType(), c.t);
  }
  // Also a WideFixedType, but a different object from legacy: the type's address decides, not its
  // class, so the port type becomes SPT_CUSTOM.
  const WideFixedType otherFixed("fx");
  w.setVarType(&otherFixed);
  EXPECT_EQ(w.getSimPortType(), SPT_CUSTOM);
  EXPECT_TRUE(w.isFloat()); // custom counts as float

  testing::RecordingHandler recorder;
  // Starts from a known value type, so the last check can show that the refused SPT_CUSTOM call
  // left it unchanged.
  w.setVarType(&SysDoubleType::builtIn);
  w.setSimPortType(SPT_CUSTOM);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].message, "Code should be unreachable");
  EXPECT_EQ(recorder.reports[0].file, "src/simulation/amath");
  EXPECT_EQ(w.getVarType(), &SysDoubleType::builtIn);
}

TEST(Bignum, ArithmeticAndComparisonsOnFixedValues) {
  WideTypedFormat a, b, r;
  // 10^23 needs 77 bits, so this sum would come out wrong if it passed through a 64-bit integer.
  setValue(a, "100000000000000000000000");
  setValue(b, "-3");
  BIGNUM_Add_Func(r, a, b);
  MPZ expected;
  mpz_set_str(expected.value, "99999999999999999999997", 10);
  EXPECT_EQ(mpz_cmp(r.m_value, expected.value), 0);
  setValue(a, "10");
  BIGNUM_Sub_Func(r, a, b);
  EXPECT_EQ(BIGNUM_GetLong(r), 13);
  BIGNUM_Neg(r, r); // dst may be src
  EXPECT_EQ(BIGNUM_GetLong(r), -13);

  // Here a is 10 and b is -3, so the comparisons must respect the sign and not just the magnitude.
  EXPECT_TRUE(BIGNUM_CMPGT(a, b));
  EXPECT_TRUE(BIGNUM_CMPGE(a, a));
  EXPECT_TRUE(BIGNUM_CMPEQ(a, a));
  EXPECT_TRUE(BIGNUM_CMPNE(a, b));
  EXPECT_TRUE(BIGNUM_CMPLE(b, a));
  EXPECT_TRUE(BIGNUM_CMPLT(b, a));
  EXPECT_FALSE(BIGNUM_CMPLT(a, b));
  EXPECT_FALSE(BIGNUM_CMPEQ(a, b));
}

TEST(Bignum, DestinationKindDecidesWhatHappens) {
  testing::RecordingHandler recorder;
  WideTypedFormat a, b, custom, single, fixed;
  BIGNUM_SetLong(a, 2);
  BIGNUM_SetLong(b, 3);
  const VarFloatType half("half", 5, 10, true);
  custom.setVarType(&half);
  // 77 is a marker: had the operations below written their results, it would have become 5, -1 or
  // -2.
  BIGNUM_SetLong(custom, 77);
  BIGNUM_Add_Func(custom, a, b);
  BIGNUM_Sub_Func(custom, a, b);
  BIGNUM_Neg(custom, a);
  EXPECT_EQ(BIGNUM_GetLong(custom), 77);
  EXPECT_TRUE(recorder.reports.empty()); // custom destinations: nothing at all

  // Same idea with 5: a sum with custom would give 79 and the negation -77.
  BIGNUM_SetLong(fixed, 5);
  BIGNUM_Add_Func(fixed, a, custom); // a float operand: nothing
  BIGNUM_Neg(fixed, custom);
  EXPECT_EQ(BIGNUM_GetLong(fixed), 5);
  EXPECT_TRUE(recorder.reports.empty());

  // A single destination is neither fixed nor custom. Add and Neg report once each, which gives
  // the two reports expected below.
  single.setSimPortType(SPT_SINGLE);
  BIGNUM_Add_Func(single, a, b);
  BIGNUM_Neg(single, a);
  EXPECT_EQ(recorder.reports.size(), 2u);
  EXPECT_FALSE(BIGNUM_CMPEQ(a, single)); // reported, still compared
  EXPECT_EQ(recorder.reports.size(), 3u);
  for (const auto& r : recorder.reports)
    EXPECT_EQ(r.message, "Code should be unreachable");
}

TEST(Bignum, SetAndCopyDifferInTheTypeFields) {
  WideTypedFormat src, dst;
  src.setSimPortType(SPT_DOUBLE);
  BIGNUM_SetLong(src, 42);
  // Only the integer crosses over, so 42 ends up under SPT_FIXED. BIGNUM_Copy below takes the port
  // type and value type along as well.
  BIGNUM_Set(dst, src);
  EXPECT_EQ(BIGNUM_GetLong(dst), 42);
  EXPECT_EQ(dst.getSimPortType(), SPT_FIXED);
  BIGNUM_Copy(dst, src);
  EXPECT_EQ(dst.getSimPortType(), SPT_DOUBLE);
  EXPECT_EQ(dst.getVarType(), &SysDoubleType::builtIn);
}

TEST(Bignum, SixtyFourBitAccessors) {
  WideTypedFormat w;
  // Reads keep the low 64 bits in two's complement. 2^64 has them all clear and gives 0; 2^63 has
  // only the top one set, which is the minimum when read as signed.
  const struct {
    const char* value;
    std::int64_t asLong;
    std::uint64_t asULong;
  } cases[] = {{"18446744073709551615", -1, 18446744073709551615u},
               {"18446744073709551616", 0, 0},
               {"-1", -1, 18446744073709551615u},
               {"9223372036854775808", std::numeric_limits<std::int64_t>::min(), 9223372036854775808u}};
  for (const auto& c : cases) {
    setValue(w, c.value);
    EXPECT_EQ(BIGNUM_GetLong(w), c.asLong) << c.value;
    EXPECT_EQ(BIGNUM_GetULong(w), c.asULong) << c.value;
  }
  // Passing through a signed type would store -1 here, which the bit length of 64 and the positive
  // sign rule out.
  BIGNUM_SetULong(w, 18446744073709551615u);
  EXPECT_EQ(mpz_sizeinbase(w.m_value, 2), 64u);
  EXPECT_GT(mpz_sgn(w.m_value), 0);
  // The magnitude 2^63 does not fit in a signed 64-bit integer, so this is the one value that a
  // setter negating its argument would get wrong.
  BIGNUM_SetLong(w, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(mpz_cmp_si(w.m_value, std::numeric_limits<std::int64_t>::min()), 0);
}

TEST(WideTypedFormatVector, GrowsKeepingValuesAndNeverShrinks) {
  WideTypedFormatVector v;
  EXPECT_EQ(v.GetDataPtr(), nullptr);
  EXPECT_EQ(static_cast<WideTypedFormat*>(v), nullptr);
  v.EnsureSize(2);
  BIGNUM_SetLong(v[0], 7);
  BIGNUM_SetLong(v[1], -8);
  v[1].setSimPortType(SPT_SINGLE);
  // Growing must carry both the integers and the port types over, while the added elements 2 to 4
  // start as fixed zeros.
  v.EnsureSize(5);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(BIGNUM_GetLong(v[0]), 7);
  EXPECT_EQ(BIGNUM_GetLong(v[1]), -8);
  EXPECT_EQ(v[1].getSimPortType(), SPT_SINGLE);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(mpz_sgn(v[i].m_value), 0);
    EXPECT_EQ(v[i].getVarType(), &WideFixedType::legacy);
  }
  // A smaller request changes nothing, so elements 3 and 4 stay in place.
  v.EnsureSize(3);
  EXPECT_EQ(v.size(), 5u);
  EXPECT_EQ(v.GetDataPtr(), &v[0]);

  WideTypedFormatVector copy(v);
  BIGNUM_SetLong(copy[0], 1000);
  EXPECT_EQ(BIGNUM_GetLong(v[0]), 7);
  // Starts with one element, so the assignment has to replace the size as well as the values.
  WideTypedFormatVector assigned(1);
  assigned = copy;
  EXPECT_EQ(assigned.size(), 5u);
  EXPECT_EQ(BIGNUM_GetLong(assigned[0]), 1000);
}

TEST(IeeeSingle, FieldsAndPatternsOfAQuietNaN) {
  WideTypedFormat w;
  w.setSimPortType(SPT_SINGLE);
  // This is 0x7fc00000: sign 0, exponent bits all ones (255) and only the top mantissa bit set,
  // 2^22 = 4194304.
  BIGNUM_SetLong(w, 2143289344);
  const IEEE_Single s(w);
  EXPECT_TRUE(std::isnan(s.getFloat()));
  EXPECT_EQ(s.getSign(), 0u);
  EXPECT_EQ(s.getExp(), 255u);
  EXPECT_EQ(s.getMantissa(), 4194304u);

  // 1.5 is binary 1.1 times 2^0: the exponent field is the bias 127, and the mantissa field holds
  // just the half, without the implicit one.
  const IEEE_Single neg(-1.5f);
  EXPECT_EQ(neg.getSign(), 1u);
  EXPECT_EQ(neg.getExp(), 127u);
  EXPECT_EQ(neg.getMantissa(), 1u << 22);
  WideTypedFormat out;
  neg.Set(out);
  EXPECT_EQ(BIGNUM_GetULong(out), 0xbfc00000u); // unsigned pattern, type untouched
  EXPECT_EQ(out.getSimPortType(), SPT_FIXED);
}

TEST(IeeeSingle, ConstructionFromIntegersTakesTheLowThirtyTwoBits) {
  MPZ z;
  mpz_set_si(z.value, -1);
  EXPECT_EQ(IEEE_Single(z).getBits(), 0xffffffffu); // two's complement of -1: a NaN
  mpz_set_str(z.value, "4294967296", 10); // 2^32: low bits 0
  EXPECT_EQ(IEEE_Single(z).getBits(), 0u);
  mpz_set_ui(z.value, 0x3f800000u);
  EXPECT_EQ(IEEE_Single(z).getFloat(), 1.0f);
  MPZ back;
  IEEE_Single(2.0f).Set(back);
  EXPECT_EQ(mpz_get_ui(back.value), 0x40000000u);
}

TEST(IeeeSingle, SubnormalsFlushToSignedZerosOnlyWhileTheSwitchIsOn) {
  SubnormalSwitches restore;
  // 1e-40 lies below the smallest normal float, about 1.18e-38, so it is subnormal. Flushing
  // clears everything but the sign bit, hence 0x80000000 for the negative one.
  IEEE_Single::subnormalsToZero = true;
  EXPECT_EQ(IEEE_Single(1e-40f).getBits(), 0u);
  EXPECT_EQ(IEEE_Single(-1e-40f).getBits(), 0x80000000u);
  EXPECT_EQ(IEEE_Single(-0.0f).getBits(), 0x80000000u);
  // The smallest normal value has exponent field 1 and must survive; it marks the edge of the
  // flushed range.
  EXPECT_EQ(IEEE_Single(std::numeric_limits<float>::min()).getFloat(), std::numeric_limits<float>::min());
  EXPECT_EQ(IEEE_Single(-std::numeric_limits<float>::infinity()).getBits(), 0xff800000u);
  IEEE_Single::subnormalsToZero = false;
  EXPECT_EQ(IEEE_Single(1e-40f).getFloat(), 1e-40f);
  EXPECT_EQ(IEEE_Single(-1e-40f).getFloat(), -1e-40f);
  // The default constructor does not flush; it holds +0.
  EXPECT_EQ(IEEE_Single().getBits(), 0u);
}

TEST(IeeeDouble, FieldsSubnormalsAndSignedZeros) {
  SubnormalSwitches restore;
  const IEEE_Double one(1.0);
  // The mantissa field of 1.0 is zero, so only the implicit bit 52 remains.
  EXPECT_EQ(one.getMantissaWithImplicitOneSet(), std::uint64_t{1} << 52);
  EXPECT_EQ(one.getExp(), 1023u);
  EXPECT_EQ(IEEE_Double(-2.0).getSign(), 1u);

  IEEE_Double::subnormalsToZero = true;
  // The smallest positive double, whose pattern is the integer 1, as the check with the switch off
  // shows.
  EXPECT_EQ(IEEE_Double(4.9e-324).getBits(), 0u);
  EXPECT_EQ(IEEE_Double(-4.9e-324).getBits(), std::uint64_t{1} << 63);
  EXPECT_EQ(IEEE_Double(-0.0).getBits(), std::uint64_t{1} << 63);
  IEEE_Double::subnormalsToZero = false;
  EXPECT_EQ(IEEE_Double(4.9e-324).getBits(), 1u);

  WideTypedFormat w;
  w.setSimPortType(SPT_DOUBLE);
  IEEE_Double(-0.0).Set(w);
  EXPECT_EQ(BIGNUM_GetULong(w), std::uint64_t{1} << 63);
  EXPECT_GT(mpz_sgn(w.m_value), 0); // stored as an unsigned number
  // Uses signbit because -0.0 == 0.0 holds, so an ordinary comparison would miss a lost sign.
  EXPECT_TRUE(std::signbit(IEEE_Double(w).getDouble()));
}

TEST(IeeeViews, WrongPortShapesAreReported) {
  testing::RecordingHandler recorder;
  WideTypedFormat fixed;
  // The integer is a valid pattern for 1.0f; what the views object to is the fixed port type.
  BIGNUM_SetLong(fixed, 0x3f800000);
  (void)IEEE_Single(fixed);
  (void)IEEE_Double(fixed);
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(recorder.reports[0].expression, "s.isSingle()");
  EXPECT_EQ(recorder.reports[1].expression, "s.isDouble()");
  EXPECT_FALSE(recorder.reports[0].hadMessage);

  // Eight exponent and 23 mantissa bits make the shape of a single. That is enough for the view,
  // although the type is not the built-in object, so no third report appears.
  const VarFloatType shapedLikeSingle("s", 8, 23, false);
  WideTypedFormat custom;
  custom.setVarType(&shapedLikeSingle);
  BIGNUM_SetLong(custom, 0x3f800000);
  EXPECT_EQ(IEEE_Single(custom).getFloat(), 1.0f);
  EXPECT_EQ(recorder.reports.size(), 2u);
}

// Oracle: the machine's own float and double. Every non-subnormal pattern
// passes through the views unchanged; with flushing off every pattern does.
TEST(IeeeViews, RandomPatternsAgreeWithTheMachineBitForBit) {
  SubnormalSwitches restore;
  // The fixed seed makes a failure repeatable. The generator is not reseeded between the two
  // passes, so each sees different patterns.
  std::mt19937_64 rng(12345);
  WideTypedFormat single, dbl;
  single.setSimPortType(SPT_SINGLE);
  dbl.setSimPortType(SPT_DOUBLE);
  for (bool flush : {false, true}) {
    IEEE_Single::subnormalsToZero = flush;
    IEEE_Double::subnormalsToZero = flush;
    for (int i = 0; i < 20000; ++i) {
      std::uint32_t p32 = static_cast<std::uint32_t>(rng());
      // Left to chance, the exponent field would be zero in about 1 of 256 singles and 1 of 2048
      // doubles, too few to exercise flushing.
      if (i % 4 == 0)
        p32 &= 0x807fffffu; // force zero and subnormal patterns
      const float f = std::bit_cast<float>(p32);
      const bool sub32 = std::fpclassify(f) == FP_SUBNORMAL;
      const std::uint32_t expected32 = (flush && sub32) ? (p32 & 0x80000000u) : p32;

      mpz_set_ui(single.m_value, p32);
      const IEEE_Single fromPort(single);
      ASSERT_EQ(fromPort.getBits(), expected32) << std::hex << p32;
      ASSERT_EQ(IEEE_Single(f).getBits(), expected32) << std::hex << p32;
      ASSERT_EQ(fromPort.getSign(), static_cast<unsigned>(std::signbit(f)));
      // NaN never equals itself, and a flushed view holds a zero instead of f, so both are left to
      // the bit comparisons above.
      if (!std::isnan(f) && !(flush && sub32)) {
        ASSERT_EQ(fromPort.getFloat(), f);
      }

      std::uint64_t p64 = rng();
      if (i % 4 == 0)
        p64 &= 0x800fffffffffffffu;
      const double d = std::bit_cast<double>(p64);
      const bool sub64 = std::fpclassify(d) == FP_SUBNORMAL;
      const std::uint64_t expected64 = (flush && sub64) ? (p64 & (std::uint64_t{1} << 63)) : p64;
      BIGNUM_SetULong(dbl, p64);
      ASSERT_EQ(IEEE_Double(dbl).getBits(), expected64) << std::hex << p64;
      ASSERT_EQ(IEEE_Double(d).getBits(), expected64) << std::hex << p64;
      // Writes the view back over the raw pattern, so after a flush the port must hold just the
      // sign bit.
      IEEE_Double(d).Set(dbl);
      ASSERT_EQ(BIGNUM_GetULong(dbl), expected64);
    }
  }
}

} // namespace
} // namespace simulation
