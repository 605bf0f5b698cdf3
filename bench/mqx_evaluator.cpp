// Evaluations per second of mqx::Evaluator on a seeded 100-node fixed-point
// datapath (sums, differences, products, truncated products, resizes,
// multiplexers, shifts and a table, widths 8 to 96 bits), and of
// hand-written GMP code doing the same arithmetic on preallocated signed
// integers. The bar: the evaluator within 5x of the hand-written code.

#include <chrono>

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
  constexpr int kRepeat = 200;
  double evaluatorSeconds = 0, handSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeat; ++i) d.evaluator->evaluate();
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRepeat; ++i) d.runHandWritten();
    auto t2 = std::chrono::steady_clock::now();
    evaluatorSeconds += std::chrono::duration<double>(t1 - t0).count();
    handSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = handSeconds > 0 ? evaluatorSeconds / handSeconds : 0;
  state.counters["evaluator_per_s"] = evaluatorSeconds > 0 ? state.iterations() * kRepeat / evaluatorSeconds : 0;
  state.counters["hand_per_s"] = handSeconds > 0 ? state.iterations() * kRepeat / handSeconds : 0;
}
BENCHMARK(BM_EvaluatorOverHandWritten);

} // namespace
