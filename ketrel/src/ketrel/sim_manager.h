#pragma once
// The simulation manager owns the nodes of one simulated netlist and runs
// them cycle by cycle through its schedule.
//
// One clock cycle: every node in the tick set gets its clock edge, the cycle
// count rises by one, and then the nodes whose inputs changed are evaluated
// in ascending order number until nothing changes any more. A combinational
// loop that does not settle within n * n + 100 evaluations of its own n nodes
// is cut off with a warning that is given once per schedule, and settled
// again from all its nodes in the next settle that changes one of its
// inputs; the logic outside it settles as usual.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ketrel/kdb_name_table.h"
#include "ketrel/sim_node.h"

namespace Sim {

class Manager;

// A queue of positions from which the smallest comes out first: one bit per
// position and a cursor below which no bit is set. A settle mostly moves
// forward through the positions, so taking the smallest is a scan forward
// from the cursor, and queueing a position is setting its bit (moving the
// cursor back when the position lies behind it). Each position is held at
// most once.
class OrderQueue {
public:
    void Reset(uint32_t limit) {
        bits_.assign(size_t(limit) / 64 + 1, 0);
        cursor_ = bits_.size();
    }
    // A position below the limit given to Reset.
    void Push(uint32_t order) {
        const size_t word = order / 64;
        bits_[word] |= uint64_t(1) << (order % 64);
        if (word < cursor_) cursor_ = word;
    }
    // Moves the cursor to the first word with a bit set.
    bool Empty() {
        while (cursor_ < bits_.size() && !bits_[cursor_]) ++cursor_;
        return cursor_ >= bits_.size();
    }
    // The smallest position; Empty() must have answered false just before.
    uint32_t PopMin() {
        uint64_t& w = bits_[cursor_];
        const unsigned offset = unsigned(__builtin_ctzll(w));
        w &= w - 1;
        return uint32_t(cursor_ * 64 + offset);
    }
    // The words and the cursor, for a loop that pops and pushes itself (and
    // hands the cursor back before anyone else uses the queue).
    uint64_t* Words() { return bits_.data(); }
    size_t WordCount() const { return bits_.size(); }
    size_t Cursor() const { return cursor_; }
    void SetCursor(size_t cursor) { cursor_ = cursor; }

private:
    std::vector<uint64_t> bits_;
    size_t cursor_ = 0;
};

// One bit per registration index, read and written bit by bit and scanned
// a word at a time.
class TickSet {
public:
    void assign(size_t count, bool on) {
        count_ = count;
        words_.assign((count + 63) / 64, on ? ~uint64_t(0) : 0);
        if (on && (count % 64)) words_.back() &= (uint64_t(1) << (count % 64)) - 1;
    }
    size_t size() const { return count_; }
    bool operator[](size_t index) const { return (words_[index / 64] >> (index % 64)) & 1u; }
    void Set(size_t index, bool on) {
        const uint64_t bit = uint64_t(1) << (index % 64);
        words_[index / 64] = on ? (words_[index / 64] | bit) : (words_[index / 64] & ~bit);
    }
    // The first set bit at or after `from`, or size().
    size_t NextSet(size_t from) const {
        size_t k = from / 64;
        if (k >= words_.size()) return count_;
        uint64_t w = words_[k] & (~uint64_t(0) << (from % 64));
        while (!w) {
            if (++k >= words_.size()) return count_;
            w = words_[k];
        }
        return k * 64 + size_t(__builtin_ctzll(w));
    }
    // Calls f(index) for every set bit in ascending order; each bit is read
    // when the scan reaches it, so bits that f changes are seen as changed.
    template <class F>
    void ForEachSet(F f) const {
        for (size_t k = 0; k < words_.size(); ++k) {
            uint64_t w = words_[k];
            while (w) {
                const unsigned b = unsigned(__builtin_ctzll(w));
                f(k * 64 + b);
                w = b == 63 ? 0 : words_[k] & (~uint64_t(0) << (b + 1));
            }
        }
    }

private:
    std::vector<uint64_t> words_;
    size_t count_ = 0;
};

// The evaluation order of a schedule. Nodes are placed in topological order
// of their connections: the strongly connected components of the reader graph
// are found once (Tarjan's algorithm) and laid out so that every driver comes
// before its readers. Sequential nodes cut the order where a loop passes
// through them: inside a component, the connections out of a sequential node
// that no driver of the same component reaches through an asynchronous input
// do not count, so a register is placed after the logic that feeds it and
// before nothing it must wait for. What is left of a component after that cut
// is a real combinational loop: its nodes are kept together in creation order
// and settle event by event, under a limit of their own (Loop). The order
// goes level by level (a level: the components whose drivers all lie in
// earlier levels), and inside a level the nodes of one class follow each
// other, in creation order (the order of the nodes in memory), so that a
// sweep meets long runs of nodes evaluated alike.
//
// A settle is then a sweep over a bit set of dirty positions in that order:
// in loop-free logic every node is evaluated at most once per settle, and
// only when one of its drivers changed. The one-word values of the nodes are
// kept in one table in that order, the values of up to 256 bits that the
// schedule's instructions meet in a second one, and the cells whose classes
// describe their evaluation are evaluated from them by the schedule itself
// (BuildKernels); nodes whose ClockEdge does nothing leave the tick set.
//
// When most nodes change every cycle, the bits cost more than they save: a
// schedule without combinational loops whose nodes are mostly instructions
// then sweeps, executing every instruction in order, run by run of one code
// (an instruction whose inputs did not change computes what it holds), and
// keeps the bits only for the nodes evaluated through their Evaluate. A
// change that reaches a reader at or before its position (a register's
// asynchronous input acting) hands the rest of the settle to the bits.
class Schedule {
public:
    explicit Schedule(Manager* owner);
    // Gives the one-word output ports their numbers back.
    ~Schedule();
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    // Sets or clears the tick-set bit of a registration index.
    void SetTickBit(uint32_t index, bool on) {
        if (index < tickSet.size()) tickSet.Set(index, on);
    }

    // The settle limit of n nodes: n * n + 100, or 2147483647 when that
    // reaches 2^31 computed in single precision.
    static int32_t SettleLimitFor(uint64_t nodes);

    // The node at a position of the evaluation order (built schedules only).
    Node_Base* NodeAt(size_t position) const { return order_[position]; }
    size_t Positions() const { return order_.size(); }
    // Positions of the readers of the node at a position, each once.
    std::pair<const uint32_t*, const uint32_t*> ReadersAt(size_t position) const {
        return {readerPositions_.data() + readerStart_[position], readerPositions_.data() + readerStart_[position + 1]};
    }
    // Whether the node at a position belongs to a combinational loop (a
    // component of more than one node, or a node reading its own output
    // without a register between).
    bool InLoop(size_t position) const { return inLoop_[position] != 0; }
    // The number of nodes in combinational loops.
    size_t LoopNodes() const { return loopNodes_; }
    // A combinational loop: a strongly connected component that no register
    // cuts, laid out on the positions [begin, end). A settle that reaches it
    // evaluates its dirty nodes, smallest position first, until none is left
    // or `limit` (SettleLimitFor its own node count) is exceeded; then the
    // loop is reported, its nodes left as they are and the loop marked `cut`,
    // and the settle goes on after it. Every reader of a loop's node outside
    // the loop lies after it. The next settle that reaches a cut loop (one of
    // its inputs changed, or a node of it changed at a clock edge) evaluates
    // all its nodes again, from its first position on, so that a loop that
    // can settle now reaches its stable state; `cut` stays while it does not.
    struct Loop {
        uint32_t begin, end;
        int32_t limit;
        bool cut = false;
    };
    // The loops in order of position.
    const std::vector<Loop>& Loops() const { return loops_; }
    // Replaces the limit of the k-th loop, so that tests can give a loop a
    // wrong limit and see the guard below stop the settle.
    void SetLoopLimit(size_t k, int32_t limit) { loops_[k].limit = limit; }
    // The guard against a wrong limit: the most evaluations one settle of a
    // loop of n nodes may take, 2 * (n * n + 101), twice what its limit
    // allows. A loop that gets past it ends the whole settle: the queue is
    // emptied, `stoppedSettles` counted and, the first time in a schedule, an
    // internal error posted that names the loop, its limit and the ceiling.
    static uint64_t LoopCeiling(uint32_t nodes);
    uint64_t stoppedSettles = 0;
    // The number of nodes that the schedule evaluates on one-word numbers
    // itself (Node_Base::DescribeWords) instead of calling their Evaluate.
    size_t WordNodes() const { return wordNodes_; }

    Manager* owner;
    int32_t cycleCount = 0;
    bool warned = false;
    TickSet tickSet;
    std::vector<Node_Base*> allNodes;
    std::vector<Node_Base*> designInputs;
    // Entry k is the node whose order number is k.
    std::vector<Node_Base*> nodesByOrder;
    bool built = false;
    // Evaluations allowed outside the loops in one settle: the limit of all
    // the registered nodes. Only a node that claims to be sequential while
    // its output follows its inputs at once can make a settle reach it.
    int32_t settleLimit = 0;
    // Evaluations since the schedule was built, and in the last settle.
    uint64_t evaluations = 0;
    uint64_t lastSettleEvaluations = 0;

private:
    friend class Manager;

    void Register();
    // The registration index of the node that drives an input port (a
    // constant port is its own source), or kNoDriver: an input fed by the
    // constant node, or by no node, or by one that this schedule did not
    // register (a node retired by a duplicate name), which is never
    // evaluated.
    uint32_t DriverIndex(Port_Base* port) const {
        Port_Base* source = port->IsOutput() ? port : static_cast<Port_In*>(port)->GetSource();
        Node_Base* driver = source ? source->GetOwner() : nullptr;
        if (!driver || driver == top_) return kNoDriver;
        const uint32_t d = driver->registrationIndex;
        return d < allNodes.size() && allNodes[d] == driver ? d : kNoDriver;
    }
    static constexpr uint32_t kNoDriver = ~uint32_t(0);
    // The reader graph over registration indexes: the readers of node i are
    // readers_[readersStart_[i] .. readersStart_[i + 1]), one entry per input
    // connection, in registration order of the readers.
    void FillReaderMap();
    void Build();
    // The evaluation order over registration indexes (see the class comment).
    std::vector<uint32_t> TopologicalOrder();
    // The evaluations on plain numbers: the one-word output ports of the
    // registered nodes keep their numbers in `values_`, the nodes' in
    // evaluation order (Port_Out_Con_Int::MoveNumber), the wider output ports
    // a copy of their low word (Port_Out_Con::MirrorLowWord); every node
    // outside a combinational loop whose class describes its evaluation
    // (Node_Base::DescribeWords) gets an instruction that computes from them
    // and writes its outputs. The output ports of 32 to 256 bits that such
    // instructions write or read keep their values as slots of fixed words
    // in `wide_` (Port_Out_Con::MoveToSlot), in the order the instructions
    // meet them. The registers among the instructions keep their state in
    // `registers_` (below 32 bits) or `wide_`, in evaluation order
    // (WordRegister::Move, wide::WideRegister::Move), and are clocked from
    // there.
    //
    // A one-word instruction reads its inputs straight from the table where
    // they need no inversion or mask (the plain forms, inputs in `in`), else
    // through its entries of `kernelInputs_` from `first` on (the general
    // forms, one code above the plain one). Every form writes an output
    // only with a masked number and tells a change of the stored number.
    // A wide instruction reads its inputs through its entries of `wideIns_`
    // from `first` on and computes on wide::Value of 1, 2 or 4 limbs, one
    // code for each.
    enum Code : uint8_t {
        kEvaluate,  // the node's Evaluate
        kAdd,       // out := a + b + c masked; aux := bit `shift` of the sum
        kAddG,
        kChoose,    // out := c != 0 ? b : a
        kChooseG,
        kBitwiseChoose,  // out := (~c & a) | (b & c)
        kBitwiseChooseG,
        kParity,    // out := parity of (a & aux)
        kParityG,
        kAllOnes,   // out := a == aux
        kAllOnesG,
        kAnyOne,    // out := a != 0
        kAnyOneG,
        kShiftDown,  // out := a >> aux (0 from 32 on)
        kShiftDownG,
        kProduct,   // out := low 32 bits of a * b, masked
        kProductG,
        kConcat,    // general only: out := OR of the ranges of the inputs
        kRegister,  // register aux samples data a and enable b (no asynchronous input can act)
        kRegisterG,  // register aux evaluated from its six inputs
        // The one-word forms of WordEvaluation kRotate to kDecode, each with
        // its general form; `constant` in `first` (plain forms) or in[0]
        // (general forms), out1 in `aux`.
        kRotate,
        kRotateG,
        kSignedSum,
        kSignedSumG,
        kAddSubtract,
        kAddSubtractG,
        kSignedProduct,
        kSignedProductG,
        kAbsolute,
        kAbsoluteG,
        kShiftLeft,
        kShiftLeftG,
        kShiftRight,
        kShiftRightG,
        kLessOrEqual,
        kLessOrEqualG,
        kMaskTest,
        kMaskTestG,
        kBitPick,
        kBitPickG,
        kDecode,
        kDecodeG,
        // The wide forms of WordEvaluation, kWideSum to kWideRegister, three
        // codes each (1, 2 and 4 limbs). Their instructions keep out0 in
        // `out` (a slot's place in wide_, or for a one-word output its place
        // in values_ with `mask`), its width in in[0], in[1] nonzero for a
        // one-word out0, `aux` for out1 (a place in values_), a register's
        // record or a shift, in[2] for what the operation needs besides.
        kFirstWide,
        kEndWide = kFirstWide + 3 * (WordEvaluation::kWideRegister - WordEvaluation::kWideSum + 1),
    };
    static constexpr uint8_t WideCode(WordEvaluation::Op op, int limbs) {
        return uint8_t(kFirstWide + 3 * (op - WordEvaluation::kWideSum) + (limbs == 1 ? 0 : limbs == 2 ? 1 : 2));
    }
    struct Instr {
        uint8_t code = kEvaluate;
        uint8_t count = 0;  // inputs
        uint8_t shift = 0;
        uint8_t readerFlags = 0;  // kMarkReaders, kReadsBack: what a sweep does after a change
        uint32_t out = 0;
        uint32_t mask = 0;
        uint32_t aux = 0;
        uint32_t first = 0;  // general and wide forms: the first entry of their inputs
        uint32_t in[3] = {0, 0, 0};
    };
    struct KernelInput {
        // An index of `values_`, or kThroughPort + an index of `readPorts_`
        // for a source whose number is not in the table.
        uint32_t source;
        uint32_t inversion;
        uint32_t mask;
        WordEvaluation::Range range;
    };
    // An input of a wide instruction, read as the input port's GetValue
    // answers.
    struct WideIn {
        enum Kind : uint8_t {
            kSlot,     // a slot of wide_ at `at`, of `limbs` limbs, cut to `width`
            kNumber,   // the known number values_[at] of a narrower source
            kOnes,     // ones in every bit ("(one)" read by a wider port)
            kNarrow,   // a one-word input port: Read(kernelInputs_[at])
            kThrough,  // the port itself (throughPorts_[at]), inversion included
        };
        uint32_t at = 0;
        // The slot in wide_ of the port's inversion mask, or kNoInversion.
        uint32_t inversion = 0;
        uint16_t width = 0;
        uint8_t kind = kSlot;
        uint8_t limbs = 0;
        WordEvaluation::Range range;  // kWideConcat
    };
    static constexpr uint32_t kNoInversion = ~uint32_t(0);
    // What a register's clock edge writes, and where its readers are; a
    // wide register's record in wide_ (kNoRecord for one below 32 bits).
    struct RegisterSide {
        uint32_t out;
        uint32_t mask;
        uint32_t position;
        uint32_t index;  // registration index
        uint32_t record = kNoRecord;
        uint16_t width = 0;
        uint8_t limbs = 0;
    };
    static constexpr uint32_t kNoRecord = ~uint32_t(0);
    // A run of positions of one code, for the sweep.
    struct Run {
        uint8_t code;
        uint32_t begin, end;
    };
    // Some reader of the position goes through its Evaluate (so its bit
    // must be set), or lies at or before the position (a sequential node's
    // reader), where a sweep that went on forward would miss it.
    static constexpr uint8_t kMarkReaders = 1, kReadsBack = 2;
    static constexpr uint32_t kThroughPort = 0x80000000u;
    static constexpr uint32_t kNoRegister = ~uint32_t(0);
    void BuildKernels();
    void RestoreNumbers();
    [[gnu::always_inline]] uint32_t Read(const KernelInput& in) const {
        const uint32_t v = in.source < kThroughPort ? values_[in.source] : readPorts_[in.source - kThroughPort]->GetInt();
        return (v ^ in.inversion) & in.mask;
    }
    template <bool Plain>
    [[gnu::always_inline]] uint32_t In(const Instr& k, int i) const {
        if constexpr (Plain)
            return values_[k.in[i]];
        else
            return Read(kernelInputs_[k.first + uint32_t(i)]);
    }
    [[gnu::always_inline]] bool Write(uint32_t slot, uint32_t mask, uint32_t n) {
        const uint32_t v = n & mask;
        const uint32_t old = values_[slot];
        values_[slot] = v;
        return v != old;
    }
    template <int K>
    [[gnu::always_inline]] void ReadWide(const WideIn& in, wide::Value<K>& r) const;
    // Stores out0 of a wide instruction, as its port's SetValue stores it.
    template <int K>
    [[gnu::always_inline]] bool WriteWide(const Instr& k, const wide::Value<K>& r);
    // A wide slot's value, and its mirror in values_.
    template <int K>
    [[gnu::always_inline]] bool StoreSlot(uint32_t at, int width, const wide::Value<K>& r) {
        uint64_t* slot = wide_.data() + at;
        const bool changed = wide::Store(slot, width, r);
        values_[uint32_t(slot[0] >> 32)] = uint32_t(slot[1]);
        return changed;
    }
    template <bool Plain>
    [[gnu::always_inline]] static uint32_t ParamOf(const Instr& k) {
        return Plain ? k.first : k.in[0];
    }
    template <bool Plain>
    [[gnu::always_inline]] bool Sample(const Instr& k);
    template <WordEvaluation::Op O, int K>
    [[gnu::always_inline]] inline bool WideOp(const Instr& k);
    // A wide register's clock edge: the new state stored in its output.
    template <int K>
    bool WideClockEdge(const RegisterSide& side);
    // The instruction of code C (not kEvaluate).
    template <uint8_t C>
    [[gnu::always_inline]] inline bool Op(const Instr& k);
    [[gnu::always_inline]] inline bool Execute(const Instr& k, size_t position);

    // Asks for the memory of the node at a position evaluated through its
    // Evaluate (prefetchLines_).
    void Prefetch(uint32_t position) const {
        const char* node = reinterpret_cast<const char*>(order_[position]);
        for (unsigned line = 0; line < prefetchLines_[position]; ++line) __builtin_prefetch(node + 64 * line);
    }
    void QueueReaders(uint32_t position) {
        for (uint32_t k = readerStart_[position], end = readerStart_[position + 1]; k < end; ++k)
            queue_.Push(readerPositions_[k]);
    }
    // A change at a position at a clock edge: a sweep executes every
    // instruction anyway, so it needs the bits of the other readers only.
    void QueueChanged(uint32_t position) {
        if (!sweep_ || (code_[position].readerFlags & kMarkReaders)) QueueReaders(position);
    }
    void ClockTick();
    void Settle();
    // The settle by the dirty bits: the smallest dirty position is
    // evaluated until none is left; adds the evaluations to `count`. A
    // schedule with loops settles each loop it reaches by SettleLoop.
    template <bool WithLoops>
    void SettleByBits(int64_t& count, size_t& changes);
    // Settles the loop holding `first`, a dirty position whose bit was just
    // cleared and below which no bit is set; answers the word from which
    // the settle goes on.
    size_t SettleLoop(uint32_t first, int64_t& count, size_t& changes);
    // Ends the settle when a loop ran past LoopCeiling (see there); answers
    // the word count of the queue, from which the settle goes on to its end.
    size_t StopSettle(const Loop& loop, int64_t evaluations);
    // Executes every instruction in order and evaluates the dirty nodes
    // among those evaluated through their Evaluate; returns the number of
    // positions, or the position whose change reached a reader at or before
    // it (the settle goes on from there by its dirty bits).
    uint32_t Sweep(int64_t& count, size_t& changes);
    // The unstable-loop report over the dirty positions in [begin, end),
    // whose bits it clears: the warning and the list of their nodes the
    // first time, nothing later.
    void UnstableLoopReport(uint32_t begin, uint32_t end);
    // Per registration index, nonzero for a node from which a design output
    // is reached without passing a register (the feed-through analysis,
    // sim_feed_through.cpp).
    std::vector<uint8_t> NodesReachingOutputs() const;

    Node_Base* top_ = nullptr;  // the shared constant node, when registered
    // The reader graph (FillReaderMap), emptied after the build.
    std::vector<uint32_t> readersStart_;
    std::vector<uint32_t> readers_;
    // The built order: the node at each position, the readers of each
    // position as a range of positions, the position of each registration
    // index, and the design inputs' positions in sorted order.
    std::vector<Node_Base*> order_;
    std::vector<uint32_t> readerStart_;
    std::vector<uint32_t> readerPositions_;
    std::vector<uint32_t> positionOf_;
    std::vector<uint32_t> designInputPositions_;
    std::vector<uint8_t> inLoop_;
    size_t loopNodes_ = 0;
    std::vector<Loop> loops_;
    bool stopReported_ = false;
    std::vector<uint32_t> values_;
    std::vector<Port_Out_Con_Int*> moved_;
    std::vector<Port_Out_Con*> mirrored_;
    std::vector<Port_Base*> readPorts_;
    // The wide values (see BuildKernels), the ports moved into them, the
    // input ports read through themselves, and the wide registers moved.
    std::vector<uint64_t> wide_;
    std::vector<WideIn> wideIns_;
    std::vector<Port_Out_Con*> slotted_;
    std::vector<Port_In*> throughPorts_;
    std::vector<wide::WideRegister*> movedWideRegisters_;
    std::vector<Instr> code_;
    std::vector<KernelInput> kernelInputs_;
    // The registers' states, their clock edges' targets, and the state of
    // each registration index (kNoRegister: the node's own Tick).
    std::vector<WordRegisterState> registers_;
    std::vector<RegisterSide> registerSides_;
    std::vector<uint32_t> registerOf_;
    std::vector<WordRegister*> movedRegisters_;
    // The one-word inputs told where their sources' numbers are.
    std::vector<Port_In_Int*> directInputs_;
    // For each position of a node evaluated through its Evaluate, the cache
    // lines from the node's address on that hold the node and its ports (0
    // for the others): fetched ahead while the node before it is evaluated.
    std::vector<uint8_t> prefetchLines_;
    size_t wordNodes_ = 0;
    // The sweep: the runs of one code over all positions; whether the
    // schedule may sweep (no combinational loop, mostly instructions);
    // whether the next settle sweeps: while the share of the positions whose
    // outputs changed, averaged over the last settles (changeShare_, in
    // 256ths; the first settle's share alone at first), is at least
    // kSweepShare.
    std::vector<Run> runs_;
    bool sweepable_ = false;
    bool sweep_ = false;
    uint32_t changeShare_ = kNoShare;
    static constexpr uint32_t kSweepShare = 96;
    static constexpr uint32_t kNoShare = ~uint32_t(0);  // no settle since the kernels were made
    uint64_t kernelConnections_ = 0;  // the owner's arena's ConnectionChanges() when the kernels were made
    bool settled_ = false;  // a settle or a cycle has run since the schedule was made
    bool instructions_ = true;  // the manager's UsesInstructions() when they were made
    OrderQueue queue_;
};

// Key of the feed-through result: a design input and its position, ordered
// by position.
struct FeedThroughKey {
    std::string name;
    int position;
    bool operator<(const FeedThroughKey& other) const {
        if (position != other.position) return position < other.position;
        return name < other.name;
    }
};
using FeedThroughMap = std::map<FeedThroughKey, bool>;

class Manager {
public:
    explicit Manager(const std::string& designName);
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Creates a node of class T registered under the name, hands it this
    // manager and sets it up with the parameter source (an empty source is
    // replaced by one that answers false). A name in use posts a fatal error
    // and the new node takes the name; the earlier node is retired (kept until
    // the manager is destroyed, so that ports reading it stay valid). The
    // cached schedule is deleted. The node and the ports it makes live in
    // the manager's arena.
    template <class T>
    T* NewNode(const std::string& nodeName, const ParamSource& source) {
        T* node = new (arena_.Allocate(sizeof(T), alignof(T))) T();
        node->arena_ = &arena_;
        node->inArena_ = true;
        Adopt(node, nodeName, source);
        return node;
    }

    // The node registered under the name, or null; a name without a node
    // leaves an empty entry in the node table, which counts towards the next
    // order number.
    Node_Base* GetNode(const std::string& nodeName);
    // The same lookup leaving the node table unchanged.
    Node_Base* FindNode(const std::string& nodeName) const;
    // Where the node table keeps the node of that name, its entry made as
    // GetNode makes it. The entry never moves and always holds the node now
    // registered under the name (or null), so a caller that resolves a name
    // many times can look it up once.
    Node_Base* const* NodeSlot(const std::string& nodeName) { return &Slot(nodeName); }
    // Room in the node table's index for `count` names without growing.
    void ReserveNames(size_t count) { index_.Reserve(count); }
    // Gives the k-th name position k; a name already present keeps its first
    // position.
    void SetInputOrder(const std::vector<std::string>& names);
    // For every design input, in input order with positions from 0, whether
    // it reaches a design output without passing a register.
    void ComputeFeedThrough(FeedThroughMap& result);
    void GetFeedthrough(FeedThroughMap& result) { ComputeFeedThrough(result); }
    // n > 0 runs n clock cycles; 0 only settles; below 0 only creates the
    // schedule: the evaluation order and its instructions, which the first
    // settle would otherwise make (an input connected anew before that
    // settle makes them again then).
    void Run(int cycles);

    const std::string& GetName() const { return name; }
    Schedule* GetSchedule() { return schedule.get(); }
    // Whether the schedule evaluates the cells whose classes describe their
    // evaluation from its own tables (the default) or every node through its
    // Evaluate, so that the two can be checked against each other; a change
    // takes effect at the next Run.
    void UseInstructions(bool on) { useInstructions_ = on; }
    bool UsesInstructions() const { return useInstructions_; }
    // Sets or clears a node's tick-set bit in the current schedule, if any.
    void SetTickBit(Node_Base* node, bool on) {
        if (schedule) schedule->SetTickBit(node->registrationIndex, on);
    }
    // Entries of the node table (empty ones included).
    size_t NodeTableSize() const { return table_.size(); }
    // The number of nodes that lost their name to a later node (or never
    // got it); it grows whenever a name comes to stand for another node.
    size_t RetiredCount() const { return retired_.size(); }
    const std::map<std::string, int>& InputOrder() const { return inputOrder; }
    // The memory the manager's nodes and their ports are made in.
    const NodeArena& Arena() const { return arena_; }

    std::string designDirectory;
    std::string memoryFileDirectory;

private:
    friend class Schedule;
    // The name's characters live in the arena.
    struct Entry {
        std::string_view name;
        Node_Base* node;
    };

    void Adopt(Node_Base* node, const std::string& nodeName, const ParamSource& source);
    Node_Base*& Slot(const std::string& nodeName);
    void EnsureSchedule();
    // Destroys a node the manager owns; one in the arena is not freed.
    static void Destroy(Node_Base* node);

    // Everything made in it is destroyed by the destructor before it goes,
    // and it is declared before the tables kept in it.
    NodeArena arena_;
    // The entries never move (a deque), so the index keys on their names.
    KDB::NameTable<size_t> index_;
    std::deque<Entry, ArenaAllocator<Entry>> table_;  // in the order the names were entered
    std::vector<Node_Base*> retired_;
    uint32_t lastOrder_ = 1;
    bool useInstructions_ = true;
    std::unique_ptr<Schedule> schedule;
    std::string name;
    std::map<std::string, int> inputOrder;
};

using Mgr = Manager;

} // namespace Sim

using Mgr = Sim::Manager;
