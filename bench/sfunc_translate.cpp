// Time per node of translating block trees into kit designs
// (TSubSystemBlock::AddModelToHierarchy), for trees of 2,000 and 20,000
// primitive nodes of two shapes: a chain of adders in one scheduled
// subsystem, and a flat fan of subsystems of ten adders each; beside the
// time of building the same designs directly with the kit's calls (models,
// blocks, wires, type pins, connections) in the same run. Goal: the time
// per node grows by less than 1.5 times from 2,000 to 20,000 nodes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace {

// Builds one block tree per benchmark run, then in each iteration translates it into a fresh
// design and builds the matching design directly, timing the two apart. The tree is set up before
// the loop, so its construction stays out of both times. The direct builder repeats the tree's
// names, shape and port type by hand, so a change to the tree has to be made there too or the
// ratio compares different work.
constexpr int kFan = 10;

// Gives a port the signed 18-bit type with 8 fraction bits, the same as sfixed(10, 8) in
// buildDirectly: 10 + 8 = 18.
void typed(TPort* p) {
  p->m_bitWidth = 18;
  p->m_fracWidth = 8;
  p->m_signed = true;
}

// An adder fed by the previous adder's output (the first by nothing).
TPrimBlock* adder(TSubSystemBlock* sys, CControl* c, int i, TPrimBlock* previous) {
  const std::string name = "add" + std::to_string(i);
  const std::string path = sys->m_path + "/" + name;
  TPrimBlock* a = TPrimCreator::CreateTPrimBlock(name.c_str(), c, path.c_str(), "Add", sys);
  sys->AddBlock(a);
  for (int k = 0; k < 2; ++k) {
    TPort* in = a->addInputPort("");
    typed(in);
    if (previous) {
      TPort* out = previous->m_outputs[0];
      // The net is made on first use: input 0 creates it and input 1 finds it, so a driven output
      // ends with one net and two sinks.
      if (!out->m_net) out->m_net = new PortNet(out);
      out->m_net->sinks.push_back(in);
      in->m_net = out->m_net;
    }
  }
  typed(a->addOutputPort(""));
  return a;
}

// The destructor body runs before the members are destroyed, so the blocks, which were built with
// the control's pointer, go while it still exists.
struct Tree {
  std::unique_ptr<CControl> control = std::make_unique<CControl>(
      new CModelOptions(false), "top/Control", false, false, 32, 32, "", false, 0, 0, 0, 0, false, false, false, -1.0, -1.0);
  TSubSystemBlock* top = nullptr;
  ~Tree() { mqx::sfunc::deleteBlockTree(top); }
};

std::unique_ptr<Tree> makeTree(int nodes, bool chain) {
  auto t = std::make_unique<Tree>();
  t->top = new TSubSystemBlock("top", t->control.get(), "top", nullptr, false, 0, nullptr);
  // The fan needs a multiple of kFan: 2,000 nodes give 200 subsystems of 10, but 2,005 would also
  // give 200 while the per-node figures divide by 2,005.
  const int systems = chain ? 1 : nodes / kFan;
  const int perSystem = chain ? nodes : kFan;
  for (int s = 0; s < systems; ++s) {
    const std::string name = "s" + std::to_string(s);
    auto* sys = new TSubSystemBlock(name.c_str(), t->control.get(), ("top/" + name).c_str(), t->top, false, 0, nullptr);
    t->top->AddBlock(sys);
    sys->setSynthesisStyle(1);
    // Starts afresh in each subsystem, so no net crosses a subsystem boundary.
    TPrimBlock* previous = nullptr;
    for (int i = 0; i < perSystem; ++i) previous = adder(sys, t->control.get(), i, previous);
  }
  return t;
}

// The same design through the kit's own calls.
void buildDirectly(vorsk::Design& d, int nodes, bool chain) {
  using namespace vorsk;
  Context* ctx = d.getContext();
  // Made once and shared by the type pins of all adders.
  const PureValueRef type = NumTypeSpec::sfixed(10, 8).toValue(ctx);
  Model* top = Model::create(d, "top");
  const int systems = chain ? 1 : nodes / kFan;
  const int perSystem = chain ? nodes : kFan;
  for (int s = 0; s < systems; ++s) {
    const std::string name = "s" + std::to_string(s);
    Model* m = Model::create(d, "top/" + name);
    m->setParam(A_SIMULINK_PATH.get(ctx), StringValue::get("top/" + name, ctx));
    Block* mb = Block::create(*top, name);
    mb->setParam(A_BLOCK_TYPE.get(ctx), A_MODEL_BLOCK.get(ctx));
    // Ties the block in the top model to the model that holds the adders, giving the same two
    // levels as the tree.
    mb->setParam(A_MODEL_NODE.get(ctx), *m);
    Wire* previous = nullptr;
    for (int i = 0; i < perSystem; ++i) {
      const std::string bn = "add" + std::to_string(i);
      Block* b = Block::create(*m, bn);
      b->setParam(A_BLOCK_TYPE.get(ctx), A_ADD_BLOCK.get(ctx));
      b->setParam(A_SIMULINK_PATH.get(ctx), StringValue::get("top/" + name + "/" + bn, ctx));
      if (previous) {
        // Both inputs read the same wire, as in adder(); the first adder of a model gets neither.
        b->setParam(NumberValue::get(0, ctx), *previous);
        b->setParam(NumberValue::get(1, ctx), *previous);
      }
      Wire* w = Wire::create(*b, A_PRIM_WIRE_OUT.get(ctx));
      // The tuple key keeps the pin's name distinct from the adder's plain string name.
      Block* pin = Block::create(*m, PureTupleValue::get({StringValue::get("pin", ctx), StringValue::get(bn, ctx),
                                                           A_PRIM_WIRE_OUT.get(ctx)},
                                                          ctx));
      pin->setParam(A_BLOCK_TYPE.get(ctx), A_TYPE_PIN_BLOCK.get(ctx));
      pin->setParam(A_TYPE_PIN_TYPE.get(ctx), type);
      pin->setParam(NumberValue::get(0, ctx), *w);
      previous = w;
    }
  }
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void translate(benchmark::State& state, bool chain) {
  const int nodes = static_cast<int>(state.range(0));
  vorsk::ContextMgr scope;
  auto tree = makeTree(nodes, chain);
  double ours = 0, kit = 0;
  for (auto _ : state) {
    {
      // Declared before the clock starts and destroyed after it is read, so neither the setup nor
      // the teardown of the design is counted.
      vorsk::Design d(scope.context());
      const auto t0 = std::chrono::steady_clock::now();
      tree->top->AddModelToHierarchy(d);
      ours += seconds(std::chrono::steady_clock::now() - t0);
    }
    {
      vorsk::Design d(scope.context());
      const auto t0 = std::chrono::steady_clock::now();
      buildDirectly(d, nodes, chain);
      kit += seconds(std::chrono::steady_clock::now() - t0);
    }
  }
  // Counts adders only, not subsystems: 50 iterations of 20,000 nodes give 1,000,000, so 2 seconds
  // in total become 2 microseconds per node.
  const double n = static_cast<double>(state.iterations()) * nodes;
  state.counters["translate_us_per_node"] = ours / n * 1e6;
  state.counters["kit_calls_us_per_node"] = kit / n * 1e6;
  state.counters["ratio"] = ours / kit;
}

void BM_TranslateChain(benchmark::State& state) { translate(state, true); }
void BM_TranslateFan(benchmark::State& state) { translate(state, false); }
// The minimum time applies to the whole loop, both builds and their teardown included, so the
// counters are the figures to read.
BENCHMARK(BM_TranslateChain)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_TranslateFan)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
