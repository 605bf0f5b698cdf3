/*
 * Builds the class names shown in transcripts by plain concatenation, and defines the destructors
 * of the two abstract step classes out of line.
 */
#include "simulation/execution_steps.h"

namespace simulation {

std::string simulationClassName(const std::string& name) { return "class simulation::" + name; }

std::string simulationTemplateClassName(const std::string& name, const std::string& argument) {
  return "class simulation::" + name + "<" + argument + ">";
}

ExecStepBase::~ExecStepBase() = default;

ExecutionStep::~ExecutionStep() = default;

} // namespace simulation
