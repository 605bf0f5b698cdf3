// Cost of the design graph. A design of 100,000 blocks in 100 models, each
// block with two output wires and two inputs connected to the wires of the
// block before it, is built, walked and destroyed; the same shape made of
// plain structs kept in std::maps of the same keys is the yardstick. Building
// and destroying the design should stay within 10x of the plain structs
// (counter "ratio" of BM_KitOverPlain). "bytes_per_block" is the heap in use
// with the whole graph alive, divided by the number of blocks.

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;

// Two builders lay out the same chained graph from one shared set of keys, one through the
// library's Design, Model, Block and Wire, the other as maps of raw pointers. Each graph is handed
// to its benchmark as a raw pointer that the same iteration must destroy. Two benchmarks measure
// the heap between build and walk, before destruction; the third skips the walk and times build
// plus destroy for both graphs side by side. The two builders must keep the same shape, or the
// comparison means nothing.
constexpr int kModels = 100;
constexpr int kBlocksPerModel = 1000;
constexpr int kBlocks = kModels * kBlocksPerModel;

// The names every run uses, interned once.
struct Keys {
  // A name's number is its index, so models[7] is "m7". Block names repeat in every model: 1,000
  // of them serve all 100,000 blocks.
  explicit Keys(Context* ctx) {
    for (int i = 0; i < kModels; ++i) models.emplace_back(StringValue::get("m" + std::to_string(i), ctx));
    for (int i = 0; i < kBlocksPerModel; ++i) blocks.emplace_back(StringValue::get("b" + std::to_string(i), ctx));
    wires[0] = PureValueRef(StringValue::get("w0", ctx));
    wires[1] = PureValueRef(StringValue::get("w1", ctx));
    inputs[0] = PureValueRef(NumberValue::get(0, ctx));
    inputs[1] = PureValueRef(NumberValue::get(1, ctx));
    blockType = PureValueRef(A_ADD_BLOCK.get(ctx));
  }
  std::vector<PureValueRef> models, blocks;
  PureValueRef wires[2], inputs[2], blockType;
};

std::size_t heapInUse() { return mallinfo2().uordblks; }

// ---------------------------------------------------------------- kit design

Design* buildDesign(Context* ctx, const Keys& keys) {
  Design* design = new Design(ctx);
  for (int mi = 0; mi < kModels; ++mi) {
    Model* model = Model::create(*design, keys.models[mi]);
    // Starting again from null for each model keeps a chain inside its model; the first block of
    // each gets no inputs.
    Block* previous = nullptr;
    for (int bi = 0; bi < kBlocksPerModel; ++bi) {
      Block* block = Block::create(*model, keys.blocks[bi]);
      (*block)[A_BLOCK_TYPE] = ValueRefBase<Value>(keys.blockType);
      // Both wires must exist before the next block is built, because that step dereferences the
      // getWire results without a check.
      Wire::create(*block, keys.wires[0]);
      Wire::create(*block, keys.wires[1]);
      if (previous) {
        (*block)[keys.inputs[0]] = *previous->getWire(keys.wires[0]);
        (*block)[keys.inputs[1]] = *previous->getWire(keys.wires[1]);
      }
      previous = block;
    }
  }
  return design;
}

std::size_t walkDesign(const Design& design) {
  std::size_t count = 0;
  for (const Model& model : design)
    for (const Block& block : model) {
      count += block.port_size();
      for (const Wire& wire : block) count += wire.port_size();
    }
  return count;
}

// ---------------------------------------------------------------- plain structs

struct PlainWire {
  PureValueRef name;
  // Back pointers to the blocks that read this wire; they own nothing.
  std::vector<struct PlainBlock*> consumers;
};
struct PlainBlock {
  PureValueRef name;
  std::map<PureValueRef, ValueRefBase<Value>> params;
  // Owns its wires: destroyPlain deletes them through this map.
  std::map<PureValueRef, PlainWire*> wires;
  // Borrowed pointers to wires of the previous block; deleting through this map as well would free
  // them twice.
  std::map<PureValueRef, PlainWire*> inputs;
};
struct PlainModel {
  PureValueRef name;
  std::map<PureValueRef, PlainBlock*> blocks;
};
using PlainDesign = std::map<PureValueRef, PlainModel*>;

PlainDesign* buildPlain(const Keys& keys, const PureValueRef& typeKey) {
  PlainDesign* design = new PlainDesign;
  for (int mi = 0; mi < kModels; ++mi) {
    PlainModel* model = new PlainModel{keys.models[mi], {}};
    design->emplace(model->name, model);
    PlainBlock* previous = nullptr;
    for (int bi = 0; bi < kBlocksPerModel; ++bi) {
      PlainBlock* block = new PlainBlock{keys.blocks[bi], {}, {}, {}};
      model->blocks.emplace(block->name, block);
      block->params.emplace(typeKey, ValueRefBase<Value>(keys.blockType));
      for (const PureValueRef& w : keys.wires) block->wires.emplace(w, new PlainWire{w, {}});
      if (previous) {
        for (int i = 0; i < 2; ++i) {
          // operator[] would insert a null pointer for a missing key; both names were put in when
          // the previous block was built.
          PlainWire* wire = previous->wires[keys.wires[i]];
          block->inputs.emplace(keys.inputs[i], wire);
          wire->consumers.push_back(block);
        }
      }
      previous = block;
    }
  }
  return design;
}

// Each of the 100 models has 999 connected blocks with two inputs, giving 199,800 inputs and as
// many consumer entries, so the result is 399,600.
std::size_t walkPlain(const PlainDesign& design) {
  std::size_t count = 0;
  for (const auto& [name, model] : design)
    for (const auto& [blockName, block] : model->blocks) {
      count += block->inputs.size();
      for (const auto& [wireName, wire] : block->wires) count += wire->consumers.size();
    }
  return count;
}

// The maps hold raw pointers and free only their own nodes, so deletion runs from the inside out:
// a block's wires are reachable only while the block is alive, and its blocks only while the model
// is.
void destroyPlain(PlainDesign* design) {
  for (auto& [name, model] : *design) {
    for (auto& [blockName, block] : model->blocks) {
      for (auto& [wireName, wire] : block->wires) delete wire;
      delete block;
    }
    delete model;
  }
  delete design;
}

// ---------------------------------------------------------------- benchmarks

void BM_DesignBuildConnectWalkDestroy(benchmark::State& state) {
  // Declared before the keys so that it is destroyed after them, since they refer to values made
  // in its context.
  ContextMgr scope;
  Keys keys(scope.context());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Read after the keys are made, so their storage is not charged to the graph.
    std::size_t before = heapInUse();
    Design* design = buildDesign(scope.context(), keys);
    // Overwritten on each pass, so the counter reports the last iteration.
    bytes = heapInUse() - before;
    benchmark::DoNotOptimize(walkDesign(*design));
    delete design;
  }
  state.counters["bytes_per_block"] = static_cast<double>(bytes) / kBlocks;
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_DesignBuildConnectWalkDestroy)->Unit(benchmark::kMillisecond);

void BM_PlainStructsWithMaps(benchmark::State& state) {
  ContextMgr scope;
  Keys keys(scope.context());
  PureValueRef typeKey(A_BLOCK_TYPE.get(scope.context()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::size_t before = heapInUse();
    PlainDesign* design = buildPlain(keys, typeKey);
    bytes = heapInUse() - before;
    // Using the count keeps the compiler from dropping the walk.
    benchmark::DoNotOptimize(walkPlain(*design));
    destroyPlain(design);
  }
  state.counters["bytes_per_block"] = static_cast<double>(bytes) / kBlocks;
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_PlainStructsWithMaps)->Unit(benchmark::kMillisecond);

// Both in one run, timed separately: "ratio" is the kit's time over the
// plain structs' time for building and destroying.
void BM_KitOverPlain(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ContextMgr scope;
  Keys keys(scope.context());
  PureValueRef typeKey(A_BLOCK_TYPE.get(scope.context()));
  // The braces matter: a duration left without an initializer would start with an indeterminate
  // value.
  Clock::duration kit{}, plain{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    Design* design = buildDesign(scope.context(), keys);
    delete design;
    // One reading ends the first interval and starts the second, so no time falls between them.
    Clock::time_point t1 = Clock::now();
    PlainDesign* plainDesign = buildPlain(keys, typeKey);
    destroyPlain(plainDesign);
    Clock::time_point t2 = Clock::now();
    kit += t1 - t0;
    plain += t2 - t1;
  }
  state.counters["kit_ms"] = std::chrono::duration<double, std::milli>(kit).count() / state.iterations();
  state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / state.iterations();
  // A quotient of the summed times, not a mean of per-iteration ratios: totals of 300 ms and 50 ms
  // give 6.
  state.counters["ratio"] = std::chrono::duration<double>(kit).count() / std::chrono::duration<double>(plain).count();
}
BENCHMARK(BM_KitOverPlain)->Unit(benchmark::kMillisecond);

} // namespace
