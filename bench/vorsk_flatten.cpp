// Cost of flattening and of the duplicate-name rule. A root model holding N
// instances of a 20-block model (a chain of blocks between the model's input
// and output, each instance fed by the one before) is flattened with
// FlattenEverythingPass; counter "ns_per_lifted_block" is the time per copied
// block. Adding N blocks of one name to one model gives them the names
// (dupName n name); counter "ns_per_added_block" is the time per block. Both
// per-block times should stay within 2x between 1,000 and 10,000 (counter
// "ratio" of the linearity benchmarks, large over small).

#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;
using Clock = std::chrono::steady_clock;

constexpr int kModelBlocks = 20;

// A design whose root holds the instances.
Design* buildDesign(Context* ctx, int instances) {
  const PureValueRef typeKey(A_BLOCK_TYPE.get(ctx));
  const PureValueRef in(StringValue::get("in", ctx));
  const PureValueRef out(StringValue::get("out", ctx));
  Design* design = new Design(ctx);
  Model* sub = Model::create(*design, "sub");
  Block* input = Block::create(*sub, "input");
  input->setParam(typeKey, ValueRefBase<Value>(A_INPUT_BLOCK.get(ctx)));
  Wire* previous = Wire::create(*input, in);
  for (int i = 0; i < kModelBlocks; ++i) {
    Block* block = Block::create(*sub, "b" + std::to_string(i));
    block->setParam(typeKey, ValueRefBase<Value>(A_ADD_BLOCK.get(ctx)));
    block->setParam(in, *previous);
    previous = Wire::create(*block, out);
  }
  Block* output = Block::create(*sub, "output");
  output->setParam(typeKey, ValueRefBase<Value>(A_OUTPUT_BLOCK.get(ctx)));
  output->setParam(out, *previous);

  Model* root = Model::create(*design, "root");
  Block* source = Block::create(*root, "source");
  previous = Wire::create(*source, out);
  for (int i = 0; i < instances; ++i) {
    Block* instance = Block::create(*root, "i" + std::to_string(i));
    instance->setParam(typeKey, ValueRefBase<Value>(A_MODEL_BLOCK.get(ctx)));
    instance->setParam(A_MODEL_NODE.get(ctx), *sub);
    instance->setParam(in, *previous);
    previous = Wire::create(*instance, out);
  }
  return design;
}

// Seconds per lifted block of one flattening of a new design.
double flattenOnce(Context* ctx, int instances) {
  Design* design = buildDesign(ctx, instances);
  const Clock::time_point t0 = Clock::now();
  {
    PassScheduler scheduler;
    scheduler.addPass(FlattenEverythingPass::sName);
    scheduler.apply(*design);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::size_t expected = static_cast<std::size_t>(instances) * kModelBlocks + 1;
  if (design->getModel(StringValue::get("root", ctx))->size() != expected)
    std::fprintf(stderr, "the root was not flattened\n");
  delete design;
  return seconds / (static_cast<double>(instances) * kModelBlocks);
}

// Seconds per block of adding that many blocks of one name to one model.
double addOnce(Context* ctx, int blocks) {
  Design design(ctx);
  Model* model = Model::create(design, "m");
  const PureValueRef name(StringValue::get("same", ctx));
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < blocks; ++i) Block::create(*model, name);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return seconds / blocks;
}

void BM_Flatten(benchmark::State& state) {
  ContextMgr scope;
  const int instances = static_cast<int>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const double perBlock = flattenOnce(scope.context(), instances);
    state.SetIterationTime(perBlock * instances * kModelBlocks);
    total += perBlock;
  }
  state.counters["ns_per_lifted_block"] = total * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Flatten)->Arg(1000)->Arg(10000)->ArgName("instances")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AddSameName(benchmark::State& state) {
  ContextMgr scope;
  const int blocks = static_cast<int>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const double perBlock = addOnce(scope.context(), blocks);
    state.SetIterationTime(perBlock * blocks);
    total += perBlock;
  }
  state.counters["ns_per_added_block"] = total * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AddSameName)->Arg(1000)->Arg(10000)->ArgName("blocks")->UseManualTime()->Unit(benchmark::kMillisecond);

// Per-block time at 10,000 over per-block time at 1,000.
void BM_FlattenLinearity(benchmark::State& state) {
  ContextMgr scope;
  double small = 0, large = 0;
  for (auto _ : state) {
    small += flattenOnce(scope.context(), 1000);
    large += flattenOnce(scope.context(), 10000);
  }
  state.counters["ratio"] = large / small;
}
BENCHMARK(BM_FlattenLinearity)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AddSameNameLinearity(benchmark::State& state) {
  ContextMgr scope;
  double small = 0, large = 0;
  for (auto _ : state) {
    small += addOnce(scope.context(), 1000);
    large += addOnce(scope.context(), 10000);
  }
  state.counters["ratio"] = large / small;
}
BENCHMARK(BM_AddSameNameLinearity)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
