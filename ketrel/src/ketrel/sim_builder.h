#pragma once
// The builder: turns a netlist database (kdb_netlist.h) into the node graph of
// one simulation manager.
//
// Build creates one simulator node per netlist node, choosing the class from
// the node's operator code and, for several codes, from one parameter (the
// [codes] section of node_catalogue.tsv); then a design-input node for every
// driving port of the top node and a design-output node for every driven one;
// then it connects every input port to its sources (the port linker):
// - one link from bit 0 of its source: a direct connection;
// - one link from bit k > 0: through a downshifter shared by every input that
//   reads that source from bit k, "Downshift(<node>:<port>:<k>)";
// - two or more links: through an adapter that assembles the value,
//   "Adapter(<node>:<port>)";
// - no link holding bit 0 (with fewer than two links): reported as floating
//   and connected to the undefined "(unused)" constant.
// A link whose source is a design output (an input port of the top node)
// reads that output back: it reads what the output's own node reads, with
// the output's inversion, so the reader follows the output bit for bit. A
// design output that reads design outputs is linked after them. A link from
// any other input port, and design outputs that read each other in a loop,
// are reported as errors.
// Every problem is posted to the message list; only an operator code without
// a class fails the build.

#include <cstdint>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"

namespace Sim {

class NetlistLinker {
public:
    explicit NetlistLinker(Manager& owner) : manager(&owner) {}

    // The whole build: the "(<name> build begins)" message, the model-library
    // directory from the netlist's "dll_path", the node pass, then (when no
    // operator code failed) the design-input, design-output and link passes,
    // and the "(<name> build ends)" message. True when an operator code had no
    // class.
    static bool Build(KDB::Netlist& netlist, Manager& manager);

    // The simulator node of one netlist node, by its operator code.
    void CreateNode(KDB::Node& node);
    // The design-input node of a driving port of the top node.
    void CreateDesignInput(KDB::Port& port);
    // The design-output node of a driven port of the top node, linked to its
    // sources at once; one that reads design outputs back is linked by
    // LinkReadBackOutputs.
    void CreateDesignOutput(KDB::Port& port);
    // Links the design outputs that read design outputs back, each after the
    // outputs it reads (a loop among them is reported).
    void LinkReadBackOutputs();
    // LinkInputPort for every port of the node.
    void LinkNodeInputs(KDB::Node& node);
    // Connects one netlist input port to its sources (output ports are passed
    // over). False when a downshift failed.
    bool LinkInputPort(KDB::Port* port);
    // Connects port `destPort` of node `destNode` to port `sourcePort` of node
    // `sourceNode`, inverted when asked. True when the connection was made.
    bool Link(const std::string& sourceNode, const std::string& sourcePort, const std::string& destNode,
              const std::string& destPort, bool inverted);
    // Defines the adapter's next input range from one link. A source node
    // that does not exist is reported and its range stays undefined.
    void LinkAdapterInput(Node_Adapter& adapter, const KDB::Link& link);

    // The width source: answers every query with the current width.
    static bool WidthSource(NetlistLinker* linker, const char* name, KDB::ParamValue* value);

    Manager* manager;
    int32_t currentWidth = 0;
    bool failed = false;

private:
    // The simulator node registered under the netlist node's name, as
    // manager->GetNode answers it. During Build the table entry of each node
    // of the netlist being built is looked up once and kept.
    Node_Base* NodeOf(const KDB::Node& node);
    // Link between nodes already looked up under the given names.
    bool Connect(Node_Base* from, const std::string& sourceNode, const std::string& sourcePort, Node_Base* to,
                 const std::string& destNode, const std::string& destPort, bool inverted);
    // The same from a source port already found.
    bool ConnectFrom(Port_Base* out, Node_Base* to, const std::string& destNode, const std::string& destPort,
                     bool inverted);
    // The end of both: the input port's checks, the inversion and the
    // connection.
    bool ConnectPorts(Port_Base* out, Port_Base* in, const std::string& destNode, const std::string& destPort,
                      bool inverted);
    // Connects port `destPort` of the simulator node of `destDb` to the bits
    // of `sourcePort` from `low` up, through the downshifter
    // "Downshift(<sourceNode>:<sourcePortName>:<low>)" that every reader of
    // those bits shares.
    void Downshift(Port_Base* sourcePort, const std::string& sourceNode, const std::string& sourcePortName, int32_t low,
                   const KDB::Node& destDb, const std::string& destPort, bool inverted);
    // What a link from the netlist input port `output` reads when that port
    // is a design output: the source of the design-output node's input and
    // whether that input inverts. Otherwise false, reported.
    bool ReadBackSource(const KDB::Port& output, Port_Base*& source, bool& inverted);

    // The simulator output port that a netlist output port of the netlist
    // being built stands for, found when its node was made, or null. A
    // binding answers only while no name has come to stand for another node
    // since the node pass (RetiredCount), so it is always the port that the
    // lookup by node and port name would find.
    Port_Base* BoundSource(const KDB::Port* source) const;
    void Bind(const KDB::Port* source, Port_Base* port);

    const KDB::Netlist* building_ = nullptr;
    std::vector<Node_Base* const*, KDB::LargeAllocator<Node_Base* const*>> slots_;  // by the netlist node's serial
    // Open addressing on the netlist port's address.
    struct Binding {
        const KDB::Port* source = nullptr;
        Port_Base* port = nullptr;
    };
    std::vector<Binding, KDB::LargeAllocator<Binding>> bindings_;
    size_t bindingCount_ = 0;
    size_t retiredAtBinding_ = 0;
    // Design outputs made but not yet linked, as they read design outputs.
    std::vector<KDB::Port*> readBackOutputs_;
};

// The build as the gateway calls it: NetlistLinker::Build.
bool BuildFromDatabase(KDB::Netlist& netlist, Manager& manager);

} // namespace Sim
