// The RAM block model and the reader of its IHEX files, each against a bare
// baseline in the same program; the ratio is the model's (reader's) time
// over the baseline's.
//   (a) a true dual-port RAM of 1,024 16-bit words under seeded random
//       addresses and writes on both ports, 10^6 cycles through the
//       framework's outputs and update, against the same reads and writes on
//       a std::vector<sc_ufix> (target: within 3x);
//   (b) reading a 65,536-word HEX file that the benchmark writes, against a
//       loop that parses the same lines with sscanf (target: within 2x).

#include "models/storage/CIHex.h"
#include "storage_bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace storage_bench;
using Clock = std::chrono::steady_clock;
using sc_dt::sc_ufix;

constexpr int kCycles = 1000000;
constexpr int kWords = 1024;
constexpr int kFileWords = 65536;

// The seeded cycles: per port an address, a word and a write enable.
struct Cycles {
  std::vector<unsigned> address_a, address_b, word_a, word_b;
  std::vector<char> write_a, write_b;
  Cycles() {
    std::mt19937 rng(1024);
    for (int c = 0; c < kCycles; ++c) {
      address_a.push_back(rng() % kWords);
      // The two ports never meet: no collision warnings in the timing.
      address_b.push_back((address_a.back() + 1 + rng() % (kWords - 1)) % kWords);
      word_a.push_back(rng() & 0xffff);
      word_b.push_back(rng() & 0xffff);
      write_a.push_back(rng() % 3 == 0);
      write_b.push_back(rng() % 3 == 0);
    }
  }
};

const Cycles& cycles() {
  static const Cycles c;
  return c;
}

double ramModel(long& checksum) {
  Params params;
  params.numbers = {{"numwords", kWords}, {"use_ena", 0}, {"register_outputs", 0}, {"dont_care", 0}};
  params.texts = {{"ram_type", "TrueDualRAM"}, {"memory_type", "AUTO"}, {"initialization", "Blank"}, {"ClockPhase", "1"}};
  Driven d("RAM", params,
           {unsignedPort(16), unsignedPort(10), unsignedPort(1), unsignedPort(16), unsignedPort(10), unsignedPort(1)},
           {unsignedPort(16), unsignedPort(16)}, {unsignedPort(16), unsignedPort(10)});
  const Cycles& c = cycles();
  auto start = Clock::now();
  for (int k = 0; k < kCycles; ++k) {
    d.in(0) = c.word_a[k];
    d.in(1) = c.address_a[k];
    d.in(2) = c.write_a[k];
    d.in(3) = c.word_b[k];
    d.in(4) = c.address_b[k];
    d.in(5) = c.write_b[k];
    const auto& shown = d.model().outputs(d.inputs, d.outputs);
    checksum += static_cast<OSRL_Unsigned*>(shown[0])->value.to_long() + static_cast<OSRL_Unsigned*>(shown[1])->value.to_long();
    d.model().update(d.inputs);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!d.console().empty()) throw std::runtime_error("unexpected warnings: " + d.console().substr(0, 200));
  return seconds;
}

// The same reads and writes on a vector of sc_ufix words, with the inputs and
// the two registered outputs as sc_ufix values.
double ramBare(long& checksum) {
  const sc_ufix zero(16, 16);
  std::vector<sc_ufix> memory(kWords, zero);
  sc_ufix da(16, 16), db(16, 16), aa(10, 10), ab(10, 10), wa(1, 1), wb(1, 1), qa(16, 16), qb(16, 16), ra(16, 16), rb(16, 16);
  ra = 0;
  rb = 0;
  const Cycles& c = cycles();
  auto start = Clock::now();
  for (int k = 0; k < kCycles; ++k) {
    da = c.word_a[k];
    aa = c.address_a[k];
    wa = c.write_a[k];
    db = c.word_b[k];
    ab = c.address_b[k];
    wb = c.write_b[k];
    qa = ra;
    qb = rb;
    checksum += qa.to_long() + qb.to_long();
    std::size_t ia = static_cast<std::size_t>(aa.to_double()), ib = static_cast<std::size_t>(ab.to_double());
    if (wa != 0) memory[ia] = da;
    if (wb != 0) memory[ib] = db;
    ra = memory[ia];
    rb = memory[ib];
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TrueDualPortRamCycles(benchmark::State& state) {
  long checksum = 0;
  double model = 0, bare = 0;
  for (auto _ : state) {
    model += ramModel(checksum);
    bare += ramBare(checksum);
  }
  benchmark::DoNotOptimize(checksum);
  double n = static_cast<double>(state.iterations()) * kCycles;
  state.counters["model_cycles_per_second"] = n / model;
  state.counters["bare_cycles_per_second"] = n / bare;
  state.counters["ratio"] = model / bare;
  state.counters["within_3x"] = model / bare <= 3.0 ? 1 : 0;
}
BENCHMARK(BM_TrueDualPortRamCycles)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file of 65,536 16-bit words, one data record per word, and its
// end-of-file record.
std::string writeHexFile() {
  std::string path = (std::filesystem::temp_directory_path() / ("storage_ram_bench_" + std::to_string(::getpid()) + ".hex")).string();
  std::ofstream out(path);
  std::mt19937 rng(65536);
  char line[32];
  for (unsigned a = 0; a < kFileWords; ++a) {
    unsigned word = rng() & 0xffff;
    unsigned sum = 2 + (a >> 8) + (a & 0xff) + (word >> 8) + (word & 0xff);
    std::snprintf(line, sizeof line, ":02%04X00%04X%02X\n", a, word, (0x100 - (sum & 0xff)) & 0xff);
    out << line;
  }
  out << ":00000001FF\n";
  return path;
}

double readerTime(const std::string& path, long& checksum) {
  matlab::Host host;
  matlab::CurrentHost scope(host);
  sc_ufix zero(16, 16);
  zero = 0;
  auto start = Clock::now();
  pendric_storage::CIHex<sc_ufix> reader(path, "bench/ram", kFileWords, zero);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  checksum += reader.words[12345].to_long();
  return seconds;
}

// Lines read with std::getline, their fields and bytes with sscanf, the
// checksum tested and the word kept.
double sscanfTime(const std::string& path, long& checksum) {
  auto start = Clock::now();
  std::ifstream in(path);
  std::vector<unsigned> words(kFileWords, 0);
  std::string line;
  while (std::getline(in, line)) {
    unsigned count = 0, address = 0, type = 0;
    if (std::sscanf(line.c_str() + 1, "%02x%04x%02x", &count, &address, &type) != 3) break;
    if (type == 1) break;
    unsigned sum = count + (address >> 8) + (address & 0xff) + type, word = 0, byte = 0, check = 0;
    for (unsigned i = 0; i < count; ++i) {
      std::sscanf(line.c_str() + 9 + 2 * i, "%02x", &byte);
      sum += byte;
      word = word << 8 | byte;
    }
    std::sscanf(line.c_str() + 9 + 2 * count, "%02x", &check);
    if (((sum + check) & 0xff) != 0) throw std::runtime_error("checksum");
    words.at(address) = word;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  checksum += words[12345];
  return seconds;
}

void BM_HexFileRead(benchmark::State& state) {
  std::string path = writeHexFile();
  long checksum = 0;
  double reader = 0, bare = 0;
  for (auto _ : state) {
    reader += readerTime(path, checksum);
    bare += sscanfTime(path, checksum);
  }
  std::filesystem::remove(path);
  benchmark::DoNotOptimize(checksum);
  double n = static_cast<double>(state.iterations()) * kFileWords;
  state.counters["reader_words_per_second"] = n / reader;
  state.counters["sscanf_words_per_second"] = n / bare;
  state.counters["ratio"] = reader / bare;
  state.counters["within_2x"] = reader / bare <= 2.0 ? 1 : 0;
}
BENCHMARK(BM_HexFileRead)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
