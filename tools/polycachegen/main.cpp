// polycachegen: makes the coefficient cache files of the function cores.
//
//   polycachegen --manifest M --groups G --out DIR [--threads N]
//                [--max-in-precision P] [--only FILE[,FILE...]]
//
// Every record is computed in memory first; only when all of them meet the
// accuracy rule are the files written, each under a temporary name and then
// renamed. A record whose rule cannot be met ends the run with exit status
// 2, naming its file and key, and nothing is written. The same manifest
// gives the same bytes for any number of threads.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <mpfr.h>

#include "manifest.h"

namespace {

const char* const kUsage =
    "usage: polycachegen --manifest M --groups G --out DIR [--threads N] [--max-in-precision P] [--only FILE[,FILE...]]\n";

struct Options {
  std::string manifest, groups, out;
  std::set<std::string> only; // the files to make; empty: every file
  int threads = 1;
  std::optional<int> maxIn;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    try {
      if (arg == "--manifest")
        o.manifest = value;
      else if (arg == "--groups")
        o.groups = value;
      else if (arg == "--out")
        o.out = value;
      else if (arg == "--only") {
        // One file or several, separated by commas.
        std::size_t from = 0;
        for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1)
          o.only.insert(value.substr(from, comma - from));
        o.only.insert(value.substr(from));
      }
      else if (arg == "--threads")
        o.threads = std::stoi(value);
      else if (arg == "--max-in-precision")
        o.maxIn = std::stoi(value);
      else
        return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return !o.manifest.empty() && !o.groups.empty() && !o.out.empty() && o.threads >= 1;
}

// Writes the text under a temporary name in the directory, then renames it.
bool writeFile(const std::filesystem::path& directory, const std::string& name, const std::string& text) {
  const std::filesystem::path target = directory / name;
  const std::filesystem::path temporary = directory / (name + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  return !error;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::cerr << kUsage;
    return 1;
  }
  using namespace polycache;
  std::vector<Component> work;
  try {
    const Manifest manifest = readManifest(options.manifest, options.groups);
    for (const std::string& file : options.only)
      if (!findFunction(file)) {
        std::cerr << "polycachegen: unknown file '" << file << "'\n";
        return 1;
      }
    work = components(manifest, options.maxIn, options.only);
  } catch (const std::exception& e) {
    std::cerr << "polycachegen: " << e.what() << "\n";
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<Solution> solutions(work.size());
  std::vector<double> seconds(work.size(), 0.0);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
      const auto t0 = std::chrono::steady_clock::now();
      solutions[i] = solveComponent(work[i]);
      seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
  };
  std::vector<std::thread> pool;
  // MPFR keeps caches of constants per thread; a thread that ends without
  // freeing its own would lose them.
  for (int t = 1; t < options.threads; ++t)
    pool.emplace_back([&worker] {
      worker();
      mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    });
  worker();
  for (std::thread& t : pool) t.join();

  for (const Solution& s : solutions)
    if (!s.failure.empty()) {
      std::cerr << "polycachegen: " << s.failure << "; nothing written\n";
      return 2;
    }

  // Files in the order of the functions' table.
  std::map<std::string, std::vector<Record>> files;
  std::map<std::string, double> fileSeconds;
  for (std::size_t i = 0; i < solutions.size(); ++i)
    for (const Record& r : solutions[i].records) {
      files[r.request.file()].push_back(r);
      fileSeconds[r.request.file()] += seconds[i] / static_cast<double>(solutions[i].records.size());
    }
  std::error_code error;
  std::filesystem::create_directories(options.out, error);
  for (const Function& f : allFunctions()) {
    const std::string name = f.id() + ".cache";
    auto it = files.find(name);
    if (it == files.end() || (!options.only.empty() && !options.only.count(f.id()))) continue;
    std::size_t rows = 0;
    for (const Record& r : it->second) rows += r.rows.size();
    if (!writeFile(options.out, name, cacheText(it->second))) {
      std::cerr << "polycachegen: cannot write " << (std::filesystem::path(options.out) / name).string() << "\n";
      return 1;
    }
    std::printf("%-22s %4zu records %7zu rows %8.2f s\n", name.c_str(), it->second.size(), rows, fileSeconds[name]);
  }
  std::printf("total %.2f s with %d thread%s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), options.threads,
              options.threads == 1 ? "" : "s");
  return 0;
}
