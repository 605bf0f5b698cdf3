#pragma once
// Netlist texts shared by the netlist benchmarks (ketrel_import, ketrel_parse,
// ketrel_memory).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ketrel_netlists {

enum Shape { kChain = 0, kRing = 1 };

// A chain of `cells` one-bit adders: cell 0 reads in0, cell k reads cell
// k - 1 and, for k below `inputs`, design input k; the output reads the last
// cell. A ring closes the chain: cell 0 reads the last cell as well, and the
// output reads one more cell, made last, that reads the middle of the ring
// (a search that takes the readers of each cell in the order they were made
// goes round the ring before it tries that cell).
inline std::string ChainNetlist(Shape shape, int inputs, int cells) {
    std::string text = "module chain (";
    for (int i = 0; i < inputs; ++i) text += "in" + std::to_string(i) + ", ";
    text += "y);\n";
    for (int i = 0; i < inputs; ++i) text += "input in" + std::to_string(i) + ";\n";
    text += "output y;\n";
    for (int k = 0; k < cells; ++k) text += "wire w" + std::to_string(k) + ";\n";
    if (shape == kRing) text += "wire e;\n";
    for (int k = 0; k < cells; ++k) {
        const std::string n = std::to_string(k);
        const std::string a = k == 0 ? "in0" : "w" + std::to_string(k - 1);
        std::string b;
        if (k == 0 && shape == kRing)
            b = ", .datab(w" + std::to_string(cells - 1) + ")";
        else if (k > 0 && k < inputs)
            b = ", .datab(in" + n + ")";
        text += "ket_add c" + n + " (.dataa(" + a + ")" + b + ", .dataout(w" + n + "));\n";
        text += "defparam c" + n + ".width_o = 1;\n";
    }
    if (shape == kRing) {
        text += "ket_add exit (.dataa(w" + std::to_string(cells / 2) + "), .dataout(e));\ndefparam exit.width_o = 1;\n";
        text += "assign y = e;\nendmodule\n";
    } else {
        text += "assign y = w" + std::to_string(cells - 1) + ";\nendmodule\n";
    }
    return text;
}

// A random netlist of `cells` cells of the project's cell-name map: 16-bit
// adders and, one in four, 16-bit registers, whose inputs read part selects
// of the 32 design inputs and of earlier cells (some inverted),
// concatenations of them and one-bit constants; 16 outputs read cells near
// the end.
inline std::string RandomNetlist(int cells) {
    std::mt19937_64 g{uint64_t(cells)};
    std::string header = "module bench (";
    std::string declarations, wires, body;
    std::vector<std::string> signals;
    for (int i = 0; i < 32; ++i) {
        const std::string name = "in" + std::to_string(i);
        header += name + ", ";
        declarations += "input [15:0] " + name + ";\n";
        signals.push_back(name);
    }
    auto select = [&](int width) {
        const int low = int(g() % uint64_t(17 - width));
        return std::string(g() % 8 == 0 ? "~" : "") + signals[g() % signals.size()] + "[" +
               std::to_string(low + width - 1) + ":" + std::to_string(low) + "]";
    };
    auto expression = [&] {
        switch (g() % 3) {
        case 0: return select(16);
        case 1: {
            const int split = 1 + int(g() % 15);
            return "{" + select(16 - split) + ", " + select(split) + "}";
        }
        default: {
            const int split = 1 + int(g() % 14);
            return "{" + select(15 - split) + ", 1'b" + std::to_string(g() % 2) + ", " + select(split) + "}";
        }
        }
    };
    for (int k = 0; k < cells; ++k) {
        const std::string name = "n" + std::to_string(k);
        const std::string out = "w" + std::to_string(k);
        wires += "wire [15:0] " + out + ";\n";
        if (g() % 4 == 0) {
            body += "ket_dffe " + name + " (.datain(" + expression() + "), .dataout(" + out + "));\n";
            body += "defparam " + name + ".array_width = 16;\n";
        } else {
            body += "ket_add " + name + " (.dataa(" + expression() + "), .datab(" + expression() + "), .dataout(" + out +
                    "));\n";
            body += "defparam " + name + ".width_o = 16, " + name + ".signed = 0;\n";
        }
        signals.push_back(out);
    }
    std::string assigns;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "out" + std::to_string(i);
        header += name + (i == 15 ? ");\n" : ", ");
        declarations += "output [15:0] " + name + ";\n";
        assigns += "assign " + name + " = " + signals[signals.size() - 1 - g() % 100] + ";\n";
    }
    return "// a random netlist\n" + header + declarations + wires + body + assigns + "endmodule\n";
}

// A chain of `cells` adders of the project's cell-name map: cell k adds the
// output of cell k - 1 (the design input in0 for cell 0) and design input
// in(k mod 16); the output y reads the last cell. With `wide`, cell k is
// 33 + (k mod 224) bits wide (33 to 256) and the inputs 256 bits, so that
// neighbouring cells differ in width; otherwise every port is 16 bits.
inline std::string AdderChain(int cells, bool wide) {
    const int inWidth = wide ? 256 : 16;
    auto width = [&](int k) { return wide ? 33 + k % 224 : 16; };
    std::string text = "module chain (";
    for (int i = 0; i < 16; ++i) text += "in" + std::to_string(i) + ", ";
    text += "y);\n";
    for (int i = 0; i < 16; ++i) text += "input [" + std::to_string(inWidth - 1) + ":0] in" + std::to_string(i) + ";\n";
    text += "output [" + std::to_string(width(cells - 1) - 1) + ":0] y;\n";
    for (int k = 0; k < cells; ++k) text += "wire [" + std::to_string(width(k) - 1) + ":0] w" + std::to_string(k) + ";\n";
    for (int k = 0; k < cells; ++k) {
        const std::string n = std::to_string(k), w = std::to_string(width(k));
        const std::string a = k == 0 ? "in0" : "w" + std::to_string(k - 1);
        const std::string wa = std::to_string(k == 0 ? inWidth : width(k - 1));
        text += "ket_add c" + n + " (.dataa(" + a + "), .datab(in" + std::to_string(k % 16) + "), .dataout(w" + n +
                "));\n";
        text += "defparam c" + n + ".width_a = " + wa + ", c" + n + ".width_b = " + std::to_string(inWidth) + ", c" +
                n + ".width_o = " + w + ", c" + n + ".signed = 0;\n";
    }
    text += "assign y = w" + std::to_string(cells - 1) + ";\nendmodule\n";
    return text;
}

} // namespace ketrel_netlists
