#pragma once
// Seeded random datapaths at mixed widths: adders with a carry in and out,
// products, two-way bus multiplexers, parity gates and registers (a quarter
// of the cells) at the widths around the machine words (1, 7, 31, 32, 33,
// 64, 65 and 100 bits; products of two such operands of up to 200 bits), whose
// data may come from any cell, so that loops run through registers only.
//
// Every combinational cell reads signals made before it, at most `maxDepth`
// levels deep, so the description is in topological order. An operand of w
// bits reads a signal from a bit `low` upwards, taken at w bits (zero above
// the signal's top); a carry in or a select reads any one bit of any signal.
// The design inputs are 7 to 64 bits wide.
//
// The description is plain data, so that the node graph, a plain evaluation
// on fixed words (below) and Verilog can all be made from it. Signals are
// numbered: 0 .. inputs - 1 are the design inputs, then every cell adds its
// outputs in order (an adder its sum and then its carry).

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ketrel_mixed {

enum class Kind : uint8_t { Add, Mul, Mux, Parity, Reg };

struct Cell {
    Kind kind;
    int width = 1;  // the sum, the choice, the register; the parity's input
    int widthB = 1;  // Mul: the second operand (the first is `width`)
    // Operand signals: Add a, b, carry in; Mul a, b; Mux a, b, select;
    // Parity a; Reg data.
    int in[3] = {0, 0, 0};
    int low[3] = {0, 0, 0};
    int out = 0;  // its first output signal
    // The widths of its operand ports.
    int OperandWidth(int k) const {
        if (kind == Kind::Mul) return k == 0 ? width : widthB;
        return k == 2 ? 1 : width;
    }
    int Operands() const { return kind == Kind::Parity || kind == Kind::Reg ? 1 : kind == Kind::Mul ? 2 : 3; }
};

struct Datapath {
    std::vector<int> inputWidth;
    std::vector<Cell> cells;
    std::vector<int> width;  // of every signal
    std::vector<int> outputs;  // signals read by the design outputs
    int Inputs() const { return int(inputWidth.size()); }
    int Signals() const { return int(width.size()); }
};

inline Datapath RandomDatapath(uint64_t seed, int cells, int maxDepth) {
    std::mt19937_64 g(seed * 0x9E3779B97F4A7C15ull + 29);
    auto below = [&g](uint64_t n) { return n ? int(g() % n) : 0; };
    static const int kWidths[] = {7, 31, 32, 33, 64, 65, 100};
    static const int kInputWidths[] = {7, 31, 32, 33, 64};
    auto anyWidth = [&] { return kWidths[below(7)]; };
    Datapath d;
    std::vector<int> depth, any, wide;
    auto add = [&](int width, int level) {
        d.width.push_back(width);
        depth.push_back(level);
        if (level >= maxDepth) return;
        any.push_back(d.Signals() - 1);
        if (width > 1) wide.push_back(d.Signals() - 1);
    };
    const int inputs = std::max(8, cells / 32);
    for (int i = 0; i < inputs; ++i) {
        d.inputWidth.push_back(kInputWidths[below(5)]);
        add(d.inputWidth.back(), 0);
    }
    // Registers first (depth 0); their data inputs are chosen at the end.
    const int registers = std::max(1, cells / 4);
    for (int r = 0; r < registers; ++r) {
        Cell c{Kind::Reg};
        c.width = below(8) == 0 ? 1 : anyWidth();
        c.out = d.Signals();
        d.cells.push_back(c);
        add(c.width, 0);
    }
    // An operand: a recent signal, a design input or any signal; from bit 0
    // mostly, else from a bit within the signal. The design inputs among
    // them keep the values busy: with new inputs every cycle nearly every
    // cell's output changes.
    auto pick = [&](const std::vector<int>& from) {
        const size_t n = from.size();
        const int r = below(100);
        if (r < 45) return from[n - 1 - size_t(below(std::min<size_t>(n, 16)))];
        if (r < 75) return below(uint64_t(inputs));
        return from[size_t(below(n))];
    };
    auto lowOf = [&](int signal) { return below(4) == 0 ? below(uint64_t(d.width[size_t(signal)])) : 0; };
    while (int(d.cells.size()) < cells) {
        const int r = below(100);
        Cell c{r < 40 ? Kind::Add : r < 52 ? Kind::Mul : r < 82 ? Kind::Mux : Kind::Parity};
        c.width = anyWidth();
        if (c.kind == Kind::Mul)
            do c.widthB = anyWidth();
            while (c.width + c.widthB > 200);
        c.out = d.Signals();
        int level = 0;
        for (int k = 0; k < c.Operands(); ++k) {
            const bool bit = c.OperandWidth(k) == 1;
            c.in[k] = bit ? pick(any) : pick(wide);
            c.low[k] = bit ? below(uint64_t(d.width[size_t(c.in[k])])) : lowOf(c.in[k]);
            level = std::max(level, depth[size_t(c.in[k])] + 1);
        }
        d.cells.push_back(c);
        switch (c.kind) {
        case Kind::Add:
            add(c.width, level);
            add(1, level);
            break;
        case Kind::Mul: add(c.width + c.widthB, level); break;
        case Kind::Mux: add(c.width, level); break;
        default: add(1, level); break;
        }
    }
    // Register data from any signal of more than one bit.
    std::vector<int> data;
    for (int s = 0; s < d.Signals(); ++s)
        if (d.width[size_t(s)] > 1) data.push_back(s);
    for (Cell& c : d.cells) {
        if (c.kind != Kind::Reg) continue;
        c.in[0] = data[size_t(below(data.size()))];
        c.low[0] = lowOf(c.in[0]);
    }
    // The ends of the newest chains and a random choice of the others.
    const int outputs = std::min(d.Signals(), 32);
    for (int k = 0; k < outputs / 2; ++k) d.outputs.push_back(d.Signals() - 1 - k);
    while (int(d.outputs.size()) < outputs) d.outputs.push_back(below(uint64_t(d.Signals())));
    return d;
}

// A value of up to 256 bits in four 64-bit limbs, low limb first.
struct Bits {
    uint64_t w[4] = {0, 0, 0, 0};

    // The bits from `low` upwards, `width` of them.
    Bits Field(int low, int width) const {
        Bits r;
        for (int i = 0; i < 4; ++i) {
            const int at = low + 64 * i;
            const int word = at / 64, shift = at % 64;
            if (word >= 4) break;
            uint64_t x = w[word] >> shift;
            if (shift && word + 1 < 4) x |= w[word + 1] << (64 - shift);
            r.w[i] = x;
        }
        r.Mask(width);
        return r;
    }
    void Mask(int width) {
        for (int i = 0; i < 4; ++i) {
            const int bits = std::clamp(width - 64 * i, 0, 64);
            if (bits < 64) w[i] &= bits ? (uint64_t(1) << bits) - 1 : 0;
        }
    }
    bool Bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
};

inline Bits Sum(const Bits& a, const Bits& b, uint64_t carry) {
    Bits r;
    for (int i = 0; i < 4; ++i) {
        const unsigned __int128 s = (unsigned __int128)a.w[i] + b.w[i] + carry;
        r.w[i] = uint64_t(s);
        carry = uint64_t(s >> 64);
    }
    return r;
}

inline Bits Product(const Bits& a, const Bits& b) {
    Bits r;
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; i + j < 4; ++j) {
            const unsigned __int128 t = (unsigned __int128)a.w[i] * b.w[j] + r.w[i + j] + carry;
            r.w[i + j] = uint64_t(t);
            carry = uint64_t(t >> 64);
        }
    }
    return r;
}

// A plain evaluation of a datapath: every cell once per settle in the
// description's order, the registers showing their state.
struct Plain {
    explicit Plain(const Datapath& datapath)
        : d(datapath), value(size_t(datapath.Signals())), state(datapath.cells.size()) {}

    Bits Operand(const Cell& c, int k) const {
        return value[size_t(c.in[k])].Field(c.low[k], c.OperandWidth(k));
    }
    // The design inputs' values (cut to their widths), then every cell.
    void Settle(const uint64_t* inputs) {
        for (int i = 0; i < d.Inputs(); ++i) {
            value[size_t(i)] = Bits{{inputs[i], 0, 0, 0}};
            value[size_t(i)].Mask(d.inputWidth[size_t(i)]);
        }
        for (size_t k = 0; k < d.cells.size(); ++k) {
            const Cell& c = d.cells[k];
            Bits* out = value.data() + c.out;
            switch (c.kind) {
            case Kind::Add: {
                Bits s = Sum(Operand(c, 0), Operand(c, 1), Operand(c, 2).w[0]);
                out[1] = Bits{{uint64_t(s.Bit(c.width)), 0, 0, 0}};
                s.Mask(c.width);
                out[0] = s;
                break;
            }
            case Kind::Mul: *out = Product(Operand(c, 0), Operand(c, 1)); break;
            case Kind::Mux: *out = Operand(c, 2).w[0] ? Operand(c, 1) : Operand(c, 0); break;
            case Kind::Parity: {
                const Bits a = Operand(c, 0);
                *out = Bits{{uint64_t(__builtin_parityll(a.w[0] ^ a.w[1] ^ a.w[2] ^ a.w[3])), 0, 0, 0}};
                break;
            }
            case Kind::Reg: *out = state[k]; break;
            }
        }
    }
    // Every register takes its data.
    void Clock() {
        for (size_t k = 0; k < d.cells.size(); ++k)
            if (d.cells[k].kind == Kind::Reg) state[k] = Operand(d.cells[k], 0);
    }

    const Datapath& d;
    std::vector<Bits> value;
    std::vector<Bits> state;
};

} // namespace ketrel_mixed
