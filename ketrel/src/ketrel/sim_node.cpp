/*
 * Keeps each node's ports and takes the node through set-up and destruction. Init runs the class's
 * CreatePorts, where new ports pass through RegisterPort into the name table and, for inputs, the
 * input list; the lists then move into the arena and the state is reset. GetPort and
 * GetDriverNodes work from these lists later, and the destructor frees the ports in the table
 * together with the displaced ones.
 */
#include "ketrel/sim_node.h"

#include <algorithm>
#include <new>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"

namespace Sim {

KDB::ParamValue ReadParam(const ParamSource& source, const char* paramName, uint32_t defaultNumber) {
    KDB::ParamValue value(defaultNumber);
    // The answer is ignored because a source without the parameter is expected to leave the preset
    // alone.
    source.Invoke(paramName, &value);
    return value;
}

// ---------------------------------------------------------------------------
// PortTable

size_t PortTable::IndexOf(std::string_view name) const {
    // Once the index exists it alone decides, so Emplace must enter each new name there too.
    if (index_) {
        const size_t* found = index_->Find(name);
        return found ? *found : kNone;
    }
    const uint64_t prefix = PrefixOf(name);
    for (size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        if (e.prefix != prefix) continue;
        const std::string& own = e.port->GetName();
        // Equal prefixes and lengths settle names of up to 8 bytes, such as "datain"; for
        // "outputselect" only the last four bytes remain to compare. The length test is needed
        // because PrefixOf pads short names with zeros.
        if (own.size() == name.size() &&
            (name.size() <= 8 || std::memcmp(own.data() + 8, name.data() + 8, name.size() - 8) == 0))
            return k;
    }
    return kNone;
}

std::pair<Port_Base**, bool> PortTable::Emplace(Port_Base* port, NodeArena* arena) {
    const std::string& name = port->GetName();
    const size_t k = IndexOf(name);
    // A name in use gets its existing slot back with the old port still in it; replacing that port
    // is left to the caller.
    if (k != kNone) return {&entries_[k].port, false};
    entries_.push_back(Entry{PrefixOf(name), port}, arena);
    if (index_) {
        index_->Insert(name, entries_.size() - 1);
    } else if (entries_.size() > kScanLimit) {
        // The 17th entry triggers the index, which takes in all entries so far, the new one
        // included. Later entries add only themselves.
        index_ = std::make_unique<KDB::NameTable<size_t>>();
        index_->Reserve(2 * entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) index_->Insert(entries_[i].port->GetName(), i);
    }
    return {&entries_.back().port, true};
}

// ---------------------------------------------------------------------------
// Node_Base

Node_Base::Node_Base() = default;

Node_Base::~Node_Base() {
    auto destroy = [](Port_Base* port) {
        // The arena owns the memory of its ports, so only their destructor runs here; delete would
        // hand that memory to the heap.
        if (port->inArena_)
            port->~Port_Base();
        else
            delete port;
    };
    portsByName.ForEachPort(destroy);
    // RegisterPort keeps a port either in the table or in this list, never in both, so no port is
    // destroyed twice.
    for (Port_Base* port : displacedPorts_) destroy(port);
}

Port_Base* Node_Base::GetPort(const std::string& portName) {
    if (Port_Base* port = portsByName.Find(portName)) return port;
    if (dynamic_cast<Node_Constant_Sngl*>(this)) {
        // The netlist names its top-level ports as ports of "(top)": they
        // resolve to the design-input and design-output nodes.
        if (Manager* manager = GetManager()) {
            // The port name is looked up as a node name: port "clk" of the constant node becomes
            // the "(perimeter io)" port of node "clk".
            if (Node_Base* node = manager->GetNode(portName)) {
                if (Port_Base* perimeter = node->portsByName.Find("(perimeter io)")) return perimeter;
            }
        }
    }
    PostMessage(kError, "Referenced non-existent port name '" + portName + "' on '" + GetTypeName() + "'node '" + name +
                            "'. Unable to connect models (using X instead).");
    return Node_Constant_Sngl::Instance().UnusedPort();
}

void Node_Base::SetManager(Manager*) {}
Manager* Node_Base::GetManager() { return nullptr; }
bool Node_Base::NeedsNoTick() { return false; }
bool Node_Base::HasAsyncInputs() { return false; }
bool Node_Base::HasAsyncPathFrom(Node_Base*) { return false; }
bool Node_Base::IsOwnedByManager() { return true; }
std::string Node_Base::GetTypeName() { return "UNKNOWN!"; }

void Node_Base::CreatePorts(const ParamSource&) {
    PostMessage(kInternal,
                "CreatePorts() reached in abstract class Node_Base. Function should be overridden when creating node "
                "model. Call was on object: " +
                    name);
}

std::unique_ptr<std::string> Node_Base::Trace() { return nullptr; }
void Node_Base::AddPortInformation(Port_Base*) {}
void Node_Base::PrepareModel() {}
bool Node_Base::ClockEdge() { return false; }
bool Node_Base::DescribeWords(WordEvaluation&) { return false; }
void Node_Base::ResetState() {}
void Node_Base::Shutdown() {}

Port_In* Node_Base::NewInputPort(const std::string& portName, int width, int defaultSource) {
    // A 32-bit port is already of the general kind; classes that split their evaluation by width
    // use the same limit.
    if (width < 32) return MakePort<Port_In_Int>(portName, this, width, defaultSource);
    return MakePort<Port_In>(portName, this, width, defaultSource);
}

void Node_Base::Init(const std::string& nodeName, const ParamSource& source, uint32_t order) {
    name = nodeName;
    orderNumber = order;
    const ParamSource copy = source;
    settingUp_ = true;
    CreatePorts(copy);
    settingUp_ = false;
    portsByName.ShrinkInto(arena_);
    displacedPorts_.ShrinkInto(arena_);
    inputPorts.ShrinkInto(arena_);
    // The reset comes last, so a class can rely on its ports being there.
    ResetState();
}

void Node_Base::ReservePorts(uint32_t ports, uint32_t inputs) {
    NodeArena* const lists = settingUp_ ? nullptr : arena_;
    // Reserve takes totals, hence the current sizes are added.
    portsByName.Reserve(uint32_t(portsByName.size()) + ports, lists);
    inputPorts.reserve(uint32_t(inputPorts.size()) + inputs, lists);
}

bool Node_Base::RegisterPort(Port_Base* port) {
    if (!port) {
        PostMessage(kWarning, "Attempted to add null ptr to a port list (INTERNAL ERROR - WILL ATTEMPT TO CONTINUE)");
        return false;
    }
    NodeArena* const lists = settingUp_ ? nullptr : arena_;
    auto [slot, added] = portsByName.Emplace(port, lists);
    if (!added) {
        // A port already registered under the name stays owned by the node;
        // the same port registered again is neither owned nor listed twice.
        Port_Base* const previous = *slot;
        if (previous == port) return true;
        *slot = port;
        Port_Base** const end = displacedPorts_.end();
        Port_Base** const earlier = std::find(displacedPorts_.begin(), end, port);
        // Example: A is registered, then B under the same name, then A again. The table ends with
        // A and the displaced list with B. The early return skips the input list, which A entered
        // at its first registration.
        if (earlier != end) {
            // Back in the table: the port it displaces takes its place.
            *earlier = previous;
            return true;
        }
        displacedPorts_.push_back(previous, lists);
    }
    if (port->IsInput()) inputPorts.push_back(port, lists);
    return true;
}

std::vector<Node_Base*> Node_Base::GetDriverNodes() {
    std::vector<Node_Base*> drivers;
    drivers.reserve(inputPorts.size());
    for (Port_Base* port : inputPorts) {
        // A constant port is its own source.
        Port_Base* source = port;
        if (auto* in = dynamic_cast<Port_In*>(port)) source = in->GetSource();
        // A source without an owner is left out, and a node that drives two inputs appears twice,
        // so positions here need not match those of inputPorts.
        if (source && source->GetOwner()) drivers.push_back(source->GetOwner());
    }
    return drivers;
}

Port_Out* Node_Concurrent::NewOutputPort(const std::string& portName, int width) {
    if (width < 32) return MakePort<Port_Out_Con_Int>(portName, this, width);
    return MakePort<Port_Out_Con>(portName, this, width);
}

} // namespace Sim
