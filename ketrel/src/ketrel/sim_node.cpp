#include "ketrel/sim_node.h"

#include <algorithm>
#include <new>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"

namespace Sim {

KDB::ParamValue ReadParam(const ParamSource& source, const char* paramName, uint32_t defaultNumber) {
    KDB::ParamValue value(defaultNumber);
    source.Invoke(paramName, &value);
    return value;
}

Node_Base::Node_Base() = default;

Node_Base::~Node_Base() {
    for (Port_Base* port : ownedPorts_) delete port;
}

Port_Base* Node_Base::GetPort(const std::string& portName) {
    auto found = portsByName.find(portName);
    if (found != portsByName.end()) return found->second;
    if (dynamic_cast<Node_Constant_Sngl*>(this)) {
        // The netlist names its top-level ports as ports of "(top)": they
        // resolve to the design-input and design-output nodes.
        if (Manager* manager = GetManager()) {
            if (Node_Base* node = manager->GetNode(portName)) {
                auto perimeter = node->portsByName.find("(perimeter io)");
                if (perimeter != node->portsByName.end()) return perimeter->second;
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
void Node_Base::ResetState() {}
void Node_Base::Shutdown() {}

Port_In* Node_Base::NewInputPort(const std::string& portName, int width, int defaultSource) {
    if (width < 32) return new (std::nothrow) Port_In_Int(portName, this, width, defaultSource);
    return new (std::nothrow) Port_In(portName, this, width, defaultSource);
}

void Node_Base::Init(const std::string& nodeName, const ParamSource& source, uint32_t order) {
    name = nodeName;
    orderNumber = order;
    visitCount = 0;
    queued = false;
    singleReader = nullptr;
    const ParamSource copy = source;
    CreatePorts(copy);
    ResetState();
}

bool Node_Base::RegisterPort(Port_Base* port) {
    if (!port) {
        PostMessage(kWarning, "Attempted to add null ptr to a port list (INTERNAL ERROR - WILL ATTEMPT TO CONTINUE)");
        return false;
    }
    auto [slot, added] = portsByName.try_emplace(port->GetName(), port);
    if (!added) {
        // A port already registered under the name stays owned by the node;
        // the same port registered again is neither owned nor listed twice.
        if (slot->second == port ||
            std::find(ownedPorts_.begin(), ownedPorts_.end(), port) != ownedPorts_.end()) {
            slot->second = port;
            return true;
        }
        slot->second = port;
    }
    ownedPorts_.push_back(port);
    if (port->IsInput()) inputPorts.push_back(port);
    return true;
}

std::vector<Node_Base*> Node_Base::GetDriverNodes() {
    std::vector<Node_Base*> drivers;
    drivers.reserve(inputPorts.size());
    for (Port_Base* port : inputPorts) {
        // A constant port is its own source.
        Port_Base* source = port;
        if (auto* in = dynamic_cast<Port_In*>(port)) source = in->GetSource();
        if (source && source->GetOwner()) drivers.push_back(source->GetOwner());
    }
    return drivers;
}

Port_Out* Node_Concurrent::NewOutputPort(const std::string& portName, int width) {
    if (width < 32) return new (std::nothrow) Port_Out_Con_Int(portName, this, width);
    return new (std::nothrow) Port_Out_Con(portName, this, width);
}

} // namespace Sim
