// Time per block per step of Simulation::step on a chain of 1,000 gain
// blocks (the test S-function sh_gain), against calling the same blocks'
// mdlOutputs directly through their modules' callback tables on the
// compiled SimStructs in sorted order, both measured in the same run; and
// compile time per block for chains of 100 and 1,000 blocks.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "simhost/simulation.h"

namespace {

constexpr int kSteps = 1000;

// The chain holds one source besides the given number of gain blocks. The pointer to the last
// block is used after the next one is added, so the model must keep earlier blocks in place as it
// grows.
std::unique_ptr<simhost::Model> chain(int blocks) {
  auto m = std::make_unique<simhost::Model>("m");
  auto* previous = &m->addSource("m/x", simhost::doubleType(), {1.0, 2.0, 3.0});
  simhost::Block* last = previous;
  for (int i = 0; i < blocks; ++i) {
    auto& g = m->addSFunction("m/g" + std::to_string(i), "sh_gain", {"1", "0"});
    m->connect(last->out(0), g.in(0));
    last = &g;
  }
  return m;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StepAgainstDirectCalls(benchmark::State& state) {
  const int blocks = 1000;
  auto model = chain(blocks);
  simhost::Simulation sim(*model);
  if (!sim.compile()) {
    state.SkipWithError(sim.errorText().c_str());
    return;
  }
  struct Direct {
    const SimhostSFunction* fn;
    SimStruct* s;
    int tid;
  };
  // Filled once after compile, which supplies the sorted order and the SimStructs. Blocks without
  // a callback table are left out, and the lookups by path stay outside the timed loops.
  std::vector<Direct> direct;
  for (const auto& path : sim.sortedOrder()) {
    auto b = sim.block(path);
    if (b.callbacks()) direct.push_back({b.callbacks(), b.simstruct(), b.taskId()});
  }
  double engine = 0, bare = 0;
  // Both loops run between the same start and terminate, on the same SimStructs, so the direct
  // calls find the blocks in a started state.
  for (auto _ : state) {
    if (!sim.start()) {
      state.SkipWithError(sim.errorText().c_str());
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kSteps; ++k)
      if (!sim.step()) state.SkipWithError(sim.errorText().c_str());
    auto t1 = std::chrono::steady_clock::now();
    // Calls only the outputs callback, so the ratio shows what the engine's step adds around it.
    for (int k = 0; k < kSteps; ++k)
      for (const Direct& d : direct) d.fn->outputs(d.s, d.tid);
    auto t2 = std::chrono::steady_clock::now();
    sim.terminate();
    engine += seconds(t1 - t0);
    bare += seconds(t2 - t1);
  }
  // Nanoseconds per gain block and step: one iteration taking 0.01 s is divided by 1,000 steps
  // times 1,000 blocks, giving 10 ns. The source is not counted.
  const double perBlockStep = 1e9 / (static_cast<double>(state.iterations()) * kSteps * blocks);
  state.counters["step_ns_per_block"] = engine * perBlockStep;
  state.counters["direct_ns_per_block"] = bare * perBlockStep;
  state.counters["ratio"] = engine / bare;
}
BENCHMARK(BM_StepAgainstDirectCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CompilePerBlock(benchmark::State& state) {
  auto small = chain(100);
  auto large = chain(1000);
  double smallTime = 0, largeTime = 0;
  for (auto _ : state) {
    {
      // A fresh simulation per iteration makes each compile start from an uncompiled state. Its
      // construction and destruction fall outside the timed span.
      simhost::Simulation sim(*small);
      auto t0 = std::chrono::steady_clock::now();
      if (!sim.compile()) state.SkipWithError(sim.errorText().c_str());
      smallTime += seconds(std::chrono::steady_clock::now() - t0);
    }
    {
      simhost::Simulation sim(*large);
      auto t0 = std::chrono::steady_clock::now();
      if (!sim.compile()) state.SkipWithError(sim.errorText().c_str());
      largeTime += seconds(std::chrono::steady_clock::now() - t0);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_block_100"] = smallTime / n / 100 * 1e6;
  state.counters["us_per_block_1000"] = largeTime / n / 1000 * 1e6;
  // The iteration count is the same in both sums and cancels. With 20 ms for 1,000 blocks and 1 ms
  // for 100, the result is 20 us over 10 us, or 2.
  state.counters["ratio"] = (largeTime / 1000) / (smallTime / 100);
}
BENCHMARK(BM_CompilePerBlock)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
