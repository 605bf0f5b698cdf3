#pragma once
// The netlist database: the in-memory form of one parsed gate-level netlist.
//
// A Netlist owns named nodes (cell instances) with their ports and
// parameters, and the bit-slice links that connect every input port to the
// ports that drive it. One special node, the top node "(top)", stands for the
// design itself: its output ports are the design inputs (they drive the
// netlist), its input ports the design outputs (the netlist drives them), and
// its two output ports "(zero)" and "(one)" are the sources of constant bits.
// A third output port "(unused)", made only when a link needs it, is the
// source of bits that nothing drives (bits of a wire that no cell output
// drives); the builder links it to the simulator's undefined constant. The
// top node is never in the node table.
//
// The parser fills a netlist, Save writes it as a SimDB file next to the
// netlist, Load reads such a file into a fresh netlist, and the simulator's
// builder turns a netlist into nodes (sim_builder.h). Everything is owned by
// exactly one owner; nothing is shared or reference counted. Names are used
// exactly as written.
//
// A netlist keeps its nodes, ports, links and parameter entries in a memory
// arena of its own: making one costs a few bytes of a large block, and they
// are all released together when the netlist is cleared or destroyed (there
// is no way to delete one of them alone). They never move, so a pointer to
// any of them stays valid for the netlist's life.
//
// Problems (a duplicate name, a link without a source, overlapping slices,
// a damaged file) are posted to the simulator's message list; the operation
// then goes on as each function below says.

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ketrel/kdb_arena.h"
#include "ketrel/kdb_name_table.h"
#include "ketrel/kdb_param.h"

namespace KDB {

class Netlist;
class Node;
class Input;
class Link;
class SimDbWriter;
class SimDbReader;

// One parameter of a node: its value, the node and the parameter's name.
struct ParamEntry {
    ParamValue value;
    Node* node = nullptr;
    std::string name;
};

// An output port (direction 1): a port that drives links.
class Port {
public:
    Port(Node* node, std::string_view name) : node_(node), name_(name) {}
    virtual ~Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // True for an output port, false for an input port.
    virtual bool IsOutput() const { return true; }
    // Writes the port's description to "log.txt".
    virtual void Dump() const;
    // Writes the port record (marker, name, fields) to a SimDB file.
    virtual void Save(SimDbWriter& writer) const;
    // Reads the record's fields after its marker and name.
    virtual void Load(SimDbReader& reader);

    const std::string& GetName() const { return name_; }
    Node* GetNode() const { return node_; }
    // 1 for a driving (output) port, 0 for an input port.
    int GetDirection() const { return IsOutput() ? 1 : 0; }

    uint32_t width = 1;
    // The number of links that take this port as their source.
    uint32_t fanout = 0;

private:
    friend class Node;

    Node* node_;
    std::string name_;
    // The next port of the node in name order.
    Port* next_ = nullptr;
};

// One bit slice of an input: the input's bits [ownLowBit, ownLowBit + width
// - 1] come from the source's bits [sourceLowBit, sourceLowBit + width - 1],
// inverted when `inverted` is set.
class Link {
public:
    Link(Input* input, Port* source, int32_t sourceLow, int32_t ownLow, int32_t bits)
        : sourceLowBit(sourceLow), ownLowBit(ownLow), width(bits), input_(input), source_(source) {}

    Input* GetInput() const { return input_; }
    // The source port, and its low bit when asked.
    Port* GetSource(int32_t* sourceLow = nullptr) const {
        if (sourceLow) *sourceLow = sourceLowBit;
        return source_;
    }

    int32_t sourceLowBit;
    int32_t ownLowBit;
    int32_t width;
    bool inverted = false;

private:
    friend class Input;

    Input* input_;
    Port* source_;
    // The input's next link in the order they were made.
    Link* next_ = nullptr;
};

// An input port (direction 0) with its links in the order they were made.
class Input : public Port {
public:
    Input(Node* node, std::string_view name) : Port(node, name) {}

    bool IsOutput() const override { return false; }
    void Dump() const override;
    void Save(SimDbWriter& writer) const override;
    void Load(SimDbReader& reader) override;

    // Makes a link of `bits` bits at `ownLow` of this input from `source`
    // starting at `sourceLow`. Without a source an internal error is posted
    // and nothing is made. A constant one wider than 32 bits is carried as
    // inverted zeros. The source's fanout rises by one; a slice that overlaps
    // one already made is reported (the earlier slice keeps the shared bits)
    // and appended all the same.
    Link* NewSlice(int ownLow, int bits, Port* source, int sourceLow);
    // The first link in list order whose own range holds the bit, or null.
    Link* FindLink(int bit) const;
    size_t GetLinkCount() const { return linkCount_; }
    template <class F>
    void ForEachLink(F&& visit) const {
        for (const Link* link = firstLink_; link; link = link->next_) visit(*link);
    }

    // Saved and loaded, not otherwise used.
    uint32_t reserved = 0;

private:
    friend class Netlist;

    // NewSlice; the source's fanout is left to the caller when countFanout
    // is false (the SimDB loader adds a port's fanout once for all its links).
    Link* AddSlice(int ownLow, int bits, Port* source, int sourceLow, bool countFanout);

    Link* firstLink_ = nullptr;
    Link* lastLink_ = nullptr;
    size_t linkCount_ = 0;
    // The highest last bit and the lowest first bit of the links made.
    int64_t highestEnd_ = 0;
    int64_t lowestStart_ = 0;
};

// One netlist node (a cell instance, or the top node).
class Node {
public:
    Node(Netlist* netlist, std::string_view name) : netlist_(netlist), name_(name) {}
    // Ends the life of the node's ports and parameter entries; their memory
    // is the netlist's.
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& GetName() const { return name_; }
    Netlist* GetNetlist() const { return netlist_; }
    // The node's position in its netlist's node list (ForEachNode order), by
    // which a pass over the netlist can keep a table of its own per node;
    // kNoSerial for the top node.
    static constexpr uint32_t kNoSerial = ~uint32_t(0);
    uint32_t GetSerial() const { return serial_; }

    // The simulator node type the builder dispatches on; 0 when created.
    void SetOperatorCode(int code) { operatorCode_ = code; }
    int GetOperatorCode() const { return operatorCode_; }
    // -1 when created; the parser sets 1 on every node it makes.
    void SetState(int state) { state_ = state; }
    int GetState() const { return state_; }

    // A new port: direction 0 an Input, 1 an output Port. A name this node
    // already has is reported and the existing port returned; any other
    // direction is reported as an internal error and answers null.
    Port* NewPort(const std::string& name, int direction);
    Port* FindPort(std::string_view name) const;
    size_t GetPortCount() const { return portCount_; }
    // Every port, in byte-wise ascending order of the names.
    template <class F>
    void ForEachPort(F&& visit) const {
        for (Port* port = firstPort_; port; port = port->next_) visit(*port);
    }

    // Enters a copy of the value under the name, replacing an entry of that
    // name.
    void SetParam(const std::string& name, const ParamValue& value);
    // The entry of that name, or null; the table stays as it was.
    const ParamEntry* FindParam(std::string_view name) const;
    size_t GetParamCount() const { return paramCount_; }
    // Every parameter entry, in the order the names were first entered.
    template <class F>
    void ForEachParam(F&& visit) const {
        for (const ParamSlot* slot = firstParam_; slot; slot = slot->next) visit(slot->entry);
    }

private:
    friend class Netlist;

    struct ParamSlot {
        ParamEntry entry;
        ParamSlot* next = nullptr;
    };
    // Up to this many ports or parameters are searched in their list; a node
    // with more gets an index.
    static constexpr uint32_t kListLimit = 8;

    ParamSlot* FindSlot(std::string_view name) const;

    Netlist* netlist_;
    std::string name_;
    int32_t state_ = -1;
    int32_t operatorCode_ = 0;
    uint32_t serial_ = kNoSerial;
    Port* firstPort_ = nullptr;  // in name order
    uint32_t portCount_ = 0;
    uint32_t paramCount_ = 0;
    ParamSlot* firstParam_ = nullptr;  // in the order first entered
    ParamSlot* lastParam_ = nullptr;
    std::unique_ptr<std::map<std::string_view, Port*, std::less<>>> portIndex_;
    std::unique_ptr<NameTable<ParamSlot*>> paramIndex_;
};

// The parameter source that the builder hands to a simulator node over its
// netlist node: copies the named parameter's number and text into `value`
// and answers true, or answers false and leaves `value` as it was.
bool GetParamCallback(Node* node, const char* name, ParamValue* value);

class Netlist {
public:
    // Empty tables and a new top node "(top)" with the constant ports
    // "(zero)" and "(one)".
    Netlist();
    ~Netlist();
    Netlist(const Netlist&) = delete;
    Netlist& operator=(const Netlist&) = delete;

    // A new node of that name; a name in use is reported and its node
    // returned, the count unchanged.
    Node* NewNode(const std::string& name);
    // The node of that name, or null; the top node is not found.
    Node* FindNode(std::string_view name) const;
    // The number of nodes made by NewNode (the top node not counted).
    int32_t GetNodeCount() const { return nodeCount_; }
    // Every node, in the order the nodes were made.
    template <class F>
    void ForEachNode(F&& visit) const {
        for (Node* node : nodes_) visit(*node);
    }

    Node* GetTopNode() const { return top_; }
    template <class F>
    void ForEachTopPort(F&& visit) const {
        top_->ForEachPort(visit);
    }
    Port* ZeroPort() const { return zero_; }
    Port* OnePort() const { return one_; }
    // The top node's output port "(unused)", made the first time it is asked
    // for (a loaded netlist holds it when the saved one did).
    Port* UndrivenPort();
    // A design output: an input port of the top node, which the netlist
    // drives.
    Port* NewTopInput(const std::string& name) { return top_->NewPort(name, 0); }
    // A design input: an output port of the top node, which drives the
    // netlist.
    Port* NewTopOutput(const std::string& name) { return top_->NewPort(name, 1); }
    Port* FindTopPort(std::string_view name) const { return top_->FindPort(name); }

    // The top node's parameter of that name, as a text (number 0).
    void SetParam(const std::string& name, const std::string& text);
    // The printed form of the top node's parameter of that name, or empty.
    std::string GetParamText(const std::string& name) const;

    // The named-value table: names with non-zero numbers, kept and saved. A
    // number of 0 removes the name (the file cannot hold it).
    void SetNamedValue(const std::string& name, int32_t value);
    const std::map<std::string, int32_t>& GetNamedValues() const { return namedValues_; }

    // Deletes every node and the top node, empties the named values, sets the
    // header word and the node count to 0 and makes a fresh top node.
    void Clear();

    // Writes the SimDB file; an existing file is replaced only once the new
    // one is complete. False (with the save error posted) when the file
    // could not be written.
    bool Save(const std::string& path) const;
    // Reads a SimDB file into this (newly constructed) netlist. forIpCore
    // and quiet only choose and suppress the messages.
    void Load(const std::string& path, bool forIpCore, bool quiet);

    // Restored by loading, not otherwise used.
    uint32_t headerWord = 0;

private:
    friend class Node;
    friend class Input;

    // A new object in the arena.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        static_assert(alignof(T) <= 64);
        return ::new (arena_.Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }
    void MakeTop();
    // Ends the life of every node and releases the arena.
    void DestroyNodes();

    struct NameOfNode {
        std::string_view operator()(const Node* node) const { return node->GetName(); }
    };

    Arena arena_;
    std::vector<Node*> nodes_;
    NameTable<Node*, NameOfNode> index_;
    Node* top_ = nullptr;
    Port* zero_ = nullptr;
    Port* one_ = nullptr;
    std::map<std::string, int32_t> namedValues_;
    int32_t nodeCount_ = 0;
};

} // namespace KDB
