// The generation layer's automatic test bench reads exactly the files the
// test-vector driver writes: a unit model around a floating-point adder is
// built, made, generated and given its bench as the core generator does,
// the driver writes the stimulus and response files from a second adder's
// bit-accurate model, and GHDL runs the bench to a verdict of success.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arithforge_test_support.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

namespace {

class ArithforgeGhdlBench : public arithforge_test::WorkingDirectoryTest {};

struct BenchRow {
  int wE, wF;
  bool subnormals;
  bool faithful;
  bool exhaustive;
};

TEST_F(ArithforgeGhdlBench, DriverFilesPassTheGeneratedBench) {
  for (const BenchRow& row : {BenchRow{5, 10, true, false, false}, BenchRow{3, 2, false, true, true}}) {
    SCOPED_TRACE("(" + std::to_string(row.wE) + "," + std::to_string(row.wF) + ")");
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    options.stimulusBase2 = true;
    options.testBenchFlag2 = false;
    options.setCreateFlatFileStructure(false);
    options.setOptionValue(floatOption::subnormals, row.subnormals ? 1 : 0);
    options.setOptionValue(floatOption::faithfulRes, row.faithful ? 1 : 0);
    options.errors = {row.faithful ? 1.0f : 0.5f};
    vorsk::FloatingPoint format(static_cast<unsigned>(row.wE), static_cast<unsigned>(row.wF));
    const PortSpecList inputs{{"a", &format}, {"b", &format}};
    const PortSpecList outputs{{"q", &format}};

    const std::string name = "topModel" + std::to_string(row.wF);
    CSynthSingleEntity model(&options, name, inputs, outputs, WRAPPER_NONE);
    model.setSynthesisStyle(1);
    CSynthSingleEntity benchModel(&options, name + "Test", inputs, outputs, WRAPPER_NONE);
    benchModel.setSynthesisStyle(1);
    auto* unit = new CFloatAdd(&model, "fpAddTest", row.wE, row.wF, 0, row.faithful, 1, 0, false, false);
    auto* benchUnit = new CFloatAdd(&benchModel, "fpAddTestBench", row.wE, row.wF, 0, row.faithful, 1, 0, false, false);
    for (CFloatAdd* u : {unit, benchUnit}) {
      u->getInPort(CFloatAdd::I_X)->setIEEE(row.wE, row.wF);
      u->getInPort(CFloatAdd::I_Y)->setIEEE(row.wE, row.wF);
      u->getOutPort(CFloatAdd::O_R)->setIEEE(row.wE, row.wF);
    }
    model.setIsFloatingPoint(true);
    model.setHasValidAndChannel(true);
    unit->setSTMFileBaseName(name);
    unit->setIsSTMEnabled(true);
    model.setEntity(unit);
    model.setPropertyValue(synthProp::deviceLevel, 1);
    model.Make("");
    model.EnableGeneration(4);
    ASSERT_TRUE(model.Generate());
    const int latency = model.inputToOutputLatency(true);
    ASSERT_GE(latency, 1);
    ASSERT_TRUE(model.WriteAutomaticKitcoreTestBench());
    model.CloseTestbenchHandles();

    TestingOptions t;
    t.component = componentCode::FPAdd;
    t.testCount = 300;
    t.randomTests = !row.exhaustive;
    t.exhaustiveTests = row.exhaustive;
    t.specialCaseTests = true;
    t.subnormals = row.subnormals;
    t.faithful = row.faithful;
    t.errors = options.errors;
    ::testing::internal::CaptureStdout();
    const int count = populateStmFilesFP(benchUnit, model.GetFileName(), inputs, outputs, latency, t);
    ::testing::internal::GetCapturedStdout();
    ASSERT_GT(count, 0);

    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(),
        {model.GetFileInModelDir(model.GetFileName() + ".vhd"), model.GetFileInModelDir(model.GetFileName() + "_tb.vhd")},
        model.GetFileName() + "_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    // Every vector the driver wrote is compared (valid 1 after the fill).
    EXPECT_EQ(run.checked, count) << run.describe();
  }
}

} // namespace
