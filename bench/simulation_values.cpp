// Throughput of the value helpers. The wrap-around helpers on 64-bit widths
// run next to bare loops that do the same arithmetic on int64_t; the ratio of
// the two is the figure to watch (the helpers should stay within 3x).

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "simulation/amath.h"
#include "simulation/float_packing.h"

namespace {

using simulation::SINT;

constexpr std::size_t kCount = 4096;

const std::vector<SINT>& operandsA() {
  static const std::vector<SINT> v = [] {
    std::mt19937_64 rng(1);
    std::vector<SINT> out(kCount);
    for (auto& x : out)
      x = static_cast<SINT>(rng());
    return out;
  }();
  return v;
}

const std::vector<SINT>& operandsB() {
  static const std::vector<SINT> v = [] {
    std::mt19937_64 rng(2);
    std::vector<SINT> out(kCount);
    for (auto& x : out)
      x = static_cast<SINT>(rng());
    return out;
  }();
  return v;
}

const std::vector<std::uint32_t>& singlePatterns() {
  static const std::vector<std::uint32_t> v = [] {
    std::mt19937 rng(3);
    std::vector<std::uint32_t> out(kCount);
    for (auto& p : out)
      p = rng();
    return out;
  }();
  return v;
}

// The width comes from the benchmark argument so that neither loop is
// specialised for a constant.
void BM_AMAdd(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(simulation::AMAdd(a[i], b[i], width));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_AMAdd)->Arg(64);

void BM_BareAdd(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      const int s = 64 - width;
      const std::uint64_t sum = static_cast<std::uint64_t>(a[i]) + static_cast<std::uint64_t>(b[i]);
      benchmark::DoNotOptimize(static_cast<std::int64_t>(sum << s) >> s);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_BareAdd)->Arg(64);

void BM_AMSub(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(simulation::AMSub(a[i], b[i], width));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_AMSub)->Arg(64);

void BM_AMShift(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(simulation::AMShift(a[i], b[i] & 31, true, width));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_AMShift)->Arg(64);

void BM_BareShift(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      const SINT shift = b[i] & 31;
      const SINT r = shift >= width ? (a[i] < 0 ? -1 : 0) : a[i] >> shift;
      benchmark::DoNotOptimize(r);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_BareShift)->Arg(64);

void BM_AMAddCarry(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      SINT carry = 0;
      benchmark::DoNotOptimize(simulation::AMAdd(a[i], b[i], 1, width, &carry));
      benchmark::DoNotOptimize(carry);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_AMAddCarry)->Arg(64);

// The same result and carry (bit 64 of the exact sum) through a 128-bit sum.
void BM_BareAddCarry(benchmark::State& state) {
  const auto& a = operandsA();
  const auto& b = operandsB();
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      const __int128 exact = static_cast<__int128>(a[i]) + b[i] + 1;
      benchmark::DoNotOptimize(static_cast<std::int64_t>(exact));
      benchmark::DoNotOptimize(static_cast<std::int64_t>((exact >> 64) & 1));
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_BareAddCarry)->Arg(64);

void BM_PackSingleDefault(benchmark::State& state) {
  const auto& patterns = singlePatterns();
  std::vector<simulation::MPFR*> values;
  for (std::uint32_t p : patterns) {
    values.push_back(new simulation::MPFR(24));
    mpfr_set_flt(values.back()->value, std::bit_cast<float>(p), MPFR_RNDN);
  }
  simulation::MPZ out;
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      simulation::varFloatPackerDefault.packBits(values[i]->value, 8, 23, out);
      benchmark::DoNotOptimize(out.value->_mp_d);
    }
  for (auto* v : values)
    delete v;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_PackSingleDefault);

void BM_UnpackSingleDefault(benchmark::State& state) {
  const auto& patterns = singlePatterns();
  std::vector<simulation::MPZ> packed(kCount);
  for (std::size_t i = 0; i < kCount; ++i)
    mpz_set_ui(packed[i].value, patterns[i]);
  simulation::MPFR x(24);
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      simulation::varFloatPackerDefault.unpackBits(x.value, 8, 23, packed[i].value);
      benchmark::DoNotOptimize(x.value->_mpfr_exp);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_UnpackSingleDefault);

void BM_PackUnpackSinglePort(benchmark::State& state) {
  const auto& patterns = singlePatterns();
  simulation::WideTypedFormat port;
  port.setSimPortType(simulation::SPT_SINGLE);
  simulation::MPFR x(24);
  for (auto _ : state)
    for (std::size_t i = 0; i < kCount; ++i) {
      mpz_set_ui(port.m_value, patterns[i]);
      simulation::vfPackerSingle.unpackBits(x.value, &port);
      simulation::vfPackerSingle.packBits(x.value, &port);
      benchmark::DoNotOptimize(port.m_value->_mp_d);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_PackUnpackSinglePort);

} // namespace
