// The folding core end to end, over a table of graphs: every schedule
// keeps the timing rules, the storage passes the storage checker, the
// machine is valid after inference and after outputs and state.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "fold_flow.h"
#include "machine_checks.h"
#include "sharemill/core/constant_combiner.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/core/scheduler.h"
#include "sharemill_support.h"

namespace fold_flow_tests {

using namespace folder;
using sharemill_test::FoldRun;
using sharemill_test::FoldSettings;

// Each test builds a small graph with fir, tree or longLived and runs it through the flow. All but
// the last go through foldAndCheck, which applies the checks common to every graph, so those
// bodies assert just what is particular to their case.
class FoldFlowTest : public sharemill_test::FolderTest {
protected:
  sharemill_test::ScratchDir dir{true};
  sharemill_test::TableLatencyServices services{{{"addBlock", 1}, {"multBlock", 2}, {"negateBlock", 1}}};
  // Must stay declared after services: members are initialised in declaration order, and this one
  // is constructed from services.
  DelayInformation delays{services};

  Operation* node(InputDescription& g, const std::string& name, const std::string& blockType, int inputs, int outputs,
                  const std::vector<std::pair<std::string, std::string>>& params = {}) const {
    // Every operation gets type u8.0 and the graph's own channel count. Two calls with the same
    // block type, port counts and params therefore give equal operation types, and foldAndCheck
    // requires a unit's type to equal that of each operation on it.
    return g.addNewOperation(opType(blockType, inputs, outputs, "u8.0", params), g.getNumChannels(), name);
  }

  // A filter of four taps over sample delays: y = 3x + 5x[-1] + 7x[-2] + 9x[-3].
  std::unique_ptr<InputDescription> fir(int channels, const device::Device* device = nullptr) const {
    auto g = std::make_unique<InputDescription>(channels, device);
    Operation* in = node(*g, "in", "inputBlock", 0, 1);
    // taps[k] is the input k samples back. Each delay of length 1 reads the previous tap, so the
    // delays form a chain: z3 reads z2, which reads z1.
    std::vector<Operation*> taps = {in};
    for (int k = 1; k < 4; ++k) {
      Operation* z = node(*g, "z" + std::to_string(k), "delayBlock", 1, 1, {{"delayLength", "1"}});
      g->addConnection(taps.back(), 0, z, 0);
      taps.push_back(z);
    }
    Operation* sum = nullptr;
    for (int k = 0; k < 4; ++k) {
      // The coefficient is 3 + 2k, so k = 0..3 gives 3, 5, 7 and 9.
      Operation* c = node(*g, "c" + std::to_string(k), "constBlock", 0, 1, {{"constValue", std::to_string(3 + 2 * k)}});
      Operation* m = node(*g, "m" + std::to_string(k), "multBlock", 2, 1);
      g->addConnection(taps[static_cast<std::size_t>(k)], 0, m, 0);
      // Constants always enter at input 1. ConstantsCombineIntoRomDrivenUnits looks for them at
      // that port of the shared multiplier, so swapping the inputs here would break it.
      g->addConnection(c, 0, m, 1);
      // The first product starts the sum without an adder, so four taps need three additions: ((m0
      // + m1) + m2) + m3.
      if (!sum) {
        sum = m;
        continue;
      }
      Operation* a = node(*g, "a" + std::to_string(k), "addBlock", 2, 1);
      g->addConnection(sum, 0, a, 0);
      g->addConnection(m, 0, a, 1);
      sum = a;
    }
    Operation* out = node(*g, "out", "outputBlock", 1, 0);
    g->addConnection(sum, 0, out, 0);
    return g;
  }

  // Four negations in parallel summed by a tree of adders.
  std::unique_ptr<InputDescription> tree() const {
    auto g = std::make_unique<InputDescription>(1);
    Operation* in = node(*g, "in", "inputBlock", 0, 1);
    std::vector<Operation*> level;
    for (int k = 0; k < 4; ++k) {
      level.push_back(node(*g, "n" + std::to_string(k), "negateBlock", 1, 1));
      g->addConnection(in, 0, level.back(), 0);
    }
    // Each pass halves the level: 4 values, then 2, then 1, with three adders in all. The inner
    // loop would drop the last value of a level of odd size, so the number of negations has to
    // stay a power of two.
    while (level.size() > 1) {
      std::vector<Operation*> next;
      for (std::size_t k = 0; k + 1 < level.size(); k += 2) {
        Operation* a = node(*g, "a", "addBlock", 2, 1);
        g->addConnection(level[k], 0, a, 0);
        g->addConnection(level[k + 1], 0, a, 1);
        next.push_back(a);
      }
      level = next;
    }
    Operation* out = node(*g, "out", "outputBlock", 1, 0);
    g->addConnection(level.front(), 0, out, 0);
    return g;
  }

  // a's value is read at once by a chain of six negations and again at its
  // end: one short and one long read.
  std::unique_ptr<InputDescription> longLived(int channels) const {
    auto g = std::make_unique<InputDescription>(channels);
    Operation* in = node(*g, "in", "inputBlock", 0, 1);
    Operation* a = node(*g, "a", "negateBlock", 1, 1);
    g->addConnection(in, 0, a, 0);
    Operation* last = a;
    for (int k = 0; k < 6; ++k) {
      Operation* n = node(*g, "n" + std::to_string(k), "negateBlock", 1, 1);
      g->addConnection(last, 0, n, 0);
      last = n;
    }
    Operation* z = node(*g, "z", "addBlock", 2, 1);
    // n0 can read a's value at once, but z must wait for six negations of latency 1 each. The
    // value therefore has to be kept at least six steps beyond its earliest read.
    g->addConnection(a, 0, z, 0);
    g->addConnection(last, 0, z, 1);
    Operation* out = node(*g, "out", "outputBlock", 1, 0);
    g->addConnection(z, 0, out, 0);
    return g;
  }

  // The latency of the graph without constraints.
  int unconstrainedLatency(std::unique_ptr<InputDescription> g, int factor) {
    // The graph is taken by value and used up here, so callers build a second one for the real
    // run. The schedule is a local and is destroyed before the graph it was made from.
    std::unique_ptr<Schedule> s(BasicAlgorithmScheduler(*g, delays, g->getNumChannels(), factor, 1000).generateSchedule());
    return s->getScheduleLatency();
  }

  // Runs the flow and every check of its results.
  FoldRun foldAndCheck(InputDescription& g, const FoldSettings& settings) {
    FoldRun run = sharemill_test::foldCore(g, settings, delays);
    sharemill_test::checkFlowSchedules(run, g, settings, delays);
    // A run may end without a machine. The schedules have been checked by then, but the remaining
    // checks would dereference null. Callers must therefore assert run.machine themselves before
    // using it.
    if (!run.machine) return run;
    sharemill_test::checkStorageAllocation(g, *run.finalSchedule, *run.storageAllocation, *run.database);
    // The flag was recorded during the flow, right after inference, whereas checkValid looks at
    // the machine as it stands at the end. A failure in just one of them tells which stage broke
    // it.
    EXPECT_TRUE(run.validAfterInference);
    EXPECT_TRUE(run.machine->checkValid());
    sharemill_test::checkNoOpSources(*run.machine);
    // Every operation on a unit of its type, every unit of the database.
    for (const Operation* op : g.getOperationsConst()) {
      const FuDescription* fu = run.fuAllocation->getFuDescription(op);
      EXPECT_EQ(fu->getOpType(), op->getOpType());
      EXPECT_TRUE(run.database->functionalUnitExists(fu));
    }
    return run;
  }

  // Counts the storages registered in the database, not the variables placed in them, so one
  // memory shared by several values counts once.
  int storageOfKind(const FoldRun& run, StorageImplementationType kind) const {
    int n = 0;
    for (const SiDescription* sid : run.database->getAllStorageImplementations())
      n += sid->getStorageImplementationType() == kind ? 1 : 0;
    return n;
  }
};

TEST_F(FoldFlowTest, FilterWithSampleDelaysSharesUnits) {
  struct Row {
    int channels, factor;
    const device::Device* device;
  };
  const device::Device* plain = device::deviceFactory.GetDevice("Quorvel V", "", "-8", "auto");
  // Both sizes leave room on one unit per type. Four channels need 4 x 4 = 16 multiplications and
  // 3 x 4 = 12 additions, against a folding factor of 60.
  for (const Row& row : {Row{1, 40, nullptr}, Row{4, 60, nullptr}, Row{1, 40, plain}, Row{4, 60, plain}}) {
    SCOPED_TRACE(std::to_string(row.channels) + " channels, folding factor " + std::to_string(row.factor) +
                 (row.device ? ", no memory" : ", memory"));
    auto g = fir(row.channels, row.device);
    const FoldSettings settings{row.factor, row.channels, 200, false, {}};
    const FoldRun run = foldAndCheck(*g, settings);
    ASSERT_TRUE(run.machine);
    // One multiplier and one adder serve all taps.
    int multipliers = 0, adders = 0, sampleOps = 0;
    for (const FuDescription* fu : run.database->getAllFunctionalUnits()) {
      const std::string type = fu->getOpType().getBlockTypeRef()->toString();
      multipliers += type == "multBlock";
      adders += type == "addBlock";
    }
    for (const Operation* op : g->getOperationsConst()) sampleOps += SampleDelaySplitter::isSampleOpType(op->getOpType());
    EXPECT_EQ(multipliers, 1);
    EXPECT_EQ(adders, 1);
    // fir adds just three delay operations, so finding six sample operations in g shows that the
    // flow rewrites the caller's graph in place.
    EXPECT_EQ(sampleOps, 6);
    // Sample values wrap around the program: memory or registers.
    EXPECT_GT(storageOfKind(run, row.device ? SI_REGISTER : SI_DUAL_MEM), 0);
    // The other kind must be absent altogether, so a mixture of memory and registers fails in
    // either row.
    EXPECT_EQ(storageOfKind(run, row.device ? SI_DUAL_MEM : SI_REGISTER), 0);
  }
}

TEST_F(FoldFlowTest, FirstConstrainedAttemptFailsAndALaterOnePasses) {
  const int latency = unconstrainedLatency(tree(), 40);
  auto g = tree();
  // The limit is exactly the latency measured without constraints, which leaves no spare step to
  // wait for a busy unit.
  const FoldSettings settings{40, 1, latency, false, {}};
  const FoldRun run = foldAndCheck(*g, settings);
  ASSERT_TRUE(run.machine);
  EXPECT_GT(run.allocationAttempts, 1);
  // Only the last attempt's units are in the machine.
  int negators = 0;
  for (const FuDescription* fu : run.machine->getAllFuDescriptions())
    negators += fu->getOpType().getBlockTypeRef()->toString() == "negateBlock";
  // Units left behind by a failed attempt would push this count above the final requirement.
  EXPECT_EQ(negators, run.requirements.getNumFUsOfTypeRequired(opType("negateBlock", 1, 1)));
  // All four negations lie on equally long paths. A single unit would have to start them in turn,
  // the last one three steps late, and the latency could not be met.
  EXPECT_GT(negators, 1);
  EXPECT_EQ(run.finalSchedule->getScheduleLatency(), latency);
}

TEST_F(FoldFlowTest, LongLifetimesGoIntoMemory) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    auto g = longLived(channels);
    const FoldSettings settings{100, channels, 100, true, {}};
    const FoldRun run = foldAndCheck(*g, settings);
    ASSERT_TRUE(run.machine);
    EXPECT_EQ(run.refinements, 0);
    EXPECT_TRUE(run.machine->hasReadySignal);
    // The limit of 100 leaves plenty of slack, so the long-lived value can go through a memory
    // while short-lived ones stay in delay chains.
    EXPECT_EQ(storageOfKind(run, SI_DUAL_MEM), 1);
    EXPECT_GT(storageOfKind(run, SI_DELAY_CHAIN), 0);
  }
}

TEST_F(FoldFlowTest, FirstStorageAwareScheduleFailsAndPassesAfterRefinement) {
  const int latency = unconstrainedLatency(longLived(1), 100);
  auto g = longLived(1);
  const FoldSettings settings{100, 1, latency, false, {}};
  const FoldRun run = foldAndCheck(*g, settings);
  ASSERT_TRUE(run.machine);
  EXPECT_GE(run.refinements, 1);
  // The same graph gets one memory when it has slack. With none, refinement has to end without a
  // memory, and the next check makes sure it did not buy this with a longer schedule.
  EXPECT_EQ(storageOfKind(run, SI_DUAL_MEM), 0);
  EXPECT_EQ(run.finalSchedule->getScheduleLatency(), latency);
}

TEST_F(FoldFlowTest, TheFlowLogsItsSteps) {
  // The capture has to exist before the flow runs, or the messages would be missed.
  sharemill_test::LogCapture capture(4);
  auto g = fir(1);
  const FoldRun run = foldAndCheck(*g, FoldSettings{40, 1, 200, false, {}});
  ASSERT_TRUE(run.machine);
  const std::string text = capture.text();
  EXPECT_NE(text.find("Operations:\n"), std::string::npos);
  EXPECT_NE(text.find("Latency of system: "), std::string::npos);
  EXPECT_NE(text.find("Machine Description:\n"), std::string::npos);
  EXPECT_EQ(run.fuNumbers.size(), run.machine->getAllFuDescriptions().size());
  EXPECT_EQ(run.siNumbers.size(), run.machine->getAllSiDescriptions().size());
  EXPECT_FALSE(run.romNumbers.empty());
}

TEST_F(FoldFlowTest, ConstantsCombineIntoRomDrivenUnits) {
  for (int channels : {1, 4}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    auto g = fir(channels);
    FoldSettings settings{channels == 1 ? 40 : 60, channels, 200, false, {}};
    // The combiner is given the machine as inference leaves it, before outputs and state are
    // handled.
    settings.handleOutputsAndState = false;
    FoldRun run = sharemill_test::foldCore(*g, settings, delays);
    ASSERT_TRUE(run.machine);
    MachineDescription& md = *run.machine;
    // The multiplier's constant input selects among four feedthroughs.
    const FuDescription* multiplier = nullptr;
    for (const FuDescription* fu : md.getAllFuDescriptions())
      if (fu->getOpType().getBlockTypeRef()->toString() == "multBlock") multiplier = fu;
    ASSERT_NE(multiplier, nullptr);
    ASSERT_EQ(md.interconnect.getDrivingPorts(multiplier, 1).size(), 4u);
    // After combining, this pointer may only be compared, never dereferenced, because the ROM it
    // refers to is deleted.
    const RomDescription* select = md.interconnect.getDrivingRom(multiplier, 1);
    const std::size_t romsBefore = md.romDescriptions.size();

    // This changes the machine and both allocations together, which is why all of them are
    // validated again below.
    ConstantCombiner().combineConstants(&md, *run.fuAllocation, *run.finalSchedule, run.factory,
                                        *run.storageAllocation);
    EXPECT_TRUE(md.checkValid());
    EXPECT_TRUE(run.fuAllocation->checkValid());
    EXPECT_TRUE(run.fuAllocation->checkComplete());
    EXPECT_TRUE(run.storageAllocation->checkValid());
    for (const FuDescription* fu : md.getAllFuDescriptions())
      EXPECT_NE(fu->getOpType().getBlockTypeRef()->toString(), "constBlock");
    // One source, no multiplexer: the select ROM is gone (freed once, as the
    // sanitizer build checks); the constants' ROM is new.
    const auto& sources = md.interconnect.getDrivingPorts(multiplier, 1);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(md.interconnect.getImpl().fuInputSelectRoms().count(FuPort(multiplier, 1)), 0u);
    EXPECT_EQ(std::count(md.romDescriptions.begin(), md.romDescriptions.end(), select), 0);
    // The total is unchanged because one ROM goes, the select ROM, and one comes, the ROM holding
    // the constants.
    EXPECT_EQ(md.romDescriptions.size(), romsBefore);
    const SiDescription* feed = sources.front().getDescription();
    ASSERT_EQ(md.interconnect.getDrivingPorts(feed, 0).size(), 1u);
    // The walk goes backwards from the multiplier input to its feedthrough and on to the unit
    // writing it. The cast gives null for any other kind of unit, and the assertion then stops the
    // test before romUnit is used.
    const auto* romUnit =
        dynamic_cast<const ConstRomFuDescription*>(md.interconnect.getDrivingPorts(feed, 0).front().getDescription());
    ASSERT_NE(romUnit, nullptr);
    EXPECT_EQ(text(romUnit->getOpType().getBlockTypeRef()), "lutBlock");
    EXPECT_TRUE(romUnit->getOpType().getOutputType(0) == type("u8.0"));
    // Every constant is on the ROM unit, its values in the new feedthrough,
    // and the ROM covers every step at which they are read.
    int constants = 0;
    for (const Operation* op : g->getOperationsConst()) {
      if (op->getOpType().getBlockTypeRef()->toString() != "constBlock") continue;
      ++constants;
      EXPECT_EQ(run.fuAllocation->getFuDescription(op), romUnit);
      for (const Variable& v : op->getVariables()) {
        EXPECT_EQ(run.storageAllocation->getSiDescription(v), feed);
        // The ROM is addressed by the step, so a read at step t needs at least t + 1 words: a last
        // read at step 12 needs 13.
        for (int t : run.finalSchedule->getVariableReadTimesSet(v)) EXPECT_LT(t, romUnit->getRomDescription()->getRomSize());
      }
    }
    // Without this count the loop would also pass if it found no constants at all.
    EXPECT_EQ(constants, 4);
    EXPECT_EQ(std::count(md.romDescriptions.begin(), md.romDescriptions.end(), romUnit->getRomDescription()), 1);
  }
}

} // namespace fold_flow_tests
