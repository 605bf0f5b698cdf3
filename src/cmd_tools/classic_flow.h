#pragma once
// The classic flow of the core generator arithforge: the run settings, the
// reading of the command line with its options and operator cases, and the
// generation and reports after it. The program's main is arithforgeMain;
// the tests drive a ClassicRun in-process.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmd_tools/run_trace.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/options.h"
#include "mqx_common/port_spec.h"
#include "mqx_common/resources.h"
#include "mqx_common/synth.h"

namespace device {
class Device;
}
namespace vorsk {
class ContextMgr;
class Type;
} // namespace vorsk
class CFuncUnit;
struct OperatorRow;

// What one run generates and prints besides the test options.
struct RunSettings {
  std::string targetFamily = "Helvane V";
  // No speed grade given: the device of the run is asked for "fast".
  std::optional<std::string> speedGrade;
  int frequencyMHz = 50;
  // A latency the unit model must have, -1 for none.
  int constrainLatency = -1;
  LANGUAGE hdlLanguage = LANGUAGE_VHDL;
  bool generateFiles = true;
  bool evaluateAccuracy = false;
  bool printMachineReadable = false;
  bool generateFabrixProject = false;
  WrapperTypeEnum wrapperType = WRAPPER_NONE;
  std::string unitModelName = "topModel";
  std::string testBenchModelName = "topModelTest";
  // The texts of "-valRange"/"-valRangeB" as typed.
  std::string valMinText;
  std::string valMaxText;
  std::string stimuliFileName;
  std::string responsesFileName;
  // Test cases of the test bench; -1 for none.
  int testBenchCount = -1;
  // The rounding option given, "-correctRounding" or "-faithfulRounding"
  // (the other one is refused); empty for none.
  std::string roundingOption;
  // Set by the operator case: the name the reports give the operator, and
  // its name on the command line.
  std::string operatorName;
  std::string commandName;
  std::string methodText = "default";
  componentType componentKind = 0;
  int exponentWidth = -1;
  int fractionWidth = -1;
};

// Ends a run early: the message is printed already, the status is the
// program's exit status.
struct ArithforgeStop {
  int status;
};

// One run of the classic flow. Constructing it makes a kit context current
// until it is destroyed; destroying it deletes the models (with their
// units), the port types, the injected values and the options record.
class ClassicRun {
public:
  ClassicRun();
  ~ClassicRun();
  ClassicRun(const ClassicRun&) = delete;
  ClassicRun& operator=(const ClassicRun&) = delete;

  // The start of the flow and the argument loop over argv[1] to
  // argv[argc - 1]: options change the settings as they come, an operator
  // name selects the device of the run and builds its unit model and
  // test-bench model. Returns nothing when the run goes on with generate(),
  // else the exit status of a command line that was refused (its message
  // printed).
  std::optional<int> readCommandLine(int argc, const char* const* argv);

  // After the argument loop: completes the error bounds, makes the unit
  // model, prints the estimates, the latency and the machine-readable
  // report, and returns the exit status (-1 when no unit was built).
  // Failures of the generation layer and the test-vector writers propagate
  // as exceptions. The models stay until the run is destroyed.
  int generate();

  CModelOptions& options() { return *m_options; }
  // The lines the run has printed of itself and holds until its command
  // line is accepted (run_trace.h).
  const RunTrace& trace() const { return m_trace; }

  TestingOptions testing;
  RunSettings settings;
  // The device of the run: the provisional device until the first operator
  // name selects the one of "-target", "-speedgrade" and "-frequency".
  device::Device* device = nullptr;
  PortSpecList inputs;
  PortSpecList outputs;
  CSynthSingleEntity* unitModel = nullptr;
  CSynthSingleEntity* testBenchModel = nullptr;
  CFuncUnit* unit = nullptr;
  CFuncUnit* testBenchUnit = nullptr;
  // Set by generate().
  int latency = 0;
  std::vector<int> portLatencies;

  // Operator cases: helpers they share (see operator_cases.cpp).
  class Arguments;
  // A port type owned by the run.
  vorsk::Type* keepType(vorsk::Type* type);
  // An object the run keeps until its models are gone (the coefficients a
  // core points to).
  void keepAlive(std::shared_ptr<void> object) { m_kept.push_back(std::move(object)); }
  // Runs a refusal of the operator case now (unless now is false) and again
  // before the unit model is made, when options given after the operator
  // have changed the run.
  void checkBeforeMake(std::function<void()> check, bool now = true);

private:
  void start(int argc);
  void readArgument(Arguments& args);
  bool applyOption(const std::string& name, Arguments& args);
  void selectDeviceOfRun();
  void buildOperator(const std::string& name, Arguments& args);
  // The case of an operator from its row (operator_rows.h).
  void buildCase(const OperatorRow& row, Arguments& args);
  void createModels();
  // The test-bench unit's ports given only a width take the sign and binary
  // point of their list entries, as the entity of the unit model does when
  // it is made.
  void completeTestBenchUnitFormats();
  void completeErrorBounds();
  void checkTestBenchRun();
  void printMachineReadableReport(const osrla_api::ResourceUsage& usage) const;

  // Made first: the start lines go into it.
  RunTrace m_trace;
  std::unique_ptr<vorsk::ContextMgr> m_context;
  std::unique_ptr<CModelOptions> m_options;
  std::vector<std::unique_ptr<vorsk::Type>> m_types;
  std::vector<std::shared_ptr<void>> m_kept;
  std::vector<std::function<void()>> m_checksBeforeMake;
  // The arguments after the program name.
  int m_argumentCount = 0;
};

// The arguments of a command line, read once from the first after the
// program name.
class ClassicRun::Arguments {
public:
  Arguments(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}
  bool atEnd() const { return m_index >= m_argc; }
  // The next argument; the reader moves past it.
  std::string next() { return m_argv[m_index++]; }
  // Stops the run with status -1 unless n more arguments follow; owner
  // names the option or operator in the message.
  void require(int n, const std::string& owner) const;
  // The next argument read as a whole number (commandLineInteger): a text
  // that is none or a value beyond 32 bits stops the run with status -1.
  int nextInteger(const std::string& owner);

private:
  int m_argc;
  const char* const* m_argv;
  int m_index = 1;
};

// The device of the family, or null when the device descriptions have none
// (the factory's messages are kept from ending the process). Descriptions
// that cannot be read (missing, empty, cut short, not valid) end the run
// with status -1 and "Error: cannot read the device descriptions <file>:
// <reason>".
device::Device* requestDevice(const std::string& family, const std::string& subFamily, const std::string& grade);

// The options of the classic flow, in table order ("-vorsk", which chooses
// the design-kit flow, is none of them).
std::vector<std::string> classicOptionNames();
// The operator names the command line knows, in their order of comparison.
const std::vector<std::string>& operatorNames();
// Other spellings of operator names that stored command lines may use, and
// the name each stands for; both flows take them, the usage text gives only
// the names.
const std::vector<std::pair<std::string, std::string>>& operatorAliases();
// The name an alias stands for; any other word unchanged.
std::string canonicalOperatorName(const std::string& word);
// Whether the classic flow builds the operator of that name: it has a case,
// and the function core the case places, if any, has its datapath
// (nomora::coresWithoutDatapath does not list its class).
bool isOperatorBuilt(const std::string& name);

// The program: the design-kit flow with "-vorsk" anywhere on the command
// line (kit_flow.h), else the classic flow. Every failure
// ends in a message on standard output and the exit status -1 (errors of
// the message services end the process with their own status), and the
// files the run began to write are removed (run_outputs.h).
int arithforgeMain(int argc, const char* const* argv);
// The two flows without the removal of a failed run's files.
int arithforgeFlows(int argc, const char* const* argv);
