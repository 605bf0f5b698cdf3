#pragma once
// The netlist database of a mixed-width datapath (mixed_datapath.h), as the
// builder reads an imported netlist: design inputs "x0", "x1", ..., cells
// "c0", "c1", ... in the description's order with the project's operator
// codes (the adder, product, bus multiplexer, parity gate and register), an
// operand read from a bit above 0 through a slice, and one narrower than its
// port zero-extended as a netlist writes it, by a second slice of constant
// zeros; design outputs "y0", "y1", ...

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "mixed_datapath.h"

namespace ketrel_mixed {

inline std::unique_ptr<KDB::Netlist> DatabaseOf(const Datapath& d) {
    auto netlist = std::make_unique<KDB::Netlist>();
    std::vector<KDB::Port*> signal;
    for (int i = 0; i < d.Inputs(); ++i) {
        KDB::Port* in = netlist->NewTopOutput("x" + std::to_string(i));
        in->width = uint32_t(d.inputWidth[size_t(i)]);
        signal.push_back(in);
    }
    std::vector<KDB::Node*> node;
    for (size_t k = 0; k < d.cells.size(); ++k) {
        const Cell& c = d.cells[k];
        KDB::Node* n = netlist->NewNode("c" + std::to_string(k));
        n->SetState(1);
        auto param = [n](const char* name, int v) { n->SetParam(name, KDB::ParamValue(uint32_t(v))); };
        auto out = [&](const char* name, int width) {
            KDB::Port* p = n->NewPort(name, 1);
            p->width = uint32_t(width);
            signal.push_back(p);
        };
        switch (c.kind) {
        case Kind::Add:
            n->SetOperatorCode(4);
            param("width_a", c.width), param("width_b", c.width), param("width_o", c.width), param("signed", 0);
            out("dataout", c.width);
            out("cout", 1);
            break;
        case Kind::Mul:
            n->SetOperatorCode(5);
            param("width_a", c.width), param("width_b", c.widthB), param("width_o", c.width + c.widthB);
            param("signed", 0);
            out("dataout", c.width + c.widthB);
            break;
        case Kind::Mux:
            n->SetOperatorCode(22);
            param("width_a", c.width), param("width_b", c.width), param("width_o", c.width);
            out("dataout", c.width);
            break;
        case Kind::Parity:
            n->SetOperatorCode(6);
            param("width", c.width), param("width_datain", c.width);
            out("dataout", 1);
            break;
        case Kind::Reg:
            n->SetOperatorCode(1);
            param("width", c.width), param("array_width", c.width);
            out("dataout", c.width);
            break;
        }
        node.push_back(n);
    }
    static const char* const kPorts[][3] = {{"dataa", "datab", "cin"},
                                            {"dataa", "datab", nullptr},
                                            {"dataa", "datab", "select"},
                                            {"datain", nullptr, nullptr},
                                            {"datain", nullptr, nullptr}};
    for (size_t k = 0; k < d.cells.size(); ++k) {
        const Cell& c = d.cells[k];
        for (int i = 0; i < c.Operands(); ++i) {
            const int width = c.OperandWidth(i);
            auto* input = static_cast<KDB::Input*>(node[k]->NewPort(kPorts[int(c.kind)][i], 0));
            input->width = uint32_t(width);
            KDB::Port* source = signal[size_t(c.in[i])];
            // Zero-extended as a netlist writes it: the signal's bits, then
            // constant zeros (the builder makes an adapter of the two).
            const int have = std::min(width, int(source->width) - c.low[i]);
            input->NewSlice(0, have, source, c.low[i]);
            if (have < width) input->NewSlice(have, width - have, netlist->ZeroPort(), 0);
        }
    }
    for (size_t o = 0; o < d.outputs.size(); ++o) {
        KDB::Port* out = netlist->NewTopInput("y" + std::to_string(o));
        KDB::Port* source = signal[size_t(d.outputs[o])];
        out->width = source->width;
        static_cast<KDB::Input*>(out)->NewSlice(0, int(source->width), source, 0);
    }
    return netlist;
}

} // namespace ketrel_mixed
