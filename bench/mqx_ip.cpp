// The library IP models.
//
// BM_BoundExecuteOverStep: CFIRBase::Execute of a made 64-tap single-rate
// FIR filter with 8 channels on one wire, its "xIn" and "qOut" units bound
// to words (the words moved in, one cycle, the words moved out), against
// mqx::CycleSimulator::step of the same made model (one cycle of the values
// its units hold), both in one run. The bar: a ratio of at most 1.2.

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_BoundExecuteOverStep(benchmark::State& state) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  std::mt19937_64 random(3);
  Vector sets(1);
  for (int k = 0; k < 64; ++k) sets[0].push_back(static_cast<std::int64_t>(random() % 65536) - 32768);
  // 100 / 12.5: eight cycles per sample, eight slots on one wire.
  CFIRBase fir(&options, "fir", "FIRS", 8, 12.5, 64, 1, 1, SYMMETRY_SIZE_1, SYMMETRY_NONE, 1, 1, 16, 0, 16, 0, 0, false,
               false, true, false, "bus", sets, false, {});
  fir.Make();
  auto* in = dynamic_cast<CPortBase*>(fir.FindUnitByUniquePath("xIn"));
  auto* out = dynamic_cast<CPortBase*>(fir.FindUnitByUniquePath("qOut"));
  Int64Vector inWords(1), outWords(1);
  bool inValid = true, outValid = false;
  std::int32_t inChannel = 0, outChannel = 0;
  mqx::CycleSimulator simulator(fir);
  constexpr int kRepeat = 2000;
  double bound = 0, step = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    in->SetValuePtr(inWords, &inValid, &inChannel);
    out->SetValuePtr(outWords, &outValid, &outChannel);
    fir.Reset();
    const auto t0 = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      inChannel = r % 8;
      inWords[0] = static_cast<std::int64_t>(r * 37 % 65536) - 32768;
      fir.Execute();
      sum += outWords[0];
    }
    const auto t1 = Clock::now();
    in->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
    out->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
    in->setValue(CPortIn::O_VALID, 1L);
    simulator.reset();
    const auto t2 = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      in->setValue(CPortIn::O_CHAN, static_cast<long>(r % 8));
      in->setValue(CPortIn::O_DATA0, static_cast<long>(r * 37 % 65536));  // the raw pattern
      simulator.step();
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(sum);
    bound += seconds(t0, t1);
    step += seconds(t2, t3);
  }
  state.counters["ratio"] = step > 0 ? bound / step : 0;
  state.counters["bound_cycles_per_s"] = bound > 0 ? state.iterations() * kRepeat / bound : 0;
  state.counters["step_cycles_per_s"] = step > 0 ? state.iterations() * kRepeat / step : 0;
}
BENCHMARK(BM_BoundExecuteOverStep)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
