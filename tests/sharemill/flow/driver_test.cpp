// The folding driver: its output directory and log, the folded design
// written as XML with every model's output mode put back (also when the
// dump fails), the reports on request, the hierarchy top's latency, and
// the hardware generation that bypasses zero-length delays.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include <boost/filesystem.hpp>

#include "flow_support.h"
#include "sharemill/folder_generation.h"
#include "sharemill/folder_log.h"
#include "sharemill/machine_description.h"
#include "sharemill/machine_implementation.h"
#include "sharemill/sharemill2.h"
#include "sharemill_support.h"
#include "util/feature_map.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace driver_tests {

using namespace flow_test;
namespace fs = boost::filesystem;

// Tests compare these parsed names with plain literals such as "m" or "wideModel", and the maps
// below are keyed by them.
std::string nameOf(const vorsk::Node& n) { return vorsk::util::parseName(n.getName()); }

// The tests open files by relative name, so they depend on the current directory: a leftover
// sharemill.log or folded_model.xml there would change what they see.
class Driver : public kitgen::KitTest {
protected:
  // Every model's output mode as text ("<none>" when unset), by name.
  std::map<std::string, std::string> outputModes(const vorsk::Design& d) const {
    // If two models shared a name, the later one would overwrite the earlier entry, so the
    // comparison relies on distinct names.
    std::map<std::string, std::string> modes;
    for (const vorsk::Model& m : d) {
      const auto mode = m.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
      // The placeholder lets an unset mode be compared like a set one: a model that gains or loses
      // its mode shows up as a text difference.
      modes[nameOf(m)] = mode.valid() ? mode->toString() : "<none>";
    }
    return modes;
  }
  // Every model of the design that was there before has its output mode
  // of then (the root models checked here all stay).
  void expectModesKept(const std::map<std::string, std::string>& before) const {
    const std::map<std::string, std::string> after = outputModes(design);
    // The loop further down skips models that are gone, so without this check a vanished "m" would
    // pass unnoticed. Names the test did not create are left out through the count on the earlier
    // map.
    for (const std::string name : {"m", "holder", "other"}) {
      if (before.count(name)) {
        EXPECT_EQ(after.count(name), 1u) << name;
      }
    }
    // Models that folding added are not looked at, and those it removed are skipped; only names
    // present both before and after are compared.
    for (const auto& [name, mode] : before) {
      if (after.count(name)) {
        EXPECT_EQ(after.at(name), mode) << name;
      }
    }
  }
  // Members are destroyed in reverse order, so the scratch directory outlives the recorder.
  sharemill_test::ScratchDir scratch{true};
  MessageRecorder recorder;
};

TEST_F(Driver, AFoldingRunWritesItsLogAndTheFoldedDesign) {
  vorsk::Model* m = filterModel(*this, "m", 3, {});
  set(model("holder"), vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_INTERNAL_ROOT);
  // The snapshot has to come after the last mode is set and before the run, or the later
  // comparison would use the wrong baseline.
  const std::map<std::string, std::string> before = outputModes(design);
  folder::DoFolding(design);
  EXPECT_EQ(folder::g_folderLog, nullptr) << "the log goes with its driver";

  // The log, in the driver's order, from the invocation on.
  const std::string log = kitgen::readFile("sharemill.log");
  std::size_t at = 0;
  for (const std::string section : {"Folder was invoked on model \"wideModel\"\n", "Operations:", "Latency of system: ",
                                    "Machine Description:", "Storage Implementation operations"}) {
    // Each search starts where the previous section was found, so a section that appears only
    // earlier in the log fails. Only the first text begins with 'F', so the position-zero check
    // applies to it alone.
    const std::size_t found = log.find(section, at);
    ASSERT_NE(found, std::string::npos) << section;
    EXPECT_TRUE(section[0] != 'F' || found == 0) << "the invocation line comes first";
    at = found;
  }
  // The match holds iterators into the log string, which must therefore stay alive and unchanged
  // until the latency is compared below.
  std::smatch latencyLine;
  ASSERT_TRUE(std::regex_search(log, latencyLine, std::regex("Latency of system: (\\d+)")));

  // Every model's output mode is as it was; the folded model keeps its
  // identity and is no longer marked.
  expectModesKept(before);
  // This reads through the pointer taken before the run, while the check above looks models up by
  // name.
  EXPECT_EQ(m->getParam(key(vorsk::A_SYNTH_OUTPUT_MODE))->toString(), before.at("m"));
  int folded = 0;
  for (const vorsk::Model& model : design) {
    // A name such as "wideModel_folded" also contains "wideModel", so the second condition drops
    // it. The count after the loop makes sure the checks inside really ran once.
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
    // The inner scope closes the file once it is parsed. The stream state is tested both before
    // and after the read, since a missing file and a failed parse are different failures.
    std::ifstream in("folded_model.xml");
    ASSERT_TRUE(in);
    vorsk::XMLServices().fromXML(in, readBack, vorsk::XMLServices::silentErrorFunc);
    ASSERT_FALSE(in.fail());
  }
  int tops = 0;
  for (const vorsk::Model& model : readBack) {
    const auto mode = model.getParam(key(vorsk::A_SYNTH_OUTPUT_MODE));
    // In the written file the other models must have no mode at all, although the design in memory
    // still has its earlier ones. The dump therefore works on modes that differ from those left
    // after the run.
    if (!vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) {
      EXPECT_FALSE(mode.valid()) << nameOf(model);
      continue;
    }
    ++tops;
    ASSERT_TRUE(mode.valid());
    EXPECT_EQ(mode->toString(), key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT)->toString());
    // Both sides are compared as text: a log line "Latency of system: 12" captures "12", and the
    // parameter must print exactly that.
    EXPECT_EQ(model.getParam(key(vorsk::A_FOLDING_LATENCY))->toString(), latencyLine[1].str());
    // The flattening mark is checked on the model in memory that has the same name, not on the
    // copy read back.
    const vorsk::Model* live = prep_test::findModel(design, nameOf(model));
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(vorsk::util::hasParamValue(*live, vorsk::A_MODEL_TO_BE_FLATTENED, vorsk::A_TRUE));
  }
  EXPECT_EQ(tops, 1);
  // No charts were requested here, so these files must be absent; the next test turns the feature
  // on and expects the first two.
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
  // The feature is set by name outside the design, so it is removed right after the run; left on,
  // it could reach tests that expect no charts.
  util::RemoveFeature("ShareMillCharts");
  // The test creates neither "out/deeper" nor "sub", so the run has to make the whole nested path.
  for (const std::string file : {"sharemill.log", "folded_model.xml", "data_path.dot", "fu_schedule_chart.html"})
    EXPECT_TRUE(fs::is_regular_file("out/deeper/sub/" + file)) << file;
  EXPECT_FALSE(fs::exists("sharemill.log"));
}

TEST_F(Driver, ASecondRunReplacesTheLog) {
  {
    // The scope closes the stream, so the old text is on disk before the run opens the log.
    std::ofstream old("sharemill.log");
    old << "an earlier run\n";
  }
  filterModel(*this, "m", 2, {});
  folder::DoFolding(design);
  const std::string log = kitgen::readFile("sharemill.log");
  EXPECT_EQ(log.find("an earlier run"), std::string::npos);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(log.rfind("Folder was invoked", 0), 0u);
}

TEST_F(Driver, AFileWhereTheDirectoryShouldBeStopsTheRunBeforeAnyFolding) {
  vorsk::Model* m = filterModel(*this, "m", 2, {});
  set(&design, vorsk::A_GENERATE_OUTPUT_PATH, str("taken"));
  set(&design, vorsk::A_GENERATE_SUB_PATH, str("file"));
  fs::create_directory("taken");
  {
    // Opening the stream is enough to create an empty regular file at the path the two parameters
    // form together.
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
  // A directory with the dump's file name makes opening that file for writing fail, which forces
  // the error path.
  fs::create_directory("folded_model.xml");
  const std::map<std::string, std::string> before = outputModes(design);
  const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
  EXPECT_EQ(id, "ALUFOLDING_EXCEPTION");
  EXPECT_NE(text.find("folded_model.xml"), std::string::npos) << text;
  EXPECT_EQ(folder::g_folderLog, nullptr);
  // The dump needs changed modes, so this shows they are put back even when it ends in an
  // exception.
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
  // This delay reads the output of the first one, so its reader reaches x only if both are
  // bypassed.
  vorsk::Wire* chained = delay("zeroAgain", 0, zero);
  // A delay of length 1 is the contrast case: it must survive with its input unchanged.
  vorsk::Wire* one = delay("one", 1, x);
  std::vector<vorsk::Block*> readers;
  // Three negations plus the chained delay give the zero wire four readers, so moving just the
  // first one would be noticed.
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
  // The generator is run directly on the model, without the rest of the folding driver.
  folder::HardwareGenerator(*options, false).generateHardware(design, machine);

  EXPECT_EQ(m->getBlock(str("zero")), nullptr);
  EXPECT_EQ(m->getBlock(str("zeroAgain")), nullptr);
  ASSERT_NE(m->getBlock(str("one")), nullptr);
  EXPECT_EQ(m->getBlock(str("term")), nullptr) << "terminals are elided";
  // The block pointers were collected before the generation, so the readers themselves must stay
  // in place and only their input wires may change.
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
