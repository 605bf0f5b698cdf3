// Time per element of the sum block's work object (the sum factory over one
// single input vector) at 1,024 and 65,536 elements; the baseline, measured
// in the same run, is a balanced sum of the same floats in the same order in
// plain float arithmetic. Goals: the cost per element at 65,536 within 2x of
// that at 1,024, and within 40x of the baseline's.

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_prim/mqx_prim_arith_factories.h"
#include "probe_hook.h"
#include "simhost/simulation.h"
#include "simulation/port_values.h"
#include "exec_test_steps.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

float treeSum(const std::vector<float>& x, size_t a, size_t m) {
  if (m == 1) return x[a];
  size_t k = 1;
  while (k * 2 < m) k *= 2;
  return treeSum(x, a, k) + treeSum(x, a + k, m - k);
}

// Seconds per element of one sum of n elements through the work object, and
// of the plain float sum, over reps repetitions; the two results must agree.
struct Timing {
  double work = 0, plain = 0;
  bool agree = true;
};

Timing timeSum(size_t n, int reps) {
  mqx_prim_testing::ScopedProbeHook hook([](SimStruct* S, const std::string& phase) {
    if (phase != "sizes") return;
    resetDataTypeStorageCache();
    PFloatPrecisionDict::initialize(S);
  });
  simhost::Model m("top");
  m.addSFunction("top/b", "mqx_prim_probe",
                 {"'Add'", "1", "1", "4", "''", "0", "0", "0", "0", "0", "0", "'single:" + std::to_string(n) + "'",
                  "'single:1'"});
  simhost::Simulation sim(m);
  Timing t;
  if (!sim.compile()) {
    t.agree = false;
    return t;
  }
  SimStruct* S = sim.block("top/b").simstruct();
  PBlockPortInfo ports(S);
  std::unique_ptr<PWork> work(createSumWork(S, ports));
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<float> u(-1000, 1000);
  std::vector<float> x(n);
  std::vector<simulation::WideTypedFormat> in(n), out(1);
  for (size_t i = 0; i < n; ++i) {
    x[i] = u(random);
    simulation::IEEE_Single(x[i]).Set(in[i]);
    in[i].setSimPortType(simulation::SPT_SINGLE);
  }
  PWork::StepParam step;
  step.inputs = in.data();
  step.outputs = out.data();
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) work->executeStep(step);
  auto t1 = std::chrono::steady_clock::now();
  float plain = 0;
  for (int r = 0; r < reps; ++r) {
    plain = treeSum(x, 0, n);
    benchmark::DoNotOptimize(plain);
  }
  auto t2 = std::chrono::steady_clock::now();
  const double elements = static_cast<double>(n) * reps;
  t.work = seconds(t1 - t0) / elements;
  t.plain = seconds(t2 - t1) / elements;
  t.agree = static_cast<std::uint32_t>(mpz_get_ui(out[0].m_value)) == std::bit_cast<std::uint32_t>(plain);
  return t;
}

void BM_SumTree(benchmark::State& state) {
  simulation::testing::TempStacksGuard stacks;
  double small = 0, large = 0, plain = 0;
  bool agree = true;
  for (auto _ : state) {
    const Timing a = timeSum(1024, 64), b = timeSum(65536, 1);
    small += a.work;
    large += b.work;
    plain += b.plain;
    agree = agree && a.agree && b.agree;
  }
  if (!agree) state.SkipWithError("the work object's sum differs from the balanced float sum");
  state.counters["ns_per_element_1024"] = small / static_cast<double>(state.iterations()) * 1e9;
  state.counters["ns_per_element_65536"] = large / static_cast<double>(state.iterations()) * 1e9;
  state.counters["plain_ns_per_element"] = plain / static_cast<double>(state.iterations()) * 1e9;
  state.counters["ratio_65536_over_1024"] = large / small;
  state.counters["ratio_over_plain"] = large / plain;
}
BENCHMARK(BM_SumTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
