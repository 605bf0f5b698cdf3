#pragma once
// Shared helpers of the operator oracle tests: a run of an operator that
// writes its stimulus and response files, their data lines read back as
// integers, and the comparison of single-precision responses with a float
// computed by the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_table.h"

namespace arithforge_flow_test {

// Whether the operator takes -subnormals 1 (its row refuses it otherwise).
inline bool takesSubnormals(const std::string& name) {
  const OperatorTableRow* row = findOperatorTableRow(name);
  if (!row) return true;
  for (const OptionRefusal& refused : row->refusedOptions)
    if (refused.option == "-subnormals 1") return false;
  return true;
}

class OperatorOracleTest : public ClassicFlowTest {
protected:
  // Runs the operator with random vectors, and with subnormal numbers
  // (where it takes them) and special-value vectors when it is a
  // floating-point one (the special values of a fixed-point input are all
  // its patterns); correctly rounded
  // (one value per output on each response line) or faithful (the value
  // rounded down, then up, per output). Returns the vectors and keeps the
  // run.
  Vectors vectorsOf(const std::vector<std::string>& op, bool floatingPoint = true, bool correctlyRounded = true) {
    std::vector<std::string> args = {"-noFileGenerate", "-testbench", "1500", "-randomTests"};
    if (correctlyRounded) args.push_back("-correctRounding");
    if (floatingPoint) args.push_back("-specialCaseTests");
    // Subnormal numbers for the operators that take them.
    if (floatingPoint && takesSubnormals(op.front())) args.insert(args.end(), {"-subnormals", "1"});
    args.insert(args.end(), op.begin(), op.end());
    m_run = ReadRun();  // one run, one kit context at a time
    const int status = runLine(m_run, args);
    EXPECT_EQ(status, 0) << m_run.printed;
    Vectors v;
    v.in = dataLines((m_directory / "topModel" / "topModel_xIn.stm").string());
    v.out = dataLines((m_directory / "topModel" / "topModel_xOut.stm").string());
    EXPECT_GT(v.in.size(), 1000u);
    EXPECT_EQ(v.in.size(), v.out.size());
    // One value per output when correctly rounded, else the alternatives of
    // each output's reported bound (two for a faithful one).
    std::size_t values = 0;
    const std::size_t outputs = m_run.run ? m_run.run->outputs.size() : 1;
    for (std::size_t j = 0; j < outputs; ++j) {
      const float bound = m_run.run ? m_run.run->testing.errorBound(j) : 1.0f;
      v.groups.push_back(correctlyRounded ? 1u : static_cast<std::size_t>(alternativesForBound(bound)));
      values += v.groups.back();
    }
    for (const auto& line : v.out) {
      EXPECT_EQ(line.size(), values) << (correctlyRounded ? "one value per output" : "the alternatives of each output");
      if (::testing::Test::HasFailure()) break;
    }
    return v;
  }

  ClassicRun& run() { return *m_run.run; }

  ReadRun m_run;
};

inline mpz_class bitsOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return mpz_class(static_cast<unsigned long>(bits));
}

// The response bits against a float (a NaN matches any NaN).
inline void expectFloat(const mpz_class& got, float want, const std::string& where) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(floatOf(got))) << where;
    return;
  }
  EXPECT_EQ(got, bitsOf(want)) << where << " want " << want << " got " << floatOf(got);
}

// Every response line's first value against f of the line's operands (as
// floats and as their raw fields); stops at the first line that differs.
inline void checkFloats(const Vectors& v,
                        const std::function<float(const std::vector<float>&, const std::vector<mpz_class>&)>& f) {
  for (std::size_t k = 0; k < v.in.size() && k < v.out.size(); ++k) {
    std::vector<float> operands;
    for (const mpz_class& bits : v.in[k]) operands.push_back(floatOf(bits));
    expectFloat(v.out[k][0], f(operands, v.in[k]), "line " + std::to_string(k));
    if (::testing::Test::HasFailure()) return;
  }
}

} // namespace arithforge_flow_test
