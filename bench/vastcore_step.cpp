// One simulation step of the IP-core block model (outputs, then update), next
// to the same gateway calls made directly in the same program, on a parsed
// netlist of 16 lanes of 8 registered 16-bit adders over the scalar inputs
// (256 cells, the inputs registered) and 4 wide 100-bit adders over the wide
// inputs (feeding through). Goal: the model's step within 1.3x of the direct
// calls (counter "ratio", filled in by the model benchmark from the direct
// one's last time), with as many allocations per step as the direct calls
// (counter "allocs").

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "blockdex/blockdex.h"
#include "blockdex_testing.h"
#include "alloc_counter.h"
#include "ketrel/export_gateway.h"
#include "ketrel/sim_message.h"
#include "ketrel/voparser.h"
#include "matlab/host.h"
#include "vastcore.h"

namespace {

constexpr int kScalars = 16;
constexpr int kStages = 8;
constexpr int kWides = 4;
constexpr int kInputs = kScalars + kWides;

std::string NetlistText() {
  std::ostringstream t;
  t << "module vbench (clk";
  for (int i = 0; i < kScalars; ++i) t << ", x" << i;
  for (int i = 0; i < kWides; ++i) t << ", w" << i;
  for (int i = 0; i < kScalars; ++i) t << ", y" << i;
  for (int i = 0; i < kWides; ++i) t << ", v" << i;
  t << ");\ninput clk;\n";
  for (int i = 0; i < kScalars; ++i) t << "input [15:0] x" << i << ";\n";
  for (int i = 0; i < kWides; ++i) t << "input [99:0] w" << i << ";\n";
  for (int i = 0; i < kScalars; ++i) t << "output [15:0] y" << i << ";\n";
  for (int i = 0; i < kWides; ++i) t << "output [99:0] v" << i << ";\n";
  for (int i = 0; i < kScalars; ++i)
    for (int k = 0; k < kStages; ++k) t << "wire [15:0] s" << i << "_" << k << ";\nwire [15:0] q" << i << "_" << k << ";\n";
  for (int i = 0; i < kWides; ++i) t << "wire [99:0] t" << i << ";\n";
  for (int i = 0; i < kScalars; ++i) {
    for (int k = 0; k < kStages; ++k) {
      const std::string a = k == 0 ? "x" + std::to_string((i + 1) % kScalars)
                                   : "q" + std::to_string(i) + "_" + std::to_string(k - 1);
      const std::string n = std::to_string(i) + "_" + std::to_string(k);
      t << "ket_add a" << n << " (.dataa(" << a << "), .datab(x" << i << "), .cin(1'b0), .dataout(s" << n
        << "), .cout());\n"
        << "defparam a" << n << ".width_a = 16, a" << n << ".width_b = 16, a" << n << ".width_o = 16, a" << n
        << ".signed = 0;\n"
        << "ket_dffe r" << n << " (.clock(clk), .datain(s" << n
        << "), .ena(16'b1), .adata(16'b0), .preset(16'b0), .clear(16'b0), .aload(16'b0), .sclr(), .sload(), "
           ".dataout(q"
        << n << "));\ndefparam r" << n << ".array_width = 16;\n";
    }
  }
  for (int i = 0; i < kWides; ++i)
    t << "ket_add b" << i << " (.dataa(w" << i << "), .datab(w" << (i + 1) % kWides << "), .cin(1'b0), .dataout(t"
      << i << "), .cout());\n"
      << "defparam b" << i << ".width_a = 100, b" << i << ".width_b = 100, b" << i << ".width_o = 100, b" << i
      << ".signed = 0;\n";
  for (int i = 0; i < kScalars; ++i) t << "assign y" << i << " = q" << i << "_" << (kStages - 1) << ";\n";
  for (int i = 0; i < kWides; ++i) t << "assign v" << i << " = t" << i << ";\n";
  t << "endmodule\n";
  return t.str();
}

struct ScratchDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vastcore_step_bench_" + std::to_string(::getpid()));
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The netlist written and imported once per process.
const std::string& NetlistPath() {
  static ScratchDir scratch;
  static const std::string path = [] {
    std::filesystem::create_directories(scratch.path);
    const std::string p = (scratch.path / "vbench.vo").string();
    std::ofstream(p) << NetlistText();
    KetrelContext context;
    if (!context.ImportNetlist(p, KETREL_MAP).second) throw std::runtime_error("import failed");
    Sim::MessageList::Instance().Clear();
    return p;
  }();
  return path;
}

std::string Joined(const char* prefix, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(prefix) + std::to_string(i) + " ";
  return s;
}

std::string Repeated(const std::string& token, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += token + " ";
  return s;
}

constexpr uint64_t kValues = 64;

std::vector<sc_dt::sc_ufix> WideValues() {
  std::vector<sc_dt::sc_ufix> values;
  for (uint64_t k = 0; k < kValues; ++k) {
    sc_dt::sc_ufix wide(100, 100);
    for (int b = 0; b < 100; ++b) wide[b] = (((k + 1) * 2654435761u) >> (b % 29)) & 1u;
    values.push_back(wide);
  }
  return values;
}

double directSeconds = 0;

void BM_DirectCalls(benchmark::State& state) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  ExportKetrelC_Gateway g;
  std::vector<std::string> inputs, outputs;
  for (int i = 0; i < kScalars; ++i) inputs.push_back("x" + std::to_string(i));
  for (int i = 0; i < kWides; ++i) inputs.push_back("w" + std::to_string(i));
  for (int i = 0; i < kScalars; ++i) outputs.push_back("y" + std::to_string(i));
  for (int i = 0; i < kWides; ++i) outputs.push_back("v" + std::to_string(i));
  g.ExportAddInputNames(inputs);
  g.ExportAddOutputNames(outputs);
  std::vector<int> bwl(kScalars, 16), bwr(kInputs, 0);
  for (int i = 0; i < kWides; ++i) bwl.push_back(100);
  const std::string types(kInputs, 'u');
  g.Exportcreate_port_formatter(types, types, bwl, bwr, bwl, bwr, kInputs, kInputs);
  std::vector<bool> ft(kInputs, false);
  if (g.ExportSetupModels(NetlistPath(), true, kInputs, inputs, ft, false)) state.SkipWithError("set-up failed");
  g.ExportRun(0);
  const std::vector<sc_dt::sc_ufix> values = WideValues();
  std::vector<sc_dt::sc_ufix> held(kWides, sc_dt::sc_ufix(100, 100));
  std::vector<double> scalars(kScalars, 0.0);
  std::vector<sc_dt::sc_ufix> out(kWides, sc_dt::sc_ufix(100, 100));
  std::vector<double> outScalars(kScalars, 0.0);
  uint64_t step = 0;
  double sink = 0;
  long allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < kScalars; ++i) scalars[size_t(i)] = double((step + uint64_t(i)) & 0xFFFF);
    for (int i = 0; i < kWides; ++i) held[size_t(i)] = values[(step + uint64_t(i)) % kValues];
    const alloc_counter::Scope counted;
    // outputs: the feed-through (wide) inputs, a settle, every output.
    for (int i = 0; i < kWides; ++i) g.ExportWriteUnsignedWideInput(kScalars + i, held[size_t(i)]);
    g.ExportRun(0);
    for (int j = 0; j < kScalars; ++j) outScalars[size_t(j)] = g.ExportReadOutput(j);
    for (int j = 0; j < kWides; ++j) g.ExportReadUnsignedWideOutput(out[size_t(j)], kScalars + j);
    // update: the registered inputs, a settle and a clock cycle.
    for (int i = 0; i < kScalars; ++i) g.ExportWriteInput(i, scalars[size_t(i)]);
    g.ExportRun(0);
    g.ExportRun(1);
    allocations += long(counted.Count());
    sink += outScalars[0] + double(out[0][99]);
  }
  const auto stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(sink);
  if (state.iterations() > 0) {
    directSeconds = std::chrono::duration<double>(stop - start).count() / double(state.iterations());
    state.counters["allocs"] = double(allocations) / double(state.iterations());
  }
}

void BM_ModelStep(benchmark::State& state) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  blockdex::testing::PlainParamMap params("bench/core");
  params.text("vofile", NetlistPath())
      .text("hex_file_path", "")
      .number("n_input_port", kInputs)
      .number("n_output_port", kInputs)
      .text("inNames", Joined("x", kScalars) + Joined("w", kWides))
      .text("outNames", Joined("y", kScalars) + Joined("v", kWides))
      .text("resetNames", "")
      .text("inTypes", std::string(kInputs, 'u'))
      .text("outTypes", std::string(kInputs, 'u'))
      .text("inBwls", Repeated("16", kScalars) + Repeated("100", kWides))
      .text("inBwrs", Repeated("0", kInputs))
      .text("outBwls", Repeated("16", kScalars) + Repeated("100", kWides))
      .text("outBwrs", Repeated("0", kInputs))
      .number("is_vastcore", 1.0)
      .text("inDelayed", Repeated("1", kScalars) + Repeated("0", kWides));
  std::vector<OSRL_Type*> inputs, outputs;
  for (int i = 0; i < kScalars; ++i) inputs.push_back(new OSRL_Unsigned(16, 16));
  for (int i = 0; i < kWides; ++i) inputs.push_back(new OSRL_Unsigned(100, 100));
  for (int i = 0; i < kScalars; ++i) outputs.push_back(new OSRL_Unsigned(16, 16));
  for (int i = 0; i < kWides; ++i) outputs.push_back(new OSRL_Unsigned(100, 100));
  Blockdex block("bench/core", nullptr);
  {
    Cycle_Accurate_Vastcore model;
    model.start(params, outputs, block, {});
    const std::vector<sc_dt::sc_ufix> values = WideValues();
    uint64_t step = 0;
    double sink = 0;
    long allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      ++step;
      for (int i = 0; i < kScalars; ++i) *inputs[size_t(i)] = double((step + uint64_t(i)) & 0xFFFF);
      for (int i = 0; i < kWides; ++i)
        static_cast<OSRL_Unsigned*>(inputs[size_t(kScalars + i)])->value = values[(step + uint64_t(i)) % kValues];
      const alloc_counter::Scope counted;
      const std::vector<OSRL_Type*>& out = model.outputs(inputs, outputs);
      model.update(inputs);
      allocations += long(counted.Count());
      sink += out[0]->toDouble() + double(static_cast<OSRL_Unsigned*>(out[kScalars])->value[99]);
    }
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    if (state.iterations() > 0) {
      state.counters["allocs"] = double(allocations) / double(state.iterations());
      if (directSeconds > 0)
        state.counters["ratio"] =
            std::chrono::duration<double>(stop - start).count() / double(state.iterations()) / directSeconds;
    }
  }
  for (OSRL_Type* v : inputs) delete v;
  for (OSRL_Type* v : outputs) delete v;
}

}  // namespace

// The direct calls first: the model's ratio is taken against their time.
BENCHMARK(BM_DirectCalls);
BENCHMARK(BM_ModelStep);
