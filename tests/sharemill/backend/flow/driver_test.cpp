// The folding driver: its output directory and log, the folded design
// written as XML with every model's output mode put back (also when the
// dump fails), the reports on request, the hierarchy top found up the
// reference chain with the final schedule's latency, the unit allocation
// started over after a failed attempt, the storage kinds refined until
// the storage-aware schedule passes, and the hardware generation that
// bypasses zero-length delays.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "emitkit/vorsk_generation.h"
#include "flow_support.h"
#include "sharemill/backend/folder_generation.h"
#include "sharemill/core/folder_log.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/sharemill2.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill_support.h"
#include "test_design.h"
#include "util/feature_map.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace driver_tests {

using namespace flow_test;
namespace fs = boost::filesystem;

std::string nameOf(const vorsk::Node& n) { return vorsk::util::parseName(n.getName()); }

// The number after the label in the log ("Latency of system: ", ...); -1
// when the log has no such line.
int logged(const std::string& log, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(log, match, std::regex(label + "(-?\\d+)"))) return -1;
  return std::stoi(match[1].str());
}

// The number of functional units that the log's machine description lists
// (scheduled and non-scheduled).
int loggedUnits(const std::string& log) {
  const std::size_t begin = log.find("\tFunctional Units:\n");
  const std::size_t end = log.find("\tStorage Implementations:\n", begin);
  if (begin == std::string::npos || end == std::string::npos) return -1;
  const std::string section = log.substr(begin, end - begin);
  const std::regex line("\t\t\\d+\\. ");
  return static_cast<int>(std::distance(std::sregex_iterator(section.begin(), section.end(), line), std::sregex_iterator()));
}

// Four products x * x side by side, summed by a tree of adders: on one
// multiplier they take turns, so a latency bound at the unconstrained
// latency needs more units.
vorsk::Model* productTree(kitgen::KitBuilder& k, const FoldingSettings& settings) {
  return channelModel(k, "m", settings, [&k](vorsk::Model* m, vorsk::Wire* x) {
    std::vector<vorsk::Wire*> level;
    for (int i = 0; i < 4; ++i) level.push_back(k.prim(m, "p" + std::to_string(i), vorsk::A_MULT_BLOCK, {x, x}));
    int adders = 0;
    while (level.size() > 1) {
      std::vector<vorsk::Wire*> next;
      for (std::size_t i = 0; i + 1 < level.size(); i += 2)
        next.push_back(k.prim(m, "a" + std::to_string(adders++), vorsk::A_ADD_BLOCK, {level[i], level[i + 1]}));
      level = next;
    }
    return level.front();
  });
}

// a = x + x is read at once by a chain of doublings and again at its end:
// one short and one long read of one value, which memory holds well for
// the long read and too slowly for the short one.
vorsk::Model* longLived(kitgen::KitBuilder& k, const FoldingSettings& settings) {
  return channelModel(k, "m", settings, [&k](vorsk::Model* m, vorsk::Wire* x) {
    vorsk::Wire* a = k.prim(m, "a", vorsk::A_ADD_BLOCK, {x, x});
    vorsk::Wire* last = a;
    for (int i = 0; i < 10; ++i) last = k.prim(m, "n" + std::to_string(i), vorsk::A_ADD_BLOCK, {last, last});
    return k.prim(m, "z", vorsk::A_ADD_BLOCK, {a, last});
  });
}

class Driver : public kitgen::KitTest {
protected:
  // Every model's output mode as text ("<none>" when unset), by name.
  std::map<std::string, std::string> outputModes(const vorsk::Design& d) const {
    std::map<std::string, std::string> modes;
    for (const vorsk::Model& m : d) {
      const auto mode = m.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
      modes[nameOf(m)] = mode.valid() ? mode->toString() : "<none>";
    }
    return modes;
  }
  // Every model of the design that was there before has its output mode
  // of then (the root models checked here all stay).
  void expectModesKept(const std::map<std::string, std::string>& before) const {
    const std::map<std::string, std::string> after = outputModes(design);
    for (const std::string name : {"m", "holder", "other"}) {
      if (before.count(name)) {
        EXPECT_EQ(after.count(name), 1u) << name;
      }
    }
    for (const auto& [name, mode] : before) {
      if (after.count(name)) {
        EXPECT_EQ(after.at(name), mode) << name;
      }
    }
  }
  // Removes every model, for a second design in the same context.
  void clearDesign() {
    std::vector<vorsk::Model*> models;
    for (vorsk::Model& model : design) models.push_back(&model);
    for (vorsk::Model* model : models) delete model;
  }
  // The latency that the model carries (-1 without one).
  int latencyOn(const vorsk::Model& m) const {
    const auto value = m.getParam(key(vorsk::A_FOLDING_LATENCY));
    return value.valid() ? std::stoi(value->toString()) : -1;
  }
  // The models of the folded design that "folded_model.xml" gives an output
  // mode, with that mode.
  std::map<std::string, std::string> dumpedOutputModes() {
    vorsk::Design readBack(ctx);
    std::ifstream in("folded_model.xml");
    EXPECT_TRUE(in);
    vorsk::XMLServices().fromXML(in, readBack, vorsk::XMLServices::silentErrorFunc);
    std::map<std::string, std::string> modes;
    for (const vorsk::Model& model : readBack) {
      const auto mode = model.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
      if (mode.valid()) modes[nameOf(model)] = mode->toString();
    }
    return modes;
  }
  // No folding run here, nor the generation of its result, reports an error
  // through the kit.
  void TearDown() override { EXPECT_EQ(kit.errors(), std::vector<std::string>{}); }
  sharemill_test::ScratchDir scratch{true};
  MessageRecorder recorder;
  KitMessageRecorder kit{ctx};
};

TEST_F(Driver, AFoldingRunWritesItsLogAndTheFoldedDesign) {
  vorsk::Model* m = filterModel(*this, "m", 3, {});
  set(model("holder"), vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  const std::map<std::string, std::string> before = outputModes(design);
  folder::DoFolding(design);
  EXPECT_EQ(folder::g_folderLog, nullptr) << "the log goes with its driver";

  // The log, in the driver's order, from the invocation on.
  const std::string log = kitgen::readFile("sharemill.log");
  std::size_t at = 0;
  for (const std::string section : {"Folder was invoked on model \"wideModel\"\n", "Operations:", "Latency of system: ",
                                    "Machine Description:", "Storage Implementation operations"}) {
    const std::size_t found = log.find(section, at);
    ASSERT_NE(found, std::string::npos) << section;
    EXPECT_TRUE(section[0] != 'F' || found == 0) << "the invocation line comes first";
    at = found;
  }
  std::smatch latencyLine;
  ASSERT_TRUE(std::regex_search(log, latencyLine, std::regex("Latency of system: (\\d+)")));

  // Every model's output mode is as it was; the folded model keeps its
  // identity and is no longer marked.
  expectModesKept(before);
  EXPECT_EQ(m->getParam(key(vorsk::A_SYNTH_OUTPUT_MODE))->toString(), before.at("m"));
  int folded = 0;
  for (const vorsk::Model& model : design) {
    if (nameOf(model).find("wideModel") == std::string::npos || nameOf(model).find("_folded") != std::string::npos)
      continue;
    ++folded;
    EXPECT_TRUE(vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_FALSE));
    for (const vorsk::Block& b : model) {
      EXPECT_FALSE(vorsk::util::hasParamValue(b, vorsk::A_BLOCK_TYPE, vorsk::A_TERMINAL_BLOCK)) << nameOf(b);
      if (vorsk::util::hasParamValue(b, vorsk::A_BLOCK_TYPE, vorsk::A_DELAY_BLOCK)) {
        EXPECT_NE(b.getParam(key(vorsk::A_DELAY_LENGTH))->toString(), "0") << nameOf(b);
      }
    }
  }
  EXPECT_EQ(folded, 1);

  // The folded design read back: only the hierarchy top carries an output
  // mode, the HDL root, and its latency is the final schedule's.
  vorsk::Design readBack(ctx);
  {
    std::ifstream in("folded_model.xml");
    ASSERT_TRUE(in);
    vorsk::XMLServices().fromXML(in, readBack, vorsk::XMLServices::silentErrorFunc);
    ASSERT_FALSE(in.fail());
  }
  int tops = 0;
  for (const vorsk::Model& model : readBack) {
    const auto mode = model.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
    if (!vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) {
      EXPECT_FALSE(mode.valid()) << nameOf(model);
      continue;
    }
    ++tops;
    ASSERT_TRUE(mode.valid());
    EXPECT_EQ(mode->toString(), key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT)->toString());
    EXPECT_EQ(model.getParam(key(vorsk::A_FOLDING_LATENCY))->toString(), latencyLine[1].str());
    const vorsk::Model* live = prep_test::findModel(design, nameOf(model));
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(vorsk::util::hasParamValue(*live, vorsk::A_MODEL_TO_BE_FLATTENED, vorsk::A_TRUE));
  }
  EXPECT_EQ(tops, 1);
  EXPECT_FALSE(fs::exists("data_path.dot"));
  EXPECT_FALSE(fs::exists("fu_schedule_chart.html"));
  EXPECT_FALSE(fs::exists("mbits_code.m"));
}

TEST_F(Driver, TheReportsAreWrittenOnRequestIntoTheOutputDirectory) {
  filterModel(*this, "m", 2, {});
  set(&design, vorsk::A_GENERATE_OUTPUT_PATH, str("out/deeper"));
  set(&design, vorsk::A_GENERATE_SUB_PATH, str("sub"));
  util::SetFeatureBoolean("ShareMillCharts", true);
  folder::DoFolding(design);
  util::RemoveFeature("ShareMillCharts");
  for (const std::string file : {"sharemill.log", "folded_model.xml", "data_path.dot", "fu_schedule_chart.html"})
    EXPECT_TRUE(fs::is_regular_file("out/deeper/sub/" + file)) << file;
  EXPECT_FALSE(fs::exists("sharemill.log"));
}

TEST_F(Driver, ASecondRunReplacesTheLog) {
  {
    std::ofstream old("sharemill.log");
    old << "an earlier run\n";
  }
  filterModel(*this, "m", 2, {});
  folder::DoFolding(design);
  const std::string log = kitgen::readFile("sharemill.log");
  EXPECT_EQ(log.find("an earlier run"), std::string::npos);
  EXPECT_EQ(log.rfind("Folder was invoked", 0), 0u);
}

TEST_F(Driver, AFileWhereTheDirectoryShouldBeStopsTheRunBeforeAnyFolding) {
  vorsk::Model* m = filterModel(*this, "m", 2, {});
  set(&design, vorsk::A_GENERATE_OUTPUT_PATH, str("taken"));
  set(&design, vorsk::A_GENERATE_SUB_PATH, str("file"));
  fs::create_directory("taken");
  {
    std::ofstream file("taken/file");
  }
  const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
  EXPECT_EQ(id, "ALUFOLDING_EXCEPTION");
  EXPECT_NE(text.find("Error: taken/file exists, but it's not a directory."), std::string::npos) << text;
  EXPECT_EQ(folder::g_folderLog, nullptr);
  EXPECT_EQ(prep_test::findModel(design, "wideModel_folded"), nullptr) << "nothing was folded";
  (void)m;
}

TEST_F(Driver, AFailedDumpLeavesEveryOutputModeAndNoLog) {
  filterModel(*this, "m", 2, {});
  set(model("other"), vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  fs::create_directory("folded_model.xml");
  const std::map<std::string, std::string> before = outputModes(design);
  const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
  EXPECT_EQ(id, "ALUFOLDING_EXCEPTION");
  EXPECT_NE(text.find("folded_model.xml"), std::string::npos) << text;
  EXPECT_EQ(folder::g_folderLog, nullptr);
  expectModesKept(before);
}

TEST_F(Driver, AFailedUnitAllocationStartsOverWithAFreshFactoryAndDatabase) {
  // Without a tight bound the minimal allocation schedules.
  FoldingSettings settings;
  settings.clockRate = 400.0;
  productTree(*this, settings);
  folder::DoFolding(design);
  const std::string minimal = kitgen::readFile("sharemill.log");
  const int unconstrained = logged(minimal, "Unconstrained latency: ");
  ASSERT_GT(unconstrained, 0) << minimal;
  const int minimalUnits = loggedUnits(minimal);
  ASSERT_GT(minimalUnits, 0) << minimal;
  EXPECT_GT(logged(minimal, "Latency of system: "), unconstrained) << "the products take turns";

  // At the unconstrained latency the first attempt fails; the allocation
  // that passes has more units, and the machine holds only the units of
  // that attempt: numbered from 0 by a fresh factory, each of them wired.
  clearDesign();
  settings.maxLatency = unconstrained;
  productTree(*this, settings);
  util::SetFeatureBoolean("ShareMillCharts", true);
  folder::DoFolding(design);
  util::RemoveFeature("ShareMillCharts");
  const std::string log = kitgen::readFile("sharemill.log");
  EXPECT_EQ(logged(log, "Latency of system: "), unconstrained);
  EXPECT_GT(loggedUnits(log), minimalUnits) << log;

  // Unit nodes are the red ones, named "<unit>_<identifier>"; an edge line
  // names its two nodes, quoted.
  const std::string dot = kitgen::readFile("data_path.dot");
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < dot.size(); at = next + 1) {
    next = dot.find('\n', at);
    if (next == std::string::npos) next = dot.size();
    lines.push_back(dot.substr(at, next - at));
  }
  const std::string red = " [color=\"red\"];";
  std::set<int> identifiers;
  for (const std::string& line : lines) {
    if (line.size() < red.size() || line.compare(line.size() - red.size(), red.size(), red) != 0) continue;
    const std::string node = line.substr(line.find('"'), line.size() - red.size() - line.find('"'));
    const std::string name = node.substr(1, node.size() - 2);
    identifiers.insert(std::stoi(name.substr(name.rfind('_') + 1)));
    bool wired = false;
    for (const std::string& edge : lines)
      wired = wired || (edge.find(" -> ") != std::string::npos && edge.find(node) != std::string::npos);
    EXPECT_TRUE(wired) << name << " is in no edge";
  }
  ASSERT_FALSE(identifiers.empty()) << dot;
  EXPECT_EQ(*identifiers.begin(), 0) << dot;
}

TEST_F(Driver, StorageKindsAreRefinedUntilTheStorageAwareSchedulePasses) {
  // Without a tight bound the long-lived value goes into memory, whose
  // read latency makes the final schedule longer than the unconstrained
  // one: the hierarchy top carries the final schedule's latency.
  FoldingSettings settings;
  settings.clockRate = 600.0;
  longLived(*this, settings);
  folder::DoFolding(design);
  const std::string memory = kitgen::readFile("sharemill.log");
  const int unconstrained = logged(memory, "Unconstrained latency: ");
  const int withMemory = logged(memory, "Latency of system: ");
  ASSERT_GT(unconstrained, 0) << memory;
  EXPECT_NE(memory.find("DualMem("), std::string::npos) << memory;
  EXPECT_GT(withMemory, unconstrained);
  EXPECT_EQ(latencyOn(*prep_test::findModel(design, "m")), withMemory);

  // At the unconstrained latency memory is too slow for the short read:
  // the storage kinds are refined until the schedule passes at that
  // latency, with the long-lived value out of memory.
  clearDesign();
  settings.maxLatency = unconstrained;
  longLived(*this, settings);
  folder::DoFolding(design);
  const std::string log = kitgen::readFile("sharemill.log");
  EXPECT_EQ(logged(log, "Latency of system: "), unconstrained) << log;
  // The long-lived value leaves memory for a delay chain with taps at both
  // of its reads; what else memory holds (channel and valid) stays.
  const auto memories = [](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("DualMem("); at != std::string::npos; at = text.find("DualMem(", at + 1)) ++n;
    return n;
  };
  EXPECT_LT(memories(log), memories(memory)) << log;
  EXPECT_NE(log.find("DataOutputs: 2 , Taps: [0 "), std::string::npos) << log;
  EXPECT_EQ(latencyOn(*prep_test::findModel(design, "m")), unconstrained);
}

TEST_F(Driver, TheFoldedHierarchyIsGeneratedUnscheduledAndPassesTheKitsChecks) {
  // The design asks for a scheduled model. The folded machine keeps its own
  // timing, so its hierarchy top and every model below it come out neither
  // scheduled nor shuffled and not optimised: the one unscheduled marking
  // under which the machine's channel blocks are legal.
  vorsk::Model* m = filterModel(*this, "m", 3, {});
  prep_test::markScheduled(*m);
  ASSERT_TRUE(vorsk::util::isScheduledModel(*m));
  folder::DoFolding(design);
  std::vector<const vorsk::Model*> marked;
  for (const vorsk::Model& model : design)
    if (vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) marked.push_back(&model);
  ASSERT_EQ(marked.size(), 1u);
  int channelBlocks = 0;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const vorsk::Model& model = *marked[i];
    EXPECT_TRUE(vorsk::util::isNotOptimizedNotScheduledModel(model)) << nameOf(model);
    for (const vorsk::Block& b : model) {
      channelBlocks += vorsk::util::hasParamValue(b, vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_IN_BLOCK) ||
                       vorsk::util::hasParamValue(b, vorsk::A_BLOCK_TYPE, vorsk::A_CHANNEL_OUT_BLOCK);
      const vorsk::Model* below = vorsk::getModelFromParam(b.getParam(key(vorsk::A_MODEL_NODE)));
      if (below && std::find(marked.begin(), marked.end(), below) == marked.end()) marked.push_back(below);
    }
  }
  EXPECT_GT(marked.size(), 1u) << "the machine's models lie below the hierarchy top";
  EXPECT_EQ(channelBlocks, 2);

  // The generation flow's checks find nothing to report on it.
  EXPECT_EQ(kit.errors(), std::vector<std::string>{}) << "the folding reports no error";
  kit.listener.clear();
  vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(design);
  EXPECT_EQ(kit.listener.lines(), std::vector<std::string>{});
}

TEST_F(Driver, TheHierarchyTopIsTheNearestOneUpTheReferenceChain) {
  // outer (a hierarchy top) > holder (a hierarchy top) > m > the models
  // the preparation extracts for folding; m is no hierarchy top here, so
  // the walk up the chain passes it and stops at holder.
  vorsk::Model* m = filterModel(*this, "m", 3, {}, false);
  vorsk::Model* holder = wrapModel(*this, m, "holder");
  set(holder, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  vorsk::Model* outer = wrapModel(*this, holder, "outer");
  vorsk::setupStaticsForGeneration();
  vorsk::checkAndSanitizeDesign(design);
  folder::SharemillPreparation::doPreProcessing(design);
  set(m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_FALSE);
  set(holder, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
  set(outer, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
  vorsk::Model* folded = nullptr;
  for (vorsk::Model& model : design)
    if (vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_TRUE)) folded = &model;
  ASSERT_NE(folded, nullptr);
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::ModelTreePass::sName);
  vorsk::PassResults results = scheduler.apply(design);
  std::vector<const vorsk::Block*> chain;
  ASSERT_TRUE(results.getPass<vorsk::ModelTreePass>()->getRefChain(*folded, chain));
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(&chain[0]->getModel(), outer);
  EXPECT_EQ(&chain[1]->getModel(), holder);
  // The folding factor on the model and every model above it, as the entry
  // point writes it.
  set(folded, vorsk::A_FOLDING_FOLDING_FACTOR, num(24L));
  for (const vorsk::Block* link : chain)
    set(const_cast<vorsk::Model*>(&link->getModel()), vorsk::A_FOLDING_FOLDING_FACTOR, num(24L));
  const std::map<std::string, std::string> before = outputModes(design);

  {
    folder::Sharemill driver(&design, folded, chain, 24, 1, 100, false, false);
    driver.generateFoldedModel();
  }
  const int latency = logged(kitgen::readFile("sharemill.log"), "Latency of system: ");
  ASSERT_GT(latency, 0);
  EXPECT_EQ(latencyOn(*holder), latency);
  EXPECT_EQ(latencyOn(*outer), -1);
  EXPECT_EQ(latencyOn(*m), -1);
  const std::map<std::string, std::string> dumped = dumpedOutputModes();
  EXPECT_EQ(dumped, (std::map<std::string, std::string>{{"holder", key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT)->toString()}}));
  expectModesKept(before);
}

TEST_F(Driver, TheHardwareGenerationBypassesZeroLengthDelaysAfterTheWalk) {
  vorsk::Model* m = model("m");
  vorsk::Wire* x = input(m, "x", prep_test::sfix(8, 0));
  auto delay = [&](const std::string& name, long length, vorsk::Wire* in) {
    vorsk::Block* d = block(m, name, vorsk::A_DELAY_BLOCK);
    set(d, vorsk::A_DELAY_LENGTH, num(length));
    connect(in, d, 0);
    return out(d);
  };
  vorsk::Wire* zero = delay("zero", 0, x);
  vorsk::Wire* chained = delay("zeroAgain", 0, zero);
  vorsk::Wire* one = delay("one", 1, x);
  std::vector<vorsk::Block*> readers;
  for (int i = 0; i < 3; ++i) {
    output(m, "q" + std::to_string(i), prim(m, "n" + std::to_string(i), vorsk::A_NEG_BLOCK, {zero}));
    readers.push_back(m->getBlock(str("n" + std::to_string(i))));
  }
  output(m, "c", chained);
  output(m, "o", one);
  vorsk::Block* terminal = block(m, "term", vorsk::A_TERMINAL_BLOCK);
  connect(x, terminal, 0);

  std::unique_ptr<vorsk::SynthesisOptions> options(vorsk::SynthesisOptions::createDefaultSynthesisOptions());
  folder::MachineDescription description(folder::MachineComponentDatabase::createDatabase());
  folder::MachineImplementation machine(description, *m);
  folder::HardwareGenerator(*options, false).generateHardware(design, machine);

  EXPECT_EQ(m->getBlock(str("zero")), nullptr);
  EXPECT_EQ(m->getBlock(str("zeroAgain")), nullptr);
  ASSERT_NE(m->getBlock(str("one")), nullptr);
  EXPECT_EQ(m->getBlock(str("term")), nullptr) << "terminals are elided";
  for (vorsk::Block* reader : readers) {
    const vorsk::Port* port = reader->getPort(num(0L));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(&port->getWire(), x) << nameOf(*reader) << " reads the wire that fed the delay";
  }
  const vorsk::Port* c = m->getBlock(str("out"))->getPort(str("c"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(&c->getWire(), x) << "a chain of zero-length delays collapses";
  EXPECT_EQ(&m->getBlock(str("one"))->getPort(num(0L))->getWire(), x);
}

} // namespace driver_tests
