#pragma once
// A hash table from names to small values, for the netlist database's node
// index and the SimDB writer's name list.
//
// The table keeps views of the names, not copies: every name must outlive its
// entry (the database's names live in its nodes and ports, which never move).
// Open addressing with linear probing over one array of slots keeps a lookup
// to about one cache line, and an entry costs no allocation of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ketrel/kdb_large_alloc.h"

namespace KDB {

// Whether two names are equal. Names are short (a few bytes as a rule): they
// are compared inline, the longer ones with memcmp.
inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// By default a slot keeps a view of its name beside the value. A table whose
// values carry their names (NameOf answering the name of a value) keeps only
// the values: half the memory for pointers to named objects, and a lookup
// reads the object only when the hashes agree.
template <class Value, class NameOf = void>
class NameTable {
public:
    // The hash of a name as the table keeps it; a caller that both looks a
    // name up and then enters it hashes it once.
    static uint64_t Tag(std::string_view name) {
        return uint64_t(std::hash<std::string_view>{}(name)) | (uint64_t(1) << 63);
    }

    // The value stored under the name, or null.
    Value* Find(std::string_view name) { return Find(name, Tag(name)); }
    Value* Find(std::string_view name, uint64_t tag) {
        if (slots_.empty()) return nullptr;
        for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.tag == 0) return nullptr;
            if (slot.tag == tag && SameName(NameIn(slot), name)) return &slot.value;
        }
    }
    const Value* Find(std::string_view name) const { return const_cast<NameTable*>(this)->Find(name); }

    // The entry of that name, made with `value` when there was none; the
    // flag tells whether it was made.
    std::pair<Value*, bool> Insert(std::string_view name, const Value& value) {
        return Insert(name, value, Tag(name));
    }
    std::pair<Value*, bool> Insert(std::string_view name, const Value& value, uint64_t tag) {
        if (2 * (size_ + 1) > slots_.size()) Grow(2 * (size_ + 1));
        for (size_t i = tag & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.tag == 0) {
                if constexpr (kKeepsNames)
                    slot = Slot{tag, name, value};
                else
                    slot = Slot{tag, value};
                ++size_;
                return {&slot.value, true};
            }
            if (slot.tag == tag && SameName(NameIn(slot), name)) return {&slot.value, false};
        }
    }

    // Asks the processor to fetch the slot where a lookup of the name
    // starts, ahead of the lookup.
    void Prefetch(std::string_view name) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Tag(name) & mask_]);
    }

    // Room for `count` entries without growing.
    void Reserve(size_t count) {
        if (2 * count > slots_.size()) Grow(2 * count);
    }
    void Clear() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
        mask_ = 0;
    }
    size_t Size() const { return size_; }

private:
    static constexpr bool kKeepsNames = std::is_void_v<NameOf>;
    // The tag is the name's hash with its top bit set; 0 marks a free slot.
    struct SlotWithName {
        uint64_t tag = 0;
        std::string_view name;
        Value value{};
    };
    struct SlotOfValue {
        uint64_t tag = 0;
        Value value{};
    };
    using Slot = std::conditional_t<kKeepsNames, SlotWithName, SlotOfValue>;

    static std::string_view NameIn(const Slot& slot) {
        if constexpr (kKeepsNames)
            return slot.name;
        else
            return NameOf{}(slot.value);
    }

    // Rehashes into a power of two of at least `minimum` slots.
    void Grow(size_t minimum) {
        size_t capacity = 16;
        while (capacity < minimum) capacity *= 2;
        SlotArray old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.tag == 0) continue;
            size_t i = slot.tag & mask_;
            while (slots_[i].tag != 0) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    // A large table's slots are mapped as huge pages.
    using SlotArray = std::vector<Slot, LargeAllocator<Slot>>;
    SlotArray slots_;
    size_t size_ = 0;
    size_t mask_ = 0;
};

} // namespace KDB
