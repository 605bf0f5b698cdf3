// Cost of type inference. A chain design, one model of N blocks in which a
// source types its wire and every other block passes the type of its one
// input port on to its one wire, is inferred through GlobalTypePass (the
// first query infers the whole model) and then every port is queried.
// Inference is linear: its time per block ("ns_per_block" of BM_InferChain)
// should stay within 2x between 10,000 and 100,000 blocks (counter "ratio"
// of BM_InferLinearity). BM_QueryEveryPort reports queries per second after
// inference. With "reversed" names the first sweep meets the blocks against
// the data flow, so every block is visited twice.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kit_type_handlers.h"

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

using bench::PassTypes;
using bench::SourceTypes;

struct Chain {
  Design* design = nullptr;
  Model* model = nullptr;
  std::vector<const Port*> ports;
};

Chain buildChain(Context* ctx, int blocks, bool reversed) {
  PureValueRef sourceType(StringValue::get("benchSourceBlock", ctx));
  PureValueRef passType(StringValue::get("benchPassBlock", ctx));
  PureValueRef typeKey(A_BLOCK_TYPE.get(ctx));
  PureValueRef wireName(StringValue::get("out", ctx));
  PureValueRef portName(StringValue::get("in", ctx));
  Chain chain;
  chain.design = new Design(ctx);
  chain.model = Model::create(*chain.design, "chain");
  Wire* previous = nullptr;
  char name[32];
  for (int i = 0; i < blocks; ++i) {
    std::snprintf(name, sizeof name, "b%07d", reversed ? blocks - 1 - i : i);
    Block* block = Block::create(*chain.model, name);
    block->setParam(typeKey, ValueRefBase<Value>(i == 0 ? sourceType : passType));
    if (previous) {
      block->setParam(portName, *previous);
      chain.ports.push_back(block->getPort(portName));
    }
    previous = Wire::create(*block, wireName);
  }
  return chain;
}

void registerHandlers(Context* ctx) {
  PureValueRef fixed(PureTupleValue::get(A_TYPE_SFIXED.get(ctx), NumberValue::get(16, ctx), NumberValue::get(8, ctx), ctx));
  ctx->getBlockClass(ValueRefBase<Value>(StringValue::get("benchSourceBlock", ctx)))
      ->registerOwned<TypeInferHandler2>(new SourceTypes(fixed));
  ctx->getBlockClass(ValueRefBase<Value>(StringValue::get("benchPassBlock", ctx)))
      ->registerOwned<TypeInferHandler2>(new PassTypes());
}

PassResults typeResults(Design& design) {
  PassScheduler scheduler;
  scheduler.requirePass(GlobalTypePass::sName);
  return scheduler.apply(design);
}

// Seconds that the first query (the whole inference) takes on a new chain.
double inferOnce(Context* ctx, int blocks, bool reversed) {
  Chain chain = buildChain(ctx, blocks, reversed);
  double seconds = 0;
  {
    PassResults results = typeResults(*chain.design);
    GlobalTypePass* types = results.getPass<GlobalTypePass>();
    Clock::time_point t0 = Clock::now();
    PureValueRef last = types->getType(chain.ports.back());
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!last.valid()) std::fprintf(stderr, "the chain was not typed\n");
  }
  delete chain.design;
  return seconds;
}

void BM_InferChain(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  const int blocks = static_cast<int>(state.range(0));
  const bool reversed = state.range(1) != 0;
  double total = 0;
  for (auto _ : state) {
    const double seconds = inferOnce(scope.context(), blocks, reversed);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["ns_per_block"] = total * 1e9 / (static_cast<double>(state.iterations()) * blocks);
}
BENCHMARK(BM_InferChain)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"blocks", "reversed"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Time per block at 100,000 blocks over time per block at 10,000 blocks.
void BM_InferLinearity(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  double small = 0, large = 0;  // seconds per block, summed over the iterations
  for (auto _ : state) {
    double seconds = 0;
    for (int i = 0; i < 10; ++i) seconds += inferOnce(scope.context(), 10000, false);
    small += seconds / (10 * 10000);
    large += inferOnce(scope.context(), 100000, false) / 100000;
  }
  state.counters["ratio"] = large / small;
}
BENCHMARK(BM_InferLinearity)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QueryEveryPort(benchmark::State& state) {
  ContextMgr scope;
  registerHandlers(scope.context());
  const int blocks = static_cast<int>(state.range(0));
  Chain chain = buildChain(scope.context(), blocks, false);
  {
    PassResults results = typeResults(*chain.design);
    GlobalTypePass* types = results.getPass<GlobalTypePass>();
    types->getType(chain.ports.front());
    for (auto _ : state)
      for (const Port* port : chain.ports) benchmark::DoNotOptimize(types->getType(port));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chain.ports.size()));
  }
  delete chain.design;
}
BENCHMARK(BM_QueryEveryPort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
