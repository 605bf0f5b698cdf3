// Time of making a model that holds the (11,52) sine unit of the general
// architecture (range reduction, folding, one table and polynomial), and
// of computing the range reduction's table alone (1,052 entries of 167 bits
// from a 2,215-bit constant), so that its share of the Make shows. No bar
// yet: the figures are reported.

#include <benchmark/benchmark.h>

#include "mqx_common/format.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "vorsk/signal.h"

namespace {

void makeDoubleSine(benchmark::State& state) {
  const mqx::Format f = mqx::Format::ieee(11, 52);
  for (auto _ : state) {
    mqx::testing::CoreHarness harness([] { return new DMFloatSinX(11, 52); }, {f}, {f});
    benchmark::DoNotOptimize(&harness);
  }
}
BENCHMARK(makeDoubleSine)->Unit(benchmark::kMillisecond);

void rangeReductionTable(benchmark::State& state) {
  for (auto _ : state) {
    const std::vector<simulation::MPZ> entries = nomora::rangeReductionTable(11, 52);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(rangeReductionTable)->Unit(benchmark::kMillisecond);

} // namespace
