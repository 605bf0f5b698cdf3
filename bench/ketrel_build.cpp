// The netlist database on random databases of 10,000, 30,000 and 100,000
// nodes: building the simulator from the database (node creation and
// linking), saving it as a SimDB file and loading the file into a fresh
// netlist, each reported as time per node ("per_node", seconds), and a bare
// read of the same file: the file read whole, then one pass over its words
// that undoes the scramble. Goals: the time per node at 100,000 within 1.5x of
// that at 10,000 for each of the three, and Load within 10x of the bare read
// per byte, judged at the end on the minima over the repetitions
// (ketrel_figures.h), with the bare read's own 100,000-to-10,000 ratio shown
// beside them as what the machine's caches do to a plain pass over the larger
// file.
//
// The databases hold 16-bit adders and registers whose inputs read earlier
// signals in the three ways the port linker knows: a whole port, a slice from
// a higher bit (a downshifter) and a concatenation of two slices (an adapter),
// some inverted; design outputs read random nodes.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/kdb_simdb.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel_figures.h"

namespace {

constexpr int kWidth = 16;

std::unique_ptr<KDB::Netlist> RandomDatabase(int nodes) {
    std::mt19937_64 g{uint64_t(nodes)};
    auto netlist = std::make_unique<KDB::Netlist>();
    std::vector<KDB::Port*> signals;
    for (int i = 0; i < 64; ++i) {
        KDB::Port* in = netlist->NewTopOutput("in" + std::to_string(i));
        in->width = kWidth;
        signals.push_back(in);
    }
    auto connect = [&](KDB::Port* port) {
        auto* input = static_cast<KDB::Input*>(port);
        input->width = kWidth;
        KDB::Port* a = signals[g() % signals.size()];
        switch (g() % 3) {
        case 0:
            input->NewSlice(0, kWidth, a, 0)->inverted = g() % 8 == 0;
            break;
        case 1: {
            const int low = 1 + int(g() % (kWidth - 1));
            input->NewSlice(0, kWidth - low, a, low)->inverted = g() % 8 == 0;
            break;
        }
        default: {
            const int split = 1 + int(g() % (kWidth - 1));
            input->NewSlice(0, split, a, int(g() % (kWidth - split + 1)));
            input->NewSlice(split, kWidth - split, signals[g() % signals.size()], 0)->inverted = g() % 8 == 0;
        }
        }
    };
    for (int k = 0; k < nodes; ++k) {
        KDB::Node* node = netlist->NewNode("n" + std::to_string(k));
        node->SetState(1);
        KDB::Port* out;
        if (g() % 4 == 0) {
            node->SetOperatorCode(1);
            node->SetParam("array_width", KDB::ParamValue(uint32_t(kWidth)));
            connect(node->NewPort("datain", 0));
            out = node->NewPort("dataout", 1);
        } else {
            node->SetOperatorCode(4);
            for (const char* p : {"width_a", "width_b", "width_o"}) node->SetParam(p, KDB::ParamValue(uint32_t(kWidth)));
            node->SetParam("signed", KDB::ParamValue(0u));
            connect(node->NewPort("dataa", 0));
            connect(node->NewPort("datab", 0));
            out = node->NewPort("dataout", 1);
        }
        out->width = kWidth;
        signals.push_back(out);
    }
    for (int i = 0; i < 32; ++i) {
        KDB::Port* out = netlist->NewTopInput("out" + std::to_string(i));
        out->width = kWidth;
        static_cast<KDB::Input*>(out)->NewSlice(0, kWidth, signals[signals.size() - 1 - g() % 1000], 0);
    }
    return netlist;
}

// One database and its file per size, made once.
struct Fixture {
    std::unique_ptr<KDB::Netlist> netlist;
    std::string path;
    size_t bytes = 0;
    ~Fixture() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

Fixture& Get(int nodes) {
    static std::map<int, Fixture> fixtures;
    Fixture& f = fixtures[nodes];
    if (!f.netlist) {
        f.netlist = RandomDatabase(nodes);
        f.path = (std::filesystem::temp_directory_path() /
                  ("ketrel_build_" + std::to_string(::getpid()) + "_" + std::to_string(nodes) + ".simdb"))
                     .string();
        f.netlist->Save(f.path);
        f.bytes = size_t(std::filesystem::file_size(f.path));
        Sim::MessageList::Instance().Clear();
    }
    return f;
}

using ketrel_bench::Figures;

std::string Key(const std::string& what, int nodes) { return what + "/" + std::to_string(nodes); }

// One run (repetition) of a benchmark on a database of `nodes` nodes: its
// mean seconds per node join the figures as one sample, so that every size
// and every side of a ratio has as many samples as repetitions.
void Report(benchmark::State& state, const std::string& what, int nodes, double seconds, size_t bytes) {
    const double perNode = seconds / double(state.iterations()) / nodes;
    Figures::Get().Add(Key(what, nodes), perNode);
    state.counters["per_node"] = perNode;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Build(benchmark::State& state) {
    const int nodes = int(state.range(0));
    Fixture& f = Get(nodes);
    double seconds = 0;
    for (auto _ : state) {
        auto manager = std::make_unique<Sim::Manager>("bench");
        const double start = ketrel_bench::CpuSeconds();
        const bool failed = Sim::BuildFromDatabase(*f.netlist, *manager);
        seconds += ketrel_bench::CpuSeconds() - start;
        benchmark::DoNotOptimize(failed);
        state.PauseTiming();
        manager.reset();
        if (!Sim::MessageList::Instance().TakeFrom(Sim::kWarning).empty()) state.SkipWithError("the build posted problems");
        Sim::MessageList::Instance().Clear();
        state.ResumeTiming();
    }
    Report(state, "build", nodes, seconds, f.bytes);
}

void BM_Save(benchmark::State& state) {
    const int nodes = int(state.range(0));
    Fixture& f = Get(nodes);
    const std::string path = f.path + ".save";
    double seconds = 0;
    for (auto _ : state) {
        const double start = ketrel_bench::CpuSeconds();
        f.netlist->Save(path);
        seconds += ketrel_bench::CpuSeconds() - start;
    }
    std::remove(path.c_str());
    Report(state, "save", nodes, seconds, f.bytes);
}

void BM_BareRead(benchmark::State& state) {
    const int nodes = int(state.range(0));
    Fixture& f = Get(nodes);
    double seconds = 0;
    for (auto _ : state) {
        const double start = ketrel_bench::CpuSeconds();
        std::vector<uint32_t> words(f.bytes / 4);
        std::FILE* file = std::fopen(f.path.c_str(), "rb");
        const size_t got = std::fread(words.data(), 4, words.size(), file);
        std::fclose(file);
        uint32_t sum = 0;
        for (size_t i = 0; i < got; ++i) sum += words[i] ^ KDB::kSimDbScramble;
        benchmark::DoNotOptimize(sum);
        seconds += ketrel_bench::CpuSeconds() - start;
    }
    Report(state, "bare read", nodes, seconds, f.bytes);
}

void BM_Load(benchmark::State& state) {
    const int nodes = int(state.range(0));
    Fixture& f = Get(nodes);
    double seconds = 0;
    for (auto _ : state) {
        auto netlist = std::make_unique<KDB::Netlist>();
        const double start = ketrel_bench::CpuSeconds();
        netlist->Load(f.path, false, false);
        seconds += ketrel_bench::CpuSeconds() - start;
        state.PauseTiming();
        if (netlist->GetNodeCount() != nodes || !Sim::MessageList::Instance().Empty())
            state.SkipWithError("the file did not load whole");
        netlist.reset();
        state.ResumeTiming();
    }
    Report(state, "load", nodes, seconds, f.bytes);
}


} // namespace

int main(int argc, char** argv) {
    using ketrel_bench::RegisterSizes;
    RegisterSizes("BM_Build", BM_Build, {{10000, 6}, {30000, 2}, {100000, 1}});
    RegisterSizes("BM_Save", BM_Save, {{10000, 16}, {30000, 5}, {100000, 2}});
    RegisterSizes("BM_BareRead", BM_BareRead, {{10000, 500}, {30000, 160}, {100000, 40}});
    RegisterSizes("BM_Load", BM_Load, {{10000, 40}, {30000, 12}, {100000, 3}});
    Figures& f = Figures::Get();
    for (const char* what : {"build", "save", "load"})
        f.Goal(std::string(what) + " per node, 100,000 / 10,000 nodes", Key(what, 100000), Key(what, 10000), 1.5);
    f.Reference("bare read per byte, 100,000 / 10,000 nodes", Key("bare read", 100000), Key("bare read", 10000));
    for (int nodes : {10000, 30000, 100000})
        f.Goal("load / bare read per byte, " + std::to_string(nodes) + " nodes", Key("load", nodes),
               Key("bare read", nodes), 10);
    return ketrel_bench::Main(argc, argv, 9);
}
