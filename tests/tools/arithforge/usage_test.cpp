// The usage text: its header, the lines users rely on word for word, one
// line feed ending every line, the same text on every call, and the
// parameters and options as the program reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "classic_flow_test_support.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/usage.h"

namespace {

std::string usageText() {
  ::testing::internal::CaptureStdout();
  printUsage();
  return ::testing::internal::GetCapturedStdout();
}

TEST(ArithforgeUsage, HeaderExplanationsAndLayout) {
  const std::string text = usageText();
  EXPECT_EQ(text, usageText());
  EXPECT_EQ(text.rfind(" -- Command-line HDL generation tool based on OSRLA -- \n"
                       " -- version 2.03.11 -- \n"
                       " Supported components: \n"
                       "    Floating-Point: \n",
                       0),
            0u);
  // Every line ends with a line feed.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            arithforge_flow_test::textLines(text).size());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = arithforge_flow_test::textLines(text);
  const std::vector<std::string> quoted = {
      "                tieBreaksToEven = 1 (IEEE-754 RNE, works only with arch = 0)",
      "                                | 0 (IEEE-754 RNA)",
      "                architecture  = 0 single-path low resources ",
      "                archtiecture  = 0 single-path low resources ",
      "                              | 1 dual-path   low latency ",
      "                degradeAccuracy {0|1} 2's complement is 1's complement ",
      "            -------- ADDER TREE -------- ",
      "                n -  number of inputs in the tree ",
      "            -------- DOT PRODUCT -------- ",
      "                n -  number of elements in the vector ",
      "                only available for SP (wE=8, wF=23) of Dorsa10/Helvane10 devices ",
      "                for correctRounding, the sticky bits are not computed. Rnd=1",
      "                version = 0 -> polynomial approximation",
      "                version = 1 -> polynomial approximation + Newton Raphson (DP only, without -correctRounding)",
      "                version = 2 -> the divider of version 0 (with -correctRounding only)",
      "                with -correctRounding every version builds the same correctly rounded divider",
      "                       type: -2=LT -1=LE 0=EQ 1=GE 2=GT 3=NEQ",
      "                       (select line will select among LT, LE, EQ, GE, GT)",
      "                       wI-> width of integer (signed) ",
      "        Exp, Log and Power:",
      "        --- Log ------------------------------",
      "                       implements ln(1+x)",
      "            -input range is [-2pi, 2pi]. behaviour outside this range is undefined;",
      "            FPSinXNoRR wE wF (works only for single (8,23) on Dorsa10/Helvane10) ",
      "            FPSinXNoRRExpert wE wF useMemoryBlocks (works only for single (8,23) on Dorsa10/Helvane10) ",
      "                useMemoryBlocks -> use 2 B20Ks for approximately 100QLMs",
      "                Fr is 1 for faithfuly rounded divider",
      "                Sp (split ports) 1 => 3 separate output ports",
      "                maxInExp (-8/-9 tipically) ",
      "                <=/</==/>=/>/!=/Saturate/Mux3:1 ",
      "        wA a number in 5-9 which trades off DSPs for B20K. 5 (fewer B20k) ",
      "            w    - input and output width",
      "            allowed combinations (inputInOneTwo method): 00 11 12 ",
      "            redAnd, redOr, mux3:1, bitextract ",
      "            signed fixed-point divider, input and output formats provided",
      "            round to nearest iteger = 1",
      " Supported options: ",
      "        /-> builds the operator as a one-unit design of the design kit through its generation flow;",
      "            and refuses the others",
      "            uN the number of ulps of error acceptable for out N",
      "            /-> e is either 0 (disable use of fp macros on D10/H10) or 1/ use if available; ",
      "                   e.g. DorsaV, QuorvelIVGX, HelvaneIV",
      "            type = 0 -> combinatorial ",
      "                 | 4 -> combined scheduler ",
      "        -enable (generates global enable signal)",
      "            0 - BINARY; 1 - HEX; 2 - SIGNED; (BINARY ONLY SUPPORTED) ",
      // What -piTesting writes (stimulus_generators_test.cpp: PiOverTwoWindows).
      "            /-> n*w vectors around the multiples k*(pi/2), k = 1 to n: for each k the w values of the",
      "                input's format from w/2 (rounded down) steps below the one nearest k*(pi/2) to w-1-w/2",
      "            @filed1_name field1_value@",
      "            /-> all other arguments must be identical to ones used to generate the initial core (except "
      "-testbench) ",
  };
  for (const std::string& line : quoted) EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The options that act on a few cores name them, or say they change none.
  for (const char* line :
       {"            /-> acts only on cores built on hard floating-point blocks (-enableHardFP 1 on Dorsa10 or",
        "                e.g. -target Dorsa10 -enableHardFP 1 FPMultAdd 8 23 is 5 cycles deep, 1 with -forceRegisters 1",
        "            /-> acts only on FXPTruncMult, FXPTruncMultSigned and FXPTruncMultExpert: the full product",
        "            /-> accepted, changes no core: no adder of this generator reads it",
        "            /-> accepted, changes no core: no core of this generator stitches its coefficient tables"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "        -constrainLatency cycles"), lines.end());
  // Every operator the program builds is listed with its parameters.
  for (const char* entry : {"            FPAdd wE wF", "            FPMultAcc wE wF", "            FPMultAdd wE wF",
                            "            FPAccHard wE wF",
                            "            FPAddExpert wE wF tieBreaksToEven architecrure degradeAccuracy"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), entry), lines.end()) << entry;
}

// The operator entries of a usage text: lines whose first word looks like
// an operator name (FP..., FXP..., RightShiftNoSticky), with the names of
// the parameters that follow it, up to a note in parentheses or the first
// that stands for a list of words ("a_{0}", "..."). Every entry, in order.
struct UsageEntry {
  std::string name;
  std::vector<std::string> parameters;
};

std::vector<UsageEntry> usageEntries(const std::string& text) {
  std::vector<UsageEntry> entries;
  for (const std::string& line : arithforge_flow_test::textLines(text)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    const bool looksLikeOperator =
        (first.rfind("FP", 0) == 0 || first.rfind("FXP", 0) == 0 || first == "RightShiftNoSticky") &&
        std::all_of(first.begin(), first.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    if (!looksLikeOperator) continue;
    UsageEntry entry{first, {}};
    for (std::string word; words >> word;) {
      if (word[0] == '(' || word.find("_{") != std::string::npos || word == "...") break;
      entry.parameters.push_back(word);
    }
    entries.push_back(entry);
  }
  return entries;
}

// The usage's operator list against the tables the program dispatches on:
// every operator the classic flow builds appears once, with as many
// parameters as its case reads; no other name appears (none the program
// rejects, no second spelling); and every operator of the design-kit
// flow's table appears under the same name with the same count.
TEST(ArithforgeUsage, OperatorsMatchTheDispatchTablesOfBothFlows) {
  const std::vector<UsageEntry> entries = usageEntries(usageText());
  std::map<std::string, std::size_t> counts;
  std::map<std::string, std::size_t> parameterCounts;
  for (const UsageEntry& e : entries) {
    ++counts[e.name];
    parameterCounts[e.name] = e.parameters.size();
  }
  for (const auto& [name, count] : counts) EXPECT_EQ(count, 1u) << name << " is listed " << count << " times";

  // The classic flow: its names, each built, each listed with its count.
  const std::vector<std::string>& names = operatorNames();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isOperatorBuilt(name));
    const OperatorRow* row = findOperatorRow(name);
    if (counts.count(name) != 1 || !row) {
      ADD_FAILURE() << "not in the usage";
      continue;
    }
    EXPECT_EQ(parameterCounts[name], row->arguments.size());
  }
  for (const UsageEntry& e : entries)
    EXPECT_NE(std::find(names.begin(), names.end(), e.name), names.end()) << e.name << " is not an operator";

  // The design-kit flow: every row's name is listed with the same count.
  for (const OperatorEntry& row : buildOperatorTable()) {
    SCOPED_TRACE(row.getName());
    if (counts.count(row.getName()) != 1) {
      ADD_FAILURE() << "not in the usage";
      continue;
    }
    EXPECT_EQ(parameterCounts[row.getName()], static_cast<std::size_t>(row.getParamCount()));
  }

  // Each row of the operator table prints its own entry: its usage lines
  // begin with its name, and no heading line is an entry.
  for (const OperatorTableRow& row : operatorTable()) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.usage.empty());
    const std::vector<UsageEntry> own = usageEntries(row.usage.front());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.front().name, row.name);
    for (const std::string& line : row.heading) EXPECT_TRUE(usageEntries(line).empty()) << line;
    for (std::size_t k = 1; k < row.usage.size(); ++k) EXPECT_TRUE(usageEntries(row.usage[k]).empty()) << row.usage[k];
  }

  // Other spellings are taken, not listed: the classic flow builds the
  // operator of the name.
  for (const auto& [alias, name] : operatorAliases()) {
    EXPECT_EQ(counts.count(alias), 0u) << alias;
    EXPECT_EQ(canonicalOperatorName(alias), name);
    EXPECT_EQ(counts.count(name), 1u) << name;
    const arithforge_flow_test::ReadRun r = arithforge_flow_test::readLine({alias, "8", "23"});
    EXPECT_FALSE(r.stop.has_value()) << r.printed;
    EXPECT_EQ(r.run->settings.operatorName, name);
  }
}

// The options of the usage text (entries indented by 4 or 8 spaces) are
// those of the classic flow's table, and "-vorsk".
TEST(ArithforgeUsage, OptionsMatchTheOptionTable) {
  std::vector<std::string> listed;
  for (const std::string& line : arithforge_flow_test::textLines(usageText())) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || (indent != 4 && indent != 8) || line[indent] != '-' ||
        !std::isalpha(static_cast<unsigned char>(line[indent + 1])))
      continue;
    listed.push_back(line.substr(indent, line.find(' ', indent) - indent));
  }
  std::vector<std::string> table = classicOptionNames();
  table.push_back("-vorsk");
  std::sort(listed.begin(), listed.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(listed, table);
}


// An operator's parameters are listed in the order its case reads them:
// every entry that names the parameters of its row names them in the
// row's order (FPFusedHornerExpert once gave maxCS after maxInExp, which
// the program reads fifth). A number out of its range is refused naming
// the parameter and, where nine numbers take similar values, its place.
TEST(ArithforgeUsage, ParametersAreListedInTheOrderRead) {
  int compared = 0;
  for (const UsageEntry& e : usageEntries(usageText())) {
    const OperatorRow* row = findOperatorRow(e.name);
    ASSERT_NE(row, nullptr) << e.name;
    std::vector<std::string> listed = e.parameters, read = row->arguments;
    std::sort(listed.begin(), listed.end());
    std::sort(read.begin(), read.end());
    if (listed != read) continue;
    ++compared;
    EXPECT_EQ(e.parameters, row->arguments) << e.name;
  }
  EXPECT_GT(compared, 100);
  const std::vector<std::string> expert = findOperatorRow("FPFusedHornerExpert")->arguments;
  EXPECT_EQ(expert, (std::vector<std::string>{"wE", "wF", "r", "g", "maxCS", "pOut", "pIn", "maxInExp", "d"}));

  // The order the usage once gave, r g pOut pIn maxInExp maxCS d, with
  // maxCS 32: the fifth number (pOut 0) is read as maxCS, the eighth (32)
  // as maxInExp.
  const std::string order = " (argument 5 of wE wF r g maxCS pOut pIn maxInExp d)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"FPFusedHornerExpert", "8", "23", "0", "2", "0", "1", "-8", "32", "2", "1", "1", "1"},
       "    Operator 'FPFusedHornerExpert' needs a cancellation size maxCS" + order + " from 1 to 256, got 0\n"},
      {{"FPFusedHornerExpert", "8", "23", "0", "2", "1", "1", "-8", "32", "2", "1", "1", "1"},
       "    Operator 'FPFusedHornerExpert' needs a flag pIn (1 a positive input) (argument 7 of wE wF r g maxCS pOut "
       "pIn maxInExp d) from 0 to 1, got -8\n"},
      {{"FPFusedHornerExpert", "8", "23", "0", "2", "32", "0", "0", "8", "2", "1", "1", "1"},
       "    Operator 'FPFusedHornerExpert' needs a largest input exponent maxInExp (argument 8 of wE wF r g maxCS pOut "
       "pIn maxInExp d) from -64 to 0, got 8\n"},
  };
  for (const auto& [args, refusal] : rows) {
    const arithforge_flow_test::ReadRun r = arithforge_flow_test::readLine(args);
    ASSERT_TRUE(r.stop.has_value()) << args[5];
    EXPECT_EQ(*r.stop, -1);
    EXPECT_NE(r.printed.find(refusal), std::string::npos) << r.printed;
  }
  // In the order read, the same numbers build.
  const arithforge_flow_test::ReadRun built = arithforge_flow_test::readLine(
      {"FPFusedHornerExpert", "8", "23", "0", "2", "32", "0", "1", "-8", "2", "1", "1", "1"});
  EXPECT_FALSE(built.stop.has_value()) << built.printed;
}

// The design-kit flow's line lists every option the flow reads, as the
// flow's own refusal of another option lists them (-qnan among them).
TEST(ArithforgeUsage, TheDesignKitLineListsTheOptionsTheFlowReads) {
  const std::vector<std::string> lines = arithforge_flow_test::textLines(usageText());
  const auto entry = std::find(lines.begin(), lines.end(), "    -vorsk");
  ASSERT_NE(entry, lines.end());
  std::string explanation;
  for (auto it = entry + 1; it != lines.end() && it->rfind("        ", 0) == 0 && it->rfind("    -", 0) != 0; ++it)
    explanation += *it + " ";
  std::string printed;
  EXPECT_NE(arithforge_flow_test::mainInProcess({"-vorsk", "-wrapper", "FPAdd", "8", "23"}, printed), 0);
  const std::string marker = "which reads ";
  const std::size_t at = printed.rfind(marker);
  ASSERT_NE(at, std::string::npos) << printed;
  std::istringstream read(printed.substr(at + marker.size()));
  int count = 0;
  for (std::string option; std::getline(read, option, ',');) {
    option.erase(0, option.find_first_not_of(' '));
    option.erase(option.find_last_not_of(" \n") + 1);
    ++count;
    EXPECT_NE(explanation.find(option + (option == "-pipelining" ? " 0" : "")), std::string::npos) << option;
  }
  EXPECT_GE(count, 16);
  EXPECT_NE(explanation.find("-qnan"), std::string::npos) << explanation;
}
} // namespace

namespace {

// The format ranges the usage states under an operator's entry: the line
// after it, "wE from A to B", "wF from A to B" or both joined by ", ".
std::string statedFormatLine(const std::vector<std::string>& lines, const std::string& name) {
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    std::istringstream words(lines[k]);
    std::string first;
    if (words >> first && first == name) return lines[k + 1];
  }
  return "";
}

// An operator whose exponent or fraction widths differ from the command
// line's (2 to 30, 1 to 112) states them under its entry, as its row
// checks them.
TEST(ArithforgeUsage, NarrowerFormatRangesAreStated) {
  const std::vector<std::string> lines = arithforge_flow_test::textLines(usageText());
  int stated = 0;
  for (const std::string& name : operatorNames()) {
    const OperatorRow* row = findOperatorRow(name);
    ASSERT_NE(row, nullptr) << name;
    std::string expected;
    const CaseValues none;
    for (const ArgumentRange& range : rangesOfRow(*row)) {
      if (range.argument != "wE" && range.argument != "wF") continue;
      const long long lo = range.lo(none), hi = range.hi(none);
      if (range.argument == "wE" ? lo == 2 && hi == 30 : lo == 1 && hi == 112) continue;
      expected += (expected.empty() ? "" : ", ") + range.argument + " from " + std::to_string(lo) + " to " +
                  std::to_string(hi);
    }
    if (expected.empty()) continue;
    ++stated;
    // A note in parentheses may follow: the smallest fraction with an
    // option (held to the program by the stated-limits tests).
    const std::string line = statedFormatLine(lines, name);
    const std::string range = line.substr(0, line.find(" ("));
    EXPECT_EQ(range, "                " + expected) << name;
    if (range != line) {
      EXPECT_EQ(line.back(), ')') << name;
    }
  }
  // FPExp's exponent from 5 bits among them.
  EXPECT_EQ(statedFormatLine(lines, "FPExp"), "                wE from 5 to 30, wF from 1 to 52");
  EXPECT_GT(stated, 1);
}

} // namespace
