#include "ketrel/sim_builder.h"

#include <algorithm>

#include "ketrel/build_codes.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_message.h"

namespace Sim {

namespace {

bool IsConstantPortName(const std::string& name) {
    return name == "(one)" || name == "(zero)" || name == "(unused)";
}

// Whether a row of the code table holds for the node.
bool Holds(const build::CodeRow& row, const KDB::Node& node) {
    if (row.test == build::Test::Otherwise) return true;
    const KDB::ParamEntry* entry = node.FindParam(row.parameter);
    if (row.test == build::Test::Absent) return entry == nullptr;
    if (!entry) return false;
    const int32_t number = int32_t(entry->value.number);
    switch (row.test) {
    case build::Test::Equal: return number == row.bound;
    case build::Test::AtMost: return number <= row.bound;
    case build::Test::Below: return number < row.bound;
    default: return false;
    }
}

} // namespace

bool NetlistLinker::WidthSource(NetlistLinker* linker, const char*, KDB::ParamValue* value) {
    value->number = uint32_t(linker->currentWidth);
    value->text.clear();
    return true;
}

bool NetlistLinker::Build(KDB::Netlist& netlist, Manager& manager) {
    PostMessage(kTrace, "(" + manager.GetName() + " build begins)");
    SetModelLibraryDirectory(netlist.GetParamText("dll_path"));
    // The shared constant node resolves the design ports ("(top)".<port>) in
    // the manager being built, whichever manager was made last.
    Node_Constant_Sngl::Instance().SetManager(&manager);
    NetlistLinker linker(manager);
    linker.building_ = &netlist;
    linker.slots_.assign(size_t(std::max(netlist.GetNodeCount(), 0)), nullptr);
    netlist.ForEachNode([&linker](KDB::Node& node) { linker.CreateNode(node); });
    if (!linker.failed) netlist.ForEachTopPort([&linker](KDB::Port& port) { linker.CreateDesignInput(port); });
    if (!linker.failed) netlist.ForEachTopPort([&linker](KDB::Port& port) { linker.CreateDesignOutput(port); });
    if (!linker.failed) netlist.ForEachNode([&linker](KDB::Node& node) { linker.LinkNodeInputs(node); });
    PostMessage(kTrace, "(" + manager.GetName() + " build ends)");
    return linker.failed;
}

void NetlistLinker::CreateNode(KDB::Node& node) {
    const int32_t code = node.GetOperatorCode();
    const build::CodeRow* first = std::lower_bound(
        std::begin(build::kCodeRows), std::end(build::kCodeRows), code,
        [](const build::CodeRow& row, int32_t wanted) { return row.code < wanted; });
    for (const build::CodeRow* row = first; row != std::end(build::kCodeRows) && row->code == code; ++row) {
        if (Holds(*row, node)) {
            row->maker(*manager, node.GetName(), ParamSource(&KDB::GetParamCallback, &node));
            return;
        }
    }
    PostMessage(kFatal, "Unrecognized operator code (" + std::to_string(code) + ") for DB node " + node.GetName());
    failed = true;
}

void NetlistLinker::CreateDesignInput(KDB::Port& port) {
    if (IsConstantPortName(port.GetName()) || port.GetDirection() != 1) return;
    currentWidth = int32_t(port.width);
    manager->NewNode<Node_Perimeter_In>(port.GetName(), ParamSource(&NetlistLinker::WidthSource, this));
}

void NetlistLinker::CreateDesignOutput(KDB::Port& port) {
    if (IsConstantPortName(port.GetName()) || port.GetDirection() != 0) return;
    currentWidth = int32_t(port.width);
    manager->NewNode<Node_Perimeter_Out>(port.GetName(), ParamSource(&NetlistLinker::WidthSource, this));
    LinkInputPort(&port);
}

void NetlistLinker::LinkNodeInputs(KDB::Node& node) {
    node.ForEachPort([this](KDB::Port& port) { LinkInputPort(&port); });
}

Node_Base* NetlistLinker::NodeOf(const KDB::Node& node) {
    const uint32_t serial = node.GetSerial();
    if (node.GetNetlist() != building_ || serial >= slots_.size()) return manager->GetNode(node.GetName());
    Node_Base* const*& slot = slots_[serial];
    if (!slot) slot = manager->NodeSlot(node.GetName());
    return *slot;
}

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
    const KDB::Node& sourceDb = *source->GetNode();
    const std::string& sourceNodeName = sourceDb.GetName();
    const std::string& sourcePortName = source->GetName();
    if (low == 0) {
        Node_Base* from = NodeOf(sourceDb);
        Connect(from, sourceNodeName, sourcePortName, NodeOf(destDb), destNode, destPort, link->inverted);
        return true;
    }

    // A link from bit k > 0 of its source reads through a downshifter that
    // every input reading that source from bit k shares.
    Node_Base* sourceNode = NodeOf(sourceDb);
    if (!sourceNode) {
        PostMessage(kInternal, "Linker could not find downshifted output node " + sourceNodeName);
        return false;
    }
    Port_Base* sourcePort = sourceNode->GetPort(sourcePortName);
    if (!sourcePort) {
        PostMessage(kInternal, "Linker could not find downshifted output port" + sourceNodeName + "." + sourcePortName);
        return false;
    }
    currentWidth = sourcePort->GetWidth();
    const std::string lowText = std::to_string(low);
    std::string shifterName;
    shifterName.reserve(13 + sourceNodeName.size() + sourcePortName.size() + lowText.size());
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
    if (!shifterNode) {
        Node_Downshifter* shifter =
            manager->NewNode<Node_Downshifter>(shifterName, ParamSource(&NetlistLinker::WidthSource, this));
        shifter->shift = uint16_t(low);
        shifterNode = shifter;
        Connect(NodeOf(sourceDb), sourceNodeName, sourcePortName, shifterNode, shifterName, "from", false);
    }
    Connect(shifterNode, shifterName, "to", NodeOf(destDb), destNode, destPort, link->inverted);
    return true;
}

bool NetlistLinker::Link(const std::string& sourceNode, const std::string& sourcePort, const std::string& destNode,
                         const std::string& destPort, bool inverted) {
    Node_Base* from = manager->GetNode(sourceNode);
    Node_Base* to = manager->GetNode(destNode);
    return Connect(from, sourceNode, sourcePort, to, destNode, destPort, inverted);
}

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

void NetlistLinker::LinkAdapterInput(Node_Adapter& adapter, const KDB::Link& link) {
    int32_t low = 0;
    const KDB::Port* source = link.GetSource(&low);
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

bool BuildFromDatabase(KDB::Netlist& netlist, Manager& manager) { return NetlistLinker::Build(netlist, manager); }

} // namespace Sim
