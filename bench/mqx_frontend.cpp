// The front ends' services of the generation layer.
//
// BM_ValidateOverSort: MemoryMap::Validate of 100,000 register fields at
// seeded random addresses (a few sharing an address with disjoint bits),
// against std::sort of the same 100,000 addresses, both in one run. The bar:
// a ratio of at most 10.
//
// BM_BoundOverSetValue: CModel::Execute of a made model of 64 inputs and 64
// outputs (each output the input one cycle later, 24 to 64 bits) with every
// unit bound to words, against the same model driven by setValue and read by
// getValue. The bar: a ratio of at most 1.2.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "vorsk/signal.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_ValidateOverSort(benchmark::State& state) {
  constexpr int kFields = 100000;
  std::mt19937_64 random(1);
  std::vector<unsigned long long> addresses;
  MemoryMap map(32, 32, false);
  for (int i = 0; i < kFields; ++i) {
    const unsigned long long address = random() & 0xffffffffULL;
    addresses.push_back(address);
    map.addRegister("r" + std::to_string(i), address, 15, 0, 3, "", "owner", 0);
  }
  double validate = 0, sort = 0;
  bool valid = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    valid = map.Validate();
    const auto t1 = Clock::now();
    std::vector<unsigned long long> copy = addresses;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    validate += seconds(t0, t1);
    sort += seconds(t1, t2);
  }
  state.counters["ratio"] = sort > 0 ? validate / sort : 0;
  state.counters["validate_ms"] = 1000 * validate / static_cast<double>(state.iterations());
  state.counters["sort_ms"] = 1000 * sort / static_cast<double>(state.iterations());
  state.counters["valid"] = valid;
}
BENCHMARK(BM_ValidateOverSort)->Unit(benchmark::kMillisecond)->Iterations(5);

// The 64-input, 64-output model.
class Wide : public CSynth {
public:
  Wide(const CModelOptions* options) : CSynth(options, "wide") {
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back("x" + std::to_string(i));
    input = new CGPIn(this, "in", names);
    RegisterInputUnit(input);
    std::vector<std::string> outs;
    for (int i = 0; i < 64; ++i) outs.push_back("q" + std::to_string(i));
    output = new CGPOut(this, "out", outs);
    RegisterOutputUnit(output);
    for (int i = 0; i < 64; ++i) {
      const int width = 24 + (i * 40) / 63;
      const mqx::Format f = mqx::Format::fixed(width, 0, i % 2 == 0);
      input->getOutPort(i)->setFormat(f);
      auto* net = new CNet(this);
      net->SetWidth(width);
      input->getOutPort(i)->Connect(net);
      COperator* reg = mqx::detail::explicitRegister(this, net, 1, nullptr, "r" + std::to_string(i));
      output->getInPort(i)->setFormat(f);
      output->getInPort(i)->Connect(reg->GetResultNet(0));
    }
    Make();
  }
  CGPIn* input;
  CGPOut* output;
};

void BM_BoundOverSetValue(benchmark::State& state) {
  CModelOptions options(true);
  Wide model(&options);
  model.Reset();
  std::mt19937_64 random(2);
  Int64Vector in(64), out(64), read(64);
  for (std::int64_t& w : in) w = static_cast<std::int64_t>(random());
  constexpr int kRepeat = 2000;
  double bound = 0, plain = 0;
  for (auto _ : state) {
    model.input->SetValuePtr(in);
    model.output->SetValuePtr(out);
    const auto t0 = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      in[static_cast<std::size_t>(r % 64)] += 1;
      model.Execute();
    }
    const auto t1 = Clock::now();
    model.input->SetValuePtr(static_cast<std::int64_t*>(nullptr));
    model.output->SetValuePtr(static_cast<std::int64_t*>(nullptr));
    const auto t2 = Clock::now();
    for (int r = 0; r < kRepeat; ++r) {
      in[static_cast<std::size_t>(r % 64)] += 1;
      for (int i = 0; i < 64; ++i) model.input->setValue(i, static_cast<long>(in[static_cast<std::size_t>(i)]));
      model.Execute();
      for (int i = 0; i < 64; ++i) read[static_cast<std::size_t>(i)] = mpz_get_si(model.output->getValue(i));
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(read.data());
    bound += seconds(t0, t1);
    plain += seconds(t2, t3);
  }
  state.counters["ratio"] = plain > 0 ? bound / plain : 0;
  state.counters["bound_cycles_per_s"] = bound > 0 ? state.iterations() * kRepeat / bound : 0;
  state.counters["plain_cycles_per_s"] = plain > 0 ? state.iterations() * kRepeat / plain : 0;
}
BENCHMARK(BM_BoundOverSetValue)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
