// The fixed-point divider (16-bit unsigned operands, a 32-bit result, the
// reciprocal from the polynomial tables) and the conversion of a 64-bit
// fixed-point input to (11,52): the time of building and making the model
// (the harness's one-unit model), the datapath's evaluations per second,
// and the calls of the core's bit-accurate model per second. No bar.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/hw_fxp_div.h"
#include "nomora/hw_fxp_to_fp.h"
#include "vorsk/generator_types.h"

namespace {

using mqx::Format;
using mqx::testing::CoreHarness;

struct Case {
  CoreHarness::CoreFactory factory;
  std::vector<Format> inputs;
  Format output;
};

Case divider() {
  return {[] {
            vorsk::FixedPoint x(16, 0, false), y(16, 0, false), r(32, 16, false);
            return new DMFxPDiv(&x, &y, &r);
          },
          {Format::fixed(16, 0, false), Format::fixed(16, 0, false)},
          Format::fixed(32, 16, false)};
}

Case toDouble() {
  return {[] { return new DMFxPToFP(11, 52); }, {Format::fixed(64, 20, true)}, Format::ieee(11, 52)};
}

// Seeded random input patterns of the case's formats.
std::vector<std::vector<mpz_class>> patterns(const Case& c, std::size_t count) {
  std::mt19937_64 random(62);
  std::vector<std::vector<mpz_class>> out;
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<mpz_class> v;
    for (const Format& f : c.inputs) {
      mpz_class p = 0;
      for (int bits = 0; bits < f.w; bits += 64) p = (p << 64) + mpz_class(static_cast<unsigned long>(random()));
      v.push_back(p & ((mpz_class(1) << f.w) - 1));
    }
    out.push_back(std::move(v));
  }
  return out;
}

void make(benchmark::State& state, Case (*which)()) {
  const Case c = which();
  for (auto _ : state) {
    CoreHarness harness(c.factory, c.inputs, {c.output});
    benchmark::DoNotOptimize(&harness.model());
  }
}

void evaluate(benchmark::State& state, Case (*which)()) {
  const Case c = which();
  CoreHarness harness(c.factory, c.inputs, {c.output});
  mqx::Evaluator& ev = harness.evaluator();
  const auto vectors = patterns(c, 1024);
  std::size_t k = 0;
  for (auto _ : state) {
    const std::vector<mpz_class>& v = vectors[k++ % vectors.size()];
    for (std::size_t i = 0; i < v.size(); ++i) ev.setInput(static_cast<int>(i), v[i].get_mpz_t());
    ev.evaluate();
    benchmark::DoNotOptimize(ev.output(0));
  }
  state.SetItemsProcessed(state.iterations());
}

// The core's bit-accurate model on the inputs' values.
void model(benchmark::State& state, Case (*which)()) {
  const Case c = which();
  std::unique_ptr<DecomposeMathFunc> core(c.factory());
  if (auto* t = dynamic_cast<DMFxPToFP*>(core.get())) {
    t->m_w = 64;
    t->m_f = 20;
    t->m_signed = true;
  }
  const auto vectors = patterns(c, 1024);
  const unsigned precision = c.output.kind == Format::FIXED ? static_cast<unsigned>(c.output.w) + 2
                                                            : static_cast<unsigned>(c.output.wF) + 1;
  std::size_t k = 0;
  for (auto _ : state) {
    const std::vector<mpz_class>& v = vectors[k++ % vectors.size()];
    std::vector<NumValue> in;
    for (std::size_t i = 0; i < v.size(); ++i) {
      mpfr_ptr value = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(c.inputs[i].w) + 1);
      mpfr_set_z_2exp(value, v[i].get_mpz_t(), -c.inputs[i].f, MPFR_RNDN);
      in.emplace_back(value);
    }
    std::vector<NumValue> out;
    core->Function(out, in, {precision}, {MPFR_RNDN}, false);
    benchmark::DoNotOptimize(out.data());
    for (NumValue& n : out) NumValue::releaseMPFR(n.fp);
    for (NumValue& n : in) NumValue::releaseMPFR(n.fp);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(make, divider32, divider)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, toDouble64, toDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluate, divider32, divider);
BENCHMARK_CAPTURE(evaluate, toDouble64, toDouble);
BENCHMARK_CAPTURE(model, divider32, divider);
BENCHMARK_CAPTURE(model, toDouble64, toDouble);

} // namespace
