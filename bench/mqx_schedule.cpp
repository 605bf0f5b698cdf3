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
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using mqx::Format;

constexpr int kNodes = 10000;
constexpr int kAdders = 100;

// A seeded netlist of kNodes builder nodes and kAdders adder units.
std::unique_ptr<CModel> buildLargeNetlist(CModelOptions& options) {
  std::mt19937 random(43);
  auto model = std::make_unique<CModel>(&options, "large");
  std::vector<vorsk::Signal*> signals;
  for (int i = 0; i < 8; ++i) {
    const int w = 8 + static_cast<int>(random() % 40);
    std::unique_ptr<vorsk::Type> type(Format::fixed(w, static_cast<int>(random() % w), random() % 2 == 0).newType());
    signals.push_back(model->AddInputPort("x" + std::to_string(i), type.get()));
  }
  vorsk::Unsigned u12(12);
  std::vector<std::int64_t> small(16), large(256);
  for (auto& e : small) e = static_cast<std::int64_t>(random() % 4096);
  for (auto& e : large) e = static_cast<std::int64_t>(random() % 4096);
  auto pick = [&] {
    const int n = static_cast<int>(signals.size());
    return signals[static_cast<std::size_t>(n - 1 - static_cast<int>(random() % std::min(n, 16)))];
  };
  auto limit = [&](vorsk::Signal* s) {
    const Format f = Format::of(s->getType());
    if (f.w <= 64) return s;
    std::unique_ptr<vorsk::Type> type(Format::fixed(48, f.f - (f.w - 48), f.s).newType());
    return rangeS(s, type.get());
  };
  for (int node = 0; node < kNodes; ++node) {
    vorsk::Signal* a = pick();
    vorsk::Signal* b = pick();
    vorsk::Signal* out = nullptr;
    switch (node % 9) {
    case 0: out = add(a, b, nullptr, "s"); break;
    case 1: out = sub(a, b); break;
    case 2: out = mult(a, b); break;
    case 3: out = truncMult(a, b, 24); break;
    case 4: {
      std::unique_ptr<vorsk::Type> type(Format::fixed(8 + static_cast<int>(random() % 40), 4, true).newType());
      out = rangeS(a, type.get());
      break;
    }
    case 5: {
      std::unique_ptr<vorsk::Type> type(Format::of(a->getType()).newType());
      out = mux(a, rangeS(b, type.get()), of(pick(), 0));
      ++node;
      break;
    }
    case 6: out = rightShiftNoSticky(a, range(b, 3, 0), 4); break;
    case 7: out = ::table(range(a, 3, 0), small, &u12); break;
    default: out = ::table(range(a, 7, 0), large, &u12); break;
    }
    signals.push_back(limit(out));
  }
  // Adder units to expand, on float inputs.
  std::unique_ptr<vorsk::Type> single(Format::ieee(8, 23).newType());
  vorsk::Signal* fa = model->AddInputPort("fa", single.get());
  vorsk::Signal* fb = model->AddInputPort("fb", single.get());
  CNet* previous = static_cast<CNet*>(fa->getConnection());
  for (int k = 0; k < kAdders; ++k) {
    auto* adder = new CFloatAdd(model.get(), "adder" + std::to_string(k), 8, 23, 2, false, 1, 0, false, false);
    adder->getInPort(CFloatAdd::I_X)->Connect(previous);
    adder->getInPort(CFloatAdd::I_Y)->Connect(static_cast<CNet*>(fb->getConnection()));
    auto* out = new CNet(model.get());
    adder->getOutPort(CFloatAdd::O_R)->Connect(out);
    adder->PropagateClocksAndWidths(nullptr);
    previous = out;
  }
  model->AddOutputPort("fy", new vorsk::Signal(model.get(), previous, model->newType(Format::ieee(8, 23)), "fy", "large"));
  for (std::size_t i = signals.size() - 20; i < signals.size(); ++i)
    model->AddOutputPort("y" + std::to_string(i), signals[i]);
  return model;
}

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
