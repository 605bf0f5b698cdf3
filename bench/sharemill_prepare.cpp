// Cost of the folding preparation of a marked channel subsystem of N
// primitive blocks: adders, subtractors, multipliers, comparisons and
// delays of mixed fixed-point types, each block reading the previous block
// and the block at half its index.
//
// BM_Prepare times SharemillPreparation::doPreProcessing ("ns_per_block").
// BM_PrepareStages runs the same schedule pass by pass (each pass in a
// scheduler of its own, with the prerequisites it declares) and reports the
// share of the whole taken by the widening, the lifting and the mapping
// ("widening_share", "lifting_share", "mapping_share"). The time per block
// should stay within 2x between 1,000 and 10,000 blocks.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "mqx_common/modelgen_passes.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill_bench.h"
#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;
using Clock = std::chrono::steady_clock;

using sharemill_bench::newBlock;
using sharemill_bench::num;
using sharemill_bench::str;
using sharemill_bench::typedInput;

// The marked model "m" with its channel frame around n primitive blocks.
void buildSubsystem(Design& design, int n) {
  Context* ctx = design.getContext();
  Model* m = Model::create(design, str("m", ctx));
  m->setParam(A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD.get(ctx), A_TRUE.get(ctx));
  // A generation root: the dead-model removal keeps it.
  m->setParam(A_SYNTH_OUTPUT_MODE.get(ctx), A_SYNTH_OUTPUT_HDL_ROOT.get(ctx));
  Block* in = newBlock(*m, "inBlock", A_INPUT_BLOCK);
  Block* chIn = newBlock(*m, "chIn", A_CHANNEL_IN_BLOCK);
  (*chIn)[A_PORT_VALID.get(ctx)] = *typedInput(*m, *in, "valid", NumTypeSpec::ufixed(1, 0));
  (*chIn)[A_PORT_CHANNEL.get(ctx)] = *typedInput(*m, *in, "channel", NumTypeSpec::ufixed(8, 0));
  (*chIn)[num(0, ctx)] = *typedInput(*m, *in, "x0", NumTypeSpec::sfixed(12, 4));
  (*chIn)[num(1, ctx)] = *typedInput(*m, *in, "x1", NumTypeSpec::ufixed(9, 2));
  std::vector<Wire*> results = {Wire::create(*chIn, num(0, ctx)), Wire::create(*chIn, num(1, ctx))};
  const StaticString* kinds[] = {&A_ADD_BLOCK, &A_SUB_BLOCK, &A_MULT_BLOCK, &A_DELAY_BLOCK, &A_ADD_BLOCK};
  // Each result is cast back to 16 bits so that widths stay bounded.
  const PureValueRef castType = NumTypeSpec::sfixed(16, 6).toValue(ctx);
  for (int i = 0; static_cast<int>(results.size()) < n + 2; ++i) {
    const StaticString& kind = *kinds[i % 5];
    const std::size_t last = results.size() - 1;
    Block* op = newBlock(*m, "op" + std::to_string(i), kind);
    (*op)[num(0, ctx)] = *results[last];
    if (&kind != &A_DELAY_BLOCK) (*op)[num(1, ctx)] = *results[last / 2];
    Wire* w = Wire::create(*op, A_PRIM_WIRE_OUT.get(ctx));
    Block* cast = newBlock(*m, "cast" + std::to_string(i), A_CAST_BLOCK);
    cast->setParam(A_CAST_MODE.get(ctx), A_CAST_MODE_CONVERT.get(ctx));
    cast->setParam(A_CAST_OUTPUT_TYPE.get(ctx), castType);
    (*cast)[num(0, ctx)] = *w;
    results.push_back(Wire::create(*cast, A_PRIM_WIRE_OUT.get(ctx)));
  }
  Block* chOut = newBlock(*m, "chOut", A_CHANNEL_OUT_BLOCK);
  (*chOut)[A_PORT_VALID.get(ctx)] = *Wire::create(*chIn, A_WIRE_VALID.get(ctx));
  (*chOut)[A_PORT_CHANNEL.get(ctx)] = *Wire::create(*chIn, A_WIRE_CHANNEL.get(ctx));
  (*chOut)[num(0, ctx)] = *results.back();
  Block* out = newBlock(*m, "outBlock", A_OUTPUT_BLOCK);
  (*out)[str("valid", ctx)] = *Wire::create(*chOut, A_WIRE_VALID.get(ctx));
  (*out)[str("channel", ctx)] = *Wire::create(*chOut, A_WIRE_CHANNEL.get(ctx));
  (*out)[str("q0", ctx)] = *Wire::create(*chOut, num(0, ctx));
}

// Whether the preparation got as far as the wide model of "m"'s core.
bool wasPrepared(Design& design) {
  Context* ctx = design.getContext();
  for (Model& model : design)
    if (model.getParam(A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD.get(ctx)) == A_TRUE.get(ctx) &&
        model.getName()->toString().find("wideModel") != std::string::npos && model.size() > 0)
      return true;
  return false;
}

void BM_Prepare(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ContextMgr scope;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto design = std::make_unique<Design>(scope.context());
    buildSubsystem(*design, n);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(folder::SharemillPreparation::doPreProcessing(*design));
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    if (!wasPrepared(*design)) {
      state.SkipWithError("the subsystem was not prepared");
      break;
    }
    design.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_block"] = seconds * 1e9 / static_cast<double>(state.iterations()) / n;
}

void BM_PrepareStages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ContextMgr scope;
  Context* ctx = scope.context();
  init_sharemill_passes(ctx);
  internal::registerPass(CModelGenPass::sName, &CModelGenPass::create, &CModelGenPass::__get_param_settings());
  std::map<std::string, double> spent;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto design = std::make_unique<Design>(ctx);
    buildSubsystem(*design, n);
    state.ResumeTiming();
    std::vector<std::string> passes = {"SetFoldingHierToplevelFlagPass", "FolderInputCheckingPass",
                                       "PropagateFoldingOptionsPass"};
    const std::vector<std::string> main = folder::SharemillPreparation::mainSchedule();
    PassSchedulerState schedulerState;
    BoundaryUnrollMappingStateItem item;
    schedulerState.setItemOfState(A_BOUNDARY_UNROLL_STATE_KEY.get(ctx), &item);
    for (std::size_t i = 0; i < passes.size() + main.size(); ++i) {
      const bool single = i < passes.size();
      const std::string& pass = single ? passes[i] : main[i - passes.size()];
      PassScheduler scheduler = single ? PassScheduler() : PassScheduler(&schedulerState);
      scheduler.addPass(pass, ParamContext());
      const Clock::time_point start = Clock::now();
      scheduler.apply(*design);
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      spent[pass] += t;
      total += t;
    }
    state.PauseTiming();
    if (!wasPrepared(*design)) {
      state.SkipWithError("the subsystem was not prepared");
      break;
    }
    design.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_block"] = total * 1e9 / static_cast<double>(state.iterations()) / n;
  state.counters["widening_share"] = spent["FolderWideningPass"] / total;
  state.counters["lifting_share"] = spent["FolderLiftWidenedPass"] / total;
  state.counters["mapping_share"] = spent["FolderMappingPass"] / total;
}

} // namespace

BENCHMARK(BM_Prepare)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareStages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
