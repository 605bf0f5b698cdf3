#pragma once
// Seeded random word-level datapaths: 16-bit adders with carry, 16 x 16-bit
// multipliers with 32-bit products, two-way bus multiplexers, parity gates
// and 16-bit registers (a quarter of the cells), whose data may come from any
// cell, so that loops run through registers only.
//
// Every combinational cell reads signals made before it, so the description
// is in topological order. How deep the logic grows is chosen: with no bound,
// most cells read the newest signals and the combinational depth between
// registers reaches hundreds of levels; with a bound, a cell reads only
// signals whose depth is below it.
//
// The values stay busy: with new inputs in every cycle nearly every cell's
// output changes from one cycle to the next. A 16-bit operand reads a 16- or
// 32-bit signal (a one-bit signal only now and then), so values do not
// shrink to the zero extension of a carry or a parity bit; of a product it
// reads the middle or the high half more often than the low half, whose low
// bits fill with zeros along a chain of products; a carry in or a select
// reads any bit of any signal; registers take 16-bit or wider data.
//
// The description is plain data, so that the node graph, a hand-written
// evaluation, VHDL and Verilog can all be made from it. Signals are numbered:
// 0 .. inputs - 1 are the design inputs (16 bits each), then every cell adds
// its outputs in order (an adder its sum and then its carry).

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ketrel_datapath {

enum class Kind : uint8_t { Add, Mul, Mux, Parity, Reg };

struct Cell {
    Kind kind;
    // Operand signals: Add a, b, carry in; Mul a, b; Mux a, b, select;
    // Parity a; Reg data.
    int in[3] = {0, 0, 0};
    // The bit of each operand signal that the port's bit 0 reads: a 16-bit
    // port reads a product from bit 0, 8 or 16, a one-bit port any bit of
    // its signal (a netlist takes such bits through a slice).
    int low[3] = {0, 0, 0};
    int out = 0;  // its first output signal
};

struct Datapath {
    int inputs = 0;
    std::vector<Cell> cells;
    std::vector<int> width;  // of every signal
    std::vector<int> depth;  // combinational levels from a design input or register
    std::vector<int> outputs;  // signals read by the design outputs
    int Signals() const { return int(width.size()); }
    int MaxDepth() const { return depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end()); }
};

// `maxDepth` 0: no bound.
inline Datapath RandomDatapath(uint64_t seed, int cells, int maxDepth) {
    std::mt19937_64 g(seed * 0x9E3779B97F4A7C15ull + 17);
    auto below = [&g](uint64_t n) { return n ? int(g() % n) : 0; };
    Datapath d;
    d.inputs = std::max(8, cells / 64);
    // The signals a cell may read (all of them, or those below the depth
    // bound), and among them the 16- and 32-bit ones.
    std::vector<int> any, wide;
    auto add = [&](int width, int level) {
        d.width.push_back(width);
        d.depth.push_back(level);
        if (maxDepth > 0 && level >= maxDepth) return;
        any.push_back(d.Signals() - 1);
        if (width > 1) wide.push_back(d.Signals() - 1);
    };
    for (int i = 0; i < d.inputs; ++i) add(16, 0);
    // Registers come first (their outputs are depth 0 and any cell may read
    // them); their data inputs are chosen at the end, from every signal.
    const int registers = std::max(1, cells / 4);
    for (int r = 0; r < registers; ++r) {
        d.cells.push_back(Cell{Kind::Reg, {0, 0, 0}, {0, 0, 0}, d.Signals()});
        add(16, 0);
    }
    const size_t sources = any.size();
    // A signal of the list: mostly the newest ones, so that the logic grows
    // deep; else a recent one, a design input or register, or any.
    auto pick = [&](const std::vector<int>& from) {
        const size_t n = from.size();
        const int r = below(100);
        if (maxDepth > 0) {
            if (r < 70) return from[n - 1 - size_t(below(std::min<size_t>(n, 8)))];
            return from[size_t(below(n))];
        }
        if (r < 70) return from[n - 1 - size_t(below(std::min<size_t>(n, 3)))];
        if (r < 80) return from[n - 1 - size_t(below(std::min<size_t>(n, 64)))];
        if (r < 90) return from[size_t(below(std::min(n, sources)))];
        return from[size_t(below(n))];
    };
    // The bit of a 32-bit signal that a 16-bit port starts at.
    auto lowOfProduct = [&]() {
        const int r = below(4);
        return r == 0 ? 0 : r == 1 ? 16 : 8;
    };
    while (int(d.cells.size()) < cells) {
        const int r = below(100);
        Cell c{r < 45 ? Kind::Add : r < 55 ? Kind::Mul : r < 85 ? Kind::Mux : Kind::Parity, {0, 0, 0}, {0, 0, 0},
               d.Signals()};
        const int operands = c.kind == Kind::Parity ? 1 : c.kind == Kind::Mul ? 2 : 3;
        int level = 0;
        for (int k = 0; k < operands; ++k) {
            const bool bitPort = k == 2;  // carry in, select
            c.in[k] = bitPort || below(100) < 3 ? pick(any) : pick(wide);
            level = std::max(level, d.depth[size_t(c.in[k])] + 1);
            const int w = d.width[size_t(c.in[k])];
            if (bitPort && w > 1)
                c.low[k] = below(uint64_t(w));
            else if (!bitPort && w == 32)
                c.low[k] = lowOfProduct();
        }
        d.cells.push_back(c);
        if (c.kind == Kind::Add) {
            add(16, level);
            add(1, level);
        } else {
            add(c.kind == Kind::Mul ? 32 : c.kind == Kind::Parity ? 1 : 16, level);
        }
    }
    // Register data from any 16- or 32-bit signal.
    std::vector<int> data;
    for (int s = 0; s < d.Signals(); ++s)
        if (d.width[size_t(s)] > 1) data.push_back(s);
    for (Cell& c : d.cells) {
        if (c.kind != Kind::Reg) continue;
        c.in[0] = data[size_t(below(data.size()))];
        if (d.width[size_t(c.in[0])] == 32) c.low[0] = lowOfProduct();
    }
    // The newest signals (the ends of the deepest chains) and a random choice
    // of the others.
    const int outputs = std::min(d.Signals(), 32);
    for (int k = 0; k < outputs / 2; ++k) d.outputs.push_back(d.Signals() - 1 - k);
    while (int(d.outputs.size()) < outputs) d.outputs.push_back(below(uint64_t(d.Signals())));
    return d;
}

// A plain evaluation of a datapath on words, written from the description
// alone: every cell once per settle in the description's order (a
// topological order), the registers showing their state. The operands are
// the signals shifted down by their low bits (the carry in and the select
// then read bit 0, 16-bit ports the low 16 bits).
struct Plain {
    explicit Plain(const Datapath& datapath)
        : d(datapath), value(size_t(datapath.Signals()), 0), state(datapath.cells.size(), 0) {}

    // The design inputs' values, then every cell.
    void Settle(const uint32_t* inputs) {
        std::copy(inputs, inputs + d.inputs, value.begin());
        uint32_t* v = value.data();
        for (size_t k = 0; k < d.cells.size(); ++k) {
            const Cell& c = d.cells[k];
            const uint32_t a = (v[c.in[0]] >> c.low[0]) & 0xFFFF, b = (v[c.in[1]] >> c.low[1]) & 0xFFFF,
                           x = (v[c.in[2]] >> c.low[2]) & 1;
            uint32_t* out = v + c.out;
            switch (c.kind) {
            case Kind::Add: {
                const uint32_t s = a + b + x;
                out[0] = s & 0xFFFF;
                out[1] = (s >> 16) & 1;
                break;
            }
            case Kind::Mul: *out = a * b; break;
            case Kind::Mux: *out = x ? b : a; break;
            case Kind::Parity: *out = uint32_t(__builtin_popcount(a)) & 1; break;
            case Kind::Reg: *out = state[k]; break;
            }
        }
    }
    // Every register takes its data.
    void Clock() {
        for (size_t k = 0; k < d.cells.size(); ++k)
            if (d.cells[k].kind == Kind::Reg) state[k] = (value[size_t(d.cells[k].in[0])] >> d.cells[k].low[0]) & 0xFFFF;
    }

    const Datapath& d;
    std::vector<uint32_t> value;
    std::vector<uint32_t> state;
};

} // namespace ketrel_datapath
