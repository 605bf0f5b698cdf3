// Every primitive node class of more than one bit at the widths around the
// machine words and the limbs of the schedule's wide values (31, 32, 33, 63,
// 64, 65, 100, 127, 128, 129, 255, 256 and 257 bits; the classes that compute
// on one 32-bit number at 31 and 32), run by the schedule twice: with its
// instructions (the one-word ones, the registers' word states, the 32-bit
// outputs kept as words, the values of up to 256 bits in fixed words) and
// with every node evaluated through its Evaluate; each against a plain
// evaluation written here on GMP integers, each value a number with a mask of
// its unknown bits. Inputs of 32 bits and more carry unknown bits where the
// class passes them on (registers, shift registers, pipelines, bus
// multiplexers, buffers, shifters, rotators), and every step of every case
// compares every output: value bits, unknown bits and flags. Each case says
// up to which width its class runs as an instruction, which the run with
// instructions checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "isolated_case.h"
#include "node_test_support.h"

using namespace node_test;
using numl_test::Mod2;
using numl_test::Pow2;

namespace node_widths_test {
namespace {

// A value as the plain evaluation holds it: the number (bits under unknown
// ones included), the unknown bits and the flags, at a width.
struct V {
    mpz_class v = 0, u = 0;
    uint32_t flags = 0;
    int w = 1;
};

mpz_class Ones(int w) { return Pow2(w) - 1; }
bool Bit(const mpz_class& x, int i) { return mpz_tstbit(x.get_mpz_t(), mp_bitcnt_t(i)) != 0; }
// x read as a two's-complement number of w bits.
mpz_class Signed(const mpz_class& x, int w) { return SignedIn(x, w); }

V Known(const mpz_class& x, int w) { return V{Mod2(x, w), 0, 0, w}; }
// Zero- or sign-extended or cut to w bits. The bits a sign extension adds
// are known: copies of the sign's value bit, as the signed resize and the
// arithmetic shift of the values make them.
V Fit(const V& a, int w, bool sign = false) {
    V r{Mod2(a.v, w), Mod2(a.u, w), a.flags, w};
    if (sign && w > a.w && Bit(a.v, a.w - 1)) r.v += Ones(w) - Ones(a.w);
    return r;
}
V Undefined(const mpz_class& value, int w) { return V{Mod2(value, w), Ones(w), NUML_UINTEGER::FLAG_UNDEFINED, w}; }

NUML_UINTEGER ToNuml(const V& a) {
    NUML_UINTEGER n = numl_test::Make(a.v, a.w);
    for (int i = 0; i < n.num_words(); ++i) {
        mpz_class word = Mod2(a.u >> (32 * i), 32);
        n.set_unknown_word(i, uint32_t(word.get_ui()));
    }
    if (a.flags & NUML_UINTEGER::FLAG_UNDEFINED) n.set_undefined();
    if (a.flags & NUML_UINTEGER::FLAG_HIGH_IMPEDANCE) n.set_high_impedance();
    return n;
}

V FromNuml(const NUML_UINTEGER& n) {
    V a{numl_test::Unsigned(n), 0, n.get_flags(), n.get_width()};
    for (int i = n.num_words() - 1; i >= 0; --i) a.u = (a.u << 32) + n.unknown_word(i);
    return a;
}

std::string Text(const V& a) {
    return "0x" + a.v.get_str(16) + " unknown 0x" + a.u.get_str(16) + " flags " + std::to_string(a.flags);
}

// What a port of width w shows of a value: below 32 bits its number only.
V AtPort(const V& a, int w) {
    V r = Fit(a, w);
    if (w < 32) r.u = 0, r.flags = 0;
    return r;
}

::testing::AssertionResult Same(const NUML_UINTEGER& got, const V& expected) {
    const V g = FromNuml(got);
    const V e = AtPort(expected, got.get_width());
    const mpz_class known = Ones(e.w) - e.u;
    if (g.u == e.u && g.flags == e.flags && ((g.v ^ e.v) & known) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the simulator holds " << Text(g) << ", the plain evaluation " << Text(e)
                                         << " (" << e.w << " bits)";
}

using Values = std::map<std::string, V>;

// The plain evaluation of one node: Evaluate from the inputs as its ports
// read them, into the outputs it drives; Clock at a clock edge. The outputs
// keep what they were last driven with.
class Model {
public:
    virtual ~Model() = default;
    virtual void Evaluate(const Values& in, Values& out) = 0;
    virtual void Clock(Values&) {}
};

class Combinational : public Model {
public:
    explicit Combinational(std::function<void(const Values&, Values&)> f) : f_(std::move(f)) {}
    void Evaluate(const Values& in, Values& out) override { f_(in, out); }

private:
    std::function<void(const Values&, Values&)> f_;
};

void Put(Values& out, const std::string& port, const V& value) { out[port] = Fit(value, out.at(port).w); }
void PutBit(Values& out, const std::string& port, bool b) { Put(out, port, Known(b ? 1 : 0, 1)); }
// The low 32 bits of a port's number, as the machine-word classes read it.
uint32_t Low(const V& a) { return uint32_t(Mod2(a.v, 32).get_ui()); }

// The logic of unknown bits, as std_logic has it.
// As the values compute it, with the value bits under unknown ones cleared
// (they take part where a value's words are compared or added).
V Or(const V& a, const V& b) {
    const int w = std::max(a.w, b.w);
    const mpz_class one = (a.v & ~a.u) | (b.v & ~b.u);  // a known 1 on either side
    return V{Mod2(one, w), Mod2((a.u | b.u) & ~one, w), 0, w};
}
// Each bit from `then` where the known selector bit is 1, from `other` where
// 0: as value bits (those under unknown bits too), and as the logic of a
// register's clock edge has it (value bits under unknown ones cleared).
V Choose(const mpz_class& select, const V& then, const V& other) {
    const int w = std::max(then.w, other.w);
    const mpz_class keep = Ones(w) - Mod2(select, w);
    return V{Mod2((then.v & select) | (other.v & keep), w), Mod2((then.u & select) | (other.u & keep), w), 0, w};
}
V Taken(const mpz_class& select, const V& then, const V& other) {
    return Choose(select, V{then.v & ~then.u, then.u, then.flags, then.w}, V{other.v & ~other.u, other.u, other.flags, other.w});
}
// a AND b bit by bit: a known 0 on either side gives a known 0, two known
// ones a known 1, anything else an unknown bit; and NOT a (unknown bits
// kept). With no flags, as a register's clock edge computes them.
V And(const V& a, const V& b) {
    const int w = std::max(a.w, b.w);
    const mpz_class zero = Mod2((~a.v & ~a.u) | (~b.v & ~b.u), w);
    const mpz_class one = (a.v & ~a.u) & (b.v & ~b.u);
    return V{Mod2(one, w), Ones(w) - zero - Mod2(one, w), 0, w};
}
V Not(const V& a) { return V{Ones(a.w) ^ a.v, a.u, 0, a.w}; }
// Equal words: value bits (those under unknown bits too), unknown bits, flags.
bool SameWords(const V& a, const V& b) { return a.v == b.v && a.u == b.u && a.flags == b.flags; }

// ---------------------------------------------------------------------------
// Sequential classes.

class Register : public Model {
public:
    explicit Register(int w) : state(Known(0, w)), data(Known(0, w)), enable(Known(0, w)) {}
    void Evaluate(const Values& in, Values& out) override {
        const int w = state.w;
        auto read = [&](const char* port, const mpz_class& fallback) {
            auto found = in.find(port);
            return found != in.end() ? found->second : Known(fallback, w);
        };
        enable = read("ena", Ones(w));  // unconnected: every bit enabled
        data = read("datain", 0);
        const V preset = read("preset", 0), clear = read("clear", 0), aload = read("aload", 0);
        // Preset and clear act in place: the state keeps its flags and
        // gains theirs.
        const uint32_t flags = state.flags | preset.flags | clear.flags;
        if (preset.v != 0) {
            state = Or(state, preset);
            state.flags = flags;
        } else if (clear.v != 0) {
            state = Taken(clear.v, Known(0, w), state);
            state.flags = flags;
        } else if (aload.v != 0) {
            state = read("adata", 0);
        } else {
            // The next edge has something to do only where the data
            // differs from the state.
            pending = !SameWords(state, data);
            return;
        }
        data = state;
        pending = false;
        Put(out, "dataout", state);
    }
    // An edge takes every enabled bit of the data, as (data AND enable) OR
    // (state AND NOT enable) bit by bit, so that a bit whose enable is
    // unknown is unknown unless the data and the state agree on a known
    // value, with no flags (a value that equals its state, flags and all, is
    // left as it is).
    void Clock(Values& out) override {
        if (!pending) return;
        state = Or(And(data, enable), And(state, Not(enable)));
        Put(out, "dataout", state);
    }

private:
    V state, data, enable;
    bool pending = true;
};

class ShiftTaps : public Model {
public:
    ShiftTaps(int w, int taps, int distance)
        : w_(w), taps_(taps), distance_(distance), ring_(size_t(taps * distance), Known(0, w)), latched_(Known(0, w)) {}
    void Evaluate(const Values& in, Values&) override {
        enabled_ = in.at("clken").v != 0;
        latched_ = in.at("shiftin");
    }
    void Clock(Values& out) override {
        if (!enabled_) return;
        const int length = int(ring_.size());
        ring_[size_t(head_)] = latched_;
        head_ = (head_ + 1) % length;
        V taps = Known(0, w_ * taps_);
        for (int i = 0; i < taps_; ++i) {
            const V& entry = ring_[size_t(((taps_ - i - 1) * distance_ + head_) % length)];
            taps.v += entry.v << (i * w_);
            taps.u += entry.u << (i * w_);
        }
        Put(out, "shiftout", ring_[size_t(head_)]);
        Put(out, "taps", taps);
    }

private:
    int w_, taps_, distance_;
    std::vector<V> ring_;
    V latched_;
    int head_ = 0;
    bool enabled_ = true;
};

// The word multiplexer's selection: word s of `count` words of w bits, or
// an undefined value holding the lowest word's bits when s is no word.
V SelectWord(const V& data, const mpz_class& select, int w, int count) {
    if (select < count) {
        const unsigned shift = unsigned(select.get_ui()) * unsigned(w);
        return V{Mod2(data.v >> shift, w), Mod2(data.u >> shift, w), 0, w};
    }
    return Undefined(data.v, w);
}

// A pipeline of `depth` stages moving at enabled clock edges, its output the
// stage at the ring position; cleared at once by "aclr".
class Pipeline : public Model {
public:
    Pipeline(int depth, std::function<V(const Values&)> compute, std::function<void(Values&, const V&)> drive, int w)
        : stages_(size_t(depth), Known(0, w)), current_(Known(0, w)), compute_(std::move(compute)),
          drive_(std::move(drive)) {}
    void Evaluate(const Values& in, Values& out) override {
        enabled_ = in.at("clken").v != 0;
        if (in.at("aclr").v != 0) {
            for (V& stage : stages_) stage = Known(0, stage.w);
            current_ = Known(0, current_.w);
            drive_(out, current_);
            return;
        }
        current_ = compute_(in);
    }
    void Clock(Values& out) override {
        if (enabled_) {
            stages_[size_t(index_)] = current_;
            index_ = (index_ + 1) % int(stages_.size());
        }
        drive_(out, stages_[size_t(index_)]);
    }

private:
    std::vector<V> stages_;
    V current_;
    std::function<V(const Values&)> compute_;
    std::function<void(Values&, const V&)> drive_;
    int index_ = 0;
    bool enabled_ = true;
};

// The six comparison flags of the comparison module packed into a byte:
// a < b, a = b, a > b, a <= b, a != b, a >= b.
int CompareFlags(const Values& in, bool isSigned) {
    const V& a = in.at("dataa");
    const V& b = in.at("datab");
    const mpz_class x = isSigned ? Signed(a.v, a.w) : a.v, y = isSigned ? Signed(b.v, b.w) : b.v;
    return (x < y) | (x == y) << 1 | (x > y) << 2 | (x <= y) << 3 | (x != y) << 4 | (x >= y) << 5;
}
const char* const kFlagNames[] = {"alb", "aeb", "agb", "aleb", "aneb", "ageb"};
void PutFlags(Values& out, int flags) {
    for (int i = 0; i < 6; ++i) PutBit(out, kFlagNames[i], (flags >> i) & 1);
}

// ---------------------------------------------------------------------------
// The cases.

// How an input is driven.
enum class Drive {
    kAny,      // any value (the corners of numl_test::Operands among them)
    kUnknown,  // any value, some bits unknown from 32 bits up
    kRare,     // zero mostly, any value sometimes
    kMostly,   // all ones mostly, any value sometimes
    kBelow,    // a number below the case's bound
    kFlagged,  // as kUnknown, and from 32 bits up one time in four undefined, one in eight flagged Z
};

struct Case {
    std::string name;
    const char* cls;
    ParamMap params;
    std::function<std::unique_ptr<Model>()> model;
    std::map<std::string, Drive> drives;  // inputs not listed: kAny
    std::vector<std::string> unconnected;
    uint64_t bound = 0;  // kBelow
    // The widest w at which the schedule evaluates the node itself (every
    // port at most 256 bits), 0 when it never does.
    int instructionUpTo = 0;
};

std::unique_ptr<Model> Plain(std::function<void(const Values&, Values&)> f) {
    return std::make_unique<Combinational>(std::move(f));
}

V Shifted(const V& a, int n, bool left, int w) {
    return left ? V{Mod2(a.v << n, w), Mod2(a.u << n, w), 0, w} : V{a.v >> n, a.u >> n, 0, w};
}

std::vector<Case> Cases(int w) {
    std::vector<Case> cases;
    auto add = [&](const std::string& name, const char* cls, ParamMap params, std::function<std::unique_ptr<Model>()> model,
                   std::map<std::string, Drive> drives = {}, std::vector<std::string> unconnected = {},
                   uint64_t bound = 0) {
        cases.push_back(Case{name, cls, std::move(params), std::move(model), std::move(drives), std::move(unconnected), bound});
    };
    // The case added last runs as an instruction up to `w` bits.
    auto upTo = [&](int w) { cases.back().instructionUpTo = w; };
    const bool word = w <= 32;  // the classes on one 32-bit number

    // Registers, shift register, pipelines.
    add("register", "Node_DFFE", {{"width", w}}, [w] { return std::make_unique<Register>(w); },
        {{"datain", Drive::kFlagged}, {"ena", Drive::kMostly}, {"preset", Drive::kRare}, {"clear", Drive::kRare},
         {"aload", Drive::kRare}, {"adata", Drive::kFlagged}});
    upTo(256);
    add("register, data alone", "Node_DFFE", {{"width", w}}, [w] { return std::make_unique<Register>(w); },
        {{"datain", Drive::kUnknown}}, {"ena", "preset", "clear", "aload", "adata", "sclr", "sload"});
    upTo(256);
    add("register, data and enable with unknown bits", "Node_DFFE", {{"width", w}},
        [w] { return std::make_unique<Register>(w); }, {{"datain", Drive::kUnknown}, {"ena", Drive::kUnknown}},
        {"preset", "clear", "aload", "adata", "sclr", "sload"});
    upTo(256);
    add("shift register", "Node_PdcShiftTaps", {{"width", w}, {"number_of_taps", 2}, {"tap_distance", 2}},
        [w] { return std::make_unique<ShiftTaps>(w, 2, 2); }, {{"shiftin", Drive::kUnknown}, {"clken", Drive::kMostly}});
    add("pipelined word multiplexer", "Node_MuxPiped",
        {{"lpm_width", w}, {"lpm_size", 3}, {"lpm_widths", 2}, {"lpm_pipeline", 2}},
        [w] {
            return std::make_unique<Pipeline>(
                2, [w](const Values& in) { return SelectWord(in.at("data"), in.at("sel").v, w, 3); },
                [](Values& out, const V& v) { Put(out, "result", v); }, w);
        },
        {{"data", Drive::kUnknown}, {"aclr", Drive::kRare}, {"clken", Drive::kMostly}});
    for (const char* repr : {"SIGNED", "UNSIGNED"}) {
        const bool isSigned = repr[0] == 'S';
        add(std::string("pipelined comparison, ") + repr, "Node_LpmComparePiped",
            ParamMap{{"lpm_width", w}, {"lpm_pipeline", 2}}.Text("lpm_representation", repr),
            [isSigned] {
                return std::make_unique<Pipeline>(
                    2, [isSigned](const Values& in) { return Known(CompareFlags(in, isSigned), 6); },
                    [](Values& out, const V& v) { PutFlags(out, int(v.v.get_si())); }, 6);
            },
            {{"aclr", Drive::kRare}, {"clken", Drive::kMostly}});
        add(std::string("comparison, ") + repr, "Node_LpmCompare",
            ParamMap{{"lpm_width", w}}.Text("lpm_representation", repr), [isSigned] {
                return Plain([isSigned](const Values& in, Values& out) {
                    PutFlags(out, in.at("aclr").v != 0 ? 0 : CompareFlags(in, isSigned));
                });
            },
            {{"aclr", Drive::kRare}});
    }

    // Multiplexers, selectors, decoder.
    add("two-input multiplexer on 32-bit numbers", "Node_MuxSimple", {{"width", w}}, [] {
        return Plain([](const Values& in, Values& out) {
            Put(out, "dataout", Known(Low(in.at("outputselect").v != 0 ? in.at("datab") : in.at("dataa")), 32));
        });
    }, {{"dataa", Drive::kUnknown}, {"datab", Drive::kUnknown}});
    upTo(32);
    if (word) {
        add("bitwise multiplexer on numbers", "Node_MuxSmall", {{"width", w}}, [] {
            return Plain([](const Values& in, Values& out) {
                const uint32_t s = Low(in.at("outputselect"));
                Put(out, "dataout", Known((~s & Low(in.at("dataa"))) | (s & Low(in.at("datab"))), 32));
            });
        });
        upTo(32);
    }
    add("bitwise multiplexer", "Node_Mux2to1", {{"width", w}}, [] {
        return Plain([](const Values& in, Values& out) {
            V r = Choose(in.at("outputselect").v, in.at("datab"), in.at("dataa"));
            Put(out, "dataout", Known(r.v, r.w));  // value bits only
        });
    }, {{"dataa", Drive::kUnknown}, {"datab", Drive::kUnknown}});
    upTo(256);
    add("bus multiplexer", "Node_BusMux2", {{"width_a", w}, {"width_b", w + 5}, {"width_o", w}}, [] {
        return Plain([](const Values& in, Values& out) {
            Put(out, "dataout", in.at("select").v != 0 ? in.at("datab") : in.at("dataa"));
        });
    }, {{"dataa", Drive::kUnknown}, {"datab", Drive::kFlagged}});
    upTo(251);  // its second input of w + 5 bits
    add("bit picker", "Node_Mux", {{"width_data", w}, {"width_select", 7}}, [] {
        return Plain([](const Values& in, Values& out) {
            PutBit(out, "dataout", Bit(in.at("datain").v, int(in.at("select").v.get_ui())));
        });
    }, {{"select", Drive::kBelow}}, {}, uint64_t(w));
    if (word) {
        add("bit picker on a number", "Node_Mux_Sm", {{"width_data", w}, {"width_select", 7}}, [] {
            return Plain([](const Values& in, Values& out) {
                PutBit(out, "dataout", (Low(in.at("datain")) >> (in.at("select").v.get_ui() % 32)) & 1);
            });
        });
        upTo(32);
    }
    add("mask test", "Node_Selector", {{"width_data", w}, {"width_sel", w + 3}}, [] {
        return Plain([](const Values& in, Values& out) {
            PutBit(out, "out", (in.at("data").v & in.at("mask").v) != 0);
        });
    }, {{"data", Drive::kRare}, {"mask", Drive::kRare}});
    if (word) {
        add("mask test on numbers", "Node_Selector_Sm", {{"width_data", w}, {"width_sel", w}}, [] {
            return Plain([](const Values& in, Values& out) {
                PutBit(out, "out", (Low(in.at("data")) & Low(in.at("mask"))) != 0);
            });
        }, {{"data", Drive::kRare}, {"mask", Drive::kRare}});
        upTo(32);
    }
    add("decoder", "Node_Decoder", {{"width_i", 7}, {"width_o", w}}, [w] {
        return Plain([w](const Values& in, Values& out) {
            const unsigned n = unsigned(in.at("datain").v.get_ui());
            Put(out, "dataout", Known(n < unsigned(w) ? Pow2(int(n)) : mpz_class(0), w));
        });
    });
    upTo(31);
    add("word multiplexer", "Node_MuxConc", {{"lpm_width", w}, {"lpm_size", 3}, {"lpm_widths", 2}}, [w] {
        return Plain([w](const Values& in, Values& out) { Put(out, "result", SelectWord(in.at("data"), in.at("sel").v, w, 3)); });
    }, {}, {"aclr", "clken"});

    // Reductions and buffers.
    add("OR reduction", "Node_CombOr", {{"width", w}}, [] {
        return Plain([](const Values& in, Values& out) { PutBit(out, "dataout", in.at("datain").v != 0); });
    }, {{"datain", Drive::kRare}});
    upTo(256);
    add("AND reduction", "Node_CombAnd", {{"width", w}}, [w] {
        return Plain([w](const Values& in, Values& out) { PutBit(out, "dataout", in.at("datain").v == Ones(w)); });
    }, {{"datain", Drive::kMostly}});
    upTo(256);
    add("XOR reduction", "Node_CombXor", {{"width", w}}, [] {
        return Plain([](const Values& in, Values& out) {
            PutBit(out, "dataout", mpz_popcount(in.at("datain").v.get_mpz_t()) % 2 == 1);
        });
    });
    upTo(256);
    if (word) {
        add("OR reduction of a number", "Node_CombOr_Sm", {{"width", w}}, [] {
            return Plain([](const Values& in, Values& out) { PutBit(out, "dataout", Low(in.at("datain")) != 0); });
        }, {{"datain", Drive::kRare}});
        upTo(32);
        add("AND reduction of a number", "Node_CombAnd_Sm", {{"width_datain", w}}, [w] {
            return Plain([w](const Values& in, Values& out) {
                PutBit(out, "dataout", Low(in.at("datain")) == Sim::PortMask(w));
            });
        }, {{"datain", Drive::kMostly}});
        upTo(32);
        add("XOR reduction of a number", "Node_CombXor_Sm", {{"width", w}}, [] {
            return Plain([](const Values& in, Values& out) {
                PutBit(out, "dataout", __builtin_popcount(Low(in.at("datain"))) % 2 == 1);
            });
        });
        upTo(32);
    }
    add("tri-state buffer", "Node_BufTri", {{"width", w}}, [w] {
        return Plain([w](const Values& in, Values& out) {
            Put(out, "dataout", in.at("enable").v != 0 ? in.at("datain") : Known(0, w));
        });
    }, {{"datain", Drive::kUnknown}});
    add("open-drain buffer", "Node_BufDrn", {{"width", w}}, [w] {
        return Plain([w](const Values& in, Values& out) {
            const V& d = in.at("datain");
            Put(out, "dataout", d.v == 0 ? d : V{0, 0, NUML_UINTEGER::FLAG_HIGH_IMPEDANCE, w});
        });
    }, {{"datain", Drive::kRare}});

    // Arithmetic.
    auto sum = [w](bool isSigned) {
        return [w, isSigned] {
            return Plain([w, isSigned](const Values& in, Values& out) {
                const V &a = in.at("dataa"), &b = in.at("datab");
                const mpz_class t = Mod2((isSigned ? Signed(a.v, a.w) + Signed(b.v, b.w) : a.v + b.v) + in.at("cin").v, w + 1);
                Put(out, "dataout", Known(t, w));
                PutBit(out, "cout", Bit(t, w));
            });
        };
    };
    add("unsigned adder", "Node_UnsnAdd", {{"width_a", w}, {"width_b", w}, {"width_o", w}}, sum(false),
        {{"dataa", Drive::kMostly}});
    upTo(255);  // the sum of 256 bits needs one more for its carry
    add("signed adder", "Node_SignAdd", {{"width_a", w}, {"width_b", w}, {"width_o", w}}, sum(true),
        {{"dataa", Drive::kMostly}});
    upTo(31);
    if (w < 32) {
        add("adder on numbers", "Node_UnsnAdd_Sm", {{"width_a", w}, {"width_b", w}, {"width_o", w}}, [w] {
            return Plain([w](const Values& in, Values& out) {
                const uint32_t s = Low(in.at("dataa")) + Low(in.at("datab")) + Low(in.at("cin"));
                Put(out, "dataout", Known(s, 32));
                PutBit(out, "cout", (s >> w) & 1);
            });
        }, {{"dataa", Drive::kMostly}});
        upTo(31);
    }
    for (bool isSigned : {false, true}) {
        add(isSigned ? "signed adder-subtractor" : "unsigned adder-subtractor", isSigned ? "Node_SignAddSub" : "Node_UnsnAddSub",
            {{"width_a", w}, {"width_b", w - 3}, {"width_o", w}}, [isSigned] {
                return Plain([isSigned](const Values& in, Values& out) {
                    const V &a = in.at("dataa"), &b = in.at("datab");
                    const mpz_class x = isSigned ? Signed(a.v, a.w) : a.v, y = isSigned ? Signed(b.v, b.w) : b.v;
                    Put(out, "dataout", Known(Bit(in.at("flag").v, 0) ? mpz_class(x + y) : mpz_class(x - y), out.at("dataout").w));
                });
            });
        upTo(31);
    }
    for (bool isSigned : {false, true})
        for (int o : {2 * w, w}) {
            const char* cls = isSigned ? "Node_SignMul" : "Node_UnsnMul";
            add(std::string(isSigned ? "signed" : "unsigned") + " product in " + std::to_string(o) + " bits", cls,
                {{"width_a", w}, {"width_b", w - 1}, {"width_o", o}}, [isSigned] {
                    return Plain([isSigned](const Values& in, Values& out) {
                        // The signed product sign-extended into a wider output;
                        // an undefined operand makes every bit of the product
                        // unknown.
                        const V &a = in.at("dataa"), &b = in.at("datab");
                        if ((a.flags | b.flags) & NUML_UINTEGER::FLAG_UNDEFINED) {
                            Put(out, "dataout", Undefined(0, a.w + b.w));
                            return;
                        }
                        Put(out, "dataout",
                            Known(isSigned ? Signed(a.v, a.w) * Signed(b.v, b.w) : a.v * b.v, out.at("dataout").w));
                    });
                },
                {{"dataa", Drive::kFlagged}, {"datab", Drive::kFlagged}});
            upTo(isSigned ? (o == w ? 31 : 0) : (o == w ? 256 : 128));
        }
    for (bool isSigned : {false, true})
        for (bool remainder : {false, true}) {
            const char* cls = isSigned ? (remainder ? "Node_SignMod" : "Node_SignDiv")
                                       : (remainder ? "Node_UnsnMod" : "Node_UnsnDiv");
            add(std::string(isSigned ? "signed " : "unsigned ") + (remainder ? "remainder" : "quotient"), cls,
                {{"width_a", w}, {"width_b", w - 9}, {"width_o", w}}, [isSigned, remainder, w] {
                    return Plain([isSigned, remainder, w](const Values& in, Values& out) {
                        const V &a = in.at("dataa"), &b = in.at("datab");
                        const mpz_class n = isSigned ? Signed(a.v, w) : Mod2(a.v, w);
                        const mpz_class d = isSigned ? Signed(b.v, b.w) : b.v;
                        if (d == 0 || (isSigned && d == -1 && n == -mpz_class(Pow2(w - 1)))) {
                            Put(out, "dataout", Undefined(0, w));
                            return;
                        }
                        mpz_class q, r;
                        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
                        Put(out, "dataout", Known(remainder ? r : q, w));
                    });
                },
                {{"datab", Drive::kMostly}});
        }
    add("absolute value", "Node_Abs", {{"lpm_width", w}}, [w] {
        return Plain([w](const Values& in, Values& out) {
            const mpz_class x = Signed(in.at("data").v, w);
            const bool mostNegative = x == -mpz_class(Pow2(w - 1));
            Put(out, "result", Known(mostNegative ? x : abs(x), w));
            PutBit(out, "overflow", mostNegative);
        });
    }, {{"data", Drive::kMostly}});
    upTo(31);

    // Shifts, rotations, comparisons.
    for (int fill : {0, 1})
        for (int o : {w, w + 5}) {
            const int m = std::max(w, o);
            add("shift left, fill " + std::to_string(fill) + ", into " + std::to_string(o) + " bits", "Node_SHL",
                {{"width_in", w}, {"width_amount", 8}, {"width_out", o}, {"fill", fill}}, [fill, m] {
                    return Plain([fill, m](const Values& in, Values& out) {
                        const V v = Fit(in.at("datain"), m, fill == 1);
                        const int n = int(in.at("amount").v.get_ui());
                        V r = Shifted(v, std::min(n, m), true, m);
                        if (in.at("fill").v != 0) {
                            const mpz_class ones = Ones(std::min(n, m));
                            r.v |= ones;
                            r.u &= ~ones;
                        }
                        Put(out, "dataout", r);
                    });
                },
                {{"datain", Drive::kUnknown}, {"amount", Drive::kBelow}}, {}, uint64_t(m + 3));
            if (o == w) upTo(31);
            add("shift right, fill " + std::to_string(fill) + ", into " + std::to_string(o) + " bits", "Node_SHR",
                {{"width_in", w}, {"width_amount", 8}, {"width_out", o}, {"fill", fill}}, [fill, m] {
                    return Plain([fill, m](const Values& in, Values& out) {
                        const int n = std::min(int(in.at("amount").v.get_ui()), m);
                        if (fill == 1) {
                            // Arithmetic: the sign's value bit enters at the top.
                            const V v = Fit(in.at("datain"), m, true);
                            V r = Fit(Shifted(Fit(v, 2 * m, true), n, false, 2 * m), m);
                            Put(out, "dataout", r);
                            return;
                        }
                        V r = Shifted(Fit(in.at("datain"), m), n, false, m);
                        if (in.at("fill").v != 0) {
                            const mpz_class ones = Ones(m) - Ones(m - n);
                            r.v |= ones;
                            r.u &= ~ones;
                        }
                        Put(out, "dataout", r);
                    });
                },
                {{"datain", Drive::kUnknown}, {"amount", Drive::kBelow}}, {}, uint64_t(m + 3));
            if (o == w) upTo(31);
        }
    for (bool left : {true, false})
        for (int o : {w, w + 3}) {
            add(std::string(left ? "rotation left" : "rotation right") + " into " + std::to_string(o) + " bits",
                left ? "Node_ROL" : "Node_ROR",
                {{"width_in", w}, {"width_amount", 8}, {"width_out", o}}, [left, w] {
                    return Plain([left, w](const Values& in, Values& out) {
                        const V& d = in.at("datain");
                        const int a = int(in.at("amount").v.get_ui() % unsigned(w));
                        const int l = left ? a : (w - a) % w;  // a rotation left by l
                        const V r{Mod2((d.v << l) | (d.v >> (w - l)), w), Mod2((d.u << l) | (d.u >> (w - l)), w), 0, w};
                        Put(out, "dataout", r);
                    });
                },
                {{"datain", Drive::kUnknown}});
            if (o == w) upTo(31);
        }
    for (bool isSigned : {false, true}) {
        add(isSigned ? "signed less or equal" : "unsigned less or equal", isSigned ? "Node_SignCmpLE" : "Node_UnsnCmpLE",
            {{"width_a", w}, {"width_b", w + 1}}, [isSigned] {
                return Plain([isSigned](const Values& in, Values& out) {
                    const V &a = in.at("dataa"), &b = in.at("datab");
                    const mpz_class x = isSigned ? Signed(a.v, a.w) : a.v, y = isSigned ? Signed(b.v, b.w) : b.v;
                    PutBit(out, "out", in.at("equ_ok").v != 0 ? x <= y : x < y);
                });
            },
            {{"datab", Drive::kMostly}});
        upTo(31);  // its second input of w + 1 bits
    }
    return cases;
}

// A value for an input of `width` bits driven as asked.
V Draw(std::mt19937_64& g, numl_test::Operands& operands, Drive drive, int width, uint64_t bound) {
    switch (drive) {
    case Drive::kRare:
        if (g() % 4) return Known(0, width);
        break;
    case Drive::kMostly:
        if (g() % 4) return Known(Ones(width), width);
        break;
    case Drive::kBelow:
        return Known(mpz_class(std::to_string(g() % bound)), width);
    case Drive::kFlagged:
        if (width >= 32 && g() % 4 == 0) return Undefined(operands.Bits(width), width);
        if (width >= 32 && g() % 7 == 0) {
            V v = Draw(g, operands, Drive::kUnknown, width, bound);
            v.flags = NUML_UINTEGER::FLAG_HIGH_IMPEDANCE;
            return v;
        }
        [[fallthrough]];
    case Drive::kUnknown: {
        V v = Known(operands.Bits(width), width);
        if (width >= 32 && g() % 2)
            for (int i = 0; i < width; ++i)
                if (g() % 6 == 0) v.u += Pow2(i);
        return v;
    }
    case Drive::kAny:
        break;
    }
    return Known(operands.Bits(width), width);
}

// What an input port of w bits that inverts every bit reads of a value: the
// value bits inverted and the unknown bits kept, no flag; from 32 bits up an
// undefined value reads as every bit unknown over ones, undefined (as the
// exclusive-or with the port's mask of ones gives it).
V Inverted(const V& a, int w) {
    if (w >= 32 && (a.flags & NUML_UINTEGER::FLAG_UNDEFINED)) return Undefined(Ones(w), w);
    return V{Ones(w) - a.v, a.u, 0, w};
}

// One case for 60 steps: new inputs, a settle, the outputs compared; a
// clock cycle, the outputs compared again. With `instructions` the schedule
// evaluates what it can itself, else every node through its Evaluate;
// `evaluatedItself` tells whether it evaluated the case's node itself. With
// `invert` every connected input inverts what it reads.
// `fixed`, when given, answers the inputs of each step instead (by port and
// step), for `steps` steps.
using FixedInputs = std::function<V(const std::string& port, int width, int step)>;
void RunCase(const Case& c, uint64_t seed, bool instructions, bool invert, bool& evaluatedItself,
             const FixedInputs& fixed = {}, int steps = 60) {
    Sim::NodeMaker maker = Sim::FindNodeMaker(c.cls);
    ASSERT_NE(maker, nullptr);
    // A node made by the class's maker, each input fed by a design input of
    // its own (but those left unconnected).
    Sim::Manager m("widths");
    m.UseInstructions(instructions);
    ParamMap params = c.params;
    Sim::Node_Base* node = maker(m, "cell", params.Source());
    std::map<std::string, Sim::Node_Perimeter_In*> inputs;
    for (Sim::Port_Base* port : std::vector<Sim::Port_Base*>(node->inputPorts.begin(), node->inputPorts.end())) {
        const std::string& name = port->GetName();
        if (std::find(c.unconnected.begin(), c.unconnected.end(), name) != c.unconnected.end()) continue;
        uint32_t width = uint32_t(port->GetWidth());
        inputs[name] = m.NewNode<Sim::Node_Perimeter_In>("in:" + name, WidthOnly(width));
        port->SetSource(inputs[name]->GetPort("(perimeter io)"));
        if (invert) static_cast<Sim::Port_In*>(port)->SetInversion(nullptr);
    }
    Values out;
    for (const auto& [name, port] : node->portsByName)
        if (!port->IsInput()) out[name] = Known(0, port->GetWidth());
    std::unique_ptr<Model> model = c.model();
    std::mt19937_64 g(seed);
    numl_test::Operands operands(g());
    for (int step = 0; step < steps; ++step) {
        Values in;
        for (const auto& [name, input] : inputs) {
            const int width = node->GetPort(name)->GetWidth();
            auto drive = c.drives.find(name);
            const V value = fixed ? fixed(name, width, step)
                                  : Draw(g, operands, drive == c.drives.end() ? Drive::kAny : drive->second, width, c.bound);
            input->SetValue(ToNuml(value));
            in[name] = invert ? Inverted(AtPort(value, width), width) : AtPort(value, width);
        }
        m.Run(0);
        // The design inputs are evaluated through their Evaluate.
        evaluatedItself = m.GetSchedule()->WordNodes() == 1;
        model->Evaluate(in, out);
        for (const auto& [name, expected] : out)
            ASSERT_TRUE(Same(node->GetPort(name)->GetValue(), expected)) << name << " at step " << step;
        m.Run(1);
        model->Clock(out);
        for (const auto& [name, expected] : out)
            ASSERT_TRUE(Same(node->GetPort(name)->GetValue(), expected)) << name << " after the edge of step " << step;
    }
    EXPECT_TRUE(Messages().empty());
}

class NodeWidths : public NodeTest {};

TEST_F(NodeWidths, EveryClassAtTheWordLimitsAgainstAPlainEvaluation) {
    ketrel_case::Isolated([&] {
        std::set<std::string> classes;
        uint64_t seed = 161;
        for (int w : {31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 255, 256, 257})
            for (const Case& c : Cases(w)) {
                classes.insert(c.cls);
                ++seed;
                for (bool instructions : {true, false})
                    for (bool invert : {false, true}) {
                        SCOPED_TRACE(c.name + " (" + c.cls + ") at " + std::to_string(w) + " bits, " +
                                     (instructions ? "with the schedule's instructions" : "every node through its Evaluate") +
                                     (invert ? ", inputs inverted" : ""));
                        bool itself = false;
                        RunCase(c, seed, instructions, invert, itself);
                        EXPECT_EQ(itself, instructions && w <= c.instructionUpTo);
                    }
            }
        // Every class of more than one bit (the one-bit register and the latch
        // have no width to vary).
        EXPECT_EQ(classes.size(), 41u);
    });
}

// A register of 40, 64, 100 and 256 bits in state 0 whose data and enable
// both have bit 0 (and the top bit) unknown: after the edge those bits are
// unknown, on both paths, as the plain evaluation has it (an unknown AND an
// unknown is unknown, and the kept state's known 0 does not make it known);
// then an edge with every enable bit a known 0 keeps them, and one with
// every enable bit a known 1 takes known data.
TEST_F(NodeWidths, ARegisterWhoseDataAndEnableBitsAreUnknown) {
    ketrel_case::Isolated([&] {
        for (int w : {40, 64, 100, 256}) {
            const std::vector<Case> cases = Cases(w);
            const auto c = std::find_if(cases.begin(), cases.end(), [](const Case& k) {
                return k.name == "register, data and enable with unknown bits";
            });
            ASSERT_NE(c, cases.end());
            const mpz_class ends = 1 + Pow2(w - 1);  // bit 0 and the top bit
            const FixedInputs inputs = [&](const std::string& port, int width, int step) {
                EXPECT_EQ(width, w) << port;
                if (port == "datain")
                    return step < 2 ? V{Mod2(mpz_class("0xa5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5"), w) - 1, ends, 0, w}
                                    : Known(0x5a, w);
                return step == 0 ? V{Ones(w), ends, 0, w} : Known(step == 1 ? 0 : Ones(w), w);
            };
            // The plain evaluation alone: the bits read unknown after the first
            // edge and the second, known after the third.
            Register plain(w);
            Values out{{"dataout", Known(0, w)}};
            for (int step = 0; step < 3; ++step) {
                plain.Evaluate(Values{{"datain", inputs("datain", w, step)}, {"ena", inputs("ena", w, step)}}, out);
                plain.Clock(out);
                EXPECT_EQ(out.at("dataout").u, step < 2 ? ends : mpz_class(0)) << w << " bits, edge " << step;
            }
            EXPECT_EQ(out.at("dataout").v, 0x5a);
            for (bool instructions : {true, false}) {
                SCOPED_TRACE(std::to_string(w) + " bits, " +
                             (instructions ? "with the schedule's instructions" : "every node through its Evaluate"));
                bool itself = false;
                RunCase(*c, 0, instructions, false, itself, inputs, 3);
                EXPECT_EQ(itself, instructions);
            }
        }
    });
}

// The raw words of a value: value bits (those under unknown bits too),
// unknown bits and flags.
std::string Raw(const NUML_UINTEGER& v) {
    std::string text = "width " + std::to_string(v.get_width()) + " flags " + std::to_string(v.get_flags());
    for (int i = v.num_words() - 1; i >= 0; --i)
        text += " " + std::to_string(v.word(i)) + "/" + std::to_string(v.unknown_word(i));
    return text;
}

// The wiring nodes the builder adds, downshifters and adapters, at the same
// widths: random ones over design inputs of 1 to 257 bits whose values carry
// unknown bits and flags, read plainly or inverted, for 40 settles each.
// Every output is compared with a plain evaluation on GMP integers (the bits
// it knows, its unknown bits and flags), and, word for word, between the run
// with the schedule's instructions and the run through every Evaluate, which
// must agree on the value bits under unknown bits too (the adders downstream
// add them).
TEST_F(NodeWidths, DownshiftersAndAdaptersAgainstAPlainEvaluation) {
    ketrel_case::Isolated([&] {
        static const int kWidths[] = {1, 7, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 200, 255, 256, 257};
        std::mt19937_64 g(1612);
        numl_test::Operands operands(g());
        auto width = [&] { return kWidths[g() % std::size(kWidths)]; };
        for (int trial = 0; trial < 120; ++trial) {
            struct Range {
                int input, sourceLow, destLow, width;
                bool invert;
            };
            // The node: a downshifter of its input's width, or an adapter of
            // one to four ranges side by side.
            const bool shifter = trial % 3 == 0;
            const int outWidth = width();
            std::vector<int> inputWidths;
            std::vector<Range> ranges;
            int shift = 0;
            bool shifterInverts = false;
            if (shifter) {
                inputWidths.push_back(outWidth);
                shift = int(g() % uint64_t(outWidth + 3));
                shifterInverts = g() % 3 == 0;
            } else {
                for (int dest = int(g() % uint64_t(std::min(outWidth, 4))); dest < outWidth && ranges.size() < 4;) {
                    const int w = 1 + int(g() % uint64_t(std::min(outWidth - dest, g() % 2 ? 40 : 140)));
                    const int low = g() % 2 ? int(g() % 40) : 0;
                    inputWidths.push_back(std::max(low + w, width()));
                    ranges.push_back(Range{int(inputWidths.size()) - 1, low, dest, w, g() % 4 == 0});
                    dest += w + int(g() % 3);
                }
            }
            SCOPED_TRACE("trial " + std::to_string(trial) + (shifter ? ", a downshifter" : ", an adapter") + " of " +
                         std::to_string(outWidth) + " bits");
            std::vector<V> values(inputWidths.size());
            std::vector<std::vector<NUML_UINTEGER>> outputs(2);
            for (bool instructions : {true, false}) {
                Sim::Manager m("wiring");
                m.UseInstructions(instructions);
                std::vector<Sim::Node_Perimeter_In*> inputs;
                for (size_t i = 0; i < inputWidths.size(); ++i) {
                    uint32_t w = uint32_t(inputWidths[i]);
                    inputs.push_back(m.NewNode<Sim::Node_Perimeter_In>("in" + std::to_string(i), WidthOnly(w)));
                }
                Sim::Port_Base* out = nullptr;
                if (shifter) {
                    uint32_t w = uint32_t(outWidth);
                    auto* node = m.NewNode<Sim::Node_Downshifter>("shift", WidthOnly(w));
                    node->shift = uint16_t(shift);
                    auto* from = static_cast<Sim::Port_In*>(node->GetPort("from"));
                    from->SetSource(inputs[0]->OutputPort());
                    if (shifterInverts) from->SetInversion(nullptr);
                    out = node->GetPort("to");
                } else {
                    auto* node = m.NewNode<Sim::Node_Adapter>("adapter", ParamSource());
                    node->SetSize(int(ranges.size()), outWidth);
                    for (const Range& r : ranges)
                        node->DefineInput(r.sourceLow, r.destLow, r.width, inputs[size_t(r.input)]->OutputPort(),
                                          r.invert);
                    out = node->OutputPort();
                }
                std::mt19937_64 steps{uint64_t(trial)};
                numl_test::Operands stepOperands(steps());
                for (int step = 0; step < 40; ++step) {
                    for (size_t i = 0; i < inputs.size(); ++i) {
                        values[i] = Draw(steps, stepOperands, Drive::kFlagged, inputWidths[i], 0);
                        inputs[i]->SetValue(ToNuml(values[i]));
                    }
                    m.Run(0);
                    // What the node's input ports read, and the plain result.
                    V expected;
                    if (shifter) {
                        V a = AtPort(values[0], outWidth);
                        if (shifterInverts) a = Inverted(a, outWidth);
                        expected = a;
                        expected.v = shift >= outWidth ? 0 : mpz_class(a.v >> unsigned(shift));
                        expected.u = shift >= outWidth ? 0 : mpz_class(a.u >> unsigned(shift));
                    } else {
                        expected = Known(0, outWidth);
                        for (const Range& r : ranges) {
                            const int portWidth = r.sourceLow + r.width;
                            V a = AtPort(values[size_t(r.input)], portWidth);
                            if (r.invert) a = Inverted(a, portWidth);
                            // ORed in, a part's value bits under unknown ones
                            // are zero (an output below 32 bits shows them).
                            const V part = Fit(Shifted(a, r.sourceLow, false, portWidth), r.width);
                            expected.v += mpz_class(part.v & ~part.u) << unsigned(r.destLow);
                            expected.u += part.u << unsigned(r.destLow);
                            expected.flags |= a.flags;
                        }
                        expected = Fit(expected, outWidth);
                    }
                    const NUML_UINTEGER& got = out->GetValue();
                    ASSERT_TRUE(Same(got, expected)) << "step " << step << (instructions ? ", with instructions" : "");
                    if (instructions) outputs[0].push_back(got);
                    else outputs[1].push_back(got);
                }
                // Its ports of at most 256 bits: the schedule's own.
                bool fits = outWidth <= 256;
                for (const Range& r : ranges) fits = fits && r.sourceLow + r.width <= 256;
                EXPECT_EQ(m.GetSchedule()->WordNodes(), instructions && fits ? 1u : 0u);
                EXPECT_TRUE(Messages().empty());
            }
            for (size_t step = 0; step < outputs[0].size(); ++step)
                ASSERT_EQ(Raw(outputs[0][step]), Raw(outputs[1][step])) << "step " << step;
        }
    });
}

} // namespace
} // namespace node_widths_test
