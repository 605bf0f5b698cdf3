#include "ketrel/numl_division.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace Sim {

namespace {

using Words = std::vector<uint32_t>;

// The value words without leading zero words (empty for zero).
Words Significant(const NUML_UINTEGER& v) {
    int n = v.num_words();
    while (n > 0 && v.word(n - 1) == 0) --n;
    Words w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) w[size_t(i)] = v.word(i);
    return w;
}

// Long division of u (m words) by v (n words, top word non-zero, m >= n),
// base 2^32, with the digit estimate of the schoolbook method corrected as
// in Knuth's algorithm D. q gets m - n + 1 words, r gets n words.
void LongDivide(const Words& u, const Words& v, Words& q, Words& r) {
    const int m = int(u.size()), n = int(v.size());
    q.assign(size_t(m - n + 1), 0);
    r.assign(size_t(n), 0);
    if (n == 1) {
        uint64_t rest = 0;
        for (int j = m - 1; j >= 0; --j) {
            const uint64_t t = (rest << 32) | u[size_t(j)];
            q[size_t(j)] = uint32_t(t / v[0]);
            rest = t % v[0];
        }
        r[0] = uint32_t(rest);
        return;
    }
    // Normalise so that the divisor's top bit is set.
    const int s = std::countl_zero(v[size_t(n - 1)]);
    Words vn(static_cast<size_t>(n)), un(static_cast<size_t>(m + 1));
    for (int i = n - 1; i > 0; --i)
        vn[size_t(i)] = uint32_t((uint64_t(v[size_t(i)]) << s) | (uint64_t(v[size_t(i - 1)]) >> (32 - s)));
    vn[0] = uint32_t(uint64_t(v[0]) << s);
    un[size_t(m)] = uint32_t(uint64_t(u[size_t(m - 1)]) >> (32 - s));
    for (int i = m - 1; i > 0; --i)
        un[size_t(i)] = uint32_t((uint64_t(u[size_t(i)]) << s) | (uint64_t(u[size_t(i - 1)]) >> (32 - s)));
    un[0] = uint32_t(uint64_t(u[0]) << s);

    constexpr uint64_t base = uint64_t(1) << 32;
    const uint64_t top = vn[size_t(n - 1)], next = vn[size_t(n - 2)];
    for (int j = m - n; j >= 0; --j) {
        const uint64_t numerator = (uint64_t(un[size_t(j + n)]) << 32) | un[size_t(j + n - 1)];
        uint64_t qhat = numerator / top;
        uint64_t rhat = numerator % top;
        while (qhat >= base || qhat * next > ((rhat << 32) | un[size_t(j + n - 2)])) {
            --qhat;
            rhat += top;
            if (rhat >= base) break;
        }
        // Multiply and subtract.
        int64_t borrow = 0, t = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t product = qhat * vn[size_t(i)];
            t = int64_t(un[size_t(i + j)]) - borrow - int64_t(product & 0xFFFFFFFFu);
            un[size_t(i + j)] = uint32_t(t);
            borrow = int64_t(product >> 32) - (t >> 32);
        }
        t = int64_t(un[size_t(j + n)]) - borrow;
        un[size_t(j + n)] = uint32_t(t);
        q[size_t(j)] = uint32_t(qhat);
        if (t < 0) {
            // The estimate was one too large: add the divisor back.
            --q[size_t(j)];
            uint64_t carry = 0;
            for (int i = 0; i < n; ++i) {
                const uint64_t sum = uint64_t(un[size_t(i + j)]) + vn[size_t(i)] + carry;
                un[size_t(i + j)] = uint32_t(sum);
                carry = sum >> 32;
            }
            un[size_t(j + n)] = uint32_t(un[size_t(j + n)] + carry);
        }
    }
    for (int i = 0; i < n - 1; ++i)
        r[size_t(i)] = uint32_t((uint64_t(un[size_t(i)]) >> s) | (uint64_t(un[size_t(i + 1)]) << (32 - s)));
    r[size_t(n - 1)] = uint32_t(uint64_t(un[size_t(n - 1)]) >> s);
}

// Stores words into a value, keeping its width (words beyond it are dropped,
// missing ones are zero); unknown bits and flags are cleared.
void Store(NUML_UINTEGER& target, const Words& words) {
    target = 0u;
    for (int i = 0; i < target.num_words() && i < int(words.size()); ++i) target.set_word(i, words[size_t(i)]);
}

// |v| as an unsigned value one bit wider than v (so the most negative value
// keeps its full magnitude), value bits only.
NUML_UINTEGER Magnitude(const NUML_SINTEGER& v) {
    NUML_SINTEGER wide(0, v.get_width() + 1);
    for (int i = 0; i < v.num_words(); ++i) wide.set_word(i, v.word(i));
    if (v.is_negative()) {
        wide.set_bit(v.get_width(), 1);  // the sign extended by one bit
        wide.negate();
    }
    return NUML_UINTEGER(static_cast<const NUML_UINTEGER&>(wide));
}

// The two's-complement value of `magnitude` with the sign, in target's width.
void StoreSigned(NUML_SINTEGER& target, const NUML_UINTEGER& magnitude, bool negative) {
    const int w = target.get_width();
    NUML_SINTEGER m(0, w);
    static_cast<NUML_UINTEGER&>(m) = magnitude;  // keeps w bits
    if (negative) m.negate();
    static_cast<NUML_UINTEGER&>(target) = static_cast<const NUML_UINTEGER&>(m);
}

} // namespace

bool DivideUnsigned(const NUML_UINTEGER& n, const NUML_UINTEGER& d, NUML_UINTEGER* q, NUML_UINTEGER* r) {
    const Words v = Significant(d);
    if (v.empty()) return false;
    const Words u = Significant(n);
    if (u.size() < v.size()) {
        if (q) Store(*q, Words());
        if (r) Store(*r, u);
        return true;
    }
    if (u.size() == 1) {
        // One word each: the machine division.
        if (q) Store(*q, Words{u[0] / v[0]});
        if (r) Store(*r, Words{u[0] % v[0]});
        return true;
    }
    Words qw, rw;
    LongDivide(u, v, qw, rw);
    if (q) Store(*q, qw);
    if (r) Store(*r, rw);
    return true;
}

bool DivideSigned(const NUML_SINTEGER& n, const NUML_SINTEGER& d, NUML_SINTEGER* q, NUML_SINTEGER* r) {
    if (d.is_zero()) return false;
    const bool nNegative = n.is_negative(), dNegative = d.is_negative();
    const NUML_UINTEGER nm = Magnitude(n), dm = Magnitude(d);
    // The most negative n divided by -1: the quotient 2^(w-1) has no
    // two's-complement form in n's width.
    if (nNegative && dNegative && dm == 1u) {
        NUML_UINTEGER mostNegative(0u, n.get_width() + 1);
        mostNegative.set_bit(n.get_width() - 1, 1);
        if (nm == mostNegative) return false;
    }
    NUML_UINTEGER qm(0u, nm.get_width()), rm(0u, nm.get_width());
    DivideUnsigned(nm, dm, &qm, &rm);
    if (q) StoreSigned(*q, qm, nNegative != dNegative && !qm.is_zero());
    if (r) StoreSigned(*r, rm, nNegative && !rm.is_zero());
    return true;
}

} // namespace Sim
