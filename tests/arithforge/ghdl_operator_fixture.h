#pragma once
// The fixture of the operator tests through the program and GHDL: each
// configuration is generated with its vector options, then its bench is
// simulated and must pass with a non-zero count of checked cycles; a
// missing ghdl fails the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "mqx_common/testing/ghdl.h"

namespace arithforge_flow_test {

class ArithforgeGhdlOperators : public arithforge_flow_test::ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    ASSERT_TRUE(arithforge_test::ghdlOnPath()) << "ghdl is not on PATH (install the Debian package ghdl)";
  }

  // Generates with the vector options and the operator, then simulates.
  void simulate(const std::vector<std::string>& vectors, const std::vector<std::string>& op) {
    std::vector<std::string> args = vectors;
    args.insert(args.end(), op.begin(), op.end());
    const ProgramRun program = runProgram(args, m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const int cases = printedNumber(program.out, "Finished generating testbench having ");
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
