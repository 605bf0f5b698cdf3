// Combinational evaluations per second of the made (8,23) correctly rounded
// divider, the (8,23) divide, exponential and logarithm unit (its opcode
// cycling), the (11,52) correctly rounded square root, and the (11,52) e^x
// and ln, the (8,23) e^x on hard floating-point nodes and the 16-input FPC
// adder tree at (11,52) through mqx::Evaluator, next to Function calls per
// second of the same cores on the same operands; the models of e^x, ln and
// that adder tree made (the datapath built and prepared) per second; and pow
// at (8,23) and (11,52), made and evaluated per second; the full-range
// fused Horner core of degree 5 at (8,23), evaluated per second and its
// Function called per second. No bar yet: the
// figures are reported.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <gmpxx.h>

#include "device/device.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;
using mqx::testing::CoreHarness;

// A made one-unit model of a core and a list of random operand patterns
// (positive normal numbers), with their MPFR values for Function.
struct Bench {
  Bench(CoreHarness::CoreFactory core, const Format& format, int operands,
        mqx::testing::HarnessOptions options = mqx::testing::HarnessOptions())
      : format(format),
        harness(core, std::vector<Format>(static_cast<std::size_t>(operands), format), {format}, options) {
    std::mt19937_64 random(7);
    for (int n = 0; n < 1024; ++n) {
      std::vector<mpz_class> vector;
      std::vector<mpfr_ptr> values;
      for (int i = 0; i < operands; ++i) {
        mpz_class bits = mpz_class(static_cast<unsigned long>(random())) % (mpz_class(1) << format.wF);
        bits += mpz_class(static_cast<unsigned long>((1L << (format.wE - 1)) - 1 + n % 7)) << format.wF;
        mpfr_ptr v = NumValue::allocateMPFR(format.wF + 1);
        mqx::unpackFloat(v, bits.get_mpz_t(), format.wE, format.wF, false, false);
        vector.push_back(bits);
        values.push_back(v);
      }
      patterns.push_back(vector);
      numbers.push_back(values);
    }
  }
  ~Bench() {
    for (auto& values : numbers)
      for (mpfr_ptr v : values)
        NumValue::releaseMPFR(v);
  }

  Format format;
  CoreHarness harness;
  std::vector<std::vector<mpz_class>> patterns;
  std::vector<std::vector<mpfr_ptr>> numbers;
};

void evaluate(benchmark::State& state, CoreHarness& harness, const std::vector<std::vector<mpz_class>>& patterns) {
  mqx::Evaluator& ev = harness.evaluator();
  std::size_t n = 0;
  for (auto _ : state) {
    const std::vector<mpz_class>& vector = patterns[n++ % patterns.size()];
    for (std::size_t i = 0; i < vector.size(); ++i)
      ev.setInput(static_cast<int>(i), vector[i].get_mpz_t());
    ev.evaluate();
    benchmark::DoNotOptimize(ev.output(0));
  }
  state.counters["nodes"] = static_cast<double>(ev.size());
  state.SetItemsProcessed(state.iterations());
}

void evaluate(benchmark::State& state, Bench& b) { evaluate(state, b.harness, b.patterns); }

void function(benchmark::State& state, Bench& b, DecomposeMathFunc& core) {
  std::size_t n = 0;
  mqx::MPFRExponentRange range;
  range.setFor(b.format.wE, b.format.wF, false);
  for (auto _ : state) {
    std::vector<NumValue> in;
    for (mpfr_ptr v : b.numbers[n++ % b.numbers.size()])
      in.emplace_back(v);
    std::vector<NumValue> out;
    core.Function(out, in, {static_cast<unsigned>(b.format.wF + 1)}, {MPFR_RNDN}, false);
    benchmark::DoNotOptimize(out[0].fp);
    NumValue::releaseMPFR(out[0].fp);
  }
  state.SetItemsProcessed(state.iterations());
}

Bench& divider() {
  static Bench b([] { return new DMFloatDiv(8, 23, true, 0, SUBNORM_OFF); }, Format::ieee(8, 23), 2);
  return b;
}

Bench& root() {
  static Bench b([] { return new DMFloatSqrt(11, 52, true); }, Format::ieee(11, 52), 1);
  return b;
}

void BM_DividerEvaluator(benchmark::State& state) { evaluate(state, divider()); }
BENCHMARK(BM_DividerEvaluator);

void BM_DividerFunction(benchmark::State& state) {
  DMFloatDiv core(8, 23, true, 0, SUBNORM_OFF);
  function(state, divider(), core);
}
BENCHMARK(BM_DividerFunction);

// The (8,23) divide, exponential and logarithm unit with one output and a
// correctly rounded divider, on the divider's operands with the opcode
// cycling through e^x, ln x and x / y.
struct DivExpLnBench {
  DivExpLnBench()
      : harness([] { return new DMFloatDivExpLn(8, 23, 0, 0); },
                {Format::ieee(8, 23), Format::ieee(8, 23), Format::fixed(2, 0, false)}, {Format::ieee(8, 23)}) {
    for (std::size_t n = 0; n < divider().patterns.size(); ++n) {
      std::vector<mpz_class> vector = divider().patterns[n];
      vector.emplace_back(static_cast<unsigned long>(n % 3));
      patterns.push_back(vector);
    }
  }
  CoreHarness harness;
  std::vector<std::vector<mpz_class>> patterns;
};

void BM_DivExpLnEvaluator(benchmark::State& state) {
  static DivExpLnBench b;
  evaluate(state, b.harness, b.patterns);
}
BENCHMARK(BM_DivExpLnEvaluator);

void BM_SqrtEvaluator(benchmark::State& state) { evaluate(state, root()); }
BENCHMARK(BM_SqrtEvaluator);

void BM_SqrtFunction(benchmark::State& state) {
  DMFloatSqrt core(11, 52, true);
  function(state, root(), core);
}
BENCHMARK(BM_SqrtFunction);

Bench& exponential() {
  static Bench b([] { return new DMFloatExpE(11, 52, true); }, Format::ieee(11, 52), 1);
  return b;
}

Bench& logarithm() {
  static Bench b([] { return new DMFloatLoge(11, 52, true); }, Format::ieee(11, 52), 1);
  return b;
}

// The single-precision e^x on hard floating-point nodes: a device with hard
// single-precision multiply-add, hard floating point enabled.
Bench& hardExponential() {
  mqx::testing::HarnessOptions options;
  options.device = device::deviceFactory.GetDevice("Helvane 10", "", "fast", "auto");
  options.optionValues = {{&floatOption::enableHardFP, 1}};
  static Bench b([] { return new DMFloatExpE(8, 23, true); }, Format::ieee(8, 23), 1, options);
  return b;
}

void BM_ExpEvaluator(benchmark::State& state) { evaluate(state, exponential()); }
BENCHMARK(BM_ExpEvaluator);

void BM_LnEvaluator(benchmark::State& state) { evaluate(state, logarithm()); }
BENCHMARK(BM_LnEvaluator);

void BM_ExpHardEvaluator(benchmark::State& state) { evaluate(state, hardExponential()); }
BENCHMARK(BM_ExpHardEvaluator);

// A one-unit model made from scratch: the wrapper, the kernel and the
// model's preparation.
void make(benchmark::State& state, const CoreHarness::CoreFactory& core, const Format& f = Format::ieee(11, 52),
          int operands = 1) {
  for (auto _ : state) {
    CoreHarness harness(core, std::vector<Format>(static_cast<std::size_t>(operands), f), {f});
    benchmark::DoNotOptimize(&harness.model());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ExpMake(benchmark::State& state) {
  make(state, [] { return new DMFloatExpE(11, 52, true); });
}
BENCHMARK(BM_ExpMake);

void BM_LnMake(benchmark::State& state) {
  make(state, [] { return new DMFloatLoge(11, 52, true); });
}
BENCHMARK(BM_LnMake);

// The 16-input FPC adder tree at (11,52), normalised every 4 levels.
Bench& fpcAdderTree() {
  static Bench b([] { return new DMFloatFPCAdderTree(11, 52, 16, 0, 4); }, Format::ieee(11, 52), 16);
  return b;
}

void BM_FPCAdderTree16Evaluator(benchmark::State& state) { evaluate(state, fpcAdderTree()); }
BENCHMARK(BM_FPCAdderTree16Evaluator);

void BM_FPCAdderTree16Make(benchmark::State& state) {
  make(state, [] { return new DMFloatFPCAdderTree(11, 52, 16, 0, 4); }, Format::ieee(11, 52), 16);
}
BENCHMARK(BM_FPCAdderTree16Make);

Bench& powSingle() {
  static Bench b([] { return new DMFloatPow(8, 23, SUBNORM_OFF); }, Format::ieee(8, 23), 2);
  return b;
}

Bench& powDouble() {
  static Bench b([] { return new DMFloatPow(11, 52, SUBNORM_OFF); }, Format::ieee(11, 52), 2);
  return b;
}

void BM_PowSingleEvaluator(benchmark::State& state) { evaluate(state, powSingle()); }
BENCHMARK(BM_PowSingleEvaluator);

void BM_PowDoubleEvaluator(benchmark::State& state) { evaluate(state, powDouble()); }
BENCHMARK(BM_PowDoubleEvaluator);

void BM_PowSingleMake(benchmark::State& state) {
  make(state, [] { return new DMFloatPow(8, 23, SUBNORM_OFF); }, Format::ieee(8, 23), 2);
}
BENCHMARK(BM_PowSingleMake);

void BM_PowDoubleMake(benchmark::State& state) {
  make(state, [] { return new DMFloatPow(11, 52, SUBNORM_OFF); }, Format::ieee(11, 52), 2);
}
BENCHMARK(BM_PowDoubleMake);

// The coefficients of the degree-5 Horner core: the truncated Taylor
// series of e^x, 53-bit numbers that live as long as the benchmark.
const std::vector<std::vector<mpfr_ptr>>& hornerCoefficients() {
  static const std::vector<std::vector<mpfr_ptr>> rows = [] {
    std::vector<mpfr_ptr> row;
    double a = 1.0;
    for (int j = 0; j <= 5; ++j) {
      if (j > 0) a /= j;
      mpfr_ptr number = NumValue::allocateMPFR(53);
      mpfr_set_d(number, a, MPFR_RNDN);
      row.push_back(number);
    }
    return std::vector<std::vector<mpfr_ptr>>{row};
  }();
  return rows;
}

DecomposeMathFunc* horner5() { return new DMFloatFusedHorner(hornerCoefficients(), 8, 23, false, 32, 0, false, false, -8); }

Bench& horner() {
  static Bench b(horner5, Format::ieee(8, 23), 1);
  return b;
}

void BM_Horner5Evaluator(benchmark::State& state) { evaluate(state, horner()); }
BENCHMARK(BM_Horner5Evaluator);

void BM_Horner5Function(benchmark::State& state) {
  std::unique_ptr<DecomposeMathFunc> core(horner5());
  function(state, horner(), *core);
}
BENCHMARK(BM_Horner5Function);

} // namespace
