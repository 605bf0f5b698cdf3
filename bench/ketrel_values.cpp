// Addition, multiplication and comparison of the simulator's bit-vector
// values at 32, 64, 96 and 256 bits, each timed next to the same operations on
// mpz_class (a new result per operation on both sides), and one-word values
// next to bare uint32_t operations. Each benchmark reports the time per
// operation of both and their ratio (ours over the baseline). Goals: within
// 2x of GMP at 96 bits and above, within 3x of the bare operations on the
// one-word path.

#include <gmpxx.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "ketrel/numl_integer.h"

namespace {

constexpr size_t kCount = 1024;

struct Operands {
    std::vector<NUML_UINTEGER> a, b;
    std::vector<mpz_class> ga, gb;
    std::vector<uint32_t> ua, ub;
};

const Operands& OperandsOf(int width) {
    static std::vector<std::pair<int, Operands>> cache;
    for (const auto& entry : cache)
        if (entry.first == width) return entry.second;
    std::mt19937_64 rng{uint64_t(width)};
    Operands o;
    for (size_t i = 0; i < kCount; ++i) {
        for (int side = 0; side < 2; ++side) {
            NUML_UINTEGER v(0u, width);
            mpz_class g = 0;
            for (int w = 0; w < v.num_words(); ++w) {
                v.set_word(w, uint32_t(rng()));
                g += mpz_class(v.word(w)) << (32 * w);
            }
            (side ? o.b : o.a).push_back(v);
            (side ? o.gb : o.ga).push_back(g);
            (side ? o.ub : o.ua).push_back(v.low_word());
        }
    }
    cache.emplace_back(width, std::move(o));
    return cache.back().second;
}

using Clock = std::chrono::steady_clock;

// Times `ours` and `baseline` over the operands in each iteration and reports
// ns per operation for both and the ratio.
template <class Ours, class Baseline>
void Compare(benchmark::State& state, Ours ours, Baseline baseline) {
    double oursSeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t i = 0; i < kCount; ++i) ours(i);
        const auto t1 = Clock::now();
        for (size_t i = 0; i < kCount; ++i) baseline(i);
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double ops = double(state.iterations()) * kCount;
    state.counters["ns_per_op"] = oursSeconds / ops * 1e9;
    state.counters["baseline_ns_per_op"] = baselineSeconds / ops * 1e9;
    state.counters["ratio"] = oursSeconds / baselineSeconds;
}

// Our operation on the operands against the baseline's operation on the
// same numbers in its own form (x and y), each making a new result.
template <class X, class Ours, class Baseline>
void Race(benchmark::State& state, const Operands& o, const std::vector<X>& x, const std::vector<X>& y, Ours ours,
          Baseline baseline) {
    Compare(
        state,
        [&](size_t i) {
            auto r = ours(o.a[i], o.b[i]);
            benchmark::DoNotOptimize(r);
        },
        [&](size_t i) {
            auto r = baseline(x[i], y[i]);
            benchmark::DoNotOptimize(r);
        });
}

// Against mpz_class at the benchmark's width.
template <class Ours, class Gmp>
void VsGmp(benchmark::State& state, Ours ours, Gmp gmp) {
    const Operands& o = OperandsOf(int(state.range(0)));
    Race(state, o, o.ga, o.gb, ours, gmp);
}

// Against a bare operation on the values' words.
template <class Ours, class Bare>
void VsBare(benchmark::State& state, int width, Ours ours, Bare bare) {
    const Operands& o = OperandsOf(width);
    Race(state, o, o.ua, o.ub, ours, bare);
}

using Value = const NUML_UINTEGER&;
using Big = const mpz_class&;

void BM_AddVsGmp(benchmark::State& state) {
    VsGmp(state, [](Value a, Value b) { return a + b; }, [](Big a, Big b) -> mpz_class { return a + b; });
}
BENCHMARK(BM_AddVsGmp)->Arg(32)->Arg(64)->Arg(96)->Arg(256)->UseManualTime();

void BM_MultiplyVsGmp(benchmark::State& state) {
    VsGmp(state, [](Value a, Value b) { return a * b; }, [](Big a, Big b) -> mpz_class { return a * b; });
}
BENCHMARK(BM_MultiplyVsGmp)->Arg(32)->Arg(64)->Arg(96)->Arg(256)->UseManualTime();

void BM_CompareVsGmp(benchmark::State& state) {
    VsGmp(state, [](Value a, Value b) { return a < b; }, [](Big a, Big b) { return cmp(a, b) < 0; });
}
BENCHMARK(BM_CompareVsGmp)->Arg(32)->Arg(64)->Arg(96)->Arg(256)->UseManualTime();

// One-word values against bare operations with the same results. The goal
// (within 3x) is for the one-word path: sums of operands up to 31 bits and
// products of operands up to 16 bits stay within 32 bits, the in-place sum
// keeps its 32 bits, and the comparison reads the words. A 32-bit sum that
// carries, and a product of two 32-bit values, are wider than 32 bits and so
// live on the heap: those two are reported next to the bare operations too,
// without a goal.
void BM_OneWordAddVsBare(benchmark::State& state) {
    VsBare(state, 31, [](Value a, Value b) { return a + b; }, [](uint32_t a, uint32_t b) { return a + b; });
}
BENCHMARK(BM_OneWordAddVsBare)->UseManualTime();

void BM_InPlaceAdd32VsBare(benchmark::State& state) {
    const Operands& o = OperandsOf(32);
    NUML_UINTEGER acc(0u, 32);
    uint32_t bare = 0;
    Compare(
        state,
        [&](size_t i) {
            acc += o.a[i];
            benchmark::DoNotOptimize(acc);
        },
        [&](size_t i) {
            bare += o.ua[i];
            benchmark::DoNotOptimize(bare);
        });
}
BENCHMARK(BM_InPlaceAdd32VsBare)->UseManualTime();

void BM_OneWordMultiplyVsBare(benchmark::State& state) {
    VsBare(state, 16, [](Value a, Value b) { return a * b; }, [](uint32_t a, uint32_t b) { return a * b; });
}
BENCHMARK(BM_OneWordMultiplyVsBare)->UseManualTime();

void BM_Compare32VsBare(benchmark::State& state) {
    VsBare(state, 32, [](Value a, Value b) { return a < b; }, [](uint32_t a, uint32_t b) { return a < b; });
}
BENCHMARK(BM_Compare32VsBare)->UseManualTime();

void BM_Add32WithCarryVsBare(benchmark::State& state) {
    VsBare(state, 32, [](Value a, Value b) { return a + b; }, [](uint32_t a, uint32_t b) { return uint64_t(a) + b; });
}
BENCHMARK(BM_Add32WithCarryVsBare)->UseManualTime();

void BM_Multiply32VsBare(benchmark::State& state) {
    VsBare(state, 32, [](Value a, Value b) { return a * b; }, [](uint32_t a, uint32_t b) { return uint64_t(a) * b; });
}
BENCHMARK(BM_Multiply32VsBare)->UseManualTime();

} // namespace
