// Throughput of the value references. Each reference benchmark has a bare
// twin doing the same arithmetic on the same values; the ratio is the figure
// to watch: SingleRef add (read, add, write through port values) should stay
// within 2x of its bare loop and FixedRef 32-bit add within 3x of a bare
// mpz_add.

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <gmp.h>

#include "simulation/temp_stacks.h"
#include "simulation/value_refs.h"

namespace {

using namespace simulation;

constexpr std::size_t kCount = 1024;

// kCount random integers of the given width (signed, both signs).
std::vector<MPZ> randomIntegers(unsigned bits, unsigned seed) {
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, seed);
  std::vector<MPZ> out(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    mpz_urandomb(out[i].value, state, bits - 1);
    if (i & 1)
      mpz_neg(out[i].value, out[i].value);
  }
  gmp_randclear(state);
  return out;
}

// kCount port values holding single patterns of ordinary numbers.
std::vector<WideTypedFormat> singlePorts(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  std::vector<WideTypedFormat> out(kCount);
  for (auto& w : out) {
    w.setVarType(&SysSingleType::builtIn);
    mpz_set_ui(w.m_value, std::bit_cast<std::uint32_t>(dist(rng)));
  }
  return out;
}

struct StacksScope {
  StacksScope() { allocateTempVarStacks(); }
  ~StacksScope() { deallocateTempVarStacks(); }
};

enum class FixedOp { Add, Mult };

template <FixedOp op> void fixedRef(benchmark::State& state) {
  StacksScope scope;
  const unsigned bits = static_cast<unsigned>(state.range(0));
  std::vector<MPZ> a = randomIntegers(bits, 1), b = randomIntegers(bits, 2), r(kCount);
  FixedRef::VectorRef va(&a), vb(&b), vr(&r);
  FixedRef x(&WideFixedType::legacy), y(&WideFixedType::legacy), z(&WideFixedType::legacy);
  for (auto _ : state) {
    for (int i = 0; i < static_cast<int>(kCount); ++i) {
      va.bindElem(x, i);
      vb.bindElem(y, i);
      vr.bindElem(z, i);
      if constexpr (op == FixedOp::Add)
        z.setAdd(x, y);
      else
        z.setMult(x, y);
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

template <FixedOp op> void fixedBare(benchmark::State& state) {
  const unsigned bits = static_cast<unsigned>(state.range(0));
  std::vector<MPZ> a = randomIntegers(bits, 1), b = randomIntegers(bits, 2), r(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      if constexpr (op == FixedOp::Add)
        mpz_add(r[i].value, a[i].value, b[i].value);
      else
        mpz_mul(r[i].value, a[i].value, b[i].value);
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

template <bool add> void singleRef(benchmark::State& state) {
  StacksScope scope;
  std::vector<WideTypedFormat> a = singlePorts(3), b = singlePorts(4), r = singlePorts(5);
  SingleRef x(&SysSingleType::builtIn), y(&SysSingleType::builtIn), z(&SysSingleType::builtIn);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      x.bindIO(&a[i]);
      y.bindIO(&b[i]);
      z.bindIO(&r[i]);
      x.read();
      y.read();
      if constexpr (add)
        z.setAdd(x, y);
      else
        z.setMult(x, y);
      z.write();
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

template <bool add> void singleBare(benchmark::State& state) {
  std::vector<WideTypedFormat> a = singlePorts(3), b = singlePorts(4), r = singlePorts(5);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const float x = std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(a[i].m_value)));
      const float y = std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(b[i].m_value)));
      const float z = add ? x + y : x * y;
      mpz_set_ui(r[i].m_value, std::bit_cast<std::uint32_t>(z));
    }
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}

BENCHMARK(fixedRef<FixedOp::Add>)->Arg(32)->Arg(128);
BENCHMARK(fixedBare<FixedOp::Add>)->Arg(32)->Arg(128);
BENCHMARK(fixedRef<FixedOp::Mult>)->Arg(32)->Arg(128);
BENCHMARK(fixedBare<FixedOp::Mult>)->Arg(32)->Arg(128);
BENCHMARK(singleRef<true>);
BENCHMARK(singleBare<true>);
BENCHMARK(singleRef<false>);
BENCHMARK(singleBare<false>);

} // namespace
