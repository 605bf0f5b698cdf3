// Core models from kit models.
//
// BM_KitGeneration: a seeded single-model design of 10,000 primitive blocks
// (adders, subtractors, multipliers, converting casts back to moderate
// widths, comparisons feeding multiplexers, bitwise logic, bit selects,
// constants and feed-forward delays), typed by the kit's type inference
// beforehand; the time is the translation into a core model and its Make
// at 300 MHz. The bar: at most two seconds.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_common/kit_generator.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/netlist.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace {

// A target that KitDesign meets to within one block, because a step of its loop can add several
// blocks at once; the "blocks" counter reports the number really made.
constexpr int kBlocks = 10000;

// Builds the whole design in its constructor. The members are initialized in the order declared,
// and each needs the one before: ctx comes from scope, design from ctx. They are destroyed in
// reverse, so design goes while its context still exists. Reordering them breaks both.
struct KitDesign {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design design{ctx};
  vorsk::Model* model = nullptr;
  int blocks = 0;

  vorsk::PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  // Every block has to be made through here, since the loop in the constructor ends on the count
  // kept in blocks.
  vorsk::Block* block(const std::string& name, const vorsk::StaticString& type) {
    vorsk::Block* b = vorsk::Block::create(*model, name);
    b->setParam(key(vorsk::A_BLOCK_TYPE), key(type));
    ++blocks;
    return b;
  }
  vorsk::Wire* out(vorsk::Block* b) { return vorsk::Wire::create(*b, key(vorsk::A_PRIM_WIRE_OUT)); }
  // A connection is a parameter of the receiving block: the port number is the key and the driving
  // wire the value. The overload below does the same for ports that have a name, such as the
  // multiplexer's select.
  void connect(vorsk::Wire* w, vorsk::Block* b, int port) {
    b->setParam(vorsk::PureValueRef(vorsk::NumberValue::get(port, ctx)), *w);
  }
  void connect(vorsk::Wire* w, vorsk::Block* b, const vorsk::StaticString& port) { b->setParam(key(port), *w); }

  KitDesign() {
    model = vorsk::Model::create(design, "bench");
    model->setParam(key(vorsk::A_SYNTH_OUTPUT_MODE), key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT));
    model->setParam(key(vorsk::A_SYNTH_CLOCK_FREQ), vorsk::NumberValue::get(300.0, ctx));
    std::mt19937 random(17);
    vorsk::Block* in = block("in", vorsk::A_INPUT_BLOCK);
    std::vector<vorsk::Wire*> pool;
    for (int i = 0; i < 8; ++i) {
      vorsk::Wire* w = vorsk::Wire::create(*in, vorsk::StringValue::get("x" + std::to_string(i), ctx));
      // The pin block gives the input wire its type: signed for odd i, unsigned for even i. It
      // feeds nothing further; the pool takes the input wire w itself.
      vorsk::Block* pin = block("pin" + std::to_string(i), vorsk::A_TYPE_PIN_BLOCK);
      pin->setParam(key(vorsk::A_TYPE_PIN_TYPE),
                    (i % 2 ? vorsk::NumTypeSpec::sfixed(10, 6) : vorsk::NumTypeSpec::ufixed(12, 2)).toValue(ctx));
      connect(w, pin, 0);
      pool.push_back(w);
    }
    // Draws one of the 40 newest wires, or of all of them while there are fewer: with the first 8
    // inputs the index runs from 7 down to 0. As only finished wires are in the pool, no block can
    // feed itself and the design has no loops, while the short window makes it deep.
    auto pick = [&] {
      const std::size_t span = std::min<std::size_t>(pool.size(), 40);
      return pool[pool.size() - 1 - random() % span];
    };
    // Brings a result back to one fixed type, so that widths can't add up from block to block
    // along the chain. It counts as a block of its own, and is used at most once per n, which
    // keeps the "cut" names distinct.
    auto narrow = [&](vorsk::Wire* w, int n) {
      vorsk::Block* cast = block("cut" + std::to_string(n), vorsk::A_CAST_BLOCK);
      cast->setParam(key(vorsk::A_CAST_OUTPUT_TYPE), vorsk::NumTypeSpec::sfixed(12, 6).toValue(ctx));
      connect(w, cast, 0);
      return out(cast);
    };
    // The count starts at 9 (the input block and 8 pins) and a step adds one to three blocks, so
    // the loop ends at 9,998 to 10,000; the output block then makes it 9,999 to 10,001.
    for (int n = 0; blocks < kBlocks - 2; ++n) {
      const std::string name = "b" + std::to_string(n);
      vorsk::Wire* result = nullptr;
      switch (random() % 9) {
      case 0:
      case 1: {
        vorsk::Block* b = block(name, vorsk::A_ADD_BLOCK);
        connect(pick(), b, 0);
        connect(pick(), b, 1);
        result = narrow(out(b), n);
        break;
      }
      case 2: {
        vorsk::Block* b = block(name, vorsk::A_SUB_BLOCK);
        connect(pick(), b, 0);
        connect(pick(), b, 1);
        result = narrow(out(b), n);
        break;
      }
      case 3: {
        vorsk::Block* b = block(name, vorsk::A_MULT_BLOCK);
        connect(pick(), b, 0);
        connect(pick(), b, 1);
        result = narrow(out(b), n);
        break;
      }
      // The largest step, with three blocks: the comparison, the multiplexer it selects, and the
      // cast.
      case 4: {
        vorsk::Block* lt = block(name + "lt", vorsk::A_CMP_LT_BLOCK);
        connect(pick(), lt, 0);
        connect(pick(), lt, 1);
        vorsk::Block* mux = block(name, vorsk::A_MUX_BLOCK);
        connect(pick(), mux, 0);
        connect(pick(), mux, 1);
        connect(out(lt), mux, vorsk::A_MUX_PORT_SELECT);
        result = narrow(out(mux), n);
        break;
      }
      case 5: {
        vorsk::Block* b = block(name, random() % 2 ? vorsk::A_XOR_BLOCK : vorsk::A_AND_BLOCK);
        connect(pick(), b, 0);
        connect(pick(), b, 1);
        result = narrow(out(b), n);
        break;
      }
      case 6: {
        vorsk::Block* b = block(name, vorsk::A_BIT_SELECT_BLOCK);
        b->setParam(key(vorsk::A_BIT_SELECT_BIT_OFFSET), vorsk::NumberValue::get(2, ctx));
        connect(pick(), b, 0);
        result = out(b);
        break;
      }
      case 7: {
        vorsk::Block* b = block(name, vorsk::A_DELAY_BLOCK);
        b->setParam(key(vorsk::A_DELAY_LENGTH), vorsk::NumberValue::get(1 + static_cast<int>(random() % 2), ctx));
        connect(pick(), b, 0);
        result = out(b);
        break;
      }
      // Only the value 8 gets here. The cast to int comes before the subtraction because the
      // generator's numbers are unsigned: 0 must give -500, not wrap around. The range is -500 to
      // 499.
      default: {
        vorsk::Block* b = block(name, vorsk::A_CONST_BLOCK);
        b->setParam(key(vorsk::A_CONST_VALUE), vorsk::NumberValue::get(static_cast<int>(random() % 1000) - 500, ctx));
        result = out(b);
        break;
      }
      }
      pool.push_back(result);
    }
    vorsk::Block* outBlock = block("out", vorsk::A_OUTPUT_BLOCK);
    // Takes every third wire from the end, back to the 46th from last (k = 15: 1 + 45), so the
    // pool must hold at least 46 wires; thousands of steps see to that.
    for (int k = 0; k < 16; ++k)
      outBlock->setParam(vorsk::StringValue::get("q" + std::to_string(k), ctx), *pool[pool.size() - 1 - 3 * k]);
  }
};

void BM_KitGeneration(benchmark::State& state) {
  // The design and its analyses are made once and shared by all iterations; only the translation
  // is repeated.
  KitDesign kit;
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(kit.design);
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  const vorsk::DomainAnalysisInfo domains = vorsk::DomainInference::inferDomains(kit.design);
  // Type inference runs before the clock starts.
  for (const vorsk::Block& b : *kit.model)
    for (const vorsk::Wire& w : b) types->getType(w);
  int latency = 0;
  std::size_t units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a fresh context, made and destroyed with the clock stopped, so no core
    // model from an earlier iteration is in its database and the teardown isn't measured.
    auto context = std::make_unique<vorsk::CModelGenContext>();
    state.ResumeTiming();
    const int index = mqx::generateKitModel(*context, *types, domains, *kit.model, {});
    state.PauseTiming();
    // The core model is looked up in the context's database, so its figures are read before
    // context.reset(). The counters show those of the last iteration.
    CModel* core = context->database().at(index);
    latency = core->inputToOutputLatency(true);
    units = core->GetFuncUnits().size();
    context.reset();
    state.ResumeTiming();
  }
  state.counters["blocks"] = kit.blocks;
  state.counters["latency"] = latency;
  state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_KitGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
