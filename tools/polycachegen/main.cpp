// polycachegen: makes the coefficient cache files of the function cores.
//
//   polycachegen --manifest M --groups G --out DIR [--threads N]
//                [--max-in-precision P] [--only FILE[,FILE...]]
//
// Every record is computed in memory first; only when all of them meet the
// accuracy rule are the files written, all under temporary names and then
// renamed. A record whose rule cannot be met ends the run with exit status
// 2, naming its file and key, and nothing is written. The same manifest
// gives the same bytes for any number of threads. A command line that
// cannot run ends with status 1 and one line naming the option, the value
// and what it takes; --help prints the usage.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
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
#include "util/printable_text.h"

namespace {

const char* const kUsage =
    "usage: polycachegen --manifest M --groups G --out DIR [--threads N] [--max-in-precision P] [--only FILE[,FILE...]]\n";

// The most threads a run starts.
constexpr int kMaxThreads = 256;

struct Options {
  std::string manifest, groups, out;
  std::set<std::string> only; // the files to make; empty: every file
  int threads = 1;
  std::optional<int> maxIn;
  bool help = false;
};

// A command line that cannot run: its one-line reason.
struct Refusal {
  std::string text;
};

// The value as a whole number from lo to hi, else a refusal naming the
// option, the value and the range.
int wholeNumber(const std::string& option, const std::string& what, const std::string& value, long long lo,
                long long hi) {
  std::size_t end = 0;
  long long n = 0;
  bool number = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+');
  if (number) {
    try {
      n = std::stoll(value, &end);
    } catch (const std::out_of_range&) {
      n = value[0] == '-' ? LLONG_MIN : LLONG_MAX;
      end = value.size();
    } catch (const std::exception&) {
      number = false;
    }
  }
  if (!number || end != value.size())
    throw Refusal{"option '" + option + "' needs " + what + " (a whole number), got '" + util::printableText(value) + "'"};
  if (n < lo || n > hi)
    throw Refusal{"option '" + option + "' needs " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) +
                  ", got " + util::printableText(value)};
  return static_cast<int>(n);
}

Options parse(int argc, char** argv) {
  Options o;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    o.help = true;
    return o;
  }
  const std::vector<std::string> known = {"--manifest", "--groups", "--out", "--threads", "--max-in-precision", "--only"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (std::find(known.begin(), known.end(), arg) == known.end())
      throw Refusal{"unknown argument '" + util::printableText(arg) +
                    "' (the options are --manifest, --groups, --out, --threads, --max-in-precision and --only)"};
    if (i + 1 >= argc) throw Refusal{"option '" + arg + "' lacks its value at the end of the command line"};
    const std::string value = argv[++i];
    if (arg == "--manifest" || arg == "--groups" || arg == "--out") {
      if (value.empty()) throw Refusal{"option '" + arg + "' needs a path, got an empty text"};
      (arg == "--manifest" ? o.manifest : arg == "--groups" ? o.groups : o.out) = value;
    } else if (arg == "--only") {
      // One file or several, separated by commas.
      std::size_t from = 0;
      for (std::size_t comma;; from = comma + 1) {
        comma = value.find(',', from);
        const std::string name = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name.empty())
          throw Refusal{"option '--only' needs file names separated by single commas, got '" +
                        util::printableText(value) + "'"};
        o.only.insert(name);
        if (comma == std::string::npos) break;
      }
    } else if (arg == "--threads") {
      o.threads = wholeNumber(arg, "a thread count", value, 1, kMaxThreads);
    } else {
      o.maxIn = wholeNumber(arg, "an input precision in bits", value, 1, INT_MAX);
    }
  }
  for (const auto& [option, value] : {std::pair<const char*, const std::string*>{"--manifest", &o.manifest},
                                      {"--groups", &o.groups},
                                      {"--out", &o.out}})
    if (value->empty())
      throw Refusal{std::string("option '") + option + "' is missing (" +
                    std::string(kUsage).substr(0, std::string(kUsage).size() - 1) + ")"};
  return o;
}

// Writes the text under the name followed by ".tmp" in the directory.
bool writeTemporary(const std::filesystem::path& directory, const std::string& name, const std::string& text) {
  const std::filesystem::path temporary = directory / (name + ".tmp");
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const Refusal& refusal) {
    std::cerr << "polycachegen: " << refusal.text << "\n";
    return 1;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  using namespace polycache;
  std::vector<Component> work;
  try {
    const Manifest manifest = readManifest(options.manifest, options.groups);
    for (const std::string& file : options.only)
      if (!findFunction(file)) {
        std::string names;
        for (const Function& f : allFunctions()) names += (names.empty() ? "" : ", ") + f.id();
        std::cerr << "polycachegen: option '--only' names the unknown file '" << util::printableText(file)
                  << "' (the files are " << names << ")\n";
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
  // Every file under its temporary name first; a failure removes them all
  // (and the folder when this run made it), so that no file is half
  // written and no set is half replaced.
  const std::filesystem::path out = options.out;
  std::error_code error;
  const bool folderExisted = std::filesystem::exists(out, error);
  std::filesystem::create_directories(out, error);
  std::vector<std::string> written;
  auto undo = [&] {
    std::error_code ignored;
    for (const std::string& name : written) std::filesystem::remove(out / (name + ".tmp"), ignored);
    if (!folderExisted) std::filesystem::remove(out, ignored);
  };
  std::vector<std::string> lines;
  for (const Function& f : allFunctions()) {
    const std::string name = f.id() + ".cache";
    auto it = files.find(name);
    if (it == files.end() || (!options.only.empty() && !options.only.count(f.id()))) continue;
    std::size_t rows = 0;
    for (const Record& r : it->second) rows += r.rows.size();
    if (!writeTemporary(out, name, cacheText(it->second))) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(out / (name + ".tmp"), ignored))
        std::filesystem::remove(out / (name + ".tmp"), ignored);
      std::cerr << "polycachegen: cannot write " << util::printableText((out / name).string()) << "; nothing written\n";
      undo();
      return 1;
    }
    written.push_back(name);
    char line[128];
    std::snprintf(line, sizeof line, "%-22s %4zu records %7zu rows %8.2f s\n", name.c_str(), it->second.size(), rows,
                  fileSeconds[name]);
    lines.push_back(line);
  }
  for (const std::string& name : written) {
    std::filesystem::rename(out / (name + ".tmp"), out / name, error);
    if (error) {
      std::cerr << "polycachegen: cannot write " << util::printableText((out / name).string()) << ": "
                << error.message() << "\n";
      undo();
      return 1;
    }
  }
  for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
  std::printf("total %.2f s with %d thread%s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), options.threads,
              options.threads == 1 ? "" : "s");
  return 0;
}
