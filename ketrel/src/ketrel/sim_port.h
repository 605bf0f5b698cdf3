#pragma once
// Ports: the named end points through which simulator nodes exchange values.
//
// A node owns its ports. An output port holds the value its node last
// computed; writing it answers whether the stored value changed, which is how
// the manager learns which readers to queue. An input port reads through
// exactly one source port (an output of another node, or a constant port),
// optionally inverting every bit, and converts to its own width on every read
// (zero extension or truncation), except that the constant "(one)" reads as
// ones in every bit of the port, whatever its width. Ports narrower than 32
// bits keep their value as one plain number and never carry unknown bits or
// flags.
//
// Misuse (writing an input, connecting an output, connecting an input to an
// input) posts an internal error and changes nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "ketrel/numl_integer.h"
#include "ketrel/sim_wide.h"

namespace Sim {

class Node_Base;

class Port_Base {
public:
    Port_Base(const std::string& name, Node_Base* owner, int width);
    virtual ~Port_Base();
    Port_Base(const Port_Base&) = delete;
    Port_Base& operator=(const Port_Base&) = delete;

    virtual bool IsInput() = 0;
    // Whether the port may serve as a source.
    virtual bool IsOutput() = 0;
    virtual bool IsZero() = 0;
    virtual NUML_UINTEGER& GetValue() = 0;
    virtual uint32_t GetInt() = 0;
    virtual void SetSource(Port_Base* source) = 0;
    virtual bool SetInt(uint32_t value) = 0;
    virtual bool SetValue(const NUML_UINTEGER& value) = 0;

    int GetWidth() const { return width; }
    Node_Base* GetOwner() const { return owner; }
    const std::string& GetName() const { return *name; }

protected:
    int width;

private:
    friend class Node_Base;
    // Made in a manager's arena: the owner destroys it without freeing.
    bool inArena_ = false;

protected:
    Node_Base* owner;
    // Ports share a handful of names ("dataa", "dataout", ...): each name is
    // kept once for the whole process (InternPortName) and the port points
    // at it.
    const std::string* name;
};

// The process's one copy of a port name; it lives until the process ends.
const std::string& InternPortName(const std::string& name);

// An output port: the value is stored at the port's width.
class Port_Out : public Port_Base {
public:
    Port_Out(const std::string& name, Node_Base* owner, int width);

    bool IsInput() override { return false; }
    bool IsOutput() override { return true; }
    bool IsZero() override { return value.is_zero(); }
    NUML_UINTEGER& GetValue() override { return value; }
    uint32_t GetInt() override { return value.low_word(); }
    void SetSource(Port_Base* source) override;

protected:
    NUML_UINTEGER value;
};

// Output port from 32 bits up.
//
// While a schedule is built, the port may keep its value in the schedule's
// tables instead of in itself: up to 256 bits as a slot of fixed words in
// the table of wide values (MoveToSlot, sim_wide.h), which the schedule's
// evaluations read and write; a 32-bit port whose writers only ever give it
// known values as the word in the table of one-word numbers
// (MirrorLowWord). The value is then made from there when it is read.
class Port_Out_Con : public Port_Out {
public:
    Port_Out_Con(const std::string& name, Node_Base* owner, int width);

    // Stores the value at the port's width; true when the value words,
    // unknown words or flags differ from those stored before.
    bool SetValue(const NUML_UINTEGER& v) override;
    bool SetInt(uint32_t n) override;
    bool IsZero() override;
    NUML_UINTEGER& GetValue() override {
        Fetch();
        return value;
    }
    uint32_t GetInt() override { return slot ? uint32_t(slot[1]) : wordIsValue ? *mirror : value.low_word(); }

    // Keeps a copy of the value's low word at `where` from now on (nullptr:
    // no copy), so that one-word readers can read it there (Sim::Schedule);
    // with `wholeValue` (32 bits only) the word is the whole value, which
    // its writers only ever give known bits.
    void MirrorLowWord(uint32_t* where, bool wholeValue = false);
    // Moves the value into a slot of the width (header, value limbs, unknown
    // limbs; nullptr: back into the port). The mirror, if any, is kept.
    void MoveToSlot(uint64_t* where);

protected:
    // Brings `value` up to date from where the port keeps it.
    void Fetch() {
        if (slot) wide::ToNuml(slot, value);
        else if (wordIsValue) value.assign_known(*mirror);
    }

    uint32_t* mirror = nullptr;
    uint64_t* slot = nullptr;
    bool wordIsValue = false;
};

// Output port below 32 bits: the value is one masked number.
//
// The number is kept where `slot` points: in the port itself, or, while a
// schedule is built, in the schedule's table of one-word values, which holds
// the values of all the nodes in evaluation order (Sim::Schedule).
class Port_Out_Con_Int : public Port_Out_Con {
public:
    Port_Out_Con_Int(const std::string& name, Node_Base* owner, int width);

    bool IsZero() override { return *slot == 0; }
    // Refills the conversion buffer from the number; valid until the next
    // read or write of the port.
    NUML_UINTEGER& GetValue() override;
    uint32_t GetInt() override { return *slot; }
    // Stores n masked to the width; true when n (unmasked) differs from the
    // number stored before.
    bool SetInt(uint32_t n) override {
        const uint32_t old = *slot;
        *slot = n & mask;
        return n != old;
    }
    // The low word of the value; unknown bits, flags and upper words dropped.
    bool SetValue(const NUML_UINTEGER& v) override { return SetInt(v.low_word()); }

    uint32_t Mask() const { return mask; }
    const uint32_t* NumberAddress() const { return slot; }
    // Moves the number to `where` (nullptr: back into the port).
    void MoveNumber(uint32_t* where) {
        uint32_t* target = where ? where : &number;
        *target = *slot;
        slot = target;
    }

protected:
    uint32_t mask;
    uint32_t number;
    uint32_t* slot = &number;
};

// A constant source; it answers IsInput and IsOutput alike, ignores writes
// and connections.
class Port_Constant : public Port_Out {
public:
    Port_Constant(const std::string& name, Node_Base* owner, const NUML_UINTEGER& constantValue);

    bool IsInput() override { return true; }
    bool IsZero() override { return constant.is_zero(); }
    NUML_UINTEGER& GetValue() override { return constant; }
    uint32_t GetInt() override { return constant.low_word(); }
    void SetSource(Port_Base*) override {}
    bool SetInt(uint32_t) override { return false; }
    bool SetValue(const NUML_UINTEGER&) override { return false; }

protected:
    NUML_UINTEGER constant;
};

// Input port from 32 bits up.
class Port_In : public Port_Base {
public:
    // defaultSource: 1 the constant "(zero)", 2 "(one)", any other number
    // "(unused)" (every bit undefined).
    Port_In(const std::string& name, Node_Base* owner, int width, int defaultSource);
    ~Port_In() override;

    bool IsInput() override { return true; }
    bool IsOutput() override { return false; }
    bool IsZero() override;
    NUML_UINTEGER& GetValue() override;
    uint32_t GetInt() override;
    // Connects to a port that may serve as a source and tells the owner node
    // (AddPortInformation); otherwise posts an internal error.
    void SetSource(Port_Base* source) override;
    bool SetInt(uint32_t n) override;
    bool SetValue(const NUML_UINTEGER& v) override;
    // Reads from now on exclusive-ORed with a mask of the port's width: a copy
    // of the given value, or all ones for null.
    virtual void SetInversion(const NUML_UINTEGER* mask);

    Port_Base* GetSource() const { return source; }
    // The mask reads are exclusive-ORed with, or null.
    const NUML_UINTEGER* Inversion() const { return inversion.get(); }
    // Whether the port reads the constant "(one)" and is wider than it, so
    // that its reads are ones in the bits above the constant's too.
    bool ReadsWideOnes() const { return wideOnes; }

protected:
    // The conversion buffer that GetValue answers, made at the port's width
    // on first use (most ports are read as numbers only).
    NUML_UINTEGER& Buffer() {
        if (!buffer) buffer = std::make_unique<NUML_UINTEGER>(0u, width);
        return *buffer;
    }

    Port_Base* source;
    std::unique_ptr<NUML_UINTEGER> inversion;
    std::unique_ptr<NUML_UINTEGER> buffer;

private:
    void NoteSource();
    bool wideOnes = false;
};

// Input port below 32 bits: reads the source's number.
//
// While a schedule keeps the source's number in its table, the port may be
// told where (ReadNumberAt) and then reads it there without asking the
// source; connecting the port to another source forgets the place.
class Port_In_Int : public Port_In {
public:
    Port_In_Int(const std::string& name, Node_Base* owner, int width, int defaultSource);

    bool IsZero() override { return GetInt() == 0; }
    NUML_UINTEGER& GetValue() override;
    uint32_t GetInt() override { return ((number ? *number : source->GetInt()) ^ inversionNumber) & mask; }
    void SetSource(Port_Base* newSource) override {
        number = nullptr;
        Port_In::SetSource(newSource);
    }
    void SetInversion(const NUML_UINTEGER* mask) override;

    uint32_t InversionNumber() const { return inversionNumber; }
    uint32_t Mask() const { return mask; }
    // The source's number is at `where` from now on (nullptr: ask the source).
    void ReadNumberAt(const uint32_t* where) { number = where; }

protected:
    uint32_t inversionNumber;
    uint32_t mask;
    const uint32_t* number = nullptr;
};

// (1 << width) - 1, all ones from 32 bits up.
inline uint32_t PortMask(int width) { return width >= 32 ? ~0u : ((1u << width) - 1u); }

} // namespace Sim
