// The parameter sweep of the core generator (parameter_sweep.h): the table
// covers every operator the program builds in each of its flows and
// reaches every argument's ends; its rows, dealt into chunks that run in
// parallel, each pass in GHDL or are refused by design, or fail as the list
// of faults being mended says. A missing ghdl fails the chunks.
//
// CI runs the whole table of ciSettings() on every run. scripts/sweep.sh
// runs a larger seeded sample by hand through the same tests (seed, points
// per operator and vector count from the environment).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/classic_flow.h"
#include "cmd_tools/kit_flow_operators.h"
#include "parameter_sweep.h"

namespace {

using arithforge_sweep::Flow;
using arithforge_sweep::Outcome;
using arithforge_sweep::SweepRow;
using arithforge_sweep::SweepTable;

// The results of an earlier run of the rows (ARITHFORGE_SWEEP_REPLAY: the
// log lines "sweep row <command line>: <outcome> <seconds>s <detail>" that
// ARITHFORGE_SWEEP_VERBOSE prints), by command line: judging them again
// against the list of expected failures needs no generation or GHDL.
const std::map<std::string, arithforge_sweep::RowResult>& replayed() {
  static const std::map<std::string, arithforge_sweep::RowResult> results = [] {
    std::map<std::string, arithforge_sweep::RowResult> r;
    const char* path = std::getenv("ARITHFORGE_SWEEP_REPLAY");
    if (!path) return r;
    std::ifstream in(path);
    const std::string start = "sweep row ";
    for (std::string text; std::getline(in, text);) {
      if (text.rfind(start, 0) != 0) continue;
      // "<command line>: <outcome> <seconds>s <detail>"; a command line
      // holds no ": ".
      const std::size_t colon = text.find(": ");
      if (colon == std::string::npos) continue;
      std::istringstream rest(text.substr(colon + 2));
      std::string outcome, seconds;
      rest >> outcome;
      if (outcome == "no") {
        std::string vectors;
        rest >> vectors;
        outcome += " " + vectors;
      }
      rest >> seconds;
      arithforge_sweep::RowResult result;
      result.outcome = outcome == "passed"    ? Outcome::Passed
                       : outcome == "refused" ? Outcome::Refused
                       : outcome == "FAILED"  ? Outcome::Failed
                                              : Outcome::NoVectors;
      result.seconds = std::atof(seconds.c_str());
      std::getline(rest >> std::ws, result.detail);
      r[text.substr(start.size(), colon - start.size())] = result;
    }
    return r;
  }();
  return results;
}

// The number of chunks: ARITHFORGE_SWEEP_CHUNKS, else 16.
int chunkCount() {
  const char* text = std::getenv("ARITHFORGE_SWEEP_CHUNKS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 16;
}

class ParameterSweep : public arithforge_flow_test::ClassicFlowTest {
protected:
  // The table of the environment's settings, built once per process.
  static const SweepTable& table() {
    static const SweepTable t = arithforge_sweep::buildSweepTable(arithforge_sweep::environmentSettings());
    return t;
  }
  // The CI table, built once per process.
  static const SweepTable& ciTable() {
    static const SweepTable t = arithforge_sweep::buildSweepTable(arithforge_sweep::ciSettings());
    return t;
  }
  // The ends of the argument in the CI table (empty when it has none).
  static std::vector<long long> endsOf(const std::string& op, const std::string& argument) {
    for (const arithforge_sweep::ArgumentEnds& e : ciTable().ends)
      if (e.op == op && e.argument == argument) return e.ends;
    return {};
  }
};

class ParameterSweepChunk : public ParameterSweep, public ::testing::WithParamInterface<int> {};

// The rows of the chunk: each passes in GHDL or is refused by design, or
// fails as its entry of the list says; every other result is reported with
// the row's command line.
TEST_P(ParameterSweepChunk, RowsPassOrAreRefusedByDesign) {
  if (!std::getenv("ARITHFORGE_SWEEP_REPLAY")) ARITHFORGE_REQUIRE_GHDL("the benches of the parameter sweep");
  const SweepTable& t = table();
  ASSERT_FALSE(t.rows.empty());
  const int chunk = GetParam(), chunks = chunkCount();
  std::map<Outcome, int> counts;
  int expected = 0, rows = 0;
  double seconds = 0.0;
  std::vector<std::string> wrong;
  for (std::size_t k = static_cast<std::size_t>(chunk); k < t.rows.size(); k += static_cast<std::size_t>(chunks)) {
    const SweepRow& row = t.rows[k];
    const auto recorded = replayed().find(row.text());
    if (std::getenv("ARITHFORGE_SWEEP_REPLAY") && recorded == replayed().end()) continue;
    const arithforge_sweep::RowResult result =
        recorded != replayed().end() ? recorded->second
                                     : arithforge_sweep::runSweepRow(row, m_directory, arithforge_sweep::timeLimitOf(row));
    ++rows;
    ++counts[result.outcome];
    seconds += result.seconds;
    if (result.outcome == Outcome::Failed && arithforge_sweep::expectedFailureOf(row)) ++expected;
    if (std::getenv("ARITHFORGE_SWEEP_VERBOSE"))
      std::printf("sweep row %s: %s %.1fs %s\n", row.text().c_str(),
                  result.outcome == Outcome::Passed     ? "passed"
                  : result.outcome == Outcome::Refused  ? "refused"
                  : result.outcome == Outcome::NoVectors ? "no vectors"
                                                         : "FAILED",
                  result.seconds, result.detail.c_str());
    const std::string judged = arithforge_sweep::judgeRow(row, result);
    if (!judged.empty()) wrong.push_back(judged);
  }
  std::printf("sweep chunk %d/%d: %d rows, %d passed, %d refused by design, %d without vectors, %d failed (%d of "
              "them listed), %.1f s\n",
              chunk + 1, chunks, rows, counts[Outcome::Passed], counts[Outcome::Refused], counts[Outcome::NoVectors],
              counts[Outcome::Failed], expected, seconds);
  std::string message;
  for (const std::string& w : wrong) message += w + "\n";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows of the chunk are not as they should be:\n" << message;
}

INSTANTIATE_TEST_SUITE_P(Chunks, ParameterSweepChunk, ::testing::Range(0, chunkCount()));

// The CI table: every operator the classic flow builds has rows in it,
// every operator the design-kit flow builds has rows of that flow, every
// argument has a range the program states,
// rows are not repeated, and every integer argument reaches each of its
// ends in some row of its operator.
TEST_F(ParameterSweep, TableCoversEveryOperatorArgumentAndFlow) {
  const SweepTable& t = ciTable();
  for (const arithforge_sweep::TableProblem& p : t.problems) ADD_FAILURE() << p.op << ": " << p.problem;
  // ARITHFORGE_SWEEP_LIST prints the table of the environment's settings.
  if (std::getenv("ARITHFORGE_SWEEP_LIST"))
    for (const SweepRow& row : table().rows) std::printf("%s  [%s]\n", row.text().c_str(), row.origin.c_str());

  std::map<std::string, std::set<Flow>> flows;
  std::set<std::string> lines;
  for (const SweepRow& row : t.rows) {
    flows[row.op].insert(row.flow);
    EXPECT_TRUE(lines.insert(row.text()).second) << "repeated: " << row.text();
    const auto line = row.commandLine();
    EXPECT_EQ(line.front() == "-vorsk", row.flow == Flow::Kit) << row.text();
  }
  for (const std::string& name : operatorNames()) {
    if (!isOperatorBuilt(name)) continue;
    EXPECT_TRUE(flows[name].count(Flow::Classic)) << "no classic row for " << name;
  }
  const OperatorTable kit = buildOperatorTable();
  for (const OperatorEntry& entry : kit) {
    if (!arithforge_flow_test::kitFlowBuildsCore(entry.getType())) continue;
    EXPECT_TRUE(flows[entry.getName()].count(Flow::Kit)) << "no design-kit row for " << entry.getName();
  }

  // Each end of each argument in some row of the operator.
  for (const arithforge_sweep::ArgumentEnds& e : t.ends) {
    EXPECT_FALSE(e.ends.empty()) << e.op << " " << e.argument;
    for (long long end : e.ends) {
      const bool reached = std::any_of(t.rows.begin(), t.rows.end(), [&](const SweepRow& row) {
        return row.op == e.op && row.flow == Flow::Classic && row.argument(e.argument) == end;
      });
      EXPECT_TRUE(reached) << e.op << " " << e.argument << " never takes " << end;
    }
  }
}

// Every entry of the list of expected failures matches some row of the CI
// table (an entry whose rows are gone is stale too).
TEST_F(ParameterSweep, EveryExpectedFailureMatchesARowOfTheTable) {
  const SweepTable& t = ciTable();
  for (const arithforge_sweep::ExpectedFailure& e : arithforge_sweep::expectedSweepFailures())
    EXPECT_TRUE(std::any_of(t.rows.begin(), t.rows.end(), [&](const SweepRow& row) { return e.matches(row); }))
        << e.fault;
}

// The ranges the table reaches are the ones the program states (the ranges
// its operator rows check, as the usage lists them), also where a range
// follows from earlier arguments: the sine of pi x's fraction from 3 to wIn
// and table address up to fIn - 2, the accumulator's greatest weight from
// lsbA + 1 to lsbA + 1023, the shift of the right shifter up to what its
// shift input holds. A range of up to four values is reached at each.
TEST_F(ParameterSweep, TableReadsTheRangesTheProgramStates) {
  using Ends = std::vector<long long>;
  EXPECT_EQ(endsOf("FPAdd", "wE"), (Ends{2, 30}));
  EXPECT_EQ(endsOf("FPAdd", "wF"), (Ends{1, 112}));
  // Cores that build fewer formats than the command line's widths.
  EXPECT_EQ(endsOf("FPExp", "wE"), (Ends{5, 30}));
  EXPECT_EQ(endsOf("FPSinPiX", "wF"), (Ends{2, 52}));
  EXPECT_EQ(endsOf("FPMulExpert", "wFR"), (Ends{1, 112}));
  EXPECT_EQ(endsOf("FPDotProductIEEE", "n"), (Ends{1, 64}));
  EXPECT_EQ(endsOf("FPCompare", "type"), (Ends{-2, 3}));
  EXPECT_EQ(endsOf("FPFusedHorner", "d"), (Ends{1, 64}));
  EXPECT_EQ(endsOf("FPFusedHornerMulti", "m"), (Ends{1, 256}));
  // The starting point FXPSinCosPi 16 15 1 14 6.
  EXPECT_EQ(endsOf("FXPSinCosPi", "wIn"), (Ends{3, 128}));
  EXPECT_EQ(endsOf("FXPSinCosPi", "fIn"), (Ends{3, 16}));
  EXPECT_EQ(endsOf("FXPSinCosPi", "wA"), (Ends{1, 13}));
  EXPECT_EQ(endsOf("FXPReciprocal", "w"), (Ends{1, 32}));
  EXPECT_EQ(endsOf("FXPTruncMultExpert", "fA"), (Ends{-1024, 1024}));
  // The starting point FPAcc 8 23 -30 30 20: msbA from lsbA + 1 to lsbA +
  // 1023.
  EXPECT_EQ(endsOf("FPAcc", "msbA"), (Ends{-29, 993}));
  EXPECT_EQ(endsOf("FPAcc", "lsbA"), (Ends{-(1ll << 30), 1ll << 30}));
  // RightShiftNoSticky 16 15 0: a shift input of 5 bits.
  EXPECT_EQ(endsOf("RightShiftNoSticky", "maxShift"), (Ends{0, 31}));
  EXPECT_EQ(endsOf("FPDiv", "version"), (Ends{0, 1, 2}));
  EXPECT_EQ(endsOf("FPAddExpert", "architecture"), (Ends{0, 1}));
  // The reciprocal's methods follow its width: 0 to 2 from 25 bits on (its
  // start has 28), 0 to 3 below.
  EXPECT_EQ(endsOf("FXPReciprocalExpert", "method"), (Ends{0, 1, 2}));

  // A range that follows an earlier argument is asked again as that
  // argument takes its end: with fIn at its low end 3 the table address
  // has 1 bit.
  bool lowFraction = false;
  for (const SweepRow& row : ciTable().rows)
    if (row.op == "FXPSinCosPi" && row.flow == Flow::Classic && row.argument("fIn") == 3) {
      lowFraction = true;
      EXPECT_EQ(row.argument("wA"), 1) << row.text();
    }
  EXPECT_TRUE(lowFraction);
}

// A row's verdict against the list of expected failures: a listed row must
// fail with the detail its entry gives, and a listed row that passes, is
// refused or fails otherwise is reported (the list cannot go stale); an
// unlisted row fails only when its run failed, and the report names its
// full command line and what went wrong. The listed verdicts are checked
// for every entry of the list and, so that they stay checked while the
// list is empty, for an entry the test puts in.
TEST_F(ParameterSweep, RowsAreJudgedAgainstTheListOfExpectedFailures) {
  using arithforge_sweep::ExpectedFailure;
  using arithforge_sweep::RowResult;
  const auto result = [](Outcome outcome, const std::string& detail) {
    RowResult r;
    r.outcome = outcome;
    r.detail = detail;
    return r;
  };
  const auto judgedAsListed = [&](const SweepRow& row, const ExpectedFailure& expected) {
    EXPECT_EQ(arithforge_sweep::judgeRow(row, result(Outcome::Failed, "... " + expected.detail + " ..."), &expected),
              "")
        << row.text();
    const std::string passes =
        arithforge_sweep::judgeRow(row, result(Outcome::Passed, "checked 40 cycles"), &expected);
    EXPECT_EQ(passes.rfind(row.text(), 0), 0u) << passes;
    EXPECT_NE(passes.find("now passes: take it off the list of expected failures"), std::string::npos) << passes;
    EXPECT_NE(passes.find(expected.fault), std::string::npos) << passes;
    const std::string refused =
        arithforge_sweep::judgeRow(row, result(Outcome::Refused, "    Operator 'X' needs"), &expected);
    EXPECT_NE(refused.find("is refused by design"), std::string::npos) << refused;
    if (!expected.detail.empty()) {
      const std::string otherwise =
          arithforge_sweep::judgeRow(row, result(Outcome::Failed, "generation exited with status 134"), &expected);
      EXPECT_NE(otherwise.find("but fails otherwise: generation exited with status 134"), std::string::npos)
          << otherwise;
    }
  };
  const ExpectedFailure putIn{"a fault the test puts in", "errors", [](const SweepRow&) { return true; }};
  int listed = 0, unlisted = 0;
  for (const SweepRow& row : ciTable().rows) {
    const ExpectedFailure* expected = arithforge_sweep::expectedFailureOf(row);
    if (expected) {
      ++listed;
      judgedAsListed(row, *expected);
      continue;
    }
    if (unlisted++ > 20) continue;
    EXPECT_EQ(arithforge_sweep::judgeRow(row, result(Outcome::Passed, "checked 40 cycles")), "");
    EXPECT_EQ(arithforge_sweep::judgeRow(row, result(Outcome::Refused, "    Operator 'X' needs ...")), "");
    const std::string judged = arithforge_sweep::judgeRow(row, result(Outcome::Failed, "bench: errors 3"));
    EXPECT_EQ(judged.rfind(row.text(), 0), 0u) << judged;
    EXPECT_NE(judged.find("bench: errors 3"), std::string::npos) << judged;
    judgedAsListed(row, putIn);
  }
  // Every entry of the list matches some row of the table.
  if (!arithforge_sweep::expectedSweepFailures().empty()) {
    EXPECT_GT(listed, 0);
  }
  EXPECT_GT(unlisted, 0);
}

} // namespace

