#pragma once
// Small step kinds and helpers for the execution model tests: a constant, an
// adder, a copy and an increment, each built on the step framework the way
// the library's own kinds are.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "simulation/temp_stacks.h"
#include "simulation/transcript.h"

namespace simulation::testing {

// A process-wide unique top-level path for models that call initStorage.
inline std::string uniquePath(const std::string& stem) {
  static int counter = 0;
  return stem + "/" + std::to_string(counter++) + "/" + std::to_string(::getpid());
}

// out = value
class ConstTestStep : public ExecStepNode<ConstTestStep> {
public:
  ConstTestStep(int out, long value) : m_value(value) { m_outAddr.push_back(out); }
  void execute(ExecutionModel& m) override {
    FixedRef& r = m.getOutputRef();
    m.bindToStorage(r, m_outAddr[0]);
    mpz_set(r.getRef(), m_value.value);
  }
  void transcribeOp(TranscriptionStep& t) const override {
    t.putName(TranscriptionStep::s_constant);
    t.putParam("value", m_value);
  }
  std::string getClassName() const override { return simulationClassName("testing::ConstTestStep"); }

  MPZ m_value;
};

// out = a + b
class AddTestStep : public ExecStepNode<AddTestStep> {
public:
  AddTestStep(int out, int a, int b) {
    m_outAddr.push_back(out);
    m_inAddr.push_back(a);
    m_inAddr.push_back(b);
  }
  void execute(ExecutionModel& m) override {
    m.bindToStorage(m.getFirstInputRef(), m_inAddr[0]);
    m.bindToStorage(m.getSecondInputRef(), m_inAddr[1]);
    m.bindToStorage(m.getOutputRef(), m_outAddr[0]);
    m.getOutputRef().setAdd(m.getFirstInputRef(), m.getSecondInputRef());
  }
  void transcribeOp(TranscriptionStep& t) const override { t.putName(TranscriptionStep::s_add); }
  std::string getClassName() const override { return simulationClassName("testing::AddTestStep"); }
};

// out = in + increment (one-input step)
class IncrementTestStep : public ExecStep1Op<IncrementTestStep> {
public:
  IncrementTestStep(int out, int in, unsigned long increment = 1)
      : ExecStep1Op<IncrementTestStep>(out, in), m_increment(increment) {}
  void execute(ExecutionModel& m) override {
    bindOperands(m);
    m.getOutputRef().setAdd(m.getFirstInputRef(), m_increment);
  }
  void transcribeOp(TranscriptionStep& t) const override {
    t.putName(TranscriptionStep::s_identity);
    t.putParam("increment", static_cast<unsigned>(m_increment));
  }
  std::string getClassName() const override {
    return simulationTemplateClassName("testing::IncrementTestStep", simulationClassName("FixedRef"));
  }

  unsigned long m_increment;
};

// Allocates the temporary-variable stacks the models' working references
// need, and removes them again when this object created them.
class TempStacksGuard {
public:
  TempStacksGuard() : m_created(getTempVarStacks() == nullptr) { allocateTempVarStacks(); }
  ~TempStacksGuard() {
    if (m_created)
      deallocateTempVarStacks();
  }
  TempStacksGuard(const TempStacksGuard&) = delete;
  TempStacksGuard& operator=(const TempStacksGuard&) = delete;

private:
  bool m_created;
};

// Everything written to f so far (f is rewound).
inline std::string readAll(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.append(buffer, n);
  return text;
}

inline std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f)
    return "<missing>";
  std::string text = readAll(f);
  std::fclose(f);
  return text;
}

inline long valueAt(const ExecutionModel& m, int location) {
  MPZ v;
  m.read(location, v.value);
  return mpz_get_si(v.value);
}

inline void setAt(ExecutionModel& m, int location, long value) {
  MPZ v(value);
  m.write(location, v.value);
}

} // namespace simulation::testing
