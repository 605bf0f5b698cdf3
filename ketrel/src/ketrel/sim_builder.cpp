/*
 * Turns a stored netlist into simulation nodes and connects their ports. Build first makes a node
 * for each database node, then the design inputs and outputs, and links the remaining inputs last,
 * because a link needs its source to exist. Output ports are remembered by the address of their
 * database port and nodes by their serial, which spares most name lookups during linking; names
 * remain the fallback. An input with several links gets an adapter, and one that starts above bit
 * 0 of its source gets a shared downshifter.
 */
#include "ketrel/sim_builder.h"

#include <algorithm>
#include <unordered_map>

#include "ketrel/build_codes.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_message.h"

namespace Sim {

namespace {

// These ports belong to the shared constant node, so no perimeter node is made for them.
bool IsConstantPortName(const std::string& name) {
    return name == "(one)" || name == "(zero)" || name == "(unused)";
}

// Whether an input port has a link from an input port (a design output read
// back).
bool ReadsInputPort(const KDB::Port& port) {
    bool reads = false;
    // The cast needs a port of direction 0, which CreateDesignOutput checks before it calls this.
    static_cast<const KDB::Input&>(port).ForEachLink(
        [&reads](const KDB::Link& link) { reads = reads || !link.GetSource()->IsOutput(); });
    return reads;
}

// Whether a row of the code table holds for the node.
bool Holds(const build::CodeRow& row, const KDB::Node& node) {
    // Answered before the parameter is looked up, as such a row holds with or without one.
    if (row.test == build::Test::Otherwise) return true;
    const KDB::ParamEntry* entry = node.FindParam(row.parameter);
    if (row.test == build::Test::Absent) return entry == nullptr;
    // A missing parameter fails the comparing rows instead of counting as 0.
    if (!entry) return false;
    // Compared as a signed number: a stored 0xFFFFFFFF is -1 and so passes an AtMost row with
    // bound 4.
    const int32_t number = int32_t(entry->value.number);
    switch (row.test) {
    case build::Test::Equal: return number == row.bound;
    case build::Test::AtMost: return number <= row.bound;
    case build::Test::Below: return number < row.bound;
    default: return false;
    }
}

} // namespace

// Answers any parameter name with currentWidth. The caller must set that field just before
// NewNode, because the new node asks for its width while it creates its ports.
bool NetlistLinker::WidthSource(NetlistLinker* linker, const char*, KDB::ParamValue* value) {
    value->number = uint32_t(linker->currentWidth);
    value->text.clear();
    return true;
}

// Returns true when the build failed. A failure in CreateNode skips the later passes, whereas
// problems met while linking are posted as messages and do not change the result.
bool NetlistLinker::Build(KDB::Netlist& netlist, Manager& manager) {
    PostMessage(kTrace, "(" + manager.GetName() + " build begins)");
    SetModelLibraryDirectory(netlist.GetParamText("dll_path"));
    // The shared constant node resolves the design ports ("(top)".<port>) in
    // the manager being built, whichever manager was made last.
    Node_Constant_Sngl::Instance().SetManager(&manager);
    NetlistLinker linker(manager);
    linker.building_ = &netlist;
    // A negative count would become a huge size_t, so it is raised to 0 first.
    const size_t nodes = size_t(std::max(netlist.GetNodeCount(), 0));
    linker.slots_.assign(nodes, nullptr);
    // Room for every node's name and, as a rule of thumb, one adapter or
    // shifter per node, so that the index of a large netlist is not rehashed
    // over and over while it is built.
    manager.ReserveNames(manager.NodeTableSize() + 2 * nodes + 64);
    netlist.ForEachNode([&linker](KDB::Node& node) { linker.CreateNode(node); });
    // BoundSource compares against this count. Once a node is retired after this point, the
    // bindings are no longer used and links go by name.
    linker.retiredAtBinding_ = manager.RetiredCount();
    // Design inputs come before outputs because CreateDesignOutput links at once, and its source
    // may be a design input as well as a node.
    if (!linker.failed) netlist.ForEachTopPort([&linker](KDB::Port& port) { linker.CreateDesignInput(port); });
    if (!linker.failed) netlist.ForEachTopPort([&linker](KDB::Port& port) { linker.CreateDesignOutput(port); });
    // Needs the whole set of design outputs, since one output may read another that comes later in
    // the port order.
    if (!linker.failed) linker.LinkReadBackOutputs();
    // Last, because an input that reads a design output takes over that output's own source, which
    // must be set by then.
    if (!linker.failed) netlist.ForEachNode([&linker](KDB::Node& node) { linker.LinkNodeInputs(node); });
    PostMessage(kTrace, "(" + manager.GetName() + " build ends)");
    return linker.failed;
}

void NetlistLinker::CreateNode(KDB::Node& node) {
    const int32_t code = node.GetOperatorCode();
    // Finds the first row of this code by binary search, so the table must stay sorted by code.
    const build::CodeRow* first = std::lower_bound(
        std::begin(build::kCodeRows), std::end(build::kCodeRows), code,
        [](const build::CodeRow& row, int32_t wanted) { return row.code < wanted; });
    // Rows of one code are tried in table order and the first that holds is used. An Otherwise row
    // therefore hides any row of the same code after it.
    for (const build::CodeRow* row = first; row != std::end(build::kCodeRows) && row->code == code; ++row) {
        if (Holds(*row, node)) {
            Node_Base* made = row->maker(*manager, node.GetName(), ParamSource(&KDB::GetParamCallback, &node));
            // The node's output ports are bound while the node is at hand, so
            // that the link pass need not find them by name all over memory.
            if (made && node.GetNetlist() == building_ && manager->FindNode(node.GetName()) == made) {
                // Reached only when the name leads to this very node, so a binding gives the same
                // port a lookup by name would.
                node.ForEachPort([this, made](KDB::Port& port) {
                    if (port.GetDirection() != 1) return;
                    // A port the made node lacks gets no binding, and the link pass then looks it
                    // up by name.
                    if (Port_Base* bound = made->portsByName.Find(port.GetName())) Bind(&port, bound);
                });
            }
            return;
        }
    }
    // Reached both when the table has no row for the code and when none of its rows holds for the
    // node's parameters.
    PostMessage(kFatal, "Unrecognized operator code (" + std::to_string(code) + ") for DB node " + node.GetName());
    failed = true;
}

void NetlistLinker::CreateDesignInput(KDB::Port& port) {
    // Seen from inside the netlist, a design input is a source, hence direction 1 here and 0 for a
    // design output.
    if (IsConstantPortName(port.GetName()) || port.GetDirection() != 1) return;
    currentWidth = int32_t(port.width);
    manager->NewNode<Node_Perimeter_In>(port.GetName(), ParamSource(&NetlistLinker::WidthSource, this));
}

void NetlistLinker::CreateDesignOutput(KDB::Port& port) {
    if (IsConstantPortName(port.GetName()) || port.GetDirection() != 0) return;
    currentWidth = int32_t(port.width);
    manager->NewNode<Node_Perimeter_Out>(port.GetName(), ParamSource(&NetlistLinker::WidthSource, this));
    // An output that reads another design output has to wait until that one has a source, so it is
    // queued for LinkReadBackOutputs.
    if (ReadsInputPort(port)) {
        readBackOutputs_.push_back(&port);
        return;
    }
    LinkInputPort(&port);
}

void NetlistLinker::LinkReadBackOutputs() {
    // A depth-first walk without recursion (a chain of outputs may be as long
    // as the netlist): an output is linked once the outputs it reads are.
    enum : uint8_t { kWaiting, kOpen, kLinked };
    std::unordered_map<const KDB::Port*, uint8_t> state;
    // Holds just the queued outputs. The other design outputs were linked when they were created
    // and need no visit.
    for (const KDB::Port* port : readBackOutputs_) state.emplace(port, kWaiting);
    struct Frame {
        KDB::Port* port;
        std::vector<KDB::Port*> reads;  // the waiting outputs it reads
        size_t next = 0;
    };
    auto frame = [&state](KDB::Port* port) {
        Frame made{port, {}};
        // Links whose source is not queued impose no order and are left out. A source read through
        // two links appears twice, and the second visit finds it linked already.
        static_cast<const KDB::Input*>(port)->ForEachLink([&](const KDB::Link& link) {
            if (state.count(link.GetSource())) made.reads.push_back(link.GetSource());
        });
        return made;
    };
    std::vector<Frame> stack;
    for (KDB::Port* start : readBackOutputs_) {
        // An earlier walk may have linked this output as a source of another one.
        if (state[start] != kWaiting) continue;
        // If a reads b and b reads a plain output c, the walk opens a, opens b, links b and then
        // links a; c is not in the table.
        state[start] = kOpen;
        stack.push_back(frame(start));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.reads.size()) {
                // The position moves on before a frame is pushed, because the push can relocate
                // the frames and leave top dangling.
                KDB::Port* read = top.reads[top.next++];
                uint8_t& seen = state[read];
                // An open output is still on the stack, so this link closes a loop. It is reported
                // and passed over, which lets the walk end.
                if (seen == kOpen) {
                    PostMessage(kError, "Design output '" + read->GetName() + "' is assigned from itself");
                } else if (seen == kWaiting) {
                    seen = kOpen;
                    stack.push_back(frame(read));
                }
                continue;
            }
            // Copied out first, since the pop destroys the frame that top refers to.
            KDB::Port* port = top.port;
            stack.pop_back();
            LinkInputPort(port);
            state[port] = kLinked;
        }
    }
    readBackOutputs_.clear();
}

void NetlistLinker::LinkNodeInputs(KDB::Node& node) {
    // Output ports may be passed too; LinkInputPort returns at once for them.
    node.ForEachPort([this](KDB::Port& port) { LinkInputPort(&port); });
}

namespace {

// The mask must be a power of two minus 1. Aligned addresses end in zero bits and the product
// keeps them, so the upper half is folded into the low bits that the mask selects.
size_t SlotOfAddress(const void* address, size_t mask) {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull;
    return size_t(h ^ (h >> 32)) & mask;
}

} // namespace

// Stores the port in a hash table with linear probing. Binding the same source again replaces its
// port and leaves the count unchanged.
void NetlistLinker::Bind(const KDB::Port* source, Port_Base* port) {
    // Keeps at least half of the slots empty, so the probe loops are sure to meet an empty one.
    // With 64 slots the 33rd binding makes the table grow.
    if (2 * (bindingCount_ + 1) > bindings_.size()) {
        // A power of two, room for a few output ports per node at first.
        const size_t wanted = std::max({4 * slots_.size(), 4 * (bindingCount_ + 1), 2 * bindings_.size()});
        // For the first binding of a netlist with 100 nodes, 400 slots are wanted and doubling
        // from 64 gives 512.
        size_t capacity = 64;
        while (capacity < wanted) capacity *= 2;
        std::vector<Binding, KDB::LargeAllocator<Binding>> old(capacity);
        // After the swap the member is the new empty table. The old entries must be placed afresh,
        // since their slots depend on the mask.
        old.swap(bindings_);
        for (const Binding& b : old) {
            if (!b.source) continue;
            size_t i = SlotOfAddress(b.source, capacity - 1);
            while (bindings_[i].source) i = (i + 1) & (capacity - 1);
            bindings_[i] = b;
        }
    }
    const size_t mask = bindings_.size() - 1;
    size_t i = SlotOfAddress(source, mask);
    while (bindings_[i].source && bindings_[i].source != source) i = (i + 1) & mask;
    if (!bindings_[i].source) ++bindingCount_;
    bindings_[i] = Binding{source, port};
}

// Null means that the caller has to look the port up by name. That is also the answer once a node
// was retired, because a bound port might belong to it.
Port_Base* NetlistLinker::BoundSource(const KDB::Port* source) const {
    if (bindings_.empty() || manager->RetiredCount() != retiredAtBinding_) return nullptr;
    const size_t mask = bindings_.size() - 1;
    for (size_t i = SlotOfAddress(source, mask);; i = (i + 1) & mask) {
        if (bindings_[i].source == source) return bindings_[i].port;
        // Entries are not removed one by one, so an empty slot proves that the source was not
        // bound.
        if (!bindings_[i].source) return nullptr;
    }
}

// Caches where the manager keeps the node, not the node itself, so a node registered later in the
// same place is seen. Nodes of another netlist, or with a serial beyond the table, are looked up
// by name each time.
Node_Base* NetlistLinker::NodeOf(const KDB::Node& node) {
    const uint32_t serial = node.GetSerial();
    if (node.GetNetlist() != building_ || serial >= slots_.size()) return manager->GetNode(node.GetName());
    Node_Base* const*& slot = slots_[serial];
    if (!slot) slot = manager->NodeSlot(node.GetName());
    return *slot;
}

// Chooses the wiring by the number of links: several go through an adapter, none reads "(unused)",
// and one is connected directly or through a downshifter. False is returned only when the source
// of a downshifted link cannot be found; other errors are just posted.
bool NetlistLinker::LinkInputPort(KDB::Port* port) {
    if (!port) {
        PostMessage(kInternal, "Port linking pass was given a null pointer");
        return true;
    }
    if (port->GetDirection() != 0) return true;
    const KDB::Input& input = static_cast<const KDB::Input&>(*port);
    const KDB::Node& destDb = *port->GetNode();
    const std::string& destNode = destDb.GetName();
    const std::string& destPort = port->GetName();

    if (input.GetLinkCount() >= 2) {
        std::string adapterName;
        adapterName.reserve(10 + destNode.size() + destPort.size());
        adapterName.append("Adapter(").append(destNode).append(":").append(destPort).append(")");
        Node_Adapter* adapter = manager->NewNode<Node_Adapter>(adapterName, ParamSource());
        // The link count is an upper bound, as ranges of constant zeros take no slot. Sizing must
        // come before the ranges are defined.
        adapter->SetSize(int(input.GetLinkCount()), int(port->width));
        input.ForEachLink([this, adapter](const KDB::Link& link) { LinkAdapterInput(*adapter, link); });
        // The adapter was just registered under its name, so the name finds it.
        Connect(adapter, adapterName, "out", NodeOf(destDb), destNode, destPort, false);
        return true;
    }

    const KDB::Link* link = input.FindLink(0);
    if (!link) {
        PostMessage(kWarning, "Found a floating input port    (unconnected: " + destNode + "." + destPort + ")");
        Link("(top)", "(unused)", destNode, destPort, false);
        return true;
    }
    int32_t low = 0;
    const KDB::Port* source = link->GetSource(&low);
    // A source that is itself an input can only be a design output read back. The link then goes
    // to whatever drives that output.
    if (!source->IsOutput()) {
        Port_Base* from = nullptr;
        bool inverted = false;
        if (!ReadBackSource(*source, from, inverted)) {
            Link("(top)", "(unused)", destNode, destPort, false);
            return true;
        }
        // Two inversions cancel: an inverted link to an output that is inverted itself reads the
        // plain source.
        inverted = inverted != link->inverted;
        if (low == 0)
            ConnectFrom(from, NodeOf(destDb), destNode, destPort, inverted);
        else
            Downshift(from, from->GetOwner()->GetName(), from->GetName(), low, destDb, destPort, inverted);
        return true;
    }
    const KDB::Node& sourceDb = *source->GetNode();
    const std::string& sourceNodeName = sourceDb.GetName();
    const std::string& sourcePortName = source->GetName();
    Port_Base* bound = BoundSource(source);
    // A link from bit 0 needs no shift, so the input is connected to the source port itself.
    if (low == 0) {
        if (bound) {
            ConnectFrom(bound, NodeOf(destDb), destNode, destPort, link->inverted);
            return true;
        }
        Node_Base* from = NodeOf(sourceDb);
        Connect(from, sourceNodeName, sourcePortName, NodeOf(destDb), destNode, destPort, link->inverted);
        return true;
    }

    // A link from bit k > 0 of its source reads through a downshifter that
    // every input reading that source from bit k shares.
    Port_Base* sourcePort = bound;
    // No binding is available, so the node and its port are searched by name.
    if (!sourcePort) {
        Node_Base* sourceNode = NodeOf(sourceDb);
        if (!sourceNode) {
            PostMessage(kInternal, "Linker could not find downshifted output node " + sourceNodeName);
            return false;
        }
        sourcePort = sourceNode->GetPort(sourcePortName);
        if (!sourcePort) {
            PostMessage(kInternal,
                        "Linker could not find downshifted output port" + sourceNodeName + "." + sourcePortName);
            return false;
        }
    }
    Downshift(sourcePort, sourceNodeName, sourcePortName, low, destDb, destPort, link->inverted);
    return true;
}

void NetlistLinker::Downshift(Port_Base* sourcePort, const std::string& sourceNodeName,
                              const std::string& sourcePortName, int32_t low, const KDB::Node& destDb,
                              const std::string& destPort, bool inverted) {
    // The shifter takes the full width of its source, handed over through WidthSource when the
    // node is created.
    currentWidth = sourcePort->GetWidth();
    const std::string lowText = std::to_string(low);
    std::string shifterName;
    shifterName.reserve(13 + sourceNodeName.size() + sourcePortName.size() + lowText.size());
    // The name is the key for sharing: port q of node alu read from bit 8 gives
    // "Downshift(alu:q:8)", whichever input asks for it.
    shifterName.append("Downshift(")
        .append(sourceNodeName)
        .append(":")
        .append(sourcePortName)
        .append(":")
        .append(lowText)
        .append(")");
    // A shifter found or just registered under its name is what the name
    // finds.
    Node_Base* shifterNode = manager->FindNode(shifterName);
    // Only the first reader creates and feeds the shifter; later ones just connect to its output.
    if (!shifterNode) {
        Node_Downshifter* shifter =
            manager->NewNode<Node_Downshifter>(shifterName, ParamSource(&NetlistLinker::WidthSource, this));
        shifter->shift = uint16_t(low);
        shifterNode = shifter;
        // Not inverted here even if the link is. The inversion is set at the destination, so plain
        // and inverted readers can share one shifter.
        ConnectFrom(sourcePort, shifterNode, shifterName, "from", false);
    }
    // The destination is looked up once the shifter is registered, which
    // retires any node of the shifter's name.
    Connect(shifterNode, shifterName, "to", NodeOf(destDb), destDb.GetName(), destPort, inverted);
}

// Finds what drives a design output and whether it is inverted on the way. On failure both
// reference arguments keep their values, which LinkAdapterInput relies on.
bool NetlistLinker::ReadBackSource(const KDB::Port& output, Port_Base*& source, bool& inverted) {
    const KDB::Node* owner = output.GetNode();
    // Only inputs of the top node can be design outputs. The cast also gives null when the name
    // leads to a node of another type.
    auto* node = owner == owner->GetNetlist()->GetTopNode()
                     ? dynamic_cast<Node_Perimeter_Out*>(manager->FindNode(output.GetName()))
                     : nullptr;
    if (!node || !node->InputPort()) {
        PostMessage(kError, "Linker found input port " + owner->GetName() + "." + output.GetName() +
                                " as the source of a link, and it is no design output");
        return false;
    }
    const Port_In* input = node->InputPort();
    // This may be the output of an adapter or a downshifter made when the design output was
    // linked.
    source = input->GetSource();
    // The linker inverts a port as a whole; a port below 32 bits keeps its
    // inversion as a number.
    const auto* narrow = dynamic_cast<const Port_In_Int*>(input);
    inverted = narrow ? narrow->InversionNumber() != 0 : input->Inversion() != nullptr;
    return true;
}

// Looks both nodes up by name, for links such as those to "(top)" where no node is at hand.
bool NetlistLinker::Link(const std::string& sourceNode, const std::string& sourcePort, const std::string& destNode,
                         const std::string& destPort, bool inverted) {
    Node_Base* from = manager->GetNode(sourceNode);
    Node_Base* to = manager->GetNode(destNode);
    return Connect(from, sourceNode, sourcePort, to, destNode, destPort, inverted);
}

// The names serve the port lookup and the messages. Either node may be null, which is reported
// here, so callers can pass on a lookup result unchecked.
bool NetlistLinker::Connect(Node_Base* from, const std::string& sourceNode, const std::string& sourcePort,
                            Node_Base* to, const std::string& destNode, const std::string& destPort, bool inverted) {
    if (!from) {
        PostMessage(kError, "Linker could not find output node " + sourceNode);
        return false;
    }
    if (!to) {
        PostMessage(kError, "Linker could not find input node " + destNode);
        return false;
    }
    Port_Base* out = from->GetPort(sourcePort);
    Port_Base* in = to->GetPort(destPort);
    if (!out) {
        PostMessage(kError, "Linker could not find output port " + sourceNode + "." + sourcePort);
        return false;
    }
    return ConnectPorts(out, in, destNode, destPort, inverted);
}

// For a source port already at hand, so just the destination needs checking.
bool NetlistLinker::ConnectFrom(Port_Base* out, Node_Base* to, const std::string& destNode,
                                const std::string& destPort, bool inverted) {
    if (!to) {
        PostMessage(kError, "Linker could not find input node " + destNode);
        return false;
    }
    return ConnectPorts(out, to->GetPort(destPort), destNode, destPort, inverted);
}

// The checks come before any change, so a failed call leaves the input port as it was.
bool NetlistLinker::ConnectPorts(Port_Base* out, Port_Base* in, const std::string& destNode,
                                 const std::string& destPort, bool inverted) {
    if (!in) {
        PostMessage(kError, "Linker could not find input port " + destNode + "." + destPort);
        return false;
    }
    if (inverted) {
        auto* input = dynamic_cast<Port_In*>(in);
        if (!input) {
            PostMessage(kInternal, "Linker attempting to route data into a NON-INPUT port");
            return false;
        }
        input->SetInversion(nullptr);
    }
    in->SetSource(out);
    return true;
}

// Adds one range to an adapter for one link. A link from source bit 8 with ownLowBit 0 and width 4
// places source bits 8 to 11 at bits 0 to 3.
void NetlistLinker::LinkAdapterInput(Node_Adapter& adapter, const KDB::Link& link) {
    int32_t low = 0;
    const KDB::Port* source = link.GetSource(&low);
    if (!source->IsOutput()) {
        // Preset for the case that ReadBackSource fails: the range then reads the undefined
        // constant, and the result needs no check.
        Port_Base* from = Node_Constant_Sngl::Instance().UnusedPort();
        bool inverted = false;
        ReadBackSource(*source, from, inverted);
        adapter.DefineInput(low, link.ownLowBit, link.width, from, inverted != link.inverted);
        return;
    }
    // The bound port spares both the node and the port lookup.
    if (Port_Base* bound = BoundSource(source)) {
        adapter.DefineInput(low, link.ownLowBit, link.width, bound, link.inverted);
        return;
    }
    const KDB::Node& sourceDb = *source->GetNode();
    Node_Base* sourceNode = NodeOf(sourceDb);
    Port_Base* sourcePort = nullptr;
    if (sourceNode) {
        sourcePort = sourceNode->GetPort(source->GetName());
    } else {
        // A damaged database can name a node the build never made: the range
        // reads the undefined constant.
        PostMessage(kError, "Linker could not find output node " + sourceDb.GetName());
        sourcePort = Node_Constant_Sngl::Instance().UnusedPort();
    }
    adapter.DefineInput(low, link.ownLowBit, link.width, sourcePort, link.inverted);
}

// Passes on the result of Build, so true means failure here too.
bool BuildFromDatabase(KDB::Netlist& netlist, Manager& manager) { return NetlistLinker::Build(netlist, manager); }

} // namespace Sim
