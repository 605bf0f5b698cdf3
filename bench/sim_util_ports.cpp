// Time per value of readInputPortValues on input ports fed by the probe
// S-function of the helpers' tests: an int16 port and a single port of
// 8,192 values, and an int16 port of 1,024 values; the baseline, measured in
// the same run, is a bare loop that sign-extends the same 8,192 integers
// into GMP integers with mpz_set_si. Goals: the int16 read within 4x of the
// baseline, and within 2x per value between 1,024 and 8,192 values.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gmp.h>

#include "probe_hook.h"
#include "sim_util/sim_util.h"
#include "simhost/simulation.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Builds the parameter list as expression strings. The port specs gain their own quotes here, so
// callers pass them bare, and an empty spec becomes the two-character string ''.
std::vector<std::string> probe(int inputs, int outputs, const std::string& in, const std::string& out) {
  return {"'Add'", std::to_string(inputs), std::to_string(outputs), "4", "''", "0", "0", "0", "0", "0", "0",
          "'" + in + "'", "'" + out + "'"};
}

void BM_ReadPorts(benchmark::State& state) {
  // Declared before the model and the simulation, so it is destroyed after both and stays in place
  // through compile, start and terminate.
  mqx_prim_testing::ScopedProbeHook hook([](SimStruct*, const std::string& phase) {
    if (phase == "sizes") resetDataTypeStorageCache();
  });
  simhost::Model m("top");
  auto& driver = m.addSFunction("top/d", "mqx_prim_probe", probe(0, 3, "", "int16:8192;single:8192;int16:1024"));
  auto& consumer = m.addSFunction("top/c", "mqx_prim_probe", probe(3, 0, "", ""));
  // Output p feeds input p, so the consumer's ports 0, 1 and 2 carry the 8,192 int16, 8,192 single
  // and 1,024 int16 values.
  for (int p = 0; p < 3; ++p) m.connect(driver.out(p), consumer.in(p));
  simhost::Simulation sim(m);
  if (!sim.compile() || !sim.start()) {
    state.SkipWithError(sim.errorText().c_str());
    return;
  }
  // No step is run after start: the test data goes straight into the driver's output buffers, and
  // every iteration reads the same values.
  SimStruct* d = sim.block("top/d").simstruct();
  SimStruct* c = sim.block("top/c").simstruct();
  std::mt19937 random(1);
  std::vector<std::int16_t> raw(8192);
  for (auto& v : raw) v = static_cast<std::int16_t>(random());
  std::memcpy(ssGetOutputPortSignal(d, 0), raw.data(), raw.size() * 2);
  // Port 2 gets the first 1,024 of port 0's values, 2,048 bytes, so both int16 reads see the same
  // kind of data.
  std::memcpy(ssGetOutputPortSignal(d, 2), raw.data(), 1024 * 2);
  auto* singles = static_cast<float*>(ssGetOutputPortSignal(d, 1));
  // Dividing by 7 leaves a fraction in most values, for example 10 becomes about 1.43, so the
  // single read is not fed whole numbers only.
  for (int i = 0; i < 8192; ++i) singles[i] = static_cast<float>(raw[static_cast<size_t>(i)]) / 7.0f;

  // Sized for the largest port and shared by all three reads; the call gets a bare pointer, so a
  // wider port needs a larger vector.
  std::vector<simulation::WideTypedFormat> values(8192);
  std::vector<mpz_t> bare(8192);
  // mpz_set_si needs initialised integers. The error return above comes before this loop, so it
  // has nothing to clear.
  for (auto& z : bare) mpz_init(z);
  double int16Time = 0, singleTime = 0, smallTime = 0, bareTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 100; ++r) readInputPortValues(c, 0, 16, true, values.data());
    auto t1 = std::chrono::steady_clock::now();
    for (int r = 0; r < 100; ++r) readInputPortValues(c, 1, 32, true, values.data());
    auto t2 = std::chrono::steady_clock::now();
    // 800 passes of 1,024 values make 819,200, the same as 100 passes of 8,192, so one divisor
    // serves all four times. Change the pass counts together.
    for (int r = 0; r < 800; ++r) readInputPortValues(c, 2, 16, true, values.data());
    auto t3 = std::chrono::steady_clock::now();
    for (int r = 0; r < 100; ++r) {
      const auto* source = static_cast<const std::int16_t*>(ssGetOutputPortSignal(d, 0));
      for (int i = 0; i < 8192; ++i) mpz_set_si(bare[static_cast<size_t>(i)], source[i]);
      // Nothing reads the integers afterwards; this keeps the compiler from treating the stores as
      // dead.
      benchmark::DoNotOptimize(bare.data());
    }
    auto t4 = std::chrono::steady_clock::now();
    int16Time += seconds(t1 - t0);
    singleTime += seconds(t2 - t1);
    smallTime += seconds(t3 - t2);
    bareTime += seconds(t4 - t3);
  }
  sim.terminate();
  for (auto& z : bare) mpz_clear(z);
  const double values8192 = static_cast<double>(state.iterations()) * 100 * 8192;
  state.counters["int16_ns_per_value"] = int16Time / values8192 * 1e9;
  state.counters["single_ns_per_value"] = singleTime / values8192 * 1e9;
  state.counters["int16_1024_ns_per_value"] = smallTime / values8192 * 1e9;
  state.counters["bare_ns_per_value"] = bareTime / values8192 * 1e9;
  // Both times cover the same number of values, so they divide directly without scaling.
  state.counters["ratio_int16"] = int16Time / bareTime;
  state.counters["ratio_single"] = singleTime / bareTime;
  state.counters["ratio_1024_over_8192"] = smallTime / int16Time;
}
BENCHMARK(BM_ReadPorts)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
