// The README's run of every operator that writes test vectors: the program
// with "-testbench 200 -randomTests -specialCaseTests" and the operator at
// (8,23) or its nearest supported format (the trees and dot products of
// three addends or two pairs: the special values come in every
// combination), nothing else (no "-error"), then
// the generated bench in GHDL, which must pass: no operator ships a bench
// that fails on its own core. Operators with fixed-point inputs take random
// vectors alone (their special values are every pattern), the Horner
// evaluators random vectors and the options that keep their inputs in their
// domain, the
// multiply-or-add with subnormals "-subnormals 1", which it needs. One test
// case per operator, so that they run in parallel; a missing ghdl fails
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmd_tools/classic_flow.h"
#include "ghdl_operators_support.h"
#include "readme_runs.h"

namespace ghdl_readme_run_test {

using arithforge_flow_test::ReadmeCase;
using arithforge_flow_test::readmeRuns;

class ReadmeRun : public arithforge_flow_test::GhdlOperatorsTest, public ::testing::WithParamInterface<ReadmeCase> {};

TEST_P(ReadmeRun, BenchPassesInGhdl) {
  const ReadmeCase& r = GetParam();
  std::vector<std::string> vectors = r.options;
  for (const char* option : {"-testbench", "200", "-randomTests"}) vectors.push_back(option);
  if (!r.randomOnly) vectors.push_back("-specialCaseTests");
  simulate(vectors, r.op);
}

INSTANTIATE_TEST_SUITE_P(Operators, ReadmeRun, ::testing::ValuesIn(readmeRuns()),
                         [](const ::testing::TestParamInfo<ReadmeCase>& info) { return info.param.op.front(); });

// Every operator the program builds has its run above, except those that
// write no test vectors (their bench reports 0 cases).
TEST(ReadmeRuns, EveryOperatorThatWritesVectors) {
  const std::vector<ReadmeCase> runs = readmeRuns();
  for (const std::string& name : operatorNames()) {
    if (!isOperatorBuilt(name) || name == "FPAcc" || name == "FPToFP") continue;
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const ReadmeCase& r) { return r.op.front() == name; })) << name;
  }
}

} // namespace ghdl_readme_run_test
