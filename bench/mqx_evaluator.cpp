// Evaluations per second of mqx::Evaluator on a seeded 100-node fixed-point
// datapath (sums, differences, products, truncated products, resizes,
// multiplexers, shifts and a table, widths 8 to 96 bits), and of
// hand-written GMP code doing the same arithmetic on preallocated signed
// integers. The bar: the evaluator within 5x of the hand-written code.


#include <benchmark/benchmark.h>

#include "mqx_datapath.h"

namespace {

using mqx_bench::Datapath;

Datapath& datapath() {
  static Datapath d;
  return d;
}

void BM_Evaluator(benchmark::State& state) {
  Datapath& d = datapath();
  if (!d.agree()) state.SkipWithError("the evaluator and the hand-written code disagree");
  d.setInputs();
  for (auto _ : state) {
    d.evaluator->evaluate();
    benchmark::DoNotOptimize(d.evaluator->output(0));
  }
  state.counters["nodes"] = static_cast<double>(d.evaluator->size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Evaluator);

void BM_HandWritten(benchmark::State& state) {
  Datapath& d = datapath();
  d.loadInputs();
  for (auto _ : state) {
    d.runHandWritten();
    benchmark::DoNotOptimize(*d.values.back());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandWritten);

// Both in one run, timed by hand: the ratio of evaluator time to
// hand-written time per evaluation.
void BM_EvaluatorOverHandWritten(benchmark::State& state) {
  Datapath& d = datapath();
  d.setInputs();
  d.loadInputs();
  mqx_bench::reportTimeRatio(
      state, [&] { d.evaluator->evaluate(); }, [&] { d.runHandWritten(); }, "evaluator_per_s", "hand_per_s");
}
BENCHMARK(BM_EvaluatorOverHandWritten);

} // namespace
