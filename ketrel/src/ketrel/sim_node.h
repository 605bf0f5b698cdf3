#pragma once
// Nodes: every element of a simulated netlist, from a gate to a library
// module, is an object of a class derived from Sim::Node_Base (always through
// Sim::Node_Concurrent). A node owns named ports, reads its inputs, computes
// and writes its outputs. Nodes are created only by the manager's factory
// (Sim::Manager::NewNode), which names them, hands them their manager and
// sets them up with Init; the shared constant node "(top)" is the exception.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ketrel/kdb_name_table.h"
#include "ketrel/kdb_param.h"
#include "ketrel/sim_arena.h"
#include "ketrel/sim_port.h"

namespace Sim {

class Manager;

// The kernel's three-word closure: a function, the context it is called with
// and the invoker that makes the call. A parameter source is one: called with
// a parameter name (or null, where a single-valued source is asked for its
// one value) and a value preset to the caller's default, it fills the value
// and answers whether the parameter exists. A default-constructed callback is
// the empty source, which answers false.
class Callback {
public:
    using Function = bool (*)(void* context, const char* name, KDB::ParamValue* value);

    Callback() = default;
    Callback(Function function, void* context) : function_(reinterpret_cast<void (*)()>(function)), context_(context), invoker_(&InvokePlain) {}
    // A function over a typed context, such as a netlist node's parameter
    // lookup over that node.
    template <class T>
    Callback(bool (*function)(T* context, const char* name, KDB::ParamValue* value), T* context)
        : function_(reinterpret_cast<void (*)()>(function)), context_(const_cast<void*>(static_cast<const void*>(context))),
          invoker_(&InvokeTyped<T>) {}

    bool Invoke(const char* name, KDB::ParamValue* value) const {
        return invoker_ ? invoker_(*this, name, value) : false;
    }
    bool IsEmpty() const { return function_ == nullptr; }
    void* GetContext() const { return context_; }

private:
    using Invoker = bool (*)(const Callback& self, const char* name, KDB::ParamValue* value);

    static bool InvokePlain(const Callback& self, const char* name, KDB::ParamValue* value) {
        return reinterpret_cast<Function>(self.function_)(self.context_, name, value);
    }
    template <class T>
    static bool InvokeTyped(const Callback& self, const char* name, KDB::ParamValue* value) {
        using Typed = bool (*)(T*, const char*, KDB::ParamValue*);
        return reinterpret_cast<Typed>(self.function_)(static_cast<T*>(self.context_), name, value);
    }

    void (*function_)() = nullptr;
    void* context_ = nullptr;
    Invoker invoker_ = nullptr;
};

using ParamSource = Callback;

// Reads a parameter through a source: the value preset to `defaultNumber`,
// then filled by the source when it has the parameter.
KDB::ParamValue ReadParam(const ParamSource& source, const char* name, uint32_t defaultNumber);

// A node's ports by name, in the order the names were first registered.
//
// A node has a handful of ports as a rule, so the table is one array of
// entries that a lookup scans: each entry keeps the name's first eight bytes
// beside the port, and only a name that agrees in them is compared with the
// port's own name. A node with many ports (an adapter of a
// wide concatenation) also gets a hash index. Every port in the table is
// registered under its own name (Port_Base::GetName) and lives as long as
// the node, so the table needs no copy of the names.
//
// Reading it looks like reading a map from names to ports: find, count, at,
// and iteration over (name, port) pairs.
class PortTable {
    struct Entry {
        uint64_t prefix;
        Port_Base* port;
    };

public:
    using value_type = std::pair<const std::string&, Port_Base*>;

    class const_iterator {
    public:
        // The pair is made on each access, so -> hands out a holder of it.
        struct Arrow {
            value_type pair;
            const value_type* operator->() const { return &pair; }
        };
        const_iterator() = default;
        explicit const_iterator(const Entry* entry) : entry_(entry) {}
        value_type operator*() const { return value_type(entry_->port->GetName(), entry_->port); }
        Arrow operator->() const { return Arrow{**this}; }
        const_iterator& operator++() {
            ++entry_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++entry_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return entry_ == other.entry_; }
        bool operator!=(const const_iterator& other) const { return entry_ != other.entry_; }

    private:
        const Entry* entry_ = nullptr;
    };
    using iterator = const_iterator;

    PortTable() = default;
    PortTable(const PortTable&) = delete;
    PortTable& operator=(const PortTable&) = delete;

    const_iterator begin() const { return const_iterator(entries_.data()); }
    const_iterator end() const { return const_iterator(entries_.data() + entries_.size()); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const_iterator find(std::string_view name) const {
        const size_t k = IndexOf(name);
        return k == kNone ? end() : const_iterator(entries_.data() + k);
    }
    size_t count(std::string_view name) const { return IndexOf(name) == kNone ? 0 : 1; }
    Port_Base* at(std::string_view name) const {
        const size_t k = IndexOf(name);
        if (k == kNone) throw std::out_of_range("PortTable::at");
        return entries_[k].port;
    }
    // The port registered under the name, or null.
    Port_Base* Find(std::string_view name) const {
        const size_t k = IndexOf(name);
        return k == kNone ? nullptr : entries_[k].port;
    }

    // The slot of the port's name, made for the port when the name is new;
    // the flag tells whether it was made. The table grows in the arena when
    // one is given.
    std::pair<Port_Base**, bool> Emplace(Port_Base* port, NodeArena* arena = nullptr);
    // Moves entries grown on the heap into one block of their size in the
    // arena.
    void ShrinkInto(NodeArena* arena) { entries_.ShrinkInto(arena); }
    // Room for `count` entries in all, from the arena when one is given.
    void Reserve(uint32_t count, NodeArena* arena) { entries_.reserve(count, arena); }
    // Calls f(port) for every port of the table, in the table's order.
    template <class F>
    void ForEachPort(F f) const {
        for (const Entry& e : entries_) f(e.port);
    }

private:
    static constexpr size_t kNone = ~size_t(0);
    // Up to this many entries a lookup scans them all; above it the index
    // answers.
    static constexpr size_t kScanLimit = 16;

    static uint64_t PrefixOf(std::string_view name) {
        uint64_t prefix = 0;
        std::memcpy(&prefix, name.data(), name.size() < 8 ? name.size() : 8);
        return prefix;
    }
    size_t IndexOf(std::string_view name) const;

    ArenaArray<Entry> entries_;
    std::unique_ptr<KDB::NameTable<size_t>> index_;
};

// The state of a register below 32 bits as plain numbers: the state, the
// data and enable sampled by the last evaluation, and whether the next clock
// edge has anything to do. The register keeps it in itself, or, while a
// schedule evaluates and clocks the register from its numbers, the schedule
// keeps it in a table of its own (Move).
struct WordRegisterState {
    uint32_t state = 0;
    uint32_t data = 0;
    uint32_t enable = 0;
    uint32_t pending = 1;
};

class WordRegister {
public:
    WordRegister() = default;
    WordRegister(const WordRegister&) = delete;
    WordRegister& operator=(const WordRegister&) = delete;

    WordRegisterState& operator*() const { return *at_; }
    WordRegisterState* operator->() const { return at_; }
    // Moves the state to `where` (nullptr: back into the register).
    void Move(WordRegisterState* where) {
        WordRegisterState* target = where ? where : &own_;
        *target = *at_;
        at_ = target;
    }

    // An evaluation from the numbers of "datain", "ena", "preset", "clear",
    // "aload" and "adata" (in that order) of a register whose output has the
    // mask: preset over clear over load act at once, and then the answer is
    // true with the new state in `out`; otherwise the data and enable are
    // sampled for the next clock edge and the answer is false.
    static bool Evaluate(WordRegisterState& r, const uint32_t* in, uint32_t mask, uint32_t* out) {
        r.enable = in[1];
        r.data = in[0];
        uint32_t state = r.state;
        if (in[2] != 0) {
            state |= in[2];
        } else if (in[3] != 0) {
            state &= ~in[3];
        } else if (in[4] != 0) {
            state = in[5];
        } else {
            r.pending = state != in[0];
            return false;
        }
        r.state = r.data = state & mask;
        r.pending = 0;
        *out = r.state;
        return true;
    }
    // A clock edge: each bit takes the sampled data where its enable bit is
    // one and keeps its value where it is zero.
    static uint32_t ClockEdge(WordRegisterState& r) {
        r.state = (r.enable & r.data) | (~r.enable & r.state);
        return r.state;
    }

private:
    WordRegisterState own_;
    WordRegisterState* at_ = &own_;
};

// How a node's evaluation can be carried out on plain numbers: what a class
// answers to Node_Base::DescribeWords. The schedule then evaluates the node
// itself, exactly as the class's Evaluate would, without calling it, from
// the values of its sources in the schedule's tables:
// - the one-word forms compute on 32-bit numbers: every input is read as its
//   GetInt answers (the low word of its source, inverted), every output is a
//   one-word output port (Port_Out_Con_Int), or a 32-bit port that then only
//   ever holds known bits;
// - the wide forms compute on values of up to 256 bits with their unknown
//   bits and flags (wide::Value): every input is read as its GetValue
//   answers, every output is stored as its SetValue would store it (one-word
//   outputs take the low bits); every port at most 256 bits wide.
// Where a port does not fit, the schedule calls Evaluate as usual.
struct WordEvaluation {
    enum Op : uint8_t {
        kNone,
        // out0 := a + b + c (32-bit sum) masked, out1 := bit `constant` of it
        kAdd,
        // out0 := (c != 0) ? b : a
        kChoose,
        // out0 := (~c & a) | (b & c)
        kBitwiseChoose,
        // out0 := parity of (a & constant)
        kParity,
        // out0 := a == constant
        kAllOnes,
        // out0 := a != 0
        kAnyOne,
        // out0 := a >> constant (0 from a shift of 32 or more)
        kShiftDown,
        // out0 := low 32 bits of a * b, masked
        kProduct,
        // out0 := OR over the inputs of ((in >> shift) & (2^width - 1)) << dest
        kConcat,
        // A register below 32 bits whose state is `reg`: evaluated as
        // WordRegister::Evaluate from the inputs "datain", "ena", "preset",
        // "clear", "aload" and "adata", out0 driven when an asynchronous
        // input acts; clocked as WordRegister::ClockEdge, out0 driven with
        // the state. Its pending flag is its tick-set bit.
        kRegister,
        // out0 := datain (a) rotated within w bits by b modulo w, leftward,
        // or rightward when bit 8 of `constant` is set (w: its low byte).
        kRotate,
        // out0 := a + b + c with a and b read as two's-complement numbers of
        // wa and wb bits, out1 := bit w of it (`constant`: wa | wb << 8 |
        // w << 16).
        kSignedSum,
        // out0 := c & 1 ? a + b : a - b, with a and b read as two's-complement
        // numbers of wa and wb bits when bit 16 of `constant` is set
        // (`constant`: wa | wb << 8 | signed << 16).
        kAddSubtract,
        // out0 := a * b of two's-complement numbers (`constant`: wa | wb << 8).
        kSignedProduct,
        // out0 := |a| of a two's-complement number of w bits (`constant`),
        // out1 := a is the most negative one (which out0 passes unchanged).
        kAbsolute,
        // out0 := a shifted left (right) by b within m bits, as the shifters
        // compute it (`constant`: m | in width << 8 | fill parameter << 16):
        // left, c != 0 shifts ones in and the fill parameter sign-extends a
        // first; right, the fill parameter makes the shift logical (ones
        // shifted in while c != 0), else arithmetic.
        kShiftLeft,
        kShiftRight,
        // out0 := c != 0 ? a <= b : a < b, unsigned, or of two's-complement
        // numbers when bit 16 of `constant` is set (`constant`: wa | wb << 8 |
        // signed << 16).
        kLessOrEqual,
        // out0 := (a & b) != 0
        kMaskTest,
        // out0 := bit (b mod 32) of a
        kBitPick,
        // out0 := a < constant ? 1 << a : 0
        kDecode,
        // The wide forms. out0 := (a + b + c) modulo 2^(w + 1) cut to its w
        // bits, known (the value bits alone are added); out1 := bit w.
        kWideSum,
        // out0 := a * b of the value bits, known; when a or b is undefined,
        // every bit of the product's width(a) + width(b) unknown and out0
        // undefined.
        kWideMultiply,
        // out0 := c != 0 ? b : a, unknown bits and flags with it.
        kWideChoose,
        // out0 := (~c & a) | (b & c) of the value bits, known.
        kWideBitwiseChoose,
        // out0 := the parity of a's value bits; a != 0; a all ones at its
        // width.
        kWideParity,
        kWideAnyOne,
        kWideAllOnes,
        // out0 := a >> constant, unknown bits moved alike, flags kept.
        kWideShiftDown,
        // out0 := the OR (with unknown bits and flags, as
        // NUML_UINTEGER::operator|= has it) over the inputs of (in >> shift)
        // cut to `width` bits and moved up to `dest`; an input below 32 bits
        // whose range lies in bits 0 to 30 on both sides touches the low 32
        // bits only.
        kWideConcat,
        // A register of 32 to 256 bits whose state is `wideReg`, evaluated
        // and clocked as wide::WideRegister has it, from the inputs of
        // kRegister.
        kWideRegister,
    };
    struct Range {
        uint16_t shift = 0, width = 0, dest = 0;
        bool packed = false;  // kWideConcat: within bits 0 to 30 of a one-word input and of the output
    };
    Op op = kNone;
    uint32_t constant = 0;
    std::vector<Port_In*> inputs;
    std::vector<Range> ranges;  // kConcat, kWideConcat: one per input
    Port_Out* outputs[2] = {nullptr, nullptr};
    WordRegister* reg = nullptr;  // kRegister
    wide::WideRegister* wideReg = nullptr;  // kWideRegister
};

// Whether a node is of class T itself, not of a class derived from it: a
// class describes its evaluation for itself only, since a derived class may
// compute otherwise.
template <class T, class N>
bool IsExactly(const N* node) {
    return typeid(*node) == typeid(T);
}

class Node_Base {
public:
    Node_Base();
    virtual ~Node_Base();
    Node_Base(const Node_Base&) = delete;
    Node_Base& operator=(const Node_Base&) = delete;

    // The port registered under the name. On the shared constant node, the
    // "(perimeter io)" port of the manager's node of that name. Otherwise an
    // error is posted and the undefined "(unused)" constant port returned.
    virtual Port_Base* GetPort(const std::string& portName);
    virtual void SetManager(Manager* manager);
    virtual Manager* GetManager();
    virtual bool IsSequential() = 0;
    // True when the node has nothing to do at a clock tick.
    virtual bool NeedsNoTick();
    virtual bool HasAsyncInputs();
    // Whether `from` drives one of this node's asynchronous inputs.
    virtual bool HasAsyncPathFrom(Node_Base* from);
    virtual bool IsOwnedByManager();
    // The class's type name of 8 characters.
    virtual std::string GetTypeName();
    // Reads the node's parameters and creates and registers its ports.
    virtual void CreatePorts(const ParamSource& source);
    // Recomputes the outputs; true when an output value changed.
    virtual bool Evaluate() = 0;
    // A one-line description of the node's current values, or null.
    virtual std::unique_ptr<std::string> Trace();
    // Called by an input port of this node when it is connected.
    virtual void AddPortInformation(Port_Base* inputPort);
    // Called once for every node when a schedule registers the nodes.
    virtual void PrepareModel();
    // Advances clocked state by one clock; true when an output value changed.
    virtual bool ClockEdge();
    virtual void ResetState();
    // Called for every node by the manager's destructor before any node is
    // deleted.
    virtual void Shutdown();
    // An output port of the width (one-word below 32 bits); the caller
    // registers it with AddPort. Null when no memory could be obtained.
    virtual Port_Out* NewOutputPort(const std::string& portName, int width) = 0;
    // An input port of the width reading `defaultSource` until connected (0
    // "(unused)", 1 "(zero)", 2 "(one)").
    virtual Port_In* NewInputPort(const std::string& portName, int width, int defaultSource);
    // Fills `e` and answers true when the node's Evaluate can be carried out
    // as `e` describes (WordEvaluation); the default answers false.
    virtual bool DescribeWords(WordEvaluation& e);
    // A port of class P made from the arguments, in the manager's arena when
    // the node has one (a node the manager made), otherwise on the heap; null
    // when no memory could be obtained. The caller registers it with AddPort.
    template <class P, class... Args>
    P* MakePort(Args&&... args) {
        try {
            if (!arena_) return new P(std::forward<Args>(args)...);
            P* port = new (arena_->Allocate(sizeof(P), alignof(P))) P(std::forward<Args>(args)...);
            port->inArena_ = true;
            return port;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // The one-time set-up: name and order number stored, CreatePorts with a
    // copy of the source, then ResetState.
    void Init(const std::string& nodeName, const ParamSource& source, uint32_t order);
    // Registers a port the node created and returns it. The node owns every
    // port it registered and frees each once; a later port under a name in
    // use takes that name in the map. A null port posts a warning.
    template <class P>
    P* AddPort(P* port) {
        return RegisterPort(port) ? port : nullptr;
    }
    // One clock tick (ClockEdge).
    bool Tick() { return ClockEdge(); }
    // Room in the node's port table and port lists for `ports` more ports,
    // `inputs` of them inputs: for a class that makes its ports after Init
    // and knows how many, so that the lists do not grow in the arena.
    void ReservePorts(uint32_t ports, uint32_t inputs);
    // Counts a connection or inversion of one of the node's input ports
    // towards its manager's (NodeArena::ConnectionChanges).
    void NoteConnectionChange() {
        if (arena_) arena_->NoteConnectionChange();
    }
    // For every input port in registration order, the node that owns its
    // source.
    std::vector<Node_Base*> GetDriverNodes();
    const std::string& GetName() const { return name; }

    // The node's place in the evaluation order: set by Init from the number
    // the factory hands in, permuted by the schedule build so that it ascends
    // along the order. The schedule keeps the readers of every node and the
    // nodes waiting for evaluation itself, in the order's positions.
    uint32_t orderNumber = 0;
    uint32_t registrationIndex = 0;
    PortTable portsByName;
    ArenaArray<Port_Base*> inputPorts;
    std::string name;

private:
    friend class Manager;

    bool RegisterPort(Port_Base* port);

    // The node owns the ports of its table and those that a later port of
    // the same name displaced from it.
    ArenaArray<Port_Base*> displacedPorts_;
    // The arena of the manager that made the node (null for a node made
    // elsewhere), and whether the node itself lives in it.
    NodeArena* arena_ = nullptr;
    bool inArena_ = false;
    // While Init creates the ports, the per-node lists grow on the heap;
    // then each moves into a block of its final size in the arena, which
    // never takes back the blocks a list outgrows.
    bool settingUp_ = false;
};

// The base of every concrete node class.
class Node_Concurrent : public Node_Base {
public:
    Node_Concurrent() = default;
    ~Node_Concurrent() override = default;

    bool IsSequential() override { return false; }
    Port_Out* NewOutputPort(const std::string& portName, int width) override;
};

} // namespace Sim

using ParamSource = Sim::Callback;
