// A ring of real cells opened by a design input, as netlist text read with
// the project's cell-name map: g0 = AND(~w[n-1], a) and n - 1 inverters, for
// n = 101, 1,001 and 10,001. While a is 1 the ring oscillates and each
// settle that disturbs it is cut off at the loop's limit (n * n + 100
// evaluations); when a falls to 0 the ring must settle again, from all its
// nodes, to its stable state (w[k] = k mod 2), which every run checks on
// every wire. Reported: the time per evaluation of the cut-off settle and of
// the reopening one, and the evaluations of the reopening settle per cell;
// the goal, judged on the minima over the repetitions (ketrel_figures.h):
// the reopening settle's time per evaluation within 2x of the cut-off
// settle's (the ring settles in one pass over its nodes, and nothing per
// settle costs more than its evaluations).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ketrel_figures.h"

namespace {

std::string RingText(int n) {
    std::ostringstream t;
    t << "module ring (a, q);\ninput a;\noutput q;\n";
    for (int k = 0; k < n; ++k) t << "wire w" << k << ";\n";
    t << "ket_and g0 (.datain({~w" << n - 1 << ", a}), .dataout(w0));\ndefparam g0.width_datain = 2;\n";
    for (int k = 1; k < n; ++k)
        t << "ket_and g" << k << " (.datain(~w" << k - 1 << "), .dataout(w" << k << "));\ndefparam g" << k
          << ".width_datain = 1;\n";
    t << "assign q = w" << n - 1 << ";\nendmodule\n";
    return t.str();
}

// The ring parsed and built into a fresh manager; null when that failed.
std::unique_ptr<Sim::Manager> BuildRing(int n) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ketrel_loops_" + std::to_string(::getpid()) + ".vo");
    std::ofstream(path) << RingText(n);
    KDB::Netlist netlist;
    bool copied = false;
    int parsed = 0;
    {
        VoParser parser(path.string(), KETREL_MAP, &netlist, copied);
        parsed = copied ? parser.Parse() : 0;
    }
    std::filesystem::remove(path);
    auto m = std::make_unique<Sim::Manager>("ring");
    if (parsed != 1 || Sim::BuildFromDatabase(netlist, *m)) return nullptr;
    return m;
}

// Every wire at its stable value with a = 0: w[k] = k mod 2, read from the
// cells' outputs (the ring's cells are evaluated through their Evaluate).
bool Stable(const std::vector<Sim::Port_Base*>& wires) {
    for (size_t k = 0; k < wires.size(); ++k)
        if (wires[k]->GetInt() != uint32_t(k % 2)) return false;
    return true;
}

std::string Key(const char* what, int n) { return std::string(what) + " " + std::to_string(n); }

void BM_OpenedRing(benchmark::State& state) {
    const int n = int(state.range(0));
    std::unique_ptr<Sim::Manager> m = BuildRing(n);
    if (!m) {
        state.SkipWithError("the ring does not parse or build");
        return;
    }
    auto* a = dynamic_cast<Sim::Node_Perimeter_In*>(m->FindNode("a"));
    std::vector<Sim::Port_Base*> wires;
    for (int k = 0; k < n; ++k) {
        Sim::Node_Base* cell = m->FindNode("g" + std::to_string(k));
        Sim::Port_Base* out = cell ? cell->GetPort("dataout") : nullptr;
        if (!out) {
            state.SkipWithError("a cell of the ring is missing");
            return;
        }
        wires.push_back(out);
    }
    a->SetValue64(0);
    m->Run(0);
    double cutSeconds = 0, reopenSeconds = 0;
    uint64_t cutEvaluations = 0, reopenEvaluations = 0;
    for (auto _ : state) {
        a->SetValue64(1);
        double t0 = ketrel_bench::CpuSeconds();
        m->Run(0);
        cutSeconds += ketrel_bench::CpuSeconds() - t0;
        cutEvaluations += m->GetSchedule()->lastSettleEvaluations;
        if (!m->GetSchedule()->Loops()[0].cut) state.SkipWithError("the oscillating ring was not cut off");
        a->SetValue64(0);
        t0 = ketrel_bench::CpuSeconds();
        m->Run(0);
        reopenSeconds += ketrel_bench::CpuSeconds() - t0;
        reopenEvaluations += m->GetSchedule()->lastSettleEvaluations;
        if (!Stable(wires)) state.SkipWithError("the opened ring did not reach its stable state");
    }
    Sim::MessageList::Instance().Clear();
    const double iterations = double(state.iterations());
    state.counters["cut_evals"] = double(cutEvaluations) / iterations;
    state.counters["reopen_evals_per_cell"] = double(reopenEvaluations) / iterations / n;
    state.counters["cut_ns_per_eval"] = cutSeconds / double(cutEvaluations) * 1e9;
    state.counters["reopen_ns_per_eval"] = reopenSeconds / double(reopenEvaluations) * 1e9;
    ketrel_bench::Figures::Get().Add(Key("cut", n), cutSeconds / double(cutEvaluations));
    ketrel_bench::Figures::Get().Add(Key("reopen", n), reopenSeconds / double(reopenEvaluations));
}

} // namespace

int main(int argc, char** argv) {
    ketrel_bench::RegisterSizes("BM_OpenedRing", BM_OpenedRing, {{101, 50}, {1001, 4}, {10001, 1}});
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    for (int n : {101, 1001, 10001})
        f.Goal("per evaluation, reopening / cut-off settle, " + std::to_string(n) + " cells", Key("reopen", n),
               Key("cut", n), 2.0);
    return ketrel_bench::Main(argc, argv, 3);
}
