// Synthesis options: reading them from a model, writing them onto a model,
// the default record and the propagation from folding top-level models down
// their model trees.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/synthesisoptions.h"

namespace synthesisoptions_test {

using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::SynthesisOptions;

// Every parameter of the node as "key=value", in key order.
std::vector<std::string> settingsOf(const vorsk::Node& node) {
  // A parameter that is present but holds an empty value is listed as <empty>, while an absent one
  // gives no entry, so a change from one to the other shows up in a comparison. Longer literal
  // lists are matched in any order, so no test relies on where a key falls.
  std::vector<std::string> out;
  for (auto it = node.param_begin(); it != node.param_end(); ++it)
    out.push_back(it->first->toString() + "=" + (it->second.valid() ? it->second->toString() : "<empty>"));
  return out;
}

// The key texts in field order, and which of them the propagation copies.
struct FieldRow {
  const char* key;
  bool propagated;
};
// The row number is the field index used by fieldKey(), field() and fieldPropagated(), so rows
// have to stay in the order of the fields. Rows 0 and 8, the output mode and the bus data width,
// are the two that are not propagated.
const FieldRow kFieldRows[] = {
    {"synthOutputMode", false},
    {"synthClockName", true},
    {"synthClockFreq", true},
    {"synthClockMargin", true},
    {"synthResetName", true},
    {"synthResetActiveMode", true},
    {"meridelMMInterfaceName", true},
    {"synthBusAddrWidth", true},
    {"synthBusDataWidth", false},
    {"synthBusEndianMode", true},
    {"synthBusClockMode", true},
    {"synthBusFreq", true},
    {"synthBusBurstCountWidth", true},
    {"synthDelayRamThreshold", true},
    {"synthMemMediumThreshold", true},
    {"synthMemLargeThreshold", true},
    {"synthDSPHardwareThreshold", true},
    {"synthComplexMultKaratsuba", true},
    {"synthDeviceFamily", true},
    {"synthDeviceSubFamily", true},
    {"synthDevicePart", true},
    {"synthDeviceSpeedGrade", true},
    {"synthDeviceInitialiseMemories", true},
    {"synthCircuitTimed", true},
    {"synthDeviceEnableHardFP", true},
    {"synthOptimize", true},
    {"synthCombinatorial", true},
    {"synthBitAccurate", true},
    {"synthCycleAccurate", true},
    {"synthGenerateHDL", true},
    {"synthGenerateATB", true},
    {"synthATBChannelMismatch", true},
    {"synthATBGPIOMismatch", true},
    {"synthATBExportDeviceOutput", true},
    {"synthATBFloatThreshold", true},
    {"synthATBFloatZeroThreshold", true},
    {"synthATBSTMFileMode", true},
    {"synthATBUnitULPValues", true},
    {"synthATBUnitRigurousTesting", true},
    {"synthATBSubnormals", true},
    {"synthEntityPrefix", true},
    {"synthForceRoutingCoeff", true},
    {"meridelSTExtraParams", true},
};

// Fixture that fills models by field index. The design and the listener that collects messages
// come from the base class; an empty message list is how the tests show that nothing was reported.
class SynthesisOptionsTest : public test_design::DesignTest {
protected:
  PureValueRef keyOf(int i) { return vorsk::to_pure(SynthesisOptions::fieldKey(i)); }
  // A distinct value per field and tag: strings, numbers and pure tuples in
  // turn.
  PureValueRef sample(int i, const std::string& tag) {
    // With the tag "top", field 3 gets the string top3, field 4 the number 4 + 1000 * 3 = 3004 and
    // field 5 the tuple (top 5). The mix makes reading, writing and propagating run over different
    // kinds of value.
    switch (i % 3) {
    case 0:
      return str(tag + std::to_string(i));
    case 1:
      return num(i + 1000 * static_cast<int>(tag.size()));
    default:
      return pv("(" + tag + " " + std::to_string(i) + ")");
    }
  }
  // Sets every one of the 43 settings on the model to sample(i, tag).
  void setAll(Model* m, const std::string& tag) {
    for (int i = 0; i < SynthesisOptions::kFieldCount; ++i) m->setParam(keyOf(i), sample(i, tag));
  }
  // A model block in m referring to the child.
  void instantiate(Model* m, Model* child, const std::string& name) { modelBlock(m, name, child); }
  // The flag is the interned constant itself. OnlyTheInternedTrueMakesATopLevelModel shows that
  // other values do not count.
  void markTopLevel(Model* m) { setParam(m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE); }
};

TEST_F(SynthesisOptionsTest, FieldsFollowTheKeyTable) {
  // Has to stop the test on failure, since the loop below indexes the table up to kFieldCount.
  ASSERT_EQ(std::size(kFieldRows), static_cast<std::size_t>(SynthesisOptions::kFieldCount));
  int propagated = 0;
  for (int i = 0; i < SynthesisOptions::kFieldCount; ++i) {
    EXPECT_EQ(SynthesisOptions::fieldKey(i).getString(), kFieldRows[i].key) << i;
    EXPECT_EQ(SynthesisOptions::fieldPropagated(i), kFieldRows[i].propagated) << kFieldRows[i].key;
    propagated += SynthesisOptions::fieldPropagated(i) ? 1 : 0;
  }
  // 43 fields less the two that stay local make 41.
  EXPECT_EQ(propagated, SynthesisOptions::kPropagatedCount);

  // field(i) is the named member of the same position.
  SynthesisOptions options;
  options.clockMargin = str("margin");
  options.meridelSTExtraParams = str("extra");
  options.busDataWidth = num(32);
  // Fields are checked near the start, in the middle and at the very end (3, 8 and 42), so a
  // member put in or taken out between them would shift a position and show here.
  EXPECT_EQ(options.field(3), options.clockMargin);
  EXPECT_EQ(options.field(8), options.busDataWidth);
  EXPECT_EQ(options.field(42), options.meridelSTExtraParams);
}

TEST_F(SynthesisOptionsTest, BareModelGivesAnEmptyRecordThatChangesNothing) {
  Model* bare = model("bare");
  setParam(bare, vorsk::A_SYNTH_SCHEDULE_TIER, num(3));  // not a synthesis option
  // The factory returns a record that the caller owns, hence the unique_ptr.
  std::unique_ptr<SynthesisOptions> options(SynthesisOptions::createSynthesisOptionsFromExistingModel(*bare));
  for (int i = 0; i < SynthesisOptions::kFieldCount; ++i) EXPECT_FALSE(options->field(i).valid()) << kFieldRows[i].key;

  Model* target = model("target");
  setAll(target, "t");
  const std::vector<std::string> before = settingsOf(*target);
  // All fields of the record are null, and a null field is skipped on writing, so the fully set
  // target has to come out as it was.
  SynthesisOptions::setSynthesisOptionsOnModel(*target, *options);
  EXPECT_EQ(settingsOf(*target), before);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(SynthesisOptionsTest, ReadingThenWritingBackChangesNothing) {
  Model* source = model("source");
  setAll(source, "s");
  setParam(source, vorsk::A_SYNTH_SCHEDULE_TIER, num(3));
  std::unique_ptr<SynthesisOptions> options(SynthesisOptions::createSynthesisOptionsFromExistingModel(*source));
  for (int i = 0; i < SynthesisOptions::kFieldCount; ++i)
    EXPECT_EQ(options->field(i), sample(i, "s")) << kFieldRows[i].key;

  const std::vector<std::string> before = settingsOf(*source);
  SynthesisOptions::setSynthesisOptionsOnModel(*source, *options);
  EXPECT_EQ(settingsOf(*source), before);

  // Onto a bare model: exactly the 43 settings, nothing else.
  Model* copy = model("copy");
  SynthesisOptions::setSynthesisOptionsOnModel(*copy, *options);
  // The source also has a schedule tier. Were it carried along, the copy would have 44 parameters
  // and not 43.
  EXPECT_EQ(copy->param_size(), static_cast<std::size_t>(SynthesisOptions::kFieldCount));
  for (int i = 0; i < SynthesisOptions::kFieldCount; ++i) EXPECT_EQ(to_pure((*copy)[keyOf(i)]), sample(i, "s"));
}

// The fields hold pure values, so a setting that is a node, or a tuple with a node somewhere
// inside, cannot be taken over and reads as null. A record read from such a model does not say
// whether the setting was missing or impure.
TEST_F(SynthesisOptionsTest, NodeValuesAndImpureTuplesReadAsNull) {
  Model* source = model("source");
  Model* other = model("other");
  setParam(source, vorsk::A_SYNTH_CLOCK_NAME, str("clk"));
  (*source)[vorsk::A_SYNTH_CLOCK_FREQ] = *other;  // a node value
  // The tuple (p, node) is impure because of its second element alone.
  source->setParam(vorsk::to_pure(vorsk::A_SYNTH_ENTITY_PREFIX),
                   vorsk::TupleValue::get(vorsk::ValueRefBase<vorsk::Value>(str("p")),
                                          vorsk::ValueRefBase<vorsk::Value>(other->value()), ctx));
  setParam(source, vorsk::A_SYNTH_FORCE_ROUTING_COEFF, pv("(a (b 1))"));  // a pure tuple reads as itself

  std::unique_ptr<SynthesisOptions> options(SynthesisOptions::createSynthesisOptionsFromExistingModel(*source));
  EXPECT_EQ(options->clockName, str("clk"));
  EXPECT_FALSE(options->clockFreq.valid());
  EXPECT_FALSE(options->entityPrefix.valid());
  EXPECT_EQ(options->forceRoutingCoeff, pv("(a (b 1))"));
  // The model keeps what it had.
  EXPECT_TRUE((*source)[vorsk::A_SYNTH_CLOCK_FREQ].valid());
  // Reading leaves the model alone. As null fields are skipped on writing, writing this record
  // back would not remove the two settings either.
  EXPECT_TRUE((*source)[vorsk::A_SYNTH_ENTITY_PREFIX].valid());
}

// Shows the three outcomes of a write: the clock name is replaced, the address width is added, and
// the clock frequency stays at 50 because its field is null. Removing a setting is not possible
// this way; propagation, tested further down, does remove.
TEST_F(SynthesisOptionsTest, NullFieldKeepsTheModelsValueAndWritingNeverRemoves) {
  Model* target = model("target");
  setParam(target, vorsk::A_SYNTH_CLOCK_FREQ, num(50));
  setParam(target, vorsk::A_SYNTH_CLOCK_NAME, str("old"));
  SynthesisOptions options;
  options.clockName = str("new");
  options.busAddrWidth = num(12);
  SynthesisOptions::setSynthesisOptionsOnModel(*target, options);
  EXPECT_THAT(settingsOf(*target), ::testing::UnorderedElementsAre("synthBusAddrWidth=12", "synthClockFreq=50",
                                                                   "synthClockName=new"));
}

TEST_F(SynthesisOptionsTest, CopiesShareValuesAndAssignmentReplacesEveryField) {
  SynthesisOptions first;
  first.clockName = str("a");
  first.devicePart = str("p");
  SynthesisOptions copy(first);
  EXPECT_EQ(copy.clockName.get_ptr(), first.clockName.get_ptr());
  EXPECT_EQ(copy.devicePart.get_ptr(), first.devicePart.get_ptr());

  SynthesisOptions other;
  other.resetName = str("r");
  // Assignment also takes over the null fields, so the clock name and the device part are cleared
  // and not merged. That differs from writing a record onto a model.
  copy = other;
  EXPECT_FALSE(copy.clockName.valid());
  EXPECT_FALSE(copy.devicePart.valid());
  EXPECT_EQ(copy.resetName, str("r"));
  EXPECT_EQ(first.clockName, str("a"));
}

TEST_F(SynthesisOptionsTest, DefaultRecordLeavesExactlyTheDefaultSettings) {
  std::unique_ptr<SynthesisOptions> defaults(SynthesisOptions::createDefaultSynthesisOptions());
  Model* bare = model("bare");
  SynthesisOptions::setSynthesisOptionsOnModel(*bare, *defaults);
  // 15 of the 43 fields have a default. The rest, such as the clock margin and the bus frequency,
  // stay null, so on a bare model no parameter appears for them.
  EXPECT_THAT(settingsOf(*bare),
              ::testing::UnorderedElementsAre(
                  "synthOutputMode=synthOutputInternalRoot", "synthClockName=clk", "synthClockFreq=100",
                  "synthResetName=areset", "synthResetActiveMode=synthResetActiveHigh", "meridelMMInterfaceName=bus",
                  "synthBusAddrWidth=10", "synthBusDataWidth=16", "synthBusEndianMode=synthBusEndianBig",
                  "synthBusClockMode=synthBusClockSys", "synthDeviceFamily=\"Quorvel V\"", "synthDeviceSubFamily=\"\"",
                  "synthDevicePart=" + str(SynthesisOptions::kDefaultDevicePart)->toString(),
                  "synthDeviceSpeedGrade=\"-8\"", "synthGenerateATB=false"));

  // The mode values are the interned constants, compared by identity.
  EXPECT_TRUE((*bare)[vorsk::A_SYNTH_OUTPUT_MODE] == vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  EXPECT_TRUE((*bare)[vorsk::A_SYNTH_RESET_ACTIVE_MODE] == vorsk::A_SYNTH_RESET_ACTIVE_HIGH);
  EXPECT_TRUE((*bare)[vorsk::A_SYNTH_BUS_ENDIAN_MODE] == vorsk::A_SYNTH_BUS_ENDIAN_BIG);
  EXPECT_TRUE((*bare)[vorsk::A_SYNTH_BUS_CLOCK_MODE] == vorsk::A_SYNTH_BUS_CLOCK_SYS);
  EXPECT_TRUE((*bare)[vorsk::A_SYNTH_GENERATE_ATB] == vorsk::A_FALSE);
  EXPECT_EQ(defaults->clockFreq, num(100));
}

TEST_F(SynthesisOptionsTest, DefaultDevicePartIsTheDeviceDataDefault) {
  // Asks the device data for the part it picks itself for this family and speed grade, so that the
  // constant in SynthesisOptions is checked against its source.
  device::Device* dev = device::deviceFactory.GetDevice("Quorvel V", "", "-8", "auto");
  ASSERT_NE(dev, nullptr);
  // The name is copied into a string first, because dev should not be used once the factory has
  // cleared its devices.
  const std::string part = dev->GetPartName();
  device::deviceFactory.ClearDevices();
  // Fails when the device data and the constant drift apart; the two have to be changed together.
  EXPECT_EQ(part, SynthesisOptions::kDefaultDevicePart);

  std::unique_ptr<SynthesisOptions> defaults(SynthesisOptions::createDefaultSynthesisOptions());
  EXPECT_EQ(defaults->devicePart, str(part));
  EXPECT_EQ(defaults->deviceFamily, str("Quorvel V"));
  EXPECT_EQ(defaults->deviceSpeedGrade, str("-8"));
}

TEST_F(SynthesisOptionsTest, PropagationCopiesTheTopsValuesToEveryDepth) {
  // top -> mid -> leaf, top -> leaf2; "alone" lies below no top-level model.
  Model* top = model("top");
  Model* mid = model("mid");
  Model* leaf = model("leaf");
  Model* leaf2 = model("leaf2");
  Model* alone = model("alone");
  instantiate(top, mid, "m");
  instantiate(mid, leaf, "l");
  instantiate(top, leaf2, "l2");
  markTopLevel(top);
  setAll(top, "top");
  // The top loses its clock margin while mid and leaf have one of their own. Propagation copies
  // absence as well, so theirs has to disappear.
  top->setParam(vorsk::to_pure(vorsk::A_SYNTH_CLOCK_MARGIN), vorsk::ValueRefBase<vorsk::Value>());
  // The top has no bus data width either, but that field is not propagated, so the models below
  // keep theirs. Together with the line above, this separates the two kinds of field.
  top->setParam(vorsk::to_pure(vorsk::A_SYNTH_BUS_DATA_WIDTH), vorsk::ValueRefBase<vorsk::Value>());
  // leaf2 is left bare on purpose: it shows that propagated settings are added where there were
  // none and that local ones do not appear.
  for (Model* m : {mid, leaf, alone}) setAll(m, m == alone ? "alone" : "own");
  const std::vector<std::string> topBefore = settingsOf(*top);
  const std::vector<std::string> aloneBefore = settingsOf(*alone);

  SynthesisOptions::propogateSynthesisOptions(design);

  for (Model* below : {mid, leaf, leaf2}) {
    SCOPED_TRACE(below->getName()->toString());
    for (int i = 0; i < SynthesisOptions::kFieldCount; ++i) {
      // An absent parameter and one that reads as null both give an empty reference here.
      const PureValueRef value = vorsk::to_pure((*below)[keyOf(i)]);
      const std::string key = kFieldRows[i].key;
      if (key == "synthClockMargin") {
        EXPECT_FALSE(value.valid()) << "the top has none, so no model below keeps one";
      } else if (!kFieldRows[i].propagated) {
        // Output mode and bus data width stay as they were, present or absent.
        EXPECT_EQ(value, below == leaf2 ? PureValueRef() : sample(i, "own")) << key;
      } else {
        // Covers leaf too, two levels down: it gets the top's values, not those mid had before.
        EXPECT_EQ(value, sample(i, "top")) << key;
      }
    }
  }
  // The top is only read. A model that no top-level model leads to is not touched, even though it
  // is in the same design.
  EXPECT_EQ(settingsOf(*top), topBefore);
  EXPECT_EQ(settingsOf(*alone), aloneBefore);
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(SynthesisOptionsTest, OnlyTheInternedTrueMakesATopLevelModel) {
  struct Case {
    const char* name;
    std::string flag;  // value text; empty: no flag
  };
  // Each value is close to true without being it: another word, a number, a different case, a
  // tuple around it, and a string with a blank at the end.
  for (const Case& c : {Case{"absent", ""}, Case{"false", "false"}, Case{"number", "1"}, Case{"capital", "True"},
                        Case{"tuple", "(true)"}, Case{"quoted", "\"true \""}}) {
    SCOPED_TRACE(c.name);
    // A fresh design for each case, so the names top and child can be used again and no setting is
    // left over from the case before.
    vorsk::Design d(ctx);
    test_design::DesignBuilder b(d);
    Model* top = b.model("top");
    Model* child = b.model("child");
    b.modelBlock(top, "c", child);
    if (!c.flag.empty()) b.setParam(top, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, b.pv(c.flag));
    b.setParam(top, vorsk::A_SYNTH_CLOCK_NAME, b.str("topclk"));
    b.setParam(child, vorsk::A_SYNTH_CLOCK_MARGIN, b.num(5));
    SynthesisOptions::propogateSynthesisOptions(d);
    // Had the walk run, the child would have gained the clock name and, since the top has no
    // margin, lost its own margin of 5. One comparison covers both effects.
    EXPECT_THAT(settingsOf(*child), ::testing::ElementsAre("synthClockMargin=5"));
  }

  // A top-level model without model blocks changes nothing anywhere.
  Model* lonely = model("lonely");
  Model* other = model("other");
  markTopLevel(lonely);
  setParam(lonely, vorsk::A_SYNTH_CLOCK_NAME, str("x"));
  // other is in the same design but no model block refers to it, so being a neighbour of a
  // top-level model is not enough.
  setParam(other, vorsk::A_SYNTH_CLOCK_MARGIN, num(5));
  SynthesisOptions::propogateSynthesisOptions(design);
  EXPECT_THAT(settingsOf(*other), ::testing::ElementsAre("synthClockMargin=5"));
}

// The top-level models are handled one after the other, and each overwrites what the last one
// left. shared first gets the clock name a and the reset name ra; then b_top writes b and, having
// no reset name, takes ra away again. The result is the state of the last top-level model and not
// a mixture.
TEST_F(SynthesisOptionsTest, LaterTopLevelModelWins) {
  // Both "a_top" and "b_top" instantiate "shared"; b_top comes later.
  Model* aTop = model("a_top");
  Model* bTop = model("b_top");
  Model* shared = model("shared");
  Model* onlyA = model("only_a");
  instantiate(aTop, shared, "s");
  instantiate(bTop, shared, "s");
  // A model that only a_top leads to shows that a_top was walked as well, and that b_top undoes
  // its work only where the two trees overlap.
  instantiate(aTop, onlyA, "o");
  markTopLevel(aTop);
  markTopLevel(bTop);
  setParam(aTop, vorsk::A_SYNTH_CLOCK_NAME, str("a"));
  setParam(bTop, vorsk::A_SYNTH_CLOCK_NAME, str("b"));
  setParam(aTop, vorsk::A_SYNTH_RESET_NAME, str("ra"));
  SynthesisOptions::propogateSynthesisOptions(design);
  EXPECT_EQ(to_pure((*shared)[vorsk::A_SYNTH_CLOCK_NAME]), str("b"));
  EXPECT_FALSE((*shared)[vorsk::A_SYNTH_RESET_NAME].valid()) << "b_top has no reset name";
  EXPECT_EQ(to_pure((*onlyA)[vorsk::A_SYNTH_RESET_NAME]), str("ra"));
}

TEST_F(SynthesisOptionsTest, ManyPathsAreWalkedOnceAndEmptyModelBlocksSkipped) {
  // A ladder of 48 diamonds: 2^48 paths lead to the last model, which a
  // walk per path would never finish.
  Model* top = model("top");
  markTopLevel(top);
  setParam(top, vorsk::A_SYNTH_CLOCK_NAME, str("ladder"));
  Model* current = top;
  std::vector<Model*> below;
  for (int level = 0; level < 48; ++level) {
    Model* next = model("level" + std::to_string(level));
    // Two blocks lead to the same next model, so the number of paths doubles at each level while
    // the models to visit stay at 48. The test ends in reasonable time only if a model already
    // done is not entered again.
    instantiate(current, next, "left");
    instantiate(current, next, "right");
    below.push_back(next);
    current = next;
  }
  // Model blocks that lead to no model of the design are passed over.
  modelBlock(top, "empty", nullptr);
  // The reference is a node value but leads to a block, here the model block itself, so a check
  // that the value is a node is not enough; it also has to be a model.
  vorsk::Block* toBlock = modelBlock(top, "to_block", nullptr);
  (*toBlock)[vorsk::A_MODEL_NODE] = *toBlock;
  // Shares the context but is a separate design, so the foreign model is a proper model that
  // merely belongs elsewhere.
  vorsk::Design elsewhere(ctx);
  Model* foreign = Model::create(elsewhere, "foreign");
  modelBlock(top, "foreign", foreign);

  SynthesisOptions::propogateSynthesisOptions(design);
  for (Model* m : below) EXPECT_EQ(to_pure((*m)[vorsk::A_SYNTH_CLOCK_NAME]), str("ladder"));
  EXPECT_EQ(foreign->param_size(), 0u) << "a model of another design is not changed";
  // Coming to a model a second time by another path is not a loop and must not be reported as one.
  // Neither are the three odd blocks worth a message.
  EXPECT_TRUE(listener.messages.empty());
}

// A loop is a reference to a model that is still open on the current path. The walk goes top, a,
// b; at b both references lead back to an open model, ba to a and bt to top. Both are reported and
// not followed, which is what ends the walk.
TEST_F(SynthesisOptionsTest, LoopsAreReportedAndTheWalkEnds) {
  // top -> a -> b -> a, and b -> top.
  Model* top = model("top");
  Model* a = model("a");
  Model* b = model("b");
  instantiate(top, a, "ta");
  instantiate(a, b, "ab");
  instantiate(b, a, "ba");
  instantiate(b, top, "bt");
  markTopLevel(top);
  setParam(top, vorsk::A_SYNTH_CLOCK_NAME, str("looped"));
  SynthesisOptions::propogateSynthesisOptions(design);

  // The loop does not keep the models on it from getting the top's settings.
  EXPECT_EQ(to_pure((*a)[vorsk::A_SYNTH_CLOCK_NAME]), str("looped"));
  EXPECT_EQ(to_pure((*b)[vorsk::A_SYNTH_CLOCK_NAME]), str("looped"));
  // modelName is the model that holds the offending block, b in both cases, and referredModel is
  // where the block leads. The match covers the whole list, so a second report of the same loop
  // would fail the test.
  EXPECT_THAT(listener.lines(),
              ::testing::UnorderedElementsAre(
                  "RECURSIVE_MODEL_REFERENCE{blockName=ba,modelName=b,referredModel=a}",
                  "RECURSIVE_MODEL_REFERENCE{blockName=bt,modelName=b,referredModel=top}"));
}

} // namespace synthesisoptions_test
