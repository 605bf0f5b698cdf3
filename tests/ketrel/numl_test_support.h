#pragma once
// Helpers of the value tests: conversions between the simulator's bit vectors
// and GMP integers, the storage invariants, and seeded random operands.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ketrel/numl_integer.h"

namespace numl_test {

inline mpz_class Pow2(int n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 2, unsigned(n));
    return r;
}

// x reduced modulo 2^w (non-negative).
inline mpz_class Mod2(const mpz_class& x, int w) {
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), x.get_mpz_t(), mp_bitcnt_t(w));
    return r;
}

// The value words read as an unsigned number.
inline mpz_class Unsigned(const NUML_UINTEGER& v) {
    std::vector<uint32_t> words(size_t(v.num_words()));
    for (int i = 0; i < v.num_words(); ++i) words[size_t(i)] = v.word(i);
    mpz_class r;
    mpz_import(r.get_mpz_t(), words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
    return r;
}

// The value words read as a two's-complement number of the value's width.
inline mpz_class Signed(const NUML_UINTEGER& v) {
    mpz_class u = Unsigned(v);
    if (mpz_tstbit(u.get_mpz_t(), mp_bitcnt_t(v.get_width() - 1))) u -= Pow2(v.get_width());
    return u;
}

// A value of width w holding x modulo 2^w, with no unknown bits or flags.
inline NUML_UINTEGER Make(const mpz_class& x, int w) {
    NUML_UINTEGER v(0u, w);
    const mpz_class m = Mod2(x, w);
    std::vector<uint32_t> words(size_t((w + 31) / 32) + 1, 0);
    size_t count = 0;
    mpz_export(words.data(), &count, -1, sizeof(uint32_t), 0, 0, m.get_mpz_t());
    for (size_t i = 0; i < count; ++i) v.set_word(int(i), words[i]);
    return v;
}

inline NUML_SINTEGER MakeS(const mpz_class& x, int w) { return NUML_SINTEGER(Make(x, w)); }

// The storage invariants: words above the top are zero, bits at and above the
// width are clear in the top value and unknown words, and the text has one
// digit per four bits.
inline ::testing::AssertionResult Invariants(const NUML_UINTEGER& v) {
    const int w = v.get_width();
    if (w < 1) return ::testing::AssertionFailure() << "width " << w;
    if (v.num_words() != (w + 31) / 32) return ::testing::AssertionFailure() << "num_words " << v.num_words();
    const int top = v.num_words() - 1;
    const uint32_t mask = (w % 32) ? ((1u << (w % 32)) - 1u) : ~0u;
    if (v.word(top) & ~mask) return ::testing::AssertionFailure() << "value bits above width " << w;
    if (v.unknown_word(top) & ~mask) return ::testing::AssertionFailure() << "unknown bits above width " << w;
    if (v.word(top + 1) != 0 || v.word(-1) != 0) return ::testing::AssertionFailure() << "word outside the range";
    if (std::strlen(v.to_hex_string()) != size_t((w + 3) / 4))
        return ::testing::AssertionFailure() << "hex text length at width " << w;
    return ::testing::AssertionSuccess();
}

// The value has the width, holds x modulo 2^width and keeps the invariants.
inline ::testing::AssertionResult Holds(const NUML_UINTEGER& v, const mpz_class& x, int width) {
    if (v.get_width() != width)
        return ::testing::AssertionFailure() << "width " << v.get_width() << ", expected " << width;
    const mpz_class expected = Mod2(x, width);
    if (Unsigned(v) != expected)
        return ::testing::AssertionFailure() << "value 0x" << Unsigned(v).get_str(16) << ", expected 0x"
                                             << expected.get_str(16) << " (width " << width << ")";
    return Invariants(v);
}

// Seeded operands: widths 1 to 300 with the word boundaries always among
// them, and values that reach the interesting corners (zero, all ones, only
// the top bit, long runs of ones) as well as random bits.
class Operands {
public:
    explicit Operands(uint64_t seed) : g_(seed) {}

    int Width() {
        static const int kBoundaries[] = {1, 2, 31, 32, 33, 63, 64, 65, 95, 96, 97, 128, 300};
        if (Pick(3) == 0) return kBoundaries[Pick(sizeof kBoundaries / sizeof kBoundaries[0])];
        return 1 + int(Pick(300));
    }
    int SmallWidth() {
        static const int kSmall[] = {1, 2, 3, 4, 7, 8, 15, 16, 31, 32};
        if (Pick(2) == 0) return kSmall[Pick(sizeof kSmall / sizeof kSmall[0])];
        return 1 + int(Pick(32));
    }

    mpz_class Bits(int w) { return Mod2(RawBits(w), w); }

    size_t Pick(size_t n) { return size_t(g_() % n); }

private:
    mpz_class RawBits(int w) {
        switch (Pick(8)) {
        case 0:
            return 0;
        case 1:
            return Pow2(w) - 1;
        case 2:
            return Pow2(w - 1);
        case 3:
            return Pow2(w - 1) - 1;
        case 4:
            return Pow2(w - 1) + 1;
        default: {
            mpz_class r = 0;
            for (int i = 0; i < w; i += 32) r += mpz_class(uint32_t(g_())) * Pow2(i);
            return r;
        }
        }
    }

    std::mt19937_64 g_;
};

} // namespace numl_test
