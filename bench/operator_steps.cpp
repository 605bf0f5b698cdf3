// Throughput of single operator steps built through the step factories: each
// benchmark applies one step to model storage repeatedly, on operands of 32
// or 128 bits (the benchmark's argument).

#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "simulation/execution_model.h"
#include "simulation/step_factories.h"
#include "simulation/temp_stacks.h"

namespace {

using namespace simulation;

// The type entry is the address of a static object, so the returned info owns nothing and can be
// copied or dropped freely.
OperatorInfo infoWith(const std::vector<int>& params) {
  OperatorInfo info;
  info.m_intParams = params;
  info.m_outTypes.push_back(&WideFixedType::legacy);
  return info;
}

// Runs the step built by make on inputs at 1, 2, 3 (x, y, z of `bits` bits,
// input 0 a small selector) and output 4.
void runStep(benchmark::State& state, const std::function<ExecStepBase*()>& make) {
  allocateTempVarStacks();
  {
    // This inner block ends the lifetime of the model, the operands and the step before the
    // temporary stacks are deallocated below.
    ExecutionModel m("bench");
    m.setStorageLayout(8, 0);
    m.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());
    const unsigned bits = static_cast<unsigned>(state.range(0));
    MPZ v;
    mpz_set_ui(v.value, 1);
    m.write(0, v.value);
    for (int l = 1; l <= 3; ++l) {
      mpz_set_ui(v.value, 0);
      // Operand l gets every third bit starting at bit l, so no two operands share a set bit: x +
      // y produces no carries, and the AND of all three is zero.
      for (unsigned b = 0; b < bits; b += 3)
        mpz_setbit(v.value, b + static_cast<unsigned>(l));
      // The loop can set bits past the width: at 32 bits the last b is 30, so operands 2 and 3
      // reach bits 32 and 33, which are cut off here.
      mpz_fdiv_r_2exp(v.value, v.value, bits);
      m.write(l, v.value);
    }
    // The factory's raw pointer is owned from here on; building it once outside the loop keeps
    // construction out of the timing.
    std::unique_ptr<ExecStepBase> step(make());
    for (auto _ : state)
      step->apply(m);
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
  deallocateTempVarStacks();
}

void BM_Add(benchmark::State& state) {
  runStep(state, [] { return createExecStepAdd(OperatorInfo(), 4, 1, 2); });
}
void BM_XorReduce(benchmark::State& state) {
  // The width parameter is the benchmark's argument, so it matches the operands that runStep
  // writes.
  runStep(state, [&] { return createExecStepRedXor(infoWith({static_cast<int>(state.range(0)), 0}), 4, 1); });
}
void BM_BitRev(benchmark::State& state) {
  runStep(state, [&] { return createExecStepBitRev(infoWith({static_cast<int>(state.range(0)), 0}), 4, 1); });
}
void BM_BitExtract(benchmark::State& state) {
  runStep(state, [] { return createExecStepBitExtract(infoWith({1, 16, 8}), 4, 1); });
}
void BM_Unbiased(benchmark::State& state) {
  runStep(state, [] { return createExecStepUnbiased(infoWith({7}), 4, 1); });
}
void BM_NAnd3(benchmark::State& state) {
  runStep(state, [] {
    // This factory takes only the output location, so the inputs are attached one by one before
    // the step is returned.
    ExecutionStep* s = createExecStepNAnd(infoWith({24, 1}), 4);
    for (int l : {1, 2, 3})
      s->addInput(l);
    return s;
  });
}
void BM_Mux(benchmark::State& state) {
  runStep(state, [] {
    ExecutionStep* s = createExecStepMux(infoWith({3}), 4);
    for (int l : {0, 1, 2, 3})
      s->addInput(l);
    return s;
  });
}

BENCHMARK(BM_Add)->Arg(32)->Arg(128);
BENCHMARK(BM_XorReduce)->Arg(32)->Arg(128);
BENCHMARK(BM_BitRev)->Arg(32)->Arg(128);
BENCHMARK(BM_BitExtract)->Arg(32)->Arg(128);
BENCHMARK(BM_Unbiased)->Arg(32)->Arg(128);
BENCHMARK(BM_NAnd3)->Arg(32)->Arg(128);
BENCHMARK(BM_Mux)->Arg(32)->Arg(128);

} // namespace
