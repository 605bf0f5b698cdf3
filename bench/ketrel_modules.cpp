// The library-module nodes around their model libraries: a circuit of 1,000
// multiplier nodes (8 x 8 bits into 16, one pipeline stage) and 1,000
// counter nodes (8 bits) over the layer's model libraries, run through the
// manager for 1,000 cycles with every design input given a new random value
// each cycle; and, in the same program, the same calls made directly on the
// models' entry points (the inputs that changed set, evaluate, the outputs
// read; at each edge every clock to one, evaluate, to zero, evaluate, the
// outputs read) on models declared as the nodes declare theirs.
//
// Reported: evaluations (the schedule's, design inputs included, and the
// direct loop's model evaluations) and clock edges per second for both, the
// ratio of the node path's time to the direct calls' ("ratio_to_direct"; the
// goal: within 2, i.e. the node's own work around the model - comparing with
// what it last sent, copying outputs, the ports' change detection and the
// schedule - at most as much again as the calls themselves), and that work in
// nanoseconds per module and cycle ("overhead_ns"). Each run ends by checking
// that the nodes' outputs equal the directly driven models'.
//
// The layer's model libraries record every call in a journal held in memory,
// which makes each call costly and makes a run hold about 1.6 GB; the
// benchmark runs once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ketrel/dynamic_library.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_library_nodes.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/sim_primitives.h"

namespace {

constexpr int kEach = 1000;  // multipliers, and counters
constexpr int kCycles = 1000;
constexpr int kDataInputs = 32;

// Where each module's inputs come from: design input numbers.
struct Wiring {
    std::vector<int> multA, multB, counterData;
};

Wiring MakeWiring() {
    std::mt19937_64 g(7);
    Wiring w;
    for (int k = 0; k < kEach; ++k) {
        w.multA.push_back(int(g() % kDataInputs));
        w.multB.push_back(int(g() % kDataInputs));
        w.counterData.push_back(int(g() % kDataInputs));
    }
    return w;
}

// The design inputs of every cycle: kDataInputs 8-bit words, then the enable
// (mostly one), the direction and the load (rarely one).
std::vector<std::vector<uint32_t>> MakeStimulus() {
    std::mt19937_64 g(11);
    std::vector<std::vector<uint32_t>> cycles(kCycles);
    for (std::vector<uint32_t>& c : cycles) {
        for (int i = 0; i < kDataInputs; ++i) c.push_back(uint32_t(g() & 0xFF));
        c.push_back(g() % 10 != 0);
        c.push_back(uint32_t(g() & 1));
        c.push_back(g() % 50 == 0);
    }
    return cycles;
}

struct ParamList {
    std::vector<std::pair<const char*, uint32_t>> numbers;
    static bool Find(ParamList* self, const char* name, KDB::ParamValue* value) {
        if (!name) return false;
        for (const auto& [n, v] : self->numbers)
            if (std::string(n) == name) {
                *value = v;
                return true;
            }
        return false;
    }
};

bool Width(uint32_t* width, const char*, KDB::ParamValue* value) {
    *value = *width;
    return true;
}

// The circuit through the manager.
struct NodeCircuit {
    Sim::Manager manager{"modules"};
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_VEXL*> mults, counters;

    explicit NodeCircuit(const Wiring& w) {
        uint32_t eight = 8, one = 1;
        for (int i = 0; i < kDataInputs; ++i)
            inputs.push_back(manager.NewNode<Sim::Node_Perimeter_In>("in" + std::to_string(i), ParamSource(&Width, &eight)));
        for (const char* name : {"en", "updown", "sload"})
            inputs.push_back(manager.NewNode<Sim::Node_Perimeter_In>(name, ParamSource(&Width, &one)));
        auto port = [&](int input) { return inputs[size_t(input)]->GetPort("(perimeter io)"); };
        ParamList mult{{{"lpm_widtha", 8}, {"lpm_widthb", 8}, {"lpm_widthp", 16}, {"lpm_pipeline", 1}}};
        ParamList counter{{{"width", 8}}};
        for (int k = 0; k < kEach; ++k) {
            auto* m = manager.NewNode<Sim::Node_LpmMult>("m" + std::to_string(k), ParamSource(&ParamList::Find, &mult));
            m->GetPort("dataa")->SetSource(port(w.multA[size_t(k)]));
            m->GetPort("datab")->SetSource(port(w.multB[size_t(k)]));
            m->GetPort("clken")->SetSource(port(kDataInputs));
            mults.push_back(m);
            auto* c = manager.NewNode<Sim::Node_Counter>("c" + std::to_string(k), ParamSource(&ParamList::Find, &counter));
            c->GetPort("data")->SetSource(port(w.counterData[size_t(k)]));
            c->GetPort("cnt_en")->SetSource(port(kDataInputs));
            c->GetPort("updown")->SetSource(port(kDataInputs + 1));
            c->GetPort("sload")->SetSource(port(kDataInputs + 2));
            counters.push_back(c);
        }
    }
};

// A model library's entry points, looked up once.
struct Entries {
    std::unique_ptr<DynamicLibrary> library;
    Sim::vexl_entry::CreateModel create = nullptr;
    Sim::vexl_entry::ModelCall init = nullptr, evaluate = nullptr;
    Sim::vexl_entry::AddStringParameter addString = nullptr;
    Sim::vexl_entry::AddIntegerParameter addInteger = nullptr;
    Sim::vexl_entry::AddPortInformation addPort = nullptr;
    Sim::vexl_entry::GetPortValueNuml get = nullptr;
    Sim::vexl_entry::SetPortValueNuml set = nullptr;

    explicit Entries(const std::string& name)
        : library(std::make_unique<DynamicLibrary>(Sim::GetModelLibraryDirectory() + "/" + name + ".so")) {
        Bind("vexl_create_model", create);
        Bind("vexl_init_model", init);
        Bind("vexl_evaluate_model", evaluate);
        Bind("vexl_add_string_parameter_information", addString);
        Bind("vexl_add_integer_parameter_information", addInteger);
        Bind("vexl_add_port_information", addPort);
        Bind("vexl_get_port_value_as_numl_int", get);
        Bind("vexl_set_port_value_by_numl_int", set);
    }
    template <class F>
    void Bind(const char* name, F& f) {
        f = reinterpret_cast<F>(library->getSymbolAddress(name));
    }
    bool Complete() const { return create && init && evaluate && addString && addInteger && addPort && get && set; }
};

// One model driven directly: its inputs' last values and its outputs.
struct Direct {
    void* model = nullptr;
    std::vector<std::string> inputNames, outputNames;
    std::vector<NUML_UINTEGER> last;
    std::vector<NUML_UINTEGER> outputs;
};

// The same models declared as the nodes declare them (the parameters the
// node passed, the ports, the connected inputs again), initialised.
std::vector<Direct> MakeDirect(Entries& e, const Sim::Node_VEXL& like, const std::vector<std::pair<const char*, int>>& integers,
                               const std::vector<std::string>& connected, int count) {
    std::vector<Direct> models(static_cast<size_t>(count));
    for (Direct& d : models) {
        d.model = e.create();
        for (const auto& [name, value] : integers) e.addInteger(d.model, name, value);
        for (const auto& c : like.Clocks()) e.addPort(d.model, c->name.c_str(), 1, 1);
        for (const auto& in : like.Inputs()) {
            e.addPort(d.model, in->name.c_str(), 0, in->port->GetWidth());
            d.inputNames.push_back(in->name);
            d.last.emplace_back(0u, in->port->GetWidth());
        }
        for (const auto& out : like.Outputs()) {
            e.addPort(d.model, out->name.c_str(), 1, out->port->GetWidth());
            d.outputNames.push_back(out->name);
            d.outputs.emplace_back(0u, out->port->GetWidth());
        }
        for (const std::string& name : connected)
            for (const auto& in : like.Inputs())
                if (in->name == name) e.addPort(d.model, name.c_str(), 1, in->port->GetWidth());
        e.init(d.model);
    }
    return models;
}

// Sets the inputs that changed, evaluates and reads the outputs.
inline void DirectEvaluate(Entries& e, Direct& d, const NUML_UINTEGER* const* values) {
    for (size_t i = 0; i < d.inputNames.size(); ++i) {
        const NUML_UINTEGER* v = values[i];
        if (!v || *v == d.last[i]) continue;
        d.last[i] = *v;
        e.set(d.model, d.inputNames[i].c_str(), &d.last[i]);
    }
    e.evaluate(d.model);
    for (size_t j = 0; j < d.outputNames.size(); ++j) d.outputs[j] = *e.get(d.model, d.outputNames[j].c_str());
}

inline void DirectClock(Entries& e, Direct& d, const char* const* clocks, size_t count) {
    for (size_t c = 0; c < count; ++c) e.set(d.model, clocks[c], &Sim::OneBitOne);
    e.evaluate(d.model);
    for (size_t c = 0; c < count; ++c) e.set(d.model, clocks[c], &Sim::OneBitZero);
    e.evaluate(d.model);
    for (size_t j = 0; j < d.outputNames.size(); ++j) d.outputs[j] = *e.get(d.model, d.outputNames[j].c_str());
}

void BM_LibraryModules(benchmark::State& state) {
    Sim::SetModelLibraryDirectory(KETREL_VEXL_BIN);
    const Wiring wiring = MakeWiring();
    const std::vector<std::vector<uint32_t>> stimulus = MakeStimulus();
    for (auto _ : state) {
        // The nodes.
        NodeCircuit circuit(wiring);
        if (!Sim::MessageList::Instance().TakeFrom(Sim::kWarning).empty() || !circuit.mults.front()->IsModelReady()) {
            state.SkipWithError("the model libraries did not bind (is the vexl tree built?)");
            return;
        }
        circuit.manager.Run(-1);
        const auto nodeStart = std::chrono::steady_clock::now();
        for (const std::vector<uint32_t>& values : stimulus) {
            for (size_t i = 0; i < values.size(); ++i)
                circuit.inputs[i]->SetValue(NUML_UINTEGER(values[i], i < kDataInputs ? 8 : 1));
            circuit.manager.Run(1);
        }
        const double nodeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - nodeStart).count();
        const uint64_t nodeEvaluations = circuit.manager.GetSchedule()->evaluations;

        // The same calls on the entry points, in the order of the manager's
        // cycle: every model clocked (with the inputs it was last given),
        // then every model evaluated with the cycle's values.
        Entries multLib("vexl_lpm_mult"), counterLib("vexl_lpm_counter");
        if (!multLib.Complete() || !counterLib.Complete()) {
            state.SkipWithError("an entry point is missing");
            return;
        }
        std::vector<Direct> mults =
            MakeDirect(multLib, *circuit.mults.front(),
                       {{"lpm_widtha", 8}, {"lpm_widthb", 8}, {"lpm_widthp", 16}, {"lpm_pipeline", 1}},
                       {"dataa", "datab", "clken"}, kEach);
        std::vector<Direct> counters = MakeDirect(counterLib, *circuit.counters.front(), {{"lpm_width", 8}},
                                                  {"data", "cnt_en", "updown", "sload"}, kEach);
        const char* clocks[] = {"clock"};
        const NUML_UINTEGER* multIn[5] = {};
        const NUML_UINTEGER* counterIn[11] = {};
        std::vector<NUML_UINTEGER> words;
        uint64_t directCalls = 0;
        const auto directStart = std::chrono::steady_clock::now();
        for (const std::vector<uint32_t>& values : stimulus) {
            words.clear();
            for (size_t i = 0; i < values.size(); ++i) words.emplace_back(values[i], i < kDataInputs ? 8 : 1);
            // The nodes' input order: the multiplier's dataa, datab, sum,
            // aclr, clken; the counter's data, clk_en, cnt_en, updown, aclr,
            // aset, aload, sclr, sset, sload, cin (the unconnected ones read
            // their constants, which equal the zero last sent, or one).
            static const NUML_UINTEGER one(1u, 1);
            for (int k = 0; k < kEach; ++k) {
                DirectClock(multLib, mults[size_t(k)], clocks, 1);
                DirectClock(counterLib, counters[size_t(k)], clocks, 1);
            }
            for (int k = 0; k < kEach; ++k) {
                multIn[0] = &words[size_t(wiring.multA[size_t(k)])];
                multIn[1] = &words[size_t(wiring.multB[size_t(k)])];
                multIn[4] = &words[kDataInputs];
                DirectEvaluate(multLib, mults[size_t(k)], multIn);
                counterIn[0] = &words[size_t(wiring.counterData[size_t(k)])];
                counterIn[1] = &one;
                counterIn[2] = &words[kDataInputs];
                counterIn[3] = &words[kDataInputs + 1];
                counterIn[9] = &words[kDataInputs + 2];
                DirectEvaluate(counterLib, counters[size_t(k)], counterIn);
            }
            directCalls += 2 * kEach;
        }
        const double directSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - directStart).count();

        // Both paths computed the same outputs.
        for (int k = 0; k < kEach; ++k) {
            if (!(circuit.mults[size_t(k)]->GetPort("result")->GetValue() == mults[size_t(k)].outputs[0]) ||
                !(circuit.counters[size_t(k)]->GetPort("q")->GetValue() == counters[size_t(k)].outputs[0])) {
                state.SkipWithError("the nodes and the directly driven models differ");
                return;
            }
        }
        const double edges = 2.0 * kEach * kCycles;
        state.SetIterationTime(nodeSeconds);
        state.counters["node_evals_per_s"] = double(nodeEvaluations) / nodeSeconds;
        state.counters["node_edges_per_s"] = edges / nodeSeconds;
        state.counters["direct_evals_per_s"] = double(directCalls) / directSeconds;
        state.counters["direct_edges_per_s"] = edges / directSeconds;
        state.counters["node_ms"] = nodeSeconds * 1e3;
        state.counters["direct_ms"] = directSeconds * 1e3;
        state.counters["ratio_to_direct"] = nodeSeconds / directSeconds;
        // What the nodes and the schedule add, per module and cycle.
        state.counters["overhead_ns"] = (nodeSeconds - directSeconds) * 1e9 / (2.0 * kEach * kCycles);
    }
}

BENCHMARK(BM_LibraryModules)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
