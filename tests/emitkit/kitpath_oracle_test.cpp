// The kit path of the signal builders against the layer path: every kernel
// of the table run on generation-model signals and on kit signals of a
// one-model design; the kit signals have the layer's names and formats,
// the kit types their wires exactly so, the whole pre-generation schedule
// leaves the placed blocks as they were, and both core models give the same
// bits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emitkit/vorsk_generation.h"
#include "kitpath_support.h"
#include "mqx_common/kit_blocks.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/wire.h"

namespace kitpath_oracle_test {

using namespace kitpath;

// The kit type of every wire of the model's builder blocks and retyping
// casts differs from what the block says nowhere: "block wire: problem"
// lines.
std::vector<std::string> wireTypeProblems(vorsk::Design& design, const vorsk::Model& model) {
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(design);
  auto* types = results.getPass<vorsk::GlobalTypePass>();
  vorsk::Context* ctx = design.getContext();
  std::vector<std::string> problems;
  for (const vorsk::Block& b : model) {
    const vorsk::Value* type = b.findParam(vorsk::A_BLOCK_TYPE.get(ctx).get_ptr());
    if (type == vorsk::A_MQX_OPERATOR_BLOCK.get(ctx).get_ptr()) {
      mqx::KitOperator op;
      std::string bad;
      if (!mqx::readKitOperator(b, op, bad)) {
        problems.push_back(b.getName()->toString() + ": unreadable " + bad);
        continue;
      }
      for (const vorsk::Wire& w : b) {
        const auto* n = dynamic_cast<const vorsk::NumberValue*>(w.getName().get_ptr());
        const mqx::Format f = n ? op.results.at(static_cast<std::size_t>(n->toInt())) : mqx::Format();
        if (types->getType(w, {}) != mqx::kitTypeOfFormat(f, ctx))
          problems.push_back(b.getName()->toString() + " " + w.getName()->toString() + ": " +
                             types->getType(w, {})->toString() + " for " + f.toString());
      }
    } else if (type == vorsk::A_CAST_BLOCK.get(ctx).get_ptr()) {
      const vorsk::Wire* w = b.getWire(vorsk::A_PRIM_WIRE_OUT.get(ctx));
      if (w && types->getType(*w, {}) != vorsk::to_pure(b.getParam(vorsk::A_CAST_OUTPUT_TYPE.get(ctx))))
        problems.push_back(b.getName()->toString() + ": the cast's wire is " + types->getType(*w, {})->toString());
    }
  }
  return problems;
}

class KitPathOracle : public emitkit_test::GenerationTest, public ::testing::WithParamInterface<std::size_t> {
protected:
  ~KitPathOracle() override { SignalManager::clearCreatedSignals(); }
};

TEST_P(KitPathOracle, BothPathsGiveTheSameSignalsAndTheSameBits) {
  const KernelCase kernelCase = oracleCases().at(GetParam());
  LayerRun layer = runOnLayer(kernelCase);
  KitRun kit = buildUnitDesign(design, kernelCase);

  // One signal per result, with the layer's name and format, in order.
  EXPECT_EQ(kit.made, layer.made);
  EXPECT_THAT(wireTypeProblems(design, *kit.model), ::testing::IsEmpty()) << "before generation";
  const std::vector<std::string> placed = operatorBlocks(*kit.model);
  EXPECT_FALSE(placed.empty());

  const vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(design);
  CModel* core = handle.getCModel(kit.model);
  ASSERT_NE(core, nullptr);
  // The pre-generation schedule left every placed block as it was and
  // retyped no wire.
  EXPECT_EQ(operatorBlocks(*kit.model), placed);
  EXPECT_THAT(wireTypeProblems(design, *kit.model), ::testing::IsEmpty()) << "after the pre-generation schedule";

  EXPECT_GT(expectSameOutputs(*layer.model, *core, 7 + static_cast<unsigned>(GetParam())), 300);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KitPathOracle, ::testing::Range<std::size_t>(0, oracleCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return oracleCases().at(info.param).name;
                         });

} // namespace kitpath_oracle_test
