// Lifting a model instance into a scratch design for generation: the top
// model "fake_root" with its boundary blocks and type pins, the domains of
// the boundary, the copy, and the interface records read on the copy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emitkit/generation_impl.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace lifting_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;
using generation_internal::LiftedModelInfo;

class LiftingTest : public test_design::TypeDesignTest {
protected:
  // "sub": inputs a and b, each through a pass block, to outputs y and z.
  Model* subModel() {
    Model* sub = model("sub");
    Block* in = inputBlock(sub, "input", {"a", "b"});
    Block* out = outputBlock(sub, "output");
    for (auto [i, o] : {std::pair{"a", "y"}, std::pair{"b", "z"}}) {
      Block* pass = block(sub, std::string("p") + i, test_design::kPassBlock);
      connect(in->getWire(str(i)), pass, "in");
      connect(wire(pass, "out"), out, o);
    }
    return sub;
  }
  // An instance of the model in the top model, fed by sources of the types.
  Block* instance(Model* top, const std::string& name, Model* sub, const std::string& typeA, const std::string& typeB) {
    Block* inst = modelBlock(top, name, sub);
    connect(sourceWire(top, name + "_a", typeA), inst, "a");
    connect(sourceWire(top, name + "_b", typeB), inst, "b");
    wire(inst, "y");
    wire(inst, "z");
    return inst;
  }
  std::vector<std::string> blockNames(const Model& m) {
    std::vector<std::string> names;
    for (const Block& b : m) names.push_back(text(b.getName()));
    return names;
  }
  std::string pinType(const Model& top, const std::string& pinName) {
    const Block* pin = top.getBlock(pv(pinName));
    return pin ? test_design::typeText(to_pure(pin->getParam(key(A_TYPE_PIN_TYPE)))) : "<no pin>";
  }
  // "pin <- driver" of each type pin of the top model.
  std::vector<std::string> pinInputs(const Model& top) {
    std::vector<std::string> lines;
    for (const Block& b : top) {
      const Port* p = b.getPort(num(0));
      if (p) lines.push_back(text(b.getName()) + " <- " + text(p->getWire().getBlock().getName()) + "." +
                             text(p->getWire().getName()));
    }
    return lines;
  }
};

TEST_F(LiftingTest, TheTopModelInstantiatesTheCopyThroughTypePins) {
  Model* sub = subModel();
  setParam(sub, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT);
  sub->setParam(str("synthClockFreq"), num(250));
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_HDL_ROOT);
  Block* inst = instance(top, "inst", sub, "s8.4", "u3.0");
  design.setParam(str("designSetting"), str("kept"));

  Design scratch(ctx);
  LiftedModelInfo lifted = generation_internal::liftModelToGenerate(scratch, *sub, {inst});

  ASSERT_NE(lifted.topModel, nullptr);
  ASSERT_NE(lifted.model, nullptr);
  EXPECT_EQ(text(lifted.topModel->getName()), "fake_root");
  EXPECT_EQ(text(lifted.model->getName()), "sub");
  EXPECT_EQ(&lifted.model->getDesign(), &scratch);
  ASSERT_EQ(lifted.refChain.size(), 1u);
  EXPECT_EQ(text(lifted.refChain[0]->getName()), "modelBlock");
  // Seven blocks for two inputs and two outputs, in the order made (the
  // repeated pins numbered by the kit).
  const Model& root = *lifted.topModel;
  EXPECT_THAT(blockNames(root), ElementsAre("(dupName 0 fakeInputTypePin)", "(dupName 0 fakeOutputTypePin)",
                                            "fakeInput", "fakeInputTypePin", "fakeOutput", "fakeOutputTypePin",
                                            "modelBlock"));
  EXPECT_EQ(pinType(root, "fakeInputTypePin"), "s8.4");
  EXPECT_EQ(pinType(root, "(dupName 0 fakeInputTypePin)"), "u3.0");
  EXPECT_EQ(pinType(root, "fakeOutputTypePin"), "s8.4");
  EXPECT_EQ(pinType(root, "(dupName 0 fakeOutputTypePin)"), "u3.0");
  EXPECT_EQ(test_design::lines(pinInputs(root)),
            test_design::lines({"fakeInputTypePin <- fakeInput.a", "(dupName 0 fakeInputTypePin) <- fakeInput.b",
                                "fakeOutputTypePin <- modelBlock.y", "(dupName 0 fakeOutputTypePin) <- modelBlock.z"}));
  const Block& modelBlock = *root.getBlock(str("modelBlock"));
  EXPECT_EQ(getModelFromParam(NodeParamRef(const_cast<Block*>(&modelBlock), key(A_MODEL_NODE))), lifted.model);
  EXPECT_EQ(text(modelBlock.getPort(str("a"))->getWire().getName()), "a");
  EXPECT_EQ(text(root.getBlock(str("fakeOutput"))->getPort(str("z"))->getWire().getBlock().getName()), "modelBlock");
  // The top model: internal root, circuit-timed, the copy's synthesis
  // settings; the copy: no output mode; the design-level parameters.
  EXPECT_EQ(text(root.getParam(key(A_SYNTH_OUTPUT_MODE))), "synthOutputInternalRoot");
  EXPECT_EQ(text(root.getParam(key(A_SYNTH_CIRCUIT_TIMED))), "true");
  EXPECT_EQ(text(root.getParam(str("synthClockFreq"))), "250");
  EXPECT_FALSE(lifted.model->getParam(key(A_SYNTH_OUTPUT_MODE)).valid());
  EXPECT_EQ(text(scratch.getParam(str("designSetting"))), "kept");
  // No domain anywhere: no domain parameter.
  EXPECT_FALSE(root.getParam(key(A_SYNTH_SCHEDULE_DOMAINS)).valid());
  // The source is unchanged.
  EXPECT_EQ(text(sub->getParam(key(A_SYNTH_OUTPUT_MODE))), "synthOutputInternalRoot");
}

TEST_F(LiftingTest, EachInstanceIsLiftedWithItsOwnTypes) {
  Model* sub = subModel();
  Model* top = model("top");
  Block* first = instance(top, "first", sub, "s8.4", "u3.0");
  Block* second = instance(top, "second", sub, "u12.0", "s2.6");
  for (Block* inst : {first, second}) {
    SCOPED_TRACE(text(inst->getName()));
    Design scratch(ctx);
    LiftedModelInfo lifted = generation_internal::liftModelToGenerate(scratch, *sub, {inst});
    const ScheduledModelTypes original = generation_internal::getOriginalModelTypes(*sub, {inst});
    const ScheduledModelTypes onCopy = generation_internal::getOriginalModelTypes(*lifted.model, lifted.refChain);
    EXPECT_EQ(text(onCopy.toValue()), text(original.toValue()));
    EXPECT_EQ(test_design::typeText(onCopy.getInputPortType(str("a"))), inst == first ? "s8.4" : "u12.0");
    EXPECT_EQ(test_design::typeText(onCopy.getOutputPortType(str("z"))), inst == first ? "u3.0" : "s2.6");
    EXPECT_EQ(pinType(*lifted.topModel, "fakeInputTypePin"), inst == first ? "s8.4" : "u12.0");
  }
}

TEST_F(LiftingTest, TheBoundaryDomainsArePinnedInputsFirst) {
  // top is a scheduled root; a domain begins at the source of input a and
  // reaches output y through sub; b and z have none.
  Model* sub = subModel();
  Model* top = model("top");
  setParam(top, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_HDL_ROOT);
  Block* inst = instance(top, "inst", sub, "s8.4", "u3.0");
  setParam(top, A_SYNTH_SCHEDULE_DOMAINS, pv("((D scheduleDomainBegin (inst_a wireTag out)))"));
  const ScheduledModelDomains original = generation_internal::getOriginalModelDomains(*sub, {inst});
  ASSERT_EQ(text(original.toValue()), "(scheduledModelDomainsTag ((a D)) ((y D)))");

  Design scratch(ctx);
  LiftedModelInfo lifted = generation_internal::liftModelToGenerate(scratch, *sub, {inst});
  EXPECT_EQ(text(lifted.topModel->getParam(key(A_SYNTH_SCHEDULE_DOMAINS))),
            "((D scheduleDomainBegin (fakeInput wireTag a)) (D scheduleDomainEnd (fakeOutput portTag y)))");
}

TEST_F(LiftingTest, AModelWithoutAnInputOrOutputBlockIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* noInput = model("noInput");
  outputBlock(noInput, "output");
  Model* noOutput = model("noOutput");
  inputBlock(noOutput, "input", {"a"});
  EXPECT_EXIT(
      {
        Design scratch(ctx);
        generation_internal::liftModelToGenerate(scratch, *noInput, {});
      },
      ::testing::ExitedWithCode(100), "srcInputBlockPtr != NULL(.|\n)*src/emitkit/generation_impl");
  EXPECT_EXIT(
      {
        Design scratch(ctx);
        generation_internal::liftModelToGenerate(scratch, *noOutput, {});
      },
      ::testing::ExitedWithCode(100), "srcOutputBlockPtr != NULL(.|\n)*src/emitkit/generation_impl");
}

TEST_F(LiftingTest, ModelsWithoutBoundaryBlocksHaveEmptyTypeMaps) {
  Model* bare = model("bare");
  block(bare, "x", test_design::kNoneBlock);
  const ScheduledModelTypes types = generation_internal::getOriginalModelTypes(*bare, {});
  EXPECT_TRUE(types.valid());
  EXPECT_EQ(text(types.toValue()), "(scheduledModelTypesTag () ())");
}

} // namespace lifting_test
