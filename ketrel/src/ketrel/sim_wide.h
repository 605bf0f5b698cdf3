#pragma once
// Values of 32 to 256 bits in a fixed number of 64-bit limbs, with the same
// unknown bits and flags as the multi-word values (numl_integer.h) and the
// same results of every operation the node models use on them, for the
// schedule's evaluations of wide cells (sim_manager.h) and for the registers
// of those widths.
//
// A value lives in a table as a slot: one header word (the four flags in its
// low half, the position of the copy of the low 32 bits in the schedule's
// table of one-word numbers in its high half, or kNoMirror), then the value
// limbs, then the unknown limbs, as many of each as the width needs. Bits at
// and above the width are zero in both.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ketrel/numl_integer.h"

namespace Sim::wide {

constexpr int kMaxBits = 256;
constexpr int kMaxLimbs = 4;
constexpr uint32_t kNoMirror = ~uint32_t(0);
constexpr uint32_t kUndefined = NUML_UINTEGER::FLAG_UNDEFINED;
constexpr uint32_t kFlagMask = NUML_UINTEGER::FLAG_MASK;

inline int LimbsFor(int width) { return (width + 63) / 64; }
// The limbs a computation of `bits` bits runs on: 1, 2 or 4.
inline int ClassFor(int bits) { return bits <= 64 ? 1 : bits <= 128 ? 2 : 4; }
// The bits of limb i that a value of `width` bits has.
inline uint64_t LimbMask(int width, int i) {
    const int bits = width - 64 * i;
    return bits >= 64 ? ~uint64_t(0) : bits <= 0 ? 0 : (uint64_t(1) << bits) - 1;
}
inline size_t SlotWords(int width) { return 1 + 2 * size_t(LimbsFor(width)); }

template <int K>
struct Value {
    uint64_t v[K];
    uint64_t u[K];
    uint32_t flags;

    void Zero() {
        for (int i = 0; i < K; ++i) v[i] = u[i] = 0;
        flags = 0;
    }
    // A known number.
    void Known(uint64_t n) {
        Zero();
        v[0] = n;
    }
    void Ones(int width) {
        for (int i = 0; i < K; ++i) v[i] = LimbMask(width, i), u[i] = 0;
        flags = 0;
    }
    void Mask(int width) {
        for (int i = 0; i < K; ++i) {
            const uint64_t m = LimbMask(width, i);
            v[i] &= m;
            u[i] &= m;
        }
    }
    bool IsZero() const {
        uint64_t any = 0;
        for (int i = 0; i < K; ++i) any |= v[i];
        return any == 0;
    }
    bool HasUnknown() const {
        uint64_t any = 0;
        for (int i = 0; i < K; ++i) any |= u[i];
        return any != 0;
    }
    bool operator==(const Value& o) const {
        if (((flags ^ o.flags) & kFlagMask) != 0) return false;
        for (int i = 0; i < K; ++i)
            if (v[i] != o.v[i] || u[i] != o.u[i]) return false;
        return true;
    }
};

// A slot's value: its low limbs (zero above the slot's `limbs`).
template <int K>
inline void Load(const uint64_t* slot, int limbs, Value<K>& r) {
    r.flags = uint32_t(slot[0]) & kFlagMask;
    for (int i = 0; i < K; ++i) {
        r.v[i] = i < limbs ? slot[1 + i] : 0;
        r.u[i] = i < limbs ? slot[1 + limbs + i] : 0;
    }
}

// Stores a value cut to the slot's width; answers whether the value, its
// unknown bits or its flags changed. The copy of the low 32 bits is the
// caller's to keep.
template <int K>
inline bool Store(uint64_t* slot, int width, const Value<K>& r) {
    const int limbs = LimbsFor(width);
    uint64_t diff = (slot[0] ^ r.flags) & kFlagMask;
    for (int i = 0; i < limbs; ++i) {
        const uint64_t m = LimbMask(width, i);
        const uint64_t v = i < K ? r.v[i] & m : 0, u = i < K ? r.u[i] & m : 0;
        diff |= (slot[1 + i] ^ v) | (slot[1 + limbs + i] ^ u);
        slot[1 + i] = v;
        slot[1 + limbs + i] = u;
    }
    slot[0] = (slot[0] & ~uint64_t(kFlagMask)) | (r.flags & kFlagMask);
    return diff != 0;
}

// A slot set up for a width (zero, no flags) with its mirror.
inline void InitSlot(uint64_t* slot, int width, uint32_t mirror) {
    std::memset(slot, 0, sizeof(uint64_t) * SlotWords(width));
    slot[0] = uint64_t(mirror) << 32;
}

// The slot's value into a multi-word value of the slot's width, and back.
inline bool ToNuml(const uint64_t* slot, NUML_UINTEGER& n) {
    const int limbs = LimbsFor(n.get_width());
    return n.assign_limbs(slot + 1, slot + 1 + limbs, limbs, uint32_t(slot[0]));
}
template <int K>
inline void FromNuml(const NUML_UINTEGER& n, Value<K>& r) {
    n.copy_to_limbs(r.v, r.u, K);
    r.flags = n.get_flags();
}

// ---------------------------------------------------------------------------
// Operations, each as the multi-word values compute it. `ka` and `kb` are
// the known ones of each side (value AND NOT unknown).

// a |= b (NUML_UINTEGER::operator|=): a known 1 on either side wins, else
// an unknown side makes the bit unknown; the flags gain b's.
template <int K>
inline void OrInPlace(Value<K>& a, const Value<K>& b) {
    for (int i = 0; i < K; ++i) {
        const uint64_t ka = a.v[i] & ~a.u[i], kb = b.v[i] & ~b.u[i];
        a.u[i] = (~kb & a.u[i]) | (~ka & b.u[i]);
        a.v[i] = ka | kb;
    }
    a.flags |= b.flags;
}

// a &= b (NUML_UINTEGER::operator&=): a known 1 where both are known ones,
// unknown where one side is unknown and the other not a known 0; the flags
// gain b's.
template <int K>
inline void AndInPlace(Value<K>& a, const Value<K>& b) {
    for (int i = 0; i < K; ++i) {
        const uint64_t ka = a.v[i] & ~a.u[i], kb = b.v[i] & ~b.u[i];
        a.u[i] = (kb & a.u[i]) | (ka & b.u[i]) | (a.u[i] & b.u[i]);
        a.v[i] = ka & kb;
    }
    a.flags |= b.flags;
}

// ~a within the width: value bits inverted, unknown bits and flags kept.
template <int K>
inline Value<K> Not(const Value<K>& a, int width) {
    Value<K> r = a;
    for (int i = 0; i < K; ++i) r.v[i] = ~a.v[i] & LimbMask(width, i);
    return r;
}

// Value and unknown bits moved down by n (zero from the width on); flags
// kept.
template <int K>
inline void ShiftDown(Value<K>& a, int n, int width) {
    if (n >= width) {
        for (int i = 0; i < K; ++i) a.v[i] = a.u[i] = 0;
        return;
    }
    const int words = n / 64, bits = n % 64;
    for (uint64_t* x : {a.v, a.u})
        for (int i = 0; i < K; ++i) {
            const int j = i + words;
            const uint64_t lo = j < K ? x[j] : 0, hi = j + 1 < K ? x[j + 1] : 0;
            x[i] = bits ? (lo >> bits) | (hi << (64 - bits)) : lo;
        }
}

// Value and unknown bits moved up by n within the width (lost at the top);
// flags kept.
template <int K>
inline void ShiftUp(Value<K>& a, int n, int width) {
    if (n >= width) {
        for (int i = 0; i < K; ++i) a.v[i] = a.u[i] = 0;
        return;
    }
    const int words = n / 64, bits = n % 64;
    for (uint64_t* x : {a.v, a.u})
        for (int i = K - 1; i >= 0; --i) {
            const int j = i - words;
            const uint64_t hi = j >= 0 ? x[j] : 0, lo = j >= 1 ? x[j - 1] : 0;
            x[i] = bits ? (hi << bits) | (lo >> (64 - bits)) : hi;
        }
    a.Mask(width);
}

// The sum of the value bits modulo 2^(64 K); unknown bits and flags left.
template <int K>
inline void AddValues(uint64_t* out, const uint64_t* a, const uint64_t* b, uint64_t carry) {
    for (int i = 0; i < K; ++i) {
        const unsigned __int128 s = (unsigned __int128)a[i] + b[i] + carry;
        out[i] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
}

// The product of the value bits modulo 2^(64 K).
template <int K>
inline void MultiplyValues(uint64_t* out, const uint64_t* a, const uint64_t* b) {
    uint64_t r[K] = {};
    for (int i = 0; i < K; ++i) {
        if (!a[i]) continue;
        uint64_t carry = 0;
        for (int j = 0; i + j < K; ++j) {
            const unsigned __int128 t = (unsigned __int128)a[i] * b[j] + r[i + j] + carry;
            r[i + j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
    }
    for (int i = 0; i < K; ++i) out[i] = r[i];
}

// ---------------------------------------------------------------------------
// Registers of 32 to 256 bits.

// The state of such a register as fixed words: the state, the data and the
// enable sampled by the last evaluation (each a slot without a mirror), and
// the pending flag (the next clock edge has something to do). The register
// keeps the record in itself, or, while a schedule evaluates and clocks it,
// the schedule keeps it in its table (Move).
class WideRegister {
public:
    WideRegister() = default;
    WideRegister(const WideRegister&) = delete;
    WideRegister& operator=(const WideRegister&) = delete;

    // A zero state, data and enable of the width (at most kMaxBits), and the
    // pending flag set, in the register's own record.
    void Init(int width) {
        width_ = width;
        at_ = own_;
        const size_t slot = SlotWords(width);
        for (int k = 0; k < 3; ++k) InitSlot(own_ + k * slot, width, kNoMirror);
        own_[3 * slot] = 1;
    }
    int Width() const { return width_; }
    static size_t RecordWords(int width) { return 3 * SlotWords(width) + 1; }
    uint64_t* Record() const { return at_; }
    // Moves the record to `where` (nullptr: back into the register).
    void Move(uint64_t* where) {
        uint64_t* target = where ? where : own_;
        if (target != at_) std::memcpy(target, at_, sizeof(uint64_t) * RecordWords(width_));
        at_ = target;
    }

    static uint64_t* State(uint64_t* record, int) { return record; }
    static uint64_t* Data(uint64_t* record, int width) { return record + SlotWords(width); }
    static uint64_t* Enable(uint64_t* record, int width) { return record + 2 * SlotWords(width); }
    static uint64_t& Pending(uint64_t* record, int width) { return record[3 * SlotWords(width)]; }

    // An evaluation from "datain", "ena", "preset", "clear", "aload" and
    // "adata" (in that order): the enable and data sampled; then preset
    // (state |= preset) over clear (state &= ~clear) over load (state :=
    // adata), each when its value bits are not all zero, act at once: the
    // answer is true with the new state in `out`. Otherwise the next clock
    // edge is pending when the state differs from the data, and the answer
    // is false.
    template <int K>
    static bool Evaluate(uint64_t* record, int width, const Value<K>* in, Value<K>& out) {
        StoreRaw(Enable(record, width), width, in[1]);
        StoreRaw(Data(record, width), width, in[0]);
        Value<K> state;
        Load(State(record, width), LimbsFor(width), state);
        if (!in[2].IsZero()) {
            OrInPlace(state, in[2]);
        } else if (!in[3].IsZero()) {
            AndInPlace(state, Not(in[3], width));
        } else if (!in[4].IsZero()) {
            state = in[5];
        } else {
            Pending(record, width) = !(state == in[0]);
            return false;
        }
        state.Mask(width);
        StoreRaw(State(record, width), width, state);
        StoreRaw(Data(record, width), width, state);
        Pending(record, width) = 0;
        out = state;
        return true;
    }
    // A clock edge: state := (enable & data) | (~enable & state), with no
    // flags; answers the new state.
    template <int K>
    static Value<K> ClockEdge(uint64_t* record, int width) {
        const int limbs = LimbsFor(width);
        Value<K> enable, data, state;
        Load(Enable(record, width), limbs, enable);
        Load(Data(record, width), limbs, data);
        Load(State(record, width), limbs, state);
        Value<K> taken = data;
        AndInPlace(taken, enable);
        AndInPlace(state, Not(enable, width));
        OrInPlace(taken, state);
        taken.flags = 0;
        StoreRaw(State(record, width), width, taken);
        return taken;
    }

private:
    template <int K>
    static void StoreRaw(uint64_t* slot, int width, const Value<K>& r) {
        const int limbs = LimbsFor(width);
        for (int i = 0; i < limbs; ++i) {
            slot[1 + i] = i < K ? r.v[i] & LimbMask(width, i) : 0;
            slot[1 + limbs + i] = i < K ? r.u[i] & LimbMask(width, i) : 0;
        }
        slot[0] = r.flags & kFlagMask;
    }

    int width_ = 0;
    uint64_t own_[3 * (1 + 2 * kMaxLimbs) + 1] = {};
    uint64_t* at_ = own_;
};

} // namespace Sim::wide
