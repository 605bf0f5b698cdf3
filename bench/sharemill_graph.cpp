// Cost of building the operation graph of a flat kit model and of asking
// it for drivers. The model has N blocks: a source and N - 1 blocks with two
// inputs, block i reading block i - 1 and block i / 2, so outputs fan out
// to up to three readers. The graph is built with 4 channels
// ("ns_per_block" of BM_BuildGraph); its build time per block should stay
// within 2x between 1,000 and 10,000 blocks (counter "ratio" of
// BM_BuildLinearity). BM_LookupEveryInputChannel asks lookupFromInput for
// every channel of every input and reports lookups per second.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kit_type_handlers.h"

#include "sharemill/core/input_description.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;
using Clock = std::chrono::steady_clock;
constexpr int kChannels = 4;

using bench::PassTypes;
using bench::SourceTypes;

void registerHandlers(Context* ctx) {
  PureValueRef fixed(PureTupleValue::get(A_TYPE_SFIXED.get(ctx), NumberValue::get(16, ctx), NumberValue::get(8, ctx), ctx));
  ctx->getBlockClass(ValueRefBase<Value>(StringValue::get("benchSourceBlock", ctx)))
      ->registerOwned<TypeInferHandler2>(new SourceTypes(fixed));
  ctx->getBlockClass(ValueRefBase<Value>(StringValue::get("benchOpBlock", ctx)))
      ->registerOwned<TypeInferHandler2>(new PassTypes());
}

struct Graph {
  std::unique_ptr<Design> design;
  Model* model = nullptr;
  std::unique_ptr<folder::InputDescription> graph;
  double buildSeconds = 0;
};

Graph build(Context* ctx, int blocks) {
  Graph g;
  g.design = std::make_unique<Design>(ctx);
  g.model = Model::create(*g.design, "flat");
  const PureValueRef typeKey(A_BLOCK_TYPE.get(ctx));
  const ValueRefBase<Value> sourceType = StringValue::get("benchSourceBlock", ctx);
  const ValueRefBase<Value> opType = StringValue::get("benchOpBlock", ctx);
  const PureValueRef wireName(StringValue::get("out", ctx));
  const PureValueRef portA(StringValue::get("a", ctx));
  const PureValueRef portB(StringValue::get("b", ctx));
  std::vector<Wire*> wires;
  char name[32];
  for (int i = 0; i < blocks; ++i) {
    std::snprintf(name, sizeof name, "b%07d", i);
    Block* block = Block::create(*g.model, name);
    block->setParam(typeKey, i == 0 ? sourceType : opType);
    if (i > 0) {
      block->setParam(portA, *wires[i - 1]);
      block->setParam(portB, *wires[i / 2]);
    }
    wires.push_back(Wire::create(*block, wireName));
  }
  PassScheduler scheduler;
  scheduler.requirePass(GlobalTypePass::sName);
  PassResults results = scheduler.apply(*g.design);
  GlobalTypePass* types = results.getPass<GlobalTypePass>();
  types->getType(*wires.back());  // infers the whole model before the clock starts
  const Clock::time_point t0 = Clock::now();
  g.graph.reset(folder::InputDescription::newFromVORSK(*g.model, {}, kChannels, *types, DomainAnalysisInfo(), nullptr));
  g.buildSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return g;
}

void BM_BuildGraph(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  const int blocks = static_cast<int>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    Graph g = build(scope.context(), blocks);
    state.SetIterationTime(g.buildSeconds);
    total += g.buildSeconds;
  }
  state.counters["ns_per_block"] = total * 1e9 / (static_cast<double>(state.iterations()) * blocks);
}
BENCHMARK(BM_BuildGraph)->Arg(1000)->Arg(10000)->ArgName("blocks")->UseManualTime()->Unit(benchmark::kMillisecond);

// Build time per block at 10,000 blocks over the same at 1,000 blocks.
void BM_BuildLinearity(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  double ratio = 0;
  for (auto _ : state) {
    double small = 0, large = 0;
    for (int r = 0; r < 5; ++r) small += build(scope.context(), 1000).buildSeconds / 1000;
    for (int r = 0; r < 2; ++r) large += build(scope.context(), 10000).buildSeconds / 10000;
    ratio = (large / 2) / (small / 5);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_BuildLinearity)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LookupEveryInputChannel(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  Graph g = build(scope.context(), 10000);
  const std::vector<const folder::Operation*> ops = g.graph->getOperationsConst();
  std::int64_t lookups = 0;
  for (auto _ : state) {
    for (const folder::Operation* op : ops)
      for (int in = 0; in < op->numInputs(); ++in)
        for (int ch = 0; ch < op->getNumChannels(); ++ch) {
          benchmark::DoNotOptimize(op->getDriver(in, ch));
          ++lookups;
        }
  }
  state.counters["lookups_per_second"] = benchmark::Counter(static_cast<double>(lookups), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LookupEveryInputChannel)->Unit(benchmark::kMillisecond);

} // namespace
