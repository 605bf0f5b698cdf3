// populateStmFilesFP on 100,000 random (8,23) vectors of a two-input adder,
// written into a temporary directory. The adder's model is the Function of
// the generation layer's CFloatAdd; the time spent in it is measured and
// reported as a share of the run. The bar: at least 20,000 vectors per
// second.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <mpfr.h>

#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

namespace {

constexpr int kVectors = 100000;

// The layer's adder, with the time spent in its Function counted.
class TimedAdder : public CFuncUnitFunctionInterface {
public:
  TimedAdder()
      : m_options(true), m_model(&m_options, "bench"),
        m_adder(new CFloatAdd(&m_model, "fpAdd", 8, 23, 2, false, 1, 0, false, false)) {}
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    const auto start = std::chrono::steady_clock::now();
    m_adder->Function(out, std::move(in), std::move(precisions), std::move(roundings), subnormalize);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double seconds = 0;

private:
  CModelOptions m_options;
  CModel m_model;
  CFloatAdd* m_adder;  // owned by the model
};

void BM_PopulateRandomSingleAdder(benchmark::State& state) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "arithforge_bench_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::filesystem::current_path(pattern);
  vorsk::FloatingPoint single(8, 23);
  const PortSpecList inputs = {PortSpec("a", &single), PortSpec("b", &single)};
  const PortSpecList outputs = {PortSpec("q", &single)};
  TestingOptions t;
  t.testCount = kVectors;
  t.randomTests = true;
  t.subnormals = true;
  // The progress bars go to a null stream while the driver runs.
  std::fflush(stdout);
  const int console = dup(1);
  std::FILE* sink = std::fopen("/dev/null", "w");
  double modelSeconds = 0, totalSeconds = 0;
  long vectors = 0;
  for (auto _ : state) {
    TimedAdder adder;
    dup2(fileno(sink), 1);
    const auto start = std::chrono::steady_clock::now();
    vectors += populateStmFilesFP(&adder, "bench", inputs, outputs, 0, t);
    totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    dup2(console, 1);
    modelSeconds += adder.seconds;
  }
  close(console);
  std::fclose(sink);
  state.counters["vectors_per_second"] = vectors / totalSeconds;
  state.counters["model_share"] = modelSeconds / totalSeconds;
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
}

BENCHMARK(BM_PopulateRandomSingleAdder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
