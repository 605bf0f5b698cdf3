// The control block's start: the generation flow from the block list of a
// compiled model to the written design, in the simulation host with the
// control block's module.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "control_flow.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "nomora/framework/core_registry.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "parameters/param_keys.h"
#include "tree_fixture.h"

namespace mctl_test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two fields of one register at one address with overlapping bits: a
// memory map that does not validate.
void addClashingRegisters(DutModel& d) {
  // Both registers occupy bits 7..0 at address 12, so each bit of r1 is also claimed by r2. The
  // block paths top/r1 and top/r2 appear in the clash message.
  for (const char* name : {"r1", "r2"}) {
    d.m.addSFunction(std::string("top/") + name, "sfc_test_prim", {"'B'", "0", "1", "'uint8'"})
        .maskType(product("RegField"))
        .referenceBlock("advanced_lib/RegField")
        .param("reg_name", name)
        .param("reg_msb", "7")
        .param("reg_lsb", "0")
        .param("reg_addr", "12")
        .param("reg_rwmode", "Read/Write")
        .param("reg_desc", "clash")
        .param("reg_init", "0");
  }
}

// The plain successful run, which the other tests vary: generation is on, the design validates,
// and the cache file keeps its .xml name.
TEST(GenerationFlow, AGeneratingRunWritesTheDesignAndKeepsTheCacheFile) {
  DesignParameters params;
  DutModel d;
  simhost::Simulation sim(d.m);
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  const fs::path rtl = params.rtl();
  for (const char* file : {"top_dut.vhd", "top_dut_tb.vhd", "top.vhd", "top_simulink.xml", "top_metadata.xml",
                           "top_msim.txt", "top_report.txt", "top_blocks.dot", "top.atbout"})
    EXPECT_TRUE(fs::exists(rtl / file)) << file;
  // The .fail name is given to the cache file when a run fails, so a successful run must not leave
  // one.
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.fail"));
  // One list line per simulation output the top model handed out.
  const std::string list = readFile(rtl / "top.atbout");
  EXPECT_FALSE(list.empty());
  // Walks the list line by line. For "1:a\n0:b\n" the newline is at 3, the line is "1:a" and the
  // next starts at 4; after the second newline at 7 the position is 8, the size, and the loop
  // ends.
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    // The last line must end in a newline too. Without this stop, npos + 1 would wrap to 0 and the
    // loop would start again from the beginning without end.
    ASSERT_NE(end, std::string::npos) << list;
    const std::string line = list.substr(at, end - at);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_TRUE(line.rfind("1:", 0) == 0 || line.rfind("0:", 0) == 0) << line;
    at = end + 1;
  }
  // The design cache file holds the design with the generation attributes.
  const std::string xml = readFile(rtl / "top_simulink.xml");
  EXPECT_TRUE(contains(xml, "Ostrel 16.0 b211")) << xml.substr(0, 400);
  EXPECT_TRUE(contains(xml, rtl.string()));
}

TEST(GenerationFlow, DumpXmlAndExitStopsAfterWritingTheDesign) {
  DesignParameters params;
  DutModel d;
  simhost::Simulation sim(d.m);
  // The features belong to the workspace of this simulation's host, so they are set after the
  // simulation is made and before run loads them.
  setFeatures(sim.host(), {{"DumpXMLAndExit", logicalFeature, "true"}});
  // The stop is delivered as an error status, so run reports false although the dump succeeded.
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(), "Simulation aborted to just dump XML");
  const fs::path rtl = params.rtl();
  EXPECT_TRUE(fs::exists(rtl / "top_simulink.xml"));
  // This abort does not count as a failed generation: the file stays under its .xml name, unlike
  // after a fatal clash.
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.fail"));
  EXPECT_FALSE(fs::exists(rtl / "top_dut.vhd"));
  const std::string xml = readFile(rtl / "top_simulink.xml");
  // Attribute names and two of their values: they must be in the file already, although the run
  // stops before any VHDL is written.
  for (const std::string& attribute : {std::string("generateOutputPath"), std::string("generateAbsoluteOutputPath"),
                                       std::string("generateSubPath"), std::string("generateLanguage"),
                                       std::string("VHDL"), std::string("Ostrel 16.0 b211")})
    EXPECT_TRUE(contains(xml, attribute)) << attribute;
}

TEST(GenerationFlow, AFatalAddressClashMovesTheCacheFileToItsFailName) {
  DesignParameters params;
  DutModel d;
  addClashingRegisters(d);
  simhost::Simulation sim(d.m);
  EXPECT_FALSE(sim.run(1));
  const fs::path rtl = params.rtl();
  // The file was moved, not copied: the .xml name is gone while the .fail file holds the design
  // with its version attribute.
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
  ASSERT_TRUE(fs::exists(rtl / "top_simulink.fail")) << sim.errorText();
  EXPECT_TRUE(contains(readFile(rtl / "top_simulink.fail"), "Ostrel 16.0 b211"));
  EXPECT_TRUE(contains(sim.errorText(), "Address clash: 'r1' (top/r1) and 'r2' (top/r2)")) << sim.errorText();

  // The same map with clashes not fatal: a warning with the map's text, and
  // the outputs are written.
  DutModel again;
  addClashingRegisters(again);
  simhost::Simulation sim2(again.m);
  setFeatures(sim2.host(), {{"AddressClashesAreFatal", logicalFeature, "false"}});
  // Constructed before the run, so that it is there to record what the run warns of.
  WarningRecord warnings;
  ASSERT_TRUE(sim2.run(1)) << sim2.errorText();
  // The address 12 of the register parameters is printed in hexadecimal with four digits, 0x000c,
  // and the text ends in a newline.
  const std::string clash = "Address clash: 'r1' (top/r1) and 'r2' (top/r2) both use bits 7..0 of address 0x000c\n";
  ASSERT_EQ(warnings.entries.size(), 1u);
  EXPECT_EQ(warnings.entries[0].second, clash);
  EXPECT_TRUE(fs::exists(rtl / "top_simulink.xml"));
  EXPECT_TRUE(fs::exists(rtl / "top_dut.vhd"));
  // The header may lie beside the design or in a subfolder named after the model; either place is
  // accepted.
  EXPECT_TRUE(fs::exists(rtl / "top_mmap.h") || fs::exists(rtl / "top" / "top_mmap.h"));
}

TEST(GenerationFlow, OverrideRtlPathTakesEverythingToItsFolder) {
  DesignParameters params;
  const fs::path other = params.folder() / "elsewhere";
  DutModel d;
  simhost::Simulation sim(d.m);
  setFeatures(sim.host(), {{"OverrideRTLPath", textFeature, other.string()}});
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  // Nothing at all may be written to the folder of the design parameters once the override is set,
  // not just the files named below.
  EXPECT_TRUE(filesBelow(params.rtl()).empty());
  EXPECT_TRUE(fs::exists(other / "top_simulink.xml"));
  EXPECT_TRUE(fs::exists(other / "top_dut.vhd"));
}

TEST(GenerationFlow, RtlDirectoryAndAbsoluteOutputPath) {
  // The inputs are the directory, the separate flag and the current folder; rtl is what
  // rtlDirectoryFor gives, and absolute is what absoluteOutputPath makes of that result.
  struct Case {
    std::string directory;
    bool separate;
    std::string cwd, rtl, absolute;
  };
  // Without the separate flag a directory stays relative and just has its backslashes turned:
  // "sub\rtl" gives "sub/rtl", then "/home/u/sub/rtl". With the flag the current folder is put in
  // front at once, so "rtl" in "D:\work" gives "D:/work/rtl", which the second step must leave
  // alone. A leading slash or a drive letter marks a directory as absolute already.
  const std::vector<Case> cases = {
      {"rtl", false, "/home/u", "rtl", "/home/u/rtl"},
      {"sub\\rtl", false, "/home/u", "sub/rtl", "/home/u/sub/rtl"},
      {"rtl", true, "D:\\work", "D:/work/rtl", "D:/work/rtl"},
      {"rtl", true, "/home/u", "/home/u/rtl", "/home/u/rtl"},
      {"/abs/rtl", true, "/home/u", "/abs/rtl", "/abs/rtl"},
      {"c:\\abs", true, "/home/u", "c:/abs", "c:/abs"},
  };
  for (const Case& c : cases) {
    // The first result feeds the second call, as the case columns expect; a path that is already
    // absolute must not get the current folder a second time.
    const std::string rtl = rtlDirectoryFor(c.directory, c.separate, c.cwd);
    EXPECT_EQ(rtl, c.rtl) << c.directory;
    EXPECT_EQ(absoluteOutputPath(c.cwd, rtl), c.absolute) << c.directory;
  }
}

TEST(GenerationFlow, ASeparateDirectoryIsMadeAbsoluteAgainstTheCurrentFolder) {
  DesignParameters params;
  params.set(param::HW_DEST_DIR, "relrtl");
  params.set(param::USE_SEPARATE_FABRIX_DIR, "true");
  // The current folder belongs to the whole process, so it is kept here and put back after the
  // run.
  const fs::path before = fs::current_path();
  fs::current_path(params.folder());
  DutModel d;
  simhost::Simulation sim(d.m);
  setFeatures(sim.host(), {{"DumpXMLAndExit", logicalFeature, "true"}});
  EXPECT_FALSE(sim.run(1));
  // Restored before the first assertion that could end the test early; otherwise later tests would
  // run in this test's folder.
  fs::current_path(before);
  const fs::path rtl = params.folder() / "relrtl";
  ASSERT_TRUE(fs::exists(rtl / "top_simulink.xml")) << sim.errorText();
  const std::string xml = readFile(rtl / "top_simulink.xml");
  // Absolute already: the absolute output path is the directory itself.
  EXPECT_TRUE(contains(xml, rtl.string()));
  // Looks for the folder put in front twice: with the folder /t that would be "/t//t/relrtl".
  EXPECT_FALSE(contains(xml, params.folder().string() + "/" + rtl.string()));
}

TEST(GenerationFlow, AnUnsynthesisablePortTypeMakesASimulationOnlyRun) {
  DesignParameters params;
  DutModel d;
  // An inert block whose compiled output is a float precision that cannot
  // be synthesised.
  d.m.addBuiltin("top/dut/silver", "Constant", 0, 1).compiledOutput(0, 1, "floatSilver");
  simhost::Simulation sim(d.m);
  // Such a port type is not an error: the simulation runs through, and what is missing afterwards
  // is the design, its cache file and the output list.
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  const fs::path rtl = params.rtl();
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
  EXPECT_FALSE(fs::exists(rtl / "top_dut.vhd"));
  EXPECT_FALSE(fs::exists(rtl / "top.atbout"));
  // The metadata does not depend on generation and is written for a simulation-only run as well.
  EXPECT_TRUE(fs::exists(rtl / "top_metadata.xml"));
}

TEST(GenerationFlow, GenerateFromScriptFalseBuildsTheTreeButWritesNoDesign) {
  DesignParameters params;
  DutModel d;
  simhost::Simulation sim(d.m);
  setFeatures(sim.host(), {{"GenerateFromScript", logicalFeature, "false"}});
  // Turning generation off through the feature leaves the run successful, with the same files
  // missing as for a port type that cannot be synthesised.
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  const fs::path rtl = params.rtl();
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
  EXPECT_FALSE(fs::exists(rtl / "top_dut.vhd"));
  EXPECT_FALSE(fs::exists(rtl / "top.atbout"));
  // The metadata is written with generation off too.
  EXPECT_TRUE(contains(readFile(rtl / "top_metadata.xml"), "top/dut/add"));
}

TEST(GenerationFlow, TheLogFileReceivesTheTimingLines) {
  DesignParameters params;
  DutModel d;
  simhost::Simulation sim(d.m);
  const fs::path log = params.folder() / "debug.log";
  setFeatures(sim.host(), {{"DebugMessages", logicalFeature, "true"}, {"DebugMessagesFile", textFeature, log.string()}});
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  const std::string text = readFile(log);
  // Each search starts behind the previous hit, so the pieces must appear in this order and not
  // merely somewhere in the log.
  size_t at = 0;
  // The pieces leave out the measured seconds, which differ from run to run.
  // "mqx_control::mdlStart took " is listed twice, and since the position has moved on, the last
  // one needs a second occurrence after the "just before generate" line.
  for (const std::string& line :
       {std::string("mqx_control::mdlStart\n"), std::string("mqx_control::mdlStart took "),
        std::string("s (up till before CreatePorts)\n"), std::string("s (up till after CreatePorts)\n"),
        std::string("s (up till just before generate)\n"), std::string("mqx_control::mdlStart took ")}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
    at = found + line.size();
  }
}

} // namespace
} // namespace mctl_test

namespace mctl_test {
namespace {

TEST(GenerationFlow, AnErrorStatusOfTheDispatchMovesTheCacheFileAndAFailedMoveIsAWarning) {
  DesignParameters params;
  const fs::path rtl = params.rtl();
  // Makes a fresh model for each of the two runs; both write to the same rtl folder, so the second
  // block has to deal with the .fail file of the first.
  auto model = [] {
    auto d = std::make_unique<DutModel>();
    // A library block whose model has no builder: the dispatch refuses it
    // through the error status.
    d->m.addSFunction("top/lib", "sfc_test_prim", {"'L'", "0", "0"})
        .maskType(product("Mystery"))
        .referenceBlock("advanced_lib/Mystery")
        .functionName("mqx_Mystery");
    return d;
  };
  {
    // Declared before the simulation and therefore destroyed after it.
    auto d = model();
    simhost::Simulation sim(d->m);
    EXPECT_FALSE(sim.run(1));
    EXPECT_EQ(sim.errorText(), "Failed to allocate memory for Mystery, unable to build");
    EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
    // The .fail file has content, so the cache file was written before the dispatch refused the
    // block.
    EXPECT_TRUE(contains(readFile(rtl / "top_simulink.fail"), "Ostrel 16.0 b211"));
    // Nothing after the dispatch ran: no report, no metadata.
    EXPECT_FALSE(fs::exists(rtl / "top_report.txt"));
    EXPECT_FALSE(fs::exists(rtl / "top_metadata.xml"));
  }
  {
    // The fail name is taken by a folder that cannot be removed: the cache
    // file stays, a warning names it, and the run's own error stands.
    fs::remove(rtl / "top_simulink.fail");
    // The file of the first run has to be removed first, since a folder cannot be created where a
    // file stands. The inner folder "busy" keeps the outer one from being empty, so a plain remove
    // of it fails.
    fs::create_directories(rtl / "top_simulink.fail" / "busy");
    auto d = model();
    simhost::Simulation sim(d->m);
    WarningRecord warnings;
    EXPECT_FALSE(sim.run(1));
    // The same text as in the first run: the failed move is reported beside the error and does not
    // replace it.
    EXPECT_EQ(sim.errorText(), "Failed to allocate memory for Mystery, unable to build");
    // The assertion on the whole list of ids also guarantees that entry 0 exists for the next
    // line.
    ASSERT_EQ(warnings.ids(), std::vector<std::string>{"CACHE_FILE_MOVE_FAILED"});
    EXPECT_TRUE(contains(warnings.entries[0].second, (rtl / "top_simulink.xml").string()));
    EXPECT_TRUE(fs::exists(rtl / "top_simulink.xml"));
  }
}

} // namespace
} // namespace mctl_test

namespace mctl_test {
namespace {

// A unit factory that refuses every block with a keyed error.
class RefusingFactory : public vorsk::CModelGenContext::UnitFactory {
public:
  // There is no unit to return: control leaves through the exception raised by
  // OSRLA_showErrorMessage, with the id and the reason that the test later finds in the error
  // status.
  CMathFunc* create(CModel*, const std::string&, FuncUnitInfo&) override {
    OSRLA_showErrorMessage("TEST_FACTORY_REFUSED", {{"reason", "a test refuses the unit"}});
  }
};

RefusingFactory& refusingFactory() {
  // The context is handed this object's address, so it must outlive every run; a function-local
  // static lives until the process ends.
  static RefusingFactory factory;
  return factory;
}

void bindRefusingRoot(vorsk::CModelGenContext* context) {
  // The factory is bound to the square root block, so a model without one would not reach it.
  context->setUnitFactory(vorsk::A_SQRT_BLOCK.get(vorsk::ContextMgr::get()), &refusingFactory(), false);
}

TEST(GenerationFlow, AnExceptionInGenerationLeavesTheXmlUnderItsFailNameAndItsTextAsTheStatus) {
  DesignParameters params;
  // The library's bindings first, so that the refusing one replaces its
  // binding of the square root.
  requireMathematicalFunctions();
  // The callbacks are static state shared by the process; the list is taken before the refusing
  // one is added, so that setting it back removes just that one.
  const auto callbacks = vorsk::CModelGenContext::getSetupCallbacks();
  vorsk::CModelGenContext::addSetupCallback(bindRefusingRoot);
  // A square root in single precision between the adder and the channel
  // out.
  DutModel d(controlParameters(), true);
  simhost::Simulation sim(d.m);
  // The result is kept and checked after the callbacks are restored, so a failing check cannot
  // leave the refusing factory bound for later tests.
  const bool ran = sim.run(1);
  vorsk::CModelGenContext::setSetupCallbacks(callbacks);
  EXPECT_FALSE(ran);
  // The exception does not escape from run: it ends as the error status, which carries both the id
  // and the parameter's text.
  EXPECT_TRUE(contains(sim.errorText(), "TEST_FACTORY_REFUSED")) << sim.errorText();
  EXPECT_TRUE(contains(sim.errorText(), "a test refuses the unit")) << sim.errorText();
  const fs::path rtl = params.rtl();
  EXPECT_FALSE(fs::exists(rtl / "top_simulink.xml"));
  // An exception is handled like an error status of the dispatch: the cache file written earlier
  // in the run moves to the .fail name.
  ASSERT_TRUE(fs::exists(rtl / "top_simulink.fail"));
  EXPECT_TRUE(contains(readFile(rtl / "top_simulink.fail"), "Ostrel 16.0 b211"));
}

} // namespace
} // namespace mctl_test
