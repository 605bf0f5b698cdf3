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
    for (const auto& link : links_) {
        const Port* source = link->GetSource();
        log_printf("Link this [%d:%d] to source %s.%s[%d:%d]   (%d bits)  %s", int(link->ownLowBit),
                   int(link->ownLowBit + link->width - 1), source->GetNode()->GetName().c_str(),
                   source->GetName().c_str(), int(link->sourceLowBit), int(link->sourceLowBit + link->width - 1),
                   int(link->width), link->inverted ? "INVERTED" : ";");
    }
    log_unindent(1);
}

Link* Input::NewSlice(int ownLow, int bits, Port* source, int sourceLow) {
    if (!source) {
        Sim::PostMessage(Sim::kInternal, "Passed a null ptr into Input::NewSlice.");
        return nullptr;
    }
    bool inverted = false;
    if (bits > 32 && source->GetName() == "(one)") {
        // A constant one wider than the constant port is carried as inverted
        // zeros.
        source = GetNode()->GetNetlist()->ZeroPort();
        inverted = true;
    }
    auto link = std::make_unique<Link>(this, source, sourceLow, ownLow, bits);
    link->inverted = inverted;
    ++source->fanout;
    // Both comparisons are strict: slices that share only an end bit, and
    // two one-bit slices on one bit, are not reported. The message names the
    // input and the new slice's source only, so it is posted once for the new
    // slice however many earlier slices it overlaps. Slices made in ascending
    // or descending bit order (as the parser makes them) are decided by the
    // extremes of the earlier slices alone.
    const int64_t newLow = ownLow, newHigh = int64_t(ownLow) + bits - 1;
    if (!links_.empty() && highestEnd_ > newLow && lowestStart_ < newHigh) {
        for (const auto& e : links_) {
            if (int64_t(e->ownLowBit) + e->width - 1 > newLow && e->ownLowBit < newHigh) {
                Sim::PostMessage(Sim::kError, "Ignored overlapping bit Slice found in Input Port " + GetName() +
                                                  " (link source: " + source->GetName() + ")");
                break;
            }
        }
    }
    if (links_.empty() || int64_t(ownLow) + bits - 1 > highestEnd_) highestEnd_ = int64_t(ownLow) + bits - 1;
    if (links_.empty() || ownLow < lowestStart_) lowestStart_ = ownLow;
    links_.push_back(std::move(link));
    return links_.back().get();
}

Link* Input::FindLink(int bit) const {
    for (const auto& link : links_)
        if (link->ownLowBit <= bit && bit <= int64_t(link->ownLowBit) + link->width - 1) return link.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Nodes

Port* Node::NewPort(const std::string& name, int direction) {
    if (direction != 0 && direction != 1) {
        Sim::PostMessage(Sim::kInternal, "Unrecognized Port direction code in NewPort.");
        return nullptr;
    }
    auto [slot, added] = ports_.try_emplace(name);
    if (!added) {
        Sim::PostMessage(Sim::kError, "Encountered duplicate port name '" + name + "' on node '" + name_ +
                                          "'. Ports require unique names.");
        return slot->second.get();
    }
    if (direction == 0)
        slot->second = std::make_unique<Input>(this, name);
    else
        slot->second = std::make_unique<Port>(this, name);
    return slot->second.get();
}

Port* Node::FindPort(const std::string& name) const {
    auto found = ports_.find(name);
    return found == ports_.end() ? nullptr : found->second.get();
}

void Node::SetParam(const std::string& name, const ParamValue& value) {
    auto entry = std::make_unique<ParamEntry>();
    entry->value = value;
    entry->node = this;
    entry->name = name;
    ParamEntry* fresh = entry.get();
    auto [slot, added] = params_.try_emplace(name);
    if (added) {
        paramOrder_.push_back(fresh);
    } else {
        for (ParamEntry*& kept : paramOrder_)
            if (kept == slot->second.get()) kept = fresh;
    }
    slot->second = std::move(entry);
}

const ParamEntry* Node::FindParam(const std::string& name) const {
    auto found = params_.find(name);
    return found == params_.end() ? nullptr : found->second.get();
}

bool GetParamCallback(Node* node, const char* name, ParamValue* value) {
    if (!node || !name || !value) return false;
    const ParamEntry* entry = node->FindParam(name);
    if (!entry) return false;
    value->number = entry->value.number;
    value->text = entry->value.text;
    return true;
}

// ---------------------------------------------------------------------------
// Netlist

Netlist::Netlist() { MakeTop(); }

Netlist::~Netlist() {
    Clear();
    top_.reset();
}

void Netlist::MakeTop() {
    top_ = std::make_unique<Node>(this, "(top)");
    zero_ = top_->NewPort("(zero)", 1);
    one_ = top_->NewPort("(one)", 1);
}

void Netlist::Clear() {
    index_.clear();
    nodes_.clear();
    top_.reset();
    namedValues_.clear();
    headerWord = 0;
    nodeCount_ = 0;
    MakeTop();
}

Node* Netlist::NewNode(const std::string& name) {
    auto [slot, added] = index_.try_emplace(name, nullptr);
    if (!added) {
        Sim::PostMessage(Sim::kError, "Namespace collision when creating node. Name:" + name);
        return slot->second;
    }
    nodes_.push_back(std::make_unique<Node>(this, name));
    slot->second = nodes_.back().get();
    ++nodeCount_;
    return slot->second;
}

Node* Netlist::FindNode(const std::string& name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
}

void Netlist::SetParam(const std::string& name, const std::string& text) {
    ParamValue value;
    value.text = text;
    top_->SetParam(name, value);
}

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
