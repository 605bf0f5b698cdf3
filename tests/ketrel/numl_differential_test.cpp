// The value class against GMP: every operation with a numeric meaning, over
// seeded operands of 1 to 300 bits with the word boundaries always among
// them. Each result, read as unsigned or as two's complement of its width,
// equals the same computation on mpz_class reduced as the operation defines;
// each result width is the operation's; the storage invariants hold after
// every operation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "isolated_case.h"
#include "numl_test_support.h"

using namespace numl_test;

namespace {

constexpr int kRounds = 4000;

std::string Describe(const mpz_class& a, int wa, const mpz_class& b, int wb) {
    return "a = 0x" + a.get_str(16) + " (" + std::to_string(wa) + " bits), b = 0x" + b.get_str(16) + " (" +
           std::to_string(wb) + " bits)";
}

bool FitsSigned(const mpz_class& x, int w) { return x >= -Pow2(w - 1) && x < Pow2(w - 1); }

TEST(NumlDifferential, UnsignedAdditionSubtractionAndProduct) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0001);
        for (int round = 0; round < kRounds; ++round) {
            const int wa = gen.Width(), wb = gen.Width();
            const mpz_class A = gen.Bits(wa), B = gen.Bits(wb);
            SCOPED_TRACE(Describe(A, wa, B, wb));
            const NUML_UINTEGER a = Make(A, wa), b = Make(B, wb);
            const int w = std::max(wa, wb);

            // Sum: the wider width, one bit more when the sum carries out of it.
            const mpz_class sum = A + B;
            EXPECT_TRUE(Holds(a + b, sum, sum >= Pow2(w) ? w + 1 : w));

            NUML_UINTEGER inPlace(a);
            inPlace += b;
            EXPECT_TRUE(Holds(inPlace, sum, wa));

            NUML_UINTEGER incremented(a);
            ++incremented;
            EXPECT_TRUE(Holds(incremented, A + 1, wa));

            EXPECT_TRUE(Holds(a - b, A - B, wa));
            EXPECT_TRUE(Holds(a * b, A * B, wa + wb));
            // The product is exact: nothing was reduced away.
            EXPECT_EQ(Unsigned(a * b), A * B);
        }
    });
}

TEST(NumlDifferential, SignedArithmetic) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0002);
        for (int round = 0; round < kRounds; ++round) {
            const int wa = gen.Width(), wb = gen.Width();
            const mpz_class A = gen.Bits(wa), B = gen.Bits(wb);
            SCOPED_TRACE(Describe(A, wa, B, wb));
            const NUML_SINTEGER a = MakeS(A, wa), b = MakeS(B, wb);
            const mpz_class sa = Signed(a), sb = Signed(b);
            const int w = std::max(wa, wb);

            // Sum: W bits, or W + 1 when both operands are non-negative and the
            // sum needs the sign bit, when the operands' signs differ and the sum
            // is non-negative (the carry out of bit W - 1), or both are negative.
            const mpz_class sum = sa + sb;
            int sumWidth = w;
            if (sa >= 0 && sb >= 0)
                sumWidth = sum >= Pow2(w - 1) ? w + 1 : w;
            else if ((sa < 0) != (sb < 0))
                sumWidth = sum >= 0 ? w + 1 : w;
            else
                sumWidth = w + 1;
            const NUML_SINTEGER s = a + b;
            EXPECT_TRUE(Holds(s, sum, sumWidth));
            EXPECT_EQ(Signed(s), sum);

            // Difference: W bits, W + 1 when it overflows W bits.
            const mpz_class diff = sa - sb;
            const NUML_SINTEGER d = a - b;
            EXPECT_TRUE(Holds(d, diff, FitsSigned(diff, w) ? w : w + 1));
            EXPECT_EQ(Signed(d), diff);

            // Product: exact in the sum of the widths.
            const NUML_SINTEGER p = a * b;
            EXPECT_TRUE(Holds(p, sa * sb, wa + wb));
            EXPECT_EQ(Signed(p), sa * sb);

            // Negation modulo 2^width; the most negative value maps to itself.
            EXPECT_TRUE(Holds(-a, -sa, wa));
            NUML_SINTEGER n(a);
            n.negate();
            EXPECT_TRUE(Holds(n, -sa, wa));

            // Plus a one-bit carry: exact, one bit wider than the operand.
            const mpz_class carry = gen.Pick(2);
            const NUML_SINTEGER withCarry = a.add_unsigned(Make(carry, 1));
            EXPECT_TRUE(Holds(withCarry, sa + carry, wa + 1));
            EXPECT_EQ(Signed(withCarry), sa + carry);
            // A wider unsigned operand: the sum modulo 2 to one bit more than
            // the wider width.
            const int wc = gen.Width();
            const mpz_class C = gen.Bits(wc);
            EXPECT_TRUE(Holds(a.add_unsigned(Make(C, wc)), sa + C, std::max(wa, wc) + 1));
        }
    });
}

TEST(NumlDifferential, DivisionAndRemainder) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0003);
        int undefinedQuotients = 0, definedQuotients = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int wa = gen.SmallWidth(), wb = gen.SmallWidth();
            const mpz_class A = gen.Bits(wa), B = gen.Bits(wb);
            SCOPED_TRACE(Describe(A, wa, B, wb));
            const NUML_UINTEGER a = Make(A, wa), b = Make(B, wb);

            const NUML_UINTEGER q = a / b, r = a % b;
            EXPECT_TRUE(Invariants(q));
            EXPECT_TRUE(Invariants(r));
            EXPECT_EQ(q.get_width(), wa);
            EXPECT_EQ(r.get_width(), wb);
            if (B == 0) {
                // A zero divisor: undefined, every bit unknown, value zero.
                EXPECT_TRUE(q.is_undefined() && r.is_undefined());
                EXPECT_EQ(q.unknown_word(0), wa == 32 ? ~0u : (1u << wa) - 1u);
                EXPECT_EQ(r.unknown_word(0), wb == 32 ? ~0u : (1u << wb) - 1u);
                EXPECT_TRUE(q.is_zero() && r.is_zero());
            } else {
                mpz_class eq, er;
                mpz_tdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), A.get_mpz_t(), B.get_mpz_t());
                EXPECT_TRUE(Holds(q, eq, wa));
                EXPECT_TRUE(Holds(r, er, wb));
                EXPECT_FALSE(q.is_undefined() || r.is_undefined() || q.has_unknown() || r.has_unknown());
            }

            const NUML_SINTEGER sa = MakeS(A, wa), sb = MakeS(B, wb);
            const mpz_class x = Signed(sa), y = Signed(sb);
            const NUML_SINTEGER sq = sa / sb, sr = sa % sb;
            EXPECT_EQ(sq.get_width(), wa);
            EXPECT_EQ(sr.get_width(), wb);
            EXPECT_TRUE(Invariants(sq));
            EXPECT_TRUE(Invariants(sr));
            const bool overflow = x == -Pow2(wa - 1) && y == -1;
            if (y == 0 || overflow) {
                ++undefinedQuotients;
                EXPECT_TRUE(sq.is_undefined());
                EXPECT_TRUE(sr.is_undefined());
                EXPECT_TRUE(sq.is_zero() && sr.is_zero());
            } else {
                ++definedQuotients;
                mpz_class eq, er;
                mpz_tdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
                EXPECT_EQ(Signed(sq), eq);
                EXPECT_EQ(Signed(sr), er);
                EXPECT_FALSE(sq.is_undefined() || sr.is_undefined());
            }
        }
        // Both branches were taken many times.
        EXPECT_GT(undefinedQuotients, 100);
        EXPECT_GT(definedQuotients, 1000);
    });
}

TEST(NumlDifferential, ShiftsAndResizes) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0004);
        for (int round = 0; round < kRounds; ++round) {
            const int wa = gen.Width();
            const mpz_class A = gen.Bits(wa);
            const int n = int(gen.Pick(size_t(wa) + 70));
            SCOPED_TRACE("a = 0x" + A.get_str(16) + " (" + std::to_string(wa) + " bits), n = " + std::to_string(n));
            const NUML_UINTEGER a = Make(A, wa);

            EXPECT_TRUE(Holds(a << n, A * Pow2(n), wa + n));
            mpz_class down;
            mpz_fdiv_q_2exp(down.get_mpz_t(), A.get_mpz_t(), mp_bitcnt_t(n));
            EXPECT_TRUE(Holds(a >> n, down, std::max(1, wa - n)));

            NUML_UINTEGER left(a);
            left <<= n;
            EXPECT_TRUE(Holds(left, A * Pow2(n), wa));
            NUML_UINTEGER right(a);
            right >>= n;
            EXPECT_TRUE(Holds(right, down, wa));

            // Arithmetic shift right: the floor of the signed value over 2^n.
            NUML_SINTEGER arithmetic = MakeS(A, wa);
            const mpz_class sa = Signed(arithmetic);
            arithmetic >>= n;
            mpz_class floorDown;
            mpz_fdiv_q_2exp(floorDown.get_mpz_t(), sa.get_mpz_t(), mp_bitcnt_t(n));
            EXPECT_TRUE(Holds(arithmetic, floorDown, wa));

            // Resizes: unsigned zero-extends or truncates; signed sign-extends a
            // negative value when growing.
            const int nw = gen.Width();
            NUML_UINTEGER resized(a);
            resized.resize(nw);
            EXPECT_TRUE(Holds(resized, A, nw));
            NUML_SINTEGER signedResized = MakeS(A, wa);
            signedResized.resize(nw);
            EXPECT_TRUE(Holds(signedResized, (sa < 0 && nw > wa) ? sa : A, nw));
            if (nw >= wa) {
                EXPECT_EQ(Signed(signedResized), sa);
            }

            // Signed assignment into a value of width nw: a negative source is
            // sign-extended or truncated; a non-negative one stays non-negative.
            NUML_SINTEGER target(0, nw);
            target = MakeS(A, wa);
            if (sa < 0) {
                EXPECT_TRUE(Holds(target, nw > wa ? sa : A, nw));
            } else {
                mpz_class kept = Mod2(A, nw);
                if (mpz_tstbit(kept.get_mpz_t(), mp_bitcnt_t(nw - 1))) kept -= Pow2(nw - 1);
                EXPECT_TRUE(Holds(target, kept, nw));
                EXPECT_GE(Signed(target), 0);
            }

            // Unsigned assignment keeps the target's width.
            NUML_UINTEGER plain(0u, nw);
            plain = a;
            EXPECT_TRUE(Holds(plain, A, nw));
        }
    });
}

TEST(NumlDifferential, ComparisonsAcrossWidths) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0005);
        for (int round = 0; round < kRounds; ++round) {
            const int wa = gen.Width();
            // Every fourth pair holds the same number at different widths.
            const int wb = gen.Width();
            const mpz_class A = gen.Bits(wa);
            const mpz_class B = round % 4 == 0 ? Mod2(A, wb) : gen.Bits(wb);
            SCOPED_TRACE(Describe(A, wa, B, wb));
            const NUML_UINTEGER a = Make(A, wa), b = Make(B, wb);
            EXPECT_EQ(a == b, A == B);
            EXPECT_EQ(a != b, A != B);
            EXPECT_EQ(a < b, A < B);
            EXPECT_EQ(a <= b, A <= B);
            EXPECT_EQ(a > b, A > B);
            EXPECT_EQ(a >= b, A >= B);
            if (mpz_fits_uint_p(B.get_mpz_t())) {
                EXPECT_EQ(a == unsigned(B.get_ui()), A == B);
            }

            const NUML_SINTEGER sa = MakeS(A, wa), sb = MakeS(B, wb);
            const mpz_class x = Signed(sa), y = Signed(sb);
            EXPECT_EQ(sa == sb, x == y);
            EXPECT_EQ(sa != sb, x != y);
            EXPECT_EQ(sa < sb, x < y);
            EXPECT_EQ(sa <= sb, x <= y);
            EXPECT_EQ(sa > sb, x > y);
            EXPECT_EQ(sa >= sb, x >= y);
        }
    });
}

// A negative value sign-extended into a wider one compares equal to it.
TEST(NumlDifferential, SignedEqualityAcrossWidths) {
    ketrel_case::Isolated([&] {
        Operands gen(0x5eed0006);
        for (int round = 0; round < 1000; ++round) {
            const int wa = gen.Width(), wb = gen.Width();
            const mpz_class A = gen.Bits(wa);
            NUML_SINTEGER a = MakeS(A, wa);
            NUML_SINTEGER b(a);
            b.resize(std::max(wa, wb));
            EXPECT_TRUE(a == b) << "0x" << A.get_str(16) << " at " << wa << " and " << wb << " bits";
            EXPECT_FALSE(a < b || b < a);
        }
    });
}

} // namespace
