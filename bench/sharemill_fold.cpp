// Folding a one-channel filter of 8, 32 and 128 taps (sample delays,
// constant multipliers, an adder chain and a cast, in a marked channel
// subsystem) with DoFolding. BM_Fold reports the time of the whole call in
// microseconds per folded operation ("total_us_per_op"), the share of the
// preparation in it ("prepare_share", measured apart on a copy of the
// design), and the milliseconds that fresh latency services take to measure
// every operation type of the prepared model ("latency_ms", measured apart:
// the folding run measures only the types its operation graph keeps, which
// are fewer).
//
// Folding writes its log and the folded design into the current directory,
// so the program works in a scratch directory of its own.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/shared_ptr.hpp>

#include "emitkit/vorsk_generation.h"
#include "mqx_common/messages.h"
#include "sharemill/backend/folder_generation.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/operation_type.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill_bench.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace {

using namespace vorsk;
using Clock = std::chrono::steady_clock;

sharemill_bench::ScratchDirectory gScratchDirectory("sharemill_fold");

// Keeps the generation layer's warnings and information off the output.
class Quiet : public OSRLAMessageHandler {
public:
  void handleMessage(Severity, const std::string&, const std::string&) override {}
};

using sharemill_bench::newBlock;
using sharemill_bench::num;
using sharemill_bench::str;
using sharemill_bench::typedInput;

// The marked one-channel filter y = sum c_t x[-t] of the taps, unscheduled
// so that every measured latency is 0, at a clock that leaves room for the
// whole adder chain in one sample period.
void buildFilter(Design& design, int taps) {
  Context* ctx = design.getContext();
  Model* m = Model::create(design, str("m", ctx));
  m->setParam(A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD.get(ctx), A_TRUE.get(ctx));
  m->setParam(A_SYNTH_OUTPUT_MODE.get(ctx), A_SYNTH_OUTPUT_HDL_ROOT.get(ctx));
  m->setParam(A_SYNTH_CIRCUIT_TIMED.get(ctx), A_TRUE.get(ctx));
  m->setParam(A_SYNTH_DEVICE_FAMILY.get(ctx), str("Helvane IV", ctx));
  m->setParam(A_SYNTH_DEVICE_SPEED_GRADE.get(ctx), str("fast", ctx));
  m->setParam(A_FOLDING_SAMPLE_RATE.get(ctx), num(1, ctx));
  m->setParam(A_SYNTH_CLOCK_FREQ.get(ctx), num(8 * taps + 40, ctx));
  m->setParam(A_FOLDING_NUM_CHANNELS.get(ctx), num(1, ctx));
  m->setParam(A_FOLDING_MAX_LATENCY.get(ctx), num(8 * taps + 40, ctx));
  Block* in = newBlock(*m, "inBlock", A_INPUT_BLOCK);
  Block* chIn = newBlock(*m, "chIn", A_CHANNEL_IN_BLOCK);
  (*chIn)[A_PORT_VALID.get(ctx)] = *typedInput(*m, *in, "valid", NumTypeSpec::ufixed(1, 0));
  (*chIn)[A_PORT_CHANNEL.get(ctx)] = *typedInput(*m, *in, "channel", NumTypeSpec::ufixed(8, 0));
  (*chIn)[num(0, ctx)] = *typedInput(*m, *in, "x0", NumTypeSpec::sfixed(8, 0));
  Wire* tap = Wire::create(*chIn, num(0, ctx));
  Wire* sum = nullptr;
  for (int t = 0; t < taps; ++t) {
    const std::string n = std::to_string(t);
    if (t > 0) {
      Block* d = newBlock(*m, "z" + n, A_DELAY_BLOCK);
      d->setParam(A_DELAY_LENGTH.get(ctx), num(1, ctx));
      (*d)[num(0, ctx)] = *tap;
      tap = Wire::create(*d, A_PRIM_WIRE_OUT.get(ctx));
    }
    Block* c = newBlock(*m, "c" + n, A_CONST_BLOCK);
    c->setParam(A_CONST_VALUE.get(ctx), num(t % 13 - 6, ctx));
    c->setParam(A_CONST_TYPE.get(ctx), NumTypeSpec::sfixed(5, 0).toValue(ctx));
    Block* p = newBlock(*m, "m" + n, A_MULT_BLOCK);
    (*p)[num(0, ctx)] = *tap;
    (*p)[num(1, ctx)] = *Wire::create(*c, A_PRIM_WIRE_OUT.get(ctx));
    Wire* product = Wire::create(*p, A_PRIM_WIRE_OUT.get(ctx));
    if (!sum) {
      sum = product;
      continue;
    }
    Block* a = newBlock(*m, "a" + n, A_ADD_BLOCK);
    (*a)[num(0, ctx)] = *sum;
    (*a)[num(1, ctx)] = *product;
    Block* cast = newBlock(*m, "s" + n, A_CAST_BLOCK);
    cast->setParam(A_CAST_MODE.get(ctx), A_CAST_MODE_CONVERT.get(ctx));
    cast->setParam(A_CAST_OUTPUT_TYPE.get(ctx), NumTypeSpec::sfixed(20, 0).toValue(ctx));
    (*cast)[num(0, ctx)] = *Wire::create(*a, A_PRIM_WIRE_OUT.get(ctx));
    sum = Wire::create(*cast, A_PRIM_WIRE_OUT.get(ctx));
  }
  Block* chOut = newBlock(*m, "chOut", A_CHANNEL_OUT_BLOCK);
  (*chOut)[A_PORT_VALID.get(ctx)] = *Wire::create(*chIn, A_WIRE_VALID.get(ctx));
  (*chOut)[A_PORT_CHANNEL.get(ctx)] = *Wire::create(*chIn, A_WIRE_CHANNEL.get(ctx));
  (*chOut)[num(0, ctx)] = *sum;
  Block* out = newBlock(*m, "outBlock", A_OUTPUT_BLOCK);
  (*out)[str("valid", ctx)] = *Wire::create(*chOut, A_WIRE_VALID.get(ctx));
  (*out)[str("channel", ctx)] = *Wire::create(*chOut, A_WIRE_CHANNEL.get(ctx));
  (*out)[str("q0", ctx)] = *Wire::create(*chOut, num(0, ctx));
}

// The marked wide model of a prepared design, or null.
Model* wideModel(Design& design) {
  for (Model& model : design)
    if (vorsk::util::hasParamValue(model, A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, A_TRUE)) return &model;
  return nullptr;
}

// Seconds to measure the latency of every block of the prepared design's
// wide model with fresh latency services.
double latencySeconds(Design& design) {
  Model* wide = wideModel(design);
  if (!wide) return 0;
  PassScheduler scheduler;
  scheduler.requirePass(ModelTreePass::sName);
  scheduler.requirePass(GlobalTypePass::sName);
  PassResults results = scheduler.apply(design);
  std::vector<const Block*> chain;
  results.getPass<ModelTreePass>()->getRefChain(*wide, chain);
  std::vector<folder::OperationType> types;
  for (const Block& block : *wide) {
    if (vorsk::util::hasParamValue(block, A_BLOCK_TYPE, A_TYPE_PIN_BLOCK) || block.getWireCount() == 0 ||
        block.port_size() == 0)
      continue;
    types.push_back(folder::OperationType::from(block, chain, *results.getPass<GlobalTypePass>()));
  }
  folder::LatencyServices services(
      boost::shared_ptr<const SynthesisOptions>(SynthesisOptions::createSynthesisOptionsFromExistingModel(*wide)));
  const Clock::time_point start = Clock::now();
  for (const folder::OperationType& type : types) benchmark::DoNotOptimize(services.getLatency(type));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Fold(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  Quiet quiet;
  OSRLAMessageHandler* previous = OSRLAMessageHandler::setMessageHandler(&quiet);
  ContextMgr scope;
  double total = 0, prepare = 0, latency = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto design = std::make_unique<Design>(scope.context());
    buildFilter(*design, taps);
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    folder::DoFolding(*design);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    auto parts = std::make_unique<Design>(scope.context());
    buildFilter(*parts, taps);
    checkAndSanitizeDesign(*parts);
    const Clock::time_point prepared = Clock::now();
    folder::SharemillPreparation::doPreProcessing(*parts);
    prepare += std::chrono::duration<double>(Clock::now() - prepared).count();
    latency += latencySeconds(*parts);
    state.ResumeTiming();
  }
  OSRLAMessageHandler::setMessageHandler(previous);
  const double operations = 5.0 * taps;
  state.counters["total_us_per_op"] = total * 1e6 / static_cast<double>(state.iterations()) / operations;
  state.counters["prepare_share"] = prepare / total;
  state.counters["latency_ms"] = latency * 1e3 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Fold)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
