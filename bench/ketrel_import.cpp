// The netlist import (`ImportNetlistFile`: parse, save the database, load and
// build it, the feed-through analysis when asked, the entity-import file) on
// netlists that stress the analysis and the port lookup:
// - a chain of one-bit adders in which every cell adds one more design input
//   (2,500, 5,000, 10,000 and 20,000 inputs), every input reaching the one
//   output through the rest of the chain;
// - a chain of 1,000,000 cells behind one input;
// - a ring of 100,000 cells closed through its first cell, which adds the
//   one input, with the output behind one more cell that reads the middle of
//   the ring.
// Each is imported with and without the analysis, and the analysis alone
// (`Sim::Manager::ComputeFeedThrough` on the built simulator) runs on the
// 2,500- and 20,000-input chains beside a bare walk that reads the driver of
// every input connection of the same nodes once, which shows what the
// machine's caches do to a pass over eight times the nodes. Every sample is
// the processor time of one run (ketrel_figures.h). Goals, judged at the end
// on the minima: the import of the 10,000-input chain with the analysis
// within 2.5x of the import without it; the import without it from 2,500 to
// 10,000 inputs within 6x (four times the inputs); the 1,000,000-cell chain
// with the analysis within 2x of the import without it; the analysis over
// the bare walk at 20,000 inputs within 1.5x of the same at 2,500 (a search
// per input, eight times the inputs over eight times the nodes, would grow
// about eight times faster than the walk). Each run checks the flags.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ketrel/kdb_netlist.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel_figures.h"
#include "ketrel_netlists.h"

namespace {

namespace fs = std::filesystem;

using ketrel_netlists::kChain;
using ketrel_netlists::kRing;
using ketrel_netlists::Shape;

// A scratch folder with one netlist per shape and size, written on first use.
class Fixtures {
public:
    static Fixtures& Get() {
        static Fixtures fixtures;
        return fixtures;
    }
    ~Fixtures() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& Path(Shape shape, int inputs, int cells) {
        std::string& path = paths_[{shape, inputs, cells}];
        if (path.empty()) {
            path = (dir_ / ((shape == kRing ? "ring_" : "chain_") + std::to_string(inputs) + "_" +
                            std::to_string(cells) + ".vo"))
                       .string();
            std::ofstream(path, std::ios::binary) << ketrel_netlists::ChainNetlist(shape, inputs, cells);
        }
        return path;
    }
    std::string Folder() const { return dir_.string(); }

private:
    Fixtures() : dir_(fs::temp_directory_path() / ("ketrel_import_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    fs::path dir_;
    std::map<std::tuple<int, int, int>, std::string> paths_;
};

std::string Key(const std::string& what, int count) { return what + "/" + std::to_string(count); }

// The flags the import gives, with or without the analysis: every input of
// a chain or of a ring reaches the output through adders.
std::string ExpectedFlags(int inputs) {
    std::string flags;
    for (int i = 0; i < inputs; ++i) flags += i ? " 0" : "0";
    return flags;
}

// One import per iteration; one sample of its seconds per run under
// `what`/`key`.
void Import(benchmark::State& state, Shape shape, int inputs, int cells, bool analyse, const std::string& what,
            int key) {
    Fixtures& f = Fixtures::Get();
    NetlistImportRequest request;
    request.netlistPath = f.Path(shape, inputs, cells);
    request.mapPath = KETREL_MAP;
    request.outputFolder = f.Folder();
    request.inputTypes = "-";
    request.outputTypes = "-";
    request.computeFeedthrough = analyse;
    const std::string expected = ExpectedFlags(inputs);
    double seconds = 0;
    for (auto _ : state) {
        NetlistImportResult result;
        const double start = ketrel_bench::CpuSeconds();
        const bool imported = ImportNetlistFile(request, result);
        seconds += ketrel_bench::CpuSeconds() - start;
        if (!imported) state.SkipWithError(result.errorText.c_str());
        if (result.feedthrough != expected) state.SkipWithError("unexpected feed-through flags");
        Sim::MessageList::Instance().Clear();
    }
    const double perRun = seconds / double(state.iterations());
    ketrel_bench::Figures::Get().Add(Key(what, key), perRun);
    state.counters["import_s"] = perRun;
}

void BM_ChainImport(benchmark::State& state) {
    const int inputs = int(state.range(0));
    const bool analyse = state.range(1) != 0;
    Import(state, kChain, inputs, inputs, analyse, analyse ? "chain, analysed" : "chain", inputs);
}

void BM_LongChainImport(benchmark::State& state) {
    const int cells = int(state.range(0));
    const bool analyse = state.range(1) != 0;
    Import(state, kChain, 1, cells, analyse, analyse ? "long chain, analysed" : "long chain", cells);
}

void BM_RingImport(benchmark::State& state) {
    const int cells = int(state.range(0));
    const bool analyse = state.range(1) != 0;
    Import(state, kRing, 1, cells, analyse, analyse ? "ring, analysed" : "ring", cells);
}

// The analysis alone on the built chain, in time per input.
void BM_Analysis(benchmark::State& state) {
    const int inputs = int(state.range(0));
    KDB::Netlist netlist;
    {
        NetlistImportRequest request;
        NetlistImportResult result;
        request.netlistPath = Fixtures::Get().Path(kChain, inputs, inputs);
        request.mapPath = KETREL_MAP;
        request.outputFolder = Fixtures::Get().Folder();
        request.inputTypes = request.outputTypes = "-";
        if (!ImportNetlistFile(request, result)) {
            state.SkipWithError(result.errorText.c_str());
            return;
        }
        netlist.Load(request.netlistPath + ".simdb", false, true);
    }
    Sim::Manager manager("chain");
    if (Sim::BuildFromDatabase(netlist, manager)) {
        state.SkipWithError("the chain was not built");
        return;
    }
    manager.Run(-1);
    const std::vector<Sim::Node_Base*> nodes = manager.GetSchedule()->allNodes;
    double seconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        Sim::FeedThroughMap result;
        double start = ketrel_bench::CpuSeconds();
        manager.ComputeFeedThrough(result);
        seconds += ketrel_bench::CpuSeconds() - start;
        size_t reaching = 0;
        for (const auto& [key, reaches] : result) reaching += reaches;
        if (result.size() != size_t(inputs) || reaching != size_t(inputs)) state.SkipWithError("unexpected flags");
        // The bare walk: the driver of every input connection, read once.
        start = ketrel_bench::CpuSeconds();
        uint64_t sum = 0;
        for (Sim::Node_Base* node : nodes)
            for (Sim::Port_Base* port : node->inputPorts) {
                Sim::Port_Base* source = port->IsOutput() ? port : static_cast<Sim::Port_In*>(port)->GetSource();
                if (source && source->GetOwner()) sum += source->GetOwner()->registrationIndex;
            }
        benchmark::DoNotOptimize(sum);
        bareSeconds += ketrel_bench::CpuSeconds() - start;
    }
    Sim::MessageList::Instance().Clear();
    const double perInput = seconds / double(state.iterations()) / inputs;
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Add(Key("analysis per input", inputs), perInput);
    f.Add(Key("bare walk per input", inputs), bareSeconds / double(state.iterations()) / inputs);
    f.Add(Key("analysis / bare walk", inputs), seconds / bareSeconds);
    state.counters["per_input_s"] = perInput;
    state.counters["vs_bare_walk"] = seconds / bareSeconds;
}

void Register(const char* name, void (*function)(benchmark::State&), int size, bool analyse) {
    benchmark::RegisterBenchmark(name, function)
        ->Args({size, analyse})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    for (int inputs : {2500, 5000, 10000, 20000})
        for (bool analyse : {false, true}) Register("BM_ChainImport", BM_ChainImport, inputs, analyse);
    for (bool analyse : {false, true}) {
        Register("BM_LongChainImport", BM_LongChainImport, 1000000, analyse);
        Register("BM_RingImport", BM_RingImport, 100000, analyse);
    }
    for (int inputs : {2500, 20000})
        benchmark::RegisterBenchmark("BM_Analysis", BM_Analysis)
            ->Arg(inputs)
            ->Iterations(20000 * 40 / inputs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Goal("import of the 10,000-input chain, analysed / not", Key("chain, analysed", 10000), Key("chain", 10000),
           2.5);
    f.Goal("import without the analysis, 10,000 / 2,500 inputs", Key("chain", 10000), Key("chain", 2500), 6);
    f.Goal("import of the 1,000,000-cell chain, analysed / not", Key("long chain, analysed", 1000000),
           Key("long chain", 1000000), 2);
    f.Goal("analysis over the bare walk, 20,000 / 2,500 inputs", Key("analysis / bare walk", 20000),
           Key("analysis / bare walk", 2500), 1.5);
    f.Reference("analysis per input, 20,000 / 2,500 inputs", Key("analysis per input", 20000),
                Key("analysis per input", 2500));
    f.Reference("bare walk per input, 20,000 / 2,500 inputs", Key("bare walk per input", 20000),
                Key("bare walk per input", 2500));
    f.Reference("import with the analysis, 10,000 / 2,500 inputs", Key("chain, analysed", 10000),
                Key("chain, analysed", 2500));
    f.Reference("import without the analysis, 20,000 / 2,500 inputs", Key("chain", 20000), Key("chain", 2500));
    f.Reference("import of the 20,000-input chain, analysed / not", Key("chain, analysed", 20000), Key("chain", 20000));
    f.Reference("import of the 100,000-cell ring, analysed / not", Key("ring, analysed", 100000), Key("ring", 100000));
    return ketrel_bench::Main(argc, argv, 5);
}
