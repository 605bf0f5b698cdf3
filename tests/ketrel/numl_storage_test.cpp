// Storage of values: up to 64 bits nothing is allocated, whatever the
// operation (up to 32 bits on one word, up to 64 on two inside the object);
// crossing the 64-bit line moves the words between the object and one heap
// block and keeps every invariant.

#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "isolated_case.h"
#include "numl_test_support.h"

using namespace numl_test;

namespace {

TEST(NumlStorage, OneWordValuesAllocateNothing) {
    ketrel_case::Isolated([&] {
        for (int w = 1; w <= 32; ++w) {
            const int half = w / 2 > 0 ? w / 2 : 1;
            size_t allocations = 0;
            uint32_t check = 0;
            {
                alloc_counter::Scope scope;
                NUML_UINTEGER a(0xDEADBEEFu, w), b(0x12345u, half);
                NUML_UINTEGER c(a);
                c = b;
                c = 7u;
                NUML_UINTEGER moved(std::move(c));
                NUML_UINTEGER r = (a & b) | (a ^ b);
                r = ~r;
                r &= b;
                r |= a;
                r ^= b;
                r <<= 3;
                r >>= 2;
                NUML_UINTEGER narrowSum = NUML_UINTEGER(a.low_word(), w - 1 > 0 ? w - 1 : 1) + b;  // at most 32 bits
                r += b;
                ++r;
                NUML_UINTEGER d = a - b;
                NUML_UINTEGER p = NUML_UINTEGER(0xFFFFu, half) * NUML_UINTEGER(0xFFFFu, w - half > 0 ? w - half : 1);
                NUML_UINTEGER q = a / b, m = a % b;
                NUML_UINTEGER shiftedUp = NUML_UINTEGER(1u, half) << (32 - half);
                NUML_UINTEGER shiftedDown = a >> 1;
                d.set_bit(0, 1);
                d.resize(half);
                d.set_undefined();
                d.set_high_impedance();
                NUML_SINTEGER s(-3, w), t(2, half);
                NUML_SINTEGER sum = NUML_SINTEGER(-1, w > 1 ? w - 1 : 1) + t;  // grows to at most 32 bits
                NUML_SINTEGER neg = -s;
                NUML_SINTEGER sq = s / t, sm = s % t;
                s >>= 1;
                s = t;
                const bool ordered = (a < b) || (a >= b) || (s < t) || (s == t) || (a == 5u);
                check = r.low_word() ^ narrowSum.low_word() ^ p.low_word() ^ q.low_word() ^ m.low_word() ^
                        shiftedUp.low_word() ^ shiftedDown.low_word() ^ sum.low_word() ^ neg.low_word() ^
                        sq.low_word() ^ sm.low_word() ^ moved.low_word() ^ uint32_t(ordered);
                allocations = scope.Count();
            }
            EXPECT_EQ(allocations, 0u) << "width " << w << " (check " << check << ")";
        }
    });
}

TEST(NumlStorage, HexTextIsTheOnlyAllocationOfAOneWordValue) {
    ketrel_case::Isolated([&] {
        NUML_UINTEGER v(0x2A5u, 10);
        alloc_counter::Scope scope;
        const char* text = v.to_hex_string();
        const char* again = v.to_hex_string();
        const size_t count = scope.Count();
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(text, again);
    });
}

// Widths from 33 to 64 bits: two words inside the object.
TEST(NumlStorage, TwoWordValuesAllocateNothing) {
    ketrel_case::Isolated([&] {
        for (int w = 33; w <= 64; ++w) {
            size_t allocations = 0;
            uint64_t check = 0;
            {
                alloc_counter::Scope scope;
                NUML_UINTEGER a(0xDEADBEEFu, w), b(0x12345u, w - 20);
                a.set_word(1, 0x89ABCDEFu);
                NUML_UINTEGER c(a);
                c = b;
                NUML_UINTEGER moved(std::move(c));
                NUML_UINTEGER r = (a & b) | (a ^ b);
                r = ~r;
                r &= b;
                r |= a;
                r <<= 5;
                r >>= 3;
                r += b;
                ++r;
                NUML_UINTEGER d = a - b;
                NUML_UINTEGER sum = NUML_UINTEGER(0xFFFFFFFFu, 32) + NUML_UINTEGER(1u, 32);  // 33 bits
                NUML_UINTEGER p = NUML_UINTEGER(0xFFFFFFFFu, 32) * NUML_UINTEGER(0xFFFFFFFFu, w - 32);
                NUML_UINTEGER up = NUML_UINTEGER(0xA5u, 8) << (w - 8);
                NUML_UINTEGER down = a >> 7;
                d.resize(40);
                d.resize(w);
                d.set_undefined();
                NUML_SINTEGER s(-3, w), t(2, w - 1);
                NUML_SINTEGER st = s + t, sd = s - t, ns = -s;
                s >>= 3;
                const bool ordered = (a < b) || (a >= b) || (s < t) || (s == t);
                check = r.word(1) ^ d.word(1) ^ sum.word(1) ^ p.word(1) ^ up.word(1) ^ down.word(0) ^ st.word(1) ^
                        sd.word(1) ^ ns.word(1) ^ moved.word(0) ^ uint32_t(ordered);
                allocations = scope.Count();
            }
            EXPECT_EQ(allocations, 0u) << "width " << w << " (check " << check << ")";
        }
    });
}

TEST(NumlStorage, CrossingTheWordLine) {
    ketrel_case::Isolated([&] {
        // Growing within the object: nothing allocated, the words and unknown
        // bits kept, the new word zero.
        NUML_UINTEGER v(0x80000001u, 32);
        v.set_unknown_word(0, 0x00F00000u);
        size_t count;
        {
            alloc_counter::Scope scope;
            v.resize(40);
            count = scope.Count();
        }
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(Holds(v, mpz_class("0x80000001"), 40));
        EXPECT_EQ(v.unknown_word(0), 0x00F00000u);
        EXPECT_EQ(v.word(1), 0u);
        // Past 64 bits: one block.
        v.set_word(1, 0xFF);
        {
            alloc_counter::Scope scope;
            v.resize(70);
            count = scope.Count();
        }
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(Holds(v, mpz_class("0xFF80000001"), 70));
        EXPECT_EQ(v.unknown_word(0), 0x00F00000u);
        EXPECT_EQ(v.word(2), 0u);
        // Shrinking back frees the block; the word given up reads zero when the
        // value grows again.
        {
            alloc_counter::Scope scope;
            v.resize(31);
            count = scope.Count();
        }
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(Holds(v, mpz_class("0x00000001"), 31));
        EXPECT_EQ(v.unknown_word(0), 0x00F00000u);
        v.resize(64);
        EXPECT_EQ(v.word(1), 0u);
        EXPECT_EQ(v.unknown_word(1), 0u);

        // Carry growth: 32 + 32 bits carrying out becomes 33 bits in two words.
        NUML_UINTEGER wide(0u, 1);
        {
            alloc_counter::Scope scope;
            wide = NUML_UINTEGER(0xFFFFFFFFu, 32) + NUML_UINTEGER(0xFFFFFFFFu, 32);
            count = scope.Count();
        }
        EXPECT_TRUE(Holds(wide, mpz_class(0), 1));  // assignment keeps the width
        NUML_UINTEGER grown = NUML_UINTEGER(0xFFFFFFFFu, 32) + NUML_UINTEGER(0xFFFFFFFFu, 32);
        EXPECT_TRUE(Holds(grown, mpz_class("0x1FFFFFFFE"), 33));

        // Assignment keeps the target's storage: a wide target takes a narrow
        // value without allocating, a narrow target truncates a wide one.
        NUML_UINTEGER target(0u, 70);
        {
            alloc_counter::Scope scope;
            target = NUML_UINTEGER(5u, 8);
            NUML_UINTEGER narrow(0u, 12);
            narrow = target;
            count = scope.Count();
        }
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(Holds(target, 5, 70));

        // A wide value is one block, copied as one block.
        {
            alloc_counter::Scope scope;
            NUML_UINTEGER a(1u, 96);
            NUML_UINTEGER b(a);
            count = scope.Count();
        }
        EXPECT_EQ(count, 2u);
        // A carry out of 64 bits leaves the object.
        NUML_UINTEGER full(0xFFFFFFFFu, 64);
        full.set_word(1, 0xFFFFFFFFu);
        const NUML_UINTEGER carried = full + NUML_UINTEGER(1u, 8);
        EXPECT_TRUE(Holds(carried, Pow2(64), 65));

        // Shifting a narrow value past the line, and back.
        NUML_UINTEGER up = NUML_UINTEGER(0xA5u, 8) << 30;
        EXPECT_TRUE(Holds(up, mpz_class(0xA5) * Pow2(30), 38));
        NUML_UINTEGER down = up >> 30;
        EXPECT_TRUE(Holds(down, 0xA5, 8));
        // A signed value sign-extended across the line and truncated back.
        NUML_SINTEGER s(-2, 8);
        s.resize(65);
        EXPECT_TRUE(Holds(s, Pow2(65) - 2, 65));
        s.resize(3);
        EXPECT_TRUE(Holds(s, 6, 3));
    });
}

} // namespace
