// The fixed-point divider (16-bit unsigned operands, a 32-bit result, the
// reciprocal from the polynomial tables), the conversion of a 64-bit
// fixed-point input to (11,52), the 16-bit full-range bipartite reciprocal
// with the two-dimensional correction search (method 2), the 32-bit
// Newton-Raphson reciprocal behind the range reduction, the 16-bit inverse
// square root (the general bipartite datapath, whose error model visits every
// input) and the 32-bit square root normalised around its Newton-Raphson
// step: the time of building and making the model
// (the harness's one-unit model), the datapath's evaluations per second,
// and the calls of the core's bit-accurate model per second. No bar.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <random>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "device/device.h"
#include "nomora/fxp/hw_fxp_atan2.h"
#include "nomora/fxp/hw_fxp_div.h"
#include "nomora/fxp/hw_fxp_reciprocal.h"
#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "nomora/fxp/hw_fxp_sqrt.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "vorsk/generator_types.h"

namespace {

using mqx::Format;
using mqx::testing::CoreHarness;

struct Case {
  CoreHarness::CoreFactory factory;
  std::vector<Format> inputs;
  Format output;
  // The device of the model ("" none).
  const char* device = "";
};

mqx::testing::HarnessOptions optionsOf(const Case& c) {
  mqx::testing::HarnessOptions options;
  if (*c.device) options.device = device::deviceFactory.GetDevice(c.device, "", "fast", "auto");
  return options;
}

// The reciprocal core prints its architecture choices: they go to
// /dev/null while a model is made.
struct Quiet {
  Quiet() {
    std::fflush(stdout);
    saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::close(null);
    }
  }
  ~Quiet() {
    std::fflush(stdout);
    if (saved >= 0) {
      ::dup2(saved, 1);
      ::close(saved);
    }
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  int saved = -1;
};

Case divider() {
  return {[] {
            vorsk::FixedPoint x(16, 0, false), y(16, 0, false), r(32, 16, false);
            return new DMFxPDiv(&x, &y, &r);
          },
          {Format::fixed(16, 0, false), Format::fixed(16, 0, false)},
          Format::fixed(32, 16, false)};
}

// The formats outlive the cores: the reciprocal keeps the pointers.
vorsk::FixedPoint* kept(int w, int f, bool s) {
  static std::vector<std::unique_ptr<vorsk::FixedPoint>> formats;
  formats.push_back(std::make_unique<vorsk::FixedPoint>(w, f, s));
  return formats.back().get();
}

Case fullRange16() {
  vorsk::FixedPoint* f = kept(16, 8, false);
  return {[f] { return new DMFxPReciprocal(f, f, false, 2, 0); },
          {Format::fixed(16, 8, false)},
          Format::fixed(16, 8, false),
          "Helvane 10"};
}

Case newton32() {
  vorsk::FixedPoint* f = kept(32, 16, false);
  return {[f] { return new DMFxPReciprocal(f, f, false, 0, 0); }, {Format::fixed(32, 16, false)},
          Format::fixed(32, 16, false)};
}

Case toDouble() {
  return {[] { return new DMFxPToFP(11, 52); }, {Format::fixed(64, 20, true)}, Format::ieee(11, 52)};
}

// The root cores keep the formats they are given: these live as long as the
// program.
Case inverseSqrt16() {
  static vorsk::FixedPoint in(16, 8, false), out(16, 12, false);
  return {[] { return new DMFxPInvSQRT(&in, &out, false, 0); }, {Format::fixed(16, 8, false)},
          Format::fixed(16, 12, false)};
}

Case sqrt32() {
  static vorsk::FixedPoint in(32, 16, false), out(32, 24, false);
  return {[] { return new DMFxPSQRT(&in, &out, false, 0); }, {Format::fixed(32, 16, false)},
          Format::fixed(32, 24, false)};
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
    Quiet quiet;
    CoreHarness harness(c.factory, c.inputs, {c.output}, optionsOf(c));
    benchmark::DoNotOptimize(&harness.model());
  }
}

void evaluate(benchmark::State& state, Case (*which)()) {
  const Case c = which();
  std::unique_ptr<CoreHarness> made;
  {
    Quiet quiet;
    made = std::make_unique<CoreHarness>(c.factory, c.inputs, std::vector<Format>{c.output}, optionsOf(c));
  }
  CoreHarness& harness = *made;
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

// The decompose of a signed arctangent with angle tables (k = 6): the
// design-space search dominates it; the counter reports how many error
// simulations the search ran.
void cordicDecompose(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  vorsk::FixedPoint in(w, w - 2, true), out(w + 2, w - 1, true);
  int simulations = 0;
  for (auto _ : state) {
    DMFxPAtan2* core = nullptr;
    CoreHarness harness([&] { return core = new DMFxPAtan2(&in, &out, constructConfigStruct{0, 0, 0, 0, 1, 6}); },
                        {Format::fixed(w, w - 2, true), Format::fixed(w, w - 2, true)}, {Format::fixed(w + 2, w - 1, true)});
    simulations = core->errorSimulations;
    benchmark::DoNotOptimize(&harness.model());
  }
  state.counters["simulations"] = simulations;
}

BENCHMARK(cordicDecompose)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(make, divider32, divider)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, toDouble64, toDouble)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, reciprocalFullRange16, fullRange16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, reciprocalNewton32, newton32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluate, reciprocalFullRange16, fullRange16);
BENCHMARK_CAPTURE(evaluate, reciprocalNewton32, newton32);
BENCHMARK_CAPTURE(evaluate, divider32, divider);
BENCHMARK_CAPTURE(evaluate, toDouble64, toDouble);
BENCHMARK_CAPTURE(model, divider32, divider);
BENCHMARK_CAPTURE(model, toDouble64, toDouble);
BENCHMARK_CAPTURE(make, inverseSqrt16, inverseSqrt16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(make, sqrt32, sqrt32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(evaluate, inverseSqrt16, inverseSqrt16);
BENCHMARK_CAPTURE(evaluate, sqrt32, sqrt32);
BENCHMARK_CAPTURE(model, inverseSqrt16, inverseSqrt16);
BENCHMARK_CAPTURE(model, sqrt32, sqrt32);

} // namespace
