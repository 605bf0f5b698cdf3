// The common-block rows of type pins, unscheduled, boundary,
// latency-placeholder and scheduled-model blocks, and which of these blocks
// and of the streaming sinks and sources every dead-block pass keeps.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblocks.h"
#include "vorsk/context.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/latencyplaceholder.h"
#include "vorsk/meridelblocks.h"
#include "vorsk/pass.h"
#include "vorsk/scheduledmodeltypehandler.h"
#include "vorsk/typepin.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/passes/unrolling/unrollcomplexpass.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "test_design.h"

namespace {

namespace pbi = vorsk::internal;

struct PinnedRow {
  const vorsk::StaticString* blockType;
  const std::type_info* kind;
  const std::type_info* handler;
};

TEST(PinnedBlockRegistration, EveryContextGetsTheRowsHandlers) {
  const std::vector<PinnedRow> rows = {
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::TypeInferHandler), &typeid(pbi::TypePinTypeHandler)},
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(pbi::TypePinDeadBlockHandler)},
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::AggregateUnrollHandler),
       &typeid(vorsk::AggregateUnrollHandlerT<pbi::TypePinAggregateUnroller>)},
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::VectorUnrollHandler),
       &typeid(vorsk::VectorUnrollHandlerT<pbi::TypePinVectorUnroller>)},
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::ComplexUnrollHandler),
       &typeid(vorsk::ComplexUnrollHandlerT<pbi::TypePinComplexUnroller>)},
      {&vorsk::A_TYPE_PIN_BLOCK, &typeid(vorsk::DomainPropagationHandler),
       &typeid(vorsk::IndependentPortsDomainHandler)},
      {&vorsk::A_UNSCHED_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(pbi::UnschedTypeHandler)},
      {&vorsk::A_BOUNDARY_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(pbi::BoundaryTypeHandler)},
      {&vorsk::A_BOUNDARY_BLOCK, &typeid(vorsk::DomainPropagationHandler), &typeid(vorsk::PassthroughDomainHandler)},
      {&vorsk::A_LATENCY_PLACEHOLDER_BLOCK, &typeid(vorsk::TypeInferHandler2),
       &typeid(pbi::LatencyPlaceholderTypeHandler)},
      {&vorsk::A_LATENCY_PLACEHOLDER_BLOCK, &typeid(vorsk::AggregateUnrollHandler),
       &typeid(vorsk::AggregateUnrollHandlerT<pbi::LatencyPlaceholderAggregateUnroller>)},
      {&vorsk::A_LATENCY_PLACEHOLDER_BLOCK, &typeid(vorsk::VectorUnrollHandler),
       &typeid(vorsk::VectorUnrollHandlerT<pbi::LatencyPlaceholderVectorUnroller>)},
      {&vorsk::A_LATENCY_PLACEHOLDER_BLOCK, &typeid(vorsk::ComplexUnrollHandler),
       &typeid(vorsk::ComplexUnrollHandlerT<pbi::LatencyPlaceholderComplexUnroller>)},
      {&vorsk::A_LATENCY_PLACEHOLDER_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(pbi::VeryUnDeadBlockHandler)},
      {&vorsk::A_SCHEDULED_MODEL_BLOCK, &typeid(vorsk::TypeInferHandler2), &typeid(pbi::ScheduledModelTypeHandler)},
      {&vorsk::A_SCHEDULED_MODEL_BLOCK, &typeid(vorsk::DomainPropagationHandler),
       &typeid(pbi::ScheduledModelDomainHandler)},
      {&vorsk::A_MERIDEL_ST_SINK_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(pbi::MeridelSTDeadBlockHandler)},
      {&vorsk::A_MERIDEL_ST_SOURCE_BLOCK, &typeid(vorsk::DeadBlockHandler), &typeid(pbi::MeridelSTDeadBlockHandler)},
  };
  const std::unique_ptr<vorsk::Context> firstOwner(vorsk::Context::create());
  const std::unique_ptr<vorsk::Context> secondOwner(vorsk::Context::create());
  vorsk::Context* first = firstOwner.get();
  vorsk::Context* second = secondOwner.get();
  for (const PinnedRow& row : rows) {
    const std::string what = row.blockType->getString() + " " + row.kind->name();
    const vorsk::BlockHandler* a = first->getBlockClass(row.blockType->get(first))->lookupHandler(*row.kind);
    const vorsk::BlockHandler* b = second->getBlockClass(row.blockType->get(second))->lookupHandler(*row.kind);
    ASSERT_NE(a, nullptr) << what;
    ASSERT_NE(b, nullptr) << what;
    EXPECT_EQ(std::type_index(typeid(*a)), std::type_index(*row.handler)) << what;
    EXPECT_EQ(std::type_index(typeid(*b)), std::type_index(*row.handler)) << what;
    EXPECT_NE(a, b) << what;
  }
  // The sink and source blocks hold separate dead-block objects.
  EXPECT_NE(first->getBlockClass(vorsk::A_MERIDEL_ST_SINK_BLOCK.get(first))->lookup<vorsk::DeadBlockHandler>(),
            first->getBlockClass(vorsk::A_MERIDEL_ST_SOURCE_BLOCK.get(first))->lookup<vorsk::DeadBlockHandler>());
}

class PinnedBlocksDeadTest : public test_design::TypeDesignTest {
protected:
  void runPass(const std::string& name) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(name);
    scheduler.apply(design);
  }
};

TEST_F(PinnedBlocksDeadTest, DeadBlockPassesKeepPlaceholdersPinsWithInputsAndStreamingEnds) {
  const std::vector<std::string> passes = {"DeadBlockPass", "AggressiveDeadBlockPass", "DeadBlockLatePass",
                                           "AggressiveDeadBlockLatePass"};
  struct Case {
    const char* what;
    const vorsk::StaticString* blockType;
    bool withInput;  // the block reads a wire of a block without handlers
    bool survives;   // under every pass
  };
  const std::vector<Case> cases = {
      {"latency placeholder", &vorsk::A_LATENCY_PLACEHOLDER_BLOCK, true, true},
      {"latency placeholder without inputs", &vorsk::A_LATENCY_PLACEHOLDER_BLOCK, false, true},
      {"type pin with an input", &vorsk::A_TYPE_PIN_BLOCK, true, true},
      {"type pin without inputs", &vorsk::A_TYPE_PIN_BLOCK, false, false},
      {"streaming sink, nothing connected", &vorsk::A_MERIDEL_ST_SINK_BLOCK, false, true},
      {"streaming source, nothing connected", &vorsk::A_MERIDEL_ST_SOURCE_BLOCK, false, true},
      {"streaming sink-in interface block", &vorsk::A_MERIDEL_ST_SINK_IN_BLOCK, false, false},
      {"unscheduled block", &vorsk::A_UNSCHED_BLOCK, true, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (const std::string& pass : passes) {
      vorsk::Model* m = model("m" + std::to_string(index++));
      vorsk::Block* b = block(m, "b", c.blockType);
      if (c.withInput) connect(wire(block(m, "x", test_design::kNoneBlock), "out"), b, 0);
      wire(b, "out");
      runPass(pass);
      // Whatever drives a kept block stays too.
      std::vector<std::string> left;
      for (const vorsk::Block& kept : *m) left.push_back(kept.getName()->toString());
      std::vector<std::string> expected;
      if (c.survives) expected = c.withInput ? std::vector<std::string>{"b", "x"} : std::vector<std::string>{"b"};
      EXPECT_EQ(left, expected) << c.what << " under " << pass;
    }
  }
}

} // namespace
