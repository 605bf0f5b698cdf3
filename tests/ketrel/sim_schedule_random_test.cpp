// The schedule against a plain evaluator: seeded random graphs of one-bit
// NAND gates and registers (acyclic through the gates, loops only through
// registers), created in random order. After every Run(1) and Run(0) with new
// random design inputs, every node output and every design output equals what
// an evaluator written here computes by visiting the graph in topological
// order. The evaluations per settle are reported for three large graphs; on
// thousands of small ones of every depth no settle evaluates a node twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <numeric>
#include <random>

#include "isolated_case.h"
#include "ketrel/sim_boundary.h"
#include "test_nodes.h"

using namespace ketrel_test;

namespace {

struct Graph {
    // Signals 0 .. inputs - 1 are design inputs; signal inputs + k is the
    // output of node k.
    int inputs = 0;
    std::vector<bool> isRegister;
    std::vector<int> a, b;      // gate operands, or the register's d in a
    std::vector<int> outputs;   // signals read by design outputs
};

// A gate reads a design input, a register or one of the `window` gates
// before it; a window of 2 makes a ladder whose paths double at every step.
Graph RandomGraph(std::mt19937_64& g, int nodes, int inputs, int outputs, int window = 20) {
    Graph graph;
    graph.inputs = inputs;
    graph.isRegister.resize(size_t(nodes));
    graph.a.resize(size_t(nodes));
    graph.b.resize(size_t(nodes));
    for (int k = 0; k < nodes; ++k) graph.isRegister[size_t(k)] = g() % 5 == 0;
    std::vector<int> registers;
    for (int k = 0; k < nodes; ++k)
        if (graph.isRegister[size_t(k)]) registers.push_back(inputs + k);
    // A gate reads design inputs, any register, or a gate before it (mostly a
    // recent one, so that the graph is deep).
    auto gateOperand = [&](int k) {
        const uint64_t choice = g() % 10;
        if (choice < 2 || k == 0) return int(g() % uint64_t(inputs));
        if (choice < 4 && !registers.empty()) return registers[size_t(g() % registers.size())];
        const int back = 1 + int(g() % uint64_t(std::min(k, window)));
        return inputs + k - back;
    };
    for (int k = 0; k < nodes; ++k) {
        if (graph.isRegister[size_t(k)]) {
            graph.a[size_t(k)] = int(g() % uint64_t(inputs + nodes));
        } else {
            graph.a[size_t(k)] = gateOperand(k);
            graph.b[size_t(k)] = gateOperand(k);
        }
    }
    for (int o = 0; o < outputs; ++o) graph.outputs.push_back(int(g() % uint64_t(inputs + nodes)));
    return graph;
}

// The plain evaluator: register outputs from their state, then the gates in
// index order (a topological order), then the registers' next values.
struct Reference {
    explicit Reference(const Graph& graph)
        : g(graph), value(size_t(graph.inputs) + graph.isRegister.size(), 0), q(graph.isRegister.size(), 0),
          next(graph.isRegister.size(), 0) {}

    void Settle(const std::vector<uint8_t>& in) {
        std::copy(in.begin(), in.end(), value.begin());
        const size_t n = g.isRegister.size();
        for (size_t k = 0; k < n; ++k)
            if (g.isRegister[k]) value[size_t(g.inputs) + k] = q[k];
        for (size_t k = 0; k < n; ++k)
            if (!g.isRegister[k])
                value[size_t(g.inputs) + k] = uint8_t(!(value[size_t(g.a[k])] & value[size_t(g.b[k])]));
        for (size_t k = 0; k < n; ++k)
            if (g.isRegister[k]) next[k] = value[size_t(g.a[k])];
    }
    void Clock() { q = next; }

    const Graph& g;
    std::vector<uint8_t> value, q, next;
};

struct Simulated {
    Simulated(const Graph& graph, std::mt19937_64& g) : m("random") {
        const int n = int(graph.isRegister.size());
        // Every node created in random order.
        std::vector<int> order(size_t(graph.inputs + n + int(graph.outputs.size())));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), g);
        inputs.resize(size_t(graph.inputs));
        nodes.resize(size_t(n));
        outputs.resize(graph.outputs.size());
        for (int id : order) {
            if (id < graph.inputs) {
                inputs[size_t(id)] = CreateWithWidth<Sim::Node_Perimeter_In>(m, "in" + std::to_string(id), 1);
            } else if (id < graph.inputs + n) {
                const int k = id - graph.inputs;
                const std::string name = "n" + std::to_string(k);
                if (graph.isRegister[size_t(k)])
                    nodes[size_t(k)] = m.NewNode<Register>(name, ParamSource());
                else
                    nodes[size_t(k)] = m.NewNode<Nand>(name, ParamSource());
            } else {
                const int o = id - graph.inputs - n;
                outputs[size_t(o)] = CreateWithWidth<Sim::Node_Perimeter_Out>(m, "out" + std::to_string(o), 1);
            }
        }
        for (int k = 0; k < n; ++k) {
            if (graph.isRegister[size_t(k)]) {
                Source(nodes[size_t(k)]->GetPort("d"), graph.a[size_t(k)]);
            } else {
                Source(nodes[size_t(k)]->GetPort("a"), graph.a[size_t(k)]);
                Source(nodes[size_t(k)]->GetPort("b"), graph.b[size_t(k)]);
            }
        }
        for (size_t o = 0; o < outputs.size(); ++o) Source(outputs[o]->InputPort(), graph.outputs[o]);
    }

    Sim::Port_Base* Signal(int s) {
        if (s < int(inputs.size())) return inputs[size_t(s)]->GetPort("(perimeter io)");
        Sim::Node_Base* node = nodes[size_t(s) - inputs.size()];
        return node->GetPort(dynamic_cast<Register*>(node) ? "q" : "y");
    }
    void Source(Sim::Port_Base* input, int s) { input->SetSource(Signal(s)); }

    Sim::Manager m;
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_Base*> nodes;
    std::vector<Sim::Node_Perimeter_Out*> outputs;
};

class ScheduleAgainstPlainEvaluator : public ::testing::TestWithParam<int> {};

TEST_P(ScheduleAgainstPlainEvaluator, RandomGraph) {
    ketrel_case::Isolated([&] {
        const int nodeCount = GetParam();
        std::mt19937_64 g(0x5c4ed00 + uint64_t(nodeCount));
        const int inputCount = std::max(4, nodeCount / 20);
        const Graph graph = RandomGraph(g, nodeCount, inputCount, std::max(4, nodeCount / 20));
        Simulated sim(graph, g);
        Reference ref(graph);
        Sim::MessageList::Instance().Clear();

        uint64_t settles = 0, evaluations = 0;
        for (int step = 0; step < 150; ++step) {
            std::vector<uint8_t> in(static_cast<size_t>(inputCount), 0);
            for (int i = 0; i < inputCount; ++i) {
                // Inputs change now and then, as a design's inputs do.
                in[size_t(i)] = step == 0 || g() % 4 == 0 ? uint8_t(g() & 1) : ref.value[size_t(i)];
                sim.inputs[size_t(i)]->SetValue64(in[size_t(i)]);
            }
            const bool clocked = g() % 3 != 0;
            if (clocked) ref.Clock();
            ref.Settle(in);
            sim.m.Run(clocked ? 1 : 0);
            ++settles;
            evaluations += sim.m.GetSchedule()->lastSettleEvaluations;
            for (int k = 0; k < nodeCount; ++k) {
                Sim::Node_Base* node = sim.nodes[size_t(k)];
                const uint32_t got = node->GetPort(graph.isRegister[size_t(k)] ? "q" : "y")->GetInt();
                ASSERT_EQ(got, ref.value[size_t(inputCount + k)]) << "node n" << k << " at step " << step;
            }
            for (size_t o = 0; o < graph.outputs.size(); ++o)
                ASSERT_EQ(sim.outputs[o]->ReadValue64(), ref.value[size_t(graph.outputs[o])])
                    << "out" << o << " at step " << step;
        }
        EXPECT_TRUE(Sim::MessageList::Instance().Empty());
        const double perSettle = double(evaluations) / double(settles);
        std::cout << "[ schedule ] " << nodeCount << " nodes: " << perSettle << " evaluations per settle over "
                  << settles << " settles" << std::endl;
        RecordProperty("evaluations_per_settle", std::to_string(perSettle));
        // Event-driven: far fewer evaluations than nodes on average.
        EXPECT_LT(perSettle, double(nodeCount));
    });
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScheduleAgainstPlainEvaluator, ::testing::Values(30, 300, 2000));

// 4,000 graphs of 2 to 120 nodes, windows from 1 (a chain) to 40, each run
// for 16 steps: the outputs are the plain evaluator's, and every settle
// evaluates at most each registered node once.
TEST(ScheduleAgainstPlainEvaluatorSmall, ThousandsOfSeededGraphsEachNodeAtMostOncePerSettle) {
    ketrel_case::Isolated([&] {
        for (int seed = 0; seed < 4000; ++seed) {
            std::mt19937_64 g(0xd1ff0000 + uint64_t(seed));
            const int nodeCount = 2 + int(g() % 119);
            const int window = std::vector<int>{1, 2, 3, 8, 40}[size_t(seed % 5)];
            const int inputCount = 1 + int(g() % 6);
            const Graph graph = RandomGraph(g, nodeCount, inputCount, 1 + int(g() % 4), window);
            Simulated sim(graph, g);
            Reference ref(graph);
            Sim::MessageList::Instance().Clear();
            for (int step = 0; step < 16; ++step) {
                std::vector<uint8_t> in(static_cast<size_t>(inputCount), 0);
                for (int i = 0; i < inputCount; ++i) {
                    in[size_t(i)] = uint8_t(g() & 1);
                    sim.inputs[size_t(i)]->SetValue64(in[size_t(i)]);
                }
                const bool clocked = g() % 3 != 0;
                if (clocked) ref.Clock();
                ref.Settle(in);
                sim.m.Run(clocked ? 1 : 0);
                const Sim::Schedule& s = *sim.m.GetSchedule();
                ASSERT_LE(s.lastSettleEvaluations, s.allNodes.size()) << "seed " << seed << ", step " << step;
                for (int k = 0; k < nodeCount; ++k) {
                    const uint32_t got =
                        sim.nodes[size_t(k)]->GetPort(graph.isRegister[size_t(k)] ? "q" : "y")->GetInt();
                    ASSERT_EQ(got, ref.value[size_t(inputCount + k)]) << "seed " << seed << ", node n" << k << ", step " << step;
                }
                for (size_t o = 0; o < graph.outputs.size(); ++o)
                    ASSERT_EQ(sim.outputs[o]->ReadValue64(), ref.value[size_t(graph.outputs[o])])
                        << "seed " << seed << ", out" << o << ", step " << step;
            }
            ASSERT_EQ(sim.m.GetSchedule()->LoopNodes(), 0u) << "seed " << seed;
            ASSERT_TRUE(Sim::MessageList::Instance().Empty()) << "seed " << seed;
        }
    });
}

} // namespace
