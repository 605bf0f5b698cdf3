// The netlist simulator's memory and its first cycle, each case in a process
// of its own (the program runs itself with --memory-case=<case>:<cells>), so
// that the peak resident memory (getrusage's ru_maxrss) is that of the one
// netlist:
// - "chain": a chain of one-bit adders behind one input, imported as the
//   netlist import does it (ImportNetlistFile: parse, save, load and build,
//   the entity-import file), then loaded, built and simulated from the saved
//   database as a simulation does;
// - "datapath": the random netlist of 16-bit adders and registers of
//   ketrel_parse (part selects, concatenations, inversions, constants),
//   parsed, saved, loaded, built and simulated;
// - "adders", "wide adders": a chain of 16-bit adders, of 33- to 256-bit
//   adders, the same way.
// Every simulation builds the schedule (Run(-1)), runs a first cycle and
// then 20 steady ones with new random inputs. Reported per case: the peak
// resident memory per cell (the whole process's, start-up included) and after
// each step, the nodes in the schedule, evaluations per cell and settle in
// the steady cycles, the seconds of each step, and the first cycle over the
// median steady cycle (both with the same inputs changing). For the chain
// and the 100,000-cell datapath also, each in a process of its own, what the
// loaded database, the simulator built from it (the arena of its nodes,
// ports and per-node lists beside) and the schedule add to the resident
// memory, per cell (BM_MemoryParts). Goals (judged at
// the end as ratios to 1): at most 1 KB per cell for the 1,000,000-cell chain
// imported and simulated, at most 1.5 KB per cell for the 100,000-cell
// datapath parsed, built and run; the first cycle within 10x of a steady one;
// at most 1.2 nodes in the schedule per cell of the parsed datapath (what a
// settle that reaches every cell evaluates; the evaluations per cell and
// settle of the steady cycles, whose random inputs reach fewer cells of the
// larger datapaths, are shown beside it).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/netlist_import.h"
#include "ketrel/sim_arena.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ketrel_figures.h"
#include "ketrel_netlists.h"

namespace {

namespace fs = std::filesystem;

// Peak resident memory of this process so far, in bytes.
double PeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// Resident memory of this process now, in bytes.
double ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

// The child's side: figures printed as "name value" lines on stdout.
void Put(const char* name, double value) { std::printf("%s %.9g\n", name, value); }

// Loads the database, builds the simulator and runs it: the schedule, a
// first cycle and 20 steady ones with new random inputs.
int Simulate(const std::string& simdb, double cells) {
    double t = ketrel_bench::CpuSeconds();
    auto netlist = std::make_unique<KDB::Netlist>();
    netlist->Load(simdb, false, false);
    Put("load_s", ketrel_bench::CpuSeconds() - t);
    Put("peak_loaded", PeakBytes());
    Put("resident_loaded", ResidentBytes());
    t = ketrel_bench::CpuSeconds();
    Sim::Manager manager("bench");
    if (Sim::BuildFromDatabase(*netlist, manager)) {
        std::fprintf(stderr, "the build failed\n");
        return 1;
    }
    netlist.reset();
    Put("build_s", ketrel_bench::CpuSeconds() - t);
    Put("peak_built", PeakBytes());
    Put("resident_built", ResidentBytes());
    std::vector<Sim::Node_Perimeter_In*> inputs;
    for (int i = 0; i < 32; ++i)
        if (auto* in = dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("in" + std::to_string(i))))
            inputs.push_back(in);
    std::mt19937_64 g(1);
    auto newInputs = [&] {
        for (Sim::Node_Perimeter_In* in : inputs) in->SetValue64(g());
    };
    t = ketrel_bench::CpuSeconds();
    manager.Run(-1);
    Put("schedule_s", ketrel_bench::CpuSeconds() - t);
    Sim::Schedule& schedule = *manager.GetSchedule();
    newInputs();
    t = ketrel_bench::CpuSeconds();
    manager.Run(1);
    const double first = ketrel_bench::CpuSeconds() - t;
    Put("first_cycle_s", first);
    Put("first_cycle_evaluations", double(schedule.lastSettleEvaluations));
    Put("peak_first_cycle", PeakBytes());
    std::vector<double> steady;
    const uint64_t before = schedule.evaluations;
    constexpr int kCycles = 20;
    for (int c = 0; c < kCycles; ++c) {
        newInputs();
        t = ketrel_bench::CpuSeconds();
        manager.Run(1);
        steady.push_back(ketrel_bench::CpuSeconds() - t);
    }
    std::nth_element(steady.begin(), steady.begin() + kCycles / 2, steady.end());
    Put("steady_cycle_s", steady[kCycles / 2]);
    Put("first_vs_steady", first / steady[kCycles / 2]);
    Put("evaluations_per_cell_settle", double(schedule.evaluations - before) / kCycles / cells);
    Put("scheduled_nodes", double(schedule.Positions()));
    // The nodes, ports and per-node lists (the manager's arena).
    Put("resident_arena", double(manager.Arena().UsedBytes()));
    Put("scheduled_nodes_per_cell", double(schedule.Positions()) / cells);
    Put("resident_run", ResidentBytes());
    Sim::MessageList::Instance().Clear();
    return 0;
}

// The child of a "parts" case: what each step adds to the resident memory,
// the freed heap pages given back before each: the database loaded, the
// simulator built from it, the schedule made once the database is gone.
int RunParts(int cells, const std::string& path) {
    {
        KDB::Netlist parsed;
        bool copied = false;
        VoParser parser(path, KETREL_MAP, &parsed, copied);
        if (parser.Parse() != 1 || !parsed.Save(path + ".simdb")) {
            std::fprintf(stderr, "the parse or the save failed\n");
            return 1;
        }
    }
    Sim::MessageList::Instance().Clear();
    Sim::ReturnFreedMemory();
    const double start = ResidentBytes();
    auto netlist = std::make_unique<KDB::Netlist>();
    netlist->Load(path + ".simdb", false, false);
    const double loaded = ResidentBytes();
    Sim::Manager manager("bench");
    if (Sim::BuildFromDatabase(*netlist, manager)) {
        std::fprintf(stderr, "the build failed\n");
        return 1;
    }
    const double built = ResidentBytes();
    netlist.reset();
    Sim::ReturnFreedMemory();
    const double alone = ResidentBytes();
    manager.Run(-1);
    const double scheduled = ResidentBytes();
    Put("database_kb_per_cell", (loaded - start) / 1024.0 / cells);
    Put("simulator_kb_per_cell", (built - loaded) / 1024.0 / cells);
    Put("arena_kb_per_cell", double(manager.Arena().UsedBytes()) / 1024.0 / cells);
    Put("schedule_kb_per_cell", (scheduled - alone) / 1024.0 / cells);
    Sim::MessageList::Instance().Clear();
    return 0;
}

// The child: one case at one size on the netlist the parent wrote into a
// scratch folder of its own.
int RunCase(const std::string& name, int cells, const std::string& path) {
    const fs::path dir = fs::path(path).parent_path();
    Put("peak_start", PeakBytes());
    int status = 0;
    if (name == "chain") {
        NetlistImportRequest request;
        request.netlistPath = path;
        request.mapPath = KETREL_MAP;
        request.outputFolder = dir.string();
        request.inputTypes = request.outputTypes = "-";
        NetlistImportResult result;
        const double t = ketrel_bench::CpuSeconds();
        if (!ImportNetlistFile(request, result)) {
            std::fprintf(stderr, "the import failed: %s\n", result.errorText.c_str());
            status = 1;
        }
        Put("import_s", ketrel_bench::CpuSeconds() - t);
    } else {
        const double t = ketrel_bench::CpuSeconds();
        KDB::Netlist parsed;
        bool copied = false;
        VoParser parser(path, KETREL_MAP, &parsed, copied);
        if (parser.Parse() != 1) {
            std::fprintf(stderr, "the parse failed: %s\n", parser.GetErrorText().c_str());
            status = 1;
        } else if (!parsed.Save(path + ".simdb")) {
            std::fprintf(stderr, "the database was not saved\n");
            status = 1;
        }
        Put("parse_s", ketrel_bench::CpuSeconds() - t);
    }
    Put("peak_imported", PeakBytes());
    Sim::MessageList::Instance().Clear();
    if (status == 0) status = Simulate(path + ".simdb", cells);
    Put("peak", PeakBytes());
    Put("peak_kb_per_cell", PeakBytes() / 1024.0 / cells);
    return status;
}

const char* const kCases[] = {"chain", "datapath", "adders", "wide adders"};

std::string Key(const std::string& what, const std::string& name, int cells) {
    return what + "/" + name + "/" + std::to_string(cells);
}

// The parent: runs the child and turns its lines into counters and figures.
void BM_Memory(benchmark::State& state) {
    const std::string name = kCases[state.range(0)];
    const int cells = int(state.range(1));
    const bool parts = state.range(2) != 0;
    std::map<std::string, double> figures;
    const fs::path dir = fs::temp_directory_path() / ("ketrel_memory_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "design.vo").string();
    {
        std::ofstream file(path, std::ios::binary);
        if (name == "chain")
            file << ketrel_netlists::ChainNetlist(ketrel_netlists::kChain, 1, cells);
        else if (name == "datapath")
            file << ketrel_netlists::RandomNetlist(cells);
        else
            file << ketrel_netlists::AdderChain(cells, name == "wide adders");
    }
    for (auto _ : state) {
        const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' '--memory-case=" + name +
                                    ":" + std::to_string(cells) + ":" + (parts ? "parts" : "whole") + ":" + path + "'";
        std::FILE* child = ::popen(command.c_str(), "r");
        if (!child) {
            state.SkipWithError("the case's process did not start");
            return;
        }
        char line[256];
        while (std::fgets(line, sizeof line, child)) {
            char key[128];
            double value = 0;
            if (std::sscanf(line, "%127s %lf", key, &value) == 2) figures[key] = value;
        }
        if (::pclose(child) != 0) state.SkipWithError("the case failed");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    if (figures.empty()) return;
    for (const auto& [key, value] : figures)
        if ((key.rfind("peak", 0) == 0 || key.rfind("resident", 0) == 0) && key != "peak_kb_per_cell")
            state.counters[key + "_mb"] = value / 1e6;
        else
            state.counters[key] = value;
    if (parts) return;
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Add("one", 1.0);
    f.Add(Key("KB per cell", name, cells), figures["peak_kb_per_cell"]);
    f.Add(Key("first / steady cycle", name, cells), figures["first_vs_steady"]);
    f.Add(Key("evaluations per cell and settle", name, cells), figures["evaluations_per_cell_settle"]);
    f.Add(Key("scheduled nodes per cell", name, cells), figures["scheduled_nodes_per_cell"]);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--memory-case=", 14) == 0) {
            // <case>:<cells>:<parts or whole>:<netlist path>
            const std::string what = argv[i] + 14;
            const size_t colon = what.find(':'), second = what.find(':', colon + 1),
                         third = what.find(':', second + 1);
            const int cells = std::atoi(what.c_str() + colon + 1);
            const std::string path = what.substr(third + 1);
            if (what.compare(second + 1, third - second - 1, "parts") == 0) return RunParts(cells, path);
            return RunCase(what.substr(0, colon), cells, path);
        }
    // Each case at its sizes; the wide adders at 100,000 cells (400 MB, the
    // million-cell chain of them over 4 GB on a shared machine).
    const std::vector<std::pair<int, int>> runs = {{0, 1000000}, {1, 1000},   {1, 10000}, {1, 100000},
                                                   {2, 100000},  {2, 1000000}, {3, 100000}};
    auto add = [](const char* name, int c, int cells, int parts) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + kCases[c]).c_str(), BM_Memory)
            ->Args({c, cells, parts})
            ->ArgNames({"case", "cells", "parts"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    for (const auto& [c, cells] : runs) {
        add("BM_Memory", c, cells, 0);
        const std::string size = std::to_string(cells);
        f.Reference(std::string("first cycle / steady cycle, ") + kCases[c] + ", " + size + " cells",
                    Key("first / steady cycle", kCases[c], cells), "one");
        f.Reference(std::string("evaluations per cell and settle, ") + kCases[c] + ", " + size + " cells",
                    Key("evaluations per cell and settle", kCases[c], cells), "one");
        f.Reference(std::string("scheduled nodes per cell, ") + kCases[c] + ", " + size + " cells",
                    Key("scheduled nodes per cell", kCases[c], cells), "one");
        f.Reference(std::string("peak KB per cell, ") + kCases[c] + ", " + size + " cells",
                    Key("KB per cell", kCases[c], cells), "one");
    }
    // The parts of the largest chain and datapath.
    add("BM_MemoryParts", 0, 1000000, 1);
    add("BM_MemoryParts", 1, 100000, 1);
    f.Goal("peak KB per cell, 1,000,000-cell chain imported and simulated", Key("KB per cell", "chain", 1000000),
           "one", 1.0);
    f.Goal("peak KB per cell, 100,000-cell datapath parsed, built, run", Key("KB per cell", "datapath", 100000),
           "one", 1.5);
    for (int cells : {1000, 10000, 100000})
        f.Goal("first cycle / steady cycle, datapath, " + std::to_string(cells) + " cells",
               Key("first / steady cycle", "datapath", cells), "one", 10.0);
    f.Goal("first cycle / steady cycle, 1,000,000-cell chain", Key("first / steady cycle", "chain", 1000000), "one",
           10.0);
    // What a settle that reaches every cell evaluates: the nodes of the
    // schedule per cell (the cells and the adapters and downshifters the
    // builder adds for their slices and concatenations).
    for (int cells : {1000, 10000, 100000})
        f.Goal("scheduled nodes per cell, datapath, " + std::to_string(cells) + " cells",
               Key("scheduled nodes per cell", "datapath", cells), "one", 1.2);
    return ketrel_bench::Main(argc, argv, 1);
}
