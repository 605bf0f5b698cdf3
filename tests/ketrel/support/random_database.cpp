/*
 * Builds a netlist from a single random generator and writes a netlist out as text for comparison.
 * Construction first creates the ports, collecting those that can drive a link in one list and
 * those that receive links in another, and only then connects the two lists. Each random draw
 * advances the same generator, so adding, removing or reordering a draw changes what a given seed
 * produces from that point on.
 */
#include "random_database.h"

#include <random>
#include <sstream>
#include <vector>

namespace kdb_test {

namespace {

// Appends 0 to 11 characters to the prefix, so the result can be the bare prefix and two calls can
// return the same name. The "- 1" keeps the array's terminating null out of the choice.
std::string RandomName(std::mt19937_64& g, const char* prefix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::string name = prefix;
    const size_t length = g() % 12;
    for (size_t i = 0; i < length; ++i) name += letters[g() % (sizeof letters - 1)];
    return name;
}

} // namespace

std::unique_ptr<KDB::Netlist> RandomDatabase(uint64_t seed, int nodes) {
    std::mt19937_64 g(seed);
    auto netlist = std::make_unique<KDB::Netlist>();
    netlist->headerWord = uint32_t(g());
    // The bound is drawn again at each test of the loop: the first test always passes and the one
    // at i = 4 always fails, which gives 1 to 4 values. "| 1" makes each value odd and so never
    // zero.
    for (int i = 0; i < 1 + int(g() % 4); ++i) netlist->SetNamedValue(RandomName(g, "nv"), int32_t(g() | 1));
    netlist->SetParam("dll_path", "/models/" + RandomName(g, "lib"));
    std::vector<KDB::Port*> sources{netlist->ZeroPort(), netlist->OnePort()};
    std::vector<KDB::Input*> inputs;
    for (int i = 0; i < 1 + int(g() % 4); ++i) {
        // A design input is an output port of the top node, since it drives the logic inside; it
        // therefore joins the sources, while design outputs join the inputs.
        KDB::Port* in = netlist->NewTopOutput("x" + std::to_string(i));
        in->width = uint32_t(1 + g() % 70);
        sources.push_back(in);
    }
    for (int i = 0; i < 1 + int(g() % 4); ++i) {
        auto* out = static_cast<KDB::Input*>(netlist->NewTopInput("y" + std::to_string(i)));
        out->width = uint32_t(1 + g() % 70);
        out->reserved = uint32_t(g() % 3 == 0 ? g() : 0);
        inputs.push_back(out);
    }
    static const char* const portNames[] = {"d", "q", "dataa", "datab", "result", "clken", "aclr", "sum", "cout"};
    for (int k = 0; k < nodes; ++k) {
        // The index after the last underscore keeps node names distinct even when the random parts
        // are equal.
        KDB::Node* node = netlist->NewNode(RandomName(g, "n") + "_" + std::to_string(k));
        node->SetState(g() % 4 == 0 ? int(g()) : 1);
        node->SetOperatorCode(int(g() % 120));
        const int ports = int(g() % 6);
        for (int p = 0; p < ports; ++p) {
            const bool output = g() % 2;
            KDB::Port* port = node->NewPort(std::string(portNames[g() % std::size(portNames)]) + std::to_string(p),
                                            output ? 1 : 0);
            port->width = g() % 50 == 0 ? 65536u : uint32_t(1 + g() % 80);
            if (output) {
                sources.push_back(port);
            } else {
                static_cast<KDB::Input*>(port)->reserved = g() % 5 == 0 ? uint32_t(g()) : 0;
                inputs.push_back(static_cast<KDB::Input*>(port));
            }
        }
        const int params = int(g() % 5);
        for (int p = 0; p < params; ++p) {
            KDB::ParamValue value{uint32_t(g())};
            if (g() % 2) value.text = RandomName(g, g() % 2 ? "ON" : "lpm_");
            node->SetParam(RandomName(g, "p"), value);
        }
    }
    // Links: side by side on each input, from any source, some inverted.
    for (KDB::Input* input : inputs) {
        int own = 0;
        const int links = int(g() % 4);
        for (int l = 0; l < links; ++l) {
            KDB::Port* source = sources[g() % sources.size()];
            // The second draw happens only when the constant-one port was picked; half of those
            // links are 33 to 40 bits wide, the others 1 to 16.
            const int width = source == netlist->OnePort() && g() % 2 ? 33 + int(g() % 8) : 1 + int(g() % 16);
            const int sourceLow = int(g() % 20);
            KDB::Link* link = input->NewSlice(own, width, source, sourceLow);
            if (link && g() % 3 == 0) link->inverted = !link->inverted;
            // Moves past this link plus a gap of 0 to 2 bits, so slices on one input never
            // overlap: width 5 at bit 0 with gap 2 puts the next at bit 7.
            own += width + int(g() % 3);
        }
    }
    return netlist;
}

std::string Describe(const KDB::Netlist& netlist) {
    std::ostringstream text;
    text << "header " << netlist.headerWord << " nodes " << netlist.GetNodeCount() << "\n";
    for (const auto& [name, value] : netlist.GetNamedValues()) text << "value " << name << "=" << value << "\n";
    auto node = [&text](const KDB::Node& n) {
        text << "node " << n.GetName() << " state " << n.GetState() << " code " << n.GetOperatorCode() << "\n";
        n.ForEachParam([&text](const KDB::ParamEntry& e) {
            text << "  param " << e.name << " " << e.value.number << " '" << e.value.text << "'\n";
        });
        n.ForEachPort([&text](const KDB::Port& p) {
            text << "  port " << p.GetName() << " dir " << p.GetDirection() << " width " << p.width << " fanout "
                 << p.fanout;
            // Only input ports have a reserved word and links, so the cast decides which form the
            // line takes.
            if (const auto* in = dynamic_cast<const KDB::Input*>(&p)) {
                text << " reserved " << in->reserved << "\n";
                in->ForEachLink([&text](const KDB::Link& l) {
                    const KDB::Port* s = l.GetSource();
                    text << "    link " << s->GetNode()->GetName() << "." << s->GetName() << "[" << l.sourceLowBit
                         << "] -> [" << l.ownLowBit << "] " << l.width << (l.inverted ? " inverted" : "") << "\n";
                });
            } else {
                text << "\n";
            }
        });
    };
    node(*netlist.GetTopNode());
    netlist.ForEachNode(node);
    return text.str();
}

} // namespace kdb_test
