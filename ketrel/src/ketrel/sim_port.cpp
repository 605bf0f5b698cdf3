/*
 * Carries values between nodes: a write to an output reports whether it changed anything, and an
 * input pulls from its source at each read, fits the value to its own width and then applies its
 * inversion. An output of 32 bits or more may keep its value in itself, in one outside word or in
 * an outside slot of limbs, and it fetches the current value before the place changes. Inputs
 * remember facts about their source, so reconnecting goes through SetSource, which refreshes them
 * before telling the owner node.
 */
#include "ketrel/sim_port.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_node.h"

namespace Sim {

const std::string& InternPortName(const std::string& name) {
    // The last names this thread interned answer most requests without the
    // lock: consecutive nodes are mostly of one class.
    constexpr size_t kRecent = 8;
    // A ring of eight pointers per thread, null until filled; the oldest entry is overwritten
    // first.
    thread_local const std::string* recent[kRecent] = {};
    thread_local size_t next = 0;
    for (const std::string* r : recent)
        if (r && *r == name) return *r;
    // Never destroyed: ports of static objects may outlive any static here.
    static std::mutex* lock = new std::mutex;
    static auto* names = new std::unordered_set<std::string>;
    const std::string* kept;
    {
        std::lock_guard<std::mutex> hold(*lock);
        // Elements of an unordered_set keep their address when the table rehashes, so the pointer
        // stays good after the lock is released. A name already present yields the existing
        // element.
        kept = &*names->insert(name).first;
    }
    recent[next] = kept;
    next = (next + 1) % kRecent;
    return *kept;
}

// A width of zero or below becomes 1. Derived constructors use the member width, not their
// argument, so they see the corrected number.
Port_Base::Port_Base(const std::string& portName, Node_Base* ownerNode, int portWidth)
    : width(portWidth > 0 ? portWidth : 1), owner(ownerNode), name(&InternPortName(portName)) {}

Port_Base::~Port_Base() = default;

Port_Out::Port_Out(const std::string& portName, Node_Base* ownerNode, int portWidth)
    : Port_Base(portName, ownerNode, portWidth), value(0u, width) {}

void Port_Out::SetSource(Port_Base*) { PostMessage(kInternal, "Cannot assign port dependancies to OUTPUT ports"); }

Port_Out_Con::Port_Out_Con(const std::string& portName, Node_Base* ownerNode, int portWidth)
    : Port_Out(portName, ownerNode, portWidth) {}

bool Port_Out_Con::SetValue(const NUML_UINTEGER& v) {
    if (!slot) {
        // The outside word may be newer than the port's own copy, so it is fetched before the
        // comparison.
        if (wordIsValue) value.assign_known(*mirror);
        const bool changed = value != v;
        value = v;
        if (mirror) *mirror = value.low_word();
        return changed;
    }
    // The comparison sees every word of v, as the multi-word comparison
    // does (words of v above the port's width make a change); the slot
    // takes v cut to the port's width.
    const int limbs = wide::LimbsFor(width);
    // Slot layout: slot[0] is the header, then the value limbs, then the unknown limbs. At width
    // 100 there are 2 limbs: values in slot[1] and slot[2], unknowns in slot[3] and slot[4], and
    // word 3 is the upper half of slot[2].
    bool changed = ((slot[0] ^ v.get_flags()) & wide::kFlagMask) != 0;
    for (int i = 0, n = std::max(2 * limbs, v.num_words()); i < n && !changed; ++i) {
        const uint32_t sv = i < 2 * limbs ? uint32_t(slot[1 + i / 2] >> (32 * (i % 2))) : 0u;
        const uint32_t su = i < 2 * limbs ? uint32_t(slot[1 + limbs + i / 2] >> (32 * (i % 2))) : 0u;
        changed = sv != v.word(i) || su != v.unknown_word(i);
    }
    if (!changed) return false;
    v.copy_to_limbs(slot + 1, slot + 1 + limbs, limbs);
    // Clears the bits above the width in the top limb of both halves; at width 100 the top limbs
    // keep their low 36 bits.
    slot[limbs] &= wide::LimbMask(width, limbs - 1);
    slot[2 * limbs] &= wide::LimbMask(width, limbs - 1);
    // Only the flag bits are replaced; the header's other bits belong to the slot and survive the
    // write.
    slot[0] = (slot[0] & ~uint64_t(wide::kFlagMask)) | v.get_flags();
    if (mirror) *mirror = uint32_t(slot[1]);
    return true;
}

bool Port_Out_Con::SetInt(uint32_t n) { return SetValue(NUML_UINTEGER(n, 32)); }

bool Port_Out_Con::IsZero() {
    if (!slot) return wordIsValue ? *mirror == 0 : value.is_zero();
    uint64_t any = 0;
    for (int i = 0, limbs = wide::LimbsFor(width); i < limbs; ++i) any |= slot[1 + i];
    return any == 0;
}

void Port_Out_Con::MirrorLowWord(uint32_t* where, bool wholeValue) {
    // Must come before the mirror changes: when the old word is the whole value, it holds the only
    // current copy.
    Fetch();
    mirror = where;
    wordIsValue = where && wholeValue && width == 32 && !slot;
    if (mirror) *mirror = slot ? uint32_t(slot[1]) : value.low_word();
}

void Port_Out_Con::MoveToSlot(uint64_t* where) {
    // Brings the value home from the old slot or word first, so a null destination leaves the port
    // holding the current value.
    Fetch();
    wordIsValue = false;
    slot = where;
    if (!slot) return;
    const int limbs = wide::LimbsFor(width);
    wide::Value<wide::kMaxLimbs> v;
    wide::FromNuml(value, v);
    std::memcpy(slot + 1, v.v, sizeof(uint64_t) * size_t(limbs));
    std::memcpy(slot + 1 + limbs, v.u, sizeof(uint64_t) * size_t(limbs));
    slot[0] = (slot[0] & ~uint64_t(wide::kFlagMask)) | v.flags;
    if (mirror) *mirror = uint32_t(slot[1]);
}

Port_Out_Con_Int::Port_Out_Con_Int(const std::string& portName, Node_Base* ownerNode, int portWidth)
    : Port_Out_Con(portName, ownerNode, portWidth), mask(PortMask(width)), number(0) {}

NUML_UINTEGER& Port_Out_Con_Int::GetValue() {
    // This slot is the class's own 32-bit pointer, which hides the 64-bit one of Port_Out_Con.
    value = *slot;
    return value;
}

Port_Constant::Port_Constant(const std::string& portName, Node_Base* ownerNode, const NUML_UINTEGER& constantValue)
    : Port_Out(portName, ownerNode, constantValue.get_width()), constant(constantValue) {}

namespace {

Port_Base* DefaultSource(int defaultSource) {
    Node_Constant_Sngl& constants = Node_Constant_Sngl::Instance();
    switch (defaultSource) {
    case 1:
        return constants.ZeroPort();
    case 2:
        return constants.OnePort();
    default:
        return constants.UnusedPort();
    }
}

} // namespace

Port_In::Port_In(const std::string& portName, Node_Base* ownerNode, int portWidth, int defaultSource)
    : Port_Base(portName, ownerNode, portWidth), source(DefaultSource(defaultSource)) {
    // The default source is set directly, without notifying the owner as SetSource would.
    NoteSource();
}

Port_In::~Port_In() = default;

void Port_In::NoteSource() {
    // An enable, preset or clear tied to one means every bit of the port,
    // as it does at one bit: not the constant port's 32 bits zero-extended.
    wideOnes = width > source->GetWidth() && source == Node_Constant_Sngl::Instance().OnePort();
}

// The result refers to the port's one buffer, which the next read overwrites; copy it to keep it.
NUML_UINTEGER& Port_In::GetValue() {
    NUML_UINTEGER& value = Buffer();
    if (wideOnes) {
        value = 0u;
        for (int i = 0; i < value.num_words(); ++i) value.set_word(i, ~0u);
    } else {
        value = source->GetValue();
    }
    // Inversion follows the width conversion, so zero-extended bits are inverted too: a 32-bit
    // zero read by a 40-bit port with a full mask gives 40 ones.
    if (inversion) value = value ^ *inversion;
    return value;
}

bool Port_In::IsZero() { return GetValue().is_zero(); }

// Uses the same buffer as GetValue and leaves the source's value there without inversion. Wide
// ones need no case here, since they affect only bits above the low word.
uint32_t Port_In::GetInt() {
    NUML_UINTEGER& value = Buffer();
    value = source->GetValue();
    const uint32_t n = value.low_word();
    return inversion ? n ^ inversion->low_word() : n;
}

void Port_In::SetSource(Port_Base* newSource) {
    if (!newSource || !newSource->IsOutput()) {
        PostMessage(kInternal, "Tried to make an input port read from another input port");
        return;
    }
    source = newSource;
    NoteSource();
    if (owner) {
        owner->NoteConnectionChange();
        owner->AddPortInformation(this);
    }
}

bool Port_In::SetInt(uint32_t n) { return SetValue(NUML_UINTEGER(n, 32)); }

bool Port_In::SetValue(const NUML_UINTEGER&) {
    PostMessage(kInternal, "Cannot assign values to INPUT ports.");
    return false;
}

void Port_In::SetInversion(const NUML_UINTEGER* mask) {
    if (owner) owner->NoteConnectionChange();
    // The new mask replaces the old one and is not combined with it, so two calls with null still
    // leave the port inverted.
    auto made = std::make_unique<NUML_UINTEGER>(0u, width);
    if (mask)
        *made = *mask;
    else
        *made = ~*made;
    inversion = std::move(made);
}

Port_In_Int::Port_In_Int(const std::string& portName, Node_Base* ownerNode, int portWidth, int defaultSource)
    : Port_In(portName, ownerNode, portWidth, defaultSource), inversionNumber(0), mask(PortMask(width)) {}

NUML_UINTEGER& Port_In_Int::GetValue() {
    NUML_UINTEGER& value = Buffer();
    value = GetInt();
    return value;
}

// The mask is kept as a plain number, and Inversion() stays null for these ports. Excess high bits
// do no harm because GetInt masks last: at width 4, source 5 with all ones gives 10.
void Port_In_Int::SetInversion(const NUML_UINTEGER* value) {
    if (owner) owner->NoteConnectionChange();
    inversionNumber = value ? value->low_word() : ~0u;
}

} // namespace Sim
