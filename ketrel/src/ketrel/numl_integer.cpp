/*
 * Implements bit vectors of arbitrary width whose bits can be unknown, with logic, shifts,
 * arithmetic and comparison, unsigned and two's complement. A vector keeps value words and unknown
 * words side by side, low word first, inside the object up to kInlineBits and in one heap block
 * beyond. Operations work on whole words and then clear the bits above the width, because tests
 * and comparisons read whole words. Assignment keeps the target's width; reshape changes it. The
 * signed class runs the unsigned routines on the same words, then corrects the sign bits and the
 * width.
 */
#include "ketrel/numl_integer.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <utility>

// ---------------------------------------------------------------------------
// Storage

void NUML_UINTEGER::allocate_wide(int width) {
    // One zeroed block holds both halves: 100 bits need 4 words, so 8 are allocated and the
    // unknown words start at word 4. Whoever frees it deletes val_.p alone. width_ is left to the
    // caller.
    const int n = words_for(width);
    uint32_t* block = new uint32_t[2 * n]();
    val_.p = block;
    unk_.p = block + n;
}

// unk_.p points into the block that val_.p owns, so the single delete frees both.
void NUML_UINTEGER::release() {
    if (on_heap()) delete[] val_.p;
    clear_inline();
}

// Keeps the rule that bits at or above width_ are zero in both halves. At 70 bits the third word
// keeps its low 6 bits. Without this, is_zero(), has_unknown() and the word-wise comparisons would
// see stray bits.
void NUML_UINTEGER::mask_top() {
    const uint32_t m = top_mask_for(width_);
    if (width_ <= 32) {
        val_.w[0] &= m;
        unk_.w[0] &= m;
    } else {
        const int top = words_for(width_) - 1;
        vwords()[top] &= m;
        uwords()[top] &= m;
    }
}

// Changes the width and keeps the words that fit, value and unknown alike. Added bits are known
// zeros, so signed callers must fill in the sign themselves. Flags are kept.
void NUML_UINTEGER::reshape(int newWidth) {
    if (newWidth <= 0) newWidth = 1;
    drop_text();
    const int oldWords = num_words();
    const int newWords = words_for(newWidth);
    const bool wasHeap = on_heap(), toHeap = newWidth > kInlineBits;
    if (!wasHeap && !toHeap) {
        // Inside the object both ways: a word given up becomes zero, so that
        // a later growth finds it so.
        if (newWords < 2) val_.w[1] = unk_.w[1] = 0;
        width_ = newWidth;
    } else if (wasHeap && toHeap && oldWords == newWords) {
        // The block already has the right size, as from 70 to 90 bits (3 words each), so only the
        // width changes.
        width_ = newWidth;
    } else if (!toHeap) {
        // From the heap into the object.
        uint32_t v[2] = {val_.p[0], newWords > 1 ? val_.p[1] : 0u};
        uint32_t u[2] = {unk_.p[0], newWords > 1 ? unk_.p[1] : 0u};
        // The words were copied out first because w and p share storage: writing val_.w[0] would
        // destroy the pointer that is deleted here.
        delete[] val_.p;
        val_.w[0] = v[0], val_.w[1] = v[1];
        unk_.w[0] = u[0], unk_.w[1] = u[1];
        width_ = newWidth;
    } else {
        // Into the heap, or between blocks of different size. The old words may lie inside val_
        // and unk_ themselves, so they must be copied before the new pointers overwrite them.
        const uint32_t* oldV = vwords();
        const uint32_t* oldU = uwords();
        uint32_t* block = new uint32_t[2 * newWords]();
        const int keep = std::min(oldWords, newWords);
        std::memcpy(block, oldV, sizeof(uint32_t) * keep);
        std::memcpy(block + newWords, oldU, sizeof(uint32_t) * keep);
        if (wasHeap) delete[] val_.p;
        val_.p = block;
        unk_.p = block + newWords;
        width_ = newWidth;
    }
    // After shrinking, the top word may still hold bits beyond the new width.
    mask_top();
}

// The target keeps its width: a wider source is cut and a narrower one extended with known zeros.
// An 8-bit target given 0x1FF ends as 0xFF. Flags come from the source.
NUML_UINTEGER& NUML_UINTEGER::operator=(const NUML_UINTEGER& other) {
    if (this == &other) return *this;
    drop_text();
    flags_ = other.flags_;
    if (width_ <= 32) {
        val_.w[0] = other.low_word();
        unk_.w[0] = other.uwords()[0];
    } else {
        const int n = num_words();
        const int m = other.num_words();
        const int keep = std::min(n, m);
        uint32_t *v = vwords(), *u = uwords();
        std::memmove(v, other.vwords(), sizeof(uint32_t) * keep);
        std::memmove(u, other.uwords(), sizeof(uint32_t) * keep);
        for (int i = keep; i < n; ++i) {
            v[i] = 0;
            u[i] = 0;
        }
    }
    mask_top();
    return *this;
}

// With different widths this falls back to the copy, which writes into the words already there and
// allocates nothing. With equal widths the former block and cached text pass to the other object,
// so nothing has to be freed here.
NUML_UINTEGER& NUML_UINTEGER::operator=(NUML_UINTEGER&& other) noexcept {
    if (this == &other) return *this;
    if (other.width_ != width_) return *this = static_cast<const NUML_UINTEGER&>(other);
    // Same width: the result is the other's words and flags, so take them
    // (inline words are copied with the unions, heap blocks swapped).
    std::swap(val_, other.val_);
    std::swap(unk_, other.unk_);
    std::swap(text_, other.text_);
    flags_ = other.flags_;
    return *this;
}

// Extends with zeros; an unchanged width returns early and so keeps the cached text.
void NUML_UINTEGER::resize(int newWidth) {
    if (newWidth <= 0) newWidth = 1;
    if (newWidth == width_) return;
    reshape(newWidth);
}

// Stores n cut to the width as a fully known value without flags, and answers whether that changed
// anything. On 24 bits, 0x02000003 is stored as 3.
bool NUML_UINTEGER::assign_known(uint64_t n) {
    uint32_t w0 = uint32_t(n), w1 = uint32_t(n >> 32);
    // A heap value has more than two words, so a temporary of the same width supplies the zeros
    // above n for both the comparison and the copy.
    if (on_heap()) {
        NUML_UINTEGER v(0u, width_);
        v.val_.p[0] = w0;
        v.val_.p[1] = w1;
        v.mask_top();
        const bool changed = *this != v;
        *this = v;
        return changed;
    }
    if (width_ <= 32) {
        w0 &= top_mask_for(width_);
        w1 = 0;
    } else {
        w1 &= top_mask_for(width_);
    }
    // n is cut to the width before this test, so bits that cannot be stored never count as a
    // change.
    const bool changed =
        val_.w[0] != w0 || val_.w[1] != w1 || unk_.w[0] != 0 || unk_.w[1] != 0 || (flags_ & FLAG_MASK) != 0;
    drop_text();
    val_.w[0] = w0;
    val_.w[1] = w1;
    // The pointer overlays both inline unknown words, so with 64-bit pointers this one store
    // clears them.
    unk_.p = nullptr;
    flags_ = 0;
    return changed;
}

// Fills exactly the given number of limbs: surplus limbs are zero and words that do not fit are
// left out. A 96-bit value in two limbs leaves the high half of the second one zero.
void NUML_UINTEGER::copy_to_limbs(uint64_t* value, uint64_t* unknown, int limbs) const {
    // Little-endian: 32-bit word 2i is the low half of limb i.
    const int n = std::min(num_words(), 2 * limbs);
    std::memset(value, 0, sizeof(uint64_t) * size_t(limbs));
    std::memset(unknown, 0, sizeof(uint64_t) * size_t(limbs));
    std::memcpy(value, vwords(), sizeof(uint32_t) * size_t(n));
    std::memcpy(unknown, uwords(), sizeof(uint32_t) * size_t(n));
}

// The reverse of copy_to_limbs: missing limbs count as zero, surplus bits are cut, and the answer
// tells whether the words or flags differ from before.
bool NUML_UINTEGER::assign_limbs(const uint64_t* value, const uint64_t* unknown, int limbs, uint32_t flags) {
    const int n = num_words();
    // Values of up to 16 words (512 bits) use the stack. Larger ones take one heap block for both
    // halves, with uw in its second half.
    uint32_t v[16], u[16];
    uint32_t* vw = n <= 16 ? v : new uint32_t[size_t(2 * n)];
    uint32_t* uw = n <= 16 ? u : vw + n;
    const int have = std::min(n, 2 * limbs);
    std::memcpy(vw, value, sizeof(uint32_t) * size_t(have));
    std::memcpy(uw, unknown, sizeof(uint32_t) * size_t(have));
    for (int i = have; i < n; ++i) vw[i] = uw[i] = 0;
    const uint32_t top = top_mask_for(width_);
    vw[n - 1] &= top;
    uw[n - 1] &= top;
    flags &= FLAG_MASK;
    // The comparison comes after the masking so that input bits beyond the width are not reported
    // as a change.
    const bool changed = (flags_ & FLAG_MASK) != flags || std::memcmp(vwords(), vw, sizeof(uint32_t) * size_t(n)) != 0 ||
                         std::memcmp(uwords(), uw, sizeof(uint32_t) * size_t(n)) != 0;
    // An equal value is not written, which also keeps the cached text.
    if (changed) {
        drop_text();
        std::memcpy(vwords(), vw, sizeof(uint32_t) * size_t(n));
        std::memcpy(uwords(), uw, sizeof(uint32_t) * size_t(n));
        flags_ = flags;
    }
    if (n > 16) delete[] vw;
    return changed;
}

// An index outside the value is ignored, not an error. The unknown bits of the word stay as they
// are, so a bit marked unknown remains so.
void NUML_UINTEGER::set_word(int index, uint32_t value) {
    if (index < 0 || index >= num_words()) return;
    drop_text();
    vwords()[index] = value;
    mask_top();
}

void NUML_UINTEGER::set_unknown_word(int index, uint32_t value) {
    if (index < 0 || index >= num_words()) return;
    drop_text();
    uwords()[index] = value;
    mask_top();
}

// Throws a string literal, so a handler must catch const char*.
int NUML_UINTEGER::bit(int position) const {
    if (position < 0 || position >= width_) throw "NUML_UINTEGER::bit() called with illegal bit_position";
    return value_bit(position) ? 1 : 0;
}

// Writing a bit also makes it known.
void NUML_UINTEGER::set_bit(int position, int value) {
    if (position < 0 || position >= width_) throw "NUML_UINTEGER::set_bit() called with illegal bit_position";
    drop_text();
    set_value_bit_raw(position, value != 0);
    uwords()[position >> 5] &= ~(1u << (position & 31));
    // The flag falls only with the last unknown bit: an undefined 4-bit value loses it once all
    // four bits have been set. The test must follow the clearing above.
    if ((flags_ & FLAG_UNDEFINED) && !has_unknown()) flags_ &= ~FLAG_UNDEFINED;
}

// Positions outside the width count as known, where bit() throws.
bool NUML_UINTEGER::is_unknown(int position) const {
    if (position < 0 || position >= width_) return false;
    return ((uwords()[position >> 5] >> (position & 31)) & 1u) != 0;
}

// Looks at value bits only, so an undefined value with zero value words is zero here.
bool NUML_UINTEGER::is_zero() const {
    const uint32_t* v = vwords();
    for (int i = 0, n = num_words(); i < n; ++i)
        if (v[i]) return false;
    return true;
}

bool NUML_UINTEGER::has_unknown() const {
    const uint32_t* u = uwords();
    for (int i = 0, n = num_words(); i < n; ++i)
        if (u[i]) return true;
    return false;
}

// Marks every bit unknown but leaves the value words as they were; a caller that wants them zero
// must clear them first, as make_undefined_zero() does.
void NUML_UINTEGER::set_undefined() {
    drop_text();
    flags_ |= FLAG_UNDEFINED;
    uint32_t* u = uwords();
    for (int i = 0, n = num_words(); i < n; ++i) u[i] = ~0u;
    mask_top();
}

// Only the flag changes: the words stay, and to_hex_string() shows the state as its letter.
void NUML_UINTEGER::set_high_impedance() {
    drop_text();
    flags_ |= FLAG_HIGH_IMPEDANCE;
}

void NUML_UINTEGER::set_weak_low() {
    drop_text();
    flags_ |= FLAG_WEAK_LOW;
}

void NUML_UINTEGER::set_weak_high() {
    drop_text();
    flags_ |= FLAG_WEAK_HIGH;
}

// The text is built once and belongs to the object. The returned pointer is good only until a
// change drops the text.
const char* NUML_UINTEGER::to_hex_string() const {
    if (text_) return text_;
    // Rounded up, so 10 bits give 3 digits and 0x2A5 prints as "2A5".
    const int digits = (width_ + 3) / 4;
    char* text = new char[digits + 1];
    const uint32_t* v = vwords();
    const uint32_t* u = uwords();
    for (int i = 0; i < digits; ++i) {
        // Eight hex digits come from each word, and digit 0 is the lowest, which is why the text
        // is filled from its end.
        const int word = i >> 3, shift = (i & 7) * 4;
        const uint32_t nibble = (v[word] >> shift) & 15u;
        const uint32_t unknown = (u[word] >> shift) & 15u;
        char c;
        // One unknown bit turns its whole digit into X, and this comes before the flags. Among the
        // flags, high impedance wins over weak low and weak low over weak high.
        if (unknown)
            c = 'X';
        else if (flags_ & FLAG_HIGH_IMPEDANCE)
            c = 'Z';
        else if (flags_ & FLAG_WEAK_LOW)
            c = 'L';
        else if (flags_ & FLAG_WEAK_HIGH)
            c = 'H';
        else
            c = "0123456789ABCDEF"[nibble];
        text[digits - 1 - i] = c;
    }
    text[digits] = '\0';
    text_ = text;
    return text_;
}

// ---------------------------------------------------------------------------
// Logic
//
// With ka and kb the known ones of each side (value AND NOT unknown), a bit of
// an AND is a known 1 when both sides are known ones, a known 0 when either
// side is a known 0, and unknown otherwise (two unknown bits may both be 1).
// A bit of an OR is a known 1 when either side is a known 1, a known 0 when
// both are known zeros, and unknown otherwise. These are the std_logic tables.

namespace {

// The inputs are passed by value, so v and u may refer to the very words they came from. Known 1
// AND unknown: ka = 1, kb = 0, ub = 1 give v = 0, u = 1. With a known 0 instead, u is 0.
struct AndWord {
    void operator()(uint32_t va, uint32_t ua, uint32_t vb, uint32_t ub, uint32_t& v, uint32_t& u) const {
        const uint32_t ka = va & ~ua, kb = vb & ~ub;
        v = ka & kb;
        u = (kb & ua) | (ka & ub) | (ua & ub);
    }
};

// Known 1 OR unknown: ka = 1 gives v = 1, and ~ka removes ub, so u = 0. Unknown result bits have
// value 0.
struct OrWord {
    void operator()(uint32_t va, uint32_t ua, uint32_t vb, uint32_t ub, uint32_t& v, uint32_t& u) const {
        const uint32_t ka = va & ~ua, kb = vb & ~ub;
        v = ka | kb;
        u = (~kb & ua) | (~ka & ub);
    }
};

} // namespace

template <class Op>
NUML_UINTEGER NUML_UINTEGER::combine(const NUML_UINTEGER& b, Op op) const {
    // Words that only the wider operand has are taken from it unchanged.
    const NUML_UINTEGER& wide = width_ > b.width_ ? *this : b;
    const NUML_UINTEGER& narrow = width_ > b.width_ ? b : *this;
    NUML_UINTEGER r(wide);
    // The flags of both operands are dropped; what is unknown is carried by the unknown words
    // alone.
    r.flags_ = 0;
    const int n = narrow.num_words();
    uint32_t *rv = r.vwords(), *ru = r.uwords();
    const uint32_t *nv = narrow.vwords(), *nu = narrow.uwords();
    for (int i = 0; i < n; ++i) op(rv[i], ru[i], nv[i], nu[i], rv[i], ru[i]);
    r.mask_top();
    return r;
}

// Unlike combine(), this keeps the left operand's width, ignores words of b beyond it and merges
// b's flags into its own.
template <class Op>
NUML_UINTEGER& NUML_UINTEGER::combine_in_place(const NUML_UINTEGER& b, Op op) {
    drop_text();
    const int n = std::min(num_words(), b.num_words());
    uint32_t *v = vwords(), *u = uwords();
    const uint32_t *bv = b.vwords(), *bu = b.uwords();
    for (int i = 0; i < n; ++i) op(v[i], u[i], bv[i], bu[i], v[i], u[i]);
    flags_ |= b.flags_ & FLAG_MASK;
    mask_top();
    return *this;
}

NUML_UINTEGER NUML_UINTEGER::operator&(const NUML_UINTEGER& b) const { return combine(b, AndWord()); }
NUML_UINTEGER NUML_UINTEGER::operator|(const NUML_UINTEGER& b) const { return combine(b, OrWord()); }
NUML_UINTEGER& NUML_UINTEGER::operator&=(const NUML_UINTEGER& b) { return combine_in_place(b, AndWord()); }
NUML_UINTEGER& NUML_UINTEGER::operator|=(const NUML_UINTEGER& b) { return combine_in_place(b, OrWord()); }

NUML_UINTEGER NUML_UINTEGER::operator^(const NUML_UINTEGER& b) const {
    // A copy of the wider operand (the second at equal widths), flags
    // included; a bit is unknown where either operand's bit is unknown.
    const NUML_UINTEGER& wide = width_ > b.width_ ? *this : b;
    const NUML_UINTEGER& narrow = width_ > b.width_ ? b : *this;
    NUML_UINTEGER r(wide);
    // An undefined operand makes the whole result unknown, including bits that only the wider
    // operand has.
    if ((flags_ | b.flags_) & FLAG_UNDEFINED) {
        r.set_undefined();
        return r;
    }
    const int n = narrow.num_words();
    uint32_t *rv = r.vwords(), *ru = r.uwords();
    const uint32_t *nv = narrow.vwords(), *nu = narrow.uwords();
    for (int i = 0; i < n; ++i) {
        rv[i] ^= nv[i];
        ru[i] |= nu[i];
    }
    r.mask_top();
    return r;
}

// Keeps the left operand's width and gathers the flags of both sides; words that b does not have
// stay unchanged.
NUML_UINTEGER& NUML_UINTEGER::operator^=(const NUML_UINTEGER& b) {
    drop_text();
    if ((flags_ | b.flags_) & FLAG_UNDEFINED) {
        flags_ |= b.flags_ & FLAG_MASK;
        set_undefined();
        return *this;
    }
    const int n = std::min(num_words(), b.num_words());
    uint32_t *v = vwords(), *u = uwords();
    const uint32_t *bv = b.vwords(), *bu = b.uwords();
    for (int i = 0; i < n; ++i) {
        v[i] ^= bv[i];
        u[i] |= bu[i];
    }
    flags_ |= b.flags_ & FLAG_MASK;
    mask_top();
    return *this;
}

// Unknown bits and flags come along with the copy. Inverting also sets the bits above the width,
// so the mask is needed: 4-bit 0101 would otherwise not become a plain 1010.
NUML_UINTEGER NUML_UINTEGER::operator~() const {
    NUML_UINTEGER r(*this);
    uint32_t* v = r.vwords();
    for (int i = 0, n = r.num_words(); i < n; ++i) v[i] = ~v[i];
    r.mask_top();
    return r;
}

// ---------------------------------------------------------------------------
// Shifts

namespace {

// dst (dn words) := src (sn words, zero above) moved up by n bits.
void shift_up(uint32_t* dst, int dn, const uint32_t* src, int sn, unsigned n) {
    // Shifting by 40 gives wordShift 1 and bitShift 8, so dst[2] is src[1] << 8 joined with src[0]
    // >> 24.
    const int wordShift = int(n / 32);
    const unsigned bitShift = n % 32;
    // From the top down, because dst may be src: each word reads only itself and lower words,
    // which are not overwritten yet.
    for (int i = dn - 1; i >= 0; --i) {
        const int j = i - wordShift;
        const uint32_t hi = (j >= 0 && j < sn) ? src[j] : 0u;
        const uint32_t lo = (j - 1 >= 0 && j - 1 < sn) ? src[j - 1] : 0u;
        // A bitShift of 0 is handled apart because shifting a 32-bit word by 32 is undefined in
        // C++.
        dst[i] = bitShift ? ((hi << bitShift) | (lo >> (32 - bitShift))) : hi;
    }
}

// dst (dn words) := src (sn words, zero above) moved down by n bits.
void shift_down(uint32_t* dst, int dn, const uint32_t* src, int sn, unsigned n) {
    const int wordShift = int(n / 32);
    const unsigned bitShift = n % 32;
    // From the bottom up, the mirror of shift_up, so that an in-place shift reads each word before
    // it is overwritten.
    for (int i = 0; i < dn; ++i) {
        const int j = i + wordShift;
        const uint32_t lo = (j >= 0 && j < sn) ? src[j] : 0u;
        const uint32_t hi = (j + 1 < sn) ? src[j + 1] : 0u;
        dst[i] = bitShift ? ((lo >> bitShift) | (hi << (32 - bitShift))) : lo;
    }
}

} // namespace

// The result grows by n bits, so nothing is shifted out unless the width reaches the int limit:
// 8-bit 0xFF << 4 is 12-bit 0xFF0. The in-place form keeps the width instead.
NUML_UINTEGER NUML_UINTEGER::operator<<(int n) const {
    if (n < 0) n = 0;
    const long long total = (long long)width_ + n;
    NUML_UINTEGER r(0u, total > 0x7fffffffLL ? 0x7fffffff : int(total));
    r.flags_ = flags_;
    shift_up(r.vwords(), r.num_words(), vwords(), num_words(), unsigned(n));
    shift_up(r.uwords(), r.num_words(), uwords(), num_words(), unsigned(n));
    r.mask_top();
    return r;
}

NUML_UINTEGER NUML_UINTEGER::operator>>(int n) const {
    if (n < 0) n = 0;
    NUML_UINTEGER r(*this);
    r >>= n;
    // The emptied top bits are removed, so 8-bit 0xF0 >> 4 is 4-bit 0xF. Once n reaches the width,
    // resize() still leaves one zero bit.
    r.resize(width_ - n);
    return r;
}

// Width and flags stay. Bits moved past an end are lost, and the bits moved in are known zeros
// because both halves shift alike.
NUML_UINTEGER& NUML_UINTEGER::shift_in_place(int n, bool up) {
    if (n < 0) n = 0;
    drop_text();
    const int words = num_words();
    uint32_t *v = vwords(), *u = uwords();
    if (n >= width_) {
        for (int i = 0; i < words; ++i) v[i] = u[i] = 0;
        return *this;
    }
    if (n == 0) return *this;
    auto move = up ? shift_up : shift_down;
    move(v, words, v, words, unsigned(n));
    move(u, words, u, words, unsigned(n));
    mask_top();
    return *this;
}

NUML_UINTEGER& NUML_UINTEGER::operator<<=(int n) { return shift_in_place(n, true); }
NUML_UINTEGER& NUML_UINTEGER::operator>>=(int n) { return shift_in_place(n, false); }

// ---------------------------------------------------------------------------
// Arithmetic

NUML_UINTEGER NUML_UINTEGER::add_wide(const NUML_UINTEGER& b) const {
    // The result is the wider operand (the second at equal widths) plus the
    // other, so it carries that operand's unknown words and flags; it grows
    // by a word when the carry leaves a whole top word.
    const NUML_UINTEGER& wide = width_ > b.width_ ? *this : b;
    const NUML_UINTEGER& narrow = width_ > b.width_ ? b : *this;
    const int w = wide.width_;
    const int n = wide.num_words(), m = narrow.num_words();
    NUML_UINTEGER r(wide);
    uint32_t* rv = r.vwords();
    const uint32_t* nv = narrow.vwords();
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        // Two 32-bit words and a carry of 1 fit in 64 bits, so the upper half is exactly the next
        // carry.
        const uint64_t s = uint64_t(rv[i]) + (i < m ? nv[i] : 0u) + carry;
        rv[i] = uint32_t(s);
        carry = s >> 32;
    }
    // The width grows only on a carry. With 32 bits, 0xFFFFFFFF + 1 carries out of the last word
    // and becomes a 33-bit value; with 8 bits, 0xFF + 1 = 0x100 stays in the word and only the
    // width becomes 9.
    if ((w & 31) == 0) {
        if (carry) {
            r.reshape(w + 1);
            // reshape() may have moved the words, so rv can no longer be used.
            r.vwords()[n] = 1;
        }
    } else if ((rv[n - 1] >> (w & 31)) & 1u) {
        // The carry is bit w of the top word; reshape keeps it.
        r.width_ = w + 1;
    }
    return r;
}

// Adds modulo 2 to the width: in 8 bits 0xFF + 1 gives 0. Words of b beyond this value are
// ignored.
NUML_UINTEGER& NUML_UINTEGER::add_in_place_wide(const NUML_UINTEGER& b) {
    drop_text();
    const int n = num_words(), m = b.num_words();
    const uint32_t* bv = b.vwords();
    uint64_t carry = 0;
    uint32_t* v = vwords();
    for (int i = 0; i < n; ++i) {
        const uint64_t s = uint64_t(v[i]) + (i < m ? bv[i] : 0u) + carry;
        v[i] = uint32_t(s);
        carry = s >> 32;
    }
    mask_top();
    return *this;
}

// The carry goes on only while a word wraps to zero, so the loop usually ends at the first word. A
// value of all ones becomes zero through the mask.
NUML_UINTEGER& NUML_UINTEGER::operator++() {
    drop_text();
    uint32_t* v = vwords();
    for (int i = 0, n = num_words(); i < n; ++i)
        if (++v[i] != 0) break;
    mask_top();
    return *this;
}

// The result has the left operand's width and wraps modulo 2 to that width: in 8 bits 3 - 5 is
// 0xFE.
NUML_UINTEGER NUML_UINTEGER::operator-(const NUML_UINTEGER& b) const {
    NUML_UINTEGER r(*this);
    const int n = r.num_words(), m = b.num_words();
    uint32_t* v = r.vwords();
    const uint32_t* bv = b.vwords();
    uint32_t borrow = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = v[i], y = i < m ? bv[i] : 0u;
        v[i] = x - y - borrow;
        // With equal words, a borrow from below still has to be passed on.
        borrow = (x < y || (x == y && borrow)) ? 1u : 0u;
    }
    r.mask_top();
    return r;
}

namespace {

// On a little-endian machine an array of 32-bit words, low word first, read
// as 64-bit limbs is the same number: word 2i is the low half of limb i.
static_assert(std::endian::native == std::endian::little);

// An odd count fills only the low half of the last limb, so that limb is cleared first. The count
// must be at least 1.
inline void to_limbs(const uint32_t* words, int count, uint64_t* limbs) {
    limbs[(count - 1) / 2] = 0;
    std::memcpy(limbs, words, sizeof(uint32_t) * size_t(count));
}

} // namespace

NUML_UINTEGER NUML_UINTEGER::multiply_wide(const NUML_UINTEGER& b) const {
    const long long total = (long long)width_ + b.width_;
    const int width = total > 0x7fffffffLL ? 0x7fffffff : int(total);
    if ((flags_ | b.flags_) & FLAG_UNDEFINED) {
        NUML_UINTEGER r(0u, width);
        r.set_undefined();
        return r;
    }
    // Schoolbook product over 64-bit limbs, row by row: row i adds x[i] * y
    // into out[i ..] and leaves its carry in out[i + lb], which no earlier row
    // has written. The exact product fits in the sum of the widths, so no
    // partial product leaves the result.
    const int na = num_words(), nb = b.num_words(), n = words_for(width);
    const int la = (na + 1) / 2, lb = (nb + 1) / 2, lr = (n + 1) / 2;
    constexpr int kStack = 32;
    uint64_t stackLimbs[3 * kStack];
    std::unique_ptr<uint64_t[]> heapLimbs;
    uint64_t* limbs = stackLimbs;
    // Two 1536-bit operands need 24 + 24 + 48 = 96 limbs and still fit on the stack.
    if (la + lb + lr > 3 * kStack) {
        heapLimbs.reset(new uint64_t[size_t(la + lb + lr)]);
        limbs = heapLimbs.get();
    }
    uint64_t* x = limbs;
    uint64_t* y = limbs + la;
    uint64_t* out = limbs + la + lb;
    to_limbs(vwords(), na, x);
    to_limbs(b.vwords(), nb, y);
    std::fill(out, out + lr, uint64_t(0));
    using u128 = unsigned __int128;
    for (int i = 0; i < la; ++i) {
        const uint64_t xi = x[i];
        // A zero limb adds nothing, and its carry slot is already zero from the fill.
        if (!xi) continue;
        uint64_t carry = 0;
        // The result can have fewer limbs than la + lb: two 32-bit operands make one limb each and
        // a 64-bit product also has one. The row is cut there, and the carry beyond is zero.
        const int end = std::min(lb, lr - i);
        uint64_t* row = out + i;
        for (int j = 0; j < end; ++j) {
            // Cannot overflow: (2^64 - 1)^2 plus twice 2^64 - 1 is exactly 2^128 - 1.
            const u128 t = u128(xi) * y[j] + row[j] + carry;
            row[j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
        if (i + end < lr) row[end] = carry;
    }
    NUML_UINTEGER r;
    r.width_ = width;
    if (width <= kInlineBits) {
        r.val_.w[0] = uint32_t(out[0]);
        r.val_.w[1] = width > 32 ? uint32_t(out[0] >> 32) : 0u;
        r.unk_.p = nullptr;
    } else {
        // Not zeroed on allocation, since the two steps below write both halves in full.
        uint32_t* block = new uint32_t[2 * size_t(n)];
        std::memcpy(block, out, sizeof(uint32_t) * size_t(n));
        std::memset(block + n, 0, sizeof(uint32_t) * size_t(n));
        r.val_.p = block;
        r.unk_.p = block + n;
    }
    r.mask_top();
    return r;
}

// Works on single words only and throws a std::string for wider operands. A zero divisor is no
// exception but yields an undefined quotient of the dividend's width.
NUML_UINTEGER NUML_UINTEGER::operator/(const NUML_UINTEGER& b) const {
    if (width_ > 32 || b.width_ > 32)
        throw std::string("NUML_UINTEGER operator / only supports division between ") + std::to_string(32) +
            " bit NUML_UINTEGERs";
    NUML_UINTEGER r(0u, width_);
    if (b.val_.w[0] == 0) {
        r.set_undefined();
        return r;
    }
    return NUML_UINTEGER(val_.w[0] / b.val_.w[0], width_);
}

// The remainder takes the divisor's width, which always holds it because it is smaller than the
// divisor.
NUML_UINTEGER NUML_UINTEGER::operator%(const NUML_UINTEGER& b) const {
    if (width_ > 32 || b.width_ > 32)
        throw std::string("NUML_UINTEGER operator % only supports division between ") + std::to_string(32) +
            " bit NUML_UINTEGERs";
    if (b.val_.w[0] == 0) {
        NUML_UINTEGER r(0u, b.width_);
        r.set_undefined();
        return r;
    }
    return NUML_UINTEGER(val_.w[0] % b.val_.w[0], b.width_);
}

// A value with any flag equals no number. Words above the first must be zero, since n covers only
// 32 bits.
bool NUML_UINTEGER::operator==(unsigned n) const {
    if (flags_ & FLAG_MASK) return false;
    const uint32_t* v = vwords();
    if (v[0] != n) return false;
    for (int i = 1, k = num_words(); i < k; ++i)
        if (v[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Signed values

NUML_SINTEGER::NUML_SINTEGER(int value, int width) : NUML_UINTEGER(unsigned(value), width) {
    // Extends the sign through the higher words: -2 in 40 bits is 0xFFFFFFFE below and, after the
    // mask, 0xFF above.
    if (width_ > 32 && value < 0) {
        uint32_t* v = vwords();
        for (int i = 1, n = num_words(); i < n; ++i) v[i] = ~0u;
        mask_top();
    }
}

// Keeps the target's width but preserves the sign where the unsigned assignment would fill with
// zeros.
NUML_SINTEGER& NUML_SINTEGER::operator=(const NUML_SINTEGER& other) {
    if (this == &other) return *this;
    const int w = width_, v = other.width_;
    const bool negative = other.is_negative();
    NUML_UINTEGER::operator=(other);
    if (negative && v < w) {
        // The bits from v up to w - 1 become known ones.
        for (int i = v; i < w;) {
            // Sets the ones a word at a time. From 20 to 50 bits, the first pass covers bits 20 to
            // 31 of word 0 and the second bits 0 to 17 of word 1.
            const int word = i >> 5, lo = i & 31;
            const int hi = std::min(32, lo + (w - i));
            // hi = 32 is handled apart because a shift by 32 is undefined.
            const uint32_t m = (hi == 32 ? ~0u : ((1u << hi) - 1u)) & ~((1u << lo) - 1u);
            vwords()[word] |= m;
            uwords()[word] &= ~m;
            i += hi - lo;
        }
    } else if (!negative && value_bit(w - 1)) {
        // A non-negative source cut to fewer bits must not turn negative, so the new sign bit is
        // cleared: 200 (0xC8) put into 8 bits becomes 0x48, which is 72.
        set_value_bit_raw(w - 1, false);
    }
    return *this;
}

NUML_SINTEGER& NUML_SINTEGER::operator=(NUML_SINTEGER&& other) noexcept {
    if (this == &other) return *this;
    // Different widths need the sign handling of the copy assignment; equal widths can use the
    // plain swap.
    if (other.width_ != width_) return *this = static_cast<const NUML_SINTEGER&>(other);
    NUML_UINTEGER::operator=(static_cast<NUML_UINTEGER&&>(other));
    return *this;
}

void NUML_SINTEGER::resize(int newWidth) {
    if (newWidth <= 0) newWidth = 1;
    if (newWidth == width_) return;
    const int old = width_;
    // Read before reshape(), which moves the sign position. Growing -16 (0xF0) from 8 to 12 bits
    // then gives 0xFF0; shrinking just drops the top bits.
    const bool negative = is_negative();
    reshape(newWidth);
    if (negative && newWidth > old)
        for (int i = old; i < newWidth; ++i) set_value_bit_raw(i, true);
}

// Inverts and adds one within the same width. The most negative value maps to itself: 8-bit 0x80
// becomes 0x7F, then 0x80 again. Read as unsigned, that is still the right magnitude, which
// operator* relies on.
void NUML_SINTEGER::negate() {
    drop_text();
    uint32_t* v = vwords();
    for (int i = 0, n = num_words(); i < n; ++i) v[i] = ~v[i];
    mask_top();
    ++*this;
}

NUML_SINTEGER NUML_SINTEGER::operator-() const {
    NUML_SINTEGER r(*this);
    r.negate();
    return r;
}

NUML_SINTEGER NUML_SINTEGER::operator+(const NUML_SINTEGER& b) const {
    const int w = std::max(width_, b.width_);
    NUML_SINTEGER a2(*this), b2(b);
    // Both operands get the same width with their signs extended, so that the unsigned sum has the
    // right low w bits.
    a2.resize(w);
    b2.resize(w);
    NUML_SINTEGER r(static_cast<const NUML_UINTEGER&>(a2) + static_cast<const NUML_UINTEGER&>(b2));
    const bool an = is_negative(), bn = b.is_negative();
    // In 4 bits, 5 + 4 gives 1001 and is widened to 01001, which is 9. 5 + (-3) gives 10010, whose
    // carry is cleared to leave 2. -3 + (-5) gives 11000, which is already -8 in 5 bits.
    if (!an && !bn) {
        // Two non-negative operands whose sum reaches bit w - 1 need one more
        // bit to stay non-negative.
        if (r.width_ == w && r.value_bit(w - 1)) r.reshape(w + 1);
    } else if (an != bn) {
        // Mixed signs: a carry out of bit w - 1 means the sum is non-negative
        // (the positive operand's magnitude is at least the negative one's);
        // it is then not a sign bit.
        if (r.width_ == w + 1) r.set_value_bit_raw(w, false);
    }
    // Both negative: the carry is the sign bit of a sum of w + 1 bits.
    return r;
}

NUML_SINTEGER NUML_SINTEGER::add_unsigned(const NUML_UINTEGER& c) const {
    const int w = std::max(width_, c.get_width());
    NUML_SINTEGER r(*this);
    r.resize(w + 1);
    r += c;
    return r;
}

NUML_SINTEGER NUML_SINTEGER::operator-(const NUML_SINTEGER& b) const {
    const int w = std::max(width_, b.width_);
    NUML_SINTEGER a2(*this), b2(b);
    a2.resize(w);
    b2.resize(w);
    NUML_SINTEGER r(static_cast<const NUML_UINTEGER&>(a2) - static_cast<const NUML_UINTEGER&>(b2));
    const bool an = is_negative(), bn = b.is_negative();
    const bool top = r.value_bit(w - 1);
    // Only operands of different sign can leave the range. In 4 bits, -5 - 4 gives 0111 and
    // becomes 10111, which is -9; 5 - (-4) gives 1001 and becomes 01001, which is 9.
    if (an && !bn && !top) {
        r.reshape(w + 1);
        r.set_value_bit_raw(w, true);
    } else if (!an && bn && top) {
        r.reshape(w + 1);
    }
    return r;
}

// Multiplies the magnitudes as unsigned values and negates when the signs differ. The width is the
// sum of both, so -8 * -8 in 4 bits gives 64 in 8 bits.
NUML_SINTEGER NUML_SINTEGER::operator*(const NUML_SINTEGER& b) const {
    const bool an = is_negative(), bn = b.is_negative();
    const NUML_SINTEGER ma = an ? -*this : *this;
    const NUML_SINTEGER mb = bn ? -b : b;
    NUML_SINTEGER r(static_cast<const NUML_UINTEGER&>(ma) * static_cast<const NUML_UINTEGER&>(mb));
    if (an != bn) r.negate();
    return r;
}

// Clears the value first and marks it afterwards, since the assignment would wipe out the unknown
// bits and the flag.
void NUML_SINTEGER::make_undefined_zero() {
    *this = 0u;
    set_undefined();
}

namespace {

// The one-word value of the given width read as a signed number.
inline int64_t signed_low(uint32_t word, int width) {
    if (width >= 32) return int64_t(int32_t(word));
    // Flipping the sign bit and subtracting it extends the sign: for width 4, 1101 becomes 0101,
    // and 5 - 8 is -3. A positive 0101 becomes 13 and returns to 5.
    const uint32_t sign = 1u << (width - 1);
    return int64_t(int32_t((word ^ sign) - sign));
}

} // namespace

NUML_SINTEGER NUML_SINTEGER::operator/(const NUML_SINTEGER& b) const {
    NUML_SINTEGER r(0, width_);
    if (b.low_word() == 0) {
        r.make_undefined_zero();
        return r;
    }
    if (num_words() > 1 || b.num_words() > 1)
        throw "NUML_SINTEGER operator// only supports division between 32 bit NUML_UINTEGERs";
    const int64_t x = signed_low(val_.w[0], width_), y = signed_low(b.val_.w[0], b.width_);
    const int64_t mostNegative = -(int64_t(1) << (width_ - 1));
    // The one quotient that does not fit: in 8 bits, -128 / -1 would be 128. It becomes undefined
    // instead of wrapping.
    if (x == mostNegative && y == -1) {
        r.make_undefined_zero();
        return r;
    }
    // C++ division truncates toward zero, so -7 / 2 is -3. The assignment then brings the 32-bit
    // quotient to the dividend's width with its sign.
    r = NUML_SINTEGER(int(x / y), 32);
    return r;
}

NUML_SINTEGER NUML_SINTEGER::operator%(const NUML_SINTEGER& b) const {
    NUML_SINTEGER r(0, b.width_);
    if (b.low_word() == 0) {
        r.make_undefined_zero();
        return r;
    }
    if (num_words() > 1 || b.num_words() > 1)
        throw "NUML_SINTEGER operator% only supports division between 32 bit NUML_SINTEGERs";
    const int64_t x = signed_low(val_.w[0], width_), y = signed_low(b.val_.w[0], b.width_);
    // Treated as undefined like the quotient of the same operands, so both operators answer alike.
    if (val_.w[0] == (width_ >= 32 ? 0x80000000u : (1u << (width_ - 1))) && y == -1) {
        r.make_undefined_zero();
        return r;
    }
    // The remainder has the sign of the dividend and a magnitude below the
    // divisor's, so it always fits the divisor's width.
    r = NUML_SINTEGER(int(x % y), 32);
    return r;
}

NUML_SINTEGER& NUML_SINTEGER::operator>>=(int n) {
    if (n < 0) n = 0;
    const bool negative = is_negative();
    // Shifting out every bit of a negative value leaves -1, all known ones. The general path would
    // start its fill loop at a negative position.
    if (negative && n >= width_) {
        drop_text();
        uint32_t *v = vwords(), *u = uwords();
        for (int i = 0, k = num_words(); i < k; ++i) {
            v[i] = ~0u;
            u[i] = 0;
        }
        mask_top();
        return *this;
    }
    // The unsigned shift brings in zeros, which the loop turns into sign bits: 8-bit 0x90 >> 2
    // gives 0x24, then 0xE4, so -112 becomes -28.
    NUML_UINTEGER::operator>>=(n);
    if (negative)
        for (int i = width_ - n; i < width_; ++i) set_value_bit_raw(i, true);
    return *this;
}

// Reads a word as if the value had unlimited width, so that values of different widths can be
// compared: 8-bit 0xFD gives 0xFFFFFFFD at index 0 and all ones above.
uint32_t NUML_SINTEGER::extended_word(int index) const {
    const int n = num_words();
    const bool negative = is_negative();
    if (index >= n) return negative ? ~0u : 0u;
    uint32_t w = vwords()[index];
    if (negative && index == n - 1) w |= ~top_mask_for(width_);
    return w;
}

bool NUML_SINTEGER::operator<(const NUML_SINTEGER& b) const {
    const bool an = is_negative(), bn = b.is_negative();
    if (an != bn) return an;
    if (!an) return compare_values(*this, b) < 0;
    const int n = std::max(num_words(), b.num_words());
    // Two negative numbers in two's complement order like their unsigned words, so the highest
    // differing word decides: 0xFFFFFFFB (-5) is below 0xFFFFFFFD (-3).
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t x = extended_word(i), y = b.extended_word(i);
        if (x != y) return x < y;
    }
    return false;
}

bool NUML_SINTEGER::operator==(const NUML_SINTEGER& b) const {
    const bool an = is_negative(), bn = b.is_negative();
    if (an != bn) return false;
    if (!an) return NUML_UINTEGER::operator==(b);
    // Negative values of different widths are equal when their extended words agree: 4-bit 1101
    // and 8-bit 11111101 are both -3. This branch looks at value words only, not at flags or
    // unknown bits.
    const int n = std::max(num_words(), b.num_words());
    for (int i = 0; i < n; ++i)
        if (extended_word(i) != b.extended_word(i)) return false;
    return true;
}
