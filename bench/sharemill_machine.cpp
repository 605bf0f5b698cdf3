// Machine generation time against graph size. Seeded operation graphs of
// 100 and 1,000 operations (an input with its valid output, ten layers of
// operations of three kinds, each reading one or two operations of the
// layer before, an output reading every operation nothing else reads) go
// through the folding core
// without measurement (basic schedule, unit and storage allocation, machine
// inference); then the system generator builds the folded model and the
// machine programmer fills its ROMs. BM_Machine reports the time of each in
// microseconds per operation ("generate_us", "program_us", "total_us") and
// the numbers of ROMs and blocks; BM_MachineGrowth gives the total time per
// operation at 1,000 operations over that at 100 ("ratio").
//
// The solver writes its output to two files of the current directory, so
// the program works in a scratch directory of its own.

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/machine_programmer.h"
#include "sharemill/core/scheduler.h"
#include "sharemill/core/storage_allocator.h"
#include "sharemill/backend/system_generator.h"
#include "sharemill_bench.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"

namespace {

using namespace folder;
using Clock = std::chrono::steady_clock;

sharemill_bench::ScratchDirectory gScratchDirectory("sharemill_machine");

using sharemill_bench::makeType;
using sharemill_bench::TableLatencies;

// The input block's type: a valid output (the program counter's start)
// and a 16-bit data output.
OperationType inputType(vorsk::Context* ctx) {
  return OperationType(vorsk::PureValueRef(vorsk::A_INPUT_BLOCK), {}, {},
                       {vorsk::PureValueRef(vorsk::A_WIRE_VALID), vorsk::NumberValue::get(1, ctx)}, {},
                       {vorsk::NumTypeSpec::ufixed(1, 0).toValue(ctx), vorsk::NumTypeSpec::ufixed(16, 0).toValue(ctx)});
}

// Ten layers of operations, each reading one or two operations of the
// layer before: the depth, and with it the program length and the size of
// every ROM, is the same at every graph size.
std::unique_ptr<InputDescription> makeGraph(vorsk::Context* ctx, int operations) {
  auto graph = std::make_unique<InputDescription>(1);
  std::mt19937 random(static_cast<unsigned>(operations));
  const char* kinds[] = {"addBlock", "multBlock", "subBlock"};
  constexpr int kLayers = 10;
  const int width = std::max(1, (operations - 2) / kLayers);
  Operation* in = graph->addNewOperation(inputType(ctx), 1, "in");
  std::vector<std::pair<Operation*, int>> previous{{in, 1}};
  std::vector<std::pair<Operation*, int>> loose;
  std::vector<int> readers(1, 0);
  for (int layer = 0; layer < kLayers; ++layer) {
    std::vector<std::pair<Operation*, int>> current;
    std::vector<int> currentReaders;
    for (int i = 0; i < width; ++i) {
      const int inputs = 1 + static_cast<int>(random() % 2);
      Operation* op = graph->addNewOperation(makeType(ctx, kinds[random() % 3], inputs, 1), 1, "op");
      for (int k = 0; k < inputs; ++k) {
        const std::size_t src = random() % previous.size();
        graph->addConnection(previous[src].first, previous[src].second, op, k);
        ++readers[src];
      }
      current.push_back({op, 0});
      currentReaders.push_back(0);
    }
    for (std::size_t i = 0; i < previous.size(); ++i)
      if (!readers[i] && previous[i].first != in) loose.push_back(previous[i]);
    previous = current;
    readers = currentReaders;
  }
  for (const auto& last : previous) loose.push_back(last);
  Operation* out = graph->addNewOperation(makeType(ctx, "outputBlock", static_cast<int>(loose.size()), 0), 1, "out");
  for (std::size_t k = 0; k < loose.size(); ++k) graph->addConnection(loose[k].first, loose[k].second, out, static_cast<int>(k));
  return graph;
}

struct Timings {
  double generate = 0, program = 0;
  double roms = 0, blocks = 0;
  double total() const { return generate + program; }
};

constexpr int kFoldingFactor = 16;

Timings buildMachine(vorsk::Context* ctx, int operations) {
  const std::unique_ptr<InputDescription> graph = makeGraph(ctx, operations);
  TableLatencies latencies;
  const DelayInformation delays(latencies);
  const std::unique_ptr<Schedule> schedule(
      BasicAlgorithmScheduler(*graph, delays, 1, 1 << 20, 1 << 19).generateSchedule());
  auto factory = MachineComponentFactory::createFactory();
  auto database = MachineComponentDatabase::createDatabase();
  const FuResourceRequirements requirements =
      FuAllocation::calculateMinimalResourceRequirements(1 << 19, kFoldingFactor, 1, *graph);
  const FuAllocation units =
      FuAllocation::generateComponentsAndAllocation(schedule.get(), requirements, factory, database, *graph);
  const StorageTypeAllocation kinds = determineStorageTypes(*graph, *schedule, units);
  const StorageAllocation storage =
      StorageAllocator::generateAndAllocateStorage(factory, database, *graph, units, kinds, *schedule);
  const std::unique_ptr<MachineDescription> machine(MachineDescription::inferBasicMachineDescription(
      factory, database, *graph, *schedule, units, storage, schedule->getProgramLength(), false));

  vorsk::Design design(ctx);
  Timings t;
  auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  Clock::time_point t0 = Clock::now();
  const std::unique_ptr<MachineImplementation> implementation(
      SystemGenerator("folded", *machine, delays, schedule->getProgramLength(), 1, false).generate(design));
  t.generate = seconds(t0);
  t0 = Clock::now();
  MachineProgrammer programmer(*graph, *schedule, units, storage, *implementation);
  programmer.programMachine();
  t.program = seconds(t0);
  t.roms = static_cast<double>(implementation->getRoms().size());
  for (const vorsk::Block& b : implementation->getModel()) {
    (void)b;
    t.blocks += 1;
  }
  return t;
}

void BM_Machine(benchmark::State& state) {
  vorsk::ContextMgr scope;
  const int operations = static_cast<int>(state.range(0));
  Timings sum;
  for (auto _ : state) {
    const Timings t = buildMachine(scope.context(), operations);
    state.SetIterationTime(t.total());
    sum.generate += t.generate;
    sum.program += t.program;
    sum.roms = t.roms;
    sum.blocks = t.blocks;
  }
  const double perOperation = 1e6 / (static_cast<double>(state.iterations()) * operations);
  state.counters["generate_us"] = sum.generate * perOperation;
  state.counters["program_us"] = sum.program * perOperation;
  state.counters["total_us"] = sum.total() * perOperation;
  state.counters["roms"] = sum.roms;
  state.counters["blocks"] = sum.blocks;
}
BENCHMARK(BM_Machine)->Arg(100)->Arg(1000)->ArgNames({"ops"})->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MachineGrowth(benchmark::State& state) {
  vorsk::ContextMgr scope;
  double ratio = 0;
  for (auto _ : state) {
    const Timings small = buildMachine(scope.context(), 100);
    const Timings large = buildMachine(scope.context(), 1000);
    ratio = (large.total() / 1000) / (small.total() / 100);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_MachineGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
