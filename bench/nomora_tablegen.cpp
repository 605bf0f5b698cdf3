// Rows per second of the coefficient-table generator's reader on a cache
// file of 4,096 rows of degree 5 with 60-bit coefficients, and of a loop
// that parses the same numbers with mpz_set_str. The bar: the reader within
// 2x of that loop (the "ratio" counter: reader time over loop time).
//
// The file is written into the build tree's "polycache" directory when the
// program starts and removed when it ends.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gmp.h>

#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/file_util.h"

namespace {

constexpr int kRows = 4096;
constexpr int kDegree = 5;
constexpr int kWidth = 60;
const char* const kFileName = "bench_tablegen.cache";

// The file's numbers, and the file itself while the program runs.
struct Fixture {
  std::vector<std::string> numbers;
  std::string path;

  Fixture() : path((util::io::GetSubDirectory("polycache") / kFileName).string()) {
    std::string text = "bench 60 60 " + std::to_string(kDegree) + "\n" + std::to_string(kRows) + "\n";
    for (int i = 0; i <= kDegree; ++i) text += (i ? " " : "") + std::to_string(kWidth) + " 58 1";
    text += "\n";
    unsigned long long state = 12345;
    for (int r = 0; r < kRows; ++r) {
      for (int i = 0; i <= kDegree; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        numbers.push_back(std::to_string(state >> (64 - kWidth)));
        text += (i ? " " : "") + numbers.back();
      }
      text += "\n";
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The reader's work: a generator constructed from the file. Freeing it is
// the destructor's work, which is not timed.
std::unique_ptr<DMFxPTableGenerator> readTable() {
  auto generator = std::make_unique<DMFxPTableGenerator>(false, 60, 60, kDegree, kFileName, "");
  benchmark::DoNotOptimize(generator->m_coefData.data());
  return generator;
}

void parseNumbers(mpz_t value) {
  for (const std::string& n : fixture().numbers) mpz_set_str(value, n.c_str(), 10);
  benchmark::DoNotOptimize(value);
}

void BM_Reader(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    std::unique_ptr<DMFxPTableGenerator> generator = readTable();
    state.PauseTiming();
    generator.reset();
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond);

void BM_MpzSetStr(benchmark::State& state) {
  fixture();
  mpz_t value;
  mpz_init(value);
  for (auto _ : state) parseNumbers(value);
  mpz_clear(value);
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MpzSetStr)->Unit(benchmark::kMillisecond);

// Both in one run, timed by hand.
void BM_ReaderOverMpzSetStr(benchmark::State& state) {
  fixture();
  mpz_t value;
  mpz_init(value);
  double reader = 0, loop = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<DMFxPTableGenerator> generator = readTable();
    const auto t1 = std::chrono::steady_clock::now();
    generator.reset();
    const auto t2 = std::chrono::steady_clock::now();
    parseNumbers(value);
    const auto t3 = std::chrono::steady_clock::now();
    reader += std::chrono::duration<double>(t1 - t0).count();
    loop += std::chrono::duration<double>(t3 - t2).count();
  }
  mpz_clear(value);
  state.counters["ratio"] = loop > 0 ? reader / loop : 0;
  state.counters["reader_rows_per_s"] = reader > 0 ? state.iterations() * kRows / reader : 0;
  state.counters["loop_rows_per_s"] = loop > 0 ? state.iterations() * kRows / loop : 0;
}
BENCHMARK(BM_ReaderOverMpzSetStr)->Unit(benchmark::kMillisecond);

} // namespace
