// Combinational loops beside the rest of a design: which nodes a loop holds
// (a cell reading its own output, two cells reading each other, rings), each
// loop settled under a limit of its own n * n + 100 evaluations for its own
// n nodes, the report naming only the nodes of the loop, and the logic
// outside an oscillating loop settled in order as if the loop were not there
// (checked against plain models written here); a loop cut off while it
// oscillated settled again once it can, and a loop given a wrong limit
// stopped by the guard with an internal error.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>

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
            EXPECT_EQ(s.lastSettleEvaluations, s.allNodes.size() - size_t(k.cells) + size_t(k.cells * k.cells + 101));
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
}

// An oscillating ring beside the chain, disturbed in every other cycle: the
// first disturbed settle takes the loop's limit and the chain's own
// evaluations, whatever the chain's length; a later one at most that (the
// ring was left where the cut found it, and may settle from there); the
// report comes once and names only nodes of the ring.
TEST_F(Loops, TheLimitAndTheReportAreTheLoops) {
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
}

// Two loops, each with its own limit: a ring of three and a ring of five, the
// second disturbed after the first was reported (the report's messages come
// once; the second loop is cut off silently at its own limit).
TEST_F(Loops, EachLoopHasItsOwnLimit) {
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
}

// The cells of the simulator: a chain of 16-bit adders closed through a
// 16-bit register (s0 = q + x0, s_k = s_(k-1) + x_(k mod 4), the register
// loads the last sum), beside a ring of three adders that never settles
// (r0 = y + r2 + 1, r1 = r0, r2 = r1 with y odd and below 2^15), against a plain model, every
// cycle. The ring reads its own input only, which changes every cycle.
TEST_F(Loops, AnAdderChainThroughARegisterBesideAnAddingRing) {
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
}

// ------------------------------------------------------------------------
// A ring of real cells from netlist text: g0 = AND(~w[n-1], a) and n - 1
// inverters (one-input AND gates of an inverted input), q = w[n-1], p = w0,
// every wire also on the bus output o. An odd n oscillates while a is 1.

std::string RingNetlist(int n) {
    std::ostringstream t;
    t << "module ring (a, q, p, o);\ninput a;\noutput q;\noutput p;\noutput [" << n - 1 << ":0] o;\n";
    for (int k = 0; k < n; ++k) t << "wire w" << k << ";\n";
    t << "ket_and g0 (.datain({~w" << n - 1 << ", a}), .dataout(w0));\ndefparam g0.width_datain = 2;\n";
    for (int k = 1; k < n; ++k)
        t << "ket_and g" << k << " (.datain(~w" << k - 1 << "), .dataout(w" << k << "));\ndefparam g" << k
          << ".width_datain = 1;\n";
    t << "assign q = w" << n - 1 << ", p = w0, o = {";
    for (int k = n - 1; k >= 0; --k) t << "w" << k << (k ? ", " : "");
    t << "};\nendmodule\n";
    return t.str();
}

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

// The plain model of the ring: the wires evaluated in order, from the
// values they hold, until a whole pass changes none; nothing when 2n + 2
// passes do not get there (the ring oscillates).
std::optional<std::vector<int>> SettledRing(std::vector<int> w, int a) {
    const size_t n = w.size();
    for (size_t pass = 0; pass < 2 * n + 2; ++pass) {
        bool changed = false;
        for (size_t k = 0; k < n; ++k) {
            const int next = k == 0 ? (1 - w[n - 1]) & a : 1 - w[k - 1];
            changed |= next != w[k];
            w[k] = next;
        }
        if (!changed) return w;
    }
    return std::nullopt;
}

// The ring oscillates while a = 1 and is cut off at its limit (reported
// once); every settle in which a falls to 0 must bring it to its stable state,
// on every wire, on both evaluation paths, and a settle that changes none of
// its inputs leaves a cut ring alone.
TEST_F(Loops, ARingCutOffWhileItOscillatedSettlesOnceItsInputLetsIt) {
    const int sequence[] = {1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0};
    for (int n : {3, 5, 7, 9, 11, 21})
        for (bool instructions : {true, false}) {
            SCOPED_TRACE(std::to_string(n) + " cells, " + (instructions ? "instructions" : "Evaluate"));
            Sim::Manager m("ring");
            m.UseInstructions(instructions);
            const std::string error = BuildText(RingNetlist(n), m);
            ASSERT_EQ(error, "");
            auto* a = dynamic_cast<Sim::Node_Perimeter_In*>(m.FindNode("a"));
            auto* q = dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("q"));
            auto* p = dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("p"));
            auto* o = dynamic_cast<Sim::Node_Perimeter_Out*>(m.FindNode("o"));
            ASSERT_TRUE(a && q && p && o);
            int cuts = 0;
            for (size_t step = 0; step < std::size(sequence); ++step) {
                const int value = sequence[step];
                SCOPED_TRACE("step " + std::to_string(step) + ", a = " + std::to_string(value));
                a->SetValue64(uint64_t(value));
                m.Run(step % 2 ? 1 : 0);
                const Sim::Schedule& s = *m.GetSchedule();
                ASSERT_EQ(s.Loops().size(), 1u);
                std::vector<int> wires(static_cast<size_t>(n), 0);
                const uint64_t bus = o->ReadValue64();
                for (int k = 0; k < n; ++k) wires[size_t(k)] = int((bus >> k) & 1u);
                const std::optional<std::vector<int>> settled = SettledRing(wires, value);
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
                EXPECT_EQ(q->ReadValue64(), uint64_t(wires[size_t(n - 1)]));
                EXPECT_EQ(p->ReadValue64(), uint64_t(wires[0]));
                const std::vector<std::string> messages = TakeMessages();
                if (step == 0) {
                    const std::set<std::string> members = LoopMembers(s);
                    for (const std::string& name : ReportedNames(messages)) EXPECT_EQ(members.count(name), 1u) << name;
                } else {
                    std::string all;
                    for (const std::string& text : messages) all += "\n  " + text;
                    EXPECT_TRUE(messages.empty()) << all;
                }
            }
            EXPECT_EQ(cuts, 5);
            EXPECT_EQ(m.GetSchedule()->stoppedSettles, 0u);
        }
}

// A loop whose limit is far too large (as a wrong limit computation would
// make it) is stopped by the guard at twice what its size allows: the settle
// ends there with an internal error naming the loop, its limit and the
// ceiling, once per schedule, and every later settle ends there too; the
// logic outside the loop keeps its values, and a loop of the right limit
// beside it is not touched.
TEST_F(Loops, AWrongLoopLimitEndsTheSettleWithAnInternalError) {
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
                EXPECT_EQ(messages[0], "5:The settle was stopped after 301 evaluations of the combinational loop of 7 "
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
}

} // namespace
} // namespace loops_test
