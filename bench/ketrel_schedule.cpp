// The schedule of the netlist simulator on random graphs of the benchmark's
// own one-bit NAND gates and registers (acyclic through the gates) with
// 10,000, 30,000 and 100,000 nodes, created in random order as a netlist
// database lists them, and in the graph's own order. Each run is 1,000
// cycles, every design input given a new random value each cycle. Reported:
// node evaluations per second, per settle and the time per evaluation, and
// the ratio of the time per cycle to that of a bare loop evaluating the same
// graph in topological order on plain bytes. Each case runs several times in
// random order, every sample in the thread's processor time, and the goals
// are judged at the end on the fastest runs (ketrel_figures.h): the time per
// evaluation at 100,000 nodes within 1.5x of that at 10,000, in both
// creation orders.
//
// Beside them, a chain of 16,000 inverting gates whose input changes every
// cycle, alone and beside a ring of three gates that never settles and is
// disturbed in every cycle: the loop settles under its own limit (3 * 3 + 100
// evaluations), so the cycle costs within 4x of the chain's alone.

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_node.h"
#include "ketrel_figures.h"

namespace {

constexpr int kCycles = 1000;

class Nand : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        a = AddPort(NewInputPort("a", 1, 0));
        b = AddPort(NewInputPort("b", 1, 0));
        y = AddPort(NewOutputPort("y", 1));
    }
    bool Evaluate() override { return y->SetInt(~(a->GetInt() & b->GetInt()) & 1u); }
    bool NeedsNoTick() override { return true; }

    Sim::Port_In* a = nullptr;
    Sim::Port_In* b = nullptr;
    Sim::Port_Out* y = nullptr;
};

// y = a XOR b: the first gate of the ring, so that every change of its
// input starts the ring oscillating, whatever state its last cut left.
class Xor : public Nand {
public:
    bool Evaluate() override { return y->SetInt((a->GetInt() ^ b->GetInt()) & 1u); }
};

class Register : public Sim::Node_Concurrent {
public:
    void CreatePorts(const ParamSource&) override {
        d = AddPort(NewInputPort("d", 1, 0));
        q = AddPort(NewOutputPort("q", 1));
    }
    bool IsSequential() override { return true; }
    void SetManager(Sim::Manager* manager) override { mgr = manager; }
    Sim::Manager* GetManager() override { return mgr; }
    bool NeedsNoTick() override { return next == q->GetInt(); }
    bool Evaluate() override {
        next = d->GetInt();
        mgr->SetTickBit(this, !NeedsNoTick());
        return false;
    }
    bool ClockEdge() override {
        const bool changed = q->SetInt(next);
        mgr->SetTickBit(this, false);
        return changed;
    }

    Sim::Port_In* d = nullptr;
    Sim::Port_Out* q = nullptr;
    Sim::Manager* mgr = nullptr;
    uint32_t next = 0;
};

// Signals 0 .. inputs - 1 are design inputs, inputs + k the output of node k.
struct Graph {
    int inputs = 0;
    std::vector<uint8_t> isRegister;
    std::vector<int> a, b;
};

Graph RandomGraph(int nodes) {
    std::mt19937_64 g{uint64_t(nodes)};
    Graph graph;
    graph.inputs = std::max(8, nodes / 50);
    graph.isRegister.resize(size_t(nodes));
    graph.a.resize(size_t(nodes));
    graph.b.resize(size_t(nodes), 0);
    std::vector<int> registers;
    for (int k = 0; k < nodes; ++k) {
        graph.isRegister[size_t(k)] = g() % 5 == 0;
        if (graph.isRegister[size_t(k)]) registers.push_back(graph.inputs + k);
    }
    auto operand = [&](int k) {
        const uint64_t choice = g() % 10;
        if (choice < 2 || k == 0) return int(g() % uint64_t(graph.inputs));
        if (choice < 4) return registers[size_t(g() % registers.size())];
        return graph.inputs + k - 1 - int(g() % uint64_t(std::min(k, 50)));
    };
    for (int k = 0; k < nodes; ++k) {
        if (graph.isRegister[size_t(k)]) {
            graph.a[size_t(k)] = int(g() % uint64_t(graph.inputs + nodes));
        } else {
            graph.a[size_t(k)] = operand(k);
            graph.b[size_t(k)] = operand(k);
        }
    }
    return graph;
}

// The input values of every cycle, the same for both loops.
std::vector<uint8_t> InputValues(const Graph& graph) {
    std::mt19937_64 g(7);
    std::vector<uint8_t> values(size_t(kCycles) * size_t(graph.inputs));
    for (auto& v : values) v = uint8_t(g() & 1);
    return values;
}

std::string Key(const char* what, int nodes, int graphOrder) {
    return std::string(what) + "/" + std::to_string(nodes) + (graphOrder ? "/graph order" : "/random order");
}

// The bare loop: registers take their next values, the inputs are written,
// every gate is evaluated in index order (a topological order), the
// registers' next values are read. Returns the seconds for all cycles.
double BareLoopSeconds(const Graph& graph, const std::vector<uint8_t>& inputValues) {
    const int nodes = int(graph.isRegister.size());
    std::vector<uint8_t> value(size_t(graph.inputs + nodes), 0), q(size_t(nodes), 0), next(size_t(nodes), 0);
    const double t0 = ketrel_bench::CpuSeconds();
    for (int c = 0; c < kCycles; ++c) {
        for (int k = 0; k < nodes; ++k)
            if (graph.isRegister[size_t(k)]) q[size_t(k)] = next[size_t(k)];
        std::copy_n(inputValues.begin() + ptrdiff_t(c) * graph.inputs, graph.inputs, value.begin());
        for (int k = 0; k < nodes; ++k) {
            uint8_t& out = value[size_t(graph.inputs + k)];
            if (graph.isRegister[size_t(k)])
                out = q[size_t(k)];
            else
                out = uint8_t(!(value[size_t(graph.a[size_t(k)])] & value[size_t(graph.b[size_t(k)])]));
        }
        for (int k = 0; k < nodes; ++k)
            if (graph.isRegister[size_t(k)]) next[size_t(k)] = value[size_t(graph.a[size_t(k)])];
        benchmark::DoNotOptimize(value.data());
    }
    return ketrel_bench::CpuSeconds() - t0;
}

void BM_Schedule(benchmark::State& state) {
    const int nodes = int(state.range(0));
    const Graph graph = RandomGraph(nodes);
    const std::vector<uint8_t> inputValues = InputValues(graph);

    Sim::Manager m("bench");
    std::vector<Sim::Node_Perimeter_In*> inputs(static_cast<size_t>(graph.inputs), nullptr);
    std::vector<Sim::Node_Base*> node(static_cast<size_t>(nodes), nullptr);
    std::vector<int> order(size_t(graph.inputs + nodes));
    std::iota(order.begin(), order.end(), 0);
    const bool randomOrder = state.range(1) == 0;
    std::mt19937_64 g(3);
    if (randomOrder) std::shuffle(order.begin(), order.end(), g);
    uint32_t one = 1;
    const ParamSource width(+[](uint32_t* w, const char*, KDB::ParamValue* v) {
        *v = *w;
        return true;
    }, &one);
    for (int id : order) {
        if (id < graph.inputs)
            inputs[size_t(id)] = m.NewNode<Sim::Node_Perimeter_In>("in" + std::to_string(id), width);
        else if (graph.isRegister[size_t(id - graph.inputs)])
            node[size_t(id - graph.inputs)] = m.NewNode<Register>("n" + std::to_string(id), ParamSource());
        else
            node[size_t(id - graph.inputs)] = m.NewNode<Nand>("n" + std::to_string(id), ParamSource());
    }
    auto signal = [&](int s) -> Sim::Port_Base* {
        if (s < graph.inputs) return inputs[size_t(s)]->OutputPort();
        Sim::Node_Base* n = node[size_t(s - graph.inputs)];
        return graph.isRegister[size_t(s - graph.inputs)] ? static_cast<Register*>(n)->q : static_cast<Nand*>(n)->y;
    };
    for (int k = 0; k < nodes; ++k) {
        if (graph.isRegister[size_t(k)]) {
            static_cast<Register*>(node[size_t(k)])->d->SetSource(signal(graph.a[size_t(k)]));
        } else {
            static_cast<Nand*>(node[size_t(k)])->a->SetSource(signal(graph.a[size_t(k)]));
            static_cast<Nand*>(node[size_t(k)])->b->SetSource(signal(graph.b[size_t(k)]));
        }
    }
    m.Run(0);  // builds the schedule and settles once

    double seconds = 0;
    uint64_t evaluations = 0, settles = 0;
    for (auto _ : state) {
        const uint64_t before = m.GetSchedule()->evaluations;
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < kCycles; ++c) {
            for (int i = 0; i < graph.inputs; ++i)
                inputs[size_t(i)]->SetValue64(inputValues[size_t(c) * size_t(graph.inputs) + size_t(i)]);
            m.Run(1);
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        evaluations += m.GetSchedule()->evaluations - before;
        settles += kCycles;
    }
    const double nsPerEval = seconds / double(evaluations) * 1e9;
    const int graphOrder = int(state.range(1));
    state.counters["evals_per_second"] = double(evaluations) / seconds;
    state.counters["evals_per_settle"] = double(evaluations) / double(settles);
    state.counters["ns_per_eval"] = nsPerEval;
    state.counters["ns_per_cycle"] = seconds / double(settles) * 1e9;

    // The bare loop on the same graph and inputs, for the ratio per cycle.
    const double bareSeconds = BareLoopSeconds(graph, inputValues);
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Add(Key("evaluation", nodes, graphOrder), nsPerEval);
    f.Add(Key("cycle", nodes, graphOrder), seconds / double(settles));
    f.Add(Key("bare cycle", nodes, graphOrder), bareSeconds / kCycles);
    state.counters["bare_ns_per_cycle"] = bareSeconds / kCycles * 1e9;
    state.counters["ratio_to_bare"] = (seconds / double(settles)) / (bareSeconds / kCycles);
}

constexpr int kChain = 16000, kChainCycles = 200;

// The chain of inverting gates from a design input, and with `ring` the ring
// x = XOR(in2, n2), n1 = NOT x, n2 = NOT n1 beside it; both inputs change
// every cycle.
void BM_LoopBesideChain(benchmark::State& state) {
    const bool ring = state.range(0) != 0;
    Sim::Manager m("bench");
    uint32_t one = 1;
    const ParamSource width(+[](uint32_t* w, const char*, KDB::ParamValue* v) {
        *v = *w;
        return true;
    }, &one);
    Sim::Node_Perimeter_In* in = m.NewNode<Sim::Node_Perimeter_In>("in", width);
    Sim::Node_Perimeter_In* in2 = m.NewNode<Sim::Node_Perimeter_In>("in2", width);
    Sim::Port_Out* previous = in->OutputPort();
    for (int k = 0; k < kChain; ++k) {
        Nand* g = m.NewNode<Nand>("c" + std::to_string(k), ParamSource());
        g->a->SetSource(previous);
        g->b->SetSource(previous);
        previous = g->y;
    }
    Sim::Node_Perimeter_Out* out = m.NewNode<Sim::Node_Perimeter_Out>("out", width);
    out->InputPort()->SetSource(previous);
    if (ring) {
        Nand* x = m.NewNode<Xor>("x", ParamSource());
        Nand* n1 = m.NewNode<Nand>("n1", ParamSource());
        Nand* n2 = m.NewNode<Nand>("n2", ParamSource());
        x->a->SetSource(in2->OutputPort());
        x->b->SetSource(n2->y);
        n1->a->SetSource(x->y);
        n1->b->SetSource(x->y);
        n2->a->SetSource(n1->y);
        n2->b->SetSource(n1->y);
    }
    m.Run(0);
    double seconds = 0;
    uint64_t cycles = 0;
    for (auto _ : state) {
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < kChainCycles; ++c) {
            in->SetValue64(uint64_t(c & 1));
            in2->SetValue64(uint64_t(c & 1));
            m.Run(1);
            // An even chain of inversions: the output follows the input.
            if (out->ReadValue64() != uint64_t(c & 1)) state.SkipWithError("the chain's output is wrong");
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        cycles += kChainCycles;
    }
    const double perCycle = seconds / double(cycles);
    state.counters["ns_per_cycle"] = perCycle * 1e9;
    state.counters["evals_per_settle"] = double(m.GetSchedule()->lastSettleEvaluations);
    ketrel_bench::Figures::Get().Add(ring ? "chain beside a ring" : "chain alone", perCycle);
}

} // namespace

// Second argument: 0 creates the nodes in random order, as a netlist
// database lists them; 1 in the graph's own (topological) order, so that the
// evaluation order follows the order of the nodes in memory.
int main(int argc, char** argv) {
    for (int graphOrder : {0, 1})
        for (int nodes : {10000, 30000, 100000})
            benchmark::RegisterBenchmark("BM_Schedule", BM_Schedule)
                ->Args({nodes, graphOrder})
                ->ArgNames({"nodes", "graph_order"})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::RegisterBenchmark("BM_LoopBesideChain", BM_LoopBesideChain)
        ->Arg(0)
        ->Arg(1)
        ->ArgName("ring")
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Goal("per cycle, a disturbed 3-cell ring beside a 16,000-cell chain / the chain alone", "chain beside a ring",
           "chain alone", 4.0);
    for (int graphOrder : {0, 1}) {
        const std::string order = graphOrder ? ", graph order" : ", random order";
        f.Goal("per evaluation, 100,000 / 10,000 nodes" + order, Key("evaluation", 100000, graphOrder),
               Key("evaluation", 10000, graphOrder), 1.5);
        f.Reference("per evaluation, 30,000 / 10,000 nodes" + order, Key("evaluation", 30000, graphOrder),
                    Key("evaluation", 10000, graphOrder));
        for (int nodes : {10000, 100000})
            f.Reference("per cycle / bare loop's, " + std::to_string(nodes) + " nodes" + order,
                        Key("cycle", nodes, graphOrder), Key("bare cycle", nodes, graphOrder));
    }
    return ketrel_bench::Main(argc, argv, 3);
}
