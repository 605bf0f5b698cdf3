// The options an operator does not take: every refusal of the operator
// table names an option the check knows, and a run that gives one is
// refused in both flows with the one line that names the operator, the
// option and why, wherever the option stands on the command line, with or
// without a test bench, and writes nothing; the same operator without the
// option is built.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/option_refusals.h"

namespace {

using arithforge_flow_test::ProgramRun;

TEST(OptionRefusalTable, EveryRefusalNamesAKnownOptionOnceWithItsReason) {
  const std::vector<std::string> known = refusableOptions();
  for (const OperatorTableRow& row : operatorTable()) {
    std::set<std::string> seen;
    for (const OptionRefusal& refused : row.refusedOptions) {
      SCOPED_TRACE(row.name + " " + refused.option);
      EXPECT_NE(std::find(known.begin(), known.end(), refused.option), known.end());
      EXPECT_TRUE(seen.insert(refused.option).second);
      EXPECT_FALSE(refused.reason.empty());
      EXPECT_NE(refused.reason.back(), '\n');
    }
  }
}

TEST(OptionRefusalTable, AnOptionIsInForceAsTheRunReadIt) {
  TestingOptions t;
  EXPECT_FALSE(optionInForce("-subnormals 1", t));
  t.subnormals = true;
  EXPECT_TRUE(optionInForce("-subnormals 1", t));
  EXPECT_FALSE(optionInForce("-qnan", t));
  t.qnan = true;
  EXPECT_TRUE(optionInForce("-qnan", t));
}

class OptionRefusalRuns : public arithforge_flow_test::ClassicFlowTest {
protected:
  ProgramRun run(const std::vector<std::string>& args) { return arithforge_flow_test::runProgram(args, m_directory); }
};

// The refused operators, each with its arguments, the option and the
// reason of its refusal line.
struct RefusedOperator {
  std::vector<std::string> op;
  std::string option;
  std::string reason;
  // The design-kit flow builds the operator.
  bool kit;
};

const std::string kSubnormalsAsZero = "its core has no subnormal mode and reads a subnormal input as zero";
const std::string kNoNaN = "its core computes no NaN (it reads a NaN input as a number)";

const std::vector<RefusedOperator>& refusedOperators() {
  static const std::vector<RefusedOperator> rows = {
      {{"FPCbrt", "8", "23"}, "-subnormals 1", kSubnormalsAsZero, true},
      {{"FPFusedHorner", "8", "23", "0", "1", "1", "0.5"}, "-qnan", kNoNaN, false},
      {{"FPFusedHornerExpert", "8", "23", "1", "0", "32", "0", "0", "-8", "1", "1", "0.5"}, "-qnan", kNoNaN, false},
      {{"FPFusedHornerMulti", "8", "23", "0", "1", "2", "1", "0.5", "2", "0.25"}, "-qnan", kNoNaN, false},
  };
  return rows;
}

// The option's words on the command line.
std::vector<std::string> optionWords(const std::string& option) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < option.size()) {
    const std::size_t space = option.find(' ', at);
    words.push_back(option.substr(at, space == std::string::npos ? std::string::npos : space - at));
    at = space == std::string::npos ? option.size() : space + 1;
  }
  return words;
}

TEST(OptionRefusalTable, TheRefusedOperatorsAreTheTablesRefusals) {
  std::set<std::string> listed, table;
  for (const RefusedOperator& row : refusedOperators()) listed.insert(row.op.front() + " " + row.option);
  for (const OperatorTableRow& row : operatorTable())
    for (const OptionRefusal& refused : row.refusedOptions) table.insert(row.name + " " + refused.option);
  EXPECT_EQ(listed, table);
}

TEST_F(OptionRefusalRuns, RefusedInBothFlowsWithOneLineBeforeAnythingIsWritten) {
  for (const RefusedOperator& row : refusedOperators()) {
    const std::string line = "    " + row.op.front() + " does not take " + row.option + ": " + row.reason + "\n";
    const std::vector<std::string> option = optionWords(row.option);
    std::vector<std::vector<std::string>> lines;
    // Before the operator with a bench, after it, and without a bench.
    std::vector<std::string> bench = {"-testbench", "20", "-randomTests"};
    bench.insert(bench.end(), option.begin(), option.end());
    bench.insert(bench.end(), row.op.begin(), row.op.end());
    lines.push_back(bench);
    std::vector<std::string> after = row.op;
    after.insert(after.end(), option.begin(), option.end());
    lines.push_back(after);
    if (row.kit) {
      std::vector<std::string> kit = bench;
      kit.insert(kit.begin(), "-vorsk");
      lines.push_back(kit);
    }
    for (const std::vector<std::string>& args : lines) {
      std::string text = "arithforge";
      for (const std::string& a : args) text += " " + a;
      SCOPED_TRACE(text);
      const ProgramRun r = run(args);
      EXPECT_EQ(r.status, 255) << r.out;
      ASSERT_GE(r.out.size(), line.size()) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
      EXPECT_TRUE(filesLeft().empty());
    }
  }
}

TEST_F(OptionRefusalRuns, TheOperatorWithoutTheOptionIsBuilt) {
  const ProgramRun classic = run({"-subnormals", "0", "FPCbrt", "8", "23"});
  EXPECT_EQ(classic.status, 0) << classic.out;
  EXPECT_EQ(classic.out.find("does not take"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(m_directory / "topModel.vhd"));
  const ProgramRun kit = run({"-vorsk", "-testbench", "5", "-randomTests", "-subnormals", "0", "FPCbrt", "8", "23"});
  EXPECT_EQ(kit.status, 0) << kit.out;
  EXPECT_TRUE(std::filesystem::exists(m_directory / "topModel" / "topModel.vhd"));
}

} // namespace
