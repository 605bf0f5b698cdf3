// The generation layer's VHDL writer.
//
// BM_Generate: Generate (the VHDL file, with the lowering of the adders'
// float node) of the seeded 10,000-node netlist of the Make benchmark, made
// once at 300 MHz, written into a temporary directory. Counters: the bytes
// written and the file's lines. The bar: at most one second.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "mqx_common/netlist.h"
#include "mqx_large_netlist.h"
#include "vorsk/signal.h"

namespace {

void BM_Generate(benchmark::State& state) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  std::unique_ptr<CModel> model = mqx_bench::buildLargeNetlist(options);
  model->Make();
  std::string pattern = (std::filesystem::temp_directory_path() / "mqx_vhdl_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  model->SetOutputDirectory(pattern);
  model->EnableGeneration(3);
  for (auto _ : state) benchmark::DoNotOptimize(model->Generate());
  const std::string path = model->GetFileInModelDir(model->GetFileName() + ".vhd");
  std::ifstream in(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["latency"] = model->inputToOutputLatency(true);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  model.reset();
  SignalManager::clearCreatedSignals();
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
