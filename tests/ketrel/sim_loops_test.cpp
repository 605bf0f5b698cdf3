// Combinational loops beside the rest of a design: which nodes a loop holds
// (a cell reading its own output, two cells reading each other, rings), each
// loop settled under a limit of its own n * n + 100 evaluations for its own
// n nodes, the report naming only the nodes of the loop, and the logic
// outside an oscillating loop settled in order as if the loop were not there
// (checked against plain models written here); a loop cut off while it
// oscillated settled again once it can, every cell of it evaluated again
// (rings and loops longer than 64 and 128 cells, against plain models), and
// a loop given a wrong limit stopped by the guard with an internal error.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "isolated_case.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_primitives.h"
#include "ketrel/voparser.h"
#include "ostrel_test_paths.h"
#include "scratch_dir.h"
#include "test_nodes.h"

using namespace ketrel_test;

// Named, so that the helpers stay apart from other tests' in a unity build.
namespace loops_test {
namespace {

class Loops : public ::testing::Test {
protected:
    void SetUp() override { Sim::MessageList::Instance().Clear(); }
    void TearDown() override { Sim::MessageList::Instance().Clear(); }
};

Sim::Node_Perimeter_In* Input(Sim::Manager& m, const std::string& name, int width = 1) {
    return CreateWithWidth<Sim::Node_Perimeter_In>(m, name, width);
}

Sim::Node_Perimeter_Out* Output(Sim::Manager& m, const std::string& name, int width = 1) {
    return CreateWithWidth<Sim::Node_Perimeter_Out>(m, name, width);
}

const std::string kListPrefix = "0:The following nodes may be unstable:  ";

// The names of the report's list, when the messages are the three of a first
// report; else a failure.
std::vector<std::string> ReportedNames(const std::vector<std::string>& messages) {
    std::string all;
    for (const std::string& m : messages) all += "\n  " + m;
    EXPECT_EQ(messages.size(), 3u) << all;
    if (messages.size() != 3u) return {};
    EXPECT_EQ(messages[0],
              "2:Design may contain an unstable concurrent logic loop; nodes did not converge to stable values within "
              "reasonable time.");
    EXPECT_EQ(messages[1], "0:Simulation speed and results may be affected. This warning will only be displayed once.");
    EXPECT_EQ(messages[2].compare(0, kListPrefix.size(), kListPrefix), 0) << messages[2];
    std::istringstream list(messages[2].substr(kListPrefix.size()));
    std::vector<std::string> names;
    for (std::string name; list >> name;) names.push_back(name);
    return names;
}

// The names of the nodes the schedule holds in loops.
std::set<std::string> LoopMembers(const Sim::Schedule& s) {
    std::set<std::string> names;
    for (size_t p = 0; p < s.Positions(); ++p)
        if (s.InLoop(p)) names.insert(s.NodeAt(p)->GetName());
    return names;
}

// A loop of test gates closed through its first one, l1 = NAND(en, last):
// `inversions` of its `cells` gates invert (NAND of one signal twice), the
// others are buffers. An odd count of inversions oscillates while "en" is 1.
struct GateLoop {
    GateLoop(Sim::Manager& m, const std::string& prefix, int cells, int inversions) {
        en = Input(m, prefix + "en");
        for (int i = 0; i < cells; ++i) {
            const std::string name = prefix + std::to_string(i + 1);
            if (i == 0 || i < inversions) {
                Nand* g = m.NewNode<Nand>(name, ParamSource());
                gates.push_back(g);
                outputs.push_back(g->y);
                inputs.push_back({g->a, g->b});
            } else {
                Buffer* g = m.NewNode<Buffer>(name, ParamSource());
                gates.push_back(g);
                outputs.push_back(g->y);
                inputs.push_back({g->a, g->a});
            }
            names.insert(name);
        }
        inputs[0][0]->SetSource(en->OutputPort());
        inputs[0][1]->SetSource(outputs.back());
        for (int i = 1; i < cells; ++i)
            for (Sim::Port_In* in : inputs[size_t(i)]) in->SetSource(outputs[size_t(i) - 1]);
    }
    // Evaluations of the NAND gates of the loop (buffers do not count theirs).
    int Evaluations() const {
        int n = 0;
        for (Sim::Node_Base* g : gates)
            if (auto* nand = dynamic_cast<Nand*>(g)) n += nand->evaluations;
        return n;
    }

    Sim::Node_Perimeter_In* en;
    std::vector<Sim::Node_Base*> gates;
    std::vector<Sim::Port_Out*> outputs;
    std::vector<std::vector<Sim::Port_In*>> inputs;
    std::set<std::string> names;
};

// Five inverting gates from design input "a" to design output "q", and a
// chain of `buffers` buffers after them (so that the design holds many more
// nodes than the loop): none reads a loop.
struct Chain {
    Chain(Sim::Manager& m, int buffers) {
        a = Input(m, "a");
        Sim::Port_Out* previous = a->OutputPort();
        for (int i = 0; i < 5; ++i) {
            Nand* g = m.NewNode<Nand>("inv" + std::to_string(i + 1), ParamSource());
            g->a->SetSource(previous);
            g->b->SetSource(previous);
            previous = g->y;
            names.insert(g->GetName());
        }
        q = Output(m, "q");
        q->InputPort()->SetSource(previous);
        for (int i = 0; i < buffers; ++i) {
            Buffer* b = m.NewNode<Buffer>("buf" + std::to_string(i), ParamSource());
            b->a->SetSource(previous);
            previous = b->y;
            names.insert(b->GetName());
        }
        end = Output(m, "end");
        end->InputPort()->SetSource(previous);
    }

    Sim::Node_Perimeter_In* a;
    Sim::Node_Perimeter_Out* q;
    Sim::Node_Perimeter_Out* end;
    std::set<std::string> names;
};

// A loop of one cell (a gate reading its own output) and of two (two gates
// reading each other), stable and oscillating, beside a chain: each counts
// as a loop of its own cells with the limit of its own count, an oscillating
// one is reported after n * n + 101 evaluations naming only its cells, a
// stable one settles without a message, and the chain is right either way.
TEST_F(Loops, LoopsOfOneAndTwoCellsAreLoopsOfTheirOwnLimit) {
    ketrel_case::Isolated([&] {
        struct Case {
            const char* name;
            int cells, inversions;
            bool enabled, oscillates;
        };
        const Case cases[] = {
            {"a gate reading itself, enabled", 1, 1, true, true},
            {"a gate reading itself, disabled", 1, 1, false, false},
            {"a gate and a buffer", 2, 1, true, true},
            {"two inverting gates", 2, 2, true, false},
            {"a ring of three", 3, 3, true, true},
            {"a ring of five, one a buffer", 5, 4, true, false},
            {"a ring of seven", 7, 7, true, true},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            Sim::Manager m("design");
            Chain chain(m, 300);
            GateLoop loop(m, "l", k.cells, k.inversions);
            loop.en->SetValue64(k.enabled);
            chain.a->SetValue64(1);
            m.Run(0);
            const Sim::Schedule& s = *m.GetSchedule();
            EXPECT_EQ(s.LoopNodes(), size_t(k.cells));
            EXPECT_EQ(LoopMembers(s), loop.names);
            ASSERT_EQ(s.Loops().size(), 1u);
            EXPECT_EQ(s.Loops()[0].end - s.Loops()[0].begin, uint32_t(k.cells));
            EXPECT_EQ(s.Loops()[0].limit, k.cells * k.cells + 100);
            const std::vector<std::string> messages = TakeMessages();
            if (k.oscillates) {
                // The first settle: every other node once, the loop n * n + 101 times.
                EXPECT_EQ(s.lastSettleEvaluations,
                          s.allNodes.size() - size_t(k.cells) + size_t(k.cells * k.cells + 101));
                for (const std::string& name : ReportedNames(messages)) EXPECT_EQ(loop.names.count(name), 1u) << name;
            } else {
                EXPECT_TRUE(messages.empty()) << messages.front();
                EXPECT_LE(loop.Evaluations(), 2 * k.cells);
            }
            EXPECT_EQ(chain.q->ReadValue64(), 0u);
            EXPECT_EQ(chain.end->ReadValue64(), 0u);
            for (int cycle = 0; cycle < 4; ++cycle) {
                chain.a->SetValue64(uint64_t(cycle % 2));
                loop.en->SetValue64(k.enabled && cycle % 2 == 0 ? 0 : uint64_t(k.enabled));
                m.Run(1);
                EXPECT_EQ(chain.q->ReadValue64(), uint64_t(1 - cycle % 2)) << cycle;
                EXPECT_EQ(chain.end->ReadValue64(), uint64_t(1 - cycle % 2)) << cycle;
            }
            EXPECT_TRUE(TakeMessages().empty());
        }
    });
}

// An oscillating ring beside the chain, disturbed in every other cycle: the
// first disturbed settle takes the loop's limit and the chain's own
// evaluations, whatever the chain's length; a later one at most that (the
// ring was left where the cut found it, and may settle from there); the
// report comes once and names only nodes of the ring.
TEST_F(Loops, TheLimitAndTheReportAreTheLoops) {
    ketrel_case::Isolated([&] {
        for (int buffers : {0, 50, 2000}) {
            SCOPED_TRACE(std::to_string(buffers) + " buffers");
            Sim::Manager m("design");
            GateLoop ring(m, "g", 3, 3);
            Chain chain(m, buffers);
            ring.en->SetValue64(0);
            chain.a->SetValue64(0);
            m.Run(0);
            EXPECT_TRUE(TakeMessages().empty());
            const Sim::Schedule& s = *m.GetSchedule();
            const int n = int(s.allNodes.size());
            EXPECT_EQ(s.settleLimit, n * n + 100);
            uint64_t a = 0;
            for (int cycle = 0; cycle < 6; ++cycle) {
                const int before = ring.Evaluations();
                const bool disturbed = cycle % 2 == 0;
                ring.en->SetValue64(disturbed);
                const uint64_t next = cycle % 3 == 0;
                chain.a->SetValue64(next);
                m.Run(0);
                if (disturbed) {
                    // The loop: 3 * 3 + 101; the enable; when "a" changed, "a",
                    // the five inverters, the buffers and the two outputs.
                    const int loop = ring.Evaluations() - before;
                    if (cycle == 0)
                        EXPECT_EQ(loop, 3 * 3 + 101);
                    else
                        EXPECT_LE(loop, 3 * 3 + 101) << cycle;
                    const uint64_t chainChanged = next != a ? 1u + 5u + uint64_t(buffers) + 2u : 0u;
                    EXPECT_EQ(s.lastSettleEvaluations, uint64_t(loop) + 1u + chainChanged) << cycle;
                }
                a = next;
                EXPECT_EQ(chain.q->ReadValue64(), uint64_t(cycle % 3 != 0)) << cycle;
                EXPECT_EQ(chain.end->ReadValue64(), uint64_t(cycle % 3 != 0)) << cycle;
                const std::vector<std::string> messages = TakeMessages();
                if (cycle == 0) {
                    const std::vector<std::string> names = ReportedNames(messages);
                    EXPECT_FALSE(names.empty());
                    for (const std::string& name : names) EXPECT_EQ(ring.names.count(name), 1u) << name;
                } else {
                    EXPECT_TRUE(messages.empty()) << cycle;
                }
                m.Run(1);
            }
            EXPECT_TRUE(s.warned);
        }
    });
}

// Two loops, each with its own limit: a ring of three and a ring of five, the
// second disturbed after the first was reported (the report's messages come
// once; the second loop is cut off silently at its own limit).
TEST_F(Loops, EachLoopHasItsOwnLimit) {
    ketrel_case::Isolated([&] {
        Sim::Manager m("design");
        GateLoop small(m, "s", 3, 3), large(m, "l", 5, 5);
        small.en->SetValue64(0);
        large.en->SetValue64(0);
        m.Run(0);
        const Sim::Schedule& s = *m.GetSchedule();
        ASSERT_EQ(s.Loops().size(), 2u);
        EXPECT_EQ(s.LoopNodes(), 8u);
        int before = small.Evaluations();
        small.en->SetValue64(1);
        m.Run(0);
        EXPECT_EQ(small.Evaluations() - before, 3 * 3 + 101);
        EXPECT_EQ(ReportedNames(TakeMessages()).empty(), false);
        before = large.Evaluations();
        const int smallBefore = small.Evaluations();
        large.en->SetValue64(1);
        m.Run(0);
        EXPECT_EQ(large.Evaluations() - before, 5 * 5 + 101);
        EXPECT_EQ(small.Evaluations(), smallBefore);
        EXPECT_TRUE(TakeMessages().empty());
        // Both oscillating from the first settle, in a manager of their own:
        // each takes its own limit, every other node one evaluation.
        Sim::Manager both("design");
        GateLoop three(both, "s", 3, 3), five(both, "l", 5, 5);
        three.en->SetValue64(1);
        five.en->SetValue64(1);
        both.Run(0);
        EXPECT_EQ(three.Evaluations(), 3 * 3 + 101);
        EXPECT_EQ(five.Evaluations(), 5 * 5 + 101);
        EXPECT_EQ(both.GetSchedule()->lastSettleEvaluations, uint64_t(3 * 3 + 101 + 5 * 5 + 101 + 3));
        EXPECT_EQ(ReportedNames(TakeMessages()).empty(), false);
        EXPECT_TRUE(TakeMessages().empty());
    });
}

// The cells of the simulator: a chain of 16-bit adders closed through a
// 16-bit register (s0 = q + x0, s_k = s_(k-1) + x_(k mod 4), the register
// loads the last sum), beside a ring of three adders that never settles
// (r0 = y + r2 + 1, r1 = r0, r2 = r1 with y odd and below 2^15), against a plain model, every
// cycle. The ring reads its own input only, which changes every cycle.
TEST_F(Loops, AnAdderChainThroughARegisterBesideAnAddingRing) {
    ketrel_case::Isolated([&] {
        constexpr int kAdders = 300, kCycles = 40;
        Sim::Manager m("design");
        auto make = [&m](const char* cls, const std::string& name, int width) {
            uint32_t w = uint32_t(width);
            return Sim::FindNodeMaker(cls)(m, name, WidthSource(w));
        };
        auto port = [](Sim::Node_Base* node, const char* name) { return node->GetPort(name); };
        Sim::Node_Perimeter_In* x[4];
        for (int i = 0; i < 4; ++i) x[i] = Input(m, "x" + std::to_string(i), 16);
        Sim::Node_Perimeter_In* y = Input(m, "y", 16);
        Sim::Node_Base* reg = make("Node_DFFE", "q", 16);
        std::vector<Sim::Node_Base*> adders;
        for (int k = 0; k < kAdders; ++k) {
            Sim::Node_Base* add = make("Node_UnsnAdd", "s" + std::to_string(k), 16);
            port(add, "dataa")->SetSource(k ? port(adders.back(), "dataout") : port(reg, "dataout"));
            port(add, "datab")->SetSource(x[k % 4]->OutputPort());
            adders.push_back(add);
        }
        port(reg, "datain")->SetSource(port(adders.back(), "dataout"));
        Sim::Node_Perimeter_Out* sum = Output(m, "sum", 16);
        sum->InputPort()->SetSource(port(adders.back(), "dataout"));
        Sim::Node_Base* ring[3];
        for (int i = 0; i < 3; ++i) ring[i] = make("Node_UnsnAdd", "r" + std::to_string(i), 16);
        port(ring[0], "dataa")->SetSource(y->OutputPort());
        port(ring[0], "datab")->SetSource(port(ring[2], "dataout"));
        port(ring[0], "cin")->SetSource(Sim::Node_Constant_Sngl::Instance().OnePort());
        for (int i = 1; i < 3; ++i) {
            port(ring[i], "dataa")->SetSource(port(ring[i - 1], "dataout"));
            port(ring[i], "datab")->SetSource(Sim::Node_Constant_Sngl::Instance().ZeroPort());
        }

        std::mt19937_64 g(161);
        uint32_t q = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            uint32_t in[4];
            for (int i = 0; i < 4; ++i) {
                in[i] = uint32_t(g()) & 0xFFFF;
                x[i]->SetValue64(in[i]);
            }
            y->SetValue64((uint32_t(g()) & 0x7FFE) | 1u);
            m.Run(0);
            uint32_t s = q;
            for (int k = 0; k < kAdders; ++k) s = (s + in[k % 4]) & 0xFFFF;
            ASSERT_EQ(sum->ReadValue64(), s) << "cycle " << cycle;
            ASSERT_EQ(port(reg, "dataout")->GetInt(), q) << "cycle " << cycle;
            m.Run(1);
            q = s;
            ASSERT_EQ(port(reg, "dataout")->GetInt(), q) << "cycle " << cycle;
        }
        const Sim::Schedule& s = *m.GetSchedule();
        EXPECT_EQ(LoopMembers(s), (std::set<std::string>{"r0", "r1", "r2"}));
        const std::vector<std::string> names = ReportedNames(TakeMessages());
        EXPECT_FALSE(names.empty());
        for (const std::string& name : names) EXPECT_TRUE(name == "r0" || name == "r1" || name == "r2") << name;
    });
}

// ------------------------------------------------------------------------
// Loops of real one-bit cells from netlist text, each also written as a
// plain model here: AND gates of literals (a wire or a design input, "~"
// before it for its inversion) and two-input multiplexers. Every cell's
// output is a wire of its own; the bus output o holds them all, o[k] the
// k-th cell's.

struct Cell {
    std::string out;
    // An AND gate's literals; a multiplexer's dataa, datab and select
    // (dataout = select ? datab : dataa).
    std::vector<std::string> in;
    bool mux = false;
};

struct Cells {
    std::vector<std::string> inputs;
    std::vector<Cell> cells;
    // Further one-bit design outputs, each reading a wire.
    std::vector<std::pair<std::string, std::string>> outputs;

    std::string Netlist() const {
        std::ostringstream t;
        t << "module loop (";
        for (const std::string& in : inputs) t << in << ", ";
        for (const auto& [name, wire] : outputs) t << name << ", ";
        t << "o);\n";
        for (const std::string& in : inputs) t << "input " << in << ";\n";
        for (const auto& [name, wire] : outputs) t << "output " << name << ";\n";
        t << "output [" << cells.size() - 1 << ":0] o;\n";
        for (const Cell& c : cells) t << "wire " << c.out << ";\n";
        for (size_t k = 0; k < cells.size(); ++k) {
            const Cell& c = cells[k];
            const std::string name = "c" + std::to_string(k);
            if (c.mux) {
                t << "ket_mux2 " << name << " (.dataa(" << c.in[0] << "), .datab(" << c.in[1] << "), .outputselect("
                  << c.in[2] << "), .dataout(" << c.out << "));\n";
                continue;
            }
            t << "ket_and " << name << " (.datain({";
            for (size_t i = 0; i < c.in.size(); ++i) t << (i ? ", " : "") << c.in[i];
            t << "}), .dataout(" << c.out << "));\ndefparam " << name << ".width_datain = " << c.in.size() << ";\n";
        }
        t << "assign ";
        for (const auto& [name, wire] : outputs) t << name << " = " << wire << ", ";
        t << "o = {";
        for (size_t k = cells.size(); k-- > 0;) t << cells[k].out << (k ? ", " : "");
        t << "};\nendmodule\n";
        return t.str();
    }

    // The plain model: the cells evaluated in order, from the values the
    // wires hold, until a whole pass changes none; nothing when 2n + 2
    // passes do not get there (the loop oscillates).
    std::optional<std::vector<int>> Settled(std::vector<int> wires, const std::map<std::string, int>& values) const {
        std::map<std::string, size_t> at;
        for (size_t k = 0; k < cells.size(); ++k) at[cells[k].out] = k;
        // Each literal as the position of its wire (the inputs' values
        // after the wires) and whether it is inverted.
        const size_t n = cells.size();
        for (size_t k = 0; k < inputs.size(); ++k) at[inputs[k]] = n + k;
        std::vector<int> state = wires;
        for (const std::string& in : inputs) state.push_back(values.at(in));
        std::vector<std::vector<std::pair<size_t, bool>>> literals;
        for (const Cell& c : cells) {
            literals.emplace_back();
            for (const std::string& text : c.in) {
                const bool inverted = text[0] == '~';
                literals.back().emplace_back(at.at(inverted ? text.substr(1) : text), inverted);
            }
        }
        auto read = [&](const std::pair<size_t, bool>& l) { return l.second ? 1 - state[l.first] : state[l.first]; };
        for (size_t pass = 0; pass < 2 * n + 2; ++pass) {
            bool changed = false;
            for (size_t k = 0; k < n; ++k) {
                const std::vector<std::pair<size_t, bool>>& in = literals[k];
                int next = 1;
                if (cells[k].mux) {
                    next = read(in[2]) ? read(in[1]) : read(in[0]);
                } else {
                    for (const auto& l : in) next &= read(l);
                }
                changed |= next != state[k];
                state[k] = next;
            }
            if (!changed) return std::vector<int>(state.begin(), state.begin() + std::ptrdiff_t(n));
        }
        return std::nullopt;
    }
};

// The netlist text parsed with the project's map and built into `m`; an
// empty answer, or what went wrong.
std::string BuildText(const std::string& text, Sim::Manager& m) {
    const ostrel_test::ScratchDir scratch("ketrel_loops");
    const std::string path = (scratch.path() / "ring.vo").string();
    std::ofstream(path) << text;
    KDB::Netlist netlist;
    bool copied = false;
    VoParser parser(path, ostrel_test::buildDir() + "/ketrel/KetrelCMap.xml", &netlist, copied);
    if (!copied || parser.Parse() != 1) return "the parse failed: " + parser.GetErrorText();
    if (Sim::BuildFromDatabase(netlist, m)) return "an operator code has no class";
    std::string posted;
    for (const std::string& text : TakeMessages())
        if (text[0] >= '2') posted += text + "\n";
    return posted;
}

// The wires of the cells as the bus output o holds them.
std::vector<int> Wires(Sim::Manager& m, size_t cells) {
    auto* o = dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("o"));
    std::vector<int> wires(cells, 0);
    if (!o) {
        ADD_FAILURE() << "no output o";
        return wires;
    }
    const NUML_UINTEGER bus = o->ReadValue();
    for (size_t k = 0; k < cells; ++k) wires[k] = int((bus.word(int(k / 32)) >> (k % 32)) & 1u);
    return wires;
}

Sim::Node_Perimeter_In* InputNode(Sim::Manager& m, const std::string& name) {
    return dynamic_cast<Sim::Node_Perimeter_In*>(m.FindNode(name));
}

Sim::Node_Perimeter_Out* OutputNode(Sim::Manager& m, const std::string& name) {
    return dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode(name));
}

// A ring of n cells: w[k] read inverted by cell k + 1 (and w[n-1] by cell
// 0); the cell `entry` is an AND gate that also reads a (AND(~w[entry-1],
// a)), every other a one-input AND gate of its inverted input. q =
// w[entry-1], p = w[entry]. An odd n oscillates while a is 1.
Cells Ring(int n, int entry) {
    Cells ring;
    ring.inputs = {"a"};
    for (int k = 0; k < n; ++k) {
        Cell c{"w" + std::to_string(k), {"~w" + std::to_string((k + n - 1) % n)}};
        if (k == entry) c.in.push_back("a");
        ring.cells.push_back(c);
    }
    ring.outputs = {{"q", "w" + std::to_string((entry + n - 1) % n)}, {"p", "w" + std::to_string(entry)}};
    return ring;
}

// The ring oscillates while a = 1 and is cut off at its limit (reported
// once); every settle in which a falls to 0 must bring it to its stable state,
// on every wire, on both evaluation paths, and a settle that changes none of
// its inputs leaves a cut ring alone. Rings longer than one and than two
// words of the queue (64 and 128 nodes), entered in their first cell and
// further on.
TEST_F(Loops, ARingCutOffWhileItOscillatedSettlesOnceItsInputLetsIt) {
    ketrel_case::Isolated([&] {
        struct Row {
            int cells, entry;
        };
        const Row rows[] = {{3, 0},   {5, 0},   {7, 0},   {9, 0},    {11, 0},   {21, 0},    {21, 13},   {65, 0},
                            {65, 62}, {65, 64}, {67, 40}, {129, 0}, {129, 70}, {131, 100}, {131, 130}, {201, 150}};
        const int sequence[] = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0};
        for (const Row& row : rows)
            for (bool instructions : {true, false}) {
                const int n = row.cells;
                SCOPED_TRACE(std::to_string(n) + " cells entered at " + std::to_string(row.entry) + ", " +
                             (instructions ? "instructions" : "Evaluate"));
                const Cells ring = Ring(n, row.entry);
                Sim::Manager m("ring");
                m.UseInstructions(instructions);
                ASSERT_EQ(BuildText(ring.Netlist(), m), "");
                Sim::Node_Perimeter_In* a = InputNode(m, "a");
                Sim::Node_Perimeter_Out *q = OutputNode(m, "q"), *p = OutputNode(m, "p");
                ASSERT_TRUE(a && q && p);
                int cuts = 0;
                for (size_t step = 0; step < std::size(sequence); ++step) {
                    const int value = sequence[step];
                    SCOPED_TRACE("step " + std::to_string(step) + ", a = " + std::to_string(value));
                    a->SetValue64(uint64_t(value));
                    m.Run(step % 2 ? 1 : 0);
                    const Sim::Schedule& s = *m.GetSchedule();
                    ASSERT_EQ(s.Loops().size(), 1u);
                    const std::vector<int> wires = Wires(m, size_t(n));
                    const std::optional<std::vector<int>> settled = ring.Settled(wires, {{"a", value}});
                    if (value == 0) {
                        ASSERT_TRUE(settled.has_value());
                        EXPECT_EQ(wires, *settled);
                        EXPECT_EQ(q->ReadValue64(), uint64_t((n - 1) % 2));
                        EXPECT_EQ(p->ReadValue64(), 0u);
                        EXPECT_FALSE(s.Loops()[0].cut);
                    } else {
                        // An odd ring of inversions: the plain model oscillates too.
                        EXPECT_FALSE(settled.has_value());
                        EXPECT_TRUE(s.Loops()[0].cut);
                        ++cuts;
                        // Nothing changed: the cut ring is left alone.
                        m.Run(0);
                        EXPECT_LT(m.GetSchedule()->lastSettleEvaluations, uint64_t(n));
                        EXPECT_TRUE(s.Loops()[0].cut);
                    }
                    EXPECT_EQ(q->ReadValue64(), uint64_t(wires[size_t((row.entry + n - 1) % n)]));
                    EXPECT_EQ(p->ReadValue64(), uint64_t(wires[size_t(row.entry)]));
                    const std::vector<std::string> messages = TakeMessages();
                    if (step == 0) {
                        const std::set<std::string> members = LoopMembers(s);
                        for (const std::string& name : ReportedNames(messages))
                            EXPECT_EQ(members.count(name), 1u) << name;
                    } else {
                        std::string all;
                        for (const std::string& text : messages) all += "\n  " + text;
                        EXPECT_TRUE(messages.empty()) << all;
                    }
                }
                EXPECT_EQ(cuts, 5);
                EXPECT_EQ(m.GetSchedule()->stoppedSettles, 0u);
            }
    });
}

// A loop cut off while many of its cells wait for their evaluation, so that
// they hold values that do not follow from their inputs: a ring of `ring`
// inverters r0 ... (an even number) closed through h = AND(~r_last, ~p_last)
// and the multiplexer m = a ? h : c, so that it inverts an odd number of
// times and oscillates while a is 1; `fan` buffers f of r0 after the ring's
// cells (each waits while a change runs through the ring's cells before
// it); z = AND(b, f...) with b = 0 and a chain of `pads` buffers p of z, read
// by h (keeping the buffers in the loop without changing its values).
Cells Fan(int ring, int fan, int pads) {
    Cells loop;
    loop.inputs = {"a", "b", "c"};
    for (int k = 0; k < ring; ++k)
        loop.cells.push_back({"r" + std::to_string(k), {k ? "~r" + std::to_string(k - 1) : "~m"}});
    Cell all{"z", {"b"}};
    for (int k = 0; k < fan; ++k) {
        loop.cells.push_back({"f" + std::to_string(k), {"r0"}});
        all.in.push_back("f" + std::to_string(k));
    }
    loop.cells.push_back(all);
    for (int k = 0; k < pads; ++k)
        loop.cells.push_back({"p" + std::to_string(k), {k ? "p" + std::to_string(k - 1) : "z"}});
    loop.cells.push_back({"h", {"~r" + std::to_string(ring - 1), pads ? "~p" + std::to_string(pads - 1) : "~z"}});
    loop.cells.push_back({"m", {"c", "h", "a"}, true});
    return loop;
}

// The loop above, cut off while it oscillated, is settled again by a = 0
// with c set to the value m held when the loop was cut: m, the cell the
// change enters, keeps its value, so nothing changes unless the loop's
// cells are all evaluated again, from the first one on, and every cell must
// come out as the plain model settles it. In loops of more than 64 and of
// more than 128 cells, m well after the first 64, on both evaluation paths.
TEST_F(Loops, ALoopCutOffMidwayIsSettledAgainFromItsFirstCell) {
    ketrel_case::Isolated([&] {
        struct Row {
            int ring, fan, pads;
        };
        // Loops of 108 to 183 cells.
        const Row rows[] = {{40, 20, 46}, {40, 20, 56}, {46, 14, 56}, {50, 10, 55}, {50, 10, 120}};
        for (const Row& row : rows)
            for (bool instructions : {true, false}) {
                SCOPED_TRACE("ring " + std::to_string(row.ring) + ", fan " + std::to_string(row.fan) + ", pads " +
                             std::to_string(row.pads) + ", " + (instructions ? "instructions" : "Evaluate"));
                const Cells loop = Fan(row.ring, row.fan, row.pads);
                Sim::Manager m("fan");
                m.UseInstructions(instructions);
                ASSERT_EQ(BuildText(loop.Netlist(), m), "");
                Sim::Node_Perimeter_In *a = InputNode(m, "a"), *b = InputNode(m, "b"), *c = InputNode(m, "c");
                ASSERT_TRUE(a && b && c);
                b->SetValue64(0);
                int held = 0;
                for (int round = 0; round < 6; ++round) {
                    SCOPED_TRACE("round " + std::to_string(round));
                    // Settled with c as m held it when the loop was cut.
                    a->SetValue64(0);
                    c->SetValue64(uint64_t(held));
                    m.Run(round % 2);
                    std::vector<int> wires = Wires(m, loop.cells.size());
                    const std::map<std::string, int> settling{{"a", 0}, {"b", 0}, {"c", held}};
                    const std::optional<std::vector<int>> settled = loop.Settled(wires, settling);
                    ASSERT_TRUE(settled.has_value());
                    EXPECT_EQ(wires, *settled);
                    EXPECT_FALSE(m.GetSchedule()->Loops()[0].cut);
                    // Oscillating from there, cut off.
                    a->SetValue64(1);
                    m.Run(0);
                    ASSERT_EQ(m.GetSchedule()->Loops().size(), 1u);
                    EXPECT_TRUE(m.GetSchedule()->Loops()[0].cut);
                    wires = Wires(m, loop.cells.size());
                    EXPECT_FALSE(loop.Settled(wires, {{"a", 1}, {"b", 0}, {"c", held}}).has_value());
                    held = wires.back();
                }
                TakeMessages();
            }
    });
}

// A loop whose limit is far too large (as a wrong limit computation would
// make it) is stopped by the guard at twice what its size allows: the settle
// ends there with an internal error naming the loop, its limit and the
// ceiling, once per schedule, and every later settle ends there too; the
// logic outside the loop keeps its values, and a loop of the right limit
// beside it is not touched.
TEST_F(Loops, AWrongLoopLimitEndsTheSettleWithAnInternalError) {
    ketrel_case::Isolated([&] {
        for (int32_t wrong : {INT32_MAX, 1 << 20}) {
            SCOPED_TRACE(wrong);
            Sim::Manager m("design");
            GateLoop ring(m, "g", 7, 7);
            Chain chain(m, 20);
            ring.en->SetValue64(0);
            chain.a->SetValue64(0);
            m.Run(0);
            EXPECT_TRUE(TakeMessages().empty());
            Sim::Schedule& s = *m.GetSchedule();
            ASSERT_EQ(s.Loops().size(), 1u);
            EXPECT_EQ(Sim::Schedule::LoopCeiling(7), uint64_t(2 * (7 * 7 + 101)));
            s.SetLoopLimit(0, wrong);
            // The ring disturbed in every other settle; between those it settles.
            for (int settle = 0; settle < 5; ++settle) {
                SCOPED_TRACE(settle);
                const bool disturbed = settle % 2 == 0;
                ring.en->SetValue64(disturbed);
                m.Run(0);
                EXPECT_EQ(s.stoppedSettles, uint64_t(settle / 2 + 1));
                // Disturbed, the ring ran to the ceiling and one evaluation past
                // it, besides the enable.
                if (disturbed) {
                    EXPECT_EQ(s.lastSettleEvaluations, Sim::Schedule::LoopCeiling(7) + 2);
                }
                const std::vector<std::string> messages = TakeMessages();
                if (settle == 0) {
                    ASSERT_EQ(messages.size(), 1u);
                    EXPECT_EQ(messages[0],
                              "5:The settle was stopped after 301 evaluations of the combinational loop of 7 "
                              "nodes from 'g1' on, whose limit of " +
                                  std::to_string(wrong) +
                                  " evaluations lets it run past the 300 that a loop of its size may take.");
                } else {
                    EXPECT_TRUE(messages.empty());
                }
            }
            // The chain was settled before and is left as it was.
            EXPECT_EQ(chain.q->ReadValue64(), 1u);
            // The right limit again: the ring is cut off and reported as usual.
            s.SetLoopLimit(0, 7 * 7 + 100);
            ring.en->SetValue64(0);
            m.Run(0);
            ring.en->SetValue64(1);
            m.Run(0);
            EXPECT_EQ(s.stoppedSettles, 3u);
            EXPECT_FALSE(ReportedNames(TakeMessages()).empty());
        }
    });
}

} // namespace
} // namespace loops_test
