// The node models of the primitive cells in the netlist simulator's schedule:
// random circuits of 10,000, 30,000 and 100,000 nodes made through
// Sim::Manager::NewNode (small reduction gates, one-bit and 8-bit
// multiplexers, 8-bit adders, and 8-bit registers for one node in ten, whose
// data may come from anywhere), run for 1,000 cycles with every design input
// given a new random value each cycle.
//
// Reported: node evaluations per second, cycles per second, the time per
// evaluation, and the ratio of the time per cycle to a bare loop that
// computes the same circuit once per cycle in topological order on plain
// 32-bit words. Every run ends by checking that the simulator's node
// outputs equal the bare loop's values. Each size runs several times in
// random order, every sample in the thread's processor time, and the goals
// are judged at the end on the fastest runs (ketrel_figures.h): the time per
// evaluation at 100,000 nodes within 1.5x of that at 10,000, and the time
// per cycle within 50x of the bare loop's at 100,000 nodes.

#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ketrel/sim_boundary.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_primitives.h"
#include "ketrel_figures.h"

namespace {

constexpr int kCycles = 1000;

enum Kind : uint8_t { And3, Or4, Xor4, Mux1, Add8, Mux8, Reg8 };

// Signals 0 .. inputs - 1 are design inputs (8 bits), inputs + k the output
// of node k.
struct Circuit {
    int inputs = 0;
    std::vector<Kind> kind;
    std::vector<int> a, b, c;
};

Circuit RandomCircuit(int nodes) {
    std::mt19937_64 g{uint64_t(nodes) * 7 + 1};
    Circuit circuit;
    circuit.inputs = std::max(16, nodes / 100);
    circuit.kind.resize(size_t(nodes));
    circuit.a.resize(size_t(nodes));
    circuit.b.resize(size_t(nodes));
    circuit.c.resize(size_t(nodes));
    std::vector<int> registers;
    for (int k = 0; k < nodes; ++k) {
        const uint64_t r = g() % 10;
        circuit.kind[size_t(k)] = r == 0 ? Reg8 : r < 6 ? Kind(g() % 4) : r < 8 ? Add8 : Mux8;
        if (circuit.kind[size_t(k)] == Reg8) registers.push_back(circuit.inputs + k);
    }
    auto operand = [&](int k) {
        const uint64_t choice = g() % 10;
        if (choice < 2 || k == 0) return int(g() % uint64_t(circuit.inputs));
        if (choice < 3 && !registers.empty()) return registers[size_t(g() % registers.size())];
        return circuit.inputs + k - 1 - int(g() % uint64_t(std::min(k, 40)));
    };
    for (int k = 0; k < nodes; ++k) {
        if (circuit.kind[size_t(k)] == Reg8) {
            circuit.a[size_t(k)] = int(g() % uint64_t(circuit.inputs + nodes));  // feedback allowed
        } else {
            circuit.a[size_t(k)] = operand(k);
            circuit.b[size_t(k)] = operand(k);
            circuit.c[size_t(k)] = operand(k);
        }
    }
    return circuit;
}

std::vector<uint32_t> InputValues(const Circuit& circuit) {
    std::mt19937_64 g(11);
    std::vector<uint32_t> values(size_t(kCycles) * size_t(circuit.inputs));
    for (auto& v : values) v = uint32_t(g() & 0xFF);
    return values;
}

// One node of the bare loop on words.
inline uint32_t Compute(Kind kind, uint32_t a, uint32_t b, uint32_t c) {
    switch (kind) {
    case And3: return (a & 7u) == 7u;
    case Or4: return (a & 15u) != 0;
    case Xor4: return uint32_t(std::popcount(a & 15u)) & 1u;
    case Mux1: return ((c & 1u) ? b : a) & 1u;
    case Add8: return (a + b + (c & 1u)) & 0xFFu;
    case Mux8: return ((c & 1u) ? b : a) & 0xFFu;
    case Reg8: break;
    }
    return 0;
}

// The bare loop: registers take their next values, the inputs are written,
// every other node is computed in index order (topological once the register
// outputs are known), the registers' next values are read. Returns the seconds for all cycles; `value` keeps the
// values after the last cycle.
double BareLoopSeconds(const Circuit& circuit, const std::vector<uint32_t>& inputValues, std::vector<uint32_t>& value) {
    const int nodes = int(circuit.kind.size());
    value.assign(size_t(circuit.inputs + nodes), 0);
    std::vector<uint32_t> q(size_t(nodes), 0), next(size_t(nodes), 0);
    const double t0 = ketrel_bench::CpuSeconds();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Register outputs change first: any node may read a register.
        for (int k = 0; k < nodes; ++k)
            if (circuit.kind[size_t(k)] == Reg8) value[size_t(circuit.inputs + k)] = q[size_t(k)] = next[size_t(k)];
        std::copy_n(inputValues.begin() + ptrdiff_t(cycle) * circuit.inputs, circuit.inputs, value.begin());
        for (int k = 0; k < nodes; ++k) {
            const Kind kind = circuit.kind[size_t(k)];
            if (kind != Reg8)
                value[size_t(circuit.inputs + k)] = Compute(kind, value[size_t(circuit.a[size_t(k)])],
                                                            value[size_t(circuit.b[size_t(k)])],
                                                            value[size_t(circuit.c[size_t(k)])]);
        }
        for (int k = 0; k < nodes; ++k)
            if (circuit.kind[size_t(k)] == Reg8) next[size_t(k)] = value[size_t(circuit.a[size_t(k)])] & 0xFFu;
        benchmark::DoNotOptimize(value.data());
    }
    return ketrel_bench::CpuSeconds() - t0;
}

using Params = std::map<std::string, KDB::ParamValue>;

bool LookUp(const Params* params, const char* name, KDB::ParamValue* value) {
    auto found = name ? params->find(name) : params->end();
    if (found == params->end()) return false;
    *value = found->second;
    return true;
}

std::string Key(const char* what, int nodes) { return std::string(what) + "/" + std::to_string(nodes); }

void BM_Gates(benchmark::State& state) {
    const int nodes = int(state.range(0));
    const Circuit circuit = RandomCircuit(nodes);
    const std::vector<uint32_t> inputValues = InputValues(circuit);

    Sim::Manager m("bench");
    const Params byKind[] = {
        {{"width_datain", KDB::ParamValue(3)}},
        {{"width", KDB::ParamValue(4)}},
        {{"width", KDB::ParamValue(4)}},
        {{"width", KDB::ParamValue(1)}},
        {{"width", KDB::ParamValue(8)}},
        {{"width", KDB::ParamValue(8)}},
        {{"width", KDB::ParamValue(8)}},
    };
    std::vector<Sim::Node_Perimeter_In*> inputs;
    uint32_t eight = 8;
    const ParamSource width8(+[](uint32_t* w, const char*, KDB::ParamValue* v) {
        *v = *w;
        return true;
    }, &eight);
    for (int i = 0; i < circuit.inputs; ++i)
        inputs.push_back(m.NewNode<Sim::Node_Perimeter_In>("in" + std::to_string(i), width8));
    std::vector<Sim::Node_Base*> node(static_cast<size_t>(nodes));
    std::vector<Sim::Port_Base*> output(static_cast<size_t>(nodes));
    for (int k = 0; k < nodes; ++k) {
        const Kind kind = circuit.kind[size_t(k)];
        const ParamSource source(&LookUp, &byKind[kind]);
        const std::string name = "n" + std::to_string(k);
        Sim::Node_Base* n = nullptr;
        switch (kind) {
        case And3: n = m.NewNode<Sim::Node_CombAnd_Sm>(name, source); break;
        case Or4: n = m.NewNode<Sim::Node_CombOr_Sm>(name, source); break;
        case Xor4: n = m.NewNode<Sim::Node_CombXor_Sm>(name, source); break;
        case Mux1:
        case Mux8: n = m.NewNode<Sim::Node_MuxSimple>(name, source); break;
        case Add8: n = m.NewNode<Sim::Node_UnsnAdd>(name, source); break;
        case Reg8: n = m.NewNode<Sim::Node_DFFE>(name, source); break;
        }
        node[size_t(k)] = n;
        output[size_t(k)] = n->GetPort("dataout");
    }
    auto signal = [&](int s) -> Sim::Port_Base* {
        return s < circuit.inputs ? inputs[size_t(s)]->OutputPort() : output[size_t(s - circuit.inputs)];
    };
    for (int k = 0; k < nodes; ++k) {
        Sim::Node_Base* n = node[size_t(k)];
        switch (circuit.kind[size_t(k)]) {
        case And3:
        case Or4:
        case Xor4: n->GetPort("datain")->SetSource(signal(circuit.a[size_t(k)])); break;
        case Mux1:
        case Mux8:
            n->GetPort("dataa")->SetSource(signal(circuit.a[size_t(k)]));
            n->GetPort("datab")->SetSource(signal(circuit.b[size_t(k)]));
            n->GetPort("outputselect")->SetSource(signal(circuit.c[size_t(k)]));
            break;
        case Add8:
            n->GetPort("dataa")->SetSource(signal(circuit.a[size_t(k)]));
            n->GetPort("datab")->SetSource(signal(circuit.b[size_t(k)]));
            n->GetPort("cin")->SetSource(signal(circuit.c[size_t(k)]));
            break;
        case Reg8: n->GetPort("datain")->SetSource(signal(circuit.a[size_t(k)])); break;
        }
    }
    m.Run(0);  // builds the schedule and settles once with all inputs undefined (zero on 8-bit ports)

    double seconds = 0;
    uint64_t evaluations = 0, cycles = 0;
    for (auto _ : state) {
        const uint64_t before = m.GetSchedule()->evaluations;
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < kCycles; ++c) {
            for (int i = 0; i < circuit.inputs; ++i)
                inputs[size_t(i)]->SetValue64(inputValues[size_t(c) * size_t(circuit.inputs) + size_t(i)]);
            m.Run(1);
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        evaluations += m.GetSchedule()->evaluations - before;
        cycles += kCycles;
    }

    // The bare loop on the same circuit and inputs; its values after the last
    // cycle must be the simulator's.
    std::vector<uint32_t> value;
    const double bareSeconds = BareLoopSeconds(circuit, inputValues, value);
    for (int k = 0; k < nodes; ++k) {
        if (output[size_t(k)]->GetInt() != value[size_t(circuit.inputs + k)]) {
            state.SkipWithError(("node " + std::to_string(k) + " differs from the bare loop").c_str());
            return;
        }
    }

    const double nsPerEval = seconds / double(evaluations) * 1e9;
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Add(Key("evaluation", nodes), nsPerEval);
    f.Add(Key("cycle", nodes), seconds / double(cycles));
    f.Add(Key("bare cycle", nodes), bareSeconds / kCycles);
    state.counters["evals_per_second"] = double(evaluations) / seconds;
    state.counters["evals_per_cycle"] = double(evaluations) / double(cycles);
    state.counters["cycles_per_second"] = double(cycles) / seconds;
    state.counters["ns_per_eval"] = nsPerEval;
    state.counters["bare_ns_per_cycle"] = bareSeconds / kCycles * 1e9;
    state.counters["ratio_to_bare"] = (seconds / double(cycles)) / (bareSeconds / kCycles);
}

} // namespace

int main(int argc, char** argv) {
    ketrel_bench::RegisterSizes("BM_Gates", BM_Gates, {{10000, 1}, {30000, 1}, {100000, 1}});
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Goal("per evaluation, 100,000 / 10,000 nodes", Key("evaluation", 100000), Key("evaluation", 10000), 1.5);
    f.Reference("per evaluation, 30,000 / 10,000 nodes", Key("evaluation", 30000), Key("evaluation", 10000));
    f.Goal("per cycle / bare loop's, 100,000 nodes", Key("cycle", 100000), Key("bare cycle", 100000), 50.0);
    f.Reference("per cycle / bare loop's, 10,000 nodes", Key("cycle", 10000), Key("bare cycle", 10000));
    return ketrel_bench::Main(argc, argv, 5);
}
