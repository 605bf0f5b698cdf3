// The parameter sweep of the core generator (parameter_sweep.h): the table
// covers every operator the program builds in each of its flows and
// reaches every argument's ends; its rows, dealt into chunks that run in
// parallel, each pass in GHDL or are refused by design, or fail as the list
// of faults being mended says. A missing ghdl fails the chunks.
//
// CI runs the whole table of ciSettings() on every run. scripts/sweep.sh
// runs a larger seeded sample, or the whole option table, by hand through
// the same tests (seed, points per operator, option rows and vector count
// from the environment).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/classic_flow.h"
#include "cmd_tools/kit_flow_operators.h"
#include "device/device.h"
#include "parameter_sweep.h"

namespace {

using arithforge_sweep::Expect;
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
  // The whole option table of CI's seed, built once per process.
  static const SweepTable& optionTable() {
    static const SweepTable t = [] {
      arithforge_sweep::SweepSettings s = arithforge_sweep::ciSettings();
      s.argumentAxis = false;
      s.optionRows = arithforge_sweep::kWholeOptionTable;
      return arithforge_sweep::buildSweepTable(s);
    }();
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
  // ARITHFORGE_SWEEP_MATCH (a regular expression) keeps the rows whose
  // origin it matches, e.g. "^option -(enable|splitOutputPorts) -" for the
  // kinds of vector crossed with the two cycle options.
  const char* match = std::getenv("ARITHFORGE_SWEEP_MATCH");
  const std::regex kept(match ? match : "");
  for (std::size_t k = static_cast<std::size_t>(chunk); k < t.rows.size(); k += static_cast<std::size_t>(chunks)) {
    const SweepRow& row = t.rows[k];
    if (match && !std::regex_search(row.origin, kept)) continue;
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

// Every entry of the list of known faults lists rows, each one a row of
// the CI table or of the whole option table (a line whose row is gone is
// stale), some of them rows of the CI table; the list's text is read as
// its sections say.
TEST_F(ParameterSweep, EveryExpectedFailureMatchesARowOfTheTable) {
  std::set<std::string> ci, whole;
  for (const SweepRow& row : ciTable().rows) ci.insert(row.text());
  for (const SweepRow& row : optionTable().rows) whole.insert(row.text());
  for (const arithforge_sweep::ExpectedFailure& e : arithforge_sweep::expectedSweepFailures()) {
    EXPECT_FALSE(e.rows.empty()) << e.fault;
    bool inCi = false;
    for (const std::string& line : e.rows) {
      const std::string text = "arithforge " + line;
      EXPECT_TRUE(ci.count(text) || whole.count(text)) << e.fault << ": no row is " << text;
      inCi = inCi || ci.count(text) > 0;
    }
    EXPECT_TRUE(inCi) << e.fault << ": none of its rows is in the CI table";
  }
  const std::vector<arithforge_sweep::ExpectedFailure> read = arithforge_sweep::readExpectedFailures(
      "# a comment\nfault: one fault (somebody)\ndetail: errors\nFPAdd 8 23\n\nfault: another\n-vorsk FPMul 8 23 \n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].fault, "one fault (somebody)");
  EXPECT_EQ(read[0].detail, "errors");
  EXPECT_EQ(read[0].rows, std::vector<std::string>{"FPAdd 8 23"});
  EXPECT_EQ(read[1].detail, "");
  EXPECT_EQ(read[1].rows, std::vector<std::string>{"-vorsk FPMul 8 23"});
  const SweepRow listed{"FPMul", Flow::Kit, {"-vorsk"}, {"8", "23"}, "a row"};
  const SweepRow other{"FPMul", Flow::Kit, {"-vorsk"}, {"8", "24"}, "a row"};
  EXPECT_TRUE(read[1].matches(listed));
  EXPECT_FALSE(read[1].matches(other));
  EXPECT_FALSE(read[0].matches(listed));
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
  EXPECT_EQ(endsOf("FPSinPiX", "wF"), (Ends{4, 52}));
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
    const std::string refused =
        arithforge_sweep::judgeRow(row, result(Outcome::Refused, "    Operator 'X' needs"), &expected);
    // A row that must be refused is listed while it is built.
    if (row.expect == Expect::Refusal) {
      EXPECT_EQ(passes, "") << row.text();
      EXPECT_EQ(refused.rfind(row.text(), 0), 0u) << refused;
      EXPECT_NE(refused.find("take it off the list of expected failures"), std::string::npos) << refused;
      return;
    }
    EXPECT_EQ(passes.rfind(row.text(), 0), 0u) << passes;
    EXPECT_NE(passes.find("now passes: take it off the list of expected failures"), std::string::npos) << passes;
    EXPECT_NE(passes.find(expected.fault), std::string::npos) << passes;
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

// The options of the option axis in each flow: the classic flow reads them
// all, the design-kit flow its own few.
const std::vector<std::string> kClassicAxisOptions = {
    "-subnormals",       "-qnan",           "-correctRounding", "-faithfulRounding",  "-enable",
    "-splitOutputPorts", "-forceRegisters", "-frequency",       "-target",            "-speedgrade",
    "-enableHardFP",     "-hardFPAddLatency", "-hardFPMultLatency", "-hardFPMultAddLatency", "-genInf",
    "-genNaN",           "-pipelining",     "-dontCareOnReset", "-noTruncMult"};
const std::vector<std::string> kKitAxisOptions = {"-subnormals", "-correctRounding", "-faithfulRounding",
                                                  "-frequency",  "-target",          "-speedgrade",
                                                  "-enableHardFP", "-pipelining",      "-qnan"};

bool commonFormat(const SweepRow& row) {
  if (!row.hasArgument("wE") || !row.hasArgument("wF")) return false;
  const long long wE = row.argument("wE"), wF = row.argument("wF");
  return (wE == 5 && wF == 10) || (wE == 8 && wF == 23) || (wE == 11 && wF == 52);
}

// A row of a kind of vector crossed with -enable or -splitOutputPorts.
bool isCrossedRow(const SweepRow& row) {
  return std::regex_search(row.origin, std::regex("^option -(enable|splitOutputPorts) -"));
}

bool isOptionRow(const SweepRow& row) { return row.origin.rfind("option ", 0) == 0 && !isCrossedRow(row); }

bool isOptionWord(const std::string& o) {
  return o.size() > 1 && o[0] == '-' && std::isalpha(static_cast<unsigned char>(o[1]));
}

// The whole option table: every operator of each flow has each option of
// the flow alone, also at a format other than (5,10), (8,23) and (11,52),
// and seeded pairs; every -pipelining type the flow takes, every target
// family, an exponent range for every operator of a format; no row gives
// an option twice (the option added replaces the row's own), and the
// design-kit flow's rows give only the options it reads.
TEST_F(ParameterSweep, OptionTableCrossesEveryOperatorWithEveryOptionInBothFlows) {
  const SweepTable& t = optionTable();
  for (const arithforge_sweep::TableProblem& p : t.problems) ADD_FAILURE() << p.op << ": " << p.problem;
  using Key = std::pair<std::string, Flow>;
  std::map<Key, std::set<std::string>> alone, elsewhere, pipelining;
  std::map<Key, int> pairs;
  std::map<Key, const SweepRow*> anyRow;
  std::set<std::string> targets;
  const std::set<std::string> kitReads = {
      "-vorsk",          "-testbench",      "-randomTests",      "-exhaustiveTests", "-subnormals", "-expRange",
      "-positiveStimuli", "-negativeStimuli", "-target",         "-enableHardFP",    "-speedgrade", "-frequency",
      "-pipelining",     "-correctRounding", "-faithfulRounding", "-error",        "-qnan"};
  for (const SweepRow& row : t.rows) {
    std::map<std::string, int> given;
    for (std::size_t k = 0; k < row.options.size(); ++k) {
      const std::string& o = row.options[k];
      if (!isOptionWord(o)) continue;
      EXPECT_EQ(++given[o], 1) << "gives " << o << " twice: " << row.text();
      if (row.flow == Flow::Kit) {
        EXPECT_TRUE(kitReads.count(o)) << row.text();
      }
      if (o == "-target") targets.insert(row.options.at(k + 1));
      if (o == "-pipelining") pipelining[{row.op, row.flow}].insert(row.options.at(k + 1));
    }
    EXPECT_FALSE(given.count("-correctRounding") && given.count("-faithfulRounding")) << row.text();
    if (!isOptionRow(row)) continue;
    const Key key{row.op, row.flow};
    anyRow[key] = &row;
    if (row.origin.find(" with ") != std::string::npos) {
      ++pairs[key];
      continue;
    }
    for (const std::string& o : row.axisOptions) {
      alone[key].insert(o);
      if (!commonFormat(row) && row.origin.find("at the starting point") == std::string::npos)
        elsewhere[key].insert(o);
    }
  }
  std::set<Key> operators;
  for (const std::string& name : operatorNames())
    if (isOperatorBuilt(name)) operators.insert({name, Flow::Classic});
  for (const OperatorEntry& entry : buildOperatorTable())
    if (arithforge_flow_test::kitFlowBuildsCore(entry.getType())) operators.insert({entry.getName(), Flow::Kit});
  for (const Key& key : operators) {
    const std::string where = key.first + (key.second == Flow::Kit ? " (design-kit flow)" : "");
    for (const std::string& o : key.second == Flow::Kit ? kKitAxisOptions : kClassicAxisOptions) {
      EXPECT_TRUE(alone[key].count(o)) << where << " never takes " << o << " alone";
      EXPECT_TRUE(elsewhere[key].count(o)) << where << " takes " << o << " only at a common format";
    }
    ASSERT_TRUE(anyRow[key]) << where;
    if (anyRow[key]->hasArgument("wE") && anyRow[key]->hasArgument("wF")) {
      EXPECT_TRUE(alone[key].count("-expRange")) << where << " never takes -expRange";
    }
    EXPECT_GE(pairs[key], 1) << where << " has no pair of options";
    const std::set<std::string> types =
        key.second == Flow::Kit ? std::set<std::string>{"0"} : std::set<std::string>{"0", "1", "2", "3", "4"};
    EXPECT_EQ(pipelining[key], types) << where;
  }
  std::set<std::string> families;
  for (const device::DescribedFamily& f : device::deviceFactory.GetDescribedFamilies()) {
    std::string name = f.name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    families.insert(name);
  }
  EXPECT_EQ(targets, families);
  // The options given only where they mean something: exhaustive vectors,
  // value ranges and every special value, each for a good share of the
  // operators.
  std::map<std::string, std::set<std::string>> takers;
  for (const SweepRow& row : t.rows)
    for (const std::string& o : row.axisOptions) takers[o].insert(row.op);
  for (const char* o : {"-exhaustiveTests", "-valRange", "-specialCaseTests"})
    EXPECT_GT(takers[o].size(), operators.size() / 3) << o;
}

// CI runs a seeded sample of the option table: each operator's option rows
// are rows of its whole option table, as many as CI takes per operator and
// flow, and every option of the axis appears in some row.
TEST_F(ParameterSweep, CiTableHoldsASeededSampleOfTheOptionTable) {
  std::set<std::string> whole;
  for (const SweepRow& row : optionTable().rows)
    if (isOptionRow(row)) whole.insert(row.text());
  std::map<std::pair<std::string, Flow>, int> perOperator;
  std::set<std::string> options;
  for (const SweepRow& row : ciTable().rows) {
    if (!isOptionRow(row)) continue;
    EXPECT_TRUE(whole.count(row.text())) << "not in the whole option table: " << row.text();
    ++perOperator[{row.op, row.flow}];
    options.insert(row.axisOptions.begin(), row.axisOptions.end());
  }
  for (const auto& [key, count] : perOperator) EXPECT_EQ(count, arithforge_sweep::ciSettings().optionRows) << key.first;
  for (const std::string& o : kClassicAxisOptions) EXPECT_TRUE(options.count(o)) << o;
  for (const char* o : {"-exhaustiveTests", "-expRange", "-valRange"}) EXPECT_TRUE(options.count(o)) << o;
}

// Every kind of vector besides random ones is crossed with -enable, with
// -splitOutputPorts and with both in the whole option table (the
// edge-region walks of the adders and the multiplier, the pi/2 regions of
// the trigonometric functions, special values, hand-selected and
// exhaustive vectors); CI runs a seeded sample of those rows, each a row of
// the whole table, whose responses are compared with those of the run
// without the cycle options (parameter_sweep.cpp).
TEST_F(ParameterSweep, KindsOfVectorAreCrossedWithTheCycleOptions) {
  std::set<std::string> whole;
  std::set<std::pair<std::string, std::string>> kinds;  // (operator and cycle options, kind) seen
  for (const SweepRow& row : optionTable().rows) {
    if (!isCrossedRow(row)) continue;
    whole.insert(row.text());
    std::string cycles;
    std::size_t k = 0;
    for (; k < row.options.size() && (row.options[k] == "-enable" || row.options[k] == "-splitOutputPorts"); ++k)
      cycles += " " + row.options[k];
    ASSERT_LT(k, row.options.size()) << row.text();
    kinds.insert({row.op + cycles, row.options[k]});
  }
  for (const char* cycles : {" -enable", " -splitOutputPorts", " -enable -splitOutputPorts"}) {
    const std::string c = cycles;
    for (const auto& [op, kind] :
         std::vector<std::pair<std::string, std::string>>{{"FPAdd", "-cancellationTests"},
                                                          {"FPAddSub", "-cancellationTests"},
                                                          {"FPFusedAddSub", "-cancellationTests"},
                                                          {"FPAdd", "-specialCaseTests"},
                                                          {"FPAdd", "-exhaustiveTests"},
                                                          {"FPMul", "-nearZeroTests"},
                                                          {"FPSinX", "-piTesting"},
                                                          {"FPSinX", "-handTesting"},
                                                          {"FPSqrt", "-handTesting"}})
      EXPECT_TRUE(kinds.count({op + c, kind})) << op << c << " " << kind;
  }
  int inCi = 0;
  for (const SweepRow& row : ciTable().rows) {
    if (!isCrossedRow(row)) continue;
    ++inCi;
    EXPECT_TRUE(whole.count(row.text())) << "not in the whole option table: " << row.text();
  }
  EXPECT_EQ(inCi, 6);
}

// The command lines users ran that went wrong are rows of the CI table,
// each with what it must give.
TEST_F(ParameterSweep, RegressionRowsAreInTheCiTable) {
  const std::vector<std::pair<std::string, Expect>> lines = {
      {"arithforge -testbench 500 -randomTests -subnormals 1 FPCbrt 7 19", Expect::PassOrRefusal},
      {"arithforge -testbench 500 -randomTests -subnormals 1 FPLdExp 9 27 8", Expect::PassOrRefusal},
      {"arithforge -testbench 500 -randomTests -subnormals 1 FPHypot3d 7 19", Expect::PassOrRefusal},
      {"arithforge -testbench 200 -randomTests -subnormals 1 FPCbrt 11 52", Expect::PassOrRefusal},
      {"arithforge -vorsk -subnormals 1 -testbench 500 -randomTests FPCbrt 9 27", Expect::PassOrRefusal},
      {"arithforge -testbench 100 -randomTests -specialCaseTests -qnan FPDiv 9 35 0", Expect::PassOrRefusal},
      {"arithforge -testbench 300 -randomTests -genInf 0 -genNaN 0 -expRange -7 0 FPFusedHornerMulti 6 17 0 2 2 "
       "1.0 0.5 0.25 -1.5 0.75 0.125",
       Expect::PassOrRefusal},
      {"arithforge -testbench 300 -randomTests FPFusedHorner 8 23 0 3 1.0 0.5 0.25 0.125", Expect::PassOrRefusal},
      {"arithforge -testbench 40 -randomTests -specialCaseTests FPAddExpert 7 29 0 1 0", Expect::PassOrRefusal},
      {"arithforge -frequency 500 -testbench 40 -randomTests FPAddExpert 11 52 0 0 1", Expect::PassOrRefusal},
      {"arithforge -testbench 40 -randomTests FPAddExpert 7 29 1 1 0", Expect::Refusal},
      {"arithforge FPAdd 7 29", Expect::DesignOnly},
      {"arithforge -vorsk FPAdd 7 29", Expect::DesignOnly},
  };
  for (const auto& [line, expect] : lines) {
    const auto found = std::find_if(ciTable().rows.begin(), ciTable().rows.end(),
                                    [&](const SweepRow& row) { return row.text() == line; });
    ASSERT_NE(found, ciTable().rows.end()) << line;
    EXPECT_EQ(found->expect, expect) << line;
  }
  // Every operator of the design-kit flow of a format (wE, wF), with
  // subnormals at (9,27).
  for (const OperatorEntry& entry : buildOperatorTable()) {
    if (!arithforge_flow_test::kitFlowBuildsCore(entry.getType())) continue;
    const std::string name = entry.getName();
    const auto row = std::find_if(ciTable().rows.begin(), ciTable().rows.end(), [&](const SweepRow& r) {
      return r.op == name && r.flow == Flow::Kit && r.origin == "a run with subnormals";
    });
    const SweepRow* any = nullptr;
    for (const SweepRow& r : ciTable().rows)
      if (r.op == name && r.flow == Flow::Kit) any = &r;
    ASSERT_NE(any, nullptr) << name;
    const bool format = any->hasArgument("wE") && any->hasArgument("wF");
    EXPECT_EQ(row != ciTable().rows.end(), format) << name;
    if (row != ciTable().rows.end()) {
      EXPECT_EQ(row->argument("wE"), 9) << row->text();
      EXPECT_EQ(row->argument("wF"), 27) << row->text();
    }
  }
}

// Rows run as the sweep runs them, without a bench: a run without
// -testbench that writes the design only passes, one that writes a bench
// fails naming its files; an option row refused naming its option is
// refused by design and leaves nothing; a row that must be refused is
// judged wrong when it is built.
TEST_F(ParameterSweep, RowsOfDesignsAndRefusalsAreRunAndJudged) {
  const auto run = [&](std::vector<std::string> options, std::vector<std::string> arguments, Expect expect,
                       std::vector<std::string> axis) {
    SweepRow row{"FPAdd", Flow::Classic, std::move(options), std::move(arguments), "a row of the test",
                 std::move(axis), expect};
    arithforge_sweep::RowResult result = arithforge_sweep::runSweepRow(row, m_directory, 0);
    return std::make_pair(row, result);
  };
  const auto [design, designOnly] = run({}, {"7", "29"}, Expect::DesignOnly, {});
  EXPECT_EQ(designOnly.outcome, Outcome::Passed) << designOnly.detail;
  EXPECT_EQ(arithforge_sweep::judgeRow(design, designOnly, nullptr), "");
  const auto [bench, withBench] = run({"-testbench", "5", "-randomTests"}, {"7", "29"}, Expect::DesignOnly, {});
  EXPECT_EQ(withBench.outcome, Outcome::Failed);
  EXPECT_NE(withBench.detail.find("a run without -testbench wrote "), std::string::npos) << withBench.detail;
  EXPECT_NE(withBench.detail.find("topModel/topModel_tb.vhd"), std::string::npos) << withBench.detail;
  const std::string judged = arithforge_sweep::judgeRow(bench, withBench, nullptr);
  EXPECT_EQ(judged.rfind(bench.text(), 0), 0u) << judged;
  const auto [refused, refusal] = run({"-pipelining", "5", "-testbench", "5", "-randomTests"}, {"8", "23"},
                                      Expect::PassOrRefusal, {"-pipelining"});
  EXPECT_EQ(refusal.outcome, Outcome::Refused) << refusal.detail;
  EXPECT_NE(refusal.detail.find("-pipelining"), std::string::npos) << refusal.detail;
  EXPECT_TRUE(filesLeft().empty());

  arithforge_sweep::RowResult built;
  built.outcome = Outcome::Passed;
  SweepRow mustRefuse = refused;
  mustRefuse.expect = Expect::Refusal;
  EXPECT_NE(arithforge_sweep::judgeRow(mustRefuse, built, nullptr).find("is built, but the program must refuse it"),
            std::string::npos);
  EXPECT_EQ(arithforge_sweep::judgeRow(mustRefuse, refusal, nullptr), "");
  // Listed while it is built: as the list says; refused: off the list.
  const arithforge_sweep::ExpectedFailure listed{"built", "", [](const SweepRow&) { return true; }};
  EXPECT_EQ(arithforge_sweep::judgeRow(mustRefuse, built, &listed), "");
  EXPECT_NE(arithforge_sweep::judgeRow(mustRefuse, refusal, &listed).find("take it off the list"), std::string::npos);
}

} // namespace
