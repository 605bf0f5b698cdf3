#pragma once
// Shared pieces of the operator step tests: a model with one selected page,
// wide values written and compared as text, operator information built from
// parameter lists, and a transcript sink that records the kind of every
// parameter it receives.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec_test_steps.h"
#include "simulation/execution_model.h"
#include "simulation/execution_steps.h"
#include "simulation/operator_info.h"
#include "simulation/transcript.h"
#include "simulation/value_types.h"

namespace simulation::testing {

// A wide integer from text: decimal, or hexadecimal with "0x" (a leading "-"
// allowed in both).
inline MPZ wide(const std::string& text) {
  MPZ v;
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  EXPECT_EQ(setMPZFromString(v, digits, 0), 0) << "bad test value " << text;
  if (negative)
    mpz_neg(v.value, v.value);
  return v;
}

inline OperatorInfo infoWith(const std::vector<int>& params) {
  OperatorInfo info;
  info.m_intParams = params;
  return info;
}

// Information with the parameters and control ports 0 .. in-1 (inputs) and
// 0 .. out-1 (outputs).
inline OperatorInfo controls(const std::vector<int>& params, unsigned in, unsigned out) {
  OperatorInfo info = infoWith(params);
  for (unsigned p = 0; p < in; ++p)
    info.addControlPortIn(p);
  for (unsigned p = 0; p < out; ++p)
    info.addControlPortOut(p);
  return info;
}

// Information that builds each stateful step kind: a sequencer (one input
// control, one output control), nested loops (two input controls, an input
// data port 2; three output controls, an output data port 3), a float
// accumulator (enable, data in 1, data out 0) and multiply-accumulator (data
// in 1 and 2), a FIFO (three input controls, data in 3) and the second loop
// stage (three input controls, data in 3 to 5).
struct StatefulInfos {
  StatefulInfos() {
    sequencer.m_int64Params = {0, 4, 1};
    loops.addDataPortIn(2, nullptr);
    loops.addDataPortOut(3, nullptr);
    acc.m_inTypes.push_back(&SysSingleType::builtIn);
    acc.addControlPortIn(0);
    acc.addDataPortIn(1, nullptr);
    acc.addDataPortOut(0, nullptr);
    multAcc = acc;
    multAcc.addDataPortIn(2, nullptr);
    fifo.addDataPortIn(3, nullptr);
    for (unsigned p : {3u, 4u, 5u})
      forLoopB.addDataPortIn(p, nullptr);
  }

  OperatorInfo sequencer = controls({}, 1, 1);
  OperatorInfo loops = controls({1}, 2, 3);
  OperatorInfo acc;
  OperatorInfo multAcc;
  OperatorInfo fifo = controls({2, 1, 2, 0, 0, 0}, 3, 0);
  OperatorInfo forLoopB = controls({0}, 3, 0);
};

// Records every transcript call as one line; parameters carry the kind of
// value they were given: "name=value (int)", "(uint)", "(int64)", "(mpz)".
class TypedTranscript final : public TranscriptionStep {
public:
  void putName(const std::string& name) override { lines.push_back("[" + name + "]"); }
  void putAddressIn(int l) override { lines.push_back("in " + std::to_string(l)); }
  void putAddressOut(int l) override { lines.push_back("out " + std::to_string(l)); }
  void putParam(const MPZ& key, const MPZ& value) override {
    lines.push_back(mpzToString(key, 10) + ":" + mpzToString(value, 10));
  }
  void putParam(const std::string& name, const MPZ& value) override {
    lines.push_back(name + "=" + mpzToString(value, 10) + " (mpz)");
  }
  void putParam(const std::string& name, long long value) override {
    lines.push_back(name + "=" + std::to_string(value) + " (int64)");
  }
  void putParam(const std::string& name, unsigned int value) override {
    lines.push_back(name + "=" + std::to_string(value) + " (uint)");
  }
  void putParam(const std::string& name, int value) override {
    lines.push_back(name + "=" + std::to_string(value) + " (int)");
  }

  std::vector<std::string> lines;
};

inline std::vector<std::string> transcriptOf(const ExecStepBase& step) {
  TypedTranscript t;
  step.transcribe(t);
  return t.lines;
}

// A model of 32 page locations and 4 temporaries with page {0} selected.
class StepModelTest : public ::testing::Test {
protected:
  StepModelTest() {
    m.setStorageLayout(32, 4);
    m.selectStoragePage({0}, 0);
  }

  void set(int l, const std::string& v) {
    const MPZ value = wide(v);
    m.write(l, value.value);
  }
  void set(int l, long v) {
    const MPZ value(v);
    m.write(l, value.value);
  }
  MPZ get(int l) const {
    MPZ v;
    m.read(l, v.value);
    return v;
  }
  std::string text(int l) const { return mpzToString(get(l), 10); }
  // Compares location l with a value given as text.
  ::testing::AssertionResult holds(int l, const std::string& expected) const {
    const MPZ want = wide(expected);
    const MPZ have = get(l);
    if (mpz_cmp(want.value, have.value) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "location " << l << " holds " << mpzToString(have, 10) << ", expected "
                                         << mpzToString(want, 10) << " (" << expected << ")";
  }

  TempStacksGuard stacks;
  ExecutionModel m;
};

} // namespace simulation::testing
