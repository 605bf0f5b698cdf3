// The options an operator does not take: every refusal of the operator
// table names an option the check knows; the refused operators are those
// listed here (the operators whose core has no subnormal mode, which read a
// subnormal input as zero, and the Horner evaluators, which compute no NaN
// and so take no -qnan); a run that gives the option is refused in each
// flow that builds the operator with the one line that names the operator,
// the option and why, wherever the option stands on the command line, with
// or without a test bench, and writes nothing; the same operator without
// the option is built.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    std::vector<const std::vector<OptionRefusal>*> lists = {&row.refusedOptions};
    for (const KitForm& form : row.kit) lists.push_back(&form.refusedOptions);
    for (const std::vector<OptionRefusal>* list : lists) {
      std::set<std::string> seen;
      for (const OptionRefusal& refused : *list) {
        SCOPED_TRACE(row.name + " " + refused.option);
        EXPECT_NE(std::find(known.begin(), known.end(), refused.option), known.end());
        EXPECT_TRUE(seen.insert(refused.option).second);
        EXPECT_FALSE(refused.reason.empty());
        EXPECT_NE(refused.reason.back(), '\n');
      }
    }
  }
}

TEST(OptionRefusalTable, AnOptionIsInForceAsTheRunReadIt) {
  TestingOptions t;
  t.faithful = true;
  EXPECT_FALSE(optionInForce("-subnormals 1", t));
  EXPECT_FALSE(optionInForce("-subnormals 1 without -correctRounding", t));
  t.subnormals = true;
  EXPECT_TRUE(optionInForce("-subnormals 1", t));
  EXPECT_TRUE(optionInForce("-subnormals 1 without -correctRounding", t));
  t.faithful = false;
  EXPECT_TRUE(optionInForce("-subnormals 1", t));
  EXPECT_FALSE(optionInForce("-subnormals 1 without -correctRounding", t));
  EXPECT_FALSE(optionInForce("-qnan", t));
  t.qnan = true;
  EXPECT_TRUE(optionInForce("-qnan", t));
}

// The refused operators, each with its arguments, the option as the
// refusal names it, its words on the command line, the reason of its
// refusal line, and the flows that refuse it.
struct RefusedOperator {
  std::vector<std::string> op;
  std::string option;
  std::vector<std::string> words;
  std::string reason;
  bool classic = true;
  bool kit = true;
};

const std::string kAsZero = "its core has no subnormal mode and reads a subnormal input as zero";
const std::string kNeither =
    "its core has no subnormal mode: it reads a subnormal input as zero and gives no subnormal result";
const std::string kFPC =
    "its core works in the FPC format, which has no subnormal numbers, and reads a subnormal input as zero";
const std::string kNoResult =
    "its core has no subnormal mode: a reduced argument below the smallest normal number comes out as zero";
const std::vector<std::string> kSubnormals = {"-subnormals", "1"};
const std::string kNoNaN = "its core computes no NaN (it reads a NaN input as a number)";
const std::vector<std::string> kQnan = {"-qnan"};

const std::vector<RefusedOperator>& refusedOperators() {
  static const std::vector<RefusedOperator> rows = {
      {{"FPCbrt", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPExpM1", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPSinPiX", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPSinCosPiX", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPTanPiX", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPCotPiX", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPCotX", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPArcsinPi", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPArctanPi", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPFloor", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPCeil", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPFrac", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPHypot", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPHypot3d", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPToBool", "8", "23"}, "-subnormals 1", kSubnormals, kAsZero, true, false},
      {{"FPToFXP", "8", "23", "16", "8", "1"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPToFXPExpert", "8", "23", "16", "8", "1", "0"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPToFXPFused", "8", "23", "16", "8", "1"}, "-subnormals 1", kSubnormals, kAsZero},
      {{"FPLdExp", "8", "23", "8"}, "-subnormals 1", kSubnormals, kNeither},
      {{"FPMod", "8", "23"}, "-subnormals 1", kSubnormals, kNeither},
      {{"FPDim", "8", "23"}, "-subnormals 1", kSubnormals, kNeither},
      {{"FPComplexMul", "8", "23"}, "-subnormals 1", kSubnormals, kNeither, true, false},
      {{"FPFusedAddSub", "8", "23"}, "-subnormals 1", kSubnormals, kNeither},
      {{"FPDivSqrt", "8", "23"}, "-subnormals 1", kSubnormals, kNeither},
      {{"FPDivExpLn", "8", "23", "0", "1"}, "-subnormals 1", kSubnormals, kNeither, true, false},
      {{"FPRangeReduction", "8", "23"}, "-subnormals 1", kSubnormals, kNoResult, true, false},
      {{"FPAddTreeFPCIEEE", "8", "23", "3"}, "-subnormals 1", kSubnormals, kFPC},
      {{"FPAddTreeFPC", "8", "23", "3"}, "-subnormals 1", kSubnormals, kFPC},
      {{"FPDotProductFPCIEEE", "8", "23", "2"}, "-subnormals 1", kSubnormals, kFPC, true, false},
      {{"FPDotProductFPC", "8", "23", "2"}, "-subnormals 1", kSubnormals, kFPC, true, false},
      // The design-kit flow builds the reciprocal faithful unless
      // -correctRounding is given; the classic flow refuses the same line in
      // its own words, as its operator case reads the rounding.
      {{"FPInverse", "8", "23"}, "-subnormals 1 without -correctRounding", kSubnormals,
       "its core handles subnormal numbers only when it rounds correctly", false, true},
      // The design-kit flow does not build the Horner evaluators.
      {{"FPFusedHorner", "8", "23", "0", "1", "1", "0.5"}, "-qnan", kQnan, kNoNaN, true, false},
      {{"FPFusedHornerExpert", "8", "23", "1", "0", "32", "0", "0", "-8", "1", "1", "0.5"}, "-qnan", kQnan, kNoNaN,
       true, false},
      {{"FPFusedHornerMulti", "8", "23", "0", "1", "2", "1", "0.5", "2", "0.25"}, "-qnan", kQnan, kNoNaN, true, false},
  };
  return rows;
}

TEST(OptionRefusalTable, TheRefusedOperatorsAreTheTablesRefusals) {
  std::set<std::string> listed, table;
  for (const RefusedOperator& row : refusedOperators()) {
    const std::string flows = row.classic && row.kit ? "both" : row.classic ? "classic" : "kit";
    listed.insert(row.op.front() + " " + row.option + " (" + flows + ")");
  }
  for (const OperatorTableRow& row : operatorTable()) {
    for (const OptionRefusal& refused : row.refusedOptions)
      table.insert(row.name + " " + refused.option + " (" + (row.kit.empty() ? "classic" : "both") + ")");
    for (const KitForm& form : row.kit)
      for (const OptionRefusal& refused : form.refusedOptions) table.insert(row.name + " " + refused.option + " (kit)");
  }
  EXPECT_EQ(listed, table);
}

class OptionRefusalRuns : public arithforge_flow_test::ClassicFlowTest {
protected:
  ProgramRun run(const std::vector<std::string>& args) { return arithforge_flow_test::runProgram(args, m_directory); }
};

TEST_F(OptionRefusalRuns, RefusedWithOneLineBeforeAnythingIsWritten) {
  for (const RefusedOperator& row : refusedOperators()) {
    const std::string line = "    " + row.op.front() + " does not take " + row.option + ": " + row.reason + "\n";
    std::vector<std::vector<std::string>> lines;
    // Before the operator with a bench, after it without one, and in the
    // design-kit flow.
    std::vector<std::string> bench = {"-testbench", "20", "-randomTests"};
    bench.insert(bench.end(), row.words.begin(), row.words.end());
    bench.insert(bench.end(), row.op.begin(), row.op.end());
    if (row.classic) {
      lines.push_back(bench);
      std::vector<std::string> after = row.op;
      after.insert(after.end(), row.words.begin(), row.words.end());
      lines.push_back(after);
    }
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
  struct Row {
    std::vector<std::string> args;
    std::string file;
  };
  const std::vector<Row> rows = {
      {{"-subnormals", "0", "FPCbrt", "8", "23"}, "topModel.vhd"},
      {{"-vorsk", "-testbench", "5", "-randomTests", "-subnormals", "0", "FPCbrt", "8", "23"},
       "topModel/topModel.vhd"},
      {{"-vorsk", "-correctRounding", "-testbench", "5", "-randomTests", "-subnormals", "1", "FPInverse", "8", "23"},
       "topModel/topModel.vhd"},
      // Faithful without subnormal numbers: the refusal needs both.
      {{"-vorsk", "-testbench", "5", "-randomTests", "-subnormals", "0", "FPInverse", "8", "23"},
       "topModel/topModel.vhd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front() + " ... " + row.args[row.args.size() - 3]);
    const ProgramRun r = run(row.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("does not take"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(m_directory / row.file));
    std::filesystem::remove_all(m_directory / "topModel");
    std::filesystem::remove(m_directory / "topModel.vhd");
    std::filesystem::remove(m_directory / "somefile.xml");
  }
}

} // namespace
