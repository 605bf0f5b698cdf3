// The generation layer's Make and cycle simulation.
//
// BM_Make: expansion and scheduling at 300 MHz of a seeded netlist of
// 10,000 builder nodes (sums, differences, products, truncated products,
// resizes, multiplexers, shifts, small and memory tables) with 100
// floating-point adder units to expand. The bar: at most one second.
//
// BM_CycleSimulation and BM_Combinational: the evaluator benchmark's
// 100-node datapath made pipelined at 400 MHz, simulated cycle by cycle
// (CModel::Execute, inputs held by the input units) and evaluated
// combinationally (mqx::Evaluator, registers as wires). The bar: cycles per
// second within 2x of evaluations per second (counter "ratio").

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "mqx_common/schedule.h"
#include "mqx_common/units.h"
#include "mqx_datapath.h"
#include "mqx_large_netlist.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;

using mqx_bench::buildLargeNetlist;

void BM_Make(benchmark::State& state) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  int latency = 0;
  std::size_t units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CModel> model = buildLargeNetlist(options);
    state.ResumeTiming();
    model->Make();
    state.PauseTiming();
    latency = model->inputToOutputLatency(true);
    units = model->GetFuncUnits().size();
    model.reset();
    SignalManager::clearCreatedSignals();
    state.ResumeTiming();
  }
  state.counters["latency"] = latency;
  state.counters["units_after_make"] = static_cast<double>(units);
}
BENCHMARK(BM_Make)->Unit(benchmark::kMillisecond)->Iterations(5);

mqx_bench::Datapath& pipelined() {
  static mqx_bench::Datapath d(400.0);
  return d;
}

void holdInputs(mqx_bench::Datapath& d) {
  const std::vector<CPortIn*>& inputs = d.model->GetInputPorts();
  for (std::size_t i = 0; i < inputs.size(); ++i)
    inputs[i]->setValue(CPortIn::O_DATA0, d.inputs[i].get_mpz_t());
}

void BM_CycleSimulation(benchmark::State& state) {
  mqx_bench::Datapath& d = pipelined();
  holdInputs(d);
  d.model->Reset();
  for (auto _ : state) {
    d.model->Execute();
    benchmark::DoNotOptimize(d.model->GetOutputPorts()[0]->getValue(CPortOut::I_DATA0));
  }
  state.counters["latency"] = d.model->inputToOutputLatency(true);
  state.counters["registers"] = d.model->GetSchedule()->insertedRegisters;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CycleSimulation);

void BM_Combinational(benchmark::State& state) {
  mqx_bench::Datapath& d = pipelined();
  d.setInputs();
  for (auto _ : state) {
    d.evaluator->evaluate();
    benchmark::DoNotOptimize(d.evaluator->output(0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Combinational);

// Both in one run, timed by hand: cycle time over evaluation time.
void BM_CycleOverCombinational(benchmark::State& state) {
  mqx_bench::Datapath& d = pipelined();
  holdInputs(d);
  d.setInputs();
  d.model->Reset();
  mqx_bench::reportTimeRatio(
      state, [&] { d.model->Execute(); }, [&] { d.evaluator->evaluate(); }, "cycles_per_s", "evaluations_per_s");
}
BENCHMARK(BM_CycleOverCombinational);

} // namespace
