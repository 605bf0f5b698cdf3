// The test vectors of the operators with FPC ports against oracles written
// apart from their cores, read from the stimulus and response files: the
// cast to FPC keeps the IEEE value exactly and gives it back bit for bit
// when its fields are put into the IEEE layout again; the cast back gives
// the FPC value where the IEEE exponents hold it, a signed zero below them
// and a signed infinity above; and the FPC ALU's sums and differences are
// the exact rational results of GMP rounded to nearest even, with the
// special classes of IEEE arithmetic.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "fpc_test_support.h"
#include "nomora/fused/fpc_format.h"

namespace {

using arithforge_flow_test::codeOfField;
using arithforge_flow_test::rawDataLines;
using arithforge_flow_test::ReadRun;
using nomora::FPCClass;
using nomora::FPCLayout;

// An IEEE (wE, wF) pattern taken apart.
struct IEEEFields {
  bool negative = false;
  long exponent = 0;
  mpz_class fraction;
};

IEEEFields fieldsOf(const std::string& bits, int wE) {
  IEEEFields f;
  f.negative = bits[0] == '1';
  f.exponent = std::stol(bits.substr(1, static_cast<std::size_t>(wE)), nullptr, 2);
  f.fraction = mpz_class(bits.substr(1 + static_cast<std::size_t>(wE)), 2);
  return f;
}

// The IEEE pattern of (sign, biased exponent, fraction) in (wE, wF).
std::string ieeeBits(bool negative, long exponent, const mpz_class& fraction, int wE, int wF) {
  mpz_class bits = negative ? 1 : 0;
  bits = (bits << wE) + exponent;
  bits = (bits << wF) + fraction;
  std::string text = bits.get_str(2);
  return std::string(static_cast<std::size_t>(1 + wE + wF) - text.size(), '0') + text;
}

// The exact value of a regular FPC field as a rational.
mpq_class exactValue(const FPCLayout& layout, const std::string& field) {
  mpfr_t v;
  mpfr_init2(v, 2);
  EXPECT_EQ(nomora::decodeFPC(layout, mpz_class(field, 2), 0, v), FPCClass::Regular);
  mpq_class q;
  mpfr_get_q(q.get_mpq_t(), v);
  mpfr_clear(v);
  return q;
}

class ArithforgeFPCOracles : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The raw data lines of a run of the operator with many random vectors
  // and the special values, correctly rounded.
  void vectorsOf(const std::vector<std::string>& op) {
    std::vector<std::string> args = {"-noFileGenerate", "-correctRounding", "-testbench", "1500", "-randomTests",
                                     "-specialCaseTests"};
    args.insert(args.end(), op.begin(), op.end());
    m_run = ReadRun();
    ASSERT_EQ(arithforge_flow_test::runLine(m_run, args), 0) << m_run.printed;
    m_in = rawDataLines("topModel/topModel_xIn.stm");
    m_out = rawDataLines("topModel/topModel_xOut.stm");
    ASSERT_GT(m_in.size(), 1500u);
    ASSERT_EQ(m_in.size(), m_out.size());
  }

  ReadRun m_run;
  std::vector<std::vector<std::string>> m_in, m_out;
};

struct Format {
  int wE, wF;
};

void PrintTo(const Format& f, std::ostream* os) { *os << "(" << f.wE << "," << f.wF << ")"; }

class ArithforgeFPCCastOracles : public ArithforgeFPCOracles, public ::testing::WithParamInterface<Format> {};

// IEEE to FPC and back: every IEEE stimulus keeps its class in the code;
// a regular number's FPC value is the IEEE value exactly, and its fields,
// put into the IEEE layout again (the exponent narrowed by two bits), give
// the stimulus back bit for bit; a zero or an infinity keeps its sign.
TEST_P(ArithforgeFPCCastOracles, CastToFPCGivesTheIEEEValueBack) {
  const Format f = GetParam();
  vectorsOf({"FPToFPCIEEE", std::to_string(f.wE), std::to_string(f.wF)});
  const FPCLayout layout = FPCLayout::fpcIEEE(f.wE, f.wF);
  const long allOnes = (1L << f.wE) - 1;
  int regular = 0;
  for (std::size_t k = 0; k < m_in.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k) + ": " + m_in[k][0]);
    ASSERT_EQ(m_in[k].size(), 1u);
    ASSERT_EQ(m_out[k].size(), 2u);
    const IEEEFields x = fieldsOf(m_in[k][0], f.wE);
    const std::string& q = m_out[k][0];
    const unsigned code = codeOfField(m_out[k][1]);
    if (x.exponent == allOnes) {
      ASSERT_EQ(code, x.fraction == 0 ? 4u : 1u);
    } else if (x.exponent == 0) {
      ASSERT_EQ(x.fraction, 0) << "no subnormal stimuli without -subnormals";
      ASSERT_EQ(code, 2u);
    } else {
      ASSERT_EQ(code, 0u);
    }
    if (code == 1) continue;
    EXPECT_EQ(q[0], m_in[k][0][0]) << "the sign";
    if (code != 0) continue;
    // The value, exactly.
    mpq_class want = mpq_class(mpz_class(1) << f.wF) + mpq_class(x.fraction);
    want /= mpq_class(mpz_class(1) << f.wF);
    mpq_class scale = mpq_class(mpz_class(1) << std::abs(x.exponent - layout.bias()));
    if (x.exponent >= layout.bias())
      want *= scale;
    else
      want /= scale;
    if (x.negative) want = -want;
    EXPECT_EQ(exactValue(layout, q), want);
    // And back to the IEEE layout.
    const long e = std::stol(q.substr(1, static_cast<std::size_t>(layout.exponentWidth)), nullptr, 2);
    ASSERT_EQ(e >> f.wE, 0) << "the two top exponent bits of an IEEE value are 0";
    EXPECT_EQ(ieeeBits(q[0] == '1', e, mpz_class(q.substr(1 + static_cast<std::size_t>(layout.exponentWidth)), 2),
                       f.wE, f.wF),
              m_in[k][0]);
    ++regular;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(regular, 1000);
}

// FPC to IEEE: code and exponent decide the class of the result; a regular
// number within the IEEE exponents keeps its value exactly, one at or below
// biased 0 becomes a zero and one above 2^wE - 2 an infinity, of its sign.
TEST_P(ArithforgeFPCCastOracles, CastToIEEEFollowsTheExponentLimits) {
  const Format f = GetParam();
  vectorsOf({"FPCIEEEToFP", std::to_string(f.wE + 2), std::to_string(f.wF)});
  const FPCLayout layout = FPCLayout::fpcIEEE(f.wE, f.wF);
  const long allOnes = (1L << f.wE) - 1;
  int kept = 0, underflows = 0, overflows = 0;
  for (std::size_t k = 0; k < m_in.size(); ++k) {
    SCOPED_TRACE("line " + std::to_string(k) + ": " + m_in[k][0] + " " + m_in[k][1]);
    ASSERT_EQ(m_in[k].size(), 2u);
    ASSERT_EQ(m_out[k].size(), 1u);
    const std::string& x = m_in[k][0];
    const unsigned code = codeOfField(m_in[k][1]);
    const bool negative = x[0] == '1';
    const std::string& got = m_out[k][0];
    const mpz_class zeroFraction = 0;
    std::string want;
    if (code == 1) {
      const IEEEFields r = fieldsOf(got, f.wE);
      EXPECT_TRUE(r.exponent == allOnes && r.fraction != 0) << "a NaN";
      continue;
    }
    if (code == 4) {
      want = ieeeBits(negative, allOnes, zeroFraction, f.wE, f.wF);
    } else if (code == 2) {
      want = ieeeBits(negative, 0, zeroFraction, f.wE, f.wF);
    } else {
      ASSERT_EQ(code, 0u);
      long e = std::stol(x.substr(1, static_cast<std::size_t>(layout.exponentWidth)), nullptr, 2);
      if (e >= (1L << (layout.exponentWidth - 1))) e -= 1L << layout.exponentWidth;
      if (e <= 0) {
        want = ieeeBits(negative, 0, zeroFraction, f.wE, f.wF);
        ++underflows;
      } else if (e > allOnes - 1) {
        want = ieeeBits(negative, allOnes, zeroFraction, f.wE, f.wF);
        ++overflows;
      } else {
        // The same value in the IEEE layout: an IEEE oracle of its own.
        mpq_class value = exactValue(layout, x);
        mpq_class magnitude = abs(value) * mpq_class(mpz_class(1) << (f.wF + layout.bias())) /
                              mpq_class(mpz_class(1) << e);
        ASSERT_EQ(magnitude.get_den(), 1);
        want = ieeeBits(negative, e, magnitude.get_num() - (mpz_class(1) << f.wF), f.wE, f.wF);
        ++kept;
      }
    }
    EXPECT_EQ(got, want);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(kept, 300);
  EXPECT_GT(underflows, 100);
  EXPECT_GT(overflows, 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, ArithforgeFPCCastOracles, ::testing::Values(Format{8, 23}, Format{5, 10}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return "E" + std::to_string(info.param.wE) + "F" + std::to_string(info.param.wF);
                         });

// The ALU's operands stand for IEEE numbers of the format.
class ArithforgeFPCALUOracles : public ArithforgeFPCOracles, public ::testing::WithParamInterface<Format> {};

// An FPC operand of a stimulus line.
struct Operand {
  FPCClass c = FPCClass::Regular;
  bool negative = false;
  mpq_class value;
};

Operand operandOf(const FPCLayout& layout, const std::string& field, const std::string& code) {
  Operand o;
  o.c = nomora::fpcClassOfCode(codeOfField(code));
  o.negative = field[0] == '1';
  if (o.c == FPCClass::Regular) o.value = exactValue(layout, field);
  return o;
}

// The FPC ALU: for each operation code (sel 0 adds, 1 subtracts b), the
// class of the result from IEEE arithmetic (NaN from a NaN or from
// infinities of opposite effective signs, an infinity of its effective
// sign, a zero of sign positive unless both effective signs are negative,
// an exact cancellation a positive zero), and a regular result the exact
// GMP sum rounded to wF + 1 bits, to nearest even.
TEST_P(ArithforgeFPCALUOracles, SumsAndDifferencesAreExactlyRounded) {
  const Format f = GetParam();
  // The ALU's arguments are the widths of its FPC ports.
  vectorsOf({"FPCIEEEALU", std::to_string(f.wE + 2), std::to_string(f.wF)});
  const FPCLayout layout = FPCLayout::fpcIEEE(f.wE, f.wF);
  int regular[2] = {0, 0}, special[2] = {0, 0}, cancelled[2] = {0, 0};
  mpfr_t rounded;
  mpfr_init2(rounded, f.wF + 1);
  for (std::size_t k = 0; k < m_in.size(); ++k) {
    const auto& in = m_in[k];
    SCOPED_TRACE("line " + std::to_string(k) + ": " + in[0] + " " + in[1] + " " + in[2] + " " + in[3] + " " + in[4]);
    ASSERT_EQ(in.size(), 5u);
    ASSERT_EQ(m_out[k].size(), 2u);
    const int sel = in[4] == "1" ? 1 : 0;
    const Operand a = operandOf(layout, in[0], in[1]);
    Operand b = operandOf(layout, in[2], in[3]);
    if (sel == 1) {
      b.negative = !b.negative;
      b.value = -b.value;
    }
    const std::string& q = m_out[k][0];
    const unsigned code = codeOfField(m_out[k][1]);
    const bool infinite = a.c == FPCClass::Infinity || b.c == FPCClass::Infinity;
    if (a.c == FPCClass::NaN || b.c == FPCClass::NaN ||
        (a.c == FPCClass::Infinity && b.c == FPCClass::Infinity && a.negative != b.negative)) {
      EXPECT_EQ(code, 1u);
      ++special[sel];
    } else if (infinite) {
      EXPECT_EQ(code, 4u);
      EXPECT_EQ(q[0] == '1', a.c == FPCClass::Infinity ? a.negative : b.negative);
      ++special[sel];
    } else if (a.c == FPCClass::Zero && b.c == FPCClass::Zero) {
      EXPECT_EQ(code, 2u);
      EXPECT_EQ(q[0] == '1', a.negative && b.negative);
      ++special[sel];
    } else {
      const mpq_class sum = (a.c == FPCClass::Zero ? mpq_class(0) : a.value) + (b.c == FPCClass::Zero ? mpq_class(0) : b.value);
      if (sum == 0) {
        EXPECT_EQ(code, 2u) << "an exact cancellation";
        EXPECT_EQ(q[0], '0') << "is a positive zero";
        ++cancelled[sel];
      } else {
        ASSERT_EQ(code, 0u);
        mpfr_set_q(rounded, sum.get_mpq_t(), MPFR_RNDN);
        mpq_class want;
        mpfr_get_q(want.get_mpq_t(), rounded);
        EXPECT_EQ(exactValue(layout, q), want);
        ++regular[sel];
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  mpfr_clear(rounded);
  for (int sel : {0, 1}) {
    SCOPED_TRACE("sel " + std::to_string(sel));
    EXPECT_GT(regular[sel], 500);
    EXPECT_GT(special[sel], 50);
    EXPECT_GT(cancelled[sel], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ArithforgeFPCALUOracles, ::testing::Values(Format{8, 23}, Format{5, 10}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return "E" + std::to_string(info.param.wE) + "F" + std::to_string(info.param.wF);
                         });

} // namespace
