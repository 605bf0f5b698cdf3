// One simulation step through the simulator gateway, next to the same step
// through Sim::Manager and the perimeter nodes directly, on a parsed netlist
// with 16 scalar inputs and outputs (16 bits, each output a register over the
// sum of two inputs) and 4 wide ones (100 bits, each output the sum of two
// inputs). A step writes every input, runs one cycle and reads every output.
// Goal: the gateway's step within 1.3x of the direct step, judged at the end
// (ketrel_figures.h) on the fastest of the alternating blocks of BM_StepRatio,
// which runs both sides in one run.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ketrel/export_gateway.h"
#include "ketrel/kdb_netlist.h"
#include "ketrel/sim_boundary.h"
#include "ketrel/sim_builder.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "ketrel_figures.h"

namespace {

constexpr int kScalars = 16;
constexpr int kWides = 4;

std::string NetlistText() {
    std::ostringstream t;
    t << "module bench (clk";
    for (int i = 0; i < kScalars; ++i) t << ", x" << i << ", y" << i;
    for (int i = 0; i < kWides; ++i) t << ", w" << i << ", v" << i;
    t << ");\ninput clk;\n";
    // Every port declaration before the wires, as the grammar wants them.
    for (int i = 0; i < kScalars; ++i) t << "input [15:0] x" << i << ";\noutput [15:0] y" << i << ";\n";
    for (int i = 0; i < kWides; ++i) t << "input [99:0] w" << i << ";\noutput [99:0] v" << i << ";\n";
    for (int i = 0; i < kScalars; ++i) t << "wire [15:0] s" << i << ";\nwire [15:0] q" << i << ";\n";
    for (int i = 0; i < kWides; ++i) t << "wire [99:0] t" << i << ";\n";
    for (int i = 0; i < kScalars; ++i) {
        t << "ket_add a" << i << " (.dataa(x" << i << "), .datab(x" << (i + 1) % kScalars
          << "), .cin(1'b0), .dataout(s" << i << "), .cout());\n"
          << "defparam a" << i << ".width_a = 16, a" << i << ".width_b = 16, a" << i << ".width_o = 16, a" << i
          << ".signed = 0;\n"
          << "ket_dffe r" << i << " (.clock(clk), .datain(s" << i
          << "), .ena(16'b1), .adata(16'b0), .preset(16'b0), .clear(16'b0), .aload(16'b0), .sclr(), .sload(), "
             ".dataout(q"
          << i << "));\ndefparam r" << i << ".array_width = 16;\n";
    }
    for (int i = 0; i < kWides; ++i) {
        t << "ket_add b" << i << " (.dataa(w" << i << "), .datab(w" << (i + 1) % kWides
          << "), .cin(1'b0), .dataout(t" << i << "), .cout());\n"
          << "defparam b" << i << ".width_a = 100, b" << i << ".width_b = 100, b" << i << ".width_o = 100, b" << i
          << ".signed = 0;\n";
    }
    // The assignments after every instance, as the grammar wants them.
    for (int i = 0; i < kScalars; ++i) t << "assign y" << i << " = q" << i << ";\n";
    for (int i = 0; i < kWides; ++i) t << "assign v" << i << " = t" << i << ";\n";
    t << "endmodule\n";
    return t.str();
}

// A scratch folder removed when the program ends.
struct ScratchDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ketrel_gateway_bench_" + std::to_string(::getpid()));
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The netlist written, parsed and saved once per process.
const std::string& NetlistPath() {
    static ScratchDir scratch;
    static const std::string path = [] {
        const auto& dir = scratch.path;
        std::filesystem::create_directories(dir);
        const std::string p = (dir / "bench.vo").string();
        std::ofstream(p) << NetlistText();
        KDB::Netlist db;
        bool copied = false;
        VoParser parser(p, KETREL_MAP, &db, copied);
        if (!copied || parser.Parse() != 1) throw std::runtime_error("parse failed: " + parser.GetErrorText());
        db.Save(p + ".simdb");
        Sim::MessageList::Instance().Clear();
        return p;
    }();
    return path;
}

constexpr uint64_t kValues = 64;
uint32_t WordOf(uint64_t k, int c) { return uint32_t((k + 1) * 2654435761u + uint64_t(c) * 40503u); }

std::vector<std::string> Names(const char* prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// The same step through the manager and the perimeter nodes directly.
struct DirectSide {
    KDB::Netlist db;
    Sim::Manager manager{"bench"};
    std::vector<Sim::Node_Perimeter_In*> xs, ws;
    std::vector<Sim::Node_Perimeter_Out*> ys, vs;
    // The wide input values are made before the timed loop, on both sides.
    std::vector<NUML_UINTEGER> values;
    uint64_t step = 0;
    double sink = 0;

    bool Setup() {
        db.Load(NetlistPath() + ".simdb", false, false);
        if (Sim::BuildFromDatabase(db, manager)) return false;
        for (const auto& n : Names("x", kScalars))
            xs.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode(n)));
        for (const auto& n : Names("w", kWides))
            ws.push_back(dynamic_cast<Sim::Node_Perimeter_In*>(manager.FindNode(n)));
        for (const auto& n : Names("y", kScalars))
            ys.push_back(dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode(n)));
        for (const auto& n : Names("v", kWides))
            vs.push_back(dynamic_cast<Sim::Node_Perimeter_Out*>(manager.FindNode(n)));
        for (uint64_t k = 0; k < kValues; ++k) {
            NUML_UINTEGER wide(0u, 100);
            for (int c = 0; c < 4; ++c) wide.set_word(c, WordOf(k, c));
            values.push_back(wide);
        }
        return true;
    }
    void Step() {
        ++step;
        for (int i = 0; i < kScalars; ++i) xs[size_t(i)]->SetValue64(step + uint64_t(i));
        for (int i = 0; i < kWides; ++i) ws[size_t(i)]->SetValue(values[(step + uint64_t(i)) % kValues]);
        manager.Run(1);
        for (auto* y : ys) sink += double(y->GetValue64());
        for (auto* v : vs) sink += v->GetValue().word(3);
    }
};

// The step through the gateway, with sc_ufix values on the wide ports.
struct GatewaySide {
    ExportKetrelC_Gateway g;
    std::vector<sc_dt::sc_ufix> values;
    sc_dt::sc_ufix out{100, 100};
    uint64_t step = 0;
    double sink = 0;

    bool Setup() {
        std::vector<std::string> inputs = Names("x", kScalars), outputs = Names("y", kScalars);
        for (const auto& n : Names("w", kWides)) inputs.push_back(n);
        for (const auto& n : Names("v", kWides)) outputs.push_back(n);
        g.ExportAddInputNames(inputs);
        g.ExportAddOutputNames(outputs);
        const std::string types(kScalars, 'u');
        const std::vector<int> bwl(kScalars, 16), bwr(kScalars, 0);
        g.Exportcreate_port_formatter(types, types, bwl, bwr, bwl, bwr, kScalars, kScalars);
        std::vector<bool> ft(inputs.size(), false);
        if (g.ExportSetupModels(NetlistPath(), false, int(inputs.size()), inputs, ft, false)) return false;
        for (uint64_t k = 0; k < kValues; ++k) {
            sc_dt::sc_ufix wide(100, 100);
            for (int c = 0; c < 4; ++c)
                wide.range(c == 3 ? 99 : 32 * c + 31, 32 * c) = WordOf(k, c) & (c == 3 ? 0xFu : ~0u);
            values.push_back(wide);
        }
        return true;
    }
    void Step() {
        ++step;
        for (int i = 0; i < kScalars; ++i) g.ExportWriteInput(i, double(step + uint64_t(i)));
        for (int i = 0; i < kWides; ++i)
            g.ExportWriteUnsignedWideInput(kScalars + i, values[(step + uint64_t(i)) % kValues]);
        g.ExportRun(1);
        for (int i = 0; i < kScalars; ++i) sink += g.ExportReadOutput(i);
        for (int i = 0; i < kWides; ++i) {
            g.ExportReadUnsignedWideOutput(out, kScalars + i);
            sink += out[99];
        }
    }
};

void BM_DirectStep(benchmark::State& state) {
    DirectSide direct;
    if (!direct.Setup()) state.SkipWithError("build failed");
    for (auto _ : state) direct.Step();
    benchmark::DoNotOptimize(direct.sink);
}

void BM_GatewayStep(benchmark::State& state) {
    GatewaySide gateway;
    if (!gateway.Setup()) state.SkipWithError("set-up failed");
    for (auto _ : state) gateway.Step();
    benchmark::DoNotOptimize(gateway.sink);
}

// Both sides in one run, in alternating blocks of 256 steps, so that a burst
// of other work on the machine falls on both alike; every block's time per
// step joins the figures, and the ratio is judged at the end.
void BM_StepRatio(benchmark::State& state) {
    DirectSide direct;
    GatewaySide gateway;
    if (!direct.Setup() || !gateway.Setup()) state.SkipWithError("set-up failed");
    constexpr int kBlock = 256;
    auto block = [](auto& side) {
        const double start = ketrel_bench::CpuSeconds();
        for (int k = 0; k < kBlock; ++k) side.Step();
        return (ketrel_bench::CpuSeconds() - start) / kBlock;
    };
    for (auto _ : state) {
        ketrel_bench::Figures::Get().Add("direct step", block(direct));
        ketrel_bench::Figures::Get().Add("gateway step", block(gateway));
    }
    benchmark::DoNotOptimize(direct.sink + gateway.sink);
}

}  // namespace

BENCHMARK(BM_DirectStep);
BENCHMARK(BM_GatewayStep);
BENCHMARK(BM_StepRatio)->Iterations(200);

int main(int argc, char** argv) {
    ketrel_bench::Figures::Get().Goal("gateway step / direct step (alternating blocks)", "gateway step", "direct step",
                                      1.3);
    return ketrel_bench::Main(argc, argv, 5);
}
