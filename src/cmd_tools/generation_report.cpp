// The end of a classic run: error bounds, the checks of a test-bench run,
// the build of the unit model, the estimates, the latency report, the
// machine-readable report, the accuracy evaluation and the test bench.

#include <cstdio>

#include "cmd_tools/accuracy_evaluation.h"
#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/edge_regions.h"
#include "cmd_tools/operator_accuracy.h"
#include "cmd_tools/option_refusals.h"
#include "cmd_tools/quiet_nan_outputs.h"
#include "cmd_tools/run_outputs.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/run_trace.h"
#include "cmd_tools/test_vector_driver.h"
#include "cmd_tools/test_vector_space.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

// Without a bound on the command line, the bound the operator's core
// meets (operator_accuracy.h).
void ClassicRun::completeErrorBounds() {
  const std::size_t n = outputs.size();
  if (testing.errors.empty()) {
    AccuracySetting setting;
    setting.operatorName = settings.commandName;
    setting.wE = settings.exponentWidth;
    setting.wF = settings.fractionWidth;
    setting.correctRounding = !testing.faithful;
    setting.hardFloatingPoint =
        unitModel && deviceSupportsSPMultAdd(unitModel) && hardFPEnabledOnModel(unitModel);
    setting.outputs = n;
    testing.errors = operatorErrorBounds(setting);
  } else
    while (testing.errors.size() < n) testing.errors.push_back(testing.errors.front());
  std::vector<float>& modelErrors = options().errors;
  if (modelErrors.size() != testing.errors.size())
    modelErrors.insert(modelErrors.end(), testing.errors.begin(), testing.errors.end());
}

// A test bench and its test vectors are refused before the model is made
// when the test-vector writers would refuse them, so that a refused run
// builds and writes nothing.
void ClassicRun::checkTestBenchRun() {
  // What the generated bench cannot read or the run cannot make.
  if (!options().stimulusBase2)
    refuseCommandLine("    Option '-intStimuli' cannot be combined with -testbench: the generated test bench reads "
                      "stimulus and response files of bit strings only (-base2stimuli, the default)\n");
  if (testing.testOutputType != 0)
    refuseCommandLine("    Option '-testOutputType' " + std::to_string(testing.testOutputType) +
                      " cannot be combined with -testbench: the generated test bench reads stimulus and response "
                      "files of bit strings only (-testOutputType 0, the default)\n");
  if (settings.componentKind == 13 || settings.componentKind == 14)
    refuseCommandLine("    Operator '" + settings.commandName +
                      "' makes no test vectors, so its test bench would have no stimulus to read: build it "
                      "without -testbench\n");
  TestingOptions t = testing;
  t.component = settings.componentKind;
  t.subtracts = isSubtractorOperator(settings.commandName);
  // With split output ports every output gets its own latency, known once
  // the model is made.
  if (options().getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) != 0)
    t.outLatency.assign(outputs.size(), 0);
  checkTestBenchOf(settings.commandName, [&] {
    checkErrorBounds(outputs, t);
    checkTestVectorRun(settings.unitModelName, inputs, outputs, t);
  });
  if (!writesTestVectors(inputs, outputs, t)) {
    // The remedies name the kinds not given; the kinds given that write no
    // vector for this operator are said as such.
    // The edge-region kinds (remedies of the adders and multipliers only)
    // are named when given.
    struct Kind {
      const char* name;
      bool asked;
      bool remedy;
    };
    const Kind kinds[] = {
        {"-exhaustiveTests", t.exhaustiveTests, true},    {"-specialCaseTests", t.specialCaseTests, true},
        {"-handTesting", t.handTesting, true},            {"-piTesting", t.piTestCount >= 1, true},
        {"-injectTestVector", t.injectTestVector, true},  {"-cancellationTests", t.cancellationTests, false},
        {"-nearInfinityTests", t.nearInfinityTests, false}, {"-nearZeroTests", t.nearZeroTests, false},
    };
    std::string notGiven, given;
    auto add = [](std::string& list, const char* name) { list += (list.empty() ? "" : ", ") + std::string(name); };
    for (const Kind& kind : kinds) {
      if (kind.asked)
        add(given, kind.name);
      else if (kind.remedy)
        add(notGiven, kind.name);
    }
    refuseTestBenchWithoutVectors(settings.testBenchCount, notGiven,
                                  given.empty() ? "" : given + " of operator '" + settings.commandName + "'");
  }
  // A kind asked for beside others that write their vectors would be left
  // out of the bench without a word.
  refuseKindsWithoutVectors(settings.commandName, kindsWithoutVectors(t));
  checkTestVectorSpace(settings.unitModelName, inputs, outputs, t);
}

namespace {

void printPort(const char* direction, int index, const PortSpec& port) {
  if (const vorsk::FixedPoint* fixed = port.asFixedPoint())
    std::printf("@%s %d fxp %d %d %d@\n", direction, index, fixed->width(), fixed->fraction(), fixed->sign() ? 1 : 0);
  else if (const vorsk::FPLib* lib = port.asFPLib())
    std::printf("@%s %d fplib %u %u@\n", direction, index, lib->exp(), lib->frac());
  else if (const vorsk::FloatingPoint* ieee = port.asFloatingPoint())
    std::printf("@%s %d fpieee %u %u@\n", direction, index, ieee->exp(), ieee->frac());
}

} // namespace

void ClassicRun::printMachineReadableReport(const osrla_api::ResourceUsage& usage) const {
  const TestingOptions& t = testing;
  std::printf("@@start\n");
  std::printf("@name %s@\n", settings.operatorName.c_str());
  std::printf("@latency %d@\n", latency);
  std::printf("@LUT %d@\n", usage.get(osrla_api::ResourceUsage::LUTS));
  std::printf("@DSP %d@\n", usage.get(osrla_api::ResourceUsage::DSP_BLOCKS));
  std::printf("@RAMBits %d@\n", usage.get(osrla_api::ResourceUsage::MEMORY_BITS));
  std::printf("@RAMBlockUsage %d@\n", usage.get(osrla_api::ResourceUsage::MEMORY_BLOCKS));
  std::printf("@enable %d@\n", t.enable ? 1 : 0);
  std::printf("@subnormals %d@\n", t.subnormals ? 1 : 0);
  const float firstBound = t.errors.empty() ? 0.0f : t.errors.front();
  std::printf("@error %1.2f@\n", static_cast<double>(firstBound));
  // Several outputs: every output's bound, in the order of the ports.
  if (outputs.size() > 1 && t.errors.size() >= outputs.size()) {
    std::printf("@errors %d", static_cast<int>(outputs.size()));
    for (std::size_t k = 0; k < outputs.size(); ++k) std::printf(" %1.2f", static_cast<double>(t.errors[k]));
    std::printf("@\n");
  }
  static const char* const kRounding[] = {"RNE", "RD", "RU", "RZ"};
  if (!t.faithful && !t.errors.empty() && firstBound == 0.5f && t.roundType >= 0 && t.roundType <= 3)
    std::printf("@rounding %s@\n", kRounding[t.roundType]);
  else
    std::printf("@rounding NA@\n");
  std::printf("@method %s@\n", settings.methodText.c_str());
  for (std::size_t i = 0; i < inputs.size(); ++i) printPort("inPort", static_cast<int>(i), inputs[i]);
  for (std::size_t i = 0; i < outputs.size(); ++i) printPort("outPort", static_cast<int>(i), outputs[i]);
  if (t.testCount > 0) {
    if (t.randomTests) std::printf("@test random %d@\n", t.testCount);
    if (t.exhaustiveTests) std::printf("@test exhaustive@\n");
    if (t.valueRangeInForce())
      std::printf("@valrange %s %s@\n", settings.valMinText.c_str(), settings.valMaxText.c_str());
    if (t.exponentRangeInForce()) std::printf("@exprange %d %d@\n", t.expMin, t.expMax);
  }
  std::printf("@nochanvalid %d@\n", t.noChanValid ? 1 : 0);
  std::printf("@@end\n");
}

void ClassicRun::completeTestBenchUnitFormats() {
  if (!testBenchUnit) return;
  auto complete = [](CFuncUnit::Port* port, const PortSpec& entry) {
    const vorsk::FixedPoint* format = entry.asFixedPoint();
    if (port->IsWidthOnly() && format && format->width() == port->getWidth())
      port->setFixedPoint(format->sign(), format->width(), format->fraction());
  };
  const std::vector<int> in = testBenchUnit->GetDataInputPorts(), out = testBenchUnit->GetDataOutputPorts();
  for (std::size_t k = 0; k < in.size() && k < inputs.size(); ++k) complete(testBenchUnit->getInPort(in[k]), inputs[k]);
  for (std::size_t k = 0; k < out.size() && k < outputs.size(); ++k)
    complete(testBenchUnit->getOutPort(out[k]), outputs[k]);
}

int ClassicRun::generate() {
  try {
    completeErrorBounds();
    if (!unit || !unitModel) {
      // Options without an operator: what is missing, before the report
      // that nothing was built (without the lines of a run, unless asked
      // for).
      discardTrace();
      if (m_argumentCount > 0)
        std::printf("    No operator is named on the command line: give one of the operators the usage lists "
                    "(arithforge without arguments prints it), with its arguments\n");
      std::printf("Error: did not generate unit\n");
      std::fflush(stdout);
      return -1;
    }
    // The options given anywhere on the command line are all read now.
    refuseOptionsNotTaken(settings.commandName, testing);
    for (const std::function<void()>& check : m_checksBeforeMake) check();
    // An evaluation reads its two files and writes nothing: neither the
    // core nor a test bench, whose vectors would overwrite the files it
    // was given.
    const bool evaluating = settings.evaluateAccuracy;
    if (evaluating)
      checkEvaluationFiles(settings.stimuliFileName, settings.responsesFileName, inputs, outputs, testing);
    else if (settings.testBenchCount > 0)
      checkTestBenchRun();
    else if (settings.testBenchCount == 0 && !testing.vectorKindsAskedFor().empty())
      refuseEmptyTestBench(testing.vectorKindsAskedFor());

    // From here on the run writes the model's folder; the earlier outputs
    // it does not write again go when it succeeds (the core's only when it
    // writes one).
    if (RunOutputs* files = RunOutputs::current()) {
      files->watch(settings.unitModelName);
      files->replaceEarlier(settings.unitModelName,
                            [name = settings.unitModelName, core = settings.generateFiles](const std::string& file) {
                              return isGeneratorOutput(name, file, core);
                            });
      // The files the run writes, as the writers below name them: the
      // core and its listings, the bench and its vectors (one response
      // file per output with split output ports).
      const std::string file = unitModel->GetFileName();
      std::vector<std::string> writes;
      if (settings.generateFiles && !evaluating) {
        writes.push_back(unitModel->GetFileInModelDir(file + ".vhd"));
        if (settings.generateFabrixProject)
          for (const char* listing : {"_pins.txt", "_project.txt"})
            writes.push_back(unitModel->GetFileInModelDir(file + listing));
      }
      if (settings.testBenchCount > 0 && !evaluating) {
        writes.push_back(unitModel->GetFileInModelDir(file + "_tb.vhd"));
        const bool split = options().getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) != 0;
        for (const std::string& path : testVectorFilePaths(file, split ? outputs.size() : 0)) writes.push_back(path);
      }
      files->refuseUnwritable(writes);
    }

    // The command line is accepted and every output can be written: the
    // lines it held are printed.
    m_trace.show();

    options().setLanguage(settings.hdlLanguage);
    unitModel->setIsFloatingPoint(true);
    unitModel->setHasValidAndChannel(!testing.noChanValid);
    if (settings.constrainLatency >= 0) {
      ModelSchedulerConstraints& constraints = unitModel->GetSchedulerConstraints();
      constraints.setConstraintRelation(ModelSchedulerConstraints::EQ);
      constraints.setConstraintLimit(settings.constrainLatency);
      constraints.constrainInputOutput(true, true);
    }
    unit->setSTMFileBaseName(settings.unitModelName);
    unit->setIsSTMEnabled(true);
    if (testing.enable) unit->setGlobalEnable(true);
    unitModel->setEntity(unit);
    quietNaNOutputs(*unitModel, *unit, outputs, testing);
    unitModel->setPropertyValue(synthProp::deviceLevel, 1);
    unitModel->Make("");
    unitModel->EnableGeneration(4);

    if (settings.generateFiles && !evaluating) {
      unitModel->Generate();
      if (settings.generateFabrixProject) {
        unitModel->GenerateVirtualPinAssignments();
        unitModel->GenerateFabrixProject();
      }
    }

    const osrla_api::ResourceUsage usage = unitModel->GetResourceUsage();
    std::printf("Estimated resources LUTs %d, DSPs %d, RAMBits %d, RAMBlocks %d \n",
                usage.get(osrla_api::ResourceUsage::LUTS), usage.get(osrla_api::ResourceUsage::DSP_BLOCKS),
                usage.get(osrla_api::ResourceUsage::MEMORY_BITS), usage.get(osrla_api::ResourceUsage::MEMORY_BLOCKS));
    latency = unitModel->inputToOutputLatency(true);
    if (unitModel->getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) != 0) {
      std::printf("Enhanced latency reporting mechanism: \n");
      const int inputStep = unitModel->GetInputUnit()->get_tStep();
      portLatencies.clear();
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        const int difference = unitModel->GetOutputUnit(static_cast<int>(i))->get_tStep() - inputStep;
        std::printf(" latency port %d is %d \n", static_cast<int>(i), difference);
        portLatencies.push_back(difference);
      }
      testing.outLatency = portLatencies;
    } else {
      std::printf("The pipeline depth of the block is %d cycle(s)\n", latency);
    }
    if (settings.printMachineReadable) printMachineReadableReport(usage);

    // The test-bench unit's bit-accurate model, for the evaluation and the
    // test vectors.
    const bool writesVectors = settings.testBenchCount > 0;
    completeTestBenchUnitFormats();
    auto* reference = dynamic_cast<CFuncUnitFunctionInterface*>(testBenchUnit);
    if ((settings.evaluateAccuracy || writesVectors) && !reference) {
      std::printf("Error: the test-bench unit of %s has no bit-accurate model\n", settings.operatorName.c_str());
      throw ArithforgeStop{-1};
    }
    if (settings.evaluateAccuracy) {
      // The evaluation follows the unit's cycles as the test vectors did.
      testing.component = settings.componentKind;
      testing.subtracts = isSubtractorOperator(settings.commandName);
      std::fflush(stdout);
      evaluateAccuracy(reference, unitModel, inputs, outputs, latency, testing, settings.stimuliFileName,
                       settings.responsesFileName);
      std::fflush(stdout);
      return 0;
    }

    if (settings.testBenchCount > 0) {
      unitModel->WriteAutomaticKitcoreTestBench();
      unitModel->CloseTestbenchHandles();
      testing.component = settings.componentKind;
      testing.subtracts = isSubtractorOperator(settings.commandName);
      const int testCases =
          populateStmFilesFP(reference, unitModel->GetFileName(), inputs, outputs, latency, testing);
      std::printf("\n Finished generating testbench having %d test cases \n", testCases);
    }
  } catch (const ArithforgeStop& stop) {
    std::fflush(stdout);
    return stop.status;
  } catch (const AccuracyEvaluationStop& stop) {
    return stop.status;
  }
  std::fflush(stdout);
  return 0;
}
