// The block framework's per-cycle cost and its registry lookup, each against
// a bare baseline in the same program; the ratio is the framework's time over
// the baseline's.

#include "blockdex/blockdex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCycles = 1000000;
// Sizes both the model's pipeline and the ring in bareCycles, so the two sides delay by the same
// number of cycles and stay comparable.
constexpr int kDepth = 4;
constexpr int kPairs = 1000;

// 16-bit signed input value of cycle c.
double inputOf(int c) { return static_cast<double>(static_cast<int>((c * 2654435761u) >> 17) - 16384); }

// Stub parameter map for a block without parameters: lookups ignore the name and give zero, false
// or empty. The port counts must agree with the ports modelCycles sets up, two in and one out.
struct NoParams : ParamMap {
  bool get_bool(const std::string&) const override { return false; }
  double get_double(const std::string&) const override { return 0; }
  std::string get_string(const std::string&) const override { return {}; }
  int get_int(const std::string&) const override { return 0; }
  std::vector<double> get_vector(const std::string&) const override { return {}; }
  int get_port_type(const std::string&) const override { return 0; }
  int get_number_of_inputs() const override { return 2; }
  int get_number_of_outputs() const override { return 1; }
  MutableParamMap* create_mutable() const override { return nullptr; }
  std::string get_block_name() const override { return "bench/adder"; }
};

// out = a + b through a pipeline of depth 4.
class Adder : public SimplePipelinedModel {
public:
  int do_start(const ParamMap&, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override { return kDepth; }
  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    // The casts are unchecked, so the ports must be signed ones; signed16 describes them that way.
    static_cast<OSRL_Signed*>(outputs[0])->value =
        static_cast<OSRL_Signed*>(inputs[0])->value + static_cast<OSRL_Signed*>(inputs[1])->value;
  }
};

Blockdex::PortInfo signed16() {
  Blockdex::PortInfo port;
  port.bwl = 16;
  port.bwr = 0;
  port.is_signed = true;
  return port;
}

double modelCycles(long& checksum) {
  Blockdex block("bench/adder", nullptr);
  block.inputs = {signed16(), signed16()};
  block.outputs = {signed16()};
  std::vector<OSRL_Type*> in, out;
  block.add_input_port_types(in);
  block.add_output_port_types(out);
  NoParams params;
  double seconds = 0;
  {
    // The inner scope destroys the model before the port values it was started with are deleted
    // below, and after the time has been taken.
    Adder model;
    model.start(params, out, block, {});
    auto* a = static_cast<OSRL_Signed*>(in[0]);
    auto* b = static_cast<OSRL_Signed*>(in[1]);
    // Timing starts after start(), so the set-up of the block, ports and model stays out of the
    // per-cycle cost.
    auto start = Clock::now();
    for (int c = 0; c < kCycles; ++c) {
      a->value = inputOf(c);
      // Operands lie in -16384..16383, so a sum lies in -32768..32766 and fits the signed 16-bit
      // output without wrapping.
      b->value = inputOf(c + 7);
      // The outputs are read before update takes in this cycle's inputs, the same order as the
      // bare loop's read and write.
      const auto& values = model.outputs(in, out);
      checksum += static_cast<OSRL_Signed*>(values[0])->value.to_int();
      model.update(in);
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  block.delete_input_port_types(in);
  block.delete_output_port_types(out);
  return seconds;
}

double bareCycles(long& checksum) {
  // Word length and integer length are both 16, so there are no fraction bits, as with the ports
  // from signed16.
  sc_dt::sc_fix a(16, 16, sc_dt::SC_TRN, sc_dt::SC_WRAP, 0), b(16, 16, sc_dt::SC_TRN, sc_dt::SC_WRAP, 0);
  std::vector<sc_dt::sc_fix> ring(kDepth, sc_dt::sc_fix(16, 16, sc_dt::SC_TRN, sc_dt::SC_WRAP, 0));
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    a = inputOf(c);
    b = inputOf(c + 7);
    // Reading before overwriting gives the delay: cycle 5 reads slot 1, holding the sum of cycle
    // 1, then stores its own there. The other order would give no delay at all.
    checksum += ring[static_cast<std::size_t>(c % kDepth)].to_int();
    ring[static_cast<std::size_t>(c % kDepth)] = a + b;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PipelinedModelCycles(benchmark::State& state) {
  long checksum = 0;
  double model = 0, bare = 0;
  for (auto _ : state) {
    // Both sides run in every iteration, so slow drift in machine speed affects the two totals
    // alike.
    model += modelCycles(checksum);
    bare += bareCycles(checksum);
  }
  // Using the checksum keeps the compiler from dropping the loops that feed it.
  benchmark::DoNotOptimize(checksum);
  double cycles = static_cast<double>(state.iterations()) * kCycles;
  state.counters["model_cycles_per_second"] = cycles / model;
  state.counters["bare_cycles_per_second"] = cycles / bare;
  state.counters["ratio"] = model / bare;
  state.counters["within_2x"] = model / bare <= 2.0 ? 1 : 0;
}
// The reported time covers set-up and both loops together; the counters hold the separate figures.
BENCHMARK(BM_PipelinedModelCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The lookups only test the pointer for null, so create is never called here.
struct Factory : ModelFactory {
  Model* create(ParamMap&, Blockdex*) override { return nullptr; }
};

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.first);
    // The shifts make the result depend on order; a plain xor would hash every pair of equal
    // strings to 0.
    return h ^ (std::hash<std::string>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

void BM_RegistryLookup(benchmark::State& state) {
  static Factory factory;
  // The static initializer registers the names once, even if the benchmark function is entered
  // again. The factory is static too, so its registered address stays valid between calls.
  static bool registered = [] {
    for (int i = 0; i < kPairs; ++i)
      register_model_factory("BenchmarkLibrary", ("BenchmarkModel" + std::to_string(i)).c_str(), &factory);
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  std::vector<std::pair<std::string, std::string>> keys;
  std::unordered_map<std::pair<std::string, std::string>, ModelFactory*, PairHash> plain;
  for (int i = 0; i < kPairs; ++i) {
    // These names must be built exactly as in the registration above, or the registry would be
    // timed on other keys than it holds.
    keys.emplace_back("BenchmarkLibrary", "BenchmarkModel" + std::to_string(i));
    plain.emplace(keys.back(), &factory);
  }
  constexpr int kLookups = 1000000;
  long found = 0;
  double registry = 0, map = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kLookups; ++i) {
      const auto& k = keys[static_cast<std::size_t>(i % kPairs)];
      found += create_model_factory(k.first, k.second) != nullptr;
    }
    auto middle = Clock::now();
    // The result of find is dereferenced unchecked, which holds because each key was inserted
    // above.
    for (int i = 0; i < kLookups; ++i) found += plain.find(keys[static_cast<std::size_t>(i % kPairs)])->second != nullptr;
    registry += std::chrono::duration<double>(middle - start).count();
    map += std::chrono::duration<double>(Clock::now() - middle).count();
  }
  benchmark::DoNotOptimize(found);
  double lookups = static_cast<double>(state.iterations()) * kLookups;
  state.counters["registry_lookups_per_second"] = lookups / registry;
  state.counters["map_lookups_per_second"] = lookups / map;
  state.counters["ratio"] = registry / map;
  state.counters["within_2x"] = registry / map <= 2.0 ? 1 : 0;
}
BENCHMARK(BM_RegistryLookup)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
