// Naming cost of the generation layer against the size of the netlist.
//
// A chain of builder nodes none of which is given a name, so that every
// node of one builder shares its stem and is numbered ("add", "add_2", ...),
// and the same chain with one name given to every node (its VHDL nets are
// numbered too): BM_BuildChain builds it, BM_GenerateChain writes its VHDL
// (made once at 300 MHz), each at 10,000 and 20,000 nodes, with the time
// per node as the counter "per_node" (seconds). BM_NamingLinearity builds and generates both
// sizes and reports the time per node of the larger over the smaller
// ("build_ratio", "generate_ratio"): naming that costs the same per name
// whatever the netlist's size keeps both near 1, and at most 1.5.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;
using Clock = std::chrono::steady_clock;

// A chain of n nodes: sums, differences, exclusive ors and inversions, each
// cut back to 16 bits so that widths stay put. Unnamed, each node's name is
// its builder's stem numbered; with one name, every node and the net it
// drives are given that name, so the VHDL identifiers are numbered too.
std::unique_ptr<CModel> buildChain(CModelOptions& options, int n, const std::string& name = "") {
  auto model = std::make_unique<CModel>(&options, "chain");
  std::unique_ptr<vorsk::Type> word(Format::fixed(16, 0, true).newType());
  vorsk::Signal* x = model->AddInputPort("x", word.get());
  vorsk::Signal* y = model->AddInputPort("y", word.get());
  vorsk::Signal* previous = x;
  for (int k = 0; k < n;) {
    vorsk::Signal* out = nullptr;
    switch (k % 4) {
    case 0: out = add(previous, y, nullptr, name); break;
    case 1: out = sub(previous, y, nullptr, name); break;
    case 2: out = Xor(previous, y, nullptr, name); break;
    default: out = inv(previous, nullptr, name); break;
    }
    previous = rangeS(out, word.get(), false, name);
    k += 2;
  }
  model->AddOutputPort("q", previous);
  return model;
}

// A temporary directory, removed when it goes.
struct Scratch {
  Scratch() {
    path = (std::filesystem::temp_directory_path() / "mqx_naming_XXXXXX").string();
    if (!mkdtemp(path.data())) path.clear();
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The time of one iteration divided by the nodes, in seconds.
benchmark::Counter perNode(int n) {
  return benchmark::Counter(static_cast<double>(n),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Seconds to build and to generate a chain of n nodes.
std::pair<double, double> buildAndGenerate(int n, const std::string& name, const std::string& directory) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  const Clock::time_point start = Clock::now();
  std::unique_ptr<CModel> model = buildChain(options, n, name);
  const double build = seconds(Clock::now() - start);
  model->Make();
  model->SetOutputDirectory(directory);
  model->EnableGeneration(3);
  const Clock::time_point generating = Clock::now();
  benchmark::DoNotOptimize(model->Generate());
  const double generate = seconds(Clock::now() - generating);
  model.reset();
  SignalManager::clearCreatedSignals();
  return {build, generate};
}

// The chain's name: none (argument "one_name" 0) or "t" for every node (1).
std::string chainName(const benchmark::State& state, int argument = 1) {
  return state.range(argument) != 0 ? "t" : "";
}

void BM_BuildChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CModelOptions options(true);
  for (auto _ : state) {
    std::unique_ptr<CModel> model = buildChain(options, n, chainName(state));
    state.PauseTiming();
    model.reset();
    SignalManager::clearCreatedSignals();
    state.ResumeTiming();
  }
  state.counters["per_node"] = perNode(n);
}
BENCHMARK(BM_BuildChain)
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->ArgNames({"nodes", "one_name"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_GenerateChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  std::unique_ptr<CModel> model = buildChain(options, n, chainName(state));
  model->Make();
  Scratch scratch;
  if (scratch.path.empty()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  model->SetOutputDirectory(scratch.path);
  model->EnableGeneration(3);
  for (auto _ : state) benchmark::DoNotOptimize(model->Generate());
  state.counters["per_node"] = perNode(n);
  model.reset();
  SignalManager::clearCreatedSignals();
}
BENCHMARK(BM_GenerateChain)
    ->ArgsProduct({{10000, 20000}, {0, 1}})
    ->ArgNames({"nodes", "one_name"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_NamingLinearity(benchmark::State& state) {
  Scratch scratch;
  if (scratch.path.empty()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  double small[2] = {0, 0};
  double large[2] = {0, 0};
  for (auto _ : state) {
    const auto [buildSmall, generateSmall] = buildAndGenerate(10000, chainName(state, 0), scratch.path);
    const auto [buildLarge, generateLarge] = buildAndGenerate(20000, chainName(state, 0), scratch.path);
    small[0] += buildSmall;
    small[1] += generateSmall;
    large[0] += buildLarge;
    large[1] += generateLarge;
  }
  // Per node: the larger chain has twice the nodes.
  state.counters["build_ratio"] = large[0] / (2 * small[0]);
  state.counters["generate_ratio"] = large[1] / (2 * small[1]);
}
BENCHMARK(BM_NamingLinearity)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("one_name")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
