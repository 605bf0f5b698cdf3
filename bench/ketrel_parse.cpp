// The netlist front end on random netlist texts of 10,000, 30,000 and 100,000
// cells (16-bit adders and registers of the project's cell-name map whose
// inputs read concatenations of part selects, some inverted, and constants):
// the whole parse (tokenizer, grammar and wiring into a database) in time per
// cell ("per_cell", seconds) and bytes per second, the tokenizer alone, and a
// bare loop that reads the same file in 4096-byte blocks and classifies every
// character as the tokenizer does. Goals: the time per cell at 100,000 within
// 1.5x of that at 10,000, and the tokenizer within 5x of the bare loop, both
// judged at the end on the minima over the repetitions (ketrel_figures.h),
// beside the bare loop's own 100,000-to-10,000 ratio. The same
// program reads cell-name maps of 10,000 and 100,000 modules, in time per
// module, and runs the whole path on the 100,000-cell netlist once (parse,
// save, load, build and 1,000 cycles), reporting the seconds of each step.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "ketrel/cell_map.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/parser_tokenizer.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ketrel_figures.h"

namespace {

std::string RandomNetlist(int cells) {
    std::mt19937_64 g{uint64_t(cells)};
    std::string header = "module bench (";
    std::string declarations, wires, body;
    std::vector<std::string> signals;
    for (int i = 0; i < 32; ++i) {
        const std::string name = "in" + std::to_string(i);
        header += name + ", ";
        declarations += "input [15:0] " + name + ";\n";
        signals.push_back(name);
    }
    auto select = [&](int width) {
        const int low = int(g() % uint64_t(17 - width));
        return std::string(g() % 8 == 0 ? "~" : "") + signals[g() % signals.size()] + "[" +
               std::to_string(low + width - 1) + ":" + std::to_string(low) + "]";
    };
    auto expression = [&] {
        switch (g() % 3) {
        case 0: return select(16);
        case 1: {
            const int split = 1 + int(g() % 15);
            return "{" + select(16 - split) + ", " + select(split) + "}";
        }
        default: {
            const int split = 1 + int(g() % 14);
            return "{" + select(15 - split) + ", 1'b" + std::to_string(g() % 2) + ", " + select(split) + "}";
        }
        }
    };
    for (int k = 0; k < cells; ++k) {
        const std::string name = "n" + std::to_string(k);
        const std::string out = "w" + std::to_string(k);
        wires += "wire [15:0] " + out + ";\n";
        if (g() % 4 == 0) {
            body += "ket_dffe " + name + " (.datain(" + expression() + "), .dataout(" + out + "));\n";
            body += "defparam " + name + ".array_width = 16;\n";
        } else {
            body += "ket_add " + name + " (.dataa(" + expression() + "), .datab(" + expression() + "), .dataout(" + out +
                    "));\n";
            body += "defparam " + name + ".width_o = 16, " + name + ".signed = 0;\n";
        }
        signals.push_back(out);
    }
    std::string assigns;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "out" + std::to_string(i);
        header += name + (i == 15 ? ");\n" : ", ");
        declarations += "output [15:0] " + name + ";\n";
        assigns += "assign " + name + " = " + signals[signals.size() - 1 - g() % 100] + ";\n";
    }
    return "// a random netlist\n" + header + declarations + wires + body + assigns + "endmodule\n";
}

struct Fixture {
    std::string path;
    size_t bytes = 0;
    ~Fixture() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

Fixture& Get(int cells) {
    static std::map<int, Fixture> fixtures;
    Fixture& f = fixtures[cells];
    if (f.path.empty()) {
        f.path = (std::filesystem::temp_directory_path() /
                  ("ketrel_parse_" + std::to_string(::getpid()) + "_" + std::to_string(cells) + ".vo"))
                     .string();
        const std::string text = RandomNetlist(cells);
        std::ofstream(f.path, std::ios::binary) << text;
        f.bytes = text.size();
    }
    return f;
}

std::string Key(const std::string& what, int count) { return what + "/" + std::to_string(count); }

// One run (repetition) of a benchmark on a netlist of `cells` cells (or a map
// of that many modules): its mean seconds per cell join the figures as one
// sample, so that every size and every side of a ratio has as many samples as
// repetitions.
void Report(benchmark::State& state, const std::string& what, int cells, double seconds, size_t bytes) {
    const double perCell = seconds / double(state.iterations()) / cells;
    ketrel_bench::Figures::Get().Add(Key(what, cells), perCell);
    state.counters["per_cell"] = perCell;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Parse(benchmark::State& state) {
    const int cells = int(state.range(0));
    Fixture& f = Get(cells);
    double seconds = 0;
    for (auto _ : state) {
        KDB::Netlist netlist;
        bool copied = false;
        VoParser parser(f.path, KETREL_MAP, &netlist, copied);
        const double start = ketrel_bench::CpuSeconds();
        const int result = parser.Parse();
        seconds += ketrel_bench::CpuSeconds() - start;
        if (result != 1 || netlist.GetNodeCount() != cells) state.SkipWithError(parser.GetErrorText().c_str());
        state.PauseTiming();
        Sim::MessageList::Instance().Clear();
        state.ResumeTiming();
    }
    Report(state, "parse", cells, seconds, f.bytes);
}

void BM_BareScan(benchmark::State& state) {
    const int cells = int(state.range(0));
    Fixture& f = Get(cells);
    double seconds = 0;
    for (auto _ : state) {
        const double start = ketrel_bench::CpuSeconds();
        std::FILE* file = std::fopen(f.path.c_str(), "r");
        char block[4096];
        size_t n;
        uint64_t classes[4] = {};
        while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
            for (size_t i = 0; i < n; ++i) {
                const char c = block[i];
                const int k = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 0
                              : c >= '0' && c <= '9'                                   ? 1
                              : c == ' ' || c == '\n' || c == '\t' || c == '\r'        ? 2
                                                                                       : 3;
                ++classes[k];
            }
        }
        std::fclose(file);
        benchmark::DoNotOptimize(classes);
        seconds += ketrel_bench::CpuSeconds() - start;
    }
    Report(state, "bare scan", cells, seconds, f.bytes);
}

void BM_Tokenize(benchmark::State& state) {
    const int cells = int(state.range(0));
    Fixture& f = Get(cells);
    double seconds = 0;
    for (auto _ : state) {
        const double start = ketrel_bench::CpuSeconds();
        Parser::Tokenizer tokens(f.path);
        size_t count = 0;
        while (tokens.Current()->Kind() != Parser::kTokEof) {
            tokens.Advance();
            ++count;
        }
        benchmark::DoNotOptimize(count);
        seconds += ketrel_bench::CpuSeconds() - start;
    }
    Report(state, "tokenize", cells, seconds, f.bytes);
}

// The cell-name map reader on maps of 10,000 and 100,000 modules (each with
// two parameters and three ports): time per module, whose ratio between the
// two sizes (shown at the end) shows that reading is linear in the size.
void BM_ReadMap(benchmark::State& state) {
    const int modules = int(state.range(0));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ketrel_map_" + std::to_string(::getpid()) + "_" + std::to_string(modules) + ".xml"))
                                 .string();
    {
        std::ofstream out(path);
        for (int i = 0; i < modules; ++i) {
            const std::string n = std::to_string(i);
            out << "<Module VName=\"cell" << n << "\" type_code=\"" << i % 200 << "\">\n"
                << "<ParameterSection n_Parameters=\"2\">\n<Param VName=\"WIDTH\" SimName=\"width\"/>\n"
                << "<Param VName=\"MODE" << n << "\" SimName=\"mode\"/>\n</ParameterSection>\n<PortSection>\n"
                << "<ClkPort VName=\"clk\" SimName=\"clock\"/>\n<InpPort VName=\"d" << n
                << "\" SimName=\"datain\"/>\n<OutPort VName=\"q\" SimName=\"dataout\"/>\n</PortSection>\n</Module>\n";
        }
    }
    double seconds = 0;
    for (auto _ : state) {
        const double start = ketrel_bench::CpuSeconds();
        XmlMapSmc map(path);
        const int32_t result = map.Read();
        seconds += ketrel_bench::CpuSeconds() - start;
        if (result != 1 || int(map.Modules().size()) != modules) state.SkipWithError("the map was not read whole");
    }
    std::remove(path.c_str());
    const double perModule = seconds / double(state.iterations()) / modules;
    ketrel_bench::Figures::Get().Add(Key("map", modules), perModule);
    state.counters["per_module"] = perModule;
}

// The whole path on the 100,000-cell netlist, once: parse, save, load,
// build, then 1,000 cycles with new random design inputs each cycle; each
// step's seconds as a counter, and the time per simulated cycle.
void BM_WholePath(benchmark::State& state) {
    const int cells = int(state.range(0));
    Fixture& f = Get(cells);
    const std::string simdb = f.path + ".simdb";
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
        auto t = Clock::now();
        {
            KDB::Netlist parsed;
            bool copied = false;
            VoParser parser(f.path, KETREL_MAP, &parsed, copied);
            if (parser.Parse() != 1) state.SkipWithError(parser.GetErrorText().c_str());
            state.counters["parse_s"] = seconds(t);
            t = Clock::now();
            parsed.Save(simdb);
            state.counters["save_s"] = seconds(t);
        }
        t = Clock::now();
        KDB::Netlist loaded;
        loaded.Load(simdb, false, false);
        state.counters["load_s"] = seconds(t);
        t = Clock::now();
        Sim::Manager manager("bench");
        if (Sim::BuildFromDatabase(loaded, manager)) state.SkipWithError("the build failed");
        state.counters["build_s"] = seconds(t);
        std::vector<Sim::Node_Perimeter_In*> inputs;
        for (int i = 0; i < 32; ++i)
            inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("in" + std::to_string(i))));
        std::mt19937_64 g(1);
        t = Clock::now();
        for (int cycle = 0; cycle < 1000; ++cycle) {
            for (Sim::Node_Perimeter_In* in : inputs)
                if (in) in->SetValue64(g() & 0xFFFF);
            manager.Run(1);
        }
        const double run = seconds(t);
        state.counters["run_1000_cycles_s"] = run;
        state.counters["per_cycle_s"] = run / 1000;
        Sim::MessageList::Instance().Clear();
    }
    std::remove(simdb.c_str());
}

BENCHMARK(BM_WholePath)->Arg(100000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    using ketrel_bench::RegisterSizes;
    RegisterSizes("BM_ReadMap", BM_ReadMap, {{10000, 10}, {100000, 1}});
    RegisterSizes("BM_Parse", BM_Parse, {{10000, 4}, {30000, 2}, {100000, 1}});
    RegisterSizes("BM_BareScan", BM_BareScan, {{10000, 100}, {30000, 32}, {100000, 10}});
    RegisterSizes("BM_Tokenize", BM_Tokenize, {{10000, 25}, {30000, 8}, {100000, 3}});
    ketrel_bench::Figures& f = ketrel_bench::Figures::Get();
    f.Goal("parse per cell, 100,000 / 10,000 cells", Key("parse", 100000), Key("parse", 10000), 1.5);
    f.Reference("bare scan per cell, 100,000 / 10,000 cells", Key("bare scan", 100000), Key("bare scan", 10000));
    for (int cells : {10000, 30000, 100000})
        f.Goal("tokenizer / bare scan, " + std::to_string(cells) + " cells", Key("tokenize", cells),
               Key("bare scan", cells), 5);
    f.Reference("map reading per module, 100,000 / 10,000 modules", Key("map", 100000), Key("map", 10000));
    return ketrel_bench::Main(argc, argv, 9);
}
