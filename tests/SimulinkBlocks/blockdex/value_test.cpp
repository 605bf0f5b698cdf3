// The value family: the edge cases of each kind, the unsupported operations,
// SystemC's own refusals, and the bits of fixed-point values against shifts
// and masks on machine integers.

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <typeinfo>

namespace {

using namespace sc_dt;
using blockdex::testing::asRaw;
using blockdex::testing::setRaw;

TEST(Values, EdgeCasesOfTheFixedPointKinds) {
  OSRL_Signed byDefault;
  EXPECT_EQ(byDefault.getWidth(), 8);
  EXPECT_EQ(byDefault.getBWL(), 8);
  EXPECT_EQ(byDefault.getBWR(), 0);
  EXPECT_TRUE(byDefault == 0.0) << "a new value holds 0";
  // Eight signed bits hold -128 to 127, so 200 becomes 200 - 256 = -56.
  byDefault = 200.0;
  EXPECT_EQ(byDefault.toDouble(), -56.0) << "wrap-around";
  byDefault = 1.75;
  EXPECT_EQ(byDefault.toDouble(), 1.0) << "truncation";

  // Four bits with no integer bits cover 0 to 15/16 in steps of 1/16. The value 1.0 would need the
  // raw word 16, which wraps to 0 in four bits.
  OSRL_Unsigned fraction(4, 0);
  fraction = 1.0;
  EXPECT_EQ(fraction.toDouble(), 0.0) << "a pure fraction wraps 1.0 to 0";
  EXPECT_FALSE(fraction.isSigned());
  EXPECT_EQ(fraction.getBWR(), 4);

  OSRL_Signed minusOne;
  // The word of -1 is all ones, so a one-bit range gives 1 and the full range 255: getRange
  // returns bits without extending a sign.
  minusOne = -1.0;
  EXPECT_EQ(minusOne.getRange(0, 0), 1u);
  EXPECT_EQ(minusOne.getRange(0, 7), 255u);
  OSRL_Unsigned pattern(8, 8);
  pattern = 0b00001011;  // bits 3..0 are 1011
  EXPECT_EQ(pattern.getRange(3, 0), 0b1101u) << "reversed: bit 3 of the word is bit 0 of the result";
  EXPECT_EQ(pattern.getRange(0, 3), 0b1011u);

  OSRL_Signed wide(40, 40);
  // Starting from all ones makes the clearing visible. The argument supplies 32 bits for a range
  // of 40, and the eight positions it does not reach must become 0; if they were kept, the value
  // would be negative.
  wide = -1.0;
  wide.setRange(0, 39, 0x12345678u);
  EXPECT_EQ(wide.toDouble(), double(0x12345678u)) << "bits 32 to 39 cleared";

  OSRL_Signed point(8, 3);
  // With five fraction bits the raw word is -1.25 * 32 = -40, whose eight-bit pattern is 256 - 40
  // = 216, or 11011000.
  point = -1.25;
  EXPECT_EQ(point.toBinaryString(), "11011000");
  EXPECT_EQ(point.toString(), "-1.25");
  OSRL_Unsigned upoint(8, 3);
  // Here the raw word is 5.25 * 32 = 168, or 10101000. The leading 1 is a value bit, as the type
  // is unsigned.
  upoint = 5.25;
  EXPECT_EQ(upoint.toBinaryString(), "10101000") << "no '.', no prefix, no sign digit";

  // Exact comparison with the double's value.
  OSRL_Signed coarse(8, 4);
  // Four fraction bits turn 0.1 into 1.6 sixteenths, truncated to 1/16 = 0.0625. The comparison
  // does not quantise its right-hand side, so the stored value differs from the 0.1 that was
  // assigned.
  coarse = 0.1;
  EXPECT_FALSE(coarse == 0.1);
  EXPECT_TRUE(coarse == 0.0625);

  // Texts in SystemC's notations, and the assignment from sc_fix and sc_ufix.
  OSRL_Signed parsed(16, 8);
  parsed = std::string("-2.5");
  EXPECT_EQ(parsed.toDouble(), -2.5);
  parsed = std::string("0b0101.1");
  EXPECT_EQ(parsed.toDouble(), 5.5);
  sc_fix source(16, 12);
  source = 3.75;
  parsed = source;
  EXPECT_EQ(parsed.toDouble(), 3.75);
  sc_ufix usource(4, 4);
  // The pattern 1001 must arrive as 9. Read as a signed four-bit word it would be -7.
  usource = 9;
  // The cast makes the call go through the base class, as it does for code that holds just an
  // OSRL_Type.
  static_cast<OSRL_Type&>(parsed) = usource;
  EXPECT_EQ(parsed.toDouble(), 9.0);

  // copyTo quantises into the target's own format.
  sc_fix target(4, 2, SC_TRN, SC_SAT);
  // The target holds -2 to 1.75 and saturates, so 7.5 ends at 1.75. Wrapping, as the source type
  // does by default, would give -0.5 instead.
  parsed = 7.5;
  parsed.copyTo(target);
  EXPECT_EQ(target.to_double(), 1.75);
}

TEST(Values, AssignmentBetweenKinds) {
  OSRL_Signed narrow(4, 2);
  OSRL_Unsigned source(8, 4);
  source = 3.875;
  // The cast selects the assignment from the base class. The raw word 3.875 * 4 = 15.5 is
  // truncated to 15, and 1111 in four signed bits is -1, that is -0.25.
  narrow = static_cast<const OSRL_Type&>(source);
  EXPECT_EQ(narrow.toDouble(), -0.25) << "re-quantised and wrapped into 4 bits";

  OSRL_Double d;
  OSRL_Signed s(8, 4);
  s = -3.5;
  d = static_cast<const OSRL_Type&>(s);
  EXPECT_EQ(d.value, -3.5);
  OSRL_Double fromSigned(s);
  EXPECT_EQ(fromSigned.value, -3.5);

  // A double source gives its value to a fixed-point kind; a complex source is
  // refused instead of being read as another kind.
  OSRL_Double half;
  half = 0.5;
  OSRL_Unsigned u(8, 4);
  u = static_cast<const OSRL_Type&>(half);
  EXPECT_EQ(u.toDouble(), 0.5);
  OSRL_Signed_Complex complex(8, 4);
  // The throwing call is an assignment to a live object, and the exception type is that of a
  // failed dynamic_cast on a reference: a source of the wrong kind is detected at run time.
  EXPECT_THROW(u = static_cast<const OSRL_Type&>(complex), std::bad_cast);
  EXPECT_THROW(d = static_cast<const OSRL_Type&>(complex), std::exception) << "toDouble of a complex value";

  OSRL_Unsigned_Complex uc(8, 4);
  // Complex kinds do not mix, even with equal formats: a signed source is refused by an unsigned
  // target.
  EXPECT_THROW(uc = static_cast<const OSRL_Type&>(complex), std::bad_cast);
  OSRL_Double_Complex dc;
  // A plain double can be assigned to this class, as the next test does, but an OSRL_Double object
  // cannot.
  EXPECT_THROW(dc = static_cast<const OSRL_Type&>(d), std::bad_cast);

  OSRL_Signed_Complex wide(16, 8), narrowComplex(6, 3);
  // Three fraction bits make 5.5 the raw word 44, which wraps to 44 - 64 = -20, or -2.5. The
  // imaginary part becomes -18 and fits, so the two parts are converted independently.
  wide.real = 5.5;
  wide.imag = -2.25;
  narrowComplex = static_cast<const OSRL_Type&>(wide);
  EXPECT_EQ(narrowComplex.real.to_double(), -2.5) << "5.5 wrapped into 6 bits with 3 integer bits";
  EXPECT_EQ(narrowComplex.imag.to_double(), -2.25);
}

TEST(Values, DoublesAndComplexKinds) {
  OSRL_Double d;
  EXPECT_EQ(d.value, 0.0);
  d = 0.1;
  // The text has 20 significant digits, more than a double needs, so the binary error of 0.1
  // becomes visible.
  EXPECT_EQ(d.toString(), "0.10000000000000000555");
  EXPECT_EQ(d.toBinaryString(), d.toString());
  d = 1e300;
  EXPECT_EQ(d.toString(), "1.0000000000000000525e+300");
  d = std::string("2.5e1xyz");
  // The leading number is used and the rest of the text ignored. The fixed-point kinds differ:
  // they raise SystemC's report on text that is not a number.
  EXPECT_EQ(d.value, 25.0);
  d = std::string("xyz");
  EXPECT_EQ(d.value, 0.0) << "atof of text that is no number";
  d = sc_fxval(0.75);
  EXPECT_EQ(d.value, 0.75);
  EXPECT_TRUE(d.isSigned());
  d = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(d == d.value) << "a NaN equals nothing";
  sc_fix target(8, 4);
  d = 2.75;
  d.copyTo(target);
  EXPECT_EQ(target.to_double(), 2.75);

  OSRL_Double_Complex dc;
  EXPECT_TRUE(dc == 0.0);
  dc = 3.0;
  EXPECT_EQ(dc.real, 3.0);
  EXPECT_EQ(dc.imag, 0.0);
  EXPECT_TRUE(dc == 3.0);
  dc.imag = 1.0;
  EXPECT_FALSE(dc == 3.0);
  // This class answers with empty text and zero widths where others throw; OSRL_Double, for one,
  // refuses getWidth, getBWL and getBWR. Callers cannot take a width of 0 for a real format.
  EXPECT_EQ(dc.toString(), "");
  EXPECT_EQ(dc.getWidth(), 0);
  EXPECT_EQ(dc.getBWL(), 0);
  EXPECT_EQ(dc.getBWR(), 0);
  EXPECT_TRUE(dc.isSigned());
  OSRL_Double_Complex other;
  other = static_cast<const OSRL_Type&>(dc);
  EXPECT_EQ(other.real, 3.0);
  EXPECT_EQ(other.imag, 1.0);

  // The overflow mode comes before the quantisation mode here, the reverse of the order in
  // sc_fix's constructor.
  OSRL_Signed_Complex sc(8, 4, SC_WRAP, SC_TRN);
  EXPECT_TRUE(sc == 0.0);
  EXPECT_EQ(sc.getWidth(), 8);
  EXPECT_EQ(sc.getBWL(), 4);
  EXPECT_EQ(sc.getBWR(), 4);
  EXPECT_TRUE(sc.isSigned());
  // In sixteenths the value is 24.5, which truncates to 24, or 1.5.
  sc = 1.53125;
  EXPECT_EQ(sc.real.to_double(), 1.5) << "quantised into the format";
  EXPECT_TRUE(sc == 1.5);
  sc.imag = -2.0;
  EXPECT_FALSE(sc == 1.5) << "equal only with an imaginary part of 0";
  // The parts are joined by a fixed " + ", so a negative imaginary part keeps its own sign after
  // it.
  EXPECT_EQ(sc.toString(), "1.5 + -2i");
  sc.imag = 0.0;
  // With the real part 0 and the imaginary part not, this checks that comparison with 0 looks at
  // both parts.
  sc.real = 0.0;
  sc.imag = 0.25;
  EXPECT_FALSE(sc == 0.0);

  OSRL_Unsigned_Complex uc(6, 2);
  EXPECT_FALSE(uc.isSigned());
  uc = 2.5;
  uc.imag = 0.75;
  // SystemC writes a fixed-point fraction without the zero before the point, hence ".75i".
  EXPECT_EQ(uc.toString(), "2.5 + .75i");
}

// Each unsupported operation of each class throws a standard exception whose
// text names the class and the operation.
TEST(Values, UnsupportedOperations) {
  struct Row {
    const char* text;
    std::function<void()> call;
  };
  OSRL_Double d;
  OSRL_Double_Complex dc;
  OSRL_Signed_Complex sc(8, 4);
  OSRL_Unsigned_Complex uc(8, 4);
  sc_fix target(8, 4);
  const std::string prefixD = "Internal error: OSRL_Double does not implement ";
  const std::string prefixDC = "Internal error: OSRL_Double_Complex does not implement ";
  const std::string prefixSC = "Internal error: OSRL_Signed_Complex does not implement ";
  const std::string prefixUC = "Internal error: OSRL_Unsigned_Complex does not implement ";
  // The complex kinds refuse the same seven operations, but the texts spell two of them
  // differently, so those spellings are parameters. The stored calls refer to v and target by
  // reference, which works because both are locals of the test that outlive the rows.
  auto complexRows = [&](OSRL_Type& v, const std::string& prefix, const char* fxval, const char* copyTo) {
    return std::vector<std::pair<std::string, std::function<void()>>>{
        {prefix + "operator=(std::string)", [&v] { v = std::string("1"); }},
        {prefix + fxval, [&v] { v = sc_fxval(1.0); }},
        {prefix + "toBinaryString", [&v] { v.toBinaryString(); }},
        {prefix + "toDouble", [&v] { (void)v.toDouble(); }},
        {prefix + copyTo, [&v, &target] { v.copyTo(target); }},
        {prefix + "getRange", [&v] { (void)v.getRange(0, 1); }},
        {prefix + "setRange", [&v] { v.setRange(0, 1, 1); }},
    };
  };
  std::vector<std::pair<std::string, std::function<void()>>> rows = {
      {prefixD + "getWidth", [&] { (void)d.getWidth(); }},
      {prefixD + "getBWL", [&] { (void)d.getBWL(); }},
      {prefixD + "getBWR", [&] { (void)d.getBWR(); }},
      {prefixD + "getRange", [&] { (void)d.getRange(0, 1); }},
      {prefixD + "setRange", [&] { d.setRange(0, 1, 1); }},
  };
  for (auto& r : complexRows(dc, prefixDC, "operator=(const sc_fxval&)", "copyTo(sc_fxnum&)")) rows.push_back(r);
  for (auto& r : complexRows(sc, prefixSC, "operator=(sc_fxval&)", "copyTo")) rows.push_back(r);
  for (auto& r : complexRows(uc, prefixUC, "operator=(sc_fxval&)", "copyTo")) rows.push_back(r);
  // Five rows for OSRL_Double and seven for each of the three complex kinds make 26.
  ASSERT_EQ(rows.size(), 26u);
  for (const auto& [text, call] : rows) {
    SCOPED_TRACE(text);
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      // The whole text is compared, so the class name and the spelling of the operation are part
      // of what is fixed here.
      EXPECT_EQ(std::string(e.what()), text);
    }
  }
}

// SystemC's own checks reach the caller as its report, a standard exception.
TEST(Values, SystemCRefusalsReachTheCaller) {
  EXPECT_THROW(OSRL_Signed(0, 0), sc_core::sc_report);
  EXPECT_THROW(OSRL_Unsigned(-3, 0), sc_core::sc_report);
  // The block covers the construction and the assignment, so the report may come from either of
  // them.
  EXPECT_THROW(
      {
        OSRL_Unsigned u(8, 8, SC_WRAP_SM);
        u = 3.0;
      },
      sc_core::sc_report);
  EXPECT_THROW(OSRL_Unsigned_Complex(8, 8, SC_WRAP_SM), sc_core::sc_report);
  OSRL_Signed s(8, 4);
  // An eight-bit word has bits 0 to 7, so 8 is the first index out of range. The calls below try a
  // negative index and a reversed range as well.
  EXPECT_THROW((void)s.getRange(0, 8), sc_core::sc_report);
  EXPECT_THROW((void)s.getRange(-1, 3), sc_core::sc_report);
  EXPECT_THROW(s.setRange(8, 0, 1), sc_core::sc_report);
  EXPECT_THROW(s = std::string("not a number"), sc_core::sc_report);
  try {
    (void)s.getRange(0, 9);
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("index out of range"), std::string::npos) << e.what();
  }
}

// The two's-complement pattern of a value of wl bits as a machine integer.
std::uint64_t patternOf(const OSRL_Type& value, int wl) {
  mpz_class raw = asRaw(&value);
  mpz_class span;
  mpz_ui_pow_ui(span.get_mpz_t(), 2, static_cast<unsigned long>(wl));
  mpz_class r;
  // Floor division gives a remainder from 0 to 2^wl - 1 for negative values too: with wl = 8, -40
  // becomes 216. A truncating remainder would stay negative. The result fits the return type as
  // long as wl is at most 64.
  mpz_fdiv_r(r.get_mpz_t(), raw.get_mpz_t(), span.get_mpz_t());
  std::uint64_t p = 0;
  for (int i = 0; i < wl; ++i)
    if (mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(i))) p |= std::uint64_t{1} << i;
  return p;
}

// Bit k of the range from a to b (either order), as getRange and setRange
// number them: the word's bit a + k, or a - k.
int wordBit(int a, int b, int k) { return b >= a ? a + k : a - k; }

// Shifting a 64-bit integer by 64 is undefined, so the full mask is a case of its own. For 3 bits
// the result is 8 - 1 = 7.
std::uint64_t mask(int bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

// The binary text of a fixed-point value from its pattern: SystemC writes the
// positions from max(iwl - 1, -1) down to min(iwl - wl, 0) (position 0 being
// the units), extending the sign above the word and zeros below it.
std::string expectedBinary(std::uint64_t p, int wl, int iwl, bool isSigned) {
  // This is negative when the format has more integer bits than word bits, and larger than wl when
  // the value starts below the point. The loop copes with both.
  int fwl = wl - iwl;
  bool negative = isSigned && ((p >> (wl - 1)) & 1);
  std::string text;
  for (int position = std::max(iwl - 1, -1); position >= std::min(iwl - wl, 0); --position) {
    // Index j is the word bit at this position. With wl = 4 and iwl = 6, positions 5 to 0 give j =
    // 3 to -2: four word bits, then two zeros. With iwl = -2, positions -1 to -6 give j = 5 to 0:
    // two sign copies, then the word.
    int j = position + fwl;
    // Both out-of-word cases are decided before the shift, which keeps the shift count between 0
    // and wl - 1.
    bool bit = j >= wl ? negative : j < 0 ? false : ((p >> j) & 1);
    text += bit ? '1' : '0';
  }
  return text;
}

TEST(Values, BitsAgainstMachineIntegers) {
  // The seed is fixed and the standard defines this generator's output, so a failing round comes
  // back with the same values on the next run.
  std::mt19937_64 random(20240612);
  for (int round = 0; round < 3000; ++round) {
    int wl = 1 + static_cast<int>(random() % 64);
    // This yields -8 to wl + 8, so the formats include words wholly below the point and words that
    // end above the units.
    int iwl = static_cast<int>(random() % static_cast<unsigned>(wl + 17)) - 8;
    bool isSigned = random() & 1;
    SCOPED_TRACE("round " + std::to_string(round) + ": wl " + std::to_string(wl) + ", iwl " + std::to_string(iwl) +
                 (isSigned ? ", signed" : ", unsigned"));
    std::unique_ptr<OSRL_Type> value;
    if (isSigned) {
      value = std::make_unique<OSRL_Signed>(wl, iwl);
    } else {
      value = std::make_unique<OSRL_Unsigned>(wl, iwl);
    }
    std::uint64_t p = random() & mask(wl);
    mpz_class raw;
    mpz_import(raw.get_mpz_t(), 1, 1, sizeof p, 0, 0, &p);
    setRaw(value.get(), raw);
    // The later checks compare against p, so the round stops here if the raw word did not arrive
    // unchanged. For signed types this includes patterns with the top bit set.
    ASSERT_EQ(patternOf(*value, wl), p);

    EXPECT_EQ(value->toBinaryString(), expectedBinary(p, wl, iwl, isSigned));

    for (int probe = 0; probe < 4; ++probe) {
      int a = static_cast<int>(random() % static_cast<unsigned>(wl));
      int b = static_cast<int>(random() % static_cast<unsigned>(wl));
      int length = std::abs(b - a) + 1;
      std::uint32_t expected = 0;
      // A range can be up to 64 bits long but the result has 32, so the bits of the range from 32
      // on are left out.
      for (int k = 0; k < std::min(length, 32); ++k)
        if ((p >> wordBit(a, b, k)) & 1) expected |= std::uint32_t{1} << k;
      ASSERT_EQ(value->getRange(a, b), expected) << "getRange(" << a << ", " << b << ")";
    }

    int a = static_cast<int>(random() % static_cast<unsigned>(wl));
    int b = static_cast<int>(random() % static_cast<unsigned>(wl));
    auto v = static_cast<std::uint32_t>(random());
    value->setRange(a, b, v);
    std::uint64_t q = p;
    // The expected word is built bit by bit over the whole range. For a = 5, b = 3 and v = 1, bit
    // 5 is set and bits 4 and 3 are cleared; bits outside the range keep their value from p.
    for (int k = 0; k < std::abs(b - a) + 1; ++k) {
      int j = wordBit(a, b, k);
      // Testing k first prevents a shift of v by 32 or more, which would be undefined, and gives
      // the zeros expected beyond the argument's 32 bits.
      bool bit = k < 32 && ((v >> k) & 1);
      q = (q & ~(std::uint64_t{1} << j)) | (std::uint64_t{bit} << j);
    }
    ASSERT_EQ(patternOf(*value, wl), q) << "setRange(" << a << ", " << b << ", " << v << ")";
  }
}

// Ranges longer than 64 bits: the low 32 bits read, everything above 32
// cleared on a write.
TEST(Values, RangesOfWideWords) {
  OSRL_Unsigned wide(100, 100);
  // All 100 bits are set, so both reading directions must give 32 ones, and the write that follows
  // must visibly clear bits 1 to 30 and 32 to 99.
  setRaw(&wide, (mpz_class(1) << 100) - 1);
  EXPECT_EQ(wide.getRange(0, 99), 0xffffffffu);
  EXPECT_EQ(wide.getRange(99, 0), 0xffffffffu);
  wide.setRange(0, 99, 0x80000001u);
  EXPECT_EQ(asRaw(&wide), mpz_class(0x80000001u));
  // The word is filled again so that the bits the reversed write must clear, and the four below
  // its range that it must keep, all start as 1.
  setRaw(&wide, (mpz_class(1) << 100) - 1);
  wide.setRange(99, 4, 5u);
  // Bit k of the range is word bit 99 - k: bits 99 and 97 set, 96 down to 4
  // cleared, 3 to 0 kept.
  EXPECT_EQ(asRaw(&wide), (mpz_class(1) << 99) + (mpz_class(1) << 97) + 15);
}

} // namespace
