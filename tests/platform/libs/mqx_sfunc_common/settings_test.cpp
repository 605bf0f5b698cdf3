// Settings of the translated models: timing by synthesis style and latency
// constraint, device, clock and thresholds below a device subsystem, the
// roots that generation makes of device subsystems, the kit's check of
// subsystem nesting, and folding marks read by the folding front end.

#include <gtest/gtest.h>

#include "emitkit/vorsk_generation.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/passes/flatten/flattenpass.h"

namespace {

using vorsk::PureValueRef;

// A hand-made tree: top (Signals) > dev (Device, a Threshold when asked) >
// s1 (style 1) > s0 (no style); dev > s2 (style 2).
struct SettingsTree {
  // The blocks hold on to this raw pointer, so the control object has to outlive them: the
  // destructor's body deletes the tree before the members, this one among them, are destroyed.
  std::unique_ptr<CControl> control = sfunc_test::newControl();
  TSubSystemBlock* top;
  TSubSystemBlock *dev, *s1, *s0, *s2;
  SettingsTree(bool threshold) {
    top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, nullptr);
    control->m_topBlock = top;
    // Clock and reset sit at the top, above the device, while the tests expect them on the models
    // from dev downwards. The 0 after "rst" comes out as an active-low reset.
    top->AddBlock(new TSignalsBlock("Signals", control.get(), "top/Signals", "clk", 250.0, 12.5, "rst", 0, top));
    dev = add(top, "dev");
    dev->AddBlock(new TDeviceBlock("Device", control.get(), "top/dev/Device", device::deviceFactory.GetDefaultDevice(),
                                   dev));
    // With the block, its own values must reach the models: 11, 22, 33, 44 and true. Without it
    // they come from newControl: 256, 4096, 65536 and 18. No two numbers are equal, so a swapped
    // pair would show.
    if (threshold)
      dev->AddBlock(new TThresholdBlock("Threshold", control.get(), "top/dev/Threshold", 5.0, 11, 22, 33, 44, true, dev));
    s1 = add(dev, "s1");
    s1->setSynthesisStyle(1);
    s0 = add(s1, "s0");
    s2 = add(dev, "s2");
    s2->setSynthesisStyle(2);
  }
  ~SettingsTree() { mqx::sfunc::deleteBlockTree(top); }
  // The path grows from the parent's, so adding s0 under s1 gives "top/dev/s1/s0", the name by
  // which the tests look up its model.
  TSubSystemBlock* add(TSubSystemBlock* parent, const std::string& name) {
    const std::string path = parent->m_path + "/" + name;
    auto* s = new TSubSystemBlock(name.c_str(), control.get(), path.c_str(), parent, false, 0, nullptr);
    parent->AddBlock(s);
    return s;
  }
};

// gtest builds a new fixture for each test, so the context and its listener are new each time.
// Values are compared by pointer, which works because equal values made in one context are one
// object; expected values must therefore be made from ctx.
struct SettingsTest : ::testing::Test, sfunc_test::KitState {
  PureValueRef text(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  PureValueRef num(long n) const { return vorsk::NumberValue::fromInt64(n, 0, ctx); }
  const vorsk::Value* param(const std::string& model, const vorsk::StaticString& k) {
    vorsk::Model* m = design.getModel(text(model));
    EXPECT_NE(m, nullptr) << model;
    return m ? m->getParam(key(k)).get_ptr() : nullptr;
  }
};

TEST_F(SettingsTest, TimingFollowsTheNearestSynthesisStyleAndTheConstraintItsRelation) {
  struct Row {
    const char* relation;
    const vorsk::StaticString* mode; // null: the relation is refused
  };
  // The last two rows must be refused: "=<" is "<=" with its characters swapped, and an empty
  // relation on a constrained subsystem does not fall back to a default.
  const Row rows[] = {{"<", &vorsk::A_SYNTH_LATENCY_CONSTRAINT_LT},  {"<=", &vorsk::A_SYNTH_LATENCY_CONSTRAINT_LE},
                      {"=", &vorsk::A_SYNTH_LATENCY_CONSTRAINT_EQ},  {">=", &vorsk::A_SYNTH_LATENCY_CONSTRAINT_GE},
                      {">", &vorsk::A_SYNTH_LATENCY_CONSTRAINT_GT},  {"=<", nullptr},
                      {"", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("relation '") + row.relation + "'");
    SettingsTree t(false);
    t.s1->setLatencyIsUserConstrained(true);
    t.s1->setConstraintLimit(7);
    t.s1->setConstraintRelation(row.relation);
    // Each row has its own tree and design. Lookups go by model name, so a shared design could
    // answer with a model of the row before.
    vorsk::Design d(ctx);
    auto raised = sfunc_test::keyedError([&] { t.top->AddModelToHierarchy(d); });
    // A refused translation stops partway, so only the error is checked and the model lookups
    // further down are skipped.
    if (!row.mode) {
      ASSERT_TRUE(raised);
      EXPECT_EQ(raised->id, "SYNTHINFO_BAD_CONSTRAINT_RELATION");
      EXPECT_NE(raised->message.find("top/dev/s1"), std::string::npos) << raised->message;
      continue;
    }
    // The message is read only if the assertion fails, which is when raised holds an error.
    ASSERT_FALSE(raised) << raised->message;
    // The named model must exist, as it is dereferenced at once. A parameter that was not set
    // gives null, and the checks use that to prove absence.
    auto at = [&](const char* model, const vorsk::StaticString& k) {
      return d.getModel(text(model))->getParam(key(k)).get_ptr();
    };
    // Scheduled: s1 and s0 (which inherits it); only s1 has the constraint.
    EXPECT_EQ(at("top/dev/s1", vorsk::A_SYNTH_CIRCUIT_TIMED), nullptr);
    EXPECT_EQ(at("top/dev/s1", vorsk::A_SYNTH_LATENCY_CONSTRAINT_MODE), key(*row.mode).get_ptr());
    EXPECT_EQ(at("top/dev/s1", vorsk::A_SYNTH_LATENCY_CONSTRAINT_VALUE), num(7).get_ptr());
    EXPECT_EQ(at("top/dev/s1/s0", vorsk::A_SYNTH_CIRCUIT_TIMED), nullptr);
    EXPECT_EQ(at("top/dev/s1/s0", vorsk::A_SYNTH_LATENCY_CONSTRAINT_MODE), nullptr);
    // Not scheduled, and glue.
    EXPECT_EQ(at("top/dev/s2", vorsk::A_SYNTH_CIRCUIT_TIMED), key(vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE).get_ptr());
    // Style 2 and glue share the same timing value. This explicit false tells them apart, since
    // glue carries no such parameter at all.
    EXPECT_EQ(at("top/dev/s2", vorsk::A_SYNTH_OPTIMIZE), key(vorsk::A_FALSE).get_ptr());
    // Neither has a style of its own or above it, and the styles of the subsystems below do not
    // count.
    for (const char* glue : {"top", "top/dev"}) {
      EXPECT_EQ(at(glue, vorsk::A_SYNTH_CIRCUIT_TIMED), key(vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE).get_ptr()) << glue;
      EXPECT_EQ(at(glue, vorsk::A_SYNTH_OPTIMIZE), nullptr) << glue;
    }
  }
}

TEST_F(SettingsTest, ModelsBelowADeviceGetItsDeviceClockAndThresholds) {
  for (bool threshold : {false, true}) {
    SCOPED_TRACE(threshold ? "with a Threshold block" : "with the control object's thresholds");
    SettingsTree t(threshold);
    t.s1->setBitAccurate(true);
    vorsk::Design d(ctx);
    t.top->AddModelToHierarchy(d);
    // The tree's constructor makes the same factory call, so the expected texts follow the default
    // device instead of being spelled out.
    device::Device* dv = device::deviceFactory.GetDefaultDevice();
    auto at = [&](const char* model, const vorsk::StaticString& k) {
      return d.getModel(text(model))->getParam(key(k)).get_ptr();
    };
    // This mark stays on the subsystem that directly holds the Device block; unlike the device's
    // settings, it is not handed down.
    EXPECT_EQ(at("top/dev", vorsk::A_SIMULINK_HAS_DEVICE_BLOCK), key(vorsk::A_TRUE).get_ptr());
    for (const char* below : {"top/dev/s1", "top/dev/s1/s0", "top/dev/s2", "top"})
      EXPECT_EQ(at(below, vorsk::A_SIMULINK_HAS_DEVICE_BLOCK), nullptr) << below;
    EXPECT_EQ(at("top/dev/s1", vorsk::A_SYNTH_BIT_ACCURATE), key(vorsk::A_TRUE).get_ptr());
    // Bit accuracy is written out even when off: s2, where nothing was set, holds false rather
    // than lacking the parameter.
    EXPECT_EQ(at("top/dev/s2", vorsk::A_SYNTH_BIT_ACCURATE), key(vorsk::A_FALSE).get_ptr());
    for (const char* model : {"top/dev", "top/dev/s1", "top/dev/s1/s0", "top/dev/s2"}) {
      SCOPED_TRACE(model);
      EXPECT_EQ(at(model, vorsk::A_SYNTH_DEVICE_FAMILY), text(dv->GetFamilyText()).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_DEVICE_SPEED_GRADE), text(dv->GetSpeedGrade()).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_DEVICE_PART), text(dv->GetPartName()).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_CLOCK_NAME), text("clk").get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_CLOCK_FREQ), vorsk::NumberValue::get(250.0, ctx).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_CLOCK_MARGIN), vorsk::NumberValue::get(12.5, ctx).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_RESET_NAME), text("rst").get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_RESET_ACTIVE_MODE), key(vorsk::A_SYNTH_RESET_ACTIVE_LOW).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_DELAY_RAM_THRESHOLD), num(threshold ? 11 : 256).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_MEM_MEDIUM_THRESHOLD), num(threshold ? 22 : 4096).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_MEM_LARGE_THRESHOLD), num(threshold ? 33 : 65536).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_DSP_HARDWARE_THRESHOLD), num(threshold ? 44 : 18).get_ptr());
      EXPECT_EQ(at(model, vorsk::A_SYNTH_COMPLEX_MULT_KARATSUBA),
                key(threshold ? vorsk::A_TRUE : vorsk::A_FALSE).get_ptr());
    }
    // Outside every device: none of it.
    EXPECT_EQ(at("top", vorsk::A_SYNTH_DEVICE_FAMILY), nullptr);
    // Holding the Signals block is not enough: top is its direct parent and still gets no clock,
    // because no device subsystem encloses it.
    EXPECT_EQ(at("top", vorsk::A_SYNTH_CLOCK_FREQ), nullptr);

    // Generation makes exactly the device subsystem an internal root.
    vorsk::vorskGenerationSetSimulinkSynth(d);
    for (const vorsk::Model& m : d) {
      const bool root = m.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE)).get_ptr() ==
                        key(vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT).get_ptr();
      // Comparing two flags catches both mistakes: top/dev not made a root (false against true)
      // and another model made one (true against false). toString puts the name in quotes, hence
      // the escaped ones.
      EXPECT_EQ(root, m.getName()->toString() == "\"top/dev\"") << m.getName()->toString();
    }
  }
}

TEST_F(SettingsTest, TheKitsNestingCheckReportsAChannelBlockInTheDeviceLevelOnly) {
  for (bool misplaced : {false, true}) {
    SCOPED_TRACE(misplaced ? "a channel block in the device level" : "well formed");
    SettingsTree t(false);
    // A channel in and out in the scheduled subsystem; with `misplaced`
    // another channel in at the device level.
    for (const char* kind : {"ChannelIn", "ChannelOut"}) {
      const std::string path = "top/dev/s1/" + std::string(kind);
      // The kind doubles as the block's name here. The call for the misplaced block shows them
      // apart: "ci" is the name, "ChannelIn" the kind.
      t.s1->AddBlock(TPrimCreator::CreateTPrimBlock(kind, t.control.get(), path.c_str(), kind, t.s1));
    }
    if (misplaced)
      t.dev->AddBlock(TPrimCreator::CreateTPrimBlock("ci", t.control.get(), "top/dev/ci", "ChannelIn", t.dev));
    vorsk::Design d(ctx);
    t.top->AddModelToHierarchy(d);
    // Drops whatever translation reported, so that messages found afterwards come from the pass
    // run.
    listener.clear();
    vorsk::PassScheduler scheduler;
    scheduler.requirePass(vorsk::FlattenSimulinkPass::sName);
    scheduler.apply(d);
    EXPECT_EQ(listener.messages.empty(), !misplaced) << ::testing::PrintToString(listener.lines());
  }
}

TEST_F(SettingsTest, AFoldingBlockMarksItsSubsystemAsTheFoldingFrontEndReadsIt) {
  // One value on each side of the channels > 1 comparison made further down.
  for (double channels : {1.0, 4.0}) {
    SCOPED_TRACE(channels);
    SettingsTree t(false);
    // The block lies inside s1, and its settings are read back from the model of s1: 150.0 as the
    // sample rate and "gen.m" as the file name.
    t.s1->AddBlock(new TFoldingBlock("ALU", t.control.get(), "top/dev/s1/ALU", t.s1, 150.0, channels, 20.0, "in",
                                     "out", true, false, "gen.m", true, true));
    for (const char* kind : {"ChannelIn", "ChannelOut"}) {
      const std::string path = "top/dev/s1/" + std::string(kind);
      t.s1->AddBlock(TPrimCreator::CreateTPrimBlock(kind, t.control.get(), path.c_str(), kind, t.s1));
    }
    vorsk::Design d(ctx);
    t.top->AddModelToHierarchy(d);
    const vorsk::Model* folded = d.getModel(text("top/dev/s1"));
    // Stops the test here, because the checks that follow dereference the model.
    ASSERT_NE(folded, nullptr);
    EXPECT_TRUE(folder::isMarkedForFolding(*folded));
    // The enclosing subsystem must stay unmarked: folding applies to the block's direct parent
    // only.
    EXPECT_FALSE(folder::isMarkedForFolding(*d.getModel(text("top/dev"))));
    EXPECT_TRUE(folder::FolderInputCheckingPass::containsCorrectChannelInAndOutBlocks(*folded));
    // Several channels need the packet-begin signal the channel blocks here
    // lack: the front end reads the channel count.
    EXPECT_EQ(folder::FolderInputCheckingPass::multiChannelDesignWithoutPacketBegin(*folded), channels > 1);
    EXPECT_EQ(folded->getParam(key(vorsk::A_FOLDING_SAMPLE_RATE)).get_ptr(), vorsk::NumberValue::get(150.0, ctx).get_ptr());
    EXPECT_EQ(folded->getParam(key(vorsk::A_FOLDING_GEN_SYS_FILENAME)).get_ptr(), text("gen.m").get_ptr());
    EXPECT_EQ(folded->getParam(key(vorsk::A_FOLDING_LATCH_OUTPUTS)).get_ptr(), key(vorsk::A_TRUE).get_ptr());
  }
}

} // namespace
