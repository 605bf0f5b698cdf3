// Schedule time against graph size. Seeded operation graphs of 50, 200,
// 1,000 and 3,000 operations (an input, operations of three kinds reading
// one or two earlier operations nearby, an output reading every operation
// nothing else reads) with 1 and 4 channels are scheduled without unit
// constraints (BM_Unconstrained) and on four units per operation type
// (BM_UnitConstrained: the early schedule, the ordered program and filling
// the schedule). Each reports ms per schedule and "us_per_op". The bar: at
// most one second for the 3,000-operation unit-constrained schedule, and at
// most 4x time per operation between 200 and 3,000 operations (counter
// "ratio" of BM_UnitConstrainedLinearity).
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
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"

namespace folder {

// Hand-made allocations for the benchmark (the allocation algorithms are
// not part of what is measured).
class AllocationTestAccess {
public:
  static FuAllocation make(boost::shared_ptr<const MachineComponentDatabase> database, const InputDescription& graph) {
    return FuAllocation(std::move(database), graph);
  }
};

} // namespace folder

namespace {

using namespace folder;
using Clock = std::chrono::steady_clock;

sharemill_bench::ScratchDirectory gScratchDirectory("sharemill_schedule");

using sharemill_bench::makeType;
using sharemill_bench::TableLatencies;

struct Problem {
  std::unique_ptr<InputDescription> graph;
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
  std::unique_ptr<FuAllocation> allocation;
  std::vector<const FuDescription*> units;
};

Problem makeProblem(vorsk::Context* ctx, int operations, int channels) {
  Problem p;
  p.graph = std::make_unique<InputDescription>(channels);
  std::mt19937 random(static_cast<unsigned>(operations * 10 + channels));
  const char* kinds[] = {"addBlock", "multBlock", "subBlock"};
  std::vector<Operation*> ops{p.graph->addNewOperation(makeType(ctx, "inputBlock", 0, 1), channels, "in")};
  std::vector<int> readers(1, 0);
  for (int i = 1; i < operations - 1; ++i) {
    const int inputs = 1 + static_cast<int>(random() % 2);
    Operation* op = p.graph->addNewOperation(makeType(ctx, kinds[random() % 3], inputs, 1), channels, "op");
    for (int k = 0; k < inputs; ++k) {
      const int window = std::min<int>(static_cast<int>(ops.size()), 8);
      const int src = static_cast<int>(ops.size()) - 1 - static_cast<int>(random() % window);
      p.graph->addConnection(ops[src], 0, op, k);
      ++readers[src];
    }
    ops.push_back(op);
    readers.push_back(0);
  }
  std::vector<Operation*> loose;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (!readers[i]) loose.push_back(ops[i]);
  Operation* out = p.graph->addNewOperation(makeType(ctx, "outputBlock", static_cast<int>(loose.size()), 0), channels,
                                            "out");
  for (std::size_t k = 0; k < loose.size(); ++k) p.graph->addConnection(loose[k], 0, out, static_cast<int>(k));
  // Four units per type, operations dealt round robin in list order.
  p.allocation = std::make_unique<FuAllocation>(AllocationTestAccess::make(p.database, *p.graph));
  std::map<OperationType, std::vector<FuDescription*>> units;
  std::map<OperationType, int> dealt;
  for (const Operation* op : p.graph->getOperationsConst()) {
    std::vector<FuDescription*>& list = units[op->getOpType()];
    if (list.empty())
      for (int u = 0; u < 4; ++u) {
        list.push_back(p.factory->createFuDescription(op->getOpType()));
        p.database->addFunctionalUnit(list.back());
        p.units.push_back(list.back());
      }
    p.allocation->setFuDescription(op, list[dealt[op->getOpType()]++ % 4]);
  }
  return p;
}

constexpr int kModuloLength = 1 << 20;
constexpr int kLatencyConstraint = 1 << 19;

double unconstrainedSeconds(vorsk::Context* ctx, int operations, int channels) {
  Problem p = makeProblem(ctx, operations, channels);
  TableLatencies latencies;
  const DelayInformation delays(latencies);
  const Clock::time_point t0 = Clock::now();
  std::unique_ptr<Schedule> s(
      BasicAlgorithmScheduler(*p.graph, delays, channels, kModuloLength, kLatencyConstraint).generateSchedule());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double constrainedSeconds(vorsk::Context* ctx, int operations, int channels) {
  Problem p = makeProblem(ctx, operations, channels);
  TableLatencies latencies;
  const DelayInformation delays(latencies);
  const Clock::time_point t0 = Clock::now();
  SchedulerResults r =
      FuConstrainedScheduler(*p.graph, p.units, *p.allocation, delays, kModuloLength, channels, kLatencyConstraint)
          .runScheduler();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (r.hasPassed()) delete r.getSchedule();
  return seconds;
}

template <double (*Run)(vorsk::Context*, int, int)> void BM_Schedule(benchmark::State& state) {
  vorsk::ContextMgr scope;
  const int operations = static_cast<int>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  double total = 0;
  for (auto _ : state) {
    const double seconds = Run(scope.context(), operations, channels);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["us_per_op"] = total * 1e6 / (static_cast<double>(state.iterations()) * operations);
}

void BM_Unconstrained(benchmark::State& state) { BM_Schedule<unconstrainedSeconds>(state); }
void BM_UnitConstrained(benchmark::State& state) { BM_Schedule<constrainedSeconds>(state); }

BENCHMARK(BM_Unconstrained)
    ->ArgsProduct({{50, 200, 1000, 3000}, {1, 4}})
    ->ArgNames({"ops", "channels"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitConstrained)
    ->ArgsProduct({{50, 200, 1000, 3000}, {1, 4}})
    ->ArgNames({"ops", "channels"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Time per operation of the unit-constrained schedule at 3,000 operations
// over the same at 200 operations (4 channels).
void BM_UnitConstrainedLinearity(benchmark::State& state) {
  vorsk::ContextMgr scope;
  double ratio = 0;
  for (auto _ : state) {
    double small = 0;
    for (int r = 0; r < 5; ++r) small += constrainedSeconds(scope.context(), 200, 4) / 200;
    const double large = constrainedSeconds(scope.context(), 3000, 4) / 3000;
    ratio = large / (small / 5);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_UnitConstrainedLinearity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
