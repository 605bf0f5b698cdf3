// Lookups on block trees of 50,000 nodes, one flat (every node a child of
// the top) and one ten levels deep (5,000 chains of ten subsystems): every
// path through getBlockFromPath, getSubSystemFromPath and FindBlock with
// holder, and on the flat tree every child through FindTBlock by name, each
// in ns per lookup beside a bare std::unordered_map<std::string, void*>
// lookup of the same keys measured in the same run (goal: each within three
// times the baseline).

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"

namespace {

constexpr int kNodes = 50000;

struct Tree {
  std::unique_ptr<CControl> control;
  TSubSystemBlock* top = nullptr;
  std::vector<std::string> paths;      // every node below the top
  std::vector<std::string> subsystems; // the subsystem nodes among them
  std::vector<std::string> names;      // base names of the top's children
  ~Tree() { mqx::sfunc::deleteBlockTree(top); }
};

std::unique_ptr<Tree> makeTree(bool deep) {
  auto t = std::make_unique<Tree>();
  t->control = std::make_unique<CControl>(new CModelOptions(false), "top/Control", false, false, 32, 32, "", false, 0,
                                          0, 0, 0, false, false, false, -1.0, -1.0);
  t->top = new TSubSystemBlock("top", t->control.get(), "top", nullptr, false, 0, nullptr);
  t->control->m_topBlock = t->top;
  if (!deep) {
    for (int i = 0; i < kNodes; ++i) {
      const std::string name = "block_" + std::to_string(i);
      const std::string path = "top/" + name;
      t->top->AddBlock(new TBlock(1, name.c_str(), t->control.get(), t->top, path.c_str()));
      t->paths.push_back(path);
      t->names.push_back(name);
    }
    return t;
  }
  for (int chain = 0; chain < kNodes / 10; ++chain) {
    TSubSystemBlock* parent = t->top;
    std::string path = "top";
    for (int level = 0; level < 10; ++level) {
      const std::string name = "s" + std::to_string(chain) + "_" + std::to_string(level);
      path += "/" + name;
      auto* s = new TSubSystemBlock(name.c_str(), t->control.get(), path.c_str(), parent, false, 0, nullptr);
      parent->AddBlock(s);
      t->paths.push_back(path);
      t->subsystems.push_back(path);
      parent = s;
    }
  }
  return t;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F> double timeAll(const std::vector<std::string>& keys, F lookup) {
  const auto t0 = std::chrono::steady_clock::now();
  size_t found = 0;
  for (const std::string& k : keys) found += lookup(k) != nullptr;
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(found);
  if (found != keys.size()) throw std::runtime_error("a lookup missed");
  return seconds(t1 - t0);
}

void runLookups(benchmark::State& state, bool deep) {
  auto tree = makeTree(deep);
  std::unordered_map<std::string, void*> bare;
  for (const std::string& p : tree->paths) bare.emplace(p, tree->top->getBlockFromPath(p.c_str()));
  // The holder of every node is a subsystem: the top's children name their
  // holder "top".
  double base = 0, block = 0, subsystem = 0, holder = 0;
  for (auto _ : state) {
    base += timeAll(tree->paths, [&](const std::string& k) { return bare.find(k)->second; });
    block += timeAll(tree->paths, [&](const std::string& k) { return tree->top->getBlockFromPath(k.c_str()); });
    if (deep)
      subsystem += timeAll(tree->subsystems, [&](const std::string& k) { return tree->top->getSubSystemFromPath(k.c_str()); });
    holder += timeAll(tree->paths, [&](const std::string& k) { return FindBlock(k.c_str(), tree->control.get(), true); });
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(tree->paths.size());
  state.counters["baseline_ns"] = base / n * 1e9;
  state.counters["getBlockFromPath_ns"] = block / n * 1e9;
  state.counters["FindBlock_holder_ns"] = holder / n * 1e9;
  state.counters["getBlockFromPath_ratio"] = block / base;
  state.counters["FindBlock_holder_ratio"] = holder / base;
  if (deep) {
    const double m = static_cast<double>(state.iterations()) * static_cast<double>(tree->subsystems.size());
    state.counters["getSubSystemFromPath_ns"] = subsystem / m * 1e9;
    state.counters["getSubSystemFromPath_ratio"] = (subsystem / m) / (base / n);
  }
}

void BM_LookupsFlat(benchmark::State& state) { runLookups(state, false); }
void BM_LookupsTenDeep(benchmark::State& state) { runLookups(state, true); }
BENCHMARK(BM_LookupsFlat)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LookupsTenDeep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FindTBlockByNameFlat(benchmark::State& state) {
  auto tree = makeTree(false);
  std::unordered_map<std::string, void*> bare;
  for (const std::string& name : tree->names) bare.emplace(name, tree->top->FindTBlock(name.c_str()));
  double base = 0, children = 0;
  for (auto _ : state) {
    base += timeAll(tree->names, [&](const std::string& k) { return bare.find(k)->second; });
    children += timeAll(tree->names, [&](const std::string& k) { return tree->top->FindTBlock(k.c_str()); });
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(tree->names.size());
  state.counters["baseline_ns"] = base / n * 1e9;
  state.counters["FindTBlock_ns"] = children / n * 1e9;
  state.counters["FindTBlock_ratio"] = children / base;
}
BENCHMARK(BM_FindTBlockByNameFlat)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
