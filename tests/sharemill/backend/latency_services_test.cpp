// Latencies measured through the generation flow: the scratch model of one
// measurement, the cache, the agreement with the latency the generation
// layer reports for the same operation generated on its own, and the
// latencies that LatencyDeterminePass records on blocks.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kitgen_support.h"
#include "mqx_common/netlist.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/backend/latency_determine_pass.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/operation_type.h"
#include "sharemill_support.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace latency_services_tests {

using kitgen::sfix;
using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::Wire;

// Each test builds a model around one multiplier, asks LatencyServices for its latency and
// compares it with referenceLatency, which generates the same multiplier in a design of its own.
// The other helpers build in the fixture's design, so the type passes see every model a test has
// created so far.
class LatencyMeasurement : public kitgen::KitTest {
protected:
  // A root model at the clock rate on the kit's test device.
  vorsk::Model* rootAt(const std::string& name, double clock) {
    // referenceLatency repeats the family, speed grade and clock set here. The two must stay in
    // step, or the compared latencies belong to different timing targets.
    vorsk::Model* m = model(name);
    set(m, vorsk::A_SYNTH_DEVICE_FAMILY, str("Helvane IV"));
    set(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(clock));
    return m;
  }
  // The multiplier x * y of two 12-bit inputs in a model of its own, behind
  // signal boundaries, so that the generation schedules it.
  Block* multiplierIn(vorsk::Model* m) {
    // The data runs from "in" through "sin" to the multiplier and through "sout" to the output
    // "q". The product is returned because it is the block the tests measure.
    Block* in = block(m, "in", vorsk::A_INPUT_BLOCK);
    Block* signalIn = block(m, "sin", vorsk::A_SIGNAL_IN_BLOCK);
    Block* signalOut = block(m, "sout", vorsk::A_SIGNAL_OUT_BLOCK);
    std::vector<Wire*> inner;
    for (int i = 0; i < 2; ++i) {
      Wire* outer = wire(in, "x" + std::to_string(i));
      // The pin sits on the outer wire, ahead of the signal block, so type inference has a given
      // type to start from at each input.
      pin(m, "pin" + std::to_string(i), outer, sfix(12, 0));
      // Port i and wire i of the signal block belong together, so operand i must use the same
      // index on both sides.
      connect(outer, signalIn, i);
      inner.push_back(wire(signalIn, i));
    }
    Block* product = block(m, "mult", vorsk::A_MULT_BLOCK);
    connect(inner[0], product, 0);
    connect(inner[1], product, 1);
    connect(out(product), signalOut, 0);
    output(m, "q", wire(signalOut, 0));
    return product;
  }
  void pin(vorsk::Model* m, const std::string& name, Wire* w, const kitgen::NumTypeSpec& t) {
    Block* p = block(m, name, vorsk::A_TYPE_PIN_BLOCK);
    set(p, vorsk::A_TYPE_PIN_TYPE, type(t));
    connect(w, p, 0);
  }
  // An instance of the model in the top model, fed from new inputs of the
  // top model and driving a new output.
  Block* instanceOf(vorsk::Model* top, vorsk::Model* sub, const std::string& name) {
    // The input block is shared: if "in" already exists, only wires are added to it. The wires
    // carry the instance's name, so "first" and "second" add firstx0 and secondx0 without a clash.
    Block* in = top->getBlock(str("in")) ? top->getBlock(str("in")) : block(top, "in", vorsk::A_INPUT_BLOCK);
    Block* instance = block(top, name, vorsk::A_MODEL_BLOCK);
    instance->setParam(key(vorsk::A_MODEL_NODE), *sub);
    for (int i = 0; i < 2; ++i) {
      Wire* w = wire(in, name + "x" + std::to_string(i));
      pin(top, name + "pin" + std::to_string(i), w, sfix(12, 0));
      // These port names must match the wires x0 and x1 that multiplierIn puts on the sub-model's
      // input block, just as "q" below matches its output.
      connect(w, instance, "x" + std::to_string(i));
    }
    output(top, name + "q", wire(instance, "q"));
    return instance;
  }
  // The options are taken from the model as it stands, so its clock, device and timing must be set
  // before this call. The shared pointer takes ownership of the created object.
  static boost::shared_ptr<const vorsk::SynthesisOptions> optionsOf(const vorsk::Model& m) {
    return boost::shared_ptr<const vorsk::SynthesisOptions>(
        vorsk::SynthesisOptions::createSynthesisOptionsFromExistingModel(m));
  }
  folder::OperationType typeOf(const Block& b, const std::vector<const Block*>& chain = {}) {
    // The type passes run over the whole design, so the block and its surroundings must be fully
    // wired first. The chain holds the instance through which the block's model is reached and
    // stays empty for a block of the root model.
    test_design::TypeRun run = test_design::runTypePasses(design);
    return folder::OperationType::from(b, chain, *run.types);
  }
  // The latency the generation layer reports for the multiplier's own
  // model generated apart, at the clock rate.
  int referenceLatency(double clock, const std::function<void(vorsk::Model*)>& mark = {}) {
    // A second design on the same context lets the reference be generated without generating the
    // fixture's design.
    vorsk::Design reference(ctx);
    reference.setParam(key(vorsk::A_GENERATE_OUTPUT_PATH), str(dir.path()));
    vorsk::Model* m = vorsk::Model::create(reference, "reference");
    // The hook runs before the fixed settings. The marking the timing test passes in touches only
    // the timing and optimisation keys, which the settings below leave alone.
    if (mark) mark(m);
    set(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
    set(m, vorsk::A_SYNTH_DEVICE_FAMILY, str("Helvane IV"));
    set(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
    set(m, vorsk::A_SYNTH_CLOCK_FREQ, num(clock));
    multiplierIn(m);
    kitgen::Generation g = kitgen::generate(reference);
    CModel* core = g.model(m);
    // ASSERT_NE needs a function returning void, so a missing model is recorded as a failure and
    // answered with -1 instead of being dereferenced.
    EXPECT_NE(core, nullptr);
    return core ? core->inputToOutputLatency(true) : -1;
  }
  static std::string nameOf(const vorsk::Node& n) { return vorsk::util::parseName(n.getName()); }
  sharemill_test::ScratchDir scratch{true};
};

TEST_F(LatencyMeasurement, OneMeasurementBuildsItsScratchModelOnce) {
  vorsk::Model* top = rootAt("top", 400.0);
  Block* product = multiplierIn(top);
  folder::LatencyServices services(optionsOf(*top));
  const folder::OperationType type = typeOf(*product);
  const int latency = services.getLatency(type);
  // Only the sign is checked here; the exact value is compared in the tests against
  // referenceLatency.
  EXPECT_GE(latency, 0);
  EXPECT_EQ(services.getLatency(type), latency);
  // This overload works out the type from the block and an empty chain, and has to arrive at the
  // same cached entry.
  EXPECT_EQ(services.getLatency(*product, {}), latency);

  // One scratch model, however often the type is asked for.
  const vorsk::Design& scratchDesign = services.getScratchDesign();
  ASSERT_EQ(scratchDesign.size(), 1u);
  const vorsk::Model& temp = *scratchDesign.begin();
  EXPECT_EQ(nameOf(temp), "tempModel");
  // The comparison is between pointers, so it relies on the context handing out one object for
  // equal constants.
  EXPECT_EQ(temp.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE)).get_ptr(), key(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT).get_ptr());
  EXPECT_EQ(temp.getParam(key(vorsk::A_GENERATE_OUTPUT_PATH))->toString(), "\"latency_services/\"");
  EXPECT_EQ(temp.getParam(key(vorsk::A_SYNTH_CLOCK_FREQ))->toString(), top->getParam(key(vorsk::A_SYNTH_CLOCK_FREQ))->toString());

  // The five named blocks and one type pin per input and output.
  std::multiset<std::string> blocks;
  std::map<std::string, std::string> kinds;
  for (const Block& b : temp) {
    // Names starting with "block" are folded into one, while "inputBlock" starts with "input" and
    // stays whole. The two input pins and one output pin therefore count as three entries "block",
    // which the multiset keeps apart.
    blocks.insert(nameOf(b).substr(0, 5) == "block" ? "block" : nameOf(b));
    kinds[nameOf(b)] = b.getParam(key(vorsk::A_BLOCK_TYPE))->toString();
  }
  EXPECT_EQ(blocks, (std::multiset<std::string>{"inputBlock", "outputBlock", "signalInBlock", "signalOutBlock",
                                                 "clonedBlock", "block", "block", "block"}));
  EXPECT_EQ(kinds["clonedBlock"], key(vorsk::A_MULT_BLOCK)->toString());
  EXPECT_EQ(kinds["signalInBlock"], key(vorsk::A_SIGNAL_IN_BLOCK)->toString());
  const Block* outputBlock = temp.getBlock(str("outputBlock"));
  ASSERT_NE(outputBlock, nullptr);
  ASSERT_EQ(outputBlock->port_size(), 1u);
  EXPECT_EQ(outputBlock->port_begin()->getName()->toString(), "output0");
  const Block* signalIn = temp.getBlock(str("signalInBlock"));
  ASSERT_NE(signalIn, nullptr);
  EXPECT_EQ(signalIn->port_size(), 2u);
  EXPECT_EQ(temp.getBlock(str("inputBlock"))->getWireCount(), 2u);
}

TEST_F(LatencyMeasurement, TheMeasuredLatencyIsTheGeneratedModelsAtEachClock) {
  // The expected values are collected so that the end of the test can show that they differ. Were
  // they equal, a service that ignored the clock would pass the loop as well.
  std::vector<int> latencies;
  for (const double clock : {1.0, 450.0}) {
    SCOPED_TRACE(clock);
    // Both models stay in the fixture's design, so each clock gets its own name, top1 and top450.
    vorsk::Model* top = rootAt("top" + std::to_string(static_cast<int>(clock)), clock);
    Block* product = multiplierIn(top);
    folder::LatencyServices services(optionsOf(*top));
    const folder::OperationType type = typeOf(*product);
    const int expected = referenceLatency(clock);
    EXPECT_EQ(services.getLatency(type), expected);
    // The delay is the latency plus a fixed 2, so a latency of 0 gives a delay of 2.
    EXPECT_EQ(folder::DelayInformation(services).getDelay(type), expected + 2);
    latencies.push_back(expected);
  }
  // The faster clock pipelines the multiplier deeper.
  EXPECT_LT(latencies.front(), latencies.back());
}

TEST_F(LatencyMeasurement, TheScratchModelOfAnyTimingIsMeasuredWithoutAReport) {
  // The design's timing as the front end or a caller may give it. The
  // scratch model's signal blocks are legal in a scheduled model and in an
  // unscheduled one marked neither scheduled nor shuffled and not
  // optimised; the other unscheduled timings are measured under that
  // marking, which adds no register either.
  struct Case {
    const char* name;
    const vorsk::StaticString* timed;     // null: not set (scheduled)
    const vorsk::StaticString* optimize;  // null: not set
    // When true, the scratch model must show the same timing and optimisation settings as the
    // design, unset ones included. When false, it must carry the unscheduled, not optimised
    // marking instead.
    bool scratchKeepsTheDesignsMarking;
  };
  const Case cases[] = {
      {"scheduled", nullptr, nullptr, true},
      {"scheduled by name", &vorsk::A_SYNTH_SCHEDULED, nullptr, true},
      {"unscheduled, not optimised", &vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE, &vorsk::A_FALSE, true},
      {"unscheduled, optimised", &vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE, nullptr, false},
      {"shuffle delay", &vorsk::A_TRUE, nullptr, false},
  };
  const auto legalUnscheduled = [this](vorsk::Model* m) {
    set(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
    set(m, vorsk::A_SYNTH_OPTIMIZE, vorsk::A_FALSE);
  };
  // Every case runs at 450, so two references are enough: each case must match one or the other.
  const int scheduledLatency = referenceLatency(450.0);
  const int unscheduledLatency = referenceLatency(450.0, legalUnscheduled);
  // With a scheduled latency of 0 the two references would be equal and the loop could not tell a
  // wrong marking from a right one.
  ASSERT_GT(scheduledLatency, 0) << "the multiplier is pipelined at this clock";
  EXPECT_EQ(unscheduledLatency, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer difference gives the row number, so the models are named top_0 to top_4. This
    // needs c to be a reference into the array, not a copy.
    vorsk::Model* top = rootAt(std::string("top_") + std::to_string(&c - cases), 450.0);
    if (c.timed) set(top, vorsk::A_SYNTH_CIRCUIT_TIMED, *c.timed);
    if (c.optimize) set(top, vorsk::A_SYNTH_OPTIMIZE, *c.optimize);
    Block* product = multiplierIn(top);
    const bool scheduled = vorsk::util::isScheduledModel(*top);
    folder::LatencyServices services(optionsOf(*top));
    const folder::OperationType type = typeOf(*product);

    test_design::RecordingContextListener kit;
    vorsk::ContextListener* previous = ctx->getListener();
    // The listener is installed only around the measurement, so messages from the type passes are
    // not recorded. The previous one must be restored before kit goes out of scope, or the context
    // would keep a dangling pointer.
    ctx->setListener(&kit);
    const int latency = services.getLatency(type);
    ctx->setListener(previous);
    EXPECT_EQ(kit.lines(), std::vector<std::string>{});
    EXPECT_EQ(latency, scheduled ? scheduledLatency : unscheduledLatency);

    ASSERT_EQ(services.getScratchDesign().size(), 1u);
    const vorsk::Model& temp = *services.getScratchDesign().begin();
    EXPECT_TRUE(vorsk::util::isScheduledModel(temp) || vorsk::util::isNotOptimizedNotScheduledModel(temp));
    EXPECT_EQ(vorsk::util::isScheduledModel(temp), scheduled);
    const auto text = [this](const vorsk::Model& m, const vorsk::StaticString& k) {
      const vorsk::Value* v = m.findParam(key(k).get_ptr());
      return v ? v->toString() : std::string("<none>");
    };
    if (c.scratchKeepsTheDesignsMarking) {
      EXPECT_EQ(text(temp, vorsk::A_SYNTH_CIRCUIT_TIMED), text(*top, vorsk::A_SYNTH_CIRCUIT_TIMED));
      EXPECT_EQ(text(temp, vorsk::A_SYNTH_OPTIMIZE), text(*top, vorsk::A_SYNTH_OPTIMIZE));
    } else {
      EXPECT_TRUE(vorsk::util::isNotOptimizedNotScheduledModel(temp));
    }
  }
}

TEST_F(LatencyMeasurement, ABlockIsMeasuredThroughItsReferenceChain) {
  vorsk::Model* top = rootAt("top", 450.0);
  // The sub-model gets the same clock, then loses its output mode so that it is reached through
  // its instance in top instead of standing as a root.
  vorsk::Model* sub = rootAt("sub", 450.0);
  set(sub, vorsk::A_SYNTH_OUTPUT_MODE, PureValueRef());
  Block* product = multiplierIn(sub);
  Block* instance = instanceOf(top, sub, "inst");
  // The options come from the root model, not from the model that holds the multiplier.
  folder::LatencyServices services(optionsOf(*top));
  const int latency = services.getLatency(*product, {instance});
  EXPECT_EQ(latency, referenceLatency(450.0));
  EXPECT_EQ(services.getLatency(typeOf(*product, {instance})), latency) << "taken from the cache";
  EXPECT_EQ(services.getScratchDesign().size(), 1u);
}

TEST_F(LatencyMeasurement, TheDeterminationRecordsEveryBlocksLatency) {
  vorsk::Model* top = rootAt("top", 450.0);
  Block* product = multiplierIn(top);
  // The pass class is registered before the scheduler is asked for it by name.
  folder::registerPassClass<folder::LatencyDeterminePass>();
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(folder::LatencyDeterminePass::sName);
  scheduler.apply(design);
  const int expected = referenceLatency(450.0);
  ASSERT_GT(expected, 0);
  for (const Block& b : *top) {
    SCOPED_TRACE(nameOf(b));
    const auto latency = b.getParam(key(folder::A_LATENCY_OF_BLOCK));
    ASSERT_TRUE(latency.valid());
    // Only the multiplier has a latency of its own; pins, inputs, outputs and signal blocks must
    // all carry an explicit 0.
    EXPECT_EQ(latency->toString(), &b == product ? std::to_string(expected) : "0");
  }
  // A model instantiated twice has no reference chain and is left alone.
  vorsk::Model* twice = rootAt("twice", 450.0);
  set(twice, vorsk::A_SYNTH_OUTPUT_MODE, PureValueRef());
  Block* lonely = multiplierIn(twice);
  // The input block "in" that multiplierIn made in top is reused here, next to its wires x0 and
  // x1.
  instanceOf(top, twice, "first");
  instanceOf(top, twice, "second");
  vorsk::PassScheduler again;
  again.requirePass(folder::LatencyDeterminePass::sName);
  again.apply(design);
  EXPECT_FALSE(lonely->getParam(key(folder::A_LATENCY_OF_BLOCK)).valid());
}

} // namespace latency_services_tests
