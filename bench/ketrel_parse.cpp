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
// A last case runs GHDL on the VHDL of the same 100,000-cell circuit, beside
// the front end's parse and the simulator's cycle (BM_AgainstGhdl).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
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
#include "ketrel_netlists.h"

namespace {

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
        const std::string text = ketrel_netlists::RandomNetlist(cells);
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

// The random netlist text as VHDL of the same circuit: entity "top" with the
// 32 inputs and 16 outputs, one signal per cell output, every adder a
// concurrent assignment, every register loaded in one clocked process. The
// text is translated line by line, so the two describe the same cells and
// connections.
std::string VhdlOf(const std::string& netlist) {
    // A connection: a part select ("~" inverts it), a one-bit constant, or a
    // concatenation of those in braces.
    auto term = [](const std::string& t) -> std::string {
        if (t.rfind("1'b", 0) == 0) return std::string("\"") + t.back() + "\"";
        const bool inverted = t[0] == '~';
        const size_t open = t.find('['), colon = t.find(':'), close = t.find(']');
        const std::string select = t.substr(inverted, open - inverted) + "(" + t.substr(open + 1, colon - open - 1) +
                                   " downto " + t.substr(colon + 1, close - colon - 1) + ")";
        return inverted ? "(not " + select + ")" : select;
    };
    auto connection = [&](const std::string& c) {
        if (c[0] != '{') return "std_logic_vector'(" + term(c) + ")";
        std::string joined;
        size_t from = 1;
        for (;;) {
            const size_t comma = c.find(", ", from);
            const size_t end = comma == std::string::npos ? c.size() - 1 : comma;
            joined += (joined.empty() ? "" : " & ") + term(c.substr(from, end - from));
            if (comma == std::string::npos) break;
            from = comma + 2;
        }
        return "std_logic_vector'(" + joined + ")";
    };
    // The lowest bit of a connection: that of its last term.
    auto lowest = [](const std::string& c) -> std::string {
        const std::string t = c[0] == '{' ? c.substr(c.rfind(", ") + 2, c.size() - c.rfind(", ") - 3) : c;
        if (t.rfind("1'b", 0) == 0) return std::string("'") + t.back() + "'";
        const bool inverted = t[0] == '~';
        const size_t open = t.find('['), colon = t.find(':'), close = t.find(']');
        const std::string bit = t.substr(inverted, open - inverted) + "(" + t.substr(colon + 1, close - colon - 1) + ")";
        return inverted ? "(not " + bit + ")" : bit;
    };
    // The text inside ".port(" ... ")" of an instance line.
    auto pin = [](const std::string& line, const std::string& port) {
        const size_t at = line.find("." + port + "(") + port.size() + 2;
        return line.substr(at, line.find(')', at) - at);
    };
    std::string ports = "clk : in std_logic", signals, adders, registers, outputs;
    std::istringstream lines(netlist);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "input" || first == "output") {
            std::string name;
            words >> name;
            ports += ";\n        " + name.substr(0, name.size() - 1) + " : " + (first == "input" ? "in" : "out") +
                     " std_logic_vector(15 downto 0)";
        } else if (first == "wire") {
            std::string name;
            words >> name;
            signals += "  signal " + name.substr(0, name.size() - 1) + " : std_logic_vector(15 downto 0) := (others => '0');\n";
        } else if (first == "ket_add") {
            // The text gives the adders an output width alone: their
            // operands take the preset width of one bit, the lowest bit of
            // each connection, and the carry input stays unconnected (0).
            const std::string a = lowest(pin(line, "dataa")), b = lowest(pin(line, "datab"));
            adders += "  " + pin(line, "dataout") + " <= \"00000000000000\" & (" + a + " and " + b + ") & (" + a +
                      " xor " + b + ");\n";
        } else if (first == "ket_dffe") {
            registers += "      " + pin(line, "dataout") + " <= " + connection(pin(line, "datain")) + ";\n";
        } else if (first == "assign") {
            std::string target, equals, source;
            std::istringstream(line.substr(7)) >> target >> equals >> source;
            outputs += "  " + target + " <= " + source + "\n";
        }
    }
    return "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n\nentity top is\n  port (" + ports +
           ");\nend entity;\n\narchitecture cells of top is\n" + signals + "begin\n" + adders +
           "  process (clk)\n  begin\n    if rising_edge(clk) then\n" + registers +
           "    end if;\n  end process;\n" + outputs + "end architecture;\n";
}

// A bench that gives the design new pseudo-random inputs (a linear
// congruential sequence) and one clock edge per cycle, for `cycles` cycles,
// then writes the 16 outputs in binary to "outputs.txt".
std::string VhdlBench() {
    std::string v = "library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\nuse std.textio.all;\n\n"
                    "entity bench is\n  generic (cycles : natural := 1000);\nend entity;\n\n"
                    "architecture run of bench is\n  signal clk : std_logic := '0';\n";
    std::string map = "clk => clk";
    for (int i = 0; i < 32; ++i) {
        v += "  signal in" + std::to_string(i) + " : std_logic_vector(15 downto 0) := (others => '0');\n";
        map += ", in" + std::to_string(i) + " => in" + std::to_string(i);
    }
    for (int i = 0; i < 16; ++i) {
        v += "  signal out" + std::to_string(i) + " : std_logic_vector(15 downto 0);\n";
        map += ", out" + std::to_string(i) + " => out" + std::to_string(i);
    }
    v += "begin\n  dut : entity work.top port map (" + map + ");\n  process\n"
         "    file outputs : text open write_mode is \"outputs.txt\";\n    variable l : line;\n"
         "    variable s : unsigned(31 downto 0) := to_unsigned(1, 32);\n  begin\n"
         "    for c in 1 to cycles loop\n";
    for (int i = 0; i < 32; ++i)
        v += "      s := resize(s * to_unsigned(1664525, 32) + 1013904223, 32);\n      in" + std::to_string(i) +
             " <= std_logic_vector(s(31 downto 16));\n";
    v += "      wait for 1 ns;\n      clk <= '1';\n      wait for 1 ns;\n      clk <= '0';\n    end loop;\n"
         "    wait for 1 ns;\n";
    for (int i = 0; i < 16; ++i) v += "    write(l, to_string(out" + std::to_string(i) + ") & \" \");\n";
    v += "    writeline(outputs, l);\n    wait;\n  end process;\nend architecture;\n";
    return v;
}

// GHDL on the same circuit as the front end and the simulator. The counters:
// "parse_s", the front end's parse of the netlist text, beside
// "ghdl_analysis_s", GHDL's analysis of the circuit's VHDL, and their ratio
// "parse_vs_ghdl_analysis"; "ghdl_elaboration_s"; a simulated cycle of GHDL,
// "ghdl_per_cycle_s", timed as the difference between runs of 2,000 and
// 1,000 cycles so that analysis, elaboration and start-up are left out,
// beside the simulator's, "per_cycle_s" (built from the parsed database,
// 1,000 cycles), and their ratio "per_cycle_vs_ghdl" (goal: at most 1).
// GHDL missing or failing, or outputs that differ after 1,000 cycles, end
// the case with an error.
constexpr int kGhdlShort = 1000;

void BM_AgainstGhdl(benchmark::State& state) {
    const int cells = int(state.range(0));
    Fixture& f = Get(cells);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ketrel_parse_ghdl_" + std::to_string(::getpid()) + "_" + std::to_string(cells));
    std::filesystem::create_directories(dir);
    {
        std::ifstream in(f.path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir / "top.vhd") << VhdlOf(text);
        std::ofstream(dir / "bench.vhd") << VhdlBench();
    }
    using Clock = std::chrono::steady_clock;
    // Runs one GHDL step in the folder (its output into ghdl.log); the
    // seconds it took, or a negative number when it failed.
    auto ghdl = [&](const std::string& step, const std::string& arguments) {
        const std::string command =
            "cd '" + dir.string() + "' && ghdl " + step + " --std=08 " + arguments + " >>ghdl.log 2>&1";
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return status == 0 ? seconds : -1.0;
    };
    for (auto _ : state) {
        KDB::Netlist parsed;
        bool copied = false;
        VoParser parser(f.path, KETREL_MAP, &parsed, copied);
        auto t = Clock::now();
        if (!copied || parser.Parse() != 1) state.SkipWithError(parser.GetErrorText().c_str());
        const double parse = std::chrono::duration<double>(Clock::now() - t).count();

        Sim::Manager manager("bench");
        if (Sim::BuildFromDatabase(parsed, manager)) state.SkipWithError("the build failed");
        std::vector<Sim::Node_Perimeter_In*> inputs;
        for (int i = 0; i < 32; ++i)
            inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("in" + std::to_string(i))));
        // The outputs after kGhdlShort cycles, in binary, as GHDL writes them.
        std::string ours;
        auto snapshot = [&] {
            for (int i = 0; i < 16; ++i) {
                auto* out = dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode("out" + std::to_string(i)));
                const uint64_t value = out ? out->GetValue64() : 0;
                for (int b = 15; b >= 0; --b) ours += char('0' + ((value >> b) & 1));
                ours += ' ';
            }
        };
        // Each cycle: new inputs, settled, then one clock edge, as the GHDL
        // bench applies the inputs before its edge.
        uint32_t s = 1;
        t = Clock::now();
        for (int cycle = 0; cycle < 1000; ++cycle) {
            for (Sim::Node_Perimeter_In* in : inputs) {
                s = s * 1664525u + 1013904223u;
                if (in) in->SetValue64(s >> 16);
            }
            manager.Run(0);
            manager.Run(1);
            if (cycle + 1 == kGhdlShort) {
                const auto paused = Clock::now();
                snapshot();
                t += Clock::now() - paused;
            }
        }
        const double perCycle = std::chrono::duration<double>(Clock::now() - t).count() / 1000;
        Sim::MessageList::Instance().Clear();

        const double analysis = ghdl("-a", "top.vhd");
        const double benchAnalysis = analysis < 0 ? -1.0 : ghdl("-a", "bench.vhd");
        const double elaboration = benchAnalysis < 0 ? -1.0 : ghdl("-e", "bench");
        const double runShort =
            elaboration < 0 ? -1.0 : ghdl("-r", "bench -gcycles=" + std::to_string(kGhdlShort));
        std::string theirs;
        std::getline(std::ifstream(dir / "outputs.txt"), theirs);
        const double runLong = runShort < 0 ? -1.0 : ghdl("-r", "bench -gcycles=" + std::to_string(2 * kGhdlShort));
        if (runLong < 0) {
            state.SkipWithError(("GHDL failed or is missing; see " + (dir / "ghdl.log").string()).c_str());
            return;
        }
        // Both ran the same circuit on the same inputs: after kGhdlShort
        // cycles their outputs must agree, or the times compare different
        // things.
        if (theirs != ours) {
            state.SkipWithError(("the outputs differ after " + std::to_string(kGhdlShort) + " cycles: simulator " +
                                 ours + ", GHDL " + theirs)
                                    .c_str());
            return;
        }
        const double ghdlPerCycle = (runLong - runShort) / kGhdlShort;
        state.counters["parse_s"] = parse;
        state.counters["ghdl_analysis_s"] = analysis;
        state.counters["parse_vs_ghdl_analysis"] = parse / analysis;
        state.counters["ghdl_elaboration_s"] = elaboration;
        state.counters["per_cycle_s"] = perCycle;
        state.counters["ghdl_per_cycle_s"] = ghdlPerCycle;
        state.counters["per_cycle_vs_ghdl"] = perCycle / ghdlPerCycle;
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_WholePath)->Arg(100000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgainstGhdl)->Arg(100000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
