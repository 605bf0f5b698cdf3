#pragma once
// The fixture of the GHDL tests of the operators through the program: each
// configuration is generated in the test's directory with the vector
// options and the operator, and its bench must pass in GHDL with a
// non-zero count of checked cycles. A missing ghdl fails the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/stimulus_generators.h"
#include "mqx_common/testing/ghdl.h"

namespace arithforge_flow_test {

// Whether the operator has hand-selected vectors.
inline bool hasHandTests(const std::string& op) {
  const OperatorTableRow* row = findOperatorTableRow(canonicalOperatorName(op));
  return row && getHandTestCount(row->code) > 0;
}

class GhdlOperatorsTest : public ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    ASSERT_TRUE(arithforge_test::ghdlOnPath()) << "ghdl is not on PATH (install the Debian package ghdl)";
  }

  // Generates with the vector options and the operator (in the design-kit
  // flow with -vorsk among them), then simulates. The hand-selected
  // vectors are asked for where the operator has them (the program refuses
  // -handTesting for an operator without any).
  void simulate(const std::vector<std::string>& vectors, const std::vector<std::string>& op) {
    std::vector<std::string> args;
    for (const std::string& option : vectors)
      if (option != "-handTesting" || hasHandTests(op.front())) args.push_back(option);
    args.insert(args.end(), op.begin(), op.end());
    const ProgramRun program = runProgram(args, m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const bool kit = std::find(args.begin(), args.end(), "-vorsk") != args.end();
    const int cases =
        printedNumber(program.out, kit ? "Should have generated " : "Finished generating testbench having ");
    ASSERT_GT(cases, 0) << program.out;
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0) << run.describe();
  }

  const std::vector<std::string> kRandom = {"-testbench", "300", "-randomTests", "-specialCaseTests", "-handTesting"};
  // Random values of fixed-point inputs (their special values would be
  // every pattern).
  const std::vector<std::string> kRandomFixed = {"-testbench", "300", "-randomTests", "-handTesting"};
  const std::vector<std::string> kExhaustive = {"-testbench", "1", "-exhaustiveTests", "-specialCaseTests",
                                                "-handTesting"};
};

} // namespace arithforge_flow_test
