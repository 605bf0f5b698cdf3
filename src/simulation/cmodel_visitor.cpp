#include "simulation/cmodel_visitor.h"

#include <string>

#include "simulation/execution_steps.h"
#include "simulation/plain_steps.h"
#include "simulation/simulation_messages.h"
#include "util/output_writer.h"

namespace simulation::cmodel {

namespace {
constexpr const char* kSource = "src/simulation/cmodel_visitor";
}

StepVisitorCpp03::~StepVisitorCpp03() = default;

void StepVisitorCpp03::WriteEnabledStart(const ExecutionStep& step) {
  if (!step.hasEnabled())
    return;
  m_out->WriteLine("if (" + GetVariableName(step.getEnable()) + " != 0)");
  m_out->WriteLine("{");
  m_out->Indent();
}

void StepVisitorCpp03::WriteEnabledEnd(const ExecutionStep& step) {
  if (!step.hasEnabled())
    return;
  m_out->Outdent();
  m_out->WriteLine("}");
}

void StepVisitorCpp03::operator()(const ExecutionStep& step) {
  const std::string message = "Step kind " + step.getClassName() + " has no C++ model form";
  SIM_REPORT(kSource, message.c_str());
}

void StepVisitorCpp03::operator()(const ExecModelTemporary& t) {
  m_temporaries.emplace(t.getIndex(), t.getWidth());
}

void StepVisitorCpp03::operator()(const ExecResetTemporaries&) {}

std::string StepVisitorCpp03::GetVariableName(int location) const {
  if (location >= 0)
    return "Page[" + std::to_string(location) + "]";
  return "tmp" + std::to_string(-static_cast<long long>(location));
}

} // namespace simulation::cmodel
