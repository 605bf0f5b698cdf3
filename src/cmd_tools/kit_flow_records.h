#pragma once
// The design-kit flow of the core generator ("-vorsk"): the argument list,
// the option readers over it, and the records of one run that the kit-flow
// generator reads (the operator, the design-wide settings, the clock target
// and the device).

#include <string>
#include <vector>

#include "cmd_tools/testing_options.h"
#include "mqx_common/port_spec.h"
#include "vorsk/signal.h"

// The arguments of a command line after the program name, in order.
using Options = std::vector<const char*>;

// The argument that follows the first argument equal to the option; the
// default when the option is missing or is the last argument.
std::string optionValue(const Options& args, const std::string& option, const std::string& fallback);

// n texts: element i is the (i+1)-th argument after the first argument equal
// to the option; positions past the last argument, and every position when
// the option is missing, take the default. Empty for n below 1.
std::vector<std::string> optionValues(const Options& args, const std::string& option, int n,
                                      const std::string& fallback);

// Appends a port of the name and type (the list does not own the type).
void addPortSpec(PortSpecList& list, const std::string& name, vorsk::Type* type);

// The device of a run.
struct DeviceSpec {
  DeviceSpec(std::string family, std::string speedGrade);
  std::string family;
  std::string speedGrade;
  // Always "AUTO".
  std::string part;
};

// The device and clock of a run.
struct TargetSpec {
  DeviceSpec* device = nullptr;
  // Clock frequency in MHz.
  float frequency = 50.0f;
};

// The design-wide choices of a kit-flow run.
struct GenerationSettings {
  // 0 VHDL, 1 Verilog; any other value is refused by generate.
  std::int32_t language = 0;
  TargetSpec* target = nullptr;
  // 0: the unit's interfaces carry valid and channel wires; otherwise
  // plain signal interfaces.
  std::int32_t interfaceStyle = 0;
  // 0: the unit is one kit block of the operator's block type; 1: the
  // datapath a function core builds in the model. Others are refused.
  std::int32_t unitMode = 1;
  // No pipeline registers.
  bool combinatorial = false;
  // The cores may use the device's hard floating-point blocks.
  bool enableHardFP = false;
};

// The one operator of a kit-flow run. The port types are not owned.
struct UnitSpec {
  UnitSpec(componentType type, std::vector<std::string> parameters, std::string name, const PortSpecList& inputs,
           const PortSpecList& outputs, std::int32_t hasEnable, TargetSpec* target,
           const vorsk::FunctionGenerationOptions& options);

  PortSpecList getInputs() const { return inputs; }
  PortSpecList getOutputs() const { return outputs; }
  std::vector<std::string> getParameters() const { return parameters; }

  componentType type;
  // Not read by the design builder, which makes its own option set.
  vorsk::FunctionGenerationOptions options;
  // Name of the model and of the unit.
  std::string name;
  PortSpecList inputs;
  PortSpecList outputs;
  // 0 no enable input; 1 or 2 an enable input (alike); others are refused
  // by the design builder.
  std::int32_t hasEnable;
  TargetSpec* target;
  // The operator's parameters as read from the command line.
  std::vector<std::string> parameters;
};
