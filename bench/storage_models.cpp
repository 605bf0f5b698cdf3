// The storage library's models per clock cycle, each against a bare loop in
// the same program that does the same work on SystemC values directly; the
// ratio is the model's time over the bare loop's. The models are created the
// way the blockset does: the library loaded through the framework's registry
// from the build tree's lib/blocks/, its factory's create, then start and,
// per cycle, outputs and update.

#include "storage_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storage_bench;
using Clock = std::chrono::steady_clock;
using sc_dt::sc_ufix;

constexpr int kCycles = 1000000;
constexpr int kWords = 1024;
constexpr int kPipeline = 8;

// The seeded requests of every cycle: a 16-bit word, a read and a write
// request, in phases that lean towards writing or reading.
struct Requests {
  std::vector<unsigned> word;
  std::vector<char> read, write;
  Requests() {
    std::mt19937 rng(8128);
    int writeBias = 50, readBias = 50;
    for (int c = 0; c < kCycles; ++c) {
      if (c % 4096 == 0) {
        writeBias = 30 + static_cast<int>(rng() % 50);
        readBias = 30 + static_cast<int>(rng() % 50);
      }
      word.push_back(rng() & 0xffff);
      read.push_back(static_cast<int>(rng() % 100) < readBias);
      write.push_back(static_cast<int>(rng() % 100) < writeBias);
    }
  }
};

const Requests& requests() {
  static const Requests r;
  return r;
}

double fifoModel(long& checksum) {
  Params params;
  params.numbers = {{"numwords", kWords}, {"showahead_mode", 0}, {"use_les_only", 0}, {"use_sclr", 0}};
  Driven d("FIFO", params, {unsignedPort(16), unsignedPort(1), unsignedPort(1)},
           {unsignedPort(16), unsignedPort(1), unsignedPort(1), unsignedPort(11)}, {unsignedPort(16)});
  const Requests& r = requests();
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    d.in(0) = r.word[c];
    d.in(1) = r.read[c];
    d.in(2) = r.write[c];
    const auto& out = d.model().outputs(d.inputs, d.outputs);
    checksum += static_cast<OSRL_Unsigned*>(out[0])->value.to_long() + static_cast<OSRL_Unsigned*>(out[3])->value.to_long();
    d.model().update(d.inputs);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same requests on a ring of 1,025 sc_ufix slots with the same
// assignments: the three inputs, the four outputs, the word stored and the
// word read.
double fifoBare(long& checksum) {
  const sc_ufix zero16(16, 16);
  std::vector<sc_ufix> ring(kWords + 1, zero16);
  sc_ufix data(16, 16), read(1, 1), write(1, 1), output(16, 16), q(16, 16), full(1, 1), empty(1, 1), used(11, 11);
  output = 0;
  std::size_t r = 0, w = 0, count = 0;
  const Requests& req = requests();
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    data = req.word[c];
    read = req.read[c];
    write = req.write[c];
    q = output;
    full = count == kWords ? 1 : 0;
    empty = count == 0 ? 1 : 0;
    used = static_cast<unsigned>(count);
    checksum += q.to_long() + used.to_long();
    bool rd = read != 0 && count > 0;
    bool wr = write != 0 && count < kWords;
    if (wr) {
      w = w == kWords ? 0 : w + 1;
      ring[w] = data;
      ++count;
    }
    if (rd) {
      r = r == kWords ? 0 : r + 1;
      --count;
    }
    if (rd || wr) output = ring[r];
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double delayModel(long& checksum) {
  Params params;
  params.numbers = {{"use_ena", 0}, {"use_sclr", 0}, {"use_init", 0}, {"pipeline", kPipeline}};
  params.texts = {{"ClockPhase", "1"}};
  Driven d("Delay", params, {unsignedPort(16)}, {unsignedPort(16)}, {unsignedPort(16)});
  const Requests& r = requests();
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    d.in(0) = r.word[c];
    const auto& out = d.model().outputs(d.inputs, d.outputs);
    checksum += static_cast<OSRL_Unsigned*>(out[0])->value.to_long();
    d.model().update(d.inputs);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A std::deque of eight sc_ufix registers: the input, the output, and per
// cycle a new front register and the oldest one dropped.
double delayBare(long& checksum) {
  const sc_ufix zero16(16, 16);
  std::deque<sc_ufix> line(kPipeline, zero16);
  sc_ufix in(16, 16), out(16, 16);
  const Requests& r = requests();
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    in = r.word[c];
    out = line.back();
    checksum += out.to_long();
    line.push_front(zero16);
    line.front() = in;
    line.pop_back();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double dualClockModel(long& checksum) {
  Params params;
  params.numbers = {{"numwords", kWords},   {"use_user_aclr", 0}, {"use_rdusedw", 1}, {"use_rdempty", 1},
                    {"use_rdfull", 1},      {"use_wrusedw", 1},   {"use_wrempty", 1}, {"use_wrfull", 1},
                    {"showahead_mode", 0}, {"use_les_only", 0}};
  std::vector<Blockdex::PortInfo> out = {unsignedPort(16)};
  for (int i = 0; i < 4; ++i) out.push_back(unsignedPort(1));
  out.push_back(unsignedPort(11));
  out.push_back(unsignedPort(11));
  Driven d("DualClockFIFO", params, {unsignedPort(16), unsignedPort(1), unsignedPort(1)}, out,
           {unsignedPort(16), unsignedPort(11)});
  const Requests& r = requests();
  auto start = Clock::now();
  for (int c = 0; c < kCycles; ++c) {
    d.in(0) = r.word[c];
    d.in(1) = r.write[c];
    d.in(2) = r.read[c];
    const auto& values = d.model().outputs(d.inputs, d.outputs);
    checksum += static_cast<OSRL_Unsigned*>(values[0])->value.to_long();
    d.model().update(d.inputs);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Model, typename Bare>
void compare(benchmark::State& state, Model model, Bare bare, double limit) {
  long checksum = 0;
  double modelTime = 0, bareTime = 0;
  for (auto _ : state) {
    modelTime += model(checksum);
    bareTime += bare(checksum);
  }
  benchmark::DoNotOptimize(checksum);
  double cycles = static_cast<double>(state.iterations()) * kCycles;
  state.counters["model_cycles_per_second"] = cycles / modelTime;
  state.counters["bare_cycles_per_second"] = cycles / bareTime;
  state.counters["ratio"] = modelTime / bareTime;
  state.counters["within_limit"] = modelTime / bareTime <= limit ? 1 : 0;
}

// (a) FIFO of 1,024 16-bit words: within 3x of the bare ring.
void BM_FifoCycles(benchmark::State& state) { compare(state, fifoModel, fifoBare, 3.0); }
BENCHMARK(BM_FifoCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

// (b) Delay of 8 registers: within 3x of the bare deque.
void BM_DelayCycles(benchmark::State& state) { compare(state, delayModel, delayBare, 3.0); }
BENCHMARK(BM_DelayCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The dual-clock FIFO of 1,024 words, both clocks in every cycle: reported.
void BM_DualClockFifoCycles(benchmark::State& state) {
  long checksum = 0;
  double seconds = 0;
  for (auto _ : state) seconds += dualClockModel(checksum);
  benchmark::DoNotOptimize(checksum);
  state.counters["model_cycles_per_second"] = static_cast<double>(state.iterations()) * kCycles / seconds;
}
BENCHMARK(BM_DualClockFifoCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
