// Evaluations per second of mqx::Evaluator on a seeded 100-node fixed-point
// datapath (sums, differences, products, truncated products, resizes,
// multiplexers, shifts and a table, widths 8 to 96 bits), and of
// hand-written GMP code doing the same arithmetic on preallocated signed
// integers. The bar: the evaluator within 5x of the hand-written code.
//
// Sweeps of 100,000 seeded input patterns through the made datapaths of
// the correctly rounded single-precision divider and the (5,10) sine: the
// word engine, the reference engine and the core's own bit-accurate model
// (Function) on the same patterns, timed in one run. The counters
// "speedup" (reference time over word time) and "over_function" (word
// time over Function time) carry the goals: a speedup of at least 10, and
// at most 3 over Function.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "mqx_common/core_bases.h"
#include "mqx_common/float_values.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_datapath.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_sinx.h"

namespace {

using mqx_bench::Datapath;
using mqx::Format;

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

// A core's made one-unit model, a word and a reference evaluator of it,
// and seeded raw input patterns (uniform bits: every class of operand)
// with their values for Function.
struct CoreSweep {
  static constexpr std::size_t kVectors = 100000;

  CoreSweep(mqx::testing::CoreHarness::CoreFactory factory, const Format& format, int operands)
      : format(format), core(factory()),
        harness(factory, std::vector<Format>(static_cast<std::size_t>(operands), format), {format}),
        reference(harness.model(), harness.evaluator().lintMode(), mqx::Evaluator::Engine::Reference) {
    std::mt19937_64 random(99);
    const unsigned long mask = (1ul << format.width()) - 1;
    for (std::size_t v = 0; v < kVectors; ++v)
      for (int i = 0; i < operands; ++i) {
        patterns.emplace_back(static_cast<simulation::SINT>(random() & mask));
        mpfr_ptr value = NumValue::allocateMPFR(format.wF + 1);
        mqx::unpackFloat(value, patterns.back(), format.wE, format.wF, false, false);
        numbers.push_back(value);
      }
    enable = NumValue::allocateMPFR(2);
    mpfr_set_ui(enable, 1, MPFR_RNDN);
    this->operands = static_cast<std::size_t>(operands);
  }
  ~CoreSweep() {
    for (mpfr_ptr value : numbers) NumValue::releaseMPFR(value);
    NumValue::releaseMPFR(enable);
  }

  // Every pattern through the evaluator; returns a digest of the outputs.
  unsigned long sweep(mqx::Evaluator& ev) {
    unsigned long digest = 0;
    for (std::size_t v = 0; v < kVectors; ++v) {
      for (std::size_t i = 0; i < operands; ++i) ev.setInput(static_cast<int>(i), patterns[v * operands + i].get());
      ev.evaluate();
      digest = digest * 31 + mpz_get_ui(ev.output(0));
    }
    return digest;
  }

  // Function on every pattern.
  unsigned long sweepFunction() {
    mqx::MPFRExponentRange range;
    range.setFor(format.wE, format.wF, false);
    unsigned long digest = 0;
    std::vector<NumValue> in(operands + 1);
    in[operands] = NumValue(enable);
    std::vector<NumValue> out;
    for (std::size_t v = 0; v < kVectors; ++v) {
      for (std::size_t i = 0; i < operands; ++i) in[i] = NumValue(numbers[v * operands + i]);
      out.clear();
      core->Function(out, in, {static_cast<unsigned>(format.wF + 1)}, {MPFR_RNDN}, false);
      digest += static_cast<unsigned long>(mpfr_regular_p(out[0].fp) ? mpfr_get_exp(out[0].fp) : 0);
      NumValue::releaseMPFR(out[0].fp);
    }
    return digest;
  }

  // Whether both engines give the same value on every net for the first
  // patterns and the same outputs on all of them.
  bool agree() {
    mqx::Evaluator& words = harness.evaluator();
    simulation::MPZ a, b;
    for (std::size_t v = 0; v < kVectors; ++v) {
      for (std::size_t i = 0; i < operands; ++i) {
        words.setInput(static_cast<int>(i), patterns[v * operands + i].get());
        reference.setInput(static_cast<int>(i), patterns[v * operands + i].get());
      }
      words.evaluate();
      reference.evaluate();
      if (mpz_cmp(words.output(0), reference.output(0)) != 0) return false;
      if (v >= 1000) continue;
      for (std::size_t n = 0; n < words.countNets(); ++n) {
        words.netValue(n, a);
        reference.netValue(n, b);
        if (mpz_cmp(a, b) != 0) return false;
      }
    }
    return true;
  }

  Format format;
  std::unique_ptr<DecomposeMathFunc> core;
  mqx::testing::CoreHarness harness;
  mqx::Evaluator reference;
  std::size_t operands = 0;
  std::vector<simulation::MPZ> patterns;
  std::vector<mpfr_ptr> numbers;
  mpfr_ptr enable = nullptr;
};

CoreSweep& divider() {
  static CoreSweep sweep([] { return new DMFloatDiv(8, 23, true, 0, SUBNORM_OFF); }, Format::ieee(8, 23), 2);
  return sweep;
}

CoreSweep& sine() {
  static CoreSweep sweep([] { return new DMFloatSinX(5, 10); }, Format::ieee(5, 10), 1);
  return sweep;
}

// One sweep of each kind per iteration, each timed; the counters give the
// sweeps' rates in vectors per second and the two ratios.
void coreSweeps(benchmark::State& state, CoreSweep& c) {
  if (!c.agree()) {
    state.SkipWithError("the word and reference engines disagree");
    return;
  }
  double words = 0, reference = 0, function = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.sweep(c.harness.evaluator()));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.sweep(c.reference));
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.sweepFunction());
    const auto t3 = std::chrono::steady_clock::now();
    words += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
    function += std::chrono::duration<double>(t3 - t2).count();
  }
  const double vectors = static_cast<double>(state.iterations() * CoreSweep::kVectors);
  state.counters["words_per_s"] = vectors / words;
  state.counters["reference_per_s"] = vectors / reference;
  state.counters["function_per_s"] = vectors / function;
  state.counters["speedup"] = reference / words;
  state.counters["over_function"] = words / function;
  state.counters["nodes"] = static_cast<double>(c.harness.evaluator().size());
  state.counters["word_nodes"] = static_cast<double>(c.harness.evaluator().wordNodes());
}

void BM_DividerSweep(benchmark::State& state) { coreSweeps(state, divider()); }
BENCHMARK(BM_DividerSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SineSweep(benchmark::State& state) { coreSweeps(state, sine()); }
BENCHMARK(BM_SineSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
