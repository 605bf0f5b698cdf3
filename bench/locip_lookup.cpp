// The installed IP lookup pdc_ostrel_mPndr_LocIp, called in-process through
// the MATLAB layer's host over two registry roots of our own: a key of
// 1,000 values and one of 16,000 (a key file of about 600 KB), each value a
// core whose folder holds a wizard file that passes (16 folders in turn).
// Each iteration looks the small key up 16 times and the large one once, the
// same number of values each way. Reported: the time per value of each and
// their ratio (goal: within 2x).

#include "matlab/host.h"
#include "mex.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kKeyFile = "HKEY_LOCAL_MACHINE/Software/Pendric Corporation/Corewand Plug-In Manager/VastCore.key";

// A registry root below the temporary folder with a key of `values` cores.
struct Root {
  Root(const std::string& name, int values) : path(fs::temp_directory_path() / name) {
    fs::remove_all(path);
    const fs::path key = path / kKeyFile;
    fs::create_directories(key.parent_path());
    std::ofstream out(key, std::ios::binary);
    for (int i = 0; i < values; ++i) {
      const fs::path core = path / "cores" / ("core" + std::to_string(i % 16));
      if (i < 16) {
        fs::create_directories(core);
        std::ofstream(core / "wizard.xml") << "<wizard os_trel=\"true\"/>\n";
      }
      out << "installed_core_number_" << i << "=" << core.string() << "\n";
    }
  }
  ~Root() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// One lookup; false when it failed or kept fewer cores than the key holds.
bool lookUp(matlab::Host& host, const Root& root, size_t values) {
  ::setenv("OSTREL_REGISTRY_ROOT", root.path.c_str(), 1);
  matlab::CallResult result = host.call("pdc_ostrel_mPndr_LocIp", 2, {});
  if (!result.ok || result.outputs.size() != 2) return false;
  char* names = mxArrayToString(result.outputs[0].get());
  size_t kept = 0;
  for (const char* c = names; c && *c; ++c) kept += *c == ' ';
  mxFree(names);
  return kept == values;
}

void BM_LookupPerValue16000Vs1000(benchmark::State& state) {
  const Root small("ostrel_locip_bench_1000", 1000);
  const Root large("ostrel_locip_bench_16000", 16000);
  matlab::Host host;
  double smallSeconds = 0, largeSeconds = 0;
  bool failed = false;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 16; ++i) failed |= !lookUp(host, small, 1000);
    const auto t1 = Clock::now();
    failed |= !lookUp(host, large, 16000);
    const auto t2 = Clock::now();
    smallSeconds += std::chrono::duration<double>(t1 - t0).count();
    largeSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  ::unsetenv("OSTREL_REGISTRY_ROOT");
  if (failed) {
    state.SkipWithError("a lookup failed or missed cores");
    return;
  }
  const double values = double(state.iterations()) * 16000;
  state.counters["ns_per_value_1000"] = smallSeconds / values * 1e9;
  state.counters["ns_per_value_16000"] = largeSeconds / values * 1e9;
  state.counters["ratio"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_LookupPerValue16000Vs1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
