// The folding input checks: the rejections of a marked model with their
// texts, the walks of the model tree against a brute-force reachability,
// and the warnings about data-rate systems mixed with clock-rate parts.

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill_support.h"

namespace input_checks {

using namespace prep_test;
using folder::SharemillException;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;
namespace impl = folder::dataClockRateMixDetectImpl;

// Messages are compared in full, so a change of wording in the checks has to be repeated in these
// constants.
const char* const kGpio = "ALU Folding is not supported on systems with GPIn/GPOut blocks.";
const char* const kChannels =
    "ALU Folding only supported on systems with exactly one Channel In block and exactly one Channel Out block.";
const char* const kPacket =
    "When using ALU Folding with multiple channels, the Channel In and Channel Out blocks must have a Start of "
    "Packet Signal. This can be enabled in the Mask Parameters dialog for the Channel In and Channel Out blocks.";
// The text names all three block types whichever one was found, so the rows with a FIFO, a loop
// and a for loop share it.
const char* const kUnsupported = "The Share Mill does not support the following primitive blocks:\nFIFO\nLoop\nForLoop";

// A marked model with one channel-in block "ci" and one channel-out block
// "co".
Model* sound(KitBuilder& k, const std::string& name) {
  // This is the smallest marked model that passes. Tests break it by adding or deleting one thing,
  // which ties a rejection to that change.
  Model* m = markedModel(k, name);
  k.block(m, "ci", vorsk::A_CHANNEL_IN_BLOCK);
  k.block(m, "co", vorsk::A_CHANNEL_OUT_BLOCK);
  return m;
}

// Runs the flag pass and the checks; the message of the rejection ("" when
// none), and the model it carries.
std::string check(vorsk::Design& design, const Model** rejected = nullptr) {
  try {
    // The flag pass goes first, so the checks see the top-level flags it has set.
    runPasses(design, {"SetFoldingHierToplevelFlagPass", "FolderInputCheckingPass"});
  } catch (const SharemillException& e) {
    // The pointer is written only on a rejection, so a caller should start it at null. It points
    // into the design and is valid only while that lives.
    if (rejected) *rejected = e.getModel();
    return e.getMessage();
  }
  // An empty text means that both passes ran to their end. Exceptions of other types are not
  // caught here and fail the test.
  return "";
}

TEST(InputChecks, EachRejectionCarriesTheModelAndItsText) {
  struct Row {
    const char* what;
    std::function<void(KitBuilder&, Model*)> build;
    std::string expected;
  };
  // Rows with two faults fix the order of the checks: signal blocks come before the channel block
  // count, that before the packet signal, and that before unsupported blocks.
  const std::vector<Row> rows = {
      {"signal-in", [](KitBuilder& k, Model* m) { k.block(m, "gp", vorsk::A_SIGNAL_IN_BLOCK); }, kGpio},
      {"signal-out", [](KitBuilder& k, Model* m) { k.block(m, "gp", vorsk::A_SIGNAL_OUT_BLOCK); }, kGpio},
      {"signal-in before two channel-ins",
       [](KitBuilder& k, Model* m) {
         // With both faults present the signal block text is expected, so the second channel-in
         // must not be reported first.
         k.block(m, "gp", vorsk::A_SIGNAL_IN_BLOCK);
         k.block(m, "ci2", vorsk::A_CHANNEL_IN_BLOCK);
       },
       kGpio},
      {"two channel-ins", [](KitBuilder& k, Model* m) { k.block(m, "ci2", vorsk::A_CHANNEL_IN_BLOCK); }, kChannels},
      {"two channel-outs", [](KitBuilder& k, Model* m) { k.block(m, "co2", vorsk::A_CHANNEL_OUT_BLOCK); }, kChannels},
      {"channel-out missing", [](KitBuilder& k, Model* m) { delete m->getBlock(k.str("co")); }, kChannels},
      {"channel-in missing", [](KitBuilder& k, Model* m) { delete m->getBlock(k.str("ci")); }, kChannels},
      {"two channel-ins before a FIFO",
       [](KitBuilder& k, Model* m) {
         // The FIFO alone would give the unsupported-block text; the count of two channel-ins has
         // to win.
         k.block(m, "ci2", vorsk::A_CHANNEL_IN_BLOCK);
         k.block(m, "fifo", vorsk::A_FIFO_BLOCK);
       },
       kChannels},
      {"four channels, no packet begin",
       [](KitBuilder& k, Model* m) { k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(4L)); }, kPacket},
      {"four channels, packet begin on the channel-in block only",
       [](KitBuilder& k, Model* m) {
         // Packet begin on one side is not enough: the channel-out block still lacks it, so four
         // channels are rejected.
         k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(4L));
         k.keyWire(m->getBlock(k.str("ci")), vorsk::A_WIRE_PACKET_BEGIN);
       },
       kPacket},
      {"no packet begin before a loop",
       [](KitBuilder& k, Model* m) {
         // Two channels are the smallest count that needs a packet begin; the row with one channel
         // passes without it. The missing signal is reported ahead of the loop.
         k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(2L));
         k.block(m, "loop", vorsk::A_LOOP_BLOCK);
       },
       kPacket},
      {"FIFO", [](KitBuilder& k, Model* m) { k.block(m, "fifo", vorsk::A_FIFO_BLOCK); }, kUnsupported},
      {"loop", [](KitBuilder& k, Model* m) { k.block(m, "loop", vorsk::A_LOOP_BLOCK); }, kUnsupported},
      {"for loop", [](KitBuilder& k, Model* m) { k.block(m, "for", vorsk::A_FOR_LOOP_BLOCK); }, kUnsupported},
      // Designs that pass.
      {"sound", [](KitBuilder&, Model*) {}, ""},
      {"four channels, packet begin as a port in and as a wire out",
       [](KitBuilder& k, Model* m) {
         // The signal may appear as an input port or as an output wire. One form is used on each
         // block, and the pair satisfies the check.
         k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(4L));
         Block* source = k.block(m, "src", vorsk::A_CONST_BLOCK);
         k.connect(k.out(source), m->getBlock(k.str("ci")), vorsk::A_PORT_PACKET_BEGIN);
         k.keyWire(m->getBlock(k.str("co")), vorsk::A_WIRE_PACKET_BEGIN);
       },
       ""},
      {"one channel", [](KitBuilder& k, Model* m) { k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(1L)); }, ""},
      {"a fractional channel count",
       [](KitBuilder& k, Model* m) { k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.num(2.5)); }, ""},
      {"a text channel count", [](KitBuilder& k, Model* m) { k.set(m, vorsk::A_FOLDING_NUM_CHANNELS, k.str("four")); },
       ""},
      {"offending blocks only below the marked model",
       [](KitBuilder& k, Model* m) {
         // The checks cover the blocks directly in the marked model. Here the instantiated model
         // holds a FIFO, a signal-in and a further channel-in, and none of them counts against
         // "m".
         Model* below = k.model("below", false);
         k.block(below, "fifo", vorsk::A_FIFO_BLOCK);
         k.block(below, "gp", vorsk::A_SIGNAL_IN_BLOCK);
         k.block(below, "ci", vorsk::A_CHANNEL_IN_BLOCK);
         instanceOf(k, m, "sub", below);
       },
       ""},
      {"an unmarked model with offending blocks",
       [](KitBuilder& k, Model*) {
         // This model is never marked for folding, so its blocks are not checked, even in a design
         // that also has a marked one.
         Model* other = k.model("other");
         k.block(other, "fifo", vorsk::A_FIFO_BLOCK);
         k.block(other, "gp", vorsk::A_SIGNAL_IN_BLOCK);
       },
       ""},
  };
  for (const Row& row : rows) {
    // Each row gets its own design, so the damage done by one row cannot reach the next.
    KitBuilder k;
    Model* m = sound(k, "m");
    row.build(k, m);
    const Model* rejected = nullptr;
    EXPECT_EQ(check(k.design, &rejected), row.expected) << row.what;
    if (!row.expected.empty()) {
      // On a row that passes the pointer stays null, so the model is compared only where a
      // rejection is expected.
      EXPECT_EQ(rejected, m) << row.what;
    }
  }
}

TEST(InputChecks, TheFirstFailingModelInDesignOrderIsRejected) {
  KitBuilder k;
  Model* a = sound(k, "a");
  k.block(a, "gp", vorsk::A_SIGNAL_OUT_BLOCK);
  Model* b = sound(k, "b");
  // The second model has a different fault, so the text as well as the model shows which one was
  // reported.
  k.block(b, "fifo", vorsk::A_FIFO_BLOCK);
  const Model* rejected = nullptr;
  EXPECT_EQ(check(k.design, &rejected), kGpio);
  EXPECT_EQ(rejected, a);
  // The getErrorMessage text names the model.
  try {
    // The flag pass has already run on this design inside check, so only the checks are repeated.
    // They must reject again in the same way.
    runPasses(k.design, {"FolderInputCheckingPass"});
    // Reaching this line means nothing was thrown. ADD_FAILURE records that without throwing, so
    // the catch below is not entered.
    ADD_FAILURE() << "no rejection";
  } catch (const SharemillException& e) {
    EXPECT_EQ(e.getErrorMessage(), std::string("Error during ALU Folding of model \"a\": ") + kGpio);
  }
}

TEST(InputChecks, ModelBlocksWithoutAModelRejectTheDesign) {
  struct Row {
    const char* what;
    // The three ways are a parameter that is absent, one that holds a number, and one that holds a
    // node of the wrong kind. All must end in the same message.
    std::function<void(KitBuilder&, Block*)> spoil;
  };
  const std::vector<Row> rows = {
      {"no modelNode", [](KitBuilder&, Block*) {}},
      {"a number", [](KitBuilder& k, Block* b) { k.set(b, vorsk::A_MODEL_NODE, k.num(3L)); }},
      {"a node that is a block",
       [](KitBuilder& k, Block* b) { b->setParam(k.key(vorsk::A_MODEL_NODE), *k.block(&b->getModel(), "other", vorsk::A_CONST_BLOCK)); }},
  };
  for (const Row& row : rows) {
    KitBuilder k;
    Model* m = sound(k, "m");
    // The marked model is sound and pads its inputs. The broken block sits in the unmarked "top",
    // so the rejection has to name "top" and not the model being folded.
    k.set(m, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
    Model* top = k.model("top");
    Block* broken = k.block(top, "broken", vorsk::A_MODEL_BLOCK);
    row.spoil(k, broken);
    const Model* rejected = nullptr;
    EXPECT_EQ(check(k.design, &rejected), "The model block \"broken\" does not reference a model.") << row.what;
    EXPECT_EQ(rejected, top) << row.what;
  }
}

TEST(InputChecksDeathTest, AnUntypedBlockInAClockRateModelIsARestriction) {
  KitBuilder k;
  Model* m = sound(k, "m");
  k.set(m, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
  Model* top = k.model("top");
  // The block is created directly and not through the builder's block helper, which takes a type.
  // It therefore has a name but no block type.
  vorsk::Block::create(*top, "untyped");
  EXPECT_RESTRICTION(check(k.design), "blockTypeRef.valid()");
}

// ---------------------------------------------------------------- model-tree walks

// A seeded model tree: models m0..m(n-1), each with model blocks
// instantiating random models (cycles and repeats included), some with
// channel or signal blocks, some folded top levels.
struct SeededTree {
  std::vector<Model*> models;
  // A multimap keeps repeated instances of one child as separate edges and holds edges of one
  // parent in insertion order. The comparison with getChildModels depends on both.
  std::multimap<const Model*, const Model*> edges;
  // These two sets record what was put into the models, so the expected results never have to
  // query the design.
  std::set<const Model*> dataRate;
  std::set<const Model*> topLevel;
};

// The design and the tree are filled side by side: each instance, rate block and flag made in the
// builder is also noted in the tree. A change to one half needs the same change in the other.
SeededTree seededTree(KitBuilder& k, unsigned seed) {
  std::mt19937 random(seed);
  SeededTree tree;
  // This gives 5 to 12 models, so the tests may use models[0] and models[1] without checking the
  // size.
  const int n = 5 + static_cast<int>(random() % 8);
  // All models are created before any instance, so a child can be drawn from the full list,
  // including the parent itself or an earlier model. That is how cycles arise.
  for (int i = 0; i < n; ++i) tree.models.push_back(k.model("m" + std::to_string(i), false));
  const vorsk::StaticString* channelKinds[] = {&vorsk::A_CHANNEL_IN_BLOCK, &vorsk::A_CHANNEL_OUT_BLOCK,
                                               &vorsk::A_SIGNAL_IN_BLOCK, &vorsk::A_SIGNAL_OUT_BLOCK};
  for (Model* m : tree.models) {
    const int children = static_cast<int>(random() % 4);
    for (int c = 0; c < children; ++c) {
      Model* child = tree.models[random() % tree.models.size()];
      instanceOf(k, m, "mb" + std::to_string(c), child);
      tree.edges.emplace(m, child);
    }
    // An ordinary block in each model makes the walks prove that they skip blocks that are not
    // model blocks.
    k.block(m, "plain", vorsk::A_ADD_BLOCK);
    if (random() % 3 == 0) {
      k.block(m, "rate", *channelKinds[random() % 4]);
      tree.dataRate.insert(m);
    }
    if (random() % 4 == 0) {
      // The flag is set by hand since no pass runs on these trees.
      k.set(m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
      tree.topLevel.insert(m);
    }
  }
  return tree;
}

// Everything reachable from the start through models for which the
// predicate holds, found by repeating until nothing changes.
impl::ModelSet reachable(const SeededTree& tree, const Model* start, const std::function<bool(const Model*)>& holds) {
  impl::ModelSet reached;
  // A start that fails the predicate gives an empty set, even if its children would pass.
  if (!holds(start)) return reached;
  reached.insert(start);
  bool grew = true;
  while (grew) {
    grew = false;
    // An edge counts only when its source is already in and its target passes. Edges met too early
    // in a sweep are picked up in the next one, and as the set only grows up to the number of
    // models, cycles cannot keep the loop going.
    for (const auto& [from, to] : tree.edges)
      if (reached.count(from) && holds(to) && reached.insert(to).second) grew = true;
  }
  return reached;
}

class ModelTreeWalks : public ::testing::TestWithParam<unsigned> {};

TEST_P(ModelTreeWalks, EqualABruteForceReachability) {
  KitBuilder k;
  const SeededTree tree = seededTree(k, GetParam());
  auto all = [](const Model*) { return true; };
  for (const Model* m : tree.models) {
    // A vector is used because order and repeats matter: a model instantiated twice by the same
    // parent must be listed twice.
    std::vector<const Model*> expectedChildren;
    for (auto [it, end] = tree.edges.equal_range(m); it != end; ++it) expectedChildren.push_back(it->second);
    // Model blocks are walked in name order: mb0, mb1, ... were made in that
    // order.
    EXPECT_EQ(impl::getChildModels(*m), expectedChildren);
    EXPECT_EQ(impl::collectAllModelsBelow(*m), reachable(tree, m, all));
    // When m is itself one of the two excluded models, both sides are empty. Otherwise the walk
    // has to go round them, and models behind them count only if another path leads there.
    const impl::ModelSet outside{tree.models[0], tree.models[1]};
    EXPECT_EQ(impl::collectModelsBelow(*m, impl::OutsideSetPred(&outside)),
              reachable(tree, m, [&](const Model* x) { return !outside.count(x); }));
  }
  // Everything reachable, without entering one of the tops, from a model
  // that is neither one of the tops nor below one.
  auto outsideOf = [&](const std::set<const Model*>& tops) {
    // The reachable set includes its start, so the tops themselves are in here as well.
    impl::ModelSet below;
    for (const Model* t : tops) {
      const impl::ModelSet r = reachable(tree, t, all);
      below.insert(r.begin(), r.end());
    }
    impl::ModelSet result;
    for (const Model* m : tree.models)
      if (!below.count(m)) {
        // A model below a top can still be in the result. If top T and outside model M both
        // instantiate X, then X is no starting point, but M reaches it without entering T, so X is
        // included.
        const impl::ModelSet r = reachable(tree, m, [&](const Model* x) { return !tops.count(x); });
        result.insert(m);
        result.insert(r.begin(), r.end());
      }
    return result;
  };
  // The same rule is checked with two kinds of top: models with a channel or signal block for the
  // clock-rate set, and flagged top levels for the non-folded set.
  EXPECT_EQ(impl::getClockRateModels(k.design), outsideOf(tree.dataRate));
  EXPECT_EQ(impl::getNonFoldedModels(k.design), outsideOf(tree.topLevel));
}

// Each seed gives a different tree. The instantiated suite is registered with the prefix "Seeds/",
// which keeps it apart from the plain test of the same name below.
INSTANTIATE_TEST_SUITE_P(Seeds, ModelTreeWalks, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

TEST(ModelTreeWalks, APredicateFailingForTheStartGivesNothing) {
  KitBuilder k;
  Model* a = k.model("a");
  Model* b = k.model("b", false);
  instanceOf(k, a, "mb", b);
  // Only the start is excluded. "b" would pass the predicate but is never reached, because the
  // walk does not begin.
  const impl::ModelSet excluded{a};
  EXPECT_TRUE(impl::collectModelsBelow(*a, impl::OutsideSetPred(&excluded)).empty());
  EXPECT_EQ(impl::collectAllModelsBelow(*a), (impl::ModelSet{a, b}));
  // The flag is set only now, after the unrestricted walk. The last walk then stops at "b" and
  // keeps just the start.
  k.set(b, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
  EXPECT_EQ(impl::collectModelsBelow(*a, impl::NotTopLevelFoldedPred()), impl::ModelSet{a});
}

// ---------------------------------------------------------------- warnings

// A marked model that pads its inputs at the rate.
Model* padded(KitBuilder& k, const std::string& name, double rate, bool testBench = false) {
  Model* m = sound(k, name);
  k.set(m, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
  k.set(m, vorsk::A_FOLDING_SAMPLE_RATE, k.num(rate));
  // Without a test bench the parameter is left unset instead of being set to false.
  if (testBench) k.set(m, vorsk::A_SYNTH_GENERATE_ATB, vorsk::A_TRUE);
  return m;
}

TEST(InputCheckWarnings, AtMostOneWarningInItsPriority) {
  struct Row {
    const char* what;
    std::function<void(KitBuilder&)> build;
    // The list holds at most one entry. Rows that fit several warnings show the order: the mix
    // first, then differing rates, then several systems.
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"nothing padded, an FIR block at clock rate",
       [](KitBuilder& k) {
         // The marked model does not pad, so there is no padded data-rate system for the FIR block
         // to clash with, and nothing is reported.
         sound(k, "m");
         k.block(k.model("top"), "fir", vorsk::A_FIR_BLOCK);
       },
       {}},
      {"one padded system", [](KitBuilder& k) { padded(k, "m", 10.0, true); }, {}},
      {"an FIR block at clock rate",
       [](KitBuilder& k) {
         Model* m = padded(k, "m", 10.0);
         // The FIR block sits in the parent of the padded system. The parent holds no channel
         // blocks itself, so it counts as clock rate although it instantiates "m".
         Model* top = k.model("top");
         instanceOf(k, top, "mb", m);
         k.block(top, "fir", vorsk::A_FIR_BLOCK);
       },
       {"CLOCK_DATA_RATE_MIX"}},
      {"a channel view below a clock-rate model",
       [](KitBuilder& k) {
         padded(k, "m", 10.0);
         // The view is one level down, in a model reached through "top", so looking only at the
         // blocks of "top" would miss it.
         Model* sub = k.model("sub", false);
         k.block(sub, "view", vorsk::A_CHANVIEW_BLOCK);
         instanceOf(k, k.model("top"), "mb", sub);
       },
       {"CLOCK_DATA_RATE_MIX"}},
      {"a data-rate system that is not folded",
       [](KitBuilder& k) {
         // The unmarked model has a lone channel-in block. It escapes the channel count check, yet
         // that block is enough to make it a data-rate system outside folding.
         padded(k, "m", 10.0);
         k.block(k.model("other"), "ci", vorsk::A_CHANNEL_IN_BLOCK);
       },
       {"CLOCK_DATA_RATE_MIX"}},
      {"a folded system that does not pad",
       [](KitBuilder& k) {
         // Both systems are folded, but only "a" pads its inputs. That difference alone is
         // reported as a mix.
         padded(k, "a", 10.0);
         sound(k, "b");
       },
       {"CLOCK_DATA_RATE_MIX"}},
      {"two rates",
       [](KitBuilder& k) {
         // Both systems also have test benches, which at equal rates would give
         // MULTIPLE_DATA_RATE_SYSTEMS. With 10 against 20 the warning about rates takes its place.
         padded(k, "a", 10.0, true);
         padded(k, "b", 20.0, true);
       },
       {"MULTIPLE_DATA_RATES"}},
      {"two rates and a mix",
       [](KitBuilder& k) {
         // The rates differ and an NCO block runs at clock rate. Only the mix is reported, so it
         // ranks above the differing rates.
         padded(k, "a", 10.0);
         padded(k, "b", 20.0);
         k.block(k.model("top"), "nco", vorsk::A_NCO_BLOCK);
       },
       {"CLOCK_DATA_RATE_MIX"}},
      {"two systems with test benches",
       [](KitBuilder& k) {
         // The rates are equal here, which leaves the two test benches as the only cause for a
         // warning.
         padded(k, "a", 10.0, true);
         padded(k, "b", 10.0, true);
       },
       {"MULTIPLE_DATA_RATE_SYSTEMS"}},
      {"two systems, one test bench",
       [](KitBuilder& k) {
         // The same pair with one test bench gives no warning, so two padded systems alone are not
         // enough.
         padded(k, "a", 10.0, true);
         padded(k, "b", 10.0, false);
       },
       {}},
  };
  for (const Row& row : rows) {
    KitBuilder k;
    row.build(k);
    // The recorder must exist before the checks run, or their warnings would not reach it.
    WarningRecorder recorder;
    // Warnings do not reject a design, so the message has to be empty on each row, including those
    // that warn.
    EXPECT_EQ(check(k.design), "") << row.what;
    EXPECT_EQ(recorder.warnings, row.expected) << row.what;
  }
}

} // namespace input_checks
