// Allocation time against graph size. Seeded operation graphs of 1,000 and
// 10,000 operations (an input, operations of three kinds reading one or two
// earlier operations nearby, an output reading every operation nothing else
// reads), scheduled without unit constraints by the basic scheduler (not
// measured), go through the allocation stages of the folding core: the
// minimal unit requirements, the unit allocation, the choice of storage
// kinds and the storage allocation. BM_Allocation reports the time of each
// stage in microseconds per variable ("requirements_us", "units_us",
// "kinds_us", "storage_us", "total_us") and the numbers of variables and
// storage implementations; BM_AllocationGrowth gives the total time per
// variable at 10,000 operations over that at 1,000 ("ratio").
//
// The solver writes its output to two files of the current directory, so
// the program works in a scratch directory of its own.

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill_bench.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/scheduler.h"
#include "sharemill/core/storage_allocator.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/types.h"

namespace {

using namespace folder;
using Clock = std::chrono::steady_clock;

sharemill_bench::ScratchDirectory gScratchDirectory("sharemill_alloc");

using sharemill_bench::makeType;
using sharemill_bench::TableLatencies;

std::unique_ptr<InputDescription> makeGraph(vorsk::Context* ctx, int operations) {
  auto graph = std::make_unique<InputDescription>(1);
  std::mt19937 random(static_cast<unsigned>(operations));
  const char* kinds[] = {"addBlock", "multBlock", "subBlock"};
  std::vector<Operation*> ops{graph->addNewOperation(makeType(ctx, "inputBlock", 0, 1), 1, "in")};
  std::vector<int> readers(1, 0);
  for (int i = 1; i < operations - 1; ++i) {
    const int inputs = 1 + static_cast<int>(random() % 2);
    Operation* op = graph->addNewOperation(makeType(ctx, kinds[random() % 3], inputs, 1), 1, "op");
    for (int k = 0; k < inputs; ++k) {
      // Mostly nearby, now and then far back: short and long lifetimes.
      const int window = std::min<int>(static_cast<int>(ops.size()), random() % 8 == 0 ? 200 : 8);
      const int src = static_cast<int>(ops.size()) - 1 - static_cast<int>(random() % window);
      graph->addConnection(ops[src], 0, op, k);
      ++readers[src];
    }
    ops.push_back(op);
    readers.push_back(0);
  }
  std::vector<Operation*> loose;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (!readers[i]) loose.push_back(ops[i]);
  Operation* out = graph->addNewOperation(makeType(ctx, "outputBlock", static_cast<int>(loose.size()), 0), 1, "out");
  for (std::size_t k = 0; k < loose.size(); ++k) graph->addConnection(loose[k], 0, out, static_cast<int>(k));
  return graph;
}

struct Timings {
  double requirements = 0, units = 0, kinds = 0, storage = 0;
  double variables = 0, storageImplementations = 0;
  double total() const { return requirements + units + kinds + storage; }
};

constexpr int kFoldingFactor = 64;

Timings allocate(vorsk::Context* ctx, int operations) {
  const std::unique_ptr<InputDescription> graph = makeGraph(ctx, operations);
  TableLatencies latencies;
  const DelayInformation delays(latencies);
  const std::unique_ptr<Schedule> schedule(
      BasicAlgorithmScheduler(*graph, delays, 1, 1 << 20, 1 << 19).generateSchedule());
  auto factory = MachineComponentFactory::createFactory();
  auto database = MachineComponentDatabase::createDatabase();
  Timings t;
  auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  Clock::time_point t0 = Clock::now();
  const FuResourceRequirements requirements =
      FuAllocation::calculateMinimalResourceRequirements(1 << 19, kFoldingFactor, 1, *graph);
  t.requirements = seconds(t0);
  t0 = Clock::now();
  const FuAllocation units =
      FuAllocation::generateComponentsAndAllocation(schedule.get(), requirements, factory, database, *graph);
  t.units = seconds(t0);
  t0 = Clock::now();
  const StorageTypeAllocation kinds = determineStorageTypes(*graph, *schedule, units);
  t.kinds = seconds(t0);
  t0 = Clock::now();
  const StorageAllocation storage =
      StorageAllocator::generateAndAllocateStorage(factory, database, *graph, units, kinds, *schedule);
  t.storage = seconds(t0);
  for (const Operation* op : graph->getOperationsConst()) t.variables += static_cast<double>(op->getVariables().size());
  t.storageImplementations = static_cast<double>(database->getAllStorageImplementations().size());
  return t;
}

void BM_Allocation(benchmark::State& state) {
  vorsk::ContextMgr scope;
  const int operations = static_cast<int>(state.range(0));
  Timings sum;
  for (auto _ : state) {
    const Timings t = allocate(scope.context(), operations);
    state.SetIterationTime(t.total());
    sum.requirements += t.requirements;
    sum.units += t.units;
    sum.kinds += t.kinds;
    sum.storage += t.storage;
    sum.variables = t.variables;
    sum.storageImplementations = t.storageImplementations;
  }
  const double perVariable = 1e6 / (static_cast<double>(state.iterations()) * sum.variables);
  state.counters["requirements_us"] = sum.requirements * perVariable;
  state.counters["units_us"] = sum.units * perVariable;
  state.counters["kinds_us"] = sum.kinds * perVariable;
  state.counters["storage_us"] = sum.storage * perVariable;
  state.counters["total_us"] = sum.total() * perVariable;
  state.counters["variables"] = sum.variables;
  state.counters["storage_impls"] = sum.storageImplementations;
}
BENCHMARK(BM_Allocation)->Arg(1000)->Arg(10000)->ArgNames({"ops"})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AllocationGrowth(benchmark::State& state) {
  vorsk::ContextMgr scope;
  double ratio = 0;
  for (auto _ : state) {
    const Timings small = allocate(scope.context(), 1000);
    const Timings large = allocate(scope.context(), 10000);
    ratio = (large.total() / large.variables) / (small.total() / small.variables);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_AllocationGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
