/*
 * Builds, searches and tears down the netlist graph of nodes, ports, links and parameter entries.
 * Creation runs downwards: a Netlist makes nodes, a node makes ports and parameter entries, and an
 * Input makes the links that point at source ports. Each object is placed in the netlist's arena
 * and chained into its owner's list, and a node adds an index over its ports or parameters once
 * that list outgrows kListLimit. Because the arena only hands out and releases memory, destructors
 * are run by hand before it is released.
 */
#include "ketrel/kdb_netlist.h"

#include "ketrel/sim_message.h"

namespace KDB {

// ---------------------------------------------------------------------------
// Ports and links

void Port::Dump() const {
    log_printf("OUTPUT '%s'   port width: %d     fanout: %d", GetName().c_str(), int(width), int(fanout));
}

void Input::Dump() const {
    log_printf("INPUT '%s'   port width: %d", GetName().c_str(), int(width));
    log_indent(1);
    for (const Link* link = firstLink_; link; link = link->next_) {
        const Port* source = link->GetSource();
        // Ranges are printed low bit first with the last bit included: 8 bits at own bit 4 from
        // source bit 0 read [4:11] and [0:7].
        log_printf("Link this [%d:%d] to source %s.%s[%d:%d]   (%d bits)  %s", int(link->ownLowBit),
                   int(link->ownLowBit + link->width - 1), source->GetNode()->GetName().c_str(),
                   source->GetName().c_str(), int(link->sourceLowBit), int(link->sourceLowBit + link->width - 1),
                   int(link->width), link->inverted ? "INVERTED" : ";");
    }
    log_unindent(1);
}

Link* Input::NewSlice(int ownLow, int bits, Port* source, int sourceLow) {
    return AddSlice(ownLow, bits, source, sourceLow, true);
}

Link* Input::AddSlice(int ownLow, int bits, Port* source, int sourceLow, bool countFanout) {
    if (!source) {
        Sim::PostMessage(Sim::kInternal, "Passed a null ptr into Input::NewSlice.");
        return nullptr;
    }
    bool inverted = false;
    // The swap comes before the link is made and the fanout is counted, so a 40-bit slice of
    // "(one)" counts on the zero port. The SimDB loader compares the link's source with the port
    // it passed in to notice this.
    if (bits > 32 && source->GetName() == "(one)") {
        // A constant one wider than the constant port is carried as inverted
        // zeros.
        source = GetNode()->GetNetlist()->ZeroPort();
        inverted = true;
    }
    Link* link = GetNode()->GetNetlist()->Make<Link>(this, source, sourceLow, ownLow, bits);
    link->inverted = inverted;
    if (countFanout) ++source->fanout;
    // Both comparisons are strict: slices that share only an end bit, and
    // two one-bit slices on one bit, are not reported. The message names the
    // input and the new slice's source only, so it is posted once for the new
    // slice however many earlier slices it overlaps. Slices made in ascending
    // or descending bit order (as the parser makes them) are decided by the
    // extremes of the earlier slices alone.
    const int64_t newLow = ownLow, newHigh = int64_t(ownLow) + bits - 1;
    // The extremes give a cheap first test. With [0:7] made, a new [8:15] fails it (7 > 8 is
    // false) and the list is not walked. With [0:3] and [8:11] made, a new [4:7] passes it (11 >
    // 4, 0 < 7), and the walk then finds no overlap.
    if (firstLink_ && highestEnd_ > newLow && lowestStart_ < newHigh) {
        for (const Link* e = firstLink_; e; e = e->next_) {
            if (int64_t(e->ownLowBit) + e->width - 1 > newLow && e->ownLowBit < newHigh) {
                Sim::PostMessage(Sim::kError, "Ignored overlapping bit Slice found in Input Port " + GetName() +
                                                  " (link source: " + source->GetName() + ")");
                break;
            }
        }
    }
    // The extremes are updated after the overlap test, so that a slice is not compared with
    // itself, and before the append, because an empty list is what makes the first slice set both.
    if (!firstLink_ || int64_t(ownLow) + bits - 1 > highestEnd_) highestEnd_ = int64_t(ownLow) + bits - 1;
    if (!firstLink_ || ownLow < lowestStart_) lowestStart_ = ownLow;
    if (lastLink_)
        lastLink_->next_ = link;
    else
        firstLink_ = link;
    lastLink_ = link;
    ++linkCount_;
    return link;
}

// Where slices overlap, the earlier one answers, which rests on AddSlice appending at the tail.
Link* Input::FindLink(int bit) const {
    for (Link* link = firstLink_; link; link = link->next_)
        if (link->ownLowBit <= bit && bit <= int64_t(link->ownLowBit) + link->width - 1) return link;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Nodes

Node::~Node() {
    // The successor is read first, since a port's or slot's own link field is gone once its
    // destructor has run.
    for (Port* port = firstPort_; port;) {
        Port* next = port->next_;
        port->~Port();
        port = next;
    }
    for (ParamSlot* slot = firstParam_; slot;) {
        ParamSlot* next = slot->next;
        slot->~ParamSlot();
        slot = next;
    }
}

Port* Node::NewPort(const std::string& name, int direction) {
    if (direction != 0 && direction != 1) {
        Sim::PostMessage(Sim::kInternal, "Unrecognized Port direction code in NewPort.");
        return nullptr;
    }
    // The port list is kept in name order: find the port the new one follows
    // (null when it comes first), or the existing port of that name.
    Port* before = nullptr;
    Port* existing = nullptr;
    if (portIndex_) {
        auto at = portIndex_->lower_bound(name);
        if (at != portIndex_->end() && at->first == name)
            existing = at->second;
        else if (at != portIndex_->begin())
            before = std::prev(at)->second;
    } else {
        // The walk stops at the first name not below the new one: with ports A and C, adding B
        // leaves `before` at A.
        for (Port* port = firstPort_; port; port = port->next_) {
            const int order = port->GetName().compare(name);
            if (order == 0) existing = port;
            if (order >= 0) break;
            before = port;
        }
    }
    // The existing port is returned whatever its direction, so a caller that asked for an Input
    // must check IsOutput before casting.
    if (existing) {
        Sim::PostMessage(Sim::kError, "Encountered duplicate port name '" + name + "' on node '" + name_ +
                                          "'. Ports require unique names.");
        return existing;
    }
    Port* port = direction == 0 ? static_cast<Port*>(netlist_->Make<Input>(this, name))
                                : netlist_->Make<Port>(this, name);
    // `link` refers to the pointer that must change, the list head or the predecessor's next_, so
    // one insertion serves both cases.
    Port*& link = before ? before->next_ : firstPort_;
    port->next_ = link;
    link = port;
    ++portCount_;
    if (portIndex_) {
        // The key is a view, so it must come from the port's own name and not from the caller's
        // string.
        portIndex_->emplace(port->GetName(), port);
    } else if (portCount_ > kListLimit) {
        // The ninth port triggers the index. The list already holds that port and is in name
        // order, so each entry goes in at the end.
        portIndex_ = std::make_unique<std::map<std::string_view, Port*, std::less<>>>();
        for (Port* p = firstPort_; p; p = p->next_) portIndex_->emplace_hint(portIndex_->end(), p->GetName(), p);
    }
    return port;
}

Port* Node::FindPort(std::string_view name) const {
    if (portIndex_) {
        auto found = portIndex_->find(name);
        return found == portIndex_->end() ? nullptr : found->second;
    }
    // Name order lets a miss end at the first greater name.
    for (Port* port = firstPort_; port; port = port->next_) {
        const int order = std::string_view(port->GetName()).compare(name);
        if (order == 0) return port;
        if (order > 0) break;
    }
    return nullptr;
}

// Parameters are kept in entry order, not sorted, so a miss walks the whole list until the index
// exists.
Node::ParamSlot* Node::FindSlot(std::string_view name) const {
    if (paramIndex_) {
        ParamSlot* const* found = paramIndex_->Find(name);
        return found ? *found : nullptr;
    }
    for (ParamSlot* slot = firstParam_; slot; slot = slot->next)
        if (SameName(slot->entry.name, name)) return slot;
    return nullptr;
}

void Node::SetParam(const std::string& name, const ParamValue& value) {
    // Replacing a value keeps the entry's place in the order, which is also the order in which it
    // is saved.
    if (ParamSlot* kept = FindSlot(name)) {
        kept->entry.value = value;
        return;
    }
    ParamSlot* slot = netlist_->Make<ParamSlot>();
    slot->entry.value = value;
    slot->entry.node = this;
    slot->entry.name = name;
    if (lastParam_)
        lastParam_->next = slot;
    else
        firstParam_ = slot;
    lastParam_ = slot;
    ++paramCount_;
    if (paramIndex_) {
        paramIndex_->Insert(slot->entry.name, slot);
    } else if (paramCount_ > kListLimit) {
        paramIndex_ = std::make_unique<NameTable<ParamSlot*>>();
        for (ParamSlot* s = firstParam_; s; s = s->next) paramIndex_->Insert(s->entry.name, s);
    }
}

const ParamEntry* Node::FindParam(std::string_view name) const {
    const ParamSlot* slot = FindSlot(name);
    return slot ? &slot->entry : nullptr;
}

bool GetParamCallback(Node* node, const char* name, ParamValue* value) {
    if (!node || !name || !value) return false;
    const ParamEntry* entry = node->FindParam(name);
    if (!entry) return false;
    // Both fields are copied as stored, so a parameter set through Netlist::SetParam arrives with
    // number 0 beside its text.
    value->number = entry->value.number;
    value->text = entry->value.text;
    return true;
}

// ---------------------------------------------------------------------------
// Netlist

Netlist::Netlist() { MakeTop(); }

Netlist::~Netlist() { DestroyNodes(); }

// Make is used instead of NewNode, which keeps the top node out of nodes_, index_ and the count
// and leaves its serial at kNoSerial.
void Netlist::MakeTop() {
    top_ = Make<Node>(this, "(top)");
    zero_ = top_->NewPort("(zero)", 1);
    one_ = top_->NewPort("(one)", 1);
}

Port* Netlist::UndrivenPort() {
    // Looking first avoids the duplicate-name error that NewPort would post on a second request.
    if (Port* port = top_->FindPort("(unused)")) return port;
    return top_->NewPort("(unused)", 1);
}

void Netlist::DestroyNodes() {
    // The index reads names out of the nodes, so it is emptied while they still exist; the arena
    // goes last, after every destructor that works in its memory.
    index_.Clear();
    for (Node* node : nodes_) node->~Node();
    nodes_.clear();
    if (top_) top_->~Node();
    top_ = nullptr;
    zero_ = one_ = nullptr;
    arena_.Release();
}

// MakeTop must follow DestroyNodes, whose release of the arena would otherwise take the new top
// node with it.
void Netlist::Clear() {
    DestroyNodes();
    namedValues_.clear();
    headerWord = 0;
    nodeCount_ = 0;
    MakeTop();
}

Node* Netlist::NewNode(const std::string& name) {
    // The tag is computed once and serves both the lookup and the insertion.
    const uint64_t tag = decltype(index_)::Tag(name);
    if (Node** found = index_.Find(name, tag)) {
        Sim::PostMessage(Sim::kError, "Namespace collision when creating node. Name:" + name);
        return *found;
    }
    Node* node = Make<Node>(this, name);
    // The serial is taken before the push, so it equals the node's position in nodes_: the first
    // node gets 0.
    node->serial_ = uint32_t(nodes_.size());
    nodes_.push_back(node);
    // The index keys on the node's own copy of the name.
    index_.Insert(node->GetName(), node, tag);
    ++nodeCount_;
    return node;
}

Node* Netlist::FindNode(std::string_view name) const {
    Node* const* found = index_.Find(name);
    return found ? *found : nullptr;
}

void Netlist::SetParam(const std::string& name, const std::string& text) {
    ParamValue value;
    value.text = text;
    top_->SetParam(name, value);
}

// An empty answer means there is no such entry; an entry with an empty text and number 0 prints as
// "0".
std::string Netlist::GetParamText(const std::string& name) const {
    const ParamEntry* entry = top_->FindParam(name);
    return entry ? entry->value.ToString() : std::string();
}

void Netlist::SetNamedValue(const std::string& name, int32_t value) {
    if (value == 0)
        namedValues_.erase(name);
    else
        namedValues_[name] = value;
}

} // namespace KDB
