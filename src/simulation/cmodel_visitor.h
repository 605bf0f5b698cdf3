#pragma once
// The C++ model writer's view of the execution steps: every step hands
// itself to a StepVisitorCpp03 through its accept operation. A step with an
// enable input is wrapped in a conditional block on the enable value
// (WriteEnabledStart / WriteEnabledEnd); between the two the visitor's call
// operator for the step's own kind writes the statement that performs it.
//
// Step kinds get their own call operator overloads as their C++ form is
// written; a kind without one reaches the ExecutionStep overload, which
// refuses it with a restriction report.

#include <map>
#include <string>

namespace util::io {
class OutputWriter;
}

namespace simulation {
class ExecutionStep;
class ExecModelTemporary;
class ExecResetTemporaries;
}

namespace simulation::cmodel {

class StepVisitorCpp03 {
public:
  // Writes through out (not owned; it must outlive the visitor).
  explicit StepVisitorCpp03(util::io::OutputWriter& out) : m_out(&out) {}
  StepVisitorCpp03(const StepVisitorCpp03&) = default;
  StepVisitorCpp03& operator=(const StepVisitorCpp03&) = default;
  virtual ~StepVisitorCpp03();

  // With an enable: writes "if (<enable location> != 0)" and "{", then
  // indents one level. Without one: nothing.
  void WriteEnabledStart(const ExecutionStep& step);
  // With an enable: outdents one level and writes "}". Without one: nothing.
  void WriteEnabledEnd(const ExecutionStep& step);

  // A step kind that has no C++ form: reported as an unsupported case,
  // nothing is written.
  virtual void operator()(const ExecutionStep& step);
  // Records temporary t.getIndex() with width t.getWidth(), creating the
  // variable on first sight of the index.
  virtual void operator()(const ExecModelTemporary& t);
  // Nothing to write: the generated model sizes its temporaries once.
  virtual void operator()(const ExecResetTemporaries& t);
  // The temporaries recorded so far: index to bit width.
  const std::map<int, unsigned>& GetTemporaries() const { return m_temporaries; }

  // The C++ text that names a storage location in the generated model: the
  // page cell "Page[<l>]" for l >= 0, the temporary "tmp<-l>" for l < 0.
  virtual std::string GetVariableName(int location) const;

  util::io::OutputWriter& GetWriter() const { return *m_out; }

private:
  util::io::OutputWriter* m_out;
  std::map<int, unsigned> m_temporaries;
};

} // namespace simulation::cmodel
