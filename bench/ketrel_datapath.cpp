// The netlist simulator on seeded word-level datapaths (16-bit adders with
// carry, 16 x 16-bit multipliers, bus multiplexers, parity gates, a quarter
// of the cells 16-bit registers whose data may come from any cell; some
// operands taken through slices, for which the builder adds downshifters),
// built from a netlist database through the builder as an imported netlist
// is. Two shapes: deep (most cells read the newest signals, so the logic
// between registers is hundreds of levels deep) and shallow (at most 12
// levels between registers), each of 1,000, 10,000 and 100,000 cells.
//
// Each cycle writes new 16-bit values into every design input and runs one
// clock cycle (one settle); at 1,000 and 10,000 cells also with two settles
// per cycle, the clock edge settled and then the new inputs, as Verilator's
// harness evaluates its model twice per cycle. Reported per run: evaluations
// per cell and cycle, time per cycle and per cell-cycle, and the same cycles
// on two anchors:
// - a hand-written evaluation of the same description compiled into this
//   program (every cell computed once per cycle in topological order on
//   plain words: no events, no ports);
// - the circuit as Verilog, compiled by Verilator into a program of its own
//   (1,000 and 10,000 cells), when Verilator is installed (scripts/setup.sh
//   installs it); its time per cycle is the processor time of its loop.
// The outputs of every cycle are folded into a checksum on all three sides;
// a run whose checksum differs from the hand-written evaluation's (or from
// Verilator's) stops with an error, so every figure is of a correct
// simulation.
//
// Beside them, a datapath at mixed widths (mixed_datapath.h: adders,
// products of up to 200 bits, bus multiplexers, parity gates and registers
// at 1 to 100 bits, zero extensions written as a netlist writes them, which
// the builder turns into adapters) of 1,000 and 10,000 cells, run with two
// settles per cycle (the inputs written and settled, the outputs read, the
// clock edge and its settle), against a plain evaluation on fixed 256-bit
// words and against Verilator (two evaluations per cycle in the same order).
//
// Goals (ketrel_figures.h, judged on the minima over the repetitions): at
// most 3 evaluations per cell and cycle on the deep and the shallow
// datapath; the time per cell-cycle at 100,000 cells within 1.5x of that at
// 1,000; the time per cycle within 20x of Verilator's at 1,000 and 10,000
// cells with one settle, within 12x with two; on the mixed-width datapath of
// 1,000 cells within 25x.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_manager.h"
#include "ketrel/sim_message.h"
#include "ketrel_figures.h"
#include "mixed_datapath_netlist.h"
#include "random_datapath.h"

namespace {

using ketrel_datapath::Datapath;
using ketrel_datapath::Kind;
using ketrel_bench::Figures;
namespace fs = std::filesystem;

constexpr int kShallowDepth = 12;

// Cycles per run: about two million cell-cycles.
int CyclesFor(int cells) { return std::max(20, 2000000 / cells); }

// The stimulus, the same on every side: one 32-bit linear congruential
// generator, each input taking bits 16 .. 31 of the next number.
struct Stimulus {
    uint32_t s = 1;
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 16;
    }
};

// Folds one cycle's outputs into the checksum.
uint64_t Fold(uint64_t h, uint64_t value) { return (h ^ value) * 0x100000001B3ull; }

const Datapath& Get(int cells, bool deep) {
    static std::map<std::pair<int, bool>, Datapath> made;
    auto [it, added] = made.try_emplace({cells, deep});
    if (added) it->second = ketrel_datapath::RandomDatapath(uint64_t(cells) + (deep ? 0 : 7), cells, deep ? 0 : kShallowDepth);
    return it->second;
}

// ---------------------------------------------------------------------------
// The simulator: the datapath as a netlist database, built by the builder.

std::unique_ptr<KDB::Netlist> DatabaseOf(const Datapath& d) {
    auto netlist = std::make_unique<KDB::Netlist>();
    std::vector<KDB::Port*> signal;
    for (int i = 0; i < d.inputs; ++i) {
        KDB::Port* in = netlist->NewTopOutput("x" + std::to_string(i));
        in->width = 16;
        signal.push_back(in);
    }
    std::vector<KDB::Node*> node;
    for (size_t k = 0; k < d.cells.size(); ++k) {
        const ketrel_datapath::Cell& c = d.cells[k];
        KDB::Node* n = netlist->NewNode("c" + std::to_string(k));
        n->SetState(1);
        auto param = [n](const char* name, uint32_t v) { n->SetParam(name, KDB::ParamValue(v)); };
        auto out = [&](const char* name, int width) {
            KDB::Port* p = n->NewPort(name, 1);
            p->width = width;
            signal.push_back(p);
        };
        switch (c.kind) {
        case Kind::Add:
            n->SetOperatorCode(4);
            param("width_a", 16), param("width_b", 16), param("width_o", 16), param("signed", 0);
            out("dataout", 16);
            out("cout", 1);
            break;
        case Kind::Mul:
            n->SetOperatorCode(5);
            param("width_a", 16), param("width_b", 16), param("width_o", 32), param("signed", 0);
            out("dataout", 32);
            break;
        case Kind::Mux:
            n->SetOperatorCode(22);
            param("width_a", 16), param("width_b", 16), param("width_o", 16);
            out("dataout", 16);
            break;
        case Kind::Parity:
            n->SetOperatorCode(6);
            param("width", 16), param("width_datain", 16);
            out("dataout", 1);
            break;
        case Kind::Reg:
            n->SetOperatorCode(1);
            param("width", 16), param("array_width", 16);
            out("dataout", 16);
            break;
        }
        node.push_back(n);
    }
    static const char* const kPorts[][3] = {{"dataa", "datab", "cin"},
                                            {"dataa", "datab", nullptr},
                                            {"dataa", "datab", "select"},
                                            {"datain", nullptr, nullptr},
                                            {"datain", nullptr, nullptr}};
    for (size_t k = 0; k < d.cells.size(); ++k) {
        const ketrel_datapath::Cell& c = d.cells[k];
        for (int i = 0; i < 3; ++i) {
            const char* name = kPorts[int(c.kind)][i];
            if (!name) continue;
            const int width = i == 2 ? 1 : 16;
            auto* input = static_cast<KDB::Input*>(node[k]->NewPort(name, 0));
            input->width = width;
            KDB::Port* source = signal[size_t(c.in[i])];
            input->NewSlice(0, std::min(width, int(source->width) - c.low[i]), source, c.low[i]);
        }
    }
    for (size_t o = 0; o < d.outputs.size(); ++o) {
        KDB::Port* out = netlist->NewTopInput("y" + std::to_string(o));
        KDB::Port* source = signal[size_t(d.outputs[o])];
        out->width = source->width;
        static_cast<KDB::Input*>(out)->NewSlice(0, source->width, source, 0);
    }
    return netlist;
}

struct Simulated {
    Sim::Manager manager{"datapath"};
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_Perimeter_Out*> outputs;
    std::string error;

    explicit Simulated(const Datapath& d) {
        std::unique_ptr<KDB::Netlist> netlist = DatabaseOf(d);
        if (Sim::BuildFromDatabase(*netlist, manager)) error = "the build failed";
        for (int i = 0; i < d.inputs; ++i)
            inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("x" + std::to_string(i))));
        for (size_t o = 0; o < d.outputs.size(); ++o)
            outputs.push_back(dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode("y" + std::to_string(o))));
        for (auto* p : inputs)
            if (!p) error = "a design input is missing";
        for (auto* p : outputs)
            if (!p) error = "a design output is missing";
        Sim::MessageList::Instance().Clear();
        if (!error.empty()) return;
        // Settled on zero inputs before the first clock edge, as the anchors
        // start.
        for (auto* in : inputs) in->SetValue64(0);
        manager.Run(0);
    }
};

// ---------------------------------------------------------------------------
// The hand-written evaluation.

// The hand-written evaluation with the stimulus and the checksum.
struct Plain : ketrel_datapath::Plain {
    explicit Plain(const Datapath& datapath) : ketrel_datapath::Plain(datapath), inputs(size_t(datapath.inputs), 0) {
        Settle(inputs.data());
    }
    void Cycle(Stimulus& stimulus) {
        Clock();
        for (uint32_t& in : inputs) in = stimulus.Next();
        Settle(inputs.data());
    }
    uint64_t Fold(uint64_t h) const {
        for (int o : d.outputs) h = ::Fold(h, value[size_t(o)]);
        return h;
    }
    std::vector<uint32_t> inputs;
};

// Seconds of processor time and the checksum of `cycles` cycles of the
// hand-written evaluation.
std::pair<double, uint64_t> RunPlain(const Datapath& d, int cycles) {
    Plain plain(d);
    Stimulus stimulus;
    uint64_t h = 0;
    const double t0 = ketrel_bench::CpuSeconds();
    for (int c = 0; c < cycles; ++c) {
        plain.Cycle(stimulus);
        h = plain.Fold(h);
    }
    return {ketrel_bench::CpuSeconds() - t0, h};
}

// ---------------------------------------------------------------------------
// Verilator.

// The operand of a `width`-bit port from signal s at bit `low`, zero-extended
// where the signal has fewer bits.
std::string Operand(const Datapath& d, int s, int low, int width) {
    const int w = d.width[size_t(s)];
    const int have = std::min(width, w - low);
    std::string e = "s" + std::to_string(s);
    if (!(low == 0 && have == w)) e += "[" + std::to_string(low + have - 1) + ":" + std::to_string(low) + "]";
    if (have < width) e = "{" + std::to_string(width - have) + "'b0, " + e + "}";
    return e;
}

std::string VerilogOf(const Datapath& d) {
    std::ostringstream v;
    v << "module top(input clk";
    for (int i = 0; i < d.inputs; ++i) v << ", input [15:0] x" << i;
    for (size_t o = 0; o < d.outputs.size(); ++o) v << ", output [" << d.width[size_t(d.outputs[o])] - 1 << ":0] y" << o;
    v << ");\n";
    for (int i = 0; i < d.inputs; ++i) v << "wire [15:0] s" << i << " = x" << i << ";\n";
    for (const ketrel_datapath::Cell& c : d.cells) {
        const int s = c.out;
        auto op = [&](int k, int width) { return Operand(d, c.in[k], c.low[k], width); };
        switch (c.kind) {
        case Kind::Add:
            v << "wire [16:0] t" << s << " = {1'b0, " << op(0, 16) << "} + {1'b0, " << op(1, 16) << "} + {16'b0, "
              << op(2, 1) << "};\n";
            v << "wire [15:0] s" << s << " = t" << s << "[15:0];\nwire [0:0] s" << s + 1 << " = t" << s << "[16];\n";
            break;
        case Kind::Mul:
            v << "wire [31:0] s" << s << " = {16'b0, " << op(0, 16) << "} * {16'b0, " << op(1, 16) << "};\n";
            break;
        case Kind::Mux:
            v << "wire [15:0] s" << s << " = " << op(2, 1) << " ? " << op(1, 16) << " : " << op(0, 16) << ";\n";
            break;
        case Kind::Parity: v << "wire [0:0] s" << s << " = ^" << op(0, 16) << ";\n"; break;
        case Kind::Reg: v << "reg [15:0] s" << s << " = 16'b0;\n"; break;
        }
    }
    v << "always @(posedge clk) begin\n";
    for (const ketrel_datapath::Cell& c : d.cells)
        if (c.kind == Kind::Reg) v << "  s" << c.out << " <= " << Operand(d, c.in[0], c.low[0], 16) << ";\n";
    v << "end\n";
    for (size_t o = 0; o < d.outputs.size(); ++o) v << "assign y" << o << " = s" << d.outputs[o] << ";\n";
    v << "endmodule\n";
    return v.str();
}

// The harness: the same stimulus and checksum; prints the processor seconds
// of the cycle loop and the checksum.
std::string HarnessOf(const Datapath& d) {
    std::ostringstream h;
    h << "#include <cstdio>\n#include <cstdint>\n#include <cstdlib>\n#include <time.h>\n#include \"Vtop.h\"\n"
      << "static double cpu() { timespec t{}; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t); return t.tv_sec + t.tv_nsec * 1e-9; }\n"
      << "int main(int argc, char** argv) {\n"
      << "  const int cycles = std::atoi(argv[1]);\n"
      << "  Vtop* top = new Vtop;\n  uint32_t s = 1;\n  uint64_t h = 0;\n"
      << "  auto next = [&s]() { s = s * 1664525u + 1013904223u; return s >> 16; };\n"
      << "  auto fold = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };\n"
      << "  top->clk = 0;\n";
    for (int i = 0; i < d.inputs; ++i) h << "  top->x" << i << " = 0;\n";
    h << "  top->eval();\n  const double t0 = cpu();\n  for (int c = 0; c < cycles; ++c) {\n"
      << "    top->clk = 1;\n    top->eval();\n";
    for (int i = 0; i < d.inputs; ++i) h << "    top->x" << i << " = next();\n";
    h << "    top->clk = 0;\n    top->eval();\n";
    for (size_t o = 0; o < d.outputs.size(); ++o) h << "    fold(top->y" << o << ");\n";
    h << "  }\n  const double t = cpu() - t0;\n"
      << "  std::printf(\"%.9f %llu\\n\", t, (unsigned long long)h);\n  delete top;\n  return 0;\n}\n";
    return h.str();
}

// The Verilator model of a datapath, built once into a scratch directory:
// the program's path, or empty (with the reason) when Verilator is missing or
// the build failed.
struct VerilatorModel {
    std::string program;
    std::string why;
    double buildSeconds = 0;
    fs::path dir;  // the scratch directory, removed at exit
};

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The model of one circuit (`name`, a file-name part), built on first use
// from its Verilog and harness.
const VerilatorModel& ModelOf(const std::string& name, const std::string& verilog, const std::string& harness) {
    static struct Models : std::map<std::string, VerilatorModel> {
        ~Models() {
            for (auto& [key, model] : *this) {
                std::error_code ignored;
                if (!model.dir.empty()) fs::remove_all(model.dir, ignored);
            }
        }
    } models;
    auto [it, added] = models.try_emplace(name);
    VerilatorModel& m = it->second;
    if (!added) return m;
    if (Shell("verilator --version > /dev/null 2>&1") != 0) {
        m.why = "Verilator is not installed";
        return m;
    }
    const fs::path dir = fs::temp_directory_path() / ("ketrel_datapath_" + std::to_string(::getpid()) + "_" + name);
    fs::create_directories(dir);
    m.dir = dir;
    std::ofstream(dir / "top.v") << verilog;
    std::ofstream(dir / "harness.cpp") << harness;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string command = "cd " + dir.string() +
                                " && verilator --cc --exe --build -O3 --x-assign fast --x-initial fast -Wno-fatal"
                                " -Wno-WIDTH -Wno-UNOPTFLAT -j 4 --top-module top top.v harness.cpp -o vtop"
                                " > build.log 2>&1";
    if (Shell(command) != 0) {
        m.why = "the Verilator build failed (" + (dir / "build.log").string() + ")";
        return m;
    }
    m.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.program = (dir / "obj_dir" / "vtop").string();
    return m;
}

// Runs the model for `cycles` cycles: its processor seconds and checksum.
bool RunModel(const VerilatorModel& m, int cycles, double& seconds, uint64_t& checksum) {
    FILE* p = popen((m.program + " " + std::to_string(cycles)).c_str(), "r");
    if (!p) return false;
    unsigned long long h = 0;
    const bool read = std::fscanf(p, "%lf %llu", &seconds, &h) == 2;
    checksum = h;
    return pclose(p) == 0 && read;
}

// ---------------------------------------------------------------------------

std::string Key(const std::string& what, int cells, bool deep) {
    return what + (deep ? "/deep/" : "/shallow/") + std::to_string(cells);
}

void BM_Datapath(benchmark::State& state) {
    const int cells = int(state.range(0));
    const bool deep = state.range(1) != 0;
    // Two settles per cycle: the clock edge settled, then the new inputs
    // settled, as Verilator's harness evaluates twice per cycle.
    const bool twoSettles = state.range(2) == 2;
    const auto Key = [twoSettles](const std::string& what, int cells, bool deep) {
        return ::Key(twoSettles ? what + "/two settles" : what, cells, deep);
    };
    const Datapath& d = Get(cells, deep);
    const int cycles = CyclesFor(cells);
    Simulated sim(d);
    if (!sim.error.empty()) {
        state.SkipWithError(sim.error.c_str());
        return;
    }
    Sim::Schedule& schedule = *sim.manager.GetSchedule();
    const auto [plainSeconds, plainSum] = RunPlain(d, cycles);

    double seconds = 0;
    uint64_t evaluations = 0, sum = 0;
    for (auto _ : state) {
        Stimulus stimulus;
        uint64_t h = 0;
        const uint64_t before = schedule.evaluations;
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < cycles; ++c) {
            if (twoSettles) {
                sim.manager.Run(1);
                for (Sim::Node_Perimeter_In* in : sim.inputs) in->SetValue64(stimulus.Next());
                sim.manager.Run(0);
            } else {
                for (Sim::Node_Perimeter_In* in : sim.inputs) in->SetValue64(stimulus.Next());
                sim.manager.Run(1);
            }
            for (Sim::Node_Perimeter_Out* out : sim.outputs) h = Fold(h, out->ReadValue64());
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        evaluations += schedule.evaluations - before;
        sum = h;
    }
    if (sum != plainSum) {
        state.SkipWithError("the simulator's outputs differ from the hand-written evaluation's");
        return;
    }
    if (!Sim::MessageList::Instance().Empty()) {
        state.SkipWithError("the simulator posted messages");
        return;
    }
    const double runs = double(state.iterations());
    const double perCycle = seconds / runs / cycles;
    const double perCellCycle = perCycle / cells;
    const double evalsPerCell = double(evaluations) / runs / cycles / cells;
    Figures& f = Figures::Get();
    f.Add(Key("cell_cycle", cells, deep), perCellCycle);
    f.Add(Key("cycle", cells, deep), perCycle);
    f.Add(Key("evaluations_per_cell", cells, deep), evalsPerCell);
    f.Add(Key("plain_cycle", cells, deep), plainSeconds / cycles);
    f.Add("one", 1.0);
    state.counters["depth"] = d.MaxDepth();
    state.counters["evals_per_cell_cycle"] = evalsPerCell;
    state.counters["us_per_cycle"] = perCycle * 1e6;
    state.counters["ns_per_cell_cycle"] = perCellCycle * 1e9;
    state.counters["ns_per_evaluation"] = seconds / double(evaluations) * 1e9;
    state.counters["vs_hand_written"] = perCycle / (plainSeconds / cycles);

    if (cells > 10000) return;
    const VerilatorModel& model =
        ModelOf(std::to_string(cells) + (deep ? "d" : "s"), VerilogOf(d), HarnessOf(d));
    if (model.program.empty()) {
        std::fprintf(stderr, "no Verilator anchor: %s\n", model.why.c_str());
        return;
    }
    // Enough cycles for a tenth of a second of Verilator's time.
    const int modelCycles = std::max(cycles, 4000000 / cells);
    double modelSeconds = 0;
    uint64_t modelSum = 0;
    if (!RunModel(model, modelCycles, modelSeconds, modelSum)) {
        state.SkipWithError("the Verilator model did not run");
        return;
    }
    uint64_t plainLong = plainSum;
    if (modelCycles != cycles) plainLong = RunPlain(d, modelCycles).second;
    if (modelSum != plainLong) {
        state.SkipWithError("Verilator's outputs differ from the hand-written evaluation's");
        return;
    }
    f.Add(Key("verilator_cycle", cells, deep), modelSeconds / modelCycles);
    state.counters["verilator_us_per_cycle"] = modelSeconds / modelCycles * 1e6;
    state.counters["vs_verilator"] = perCycle / (modelSeconds / modelCycles);
    state.counters["verilator_build_s"] = model.buildSeconds;
}

// ---------------------------------------------------------------------------
// The mixed-width datapath (mixed_datapath.h), with two settles per cycle as
// the co-simulations and the IP-core block drive the simulator: the inputs
// written and settled, the outputs read, then the clock edge and its settle.

namespace mixed = ketrel_mixed;

constexpr int kMixedDepth = 12;

const mixed::Datapath& GetMixed(int cells) {
    static std::map<int, mixed::Datapath> made;
    auto [it, added] = made.try_emplace(cells);
    if (added) it->second = mixed::RandomDatapath(uint64_t(cells) + 161, cells, kMixedDepth);
    return it->second;
}

// A 64-bit generator for the inputs, the same on every side; each input takes
// the next number cut to its width.
struct WideStimulus {
    uint64_t s = 1;
    uint64_t Next(int width) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t x = s ^ (s >> 29);
        return width >= 64 ? x : x & ((uint64_t(1) << width) - 1);
    }
};

int Limbs(int width) { return (width + 63) / 64; }

struct MixedSimulated {
    Sim::Manager manager{"mixed"};
    std::vector<Sim::Node_Perimeter_In*> inputs;
    std::vector<Sim::Node_Perimeter_Out*> outputs;
    std::string error;

    explicit MixedSimulated(const mixed::Datapath& d) {
        std::unique_ptr<KDB::Netlist> netlist = mixed::DatabaseOf(d);
        if (Sim::BuildFromDatabase(*netlist, manager)) error = "the build failed";
        for (int i = 0; i < d.Inputs(); ++i)
            inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("x" + std::to_string(i))));
        for (size_t o = 0; o < d.outputs.size(); ++o)
            outputs.push_back(dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode("y" + std::to_string(o))));
        for (auto* p : inputs)
            if (!p) error = "a design input is missing";
        for (auto* p : outputs)
            if (!p) error = "a design output is missing";
        Sim::MessageList::Instance().Clear();
        if (!error.empty()) return;
        for (auto* in : inputs) in->SetValue64(0);
        manager.Run(0);
    }
    uint64_t Fold(uint64_t h) {
        for (Sim::Node_Perimeter_Out* out : outputs) {
            const NUML_UINTEGER& v = out->ReadValueInPlace();
            for (int i = 0; i < Limbs(v.get_width()); ++i)
                h = ::Fold(h, uint64_t(v.word(2 * i)) | uint64_t(v.word(2 * i + 1)) << 32);
        }
        return h;
    }
};

// The plain evaluation: seconds of processor time and the checksum of
// `cycles` cycles.
std::pair<double, uint64_t> RunMixedPlain(const mixed::Datapath& d, int cycles) {
    mixed::Plain plain(d);
    std::vector<uint64_t> inputs(size_t(d.Inputs()), 0);
    WideStimulus stimulus;
    uint64_t h = 0;
    const double t0 = ketrel_bench::CpuSeconds();
    for (int c = 0; c < cycles; ++c) {
        for (int i = 0; i < d.Inputs(); ++i) inputs[size_t(i)] = stimulus.Next(d.inputWidth[size_t(i)]);
        plain.Settle(inputs.data());
        for (int o : d.outputs)
            for (int i = 0; i < Limbs(d.width[size_t(o)]); ++i) h = Fold(h, plain.value[size_t(o)].w[i]);
        plain.Clock();
    }
    return {ketrel_bench::CpuSeconds() - t0, h};
}

std::string MixedOperand(const mixed::Datapath& d, const mixed::Cell& c, int k) {
    const int s = c.in[k], low = c.low[k], width = c.OperandWidth(k);
    const int w = d.width[size_t(s)];
    const int have = std::min(width, w - low);
    std::string e = "s" + std::to_string(s);
    if (!(low == 0 && have == w)) e += "[" + std::to_string(low + have - 1) + ":" + std::to_string(low) + "]";
    if (have < width) e = "{" + std::to_string(width - have) + "'b0, " + e + "}";
    return e;
}

std::string VerilogOf(const mixed::Datapath& d) {
    std::ostringstream v;
    v << "module top(input clk";
    for (int i = 0; i < d.Inputs(); ++i) v << ", input [" << d.inputWidth[size_t(i)] - 1 << ":0] x" << i;
    for (size_t o = 0; o < d.outputs.size(); ++o) v << ", output [" << d.width[size_t(d.outputs[o])] - 1 << ":0] y" << o;
    v << ");\n";
    for (int i = 0; i < d.Inputs(); ++i)
        v << "wire [" << d.inputWidth[size_t(i)] - 1 << ":0] s" << i << " = x" << i << ";\n";
    for (const mixed::Cell& c : d.cells) {
        const int s = c.out, w = c.width;
        auto op = [&](int k) { return MixedOperand(d, c, k); };
        switch (c.kind) {
        case mixed::Kind::Add:
            v << "wire [" << w << ":0] t" << s << " = {1'b0, " << op(0) << "} + {1'b0, " << op(1) << "} + {" << w
              << "'b0, " << op(2) << "};\n";
            v << "wire [" << w - 1 << ":0] s" << s << " = t" << s << "[" << w - 1 << ":0];\nwire [0:0] s" << s + 1
              << " = t" << s << "[" << w << "];\n";
            break;
        case mixed::Kind::Mul: {
            const int o = c.width + c.widthB;
            v << "wire [" << o - 1 << ":0] s" << s << " = {" << c.widthB << "'b0, " << op(0) << "} * {" << c.width
              << "'b0, " << op(1) << "};\n";
            break;
        }
        case mixed::Kind::Mux:
            v << "wire [" << w - 1 << ":0] s" << s << " = " << op(2) << " ? " << op(1) << " : " << op(0) << ";\n";
            break;
        case mixed::Kind::Parity: v << "wire [0:0] s" << s << " = ^" << op(0) << ";\n"; break;
        case mixed::Kind::Reg: v << "reg [" << w - 1 << ":0] s" << s << " = " << w << "'b0;\n"; break;
        }
    }
    v << "always @(posedge clk) begin\n";
    for (const mixed::Cell& c : d.cells)
        if (c.kind == mixed::Kind::Reg) v << "  s" << c.out << " <= " << MixedOperand(d, c, 0) << ";\n";
    v << "end\n";
    for (size_t o = 0; o < d.outputs.size(); ++o) v << "assign y" << o << " = s" << d.outputs[o] << ";\n";
    v << "endmodule\n";
    return v.str();
}

// The harness: the same stimulus, cycle order and checksum (an output wider
// than 64 bits is folded a 64-bit limb at a time from its 32-bit words): the
// inputs written with the clock low and evaluated, the outputs folded, the
// rising edge evaluated.
std::string HarnessOf(const mixed::Datapath& d) {
    std::ostringstream h;
    h << "#include <cstdio>\n#include <cstdint>\n#include <cstdlib>\n#include <time.h>\n#include \"Vtop.h\"\n"
      << "static double cpu() { timespec t{}; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t); return t.tv_sec + t.tv_nsec * 1e-9; }\n"
      << "int main(int argc, char** argv) {\n"
      << "  const int cycles = std::atoi(argv[1]);\n"
      << "  Vtop* top = new Vtop;\n  uint64_t s = 1;\n  uint64_t h = 0;\n"
      << "  auto next = [&s](int width) { s = s * 6364136223846793005ull + 1442695040888963407ull;\n"
      << "    const uint64_t x = s ^ (s >> 29); return width >= 64 ? x : x & ((uint64_t(1) << width) - 1); };\n"
      << "  auto fold = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };\n"
      << "  top->clk = 0;\n  top->eval();\n  const double t0 = cpu();\n  for (int c = 0; c < cycles; ++c) {\n";
    for (int i = 0; i < d.Inputs(); ++i) h << "    top->x" << i << " = next(" << d.inputWidth[size_t(i)] << ");\n";
    h << "    top->clk = 0;\n    top->eval();\n";
    for (size_t o = 0; o < d.outputs.size(); ++o) {
        const int w = d.width[size_t(d.outputs[o])];
        if (w <= 64) {
            h << "    fold(top->y" << o << ");\n";
            continue;
        }
        const int words = (w + 31) / 32;
        for (int i = 0; i < Limbs(w); ++i) {
            h << "    fold(uint64_t(top->y" << o << "[" << 2 * i << "])";
            if (2 * i + 1 < words) h << " | uint64_t(top->y" << o << "[" << 2 * i + 1 << "]) << 32";
            h << ");\n";
        }
    }
    h << "    top->clk = 1;\n    top->eval();\n  }\n"
      << "  const double t = cpu() - t0;\n"
      << "  std::printf(\"%.9f %llu\\n\", t, (unsigned long long)h);\n  delete top;\n  return 0;\n}\n";
    return h.str();
}

// The mixed datapath of `cells` cells: two settles per cycle, against the
// plain evaluation and Verilator.
void BM_MixedDatapath(benchmark::State& state) {
    const int cells = int(state.range(0));
    const mixed::Datapath& d = GetMixed(cells);
    const int cycles = CyclesFor(cells);
    MixedSimulated sim(d);
    if (!sim.error.empty()) {
        state.SkipWithError(sim.error.c_str());
        return;
    }
    Sim::Schedule& schedule = *sim.manager.GetSchedule();
    const auto [plainSeconds, plainSum] = RunMixedPlain(d, cycles);
    double seconds = 0;
    uint64_t evaluations = 0, sum = 0;
    for (auto _ : state) {
        WideStimulus stimulus;
        uint64_t h = 0;
        const uint64_t before = schedule.evaluations;
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < cycles; ++c) {
            for (int i = 0; i < d.Inputs(); ++i) sim.inputs[size_t(i)]->SetValue64(stimulus.Next(d.inputWidth[size_t(i)]));
            sim.manager.Run(0);
            h = sim.Fold(h);
            sim.manager.Run(1);
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        evaluations += schedule.evaluations - before;
        sum = h;
    }
    if (sum != plainSum) {
        state.SkipWithError("the simulator's outputs differ from the plain evaluation's");
        return;
    }
    if (!Sim::MessageList::Instance().Empty()) {
        state.SkipWithError("the simulator posted messages");
        return;
    }
    const double runs = double(state.iterations());
    const double perCycle = seconds / runs / cycles;
    Figures& f = Figures::Get();
    const std::string key = "mixed/" + std::to_string(cells);
    f.Add("cycle/" + key, perCycle);
    f.Add("plain_cycle/" + key, plainSeconds / cycles);
    state.counters["nodes"] = double(schedule.Positions());
    state.counters["word_nodes"] = double(schedule.WordNodes());
    state.counters["us_per_cycle"] = perCycle * 1e6;
    state.counters["ns_per_evaluation"] = seconds / double(evaluations) * 1e9;
    state.counters["evals_per_node_cycle"] = double(evaluations) / runs / cycles / double(schedule.Positions());
    state.counters["vs_plain"] = perCycle / (plainSeconds / cycles);

    const VerilatorModel& model = ModelOf(std::to_string(cells) + "m", VerilogOf(d), HarnessOf(d));
    if (model.program.empty()) {
        std::fprintf(stderr, "no Verilator anchor: %s\n", model.why.c_str());
        return;
    }
    const int modelCycles = std::max(cycles, 4000000 / cells);
    double modelSeconds = 0;
    uint64_t modelSum = 0;
    if (!RunModel(model, modelCycles, modelSeconds, modelSum)) {
        state.SkipWithError("the Verilator model did not run");
        return;
    }
    const uint64_t plainLong = modelCycles != cycles ? RunMixedPlain(d, modelCycles).second : plainSum;
    if (modelSum != plainLong) {
        state.SkipWithError("Verilator's outputs differ from the plain evaluation's");
        return;
    }
    f.Add("verilator_cycle/" + key, modelSeconds / modelCycles);
    state.counters["verilator_us_per_cycle"] = modelSeconds / modelCycles * 1e6;
    state.counters["vs_verilator"] = perCycle / (modelSeconds / modelCycles);
}

// ---------------------------------------------------------------------------
// A chain of one-word cells of the classes that keep no table of their own
// (rotations, the signed adder, the adder-subtractors, the signed product),
// each reading the one before it and a design input, of 10,000 to 1,000,000
// cells made in an order shuffled as a netlist database may list them; every
// cell's output changes every cycle. Reported per evaluation.

enum class ChainKind { RotateLeft, SignedAdd, RotateRight, AddSubtract, SignedProduct, SignedAddSubtract };
constexpr int kChainKinds = 6;
constexpr int kChainInputs = 6;  // x0 the chain's start, x1 .. x4 operands, x5 the add/subtract flag

uint32_t ChainStep(ChainKind kind, uint32_t d, const uint32_t* x) {
    auto rotate = [](uint32_t v, uint32_t up) { return up ? ((v << up) | (v >> (16 - up))) & 0xFFFFu : v; };
    switch (kind) {
    case ChainKind::RotateLeft: return rotate(d, x[1] % 16);
    case ChainKind::RotateRight: return rotate(d, (16 - x[1] % 16) % 16);
    case ChainKind::SignedAdd: return (d + x[1]) & 0xFFFFu;
    case ChainKind::AddSubtract: return (x[5] ? d + x[2] : d - x[2]) & 0xFFFFu;
    case ChainKind::SignedProduct: return (d * x[4]) & 0xFFFFu;
    case ChainKind::SignedAddSubtract: return (x[5] ? d + x[3] : d - x[3]) & 0xFFFFu;
    }
    return d;
}

struct Chain {
    Sim::Manager manager{"chain"};
    std::vector<Sim::Node_Perimeter_In*> inputs;
    Sim::Node_Perimeter_Out* output = nullptr;
    std::string error;

    Chain(int cells, bool shuffled) {
        KDB::Netlist netlist;
        std::vector<KDB::Port*> x;
        for (int i = 0; i < kChainInputs; ++i) {
            KDB::Port* in = netlist.NewTopOutput("x" + std::to_string(i));
            in->width = i == 5 ? 1 : 16;
            x.push_back(in);
        }
        std::vector<int> place{};
        place.resize(size_t(cells));
        std::iota(place.begin(), place.end(), 0);
        if (shuffled) {
            std::mt19937_64 g{uint64_t(cells)};
            std::shuffle(place.begin(), place.end(), g);
        }
        std::vector<KDB::Node*> node(static_cast<size_t>(cells));
        std::vector<KDB::Port*> out(static_cast<size_t>(cells));
        for (int k : place) {
            KDB::Node* n = netlist.NewNode("c" + std::to_string(k));
            n->SetState(1);
            auto param = [n](const char* name, uint32_t v) { n->SetParam(name, KDB::ParamValue(v)); };
            const ChainKind kind = ChainKind(k % kChainKinds);
            switch (kind) {
            case ChainKind::RotateLeft:
            case ChainKind::RotateRight:
                n->SetOperatorCode(kind == ChainKind::RotateLeft ? 17 : 18);
                param("width_in", 16), param("width_amount", 4), param("width_out", 16);
                break;
            case ChainKind::SignedAdd: n->SetOperatorCode(4); break;
            case ChainKind::SignedProduct: n->SetOperatorCode(5); break;
            default: n->SetOperatorCode(8); break;
            }
            if (kind != ChainKind::RotateLeft && kind != ChainKind::RotateRight) {
                param("width_a", 16), param("width_b", 16), param("width_o", 16);
                param("signed", kind == ChainKind::AddSubtract ? 0 : 1);
            }
            KDB::Port* p = n->NewPort("dataout", 1);
            p->width = 16;
            out[size_t(k)] = p;
            if (kind == ChainKind::SignedAdd) n->NewPort("cout", 1)->width = 1;
            node[size_t(k)] = n;
        }
        auto connect = [](KDB::Node* n, const char* name, int width, KDB::Port* source) {
            auto* input = static_cast<KDB::Input*>(n->NewPort(name, 0));
            input->width = uint32_t(width);
            input->NewSlice(0, width, source, 0);
        };
        for (int k = 0; k < cells; ++k) {
            KDB::Node* n = node[size_t(k)];
            KDB::Port* previous = k ? out[size_t(k - 1)] : x[0];
            switch (ChainKind(k % kChainKinds)) {
            case ChainKind::RotateLeft:
            case ChainKind::RotateRight:
                connect(n, "datain", 16, previous);
                connect(n, "amount", 4, x[1]);
                break;
            case ChainKind::SignedAdd:
                connect(n, "dataa", 16, previous);
                connect(n, "datab", 16, x[1]);
                connect(n, "cin", 1, netlist.ZeroPort());
                break;
            case ChainKind::SignedProduct:
                connect(n, "dataa", 16, previous);
                connect(n, "datab", 16, x[4]);
                break;
            case ChainKind::AddSubtract:
            case ChainKind::SignedAddSubtract:
                connect(n, "dataa", 16, previous);
                connect(n, "datab", 16, x[ChainKind(k % kChainKinds) == ChainKind::AddSubtract ? 2 : 3]);
                connect(n, "flag", 1, x[5]);
                break;
            }
        }
        KDB::Port* y = netlist.NewTopInput("y");
        y->width = 16;
        static_cast<KDB::Input*>(y)->NewSlice(0, 16, out[size_t(cells - 1)], 0);
        if (Sim::BuildFromDatabase(netlist, manager)) error = "the build failed";
        for (int i = 0; i < kChainInputs; ++i)
            inputs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode("x" + std::to_string(i))));
        output = dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode("y"));
        for (auto* p : inputs)
            if (!p) error = "a design input is missing";
        if (!output) error = "the design output is missing";
        Sim::MessageList::Instance().Clear();
        if (!error.empty()) return;
        for (auto* in : inputs) in->SetValue64(1);
        manager.Run(0);
    }
};

// The inputs of a cycle: every one new, x4 odd (so that its products keep
// every value apart).
void ChainInputs(Stimulus& stimulus, uint32_t* x) {
    for (int i = 0; i < kChainInputs; ++i) x[i] = stimulus.Next();
    x[4] |= 1u;
    x[5] &= 1u;
}

void BM_Chain(benchmark::State& state) {
    const int cells = int(state.range(0));
    const bool shuffled = state.range(1) != 0;
    // Built once for all repetitions. The process's constant node is made
    // first, so that it outlives the managers kept here.
    Sim::Node_Constant_Sngl::Instance();
    static std::map<std::pair<int, bool>, std::unique_ptr<Chain>> made;
    std::unique_ptr<Chain>& chain = made[{cells, shuffled}];
    if (!chain) chain = std::make_unique<Chain>(cells, shuffled);
    if (!chain->error.empty()) {
        state.SkipWithError(chain->error.c_str());
        return;
    }
    Sim::Schedule& schedule = *chain->manager.GetSchedule();
    const int cycles = std::max(4, 4000000 / cells);
    double seconds = 0;
    uint64_t evaluations = 0;
    bool right = true;
    for (auto _ : state) {
        Stimulus stimulus;
        uint32_t x[kChainInputs];
        std::vector<uint32_t> expected;
        for (int c = 0; c < cycles; ++c) {
            ChainInputs(stimulus, x);
            uint32_t d = x[0];
            for (int k = 0; k < cells; ++k) d = ChainStep(ChainKind(k % kChainKinds), d, x);
            expected.push_back(d);
        }
        stimulus = Stimulus{};
        const uint64_t before = schedule.evaluations;
        const double t0 = ketrel_bench::CpuSeconds();
        for (int c = 0; c < cycles; ++c) {
            ChainInputs(stimulus, x);
            for (int i = 0; i < kChainInputs; ++i) chain->inputs[size_t(i)]->SetValue64(x[i]);
            chain->manager.Run(1);
            right = right && chain->output->ReadValue64() == expected[size_t(c)];
        }
        seconds += ketrel_bench::CpuSeconds() - t0;
        evaluations += schedule.evaluations - before;
    }
    if (!right) {
        state.SkipWithError("the chain's output differs from the plain evaluation's");
        return;
    }
    const double perEvaluation = seconds / double(evaluations);
    Figures::Get().Add(std::string("chain evaluation/") + (shuffled ? "shuffled/" : "in order/") + std::to_string(cells),
                       perEvaluation);
    state.counters["ns_per_evaluation"] = perEvaluation * 1e9;
    state.counters["evals_per_cell_cycle"] = double(evaluations) / double(state.iterations()) / cycles / cells;
    state.counters["word_nodes"] = double(schedule.WordNodes());
}

void Register() {
    for (bool deep : {true, false})
        for (int cells : {1000, 10000, 100000})
            for (int settles : {1, 2}) {
                if (settles == 2 && cells > 10000) continue;
                benchmark::RegisterBenchmark("BM_Datapath", BM_Datapath)
                    ->Args({cells, deep ? 1 : 0, settles})
                    ->ArgNames({"cells", "deep", "settles"})
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    for (int cells : {1000, 10000})
        benchmark::RegisterBenchmark("BM_MixedDatapath", BM_MixedDatapath)
            ->Arg(cells)
            ->ArgName("cells")
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (int shuffled : {1, 0})
        for (int cells : {10000, 100000, 1000000})
            benchmark::RegisterBenchmark("BM_Chain", BM_Chain)
                ->Args({cells, shuffled})
                ->ArgNames({"cells", "shuffled"})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    Figures& f = Figures::Get();
    for (const char* order : {"shuffled", "in order"}) {
        const std::string key = std::string("chain evaluation/") + order + "/";
        f.Goal(std::string("per evaluation, one-word chain made ") + order + ", 1,000,000 / 10,000 cells",
               key + "1000000", key + "10000", 2.0);
        f.Reference(std::string("per evaluation, one-word chain made ") + order + ", 100,000 / 10,000 cells",
                    key + "100000", key + "10000");
    }
    f.Goal("per cycle / Verilator's, mixed widths, two settles, 1,000 cells", "cycle/mixed/1000",
           "verilator_cycle/mixed/1000", 25.0);
    for (int cells : {1000, 10000}) {
        const std::string key = "mixed/" + std::to_string(cells);
        if (cells != 1000)
            f.Reference("per cycle / Verilator's, mixed widths, two settles, " + std::to_string(cells) + " cells",
                        "cycle/" + key, "verilator_cycle/" + key);
        f.Reference("per cycle / plain evaluation's, mixed widths, " + std::to_string(cells) + " cells", "cycle/" + key,
                    "plain_cycle/" + key);
        f.Reference("plain evaluation / Verilator's, mixed widths, " + std::to_string(cells) + " cells",
                    "plain_cycle/" + key, "verilator_cycle/" + key);
    }
    for (bool deep : {true, false}) {
        const std::string shape = deep ? "deep" : "shallow";
        for (int cells : {1000, 10000, 100000})
            f.Goal("evaluations per cell-cycle, " + shape + ", " + std::to_string(cells) + " cells",
                   Key("evaluations_per_cell", cells, deep), "one", 3.0);
        f.Goal("per cell-cycle, " + shape + ", 100,000 / 1,000 cells", Key("cell_cycle", 100000, deep),
               Key("cell_cycle", 1000, deep), 1.5);
        f.Reference("per cell-cycle, " + shape + ", 10,000 / 1,000 cells", Key("cell_cycle", 10000, deep),
                    Key("cell_cycle", 1000, deep));
        for (int cells : {1000, 10000}) {
            f.Goal("per cycle / Verilator's, " + shape + ", " + std::to_string(cells) + " cells",
                   Key("cycle", cells, deep), Key("verilator_cycle", cells, deep), 20.0);
            f.Goal("per cycle / Verilator's, two settles, " + shape + ", " + std::to_string(cells) + " cells",
                   Key("cycle/two settles", cells, deep), Key("verilator_cycle/two settles", cells, deep), 12.0);
            f.Reference("hand-written evaluation / Verilator's, " + shape + ", " + std::to_string(cells) + " cells",
                        Key("plain_cycle", cells, deep), Key("verilator_cycle", cells, deep));
        }
        for (int cells : {1000, 10000, 100000})
            f.Reference("per cycle / hand-written evaluation's, " + shape + ", " + std::to_string(cells) + " cells",
                        Key("cycle", cells, deep), Key("plain_cycle", cells, deep));
    }
}

} // namespace

int main(int argc, char** argv) {
    Register();
    return ketrel_bench::Main(argc, argv, 3);
}
