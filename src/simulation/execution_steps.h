#pragma once
// The framework of execution steps: one unit of work of an execution model
// that reads values from storage locations, computes, and writes values to
// other locations, optionally only when an enable location has bit 0 set.
//
//   ExecStepBase        apply, transcribe, accept and the class name
//   ExecutionStep       execute, enable and address-list operations
//   ExecStepNode<T>     enable and address fields; hands the step to the
//                       C++ model writer as its own kind T
//   ExecStep1Op<T>      one output and one input address
//
// Every constructor takes the output before the inputs. Copies of a step are
// memberwise (the address lists are copied); a kind that owns more than
// values must give its own deep copy or none.

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/cmodel_visitor.h"
#include "simulation/execution_model.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace detail {
inline constexpr const char* kExecutionStepsSource = "src/simulation/execution_steps";
}

// "class simulation::<name>": the class name that transcripts show.
std::string simulationClassName(const std::string& name);
// "class simulation::<name><<argument>>" for a template instance, where the
// argument is itself spelled as a class name (or a number).
std::string simulationTemplateClassName(const std::string& name, const std::string& argument);

class ExecStepBase {
public:
  // Runs the step once on m.
  virtual void apply(ExecutionModel& m) = 0;
  // Describes the step to a transcript sink.
  virtual void transcribe(TranscriptionStep& t) const = 0;
  // Hands the step to the C++ model writer.
  virtual void accept(cmodel::StepVisitorCpp03& v) const = 0;
  virtual ~ExecStepBase();
  // The step's class name as transcripts show it, e.g.
  // "class simulation::ExecStepConst"; spelled by each kind, not taken from
  // the compiler.
  virtual std::string getClassName() const = 0;

protected:
  ExecStepBase() = default;
  ExecStepBase(const ExecStepBase&) = default;
  ExecStepBase& operator=(const ExecStepBase&) = default;
};

class ExecutionStep : public ExecStepBase {
public:
  ~ExecutionStep() override;

  void apply(ExecutionModel& m) override { execute(m); }

  // The step's computation, unconditionally.
  virtual void execute(ExecutionModel& m) = 0;
  virtual void setEnable(int location) = 0;
  virtual bool hasEnabled() const = 0;
  virtual int getEnable() const = 0;
  // Appends a location; returns the new operand's index.
  virtual std::uint64_t addInput(int location) = 0;
  virtual std::uint64_t addOutput(int location) = 0;
  // Replaces output location index by location and returns the old one.
  virtual int modifyOutput(unsigned index, int location) = 0;
  virtual const std::vector<int>& getOutputs() const = 0;
  virtual const std::vector<int>& getInputs() const = 0;

protected:
  ExecutionStep() = default;
  ExecutionStep(const ExecutionStep&) = default;
  ExecutionStep& operator=(const ExecutionStep&) = default;
};

// The common implementation of every step kind; T is the class as which the
// C++ model writer receives the step.
template <class T> class ExecStepNode : public ExecutionStep {
public:
  // Without an enable the step always executes; with one it executes only
  // when bit 0 of the enable location's value (two's complement) is 1. The
  // first input reference is left bound to the enable location.
  void apply(ExecutionModel& m) override {
    if (!m_hasEnable) {
      execute(m);
      return;
    }
    FixedRef& enable = m.getFirstInputRef();
    m.bindToStorage(enable, m_enable);
    if (enable.testBit(0))
      execute(m);
  }

  // The kind's name and parameters, then one "in" line per input and one
  // "out" line per output, in list order. The enable is not transcribed.
  void transcribe(TranscriptionStep& t) const override {
    transcribeOp(t);
    transcribeAddresses(t);
  }

  void accept(cmodel::StepVisitorCpp03& v) const override {
    v.WriteEnabledStart(*this);
    v(static_cast<const T&>(*this));
    v.WriteEnabledEnd(*this);
  }

  void setEnable(int location) override {
    m_hasEnable = true;
    m_enable = location;
  }
  bool hasEnabled() const override { return m_hasEnable; }
  int getEnable() const override { return m_enable; }

  std::uint64_t addInput(int location) override {
    m_inAddr.push_back(location);
    return m_inAddr.size() - 1;
  }
  std::uint64_t addOutput(int location) override {
    m_outAddr.push_back(location);
    return m_outAddr.size() - 1;
  }

  // An index past the output list is a restriction; should the handler
  // return, nothing changes and -1 is returned.
  int modifyOutput(unsigned index, int location) override {
    if (!SIM_CHECK(index < m_outAddr.size(), detail::kExecutionStepsSource))
      return -1;
    const int previous = m_outAddr[index];
    m_outAddr[index] = location;
    return previous;
  }

  const std::vector<int>& getOutputs() const override { return m_outAddr; }
  const std::vector<int>& getInputs() const override { return m_inAddr; }

  // The kind's operation name (putName) and parameters (putParam).
  virtual void transcribeOp(TranscriptionStep& t) const = 0;

protected:
  ExecStepNode() = default;
  ExecStepNode(const ExecStepNode&) = default;
  ExecStepNode& operator=(const ExecStepNode&) = default;

  // Only the address lines of transcribe.
  void transcribeAddresses(TranscriptionStep& t) const {
    for (int l : m_inAddr)
      t.putAddressIn(l);
    for (int l : m_outAddr)
      t.putAddressOut(l);
  }

  bool m_hasEnable = false;
  int m_enable = -1;
  std::vector<int> m_inAddr;
  std::vector<int> m_outAddr;
};

// A step with one output and one input location.
template <class T> class ExecStep1Op : public ExecStepNode<T> {
public:
  // Binds the model's first input reference to the input location and its
  // output reference to the output location.
  void bindOperands(ExecutionModel& m) const {
    m.bindToStorage(m.getFirstInputRef(), this->m_inAddr[0]);
    m.bindToStorage(m.getOutputRef(), this->m_outAddr[0]);
  }

protected:
  ExecStep1Op() = default;
  ExecStep1Op(int out, int in) {
    this->m_inAddr.push_back(in);
    this->m_outAddr.push_back(out);
  }
  ExecStep1Op(const ExecStep1Op&) = default;
  ExecStep1Op& operator=(const ExecStep1Op&) = default;
};

} // namespace simulation
