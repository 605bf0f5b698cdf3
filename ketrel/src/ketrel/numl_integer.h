#pragma once
// Bit vectors of any width that every simulated wire carries.
//
// NUML_UINTEGER holds the bits in 32-bit words (word 0 least significant),
// a parallel set of words that marks unknown (X) bits, and four whole-value
// flags: undefined, high impedance (Z), weak low (L) and weak high (H).
// NUML_SINTEGER is the same storage read as a two's-complement number.
//
// A value of at most 64 bits keeps its (one or two) value words and unknown
// words inside the object and allocates nothing; a wider value owns one heap
// block that holds its value words followed by its unknown words. Values of
// up to 32 bits compute on one machine word. Bits at and above the width are
// zero in the top value word and in the top unknown word after every
// operation, and an inline word beyond the value's words is zero.
//
// Misuse throws: `bit`, `set_bit` and the signed division forms throw a
// character-string pointer to their message, the unsigned division forms a
// std::string holding it. Division by zero and the signed overflow cases give
// an undefined value instead.

#include <cstdint>
#include <cstring>
#include <string>

class NUML_UINTEGER {
public:
    // The four whole-value flags; further bits are private.
    static constexpr uint32_t FLAG_UNDEFINED = 1u;
    static constexpr uint32_t FLAG_HIGH_IMPEDANCE = 2u;
    static constexpr uint32_t FLAG_WEAK_LOW = 4u;
    static constexpr uint32_t FLAG_WEAK_HIGH = 8u;
    static constexpr uint32_t FLAG_MASK = 15u;

    // A 32-bit zero.
    NUML_UINTEGER() noexcept : width_(32), text_(nullptr), flags_(0) {
        val_.p = nullptr;
        unk_.p = nullptr;
    }
    // The value masked to the width; a width of 0 or below becomes 1.
    NUML_UINTEGER(unsigned value, int width);
    NUML_UINTEGER(const NUML_UINTEGER& other);
    // Leaves `other` a 1-bit zero.
    NUML_UINTEGER(NUML_UINTEGER&& other) noexcept;
    ~NUML_UINTEGER();

    // Keeps this value's width: words are copied, missing upper words become
    // zero, surplus words are dropped; the flags are copied.
    NUML_UINTEGER& operator=(const NUML_UINTEGER& other);
    NUML_UINTEGER& operator=(NUML_UINTEGER&& other) noexcept;
    // Keeps the width; the number masked into word 0; unknown bits and flags
    // cleared.
    NUML_UINTEGER& operator=(unsigned value);

    // Zero-extends or truncates; a width of 0 or below becomes 1.
    void resize(int newWidth);

    int get_width() const { return width_; }
    int num_words() const { return (width_ + 31) / 32; }
    // The value (unknown) word at the index; 0 outside 0 .. num_words() - 1.
    uint32_t word(int index) const {
        return (index >= 0 && index < num_words()) ? vwords()[index] : 0u;
    }
    uint32_t unknown_word(int index) const {
        return (index >= 0 && index < num_words()) ? uwords()[index] : 0u;
    }
    // Assigns the number n, cut to the width (zero above bit 63), with no
    // unknown bit and no flag, keeping the width; answers whether the value
    // differed from it (as operator!= would).
    bool assign_known(uint64_t n);
    // Stores a word at an index in 0 .. num_words() - 1 (others are ignored);
    // bits of the top word at and above the width are dropped.
    void set_word(int index, uint32_t value);
    // Marks the bits of one word unknown (set) or known (clear); the undefined
    // flag is left as it is.
    void set_unknown_word(int index, uint32_t value);
    uint32_t low_word() const { return on_heap() ? val_.p[0] : val_.w[0]; }
    // The value and unknown bits as `limbs` 64-bit limbs each, low limb
    // first (zero above the width; a value wider than the limbs is cut).
    void copy_to_limbs(uint64_t* value, uint64_t* unknown, int limbs) const;
    // Takes `limbs` limbs of value and unknown bits and the four flags,
    // keeping this width (limbs above it dropped, the top word masked);
    // answers whether the value, its unknown bits or its flags changed.
    bool assign_limbs(const uint64_t* value, const uint64_t* unknown, int limbs, uint32_t flags);

    // The value bit; a position outside 0 .. width - 1 throws.
    int bit(int position) const;
    // Sets or clears the value bit and makes it known; the undefined flag is
    // cleared once no unknown bit is left. A position outside the width throws.
    void set_bit(int position, int value);
    bool is_unknown(int position) const;
    // Every value word is zero (unknown bits and flags are not looked at).
    bool is_zero() const;
    bool has_unknown() const;

    // Sets the undefined flag and every unknown bit; the value bits stay.
    void set_undefined();
    void set_high_impedance();
    void set_weak_low();
    void set_weak_high();
    bool is_undefined() const { return (flags_ & FLAG_UNDEFINED) != 0; }
    bool is_high_impedance() const { return (flags_ & FLAG_HIGH_IMPEDANCE) != 0; }
    bool is_weak_low() const { return (flags_ & FLAG_WEAK_LOW) != 0; }
    bool is_weak_high() const { return (flags_ & FLAG_WEAK_HIGH) != 0; }
    uint32_t get_flags() const { return flags_ & FLAG_MASK; }

    // (width + 3) / 4 characters, most significant digit first: "X" where a
    // covered bit is unknown, else "Z", "L" or "H" for the flags, else the
    // upper-case digit. The text belongs to the value and stays valid until
    // the value changes or is destroyed.
    const char* to_hex_string() const;

    // Logic. Binary forms have the wider width; a bit is unknown where the
    // tables of std_logic give X.
    NUML_UINTEGER operator&(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator|(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator^(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator~() const;
    NUML_UINTEGER& operator&=(const NUML_UINTEGER& b);
    NUML_UINTEGER& operator|=(const NUML_UINTEGER& b);
    NUML_UINTEGER& operator^=(const NUML_UINTEGER& b);

    // Shifts. `<<` widens by n, `>>` narrows by n (at least 1 bit); the
    // in-place forms keep the width. A negative count shifts by 0.
    NUML_UINTEGER operator<<(int n) const;
    NUML_UINTEGER operator>>(int n) const;
    NUML_UINTEGER& operator<<=(int n);
    NUML_UINTEGER& operator>>=(int n);

    // Arithmetic (widths as the class comment of each says in the source).
    NUML_UINTEGER operator+(const NUML_UINTEGER& b) const;
    NUML_UINTEGER& operator+=(const NUML_UINTEGER& b);
    NUML_UINTEGER& operator++();
    NUML_UINTEGER operator-(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator*(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator/(const NUML_UINTEGER& b) const;
    NUML_UINTEGER operator%(const NUML_UINTEGER& b) const;

    // Equality looks at value words, unknown words and the four flags (not
    // at the widths); the ordering comparisons at value words only.
    bool operator==(const NUML_UINTEGER& b) const;
    bool operator!=(const NUML_UINTEGER& b) const { return !(*this == b); }
    // False when a flag is set; otherwise the value equals the number.
    bool operator==(unsigned n) const;
    bool operator<(const NUML_UINTEGER& b) const { return compare_values(*this, b) < 0; }
    bool operator<=(const NUML_UINTEGER& b) const { return compare_values(*this, b) <= 0; }
    bool operator>(const NUML_UINTEGER& b) const { return compare_values(*this, b) > 0; }
    bool operator>=(const NUML_UINTEGER& b) const { return compare_values(*this, b) >= 0; }

protected:
    // Up to this many bits the words live inside the object.
    static constexpr int kInlineBits = 64;
    union Words {
        uint32_t w[2];
        uint32_t* p;
    };
    bool on_heap() const { return width_ > kInlineBits; }
    // Clears both inline words of value and unknown bits.
    void clear_inline() { val_.p = nullptr, unk_.p = nullptr; }

    static uint32_t top_mask_for(int width) {
        const int r = width & 31;
        return r ? ((1u << r) - 1u) : ~0u;
    }
    static int words_for(int width) { return (width + 31) / 32; }
    // -1, 0 or 1 for the numeric order of the value words.
    static int compare_values(const NUML_UINTEGER& a, const NUML_UINTEGER& b);

    uint32_t* vwords() { return on_heap() ? val_.p : val_.w; }
    const uint32_t* vwords() const { return on_heap() ? val_.p : val_.w; }
    uint32_t* uwords() { return on_heap() ? unk_.p : unk_.w; }
    const uint32_t* uwords() const { return on_heap() ? unk_.p : unk_.w; }

    void drop_text() const {
        if (text_) {
            delete[] text_;
            text_ = nullptr;
        }
    }
    void mask_top();
    // Sets the storage for a new width, keeping the low words (zero above).
    void reshape(int newWidth);
    // Frees the heap block, if any (width and words are left to the caller).
    void release();
    // Storage of `width` zero words for a width above kInlineBits.
    void allocate_wide(int width);
    bool value_bit(int position) const {
        return ((vwords()[position >> 5] >> (position & 31)) & 1u) != 0;
    }
    void set_value_bit_raw(int position, bool on) {
        uint32_t& w = vwords()[position >> 5];
        const uint32_t m = 1u << (position & 31);
        w = on ? (w | m) : (w & ~m);
    }

    int32_t width_;
    Words val_;
    Words unk_;
    mutable char* text_;
    uint32_t flags_;

private:
    NUML_UINTEGER add_narrow(const NUML_UINTEGER& b) const;
    NUML_UINTEGER add_wide(const NUML_UINTEGER& b) const;
    NUML_UINTEGER& add_in_place_wide(const NUML_UINTEGER& b);
    NUML_UINTEGER multiply_narrow(const NUML_UINTEGER& b) const;
    NUML_UINTEGER multiply_wide(const NUML_UINTEGER& b) const;
    // A copy of the wider operand (the second at equal widths) whose words
    // that both operands have are combined with op; no flags.
    template <class Op>
    NUML_UINTEGER combine(const NUML_UINTEGER& b, Op op) const;
    // This value's words that both operands have, combined with op; this
    // value's flags gain the other's.
    template <class Op>
    NUML_UINTEGER& combine_in_place(const NUML_UINTEGER& b, Op op);
    // The in-place shifts: value and unknown words moved by n bits.
    NUML_UINTEGER& shift_in_place(int n, bool up);
};

class NUML_SINTEGER : public NUML_UINTEGER {
public:
    NUML_SINTEGER() noexcept = default;
    // The value sign-extended into the width.
    NUML_SINTEGER(int value, int width);
    NUML_SINTEGER(const NUML_SINTEGER& other) = default;
    NUML_SINTEGER(NUML_SINTEGER&& other) noexcept = default;
    // The same storage read as a two's-complement number.
    explicit NUML_SINTEGER(const NUML_UINTEGER& bits) : NUML_UINTEGER(bits) {}
    explicit NUML_SINTEGER(NUML_UINTEGER&& bits) noexcept : NUML_UINTEGER(std::move(bits)) {}

    // Signed assignment keeping this width: a negative narrower source is
    // sign-extended, a wider one truncated; a non-negative source stays
    // non-negative (its copy's top bit is cleared when the truncation sets it).
    NUML_SINTEGER& operator=(const NUML_SINTEGER& other);
    NUML_SINTEGER& operator=(NUML_SINTEGER&& other) noexcept;
    using NUML_UINTEGER::operator=;

    bool is_negative() const { return value_bit(width_ - 1); }
    // Sign-extends a negative value when growing; truncates when shrinking.
    void resize(int newWidth);

    NUML_SINTEGER operator-() const;
    void negate();
    NUML_SINTEGER operator+(const NUML_SINTEGER& b) const;
    // This value plus an unsigned carry value, in one bit more than the wider
    // width (modulo 2 to that width).
    NUML_SINTEGER add_unsigned(const NUML_UINTEGER& c) const;
    NUML_SINTEGER operator-(const NUML_SINTEGER& b) const;
    NUML_SINTEGER operator*(const NUML_SINTEGER& b) const;
    NUML_SINTEGER operator/(const NUML_SINTEGER& b) const;
    NUML_SINTEGER operator%(const NUML_SINTEGER& b) const;
    // Arithmetic shift right, keeping the width.
    NUML_SINTEGER& operator>>=(int n);

    bool operator==(const NUML_SINTEGER& b) const;
    bool operator!=(const NUML_SINTEGER& b) const { return !(*this == b); }
    bool operator==(unsigned n) const { return NUML_UINTEGER::operator==(n); }
    bool operator<(const NUML_SINTEGER& b) const;
    bool operator>(const NUML_SINTEGER& b) const { return b < *this; }
    bool operator>=(const NUML_SINTEGER& b) const { return !(*this < b); }
    bool operator<=(const NUML_SINTEGER& b) const { return !(b < *this); }

private:
    // Word i of the value read with ones above a negative value's width.
    uint32_t extended_word(int index) const;
    void make_undefined_zero();
};

// ---------------------------------------------------------------------------
// One-word paths, inline so that values of up to 32 bits cost little more
// than the bare operations.

inline NUML_UINTEGER::NUML_UINTEGER(unsigned value, int width) : text_(nullptr), flags_(0) {
    if (width <= 0) width = 1;
    width_ = width;
    if (width <= kInlineBits) {
        clear_inline();
        val_.w[0] = width <= 32 ? value & top_mask_for(width) : value;
    } else {
        allocate_wide(width);
        val_.p[0] = value;
    }
}

inline NUML_UINTEGER::NUML_UINTEGER(const NUML_UINTEGER& other)
    : width_(other.width_), text_(nullptr), flags_(other.flags_) {
    if (!on_heap()) {
        val_ = other.val_;
        unk_ = other.unk_;
    } else {
        const int n = words_for(width_);
        uint32_t* block = new uint32_t[2 * n];
        std::memcpy(block, other.val_.p, sizeof(uint32_t) * n);
        std::memcpy(block + n, other.unk_.p, sizeof(uint32_t) * n);
        val_.p = block;
        unk_.p = block + n;
    }
}

inline NUML_UINTEGER::NUML_UINTEGER(NUML_UINTEGER&& other) noexcept
    : width_(other.width_), text_(other.text_), flags_(other.flags_) {
    // Inline words and heap pointers alike move with the unions.
    val_ = other.val_;
    unk_ = other.unk_;
    other.width_ = 1;
    other.clear_inline();
    other.text_ = nullptr;
    other.flags_ = 0;
}

inline NUML_UINTEGER::~NUML_UINTEGER() {
    if (on_heap()) delete[] val_.p;
    if (text_) delete[] text_;
}

inline NUML_UINTEGER& NUML_UINTEGER::operator=(unsigned value) {
    drop_text();
    flags_ = 0;
    if (width_ <= 32) {
        val_.w[0] = value & top_mask_for(width_);
        unk_.w[0] = 0;
    } else if (!on_heap()) {
        clear_inline();
        val_.w[0] = value;
    } else {
        const int n = words_for(width_);
        std::memset(val_.p, 0, sizeof(uint32_t) * n);
        std::memset(unk_.p, 0, sizeof(uint32_t) * n);
        val_.p[0] = value;
    }
    return *this;
}

inline NUML_UINTEGER NUML_UINTEGER::operator+(const NUML_UINTEGER& b) const {
    return (width_ > 32 || b.width_ > 32) ? add_wide(b) : add_narrow(b);
}

inline NUML_UINTEGER NUML_UINTEGER::add_narrow(const NUML_UINTEGER& b) const {
    // The result starts as a copy of the wider operand (the second at equal
    // widths), and grows by one bit when the sum carries out of its top bit.
    NUML_UINTEGER r(width_ > b.width_ ? *this : b);
    const uint64_t sum = uint64_t(val_.w[0]) + b.val_.w[0];
    const int w = r.width_;
    if (w == 32 && (sum >> 32)) {
        // 33 bits, still inside the object.
        r.width_ = 33;
        r.val_.w[0] = uint32_t(sum);
        r.val_.w[1] = 1;
        r.unk_.w[1] = 0;
    } else {
        // Below 32 bits the sum fits the word; bit w is the carry out.
        r.val_.w[0] = uint32_t(sum);
        r.width_ = w + int((sum >> (w & 31)) & 1u) * (w < 32);
    }
    return r;
}

inline NUML_UINTEGER& NUML_UINTEGER::operator+=(const NUML_UINTEGER& b) {
    if (width_ > 32) return add_in_place_wide(b);
    drop_text();
    val_.w[0] = (val_.w[0] + b.low_word()) & top_mask_for(width_);
    return *this;
}

inline NUML_UINTEGER NUML_UINTEGER::operator*(const NUML_UINTEGER& b) const {
    return (width_ > 32 || b.width_ > 32 || ((flags_ | b.flags_) & FLAG_UNDEFINED)) ? multiply_wide(b)
                                                                                   : multiply_narrow(b);
}

inline NUML_UINTEGER NUML_UINTEGER::multiply_narrow(const NUML_UINTEGER& b) const {
    const uint64_t product = uint64_t(val_.w[0]) * b.val_.w[0];
    NUML_UINTEGER r(uint32_t(product), width_ + b.width_);
    if (r.width_ > 32) r.vwords()[1] = uint32_t(product >> 32);
    return r;
}

inline int NUML_UINTEGER::compare_values(const NUML_UINTEGER& a, const NUML_UINTEGER& b) {
    if (a.width_ <= 32 && b.width_ <= 32) return a.val_.w[0] < b.val_.w[0] ? -1 : (a.val_.w[0] > b.val_.w[0] ? 1 : 0);
    const int na = a.num_words(), nb = b.num_words();
    const uint32_t* va = a.vwords();
    const uint32_t* vb = b.vwords();
    for (int i = (na > nb ? na : nb) - 1; i >= 0; --i) {
        const uint32_t x = i < na ? va[i] : 0u;
        const uint32_t y = i < nb ? vb[i] : 0u;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

inline bool NUML_UINTEGER::operator==(const NUML_UINTEGER& b) const {
    if (((flags_ ^ b.flags_) & FLAG_MASK) != 0) return false;
    if (width_ <= 32 && b.width_ <= 32) return val_.w[0] == b.val_.w[0] && unk_.w[0] == b.unk_.w[0];
    const int na = num_words(), nb = b.num_words();
    const int n = na > nb ? na : nb;
    const uint32_t *va = vwords(), *vb = b.vwords(), *ua = uwords(), *ub = b.uwords();
    for (int i = 0; i < n; ++i) {
        if ((i < na ? va[i] : 0u) != (i < nb ? vb[i] : 0u)) return false;
        if ((i < na ? ua[i] : 0u) != (i < nb ? ub[i] : 0u)) return false;
    }
    return true;
}
