// Nodes of the subsystem-level blocks: For Loop tests, the Signals block's
// clocks and reset from the design parameters, Threshold, folding and test
// bench settings, Device blocks with their parent paths and devices, the
// system settings the devices get after the walk, the Ignored Block and the
// streaming-interface markers.

#include <gtest/gtest.h>

#include <cstdio>

#include "device/device.h"
#include "device_test_access.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"
#include "temp_dir.h"
#include "util/message_interface.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;
using device::DeviceTestAccess;

// Design parameters of a test: the defaults with the given changes, written
// to a parameter file that the design parameters read; the defaults again
// at the end.
class DesignParameters {
public:
  struct Change {
    std::string group, name, value; // an empty group: an ungrouped parameter
  };
  // Builds a parameter file in the object's own directory and has SimParameters read it. The file
  // is named before the instance is reset, so that an instance made after the reset takes the new
  // values. SimParameters is shared by the whole process, so the object has to exist before the
  // tree is created and for as long as the values are needed.
  explicit DesignParameters(const std::vector<Change>& changes) {
    parameters::ReadWriteParameterManager manager(parameters::getParameterDefaultFilePath(),
                                                  parameters::getParameterXSDFilePath());
    for (const Change& c : changes) {
      if (c.group.empty()) manager.updateParam(c.name, c.value);
      else manager.updateParam(c.group, param::DEFAULT_ID, c.name, c.value);
    }
    const std::string file = (m_dir.path() / "design.xml").string();
    manager.writeToFile(file);
    SimParameters::setParameterFile(file);
    SimParameters::resetInstance();
  }
  // The body runs before m_dir is destroyed, so the parameters have left the file by the time its
  // directory object goes.
  ~DesignParameters() {
    SimParameters::setParameterFile("");
    SimParameters::resetInstance();
  }

private:
  TempDir m_dir;
};

// A design whose extra blocks a test adds, compiled, its tree created.
struct Design {
  simhost::Model m{"top"};
  // Empty until create(): the run takes the model only after the test's blocks are in it, and a
  // test can make the run itself to change the control object before the walk, as the one on
  // device settings does.
  std::unique_ptr<TreeRun> run;
  std::optional<sfunc_test::Raised> raised;
  WarningRecord warnings;
  explicit Design(const std::function<void(simhost::Model&)>& add, bool withSignals = true) {
    addControl(m, "top/Control");
    if (withSignals) addSignals(m, "top/Signals");
    add(m);
  }
  // False when the model did not compile.
  bool create() {
    // The return value tells only whether the model compiled. A keyed error of the tree creation
    // is kept in raised, and create() still returns true, so a test has to look at both.
    run = std::make_unique<TreeRun>(m);
    if (!run->problem().empty()) return false;
    raised = sfunc_test::keyedError([&] { run->create(); });
    return true;
  }
};

TEST(SubsystemNodes, ForLoopTests) {
  // The number -1 marks a text that must be refused. A swapped =< counts as unknown, not as <=.
  const std::pair<const char*, int> cases[] = {{"<", 0}, {"<=", 1}, {">", 2}, {">=", 3}, {"=<", -1}, {"==", -1}};
  for (const auto& [text, test] : cases) {
    SCOPED_TRACE(text);
    Design d([&](simhost::Model& m) {
      m.addSubsystem("top/loop").maskType(product("For Loop")).referenceBlock("advanced_lib/For Loop").param("looptest", text);
    });
    ASSERT_TRUE(d.create());
    if (test < 0) {
      ASSERT_TRUE(d.raised.has_value());
      EXPECT_EQ(d.raised->id, "UNKNOWN_LOOP_TEST");
      EXPECT_NE(d.raised->message.find("top/loop"), std::string::npos);
      EXPECT_NE(d.raised->message.find(std::string("'") + text + "'"), std::string::npos) << d.raised->message;
      EXPECT_EQ(d.run->node("top/loop"), nullptr);
      continue;
    }
    ASSERT_FALSE(d.raised.has_value()) << d.raised->message;
    // In the model the loop is added as a subsystem, but the tree holds a primitive node for it.
    auto* loop = dynamic_cast<TPrimForLoopBlock*>(d.run->node("top/loop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getLoopTest(), test);
    EXPECT_EQ(loop->GetPrimType(), 59);
    EXPECT_EQ(loop->GetLibraryRef(), "advanced_lib/For Loop");
  }
}

TEST(SubsystemNodes, SignalsBlockClocksAndReset) {
  struct Case {
    std::vector<DesignParameters::Change> changes;
    const char* error;
    std::vector<std::string> inMessage;
    double clock = 0;
    bool activeHigh = true;
  };
  const std::string bus = param::MERIDELMMSLAVE;
  // A clock of exactly 2000 passes and 2000.5 is too high; 0 and -5 are not valid. Rows that leave
  // the frequency alone expect the default, 250. With a synchronous bus, 300 / 100 = 3 is a whole
  // number and passes, 300 / 120 = 2.5 does not, and the same 120 passes when the bus is not
  // synchronous. The message gives 300.1 as 300.10000000000002, its value at 17 significant
  // digits.
  const Case cases[] = {
      {{{"", param::CLOCK_FREQUENCY, "2000"}}, nullptr, {}, 2000, true},
      {{{"", param::CLOCK_FREQUENCY, "2000.5"}}, "CLOCK_RATE_TOO_HIGH", {}},
      {{{"", param::CLOCK_FREQUENCY, "0"}}, "SYS_CLOCK_NOT_VALID", {"0"}},
      {{{"", param::CLOCK_FREQUENCY, "-5"}}, "SYS_CLOCK_NOT_VALID", {"-5"}},
      {{{"", param::RESET_ACTIVE, "high"}}, nullptr, {}, 250, false},
      {{{"", param::RESET_ACTIVE, "Low"}}, nullptr, {}, 250, false},
      // A separate synchronous bus clock must divide the system clock.
      {{{"", param::CLOCK_FREQUENCY, "300"},
        {bus, param::MDMM_SEPARATE_BUS_CLK, "true"},
        {bus, param::MDMM_BUS_IS_SYNCHRONOUS, "true"},
        {bus, param::MDMM_BUS_CLK_FREQ, "100"}},
       nullptr, {}, 300, true},
      {{{"", param::CLOCK_FREQUENCY, "300"},
        {bus, param::MDMM_SEPARATE_BUS_CLK, "true"},
        {bus, param::MDMM_BUS_IS_SYNCHRONOUS, "true"},
        {bus, param::MDMM_BUS_CLK_FREQ, "120"}},
       "BUS_CLOCK_NOT_SYNCHRONOUS", {"300 MHz", "120 MHz"}},
      {{{"", param::CLOCK_FREQUENCY, "300.1"},
        {bus, param::MDMM_SEPARATE_BUS_CLK, "true"},
        {bus, param::MDMM_BUS_IS_SYNCHRONOUS, "true"},
        {bus, param::MDMM_BUS_CLK_FREQ, "120"}},
       "BUS_CLOCK_NOT_SYNCHRONOUS", {"300.10000000000002", "120"}},
      {{{"", param::CLOCK_FREQUENCY, "300"},
        {bus, param::MDMM_SEPARATE_BUS_CLK, "true"},
        {bus, param::MDMM_BUS_IS_SYNCHRONOUS, "false"},
        {bus, param::MDMM_BUS_CLK_FREQ, "120"}},
       nullptr, {}, 300, true},
      {{{bus, param::MDMM_SEPARATE_BUS_CLK, "true"},
        {bus, param::MDMM_BUS_IS_SYNCHRONOUS, "true"},
        {bus, param::MDMM_BUS_CLK_FREQ, "0"}},
       "BUS_CLOCK_NOT_VALID", {"0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes.back().name + " " + c.changes.back().value);
    // Made before the design and living through one round of the loop, so that one row's
    // parameters do not reach the next.
    DesignParameters parameters(c.changes);
    Design d([](simhost::Model&) {});
    ASSERT_TRUE(d.create());
    if (c.error) {
      ASSERT_TRUE(d.raised.has_value());
      EXPECT_EQ(d.raised->id, c.error);
      for (const std::string& part : c.inMessage)
        EXPECT_NE(d.raised->message.find(part), std::string::npos) << d.raised->message;
      continue;
    }
    ASSERT_FALSE(d.raised.has_value()) << d.raised->message;
    auto* signals = dynamic_cast<TSignalsBlock*>(d.run->node("top/Signals"));
    ASSERT_NE(signals, nullptr);
    EXPECT_EQ(signals->getClockFrequency(), c.clock);
    EXPECT_EQ(*signals->m_sysClk, c.clock);
    EXPECT_EQ(signals->getClockName(), "clk");
    EXPECT_EQ(signals->getResetName(), "areset");
    EXPECT_EQ(signals->isResetActiveHigh(), c.activeHigh);
  }
}

TEST(SubsystemNodes, ThresholdFoldingTestbenchIgnoredAndStreamingBlocks) {
  Design d([](simhost::Model& m) {
    // The thresholds are cut toward zero, not rounded: 2047.9 becomes 2047, and -1.5 becomes -1,
    // not -2. The margin keeps its fraction, 12.5. The Karatsuba setting is compared with letter
    // case, so On counts as off here, and on in th2 counts as on.
    m.addSubsystem("top/th")
        .maskType(product("Threshold Block"))
        .param("margin", "12.5")
        .param("delayRegOrRAMThresholdBits", "2047.9")
        .param("mediumDualMemThresholdBits", "-1.5")
        .param("largeDualMemThresholdBits", "65536")
        .param("hardMultiplierThresholdLuts", "18")
        .param("complexMultKaratsuba", "On");
    m.addSubsystem("top/th2").maskType(product("Threshold Block")).param("complexMultKaratsuba", "on");
    // The simRate text ends in a space and so does not match; fold2 has the same text without it
    // and does.
    m.addSubsystem("top/fold")
        .maskType(product("ALU Folding"))
        .param("simRate", "Data rate ")
        .param("genModelFileName", "gen.m")
        .param("outputFormat", "out")
        .param("inputFormat", "in")
        .param("hasIdleState", "on")
        .param("originalRate", "off")
        .param("latchOutputs", "on")
        .param("maxLatency", "20")
        .param("numChannels", "4")
        .param("sampleRate", "61.44");
    m.addSubsystem("top/fold2").maskType(product("ALU Folding")).param("simRate", "Data rate");
    m.addSubsystem("top/tb")
        .maskType(product("Run All Testbenches"))
        .param("exportDeviceOutput", "on")
        .param("warnOnGPIOMismatch", "off")
        .param("warnOnChanMismatch", "on");
    m.addSubsystem("top/ign").maskType(product("Ignored Block"));
    m.addSubsystem("top/ign/inner");
    m.addSubsystem("top/sin").maskType(product("Meridel Streaming Input")).param("Description", "samples in");
    m.addSubsystem("top/sout").maskType(product("Meridel Streaming Output"));
  });
  ASSERT_TRUE(d.create());
  ASSERT_FALSE(d.raised.has_value()) << d.raised->message;

  auto* th = dynamic_cast<TThresholdBlock*>(d.run->node("top/th"));
  ASSERT_NE(th, nullptr);
  EXPECT_EQ(th->getMargin(), 12.5);
  EXPECT_EQ(th->getDelayRegOrRamThreshold(), 2047);
  EXPECT_EQ(th->getMediumMemoryThreshold(), -1);
  EXPECT_EQ(th->getLargeMemoryThreshold(), 65536);
  EXPECT_EQ(th->getHardMultiplierThreshold(), 18);
  EXPECT_FALSE(th->getKaratsuba());
  auto* th2 = dynamic_cast<TThresholdBlock*>(d.run->node("top/th2"));
  ASSERT_NE(th2, nullptr);
  EXPECT_TRUE(th2->getKaratsuba());

  auto* fold = dynamic_cast<TFoldingBlock*>(d.run->node("top/fold"));
  ASSERT_NE(fold, nullptr);
  EXPECT_FALSE(fold->getSimRate());
  EXPECT_EQ(fold->getGenModelFileName(), "gen.m");
  EXPECT_EQ(fold->getOutputFormat(), "out");
  EXPECT_EQ(fold->getInputFormat(), "in");
  EXPECT_TRUE(fold->getHasIdleState());
  EXPECT_FALSE(fold->getOriginalRate());
  EXPECT_TRUE(fold->getLatchOutputs());
  EXPECT_EQ(fold->getMaxLatency(), 20.0);
  EXPECT_EQ(fold->getNumChannels(), 4.0);
  EXPECT_EQ(fold->getSampleRate(), 61.44);
  auto* fold2 = dynamic_cast<TFoldingBlock*>(d.run->node("top/fold2"));
  ASSERT_NE(fold2, nullptr);
  EXPECT_TRUE(fold2->getSimRate());

  auto* tb = dynamic_cast<TTestbenchBlock*>(d.run->node("top/tb"));
  ASSERT_NE(tb, nullptr);
  EXPECT_TRUE(tb->getExportDeviceOutput());
  EXPECT_FALSE(tb->getWarnOnGPIOMismatch());
  EXPECT_TRUE(tb->getWarnOnChanMismatch());
  // The whole design must give this one warning and no other, which also makes entries[0] valid on
  // the next line.
  ASSERT_EQ(d.warnings.ids(), (std::vector<std::string>{"RUN_ALL_ATBS_DEPRECATED"}));
  EXPECT_NE(d.warnings.entries[0].second.find("tb"), std::string::npos);

  TBlock* ign = d.run->node("top/ign");
  ASSERT_NE(ign, nullptr);
  // typeid compares the exact class, where a dynamic_cast would accept a class derived from
  // TSubSystemBlock as well.
  EXPECT_EQ(typeid(*ign), typeid(TSubSystemBlock));
  EXPECT_TRUE(ign->m_ignore);
  EXPECT_NE(d.run->node("top/ign/inner"), nullptr) << "an ignored subsystem still holds its blocks";

  auto* sin = dynamic_cast<TSubSystemBlock*>(d.run->node("top/sin"));
  auto* sout = dynamic_cast<TSubSystemBlock*>(d.run->node("top/sout"));
  ASSERT_NE(sin, nullptr);
  ASSERT_NE(sout, nullptr);
  EXPECT_EQ(sin->m_interfaceType, 1);
  EXPECT_EQ(sin->m_description, "samples in");
  EXPECT_EQ(sout->m_interfaceType, 2);
  EXPECT_FALSE(sin->m_ignore);
}

TEST(SubsystemNodes, DevicesGetTheirParentPathsAndTheSystemSettings) {
  // These texts come back below as numbers: 400 and 15 on the device, the three thresholds by
  // memory class. The last parameter is stated in the negative, so true there means that
  // getInitialiseMemories() is false.
  DesignParameters parameters({{"", param::CLOCK_FREQUENCY, "400"},
                               {"", param::CLOCK_MARGIN, "15"},
                               {"", param::REGISTER_RAM_THRESHOLD, "300"},
                               {"", param::DUALMEM_SMALL_MEDIUM_THRESHOLD, "5000"},
                               {"", param::DUALMEM_MEDIUM_LARGE_THRESHOLD, "70000"},
                               {param::DEVICE, param::DEVICE_TINDAL_10_NO_MEM_INIT, "true"}});
  Design d([](simhost::Model& m) {
    m.addSubsystem("top/b");
    addDevice(m, "top/b/Device");
    m.addSubsystem("top/a");
    addDevice(m, "top/a/Device");
  });
  // The run is made here and not by Design::create(), which would go straight on to the walk. The
  // control object is reached through the run, and its thresholds must be set before the walk
  // hands them to the devices.
  d.run = std::make_unique<TreeRun>(d.m);
  ASSERT_EQ(d.run->problem(), "");
  // The control object's thresholds as its constructor takes them from the
  // design parameters.
  d.run->control->m_registerRamThreshold = 300;
  d.run->control->m_dualMemSmallMediumThreshold = 5000;
  d.run->control->m_dualMemMediumLargeThreshold = 70000;
  ASSERT_EQ(d.run->create(), 0);

  auto* a = dynamic_cast<TDeviceBlock*>(d.run->node("top/a/Device"));
  auto* b = dynamic_cast<TDeviceBlock*>(d.run->node("top/b/Device"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Every selected device gets the settings (the device factory hands out
  // a device per request).
  for (TDeviceBlock* node : {a, b}) {
    SCOPED_TRACE(node->m_path);
    ASSERT_NE(node->GetDevice(), nullptr);
    const device::DevicePrivate& data = DeviceTestAccess::data(*node->GetDevice());
    EXPECT_EQ(data.m_clockFrequency, 400.0);
    EXPECT_EQ(data.m_clockMargin, 15.0);
    EXPECT_FALSE(node->GetDevice()->getInitialiseMemories());
    // Each memory class the device has takes its threshold.
    const int thresholds[3] = {300, 5000, 70000};
    // Each entry is an index into m_memoryTypes, or negative when the device has no memory of that
    // class. Position k ties a class to its threshold: k = 1 expects 5000 at the entry that
    // m_mediumMemory points to.
    const int classes[3] = {data.m_smallMemory, data.m_mediumMemory, data.m_largeMemory};
    int checked = 0;
    for (int k = 0; k < 3; ++k) {
      if (classes[k] < 0) continue;
      EXPECT_EQ(DeviceTestAccess::threshold(data.m_memoryTypes.at(static_cast<size_t>(classes[k]))), thresholds[k])
          << k;
      ++checked;
    }
    // Without this count a device with no memory classes would skip each step of the loop and pass
    // with no threshold compared.
    EXPECT_GT(checked, 0) << "the default device has memory classes";
  }
}

TEST(SubsystemNodes, DeviceBlocksRecordParentPathsInCreationOrder) {
  // The kit context belongs to the thread that made it: the dying child
  // runs the test again from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  simhost::Model m("top");
  addDesign(m);
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  BlockCreationContext context(run.S);
  auto* parent = new TSubSystemBlock("top", run.control, "top", nullptr, false, 0, nullptr);
  // In a Simulink path a doubled slash is a slash within a name and not a separator. The parent is
  // what stands before the last single slash: top/a//b/Device gives top/a//b, and top/x//y, a
  // block named x/y in top, gives top.
  const std::pair<const char*, const char*> cases[] = {
      {"top/sub/Device", "top/sub"}, {"top/a//b/Device", "top/a//b"}, {"top/x//y", "top"}};
  std::vector<std::string> expected;
  for (const auto& [path, system] : cases) {
    TBlockFactory f(TBlock::getBaseName(path), run.control, path, parent, nullptr, false, &context);
    TBlock* node = createDeviceBlock(&f);
    ASSERT_NE(dynamic_cast<TDeviceBlock*>(node), nullptr);
    // The node becomes part of the parent's tree, which deleteBlockTree() frees at the end.
    parent->AddBlock(node);
    expected.push_back(system);
  }
  EXPECT_EQ(context.deviceSubsystemPaths, expected);
  ASSERT_EQ(context.devices.size(), 3u);
  EXPECT_TRUE(context.devices[0]->getInitialiseMemories()) << "the default parameters initialise memories";
  // A path without a slash has no parent system, which the check named below does not allow. The
  // failing call runs in a child process, so the parent process goes on and frees the tree.
  TBlockFactory f("Device", run.control, "Device", parent, nullptr, false, &context);
  EXPECT_EXIT(createDeviceBlock(&f), ::testing::ExitedWithCode(100), "slashPos != std::string::npos");
  mqx::sfunc::deleteBlockTree(parent);
}

// A message interface of the device library that records errors and
// returns, as an interface that reports and goes on does.
struct RecordingDeviceMessages : util::MessageInterface {
  using util::MessageInterface::error;
  // Only the id is kept. Overriding one error() hides the base's others of that name, which the
  // using declaration brings back.
  void error(const std::string& id, const Parameters&) override { errors.push_back(id); }
  void warning(const std::string&, const Parameters&) override {}
  void info(const std::string&, const Parameters&) override {}
  std::vector<std::string> errors;
};

TEST(SubsystemNodes, AnUnknownDeviceIsAKeyedError) {
  // Static, so the address given to the device library stays valid after the test function
  // returns.
  static RecordingDeviceMessages messages;
  device::setMessageInterface(&messages);
  DesignParameters parameters({{param::DEVICE, param::DEVICE_FAMILY, "No Such Family"},
                               {param::DEVICE, param::DEVICE_MEMBER, "M1"},
                               {param::DEVICE, param::DEVICE_SPEED_GRADE, "fast"},
                               {param::DEVICE, param::DEVICE_PART, "P9"}});
  Design d([](simhost::Model& m) {
    m.addSubsystem("top/dev");
    addDevice(m, "top/dev/Device");
  });
  const bool compiled = d.create();
  // The null interface is installed before the first ASSERT, since a failing one leaves the test
  // at once and would leave the recorder in place. For the same reason the result of create() is
  // only stored above.
  device::setMessageInterface(&util::nullMessageInterface);
  ASSERT_TRUE(compiled);
  // Two reports are expected: the device library tells its own interface and returns, and the tree
  // creation, left without a device, raises its keyed error.
  EXPECT_EQ(messages.errors, (std::vector<std::string>{"CANNOT_FIND_DEVICE"}));
  ASSERT_TRUE(d.raised.has_value());
  EXPECT_EQ(d.raised->id, "DEVICE_UNKNOWN");
  for (const char* part : {"top/dev/Device", "'No Such Family'", "'M1'", "'fast'", "'P9'"})
    EXPECT_NE(d.raised->message.find(part), std::string::npos) << d.raised->message;
  EXPECT_EQ(d.run->node("top/dev/Device"), nullptr);
}

TEST(SubsystemNodes, TwoSignalsBlocksAreCounted) {
  // Design already adds top/Signals, so this block is the second.
  Design d([](simhost::Model& m) { addSignals(m, "top/Signals2"); });
  ASSERT_TRUE(d.create());
  ASSERT_TRUE(d.raised.has_value());
  EXPECT_EQ(d.raised->id, "MULTIPLE_SIGNALS_BLOCKS");
  // Unlike a refused node, the second Signals node is in the tree despite the error: the blocks
  // are counted, not turned away when they are created.
  EXPECT_NE(dynamic_cast<TSignalsBlock*>(d.run->node("top/Signals2")), nullptr);
}

} // namespace
