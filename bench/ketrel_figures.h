#pragma once
// Timing figures of the netlist simulator's benchmarks, kept across
// repetitions so that their goals can be judged on a loaded machine.
//
// Every run (repetition) of a benchmark adds one sample, its mean processor
// seconds per unit (per node, per cell or per step; CpuSeconds below), so
// that both sides of a ratio have as many samples. When the benchmarks have run, each goal is judged on the
// ratio of the two minima (the runs least disturbed by other work) and shown
// with the ratio of the medians and the sample counts. The
// programs run every benchmark several times in random order by default
// (--benchmark_repetitions and --benchmark_enable_random_interleaving), so
// that a burst of load cannot fall on one side of a ratio only; pinning the
// program to one core (taskset -c N) steadies the figures further.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ketrel_bench {

// Seconds of processor time this thread has used, page faults and reads
// from the file cache included: time the thread waits while other programs
// hold its processor is not counted, so a loaded machine does not inflate
// the samples. Every sample of these benchmarks is taken with it.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class Figures {
public:
    static Figures& Get() {
        static Figures figures;
        return figures;
    }

    void Add(const std::string& what, double value) { samples_[what].push_back(value); }
    bool Has(const std::string& what) const {
        auto found = samples_.find(what);
        return found != samples_.end() && !found->second.empty();
    }
    double Min(const std::string& what) const {
        const std::vector<double>& s = samples_.at(what);
        return *std::min_element(s.begin(), s.end());
    }
    double Median(const std::string& what) const {
        std::vector<double> s = samples_.at(what);
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        return s[s.size() / 2];
    }
    size_t Count(const std::string& what) const { return Has(what) ? samples_.at(what).size() : 0; }

    // A goal: Min(numerator) / Min(denominator) at most `bound`.
    void Goal(const std::string& text, const std::string& numerator, const std::string& denominator, double bound) {
        goals_.push_back(GoalRow{text, numerator, denominator, bound});
    }
    // A ratio shown for comparison, with no goal (bound 0).
    void Reference(const std::string& text, const std::string& numerator, const std::string& denominator) {
        goals_.push_back(GoalRow{text, numerator, denominator, 0});
    }

    // Prints every goal whose two sides were measured; answers whether all
    // of those hold.
    bool Report(std::FILE* out) const {
        bool all = true;
        std::fprintf(out, "\nGoals, judged on the minima of all samples (median ratio for comparison):\n");
        for (const GoalRow& g : goals_) {
            if (!Has(g.numerator) || !Has(g.denominator)) continue;
            const double best = Min(g.numerator) / Min(g.denominator);
            const double typical = Median(g.numerator) / Median(g.denominator);
            std::fprintf(out, "  %-58s %6.2fx (median %6.2fx, %zu/%zu samples)", g.text.c_str(), best, typical,
                         Count(g.numerator), Count(g.denominator));
            if (g.bound > 0) {
                const bool met = best <= g.bound;
                all = all && met;
                std::fprintf(out, "  goal <= %.2fx: %s\n", g.bound, met ? "met" : "NOT MET");
            } else {
                std::fprintf(out, "  (reference)\n");
            }
        }
        return all;
    }

private:
    struct GoalRow {
        std::string text, numerator, denominator;
        double bound;
    };
    std::map<std::string, std::vector<double>> samples_;
    std::vector<GoalRow> goals_;
};

// Registers a benchmark once per size with a fixed number of iterations per
// run (about a quarter of a second each here), so that no run is a short trial
// of the library's own and every run adds one sample of equal weight.
inline void RegisterSizes(const char* name, void (*function)(benchmark::State&),
                          std::initializer_list<std::pair<int, int>> sizesAndIterations) {
    for (const auto& [size, iterations] : sizesAndIterations)
        benchmark::RegisterBenchmark(name, function)
            ->Arg(size)
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

// The benchmark program's main: the defaults above added unless given, the
// benchmarks run, then the goals reported.
inline int Main(int argc, char** argv, int repetitions) {
    std::vector<char*> args(argv, argv + argc);
    const std::string reps = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    if (!given("--benchmark_repetitions")) args.push_back(const_cast<char*>(reps.c_str()));
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Figures::Get().Report(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace ketrel_bench
